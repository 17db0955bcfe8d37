// The Full mixer's fader and mute heard: the running program plays a session
// of one constant-level track into the manual-clock capture device while the
// test drags input 1's knob and clicks its mute by pointer; Ctrl-S saves each
// value, and the captured samples are the track's level times the gain table
// entry once the ramp is over, and silence from the mute ramp's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "app/interface_kit.h"
#include "app/locks.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "engine/engine_buffers.h"
#include "engine/engine_preparation.h"
#include "engine/mix_rings.h"
#include "engine/strip_block.h"
#include "engine/transport.h"
#include "engine/wave_driver_model.h"
#include "mixer/mixer_params.h"
#include "mixer/mixer_views.h"
#include "platform/audio/audio_config.h"
#include "platform/audio/manual_clock.h"
#include "platform/ui/window.h"
#include "tests/app/running_program.h"

namespace {

using namespace running;

constexpr std::int16_t kLeft = 9000, kRight = -7000;
constexpr std::uint32_t kUnity = 0x100000;

std::int32_t inputValue(std::int32_t param) {
    std::lock_guard<plat::Lock> hold(mixerViewLock);
    return mixerParams[0][param];
}

// One 16-bit sample of the track through the mute then the fader gain (Q20), as the device writes it.
std::int32_t heard(std::int16_t sample, std::uint32_t mute, std::uint32_t fader) {
    const std::int64_t once = (std::int64_t{sample} * 256 * mute) >> 20;
    return std::clamp(std::int32_t(((once * fader) >> 20) >> 8), -32767, 32767);
}

// The device buffers the test let play, and whether the mix kept up with each.
struct Clock {
    std::uint32_t buffers = 0;
    bool behind = false;
};
Clock played;

// Waits until the wave-done and mix threads have served the buffers played
// and topped the device ring up again, and the disk thread has the track's
// next buffers read; false when the engine stopped instead.
bool mixCaughtUp() {
    const std::int32_t d = masterOutputDevice;
    const TrackSourceRing& source = trackSourceRings[0];
    const auto sourceBytes = std::uint32_t((source.playRingEnd - source.playRing) * sizeof(StereoFrame));
    for (std::int32_t wait = 0; wait < 10000 && engineStopReason.load() == 0; ++wait) {
        const std::uint32_t used = DevicePlayRingUsedBytes();
        const std::uint32_t lead = (devicePlayWriteOffset[d].load() + used - devicePlayReadOffset[d].load()) % used;
        const std::uint32_t queued =
            sourceBytes == 0 ? 0 : (ringWritePos[0].load() + sourceBytes - ringReadPos[0].load()) % sourceBytes;
        const bool fed = sourceEnded[0].load() != 0 || queued >= 2 * deviceBufferFrames * sizeof(StereoFrame);
        if (devicePlayedBuffers[d].load() >= played.buffers && lead >= preloadCount * outputDeviceBytes && fed) return true;
        plat::sleepMs(1);
    }
    return false;
}

// Lets device buffers play one at a time, each only once the mix is ahead
// again: in real time the queued buffers give the mix thread that slack, and
// the capture holds exactly what the mix made whatever the machine's load.
void playBuffers(std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        played.behind = played.behind || !mixCaughtUp();
        plat::advanceAudioClock(deviceBufferFrames);
        ++played.buffers;
    }
    played.behind = played.behind || !mixCaughtUp();
}

TEST_F(RunningProgram, FullMixerDragsAndMuteAreHeardExactlyInTheCapture) {
    const std::string audioBefore = plat::audioConfiguration();
    fs::create_directories(folder / "capture");
    ASSERT_TRUE(plat::setAudioConfiguration("capture:" + (folder / "capture").string()));
    OwnProgramFolder own(folder / "program");
    const fs::path take = folder / "Level.wav";
    const fs::path session = folder / "Level.edl";
    writeFrames(take, std::vector<std::pair<std::int16_t, std::int16_t>>(4 * 44100, {kLeft, kRight}));
    start();
    ownUndoFolder();
    prefs.waveOutIds[0] = 0;
    std::snprintf(prefs.waveOutNames[0], sizeof prefs.waveOutNames[0], "Capture Out 01");
    plat::queueMessageBoxButton(kAnswerOk);
    WritePreferencesFile(1);
    plat::queueDialogPath(take.string());
    plat::postMessage(mainHwnd, plat::kMsgCommand, kMenuAddSoundFileToMt, 0);
    plat::testing::pumpUntilIdle();
    saveSessionAndShutDown(session);

    // The device buffer at which each change was made, and what it left.
    struct Step {
        const char* what;
        std::uint32_t atBuffer;
        std::int32_t value, saved;
    };
    static std::vector<Step> steps;
    static const fs::path* sessionFile;
    static std::int32_t playState, stoppedState;
    steps.clear();
    played = Clock{};
    sessionFile = &session;
    playState = stoppedState = -1;
    runProgram({session.string()}, [] {
        if (!plat::setManualAudioClock(true)) return;
        if (!plat::isWindowVisible(fullMixerView.hwnd)) plat::sendMessage(mainHwnd, plat::kMsgCommand, 40004, 0);
        plat::testing::pumpUntilIdle();
        const MixerViewState& v = fullMixerView;
        // Input 1's knob at 0 dB stands 79 pixels up the travel that ends at row 578.
        plat::Point knob{v.stripOriginX + 13, v.stripOriginY + 578 - 79 - v.scrollY};
        plat::Point mute{v.stripOriginX + 19, v.stripOriginY + 442 - v.scrollY};
        plat::clientToScreen(v.hwnd, knob);
        plat::clientToScreen(v.hwnd, mute);
        plat::testing::pressKey(plat::kVkSpace);
        plat::testing::pumpUntilIdle();
        playState = engineState.load();
        if (playState != kEngineMtPlay) return;
        playBuffers(2);
        auto drag = [](plat::Point from, std::int32_t dy) {
            plat::testing::pointerMoveTo(from);
            plat::testing::pointerDown(from);
            plat::testing::pumpUntilIdle();
            plat::testing::pointerMoveTo({from.x, from.y + dy});
            plat::testing::pumpUntilIdle();
            plat::testing::pointerUp({from.x, from.y + dy});
            plat::testing::pumpUntilIdle();
        };
        auto saved = [](const char* what, std::int32_t param) {
            pressCtrlS();
            steps.push_back({what, played.buffers, inputValue(param), savedMixerWord(*sessionFile, param)});
            playBuffers(8);
        };
        drag(knob, -7);
        saved("up 7", kInParamFader);
        drag({knob.x, knob.y - 7}, 28);
        saved("down 28", kInParamFader);
        plat::testing::clickAt(mute);
        plat::testing::pumpUntilIdle();
        saved("mute", kInParamMute);
        plat::testing::pressKey(plat::kVkSpace);
        // The mix thread rests until a buffer plays: it hears the stop on the next one.
        for (std::int32_t i = 0; i < 500 && engineState.load() != kEngineIdle; ++i) {
            plat::advanceAudioClock(deviceBufferFrames);
            plat::testing::pumpUntilIdle();
            plat::sleepMs(2);
        }
        stoppedState = engineState.load();
    });
    plat::setManualAudioClock(false);
    plat::setAudioConfiguration(audioBefore);

    ASSERT_EQ(playState, kEngineMtPlay);
    EXPECT_EQ(stoppedState, kEngineIdle);
    EXPECT_FALSE(played.behind) << "the mix did not keep up with a buffer";
    for (const plat::DialogRequest& r : plat::takeDialogRequests()) ADD_FAILURE() << "asked: " << r.title << r.text;
    ASSERT_EQ(steps.size(), 3u);
    const std::int32_t wanted[] = {332, 272, 1};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].value, wanted[i]) << steps[i].what;
        EXPECT_EQ(steps[i].saved, wanted[i]) << steps[i].what;
    }

    // Each change is heard once the buffers mixed before it have played, as a
    // ramp from the frame where it starts: the fader over its 1000-frame
    // length, the mute by unity / 200 a frame. Between ramps every frame is
    // the track's level times the settled gains exactly.
    const std::vector<std::pair<std::int32_t, std::int32_t>> out = framesOfCapture(folder / "capture" / "out_01.wav");
    const std::uint32_t frames = deviceBufferFrames;
    ASSERT_GE(out.size(), std::size_t{frames} * (steps.back().atBuffer + 8));
    struct Ramp {
        std::uint32_t fader[2], mute[2], length;
    } ramps[] = {{{GainTable[320], GainTable[332]}, {kUnity, kUnity}, 1000},
                 {{GainTable[332], GainTable[272]}, {kUnity, kUnity}, 1000},
                 {{GainTable[272], GainTable[272]}, {kUnity, 0}, 200}};
    auto level = [](std::uint32_t fader, std::uint32_t mute) {
        return std::make_pair(heard(kLeft, mute, fader), heard(kRight, mute, fader));
    };
    std::uint32_t latency = 0, settled = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].what);
        const Ramp& r = ramps[i];
        const bool mute = r.mute[0] != r.mute[1];
        const std::uint32_t from = mute ? r.mute[0] : r.fader[0], to = mute ? r.mute[1] : r.fader[1];
        const auto before = level(r.fader[0], r.mute[0]);
        std::uint32_t start = std::max(settled, frames * steps[i].atBuffer);
        while (start < out.size() && out[start] == before) ++start;
        ASSERT_LT(start, out.size()) << "never heard";
        --start;  // the ramp's first frame still has the old gain
        if (i == 0) latency = start - frames * steps[i].atBuffer;
        EXPECT_EQ(start - frames * steps[i].atBuffer, latency) << "heard later than the first change";
        // The gain of each ramp frame as the stage steps it, ending on the target.
        const std::uint32_t magnitude = mute ? kUnity / r.length : (from > to ? from - to : to - from) / r.length;
        const std::int64_t step = std::int64_t{std::max<std::uint32_t>(magnitude, 1)} * (to < from ? -1 : 1);
        std::int64_t gain = from;
        std::uint32_t f = start;
        for (; gain != to; ++f) {
            const auto g = std::uint32_t(gain);
            ASSERT_EQ(out[f], mute ? level(r.fader[1], g) : level(g, kUnity)) << "ramp frame " << f - start;
            gain += step;
            if ((step > 0 && gain > to) || (step < 0 && gain < to)) gain = to;
        }
        if (mute) {
            EXPECT_EQ(f - start, 201u) << "silence from the ramp's frame 202";
        }
        settled = f;
        const std::uint32_t end = i + 1 < steps.size() ? frames * steps[i + 1].atBuffer + latency : std::uint32_t(out.size());
        const auto after = level(r.fader[1], r.mute[1]);
        std::uint32_t exact = 0;
        for (std::uint32_t g = f; g < end; ++g) exact += out[g] == after;
        EXPECT_EQ(exact, end - f) << after.first << " " << after.second;
    }
    EXPECT_LE(latency, 2 * preloadCount * frames);
    for (std::uint32_t f = 0; f < frames * steps[0].atBuffer + latency; ++f)
        ASSERT_EQ(out[f], std::make_pair(std::int32_t{kLeft}, std::int32_t{kRight})) << f;
}

}  // namespace
