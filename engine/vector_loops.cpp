// Each loop is an inline body instantiated twice: plain, and inside a function
// compiled for AVX2. A Q20 product of a sample and a gain below 2^31 is a
// signed 32 x 32 bit product, which both instruction sets do in vectors; a
// larger gain takes the scalar form, which gives the same numbers.
#include "engine/vector_loops.h"

#include <algorithm>
#include <cstring>

#include "engine/strip_block.h"

#if defined(__x86_64__) && defined(__GNUC__)
// GCC 12's AVX-512 intrinsics pass a self-initialised "undefined" register as the
// unused source of their unmasked forms, which optimised builds report as read.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif

namespace {

// Gives engineWideVectors its starting value. Where the compiler or processor is not covered the
// answer is false, so the plain loops are chosen.
bool processorHasAvx2() {
#if defined(__x86_64__) && defined(__GNUC__)
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

// AVX2 is asked for as well because addScaledToEachWidest hands the frames left after its last
// full step to the AVX2 loop.
bool processorHasAvx512() {
#if defined(__x86_64__) && defined(__GNUC__)
    return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("avx512f") != 0;
#else
    return false;
#endif
}

// The product is formed in 64 bits and the right shift rounds towards minus infinity: 3 at gain
// 524288 (one half) gives 1, while -3 gives -2. The cast keeps the low 32 bits of the shifted
// product, so a result too large for a word wraps just as it does in the vector loops.
inline std::int32_t scaleBy(std::int32_t sample, std::int32_t gain) {
    return static_cast<std::int32_t>((std::int64_t{sample} * gain) >> 20);
}

// Adds as unsigned words because signed overflow is undefined. A sum past the top wraps,
// 2147483647 + 1 giving -2147483648, which is what the vector add does too.
inline std::int32_t wrapAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// The result is unsigned so that the most negative word has a magnitude: -2147483648 gives
// 2147483648, which a signed negation could not hold.
inline std::uint32_t magnitudeOf(std::int32_t v) {
    return v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
}

// A gain from 0x80000000 up would turn negative when cast to the signed word the vector multiply
// takes, and would flip the sample's sign. The public functions test this before they cast.
inline bool fitsSigned(std::uint32_t gain) { return gain < 0x80000000u; }

// Scaling by unity gives the sample back exactly, so every gain is applied
// without a test.
[[gnu::always_inline]] inline void addScaledBody(StereoFrame* __restrict to, const StereoFrame* __restrict from,
                                                 std::uint32_t frames, std::int32_t level, std::int32_t left,
                                                 std::int32_t right) {
    // Level comes first and the side gain second, and the order matters because each scale drops
    // its fraction. Sample 3 at level 524288 (one half) and side 2097152 (two) goes 3, 1, 2; the
    // other way round it would go 3, 6, 3. The vector loops keep the same order.
    for (std::uint32_t i = 0; i < frames; ++i) {
        to[i].left = wrapAdd(to[i].left, scaleBy(scaleBy(from[i].left, level), left));
        to[i].right = wrapAdd(to[i].right, scaleBy(scaleBy(from[i].right, level), right));
    }
}

// One Q20 scale per side: what the two scales give when one of them is unity,
// which scales a sample back to itself exactly.
[[gnu::always_inline]] inline void addScaledOnceBody(StereoFrame* __restrict to, const StereoFrame* __restrict from,
                                                     std::uint32_t frames, std::int32_t left, std::int32_t right) {
    // The caller has already decided which gain goes into left and right, so a level that applies
    // to both sides arrives here as two equal values.
    for (std::uint32_t i = 0; i < frames; ++i) {
        to[i].left = wrapAdd(to[i].left, scaleBy(from[i].left, left));
        to[i].right = wrapAdd(to[i].right, scaleBy(from[i].right, right));
    }
}

[[gnu::always_inline]] inline void addBody(StereoFrame* __restrict to, const StereoFrame* __restrict from,
                                           std::uint32_t frames) {
    // The buffers must not overlap, as __restrict promises the compiler; this holds for the other
    // mixing bodies too.
    for (std::uint32_t i = 0; i < frames; ++i) {
        to[i].left = wrapAdd(to[i].left, from[i].left);
        to[i].right = wrapAdd(to[i].right, from[i].right);
    }
}

// Samples as one run of words, which the compiler turns into shifts, limits and packs.
[[gnu::always_inline]] inline void device16Body(const std::int32_t* __restrict from, std::int16_t* __restrict to,
                                                std::uint32_t samples, bool softClip) {
    // Samples use a 24-bit scale inside 32-bit words, so a shift down by 8 gives the 16-bit value.
    // The limits are symmetrical: 10000000 becomes 39062 and is held at 32767, and -8388608
    // becomes -32768 and is held at -32767.
    if (softClip) {
        for (std::uint32_t i = 0; i < samples; ++i) {
            const std::int32_t v = from[i] >> 8;
            to[i] = static_cast<std::int16_t>(v < -32767 ? -32767 : v > 32767 ? 32767 : v);
        }
    } else {
        // Without clipping, bits 8 to 23 are taken as they are, so a sample beyond the 24-bit
        // range wraps: 8388608 shifts to 32768, which reads as -32768 in 16 bits.
        for (std::uint32_t i = 0; i < samples; ++i)
            to[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(from[i]) >> 8));
    }
}

[[gnu::always_inline]] inline void device24Body(const std::int32_t* __restrict from, std::int32_t* __restrict to,
                                                std::uint32_t samples, bool softClip) {
    // The output stays one 32-bit word per sample, limited to plus or minus 8388607. The choice is
    // made outside the loops so that neither loop tests softClip per sample.
    if (softClip) {
        for (std::uint32_t i = 0; i < samples; ++i)
            to[i] = from[i] < -8388607 ? -8388607 : from[i] > 8388607 ? 8388607 : from[i];
    } else {
        // Unclipped words are copied whole, including anything above the 24-bit range.
        for (std::uint32_t i = 0; i < samples; ++i) to[i] = from[i];
    }
}

[[gnu::always_inline]] inline void shiftUpBody(std::int32_t* __restrict w, std::uint32_t count) {
    // The shift is done on an unsigned word, so negative samples keep their bit pattern: -1
    // becomes -256. The top eight bits fall off, so a value outside the 24-bit range does not
    // survive.
    for (std::uint32_t i = 0; i < count; ++i) w[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(w[i]) << 8);
}

[[gnu::always_inline]] inline void scaleSidesBody(StereoFrame* __restrict f, std::uint32_t n, std::int32_t gain,
                                                  std::int32_t side) {
    // Side 0 is left, side 1 is right and any other value means both. The test stands outside the
    // loops so that each loop body is free of branches.
    if (side == 0) {
        for (std::uint32_t i = 0; i < n; ++i) f[i].left = scaleBy(f[i].left, gain);
    } else if (side == 1) {
        for (std::uint32_t i = 0; i < n; ++i) f[i].right = scaleBy(f[i].right, gain);
    } else {
        for (std::uint32_t i = 0; i < n; ++i) f[i] = {scaleBy(f[i].left, gain), scaleBy(f[i].right, gain)};
    }
}

[[gnu::always_inline]] inline void scalePairBody(StereoFrame* __restrict f, std::uint32_t n, std::int32_t left,
                                                 std::int32_t right) {
    // Works in place: both new values come from the frame's own old samples, and neither side's
    // result feeds the other.
    for (std::uint32_t i = 0; i < n; ++i) f[i] = {scaleBy(f[i].left, left), scaleBy(f[i].right, right)};
}

[[gnu::always_inline]] inline void peaksBody(const StereoFrame* __restrict f, std::uint32_t n, std::uint32_t& left,
                                             std::uint32_t& right) {
    // The incoming values are the starting maxima, so calls on successive blocks accumulate into
    // one pair of peaks and an empty block leaves them unchanged. Local copies spare the loop from
    // writing through the references.
    std::uint32_t l = left, r = right;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t a = magnitudeOf(f[i].left), b = magnitudeOf(f[i].right);
        l = a > l ? a : l;
        r = b > r ? b : r;
    }
    left = l;
    right = r;
}

[[gnu::always_inline]] inline void dotPairBody(const std::int32_t* __restrict hl, const std::int32_t* __restrict hr,
                                               const double* __restrict c, std::uint32_t taps, double& leftSum,
                                               double& rightSum) {
    // Four separate running sums per side stand for the four lanes of a vector register.
    // Floating-point addition depends on its order, so one plain running sum would round
    // differently from dotPairWide and dotPairBase.
    double l[4] = {0.0, 0.0, 0.0, 0.0}, r[4] = {0.0, 0.0, 0.0, 0.0};
    std::uint32_t k = 0;
    for (; k + 4 <= taps; k += 4)
        for (std::uint32_t j = 0; j < 4; ++j) {
            l[j] += hl[k + j] * c[k + j];
            r[j] += hr[k + j] * c[k + j];
        }
    // The lanes are folded as (0 + 1) + (2 + 3), and the taps left over are added afterwards one
    // by one. With 6 taps, 0 to 3 go through the lanes and 4 and 5 join the folded sum.
    double left = (l[0] + l[1]) + (l[2] + l[3]), right = (r[0] + r[1]) + (r[2] + r[3]);
    for (; k < taps; ++k) {
        left += hl[k] * c[k];
        right += hr[k] * c[k];
    }
    leftSum = left;
    rightSum = right;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The attribute lets one function use AVX2 while the rest of the file keeps the default
// instruction set. Running such a function on a processor without AVX2 would fault, so the public
// functions test wide() before calling one.
#define ZV_WIDE [[gnu::target("avx2")]]
#else
#define ZV_WIDE
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// Four frames a step as eight words: the even (left) words multiply in place,
// the odd (right) ones after a shift down; each 64-bit product's bits 20-51
// are the Q20 result whichever way the shift fills, so both shifts are logical.
// The odd products move up by 12 so their bits 20-51 fill the odd words.
ZV_WIDE inline __m256i scaleSplit(__m256i v, __m256i vOdd, __m256i evenGain, __m256i oddGain) {
    // The multiply reads just the low word of each 64-bit lane, with its sign, so the right
    // samples lying in the upper words of v do not disturb the left products.
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epi32(v, evenGain), 20);
    // A right sample of 3 at unity gives 3 x 2^20; moved up by 12 it is 3 x 2^32, which is 3 in
    // the odd word.
    const __m256i odd = _mm256_slli_epi64(_mm256_mul_epi32(vOdd, oddGain), 12);
    // Mask 0xAA takes words 1, 3, 5 and 7 from odd and the others from even, which drops the stray
    // product bits lying in the words not chosen.
    return _mm256_blend_epi32(even, odd, 0xAA);
}
ZV_WIDE inline __m256i scalePairs(__m256i v, __m256i evenGain, __m256i oddGain) {
    // Moves the right samples into the low words, where the multiply reads them.
    return scaleSplit(v, _mm256_srli_epi64(v, 32), evenGain, oddGain);
}

ZV_WIDE void addScaledWide(StereoFrame* to, const StereoFrame* from, std::uint32_t n, std::int32_t level,
                           std::int32_t left, std::int32_t right) {
    // A gain is spread over 64-bit lanes so that it sits in the low word, the half the multiply
    // reads.
    const __m256i lv = _mm256_set1_epi64x(level);
    const __m256i pl = _mm256_set1_epi64x(left), pr = _mm256_set1_epi64x(right);
    std::uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
        // The inner call applies the level to both sides and returns whole frames again; the outer
        // one applies the two side gains, in the order addScaledBody uses.
        const __m256i y = scalePairs(scalePairs(x, lv, lv), pl, pr);
        __m256i* d = reinterpret_cast<__m256i*>(to + i);
        _mm256_storeu_si256(d, _mm256_add_epi32(_mm256_loadu_si256(d), y));
    }
    // The last zero to three frames take the scalar body. With n = 10, two steps cover frames 0 to
    // 7 and the body does 8 and 9.
    addScaledBody(to + i, from + i, n - i, level, left, right);
}
ZV_WIDE void addScaledOnceWide(StereoFrame* to, const StereoFrame* from, std::uint32_t n, std::int32_t left,
                               std::int32_t right) {
    const __m256i pl = _mm256_set1_epi64x(left), pr = _mm256_set1_epi64x(right);
    std::uint32_t i = 0;
    // Loads and stores are the unaligned kind, so neither buffer needs 32-byte alignment.
    for (; i + 4 <= n; i += 4) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
        __m256i* d = reinterpret_cast<__m256i*>(to + i);
        _mm256_storeu_si256(d, _mm256_add_epi32(_mm256_loadu_si256(d), scalePairs(x, pl, pr)));
    }
    addScaledOnceBody(to + i, from + i, n - i, left, right);
}

// A destination's gains as the vector loops take them: one scale where the
// other is unity, as AddScaledFrames chooses, with that scale on both sides.
struct SendGains {
    // When true, level applies first and left and right after it. When false, left and right
    // already hold the whole scale and the vector steps do not use level.
    bool twice;
    std::int32_t level, left, right;
};
inline SendGains SendGainsOf(const ScaledDestination& d) {
    // With the level at unity the side gains pass through as they are. With both sides at unity
    // and another level, that level is copied to both sides. With all three at unity the sides
    // stay at unity, which still gives the sample back. The casts rely on the caller having
    // checked that the gains fit a signed word.
    const bool once = d.level == kUnityGain || (d.left == kUnityGain && d.right == kUnityGain);
    const bool levelOnly = once && d.level != kUnityGain;
    return {!once, std::int32_t(d.level), std::int32_t(levelOnly ? d.level : d.left),
            std::int32_t(levelOnly ? d.level : d.right)};
}

// Sixteen frames of the source held in registers while each destination
// takes its share; the frames past the last sixteen go one destination at a time.
ZV_WIDE void addScaledToEachWide(const StereoFrame* from, std::uint32_t n, const ScaledDestination* each,
                                 std::uint32_t count) {
    constexpr std::uint32_t kGroups = 4;
    // These arrays have fixed room, so count must not exceed kMaxScaledDestinations;
    // AddScaledFramesToEach checks that, and the gains' range, before calling.
    __m256i level[kMaxScaledDestinations], left[kMaxScaledDestinations], right[kMaxScaledDestinations];
    bool twice[kMaxScaledDestinations];
    for (std::uint32_t t = 0; t < count; ++t) {
        // Gains are chosen and spread once per destination here, so the frame loop has no gain
        // choice left beyond the test of twice.
        const SendGains g = SendGainsOf(each[t]);
        twice[t] = g.twice;
        level[t] = _mm256_set1_epi64x(g.level), left[t] = _mm256_set1_epi64x(g.left), right[t] = _mm256_set1_epi64x(g.right);
    }
    std::uint32_t i = 0;
    for (; i + 4 * kGroups <= n; i += 4 * kGroups) {
        __m256i x[kGroups], xOdd[kGroups];
        for (std::uint32_t g = 0; g < kGroups; ++g) {
            x[g] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i + 4 * g));
            // The right samples are moved down once per group and shared by the destinations that
            // need one scale. The two-scale path goes through scalePairs, which does its own
            // shift.
            xOdd[g] = _mm256_srli_epi64(x[g], 32);
        }
        for (std::uint32_t t = 0; t < count; ++t) {
            StereoFrame* to = each[t].to + i;
            // A fresh destination is stored over rather than added to, so its old contents do not
            // matter and the caller need not clear it first.
            const bool fresh = each[t].fresh;
            for (std::uint32_t g = 0; g < kGroups; ++g) {
                const __m256i y = twice[t] ? scalePairs(scalePairs(x[g], level[t], level[t]), left[t], right[t])
                                           : scaleSplit(x[g], xOdd[g], left[t], right[t]);
                __m256i* d = reinterpret_cast<__m256i*>(to + 4 * g);
                _mm256_storeu_si256(d, fresh ? y : _mm256_add_epi32(_mm256_loadu_si256(d), y));
            }
        }
    }
    // A frame count that is a multiple of sixteen, zero included, is finished here.
    if (i == n) return;
    for (std::uint32_t t = 0; t < count; ++t) {
        const ScaledDestination& d = each[t];
        // The scalar bodies add, so the rest of a fresh destination has to be cleared first. With
        // n = 20, frames 0 to 15 were stored over by the vector step and 16 to 19 are cleared here
        // and then added to.
        if (d.fresh) std::memset(d.to + i, 0, std::size_t{n - i} * sizeof(StereoFrame));
        // Repeats the choice SendGainsOf made, this time from the plain gains: two scales, the
        // side gains alone when the level is unity, or the level on both sides.
        if (twice[t]) addScaledBody(d.to + i, from + i, n - i, std::int32_t(d.level), std::int32_t(d.left), std::int32_t(d.right));
        else if (d.level == kUnityGain) addScaledOnceBody(d.to + i, from + i, n - i, std::int32_t(d.left), std::int32_t(d.right));
        else addScaledOnceBody(d.to + i, from + i, n - i, std::int32_t(d.level), std::int32_t(d.level));
    }
}

#define ZV_WIDEST [[gnu::target("avx512f")]]
// The same products eight frames a step; the frames past the last 32 go
// through the AVX2 loop. The zero-masked forms with every lane kept are the
// plain instructions; the unmasked intrinsics trip this compiler's
// uninitialised-value warning on their own undefined source.
ZV_WIDEST inline __m512i scaleSplit512(__m512i v, __m512i vOdd, __m512i evenGain, __m512i oddGain) {
    constexpr __mmask8 kAll = 0xFF;
    const __m512i even = _mm512_maskz_srli_epi64(kAll, _mm512_maskz_mul_epi32(kAll, v, evenGain), 20);
    const __m512i odd = _mm512_maskz_slli_epi64(kAll, _mm512_maskz_mul_epi32(kAll, vOdd, oddGain), 12);
    // There are sixteen words here, so the mask for the odd ones is 0xAAAA, the same alternation
    // as 0xAA over eight.
    return _mm512_mask_blend_epi32(0xAAAA, even, odd);
}

ZV_WIDEST void addScaledToEachWidest(const StereoFrame* from, std::uint32_t n, const ScaledDestination* each,
                                     std::uint32_t count) {
    constexpr std::uint32_t kGroups = 4;
    __m512i level[kMaxScaledDestinations]{}, left[kMaxScaledDestinations]{}, right[kMaxScaledDestinations]{};
    bool twice[kMaxScaledDestinations]{};
    for (std::uint32_t t = 0; t < count; ++t) {
        const SendGains g = SendGainsOf(each[t]);
        twice[t] = g.twice;
        level[t] = _mm512_set1_epi64(g.level), left[t] = _mm512_set1_epi64(g.left), right[t] = _mm512_set1_epi64(g.right);
    }
    std::uint32_t i = 0;
    // Four registers of eight frames make 32 frames a step, and the source is loaded once for all
    // destinations.
    for (; i + 8 * kGroups <= n; i += 8 * kGroups) {
        __m512i x[kGroups], xOdd[kGroups];
        for (std::uint32_t g = 0; g < kGroups; ++g) {
            x[g] = _mm512_loadu_si512(from + i + 8 * g);
            xOdd[g] = _mm512_maskz_srli_epi64(0xFF, x[g], 32);
        }
        for (std::uint32_t t = 0; t < count; ++t) {
            StereoFrame* to = each[t].to + i;
            const bool fresh = each[t].fresh;
            for (std::uint32_t g = 0; g < kGroups; ++g) {
                __m512i y;
                if (twice[t]) {
                    // The second scale needs the right samples after the level was applied, so
                    // once is shifted down again; xOdd still holds the unscaled source.
                    const __m512i once = scaleSplit512(x[g], xOdd[g], level[t], level[t]);
                    y = scaleSplit512(once, _mm512_maskz_srli_epi64(0xFF, once, 32), left[t], right[t]);
                } else {
                    y = scaleSplit512(x[g], xOdd[g], left[t], right[t]);
                }
                StereoFrame* d = to + 8 * g;
                _mm512_storeu_si512(d, fresh ? y : _mm512_add_epi32(_mm512_loadu_si512(d), y));
            }
        }
    }
    if (i == n) return;
    // The descriptions are copied because the caller's are const; the pointers move on by i and
    // the fresh flags go along, so the tail of a fresh destination is stored over too. With n =
    // 60, 32 frames are done above, 16 by an AVX2 step and 12 by the scalar bodies.
    ScaledDestination rest[kMaxScaledDestinations];
    for (std::uint32_t t = 0; t < count; ++t) rest[t] = each[t], rest[t].to += i;
    addScaledToEachWide(from + i, n - i, rest, count);
}
#else
// Where the x86 intrinsics are not available the wide names forward to the shared bodies, so the
// functions that choose between loops need no conditional code.
void addScaledWide(StereoFrame* to, const StereoFrame* from, std::uint32_t n, std::int32_t level, std::int32_t left,
                   std::int32_t right) {
    addScaledBody(to, from, n, level, left, right);
}
void addScaledOnceWide(StereoFrame* to, const StereoFrame* from, std::uint32_t n, std::int32_t left,
                       std::int32_t right) {
    addScaledOnceBody(to, from, n, left, right);
}
#endif
// The same body as the tail of the wide loop, but compiled for the default instruction set; being
// always inlined, it gets separate machine code in each caller.
void addScaledOnceBase(StereoFrame* to, const StereoFrame* from, std::uint32_t n, std::int32_t left,
                       std::int32_t right) {
    addScaledOnceBody(to, from, n, left, right);
}
void addScaledBase(StereoFrame* to, const StereoFrame* from, std::uint32_t n, std::int32_t level, std::int32_t left,
                   std::int32_t right) {
    addScaledBody(to, from, n, level, left, right);
}
#if defined(__x86_64__) && defined(__GNUC__)
// One side scaled, the other word kept as it is.
ZV_WIDE void scaleSidesWide(StereoFrame* f, std::uint32_t n, std::int32_t gain, std::int32_t side) {
    const __m256i g = _mm256_set1_epi64x(gain);
    std::uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        __m256i* p = reinterpret_cast<__m256i*>(f + i);
        const __m256i x = _mm256_loadu_si256(p);
        __m256i y;
        // For side 0 the blend takes the scaled left words and keeps the odd words of x, the
        // untouched right samples. For side 1 it keeps the even words of x, and the right products
        // move up by 12 to land in the odd words, as in scaleSplit.
        if (side == 0) y = _mm256_blend_epi32(_mm256_srli_epi64(_mm256_mul_epi32(x, g), 20), x, 0xAA);
        else if (side == 1) y = _mm256_blend_epi32(x, _mm256_slli_epi64(_mm256_mul_epi32(_mm256_srli_epi64(x, 32), g), 12), 0xAA);
        else y = scalePairs(x, g, g);
        _mm256_storeu_si256(p, y);
    }
    // Carries on with the same side, so up to three remaining frames are treated like the rest.
    scaleSidesBody(f + i, n - i, gain, side);
}
ZV_WIDE void scalePairWide(StereoFrame* f, std::uint32_t n, std::int32_t left, std::int32_t right) {
    const __m256i l = _mm256_set1_epi64x(left), r = _mm256_set1_epi64x(right);
    std::uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        __m256i* p = reinterpret_cast<__m256i*>(f + i);
        // Loads, scales and stores at the same address; a step finishes its four frames before the
        // next one begins, so working in place is sound.
        _mm256_storeu_si256(p, scalePairs(_mm256_loadu_si256(p), l, r));
    }
    scalePairBody(f + i, n - i, left, right);
}
#else
void scaleSidesWide(StereoFrame* f, std::uint32_t n, std::int32_t gain, std::int32_t side) {
    scaleSidesBody(f, n, gain, side);
}
void scalePairWide(StereoFrame* f, std::uint32_t n, std::int32_t left, std::int32_t right) {
    scalePairBody(f, n, left, right);
}
#endif
void scaleSidesBase(StereoFrame* f, std::uint32_t n, std::int32_t gain, std::int32_t side) {
    scaleSidesBody(f, n, gain, side);
}
void scalePairBase(StereoFrame* f, std::uint32_t n, std::int32_t left, std::int32_t right) {
    scalePairBody(f, n, left, right);
}
// This loop and the device, shift and peak wrappers below use no intrinsics: the compiler
// vectorises the shared body under each target, and integer arithmetic gives both forms the same
// results.
ZV_WIDE void addWide(StereoFrame* to, const StereoFrame* from, std::uint32_t n) { addBody(to, from, n); }
void addBase(StereoFrame* to, const StereoFrame* from, std::uint32_t n) { addBody(to, from, n); }
ZV_WIDE void device16Wide(const std::int32_t* from, std::int16_t* to, std::uint32_t n, bool clip) {
    device16Body(from, to, n, clip);
}
void device16Base(const std::int32_t* from, std::int16_t* to, std::uint32_t n, bool clip) {
    device16Body(from, to, n, clip);
}
ZV_WIDE void device24Wide(const std::int32_t* from, std::int32_t* to, std::uint32_t n, bool clip) {
    device24Body(from, to, n, clip);
}
void device24Base(const std::int32_t* from, std::int32_t* to, std::uint32_t n, bool clip) {
    device24Body(from, to, n, clip);
}
ZV_WIDE void shiftUpWide(std::int32_t* w, std::uint32_t n) { shiftUpBody(w, n); }
void shiftUpBase(std::int32_t* w, std::uint32_t n) { shiftUpBody(w, n); }
ZV_WIDE void peaksWide(const StereoFrame* f, std::uint32_t n, std::uint32_t& left, std::uint32_t& right) {
    peaksBody(f, n, left, right);
}
void peaksBase(const StereoFrame* f, std::uint32_t n, std::uint32_t& left, std::uint32_t& right) {
    peaksBody(f, n, left, right);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Lane j of each sum takes taps j, j + 4, ... in order, as dotPairBody's l[j].
ZV_WIDE void dotPairWide(const std::int32_t* hl, const std::int32_t* hr, const double* c, std::uint32_t taps,
                         double& left, double& right) {
    // Multiply and add stay two instructions. A fused one would skip the rounding of the product
    // and could change the last bits of the sum compared with dotPairBase.
    __m256d l = _mm256_setzero_pd(), r = _mm256_setzero_pd();
    std::uint32_t k = 0;
    for (; k + 4 <= taps; k += 4) {
        const __m256d ck = _mm256_loadu_pd(c + k);
        // Converting a 32-bit integer to double is exact, so rounding enters with the product and
        // the sum.
        l = _mm256_add_pd(l, _mm256_mul_pd(_mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hl + k))), ck));
        r = _mm256_add_pd(r, _mm256_mul_pd(_mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hr + k))), ck));
    }
    // The aligned store faults on an address that is not a multiple of 32, hence the alignas.
    alignas(32) double ls[4], rs[4];
    _mm256_store_pd(ls, l);
    _mm256_store_pd(rs, r);
    // The same fold as dotPairBody; adding the lanes in another order could round differently.
    double sl = (ls[0] + ls[1]) + (ls[2] + ls[3]), sr = (rs[0] + rs[1]) + (rs[2] + rs[3]);
    for (; k < taps; ++k) {
        sl += hl[k] * c[k];
        sr += hr[k] * c[k];
    }
    left = sl;
    right = sr;
}

// The same lanes in two halves of two.
void dotPairBase(const std::int32_t* hl, const std::int32_t* hr, const double* c, std::uint32_t taps, double& left,
                 double& right) {
    // SSE2 belongs to every x86-64 processor, so this needs no check before it runs. Lanes 0 and 1
    // are kept in the first register of each side and lanes 2 and 3 in the second.
    __m128d l01 = _mm_setzero_pd(), l23 = _mm_setzero_pd(), r01 = _mm_setzero_pd(), r23 = _mm_setzero_pd();
    std::uint32_t k = 0;
    for (; k + 4 <= taps; k += 4) {
        const __m128d c01 = _mm_loadu_pd(c + k), c23 = _mm_loadu_pd(c + k + 2);
        const __m128i xl = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hl + k));
        const __m128i xr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hr + k));
        l01 = _mm_add_pd(l01, _mm_mul_pd(_mm_cvtepi32_pd(xl), c01));
        // The conversion takes the two lowest integers, so samples 2 and 3 are first brought down
        // by shifting eight bytes.
        l23 = _mm_add_pd(l23, _mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(xl, 8)), c23));
        r01 = _mm_add_pd(r01, _mm_mul_pd(_mm_cvtepi32_pd(xr), c01));
        r23 = _mm_add_pd(r23, _mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(xr, 8)), c23));
    }
    alignas(16) double a[2], b[2], e[2], f[2];
    _mm_store_pd(a, l01);
    _mm_store_pd(b, l23);
    _mm_store_pd(e, r01);
    _mm_store_pd(f, r23);
    // The two stored halves of a side are its lanes 0, 1 and 2, 3, so this matches the fold in
    // dotPairWide.
    double sl = (a[0] + a[1]) + (b[0] + b[1]), sr = (e[0] + e[1]) + (f[0] + f[1]);
    for (; k < taps; ++k) {
        sl += hl[k] * c[k];
        sr += hr[k] * c[k];
    }
    left = sl;
    right = sr;
}
#else
void dotPairWide(const std::int32_t* hl, const std::int32_t* hr, const double* c, std::uint32_t taps, double& left,
                 double& right) {
    dotPairBody(hl, hr, c, taps, left, right);
}
void dotPairBase(const std::int32_t* hl, const std::int32_t* hr, const double* c, std::uint32_t taps, double& left,
                 double& right) {
    dotPairBody(hl, hr, c, taps, left, right);
}
#endif

// A packed sample's magnitude, read in one word that takes in the next
// sample's first byte: for every sample but the data's last.
inline std::uint32_t magnitude24Wide(const std::uint8_t* p) {
    // On a little-endian processor the sample fills the low 24 bits, and the shift up by 8 pushes
    // out the neighbour's byte and puts the sign at the top. Bytes FF FF FF 12 read as 0x12FFFFFF,
    // shift to 0xFFFFFF00, which is -256, and come out as 1.
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return magnitudeOf(static_cast<std::int32_t>(w << 8)) >> 8;
}
inline std::uint32_t magnitude24(const std::uint8_t* p) {
    // Reads exactly three bytes, so it fits the last sample of the data. The most negative sample,
    // bytes 00 00 80, gives 8388608, one more than the largest positive one.
    return magnitudeOf(static_cast<std::int32_t>((std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                                  std::uint32_t(p[2]) << 16) << 8)) >> 8;
}

// On two channels an odd count ends with a left sample.
template <std::uint32_t kChannels>
void peaks24Samples(const std::uint8_t* p, std::uint32_t samples, std::uint32_t& left, std::uint32_t& right) {
    // Starts from the caller's peaks. With one channel m[1] is not touched, so right goes back as
    // it came.
    std::uint32_t m[2] = {left, right};
    std::uint32_t i = 0;
    // The strict comparison keeps at least one sample for the loop below, so the four-byte reads
    // here stay inside the data. Five samples on two channels: the pairs at 0 and 2 are done here,
    // and sample 4 is left over.
    for (; i + kChannels < samples; i += kChannels) {
        m[0] = std::max(m[0], magnitude24Wide(p + 3 * i));
        if constexpr (kChannels == 2) m[1] = std::max(m[1], magnitude24Wide(p + 3 * i + 3));
    }
    for (; i < samples; ++i) {
        // With two channels an even index is a left sample; with one, all samples go to m[0].
        std::uint32_t& side = m[kChannels == 2 ? i & 1 : 0];
        // Where another sample follows, the wide read may borrow its first byte; the last sample
        // takes the three-byte read.
        side = std::max(side, i + 1 < samples ? magnitude24Wide(p + 3 * i) : magnitude24(p + 3 * i));
    }
    left = m[0];
    right = m[1];
}

void peaks24Base(const std::uint8_t* p, std::uint32_t samples, std::uint32_t channels, std::uint32_t& left,
                 std::uint32_t& right) {
    // Any channel count other than 2 is handled as a single channel, with its peak in left.
    if (channels == 2) peaks24Samples<2>(p, samples, left, right);
    else peaks24Samples<1>(p, samples, left, right);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Eight samples a step, four in each half of the register, every sample's
// three bytes placed at the top of its word: the magnitude there is the
// sample's own times 256 (the most negative sample's too, as an unsigned
// word), so the maxima are taken unsigned and shifted down once at the end.
// Lane j holds sample j of its step, so on two channels the even lanes are left.
ZV_WIDE inline __m256i topMagnitudes(const std::uint8_t* lo, const std::uint8_t* hi, __m256i spread) {
    // The byte shuffle works within each 128-bit half, so the halves are loaded separately, each
    // holding the twelve bytes of its own four samples. The intrinsic takes the upper half's
    // address first.
    const __m256i bytes = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(hi), reinterpret_cast<const __m128i*>(lo));
    return _mm256_abs_epi32(_mm256_shuffle_epi8(bytes, spread));
}

ZV_WIDE void peaks24Wide(const std::uint8_t* p, std::uint32_t samples, std::uint32_t channels, std::uint32_t& left,
                         std::uint32_t& right) {
    // The first step's second load ends 28 bytes in.
    if (samples < 10) {
        // Nine samples are 27 bytes, one short of that load, while ten are 30.
        peaks24Base(p, samples, channels, left, right);
        return;
    }
    // A lone left sample at the end of two channels.
    if (channels == 2 && samples % 2 != 0) {
        // Passed as one sample on one channel, it goes to left; none stands in for the right peak,
        // which is not changed. An odd count here is at least 11, so at least ten samples remain
        // for the steps below.
        std::uint32_t none = 0;
        peaks24Base(p + std::size_t{samples - 1} * 3, 1, 1, left, none);
        --samples;
    }
    // An index of -1 writes a zero byte, so each word gets a zero low byte with the sample's three
    // bytes above it. This first step loads at p itself because the bytes before the data may not
    // be read.
    const __m256i first = _mm256_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3,
                                           4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
    // Later steps load from four bytes before their samples, so no load
    // reaches past the step's last byte.
    const __m256i later = _mm256_setr_epi8(-1, 4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1, 4, 5, 6, -1,
                                           7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15);
    const std::uint8_t* const end = p + std::size_t{samples} * 3;
    __m256i a = topMagnitudes(p, p + 12, first), b = _mm256_setzero_si256();
    // The two steps of a turn feed separate maxima, a and b, so neither waits for the other. The
    // loads for 48 bytes at p end at p + 48 exactly. With 27 mono samples (81 bytes), the first
    // step took samples 0 to 7, one turn takes 8 to 23, and the closing step takes 19 to 26.
    for (p += 24; end - p >= 48; p += 48) {
        a = _mm256_max_epu32(a, topMagnitudes(p - 4, p + 8, later));
        b = _mm256_max_epu32(b, topMagnitudes(p + 20, p + 32, later));
    }
    // At most one full step can remain after the loop, which stops with fewer than 48 bytes left.
    if (end - p >= 24) a = _mm256_max_epu32(a, topMagnitudes(p - 4, p + 8, later)), p += 24;
    // The last samples in a step that ends at the data's last byte: those
    // taken twice change no maximum, and the step still starts on a left sample.
    if (p < end) a = _mm256_max_epu32(a, topMagnitudes(end - 28, end - 16, later));
    // Folding the upper half onto the lower moves lane 4 to 0, 5 to 1 and so on, so even and odd
    // lanes, and with them left and right, stay apart.
    __m128i m = _mm_max_epu32(_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1));
    m = _mm_max_epu32(m, _mm_max_epu32(_mm256_castsi256_si128(b), _mm256_extracti128_si256(b, 1)));
    // Lanes 2 and 3 are folded onto 0 and 1, and the shift by 8 returns the peaks to the 24-bit
    // scale. Lane 0 is then left and lane 1 right.
    m = _mm_srli_epi32(_mm_max_epu32(m, _mm_unpackhi_epi64(m, m)), 8);
    const auto l = static_cast<std::uint32_t>(_mm_cvtsi128_si32(m));
    const auto r = static_cast<std::uint32_t>(_mm_extract_epi32(m, 1));
    if (channels == 2) {
        left = std::max(left, l);
        right = std::max(right, r);
    } else {
        // On one channel both lanes hold samples of the same channel, so the larger counts and
        // right is left alone.
        left = std::max(left, std::max(l, r));
    }
}

bool processorHasByteShuffles512() {
    // The masked byte load needs AVX512BW and the byte permute across the whole register needs
    // AVX512VBMI; a processor may have AVX512F without them.
    return processorHasAvx512() && __builtin_cpu_supports("avx512bw") != 0 && __builtin_cpu_supports("avx512vbmi") != 0;
}

// Output byte q of the permute: byte 3k + q % 4 - 1 of the step for word k's
// top three bytes; the low byte is zeroed by the mask.
constexpr std::uint8_t kPeakByteOrder[64] = {
    0, 0,  1,  2,  0, 3,  4,  5,  0, 6,  7,  8,  0, 9,  10, 11, 0, 12, 13, 14, 0, 15, 16, 17,
    0, 18, 19, 20, 0, 21, 22, 23, 0, 24, 25, 26, 0, 27, 28, 29, 0, 30, 31, 32, 0, 33, 34, 35,
    0, 36, 37, 38, 0, 39, 40, 41, 0, 42, 43, 44, 0, 45, 46, 47};

#define ZV_WIDEST_BYTES [[gnu::target("avx512f,avx512bw,avx512vbmi")]]
// Sixteen samples a step, as the AVX2 loop places them, by one byte permute
// across the register. Each load is masked to its step's own bytes, so the
// last step reads nothing past the data and its empty lanes hold zeros,
// which change no maximum; every step starts on a left sample.
ZV_WIDEST_BYTES inline __m512i topMagnitudes512(const std::uint8_t* p, __mmask64 bytes, __m512i order) {
    // Bits 1, 2 and 3 of each group of four are set, which keeps the top three bytes of each word
    // and zeroes the lowest. Word 1, for example, gets data bytes 3, 4 and 5 in its bytes 1, 2 and
    // 3.
    constexpr __mmask64 kTopBytes = 0xEEEEEEEEEEEEEEEEull;
    return _mm512_abs_epi32(_mm512_maskz_permutexvar_epi8(kTopBytes, order, _mm512_maskz_loadu_epi8(bytes, p)));
}

ZV_WIDEST_BYTES void peaks24Widest(const std::uint8_t* p, std::uint32_t samples, std::uint32_t channels,
                                   std::uint32_t& left, std::uint32_t& right) {
    // The low 48 bits: sixteen samples of three bytes each.
    constexpr __mmask64 kStep = 0x0000FFFFFFFFFFFFull;
    const __m512i order = _mm512_loadu_si512(kPeakByteOrder);
    __m512i a = _mm512_setzero_si512(), b = _mm512_setzero_si512();
    std::uint32_t i = 0;
    // Each turn takes two steps, 96 bytes, into separate maxima that are joined after the tail.
    for (; i + 32 <= samples; i += 32) {
        a = _mm512_max_epu32(a, topMagnitudes512(p + std::size_t{i} * 3, kStep, order));
        b = _mm512_max_epu32(b, topMagnitudes512(p + std::size_t{i} * 3 + 48, kStep, order));
    }
    if (i + 16 <= samples) a = _mm512_max_epu32(a, topMagnitudes512(p + std::size_t{i} * 3, kStep, order)), i += 16;
    if (i < samples) {
        // One bit per remaining byte: 5 samples give 15 bits, 0x7FFF. At most 15 samples are left,
        // so the shift is at most 45 and stays inside the 64-bit mask. An odd count on two
        // channels needs no extra step as in peaks24Wide, because the last left sample's partner
        // lane is zero.
        const __mmask64 rest = (__mmask64{1} << (3 * (samples - i))) - 1;
        a = _mm512_max_epu32(a, topMagnitudes512(p + std::size_t{i} * 3, rest, order));
    }
    a = _mm512_max_epu32(a, b);
    // Mask 0x5555 picks the even lanes, the left samples, and 0xAAAA the odd ones. The maximum is
    // taken unsigned, then brought back to the 24-bit scale.
    const std::uint32_t l = _mm512_mask_reduce_max_epu32(0x5555, a) >> 8;
    const std::uint32_t r = _mm512_mask_reduce_max_epu32(0xAAAA, a) >> 8;
    if (channels == 2) {
        left = std::max(left, l);
        right = std::max(right, r);
    } else {
        left = std::max(left, std::max(l, r));
    }
}
#else
void peaks24Wide(const std::uint8_t* p, std::uint32_t samples, std::uint32_t channels, std::uint32_t& left,
                 std::uint32_t& right) {
    peaks24Base(p, samples, channels, left, right);
}
// False keeps PeakMagnitudes24 from choosing the 512-bit loop here; the function below still has
// to exist for the call to compile.
bool processorHasByteShuffles512() { return false; }
void peaks24Widest(const std::uint8_t* p, std::uint32_t samples, std::uint32_t channels, std::uint32_t& left,
                   std::uint32_t& right) {
    peaks24Base(p, samples, channels, left, right);
}
#endif

// Relaxed order is enough because the flag guards no other data, and the loops it chooses between
// are built to give the same numbers. A change is seen by a later call, not in the middle of a
// loop.
bool wide() { return engineWideVectors.load(std::memory_order_relaxed); }
bool widest() { return engineWidestVectors.load(std::memory_order_relaxed); }
// Fixed once at start-up, unlike the two flags below, which can be stored to while the program
// runs.
const bool byteShuffles512 = processorHasByteShuffles512();

}  // namespace

// Storing true on a processor without the instructions would make the loops fault; storing false
// turns to the plainer loops. Clearing engineWideVectors also stops the AVX-512 loops, since the
// callers test both flags.
std::atomic<bool> engineWideVectors{processorHasAvx2()};
std::atomic<bool> engineWidestVectors{processorHasAvx512()};

void AddScaledFrames(StereoFrame* to, const StereoFrame* from, std::uint32_t frames, std::uint32_t level,
                     std::uint32_t left, std::uint32_t right) {
    // A gain of 0x80000000 is 2048 in Q20 and does not fit a signed word, so one such gain sends
    // the whole call through ScaleQ20, which takes the gains unsigned. Order and wrapping are the
    // same as in addScaledBody.
    if (!fitsSigned(level) || !fitsSigned(left) || !fitsSigned(right)) {
        for (std::uint32_t i = 0; i < frames; ++i) {
            to[i].left = wrapAdd(to[i].left, ScaleQ20(ScaleQ20(from[i].left, level), left));
            to[i].right = wrapAdd(to[i].right, ScaleQ20(ScaleQ20(from[i].right, level), right));
        }
        return;
    }
    const auto l = static_cast<std::int32_t>(level), pl = static_cast<std::int32_t>(left),
               pr = static_cast<std::int32_t>(right);
    // A centred send pan (both sides unity) or a unity level needs one scale, not two.
    const bool once = level == kUnityGain || (left == kUnityGain && right == kUnityGain);
    // With the level at unity the side gains are the single scale; otherwise both sides are at
    // unity and the level serves for both. Level 524288 with unity sides gives 524288 twice; a
    // unity level with sides 1048576 and 0 gives 1048576 and 0.
    const std::int32_t onceLeft = level == kUnityGain ? pl : l, onceRight = level == kUnityGain ? pr : l;
    if (once && wide()) addScaledOnceWide(to, from, frames, onceLeft, onceRight);
    else if (once) addScaledOnceBase(to, from, frames, onceLeft, onceRight);
    else if (wide()) addScaledWide(to, from, frames, l, pl, pr);
    else addScaledBase(to, from, frames, l, pl, pr);
}

void AddScaledFramesToEach(const StereoFrame* from, std::uint32_t frames, const ScaledDestination* each,
                           std::uint32_t count) {
    // More destinations than the fixed arrays hold, or one gain too large among them, sends all
    // destinations through the loop at the end, which has no limit on either.
    bool fit = count <= kMaxScaledDestinations;
    for (std::uint32_t t = 0; t < count && fit; ++t)
        fit = fitsSigned(each[t].level) && fitsSigned(each[t].left) && fitsSigned(each[t].right);
#if defined(__x86_64__) && defined(__GNUC__)
    // Both flags are needed, because the 512-bit loop finishes its remaining frames with AVX2.
    if (fit && wide() && widest()) {
        addScaledToEachWidest(from, frames, each, count);
        return;
    }
    if (fit && wide()) {
        addScaledToEachWide(from, frames, each, count);
        return;
    }
#endif
    for (std::uint32_t t = 0; t < count; ++t) {
        // AddScaledFrames adds to what is there, so a fresh destination is cleared first, giving
        // the same result as the vector loops' plain store. The test of frames avoids a memset
        // when there is nothing to write, since memset needs a valid pointer even for zero bytes.
        if (each[t].fresh && frames > 0) std::memset(each[t].to, 0, std::size_t{frames} * sizeof(StereoFrame));
        AddScaledFrames(each[t].to, from, frames, each[t].level, each[t].left, each[t].right);
    }
}

void ScaleFrameSides(StereoFrame* frames, std::uint32_t count, std::uint32_t gain, std::int32_t side) {
    if (!fitsSigned(gain)) {
        for (std::uint32_t i = 0; i < count; ++i) {
            // Written as two exclusions so that a side other than 0 or 1 scales both, as in
            // scaleSidesBody.
            if (side != 1) frames[i].left = ScaleQ20(frames[i].left, gain);
            if (side != 0) frames[i].right = ScaleQ20(frames[i].right, gain);
        }
        return;
    }
    if (wide()) scaleSidesWide(frames, count, static_cast<std::int32_t>(gain), side);
    else scaleSidesBase(frames, count, static_cast<std::int32_t>(gain), side);
}

void ScaleFramePair(StereoFrame* frames, std::uint32_t count, std::uint32_t left, std::uint32_t right) {
    // One gain that is too large takes both sides to the scalar form, since the vector loop
    // multiplies them together in a step.
    if (!fitsSigned(left) || !fitsSigned(right)) {
        for (std::uint32_t i = 0; i < count; ++i)
            frames[i] = {ScaleQ20(frames[i].left, left), ScaleQ20(frames[i].right, right)};
        return;
    }
    if (wide()) scalePairWide(frames, count, static_cast<std::int32_t>(left), static_cast<std::int32_t>(right));
    else scalePairBase(frames, count, static_cast<std::int32_t>(left), static_cast<std::int32_t>(right));
}

void PeakMagnitudes(const StereoFrame* frames, std::uint32_t count, std::uint32_t& left, std::uint32_t& right) {
    // The peaks are raised from the values passed in, not reset, so the caller sets them before
    // the first block.
    if (wide()) peaksWide(frames, count, left, right);
    else peaksBase(frames, count, left, right);
}

void FilterDotPairLanes(const std::int32_t* left, const std::int32_t* right, const double* coefficients,
                        std::uint32_t taps, double& leftSum, double& rightSum) {
    // Both sums are overwritten, unlike the peaks, and zero taps give 0.0. The two sides share one
    // set of coefficients.
    if (wide()) dotPairWide(left, right, coefficients, taps, leftSum, rightSum);
    else dotPairBase(left, right, coefficients, taps, leftSum, rightSum);
}

void PeakMagnitudes24(const std::uint8_t* data, std::uint32_t samples, std::uint32_t channels, std::uint32_t& left,
                      std::uint32_t& right) {
    // Tries the 512-bit byte permute loop first, then AVX2, then the plain one. Like
    // PeakMagnitudes, it raises the peaks passed in, here on the 24-bit scale.
    if (wide() && widest() && byteShuffles512) peaks24Widest(data, samples, channels, left, right);
    else if (wide()) peaks24Wide(data, samples, channels, left, right);
    else peaks24Base(data, samples, channels, left, right);
}

void AddFrames(StereoFrame* to, const StereoFrame* from, std::uint32_t frames) {
    // With no gain there is no range to check, so the choice rests on the flag alone.
    if (wide()) addWide(to, from, frames);
    else addBase(to, from, frames);
}

void FramesToDevice16(const StereoFrame* from, std::int16_t* to, std::uint32_t frames, bool softClip) {
    // A frame is read as two adjacent 32-bit words, left then right, so the loops run over 2 *
    // frames samples and the output needs room for that many, in the same interleaved order.
    const auto* words = reinterpret_cast<const std::int32_t*>(from);
    if (wide()) device16Wide(words, to, 2 * frames, softClip);
    else device16Base(words, to, 2 * frames, softClip);
}

void FramesToDevice24(const StereoFrame* from, std::int32_t* to, std::uint32_t frames, bool softClip) {
    // The same view of frames as words; each output sample fills a 32-bit word and is not packed
    // into three bytes.
    const auto* words = reinterpret_cast<const std::int32_t*>(from);
    if (wide()) device24Wide(words, to, 2 * frames, softClip);
    else device24Base(words, to, 2 * frames, softClip);
}

void ShiftWordsUp8(std::int32_t* words, std::uint32_t count) {
    // The count is in words, so stereo frames need twice their number. The words are changed in
    // place.
    if (wide()) shiftUpWide(words, count);
    else shiftUpBase(words, count);
}
