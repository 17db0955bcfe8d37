// The input channels' five-band parametric equaliser with its high and low
// cut: frequency tables, per-channel coefficients and histories, set-up at
// engine start, value changes while running, and the strip stage.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// Index 0 is "Off"; 40-100 Hz in 5, 100-1000 in 10, 1000-15000 in 100.
extern const std::array<std::int32_t, 244> eqFrequencyTable;
// Bandwidth in tenths of an octave for the Q index (value + 1).
extern const std::array<std::int32_t, 30> eqBandwidthTable;

// Input parameters of the equaliser; band n (1-5) starts at 5 + 3(5 - n).
inline constexpr std::int32_t kEqParamHighCutFreq = 20;
inline constexpr std::int32_t kEqParamLowCutFreq = 21;
inline constexpr std::int32_t kEqParamHighCutOn = 22;
inline constexpr std::int32_t kEqParamLowCutOn = 23;
inline constexpr std::int32_t kEqParamEqIn = 25;
inline constexpr std::int32_t EqBandParam(std::int32_t band) { return 5 + 3 * (5 - band); }

// Filters of a channel in running order: bands 1-5, then the low cut, then the high cut.
inline constexpr std::int32_t kEqLowCut = 5;
inline constexpr std::int32_t kEqHighCut = 6;
struct EqFilter {
    std::int32_t frequency = 0;   // Hz, after the clamp
    std::int32_t bandwidth = 10;  // tenths of an octave (bands only)
    std::int32_t gainTenths = 0;  // tenths of a decibel (bands only)
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double history[2][4] = {};  // per side: x1, x2, y1, y2
};
struct ChannelEq {
    EqFilter filters[7];
    std::int32_t silent = 1;  // the last output block was all zero
};
extern ChannelEq channelEqs[48];
extern std::int32_t eqClampFrequency;  // engine rate / 2 - 1000
// Set at start-up where the processor has AVX-512: the filters then run four
// to a register. Tests clear it to run the narrower paths.
extern std::atomic<bool> equaliserWidestVectors;

void SetupActiveChannelEqs(const std::int32_t* tracks, std::int32_t trackCount,
                           const std::int32_t* liveTracks, std::int32_t liveCount);
void SetupChannelEq(std::int32_t channel);
void ComputePeakingEqCoefficients(std::int32_t band, std::int32_t channel);
void ComputeHighPassCoefficients(std::int32_t frequency, std::int32_t channel);
void ComputeLowPassCoefficients(std::int32_t frequency, std::int32_t channel);
void ClampChannelEqFrequencies(std::int32_t channel);
void ClearChannelFilterState(std::int32_t channel);
// A running engine's change of one equaliser parameter (from the engine bank).
void ApplyEqValueChange(std::int32_t channel, std::int32_t param);
// The strip stage on the current strip block.
void ProcessChannelEq(std::int32_t channel, std::int32_t eqInParameter);
