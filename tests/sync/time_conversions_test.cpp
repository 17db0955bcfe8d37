// Conversions between samples and time code, clock time and milliseconds, and
// the two setters, at the rates and codes a session uses.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/fkey_layouts.h"
#include "sync/time_formats.h"

namespace {

// Sets the frame rate code and the start offset for the length of a scope. It has to be a named
// variable, as a temporary would undo the change at once. The old code comes back at the end, but
// the offset returns to zero, whatever it was before.
struct Code {
    explicit Code(FrameRateCode code, SmpteOffset offset = {}) {
        before_ = frameRateCode;
        StoreFrameRateCode(code);
        SetSmpteStartOffset(offset);
    }
    ~Code() {
        StoreFrameRateCode(before_);
        SetSmpteStartOffset(SmpteOffset{});
    }
    FrameRateCode before_;
};

std::string text(const SmpteTime& t) {
    char s[48];
    std::snprintf(s, sizeof s, "%02u:%02u:%02u:%02u.%02u", t.hours, t.minutes, t.seconds, t.frames, t.subframes);
    return s;
}

SmpteTime code(std::uint32_t h, std::uint32_t m, std::uint32_t s, std::uint32_t f, std::uint32_t sub = 0) {
    // The fields run from the smallest unit up, after a total frame count left at 0.
    // SmpteToSamples works from the label fields, so the total need not be filled in.
    return SmpteTime{0, sub, f, s, m, h};
}

TEST(TimeConversions, SamplesShowAsTimeCodeAtEachRate) {
    struct Case {
        const char* what;
        FrameRateCode code;
        SmpteOffset offset;
        std::uint32_t samples, rate;
        std::int32_t isLength;
        const char* shown;
    };
    constexpr std::uint32_t kDay = 24 * 3600;
    // At 29.97 one second is 29.97 frames, and 0.97 of a frame is 77 of its 80 subframes. A
    // position wraps at 24 hours and includes the offset; a length does neither, so 25 hours stay
    // 25 despite the hour of offset. A rate of 0 gives zeros instead of a division by zero.
    const Case cases[] = {
        {"one second at 30", 1, {}, 44100, 44100, 0, "00:00:01:00.00"},
        {"29.97 pulls the second down", 3, {}, 44100, 44100, 0, "00:00:00:29.77"},
        {"an hour of offset at sample 0", 1, {0, 0, 0, 0, 1}, 0, 44100, 0, "01:00:00:00.00"},
        {"a frame of offset wraps the day", 1, {0, 1, 0, 0, 0}, (kDay * 30 - 1) * 1470, 44100, 0, "00:00:00:00.00"},
        {"a length keeps 25 hours", 1, {0, 0, 0, 0, 1}, 25 * 3600 * 44100u, 44100, 1, "25:00:00:00.00"},
        {"25 frames at 48 kHz", 5, {}, 48000 + 1920 * 3, 48000, 0, "00:00:01:03.00"},
        {"no rate shows zero", 1, {}, 44100, 0, 0, "00:00:00:00.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Code use(c.code, c.offset);
        SmpteTime t{};
        SamplesToSmpte(c.samples, c.rate, &t, c.isLength);
        EXPECT_EQ(text(t), c.shown);
    }
}

TEST(TimeConversions, DropFrameNumberingSkipsTwoLabelsAMinuteButEveryTenth) {
    Code use(4);
    struct Case {
        std::uint32_t totalFrames;
        const char* shown;
    };
    // Frame 1800 takes label 02 because 00 and 01 are skipped. Ten minutes skip nine pairs, 18000
    // - 18 = 17982 frames, and an hour is six times that.
    const Case cases[] = {{1799, "00:00:59:29.00"}, {1800, "00:01:00:02.00"}, {17981, "00:09:59:29.00"},
                          {17982, "00:10:00:00.00"}, {107892, "01:00:00:00.00"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.totalFrames);
        SmpteTime t{};
        SamplesToSmpte(FramesToSamples(c.totalFrames, 44100), 44100, &t, 0);
        EXPECT_EQ(t.totalFrames, c.totalFrames);
        EXPECT_EQ(text(t), c.shown);
    }
    // The label 1:59:29 would be frame 3599 without skipping; two labels are gone by then, leaving
    // 3597.
    const std::uint32_t first = SmpteToSamples(code(0, 1, 59, 29), 44100);
    EXPECT_EQ(SamplesToFrames(first, 44100), 3597u);
    EXPECT_EQ(SamplesToFrames(first - 1, 44100), 3596u);
}

TEST(TimeConversions, EveryFrameOfTwoHoursAtDropFrameComesBackWithItsSubframes) {
    Code use(4);
    for (std::uint32_t rate : {44100u, 48000u}) {
        SCOPED_TRACE(rate);
        const std::uint32_t half = rate / 60;  // about half a frame
        std::uint32_t bad = 0;
        for (std::uint32_t f = 0; f < 2 * 107892; ++f) {
            const std::uint32_t start = FramesToSamples(f, rate);
            // The start must be the very first sample of its frame, so the sample before it has to
            // belong to another. Frame 0 has no sample before it, and 0 - 1 would wrap round.
            if (SamplesToFrames(start, rate) != f || (start > 0 && SamplesToFrames(start - 1, rate) == f)) ++bad;
            for (std::uint32_t s : {start, start + half}) {
                SmpteTime t{}, again{};
                SamplesToSmpte(s, rate, &t, 0);
                SamplesToSmpte(SmpteToSamples(t, rate), rate, &again, 0);
                // The labels are compared, not the samples: several samples share one subframe, so
                // the way back may land on another of them. Failures are counted, giving one
                // result per rate.
                if (text(t) != text(again)) ++bad;
            }
        }
        EXPECT_EQ(bad, 0u);
    }
}

TEST(TimeConversions, TimesBeforeTheOffsetWrapThroughTheDay) {
    Code use(1, SmpteOffset{0, 0, 0, 0, 1});
    EXPECT_EQ(SmpteToSamples(code(1, 0, 0, 0), 44100), 0u);
    // Half past midnight is 23.5 hours after an offset of one o'clock.
    EXPECT_EQ(SmpteToSamples(code(0, 30, 0, 0), 44100), 23u * 3600 * 44100 + 30 * 60 * 44100);
}

TEST(TimeConversions, InverseSearchesSaturateAndStayFewStepsWithPullDown) {
    {
        Code use(4);
        // An hour in, the first sample of each frame is found a step or two from the estimate.
        for (std::uint32_t f : {107892u, 215784u, 2300000u}) {
            const std::uint32_t s = FramesToSamples(f, 48000);
            EXPECT_EQ(SamplesToFrames(s, 48000), f);
            // Only the first sample of frame f can pass both checks, so a search that stops one
            // step early or late fails here.
            EXPECT_LT(SamplesToFrames(s - 1, 48000), f);
        }
        // 24 hours at 96 kHz pass 32 bits: the position stops at the end of the timeline.
        EXPECT_EQ(SmpteToSamples(code(23, 59, 59, 29), 96000), kLastTimePosition);
        EXPECT_EQ(FramesToSamples(0xFFFFFFF0u, 96000), kLastTimePosition);
    }
    // A millisecond is 44.1 samples. Rounding up to 45 lets it convert back to 1, where 44 would
    // read as 0.
    EXPECT_EQ(MsToSamples(1, 44100), 45u);
    EXPECT_EQ(SamplesToMs(45, 44100), 1u);
    EXPECT_EQ(MsToSamples(0xFFFFFFFFu, 96000), kLastTimePosition);
    ClockTime t{};
    SamplesToTime(44100 * 3723 + 441 * 5, 44100, &t);
    // 3723 seconds are 1:02:03 and 2205 samples are 50 ms, packed into decimal places as 10203050.
    EXPECT_EQ(t.hours * 10000000 + t.minutes * 100000 + t.seconds * 1000 + t.milliseconds, 10203050u);
}

TEST(TimeConversions, StepsCarryAndSkipDroppedLabels) {
    struct Case {
        FrameRateCode code;
        SmpteTime from;
        bool second;
        const char* shown;
    };
    // The minute carry lands on a skipped label and moves on to 02, also when stepping by a
    // second. The tenth minute keeps its 00, and the last frame of the day wraps to zero.
    const Case cases[] = {
        {4, code(0, 0, 59, 29), false, "00:01:00:02.00"}, {4, code(0, 9, 59, 29), false, "00:10:00:00.00"},
        {1, code(23, 59, 59, 29), false, "00:00:00:00.00"}, {4, code(0, 0, 59, 0), true, "00:01:00:02.00"},
        {5, code(0, 0, 0, 24), false, "00:00:01:00.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        Code use(c.code);
        SmpteTime t = c.from;
        if (c.second) StepSmpteSecond(&t);
        else StepSmpteFrame(&t);
        EXPECT_EQ(text(t), c.shown);
    }
}

TEST(TimeConversions, SettersIgnoreTheCurrentAndOutOfRangeValues) {
    Code use(1);
    SetTimeDisplayMode(kDisplaySmpte);
    // The flag is cleared once the mode is set, so any setter below that acted on its value would
    // raise it again.
    timeDisplayFullRedraw = 0;
    SetSmpteFrameRate(1);
    SetTimeDisplayMode(kDisplaySmpte);
    SetSmpteFrameRate(0);
    SetSmpteFrameRate(11);
    SetTimeDisplayMode(4);
    SetTimeDisplayMode(-1);
    EXPECT_EQ(timeDisplayFullRedraw, 0);
    EXPECT_EQ(frameRateCode, 1);
    EXPECT_EQ(timeDisplayMode, kDisplaySmpte);
    // A new code switches to time code and takes its arithmetic.
    SetTimeDisplayMode(kDisplayTime);
    // The display was on clock time, so this shows that a new rate also changes the mode.
    SetSmpteFrameRate(6);
    EXPECT_EQ(timeDisplayMode, kDisplaySmpte);
    EXPECT_EQ(CurrentTimeFormat().framesPerSecond, 24u);
    // An unrecognised incoming rate keeps the arithmetic.
    StoreFrameRateCode(7);
    EXPECT_EQ(CurrentTimeFormat().framesPerSecond, 24u);
    // The Code object restores the rate and the offset but not the display mode, so that is put
    // back here.
    SetTimeDisplayMode(kDisplayTime);
}

}  // namespace
