// Callback jitter of the null audio backend in real time: twelve stereo
// outputs at 48 kHz with 1024-frame buffers for ten seconds. Reports the
// mean and worst deviation of the interval between done messages from the
// buffer period, and the worst lateness against each buffer's due time.

#include <benchmark/benchmark.h>

#include "tests/platform/audio/realtime_run.h"

namespace {

void NullBackendCallbackJitter(benchmark::State& state) {
    audiotest::RealtimeResult r;
    for (auto _ : state) r = audiotest::RealtimeRun::run(12, 1024, 48000, 10.0);
    if (!r.opened) state.SkipWithError("the null backend did not open twelve outputs");
    state.counters["callbacks"] = double(r.callbacks);
    state.counters["mean_jitter_us"] = r.meanAbsJitterUs;
    state.counters["max_jitter_us"] = r.maxAbsJitterUs;
    state.counters["max_late_ms"] = r.maxLateMs;
    state.counters["shortfall_frames"] = double(r.shortfall);
}
BENCHMARK(NullBackendCallbackJitter)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
