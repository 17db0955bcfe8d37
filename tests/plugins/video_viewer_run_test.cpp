// The workstation with the real video module, used as a user does: a clip
// placed on the video track from the viewer's own menu beside an audio take,
// the host's cursor put two seconds in; the viewer then shows the source
// frame of that position, and Right in the viewer moves the host one frame
// on and the picture with it; a play of two seconds on the capture backend
// stops on the frame of the position it stopped at.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "tests/app/app_fixture.h"

#include "sync/time_formats.h"
#include "views/multitrack.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "engine/engine_buffers.h"
#include "engine/transport.h"
#include "platform/audio/audio_config.h"
#include "platform/base/time.h"
#include "platform/testing/testing.h"
#include "platform/ui/focus_capture.h"
#include "platform/dialogs/dialog_answers.h"
#include "platform/fs/paths.h"
#include "platform/gfx/surface.h"
#include "platform/ui/menu_track.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"
#include "plugins/fx_modules.h"
#include "session/session_file.h"
#include "plugins/module_hosts.h"
#include "tests/videomodule/media_decode.h"
#include "tests/videomodule/media_fixtures.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kMenuAddSoundFileToMt = 40222;
constexpr std::uint32_t kViewerOpenVideoAndAdd = 5004;

void WriteSilentWave(const fs::path& p, std::uint32_t frames) {
    std::vector<std::uint8_t> b;
    auto put = [&b](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
    };
    const std::uint32_t data = frames * 4;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    put(36 + data, 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4), put(1, 2), put(2, 2), put(44100, 4), put(44100 * 4, 4), put(4, 2), put(16, 2);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put(data, 4);
    for (std::uint32_t i = 0; i < frames; ++i) put(std::uint32_t(std::uint16_t(std::int16_t((i % 100) * 50))) * 0x10001u, 4);
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

void Pump(std::uint32_t ms) {
    const std::uint32_t start = plat::tickCount();
    do {
        plat::testing::pumpUntilIdle();
        plat::sleepMs(10);
    } while (plat::tickCount() - start < ms);
}

// Pumps until `done` holds or `ms` pass: the module hears the host and decodes
// on its own threads, which a loaded machine can hold up well past a fixed pause.
template <class Done>
void PumpUntil(Done done, std::uint32_t ms = 5000) {
    const std::uint32_t start = plat::tickCount();
    while (!done() && plat::tickCount() - start < ms) Pump(10);
}

plat::WindowH ShownDisplay() {
    plat::WindowH found = plat::kNoHandle;
    plat::enumWindows([&found](plat::WindowH w) {
        if (plat::getClassName(w) == "FX_VIDEO_DISPLAY" && plat::isWindowVisible(w)) found = w;
        return found == plat::kNoHandle;
    });
    return found;
}

// Pixels of the display that differ from a decoded frame of its size.
std::int32_t Differences(plat::WindowH display, const std::vector<std::uint8_t>& frame, int w, int h) {
    const std::shared_ptr<plat::Surface> s = plat::windowSurface(display);
    if (!s) return -1;
    // The module's follow thread paints the display meanwhile.
    std::lock_guard<std::mutex> hold(s->lock);
    if (s->width != w || s->height != h) return -1;
    std::int32_t n = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = &frame[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
            n += (s->row(y)[x] & 0xFFFFFF) != (std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0]);
        }
    return n;
}

class VideoViewerRun : public AppTest {
protected:
    fs::path folder = fs::temp_directory_path() / ("zv_viewer_run_" + std::to_string(getpid()));
    void SetUp() override {
        AppTest::SetUp();
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override {
        AppTest::TearDown();
        sessionPath[0] = '\0';
        fs::remove_all(folder);
    }
    // A silent take on the MultiTrack and the clip placed from the viewer's
    // own menu, shown at its own size; the display, none when a step failed.
    plat::WindowH placeTakeAndClip(const fs::path& take, const std::string& clip) {
        EXPECT_NE(videoFxMainHandler, nullptr);
        plat::queueDialogPath(take.string());
        plat::postMessage(mainHwnd, plat::kMsgCommand, kMenuAddSoundFileToMt, 0);
        plat::testing::pumpUntilIdle();
        ShowVideoViewer();
        Pump(50);
        const plat::WindowH frame = plat::findWindow("FX_PLUGIN", "");
        if (frame == plat::kNoHandle) return plat::kNoHandle;
        // The viewer's menu button, "Open Video File And Add To MT" and the clip.
        plat::queuePopupChoice(kViewerOpenVideoAndAdd);
        plat::queueDialogPath(clip);
        plat::sendMessage(frame, plat::kMsgLButtonDown, 0, plat::pointToParam({10, 10}));
        Pump(50);
        EXPECT_NE(HasVideoEntries(), 0);
        // The display at the clip's own size (Shift and a right click).
        const plat::WindowH display = ShownDisplay();
        if (display == plat::kNoHandle) return plat::kNoHandle;
        plat::sendMessage(display, plat::kMsgRButtonDown, plat::kMkShift, 0);
        Pump(50);
        return display;
    }
};

TEST_F(VideoViewerRun, TheCursorsFrameIsShownAndRightStepsTheHostAndThePicture) {
    ZV_NEEDS_FFMPEG();
    const std::string clip = (folder / "tiny.avi").string();
    fs::copy_file(vmtest::MediaFixturePath("tiny"), clip);  // 30 fps, 10 s
    const fs::path take = folder / "Music.wav";
    WriteSilentWave(take, 4 * 44100);
    start();
    const plat::WindowH display = placeTakeAndClip(take, clip);
    ASSERT_NE(display, plat::kNoHandle);
    const plat::WindowH frame = plat::findWindow("FX_PLUGIN", "");

    // Two seconds in, as a stopped play leaves the cursor.
    mtCursor.playStart = mtCursor.cursor = FramesToSamples(61, std::uint32_t(sessionSampleRate));
    UpdateMtCursor();
    ShowPosition(mtCursor.cursor, std::uint32_t(sessionSampleRate), 1, 0, 0);
    int w = 0, h = 0;
    const std::vector<std::uint8_t> stopped = vmtest::DecodeFrame(vmtest::MediaFixturePath("tiny"), 61, &w, &h);
    ASSERT_FALSE(stopped.empty());
    PumpUntil([&] { return fxCallBlock.positionFrames == 61 && Differences(display, stopped, w, h) == 0; });
    const std::int32_t t = fxCallBlock.positionFrames;
    EXPECT_EQ(t, 61);
    EXPECT_EQ(Differences(display, stopped, w, h), 0) << "frame " << t;

    plat::setFocus(frame);
    plat::sendMessage(frame, plat::kMsgKeyDown, plat::kVkRight, 0);
    Pump(50);
    EXPECT_EQ(mtCursor.cursor, FramesToSamples(std::uint32_t(t + 1), std::uint32_t(sessionSampleRate)));
    // The host's locate tells the module, which shows the next frame.
    const std::vector<std::uint8_t> next = vmtest::DecodeFrame(vmtest::MediaFixturePath("tiny"), t + 1, &w, &h);
    PumpUntil([&] { return fxCallBlock.positionFrames == t + 1 && Differences(display, next, w, h) == 0; });
    EXPECT_EQ(fxCallBlock.positionFrames, t + 1);
    EXPECT_EQ(Differences(display, next, w, h), 0);
}

// Two seconds of play on the capture backend with the clip beside the take:
// the take reaches the capture, and after the stop the display shows the
// source frame of the position the play stopped at.
TEST_F(VideoViewerRun, TwoSecondsOfPlayStopOnTheFrameOfTheStoppedPosition) {
    ZV_NEEDS_FFMPEG();
    const std::string clip = (folder / "tiny.avi").string();
    fs::copy_file(vmtest::MediaFixturePath("tiny"), clip);  // 30 fps, 10 s
    const fs::path take = folder / "Music.wav";
    WriteSilentWave(take, 6 * 44100);
    const fs::path capture = folder / "capture";
    fs::create_directories(capture);
    const std::string before = plat::audioConfiguration();
    ASSERT_TRUE(plat::setAudioConfiguration("capture:" + capture.string()));
    start();
    SetSyncMode(kSyncOff);
    prefs.autoRewind = 0;
    prefs.waveOutIds[0] = 0;
    std::snprintf(prefs.waveOutNames[0], sizeof prefs.waveOutNames[0], "Capture Out 01");
    ASSERT_EQ(AllocDeviceRings(), 0);
    const plat::WindowH display = placeTakeAndClip(take, clip);
    ASSERT_NE(display, plat::kNoHandle);

    mtCursor.playStart = mtCursor.cursor = 0;
    PlayMultiTrackButton();
    const std::uint32_t started = plat::tickCount();
    while (engineState.load() != kEngineMtPlay && plat::tickCount() - started < 10000) Pump(10);
    ASSERT_EQ(engineState.load(), kEngineMtPlay);
    Pump(2000);
    StopMultiTrackButton();
    const std::uint32_t stopping = plat::tickCount();
    while ((engineRunning.load() != 0 || engineState.load() != kEngineIdle) && plat::tickCount() - stopping < 10000)
        Pump(10);
    ASSERT_EQ(engineState.load(), kEngineIdle);
    Pump(300);
    const std::uint32_t stoppedAt = mtCursor.cursor;
    const std::int32_t stoppedFrame = std::int32_t(SamplesToFrames(stoppedAt, std::uint32_t(sessionSampleRate)));
    int w = 0, h = 0;
    const std::vector<std::uint8_t> shown = vmtest::DecodeFrame(vmtest::MediaFixturePath("tiny"), stoppedFrame, &w, &h);
    ASSERT_FALSE(shown.empty());
    PumpUntil([&] { return fxCallBlock.positionFrames == stoppedFrame && Differences(display, shown, w, h) == 0; });
    const std::string out = (capture / "out_01.wav").string();
    plat::setAudioConfiguration(before);
    EXPECT_GT(stoppedAt, 44100u) << "about two seconds played";
    EXPECT_LT(stoppedAt, 5u * 44100u);
    EXPECT_GT(fs::file_size(out), 44u + 44100u * 4u) << "the take reached the capture";
    const std::int32_t t = fxCallBlock.positionFrames;
    EXPECT_EQ(t, stoppedFrame) << "the module heard the stop";
    EXPECT_EQ(Differences(display, shown, w, h), 0) << "frame " << t;
}

}  // namespace
