// The marked area dragged with Shift: the marks follow the mouse, the release
// slips the content by the room there is, a refusal puts the marks back, and
// the drag keeps to one undo state.
#include "mt_edit_fixture.h"

#include "views/multitrack.h"

// Builds a few entries, presses and drags the marked area through the mouse globals, releases it,
// and checks where entries, marks, messages and undo states end up. The first StartMarkedAreaDrag
// call is the press, a second one with mouseX changed is the movement, and FinishMarkedAreaDrag
// moves the content. The view, the marks, the Shift latch and the hot row are shared globals, so
// they are set before the press. The marks move freely during the drag and are brought into line
// with the content only at the release.
TEST_F(MtEditTest, AMarkedAreaDragSlipsTheContentByTheRoomThereIs) {
    constexpr std::int32_t kLeft = 200;
    struct Case {
        const char* what;
        std::int32_t hotRow;
        bool shift, automation, pressOutside;
        std::int32_t dropPixels;  // from the grab, 100 samples each
        bool takes;
        std::vector<Span> row0;
        std::uint32_t markBegin;
        std::size_t messages;
        std::int32_t undoStates;
    };
    const std::vector<Span> before = {{10000, 11000}, {15000, 16000}};
    const Case cases[] = {
        {"later by 2000 within the room", 0, true, false, false, 20, true, {{12000, 13000}, {15000, 16000}}, 12000, 0, 1},
        {"later by 10000 with 4000 of room moves 4000", 0, true, false, false, 100, true,
         {{14000, 15000}, {15000, 16000}}, 14000, 0, 1},
        {"earlier, the mark begin cutting an entry of row 1: refused", 1, true, false, false, -10, true, before, 10000,
         1, 1},
        {"dropped where it was grabbed", 0, true, false, false, 0, true, before, 10000, 0, 1},
        {"an empty row keeps the marks where they were dropped", 2, true, false, false, 20, true, before, 12000, 0, 1},
        {"without Shift the press is not the drag's", 0, false, false, false, 20, false, before, 10000, 0, 0},
        {"in Automation Mode the automation drag has it", 0, true, true, false, 20, false, before, 10000, 0, 0},
        {"a press outside the drawn area", 0, true, false, true, 20, false, before, 10000, 0, 0},
    };
    for (const Case& c : cases) {
        ResetEditTables();
        resetViewState();
        blockDrag = BlockDrag{};
        const std::int32_t r = region(0, 1000);
        ASSERT_EQ(add(0, 10000, r), 0);
        ASSERT_EQ(add(0, 15000, r), 0);
        // Covers 9500 to 10500, so the mark begin at 10000 falls inside it; row 2 stays empty for
        // its own case.
        ASSERT_EQ(add(1, 9500, region(0, 1000)), 0);
        mtView.lanesLeftX = kLeft;
        mtView.originSample = 0;
        mtView.samplesPerPixel = 100;
        mtMarks.markBegin = 10000;
        mtMarks.markEnd = 11000;
        // The rectangle matches the marks at 100 samples a pixel: 10000 is 100 pixels right of the
        // lanes' left edge, 11000 is 110.
        mtMarks.drawnMarkRect = {kLeft + 100, 0, kLeft + 110, 60};
        hotTrack.hotRow = c.hotRow;
        automationMode = c.automation ? 1 : 0;
        latchedShift = c.shift ? 1 : 0;
        // 105 is the middle of the drawn area, 120 is ten pixels past its right edge.
        mouseX = c.pressOutside ? kLeft + 120 : kLeft + 105;
        mouseY = 30;
        // Noted before the press, so that only states made by this drag are counted.
        const std::int32_t slot = undoCurrentSlot;
        plat::takeDialogRequests();
        EXPECT_EQ(StartMarkedAreaDrag(), c.takes ? 1 : 0) << c.what;
        mouseX += c.dropPixels;
        EXPECT_EQ(StartMarkedAreaDrag(), c.takes ? 1 : 0) << c.what;
        if (c.takes) {
            EXPECT_EQ(mtMarks.markBegin, std::uint32_t(10000 + 100 * c.dropPixels)) << c.what << ": marks follow";
            EXPECT_EQ(mtMarks.markEnd - mtMarks.markBegin, 1000u) << c.what;
            EXPECT_EQ(undoSuppressCount, 1) << c.what << ": raised for the whole drag";
        }
        // Called even when the press was not taken, and must then change nothing.
        FinishMarkedAreaDrag();
        EXPECT_EQ(blockDrag.active, 0) << c.what;
        // A drop of 100 pixels asks for 10000 samples, but the entry ending at 11000 meets the
        // next at 15000, so it moves 4000.
        EXPECT_EQ(spans(0), c.row0) << c.what;
        EXPECT_EQ(mtMarks.markBegin, c.markBegin) << c.what;
        EXPECT_EQ(mtMarks.markEnd, c.markBegin + 1000) << c.what;
        EXPECT_EQ(messages().size(), c.messages) << c.what;
        EXPECT_EQ(statesSince(slot), c.undoStates) << c.what;
        if (c.undoStates != 0) {
            EXPECT_EQ(newestLabel(), "_Move-Track") << c.what;
        }
    }
    latchedShift = 0;
}

TEST_F(MtEditTest, DraggingTheMarksOfNumberSelectedTracksMovesThemAllByTheSmallestRoom) {
    const std::int32_t r = region(0, 1000);
    for (std::int32_t row : {0, 1}) ASSERT_EQ(add(row, 10000, r), 0);
    ASSERT_EQ(add(0, 15000, r), 0);
    // Row 1 has 6000 samples of room where row 0 has 4000; the smaller one must bind both rows.
    ASSERT_EQ(add(1, 17000, r), 0);
    trackSelection.numberSelected[0] = trackSelection.numberSelected[1] = 1;
    mtView.lanesLeftX = 200;
    mtView.originSample = 0;
    mtView.samplesPerPixel = 100;
    mtMarks.markBegin = 10000;
    mtMarks.markEnd = 11000;
    mtMarks.drawnMarkRect = {300, 0, 310, 60};
    latchedShift = 1;
    mouseX = 305;
    mouseY = 30;
    ASSERT_EQ(StartMarkedAreaDrag(), 1);
    mouseX += 100;
    StartMarkedAreaDrag();
    FinishMarkedAreaDrag();
    EXPECT_EQ(spans(0), (std::vector<Span>{{14000, 15000}, {15000, 16000}}));
    // Stops at 14000 although 16000 was free, which keeps the two rows aligned.
    EXPECT_EQ(spans(1), (std::vector<Span>{{14000, 15000}, {17000, 18000}}));
    EXPECT_EQ(mtMarks.markBegin, 14000u);
    EXPECT_EQ(sessionModified, 1);
    latchedShift = 0;
}
