// Classes and windows: registration, the tree and its teardown, show states,
// geometry, extra bytes, text and search.
#include <gtest/gtest.h>

#include <thread>

#include "platform/base/errors.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/metrics.h"
#include "platform/ui/window_tree.h"
#include "ui_test_support.h"

namespace plat::test {
namespace {

class Windows : public UiTest {};

TEST_F(Windows, ClassesRegisterOnceByNameInAnyCase) {
    WindowClass wc;
    wc.className = "ZunVorkel_Test_Frame";
    wc.proc = recordingProc;
    // Eight bytes make two 4-byte slots, at offsets 0 and 4, which the reads and writes below use.
    wc.windowExtra = 8;
    ASSERT_NE(registerClass(wc), 0);
    // Only the case differs, so this must collide with the class just registered instead of making
    // a second one.
    wc.className = "ZUNVORKEL_TEST_FRAME";
    EXPECT_EQ(registerClass(wc), 0);
    EXPECT_EQ(getLastError(), kErrorClassAlreadyExists);
    WindowClass bad;
    bad.className = "ZV_NO_PROC";
    EXPECT_EQ(registerClass(bad), 0);

    WindowClass info;
    ASSERT_TRUE(getClassInfo("zunvorkel_test_frame", info));
    EXPECT_EQ(info.windowExtra, 8);
    WindowH w = createWindow(0, "zunVORKEL_test_FRAME", "t", kStylePopup, 0, 0, 10, 10, 0, 0, 0, nullptr);
    ASSERT_NE(w, kNoHandle);
    // The lookup ignores case, but the name comes back in the spelling used at registration, not
    // the one passed to createWindow.
    EXPECT_EQ(getClassName(w), "ZunVorkel_Test_Frame");
    EXPECT_FALSE(unregisterClass("ZunVorkel_Test_Frame", 0)) << "windows of the class still exist";
    // Extra bytes: 4-byte slots at any offset that fits, zero at first.
    EXPECT_EQ(getWindowLong(w, 4), 0);
    EXPECT_EQ(setWindowLong(w, 4, 0x12345678), 0);
    EXPECT_EQ(getWindowLong(w, 4), 0x12345678);
    // Writing -1 fills only bytes 0 to 3; the read after it shows that the neighbouring slot is
    // untouched.
    EXPECT_EQ(setWindowLong(w, 0, -1), 0);
    EXPECT_EQ(getWindowLong(w, 4), 0x12345678);
    // A slot at offset 5 would end at byte 9, past the 8 reserved. Zero is also a valid stored
    // value, so the last error is what tells failure apart.
    EXPECT_EQ(getWindowLong(w, 5), 0);
    EXPECT_EQ(getLastError(), kErrorInvalidParameter);
    // Slot 0 holds FFFFFFFF and becomes the low half, slot 4 holds 12345678 and becomes the high
    // half.
    EXPECT_EQ(getWindowLongPtr(w, 0), std::intptr_t(0x12345678FFFFFFFFLL)) << "little-endian: two slots";
    EXPECT_EQ(std::uint32_t(getWindowLong(w, kWindowLongStyle)), kStylePopup);
    // The background brush can be replaced later.
    EXPECT_EQ(setClassLongPtr(w, kClassLongBackground, 77), 0u);
    EXPECT_EQ(getClassLongPtr(w, kClassLongBackground), 77u);
    setClassLongPtr(w, kClassLongBackground, 0);
    EXPECT_TRUE(destroyWindow(w));
    EXPECT_FALSE(isWindow(w));
    // The same call was refused while the window lived; with the window gone it succeeds, and the
    // name can no longer create windows.
    EXPECT_TRUE(unregisterClass("zunvorkel_test_frame", 0));
    EXPECT_EQ(createWindow(0, "ZunVorkel_Test_Frame", "", kStylePopup, 0, 0, 1, 1, 0, 0, 0, nullptr), kNoHandle);
    EXPECT_EQ(getLastError(), kErrorClassDoesNotExist);
}

TEST_F(Windows, DestroyTakesOwnedWindowsAndChildrenInOrder) {
    TestClass cls;
    WindowH main = makePopup(cls, Rect{0, 0, 300, 300});
    WindowH child = makeChild(cls, main, Rect{0, 0, 100, 100}, 1);
    WindowH grandchild = makeChild(cls, child, Rect{0, 0, 50, 50}, 2);
    // The owner passed is a child window. Ownership is expected to move up to its top-level
    // ancestor, main, which is why destroying main must take this popup too.
    WindowH owned = makePopup(cls, Rect{20, 20, 32, 32}, kStylePopup | kStyleVisible, kExStyleTopmost, child);
    EXPECT_EQ(getOwner(owned), main) << "the owner is the top-level window";
    EXPECT_EQ(getParent(grandchild), child);
    EXPECT_TRUE(isChild(main, grandchild));
    // Drops what creation logged, so the order checked below comes from the destruction alone.
    recorder().clear();
    ASSERT_TRUE(destroyWindow(main));
    std::vector<std::pair<WindowH, std::uint32_t>> order;
    for (const Received& r : recorder().log)
        if (r.message == kMsgDestroy || r.message == kMsgNcDestroy) order.emplace_back(r.window, r.message);
    // The owned popup is finished completely before main gets its first message. Within the tree,
    // kMsgDestroy runs from parent to child while the children still exist, and kMsgNcDestroy runs
    // back from the grandchild up to main.
    const std::vector<std::pair<WindowH, std::uint32_t>> expected = {
        {owned, kMsgDestroy},     {owned, kMsgNcDestroy},      {main, kMsgDestroy}, {child, kMsgDestroy},
        {grandchild, kMsgDestroy}, {grandchild, kMsgNcDestroy}, {child, kMsgNcDestroy}, {main, kMsgNcDestroy}};
    EXPECT_EQ(order, expected);
    for (WindowH h : {main, child, grandchild, owned}) EXPECT_FALSE(isWindow(h));
    // The destroyed windows may have held activation or focus; neither may be left naming a dead
    // handle.
    EXPECT_EQ(getActiveWindow(), kNoHandle);
    EXPECT_EQ(getFocus(), kNoHandle);
}

TEST_F(Windows, ShowStatesMaximiseToTheWorkAreaAndRestore) {
    TestClass cls;
    // Cuts 30 pixels off the top and 40 off the bottom, so a window maximised to the whole screen
    // would not match the expected rectangle.
    setWorkArea(Rect{0, 30, screenSize().cx, screenSize().cy - 40});
    const std::uint32_t style = kStylePopup | kStyleThickFrame | kStyleSysMenu;
    WindowGuard w(makePopup(cls, Rect{50, 60, 450, 360}, style));
    // Created visible after the window under test, so it takes the activation and can show whether
    // a later command steals it.
    WindowGuard other(makePopup(cls, Rect{0, 0, 20, 20}));
    ASSERT_EQ(getActiveWindow(), other.get());
    struct Step {
        int command;
        bool visible, iconic, zoomed, activates;
        Rect rect;
    };
    const Rect normal{50, 60, 450, 360};
    const Rect work = workArea();
    // The rows build on each other: each command starts from the state the previous one left, so
    // their order matters. The first kShowRestore follows a minimise from normal and returns to
    // normal; the second follows a minimise from maximised and returns to maximised.
    const std::vector<Step> steps = {
        {kShowNoActivate, true, false, false, false, normal},
        {kShowMinNoActive, true, true, false, false, normal},
        {kShowRestore, true, false, false, true, normal},
        {kShowMaximized, true, false, true, true, work},
        {kShowMinimized, true, true, false, true, work},
        {kShowRestore, true, false, true, true, work},  // back to the state it was minimised from
        {kShowNormal, true, false, false, true, normal},
        {kShowHide, false, false, false, false, normal},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        // Hands activation to the other window first, so that a row expecting no activation does
        // not fail merely because an earlier row activated this one.
        if (!s.activates) setActiveWindow(other);
        recorder().clear();
        showWindow(w, s.command);
        pumpUntilIdle();
        EXPECT_EQ(isWindowVisible(w), s.visible) << i;
        EXPECT_EQ(isIconic(w), s.iconic) << i;
        EXPECT_EQ(isZoomed(w), s.zoomed) << i;
        // A hidden window's activation is not checked, so in the kShowHide row the flag only
        // chooses the setup above.
        if (s.visible) {
            EXPECT_EQ(getActiveWindow() == w.get(), s.activates) << i;
        }
        // The rectangle of a minimised window is left unchecked; the values in those rows are
        // placeholders.
        if (!s.iconic) {
            Rect r;
            getWindowRect(w, r);
            EXPECT_EQ(r, s.rect) << i;
        }
    }
    // The work area belongs to the window system and not to a window, so it would otherwise stay
    // reduced for the tests that follow.
    setWorkArea(Rect{0, 0, screenSize().cx, screenSize().cy});
}

TEST_F(Windows, FrameInsetsGiveTheClientAreaAndItsSurface) {
    TestClass cls;
    struct Case {
        std::uint32_t style, exStyle;
        bool menu;
        Insets expected;
    };
    // A caption adds 20 to the top inset: 3 + 20 = 23 with the dialog frame's width, 4 + 20 = 24
    // with the sizing frame, which replaces the thinner frame instead of adding to it. The menu
    // row has no caption; its extra 20 comes from the menu bar.
    const std::vector<Case> cases = {
        {kStylePopup, 0, false, {0, 0, 0, 0}},
        {kStylePopup | kStyleThickFrame, 0, false, {4, 4, 4, 4}},
        {kStylePopup | kStyleDialogFrame, 0, false, {3, 3, 3, 3}},
        {kStylePopup | kStyleBorder, 0, false, {1, 1, 1, 1}},
        {kStylePopup | kStyleCaption, 0, false, {3, 23, 3, 3}},
        {kStylePopup | kStyleCaption | kStyleThickFrame, 0, false, {4, 24, 4, 4}},
        {kStylePopup | kStyleSysMenu | kStyleThickFrame, 0, true, {4, 24, 4, 4}},
        {kStylePopup, kExStyleDialogModalFrame, false, {3, 3, 3, 3}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nonClientInsets(c.style, c.exStyle, c.menu), c.expected) << std::hex << c.style;
        // For a top-level window the id argument carries the menu. Any nonzero value serves here,
        // as only the space and the rectangle of the bar are checked.
        WindowGuard w(createWindow(c.exStyle, cls.name(), "", c.style | kStyleVisible, 100, 50, 200, 150, 0,
                                   c.menu ? 1234u : 0u, 0, nullptr));
        Rect client;
        getClientRect(w, client);
        EXPECT_EQ(client.width(), 200 - c.expected.left - c.expected.right);
        EXPECT_EQ(client.height(), 150 - c.expected.top - c.expected.bottom);
        Point origin{0, 0};
        clientToScreen(w, origin);
        EXPECT_EQ(origin, (Point{100 + c.expected.left, 50 + c.expected.top}));
        auto views = snapshotWindows();
        ASSERT_FALSE(views.empty());
        // The window created last is expected at the end of the snapshot. The guard destroys it
        // after each case, so the next case finds its own window there.
        const WindowView& v = views.back();
        EXPECT_EQ(v.window, w.get());
        ASSERT_TRUE(v.surface);
        EXPECT_EQ(v.surface->width, client.width());
        EXPECT_EQ(v.surface->height, client.height());
        EXPECT_EQ(v.hasMenuBar, c.menu);
        if (c.menu) {
            // The window spans 100 to 300 across and starts at 50 down. Inside the 4-pixel frame
            // the bar runs from 104 to 296 and from 54 to 74, ending where the client area begins.
            EXPECT_EQ(v.menuBarRect, (Rect{104, 54, 296, 74}));
        }
    }
    EXPECT_EQ(getSystemMetrics(kSmCyCaption), kCaptionHeight);
    EXPECT_EQ(getSystemMetrics(kSmCxFrame), kSizingFrameWidth);
    EXPECT_EQ(getSystemMetrics(kSmCyMenu), kMenuBarHeight);
}

TEST_F(Windows, MovingAndSizingSendMoveAndSizeWithClientGeometry) {
    TestClass cls(kClassHRedraw);
    WindowGuard parent(makePopup(cls, Rect{10, 10, 510, 410}, kStylePopup | kStyleVisible | kStyleDialogFrame));
    WindowGuard child(makeChild(cls, parent, Rect{20, 30, 120, 80}));
    pumpUntilIdle();
    // Creation sends moves and sizes of its own, which would spoil the counts of exactly one
    // below.
    recorder().clear();
    ASSERT_TRUE(moveWindow(child, 40, 50, 150, 60, true));
    // Read without pumping first, so both messages must have been delivered before moveWindow
    // returned.
    auto moves = recorder().of(kMsgMove);
    auto sizes = recorder().of(kMsgSize);
    ASSERT_EQ(moves.size(), 1u);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(xFromParam(moves[0].lParam), 40);  // in the parent's client coordinates
    EXPECT_EQ(lowWord(sizes[0].lParam), 150);
    EXPECT_EQ(highWord(sizes[0].lParam), 60);
    Rect r;
    getWindowRect(child, r);
    // The parent's origin 10, its dialog frame 3 and the child's offset 40 give a left edge of 53;
    // the width of 150 puts the right edge at 203. Vertically it is 10 + 3 + 50 = 63, then 60 more
    // to 123.
    EXPECT_EQ(r, (Rect{10 + 3 + 40, 10 + 3 + 50, 10 + 3 + 190, 10 + 3 + 110}));
    Point p{0, 0};
    screenToClient(child, p);
    // The child has no frame, so its client origin is at (53, 63) on the screen, and screen point
    // (0, 0) lies that far up and left of it.
    EXPECT_EQ(p, (Point{-53, -63}));
    recorder().clear();
    // With both the move and the size suppressed, the zeros are ignored and neither message may be
    // sent.
    setWindowPos(child, kNoHandle, 0, 0, 0, 0, kPosNoMove | kPosNoSize | kPosNoZOrder);
    EXPECT_TRUE(recorder().of(kMsgMove).empty());
    EXPECT_TRUE(recorder().of(kMsgSize).empty());
}

// Positions from damaged files reach these at the ends of a word.
TEST_F(Windows, PositionsAndSizesAtTheEndsOfAWordKeepOrderedEdges) {
    TestClass cls(kClassHRedraw);
    WindowGuard popup(makePopup(cls, Rect{10, 10, 110, 60}, kStylePopup));
    struct Case {
        std::int32_t x, y, cx, cy;
    };
    // Adding position and size in 32 bits would overflow in rows such as INT32_MAX + 100, giving a
    // right edge left of the left one. The last row asks for negative sizes.
    const Case cases[] = {{INT32_MIN, INT32_MIN, 100, 50}, {INT32_MAX, INT32_MAX, 100, 50},
                          {INT32_MAX, INT32_MIN, INT32_MAX, 0}, {INT32_MIN, 0, INT32_MAX, 0},
                          {-100, -100, INT32_MIN, INT32_MIN}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", " << c.cx << ", " << c.cy);
        ASSERT_TRUE(moveWindow(popup, c.x, c.y, c.cx, c.cy, false));
        Rect r;
        getWindowRect(popup, r);
        EXPECT_LE(r.left, r.right);
        EXPECT_LE(r.top, r.bottom);
        // The position may be adjusted to fit, but it must stay on the side of zero that was asked
        // for.
        EXPECT_EQ(r.left < 0, c.x < 0);
        EXPECT_EQ(r.top < 0, c.y < 0);
        // Ordinary widths must survive exactly even at the extremes, so the left edge has to give
        // way and not the right. Huge and negative widths need only ordered edges.
        if (c.cx >= 0 && c.cx <= 100) {
            EXPECT_EQ(r.width(), c.cx);
        }
    }
    // Shows that the extreme positions left nothing behind that distorts an ordinary move.
    ASSERT_TRUE(moveWindow(popup, 20, 30, 100, 50, false));
    Rect r;
    getWindowRect(popup, r);
    EXPECT_EQ(r, (Rect{20, 30, 120, 80}));
}

TEST_F(Windows, TextFindAndEnumerate) {
    TestClass cls;
    WindowGuard a(createWindow(0, cls.name(), "ZunVorkelVesk", kStylePopup, 0, 0, 10, 10, 0, 0, 0, nullptr));
    // Owned by the first window but still top-level, unlike the child below, so findWindow and
    // enumWindows are expected to reach it.
    WindowGuard b(createWindow(0, cls.name(), "MainAlt", kStylePopup, 0, 0, 10, 10, a, 0, 0, nullptr));
    WindowGuard c(makeChild(cls, a, Rect{0, 0, 5, 5}, 7));
    EXPECT_EQ(getWindowText(a), "ZunVorkelVesk");
    EXPECT_TRUE(setWindowText(c, "child text"));
    // Room for five characters and the terminator: "child text" is cut to "child", and the
    // returned count leaves the terminator out. The length query still reports all 10.
    char buf[6];
    EXPECT_EQ(getWindowText(c, buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "child");
    EXPECT_EQ(getWindowTextLength(c), 10);
    EXPECT_EQ(findWindow(cls.name(), "MainAlt"), b.get());
    EXPECT_EQ(findWindow("", "ZunVorkelVesk"), a.get());
    EXPECT_EQ(findWindow(cls.name(), "child text"), kNoHandle) << "top-level windows only";
    EXPECT_EQ(findWindowEx(a, kNoHandle, "", "child text"), c.get());
    EXPECT_EQ(getDlgItem(a, 7), c.get());
    std::vector<WindowH> tops;
    // Keeps only the two windows of this test, so others on the desktop cannot disturb the order,
    // and returns true to continue the enumeration.
    enumWindows([&](WindowH h) {
        if (h == a.get() || h == b.get()) tops.push_back(h);
        return true;
    });
    EXPECT_EQ(tops, (std::vector<WindowH>{b.get(), a.get()})) << "top of the z-order first";
    std::string fromThread;
    // This thread is blocked in join and dispatches nothing meanwhile, so reading the text must
    // not wait for the window's own thread to answer a message.
    std::thread([&] { fromThread = getWindowText(a); }).join();
    EXPECT_EQ(fromThread, "ZunVorkelVesk");
}

TEST_F(Windows, MonitorLayoutAnswersPointRectAndWindow) {
    // Two monitors side by side, with handles 1 and 2 in list order; together they span 2560
    // pixels.
    setMonitorLayout({Rect{0, 0, 1280, 1024}, Rect{1280, 0, 2560, 1024}});
    EXPECT_EQ(monitorCount(), 2);
    EXPECT_EQ(getSystemMetrics(kSmCMonitors), 2);
    EXPECT_EQ(getSystemMetrics(kSmCxVirtualScreen), 2560);
    struct Case {
        Rect r;
        MonitorH expected;
    };
    // A rectangle across the border at 1280 goes to the monitor holding more of it: 1200 to 1300
    // has 80 pixels on the first and 20 on the second, while 1250 to 1400 has 30 and 120.
    const std::vector<Case> cases = {
        {{10, 10, 20, 20}, 1}, {{1300, 10, 1400, 20}, 2}, {{1200, 0, 1300, 10}, 1}, {{1250, 0, 1400, 10}, 2}};
    for (const Case& c : cases) EXPECT_EQ(monitorFromRect(c.r, kMonitorDefaultToNull), c.expected);
    // x = 3000 lies beyond both monitors, so the answer depends entirely on the fallback: none,
    // the nearest (2) or the primary (1).
    EXPECT_EQ(monitorFromPoint(Point{3000, 10}, kMonitorDefaultToNull), 0u);
    EXPECT_EQ(monitorFromPoint(Point{3000, 10}, kMonitorDefaultToNearest), 2u);
    EXPECT_EQ(monitorFromPoint(Point{3000, 10}, kMonitorDefaultToPrimary), 1u);
    MonitorInfo info;
    ASSERT_TRUE(getMonitorInfo(2, info));
    EXPECT_EQ(info.monitor, (Rect{1280, 0, 2560, 1024}));
    EXPECT_EQ(info.flags, 0u);
    TestClass cls;
    WindowGuard w(makePopup(cls, Rect{1500, 100, 1600, 200}, kStylePopup));
    EXPECT_EQ(monitorFromWindow(w, kMonitorDefaultToNull), 2u);
    // An empty list brings back the single-monitor layout. TearDown does the same, which covers an
    // assertion that leaves the test early.
    setMonitorLayout({});
    EXPECT_EQ(monitorCount(), 1);
}

}  // namespace
}  // namespace plat::test
