// The message box on a real X server, drawn from the built-in skin: the
// workstation starts with the SDL display on an Xvfb of the test's own, a
// "WARNING!" box and a "NOTICE!" question are shown, and the X screen, read
// back with xwd while each waits for its answer, must show the box with its
// caption, text and buttons in ink. The screens go to ZV_SCREENSHOT_DIR, or
// to a temporary folder, as PNG files.
#include "tests/app/app_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/interface_kit.h"
#include "app/skin_drawing.h"
#include "platform/display/compose.h"
#include "platform/display/display.h"
#include "platform/gfx/png.h"
#include "platform/testing/testing.h"
#include "platform/ui/cursor.h"
#include "platform/ui/window.h"
#include "tests/support/screen_shot.h"
#include "tests/support/xvfb.h"

namespace {

struct Shot {
    std::string display;
    std::string file;
    bool seen = false;
    int captionInk = 0;  // white caption pixels on the title strip
    int textInk = 0;     // dark text pixels in the body
};

int luminance(std::uint32_t p) { return int((p >> 16) & 0xFF) * 3 + int((p >> 8) & 0xFF) * 6 + int(p & 0xFF); }

// The box as the X server shows it, with its ink counted.
void onShown(plat::WindowH box, plat::DialogKind, void* context) {
    auto& shot = *static_cast<Shot*>(context);
    shot.seen = true;
    plat::Rect r;
    plat::getWindowRect(box, r);
    plat::Point client{0, 0};
    plat::clientToScreen(box, client);
    const std::optional<xvfb::Image> root = screenshot::take(shot.display, r, screenshot::folder("zv_app_xvfb_"), shot.file);
    if (root) {
        for (std::int32_t y = client.y; y < client.y + titleBarHeight; ++y)
            for (std::int32_t x = client.x + 10; x < client.x + 200; ++x) shot.captionInk += luminance(root->at(x, y)) > 2200;
        for (std::int32_t y = client.y + messageTextRect.top; y < client.y + messageTextRect.bottom; ++y)
            for (std::int32_t x = client.x + messageTextRect.left; x < client.x + messageTextRect.right; ++x)
                shot.textInk += luminance(root->at(x, y)) < 800;
    }
    plat::testing::pressKey(plat::kVkReturn);
}

using XvfbMessageBox = AppTest;

TEST_F(XvfbMessageBox, WarningAndQuestionBoxesReadOnTheScreen) {
    ZV_NEEDS_PROGRAM(xvfb::toolsPresent(), "Xvfb or xwd");
    xvfb::Server server;
    ASSERT_TRUE(screenshot::showOnXvfb(server)) << "Xvfb or the display did not start";
    start();
    plat::pumpUntilIdle();
    ASSERT_GT(titleBarHeight, 0) << "the skin is not loaded";
    plat::setInteractiveDialogs(true);
    struct Case {
        const char* file;
        const char* text;
        const char* caption;
        std::uint32_t flags;
        std::int32_t buttons, answer;
    };
    const Case cases[] = {
        {"message_box_warning.png", "Trouble Opening File!\n(File Possibly No Longer Exists)", "WARNING!",
         kBoxWarningFlags, kBoxOk, kAnswerOk},
        {"message_box_notice.png", "Session Has Been Modified!\nSave Changes Before Closing?", "NOTICE!",
         kBoxQuestionFlags, kBoxYesNo, kAnswerYes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        Shot shot;
        shot.display = server.display();
        shot.file = c.file;
        plat::setDialogShownHook(onShown, &shot);
        EXPECT_EQ(ShowMessageBox(0, c.text, c.caption, c.flags, c.buttons, -1, -1), c.answer);
        plat::setDialogShownHook(nullptr, nullptr);
        ASSERT_TRUE(shot.seen);
        EXPECT_GT(shot.captionInk, 30);
        EXPECT_GT(shot.textInk, 200);
    }
    plat::setInteractiveDialogs(false);
    ShutdownApplication();
    plat::stopDisplay();
}

}  // namespace
