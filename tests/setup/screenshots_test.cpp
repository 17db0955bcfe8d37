// The setup's screens under the headless display, written as PNG files to
// ZV_SCREENSHOT_DIR (or a temporary folder) and checked at a few pixels: the
// tiled background and the title bitmap behind the welcome window, the
// progress window at a disk prompt with part of its bar, and a message box
// with its icon.
#include "platform/gfx/surface.h"
#include "platform/ui/window.h"
#include "tests/setup/setup_fixture.h"

namespace setuptest {
namespace {

std::string screenshotDir() {
    if (const char* dir = std::getenv("ZV_SCREENSHOT_DIR"); dir != nullptr && dir[0] != '\0') return dir;
    return (fs::temp_directory_path() / ("zv_setup_screens_" + std::to_string(getpid()))).string();
}

struct Shot {
    std::shared_ptr<plat::Surface> screen;
    plat::Rect window;  // the window of interest, screen coordinates
};

Shot shoot(plat::WindowH window, const std::string& name) {
    Shot s;
    s.screen = plat::testing::captureScreen();
    plat::getWindowRect(window, s.window);
    fs::create_directories(screenshotDir());
    const std::string path = screenshotDir() + "/" + name;
    EXPECT_TRUE(plat::testing::captureScreenPng(path)) << path;
    std::printf("screenshot: %s\n", path.c_str());
    return s;
}

using SetupScreens = SetupTest;

TEST_F(SetupScreens, WelcomeProgressAndMessageBoxAsTheyAppear) {
    writeBytes(disk / "TITLE.BMP", bmp24(300, 60, 0xC04000, 0x0040C0));
    writeBytes(disk / "BACK.BMP", bmp24(64, 64, 0x203040, 0x304050));
    writeBytes(disk / "A1.DAT", lztest::compress(content(50000, 1)));
    writeBytes(disk / "A2.DAT", content(50000, 2));
    writeBytes(disk / "B1.DAT", content(100, 3));
    Script s;
    s.titleBitmap = "TITLE.BMP";
    s.backgroundBitmap = "BACK.BMP";
    s.installNewText = {"\"Welcome to the installation of the\"", "\" workstation.\"", "\"\"", "\"Press Install.\""};
    s.pathText = {};
    s.programDirectory = "0," + programPath(target / "JUX");
    s.sourceFiles = {"1 A1.DAT", "1 A2.DAT", "2 B1.DAT", "2 NOPE.DAT"};
    s.destinationFiles = {"a1.dat", "a2.dat", "b1.dat", "nope.dat"};
    writeScript(s);
    plat::setDriveMapping('A', disk.string());
    ASSERT_TRUE(plat::setCurrentFolder("A:\\"));

    static Shot welcome, progress, box;
    static plat::Point barAt;
    driver() = [] {
        if (welcomeWindow == 0) return;
        welcome = shoot(welcomeWindow, "setup_welcome.png");
        plat::testing::pressKey(plat::kVkReturn);
        driver() = nullptr;
    };
    modalAnswer() = [](plat::WindowH modal) {
        if (modal == 0) {
            progress = shoot(progressWindow, "setup_progress.png");
            plat::Point origin{0, 0};
            plat::clientToScreen(progressWindow, origin);
            barAt = {origin.x + progressBarLeft, origin.y};
            plat::testing::pressKey(plat::kVkSpace);
        } else {
            box = shoot(modal, "setup_message_box.png");
            plat::testing::pressKey(plat::kVkReturn);
        }
    };
    EXPECT_EQ(runSetup(), 0);
    ASSERT_TRUE(welcome.screen && progress.screen && box.screen);

    // The background tiles from the corner, the title stands centred at 100.
    EXPECT_EQ(welcome.screen->row(10)[100], 0x203040u);
    EXPECT_EQ(welcome.screen->row(64 + 40)[64 + 100], 0x304050u);
    EXPECT_EQ(welcome.screen->row(110)[960], 0xC04000u);
    EXPECT_EQ(welcome.screen->row(150)[960], 0x0040C0u);
    EXPECT_EQ(welcome.screen->row(150)[960 - 160], 0x203040u);
    // The welcome window stands at its place, white, with text in it.
    EXPECT_EQ(welcome.window.left, (1920 - 400) / 2);
    EXPECT_EQ(welcome.window.top, 1080 - 340);
    int ink = 0;
    for (std::int32_t y = welcome.window.top + 30; y < welcome.window.top + 90; ++y)
        for (std::int32_t x = welcome.window.left + 10; x < welcome.window.right - 10; ++x)
            ink += welcome.screen->row(y)[x] == 0u;
    EXPECT_GT(ink, 50);

    // The disk-1 bar is complete at the prompt: black lines over the frame.
    const plat::Rect& p = progress.window;
    const std::int32_t bottom = p.bottom - 3;
    EXPECT_EQ(progress.screen->row(bottom - 10)[barAt.x + 5], 0u);
    EXPECT_EQ(progress.screen->row(bottom - 17)[barAt.x + 5], 0x808080u);
    EXPECT_EQ(progress.screen->row(p.top + 40)[p.left + 6], 0xC0C0C0u);

    // The box: gradient at its top, the error icon's red at (10, 10) + 16.
    plat::Point boxOrigin{box.window.left + 3, box.window.top + 23};
    EXPECT_EQ(box.screen->row(boxOrigin.y + 1)[box.window.right - 6], 0xF0F0F0u);
    const std::uint32_t icon = box.screen->row(boxOrigin.y + 10 + 5)[boxOrigin.x + 10 + 16];
    EXPECT_GT((icon >> 16) & 0xFF, 150u) << std::hex << icon;
    EXPECT_LT(icon & 0xFF, 80u) << std::hex << icon;
}

}  // namespace
}  // namespace setuptest
