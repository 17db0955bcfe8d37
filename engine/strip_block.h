// The strip block every channel-strip stage works on in place, the Q20 gain
// arithmetic and level table they share, and the per-track words of the mix
// side that the key inputs read. The mix cycle publishes the block before it
// runs a channel's stages; nothing here allocates.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "engine/engine_buffers.h"

// One step of one channel: the frames, their count and bytes (always frames x 8),
// and the timeline position of the first frame. A stage that shortens the block
// rewrites both counts.
struct StripBlock {
    StereoFrame* frames = nullptr;
    std::uint32_t frameCount = 0;
    std::uint32_t byteCount = 0;
    std::uint32_t position = 0;
    std::int32_t channel = -1;
};
extern StripBlock stripBlock;

// Q20 factors: 0x100000 is unity.
inline constexpr std::uint32_t kUnityGain = 0x100000;
inline constexpr std::int32_t kFullScale = 8388607;

// Signed 64-bit product shifted right arithmetically (toward minus infinity);
// the low 32 bits are kept, as stages never clip.
inline std::int32_t ScaleQ20(std::int32_t sample, std::uint32_t gain) {
    return static_cast<std::int32_t>((std::int64_t{sample} * std::int64_t{gain}) >> 20);
}

// Nearest integer, ties to even, without a library call: adding 1.5 x 2^52
// leaves no fraction bits, so the sum rounds in the default mode. Exact for
// every magnitude below 2^51, far beyond any sample.
inline std::int32_t RoundToNearestEven(double y) {
    constexpr double kRounder = 6755399441055744.0;
    return static_cast<std::int32_t>(static_cast<std::int64_t>((y + kRounder) - kRounder));
}

// Level 0-400 in quarter decibels to its Q20 factor; 320 is unity, 0 silence.
extern const std::array<std::uint32_t, 401> GainTable;

// Mono modes 0-6 of a channel applied to any frames (the strip block or a key copy).
void ApplyMonoModeToFrames(StereoFrame* frames, std::uint32_t count, std::int32_t mode);

// Mix side of each input track's source ring: the next byte taken, and the
// track consumed to its end. The mix cycle moves them; key inputs only read.
// The disk side reads ringReadPos without a lock, so it is stored with release.
extern std::atomic<std::uint32_t> ringReadPos[48];
extern std::int32_t trackAtEnd[48];
