// Dynamics: the key signal with its two integer filters, the gate, the
// compressor (walked in half-waves so a whole half-wave shares one target) and
// the gain-reduction meter. The per-sample paths are integer only.
#include "engine/dynamics.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>

#include <immintrin.h>

#include "app/preferences.h"
#include "engine/build_mix.h"
#include "engine/equaliser.h"
#include "engine/meter_collection.h"
#include "engine/strip_block.h"
#include "engine/vector_loops.h"
#include "engine/transport.h"
#include "mixer/mixer_params.h"

namespace {

template <std::size_t N>
struct TableBuilder {
    std::array<std::int32_t, N> table{};
    std::size_t next = 0;
    constexpr void run(std::int32_t first, std::int32_t last, std::int32_t step) {
        for (std::int32_t v = first; v <= last; v += step) table[next++] = v;
    }
};

constexpr std::array<std::int32_t, 121> MakeAttackTable() {
    TableBuilder<121> b;
    b.run(0, 50, 1);
    b.run(52, 100, 2);
    b.run(105, 200, 5);
    b.run(210, 300, 10);
    b.run(350, 1000, 50);
    b.run(2000, 2000, 1);
    return b.table;
}

constexpr std::array<std::int32_t, 74> MakeReleaseTable() {
    TableBuilder<74> b;
    b.run(0, 480, 10);
    b.run(500, 680, 20);
    b.run(730, 980, 50);
    b.run(1180, 1980, 200);
    b.run(2480, 3980, 500);
    return b.table;
}

constexpr std::int32_t kMaxGrSamples = 512;  // per block and side; far above 32768 frames / 186
constexpr std::uint32_t kKeyBufferFrames = 32768;  // the mix work buffer's frames
StereoFrame keyBuffer[kKeyBufferFrames];
std::uint32_t gateSamples[2][kMaxGrSamples];
std::uint32_t compSamples[2][kMaxGrSamples];

std::int32_t Clamped(std::int32_t value, std::int32_t low, std::int32_t high) {
    return value < low ? low : (value > high ? high : value);
}

std::int32_t EngineRate() { return engineSampleRate > 0 ? engineSampleRate : 44100; }

// Frames in t milliseconds at the engine rate, never 0 so no step divides by it.
std::uint32_t FramesIn(std::uint32_t ms) {
    const std::uint64_t frames = std::uint64_t{ms} * static_cast<std::uint32_t>(EngineRate()) / 1000;
    return frames == 0 ? 1 : static_cast<std::uint32_t>(frames);
}

// Every gain a step is sized against is held at or below unity, so a floor or
// threshold above 0 dB sizes its steps as 0 dB does instead of wrapping.
std::uint32_t AtMostUnity(std::uint32_t gain) { return gain > kUnityGain ? kUnityGain : gain; }

std::uint32_t AtLeastOne(std::uint32_t v) { return v == 0 ? 1 : v; }

const std::int32_t* Values(std::int32_t channel) { return mixerEngineParams[channel]; }

// During a Remove Silence prescan a channel whose gate is off takes the
// detector's gate settings with a floor of 0; a gate that is on keeps its own.
std::int32_t GateValue(std::int32_t channel, std::int32_t param) {
    const std::int32_t* p = Values(channel);
    if (removeSilencePrescan == 0 || p[kDynParamGateOn] == 1) return p[param];
    switch (param) {
    case kDynParamGateAttack: return static_cast<std::int32_t>(prefs.removeSilenceGate[0]);
    case kDynParamGateRelease: return static_cast<std::int32_t>(prefs.removeSilenceGate[1]);
    case kDynParamGateThreshold: return static_cast<std::int32_t>(prefs.removeSilenceGate[2]);
    case kDynParamGateFloor: return 0;
    default: return p[param];
    }
}

std::int32_t LevelOf(std::uint32_t gain) {
    return static_cast<std::int32_t>((std::int64_t{gain} * kFullScale) >> 20);
}

void SetKeyFilter(KeyFilter& f, std::int32_t frequency, bool highPass) {
    f.frequency = frequency;
    const double w = 2.0 * 3.14159265358979 * frequency / EngineRate();
    const double s = 0.8 * std::sin(w);
    const double beta = 0.5 * (1.0 - s) / (1.0 + s);
    const double gamma = (0.5 + beta) * std::cos(w);
    const double alpha = (highPass ? 0.5 + beta + gamma : 0.5 + beta - gamma) / 4.0;
    f.alpha = static_cast<std::int32_t>(alpha * 134217728.0);
    f.beta = static_cast<std::int32_t>(beta * 134217728.0);
    f.gamma = static_cast<std::int32_t>(gamma * 134217728.0);
}

std::int32_t KeyClampFrequency() { return EngineRate() / 2 - 1000; }

std::int32_t KeyFrequency(std::int32_t channel, std::int32_t param) {
    const std::int32_t f = eqFrequencyTable[Clamped(Values(channel)[param], 0, 243)];
    return f > KeyClampFrequency() ? KeyClampFrequency() : f;
}

void RunKeyFilter(KeyFilter& f, bool highPass, StereoFrame* frames, std::uint32_t count) {
    const std::int64_t a = f.alpha, b = f.beta, g = f.gamma;
    for (std::int32_t s = 0; s < 2; ++s) {
        std::int32_t StereoFrame::*side = s == 0 ? &StereoFrame::left : &StereoFrame::right;
        std::int64_t x1 = f.history[s][0], x2 = f.history[s][1];
        std::int64_t y1 = f.history[s][2], y2 = f.history[s][3];
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::int64_t x = frames[i].*side;
            const std::int64_t t = highPass ? x - 2 * x1 + x2 : x + 2 * x1 + x2;
            std::int64_t v = ((t * a) >> 22) + ((y1 * g) >> 27) - ((y2 * b) >> 27);
            v = static_cast<std::int32_t>(v * 2);  // the history holds 32-bit words
            frames[i].*side = static_cast<std::int32_t>(v >> 5);
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = v;
        }
        f.history[s][0] = static_cast<std::int32_t>(x1);
        f.history[s][1] = static_cast<std::int32_t>(x2);
        f.history[s][2] = static_cast<std::int32_t>(y1);
        f.history[s][3] = static_cast<std::int32_t>(y2);
    }
}

bool AtOrAboveThreshold(std::int32_t key, std::int32_t threshold) {
    return key >= threshold || key <= -threshold;
}

// Gain-reduction samples fall at countdown, countdown + interval, ... of a block.
struct GrSampler {
    std::uint32_t next;
    std::uint32_t* out;
    std::int32_t count = 0;
    void at(std::uint32_t frame, std::uint32_t gain) {
        if (frame != next) return;
        if (count < kMaxGrSamples) out[count++] = gain;
        next += grSampleInterval;
    }
    // What at() records over frames [from, to), where the gain after frame f is gainAfter(f).
    template <class GainAfter>
    void over(std::uint32_t from, std::uint32_t to, GainAfter gainAfter) {
        while (next >= from && next < to) {
            if (count < kMaxGrSamples) out[count++] = gainAfter(next);
            if (grSampleInterval == 0) return;  // at() would not match a later frame
            next += grSampleInterval;
        }
    }
};

// Four words of one side, from four frames.
inline __m128i SideWords(const StereoFrame* frames, std::int32_t side) {
    const __m128 a = _mm_loadu_ps(reinterpret_cast<const float*>(frames));
    const __m128 b = _mm_loadu_ps(reinterpret_cast<const float*>(frames + 2));
    return _mm_castps_si128(side == 0 ? _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))
                                      : _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
}

inline std::uint32_t Mask(__m128i lanes) { return static_cast<std::uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(lanes))); }

inline __m128i Select(__m128i where, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(where, a), _mm_andnot_si128(where, b));
}

// A span of frames from i whose loud frames m marks, with the hold before it:
// whether the hold runs out in it (at end, the hold then 1), else the hold
// after it. After a loud frame the hold outlasts any span, so only the quiet
// frames before the first can end it.
inline bool HoldRunsOut(std::uint32_t m, std::int32_t span, std::uint32_t i, std::int32_t& hold, std::uint32_t& end) {
    static_assert(kGateHoldFrames > 32);
    const auto quietFirst = static_cast<std::int32_t>(m == 0 ? span : std::countr_zero(m));
    if (quietFirst >= hold) {
        end = i + static_cast<std::uint32_t>(hold - 1);
        hold = 1;
        return true;
    }
    if (m == 0) hold -= span;
    else hold = kGateHoldFrames - (span - 1 - (31 - std::countl_zero(m)));
    return false;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define ZV_AVX2 [[gnu::target("avx2")]]
// Eight words of one side, from eight frames, in the order frames 0, 1, 4,
// 5, 2, 3, 6, 7 (enough where the order does not count).
ZV_AVX2 inline __m256i SideWordsUnordered(const StereoFrame* frames, std::int32_t side) {
    const __m256 a = _mm256_loadu_ps(reinterpret_cast<const float*>(frames));
    const __m256 b = _mm256_loadu_ps(reinterpret_cast<const float*>(frames + 4));
    return _mm256_castps_si256(side == 0 ? _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))
                                         : _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
}

ZV_AVX2 inline __m256i InFrameOrder(__m256i words) { return _mm256_permute4x64_epi64(words, _MM_SHUFFLE(3, 1, 2, 0)); }

// Eight words of one side, from eight frames, in frame order.
ZV_AVX2 inline __m256i SideWordsWide(const StereoFrame* frames, std::int32_t side) {
    return InFrameOrder(SideWordsUnordered(frames, side));
}

// Bit j set where the side-s key of frame i + j is at or above the threshold.
ZV_AVX2 inline std::uint32_t AboveMaskWide(const StereoFrame* key, std::int32_t side, std::uint32_t i,
                                           std::int32_t threshold) {
    const __m256i k = SideWordsWide(key + i, side);
    const __m256i above = _mm256_or_si256(_mm256_cmpgt_epi32(k, _mm256_set1_epi32(threshold - 1)),
                                          _mm256_cmpgt_epi32(_mm256_set1_epi32(1 - threshold), k));
    return static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(above)));
}

// The groups of eight frames from i whose side-s samples all keep the sign;
// with kPeak, most takes the largest magnitude among them. Where the run
// ends (ended set) when a group holds its end, else where the groups end.
template <std::int32_t s, bool kPositive, bool kPeak>
ZV_AVX2 std::uint32_t SignRunWide(const StereoFrame* frames, std::uint32_t i, std::uint32_t count,
                                  std::int64_t& most, bool& ended) {
    const __m256i zero = _mm256_setzero_si256(), minusOne = _mm256_set1_epi32(-1);
    __m256i extreme = zero;  // the largest value when positive, the smallest when negative
    for (; i + 8 <= count; i += 8) {
        // Frame order counts only in the group where the run ends.
        __m256i v = SideWordsUnordered(frames + i, s);
        __m256i leaves = kPositive ? _mm256_cmpgt_epi32(zero, v) : _mm256_cmpgt_epi32(v, minusOne);
        if (!_mm256_testz_si256(leaves, leaves)) {
            v = InFrameOrder(v);
            leaves = InFrameOrder(leaves);
            // The lanes before the first that leaves still count; zero is neutral to either extreme.
            const auto first = static_cast<std::uint32_t>(
                std::countr_zero(static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(leaves)))));
            if constexpr (kPeak) {
                const __m256i before = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(first)),
                                                          _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
                const __m256i kept = _mm256_and_si256(v, before);
                extreme = kPositive ? _mm256_max_epi32(extreme, kept) : _mm256_min_epi32(extreme, kept);
            }
            i += first;
            ended = true;
            break;
        }
        if constexpr (kPeak) extreme = kPositive ? _mm256_max_epi32(extreme, v) : _mm256_min_epi32(extreme, v);
    }
    if constexpr (kPeak) {
        alignas(32) std::int32_t lanes[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), extreme);
        for (const std::int32_t v : lanes) most = std::max(most, kPositive ? std::int64_t{v} : -std::int64_t{v});
    }
    return i;
}

// The first frame from i in whole groups of eight whose key is at or above
// the threshold (found set), else where the groups end.
template <std::int32_t s>
ZV_AVX2 std::uint32_t FirstAboveWide(const StereoFrame* key, std::uint32_t i, std::uint32_t count,
                                     std::int32_t threshold, bool& found) {
    for (; i + 8 <= count; i += 8)
        if (const std::uint32_t m = AboveMaskWide(key, s, i, threshold); m != 0) {
            found = true;
            return i + static_cast<std::uint32_t>(std::countr_zero(m));
        }
    return i;
}

// HoldEnd over whole groups of eight frames: the frame at which the hold runs
// out (ranOut set, the hold then 1), else where the groups end.
template <std::int32_t s>
ZV_AVX2 std::uint32_t HoldEndWide(const StereoFrame* key, std::uint32_t i, std::uint32_t count, std::int32_t threshold,
                                  std::int32_t& hold, bool& ranOut) {
    std::uint32_t end = 0;
    // Four groups at a time first.
    for (; i + 32 <= count; i += 32) {
        const std::uint32_t m = AboveMaskWide(key, s, i, threshold) | AboveMaskWide(key, s, i + 8, threshold) << 8 |
                                AboveMaskWide(key, s, i + 16, threshold) << 16 |
                                AboveMaskWide(key, s, i + 24, threshold) << 24;
        if ((ranOut = HoldRunsOut(m, 32, i, hold, end))) return end;
    }
    for (; i + 8 <= count; i += 8)
        if ((ranOut = HoldRunsOut(AboveMaskWide(key, s, i, threshold), 8, i, hold, end))) return end;
    return i;
}
#endif

// From frame i, the first frame whose side-s sample leaves the sign (positive:
// at least 0); with peak, the largest magnitude before it (0 for none). Eight
// frames a step on the wide loops and four on the baseline when fast, else one
// at a time.
template <std::int32_t s>
std::uint32_t SignRunEnd(const StereoFrame* frames, std::uint32_t i, std::uint32_t count, bool positive, bool fast,
                         std::int64_t* peak) {
    constexpr std::int32_t StereoFrame::*side = s == 0 ? &StereoFrame::left : &StereoFrame::right;
    const __m128i zero = _mm_setzero_si128(), minusOne = _mm_set1_epi32(-1);
    std::int64_t most = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (fast && engineWideVectors.load(std::memory_order_relaxed)) {
        bool ended = false;
        if (peak != nullptr) i = positive ? SignRunWide<s, true, true>(frames, i, count, most, ended)
                                          : SignRunWide<s, false, true>(frames, i, count, most, ended);
        else i = positive ? SignRunWide<s, true, false>(frames, i, count, most, ended)
                          : SignRunWide<s, false, false>(frames, i, count, most, ended);
        if (ended) {
            if (peak != nullptr) *peak = most;
            return i;
        }
    }
#endif
    // The run's largest value when positive, its smallest when negative.
    __m128i extreme = zero;
    for (; fast && i + 4 <= count; i += 4) {
        const __m128i v = SideWords(frames + i, s);
        if (Mask(positive ? _mm_cmplt_epi32(v, zero) : _mm_cmpgt_epi32(v, minusOne)) != 0) break;
        if (peak != nullptr) extreme = positive ? Select(_mm_cmpgt_epi32(v, extreme), v, extreme)
                                                : Select(_mm_cmplt_epi32(v, extreme), v, extreme);
    }
    alignas(16) std::int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), extreme);
    for (const std::int32_t v : lanes) most = std::max(most, positive ? std::int64_t{v} : -std::int64_t{v});
    for (; i < count && ((frames[i].*side >= 0) == positive); ++i)
        most = std::max(most, positive ? std::int64_t{frames[i].*side} : -std::int64_t{frames[i].*side});
    if (peak != nullptr) *peak = most;
    return i;
}

// Bit j set where the side-s key of frame i + j is at or above the threshold.
inline std::uint32_t AboveMask(const StereoFrame* key, std::int32_t side, std::uint32_t i, std::int32_t threshold) {
    const __m128i k = SideWords(key + i, side);
    return Mask(_mm_or_si128(_mm_cmpgt_epi32(k, _mm_set1_epi32(threshold - 1)),
                             _mm_cmplt_epi32(k, _mm_set1_epi32(1 - threshold))));
}

// The first frame from i whose key is at or above the threshold.
template <std::int32_t s>
std::uint32_t FirstAbove(const StereoFrame* key, std::uint32_t i, std::uint32_t count, std::int32_t threshold) {
    constexpr std::int32_t StereoFrame::*side = s == 0 ? &StereoFrame::left : &StereoFrame::right;
#if defined(__x86_64__) && defined(__GNUC__)
    if (engineWideVectors.load(std::memory_order_relaxed)) {
        bool found = false;
        i = FirstAboveWide<s>(key, i, count, threshold, found);
        if (found) return i;
    }
#endif
    for (; i + 4 <= count; i += 4)
        if (const std::uint32_t m = AboveMask(key, s, i, threshold); m != 0) return i + std::countr_zero(m);
    while (i < count && !AtOrAboveThreshold(key[i].*side, threshold)) ++i;
    return i;
}

// From frame i, the frame at which the hold runs out (the hold then 1), or the
// block end; keys at or above the threshold reload it.
template <std::int32_t s>
std::uint32_t HoldEnd(const StereoFrame* key, std::uint32_t i, std::uint32_t count, std::int32_t threshold,
                      std::int32_t& hold) {
    constexpr std::int32_t StereoFrame::*side = s == 0 ? &StereoFrame::left : &StereoFrame::right;
    if (hold < 1) return i;
#if defined(__x86_64__) && defined(__GNUC__)
    if (engineWideVectors.load(std::memory_order_relaxed)) {
        bool ranOut = false;
        i = HoldEndWide<s>(key, i, count, threshold, hold, ranOut);
        if (ranOut) return i;
    }
#endif
    for (; i + 4 <= count; i += 4) {
        std::uint32_t end = 0;
        if (HoldRunsOut(AboveMask(key, s, i, threshold), 4, i, hold, end)) return end;
    }
    for (; i < count; ++i) {
        if (AtOrAboveThreshold(key[i].*side, threshold)) hold = kGateHoldFrames;
        else if (hold == 1) return i;
        else --hold;
    }
    return i;
}

#if defined(__x86_64__) && defined(__GNUC__)
// Four frames a step, each side's word multiplied in the low half of its
// frame's 64 bits (as the wide constant scale does); every gain of a ramp
// lies between 0 and unity, so it fits the signed 32-bit factor.
ZV_AVX2 std::uint32_t ScaleSideRampWide(StereoFrame* frames, std::uint32_t count, std::int32_t side,
                                                       std::int64_t gain0, std::int64_t step) {
    __m256i gains = _mm256_set_epi64x(gain0 + 3 * step, gain0 + 2 * step, gain0 + step, gain0);
    const __m256i advance = _mm256_set1_epi64x(4 * step);
    std::uint32_t f = 0;
    for (; f + 4 <= count; f += 4) {
        auto* p = reinterpret_cast<__m256i*>(frames + f);
        const __m256i x = _mm256_loadu_si256(p);
        const __m256i y =
            side == 0 ? _mm256_blend_epi32(_mm256_srli_epi64(_mm256_mul_epi32(x, gains), 20), x, 0xAA)
                      : _mm256_blend_epi32(x, _mm256_slli_epi64(_mm256_mul_epi32(_mm256_srli_epi64(x, 32), gains), 12),
                                           0xAA);
        _mm256_storeu_si256(p, y);
        gains = _mm256_add_epi64(gains, advance);
    }
    return f;
}
#endif

// Frames [from, to) of one side scaled by gain0, gain0 + step, ...
template <std::int32_t s>
void ScaleSideRamp(StereoFrame* frames, std::uint32_t from, std::uint32_t to, std::int64_t gain0, std::int64_t step) {
    constexpr std::int32_t StereoFrame::*side = s == 0 ? &StereoFrame::left : &StereoFrame::right;
    std::uint32_t f = from;
#if defined(__x86_64__) && defined(__GNUC__)
    if (engineWideVectors.load(std::memory_order_relaxed))
        f += ScaleSideRampWide(frames + from, to - from, s, gain0, step);
#endif
    for (std::int64_t gain = gain0 + (f - from) * step; f < to; ++f, gain += step)
        frames[f].*side = ScaleQ20(frames[f].*side, static_cast<std::uint32_t>(gain));
}

// Fully open or at its floor and not ramping; a floor of unity never moves
// the gain, so such a gate is left to the frame-by-frame path.
inline bool GateSettled(std::int64_t gain, std::int32_t ramping, std::int64_t floor) {
    return ramping == 0 && floor != kUnityGain && (gain == kUnityGain || gain == floor);
}

// The gate one frame at a time, as it reads, from frame i: one frame only
// where the fast paths take the frames after it, else to the block end.
template <std::int32_t s>
std::uint32_t GateFrames(const ChannelDynamics& d, bool reverse, const StereoFrame* key, StereoFrame* frames,
                         std::uint32_t i, std::uint32_t count, bool oneFrame, std::int64_t& gain,
                         std::int32_t& ramping, std::int32_t& hold, GrSampler& sampler) {
    constexpr std::int32_t StereoFrame::*side = s == 0 ? &StereoFrame::left : &StereoFrame::right;
    const std::int64_t floor = d.gateFloorGain, attack = d.gateAttackStep, release = d.gateReleaseStep;
    const std::int32_t threshold = d.gateThresholdLevel;
    do {
        std::int32_t& x = frames[i].*side;
        if (!reverse) {
            if (ramping) {
                x = ScaleQ20(x, static_cast<std::uint32_t>(gain));
                gain += attack;
                if (gain >= kUnityGain) {
                    gain = kUnityGain;
                    ramping = 0;
                }
            } else if (AtOrAboveThreshold(key[i].*side, threshold)) {
                hold = kGateHoldFrames;
                if (gain != kUnityGain) {
                    ramping = 1;
                    x = ScaleQ20(x, static_cast<std::uint32_t>(gain));
                }
            } else {
                if (gain != kUnityGain) x = ScaleQ20(x, static_cast<std::uint32_t>(gain));
                if (--hold <= 0) {
                    hold = 1;
                    gain = gain - release < floor ? floor : gain - release;
                }
            }
        } else {
            if (ramping) {
                x = ScaleQ20(x, static_cast<std::uint32_t>(gain));
                gain -= attack;
                if (gain < floor) {
                    gain = floor;
                    ramping = 0;
                }
            } else if (AtOrAboveThreshold(key[i].*side, threshold)) {
                hold = kGateHoldFrames;
                // A ducked channel stays at its floor while its key is loud.
                x = ScaleQ20(x, static_cast<std::uint32_t>(gain));
                if (gain != floor) ramping = 1;
            } else if (gain != kUnityGain) {
                x = ScaleQ20(x, static_cast<std::uint32_t>(gain));
                if (--hold <= 0) {
                    hold = 1;
                    gain = gain + release > kUnityGain ? kUnityGain : gain + release;
                }
            }
        }
        sampler.at(i, static_cast<std::uint32_t>(gain));
        ++i;
    } while (!oneFrame && i < count);
    return i;
}

// Frames from i over which the gate's gain moves by fixed steps, taken as
// ramps and constant stretches, with the samples, gains and holds of the
// frame-by-frame path: an opening (closing when reverse) ramp, which no key
// stops, runs to unity (to the floor); a gate between floor and unity whose
// key stays quiet keeps its gain while the hold counts down, then steps
// towards the floor (unity when reverse). Where neither applies, or at the
// first loud key of the second, it stops for that path to go on.
template <std::int32_t s>
std::uint32_t GateMovingFrames(const ChannelDynamics& d, bool reverse, const StereoFrame* key, StereoFrame* frames,
                               std::uint32_t i, std::uint32_t count, std::int64_t& gain, std::int32_t& ramping,
                               std::int32_t& hold, GrSampler& sampler) {
    const std::int64_t floor = d.gateFloorGain, g0 = gain;
    // A ramp of up to `steps` frames from `from`, each scaled before its step; `end` the gain it lands on.
    const auto ramp = [&](std::uint32_t from, std::uint32_t to, std::int64_t step, std::int64_t steps,
                          std::int64_t end) {
        const std::uint32_t n = steps < to - from ? static_cast<std::uint32_t>(steps) : to - from;
        ScaleSideRamp<s>(frames, from, from + n, g0, step);
        sampler.over(from, from + n, [=](std::uint32_t f) {
            const std::int64_t taken = f - from + 1;
            return static_cast<std::uint32_t>(taken >= steps ? end : g0 + taken * step);
        });
        gain = n == steps ? end : g0 + n * step;
        return from + n;
    };
    if (ramping) {
        const std::int64_t attack = d.gateAttackStep;
        if (!reverse) {
            const std::int64_t steps = std::max<std::int64_t>(1, (kUnityGain - g0 + attack - 1) / attack);
            const std::uint32_t to = ramp(i, count, attack, steps, kUnityGain);
            if (to - i == steps) ramping = 0;
            return to;
        }
        // Closing, the ramp ends on the first step below the floor.
        const std::int64_t steps = g0 >= floor ? (g0 - floor) / attack + 1 : 1;
        const std::uint32_t to = ramp(i, count, -attack, steps, floor);
        if (to - i == steps) ramping = 0;
        return to;
    }
    if (g0 >= kUnityGain || (!reverse && g0 <= floor)) return i;
    const std::uint32_t loud = FirstAbove<s>(key, i, count, d.gateThresholdLevel);
    const std::int64_t h = std::max<std::int32_t>(hold, 1);
    const auto still = static_cast<std::uint32_t>(std::min<std::int64_t>(h - 1, loud - i));
    ScaleFrameSides(frames + i, still, static_cast<std::uint32_t>(g0), s);
    sampler.over(i, i + still, [g0](std::uint32_t) { return static_cast<std::uint32_t>(g0); });
    hold = static_cast<std::int32_t>(h - still);
    if (i + still == loud) return loud;
    const std::int64_t release = d.gateReleaseStep;
    if (reverse) return ramp(i + still, loud, release, (kUnityGain - g0 + release - 1) / release, kUnityGain);
    return ramp(i + still, loud, -release, (g0 - floor + release - 1) / release, floor);
}

// A settled gate over whole runs of frames: fully open it leaves the samples
// alone, at its floor it scales them by the floor, until its key or its hold
// would move it. Where it stops the frame-by-frame path goes on, so every
// sample, gain and hold is the one that path gives.
template <std::int32_t s>
std::uint32_t GateSettledFrames(const ChannelDynamics& d, bool reverse, const StereoFrame* key, StereoFrame* frames,
                                std::uint32_t i, std::uint32_t count, std::int64_t gain, std::int32_t& hold,
                                GrSampler& sampler) {
    const std::uint32_t floor = d.gateFloorGain;
    const std::int32_t threshold = d.gateThresholdLevel;
    std::uint32_t end = i;
    if (gain == kUnityGain) {
        // Open: a normal gate holds until its hold runs out, a ducking gate waits for its key.
        end = reverse ? FirstAbove<s>(key, i, count, threshold) : HoldEnd<s>(key, i, count, threshold, hold);
    } else if (gain == floor) {
        if (reverse) {
            end = HoldEnd<s>(key, i, count, threshold, hold);
        } else {
            end = FirstAbove<s>(key, i, count, threshold);
            // Each quiet frame counts the hold down, never below 1.
            if (end > i) hold = static_cast<std::int32_t>(std::max<std::int64_t>(1, std::int64_t{hold} - (end - i)));
        }
        ScaleFrameSides(frames + i, end - i, floor, s);
    }
    sampler.over(i, end, [gain](std::uint32_t) { return static_cast<std::uint32_t>(gain); });
    return end;
}

template <std::int32_t s>
void GateSideOf(ChannelDynamics& d, bool reverse, const StereoFrame* key, StereoFrame* frames, std::uint32_t count) {
    std::int64_t gain = d.gateGain[s];
    std::int32_t ramping = d.gateRamping[s];
    std::int32_t hold = d.gateHold[s];
    GrSampler sampler{d.grCountdown, gateSamples[s]};
    const bool fast = dynamicsFastPaths.load(std::memory_order_relaxed);
    const std::int64_t floor = d.gateFloorGain;
    std::uint32_t i = 0;
    while (i < count) {
        if (fast && GateSettled(gain, ramping, floor)) {
            i = GateSettledFrames<s>(d, reverse, key, frames, i, count, gain, hold, sampler);
            if (i >= count) break;
        }
        if (fast) {
            const std::uint32_t from = i;
            i = GateMovingFrames<s>(d, reverse, key, frames, i, count, gain, ramping, hold, sampler);
            if (i >= count) break;
            if (i != from) continue;
        }
        i = GateFrames<s>(d, reverse, key, frames, i, count, fast, gain, ramping, hold, sampler);
    }
    d.gateGain[s] = static_cast<std::uint32_t>(gain);
    d.gateRamping[s] = ramping;
    d.gateHold[s] = hold;
}

// The audio frames [from, to) of one half-wave: each scaled by the gain, the
// gain then a step nearer the target. Frame by frame, or as the ramp and
// the constant stretch after it that those steps make.
template <std::int32_t s>
void CompressHalfWave(const ChannelDynamics& d, StereoFrame* frames, std::uint32_t from, std::uint32_t to, bool fast,
                      std::int64_t& gain, std::int64_t target, std::int64_t& release, GrSampler& sampler) {
    constexpr std::int32_t StereoFrame::*side = s == 0 ? &StereoFrame::left : &StereoFrame::right;
    const std::int64_t attack = d.compAttackStep;
    if (!fast || attack == 0 || release == 0) {
        for (std::uint32_t f = from; f < to; ++f) {
            std::int32_t& x = frames[f].*side;
            if (gain != kUnityGain) x = ScaleQ20(x, static_cast<std::uint32_t>(gain));
            if (gain > target) {
                gain = gain - attack < target ? target : gain - attack;
            } else if (gain < target) {
                gain += release;
                if (gain >= target) {
                    gain = target;
                    release = d.compReleaseStep;
                }
            }
            sampler.at(f, static_cast<std::uint32_t>(gain));
        }
        return;
    }
    std::uint32_t at = from;
    if (gain != target) {
        // Steps until the gain lands on the target, each frame scaled before its step.
        const std::int64_t step = gain > target ? -attack : release;
        const std::int64_t distance = gain > target ? gain - target : target - gain;
        const std::int64_t size = step < 0 ? -step : step;
        const std::int64_t steps = (distance + size - 1) / size;
        const std::uint32_t ramp = steps < to - from ? static_cast<std::uint32_t>(steps) : to - from;
        const std::int64_t gain0 = gain;
        ScaleSideRamp<s>(frames, from, from + ramp, gain0, step);
        const auto after = [=](std::uint32_t f) {
            const std::int64_t taken = f - from + 1;
            return static_cast<std::uint32_t>(taken >= steps ? target : gain0 + taken * step);
        };
        sampler.over(from, from + ramp, after);
        at = from + ramp;
        if (ramp < steps) {
            gain = gain0 + ramp * step;
            return;
        }
        gain = target;
        if (step > 0) release = d.compReleaseStep;
    }
    if (gain != kUnityGain) ScaleFrameSides(frames + at, to - at, static_cast<std::uint32_t>(gain), s);
    sampler.over(at, to, [&gain](std::uint32_t) { return static_cast<std::uint32_t>(gain); });
}

template <std::int32_t s>
void CompressorSideOf(ChannelDynamics& d, std::uint32_t ratio, const StereoFrame* key, StereoFrame* frames,
                      std::uint32_t count, bool keySigns) {
    constexpr std::int32_t StereoFrame::*side = s == 0 ? &StereoFrame::left : &StereoFrame::right;
    std::int64_t gain = d.compGain[s];
    std::int64_t target = d.compTarget[s];
    std::int64_t release = d.compRunningRelease;
    const std::int64_t threshold = d.compThresholdLevel;
    const bool fast = dynamicsFastPaths.load(std::memory_order_relaxed);
    GrSampler sampler{d.grCountdown, compSamples[s]};
    bool positive = key[0].*side >= 0;
    std::uint32_t i = 0;
    while (i < count) {
        // The key's run of this half-wave's sign gives its peak; a run reaching
        // the block end is still open.
        std::int64_t peak = 0;
        const std::uint32_t keyEnd = SignRunEnd<s>(key, i, count, positive, fast, &peak);
        const bool open = keyEnd == count;
        if (peak >= threshold)
            target = threshold * kUnityGain / (threshold + (peak - threshold) * ratio / 1024);
        else if (!open)
            target = kUnityGain;
        // An empty key run would mean the signs differ after all; the block's own run then keeps the walk going.
        const std::uint32_t f =
            fast && keySigns && keyEnd > i ? keyEnd : SignRunEnd<s>(frames, i, count, positive, fast, nullptr);
        CompressHalfWave<s>(d, frames, i, f, fast, gain, target, release, sampler);
        if (f >= count) break;
        positive = frames[f].*side >= 0;
        i = f;
    }
    d.compGain[s] = static_cast<std::uint32_t>(gain);
    d.compTarget[s] = static_cast<std::uint32_t>(target);
    d.compRunningRelease = static_cast<std::uint32_t>(release);
}

// Records of one block: how many samples fell inside it.
std::uint32_t GrSampleCount(std::uint32_t countdown, std::uint32_t frames) {
    if (countdown >= frames || grSampleInterval == 0) return 0;
    return (frames - countdown - 1) / grSampleInterval + 1;
}

}  // namespace

const std::array<std::int32_t, 121> dynAttackTable = MakeAttackTable();
const std::array<std::int32_t, 74> dynReleaseTable = MakeReleaseTable();
const std::array<std::uint32_t, 22> compRatioTable = {1024, 341, 512, 683, 768, 819, 853, 878,
                                                      896,  910, 922, 939, 951, 960, 967, 973,
                                                      990,  998, 1004, 1007, 1009, 1024};
const std::array<std::uint32_t, 12> grMeterSteps = {1048576, 934281, 832569, 742392, 661652, 589300,
                                                    525337,  372245, 263193, 132121, 66165,  33135};

std::atomic<bool> dynamicsFastPaths{true};
ChannelDynamics channelDynamics[48]{};
std::int32_t compThresholds[48]{};
std::int32_t trackRunActive[48]{};
std::uint32_t grSampleInterval = 1024;
GrMeterQueue grMeterQueues[48]{};

void ResetGrMeterQueue(std::int32_t channel) {
    GrMeterQueue& q = grMeterQueues[channel];
    q.writeOffset.store(0, std::memory_order_relaxed);
    q.readOffset.store(0, std::memory_order_relaxed);
    std::atomic_ref<std::int32_t>(q.records[0]).store(-1, std::memory_order_release);
}

void ComputeGateFloorGain(std::int32_t channel) {
    ChannelDynamics& d = channelDynamics[channel];
    d.gateFloorGain = AtMostUnity(GainTable[Clamped(GateValue(channel, kDynParamGateFloor), 0, 400)]);
    d.gateFloorLevel = LevelOf(d.gateFloorGain);
}

void ComputeGateThresholdLevel(std::int32_t channel) {
    const std::int32_t level = LevelOf(GainTable[Clamped(GateValue(channel, kDynParamGateThreshold), 0, 400)]);
    channelDynamics[channel].gateThresholdLevel = level < 1 ? 1 : level;
}

void ComputeGateAttackStep(std::int32_t channel) {
    ChannelDynamics& d = channelDynamics[channel];
    const std::int32_t ms = dynAttackTable[Clamped(GateValue(channel, kDynParamGateAttack), 0, 120)];
    // A step of 0 would leave the gate opening for ever, deaf to its key.
    d.gateAttackStep = ms == 0 ? 0x40000 : AtLeastOne((kUnityGain - d.gateFloorGain) / FramesIn(ms));
    d.gateRamping[0] = d.gateRamping[1] = 0;
}

void ComputeGateReleaseStep(std::int32_t channel) {
    ChannelDynamics& d = channelDynamics[channel];
    const std::int32_t ms = dynReleaseTable[Clamped(GateValue(channel, kDynParamGateRelease), 0, 73)];
    d.gateReleaseStep = ms == 0 ? 0x10000 : AtLeastOne((kUnityGain - d.gateFloorGain) / FramesIn(ms));
    d.gateHold[0] = d.gateHold[1] = kGateHoldFrames;
}

void ComputeCompressorThreshold(std::int32_t channel) {
    ChannelDynamics& d = channelDynamics[channel];
    const std::int32_t* p = Values(channel);
    const std::uint32_t gain = GainTable[Clamped(p[kDynParamCompThreshold], 0, 400)];
    const std::int32_t level = LevelOf(gain);
    d.compThresholdLevel = level < 1 ? 1 : level;
    compThresholds[channel] = d.compThresholdLevel;
    const std::uint32_t ratio = compRatioTable[Clamped(p[kDynParamCompRatio], 0, 20) + 1];
    d.compReductionFloor = kUnityGain - (kUnityGain - AtMostUnity(gain)) * ratio / 1024;
}

void ComputeCompressorAttackStep(std::int32_t channel) {
    ChannelDynamics& d = channelDynamics[channel];
    const std::int32_t ms = dynAttackTable[Clamped(Values(channel)[kDynParamCompAttack], 0, 120)];
    std::uint32_t step = AtLeastOne((kUnityGain - d.compReductionFloor) / FramesIn(ms == 0 ? 1 : ms));
    if (ms == 0) step *= 8;
    d.compAttackStep = step;
}

void ComputeCompressorReleaseStep(std::int32_t channel) {
    ChannelDynamics& d = channelDynamics[channel];
    const std::int32_t ms = dynReleaseTable[Clamped(Values(channel)[kDynParamCompRelease], 0, 73)];
    d.compReleaseStep = AtLeastOne((kUnityGain - d.compReductionFloor) / FramesIn(ms + 40));
    // A shorter release speeds one already running; a longer one waits for the next.
    if (d.compReleaseStep > d.compRunningRelease) d.compRunningRelease = d.compReleaseStep;
}

void ComputeKeyEqLoCoefficients(std::int32_t frequency, std::int32_t channel) {
    SetKeyFilter(channelDynamics[channel].keyEqLo, frequency, true);
}

void ComputeKeyEqHiCoefficients(std::int32_t frequency, std::int32_t channel) {
    SetKeyFilter(channelDynamics[channel].keyEqHi, frequency, false);
}

void ClampKeyFilterFrequencies(std::int32_t channel) {
    ChannelDynamics& d = channelDynamics[channel];
    if (d.keyEqLo.frequency > KeyClampFrequency()) ComputeKeyEqLoCoefficients(KeyClampFrequency(), channel);
    if (d.keyEqHi.frequency > KeyClampFrequency()) ComputeKeyEqHiCoefficients(KeyClampFrequency(), channel);
}

namespace {

void SetKeyFilterFromValue(std::int32_t channel, std::int32_t param) {
    ChannelDynamics& d = channelDynamics[channel];
    KeyFilter& f = param == kDynParamKeyEqLo ? d.keyEqLo : d.keyEqHi;
    f.on = Values(channel)[param] != 0 ? 1 : 0;
    if (param == kDynParamKeyEqLo)
        ComputeKeyEqLoCoefficients(KeyFrequency(channel, param), channel);
    else
        ComputeKeyEqHiCoefficients(KeyFrequency(channel, param), channel);
}

void ComputeDynamicsGain(std::int32_t channel) {
    channelDynamics[channel].dynamicsGain = GainTable[Clamped(Values(channel)[kDynParamGain], 0, 400)];
}

}  // namespace

void SetupChannelDynamics(std::int32_t channel) {
    if (channel < 0 || channel >= 48) return;
    ChannelDynamics& d = channelDynamics[channel];
    ComputeGateFloorGain(channel);
    ComputeGateThresholdLevel(channel);
    ComputeGateAttackStep(channel);
    ComputeGateReleaseStep(channel);
    ComputeCompressorThreshold(channel);
    ComputeCompressorAttackStep(channel);
    ComputeCompressorReleaseStep(channel);
    ComputeDynamicsGain(channel);
    // A normal gate starts closed; a ducking gate and the compressor start open.
    const bool reverse = Values(channel)[kDynParamGateReverse] != 0;
    d.gateGain[0] = d.gateGain[1] = reverse ? kUnityGain : d.gateFloorGain;
    d.compGain[0] = d.compGain[1] = kUnityGain;
    d.compTarget[0] = d.compTarget[1] = kUnityGain;
    d.compRunningRelease = d.compReleaseStep;
    SetKeyFilterFromValue(channel, kDynParamKeyEqLo);
    SetKeyFilterFromValue(channel, kDynParamKeyEqHi);
    for (KeyFilter* f : {&d.keyEqLo, &d.keyEqHi})
        for (auto& sideHistory : f->history)
            for (std::int32_t& v : sideHistory) v = 0;
    ClampKeyFilterFrequencies(channel);
}

void SetupActiveChannelDynamics(const std::int32_t* tracks, std::int32_t trackCount,
                                const std::int32_t* liveTracks, std::int32_t liveCount) {
    for (std::int32_t& active : trackRunActive) active = 0;
    auto setUp = [](std::int32_t channel) {
        if (channel < 0 || channel >= 48) return;
        SetupChannelDynamics(channel);
        trackRunActive[channel] = 1;
    };
    for (std::int32_t i = 0; i < trackCount; ++i) {
        bool live = false;
        for (std::int32_t j = 0; j < liveCount; ++j) live = live || liveTracks[j] == tracks[i];
        if (!live) setUp(tracks[i]);
    }
    for (std::int32_t j = 0; j < liveCount; ++j) setUp(liveTracks[j]);
}

void ApplyDynamicsValueChange(std::int32_t channel, std::int32_t param) {
    if (channel < 0 || channel >= 48) return;
    switch (param) {
        case kDynParamGateAttack:
            ComputeGateFloorGain(channel);
            ComputeGateAttackStep(channel);
            break;
        case kDynParamGateRelease:
            ComputeGateFloorGain(channel);
            ComputeGateReleaseStep(channel);
            break;
        case kDynParamGateFloor:
            ComputeGateFloorGain(channel);
            ComputeGateAttackStep(channel);
            ComputeGateReleaseStep(channel);
            break;
        case kDynParamGateThreshold: ComputeGateThresholdLevel(channel); break;
        case kDynParamCompAttack:
            ComputeCompressorThreshold(channel);
            ComputeCompressorAttackStep(channel);
            break;
        case kDynParamCompRelease:
            ComputeCompressorThreshold(channel);
            ComputeCompressorReleaseStep(channel);
            break;
        case kDynParamCompRatio:
        case kDynParamCompThreshold:
            ComputeCompressorThreshold(channel);
            ComputeCompressorAttackStep(channel);
            ComputeCompressorReleaseStep(channel);
            break;
        case kDynParamGain: ComputeDynamicsGain(channel); break;
        case kDynParamKeyEqHi:
        case kDynParamKeyEqLo: SetKeyFilterFromValue(channel, param); break;
        case kDynParamGateOn:
        case kDynParamGateReverse:
        case kDynParamCompOn:
            std::atomic_ref<std::int32_t>(channelDynamics[channel].grRedraw).store(1, std::memory_order_release);
            break;
        default: break;
    }
}

void CopyKeyTrackFrames(std::int32_t track, std::int32_t channel, StereoFrame* out, std::uint32_t frames) {
    const TrackSourceRing* ring = track >= 0 && track < 48 ? &trackSourceRings[track] : nullptr;
    // A key that is not playing in this run, has finished or has no ring is silent.
    if (ring == nullptr || !trackRunActive[track] || trackAtEnd[track] || ring->playRing == nullptr ||
        ring->playRingEnd <= ring->playRing) {
        for (std::uint32_t i = 0; i < frames; ++i) out[i] = StereoFrame{0, 0};
        return;
    }
    const auto ringFrames = static_cast<std::uint32_t>(ring->playRingEnd - ring->playRing);
    std::uint32_t at = (ringReadPos[channel] / 8) % ringFrames;
    for (std::uint32_t i = 0; i < frames; ++i) {
        out[i] = ring->playRing[at];
        if (++at == ringFrames) at = 0;
    }
    ApplyMonoModeToFrames(out, frames, Values(track)[kInParamMode]);
}

void BuildSideChainSignal(std::int32_t channel) {
    const StripBlock& block = stripBlock;
    const std::uint32_t n = block.frameCount;
    const std::int32_t source = Values(channel)[kDynParamKeySource];
    if (source == 0) {
        std::copy_n(block.frames, n, keyBuffer);
    } else {
        CopyKeyTrackFrames(source - 1, channel, keyBuffer, n);
    }
    ChannelDynamics& d = channelDynamics[channel];
    if (d.keyEqLo.on) RunKeyFilter(d.keyEqLo, true, keyBuffer, n);
    if (d.keyEqHi.on) RunKeyFilter(d.keyEqHi, false, keyBuffer, n);
}

void ProcessGate(std::int32_t channel) {
    const bool reverse = Values(channel)[kDynParamGateReverse] != 0;
    // Each side with its word fixed at compile time.
    GateSideOf<0>(channelDynamics[channel], reverse, keyBuffer, stripBlock.frames, stripBlock.frameCount);
    GateSideOf<1>(channelDynamics[channel], reverse, keyBuffer, stripBlock.frames, stripBlock.frameCount);
}

void ProcessCompressor(std::int32_t channel, bool keySigns) {
    const std::uint32_t ratio = compRatioTable[Clamped(Values(channel)[kDynParamCompRatio], 0, 20) + 1];
    CompressorSideOf<0>(channelDynamics[channel], ratio, keyBuffer, stripBlock.frames, stripBlock.frameCount, keySigns);
    CompressorSideOf<1>(channelDynamics[channel], ratio, keyBuffer, stripBlock.frames, stripBlock.frameCount, keySigns);
}

void CollectGainReductionMeter(std::int32_t channel) {
    ChannelDynamics& d = channelDynamics[channel];
    const std::int32_t* p = Values(channel);
    const bool gateOn = p[kDynParamGateOn] == 1, compOn = p[kDynParamCompOn] == 1;
    const bool reverse = p[kDynParamGateReverse] != 0;
    const std::uint32_t frames = stripBlock.frameCount;
    const std::uint32_t countdown = d.grCountdown;
    const std::uint32_t samples = GrSampleCount(countdown, frames);
    GrMeterQueue& q = grMeterQueues[channel];
    for (std::uint32_t i = 0; i < samples && i < kMaxGrSamples; ++i) {
        std::uint32_t value = kUnityGain;
        if (gateOn) {
            const std::uint32_t l = gateSamples[0][i], r = gateSamples[1][i];
            value = reverse ? (l < r ? l : r) : (l > r ? l : r);
        }
        if (compOn) {
            const std::uint32_t c = compSamples[0][i] < compSamples[1][i] ? compSamples[0][i] : compSamples[1][i];
            if (c < value) value = c;
        }
        std::int32_t step = 0;
        for (std::int32_t n = 11; n >= 1 && step == 0; --n)
            if (value <= grMeterSteps[n]) step = n;
        const std::int32_t record[2] = {
            static_cast<std::int32_t>(stripBlock.position + countdown + i * grSampleInterval), step * 8};
        PublishQueueRecord(q.records, kGrMeterQueueBytes, q.writeOffset, &q.readOffset, record, 2);
    }
    d.grCountdown = countdown + samples * grSampleInterval - frames;
}

void ProcessChannelDynamics(std::int32_t channel) {
    StripBlock& block = stripBlock;
    if (engineStopReason != 0 || block.frameCount == 0 || channel < 0 || channel >= 48) return;
    if (block.frameCount > kKeyBufferFrames) return;
    const std::int32_t* p = Values(channel);
    if (p[kDynParamKeyListen] == 1) {
        BuildSideChainSignal(channel);
        for (std::uint32_t i = 0; i < block.frameCount; ++i) block.frames[i] = keyBuffer[i];
        return;
    }
    const bool gateOn = p[kDynParamGateOn] == 1, compOn = p[kDynParamCompOn] == 1;
    const bool prescan = removeSilencePrescan != 0;
    if (!gateOn && !compOn && !prescan) return;
    BuildSideChainSignal(channel);
    // A key copied straight from the block keeps its samples' signs through a
    // gate whose gains stay above 0 (the lowest is its floor or where it
    // starts), so the compressor may take the key's half-waves as the block's.
    const ChannelDynamics& d = channelDynamics[channel];
    const bool keyIsBlock = p[kDynParamKeySource] == 0 && !d.keyEqLo.on && !d.keyEqHi.on;
    const bool gateKeepsSigns =
        prescan || !gateOn || (d.gateFloorGain > 0 && d.gateGain[0] > 0 && d.gateGain[1] > 0);
    if (prescan) DetectSilence(channel, keyBuffer, block.frameCount, block.position);
    else if (gateOn) ProcessGate(channel);
    if (compOn) ProcessCompressor(channel, keyIsBlock && gateKeepsSigns);
    const std::uint32_t gain = channelDynamics[channel].dynamicsGain;
    if (gain != kUnityGain) ScaleFrameSides(block.frames, block.frameCount, gain, 2);
    CollectGainReductionMeter(channel);
}
