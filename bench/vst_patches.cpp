// One mix cycle's effect calls for 48 channels at 1024 frames through the VST
// host: the tests' own effect plug-in at half gain as a patch on each (the
// conversions into float channels and back, and the plug-in). Counters:
// microseconds per cycle (the time column) and the multiple of real time at 48 kHz.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "app/program_resources.h"
#include "plugins/fx_modules.h"
#include "plugins/vst/vst_host.h"
#include "session/session_file.h"

namespace {

constexpr std::int32_t kChannels = 48;
constexpr std::int32_t kFrames = 1024;

struct Bench {
    std::vector<std::int32_t> slots;
    std::vector<std::vector<StereoFrame>> buffers;
    bool ready = false;
};

Bench& bench() {
    static Bench b;
    if (b.ready) return b;
    b.ready = true;
#ifdef ZV_VST_FIXTURE
    sessionSampleRate = 48000;
    // No folder to scan: the one module is entered here.
    std::snprintf(vstPlugInsFolder, sizeof vstPlugInsFolder, "Z:\\nonexistent_vst_folder\\");
    fxModuleCount = 0;
    InitVstHost();
    fxModuleCount = 1;
    std::snprintf(fxModules.fileName[0], sizeof fxModules.fileName[0], "%s", ZV_VST_FIXTURE);
    std::snprintf(fxModules.displayName[0], sizeof fxModules.displayName[0], "Fx");
    fxModules.kind[0] = kFxVst;
    fxCallBlock.maxBufferBytes = kFxMaxBufferBytes;
    fxCallBlock.channels = 2;
    for (std::int32_t c = 0; c < kChannels; ++c) {
        fxCallBlock.cmdArg0 = 4;
        fxCallBlock.cmdArg1 = c;
        AddVstPatch(0);
        const std::int32_t slot = fxCallBlock.newInstance;
        if (slot < 0) continue;
        vstPatches[slot].effect->setParameter(vstPatches[slot].effect, 0, 0.5f);
        fxCallBlock.cmdArg0 = slot;
        fxCallBlock.cmdArg1 = 4;
        StartVstPatch();
        b.slots.push_back(slot);
    }
#endif
    b.buffers.assign(kChannels, std::vector<StereoFrame>(kFxMaxBufferBytes / 8));
    for (auto& buffer : b.buffers)
        for (std::int32_t i = 0; i < kFrames; ++i) buffer[std::size_t(i)] = StereoFrame{i * 1001 - 500000, 400000 - i * 777};
    return b;
}

void BM_VstEffect48Patches(benchmark::State& state) {
    Bench& b = bench();
    if (std::int32_t(b.slots.size()) != kChannels) {
        state.SkipWithError("the tests' VST plug-in was not built beside the benchmarks");
        return;
    }
    for (auto _ : state) {
        for (std::int32_t c = 0; c < kChannels; ++c) {
            fxCallBlock.bufferBytes = kFrames * 8;
            fxCallBlock.bytesPerSample = 4;
            CallFxProcessBuffer(0, b.slots[std::size_t(c)], b.buffers[std::size_t(c)].data());
        }
        benchmark::ClobberMemory();
    }
    // Cycles a second times the cycle's length in seconds: the multiple of real time.
    state.counters["x_realtime_48k"] =
        benchmark::Counter(double(kFrames) / 48000.0, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_VstEffect48Patches)->Unit(benchmark::kMicrosecond);
