// A feeder's write into a sum ring stores what lies past the high water
// instead of zeroing it first: the ring must end up exactly as zeroing and
// adding leave it, wherever the span lies against the read offset, the high
// water and the ring's end.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/mix_rings.h"

namespace {

constexpr std::uint32_t kFrames = 64;

std::vector<StereoFrame> pattern(std::uint32_t n, std::uint32_t seed) {
    std::vector<StereoFrame> f(n);
    for (StereoFrame& x : f) {
        seed = seed * 1664525u + 1013904223u;
        x = {static_cast<std::int32_t>(seed), static_cast<std::int32_t>(seed * 7u)};
    }
    return f;
}

TEST(MixRings, StoringPastTheHighWaterLeavesWhatZeroingAndAddingLeave) {
    struct Case {
        const char* what;
        std::uint32_t read, highWater, offset, count;  // frames
    } cases[] = {
        {"all below the high water", 4, 40, 10, 20},
        {"ending on the high water", 4, 40, 20, 20},
        {"straddling the high water", 4, 30, 20, 20},
        {"starting on the high water", 4, 30, 30, 20},
        {"a gap above the high water", 4, 10, 20, 20},
        {"nothing written yet", 8, 8, 8, 30},
        {"wrapping at the ring's end", 40, 60, 50, 30},
        {"high water past the ring's end", 40, 6, 50, 30},
        {"a gap across the ring's end", 40, 60, 2, 20},
        {"a span longer than the lead left", 30, 20, 10, 60},
    };
    for (const Case& c : cases) {
        std::vector<StereoFrame> plain = pattern(kFrames, 3), fused = plain;
        const std::vector<StereoFrame> block = pattern(c.count, 11);
        SumRing a{plain.data(), plain.data() + kFrames, kFrames * 8, c.read * 8, c.highWater * 8};
        SumRing b{fused.data(), fused.data() + kFrames, kFrames * 8, c.read * 8, c.highWater * 8};
        ExtendRingHighWater(a, c.offset * 8, c.count * 8);
        AddFramesToRing(a, c.offset * 8, block.data(), c.count);
        AddFramesIntoRing(b, c.offset * 8, block.data(), c.count);
        EXPECT_EQ(b.highWater, a.highWater) << c.what;
        for (std::uint32_t i = 0; i < kFrames; ++i) {
            EXPECT_EQ(fused[i].left, plain[i].left) << c.what << " frame " << i;
            EXPECT_EQ(fused[i].right, plain[i].right) << c.what << " frame " << i;
        }
    }
}

}  // namespace
