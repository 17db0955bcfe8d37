// The setup program on a real X server: its entry runs in-process with the
// SDL display on an Xvfb of the test's own, from a disk folder reached as the
// floppy drive A:, and is driven by keys alone through every step: a folder
// that must exist but does not (its message box), the folder that does, the
// disk prompt mid-copy, the group and the completion window, after which it
// ends by itself. The X screen, read back with xwd, must show what the
// windows drew; each screen is written as a PNG to ZV_SCREENSHOT_DIR, or to a
// temporary folder.
#include <optional>

#include "platform/controls/control_messages.h"
#include "platform/display/display.h"
#include "platform/gfx/png.h"
#include "platform/ui/cursor.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "tests/setup/setup_fixture.h"
#include "tests/support/xvfb.h"

namespace setuptest {
namespace {

std::string display;

std::string screenshotDir() {
    if (const char* dir = std::getenv("ZV_SCREENSHOT_DIR"); dir != nullptr && dir[0] != '\0') return dir;
    return (fs::temp_directory_path() / ("zv_setup_xvfb_" + std::to_string(getpid()))).string();
}

// The X root once it shows the desktop as composed now (X draws when it gets
// to it), the desktop standing at the root's corner.
std::optional<xvfb::Image> rootShowingDesktop() {
    plat::presentIfChanged();
    const std::shared_ptr<plat::Surface> desk = plat::composeScreen();
    for (int attempt = 0; attempt < 100; ++attempt) {
        plat::presentIfChanged();
        std::optional<xvfb::Image> root = xvfb::readRoot(display);
        if (!root || root->width < desk->width || root->height < desk->height) continue;
        bool same = true;
        for (std::int32_t y = 0; same && y < desk->height; y += 5)
            for (std::int32_t x = 0; same && x < desk->width; x += 5) same = root->at(x, y) == desk->row(y)[x];
        if (same) return root;
    }
    return std::nullopt;
}

struct XShot {
    std::optional<xvfb::Image> root;
    plat::Rect window;
};

XShot shoot(plat::WindowH window, const std::string& name) {
    XShot s;
    s.root = rootShowingDesktop();
    plat::getWindowRect(window, s.window);
    EXPECT_TRUE(s.root) << name << ": the desktop never reached the X screen";
    if (!s.root) return s;
    plat::Surface out(s.root->width, s.root->height);
    for (std::int32_t y = 0; y < out.height; ++y)
        for (std::int32_t x = 0; x < out.width; ++x) out.row(y)[x] = s.root->at(x, y);
    fs::create_directories(screenshotDir());
    const std::string path = screenshotDir() + "/" + name;
    EXPECT_TRUE(plat::writePng(out, path)) << path;
    std::printf("screenshot: %s\n", path.c_str());
    return s;
}

// Pixels of the text colour inside a rectangle of the X screen.
int ink(const XShot& s, const plat::Rect& r, std::uint32_t colour) {
    int n = 0;
    for (std::int32_t y = r.top; y < r.bottom; ++y)
        for (std::int32_t x = r.left; x < r.right; ++x) n += s.root->at(x, y) == colour;
    return n;
}

using SetupOnX = SetupTest;

TEST_F(SetupOnX, KeysAloneInstallFromTheFloppyAndTheScreenShowsEveryStep) {
    ZV_NEEDS_PROGRAM(xvfb::toolsPresent(), "Xvfb or xwd");
    xvfb::Server server;
    ASSERT_TRUE(server.start("1920x1080x24")) << "Xvfb did not start";
    display = server.display();
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("ZV_DISPLAY", "sdl", 1);
    while (plat::cursorVisible()) plat::showCursor(false);
    ASSERT_TRUE(plat::startDisplay());
    ASSERT_STREQ(plat::displayBackendName(), "sdl");

    const Bytes program = content(40000, 1), module = content(9000, 2);
    writeBytes(disk / "ZUNVORK.EX_", lztest::compress(program));
    writeBytes(disk / "FXMOD.DL_", lztest::compress(module));
    writeText(disk / "FXLIST.INI", "Other.dll\r\n");
    writeBytes(disk / "TITLE.BMP", bmp24(300, 60, 0xC04000, 0x0040C0));
    writeBytes(disk / "BACK.BMP", bmp24(64, 64, 0x203040, 0x304050));
    Script s;
    s.titleBitmap = "TITLE.BMP";
    s.backgroundBitmap = "BACK.BMP";
    s.programDirectory = "1,C:\\JUX";
    s.subDirectories = {"Native_PlugIns"};
    s.sourceFiles = {"1 ZUNVORK.EX_", "1 FXLIST.INI", "2 FXMOD.DL_"};
    s.destinationFiles = {"ZunVorkel.exe", "Native_PlugIns\\ZunVorkelFX_Native.ini", "Native_PlugIns\\FxMod.dll"};
    s.fxIniUpdate = {"FxMod.dll"};
    s.groupName = "JUX Audio";
    s.groupIcons = {"ZunVorkel.exe\",ZunVorkel"};
    writeScript(s);
    const fs::path folder = target / "JUX";
    fs::create_directories(folder);
    plat::setDriveMapping('A', disk.string());
    ASSERT_TRUE(plat::setCurrentFolder("A:\\"));

    static XShot welcome, box, progress, complete;
    static std::string missingFolder, goodFolder;
    static int pathTries;
    missingFolder = programPath(target / "NOWHERE");
    goodFolder = programPath(folder);
    pathTries = 0;
    driver() = [] {
        if (welcomeWindow != 0 && !welcome.root) {
            welcome = shoot(welcomeWindow, "setup_x_welcome.png");
            plat::testing::pressKey(plat::kVkReturn);
        } else if (pathWindow != 0 && pathTries < 2) {
            // First a folder that is not there, then, the box answered, the real one.
            if (pathTries == 1)
                plat::sendMessage(plat::getDlgItem(pathWindow, 100), plat::kEditSetSel, 0, -1);  // as a user selects it
            plat::testing::typeText(pathTries == 0 ? missingFolder : goodFolder);
            plat::testing::pressKey(plat::kVkReturn);
            ++pathTries;
        } else if (groupWindow != 0) {
            plat::testing::pressKey(plat::kVkReturn);
        } else if (completeWindow != 0 && !complete.root) {
            complete = shoot(completeWindow, "setup_x_complete.png");
            plat::testing::pressKey(plat::kVkReturn);
        }
    };
    modalAnswer() = [](plat::WindowH modal) {
        if (modal != 0) {
            seen().boxes.push_back(setupMessageBoxText);
            if (!box.root) box = shoot(modal, "setup_x_message_box.png");
            plat::testing::pressKey(plat::kVkReturn);
        } else {
            seen().prompts.push_back(progressText);
            if (!progress.root) progress = shoot(progressWindow, "setup_x_progress.png");
            plat::testing::pressKey(plat::kVkSpace);
        }
    };
    EXPECT_EQ(runSetup(), 0);
    plat::stopDisplay();

    EXPECT_EQ(seen().boxes, (std::vector<std::string>{
                                "This Directory Path Does Not Exist!\n\nFollow The On-Screen Prompt Information "
                                "And Please Re-Enter The Path."}));
    EXPECT_EQ(seen().prompts, (std::vector<std::string>{"Please Insert Disk #2\nPress Any Key When Ready"}));
    EXPECT_EQ(readBytes(folder / "ZunVorkel.exe"), program);
    EXPECT_EQ(readBytes(folder / "Native_PlugIns" / "FxMod.dll"), module);
    EXPECT_EQ(readText(folder / "Native_PlugIns" / "ZunVorkelFX_Native.ini"), "Other.dll\r\nFxMod.dll\r\n");
    EXPECT_EQ(readText(root / "data" / "applications" / "JUX Audio" / "ZunVorkel.desktop"),
              plat::desktopEntryText("ZunVorkel", (folder / "ZunVorkel.exe").string()));
    EXPECT_FALSE(fs::exists(target / "NOWHERE"));

    ASSERT_TRUE(welcome.root && box.root && progress.root && complete.root);
    // The tiled background and the title on X; the welcome window's text.
    EXPECT_EQ(welcome.root->at(100, 10), 0x203040u);
    EXPECT_EQ(welcome.root->at(960, 110), 0xC04000u);
    const plat::Rect& w = welcome.window;
    EXPECT_GT(ink(welcome, {w.left + 10, w.top + 25, w.right - 10, w.top + 60}, 0), 50);
    // The box's gradient starts at 240 below its caption.
    EXPECT_EQ(box.root->at(box.window.right - 6, box.window.top + 24), 0xF0F0F0u);
    // The progress window's face and the first disk's full bar.
    const plat::Rect& p = progress.window;
    EXPECT_EQ(progress.root->at(p.left + 6, p.top + 40), 0xC0C0C0u);
    EXPECT_GT(ink(progress, {p.left + 10, p.bottom - 3 - 16, p.right - 10, p.bottom - 3 - 6}, 0), 400 * 10);
    EXPECT_GT(ink(progress, {p.left + 10, p.top + 25, p.right - 10, p.top + 60}, 0), 50);
    // The completion window, 600 wide, centred.
    EXPECT_EQ(complete.window.width(), 600);
    EXPECT_EQ(complete.window.left, (1920 - 600) / 2);
}

}  // namespace
}  // namespace setuptest
