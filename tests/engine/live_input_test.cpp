// Live Input Mode on the manual-clock capture devices: input pair 1 plays
// in_01.wav into track 1, which the engine mixes to output pair 1; the
// captured out_01.wav carries the input sample for sample after the delay of
// the preloaded and captured buffers. Refused starts leave the engine idle.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/locks.h"
#include "app/main_menu.h"
#include "app/preferences.h"
#include "app/worker_threads.h"
#include "engine/console_link.h"
#include "engine/engine_buffers.h"
#include "engine/engine_preparation.h"
#include "engine/mix_cycle.h"
#include "engine/mix_stages.h"
#include "engine/transport.h"
#include "engine/wave_driver_model.h"
#include "mixer/mixer_params.h"
#include "platform/audio/audio_config.h"
#include "platform/audio/manual_clock.h"
#include "platform/ui/menu.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "tests/support/sound_file_bytes.h"
#include "views/multitrack.h"
#include "captured_wav.h"
#include "play_settings.h"

namespace {

// Runs live input end to end, with the test itself taking the mixing and callback steps and moving
// audio time. SetUp writes a known stereo file, attaches it to input pair 1, resets the engine
// state and allocates the buffers. The tests then start live input and check the engine state, the
// message log or the captured output. All of that state is global, so SetUp rebuilds it and
// TearDown stops the engine before freeing what it used.
constexpr std::uint32_t kFrames = 1024;
constexpr std::uint32_t kInputFrames = 12 * kFrames;

// The sides run in opposite directions with different multipliers, so swapped channels or a shift
// by one frame shows up: frame 0 is -15000 left and 12000 right, frame 1 is -7081 and 11963.
std::int16_t InputSample(std::uint32_t i, bool right) {
    return static_cast<std::int16_t>(right ? 12000 - static_cast<std::int32_t>(i * 37u % 24000u)
                                           : static_cast<std::int32_t>(i * 7919u % 30000u) - 15000);
}

// Compares whole lines. SetUp blanks the log, so a match must have been written after it.
bool Logged(const char* text) {
    for (const auto& line : engineMessageLog)
        if (std::string(line) == text) return true;
    return false;
}

class LiveInput : public ::testing::Test {
protected:
    std::string folder;

    void SetUp() override {
        folder = (std::filesystem::temp_directory_path() /
                  ("zv_live_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                     .string();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::vector<std::uint8_t> samples;
        // Left comes before right in each frame. The unsigned cast keeps the 16-bit pattern of
        // negative samples: -15000 becomes 0xC568.
        for (std::uint32_t i = 0; i < kInputFrames; ++i)
            for (bool right : {false, true}) zvtest::putLittle(samples, static_cast<std::uint16_t>(InputSample(i, right)), 2);
        zvtest::writeSoundFile(folder + "/in_01.wav", false, 48000, 16, 2, samples);
        ASSERT_TRUE(plat::setAudioConfiguration("capture:" + folder));
        plat::setManualAudioClock(true);
        UseTestPlaySettings(1, kFrames, 48000);
        prefs.waveInIds[0] = 0;
        prefs.inPreloadBuffers = 2;
        engineStopReason = 0;
        engineState = 0;
        engineRunning = 0;
        liveInputMode = 0;
        qdvLinkActive = 0;
        postStopAction = 0;
        savedEngineState = 0;
        workerThreads[kTransportClockThread].busy = 0;
        mtCursor = MtCursorState{};
        InitMixer();
        mixerStaticParams[0][kInParamSource] = 1;  // track 1 listens to input pair 1
        UpdateOutputSelfAssignFlags();
        ASSERT_EQ(AllocSourceBuffers(), 0);
        ASSERT_EQ(AllocDeviceBuffers(), 0);
        // Count and texts are both cleared, after the allocations: the silent refusal checks the
        // count, while Logged scans the texts.
        engineMessageCount = 0;
        for (auto& line : engineMessageLog) line[0] = '\0';
        if (mainMenu == 0) mainMenu = LoadMainMenu();
    }

    void TearDown() override {
        // The stop has to be finished before the buffers and rings are freed, or a running engine
        // could still be using them.
        RequestEngineStop();
        FinishEngineStop();
        liveInputMode = 0;
        FreeSourceBuffers();
        FreeDeviceRings();
        plat::setManualAudioClock(false);
        std::filesystem::remove_all(folder);
        plat::destroyMenu(mainMenu);
        mainMenu = 0;
    }

    // The mix thread's steps and the wave-done thread's service per buffer.
    void Run(std::int32_t buffers) {
        for (std::int32_t b = 0; b < buffers; ++b) {
            // Mixing comes before the clock step, so output can be queued for the buffer that is
            // about to play.
            for (std::int32_t i = 0; i < 4; ++i) RunLiveMixCycles();
            plat::advanceAudioClock(kFrames);
            DrainWaveCallbackQueue();
            // A fatal assertion here returns from Run alone; the calling test carries on.
            ASSERT_EQ(engineStopReason.load(), 0) << "buffer " << b;
        }
    }
};

TEST_F(LiveInput, ATrackOnInputPairOnePassesItsInputToOutputPairOneSampleForSample) {
    ASSERT_EQ(StartLiveInput(), 0);
    EXPECT_EQ(engineState.load(), kEngineLiveInput);
    EXPECT_EQ(liveInputMode.load(), 1);
    EXPECT_EQ(editWhileRunning, 1);
    EXPECT_NE(plat::getMenuState(mainMenu, 40276, plat::kMenuByCommand) & plat::kMenuChecked, 0u);
    Run(16);
    ToggleLiveInputMode();
    EXPECT_EQ(plat::getMenuState(mainMenu, 40276, plat::kMenuByCommand) & plat::kMenuChecked, 0u);
    EXPECT_EQ(engineState.load(), kEngineIdle);
    EXPECT_EQ(liveInputMode.load(), 0);
    EXPECT_EQ(editWhileRunning, 0);
    const std::vector<std::int32_t> out = ReadWavData(folder + "/out_01.wav");
    // The primed headers and the play-ahead ring (preloadCount buffers each)
    // play first; the first captured buffer arrives as the first played
    // buffer frees its place and is mixed in behind them.
    const std::uint32_t delay = (preloadCount + preloadCount) * kFrames;
    // Sizes count samples, two per frame. With a preloadCount of 2 the delay is 4096 frames, so at
    // least 24576 samples are needed; this also keeps the indexing below in range.
    ASSERT_GE(out.size(), std::size_t{2} * (delay + 8 * kFrames));
    for (std::uint32_t i = 0; i < delay; ++i) ASSERT_EQ(out[2 * i], 0) << "frame " << i;
    // Mismatches are counted, so a shifted output gives one failure with a total and not thousands
    // of them.
    std::uint32_t wrong = 0;
    for (std::uint32_t i = 0; i < 8 * kFrames; ++i)
        wrong += out[2 * (delay + i)] != InputSample(i, false) || out[2 * (delay + i) + 1] != InputSample(i, true);
    EXPECT_EQ(wrong, 0u);
}

TEST_F(LiveInput, RefusedStartsSayWhyAndLeaveTheEngineIdle) {
    struct Case {
        const char* name;
        void (*arrange)();
        const char* text;
    };
    // The lambdas capture nothing, so they convert to plain function pointers and act on globals.
    // A null text means the refusal must log nothing.
    const Case cases[] = {
        {"no live input", [] { mixerStaticParams[0][kInParamSource] = 0; }, "No Live Inputs Have Been Assigned!"},
        {"no output", [] { mixerStaticParams[0][74] = 0; }, "No Active Track Is Assigned To A Valid Output!"},
        {"linked to the console", [] { qdvLinkActive = 1; }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Called by hand so that no case inherits the previous one's change. With gtest's own
        // calls, SetUp runs twice before the first case and TearDown twice after the last, so both
        // must stand repetition.
        SetUp();
        c.arrange();
        EXPECT_EQ(StartLiveInput(), 1);
        EXPECT_EQ(engineState.load(), kEngineIdle);
        EXPECT_EQ(engineRunning.load(), 0);
        EXPECT_EQ(liveInputMode.load(), 0);
        EXPECT_EQ(OpenWaveDeviceCount(), 0) << "nothing stays open";
        if (c.text != nullptr) EXPECT_TRUE(Logged(c.text));
        else EXPECT_EQ(engineMessageCount, 0);
        TearDown();
    }
}

// An XY submix output nothing feeds never has a buffer ready.
TEST_F(LiveInput, APreloadThatNeverFillsEndsAtOnceThroughTheStop) {
    mixerStaticParams[55][4 + 1] = 0;
    mixerStaticParams[55][4 + 0] = 1;
    mixerStaticParams[55][28] = 1;
    // SetUp worked the flags out before row 55 changed, so they are worked out again.
    UpdateOutputSelfAssignFlags();
    EXPECT_EQ(StartLiveInput(), 1);
    EXPECT_EQ(engineState.load(), kEngineIdle);
    EXPECT_EQ(engineStopReason.load(), kStopNone) << "no stale reason";
    EXPECT_EQ(liveInputMode.load(), 0);
    EXPECT_EQ(OpenWaveDeviceCount(), 0);
    EXPECT_TRUE(Logged("Source Buffer UnderRun... Source Data Not Retrieved Fast Enough!\n\n{Left-Click To Continue}"));
}

TEST_F(LiveInput, PlayInLiveInputModePlaysThenReturnsToLiveInput) {
    MtEntry entries[2]{};
    entries[0].type = 3;
    entries[0].end = 4 * kFrames;
    // Type -1 ends the list, leaving one entry that spans frames 0 to 4096.
    entries[1].type = -1;
    {
        std::lock_guard<plat::Lock> hold(editDataLock);
        mtEntryLists[0][1] = entries;
        mtEntryCount[0][1] = 1;
    }
    trackLayer[1] = 0;
    ASSERT_EQ(StartLiveInput(), 0);
    Run(2);
    // Play pressed during live input stops that mode first and notes it in savedEngineState, which
    // is how the end of play can lead back to it.
    TogglePlay(0);
    EXPECT_EQ(liveInputMode.load(), 0) << "live input stops for play";
    EXPECT_EQ(savedEngineState, kEngineLiveInput);
    // The stop ran the play button, which played.
    EXPECT_EQ(engineState.load(), kEngineMtPlay);
    StopEngine(kStopEndOfPlay);
    EXPECT_EQ(engineState.load(), kEngineLiveInput) << "live input again after play";
    EXPECT_EQ(liveInputMode.load(), 1);
    // The entries live on this stack frame and live input is running again, so the list is
    // detached under the lock before the test returns.
    std::lock_guard<plat::Lock> hold(editDataLock);
    mtEntryLists[0][1] = nullptr;
    mtEntryCount[0][1] = 0;
}

}  // namespace
