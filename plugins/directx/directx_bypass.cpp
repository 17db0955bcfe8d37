// Control 0 of a DirectX patch, its bypass: the user's switch, automation's
// begin, set, refresh, play and show, and writing it while automation records.
#include "platform/ui/window.h"
#include "plugins/directx/directx_host.h"
#include "plugins/plugin_windows.h"

std::int32_t DirectXAutomation(FxModuleIndex module, std::int32_t command, const FxAutomationCall& call) {
    return PluginBypassAutomation(
        dxPatches, kDxPatchSlots, module, command, call,
        [](const DirectXPatch& p) { return p.window != 0 && plat::isWindowVisible(p.window); },
        [](std::int32_t s, std::int32_t on) { DrawDirectXBypass(s, on); });
}

void SetDirectXControl(std::int32_t slot, std::int32_t control, std::int32_t value) {
    if (slot < 0 || slot >= kDxPatchSlots) return;
    SetPluginBypassControl(dxPatches[slot], slot, control, value);
}
