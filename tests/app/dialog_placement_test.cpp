// Where popups land for each position option and monitor layout, and the two
// drawing gates: the clipped bitmap copy and the engine-aware blit.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "app/interface_kit.h"
#include "app/locks.h"
#include "app/preferences.h"
#include "app/skin_drawing.h"
#include "engine/transport.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/blit.h"
#include "platform/gfx/dc.h"
#include "platform/ui/cursor.h"
#include "platform/ui/metrics.h"

namespace {

class Placement : public ::testing::Test {
protected:
    void SetUp() override {
        screenBefore_ = plat::screenSize();
        plat::setScreenSize({1280, 1024});
        desktopWidth = 1280;
        desktopHeight = 1024;
        prefs.monitorConfiguration = 0;
    }
    void TearDown() override {
        prefs.dialogPosition = 4;
        prefs.monitorConfiguration = 0;
        plat::setScreenSize(screenBefore_);
        desktopWidth = screenBefore_.cx;
        desktopHeight = screenBefore_.cy;
    }

private:
    plat::Size screenBefore_;
};

TEST_F(Placement, PositionOptionsOnOneMonitor) {
    struct Case {
        std::int32_t option, w, h, x, y;  // x, y in: -1, -1
    };
    const Case cases[] = {
        {4, 400, 200, 440, 412},  {0, 400, 200, 120, 156}, {0, 700, 200, 100, 156}, {1, 400, 200, 440, 156},
        {2, 400, 200, 760, 156},  {2, 700, 600, 480, 100}, {3, 400, 200, 120, 412}, {5, 400, 200, 760, 412},
        {6, 400, 200, 120, 668},  {7, 400, 600, 440, 324}, {8, 700, 600, 480, 324}, {8, 400, 200, 760, 668},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        prefs.dialogPosition = c.option;
        std::int32_t x = -1, y = -1;
        PlaceDialogWindow(&x, &y, c.w, c.h);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

TEST_F(Placement, FollowMouseIsClampedToTheDesktop) {
    prefs.dialogPosition = 9;
    plat::setCursorPos(1270, 1000);
    std::int32_t x = -1, y = -1;
    PlaceDialogWindow(&x, &y, 300, 64);
    EXPECT_EQ(x, 970);
    EXPECT_EQ(y, 950);
    plat::setCursorPos(100, 200);
    x = y = -1;
    PlaceDialogWindow(&x, &y, 300, 64);
    EXPECT_EQ(x, 110);
    EXPECT_EQ(y, 210);
}

TEST_F(Placement, SeamsKeepPopupsOnOneMonitor) {
    desktopWidth = 2560;
    struct Case {
        std::uint32_t layout;
        std::int32_t x, y, w, h;
        std::int32_t placedX, placedY;  // PlaceDialogWindow: 10 pixels off the seam
        std::int32_t avoidX, avoidY;    // AvoidMonitorSeam: up to the seam
    };
    const Case cases[] = {
        {1, 1200, 300, 300, 64, 970, 300, 980, 300},
        {1, 1300, 300, 300, 64, 1300, 300, 1300, 300},   // wholly on the right
        {2, 100, 480, 300, 64, 100, 438, 100, 448},      // across 512
        {0, 1200, 480, 300, 64, 1200, 480, 1200, 480},
        {1, -50, -20, 300, 64, 10, 10, -50, -20},        // off the desktop, no seam
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        prefs.monitorConfiguration = c.layout;
        std::int32_t x = c.x, y = c.y;
        PlaceDialogWindow(&x, &y, c.w, c.h);
        EXPECT_EQ(x, c.placedX);
        EXPECT_EQ(y, c.placedY);
        x = c.x, y = c.y;
        AvoidMonitorSeam(nullptr, &x, &y, c.w, c.h);
        EXPECT_EQ(x, c.avoidX);
        EXPECT_EQ(y, c.avoidY);
    }
    prefs.monitorConfiguration = 1;
    plat::Rect r{1200, 10, 1500, 74};
    AvoidMonitorSeam(&r, nullptr, nullptr, 0, 0);
    EXPECT_EQ(r, (plat::Rect{980, 10, 1280, 74}));
}

TEST_F(Placement, OptionSettersRefuseUnknownValues) {
    prefs.dialogPosition = 4;
    SetDialogPositionOption(9);
    EXPECT_EQ(prefs.dialogPosition, 9);
    SetDialogPositionOption(10);
    SetDialogPositionOption(-1);
    EXPECT_EQ(prefs.dialogPosition, 9);
    SetMonitorConfiguration(2);
    SetMonitorConfiguration(3);
    EXPECT_EQ(prefs.monitorConfiguration, 2u);
}

// A 24-bit bottom-up bitmap of w x h whose pixel bytes count up from start.
struct Dib {
    std::int32_t w, h;
    std::vector<std::uint8_t> bits;
    BitmapDescription desc;
    Dib(std::int32_t width, std::int32_t height, std::uint8_t start) : w(width), h(height) {
        const std::int32_t stride = (w * 3 + 3) / 4 * 4;
        bits.assign(std::size_t(stride * h), 0);
        for (std::size_t i = 0; i < bits.size(); ++i) bits[i] = std::uint8_t(start + i);
        desc = BitmapDescription{0, w, h, stride, 1, 24, bits.data()};
    }
    // Byte of pixel (x, y) counted from the top row.
    std::uint8_t at(std::int32_t x, std::int32_t y) const {
        return bits[std::size_t(desc.widthBytes * (h - 1 - y) + x * 3)];
    }
};

TEST(BitmapCopy, CopiesRowsAndClipsAgainstBothBitmaps) {
    {
        Dib dst(8, 6, 0), src(5, 5, 100);
        CopyBitmapRect(&dst.desc, 2, 1, 3, 2, &src.desc, 1, 2);
        EXPECT_EQ(dst.at(2, 1), src.at(1, 2));
        EXPECT_EQ(dst.at(4, 2), src.at(3, 3));
        EXPECT_EQ(dst.at(1, 1), Dib(8, 6, 0).at(1, 1));
    }
    struct Case {
        std::int32_t dx, dy, w, h, sx, sy;
    };
    const Case clipped[] = {
        {6, 4, 10, 10, 0, 0},  // runs past the destination's corner
        {0, 0, 10, 10, 3, 3},  // runs past the source's corner
        {-2, -1, 4, 4, 0, 0},  // starts left of and above the destination
        {0, 0, 3, 3, -1, -1},  // starts outside the source
        {9, 0, 2, 2, 0, 0},    // wholly outside
    };
    for (const Case& c : clipped) {
        Dib dst(8, 6, 0), src(5, 5, 100);
        const std::vector<std::uint8_t> srcBefore = src.bits;
        CopyBitmapRect(&dst.desc, c.dx, c.dy, c.w, c.h, &src.desc, c.sx, c.sy);  // ASan guards the bounds
        EXPECT_EQ(src.bits, srcBefore);
    }
    Dib dst(8, 6, 0), src(5, 5, 100);
    CopyBitmapRect(&dst.desc, 6, 4, 10, 10, &src.desc, 0, 0);
    EXPECT_EQ(dst.at(7, 5), src.at(1, 1));
}

TEST(BitmapCopy, BlitLockedHoldsTheBlitLockOnlyWhileTheEngineRuns) {
    plat::DcH a = plat::createCompatibleDc(0);
    plat::DcH b = plat::createCompatibleDc(0);
    plat::BitmapH ba = plat::createCompatibleBitmap(a, 4, 4);
    plat::BitmapH bb = plat::createCompatibleBitmap(b, 4, 4);
    plat::selectObject(a, ba);
    plat::selectObject(b, bb);
    // Another thread holds the lock: an idle engine does not wait for it,
    // a running one does.
    blitLock.lock();
    engineRunning = 0;
    EXPECT_EQ(BlitLocked(a, 0, 0, 4, 4, b, 0, 0, plat::kSrcCopy), 1);
    engineRunning = 1;
    std::atomic<bool> done{false};
    std::thread drawer([&] {
        BlitLocked(a, 0, 0, 4, 4, b, 0, 0, plat::kSrcCopy);
        done = true;
    });
    std::this_thread::yield();
    EXPECT_FALSE(done.load());
    blitLock.unlock();
    drawer.join();
    EXPECT_TRUE(done.load());
    // A transport that stops during the blit does not leave the lock held.
    engineRunning = 0;
    EXPECT_TRUE(blitLock.try_lock());
    blitLock.unlock();
    plat::deleteDc(a);
    plat::deleteDc(b);
    plat::deleteObject(ba);
    plat::deleteObject(bb);
}

}  // namespace
