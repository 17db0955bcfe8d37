// One operation per module command: the arguments go into the shared block,
// then the module's kind decides who runs it (its own FxMainHandler, the
// DirectX host or the VST host), so no caller looks at a module's kind.
#include <algorithm>
#include <atomic>
#include <cstdio>

#include "app/interface_kit.h"
#include "plugins/directx/directx_host.h"
#include "plugins/fx_modules.h"
#include "plugins/vst/vst_host.h"
#include "platform/plugin/library.h"
#include "session/session_file.h"
#include "session/undo.h"

namespace {

bool missing(FxModuleIndex module) { return module < 0 || module >= kMissingFxModule || module >= kMaxFxModules; }

FxModuleKind kindOf(FxModuleIndex module) { return static_cast<FxModuleKind>(fxModules.kind[module]); }

// A native module's handler, or null when it has none; only for kind 0.
FxMainHandlerEntry nativeHandler(FxModuleIndex module) {
    return kindOf(module) == kFxNative ? fxModules.mainEntry[module] : nullptr;
}

// Sends the command to a native module; false when nothing was called.
bool callNative(FxModuleIndex module, std::int32_t command, std::int32_t* answer = nullptr) {
    const FxMainHandlerEntry handler = nativeHandler(module);
    if (handler == nullptr) return false;
    const std::int32_t result = handler(command);
    if (answer != nullptr) *answer = result;
    return true;
}

bool known(FxModuleIndex module) {
    if (missing(module)) return false;
    const FxModuleKind k = kindOf(module);
    return (k == kFxNative && fxModules.mainEntry[module] != nullptr) || k == kFxDirectX || k == kFxVst;
}

std::int32_t bytesPerSampleFor(std::int32_t outputPatch) { return outputPatch != 0 && sessionBits <= 16 ? 2 : 4; }

// A native module reads its words from the block it was given at FxInit, so
// they go there; the DirectX and VST hosts read the caller's record and the
// block stays the interface thread's.
std::int32_t automation(FxModuleIndex module, std::int32_t command, const FxAutomationCall& call) {
    std::int32_t answer = 0;
    switch (kindOf(module)) {
    case kFxNative:
        fxCallBlock.cmdArg0 = call.instance;
        fxCallBlock.cmdArg1 = call.channel;
        if (command == kFxAutoSetValue || command == kFxAutoPlayValue || command == kFxAutoShowValue) {
            fxCallBlock.cmdArg2 = call.control;
            fxCallBlock.cmdArg4 = call.value;
        }
        callNative(module, command, &answer);
        break;
    case kFxDirectX: answer = DirectXAutomation(module, command, call); break;
    case kFxVst: answer = VstAutomation(module, command, call); break;
    default: break;
    }
    return answer;
}

}  // namespace

std::int32_t CreateFxInstance(FxModuleIndex module, std::int32_t channel, std::int32_t outputPatch) {
    if (!known(module)) return -1;
    fxCallBlock.cmdArg0 = bytesPerSampleFor(outputPatch);
    fxCallBlock.cmdArg1 = channel;
    switch (kindOf(module)) {
    case kFxNative: callNative(module, kFxCreateInstance); break;
    case kFxDirectX:
        fxCallBlock.newInstance = -1;
        AddDirectXPatch(module);
        break;
    case kFxVst:
        fxCallBlock.newInstance = -1;
        AddVstPatch(module);
        break;
    default: return -1;
    }
    return fxCallBlock.newInstance;
}

void DeleteFxInstance(FxModuleIndex module, std::int32_t instance) {
    if (!known(module)) return;
    fxCallBlock.cmdArg0 = instance;
    fxCallBlock.cmdArg1 = undoRestoring;
    if (kindOf(module) == kFxNative) callNative(module, kFxDeleteInstance);
    else if (kindOf(module) == kFxDirectX) RemoveDirectXPatch(instance);
    else RemoveVstPatch(instance);
}

void OpenFxEditor(FxModuleIndex module, std::int32_t instance, std::int32_t channel, plat::WindowH owner,
                  std::int32_t outputPatch) {
    if (!known(module)) return;
    fxCallBlock.cmdArg0 = instance;
    fxCallBlock.cmdArg1 = channel;
    fxCallBlock.cmdArg2 = static_cast<std::int32_t>(owner);
    fxCallBlock.cmdArg3 = bytesPerSampleFor(outputPatch);
    if (kindOf(module) == kFxNative) callNative(module, kFxShowEditor);
    else if (kindOf(module) == kFxDirectX) ShowDirectXPropertyPage(module, instance, owner);
    else ShowVstEditor(module, instance, owner);
}

std::int32_t RestoreFxState(FxModuleIndex module, const std::uint8_t* data, std::int32_t size,
                            std::int32_t instance) {
    if (!known(module)) return 1;
    fxCallBlock.cmdArg0 = instance;
    fxCallBlock.cmdArg1 = size;
    fxCallBlock.cmdArg2 = 1;
    fxCallBlock.cmdArg3 = undoRestoring;
    fxCallBlock.dataPtr = const_cast<std::uint8_t*>(data);
    if (kindOf(module) == kFxNative) {
        callNative(module, kFxLoadState);
        return fxCallBlock.cmdArg2;
    }
    return kindOf(module) == kFxDirectX ? LoadDirectXPatchState(module, instance, size, data)
                                        : LoadVstPatchState(module, instance, size, data);
}

std::int32_t SaveFxState(FxModuleIndex module, std::uint8_t* buffer, std::size_t capacity, std::int32_t instance,
                         const char* sessionPathText) {
    if (!known(module)) return 0;
    fxCallBlock.cmdArg0 = instance;
    fxCallBlock.cmdArg1 = 0;
    fxCallBlock.cmdArg2 = undoWriting;
    fxCallBlock.stateCapacity = static_cast<std::int32_t>(std::min<std::size_t>(capacity, 0x7FFFFFFF));
    fxCallBlock.dataPtr = buffer;
    fxCallBlock.dataPtr2 = const_cast<char*>(sessionPathText);
    if (kindOf(module) == kFxNative) {
        callNative(module, kFxSaveState);
        const std::int32_t written = fxCallBlock.cmdArg1;
        if (written < 0 || static_cast<std::size_t>(written) > capacity) {
            // What lies past the buffer is not the module's state: none is kept.
            char text[256];
            std::snprintf(text, sizeof text, "Effect Module \"%s\" Saved More Data Than Its Buffer Holds!\nIts Settings Are Not Saved.",
                          fxModules.displayName[module]);
            ShowWarning(text);
            return 0;
        }
        return written;
    }
    return kindOf(module) == kFxDirectX ? SaveDirectXPatchState(module, instance, buffer)
                                        : SaveVstPatchState(module, instance, buffer);
}

void StartFxInstance(FxModuleIndex module) {
    if (!known(module)) return;
    if (kindOf(module) == kFxNative) callNative(module, kFxEngineStart);
    else if (kindOf(module) == kFxDirectX) StartDirectXPatch();
    else StartVstPatch();
}

void StopFxInstance(FxModuleIndex module, std::int32_t instance) {
    if (!known(module)) return;
    fxCallBlock.cmdArg0 = instance;
    if (kindOf(module) == kFxNative) callNative(module, kFxEngineStop);
    else if (kindOf(module) == kFxDirectX) StopDirectXPatch(instance);
    else StopVstPatch(instance);
}

void CloseFxModule(FxModuleIndex module) {
    if (known(module)) callNative(module, kFxClose);
}

void FreeFxModuleLibrary(FxModuleIndex module) {
    if (missing(module)) return;
    if (kindOf(module) == kFxVst) {
        FreeVstLibrary(module);
        return;
    }
    if (kindOf(module) != kFxNative || fxModules.library[module] == 0) return;
    plat::freeLibrary(fxModules.library[module]);
    fxModules.library[module] = 0;
    fxModules.initEntry[module] = nullptr;
    fxModules.mainEntry[module] = nullptr;
    fxModules.processEntry[module] = nullptr;
    fxModules.positionEntry[module] = nullptr;
}

void CallFxProcessBuffer(FxModuleIndex module, std::int32_t instance, void* buffer) {
    if (missing(module)) return;
    switch (kindOf(module)) {
    case kFxNative:
        if (fxModules.processEntry[module] != nullptr) {
            // A request the module makes from here is posted, see FxRequestHost.
            std::atomic_ref<std::uint32_t> inside(fxCallBlock.processThread);
            inside.store(plat::currentThreadId(), std::memory_order_release);
            fxModules.processEntry[module](instance, buffer);
            inside.store(0, std::memory_order_release);
        }
        break;
    case kFxDirectX: ProcessDirectXPatch(instance, buffer); break;
    case kFxVst: ProcessVstPatch(instance, buffer); break;
    default: break;
    }
}

void NotifyFxModuleHotTrack(FxModuleIndex module, std::int32_t track) {
    if (!known(module) || kindOf(module) != kFxNative) return;
    fxCallBlock.cmdArg0 = track;
    callNative(module, kFxHotTrack);
}

void NotifyFxModuleSampleRate(FxModuleIndex module, std::int32_t rate) {
    if (!known(module)) return;
    fxCallBlock.cmdArg0 = rate;
    if (kindOf(module) == kFxNative) callNative(module, kFxSampleRate);
    else if (kindOf(module) == kFxDirectX) SetDirectXSampleRate(module, rate);
    else SetVstSampleRate(module, rate);
}

void NotifyFxModuleBitDepth(FxModuleIndex module, std::int32_t bits) {
    if (!known(module)) return;
    fxCallBlock.cmdArg0 = bits;
    if (kindOf(module) == kFxNative) callNative(module, kFxBitDepth);
    else if (kindOf(module) == kFxDirectX) SetDirectXBitDepth(module, bits);
}

void NotifyFxModuleSmpte(FxModuleIndex module) {
    if (known(module)) callNative(module, kFxSmpteFormat);
}

void NotifyFxModuleTempo(FxModuleIndex module) {
    if (known(module)) callNative(module, kFxTempo);
}

std::int32_t SendFxModuleTempoMap(FxModuleIndex module) {
    std::int32_t answer = module;
    if (known(module)) callNative(module, kFxTempoMap, &answer);
    return answer;
}

void DisableFxModuleWindows(FxModuleIndex module) {
    if (!known(module)) return;
    if (kindOf(module) == kFxNative) callNative(module, kFxDisableWindows);
    else if (kindOf(module) == kFxDirectX) EnableDirectXWindows(module, 0);
    else EnableVstWindows(module, 0);
}

void EnableFxModuleWindows(FxModuleIndex module) {
    if (!known(module)) return;
    if (kindOf(module) == kFxNative) callNative(module, kFxEnableWindows);
    else if (kindOf(module) == kFxDirectX) EnableDirectXWindows(module, 1);
    else EnableVstWindows(module, 1);
}

void SendFxAutoBegin(FxModuleIndex module, std::int32_t instance, std::int32_t channel) {
    if (known(module)) automation(module, kFxAutoBegin, FxAutomationCall{instance, channel, 0, 0});
}

std::int32_t SendFxAutoRefresh(FxModuleIndex module, std::int32_t instance, std::int32_t channel) {
    return known(module) ? automation(module, kFxAutoRefresh, FxAutomationCall{instance, channel, 0, 0}) : 0;
}

void SendFxAutoRefreshPatch(FxModuleIndex module, std::int32_t instance, std::int32_t channel) {
    if (known(module)) automation(module, kFxAutoRefreshPatch, FxAutomationCall{instance, channel, 0, 0});
}

void SendFxAutoSetValue(FxModuleIndex module, std::int32_t instance, std::int32_t channel, std::int32_t control,
                        std::int32_t value) {
    if (known(module)) automation(module, kFxAutoSetValue, FxAutomationCall{instance, channel, control, value});
}

// Also on the mix thread, by the engine walk.
void SendFxAutoPlayValue(FxModuleIndex module, std::int32_t instance, std::int32_t channel, std::int32_t control,
                         std::int32_t value) {
    if (known(module)) automation(module, kFxAutoPlayValue, FxAutomationCall{instance, channel, control, value});
}

// Also on the meter-display thread, by the display walk.
void SendFxAutoShowValue(FxModuleIndex module, std::int32_t instance, std::int32_t channel, std::int32_t control,
                         std::int32_t value) {
    if (known(module)) automation(module, kFxAutoShowValue, FxAutomationCall{instance, channel, control, value});
}
