// The input channels' dynamics: a keyed gate (with its reverse, ducking mode),
// a keyed compressor, the dynamics gain and the gain-reduction meter queue,
// with their tables, derived values, running state and the strip stage.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "shared/stereo_frame.h"

// Input parameters of the dynamics section.
inline constexpr std::int32_t kDynParamKeySource = 26;
inline constexpr std::int32_t kDynParamKeyEqHi = 27;
inline constexpr std::int32_t kDynParamKeyEqLo = 28;
inline constexpr std::int32_t kDynParamKeyListen = 29;
inline constexpr std::int32_t kDynParamGateAttack = 30;
inline constexpr std::int32_t kDynParamGateRelease = 31;
inline constexpr std::int32_t kDynParamGateFloor = 32;
inline constexpr std::int32_t kDynParamGateThreshold = 33;
inline constexpr std::int32_t kDynParamGateOn = 34;
inline constexpr std::int32_t kDynParamCompAttack = 35;
inline constexpr std::int32_t kDynParamCompRelease = 36;
inline constexpr std::int32_t kDynParamCompRatio = 37;
inline constexpr std::int32_t kDynParamCompThreshold = 38;
inline constexpr std::int32_t kDynParamGain = 39;
inline constexpr std::int32_t kDynParamCompOn = 41;
inline constexpr std::int32_t kDynParamGateReverse = 109;

extern const std::array<std::int32_t, 121> dynAttackTable;   // milliseconds
extern const std::array<std::int32_t, 74> dynReleaseTable;   // milliseconds
extern const std::array<std::uint32_t, 22> compRatioTable;   // 1024, then 1024 (1 - 1/R)
extern const std::array<std::uint32_t, 12> grMeterSteps;     // Q20: 0, -1 ... -30 dB

inline constexpr std::int32_t kGateHoldFrames = 882;

// Integer key filter coefficients (x 2^27) and histories per side: x1, x2, y1, y2.
struct KeyFilter {
    std::int32_t on = 0;
    std::int32_t frequency = 0;
    std::int32_t alpha = 0, beta = 0, gamma = 0;
    std::int32_t history[2][4] = {};
};

struct ChannelDynamics {
    // Derived values.
    std::uint32_t gateFloorGain = 0;
    std::int32_t gateFloorLevel = 0;
    std::int32_t gateThresholdLevel = 1;
    std::uint32_t gateAttackStep = 0x40000;
    std::uint32_t gateReleaseStep = 0x10000;
    std::int32_t compThresholdLevel = 1;
    std::uint32_t compReductionFloor = 0x100000;
    std::uint32_t compAttackStep = 1;
    std::uint32_t compReleaseStep = 1;
    std::uint32_t dynamicsGain = 0x100000;
    KeyFilter keyEqLo;  // high-pass, runs first
    KeyFilter keyEqHi;  // low-pass
    // Running state, per side where it has two.
    std::uint32_t gateGain[2] = {};
    std::int32_t gateRamping[2] = {};  // opening, or closing for a reverse gate
    std::int32_t gateHold[2] = {kGateHoldFrames, kGateHoldFrames};
    std::uint32_t compGain[2] = {0x100000, 0x100000};
    std::uint32_t compTarget[2] = {0x100000, 0x100000};
    std::uint32_t compRunningRelease = 1;
    std::uint32_t grCountdown = 1;  // frames to the next gain-reduction sample
    std::int32_t grRedraw = 0;
};
extern ChannelDynamics channelDynamics[48];
// The gate's settled stretches and the compressor's half-waves taken whole,
// with the samples of the frame-by-frame path; tests clear it to run that path.
extern std::atomic<bool> dynamicsFastPaths;
extern std::int32_t compThresholds[48];   // the compressor threshold levels, by channel
extern std::int32_t trackRunActive[48];   // set up for this engine run
extern std::uint32_t grSampleInterval;    // frames between gain-reduction samples

// Gain-reduction meter queues: per input a ring of 1536 records {display
// position, step x 8}; a position of -1 marks the write end. Written by the
// mix thread, read by the meter display.
inline constexpr std::uint32_t kGrMeterQueueBytes = 12288;
struct GrMeterQueue {
    std::int32_t records[kGrMeterQueueBytes / 4];
    std::atomic<std::uint32_t> writeOffset;
    std::atomic<std::uint32_t> readOffset;
};
extern GrMeterQueue grMeterQueues[48];
void ResetGrMeterQueue(std::int32_t channel);

void SetupActiveChannelDynamics(const std::int32_t* tracks, std::int32_t trackCount,
                                const std::int32_t* liveTracks, std::int32_t liveCount);
void SetupChannelDynamics(std::int32_t channel);
void ComputeGateFloorGain(std::int32_t channel);
void ComputeGateThresholdLevel(std::int32_t channel);
void ComputeGateAttackStep(std::int32_t channel);
void ComputeGateReleaseStep(std::int32_t channel);
void ComputeCompressorThreshold(std::int32_t channel);
void ComputeCompressorAttackStep(std::int32_t channel);
void ComputeCompressorReleaseStep(std::int32_t channel);
void ComputeKeyEqLoCoefficients(std::int32_t frequency, std::int32_t channel);
void ComputeKeyEqHiCoefficients(std::int32_t frequency, std::int32_t channel);
void ClampKeyFilterFrequencies(std::int32_t channel);
// A running engine's change of one dynamics parameter (from the engine bank).
void ApplyDynamicsValueChange(std::int32_t channel, std::int32_t param);

// The strip stage on the current strip block, and its parts.
void ProcessChannelDynamics(std::int32_t channel);
void BuildSideChainSignal(std::int32_t channel);
// Input track k's frames at the channel's read position, in k's input mode;
// silence for a track that does not play in this run or has no source.
void CopyKeyTrackFrames(std::int32_t track, std::int32_t channel, StereoFrame* out, std::uint32_t frames);
void ProcessGate(std::int32_t channel);
// keySigns: the key's samples have the block's signs, so its half-waves are the block's.
void ProcessCompressor(std::int32_t channel, bool keySigns);
void CollectGainReductionMeter(std::int32_t channel);
