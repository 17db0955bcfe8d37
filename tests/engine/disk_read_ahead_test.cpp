// 48 tracks streaming from disk for 30 s in real time: a disk-stream loop
// refills with the underrun check on while a consumer takes 1024 frames per
// track at the pace of 48 kHz, as the mix side does. No underrun may occur;
// the figures (lowest ring fill, longest refill pass) are printed. It runs
// only where ZV_REALTIME_TESTS is set (its own CTest entry, label realtime,
// run alone), so the parallel suite neither waits for it nor is slowed by it.
// The load counters follow at the end.
#include "source_fixture.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/mix_cycle.h"
#include "engine/meters.h"
#include "engine/mix_stages.h"
#include "platform/base/time.h"

using StreamingRealTime = SourceTest;

// Under the thread sanitizer every access is instrumented and a refill pass
// takes ten times as long: that build plays an eighth of the run at an eighth
// of the pace, so the disk thread meets the same deadlines in the same time.
#if defined(__SANITIZE_THREAD__)
constexpr std::uint32_t kPaceDivider = 8;
#else
constexpr std::uint32_t kPaceDivider = 1;
#endif

TEST_F(StreamingRealTime, FortyEightTracksStreamForThirtySecondsWithoutUnderrun) {
    if (!std::getenv("ZV_REALTIME_TESTS")) GTEST_SKIP() << "set ZV_REALTIME_TESTS to run the thirty-second run";
    using Clock = std::chrono::steady_clock;
    constexpr std::uint32_t kRate = 48000;
    constexpr std::uint32_t kSeconds = 30;
    constexpr std::uint32_t kBlock = 1024;
    sessionSampleRate = kRate;
    engineSampleRate = kRate;
    SetResampleQuality(0, 2);
    // Eight files, a quarter of them at 44.1 kHz so their tracks convert.
    std::string files[8];
    for (std::uint32_t f = 0; f < 8; ++f) {
        const std::uint32_t rate = f % 4 == 3 ? 44100 : kRate;
        files[f] = writeFile("long" + std::to_string(f) + ".wav", f, rate, rate * (kSeconds + 2));
    }
    std::vector<std::int32_t> tracks;
    for (std::int32_t t = 0; t < 48; ++t) {
        const std::uint32_t f = static_cast<std::uint32_t>(t) % 8;
        const std::uint32_t rate = f % 4 == 3 ? 44100 : kRate;
        const std::uint32_t first = static_cast<std::uint32_t>(t) * 97;
        entry(t, 0, region(files[f], first, first + rate * kSeconds + rate));
        tracks.push_back(t);
    }
    std::copy(tracks.begin(), tracks.end(), activePlayTracks);
    activePlayTracks[48] = -1;
    activePlayTrackCount = 48;
    PositionTrackSources(0);
    const std::uint64_t missingBefore = sourceMissingFrames.load();
    RefillSourceBuffers(-1, 0);  // the preparation's two refills
    RefillSourceBuffers(-1, 0);
    engineState = kEngineMtPlay;

    std::atomic<bool> done{false};
    std::atomic<std::int64_t> longestPassUs{0};
    std::atomic<std::uint32_t> passes{0};
    std::thread disk([&] {
        while (!done.load()) {
            plat::sleepMs(1);
            const auto t0 = Clock::now();
            RefillSourceBuffers(-1, 1);
            const std::int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count();
            if (us > longestPassUs.load()) longestPassUs = us;
            ++passes;
        }
    });
    std::uint32_t lowestFill = kTrackSourceRingBytes;
    std::uint32_t shortBlocks = 0;
    const auto start = Clock::now();
    const std::uint32_t blocks = kRate * kSeconds / kBlock / kPaceDivider;
    for (std::uint32_t b = 0; b < blocks && engineStopReason.load() == kStopNone; ++b) {
        std::this_thread::sleep_until(
            start + std::chrono::microseconds(std::uint64_t(b + 1) * kBlock * 1000000 * kPaceDivider / kRate));
        for (std::int32_t t : tracks) {
            const std::uint32_t fill = TrackSourceRingFill(t);
            lowestFill = std::min(lowestFill, fill);
            if (fill < kBlock * 8) {
                ++shortBlocks;
                continue;
            }
            ringReadPos[t] = (ringReadPos[t] + kBlock * 8) % kTrackSourceRingBytes;
        }
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    done = true;
    disk.join();
    engineState = kEngineIdle;
    std::printf("48 tracks, %.2f s at %u Hz in %.2f s: lowest ring fill %u bytes (%.0f ms), longest refill pass %lld us, "
                "%u passes, %llu missing frames\n",
                double(kSeconds) / kPaceDivider, kRate, elapsed, lowestFill, lowestFill / 8.0 * 1000.0 / kRate,
                static_cast<long long>(longestPassUs.load()), passes.load(),
                static_cast<unsigned long long>(sourceMissingFrames.load() - missingBefore));
    EXPECT_EQ(engineStopReason.load(), kStopNone);
    EXPECT_EQ(shortBlocks, 0u);
    EXPECT_EQ(sourceMissingFrames.load(), missingBefore);
    EXPECT_LT(elapsed, kSeconds + 5.0);
}

TEST_F(SourceTest, LoadCountersFollowTheMixLoadAndTheLastRingExamined) {
    engineState = kEngineMtPlay;
    activePlayTrackCount = 2;
    struct Case {
        std::int32_t lastFill, ended;
        std::int32_t shown;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, 99, "99"},                                       // the last ring examined was empty
        {524288, 0, 50, "50"},
        {static_cast<std::int32_t>(kRefillThreshold), 0, 0, "00"},
        {0, 2, 0, "00"},                                        // every track has ended
        {-1, 0, 0, "00"},                                        // nothing examined yet this pass
    };
    for (const Case& c : cases) {
        lastRingFill = c.lastFill;
        endedSourceCount = c.ended;
        UpdateEngineLoadCounters();
        EXPECT_EQ(sourceBufferShown, c.shown) << c.lastFill;
        EXPECT_STREQ(sourceBufferText, c.text) << c.lastFill;
    }
    // Every 16th call: the first rise jumps, later ones climb by 1, falls drop by 1.
    ResetCpuLoadCounter();
    const std::int32_t measured[] = {40, 45, 30};
    const std::int32_t shown[] = {40, 41, 40};
    for (std::size_t i = 0; i < 3; ++i) {
        engineCpuLoad = measured[i];
        for (std::int32_t call = 0; call < 15; ++call) UpdateEngineLoadCounters();
        EXPECT_EQ(cpuLoadShown, i == 0 ? 0 : shown[i - 1]);
        UpdateEngineLoadCounters();
        EXPECT_EQ(cpuLoadShown, shown[i]);
    }
    EXPECT_STREQ(cpuLoadText, "40");
    engineCpuLoad = 0;
    ResetCpuLoadCounter();
    ResetSourceBufferCounter();
    EXPECT_STREQ(cpuLoadText, "00");
    EXPECT_STREQ(sourceBufferText, "00");
}

// The position-display thread updates the counters while the MultiTrack paint
// draws and resets them on the interface thread.
TEST_F(SourceTest, LoadCountersUpdateBesideThePaintThatDrawsThem) {
    engineState = kEngineMtPlay;
    activePlayTrackCount = 2;
    endedSourceCount = 0;
    engineCpuLoad = 40;
    std::atomic<bool> done{false};
    std::thread position([&done] {
        for (int pass = 0; pass < 2000; ++pass) {
            lastRingFill = 0;
            UpdateEngineLoadCounters();
        }
        done = true;
    });
    while (!done) {
        DrawCpuLoadCounter();
        DrawSourceBufferCounter();
        ResetCpuLoadCounter();
    }
    position.join();
    UpdateEngineLoadCounters();
    EXPECT_EQ(sourceBufferShown, 99);
    EXPECT_STREQ(sourceBufferText, "99");
    engineCpuLoad = 0;
    ResetCpuLoadCounter();
    ResetSourceBufferCounter();
    EXPECT_STREQ(cpuLoadText, "00");
}
