// The sample-rate converter: one design for the track sources (a file at
// another rate, vari-speed) and for Build Mix output files. Level 0 is a
// two-point linear interpolator; levels 1-4 are windowed-sinc polyphase
// filters over a shared coefficient table, with a second low-pass stage ahead
// of the real-time interpolator when it lowers the rate. All state of one
// conversion lives in its ResamplerState, which only the fetching thread uses.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/engine_buffers.h"

inline constexpr std::uint32_t kUnitRatio = 100000000u;
inline constexpr std::uint32_t kMaxResamplerTaps = 100;
inline constexpr std::uint32_t kRealtimePhases = 10000;
inline constexpr std::uint32_t kWindowSlide = 256;

// A filter's recent input, newest first, as doubles so each frame is
// converted once rather than once per output it feeds: the frames at `at`
// onwards are the run a filter reads. New frames go below `at`; when it
// reaches 0 the newest run moves back up, once every kWindowSlide frames.
struct ResamplerWindow {
    std::uint32_t at = kWindowSlide;
    double left[kWindowSlide + kMaxResamplerTaps]{};
    double right[kWindowSlide + kMaxResamplerTaps]{};
};

struct ResamplerState {
    std::uint32_t ratio = 0;  // input frames per output x 100000000; 0 no conversion
    StereoFrame* inBuffer = nullptr;   // input of the block; the output replaces it
    StereoFrame* outBuffer = nullptr;  // scratch that takes a copy of the input
    std::uint32_t inBytes = 0;
    std::uint32_t outBytes = 0;
    // Linear method. consumedBytes is 64-bit so that an entry of many hours
    // never wraps its stream offset.
    std::uint32_t outCounter = 0;
    std::uint32_t fraction = 0;
    std::uint64_t consumedBytes = 0;
    std::uint32_t carryCount = 0;
    StereoFrame carry[2]{};
    std::int32_t flush = 0;       // this block ends the entry
    std::int32_t framesToGo = 0;  // outputs still owed to the entry
    std::uint32_t outLimit = 0;   // set by InputFramesNeeded
    // Polyphase method.
    std::uint32_t up = 0;    // L: filter phases
    std::uint32_t down = 0;  // M: phase advance per output
    std::uint32_t phase = 0;
    std::uint32_t taps = 0;  // 0 selects the linear method
    double cutoff = 0;       // fraction of the input rate
    double invUp = 0;
    double protoLength = 0;
    double protoCentre = 0;
    double protoLast = 0;
    std::uint32_t warmUp = 0;
    const double* table = nullptr;  // null: coefficients computed per output
    ResamplerWindow history;
    std::int32_t lowpassOn = 0;
    std::uint32_t lowpassTaps = 0;
    double lowpassCutoff = 0;
    double lowpassCentre = 0;
    double lowpassLast = 0;
    std::uint32_t lowpassWarmUp = 0;
    double lowpassCoefficients[kMaxResamplerTaps]{};
    ResamplerWindow lowpassHistory;
};

// Levels 0-4 per kind, saved in the preferences; taps follow the level.
extern std::int32_t realtimeQuality;
extern std::int32_t buildQuality;
extern std::uint32_t realtimeTaps;
extern std::uint32_t buildTaps;
extern double* realtimeTable;  // taps x 10000, row p = phase p
extern double* buildTable;     // taps x L for the rate pair of the running build

inline constexpr std::uint32_t kRealtimeTapsByLevel[5] = {0, 9, 21, 35, 59};
inline constexpr std::uint32_t kBuildTapsByLevel[5] = {0, 29, 39, 59, 79};

// isBuild 0 the real-time menu (40279-40283), 1 the Build Mix menu
// (40284-40288). While the engine runs the new level shows at once but takes
// effect at the next start, because running converters read the table.
void SetResampleQuality(std::int32_t isBuild, std::int32_t level);
// At every engine start, before any source is bound: applies a deferred
// level and builds the real-time table, so nothing is allocated while the
// engine runs. Returns 0, or 5 when the table could not be allocated (the
// converters then compute their coefficients per output).
std::int32_t PrepareRealtimeResampler();
// End of a Build Mix run.
void FreeBuildResampleTable();
// Shutdown: both tables.
void FreeRateConverterTable();

// The caller has set ratio and cleared the counters, flush and outLimit.
void InitResampler(ResamplerState* state, std::uint32_t sourceRate, std::uint32_t targetRate,
                   std::int32_t isBuild);
// New input frames that make exactly `outputs` outputs; sets outLimit.
std::uint32_t InputFramesNeeded(ResamplerState* state, std::uint32_t outputs);
void ResampleBlock(ResamplerState* state);
void BuildSincTable(const ResamplerState* state, double* table);
void BuildLowpassTable(ResamplerState* state);
void LowpassBlock(ResamplerState* state);

// Filter sums of `count` outputs, each over its own window and coefficient
// row, four at a time. From kLaneFilterTaps taps on, lane j of a sum takes every
// fourth tap from j, the lanes joined as (0 + 1) + (2 + 3), then the taps past
// the last whole four in order; shorter filters sum tap after tap. The same
// numbers on every instruction set.
struct FilterRun {
    const double* left;
    const double* right;
    const double* coefficients;
};
void FilterRunSums(const FilterRun* runs, std::uint32_t count, std::uint32_t taps, double (*sums)[2]);
// The same sums for `count` consecutive outputs of one filter over a window:
// output i reads the run at left - i and right - i, the frame after the one
// before it.
void FilterWindowSums(const double* left, const double* right, std::uint32_t count, const double* coefficients,
                      std::uint32_t taps, double (*sums)[2]);
// Set at start-up where the processor has AVX-512, which then takes the sums
// engineWideVectors gives to AVX2; tests clear it to run the AVX2 path.
extern std::atomic<bool> converterWidestVectors;
