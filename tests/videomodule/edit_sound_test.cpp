// The edit file's sound in edit-mode playback, heard through the capture
// device: a clip whose sound is a ramp (left n, right -n at sample n) plays
// and the device must have played that ramp from the first frame's sample, in
// order, with nothing open or queued once the play ends.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "platform/audio/audio_config.h"
#include "platform/audio/manual_clock.h"
#include "platform/audio/wave.h"
#include "tests/engine/captured_wav.h"
#include "tests/support/pumping.h"
#include "tests/videomodule/viewer_fixture.h"
#include "videomodule/graph_services.h"
#include "videomodule/file_graphs.h"
#include "videomodule/viewer.h"

namespace {

using namespace ocellar;
namespace fs = std::filesystem;

// A clip whose sound is the ramp: its frames and the sound's samples a frame.
struct RampClip {
    std::string path;
    std::int32_t frames = 0, samplesPerFrame = 0;
};

class EditSound : public vmtest::ViewerWindows {
protected:
    fs::path audio;
    RampClip avi, dv;

    void SetUp() override {
        ViewerWindows::SetUp();
        audio = folder / "audio";
        fs::create_directories(audio);
        // An AVI of 25 fps pictures with one key frame, and a DV file whose sound travels inside its frames.
        avi = make("ramp.avi", "testsrc=size=64x48:rate=25", "-t 0.48 -c:v mpeg4 -g 12 -bf 0 -c:a pcm_s16le", 12, 1920);
        dv = make("ramp.dv", "testsrc=size=720x480:rate=30000/1001", "-t 0.3 -target ntsc-dv", 8, 1601);
        ASSERT_TRUE(plat::setAudioConfiguration("capture:" + audio.string()));
        ASSERT_TRUE(plat::setManualAudioClock(true));
        sampleRate = 48000;
        viewerSettings.dvOutputFormat = 1;
        viewerPrefs.dvDecoderResolution = 1000;
        ResetFrameRings();
    }
    void TearDown() override {
        CloseVideoFile(false);
        fireWireOutputOn.store(0);
        plat::setManualAudioClock(false);
        plat::setAudioConfiguration("null");
        ViewerWindows::TearDown();
    }
    RampClip make(const char* name, const char* pictures, const char* args, std::int32_t frames,
                  std::int32_t samplesPerFrame) {
        const std::string path = (folder / name).string();
        const std::string command = std::string("ffmpeg -nostdin -loglevel error -y -f lavfi -i ") + pictures +
                                    " -f lavfi -i 'aevalsrc=n/32768|-n/32768:s=48000' " + args + " '" + path + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return {path, frames, samplesPerFrame};
    }

    // Plays the edit file on a thread of its own, the device's clock running
    // well ahead of real time so every buffer plays as soon as it is queued;
    // stopAt ends the play from this thread once that frame shows.
    void play(bool fromInMark, std::int32_t stopAt) {
        std::atomic<bool> done{false};
        std::thread player([&] {
            RunEditPlayback(fromInMark, false);
            done.store(true);
        });
        bool stopped = false;
        ASSERT_TRUE(pumpUntil(
            [&] {
                plat::advanceAudioClock(480);
                if (stopAt >= 0 && !stopped && editFrame.load() >= std::uint32_t(stopAt)) {
                    StopEditPlayback();
                    stopped = true;
                }
                return done.load();
            },
            20000));
        player.join();
        plat::advanceAudioClock(480);
    }
    bool rendererJoined() {
        plat::BaseFilter* renderer = FindFilterByName(editMedia.graph, "Default WaveOut Device");
        if (!renderer) return false;
        std::vector<plat::Pin*> pins;
        renderer->enumPins(&pins);
        bool joined = false;
        for (plat::Pin* p : pins) {
            plat::Pin* peer = nullptr;
            if (plat::succeeded(p->connectedTo(&peer)) && peer) {
                joined = true;
                peer->release();
            }
            p->release();
        }
        return joined;
    }
};

TEST_F(EditSound, ThePlayIsHeardOnlyWithEditAudioOnAndFireWireOffAndLeavesTheDeviceClosed) {
    ZV_NEEDS_FFMPEG();
    struct Case {
        const char* name;
        const RampClip& clip;
        bool editAudio, fireWire, fromInMark;
        std::int32_t stopAt;      // -1: to the end
        std::int32_t firstFrame;  // whose sound comes first; -1: nothing is heard
        std::int32_t leastFrames, mostFrames;  // of sound heard
    };
    const std::int32_t n = avi.frames;
    const Case cases[] = {
        {"whole file", avi, true, false, false, -1, 0, n - 2, n},
        // The sound read on the way from the key frame to the In mark is not heard.
        {"from the In mark", avi, true, false, true, -1, 5, n - 5 - 2, n - 5},
        {"stopped mid-way", avi, true, false, false, 4, 0, 2, n - 1},
        {"edit audio off", avi, false, false, false, -1, -1, 0, 0},
        {"FireWire carries the sound", avi, true, true, false, -1, -1, 0, 0},
        {"DV sound inside the frames", dv, true, false, false, -1, 0, dv.frames - 2, dv.frames},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(audio / "out_01.wav");
        viewerPrefs.editModeAudio = c.editAudio ? 1 : 0;
        ASSERT_EQ(OpenVideoOrImageFile(c.clip.path.c_str(), false), 0);
        ASSERT_EQ(viewerPrefs.editModeAudio, c.editAudio ? 1 : 0);
        ASSERT_EQ(editMedia.totalFrames, c.clip.frames);
        EnterEditMode();
        editInMark.store(5);
        editOutMark.store(c.clip.frames - 1);
        editFrame.store(0);
        fireWireOutputOn.store(c.fireWire ? 1 : 0);
        play(c.fromInMark, c.stopAt);
        fireWireOutputOn.store(0);
        EXPECT_FALSE(rendererJoined());

        const std::vector<std::int32_t> heard = ReadWavData((audio / "out_01.wav").string());
        if (c.firstFrame < 0) {
            EXPECT_FALSE(fs::exists(audio / "out_01.wav"));
        } else {
            const std::size_t frames = heard.size() / 2;
            const std::int32_t perFrame = c.clip.samplesPerFrame;
            EXPECT_GE(frames, std::size_t((c.leastFrames * perFrame) * 99 / 100));
            EXPECT_LE(frames, std::size_t((c.mostFrames * perFrame) * 101 / 100));
            const std::int32_t first = c.firstFrame * perFrame;
            for (std::size_t i = 0; i < frames; ++i) {
                ASSERT_EQ(heard[2 * i], first + std::int32_t(i)) << i;
                ASSERT_EQ(heard[2 * i + 1], -(first + std::int32_t(i))) << i;
            }
        }
        // Nothing is left open or queued: the device opens, and closes at once.
        plat::WaveFormat f;
        f.avgBytesPerSec = 4 * 48000;
        plat::WaveOutH device = 0;
        ASSERT_EQ(plat::waveOutOpen(&device, 0, &f, 0, 0, plat::kCallbackNull), plat::kMmOk);
        EXPECT_EQ(plat::waveOutClose(device), plat::kMmOk);
        CloseVideoFile(false);
    }
}

TEST_F(EditSound, WithTheDeviceTakenThePicturesStillPlayToTheEnd) {
    ZV_NEEDS_FFMPEG();
    plat::WaveFormat f;
    f.avgBytesPerSec = 4 * 48000;
    plat::WaveOutH taken = 0;
    ASSERT_EQ(plat::waveOutOpen(&taken, 0, &f, 0, 0, plat::kCallbackNull), plat::kMmOk);
    viewerPrefs.editModeAudio = 1;
    ASSERT_EQ(OpenVideoOrImageFile(avi.path.c_str(), false), 0);
    EnterEditMode();
    editFrame.store(0);
    play(false, -1);
    EXPECT_EQ(editFrame.load(), std::uint32_t(avi.frames - 1));
    EXPECT_FALSE(rendererJoined());
    EXPECT_EQ(plat::waveOutClose(taken), plat::kMmOk);
}

}  // namespace
