// What the modules hear of the workstation's state: the engine's start and
// stop for every patched instance, the transport position, and the changes of
// hot track, rate, bit depth, time code, tempo and tempo map, the modal
// windows and the automation passes. Broadcasts go to the active modules (those
// with an instance in a patch) and, where a row says so, the video module and
// the MIDI module.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/locks.h"
#include "app/main_window.h"
#include "app/skin_drawing.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "app/program_resources.h"
#include "engine/gain_stages.h"
#include "engine/transport.h"
#include "mixer/mixer_params.h"
#include "plugins/fx_modules.h"
#include "plugins/module_hosts.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "sync/tempo_map.h"
#include "sync/time_formats.h"
#include "views/multitrack.h"

// Arguments travel to the modules in the shared fxCallBlock: a state broadcast holds the block,
// writes the new values, calls the active modules and then the video or MIDI module where they are
// to hear it. Engine start and stop walk the patch slots of 66 channels and 12 outputs instead,
// since each instance is called by itself. Positions go out under activeFxLock. A flag pair, apart
// from the broadcasts, remembers a module's buffer change for the title strip until it is cleared.
std::int32_t prePatchActive[66] = {};
std::int32_t postPatchActive[66] = {};
std::int32_t finalResPatchActive[12] = {};
// -1 means that no module is flagged.
std::atomic<std::int32_t> fxBufferChangeModule{-1};
std::atomic<std::int32_t> fxBufferChangeChannel{-1};

namespace {

// Runs f for each module of the active list.
template <typename F>
void forEachActive(F&& f) {
    // The list ends at its count, at the table's size or at the first -1, whichever comes first.
    for (std::int32_t i = 0; i < activeFxCount && i < kMaxFxModules && activeFxList[i] != -1; ++i) f(activeFxList[i]);
}

// Only the command is passed, so anything else the handler needs must be in fxCallBlock
// beforehand.
void toVideo(std::int32_t command) {
    if (videoFxMainHandler != nullptr) videoFxMainHandler(command);
}

// The MIDI module plays its own tracks, so it is told what the audio engine
// does for it: live input, recording alone and record-ready have codes of
// their own there.
std::int32_t midiEngineState(std::int32_t state) {
    switch (state) {
    case kEngineLiveInput: return 6;
    case kEngineRecording: return 11;
    case kEngineRecordReady: return 10;
    default: return state;
    }
}

// The MIDI module first, then the video module, as the modules' own
// positions are handed on.
void videoAndMidiPositions() {
    if (midiModule.position != nullptr) midiModule.position();
    if (videoModule.position != nullptr) videoModule.position();
}

// A channel's switch parameters for its pre and post patches.
std::int32_t preSwitch(std::int32_t channel) {
    // The switch sits at a different parameter number for each kind of channel: returns use 13
    // here and 14 for post, while kinds other than input and return use 1 and 2.
    return channelKinds[channel] == kChannelInput ? kInParamPreFxSwitch : channelKinds[channel] == kChannelReturn ? 13 : 1;
}
std::int32_t postSwitch(std::int32_t channel) {
    return channelKinds[channel] == kChannelInput ? kInParamPostFxSwitch : channelKinds[channel] == kChannelReturn ? 14 : 2;
}
constexpr std::int32_t kFinalResSwitch = 3;
// The value of a switch parameter that means bypassed. Engine start turns it into the 0 or 1 of
// the bypass tables.
constexpr std::int32_t kBypassedSwitch = 2;

std::int32_t staticValue(std::int32_t channel, std::int32_t param) { return mixerStaticParams[channel][param]; }

// A module's request for a key signal, taken after its start.
void takeKeyInput(FxPatchSlot& slot) {
    if (fxCallBlock.keyInputRequest == 0) return;
    const std::int32_t request = fxCallBlock.keyInputRequest;
    // Cleared before it is judged, so that a request is taken once and cannot pass to the next
    // patch.
    fxCallBlock.keyInputRequest = 0;
    if (request != 1) return;
    const std::int32_t track = fxCallBlock.cmdArg4;
    // Only tracks 0 to 65 count. A request for track 70 leaves -1 and no buffer, the same as no
    // key signal.
    slot.keyInputTrack = track >= 0 && track < 66 ? track : -1;
    slot.keyInputBuffer = slot.keyInputTrack >= 0 ? fxCallBlock.dataPtr : nullptr;
}

// Every slot up to the first empty one, skipping modules that are not installed.
template <typename F>
void forEachSlot(FxPatchSlot* slots, F&& f) {
    for (std::int32_t s = 0; s < 64 && slots[s].module != -1; ++s)
        if (slots[s].module < kMissingFxModule) f(slots[s], s);
}

// The instance and slot number are written again for each slot, because cmdArg4 also brings back
// the key track. The active mark is only ever set to 1 here, so the caller must clear it first.
void startPatch(FxPatchSlot* slots, std::int32_t& active, bool keyInput) {
    forEachSlot(slots, [&](FxPatchSlot& slot, std::int32_t s) {
        fxCallBlock.cmdArg0 = slot.instance;
        fxCallBlock.cmdArg4 = s;
        StartFxInstance(slot.module);
        if (keyInput) {
            // An earlier run's key signal is dropped first; a module that still wants one has to
            // ask at each start.
            slot.keyInputTrack = -1;
            slot.keyInputBuffer = nullptr;
            takeKeyInput(slot);
        } else {
            // A key request is not honoured here, but it must still be cleared or the next start
            // would find it.
            fxCallBlock.keyInputRequest = 0;
        }
        active = 1;
        slot.running = 1;
    });
}

void refuseStartIfAsked() {
    if (fxCallBlock.startRefused == 0) return;
    // Replaces kStopNone only, so a stop reason already set by someone else is kept.
    std::int32_t none = kStopNone;
    engineStopReason.compare_exchange_strong(none, std::int32_t{kStopEndOfPlay});
}

// Engine blocks count 8 bytes a stereo frame, output blocks 8 or 4. A block of 4096 bytes is 512
// frames, which makes 2048 bytes at 16 bits and 4096 at 24.
std::uint32_t outputBufferBytes() { return engineBlockBytes / 8 * (engineBits > 16 ? 8 : 4); }

// Writes the sample position and the time code derived from it together, so that modules find the
// two in step. Callers hold activeFxLock.
void writePosition(std::uint32_t position) {
    SmpteTime t{};
    SamplesToSmpte(position, sessionSampleRate, &t, 0);
    fxCallBlock.position = position;
    fxCallBlock.positionFrames = static_cast<std::int32_t>(t.totalFrames);
    fxCallBlock.tcSubframes = static_cast<std::int32_t>(t.subframes);
    fxCallBlock.tcFrames = static_cast<std::int32_t>(t.frames);
    fxCallBlock.tcSeconds = static_cast<std::int32_t>(t.seconds);
    fxCallBlock.tcMinutes = static_cast<std::int32_t>(t.minutes);
    fxCallBlock.tcHours = static_cast<std::int32_t>(t.hours);
}

// Compares after the same casts that NotifyFxTempo() writes with, so a tempo just sent reads as
// current.
bool tempoWordsCurrent() {
    return fxCallBlock.tempo == static_cast<std::int32_t>(tempoSegment.tempo) &&
           fxCallBlock.tempoNumerator == static_cast<std::int32_t>(tempoSegment.numerator) &&
           fxCallBlock.tempoDenominator == static_cast<std::int32_t>(tempoSegment.denominator) &&
           fxCallBlock.ticksPerQuarterX10 == static_cast<std::int32_t>(tempoSegment.ticksPerQuarterX10);
}

// The map as rows up to and including its end row, at most 500, into the
// session I/O buffer; the count of rows before the end row + 1 in cmdArg0.
void fillTempoMapRows() {
    auto* rows = reinterpret_cast<FxTempoMapRow*>(sessionIoBuffer);
    if (rows == nullptr) return;
    std::int32_t n = 0;
    for (; n < kFxTempoMapRows; ++n) {
        const TempoMap& m = tempoMap;
        rows[n] = FxTempoMapRow{m.startSample[n],
                                static_cast<std::int32_t>(m.measure[n]),
                                static_cast<std::int32_t>(m.beat[n]),
                                static_cast<std::int32_t>(m.tick[n]),
                                static_cast<std::int32_t>(m.tempo[n]),
                                static_cast<std::int32_t>(m.numerator[n]),
                                static_cast<std::int32_t>(m.denominator[n]),
                                m.measureOffset[n],
                                m.measureCountChange[n]};
        // Tested after the copy, so the end row itself is in the buffer for the reader to stop at.
        if (rows[n].startSample == -1) break;
    }
    // An end row at index 3 gives 4, so it is counted too. If the loop fills the table without
    // meeting one, the result is kFxTempoMapRows.
    fxCallBlock.cmdArg0 = std::min(n, kFxTempoMapRows - 1) + 1;
    fxCallBlock.dataPtr = rows;
}

// The automation pass of one command over one channel's patches, or over every
// active module with channel -1.
void automationPass(std::int32_t channel, std::int32_t command) {
    const auto send = [command](FxModuleIndex module, std::int32_t instance, std::int32_t ch) {
        if (command == kFxAutoBegin) SendFxAutoBegin(module, instance, ch);
        else if (command == kFxAutoRefresh) SendFxAutoRefresh(module, instance, ch);
        else SendFxAutoRefreshPatch(module, instance, ch);
    };
    if (channel == -1) {
        // Each active module is called once, with -1 for instance and channel, however many
        // patches it has.
        forEachActive([&](FxModuleIndex m) { send(m, -1, -1); });
        return;
    }
    if (channel < 0 || channel >= 66) return;
    // Pre patches come first, then post. Channels 54 to 65 go on to the final-resolution patches
    // of output channel - 54, so channel 56 takes output 2.
    forEachSlot(prePatchSlots[channel], [&](FxPatchSlot& slot, std::int32_t) { send(slot.module, slot.instance, channel); });
    forEachSlot(postPatchSlots[channel], [&](FxPatchSlot& slot, std::int32_t) { send(slot.module, slot.instance, channel); });
    // Final-resolution instances were made with their mixer channel, so that
    // is what they are told (the output number would match no patch of theirs).
    if (channel >= 54)
        forEachSlot(finalResPatchSlots[channel - 54],
                    [&](FxPatchSlot& slot, std::int32_t) { send(slot.module, slot.instance, channel); });
}

}  // namespace

void StartFxPatchInstances(std::int32_t state, std::uint32_t start, std::uint32_t end) {
    const FxBlockHold hold;
    // A state other than 0 means the instances are already started, so a second start does nothing
    // until StopFxPatchInstances() has cleared it.
    if (fxCallBlock.engineState != 0) return;
    FxCallBlock& b = fxCallBlock;
    b.sampleRate = engineSampleRate;
    b.bitsPerSample = engineBits;
    b.engineState = state;
    b.channels = 2;
    b.maxBufferBytes = kFxMaxBufferBytes;
    b.keyInputRequest = 0;
    b.startRefused = 0;
    b.bufferPosition = b.position = b.startPosition = start;
    b.endPosition = end;
    b.frameRateCode = static_cast<std::int32_t>(frameRateCode.load());
    b.syncMode = syncMode;
    // Channel patches work on 4-byte samples whatever the engine's bit depth. These three words
    // are set once, as startPatch() rewrites only cmdArg0 and cmdArg4.
    b.cmdArg1 = 4;
    b.cmdArg2 = 2;
    b.cmdArg3 = static_cast<std::int32_t>(engineBlockBytes);
    for (std::int32_t c = 0; c < 66; ++c) {
        // Cleared here because startPatch() never writes 0: a channel without patches must end up
        // inactive.
        prePatchActive[c] = postPatchActive[c] = 0;
        prePatchBypassed[c] = staticValue(c, preSwitch(c)) == kBypassedSwitch ? 1 : 0;
        postPatchBypassed[c] = staticValue(c, postSwitch(c)) == kBypassedSwitch ? 1 : 0;
        startPatch(prePatchSlots[c], prePatchActive[c], true);
        startPatch(postPatchSlots[c], postPatchActive[c], true);
    }
    // Final-resolution patches get samples of the output's width, 4 bytes above 16 bits and 2
    // otherwise, with the block size to match.
    b.cmdArg1 = engineBits > 16 ? 4 : 2;
    b.cmdArg2 = 2;
    b.cmdArg3 = static_cast<std::int32_t>(outputBufferBytes());
    for (std::int32_t o = 0; o < 12; ++o) {
        finalResPatchActive[o] = finalResPatchBypassed[o] = finalResPatchFailed[o] = 0;
        // Outputs are mixer channels 54 to 65, so output 0 reads its switch from channel 54.
        finalResPatchBypassed[o] = staticValue(54 + o, kFinalResSwitch) == kBypassedSwitch ? 1 : 0;
        startPatch(finalResPatchSlots[o], finalResPatchActive[o], false);
    }
    if (state != kEngineLiveInput) toVideo(kFxEngineStart);
    // The MIDI module's own code stands in the block only during this call. The real state is put
    // back at once for those who read it later.
    b.engineState = midiEngineState(state);
    NotifyMidiEngineStart();
    b.engineState = state;
    // Looked at once, after all have started: a refusal does not cut the round short but sets the
    // reason for the engine to stop.
    refuseStartIfAsked();
}

// Starts one patch by itself. Kind 0 is a pre patch and 1 a post patch, both with a channel as
// index; kind 2 is a final-resolution patch with an output as index.
void StartFxPatchInstance(FxModuleIndex module, std::int32_t instance, std::int32_t index, std::int32_t slot,
                          std::int32_t kind) {
    const FxBlockHold hold;
    // Nothing is started once a stop reason is set.
    if (module < 0 || module >= kMissingFxModule || engineStopReason.load() != kStopNone) return;
    if (slot < 0 || slot >= 64 || index < 0 || (kind == 2 ? index >= 12 : index >= 66)) return;
    // Old answers are cleared, so that what is read after the call comes from this module.
    fxCallBlock.keyInputRequest = 0;
    fxCallBlock.startRefused = 0;
    fxCallBlock.cmdArg0 = instance;
    fxCallBlock.cmdArg1 = kind == 2 && sessionBits <= 16 ? 2 : 4;
    fxCallBlock.cmdArg2 = 2;
    fxCallBlock.cmdArg3 = static_cast<std::int32_t>(engineBlockBytes);
    StartFxInstance(module);
    FxPatchSlot* slots = kind == 0 ? prePatchSlots[index] : kind == 1 ? postPatchSlots[index] : finalResPatchSlots[index];
    if (kind != 2) takeKeyInput(slots[slot]);
    else fxCallBlock.keyInputRequest = 0;
    (kind == 0 ? prePatchActive[index] : kind == 1 ? postPatchActive[index] : finalResPatchActive[index]) = 1;
    // Set after the start call has returned, along with the patch's active mark.
    slots[slot].running = 1;
    refuseStartIfAsked();
}

void StopFxPatchInstances() {
    const FxBlockHold hold;
    if (fxCallBlock.engineState == 0) return;
    // Cleared before the calls, so that modules reading the block while they stop already find the
    // engine stopped. It also lets the next start through.
    fxCallBlock.engineState = 0;
    const auto stop = [](FxPatchSlot& slot, std::int32_t) { StopFxInstance(slot.module, slot.instance); };
    for (std::int32_t c = 0; c < 66; ++c) {
        forEachSlot(prePatchSlots[c], stop);
        forEachSlot(postPatchSlots[c], stop);
    }
    for (auto& output : finalResPatchSlots) forEachSlot(output, stop);
    // The stop calls may have left an instance number here, so it is cleared before the video
    // module is called.
    fxCallBlock.cmdArg0 = 0;
    toVideo(kFxEngineStop);
    NotifyMidiEngineStop();
}

void NotifyFxPosition() { NotifyFxPosition(playCursor.load(std::memory_order_relaxed)); }

void NotifyFxPosition(std::uint32_t position) {
    std::lock_guard<plat::Lock> hold(activeFxLock);
    // With nobody listening, the time code conversion is spared.
    if (activeFxCount == 0 && videoModule.position == nullptr && midiModule.position == nullptr) return;
    writePosition(position);
    forEachActive([](FxModuleIndex m) {
        // Called directly, without a command, and only for native modules that have a position
        // entry.
        if (fxModules.kind[m] == kFxNative && fxModules.positionEntry[m] != nullptr) fxModules.positionEntry[m]();
    });
    const std::int32_t s = engineState.load();
    // In live input and record-ready these two get their position from
    // NotifyVideoAndMidiPosition() instead, so the two functions do not both send it.
    if (s != kEngineLiveInput && s != kEngineRecordReady) videoAndMidiPositions();
}

void NotifyVideoAndMidiPosition(std::uint32_t position) {
    std::lock_guard<plat::Lock> hold(activeFxLock);
    // The counterpart of the test in NotifyFxPosition(): this one sends only in live input and
    // record-ready.
    const std::int32_t s = engineState.load();
    if ((videoFxMainHandler == nullptr && midiModule.main == nullptr) || (s != kEngineLiveInput && s != kEngineRecordReady))
        return;
    writePosition(position);
    videoAndMidiPositions();
}

void NotifyFxHotTrack() {
    const FxBlockHold hold;
    // Clamped because the row indexes trackOrder next: a hot row of -1 takes the first row. What
    // is sent is the track shown on that row, not the row.
    const std::int32_t row = std::clamp(hotTrack.hotRow, 0, kMtTrackCount - 1);
    const std::int32_t track = trackOrder[row];
    forEachActive([track](FxModuleIndex m) { NotifyFxModuleHotTrack(m, track); });
    // Written after the module calls, which share the block, so that the video module finds the
    // track here.
    fxCallBlock.cmdArg0 = track;
    toVideo(kFxHotTrack);
}

void NotifyFxSampleRate() {
    const FxBlockHold hold;
    const auto rate = static_cast<std::int32_t>(sessionSampleRate);
    // The block's own word changes before anyone is told, so a module that looks there finds the
    // same rate as in the call.
    fxCallBlock.sampleRate = rate;
    forEachActive([rate](FxModuleIndex m) { NotifyFxModuleSampleRate(m, rate); });
    fxCallBlock.cmdArg0 = rate;
    toVideo(kFxSampleRate);
    NotifyMidiSampleRate(rate);
}

void NotifyFxBitDepth() {
    const FxBlockHold hold;
    const auto bits = static_cast<std::int32_t>(sessionBits);
    // As with the rate, the block's word is brought up to date before the first module hears of
    // it.
    fxCallBlock.bitsPerSample = bits;
    forEachActive([bits](FxModuleIndex m) { NotifyFxModuleBitDepth(m, bits); });
    fxCallBlock.cmdArg0 = bits;
    toVideo(kFxBitDepth);
}

void NotifyFxSmpteFormat() {
    const FxBlockHold hold;
    FxCallBlock& b = fxCallBlock;
    // The calls below carry no values, so the whole format must be in the block first.
    b.smpteStartHours = smpteStartOffset.hours;
    b.smpteStartMinutes = smpteStartOffset.minutes;
    b.smpteStartSeconds = smpteStartOffset.seconds;
    b.smpteStartFrames = smpteStartOffset.frames;
    b.smpteStartSubframes = smpteStartOffset.subframes;
    b.frameRateCode = static_cast<std::int32_t>(frameRateCode.load());
    b.syncMode = syncMode;
    forEachActive([](FxModuleIndex m) { NotifyFxModuleSmpte(m); });
    toVideo(kFxSmpteFormat);
    NotifyMidiSmpteFormat();
}

void NotifyFxTempo(std::int32_t onlyIfChanged) {
    const FxBlockHold hold;
    // Leaves before the tempo words are written, so a later call with onlyIfChanged still sees the
    // difference and sends it.
    if (tempoNotifySuppressed != 0) return;
    if (onlyIfChanged != 0 && tempoWordsCurrent()) return;
    fxCallBlock.tempo = static_cast<std::int32_t>(tempoSegment.tempo);
    fxCallBlock.tempoNumerator = static_cast<std::int32_t>(tempoSegment.numerator);
    fxCallBlock.tempoDenominator = static_cast<std::int32_t>(tempoSegment.denominator);
    fxCallBlock.ticksPerQuarterX10 = static_cast<std::int32_t>(tempoSegment.ticksPerQuarterX10);
    forEachActive([](FxModuleIndex m) { NotifyFxModuleTempo(m); });
    NotifyMidiTempo();
}

void NotifyFxTempoMap() {
    const FxBlockHold hold;
    if (tempoNotifySuppressed != 0) return;
    forEachActive([](FxModuleIndex m) {
        // Filled again for each module, because the rows and cmdArg0 are shared and the module
        // before may have changed them.
        fillTempoMapRows();
        SendFxModuleTempoMap(m);
    });
    // Without a MIDI module the last fill is spared.
    if (midiModule.main == nullptr) return;
    fillTempoMapRows();
    NotifyMidiTempoMap();
}

void SendFxTempoMap(FxModuleIndex module) {
    const FxBlockHold hold;
    if (module < 0 || module >= kMissingFxModule) return;
    // For a single module, which need not be in the active list. The rows must be in place before
    // the command goes out.
    fillTempoMapRows();
    SendFxModuleTempoMap(module);
}

// The counterpart of EnableFxWindows(), which goes to the same listeners in the same order.
void DisableFxWindows() {
    const FxBlockHold hold;
    forEachActive([](FxModuleIndex m) { DisableFxModuleWindows(m); });
    toVideo(kFxDisableWindows);
    DisableMidiModule();
}

void EnableFxWindows() {
    const FxBlockHold hold;
    forEachActive([](FxModuleIndex m) { EnableFxModuleWindows(m); });
    toVideo(kFxEnableWindows);
    EnableMidiModule();
}

// In all three passes a channel of -1 reaches the active modules as a whole, and one outside 0 to
// 65 does nothing.
void BeginFxAutomation(std::int32_t channel) { automationPass(channel, kFxAutoBegin); }
void RefreshFxAutomation(std::int32_t channel) { automationPass(channel, kFxAutoRefresh); }
void RefreshFxAutomationPatches(std::int32_t channel) { automationPass(channel, kFxAutoRefreshPatch); }

void FlagFxBufferChange(FxModuleIndex module, std::int32_t channel) {
    std::int32_t none = -1;
    fxBufferChangeChannel.store(channel, std::memory_order_relaxed);
    // Succeeds only while no module is flagged, so the title strip is repainted for the first one
    // and not again until the flag is cleared.
    if (!fxBufferChangeModule.compare_exchange_strong(none, module)) return;
    // The title strip shows the button from now on.
    if (mainHwnd != 0) plat::invalidateRect(mainHwnd, nullptr, false);
}

void ClearFxBufferChangeFlag() {
    fxBufferChangeModule = -1;
    fxBufferChangeChannel = -1;
    // Repaints the main window, so that the strip is drawn without the flag.
    if (mainHwnd != 0) plat::invalidateRect(mainHwnd, nullptr, false);
}

void ShowFxBufferChangeNotice() {
    // Both words are read once at the top, so the text stays consistent if the flag changes
    // meanwhile.
    const std::int32_t module = fxBufferChangeModule.load();
    const std::int32_t channel = fxBufferChangeChannel.load();
    if (module < 0 || module >= kMaxFxModules) return;
    const char* name = fxModules.displayName[module];
    noticeTitle[0] = '\0';
    // Numbers count from 1 within each kind: channel 0 is input 01, channel 48 is return 01 and
    // channel 54 is output 01.
    if (channel < 48) std::snprintf(noticeText, sizeof noticeText, "PlugIn - %s\nInput Chan %02u", name, unsigned(channel + 1));
    else if (channel < 54) std::snprintf(noticeText, sizeof noticeText, "PlugIn - %s\nReturn Chan %02u", name, unsigned(channel - 47));
    else std::snprintf(noticeText, sizeof noticeText, "PlugIn - %s\nOutput Chan %02u", name, unsigned(channel - 53));
    // The zone is in the main window's coordinates, while the popup is placed on the screen, 20 to
    // the right and 50 below this corner.
    plat::Point corner{fxBufferChangeZone.left, fxBufferChangeZone.top};
    plat::clientToScreen(mainHwnd, corner);
    ShowNoticePopup(corner.x + 20, corner.y + 50, 300, 64, 1500, -1);
    // Drops clicks and keys still queued, so they do not act on the views once the notice is done.
    FlushMouseMessages();
    FlushKeyboardMessages();
}
