/*
 * Chooses, from the engine state, which mix, capture, disk, clock and meter work one turn of a
 * thread does. Each pass reads the state once and branches on that copy, so a change arriving
 * midway cannot mix two branches; it is seen on the next turn. The passes do not call one another
 * and meet in shared engine variables such as the state, monitorThroughMixer and sfRecordArmed.
 */
#include "engine/transport_passes.h"

#include "engine/disk_read_ahead.h"
#include "engine/meters.h"
#include "engine/mix_cycle.h"
#include "engine/recording.h"
#include "mixer/automation.h"
#include "plugins/fx_modules.h"
#include "sync/control_track.h"
#include "sync/time_formats.h"
#include "views/soundfile.h"

std::int32_t RunMixPass() {
    const std::int32_t s = engineState;
    if (IsPlayState(s)) {
        RunPlayMixCycles();
    } else if (s == kEngineRecording || s == kEngineRecordReady) {
        // Mixer monitoring wins over the sound file monitor cycle; with neither flag set there is
        // nothing to mix and the result is 0.
        if (monitorThroughMixer != 0) RunLiveMixCycles();
        else if (sfRecordArmed != 0) RunSfRecordMonitorCycle();
        else return 0;
    } else if (IsSfPlayState(s)) {
        RunSfPlayMixCycle();
    } else if (s == kEngineLiveInput) {
        RunLiveMixCycles();
    } else {
        return 0;  // parking beats spinning
    }
    return 1;
}

std::int32_t RunRecordPass() {
    const std::int32_t s = engineState;
    // Record-ready captures inputs too, although RunDiskStreamPass writes no recorded data in that
    // state.
    if (s != kEngineRecordingWithPlay && s != kEngineRecording && s != kEngineRecordReady) return 0;
    CaptureRecordInputs();
    return 1;
}

void RunDiskStreamPass() {
    switch (engineState.load()) {
    case kEngineMtPlay:
    case kEnginePlayMarked:
    case kEngineLoopMarked: RefillSourceBuffers(-1, 1); break;
    case kEngineBuildMix: RefillSourceBuffers(-1, 0); break;
    case kEngineRecordingWithPlay:
        RefillSourceBuffers(-1, 1);
        WriteRecordedData(-1, 0);
        break;
    case kEngineRecording: WriteRecordedData(-1, 0); break;
    case kEngineSfPlay:
    case kEngineSfPlayMarked:
    case kEngineSfLoopMarked: ReadAheadSoundFilePlay(); break;
    default: break;
    }
}

void RunTransportClockPass() {
    const std::int32_t s = engineState;
    // Recording with play counts as a play state, so it advances the play clock and not the record
    // clock.
    if (IsPlayState(s)) {
        AdvancePlayClock();
        TrackKesmoPosition();
        NotifyFxPosition();
        RunDueCtrlTrackEntries(playCursor);
    } else if (s == kEngineRecording) {
        AdvanceRecordClock();
        TrackKesmoPosition();
        if (sfRecordArmed == 0) NotifyFxPosition();
    } else if (s == kEngineRecordReady) {
        AdvanceRecordClock();
        TrackKesmoPosition();
        NotifyFxPosition();
    } else if (s == kEngineLiveInput) {
        AdvancePlayClock();
        TrackKesmoPosition();
        NotifyFxPosition();
    } else if (IsSfPlayState(s)) {
        AdvancePlayClock();
        TrackKesmoPosition();
    }
}

void RunMeterDisplayPass() {
    const std::int32_t s = engineState;
    if (s == kEngineMtPlay || s == kEnginePlayMarked || s == kEngineLoopMarked) {
        DrawPlayMeters();
        DispatchAutomationDisplay();
    } else if (s == kEngineRecordingWithPlay) {
        // Tested by name because IsPlayState would also accept this state, which needs the record
        // meters as well.
        DrawRecordMeters();
        DrawPlayMeters();
        DispatchAutomationDisplay();
    } else if (s == kEngineRecording || s == kEngineRecordReady) {
        DrawRecordMeters();
        // The same flag makes RunMixPass run the live mix cycles in these two states.
        if (monitorThroughMixer != 0) DrawPlayMeters();
    } else if (IsSfPlayState(s)) {
        DrawSfPlayMeters();
    } else if (s == kEngineLiveInput) {
        DrawPlayMeters();
    }
}
