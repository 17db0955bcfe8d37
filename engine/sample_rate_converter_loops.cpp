// The converter's filter sums. The interpolator's are eight lanes over the
// taps, several outputs at a time so their chains of adds overlap; where
// outputs share a coefficient row (a Build Mix batch holds each phase several
// times) one load of the row serves them all. The low-pass stage's run over
// consecutive outputs, one output to a lane. The bodies are written once on
// vectors and built three times: for the amd64 baseline, for AVX2
// (engineWideVectors) and for AVX-512 (converterWidestVectors). Every lane
// does the same operations in the same order on each, so the sums agree to
// the bit.
#include "engine/sample_rate_converter.h"

#include "engine/vector_loops.h"

// Products are rounded before they are added on every instruction set, as
// the baseline (which has no fused multiply-add) must.
#pragma GCC optimize("fp-contract=off")

namespace {

bool processorHasAvx512() {
#if defined(__x86_64__) && defined(__GNUC__)
    return __builtin_cpu_supports("avx512f") != 0;
#else
    return false;
#endif
}

// Vectors pass only by pointer and reference, so no function's calling
// convention depends on the instruction set; they alias their doubles. Each
// instruction set takes the eight lanes of a sum in vectors of its own width
// (two, four or eight doubles), so every lane sees the same operations.
template <std::uint32_t Width>
struct Vectors;
template <>
struct Vectors<2> {
    typedef double V __attribute__((vector_size(16)));
    typedef double Unaligned __attribute__((vector_size(16), aligned(8)));
    typedef std::int64_t Mask __attribute__((vector_size(16)));
    typedef std::int32_t Words __attribute__((vector_size(8)));
    typedef std::int32_t UnalignedWords __attribute__((vector_size(8), aligned(4)));
};
template <>
struct Vectors<4> {
    typedef double V __attribute__((vector_size(32)));
    typedef double Unaligned __attribute__((vector_size(32), aligned(8)));
    typedef std::int64_t Mask __attribute__((vector_size(32)));
    typedef std::int32_t Words __attribute__((vector_size(16)));
    typedef std::int32_t UnalignedWords __attribute__((vector_size(16), aligned(4)));
};
template <>
struct Vectors<8> {
    typedef double V __attribute__((vector_size(64)));
    typedef double Unaligned __attribute__((vector_size(64), aligned(8)));
    typedef std::int64_t Mask __attribute__((vector_size(64)));
    typedef std::int32_t Words __attribute__((vector_size(32)));
    typedef std::int32_t UnalignedWords __attribute__((vector_size(32), aligned(4)));
};

template <std::uint32_t W>
[[gnu::always_inline]] inline const typename Vectors<W>::Unaligned& load(const double* p) {
    return *reinterpret_cast<const typename Vectors<W>::Unaligned*>(p);
}

// Below this many taps every output is summed tap after tap, four outputs
// side by side: lanes over so few taps would cost more than they save.
constexpr std::uint32_t kShortFilterTaps = 16;
constexpr std::uint32_t kRowLookahead = 8;

// One output's eight lanes per side, in 8 / W vectors.
template <std::uint32_t W>
struct LaneSums {
    typename Vectors<W>::V left[8 / W]{}, right[8 / W]{};
};

// Lanes j and j + 4 first, then j and j + 2, then the last two.
template <std::uint32_t W>
[[gnu::always_inline]] inline double joined(const typename Vectors<W>::V (&v)[8 / W]) {
    typedef typename Vectors<2>::V Pair;
    Pair y;
    if constexpr (W == 2) {
        y = (v[0] + v[2]) + (v[1] + v[3]);
    } else {
        typename Vectors<4>::V h;
        if constexpr (W == 8) h = __builtin_shufflevector(v[0], v[0], 0, 1, 2, 3) + __builtin_shufflevector(v[0], v[0], 4, 5, 6, 7);
        else h = v[0] + v[1];
        y = __builtin_shufflevector(h, h, 0, 1) + __builtin_shufflevector(h, h, 2, 3);
    }
    return y[0] + y[1];
}

// The last taps of a filter whose length is not a whole number of eights:
// the eight taps that end it, with the lanes of taps already summed zeroed.
template <std::uint32_t W>
[[gnu::always_inline]] inline void tailCoefficients(const double* coefficients, std::uint32_t taps,
                                                    typename Vectors<W>::V (&c)[8 / W]) {
    typedef typename Vectors<W>::V V;
    typedef typename Vectors<W>::Mask Mask;
    const std::int64_t done = 8 - static_cast<std::int64_t>(taps % 8);
    for (std::uint32_t s = 0; s < 8 / W; ++s) {
        Mask lane;
        for (std::uint32_t e = 0; e < W; ++e) lane[e] = s * W + e;
        const Mask keep = lane >= done;
        c[s] = __builtin_bit_cast(V, __builtin_bit_cast(Mask, V(load<W>(coefficients + taps - 8 + s * W))) & keep);
    }
}

// G outputs: output i over lefts[i], rights[i] with coefficient row
// rows[i], or rows[0] for all where SharedRow says they share it.
template <std::uint32_t W, std::uint32_t G, bool SharedRow>
[[gnu::always_inline]] inline void groupSums(const double* const* lefts, const double* const* rights,
                                             const double* const* rows, std::uint32_t taps,
                                             double (*__restrict sums)[2]) {
    typedef typename Vectors<W>::V V;
    constexpr std::uint32_t S = 8 / W;
    LaneSums<W> acc[G];
    std::uint32_t k = 0;
    for (; k + 8 <= taps; k += 8)
        for (std::uint32_t s = 0; s < S; ++s) {
            const V shared = load<W>(rows[0] + k + s * W);
            for (std::uint32_t i = 0; i < G; ++i) {
                V c = SharedRow ? shared : V(load<W>(rows[i] + k + s * W));
                // Kept in a register: the compiler would fold it into both
                // products and load it twice, and loads are what these wait on.
                asm("" : "+v"(c));
                acc[i].left[s] += load<W>(lefts[i] + k + s * W) * c;
                acc[i].right[s] += load<W>(rights[i] + k + s * W) * c;
            }
            // Outputs sharing a row in AVX2: their chains of adds stay
            // interleaved as written, so each chain's adds overlap the
            // others' rather than wait on their own.
            if constexpr (SharedRow && W == 4)
                for (std::uint32_t i = 0; i < G; ++i) asm("" : "+v"(acc[i].left[s]), "+v"(acc[i].right[s]));
        }
    if (k < taps) {
        V c[G][S];
        for (std::uint32_t i = 0; i < G; ++i)
            if (!SharedRow || i == 0) tailCoefficients<W>(rows[i], taps, c[i]);
        // Vectors whose lanes are all zeroed add nothing: a lane sum that
        // starts at +0 never becomes -0, so leaving out their +-0 products
        // changes no bit.
        const std::uint32_t live = (8 - taps % 8) / W;
        for (std::uint32_t i = 0; i < G; ++i)
            for (std::uint32_t s = live; s < S; ++s) {
                const V& ci = c[SharedRow ? 0 : i][s];
                acc[i].left[s] += load<W>(lefts[i] + taps - 8 + s * W) * ci;
                acc[i].right[s] += load<W>(rights[i] + taps - 8 + s * W) * ci;
            }
    }
    for (std::uint32_t i = 0; i < G; ++i) {
        sums[i][0] = joined<W>(acc[i].left);
        sums[i][1] = joined<W>(acc[i].right);
    }
}

// Four outputs summed tap after tap side by side.
[[gnu::always_inline]] inline void fourTapOrderSums(const double* const* lefts, const double* const* rights,
                                                    const double* const* rows, std::uint32_t taps,
                                                    double (*__restrict sums)[2]) {
    double sl[4] = {0.0, 0.0, 0.0, 0.0}, sr[4] = {0.0, 0.0, 0.0, 0.0};
    for (std::uint32_t k = 0; k < taps; ++k)
        for (std::uint32_t i = 0; i < 4; ++i) {
            sl[i] += lefts[i][k] * rows[i][k];
            sr[i] += rights[i][k] * rows[i][k];
        }
    for (std::uint32_t i = 0; i < 4; ++i) {
        sums[i][0] = sl[i];
        sums[i][1] = sr[i];
    }
}

// Outputs from..to - 1 in groups of G (four for short filters); the last
// group repeats its first output where the batch has no more. Run i of the
// batch is left(i), right(i), row(i); put(i, sums) takes its sums.
template <std::uint32_t W, std::uint32_t G, bool SharedRow, typename Run, typename Put>
[[gnu::always_inline]] inline void groupedSums(std::uint32_t from, std::uint32_t to, std::uint32_t taps, Run run,
                                               Put put) {
    const std::uint32_t group = taps < kShortFilterTaps ? 4 : G;
    for (std::uint32_t i = from; i < to; i += group) {
        const double *lefts[4], *rights[4], *rows[4];
        if constexpr (!SharedRow) {
            // Rows of their own lie far apart in a table larger than the
            // caches: asked for a few groups ahead, they arrive in time.
            for (std::uint32_t j = i + kRowLookahead; j < i + kRowLookahead + group && j < to; ++j) {
                const double *l, *r, *row;
                run(j, l, r, row);
                // Every line of the padded row, unrolled: a loop here cost a
                // tenth of the sums.
                const std::uint32_t stride = SincTableRowStride(taps);
#pragma GCC unroll 16
                for (std::uint32_t k = 0; k < stride; k += 8) __builtin_prefetch(row + k);
            }
        }
        for (std::uint32_t j = 0; j < group; ++j) run(i + (i + j < to ? j : 0), lefts[j], rights[j], rows[j]);
        double part[4][2];
        if (taps < kShortFilterTaps) fourTapOrderSums(lefts, rights, rows, taps, part);
        else groupSums<W, G, SharedRow>(lefts, rights, rows, taps, part);
        for (std::uint32_t j = 0; j < group && i + j < to; ++j) put(i + j, part[j]);
    }
}

// Whole groups of G, then what is left in groups of two and one, so no
// group sums an output twice (a phase of a batch has a handful of outputs).
template <std::uint32_t W, std::uint32_t G, bool SharedRow, typename Run, typename Put>
[[gnu::always_inline]] inline void batchSums(std::uint32_t count, std::uint32_t taps, Run run, Put put) {
    if (taps < kShortFilterTaps || G == 1) {
        groupedSums<W, G, SharedRow>(0, count, taps, run, put);
        return;
    }
    const std::uint32_t whole = count - count % G;
    groupedSums<W, G, SharedRow>(0, whole, taps, run, put);
    std::uint32_t done = whole;
    if constexpr (G > 2) {
        const std::uint32_t pairs = (count - done) / 2 * 2;
        groupedSums<W, 2, SharedRow>(done, done + pairs, taps, run, put);
        done += pairs;
    }
    groupedSums<W, 1, SharedRow>(done, count, taps, run, put);
}

template <std::uint32_t W, std::uint32_t G>
[[gnu::always_inline]] inline void runSums(const FilterRuns& b, std::uint32_t count, std::uint32_t taps,
                                           double (*sums)[2]) {
    batchSums<W, G, false>(
        count, taps,
        [&b, taps](std::uint32_t i, const double*& l, const double*& r, const double*& c) {
            l = b.left + b.at[i];
            r = b.right + b.at[i];
            c = b.table + SincTableRow(b.phase[i], b.up, taps);
        },
        [sums](std::uint32_t i, const double (&part)[2]) {
            sums[i][0] = part[0];
            sums[i][1] = part[1];
        });
}

// Each group's row is asked for this many groups ahead.
constexpr std::uint32_t kSharedRowLookahead = 2;

template <std::uint32_t W, std::uint32_t G>
[[gnu::always_inline]] inline void sharedRowSums(const SharedRowGroups& b, std::uint32_t taps, double (*sums)[2]) {
    const std::uint32_t stride = SincTableRowStride(taps);
    for (std::uint32_t g = 0; g < b.groups; ++g) {
        if (g + kSharedRowLookahead < b.groups) {
            const double* ahead = b.rows[g + kSharedRowLookahead];
#pragma GCC unroll 16
            for (std::uint32_t k = 0; k < stride; k += 8) __builtin_prefetch(ahead + k);
        }
        const double* left = b.left + b.at[g];
        const double* right = b.right + b.at[g];
        const double* row = b.rows[g];
        const std::uint32_t spacing = b.spacing;
        batchSums<W, G, true>(
            b.members, taps,
            [=](std::uint32_t m, const double*& l, const double*& r, const double*& c) {
                l = left - m * spacing;
                r = right - m * spacing;
                c = row;
            },
            [&b, g, sums](std::uint32_t m, const double (&part)[2]) {
                sums[m * b.pitch + g][0] = part[0];
                sums[m * b.pitch + g][1] = part[1];
            });
    }
}

[[gnu::always_inline]] inline void tapOrderSum(const double* left, const double* right, const double* c,
                                               std::uint32_t taps, double* sums) {
    double l = 0.0, r = 0.0;
    for (std::uint32_t k = 0; k < taps; ++k) {
        l += left[k] * c[k];
        r += right[k] * c[k];
    }
    sums[0] = l;
    sums[1] = r;
}

// 4W consecutive outputs of one filter, one to a lane, each summed tap after
// tap: vector s of a step holds W runs' samples of tap k from l + s W + k,
// newest output in the last lane. So one load of the samples at l + j
// serves tap j - s W of every vector s, and the taps of each vector still
// come in order. The coefficients are broadcast once per window pass.
template <std::uint32_t W>
[[gnu::always_inline]] inline void windowSums(const double* left, const double* right, std::uint32_t count,
                                              const double* coefficients, std::uint32_t taps, double (*sums)[2]) {
    typedef typename Vectors<W>::V V;
    constexpr std::uint32_t kVectors = 4, kStep = kVectors * W, kLead = W * (kVectors - 1);
    // Lane e of vector s holds output kStep - 1 - (s W + e) of the step.
    const auto put = [sums](std::uint32_t i, const V (&sl)[kVectors], const V (&sr)[kVectors])
                         __attribute__((always_inline)) {
        for (std::uint32_t s = 0; s < kVectors; ++s)
            for (std::uint32_t e = 0; e < W; ++e) {
                sums[i + kStep - 1 - (s * W + e)][0] = sl[s][e];
                sums[i + kStep - 1 - (s * W + e)][1] = sr[s][e];
            }
    };
    std::uint32_t i = 0;
    // Where the filter is not much longer than the lead, the steps that
    // start and end a pass, with fewer vectors to serve, cost more than the
    // loads save; the other widths were not found faster this way.
    if (W == 4 && taps > 2 * kLead && count >= kStep) {
        V broadcast[kMaxResamplerTaps];
        for (std::uint32_t k = 0; k < taps; ++k) broadcast[k] = V{} + coefficients[k];
        // Vector s takes tap j - s W at step j, where that is a tap.
        const auto step = [&](std::uint32_t j, const double* l, const double* r, V (&sl)[kVectors], V (&sr)[kVectors],
                              std::uint32_t from, std::uint32_t to) __attribute__((always_inline)) {
            const V xl = load<W>(l + j), xr = load<W>(r + j);
            for (std::uint32_t s = from; s < to; ++s) {
                V c = broadcast[j - s * W];
                // Kept in a register for both sides: loads are what these wait on.
                asm("" : "+v"(c));
                sl[s] += xl * c;
                sr[s] += xr * c;
            }
        };
        for (; i + kStep <= count; i += kStep) {
            const double* l = left - i - (kStep - 1);
            const double* r = right - i - (kStep - 1);
            V sl[kVectors]{}, sr[kVectors]{};
#pragma GCC unroll 32
            for (std::uint32_t j = 0; j < kLead; ++j) step(j, l, r, sl, sr, 0, j / W + 1);
#pragma GCC unroll 8
            for (std::uint32_t j = kLead; j < taps; ++j) step(j, l, r, sl, sr, 0, kVectors);
#pragma GCC unroll 32
            for (std::uint32_t t = 0; t < kLead; ++t) step(taps + t, l, r, sl, sr, t / W + 1, kVectors);
            put(i, sl, sr);
        }
    }
    // Otherwise a load for every tap.
    for (; i + kStep <= count; i += kStep) {
        const double* l = left - i - (kStep - 1);
        const double* r = right - i - (kStep - 1);
        V sl[kVectors]{}, sr[kVectors]{};
        for (std::uint32_t k = 0; k < taps; ++k) {
            const V ck = V{} + coefficients[k];
            for (std::uint32_t s = 0; s < kVectors; ++s) {
                sl[s] += load<W>(l + s * W + k) * ck;
                sr[s] += load<W>(r + s * W + k) * ck;
            }
        }
        put(i, sl, sr);
    }
    for (; i < count; ++i) tapOrderSum(left - i, right - i, coefficients, taps, sums[i]);
}

// Exact on every instruction set: only the width of the loops differs. The
// rounding is RoundToNearestEven's, written so that it converts straight to
// 32-bit words, which every width has an instruction for.
struct WordBounds {
    double low, high, ifNaN;
};
constexpr WordBounds kSampleBounds{-8388607.0, 8388607.0, -8388607.0};
constexpr WordBounds kWordBounds{-2147483648.0, 2147483647.0, 0.0};

// One value or a vector of them, each lane alike.
template <typename T>
[[gnu::always_inline]] inline void roundInPlace(T& v, const T& low, const T& high, const T& ifNaN) {
    constexpr double kRounder = 6755399441055744.0;
    v = v == v ? v : ifNaN;
    v = v > low ? v : low;
    v = v < high ? v : high;
    v = (v + kRounder) - kRounder;
}

[[gnu::always_inline]] inline double roundedWithin(double v, WordBounds b) {
    roundInPlace(v, b.low, b.high, b.ifNaN);
    return v;
}

[[gnu::always_inline]] inline void roundWithin(const double* __restrict sums, std::uint32_t values,
                                               std::int32_t* __restrict out, WordBounds b) {
    for (std::uint32_t i = 0; i < values; ++i) out[i] = static_cast<std::int32_t>(roundedWithin(sums[i], b));
}

// Pairs of frames' values (sums or words) in two vectors of W to two vectors
// of W: the lefts and the rights, each newest first.
template <std::uint32_t W, typename T>
[[gnu::always_inline]] inline void apartReversed(const T& a, const T& b, T& left, T& right) {
    if constexpr (W == 2) {
        left = __builtin_shufflevector(a, b, 2, 0);
        right = __builtin_shufflevector(a, b, 3, 1);
    } else if constexpr (W == 4) {
        left = __builtin_shufflevector(a, b, 6, 4, 2, 0);
        right = __builtin_shufflevector(a, b, 7, 5, 3, 1);
    } else {
        left = __builtin_shufflevector(a, b, 14, 12, 10, 8, 6, 4, 2, 0);
        right = __builtin_shufflevector(a, b, 15, 13, 11, 9, 7, 5, 3, 1);
    }
}

// The words' rounding in vectors of W frames, which the compiler does not
// find for itself where the words stay doubles.
template <std::uint32_t W>
[[gnu::always_inline]] inline void roundToReversed(const double (*__restrict sums)[2], std::uint32_t n,
                                                   double* __restrict left, double* __restrict right) {
    typedef typename Vectors<W>::V V;
    const V low = V{} + kWordBounds.low, high = V{} + kWordBounds.high, ifNaN = V{} + kWordBounds.ifNaN;
    const auto rounded = [&](const double* at, V& v) __attribute__((always_inline)) {
        v = load<W>(at);
        roundInPlace(v, low, high, ifNaN);
    };
    std::uint32_t k = 0;
    for (; k + W <= n; k += W) {
        V a, b, l, r;
        rounded(sums[k], a);
        rounded(sums[k] + W, b);
        apartReversed<W, V>(a, b, l, r);
        *reinterpret_cast<typename Vectors<W>::Unaligned*>(left + n - W - k) = l;
        *reinterpret_cast<typename Vectors<W>::Unaligned*>(right + n - W - k) = r;
    }
    for (; k < n; ++k) {
        left[n - 1 - k] = roundedWithin(sums[k][0], kWordBounds);
        right[n - 1 - k] = roundedWithin(sums[k][1], kWordBounds);
    }
}

// W frames a step: two loads of their words, the sides parted newest first
// and each widened; the compiler fetched every word by itself.
template <std::uint32_t W>
[[gnu::always_inline]] inline void reversedDoubles(const StereoFrame* __restrict in, std::uint32_t n,
                                                   double* __restrict left, double* __restrict right) {
    typedef typename Vectors<W>::V V;
    typedef typename Vectors<W>::Words Words;
    typedef typename Vectors<W>::UnalignedWords UnalignedWords;
    typedef typename Vectors<W>::Unaligned Unaligned;
    static_assert(sizeof(StereoFrame) == 2 * sizeof(std::int32_t));
    std::uint32_t k = 0;
    for (; k + W <= n; k += W) {
        const std::int32_t* words = &in[n - W - k].left;
        Words l, r;
        const Words a = *reinterpret_cast<const UnalignedWords*>(words);
        const Words b = *reinterpret_cast<const UnalignedWords*>(words + W);
        apartReversed<W, Words>(a, b, l, r);
        *reinterpret_cast<Unaligned*>(left + k) = __builtin_convertvector(l, V);
        *reinterpret_cast<Unaligned*>(right + k) = __builtin_convertvector(r, V);
    }
    for (; k < n; ++k) {
        left[k] = in[n - 1 - k].left;
        right[k] = in[n - 1 - k].right;
    }
}

// The tap counts the levels use, each as a constant, so that the loops over
// the taps unroll whole and the tails' masks fold; other counts run as given.
template <typename Body>
[[gnu::always_inline]] inline void withTaps(std::uint32_t taps, const Body& body) {
    switch (taps) {
    case 21: body(21u); return;
    case 29: body(29u); return;
    case 35: body(35u); return;
    case 39: body(39u); return;
    case 59: body(59u); return;
    case 79: body(79u); return;
    default: body(taps); return;
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define ZV_AVX2 [[gnu::target("avx2")]]
#define ZV_AVX512 [[gnu::target("avx512f")]]
#else
#define ZV_AVX2
#define ZV_AVX512
#endif

void runSumsBase(const FilterRuns& runs, std::uint32_t count, std::uint32_t taps, double (*sums)[2]) {
    withTaps(taps, [&](std::uint32_t t) __attribute__((always_inline)) { runSums<2, 1>(runs, count, t, sums); });
}
ZV_AVX2 void runSumsWide(const FilterRuns& runs, std::uint32_t count, std::uint32_t taps, double (*sums)[2]) {
    withTaps(taps, [&](std::uint32_t t) __attribute__((always_inline)) { runSums<4, 2>(runs, count, t, sums); });
}
ZV_AVX512 void runSumsWidest(const FilterRuns& runs, std::uint32_t count, std::uint32_t taps, double (*sums)[2]) {
    withTaps(taps, [&](std::uint32_t t) __attribute__((always_inline)) { runSums<8, 4>(runs, count, t, sums); });
}

void sharedRowSumsBase(const SharedRowGroups& b, std::uint32_t taps, double (*sums)[2]) {
    withTaps(taps, [&](std::uint32_t t) __attribute__((always_inline)) { sharedRowSums<2, 1>(b, t, sums); });
}
ZV_AVX2 void sharedRowSumsWide(const SharedRowGroups& b, std::uint32_t taps, double (*sums)[2]) {
    withTaps(taps, [&](std::uint32_t t) __attribute__((always_inline)) { sharedRowSums<4, 3>(b, t, sums); });
}
ZV_AVX512 void sharedRowSumsWidest(const SharedRowGroups& b, std::uint32_t taps, double (*sums)[2]) {
    withTaps(taps, [&](std::uint32_t t) __attribute__((always_inline)) { sharedRowSums<8, 4>(b, t, sums); });
}

void windowSumsBase(const double* left, const double* right, std::uint32_t count, const double* coefficients,
                    std::uint32_t taps, double (*sums)[2]) {
    withTaps(taps, [&](std::uint32_t t) __attribute__((always_inline)) {
        windowSums<2>(left, right, count, coefficients, t, sums);
    });
}
ZV_AVX2 void windowSumsWide(const double* left, const double* right, std::uint32_t count,
                            const double* coefficients, std::uint32_t taps, double (*sums)[2]) {
    withTaps(taps, [&](std::uint32_t t) __attribute__((always_inline)) {
        windowSums<4>(left, right, count, coefficients, t, sums);
    });
}
ZV_AVX512 void windowSumsWidest(const double* left, const double* right, std::uint32_t count,
                                const double* coefficients, std::uint32_t taps, double (*sums)[2]) {
    withTaps(taps, [&](std::uint32_t t) __attribute__((always_inline)) {
        windowSums<8>(left, right, count, coefficients, t, sums);
    });
}

void roundBase(const double* sums, std::uint32_t values, std::int32_t* out, WordBounds b) {
    roundWithin(sums, values, out, b);
}
ZV_AVX2 void roundWide(const double* sums, std::uint32_t values, std::int32_t* out, WordBounds b) {
    roundWithin(sums, values, out, b);
}
ZV_AVX512 void roundWidest(const double* sums, std::uint32_t values, std::int32_t* out, WordBounds b) {
    roundWithin(sums, values, out, b);
}

void reversedBase(const StereoFrame* in, std::uint32_t n, double* left, double* right) {
    reversedDoubles<2>(in, n, left, right);
}
ZV_AVX2 void reversedWide(const StereoFrame* in, std::uint32_t n, double* left, double* right) {
    reversedDoubles<4>(in, n, left, right);
}
ZV_AVX512 void reversedWidest(const StereoFrame* in, std::uint32_t n, double* left, double* right) {
    reversedDoubles<8>(in, n, left, right);
}

void roundToReversedBase(const double (*sums)[2], std::uint32_t n, double* left, double* right) {
    roundToReversed<2>(sums, n, left, right);
}
ZV_AVX2 void roundToReversedWide(const double (*sums)[2], std::uint32_t n, double* left, double* right) {
    roundToReversed<4>(sums, n, left, right);
}
ZV_AVX512 void roundToReversedWidest(const double (*sums)[2], std::uint32_t n, double* left, double* right) {
    roundToReversed<8>(sums, n, left, right);
}

enum class Path { base, wide, widest };
Path path() {
    if (!engineWideVectors.load(std::memory_order_relaxed)) return Path::base;
    return converterWidestVectors.load(std::memory_order_relaxed) ? Path::widest : Path::wide;
}

bool tapOrder() { return converterTapOrderSums.load(std::memory_order_relaxed); }

}  // namespace

std::atomic<bool> converterWidestVectors{processorHasAvx512()};
std::atomic<bool> converterTapOrderSums{false};

void FilterRunSums(const FilterRuns& runs, std::uint32_t count, std::uint32_t taps, double (*sums)[2]) {
    if (tapOrder()) {
        for (std::uint32_t i = 0; i < count; ++i)
            tapOrderSum(runs.left + runs.at[i], runs.right + runs.at[i],
                        runs.table + SincTableRow(runs.phase[i], runs.up, taps), taps, sums[i]);
        return;
    }
    switch (path()) {
    case Path::base: runSumsBase(runs, count, taps, sums); break;
    case Path::wide: runSumsWide(runs, count, taps, sums); break;
    case Path::widest: runSumsWidest(runs, count, taps, sums); break;
    }
}

void FilterSharedRowSums(const SharedRowGroups& b, std::uint32_t taps, double (*sums)[2]) {
    if (tapOrder()) {
        for (std::uint32_t g = 0; g < b.groups; ++g)
            for (std::uint32_t m = 0; m < b.members; ++m)
                tapOrderSum(b.left + b.at[g] - m * b.spacing, b.right + b.at[g] - m * b.spacing, b.rows[g], taps,
                            sums[m * b.pitch + g]);
        return;
    }
    switch (path()) {
    case Path::base: sharedRowSumsBase(b, taps, sums); break;
    case Path::wide: sharedRowSumsWide(b, taps, sums); break;
    case Path::widest: sharedRowSumsWidest(b, taps, sums); break;
    }
}

void FilterWindowSums(const double* left, const double* right, std::uint32_t count, const double* coefficients,
                      std::uint32_t taps, double (*sums)[2]) {
    switch (path()) {
    case Path::base: windowSumsBase(left, right, count, coefficients, taps, sums); break;
    case Path::wide: windowSumsWide(left, right, count, coefficients, taps, sums); break;
    case Path::widest: windowSumsWidest(left, right, count, coefficients, taps, sums); break;
    }
}

namespace {

void roundFrames(const double (*sums)[2], std::uint32_t count, StereoFrame* out, WordBounds b) {
    static_assert(sizeof(StereoFrame) == 2 * sizeof(std::int32_t));
    std::int32_t* words = &out[0].left;
    switch (path()) {
    case Path::base: roundBase(sums[0], 2 * count, words, b); break;
    case Path::wide: roundWide(sums[0], 2 * count, words, b); break;
    case Path::widest: roundWidest(sums[0], 2 * count, words, b); break;
    }
}

}  // namespace

void RoundFrames24(const double (*sums)[2], std::uint32_t count, StereoFrame* out) {
    roundFrames(sums, count, out, kSampleBounds);
}

void RoundFramesToWords(const double (*sums)[2], std::uint32_t count, StereoFrame* out) {
    roundFrames(sums, count, out, kWordBounds);
}

void FramesToReversedDoubles(const StereoFrame* in, std::uint32_t n, double* left, double* right) {
    switch (path()) {
    case Path::base: reversedBase(in, n, left, right); break;
    case Path::wide: reversedWide(in, n, left, right); break;
    case Path::widest: reversedWidest(in, n, left, right); break;
    }
}

void RoundWordsToReversedDoubles(const double (*sums)[2], std::uint32_t count, double* left, double* right) {
    switch (path()) {
    case Path::base: roundToReversedBase(sums, count, left, right); break;
    case Path::wide: roundToReversedWide(sums, count, left, right); break;
    case Path::widest: roundToReversedWidest(sums, count, left, right); break;
    }
}
