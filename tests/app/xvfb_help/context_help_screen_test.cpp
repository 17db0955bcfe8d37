// Roll-over context help in the workstation's own executable on an Xvfb of
// the test's own, driven by xdotool: with a file in the SoundFile view, Alt-H
// and the pointer over the Zoom-In button draw the red frame round it on the
// X screen, a click shows its text, and H starts the help viewer (a recorder
// here) on the button's topic. Where the button stands is learnt from the same
// start-up run in-process and headless. The screen goes to ZV_SCREENSHOT_DIR,
// or to a temporary folder, as a PNG file.
#include "tests/app/app_fixture.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/skin_drawing.h"
#include "platform/gfx/png.h"
#include "platform/ui/window.h"
#include "tests/app/running_program.h"
#include "tests/support/xvfb.h"
#include "views/soundfile.h"

namespace {

namespace fs = std::filesystem;

constexpr plat::Size kScreen{1600, 1000};
constexpr std::uint32_t kRed = 0xFF0000u;

plat::Rect zoomInOnScreen;  // learnt in-process

void learnZoomIn() {
    plat::Point origin{0, 0};
    plat::clientToScreen(sfView.hwnd, origin);
    zoomInOnScreen = plat::offsetRect(sfButtonBarZones[1], origin.x + sfView.waveLeft, origin.y + titleBarHeight);
    plat::postQuitMessage(0);
}

std::optional<xvfb::Image> screenWhen(const std::string& display, const std::function<bool(const xvfb::Image&)>& ok) {
    for (int a = 0; a < 150; ++a) {
        std::optional<xvfb::Image> root = xvfb::readRoot(display);
        if (root && root->width >= kScreen.cx && root->height >= kScreen.cy && ok(*root)) return root;
        usleep(50000);
    }
    return std::nullopt;
}

void xdotool(const std::vector<std::string>& args) { EXPECT_EQ(xvfb::xdotool(args), 0) << args[0]; }

void movePointer(plat::Point p) { xdotool({"mousemove", "--sync", std::to_string(p.x), std::to_string(p.y)}); }

// The red pixels of the frame: its two lines on each side of the zone.
bool framedRound(const xvfb::Image& root, const plat::Rect& z) {
    const auto red = [&](std::int32_t x, std::int32_t y) { return (root.at(x, y) & 0xFFFFFFu) == kRed; };
    const std::int32_t midX = (z.left + z.right) / 2, midY = (z.top + z.bottom) / 2;
    return red(midX, z.top + 1) && red(midX, z.bottom) && red(z.right, midY) && red(z.left + 1, midY) &&
           !red(midX, z.top + 3) && !red(midX, z.top - 1);
}

// Into ZV_SCREENSHOT_DIR, else the test's folder (kept when the test fails).
void saveScreen(const xvfb::Image& root, const fs::path& folder, const char* name) {
    plat::Surface out(root.width, root.height);
    out.pixels = root.pixels;
    const char* dir = std::getenv("ZV_SCREENSHOT_DIR");
    const fs::path shots = dir != nullptr && dir[0] != '\0' ? fs::path(dir) : folder;
    fs::create_directories(shots);
    EXPECT_TRUE(plat::writePng(out, (shots / name).string()));
    std::printf("screenshot: %s\n", (shots / name).string().c_str());
}

using XvfbContextHelp = AppTest;

TEST_F(XvfbContextHelp, TheZoomInButtonIsFramedOnTheXScreenAndHOpensItsTopic) {
    if (!xvfb::toolsPresent() || !xvfb::onPath("xdotool")) {
        if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true") FAIL() << "needs Xvfb, xwd and xdotool";
        GTEST_SKIP() << "needs Xvfb, xwd and xdotool";
    }
    const fs::path folder = fs::temp_directory_path() / ("zv_xvfb_help_" + std::to_string(getpid()));
    fs::remove_all(folder);
    const fs::path wave = folder / "tone.wav";
    fs::create_directories(folder);
    running::writeWave(wave, 88200);

    // The in-process start-up with the same file and screen, for the button's place.
    plat::setScreenSize({kScreen.cx, kScreen.cy});
    {
        running::OwnProgramFolder own(folder / "reference");
        ASSERT_EQ(running::runProgram({wave.string()}, learnZoomIn), 0);
    }
    ASSERT_GT(zoomInOnScreen.width(), 10) << "the SoundFile view did not open in-process";

    // The child's own program folder, with a help file and a viewer that records its arguments.
    const fs::path program = folder / "program";
    fs::create_directories(program / "Configuration");
    const fs::path bin = fs::path(ZV_PROGRAM_FILE).parent_path();
    for (const char* name : {"ZunVorkel", "libzvplatform.so", "ZunVorkelGraphics.dll", "JUXFonts.dll",
                             "Configuration/ZunVorkelData.dat"})
        if (fs::exists(bin / name)) fs::copy_file(bin / name, program / name);
    std::ofstream(program / "ZunVorkel.chm") << "help";
    const fs::path args = folder / "viewer_args";
    std::ofstream(folder / "viewer.sh") << "#!/bin/sh\nprintf '%s' \"$1\" > '" << args.string() << ".part'\nmv '"
                                        << args.string() << ".part' '" << args.string() << "'\nsleep 5\n";

    xvfb::Server server;
    ASSERT_TRUE(server.start(std::to_string(kScreen.cx) + "x" + std::to_string(kScreen.cy) + "x24"));
    const std::string display = server.display();
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("ZV_DISPLAY", "sdl", 1);
    setenv("ZV_AUDIO", "null", 1);
    setenv("ZV_SCREEN", (std::to_string(kScreen.cx) + "x" + std::to_string(kScreen.cy)).c_str(), 1);
    setenv("ZV_PROGRAMS", ("hh.exe=/bin/sh \"" + (folder / "viewer.sh").string() + "\"").c_str(), 1);
    const plat::Rect z = zoomInOnScreen;
    const plat::Point inside{(z.left + z.right) / 2, (z.top + z.bottom) / 2};
    movePointer(inside);
    xvfb::Child child;
    child.pid = xvfb::spawn({(program / "ZunVorkel").string(), wave.string()}, nullptr);
    setenv("ZV_DISPLAY", "headless", 1);
    unsetenv("ZV_PROGRAMS");
    ASSERT_GT(child.pid, 0);
    // The button drawn where it was in-process: its face is not the desktop's.
    ASSERT_TRUE(screenWhen(display, [&](const xvfb::Image& root) { return root.at(inside.x, z.top + 2) != 0; }))
        << "the SoundFile view never reached the X screen";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    movePointer(inside);  // the program may have placed the pointer as it started

    // Alt-H until the help window shows beside the pointer (the program may still be settling).
    const plat::Point helpInside{inside.x + 40 + 440, inside.y + 40 + 175};  // below and right of its text
    std::optional<xvfb::Image> help;
    for (int attempt = 0; attempt < 5 && !help; ++attempt) {
        xdotool({"key", "alt+h"});
        for (int look = 0; look < 20 && !help; ++look) {
            std::optional<xvfb::Image> root = xvfb::readRoot(display);
            if (root && (root->at(helpInside.x, helpInside.y) & 0xFFFFFFu) == 0xFFFFFFu) help = root;
            else usleep(50000);
        }
    }
    if (std::optional<xvfb::Image> now = xvfb::readRoot(display); !help && now)
        saveScreen(*now, folder, "context_help_no_window.png");
    ASSERT_TRUE(help) << "Alt-H showed no help window";
    // The first help event is swallowed; the next ones find the zone. Moves
    // within the button until the frame shows, as the X server delivers them.
    std::optional<xvfb::Image> screen;
    for (int move = 0; move < 10 && !screen; ++move) {
        movePointer({inside.x + (move % 2 == 0 ? 3 : -3), inside.y + (move % 3) - 1});
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::optional<xvfb::Image> root = xvfb::readRoot(display);
        if (root && framedRound(*root, z)) screen = root;
    }
    if (std::optional<xvfb::Image> now = xvfb::readRoot(display); !screen && now)
        saveScreen(*now, folder, "context_help_no_frame.png");
    ASSERT_TRUE(screen) << "no red frame round the Zoom-In button";
    saveScreen(*screen, folder, "context_help_zoom_in_frame.png");

    xdotool({"click", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    xdotool({"key", "h"});
    for (int i = 0; i < 300 && !fs::exists(args); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::stringstream seen;
    seen << std::ifstream(args).rdbuf();
    EXPECT_EQ(seen.str(), (program / "ZunVorkel.chm").string() + "::soundfile_view_top_client_area.htm")
        << "H opens the shown zone's topic";
    fs::remove_all(folder);
}

}  // namespace
