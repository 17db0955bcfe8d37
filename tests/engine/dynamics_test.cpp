// The dynamics stage: the gate's ramps and hold, the compressor's targets,
// key listen, and gates and thresholds set above unity.
#include "engine/dynamics.h"

#include "engine/meter_collection.h"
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
