// The ruler's labels in each display mode: where they fall, what they read
// and how far apart they stay.
#include "tests/views/mt_fixture.h"

#include <chrono>
#include <string>

#include "app/preferences.h"
#include "sync/tempo_map.h"
#include "sync/time_formats.h"

namespace {

class MtRuler : public MtFixture {
protected:
    void SetUp() override {
        MtFixture::SetUp();
        sessionSampleRate = 44100;
        zeroLocate = 0;
        prefs.defaultTempo = 120000;
        prefs.defaultNumerator = prefs.defaultDenominator = 4;
        prefs.defaultTicksPerQuarterX10 = 4800;
        ResetTempoMap();
    }
    void TearDown() override {
        SetTimeDisplayMode(kDisplayTime);
        SetSmpteStartOffset(SmpteOffset{});
        zeroLocate = 0;
        ResetTempoMap();
        MtFixture::TearDown();
    }
    static void draw(std::int32_t mode, std::uint32_t spp, std::uint32_t origin) {
        SetTimeDisplayMode(mode);
        mtView.samplesPerPixel = spp;
        mtView.originSample = origin;
        mtView.skipRuler = 0;
        DrawTimelineRuler(0);
    }
    // Labels inside the strip, as (offset from the lanes' left, text).
    static std::vector<std::pair<std::int32_t, std::string>> shown() {
        std::vector<std::pair<std::int32_t, std::string>> out;
        for (std::int32_t i = 0; i < mtRulerLabels.count; ++i)
            if (mtRulerLabels.x[i] >= mtView.lanesLeftX) out.push_back({mtRulerLabels.x[i] - mtView.lanesLeftX, mtRulerLabels.text[i]});
        return out;
    }
    static std::int32_t smallestGap() {
        std::int32_t gap = 1 << 30;
        for (std::int32_t i = 1; i < mtRulerLabels.count; ++i) gap = std::min(gap, mtRulerLabels.x[i] - mtRulerLabels.x[i - 1]);
        return gap;
    }
};

TEST_F(MtRuler, ClockLabelsStepFromTheZeroLocateAndDashBeforeIt) {
    zeroLocate = 44100;
    draw(kDisplayTime, 64, 22050);
    const auto labels = shown();
    ASSERT_GE(labels.size(), 3u);
    bool sawZero = false;
    for (const auto& [dx, text] : labels) {
        SCOPED_TRACE(text);
        // Every label sits on a whole 200 ms step from the zero locate.
        const std::uint64_t s = 22050 + std::uint64_t(dx) * 64;
        const std::int64_t fromZero = std::int64_t(s) - 44100;
        const std::int64_t stepSamples = 8820;
        const std::int64_t off = ((fromZero % stepSamples) + stepSamples) % stepSamples;
        EXPECT_TRUE(off < 64 || off > stepSamples - 64) << dx;
        if (fromZero < -63) {
            EXPECT_EQ(text, "-:--:--");
        }
        if (dx == (44100 - 22050) / 64) {
            EXPECT_EQ(text, "00:00:00 .000");
            sawZero = true;
        }
    }
    EXPECT_TRUE(sawZero);
    EXPECT_EQ(labels.back().second.size(), 13u);
}

TEST_F(MtRuler, ClockLabelsLoseTheirMillisecondsFrom512SamplesAPixel) {
    struct Case {
        std::uint32_t spp;
        std::size_t length;
        std::int32_t gap;
    };
    for (const Case& c : {Case{511, 13, 110}, Case{512, 8, 60}, Case{64, 13, 110}, Case{65536, 8, 60}}) {
        SCOPED_TRACE(c.spp);
        draw(kDisplayTime, c.spp, 0);
        ASSERT_GE(mtRulerLabels.count, 2);
        EXPECT_EQ(std::string(mtRulerLabels.text[0]).size(), c.length);
        EXPECT_GE(smallestGap(), c.gap);
    }
}

TEST_F(MtRuler, SmpteLabelsShowTheStartOffsetAtSampleZeroAndIgnoreTheZeroLocate) {
    SmpteOffset offset{};
    offset.hours = 1;
    SetSmpteStartOffset(offset);
    zeroLocate = 44100;
    draw(kDisplaySmpte, 256, 0);
    ASSERT_GE(mtRulerLabels.count, 2);
    EXPECT_EQ(mtRulerLabels.x[0], mtView.lanesLeftX);
    EXPECT_STREQ(mtRulerLabels.text[0], "01:00:00:00 .00");
    EXPECT_GE(smallestGap(), 110);
}

TEST_F(MtRuler, SampleLabelsStayAHundredPixelsApart) {
    for (std::uint32_t spp : {1u, 3u, 64u, 4096u, 2097152u}) {
        SCOPED_TRACE(spp);
        draw(kDisplaySamples, spp, 0);
        ASSERT_GE(mtRulerLabels.count, 2);
        EXPECT_GE(smallestGap(), 100);
        EXPECT_EQ(std::string(mtRulerLabels.text[0]).size(), 10u);
    }
    zeroLocate = 5000;
    draw(kDisplaySamples, 16, 0);
    EXPECT_STREQ(mtRulerLabels.text[0], "-:--:--");
}

// Past the timeline's end every position converts to the end itself; a walk
// that kept stepping there drew one tick millions of times (seconds per draw).
TEST_F(MtRuler, AtTheTimelinesEndTheWalkStops) {
    for (const std::int32_t mode : {kDisplayTime, kDisplaySmpte}) {
        SCOPED_TRACE(mode);
        const auto start = std::chrono::steady_clock::now();
        draw(mode, 64, kTimelineEnd - 20000);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        ASSERT_GE(mtRulerLabels.count, 1);
        EXPECT_LE(mtRulerLabels.x[mtRulerLabels.count - 1], mtView.lanesLeftX + 20000 / 64);
    }
}

TEST_F(MtRuler, ABeatsGridStartingMidMeasureWaitsForTheDownbeat) {
    // 4/4 at 120: a beat is 22050 samples, 21 pixels at 1024 a pixel; the view starts on beat 2.
    draw(kDisplayTempo, 1024, 22050 + 100);
    const auto labels = shown();
    ASSERT_GE(labels.size(), 2u);
    EXPECT_EQ(labels.front().second, "00002>01>");
    EXPECT_EQ(labels.front().first, std::int32_t((88200 - 22050 - 100) / 1024));
}

TEST_F(MtRuler, AMeasurePast99998ReadsAsAnArrow) {
    // One eighth a measure: measure 99999 starts at 99998 x 11025 samples.
    TakeTempoWords(120000, 1, 8, 4800);
    draw(kDisplayTempo, 16384, 11025u * 99990);
    ASSERT_FALSE(shown().empty());
    EXPECT_EQ(shown().front().second, "99991>");
    // The map counts no further than measure 99999, which no longer reads as a number.
    draw(kDisplayTempo, 16384, 11025u * 99998 + 5);
    ASSERT_FALSE(shown().empty());
    EXPECT_EQ(shown().front().second, ">");
}

TEST_F(MtRuler, ASkippedRulerLeavesTheStripAlone) {
    draw(kDisplayTime, 64, 0);
    ASSERT_GT(mtRulerLabels.count, 0);
    mtRulerLabels.count = 0;
    mtView.skipRuler = 1;
    DrawTimelineRuler(0);
    EXPECT_EQ(mtRulerLabels.count, 0);
    mtView.skipRuler = 0;
}

}  // namespace
