/*
 * Chooses by engine state which position readout, cursor follower and load counters are refreshed
 * in one pass, and whether an MTC quarter frame goes out. Each pass copies engineState into a
 * local first, so all its tests judge the same state even if the engine changes meanwhile.
 */
#include "sync/position_passes.h"

#include "app/preferences.h"
#include "engine/mix_cycle.h"
#include "engine/recording.h"
#include "engine/transport_passes.h"
#include "sync/time_formats.h"

void RunPositionDisplayPass() {
    const std::int32_t s = engineState;
    if (IsPlayState(s)) {
        ShowMtPlayPosition();
        FollowMtPlayCursor();
        UpdateEngineLoadCounters();
    } else if (s == kEngineRecording) {
        if (sfRecordArmed == 0) {
            ShowMtPlayPosition();
            FollowMtPlayCursor();
        } else {
            ShowSoundFileRecordPosition();
            FollowSoundFileRecordCursor();
        }
        if (monitorThroughMixer != 0) UpdateEngineLoadCounters();
    } else if (s == kEngineRecordReady) {
        if (monitorThroughMixer != 0) UpdateEngineLoadCounters();
    } else if (s == kEngineSfPlay) {
        ShowSoundFilePlayPosition();
        if (prefs.sfFixedPositionScroll != 0) ScrollSoundFileWithPlay();
        else FollowSoundFilePlayCursor();
    } else if (s == kEngineSfPlayMarked || s == kEngineSfLoopMarked) {
        ShowSoundFilePlayPosition();
        FollowSoundFilePlayCursor();
    } else if (s == kEngineLiveInput) {
        UpdateEngineLoadCounters();
    }
}

void RunMtcOutPass() {
    const std::int32_t s = engineState;
    // Recording counts as playback here only while no sound-file record is armed, the same split
    // the display pass makes.
    if (IsPlayState(s) || (s == kEngineRecording && sfRecordArmed == 0)) SendMtcQuarterFrame(playCursor);
}

