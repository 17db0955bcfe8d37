// The MultiTrack view's services: the redraw protocol and its dirty rows,
// scrolling a track into view, centring on the cursor and the draw holds.
#include "tests/views/mt_fixture.h"

#include "app/input_state.h"
#include "app/preferences.h"

namespace {

using MtModel = MtFixture;

// Row -2 asks for the rows marked dirty. Inside a batch neither that pass nor a single-row redraw
// may clear a mark, or the closing pass would miss the row. A hidden window clears the marks but
// draws nothing, which the unchanged pixel shows.
TEST_F(MtModel, DirtyRowsAreDroppedOnlyWhileHiddenAndKeptForABatchsClosingPass) {
    std::fill(std::begin(mtView.dirtyRows), std::end(mtView.dirtyRows), 1);
    redrawBatchDepth = 1;
    RedrawMtTracks(3, 0);
    RedrawMtTracks(-2, 0);
    EXPECT_EQ(mtView.dirtyRows[3], 1);
    EXPECT_EQ(mtView.dirtyRows[67], 1);
    redrawBatchDepth = 0;
    RedrawMtTracks(-2, 0);  // the closing pass draws and clears them
    EXPECT_EQ(std::count(std::begin(mtView.dirtyRows), std::end(mtView.dirtyRows), 1), 0);

    std::fill(std::begin(mtView.dirtyRows), std::end(mtView.dirtyRows), 1);
    HideMultiTrackWindow();
    const std::uint32_t before = pixel(mtView.lanesLeftX + 5, rowTop(0) + 10);
    RedrawMtTracks(-2, 0);
    EXPECT_EQ(std::count(std::begin(mtView.dirtyRows), std::end(mtView.dirtyRows), 1), 0);
    EXPECT_EQ(pixel(mtView.lanesLeftX + 5, rowTop(0) + 10), before);
}

TEST_F(MtModel, SelectTrackScrollsTheRowIntoViewOrToTheTop) {
    struct Case {
        std::int32_t track, scrollToTop, top;
    };
    // The largest top row that still fills the window. Track 66 cannot reach the top, so the view
    // stops here.
    const std::int32_t last = kMtTrackCount - mtView.visibleRows;
    // Without scrollToTop the view moves just far enough: with 10 visible rows, track 40 would
    // become the bottom row under top row 31. Track 10 starts above a view at row 30 and so
    // becomes its top row.
    const Case cases[] = {{66, 1, last}, {kMtTrackCount - mtView.visibleRows, 1, last}, {20, 1, 20},
                          {40, 0, 40 - mtView.visibleRows + 1}, {10, 0, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.track);
        hotTrack.hotRow = 0;
        mtView.topRow = 0;
        if (c.track == 10) mtView.topRow = 30;
        EXPECT_EQ(SelectTrack(c.track, c.scrollToTop), c.track);
        EXPECT_EQ(mtView.topRow, c.top);
        EXPECT_EQ(hotTrack.hotRow, c.track);
    }
}

TEST_F(MtModel, CentringPutsTheCursorHalfOrAQuarterIntoTheLanes) {
    ASSERT_EQ(mtView.rowsRect.right - mtView.rowsRect.left, 600);
    struct Case {
        std::uint32_t cursor, centerToQuarter, origin;
        std::int32_t line;
    };
    // The lanes are 600 pixels wide, so half is 300 columns and a quarter 150. At 4096 samples a
    // pixel, half is 1228800 samples, giving an origin of 8771200 for cursor 10000000. Cursor 1000
    // has too little before it, so the origin stays at 0 and the cursor is drawn in column 0.
    const Case cases[] = {
        {1000, 0, 0, 0},
        {1000, 1, 0, 0},
        {10000000, 0, 10000000 - 300 * 4096, 300},
        {10000000, 1, 10000000 - 150 * 4096, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cursor);
        prefs.centerToQuarter = c.centerToQuarter;
        mtView.samplesPerPixel = 4096;
        mtCursor.cursor = c.cursor;
        CenterMtViewOnCursor();
        EXPECT_EQ(mtView.originSample, c.origin);
        EXPECT_EQ(mtCursor.drawnColumn, mtView.lanesLeftX + c.line);
        EXPECT_EQ(MtXOfSample(c.cursor), mtView.lanesLeftX + c.line);
    }
    prefs.centerToQuarter = 0;
}

TEST_F(MtModel, HoldsCountDuringPlayOnlyAndReleaseAtZero) {
    engineRunning = 1;
    engineState = kEngineMtPlay;
    HoldMtDraw();
    EXPECT_EQ(mtCursorSuspended, 1);
    HoldMtDraw();
    EXPECT_EQ(mtDrawHoldCount, 2u);
    // Holds nest: the first release only takes the count from 2 to 1, and the cursor stays
    // suspended until the last.
    ReleaseMtDraw();
    EXPECT_EQ(mtCursorSuspended, 1);
    ReleaseMtDraw();
    EXPECT_EQ(mtCursorSuspended, 0);
    ReleaseMtDraw();  // nothing below zero
    EXPECT_EQ(mtDrawHoldCount, 0u);

    // A hold a stop leaves open does not hide the next play's cursor.
    HoldMtDraw();
    ResetMtDrawHold();
    EXPECT_EQ(mtCursorSuspended, 0);
    EXPECT_EQ(mtDrawHoldCount, 0u);

    // The engine still counts as running here, so it is the state alone that makes these holds do
    // nothing.
    for (std::int32_t state : {kEngineRecordReady, kEngineLiveInput, kEngineSfPlay}) {
        SCOPED_TRACE(state);
        engineState = state;
        HoldMtDraw();
        EXPECT_EQ(mtDrawHoldCount, 0u);
        EXPECT_EQ(mtCursorSuspended, 0);
    }
}

TEST_F(MtModel, MouseSamplesAreSixtyFourBitAndIgnoredPastTheTimelineEnd) {
    // 500 pixels at this zoom are 1048576000 samples, and with the origin that makes 4806672384,
    // above the 32-bit limit. Cut to 32 bits it would wrap to 511705088, which looks like a valid
    // position, and the cursor would jump there.
    mtView.samplesPerPixel = 2097152;
    mtView.originSample = 0xE0000000u;
    mtCursor.playStart = mtCursor.cursor = 5;
    mouseX = mtView.lanesLeftX + 500;  // far past the last position
    EXPECT_GT(MtSampleAtX(mouseX), 0xFFFFFFFFull);
    SetMtCursorFromMouse();
    EXPECT_EQ(mtCursor.cursor, 5u);
    mouseX = mtView.lanesLeftX - 10;  // left of the lanes: the origin
    SetMtCursorFromMouse();
    EXPECT_EQ(mtCursor.cursor, 0xE0000000u);
}

}  // namespace
