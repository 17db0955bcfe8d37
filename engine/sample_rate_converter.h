// The sample-rate converter: one design for the track sources (a file at
// another rate, vari-speed) and for Build Mix output files. Level 0 is a
// two-point linear interpolator; levels 1-4 are windowed-sinc polyphase
// filters over a shared coefficient table, with a second low-pass stage ahead
// of the real-time interpolator when it lowers the rate. All state of one
// conversion lives in its ResamplerState, which only the fetching thread uses.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/engine_buffers.h"

inline constexpr std::uint32_t kUnitRatio = 100000000u;
inline constexpr std::uint32_t kMaxResamplerTaps = 100;
inline constexpr std::uint32_t kRealtimePhases = 10000;
// How many frames a filter's window takes between two slides: the low-pass
// stage's outputs are summed a pass at a time, and so are the interpolator's
// where each output has a row of its own.
inline constexpr std::uint32_t kWindowSlide = 1024;

// A filter's recent input, newest first, as doubles so each frame is
// converted once rather than once per output it feeds: the frames at `at`
// onwards are the run a filter reads. New frames go below `at`; when it
// reaches 0 the newest run moves back up, once every Slide frames.
template <std::uint32_t Slide>
struct ResamplerWindow {
    static constexpr std::uint32_t kSlide = Slide;
    std::uint32_t at = Slide;
    double left[Slide + kMaxResamplerTaps]{};
    double right[Slide + kMaxResamplerTaps]{};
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
    ResamplerWindow<kWindowSlide> history;
    std::int32_t lowpassOn = 0;
    std::uint32_t lowpassTaps = 0;
    double lowpassCutoff = 0;
    double lowpassCentre = 0;
    double lowpassLast = 0;
    std::uint32_t lowpassWarmUp = 0;
    double lowpassCoefficients[kMaxResamplerTaps]{};
    ResamplerWindow<kWindowSlide> lowpassHistory;
};

// Levels 0-4 per kind, saved in the preferences; taps follow the level.
extern std::int32_t realtimeQuality;
extern std::int32_t buildQuality;
extern std::uint32_t realtimeTaps;
extern std::uint32_t buildTaps;
extern double* realtimeTable;  // 10000 rows, row p = phase p
extern double* buildTable;     // L rows for the rate pair of the running build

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
// A table holds L rows of SincTableRowStride(taps) doubles, each a phase's
// taps followed by zeros up to the next whole eight.
inline constexpr std::uint32_t SincTableRowStride(std::uint32_t taps) { return (taps + 7) / 8 * 8; }
// Where phase p's row starts in a table of `up` rows. The rows of each whole
// eight trade places by the eight's number, so that the rows a rate visits
// (phases a multiple of a power of two apart) do not crowd into a few cache
// sets.
inline constexpr std::size_t SincTableRow(std::uint32_t phase, std::uint32_t up, std::uint32_t taps) {
    const std::uint32_t slot = (phase | 7u) < up ? phase ^ (((phase >> 3) ^ (phase >> 6) ^ (phase >> 9)) & 7u) : phase;
    return static_cast<std::size_t>(slot) * SincTableRowStride(taps);
}
void BuildSincTable(const ResamplerState* state, double* table);
void BuildLowpassTable(ResamplerState* state);
void LowpassBlock(ResamplerState* state);

// The interpolator's sums of both sides. Lane j of a sum takes taps j,
// j + 8, ... in order, and the filter's taps past its last whole eight go to
// the lanes where they end an eight; the lanes are joined j with j + 4, then
// with j + 2, then the last two. Products and sums are rounded one by one, so
// every instruction set gives the same numbers; they differ from summing tap
// after tap only in the last rounding.
// Outputs of their own coefficient rows: output i reads the runs at
// left + at[i] and right + at[i] with the row of phase[i] in `table`, a
// table of `up` rows. Each row is found beside the sums it feeds.
struct FilterRuns {
    const double* left;
    const double* right;
    const std::uint32_t* at;
    const std::uint32_t* phase;
    const double* table;
    std::uint32_t up;
};
void FilterRunSums(const FilterRuns& runs, std::uint32_t count, std::uint32_t taps, double (*sums)[2]);
// Groups of outputs that share a coefficient row, so each load of the row
// serves several: group g's row is rows[g], and its output m reads the runs
// at left + at[g] - m spacing and right + at[g] - m spacing, m = 0 ..
// members - 1; its sums go to sums[m pitch + g].
struct SharedRowGroups {
    const double* left;
    const double* right;
    const std::uint32_t* at;
    const double* const* rows;
    std::uint32_t groups, members, spacing, pitch;
};
void FilterSharedRowSums(const SharedRowGroups& groups, std::uint32_t taps, double (*sums)[2]);
// The low-pass stage's sums for `count` consecutive outputs of one filter
// over a window, tap after tap in order: output i reads the run at left - i
// and right - i, the frame after the one before it.
void FilterWindowSums(const double* left, const double* right, std::uint32_t count, const double* coefficients,
                      std::uint32_t taps, double (*sums)[2]);
// Sums to 24-bit frames, clamped to the symmetric range and rounded to
// nearest, ties to even; NaN gives the lower bound.
void RoundFrames24(const double (*sums)[2], std::uint32_t count, StereoFrame* out);
// The low-pass stage's sums to whole words, rounded the same way; NaN gives 0.
void RoundFramesToWords(const double (*sums)[2], std::uint32_t count, StereoFrame* out);
// Frame j of `in` to left[n - 1 - j] and right[n - 1 - j]: a window's newest
// frames come first.
void FramesToReversedDoubles(const StereoFrame* in, std::uint32_t n, double* left, double* right);
// The low-pass stage's sums rounded as RoundFramesToWords rounds them, the
// words as doubles straight into the interpolator's window: sum j to
// left[count - 1 - j] and right[count - 1 - j].
void RoundWordsToReversedDoubles(const double (*sums)[2], std::uint32_t count, double* left, double* right);
// Set at start-up where the processor has AVX-512, which then takes the sums
// engineWideVectors gives to AVX2; tests clear it to run the AVX2 path.
extern std::atomic<bool> converterWidestVectors;
// Tests set it to sum the interpolator tap after tap, the order the filter
// is written in, which the lanes above may differ from by a rounding.
extern std::atomic<bool> converterTapOrderSums;
