// The program's own preset files of a DirectX filter (".dxp"): a 512-byte
// header naming the filter's module, then the filter's state. They live in a
// folder per module under the DirectX presets folder, always by full path.
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/program_resources.h"
#include "app/text_helpers.h"
#include "platform/base/handles.h"
#include "platform/fs/file.h"
#include "platform/fs/folders.h"
#include "plugins/directx/directx_host.h"
#include "plugins/plugin_windows.h"
#include "session/byte_order.h"

namespace {

// Both directions resolve the module's folder, get a file through a dialog and move the filter's
// state between it and p.filter. Saving builds header and state in one block. Loading checks the
// header first and hands the filter its state only once all of it has been read.
constexpr std::int32_t kPresetFilterIndex = 11;  // "DirectX Preset File  *.dxp"
constexpr std::uint32_t kHeaderBytes = 512;

}  // namespace

std::int32_t MakeDirectXPresetFolder(FxModuleIndex module, char* folder) {
    return MakePluginPresetFolder(directXPresetsFolder, module, 512, folder);
}

void SaveDirectXPresetFile(std::int32_t slot) {
    DirectXPatch& p = dxPatches[slot];
    if (p.module < 0) return;
    char folder[260];
    if (!MakeDirectXPresetFolder(p.module, folder)) return;
    const plat::FileH file = CreatePresetFileFromDialog(folder, kPresetFilterIndex, ".dxp", p.window);
    if (file == plat::kInvalidFile) return;
    std::vector<std::uint8_t> own;
    // Sized for the largest state behind the header, so the filter can write its state in place.
    std::uint8_t* block = PluginPresetBlock(own, kHeaderBytes + kDxMaxStateBytes);
    const std::uint32_t n = SaveFilterStateToBuffer(p.filter, block + kHeaderBytes, kDxMaxStateBytes);
    // Filled after the state because it needs n: a state of 100 bytes makes a file of 612.
    FillPluginPresetHeader(block, "DIRECTX PRESET", p.module, n);
    WritePluginPresetFile(file, block, kHeaderBytes + n);
}

void LoadDirectXPresetFile(std::int32_t slot) {
    DirectXPatch& p = dxPatches[slot];
    if (p.module < 0) return;
    char folder[260];
    if (!MakeDirectXPresetFolder(p.module, folder)) return;
    const plat::FileH file = OpenPresetFileFromDialog(folder, kPresetFilterIndex, ".dxp", p.window);
    if (file == plat::kInvalidFile) return;
    std::uint8_t header[kHeaderBytes];
    if (!ReadPluginPresetHeader(file, header, p.module, "Incorrect Preset Format For This Filter!")) return;
    const std::uint32_t n = LoadLe32(header);
    std::vector<std::uint8_t> data;
    // The length comes from the file, so it is checked before memory is taken for it. Zero passes
    // and leaves the filter as it is.
    bool ok = n <= kDxMaxStateBytes;
    if (ok && n > 0) {
        data.resize(n);
        ok = ReadWhole(file, data.data(), n) != 0;
    }
    // Closed before the result is looked at, so a failed read does not keep the file open behind
    // the warning.
    plat::closeHandle(file);
    if (!ok) {
        ShowWarning("Trouble Reading File!");
        return;
    }
    if (n > 0) LoadFilterStateFromBuffer(p.filter, data.data(), n);
}
