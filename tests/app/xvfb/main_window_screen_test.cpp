// The workstation on a real X server: the start-up runs in-process with the
// SDL display on an Xvfb of the test's own, the File menu is opened with the
// mouse, and the X screen, read back with xwd, must show the main window's
// menu bar and then the open popup with its items. The two screens are
// written as PNG files to ZV_SCREENSHOT_DIR, or to a temporary folder.
#include "tests/app/app_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/main_menu.h"
#include "platform/display/compose.h"
#include "platform/display/display.h"
#include "platform/gfx/png.h"
#include "platform/testing/testing.h"
#include "platform/ui/cursor.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_track.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "tests/support/xvfb.h"

namespace {

// Where the desktop stands in the X root: the origin at which the root shows
// what the compositor made, checked on a grid of points.
std::optional<plat::Point> findDesktop(const xvfb::Image& root, const plat::Surface& desk) {
    for (std::int32_t oy = 0; oy + desk.height <= root.height; ++oy)
        for (std::int32_t ox = 0; ox + desk.width <= root.width; ++ox) {
            bool same = true;
            for (std::int32_t y = 0; same && y < desk.height; y += 7)
                for (std::int32_t x = 0; same && x < desk.width; x += 7)
                    same = root.at(ox + x, oy + y) == desk.row(y)[x];
            if (same) return plat::Point{ox, oy};
        }
    return std::nullopt;
}

// The desktop part of the root image as the X server shows it.
struct Screen {
    xvfb::Image root;
    plat::Point origin;
    std::uint32_t at(std::int32_t x, std::int32_t y) const { return root.at(origin.x + x, origin.y + y); }
};

// Presents and reads the root back until it shows the desktop as composed
// now (X draws when it gets to it), a bounded number of times.
std::optional<Screen> screenShowingDesktop(const std::string& display) {
    plat::presentIfChanged();
    const std::shared_ptr<plat::Surface> desk = plat::composeScreen();
    for (int attempt = 0; attempt < 100; ++attempt) {
        plat::presentIfChanged();
        std::optional<xvfb::Image> root = xvfb::readRoot(display);
        if (!root) continue;
        if (std::optional<plat::Point> at = findDesktop(*root, *desk)) return Screen{std::move(*root), *at};
    }
    return std::nullopt;
}

// A rectangle's most common pixel (its background) and how many pixels are
// darker than it by a clear margin (the ink of its text).
struct RectLook {
    std::uint32_t background = 0;
    int ink = 0;
};
int luminance(std::uint32_t p) { return int((p >> 16) & 0xFF) * 3 + int((p >> 8) & 0xFF) * 6 + int(p & 0xFF); }
RectLook look(const Screen& s, const plat::Rect& r) {
    std::map<std::uint32_t, int> counts;
    for (std::int32_t y = r.top; y < r.bottom; ++y)
        for (std::int32_t x = r.left; x < r.right; ++x) ++counts[s.at(x, y)];
    RectLook out;
    int most = 0;
    for (const auto& [pixel, n] : counts)
        if (n > most) most = n, out.background = pixel;
    for (std::int32_t y = r.top; y < r.bottom; ++y)
        for (std::int32_t x = r.left; x < r.right; ++x) out.ink += luminance(s.at(x, y)) < luminance(out.background) - 400;
    return out;
}

std::string screenshotDir() {
    if (const char* dir = std::getenv("ZV_SCREENSHOT_DIR"); dir != nullptr && dir[0] != '\0') return dir;
    return (std::filesystem::temp_directory_path() / ("zv_app_xvfb_" + std::to_string(getpid()))).string();
}

void writeScreenPng(const Screen& s, plat::Size desktop, const std::string& name) {
    plat::Surface out(desktop.cx, desktop.cy);
    for (std::int32_t y = 0; y < desktop.cy; ++y)
        for (std::int32_t x = 0; x < desktop.cx; ++x) out.row(y)[x] = s.at(x, y);
    const std::string dir = screenshotDir();
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/" + name;
    EXPECT_TRUE(plat::writePng(out, path)) << path;
    std::printf("screenshot: %s\n", path.c_str());
}

// What the menu-opened hook saw while the File popup was open.
struct OpenFileMenu {
    std::string display;
    bool seen = false;
    std::vector<plat::OpenMenuLevel> levels;
    std::optional<Screen> screen;
};

void onMenuOpened(void* context) {
    auto& open = *static_cast<OpenFileMenu*>(context);
    if (open.seen) return;
    open.seen = true;
    open.levels = plat::openMenuLevels();
    open.screen = screenShowingDesktop(open.display);
    plat::endMenu();
}

using XvfbMainWindow = AppTest;

TEST_F(XvfbMainWindow, ShowsTheMenuBarAndTheFileMenuOpenedWithTheMouse) {
    ZV_NEEDS_PROGRAM(xvfb::toolsPresent(), "Xvfb or xwd");
    xvfb::Server server;
    ASSERT_TRUE(server.start("1600x1200x24")) << "Xvfb did not start";
    setenv("DISPLAY", server.display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("ZV_DISPLAY", "sdl", 1);
    while (plat::cursorVisible()) plat::showCursor(false);  // the pointer would cover the items
    ASSERT_TRUE(plat::startDisplay());
    ASSERT_STREQ(plat::displayBackendName(), "sdl");
    start();
    plat::pumpUntilIdle();
    const plat::Size desktop = plat::screenSize();

    // The main window with its menu bar: the bar's face, and text on each of
    // its thirteen items.
    const std::optional<Screen> before = screenShowingDesktop(server.display());
    ASSERT_TRUE(before) << "the desktop never reached the X screen";
    writeScreenPng(*before, desktop, "main_window.png");
    const plat::Rect bar = plat::menuBarRect(mainHwnd);
    ASSERT_FALSE(bar.empty());
    // A light face, whatever its exact shade.
    const std::uint32_t face = look(*before, bar).background;
    EXPECT_GE(std::min({face >> 16 & 0xFF, face >> 8 & 0xFF, face & 0xFF}), 0xC0u) << std::hex << face;
    ASSERT_EQ(plat::getMenuItemCount(mainMenu), 13);
    for (int i = 0; i < 13; ++i) {
        SCOPED_TRACE(plat::getMenuText(mainMenu, static_cast<std::uint32_t>(i), plat::kMenuByPosition));
        const plat::Rect item = plat::menuBarItemRect(mainHwnd, i);
        ASSERT_FALSE(item.empty());
        EXPECT_GT(look(*before, item).ink, 10);
    }

    // A click on "&File" opens its popup below the item, every item with its text.
    OpenFileMenu open;
    open.display = server.display();
    plat::setMenuOpenedHook(onMenuOpened, &open);
    const plat::Rect file = plat::menuBarItemRect(mainHwnd, 1);
    plat::testing::clickAt({(file.left + file.right) / 2, (file.top + file.bottom) / 2});
    plat::pumpUntilIdle();
    plat::setMenuOpenedHook(nullptr, nullptr);
    ASSERT_TRUE(open.seen) << "the click opened no menu";
    ASSERT_TRUE(open.screen) << "the open menu never reached the X screen";
    writeScreenPng(*open.screen, desktop, "file_menu.png");
    ASSERT_EQ(open.levels.size(), 1u);
    const plat::OpenMenuLevel& popup = open.levels[0];
    EXPECT_EQ(popup.menu, mainSubmenus[0]);
    EXPECT_GE(popup.rect.top, bar.bottom - 1);
    EXPECT_LT(popup.rect.left, file.right);
    // The popup covers what stood there before.
    int changed = 0;
    for (std::int32_t y = popup.rect.top; y < popup.rect.bottom; ++y)
        for (std::int32_t x = popup.rect.left; x < popup.rect.right; ++x)
            changed += open.screen->at(x, y) != before->at(x, y);
    EXPECT_GT(changed, popup.rect.width() * popup.rect.height() / 2);
    const std::vector<plat::MenuItemInfo> items = plat::menuItems(mainSubmenus[0]);
    ASSERT_EQ(popup.items.size(), items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(items[i].text);
        const RectLook row = look(*open.screen, popup.items[i]);
        if (items[i].separator()) EXPECT_EQ(row.ink, 0);
        else EXPECT_GT(row.ink, 10);
    }

    ShutdownApplication();
    plat::stopDisplay();
}

}  // namespace
