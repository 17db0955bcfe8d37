// One mix cycle's effect calls for 48 channels at 1024 frames: the LADSPA
// "Stereo Amplifier" as a DirectX patch on each (graph, conversions and the
// plug-in), beside a native gain module on each. Counters: microseconds per
// cycle (the time column) and the multiple of real time at 48 kHz.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/com/object.h"
#include "platform/fs/registry.h"
#include "platform/media/ladspa/ladspa_filters.h"
#include "platform/media/media_layer.h"
#include "plugins/directx/directx_host.h"
#include "plugins/fx_modules.h"
#include "session/session_file.h"

namespace {

namespace fs = std::filesystem;

// The two benchmarks share one loop over 48 stereo buffers and differ in the module index and slot
// they hand to CallFxProcessBuffer. bench() builds the shared state on first use: it prepares a
// private plug-in folder and registry file, starts the host, then adds, sets and starts one patch
// per channel before it registers the native gain. Arguments travel largely through the global
// fxCallBlock, so its fields have to be filled before each host call and results copied out before
// the next one.
constexpr std::int32_t kChannels = 48;
constexpr std::int32_t kFrames = 1024;
// The table's last index, at the far end from the low ones below fxModuleCount that bench()
// searches by name.
constexpr FxModuleIndex kNativeGain = kMaxFxModules - 1;

// ready says that set-up was tried, not that it worked: a failure shows as amp still at -1 or as
// fewer than kChannels slots.
struct Bench {
    FxModuleIndex amp = -1;
    std::vector<std::int32_t> slots;
    std::vector<std::vector<StereoFrame>> buffers;
    bool ready = false;
};

// A native gain module's processing: Q16 gain per instance, as modules write it.
void NativeGain(std::int32_t, void* buffer) {
    auto* f = static_cast<StereoFrame*>(buffer);
    // A frame is two 32-bit samples, 8 bytes. 32768 is 0.5 in Q16; the product needs 64 bits, as
    // 500000 * 32768 overflows 32. The shift rounds down: 5 gives 2, -5 gives -3.
    for (std::int32_t i = 0; i < fxCallBlock.bufferBytes / 8; ++i)
        f[i] = StereoFrame{static_cast<std::int32_t>((std::int64_t{f[i].left} * 32768) >> 16),
                           static_cast<std::int32_t>((std::int64_t{f[i].right} * 32768) >> 16)};
}

Bench& bench() {
    static Bench b;
    if (b.ready) return b;
    b.ready = true;
    const fs::path folder = fs::temp_directory_path() / ("zv_bench_dx_" + std::to_string(getpid()));
    fs::create_directories(folder / "ladspa");
    std::error_code ec;
    // A link can be made even when its target does not exist, and ec keeps a failure from
    // throwing.
    fs::create_symlink("/usr/lib/ladspa/amp.so", folder / "ladspa" / "amp.so", ec);
    setenv("LADSPA_PATH", (folder / "ladspa").c_str(), 1);
    plat::setRegistryFile((folder / "Registry.zvreg").string());
    plat::comInitialize();
    sessionSampleRate = 48000;
    fxModuleCount = 0;
    fxCallBlock.maxBufferBytes = kFxMaxBufferBytes;
    fxCallBlock.channels = 2;
    InitDirectXHost();
    for (std::int32_t m = 0; m < fxModuleCount; ++m)
        if (std::string(fxModules.displayName[m]) == "Stereo Amplifier") b.amp = m;
    if (b.amp < 0) return b;
    for (std::int32_t c = 0; c < kChannels; ++c) {
        fxCallBlock.cmdArg0 = 4;
        fxCallBlock.cmdArg1 = c;
        AddDirectXPatch(b.amp);
        // Copied at once, because the same call block is refilled below to start the patch.
        const std::int32_t slot = fxCallBlock.newInstance;
        void* p = nullptr;
        // The slot is tested before it indexes dxPatches. A channel that fails is left out of
        // slots, and the short count makes Cycle skip the DirectX run.
        if (slot < 0 || plat::failed(dxPatches[slot].filter->queryInterface(plat::PluginControls::kIid, &p))) continue;
        static_cast<plat::PluginControls*>(p)->setControlValue(0, 0.5f);
        static_cast<plat::PluginControls*>(p)->release();
        fxCallBlock.cmdArg0 = slot;
        fxCallBlock.cmdArg1 = 4;
        StartDirectXPatch();
        b.slots.push_back(slot);
    }
    fxModules.kind[kNativeGain] = kFxNative;
    fxModules.processEntry[kNativeGain] = NativeGain;
    // Sized for the largest call allowed; the cycle uses the first kFrames frames.
    b.buffers.assign(kChannels, std::vector<StereoFrame>(kFxMaxBufferBytes / 8));
    for (auto& buffer : b.buffers)
        for (std::int32_t i = 0; i < kFrames; ++i) buffer[std::size_t(i)] = StereoFrame{i * 1001 - 500000, 400000 - i * 777};
    // This removes the link, not the plug-in it points to.
    fs::remove_all(folder, ec);
    return b;
}

void Cycle(benchmark::State& state, bool directX) {
    Bench& b = bench();
    if (directX && std::int32_t(b.slots.size()) != kChannels) {
        state.SkipWithError("the LADSPA example plug-ins (ladspa-sdk) are missing");
        return;
    }
    for (auto _ : state) {
        for (std::int32_t c = 0; c < kChannels; ++c) {
            fxCallBlock.bufferBytes = kFrames * 8;
            fxCallBlock.bytesPerSample = 4;
            if (directX) CallFxProcessBuffer(b.amp, b.slots[std::size_t(c)], b.buffers[std::size_t(c)].data());
            else CallFxProcessBuffer(kNativeGain, 100 + c, b.buffers[std::size_t(c)].data());
        }
        benchmark::ClobberMemory();
    }
    // Cycles a second times the cycle's length in seconds: the multiple of real time.
    state.counters["x_realtime_48k"] =
        benchmark::Counter(double(kFrames) / 48000.0, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DirectXStereoAmplifier48Patches(benchmark::State& state) { Cycle(state, true); }
void BM_NativeGain48Patches(benchmark::State& state) { Cycle(state, false); }

}  // namespace

BENCHMARK(BM_DirectXStereoAmplifier48Patches)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NativeGain48Patches)->Unit(benchmark::kMicrosecond);
