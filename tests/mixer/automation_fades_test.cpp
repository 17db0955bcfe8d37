// The fade commands: counts, values and positions of the generated entries on
// the fader curve and the linear one, fades up, the XY pan's ramp.
#include <gtest/gtest.h>

#include "tests/mixer/automation_fixture.h"

namespace {

using AutomationFades = AutomationFixture;

// Runs FadeToNextAutomationEntry on the hot row's list and checks the entries it leaves there.
// Each test sets the session rate, the hot row and the static value or entries the fade starts
// from, calls the command, then reads automationLists back. Row n means track n here because the
// fixture lays the rows out in track order. At 48000 samples a second, the unmarked two-second
// fade ends at 96000. Tests that mark an area clear it again before they end.
constexpr std::int32_t kFader = 106, kPan = 104;

// x goes in the upper 16 bits and y in the lower, so Xy(160, 160) is 160 x 65536 + 160 = 10485920.
// y must stay within 0 to 65535 or its bits would run into x.
std::int32_t Xy(std::int32_t x, std::int32_t y) { return x << 16 | y; }

TEST_F(AutomationFades, FadesRunFromTheValueInForceToTheNextChangeOrTheRangeEnd) {
    struct Case {
        const char* what;
        std::int32_t staticFader, upOnly;
        std::vector<AutomationEntry> before;
        std::size_t generated;
        std::int32_t first, last;
        // A lastPosition of 0 means no exact end is given; a generated fade then has to stop short
        // of the change at 48000.
        std::uint32_t lastPosition;
    } cases[] = {
        {"down from the static value over two seconds", 320, 0, {}, 161, 320, 0, 96000},
        {"down to the next change, which completes it", 320, 0, {Entry(48000, kFader, 200)}, 60, 320, 202, 0},
        {"up to the default when only another parameter has entries", 0, 0, {Entry(5, kPan, 10)}, 161, 0, 320, 96000},
        {"no entries and nothing to cover", 0, 0, {}, 0, 0, 0, 0},
        {"Shift+F rises from 0", 320, 1, {}, 161, 0, 320, 96000},
    };
    sessionSampleRate = 48000;
    for (const Case& c : cases) {
        Put(1, c.before);
        SetBoth(1, kFader, c.staticFader);
        hotTrack.hotRow = 1;
        mtCursor.cursor = 0;
        FadeToNextAutomationEntry(c.upOnly);
        std::vector<AutomationEntry> fade;
        const AutomationList& list = automationLists[0][1];
        // The flag tells generated fader points from those Put placed beforehand, so the existing
        // change to 200 is not counted with the 60 new entries.
        for (std::int32_t i = 0; i < list.count; ++i)
            if (list.entries[i].param == kFader && list.entries[i].writtenWhileRunning == 1) fade.push_back(list.entries[i]);
        ASSERT_EQ(fade.size(), c.generated) << c.what;
        if (fade.empty()) continue;
        EXPECT_EQ(fade.front().value, c.first) << c.what;
        EXPECT_EQ(fade.front().position, 0u) << c.what;
        EXPECT_EQ(fade.back().value, c.last) << c.what;
        if (c.lastPosition != 0) EXPECT_EQ(fade.back().position, c.lastPosition) << c.what;
        else EXPECT_LT(fade.back().position, 48000u) << c.what << ": the last point is left out";
        EXPECT_EQ(fade.front().slope, defaultFaderSlope) << c.what;
        for (std::size_t i = 1; i < fade.size(); ++i) {
            ASSERT_GE(fade[i].position, fade[i - 1].position) << c.what << " " << i;
            // The value moves by 2 per entry: 320 to 0 takes 160 steps and so 161 entries. From
            // 320 to 200 there are 60 steps, and with the 200 left to the existing change the fade
            // ends at 202.
            ASSERT_EQ(std::abs(fade[i].value - fade[i - 1].value), 2) << c.what << " " << i;
        }
    }
}

TEST_F(AutomationFades, AFadeOverAnOddDistanceEndsOnItsTarget) {
    sessionSampleRate = 48000;
    // Steps of 2 from 100 reach 300 and miss 301 by one; down from 301 they reach 1. The last
    // entry must still carry the target itself.
    struct Case {
        std::int32_t from, to;
    } cases[] = {{100, 301}, {301, 0}};
    for (const Case& c : cases) {
        Put(1, {Entry(50000, kFader, c.to)});
        SetBoth(1, kFader, c.from);
        hotTrack.hotRow = 1;
        mtMarks.markBegin = 0;
        // The fade reaches the end of the mark, although the entry that gives its target stands at
        // 50000.
        mtMarks.markEnd = 96000;
        FadeToNextAutomationEntry(0);
        const AutomationList& list = automationLists[0][1];
        ASSERT_GT(list.count, 2) << c.from;
        EXPECT_EQ(list.entries[list.count - 1].position, 96000u) << c.from;
        EXPECT_EQ(list.entries[list.count - 1].value, c.to) << c.from;
    }
    mtMarks = MarkedArea{};
}

TEST_F(AutomationFades, AFaderFadeIsSpacedByTheFaderCurve) {
    sessionSampleRate = 48000;
    SetBoth(1, kFader, 320);
    hotTrack.hotRow = 1;
    FadeToNextAutomationEntry(0);
    const AutomationList& list = automationLists[0][1];
    ASSERT_EQ(list.count, 161);
    // Falling: entry i at MulDiv(curve(i x 100 / 160), 96000, 10000).
    EXPECT_EQ(list.entries[1].position, 96000u * 118 / 10000 + 1);  // curve at 0.625: 0 + 0.625 x 190 = 118.75 -> 118
    // Half of the value range is passed only at 71520, 74.5 percent of the way through the two
    // seconds.
    EXPECT_EQ(list.entries[80].position, 96000u * 7450 / 10000);    // curve at 50
    EXPECT_EQ(list.entries[160].position, 96000u);
    EXPECT_EQ(list.entries[80].value, 160);
}

TEST_F(AutomationFades, TheFilteredPanFadesLinearlyAndTheXyPanMovesBothCoordinates) {
    sessionSampleRate = 48000;
    hotTrack.hotRow = 2;
    // With the filter on, the fade takes its parameter from slot 0; slot 1 holds the channel kind.
    automationTypeFilter = 1;
    automationFilterType[0] = 98;
    automationFilterType[1] = kChannelInput;
    struct Case {
        const char* what;
        std::int32_t from, to;
        std::size_t count;
        std::vector<std::pair<std::size_t, std::int32_t>> values;
    } cases[] = {
        {"(160,160) to (320,0): 80 steps of 2 and 2", Xy(160, 160), Xy(320, 0), 81,
         {{0, Xy(160, 160)}, {1, Xy(162, 158)}, {80, Xy(320, 0)}}},
        {"(160,160) to (320,100): y 0.75 per entry", Xy(160, 160), Xy(320, 100), 81,
         {{1, Xy(162, 160)}, {2, Xy(164, 159)}, {4, Xy(168, 157)}, {80, Xy(320, 100)}}},
    };
    for (const Case& c : cases) {
        Put(2, {Entry(0, 98, c.from), Entry(96000, 98, c.to)});
        mtMarks.markBegin = 0;
        mtMarks.markEnd = 96000;
        FadeToNextAutomationEntry(0);
        const AutomationList& list = automationLists[0][2];
        ASSERT_EQ(std::size_t(list.count), c.count) << c.what;
        // In the second case y travels 60 in 80 steps, and the travel is cut to whole numbers:
        // 0.75 at entry 1 leaves 160, 1.5 at entry 2 gives 159 and 3 at entry 4 gives 157.
        for (auto [i, v] : c.values) EXPECT_EQ(list.entries[i].value, v) << c.what << " entry " << i;
        EXPECT_EQ(list.entries[40].position, 48000u) << c.what << ": spread evenly";
        EXPECT_EQ(list.entries[1].slope, defaultPanSlope) << c.what;
    }
    mtMarks = MarkedArea{};
    automationFilterType[0] = kPan;
    // With entries and mark gone, the fade starts from the static pan and covers two seconds, so
    // step 25 of 50 falls at 48000.
    Put(2, {});
    SetBoth(2, kPan, 100);
    FadeToNextAutomationEntry(0);
    const AutomationList& list = automationLists[0][2];
    ASSERT_EQ(list.count, 51) << "100 down to the pan's minimum in steps of 2";
    EXPECT_EQ(list.entries[25].position, 48000u) << "evenly spaced";
    EXPECT_EQ(list.entries[25].value, 50);
}

}  // namespace
