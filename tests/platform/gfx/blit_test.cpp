// Raster operations, transfers between every kind of store, and clipping.
#include <thread>

#include "gfx_fixture.h"

namespace plat {
using namespace gfx_test;

namespace {

// The first channels, C3, 96 and 0F, hold all eight combinations of a source, destination and
// pattern bit between them. Two operations that differ for some combination therefore give
// different colours.
constexpr Color kSrc = rgb(0xC3, 0x5A, 0x0F);
constexpr Color kDst = rgb(0x96, 0xF0, 0x3C);
constexpr Color kPat = rgb(0x0F, 0xAA, 0x71);

// Keeps the 24 colour bits. The expected values that use ~ are masked the same way, since it would
// also set the top byte.
std::uint32_t bits(Color c) { return c & 0xFFFFFF; }

}  // namespace

TEST(Blit, EachRasterOperationMixesKnownPixels) {
    struct Case { const char* name; std::uint32_t rop; std::uint32_t expected; };
    const std::uint32_t s = bits(kSrc), d = bits(kDst), p = bits(kPat), all = 0xFFFFFF;
    const Case cases[] = {
        {"copy", kSrcCopy, s},
        {"or", kSrcPaint, s | d},
        {"and", kSrcAnd, s & d},
        {"xor", kSrcInvert, s ^ d},
        {"erase", kSrcErase, s & ~d & all},
        {"not copy", kNotSrcCopy, ~s & all},
        {"not erase", kNotSrcErase, ~(s | d) & all},
        {"merge copy", kMergeCopy, s & p},
        {"merge paint", kMergePaint, (~s | d) & all},
        {"pattern copy", kPatCopy, p},
        {"pattern paint", kPatPaint, (p | ~s | d) & all},
        {"pattern invert", kPatInvert, p ^ d},
        {"invert", kDstInvert, ~d & all},
        {"black", kBlackness, 0},
        {"white", kWhiteness, all},
        {"source XOR pattern, any code", 0x003C0000, s ^ p},
    };
    // Three destinations, three sources and 16 operations make 144 blits, each on fresh bitmaps
    // because an operation may read what the destination held.
    for (Kind dk : {Kind::Compatible, Kind::Dib24, Kind::Dib32}) {
        for (Kind sk : {Kind::Compatible, Kind::Dib24, Kind::Dib32TopDown}) {
            for (const Case& c : cases) {
                MemDc src(sk, 4, 4, kSrc), dst(dk, 4, 4, kDst);
                BrushH brush = createSolidBrush(kPat);
                selectObject(dst.dc, brush);
                EXPECT_TRUE(bitBlt(dst.dc, 1, 1, 2, 2, src.dc, 0, 0, c.rop));
                // The blit covers columns and rows 1 and 2, so (1, 2) is inside, and (3, 2) is the
                // first column past its right edge.
                EXPECT_EQ(getPixel(dst.dc, Point{1, 2}), c.expected)
                    << c.name << " " << kindName(sk) << " -> " << kindName(dk);
                EXPECT_EQ(getPixel(dst.dc, Point{3, 2}), kDst) << c.name << " outside";
                // The brush is swapped out first, so the context doesn't hold a deleted one.
                selectObject(dst.dc, getStockObject(kWhiteBrush));
                deleteObject(brush);
            }
        }
    }
}

TEST(Blit, ClippingAtEveryEdgeMovesNothingOutOfPlace) {
    // Source pixel (x, y) carries its own coordinates, so a shifted copy shows.
    auto coded = [](std::int32_t x, std::int32_t y) { return rgb(std::uint8_t(x + 1), std::uint8_t(y + 1), 0x40); };
    struct Case {
        const char* name;
        std::int32_t x, y, w, h, sx, sy;
    };
    // When the source starts off its edge, the destination must move along with it. In the fourth
    // row source column 0 belongs at x = 3 and source row 0 at y = 4, so the columns and rows
    // before those keep their old colour.
    const Case cases[] = {
        {"inside", 2, 3, 5, 4, 1, 1},
        {"destination off the left and top", -3, -2, 6, 6, 0, 0},
        {"destination off the right and bottom", 8, 7, 6, 6, 2, 2},
        {"source off the left and top", 1, 1, 5, 5, -2, -3},
        {"source off the right and bottom", 1, 1, 6, 6, 7, 8},
        {"larger than both", -5, -5, 40, 40, -5, -5},
        {"zero width", 2, 2, 0, 5, 0, 0},
        {"zero height", 2, 2, 5, 0, 0, 0},
        {"negative width", 5, 5, -3, 3, 0, 0},
        {"wholly outside", 20, 20, 4, 4, 0, 0},
        {"source wholly outside", 0, 0, 4, 4, -10, 0},
    };
    for (const Case& c : cases) {
        // The two sizes differ, so a limit taken from the wrong bitmap shows up. The background
        // has blue 1 and copied pixels have blue 0x40, so they cannot be confused.
        MemDc src(Kind::Dib24, 10, 10), dst(Kind::Compatible, 12, 11, rgb(1, 1, 1));
        for (std::int32_t y = 0; y < 10; ++y)
            for (std::int32_t x = 0; x < 10; ++x) setPixel(src.dc, Point{x, y}, coded(x, y));
        // Zero, negative and fully clipped sizes draw nothing but still count as success.
        EXPECT_TRUE(bitBlt(dst.dc, c.x, c.y, c.w, c.h, src.dc, c.sx, c.sy, kSrcCopy)) << c.name;
        for (std::int32_t y = 0; y < dst.h; ++y) {
            for (std::int32_t x = 0; x < dst.w; ++x) {
                // Works backwards from the destination: this is the source pixel that belongs at
                // (x, y), if both rectangles contain it.
                const std::int32_t sx = x - c.x + c.sx, sy = y - c.y + c.sy;
                const bool inDest = c.w > 0 && c.h > 0 && x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
                const bool inSource = sx >= 0 && sx < 10 && sy >= 0 && sy < 10;
                const Color want = inDest && inSource ? coded(sx, sy) : rgb(1, 1, 1);
                ASSERT_EQ(getPixel(dst.dc, Point{x, y}), want) << c.name << " at " << x << "," << y;
            }
        }
    }
}

TEST(Blit, OverlappingCopyWithinOneStoreActsAsIfTheSourceWereReadFirst) {
    struct Case { std::int32_t dx, dy; };
    // The shifts go down-right, up-left, both mixed ways and along a single axis, so no one fixed
    // copying direction would get them all right.
    for (Case c : {Case{3, 2}, Case{-3, -2}, Case{4, -1}, Case{-1, 5}, Case{1, 0}, Case{0, -1}}) {
        for (Kind k : {Kind::Compatible, Kind::Dib24}) {
            MemDc m(k, 16, 16);
            m.scramble();
            // The pixels are kept row by row, 16 to a row, which is why they are looked up as y *
            // 16 + x.
            const std::vector<Color> before = m.pixels();
            // With a clip of two pieces, the second piece must still see the original.
            excludeClipRect(m.dc, Rect{0, 7, 16, 8});
            bitBlt(m.dc, 2 + c.dx, 2 + c.dy, 10, 10, m.dc, 2, 2, kSrcCopy);
            for (std::int32_t y = 0; y < 16; ++y) {
                for (std::int32_t x = 0; x < 16; ++x) {
                    const std::int32_t sx = x - c.dx, sy = y - c.dy;
                    // Row 7 was clipped away, so it keeps its old pixels even where the copy
                    // passes over it.
                    const bool moved = y != 7 && x >= 2 + c.dx && x < 12 + c.dx && y >= 2 + c.dy && y < 12 + c.dy;
                    const Color want = moved ? before[std::size_t(sy * 16 + sx)] : before[std::size_t(y * 16 + x)];
                    // The clip is lifted before reading, because row 7 lies outside it.
                    selectClipRect(m.dc, nullptr);
                    ASSERT_EQ(getPixel(m.dc, Point{x, y}), want) << kindName(k) << " " << c.dx << "," << c.dy;
                }
            }
        }
    }
}

TEST(Blit, WindowTargetsBlitBothWaysWithTheirOrigin) {
    auto surface = std::make_shared<Surface>(20, 20, 0x000000);
    // The callback supplies the surface together with the window's origin and clip, so window
    // point (0, 0) is surface pixel (4, 4).
    DcH window = createWindowDc(5, [surface] { return DcTarget{surface, Point{4, 4}, Rect{4, 4, 14, 14}}; });
    MemDc dib(Kind::Dib24, 6, 6, rgb(10, 20, 30));
    // With the origin added, the blit covers columns 2 to 7 and rows 12 to 17. The clip from 4 up
    // to 14 leaves columns 4 to 7 of rows 12 and 13, and the checks below sit on both sides of
    // those limits.
    EXPECT_TRUE(bitBlt(window, -2, 8, 6, 6, dib.dc, 0, 0, kSrcCopy));
    EXPECT_EQ(surface->row(12)[4], 0x0A141Eu);
    EXPECT_EQ(surface->row(13)[7], 0x0A141Eu);
    EXPECT_EQ(surface->row(14)[4], 0u) << "target clip";
    EXPECT_EQ(surface->row(12)[3], 0u) << "target clip";
    // Surface pixel (5, 5) is window point (1, 1), the corner the next blit reads from. The
    // surface keeps red in the high byte, so the value is converted before it is compared with a
    // Color.
    surface->row(5)[5] = 0x123456;
    EXPECT_TRUE(bitBlt(dib.dc, 0, 0, 2, 2, window, 1, 1, kSrcCopy));
    EXPECT_EQ(getPixel(dib.dc, Point{0, 0}), colorFromPixel(0x123456));
    deleteDc(window);
}

TEST(Blit, StretchTakesTheSourcePixelUnderEachCentre) {
    MemDc src(Kind::Dib24, 2, 2), dst(Kind::Compatible, 6, 4);
    const Color q[4] = {rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255), rgb(255, 255, 255)};
    for (int i = 0; i < 4; ++i) setPixel(src.dc, Point{i % 2, i / 2}, q[i]);
    EXPECT_TRUE(stretchBlt(dst.dc, 0, 0, 6, 4, src.dc, 0, 0, 2, 2, kSrcCopy));
    // Each source pixel grows to 3 by 2, so (4, 1) falls in the right half of the top row and must
    // show q[1].
    for (std::int32_t y = 0; y < 4; ++y)
        for (std::int32_t x = 0; x < 6; ++x) EXPECT_EQ(getPixel(dst.dc, Point{x, y}), q[(y / 2) * 2 + x / 3]) << x << "," << y;
    // Opposite signs mirror; shrinking samples the centres.
    EXPECT_TRUE(stretchBlt(dst.dc, 6, 0, -6, 4, src.dc, 0, 0, 2, 2, kSrcCopy));
    EXPECT_EQ(getPixel(dst.dc, Point{0, 0}), q[1]);
    EXPECT_EQ(getPixel(dst.dc, Point{5, 3}), q[2]);
    // The centre of the single target pixel falls on (1, 1) in the source, which is q[3], and
    // colours are not averaged.
    EXPECT_TRUE(stretchBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 2, 2, kSrcCopy));
    EXPECT_EQ(getPixel(dst.dc, Point{0, 0}), q[3]);
}

TEST(Blit, PatternBrushTilesFromTheContextOrigin) {
    MemDc pat(Kind::Compatible, 3, 2);
    // The red values run from 0 to 200 in steps of 40, so each of the six pattern pixels can be
    // told apart.
    for (std::int32_t i = 0; i < 6; ++i) setPixel(pat.dc, Point{i % 3, i / 3}, rgb(std::uint8_t(i * 40), 0, 0));
    BrushH brush = createPatternBrush(pat.bitmap);
    ASSERT_NE(brush, kNoHandle);
    MemDc dst(Kind::Dib24, 10, 10);
    selectObject(dst.dc, brush);
    // The fill starts at (1, 1) but the tiles are laid from (0, 0). Pixel (1, 1) must therefore be
    // pattern pixel 4 with red 160; tiles laid from the corner of the fill would put 0 there.
    EXPECT_TRUE(patBlt(dst.dc, 1, 1, 8, 8, kPatCopy));
    for (std::int32_t y = 1; y < 9; ++y)
        for (std::int32_t x = 1; x < 9; ++x)
            EXPECT_EQ(getPixel(dst.dc, Point{x, y}), rgb(std::uint8_t(((y % 2) * 3 + x % 3) * 40), 0, 0));
    EXPECT_EQ(getPixel(dst.dc, Point{0, 0}), 0u);
    selectObject(dst.dc, getStockObject(kWhiteBrush));
    deleteObject(brush);
}

TEST(Clip, SelectIntersectAndExcludeShapeWhatIsDrawn) {
    MemDc m(Kind::Compatible, 10, 10);
    Rect box;
    EXPECT_EQ(getClipBox(m.dc, box), kSimpleRegion);
    EXPECT_EQ(box, (Rect{0, 0, 10, 10}));
    EXPECT_EQ(intersectClipRect(m.dc, Rect{2, 2, 8, 8}), kSimpleRegion);
    // A rectangle with a hole is no longer one rectangle, so the region becomes complex, though
    // its box stays the same.
    EXPECT_EQ(excludeClipRect(m.dc, Rect{4, 4, 6, 6}), kComplexRegion);
    fillRect(m.dc, Rect{0, 0, 10, 10}, getStockObject(kWhiteBrush));
    EXPECT_EQ(getClipBox(m.dc, box), kComplexRegion);
    EXPECT_EQ(box, (Rect{2, 2, 8, 8}));
    // The box is reported in logical coordinates, so moving the origin by 1 turns 2 to 8 into 1 to
    // 7.
    setViewportOrg(m.dc, Point{1, 1});
    EXPECT_EQ(getClipBox(m.dc, box), kComplexRegion);
    EXPECT_EQ(box, (Rect{1, 1, 7, 7})) << "the clip stays put in device pixels";
    setViewportOrg(m.dc, Point{0, 0});
    selectClipRect(m.dc, nullptr);
    // The right and bottom edges are exclusive: (7, 7) is the last pixel painted and (8, 8) is
    // outside. (4, 4) and (5, 5) lie in the hole, and (3, 5) is just left of it.
    struct Probe { Point p; bool white; };
    for (Probe p : {Probe{{1, 1}, false}, Probe{{2, 2}, true}, Probe{{7, 7}, true}, Probe{{8, 8}, false},
                    Probe{{4, 4}, false}, Probe{{5, 5}, false}, Probe{{3, 5}, true}})
        EXPECT_EQ(getPixel(m.dc, p.p), p.white ? 0xFFFFFFu : 0u) << p.p.x << "," << p.p.y;
    // An empty rectangle shuts out all drawing, unlike the null pointer above, which removes the
    // clip. setPixel reports the shut-out pixel with kInvalidColor.
    Rect empty{3, 3, 3, 3};
    EXPECT_EQ(selectClipRect(m.dc, &empty), kNullRegion);
    EXPECT_EQ(setPixel(m.dc, Point{3, 3}, 0), kInvalidColor);
}

}  // namespace plat

namespace plat {
using namespace gfx_test;

// One thread draws from the bitmap to the window and the other the opposite way. If each blit
// locked its own destination first, the two could wait for each other forever, and the test would
// hang in join.
TEST(Blit, ThreadsBlittingEachWayBetweenTwoStoresNeverDeadlock) {
    auto surface = std::make_shared<Surface>(64, 64, 0x202020);
    DcH window = createWindowDc(11, [surface] { return DcTarget{surface, Point{0, 0}, Rect{0, 0, 64, 64}}; });
    MemDc dib(Kind::Dib24, 64, 64, rgb(1, 2, 3));
    std::uint64_t before = drawGeneration().load();
    std::thread a([&] {
        // The offsets reach 7 at most, and 7 + 48 stays within 64, so no blit is clipped and each
        // one touches both stores.
        for (int i = 0; i < 2000; ++i) bitBlt(window, i % 8, 0, 48, 48, dib.dc, 0, i % 8, kSrcCopy);
    });
    std::thread b([&] {
        for (int i = 0; i < 2000; ++i) bitBlt(dib.dc, 0, i % 8, 48, 48, window, i % 8, 0, kSrcInvert);
    });
    a.join();
    b.join();
    // Two threads with 2000 blits each give at least 4000 steps. The pixels are not checked, since
    // their final values depend on how the threads interleave.
    EXPECT_GE(drawGeneration().load() - before, 4000u) << "every operation marks the screen changed";
    deleteDc(window);
}

}  // namespace plat
