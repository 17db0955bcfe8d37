// The engine's one transport state and its stop: any thread may ask for a stop
// by storing a reason; the teardown runs on the user-interface thread, tells
// the user why, and then runs the one action chained to the stop.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/threads.h"
#include "app/worker_threads.h"
#include "engine/console_link.h"
#include "engine/devices.h"
#include "engine/gain_stages.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "mixer/mixer_views.h"
#include "platform/base/thread.h"
#include "platform/base/time.h"
#include "platform/ui/send_post.h"
#include "plugins/fx_modules.h"
#include "session/session_file.h"
#include "sync/control_track.h"
#include "sync/stations.h"
#include "sync/time_formats.h"
#include "views/multitrack.h"
#include "views/soundfile.h"

std::atomic<std::int32_t> engineState{};
std::atomic<std::int32_t> engineStopReason{};
std::atomic<std::int32_t> engineRunning{};
std::int32_t editWhileRunning{};
std::int32_t postStopAction{};
std::int32_t postStopArgs[4]{};
std::int32_t relocatePosition{};
std::int32_t savedEngineState{};
char engineMessageLog[kEngineMessageLogSize][160]{};
std::int32_t engineMessageCount{};
std::int32_t multiTakeRunMode{};
std::int32_t multiTakePass = 1;
std::int32_t multiTakePassCount = 1;
std::uint32_t multiTakeStart{};
char takeNameStamp[32]{};

namespace {

// Set once the pending stop has been reported to the main window; cleared
// only with the reason.
std::atomic<std::int32_t> engineStopReported{};

// The after-stop words and whose they are. The interface thread's presses and
// the transport-clock thread's stops set them, each with its claim of the
// stop, so neither finds the other's half-written. A leaf, held for a few words.
plat::Lock afterStopLock;
// Chained by a stop no press asked for: a stop asked for after it replaces it.
bool afterStopClaimed = false;

void ChainLocked(const AfterStop& then, bool claimed) {
    postStopAction = then.action;
    std::copy(std::begin(then.args), std::end(then.args), postStopArgs);
    relocatePosition = then.relocate;
    afterStopClaimed = claimed;
}

// A stop asked for decides what follows it: its own action, or nothing in
// place of the loop, the next pass or the control track's chain.
void ChainForPressLocked(const AfterStop* then) {
    if (then != nullptr) ChainLocked(*then, false);
    else if (afterStopClaimed) ChainLocked(AfterStop{}, false);
}

void ChainForPress(const AfterStop* then) {
    std::lock_guard<plat::Lock> hold(afterStopLock);
    ChainForPressLocked(then);
}

// Taken before the stop's reason is cleared: a stop claimed after that is the
// next one's.
AfterStop TakeAfterStop() {
    std::lock_guard<plat::Lock> hold(afterStopLock);
    AfterStop then{postStopAction, {}, relocatePosition};
    std::copy(std::begin(postStopArgs), std::end(postStopArgs), then.args);
    ChainLocked(AfterStop{}, false);
    return then;
}

void Remember(const char* text) {
    char* slot = engineMessageLog[engineMessageCount % kEngineMessageLogSize];
    std::snprintf(slot, sizeof engineMessageLog[0], "%s", text);
    ++engineMessageCount;
}

struct StopText {
    std::int32_t reason;
    const char* text;
    std::int32_t width, height, milliseconds, closeMessage;
};
constexpr std::int32_t kClick = 513;
constexpr StopText kStopTexts[] = {
    {kStopPlayOverrun, "Play Buffer OverRun... Data Not Processed Fast Enough!\n\n{Left-Click To Continue}", 300, 100, 5000, kClick},
    {kStopSourceUnderrun, "Source Buffer UnderRun... Source Data Not Retrieved Fast Enough!\n\n{Left-Click To Continue}", 300, 100,
     5000, kClick},
    {kStopTakeWriteFailed, "Trouble Writing Disk File... Check Available Disk Space!\n\n{Left-Click To Continue}", 300, 100, 5000,
     kClick},
    {kStopRecordOverrun, "Record Buffer OverRun... Data Not Processed Fast Enough!\n\n{Left-Click To Continue}", 300, 100, 5000,
     kClick},
    {kStopFinalResFailed, "FX Final Res Buffer Size Changes On Output Track %u Are Not Allowed!", 300, 80, 5000, kClick},
    {kStopRateOutOfRange, "VariSpeed/Rate Conversion Is Out Of Range!", 300, 80, 5000, kClick},
    {kStopAsioReset, "Asio Driver Reset In Progress... ", 300, 60, 600, -1},
};

// The teardown rewrites what a mix or record pass reads, and a forced stop
// comes while a pass may be under way. With a stop pending either thread parks
// after the pass it is in, so waiting for that puts its last reads before the
// teardown's writes. A mix thread resting between buffers parks after its next
// pass, which the devices give it within a buffer; one that no device wakes is
// woken here, after the time a pass under way usually needs. A pass that runs
// longer gets the wake before its park, which drops it (WakeRestingMixThread).
constexpr std::uint32_t kMixRestWakeMs = 100;

void WaitForEnginePassesToPark() {
    if (engineStopReason.load() == kStopNone) return;
    for (const WorkerThreadId id : {kMixThread, kRecordThread}) {
        WorkerThread& t = workerThreads[id];
        if (t.handle == 0 || t.threadId == plat::currentThreadId()) continue;
        const std::uint32_t start = plat::tickCount();
        bool woken = id != kMixThread;
        while (t.busy != 0 && plat::tickCount() - start < threadStopTimeoutMs) {
            if (!woken && plat::tickCount() - start >= kMixRestWakeMs) {
                woken = true;
                WakeRestingMixThread();
            }
            plat::sleepMs(1);
        }
    }
}

// Only the user-interface thread tears the engine down. Another thread's stop
// (a controller's button, the time-code monitor) leaves its reason and the
// report, and the main window runs the teardown: run there, it would rewrite
// the views and the engine's words beside the interface thread.
bool HandOffStop(std::int32_t reason) {
    if (uiThreadId == 0 || plat::currentThreadId() == uiThreadId) return false;
    std::int32_t none = kStopNone;
    engineStopReason.compare_exchange_strong(none, reason);
    ReportEngineStop();
    return true;
}

void ShowForcedShutdown() { ShowEngineNotice("Forcing Engine Shutdown...", 240, 64, 2000, -1); }

bool TransportClockTurning() { return workerThreads[kTransportClockThread].busy.load(std::memory_order_relaxed) != 0; }

void EndMultiTakeRun() {
    multiTakeRunMode = 0;
    multiTakePass = 1;
    takeNameStamp[0] = '\0';
}

void Locate(std::uint32_t position) {
    mtCursor.cursor = mtCursor.playStart = position;
    MoveMtCursorLine();
    ShowPosition(position, sessionSampleRate, 0, 0, 0);
    RefreshAutomationState(position, 0);
    SelectCtrlTrackEntriesAt(position, 0);
}

void ResumeAfterIdleAction() {
    if (savedEngineState == kEngineLiveInput) {
        savedEngineState = 0;
        ToggleLiveInputMode();
    } else if (savedEngineState == kEngineRecordReady) {
        savedEngineState = 0;
        ArmRecordReady();
    }
}

void RunPostStopAction(const AfterStop& then) {
    const std::int32_t* args = then.args;
    const auto position = static_cast<std::uint32_t>(args[0]);
    switch (then.action) {
        case kAfterStopNothing:
            if (savedEngineState == kEngineLiveInput || savedEngineState == kEngineRecordReady) ResumeAfterIdleAction();
            else ResumeRegionCacheThread();
            return;
        case kAfterStopRecord: StartRecording(); return;
        case kAfterStopRecordReady: ArmRecordReady(); return;
        case kAfterStopRecordPlay: PlayRecordTransport(); return;
        case kAfterStopNextTakePass:
            if (++multiTakePass > multiTakePassCount) {
                EndMultiTakeRun();
                return;
            }
            mtCursor.cursor = mtCursor.playStart = multiTakeStart;
            PlayRecordTransport();
            return;
        case kAfterStopPlay: PlayMultiTrackButton(); return;
        case kAfterStopPlayPreload: TogglePlayWithPreload(1); return;
        case kAfterStopLocate: Locate(position); break;
        case kAfterStopLocatePlayPreload: Locate(position), TogglePlayWithPreload(1); break;
        case kAfterStopLocatePlay: Locate(position), TogglePlay(1); break;
        case kAfterStopRestartPlay:
            if (args[0] != 0) {
                mouseX = args[0];
                SetMtCursorFromMouse();
            } else {
                mtCursor.cursor = mtCursor.playStart = static_cast<std::uint32_t>(then.relocate);
                if (stationMode == kStationRemote) netParams[0] = then.relocate, SendRemoteMessage(MsgLocate);
            }
            SelectCtrlTrackEntriesAt(mtCursor.cursor, 0);
            PlayMultiTrackButton();
            break;
        case kAfterStopPlayMarked:
            mtCursor.cursor = mtCursor.playStart = playMarkBegin;
            PlayMarkedAreaButton();
            return;
        case kAfterStopLoopMarked:
            mtCursor.cursor = mtCursor.playStart = loopStart;
            LoopMarkedAreaButton();
            return;
        case kAfterStopContinueShow: ContinueShowCtrl(); return;
        case kAfterStopLocateLiveInput: Locate(position), ToggleLiveInputMode(); break;
        case kAfterStopRestartSfPlay: StartSoundFilePlay(kEngineSfLoopMarked); return;
        case kAfterStopPlayRegions: PlayRegionsSelection(); return;
        case kAfterStopSfPlayFromMouse:
            mouseX = args[0];
            SetSfCursorFromMouse();
            StartSoundFilePlay(kEngineSfPlay);
            break;
        case kAfterStopPlayLibrary: PlayLibrarySelection(args[0]); break;
        case kAfterStopWaitForTime: WaitForTimeOfDay(args[0]); break;
        case kAfterStopMoveRecordMeter:
            MoveRecordMeterToTrack(args[0], args[1]);
            ResumeAfterIdleAction();
            return;
        case kAfterStopArmRecordTrack:
            ArmRecordTrack(args[0], args[1], args[2]);
            ResumeAfterIdleAction();
            return;
        case kAfterStopDisarmRecordTrack:
            DisarmRecordTrack(args[0]);
            ResumeAfterIdleAction();
            return;
        default: break;
    }
}

// The first reason stands, so a failure another thread found keeps its text;
// only a multi-take pass's own stop gives way, as all it chains is the next
// pass. The reason that stands over this one, kStopNone when this one stands.
std::int32_t StoreReasonOfPress(std::int32_t reason) {
    std::int32_t pending = kStopNone;
    if (engineStopReason.compare_exchange_strong(pending, reason)) return kStopNone;
    if (pending == kStopMultiTakePass && engineStopReason.compare_exchange_strong(pending, reason)) return kStopNone;
    return pending;
}

std::int32_t StopEngineWith(std::int32_t reason, const AfterStop* then) {
    StopSyncChase();
    StopChaseTrigger();
    if (engineRunning.load() == 0) {
        // No stop follows; the action waits for the next, as it always did.
        if (then != nullptr) SetAfterStop(*then);
        return 0;
    }
    if (!TransportClockTurning()) {
        ChainForPress(then);
        if (!HandOffStop(reason)) FinishEngineStop();
        return 0;
    }
    ClaimStopForPress(reason, then);
    if (reason != kStopForced || HandOffStop(reason)) return 0;
    ShowForcedShutdown();
    FinishEngineStop();
    return 0;
}

}  // namespace

void SetAfterStop(const AfterStop& then) {
    std::lock_guard<plat::Lock> hold(afterStopLock);
    ChainLocked(then, false);
}

std::int32_t ClaimStopForPress(std::int32_t reason, const AfterStop* then) {
    std::lock_guard<plat::Lock> hold(afterStopLock);
    ChainForPressLocked(then);
    return StoreReasonOfPress(reason);
}

bool ClaimStopThen(std::int32_t reason, const AfterStop& then) {
    // The clock asks on every pass past the loop's end until the stop ran.
    if (engineStopReason.load() != kStopNone) return false;
    std::lock_guard<plat::Lock> hold(afterStopLock);
    std::int32_t none = kStopNone;
    if (!engineStopReason.compare_exchange_strong(none, reason)) return false;
    ChainLocked(then, true);
    return true;
}

void ShowEngineStopText(std::int32_t reason) {
    for (const StopText& s : kStopTexts) {
        if (s.reason != reason) continue;
        char text[200];
        std::snprintf(text, sizeof text, s.text, static_cast<unsigned>(finalResFailedOutput + 1));
        ShowEngineNotice(reason == kStopFinalResFailed ? text : s.text, s.width, s.height, s.milliseconds, s.closeMessage);
    }
}

void ShowEngineWarning(const char* text) {
    Remember(text);
    ShowWarning(text);
}

void ShowEngineNotice(const char* text, std::int32_t width, std::int32_t height, std::int32_t milliseconds,
                      std::int32_t closeMessage) {
    Remember(text);
    noticeTitle[0] = '\0';
    std::snprintf(noticeText, sizeof noticeText, "%s", text);
    ShowNoticePopup(-1, -1, width, height, milliseconds, closeMessage);
}

std::int32_t StopEngine(std::int32_t reason) { return StopEngineWith(reason, nullptr); }

std::int32_t StopEngineThen(std::int32_t reason, const AfterStop& then) { return StopEngineWith(reason, &then); }

void RequestEngineStop() {
    if (engineRunning.load() == 0) return;
    if (!TransportClockTurning()) {
        ChainForPress(nullptr);
        if (!HandOffStop(kStopEndOfPlay)) FinishEngineStop();
        return;
    }
    // A second stop while the first is pending forces the teardown.
    if (ClaimStopForPress(kStopEndOfPlay, nullptr) != kStopNone) {
        if (HandOffStop(kStopForced)) return;
        ShowForcedShutdown();
        FinishEngineStop();
        return;
    }
    if (qdvLinkActive.load() != 0 && workerThreads[kMixThread].handle != 0)
        plat::resumeThread(workerThreads[kMixThread].handle);
}

void ReportEngineStop() {
    if (engineStopReported.exchange(1) == 0) plat::postMessage(mainHwnd, MsgEngineStopRequest, 0, 0);
}

void ClearEngineStopReason() {
    // The report word goes first: a mix pass between the two stores may
    // report the old stop again (the main window ignores that), but never
    // finds a new stop already marked as reported.
    engineStopReported = 0;
    engineStopReason = kStopNone;
}

void FinishEngineStop() {
    if (stationMode == kStationRemote && netExecuting == 0) {
        SendRemoteMessage(MsgStop);
        return;
    }
    const std::int32_t state = engineState.load();
    const std::int32_t reason = engineStopReason.load();
    if (state == kEngineIdle) {
        // A reason left while idle (a render or a worker that stopped on its
        // own) is shown and cleared, so it never blocks the next start unseen.
        if (reason != kStopNone) {
            ShowEngineStopText(reason);
            ClearEngineStopReason();
        }
        return;
    }
    WaitForEnginePassesToPark();
    StopSyncChase();
    EndMtDragScroll();
    CloseNoticePopup();
    ClearFxBufferChangeFlag();
    switch (state) {
        case kEngineMtPlay:
        case kEnginePlayMarked:
        case kEngineLoopMarked: StopMultiTrackPlay(); break;
        case kEngineSfPlay:
        case kEngineSfPlayMarked:
        case kEngineSfLoopMarked: FinishSoundFilePlayStop(); break;
        case kEngineRecording: StopRecordOnly(); break;
        case kEngineRecordReady: StopRecordReady(); break;
        case kEngineRecordingWithPlay: StopRecordPlay(); break;
        case kEngineLiveInput: StopLiveInput(); break;
        default: break;
    }
    mtMarks.markEdge = 0;
    ReleaseMtTransportButtons();
    ReleaseRecordTransportLamps();
    ShowEngineStopText(reason);
    // A show's session that played to its end (or was faded out) goes on by its entry's mode.
    if (reason == kStopEndReached && showRunning != 0) SetAfterStop({kAfterStopContinueShow});
    EndShowCtrlFade();
    if (reason == kStopAsioReset) {
        CloseAsioDriver();
        OpenAsioDriver();
        // Where it was, never a mouse column an earlier action left.
        SetAfterStop(RestartPlayAt(static_cast<std::int32_t>(mtCursor.cursor)));
    }
    if (reason != kStopMultiTakePass) EndMultiTakeRun();
    const AfterStop then = TakeAfterStop();
    ClearEngineStopReason();
    engineState = kEngineIdle;
    engineRunning = 0;
    ResetMtDrawHold();
    tempoPositionOffset = 0;
    slaveStartedByHost = 0;
    ClearStationStartState();
    if (stationMode == kStationHost) netParams[0] = -1, SendHostMessage(MsgStop + kToStations, 0, kToAllStations);
    if (stationMode == kStationRemote) netExecuting = 0;
    // Chasing, the wait is armed again after every stop.
    StartChaseTrigger();
    RunPostStopAction(then);
}
