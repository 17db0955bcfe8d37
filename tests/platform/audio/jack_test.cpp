// A real device path: a JACK server with its dummy driver, started and
// stopped by the test, played and recorded through the RtAudio backend.
// Runs in real time, so only where ZV_REALTIME_TESTS is set (its own CTest
// entry, label realtime).

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "audio_fixture.h"
#include "tests/support/jack_server.h"
#include "tests/support/outside_programs.h"

using namespace audiotest;

namespace {

using jacktest::JackServer;

TEST(JackDevices, RtAudioPlaysAndRecordsAtTheServersPace) {
    if (!std::getenv("ZV_REALTIME_TESTS")) GTEST_SKIP() << "set ZV_REALTIME_TESTS to run against a JACK server";
    ZV_NEEDS_PROGRAM(zvtest::onPath("jackd"), "jackd");
    ASSERT_TRUE(plat::setManualAudioClock(false));
    JackServer server;
    ASSERT_GT(server.pid, 0);
    // The server is ready when RtAudio finds its devices; bounded wait.
    bool ready = false;
    for (int i = 0; i < 100 && !ready; ++i) {
        ready = plat::setAudioConfiguration("rtaudio:jack") && plat::waveOutDeviceCount() > 0 &&
                plat::waveInDeviceCount() > 0;
        if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(ready) << "no JACK devices within 10 s";
    plat::WaveCaps caps;
    ASSERT_EQ(plat::waveOutGetCaps(0, &caps), plat::kMmOk);
    EXPECT_NE(caps.productName[0], 0);

    auto f = pcm(16, 2);
    const std::uint32_t frames = 4800, count = 10;  // 100 ms buffers, one second
    Buffers played(count, frames * 4), recorded(count, frames * 4);
    Recorder outRec, inRec;
    plat::WaveOutH out = 0;
    plat::WaveInH in = 0;
    ASSERT_EQ(plat::waveOutOpen(&out, 0, &f, outRec.fn(), outRec.me(), plat::kCallbackFunction), plat::kMmOk);
    ASSERT_EQ(plat::waveInOpen(&in, 0, &f, inRec.fn(), inRec.me(), plat::kCallbackFunction), plat::kMmOk);
    plat::waveOutPause(out);
    for (std::uint32_t i = 0; i < count; ++i) {
        plat::waveOutPrepareHeader(out, &played.headers[i], sizeof(plat::WaveHeader));
        plat::waveOutWrite(out, &played.headers[i], sizeof(plat::WaveHeader));
        plat::waveInPrepareHeader(in, &recorded.headers[i], sizeof(plat::WaveHeader));
        plat::waveInAddBuffer(in, &recorded.headers[i], sizeof(plat::WaveHeader));
    }
    const auto start = std::chrono::steady_clock::now();
    plat::waveInStart(in);
    plat::waveOutRestart(out);
    while (outRec.done(plat::kWaveOutDone).size() < count &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    auto done = outRec.done(plat::kWaveOutDone);
    ASSERT_EQ(done.size(), count);
    for (std::uint32_t i = 0; i < count; ++i) EXPECT_EQ(done[i], &played.headers[i]);
    // Ten 100 ms buffers take a second at the server's pace: not faster.
    EXPECT_GT(seconds, 0.9);
    EXPECT_LT(seconds, 2.0);
    EXPECT_GE(inRec.done(plat::kWaveInData).size(), count - 2);
    plat::waveOutReset(out);
    plat::waveInReset(in);
    EXPECT_EQ(plat::waveOutClose(out), plat::kMmOk);
    EXPECT_EQ(plat::waveInClose(in), plat::kMmOk);
    ASSERT_TRUE(plat::setAudioConfiguration("null"));
}

}  // namespace
