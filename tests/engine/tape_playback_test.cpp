// Play with track 0 listening to input pair 1 while it also has MultiTrack
// material, in tape style: outside a punch its playback replaces the input
// (mode 2) or joins it (mode 3) on output pair 1, and the track still counts
// as consumed when its material has played, so play can end by itself.
#include "engine_play_fixture.h"

#include "engine/recording.h"
#include "tests/support/sound_file_bytes.h"

namespace {

constexpr std::int16_t kInputLevel = 1000;  // every input sample, 16 bits
// Long enough that the input, which arrives a preloaded and a primed play ring
// late, meets the material well before it ends.
constexpr std::uint32_t kMaterialFrames = 16 * kFrames;
constexpr std::int32_t kCycles = 20;

class TapePlaybackPlay : public EnginePlay {
protected:
    std::vector<StereoFrame> live;

    // Track 0's whole material queued in its ring once play has positioned it.
    static void FeedMaterial() {
        EnginePlay::FeedFilledRings();
        ringReadPos[0] = 0;
        ringWritePos[0].store(kMaterialFrames * 8, std::memory_order_release);
        if (sourceEnded[0].exchange(1) == 0) ++endedSourceCount;
    }

    void SetUp() override {
        EnginePlay::SetUp();
        std::vector<std::uint8_t> samples;
        for (std::uint32_t i = 0; i < 2 * 16 * kFrames; ++i)
            zvtest::putLittle(samples, static_cast<std::uint16_t>(kInputLevel), 2);
        zvtest::writeSoundFile(folder + "/in_01.wav", false, 48000, 16, 2, samples);
        prefs.waveInIds[0] = 0;
        prefs.inPreloadBuffers = 2;
        mixerStaticParams[0][kInParamSource] = 1;
    }

    void TearDown() override {
        monitorMode = 0;
        EnginePlay::TearDown();
    }
};

TEST_F(TapePlaybackPlay, OutsideAPunchTheLiveTrackPlaysItsMaterialAndIsConsumedAtItsEnd) {
    for (const std::int32_t mode : {2, 3}) {
        SCOPED_TRACE(mode);
        SetUp();
        monitorMode = mode;
        FillTrack(1, [](std::uint32_t) { return StereoFrame{0, 0}; });
        rings[0].assign(kTrackSourceRingBytes / 8, StereoFrame{});
        for (std::uint32_t i = 0; i < kMaterialFrames; ++i) rings[0][i] = Pattern(i);
        {
            std::lock_guard<plat::Lock> hold(editDataLock);
            entries[0][0].end = kMaterialFrames;
        }
        trackSourcesPositionedHook = FeedMaterial;
        trackSourceRings[0].playRing = rings[0].data();
        trackSourceRings[0].playRingEnd = rings[0].data() + rings[0].size();
        // The test's rings stand in for the track's buffers, its live ring too.
        live.assign(kLiveTrackRingBytes / 8, StereoFrame{});
        trackSourceRings[0].liveRing = live.data();
        trackSourceRings[0].liveRingEnd = live.data() + live.size();
        ASSERT_EQ(StartMultiTrackPlay(kEngineMtPlay), 0);
        ASSERT_EQ(trackPlayedLive[0], 1) << "the live strip plays track 0's material";
        for (std::int32_t cycle = 0; cycle < kCycles; ++cycle) {
            for (std::int32_t i = 0; i < 4; ++i) RunPlayMixCycles();
            plat::advanceAudioClock(kFrames);
            DrainWaveCallbackQueue();
            ASSERT_EQ(engineStopReason.load(), 0);
        }
        EXPECT_EQ(trackAtEnd[0], 1);
        EXPECT_EQ(tracksAtEnd, activePlayTrackCount) << "every play track consumed: play may end";
        RequestEngineStop();
        ASSERT_EQ(engineState.load(), 0);
        const std::vector<std::int32_t> out = ReadWavData(folder + "/out_01.wav");
        ASSERT_GE(out.size(), std::size_t{2} * (kMaterialFrames + kFrames));
        const std::int32_t input = std::int32_t{kInputLevel} << 8;
        // Mode 3 hears the input from the frame it first arrived on; mode 2 never.
        std::uint32_t firstHeard = kMaterialFrames, wrong = 0;
        for (std::uint32_t i = 0; i < kMaterialFrames; ++i) {
            const StereoFrame p = Pattern(i);
            const bool alone = out[2 * i] == Clip16(p.left) && out[2 * i + 1] == Clip16(p.right);
            const bool joined = out[2 * i] == Clip16(p.left + input) && out[2 * i + 1] == Clip16(p.right + input);
            if (joined && !alone && firstHeard == kMaterialFrames) firstHeard = i;
            if (!(firstHeard == kMaterialFrames ? alone : joined)) ++wrong;
        }
        EXPECT_EQ(wrong, 0u);
        if (mode == 2) EXPECT_EQ(firstHeard, kMaterialFrames) << "mode 2: the input is never heard";
        else EXPECT_LE(firstHeard, 2 * preloadCount * kFrames) << "mode 3: the input joins the playback";
        // After the material: silence in mode 2, the input alone in mode 3.
        const std::int32_t after = mode == 2 ? 0 : kInputLevel;
        for (std::uint32_t i = kMaterialFrames; i < kMaterialFrames + kFrames; ++i) {
            ASSERT_EQ(out[2 * i], after) << i;
            ASSERT_EQ(out[2 * i + 1], after) << i;
        }
        TearDown();
    }
}

}  // namespace
