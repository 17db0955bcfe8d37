// Screens of the workstation on a real X server: the X root is read back until
// it shows what the display composed inside a window (X draws when it gets to
// it), then written as a PNG to ZV_SCREENSHOT_DIR, or to a temporary folder,
// for review.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/display/compose.h"
#include "platform/display/display.h"
#include "platform/gfx/png.h"
#include "platform/gfx/surface.h"
#include "platform/ui/cursor.h"
#include "platform/ui/window.h"
#include "tests/support/xvfb.h"

namespace screenshot {

// An Xvfb of the test's own with the SDL display on it and the pointer hidden;
// false when either did not start.
inline bool showOnXvfb(xvfb::Server& server, const char* geometry = "1280x1024x24") {
    if (!server.start(geometry)) return false;
    setenv("DISPLAY", server.display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("ZV_DISPLAY", "sdl", 1);
    while (plat::cursorVisible()) plat::showCursor(false);
    return plat::startDisplay();
}

inline std::string folder(const std::string& prefix) {
    const char* dir = std::getenv("ZV_SCREENSHOT_DIR");
    const std::string path = dir != nullptr && dir[0] != '\0'
                                 ? dir
                                 : (std::filesystem::temp_directory_path() / (prefix + std::to_string(getpid())))
                                       .string();
    std::filesystem::create_directories(path);
    return path;
}

// The root image once it matches the composed desktop inside r (screen
// coordinates), written to folder/file; none when it never did.
inline std::optional<xvfb::Image> take(const std::string& display, const plat::Rect& r, const std::string& folderPath,
                                       const std::string& file) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        plat::presentIfChanged();
        const std::shared_ptr<plat::Surface> desk = plat::composeScreen();
        std::optional<xvfb::Image> root = xvfb::readRoot(display);
        if (!root || root->width < desk->width || root->height < desk->height) continue;
        bool same = true;
        for (std::int32_t y = r.top; same && y < r.bottom; y += 5)
            for (std::int32_t x = r.left; same && x < r.right; x += 5) same = root->at(x, y) == desk->row(y)[x];
        if (!same) continue;
        plat::Surface out(root->width, root->height);
        for (std::int32_t y = 0; y < root->height; ++y)
            for (std::int32_t x = 0; x < root->width; ++x) out.row(y)[x] = root->at(x, y);
        const std::string path = folderPath + "/" + file;
        EXPECT_TRUE(plat::writePng(out, path)) << path;
        std::printf("screenshot: %s\n", path.c_str());
        return root;
    }
    return std::nullopt;
}

// The pixels of one colour (0x00RRGGBB) inside r.
inline std::int32_t countColour(const xvfb::Image& image, const plat::Rect& r, std::uint32_t colour) {
    std::int32_t n = 0;
    for (std::int32_t y = r.top; y < r.bottom; ++y)
        for (std::int32_t x = r.left; x < r.right; ++x) n += (image.at(x, y) & 0xFFFFFF) == colour;
    return n;
}

struct Shot {
    bool taken = false;
    std::size_t colours = 0;  // distinct colours inside the window
};

// The window as the X server shows it, with the colours inside it counted.
inline Shot shootWindow(const std::string& display, plat::WindowH window, const std::string& folderPath,
                        const std::string& file) {
    Shot shot;
    plat::Rect r;
    plat::getWindowRect(window, r);
    const std::optional<xvfb::Image> root = take(display, r, folderPath, file);
    if (!root) return shot;
    std::set<std::uint32_t> seen;
    for (std::int32_t y = r.top; y < r.bottom; ++y)
        for (std::int32_t x = r.left; x < r.right; ++x) seen.insert(root->at(x, y) & 0xFFFFFF);
    shot.colours = seen.size();
    shot.taken = true;
    return shot;
}

}  // namespace screenshot
