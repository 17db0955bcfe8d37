// One step of the meter thread over all 72 meters (48 tracks, 6 returns, 12
// outputs, 6 aux masters), each with eight due records to take and combine,
// against its 12 ms period. "period_share" is the step as a share of it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "engine/engine_preparation.h"
#include "engine/meter_collection.h"
#include "engine/meters.h"
#include "engine/transport.h"
#include "mixer/mixer_params.h"

namespace {

// Each iteration publishes eight records to every meter queue with the clock paused, moves the
// play cursor past them, then times one DrawPlayMeters call that takes them. SetList fills the
// channel lists with 0 to count - 1 and a closing -1, so a list needs room for count + 1 entries.
// The engine state is set to playing for the run and back to idle after it.
void SetList(std::int32_t* list, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) list[i] = i;
    list[count] = -1;
}

void BM_MeterStep72x8(benchmark::State& state) {
    InitMixer();
    engineSampleRate = 48000;
    engineState = kEngineMtPlay;
    engineRunning = 1;
    SetList(activePlayTracks, 48);
    SetList(returnList, 6);
    SetList(outputList, 12);
    SetList(auxBusList, 6);
    ResetChannelMeters(0);
    std::uint32_t position = 1;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (std::int32_t m = 0; m < kMeterCount; ++m) {
            MeterBlockQueue& q = meterQueues[m];
            for (std::uint32_t r = 0; r < 8; ++r) {
                const std::int32_t record[8] = {static_cast<std::int32_t>(position + r * meterBlockFrames),
                                                static_cast<std::int32_t>(r * 11 % 102), 50, static_cast<std::int32_t>(r * 29 % 254), 100, 0, 0, 4000};
                PublishQueueRecord(q.blocks[0].words, kMeterQueueBytes, q.writeOffset, &q.readOffset, record, 8);
            }
        }
        position += 8 * meterBlockFrames;
        // With blocks of B frames the first round's records start at 1 to 1 + 7B and the cursor
        // lands on 8B, so all eight are due.
        playCursor = position - 1;
        state.ResumeTiming();
        // A clock of its own, because the share below needs the seconds as a number.
        const auto start = std::chrono::steady_clock::now();
        DrawPlayMeters();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // The mean step over 0.012 s: a step of 1.2 ms gives 0.1.
    state.counters["period_share"] = benchmark::Counter(seconds / 0.012 / static_cast<double>(state.iterations()));
    engineState = kEngineIdle;
    engineRunning = 0;
}
BENCHMARK(BM_MeterStep72x8)->Unit(benchmark::kMicrosecond);

}  // namespace
