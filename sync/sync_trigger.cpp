// Following incoming MIDI time code: the waits of "Trigger From Mtc Sync" and
// "Chase Trigger From Mtc Sync", the monitor the sync-trigger thread runs after
// each incoming time, the prepared start that waits for the trigger time, the
// rate follow, the auto stop and the MultiTrack sync light. The monitor and
// the auto stop only count, compare and start the held devices; what they
// find is posted to the user-interface thread, which does the rest.
#include <atomic>

#include "app/interface_kit.h"
#include "app/locks.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/skin_drawing.h"
#include "app/worker_threads.h"
#include "engine/devices.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "platform/base/thread.h"
#include "platform/base/time.h"
#include "platform/ui/send_post.h"
#include "session/session_file.h"
#include "sync/midi_devices.h"
#include "sync/time_formats.h"
#include "views/multitrack.h"

std::atomic<std::int32_t> syncWaitActive{};
std::atomic<std::int32_t> syncTriggerLocked{};
std::atomic<std::int32_t> syncDelayCountdown{};
std::atomic<std::uint32_t> lastIncomingTime{};
std::atomic<std::uint32_t> syncTriggerTime{kSyncTriggerDisarmed};
std::int32_t syncLightBlinking{};

namespace {

// Reports on their way to the user-interface thread, each posted once.
std::atomic<std::int32_t> startPosted{0};
std::atomic<std::int32_t> autoStopPosted{0};
std::atomic<FrameRateCode> ratePosted{0};
// Set while the monitor may be starting the devices: a stop waits for it.
std::atomic<std::int32_t> deviceStartBusy{0};

constexpr plat::Rect kSyncLightZone{649, 36, 671, 52};

std::uint32_t setting(std::uint32_t& word) { return std::atomic_ref<std::uint32_t>(word).load(); }

void post(std::uint32_t message, plat::WParam w = 0) {
    if (mainHwnd != 0) plat::postMessage(mainHwnd, message, w, 0);
}

std::uint32_t packed(const SmpteTime& t) { return t.hours << 24 | t.minutes << 16 | t.seconds << 8 | t.frames; }

// No start of the held devices is under way or can begin after this.
void disarmTrigger() {
    syncTriggerTime.store(kSyncTriggerDisarmed);
    while (deviceStartBusy.load() != 0) plat::sleepMs(1);
}

void suspendAutoStop(bool suspend) {
    WorkerThread& t = workerThreads[kSyncAutoStopThread];
    t.suspendRequest = suspend ? 1 : 0;
    if (!suspend && t.handle != 0) plat::resumeThread(t.handle);
}

std::int32_t armWait(bool chase) {
    syncTriggerLocked = 0;
    if (chase) disarmTrigger();
    if (OpenSyncMtcIn() != 0) return 1;  // its warning said why
    incomingMtcTime = 0;
    lastIncomingTime = 0;
    startPosted = 0;
    autoStopPosted = 0;
    ratePosted = 0;
    syncDelayCountdown = static_cast<std::int32_t>(setting(prefs.mtcTriggerDelayFrames));
    syncWaitActive = 1;
    DrawSyncWaitCaption();
    ShowSmpteInTime(sessionSampleRate, 1, 1);
    suspendAutoStop(false);
    post(MsgSyncLight);
    return 0;
}

void endWait() {
    suspendAutoStop(true);
    CloseSyncMtcIn();
    syncWaitActive = 0;
    syncTriggerLocked = 0;
    if (engineRunning.load() == 0) syncStartDeferred = 0;
    ShowMarkedLength(sessionSampleRate, 1, 1, 0);
    DrawMarkedTimeCaption();
    post(MsgSyncLight);
}

// A prepared start that is held stops at once; the reason is shown.
void stopForSync(std::int32_t reason) {
    if (engineRunning.load() == 0 && engineState.load() == kEngineIdle) return;
    std::int32_t none = kStopNone;
    engineStopReason.compare_exchange_strong(none, reason);
    StopEngine(reason);
}

// 0 off, 1 waiting, 2 locked; in the top bar of the MultiTrack.
void drawSyncLight(std::int32_t look) {
    const plat::DcH dc = mtView.windowDc;
    if (dc == 0) return;
    const std::int32_t x = mtView.frameInsetX, y = titleBarHeight;
    if (look == 0) {
        BlitBitmapRect(kSyncLightZone, SkinBitmap(skin::Audio_MT_Btn_Bar_Y), dc, x, y);
        return;
    }
    const plat::Rect image{0, 0, kSyncLightZone.right - kSyncLightZone.left, kSyncLightZone.bottom - kSyncLightZone.top};
    BlitBitmapRect(image, SkinBitmap(look == 1 ? skin::Audio_MT_Sw_Sync_Wait : skin::Audio_MT_Sw_Sync_Lock), dc,
                   x + kSyncLightZone.left, y + kSyncLightZone.top);
}

}  // namespace

std::int32_t StartSyncChase() { return mtcTriggerEnabled.load() != 0 ? armWait(false) : 1; }

std::int32_t StartChaseTrigger() { return mtcChaseEnabled.load() != 0 ? armWait(true) : 1; }

// Every engine stop comes through here: the trigger is disarmed first, so the
// monitor never starts devices that are being closed.
void StopSyncChase() {
    disarmTrigger();
    if (mtcTriggerEnabled.load() != 0) endWait();
}

void StopChaseTrigger() {
    disarmTrigger();
    if (mtcChaseEnabled.load() != 0) endWait();
}

void RunSyncMonitor() {
    const std::uint32_t t = incomingMtcTime.load();
    if (setting(prefs.syncAutoFormatDetect) != 0) {
        const FrameRateCode incoming = incomingFrameRate.load();
        if (incoming != frameRateCode.load()) {
            if (ratePosted.exchange(incoming) != incoming) post(MsgSyncFrameRate, static_cast<plat::WParam>(incoming));
            if (syncTriggerLocked.load() != 0) return;
        }
    }
    if (syncWaitActive.load() != 0) {
        // Counted while the start is not yet asked for; an equal time counts as
        // advancing, a time that went back starts the count again.
        if (startPosted.load() == 0) {
            if (t < lastIncomingTime.load()) {
                syncDelayCountdown = static_cast<std::int32_t>(setting(prefs.mtcTriggerDelayFrames));
            } else if (syncDelayCountdown.load() > 0) {
                --syncDelayCountdown;
            } else {
                startPosted = 1;
                post(MsgSyncTriggerStart);
            }
        }
        lastIncomingTime = t;
        return;
    }
    deviceStartBusy = 1;
    std::uint32_t armed = syncTriggerTime.load();
    const bool reached = armed != kSyncTriggerDisarmed && t >= armed &&
                         syncTriggerTime.compare_exchange_strong(armed, kSyncTriggerDisarmed);
    if (reached) {
        syncStartDeferred = 0;
        StartDevices(-1);
    }
    deviceStartBusy = 0;
    if (reached) post(MsgSyncTriggerReached);
    else if (armed != kSyncTriggerDisarmed) ShowSmpteInTime(sessionSampleRate, 0, 0);
}

void StartTriggeredPlay() {
    const std::uint32_t in = incomingMtcTime.load();
    SmpteTime t{0, 0, in & 0xFF, in >> 8 & 0xFF, in >> 16 & 0xFF, in >> 24};
    for (std::uint32_t s = setting(prefs.mtcTriggerAdvanceSeconds); s > 0; --s) StepSmpteSecond(&t);
    const TimeFormat f = CurrentTimeFormat();
    // Before the start offset the time would wrap through the day: the start
    // waits for the offset instead, at the session's first sample.
    const SmpteTime offset{0, 0, f.offsetFrames, f.offsetSeconds, f.offsetMinutes, f.offsetHours};
    if (packed(t) < packed(offset)) t = offset;
    const std::uint32_t rate = sessionSampleRate;
    const std::uint32_t start = SmpteToSamples(t, rate);
    const std::uint64_t fps = f.framesPerSecond == 0 ? 30 : f.framesPerSecond;
    const std::uint64_t latency = rate / fps * setting(prefs.mtcTriggerLatencySubframes) / 80;
    mtCursor.playStart = mtCursor.cursor = start > latency ? start - static_cast<std::uint32_t>(latency) : 0;
    syncTriggerTime = packed(t);
    syncStartDeferred = 1;
    bool armedTracks = false;
    for (std::int32_t a : trackRecordArmed) armedTracks = armedTracks || a != 0;
    if (armedTracks) PlayRecordTransport();
    else PlayMultiTrackButton();
    post(MsgSyncLight);
}

void FinishSyncTriggerStart() {
    if (syncWaitActive.load() == 0) {
        startPosted = 0;
        return;
    }
    StartTriggeredPlay();
    if (engineState.load() == kEngineIdle) {
        // A start that was refused (with its warning) ends the wait rather
        // than being tried again every few frames.
        syncStartDeferred = 0;
        StopSyncChase();
        StopChaseTrigger();
    } else if (incomingMtcTime.load() >= syncTriggerTime.load()) {
        stopForSync(kStopMtcLost);
    } else {
        syncTriggerLocked = 1;
        syncWaitActive = 0;
        post(MsgSyncLight);
    }
    startPosted = 0;
}

void FollowIncomingFrameRate(FrameRateCode code) {
    SetSmpteFrameRate(code);
    ratePosted = 0;
    if (syncTriggerLocked.load() != 0) stopForSync(kStopFrameRateChanged);
}

void CheckSyncAutoStop() {
    if (setting(prefs.syncAutoStopDetect) == 0 || syncTriggerLocked.load() == 0) return;
    const std::uint32_t t = incomingMtcTime.load();
    if (t > lastIncomingTime.load()) lastIncomingTime = t;
    else if (autoStopPosted.exchange(1) == 0) post(MsgSyncAutoStop);
}

void ToggleSyncOrStopTrigger(std::int32_t which) {
    if (which == 1) {
        if (engineRunning.load() != 0) return;
        if (syncMode != kSyncOff) {
            rememberedSyncMode = syncMode;
            SetSyncMode(kSyncOff);
        } else {
            SetSyncMode(rememberedSyncMode);
        }
        return;
    }
    autoStopPosted = 0;
    if (engineRunning.load() != 0) {
        TogglePlay(0);
        return;
    }
    StopSyncChase();
    StopChaseTrigger();
    StartChaseTrigger();
}

void UpdateSyncLight() {
    std::lock_guard<plat::Lock> hold(blinkLock);
    if (syncWaitActive.load() != 0) {
        drawSyncLight(1);
        if (syncLightBlinking == 0) {
            syncLightBlinking = 1;
            AddBlinkUser();
        }
        return;
    }
    if (syncLightBlinking != 0) {
        syncLightBlinking = 0;
        RemoveBlinkUser();
    }
    if (syncTriggerLocked.load() != 0) {
        drawSyncLight(2);
        DrawSyncWaitCaption();
    } else {
        drawSyncLight(0);
    }
}

void BlinkSyncLight(std::int32_t on) {
    if (syncLightBlinking != 0) drawSyncLight(on != 0 ? 1 : 0);
}
