// One mix cycle of the input strips' heavy stages: 48 input tracks, each with
// all five equaliser bands, both cuts, the gate and the compressor running, on
// one core. "x_realtime" is how many times faster than real time a 1024-frame
// cycle at 48 kHz runs. Beside it, the bound of the same run: each track's
// block copied out of its source and passed over once per stage (equaliser,
// dynamics) as a copy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/dynamics.h"
#include "engine/equaliser.h"
#include "engine/meter_collection.h"
#include "engine/strip_block.h"
#include "engine/transport.h"
#include "mixer/mixer_params.h"

namespace {

constexpr std::int32_t kTracks = 48;
constexpr std::uint32_t kCycleFrames = 1024;
constexpr std::int32_t kRate = 48000;

void SetUpTrack(std::int32_t channel) {
    std::int32_t* p = mixerEngineParams[channel];
    const std::int32_t frequencies[5] = {13, 33, 103, 133, 193};
    for (std::int32_t band = 1; band <= 5; ++band) {
        p[EqBandParam(band)] = 9;
        p[EqBandParam(band) + 1] = frequencies[band - 1];
        p[EqBandParam(band) + 2] = band % 2 == 0 ? 18 : 42;  // -6 and +6 dB
    }
    p[kEqParamHighCutFreq] = 193;
    p[kEqParamLowCutFreq] = 13;
    p[kEqParamHighCutOn] = p[kEqParamLowCutOn] = p[kEqParamEqIn] = 1;
    p[kDynParamGateOn] = p[kDynParamCompOn] = 1;
    p[kDynParamGateAttack] = 2;
    p[kDynParamGateRelease] = 20;
    p[kDynParamGateFloor] = 240;
    p[kDynParamGateThreshold] = 200;
    p[kDynParamCompAttack] = 5;
    p[kDynParamCompRelease] = 30;
    p[kDynParamCompRatio] = 2;
    p[kDynParamCompThreshold] = 280;
    p[kDynParamGain] = 330;
}

// A tone that swells and fades, so gates open and close and the compressor works.
std::vector<StereoFrame> TrackSource(std::int32_t track, std::uint32_t frames) {
    std::vector<StereoFrame> out(frames);
    const double hz = 110.0 * (1 + track % 7);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double envelope = 0.5 + 0.5 * std::sin(2 * 3.14159265358979 * i / (kRate / 3.0) + track);
        const double v = 6000000.0 * envelope * std::sin(2 * 3.14159265358979 * hz * i / kRate);
        out[i] = {static_cast<std::int32_t>(v), static_cast<std::int32_t>(-v)};
    }
    return out;
}

void BM_StripProcessingCycle(benchmark::State& state) {
    engineSampleRate = kRate;
    engineStopReason = 0;
    std::int32_t tracks[kTracks];
    for (std::int32_t t = 0; t < kTracks; ++t) {
        tracks[t] = t;
        SetUpTrack(t);
    }
    SetupActiveChannelEqs(tracks, kTracks, nullptr, 0);
    SetupActiveChannelDynamics(tracks, kTracks, nullptr, 0);
    ResetChannelMeters(0);
    constexpr std::uint32_t kSourceFrames = kRate * 2;
    std::vector<std::vector<StereoFrame>> sources;
    for (std::int32_t t = 0; t < kTracks; ++t) sources.push_back(TrackSource(t, kSourceFrames));
    std::vector<StereoFrame> work(kCycleFrames);
    std::uint32_t position = 0;
    for (auto _ : state) {
        for (std::int32_t t = 0; t < kTracks; ++t) {
            // The block out of its source in at most two copies, as the ring copy makes it.
            const std::uint32_t first = std::min(kCycleFrames, kSourceFrames - position);
            std::memcpy(work.data(), sources[t].data() + position, first * sizeof(StereoFrame));
            std::memcpy(work.data() + first, sources[t].data(), (kCycleFrames - first) * sizeof(StereoFrame));
            stripBlock = {work.data(), kCycleFrames, kCycleFrames * 8, position, t};
            ProcessChannelEq(t, kEqParamEqIn);
            ProcessChannelDynamics(t);
            benchmark::DoNotOptimize(work.data());
        }
        position = (position + kCycleFrames) % kSourceFrames;
    }
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(kCycleFrames) / kRate,
                                                      benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_StripProcessingCycle)->Unit(benchmark::kMicrosecond);

void BM_StripBytesBound(benchmark::State& state) {
    constexpr std::size_t kBlock = kCycleFrames * sizeof(StereoFrame);
    static std::vector<std::vector<StereoFrame>> sources(kTracks, std::vector<StereoFrame>(kRate * 2));
    std::vector<StereoFrame> work(kCycleFrames), pass(kCycleFrames);
    std::uint32_t position = 0;
    for (auto _ : state) {
        for (std::int32_t t = 0; t < kTracks; ++t) {
            std::memcpy(work.data(), sources[t].data() + position, kBlock);
            std::memcpy(pass.data(), work.data(), kBlock);
            std::memcpy(work.data(), pass.data(), kBlock);
            benchmark::DoNotOptimize(work.data());
        }
        position = (position + kCycleFrames) % (kRate * 2 - kCycleFrames);
    }
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(kCycleFrames) / kRate,
                                                      benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_StripBytesBound)->Unit(benchmark::kMicrosecond);

}  // namespace
