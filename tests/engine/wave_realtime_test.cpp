// The wave-device model against the wall clock: twelve stereo pairs on the null
// device, 48 kHz, 256-frame buffers, for a minute. A writer thread keeps every
// play ring ahead as the mix thread does and a service thread drains the
// callback queue as the wave-done thread does; no pair may play a silent
// buffer and the master's count must stay within one buffer of real time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "app/preferences.h"
#include "engine/engine_buffers.h"
#include "engine/engine_preparation.h"
#include "engine/mix_rings.h"
#include "engine/transport.h"
#include "engine/wave_driver_model.h"
#include "platform/audio/audio_config.h"
#include "platform/audio/manual_clock.h"

namespace {

TEST(WaveRealTime, TwelvePairsPlayAMinuteWithoutSilenceOrClockDrift) {
    if (!std::getenv("ZV_REALTIME_TESTS")) GTEST_SKIP() << "set ZV_REALTIME_TESTS to run the minute-long run";
    using Clock = std::chrono::steady_clock;
    constexpr std::uint32_t kRate = 48000, kFrames = 256, kBytes = kFrames * 4, kSeconds = 60;
    ASSERT_TRUE(plat::setAudioConfiguration("null"));
    plat::setManualAudioClock(false);
    prefs = PrefsRecord{};
    prefs.outPreloadBuffers = 4;
    for (std::int32_t d = 0; d < 12; ++d) {
        prefs.waveOutIds[d] = d, prefs.waveInIds[d] = -1;
        outputDeviceList[d] = d;
    }
    outputDeviceList[12] = -1;
    masterOutputDevice = 0;
    ASSERT_EQ(AllocDeviceBuffers(), 0);
    engineStopReason = kStopNone;
    engineRunning = 0;
    devicePlayedFrames = 0;
    outputDeviceBytes = kBytes;
    SetEngineBufferSizes(kFrames, kBytes, kFrames, kBytes);
    const std::uint32_t used = DevicePlayRingUsedBytes();
    auto fillAhead = [&] {
        for (std::int32_t d = 0; d < 12; ++d)
            while (RingLead(devicePlayWriteOffset[d], devicePlayReadOffset[d].load(std::memory_order_acquire), used) <
                   playAheadBytes) {
                std::memset(devicePlayRings[d] + devicePlayWriteOffset[d], 0x11, kBytes);
                devicePlayWriteOffset[d] = RingAdvance(devicePlayWriteOffset[d], kBytes, used);
            }
    };
    for (std::int32_t d = 0; d < 12; ++d) {
        devicePlayWriteOffset[d] = 0;
        devicePlayReadOffset[d] = 0;
        ASSERT_EQ(WaveOpenOutput(kRate, 16, d), 0) << d;
    }
    fillAhead();  // the preload

    std::atomic<bool> done{false};
    std::thread service([&] {
        while (!done.load()) {
            DrainWaveCallbackQueue();
            std::this_thread::sleep_for(std::chrono::microseconds(250));
        }
    });
    WavePrime(-1);
    const auto start = Clock::now();
    ASSERT_EQ(engineRunning.load(), 12);
    std::uint32_t silentSeen = 0, worstDrift = 0;
    // A silent count stays up until the next real buffer, over 5 ms later, so
    // a look every millisecond sees every one.
    while (Clock::now() - start < std::chrono::seconds(kSeconds) && engineStopReason.load() == kStopNone) {
        fillAhead();
        for (std::int32_t d = 0; d < 12; ++d) silentSeen = std::max(silentSeen, silentBufferCount[d].load());
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count() * kRate;
        const double played = devicePlayedFrames.load();
        worstDrift = std::max(worstDrift, static_cast<std::uint32_t>(std::abs(played - elapsed)));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double drift = devicePlayedFrames.load() - seconds * kRate;
    WaveStop(-1);
    done = true;
    service.join();
    engineRunning = 0;
    for (std::int32_t d = 0; d < 12; ++d) WaveCloseOutput(d);
    std::printf("12 pairs, %.2f s at %u Hz in %u-frame buffers: %u buffers on the master, drift at the end %.0f "
                "frames, worst %u frames, most silent buffers in a row %u\n",
                seconds, kRate, kFrames, devicePlayedBuffers[0].load(), drift, worstDrift, silentSeen);
    EXPECT_EQ(engineStopReason.load(), kStopNone);
    EXPECT_EQ(silentSeen, 0u);
    // The end figure is the clock's drift; the worst look also holds the
    // service thread's own delay and is printed for the record.
    EXPECT_LT(std::abs(drift), double{kFrames});
    outputDeviceList[0] = -1;
    FreeDeviceRings();
}

}  // namespace
