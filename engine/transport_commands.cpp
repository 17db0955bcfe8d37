// The transport keys and MultiTrack play: a start validates everything first,
// prepares the channels, sources and plug-ins, preloads the output rings, sets
// the state and primes the devices; any failure closes what it opened and
// leaves the engine idle.
#include <atomic>
#include <cstring>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/threads.h"
#include "engine/entry_binding.h"
#include "engine/console_link.h"
#include "engine/devices.h"
#include "engine/dither.h"
#include "engine/dynamics.h"
#include "engine/engine_preparation.h"
#include "engine/equaliser.h"
#include "engine/gain_stages.h"
#include "engine/meter_collection.h"
#include "engine/meters.h"
#include "engine/mix_rings.h"
#include "engine/mix_stages.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "mixer/ctrl_surfaces.h"
#include "mixer/mixer_params.h"
#include "platform/ui/messages.h"
#include "plugins/fx_modules.h"
#include "plugins/module_hosts.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "sync/control_track.h"
#include "sync/stations.h"
#include "sync/time_formats.h"
#include "views/multitrack.h"
#include "app/locks.h"

std::atomic<std::uint32_t> playCursor{};
std::atomic<std::int32_t> preloadPromptPending{0};
std::atomic<std::int32_t> liveInputMode{};
std::atomic<std::int32_t> monitorThroughMixer{};
std::atomic<std::int32_t> tempoPositionOffset{0};
std::int32_t silenceInactiveTracks{};
std::uint32_t sessionEndPosition{};
std::atomic<std::uint32_t> clockStartPosition{};
std::uint32_t playClockRate{};
std::atomic<std::int32_t> playClockLatency{};
std::atomic<std::int32_t> playClockOffset{};
std::atomic<std::uint32_t> devicePlayedFrames{};
std::atomic<std::uint32_t> deviceCapturedFrames{};
std::atomic<std::int32_t> outputClockCorrection{};
std::atomic<std::int32_t> inputClockCorrection{};
std::int32_t engineSampleRate{};
std::int32_t engineBits{};
std::uint32_t engineBlockBytes{};
std::uint32_t mixBlockPosition{};
std::uint32_t playMarkBegin{}, playMarkEnd{}, loopStart{}, loopEnd{};
std::uint32_t slaveRestorePosition{};
std::int32_t slaveStartedByHost{};

namespace {

constexpr std::uint32_t kLargestPosition = 0xF0000000;

// Sync handling of a key a person pressed: true when the key's own action is
// taken over. While following time code a key never plays by itself: it
// cancels a wait, or arms one (trigger from MTC: StartSyncChase; chase
// trigger from MTC: StartChaseTrigger; the SMPTE modes have no reader).
bool SyncTakesKey(std::int32_t fromUser) {
    if (fromUser == 0) return false;
    if (syncTriggerActive.load() == 0 && syncChaseActive.load() == 0) return false;
    if (syncWaitActive.load() != 0 || syncTriggerLocked.load() != 0) {
        StopSyncChase();
        StopChaseTrigger();
        return true;
    }
    if (syncTriggerActive.load() != 0) StartSyncChase();
    else StartChaseTrigger();
    return true;
}

void CloseAllEngineDevices() {
    for (std::int32_t d = 0; d < 12; ++d) {
        CloseInputDevice(d);
        CloseOutputDevice(d);
    }
}

// Every failure of a start: nothing stays open, the stations and the control
// surface hear the stop after any play they were told of, and the region cache
// goes on when the start had paused it.
std::int32_t FailStart(bool playAnnounced, bool cachePaused) {
    engineState = kEngineIdle;
    CloseAllEngineDevices();
    StartChaseTrigger();  // chasing: armed again
    netParams[0] = -1;
    SendHostMessage(MsgStop + kToStations, 0, kToAllStations);
    StopQdvSecondStream();
    if (playAnnounced) PostCtrlOut(0, -1, 1008, 1);
    if (cachePaused) ResumeRegionCacheThread();
    return 1;
}

void PlayKey(std::int32_t fromUser, std::int32_t preload) {
    if (mtDragDropActive != 0) return;
    const std::int32_t state = engineState.load();
    if (engineRunning.load() != 0 || state != kEngineIdle) {
        if (state == kEngineLiveInput) {
            savedEngineState = kEngineLiveInput;
            StopEngineThen(kStopEndOfPlay, {kAfterStopPlay});
            if (preload != 0) preloadPromptPending = 1;
        } else if (state >= kEngineMtPlay) {
            StopMultiTrackButton();
        } else {
            StopRecordTransport();
        }
        return;
    }
    if (SyncTakesKey(fromUser)) return;
    preloadPromptPending = preload;
    PlayMultiTrackButton();
}

}  // namespace

void TogglePlayWithPreload(std::int32_t fromUser) { PlayKey(fromUser, 1); }

void TogglePlay(std::int32_t fromUser) { PlayKey(fromUser, 0); }

void ToggleRecordPause(std::int32_t fromUser) {
    if (mtDragDropActive != 0) return;
    const std::int32_t state = engineState.load();
    if (engineRunning.load() != 0 || state != kEngineIdle) {
        if (IsKeyDown(static_cast<std::int32_t>(plat::kVkControl)) != 0) {
            savedEngineState = 0;
            StopRecordTransport();
        } else if (state == kEngineLiveInput || state == kEngineRecordReady) {
            savedEngineState = state;
            StopEngineThen(kStopEndOfPlay, {kAfterStopRecordPlay});
        } else {
            StopRecordTransport();
        }
        return;
    }
    if (SyncTakesKey(fromUser)) return;
    hostPunchOut = 0xFFFFFFFF;
    PlayRecordTransport();
}

void ToggleRecord(std::int32_t fromUser) {
    if (mtDragDropActive != 0) return;
    if (SyncTakesKey(fromUser)) return;
    if (IsKeyDown(static_cast<std::int32_t>(plat::kVkShift)) != 0) ArmRecordReady();
    else StartRecording();
}

std::int32_t StartMultiTrackPlay(std::int32_t state) {
    // A reason left from an earlier run is shown and cleared here rather than
    // refusing every play without a word.
    if (engineRunning.load() == 0 && engineState.load() == kEngineIdle && engineStopReason.load() != kStopNone)
        FinishEngineStop();
    if (engineStopReason.load() != kStopNone || engineRunning.load() != 0 || engineState.load() != kEngineIdle) return 1;
    if (CheckQdvEngineStart(1) != 0) return 1;
    if (stationMode == kStationRemote) {
        mtCursor.cursor = mtCursor.rewindPosition = mtCursor.playStart;
        mtCursor.playEnd = kLargestPosition;
        ChaseAutomation(mtCursor.playStart);
        engineState = state;
        engineRunning = 1;
        return 0;
    }
    if (syncStartPending.load() != 0) return 1;
    if ((state == kEnginePlayMarked || state == kEngineLoopMarked) && mtMarks.markBegin >= mtMarks.markEnd) {
        state = kEngineMtPlay;
        ReleaseMtTransportButtons();
    }
    // Remotes that still load the session would miss the start.
    if (!WaitForRemoteSessions()) return FailStart(false, false);
    UpdateAllViews();

    engineSampleRate = static_cast<std::int32_t>(sessionSampleRate);
    engineBits = static_cast<std::int32_t>(sessionBits);
    engineDitherType = static_cast<std::int32_t>(prefs.ditherType);
    preloadCount = prefs.outPreloadBuffers == 0 ? 1 : prefs.outPreloadBuffers;
    PrepareEngineChannels(prefs.outBufferSamples, prefs.inBufferSamples,
                          IsKeyDown(static_cast<std::int32_t>(plat::kVkShift)), 0);
    SetEngineBufferSizes();
    if (outputList[0] == -1) {
        ShowEngineWarning("No Active Track Is Assigned To A Valid Output!");
        return FailStart(false, false);
    }
    if (xyOutputsInUse != 0) {
        bool xyIn = false;
        for (const std::int32_t* t = activePlayTracks; *t != -1 && !xyIn; ++t) xyIn = mixerStaticParams[*t][101] != 0;
        if (!xyIn) {
            ShowEngineWarning("There Are Active XY-Pan Assigned Outputs With No Active XY-Pan Assigned Inputs!");
            return FailStart(false, false);
        }
    }
    FindTrackEndPosition(-3);
    ExtendEndByVideo(&sessionEndPosition);
    ExtendEndByMidi(&sessionEndPosition);
    if (sessionEndPosition == 0) {
        if (liveTracksInMix == 0) {
            ShowEngineWarning("All Active Tracks Are Currently Empty!");
            return FailStart(false, false);
        }
        sessionEndPosition = kLargestPosition;
    }
    if (mtCursor.playStart >= sessionEndPosition) {
        mtCursor.cursor = mtCursor.playStart = sessionEndPosition;
        ShowPosition(mtCursor.cursor, static_cast<std::uint32_t>(engineSampleRate), 0, 0, 0);
        CenterMtViewOnCursor();
        return FailStart(false, false);
    }
    if (ValidateOutputRouting() != 0 || ValidateInputRouting() != 0) return FailStart(false, false);
    for (std::int32_t d = 0; d < 12; ++d)
        if (inputDevicesUsed[d] != 0 &&
            OpenInputDevice(static_cast<std::uint32_t>(engineSampleRate), static_cast<std::uint32_t>(engineBits), d) != 0)
            return FailStart(false, false);
    for (const std::int32_t* d = outputDeviceList; *d != -1; ++d)
        if (OpenOutputDevice(static_cast<std::uint32_t>(engineSampleRate), static_cast<std::uint32_t>(engineBits), *d) != 0)
            return FailStart(false, false);
    if (mtcOutEnabled.load() != 0 && OpenSyncMtcOut() != 0) return FailStart(false, false);

    playMarkBegin = loopStart = mtMarks.markBegin;
    playMarkEnd = loopEnd = mtMarks.markEnd;
    if ((state == kEnginePlayMarked || state == kEngineLoopMarked) &&
        (mtCursor.playStart <= mtMarks.markBegin || mtCursor.playStart >= mtMarks.markEnd))
        mtCursor.playStart = mtMarks.markBegin;
    if (syncGenerateActive.load() != 0) mtCursor.playStart += PrepareSmpteGenerator(mtCursor.playStart);
    mtCursor.playEnd = sessionEndPosition;
    mtCursor.cursor = mtCursor.rewindPosition = slaveRestorePosition = mtCursor.playStart;
    ShowPosition(mtCursor.playStart, static_cast<std::uint32_t>(engineSampleRate), 0, 0, 0);
    MoveMtCursorLine();

    engineState = state;
    PostCtrlOut(0, -1, 1005, 1);
    PrepareEnginePlayback();
    if (engineStopReason.load() != kStopNone) return FailStart(true, true);
    const bool withSlaves = BeginSyncStart(MsgSlaveSyncStart, mtCursor.playStart, latchedShift != 0 ? 1 : 0);
    if (preloadPromptPending != 0) {
        preloadPromptPending = 0;
        if (autoConfirmNextMessage == 0) {
            syncGoAwaitsPrompt = withSlaves ? 1 : 0;
            PostCtrlOut(0, -1, 1029, 1);
            const std::int32_t answer = ShowMessageBox(mainHwnd, "PreLoad Complete...Click OK To Begin Playback!", "WARNING!",
                                                       kBoxWarningFlags, kBoxOkCancel, -1, -1);
            PostCtrlOut(0, -1, 1026, 1);
            syncGoAwaitsPrompt = 0;
            if (answer != kAnswerOk) {
                StopFxPatchInstances();
                SetAfterStop({});
                savedEngineState = 0;
                return FailStart(true, true);
            }
        }
    }
    autoConfirmNextMessage = 0;
    // With slaves the devices stay held until the last of them answered; the
    // go then starts them and the slaves in one step.
    PrimeDevices(-1);
    if (withSlaves) FinishSyncStartPrompt(true);
    if (remoteCount > 0) {
        // The remotes press the button of the state that runs.
        netParams[0] = engineState.load();
        SendHostMessage(MsgPlay + kToStations, 0, kToAllRemotes);
    }
    StartQdvSecondStream();
    return 0;
}

std::int32_t PrepareEnginePlayback() {
    PrepareEngineRun();
    PreloadPlayRings();
    return 0;
}

void PrepareEngineRun() {
    PauseRegionCacheThread();
    playClockRate = static_cast<std::uint32_t>(engineSampleRate);
    clockStartPosition = mtCursor.playStart;
    playCursor = mtCursor.playStart;
    playClockOffset = 0;
    playClockLatency = static_cast<std::int32_t>(outputLatencyFrames);
    devicePlayedFrames = 0;
    // The strips start at the static mix; the chase then lays the automation
    // over them, so a due gain ramps from its static value.
    std::memcpy(mixerEngineParams, mixerStaticParams, sizeof(MixerBank));
    std::int32_t liveCount = 0;
    while (liveInputTracks[liveCount] != -1) ++liveCount;
    SetupActiveChannelEqs(activePlayTracks, activePlayTrackCount, liveInputTracks, liveCount);
    SetupActiveChannelDynamics(activePlayTracks, activePlayTrackCount, liveInputTracks, liveCount);
    InitLiveStripGains();
    ChaseAutomation(mtCursor.playStart);
    CueCtrlTrackFrom(mtCursor.playStart);
    ResetChannelMeters(mtCursor.playStart);
    StartFxPatchInstances(engineState.load(), mtCursor.playStart, mtCursor.playEnd);
    LoadDitherTable();
    PositionTrackSources(mtCursor.playStart);
}

void StopMultiTrackPlay() {
    if (engineState.load() == kEngineIdle) return;
    if (stationMode == kStationRemote) {
        engineRunning = 0;
        ResetCpuLoadCounter();
        ResetSourceBufferCounter();
        MoveMtCursorLinePaged();
        ShowPosition(mtCursor.cursor, sessionSampleRate, 0, 0, 0);
        return;
    }
    StopQdvSecondStream();
    StopDevices(-1);
    {
        // Under the view lock, with the devices stopped: a follow step of the
        // position display cannot put the play position back afterwards.
        std::lock_guard<plat::Lock> hold(mtViewLock);
        if (mtView.samplesPerPixel < 64 || prefs.autoRewind != 0) mtCursor.cursor = mtCursor.rewindPosition;
        if (slaveStartedByHost != 0) mtCursor.cursor = slaveRestorePosition;
        mtCursor.playStart = mtCursor.cursor;
    }
    CloseAllEngineDevices();
    if (mtcOutEnabled.load() != 0) CloseSyncMidiOut();
    RedrawActiveChannelMeters();
    StopFxPatchInstances();
    // The engine is idle now, so blocks an edit detached during play can go.
    ReleaseTrackSourceCaches();
    ResetCpuLoadCounter();
    ResetSourceBufferCounter();
    MoveMtCursorLine();
    ShowPosition(mtCursor.cursor, sessionSampleRate, 0, 0, 0);
    StopSyncChase();
    StopChaseTrigger();
    PostCtrlOut(0, -1, 1008, 1);
    RefreshAutomationState(mtCursor.cursor, 0);
    SelectCtrlTrackEntriesAt(mtCursor.cursor, 0);
}
