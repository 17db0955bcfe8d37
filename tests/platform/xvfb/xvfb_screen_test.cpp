// The SDL display on a real X server: the test starts its own Xvfb, opens the
// desktop's SDL window there, draws a pattern into a window, and reads the X
// screen back with xwd to find the pattern's pixels where SDL put them.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/display/compose.h"
#include "platform/display/display.h"
#include "platform/testing/testing.h"
#include "platform/ui/cursor.h"
#include "platform/ui/messages.h"
#include "platform/ui/metrics.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"
#include "tests/support/xvfb.h"

namespace {

using namespace plat;

// Four quadrants of distinct colours in a window at a known desktop spot.
constexpr Size kDesktop{640, 480};
constexpr Rect kPatternWindow{100, 80, 356, 272};
constexpr std::uint32_t kQuadrants[4] = {0xC81E3C, 0x1EC83C, 0x3C1EC8, 0xE6D21E};

std::uint32_t quadrantAt(std::int32_t x, std::int32_t y) {
    return kQuadrants[(y >= kPatternWindow.height() / 2) * 2 + (x >= kPatternWindow.width() / 2)];
}

// Where the desktop's top-left lies in the root image, when the image shows
// the whole desktop: its background at the corners and the pattern where the
// window stands.
bool desktopShownAt(const xvfb::Image& root, Point origin) {
    auto px = [&](std::int32_t x, std::int32_t y) { return root.at(origin.x + x, origin.y + y); };
    if (origin.x < 1 || origin.y < 1 || origin.x + kDesktop.cx >= root.width || origin.y + kDesktop.cy >= root.height)
        return false;
    if (px(0, 0) != kDesktopPixel || px(kDesktop.cx - 1, kDesktop.cy - 1) != kDesktopPixel) return false;
    if (px(-1, -1) == kDesktopPixel) return false;  // the X root outside the SDL window
    for (std::int32_t y = 0; y < kPatternWindow.height(); y += 4)
        for (std::int32_t x = 0; x < kPatternWindow.width(); x += 4)
            if (px(kPatternWindow.left + x, kPatternWindow.top + y) != quadrantAt(x, y)) return false;
    return true;
}

bool patternOnScreen(const xvfb::Image& root) {
    // The first pixel of the first quadrant fixes where the desktop must be.
    for (std::int32_t y = 0; y < root.height; ++y)
        for (std::int32_t x = 0; x < root.width; ++x)
            if (root.at(x, y) == kQuadrants[0])
                return desktopShownAt(root, Point{x - kPatternWindow.left, y - kPatternWindow.top});
    return false;
}

LResult plainProc(WindowH w, std::uint32_t m, WParam wp, LParam lp) { return defWindowProc(w, m, wp, lp); }

TEST(XvfbScreen, TheSdlWindowShowsWhatATestWindowDrew) {
    ZV_NEEDS_PROGRAM(xvfb::toolsPresent(), "Xvfb or xwd");
    xvfb::Server server;
    ASSERT_TRUE(server.start("1280x800x24")) << "Xvfb did not start";
    setenv("DISPLAY", server.display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("ZV_DISPLAY", "sdl", 1);
    setScreenSize(kDesktop);
    while (cursorVisible()) showCursor(false);

    WindowClass wc;
    wc.proc = plainProc;
    wc.className = "ZvXvfbPattern";
    ASSERT_NE(registerClass(wc), 0);
    WindowH w = createWindow(kExStyleTopmost, "ZvXvfbPattern", "pattern", kStylePopup | kStyleVisible,
                             kPatternWindow.left, kPatternWindow.top, kPatternWindow.width(),
                             kPatternWindow.height(), kNoHandle, 0, kNoHandle, nullptr);
    ASSERT_NE(w, kNoHandle);
    {
        auto s = windowSurface(w);
        std::lock_guard<std::mutex> hold(s->lock);
        for (std::int32_t y = 0; y < s->height; ++y)
            for (std::int32_t x = 0; x < s->width; ++x) s->row(y)[x] = quadrantAt(x, y);
    }
    validateRect(w, nullptr);
    noteDrawn();

    ASSERT_TRUE(startDisplay());
    ASSERT_STREQ(displayBackendName(), "sdl");
    bool shown = false;
    // X is asynchronous: the window maps and the frame lands when the server
    // gets to it, so read the screen back until it shows (each read is a
    // round trip through the server), a bounded number of times.
    for (int attempt = 0; attempt < 100 && !shown; ++attempt) {
        presentIfChanged();
        std::optional<xvfb::Image> root = xvfb::readRoot(server.display());
        shown = root && patternOnScreen(*root);
    }
    stopDisplay();
    destroyWindow(w);
    EXPECT_TRUE(shown) << "the pattern never reached the X screen";
}

}  // namespace
