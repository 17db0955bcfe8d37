// The dynamics stage: the gate's ramps and hold, the ducking gate at its
// floor, the compressor's targets, key listen, gates and thresholds set above
// unity, and the whole-run paths against the frame-by-frame one.
#include "engine/dynamics.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "engine/meter_collection.h"
#include "engine/vector_loops.h"
#include "tests/engine/strip_fixture.h"

namespace {

class DynamicsTest : public StripFixture {
protected:
    void SetUp() override {
        StripFixture::SetUp();
        ResetChannelMeters(0);
    }
    std::int32_t queuedGrRecords() const {
        return static_cast<std::int32_t>(grMeterQueues[kChannel].writeOffset.load() / 8);
    }
};

std::vector<StereoFrame> Constant(std::int32_t value, std::uint32_t frames) {
    return std::vector<StereoFrame>(frames, StereoFrame{value, value});
}

// Keyed by itself: ten frames at full scale open the gate, then quiet frames of
// exactly 0x100000 show the gate gain itself.
TEST_F(DynamicsTest, GateOpensInFourFramesAndFallsAfterTheHold) {
    param(kDynParamGateOn) = 1;
    param(kDynParamGateAttack) = 0;
    param(kDynParamGateRelease) = 0;
    param(kDynParamGateFloor) = 0;
    param(kDynParamGateThreshold) = 320;  // level 8388607
    SetupChannelDynamics(kChannel);
    std::vector<StereoFrame> block = Constant(8388607, 10);
    const std::vector<StereoFrame> quiet = Constant(0x100000, 1000);
    block.insert(block.end(), quiet.begin(), quiet.end());
    publish(block);
    ProcessChannelDynamics(kChannel);

    struct Case {
        std::uint32_t frame;
        std::int32_t sample;
    };
    const Case cases[] = {
        {0, 0},          {1, 0},  // the key frame and the first ramp frame scale by the floor
        {2, 2097151},    {3, 4194303},  {4, 6291455},  {5, 8388607}, {9, 8388607},
        {10, 0x100000},  {891, 0x100000},  // 882 frames of hold
        {892, 0xF0000},  {893, 0xE0000},   {906, 0x10000}, {907, 0}, {1009, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(c.sample, block[c.frame].left);
        EXPECT_EQ(c.sample, block[c.frame].right);
    }
}

// Keyed by itself at 2^22 (each sample shows four times the gain), then by
// quiet frames of exactly 0x100000 (the gain itself): the ducking gate closes
// in four frames, stays at its floor while the key is loud, and after the
// hold rises again by the release step.
TEST_F(DynamicsTest, DuckingGateStaysAtItsFloorWhileTheKeyIsLoud) {
    param(kDynParamGateOn) = 1;
    param(kDynParamGateReverse) = 1;
    param(kDynParamGateAttack) = 0;
    param(kDynParamGateRelease) = 0;
    param(kDynParamGateFloor) = 240;
    param(kDynParamGateThreshold) = 280;
    const std::int32_t floor = static_cast<std::int32_t>(GainTable[240]);
    struct Case {
        std::uint32_t frame;
        std::int32_t sample;
    };
    const Case cases[] = {
        {0, 4194304},        {1, 4194304},   {2, 3145728}, {3, 2097152}, {4, 1048576},  // closing
        {5, floor * 4},      {99, floor * 4},                                            // ducked, key loud
        {100, floor},        {981, floor},                                               // 882 frames of hold
        {982, floor + 0x10000}, {983, floor + 0x20000},
    };
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "whole runs" : "frame by frame");
        dynamicsFastPaths.store(fast);
        SetupChannelDynamics(kChannel);
        std::vector<StereoFrame> block = Constant(4194304, 100);
        const std::vector<StereoFrame> quiet = Constant(0x100000, 1000);
        block.insert(block.end(), quiet.begin(), quiet.end());
        publish(block);
        ProcessChannelDynamics(kChannel);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.frame);
            EXPECT_EQ(c.sample, block[c.frame].left);
            EXPECT_EQ(c.sample, block[c.frame].right);
        }
    }
    dynamicsFastPaths.store(true);
}

// A signal that makes every state come and go: tone bursts swelling from
// silence to beyond full scale, long one-signed stretches that span blocks,
// exact zeros, the most negative word, and a noisy tail.
std::vector<StereoFrame> Programme(std::uint32_t frames) {
    std::vector<StereoFrame> out(frames);
    std::uint32_t noise = 12345;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double swell = std::sin(2 * std::numbers::pi * i / 9000.0);
        const double tone = std::sin(2 * std::numbers::pi * (i % 5000 < 2500 ? 330.0 : 55.0) * i / 44100.0);
        double l = 9000000.0 * swell * swell * swell * tone;
        double r = 7000000.0 * swell * std::sin(2 * std::numbers::pi * 1200.0 * i / 44100.0);
        if (i % 7000 > 6000) l = r = 0.0;
        if (i % 11000 > 10500) l = r = 3000000.0;  // one-signed, at times longer than a block
        noise = noise * 1664525u + 1013904223u;
        if (i > frames - 3000) r += static_cast<std::int32_t>(noise >> 8) - 8388608;
        out[i] = {static_cast<std::int32_t>(l), static_cast<std::int32_t>(r)};
    }
    out[frames / 3].left = INT32_MIN;
    out[frames / 2].right = INT32_MIN;
    return out;
}

// The gate's settled stretches and the compressor's half-waves taken whole,
// on the baseline and the wide loops, give what the frame-by-frame path gives:
// every sample, the running state and the gain-reduction records.
TEST_F(DynamicsTest, WholeRunsGiveTheSamplesOfTheFrameByFramePath) {
    struct Case {
        const char* name;
        std::int32_t gate, reverse, floor, threshold, attack, release;
        std::int32_t comp, compThreshold, ratio, compAttack, compRelease;
        std::int32_t keyEqLo, keyEqHi, gain;
    };
    const Case cases[] = {
        {"gate, floor silence, fast steps", 1, 0, 0, 250, 0, 0, 0, 320, 2, 0, 0, 0, 0, 320},
        {"gate, -20 dB floor, slow steps", 1, 0, 240, 270, 10, 20, 0, 320, 2, 0, 0, 0, 0, 320},
        {"gate, floor at unity", 1, 0, 320, 270, 3, 4, 0, 320, 2, 0, 0, 0, 0, 300},
        {"gate keyed through both filters", 1, 0, 200, 260, 2, 8, 0, 320, 2, 0, 0, 13, 103, 330},
        {"gate, threshold never reached", 1, 0, 160, 400, 2, 8, 0, 320, 2, 0, 0, 0, 0, 320},
        {"gate, threshold at the bottom", 1, 0, 160, 0, 2, 8, 0, 320, 2, 0, 0, 0, 0, 320},
        {"ducking gate", 1, 1, 220, 270, 1, 5, 0, 320, 2, 0, 0, 0, 0, 320},
        {"ducking gate to silence", 1, 1, 0, 250, 0, 0, 0, 320, 2, 0, 0, 0, 0, 320},
        {"compressor Inf, attack and release 0", 0, 0, 0, 320, 0, 0, 1, 280, 20, 0, 0, 0, 0, 320},
        {"compressor 3:1, slow", 0, 0, 0, 320, 0, 0, 1, 270, 2, 5, 30, 0, 0, 300},
        {"compressor keyed through a low-pass", 0, 0, 0, 320, 0, 0, 1, 260, 8, 20, 10, 0, 60, 320},
        {"gate and compressor", 1, 0, 240, 260, 2, 20, 1, 280, 2, 5, 30, 0, 0, 330},
        {"gate to silence and compressor", 1, 0, 0, 250, 1, 3, 1, 270, 2, 3, 10, 0, 0, 320},
        {"ducking gate and compressor", 1, 1, 200, 290, 4, 2, 1, 250, 12, 1, 3, 21, 0, 320},
    };
    const std::uint32_t lengths[] = {1, 3, 4, 5, 17, 64, 1000, 2048, 4096, 333, 8000, 7};
    std::uint32_t total = 0;
    for (std::uint32_t n : lengths) total += n;
    const std::vector<StereoFrame> input = Programme(total);
    struct Run {
        std::vector<StereoFrame> out;
        ChannelDynamics state;
        GrMeterQueue queue;
    };
    const auto run = [&](const Case& c, bool fast, bool wide) {
        dynamicsFastPaths.store(fast);
        engineWideVectors.store(wide);
        param(kDynParamGateOn) = c.gate;
        param(kDynParamGateReverse) = c.reverse;
        param(kDynParamGateFloor) = c.floor;
        param(kDynParamGateThreshold) = c.threshold;
        param(kDynParamGateAttack) = c.attack;
        param(kDynParamGateRelease) = c.release;
        param(kDynParamCompOn) = c.comp;
        param(kDynParamCompThreshold) = c.compThreshold;
        param(kDynParamCompRatio) = c.ratio;
        param(kDynParamCompAttack) = c.compAttack;
        param(kDynParamCompRelease) = c.compRelease;
        param(kDynParamKeyEqLo) = c.keyEqLo;
        param(kDynParamKeyEqHi) = c.keyEqHi;
        param(kDynParamGain) = c.gain;
        ResetChannelMeters(0);
        SetupChannelDynamics(kChannel);
        auto result = std::make_unique<Run>();
        result->out = input;
        std::uint32_t at = 0;
        for (std::uint32_t n : lengths) {
            if (at > 4000 && at < 8000) {
                // Slower releases while running: a release already running keeps its pace.
                param(kDynParamGateRelease) = std::min(73, c.release + 30);
                param(kDynParamCompRelease) = std::min(73, c.compRelease + 30);
                ApplyDynamicsValueChange(kChannel, kDynParamGateRelease);
                ApplyDynamicsValueChange(kChannel, kDynParamCompRelease);
            }
            std::vector<StereoFrame> block(result->out.begin() + at, result->out.begin() + at + n);
            publish(block, at);
            ProcessChannelDynamics(kChannel);
            std::copy(block.begin(), block.end(), result->out.begin() + at);
            at += n;
        }
        result->state = channelDynamics[kChannel];
        std::memcpy(result->queue.records, grMeterQueues[kChannel].records, sizeof result->queue.records);
        result->queue.writeOffset.store(grMeterQueues[kChannel].writeOffset.load());
        return result;
    };
    const bool originalWide = engineWideVectors.load();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto want = run(c, false, false);
        ASSERT_NE(0, std::memcmp(want->out.data(), input.data(), input.size() * sizeof(StereoFrame)))
            << "the case moves the signal";
        for (const bool wide : {false, true}) {
            SCOPED_TRACE(wide ? "wide" : "baseline");
            const auto got = run(c, true, wide && originalWide);
            for (std::size_t i = 0; i < input.size(); ++i) {
                ASSERT_EQ(want->out[i].left, got->out[i].left) << "frame " << i;
                ASSERT_EQ(want->out[i].right, got->out[i].right) << "frame " << i;
            }
            EXPECT_EQ(0, std::memcmp(&want->state, &got->state, sizeof want->state)) << "running state";
            EXPECT_EQ(want->queue.writeOffset.load(), got->queue.writeOffset.load());
            EXPECT_EQ(0, std::memcmp(want->queue.records, got->queue.records, sizeof want->queue.records));
        }
    }
    dynamicsFastPaths.store(true);
    engineWideVectors.store(originalWide);
}

TEST_F(DynamicsTest, CompressorTargetFollowsRatioAboveThreshold) {
    param(kDynParamCompOn) = 1;
    param(kDynParamCompThreshold) = 240;  // -20 dB
    SetupChannelDynamics(kChannel);
    const std::int64_t t = channelDynamics[kChannel].compThresholdLevel;
    ASSERT_EQ((std::int64_t{GainTable[240]} * 8388607) >> 20, t);
    const std::int64_t p = 4 * t;
    struct Case {
        const char* name;
        std::int32_t ratio;
        std::int64_t target;
    };
    const Case cases[] = {
        {"Inf", 20, t * 0x100000 / p},
        {"2", 1, t * 0x100000 / (t + (p - t) * 512 / 1024)},
        {"70", 19, t * 0x100000 / (t + (p - t) * 1009 / 1024)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        param(kDynParamCompRatio) = c.ratio;
        SetupChannelDynamics(kChannel);
        std::vector<StereoFrame> block = Constant(static_cast<std::int32_t>(p), 256);
        block.push_back({-1, -1});  // closes the positive half-wave
        publish(block);
        ProcessChannelDynamics(kChannel);
        EXPECT_EQ(c.target, channelDynamics[kChannel].compTarget[0]);
        EXPECT_EQ(c.target, channelDynamics[kChannel].compTarget[1]);
        EXPECT_LT(block[255].left, p) << "the gain moved toward the target";
    }
}

TEST_F(DynamicsTest, KeyListenReplacesTheAudioAndWritesNoGainReduction) {
    struct Case {
        std::int32_t keyListen;
        bool recordsExpected;
    };
    for (const Case c : {Case{1, false}, Case{0, true}}) {
        SCOPED_TRACE(c.keyListen);
        ResetChannelMeters(0);
        param(kDynParamGateOn) = param(kDynParamCompOn) = 1;
        param(kDynParamKeyListen) = c.keyListen;
        param(kDynParamKeyEqHi) = 103;  // 1000 Hz low-pass on the key
        SetupChannelDynamics(kChannel);
        std::vector<StereoFrame> block = sine(8000.0, 4096, 4000000.0);
        const std::vector<StereoFrame> input = block;
        publish(block);
        ProcessChannelDynamics(kChannel);
        EXPECT_EQ(c.recordsExpected, queuedGrRecords() > 0);
        EXPECT_EQ(-1, grMeterQueues[kChannel].records[grMeterQueues[kChannel].writeOffset.load() / 4]);
        if (c.keyListen == 1) {
            // An 8 kHz sine through a 1 kHz low-pass comes out far smaller.
            std::int64_t peak = 0;
            for (std::uint32_t i = 2048; i < block.size(); ++i) peak = std::max<std::int64_t>(peak, std::llabs(block[i].left));
            EXPECT_LT(peak, 4000000 / 4);
            EXPECT_GT(peak, 0);
        }
    }
}

// Floors and thresholds set above 0 dB size their steps as 0 dB does instead
// of wrapping the unsigned arithmetic into huge steps.
TEST_F(DynamicsTest, FloorsAndThresholdsAboveUnityDoNotWrap) {
    struct Case {
        std::int32_t level;
        std::int32_t attack;
    };
    const Case cases[] = {{320, 10}, {360, 10}, {400, 10}, {400, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        param(kDynParamGateOn) = param(kDynParamCompOn) = 1;
        param(kDynParamGateFloor) = c.level;
        param(kDynParamGateRelease) = 10;
        param(kDynParamGateAttack) = param(kDynParamCompAttack) = c.attack;
        param(kDynParamCompThreshold) = c.level;
        param(kDynParamCompRatio) = 20;
        SetupChannelDynamics(kChannel);
        const ChannelDynamics& d = channelDynamics[kChannel];
        EXPECT_EQ(0x100000u, d.gateFloorGain);
        EXPECT_EQ(0x100000u, d.compReductionFloor);
        EXPECT_EQ(c.attack == 0 ? 0x40000u : 1u, d.gateAttackStep);
        EXPECT_EQ(1u, d.gateReleaseStep);
        EXPECT_EQ(c.attack == 0 ? 8u : 1u, d.compAttackStep);
        EXPECT_EQ(1u, d.compReleaseStep);
        // Nothing below full scale reaches a threshold at or above it, and a
        // gate whose floor is unity never attenuates.
        std::vector<StereoFrame> block = sine(440.0, 2048, 8000000.0);
        const std::vector<StereoFrame> input = block;
        publish(block);
        ProcessChannelDynamics(kChannel);
        for (std::size_t i = 0; i < block.size(); ++i) ASSERT_EQ(input[i].left, block[i].left) << i;
    }
}

// A slow attack over a small range still moves: a step of 0 would leave the
// gate opening for ever, deaf to its key.
TEST_F(DynamicsTest, GateStepsAreNeverZero) {
    param(kDynParamGateFloor) = 319;
    param(kDynParamGateAttack) = 120;   // 2000 ms
    param(kDynParamGateRelease) = 73;   // 3980 ms
    SetupChannelDynamics(kChannel);
    EXPECT_EQ(1u, channelDynamics[kChannel].gateAttackStep);
    EXPECT_EQ(1u, channelDynamics[kChannel].gateReleaseStep);
}

}  // namespace
