// The SDL display on a real X server: the test starts its own Xvfb, opens the
// desktop's SDL window there, draws a pattern into a window, and reads the X
// screen back with xwd to find the pattern's pixels where SDL put them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/display/compose.h"
#include "platform/display/display.h"
#include "platform/testing/testing.h"
#include "platform/ui/cursor.h"
#include "platform/ui/messages.h"
#include "platform/ui/metrics.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"

extern char** environ;

namespace {

using namespace plat;

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Runs args with stdout to outPath (or /dev/null) and stderr to /dev/null;
// descriptors made without close-on-exec stay open in it. The pid, or -1.
pid_t spawn(std::vector<std::string> args, const char* outPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath ? outPath : "/dev/null", O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// An Xvfb of its own: -displayfd makes the server pick a free display and
// write its number once it accepts clients, so there is nothing to wait out.
class XvfbServer {
public:
    bool start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x800x24", "-br",
                      "-nolisten", "tcp"},
                     nullptr);
        close(fds[1]);
        if (pid_ < 0) {
            close(fds[0]);
            return false;
        }
        std::string number;
        char c;
        pollfd p{fds[0], POLLIN, 0};
        // A server that dies closes the pipe, so the read ends either way.
        while (poll(&p, 1, 30000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return false;
        display_ = ":" + number;
        return true;
    }
    const std::string& display() const { return display_; }
    ~XvfbServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// The root window as xwd dumps it: a big-endian header, the colour map, then
// rows of 24- or 32-bit pixels in the byte order the header names.
struct XwdImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB
    std::uint32_t at(std::int32_t x, std::int32_t y) const { return pixels[std::size_t(y) * width + x]; }
};

std::optional<XwdImage> readXwd(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 100) return std::nullopt;
    auto field = [&](int index) {
        const unsigned char* p = bytes.data() + index * 4;
        return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
    };
    const std::uint32_t headerSize = field(0), format = field(2), width = field(4), height = field(5);
    const std::uint32_t byteOrder = field(7), bitsPerPixel = field(11), bytesPerLine = field(12);
    const std::uint32_t colours = field(19);
    if (format != 2 || (bitsPerPixel != 24 && bitsPerPixel != 32) || width == 0 || height == 0) return std::nullopt;
    const std::size_t start = std::size_t(headerSize) + std::size_t(colours) * 12;
    if (bytes.size() < start + std::size_t(bytesPerLine) * height) return std::nullopt;
    const std::size_t step = bitsPerPixel / 8;
    XwdImage image;
    image.width = std::int32_t(width);
    image.height = std::int32_t(height);
    image.pixels.resize(std::size_t(width) * height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const unsigned char* p = bytes.data() + start + std::size_t(y) * bytesPerLine + x * step;
            // Red, green and blue bytes, least significant first or last.
            const std::uint32_t v = byteOrder == 0 ? (std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0])
                                                   : (std::uint32_t(p[step - 3]) << 16 |
                                                      std::uint32_t(p[step - 2]) << 8 | p[step - 1]);
            image.pixels[std::size_t(y) * width + x] = v;
        }
    return image;
}

// Four quadrants of distinct colours in a window at a known desktop spot.
constexpr Size kDesktop{640, 480};
constexpr Rect kPatternWindow{100, 80, 356, 272};
constexpr std::uint32_t kQuadrants[4] = {0xC81E3C, 0x1EC83C, 0x3C1EC8, 0xE6D21E};

std::uint32_t quadrantAt(std::int32_t x, std::int32_t y) {
    return kQuadrants[(y >= kPatternWindow.height() / 2) * 2 + (x >= kPatternWindow.width() / 2)];
}

// Where the desktop's top-left lies in the root image, when the image shows
// the whole desktop: its background at the corners and the pattern where the
// window stands.
bool desktopShownAt(const XwdImage& root, Point origin) {
    auto px = [&](std::int32_t x, std::int32_t y) { return root.at(origin.x + x, origin.y + y); };
    if (origin.x < 1 || origin.y < 1 || origin.x + kDesktop.cx >= root.width || origin.y + kDesktop.cy >= root.height)
        return false;
    if (px(0, 0) != kDesktopPixel || px(kDesktop.cx - 1, kDesktop.cy - 1) != kDesktopPixel) return false;
    if (px(-1, -1) == kDesktopPixel) return false;  // the X root outside the SDL window
    for (std::int32_t y = 0; y < kPatternWindow.height(); y += 4)
        for (std::int32_t x = 0; x < kPatternWindow.width(); x += 4)
            if (px(kPatternWindow.left + x, kPatternWindow.top + y) != quadrantAt(x, y)) return false;
    return true;
}

bool patternOnScreen(const XwdImage& root) {
    // The first pixel of the first quadrant fixes where the desktop must be.
    for (std::int32_t y = 0; y < root.height; ++y)
        for (std::int32_t x = 0; x < root.width; ++x)
            if (root.at(x, y) == kQuadrants[0])
                return desktopShownAt(root, Point{x - kPatternWindow.left, y - kPatternWindow.top});
    return false;
}

LResult plainProc(WindowH w, std::uint32_t m, WParam wp, LParam lp) { return defWindowProc(w, m, wp, lp); }

TEST(XvfbScreen, TheSdlWindowShowsWhatATestWindowDrew) {
    if (!onPath("Xvfb") || !onPath("xwd")) GTEST_SKIP() << "needs Xvfb and xwd";
    XvfbServer server;
    ASSERT_TRUE(server.start()) << "Xvfb did not start";
    setenv("DISPLAY", server.display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("ZV_DISPLAY", "sdl", 1);
    setScreenSize(kDesktop);
    while (cursorVisible()) showCursor(false);

    WindowClass wc;
    wc.proc = plainProc;
    wc.className = "ZvXvfbPattern";
    ASSERT_NE(registerClass(wc), 0);
    WindowH w = createWindow(kExStyleTopmost, "ZvXvfbPattern", "pattern", kStylePopup | kStyleVisible,
                             kPatternWindow.left, kPatternWindow.top, kPatternWindow.width(),
                             kPatternWindow.height(), kNoHandle, 0, kNoHandle, nullptr);
    ASSERT_NE(w, kNoHandle);
    {
        auto s = windowSurface(w);
        std::lock_guard<std::mutex> hold(s->lock);
        for (std::int32_t y = 0; y < s->height; ++y)
            for (std::int32_t x = 0; x < s->width; ++x) s->row(y)[x] = quadrantAt(x, y);
    }
    validateRect(w, nullptr);
    noteDrawn();

    ASSERT_TRUE(startDisplay());
    ASSERT_STREQ(displayBackendName(), "sdl");
    const std::string dump = "/tmp/zv_xvfb_" + std::to_string(getpid()) + ".xwd";
    bool shown = false;
    // X is asynchronous: the window maps and the frame lands when the server
    // gets to it, so read the screen back until it shows (each read is a
    // round trip through the server), a bounded number of times.
    for (int attempt = 0; attempt < 100 && !shown; ++attempt) {
        presentIfChanged();
        pid_t pid = spawn({"xwd", "-root", "-silent", "-display", server.display()}, dump.c_str());
        ASSERT_GT(pid, 0);
        int status = 0;
        waitpid(pid, &status, 0);
        std::optional<XwdImage> root = readXwd(dump);
        shown = root && patternOnScreen(*root);
    }
    std::remove(dump.c_str());
    stopDisplay();
    destroyWindow(w);
    EXPECT_TRUE(shown) << "the pattern never reached the X screen";
}

}  // namespace
