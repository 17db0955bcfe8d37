// Each loop is an inline body instantiated twice: plain, and inside a function
// compiled for AVX2. A Q20 product of a sample and a gain below 2^31 is a
// signed 32 x 32 bit product, which both instruction sets do in vectors; a
// larger gain takes the scalar form, which gives the same numbers.
#include "engine/vector_loops.h"

#include "engine/strip_block.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {

bool processorHasAvx2() {
#if defined(__x86_64__) && defined(__GNUC__)
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

inline std::int32_t scaleBy(std::int32_t sample, std::int32_t gain) {
    return static_cast<std::int32_t>((std::int64_t{sample} * gain) >> 20);
}

inline std::int32_t wrapAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

inline std::uint32_t magnitudeOf(std::int32_t v) {
    return v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
}

inline bool fitsSigned(std::uint32_t gain) { return gain < 0x80000000u; }

// Scaling by unity gives the sample back exactly, so every gain is applied
// without a test.
[[gnu::always_inline]] inline void addScaledBody(StereoFrame* __restrict to, const StereoFrame* __restrict from,
                                                 std::uint32_t frames, std::int32_t level, std::int32_t left,
                                                 std::int32_t right) {
    for (std::uint32_t i = 0; i < frames; ++i) {
        to[i].left = wrapAdd(to[i].left, scaleBy(scaleBy(from[i].left, level), left));
        to[i].right = wrapAdd(to[i].right, scaleBy(scaleBy(from[i].right, level), right));
    }
}

[[gnu::always_inline]] inline void scaleSidesBody(StereoFrame* __restrict f, std::uint32_t n, std::int32_t gain,
                                                  std::int32_t side) {
    if (side == 0) {
        for (std::uint32_t i = 0; i < n; ++i) f[i].left = scaleBy(f[i].left, gain);
    } else if (side == 1) {
        for (std::uint32_t i = 0; i < n; ++i) f[i].right = scaleBy(f[i].right, gain);
    } else {
        for (std::uint32_t i = 0; i < n; ++i) f[i] = {scaleBy(f[i].left, gain), scaleBy(f[i].right, gain)};
    }
}

[[gnu::always_inline]] inline void peaksBody(const StereoFrame* __restrict f, std::uint32_t n, std::uint32_t& left,
                                             std::uint32_t& right) {
    std::uint32_t l = left, r = right;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t a = magnitudeOf(f[i].left), b = magnitudeOf(f[i].right);
        l = a > l ? a : l;
        r = b > r ? b : r;
    }
    left = l;
    right = r;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define ZV_WIDE [[gnu::target("avx2")]]
#else
#define ZV_WIDE
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// Four frames a step as eight words: the even (left) words multiply in place,
// the odd (right) ones after a shift down; each 64-bit product's bits 20-51
// are the Q20 result whichever way the shift fills, so both shifts are logical.
ZV_WIDE inline __m256i scalePairs(__m256i v, __m256i evenGain, __m256i oddGain) {
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epi32(v, evenGain), 20);
    const __m256i odd = _mm256_srli_epi64(_mm256_mul_epi32(_mm256_srli_epi64(v, 32), oddGain), 20);
    return _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xAA);
}

ZV_WIDE void addScaledWide(StereoFrame* to, const StereoFrame* from, std::uint32_t n, std::int32_t level,
                           std::int32_t left, std::int32_t right) {
    const __m256i lv = _mm256_set1_epi64x(level);
    const __m256i pl = _mm256_set1_epi64x(left), pr = _mm256_set1_epi64x(right);
    std::uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
        const __m256i y = scalePairs(scalePairs(x, lv, lv), pl, pr);
        __m256i* d = reinterpret_cast<__m256i*>(to + i);
        _mm256_storeu_si256(d, _mm256_add_epi32(_mm256_loadu_si256(d), y));
    }
    addScaledBody(to + i, from + i, n - i, level, left, right);
}
#else
void addScaledWide(StereoFrame* to, const StereoFrame* from, std::uint32_t n, std::int32_t level, std::int32_t left,
                   std::int32_t right) {
    addScaledBody(to, from, n, level, left, right);
}
#endif
void addScaledBase(StereoFrame* to, const StereoFrame* from, std::uint32_t n, std::int32_t level, std::int32_t left,
                   std::int32_t right) {
    addScaledBody(to, from, n, level, left, right);
}
ZV_WIDE void scaleSidesWide(StereoFrame* f, std::uint32_t n, std::int32_t gain, std::int32_t side) {
    scaleSidesBody(f, n, gain, side);
}
void scaleSidesBase(StereoFrame* f, std::uint32_t n, std::int32_t gain, std::int32_t side) {
    scaleSidesBody(f, n, gain, side);
}
ZV_WIDE void peaksWide(const StereoFrame* f, std::uint32_t n, std::uint32_t& left, std::uint32_t& right) {
    peaksBody(f, n, left, right);
}
void peaksBase(const StereoFrame* f, std::uint32_t n, std::uint32_t& left, std::uint32_t& right) {
    peaksBody(f, n, left, right);
}

bool wide() { return engineWideVectors.load(std::memory_order_relaxed); }

}  // namespace

std::atomic<bool> engineWideVectors{processorHasAvx2()};

void AddScaledFrames(StereoFrame* to, const StereoFrame* from, std::uint32_t frames, std::uint32_t level,
                     std::uint32_t left, std::uint32_t right) {
    if (!fitsSigned(level) || !fitsSigned(left) || !fitsSigned(right)) {
        for (std::uint32_t i = 0; i < frames; ++i) {
            to[i].left = wrapAdd(to[i].left, ScaleQ20(ScaleQ20(from[i].left, level), left));
            to[i].right = wrapAdd(to[i].right, ScaleQ20(ScaleQ20(from[i].right, level), right));
        }
        return;
    }
    const auto l = static_cast<std::int32_t>(level), pl = static_cast<std::int32_t>(left),
               pr = static_cast<std::int32_t>(right);
    if (wide()) addScaledWide(to, from, frames, l, pl, pr);
    else addScaledBase(to, from, frames, l, pl, pr);
}

void ScaleFrameSides(StereoFrame* frames, std::uint32_t count, std::uint32_t gain, std::int32_t side) {
    if (!fitsSigned(gain)) {
        for (std::uint32_t i = 0; i < count; ++i) {
            if (side != 1) frames[i].left = ScaleQ20(frames[i].left, gain);
            if (side != 0) frames[i].right = ScaleQ20(frames[i].right, gain);
        }
        return;
    }
    if (wide()) scaleSidesWide(frames, count, static_cast<std::int32_t>(gain), side);
    else scaleSidesBase(frames, count, static_cast<std::int32_t>(gain), side);
}

void PeakMagnitudes(const StereoFrame* frames, std::uint32_t count, std::uint32_t& left, std::uint32_t& right) {
    if (wide()) peaksWide(frames, count, left, right);
    else peaksBase(frames, count, left, right);
}
