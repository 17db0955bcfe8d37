// The LTC generator as the mix thread runs it: one minute of time code at
// 48 kHz in 1024-frame blocks, through the output strip into the device ring
// and on its own; the counter is the multiple of real time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/engine_buffers.h"
#include "engine/engine_preparation.h"
#include "engine/transport.h"
#include "mixer/mixer_params.h"
#include "sync/midi_devices.h"
#include "sync/time_formats.h"

namespace {

constexpr std::uint32_t kRate = 48000;
constexpr std::uint32_t kBlock = 1024;
constexpr std::uint32_t kBlocksPerMinute = kRate * 60 / kBlock;

void setRealTime(benchmark::State& state) {
    const double seconds = 60.0 * static_cast<double>(state.iterations());
    state.counters["x_real_time"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}

void RenderLtcMinute(benchmark::State& state) {
    InitMixer();
    UpdateOutputSelfAssignFlags();
    AllocSourceBuffers();
    AllocDeviceBuffers();
    engineSampleRate = kRate;
    mixFrames = kBlock;
    mixBytes = kBlock * 8;
    smpteOutEnabled = 1;
    syncSmpteOutSlot = 0;
    smpteAudioOutput = 0;
    StoreFrameRateCode(3);
    PrepareSmpteGenerator(0);
    for (auto _ : state)
        for (std::uint32_t b = 0; b < kBlocksPerMinute; ++b) RenderLtcAudio();
    setRealTime(state);
    smpteOutEnabled = 0;
    FreeDeviceRings();
    FreeSourceBuffers();
}
BENCHMARK(RenderLtcMinute)->Unit(benchmark::kMillisecond);

void FillLtcMinute(benchmark::State& state) {
    StoreFrameRateCode(3);
    engineSampleRate = kRate;
    PrepareSmpteGenerator(0);
    std::vector<StereoFrame> block(kBlock);
    for (auto _ : state) {
        for (std::uint32_t b = 0; b < kBlocksPerMinute; ++b) FillLtcSamples(block.data(), kBlock);
        benchmark::DoNotOptimize(block.data());
    }
    setRealTime(state);
}
BENCHMARK(FillLtcMinute)->Unit(benchmark::kMillisecond);

}  // namespace
