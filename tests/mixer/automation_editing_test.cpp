// Editing automation with the marks, the cursor and the track selection:
// clearing, moving and copying marked blocks, stretching, slopes, stepping
// between entries and the fader nudge.
#include <gtest/gtest.h>

#include "engine/gain_stages.h"
#include "engine/mix_rings.h"
#include "tests/mixer/automation_fixture.h"

namespace {

using AutomationEditing = AutomationFixture;
using P = AutomationFixture::Point;

constexpr std::int32_t kFader = 106, kPan = 104;

// Both ends belong to the marked range: the clearing test loses its entries at 1000 and 2000 and
// keeps those at 999 and 2001.
void Mark(std::uint32_t begin, std::uint32_t end) {
    mtMarks.markBegin = begin;
    mtMarks.markEnd = end;
}

TEST_F(AutomationEditing, ClearMarkedRemovesTheRangeOfTheFilteredTypeOnTheChosenTracks) {
    // One entry lies just outside each edge, one on each edge and a pan inside, so an edge that is
    // off by one or an ignored filter changes the result.
    const std::vector<AutomationEntry> entries = {Entry(999, kFader, 1), Entry(1000, kFader, 2), Entry(1500, kPan, 3),
                                                  Entry(2000, kFader, 4), Entry(2001, kFader, 5)};
    // The hot row is track 2 in every case; track 9 changes only when it is selected or when all
    // tracks are asked for.
    struct Case {
        const char* what;
        bool filter, selected, all;
        std::vector<P> hot, other;
    } cases[] = {
        {"fader filter keeps the pan", true, false, false,
         {{999, kFader, 1}, {1500, kPan, 3}, {2001, kFader, 5}},
         {{999, kFader, 1}, {1000, kFader, 2}, {1500, kPan, 3}, {2000, kFader, 4}, {2001, kFader, 5}}},
        {"selected tracks", false, true, false, {{999, kFader, 1}, {2001, kFader, 5}}, {{999, kFader, 1}, {2001, kFader, 5}}},
        {"all tracks", false, false, true, {{999, kFader, 1}, {2001, kFader, 5}}, {{999, kFader, 1}, {2001, kFader, 5}}},
    };
    for (const Case& c : cases) {
        Put(2, entries);
        Put(9, entries);
        hotTrack.hotRow = 2;
        Mark(1000, 2000);
        automationTypeFilter = c.filter ? 1 : 0;
        automationFilterType[0] = c.filter ? kFader : -1;
        automationFilterType[1] = c.filter ? kChannelInput : -1;
        trackSelection.numberSelected[2] = trackSelection.numberSelected[9] = c.selected ? 1 : 0;
        // Cleared for each case, so that the flag seen afterwards was set by this call and not by
        // an earlier one.
        sessionModified = 0;
        ClearMarkedAutomation(c.all ? 1 : 0);
        EXPECT_EQ(Points(2), c.hot) << c.what;
        EXPECT_EQ(Points(9), c.other) << c.what;
        EXPECT_EQ(sessionModified, 1) << c.what;
    }
    trackSelection.numberSelected[2] = trackSelection.numberSelected[9] = 0;
    // The marks are still 1000 to 2000 and the last case left the filter off, so with the engine
    // stopped this call would remove three of the five entries.
    engineRunning = 1;
    Put(2, entries);
    ClearMarkedAutomation(0);
    EXPECT_EQ(automationLists[0][2].count, 5) << "nothing while the engine runs";
    engineRunning = 0;
}

// The block of three entries shifts as a whole by the distance from the aligned mark to the
// cursor, and the marks go with it. The entry at 200000 is outside the marks and stays put in
// every case.
TEST_F(AutomationEditing, MarkedBlocksMoveAndCopyToTheCursorAndNeverStartBeforeZero) {
    // Aligning the end 96000 to 10000 would shift by -86000 and put the first entry below zero, so
    // the shift stops at -48000 and 60000 becomes 12000. The copy shifts by 146000 - 96000 =
    // 50000, leaves the originals and marks the new block.
    struct Case {
        const char* what;
        std::uint32_t cursor;
        std::int32_t copy, alignEnd;
        std::vector<P> after;
        std::uint32_t begin, end;
    } cases[] = {
        {"align end before the start: back by 48000 only", 10000, 0, 1,
         {{0, kFader, 1}, {12000, kFader, 2}, {48000, kFader, 3}, {200000, kFader, 4}}, 0, 48000},
        {"align start to the cursor", 100000, 0, 0,
         {{100000, kFader, 1}, {112000, kFader, 2}, {148000, kFader, 3}, {200000, kFader, 4}}, 100000, 148000},
        {"copy, aligned end", 146000, 1, 1,
         {{48000, kFader, 1}, {60000, kFader, 2}, {96000, kFader, 3}, {98000, kFader, 1}, {110000, kFader, 2},
          {146000, kFader, 3}, {200000, kFader, 4}},
         98000, 146000},
        {"cursor at the start: nothing", 48000, 0, 0,
         {{48000, kFader, 1}, {60000, kFader, 2}, {96000, kFader, 3}, {200000, kFader, 4}}, 48000, 96000},
    };
    for (const Case& c : cases) {
        Put(1, {Entry(48000, kFader, 1), Entry(60000, kFader, 2), Entry(96000, kFader, 3), Entry(200000, kFader, 4)});
        hotTrack.hotRow = 1;
        Mark(48000, 96000);
        mtCursor.cursor = c.cursor;
        MoveCopyMarkedAutomation(c.copy, -1, c.alignEnd);
        EXPECT_EQ(Points(1), c.after) << c.what;
        EXPECT_EQ(mtMarks.markBegin, c.begin) << c.what;
        EXPECT_EQ(mtMarks.markEnd, c.end) << c.what;
    }
}

// The edge that does not move is the anchor, and distances from it are scaled. A result of 0 means
// that entries were changed, 1 that nothing was done.
TEST_F(AutomationEditing, StretchesRescaleTheRangeFromEitherEdge) {
    // Moving the end from 10000 to 20000 doubles distances from 0, so 2500 becomes 5000. Moving
    // the start from 0 to 5000 halves distances from 10000, so 2500 becomes 10000 - 7500 / 2 =
    // 6250. The empty range has no length to scale by, and is refused even though an entry sits
    // exactly on it.
    struct Case {
        const char* what;
        std::uint32_t start, end, target;
        std::int32_t endMoves, result;
        std::vector<P> after;
    } cases[] = {
        {"end to 20000 doubles", 0, 10000, 20000, 1, 0,
         {{0, kFader, 1}, {5000, kPan, 2}, {20000, kFader, 3}, {30000, kFader, 4}}},
        {"start to 5000 halves towards the end", 0, 10000, 5000, 0, 0,
         {{5000, kFader, 1}, {6250, kPan, 2}, {10000, kFader, 3}, {30000, kFader, 4}}},
        {"an empty range is left alone", 2500, 2500, 9000, 1, 1,
         {{0, kFader, 1}, {2500, kPan, 2}, {10000, kFader, 3}, {30000, kFader, 4}}},
        {"nothing inside", 11000, 12000, 20000, 1, 1,
         {{0, kFader, 1}, {2500, kPan, 2}, {10000, kFader, 3}, {30000, kFader, 4}}},
    };
    for (const Case& c : cases) {
        Put(3, {Entry(0, kFader, 1), Entry(2500, kPan, 2), Entry(10000, kFader, 3), Entry(30000, kFader, 4)});
        EXPECT_EQ(StretchAutomationRange(3, -1, -1, c.start, c.end, c.target, c.endMoves), c.result) << c.what;
        EXPECT_EQ(Points(3), c.after) << c.what;
    }
}

TEST_F(AutomationEditing, SlopesInARangeAreSetOrSpacedToTheNextEntry) {
    Put(4, {Entry(0, kFader, 1, 5), Entry(100, kFader, 2, 5), Entry(100, kPan, 2, 5), Entry(5000000, kFader, 3, 7)});
    // The result is the slope of the first entry found, not its index, and -1 when the range holds
    // none.
    EXPECT_EQ(FindAutomationEntryInRange(4, -1, -1, 50, 6000000), 5);
    EXPECT_EQ(FindAutomationEntryInRange(4, -1, -1, 101, 200), -1);
    // A slope of -1 asks for spacing: each entry gets the distance to the next one of the same
    // filter. The first gets 100 - 0; the second looks past the pan at its own position to
    // 5000000, and 4999900 is cut to the limit.
    ASSERT_EQ(SetAutomationSlopeInRange(4, kFader, kChannelInput, 0, 5000000, -1), 0);
    const AutomationList& list = automationLists[0][4];
    EXPECT_EQ(list.entries[0].slope, 100);
    EXPECT_EQ(list.entries[1].slope, 999999) << "at most 999999";
    EXPECT_EQ(list.entries[2].slope, 5) << "the pan is not of the filter";
    EXPECT_EQ(list.entries[3].slope, 7) << "the last keeps its slope";
    // A range of a single sample still takes in both entries at 100, as no type is filtered.
    ASSERT_EQ(SetAutomationSlopeInRange(4, -1, -1, 100, 100, 1), 0);
    EXPECT_EQ(list.entries[1].slope, 1);
    EXPECT_EQ(list.entries[2].slope, 1);
    EXPECT_EQ(SetAutomationSlopeInRange(4, -1, -1, 100, 100, 1), 1) << "nothing changed";
    // The marked-area command with Shift spaces them automatically.
    hotTrack.hotRow = 4;
    // The next entry is 100 samples after the first, so automatic spacing must leave the first at
    // 100 although the command is given 1.
    Mark(0, 100);
    latchedShift = 1;
    ChangeMarkedAutomationSlope(1);
    latchedShift = 0;
    EXPECT_EQ(list.entries[0].slope, 100);
}

// Shift turns the search backwards. A forward step also moves the play start and refreshes the
// mixer, even when there is no later entry to go to.
TEST_F(AutomationEditing, CtrlTabStepsBetweenFilteredEntriesAndAlwaysRefreshes) {
    Put(5, {Entry(1000, kFader, 100), Entry(2000, kPan, 20), Entry(3000, kFader, 200)});
    hotTrack.hotRow = 5;
    struct Case {
        const char* what;
        std::uint32_t from;
        std::int32_t shift;
        bool filter;
        std::uint32_t to;
    } cases[] = {
        {"next", 1000, 0, false, 2000}, {"next of the filter", 1000, 0, true, 3000}, {"previous", 3000, 1, false, 2000},
        {"none later: the cursor stays", 3000, 0, false, 3000}, {"none earlier", 1000, 1, false, 1000},
    };
    for (const Case& c : cases) {
        mtCursor.cursor = c.from;
        automationTypeFilter = c.filter ? 1 : 0;
        automationFilterType[0] = c.filter ? kFader : -1;
        automationFilterType[1] = c.filter ? kChannelInput : -1;
        latchedShift = c.shift;
        // The value 1 differs from both fader entries, 100 and 200, so it can only survive if no
        // refresh took place.
        mixerParams[5][kFader] = 1;
        LocateAutomationEntry();
        EXPECT_EQ(mtCursor.cursor, c.to) << c.what;
        if (c.shift == 0) {
            EXPECT_EQ(mtCursor.playStart, c.to) << c.what;
            EXPECT_NE(mixerParams[5][kFader], 1) << c.what << ": the mixer is refreshed";
        }
    }
    latchedShift = 0;
}

// With Ctrl the clearing reaches every track, though track 0 is named, but on each only the layer
// it is currently on: layer 0 for track 0, layer 2 for track 50. Without Ctrl, only the named
// track is cleared.
TEST_F(AutomationEditing, ClearAllWithCtrlClearsTheCurrentLayersAndReChasesWhilePlaying) {
    for (std::int32_t layer = 0; layer < 3; ++layer) {
        Put(0, {Entry(10, kFader, 5)}, layer);
        Put(50, {Entry(10, 47, 5)}, layer);
    }
    trackLayer[50] = 2;
    latchedCtrl = 1;
    ClearAllAutomation(0, 1);
    latchedCtrl = 0;
    EXPECT_EQ(automationLists[0][0].count, 0);
    EXPECT_EQ(automationLists[1][0].count, 1);
    EXPECT_EQ(automationLists[2][50].count, 0);
    EXPECT_EQ(automationLists[0][50].count, 1);
    EXPECT_EQ(automationLists[1][50].count, 1);

    // While playing, the cleared track's engine values go back to the static mix.
    Put(7, {Entry(10, kFader, 5)});
    engineRunning = 1;
    // The engine is made to look as if it had applied the entry's 5 and had another due at 900;
    // the clearing has to undo both, or playback would go on with automation that no longer
    // exists.
    mixerEngineParams[7][kFader] = 5;
    channelMix[7].automationNext = 900;
    ClearAllAutomation(7, 1);
    EXPECT_EQ(mixerEngineParams[7][kFader], mixerStaticParams[7][kFader]);
    EXPECT_EQ(channelMix[7].automationNext, 0xFFFFFFFFu);
    EXPECT_EQ(automationLists[0][7].count, 0);
    engineRunning = 0;
    channelMix[7] = ChannelMixState{};
}

// An argument of 0 raises the fader by one step and 1 lowers it: 300 goes to 301, then two steps
// down give 299. With writing on, the new value also becomes an entry at the cursor, even though
// the engine is stopped.
TEST_F(AutomationEditing, TheNudgeStepsTheFaderAndWritesItWhenWriting) {
    hotTrack.hotRow = 54;
    SetBoth(54, 36, 300);
    automationWrite = 1;
    mtCursor.cursor = 777;
    NudgeAutomatedFader(54, 0);
    EXPECT_EQ(mixerParams[54][36], 301);
    EXPECT_EQ(Points(54), (std::vector<P>{{777, 36, 301}}));
    EXPECT_EQ(automationLists[0][54].entries[0].writtenWhileRunning, 0);
    NudgeAutomatedFader(54, 1);
    NudgeAutomatedFader(54, 1);
    EXPECT_EQ(mixerParams[54][36], 299);
    automationWrite = 0;
}

}  // namespace
