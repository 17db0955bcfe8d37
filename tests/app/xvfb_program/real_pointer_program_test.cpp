// The workstation's own executable on an Xvfb of the test's own with the SDL
// display, driven only by events the X server makes (xdotool): the warning
// box a damaged session brings up is answered by clicking its Ok, the File
// menu opened with a click stays open after the release, a click outside
// closes it, Alt+F opens it, and a click on an item chooses it. Where things
// stand is learnt from the same start-up run in-process and headless: each
// picture (the File title, the open popup, the box) is looked for on the X
// screen, read back with xwd. The screens go to ZV_SCREENSHOT_DIR, or to a
// temporary folder, as PNG files.
#include "tests/app/app_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/interface_kit.h"
#include "app/main_menu.h"
#include "platform/display/display.h"
#include "platform/gfx/png.h"
#include "platform/testing/testing.h"
#include "platform/ui/cursor.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_track.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "session/session_file_layout.h"
#include "tests/support/program_folder.h"
#include "tests/support/xvfb.h"

namespace {

constexpr plat::Size kScreen{1280, 1024};  // the fixture's machine, and the child's ZV_SCREEN

// A copy of the desktop as composed now.
std::shared_ptr<plat::Surface> desktopNow() {
    std::shared_ptr<plat::Surface> now = plat::composeScreen();
    auto copy = std::make_shared<plat::Surface>(now->width, now->height);
    copy->pixels = now->pixels;
    return copy;
}

// The share of points on a grid over r where the X screen, shifted by
// offset, shows what the reference shows.
double matchShare(const xvfb::Image& root, const plat::Surface& ref, const plat::Rect& r, plat::Point offset,
                  int step = 3) {
    int points = 0, same = 0;
    for (std::int32_t y = r.top; y < r.bottom; y += step)
        for (std::int32_t x = r.left; x < r.right; x += step) {
            ++points;
            const std::int32_t rx = x + offset.x, ry = y + offset.y;
            if (rx >= 0 && ry >= 0 && rx < root.width && ry < root.height && root.at(rx, ry) == ref.row(y)[x]) ++same;
        }
    return points ? double(same) / points : 0.0;
}

// Where the reference's r stands on the X screen, as an offset from where it
// stands in the reference, looked for over the offsets in range. Nine points
// sift the candidates; the pointer may cover a few of the rest.
std::optional<plat::Point> findOnScreen(const xvfb::Image& root, const plat::Surface& ref, const plat::Rect& r,
                                        const plat::Rect& range) {
    for (std::int32_t dy = range.top; dy < range.bottom; ++dy)
        for (std::int32_t dx = range.left; dx < range.right; ++dx) {
            int missed = 0;
            for (int k = 0; k < 9 && missed <= 2; ++k) {
                const std::int32_t x = r.left + (r.width() - 1) * (k % 3) / 2;
                const std::int32_t y = r.top + (r.height() - 1) * (k / 3) / 2;
                const std::int32_t rx = x + dx, ry = y + dy;
                missed += !(rx >= 0 && ry >= 0 && rx < root.width && ry < root.height && root.at(rx, ry) == ref.row(y)[x]);
            }
            if (missed <= 2 && matchShare(root, ref, r, {dx, dy}) >= 0.9) return plat::Point{dx, dy};
        }
    return std::nullopt;
}

// Reads the X screen until it satisfies the test (X draws when it gets to it).
std::optional<xvfb::Image> screenWhen(const std::string& display, const std::function<bool(const xvfb::Image&)>& ok,
                                      int attempts = 150) {
    for (int a = 0; a < attempts; ++a) {
        std::optional<xvfb::Image> root = xvfb::readRoot(display);
        if (root && root->width >= kScreen.cx && root->height >= kScreen.cy && ok(*root)) return root;
        usleep(50000);
    }
    return std::nullopt;
}

void xdotool(const std::vector<std::string>& args) { EXPECT_EQ(xvfb::xdotool(args), 0) << args[0]; }

void clickAt(plat::Point p) { xdotool({"mousemove", "--sync", std::to_string(p.x), std::to_string(p.y), "click", "1"}); }

std::string screenshotDir() {
    if (const char* dir = std::getenv("ZV_SCREENSHOT_DIR"); dir != nullptr && dir[0] != '\0') return dir;
    return (std::filesystem::temp_directory_path() / ("zv_app_xvfb_" + std::to_string(getpid()))).string();
}

void writeScreenPng(const xvfb::Image& root, const std::string& name) {
    plat::Surface out(root.width, root.height);
    out.pixels = root.pixels;
    const std::string dir = screenshotDir();
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(plat::writePng(out, dir + "/" + name));
    std::printf("screenshot: %s/%s\n", dir.c_str(), name.c_str());
}

plat::Point centre(const plat::Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
plat::Rect shifted(const plat::Rect& r, plat::Point by) { return plat::offsetRect(r, by.x, by.y); }

// The in-process run's pictures and places.
struct Reference {
    std::shared_ptr<plat::Surface> rest;   // the main window alone
    std::shared_ptr<plat::Surface> menu;   // with the File popup open
    std::shared_ptr<plat::Surface> box;    // with the warning box
    plat::Rect file, popup, firstItem, boxRect, ok;
};
Reference* gRef = nullptr;

void onMenuOpened(void*) {
    const std::vector<plat::OpenMenuLevel> levels = plat::openMenuLevels();
    if (levels.empty() || gRef->menu) return;
    gRef->popup = levels[0].rect;
    gRef->firstItem = levels[0].items.at(0);
    gRef->menu = desktopNow();
    plat::endMenu();
}

void onBoxShown(plat::WindowH box, plat::DialogKind, void*) {
    plat::getWindowRect(box, gRef->boxRect);
    plat::Point client{0, 0};
    plat::clientToScreen(box, client);
    gRef->ok = shifted(okButtonZone, client);
    gRef->box = desktopNow();
    plat::testing::pressKey(plat::kVkReturn);
}

using XvfbProgram = AppTest;

TEST_F(XvfbProgram, TheRunningProgramAnswersPointerAndKeysOfTheXServer) {
    if (!xvfb::toolsPresent() || !xvfb::onPath("xdotool")) {
        // The test script installs them: under CI their absence is a fault.
        if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true") FAIL() << "needs Xvfb, xwd and xdotool";
        GTEST_SKIP() << "needs Xvfb, xwd and xdotool";
    }
    // The program's own start-up, in-process and headless, for the pictures.
    Reference ref;
    gRef = &ref;
    while (plat::cursorVisible()) plat::showCursor(false);
    start();
    plat::pumpUntilIdle();
    ref.rest = desktopNow();
    ref.file = plat::menuBarItemRect(mainHwnd, 1);
    ASSERT_FALSE(ref.file.empty());
    plat::setMenuOpenedHook(onMenuOpened, nullptr);
    plat::testing::clickAt(centre(ref.file));
    plat::pumpUntilIdle();
    plat::setMenuOpenedHook(nullptr, nullptr);
    ASSERT_TRUE(ref.menu) << "the File menu did not open in-process";
    plat::setInteractiveDialogs(true);
    plat::setDialogShownHook(onBoxShown, nullptr);
    ShowMessageBox(mainHwnd, kMsgBadFormat, "WARNING!", kBoxWarningFlags, kBoxOk, -1, -1);
    plat::setDialogShownHook(nullptr, nullptr);
    plat::setInteractiveDialogs(false);
    ASSERT_TRUE(ref.box) << "the box did not show in-process";
    while (!plat::cursorVisible()) plat::showCursor(true);
    gRef = nullptr;

    // A session file that is not one: the program warns as it starts.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zv_xvfb_program_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string damaged = (folder / "Damaged.edl").string();
    std::ofstream(damaged, std::ios::binary) << std::string(600, '\x5A');

    xvfb::Server server;
    ASSERT_TRUE(server.start(std::to_string(kScreen.cx) + "x" + std::to_string(kScreen.cy) + "x24"));
    const std::string display = server.display();
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("ZV_DISPLAY", "sdl", 1);
    setenv("ZV_AUDIO", "null", 1);
    setenv("ZV_SCREEN", (std::to_string(kScreen.cx) + "x" + std::to_string(kScreen.cy)).c_str(), 1);
    // The pointer starts in a corner, away from every picture looked for.
    xdotool({"mousemove", "--sync", "3", std::to_string(kScreen.cy - 3)});
    xvfb::Child child;
    // Started from a program folder of its own, so what it saves stays there.
    const std::string program =
        test_support::makeProgramFolder(ZV_PROGRAM_FILE, folder / "program", test_support::kBuiltProgramFiles);
    child.pid = xvfb::spawn({program, damaged}, nullptr);
    setenv("ZV_DISPLAY", "headless", 1);
    ASSERT_GT(child.pid, 0);

    // The warning box, wherever the program's settings place it; its Ok clicked.
    const plat::Rect anywhere{-ref.boxRect.left, -ref.boxRect.top, kScreen.cx - ref.boxRect.right + 1,
                              kScreen.cy - ref.boxRect.bottom + 1};
    std::optional<plat::Point> boxAt;
    std::optional<xvfb::Image> screen = screenWhen(display, [&](const xvfb::Image& root) {
        boxAt = findOnScreen(root, *ref.box, ref.boxRect, anywhere);
        return boxAt.has_value();
    });
    ASSERT_TRUE(screen) << "the warning box never reached the X screen";
    writeScreenPng(*screen, "program_warning_box.png");
    clickAt(centre(shifted(ref.ok, *boxAt)));
    screen = screenWhen(display, [&](const xvfb::Image& root) {
        return matchShare(root, *ref.box, ref.boxRect, *boxAt) < 0.5;
    });
    ASSERT_TRUE(screen) << "a click on Ok did not close the box";

    // The File title on the bar, and the popup where it opens under it.
    std::optional<plat::Point> barAt;
    screen = screenWhen(display, [&](const xvfb::Image& root) {
        barAt = findOnScreen(root, *ref.rest, ref.file, plat::Rect{-200, -100, 200, 100});
        return barAt.has_value();
    });
    ASSERT_TRUE(screen) << "the menu bar never reached the X screen";
    const plat::Point at = *barAt;
    const xvfb::Image rest = *screen;
    auto popupShown = [&](const xvfb::Image& root) { return matchShare(root, *ref.menu, ref.popup, at) >= 0.85; };
    auto popupGone = [&](const xvfb::Image& root) { return matchShare(root, *ref.menu, ref.popup, at) < 0.5; };

    clickAt(centre(shifted(ref.file, at)));
    screen = screenWhen(display, popupShown);
    ASSERT_TRUE(screen) << "a click on File opened no menu on the X screen";
    // Still open well after the release.
    usleep(400000);
    screen = screenWhen(display, popupShown, 1);
    ASSERT_TRUE(screen) << "the File menu closed after the button was released";
    writeScreenPng(*screen, "program_file_menu_clicked.png");

    // A click on the bar beyond its titles closes it.
    clickAt(plat::Point{kScreen.cx - 40, centre(shifted(ref.file, at)).y});
    EXPECT_TRUE(screenWhen(display, popupGone)) << "a click outside left the menu open";

    // Alt+F opens it from the keyboard; Esc twice leaves it.
    xdotool({"key", "alt+f"});
    screen = screenWhen(display, popupShown);
    ASSERT_TRUE(screen) << "Alt+F opened no menu on the X screen";
    writeScreenPng(*screen, "program_file_menu_alt_f.png");
    xdotool({"key", "Escape", "Escape"});
    EXPECT_TRUE(screenWhen(display, popupGone)) << "Esc left the menu open";

    // A click on Open Session chooses it: the menu goes and the Open dialog comes.
    clickAt(centre(shifted(ref.file, at)));
    ASSERT_TRUE(screenWhen(display, popupShown)) << "the second click on File opened no menu";
    clickAt(centre(shifted(ref.firstItem, at)));
    screen = screenWhen(display, [&](const xvfb::Image& root) {
        if (!popupGone(root)) return false;
        int changed = 0;
        for (std::int32_t y = 0; y < kScreen.cy; y += 2)
            for (std::int32_t x = 0; x < kScreen.cx; x += 2) changed += root.at(x, y) != rest.at(x, y);
        return changed > 20000;
    });
    ASSERT_TRUE(screen) << "choosing Open Session showed nothing";
    writeScreenPng(*screen, "program_open_dialog.png");
    std::filesystem::remove_all(folder);
}

}  // namespace
