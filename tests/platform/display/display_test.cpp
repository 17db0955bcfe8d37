/*
 * Checks how the display picks its backend from the environment, and that its PNG screenshots hold
 * what the screen shows. The backend test changes variables through a scope object that restores
 * them after each case, and stops the display before the next one starts. The screenshot tests
 * start no display: one draws from a worker thread, writes a file, reads it back with libpng and
 * compares it with the composed screen, and the other expects a failed write to be reported.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "desktop_fixture.h"
#include "platform/display/display.h"
#include "platform/gfx/brush_pen.h"
#include "platform/gfx/lines_rects.h"

namespace {

using namespace plat;
using Display = zvtest::SmallDesktop;

// Sets environment variables for one test and puts them back afterwards.
class EnvironmentScope {
public:
    // Notes the old value before changing it; a null value removes the variable.
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~EnvironmentScope() {
        // Newest first, so a name set twice ends up with the value it had before the first change.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
            else unsetenv(it->first.c_str());
        }
    }

private:
    // An empty optional means the variable was unset, which is kept apart from one set to an empty
    // string.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(Display, ZvDisplayChoosesTheBackendAndSdlFallsBackWithoutADisplay) {
    struct Case {
        const char* zvDisplay;
        const char* xDisplay;
        bool starts;
        const char* backend;
    };
    const Case cases[] = {
        {"headless", nullptr, true, "headless"},
        {nullptr, nullptr, false, ""},         // no display server: said, and nothing starts
        {"sdl", nullptr, true, "headless"},    // SDL finds no X server and gives way
        {"window", nullptr, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zvDisplay ? c.zvDisplay : "(unset)");
        EnvironmentScope env;
        env.set("ZV_DISPLAY", c.zvDisplay);
        env.set("DISPLAY", c.xDisplay);
        env.set("WAYLAND_DISPLAY", nullptr);
        env.set("SDL_VIDEODRIVER", "x11");  // never a console driver on a test machine
        EXPECT_EQ(startDisplay(), c.starts);
        EXPECT_STREQ(displayBackendName(), c.backend);
        // Called even in the cases where nothing started, so it must cope with having no backend.
        presentIfChanged();
        stopDisplay();
        EXPECT_STREQ(displayBackendName(), "");
    }
}

std::string tempPath(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/zv_display_" + std::to_string(getpid()) + "_" + name;
}

// The PNG as rows of 0x00RRGGBB, read with libpng.
std::unique_ptr<Surface> readPng(const std::string& path) {
    // libpng's simplified interface wants a zeroed struct with its version filled in. The first
    // call reads the header, which gives the size for the surface; the second decodes the pixels.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return nullptr;
    image.format = PNG_FORMAT_BGRA;
    auto out = std::make_unique<Surface>(std::int32_t(image.width), std::int32_t(image.height));
    // A stride of 0 means tightly packed rows, so the surface must have no padding between its
    // rows.
    if (!png_image_finish_read(&image, nullptr, out->pixels.data(), 0, nullptr)) return nullptr;
    // Drops the alpha byte, since the composed pixels are compared as plain 0x00RRGGBB.
    for (std::uint32_t& p : out->pixels) p &= 0xFFFFFF;
    return out;
}

TEST_F(Display, AWindowDrawnFromAWorkerThreadShowsInTheScreenshot) {
    WindowH w = open(kStylePopup | kStyleBorder, {40, 40, 200, 160});
    // The worker takes the window's context on its own thread and fills part of it.
    std::thread worker([w] {
        DcH dc = getDC(w);
        BrushH brush = createSolidBrush(rgb(0x12, 0x9A, 0x56));
        fillRect(dc, Rect{10, 20, 60, 50}, brush);
        deleteObject(brush);
        releaseDC(w, dc);
    });
    // The drawing must be finished before the screenshot composes the screen.
    worker.join();

    const std::string path = tempPath("worker.png");
    ASSERT_TRUE(screenshotPng(path));
    std::unique_ptr<Surface> png = readPng(path);
    std::remove(path.c_str());
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, kScreen.cx);
    EXPECT_EQ(png->height, kScreen.cy);
    const Rect client = clientOnScreen(w);
    EXPECT_EQ(png->row(client.top + 20)[client.left + 10], 0x129A56u);
    // The right and bottom edges are exclusive: the fill of {10, 20, 60, 50} ends at pixel 59,49,
    // and 60,50 is already outside.
    EXPECT_EQ(png->row(client.top + 49)[client.left + 59], 0x129A56u);
    EXPECT_NE(png->row(client.top + 50)[client.left + 60], 0x129A56u);
    // The file holds the screen as composed, pixel for pixel.
    EXPECT_EQ(png->pixels, composeScreen()->pixels);
}

TEST_F(Display, AScreenshotThatCannotBeWrittenFails) {
    EXPECT_FALSE(screenshotPng("/proc/zv-no-such-folder/screen.png"));
}

}  // namespace
