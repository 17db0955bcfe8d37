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

using Screens = AppTest;

TEST_F(Screens, MainWindowShowsItsSkinTitleStrip) {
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
    plat::setTimer(0, 0, 10, shootAbout);
    ShowAboutBox();
    EXPECT_TRUE(aboutSeen);
    EXPECT_EQ(aboutHwnd, 0u);
}

}  // namespace
