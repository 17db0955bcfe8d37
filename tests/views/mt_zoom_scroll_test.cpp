// The MultiTrack's zoom, scrolls and cursor jumps: the zoom's limits and
// rewind rule, the drag scroll's steps and pauses, pages, sections after a
// re-order, waveform scales and the entry and soft-edge jumps.
#include "tests/views/mt_fixture.h"

#include <mutex>
#include <numeric>

#include "app/input_state.h"
#include "app/locks.h"
#include "app/preferences.h"
#include "platform/ui/cursor.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "tests/support/pumping.h"

namespace {

void key(std::uint32_t k) {
    plat::sendMessage(mtView.hwnd, plat::kMsgKeyDown, k, 0);
    plat::sendMessage(mtView.hwnd, plat::kMsgKeyUp, k, 0);
}
void sysKey(std::uint32_t k) {
    plat::sendMessage(mtView.hwnd, plat::kMsgSysKeyDown, k, 0);
    plat::sendMessage(mtView.hwnd, plat::kMsgSysKeyUp, k, 0);
}

class MtZoomScroll : public MtFixture {
protected:
    void SetUp() override {
        MtFixture::SetUp();
        homeView(1024);
        mtCursor.rewindPosition = 0;
        std::iota(std::begin(trackOrder), std::end(trackOrder), 0);
    }
    void TearDown() override {
        std::iota(std::begin(trackOrder), std::end(trackOrder), 0);
        prefs.autoRewind = 0;
        MtFixture::TearDown();
    }
    // The pointer that far into the lanes on the second row.
    static void pointAt(std::int32_t laneX) {
        plat::Point p{mtView.lanesLeftX + laneX, rowTop(1) + 5};
        plat::clientToScreen(mtView.hwnd, p);
        plat::setCursorPos(p.x, p.y);
    }
    // A drag scroll armed on both axes from lane x 100, the pointer then 4
    // pixels right of its anchor. The pointer starts on the anchor, so the
    // hover thread has nothing to step until it moves.
    static void armDragScrollAndMoveFour() {
        mouseX = mtView.lanesLeftX + 100;
        mouseY = rowTop(1) + 5;
        pointAt(100);
        StartMtDragScroll();
        EXPECT_EQ(MtDragScrollArmed(), 3);
        pointAt(104);
    }
};

TEST_F(MtZoomScroll, ZoomStopsAtItsLimitsWithoutRecentringAndTakesOnlyPowersOfTwo) {
    mtCursor.cursor = 5000000;
    for (const auto& [zoom, in] : {std::pair{1u, true}, std::pair{2097152u, false}}) {
        mtView.samplesPerPixel = zoom;
        mtView.originSample = 777;
        if (in) ZoomMtIn();
        else ZoomMtOut();
        EXPECT_EQ(mtView.samplesPerPixel, zoom);
        EXPECT_EQ(mtView.originSample, 777u) << "no recentring at " << zoom;
    }
    mtView.samplesPerPixel = 1024;
    for (std::uint32_t bad : {0u, 3u, 1000u, 4194304u, 0xFFFFFFFFu}) {
        SetMtZoom(bad);
        EXPECT_EQ(mtView.samplesPerPixel, 1024u) << bad;
    }
    SetMtZoom(2097152);
    EXPECT_EQ(mtView.samplesPerPixel, 2097152u);
}

TEST_F(MtZoomScroll, NumpadZoomsMoveTheRewindPointOnlyBelowSixtyFourWithAutoRewindOff) {
    struct Case {
        std::uint32_t numpad;
        std::uint32_t autoRewind;
        std::uint32_t zoom;
        std::uint32_t rewind;
    } cases[] = {{1, 0, 1, 40000}, {8, 0, 16384, 7}, {1, 1, 1, 7}, {3, 0, 16, 40000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.numpad);
        prefs.autoRewind = c.autoRewind;
        mtCursor.cursor = 40000;
        mtCursor.rewindPosition = 7;
        mtView.samplesPerPixel = 1024;
        key(plat::kVkNumpad0 + c.numpad);
        EXPECT_EQ(mtView.samplesPerPixel, c.zoom);
        EXPECT_EQ(mtCursor.rewindPosition, c.rewind);
    }
}

TEST_F(MtZoomScroll, DragScrollStepsAndPausesGrowWithTheDistance) {
    const std::pair<std::int32_t, std::int32_t> steps[] = {{1, 1}, {50, 50}, {100, 100}, {101, 606}, {150, 900}};
    for (const auto& [d, step] : steps) EXPECT_EQ(MtDragScrollStep(d), step) << d;
    const std::pair<std::int32_t, std::int32_t> pauses[] = {{1, 200}, {3, 200}, {4, 200}, {8, 100},
                                                            {40, 20}, {79, 0},   {400, 0}};
    for (const auto& [d, pause] : pauses) EXPECT_EQ(MtDragScrollRowPause(d), pause) << d;
}

TEST_F(MtZoomScroll, AHorizontalDragScrollStepsTheOriginByItsDistanceFromTheAnchor) {
    armDragScrollAndMoveFour();
    // The first 4 pixels lock the horizontal axis and move the anchor 4 toward the pointer.
    StepMtDragScrollVertical();
    StepMtDragScrollHorizontal();
    ASSERT_EQ(MtDragScrollArmed(), 1);
    std::uint32_t before = 0;
    {
        // The hover thread steps too while the scroll is armed, under these locks.
        std::lock_guard<plat::Lock> readouts(timeDisplayLock), back(backBufferLock);
        before = mtView.originSample;
    }
    pointAt(104 + 150);
    StepMtDragScrollHorizontal();
    EndMtDragScroll();
    std::lock_guard<plat::Lock> readouts(timeDisplayLock), back(backBufferLock);
    const std::uint32_t moved = mtView.originSample - before;
    EXPECT_GT(moved, 0u);
    EXPECT_EQ(moved % (900u * mtView.samplesPerPixel), 0u) << "whole steps of 900 pixels: " << moved;
    EXPECT_EQ(MtDragScrollArmed(), 0);
}

// The hover thread's step of an armed drag scroll puts the pointer word that
// the interface thread reads and sets at each press: one word for both.
TEST_F(MtZoomScroll, TheHoverThreadsDragScrollStepAndTheInterfaceShareThePointerWord) {
    armDragScrollAndMoveFour();
    // Left alone, the hover thread locks the horizontal axis and puts the pointer.
    EXPECT_TRUE(waitUntil([] { return mouseX == mtView.lanesLeftX + 104; }));
    {
        // Its step holds these across the cursor's move that follows.
        std::lock_guard<plat::Lock> readouts(timeDisplayLock), back(backBufferLock);
        EXPECT_EQ(MtDragScrollArmed(), 1);
    }
    mouseX = mtView.lanesLeftX + 10;  // as a press elsewhere sets it
    EndMtDragScroll();
}

TEST_F(MtZoomScroll, ScrollsNeverPassTheEndOfTheTimeline) {
    mtView.samplesPerPixel = 2097152;
    mtView.originSample = kTimelineEnd - 2097152 * 10;
    ScrollMtRight(11);
    EXPECT_EQ(mtView.originSample, kTimelineEnd - 2097152u * 10) << "a step past the end does nothing";
    ScrollMtRight(10);
    EXPECT_EQ(mtView.originSample, kTimelineEnd);
    mtView.originSample = 3 * 2097152u;
    mtCursor.cursor = 2097152;
    ScrollMtLeft(5);
    EXPECT_EQ(mtView.originSample, 0u);
    EXPECT_EQ(mtCursor.cursor, 0u) << "the cursor moves back by what the origin moved, not below 0";
}

TEST_F(MtZoomScroll, ShiftDownWithOnlyTheControlTrackHiddenBringsItIntoView) {
    mtView.topRow = kMtTrackCount - 1 - mtView.visibleRows;
    hotTrack.hotRow = mtView.topRow;
    PageMtHotRowDown();
    EXPECT_EQ(mtView.topRow, kMtTrackCount - mtView.visibleRows);
    EXPECT_EQ(hotTrack.hotRow, kMtTrackCount - mtView.visibleRows);
}

TEST_F(MtZoomScroll, SectionJumpsGoByTheHotTracksNumberAfterAReOrder) {
    std::swap(trackOrder[2], trackOrder[60]);  // output 60 sits in row 2, input 2 in row 60
    struct Case {
        std::int32_t hotRow;
        bool next;
        std::int32_t track;
    } cases[] = {{2, true, 66}, {60, true, 48}, {2, false, 54}, {60, false, 0}, {0, true, 48}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hotRow);
        mtView.topRow = 0;
        hotTrack.hotRow = c.hotRow;
        if (c.next) SelectNextMtSection();
        else SelectPrevMtSection();
        EXPECT_EQ(trackOrder[hotTrack.hotRow], c.track);
    }
}

TEST_F(MtZoomScroll, HalvingAScaleStopsAt128) {
    for (const auto& [from, to] : {std::pair{200u, 200u}, std::pair{256u, 128u}, std::pair{128u, 128u},
                                   std::pair{0x800000u, 0x400000u}}) {
        mtView.waveformScale[0] = from;
        HalveMtWaveformScale();
        EXPECT_EQ(mtView.waveformScale[0], to) << from;
    }
    mtView.waveformScale[0] = 0x400000;
    DoubleMtWaveformScale();
    EXPECT_EQ(mtView.waveformScale[0], 0x800000u);
    DoubleMtWaveformScale();
    EXPECT_EQ(mtView.waveformScale[0], 0x800000u);
}

TEST_F(MtZoomScroll, TabAndShiftTabJumpBetweenEntryEdgesOfInputsOnly) {
    const std::int32_t r = addRegion("r", 0, 0, 100000);
    addEntry(0, r, 1000, 2000);
    addEntry(0, r, 5000, 6000);
    struct Case {
        std::uint32_t cursor;
        std::int32_t backward;
        std::uint32_t target;
    } cases[] = {{0, 0, 1000},    {1000, 0, 2000}, {1500, 0, 2000}, {2000, 0, 5000}, {7000, 0, 7000},
                 {1500, 1, 1000}, {3000, 1, 2000}, {2000, 1, 1000}, {5000, 1, 2000}, {500, 1, 500}};
    for (const Case& c : cases) {
        mtCursor.cursor = c.cursor;
        GotoAdjacentEntryEdge(c.backward);
        EXPECT_EQ(mtCursor.cursor, c.target) << c.cursor << (c.backward ? " back" : " on");
    }
    for (std::int32_t track : {50, 60}) {
        std::swap(trackOrder[0], trackOrder[track]);
        mtCursor.cursor = 0;
        GotoAdjacentEntryEdge(0);
        EXPECT_EQ(mtCursor.cursor, 0u) << "track " << track;
        std::swap(trackOrder[0], trackOrder[track]);
    }
}

TEST_F(MtZoomScroll, AltRightBetweenOverlappingSoftEdgesGoesToTheNearerOuterBound) {
    const std::int32_t r = addRegion("r", 0, 0, 100000);
    addEntry(0, r, 1000, 2000);
    addEntry(0, r, 3000, 4000);
    mtEntryLists[0][0][0].endSoftEdge = 800;    // outer end 2800
    mtEntryLists[0][0][1].startSoftEdge = 600;  // outer start 2400
    struct Case {
        std::uint32_t cursor;
        std::uint32_t key;
        std::uint32_t target;
    } cases[] = {{2200, plat::kVkRight, 2400}, {2500, plat::kVkRight, 2800}, {2900, plat::kVkRight, 4000},
                 {2500, plat::kVkLeft, 2400},  {2900, plat::kVkLeft, 2800},  {1500, plat::kVkLeft, 1000}};
    for (const Case& c : cases) {
        mtCursor.cursor = c.cursor;
        sysKey(c.key);
        EXPECT_EQ(mtCursor.cursor, c.target) << c.cursor;
    }
}

}  // namespace

namespace {

// A move that lands in the edge zone scrolls, and the scroll puts the pointer
// at the zone's inner edge: a pointer already there is not warped again, so
// no move of its own keeps the scroll going past the button's release.
TEST_F(MtZoomScroll, AnEdgeScrollWarpsThePointerOnlyWhenItIsNotInPlace) {
    const std::int32_t inner = mtView.clientRect.right + 1 - mtView.edgeZoneX;
    const std::int32_t y = rowTop(1) + 5;
    for (const auto& [startX, warped] : {std::pair{mtView.clientRect.right - 2, true}, std::pair{inner, false}}) {
        SCOPED_TRACE(startX);
        plat::pumpUntilIdle();
        plat::Point p{startX, y};
        plat::clientToScreen(mtView.hwnd, p);
        plat::setCursorPos(p.x, p.y);
        plat::pumpUntilIdle();
        mouseY = y;
        const std::uint32_t before = mtView.originSample;
        EdgeScrollMtRight(1);
        EXPECT_GT(mtView.originSample, before);
        plat::Message m;
        EXPECT_EQ(plat::peekMessage(m, mtView.hwnd, plat::kMsgMouseMove, plat::kMsgMouseMove, plat::kPeekRemove), warped);
        EXPECT_EQ(mouseX, inner);
    }
}

}  // namespace
