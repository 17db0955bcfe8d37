// A remote station's share of its host's meter pass: the 72 level messages
// of one pass (66 channels, 6 aux masters) drawn with the Full mixer's 66
// strips, the Zoom mixer's visible strips, the Exploded and the Wide mixer
// shown, on a 2560-pixel desktop. "period_share" is the pass as a share of
// the host meter thread's 12 ms period, in which the next pass arrives.
#include <benchmark/benchmark.h>

#include "bench/bench_program.h"

#include <chrono>
#include <cstdlib>

#include "app/program_resources.h"
#include "app/startup.h"
#include "engine/meter_collection.h"
#include "engine/meters.h"
#include "mixer/mixer_params.h"
#include "mixer/mixer_views.h"
#include "platform/ui/metrics.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "sync/stations.h"

namespace {

bool Started() { return StartedWithMixers() && explodedMixerView.hwnd != 0 && wideMixerView.hwnd != 0; }

void Show(MixerViewState& view, std::int32_t x, std::int32_t width) {
    plat::setWindowPos(view.hwnd, 0, x, 0, width, 1300, plat::kPosNoZOrder | plat::kPosNoActivate);
    plat::showWindow(view.hwnd, plat::kShowShow);
}

void BM_RemoteMeterPass72(benchmark::State& state) {
    if (!Started()) {
        state.SkipWithError("the program did not start");
        return;
    }
    Show(fullMixerView, 0, fullMixerView.stripOriginX + 66 * fullMixerStripWidth + 8);
    LayoutFullMixer(nullptr);
    Show(zoomMixerView, 0, zoomMixerView.stripOriginX + 12 * zoomMixerStripWidth + 8);
    LayoutZoomMixer(nullptr);
    BuildFullMixerStrips();
    BuildZoomMixerStrips();
    Show(explodedMixerView, 1300, 400);
    LayoutExplodedMixer();
    Show(wideMixerView, 1800, 400);
    LayoutWideMixer(nullptr);
    stationMode = kStationRemote;
    meterPeakHoldMode = 20;
    std::int32_t pass = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (std::int32_t m = 0; m < kMeterCount; ++m) {
            // Levels that move every pass, sides apart on odd meters, so bars and markers are all redrawn.
            const std::int32_t full = (pass * 7 + m * 3) % 102, step = (pass * 13 + m * 5) % 254;
            const std::int32_t words[6] = {full, full + (m & 1), step, step + (m & 1), (pass + m) % 50 == 0, 0};
            if (m < 66) DrawRemoteChannelMeter(m, words);
            else DrawRemoteAuxMasterMeter(m, words);
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++pass;
    }
    state.counters["period_share"] = benchmark::Counter(seconds / 0.012 / static_cast<double>(state.iterations()));
    stationMode = kStationOff;
}
BENCHMARK(BM_RemoteMeterPass72)->Unit(benchmark::kMillisecond);

}  // namespace
