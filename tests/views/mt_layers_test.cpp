// The MultiTrack's layers as a user meets them: the layer number redrawn in
// the header alone, keys 1-4, the track menu at the mouse, and the marked
// area dragged with Shift.
#include "tests/views/mt_fixture.h"

#include <vector>

#include "app/input_state.h"
#include "app/preferences.h"
#include "app/view_management.h"
#include "mixer/automation.h"
#include "platform/testing/testing.h"
#include "platform/ui/cursor.h"
#include "platform/ui/menu_track.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "session/mt_edits.h"
#include "session/undo.h"

namespace {

// The 16-bit cast of x keeps its upper bits out of the half that holds y.
plat::LParam at(std::int32_t x, std::int32_t y) { return plat::LParam((std::uint32_t(y) << 16) | std::uint16_t(x)); }

class MtLayers : public MtFixture {
protected:
    void SetUp() override {
        MtFixture::SetUp();
        homeView(100);
        waveDisplay = 0;
        prefs.autoEdlUndo = 0;  // no undo files in the program folder other test processes share
        latchedShift = latchedCtrl = latchedAlt = 0;
    }
    void TearDown() override {
        latchedShift = latchedCtrl = latchedAlt = 0;
        trackSelection = TrackSelection{};
        {
            // The inner block lets go of the lock before the base teardown runs.
            std::lock_guard<plat::Lock> hold(editDataLock);
            for (std::uint32_t& l : trackLayer) l = 0;
        }
        mtMarks = MarkedArea{};
        MtFixture::TearDown();
    }
    static void send(std::uint32_t message, plat::LParam where, plat::WParam w = 0) {
        plat::sendMessage(mtView.hwnd, message, w, where);
    }
    // The header column of a visible row, pixel by pixel.
    static std::vector<std::uint32_t> header(std::int32_t visible) {
        // Taken from the back buffer and ending just before the lanes, so two pictures differ only
        // if the header itself does.
        std::vector<std::uint32_t> out;
        for (std::int32_t y = rowTop(visible); y < rowTop(visible) + mtView.rowHeight; ++y)
            for (std::int32_t x = mtView.clientRect.left; x < mtView.lanesLeftX; ++x) out.push_back(pixel(x, y));
        return out;
    }
    static std::int32_t laneY(std::int32_t visible) { return rowTop(visible) + mtView.rowHeight / 2; }
};

TEST_F(MtLayers, TheLayerNumberRedrawsAsAWholeRowWouldDrawIt) {
    mtView.topRow = 60;  // rows 60-67: outputs, the video and the control track
    RedrawMtTracks(-1, 0);
    struct Case {
        const char* what;
        std::int32_t row;
        std::uint32_t layer;
        bool otherLayerUsed, labelSelected;
    };
    const Case cases[] = {
        {"an output's next layer", 60, 1, false, false},
        {"another layer in use adds the plus", 61, 0, true, false},
        {"label-selected: the lower half inverted", 62, 3, true, true},
        {"the video track's wider area", 66, 0, false, false},
    };
    for (const Case& c : cases) {
        const std::int32_t visible = c.row - mtView.topRow;
        const std::int32_t track = trackOrder[c.row];
        trackSelection.labelSelected[track] = c.labelSelected ? 1 : 0;
        // The whole row is drawn in its old state first, as the picture to compare with. Then the
        // state changes and only the indicator is drawn, and last the whole row again. The
        // indicator alone must give the same pixels as the full row, with nothing of the old
        // number left.
        DrawMtRow(c.row, 0);
        const std::vector<std::uint32_t> before = header(visible);
        trackLayer[track] = c.layer;
        if (c.otherLayerUsed) {
            // One automation entry is enough for another layer to count as used. The track's own
            // layer stays 0, so the header can change only by the plus.
            ASSERT_EQ(AppendAutomationEntry(2, track, 500, 0, 106, 300, 0, 400, 1), 0);
        }
        DrawTrackLayerIndicator(c.row);
        const std::vector<std::uint32_t> indicator = header(visible);
        DrawMtRow(c.row, 0);
        EXPECT_EQ(indicator, header(visible)) << c.what;
        // The video track's case changes neither its layer nor its content, so only the match with
        // the full row is checked there.
        if (c.layer != 0 || c.otherLayerUsed) {
            EXPECT_NE(indicator, before) << c.what << ": the number changed";
        }
        trackSelection.labelSelected[track] = 0;
    }
    // Rows off screen and the control track draw nothing.
    const std::vector<std::uint32_t> control = header(67 - mtView.topRow);
    // Row 67 is the control track, the last row in view. Row 3 lies above the top row, 60, and
    // would come out at a negative position if it were drawn.
    DrawTrackLayerIndicator(67);
    DrawTrackLayerIndicator(3);
    EXPECT_EQ(header(67 - mtView.topRow), control);
}

TEST_F(MtLayers, KeysOneToFourChooseTheHotTracksLayerAndFiveDoesNothing) {
    FocusView(mtView.hwnd);
    hotTrack.hotRow = 1;
    struct Case {
        // The layer is the digit less one: 3 gives layer 2 and 4 gives layer 3. The keys 5 and 8
        // come after the 3, so being ignored shows as the layer staying at 2 and not merely at its
        // initial 0.
        std::uint32_t key;
        std::uint32_t layer;
    } cases[] = {{'3', 2}, {'5', 2}, {'8', 2}, {'1', 0}, {'4', 3}};
    for (const Case& c : cases) {
        send(plat::kMsgKeyDown, 0, c.key);
        plat::pumpUntilIdle();
        EXPECT_EQ(trackLayer[1], c.layer) << char(c.key);
    }
    EXPECT_EQ(trackLayer[0], 0u);
}

TEST_F(MtLayers, ARightClickOnTheLabelOpensTheTrackMenuAtTheMouse) {
    FocusView(mtView.hwnd);
    // Ten pixels inside the label's rectangle, which is measured from the frame's inset.
    const std::int32_t x = mtView.frameInsetX + mtViewRects[1].left + 10;
    struct Case {
        std::int32_t row;
        std::uint32_t choice;
        std::uint32_t layer;
        // The cases build on each other: the second click on row 2 disables the track and still
        // finds the layer 3 that the first one chose.
        std::int32_t disabled;
    } cases[] = {{2, 14103, 3, 0}, {2, 14670, 3, 1}, {5, 14101, 1, 0}};
    for (const Case& c : cases) {
        // Empties the record of earlier popups, so the single one counted below belongs to this
        // click. The choice is queued before the click because the menu is answered while it is
        // open.
        plat::takeTrackedPopups();
        plat::queuePopupChoice(c.choice);
        send(plat::kMsgRButtonDown, at(x, laneY(c.row)), plat::kMkRButton);
        send(plat::kMsgRButtonUp, at(x, laneY(c.row)));
        plat::pumpUntilIdle();
        const std::vector<plat::TrackedPopup> popups = plat::takeTrackedPopups();
        ASSERT_EQ(popups.size(), 1u) << c.row;
        plat::Point cursor{};
        plat::getCursorPos(cursor);
        // The menu's place is compared with the real cursor and not with the point in the message,
        // since messages sent directly do not move the mouse.
        EXPECT_EQ(popups[0].at.x, cursor.x);
        EXPECT_EQ(popups[0].at.y, cursor.y);
        EXPECT_EQ(hotTrack.hotRow, c.row) << "the clicked track became the hot track first";
        EXPECT_EQ(trackLayer[c.row], c.layer) << c.choice;
        EXPECT_EQ(trackDisabled[c.row], c.disabled) << c.choice;
        EXPECT_EQ(popupMenuOpen, 0);
    }
    trackDisabled[2] = 0;
}

TEST_F(MtLayers, TheMarkedAreaDraggedWithShiftSlipsTheHotTracksContent) {
    FocusView(mtView.hwnd);
    // A region without a file will do here, as only the entries' positions are checked.
    const std::int32_t r = addRegion("r", kMissingFile, 0, 1000);
    addEntry(2, r, 10000, 11000);
    addEntry(2, r, 15000, 16000);
    hotTrack.hotRow = 2;
    mtMarks.markBegin = 10000;
    mtMarks.markEnd = 11000;
    RedrawMtTracks(-1, 0);
    // The area has to be drawn before the press: the rectangle it leaves in drawnMarkRect is where
    // the test makes sure that the mouse lands, at sample 10500.
    DrawMtMarkedArea(1);
    const plat::Rect drawn = mtMarks.drawnMarkRect;
    ASSERT_LT(drawn.left, drawn.right);
    const std::int32_t x = mtView.lanesLeftX + 105, y = laneY(2);
    ASSERT_GE(x, drawn.left);
    ASSERT_LT(x, drawn.right);
    // Shift is given both as a key held down and as a flag in each message, so the two ways of
    // asking for it agree.
    plat::testing::keyDown(plat::kVkShift);
    send(plat::kMsgLButtonDown, at(x, y), plat::kMkLButton | plat::kMkShift);
    EXPECT_EQ(blockDrag.active, kMarkedAreaDragActive);
    // The offsets are measured from the press, not from the last move: 10 pixels put the marks at
    // 11000 and 30 pixels at 13000, not 14000.
    for (std::int32_t dx : {10, 30}) {
        send(plat::kMsgMouseMove, at(x + dx, y), plat::kMkLButton | plat::kMkShift);
        EXPECT_EQ(mtMarks.markBegin, 10000u + 100u * std::uint32_t(dx)) << "the marks follow the mouse";
    }
    send(plat::kMsgLButtonUp, at(x + 30, y), plat::kMkShift);
    plat::testing::keyUp(plat::kVkShift);
    plat::pumpUntilIdle();
    EXPECT_EQ(blockDrag.active, 0);
    ASSERT_EQ(mtEntryCount[0][2], 2);
    // Only the entry inside the marks moves, by 30 pixels of 100 samples, and the marks end up
    // around it at 13000 to 14000.
    EXPECT_EQ(mtEntryLists[0][2][0].start, 13000u);
    EXPECT_EQ(mtEntryLists[0][2][1].start, 15000u) << "what lies past the marks stays";
    EXPECT_EQ(mtMarks.markBegin, 13000u);
    EXPECT_EQ(mtMarks.markEnd, 14000u);
    // The drag must leave the suppression count balanced, or edits made after it would still be
    // held back from undo.
    EXPECT_EQ(undoSuppressCount, 0);
}

}  // namespace
