// SoundFile play through the manual-clock capture device, sample for sample:
// the test runs the read-ahead and mix steps itself and serves each finished
// device buffer as the wave-done thread would.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/preferences.h"
#include "app/worker_threads.h"
#include "engine/engine_buffers.h"
#include "engine/mix_rings.h"
#include "engine/transport.h"
#include "engine/wave_driver_model.h"
#include "platform/audio/audio_config.h"
#include "platform/audio/manual_clock.h"
#include "platform/base/handles.h"
#include "platform/fs/file.h"
#include "platform/fs/paths.h"
#include "session/sound_files.h"
#include "tests/engine/captured_wav.h"
#include "tests/engine/play_settings.h"
#include "tests/support/sound_file_bytes.h"
#include "views/soundfile.h"

namespace fs = std::filesystem;

namespace {

// Checks that the frames of a sound file reach the output device unchanged, by comparing them with
// the WAV file the capture device writes. open makes a file of patternOf values and loads its
// handle and header into the global sfView; the test then sets the cursor, play start and marks;
// play starts the engine, turns it cycle by cycle and stops it; captured reads the result back.
// Capture is read only after play has returned. A test that opens several files closes each handle
// itself and sets it to 0.
constexpr std::uint32_t kBlock = 1024;

// A value per frame and side that no other frame of the file repeats.
std::int32_t patternOf(std::uint32_t frame, int side, std::uint32_t bits) {
    // Frame 0 gives -15000 on the left and -11999 on the right, and each further frame adds 7
    // until the value wraps at 30000. Values stay well below full scale, so clipping does not
    // touch them. At 24 bits the low byte holds the side, so a right sample cut down to 16 bits
    // would no longer match.
    const std::int32_t v = std::int32_t((frame * 7 + std::uint32_t(side) * 3001) % 30000) - 15000;
    return bits == 16 ? v : v * 256 + side;
}

class SoundFilePlay : public ::testing::Test {
protected:
    fs::path folder;
    void SetUp() override {
        folder = fs::temp_directory_path() / ("zv_sfplay_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                              "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        // The device and the manual clock are chosen before the buffers are allocated and before
        // any play starts, so that sound goes to the folder and time moves only when play moves
        // it.
        ASSERT_TRUE(plat::setAudioConfiguration("capture:" + folder.string()));
        plat::setManualAudioClock(true);
        UseTestPlaySettings(2, kBlock, 44100);
        engineStopReason = 0;
        engineState = 0;
        engineRunning = 0;
        // With the transport thread marked as not busy, RequestEngineStop has the engine idle by
        // the time it returns, which play checks.
        workerThreads[kTransportClockThread].busy = 0;
        ASSERT_EQ(AllocSourceBuffers(), 0);
        ASSERT_EQ(AllocDeviceBuffers(), 0);
        sfView = SoundFileViewState{};
    }
    void TearDown() override {
        // The engine has to stop before the file it reads and the buffers it mixes into are taken
        // away.
        RequestEngineStop();
        if (sfView.info.handle != 0) plat::closeHandle(sfView.info.handle);
        sfView = SoundFileViewState{};
        FreeSourceBuffers();
        FreeDeviceRings();
        plat::setManualAudioClock(false);
        fs::remove_all(folder);
    }
    // The view holds a file of frames x channels of the pattern, the last frame replaced by `last` when given.
    void open(std::uint32_t rate, std::uint32_t bits, std::uint32_t channels, std::uint32_t frames,
              const std::vector<std::int32_t>& first = {}) {
        std::vector<std::uint8_t> data;
        for (std::uint32_t f = 0; f < frames; ++f)
            for (std::uint32_t c = 0; c < channels; ++c) {
                std::int32_t v = patternOf(f, int(c), bits);
                // The values in first replace the leading samples in file order, left before
                // right: {-32768, 5} sets both sides of frame 0 and leaves the rest to the
                // pattern.
                if (f * channels + c < first.size()) v = first[f * channels + c];
                zvtest::putLittle(data, std::uint32_t(v), int(bits / 8));
            }
        const fs::path p = folder / "play.wav";
        zvtest::writeSoundFile(p.string(), false, rate, bits, channels, data);
        const std::string path = plat::programPathFromHostPath(p.string());
        std::snprintf(sfView.path, sizeof sfView.path, "%s", path.c_str());
        sfView.info = SoundFileInfo{};
        sfView.info.handle = plat::createFile(path, plat::kGenericRead, plat::kShareRead | plat::kShareWrite,
                                              plat::kOpenExisting, 0);
        ASSERT_NE(sfView.info.handle, plat::kInvalidFile);
        ReadSoundFileHeader(&sfView.info);
        // An offset above 0 shows that the header was recognised and the data found behind it.
        ASSERT_GT(sfView.info.dataOffset, 0);
        sfView.fileRate = sfView.info.sampleRate;
        sfView.fileBits = sfView.info.bits;
    }
    // Plays until a stop reason is set or the cycles are done; the reason it stopped with.
    std::int32_t play(std::int32_t state, std::int32_t cycles, std::uint32_t block = kBlock) {
        EXPECT_EQ(StartSoundFilePlay(state), 0);
        std::int32_t reason = 0;
        // One cycle fills the read-ahead, runs four mix steps, lets the clock pass one device
        // buffer and serves the finished buffers. The block must equal the device's buffer size,
        // or the clock would not move buffer by buffer.
        for (std::int32_t c = 0; c < cycles && reason == 0; ++c) {
            ReadAheadSoundFilePlay();
            for (std::int32_t i = 0; i < 4; ++i) RunSfPlayMixCycle();
            plat::advanceAudioClock(block);
            DrainWaveCallbackQueue();
            reason = engineStopReason.load();
        }
        // Runs also when play ended by itself, and the reason returned was read before it.
        RequestEngineStop();
        EXPECT_EQ(engineState.load(), kEngineIdle);
        return reason;
    }
    std::vector<std::int32_t> captured() const { return ReadWavData((folder / "out_01.wav").string()); }
    // Frame f of the capture as the file's value.
    static std::int32_t sampleOf(const std::vector<std::int32_t>& out, std::uint32_t f, int side, std::uint32_t bits) {
        // The capture is stereo whatever the file's channels, hence two values per frame. A deep
        // sample sits in the top 24 bits of its 32, so the shift by 8 brings back the file's
        // value.
        const std::int32_t v = out[2 * f + std::uint32_t(side)];
        return bits == 16 ? v : v >> 8;
    }
};

}  // namespace

TEST_F(SoundFilePlay, FromTheLastFramesItPlaysThemThenSilenceThenStopsAtTheEnd) {
    open(44100, 16, 2, 3000);
    sfView.cursor = sfView.playStart = 2900;
    EXPECT_EQ(play(kEngineSfPlay, 60), kStopEndReached);
    const std::vector<std::int32_t> out = captured();
    ASSERT_GE(out.size(), 2u * 2000);
    for (std::uint32_t f = 0; f < 100; ++f)
        for (int s = 0; s < 2; ++s) ASSERT_EQ(sampleOf(out, f, s, 16), patternOf(2900 + f, s, 16)) << f;
    // 100 frames were left, which is 200 values; everything from there on must be silence.
    for (std::size_t i = 200; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
}

TEST_F(SoundFilePlay, ALoopRepeatsItsRangeExactlyAcrossReadAheadSteps) {
    open(44100, 16, 2, 10000);
    sfView.markBegin = 1000;
    sfView.markEnd = 3000;
    sfView.cursor = sfView.playStart = 1000;
    // 40 device buffers: the 2000-frame loop restarts in the middle of several 12288-frame steps.
    EXPECT_EQ(play(kEngineSfLoopMarked, 40), kStopNone);
    // Only 36 of the 40 buffers are compared, so the result does not hang on how many of the last
    // ones were written before the stop.
    const std::vector<std::int32_t> out = captured();
    ASSERT_GE(out.size(), 2u * 36 * kBlock);
    // Captured frame 1999 is file frame 2999 and frame 2000 is 1000 again. A step of 12288 frames
    // holds six loops and 288 frames of the next.
    for (std::uint32_t f = 0; f < 36 * kBlock; ++f)
        for (int s = 0; s < 2; ++s) ASSERT_EQ(sampleOf(out, f, s, 16), patternOf(1000 + f % 2000, s, 16)) << f;
}

TEST_F(SoundFilePlay, TheMarkedAreaPlaysFromTheCursorInsideItElseFromItsBegin) {
    struct Case {
        std::uint32_t cursor, firstFrame;
    } cases[] = {{1500, 1500}, {500, 1000}, {1000, 1000}, {2500, 1000}};
    // A cursor at 1500 lies in the marked 1000 to 2000 and leaves 500 frames to play; 500 and 2500
    // lie outside and play all 1000 from the begin.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cursor);
        open(44100, 16, 2, 4000);
        sfView.markBegin = 1000;
        sfView.markEnd = 2000;
        sfView.cursor = sfView.playStart = c.cursor;
        EXPECT_EQ(play(kEngineSfPlayMarked, 60), kStopEndReached);
        const std::vector<std::int32_t> out = captured();
        const std::uint32_t n = 2000 - c.firstFrame;
        ASSERT_GE(out.size(), 2u * (n + kBlock));
        for (std::uint32_t f = 0; f < n; ++f) ASSERT_EQ(sampleOf(out, f, 0, 16), patternOf(c.firstFrame + f, 0, 16)) << f;
        for (std::size_t i = 2 * n; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
        plat::closeHandle(sfView.info.handle);
        // TearDown closes a handle that is not 0, so a closed one must be cleared.
        sfView.info.handle = 0;
    }
}

TEST_F(SoundFilePlay, DeepFilesPlayInThirtyTwoBitsAndSoftClippingKeepsFullScaleOff) {
    struct Case {
        std::uint32_t bits;
        std::int32_t first, expected;  // the first frame's left sample and what plays
    } cases[] = {{16, -32768, -32767}, {16, 32767, 32767}, {24, -8388608, -8388607}, {24, 8388607, 8388607}};
    // Only the lowest value changes, by one step, so that both signs reach the same magnitude; the
    // highest one passes as it is.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        SCOPED_TRACE(c.first);
        open(48000, c.bits, 2, 3000, {c.first, 5});
        sfView.cursor = sfView.playStart = 0;
        EXPECT_EQ(play(kEngineSfPlay, 60), kStopEndReached);
        const std::vector<std::int32_t> out = captured();
        ASSERT_GE(out.size(), 2u * 3000);
        EXPECT_EQ(sampleOf(out, 0, 0, c.bits), c.expected);
        // Starts at frame 1, since frame 0 holds the chosen values and not the pattern.
        for (std::uint32_t f = 1; f < 3000; ++f) ASSERT_EQ(sampleOf(out, f, 1, c.bits), patternOf(f, 1, c.bits)) << f;
        // Deep files go out in 32-bit containers with the 24 bits at the top.
        if (c.bits > 16) {
            EXPECT_EQ(out[0], c.expected * 256);
        }
        plat::closeHandle(sfView.info.handle);
        sfView.info.handle = 0;
    }
}

TEST_F(SoundFilePlay, MeterBlocksFollowTheFileRate) {
    const struct {
        std::uint32_t rate, frames;
    } cases[] = {{44100, 1024}, {48000, 1115}, {96000, 2229}};
    // A block covers the time of 1024 frames at 44100 Hz, rounded: 1024 * 48000 / 44100 is 1114.6
    // and gives 1115, and at 96000 Hz 2229.1 gives 2229. It is set by the start itself, so no
    // clock step is needed.
    for (const auto& c : cases) {
        open(c.rate, 16, 1, 500);
        sfView.cursor = sfView.playStart = 0;
        ASSERT_EQ(StartSoundFilePlay(kEngineSfPlay), 0);
        EXPECT_EQ(sfMeters.blockFrames, c.frames) << c.rate;
        RequestEngineStop();
        plat::closeHandle(sfView.info.handle);
        sfView.info.handle = 0;
    }
}

TEST_F(SoundFilePlay, BlocksThatDoNotDivideTheRingsWrapAtWholeBlocks) {
    // Set before the start, and the same 1500 goes to play as the clock step.
    prefs.outBufferSamples = 1500;
    open(44100, 16, 2, 450000);
    sfView.cursor = sfView.playStart = 0;
    // 140 blocks pass the end of the sum ring (54 blocks) and the device ring (262) of 16-bit frames.
    EXPECT_EQ(play(kEngineSfPlay, 300, 1500), kStopNone);
    const std::vector<std::int32_t> out = captured();
    ASSERT_GE(out.size(), 2u * 280 * 1500);
    // The 280 blocks compared are more than either ring holds, so a wrap in the middle of a block
    // would shift the pattern and show here.
    for (std::uint32_t f = 0; f < 280 * 1500; ++f)
        for (int s = 0; s < 2; ++s) ASSERT_EQ(sampleOf(out, f, s, 16), patternOf(f, s, 16)) << f;
}

TEST_F(SoundFilePlay, AFileShorterThanItsHeaderPlaysSilenceWhereItEnds) {
    open(44100, 16, 2, 5000);
    // The header still says 5000 frames; the data stops after 3000.
    plat::closeHandle(sfView.info.handle);
    // 44 header bytes and 3000 frames of 4 bytes. sfView.info was read before the cut and keeps
    // the old length, so play runs 4000 frames from 1000, and only the first 2000 have data.
    fs::resize_file(folder / "play.wav", 44 + 3000 * 4);
    sfView.info.handle = plat::createFile(sfView.path, plat::kGenericRead, plat::kShareRead, plat::kOpenExisting, 0);
    sfView.cursor = sfView.playStart = 1000;
    EXPECT_EQ(play(kEngineSfPlay, 60), kStopEndReached);
    const std::vector<std::int32_t> out = captured();
    ASSERT_GE(out.size(), 2u * 4000);
    for (std::uint32_t f = 0; f < 2000; ++f) ASSERT_EQ(sampleOf(out, f, 0, 16), patternOf(1000 + f, 0, 16)) << f;
    for (std::size_t i = 2 * 2000; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << "stale bytes at " << i;
}

// A pair chosen after start-up has no rings yet: the start makes them, and
// the file plays as on any other pair.
TEST_F(SoundFilePlay, APairChosenSinceStartUpGetsItsRingsWhenPlayStarts) {
    // Takes away what SetUp allocated, so the start finds no device rings.
    FreeDeviceRings();
    open(44100, 16, 2, 3000);
    sfView.cursor = sfView.playStart = 0;
    EXPECT_EQ(play(kEngineSfPlay, 60), kStopEndReached);
    const std::vector<std::int32_t> out = captured();
    ASSERT_GE(out.size(), 2u * 3000);
    for (std::uint32_t f = 0; f < 3000; ++f)
        for (int s = 0; s < 2; ++s) ASSERT_EQ(sampleOf(out, f, s, 16), patternOf(f, s, 16)) << f;
}
