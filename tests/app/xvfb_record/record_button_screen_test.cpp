// Recording as a user records, on a real X server: track 1's record button
// clicked with the mouse arms it on "Capture In 01", Enter records, Space
// stops a few seconds later and "Save And Update Session" saves. The take is
// the capture input from its start, then its silence; its peak file is the
// program's own build of it, and the region and entry are in the saved session. The screen with
// the armed track goes to ZV_SCREENSHOT_DIR, or a temporary folder.
#include "tests/app/app_fixture.h"

#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "engine/engine_buffers.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "platform/audio/audio_config.h"
#include "platform/base/time.h"
#include "platform/fs/file.h"
#include "platform/fs/paths.h"
#include "platform/testing/testing.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "session/peak_files.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "sync/time_formats.h"
#include "tests/support/pumping.h"
#include "tests/support/screen_shot.h"
#include "tests/support/sound_file_bytes.h"
#include "tests/support/xvfb.h"
#include "views/multitrack.h"

namespace {

namespace fs = std::filesystem;
using XvfbRecordButton = AppTest;

std::vector<std::uint8_t> readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string programPath(const fs::path& p) { return plat::programPathFromHostPath(p.string()); }

TEST_F(XvfbRecordButton, TrackOnesRecordButtonEnterSpaceAndSaveKeepTheTake) {
    ZV_NEEDS_PROGRAM(xvfb::toolsPresent() && xvfb::onPath("xdotool"), "Xvfb, xwd or xdotool");
    const fs::path folder = fs::temp_directory_path() / ("zv_record_button_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "capture");
    std::vector<std::uint8_t> input;
    for (std::uint32_t i = 0; i < 44100; ++i) {
        zvtest::putLittle(input, std::uint32_t(std::int32_t(i * 7919u % 60000u) - 30000) & 0xFFFF, 2);
        zvtest::putLittle(input, std::uint32_t(12000 - std::int32_t(i * 37u % 24000u)) & 0xFFFF, 2);
    }
    zvtest::writeSoundFile((folder / "capture" / "in_01.wav").string(), false, 44100, 16, 2, input);
    const std::string before = plat::audioConfiguration();
    ASSERT_TRUE(plat::setAudioConfiguration("capture:" + (folder / "capture").string()));

    xvfb::Server server;
    ASSERT_TRUE(screenshot::showOnXvfb(server)) << "Xvfb or the display did not start";
    start();
    SetSyncMode(kSyncOff);
    prefs.autoEdlUndo = 0;
    prefs.autoRewind = 0;
    prefs.waveInIds[0] = 0;
    std::snprintf(prefs.waveInNames[0], sizeof prefs.waveInNames[0], "Capture In 01");
    prefs.waveOutIds[0] = 0;
    std::snprintf(prefs.waveOutNames[0], sizeof prefs.waveOutNames[0], "Capture Out 01");
    ASSERT_EQ(AllocDeviceRings(), 0);
    const fs::path session = folder / "Take.edl";
    ASSERT_EQ(WriteSessionFile(programPath(session).c_str(), 1, 0, -1, -1), 0);
    plat::pumpUntilIdle();

    // Track 1's record button, where the first row shows it.
    const plat::Rect& zone = mtViewRects[47];
    plat::Point button{mtView.frameInsetX + (zone.left + zone.right) / 2, mtView.rowsTopY + (zone.top + zone.bottom) / 2};
    ASSERT_EQ(trackOrder[mtView.topRow], 0);
    plat::clientToScreen(mtView.hwnd, button);
    plat::testing::clickAt(button);
    plat::pumpUntilIdle();
    ASSERT_EQ(trackRecordArmed[0], 1) << "the click armed track 1";
    ASSERT_EQ(recordMeterCount, 1);
    const RecordMeter& meter = recordMeters[recordMeterOrder[0]];
    EXPECT_EQ(meter.inputWord, 0);
    EXPECT_EQ(meter.inputIndex, 0);
    std::string take;
    ASSERT_TRUE(plat::hostPathFromProgramPath(meter.takePath, take));
    plat::Rect window{};
    plat::getWindowRect(mtView.hwnd, window);
    screenshot::take(server.display(), window, screenshot::folder("zv_record_button_"), "armed_track.png");

    plat::setFocus(mtView.hwnd);
    plat::testing::pressKey(plat::kVkReturn);
    ASSERT_TRUE(pumpUntil([] { return engineState.load() == kEngineRecording; }, 10000)) << "Enter records";
    pumpFor(2500);
    plat::testing::pressKey(plat::kVkSpace);
    ASSERT_TRUE(pumpUntil([] { return engineState.load() == kEngineIdle && engineRunning.load() == 0; }, 10000));
    pumpUntil([] { return mtEntryCount[0][0] == 1; }, 5000);
    plat::sendMessage(mainHwnd, plat::kMsgCommand, 40024, 0);  // "Save And Update Session"
    plat::pumpUntilIdle();
    ASSERT_EQ(mtEntryCount[0][0], 1) << "the take's entry";
    EXPECT_EQ(sessionModified, 0) << "the session is saved";

    const std::vector<std::uint8_t> file = readBytes(take);
    ASSERT_GT(file.size(), 44u + input.size()) << "more than the input: its silence follows";
    EXPECT_TRUE(std::equal(input.begin(), input.end(), file.begin() + 44)) << "the input from its start";
    EXPECT_TRUE(std::all_of(file.begin() + 44 + std::ptrdiff_t(input.size()), file.end(), [](std::uint8_t b) { return b == 0; }));
    // The program's own build of the take's peaks.
    const fs::path built = folder / "built.wpd";
    const plat::FileH h = plat::createFile(programPath(built), plat::kGenericRead | plat::kGenericWrite, 0, plat::kCreateAlways, 0);
    ASSERT_NE(h, plat::kInvalidFile);
    StartPeakReducer(0, h, 3, 0);
    EXPECT_EQ(ReducePeakBlock(0, file.data() + 44, std::uint32_t(file.size() - 44), 1), 0);
    plat::closeHandle(h);
    fs::path peaks = take;
    peaks.replace_extension(".wpd");
    EXPECT_EQ(readBytes(peaks), readBytes(built));
    const std::uint32_t frames = std::uint32_t((file.size() - 44) / 4);

    // The saved session holds the take's region and entry.
    ShutdownApplication();
    plat::pumpUntilIdle();
    start();
    ASSERT_EQ(ReadSessionFile(programPath(session).c_str()), 0);
    ASSERT_EQ(mtEntryCount[0][0], 1);
    EXPECT_EQ(mtEntryLists[0][0][0].start, 0u);
    EXPECT_EQ(mtEntryLists[0][0][0].end, frames);
    ShutdownApplication();
    plat::stopDisplay();
    plat::setAudioConfiguration(before);
    fs::remove_all(folder);
}

}  // namespace
