// Meter painting: a column's bar, marker and lamp rows in a memory bitmap,
// and where a Full mixer window shows a meter, or does not.
#include <gtest/gtest.h>

#include <functional>

#include "mixer/meter_painters.h"
#include "mixer/mixer_params.h"
#include "mixer/mixer_views.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/brush_pen.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/lines_rects.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/window_class.h"
#include "platform/ui/window.h"
#include "tests/mixer/mixer_fixture.h"

namespace {

// The checks compare pixels for exact equality, so these four must stay equal to the colours the
// meter painter draws with.
constexpr plat::Color kBlack = plat::rgb(0, 0, 0);
constexpr plat::Color kLit = plat::rgb(60, 230, 80);
constexpr plat::Color kMarker = plat::rgb(250, 210, 40);
constexpr plat::Color kLamp = plat::rgb(255, 50, 40);

// Paints one column per case into a memory bitmap, then works out the colour of each row from 140
// to 252 on its own and compares. The span starts above the lamp and ends below the bar, so paint
// that spills over either end shows as well.
TEST(MeterPainting, ABarIsLitToItsStepWithTheMarkerAtTheHeldStepAndTheLampAbove) {
    const plat::DcH dc = plat::createCompatibleDc(0);
    const plat::BitmapH bitmap = plat::createDibSection(plat::DibHeader{20, 300, 24});
    plat::selectObject(dc, bitmap);
    const plat::BrushH grey = plat::createSolidBrush(plat::rgb(90, 90, 90));
    struct Case {
        const char* name;
        MeterSideDraw side;
        // Rows the held marker is thick; 0 leaves the marker out even when a held step is given.
        std::int32_t lineHeight;
    };
    const Case cases[] = {{"bar 10, marker 50, clip", {10, 50, 1}, 2},
                          {"Off draws no marker", {10, 50, 0}, 0},
                          {"a bar past the column is cut", {500, 0, 0}, 2},
                          {"at rest", {0, 0, 0}, 2}};
    // With bottom 250, height 102 and lamp height 3, the bar takes rows 149 to 250 and the lamp
    // rows 146 to 148.
    const MeterColumnGeometry g{{2, 5}, 250, 3, 102, 3};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The grey is neither the unlit black nor a lit colour, so a row the painter skipped can
        // be told from one it painted dark, and nothing stays from the case before.
        plat::fillRect(dc, plat::Rect{0, 0, 20, 300}, grey);
        PaintMeterColumn(dc, 4, 250, g, c.side, c.lineHeight);
        // A step above the column height lights the whole bar and no more: 500 counts as 102.
        const std::int32_t step = c.side.step > 102 ? 102 : c.side.step;
        for (std::int32_t y = 140; y <= 252; ++y) {
            // Row 250 gives 1 and row 149 gives 102, so a bar of 10 lights rows 241 to 250.
            const std::int32_t h = 250 - y + 1;  // bar height that reaches row y
            plat::Color expect = kBlack;
            // The order of the tests is the order of precedence: grey outside the column, then the
            // lamp, then the marker, which wins over the bar, then the bar. A marker held at 50
            // and 2 thick covers heights 49 and 50, which are rows 202 and 201.
            if (y > 250 || y < 250 - 102 - 3 + 1) expect = plat::rgb(90, 90, 90);
            else if (y <= 250 - 102) expect = c.side.clip != 0 ? kLamp : kBlack;
            else if (c.lineHeight > 0 && c.side.held > 0 && h <= c.side.held && h > c.side.held - c.lineHeight) expect = kMarker;
            else if (h <= step) expect = kLit;
            // The column is painted from x 4 and is 3 wide, so 4 and 6 are its first and last
            // pixels.
            for (std::int32_t x : {4, 6}) ASSERT_EQ(plat::getPixel(dc, plat::Point{x, y}), expect) << "row " << y;
            ASSERT_EQ(plat::getPixel(dc, plat::Point{7, y}), plat::getPixel(dc, plat::Point{3, y})) << "outside the column";
        }
    }
    plat::deleteObject(grey);
    // The bitmap is still selected into this DC, so the DC has to go before the bitmap is deleted.
    plat::deleteDc(dc);
    plat::deleteObject(bitmap);
}

// Puts a real popup window behind the Full mixer's view state, so that locating and painting a
// meter run against a live DC. The view shows strips 10 and 11, unscrolled, with the first strip
// at x 4 and y 20.
class MeterViewTest : public MixerFixture {
protected:
    void SetUp() override {
        MixerFixture::SetUp();
        plat::WindowClass wc;
        wc.className = "ZV_METER_VIEW_TEST";
        wc.proc = plat::defWindowProc;
        plat::registerClass(wc);
        window_ = plat::createWindow(0, wc.className, "", plat::kStylePopup | plat::kStyleVisible, 0, 0, 120, 640,
                                     plat::kNoHandle, 0, plat::kNoHandle, nullptr);
        // Handles the messages that creating the window queued before the tests start to paint and
        // read pixels.
        plat::pumpUntilIdle();
        // Copied before the first field is overwritten; TearDown puts the whole state back from
        // it.
        saved_ = fullMixerView;
        fullMixerView.hwnd = window_;
        fullMixerView.meterDc = plat::getDC(window_);
        fullMixerView.stripOriginX = 4;
        fullMixerView.stripOriginY = 20;
        fullMixerView.scrollY = 0;
        fullMixerView.firstStrip = 10;
        fullMixerView.stripCount = 2;
        fullMixerStripWidth = 37;
        fullMixerMetersOn = 1;
    }
    void TearDown() override {
        // Has to come before the view state is restored, which would replace meterDc. It names
        // window_ and not the view's hwnd, because a test sets that to 0.
        plat::releaseDC(window_, fullMixerView.meterDc);
        fullMixerView = saved_;
        fullMixerRebuilding = 0;
        fullMixerMetersOn = 1;
        plat::destroyWindow(window_);
        // A window class can be unregistered only once its windows are destroyed.
        plat::unregisterClass("ZV_METER_VIEW_TEST", plat::kNoHandle);
        MixerFixture::TearDown();
    }
    plat::WindowH window_ = plat::kNoHandle;
    MixerViewState saved_;
};

TEST_F(MeterViewTest, TheFullMixerShowsAMeterOnlyWhenVisibleBuiltAndScrolledToIt) {
    plat::DcH dc = 0;
    std::int32_t x = 0, bottom = 0;
    // Strip 11 is the second one in view, so its x is the origin 4 plus one strip width of 37, or
    // 41, and its bottom is 20 + 592 = 612.
    ASSERT_TRUE(LocateMeterInView(kMeterViewFull, 11, &dc, &x, &bottom));
    EXPECT_EQ(x, 4 + 37);
    EXPECT_EQ(bottom, 20 + 592);
    ASSERT_TRUE(LocateMeterInView(kMeterViewFull, 66 + 0, &dc, &x, &bottom) == false) << "return 1 is not in view";
    // With strips 48 and 49 in view, meter 66 is found: its number is not its strip's number, and
    // its bottom lies at 258 in the strip and not at 592.
    fullMixerView.firstStrip = 48;
    ASSERT_TRUE(LocateMeterInView(kMeterViewFull, 66, &dc, &x, &bottom));
    EXPECT_EQ(bottom, 20 + 258) << "an aux master on its return strip";
    fullMixerView.firstStrip = 10;

    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case hidden[] = {{"scrolled away", [] { fullMixerView.firstStrip = 12; }},
                           {"rebuilding", [] { fullMixerRebuilding = 1; }},
                           {"meters off", [] { fullMixerMetersOn = 0; }},
                           {"hidden", [this] { plat::showWindow(window_, plat::kShowHide); }},
                           {"no window", [] { fullMixerView.hwnd = 0; }}};
    for (const Case& c : hidden) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_FALSE(LocateMeterInView(kMeterViewFull, 11, &dc, &x, &bottom));
    }
    EXPECT_FALSE(LocateMeterInView(kMeterViewWide, 11, &dc, &x, &bottom)) << "the Wide mixer has no window";
}

// Strip 10 is the first in view, so its two columns start at x 4 + 28 and 4 + 31. The pixels are
// read at the steps where the colour has to change.
TEST_F(MeterViewTest, PaintingAMeterLightsItsColumnsInTheWindow) {
    const MeterSideDraw full[2] = {{30, 60, 1}, {5, 0, 0}};
    // A step of 200 would light a whole column, so using these sides for the Full window would
    // turn the rows checked as black or marker green.
    const MeterSideDraw other[2] = {{200, 0, 0}, {200, 0, 0}};
    PaintMeterInViews(10, full, other, 2);
    const plat::DcH dc = plat::getDC(window_);
    const std::int32_t bottom = 20 + 592;
    EXPECT_EQ(plat::getPixel(dc, plat::Point{4 + 28, bottom}), kLit);
    EXPECT_EQ(plat::getPixel(dc, plat::Point{4 + 28, bottom - 29}), kLit);
    // A step of 30 lights the bottom row and the 29 above it, so this is the first dark one.
    EXPECT_EQ(plat::getPixel(dc, plat::Point{4 + 28, bottom - 30}), kBlack);
    // The marker held at 60 has its top row 59 above the bottom.
    EXPECT_EQ(plat::getPixel(dc, plat::Point{4 + 28, bottom - 59}), kMarker);
    // The bar fills offsets 0 to 101, so 102 is the lowest lamp row. It is lit here for clip 1 and
    // stays black on the right side, where clip is 0.
    EXPECT_EQ(plat::getPixel(dc, plat::Point{4 + 28, bottom - 102}), kLamp);
    EXPECT_EQ(plat::getPixel(dc, plat::Point{4 + 31, bottom - 4}), kLit);
    EXPECT_EQ(plat::getPixel(dc, plat::Point{4 + 31, bottom - 5}), kBlack);
    EXPECT_EQ(plat::getPixel(dc, plat::Point{4 + 31, bottom - 102}), kBlack);
    plat::releaseDC(window_, dc);
}

}  // namespace

namespace {

// The bars lie where each view's meter peak zones are: the menu opens on them.
TEST(MeterPainting, EveryViewsBarsLieOnItsMeterPeakZones) {
    struct Case {
        const char* name;
        const MixerZone* zones;
        std::int32_t capacity;
        std::int32_t view;
        // leftParam is the left side's parameter and the right side's is one more; row picks the
        // geometry within the view.
        std::int32_t kind, leftParam, row;
    };
    const Case cases[] = {
        {"Full input", FullMixerClickZones, kFullZoneCapacity, kMeterViewFull, 0, 107, 0},
        {"Full return", FullMixerClickZones, kFullZoneCapacity, kMeterViewFull, 1, 48, 1},
        {"Full aux master", FullMixerClickZones, kFullZoneCapacity, kMeterViewFull, 1, 6, 3},
        {"Full output", FullMixerClickZones, kFullZoneCapacity, kMeterViewFull, 2, 37, 2},
        {"Zoom input", ZoomMixerClickZones, kZoomZoneCapacity, kMeterViewZoom, 0, 107, 0},
        {"Zoom aux master", ZoomMixerClickZones, kZoomZoneCapacity, kMeterViewZoom, 1, 6, 3},
        {"Zoom output", ZoomMixerClickZones, kZoomZoneCapacity, kMeterViewExploded, 2, 37, 2},
        {"Wide input", WideMixerClickZones, kZoomZoneCapacity, kMeterViewWide, 0, 107, 0},
        {"Wide aux master", WideMixerClickZones, kZoomZoneCapacity, kMeterViewWide, 1, 6, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MeterColumnGeometry& g = MeterGeometry(c.view, c.row);
        std::int32_t found = 0;
        // A table ends at kind -1 or at its capacity, whichever comes first.
        for (std::int32_t i = 0; i < c.capacity && c.zones[i].kind != -1; ++i) {
            const MixerZone& z = c.zones[i];
            if (z.kind != c.kind || (z.param != c.leftParam && z.param != c.leftParam + 1)) continue;
            // Other zones may carry the same parameter; only those that open the peak menu are
            // compared.
            if (z.handler != kShowMeterPeakMenu) continue;
            // 0 for the left column and 1 for the right: parameter 108 with leftParam 107 gives 1.
            const std::int32_t side = z.param - c.leftParam;
            EXPECT_GE(g.left[side], z.left);
            // Zone edges are inclusive, so the column's last pixel is left + width - 1.
            EXPECT_LE(g.left[side] + g.width - 1, z.right);
            EXPECT_EQ(g.bottom, z.bottom);
            // The top lamp row, found as in the painting test: 250 - 102 - 3 + 1 = 146.
            EXPECT_GE(g.bottom - g.height - g.lampHeight + 1, z.top);
            ++found;
        }
        // Without this count a table with no matching zone would pass with nothing compared.
        EXPECT_EQ(found, 2);
    }
}

}  // namespace
