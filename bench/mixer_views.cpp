// The mixer views' paint costs on a 2560-pixel desktop: a full repaint of the
// Full mixer's 66 strips (every background and item into the back buffer,
// then the window's paint), the Zoom mixer's visible strips likewise, and one
// fader move's redraw (the four parameter walks, each copying its item to the
// window). The move also reports its share of the Full repaint and of a 60 Hz
// frame.
#include <benchmark/benchmark.h>

#include "bench/bench_program.h"

#include <chrono>
#include <cstdlib>

#include "app/program_resources.h"
#include "app/startup.h"
#include "app/skin_drawing.h"
#include "mixer/mixer_params.h"
#include "mixer/mixer_views.h"
#include "mixer/strip_mixer_views.h"
#include "platform/ui/metrics.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "platform/ui/messages.h"

namespace {

// Times the mixer views by calling their redraw functions directly. Each benchmark checks that the
// program came up, sizes and shows its windows through Show, and only then enters its timed loop.
// The views and the parameter table are globals, so what one benchmark sets stays for the next.
// The full repaint also leaves its mean time in fullRepaintSeconds, which the fader move divides
// by, so the repaint has to be registered, and so run, before it.
bool Started() { return StartedWithMixers(); }

void Show(MixerViewState& view, std::int32_t strips, std::int32_t width, void (*layout)(const plat::Rect*)) {
    plat::setWindowPos(view.hwnd, 0, 0, 0, view.stripOriginX + strips * width + thickFrameWidth, 1300,
                       plat::kPosNoZOrder | plat::kPosNoActivate);
    plat::showWindow(view.hwnd, plat::kShowShow);
    layout(nullptr);
}

// Mean seconds of one Full mixer repaint. It stays 0 when that benchmark was filtered out or
// skipped, and a later run of it overwrites the value.
double fullRepaintSeconds = 0;

// Resets the built kind of every strip to -1 before the rebuild, so each iteration starts from the
// same state instead of from what the previous one left there.
void Repaint(StripViewData& data, void (*rebuild)(std::int32_t, std::int32_t)) {
    for (std::int32_t& kind : data.builtKind) kind = -1;
    rebuild(0, 1);
}

void BM_FullMixerRepaint66Strips(benchmark::State& state) {
    if (!Started()) {
        state.SkipWithError("the program did not start");
        return;
    }
    Show(fullMixerView, 66, fullMixerStripWidth, LayoutFullMixer);
    fullMixerView.firstStrip = 0;
    BuildFullMixerStrips();
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Repaint(fullStripView, RedrawFullMixerStrips);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    fullRepaintSeconds = seconds / static_cast<double>(state.iterations());
    // Read back from the view, so the report shows the count the view holds, not the 66 asked for.
    state.counters["strips"] = fullMixerView.stripCount;
}
BENCHMARK(BM_FullMixerRepaint66Strips)->Unit(benchmark::kMillisecond);

void BM_ZoomMixerRepaintVisibleStrips(benchmark::State& state) {
    if (!Started()) {
        state.SkipWithError("the program did not start");
        return;
    }
    // Integer division drops a strip that would only partly fit beside the frame.
    const std::int32_t strips = (2560 - thickFrameWidth) / zoomMixerStripWidth;
    Show(zoomMixerView, strips, zoomMixerStripWidth, LayoutZoomMixer);
    zoomMixerView.firstStrip = 0;
    BuildZoomMixerStrips();
    for (auto _ : state) Repaint(zoomStripView, RedrawZoomMixerStrips);
    state.counters["strips"] = zoomMixerView.stripCount;
}
BENCHMARK(BM_ZoomMixerRepaintVisibleStrips)->Unit(benchmark::kMillisecond);

void BM_FaderMoveRedraw(benchmark::State& state) {
    if (!Started()) {
        state.SkipWithError("the program did not start");
        return;
    }
    Show(fullMixerView, 66, fullMixerStripWidth, LayoutFullMixer);
    Show(zoomMixerView, 20, zoomMixerStripWidth, LayoutZoomMixer);
    zoomMixerView.scrollY = 3945;
    // Channel 3 is also the first index of the parameter changed and redrawn below.
    SetExplodedMixerChannel(3);
    plat::showWindow(explodedMixerView.hwnd, plat::kShowShow);
    std::int32_t value = 100;
    double seconds = 0;
    for (auto _ : state) {
        // Alternates 300, 100, 300 and so on, so the stored value differs from the last one drawn
        // in every iteration.
        value = value == 100 ? 300 : 100;
        mixerParams[3][106] = value;
        const auto start = std::chrono::steady_clock::now();
        RedrawFullMixerParam(3, 106);
        RedrawZoomMixerParam(3, 106);
        RedrawExplodedMixerParam(3, 106);
        RedrawWideMixerParam(3, 106);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double move = seconds / static_cast<double>(state.iterations());
    // Left out when there is no repaint time to divide by.
    if (fullRepaintSeconds > 0) state.counters["share_of_full_repaint"] = move / fullRepaintSeconds;
    state.counters["share_of_60hz_frame"] = move / (1.0 / 60.0);
}
BENCHMARK(BM_FaderMoveRedraw)->Unit(benchmark::kMicrosecond);

}  // namespace
