// Entry binding and the refill: ramp constants, rate ratios and their range
// check, silence before an entry, touching entries, soft edges with the
// overlap of the next entry, rate-converted and reversed entries, missing
// files and repositioning.
#include "source_fixture.h"

#include <algorithm>

namespace {

// The product is taken in 64 bits, since a 24-bit sample times unity (0x100000) does not fit a
// 32-bit word. The shift rounds towards minus infinity: -1 at gain 526 gives -1, not 0.
std::int32_t q20(std::int32_t sample, std::int64_t gain) {
    return static_cast<std::int32_t>((static_cast<std::int64_t>(sample) * gain) >> 20);
}

}  // namespace

TEST(SoftEdgeRamp, IntervalAndStepFromTheEdgeLength) {
    struct Case {
        std::uint32_t length, interval;
        std::int32_t step;
    };
    // Each step is 525338 * interval / length, rounded up: 525338 / 1000 = 525.3 gives 526, while
    // a length of 1 divides evenly. At 105068, five times the length is 525340, just over 525338;
    // the interval is then 6 and the step 6 * 525338 / 105068 = 29.9999, rounded up to 30.
    const Case cases[] = {{1000, 1, 526}, {200000, 6, 16}, {100000, 1, 6}, {105068, 6, 30}, {1, 1, 525338}};
    for (const Case& c : cases) {
        const SoftEdgeRamp r = SoftEdgeRampFor(c.length);
        EXPECT_EQ(r.interval, c.interval) << c.length;
        EXPECT_EQ(r.step, c.step) << c.length;
    }
}

TEST_F(SourceTest, RateRatioAndItsRangeCheck) {
    struct Case {
        std::uint32_t fileRate, engineRate;
        std::int32_t variSpeed;
        std::uint32_t ratio;  // 0: out of range, stop reason 11
    };
    // The ratio counts 100000000 as unity and drops the fraction. A variSpeed of -1 leaves it to
    // the two rates alone, while 0 is a real value and out of range. The lower limit lies above
    // 9000000 and no higher than 9375000. The last row comes to 24 * 2 * 100000000 = 4800000000,
    // over the 4294967295 a 32-bit word can hold.
    const Case cases[] = {
        {48000, 44100, -1, 108843537},   {44100, 44100, 200000000, 200000000}, {44100, 48000, -1, 91875000},
        {192000, 44100, -1, 435374149},  {44100, 44100, 9000000, 0},           {44100, 44100, 0, 0},
        {0, 44100, -1, 0},               {44100, 0, -1, 0},                    {44100, 44100, 9375000, 9375000},
        {192000, 8000, 200000000, 0},  // does not fit the word
    };
    for (const Case& c : cases) {
        // Without this the reason set by a refused case would still stand and fail the next
        // accepted one.
        engineStopReason = kStopNone;
        EXPECT_EQ(EntryRateRatio(c.fileRate, c.engineRate, c.variSpeed), c.ratio) << c.fileRate << " " << c.variSpeed;
        EXPECT_EQ(engineStopReason.load(), c.ratio == 0 ? kStopRateOutOfRange : kStopNone);
    }
}

TEST_F(SourceTest, EntryConverterSetUpFollowsFileRateAndVariSpeed) {
    struct Case {
        std::uint32_t fileRate;
        std::int32_t variSpeed;
        std::uint32_t ratio, down, warmUp;
        std::int32_t lowpassOn;
        std::int32_t stop;
    };
    // down is the ratio divided by 10000 with the fraction dropped: 108843537 gives 10884. The
    // last two rows both leave a ratio of 0, so only the stop reason tells a unity entry from a
    // refused rate.
    const Case cases[] = {
        {48000, -1, 108843537, 10884, 4, 1, kStopNone},
        {44100, 200000000, 200000000, 20000, 2, 1, kStopNone},
        {44100, -1, 0, 0, 0, 0, kStopNone},  // unity: no converter
        {44100, 9000000, 0, 0, 0, 0, kStopRateOutOfRange},
    };
    std::int32_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fileRate << " " << c.variSpeed);
        engineStopReason = kStopNone;
        const std::string path = writeFile("f" + std::to_string(n) + ".wav", 1, c.fileRate, 10000);
        entry(n, 0, region(path, 0, 10000), -1, -1, c.variSpeed);
        playTracks({n});
        PositionTrackSources(0);
        const ResamplerState& s = trackSources[n].main.resampler;
        EXPECT_EQ(s.ratio, c.ratio);
        EXPECT_EQ(s.down, c.down);
        EXPECT_EQ(s.warmUp, c.warmUp);
        EXPECT_EQ(s.lowpassOn, c.lowpassOn);
        EXPECT_EQ(engineStopReason.load(), c.stop);
        ++n;
    }
}

TEST_F(SourceTest, EntryTenSecondsInGetsSilenceAt12288FramesPerCall) {
    const std::string path = writeFile("a.wav", 1, 44100, 20000);
    entry(0, 441000, region(path, 0, 20000));
    playTracks({0});
    PositionTrackSources(0);
    // 35 calls cover 35 * 12288 = 430080 frames, all before the entry at 441000. drain empties the
    // ring each time, so the size is what a single call added.
    for (std::uint32_t call = 0; call < 35; ++call) {
        RefillSourceBuffers(-1, 0);
        const std::vector<StereoFrame> got = drain(0);
        ASSERT_EQ(got.size(), 12288u) << "call " << call;
        ASSERT_TRUE(std::all_of(got.begin(), got.end(), [](const StereoFrame& f) { return f.left == 0 && f.right == 0; }));
    }
    RefillSourceBuffers(-1, 0);
    const std::vector<StereoFrame> got = drain(0);
    ASSERT_EQ(got.size(), 12288u);
    // 441000 - 430080 = 10920: this call has to change from silence to the file inside its block,
    // with file frame 0 at index 10920 and 1368 frames of the entry after it.
    const std::uint32_t silence = 441000 - 35 * 12288;
    EXPECT_EQ(got[silence - 1].left, 0);
    for (std::uint32_t i = silence; i < got.size(); ++i)
        ASSERT_EQ(got[i].left, patternFrame(1, i - silence).left) << i;
    EXPECT_EQ(sourceEnded[0].load(), 0);
}

TEST_F(SourceTest, TouchingEntriesFollowInOneCallAndTheTrackEndsOnce) {
    const std::string a = writeFile("a.wav", 1, 44100, 5000);
    const std::string b = writeFile("b.wav", 2, 44100, 5000);
    entry(0, 0, region(a, 0, 1000));
    entry(0, 1000, region(b, 500, 2500));
    playTracks({0});
    PositionTrackSources(0);
    RefillSourceBuffers(-1, 0);
    const std::vector<StereoFrame> got = drain(0);
    ASSERT_EQ(got.size(), 3000u);
    for (std::uint32_t i = 0; i < 3000; ++i) {
        // Region b starts at file frame 500, so index 1000 wants frame 500 and index 2999 wants
        // frame 2499; the region's end, 2500, is not played.
        const StereoFrame want = i < 1000 ? patternFrame(1, i) : patternFrame(2, 500 + i - 1000);
        ASSERT_EQ(got[i].left, want.left) << i;
        ASSERT_EQ(got[i].right, want.right) << i;
    }
    EXPECT_EQ(sourceEnded[0].load(), 1);
    EXPECT_EQ(endedSourceCount.load(), 1);
    RefillSourceBuffers(-1, 1);  // an ended track is skipped, even with an empty ring
    EXPECT_EQ(drain(0).size(), 0u);
    EXPECT_EQ(endedSourceCount.load(), 1);
    // The last refill ran with the underrun check on and the ring empty, so this also shows that
    // an ended track does not count as an underrun.
    EXPECT_EQ(engineStopReason.load(), kStopNone);
}

// Entry 1 fades out over its tail while entry 2's lead-in fades in: the two
// streams add, and entry 2 then continues where the overlap reader got to.
TEST_F(SourceTest, SoftEdgesCrossfadeThroughTheOverlapReader) {
    const std::string a = writeFile("a.wav", 1, 44100, 30000);
    const std::string b = writeFile("b.wav", 2, 44100, 30000);
    // The edges read outside the regions, so both files must be longer: the fade-out takes a up to
    // frame 20999, past the region's end at 20000, and the lead-in takes b from frame 4000, before
    // its start at 5000.
    entry(0, 0, region(a, 0, 20000), -1, 1000);
    entry(0, 20000, region(b, 5000, 25000), 1000, -1);
    playTracks({0});
    PositionTrackSources(0);
    const std::vector<StereoFrame> got = playOut(0);
    ASSERT_EQ(got.size(), 40000u);
    for (std::uint32_t t = 0; t < 40000; ++t) {
        std::int32_t left = 0, right = 0;
        if (t < 21000) {
            const StereoFrame f = patternFrame(1, t);
            // The gain falls by 526 a frame and would pass zero after 1994 frames (1994 * 526 =
            // 1048844, over 1048576), so the max holds it at 0 for the last few.
            const std::int64_t g = t < 19000 ? 0x100000 : std::max<std::int64_t>(0, 0x100000 - std::int64_t(t - 19000) * 526);
            left += q20(f.left, g);
            right += q20(f.right, g);
        }
        if (t >= 19000) {
            const StereoFrame f = patternFrame(2, 5000 + t - 20000);
            // This mirrors the fade-out, so the two gains add up to unity through the overlap:
            // 526000 and 522576 at position 20000. Each stream is rounded before the sum; rounding
            // the sum once could differ by one.
            const std::int64_t g = std::min<std::int64_t>(0x100000, std::int64_t(t - 19000) * 526);
            left += q20(f.left, g);
            right += q20(f.right, g);
        }
        ASSERT_EQ(got[t].left, left) << "position " << t;
        ASSERT_EQ(got[t].right, right) << "position " << t;
    }
}

// A 48 kHz file in the 44.1 kHz session, and a reversed entry; each gives
// exactly its span of frames.
TEST_F(SourceTest, ConvertedAndReversedEntriesDeliverTheirSpans) {
    const std::string a = writeFile("a48.wav", 1, 48000, 48000);
    const std::string b = writeFile("b.wav", 2, 44100, 30000);
    entry(0, 0, region(a, 0, 48000));
    entry(1, 100, region(b, 2000, 22000), -1, -1, -1, 1);
    playTracks({0, 1});
    PositionTrackSources(0);
    const std::uint32_t span = trackSources[0].sourceEnd - trackSources[0].sourceStart;
    EXPECT_EQ(span, 44100u);
    const std::vector<StereoFrame> converted = playOut(0);
    EXPECT_EQ(converted.size(), span);
    const std::vector<StereoFrame> reversed = playOut(1);
    // The entry starts at 100, so 100 frames come before it. It then runs backwards from the
    // region's last frame, 21999, down to 2000 at k = 19999.
    ASSERT_EQ(reversed.size(), 100u + 20000u);
    for (std::uint32_t k = 0; k < 20000; ++k) {
        ASSERT_EQ(reversed[100 + k].left, patternFrame(2, 21999 - k).left) << k;
        ASSERT_EQ(reversed[100 + k].right, patternFrame(2, 21999 - k).right) << k;
    }
}

TEST_F(SourceTest, MissingFilePlaysSilenceAndTheNextEntryStillPlays) {
    const std::string a = writeFile("a.wav", 1, 44100, 5000);
    const std::string b = writeFile("b.wav", 2, 44100, 5000);
    const std::int32_t ra = region(a, 0, 1000);
    entry(0, 0, ra);
    entry(0, 1000, region(b, 0, 1000));
    // Changed before positioning, so the entry keeps its 1000 frames on the track but has no file
    // to read. Its silence must fill that length exactly, or the next entry would come at the
    // wrong place.
    soundFileTable[regionTable[ra].file].streamHandle = kMissingFileHandle;
    playTracks({0});
    PositionTrackSources(0);
    const std::vector<StereoFrame> got = playOut(0);
    ASSERT_EQ(got.size(), 2000u);
    for (std::uint32_t i = 0; i < 1000; ++i) ASSERT_EQ(got[i].left, 0) << i;
    for (std::uint32_t i = 1000; i < 2000; ++i) ASSERT_EQ(got[i].left, patternFrame(2, i - 1000).left) << i;
}

TEST_F(SourceTest, PlayStartingInsideAFadeInStartsAtThatGainWithoutALeadIn) {
    const std::string a = writeFile("a.wav", 1, 44100, 30000);
    entry(0, 10000, region(a, 5000, 20000), 1000, -1);
    playTracks({0});
    PositionTrackSources(10300);  // 300 samples after the entry's edge
    const SourceReader& r = trackSources[0].main;
    EXPECT_EQ(r.fadeInActive, 1);
    // The gain counts from kSoftEdgeGain at the entry's edge, not from zero at the start of a
    // lead-in: 300 frames later it is 157800 higher.
    EXPECT_EQ(r.fadeInGain, 300 * 526 + kSoftEdgeGain);
    EXPECT_EQ(r.fadeInStart, 10300u);
    EXPECT_EQ(r.readStart, 5300u);
    const std::vector<StereoFrame> got = playOut(0);
    ASSERT_EQ(got.size(), 15000u - 300u);
    EXPECT_EQ(got[0].left, q20(patternFrame(1, 5300).left, 300 * 526 + kSoftEdgeGain));
}

TEST_F(SourceTest, RepositionKeepsTheQueuedLeadAndContinuesAfterIt) {
    const std::string a = writeFile("a.wav", 1, 44100, 100000);
    entry(0, 0, region(a, 0, 100000));
    playTracks({0});
    PositionTrackSources(0);
    RefillSourceBuffers(-1, 0);
    RefillSourceBuffers(-1, 0);
    // The ring position is in bytes, 8 for a frame of two 32-bit samples, while trackMixPosition
    // counts frames. Both have to move to look like a mix that took 1000.
    ringReadPos[0] = 1000 * 8;  // the mix took 1000 frames
    trackMixPosition[0] = 1000;
    RepositionTrackSource(0, -1);
    // framesQueued counts from the play start, not from the ring's read position: 1000 taken plus
    // 8192 kept is 9192. The next refill must go on from there, and the sample check below would
    // show a gap or a repeat at the join.
    EXPECT_EQ(trackSources[0].main.framesQueued, 1000u + 8192u);
    EXPECT_EQ(TrackSourceRingFill(0), 8192u * 8);
    RefillSourceBuffers(-1, 0);
    const std::vector<StereoFrame> got = drain(0);
    ASSERT_EQ(got.size(), 8192u + 12288u);
    for (std::uint32_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i].left, patternFrame(1, 1000 + i).left) << i;
}

TEST_F(SourceTest, NearlyEmptyRingStopsPlayButNeverARender) {
    const std::string a = writeFile("a.wav", 1, 44100, 50000);
    entry(0, 0, region(a, 0, 50000));
    playTracks({0});
    struct Case {
        std::int32_t underrunCheck;
        std::int32_t stop;
    };
    // The stopping case has to come last: its reason stays set and is what blocks the refill after
    // the loop.
    for (const Case& c : {Case{0, kStopNone}, Case{1, kStopSourceUnderrun}}) {
        engineStopReason = kStopNone;
        PositionTrackSources(0);
        RefillSourceBuffers(-1, c.underrunCheck);
        EXPECT_EQ(engineStopReason.load(), c.stop);
        EXPECT_EQ(drain(0).size(), c.stop == kStopNone ? 12288u : 0u);
    }
    RefillSourceBuffers(-1, 0);  // once a reason is set, refills do nothing
    EXPECT_EQ(drain(0).size(), 0u);
}
