// The sample-rate converter on 60 s of stereo, 44.1 -> 48 kHz and 48 -> 44.1
// kHz, at every level of both kinds, in the blocks the track sources use
// (12288 input frames), beside the reference resampler's high and medium
// qualities on the same signal when it is installed. items_per_second counts
// input frames.
#include <benchmark/benchmark.h>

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

void convert(benchmark::State& st, std::int32_t isBuild, std::uint32_t from, std::uint32_t to) {
    const std::int32_t level = static_cast<std::int32_t>(st.range(0));
    SetResampleQuality(isBuild, level);
    PrepareRealtimeResampler();
    const std::vector<StereoFrame>& in = testSignal(from);
    std::vector<StereoFrame> block(kBlockFrames * 4);
    std::vector<StereoFrame> scratch(kBlockFrames + 2);
    std::uint64_t outputs = 0;
    for (auto _ : st) {
        ResamplerState s;
        s.ratio = static_cast<std::uint32_t>(std::uint64_t(from) * kUnitRatio / to);
        InitResampler(&s, from, to, isBuild);
        outputs = 0;
        for (std::size_t at = 0; at < in.size(); at += kBlockFrames) {
            const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::size_t>(kBlockFrames, in.size() - at));
            std::copy(in.begin() + at, in.begin() + at + n, block.begin());
            s.inBuffer = block.data();
            s.outBuffer = scratch.data();
            s.inBytes = n * 8;
            ResampleBlock(&s);
            outputs += s.outBytes / 8;
            benchmark::DoNotOptimize(block.data());
        }
        if (isBuild != 0) FreeBuildResampleTable();
    }
    st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations() * in.size()));
    st.counters["outputs"] = static_cast<double>(outputs);
    st.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(st.iterations() * kSeconds), benchmark::Counter::kIsRate);
    FreeRateConverterTable();
}

void realtimeUp(benchmark::State& st) { convert(st, 0, 44100, 48000); }
void realtimeDown(benchmark::State& st) { convert(st, 0, 48000, 44100); }
void buildUp(benchmark::State& st) { convert(st, 1, 44100, 48000); }
void buildDown(benchmark::State& st) { convert(st, 1, 48000, 44100); }

BENCHMARK(realtimeUp)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(realtimeDown)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(buildUp)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(buildDown)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

#if defined(ZV_BENCH_SOXR)
void reference(benchmark::State& st, unsigned long recipe, std::uint32_t from, std::uint32_t to) {
    const std::vector<StereoFrame>& source = testSignal(from);
    std::vector<float> in(source.size() * 2);
    for (std::size_t i = 0; i < source.size(); ++i) {
        in[2 * i] = static_cast<float>(source[i].left / 8388608.0);
        in[2 * i + 1] = static_cast<float>(source[i].right / 8388608.0);
    }
    std::vector<float> out(kBlockFrames * 4 * 2);
    std::uint64_t outputs = 0;
    for (auto _ : st) {
        soxr_error_t error = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(recipe, 0);
        soxr_t r = soxr_create(from, to, 2, &error, &io, &quality, nullptr);
        if (error != nullptr) {
            st.SkipWithError(error);
            return;
        }
        outputs = 0;
        for (std::size_t at = 0; at <= source.size(); at += kBlockFrames) {
            const std::size_t n = std::min<std::size_t>(kBlockFrames, source.size() - at);
            std::size_t done = 0;
            // An empty block at the end flushes the filter.
            soxr_process(r, n != 0 ? in.data() + 2 * at : nullptr, n, nullptr, out.data(), out.size() / 2, &done);
            outputs += done;
            benchmark::DoNotOptimize(out.data());
        }
        soxr_delete(r);
    }
    st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations() * source.size()));
    st.counters["outputs"] = static_cast<double>(outputs);
    st.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(st.iterations() * kSeconds), benchmark::Counter::kIsRate);
}

// High quality stands beside the build levels, medium beside the real-time ones.
void referenceUp(benchmark::State& st) { reference(st, SOXR_HQ, 44100, 48000); }
void referenceDown(benchmark::State& st) { reference(st, SOXR_HQ, 48000, 44100); }
void referenceMediumUp(benchmark::State& st) { reference(st, SOXR_MQ, 44100, 48000); }
void referenceMediumDown(benchmark::State& st) { reference(st, SOXR_MQ, 48000, 44100); }
BENCHMARK(referenceUp)->Unit(benchmark::kMillisecond);
BENCHMARK(referenceDown)->Unit(benchmark::kMillisecond);
BENCHMARK(referenceMediumUp)->Unit(benchmark::kMillisecond);
BENCHMARK(referenceMediumDown)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
