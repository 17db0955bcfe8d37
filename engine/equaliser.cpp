// Equaliser: coefficients in double precision whenever a value changes, the
// filters per sample in double precision on the integer samples (the 80-bit
// format would cost four times as much for changes below one count). Bands at
// 0 dB are skipped, and a silent input after a silent output skips everything.
#include "engine/equaliser.h"

#include <cmath>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "engine/strip_block.h"
#include "engine/transport.h"
#include "engine/vector_loops.h"
#include "mixer/mixer_params.h"

namespace {

constexpr double kPi = 3.14159265358979;

std::array<std::int32_t, 244> MakeFrequencyTable() {
    std::array<std::int32_t, 244> table{};
    for (std::int32_t i = 1; i <= 13; ++i) table[i] = 40 + (i - 1) * 5;
    for (std::int32_t i = 14; i <= 103; ++i) table[i] = 100 + (i - 13) * 10;
    for (std::int32_t i = 104; i <= 243; ++i) table[i] = 1000 + (i - 103) * 100;
    return table;
}

std::array<std::int32_t, 30> MakeBandwidthTable() {
    std::array<std::int32_t, 30> table{};
    for (std::int32_t i = 0; i < 30; ++i) table[i] = i + 1;
    return table;
}

// Stored values outside a parameter's range are not rejected on load, so every
// table index is held inside its table here.
std::int32_t Clamped(std::int32_t value, std::int32_t low, std::int32_t high) {
    return value < low ? low : (value > high ? high : value);
}

// Half decibels 0-60 (30 flat) in tenths, the integers the mixer's eqGainTable
// shows; computed here so the stage does not depend on the mixer's start-up.
constexpr std::int32_t EqGainTenths(std::int32_t value) { return value * 5 - 150; }

const std::int32_t* EngineValues(std::int32_t channel) { return mixerEngineParams[channel]; }

double AngularFrequency(std::int32_t frequency) {
    const std::int32_t rate = engineSampleRate > 0 ? engineSampleRate : 44100;
    return 2.0 * kPi * frequency / rate;
}

std::int32_t ClampFrequency(std::int32_t frequency) {
    return frequency > eqClampFrequency ? eqClampFrequency : frequency;
}

void SetCutCoefficients(EqFilter& f, bool highPass) {
    const double w0 = AngularFrequency(f.frequency);
    const double alpha = 0.8333333333333334 * std::sin(w0);
    const double d = 1.0 + alpha;
    const double c = std::cos(w0);
    if (highPass) {
        f.b0 = f.b2 = (1.0 + c) / 2.0 / d;
        f.b1 = -(1.0 + c) / d;
    } else {
        f.b0 = f.b2 = (1.0 - c) / 2.0 / d;
        f.b1 = (1.0 - c) / d;
    }
    f.a1 = -2.0 * c / d;
    f.a2 = (1.0 - alpha) / d;
}

bool BlockIsZero(const StereoFrame* frames, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i)
        if ((frames[i].left | frames[i].right) != 0) return false;
    return true;
}

// One filter over the whole block, both sides in the same pass so their two
// recursions overlap. The history keeps the unrounded outputs; each sample
// becomes its output rounded to the nearest integer, ties to even.
void RunFilter(EqFilter& f, StereoFrame* frames, std::uint32_t count) {
    const double b0 = f.b0, b1 = f.b1, b2 = f.b2, a1 = f.a1, a2 = f.a2;
    double lx1 = f.history[0][0], lx2 = f.history[0][1], ly1 = f.history[0][2], ly2 = f.history[0][3];
    double rx1 = f.history[1][0], rx2 = f.history[1][1], ry1 = f.history[1][2], ry2 = f.history[1][3];
    for (std::uint32_t i = 0; i < count; ++i) {
        const double lx = frames[i].left, rx = frames[i].right;
        const double ly = b0 * lx + b1 * lx1 + b2 * lx2 - a1 * ly1 - a2 * ly2;
        const double ry = b0 * rx + b1 * rx1 + b2 * rx2 - a1 * ry1 - a2 * ry2;
        lx2 = lx1;
        lx1 = lx;
        ly2 = ly1;
        ly1 = ly;
        rx2 = rx1;
        rx1 = rx;
        ry2 = ry1;
        ry1 = ry;
        frames[i].left = RoundToNearestEven(ly);
        frames[i].right = RoundToNearestEven(ry);
    }
    f.history[0][0] = lx1;
    f.history[0][1] = lx2;
    f.history[0][2] = ly1;
    f.history[0][3] = ly2;
    f.history[1][0] = rx1;
    f.history[1][1] = rx2;
    f.history[1][2] = ry1;
    f.history[1][3] = ry2;
}

#if defined(__SSE2__)
// The running filters of a channel in one pass: in each step filter k takes
// the sample filter k - 1 gave in the step before, so the recursions of all
// of them overlap instead of each waiting on its own. Both sides go in the
// two halves of one register; every product, sum and rounding is the one
// RunFilter makes, in its order, so the samples stay the same to the bit.
struct ChainFilter {
    __m128d b0, b1, b2, a1, a2, x1, x2, y1, y2;
    __m128d carry;  // the step before's output, as the next filter's input
};

inline __m128d Pair(double left, double right) { return _mm_set_pd(right, left); }

// The filter's output rounded as RoundToNearestEven rounds it: the integer
// is the low word of the sum with 1.5 x 2^52, wrapped as the cast wraps it.
inline __m128i ChainStep(ChainFilter& f, __m128d x) {
    const __m128d y = _mm_sub_pd(_mm_sub_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(f.b0, x), _mm_mul_pd(f.b1, f.x1)),
                                                         _mm_mul_pd(f.b2, f.x2)),
                                              _mm_mul_pd(f.a1, f.y1)),
                                   _mm_mul_pd(f.a2, f.y2));
    f.x2 = f.x1;
    f.x1 = x;
    f.y2 = f.y1;
    f.y1 = y;
    const __m128i rounded = _mm_shuffle_epi32(_mm_castpd_si128(_mm_add_pd(y, _mm_set1_pd(6755399441055744.0))), 0x08);
    f.carry = _mm_cvtepi32_pd(rounded);
    return rounded;
}

// Every filter once, spelt out so the chain's words can live in registers.
template <std::uint32_t K, std::size_t... k>
inline void StepWholeChain(ChainFilter* c, __m128d in, std::index_sequence<k...>) {
    (ChainStep(c[K - 1 - k], c[K - 2 - k].carry), ...);
    ChainStep(c[0], in);
}

#if defined(__x86_64__) && defined(__GNUC__)
// In a chain whose filters each work `delay` samples behind the one before,
// whether filter k has a sample of the n-frame block in step i.
constexpr bool HasSample(std::uint32_t i, std::uint32_t k, std::uint32_t delay, std::uint32_t n) {
    return i >= k * delay && i - k * delay < n;
}

// Where the steps with every filter running, in whole rounds of the delay
// from the first such step (span = the last filter's lag), end.
constexpr std::uint32_t WholeRoundsEnd(std::uint32_t n, std::uint32_t span, std::uint32_t delay) {
    return n > span ? span + (n - span) / delay * delay : span;
}

// The words of the register that holds kFilters filters, first, first +
// stride, ... (pass-throughs past the last of count, whose output nobody
// takes), two lanes a filter: each coefficient twice, each history left then right.
template <std::uint32_t kFilters>
void ChainWords(EqFilter* const* filters, std::uint32_t count, std::uint32_t first, std::uint32_t stride,
                double (&w)[9][2 * kFilters]) {
    static const EqFilter kThrough{};
    for (std::uint32_t j = 0; j < kFilters; ++j) {
        const std::uint32_t k = first + j * stride;
        const EqFilter& f = k < count ? *filters[k] : kThrough;
        const double words[9][2] = {{f.b0, f.b0}, {f.b1, f.b1}, {f.b2, f.b2}, {f.a1, f.a1}, {f.a2, f.a2},
                                    {f.history[0][0], f.history[1][0]}, {f.history[0][1], f.history[1][1]},
                                    {f.history[0][2], f.history[1][2]}, {f.history[0][3], f.history[1][3]}};
        for (std::uint32_t v = 0; v < 9; ++v) {
            w[v][2 * j] = words[v][0];
            w[v][2 * j + 1] = words[v][1];
        }
    }
}

// The histories x1, x2, y1, y2 of those filters back from the register's words.
template <std::uint32_t kFilters>
void StoreChainHistories(const double (&w)[4][2 * kFilters], EqFilter* const* filters, std::uint32_t count,
                         std::uint32_t first, std::uint32_t stride) {
    for (std::uint32_t j = 0; j < kFilters && first + j * stride < count; ++j)
        for (std::uint32_t v = 0; v < 4; ++v) {
            filters[first + j * stride]->history[0][v] = w[v][2 * j];
            filters[first + j * stride]->history[1][v] = w[v][2 * j + 1];
        }
}

#define ZV_AVX2 [[gnu::target("avx2")]]
// The wide path: filters k and k + half the chain (rounded up) in the halves
// of one register, an odd chain ending with a pass-through whose output nobody
// takes. Each register then takes its inputs from the register before in the
// same halves, and only the first one takes a half across. Filter k works
// kLaneDelay samples behind filter k - 1 and takes the sample that filter gave
// kLaneDelay steps before, so the rounding between two filters spreads over
// steps and the processor overlaps the filters' recursions.
constexpr std::uint32_t kLaneDelay = 2;

struct LanedPair {
    __m256d x1, x2, y1, y2;
    __m256d carry[kLaneDelay];  // outputs of the last steps, by step modulo the delay
};
struct LanedCoefficients {
    __m256d b0, b1, b2, a1, a2;
};

// The output rounded as RoundToNearestEven rounds it and wrapped to a word,
// as a double. With 1.5 x 2^52 + 2^31 added (even, so ties go the same way)
// the low word of the sum is the word plus 2^31; under the exponent of 2^52
// that low word is a double 2^52 + 2^31 above the word.
ZV_AVX2 [[gnu::always_inline]] inline __m256d RoundedWords(__m256d y) {
    const __m256d sum = _mm256_add_pd(y, _mm256_set1_pd(6755401588539392.0));
    const __m256 under =
        _mm256_blend_ps(_mm256_castpd_ps(sum), _mm256_castpd_ps(_mm256_set1_pd(4503599627370496.0)), 0xAA);
    return _mm256_sub_pd(_mm256_castps_pd(under), _mm256_set1_pd(4503601774854144.0));
}

// Step i of the chain (phase = i modulo the delay), the last register first so
// that each reads the carry below before that register replaces it; the first
// register's upper half takes the last register's lower half, read before the
// step. Only the lanes set in active move on where kMasked (the chain filling
// or draining). The output of the register holding the last real filter.
template <std::uint32_t K, bool kMasked>
ZV_AVX2 [[gnu::always_inline]] inline __m256d StepLaned(LanedPair* p, const LanedCoefficients* c, __m128d in,
                                                        std::uint32_t phase, const __m256d* active) {
    constexpr std::uint32_t kHalf = (K + 1) / 2;
    const __m256d first = _mm256_permute2f128_pd(_mm256_castpd128_pd256(in), p[kHalf - 1].carry[phase], 0x20);
    __m256d last = _mm256_setzero_pd();
    for (std::uint32_t g = kHalf; g-- > 0;) {
        LanedPair& f = p[g];
        const LanedCoefficients& k = c[g];
        const __m256d x = g == 0 ? first : p[g - 1].carry[phase];
        const __m256d y =
            _mm256_sub_pd(_mm256_sub_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(k.b0, x), _mm256_mul_pd(k.b1, f.x1)),
                                                      _mm256_mul_pd(k.b2, f.x2)),
                                        _mm256_mul_pd(k.a1, f.y1)),
                          _mm256_mul_pd(k.a2, f.y2));
        const __m256d out = RoundedWords(y);
        if constexpr (kMasked) {
            f.x2 = _mm256_blendv_pd(f.x2, f.x1, active[g]);
            f.x1 = _mm256_blendv_pd(f.x1, x, active[g]);
            f.y2 = _mm256_blendv_pd(f.y2, f.y1, active[g]);
            f.y1 = _mm256_blendv_pd(f.y1, y, active[g]);
            f.carry[phase] = _mm256_blendv_pd(f.carry[phase], out, active[g]);
        } else {
            f.x2 = f.x1;
            f.x1 = x;
            f.y2 = f.y1;
            f.y1 = y;
            f.carry[phase] = out;
        }
        if (g == (K - 1) % kHalf) last = out;
    }
    return last;
}

ZV_AVX2 [[gnu::always_inline]] inline __m128d LanedInput(const StereoFrame* frame) {
    return _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(frame)));
}

// The last real filter's sample, from the upper half (exact: a word's value).
ZV_AVX2 [[gnu::always_inline]] inline void StoreLanedLast(StereoFrame* frame, __m256d out) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(frame), _mm_cvtpd_epi32(_mm256_extractf128_pd(out, 1)));
}

// Steps [from, to) where the chain fills or drains: filter k runs in step i
// only while it has a sample, i - k x delay inside the block.
template <std::uint32_t K>
ZV_AVX2 void StepLanedMasked(LanedPair* p, const LanedCoefficients* c, StereoFrame* frames, std::uint32_t n,
                             std::uint32_t from, std::uint32_t to) {
    constexpr std::uint32_t kHalf = (K + 1) / 2;
    constexpr std::uint32_t kSpan = (K - 1) * kLaneDelay;
    for (std::uint32_t i = from; i < to; ++i) {
        __m256d active[kHalf];
        for (std::uint32_t g = 0; g < kHalf; ++g) {
            const std::int64_t low = HasSample(i, g, kLaneDelay, n) ? -1 : 0;
            const std::int64_t high = HasSample(i, g + kHalf, kLaneDelay, n) ? -1 : 0;
            active[g] = _mm256_castsi256_pd(_mm256_set_epi64x(high, high, low, low));
        }
        const __m256d out = StepLaned<K, true>(p, c, i < n ? LanedInput(frames + i) : _mm_setzero_pd(),
                                               i % kLaneDelay, active);
        if (HasSample(i, K - 1, kLaneDelay, n)) StoreLanedLast(frames + i - kSpan, out);
    }
}

template <std::uint32_t K, std::size_t... phase>
ZV_AVX2 [[gnu::always_inline]] inline void StepLanedRound(LanedPair* p, const LanedCoefficients* c,
                                                          StereoFrame* frames, std::uint32_t i,
                                                          std::index_sequence<phase...>) {
    constexpr std::uint32_t kSpan = (K - 1) * kLaneDelay;
    ((StoreLanedLast(frames + i + phase - kSpan,
                     StepLaned<K, false>(p, c, LanedInput(frames + i + phase), phase, nullptr))),
     ...);
}

// Steps [from, to), whole rounds of the delay from phase 0, every filter
// running; the state in locals so that it may live in registers, the
// coefficients read from memory as the products need them.
template <std::uint32_t K>
ZV_AVX2 void StepLanedFull(LanedPair* state, const LanedCoefficients* c, StereoFrame* frames, std::uint32_t from,
                           std::uint32_t to) {
    constexpr std::uint32_t kHalf = (K + 1) / 2;
    LanedPair p[kHalf];
    for (std::uint32_t g = 0; g < kHalf; ++g) p[g] = state[g];
    for (std::uint32_t i = from; i < to; i += kLaneDelay)
        StepLanedRound<K>(p, c, frames, i, std::make_index_sequence<kLaneDelay>{});
    for (std::uint32_t g = 0; g < kHalf; ++g) state[g] = p[g];
}

template <std::uint32_t K>
ZV_AVX2 void RunChainWide(EqFilter* const* filters, StereoFrame* frames, std::uint32_t n) {
    constexpr std::uint32_t kHalf = (K + 1) / 2;
    constexpr std::uint32_t kSpan = (K - 1) * kLaneDelay;
    LanedPair p[kHalf];
    LanedCoefficients c[kHalf];
    for (std::uint32_t g = 0; g < kHalf; ++g) {
        alignas(32) double w[9][4];
        ChainWords<2>(filters, K, g, kHalf, w);
        c[g] = {_mm256_load_pd(w[0]), _mm256_load_pd(w[1]), _mm256_load_pd(w[2]), _mm256_load_pd(w[3]),
                _mm256_load_pd(w[4])};
        p[g] = {_mm256_load_pd(w[5]), _mm256_load_pd(w[6]), _mm256_load_pd(w[7]), _mm256_load_pd(w[8]), {}};
        for (__m256d& carry : p[g].carry) carry = _mm256_setzero_pd();
    }
    const std::uint32_t fullTo = WholeRoundsEnd(n, kSpan, kLaneDelay);
    StepLanedMasked<K>(p, c, frames, n, 0, kSpan);
    StepLanedFull<K>(p, c, frames, kSpan, fullTo);
    StepLanedMasked<K>(p, c, frames, n, fullTo, n + kSpan);
    for (std::uint32_t g = 0; g < kHalf; ++g) {
        alignas(32) double w[4][4];
        _mm256_store_pd(w[0], p[g].x1);
        _mm256_store_pd(w[1], p[g].x2);
        _mm256_store_pd(w[2], p[g].y1);
        _mm256_store_pd(w[3], p[g].y2);
        StoreChainHistories<2>(w, filters, K, g, kHalf);
    }
}

#define ZV_AVX512 [[gnu::target("avx512f")]]
// AVX-512 has fused multiply-adds of its own; fusing would round once where
// the narrower paths round twice, so nothing here is fused.
#pragma GCC push_options
#pragma GCC optimize("fp-contract=off")

// The widest path: four neighbouring filters in the quarters of one register,
// so a chain of seven and a pass-through fill two and every word stays in a
// register. Filter k works kQuadDelay samples behind filter k - 1 and takes
// the sample that filter gave kQuadDelay steps before: the rounding and
// conversion between two filters then spread over several steps, and the
// processor overlaps the steps' recursions within a short stretch of code.
constexpr std::uint32_t kQuadDelay = 4;
// Every lane kept: the masked forms, since the plain ones start from an
// undefined register that the compiler warns of.
constexpr __mmask8 kAllLanes = 0xFF;

struct ChainQuad {
    __m512d b0, b1, b2, a1, a2, x1, x2, y1, y2;
    __m512d carry[kQuadDelay];  // outputs of the last steps, by step modulo the delay
};

// One step of four filters; only the active lanes move on (the chain filling
// or draining), all of them where kMasked is false.
template <bool kMasked>
ZV_AVX512 [[gnu::always_inline]] inline __m256i QuadStep(ChainQuad& f, __m512d x, __m512d& carry, __mmask8 active) {
    const __m512d y =
        _mm512_sub_pd(_mm512_sub_pd(_mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(f.b0, x), _mm512_mul_pd(f.b1, f.x1)),
                                                  _mm512_mul_pd(f.b2, f.x2)),
                                    _mm512_mul_pd(f.a1, f.y1)),
                      _mm512_mul_pd(f.a2, f.y2));
    // Rounded as RoundToNearestEven rounds: the low word of the sum with 1.5 x 2^52.
    const __m256i words =
        _mm512_maskz_cvtepi64_epi32(kAllLanes, _mm512_castpd_si512(_mm512_add_pd(y, _mm512_set1_pd(6755399441055744.0))));
    const __m512d out = _mm512_maskz_cvtepi32_pd(kAllLanes, words);
    if constexpr (kMasked) {
        f.x2 = _mm512_mask_mov_pd(f.x2, active, f.x1);
        f.x1 = _mm512_mask_mov_pd(f.x1, active, x);
        f.y2 = _mm512_mask_mov_pd(f.y2, active, f.y1);
        f.y1 = _mm512_mask_mov_pd(f.y1, active, y);
        carry = _mm512_mask_mov_pd(carry, active, out);
    } else {
        f.x2 = f.x1;
        f.x1 = x;
        f.y2 = f.y1;
        f.y1 = y;
        carry = out;
    }
    return words;
}

// A quad's inputs: the top quarter of the register below, then its own lower three.
ZV_AVX512 [[gnu::always_inline]] inline __m512d ShiftedIn(__m512d own, __m512d below) {
    return _mm512_castsi512_pd(
        _mm512_maskz_alignr_epi64(kAllLanes, _mm512_castpd_si512(own), _mm512_castpd_si512(below), 6));
}

// Step i of the chain (phase = i modulo the delay): the last quad first, so
// that each reads the carry below before that quad replaces it. The rounded
// words of the quad that holds the last real filter.
template <std::uint32_t K, bool kMasked>
ZV_AVX512 [[gnu::always_inline]] inline __m256i StepQuads(ChainQuad* q, __m512d in, std::uint32_t phase,
                                                          const __mmask8* active) {
    constexpr std::uint32_t kQuads = (K + 3) / 4;
    __m256i last = _mm256_setzero_si256();
    for (std::uint32_t g = kQuads; g-- > 0;) {
        const __m512d below = g == 0 ? in : q[g - 1].carry[phase];
        const __m256i words =
            QuadStep<kMasked>(q[g], ShiftedIn(q[g].carry[phase], below), q[g].carry[phase], kMasked ? active[g] : kAllLanes);
        if (g == (K - 1) / 4) last = words;
    }
    return last;
}

ZV_AVX512 [[gnu::always_inline]] inline __m512d QuadInput(const StereoFrame* frame) {
    std::int64_t words;
    std::memcpy(&words, frame, sizeof words);
    return _mm512_maskz_cvtepi32_pd(kAllLanes, _mm256_set1_epi64x(words));
}

// The last real filter's sample, from the quarter it holds.
template <std::uint32_t K>
ZV_AVX512 [[gnu::always_inline]] inline void StoreLast(StereoFrame* frame, __m256i words) {
    constexpr std::uint32_t kLast = (K - 1) % 4;
    const __m128i half = kLast < 2 ? _mm256_castsi256_si128(words) : _mm256_extracti128_si256(words, 1);
    auto* out = reinterpret_cast<__m128i*>(frame);
    if constexpr (kLast % 2 == 0) _mm_storel_epi64(out, half);
    else _mm_storel_epi64(out, _mm_unpackhi_epi64(half, half));
}

// Steps [from, to) where the chain fills or drains: filter k runs in step i
// only while it has a sample, i - k x delay inside the block.
template <std::uint32_t K>
ZV_AVX512 void StepQuadsMasked(ChainQuad* q, StereoFrame* frames, std::uint32_t n, std::uint32_t from,
                               std::uint32_t to) {
    constexpr std::uint32_t kQuads = (K + 3) / 4;
    constexpr std::uint32_t kSpan = (K - 1) * kQuadDelay;
    for (std::uint32_t i = from; i < to; ++i) {
        __mmask8 active[kQuads];
        for (std::uint32_t g = 0; g < kQuads; ++g) {
            active[g] = 0;
            for (std::uint32_t j = 0; j < 4; ++j) {
                if (HasSample(i, 4 * g + j, kQuadDelay, n)) active[g] = static_cast<__mmask8>(active[g] | 3u << (2 * j));
            }
        }
        const __m512d in = i < n ? QuadInput(frames + i) : _mm512_setzero_pd();
        const __m256i words = StepQuads<K, true>(q, in, i % kQuadDelay, active);
        if (HasSample(i, K - 1, kQuadDelay, n)) StoreLast<K>(frames + i - kSpan, words);
    }
}

template <std::uint32_t K, std::size_t... phase>
ZV_AVX512 [[gnu::always_inline]] inline void StepQuadsRound(ChainQuad* q, StereoFrame* frames, std::uint32_t i,
                                                           std::index_sequence<phase...>) {
    constexpr std::uint32_t kSpan = (K - 1) * kQuadDelay;
    ((StoreLast<K>(frames + i + phase - kSpan, StepQuads<K, false>(q, QuadInput(frames + i + phase), phase, nullptr))),
     ...);
}

// Steps [from, to), whole rounds of the delay from phase 0, every filter
// running; the quads held in locals so that their words live in registers.
template <std::uint32_t K>
ZV_AVX512 void StepQuadsFull(ChainQuad* state, StereoFrame* frames, std::uint32_t from, std::uint32_t to) {
    constexpr std::uint32_t kQuads = (K + 3) / 4;
    ChainQuad q[kQuads];
    for (std::uint32_t g = 0; g < kQuads; ++g) q[g] = state[g];
    for (std::uint32_t i = from; i < to; i += kQuadDelay)
        StepQuadsRound<K>(q, frames, i, std::make_index_sequence<kQuadDelay>{});
    for (std::uint32_t g = 0; g < kQuads; ++g) state[g] = q[g];
}

template <std::uint32_t K>
ZV_AVX512 void RunChainWidest(EqFilter* const* filters, StereoFrame* frames, std::uint32_t n) {
    constexpr std::uint32_t kQuads = (K + 3) / 4;
    constexpr std::uint32_t kSpan = (K - 1) * kQuadDelay;
    ChainQuad q[kQuads];
    for (std::uint32_t g = 0; g < kQuads; ++g) {
        alignas(64) double w[9][8];
        ChainWords<4>(filters, K, 4 * g, 1, w);
        ChainQuad& c = q[g];
        c = {_mm512_load_pd(w[0]), _mm512_load_pd(w[1]), _mm512_load_pd(w[2]), _mm512_load_pd(w[3]),
             _mm512_load_pd(w[4]), _mm512_load_pd(w[5]), _mm512_load_pd(w[6]), _mm512_load_pd(w[7]),
             _mm512_load_pd(w[8]), {}};
        for (__m512d& carry : c.carry) carry = _mm512_setzero_pd();
    }
    // Filling where the chain is longer than the block, then whole rounds, then the rest and the drain.
    const std::uint32_t fullTo = WholeRoundsEnd(n, kSpan, kQuadDelay);
    StepQuadsMasked<K>(q, frames, n, 0, kSpan);
    StepQuadsFull<K>(q, frames, kSpan, fullTo);
    StepQuadsMasked<K>(q, frames, n, fullTo, n + kSpan);
    for (std::uint32_t g = 0; g < kQuads; ++g) {
        alignas(64) double w[4][8];
        _mm512_store_pd(w[0], q[g].x1);
        _mm512_store_pd(w[1], q[g].x2);
        _mm512_store_pd(w[2], q[g].y1);
        _mm512_store_pd(w[3], q[g].y2);
        StoreChainHistories<4>(w, filters, K, 4 * g, 1);
    }
}
#pragma GCC pop_options
#endif

template <std::uint32_t K>
void RunFilterChain(EqFilter* const* filters, StereoFrame* frames, std::uint32_t n) {
    ChainFilter c[K];
    for (std::uint32_t k = 0; k < K; ++k) {
        const EqFilter& f = *filters[k];
        c[k] = {_mm_set1_pd(f.b0), _mm_set1_pd(f.b1), _mm_set1_pd(f.b2), _mm_set1_pd(f.a1), _mm_set1_pd(f.a2),
                Pair(f.history[0][0], f.history[1][0]), Pair(f.history[0][1], f.history[1][1]),
                Pair(f.history[0][2], f.history[1][2]), Pair(f.history[0][3], f.history[1][3]), _mm_setzero_pd()};
    }
    const auto input = [frames](std::uint32_t i) {
        return _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(frames + i)));
    };
    const auto output = [frames](std::uint32_t i, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(frames + i), v); };
    // Step i: filter k on sample i - k, the last filter first so that each
    // reads its neighbour's carry before the neighbour moves on. The steps
    // where the chain fills and drains run only the filters with a sample.
    const auto step = [&](std::uint32_t i, std::uint32_t lowest, std::uint32_t highest) {
        for (std::uint32_t k = highest + 1; k-- > lowest;) {
            const __m128i out = ChainStep(c[k], k == 0 ? input(i) : c[k - 1].carry);
            if (k == K - 1) output(i - k, out);
        }
    };
    for (std::uint32_t i = 0; i + 1 < K; ++i) step(i, 0, i);
    for (std::uint32_t i = K - 1; i < n; ++i) {
        StepWholeChain<K>(c, input(i), std::make_index_sequence<K - 1>{});
        output(i - (K - 1), _mm_cvtpd_epi32(c[K - 1].carry));
    }
    for (std::uint32_t i = n; i + 1 < n + K; ++i) step(i, i - n + 1, K - 1);
    for (std::uint32_t k = 0; k < K; ++k) {
        EqFilter& f = *filters[k];
        const __m128d* words[4] = {&c[k].x1, &c[k].x2, &c[k].y1, &c[k].y2};
        for (std::int32_t w = 0; w < 4; ++w) {
            _mm_storel_pd(&f.history[0][w], *words[w]);
            _mm_storeh_pd(&f.history[1][w], *words[w]);
        }
    }
}

#endif

void RunFilters(EqFilter* const* filters, std::uint32_t count, StereoFrame* frames, std::uint32_t n) {
#if defined(__SSE2__)
#if defined(__x86_64__) && defined(__GNUC__)
    if (count >= 2 && equaliserWidestVectors.load(std::memory_order_relaxed)) {
        switch (count) {
            case 2: RunChainWidest<2>(filters, frames, n); return;
            case 3: RunChainWidest<3>(filters, frames, n); return;
            case 4: RunChainWidest<4>(filters, frames, n); return;
            case 5: RunChainWidest<5>(filters, frames, n); return;
            case 6: RunChainWidest<6>(filters, frames, n); return;
            default: RunChainWidest<7>(filters, frames, n); return;
        }
    }
    if (count >= 2 && engineWideVectors.load(std::memory_order_relaxed)) {
        switch (count) {
            case 2: RunChainWide<2>(filters, frames, n); return;
            case 3: RunChainWide<3>(filters, frames, n); return;
            case 4: RunChainWide<4>(filters, frames, n); return;
            case 5: RunChainWide<5>(filters, frames, n); return;
            case 6: RunChainWide<6>(filters, frames, n); return;
            default: RunChainWide<7>(filters, frames, n); return;
        }
    }
#endif
    // Too short to fill the chain, one filter after the other gives the same.
    if (count >= 2 && n >= count) {
        switch (count) {
            case 2: RunFilterChain<2>(filters, frames, n); return;
            case 3: RunFilterChain<3>(filters, frames, n); return;
            case 4: RunFilterChain<4>(filters, frames, n); return;
            case 5: RunFilterChain<5>(filters, frames, n); return;
            case 6: RunFilterChain<6>(filters, frames, n); return;
            default: RunFilterChain<7>(filters, frames, n); return;
        }
    }
#endif
    for (std::uint32_t k = 0; k < count; ++k) RunFilter(*filters[k], frames, n);
}

}  // namespace

#if defined(__x86_64__) && defined(__GNUC__)
std::atomic<bool> equaliserWidestVectors{__builtin_cpu_supports("avx512f") != 0};
#else
std::atomic<bool> equaliserWidestVectors{false};
#endif
const std::array<std::int32_t, 244> eqFrequencyTable = MakeFrequencyTable();
const std::array<std::int32_t, 30> eqBandwidthTable = MakeBandwidthTable();
ChannelEq channelEqs[48]{};
std::int32_t eqClampFrequency = 21050;

void ComputePeakingEqCoefficients(std::int32_t band, std::int32_t channel) {
    EqFilter& f = channelEqs[channel].filters[band - 1];
    const double w0 = AngularFrequency(f.frequency);
    const double bw = f.bandwidth / 10.0;
    const double a = std::pow(10.0, (f.gainTenths / 10.0) * 0.025);
    const double s = std::sin(w0);
    const double alpha = s * std::sinh((std::log(2.0) / 2.0) * bw * w0 / s);
    const double d = 1.0 + alpha / a;
    f.b0 = (1.0 + alpha * a) / d;
    f.b1 = -2.0 * std::cos(w0) / d;
    f.b2 = (1.0 - alpha * a) / d;
    f.a1 = f.b1;
    f.a2 = (1.0 - alpha / a) / d;
}

void ComputeHighPassCoefficients(std::int32_t frequency, std::int32_t channel) {
    EqFilter& f = channelEqs[channel].filters[kEqLowCut];
    f.frequency = frequency;
    SetCutCoefficients(f, true);
}

void ComputeLowPassCoefficients(std::int32_t frequency, std::int32_t channel) {
    EqFilter& f = channelEqs[channel].filters[kEqHighCut];
    f.frequency = frequency;
    SetCutCoefficients(f, false);
}

void ClampChannelEqFrequencies(std::int32_t channel) {
    ChannelEq& eq = channelEqs[channel];
    for (std::int32_t band = 1; band <= 5; ++band) {
        EqFilter& f = eq.filters[band - 1];
        if (f.frequency <= eqClampFrequency) continue;
        f.frequency = eqClampFrequency;
        ComputePeakingEqCoefficients(band, channel);
    }
    if (eq.filters[kEqLowCut].frequency > eqClampFrequency)
        ComputeHighPassCoefficients(eqClampFrequency, channel);
    if (eq.filters[kEqHighCut].frequency > eqClampFrequency)
        ComputeLowPassCoefficients(eqClampFrequency, channel);
}

void ClearChannelFilterState(std::int32_t channel) {
    for (EqFilter& f : channelEqs[channel].filters)
        for (auto& side : f.history)
            for (double& v : side) v = 0.0;
}

namespace {

void LoadBandValues(std::int32_t band, std::int32_t channel) {
    const std::int32_t* p = EngineValues(channel) + EqBandParam(band);
    EqFilter& f = channelEqs[channel].filters[band - 1];
    f.bandwidth = eqBandwidthTable[Clamped(p[0], 0, 29)];
    f.frequency = eqFrequencyTable[Clamped(p[1], 1, 243)];
    f.gainTenths = EqGainTenths(Clamped(p[2], 0, 60));
}

std::int32_t CutFrequency(std::int32_t channel, std::int32_t param) {
    return eqFrequencyTable[Clamped(EngineValues(channel)[param], 1, 243)];
}

}  // namespace

void SetupChannelEq(std::int32_t channel) {
    if (channel < 0 || channel >= 48) return;
    const std::int32_t rate = engineSampleRate > 0 ? engineSampleRate : 44100;
    eqClampFrequency = rate / 2 - 1000;
    channelEqs[channel].silent = 1;
    for (std::int32_t band = 1; band <= 5; ++band) {
        LoadBandValues(band, channel);
        ComputePeakingEqCoefficients(band, channel);
    }
    ComputeLowPassCoefficients(CutFrequency(channel, kEqParamHighCutFreq), channel);
    ComputeHighPassCoefficients(CutFrequency(channel, kEqParamLowCutFreq), channel);
    ClampChannelEqFrequencies(channel);
    ClearChannelFilterState(channel);
}

void SetupActiveChannelEqs(const std::int32_t* tracks, std::int32_t trackCount,
                           const std::int32_t* liveTracks, std::int32_t liveCount) {
    for (std::int32_t i = 0; i < trackCount; ++i) {
        bool live = false;
        for (std::int32_t j = 0; j < liveCount; ++j) live = live || liveTracks[j] == tracks[i];
        if (!live) SetupChannelEq(tracks[i]);
    }
    for (std::int32_t j = 0; j < liveCount; ++j) SetupChannelEq(liveTracks[j]);
}

void ApplyEqValueChange(std::int32_t channel, std::int32_t param) {
    if (channel < 0 || channel >= 48) return;
    if (param >= EqBandParam(5) && param <= EqBandParam(1) + 2) {
        const std::int32_t band = 5 - (param - 5) / 3;
        LoadBandValues(band, channel);
        EqFilter& f = channelEqs[channel].filters[band - 1];
        f.frequency = ClampFrequency(f.frequency);
        ComputePeakingEqCoefficients(band, channel);
    } else if (param == kEqParamHighCutFreq) {
        ComputeLowPassCoefficients(ClampFrequency(CutFrequency(channel, param)), channel);
    } else if (param == kEqParamLowCutFreq) {
        ComputeHighPassCoefficients(ClampFrequency(CutFrequency(channel, param)), channel);
    } else if (param == kEqParamEqIn && EngineValues(channel)[param] == 0) {
        // Switching the equaliser back in starts it from silence.
        ClearChannelFilterState(channel);
    }
}

void ProcessChannelEq(std::int32_t channel, std::int32_t eqInParameter) {
    StripBlock& block = stripBlock;
    if (engineStopReason != 0 || block.frameCount == 0 || channel < 0 || channel >= 48) return;
    const std::int32_t* p = EngineValues(channel);
    if (p[eqInParameter] != 1) return;
    ChannelEq& eq = channelEqs[channel];
    const bool silentInput = eq.silent != 0 && BlockIsZero(block.frames, block.frameCount);

    bool runs[7];
    for (std::int32_t band = 1; band <= 5; ++band) runs[band - 1] = eq.filters[band - 1].gainTenths != 0;
    runs[kEqLowCut] = p[kEqParamLowCutOn] == 1;
    runs[kEqHighCut] = p[kEqParamHighCutOn] == 1;

    EqFilter* running[7];
    std::uint32_t count = 0;
    for (std::int32_t i = 0; i < 7; ++i) {
        if (!runs[i]) continue;
        EqFilter& f = eq.filters[i];
        if (silentInput) {
            for (auto& side : f.history)
                for (double& v : side) v = 0.0;
            continue;
        }
        running[count++] = &f;
    }
    RunFilters(running, count, block.frames, block.frameCount);
    eq.silent = BlockIsZero(block.frames, block.frameCount) ? 1 : 0;
}
