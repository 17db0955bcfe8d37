// Tests against a real X server: an Xvfb of the test's own, child programs
// started without a shell, and the X root window read back with xwd. A test
// needs Xvfb and xwd (ZV_NEEDS_PROGRAM).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "tests/support/outside_programs.h"

extern char** environ;

namespace xvfb {

using zvtest::onPath;

inline bool toolsPresent() { return onPath("Xvfb") && onPath("xwd"); }

// Runs args with stdout to outPath (or /dev/null) and stderr to /dev/null;
// descriptors made without close-on-exec stay open in it. The pid, or -1.
inline pid_t spawn(std::vector<std::string> args, const char* outPath) {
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

// A child program, ended however the test ends.
struct Child {
    pid_t pid = -1;
    ~Child() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// xdotool with args, waited for: its exit status, or -1 when it did not start.
inline int xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    const pid_t pid = spawn(args, nullptr);
    if (pid <= 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// An Xvfb of its own: -displayfd makes the server pick a free display and
// write its number once it accepts clients, so there is nothing to wait out.
class Server {
public:
    // screen as Xvfb takes it, "1280x800x24".
    bool start(const std::string& screen) {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-br", "-nolisten",
                      "tcp"},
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
    ~Server() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// The environment a child workstation takes to show itself on display with
// the SDL display, no sound card, on a screen of width x height.
inline void useDisplayForChild(const std::string& display, std::int32_t width, std::int32_t height) {
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("ZV_DISPLAY", "sdl", 1);
    setenv("ZV_AUDIO", "null", 1);
    setenv("ZV_SCREEN", (std::to_string(width) + "x" + std::to_string(height)).c_str(), 1);
}

// The root window as xwd dumps it: a big-endian header, the colour map, then
// rows of 24- or 32-bit pixels in the byte order the header names.
struct Image {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB
    std::uint32_t at(std::int32_t x, std::int32_t y) const { return pixels[std::size_t(y) * width + x]; }
};

inline std::optional<Image> readXwd(const std::string& path) {
    // Read whole, in one call: byte by byte takes seconds in a sanitized build.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamsize size = in ? std::streamsize(in.tellg()) : 0;
    std::vector<unsigned char> bytes(std::size_t(size > 0 ? size : 0));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) bytes.clear();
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
    Image image;
    image.width = std::int32_t(width);
    image.height = std::int32_t(height);
    image.pixels.resize(std::size_t(width) * height);
    // Red, green and blue bytes, least significant first or last.
    const std::size_t r = byteOrder == 0 ? 2 : step - 3, g = byteOrder == 0 ? 1 : step - 2, b = byteOrder == 0 ? 0 : step - 1;
    std::uint32_t* out = image.pixels.data();
    for (std::uint32_t y = 0; y < height; ++y) {
        const unsigned char* p = bytes.data() + start + std::size_t(y) * bytesPerLine;
        for (std::uint32_t x = 0; x < width; ++x, p += step)
            *out++ = std::uint32_t(p[r]) << 16 | std::uint32_t(p[g]) << 8 | p[b];
    }
    return image;
}

// The server's root window now; empty when xwd fails.
inline std::optional<Image> readRoot(const std::string& display) {
    const std::string dump = "/tmp/zv_xvfb_" + std::to_string(getpid()) + ".xwd";
    const pid_t pid = spawn({"xwd", "-root", "-silent", "-display", display}, dump.c_str());
    if (pid <= 0) return std::nullopt;
    int status = 0;
    waitpid(pid, &status, 0);
    std::optional<Image> root = readXwd(dump);
    std::remove(dump.c_str());
    return root;
}

// Points inside r where two screens differ.
inline std::int32_t differingPixels(const Image& a, const Image& b, const plat::Rect& r) {
    std::int32_t n = 0;
    for (std::int32_t y = r.top; y < r.bottom; ++y)
        for (std::int32_t x = r.left; x < r.right; ++x) n += a.at(x, y) != b.at(x, y);
    return n;
}

}  // namespace xvfb
