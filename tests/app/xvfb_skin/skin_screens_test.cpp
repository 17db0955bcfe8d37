// The built-in skin on a real X server: the workstation starts with the SDL
// display on an Xvfb of the test's own, and the X screen, read back with xwd,
// must show the main window with its title strip, the About window and the
// Open dialog drawn in more than a flat fill. The screens go to
// ZV_SCREENSHOT_DIR, or to a temporary folder, as PNG files for review.
#include "tests/app/app_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "app/help_windows.h"
#include "app/interface_kit.h"
#include "app/skin_drawing.h"
#include "platform/display/compose.h"
#include "platform/display/display.h"
#include "platform/gfx/png.h"
#include "platform/testing/testing.h"
#include "platform/ui/cursor.h"
#include "platform/ui/timers.h"
#include "platform/ui/window.h"
#include "tests/support/xvfb.h"

namespace {

std::string xDisplay;

struct Shot {
    bool taken = false;
    std::size_t colours = 0;  // distinct colours inside the window
};

std::string shotFolder() {
    const char* dir = std::getenv("ZV_SCREENSHOT_DIR");
    const std::string folder =
        dir != nullptr && dir[0] != '\0'
            ? dir
            : (std::filesystem::temp_directory_path() / ("zv_app_xvfb_skin_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    return folder;
}

// The window as the X server shows it: the root is read until it matches the
// composed desktop under the window (X draws when it gets to it), then it is
// written out and the window's colours counted.
Shot shoot(plat::WindowH window, const char* file) {
    Shot shot;
    plat::Rect r;
    plat::getWindowRect(window, r);
    for (int attempt = 0; attempt < 100 && !shot.taken; ++attempt) {
        plat::presentIfChanged();
        const std::shared_ptr<plat::Surface> desk = plat::composeScreen();
        std::optional<xvfb::Image> root = xvfb::readRoot(xDisplay);
        if (!root || root->width < desk->width || root->height < desk->height) continue;
        bool same = true;
        for (std::int32_t y = r.top; same && y < r.bottom; y += 5)
            for (std::int32_t x = r.left; same && x < r.right; x += 5) same = root->at(x, y) == desk->row(y)[x];
        if (!same) continue;
        plat::Surface out(root->width, root->height);
        for (std::int32_t y = 0; y < root->height; ++y)
            for (std::int32_t x = 0; x < root->width; ++x) out.row(y)[x] = root->at(x, y);
        const std::string path = shotFolder() + "/" + file;
        EXPECT_TRUE(plat::writePng(out, path)) << path;
        std::printf("screenshot: %s\n", path.c_str());
        std::set<std::uint32_t> seen;
        for (std::int32_t y = r.top; y < r.bottom; ++y)
            for (std::int32_t x = r.left; x < r.right; ++x) seen.insert(root->at(x, y) & 0xFFFFFF);
        shot.colours = seen.size();
        shot.taken = true;
    }
    return shot;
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
    if (!xvfb::toolsPresent()) GTEST_SKIP() << "needs Xvfb and xwd";
    xvfb::Server server;
    ASSERT_TRUE(server.start("1280x1024x24")) << "Xvfb did not start";
    xDisplay = server.display();
    setenv("DISPLAY", xDisplay.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("ZV_DISPLAY", "sdl", 1);
    while (plat::cursorVisible()) plat::showCursor(false);
    ASSERT_TRUE(plat::startDisplay());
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
