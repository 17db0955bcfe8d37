/*
 * Checks the scroll bar's arithmetic without a window. ScrollBarModel takes a range, page and
 * position through set or setPos, keeps the position within bounds, and layout turns that state
 * into rectangles for one bar. hitTest and posFromThumbOffset then work from those rectangles, so
 * each layout here follows the position it is meant to show.
 */
#include <gtest/gtest.h>

#include "platform/controls/scrollbar_model.h"

namespace {

using namespace plat;

TEST(ScrollBarModel, PositionStaysWithinRangeLessPage) {
    struct Case {
        std::int32_t min, max;
        std::uint32_t page;
        std::int32_t pos;
        std::int32_t expectPos;
        bool active;
    };
    // The highest position is max - page + 1: for 0 to 99 with a page of 10 that is 90, so 95
    // comes back as 90. A page of 0 lets the position reach max, and a page covering the whole
    // range leaves the bar inactive at min.
    const Case cases[] = {
        {0, 99, 10, 95, 90, true},   {0, 99, 10, -5, 0, true},  {0, 99, 0, 99, 99, true},
        {0, 9, 10, 5, 0, false},     {0, 9, 50, 5, 0, false},   {10, 20, 1, 25, 20, true},
        {0, 49, 10, 40, 40, true},   {5, 5, 0, 9, 5, false},
    };
    for (const Case& c : cases) {
        ScrollBarModel m;
        EXPECT_EQ(m.set({kScrollInfoAll, c.min, c.max, c.page, c.pos, 0}), c.expectPos) << c.max << " " << c.page;
        EXPECT_EQ(m.active(), c.active) << c.max << " " << c.page;
    }
    ScrollBarModel m;
    m.set({kScrollInfoRange | kScrollInfoPage, 0, 99, 10, 0, 0});
    EXPECT_EQ(m.setPos(42), 42);
    // The mask names the page alone, so the zeros passed for the range are ignored and the limit
    // becomes 99 - 80 + 1 = 20.
    m.set({kScrollInfoPage, 0, 0, 80, 0, 0});  // a bigger page pulls the position back
    EXPECT_EQ(m.pos(), 20);
}

TEST(ScrollBarModel, ThumbGeometryAndDragRoundTrip) {
    ScrollBarModel m;
    m.set({kScrollInfoAll, 0, 99, 25, 0, 0});
    const Rect bar{0, 0, 16, 232};  // 16-pixel arrows leave a 200-pixel track
    ScrollParts p = m.layout(bar, true);
    EXPECT_EQ(p.lineUp, (Rect{0, 0, 16, 16}));
    EXPECT_EQ(p.lineDown, (Rect{0, 216, 16, 232}));
    EXPECT_EQ(p.thumb, (Rect{0, 16, 16, 66}));  // a quarter of the track
    EXPECT_EQ(ScrollBarModel::hitTest(p, {8, 100}), kScrollPageDown);
    EXPECT_EQ(ScrollBarModel::hitTest(p, {8, 20}), kScrollThumbTrack);
    EXPECT_EQ(ScrollBarModel::hitTest(p, {8, 220}), kScrollLineDown);
    EXPECT_EQ(ScrollBarModel::hitTest(p, {30, 20}), -1);
    m.setPos(75);
    p = m.layout(bar, true);
    EXPECT_EQ(p.thumb.bottom, 216);  // the last position puts the thumb at the track's end
    EXPECT_EQ(ScrollBarModel::hitTest(p, {8, 20}), kScrollPageUp);
    for (std::int32_t pos : {0, 1, 37, 74, 75}) {
        m.setPos(pos);
        ScrollParts q = m.layout(bar, true);
        // The offset is measured from the end of the first arrow. The thumb travels 200 - 50 = 150
        // pixels over 75 positions, two pixels each, so every position survives the round trip.
        EXPECT_EQ(m.posFromThumbOffset(q, true, q.thumb.top - q.lineUp.bottom), pos);
    }
    ScrollBarModel h;
    h.set({kScrollInfoAll, 0, 1599, 400, 0, 0});
    ScrollParts hp = h.layout(Rect{0, 0, 432, 16}, false);
    // The track is 432 - 32 = 400 pixels and a page of 400 in 1600 takes a quarter of it, 100
    // pixels.
    EXPECT_EQ(hp.thumb, (Rect{16, 0, 116, 16}));
}

}  // namespace
