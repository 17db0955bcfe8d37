/*
 * Sends made-up clicks and keys to a real window and checks what its procedure hears, then looks
 * the window up and captures the screen. The fixture creates the window, gives it the focus with a
 * click and empties `heard`. Input reaches listeningProc only when messages are pumped, so each
 * test sends its input, pumps until idle and then reads `heard`.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/display/compose.h"
#include "platform/testing/testing.h"
#include "platform/ui/cursor.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/messages.h"
#include "platform/ui/metrics.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"

namespace {

using namespace plat;

// What the window heard, in order: the message and its two parameters.
struct Heard {
    std::uint32_t message;
    WParam wParam;
    LParam lParam;
};
std::vector<Heard> heard;

LResult listeningProc(WindowH w, std::uint32_t m, WParam wp, LParam lp) {
    // The right button's release and key releases are not recorded, so a right click adds one
    // entry and a left click two.
    if (m == kMsgLButtonDown || m == kMsgLButtonUp || m == kMsgRButtonDown || m == kMsgChar ||
        m == kMsgKeyDown)
        heard.push_back({m, wp, lp});
    return defWindowProc(w, m, wp, lp);
}

class Automation : public ::testing::Test {
protected:
    void SetUp() override {
        setScreenSize({320, 240});
        WindowClass wc;
        wc.proc = listeningProc;
        wc.className = "ZvAutomationTest";
        registerClass(wc);
        window = createWindow(0, "ZvAutomationTest", "Listener", kStylePopup | kStyleBorder | kStyleVisible, 40,
                              30, 200, 150, kNoHandle, 0, kNoHandle, nullptr);
        ASSERT_NE(window, kNoHandle);
        plat::testing::clickAt({100, 100});  // activates and focuses it
        ASSERT_TRUE(plat::testing::pumpUntilIdle());
        // Drops the activating click, so that the tests can count entries from zero.
        heard.clear();
    }
    void TearDown() override { destroyWindow(window); }
    WindowH window = kNoHandle;
};

TEST_F(Automation, ClicksArriveAtTheWindowUnderThePointInClientCoordinates) {
    // The window stands at (40, 30) with a border one pixel wide, so its client area starts at
    // (41, 31) and the screen point (51, 51) arrives as (10, 20).
    plat::testing::clickAt({41 + 10, 31 + 20});
    plat::testing::clickAt({41 + 5, 31 + 6}, PointerButton::Right);
    ASSERT_TRUE(plat::testing::pumpUntilIdle());
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].message, kMsgLButtonDown);
    EXPECT_EQ(xFromParam(heard[0].lParam), 10);
    EXPECT_EQ(yFromParam(heard[0].lParam), 20);
    EXPECT_EQ(heard[1].message, kMsgLButtonUp);
    EXPECT_EQ(heard[2].message, kMsgRButtonDown);
    EXPECT_EQ(xFromParam(heard[2].lParam), 5);
    EXPECT_EQ(yFromParam(heard[2].lParam), 6);
}

TEST_F(Automation, TypedTextComesBackAsTheSameCharacters) {
    const std::string text = "Mix 2: a_b/C?";
    plat::testing::typeText(text);
    ASSERT_TRUE(plat::testing::pumpUntilIdle());
    std::string typed;
    // Typing records key presses as well, so only the characters are gathered.
    for (const Heard& h : heard)
        if (h.message == kMsgChar) typed += char(h.wParam);
    EXPECT_EQ(typed, text);

    heard.clear();
    plat::testing::pressKey(kVkF1 + 4);
    ASSERT_TRUE(plat::testing::pumpUntilIdle());
    // A function key makes no character, so its press is the only entry.
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].message, kMsgKeyDown);
    EXPECT_EQ(heard[0].wParam, kVkF1 + 4);
}

TEST_F(Automation, FindsWindowsReadsTheirTextAndCapturesTheScreen) {
    EXPECT_EQ(plat::testing::findWindow("zvautomationtest", "Listener"), window);
    // An empty class name matches any class; the title must still fit.
    EXPECT_EQ(plat::testing::findWindow("", "Listener"), window);
    EXPECT_EQ(plat::testing::findWindow("ZvAutomationTest", "Other"), kNoHandle);
    setWindowText(window, "Renamed");
    EXPECT_EQ(plat::testing::windowText(window), "Renamed");

    while (cursorVisible()) showCursor(false);
    auto screen = plat::testing::captureScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->width, 320);
    // Rows come first: row 30, column 40 is the window's top left corner, so border, while (5, 5)
    // lies outside it on the desktop.
    EXPECT_EQ(screen->row(30)[40], kBorderPixel);
    EXPECT_EQ(screen->row(5)[5], kDesktopPixel);
    while (!cursorVisible()) showCursor(true);
}

}  // namespace
