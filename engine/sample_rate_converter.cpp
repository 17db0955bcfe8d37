// The sample-rate converter's tables, set-up and block loops. The real-time
// table depends only on the tap count (L is always 10000, cutoff 0.48), so one
// table serves every track; the build table belongs to one rate pair and is
// freed after every Build Mix run.
#include "engine/sample_rate_converter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <numeric>

#include "app/main_menu.h"
#include "engine/strip_block.h"
#include "engine/transport.h"
#include "platform/base/memory.h"

std::int32_t realtimeQuality = 2;
std::int32_t buildQuality = 2;
std::uint32_t realtimeTaps = kRealtimeTapsByLevel[2];
std::uint32_t buildTaps = kBuildTapsByLevel[2];
double* realtimeTable = nullptr;
double* buildTable = nullptr;

namespace {

constexpr std::uint32_t kRealtimeMenuFirst = 40279;
constexpr std::uint32_t kBuildMenuFirst = 40284;
constexpr double kFloorTolerance = 0.000000001;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Levels chosen while converters of that kind were running; -1 none.
std::int32_t deferredRealtimeLevel = -1;
std::int32_t deferredBuildLevel = -1;
// The taps realtimeTable was built for.
std::uint32_t realtimeTableTaps = 0;

// A value within 0.000000001 below an integer counts as that integer.
std::uint32_t floorTolerant(double x) {
    return static_cast<std::uint32_t>(std::floor(x + kFloorTolerance));
}

double blackmanHarris(double a, double n) {
    return 0.35875 - 0.48829 * std::cos(kTwoPi * a / n) + 0.14128 * std::cos(2.0 * kTwoPi * a / n) -
           0.01168 * std::cos(3.0 * kTwoPi * a / n);
}

double sincCoefficient(const ResamplerState& s, std::uint32_t phase, std::uint32_t tap) {
    const double a = static_cast<double>(phase) + static_cast<double>(tap) * s.up;
    const double x = kTwoPi * s.cutoff * (a - s.protoCentre) / s.up;
    const double h = x == 0.0 ? 2.0 * s.cutoff : 2.0 * s.cutoff * std::sin(x) / x;
    return h * blackmanHarris(a, s.protoLast);
}

// Clamped before rounding, where rounding cannot bring a value back, so the
// rounding only ever sees sample-sized values; NaN takes the lower bound.
// Without branches, so a batch's roundings run side by side.
std::int32_t roundAndClamp24(double v) {
    const double low = v > -8388607.0 ? v : -8388607.0;
    return RoundToNearestEven(low < 8388607.0 ? low : 8388607.0);
}

// Rows start on cache lines, so a row's loads never straddle two; the pages
// are large, since the outputs' rows lie far apart in a table of megabytes.
void freeTable(double*& table) {
    if (table != nullptr) plat::freePages(table);
    table = nullptr;
}

void applyRealtimeLevel(std::int32_t level) {
    realtimeQuality = level;
    realtimeTaps = kRealtimeTapsByLevel[level];
    freeTable(realtimeTable);
    realtimeTableTaps = 0;
}

void clearHistories(ResamplerState* s) { s->history = {}; }

void initPolyphaseCommon(ResamplerState* s, std::uint32_t taps) {
    s->taps = std::min(taps, kMaxResamplerTaps);
    s->phase = 0;
    s->invUp = 1.0 / s->up;
    s->protoLength = static_cast<double>(s->taps) * s->up;
    s->protoCentre = s->protoLength / 2.0;
    s->protoLast = s->protoLength - 1.0;
    clearHistories(s);
    s->lowpassOn = 0;
}

double* allocTable(const ResamplerState& s) {
    const std::size_t count = static_cast<std::size_t>(SincTableRowStride(s.taps)) * s.up;
    double* table = static_cast<double*>(plat::allocTablePages(count * sizeof(double)));
    if (table != nullptr) BuildSincTable(&s, table);
    return table;
}

// The newest run moves back up, taking the window's place to the top.
template <typename Window>
std::uint32_t slideWindow(Window& w, std::uint32_t taps, std::uint32_t slide = Window::kSlide) {
    std::memmove(w.left + slide, w.left, (taps - 1) * sizeof(double));
    std::memmove(w.right + slide, w.right, (taps - 1) * sizeof(double));
    return slide;
}

// The next frames of the block go in below `at` in one pass, at most as many
// as fit; the filters then find each one's run by how many came before it.
template <typename Window>
inline std::uint32_t pushFrames(Window& w, std::uint32_t at, const StereoFrame* in, std::uint32_t count) {
    const std::uint32_t n = std::min(at, count);
    FramesToReversedDoubles(in, n, w.left + at - n, w.right + at - n);
    return n;
}

// Outputs waiting for their sums, which are taken many at a time; they fill
// consecutive slots from `first`. A slide of the window moves the runs they
// read, so the batch is summed before every slide. Where the phases repeat
// every few thousand outputs (Build Mix; real time at most rate pairs that
// lower the rate), the outputs of one phase are summed together over one
// coefficient row, which a table of megabytes would otherwise deliver to
// every output again; otherwise (rows many and far apart) every output over
// its own. Rows of their own are asked for a few outputs ahead, so a batch
// is the window's pass: the first outputs of a small batch would wait for
// their rows.
constexpr std::uint32_t kBatchOutputs = 2048;
// Longest period whose outputs share rows; the block's frames then go into
// a window this wide, so that a batch holds each phase several times (the
// row of 48 to 44.1 kHz in real time, every 2500 outputs, four times in a
// track's block). Its members are summed eight at a time.
constexpr std::uint32_t kMaxPeriod = 4096;
constexpr std::uint32_t kWideSlide = 16384;
constexpr std::uint32_t kBandMembers = 8;
// Phases of a queued run stay below this, where they and their products
// with 1 / L stay exact as 32-bit words and doubles.
constexpr std::uint64_t kRunPhaseLimit = std::uint64_t{1} << 30;
constexpr std::uint32_t kRunMaxUp = 1u << 20;
struct PendingOutputs {
    // With a period, only its first outputs are kept: output i + period
    // lies `spacing` frames after output i, over the same row.
    std::uint32_t at[kMaxPeriod];
    std::uint32_t phase[kMaxPeriod];
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    std::uint32_t capacity = kBatchOutputs;
    std::uint32_t period = 0;  // outputs between two of the same phase; 0 none within a batch
    std::uint32_t spacing = 0;

    PendingOutputs(std::uint32_t up, std::uint32_t down) {
        const std::uint32_t p = up / std::gcd(up, down);
        if (p > kMaxPeriod) return;
        period = p;
        spacing = static_cast<std::uint32_t>(std::uint64_t{p} * down / up);
        capacity = kWideSlide;
    }

    template <typename Window>
    void flush(StereoFrame* out, const Window& w, const double* table, std::uint32_t up, std::uint32_t taps) {
        if (count == 0) return;
        double sums[kBatchOutputs][2];
        if (period == 0) {
            FilterRunSums({w.left, w.right, at, phase, table, up}, count, taps, sums);
            RoundFrames24(sums, count, out + first);
            count = 0;
            return;
        }
        // The phases are taken a slab at a time, and their members a band at
        // a time, so that the runs a band reads stay in the first cache;
        // member m of the slab's phases makes a run of consecutive outputs.
        // The first count mod period phases have one member more.
        const std::uint32_t phases = std::min(count, period);
        const std::uint32_t fewer = count / period, more = count % period;
        const std::uint32_t most = fewer + (more != 0 ? 1 : 0);
        const std::uint32_t band = std::min(most, kBandMembers);
        const std::uint32_t slab = std::min(phases, kBatchOutputs / band);
        const double* rows[kBatchOutputs];
        std::uint32_t ats[kBatchOutputs];
        for (std::uint32_t j0 = 0; j0 < phases; j0 += slab) {
            const std::uint32_t width = std::min(slab, phases - j0);
            const std::uint32_t split = std::clamp(more, j0, j0 + width) - j0;
            for (std::uint32_t j = 0; j < width; ++j) rows[j] = table + SincTableRow(phase[j0 + j], up, taps);
            for (std::uint32_t m0 = 0; m0 < most; m0 += band) {
                for (std::uint32_t j = 0; j < width; ++j) ats[j] = at[j0 + j] - m0 * spacing;
                const std::uint32_t longer = std::min(fewer + 1 - m0, band);
                const std::uint32_t shorter = std::min(fewer - std::min(fewer, m0), band);
                if (split > 0) FilterSharedRowSums({w.left, w.right, ats, rows, split, longer, spacing, width}, taps, sums);
                if (split < width && shorter > 0)
                    FilterSharedRowSums({w.left, w.right, ats + split, rows + split, width - split, shorter, spacing, width},
                                        taps, sums + split);
                for (std::uint32_t m = 0; m < band && j0 + (m0 + m) * period < count; ++m) {
                    const std::uint32_t start = j0 + (m0 + m) * period;
                    RoundFrames24(sums + m * width, std::min(width, count - start), out + first + start);
                }
            }
        }
        count = 0;
    }
    // Queues the n outputs from slot whose phases before their frames are
    // phase, phase + down, ...; the first takes its frame at runAt. Returns
    // the frames the last took after the first. The divisions by L go through
    // doubles, exact here: the quotients' errors stay far below the half step
    // of 1 / L that is added.
    std::uint32_t addRun(std::uint32_t slot, std::uint32_t runAt, std::uint32_t phase0, std::uint32_t up,
                         std::uint32_t down, std::uint32_t n) {
        if (count == 0) first = slot;
        const std::uint32_t kept = period == 0 ? n : count < period ? std::min(n, period - count) : 0;
        const double invUp = 1.0 / up, half = 0.5 / up;
        std::uint32_t* __restrict ats = at + count;
        std::uint32_t* __restrict phases = phase + count;
        for (std::uint32_t i = 0; i < kept; ++i) {
            const std::int32_t p = static_cast<std::int32_t>(phase0 + i * down);
            const std::int32_t q = static_cast<std::int32_t>(p * invUp + half);
            ats[i] = runAt - static_cast<std::uint32_t>(q);
            phases[i] = static_cast<std::uint32_t>(p - q * static_cast<std::int32_t>(up));
        }
        count += n;
        return static_cast<std::uint32_t>((phase0 + std::uint64_t{n - 1} * down) / up);
    }
    // Queues the output of slot over the window's run at `at`; true when full.
    bool add(std::uint32_t slot, std::uint32_t runAt, std::uint32_t rowPhase) {
        if (count == 0) first = slot;
        if (period == 0 || count < period) {
            at[count] = runAt;
            phase[count] = rowPhase;
        }
        return ++count == capacity;
    }
};

// The low-pass stage over up to `frames` frames of `in`, until it has made
// `outputs` outputs past its warm-up; each pass's sums go to put(sums, n),
// in order. Returns the frames it read. Every frame of a pass is read before
// its outputs are summed.
template <typename Put>
std::uint32_t lowpassFrames(ResamplerState* s, const StereoFrame* in, std::uint32_t frames, std::uint32_t outputs,
                            const Put& put) {
    const std::uint32_t taps = s->lowpassTaps;
    auto& w = s->lowpassHistory;
    std::uint32_t at = w.at, warmUp = s->lowpassWarmUp;
    std::uint32_t next = 0, made = 0;
    while (next < frames && made < outputs) {
        if (at == 0) at = slideWindow(w, taps);
        const std::uint32_t wanted = std::min<std::uint64_t>(std::uint64_t{outputs - made} + warmUp, frames - next);
        const std::uint32_t n = pushFrames(w, at, in + next, wanted);
        const std::uint32_t skipped = std::min(warmUp, n);
        warmUp -= skipped;
        if (n > skipped) {
            double sums[kWindowSlide][2];
            const std::uint32_t first = at - 1 - skipped;
            FilterWindowSums(w.left + first, w.right + first, n - skipped, s->lowpassCoefficients, taps, sums);
            put(sums, n - skipped);
            made += n - skipped;
        }
        next += n;
        at -= n;
    }
    w.at = at;
    s->lowpassWarmUp = warmUp;
    return next;
}

void resampleLinear(ResamplerState* s) {
    const std::uint32_t inFrames = s->inBytes / 8;
    // A short block passes as it is, unless it answers an exact request.
    const bool asked = s->outLimit > s->outCounter && s->carryCount + inFrames >= 2;
    if (s->ratio == 0 || (inFrames < 3 && !asked)) {
        s->outBytes = s->inBytes;
        return;
    }
    StereoFrame* stream = s->outBuffer;
    for (std::uint32_t i = 0; i < s->carryCount; ++i) stream[i] = s->carry[i];
    std::memcpy(stream + s->carryCount, s->inBuffer, s->inBytes);
    const std::uint64_t streamFrames = s->carryCount + inFrames;
    const std::uint64_t limit = (streamFrames - 2) * 8;  // second-to-last frame
    const std::uint64_t ratio = s->ratio;
    StereoFrame* out = s->inBuffer;
    std::uint32_t produced = 0;
    std::uint64_t offset = 0;
    for (;;) {
        const std::uint64_t product = static_cast<std::uint64_t>(s->outCounter) * ratio;
        const std::uint64_t q = product / kUnitRatio;
        s->fraction = static_cast<std::uint32_t>(product % kUnitRatio);
        offset = q * 8 - s->consumedBytes;
        StereoFrame s0{};
        StereoFrame s1{};
        if (offset > limit || (offset == limit && s->outCounter >= s->outLimit)) {
            // The entry's last block owes its remaining outputs: frames past
            // the stream's end count as silence.
            if (s->flush == 0 || s->framesToGo <= 0) break;
            const std::uint64_t at = offset / 8;
            if (at < streamFrames) s0 = stream[at];
            if (at + 1 < streamFrames) s1 = stream[at + 1];
        } else {
            s0 = stream[offset / 8];
            s1 = stream[offset / 8 + 1];
        }
        const std::int64_t f = s->fraction;
        StereoFrame o;
        o.left = s1.left >= s0.left
                     ? static_cast<std::int32_t>(s0.left + (std::int64_t(s1.left) - s0.left) * f / kUnitRatio)
                     : static_cast<std::int32_t>(s0.left - (std::int64_t(s0.left) - s1.left) * f / kUnitRatio);
        o.right = s1.right >= s0.right
                      ? static_cast<std::int32_t>(s0.right + (std::int64_t(s1.right) - s0.right) * f / kUnitRatio)
                      : static_cast<std::int32_t>(s0.right - (std::int64_t(s0.right) - s1.right) * f / kUnitRatio);
        out[produced++] = o;
        ++s->outCounter;
        if (s->framesToGo > 0) --s->framesToGo;
    }
    s->outBytes = produced * 8;
    // Only frames that were in the stream count as consumed: a stride that
    // jumps past its end (ratios above 2) skips the rest in the next block.
    const std::uint64_t streamBytes = streamFrames * 8;
    const std::uint64_t passed = std::min(offset, streamBytes);
    s->consumedBytes += passed;
    s->carryCount = static_cast<std::uint32_t>((streamBytes - passed) / 8 > 2 ? 0 : (streamBytes - passed) / 8);
    for (std::uint32_t i = 0; i < s->carryCount; ++i) s->carry[i] = stream[passed / 8 + i];
}

// The block's outputs over the window w, which holds the state's history
// from w.at. The low-pass stage, when on, runs as the window takes frames
// and puts its outputs straight into it.
template <typename Window>
void polyphaseOver(ResamplerState* s, Window& w, PendingOutputs& pending) {
    const std::uint32_t blockFrames = s->inBytes / 8;
    const bool lowpass = s->lowpassOn != 0;
    // The frames the interpolator takes: the low-pass stage drops its warm-up.
    const std::uint32_t inFrames = lowpass ? blockFrames - std::min(s->lowpassWarmUp, blockFrames) : blockFrames;
    // The outputs replace the input. Frames not yet read move to the scratch
    // buffer before the first output that lands on one of them: raising the
    // rate that is soon, lowering it never.
    const StereoFrame* in = s->inBuffer;
    StereoFrame* out = s->inBuffer;
    const std::uint32_t taps = s->taps, up = s->up, down = s->down, outLimit = s->outLimit;
    const double* table = s->table;
    std::uint32_t phase = s->phase, warmUp = s->warmUp;
    std::int32_t framesToGo = s->framesToGo;
    std::uint32_t top = w.at;  // where the frames of this pass go in
    std::uint32_t next = 0;    // frames written to the window
    std::uint32_t read = 0;    // block frames read
    std::uint32_t used = 0;    // of this pass's frames, those the filter has taken
    std::uint32_t passFrames = 0;
    std::uint32_t produced = 0;
    const auto keepInput = [&](std::uint32_t outputsEnd) {
        if (in != s->inBuffer || outputsEnd <= read) return;
        std::memcpy(s->outBuffer + read, s->inBuffer + read, (blockFrames - read) * sizeof(StereoFrame));
        in = s->outBuffer;
    };
    const auto flush = [&] {
        if (pending.count != 0) keepInput(pending.first + pending.count);
        pending.flush(out, w, table, up, taps);
    };
    const auto queue = [&](std::uint32_t at, std::uint32_t rowPhase) {
        if (pending.add(produced, at, rowPhase)) flush();
    };
    // The next frames in one pass, at most as many as fit below top.
    const auto takeFrames = [&]() -> std::uint32_t {
        if (!lowpass) {
            const std::uint32_t n = pushFrames(w, top, in + next, inFrames - next);
            read += n;
            return n;
        }
        const std::uint32_t wanted = std::min(top, inFrames - next);
        std::uint32_t made = 0;
        read += lowpassFrames(s, in + read, blockFrames - read, wanted,
                              [&](double (*sums)[2], std::uint32_t n) {
                                  made += n;
                                  RoundWordsToReversedDoubles(sums, n, w.left + top - made, w.right + top - made);
                              });
        return made;
    };
    for (;;) {
        if (outLimit != 0 && produced == outLimit) break;
        if (phase >= up) {
            if (used == passFrames) {
                if (next == inFrames) break;
                top -= passFrames;
                if (top == 0) {
                    flush();
                    top = slideWindow(w, taps);
                }
                passFrames = takeFrames();
                next += passFrames;
                used = 0;
            }
            ++used;
            phase -= up;
            continue;
        }
        const std::uint32_t at = top - used;
        if (warmUp > 0) {
            --warmUp;  // discarded: not summed
        } else {
            if (table != nullptr) {
                queue(at, phase);
            } else {
                double left = 0.0;
                double right = 0.0;
                for (std::uint32_t k = 0; k < taps; ++k) {
                    const double c = sincCoefficient(*s, phase, k);
                    left += w.left[at + k] * c;
                    right += w.right[at + k] * c;
                }
                keepInput(produced + 1);
                out[produced] = StereoFrame{roundAndClamp24(left), roundAndClamp24(right)};
            }
            ++produced;
            if (framesToGo > 0) --framesToGo;
        }
        phase += down;
        // Until a new pass of frames, the warm-up or the limit needs the steps
        // above, the outputs that the pass's frames make are queued as a run:
        // the nth after this one lies at phase + n M, and takes
        // floor((phase + n M) / L) more frames.
        if (table != nullptr && warmUp == 0 && up < kRunMaxUp) {
            const std::uint32_t last = outLimit != 0 ? outLimit : ~0u;
            for (;;) {
                const std::uint64_t bound = std::uint64_t{passFrames - used + 1} * up;
                if (phase >= bound) break;
                std::uint64_t n = (bound - phase + down - 1) / down;
                n = std::min<std::uint64_t>({n, last - produced, pending.capacity - pending.count});
                if (n == 0 || phase + (n - 1) * down >= kRunPhaseLimit) break;
                const std::uint32_t strides = pending.addRun(produced, top - used, phase, up, down,
                                                             static_cast<std::uint32_t>(n));
                used += strides;
                phase += static_cast<std::uint32_t>(n) * down - strides * up;
                produced += static_cast<std::uint32_t>(n);
                if (framesToGo > 0) framesToGo = std::max(framesToGo - static_cast<std::int32_t>(n), 0);
                if (pending.count == pending.capacity) flush();
            }
        }
    }
    flush();
    // Frames written but not taken (the block ended at the requested outputs)
    // are left for the next block to write again; the low-pass stage still
    // takes the whole block into its history.
    if (lowpass && read < blockFrames)
        lowpassFrames(s, in + read, blockFrames - read, ~0u, [](double (*)[2], std::uint32_t) {});
    if (lowpass) s->inBytes = inFrames * 8;
    w.at = top - used;
    s->phase = phase;
    s->warmUp = warmUp;
    s->framesToGo = framesToGo;
    s->outBytes = produced * 8;
}

// The frames of a wide window, left unset: the block writes those it reads.
template <std::uint32_t Slide>
struct BlockWindow {
    static constexpr std::uint32_t kSlide = Slide;
    std::uint32_t at;
    alignas(64) double left[Slide + kMaxResamplerTaps];
    alignas(64) double right[Slide + kMaxResamplerTaps];
};

// The run of taps frames at from.at, newest first, to the top of `to`.
template <typename To, typename From>
void moveHistory(To& to, const From& from, std::uint32_t taps) {
    std::memcpy(to.left + To::kSlide, from.left + from.at, taps * sizeof(double));
    std::memcpy(to.right + To::kSlide, from.right + from.at, taps * sizeof(double));
    to.at = To::kSlide;
}

void resamplePolyphase(ResamplerState* s) {
    PendingOutputs pending(s->up, s->down);
    if (s->table == nullptr || pending.period == 0) {
        polyphaseOver(s, s->history, pending);
        return;
    }
    // Outputs that share rows take the block's frames in one window on the
    // stack, too wide to keep in every converter; only the history stays.
    BlockWindow<kWideSlide> wide;
    moveHistory(wide, s->history, s->taps);
    polyphaseOver(s, wide, pending);
    moveHistory(s->history, wide, s->taps);
}

}  // namespace

void SetResampleQuality(std::int32_t isBuild, std::int32_t level) {
    if (level < 0 || level > 4) return;  // a damaged setting keeps the current level
    const std::uint32_t first = isBuild != 0 ? kBuildMenuFirst : kRealtimeMenuFirst;
    for (std::uint32_t i = 0; i < 5; ++i) SetMenuCheck(first + i, false);
    SetMenuCheck(first + static_cast<std::uint32_t>(level), true);
    if (isBuild != 0) {
        if (engineState.load(std::memory_order_relaxed) == kEngineBuildMix) {
            deferredBuildLevel = level;  // the run's end applies it
            return;
        }
        deferredBuildLevel = -1;
        buildQuality = level;
        buildTaps = kBuildTapsByLevel[level];
        freeTable(buildTable);
        return;
    }
    if (engineState.load(std::memory_order_relaxed) != kEngineIdle) {
        deferredRealtimeLevel = level;
        return;
    }
    deferredRealtimeLevel = -1;
    applyRealtimeLevel(level);
}

std::int32_t PrepareRealtimeResampler() {
    if (deferredRealtimeLevel >= 0) {
        applyRealtimeLevel(deferredRealtimeLevel);
        deferredRealtimeLevel = -1;
    }
    if (realtimeTaps == 0) return 0;
    if (realtimeTable != nullptr && realtimeTableTaps == realtimeTaps) return 0;
    freeTable(realtimeTable);
    ResamplerState shape;
    shape.up = kRealtimePhases;
    initPolyphaseCommon(&shape, realtimeTaps);
    shape.cutoff = 0.48;
    realtimeTable = allocTable(shape);
    realtimeTableTaps = realtimeTable != nullptr ? realtimeTaps : 0;
    return realtimeTable != nullptr ? 0 : 5;
}

void FreeBuildResampleTable() {
    freeTable(buildTable);
    if (deferredBuildLevel >= 0) {
        buildQuality = deferredBuildLevel;
        buildTaps = kBuildTapsByLevel[deferredBuildLevel];
        deferredBuildLevel = -1;
    }
}

void FreeRateConverterTable() {
    freeTable(realtimeTable);
    realtimeTableTaps = 0;
    freeTable(buildTable);
}

void InitResampler(ResamplerState* s, std::uint32_t sourceRate, std::uint32_t targetRate,
                   std::int32_t isBuild) {
    const std::uint32_t taps = isBuild != 0 ? buildTaps : realtimeTaps;
    s->taps = 0;
    s->lowpassOn = 0;
    s->table = nullptr;
    if (taps == 0 || s->ratio == 0) return;
    const double r = s->ratio * 0.00000001;
    if (isBuild != 0) {
        const std::uint32_t g = std::gcd(sourceRate, targetRate);
        if (g == 0) return;
        s->up = targetRate / g;
        s->down = sourceRate / g;
        s->cutoff = sourceRate > targetRate || r > 1.0 ? 0.48 / r : 0.48;
        initPolyphaseCommon(s, taps);
        s->warmUp = floorTolerant((s->taps + 1) * 0.5 / r);
        if (buildTable == nullptr) buildTable = allocTable(*s);
        s->table = buildTable;
        return;
    }
    s->up = kRealtimePhases;
    s->down = floorTolerant(r * kRealtimePhases);
    s->cutoff = 0.48;
    initPolyphaseCommon(s, taps);
    s->warmUp = floorTolerant((s->taps + 1) * 0.5 / r);
    // Built at the engine's start; a table for another tap count is not used.
    s->table = realtimeTableTaps == s->taps ? realtimeTable : nullptr;
    if (sourceRate > targetRate || r > 1.0) {
        s->lowpassTaps = s->taps;
        s->lowpassCutoff = 0.48 / r;
        s->lowpassCentre = s->lowpassTaps / 2.0;
        s->lowpassLast = s->lowpassTaps - 1.0;
        s->lowpassWarmUp = floorTolerant((s->lowpassTaps + 1) * 0.5);
        s->lowpassHistory = {};
        BuildLowpassTable(s);
        s->lowpassOn = 1;
    }
}

std::uint32_t InputFramesNeeded(ResamplerState* s, std::uint32_t outputs) {
    if (s->taps == 0) {
        if (s->ratio == 0) return outputs;
        s->outLimit = outputs + s->outCounter;
        const std::uint64_t q = static_cast<std::uint64_t>(s->outLimit) * s->ratio / kUnitRatio;
        const std::uint64_t stream = q * 8 - std::min(q * 8, s->consumedBytes);
        return static_cast<std::uint32_t>(stream / 8 + (2 - s->carryCount));
    }
    std::uint64_t c = s->phase;
    std::uint32_t d = s->warmUp;
    std::uint32_t produced = 0;
    std::uint32_t consumed = 0;
    // Whole input strides at once: the loop runs per output, not per input.
    while (produced < outputs) {
        if (c >= s->up) {
            const std::uint64_t strides = c / s->up;
            consumed += static_cast<std::uint32_t>(strides);
            c -= strides * s->up;
        } else if (d > 0) {
            --d;
            c += s->down;
        } else {
            ++produced;
            c += s->down;
        }
    }
    s->outLimit = outputs;
    return consumed + (s->lowpassOn != 0 ? s->lowpassWarmUp : 0);
}

void ResampleBlock(ResamplerState* s) {
    if (s->taps == 0) {
        resampleLinear(s);
    } else {
        resamplePolyphase(s);
    }
}

void BuildSincTable(const ResamplerState* s, double* table) {
    const std::uint32_t stride = SincTableRowStride(s->taps);
    for (std::uint32_t p = 0; p < s->up; ++p) {
        double* row = table + SincTableRow(p, s->up, s->taps);
        for (std::uint32_t k = 0; k < s->taps; ++k) row[k] = sincCoefficient(*s, p, k);
        for (std::uint32_t k = s->taps; k < stride; ++k) row[k] = 0.0;
    }
}

void BuildLowpassTable(ResamplerState* s) {
    const std::uint32_t n = std::min(s->lowpassTaps, kMaxResamplerTaps);
    for (std::uint32_t i = 0; i < n; ++i) {
        const double x = kTwoPi * s->lowpassCutoff * (i - n / 2.0);
        const double h = x == 0.0 ? 2.0 * s->lowpassCutoff : 2.0 * s->lowpassCutoff * std::sin(x) / x;
        s->lowpassCoefficients[i] = h * blackmanHarris(i, n - 1.0);
    }
}

void LowpassBlock(ResamplerState* s) {
    const std::uint32_t inFrames = s->inBytes / 8;
    StereoFrame* buffer = s->inBuffer;
    // An output lands at or before the frame it was made from.
    std::uint32_t written = 0;
    lowpassFrames(s, buffer, inFrames, ~0u, [&](double (*sums)[2], std::uint32_t n) {
        RoundFramesToWords(sums, n, buffer + written);
        written += n;
    });
    s->inBytes = written * 8;
}
