// The record transport: Stop, Play (record-play), Record and Ready, and the
// three record states they start and stop: 1 recording alone, 2 record-ready
// (inputs open and metered), 3 recording with MultiTrack play. Punches come by
// hand, from the marked area through the meter thread, or from the host.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/locks.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/text_helpers.h"
#include "app/threads.h"
#include "app/view_management.h"
#include "app/worker_threads.h"
#include "engine/console_link.h"
#include "engine/devices.h"
#include "engine/dither.h"
#include "engine/engine_buffers.h"
#include "engine/engine_preparation.h"
#include "engine/gain_stages.h"
#include "engine/meter_collection.h"
#include "engine/meters.h"
#include "engine/mix_stages.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "mixer/ctrl_surfaces.h"
#include "mixer/mixer_params.h"
#include "platform/audio/wave.h"
#include "platform/base/thread.h"
#include "platform/ui/cursor.h"
#include "platform/ui/window.h"
#include "platform/gfx/lines_rects.h"
#include "platform/gfx/brush_pen.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "plugins/fx_modules.h"
#include "plugins/module_hosts.h"
#include "session/session_file.h"
#include "session/sound_files.h"
#include "sync/stations.h"
#include "sync/time_formats.h"
#include "views/multitrack.h"
#include "views/soundfile.h"

// The lamp words say more than lit or dark. 0 is dark, 1 is a request sent to the host or a
// record-play begun from Record under sync, and 2 is a start made here. PlayRecordTransport treats
// only 2 as a running record-play it can pause, and StartRecording refuses when the Record word is
// already 2.
std::int32_t srpLampState{};
std::atomic<std::int32_t> recordLampState{};
std::int32_t readyLampState{};
// 0 when no punch-in waits, 1 while Record has been pressed ahead of a marked punch-in. A value
// above 1 makes StartRecording drop the mark and punch in at once.
std::atomic<std::int32_t> punchInWaiting{};
std::int32_t recordOnPlayStart{};
std::int32_t recordNeedsMix{};
// The planned punch positions of the run; kNoPosition means none. PunchIn and PunchOut each clear
// their own once used, and RunAutomaticPunch relies on that to move from the first to the second.
std::atomic<std::uint32_t> recordPunchIn{kNoPosition};
std::atomic<std::uint32_t> recordPunchOut{kNoPosition};
// Positions given by the host, good for one punch. They replace the take start and take end worked
// out locally and go back to kNoPosition when taken.
std::uint32_t hostPunchIn = kNoPosition;
std::uint32_t hostPunchOut = kNoPosition;
// The local punch-in position. It differs from takeStart when the host gave its own start, and it
// is what recordMarkIn keeps.
std::uint32_t punchInMark = kNoPosition;
std::atomic<std::int32_t> autoPunchOutDone{};
// Zeroed at the start of a run. StopRecording reads 0 as "no take ended" and then leaves the
// cursor where it is.
std::atomic<std::uint32_t> lastTakeEnd{};
std::atomic<std::int32_t> retakeAvailable{};
std::atomic<std::int32_t> sfRecordArmed{};
std::int32_t sfRecordMonitor{};
std::int32_t multiTakeMode{};
std::atomic<std::uint32_t> recordMarkIn[48]{};
std::atomic<std::uint32_t> recordMarkOut[48]{};
std::int32_t recordMarkMeter[48]{};
// Twelve devices at most, plus the closing -1.
std::int32_t recordInputDeviceList[13] = {-1};

namespace {

// A record run has no end of its own, so the play end is put far out of reach: 4,026,531,840
// samples, about 25 hours at 44100.
constexpr std::uint32_t kPlayEnd = 0xF0000000;
constexpr std::int32_t kZlmMessage = 16446;
constexpr std::int32_t kOutDeviceAssignParam = 4;  // output k to device pair j: 4 + j
constexpr std::int32_t kOutXyAssignParam = 28;     // six XY-pan output switches

// The order matters: the value goes to DrawRecordTransportLamp as a plain number.
enum Lamp { kLampStop, kLampPlay, kLampRecord, kLampReady };

// The Record-Remote window draws the lamps; without it they are words only.
void DrawLamp(Lamp lamp, bool pressed) { DrawRecordTransportLamp(std::int32_t(lamp), pressed ? 1 : 0); }

// The start of the take punched in last, until the interface thread has told
// the video and MIDI modules: their commands fill the call block that thread
// fills for its own. The meter thread's automatic punch leaves it here.
std::atomic<std::uint32_t> takeStartNotice{kNoPosition};

// On a remote, netExecuting tells a press made here from a command of the host being carried out.
// The first is sent on to the host; the second only mirrors the host's state, without opening
// devices or files.
bool RemoteAsks() { return stationMode.load() == kStationRemote && netExecuting == 0; }
bool RemoteEcho() { return stationMode.load() == kStationRemote && netExecuting != 0; }

void Warn(const char* text) { ShowEngineWarning(text); }

// A template because the Record lamp is atomic and the other two are plain words. The Shift key
// travels in the first parameter. A lamp already at 2 is not lowered to 1.
template <typename Lamp>
void AskHost(std::int32_t message, Lamp& lamp) {
    netParams[0] = IsKeyDown(static_cast<std::int32_t>(plat::kVkShift)) != 0 ? 1 : 0;
    SendRemoteMessage(message);
    if (lamp == 0) lamp = 1;
}

// Words other than netParams for a message the meter thread's automatic punch sends.
void TellStations(std::int32_t message, std::int32_t to, const std::int32_t* words = nullptr) {
    // Quiet on a station that is not the host, and when nobody of the addressed kind is connected.
    if (stationMode.load() != kStationHost) return;
    if (to == kToAllSlaves && slaveCount <= 0) return;
    if (to == kToAllRemotes && remoteCount.load() <= 0) return;
    SendHostWords(message, 0, to, words);
}

void CloseRecordDevices() {
    for (std::int32_t d = 0; d < 12; ++d) {
        CloseInputDevice(d);
        CloseOutputDevice(d);
    }
}

// Every failure of a start: what was opened is closed and the stations stop.
std::int32_t FailRecordStart() {
    // Returns 1, so a start can hand the result straight on. It closes every device pair whether
    // opened or not, since a start may fail halfway through its list. It does not stop the effect
    // instances: a caller that has set them going does that first.
    CloseRecordDevices();
    // StartRecordPlay has already set state 3 when its pre-fill fails, so the state has to be
    // taken back here.
    engineState = kEngineIdle;
    ReleaseRecordTransportLamps();
    StartChaseTrigger();
    netParams[0] = -1;
    SendHostMessage(MsgStop + kToStations, 0, kToAllStations);
    recordNeedsMix = 0;
    monitorThroughMixer = 0;
    sfRecordMonitor = 0;
    sfPlayDevice = -1;
    StopQdvStream();
    StopQdvSecondStream();
    return 1;
}

// Returns 1 after a warning, or when one of the routing checks refuses. It may fill
// activePlayTracks and outputList itself, so it has to run before the output devices are opened.
std::int32_t CheckRecordOutputs() {
    // This start's outputs; the device list still holds the last run's until
    // the routing check below.
    if (outputList[0] == -1) {
        // The first meter's track plays alone so its inputs are heard.
        const std::int32_t meter = recordMeterOrder[0];
        // With no meter the track stays -1, nothing is collected, and the warning below ends the
        // start.
        const std::int32_t track = meter >= 0 ? recordMeters[meter].track : -1;
        std::int32_t outputs = 0;
        bool device = false;
        if (track >= 0 && track < 48) {
            activePlayTracks[0] = track;
            activePlayTracks[1] = -1;
            activePlayTrackCount = 1;
            for (std::int32_t o = 0; o < 12; ++o) {
                // An output counts when the track is switched to it, or when one of its own six XY
                // switches is set, whatever the track says. For output 3 that means track
                // parameter 77, or parameters 28 to 33 of strip 57.
                bool counts = mixerStaticParams[track][74 + o] != 0;
                for (std::int32_t x = 0; x < 6 && !counts; ++x) counts = mixerStaticParams[54 + o][kOutXyAssignParam + x] != 0;
                if (!counts) continue;
                outputList[outputs++] = o;
                // An output alone is not enough: at least one counted output must also lead to a
                // device pair, or nothing would be heard.
                for (std::int32_t d = 0; d < 12; ++d) device = device || mixerStaticParams[54 + o][kOutDeviceAssignParam + d] != 0;
            }
        }
        outputList[outputs] = -1;
        if (!device) {
            Warn("No Active Track Is Assigned To A Valid Output!");
            return 1;
        }
    }
    // Outputs fed by XY panning need at least one playing track that is switched to it; the search
    // stops at the first one found.
    if (xyOutputsInUse != 0) {
        bool xyIn = false;
        for (const std::int32_t* t = activePlayTracks; *t != -1 && !xyIn; ++t) xyIn = mixerStaticParams[*t][101] != 0;
        if (!xyIn) {
            Warn("There Are Active XY-Pan Assigned Outputs With No Active XY-Pan Assigned Inputs!");
            return 1;
        }
    }
    return ValidateOutputRouting() != 0 || ValidateInputRouting() != 0 ? 1 : 0;
}

// The SoundFile transport's buffers at the record depth, its inputs, and with
// tape-style monitoring its output pair, which plays the input as it comes.
std::int32_t PrepareSfRecordEngine() {
    // Only the tape-style modes 2 and 3 play the input back through an output pair; otherwise
    // sfPlayDevice stays -1 and no output is opened.
    sfRecordMonitor = monitorMode == 2 || monitorMode == 3 ? 1 : 0;
    // The device blocks follow the depth the devices open at, not the view's file.
    const std::uint32_t viewBits = sfView.fileBits;
    sfView.fileBits = sfRecordBits;
    // Output blocks are never smaller than 1024 samples here: a setting of 512 becomes 1024, while
    // 2048 stays.
    SetupSoundFilePlayBuffers(std::max<std::uint32_t>(prefs.outBufferSamples, 1024), prefs.inBufferSamples);
    sfView.fileBits = viewBits;
    SetEngineBufferSizes();
    outputDeviceList[0] = -1;
    outputList[0] = -1;
    sfPlayDevice = -1;
    // The output check forgets the input marks: it goes first.
    if (sfRecordMonitor != 0 && CheckSfOutputDevice() != 0) return 1;
    if (AssignRecordInputDevices(1) != 0) return 1;
    // SoundFile monitoring has its own path, MixSfRecordMonitorBlock, so the mixer is kept out
    // even if the input assignment asked for a mix.
    monitorThroughMixer = 0;
    for (std::int32_t d = 0; d < 12; ++d)
        if (inputDevicesUsed[d] != 0 && OpenInputDevice(sfRecordRate, sfRecordBits, d) != 0) return 1;
    return sfRecordMonitor != 0 ? OpenOutputDevice(sfRecordRate, sfRecordBits, sfPlayDevice) : 0;
}

// The engine format, channels, devices of a record start; 0 when all opened.
std::int32_t PrepareRecordEngine(bool soundFile, std::int32_t noPlayTracks, bool mixAlways, std::int32_t clearInputs) {
    // The order is fixed: format words first, then channels and buffer sizes, then outputs checked
    // and inputs assigned, and devices opened last. On failure the devices opened so far stay
    // open, and the caller goes through FailRecordStart to close them.
    engineSampleRate = std::int32_t(soundFile ? sfRecordRate : sessionSampleRate);
    engineBits = std::int32_t(soundFile ? sfRecordBits : sessionBits);
    engineDitherType = static_cast<std::int32_t>(prefs.ditherType);
    preloadCount = prefs.outPreloadBuffers == 0 ? 1 : prefs.outPreloadBuffers;
    mtCursor.playEnd = kPlayEnd;
    // A first answer only. AssignRecordInputDevices may raise it, or clear it when the console
    // mixes.
    recordNeedsMix = RecordNeedsMix();
    if (soundFile) return PrepareSfRecordEngine();
    PrepareEngineChannels(prefs.outBufferSamples, prefs.inBufferSamples, 0, noPlayTracks);
    SetEngineBufferSizes();
    // Taken before the input assignment can change recordNeedsMix, so the choice to check and open
    // outputs stays the same throughout this start, while monitorThroughMixer gets the later
    // value.
    const bool mix = mixAlways || recordNeedsMix != 0;
    if (mix && CheckRecordOutputs() != 0) return 1;
    // With a mix, input marks already set are kept, so those devices open as well as the ones the
    // meters name. Without one the caller's word decides whether marking starts from nothing.
    if (AssignRecordInputDevices(mix ? 0 : clearInputs) != 0) return 1;
    // States 1 and 2 run the mix cycle only for this.
    monitorThroughMixer = recordNeedsMix;
    const auto rate = std::uint32_t(engineSampleRate), bits = std::uint32_t(engineBits);
    for (std::int32_t d = 0; d < 12; ++d)
        if (inputDevicesUsed[d] != 0 && OpenInputDevice(rate, bits, d) != 0) return 1;
    if (mix) {
        for (const std::int32_t* d = outputDeviceList; *d != -1; ++d)
            if (OpenOutputDevice(rate, bits, *d) != 0) return 1;
    } else {
        // Without a mix no output runs, so the lists are emptied and cannot carry the last run's
        // devices into this one.
        outputDeviceList[0] = -1;
        outputList[0] = -1;
    }
    return 0;
}

// This wipes takeStart and takeEnd, so it must run before PunchIn; afterwards it would erase the
// new take. It also puts playCursor at the start, which is the position PunchIn falls back on when
// no mark is set.
void ResetClockAndTakeWords(std::uint32_t start) {
    PauseRegionCacheThread();
    playClockRate = std::uint32_t(engineSampleRate);
    clockStartPosition = start;
    lastRecordStart = start;
    playCursor = start;
    playClockOffset = 0;
    playClockLatency = std::int32_t(outputLatencyFrames);
    devicePlayedFrames = 0;
    deviceCapturedFrames = 0;
    takeStart = kNoPosition;
    takeEnd = kNoPosition;
    takeAlignOffset = -1;
    recordProgressShown = 0;
    autoPunchOutDone = 0;
}

// States 1 and 2.
void PrepareRecordPositions(bool soundFile) {
    // engineState must already hold 1 or 2, because the meter positions are prepared differently
    // for a real recording and for record-ready.
    const std::uint32_t start = soundFile ? sfView.playStart : mtCursor.playStart;
    ResetClockAndTakeWords(start);
    recordPunchIn = kNoPosition;
    recordPunchOut = kNoPosition;
    PrepareRecordMeterPositions(start, engineState.load() == kEngineRecording);
    // With no output latency the meters begin one input block later. A start of 48000 with blocks
    // of 4096 gives 52096; with any latency it stays 48000.
    ResetRecordMeters(start + (outputLatencyFrames == 0 ? prefs.inBufferSamples : 0));
    if (soundFile) {
        sfView.playEnd = kPlayEnd;
        // The output pair is given its blocks before the devices start; without monitoring the
        // loop does not run.
        for (std::uint32_t i = 0; sfRecordMonitor != 0 && i < preloadCount; ++i) MixSfRecordMonitorBlock();
        return;
    }
    if (recordNeedsMix != 0) {
        PrepareEngineRun();
        // preloadCounter is nonzero only around the pre-fill, and a stop reason raised by a block
        // ends the loop early.
        preloadCounter = 1;
        for (std::uint32_t i = 0; i < preloadCount && engineStopReason.load() == kStopNone; ++i) MixLivePreloadBuffer();
        preloadCounter = 0;
    }
}

// State 3: 1 when the pre-fill failed.
std::int32_t PrepareRecordPlayPositions() {
    // Clock and take words come first, then punch marks and meters, then the optional punch-in,
    // and last the play rings. StartRecording reads the punch marks, so it cannot come earlier.
    plat::setCursor(plat::loadCursor(plat::kCursorWait));
    const std::uint32_t start = mtCursor.playStart;
    ResetClockAndTakeWords(start);
    // The marked area counts only if it is not empty and the start lies before its end. With marks
    // 1000 and 5000, a start at 2000 keeps both and PunchIn later lifts the take start to 2000; a
    // start at 5000 drops both.
    const bool marked = mtMarks.markBegin != mtMarks.markEnd && start < mtMarks.markEnd;
    recordPunchIn = marked ? mtMarks.markBegin : kNoPosition;
    recordPunchOut = marked ? mtMarks.markEnd : kNoPosition;
    PrepareRecordMeterPositions(start, true);
    ResetRecordMeters(start + (outputLatencyFrames == 0 ? prefs.inBufferSamples : 0));
    PrepareEngineRun();
    // This runs StartRecording's branch for a running record-play, which wants state 3 and a lit
    // Play lamp, so both are set before coming here. With a punch-in mark it only begins the wait;
    // without one it punches in now. It takes recordMeterLock again on a thread that holds it, so
    // that lock has to allow re-entry.
    if (recordOnPlayStart != 0) StartRecording();
    PreloadPlayRings();
    plat::setCursor(plat::loadCursor(plat::kCursorArrow));
    // A block that could not be prepared shows up as a stop reason, which the caller turns into a
    // failed start.
    return engineStopReason.load() != kStopNone ? 1 : 0;
}

// rewindPosition is kept here because StopRecording returns the cursor to it when auto rewind is
// on.
void ShowStartPosition(std::uint32_t start) {
    mtCursor.cursor = mtCursor.rewindPosition = start;
    ShowPosition(start, std::uint32_t(engineSampleRate), 0, 0, 0);
    MoveMtCursorLine();
}

std::int32_t StartRecordOnly() {
    if (CheckQdvEngineStart(0) != 0) return FailRecordStart();
    // The host does the recording; this station shows the position and the state and opens
    // nothing.
    if (RemoteEcho()) {
        ShowStartPosition(mtCursor.playStart);
        retakeAvailable = 1;
        engineState = kEngineRecording;
        engineRunning = 1;
        return 0;
    }
    const bool soundFile = sfRecordArmed.load() != 0;
    if (PrepareRecordEngine(soundFile, 1, false, 1) != 0) return FailRecordStart();
    if (recordNeedsMix != 0 && mtcOutEnabled.load() != 0 && OpenSyncMtcOut() != 0) return FailRecordStart();
    // The generator may shift the start, so this has to come before the positions are prepared and
    // shown.
    if (recordNeedsMix != 0 && syncGenerateActive.load() != 0) mtCursor.playStart += PrepareSmpteGenerator(mtCursor.playStart);
    if (OpenTakeFiles() != 0) return FailRecordStart();
    if (soundFile) {
        // The take is opened in the SoundFile view and recording goes on from its end; begin and
        // end marks are set to the same point, which leaves no marked area.
        const std::int32_t meter = FindMeterOfTrack(kSoundFileMeterTrack);
        if (meter >= 0) OpenSoundFileQuiet(recordMeters[meter].takePath);
        GotoSfFileEnd();
        sfView.markEdge = 2;
        sfView.markBegin = sfView.markEnd = sfView.playStart;
        retakeAvailable = 1;
    } else {
        ShowStartPosition(mtCursor.playStart);
    }
    lastTakeEnd = 0;
    // Set before the positions are prepared, since PrepareRecordPositions reads it.
    engineState = kEngineRecording;
    PrepareRecordPositions(soundFile);
    TellStations(MsgSlaveSyncRecord, kToAllSlaves);
    // After PrepareRecordPositions, which clears the take words and punch marks. With no mark
    // left, PunchIn takes playCursor, so the take begins at the start position. The devices are
    // primed only when the take is already open.
    PunchIn();
    SwitchInputMonitoring(1);
    PrimeDevices(-1);
    TellStations(MsgRecord + kToStations, kToAllRemotes);
    StartQdvStream();
    return 0;
}

std::int32_t StartRecordPlay() {
    CloseNoticePopup();
    UpdateAllViews();
    if (CheckQdvEngineStart(0) != 0) return FailRecordStart();
    if (RemoteEcho()) {
        ShowStartPosition(mtCursor.playStart);
        engineState = kEngineRecordingWithPlay;
        engineRunning = 1;
        return 0;
    }
    // A mix is always made here, since the tracks play along, so outputs must be valid even when
    // no meter needs the mixer.
    if (PrepareRecordEngine(false, 0, true, 0) != 0) return FailRecordStart();
    if (mtcOutEnabled.load() != 0 && OpenSyncMtcOut() != 0) return FailRecordStart();
    if (syncGenerateActive.load() != 0) mtCursor.playStart += PrepareSmpteGenerator(mtCursor.playStart);
    if (OpenTakeFiles() != 0) return FailRecordStart();
    multiTakeRunMode = 0;
    // Repeated takes need a marked area; without one the run is a single take whatever
    // multiTakeMode says. The name stamp is made on the first pass and kept for the later ones.
    if (multiTakeMode != 0 && mtMarks.markBegin != mtMarks.markEnd) {
        multiTakeRunMode = multiTakeMode;
        multiTakeStart = mtCursor.playStart;
        if (multiTakePass <= 1) FormatDateTime(takeNameStamp, 1);
    }
    ShowStartPosition(mtCursor.playStart);
    lastTakeEnd = 0;
    // State 3 has to stand before the positions are prepared, because a punch-in made there is
    // refused in any other state.
    engineState = kEngineRecordingWithPlay;
    PostCtrlOut(0, 0, 1005, 1);
    if (PrepareRecordPlayPositions() != 0) {
        // FailRecordStart leaves the effect instances alone, so they are stopped here, where the
        // pre-fill may have run them.
        StopFxPatchInstances();
        return FailRecordStart();
    }
    TellStations(MsgSlaveSyncRecordPlay, kToAllSlaves);
    TellStations(MsgRecordPlay + kToStations, kToAllRemotes);
    PrimeDevices(-1);
    StartQdvSecondStream();
    StartQdvStream();
    return 0;
}

std::int32_t StartRecordReady() {
    // Like StartRecordOnly, but with no take files and no PunchIn: the inputs are open and metered
    // and nothing is kept. Editing stays allowed while it runs.
    if (CheckQdvEngineStart(0) != 0) return FailRecordStart();
    if (RemoteEcho()) {
        engineState = kEngineRecordReady;
        engineRunning = 1;
        editWhileRunning = 1;
        return 0;
    }
    const bool soundFile = sfRecordArmed.load() != 0;
    if (PrepareRecordEngine(soundFile, 1, false, 1) != 0) return FailRecordStart();
    engineState = kEngineRecordReady;
    PrepareRecordPositions(soundFile);
    SwitchInputMonitoring(1);
    PostCtrlOut(0, 0, 1007, 1);
    PrimeDevices(-1);
    TellStations(MsgRecordReady + kToStations, kToAllRemotes);
    editWhileRunning = 1;
    StartQdvStream();
    return 0;
}

// A waiting punch-in is over: its blink user goes, only if it was added.
void EndPunchInWait() {
    // Reading and clearing in one step means that two callers cannot both remove the same blink
    // user.
    if (punchInWaiting.exchange(0) != 0) RemoveBlinkUser();
}

}  // namespace

// 1 when a meter records a mixer bus, or when tape-style monitoring has to pass the inputs through
// the mixer. The SoundFile transport monitors by its own path and does not count for the second
// reason.
std::int32_t RecordNeedsMix() {
    for (std::int32_t i = 0; i < recordMeterCount && i < kMaxRecordMeters; ++i) {
        const std::int32_t meter = recordMeterOrder[i];
        // A negative entry closes the order list, so the walk ends there and does not skip over
        // it.
        if (meter < 0) break;
        const std::int32_t word = recordMeters[meter].inputWord;
        // An unassigned word is -1, which as an unsigned number is the largest there is and would
        // pass for a mixer input, so it is ruled out first.
        if (word != -1 && static_cast<std::uint32_t>(word) >= kRecordInputMixerStereo) return 1;
    }
    return sfRecordArmed.load() == 0 && (monitorMode == 2 || monitorMode == 3) ? 1 : 0;
}

// Turns the meters' inputs into marked devices, run devices, mixer taps and the closed device
// list. It returns 1 after a warning at the first bad meter, with the earlier ones already marked.
// A nonzero argument forgets older marks first. It must run before devices are opened and before
// SwitchInputMonitoring, which both read its results.
std::int32_t AssignRecordInputDevices(std::int32_t clear) {
    if (clear != 0)
        for (std::int32_t& used : inputDevicesUsed) used = 0;
    const bool tape = monitorMode == 2 || monitorMode == 3;
    for (std::int32_t i = 0; i < recordMeterCount && i < kMaxRecordMeters; ++i) {
        const std::int32_t meter = recordMeterOrder[i];
        if (meter < 0) break;
        RecordMeter& m = recordMeters[meter];
        m.runDevice = -1;
        const auto word = static_cast<std::uint32_t>(m.inputWord);
        if (m.inputWord == -1 || m.inputIndex < 0) {
            Warn("One Or More Meters Are Assigned To An In-Valid Input Device!");
            return 1;
        }
        if (word < kRecordInputMixerStereo) {
            if (m.inputIndex >= 12) {
                Warn("One Or More Meters Are Assigned To An In-Valid Input Device!");
                return 1;
            }
            // A direct input needs its own device, and under tape-style monitoring the mixer too,
            // unless the meter belongs to the SoundFile transport.
            m.runDevice = m.inputIndex;
            inputDevicesUsed[m.inputIndex] = 1;
            if (tape && m.track != kSoundFileMeterTrack) recordNeedsMix = 1;
            continue;
        }
        if (m.inputIndex >= 128) {
            Warn("One Or More Meters Are Assigned To An In-Valid Input Device!");
            return 1;
        }
        // Stored one higher than the meter so that 0 can mean "no tap": meter 0 is kept as 1.
        // StopRecording clears these.
        channelRecordTap[m.inputIndex] = meter + 1;
        recordNeedsMix = 1;
        // Over the console link no local device is needed, so runDevice stays -1.
        if (qdvLinkActive.load() != 0) {
            // The console records the bus into this meter's ring.
            if (QdvLinkBlock* block = qdvShared.load()) SetQdvWord(block->recordSlots[m.inputIndex], meter);
            continue;
        }
        // Channels below 48 may be fed by a device, numbered from 1 in the strip: source 3 marks
        // device 2. Higher channels, and sources outside 1 to 12, have none.
        const std::int32_t source = m.inputIndex < 48 ? mixerStaticParams[m.inputIndex][0] : 0;
        if (source >= 1 && source <= 12) {
            inputDevicesUsed[source - 1] = 1;
            m.runDevice = source - 1;
        }
    }
    // Marked devices are gathered in rising order and the lowest becomes the master. Devices 2 and
    // 5 give 2, 5, -1 with master 2; with none marked the list is just -1 and there is no master.
    std::int32_t n = 0;
    for (std::int32_t d = 0; d < 12; ++d)
        if (inputDevicesUsed[d] != 0) recordInputDeviceList[n++] = d;
    recordInputDeviceList[n] = -1;
    masterInputDevice = n > 0 ? recordInputDeviceList[0] : -1;
    if (qdvLinkActive.load() != 0) recordNeedsMix = 0;  // the console mixes
    return 0;
}

// Acts only in monitor mode 1 and only on devices the meters use. While recording, a recorded side
// gets 0 and the other keeps 1; a call with 0 sets both sides back to 1. Two meters on one device
// add up, so a left and a right meter together clear both.
void SwitchInputMonitoring(std::int32_t recording) {
    if (monitorMode != 1) return;
    std::int32_t left[12], right[12];
    bool marked[12] = {};
    for (std::int32_t d = 0; d < 12; ++d) left[d] = right[d] = 1;
    for (std::int32_t i = 0; i < recordMeterCount && i < kMaxRecordMeters; ++i) {
        const std::int32_t meter = recordMeterOrder[i];
        if (meter < 0) break;
        const RecordMeter& m = recordMeters[meter];
        if (m.runDevice < 0 || m.runDevice >= 12) continue;
        marked[m.runDevice] = true;
        if (recording == 0) continue;
        const auto w = static_cast<std::uint32_t>(m.inputWord);
        if (w == kRecordInputStereo || w == kRecordInputMixerStereo) left[m.runDevice] = right[m.runDevice] = 0;
        else if (w == kRecordInputLeft || w == kRecordInputMixerLeft) left[m.runDevice] = 0;
        else if (w == kRecordInputRight || w == kRecordInputMixerRight) right[m.runDevice] = 0;
    }
    // The right side goes in the high half of the word and the left in the low half: recording
    // only the left gives 0 and 1, packed as 65536. A device without a wave input id is skipped.
    for (std::int32_t d = 0; d < 12; ++d)
        if (marked[d] && prefs.waveInIds[d] >= 0)
            plat::waveInMessage(std::uint32_t(prefs.waveInIds[d]), kZlmMessage,
                                std::uintptr_t((std::uint32_t(right[d]) << 16) | std::uint32_t(left[d])), 0);
}

void ReleaseRecordTransportLamps() {
    // The Stop lamp is not touched; its press is drawn and undone by StopRecordTransport alone.
    std::lock_guard<plat::Lock> hold(recordMeterLock);
    EndPunchInWait();
    srpLampState = recordLampState = readyLampState = 0;
    for (Lamp l : {kLampPlay, kLampRecord, kLampReady}) DrawLamp(l, false);
}

void RedrawRecordTransportLamps() {
    if (srpLampState != 0) DrawLamp(kLampPlay, true);
    if (recordLampState != 0) DrawLamp(kLampRecord, true);
    if (readyLampState != 0) DrawLamp(kLampReady, true);
}

// Draws only while a punch-in waits, so a late blink cannot disturb a lamp that is already lit for
// good.
void BlinkRecordLamp(std::int32_t phase) {
    if (punchInWaiting.load() != 0) DrawLamp(kLampRecord, phase == 1);
}

// Refused while waitCursorActive is set, which PunchOut does, so a stop cannot cut into a take
// that is being finished. The lamps go dark and the sync chase ends before the engine is asked to
// stop.
std::int32_t StopRecordTransport() {
    std::lock_guard<plat::Lock> hold(recordMeterLock);
    if (waitCursorActive.load() != 0) return 1;
    DrawLamp(kLampStop, true);
    ReleaseRecordTransportLamps();
    StopSyncChase();
    StopChaseTrigger();
    RequestEngineStop();
    DrawLamp(kLampStop, false);
    return 0;
}

// One button with several meanings, sorted out by state. From live input or record-ready it stops
// that run and asks to be called again afterwards; during a record-play it punches out and lets
// play go on; from standstill it starts. 1 means refused or failed.
std::int32_t PlayRecordTransport() {
    std::lock_guard<plat::Lock> hold(recordMeterLock);
    const std::int32_t state = engineState.load();
    if (state >= kEngineMtPlay || state == kEngineRecording || sfRecordArmed.load() != 0 || waitCursorActive.load() != 0)
        return 1;
    if (RemoteAsks()) {
        AskHost(MsgRecordPlay, srpLampState);
        return 0;
    }
    if (state == kEngineLiveInput) {
        savedEngineState = kEngineLiveInput;
        StopEngineThen(kStopEndOfPlay, {kAfterStopRecordPlay});
        return 0;
    }
    if (srpLampState == 2) {
        // The pause of the record transport: play goes on.
        if (recordLampState != 0) {
            // A take is ended only if one is running. The lamp word is cleared before PunchOut,
            // and RunAutomaticPunch comes through here as well.
            DrawLamp(kLampRecord, false);
            recordLampState = 0;
            PunchOut();
            SwitchInputMonitoring(0);
        }
        return 0;
    }
    // A record-play started from Record under time code runs already.
    if (state == kEngineRecordingWithPlay) return 1;
    if (state == kEngineRecordReady) {
        DrawLamp(kLampReady, false);
        readyLampState = 0;
        savedEngineState = kEngineRecordReady;
        StopEngineThen(kStopEndOfPlay, {kAfterStopRecordPlay});
        return 0;
    }
    if (engineRunning.load() != 0 || engineStopReason.load() != kStopNone) return 1;
    const bool shift = IsKeyDown(static_cast<std::int32_t>(plat::kVkShift)) != 0;
    const bool latch = prefs.autoRecordLatch != 0;
    // Shift turns the latch setting around: with the latch on, a plain press records from the
    // start and Shift+press only plays; with it off, the other way round. From the second pass of
    // repeated takes on, recording always starts by itself.
    recordOnPlayStart = (shift != latch) || multiTakePass > 1 ? 1 : 0;
    DrawLamp(kLampPlay, true);
    // Set before the start, since a punch-in made inside it looks for a lit Play lamp. If the
    // start fails, FailRecordStart darkens it again.
    srpLampState = 2;
    return StartRecordPlay();
}

// Pressed in standstill this starts a recording; pressed during a record-play it punches in, at
// once or at the mark. RunAutomaticPunch and the record-play start call it too. 1 means refused or
// failed.
std::int32_t StartRecording() {
    std::lock_guard<plat::Lock> hold(recordMeterLock);
    const std::int32_t state = engineState.load();
    if (state >= kEngineMtPlay || recordLampState > 1 || waitCursorActive.load() != 0) return 1;
    if (RemoteAsks()) {
        AskHost(MsgRecord, recordLampState);
        return 0;
    }
    if (state == kEngineLiveInput || state == kEngineRecordReady) {
        if (state == kEngineRecordReady) {
            DrawLamp(kLampReady, false);
            readyLampState = 0;
        }
        savedEngineState = state;
        StopEngineThen(kStopEndOfPlay, {kAfterStopRecord});
        return 0;
    }
    if (srpLampState != 0) {
        // The Play lamp can be lit before the run exists, for example after a request to the host;
        // nothing can be punched then.
        if (state != kEngineRecordingWithPlay) return 1;
        // With a mark ahead, the first call only notes the wait and lets the lamp blink. The
        // second, from RunAutomaticPunch when the mark is reached, finds the wait set and falls
        // through to the punch.
        if (recordPunchIn.load() != kNoPosition) {
            if (punchInWaiting.load() == 0) {
                punchInWaiting = 1;
                AddBlinkUser();
                return 0;
            }
            if (punchInWaiting.load() > 1) recordPunchIn = kNoPosition;  // punch in now
        }
        EndPunchInWait();
        DrawLamp(kLampRecord, true);
        recordLampState = 2;
        PunchIn();
        SwitchInputMonitoring(1);
        return 0;
    }
    if (engineRunning.load() != 0 || state != kEngineIdle || engineStopReason.load() != kStopNone) return 1;
    // The generator alone is enough for a sync start; trigger and chase count only when the
    // preference ties them to record-play.
    const bool syncStart = syncGenerateActive.load() != 0 ||
                           (prefs.syncTriggerRecordSrp != 0 && (syncTriggerActive.load() != 0 || syncChaseActive.load() != 0));
    if (sfRecordArmed.load() == 0 && syncStart) {
        DrawLamp(kLampRecord, true);
        DrawLamp(kLampPlay, true);
        // Recording under sync runs as a record-play that punches in during preparation.
        // recordLampState is left alone here, because the nested StartRecording refuses when it is
        // already 2 and sets it itself. srpLampState is 1, not 2, so PlayRecordTransport does not
        // take its pause branch.
        recordOnPlayStart = 1;
        srpLampState = 1;
        return StartRecordPlay();
    }
    DrawLamp(kLampRecord, true);
    recordLampState = 2;
    return StartRecordOnly();
}

// From live input or a running recording it stops first and is called again afterwards; otherwise
// it needs standstill. 1 means refused or failed.
std::int32_t ArmRecordReady() {
    std::lock_guard<plat::Lock> hold(recordMeterLock);
    const std::int32_t state = engineState.load();
    if (state >= kEngineMtPlay || readyLampState > 1 || waitCursorActive.load() != 0) return 1;
    if (RemoteAsks()) {
        AskHost(MsgRecordReady, readyLampState);
        return 0;
    }
    if (state == kEngineLiveInput) {
        StopEngineThen(kStopEndOfPlay, {kAfterStopRecordReady});
        return 0;
    }
    // A recording that is being left for record-ready loses its Play and Record lamps and a
    // waiting punch-in before the stop is asked for.
    ReleaseRecordTransportLamps();
    if (state == kEngineRecording || state == kEngineRecordingWithPlay) {
        StopEngineThen(kStopEndOfPlay, {kAfterStopRecordReady});
        savedEngineState = 0;
        return 0;
    }
    if (engineRunning.load() != 0 || state != kEngineIdle || engineStopReason.load() != kStopNone) return 1;
    DrawLamp(kLampReady, true);
    readyLampState = 2;
    return StartRecordReady();
}

void PunchIn() {
    // The host keeps the takes; a remote only notes that one can be done again.
    if (stationMode.load() == kStationRemote) {
        retakeAvailable = 1;
        return;
    }
    // The mark wins over the play cursor, and neither may lie before the start of the run: a mark
    // at 1000 in a run begun at 2000 gives 2000.
    std::uint32_t position = recordPunchIn.load();
    if (position == kNoPosition) position = playCursor.load();
    // Must be cleared, or RunAutomaticPunch would keep stopping at the passed punch-in and not get
    // to the punch-out.
    recordPunchIn = kNoPosition;
    takeEnd = kNoPosition;
    takeAlignOffset = -1;
    if (position < clockStartPosition) position = clockStartPosition;
    punchInMark = position;
    if (hostPunchIn != kNoPosition) {
        takeStart = hostPunchIn;
        hostPunchIn = kNoPosition;
    } else {
        takeStart = position;
    }
    // Each metered track keeps its own span. The end is the planned punch-out, or kNoPosition when
    // there is none, until PunchOut stores the real one.
    for (std::int32_t i = 0; i < recordMeterCount && i < kMaxRecordMeters; ++i) {
        const std::int32_t meter = recordMeterOrder[i];
        if (meter < 0) break;
        recordMeters[meter].takeState = 1;
        const std::int32_t track = recordMeters[meter].track;
        if (track >= 0 && track < 48) {
            recordMarkIn[track] = punchInMark;
            recordMarkOut[track] = recordPunchOut.load();
        }
    }
    ForgetRecordProgressSpan();
    // The writer looks at this first, then at the take words stored before it.
    recordProgressShown = 1;
    retakeAvailable = 1;
    takeStartNotice = takeStart.load();
    // The take-finished message runs ShowFinishedTakes, which tells the start first.
    if (mainHwnd == 0 || plat::getWindowThreadId(mainHwnd) == plat::currentThreadId()) TellModulesOfTakeStart();
    else plat::postMessage(mainHwnd, kMsgTakeFinished, 0, 0);
    // The meter thread punches in too: netParams is the user-interface thread's.
    const std::int32_t words[16] = {std::int32_t(takeStart.load())};
    TellStations(MsgPunchIn, kToAllSlaves, words);
    TellStations(MsgPunchIn, kToAllRemotes, words);
    PostCtrlOut(0, 0, 1006, 1);
    if (qdvLinkActive.load() != 0) SendQdvCommand(240, 0);
}

void TellModulesOfTakeStart() {
    // Taking and clearing in one step tells a start once, whichever of the two callers comes
    // first.
    const std::uint32_t start = takeStartNotice.exchange(kNoPosition);
    if (start == kNoPosition) return;
    NotifyMidiTakeStart(start);
    NotifyVideoTakeStart(start, start);
}

void PunchOut() {
    if (stationMode.load() == kStationRemote) return;
    // Not cleared here: from now on Stop, Play, Record and Ready refuse until it is back at 0.
    waitCursorActive = 1;
    // The marked punch-out is used if there is one, otherwise the play cursor; a position from the
    // host overrides both.
    std::uint32_t end = recordPunchOut.load();
    if (end == kNoPosition) end = playCursor.load();
    if (hostPunchOut != kNoPosition) {
        end = hostPunchOut;
        hostPunchOut = kNoPosition;
    }
    recordPunchOut = kNoPosition;
    takeEnd = end;
    for (std::int32_t i = 0; i < recordMeterCount && i < kMaxRecordMeters; ++i) {
        const std::int32_t meter = recordMeterOrder[i];
        if (meter < 0) break;
        const std::int32_t track = recordMeters[meter].track;
        if (track >= 0 && track < 48) recordMarkOut[track] = end;
    }
    // Finishing the takes is left to the main window's thread, because this can run on the meter
    // thread.
    if (mainHwnd != 0) plat::postMessage(mainHwnd, kMsgTakeFinishStart, 0, 0);
    const std::int32_t words[16] = {std::int32_t(end)};
    TellStations(MsgPunchOut, kToAllSlaves, words);
    TellStations(MsgPunchOut, kToAllRemotes, words);
    PostCtrlOut(0, 0, 1006, 0);
    if (qdvLinkActive.load() != 0) SendQdvCommand(242, 0);
}

// With marks 1000 and 5000 and Record pressed early, passing 1000 punches in and clears that mark,
// and passing 5000 punches out. Nothing happens once a stop is under way or outside state 3.
void RunAutomaticPunch() {
    if (engineStopReason.load() != kStopNone || engineState.load() != kEngineRecordingWithPlay) return;
    const std::uint32_t p = playCursor.load();
    const std::uint32_t in = recordPunchIn.load(), out = recordPunchOut.load();
    if (in != kNoPosition && p >= in) {
        // If Record was not pressed, the mark is passed without a take. It stays set, so the
        // punch-out below is not reached either.
        if (punchInWaiting.load() != 0) StartRecording();
        return;
    }
    if (out != kNoPosition && p >= out && recordLampState == 2) {
        autoPunchOutDone = 1;
        // Punching out goes through the pause branch of Play, so that lamps, monitoring and take
        // are handled as for a press by hand.
        PlayRecordTransport();
    }
}

void FinishAllTakes() {
    {
        // The lock covers the common end and the finishing of the takes; it is let go before the
        // finished takes are shown.
        std::lock_guard<plat::Lock> hold(diskReadLock);
        // Without a punch-out, the takes end where the meter that is furthest behind has got to,
        // so they come out alike: meters at 96000 and 95500 both end at 95500. Meters without a
        // take are left out, and with none at all the end stays unset.
        if (takeEnd.load() == kNoPosition) {
            std::uint32_t smallest = kNoPosition;
            for (const RecordMeter& m : recordMeters)
                if (m.track != -1 && m.takeState.load() != 0 && m.capturePosition < smallest) smallest = m.capturePosition;
            if (smallest != kNoPosition) takeEnd = smallest;
        }
        for (std::int32_t i = 0; i < recordMeterCount && i < kMaxRecordMeters; ++i)
            if (recordMeterOrder[i] >= 0) FinishTake(recordMeterOrder[i]);
    }
    if (qdvLinkActive.load() != 0) SendQdvCommand(242, 0);
    ShowFinishedTakes();
}

// Undoes StartRecordReady. No take exists, so there is nothing to write: devices stop, effects
// stop if a mix ran, and only then are the devices closed.
void StopRecordReady() {
    if (stationMode.load() == kStationRemote) {
        ResetCpuLoadCounter();
        ResetSourceBufferCounter();
        engineRunning = 0;
        editWhileRunning = 0;
        return;
    }
    StopDevices(-1);
    RedrawActiveChannelMeters();
    if (recordNeedsMix != 0) {
        StopFxPatchInstances();
        ResetCpuLoadCounter();
    }
    CloseRecordDevices();
    PostCtrlOut(0, 0, 1008, 1);
    recordNeedsMix = 0;
    monitorThroughMixer = 0;
    editWhileRunning = 0;
    sfRecordMonitor = 0;
    sfPlayDevice = -1;
    StopQdvStream();
}

namespace {

// Shared end of states 1 and 3. The devices stop first so that no more input comes in, then what
// is still held is written, then the takes are finished, and only after that are cursor and
// devices dealt with.
void StopRecording(bool withPlay) {
    if (stationMode.load() == kStationRemote) {
        ResetCpuLoadCounter();
        MoveMtCursorLine();
        ShowPosition(mtCursor.cursor, sessionSampleRate, 0, 0, 0);
        return;
    }
    if (withPlay) StopQdvSecondStream();
    plat::setCursor(plat::loadCursor(plat::kCursorWait));
    StopDevices(-1);
    RedrawActiveChannelMeters();
    // Raised only around the last write and the finishing, so that code called there can tell a
    // stop from a punch-out.
    takesFinishingForStop = 1;
    WriteRecordedData(-1, 1);
    FinishAllTakes();
    takesFinishingForStop = 0;
    const bool soundFile = sfRecordArmed.load() != 0;
    if (soundFile) {
        GotoSfFileEnd();
        sfView.playStart = sfView.cursor;
        ShowPosition(sfView.cursor, sfRecordRate, 0, 1, 0);
    } else {
        if (withPlay) mtCursor.cursor = playCursor.load();
        // Auto rewind goes back to where the run began. Otherwise the cursor goes to the end of
        // the last take, or, when no take ended, stays at the play position after a record-play.
        if (prefs.autoRewind != 0) mtCursor.cursor = mtCursor.rewindPosition;
        else if (lastTakeEnd != 0) mtCursor.cursor = lastTakeEnd;
        mtCursor.playStart = mtCursor.cursor;
    }
    // Read before recordNeedsMix is cleared further down; clearing it earlier would leave the
    // effects of a mixed recording running.
    if (withPlay || recordNeedsMix != 0) {
        StopFxPatchInstances();
        ResetCpuLoadCounter();
        ResetSourceBufferCounter();
    }
    CloseRecordDevices();
    if (mtcOutEnabled.load() != 0) CloseSyncMidiOut();
    if (!soundFile) {
        MoveMtCursorLine();
        ShowPosition(mtCursor.cursor, sessionSampleRate, 0, 0, 0);
    }
    PostCtrlOut(0, 0, 1008, 1);
    plat::setCursor(plat::loadCursor(plat::kCursorArrow));
    StopSyncChase();
    StopChaseTrigger();
    recordNeedsMix = 0;
    monitorThroughMixer = 0;
    sfRecordMonitor = 0;
    sfPlayDevice = -1;
    // The taps belong to this run's meters; left in place they would still point the channels at
    // them.
    for (std::atomic<std::int32_t>& tap : channelRecordTap) tap = 0;
    StopQdvStream();
}

}  // namespace

void StopRecordOnly() { StopRecording(false); }
void StopRecordPlay() { StopRecording(true); }

namespace {

// The span the play follow drew last; row draws paint the lanes afresh and
// draw it again. Both the interface and the position thread draw.
std::atomic<std::int32_t> progressLeft{-1};
std::atomic<std::int32_t> progressRight{-1};
std::atomic<plat::BrushH> progressBrush{0};

// Made on first use and then kept. If both threads make one at the same moment, the exchange lets
// one win; the other deletes its own and returns the winner's, which the failed exchange has put
// in b.
plat::BrushH ProgressBrush() {
    plat::BrushH b = progressBrush.load();
    if (b != 0) return b;
    const plat::BrushH made = plat::createSolidBrush(plat::rgb(176, 32, 32));
    if (progressBrush.compare_exchange_strong(b, made)) return made;
    plat::deleteObject(made);
    return b;
}

}  // namespace

// PunchIn calls this so that the first bar of a new take is drawn even if it covers the same
// columns as the last one.
void ForgetRecordProgressSpan() {
    progressLeft = -1;
    progressRight = -1;
}

// A nonzero argument is the play follow, which skips an unchanged span and copies the bars to the
// screen. With 0 a row draw asks, so the bars are painted again in any case and only into the back
// picture.
void DrawRecordProgress(std::int32_t blit) {
    if (recordProgressShown.load() == 0 || waitCursorActive.load() != 0) return;
    if (mtView.hwnd == 0 || mtView.backDc == 0 || !plat::isWindowVisible(mtView.hwnd)) return;
    const std::uint32_t start = takeStart.load();
    if (start == kNoPosition || mtView.samplesPerPixel == 0) return;
    const std::int32_t lanesRight = mtView.rowsRect.right;
    // A take that began left of the view is drawn from the edge of the lanes.
    const std::int32_t left = start < mtView.originSample ? mtView.lanesLeftX : MtXOfSample(start);
    // From 64 samples per pixel the right end is worked out from the play cursor; closer in, it
    // follows the column where the cursor line was last drawn, so bar and line meet.
    std::int32_t right = mtView.samplesPerPixel >= 64 ? std::min(MtXOfSample(playCursor.load()), lanesRight)
                                                      : mtCursor.drawnColumn;
    if (right > lanesRight) right = lanesRight;
    if (right <= left || left >= lanesRight) return;
    if (blit != 0 && progressLeft.load() == left && progressRight.load() == right) return;
    progressLeft = left;
    progressRight = right;
    const plat::BrushH brush = ProgressBrush();
    for (std::int32_t i = 0; i < recordMeterCount && i < kMaxRecordMeters; ++i) {
        const std::int32_t meter = recordMeterOrder[i];
        if (meter < 0) break;
        const std::int32_t track = recordMeters[meter].track;
        if (track < 0 || track >= 48) continue;
        const std::int32_t visible = FindTrackRow(track) - mtView.topRow;
        if (visible < 0 || visible >= mtView.visibleRows) continue;
        const std::int32_t top = mtView.rowsTopY + visible * mtView.rowHeight;
        // Four pixels stay free above and below: a row 20 high at 100 gets a bar from 104 to 116.
        // Rows of 8 pixels or less leave no bar and are skipped.
        const plat::Rect bar{left, top + 4, right, top + mtView.rowHeight - 4};
        if (bar.bottom <= bar.top) continue;
        plat::fillRect(mtView.backDc, bar, brush);
        if (blit != 0) BlitMtRect(bar, 0, 0);
    }
}
