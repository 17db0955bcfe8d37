// Control 0 of a VST patch, its bypass, exactly as a DirectX patch's: the
// user's switch, automation's begin, set, refresh, play and show, and writing
// it while automation records; the switch drawn is the editor strip's.
#include "platform/ui/window.h"
#include "plugins/plugin_windows.h"
#include "plugins/vst/vst_host.h"

std::int32_t VstAutomation(FxModuleIndex module, std::int32_t command, const FxAutomationCall& call) {
    return PluginBypassAutomation(
        vstPatches, kVstPatchSlots, module, command, call,
        [](const VstPatch& p) { return p.window != 0 && plat::isWindowVisible(p.window); },
        [](std::int32_t s, std::int32_t on) { DrawVstBypass(s, on); });
}

void SetVstControl(std::int32_t slot, std::int32_t control, std::int32_t value) {
    if (slot < 0 || slot >= kVstPatchSlots) return;
    SetPluginBypassControl(vstPatches[slot], slot, control, value);
}
