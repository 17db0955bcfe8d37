// What the display presents, laid over what it presented before, must be the
// desktop composed afresh after every change, while a drawing presents only
// the area it changed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop_fixture.h"
#include "platform/display/compose.h"
#include "platform/display/display.h"
#include "platform/gfx/brush_pen.h"
#include "platform/gfx/clip.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/lines_rects.h"
#include "platform/gfx/text.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_paint.h"
#include "platform/ui/window_tree.h"

namespace {

using namespace plat;

constexpr std::uint32_t kLit = 0xE0B000, kDark = 0x302010, kWindowFace = 0x406080, kOther = 0x80A040;

class PartialPresent : public zvtest::SmallDesktop {
protected:
    void SetUp() override {
        SmallDesktop::SetUp();
        installMenuBarPainter();
        const char* chosen = std::getenv("ZV_DISPLAY");
        saved_ = chosen ? chosen : "";
        setenv("ZV_DISPLAY", "headless", 1);
        ASSERT_TRUE(startDisplay());
        present();
    }
    void TearDown() override {
        stopDisplay();
        if (saved_.empty()) unsetenv("ZV_DISPLAY");
        else setenv("ZV_DISPLAY", saved_.c_str(), 1);
        SmallDesktop::TearDown();
    }

    // Presents what changed and lays the presented areas over what a
    // backend would show; the areas, or none when nothing was presented.
    std::vector<Rect> present() {
        const std::uint64_t before = presentationCount();
        presentIfChanged();
        if (presentationCount() == before) return {};
        const std::shared_ptr<Surface> screen = composeScreen();
        if (shown_.width != screen->width || shown_.height != screen->height) shown_.resizeLocked(screen->width, screen->height);
        const std::vector<Rect> areas = lastPresentedAreas();
        for (const Rect& a : areas) {
            const Rect r = intersect(a, Rect{0, 0, screen->width, screen->height});
            for (std::int32_t y = r.top; y < r.bottom; ++y)
                std::copy(screen->row(y) + r.left, screen->row(y) + r.right, shown_.row(y) + r.left);
        }
        return areas;
    }

    // The shown screen, and the display's own (screenshots are taken from
    // it), against the whole desktop composed anew.
    void expectShownAsComposedAfresh(const std::string& step) {
        Surface fresh(kScreen.cx, kScreen.cy);
        PointerView pointer;
        pointer.shown = cursorVisible() && getCursorPos(pointer.at);
        {
            UncountedDrawing scratch;
            composeDesktop(fresh, snapshotWindows(), pointer);
        }
        const std::shared_ptr<Surface> screen = composeScreen();
        for (const Surface* s : {&shown_, screen.get()}) {
            std::int32_t wrong = 0;
            Point first{-1, -1};
            for (std::int32_t y = 0; y < fresh.height; ++y)
                for (std::int32_t x = 0; x < fresh.width; ++x)
                    if (fresh.row(y)[x] != s->row(y)[x] && wrong++ == 0) first = Point{x, y};
            EXPECT_EQ(wrong, 0) << step << (s == &shown_ ? ", shown" : ", composed") << ": first wrong pixel at "
                                << first.x << "," << first.y;
        }
    }

    static void paint(WindowH w, const Rect& r, std::uint32_t pixel) {
        DcH dc = getDC(w);
        BrushH brush = createSolidBrush(colorFromPixel(pixel));
        fillRect(dc, r, brush);
        deleteObject(brush);
        releaseDC(w, dc);
    }

    std::string saved_;
    Surface shown_;
};

// The lamp, in its window's client pixels.
constexpr Rect kLamp{30, 24, 52, 36};

TEST_F(PartialPresent, BlinksAmongWindowChangesShowWhatAFullCompositionShows) {
    WindowH lampWindow = open(kStyleOverlapped | kStyleCaption | kStyleThickFrame, {20, 20, 200, 150});
    MenuH bar = createMenu();
    appendMenu(bar, kMenuString, 100, "&File");
    appendMenu(bar, kMenuString, 101, "&View");
    WindowH menuWindow = open(kStyleOverlapped | kStyleCaption, {180, 120, 300, 220});
    setWindowMenu(menuWindow, bar);
    WindowH over = open(kStylePopup | kStyleCaption, {240, 160, 310, 230});
    paint(lampWindow, Rect{0, 0, 400, 400}, kWindowFace);
    paint(menuWindow, Rect{0, 0, 400, 400}, kOther);
    paint(over, Rect{0, 0, 400, 400}, kOther);
    WindowH child = kNoHandle;

    // A lamp a corner of which lies in a child: blinking, the child's own pixels change too.
    auto blink = [&](std::uint32_t pixel) {
        paint(lampWindow, kLamp, pixel);
        if (child != kNoHandle) paint(child, Rect{0, 0, 6, 6}, pixel);
    };
    const Rect lampOnScreen = offsetRect(kLamp, clientOnScreen(lampWindow).left, clientOnScreen(lampWindow).top);

    struct Step {
        const char* name;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"the lamp alone", [] {}},
        {"a captioned window moved over part of the lamp",
         [&] { moveWindow(over, lampOnScreen.left + 8, lampOnScreen.top - 12, 70, 70, true); }},
        {"the lamp's window raised", [&] { bringWindowToTop(lampWindow); }},
        {"a menu bar across the lamp",
         [&] {
             const Rect c = clientOnScreen(lampWindow);
             moveWindow(menuWindow, c.left + kLamp.left + 10, c.top + kLamp.top - 30, 120, 100, true);
             bringWindowToTop(menuWindow);
             // And above the bar, away from the lamp, another window.
             moveWindow(over, c.left + kLamp.left + 80, c.top, 60, 60, true);
             bringWindowToTop(over);
         }},
        {"a child over a corner of the lamp",
         [&] {
             child = open(kStyleChild | kStyleBorder, {kLamp.left - 4, kLamp.top - 4, kLamp.left + 8, kLamp.top + 8},
                          lampWindow);
             paint(child, Rect{0, 0, 40, 40}, kOther);
         }},
        {"the pointer over the lamp",
         [&] {
             showCursor(true);
             inputPointerMove(Point{lampOnScreen.left + 3, lampOnScreen.top + 2});
         }},
        {"the lamp's window moved half off the screen", [&] { moveWindow(lampWindow, -60, 100, 180, 130, true); }},
        {"text drawn across the lamp",
         [&] {
             DcH dc = getDC(lampWindow);
             textOut(dc, kLamp.left - 10, kLamp.top, "lamp");
             releaseDC(lampWindow, dc);
         }},
    };
    for (const Step& step : steps) {
        step.change();
        present();
        expectShownAsComposedAfresh(std::string(step.name) + ", changed");
        for (std::uint32_t pixel : {kLit, kDark, kLit}) {
            blink(pixel);
            present();
            expectShownAsComposedAfresh(std::string(step.name) + ", blinked");
        }
    }
}

TEST_F(PartialPresent, ABlinkPresentsOnlyTheLampsRectangle) {
    WindowH w = open(kStylePopup | kStyleBorder, {40, 40, 200, 160});
    WindowH over = open(kStylePopup, {40 + kLamp.left + 11, 0, 240, 40 + kLamp.top + 7});
    paint(w, Rect{0, 0, 400, 400}, kWindowFace);
    paint(over, Rect{0, 0, 400, 400}, kOther);
    present();
    const Rect client = clientOnScreen(w);
    const Rect lamp = offsetRect(kLamp, client.left, client.top);

    for (std::uint32_t pixel : {kLit, kDark}) {
        paint(w, kLamp, pixel);
        EXPECT_EQ(present(), std::vector<Rect>{lamp});
        expectShownAsComposedAfresh("blink");
    }
    // Two lamps far apart go as two rectangles, not the box around both.
    const Rect second = offsetRect(kLamp, 90, 80);
    paint(w, kLamp, kLit);
    paint(w, second, kLit);
    const std::vector<Rect> both = present();
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(unite(both[0], both[1]), unite(lamp, offsetRect(second, client.left, client.top)));
    EXPECT_EQ(both[0].width() * both[0].height() + both[1].width() * both[1].height(), 2 * kLamp.width() * kLamp.height());
    expectShownAsComposedAfresh("two lamps");
    // A drawing wholly clipped away presents nothing; a window change all of it.
    DcH dc = getDC(w);
    const Rect nowhere{0, 0, 0, 0};
    selectClipRect(dc, &nowhere);
    BrushH brush = createSolidBrush(colorFromPixel(kLit));
    fillRect(dc, Rect{0, 0, 100, 100}, brush);
    deleteObject(brush);
    releaseDC(w, dc);
    EXPECT_TRUE(present().empty());
    moveWindow(over, 10, 10, 50, 50, true);
    const std::vector<Rect> all{Rect{0, 0, kScreen.cx, kScreen.cy}};
    EXPECT_EQ(present(), all);
    expectShownAsComposedAfresh("moved");
}

TEST_F(PartialPresent, AChangeAScreenshotComposedFirstIsStillPresented) {
    WindowH w = open(kStylePopup, {40, 40, 200, 160});
    paint(w, Rect{0, 0, 400, 400}, kWindowFace);
    present();
    const Rect client = clientOnScreen(w);
    paint(w, kLamp, kLit);
    ASSERT_TRUE(composeScreen());
    EXPECT_EQ(present(), std::vector<Rect>{offsetRect(kLamp, client.left, client.top)});
    expectShownAsComposedAfresh("after a screenshot");
}

}  // namespace
