// Selection ranges, the key entry, moves with their conflict check and
// nudge, copies, overwrites, and the slide of the audio under an entry.
#include "mt_edit_fixture.h"

#include "mixer/ctrl_surfaces.h"
#include "sync/time_formats.h"

namespace {

// Selects the entries of a track by index, the first as the key entry.
void selectEntries(std::int32_t track, std::initializer_list<std::int32_t> indices) {
    // The order of the list matters when there are several: each call moves the key on, so {1, 0}
    // leaves entry 0 as the key.
    for (std::int32_t i : indices) {
        const MtEntry& e = mtEntryLists[0][track][i];
        // Selection works on rows, so the track is translated first. An entry's start is inside
        // it, which makes it a sure position to select by.
        SelectMtEntryAt(FindTrackRow(track), e.start);
    }
}

}  // namespace

TEST_F(MtEditTest, RangesTakeButtedRunsAndReachBackToTheListStart) {
    // Three butted entries, then one after a gap.
    const std::int32_t r = region(0, 1000);
    // Gives [1000,2000), [2000,3000), [3000,4000) and, after a gap of 1000, [5000,6000).
    for (std::uint32_t at : {1000u, 2000u, 3000u, 5000u}) ASSERT_EQ(add(0, at, r), 0);
    struct Case {
        const char* what;
        std::uint32_t from, to;
        std::vector<std::int32_t> selected;
        std::uint32_t keyStart;
    };
    // An entry counts if the range touches it: a range up to 2500 takes the entry [2000,3000), and
    // one up to 3000 takes the entry starting there. The first selected entry becomes the key. The
    // last case lies beyond all entries and selects nothing.
    const Case cases[] = {
        {"End+Shift: the butted run, not the entry after the gap", 1000, kButtedRun, {1, 1, 1, 0}, 1000},
        {"End: everything from the last selected start", 2000, kLastPosition, {0, 1, 1, 1}, 2000},
        {"Home+Shift inside a run from the list start: from 0", kRunBefore, 2500, {1, 1, 0, 0}, 1000},
        {"Home: from 0 to the last selected start", 0, 3000, {1, 1, 1, 0}, 1000},
        {"0xF0000000 is a position, not a special value", 0xF0000000u, 0xF0000000u, {0, 0, 0, 0}, kNoKeyEntry},
    };
    for (const Case& c : cases) {
        // Clears both the selection and the key entry, which the last case relies on to find no
        // key.
        DeselectAllMtEntries(0);
        SelectMtEntryRange(0, 0, c.from, c.to);
        EXPECT_EQ(selectedWords(0), c.selected) << c.what;
        EXPECT_EQ(keyEntryStart, c.keyStart) << c.what;
    }
}

// Follows the key words through each way of setting and clearing them: one entry by position, then
// all at once. Any position inside the entry will do, here 1500 in [1000,2000).
TEST_F(MtEditTest, NoKeyEntryIsMinusOneInAllFourWords) {
    const std::int32_t r = region(0, 1000);
    ASSERT_EQ(add(4, 1000, r), 0);
    EXPECT_EQ(keyEntryRow, -1);
    SelectMtEntryAt(4, 1500);
    EXPECT_EQ(keyEntryStart, 1000u);
    EXPECT_EQ(keyEntryEnd, 2000u);
    // Selecting by position sets start, end and row but leaves the offset at -1.
    EXPECT_EQ(keyEntryOffset, -1);
    EXPECT_EQ(keyEntryRow, 4);
    DeselectMtEntryAt(4, 1500);
    EXPECT_EQ(keyEntryStart, kNoKeyEntry);
    EXPECT_EQ(keyEntryEnd, kNoKeyEntry);
    EXPECT_EQ(keyEntryRow, -1);
    // With a single entry present, selecting all makes that entry the key.
    SelectAllMtEntries(0);
    EXPECT_EQ(keyEntryRow, 4);
    DeselectAllMtEntries(0);
    EXPECT_EQ(keyEntryRow, -1);
    EXPECT_EQ(keyEntryOffset, -1);
}

// Each case selects one key entry and moves it to the cursor. A partial fit next to the entry it
// lands in is solved by a nudge, and only a landing that a nudge cannot solve raises the question.
TEST_F(MtEditTest, MovesToTheCursorAreNudgedOrAskedAsTheCheckSays) {
    struct Case {
        const char* what;
        std::vector<Span> entries;  // on track 0
        std::int32_t keyIndex;
        std::uint32_t cursor;
        int answer;  // to the overwrite question, 0 when none may come
        std::vector<Span> after;
        std::size_t questions;
    };
    // In the first case [10000,11000) would land on [3000,4000) and moves 6000 instead of 7000, to
    // 4000. In the second the move grows from 5000 to 6000. In the fifth a nudge to 3000 would end
    // at 4000, past the next start at 3500, so it asks.
    const Case cases[] = {
        {"landing 1000 inside the previous entry moves 1000 less, unasked", {{0, 1000}, {3000, 4000}, {10000, 11000}}, 2,
         3000, 0, {{0, 1000}, {3000, 4000}, {4000, 5000}}, 0},
        {"landing 1000 inside the next entry moves 1000 further, unasked", {{0, 1000}, {5000, 6000}}, 0, 5000, 0,
         {{5000, 6000}, {6000, 7000}}, 0},
        {"wholly inside another entry asks; No moves nothing", {{0, 1000}, {5000, 7000}}, 0, 5500, kAnswerNo,
         {{0, 1000}, {5000, 7000}}, 1},
        {"Yes clears the target span first", {{0, 1000}, {5000, 7000}}, 0, 5500, kAnswerYes,
         {{5000, 5500}, {5500, 6500}, {6500, 7000}}, 1},
        {"no room after the entry landed in asks", {{0, 1000}, {2200, 3000}, {3500, 4500}}, 0, 2500, kAnswerNo,
         {{0, 1000}, {2200, 3000}, {3500, 4500}}, 1},
        {"onto a row with no entries never conflicts", {{0, 1000}}, 0, 123456, 0, {{123456, 124456}}, 0},
    };
    for (const Case& c : cases) {
        ResetEditTables();
        resetViewState();
        // Each region is as long as its span, so the added entries match the table exactly.
        for (const Span& e : c.entries) ASSERT_EQ(add(0, e.start, region(0, e.end - e.start)), 0) << c.what;
        // Empties the dialog record so the count below covers the move alone.
        plat::takeDialogRequests();
        selectEntries(0, {c.keyIndex});
        mtCursor.cursor = c.cursor;
        // An answer is queued only where a question is expected, so none is left over for the next
        // case.
        if (c.answer != 0) plat::queueMessageBoxButton(c.answer);
        MoveSelectedMtEntriesToCursor(0, 0, 0);
        EXPECT_EQ(spans(0), c.after) << c.what;
        EXPECT_EQ(messages().size(), c.questions) << c.what;
        // The copy and overwrite flags must be down after every outcome, including a No, or the
        // next move would inherit them.
        EXPECT_EQ(mtMove.copy, 0) << c.what;
        EXPECT_EQ(mtMove.overwrite, 0) << c.what;
    }
}

TEST_F(MtEditTest, ACopyLeavesTheSourcesUnselectedAndSelectsTheCopies) {
    const std::int32_t r = region(0, 1000);
    ASSERT_EQ(add(0, 0, r), 0);
    ASSERT_EQ(add(0, 1000, r), 0);
    // Entry 0 is the key, so its start goes to the cursor at 5000 and the other follows at the
    // same distance, at 6000. With entry 1 as the key the pair would land at 4000 and 5000.
    selectEntries(0, {1, 0});  // the last one selected is the key
    hotTrack.hotRow = 2;
    mtCursor.cursor = 5000;
    MoveSelectedMtEntriesToCursor(1, 0, 0);
    EXPECT_EQ(spans(0), (std::vector<Span>{{0, 1000}, {1000, 2000}}));
    EXPECT_EQ(selectedWords(0), (std::vector<std::int32_t>{0, 0}));
    EXPECT_EQ(spans(2), (std::vector<Span>{{5000, 6000}, {6000, 7000}}));
    EXPECT_EQ(selectedWords(2), (std::vector<std::int32_t>{1, 1}));
    EXPECT_EQ(keyEntryRow, 2);
    EXPECT_EQ(keyEntryStart, 5000u);
}

TEST_F(MtEditTest, AMoveOffTheInputTracksIsRefusedWithNothingChanged) {
    const std::int32_t r = region(0, 1000);
    ASSERT_EQ(add(40, 0, r), 0);
    selectEntries(40, {0});
    hotTrack.hotRow = 50;  // an aux return
    mtCursor.cursor = 3000;
    // Taken before the move to show that the track check comes ahead of any undo state: a refused
    // move stores none.
    const std::int32_t before = undoCurrentSlot;
    MoveSelectedMtEntriesToCursor(0, 0, 0);
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              "Track Conflict... Move Cancelled!\n\nOne Or More Entries Are Destined For An Illegal Track!"}));
    EXPECT_EQ(spans(40), (std::vector<Span>{{0, 1000}}));
    EXPECT_EQ(statesSince(before), 0);
}

// An Alt drop skips the overwrite question but not the check on tracks, and it still shortens a
// move that would pass the start of the timeline.
TEST_F(MtEditTest, AnAltDropOverwritesUnaskedButStillChecksTracksAndTheStart) {
    const std::int32_t r = region(0, 1000);
    for (std::uint32_t at : {500u, 3000u}) ASSERT_EQ(add(0, at, r), 0);
    ASSERT_EQ(add(1, 2000, r), 0);
    selectEntries(0, {0, 1});
    // The grab is at the later entry, dragged 3000 earlier: the first would start before 0.
    mtMove.active = 1;
    // The drag asks for 3000 earlier and one row down. The first entry starts at 500, so only 500
    // of that is possible: the entries land at 0 and 2500, and the [2000,3000) already on track 1
    // is cut back to [2000,2500).
    mtMove.grabRow = 0;
    mtMove.startPosition = 3000;
    mtMove.targetPosition = 0;
    hotTrack.hotRow = 1;
    latchedAlt = 1;
    DropMtEntryDrag();
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(spans(0), (std::vector<Span>{}));
    EXPECT_EQ(spans(1), (std::vector<Span>{{0, 1000}, {2000, 2500}, {2500, 3500}}))
        << "shortened by the 2500 the first lacked, overwriting what lay there";
    EXPECT_EQ(mtMove.active, 0);
    EXPECT_EQ(mtMove.overwrite, 0);
    // Onto an aux return: refused, even with Alt.
    selectEntries(1, {0});
    // The second drag moves only 100 later, so nothing but the target row can be the reason for
    // the message.
    mtMove.active = 1;
    mtMove.grabRow = 1;
    mtMove.startPosition = 0;
    mtMove.targetPosition = 100;
    hotTrack.hotRow = 50;
    latchedAlt = 1;
    DropMtEntryDrag();
    EXPECT_EQ(messages().size(), 1u);
    EXPECT_EQ(spans(1), (std::vector<Span>{{0, 1000}, {2000, 2500}, {2500, 3500}}));
}

TEST_F(MtEditTest, MovingToTheCursorWithShiftPutsTheKeyEntrysEndThere) {
    const std::int32_t r = region(0, 1000);
    ASSERT_EQ(add(0, 0, r), 0);
    selectEntries(0, {0});
    // Must come after the selection, since without a key entry the start and end words hold no
    // positions. The offset is the entry's length, 1000.
    keyEntryCursorOffset = std::int32_t(keyEntryEnd - keyEntryStart);
    mtCursor.cursor = 8000;
    // With the last argument at 1 the start goes to the cursor less the offset, 8000 - 1000 =
    // 7000, which puts the end on the cursor.
    MoveSelectedMtEntriesToCursor(0, 0, 1);
    EXPECT_EQ(spans(0), (std::vector<Span>{{7000, 8000}}));
    EXPECT_EQ(keyEntryEnd, 8000u);
}

TEST_F(MtEditTest, AMoveToTheCursorWithoutAKeyEntrySaysSo) {
    // SetUp has already forgotten any key entry, so the move stops at the message.
    MoveSelectedMtEntriesToCursor(0, 0, 0);
    EXPECT_EQ(messages(), (std::vector<std::string>{"No Key Entry Currently Selected!\nClick On An Entry To Use As The Key."}));
}

// Dragging the audio later under a fixed entry means reading the file from an earlier point, so
// the region moves opposite to the cursor.
TEST_F(MtEditTest, ASlideMovesTheRegionInItsFileAndEachSharedRegionOnce) {
    const std::int32_t r = region(600, 1600);
    ASSERT_EQ(add(0, 10000, r), 0);
    hotTrack.hotRow = 0;
    // The record keeps a pointer to the entry, so it is filled only after the entry has been
    // added.
    mtSlide = MtEntrySlide{1, 10100, r, &entry(0, 0)};
    mtCursor.cursor = 11100;  // 1000 later, more than the region's start
    // The drag of 1000 would take the region's start from 600 to -400. It is cut to 600, and both
    // ends move by that amount so the length stays 1000.
    SlideMtEntryContent();
    EXPECT_EQ(regionTable[r].start, 0u);
    EXPECT_EQ(regionTable[r].end, 1000u);
    EXPECT_EQ(spans(0), (std::vector<Span>{{10000, 11000}})) << "the entry stays";
    EXPECT_EQ(newestLabel(), "_Slide-Entry");
    // Two number-selected tracks sharing one region: it slides once.
    const std::int32_t shared = region(5000, 6000);
    ASSERT_EQ(add(1, 0, shared), 0);
    ASSERT_EQ(add(2, 0, shared), 0);
    trackSelection.numberSelected[1] = trackSelection.numberSelected[2] = 1;
    hotTrack.hotRow = 1;
    mtSlide = MtEntrySlide{1, 500, shared, &entry(1, 0)};
    mtCursor.cursor = 300;
    // The cursor went 200 earlier, from 500 to 300, so the region moves 200 later. Sliding it once
    // for each track would have given 5400.
    SlideMtEntryContent();
    EXPECT_EQ(regionTable[shared].start, 5200u);
    EXPECT_EQ(regionTable[shared].end, 6200u);
    EXPECT_EQ(newestLabel(), "_Slide-Entries");
}

TEST_F(MtEditTest, SelectModeSwitchesTheGridOnAndBackOnlyWhenItWasOff) {
    const std::int32_t savedMode = timeDisplayMode.load();
    // Snapping takes its size from the grid of the current display mode, so samples mode is set to
    // make the 500 below apply.
    timeDisplayMode.store(kDisplaySamples);
    prefs.samplesGridSize = 500;
    prefs.autoSnapInSelectMode = 1;
    const std::int32_t r = region(0, 1000);
    ASSERT_EQ(add(0, 0, r), 0);
    SelectMtEntryAt(0, 10);
    struct Case {
        const char* what;
        std::int32_t gridBefore;
        bool shift;
        std::int32_t gridOn, gridOff;
        std::int32_t selectedAfterOn;
    };
    // Switching off puts the grid back to 0 only if switching on had raised it, so a grid already
    // at 500 stays at 500.
    const Case cases[] = {
        {"off before: switched on, then off again", 0, false, 500, 0, 0},
        {"on before: stays on after", 500, false, 500, 500, 0},
        {"Shift keeps the selection", 0, true, 500, 0, 1},
    };
    for (const Case& c : cases) {
        // Switching on without Shift clears the selection, so each case selects the entry again.
        entry(0, 0).selected = 1;
        snapGridSize = c.gridBefore;
        latchedShift = c.shift ? 1 : 0;
        ToggleSelectMode();
        EXPECT_EQ(selectMode, 1) << c.what;
        EXPECT_EQ(snapGridSize, c.gridOn) << c.what;
        EXPECT_EQ(entry(0, 0).selected, c.selectedAfterOn) << c.what;
        ToggleSelectMode();
        EXPECT_EQ(selectMode, 0) << c.what;
        EXPECT_EQ(snapGridSize, c.gridOff) << c.what;
        EXPECT_EQ(entry(0, 0).selected, c.selectedAfterOn) << c.what << ": switching off keeps the selection";
    }
    // While a control surface holds the mode the toggle does nothing.
    controllerSelectMode = 1;
    ToggleSelectMode();
    EXPECT_EQ(selectMode, 0) << "a control surface holds Select Mode";
    // These globals are not part of resetViewState, so the test puts them back itself.
    controllerSelectMode = 0;
    prefs.autoSnapInSelectMode = 0;
    timeDisplayMode.store(savedMode);
}
