// The sample-rate converter on 60 s of stereo, 44.1 -> 48 kHz and 48 -> 44.1
// kHz, at every level of both kinds, in the blocks the track sources use
// (12288 input frames), beside the reference resampler's high and medium
// qualities on the same signal when it is installed, and each level paired
// with its reference iteration by iteration. items_per_second counts input
// frames. Each side's blocks come to it as a track source's decoder leaves
// them, fresh in the cache and outside the clock: only the conversions are
// timed, so neither side's time holds a copy the other does not make.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "engine/sample_rate_converter.h"

#if defined(ZV_BENCH_SOXR)
#include <soxr.h>
#endif

namespace {

constexpr std::uint32_t kSeconds = 60;
constexpr std::uint32_t kBlockFrames = 12288;

// A sweep from 20 Hz to 20 kHz at -6 dB, different on each side.
const std::vector<StereoFrame>& testSignal(std::uint32_t rate) {
    static std::vector<StereoFrame> signals[2];
    std::vector<StereoFrame>& v = signals[rate == 48000 ? 1 : 0];
    if (!v.empty()) return v;
    const std::uint32_t frames = rate * kSeconds;
    v.resize(frames);
    double phase = 0;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double f = 20.0 * std::pow(1000.0, static_cast<double>(i) / frames);
        phase += 2.0 * std::numbers::pi * f / rate;
        v[i] = {static_cast<std::int32_t>(std::lround(4194304.0 * std::sin(phase))),
                static_cast<std::int32_t>(std::lround(4194304.0 * std::cos(1.5 * phase)))};
    }
    return v;
}

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// One conversion of the whole signal; the outputs it made. Adds the time it
// took, without the blocks' copies, to `seconds`.
std::uint64_t convertOnce(std::int32_t isBuild, std::uint32_t from, std::uint32_t to, double& seconds) {
    static std::vector<StereoFrame> block(kBlockFrames * 4);
    static std::vector<StereoFrame> scratch(kBlockFrames + 2);
    const std::vector<StereoFrame>& in = testSignal(from);
    Clock::time_point t = Clock::now();
    ResamplerState s;
    s.ratio = static_cast<std::uint32_t>(std::uint64_t(from) * kUnitRatio / to);
    InitResampler(&s, from, to, isBuild);
    std::uint64_t outputs = 0;
    for (std::size_t at = 0; at < in.size(); at += kBlockFrames) {
        const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::size_t>(kBlockFrames, in.size() - at));
        seconds += secondsSince(t);
        std::copy(in.begin() + at, in.begin() + at + n, block.begin());
        benchmark::ClobberMemory();
        t = Clock::now();
        s.inBuffer = block.data();
        s.outBuffer = scratch.data();
        s.inBytes = n * 8;
        ResampleBlock(&s);
        outputs += s.outBytes / 8;
        benchmark::DoNotOptimize(block.data());
    }
    if (isBuild != 0) FreeBuildResampleTable();
    seconds += secondsSince(t);
    return outputs;
}

void useLevel(std::int32_t isBuild, std::int32_t level) {
    SetResampleQuality(isBuild, level);
    PrepareRealtimeResampler();
}

void countRate(benchmark::State& st, std::size_t inputFrames, std::uint64_t outputs) {
    st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations() * inputFrames));
    st.counters["outputs"] = static_cast<double>(outputs);
    st.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(st.iterations() * kSeconds), benchmark::Counter::kIsRate);
}

void convert(benchmark::State& st, std::int32_t isBuild, std::uint32_t from, std::uint32_t to) {
    useLevel(isBuild, static_cast<std::int32_t>(st.range(0)));
    std::uint64_t outputs = 0;
    for (auto _ : st) {
        double seconds = 0;
        outputs = convertOnce(isBuild, from, to, seconds);
        st.SetIterationTime(seconds);
    }
    countRate(st, testSignal(from).size(), outputs);
    FreeRateConverterTable();
}

void realtimeUp(benchmark::State& st) { convert(st, 0, 44100, 48000); }
void realtimeDown(benchmark::State& st) { convert(st, 0, 48000, 44100); }
void buildUp(benchmark::State& st) { convert(st, 1, 44100, 48000); }
void buildDown(benchmark::State& st) { convert(st, 1, 48000, 44100); }

BENCHMARK(realtimeUp)->DenseRange(0, 4)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(realtimeDown)->DenseRange(0, 4)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(buildUp)->DenseRange(0, 4)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(buildDown)->DenseRange(0, 4)->UseManualTime()->Unit(benchmark::kMillisecond);

#if defined(ZV_BENCH_SOXR)
// One conversion by the reference resampler; the outputs it made, or 0
// when it could not be made. Adds the time it took, without the blocks'
// copies, to `seconds`.
std::uint64_t referenceOnce(unsigned long recipe, std::uint32_t from, std::uint32_t to, double& seconds) {
    static std::vector<float> in[2];
    std::vector<float>& samples = in[from == 48000 ? 1 : 0];
    const std::vector<StereoFrame>& source = testSignal(from);
    if (samples.empty()) {
        samples.resize(source.size() * 2);
        for (std::size_t i = 0; i < source.size(); ++i) {
            samples[2 * i] = static_cast<float>(source[i].left / 8388608.0);
            samples[2 * i + 1] = static_cast<float>(source[i].right / 8388608.0);
        }
    }
    static std::vector<float> block(kBlockFrames * 2);
    static std::vector<float> out(kBlockFrames * 4 * 2);
    Clock::time_point t = Clock::now();
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(recipe, 0);
    soxr_t r = soxr_create(from, to, 2, &error, &io, &quality, nullptr);
    if (error != nullptr) return 0;
    std::uint64_t outputs = 0;
    for (std::size_t at = 0; at <= source.size(); at += kBlockFrames) {
        const std::size_t n = std::min<std::size_t>(kBlockFrames, source.size() - at);
        seconds += secondsSince(t);
        std::copy(samples.begin() + 2 * at, samples.begin() + 2 * (at + n), block.begin());
        benchmark::ClobberMemory();
        t = Clock::now();
        std::size_t done = 0;
        // An empty block at the end flushes the filter.
        soxr_process(r, n != 0 ? block.data() : nullptr, n, nullptr, out.data(), out.size() / 2, &done);
        outputs += done;
        benchmark::DoNotOptimize(out.data());
    }
    soxr_delete(r);
    seconds += secondsSince(t);
    return outputs;
}

void reference(benchmark::State& st, unsigned long recipe, std::uint32_t from, std::uint32_t to) {
    std::uint64_t outputs = 0;
    for (auto _ : st) {
        double seconds = 0;
        outputs = referenceOnce(recipe, from, to, seconds);
        if (outputs == 0) {
            st.SkipWithError("the reference resampler could not be made");
            return;
        }
        st.SetIterationTime(seconds);
    }
    countRate(st, testSignal(from).size(), outputs);
}

// Each iteration converts once with the level and once with the reference,
// one right after the other, so both meet the same load on a shared
// machine; "ratio" is the median of the iterations' time ratios (below 1:
// faster than the reference).
void paired(benchmark::State& st, std::int32_t isBuild, std::uint32_t from, std::uint32_t to) {
    useLevel(isBuild, static_cast<std::int32_t>(st.range(0)));
    const unsigned long recipe = isBuild != 0 ? SOXR_HQ : SOXR_MQ;
    std::vector<double> ratios;
    double ours = 0, theirs = 0;
    for (auto _ : st) {
        double a = 0, b = 0;
        benchmark::DoNotOptimize(convertOnce(isBuild, from, to, a));
        if (referenceOnce(recipe, from, to, b) == 0) {
            st.SkipWithError("the reference resampler could not be made");
            return;
        }
        ours += a;
        theirs += b;
        ratios.push_back(a / b);
        st.SetIterationTime(a);
    }
    std::sort(ratios.begin(), ratios.end());
    st.counters["ratio"] = ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
    st.counters["reference_ms"] = st.iterations() != 0 ? 1000.0 * theirs / st.iterations() : 0.0;
    FreeRateConverterTable();
}

void pairedRealtimeUp(benchmark::State& st) { paired(st, 0, 44100, 48000); }
void pairedRealtimeDown(benchmark::State& st) { paired(st, 0, 48000, 44100); }
void pairedBuildUp(benchmark::State& st) { paired(st, 1, 44100, 48000); }
void pairedBuildDown(benchmark::State& st) { paired(st, 1, 48000, 44100); }
BENCHMARK(pairedRealtimeUp)->DenseRange(1, 4)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(pairedRealtimeDown)->DenseRange(1, 4)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(pairedBuildUp)->DenseRange(1, 4)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(pairedBuildDown)->DenseRange(1, 4)->UseManualTime()->Unit(benchmark::kMillisecond);

// High quality stands beside the build levels, medium beside the real-time ones.
void referenceUp(benchmark::State& st) { reference(st, SOXR_HQ, 44100, 48000); }
void referenceDown(benchmark::State& st) { reference(st, SOXR_HQ, 48000, 44100); }
void referenceMediumUp(benchmark::State& st) { reference(st, SOXR_MQ, 44100, 48000); }
void referenceMediumDown(benchmark::State& st) { reference(st, SOXR_MQ, 48000, 44100); }
BENCHMARK(referenceUp)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(referenceDown)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(referenceMediumUp)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(referenceMediumDown)->UseManualTime()->Unit(benchmark::kMillisecond);
#endif

}  // namespace
