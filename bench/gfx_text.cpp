// Text drawing: a title strip line through draw-text, and a screenful of list
// rows through text out, in the interface font over a 24-bit back buffer.

#include <benchmark/benchmark.h>

#include <string>

#include "platform/gfx/gfx.h"

namespace {

using namespace plat;

// Three benchmarks draw or measure fixed strings through a TextTarget, which selects a 24-bit
// bitmap and a bold font into a memory DC and frees them afterwards. Each makes its own target
// outside the timed loop, so font creation is not part of the loop's time. The drawing cases
// report characters as items; measuring reports time alone.
struct TextTarget {
    DcH dc = createCompatibleDc(kNoHandle);
    BitmapH bitmap = createDibSection(DibHeader{1920, 1080, 24});
    FontH font = createFont(16, 0, kWeightBold, false, false, kFamilySwiss, "JUX Bold Font");
    TextTarget() {
        selectObject(dc, bitmap);
        selectObject(dc, font);
        setBkMode(dc, kBkTransparent);
        setTextColor(dc, rgb(200, 200, 200));
    }
    ~TextTarget() {
        // The DC is deleted before the bitmap and font that are still selected into it.
        deleteDc(dc);
        deleteObject(bitmap);
        deleteObject(font);
    }
};

void DrawTextTitleLine(benchmark::State& state) {
    TextTarget t;
    const std::string caption =
        "SoundFile  [ Z:\\home\\ann\\sessions\\Live at the Hall\\Audio\\Take 12 Left.wav - 48000 Hz, 24 Bit ]";
    std::int64_t chars = 0;
    for (auto _ : state) {
        Rect r{10, 0, 600, 20};
        benchmark::DoNotOptimize(drawText(t.dc, caption, r, kDtSingleLine | kDtVCenter | kDtPathEllipsis));
        // The whole caption counts, including characters the path ellipsis may drop to fit the
        // 590-pixel width.
        chars += std::int64_t(caption.size());
    }
    state.SetItemsProcessed(chars);
}
BENCHMARK(DrawTextTitleLine)->Unit(benchmark::kMicrosecond);

void TextOutListRows(benchmark::State& state) {
    TextTarget t;
    const std::string row = "Region 0042  00:01:23.456  Take 12 Left.wav  Group 3";
    std::int64_t chars = 0;
    for (auto _ : state) {
        for (std::int32_t y = 0; y < 1080; y += 16) textOut(t.dc, 4, y, row);
        // Rows start at 0, 16 and so on to 1072, which makes 1080 / 16 + 1 = 68; the last runs
        // past the bottom edge.
        chars += std::int64_t(row.size()) * (1080 / 16 + 1);
    }
    state.SetItemsProcessed(chars);
}
BENCHMARK(TextOutListRows)->Unit(benchmark::kMicrosecond);

void MeasureText(benchmark::State& state) {
    TextTarget t;
    const std::string s = "Master Fader Automation Layer 3";
    for (auto _ : state) {
        Size sz;
        getTextExtent(t.dc, s, sz);
        benchmark::DoNotOptimize(sz);
    }
}
BENCHMARK(MeasureText);

}  // namespace
