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

// Must be asked before a table of fxModules is indexed: 499 is the last index that passes, while
// -1, 500 and a saved index such as 0x80003 all count as missing.
bool missing(FxModuleIndex module) { return module < 0 || module >= kMissingFxModule || module >= kMaxFxModules; }

// Indexes the table unchecked, so the module must have passed missing() or known() first.
FxModuleKind kindOf(FxModuleIndex module) { return static_cast<FxModuleKind>(fxModules.kind[module]); }

// A native module's handler, or null when it has none; only for kind 0.
FxMainHandlerEntry nativeHandler(FxModuleIndex module) {
    // The result can be null for kind 0 too, because the main handler export is optional when a
    // module is loaded.
    return kindOf(module) == kFxNative ? fxModules.mainEntry[module] : nullptr;
}

// Sends the command to a native module; false when nothing was called.
bool callNative(FxModuleIndex module, std::int32_t command, std::int32_t* answer = nullptr) {
    // The caller holds fxCallBlockLock and has already written the command's words into
    // fxCallBlock; the handler takes nothing but the command number.
    const FxMainHandlerEntry handler = nativeHandler(module);
    // The answer is left untouched here, so whatever default the caller put in it survives when no
    // handler is called.
    if (handler == nullptr) return false;
    const std::int32_t result = handler(command);
    if (answer != nullptr) *answer = result;
    return true;
}

// Stricter than missing(): a native module must also have its main handler. Freeing a library
// nulls that pointer, so a freed native module stops being known although its kind is still 0.
// Past this test only three kinds remain, which is why the operations below can end in a plain
// else for VST.
bool known(FxModuleIndex module) {
    if (missing(module)) return false;
    const FxModuleKind k = kindOf(module);
    return (k == kFxNative && fxModules.mainEntry[module] != nullptr) || k == kFxDirectX || k == kFxVst;
}

// The conditional binds last, so both tests must hold for 2: outputPatch 1 in a 16-bit session
// gives 2, outputPatch 1 at 24 bits gives 4, and outputPatch 0 gives 4 at any depth.
std::int32_t bytesPerSampleFor(std::int32_t outputPatch) { return outputPatch != 0 && sessionBits <= 16 ? 2 : 4; }

// A native module reads its words from the block it was given at FxInit, so
// they go there; the DirectX and VST hosts read the caller's record. Under
// fxCallBlockLock, which also orders the patch records' module and channel
// words that the hosts match against.
std::int32_t deliver(FxModuleIndex module, std::int32_t command, const FxAutomationCall& call) {
    // An unknown module answers 0, the same value the default branch leaves.
    if (!known(module)) return 0;
    std::int32_t answer = 0;
    switch (kindOf(module)) {
    case kFxNative:
        fxCallBlock.cmdArg0 = call.instance;
        fxCallBlock.cmdArg1 = call.channel;
        // Only the three commands that carry a value write these two words. For begin and the
        // refreshes the block keeps its earlier contents there, so the zeros their callers pass in
        // control and value never reach a native module.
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

// Plays and shows that found the block taken, on the thread that made them.
// Only the last value per command, module, instance, channel and control is
// worth delivering, so they are kept by that key.
struct KeptValue {
    // Command, module and the call's instance, channel and control form the key; call.value and
    // chase are what a later play overwrites.
    std::int32_t command;
    FxModuleIndex module;
    FxAutomationCall call;
    std::uint32_t chase;  // the channel's chase count when it was kept
};
constexpr std::int32_t kKeptValues = 128;
struct KeptValues {
    KeptValue values[kKeptValues];
    std::int32_t count;
};
// Each thread has its own list, so filling and searching it needs no lock; only the delivery does.
thread_local KeptValues kept{};

// One count per channel 0-65, and one for every other channel number.
std::atomic<std::uint32_t> chaseCounts[67]{};
std::atomic<std::uint32_t>& chaseCountOf(std::int32_t channel) {
    // Channels outside 0-65 share slot 66, so a chase of channel 70 also makes values kept for
    // channel 80 stale.
    return chaseCounts[channel >= 0 && channel < 66 ? channel : 66];
}

// False when there is no room left: then the caller waits for the block.
bool keep(FxModuleIndex module, std::int32_t command, const FxAutomationCall& call) {
    // The count is stored with the value, so a later chase can be noticed without touching this
    // thread's list.
    const std::uint32_t chase = chaseCountOf(call.channel).load(std::memory_order_acquire);
    for (std::int32_t i = 0; i < kept.count; ++i) {
        KeptValue& k = kept.values[i];
        if (k.command == command && k.module == module && k.call.instance == call.instance &&
            k.call.channel == call.channel && k.call.control == call.control) {
            // A repeat overwrites the entry in place and keeps its position: plays of 10, 20 and
            // 30 on one control while the block is busy leave one entry holding 30. Its chase
            // count is renewed as well, otherwise a chase between the plays would drop the newest
            // value.
            k.call.value = call.value;
            k.chase = chase;
            return true;
        }
    }
    // Reached only for a new key, so a full list of 128 entries still accepts newer values for the
    // keys it holds.
    if (kept.count == kKeptValues) return false;
    kept.values[kept.count++] = KeptValue{command, module, call, chase};
    return true;
}

// Under fxCallBlockLock; a value kept before its channel's last chase is dropped.
void deliverKept() {
    for (std::int32_t i = 0; i < kept.count; ++i) {
        const KeptValue& k = kept.values[i];
        // The counts are compared for equality: a value kept at count 4 is delivered while the
        // channel is still at 4 and skipped once a chase has made it 5.
        if (k.chase == chaseCountOf(k.call.channel).load(std::memory_order_acquire)) deliver(k.module, k.command, k.call);
    }
    // Delivered and stale entries leave together, so nothing is sent twice.
    kept.count = 0;
}

// What this thread kept went first in the sound, so it goes first here.
std::int32_t deliverAfterKept(FxModuleIndex module, std::int32_t command, const FxAutomationCall& call) {
    deliverKept();
    return deliver(module, command, call);
}

// The route all automation commands share. A return of 0 can also mean that the value was kept and
// no module has answered yet.
std::int32_t automation(FxModuleIndex module, std::int32_t command, const FxAutomationCall& call,
                        FxBlockWait wait = kFxWaitForBlock) {
    if (missing(module)) return 0;
    if (wait == kFxKeepIfBusy) {
        // This hold lives only inside the if block, so a failed try is gone before the waiting
        // hold below is made.
        const FxBlockHold tried(true);
        if (tried.held()) return deliverAfterKept(module, command, call);
        if (keep(module, command, call)) return 0;
    }
    // Reached by callers that chose to wait, and by a keeper whose list is full. The waiting call
    // then empties the list before it delivers its own value.
    const FxBlockHold hold;
    return deliverAfterKept(module, command, call);
}

}  // namespace

// Returns the new instance, or -1 for a module that cannot be called. The instance comes back
// through the shared block, so it is read while the hold still stands; after the release another
// thread's command could replace it.
std::int32_t CreateFxInstance(FxModuleIndex module, std::int32_t channel, std::int32_t outputPatch) {
    if (!known(module)) return -1;
    const FxBlockHold hold;
    fxCallBlock.cmdArg0 = bytesPerSampleFor(outputPatch);
    fxCallBlock.cmdArg1 = channel;
    switch (kindOf(module)) {
    case kFxNative: callNative(module, kFxCreateInstance); break;
    case kFxDirectX:
        // Set beforehand so that -1 is returned when the host adds no patch and leaves the word
        // alone. The VST branch relies on the same default.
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

// The block's words are filled for all kinds, but the DirectX and VST hosts are given the instance
// as an argument.
void DeleteFxInstance(FxModuleIndex module, std::int32_t instance) {
    if (!known(module)) return;
    const FxBlockHold hold;
    fxCallBlock.cmdArg0 = instance;
    fxCallBlock.cmdArg1 = undoRestoring;
    if (kindOf(module) == kFxNative) callNative(module, kFxDeleteInstance);
    else if (kindOf(module) == kFxDirectX) RemoveDirectXPatch(instance);
    else RemoveVstPatch(instance);
}

void OpenFxEditor(FxModuleIndex module, std::int32_t instance, std::int32_t channel, plat::WindowH owner,
                  std::int32_t outputPatch) {
    if (!known(module)) return;
    // The hold spans the whole call that opens the editor, so the four words stay this command's
    // own unless the holds are let go through FxBlockLetGo.
    const FxBlockHold hold;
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
    const FxBlockHold hold;
    fxCallBlock.cmdArg0 = instance;
    fxCallBlock.cmdArg1 = size;
    // Starts as refused: a native module has to clear this word to report success, and one that
    // ignores the command yields 1, the same result as a missing module.
    fxCallBlock.cmdArg2 = 1;
    fxCallBlock.cmdArg3 = undoRestoring;
    // The block's pointer is not const, hence the cast. The data belongs to the caller and is
    // needed only until this function returns.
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
    const FxBlockHold hold;
    fxCallBlock.cmdArg0 = instance;
    // Zero beforehand, so a module that writes no size is taken to have saved nothing.
    fxCallBlock.cmdArg1 = 0;
    fxCallBlock.cmdArg2 = undoWriting;
    // The block holds the capacity as a signed 32-bit word. A capacity of 3000000000 would turn
    // negative in the cast, so it is cut to 2147483647 first.
    fxCallBlock.stateCapacity = static_cast<std::int32_t>(std::min<std::size_t>(capacity, 0x7FFFFFFF));
    fxCallBlock.dataPtr = buffer;
    fxCallBlock.dataPtr2 = const_cast<char*>(sessionPathText);
    if (kindOf(module) == kFxNative) {
        callNative(module, kFxSaveState);
        // The size is copied out of the block before anything else can run a command and reuse
        // cmdArg1.
        const std::int32_t written = fxCallBlock.cmdArg1;
        // The sign is tested before the cast, because -1 as an unsigned size would be a huge
        // number. A size equal to the capacity is accepted.
        if (written < 0 || static_cast<std::size_t>(written) > capacity) {
            // What lies past the buffer is not the module's state: none is kept.
            char text[256];
            // The name has at most 127 characters and the fixed text is under 90, so the message
            // fits its 256.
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

// Writes no words itself, since the caller has filled them. A caller that already holds the lock
// can keep it through this call, because it is re-entrant, and so no other thread changes those
// words in between.
void StartFxInstance(FxModuleIndex module) {
    if (!known(module)) return;
    const FxBlockHold hold;
    if (kindOf(module) == kFxNative) callNative(module, kFxEngineStart);
    else if (kindOf(module) == kFxDirectX) StartDirectXPatch();
    else StartVstPatch();
}

// The instance travels in cmdArg0 for a native module and as an argument for the two hosts.
void StopFxInstance(FxModuleIndex module, std::int32_t instance) {
    if (!known(module)) return;
    const FxBlockHold hold;
    fxCallBlock.cmdArg0 = instance;
    if (kindOf(module) == kFxNative) callNative(module, kFxEngineStop);
    else if (kindOf(module) == kFxDirectX) StopDirectXPatch(instance);
    else StopVstPatch(instance);
}

void CloseFxModule(FxModuleIndex module) {
    const FxBlockHold hold;
    // For DirectX and VST modules nativeHandler gives null, so closing them does nothing here.
    if (known(module)) callNative(module, kFxClose);
}

void FreeFxModuleLibrary(FxModuleIndex module) {
    // Tests missing() and not known(), because a native module without a main handler still has a
    // library to free.
    if (missing(module)) return;
    const FxBlockHold hold;
    if (kindOf(module) == kFxVst) {
        FreeVstLibrary(module);
        return;
    }
    // The handle is zeroed after the free, so a second call for the same module stops here.
    if (kindOf(module) != kFxNative || fxModules.library[module] == 0) return;
    plat::freeLibrary(fxModules.library[module]);
    fxModules.library[module] = 0;
    // The entries point into the unloaded library. Nulling them makes known() and the process test
    // below refuse the module instead of jumping into memory that is gone.
    fxModules.initEntry[module] = nullptr;
    fxModules.mainEntry[module] = nullptr;
    fxModules.processEntry[module] = nullptr;
    fxModules.positionEntry[module] = nullptr;
}

// Runs without fxCallBlockLock, as instance and buffer are passed directly and no command word is
// used. It does not ask known() either, so a native module that exports only the process entry
// still gets its buffers.
void CallFxProcessBuffer(FxModuleIndex module, std::int32_t instance, void* buffer) {
    if (missing(module)) return;
    // Plays this thread kept land before the next buffer, once the block is free.
    if (kept.count != 0) DeliverKeptFxAutoValues();
    switch (kindOf(module)) {
    case kFxNative:
        if (fxModules.processEntry[module] != nullptr) {
            // A request the module makes from here is posted, see FxRequestHost.
            std::atomic_ref<std::uint32_t> inside(fxCallBlock.processThread);
            // The id is set only for the length of the process call and must be cleared after it,
            // or later requests from this thread would still look as if they came from inside a
            // play.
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
    // Only native modules hear this, and the others are turned away before the lock is taken.
    if (!known(module) || kindOf(module) != kFxNative) return;
    const FxBlockHold hold;
    fxCallBlock.cmdArg0 = track;
    callNative(module, kFxHotTrack);
}

void NotifyFxModuleSampleRate(FxModuleIndex module, std::int32_t rate) {
    if (!known(module)) return;
    const FxBlockHold hold;
    fxCallBlock.cmdArg0 = rate;
    if (kindOf(module) == kFxNative) callNative(module, kFxSampleRate);
    else if (kindOf(module) == kFxDirectX) SetDirectXSampleRate(module, rate);
    else SetVstSampleRate(module, rate);
}

// A VST module is sent nothing for a new bit depth; only native and DirectX modules have a branch.
void NotifyFxModuleBitDepth(FxModuleIndex module, std::int32_t bits) {
    if (!known(module)) return;
    const FxBlockHold hold;
    fxCallBlock.cmdArg0 = bits;
    if (kindOf(module) == kFxNative) callNative(module, kFxBitDepth);
    else if (kindOf(module) == kFxDirectX) SetDirectXBitDepth(module, bits);
}

void NotifyFxModuleSmpte(FxModuleIndex module) {
    const FxBlockHold hold;
    if (known(module)) callNative(module, kFxSmpteFormat);
}

void NotifyFxModuleTempo(FxModuleIndex module) {
    const FxBlockHold hold;
    if (known(module)) callNative(module, kFxTempo);
}

std::int32_t SendFxModuleTempoMap(FxModuleIndex module) {
    const FxBlockHold hold;
    // The module's own index is the answer when no handler is called, which a caller can tell from
    // what a handler returned only by knowing the index it passed.
    std::int32_t answer = module;
    if (known(module)) callNative(module, kFxTempoMap, &answer);
    return answer;
}

void DisableFxModuleWindows(FxModuleIndex module) {
    if (!known(module)) return;
    const FxBlockHold hold;
    if (kindOf(module) == kFxNative) callNative(module, kFxDisableWindows);
    else if (kindOf(module) == kFxDirectX) EnableDirectXWindows(module, 0);
    else EnableVstWindows(module, 0);
}

void EnableFxModuleWindows(FxModuleIndex module) {
    if (!known(module)) return;
    const FxBlockHold hold;
    if (kindOf(module) == kFxNative) callNative(module, kFxEnableWindows);
    else if (kindOf(module) == kFxDirectX) EnableDirectXWindows(module, 1);
    else EnableVstWindows(module, 1);
}

// Control and value are zero because this command has no use for them, and the default wait means
// it is never kept.
void SendFxAutoBegin(FxModuleIndex module, std::int32_t instance, std::int32_t channel) {
    automation(module, kFxAutoBegin, FxAutomationCall{instance, channel, 0, 0});
}

// Of the automation senders, this is the one that passes the module's answer back.
std::int32_t SendFxAutoRefresh(FxModuleIndex module, std::int32_t instance, std::int32_t channel) {
    return automation(module, kFxAutoRefresh, FxAutomationCall{instance, channel, 0, 0});
}

void SendFxAutoRefreshPatch(FxModuleIndex module, std::int32_t instance, std::int32_t channel) {
    automation(module, kFxAutoRefreshPatch, FxAutomationCall{instance, channel, 0, 0});
}

void SendFxAutoSetValue(FxModuleIndex module, std::int32_t instance, std::int32_t channel, std::int32_t control,
                        std::int32_t value) {
    // A set always waits for the block, unlike a play or show, which can be told to keep its
    // value.
    automation(module, kFxAutoSetValue, FxAutomationCall{instance, channel, control, value});
}

// The engine walk's plays keep what the block cannot take at once.
void SendFxAutoPlayValue(FxModuleIndex module, std::int32_t instance, std::int32_t channel, std::int32_t control,
                         std::int32_t value, FxBlockWait wait) {
    automation(module, kFxAutoPlayValue, FxAutomationCall{instance, channel, control, value}, wait);
}

// The display walk's shows likewise.
void SendFxAutoShowValue(FxModuleIndex module, std::int32_t instance, std::int32_t channel, std::int32_t control,
                         std::int32_t value, FxBlockWait wait) {
    automation(module, kFxAutoShowValue, FxAutomationCall{instance, channel, control, value}, wait);
}

// With an empty list this is true without touching the lock. False means the block was busy and
// the whole list is still waiting.
bool DeliverKeptFxAutoValues() {
    if (kept.count == 0) return true;
    const FxBlockHold hold(true);
    if (!hold.held()) return false;
    deliverKept();
    return true;
}

// The kept lists belong to other threads and cannot be reached from here. Raising the count is
// enough, as each owner drops its stale entries when it next delivers.
void SupersedeKeptFxAutoValues(std::int32_t channel) {
    if (channel != -1) {
        chaseCountOf(channel).fetch_add(1, std::memory_order_acq_rel);
        return;
    }
    // For -1 this includes the shared last count, so values of out-of-range channels become stale
    // too.
    for (std::atomic<std::uint32_t>& count : chaseCounts) count.fetch_add(1, std::memory_order_acq_rel);
}
