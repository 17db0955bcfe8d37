// Time-code conversions as the display, clock and time-code threads run them,
// and re-timing a full tempo map.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "app/preferences.h"
#include "session/byte_order.h"
#include "session/session_file.h"
#include "sync/tempo_map.h"
#include "sync/time_formats.h"

namespace {

// One SamplesToSmpte and its SmpteToSamples back, over positions spread from
// start to start + span; the counter gives the frame search's steps above its
// pulled-down estimate, over the same positions.
void roundTrip(benchmark::State& state, FrameRateCode code, std::uint32_t start, std::uint32_t span) {
    StoreFrameRateCode(code);
    constexpr std::uint32_t kRate = 48000;
    std::uint32_t i = 0;
    for (auto _ : state) {
        const std::uint32_t s = start + (i++ * 7919u) % span;
        SmpteTime t{};
        SamplesToSmpte(s, kRate, &t, 0);
        benchmark::DoNotOptimize(SmpteToSamples(t, kRate));
    }
    std::uint64_t steps = 0;
    constexpr std::uint32_t kProbes = 10000;
    for (std::uint32_t k = 0; k < kProbes; ++k) {
        SmpteTime t{};
        SamplesToSmpte(start + (k * 7919u) % span, kRate, &t, 0);
        const std::uint64_t estimate = std::uint64_t(t.totalFrames) * kRate / 30 * 1000 / 999;
        steps += FramesToSamples(t.totalFrames, kRate) - estimate;
    }
    state.counters["steps"] = double(steps) / kProbes;
    StoreFrameRateCode(1);
}

void BM_SmpteRoundTrip2997DropFrame(benchmark::State& state) { roundTrip(state, 4, 0, 48000u * 7200); }
BENCHMARK(BM_SmpteRoundTrip2997DropFrame);

void BM_SmpteRoundTripPullDownNearTheEnd(benchmark::State& state) {
    roundTrip(state, 3, 0xF0000000u - 48000u * 60, 48000u * 60);
}
BENCHMARK(BM_SmpteRoundTripPullDownNearTheEnd);

void BM_RetimeFullTempoMap(benchmark::State& state) {
    sessionSampleRate = 44100;
    ResetTempoMap();
    std::vector<std::uint8_t> rows(500 * 36);
    for (std::int32_t r = 0; r < 500; ++r) {
        const std::int32_t w[9] = {0, 0, r, 0, 0, 60000 + r * 500, 3 + r % 5, 4, -1};
        for (std::int32_t k = 0; k < 9; ++k) StoreLe32(rows.data() + 36 * r + 4 * k, std::uint32_t(w[k]));
    }
    TakeTempoMapRows(rows.data(), 500);
    for (auto _ : state) {
        RetimeTempoMap(&tempoSegment);
        benchmark::DoNotOptimize(tempoMap.startSample[499]);
    }
    state.SetLabel(TempoMapRowCount() == 500 ? "500 rows" : "map not full");
}
BENCHMARK(BM_RetimeFullTempoMap)->Unit(benchmark::kMicrosecond);

}  // namespace
