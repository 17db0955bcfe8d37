// The MultiTrack's marks and locate points: mark in and out with and without
// Shift, during play, the Alt-click locate that marks its way, naming on
// Shift, the locate menu's items and ids, the offset-mode question, the
// nearest-mark drag and the inversion that changes only its strips.
#include "tests/views/mt_fixture.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app/input_state.h"
#include "mixer/automation.h"
#include "platform/dialogs/dialog_answers.h"
#include "platform/gfx/lines_rects.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_track.h"
#include "sync/time_formats.h"
#include "tests/support/prompt_typist.h"

namespace {

// Each test sets the program's globals as a key or mouse handler would leave them (cursor, latched
// Shift or Ctrl, a pending Alt tap, the engine's state), calls the command itself and reads the
// result from the marks, the locate table or the pixels. Marks and locates are process-wide, so
// SetUp empties them and TearDown drops the latches and the offset mode; otherwise a Shift left
// latched would change the next test's commands. Tests that meet a message box, prompt or menu
// queue the answer before the call, because the call returns only once it has been answered.
class MtMarksLocates : public MtFixture {
protected:
    void SetUp() override {
        MtFixture::SetUp();
        homeView(100);
        mtMarks = MarkedArea{};
        // Index -1 means the whole table, not one slot, so it is absent from the out-of-range
        // values tried further down.
        ClearLocatePoints(-1);
    }
    void TearDown() override {
        automationOffsetMode = 0;
        altTapPending = latchedShift = latchedCtrl = 0;
        ClearLocatePoints(-1);
        MtFixture::TearDown();
    }
    // Takes the drawn inversion away before the new bounds go in, so that a later draw starts from
    // plain lanes. The bounds are stored as given: nothing orders them, and markEdge keeps its
    // value.
    static void marks(std::uint32_t b, std::uint32_t e) {
        EraseMtMarkedArea(0);
        mtMarks.markBegin = b;
        mtMarks.markEnd = e;
    }
};

TEST_F(MtMarksLocates, MarkInAndOutKeepTheAreaWholeWithShiftAndNeverBelowZero) {
    // Every case starts from 1000..2000. Shift moves the area with its length: B at 1500 gives
    // 1500..2500, while E at 500 would need a begin of -500, so the begin stops at 0. Without
    // Shift only one edge moves, and if it crosses the other both land on the cursor.
    struct Case {
        const char* name;
        bool in, shift;
        std::uint32_t cursor, begin, end;
    } cases[] = {
        {"Shift+B", true, true, 1500, 1500, 2500},
        {"Shift+E", false, true, 500, 0, 500},
        {"E before the begin", false, false, 500, 500, 500},
        {"B after the end", true, false, 2500, 2500, 2500},
        {"B inside", true, false, 1200, 1200, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        marks(1000, 2000);
        mtCursor.cursor = c.cursor;
        latchedShift = c.shift ? 1 : 0;
        if (c.in) SetMarkIn();
        else SetMarkOut();
        EXPECT_EQ(mtMarks.markBegin, c.begin);
        EXPECT_EQ(mtMarks.markEnd, c.end);
    }
}

TEST_F(MtMarksLocates, DuringPlayMarkInLetsTheEndFollowUntilMarkOut) {
    engineRunning = 1;
    engineState = kEngineMtPlay;
    mtCursor.cursor = 3000;
    SetMarkIn();
    EXPECT_EQ(mtMarks.markBegin, 3000u);
    // The end starts one sample past the begin, so the area is not empty while it waits for play
    // to move it. A markEdge of 2 says the end is following; mark out sets it back to 0.
    EXPECT_EQ(mtMarks.markEnd, 3001u);
    EXPECT_EQ(mtMarks.markEdge, 2);
    mtCursor.cursor = 9000;
    SetMarkOut();
    EXPECT_EQ(mtMarks.markEdge, 0);
    EXPECT_EQ(mtMarks.markEnd, 9000u);
    engineState = kEngineSfPlay;  // another run: marks stay
    mtCursor.cursor = 100;
    SetMarkIn();
    EXPECT_EQ(mtMarks.markBegin, 3000u);
}

// Mark in and out, from the interface thread or a controller's thread, set the
// marks while the position display moves the end with play.
TEST_F(MtMarksLocates, MarksSetDuringPlayBesideThePositionDisplayMovingTheEnd) {
    engineRunning = 1;
    engineState = kEngineMtPlay;
    mtCursor.playEnd = kTimelineEnd;
    std::atomic<bool> done{false};
    std::thread position([&done] {
        // One column a step, inside the view.
        for (std::uint32_t step = 1; step < 900; ++step) {
            playCursor = step * 100;
            FollowMtPlayCursor();
        }
        done = true;
    });
    // Each pass finishes with mark out, so wherever the other thread stands when the loop stops,
    // the last command has ended the following. That makes markEdge 0 a fair demand under any
    // interleaving.
    while (!done) {
        SetMarkIn();
        SetMarkOut();
    }
    // The flag is set just before the thread ends, and the marks are read below without a lock, so
    // the join has to come first.
    position.join();
    EXPECT_EQ(mtMarks.markEdge, 0);
    EXPECT_LE(mtMarks.markBegin, mtMarks.markEnd);
    engineRunning = 0;
    engineState = kEngineIdle;
}

TEST_F(MtMarksLocates, ClearMarksCollapsesOntoTheEndAndCancelInOffsetModeKeepsThem) {
    marks(1000, 2000);
    automationOffsetMode = 1;
    // Offset mode makes ClearMarks ask first. Cancel returns 2 and leaves 1000..2000 alone; OK
    // returns 0 and moves the begin up to the end, giving 2000..2000.
    plat::queueMessageBoxButton(kAnswerCancel);
    EXPECT_EQ(ClearMarks(1, 1), 2);
    EXPECT_EQ(mtMarks.markBegin, 1000u);
    EXPECT_EQ(mtMarks.markEnd, 2000u);
    plat::queueMessageBoxButton(kAnswerOk);
    EXPECT_EQ(ClearMarks(1, 1), 0);
    EXPECT_EQ(mtMarks.markBegin, 2000u);
    EXPECT_EQ(mtMarks.markEnd, 2000u);
    plat::takeDialogRequests();
}

TEST_F(MtMarksLocates, AnAltClickOnAQuickLocateMarksFromTheOldCursorAndTheKeyOnlyMoves) {
    for (const bool altClick : {true, false}) {
        SCOPED_TRACE(altClick);
        marks(0, 0);
        locatePositions[2] = 5000;
        mtCursor.cursor = 1000;
        // The pending tap is used up by the locate. With it the way from 1000 to 5000 becomes the
        // marked area; without it the cursor and play start move just the same and the marks stay
        // at 0.
        altTapPending = altClick ? 1 : 0;
        UseLocatePoint(2);
        EXPECT_EQ(mtCursor.cursor, 5000u);
        EXPECT_EQ(mtCursor.playStart, 5000u);
        EXPECT_EQ(mtMarks.markBegin, altClick ? 1000u : 0u);
        EXPECT_EQ(mtMarks.markEnd, altClick ? 5000u : 0u);
        EXPECT_EQ(altTapPending, 0);
    }
}

TEST_F(MtMarksLocates, LocateIndexesOutsideTheTableAreIgnored) {
    locatePositions[0] = 10;
    // Index 30 is the first past the table. Slot 0 holds 10 as a witness that none of the three
    // calls wrote elsewhere.
    for (std::int32_t bad : {-2, 30, 31, 1000}) {
        UseLocatePoint(bad);
        ClearLocatePoints(bad);
        RenameLocatePoint(bad);
    }
    EXPECT_EQ(locatePositions[0], 10);
    // With Ctrl latched the same call empties the slot instead of going there: -1 means no
    // position, since 0 is a valid one, and slot 0 gets its default name back.
    latchedCtrl = 1;
    UseLocatePoint(0);
    EXPECT_EQ(locatePositions[0], -1);
    EXPECT_STREQ(locateNames[0], "Temp");
}

TEST_F(MtMarksLocates, ShiftStoresAQuickLocateUnnamedAndANamedLocateAsksItsName) {
    test_support::PromptTypist typist;
    mtCursor.cursor = 4410;
    latchedShift = 1;
    UseLocatePoint(0);
    EXPECT_EQ(locatePositions[0], 4410);
    EXPECT_STREQ(locateNames[0], "Temp");
    // Locate 05 from the Set submenu.
    mtCursor.cursor = 8820;
    typist.answerNext("Verse");
    // Id 15804 stores into index 4 and 15703 below clears that same index, so the last digits of
    // the two ranges do not line up. A cleared slot 4 has an empty name, where slot 0 goes back to
    // "Temp".
    plat::queuePopupChoice(15804);
    ShowLocateMenu();
    EXPECT_EQ(locatePositions[4], 8820);
    EXPECT_STREQ(locateNames[4], "Verse");
    plat::queuePopupChoice(15703);
    ShowLocateMenu();
    EXPECT_EQ(locatePositions[4], -1);
    EXPECT_STREQ(locateNames[4], "");
}

std::vector<std::string> menuTexts;
// Runs while the menu is open, as its texts can be read only then, and presses Escape so that
// ShowLocateMenu returns to the test.
void readLocateItems(void*) {
    menuTexts.clear();
    const auto levels = plat::openMenuLevels();
    if (levels.empty()) return;
    for (std::uint32_t i : {15500u, 15501u, 15504u, 15505u}) menuTexts.push_back(plat::getMenuText(levels[0].menu, i, 0));
    plat::testing::pressKey(plat::kVkEscape);
}

TEST_F(MtMarksLocates, TheLocateMenuNamesEachLocateByWhatItHolds) {
    locatePositions[0] = 44100;
    // Position 0 must show a time like any other, whereas slots 1 and 4 hold -1 and show none.
    // Slot 4 still shows its name.
    locatePositions[5] = 0;
    std::snprintf(locateNames[4], sizeof locateNames[4], "Intro");
    char at0[32], at5[32];
    FormatPositionText(44100, at0);
    FormatPositionText(0, at5);
    plat::setMenuOpenedHook(readLocateItems, nullptr);
    ShowLocateMenu();
    // The hook is global; left in place it would read and close the menus of later tests.
    plat::setMenuOpenedHook(nullptr, nullptr);
    ASSERT_EQ(menuTexts.size(), 4u);
    EXPECT_EQ(menuTexts[0], std::string("[Locate 01] - [") + at0 + "]\tTemp");
    EXPECT_EQ(menuTexts[1], "[Locate 02] - \tTemp");
    EXPECT_EQ(menuTexts[2], "[Locate 05] - \tIntro");
    EXPECT_EQ(menuTexts[3], std::string("[Locate 06] - [") + at5 + "]");
}

TEST_F(MtMarksLocates, ADragFromEqualDistanceMovesTheEndAndTheInversionChangesOnlyItsStrips) {
    const std::int32_t y = rowTop(0) + mtView.rowHeight / 2;
    const std::int32_t x = MtXOfSample(4000);
    EraseMtMarkedArea(0);
    const std::uint32_t before = pixel(x, y), inside = pixel(MtXOfSample(1500), y);
    marks(1000, 3000);
    DrawMtMarkedArea(0);
    EXPECT_EQ(pixel(MtXOfSample(1500), y), inside ^ 0xFFFFFFu);
    // 2000 lies 1000 samples from either mark, so this is the tie, and the end wins it.
    mtCursor.cursor = 2000;
    MoveNearestMarkToCursor();
    EXPECT_EQ(mtMarks.markEdge, 2);
    EXPECT_EQ(mtMarks.markBegin, 1000u);
    EXPECT_EQ(mtMarks.markEnd, 2000u);
    mtMarks.markEnd = 5000;
    // Inverting twice restores the lane. Sample 1500 is already inverted and must be left alone,
    // while 4000 comes into the area only now and must be inverted once.
    DrawMtMarkedArea(0);
    EXPECT_EQ(pixel(x, y), before ^ 0xFFFFFFu);
    EXPECT_EQ(pixel(MtXOfSample(1500), y), inside ^ 0xFFFFFFu) << "the unchanged part is inverted once";
    EraseMtMarkedArea(0);
    EXPECT_EQ(pixel(x, y), before);
    EXPECT_EQ(pixel(MtXOfSample(1500), y), inside);
}

// On screen the inversion goes with the hot track: the row left behind shows
// its lane again, not a second marked area.
TEST_F(MtMarksLocates, TheInversionOnScreenFollowsTheHotTrack) {
    // Reads the window itself at sample 1500, which lies inside the marks set below, halfway down
    // the given row.
    const auto shown = [](std::int32_t visible) {
        return plat::getPixel(mtView.windowDc, {MtXOfSample(1500), rowTop(visible) + mtView.rowHeight / 2});
    };
    RedrawMtTracks(-1, 1);
    const plat::Color lane = shown(0);
    marks(1000, 3000);
    DrawMtMarkedArea(1);
    ASSERT_NE(shown(0), lane);
    ASSERT_EQ(SelectMtTrackRow(1, 1), 1);
    EXPECT_EQ(shown(0), lane) << "the old row shows its lane";
    // Row 2 is never hot here, so it serves as the unmarked lane that row 1 is compared with.
    EXPECT_NE(shown(1), shown(2)) << "the new hot row shows the marks";
    ASSERT_EQ(SelectMtTrackRow(0, 1), 1);
    EXPECT_EQ(shown(1), shown(2));
    EXPECT_NE(shown(0), lane);
}

}  // namespace
