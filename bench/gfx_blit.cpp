// Full-screen blits: a 32-bit back buffer to a window, the 24-bit DIB back
// buffers of the views converted onto 32-bit window surfaces, and an XOR blit.

#include <benchmark/benchmark.h>

#include <memory>

#include "platform/gfx/gfx.h"

namespace {

using namespace plat;

// Each case times nothing but bitBlt, from a memory DC holding a grey 1920 x 1080 bitmap to a
// window DC over a surface in memory. Screens builds both ends before the timed loop; its
// arguments pick the source format, and the raster operation passed to run() picks copy or XOR.
constexpr std::int32_t kW = 1920, kH = 1080;

struct Screens {
    std::shared_ptr<Surface> window = std::make_shared<Surface>(kW, kH, 0);
    // The callback captures its own shared pointer, so the surface lives as long as the callback
    // does.
    DcH windowDc = createWindowDc(1, [s = window] { return DcTarget{s, Point{0, 0}, Rect{0, 0, kW, kH}}; });
    DcH memDc = createCompatibleDc(kNoHandle);
    BitmapH bitmap;

    // bits counts only for a DIB section and is ignored otherwise.
    explicit Screens(std::uint16_t bits, bool dib) {
        bitmap = dib ? createDibSection(DibHeader{kW, kH, bits}) : createCompatibleBitmap(kNoHandle, kW, kH);
        selectObject(memDc, bitmap);
        BrushH b = createSolidBrush(rgb(60, 60, 60));
        fillRect(memDc, Rect{0, 0, kW, kH}, b);
        deleteObject(b);
    }
    ~Screens() {
        deleteDc(windowDc);
        // The DC goes first, so the bitmap is no longer selected when it is deleted.
        deleteDc(memDc);
        deleteObject(bitmap);
    }
};

void run(benchmark::State& state, Screens& s, std::uint32_t rop) {
    for (auto _ : state) {
        bitBlt(s.windowDc, 0, 0, kW, kH, s.memDc, 0, 0, rop);
        benchmark::DoNotOptimize(s.window->pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(kW) * kH);
    // Bytes are those written to the window, 4 a pixel, even when the source has 3.
    state.SetBytesProcessed(state.iterations() * std::int64_t(kW) * kH * 4);
}

void FullScreenBlit32(benchmark::State& state) {
    Screens s(32, false);
    run(state, s, kSrcCopy);
}
BENCHMARK(FullScreenBlit32)->Unit(benchmark::kMillisecond);

void FullScreenBlit24To32(benchmark::State& state) {
    Screens s(24, true);
    run(state, s, kSrcCopy);
}
BENCHMARK(FullScreenBlit24To32)->Unit(benchmark::kMillisecond);

void FullScreenXorBlit32(benchmark::State& state) {
    Screens s(32, false);
    run(state, s, kSrcInvert);
}
BENCHMARK(FullScreenXorBlit32)->Unit(benchmark::kMillisecond);

}  // namespace
