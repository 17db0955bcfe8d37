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
#include "session/byte_order.h"

namespace {

constexpr std::int32_t kPresetFilterIndex = 11;  // "DirectX Preset File  *.dxp"
constexpr std::uint32_t kHeaderBytes = 512;

void fillHeader(std::uint8_t* h, FxModuleIndex module, std::uint32_t length) {
    std::memset(h, 0, kHeaderBytes);
    StoreLe32(h, length);
    std::memset(h + 16, ' ', 30);
    std::memcpy(h + 16, "DIRECTX PRESET", 14);
    std::snprintf(reinterpret_cast<char*>(h + 48), 128, "%s", fxModules.displayName[module]);
}

}  // namespace

void SanitizePresetFolderName(const char* name, char* out, std::size_t outSize) {
    if (outSize == 0) return;
    std::size_t n = 0;
    for (; name[n] != '\0' && n + 1 < outSize && n < 512; ++n) {
        const unsigned char c = static_cast<unsigned char>(name[n]);
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '\\';
        out[n] = keep ? char(c) : '_';
    }
    out[n] = '\0';
}

std::int32_t MakeDirectXPresetFolder(FxModuleIndex module, char* folder) {
    char name[513];
    SanitizePresetFolderName(fxModules.displayName[module], name, sizeof name);
    if (std::snprintf(folder, 260, "%s%s\\", directXPresetsFolder, name) >= 260) return 0;
    if (plat::getFileAttributes(folder) == plat::kInvalidFileAttributes && !plat::createFolder(folder)) {
        ShowWarning("Trouble Creating Folder!");
        return 0;
    }
    return 1;
}

void SaveDirectXPresetFile(std::int32_t slot) {
    DirectXPatch& p = dxPatches[slot];
    if (p.module < 0) return;
    char folder[260];
    if (!MakeDirectXPresetFolder(p.module, folder)) return;
    std::snprintf(titleBuffer, sizeof titleBuffer, "Save Preset FileName");
    if (ShowSaveFileDialog("", folder, commonFileFilters, kPresetFilterIndex, ".dxp", 1, p.window, 1, mouseX, mouseY) == 0)
        return;
    const plat::FileH file = plat::createFile(saveFileName, plat::kGenericWrite, plat::kShareNone, plat::kCreateAlways,
                                              plat::kFileFlagWriteThrough);
    if (file == plat::kInvalidFile) {
        ShowWarning("Trouble Creating Or Opening File For Write Operation!\nCheck Track Label For Illegal FileName "
                    "Characters.\nMake Sure There Is Enough Disk Space For The Operation.");
        return;
    }
    std::uint8_t* block = sessionIoBuffer;
    std::vector<std::uint8_t> own;
    if (!block || sessionIoBufferSize < kHeaderBytes + kDxMaxStateBytes) {
        own.resize(kHeaderBytes + kDxMaxStateBytes);
        block = own.data();
    }
    const std::uint32_t n = SaveFilterStateToBuffer(p.filter, block + kHeaderBytes, kDxMaxStateBytes);
    fillHeader(block, p.module, n);
    std::uint32_t done = 0;
    const bool wrote = plat::writeFile(file, block, kHeaderBytes + n, &done) && done == kHeaderBytes + n;
    plat::closeHandle(file);
    if (!wrote)
        ShowWarning("Trouble Creating Or Opening File For Write Operation!\nCheck Track Label For Illegal FileName "
                    "Characters.\nMake Sure There Is Enough Disk Space For The Operation.");
}

void LoadDirectXPresetFile(std::int32_t slot) {
    DirectXPatch& p = dxPatches[slot];
    if (p.module < 0) return;
    char folder[260];
    if (!MakeDirectXPresetFolder(p.module, folder)) return;
    std::snprintf(titleBuffer, sizeof titleBuffer, "Load Preset FileName");
    if (ShowOpenFileDialog("", folder, commonFileFilters, kPresetFilterIndex, ".dxp", nullptr, p.window, 1) == 0) return;
    const plat::FileH file = plat::createFile(dialogFilePath, plat::kGenericRead, plat::kShareRead, plat::kOpenExisting, 0);
    if (file == plat::kInvalidFile) {
        ShowWarning("Trouble Opening File!\n(File Possibly No Longer Exists)");
        return;
    }
    std::uint8_t header[kHeaderBytes];
    std::uint32_t got = 0;
    if (!plat::readFile(file, header, kHeaderBytes, &got) || got != kHeaderBytes) {
        plat::closeHandle(file);
        ShowWarning("Trouble Reading File!");
        return;
    }
    char name[129] = {};
    std::memcpy(name, header + 48, 128);
    if (std::strcmp(name, fxModules.displayName[p.module]) != 0) {
        plat::closeHandle(file);
        ShowWarning("Incorrect Preset Format For This Filter!");
        return;
    }
    const std::uint32_t n = LoadLe32(header);
    std::vector<std::uint8_t> data;
    bool ok = n <= kDxMaxStateBytes;
    if (ok && n > 0) {
        data.resize(n);
        ok = plat::readFile(file, data.data(), n, &got) && got == n;
    }
    plat::closeHandle(file);
    if (!ok) {
        ShowWarning("Trouble Reading File!");
        return;
    }
    if (n > 0) LoadFilterStateFromBuffer(p.filter, data.data(), n);
}
