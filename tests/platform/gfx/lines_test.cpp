// Lines leave out their end point; XOR and NOT drawing is reversible.
#include <set>
#include <utility>

#include "gfx_fixture.h"

namespace plat {
using namespace gfx_test;

namespace {

// Draws lines and rectangles on small fixture bitmaps and judges them by whole-picture snapshots
// or by single pixels around the edges. The line tests run through one shared table of segments.
// Reversible drawing is checked by drawing the same shape twice over a scrambled picture and
// expecting the first snapshot back. The rectangle tests pin down which edge pixels belong to the
// frame, the fill or neither, and the last test feeds in coordinates at the ends of the 32-bit
// range.
struct Segment {
    const char* name;
    Point from, to;
};

// Opposite directions are listed separately because leaving out the end point makes a line and its
// reverse cover different pixels. Only the last two segments leave the 20 by 20 bitmap the tests
// use.
const Segment kSegments[] = {
    {"horizontal right", {2, 5}, {17, 5}},   {"horizontal left", {17, 6}, {2, 6}},
    {"vertical down", {4, 1}, {4, 18}},      {"vertical up", {5, 18}, {5, 1}},
    {"diagonal", {0, 0}, {19, 19}},          {"anti-diagonal", {19, 0}, {0, 19}},
    {"shallow", {1, 3}, {18, 9}},            {"steep", {3, 1}, {9, 18}},
    {"steep negative", {9, 18}, {3, 1}},     {"shallow negative", {18, 9}, {1, 3}},
    {"single pixel", {7, 7}, {8, 7}},        {"zero length", {7, 7}, {7, 7}},
    {"off the left edge", {-6, 4}, {6, 12}}, {"beyond every edge", {-10, -10}, {30, 25}},
};

}  // namespace

TEST(Lines, XorLineDrawnTwiceRestoresEveryPixel) {
    for (Kind kind : {Kind::Compatible, Kind::Dib24}) {
        for (int width : {1, 2}) {
            for (const Segment& s : kSegments) {
                MemDc m(kind, 20, 20);
                m.scramble();
                const std::vector<Color> before = m.pixels();
                PenH pen = createPen(kPenSolid, width, rgb(0xF0, 0x0F, 0x55));
                selectObject(m.dc, pen);
                setRop2(m.dc, kRop2XorPen);
                for (int pass = 0; pass < 2; ++pass) {
                    // lineTo moves the current position to its end, so the second pass must go
                    // back to the start to draw the same line.
                    moveTo(m.dc, s.from);
                    lineTo(m.dc, s.to);
                    // Guards against a lineTo that draws nothing, which would pass the restore
                    // check. A zero-length segment rightly draws nothing, since its only point is
                    // the end point.
                    if (pass == 0 && s.from != s.to && width == 1) {
                        EXPECT_NE(m.pixels(), before) << s.name << " drew nothing";
                    }
                }
                EXPECT_EQ(m.pixels(), before) << kindName(kind) << " width " << width << ": " << s.name;
                // The pen is swapped out first, so it is no longer in use when it is deleted.
                selectObject(m.dc, getStockObject(kBlackPen));
                deleteObject(pen);
            }
        }
    }
}

TEST(Lines, PolylineInXorAndNotTouchesEachJointOnce) {
    const Point star[] = {{2, 2}, {17, 2}, {17, 17}, {2, 17}, {2, 3}, {15, 15}, {15, 4}, {3, 12}};
    for (int mode : {kRop2XorPen, kRop2Not}) {
        MemDc m(Kind::Dib24, 20, 20);
        m.scramble();
        const std::vector<Color> before = m.pixels();
        selectObject(m.dc, getStockObject(kWhitePen));
        // XOR with white flips every colour bit, and NOT does the same whatever the pen, so a
        // pixel touched once differs from its old colour in both modes.
        setRop2(m.dc, mode);
        polyline(m.dc, star, std::size(star));
        // A joint mixed twice would show its original colour after one pass.
        for (std::size_t i = 1; i + 1 < std::size(star); ++i)
            EXPECT_NE(getPixel(m.dc, star[i]), before[std::size_t(star[i].y * 20 + star[i].x)]) << mode << " joint " << i;
        EXPECT_EQ(currentPosition(m.dc), star[std::size(star) - 1]);
        polyline(m.dc, star, std::size(star));
        EXPECT_EQ(m.pixels(), before) << "mode " << mode;
    }
}

TEST(Lines, EndPointIsLeftOutAndEveryOtherPixelIsDrawn) {
    for (const Segment& s : kSegments) {
        MemDc m(Kind::Compatible, 20, 20, rgb(0, 0, 0));
        selectObject(m.dc, getStockObject(kWhitePen));
        moveTo(m.dc, s.from);
        lineTo(m.dc, s.to);
        // Holds only pixels inside the bitmap, which is why the checks below first ask whether an
        // end lies inside it.
        std::set<std::pair<int, int>> drawn;
        for (std::int32_t y = 0; y < 20; ++y)
            for (std::int32_t x = 0; x < 20; ++x)
                if (getPixel(m.dc, Point{x, y}) == 0xFFFFFF) drawn.insert({x, y});
        const bool endInside = s.to.x >= 0 && s.to.x < 20 && s.to.y >= 0 && s.to.y < 20;
        if (endInside) {
            EXPECT_FALSE(drawn.count({s.to.x, s.to.y})) << s.name;
        }
        const bool startInside = s.from.x >= 0 && s.from.x < 20 && s.from.y >= 0 && s.from.y < 20;
        // For a zero-length segment the start is also the left-out end, so it must not be
        // expected.
        if (startInside && s.from != s.to) {
            EXPECT_TRUE(drawn.count({s.from.x, s.from.y})) << s.name;
        }
        // One pixel per step along the major axis, no more, for lines inside.
        const int steps = std::max(std::abs(s.to.x - s.from.x), std::abs(s.to.y - s.from.y));
        if (startInside && endInside) {
            EXPECT_EQ(int(drawn.size()), steps) << s.name;
        }
    }
}

TEST(Rects, FocusRectangleAndInvertRectangleUndoThemselves) {
    struct Case { const char* name; Rect r; };
    for (Case c : {Case{"inside", {3, 4, 15, 12}}, Case{"one wide", {5, 2, 6, 18}}, Case{"one high", {1, 9, 19, 10}},
                   Case{"over the edges", {-3, -3, 25, 25}}, Case{"empty", {8, 8, 8, 8}}}) {
        MemDc m(Kind::Dib24, 20, 20);
        m.scramble();
        const std::vector<Color> before = m.pixels();
        drawFocusRect(m.dc, c.r);
        // The empty rectangle has no frame, and the one from -3 to 25 has its frame wholly outside
        // the 20 by 20 bitmap, so neither changes a visible pixel.
        if (c.r.width() > 0 && c.r.left >= 0) {
            EXPECT_NE(m.pixels(), before) << c.name;
        }
        drawFocusRect(m.dc, c.r);
        EXPECT_EQ(m.pixels(), before) << "focus " << c.name;
        invertRect(m.dc, c.r);
        invertRect(m.dc, c.r);
        EXPECT_EQ(m.pixels(), before) << "invert " << c.name;
    }
}

TEST(Rects, RectangleFramesWithThePenAndFillsWithTheBrush) {
    MemDc m(Kind::Compatible, 12, 12, rgb(9, 9, 9));
    BrushH fill = createSolidBrush(rgb(0, 200, 0));
    selectObject(m.dc, fill);
    selectObject(m.dc, getStockObject(kWhitePen));
    rectangle(m.dc, 2, 2, 8, 6);
    struct Probe { Point p; Color c; };
    // The right and bottom coordinates are exclusive, so the frame runs through columns 2 and 7
    // and rows 2 and 5. Pixels (8, 5) and (7, 6) lie just beyond it and keep the background.
    for (Probe p : {Probe{{2, 2}, 0xFFFFFF}, Probe{{7, 5}, 0xFFFFFF}, Probe{{7, 2}, 0xFFFFFF}, Probe{{3, 3}, rgb(0, 200, 0)},
                    Probe{{6, 4}, rgb(0, 200, 0)}, Probe{{8, 5}, rgb(9, 9, 9)}, Probe{{7, 6}, rgb(9, 9, 9)}})
        EXPECT_EQ(getPixel(m.dc, p.p), p.c) << p.p.x << "," << p.p.y;
    // With the null pen the fill stops one pixel short on the right and below.
    selectObject(m.dc, getStockObject(kNullPen));
    rectangle(m.dc, 0, 8, 4, 11);
    // The rectangle reaches column 3 and row 10, but the fill ends at column 2 and row 9.
    EXPECT_EQ(getPixel(m.dc, Point{2, 9}), rgb(0, 200, 0));
    EXPECT_EQ(getPixel(m.dc, Point{3, 9}), rgb(9, 9, 9));
    EXPECT_EQ(getPixel(m.dc, Point{2, 10}), rgb(9, 9, 9));
    // Puts a stock brush in place of the test's own before that one is deleted.
    selectObject(m.dc, getStockObject(kWhiteBrush));
    deleteObject(fill);
    frameRect(m.dc, Rect{0, 0, 12, 12}, getStockObject(kBlackBrush));
    // The frame is one pixel thick and drawn inside the rectangle: (11, 11) is its corner and (1,
    // 1) is already inside it.
    EXPECT_EQ(getPixel(m.dc, Point{11, 11}), 0u);
    EXPECT_EQ(getPixel(m.dc, Point{1, 1}), rgb(9, 9, 9));
}

}  // namespace plat

namespace plat {
using namespace gfx_test;

TEST(Rects, CoordinatesAtTheEndsOfTheRangeNeverWrapRound) {
    constexpr std::int32_t kMin = INT32_MIN, kMax = INT32_MAX;
    MemDc m(Kind::Dib24, 8, 8, rgb(5, 5, 5));
    // With a nonzero origin, every logical coordinate near INT32_MAX would overflow when shifted
    // in 32 bits.
    setViewportOrg(m.dc, Point{3, 3});
    // Its width is 2^32 - 1, which does not fit a signed 32-bit number either.
    const Rect huge{kMin, kMin, kMax, kMax};
    // Whole-range rectangles clip to the store; nothing wraps into a small one.
    EXPECT_TRUE(fillRect(m.dc, huge, getStockObject(kWhiteBrush)));
    // Logical (-3, -3) is the bitmap's own corner, so the fill covers the store from its first
    // pixel.
    EXPECT_EQ(getPixel(m.dc, Point{-3, -3}), 0xFFFFFFu);
    EXPECT_TRUE(fillRect(m.dc, Rect{kMax - 1, kMax - 1, kMax, kMax}, getStockObject(kBlackBrush)));
    EXPECT_TRUE(frameRect(m.dc, huge, getStockObject(kBlackBrush)));
    EXPECT_TRUE(drawFocusRect(m.dc, huge));
    EXPECT_TRUE(invertRect(m.dc, Rect{kMin, 0, kMin + 5, 5}));
    EXPECT_TRUE(rectangle(m.dc, kMin, kMin, kMax, kMax));
    EXPECT_EQ(intersectClipRect(m.dc, huge), kSimpleRegion);
    // The region stays simple because the excluded corner lies far outside the bitmap; a wrapped
    // rectangle could have cut a piece out of it.
    EXPECT_EQ(excludeClipRect(m.dc, Rect{kMax - 2, kMax - 2, kMax, kMax}), kSimpleRegion) << "nothing there to cut";
    EXPECT_EQ(getPixel(m.dc, Point{0, 0}), 0xFFFFFFu) << "untouched by the far-away fills";
    // Lines, blits, text and origins that far out are refused.
    EXPECT_FALSE(moveTo(m.dc, Point{kMin, 0}) && lineTo(m.dc, Point{kMax, 5}));
    EXPECT_FALSE(bitBlt(m.dc, kMax - 2, 0, 10, 10, m.dc, 0, 0, kSrcCopy));
    EXPECT_FALSE(stretchBlt(m.dc, 0, 0, 4, 4, m.dc, kMin, 0, kMax, 4, kSrcCopy));
    EXPECT_FALSE(patBlt(m.dc, 0, 0, kMax, 4, kPatCopy));
    EXPECT_FALSE(textOut(m.dc, kMax, 0, "x"));
    // drawText takes the rectangle as a variable it may update. The 0 it returns stands for
    // failure, where a drawn text gives a height.
    Rect r{kMin, 0, kMax, 20};
    EXPECT_EQ(drawText(m.dc, "x", r, kDtSingleLine), 0);
    EXPECT_FALSE(setViewportOrg(m.dc, Point{kMax, 0}));
    EXPECT_EQ(setPixel(m.dc, Point{kMax, kMax}, 0), kInvalidColor);
}

}  // namespace plat
