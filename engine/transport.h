// The engine's one transport: its state and stop words, the transport commands
// and renders, and the play-clock words an engine start sets.
#pragma once

#include <atomic>
#include <cstdint>

enum EngineState : std::int32_t {
    kEngineIdle = 0,
    kEngineRecording = 1,  // without MultiTrack play
    kEngineRecordReady = 2,
    kEngineRecordingWithPlay = 3,
    kEngineLiveInput = 10,
    kEngineMtPlay = 20,
    kEnginePlayMarked = 26,
    kEngineLoopMarked = 27,
    kEngineBuildMix = 30,  // build mix, export and renders
    kEngineSfPlay = 40,    // cursor to the end of the file
    kEngineSfPlayMarked = 41,
    kEngineSfLoopMarked = 42,
};

// Stop reasons: 0 while running; the first non-zero reason wins.
enum EngineStopReason : std::int32_t {
    kStopNone = 0,
    kStopEndOfPlay = 1,      // the user's stop, or the position ran past the end
    kStopPlayOverrun = 2,    // the output ring ran dry before the mix refilled it
    kStopEndReached = 3,
    kStopSourceUnderrun = 4,
    kStopThreadStart = 5,    // also the control track's and show control's
    kStopTakeWriteFailed = 6,
    kStopRecordOverrun = 7,
    kStopMtcLost = 8,
    kStopFrameRateChanged = 9,
    kStopFinalResFailed = 10,
    kStopRateOutOfRange = 11,
    kStopAsioReset = 13,
    kStopMultiTakePass = 14,
    kStopForced = 20,  // the Pause key
};

// Transport actions chained to a stop.
enum PostStopAction : std::int32_t {
    kAfterStopNothing = 0,
    kAfterStopRecord = 1,
    kAfterStopRecordReady = 2,
    kAfterStopRecordPlay = 3,
    kAfterStopNextTakePass = 4,
    kAfterStopPlay = 20,
    kAfterStopPlayPreload = 21,
    kAfterStopLocate = 22,
    kAfterStopLocatePlayPreload = 23,
    kAfterStopLocatePlay = 24,
    kAfterStopRestartPlay = 25,
    kAfterStopPlayMarked = 26,
    kAfterStopLoopMarked = 27,
    kAfterStopContinueShow = 28,
    kAfterStopLocateLiveInput = 29,
    kAfterStopRestartSfPlay = 42,
    kAfterStopPlayRegions = 44,
    kAfterStopSfPlayFromMouse = 45,
    kAfterStopPlayLibrary = 46,
    kAfterStopWaitForTime = 60,
    kAfterStopMoveRecordMeter = 70,
    kAfterStopArmRecordTrack = 71,     // rings change only between record runs
    kAfterStopDisarmRecordTrack = 72,
};

// Read without a lock by every transport thread.
extern std::atomic<std::int32_t> engineState;
// Also called EngineStopReason where the frame sets it.
extern std::atomic<std::int32_t> engineStopReason;
extern std::atomic<std::int32_t> engineRunning;  // started audio devices; non-zero while running
extern std::int32_t editWhileRunning;
// What the pending stop chains: the action, its argument words and, for a
// restart of play at a position, that position. Set whole through the
// functions below, which the interface thread and the transport-clock thread
// both call, and taken whole by the stop (the lock in engine_state.cpp).
extern std::int32_t postStopAction;
extern std::int32_t postStopArgs[4];
extern std::int32_t relocatePosition;
extern std::int32_t savedEngineState;
extern std::atomic<std::uint32_t> playCursor;
// The interface thread sets and answers it; the controller's play buttons
// read it on the MIDI-control-in thread.
extern std::atomic<std::int32_t> preloadPromptPending;
extern std::atomic<std::int32_t> liveInputMode;
extern std::atomic<std::int32_t> monitorThroughMixer;
// Set by a module's tempo request while the position-display and mix threads read it.
extern std::atomic<std::int32_t> tempoPositionOffset;
extern std::int32_t silenceInactiveTracks;
extern std::uint32_t sessionEndPosition;

// Play clock and start words.
// The start words are set by a start while the last play's device workers may still read them.
extern std::atomic<std::uint32_t> clockStartPosition;
extern std::uint32_t playClockRate;
extern std::atomic<std::int32_t> playClockLatency;
extern std::atomic<std::int32_t> playClockOffset;  // also moved by the SoundFile loop
// The master devices' counts since the start, written by the wave service or
// the buffer-switch callback; the corrections move by 50 per buffer towards
// those counts and the clock threads fold them into the software clock.
extern std::atomic<std::uint32_t> devicePlayedFrames;
extern std::atomic<std::uint32_t> deviceCapturedFrames;
extern std::atomic<std::int32_t> outputClockCorrection;
extern std::atomic<std::int32_t> inputClockCorrection;
extern std::int32_t engineSampleRate;
extern std::int32_t engineBits;
extern std::uint32_t engineBlockBytes;
extern std::uint32_t mixBlockPosition;

// An action chained to a stop, with its words as they go together.
struct AfterStop {
    std::int32_t action = kAfterStopNothing;
    std::int32_t args[4]{};
    std::int32_t relocate = 0;  // where kAfterStopRestartPlay restarts when args[0] holds no mouse column
};
constexpr AfterStop RestartPlayAt(std::int32_t position) { return {kAfterStopRestartPlay, {}, position}; }

std::int32_t StopEngine(std::int32_t reason);
// A press's stop with its action (user-interface thread): the action follows
// the stop whichever reason stands, over one another thread's stop chained.
// StopEngine alone chains nothing and drops what another thread's stop chained.
std::int32_t StopEngineThen(std::int32_t reason, const AfterStop& then);
// The part of a press's stop that stores its reason and its action (or, with
// none, drops another thread's), as StopEngine does with the clock turning:
// the reason that stands over this one, kStopNone when this one was stored.
std::int32_t ClaimStopForPress(std::int32_t reason, const AfterStop* then);
// A stop no press asked for (the loop's end, the control track's commands, a
// multi-take pass's end): claims the stop and chains its action only when no
// stop is pending; true when it did.
bool ClaimStopThen(std::int32_t reason, const AfterStop& then);
// An action set where no stop is asked for: a press that takes one back, and
// the stop's own teardown.
void SetAfterStop(const AfterStop& then);
// Returns at once when idle, so the stop message that start-up provokes is harmless.
void FinishEngineStop();
void RequestEngineStop();
// Posts the stop message unless this stop was reported already.
void ReportEngineStop();
// Every place that ends a stop clears its reason through this, which lets
// the next stop (a chained play's) be reported again.
void ClearEngineStopReason();
std::int32_t StartMultiTrackPlay(std::int32_t state);
void StopMultiTrackPlay();
void ToggleLiveInputMode();
void TogglePlay(std::int32_t flag);
void TogglePlayWithPreload(std::int32_t flag);
void ToggleRecord(std::int32_t flag);
void ToggleRecordPause(std::int32_t flag);
// Render (render non-zero) or prescan pass without files; playAfter starts
// MultiTrack play when the pass was not cancelled. 0, or a message-box result.
std::int32_t RenderMultiTrack(std::int32_t playAfter, std::int32_t render);
std::int32_t PrepareEnginePlayback();
// What play and live starts share before the preload: the region cache paused,
// the play clock, the engine mix with its automation, meters, strips, plug-ins,
// dither and the sources positioned.
void PrepareEngineRun();
// Live Input Mode (state 10): 0 when started.
std::int32_t StartLiveInput();
void StopLiveInput();

// The engine's texts: warnings go to the warning box, stop reasons to the
// notice. The last few shown are kept for whoever reports on the transport.
void ShowEngineWarning(const char* text);
// The notice of a stop reason that has one (nothing for the others).
void ShowEngineStopText(std::int32_t reason);
void ShowEngineNotice(const char* text, std::int32_t width, std::int32_t height, std::int32_t milliseconds,
                      std::int32_t closeMessage);
inline constexpr std::int32_t kEngineMessageLogSize = 8;
extern char engineMessageLog[kEngineMessageLogSize][160];
extern std::int32_t engineMessageCount;  // texts shown so far; entry count % size is the next
// Multi-take runs end with every stop but the pass change.
extern std::int32_t multiTakeRunMode;
extern std::int32_t multiTakePass;
extern std::int32_t multiTakePassCount;
extern std::uint32_t multiTakeStart;
extern char takeNameStamp[32];
extern std::uint32_t playMarkBegin, playMarkEnd, loopStart, loopEnd;
extern std::uint32_t slaveRestorePosition;
extern std::int32_t slaveStartedByHost;

// track -1 all inputs on their layers, -2 play-enabled, -3 active; result in sessionEndPosition.
void FindTrackEndPosition(std::int32_t track);
