// The SDL display's loop on a real X server of the test's own: at rest it
// sleeps and presents nothing, drawing on another thread wakes it and
// reaches the X screen, continuous drawing is presented between thirty and
// sixty times a second, clicks made by the X server itself (xdotool)
// arrive as the window system's messages, double clicks for the class that
// asks for them, and moves of the X pointer present only where the arrow was
// and is, the X screen showing it with no trail.
#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/thread.h"
#include "platform/base/time.h"
#include "platform/display/compose.h"
#include "platform/display/display.h"
#include "platform/gfx/brush_pen.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/lines_rects.h"
#include "platform/ui/cursor.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_paint.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/messages.h"
#include "platform/ui/metrics.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"
#include "tests/support/xvfb.h"

namespace {

using namespace plat;

// The X screen is the desktop's size, so the SDL window covers it at 1:1.
constexpr Size kDesktop{640, 480};
constexpr Rect kDrawn{40, 40, 240, 200};
constexpr Rect kDoubleClicking{300, 60, 460, 160};
constexpr Rect kSingleClicking{300, 240, 460, 340};
constexpr std::uint32_t kDone = kMsgUser + 1;

std::vector<std::uint32_t>* gButtons = nullptr;

LResult recordingProc(WindowH w, std::uint32_t m, WParam wp, LParam lp) {
    if (gButtons && (m == kMsgLButtonDown || m == kMsgLButtonUp || m == kMsgLButtonDblClk)) gButtons->push_back(m);
    return defWindowProc(w, m, wp, lp);
}

std::int64_t threadCpuMicroseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

class XvfbInput : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!xvfb::toolsPresent() || !xvfb::onPath("xdotool")) return;
        server = new xvfb::Server;
        if (!server->start(std::to_string(kDesktop.cx) + "x" + std::to_string(kDesktop.cy) + "x24")) return;
        setenv("DISPLAY", server->display().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        setenv("ZV_DISPLAY", "sdl", 1);
        setScreenSize(kDesktop);
        while (cursorVisible()) showCursor(false);
        for (auto [name, style] : {std::pair{"ZvXvfbDouble", kClassDoubleClicks}, std::pair{"ZvXvfbSingle", 0u}}) {
            WindowClass wc;
            wc.proc = recordingProc;
            wc.className = name;
            wc.style = style;
            registerClass(wc);
        }
        started = startDisplay() && std::string(displayBackendName()) == "sdl";
    }
    static void TearDownTestSuite() {
        if (started) stopDisplay();
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        ZV_NEEDS_PROGRAM(xvfb::toolsPresent() && xvfb::onPath("xdotool"), "Xvfb, xwd or xdotool");
        ASSERT_TRUE(started) << "the SDL display did not start on Xvfb";
    }
    void TearDown() override {
        for (WindowH w : windows)
            if (isWindow(w)) destroyWindow(w);
        pumpUntilIdle();
    }
    WindowH open(const char* className, Rect r, MenuH menu = kNoHandle, std::uint32_t style = kStylePopup) {
        WindowH w = createWindow(kExStyleTopmost, className, "", style | kStyleVisible, r.left, r.top,
                                 r.width(), r.height(), kNoHandle, std::uintptr_t(menu), kNoHandle, nullptr);
        EXPECT_NE(w, kNoHandle);
        windows.push_back(w);
        return w;
    }
    // Runs this thread's loop, as a program's loop runs, until kDone comes.
    static void loopUntilDone() {
        Message m;
        while (getMessage(m, kNoHandle, 0, 0) > 0 && m.message != kDone) dispatchMessage(m);
    }
    // Lets the loop take what is pending and present it.
    static void settle() {
        for (int i = 0; i < 5; ++i) {
            pumpUntilIdle();
            waitForMessages(20);
        }
        pumpUntilIdle();
    }

    static xvfb::Server* server;
    static bool started;
    std::vector<WindowH> windows;
};
xvfb::Server* XvfbInput::server = nullptr;
bool XvfbInput::started = false;

void fill(WindowH w, Color c) {
    DcH dc = getDC(w);
    BrushH brush = createSolidBrush(c);
    fillRect(dc, Rect{0, 0, kDrawn.width(), kDrawn.height()}, brush);
    deleteObject(brush);
    releaseDC(w, dc);
}

TEST_F(XvfbInput, AtRestTheLoopSleepsAndPresentsNothing) {
    // A menu bar, which the compositor paints itself with the drawing routines.
    installMenuBarPainter();
    MenuH bar = createMenu();
    appendMenu(bar, kMenuString, 1, "&File");
    appendMenu(bar, kMenuString, 2, "&Edit");
    open("ZvXvfbSingle", kDrawn, bar, kStylePopup | kStyleCaption);
    settle();
    const std::uint64_t presented = presentationCount();
    const std::int64_t cpu = threadCpuMicroseconds();
    EXPECT_FALSE(waitForMessages(400));
    EXPECT_EQ(presentationCount(), presented);
    EXPECT_LT(threadCpuMicroseconds() - cpu, 20000) << "the sleeping loop used the processor";
    destroyWindow(windows.back());
    destroyMenu(bar);
}

TEST_F(XvfbInput, DrawingOnAnotherThreadWakesTheSleepingLoopAndReachesTheScreen) {
    WindowH w = open("ZvXvfbSingle", kDrawn);
    fill(w, rgb(0, 0, 0));
    settle();
    const std::uint32_t loop = currentThreadId();
    const std::string display = server->display();
    std::atomic<bool> shown{false};
    // The worker draws, then reads the X screen until the colour is there;
    // the loop meanwhile only sleeps in getMessage.
    std::thread worker([&] {
        fill(w, rgb(0x12, 0x9A, 0x56));
        for (int attempt = 0; attempt < 100 && !shown; ++attempt) {
            std::optional<xvfb::Image> root = xvfb::readRoot(display);
            shown = root && root->width >= kDesktop.cx &&
                    root->at(kDrawn.left + 10, kDrawn.top + 10) == 0x129A56u &&
                    root->at(kDrawn.right - 10, kDrawn.bottom - 10) == 0x129A56u;
        }
        postThreadMessage(loop, kDone, 0, 0);
    });
    loopUntilDone();
    worker.join();
    EXPECT_TRUE(shown) << "the drawing never reached the X screen";
}

TEST_F(XvfbInput, ContinuousDrawingIsPresentedThirtyToSixtyTimesASecond) {
    WindowH w = open("ZvXvfbSingle", kDrawn);
    settle();
    const std::uint32_t loop = currentThreadId();
    const std::uint64_t before = presentationCount();
    const std::uint32_t start = tickCount();
    // A meter that moves every 4 ms, as a playing session's displays do.
    std::thread worker([&] {
        for (int i = 0; i < 150; ++i) {
            fill(w, rgb(std::uint8_t(i), 0x40, 0x80));
            sleepMs(4);
        }
        postThreadMessage(loop, kDone, 0, 0);
    });
    loopUntilDone();
    worker.join();
    const double seconds = (tickCount() - start) / 1000.0;
    const double rate = double(presentationCount() - before) / seconds;
    EXPECT_GE(rate, 30.0) << seconds << " s";
    EXPECT_LE(rate, 66.0) << seconds << " s";
}

TEST_F(XvfbInput, ClicksOfTheXServerArriveAndDoubleClicksOnlyWhereTheClassAsks) {
    open("ZvXvfbDouble", kDoubleClicking);
    open("ZvXvfbSingle", kSingleClicking);
    settle();
    struct Case {
        const char* what;
        Rect at;
        std::vector<std::uint32_t> buttons;
    };
    const Case cases[] = {
        {"a class with double clicks", kDoubleClicking,
         {kMsgLButtonDown, kMsgLButtonUp, kMsgLButtonDblClk, kMsgLButtonUp}},
        {"a class without", kSingleClicking, {kMsgLButtonDown, kMsgLButtonUp, kMsgLButtonDown, kMsgLButtonUp}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint32_t> buttons;
        gButtons = &buttons;
        const std::string x = std::to_string((c.at.left + c.at.right) / 2);
        const std::string y = std::to_string((c.at.top + c.at.bottom) / 2);
        const pid_t tool = xvfb::spawn(
            {"xdotool", "mousemove", "--sync", x, y, "click", "--repeat", "2", "--delay", "60", "1"}, nullptr);
        ASSERT_GT(tool, 0);
        int status = 0;
        waitpid(tool, &status, 0);
        EXPECT_EQ(status, 0);
        const std::uint32_t start = tickCount();
        while (buttons.size() < c.buttons.size() && tickCount() - start < 5000) {
            waitForMessages(50);
            pumpUntilIdle();
        }
        gButtons = nullptr;
        EXPECT_EQ(buttons, c.buttons);
        // The next pair starts afresh, far from this one and well after it.
        sleepMs(getDoubleClickTime() + 50);
    }
}

TEST_F(XvfbInput, MovesOfTheXPointerPresentOnlyTheArrowAndLeaveNoTrail) {
    WindowH w = open("ZvXvfbSingle", kDrawn);
    fill(w, rgb(0x20, 0x60, 0xA0));
    showCursor(true);
    settle();
    const Size arrow = pointerArrowSize();
    auto arrowAt = [&](Point p) { return Rect{p.x, p.y, p.x + arrow.cx, p.y + arrow.cy}; };
    Point last;
    getCursorPos(last);
    // Onto the window, along it, off it, and into the screen's far corner.
    const Point targets[] = {{100, 100}, {104, 103}, {200, 150}, {kDrawn.right + 5, 170}, {320, 300},
                             {kDesktop.cx - 1, kDesktop.cy - 1}};
    for (const Point& to : targets) {
        const std::string where = std::to_string(to.x) + "," + std::to_string(to.y);
        SCOPED_TRACE(where);
        const std::uint64_t before = presentationCount();
        ASSERT_EQ(xvfb::xdotool({"mousemove", "--sync", std::to_string(to.x), std::to_string(to.y)}), 0);
        Point at;
        const std::uint32_t start = tickCount();
        while (getCursorPos(at) && at != to && tickCount() - start < 5000) {
            waitForMessages(20);
            pumpUntilIdle();
        }
        ASSERT_EQ(at, to) << "the X pointer's move did not arrive";
        settle();
        EXPECT_GT(presentationCount(), before);
        const Rect arrows = unite(arrowAt(last), arrowAt(to));
        for (const Rect& a : lastPresentedAreas()) EXPECT_EQ(intersect(a, arrows), a) << "beyond the arrow";
        const std::optional<xvfb::Image> root = xvfb::readRoot(server->display());
        ASSERT_TRUE(root && root->width >= kDesktop.cx && root->height >= kDesktop.cy);
        const std::shared_ptr<Surface> screen = composeScreen();
        std::int32_t wrong = 0;
        for (std::int32_t y = 0; y < kDesktop.cy; ++y)
            for (std::int32_t x = 0; x < kDesktop.cx; ++x) wrong += root->at(x, y) != screen->row(y)[x];
        EXPECT_EQ(wrong, 0) << "the X screen differs from the composed desktop";
        last = to;
    }
    while (cursorVisible()) showCursor(false);
    settle();
}

}  // namespace
