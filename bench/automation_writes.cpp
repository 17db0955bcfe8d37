// A fader write during play at the end of a long list: each control change
// continues from the previous write's index, so its cost is one short walk
// (and, every 200 writes, the list's growth) however long the list is.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "engine/transport.h"
#include "mixer/automation.h"
#include "mixer/mixer_params.h"
#include "session/session_tables.h"

namespace {

void WriteDuringPlay(benchmark::State& state) {
    InitMixer();
    ResetAutomationList(0, 0);
    trackLayer[0] = 0;
    const auto length = static_cast<std::uint32_t>(state.range(0));
    for (std::uint32_t i = 0; i < length; ++i) AppendAutomationEntry(0, 0, i * 64, 0, 106, std::int32_t(i % 400), 0, 400, 1);
    engineRunning = 1;
    std::uint32_t position = length * 64;
    for (auto _ : state) {
        WriteAutomationEntry(0, 0, position, 1, 106, std::int32_t(position % 400), 0, 400);
        position += 64;
    }
    engineRunning = 0;
    state.counters["entries"] = double(automationLists[0][0].count);
    std::free(automationLists[0][0].entries);
    automationLists[0][0] = AutomationList{};
}
BENCHMARK(WriteDuringPlay)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
