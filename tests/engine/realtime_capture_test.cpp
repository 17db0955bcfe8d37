// The same session played twice into the capture device: once by the manual
// clock with the disk stream, the mix and the wave-done service stepped by
// hand, once by the program's own worker threads against the wall clock. Both
// captured files must hold the same samples; should the real-time run begin at
// another offset, both are aligned at their first non-silent frame.
#include "source_fixture.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "app/preferences.h"
#include "app/threads.h"
#include "app/worker_threads.h"
#include "engine/mix_cycle.h"
#include "engine/wave_driver_model.h"
#include "mixer/mixer_params.h"
#include "platform/audio/audio_config.h"
#include "platform/audio/manual_clock.h"
#include "views/multitrack.h"
#include "play_settings.h"

namespace {

constexpr std::uint32_t kFrames = 1024;
constexpr std::uint32_t kRate = 48000;
constexpr std::uint32_t kSessionFrames = 70000;  // the end of the second file

// The 16-bit stereo samples of a capture file's data chunk.
std::vector<std::int16_t> capturedSamples(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> out;
    for (std::size_t at = 12; at + 8 <= b.size();) {
        std::uint32_t size = 0;
        std::memcpy(&size, &b[at + 4], 4);
        if (std::memcmp(&b[at], "data", 4) == 0) {
            out.resize(std::min<std::size_t>(size, b.size() - at - 8) / 2);
            std::memcpy(out.data(), &b[at + 8], out.size() * 2);
            break;
        }
        at += 8 + size + (size & 1);
    }
    return out;
}

std::size_t firstSound(const std::vector<std::int16_t>& s) {
    std::size_t i = 0;
    while (i + 1 < s.size() && s[i] == 0 && s[i + 1] == 0) i += 2;
    return i / 2;
}

class RealTimeCapture : public SourceTest {
protected:
    void SetUp() override {
        SourceTest::SetUp();
        UseTestPlaySettings(1, kFrames, kRate);
        InitMixer();
        ASSERT_EQ(AllocDeviceBuffers(), 0);
        // Two files on two tracks, the second overlapping the first's end.
        const std::string a = writeFile("a.wav", 1, kRate, 60000);
        const std::string b = writeFile("b.wav", 2, kRate, 40000);
        entry(0, 0, region(a, 0, 60000));
        entry(1, 30000, region(b, 0, 40000));
    }
    void TearDown() override {
        plat::setManualAudioClock(false);
        SourceTest::TearDown();
    }

    // A fresh capture folder and the play start at the top of the session.
    std::string startPlay(const std::string& name, bool manual) {
        const std::string capture = folder + "/" + name;
        std::filesystem::create_directories(capture);
        EXPECT_TRUE(plat::setAudioConfiguration("capture:" + capture));
        plat::setManualAudioClock(manual);
        engineRunning = 0;
        engineStopReason = kStopNone;
        mtCursor = MtCursorState{};
        mtMarks = MarkedArea{};
        EXPECT_EQ(StartMultiTrackPlay(kEngineMtPlay), 0);
        return capture + "/out_01.wav";
    }

    std::vector<std::int16_t> manualRender() {
        workerThreads[kTransportClockThread].busy = 0;
        const std::string file = startPlay("manual", true);
        for (std::uint32_t played = 0; played < kSessionFrames + 8 * kFrames; played += kFrames) {
            RefillSourceBuffers(-1, 1);  // the disk-stream thread's pass
            for (std::int32_t i = 0; i < 4; ++i) RunPlayMixCycles();
            plat::advanceAudioClock(kFrames);
            DrainWaveCallbackQueue();
            if (engineStopReason.load() != kStopNone) break;
        }
        EXPECT_EQ(engineStopReason.load(), kStopNone);
        RequestEngineStop();
        return capturedSamples(file);
    }

    // The program's threads as its start-up leaves them; the play runs on
    // the wave-done and mix threads while this one only watches the clock.
    std::vector<std::int16_t> realTimeRender(double* seconds, std::uint32_t* silent) {
        StartWorkerThreads();
        StartEngineThreads();
        const std::string file = startPlay("realtime", false);
        const auto start = std::chrono::steady_clock::now();
        const std::uint32_t want = kSessionFrames + 8 * kFrames;
        while (devicePlayedFrames.load() < want && engineStopReason.load() == kStopNone &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
            // Past the session's end silence is what should play.
            if (devicePlayedFrames.load() < kSessionFrames) *silent = std::max(*silent, silentBufferCount[0].load());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The play clock passing the session's end stops the engine once the
        // silence after it has played; any other stop is a fault.
        const std::int32_t reason = engineStopReason.load();
        EXPECT_TRUE(reason == kStopNone || (reason == kStopEndReached && devicePlayedFrames.load() >= kSessionFrames))
            << "stop reason " << reason << " after " << devicePlayedFrames.load() << " frames";
        // The stop as the main window takes it: a reason for the threads to
        // park on, then the stop itself.
        engineStopReason = kStopEndOfPlay;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        FinishEngineStop();
        StopWorkerThreads();
        return capturedSamples(file);
    }
};

}  // namespace

TEST_F(RealTimeCapture, RealTimePlayCapturesTheManualClockRender) {
    if (!std::getenv("ZV_REALTIME_TESTS")) GTEST_SKIP() << "set ZV_REALTIME_TESTS to run the real-time play";
    const std::vector<std::int16_t> manual = manualRender();
    double seconds = 0;
    std::uint32_t silent = 0;
    const std::vector<std::int16_t> live = realTimeRender(&seconds, &silent);
    const std::size_t m0 = firstSound(manual), r0 = firstSound(live);
    ASSERT_GE(manual.size() / 2, m0 + kSessionFrames);
    ASSERT_GE(live.size() / 2, r0 + kSessionFrames);
    std::uint32_t wrong = 0;
    for (std::size_t t = 0; t < kSessionFrames; ++t)
        for (std::size_t c = 0; c < 2; ++c)
            if (manual[2 * (m0 + t) + c] != live[2 * (r0 + t) + c] && wrong++ < 5)
                ADD_FAILURE() << "frame " << t << " side " << c << ": " << live[2 * (r0 + t) + c] << " want "
                              << manual[2 * (m0 + t) + c];
    std::printf("%u frames in %.2f s of real time; first sound at frame %zu (manual) and %zu (real time); "
                "most silent buffers in a row %u\n",
                kSessionFrames, seconds, m0, r0, silent);
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(silent, 0u);
}
