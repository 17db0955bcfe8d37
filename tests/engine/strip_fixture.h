// A channel strip on its own: the engine rate, an input channel's engine values
// at their defaults, and a block published as the strip block.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <cstdint>
#include <vector>

#include "engine/strip_block.h"
#include "engine/transport.h"
#include "mixer/mixer_params.h"

// The tests work directly on the global parameters of one channel and on the global strip block,
// so SetUp writes every parameter anew.
class StripFixture : public ::testing::Test {
protected:
    static constexpr std::int32_t kChannel = 0;

    void SetUp() override {
        engineSampleRate = 44100;
        engineStopReason = 0;
        std::int32_t* p = mixerEngineParams[kChannel];
        for (std::int32_t i = 0; i < kChannelParams; ++i) p[i] = 0;
        const std::int32_t bandFrequencies[5] = {13, 33, 103, 133, 193};  // bands 1-5
        for (std::int32_t band = 1; band <= 5; ++band) {
            // The bands lie in groups of three, the highest first: band 5 starts at 5 and band 1
            // at 17, which fills 5 to 19.
            const std::int32_t at = 5 + 3 * (5 - band);
            p[at] = 14;
            p[at + 1] = bandFrequencies[band - 1];
            p[at + 2] = 30;
        }
        p[20] = 193;
        p[21] = 13;
        p[31] = 48;
        p[33] = 320;
        p[36] = 48;
        p[37] = 2;
        p[38] = 320;
        p[39] = 320;
    }

    // Returns a reference, so a test can set the engine value by assignment.
    std::int32_t& param(std::int32_t number) { return mixerEngineParams[kChannel][number]; }

    // The strip block points into the vector without owning it. The vector must outlive the
    // processing and must not be resized meanwhile. A frame counts 8 bytes.
    void publish(std::vector<StereoFrame>& frames, std::uint32_t position = 0) {
        stripBlock.frames = frames.data();
        stripBlock.frameCount = static_cast<std::uint32_t>(frames.size());
        stripBlock.byteCount = stripBlock.frameCount * 8;
        stripBlock.position = position;
        stripBlock.channel = kChannel;
    }

    // The default amplitude is 2^23 - 1, the largest 24-bit sample. The fixed 44100 matches the
    // engine rate from SetUp.
    static std::vector<StereoFrame> sine(double hz, std::uint32_t frames, double amplitude = 8388607.0) {
        std::vector<StereoFrame> out(frames);
        for (std::uint32_t i = 0; i < frames; ++i) {
            const auto v = static_cast<std::int32_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * i / 44100.0)));
            out[i] = {v, v};
        }
        return out;
    }
};
