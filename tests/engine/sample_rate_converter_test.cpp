// The converter's set-up figures, exact block lengths, clamping, the linear
// arithmetic, block-size independence and the deferred quality change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "engine/sample_rate_converter.h"
#include "engine/transport.h"
#include "engine/vector_loops.h"

namespace {

struct Converter {
    ResamplerState state;
    std::vector<StereoFrame> scratch = std::vector<StereoFrame>(65536);
    std::vector<StereoFrame> block = std::vector<StereoFrame>(262144);

    Converter(std::uint32_t ratio, std::uint32_t sourceRate, std::uint32_t targetRate,
              std::int32_t isBuild) {
        state.ratio = ratio;
        InitResampler(&state, sourceRate, targetRate, isBuild);
    }
    // Converts frames; the outputs are returned.
    std::vector<StereoFrame> run(const StereoFrame* in, std::uint32_t frames) {
        for (std::uint32_t i = 0; i < frames; ++i) block[i] = in[i];
        state.inBuffer = block.data();
        state.outBuffer = scratch.data();
        state.inBytes = frames * 8;
        ResampleBlock(&state);
        return {block.begin(), block.begin() + state.outBytes / 8};
    }
};

// Baseline, AVX2 and AVX-512 sums, as far as the processor has them.
struct SumPath {
    bool wide, widest;
};
std::vector<SumPath> sumPaths() {
    const bool wide = engineWideVectors.load(), widest = converterWidestVectors.load();
    return {{false, false}, {wide, false}, {wide, widest}};
}
struct UsePath {
    const bool wide = engineWideVectors.load(), widest = converterWidestVectors.load();
    explicit UsePath(SumPath p) {
        engineWideVectors.store(p.wide);
        converterWidestVectors.store(p.widest);
    }
    ~UsePath() {
        engineWideVectors.store(wide);
        converterWidestVectors.store(widest);
        converterTapOrderSums.store(false);
    }
};

// The interpolator's documented order: eight lane sums over the taps, the
// taps past the last whole eight in the lanes where they end an eight, the
// lanes joined j + (j + 4), then those two apart, then the last two; short
// filters tap after tap.
double laneOrderSum(const double* x, const double* c, std::uint32_t taps) {
    if (taps < 16) {
        double s = 0.0;
        for (std::uint32_t k = 0; k < taps; ++k) s += x[k] * c[k];
        return s;
    }
    double lane[8] = {};
    const std::uint32_t whole = taps / 8 * 8;
    for (std::uint32_t k = 0; k < whole; ++k) lane[k % 8] += x[k] * c[k];
    for (std::uint32_t k = whole; k < taps; ++k) lane[k - (taps - 8)] += x[k] * c[k];
    const double h[4] = {lane[0] + lane[4], lane[1] + lane[5], lane[2] + lane[6], lane[3] + lane[7]};
    return (h[0] + h[2]) + (h[1] + h[3]);
}

std::vector<StereoFrame> ramp(std::uint32_t frames) {
    std::vector<StereoFrame> v(frames);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double t = i * 0.013;
        v[i] = {static_cast<std::int32_t>(std::lround(4000000.0 * std::sin(t))),
                static_cast<std::int32_t>(std::lround(-3000000.0 * std::cos(0.7 * t)))};
    }
    return v;
}

// The ramp with noise on both sides, so that sums land everywhere between
// two counts.
std::vector<StereoFrame> noisyRamp(std::uint32_t frames) {
    std::vector<StereoFrame> signal = ramp(frames);
    std::uint32_t seed = 11;
    for (StereoFrame& f : signal) {
        seed = seed * 1664525u + 1013904223u;
        f.left += static_cast<std::int32_t>(seed >> 12) - 524288;
        f.right -= static_cast<std::int32_t>(seed >> 13) - 262144;
    }
    return signal;
}

// Both kinds up and down, and a real-time vari-speed.
struct FilteredCase {
    std::int32_t isBuild;
    std::uint32_t from, to, ratio;
};
constexpr FilteredCase kFilteredCases[] = {{1, 44100, 48000, 91875000u},
                                           {1, 48000, 44100, 108843537u},
                                           {0, 44100, 48000, 91875000u},
                                           {0, 48000, 44100, 108843537u},
                                           {0, 44100, 44100, 137000000u}};

class ConverterTest : public ::testing::Test {
protected:
    void SetUp() override {
        engineState = kEngineIdle;
        SetResampleQuality(0, 2);
        SetResampleQuality(1, 2);
    }
    void TearDown() override {
        engineState = kEngineIdle;
        FreeRateConverterTable();
    }
    static void useLevels(std::int32_t realtime, std::int32_t build) {
        SetResampleQuality(0, realtime);
        SetResampleQuality(1, build);
        ASSERT_EQ(PrepareRealtimeResampler(), 0);
        FreeBuildResampleTable();
    }
};

}  // namespace

TEST_F(ConverterTest, SetUpFiguresOfBuildAndRealtimeUse) {
    struct Case {
        std::int32_t isBuild;
        std::int32_t level;
        std::uint32_t ratio, sourceRate, targetRate;
        std::uint32_t up, down, warmUp;
        double cutoff;
        std::int32_t lowpassOn;
        double lowpassCutoff;
    };
    const Case cases[] = {
        // Build Mix uses the exact rational factors of the rate pair.
        {1, 1, 91875000, 44100, 48000, 160, 147, 16, 0.48, 0, 0},
        {1, 1, 108843537, 48000, 44100, 147, 160, 13, 0.48 / 1.08843537, 0, 0},
        // Real time: L 10000, M the ratio quantised to 1/10000.
        {0, 1, 108843537, 48000, 44100, 10000, 10884, 4, 0.48, 1, 0.48 / 1.08843537},
        {0, 2, 200000000, 44100, 44100, 10000, 20000, 5, 0.48, 1, 0.24},
        {0, 1, 91875000, 44100, 48000, 10000, 9187, 5, 0.48, 0, 0},
        {0, 4, 50000000, 44100, 44100, 10000, 5000, 60, 0.48, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "build " << c.isBuild << " level " << c.level << " ratio " << c.ratio);
        useLevels(c.isBuild != 0 ? 0 : c.level, c.isBuild != 0 ? c.level : 0);
        ResamplerState s;
        s.ratio = c.ratio;
        InitResampler(&s, c.sourceRate, c.targetRate, c.isBuild);
        EXPECT_EQ(s.up, c.up);
        EXPECT_EQ(s.down, c.down);
        EXPECT_EQ(s.warmUp, c.warmUp);
        EXPECT_DOUBLE_EQ(s.cutoff, c.cutoff);
        EXPECT_EQ(s.lowpassOn, c.lowpassOn);
        if (c.lowpassOn != 0) {
            EXPECT_DOUBLE_EQ(s.lowpassCutoff, c.lowpassCutoff);
            EXPECT_EQ(s.lowpassTaps, s.taps);
            EXPECT_EQ(s.lowpassWarmUp, (s.taps + 1) / 2);
        }
        EXPECT_EQ(s.table, c.isBuild != 0 ? buildTable : realtimeTable);
        EXPECT_NE(s.table, nullptr);
        FreeBuildResampleTable();
    }
}

TEST_F(ConverterTest, InputFramesNeededGivesExactlyTheRequestedOutputs) {
    const std::uint32_t ratios[] = {25000000, 91875000, 100010000, 108843537, 200000000, 350000000, 435374149};
    const std::uint32_t requests[] = {1, 7, 4096, 12288, 333, 12288};
    const std::vector<StereoFrame> signal = ramp(400000);
    for (std::int32_t isBuild = 0; isBuild <= 1; ++isBuild) {
        for (std::int32_t level = 0; level <= 4; ++level) {
            useLevels(level, level);
            for (std::uint32_t ratio : ratios) {
                SCOPED_TRACE(testing::Message() << "build " << isBuild << " level " << level << " ratio " << ratio);
                // Build use needs a rate pair; one near the ratio keeps L small.
                const std::uint32_t target = 48000;
                const std::uint32_t source = static_cast<std::uint32_t>(std::llround(48000.0 * ratio / 1e8 / 100) * 100);
                Converter conv(ratio, isBuild != 0 ? source : 44100, isBuild != 0 ? target : 44100, isBuild);
                std::size_t read = 0;
                for (std::uint32_t n : requests) {
                    const std::uint32_t need = InputFramesNeeded(&conv.state, n);
                    ASSERT_LE(read + need, signal.size());
                    const std::vector<StereoFrame> out = conv.run(signal.data() + read, need);
                    read += need;
                    ASSERT_EQ(out.size(), n) << "request " << n << " input " << need;
                }
                FreeBuildResampleTable();
            }
        }
    }
}

// Converting a stream in blocks of any size gives the outputs of one block.
TEST_F(ConverterTest, BlockSizesDoNotChangeTheOutput) {
    const std::vector<StereoFrame> signal = ramp(20000);
    const std::uint32_t pieces[] = {3, 1000, 4, 517, 2048, 9, 333};
    for (std::int32_t level : {0, 1, 3}) {
        useLevels(level, level);
        for (std::uint32_t ratio : {91875000u, 108843537u, 350000000u}) {
            SCOPED_TRACE(testing::Message() << "level " << level << " ratio " << ratio);
            Converter whole(ratio, 44100, 44100, 0);
            const std::vector<StereoFrame> expected = whole.run(signal.data(), 20000);
            Converter split(ratio, 44100, 44100, 0);
            std::vector<StereoFrame> got;
            std::size_t at = 0;
            for (std::size_t i = 0; at < signal.size(); ++i) {
                const std::uint32_t n = static_cast<std::uint32_t>(
                    std::min<std::size_t>(pieces[i % std::size(pieces)], signal.size() - at));
                const std::vector<StereoFrame> out = split.run(signal.data() + at, n);
                got.insert(got.end(), out.begin(), out.end());
                at += n;
            }
            // The last block may hold back up to two frames for the next one.
            ASSERT_GE(got.size() + 1, expected.size());
            ASSERT_LE(got.size(), expected.size());
            for (std::size_t i = 0; i < got.size(); ++i) {
                ASSERT_EQ(got[i].left, expected[i].left) << "output " << i;
                ASSERT_EQ(got[i].right, expected[i].right) << "output " << i;
            }
        }
    }
}

// The low-pass stage feeds the interpolator's window as it goes; run on its
// own over each block first, as two stages, it gives the same outputs and
// leaves the same state, also where a block stops at requested outputs.
TEST_F(ConverterTest, LowpassStageRunOnItsOwnGivesTheSameOutputs) {
    const std::vector<StereoFrame> signal = noisyRamp(60000);
    const std::uint32_t pieces[] = {12288, 17, 30, 2500, 4096, 1};
    for (std::int32_t level = 1; level <= 4; ++level) {
        useLevels(level, level);
        // Real time lowering the rate: a file's and a vari-speed's.
        for (const FilteredCase& c : kFilteredCases) {
            if (c.isBuild != 0 || c.ratio < kUnitRatio) continue;
            SCOPED_TRACE(testing::Message() << "level " << level << " ratio " << c.ratio);
            Converter together(c.ratio, c.from, c.to, 0);
            ASSERT_EQ(together.state.lowpassOn, 1);
            Converter apart(c.ratio, c.from, c.to, 0);
            std::size_t at = 0;
            for (std::size_t i = 0; at < signal.size(); ++i) {
                std::uint32_t n = static_cast<std::uint32_t>(
                    std::min<std::size_t>(pieces[i % std::size(pieces)], signal.size() - at));
                if (i % 4 == 3) {
                    n = std::min<std::uint32_t>(InputFramesNeeded(&together.state, 700), signal.size() - at);
                    ASSERT_EQ(InputFramesNeeded(&apart.state, 700), InputFramesNeeded(&together.state, 700));
                }
                const std::vector<StereoFrame> expected = together.run(signal.data() + at, n);
                for (std::uint32_t k = 0; k < n; ++k) apart.block[k] = signal[at + k];
                ResamplerState& s = apart.state;
                s.inBuffer = apart.block.data();
                s.outBuffer = apart.scratch.data();
                s.inBytes = n * 8;
                LowpassBlock(&s);
                s.lowpassOn = 0;
                ResampleBlock(&s);
                s.lowpassOn = 1;
                ASSERT_EQ(s.outBytes / 8, expected.size()) << "block " << i;
                for (std::size_t k = 0; k < expected.size(); ++k) {
                    ASSERT_EQ(apart.block[k].left, expected[k].left) << "block " << i << " output " << k;
                    ASSERT_EQ(apart.block[k].right, expected[k].right) << "block " << i << " output " << k;
                }
                ASSERT_EQ(s.phase, together.state.phase);
                ASSERT_EQ(s.lowpassWarmUp, together.state.lowpassWarmUp);
                at += n;
            }
        }
    }
}

TEST_F(ConverterTest, LinearArithmeticCarryAndShortBlocks) {
    useLevels(0, 0);
    // Half-rate steps between -5 and 10: s0 + (s1 - s0) x f and s0 - (s0 - s1) x f,
    // both truncating toward zero.
    Converter conv(50000000, 44100, 44100, 0);
    const StereoFrame in[] = {{-5, 10}, {10, -5}, {-3, 3}, {0, 0}};
    const std::vector<StereoFrame> out = conv.run(in, 4);
    const StereoFrame expected[] = {{-5, 10}, {2, 3}, {10, -5}, {4, -1}};
    ASSERT_EQ(out.size(), std::size(expected));
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].left, expected[i].left) << i;
        EXPECT_EQ(out[i].right, expected[i].right) << i;
    }
    EXPECT_EQ(conv.state.carryCount, 2u);
    EXPECT_EQ(conv.state.consumedBytes, 16u);

    // Fewer than three frames pass unchanged and the state stays where it is.
    Converter shortBlock(91875000, 44100, 48000, 0);
    const StereoFrame two[] = {{7, -7}, {9, -9}};
    const std::vector<StereoFrame> passed = shortBlock.run(two, 2);
    ASSERT_EQ(passed.size(), 2u);
    EXPECT_EQ(passed[1].left, 9);
    EXPECT_EQ(shortBlock.state.outCounter, 0u);

    // The entry's last block pads with silence up to its frame budget.
    Converter last(50000000, 44100, 44100, 0);
    last.state.flush = 1;
    last.state.framesToGo = 9;
    const StereoFrame three[] = {{100, 100}, {200, 200}, {300, 300}};
    const std::vector<StereoFrame> padded = last.run(three, 3);
    const std::int32_t lefts[] = {100, 150, 200, 250, 300, 150, 0, 0, 0};
    ASSERT_EQ(padded.size(), std::size(lefts));
    for (std::size_t i = 0; i < padded.size(); ++i) EXPECT_EQ(padded[i].left, lefts[i]) << i;
    EXPECT_EQ(last.state.framesToGo, 0);
}

TEST_F(ConverterTest, PolyphaseOutputsClampToTheSymmetric24BitRange) {
    for (std::int32_t isBuild = 0; isBuild <= 1; ++isBuild) {
        useLevels(1, 1);
        Converter conv(91875000, 44100, 48000, isBuild);
        std::vector<StereoFrame> in(2000, StereoFrame{9000000, -9000000});
        const std::vector<StereoFrame> out = conv.run(in.data(), 2000);
        ASSERT_GT(out.size(), 1000u);
        for (std::size_t i = 200; i < out.size(); ++i) {
            ASSERT_EQ(out[i].left, 8388607) << i;
            ASSERT_EQ(out[i].right, -8388607) << i;
        }
        FreeBuildResampleTable();
    }
}

TEST_F(ConverterTest, QualityChangeWhileRunningWaitsForTheNextStart) {
    useLevels(1, 1);
    ASSERT_EQ(realtimeTaps, 9u);
    const double* running = realtimeTable;
    engineState = kEngineMtPlay;
    SetResampleQuality(0, 4);
    EXPECT_EQ(realtimeTaps, 9u);  // running converters keep their table
    EXPECT_EQ(realtimeTable, running);
    SetResampleQuality(0, 7);  // out of range: ignored
    engineState = kEngineBuildMix;
    SetResampleQuality(1, 3);
    EXPECT_EQ(buildTaps, 29u);
    FreeBuildResampleTable();  // the run's end
    EXPECT_EQ(buildTaps, 59u);
    engineState = kEngineIdle;
    ASSERT_EQ(PrepareRealtimeResampler(), 0);
    EXPECT_EQ(realtimeQuality, 4);
    EXPECT_EQ(realtimeTaps, 59u);
    ASSERT_NE(realtimeTable, nullptr);
    // Row 0 of the new table, tap 0: the window's first point.
    ResamplerState s;
    s.ratio = 108843537;
    InitResampler(&s, 48000, 44100, 0);
    EXPECT_EQ(s.taps, 59u);
    EXPECT_EQ(s.table, realtimeTable);
}

// Every phase has a row of its own within the table, also where the last
// eight rows are not whole; and the rows of phases a multiple of a power of
// two apart (48 to 44.1 kHz visits every fourth) do not all start at the same
// place of a page, where they would share a few cache sets.
TEST_F(ConverterTest, TableRowsAreDistinctAndSpreadOverThePage) {
    for (std::uint32_t taps : {9u, 35u, 59u, 79u}) {
        const std::uint32_t stride = SincTableRowStride(taps);
        for (std::uint32_t up : {10000u, 160u, 147u, 7u, 1u}) {
            SCOPED_TRACE(testing::Message() << "taps " << taps << " up " << up);
            std::vector<bool> taken(up, false);
            for (std::uint32_t p = 0; p < up; ++p) {
                const std::size_t at = SincTableRow(p, up, taps);
                ASSERT_EQ(at % stride, 0u) << p;
                ASSERT_LT(at / stride, up) << p;
                EXPECT_FALSE(taken[at / stride]) << p;
                taken[at / stride] = true;
            }
        }
    }
    for (std::uint32_t apart : {4u, 8u, 16u, 64u}) {
        bool place[8] = {};
        for (std::uint32_t p = 0; p < 10000; p += apart) place[SincTableRow(p, 10000, 59) * sizeof(double) / 512 % 8] = true;
        EXPECT_EQ(std::count(std::begin(place), std::end(place), true), 8) << apart;
    }
}

// Every filtered level of both kinds, both directions and a vari-speed,
// through uneven blocks: the outputs' fingerprint is the same on every
// instruction set, and stayed the same as the sums' order changed.
TEST_F(ConverterTest, FilteredOutputsKeepTheirFingerprint) {
    std::vector<StereoFrame> signal = noisyRamp(30000);
    signal[100] = {8388607, -8388607};
    const std::uint32_t pieces[] = {4096, 17, 1000, 3, 2500};
    // Baseline, AVX2 and AVX-512 sums, as far as the processor has them.
    const bool original = engineWideVectors.load(), originalWidest = converterWidestVectors.load();
    const struct {
        bool wide, widest;
    } paths[] = {{false, false}, {original, false}, {original, originalWidest}};
    for (const auto& path : paths) {
        engineWideVectors.store(path.wide);
        converterWidestVectors.store(path.widest);
        std::string got;
        for (std::int32_t level = 1; level <= 4; ++level) {
            useLevels(level, level);
            for (const FilteredCase& c : kFilteredCases) {
                Converter conv(c.ratio, c.from, c.to, c.isBuild);
                std::uint64_t hash = 1469598103934665603u;
                std::size_t at = 0, outputs = 0;
                for (std::size_t i = 0; at < signal.size(); ++i) {
                    const std::uint32_t n = static_cast<std::uint32_t>(
                        std::min<std::size_t>(pieces[i % std::size(pieces)], signal.size() - at));
                    for (const StereoFrame& f : conv.run(signal.data() + at, n)) {
                        for (std::int32_t v : {f.left, f.right})
                            hash = (hash ^ static_cast<std::uint32_t>(v)) * 1099511628211u;
                        ++outputs;
                    }
                    at += n;
                }
                char line[64];
                std::snprintf(line, sizeof line, "%d%d:%zu:%016llx ", level, c.isBuild, outputs,
                              static_cast<unsigned long long>(hash));
                got += line;
            }
            FreeBuildResampleTable();
        }
        // level, kind (1 build), outputs and hash of each case
        EXPECT_EQ(got,
                           "11:32639:c9de081d3a57a57b 11:27551:81d317ee26a21a87 10:32651:13aec52aa9210ef6 10:27556:7c4a72b42cedebef 10:21892:16a363d49a403991 "
                           "21:32634:0832e9fe97e0f13f 21:27546:6c23290fecea5f3e 20:32645:7bdbd8571b40dc0f 20:27545:01c029a73c88c356 20:21883:b30925ed6aae4234 "
                           "31:32623:53d29b164bbada9a 31:27537:f78b85b773bad415 30:32637:086b1c96b005ba5c 30:27532:549dfa36fe188c20 30:21873:e65be3ebcb9f19b4 "
                           "41:32612:e30e5697fae01e37 41:27528:c564a3da34edfcca 40:32624:bd49d85b8df78461 40:27510:cb1376be30c4b94c 40:21856:9781a7ba66cb17ee ")
            << "wide " << path.wide << " widest " << path.widest;
    }
    engineWideVectors.store(original);
    converterWidestVectors.store(originalWidest);
}

// The sums on every instruction set against the documented orders, bit for
// bit: own rows, rows shared by groups of outputs, and the low-pass stage's
// runs of consecutive outputs, for filter lengths around every lane boundary
// and batches that end inside a group.
TEST_F(ConverterTest, FilterSumsFollowTheirOrderOnEveryPath) {
    // Rows of their own are found by phase in a table of kUp rows.
    constexpr std::uint32_t kUp = 64;
    std::vector<double> left(400), right(400), table(100 * 8), rowTable(kUp * SincTableRowStride(100));
    std::uint32_t seed = 5;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(static_cast<std::int32_t>(seed) >> 8);
    };
    for (double& v : left) v = next();
    for (double& v : right) v = next();
    for (double& v : table) v = next() / 8388608.0;
    for (double& v : rowTable) v = next() / 8388608.0;
    const std::uint32_t tapCounts[] = {9, 15, 16, 17, 21, 24, 29, 35, 39, 59, 79, 100};
    for (const SumPath& p : sumPaths()) {
        UsePath use(p);
        for (std::uint32_t taps : tapCounts) {
            for (std::uint32_t count = 1; count <= 9; ++count) {
                SCOPED_TRACE(testing::Message() << "wide " << p.wide << " widest " << p.widest << " taps " << taps
                                                << " outputs " << count);
                std::uint32_t ats[9], phases[9];
                for (std::uint32_t i = 0; i < count; ++i) {
                    ats[i] = 7 * i + i % 3;
                    phases[i] = 7 * i + 3;
                }
                double own[9][2];
                FilterRunSums({left.data(), right.data(), ats, phases, rowTable.data(), kUp}, count, taps, own);
                for (std::uint32_t i = 0; i < count; ++i) {
                    const double* row = rowTable.data() + SincTableRow(phases[i], kUp, taps);
                    EXPECT_EQ(own[i][0], laneOrderSum(left.data() + ats[i], row, taps)) << i;
                    EXPECT_EQ(own[i][1], laneOrderSum(right.data() + ats[i], row, taps)) << i;
                }
                // Three rows, each shared by `count` outputs 13 frames apart;
                // a row of sums wider than the groups keeps its last slot.
                constexpr std::uint32_t kGroups = 3, kPitch = 4, kSpacing = 13;
                const std::uint32_t at[kGroups] = {200, 206, 210};
                const double* rows[kGroups] = {table.data(), table.data() + 8, table.data() + 16};
                double shared[9 * kPitch][2];
                for (auto& s : shared) s[0] = s[1] = -1.0;
                FilterSharedRowSums({left.data(), right.data(), at, rows, kGroups, count, kSpacing, kPitch}, taps,
                                    shared);
                for (std::uint32_t g = 0; g < kGroups; ++g)
                    for (std::uint32_t m = 0; m < count; ++m) {
                        const std::uint32_t from = at[g] - m * kSpacing;
                        EXPECT_EQ(shared[m * kPitch + g][0], laneOrderSum(left.data() + from, rows[g], taps)) << g << m;
                        EXPECT_EQ(shared[m * kPitch + g][1], laneOrderSum(right.data() + from, rows[g], taps)) << g << m;
                    }
                for (std::uint32_t m = 0; m < count; ++m) EXPECT_EQ(shared[m * kPitch + kGroups][0], -1.0);
            }
            // Asked for, the interpolator sums tap after tap instead.
            converterTapOrderSums.store(true);
            const std::uint32_t runAt = 3, runPhase = 21;
            const double* row = rowTable.data() + SincTableRow(runPhase, kUp, taps);
            double ordered[1][2];
            FilterRunSums({left.data(), right.data(), &runAt, &runPhase, rowTable.data(), kUp}, 1, taps, ordered);
            double expected[2] = {0.0, 0.0};
            for (std::uint32_t k = 0; k < taps; ++k) {
                expected[0] += left[runAt + k] * row[k];
                expected[1] += right[runAt + k] * row[k];
            }
            EXPECT_EQ(ordered[0][0], expected[0]) << "taps " << taps;
            EXPECT_EQ(ordered[0][1], expected[1]) << "taps " << taps;
            converterTapOrderSums.store(false);
            for (std::uint32_t count : {1u, 7u, 8u, 15u, 16u, 33u, 64u, 71u}) {
                SCOPED_TRACE(testing::Message() << "window, taps " << taps << " outputs " << count);
                double sums[71][2];
                const double* newest = left.data() + 100;
                FilterWindowSums(newest, right.data() + 100, count, table.data(), taps, sums);
                for (std::uint32_t i = 0; i < count; ++i) {
                    double l = 0.0, r = 0.0;
                    for (std::uint32_t k = 0; k < taps; ++k) {
                        l += (newest - i)[k] * table[k];
                        r += (right.data() + 100 - i)[k] * table[k];
                    }
                    ASSERT_EQ(sums[i][0], l) << i;
                    ASSERT_EQ(sums[i][1], r) << i;
                }
            }
        }
    }
}

// The batch roundings and the window's reversed copy on every instruction
// set, at lengths that end inside a vector: ties to even, the bounds of 24
// bits (symmetric, NaN at the lower one) and of the word (NaN 0).
TEST_F(ConverterTest, RoundingAndWindowCopiesAreTheSameOnEveryPath) {
    const double nan = std::nan("");
    const struct {
        double sum;
        std::int32_t sample, word;
    } cases[] = {{0.5, 0, 0},
                 {1.5, 2, 2},
                 {-0.5, 0, 0},
                 {-2.5, -2, -2},
                 {2.4999, 2, 2},
                 {-7.5001, -8, -8},
                 {8388606.5, 8388606, 8388606},
                 {8388607.4, 8388607, 8388607},
                 {-8388607.6, -8388607, -8388608},
                 {9e9, 8388607, INT32_MAX},
                 {-9e9, -8388607, INT32_MIN},
                 {2147483646.5, 8388607, 2147483646},
                 {-2147483647.5, -8388607, -2147483648},
                 {nan, -8388607, 0},
                 {HUGE_VAL, 8388607, INT32_MAX},
                 {-HUGE_VAL, -8388607, INT32_MIN}};
    constexpr std::uint32_t kCases = std::size(cases);
    for (const SumPath& p : sumPaths()) {
        UsePath use(p);
        for (std::uint32_t count = 1; count <= 2 * kCases; ++count) {
            SCOPED_TRACE(testing::Message() << "wide " << p.wide << " widest " << p.widest << " count " << count);
            std::vector<double> sums(2 * count);
            for (std::uint32_t i = 0; i < 2 * count; ++i) sums[i] = cases[(i * 5) % kCases].sum;
            const auto* pairs = reinterpret_cast<const double(*)[2]>(sums.data());
            std::vector<StereoFrame> samples(count + 1, StereoFrame{77, 77}), words(count + 1, StereoFrame{77, 77});
            RoundFrames24(pairs, count, samples.data());
            RoundFramesToWords(pairs, count, words.data());
            for (std::uint32_t i = 0; i < count; ++i) {
                const auto& l = cases[(2 * i * 5) % kCases];
                const auto& r = cases[((2 * i + 1) * 5) % kCases];
                ASSERT_EQ(samples[i].left, l.sample) << i;
                ASSERT_EQ(samples[i].right, r.sample) << i;
                ASSERT_EQ(words[i].left, l.word) << i;
                ASSERT_EQ(words[i].right, r.word) << i;
            }
            EXPECT_EQ(samples[count].left, 77);  // nothing past the batch
            EXPECT_EQ(words[count].left, 77);
            std::vector<double> left(count + 1, -1.0), right(count + 1, -1.0);
            std::vector<StereoFrame> in(count);
            for (std::uint32_t j = 0; j < count; ++j) in[j] = {static_cast<std::int32_t>(j * 3 - 8388607), -static_cast<std::int32_t>(j)};
            // The low-pass stage's words as doubles, straight into a window.
            std::vector<double> wordLeft(count + 1, -1.0), wordRight(count + 1, -1.0);
            RoundWordsToReversedDoubles(pairs, count, wordLeft.data(), wordRight.data());
            for (std::uint32_t i = 0; i < count; ++i) {
                ASSERT_EQ(wordLeft[count - 1 - i], cases[(2 * i * 5) % kCases].word) << i;
                ASSERT_EQ(wordRight[count - 1 - i], cases[((2 * i + 1) * 5) % kCases].word) << i;
            }
            EXPECT_EQ(wordLeft[count], -1.0);
            FramesToReversedDoubles(in.data(), count, left.data(), right.data());
            for (std::uint32_t j = 0; j < count; ++j) {
                ASSERT_EQ(left[count - 1 - j], in[j].left) << j;
                ASSERT_EQ(right[count - 1 - j], in[j].right) << j;
            }
            EXPECT_EQ(left[count], -1.0);
        }
    }
}

// Long conversions at every filtered level of both kinds, up, down and a
// vari-speed: the lane sums stay within one count of summing tap after tap,
// the order the filter is written in, and differ from it only where a sum
// lies within a rounding of a half.
TEST_F(ConverterTest, LaneSumsStayWithinOneCountOfTapOrder) {
    const std::vector<StereoFrame> signal = noisyRamp(120000);
    const auto convert = [&signal](const FilteredCase& c, bool tapOrder) {
        converterTapOrderSums.store(tapOrder);
        Converter conv(c.ratio, c.from, c.to, c.isBuild);
        std::vector<StereoFrame> out;
        for (std::size_t at = 0; at < signal.size(); at += 12288) {
            const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::size_t>(12288, signal.size() - at));
            const std::vector<StereoFrame> part = conv.run(signal.data() + at, n);
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    };
    UsePath use(sumPaths().back());
    for (std::int32_t level = 1; level <= 4; ++level) {
        useLevels(level, level);
        for (const FilteredCase& c : kFilteredCases) {
            SCOPED_TRACE(testing::Message() << "level " << level << " build " << c.isBuild << " ratio " << c.ratio);
            const std::vector<StereoFrame> lanes = convert(c, false);
            const std::vector<StereoFrame> exact = convert(c, true);
            ASSERT_EQ(lanes.size(), exact.size());
            std::int64_t largest = 0;
            std::size_t differing = 0;
            for (std::size_t i = 0; i < lanes.size(); ++i)
                for (const auto& [a, b] : {std::pair{lanes[i].left, exact[i].left}, {lanes[i].right, exact[i].right}}) {
                    const std::int64_t d = std::llabs(std::int64_t{a} - b);
                    largest = std::max(largest, d);
                    differing += d != 0 ? 1 : 0;
                }
            EXPECT_LE(largest, 1);
            // A sample differs only where its sum lies within a few roundings
            // of a half: a handful in the quarter million of each case.
            EXPECT_LT(differing, lanes.size() / 1000) << differing << " of " << 2 * lanes.size();
            FreeBuildResampleTable();
        }
    }
}
