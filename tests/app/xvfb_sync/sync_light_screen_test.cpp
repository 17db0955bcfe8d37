// The MultiTrack sync light on a real X server: the workstation runs
// in-process with the SDL display on an Xvfb of the test's own, chasing MIDI
// time code from a virtual port. The X screen, read back with xwd, shows the
// light blinking with "Waiting For Sync" while the time code settles, then
// locked with "Waiting For Trigger" once the start is prepared. The screens go
// to ZV_SCREENSHOT_DIR, or to a temporary folder, as PNG files for review.
#include "tests/app/app_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "app/preferences.h"
#include "app/skin_drawing.h"
#include "app/worker_threads.h"
#include "platform/base/time.h"
#include "platform/midi/midi_config.h"
#include "platform/testing/testing.h"
#include "platform/ui/window.h"
#include "session/session_tables.h"
#include "sync/midi_devices.h"
#include "sync/time_formats.h"
#include "tests/support/mtc_sender.h"
#include "tests/support/outside_programs.h"
#include "tests/support/screen_shot.h"
#include "tests/support/sound_file_bytes.h"
#include "views/multitrack.h"
#include "tests/support/pumping.h"

namespace {

constexpr std::uint32_t kMenuAddSoundFileToMt = 40222;

using XvfbSync = AppTest;

TEST_F(XvfbSync, TheSyncLightBlinksWhileWaitingAndLocksForTheTrigger) {
    ZV_NEEDS_PROGRAM(xvfb::toolsPresent(), "Xvfb or xwd");
    ASSERT_TRUE(plat::setMidiConfiguration("virtual:3"));
    xvfb::Server server;
    ASSERT_TRUE(screenshot::showOnXvfb(server)) << "Xvfb or the display did not start";
    const std::string display = server.display();
    const std::string shots = screenshot::folder("zv_app_xvfb_sync_");
    const std::filesystem::path take = std::filesystem::temp_directory_path() /
                                       ("zv_sync_light_" + std::to_string(getpid()) + ".wav");
    std::vector<std::uint8_t> samples;
    for (std::uint32_t i = 0; i < 44100 * 40; ++i) zvtest::putLittle(samples, (i * 7) & 0x3FFF, 2), zvtest::putLittle(samples, 0, 2);
    zvtest::writeSoundFile(take.string(), false, 44100, 16, 2, samples);

    start();
    plat::pumpUntilIdle();
    ASSERT_NE(mtView.windowDc, 0u) << "no MultiTrack to show the light";
    prefs.waveOutIds[0] = 0;
    prefs.mtcInDevice = 1;
    prefs.mtcTriggerAdvanceSeconds = 10;
    prefs.syncAutoStopDetect = 0;  // the time code pauses while the screen is read
    plat::queueDialogPath(take.string());
    plat::postMessage(mainHwnd, plat::kMsgCommand, kMenuAddSoundFileToMt, 0);
    plat::testing::pumpUntilIdle();

    SetSyncMode(kSyncChaseMtc);
    pumpFor(300);
    ASSERT_EQ(syncWaitActive.load(), 1);
    EXPECT_STREQ(markedTimeCaptionText, "Waiting For Sync");
    EXPECT_GT(workerThreads[kBlinkThread].userCount.load(), 0) << "the light blinks";
    plat::Rect r;
    plat::getWindowRect(mainHwnd, r);
    // The light on the X screen, shot by shot, until it was seen lit and dark.
    plat::Point light{mtView.frameInsetX + 660, titleBarHeight + 44};
    plat::clientToScreen(mtView.hwnd, light);
    std::set<std::uint32_t> looks;
    for (int shot = 0; shot < 12 && looks.size() < 2; ++shot) {
        const auto root = screenshot::take(display, r, shots, "sync_light_waiting_" + std::to_string(looks.size()) + ".png");
        ASSERT_TRUE(root.has_value());
        looks.insert(root->at(light.x, light.y) & 0xFFFFFF);
        pumpFor(90);
    }
    EXPECT_EQ(looks.size(), 2u) << "the light blinks";

    mtc_test::Sender sender;
    sender.from(0, 0, 10, 0);
    for (std::int32_t i = 0; i < 14 && syncTriggerLocked.load() == 0; ++i) {
        sender.sendFrame();
        pumpFor(40);
    }
    pumpFor(200);
    ASSERT_EQ(syncTriggerLocked.load(), 1);
    EXPECT_STREQ(markedTimeCaptionText, "Waiting For Trigger");
    EXPECT_EQ(syncLightBlinking, 0);
    EXPECT_TRUE(screenshot::take(display, r, shots, "sync_light_locked.png").has_value());

    SetSyncMode(0);
    RequestEngineStop();
    pumpFor(200);
    ShutdownApplication();
    plat::stopDisplay();
    plat::setMidiConfiguration("virtual");
    std::filesystem::remove(take);
}

}  // namespace
