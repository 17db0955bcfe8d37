// One whole mix cycle on one core: 48 input tracks with the equaliser and
// dynamics out, every track sending to the six aux busses, their returns and
// twelve outputs each driving its own device pair, 1024 frames at 48 kHz.
// "x_realtime" is how many times faster than real time the cycle runs; the
// first argument is the number of module instances patched into each input,
// the second the spacing of each input's fader entries (0: no automation), so
// the cost of cutting every step at its entries shows beside the plain cycle;
// the third 0 runs the whole strip on every step those entries cut, 1 mixes
// the steps as one block where it can.
// Beside it, the bound of the same run: a copy of exactly the blocks the
// cycle must move, each track's block out of its play ring (from memory) and
// into each of the seven places it is added to (six busses, one output),
// and each output's block into its device ring.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/preferences.h"
#include "engine/engine_buffers.h"
#include "engine/engine_preparation.h"
#include "engine/gain_stages.h"
#include "engine/meter_collection.h"
#include "engine/mix_rings.h"
#include "engine/mix_stages.h"
#include "engine/strip_block.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "mixer/mixer_params.h"
#include "plugins/fx_modules.h"
#include "session/session_file.h"
#include "session/session_tables.h"

namespace {

constexpr std::uint32_t kCycleFrames = 1024;
constexpr std::int32_t kRate = 48000;

// What the entries of the automated cycles move.
enum class Moves { kTrackFaders, kSendsAndSurround, kReturnsMastersOutputs };

void RunMixCycle(benchmark::State& state, std::int32_t instances, std::uint32_t spacing, bool fast, Moves moves) {
    for (std::int32_t d = 0; d < 12; ++d) prefs.waveOutIds[d] = d, prefs.waveInIds[d] = -1;
    sessionSampleRate = kRate;
    engineSampleRate = kRate;
    engineBits = 16;
    preloadCount = 4;
    InitMixer();
    AllocSourceBuffers();
    AllocDeviceBuffers();
    static MtEntry entries[48][2];
    static std::vector<StereoFrame> rings[48];
    for (std::int32_t t = 0; t < 48; ++t) {
        entries[t][0] = MtEntry{};
        entries[t][0].type = 3;
        entries[t][0].end = 0xE0000000;
        entries[t][1].type = -1;
        mtEntryLists[0][t] = entries[t];
        mtEntryCount[0][t] = 1;
        rings[t].assign(kTrackSourceRingBytes / 8, StereoFrame{});
        for (std::size_t i = 0; i < rings[t].size(); ++i)
            rings[t][i] = {static_cast<std::int32_t>((i * 7919u + t) % 4000000u) - 2000000, static_cast<std::int32_t>(i * 31u % 3000000u)};
        trackSourceRings[t].playRing = rings[t].data();
        trackSourceRings[t].playRingEnd = rings[t].data() + rings[t].size();
        std::int32_t* p = mixerStaticParams[t];
        p[74] = 0;
        p[74 + t % 12] = 1;
        for (std::int32_t n = 0; n < 6; ++n) p[45 + 5 * n] = 300, p[46 + 5 * n] = 1;
        p[106] = 300;
        p[104] = 100 + t;
    }
    for (std::int32_t n = 0; n < 6; ++n) mixerStaticParams[48 + n][15 + 2 * n] = 1;
    for (std::int32_t k = 0; k < 12; ++k) {
        mixerStaticParams[54 + k][4] = 0;
        mixerStaticParams[54 + k][4 + k] = 1;
    }
    UpdateOutputSelfAssignFlags();
    PrepareEngineChannels(kCycleFrames, kCycleFrames, 0, 0);
    if (ValidateOutputRouting() != 0) {
        state.SkipWithError("routing refused");
        return;
    }
    // With an argument, that many module instances in each input's pre-fader
    // patch: the host's cost beyond the mix, with a module that scales in place.
    fxModuleCount = instances > 0 ? 1 : 0;
    fxModules.kind[0] = kFxNative;
    fxModules.mainEntry[0] = [](std::int32_t) { return 0; };
    fxModules.processEntry[0] = [](std::int32_t, void* buffer) {
        // The length read once, as a module would: its stores could alias the call block.
        auto* f = static_cast<StereoFrame*>(buffer);
        const std::int32_t frames = fxCallBlock.bufferBytes / 8;
        for (std::int32_t i = 0; i < frames; ++i) f[i] = StereoFrame{f[i].left >> 1, f[i].right >> 1};
    };
    for (std::int32_t t = 0; t < 48; ++t) {
        for (std::int32_t n = 0; n < instances; ++n) prePatchSlots[t][n] = FxPatchSlot{0, 100 + n, -1, nullptr, 1};
        prePatchSlots[t][instances] = FxPatchSlot{-1, -1};
        mixerStaticParams[t][kInParamPreFxSwitch] = instances > 0 ? 1 : 0;
    }
    std::memcpy(mixerEngineParams, mixerStaticParams, sizeof(MixerBank));
    InitLiveStripGains();
    ResetChannelMeters(0);
    engineState = kEngineMtPlay;
    // Entries over a window of the timeline; the run goes back to its start
    // (untimed) when the window is played.
    constexpr std::uint32_t kWindow = 1u << 20;
    for (std::int32_t t = 0; t < 66; ++t) ResetAutomationList(t, 0), trackLayer[t] = 0;
    const auto level = [spacing](std::uint32_t at) { return std::int32_t(200 + at / spacing % 100); };
    for (std::uint32_t at = spacing; spacing != 0 && at < kWindow; at += spacing) {
        switch (moves) {
            case Moves::kTrackFaders:
                for (std::int32_t t = 0; t < 48; ++t) AppendAutomationEntry(0, t, at, 0, 106, level(at), 0, 400, 1);
                break;
            case Moves::kSendsAndSurround:
                // Each input's send levels in turn and its sub level, which only the XY pad outputs use.
                for (std::int32_t t = 0; t < 48; ++t) {
                    AppendAutomationEntry(0, t, at, 0, 45 + 5 * std::int32_t(at / spacing % 6), level(at), 0, 400, 1);
                    AppendAutomationEntry(0, t, at, 0, 99, level(at), 0, 400, 1);
                }
                break;
            case Moves::kReturnsMastersOutputs:
                for (std::int32_t n = 0; n < 6; ++n) {
                    AppendAutomationEntry(0, 48 + n, at, 0, 47, level(at), 0, 400, 1);
                    AppendAutomationEntry(0, 48 + n, at, 0, 5, level(at), 0, 400, 1);
                }
                for (std::int32_t k = 0; k < 12; ++k) AppendAutomationEntry(0, 54 + k, at, 0, 36, level(at), 0, 400, 1);
                break;
        }
    }
    const auto rewind = [] {
        for (std::int32_t t = 0; t < 48; ++t) trackMixPosition[t] = 0;
        for (ChannelMixState& m : channelMix) m.position = 0;
        for (std::uint32_t& p : auxBusPosition) p = 0;
        ChaseAutomation(0);
    };
    rewind();
    automationFastPaths.store(fast);
    std::uint32_t played = 0;
    for (auto _ : state) {
        if ((played += kCycleFrames) >= kWindow) {
            state.PauseTiming();
            rewind();
            played = 0;
            state.ResumeTiming();
        }
        // The disk side keeps every ring nearly full.
        for (std::int32_t t = 0; t < 48; ++t)
            ringWritePos[t].store(RingAdvance(ringReadPos[t], kTrackSourceRingBytes - 8, kTrackSourceRingBytes),
                                  std::memory_order_release);
        MixOneBuffer();
        benchmark::ClobberMemory();
    }
    engineState = kEngineIdle;
    automationFastPaths.store(true);
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kCycleFrames / kRate, benchmark::Counter::kIsRate);
    for (std::int32_t t = 0; t < 48; ++t) mtEntryLists[0][t] = nullptr, mtEntryCount[0][t] = 0;
    for (std::int32_t t = 0; t < 66; ++t) {
        std::free(automationLists[0][t].entries);
        automationLists[0][t] = AutomationList{};
    }
}
void MixCycle(benchmark::State& state) {
    RunMixCycle(state, static_cast<std::int32_t>(state.range(0)), static_cast<std::uint32_t>(state.range(1)),
                state.range(2) != 0, Moves::kTrackFaders);
}
BENCHMARK(MixCycle)
    ->Args({0, 0, 1})
    ->Args({4, 0, 1})
    ->Args({0, 64, 0})
    ->Args({0, 64, 1})
    ->Unit(benchmark::kMicrosecond);

// The same cycle with entries every 64 frames on other stages and strips: the
// first argument 1 moves each input's send levels and sub level, 2 the
// faders of the returns, aux masters and outputs; the second as the third above.
void MixCycleOtherEntries(benchmark::State& state) {
    RunMixCycle(state, 0, 64, state.range(1) != 0,
                state.range(0) == 1 ? Moves::kSendsAndSurround : Moves::kReturnsMastersOutputs);
}
BENCHMARK(MixCycleOtherEntries)->Args({1, 0})->Args({1, 1})->Args({2, 0})->Args({2, 1})->Unit(benchmark::kMicrosecond);

void MixCycleBytesBound(benchmark::State& state) {
    constexpr std::size_t kBlock = kCycleFrames * sizeof(StereoFrame);
    constexpr std::size_t kRingBlocks = kTrackSourceRingBytes / kBlock;
    static std::vector<std::uint8_t> rings(48 * std::size_t{kTrackSourceRingBytes});
    static std::vector<std::uint8_t> work(kBlock), destinations(19 * kBlock), devices(12 * kRingBlocks * kBlock);
    std::size_t turn = 0;
    for (auto _ : state) {
        const std::size_t at = (turn++ % kRingBlocks) * kBlock;
        for (std::size_t t = 0; t < 48; ++t) {
            std::memcpy(work.data(), rings.data() + t * kTrackSourceRingBytes + at, kBlock);
            for (std::size_t d = 0; d < 7; ++d)
                std::memcpy(destinations.data() + (d == 6 ? 6 + t % 12 : d) * kBlock, work.data(), kBlock);
        }
        for (std::size_t k = 0; k < 12; ++k)
            std::memcpy(devices.data() + (k * kRingBlocks) * kBlock + at, destinations.data() + (6 + k) * kBlock, kBlock);
        benchmark::ClobberMemory();
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kCycleFrames / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(MixCycleBytesBound)->Unit(benchmark::kMicrosecond);

}  // namespace
