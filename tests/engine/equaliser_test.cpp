// The equaliser stage: what passes untouched, the frequency clamp, and the
// peaking band's response measured on sines.
#include "engine/equaliser.h"

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/vector_loops.h"
#include "tests/engine/strip_fixture.h"

namespace {

// The tests set values through param, SetupChannelEq turns them into filters, publish hands over a
// block and ProcessChannelEq filters that block in place.
class EqualiserTest : public StripFixture {};

// Covers the 24-bit range with left rising and right falling by different steps, each wrapping
// modulo 16777216: frame 0 is (-8388608, 8388607) and frame 1 is (-8380689, 8283878). Since the
// sides differ, swapped channels would show.
std::vector<StereoFrame> Ramp(std::uint32_t frames) {
    std::vector<StereoFrame> out(frames);
    for (std::uint32_t i = 0; i < frames; ++i)
        out[i] = {static_cast<std::int32_t>(i * 7919u % 16777216u) - 8388608,
                  8388607 - static_cast<std::int32_t>(i * 104729u % 16777216u)};
    return out;
}

TEST_F(EqualiserTest, EqInOffOrFlatBandsWithCutsOffPassBitExact) {
    struct Case {
        const char* name;
        std::int32_t eqIn;
        std::int32_t bandGain;  // every band
        std::int32_t cutsOn;
    };
    // A band gain of 30 is flat and 60 is +15 dB. The first row must be stopped by eqIn alone, the
    // second by having no band or cut to run.
    const Case cases[] = {
        {"eq in 0, loud bands and cuts on", 0, 60, 1},
        {"eq in 1, all flat, cuts off", 1, 30, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::int32_t band = 1; band <= 5; ++band) param(EqBandParam(band) + 2) = c.bandGain;
        param(kEqParamHighCutOn) = param(kEqParamLowCutOn) = c.cutsOn;
        param(kEqParamEqIn) = c.eqIn;
        SetupChannelEq(kChannel);
        // This slot holds the left side's last output of the first filter, so if that filter ran,
        // the value would feed into the very next sample.
        channelEqs[kChannel].filters[0].history[0][2] = 123.5;  // state that must survive
        const ChannelEq before = channelEqs[kChannel];
        std::vector<StereoFrame> block = Ramp(4096);
        const std::vector<StereoFrame> input = block;
        publish(block);
        ProcessChannelEq(kChannel, kEqParamEqIn);
        EXPECT_EQ(0, std::memcmp(block.data(), input.data(), block.size() * sizeof(StereoFrame)));
        if (c.eqIn == 0) {
            EXPECT_EQ(0, std::memcmp(&before, &channelEqs[kChannel], sizeof before));
        }
    }
}

TEST_F(EqualiserTest, FrequenciesAboveHalfTheRateLessOneThousandAreClamped) {
    struct Case {
        std::int32_t rate;
        std::int32_t expected;
    };
    // The limit is rate / 2 - 1000: 21050 at 44100, which leaves 15000 alone, exactly 15000 at
    // 32000, and 10025 at 22050.
    const Case cases[] = {{44100, 15000}, {32000, 15000}, {22050, 10025}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        engineSampleRate = c.rate;
        param(EqBandParam(3) + 1) = 243;  // 15000 Hz
        param(kEqParamHighCutFreq) = param(kEqParamLowCutFreq) = 243;
        SetupChannelEq(kChannel);
        EXPECT_EQ(c.expected, channelEqs[kChannel].filters[2].frequency);
        EXPECT_EQ(c.expected, channelEqs[kChannel].filters[kEqLowCut].frequency);
        EXPECT_EQ(c.expected, channelEqs[kChannel].filters[kEqHighCut].frequency);
        EXPECT_EQ(100, channelEqs[kChannel].filters[0].frequency) << "band 1 keeps its own value";
        // Band 2 is raised only after the set-up, so ApplyEqValueChange has to apply the limit by
        // itself.
        param(EqBandParam(2) + 1) = 243;
        ApplyEqValueChange(kChannel, EqBandParam(2) + 1);
        EXPECT_EQ(c.expected, channelEqs[kChannel].filters[1].frequency) << "a change while running";
    }
}

// +15 dB, one octave, 1000 Hz: 10^(15/20) = 5.623 at the centre, half the
// decibels (+7.5 dB, 2.371) at the band edges half an octave either side, and
// nearly flat far away.
TEST_F(EqualiserTest, PeakingBandGainsFifteenDecibelsAtItsCentre) {
    param(EqBandParam(3)) = 9;        // 1.0 octave
    param(EqBandParam(3) + 1) = 103;  // 1000 Hz
    param(EqBandParam(3) + 2) = 60;   // +15 dB
    param(kEqParamEqIn) = 1;
    struct Case {
        double hz;
        double gain;
        double tolerance;
    };
    const Case cases[] = {
        {1000.0, 5.6234, 0.01},
        {1000.0 / std::sqrt(2.0), 2.3714, 0.03},
        {1000.0 * std::sqrt(2.0), 2.3714, 0.03},
        {60.0, 1.0, 0.02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hz);
        SetupChannelEq(kChannel);
        std::vector<StereoFrame> block = sine(c.hz, 44100);
        publish(block);
        ProcessChannelEq(kChannel, kEqParamEqIn);
        std::int64_t peak = 0;
        // The first half second is left out so that the filter's start-up has died away. The
        // sine's own peak is taken as 8388607, so dividing by it gives the gain directly; 5.6234
        // times that is about 47 million, well inside the 32-bit word.
        for (std::uint32_t i = 22050; i < block.size(); ++i) {
            peak = std::max<std::int64_t>(peak, std::llabs(block[i].left));
            EXPECT_EQ(block[i].left, block[i].right);
        }
        EXPECT_NEAR(c.gain, static_cast<double>(peak) / 8388607.0, c.gain * c.tolerance);
    }
}

// Each running filter over the block in turn, as the arithmetic reads: the
// samples the stage gives must be these to the bit, however it orders the work.
void ReferenceFilters(ChannelEq& eq, const bool (&runs)[7], std::vector<StereoFrame>& block) {
    // The order counts, because each filter takes the rounded samples of the one before. eq is
    // changed in place, so its histories are ready for the caller's next block.
    for (std::int32_t k = 0; k < 7; ++k) {
        if (!runs[k]) continue;
        EqFilter& f = eq.filters[k];
        for (std::int32_t side = 0; side < 2; ++side) {
            double* h = f.history[side];
            for (StereoFrame& frame : block) {
                std::int32_t& sample = side == 0 ? frame.left : frame.right;
                const double x = sample;
                const double y = f.b0 * x + f.b1 * h[0] + f.b2 * h[1] - f.a1 * h[2] - f.a2 * h[3];
                // history holds the last two inputs, then the last two outputs, and the older
                // value of each pair must move first or it is lost. The output is kept unrounded,
                // so the rounding of the sample does not feed back into this filter.
                h[1] = h[0];
                h[0] = x;
                h[3] = h[2];
                h[2] = y;
                sample = RoundToNearestEven(y);
            }
        }
    }
}

TEST_F(EqualiserTest, EveryCountOfRunningFiltersGivesTheSamplesOfOneFilterAfterTheOther) {
    struct Case {
        const char* name;
        std::int32_t loudBands;  // bands 1..loudBands at +15 dB, the rest flat
        std::int32_t cutsOn;
    };
    const Case cases[] = {{"one band", 1, 0},        {"one cut pair", 0, 1}, {"two bands", 2, 0},
                          {"three and cuts", 3, 1}, {"five bands", 5, 0},   {"all seven", 5, 1}};
    // Blocks of one or two frames are shorter than a chain of seven filters, and neighbours such
    // as 5 to 8 and 11 to 13 leave different remainders for a loop that takes several frames at
    // once.
    const std::uint32_t lengths[] = {1, 2, 5, 6, 7, 8, 11, 12, 13, 26, 300, 303};
    struct Path {
        bool wide, widest;
        const char* name;
    };
    // The wider paths are added only where their flags are already set. The flags must be read,
    // and their values kept, before the loop below overwrites them.
    std::vector<Path> paths{{false, false, " baseline"}};
    if (engineWideVectors.load()) paths.push_back({true, false, " wide"});
    if (equaliserWidestVectors.load()) paths.push_back({true, true, " widest"});
    const bool original = engineWideVectors.load(), originalWidest = equaliserWidestVectors.load();
    for (const Path& path : paths) {
        for (const Case& c : cases)
            for (std::uint32_t n : lengths) {
                engineWideVectors.store(path.wide);
                equaliserWidestVectors.store(path.widest);
                SCOPED_TRACE(std::string(c.name) + " " + std::to_string(n) + path.name);
                for (std::int32_t band = 1; band <= 5; ++band) param(EqBandParam(band) + 2) = band <= c.loudBands ? 60 : 30;
                param(kEqParamHighCutOn) = param(kEqParamLowCutOn) = c.cutsOn;
                param(kEqParamEqIn) = 1;
                SetupChannelEq(kChannel);
                // This must mirror what the stage decides from the parameters, where a flat band
                // or a cut that is off does not run: three loud bands with cuts means filters 0,
                // 1, 2 and both cuts.
                bool runs[7];
                for (std::int32_t k = 0; k < 5; ++k) runs[k] = k < c.loudBands;
                runs[kEqLowCut] = runs[kEqHighCut] = c.cutsOn == 1;
                // Copied after the set-up to share its coefficients and starting histories, and
                // before the rounds so that its histories carry over as the stage's do.
                ChannelEq expected = channelEqs[kChannel];
                // Four blocks, so the histories carry over; the third so loud that the
                // boosted sums pass the 32-bit word and wrap, the fourth at the word's ends.
                for (std::int32_t round = 0; round < 4; ++round) {
                    std::vector<StereoFrame> block = Ramp(n);
                    for (std::uint32_t i = 0; i < n; ++i) {
                        StereoFrame& f = block[i];
                        // The input itself still fits the word: 8388608 * 200 = 1677721600, under
                        // 2147483648. It takes a boost such as +15 dB, about 5.6 times, to pass
                        // it.
                        if (round == 2) f = {f.left * 200, -f.right * 150};
                        if (round == 3) f = {i % 3 == 0 ? INT32_MIN : INT32_MAX, i % 2 == 0 ? INT32_MIN : INT32_MAX};
                    }
                    std::vector<StereoFrame> want = block;
                    ReferenceFilters(expected, runs, want);
                    publish(block);
                    ProcessChannelEq(kChannel, kEqParamEqIn);
                    for (std::uint32_t i = 0; i < n; ++i) {
                        ASSERT_EQ(want[i].left, block[i].left) << "round " << round << " frame " << i;
                        ASSERT_EQ(want[i].right, block[i].right) << "round " << round << " frame " << i;
                    }
                    // All seven are compared, so a filter that does not run must keep its history
                    // too. memcmp asks for equal bits, where == would take 0.0 and -0.0 as the
                    // same.
                    for (std::int32_t k = 0; k < 7; ++k)
                        EXPECT_EQ(0, std::memcmp(expected.filters[k].history, channelEqs[kChannel].filters[k].history,
                                                 sizeof expected.filters[k].history))
                            << "filter " << k << " round " << round;
                }
            }
    }
    // Both flags are global, so tests that run later need the values found at the start.
    engineWideVectors.store(original);
    equaliserWidestVectors.store(originalWidest);
}

}  // namespace
