// The built-in skin on a real X server: the workstation starts with the SDL
// display on an Xvfb of the test's own, and the X screen, read back with xwd,
// must show the main window with its title strip, the About window and the
// Open dialog drawn in more than a flat fill. The screens go to
// ZV_SCREENSHOT_DIR, or to a temporary folder, as PNG files for review.
#include "tests/app/app_fixture.h"

#include <unistd.h>

#include <string>

#include "app/help_windows.h"
#include "app/interface_kit.h"
#include "app/skin_drawing.h"
#include "platform/display/display.h"
#include "platform/testing/testing.h"
#include "platform/ui/cursor.h"
#include "platform/ui/timers.h"
#include "platform/ui/window.h"
#include "tests/support/screen_shot.h"
#include "tests/support/xvfb.h"

namespace {

std::string xDisplay;

using screenshot::Shot;

Shot shoot(plat::WindowH window, const char* file) {
    return screenshot::shootWindow(xDisplay, window, screenshot::folder("zv_app_xvfb_skin_"), file);
}

Shot aboutShot, openShot;

void shootAbout(plat::WindowH, std::uint32_t, std::uintptr_t id, std::uint32_t) {
    plat::killTimer(0, id);
    if (aboutHwnd == 0) return;
    aboutShot = shoot(aboutHwnd, "skin_about.png");
    plat::testing::pressKey(plat::kVkEscape);
}

void shootOpen(plat::WindowH dialog, plat::DialogKind, void*) {
    // The hook comes as the dialog is shown, before its controls have painted.
    plat::pumpUntilIdle();
    openShot = shoot(dialog, "skin_open_dialog.png");
    plat::testing::pressKey(plat::kVkEscape);
}

using XvfbSkin = AppTest;

TEST_F(XvfbSkin, MainWindowAboutWindowAndOpenDialogAreDrawn) {
    ZV_NEEDS_PROGRAM(xvfb::toolsPresent(), "Xvfb or xwd");
    xvfb::Server server;
    ASSERT_TRUE(screenshot::showOnXvfb(server)) << "Xvfb or the display did not start";
    xDisplay = server.display();
    start();
    plat::pumpUntilIdle();
    ASSERT_GT(titleBarHeight, 0) << "the skin is not loaded";

    const Shot main = shoot(mainHwnd, "skin_main_window.png");
    ASSERT_TRUE(main.taken);
    EXPECT_GT(main.colours, 8u);

    plat::setTimer(0, 0, 50, shootAbout);
    ShowAboutBox();
    ASSERT_TRUE(aboutShot.taken);
    EXPECT_GT(aboutShot.colours, 8u);
    EXPECT_EQ(aboutHwnd, 0u);

    plat::setInteractiveDialogs(true);
    plat::setDialogShownHook(shootOpen, nullptr);
    std::snprintf(titleBuffer, sizeof titleBuffer, "%s", "Open Session");
    EXPECT_EQ(ShowOpenFileDialog("", programFolder, commonFileFilters, 0, ".edl", nullptr, mainHwnd, 1), 0);
    plat::setDialogShownHook(nullptr, nullptr);
    plat::setInteractiveDialogs(false);
    ASSERT_TRUE(openShot.taken);
    EXPECT_GT(openShot.colours, 8u);

    ShutdownApplication();
    plat::stopDisplay();
}

}  // namespace
