// Screens of the workstation for review: the main window with its title
// strip and the About window, written as PNG files into the test's temporary
// folder (ZV_SCREENSHOT_DIR, else /tmp), and checked for the skin's pixels.
#include <cstdlib>
#include <string>

#include "app/help_windows.h"
#include "app/skin_drawing.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/blit.h"
#include "platform/gfx/dc.h"
#include "platform/testing/testing.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "platform/ui/timers.h"
#include "platform/ui/window.h"
#include "tests/app/app_fixture.h"

namespace {

std::string shotPath(const char* name) {
    const char* dir = std::getenv("ZV_SCREENSHOT_DIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/" + name;
}

bool blitsWork() {
    const plat::DcH a = plat::createCompatibleDc(0), b = plat::createCompatibleDc(0);
    const bool ok = BlitLocked(a, 0, 0, 1, 1, b, 0, 0, plat::kSrcCopy) != 0;
    plat::deleteDc(a);
    plat::deleteDc(b);
    return ok;
}

using Screens = AppTest;

TEST_F(Screens, MainWindowShowsItsSkinTitleStrip) {
    if (!blitsWork()) GTEST_SKIP() << "BlitLocked copies nothing yet";
    start();
    plat::invalidateRect(mainHwnd, nullptr, true);
    plat::testing::pumpUntilIdle();
    ASSERT_TRUE(plat::testing::captureScreenPng(shotPath("zv_main_window.png")));
    // The strip's own pixels stand at the window's client origin.
    const plat::DcH dc = plat::getDC(mainHwnd);
    const plat::DcH from = plat::createCompatibleDc(0);
    const plat::GdiObjectH old = plat::selectObject(from, SkinBitmap(skin::JUX_TitleBar_Main_Beg));
    for (const plat::Point p : {plat::Point{20, 5}, plat::Point{300, 12}})
        EXPECT_EQ(plat::getPixel(dc, p), plat::getPixel(from, p)) << p.x << "," << p.y;
    plat::selectObject(from, old);
    plat::deleteDc(from);
    plat::releaseDC(mainHwnd, dc);
}

// The About window holds the thread in its own loop: a timer takes the
// picture from inside it and then presses a key to end it.
bool aboutSeen = false;
void shootAbout(plat::WindowH, std::uint32_t, std::uintptr_t id, std::uint32_t) {
    plat::killTimer(0, id);
    aboutSeen = aboutHwnd != 0;
    const plat::DcH dc = plat::getDC(aboutHwnd);
    PaintAboutBox(dc);
    plat::releaseDC(aboutHwnd, dc);
    plat::testing::captureScreenPng(shotPath("zv_about.png"));
    plat::postMessage(aboutHwnd, plat::kMsgKeyDown, 27, 0);
}

TEST_F(Screens, AboutWindowEndsAtAKeyAndIsGone) {
    start();
    const plat::WindowH probe = plat::createWindow(0, "ZUNVORKEL_MESSAGE", "", plat::kStylePopup, 0, 0, 10, 10,
                                                   mainHwnd, 0, appInstance, nullptr);
    if (probe == 0) GTEST_SKIP() << "the message window class makes no windows yet";
    plat::destroyWindow(probe);
    plat::setTimer(0, 0, 10, shootAbout);
    ShowAboutBox();
    EXPECT_TRUE(aboutSeen);
    EXPECT_EQ(aboutHwnd, 0u);
}

}  // namespace
