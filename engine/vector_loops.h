// The engine's widest per-sample loops, written so the compiler vectorises
// them: built once for the amd64 baseline and once for AVX2 (the sends also
// for AVX-512), the widest the processor has chosen at start-up. Every build
// gives the same samples to the bit; tests run the mix through each.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/engine_buffers.h"

// Set at start-up from the processor; tests clear it to run the baseline loops.
extern std::atomic<bool> engineWideVectors;
// AVX-512 for the one-pass sends and the packed peaks, taken only with
// engineWideVectors; tests clear it to run the AVX2 loops.
extern std::atomic<bool> engineWidestVectors;

// Adds each frame scaled by level and then by the side's pan gain (Q20, as
// ScaleQ20 does it twice) into `to`, with wrap-around sums.
void AddScaledFrames(StereoFrame* to, const StereoFrame* from, std::uint32_t frames, std::uint32_t level,
                     std::uint32_t left, std::uint32_t right);
// One block added into several places in one pass, each as AddScaledFrames
// adds it; every destination holds `frames` frames without wrapping.
inline constexpr std::uint32_t kMaxScaledDestinations = 6;
struct ScaledDestination {
    StereoFrame* to;
    std::uint32_t level, left, right;
    bool fresh = false;  // nothing summed there yet: the scaled frames are stored, not added
};
void AddScaledFramesToEach(const StereoFrame* from, std::uint32_t frames, const ScaledDestination* each,
                           std::uint32_t count);
// Adds each frame into `to` with wrap-around sums.
void AddFrames(StereoFrame* to, const StereoFrame* from, std::uint32_t frames);
// The device formats of a block: 16-bit samples are bits 8-23 of each sample,
// with softClip the sample shifted down 8 and limited to -32767..32767;
// 24-bit words are the samples, with softClip limited to -8388607..8388607.
void FramesToDevice16(const StereoFrame* from, std::int16_t* to, std::uint32_t frames, bool softClip);
void FramesToDevice24(const StereoFrame* from, std::int32_t* to, std::uint32_t frames, bool softClip);
// Each word shifted left by 8, so a 24-bit range fills its top.
void ShiftWordsUp8(std::int32_t* words, std::uint32_t count);
// Scales side 0 (left), 1 (right) or any other (both) of each frame by gain.
void ScaleFrameSides(StereoFrame* frames, std::uint32_t count, std::uint32_t gain, std::int32_t side);
// Scales the left side of each frame by left and the right by right.
void ScaleFramePair(StereoFrame* frames, std::uint32_t count, std::uint32_t left, std::uint32_t right);
// The largest magnitude on each side of the frames (2^31 for the most
// negative sample).
void PeakMagnitudes(const StereoFrame* frames, std::uint32_t count, std::uint32_t& left, std::uint32_t& right);
// The largest magnitudes of packed 24-bit little-endian samples, alternately
// left and right for two channels, all left for one; reads only the
// samples' own bytes.
void PeakMagnitudes24(const std::uint8_t* data, std::uint32_t samples, std::uint32_t channels, std::uint32_t& left,
                      std::uint32_t& right);
// The converter's filter sums of both sides. Short filters sum tap after tap,
// where lanes would cost more than they save; from kLaneFilterTaps on, sums
// of every fourth tap joined as (0 + 1) + (2 + 3), then the taps past the
// last whole four in order. The same numbers on every instruction set.
inline constexpr std::uint32_t kLaneFilterTaps = 16;
void FilterDotPairLanes(const std::int32_t* left, const std::int32_t* right, const double* coefficients,
                        std::uint32_t taps, double& leftSum, double& rightSum);
inline void FilterDotPair(const std::int32_t* left, const std::int32_t* right, const double* coefficients,
                          std::uint32_t taps, double& leftSum, double& rightSum) {
    if (taps >= kLaneFilterTaps) {
        FilterDotPairLanes(left, right, coefficients, taps, leftSum, rightSum);
        return;
    }
    double l = 0.0, r = 0.0;
    for (std::uint32_t k = 0; k < taps; ++k) {
        l += left[k] * coefficients[k];
        r += right[k] * coefficients[k];
    }
    leftSum = l;
    rightSum = r;
}
