// The MultiTrack's keys and mouse: the transport keys' preference, the first
// click that only focuses, the click that only changes the hot track, the
// right tap, sizing from the top edge, the small readout after a drag, and
// the entry under the mouse of a scrolled view.
#include "tests/views/mt_fixture.h"
#include "tests/app/running_program.h"

#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/input_state.h"
#include "app/preferences.h"
#include "app/view_management.h"
#include "engine/recording.h"
#include "platform/gfx/lines_rects.h"
#include "platform/testing/testing.h"
#include "platform/ui/window.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "sync/stations.h"
#include "sync/time_formats.h"

namespace {

// Packs a mouse position as the window messages carry it, y in the high 16 bits and x in the low
// 16. For x 100 and y 50 that is 50 * 65536 + 100 = 3276900. The cast of x to 16 bits keeps a
// negative x from running into y.
plat::LParam at(std::int32_t x, std::int32_t y) { return plat::LParam((std::uint32_t(y) << 16) | std::uint16_t(x)); }

class MtInput : public MtFixture {
protected:
    void SetUp() override {
        MtFixture::SetUp();
        // At 100 samples a pixel with the origin at 0, a point 100 pixels into the lanes is sample
        // 10000.
        homeView(100);
    }
    static void send(std::uint32_t message, plat::LParam where, plat::WParam w = 0) {
        plat::sendMessage(mtView.hwnd, message, w, where);
    }
    static void click(std::int32_t x, std::int32_t y) {
        send(plat::kMsgLButtonDown, at(x, y), plat::kMkLButton);
        send(plat::kMsgLButtonUp, at(x, y));
    }
    static std::int32_t laneY(std::int32_t visibleRow) { return rowTop(visibleRow) + mtView.rowHeight / 2; }
};

TEST_F(MtInput, SpaceAndEnterDoNothingWhileTheirToggleIsDisabled) {
    prefs.noSpaceBarEngineToggle = 1;
    // Both keys are tried with the meter count at 0 and at 1, so the preference has to hold in
    // either state.
    for (std::int32_t meters : {0, 1}) {
        SCOPED_TRACE(meters);
        recordMeterCount = meters;
        for (std::uint32_t key : {plat::kVkSpace, plat::kVkReturn}) {
            // The 7 is a marker: if a key press changed the owner at all, the check below would
            // see it. It is set again for each key so that one failure does not spoil the next.
            netTransportOwner = 7;
            send(plat::kMsgKeyDown, 0, key);
            plat::pumpUntilIdle();
            EXPECT_EQ(netTransportOwner, 7);
            EXPECT_EQ(engineState, kEngineIdle);
            EXPECT_EQ(engineRunning, 0);
        }
    }
    recordMeterCount = 0;
    prefs.noSpaceBarEngineToggle = 0;
}

TEST_F(MtInput, AFirstClickOnlyFocusesAndADoubleClickThenSetsTheCursor) {
    prefs.dblClickToSoundFileView = 0;
    // With no view focused, the press is used up by giving this one the focus. It still makes row
    // 2 the hot track but leaves the cursor at 0.
    focusedView = 0;
    const std::int32_t x = mtView.lanesLeftX + 100;
    send(plat::kMsgLButtonDown, at(x, laneY(2)), plat::kMkLButton);
    send(plat::kMsgLButtonUp, at(x, laneY(2)));
    EXPECT_EQ(focusedView, mtView.hwnd);
    EXPECT_EQ(hotTrack.hotRow, 2);
    EXPECT_EQ(mtCursor.cursor, 0u);
    EXPECT_EQ(focusClickConsumed, 1);
    // The double click arrives with the view already focused and row 2 already hot, so it is free
    // to set the cursor and the play start, 100 pixels at 100 samples each.
    send(plat::kMsgLButtonDblClk, at(x, laneY(2)), plat::kMkLButton);
    EXPECT_EQ(mtCursor.cursor, 100u * 100);
    EXPECT_EQ(mtCursor.playStart, 100u * 100);
}

TEST_F(MtInput, AClickOnAnotherRowOnlyMovesTheHotTrackAndASecondSetsTheCursor) {
    // Focused beforehand, so the first click is not spent on the focus and only the change of row
    // can hold the cursor back.
    FocusView(mtView.hwnd);
    const std::int32_t x = mtView.lanesLeftX + 100;
    click(x, laneY(3));
    EXPECT_EQ(hotTrack.hotRow, 3);
    EXPECT_EQ(mtCursor.cursor, 0u);
    // The same point again, now on the hot row. Both clicks are plain downs and ups, so no double
    // click is involved.
    click(x, laneY(3));
    EXPECT_EQ(mtCursor.cursor, 100u * 100);
    EXPECT_EQ(mtCursor.drawnColumn, x);
    // A click left of the lanes is the header's.
    click(mtView.lanesLeftX - 20, laneY(1));
    EXPECT_EQ(mtCursor.cursor, 100u * 100);
}

TEST_F(MtInput, ARightTapTogglesPlayUnlessTheToggleIsDisabled) {
    FocusView(mtView.hwnd);
    prefs.noRightMouseEngineToggle = 1;
    netTransportOwner = 7;
    const plat::LParam where = at(mtView.lanesLeftX + 50, laneY(1));
    // The up is posted before the down is sent. It waits in the queue while the down is handled,
    // so code that looks there for the release finds it and the press counts as a short tap.
    plat::postMessage(mtView.hwnd, plat::kMsgRButtonUp, 0, where);
    send(plat::kMsgRButtonDown, where, plat::kMkRButton);
    plat::pumpUntilIdle();
    EXPECT_EQ(netTransportOwner, 7);
    EXPECT_EQ(engineState, kEngineIdle);
    prefs.noRightMouseEngineToggle = 0;
}

TEST_F(MtInput, SizingFromTheTopKeepsTheBottomAndSnapsToWholeRows) {
    struct Case {
        plat::WParam edge;
        bool topMoves;
    };
    // Everything in the window's height that is not a row; what is left over must be a whole
    // number of rows.
    const std::int32_t fixed = thickFrameHeight + mtView.rulerHeight + mtView.rowsTopY;
    for (const Case& c : {Case{plat::kSizingTop, true}, Case{plat::kSizingTopLeft, true}, Case{plat::kSizingBottom, false}}) {
        SCOPED_TRACE(c.edge);
        // Five and a half rows high, so the snap has half a row to take off and must round down to
        // five.
        plat::Rect r{0, 100, 900, 100 + fixed + 5 * mtView.rowHeight + mtView.rowHeight / 2};
        const plat::Rect before = r;
        // The handler gets the rectangle by address and corrects it in place, so the result is
        // read back from r.
        plat::sendMessage(mtView.hwnd, plat::kMsgSizing, c.edge, reinterpret_cast<plat::LParam>(&r));
        EXPECT_EQ(r.height(), fixed + 5 * mtView.rowHeight);
        if (c.topMoves) EXPECT_EQ(r.bottom, before.bottom);
        else EXPECT_EQ(r.top, before.top);
    }
    // Ten pixels is less than the fixed parts alone, so rounding down would leave no row at all.
    plat::Rect tiny{0, 0, 900, 10};
    plat::sendMessage(mtView.hwnd, plat::kMsgSizing, plat::kSizingBottom, reinterpret_cast<plat::LParam>(&tiny));
    EXPECT_EQ(tiny.height(), fixed + mtView.rowHeight);  // at least one row
}

TEST_F(MtInput, TheSmallReadoutAfterADragShowsOnlyTheMarkedLength) {
    FocusView(mtView.hwnd);
    const std::int32_t y = laneY(0);
    click(mtView.lanesLeftX + 40, y);  // the hot track is row 0 from here on
    // The small readout's zone on the tool bar.
    const plat::Rect zone{mtView.frameInsetX + 270, titleBarHeight + 5, mtView.frameInsetX + 430, titleBarHeight + 24};
    // Reads the window itself and not the back buffer, because the question is what text is left
    // on the screen.
    const auto readout = [&] {
        std::vector<plat::Color> pixels;
        for (std::int32_t py = zone.top; py < zone.bottom; ++py)
            for (std::int32_t px = zone.left; px < zone.right; ++px)
                pixels.push_back(plat::getPixel(mtView.windowDc, plat::Point{px, py}));
        return pixels;
    };
    struct Case {
        std::int32_t from, to;
    };
    // One drag to the right and one to the left, which gives the length its plus and its minus
    // sign.
    for (const Case& c : {Case{60, 300}, Case{300, 60}}) {
        SCOPED_TRACE(c.from);
        send(plat::kMsgLButtonDown, at(mtView.lanesLeftX + c.from, y), plat::kMkLButton);
        send(plat::kMsgMouseMove, at(mtView.lanesLeftX + c.to, y), plat::kMkLButton);
        EXPECT_STREQ(markedTimeCaptionText, "Relative Time");
        EXPECT_EQ(markedLengthText[0], c.to > c.from ? '+' : '-');
        send(plat::kMsgLButtonUp, at(mtView.lanesLeftX + c.to, y));
        plat::pumpUntilIdle();
        EXPECT_EQ(relativeTimeActive, 0);
        EXPECT_STREQ(markedTimeCaptionText, "Marked Time");
        // The pixels left by the release are taken before the marked length is drawn again. If the
        // two pictures differ, something of the longer drag text was still showing.
        const std::vector<plat::Color> after = readout();
        ShowMarkedLength(sessionSampleRate, 1, 1, 0);
        EXPECT_TRUE(after == readout()) << "the relative text's ends are left on the readout";
    }
}

// Wherever the view is scrolled the mouse lands on the entry under it: a
// Shift drag grabs and moves it, and a click in select mode selects it.
TEST_F(MtInput, EntriesOfAScrolledViewAreGrabbedAndSelectedUnderTheMouse) {
    struct Case {
        const char* what;
        std::int32_t topRow, row, selectMode;
        bool shift;
        std::int32_t dragPixels;
        std::uint32_t startAfter;
        std::int32_t selectedAfter;
    };
    // At 100 samples a pixel, a drag of 30 pixels moves the start from 10000 to 13000. With row 10
    // at the top, row 13 is the fourth one visible, so a hit test that forgot the scroll would
    // look at the wrong track.
    const Case cases[] = {
        {"a Shift drag on the first rows", 0, 2, 0, true, 30, 13000, 0},
        {"a Shift drag below them", 10, 13, 0, true, 30, 13000, 0},
        {"a select-mode click on the first rows", 0, 2, 1, false, 0, 10000, 1},
        {"a select-mode click below them", 10, 13, 1, false, 0, 10000, 1},
    };
    const std::uint32_t gridBefore = prefs.autoSnapWhenShifting;
    // Snapping would pull the dropped entry to a grid line, and the exact 13000 could not be
    // expected.
    prefs.autoSnapWhenShifting = 0;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zv_scrolled_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    running::writeWave(folder / "a.wav", 44100);
    std::int32_t region = -1;
    ASSERT_EQ(CreateRegion(running::programPath(folder / "a.wav").c_str(), "A", 0, 1000, -1, &region), 0);
    // Neighbouring cases press on different rows, so no two presses make a double click.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::int32_t track = trackOrder[c.row];
        {
            std::lock_guard<plat::Lock> hold(editDataLock);  // the region-cache thread counts entries
            mtEntryCount[0][track] = 0;
        }
        // The list was emptied just above, so this entry is number 0 of its track, the one the
        // checks read.
        addEntry(track, region, 10000, 11000);
        selectMode = c.selectMode;
        mtView.topRow = c.topRow;
        hotTrack.hotRow = c.row;
        RedrawMtTracks(-1, 0);
        FocusView(mtView.hwnd);
        // 105 pixels is sample 10500, the middle of the entry. The point is turned into screen
        // coordinates because the simulated pointer works on the screen, not in the window.
        plat::Point p{mtView.lanesLeftX + 105, laneY(c.row - c.topRow)};
        plat::clientToScreen(mtView.hwnd, p);
        // Shift goes down before the press and comes up only after the release, so the whole drag
        // is made with it held.
        if (c.shift) plat::testing::keyDown(plat::kVkShift);
        plat::testing::pointerDown(p);
        plat::testing::pumpUntilIdle();
        // Moves in steps of 10 pixels and pumps after each, as a real drag would arrive. The last
        // step is already the release point, and a case with no drag skips the loop.
        for (std::int32_t dx = 10; dx <= c.dragPixels; dx += 10) {
            plat::testing::pointerMoveTo({p.x + dx, p.y});
            plat::testing::pumpUntilIdle();
        }
        plat::testing::pointerUp({p.x + c.dragPixels, p.y});
        plat::testing::pumpUntilIdle();
        if (c.shift) plat::testing::keyUp(plat::kVkShift);
        plat::testing::pumpUntilIdle();
        ASSERT_EQ(mtEntryCount[0][track], 1);
        EXPECT_EQ(mtEntryLists[0][track][0].start, c.startAfter);
        EXPECT_EQ(mtEntryLists[0][track][0].selected, c.selectedAfter);
        {
            std::lock_guard<plat::Lock> hold(editDataLock);  // the region-cache thread counts entries
            mtEntryCount[0][track] = 0;
        }
    }
    selectMode = 0;
    prefs.autoSnapWhenShifting = gridBefore;
    std::filesystem::remove_all(folder);
}

}  // namespace
