// The display-item painters on a view's back buffer, with strip backgrounds
// and sprites made in the test.
#include <gtest/gtest.h>

#include "mixer/mixer_view_frame.h"
#include "platform/gfx/gfx.h"
#include "tests/mixer/mixer_fixture.h"

namespace {

// Background, knob, lamp and untouched window each have their own colour, so one pixel tells which
// of them was painted there last.
constexpr plat::Color kBackground = plat::rgb(10, 20, 30);
constexpr plat::Color kKnob = plat::rgb(250, 200, 0);
constexpr plat::Color kLamp = plat::rgb(0, 250, 0);
constexpr plat::Color kWindow = plat::rgb(1, 2, 3);

// The bitmap handle owns the pixels and info.bits points into them, so info is good only until the
// bitmap is deleted.
struct Dib {
    plat::BitmapH bitmap = 0;
    BitmapDescription info;
};

Dib MakeDib(std::int32_t w, std::int32_t h, plat::Color fill) {
    Dib d;
    plat::DibHeader header;
    header.width = w;
    header.height = h;
    d.bitmap = plat::createDibSection(header);
    const plat::DcH dc = plat::createCompatibleDc(0);
    const plat::GdiObjectH old = plat::selectObject(dc, d.bitmap);
    const plat::BrushH brush = plat::createSolidBrush(fill);
    plat::fillRect(dc, plat::Rect{0, 0, w, h}, brush);
    plat::deleteObject(brush);
    // Takes the bitmap out of the temporary DC, so that it outlives the DC and can be selected
    // into another one.
    plat::selectObject(dc, old);
    plat::deleteDc(dc);
    plat::BitmapInfo info;
    plat::getBitmapInfo(d.bitmap, info);
    d.info = BitmapDescription{info.type, info.width, info.height, info.widthBytes, info.planes, info.bitsPixel,
                               info.bits};
    return d;
}

// Reads a pixel straight from the bitmap's memory, with y counted from the top.
plat::Color Pixel(const BitmapDescription& b, std::int32_t x, std::int32_t y) {
    // Rows are stored bottom up: in a bitmap 600 high, y 10 is stored row 589.
    const auto* row = static_cast<const std::uint8_t*>(b.bits) + std::int64_t(b.widthBytes) * (b.height - 1 - y);
    const std::uint8_t* p = row + x * (b.bitsPixel / 8);
    // The bytes of a pixel lie in the order blue, green, red.
    return plat::rgb(p[2], p[1], p[0]);
}

// Sets up a Full view of four strips and a Zoom view of one, with backgrounds and sprites of plain
// colour. The redraw calls paint into the back buffers, and the Full view's window copy lands in a
// bitmap that the tests can read.
class MixerPaintersTest : public MixerFixture {
protected:
    void SetUp() override {
        MixerFixture::SetUp();
        savedSkin = skinBitmaps;
        savedFull = fullMixerView;
        savedZoom = zoomMixerView;
        savedWidth = fullMixerStripWidth;
        savedZoomWidth = zoomMixerStripWidth;
        fullBackground = MakeDib(37, 600, kBackground);
        zoomBackground = MakeDib(95, 4293, kBackground);
        knob = MakeDib(19, 23, kKnob);
        lamp = MakeDib(4, 20, kLamp);
        for (int kind = 0; kind < 3; ++kind) {
            // Index 0 holds the Full strips and 1 the Zoom strips; the three channel kinds share
            // one background in each.
            skinBitmaps.moduleStripInfo[0][kind] = fullBackground.info;
            skinBitmaps.moduleStripInfo[1][kind] = zoomBackground.info;
        }
        skinBitmaps.spriteInfo[0] = knob.info;
        skinBitmaps.spriteInfo[14] = lamp.info;
        skinBitmaps.spriteInfo[29] = lamp.info;
        fullMixerStripWidth = 37;
        zoomMixerStripWidth = 95;
        fullMixerView = MixerViewState{};
        // No window is created for this handle; what would go to the screen goes through windowDc
        // into the window bitmap.
        fullMixerView.hwnd = 0x7101;
        fullMixerView.stripOriginY = 40;
        fullMixerView.stripCount = 4;
        fullMixerView.backDc = plat::createCompatibleDc(0);
        ASSERT_TRUE(EnsureBackBuffer(fullMixerBack, fullMixerView.backDc, 4, 37, 600));
        // As high as the strip origin of 40 plus the 600 rows of a strip, and as wide as the
        // buffer's four strips.
        window = MakeDib(4 * 37, 640, kWindow);
        fullMixerView.windowDc = plat::createCompatibleDc(0);
        plat::selectObject(fullMixerView.windowDc, window.bitmap);
        zoomMixerView = MixerViewState{};
        zoomMixerView.hwnd = 0x7102;
        zoomMixerView.stripCount = 1;
        zoomMixerView.backDc = plat::createCompatibleDc(0);
        ASSERT_TRUE(EnsureBackBuffer(zoomMixerBack, zoomMixerView.backDc, 1, 95, 4293));
        Clear(fullMixerBack);
        Clear(zoomMixerBack);
    }
    void TearDown() override {
        // The DCs go first, because a bitmap should not be deleted while it is selected into one.
        plat::deleteDc(fullMixerView.backDc);
        plat::deleteDc(fullMixerView.windowDc);
        plat::deleteDc(zoomMixerView.backDc);
        FreeBackBuffer(fullMixerBack);
        FreeBackBuffer(zoomMixerBack);
        for (Dib* d : {&fullBackground, &zoomBackground, &knob, &lamp, &window}) plat::deleteObject(d->bitmap);
        // The skin table still points into the bitmaps just deleted, so it is put back before
        // anything else can paint.
        skinBitmaps = savedSkin;
        fullMixerView = savedFull;
        zoomMixerView = savedZoom;
        fullMixerStripWidth = savedWidth;
        zoomMixerStripWidth = savedZoomWidth;
        mixerDraw = MixerDrawContext{};
        MixerFixture::TearDown();
    }
    // The back buffer starts white so that a restore shows.
    static void Clear(MixerBackBuffer& back) {
        auto* bytes = static_cast<std::uint8_t*>(back.info.bits);
        std::fill(bytes, bytes + std::int64_t(back.info.widthBytes) * back.info.height, std::uint8_t(255));
    }
    // The first row from the top in a column that shows the colour, -1 none.
    static std::int32_t FirstRow(const BitmapDescription& b, std::int32_t x, plat::Color c) {
        for (std::int32_t y = 0; y < b.height; ++y)
            if (Pixel(b, x, y) == c) return y;
        return -1;
    }

    SkinBitmaps savedSkin;
    MixerViewState savedFull, savedZoom;
    std::int32_t savedWidth = 0, savedZoomWidth = 0;
    Dib fullBackground, zoomBackground, knob, lamp, window;
};

// Sets the level of strip 1 and looks for the top row of its knob. Values outside 0 to 400 are
// held to the ends: -50 lands at 569 like 0, and 9999 at 470 like 400.
TEST_F(MixerPaintersTest, FullKnobSitsAtItsLevel) {
    struct Case {
        std::int32_t value, top;
    } cases[] = {{320, 491}, {400, 470}, {0, 569}, {272, 513}, {-50, 569}, {9999, 470}};
    for (const Case& c : cases) {
        SetBoth(1, 106, c.value);
        RedrawFullMixerParam(1, 106);
        // Strip 1 starts at x 37 in the buffer, and 10 further right lies within the knob.
        EXPECT_EQ(FirstRow(fullMixerBack.info, 37 + 10, kKnob), c.top) << c.value;
        // The knob is 23 high, so only one with its top at 569 covers row 590. For the other
        // levels the row must show background, which also proves that a knob drawn there before
        // was erased.
        EXPECT_EQ(Pixel(fullMixerBack.info, 37 + 10, 590), c.top == 569 ? kKnob : kBackground) << c.value;
    }
}

TEST_F(MixerPaintersTest, SwitchShowsItsSpriteOnlyAwayFromItsOffValue) {
    // The aux-on lamp of send 1 (row 14): sprite when on, background when off.
    SetBoth(0, 46, 1);
    RedrawFullMixerParam(0, 46);
    EXPECT_EQ(Pixel(fullMixerBack.info, 5, 120), kLamp);
    SetBoth(0, 46, 0);
    // The lamp's colour is still in the buffer, so finding the background proves that the off
    // value restores the area and does not merely skip the sprite.
    RedrawFullMixerParam(0, 46);
    EXPECT_EQ(Pixel(fullMixerBack.info, 5, 120), kBackground);
    // The source lamp: the erase rows clear all three, one lights by mode.
    SetBoth(0, 0, 1);
    SetBoth(0, 4, 3);
    RedrawFullMixerParam(0, 0);
    EXPECT_EQ(Pixel(fullMixerBack.info, 5, 10), kLamp);
    // The buffer started white, so background here means that the two unlit lamps were restored
    // too.
    EXPECT_EQ(Pixel(fullMixerBack.info, 18, 10), kBackground);
    EXPECT_EQ(Pixel(fullMixerBack.info, 31, 10), kBackground);
    // Parameter 4 keeps its 3, yet with parameter 0 at 0 the lamp goes dark.
    SetBoth(0, 0, 0);
    RedrawFullMixerParam(0, 0);
    EXPECT_EQ(Pixel(fullMixerBack.info, 5, 10), kBackground);
}

TEST_F(MixerPaintersTest, WindowCopyStartsAtTheFirstVisibleRow) {
    SetBoth(0, 103, 1);  // the mute area, rows 434-456
    struct Case {
        std::int32_t scrollY;
        // A strip row lands at 40 + row - scrollY. Row 456 gives 496 unscrolled, 56 at scroll 440
        // and 40 at scroll 456; at 457 the whole area is above the view and nothing is copied.
        std::int32_t windowRow;  // where the area's lowest row lands, -1 not copied
    } cases[] = {{0, 496}, {440, 56}, {456, 40}, {457, -1}};
    for (const Case& c : cases) {
        // The window is refilled for each case, so a copy from an earlier scroll position cannot
        // be mistaken for this one.
        const plat::BrushH brush = plat::createSolidBrush(kWindow);
        plat::fillRect(fullMixerView.windowDc, plat::Rect{0, 0, 148, 640}, brush);
        plat::deleteObject(brush);
        fullMixerView.scrollY = c.scrollY;
        RedrawFullMixerParam(0, 103);
        if (c.windowRow >= 0) {
            EXPECT_EQ(plat::getPixel(fullMixerView.windowDc, {20, c.windowRow}), kBackground) << c.scrollY;
            // One row below the area must be untouched, which pins the copy's lower edge.
            EXPECT_EQ(plat::getPixel(fullMixerView.windowDc, {20, c.windowRow + 1}), kWindow) << c.scrollY;
        } else {
            for (std::int32_t y = 0; y < 640; ++y)
                ASSERT_EQ(plat::getPixel(fullMixerView.windowDc, {20, y}), kWindow) << c.scrollY << " " << y;
        }
        // Nothing lands above the strip origin.
        EXPECT_EQ(plat::getPixel(fullMixerView.windowDc, {20, 39}), kWindow) << c.scrollY;
    }
}

TEST_F(MixerPaintersTest, BatchKeepsTheWindowUntouchedAndStripsOutsideTheBufferUnpainted) {
    BeginMixerRedrawBatch();
    SetBoth(0, 103, 1);
    RedrawFullMixerParam(0, 103);
    EndMixerRedrawBatch();
    // Even after the batch has ended the window shows nothing of the change, while the back buffer
    // already holds it.
    for (std::int32_t y = 0; y < 640; ++y) ASSERT_EQ(plat::getPixel(fullMixerView.windowDc, {20, y}), kWindow) << y;
    EXPECT_EQ(Pixel(fullMixerBack.info, 20, 440), kBackground);
    // Strips left of the first visible one or past the buffer's four paint nothing.
    fullMixerView.firstStrip = 2;
    // Wipes what the batch painted, so that white now means no strip was drawn.
    Clear(fullMixerBack);
    // From first strip 2 the buffer's four places hold strips 2 to 5, so 0 and 1 lie to the left
    // of it and 6 and 7 to the right.
    for (const std::int32_t strip : {0, 1, 6, 7}) RedrawFullMixerParam(strip, 103);
    for (std::int32_t x = 0; x < 4 * 37; ++x) ASSERT_EQ(Pixel(fullMixerBack.info, x, 440), plat::rgb(255, 255, 255)) << x;
}

TEST_F(MixerPaintersTest, TaperNodesBelongToTheExplodedMixerOnly) {
    // Editing is switched on, so an untouched area cannot be put down to this flag being off.
    customTaperEditing = 1;
    RedrawZoomMixerParam(0, 118);
    // Not even its area is restored in the Zoom mixer.
    for (std::int32_t y = 3976; y < 4272; y += 7)
        ASSERT_EQ(Pixel(zoomMixerBack.info, 47, y), plat::rgb(255, 255, 255)) << y;
    // The fixture's Reset does not touch this flag, so the test clears it.
    customTaperEditing = 0;
}

// The XY readout holds both axes, at their widest texts too, each whole
// inside the area: ink on its edge is a text cut short.
TEST_F(MixerPaintersTest, TheXyReadoutShowsEachAxisWhole) {
    // The item's rectangle comes from the program's own table, so the test follows the layout if
    // the readout is moved.
    const MixerDisplayItem* item = nullptr;
    for (const MixerDisplayItem& it : ZoomMixerDisplayItems) {
        if (it.kind == -1) break;
        if (it.kind == 0 && it.param == 98 && it.painter == kDrawXyPanTextItem) item = &it;
    }
    ASSERT_NE(item, nullptr);
    // The program's interface font and transparent text, as the views' back buffers hold them.
    const plat::FontH font = plat::createFont(16, 0, plat::kWeightBold, false, false, plat::kFamilySwiss, "");
    const plat::GdiObjectH oldFont = plat::selectObject(zoomMixerView.backDc, font);
    plat::setBkMode(zoomMixerView.backDc, plat::kBkTransparent);
    // Any pixel that is not background counts as ink, so an area left white by a missing restore
    // would fail the edge checks too.
    const auto ink = [&](std::int32_t x, std::int32_t y) { return Pixel(zoomMixerBack.info, x, y) != kBackground; };
    // Each value packs the two axes into its 16-bit halves: 0x0140 is 320 and 0x00A0 is 160, so
    // the third has one axis at 320 and the other at 0.
    for (const std::int32_t v : {0x01400140, 0x00000000, 0x01400000, 0x00A000A0}) {
        SetBoth(0, 98, v);
        RedrawZoomMixerParam(0, 98);
        std::int32_t inked = 0;
        for (std::int32_t y = item->top; y <= item->bottom; ++y)
            for (std::int32_t x = item->left; x <= item->right; ++x) inked += ink(x, y) ? 1 : 0;
        // An empty readout would pass the edge checks, so some ink is required first.
        ASSERT_GT(inked, 0) << std::hex << v;
        // The item's edges are inclusive: top and bottom are themselves rows of the area.
        for (std::int32_t x = item->left; x <= item->right; ++x)
            EXPECT_FALSE(ink(x, item->top) || ink(x, item->bottom)) << std::hex << v << " column " << std::dec << x;
        for (std::int32_t y = item->top; y <= item->bottom; ++y)
            EXPECT_FALSE(ink(item->left, y) || ink(item->right, y)) << std::hex << v << " row " << std::dec << y;
    }
    // The font has to be out of the DC before it is deleted.
    plat::selectObject(zoomMixerView.backDc, oldFont);
    plat::deleteObject(font);
}

TEST_F(MixerPaintersTest, AGrownSkinRemakesTheBackBuffer) {
    const plat::BitmapH before = fullMixerBack.bitmap;
    ASSERT_TRUE(EnsureBackBuffer(fullMixerBack, fullMixerView.backDc, 4, 37, 600));
    // A request for the size it already has keeps the same bitmap, along with what is painted in
    // it.
    EXPECT_EQ(fullMixerBack.bitmap, before);
    ASSERT_TRUE(EnsureBackBuffer(fullMixerBack, fullMixerView.backDc, 4, 40, 620));
    EXPECT_NE(fullMixerBack.bitmap, 0u);
    // Four strips of 40 need 160 columns; a larger buffer is accepted too.
    EXPECT_GE(fullMixerBack.info.width, 160);
    EXPECT_GE(fullMixerBack.info.height, 620);
}

}  // namespace
