// Control 0 of a DirectX patch, its bypass: the user's switch, automation's
// begin, set, refresh, play and show, and writing it while automation records.
#include "mixer/automation.h"
#include "platform/ui/window.h"
#include "plugins/directx/directx_host.h"

namespace {

bool matches(std::int32_t slot, FxModuleIndex module) {
    return slot >= 0 && slot < kDxPatchSlots && dxPatches[slot].module == module &&
           dxPatches[slot].channel == fxCallBlock.cmdArg1;
}

bool pageVisible(const DirectXPatch& p) { return p.window != 0 && plat::isWindowVisible(p.window); }

// The given slot when it matches the channel, or every slot of the module for -1.
template <class Fn>
void forSlots(FxModuleIndex module, Fn fn) {
    const std::int32_t slot = fxCallBlock.cmdArg0;
    if (slot == -1) {
        for (std::int32_t s = 0; s < kDxPatchSlots; ++s)
            if (dxPatches[s].module == module) fn(s, dxPatches[s]);
    } else if (matches(slot, module)) {
        fn(slot, dxPatches[slot]);
    }
}

}  // namespace

std::int32_t DirectXAutomation(FxModuleIndex module, std::int32_t command) {
    const std::int32_t slot = fxCallBlock.cmdArg0;
    const bool control0 = fxCallBlock.cmdArg2 == 0;
    const std::int32_t value = fxCallBlock.cmdArg4;
    switch (command) {
    case kFxAutoBegin:
        forSlots(module, [](std::int32_t, DirectXPatch& p) {
            p.bypassPrevShown = p.bypassShown;
            p.bypassShown = p.bypassRequested;
        });
        break;
    case kFxAutoSetValue:
        if (matches(slot, module) && control0) dxPatches[slot].bypassShown = value;
        break;
    case kFxAutoRefresh:
        forSlots(module, [](std::int32_t s, DirectXPatch& p) {
            if (pageVisible(p) && p.bypassShown != p.bypassPrevShown) DrawDirectXBypass(s, p.bypassShown);
        });
        break;
    case kFxAutoRefreshPatch:
        if (matches(slot, module)) {
            DirectXPatch& p = dxPatches[slot];
            if (p.bypassShown != p.bypassPrevShown) {
                p.bypassActive = p.bypassShown;
                if (pageVisible(p)) DrawDirectXBypass(slot, p.bypassShown);
            }
        }
        break;
    case kFxAutoPlayValue:
        if (matches(slot, module) && control0) {
            dxPatches[slot].bypassShown = value;
            dxPatches[slot].bypassActive = value;
        }
        break;
    case kFxAutoShowValue:
        if (matches(slot, module) && control0 && pageVisible(dxPatches[slot])) DrawDirectXBypass(slot, value);
        break;
    default: break;
    }
    return 0;
}

void SetDirectXControl(std::int32_t slot, std::int32_t control, std::int32_t value) {
    if (slot < 0 || slot >= kDxPatchSlots || control != 0) return;
    DirectXPatch& p = dxPatches[slot];
    if (automationWrite) {
        WritePluginAutomationEntry(p.module, slot, p.channel, control, value, 0, 1);
        return;
    }
    p.bypassRequested = value;
}
