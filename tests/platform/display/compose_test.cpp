#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "desktop_fixture.h"
#include "platform/display/compose.h"
#include "platform/display/display.h"
#include "platform/ui/menu.h"

namespace {

using namespace plat;
using Composition = zvtest::SmallDesktop;

constexpr std::uint32_t kRed = 0xD02020, kGreen = 0x20C040, kBlue = 0x2040E0, kGold = 0xE0B000;

std::uint32_t at(const std::shared_ptr<Surface>& s, std::int32_t x, std::int32_t y) { return s->row(y)[x]; }

TEST_F(Composition, WindowsStackBottomToTopWithTheTopmostBandAbove) {
    // Made first and topmost; the later windows stay below it however raised.
    WindowH top = open(kStylePopup, {100, 100, 180, 180}, kNoHandle, kExStyleTopmost);
    WindowH low = open(kStylePopup, {60, 60, 160, 160});
    WindowH high = open(kStylePopup, {80, 80, 200, 200});
    fill(top, kRed);
    fill(low, kGreen);
    fill(high, kBlue);

    auto s = composeScreen();
    EXPECT_EQ(at(s, 70, 70), kGreen);
    EXPECT_EQ(at(s, 90, 90), kBlue);    // high over low
    EXPECT_EQ(at(s, 120, 120), kRed);   // the topmost over both
    EXPECT_EQ(at(s, 190, 190), kBlue);
    EXPECT_EQ(at(s, 10, 10), kDesktopPixel);

    bringWindowToTop(low);
    s = composeScreen();
    EXPECT_EQ(at(s, 90, 90), kGreen);
    EXPECT_EQ(at(s, 120, 120), kRed);
    EXPECT_EQ(at(s, 170, 90), kBlue);  // outside low, high still shows
}

// Every pixel of the window rectangle is the client's colour exactly inside
// the client rectangle the window system reports, and frame elsewhere; the
// frame's width is what nonClientInsets says for the style.
TEST_F(Composition, FramesFillExactlyTheBandBetweenWindowAndClientRectangles) {
    struct Case {
        const char* name;
        std::uint32_t style;
        bool menu;
        std::uint32_t outerTopLeft;      // expected at the window's top-left pixel
        std::uint32_t outerBottomRight;  // and at its bottom-right pixel
    };
    const Case cases[] = {
        {"sizing frame", kStylePopup | kStyleThickFrame | kStyleSysMenu, false, kFrameFacePixel, kFrameDarkPixel},
        {"sizing frame and menu", kStylePopup | kStyleThickFrame, true, kFrameFacePixel, kFrameDarkPixel},
        {"dialog frame", kStylePopup | kStyleDialogFrame, false, kFrameFacePixel, kFrameDarkPixel},
        {"caption", kStylePopup | kStyleCaption, false, kFrameFacePixel, kFrameDarkPixel},
        {"border", kStylePopup | kStyleBorder, false, kBorderPixel, kBorderPixel},
        {"bare", kStylePopup, false, kGold, kGold},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowH w = open(c.style, {40, 30, 240, 190});
        MenuH bar = kNoHandle;
        if (c.menu) {
            bar = createMenu();
            appendMenu(bar, kMenuString, 100, "&File");
            setWindowMenu(w, bar);
        }
        fill(w, kGold);
        const Rect win = windowOnScreen(w), client = clientOnScreen(w);
        const Insets in = nonClientInsets(c.style, 0, c.menu);
        EXPECT_EQ(client.left - win.left, in.left);
        EXPECT_EQ(client.top - win.top, in.top);
        EXPECT_EQ(win.right - client.right, in.right);
        EXPECT_EQ(win.bottom - client.bottom, in.bottom);

        auto s = composeScreen();
        int wrong = 0;
        for (std::int32_t y = win.top - 1; y <= win.bottom; ++y)
            for (std::int32_t x = win.left - 1; x <= win.right; ++x) {
                const std::uint32_t p = at(s, x, y);
                const bool inWindow = win.contains({x, y}), inClient = client.contains({x, y});
                if (inClient ? p != kGold : inWindow ? (p == kGold || p == kDesktopPixel) : p != kDesktopPixel)
                    ++wrong;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(at(s, win.left, win.top), c.outerTopLeft);
        EXPECT_EQ(at(s, win.right - 1, win.bottom - 1), c.outerBottomRight);
        if ((c.style & kStyleCaption) == kStyleCaption) {
            const std::uint32_t p = at(s, win.right - in.right - 2, win.top + in.right + 2);
            EXPECT_TRUE(p == kActiveCaptionPixel || p == kInactiveCaptionPixel) << std::hex << p;
        }
        destroyWindow(w);
    }
}

TEST_F(Composition, ChildrenAreClippedToTheirParentsClientArea) {
    WindowH parent = open(kStylePopup | kStyleThickFrame, {50, 50, 250, 200});
    const Rect pc = clientOnScreen(parent);
    // Child sticks out of the parent's client area on the left and top; the
    // grandchild sticks out of the child on the right and bottom.
    WindowH child = open(kStyleChild | kStyleBorder, {-20, -20, 100, 100}, parent);
    WindowH grandchild = open(kStyleChild, {60, 60, 160, 160}, child);
    fill(parent, kGreen);
    fill(child, kBlue);
    fill(grandchild, kRed);
    const Rect cc = clientOnScreen(child), gc = clientOnScreen(grandchild);
    ASSERT_LT(cc.left, pc.left);
    ASSERT_GT(gc.right, cc.right);

    auto s = composeScreen();
    const Rect seen = intersect(intersect(gc, cc), pc);
    int wrong = 0;
    for (std::int32_t y = 0; y < s->height; ++y)
        for (std::int32_t x = 0; x < s->width; ++x) {
            const std::uint32_t p = at(s, x, y);
            if ((p == kRed) != seen.contains({x, y})) ++wrong;
            if (p == kBlue && !pc.contains({x, y})) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
    // The child's border lies outside the parent's client area: the parent's frame shows.
    EXPECT_EQ(at(s, pc.left - 1, pc.top + 10), kFrameFacePixel);
}

TEST_F(Composition, ComposesAgainOnlyWhenPixelsOrWindowsChanged) {
    WindowH w = open(kStylePopup, {10, 10, 110, 110});
    fill(w, kGreen);
    auto first = composeScreen();
    EXPECT_EQ(composeScreen().get(), first.get());

    fill(w, kBlue);
    auto drawn = composeScreen();
    EXPECT_NE(drawn.get(), first.get());
    EXPECT_EQ(at(first, 50, 50), kGreen) << "a screen handed out is never composed into";
    EXPECT_EQ(at(drawn, 50, 50), kBlue);

    moveWindow(w, 150, 10, 100, 100, false);
    fill(w, kBlue);
    validateRect(w, nullptr);
    auto moved = composeScreen();
    EXPECT_EQ(at(moved, 50, 50), kDesktopPixel);
    EXPECT_EQ(at(moved, 200, 50), kBlue);
}

TEST_F(Composition, PointerIsDrawnLastAtItsHotSpot) {
    WindowH w = open(kStylePopup, {0, 0, 320, 240}, kNoHandle, kExStyleTopmost);
    fill(w, kGreen);
    setCursorPos(100, 80);
    showCursor(true);
    auto s = composeScreen();
    const Size arrow = pointerArrowSize();
    EXPECT_EQ(at(s, 100, 80), 0x000000u);                  // the outline at the hot spot
    EXPECT_EQ(at(s, 101, 82), 0xFFFFFFu);                  // the body inside it
    EXPECT_EQ(at(s, 100 + arrow.cx, 80), kGreen);          // nothing right of it
    EXPECT_EQ(at(s, 99, 80 + arrow.cy / 2), kGreen);       // or left of it
}

}  // namespace
