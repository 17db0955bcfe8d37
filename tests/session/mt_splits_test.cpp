// The cursor splits over their scopes, replace, clearing the marked area and
// the wheel mode.
#include "mt_edit_fixture.h"

#include <algorithm>

namespace {

// Region length in samples for the split tests. An entry at 0 covers 0 to s, so a cursor at s / 2
// is inside it, and an entry at 2 * s is clear of that cursor.
constexpr std::uint32_t s = 44100;

}  // namespace

// The scope is chosen in order: a latched Ctrl takes the input tracks, else a hot track that is
// number-selected takes the number-selected tracks, else the hot track stands alone. In the second
// case track 5 is selected too but stays whole, because its entry starts at 2 * s; in the third,
// selecting 5 means nothing since hot track 7 is not selected.
TEST_F(MtEditTest, SplitScopeIsReadOnceAndStoresOneLabelledState) {
    struct Case {
        const char* what;
        bool latchCtrl;
        std::vector<std::int32_t> numberSelected;
        std::int32_t hotRow;
        std::vector<std::int32_t> splitTracks;
        const char* label;
    };
    const Case cases[] = {
        {"latched Ctrl: every input track holding an entry there", true, {}, 0, {3, 7}, "_Split-Keep-MT-Entries"},
        {"number-selected hot track: the number-selected tracks", false, {3, 5}, 3, {3}, "_Split-Keep-MT-Entries"},
        {"plain: the hot track alone", false, {5}, 7, {7}, "_Split-Keep-MT-Entry"},
    };
    for (const Case& c : cases) {
        // The cases share the global tables, selection and latches, so each starts from a reset; a
        // split left over from the case before would spoil the counts.
        ResetEditTables();
        resetViewState();
        const std::int32_t r = region(0, s);
        for (std::int32_t t : {3, 7}) ASSERT_EQ(add(t, 0, r), 0);
        ASSERT_EQ(add(5, 2 * s, r), 0);  // not under the cursor
        for (std::int32_t t : c.numberSelected) trackSelection.numberSelected[t] = 1;
        hotTrack.hotRow = c.hotRow;
        mtCursor.cursor = s / 2;
        latchedCtrl = c.latchCtrl ? 1 : 0;
        // Taken after the entries are added, so that undo states stored by the setup are not
        // counted as the split's own.
        const std::int32_t before = undoCurrentSlot;
        SplitKeepMtEntries(1);
        EXPECT_EQ(latchedCtrl, 0) << c.what << ": the latch is spent";
        EXPECT_EQ(statesSince(before), 1) << c.what;
        EXPECT_EQ(newestLabel(), c.label) << c.what;
        for (std::int32_t t : {3, 5, 7}) {
            const bool split = std::find(c.splitTracks.begin(), c.splitTracks.end(), t) != c.splitTracks.end();
            EXPECT_EQ(mtEntryCount[0][t], split ? 2 : 1) << c.what << " track " << t;
        }
        // Both counters must be back at zero, or later edits would run with undo suppressed or
        // redraws held back.
        EXPECT_EQ(undoSuppressCount, 0) << c.what;
        EXPECT_EQ(redrawBatchDepth, 0) << c.what;
    }
}

// The split acts on the remote's own tables as well as filling netParams. The first one, at 1000
// with Ctrl, makes 0-1000 and 1000-s; the second, at 500 with Alt, cuts the first piece and drops
// 500-1000.
TEST_F(MtEditTest, SplitFromARemoteSendsAllTracksAndItsSide) {
    const std::int32_t r = region(0, s);
    ASSERT_EQ(add(3, 0, r), 0);
    stationMode.store(kStationRemote);
    mtCursor.cursor = 1000;
    latchedCtrl = 1;
    SplitKeepMtEntries(1);
    EXPECT_EQ(netParams[0], 1);
    EXPECT_EQ(netParams[1], 1) << "allTracks";
    latchedAlt = 1;
    mtCursor.cursor = 500;
    hotTrack.hotRow = 3;
    SplitRemoveMtEntries(1);
    // The first split used up the Ctrl latch, so this one goes out for the hot track alone.
    EXPECT_EQ(netParams[1], 0);
    EXPECT_EQ(netParams[2], 1) << "rightSide";
    EXPECT_EQ(spans(3), (std::vector<Span>{{0, 500}, {1000, s}})) << "Alt removed the right part, the left stayed";
}

// Removing the left part pulls the rest back to the entry's start: s to 2 * s cut at s + 1000
// leaves s - 1000 samples, which then lie from s to 2 * s - 1000.
TEST_F(MtEditTest, DeleteLeftSplitMovesTheCursorToTheEntryStart) {
    struct Case {
        const char* what;
        std::uint32_t cursor;
        bool alt;
        std::uint32_t cursorAfter;
        std::vector<Span> after;
    };
    const Case cases[] = {
        {"inside: the cursor goes to the start", s + 1000, false, s, {{s, 2 * s - 1000}}},
        {"Alt: the right side goes, the cursor stays", s + 1000, true, s + 1000, {{s, s + 1000}}},
        {"in a gap: nothing is split, the cursor stays", 1000, false, 1000, {{s, 2 * s}}},
    };
    for (const Case& c : cases) {
        ResetEditTables();
        resetViewState();
        const std::int32_t r = region(0, s);
        ASSERT_EQ(add(0, s, r), 0);
        mtCursor.cursor = c.cursor;
        latchedAlt = c.alt ? 1 : 0;
        SplitDeleteMtEntries(1);
        EXPECT_EQ(mtCursor.cursor, c.cursorAfter) << c.what;
        // The play start follows the cursor even in the gap, where nothing was split; with Alt it
        // keeps its 0.
        EXPECT_EQ(mtCursor.playStart, c.alt ? 0u : c.cursorAfter) << c.what;
        EXPECT_EQ(spans(0), c.after) << c.what;
    }
}

TEST_F(MtEditTest, SplitsRefuseWhileTheEngineRunsUnlessEditingIsAllowed) {
    const std::int32_t r = region(0, s);
    ASSERT_EQ(add(0, 0, r), 0);
    mtCursor.cursor = 1000;
    engineRunning.store(1);
    SplitKeepMtEntries(1);
    EXPECT_EQ(mtEntryCount[0][0], 1);
    // The engine is still marked as running here, so the second split passes on this setting
    // alone.
    editWhileRunning = 1;
    SplitKeepMtEntries(1);
    EXPECT_EQ(mtEntryCount[0][0], 2);
}

// The cases run on the same two entries without a reset, so the first two must leave the track
// exactly as it was for the third to come out right. There the 5000-sample region at 0 reaches
// past 2000 and pushes the second entry to 5000-6000.
TEST_F(MtEditTest, ReplacePutsTheOldEntryBackWhenTheNewOneIsRefused) {
    const std::int32_t shortRegion = region(0, 1000), longRegion = region(0, 5000, "long");
    ASSERT_EQ(add(0, 0, shortRegion), 0);
    ASSERT_EQ(add(0, 2000, shortRegion), 0);
    mtCursor.cursor = 500;
    struct Case {
        const char* what;
        std::int32_t selected;  // -1 none
        int answer;             // to "Entry Is Too Large..."
        std::vector<Span> after;
        std::int32_t firstRegion;
    };
    const Case cases[] = {
        {"no region selected: nothing is taken away", -1, 0, {{0, 1000}, {2000, 3000}}, shortRegion},
        {"declined push: the old entry is back", longRegion, kAnswerCancel, {{0, 1000}, {2000, 3000}}, shortRegion},
        {"accepted: the region takes its own length", longRegion, kAnswerOk, {{0, 5000}, {5000, 6000}}, longRegion},
    };
    for (const Case& c : cases) {
        if (c.selected >= 0) selectInList(c.selected);
        else plat::sendMessage(regionsView.listHwnd, plat::kListSetSel, 0, plat::LParam(-1));
        // Queued before the call, because the replace asks its question while it runs.
        if (c.answer != 0) plat::queueMessageBoxButton(c.answer);
        ReplaceMtEntry(1);
        EXPECT_EQ(spans(0), c.after) << c.what;
        EXPECT_EQ(entry(0, 0).region, c.firstRegion) << c.what;
    }
}

TEST_F(MtEditTest, ClearMarkedAreaPullsAndFollowsTheCursor) {
    struct Case {
        std::int32_t pullMode;
        std::vector<Span> after;
        std::uint32_t cursor;
    };
    // The marks cover 1000 samples. Mode 0 leaves the gap and the cursor alone; mode 1 pulls the
    // remainder 1500-2000 back to 500 but not the entry at 3000; mode 2 moves that one too, to
    // 2000.
    const Case cases[] = {
        {0, {{0, 500}, {1500, 2000}, {3000, 4000}}, 9999},
        {1, {{0, 500}, {500, 1000}, {3000, 4000}}, 500},
        {2, {{0, 500}, {500, 1000}, {2000, 3000}}, 500},
    };
    for (const Case& c : cases) {
        ResetEditTables();
        resetViewState();
        const std::int32_t r = region(0, 1000);
        for (std::uint32_t at : {0u, 1000u, 3000u}) ASSERT_EQ(add(0, at, r), 0);
        mtMarks.markBegin = 500;
        mtMarks.markEnd = 1500;
        mtCursor.cursor = 9999;
        const std::int32_t before = undoCurrentSlot;
        ClearMarkedMtArea(c.pullMode);
        EXPECT_EQ(spans(0), c.after) << c.pullMode;
        EXPECT_EQ(mtCursor.cursor, c.cursor) << c.pullMode;
        EXPECT_EQ(statesSince(before), 1);
        EXPECT_EQ(newestLabel(), "_Clear-MT-Marked-Entries");
    }
}

TEST_F(MtEditTest, WheelModeChangesOnlyWhenItDiffers) {
    prefs.wheelMode = 1;
    SetMouseWheelMode(0);
    EXPECT_EQ(prefs.wheelMode, 0u);
    SetMouseWheelMode(0);
    // A mode of 7 is not taken over; the stored value stays 0.
    SetMouseWheelMode(7);
    EXPECT_EQ(prefs.wheelMode, 0u);
}
