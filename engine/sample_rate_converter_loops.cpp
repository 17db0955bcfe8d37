// The converter's filter sums, four outputs at a time: one output's adds form
// a chain as long as its filter, so four independent chains keep the adders
// busy where one would wait on each add. The body is written once on vectors
// and built three times: for the amd64 baseline, for AVX2 (engineWideVectors)
// and for AVX-512 (converterWidestVectors), whose wider loads halve the reads
// that bound the loop. Every lane does the same operations in the same order
// on each, so the sums agree to the bit.
#include "engine/sample_rate_converter.h"

#include "engine/vector_loops.h"

namespace {

bool processorHasAvx512() {
#if defined(__x86_64__) && defined(__GNUC__)
    return __builtin_cpu_supports("avx512f") != 0;
#else
    return false;
#endif
}

// Vectors pass only by pointer and reference, so no function's calling
// convention depends on the instruction set; they alias their doubles.
typedef double Lanes4 __attribute__((vector_size(32)));
typedef double Lanes8 __attribute__((vector_size(64)));
typedef double UnalignedLanes4 __attribute__((vector_size(32), aligned(8)));
typedef double UnalignedLanes8 __attribute__((vector_size(64), aligned(8)));

[[gnu::always_inline]] inline const UnalignedLanes4& load4(const double* p) {
    return *reinterpret_cast<const UnalignedLanes4*>(p);
}
[[gnu::always_inline]] inline const UnalignedLanes8& load8(const double* p) {
    return *reinterpret_cast<const UnalignedLanes8*>(p);
}

[[gnu::always_inline]] inline double joined(const Lanes4& v) { return (v[0] + v[1]) + (v[2] + v[3]); }

// Eight products a step, added to the lanes as taps k..k+3 and then k+4..k+7.
[[gnu::always_inline]] inline void addEight(Lanes4& sum, const double* history, const Lanes8& c) {
    const Lanes8 p = load8(history) * c;
    sum += __builtin_shufflevector(p, p, 0, 1, 2, 3);
    sum += __builtin_shufflevector(p, p, 4, 5, 6, 7);
}

// Lane j of each sum takes taps j, j + 4, ... in order; the products are
// rounded before they are added, as a fused multiply-add would not.
[[gnu::always_inline]] inline void laneSums(const FilterRun* __restrict runs, std::uint32_t taps,
                                            double (*__restrict sums)[2]) {
    Lanes4 l[4] = {}, r[4] = {};
    std::uint32_t k = 0;
    for (; k + 8 <= taps; k += 8)
        for (std::uint32_t i = 0; i < 4; ++i) {
            const Lanes8 c = load8(runs[i].coefficients + k);
            addEight(l[i], runs[i].left + k, c);
            addEight(r[i], runs[i].right + k, c);
        }
    if (k + 4 <= taps) {
        for (std::uint32_t i = 0; i < 4; ++i) {
            const Lanes4 c = load4(runs[i].coefficients + k);
            l[i] += load4(runs[i].left + k) * c;
            r[i] += load4(runs[i].right + k) * c;
        }
        k += 4;
    }
    for (std::uint32_t i = 0; i < 4; ++i) {
        double sl = joined(l[i]), sr = joined(r[i]);
        for (std::uint32_t t = k; t < taps; ++t) {
            sl += runs[i].left[t] * runs[i].coefficients[t];
            sr += runs[i].right[t] * runs[i].coefficients[t];
        }
        sums[i][0] = sl;
        sums[i][1] = sr;
    }
}

[[gnu::always_inline]] inline void tapSums(const FilterRun* __restrict runs, std::uint32_t taps,
                                           double (*__restrict sums)[2]) {
    double sl[4] = {0.0, 0.0, 0.0, 0.0}, sr[4] = {0.0, 0.0, 0.0, 0.0};
    for (std::uint32_t k = 0; k < taps; ++k)
        for (std::uint32_t i = 0; i < 4; ++i) {
            sl[i] += runs[i].left[k] * runs[i].coefficients[k];
            sr[i] += runs[i].right[k] * runs[i].coefficients[k];
        }
    for (std::uint32_t i = 0; i < 4; ++i) {
        sums[i][0] = sl[i];
        sums[i][1] = sr[i];
    }
}

// Eight consecutive outputs of one filter, one to a lane: the loads take
// the eight runs' samples of a tap at once, newest output in lane 0. Lanes
// sum as laneSums's do (every fourth tap in its own sum from kLaneFilterTaps
// taps on, joined the same way), so the numbers are the same.
[[gnu::always_inline]] inline void windowSums8(const double* left, const double* right, const double* c,
                                               std::uint32_t taps, Lanes8& leftSums, Lanes8& rightSums) {
    std::uint32_t k = 0;
    Lanes8 sl{}, sr{};
    if (taps >= kLaneFilterTaps) {
        Lanes8 l[4] = {}, r[4] = {};
        for (; k + 4 <= taps; k += 4)
            for (std::uint32_t j = 0; j < 4; ++j) {
                l[j] += load8(left + k + j) * c[k + j];
                r[j] += load8(right + k + j) * c[k + j];
            }
        sl = (l[0] + l[1]) + (l[2] + l[3]);
        sr = (r[0] + r[1]) + (r[2] + r[3]);
    }
    for (; k < taps; ++k) {
        sl += load8(left + k) * c[k];
        sr += load8(right + k) * c[k];
    }
    leftSums = sl;
    rightSums = sr;
}

[[gnu::always_inline]] inline void windowSums(const double* left, const double* right, std::uint32_t count,
                                              const double* coefficients, std::uint32_t taps, double (*sums)[2]) {
    std::uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        Lanes8 sl, sr;
        windowSums8(left - i - 7, right - i - 7, coefficients, taps, sl, sr);
        for (std::uint32_t j = 0; j < 8; ++j) {
            sums[i + j][0] = sl[7 - j];
            sums[i + j][1] = sr[7 - j];
        }
    }
    if (i == count) return;
    FilterRun runs[8];
    for (std::uint32_t j = 0; i + j < count; ++j) runs[j] = FilterRun{left - i - j, right - i - j, coefficients};
    FilterRunSums(runs, count - i, taps, sums + i);
}

// The last group repeats its first run where the batch has no more.
template <void (*Sums4)(const FilterRun*, std::uint32_t, double (*)[2])>
[[gnu::always_inline]] inline void groupsOfFour(const FilterRun* runs, std::uint32_t count, std::uint32_t taps,
                                                double (*sums)[2]) {
    std::uint32_t i = 0;
    for (; i + 4 <= count; i += 4) Sums4(runs + i, taps, sums + i);
    if (i == count) return;
    FilterRun last[4];
    double lastSums[4][2];
    for (std::uint32_t j = 0; j < 4; ++j) last[j] = runs[i + (i + j < count ? j : 0)];
    Sums4(last, taps, lastSums);
    for (std::uint32_t j = 0; i + j < count; ++j) {
        sums[i + j][0] = lastSums[j][0];
        sums[i + j][1] = lastSums[j][1];
    }
}

void laneSumsBase(const FilterRun* runs, std::uint32_t count, std::uint32_t taps, double (*sums)[2]) {
    groupsOfFour<laneSums>(runs, count, taps, sums);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define ZV_AVX2 [[gnu::target("avx2")]]
#define ZV_AVX512 [[gnu::target("avx512f")]]
#else
#define ZV_AVX2
#define ZV_AVX512
#endif

ZV_AVX2 void laneSumsWide(const FilterRun* runs, std::uint32_t count, std::uint32_t taps, double (*sums)[2]) {
    groupsOfFour<laneSums>(runs, count, taps, sums);
}

ZV_AVX512 void laneSumsWidest(const FilterRun* runs, std::uint32_t count, std::uint32_t taps, double (*sums)[2]) {
    groupsOfFour<laneSums>(runs, count, taps, sums);
}

void windowSumsBase(const double* left, const double* right, std::uint32_t count, const double* coefficients,
                    std::uint32_t taps, double (*sums)[2]) {
    windowSums(left, right, count, coefficients, taps, sums);
}
ZV_AVX2 void windowSumsWide(const double* left, const double* right, std::uint32_t count,
                            const double* coefficients, std::uint32_t taps, double (*sums)[2]) {
    windowSums(left, right, count, coefficients, taps, sums);
}
ZV_AVX512 void windowSumsWidest(const double* left, const double* right, std::uint32_t count,
                                const double* coefficients, std::uint32_t taps, double (*sums)[2]) {
    windowSums(left, right, count, coefficients, taps, sums);
}

}  // namespace

std::atomic<bool> converterWidestVectors{processorHasAvx512()};

void FilterRunSums(const FilterRun* runs, std::uint32_t count, std::uint32_t taps, double (*sums)[2]) {
    if (taps < kLaneFilterTaps) groupsOfFour<tapSums>(runs, count, taps, sums);
    else if (!engineWideVectors.load(std::memory_order_relaxed)) laneSumsBase(runs, count, taps, sums);
    else if (converterWidestVectors.load(std::memory_order_relaxed)) laneSumsWidest(runs, count, taps, sums);
    else laneSumsWide(runs, count, taps, sums);
}

void FilterWindowSums(const double* left, const double* right, std::uint32_t count, const double* coefficients,
                      std::uint32_t taps, double (*sums)[2]) {
    if (!engineWideVectors.load(std::memory_order_relaxed)) windowSumsBase(left, right, count, coefficients, taps, sums);
    else if (converterWidestVectors.load(std::memory_order_relaxed))
        windowSumsWidest(left, right, count, coefficients, taps, sums);
    else windowSumsWide(left, right, count, coefficients, taps, sums);
}
