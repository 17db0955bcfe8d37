// Recording with MultiTrack play on the loopback backend: input pair 1 hears
// output pair 1 a known number of frames later, so a take of what track 1
// plays can be compared with track 1's own samples frame by frame.
#include "recording_fixture.h"

#include <functional>
#include <mutex>
#include <regex>
#include <thread>

#include "app/locks.h"
#include "app/main_window.h"
#include "engine/mix_cycle.h"
#include "engine/transport_passes.h"
#include "mixer/mixer_params.h"
#include "platform/base/time.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"
#include "plugins/fx_modules.h"
#include "plugins/module_hosts.h"
#include "shared/fx_call_block.h"
#include "shared/video_queries.h"
#include "sync/stations.h"
#include "sync/time_formats.h"
#include "views/multitrack/mt_internal.h"

namespace {

constexpr std::uint32_t kLoopLatency = 700;
constexpr std::uint32_t kPlayFrames = 200000;

std::int16_t PlaySample(std::uint32_t i, bool right) {
    return static_cast<std::int16_t>(right ? static_cast<std::int32_t>(i * 131u % 20000u) - 10000
                                           : 9000 - static_cast<std::int32_t>(i * 3331u % 18000u));
}

class RecordPlay : public Recording {
protected:
    RecordPlay() { audioConfiguration = "loopback:" + std::to_string(kLoopLatency); }

    void SetUp() override {
        Recording::SetUp();
        // Step runs the clock thread's pass: a stop request waits for the mix side.
        workerThreads[kTransportClockThread].busy = 1;
        prefs.waveInIds[1] = -1;
        ASSERT_EQ(AllocDeviceBuffers(), 0);
        std::vector<std::uint8_t> data;
        for (std::uint32_t i = 0; i < kPlayFrames; ++i)
            for (bool right : {false, true}) zvtest::putLittle(data, static_cast<std::uint16_t>(PlaySample(i, right)), 2);
        zvtest::writeSoundFile(folder + "/play.wav", false, 44100, 16, 2, data);
        const std::string path = plat::programPathFromHostPath(folder + "/play.wav");
        std::int32_t region = -1;
        ASSERT_EQ(CreateRegion(path.c_str(), nullptr, 0, kPlayFrames, 0, &region), 0);
        std::lock_guard<plat::Lock> hold(editDataLock);
        ASSERT_EQ(AddMtEntry(0, 0, 0, region, 0, 0, 0, -1, -1, -1, -1, -1, 1), 0);
    }

    void TearDown() override {
        workerThreads[kTransportClockThread].busy = 0;
        Recording::TearDown();
    }

    // One device buffer of a record-play as the engine's threads run it, and
    // the user-interface thread's part after it.
    void Step() {
        EngineStep();
        ShowFinishedTakes();
    }
    void EngineStep() {
        for (std::int32_t i = 0; i < 4; ++i) RunPlayMixCycles();
        plat::advanceAudioClock(kFrames);
        DrainWaveCallbackQueue();
        // The play clock counts milliseconds: it moves with the device's frames.
        played += kFrames;
        const std::uint32_t ms = std::uint32_t(std::uint64_t(played) * 1000 / 44100);
        plat::shiftTickCountForTest(ms - shiftedMs);
        shiftedMs = ms;
        RunTransportClockPass();
        CaptureRecordInputs();
        RunDiskStreamPass();
        RunAutomaticPunch();
    }

    std::uint64_t played = 0;
    std::uint32_t shiftedMs = 0;

    // Steps until the clock reaches `position` or a stop is due.
    void PlayTo(std::uint32_t position) {
        for (std::int32_t guard = 0; guard < 1000 && engineStopReason.load() == kStopNone && playCursor.load() < position; ++guard)
            Step();
    }

    // Record-play with track 2 armed, punched in by hand at `at`.
    void PunchInByHandAt(std::uint32_t at) {
        prefs.recordLoopbackLatency = kLoopLatency;
        ArmRecordTrack(1, 0, 0);
        ASSERT_EQ(PlayRecordTransport(), 0);
        PlayTo(at);
        ASSERT_EQ(StartRecording(), 0);
    }

    // Record-play over the marks 20480 to 40960 with track 2 armed and its
    // punch waiting; with a multi-take mode, a run of three passes.
    void StartMarkedRecordPlay(std::int32_t multiTake) {
        prefs.recordLoopbackLatency = kLoopLatency;
        ArmRecordTrack(1, 0, 0);
        multiTakeMode = multiTake;
        multiTakePassCount = 3;
        mtMarks.markBegin = 20480;
        mtMarks.markEnd = 40960;
        ASSERT_EQ(PlayRecordTransport(), 0);
        ASSERT_EQ(StartRecording(), 0);
    }

    // The engine's threads on a thread of their own while `running` holds,
    // and the user-interface thread's `step` on this one meanwhile.
    void RunEngineBeside(const std::function<bool()>& running, const std::function<void()>& step) {
        std::atomic<bool> done{false};
        std::thread engine([&] {
            for (std::int32_t guard = 0; guard < 1000 && engineStopReason.load() == kStopNone && running(); ++guard)
                EngineStep();
            done = true;
        });
        while (!done) step();
        engine.join();
    }
    static bool TakeFinishing() { return waitCursorActive.load() != 0; }

    // Steps until every take is finished.
    void FinishTakes() {
        for (std::int32_t guard = 0; guard < 1000 && engineStopReason.load() == kStopNone && waitCursorActive.load() != 0; ++guard)
            Step();
    }

    // Stop as the main window ends it once the mix thread has seen the request.
    std::int32_t Stop() {
        const std::int32_t refused = StopRecordTransport();
        if (engineStopReason.load() != kStopNone) FinishEngineStop();
        return refused;
    }

    // The take file's frames as 16-bit samples.
    std::vector<std::int16_t> TakeSamples(const std::string& path) {
        const std::vector<std::uint8_t> file = ReadBytes(path);
        std::vector<std::int16_t> out;
        for (std::size_t at = 44; at + 2 <= file.size(); at += 2)
            out.push_back(static_cast<std::int16_t>(file[at] | file[at + 1] << 8));
        return out;
    }
};

// With the loopback adjust equal to the loop's latency the region is the
// marked span of what track 1 played; with 0 it starts that much earlier.
TEST_F(RecordPlay, AMarkedTakeOfTheLoopIsTrackOnesSamplesWhenTheLatencyIsAdjusted) {
    for (const std::uint32_t adjust : {kLoopLatency, 0u}) {
        SCOPED_TRACE(adjust);
        TearDown();
        SetUp();
        prefs.recordLoopbackLatency = adjust;
        ArmRecordTrack(1, 0, 0);
        mtMarks.markBegin = 44100;
        mtMarks.markEnd = 132300;
        ASSERT_EQ(PlayRecordTransport(), 0);
        ASSERT_EQ(engineState.load(), kEngineRecordingWithPlay);
        EXPECT_EQ(srpLampState, 2);
        EXPECT_EQ(recordPunchIn.load(), 44100u);
        EXPECT_EQ(recordPunchOut.load(), 132300u);
        ASSERT_EQ(StartRecording(), 0);
        EXPECT_EQ(punchInWaiting.load(), 1) << "the lamp blinks until the mark";
        PlayTo(140000);
        FinishTakes();
        ASSERT_EQ(engineStopReason.load(), kStopNone);
        EXPECT_EQ(engineState.load(), kEngineRecordingWithPlay) << "play goes on";
        EXPECT_EQ(autoPunchOutDone.load(), 1);
        ASSERT_EQ(Stop(), 0);
        ASSERT_EQ(engineState.load(), kEngineIdle);

        ASSERT_EQ(mtEntryCount[0][1], 1);
        const MtEntry& e = mtEntryLists[0][1][0];
        EXPECT_EQ(e.start, 44100u);
        EXPECT_EQ(e.end, 132300u) << "the automatic punch-out keeps the marked length";
        const RegionRecord& r = regionTable[e.region];
        ASSERT_EQ(r.end - r.start, 88200u);
        const std::vector<std::int16_t> take = TakeSamples(folder + "/Song_Track02.wav");
        ASSERT_GE(take.size(), 2u * r.end);
        // What the region holds is what track 1 played `adjust` frames after the loop's latency.
        const std::uint32_t heard = 44100 + adjust - kLoopLatency;
        std::uint32_t wrong = 0;
        for (std::uint32_t i = 0; i < 88200; ++i)
            for (bool right : {false, true}) {
                const std::int16_t want = PlaySample(heard + i, right);
                if (take[2 * (r.start + i) + right] != want && wrong++ < 5)
                    ADD_FAILURE() << "frame " << i << (right ? " R " : " L ") << take[2 * (r.start + i) + right] << " want " << want;
            }
        EXPECT_EQ(wrong, 0u);
    }
}


TEST_F(RecordPlay, MultiTakePassesAreNamedByPassOnOneLayerOrOneLayerEachAndStopAfterTheLast) {
    struct Case {
        std::int32_t mode;
        std::int32_t layers;  // layers holding one entry each
    };
    for (const Case c : {Case{1, 1}, Case{2, 3}}) {
        SCOPED_TRACE(c.mode);
        TearDown();
        SetUp();
        prefs.recordLoopbackLatency = kLoopLatency;
        std::snprintf(channelLabels[1], 24, "Vox");
        ArmRecordTrack(1, 0, 0);
        multiTakeMode = c.mode;
        multiTakePassCount = 3;
        mtMarks.markBegin = 20480;
        mtMarks.markEnd = 40960;
        ASSERT_EQ(PlayRecordTransport(), 0);
        ASSERT_EQ(StartRecording(), 0);
        for (std::int32_t pass = 1; pass <= 3; ++pass) {
            EXPECT_EQ(multiTakePass, pass);
            ASSERT_EQ(engineState.load(), kEngineRecordingWithPlay);
            PlayTo(kNoPosition);
            ASSERT_EQ(engineStopReason.load(), kStopMultiTakePass);
            FinishEngineStop();
        }
        EXPECT_EQ(engineState.load(), kEngineIdle) << "the run ends after its last pass";
        EXPECT_EQ(multiTakePass, 1);
        EXPECT_EQ(multiTakeRunMode, 0);
        ASSERT_EQ(regionCount, 1 + 3) << "after the played file's";
        for (std::int32_t pass = 1; pass <= 3; ++pass) {
            char want[64];
            std::snprintf(want, sizeof want, "Take %03d [Trk 02] - Vox", pass);
            const std::string name = regionTable[pass].name;
            EXPECT_TRUE(std::regex_match(name, std::regex(R"(\[\d{6}-\d{6}\] )" + std::regex_replace(want, std::regex(R"([\[\]])"), R"(\$&)"))))
                << name;
            EXPECT_EQ(regionTable[pass].end - regionTable[pass].start, 20480u) << "the whole marked span";
        }
        for (std::int32_t layer = 0; layer < 4; ++layer)
            EXPECT_EQ(mtEntryCount[layer][1], layer < c.layers ? 1 : 0) << "layer " << layer;
        trackLayer[1] = 0;
    }
}

TEST_F(RecordPlay, APassStoppedByTheUserLeavesNoRegionAndWithoutMarksOneRecordPlayRuns) {
    // A stop finishes through the mix side's report, or at once when the clock stands.
    for (const bool clockTurning : {true, false}) {
        SCOPED_TRACE(clockTurning);
        TearDown();
        SetUp();
        prefs.recordLoopbackLatency = kLoopLatency;
        std::snprintf(channelLabels[1], 24, "Vox");
        ArmRecordTrack(1, 0, 0);
        multiTakeMode = 1;
        multiTakePassCount = 3;
        mtMarks.markBegin = 20480;
        mtMarks.markEnd = 40960;
        ASSERT_EQ(PlayRecordTransport(), 0);
        ASSERT_EQ(StartRecording(), 0);
        PlayTo(kNoPosition);
        FinishEngineStop();
        ASSERT_EQ(multiTakePass, 2);
        PlayTo(30000);
        ASSERT_EQ(recordLampState, 2) << "punched in";
        workerThreads[kTransportClockThread].busy = clockTurning ? 1 : 0;
        ASSERT_EQ(Stop(), 0);
        workerThreads[kTransportClockThread].busy = 1;
        EXPECT_EQ(engineState.load(), kEngineIdle);
        EXPECT_EQ(regionCount, 2) << "the played file's and the first pass's";
        EXPECT_EQ(multiTakePass, 1);
    }

    mtMarks = MarkedArea{};
    mtCursor.cursor = mtCursor.playStart = 0;
    ASSERT_EQ(PlayRecordTransport(), 0);
    EXPECT_EQ(multiTakeRunMode, 0);
    ASSERT_EQ(StartRecording(), 0);
    EXPECT_EQ(recordLampState, 2) << "no mark: punched in at once";
    PlayTo(20000);
    ASSERT_EQ(Stop(), 0);
    ASSERT_EQ(regionCount, 3);
    EXPECT_STREQ(regionTable[2].name, "Vox");
}

// A manual punch-out takes the compensation off the take; the punch-in lies
// inside the first block written, which the file keeps from its start.
TEST_F(RecordPlay, AManualTakeIsShorterByTheCompensationAndAnEmptyTakeMakesNothing) {
    ASSERT_NO_FATAL_FAILURE(PunchInByHandAt(30000));
    const std::uint32_t in = takeStart.load();
    PlayTo(80000);
    recordPunchOut = kNoPosition;
    ASSERT_EQ(PlayRecordTransport(), 0);
    const std::uint32_t out = takeEnd.load();
    FinishTakes();
    ASSERT_EQ(engineStopReason.load(), kStopNone);
    ASSERT_EQ(mtEntryCount[0][1], 1);
    EXPECT_EQ(mtEntryLists[0][1][0].start, in);
    EXPECT_EQ(mtEntryLists[0][1][0].end, out - kLoopLatency);
    const RegionRecord& r = regionTable[mtEntryLists[0][1][0].region];
    ASSERT_EQ(r.end - r.start, out - in - kLoopLatency);
    const std::vector<std::int16_t> take = TakeSamples(folder + "/Song_Track02.wav");
    ASSERT_GT(r.start, kLoopLatency) << "frames of the block before the punch-in are in the file";
    const std::uint32_t first = in - (r.start - kLoopLatency);  // what the file's first frame heard
    std::uint32_t wrong = 0;
    for (std::uint32_t f = 0; 2 * f + 1 < take.size(); ++f)
        for (bool right : {false, true})
            if (take[2 * f + right] != PlaySample(first + f - kLoopLatency, right) && wrong++ < 5)
                ADD_FAILURE() << "file frame " << f;
    EXPECT_EQ(wrong, 0u);

    // Punched out where it punched in: nothing is made.
    ASSERT_EQ(StartRecording(), 0);
    ASSERT_EQ(PlayRecordTransport(), 0);
    EXPECT_EQ(takeEnd.load(), takeStart.load());
    FinishTakes();
    EXPECT_EQ(regionCount, 2);
    EXPECT_EQ(mtEntryCount[0][1], 1);
    ASSERT_EQ(Stop(), 0);
    EXPECT_EQ(regionCount, 2);
}

// The disk writer finds the end of a punched-out take while the interface
// thread sends the video and MIDI modules its own commands through the call
// block they share: the modules hear of the end on the interface thread.
struct HeardCommand {
    std::thread::id thread;
    std::int32_t command;
    std::int32_t arg0;
};
std::mutex heardLock;
std::vector<HeardCommand> heard;

std::int32_t HearModuleCommand(std::int32_t command) {
    std::lock_guard<std::mutex> hold(heardLock);
    heard.push_back({std::this_thread::get_id(), command, fxCallBlock.cmdArg0});
    return 0;
}

TEST_F(RecordPlay, ATakesEndFoundByTheWriterReachesTheModulesOnTheInterfaceThread) {
    ASSERT_NO_FATAL_FAILURE(PunchInByHandAt(30000));
    PlayTo(60000);
    recordPunchOut = kNoPosition;
    ASSERT_EQ(PlayRecordTransport(), 0);
    const std::uint32_t out = takeEnd.load();
    ASSERT_EQ(waitCursorActive.load(), 1) << "the writer has the take's end still to reach";
    heard.clear();
    // The modules loaded, if any, get their own handlers back to be shut down.
    const FxMainHandlerFn videoHandler = videoFxMainHandler;
    const FxMainHandlerEntry midiHandler = midiModule.main;
    videoFxMainHandler = HearModuleCommand;
    midiModule.main = HearModuleCommand;
    RunEngineBeside(TakeFinishing, [] {
        SetVideoSoftEdges(100, 200);
        NotifyMidiFunctionKey(1, 0, 0, 0);
    });
    ASSERT_EQ(waitCursorActive.load(), 0);
    ShowFinishedTakes();
    videoFxMainHandler = videoHandler;
    midiModule.main = midiHandler;
    std::int32_t ends = 0;
    for (const HeardCommand& h : heard) {
        if (h.command != kVideoTakeEnd && h.command != kMidiTakeEnd) continue;
        ++ends;
        EXPECT_EQ(h.thread, std::this_thread::get_id()) << h.command;
        EXPECT_EQ(h.arg0, h.command == kVideoTakeEnd ? std::int32_t(SamplesToFrames(out, 44100)) : std::int32_t(out))
            << h.command;
    }
    EXPECT_EQ(ends, 2);
    ASSERT_EQ(mtEntryCount[0][1], 1) << "the take became its entry";
    ASSERT_EQ(Stop(), 0);
}

// A main window of this thread's, for the engine's threads to post to.
struct TestMainWindow {
    TestMainWindow() {
        plat::WindowClass wc;
        if (!plat::getClassInfo("TEST_RECORD_MAIN", wc)) {
            wc.className = "TEST_RECORD_MAIN";
            wc.proc = plat::defWindowProc;
            plat::registerClass(wc);
        }
        mainHwnd = plat::createWindow(0, "TEST_RECORD_MAIN", "", plat::kStylePopup, 0, 0, 1, 1, 0, 0, 0, nullptr);
    }
    ~TestMainWindow() {
        plat::destroyWindow(mainHwnd);
        mainHwnd = saved;
    }
    TestMainWindow(const TestMainWindow&) = delete;
    TestMainWindow& operator=(const TestMainWindow&) = delete;
    plat::WindowH saved = mainHwnd;
};

// The meter thread's automatic punch-in starts the take while the interface
// thread sends the video and MIDI modules its own commands through the call
// block they share: the modules hear of the start on the interface thread.
TEST_F(RecordPlay, TheAutomaticPunchsTakeStartReachesTheModulesOnTheInterfaceThread) {
    const TestMainWindow main;
    ASSERT_NE(mainHwnd, 0u);
    ASSERT_NO_FATAL_FAILURE(StartMarkedRecordPlay(0));
    ASSERT_EQ(punchInWaiting.load(), 1);
    heard.clear();
    const FxMainHandlerFn videoHandler = videoFxMainHandler;
    const FxMainHandlerEntry midiHandler = midiModule.main;
    videoFxMainHandler = HearModuleCommand;
    midiModule.main = HearModuleCommand;
    RunEngineBeside([] { return takeStart.load() == kNoPosition; }, [] {
        SetVideoSoftEdges(100, 200);
        NotifyMidiFunctionKey(1, 0, 0, 0);
    });
    ASSERT_EQ(takeStart.load(), 20480u) << "punched in at the mark";
    ShowFinishedTakes();  // the main window's part of the message the punch posted
    videoFxMainHandler = videoHandler;
    midiModule.main = midiHandler;
    std::int32_t starts = 0;
    for (const HeardCommand& h : heard) {
        if (h.command != kVideoTakeStart && h.command != kMidiTakeStart) continue;
        ++starts;
        EXPECT_EQ(h.thread, std::this_thread::get_id()) << h.command;
        EXPECT_EQ(h.arg0, h.command == kVideoTakeStart ? std::int32_t(SamplesToFrames(20480, 44100)) : 20480) << h.command;
    }
    EXPECT_EQ(starts, 2);
    ASSERT_EQ(Stop(), 0);
}

// The writer ends a multi-take pass whole, and Stop is pressed before the
// interface thread has run the pass's end: the press ends the run, and the
// pass's end coming after it starts no next pass.
TEST_F(RecordPlay, AStopPressedBeforeAPasssEndRanEndsTheRun) {
    ASSERT_NO_FATAL_FAILURE(StartMarkedRecordPlay(1));
    for (std::int32_t guard = 0;
         guard < 1000 && engineStopReason.load() == kStopNone && (autoPunchOutDone.load() == 0 || TakeFinishing()); ++guard)
        EngineStep();
    ASSERT_EQ(autoPunchOutDone.load(), 1);
    ASSERT_FALSE(TakeFinishing()) << "the writer finished the pass's take";
    ASSERT_EQ(Stop(), 0);
    ShowFinishedTakes();  // the take-finished message, after the press
    EXPECT_EQ(engineState.load(), kEngineIdle);
    EXPECT_EQ(engineStopReason.load(), kStopNone);
    EXPECT_EQ(multiTakeRunMode, 0);
    EXPECT_EQ(multiTakePass, 1);
    EXPECT_EQ(regionCount, 2) << "the played file's and the pass's";
}

// The interface thread has claimed a multi-take pass's stop and the mix
// thread's report is on its way when Stop is pressed: the run ends there,
// with no next pass and nothing forced.
TEST_F(RecordPlay, AStopPressedAfterAPasssStopWasClaimedEndsTheRun) {
    ASSERT_NO_FATAL_FAILURE(StartMarkedRecordPlay(1));
    for (std::int32_t guard = 0; guard < 1000 && engineStopReason.load() == kStopNone; ++guard) Step();
    ASSERT_EQ(engineStopReason.load(), kStopMultiTakePass);
    ASSERT_FALSE(TakeFinishing());
    const std::int32_t before = engineMessageCount;
    ASSERT_EQ(Stop(), 0);
    EXPECT_EQ(engineMessageCount, before) << "the user's first Stop forces nothing";
    EXPECT_EQ(engineState.load(), kEngineIdle);
    EXPECT_EQ(engineStopReason.load(), kStopNone);
    EXPECT_EQ(multiTakeRunMode, 0);
    EXPECT_EQ(multiTakePass, 1);
    EXPECT_EQ(regionCount, 2) << "the played file's and the pass's";
}

// Another thread's stop reason is pending when a press on the interface
// thread stops the engine: a failure keeps its reason and its text; a pass's
// own stop gives way, so the press ends the run.
TEST_F(RecordPlay, APressBesideAPendingStopKeepsAFailureAndEndsAPass) {
    struct Case {
        const char* name;
        std::int32_t pending;
        const char* text;  // nullptr: none shown
    };
    const Case cases[] = {
        {"the writer failed", kStopTakeWriteFailed,
         "Trouble Writing Disk File... Check Available Disk Space!\n\n{Left-Click To Continue}"},
        {"a pass ended", kStopMultiTakePass, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ASSERT_NO_FATAL_FAILURE(StartMarkedRecordPlay(1));
        PlayTo(30000);
        ASSERT_EQ(multiTakeRunMode, 1);
        const std::int32_t before = engineMessageCount;
        engineStopReason = c.pending;  // as the other thread left it
        ASSERT_EQ(ArmRecordReady(), 0);
        FinishEngineStop();
        if (c.text != nullptr) {
            ASSERT_EQ(engineMessageCount, before + 1);
            EXPECT_STREQ(engineMessageLog[before % kEngineMessageLogSize], c.text);
        } else {
            EXPECT_EQ(engineMessageCount, before);
        }
        EXPECT_EQ(multiTakeRunMode, 0) << "the run ends";
        EXPECT_EQ(multiTakePass, 1);
        EXPECT_EQ(engineState.load(), kEngineRecordReady) << "the press's own action follows";
        ASSERT_EQ(Stop(), 0);
    }
}

// The passes of a run with the engine's threads on their own thread and the
// take messages run by the interface thread meanwhile.
TEST_F(RecordPlay, MultiTakePassesFollowEachOtherWhenTheInterfaceThreadRunsTheirEnds) {
    ASSERT_NO_FATAL_FAILURE(StartMarkedRecordPlay(2));
    for (std::int32_t pass = 1; pass <= 3; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_EQ(multiTakePass, pass);
        ASSERT_EQ(engineState.load(), kEngineRecordingWithPlay);
        RunEngineBeside([] { return true; }, [] { ShowFinishedTakes(); });
        ASSERT_EQ(engineStopReason.load(), kStopMultiTakePass);
        FinishEngineStop();
    }
    EXPECT_EQ(engineState.load(), kEngineIdle);
    EXPECT_EQ(multiTakeRunMode, 0);
    EXPECT_EQ(regionCount, 1 + 3);
    for (std::int32_t layer = 0; layer < 3; ++layer) EXPECT_EQ(mtEntryCount[layer][1], 1) << "layer " << layer;
    trackLayer[1] = 0;
}

// The meter thread's automatic punch tells the stations of the take while the
// interface thread sends its own station messages through netParams.
TEST_F(RecordPlay, TheAutomaticPunchTellsTheStationsBesideTheInterfacesOwnMessages) {
    ASSERT_NO_FATAL_FAILURE(StartMarkedRecordPlay(0));
    ASSERT_EQ(punchInWaiting.load(), 1);
    stationMode = kStationHost;
    RunEngineBeside([] { return autoPunchOutDone.load() == 0 || TakeFinishing(); }, SendMtCursorNotice);
    stationMode = kStationOff;
    ShowFinishedTakes();
    ASSERT_EQ(mtEntryCount[0][1], 1);
    EXPECT_EQ(mtEntryLists[0][1][0].start, 20480u);
    EXPECT_EQ(mtEntryLists[0][1][0].end, 40960u);
    ASSERT_EQ(Stop(), 0);
}

// The disk writer finds the end of a punched-out take while the interface
// thread changes the track's label: the region is named on the interface
// thread, by the label as it stands when the take becomes its region.
TEST_F(RecordPlay, ATakeIsNamedByTheLabelOnTheInterfaceThreadThatChangesIt) {
    ASSERT_NO_FATAL_FAILURE(PunchInByHandAt(30000));
    PlayTo(60000);
    recordPunchOut = kNoPosition;
    ASSERT_EQ(PlayRecordTransport(), 0);
    RunEngineBeside(TakeFinishing, [] { SetTrackLabel(1, "Vox"); });
    SetTrackLabel(1, "Gtr");
    ShowFinishedTakes();
    ASSERT_EQ(mtEntryCount[0][1], 1);
    EXPECT_STREQ(regionTable[mtEntryLists[0][1][0].region].name, "Gtr");
    ASSERT_EQ(Stop(), 0);
}

}  // namespace
