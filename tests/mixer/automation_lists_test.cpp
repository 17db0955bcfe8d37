// The automation lists as tables: appends, order and duplicates, fresh lists,
// growth and its limit, range deletes with the type filter, copies and moves,
// value offsets and the load fix-ups.
#include <gtest/gtest.h>

#include "plugins/fx_modules.h"
#include "tests/mixer/automation_fixture.h"

namespace {

using AutomationLists = AutomationFixture;
using P = AutomationFixture::Point;

// These numbers are the param field of an entry and the middle value of each expected point, so
// {5000, 106, 300} reads as position, parameter, value.
constexpr std::int32_t kFader = 106, kPan = 104;

TEST_F(AutomationLists, AppendAddsBehindTheLastEntryWithoutSortingAndKeepsTheMarker) {
    // The layer comes first here and the track second, then position, running flag, parameter,
    // value, minimum, maximum and slope. SortAutomationList and ResetAutomationList take the track
    // first, so swapping the two styles would silently address another list.
    ASSERT_EQ(AppendAutomationEntry(-1, 3, 5000, 1, kFader, 300, 0, 400, 7), 0);
    ASSERT_EQ(AppendAutomationEntry(-1, 3, 1000, 0, kPan, 100, 0, 320, 1), 0);
    EXPECT_EQ(Points(3), (std::vector<P>{{5000, kFader, 300}, {1000, kPan, 100}}));
    // The tables are indexed by layer and then track. Index 0 is still the entry at 5000, although
    // 1000 was appended after it, because an append does not sort.
    const AutomationEntry& e = automationLists[0][3].entries[0];
    EXPECT_EQ(e.state, 5);
    EXPECT_EQ(e.writtenWhileRunning, 1);
    EXPECT_EQ(e.slope, 7);
    EXPECT_EQ(e.reserved, 0);
    EXPECT_EQ(e.minimum, 0);
    EXPECT_EQ(e.maximum, 400);
    EXPECT_EQ(e.control, -1);
    EXPECT_EQ(e.module, -1);
    EXPECT_EQ(e.instance, -1);
    for (std::int32_t w : e.spare) EXPECT_EQ(w, -1);
    EXPECT_TRUE(EndMarkerAt(3));
    EXPECT_EQ(sessionModified, 0) << "appends leave the modified mark to their callers";
    // Layer 0 already holds two entries for this track, so a count of 1 in layer 2 shows that the
    // append followed trackLayer and did not fall back to the first layer.
    trackLayer[3] = 2;
    ASSERT_EQ(AppendAutomationEntry(-1, 3, 10, 0, kFader, 1, 0, 400, 1), 0);
    EXPECT_EQ(automationLists[2][3].count, 1) << "layer -1 is the track's current layer";
    EXPECT_EQ(AppendAutomationEntry(-1, 66, 10, 0, kFader, 1, 0, 400, 1), 1) << "no list beyond channel 65";
}

TEST_F(AutomationLists, SortOrdersStablyAndTheLaterOfTwoNeighboursWinsInTheEarliersPlace) {
    // All three share position 300 and parameter 119 and differ only in value and control. A and B
    // both carry control 2, so B's 6 replaces A's 5, while C with control 3 survives beside them.
    AutomationEntry plugA = Entry(300, 119, 5), plugB = Entry(300, 119, 6), plugC = Entry(300, 119, 7);
    plugA.control = plugB.control = 2;
    plugC.control = 3;
    // Duplicates are dropped by looking at direct neighbours after the stable sort. Fader values
    // 10, 20, 30 at position 200 collapse to 30, but with a pan entry between two fader entries
    // all three stay, since neither fader entry touches the other.
    struct Case {
        const char* what;
        std::vector<AutomationEntry> in;
        std::vector<P> out;
    } cases[] = {
        {"out of order, equal positions keep their order",
         {Entry(500, kFader, 1), Entry(100, kPan, 2), Entry(500, kPan, 3), Entry(100, kFader, 4)},
         {{100, kPan, 2}, {100, kFader, 4}, {500, kFader, 1}, {500, kPan, 3}}},
        {"same position and parameter: the later value stays",
         {Entry(200, kFader, 10), Entry(200, kFader, 20), Entry(200, kFader, 30), Entry(900, kFader, 1)},
         {{200, kFader, 30}, {900, kFader, 1}}},
        {"only neighbours are compared",
         {Entry(200, kFader, 10), Entry(200, kPan, 20), Entry(200, kFader, 30)},
         {{200, kFader, 10}, {200, kPan, 20}, {200, kFader, 30}}},
        {"plug-in entries are duplicates only for the same control",
         {plugA, plugB, plugC},
         {{300, 119, 6}, {300, 119, 7}}},
    };
    for (const Case& c : cases) {
        Put(5, c.in);
        // The arguments are track 5, layer 0. The end marker is checked after each sort because
        // dropped duplicates shorten the list, and the marker has to follow the new last entry.
        SortAutomationList(5, 0);
        EXPECT_EQ(Points(5), c.out) << c.what;
        EXPECT_TRUE(EndMarkerAt(5)) << c.what;
    }
}

// The list is filled on layer 1 first, so the test sees that old entries are really gone and that
// the layer argument is honoured.
TEST_F(AutomationLists, ResetGivesAFreshTwentyEntryListOfMinusOnes) {
    Put(7, {Entry(1, kFader, 1), Entry(2, kFader, 2)}, 1);
    ResetAutomationList(7, 1);
    const AutomationList& list = automationLists[1][7];
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.capacity, 20);
    const auto* w = reinterpret_cast<const std::int32_t*>(list.entries);
    // An entry is read here as 16 words of 32 bits, so the 20 slots give 320 words. Reading them
    // raw covers the spare words as well as the named fields.
    for (std::int32_t i = 0; i < 20 * 16; ++i) ASSERT_EQ(w[i], -1) << i;
    EXPECT_EQ(sessionModified, 1);
}

TEST_F(AutomationLists, ListsGrowByTwoHundredAndAFailedGrowthChangesNothing) {
    std::vector<AutomationEntry> nineteen;
    // Capacity counts the end marker too: 19 entries plus the marker use exactly 20 slots. The
    // next append needs 21, which forces the growth from 20 to 220.
    for (std::uint32_t i = 0; i < 19; ++i) nineteen.push_back(Entry(i * 10, kFader, 1));
    Put(9, nineteen);
    EXPECT_EQ(automationLists[0][9].capacity, 20) << "19 entries and the marker fill the fresh list";
    ASSERT_EQ(AppendAutomationEntry(0, 9, 1000, 0, kFader, 2, 0, 400, 1), 0);
    EXPECT_EQ(automationLists[0][9].capacity, 220);
    EXPECT_EQ(automationLists[0][9].count, 20);
    EXPECT_TRUE(messages().empty());

    // A list whose next size is beyond what a table may take.
    AutomationList& list = automationLists[0][10];
    // This copy keeps the real count, capacity and entries pointer, both to compare against after
    // the refused append and to put the count back.
    const AutomationList saved = list;
    // Only the count is faked; the storage behind it stays small. The append therefore has to
    // refuse before it writes at the counted position, which lies far outside the allocation.
    list.count = 20000000;
    EXPECT_EQ(AppendAutomationEntry(0, 10, 5, 0, kFader, 2, 0, 400, 1), 1);
    EXPECT_EQ(messages(), std::vector<std::string>{"Max Automation Entry Limit Reached!"});
    EXPECT_EQ(list.capacity, saved.capacity);
    EXPECT_EQ(list.entries, saved.entries);
    // The true count must return before anything walks this list again, or the walk would run over
    // twenty million entries that do not exist.
    list.count = saved.count;
}

TEST_F(AutomationLists, DeleteRangeIncludesBothEndsAndHonoursTheTypeFilter) {
    // Positions 999 and 2001 sit one step outside the deleted range 1000 to 2000, while 1000 and
    // 2000 sit exactly on its ends, so an off-by-one at either side changes the result.
    const std::vector<AutomationEntry> entries = {Entry(999, kFader, 1), Entry(1000, kFader, 2), Entry(1500, kPan, 3),
                                                  Entry(1700, kFader, 4), Entry(2000, kFader, 5), Entry(2001, kFader, 6)};
    struct Case {
        const char* what;
        // The result is 0 when something was deleted and 1 when nothing matched. The filter is a
        // parameter plus a channel kind: row 2 is an input, so a filter made for outputs does not
        // restrict it and the pan entry at 1500 goes too.
        std::int32_t filterParam, filterKind, result;
        std::vector<P> left;
    } cases[] = {
        {"no filter", -1, -1, 0, {{999, kFader, 1}, {2001, kFader, 6}}},
        {"fader filter keeps the pan", kFader, kChannelInput, 0, {{999, kFader, 1}, {1500, kPan, 3}, {2001, kFader, 6}}},
        {"a filter of another kind matches everything", kFader, kChannelOutput, 0, {{999, kFader, 1}, {2001, kFader, 6}}},
        {"nothing of the filter's parameter", 98, kChannelInput, 1,
         {{999, kFader, 1}, {1000, kFader, 2}, {1500, kPan, 3}, {1700, kFader, 4}, {2000, kFader, 5}, {2001, kFader, 6}}},
    };
    for (const Case& c : cases) {
        // Each case needs the full six entries again, because the one before it may have deleted
        // some.
        Put(2, entries);
        EXPECT_EQ(DeleteAutomationRange(2, -1, c.filterParam, c.filterKind, 1000, 2000), c.result) << c.what;
        EXPECT_EQ(Points(2), c.left) << c.what;
        EXPECT_TRUE(EndMarkerAt(2)) << c.what;
    }
}

TEST_F(AutomationLists, CopyAndMoveRangesBetweenRowsAndInPlace) {
    // The cases that copy or move use the range 100 to 300, so the entry at 900 is never a source.
    // It serves as the entry a shifted one can collide with: 300 plus 600 lands exactly on it.
    const std::vector<AutomationEntry> source = {Entry(100, kFader, 1), Entry(200, kPan, 2), Entry(300, kFader, 3),
                                                 Entry(900, kFader, 4)};
    struct Case {
        const char* what;
        std::int32_t destRow, sourceRow;
        // The offset is unsigned and the negative flag gives its direction: offset 50 with
        // negative set takes 100, 200, 300 to 50, 150, 250.
        std::uint32_t offset;
        // With keep at 0 the source entries leave their row, which makes it a move. In place, the
        // two differ at 900: the move leaves the old value 4 there, the copy leaves the copied
        // value 3.
        std::int32_t negative, keep, result;
        std::vector<P> dest, left;
    } cases[] = {
        {"copy to another input", 4, 1, 1000, 0, 1, 0,
         {{450, kFader, 9}, {1100, kFader, 1}, {1200, kPan, 2}, {1300, kFader, 3}},
         {{100, kFader, 1}, {200, kPan, 2}, {300, kFader, 3}, {900, kFader, 4}}},
        {"move to another input", 4, 1, 50, 1, 0, 0,
         {{50, kFader, 1}, {150, kPan, 2}, {250, kFader, 3}, {450, kFader, 9}},
         {{900, kFader, 4}}},
        {"move in place", 1, 1, 600, 0, 0, 0, {{450, kFader, 9}},
         {{700, kFader, 1}, {800, kPan, 2}, {900, kFader, 4}}},
        {"copy in place: the later duplicate wins", 1, 1, 600, 0, 1, 0, {{450, kFader, 9}},
         {{100, kFader, 1}, {200, kPan, 2}, {300, kFader, 3}, {700, kFader, 1}, {800, kPan, 2}, {900, kFader, 3}}},
        {"onto an output: another kind", 60, 1, 0, 0, 1, 1, {},
         {{100, kFader, 1}, {200, kPan, 2}, {300, kFader, 3}, {900, kFader, 4}}},
        {"a range with nothing in it", 4, 1, 0, 0, 1, 1, {{450, kFader, 9}},
         {{100, kFader, 1}, {200, kPan, 2}, {300, kFader, 3}, {900, kFader, 4}}},
    };
    for (const Case& c : cases) {
        // All three rows are refilled for every case, since a move empties part of the source row
        // and a copy adds to the destination.
        Put(1, source);
        Put(4, {Entry(450, kFader, 9)});
        Put(60, {});
        // Only the case with an empty range gets 10 to 50, which lies before the first source
        // entry. The refused copy onto row 60 keeps 100 to 300, so its result of 1 comes from the
        // channel kind and not from a lack of entries.
        const std::uint32_t end = c.result == 1 && c.destRow == 4 ? 50 : 300;
        EXPECT_EQ(CopyAutomationRange(c.destRow, -1, -1, -1, c.result == 1 && c.destRow == 4 ? 10 : 100, end, c.sourceRow,
                                      -1, c.offset, c.negative, c.keep),
                  c.result)
            << c.what;
        // When source and destination are the same row, the whole outcome is in left, so the dest
        // column is not compared.
        if (c.destRow != 1) {
            EXPECT_EQ(Points(c.destRow == 60 ? 60 : 4), c.dest) << c.what;
        }
        EXPECT_EQ(Points(1), c.left) << c.what;
        EXPECT_TRUE(EndMarkerAt(1) && EndMarkerAt(4)) << c.what;
    }
}

TEST_F(AutomationLists, OffsetsStayWithinEachEntrysOwnLimitsOnTheCurrentLayer) {
    // This entry has its own upper limit of 395, below the 400 that stops the first entry, so a
    // single clamp for the whole row would fail here.
    AutomationEntry narrow = Entry(10, kFader, 390);
    narrow.maximum = 395;
    Put(6, {Entry(0, kFader, 398), narrow, Entry(20, kPan, 100), Entry(30, kFader, 3)});
    Put(6, {Entry(0, kFader, 100)}, 1);
    // Adding 6 takes 398 to 404, held at 400, and 390 to 396, held at 395, while 3 becomes 9. The
    // pan entry is skipped because its parameter differs.
    OffsetAutomationValues(6, kFader, 6);
    EXPECT_EQ(Points(6), (std::vector<P>{{0, kFader, 400}, {10, kFader, 395}, {20, kPan, 100}, {30, kFader, 9}}));
    // The last entry now holds 9, so subtracting 10 gives -1, which its lower limit turns into 0.
    OffsetAutomationValues(6, kFader, -10);
    EXPECT_EQ(Points(6)[3], (P{30, kFader, 0}));
    EXPECT_EQ(Points(6, 1), (std::vector<P>{{0, kFader, 100}})) << "other layers are not touched";
}

TEST_F(AutomationLists, LoadFixUpsSortKeepTheLaterDuplicateDropUnkeptParamsAndRemapModules) {
    // Three plug-in entries cover the three outcomes of the module lookup: a number that is
    // replaced, one whose table value says it is not available, and one past the end of the table.
    AutomationEntry installed = Entry(5, 119, 1), missing = Entry(6, 119, 2), wild = Entry(7, 119, 3);
    installed.module = 3;
    missing.module = 4;
    wild.module = 70000;
    fxModules.sessionRemap[3] = 1;
    // A table value with 0x80000 added must not be stored as the module number; the entry goes on
    // carrying 4.
    fxModules.sessionRemap[4] = 0x80000 + 4;
    // Parameters 102 and 80 are dropped on this input row, as are 10 on output row 60 and 8 on row
    // 50. Whether a parameter is kept depends on the kind of row as well as on its number.
    Put(0, {Entry(50, kFader, 1), Entry(50, kFader, 2), Entry(10, 102, 1), Entry(20, 80, 1), installed, missing, wild});
    Put(60, {Entry(5, 39, 1), Entry(6, 10, 1), Entry(7, 36, 300)});
    Put(50, {Entry(5, 8, 1), Entry(6, 47, 1)});
    RemapPluginAutomationModules();
    // This step sorts, so the plug-in entries that were put in at indexes 4 to 6 are found at 0 to
    // 2 below, ahead of the single fader entry left at 50.
    NormalizeAutomationLists();
    EXPECT_EQ(Points(0), (std::vector<P>{{5, 119, 1}, {6, 119, 2}, {7, 119, 3}, {50, kFader, 2}}));
    EXPECT_EQ(automationLists[0][0].entries[0].module, 1) << "an installed module takes its new number";
    EXPECT_EQ(automationLists[0][0].entries[1].module, 4) << "a missing module keeps its saved number";
    EXPECT_EQ(automationLists[0][0].entries[2].module, 70000) << "a number beyond the table is not looked up";
    EXPECT_EQ(Points(60), (std::vector<P>{{5, 39, 1}, {7, 36, 300}})) << "an output's solo entry stays";
    EXPECT_EQ(Points(50), (std::vector<P>{{6, 47, 1}}));
    EXPECT_TRUE(EndMarkerAt(0) && EndMarkerAt(60) && EndMarkerAt(50));
    // The module table is global and outlives this test, so the two changed slots are cleared
    // again.
    fxModules.sessionRemap[3] = fxModules.sessionRemap[4] = 0;
}

}  // namespace
