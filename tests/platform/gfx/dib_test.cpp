// Bitmap layouts the program reads directly, and the context's object slots.
#include <cstring>

#include "gfx_fixture.h"

namespace plat {
using namespace gfx_test;

// Compares what a context draws with the raw bytes of the bitmap under it, in both directions: the
// bits pointer and the context share one store, so writes through either show through the other.
// Refused sizes and wrong handles are checked next. The context tests then follow the objects and
// drawing state a context holds, and a window context that asks its resolver lambda where to draw.
// Bitmaps are deleted after the contexts they were selected into.
TEST(Dib, Pixel00OfA24BitSectionIsTheFirstPixelOfTheLastStoredRow) {
    // 5 pixels of 3 bytes = 15 bytes, padded to 16.
    void* bits = nullptr;
    BitmapH bm = createDibSection(DibHeader{5, 3, 24}, &bits);
    ASSERT_NE(bm, kNoHandle);
    BitmapInfo info;
    ASSERT_TRUE(getBitmapInfo(bm, info));
    EXPECT_EQ(info.width, 5);
    EXPECT_EQ(info.height, 3);
    EXPECT_EQ(info.widthBytes, 16);
    EXPECT_EQ(info.planes, 1);
    EXPECT_EQ(info.bitsPixel, 24);
    EXPECT_EQ(info.bits, bits);

    DcH dc = createCompatibleDc(kNoHandle);
    selectObject(dc, bm);
    setPixel(dc, Point{0, 0}, rgb(0x11, 0x22, 0x33));
    setPixel(dc, Point{4, 2}, rgb(0x44, 0x55, 0x66));
    auto* b = static_cast<std::uint8_t*>(bits);
    const std::uint8_t lastRow[3] = {0x33, 0x22, 0x11};  // B, G, R
    // A positive height stores the bottom row first, so y = 0 of three rows is stored row 2, at
    // byte 2 * 16 = 32.
    EXPECT_EQ(std::memcmp(b + 2 * 16, lastRow, 3), 0);
    const std::uint8_t firstRowEnd[3] = {0x66, 0x55, 0x44};
    // y = 2 is stored row 0, and x = 4 starts at byte 4 * 3 = 12. The pixel ends at byte 14,
    // leaving byte 15 as the row's padding.
    EXPECT_EQ(std::memcmp(b + 12, firstRowEnd, 3), 0);
    EXPECT_EQ(b[15], 0) << "padding stays clear";

    // Bytes written by the program are what the context reads.
    b[16 + 3] = 0xA0;  // row 1 stored, y = 1, x = 1, blue
    b[16 + 4] = 0xB0;
    b[16 + 5] = 0xC0;
    // Stored as blue, green, red, so the last byte written, 0xC0, comes back as the red part.
    EXPECT_EQ(getPixel(dc, Point{1, 1}), rgb(0xC0, 0xB0, 0xA0));
    deleteDc(dc);
    deleteObject(bm);
}

TEST(Dib, ThirtyTwoBitSectionsAreBottomUpUnlessTheHeightIsNegative) {
    for (bool topDown : {false, true}) {
        void* bits = nullptr;
        BitmapH bm = createDibSection(DibHeader{3, topDown ? -2 : 2, 32}, &bits);
        DcH dc = createCompatibleDc(kNoHandle);
        selectObject(dc, bm);
        setPixel(dc, Point{2, 0}, rgb(1, 2, 3));
        auto* words = static_cast<std::uint32_t*>(bits);
        // Each row is three words. Bottom-up, y = 0 is the second stored row and x = 2 is word 5;
        // top-down it is word 2. Comparing the whole word also requires the top byte to be zero.
        EXPECT_EQ(words[(topDown ? 0 : 3) + 2], 0x010203u) << topDown;
        BitmapInfo info;
        getBitmapInfo(bm, info);
        EXPECT_EQ(info.widthBytes, 12);
        // The height is reported as positive even for the section created with -2.
        EXPECT_EQ(info.height, 2);
        deleteDc(dc);
        deleteObject(bm);
    }
}

TEST(Dib, BadSizesAreRefused) {
    struct Case { std::int32_t w, h; std::uint16_t bits; };
    // A negative width is refused although a negative height is allowed. 2^20 by 2^20 pixels of
    // four bytes is 2^42 bytes, too many for 32-bit sizes, and INT32_MIN cannot be negated in 32
    // bits.
    for (Case c : {Case{0, 4, 24}, Case{4, 0, 32}, Case{-3, 4, 24}, Case{4, 4, 16}, Case{1 << 20, 1 << 20, 32},
                   Case{4, INT32_MIN, 32}}) {
        // Starts as a non-null value, so the check below shows that a refused call clears the
        // pointer and does not merely leave it alone.
        void* bits = reinterpret_cast<void*>(1);
        EXPECT_EQ(createDibSection(DibHeader{c.w, c.h, c.bits}, &bits), kNoHandle) << c.w << "x" << c.h;
        EXPECT_EQ(bits, nullptr);
    }
    BitmapInfo info;
    // The handle names a real object, but of the wrong kind.
    EXPECT_FALSE(getBitmapInfo(createSolidBrush(0), info));
}

TEST(Dc, SelectReturnsThePreviousObjectOfEachKind) {
    DcH dc = createCompatibleDc(kNoHandle);
    DcH other = createCompatibleDc(kNoHandle);
    EXPECT_NE(dc, other);
    BitmapH bm = createCompatibleBitmap(dc, 4, 4);
    PenH pen = createPen(kPenSolid, 2, rgb(1, 2, 3));
    BrushH brush = createSolidBrush(rgb(4, 5, 6));
    FontH font = createFont(-12, 0, kWeightNormal, false, false, 0, "Arial");
    struct Case { GdiObjectH object; HandleKind kind; };
    for (Case c : {Case{bm, HandleKind::Bitmap}, Case{pen, HandleKind::Pen}, Case{brush, HandleKind::Brush},
                   Case{font, HandleKind::Font}}) {
        // A new context already holds an object of each kind, so there is a previous one to return
        // from the start.
        GdiObjectH before = currentObject(dc, c.kind);
        EXPECT_NE(before, kNoHandle);
        EXPECT_EQ(selectObject(dc, c.object), before);
        EXPECT_EQ(selectObject(dc, before), c.object);
        // Selected again so the loop ends with the test's own objects in the context; the
        // rectangle below needs the bitmap and the brush.
        EXPECT_EQ(selectObject(dc, c.object), before);
    }
    // A bitmap goes only into a memory context; the window one keeps none.
    DcH window = createWindowDc(3, [] { return DcTarget{}; });
    EXPECT_EQ(selectObject(window, bm), kNoHandle);
    EXPECT_EQ(windowFromDc(dc), kNoHandle);
    EXPECT_EQ(windowFromDc(window), 3u);
    // Deleting an object still selected leaves the context drawing with it.
    EXPECT_TRUE(deleteObject(brush));
    // With no outline, the rectangle's colour can come only from the deleted brush.
    selectObject(dc, getStockObject(kNullPen));
    EXPECT_TRUE(rectangle(dc, 0, 0, 4, 4));
    EXPECT_EQ(getPixel(dc, Point{1, 1}), rgb(4, 5, 6));
    // Deleting a stock object reports success but has no effect, so callers need not tell stock
    // handles from their own.
    EXPECT_TRUE(deleteObject(getStockObject(kBlackPen))) << "stock objects stay";
    EXPECT_NE(getStockObject(kBlackPen), kNoHandle);
    for (DcH d : {dc, other, window}) deleteDc(d);
    for (GdiObjectH o : {bm, pen, font}) deleteObject(o);
}

TEST(Dc, StateSettersReturnThePreviousValue) {
    DcH dc = createCompatibleDc(kNoHandle);
    // The first call of each setter shows the starting state: black text, white background, opaque
    // mode and copy pen.
    EXPECT_EQ(setTextColor(dc, rgb(1, 2, 3)), 0u);
    EXPECT_EQ(setTextColor(dc, 0), rgb(1, 2, 3));
    EXPECT_EQ(setBkColor(dc, 0), 0xFFFFFFu);
    EXPECT_EQ(setBkMode(dc, kBkTransparent), kBkOpaque);
    // 9 is not a background mode; the 0 returned marks the refusal.
    EXPECT_EQ(setBkMode(dc, 9), 0);
    EXPECT_EQ(setRop2(dc, kRop2XorPen), kRop2CopyPen);
    EXPECT_EQ(setRop2(dc, kRop2Not), kRop2XorPen);
    EXPECT_EQ(rop2(dc), kRop2Not);
    deleteDc(dc);
    // Black is 0 and a valid previous colour, so the colour setter needs a separate failure value,
    // while the mode setters can use 0.
    EXPECT_EQ(setTextColor(dc, 0), kInvalidColor);
    EXPECT_EQ(setRop2(dc, kRop2CopyPen), 0);
}

TEST(Dc, WindowContextFollowsItsResolverOnEveryOperation) {
    auto small = std::make_shared<Surface>(10, 10, 0);
    auto large = std::make_shared<Surface>(30, 30, 0);
    std::shared_ptr<Surface> current = small;
    // Captures current by reference, so assigning another surface to it redirects the context
    // without creating a new one.
    DcH dc = createWindowDc(9, [&] { return DcTarget{current, Point{0, 0}, Rect{0, 0, current->width, current->height}}; });
    BrushH white = getStockObject(kWhiteBrush);
    fillRect(dc, Rect{0, 0, 100, 100}, white);
    current = large;
    // The origin moves the 2 by 2 fill to columns and rows 5 and 6. Row 4 and column 7 are the
    // nearest neighbours that must stay untouched.
    setViewportOrg(dc, Point{5, 5});
    fillRect(dc, Rect{0, 0, 2, 2}, white);
    EXPECT_EQ(large->row(5)[5], 0xFFFFFFu);
    EXPECT_EQ(large->row(4)[5], 0u);
    EXPECT_EQ(large->row(6)[7], 0u);
    EXPECT_EQ(small->row(9)[9], 0xFFFFFFu);
    deleteDc(dc);
}

}  // namespace plat
