// The converter's quality at every level of both kinds, 44.1 <-> 48 kHz, on
// sines swept across the band and measured in double precision: passband
// ripple (peak to peak over 20 Hz - 18 kHz, and the gain at 20 kHz), stopband
// attenuation (everything but the tone in the output, that is the filter's
// images and aliases folded into the band) and, lowering the rate, the
// rejection of 23 - 24 kHz tones that would alias.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <vector>

#include "engine/sample_rate_converter.h"
#include "engine/transport.h"

namespace {

constexpr double kAmplitude = 4194304.0;  // half scale
constexpr std::uint32_t kSkipOutputs = 512;
constexpr std::uint32_t kMeasuredOutputs = 4096;

struct Fit {
    double amplitude;  // of the tone at the expected frequency
    double residual;   // RMS of everything else
};

// Least-squares fit of cos and sin at w (radians per output sample).
Fit fitTone(const std::vector<double>& y, double w) {
    double cc = 0, ss = 0, cs = 0, yc = 0, ys = 0;
    for (std::size_t n = 0; n < y.size(); ++n) {
        const double c = std::cos(w * n), s = std::sin(w * n);
        cc += c * c;
        ss += s * s;
        cs += c * s;
        yc += y[n] * c;
        ys += y[n] * s;
    }
    const double det = cc * ss - cs * cs;
    const double a = (yc * ss - ys * cs) / det;
    const double b = (ys * cc - yc * cs) / det;
    double e = 0;
    for (std::size_t n = 0; n < y.size(); ++n) {
        const double r = y[n] - a * std::cos(w * n) - b * std::sin(w * n);
        e += r * r;
    }
    return {std::hypot(a, b), std::sqrt(e / y.size())};
}

// Converts a sine of frequency f (Hz at sourceRate); the left channel's
// measured outputs, and the output-side frequency in radians per sample.
std::vector<double> convertTone(std::int32_t isBuild, std::uint32_t sourceRate, std::uint32_t targetRate,
                                double f, double* w) {
    ResamplerState s;
    s.ratio = static_cast<std::uint32_t>(std::uint64_t(sourceRate) * kUnitRatio / targetRate);
    InitResampler(&s, sourceRate, targetRate, isBuild);
    const double step = s.taps == 0 ? s.ratio / 1e8 : static_cast<double>(s.down) / s.up;
    const double win = 2.0 * std::numbers::pi * f / sourceRate;
    *w = win * step;
    const std::uint32_t outputs = kSkipOutputs + kMeasuredOutputs;
    const std::uint32_t inputs = InputFramesNeeded(&s, outputs);
    std::vector<StereoFrame> block(std::max(inputs, outputs));
    std::vector<StereoFrame> scratch(inputs + 2);
    for (std::uint32_t i = 0; i < inputs; ++i) {
        const auto v = static_cast<std::int32_t>(std::nearbyint(kAmplitude * std::sin(win * i)));
        block[i] = {v, -v};
    }
    s.inBuffer = block.data();
    s.outBuffer = scratch.data();
    s.inBytes = inputs * 8;
    ResampleBlock(&s);
    EXPECT_EQ(s.outBytes / 8, outputs);
    std::vector<double> y(kMeasuredOutputs);
    for (std::uint32_t n = 0; n < kMeasuredOutputs; ++n) y[n] = block[kSkipOutputs + n].left;
    return y;
}

double dB(double x) { return 20.0 * std::log10(x); }

struct Quality {
    double rippleDb;    // peak to peak, 20 Hz - 18 kHz
    double at20kDb;     // gain at 20 kHz
    double stopbandDb;  // weakest rejection of the images and aliases that fold into the band
    double aliasDb;     // lowering the rate: weakest rejection of 23 - 24 kHz tones
};

Quality measure(std::int32_t isBuild, std::uint32_t sourceRate, std::uint32_t targetRate) {
    Quality q{0, 0, 1e9, 1e9};
    double lo = 1e9, hi = -1e9;
    for (double f : {20.0, 100.0, 440.0, 1000.0, 3000.0, 6000.0, 10000.0, 14000.0, 16000.0, 18000.0, 20000.0}) {
        double w = 0;
        const std::vector<double> y = convertTone(isBuild, sourceRate, targetRate, f, &w);
        const Fit fit = fitTone(y, w);
        const double gain = dB(fit.amplitude / kAmplitude);
        if (f == 20000.0) {
            q.at20kDb = gain;
            continue;
        }
        lo = std::min(lo, gain);
        hi = std::max(hi, gain);
        q.stopbandDb = std::min(q.stopbandDb, dB(fit.amplitude / (fit.residual * std::sqrt(2.0))));
    }
    q.rippleDb = hi - lo;
    if (sourceRate > targetRate) {
        for (double f : {23000.0, 23500.0, 23900.0}) {
            double w = 0;
            const std::vector<double> y = convertTone(isBuild, sourceRate, targetRate, f, &w);
            double e = 0;
            for (double v : y) e += v * v;
            q.aliasDb = std::min(q.aliasDb, dB(kAmplitude / std::sqrt(2.0 * e / y.size())));
        }
    }
    return q;
}

}  // namespace

TEST(ConverterQuality, RippleAndStopbandPerLevel) {
    engineState = kEngineIdle;
    struct Case {
        std::int32_t isBuild;
        std::int32_t level;
        double maxRipple, minStopband, minAlias;
    };
    // Limits a little inside the figures measured when the converter was
    // written (printed below), so a regression shows and noise does not.
    const Case cases[] = {
        {0, 0, 5.5, 5.0, 4.0},    {0, 1, 6.0, 11.0, 13.0},  {0, 2, 1.3, 35.0, 18.0},
        {0, 3, 0.2, 100.0, 23.0}, {0, 4, 0.01, 110.0, 38.0}, {1, 0, 5.5, 5.0, 4.0},
        {1, 1, 0.4, 62.0, 15.0},  {1, 2, 0.08, 100.0, 20.0}, {1, 3, 0.01, 110.0, 33.0},
        {1, 4, 0.01, 108.0, 55.0},
    };
    std::printf("%-9s %5s | %-36s | %-48s\n", "", "", "44.1 -> 48 kHz", "48 -> 44.1 kHz");
    std::printf("%-9s %5s | %9s %8s %9s     | %9s %8s %9s %9s\n", "kind", "level", "ripple", "20 kHz",
                "stopband", "ripple", "20 kHz", "stopband", "alias");
    for (const Case& c : cases) {
        SetResampleQuality(c.isBuild, c.level);
        ASSERT_EQ(PrepareRealtimeResampler(), 0);
        const Quality up = measure(c.isBuild, 44100, 48000);
        FreeBuildResampleTable();
        const Quality down = measure(c.isBuild, 48000, 44100);
        FreeBuildResampleTable();
        std::printf("%-9s %5d | %9.5f %8.3f %9.1f     | %9.5f %8.3f %9.1f %9.1f\n", c.isBuild ? "build" : "realtime",
                    c.level, up.rippleDb, up.at20kDb, up.stopbandDb, down.rippleDb, down.at20kDb, down.stopbandDb,
                    down.aliasDb);
        SCOPED_TRACE(testing::Message() << (c.isBuild ? "build" : "realtime") << " level " << c.level);
        EXPECT_LE(up.rippleDb, c.maxRipple);
        EXPECT_LE(down.rippleDb, c.maxRipple);
        EXPECT_GE(std::min(up.stopbandDb, down.stopbandDb), c.minStopband);
        EXPECT_GE(down.aliasDb, c.minAlias);
    }
    FreeRateConverterTable();
}
