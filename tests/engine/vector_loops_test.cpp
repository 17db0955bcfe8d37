// The vectorised strip loops against the per-sample Q20 arithmetic they
// replace, on the baseline build and on the wider one where the processor
// has it: lengths around the vector width, full-scale and most negative
// samples, unity, silence and gains too large for a signed product.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "engine/strip_block.h"
#include "engine/vector_loops.h"

namespace {

using Frames = std::vector<StereoFrame>;

// Checks each vectorised loop against plain scalar code written out in the test. The engine picks
// its instruction set from shared flags, so a test saves them, sets them for each path, runs the
// loop on the same input and puts them back at the end; a path is tried only when the flags were
// on at the start. Test data comes from a seeded generator, so equal seeds rebuild equal frames,
// which is how a buffer's old content is known after a loop has changed it. Extreme values are
// planted in the first and, from three frames on, the last frame.
Frames testFrames(std::uint32_t n, std::uint32_t seed) {
    Frames f(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const std::int32_t a = static_cast<std::int32_t>(seed);
        seed = seed * 1664525u + 1013904223u;
        f[i] = {a, static_cast<std::int32_t>(seed) >> (i % 9)};
    }
    if (n > 0) f[0] = {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
    if (n > 2) f[n - 1] = {-8388608, std::numeric_limits<std::int32_t>::min()};
    return f;
}

// Adds in unsigned arithmetic because signed overflow is undefined, while the loops are expected
// to wrap: 0x7FFFFFFF + 1 gives the most negative value.
std::int32_t add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
// The most negative value has no positive counterpart in 32 signed bits, so the negation is done
// unsigned: -2147483648 gives 0x80000000.
std::uint32_t magnitude(std::int32_t v) { return v < 0 ? 0u - std::uint32_t(v) : std::uint32_t(v); }

TEST(VectorLoops, EveryPathMatchesTheScalarArithmetic) {
    struct Gains {
        std::uint32_t level, left, right;
    } gains[] = {
        {kUnityGain, kUnityGain, kUnityGain}, {934281, 741466, 1048576}, {0, 1048576, 525338},
        {10485760, 108, 1}, {0x80000000u, 524288, 0xFFFFFFFFu}, {1048577, 0x7FFFFFFFu, 3},
        // One of the two scales is unity: the single-scale paths.
        {934281, kUnityGain, kUnityGain}, {kUnityGain, 741466, 300000}, {0x7FFFFFFFu, kUnityGain, kUnityGain},
    };
    // Lengths just below, at and above 4 and 8 run both the vector steps and the scalar remainder,
    // 0 checks that nothing is touched, and 1023 leaves a remainder after a long run.
    const std::uint32_t lengths[] = {0, 1, 3, 4, 5, 7, 8, 9, 1023, 1024};
    std::vector<bool> paths{false};
    if (engineWideVectors.load()) paths.push_back(true);
    const bool original = engineWideVectors.load();
    for (bool wide : paths) {
        engineWideVectors.store(wide);
        for (const Gains& g : gains)
            for (std::uint32_t n : lengths) {
                const Frames from = testFrames(n, n + g.level);
                const Frames base = testFrames(n, 7 * n + 1);
                Frames to = base;
                AddScaledFrames(to.data(), from.data(), n, g.level, g.left, g.right);
                for (std::uint32_t i = 0; i < n; ++i) {
                    // The level is applied first and the side gain to its result, as two separate
                    // Q20 steps. Folding both gains into one product could change the low bits,
                    // and the comparison is exact.
                    ASSERT_EQ(to[i].left, add(base[i].left, ScaleQ20(ScaleQ20(from[i].left, g.level), g.left)))
                        << wide << " " << g.level << " " << n << " " << i;
                    ASSERT_EQ(to[i].right, add(base[i].right, ScaleQ20(ScaleQ20(from[i].right, g.level), g.right)))
                        << wide << " " << g.level << " " << n << " " << i;
                }
                Frames pair = from;
                ScaleFramePair(pair.data(), n, g.left, g.right);
                for (std::uint32_t i = 0; i < n; ++i) {
                    ASSERT_EQ(pair[i].left, ScaleQ20(from[i].left, g.left));
                    ASSERT_EQ(pair[i].right, ScaleQ20(from[i].right, g.right));
                }
                // Side 0 scales the left only, 1 the right only and 2 both, all with the one gain
                // g.left; the side not chosen must come back bit for bit.
                for (std::int32_t side : {0, 1, 2}) {
                    Frames scaled = from;
                    ScaleFrameSides(scaled.data(), n, g.left, side);
                    for (std::uint32_t i = 0; i < n; ++i) {
                        ASSERT_EQ(scaled[i].left, side == 1 ? from[i].left : ScaleQ20(from[i].left, g.left));
                        ASSERT_EQ(scaled[i].right, side == 0 ? from[i].right : ScaleQ20(from[i].right, g.left));
                    }
                }
                // The peaks are raised from what the caller passes in, not started afresh, so with
                // n = 0 they must stay 5 and 0. Magnitudes are compared unsigned: the first left
                // sample gives 0x80000000, which a signed comparison would rank below everything.
                std::uint32_t l = 5, r = 0, wantL = 5, wantR = 0;
                PeakMagnitudes(from.data(), n, l, r);
                for (const StereoFrame& f : from) {
                    wantL = std::max(wantL, magnitude(f.left));
                    wantR = std::max(wantR, magnitude(f.right));
                }
                EXPECT_EQ(l, wantL) << wide << " " << n;
                EXPECT_EQ(r, wantR) << wide << " " << n;
            }
    }
    engineWideVectors.store(original);
}

// One pass into up to six places, as the aux sends use it: each place gets
// what its own scaled add would give, whatever the others' gains.
TEST(VectorLoops, OnePassIntoSeveralPlacesGivesEachItsOwnScaledSum) {
    struct Gains {
        std::uint32_t level, left, right;
    };
    // Place k takes gains[k], so a single call mixes places with unity at the level, on one side,
    // on both or nowhere, and a shortcut fit for one place must not leak into its neighbour.
    const Gains gains[] = {{934281, kUnityGain, kUnityGain}, {kUnityGain, 741466, kUnityGain},
                           {934281, kUnityGain, 525338},     {kUnityGain, kUnityGain, kUnityGain},
                           {1048577, 3, 0x7FFFFFFFu},        {0, 1048576, 108}};
    struct Case {
        std::uint32_t places;
        bool unsignedGain;  // one gain too large for a signed product
        bool oddFresh;      // places 1, 3, 5 hold nothing yet: stored, not added into
    };
    const Case cases[] = {{1, false, false}, {2, false, false}, {5, false, false}, {6, false, false},
                          {6, true, false},  {2, false, true},  {6, false, true},  {6, true, true}};
    // Lengths on both sides of 16 and 32 reach the wider steps and their remainders; 47, for
    // example, is 32 + 15.
    const std::uint32_t lengths[] = {0, 3, 15, 16, 17, 31, 32, 33, 47, 64, 1024};
    // 0 baseline, 1 AVX2, 2 AVX-512, as far as the processor has them.
    std::vector<int> paths{0};
    if (engineWideVectors.load()) paths.push_back(1);
    // The widest path needs both flags, so it is listed only when both were on. The stores below
    // follow the same rule: path 1 sets only the first flag, path 2 sets both.
    if (engineWideVectors.load() && engineWidestVectors.load()) paths.push_back(2);
    const bool original = engineWideVectors.load(), originalWidest = engineWidestVectors.load();
    for (int wide : paths) {
        engineWideVectors.store(wide >= 1);
        engineWidestVectors.store(wide >= 2);
        for (const Case& c : cases)
            for (std::uint32_t n : lengths) {
                const Frames from = testFrames(n, 3 * n + c.places);
                std::vector<Frames> places;
                std::vector<ScaledDestination> each;
                for (std::uint32_t k = 0; k < c.places; ++k) places.push_back(testFrames(n, 11 * k + n));
                for (std::uint32_t k = 0; k < c.places; ++k) {
                    const Gains g = gains[k];
                    // The oversized gain goes to place 2 alone, and the other places must still
                    // match their own gains. It is used only in cases with six places, where place
                    // 2 exists.
                    each.push_back({places[k].data(), g.level, c.unsignedGain && k == 2 ? 0x80000000u : g.left, g.right,
                                    c.oddFresh && k % 2 == 1});
                }
                AddScaledFramesToEach(from.data(), n, each.data(), c.places);
                for (std::uint32_t k = 0; k < c.places; ++k) {
                    // A fresh place is filled with noise before the call, yet zeros are expected
                    // beneath the sum, so adding into it instead of storing would fail. For the
                    // others the same seed, 11 * k + n, rebuilds what the place held before.
                    const Frames base = each[k].fresh ? Frames(n) : testFrames(n, 11 * k + n);
                    for (std::uint32_t i = 0; i < n; ++i) {
                        ASSERT_EQ(places[k][i].left, add(base[i].left, ScaleQ20(ScaleQ20(from[i].left, each[k].level), each[k].left)))
                            << wide << " places " << c.places << " n " << n << " place " << k << " frame " << i;
                        ASSERT_EQ(places[k][i].right, add(base[i].right, ScaleQ20(ScaleQ20(from[i].right, each[k].level), each[k].right)))
                            << wide << " places " << c.places << " n " << n << " place " << k << " frame " << i;
                    }
                }
            }
    }
    engineWideVectors.store(original);
    engineWidestVectors.store(originalWidest);
}

}  // namespace

namespace {

// The filter sums take the same taps in the same order on both instruction
// sets, so the converter's outputs do not depend on the processor.
TEST(VectorLoops, FilterSumsAreTheSameOnEveryPath) {
    std::vector<std::int32_t> left(100), right(100);
    std::vector<double> taps(100);
    std::uint32_t seed = 3;
    for (std::size_t i = 0; i < 100; ++i) {
        seed = seed * 1664525u + 1013904223u;
        left[i] = static_cast<std::int32_t>(seed) >> 8;
        // The right side gets one full-range negative sample at tap 7, while the other samples
        // stay within 24 bits, so the two sides cannot be swapped unnoticed.
        right[i] = i == 7 ? std::numeric_limits<std::int32_t>::min() : -left[i] / 3;
        taps[i] = std::sin(0.37 * double(i) + 0.1) / (1.0 + double(i));
    }
    const bool original = engineWideVectors.load();
    for (std::uint32_t n : {0u, 1u, 3u, 4u, 9u, 15u, 16u, 21u, 35u, 59u, 79u, 100u}) {
        // The order the sums are defined in: short filters tap after tap,
        // longer ones every fourth tap, then the rest.
        double l[4] = {}, r[4] = {};
        std::uint32_t k = 0;
        // Below kLaneFilterTaps this loop does not run and the last loop takes every tap in turn.
        // From that length on, four running sums take every fourth tap each; 35 taps, for
        // instance, would fill eight rounds and leave taps 32 to 34 for the last loop.
        for (; n >= kLaneFilterTaps && k + 4 <= n; k += 4)
            for (std::uint32_t j = 0; j < 4; ++j) l[j] += left[k + j] * taps[k + j], r[j] += right[k + j] * taps[k + j];
        // Floating-point addition depends on its order, so the four sums are joined in this fixed
        // pairing before the remaining taps are added. Another grouping could change the last bits
        // and fail the exact comparison.
        double wantL = (l[0] + l[1]) + (l[2] + l[3]), wantR = (r[0] + r[1]) + (r[2] + r[3]);
        for (; k < n; ++k) wantL += left[k] * taps[k], wantR += right[k] * taps[k];
        for (bool wide : {false, original}) {
            engineWideVectors.store(wide);
            // Starting at -1.0 shows that the results are stored and not added to: with no taps
            // both must become 0.
            double gotL = -1.0, gotR = -1.0;
            FilterDotPair(left.data(), right.data(), taps.data(), n, gotL, gotR);
            EXPECT_EQ(gotL, wantL) << n << " " << wide;
            EXPECT_EQ(gotR, wantR) << n << " " << wide;
        }
    }
    engineWideVectors.store(original);
}

}  // namespace

namespace {

// Packed 24-bit peaks: every length around the eight- and sixteen-sample
// steps, mono and stereo, full-scale negative samples near both ends, a
// buffer that ends at the last sample's last byte (the sanitizer sees any
// read past it).
TEST(VectorLoops, PackedPeaksMatchEverySampleOnEveryPath) {
    const bool original = engineWideVectors.load(), originalWidest = engineWidestVectors.load();
    // 0 baseline, 1 AVX2, 2 AVX-512, as far as the processor has them.
    std::vector<int> paths{0};
    if (original) paths.push_back(1);
    if (original && originalWidest) paths.push_back(2);
    // Each path against a reading sample by sample, the maxima starting at (3, 0).
    const auto check = [&](const std::vector<std::uint8_t>& bytes, std::uint32_t channels, const char* what) {
        const auto samples = static_cast<std::uint32_t>(bytes.size() / 3);
        std::uint32_t want[2] = {3, 0};
        for (std::uint32_t i = 0; i < samples; ++i) {
            // Joins three bytes, lowest first, then shifts up and back down by 8 to carry the sign
            // bit through the word. Bytes 00 00 80 become 0x800000, then -8388608, whose magnitude
            // is 8388608.
            const std::int32_t v = static_cast<std::int32_t>((std::uint32_t(bytes[3 * i]) | std::uint32_t(bytes[3 * i + 1]) << 8 |
                                                              std::uint32_t(bytes[3 * i + 2]) << 16) << 8) >> 8;
            // Stereo samples alternate left and right; in mono all of them count on the first
            // maximum, so the second must keep its starting 0.
            std::uint32_t& m = want[channels == 2 ? i & 1 : 0];
            m = std::max(m, magnitude(v));
        }
        for (int wide : paths) {
            engineWideVectors.store(wide >= 1);
            engineWidestVectors.store(wide >= 2);
            std::uint32_t l = 3, r = 0;
            PeakMagnitudes24(bytes.data(), samples, channels, l, r);
            EXPECT_EQ(l, want[0]) << channels << " " << samples << " " << what << " path " << wide;
            EXPECT_EQ(r, want[1]) << channels << " " << samples << " " << what << " path " << wide;
        }
    };
    // The count is in single samples and not frames, so odd counts occur in stereo too. With 9
    // samples the last one, at index 8, counts on the left.
    for (std::uint32_t channels : {1u, 2u})
        for (std::uint32_t samples : {0u, 1u, 2u, 7u, 8u, 9u, 10u, 15u, 16u, 17u, 31u, 32u, 33u, 40u, 47u, 48u, 49u,
                                      63u, 64u, 65u, 1001u}) {
            std::vector<std::uint8_t> bytes(std::size_t{samples} * 3);
            std::uint32_t seed = samples * 31 + channels;
            for (auto& b : bytes) b = std::uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
            // The check against samples keeps the empty buffer untouched, since its list of
            // positions still holds zeros.
            for (std::uint32_t at : {0u, samples / 2, samples > 0 ? samples - 1 : 0u})
                if (at < samples) bytes[3 * at] = 0, bytes[3 * at + 1] = 0, bytes[3 * at + 2] = 0x80;  // -8388608
            check(bytes, channels, "noise");
        }
    // One loud sample at each place in turn among quiet ones: each lane of
    // each step, and the side it counts on.
    for (std::uint32_t channels : {1u, 2u})
        for (std::uint32_t samples : {33u, 64u, 97u})
            for (std::uint32_t loud = 0; loud < samples; ++loud) {
                std::vector<std::uint8_t> bytes(std::size_t{samples} * 3);
                // Even samples have the value i and odd ones i - 65536, so the quiet ones cover
                // both signs. Every count is below 256, so i fits in the low byte.
                for (std::uint32_t i = 0; i < samples; ++i) bytes[3 * i] = std::uint8_t(i), bytes[3 * i + 2] = i % 2 ? 0xFF : 0;
                // The loud sample is 0x400000 plus its index, so the peak itself tells where it
                // was found. With 33 stereo samples and loud = 5 the right peak is 4194309, and
                // the left stays at 32, its largest quiet sample.
                bytes[3 * loud + 2] = 0x40;
                check(bytes, channels, ("loud at " + std::to_string(loud)).c_str());
            }
    engineWideVectors.store(original);
    engineWidestVectors.store(originalWidest);
}

}  // namespace

namespace {

// The device formats on both paths against the conversion written sample by
// sample: full scale, the limits, one past them and the extremes of a word.
TEST(VectorLoops, DeviceFormatsMatchTheSampleBySampleConversion) {
    const std::int32_t edges[] = {0, 1, -1, 255, 256, -256, -257, 8388607, 8388608, -8388607, -8388608, -8388609,
                                  8388352, -8388352, 8388351, 0x7FFFFFFF, std::numeric_limits<std::int32_t>::min()};
    const bool original = engineWideVectors.load();
    for (std::uint32_t n : {0u, 1u, 7u, 8u, 9u, 33u, 1024u}) {
        Frames from = testFrames(n, 5 * n + 2);
        for (std::uint32_t i = 0; i < 2 * n; ++i) {
            std::int32_t& w = i % 2 ? from[i / 2].right : from[i / 2].left;
            // Every third word becomes an edge value, and as 3 is odd the edges fall on left and
            // right in turn. The list has 17 values, so only the lengths 33 and 1024 go through
            // all of it.
            if (i % 3 == 0) w = edges[(i / 3) % std::size(edges)];
        }
        for (bool clip : {false, true})
            for (bool wide : {false, original}) {
                engineWideVectors.store(wide);
                // One extra word with a known pattern follows each output, so a write past the
                // block shows up in the checks after the loop.
                std::vector<std::int16_t> s16(2 * n + 1, 0x5A5A);
                std::vector<std::int32_t> s24(2 * n + 1, 0x5A5A5A5A);
                FramesToDevice16(from.data(), s16.data(), n, clip);
                FramesToDevice24(from.data(), s24.data(), n, clip);
                // Copies the 24-bit output without its guard word, because the shift works in
                // place and s24 is still needed for its own comparison.
                std::vector<std::int32_t> up(s24.begin(), s24.end() - 1);
                ShiftWordsUp8(up.data(), 2 * n);
                for (std::uint32_t i = 0; i < 2 * n; ++i) {
                    const std::int32_t v = i % 2 ? from[i / 2].right : from[i / 2].left;
                    const std::int32_t shifted = v >> 8;
                    // Clipping is symmetric: -8388608 >> 8 is -32768 and becomes -32767. Without
                    // it the low 16 bits are kept and the value wraps, so 8388608 >> 8 = 32768
                    // comes out as -32768.
                    const auto want16 = clip ? std::int16_t(std::clamp(shifted, -32767, 32767))
                                             : std::int16_t(std::uint16_t(std::uint32_t(shifted) & 0xFFFF));
                    // The 24-bit form keeps the sample's scale, so without clipping the word
                    // passes through unchanged, even where it exceeds 24 bits.
                    const std::int32_t want24 = clip ? std::clamp(v, -8388607, 8388607) : v;
                    ASSERT_EQ(s16[i], want16) << v << " clip " << clip << " wide " << wide;
                    ASSERT_EQ(s24[i], want24) << v << " clip " << clip << " wide " << wide;
                    // Shifted as unsigned so that the top bits simply drop off: -8388607, or
                    // 0xFF800001, becomes 0x80000100.
                    ASSERT_EQ(up[i], std::int32_t(std::uint32_t(want24) << 8)) << v << " wide " << wide;
                }
                EXPECT_EQ(s16[2 * n], 0x5A5A) << "nothing past the block";
                EXPECT_EQ(s24[2 * n], 0x5A5A5A5A) << "nothing past the block";
            }
        for (bool wide : {false, original}) {
            engineWideVectors.store(wide);
            const Frames base = testFrames(n, 9 * n + 4);
            Frames to = base;
            // The source still holds the planted extremes, so sums pass the 32-bit limits and must
            // wrap just as add() does.
            AddFrames(to.data(), from.data(), n);
            for (std::uint32_t i = 0; i < n; ++i) {
                ASSERT_EQ(to[i].left, add(base[i].left, from[i].left)) << wide;
                ASSERT_EQ(to[i].right, add(base[i].right, from[i].right)) << wide;
            }
        }
    }
    engineWideVectors.store(original);
}

}  // namespace
