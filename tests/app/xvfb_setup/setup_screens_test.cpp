// The four setup windows of the Options menu on a real X server: each opened
// from the menu command, read back from the X screen with xwd, written as a
// PNG to ZV_SCREENSHOT_DIR (or a temporary folder) for review, and closed.
#include "tests/app/app_fixture.h"

#include <unistd.h>

#include <string>

#include "app/setup_windows.h"
#include "app/interface_kit.h"
#include "app/skin_drawing.h"
#include "platform/display/display.h"
#include "platform/testing/testing.h"
#include "platform/ui/cursor.h"
#include "platform/ui/timers.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "tests/support/screen_shot.h"
#include "tests/support/xvfb.h"

namespace {

std::string xDisplay;

using screenshot::Shot;

Shot shoot(plat::WindowH window, const char* file) {
    return screenshot::shootWindow(xDisplay, window, screenshot::folder("zv_app_xvfb_setup_"), file);
}

using XvfbSetup = AppTest;

TEST_F(XvfbSetup, EachSetupWindowIsDrawn) {
    ZV_NEEDS_PROGRAM(xvfb::toolsPresent(), "Xvfb or xwd");
    xvfb::Server server;
    ASSERT_TRUE(screenshot::showOnXvfb(server)) << "Xvfb or the display did not start";
    xDisplay = server.display();
    start();
    plat::pumpUntilIdle();
    ASSERT_GT(titleBarHeight, 0) << "the skin is not loaded";

    struct Case {
        void (*open)();
        plat::WindowH* window;
        const char* file;
    };
    const Case cases[] = {
        {OpenAudioDeviceSetup, &audioSetup.hwnd, "setup_audio.png"},
        {OpenMidiDeviceSetup, &midiSetup.hwnd, "setup_midi.png"},
        {OpenSyncDeviceSetup, &syncSetup.hwnd, "setup_sync.png"},
        {OpenPathSetup, &pathSetupHwnd, "setup_paths.png"},
    };
    for (const Case& c : cases) {
        c.open();
        ASSERT_NE(*c.window, 0u) << c.file;
        plat::pumpUntilIdle();
        const Shot shot = shoot(*c.window, c.file);
        EXPECT_TRUE(shot.taken) << c.file;
        EXPECT_GT(shot.colours, 8u) << c.file;
        plat::sendMessage(*c.window, plat::kMsgKeyDown, plat::kVkEscape, 0);
        EXPECT_EQ(*c.window, 0u) << c.file;
    }

    ShutdownApplication();
    plat::stopDisplay();
}

}  // namespace
