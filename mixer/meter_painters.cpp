// Meter painting in the mixer views: each side is at most three solid fills
// (dark above the bar, the bar, the marker) and the lamp, never a pixel loop,
// straight into the view's window through the meter thread's DC: it draws 80
// times a second, and the next update repaints whatever a strip paint covered.
#include "mixer/meter_painters.h"

#include "mixer/mixer_params.h"
#include "mixer/mixer_views.h"
#include "mixer/strip_layouts.h"
#include "platform/gfx/brush_pen.h"
#include "platform/gfx/lines_rects.h"
#include "platform/ui/window.h"

namespace {

// Full strips carry their meters where the meter peak zones lie (x 28-32,
// y 475-592; a return's aux master at y 141-258); the Zoom, Exploded and Wide
// strips beside their faders, where the strip layouts put the meter zones.
constexpr MeterColumnGeometry kFullMeter{{28, 31}, 592, 2, 102, 3};
constexpr MeterColumnGeometry kFullAuxMaster{{28, 31}, 258, 2, 102, 3};
constexpr MeterColumnGeometry BesideFader(const strip_layouts::StripLayout& layout, strip_layouts::Point fader) {
    return {{fader.x + 58, fader.x + 68}, fader.y + 31 + layout.faderHitHeight, 9, 254, 4};
}
constexpr MeterColumnGeometry kZoomMeter = BesideFader(strip_layouts::kZoomLayout, strip_layouts::kZoomLayout.fader);
constexpr MeterColumnGeometry kZoomAuxMaster =
    BesideFader(strip_layouts::kZoomLayout, strip_layouts::kZoomLayout.auxFader);
constexpr MeterColumnGeometry kWideMeter = BesideFader(strip_layouts::kWideLayout, strip_layouts::kWideLayout.fader);
constexpr MeterColumnGeometry kWideAuxMaster =
    BesideFader(strip_layouts::kWideLayout, strip_layouts::kWideLayout.auxFader);
// The gain-reduction bar hangs down the right edge of the compressor group.
constexpr GrBarGeometry BesideCompressor(strip_layouts::Point comp) { return {comp.x + 77, comp.y, 6, 88}; }
constexpr GrBarGeometry kZoomGr = BesideCompressor(strip_layouts::kZoomLayout.comp);
constexpr GrBarGeometry kWideGr = BesideCompressor(strip_layouts::kWideLayout.comp);
constexpr GrBarGeometry kNoGr{0, 0, 0, 0};

plat::BrushH Brush(std::int32_t which) {
    static const plat::BrushH brushes[4] = {
        plat::createSolidBrush(plat::rgb(0, 0, 0)), plat::createSolidBrush(plat::rgb(60, 230, 80)),
        plat::createSolidBrush(plat::rgb(250, 210, 40)), plat::createSolidBrush(plat::rgb(255, 50, 40))};
    return brushes[which];
}
constexpr std::int32_t kDark = 0, kLit = 1, kMarker = 2, kLamp = 3;

void Fill(plat::DcH dc, std::int32_t x, std::int32_t top, std::int32_t width, std::int32_t height, std::int32_t brush) {
    if (width <= 0 || height <= 0) return;
    plat::fillRect(dc, plat::Rect{x, top, x + width, top + height}, Brush(brush));
}

std::int32_t Clamp(std::int32_t v, std::int32_t hi) { return v < 0 ? 0 : v > hi ? hi : v; }

MixerViewState* ViewState(std::int32_t view) {
    switch (view) {
        case kMeterViewFull: return &fullMixerView;
        case kMeterViewZoom: return &zoomMixerView;
        case kMeterViewExploded: return &explodedMixerView;
        case kMeterViewWide: return &wideMixerView;
        default: return nullptr;
    }
}

// The strip's origin in the window's client, or false when it is not shown.
bool LocateStrip(std::int32_t view, std::int32_t channel, plat::DcH* dc, std::int32_t* x, std::int32_t* y) {
    const MixerViewState* v = ViewState(view);
    if (v == nullptr || v->hwnd == 0 || channel < 0 || channel >= kMixerChannels) return false;
    // The views give the meter thread a DC of its own; until one is made the window's serves.
    const plat::DcH target = v->meterDc != 0 ? v->meterDc : v->windowDc;
    if (target == 0) return false;
    if ((view == kMeterViewFull ? fullMixerMetersOn : otherMixerMetersOn) == 0) return false;
    if (view == kMeterViewFull && fullMixerRebuilding.load(std::memory_order_acquire) != 0) return false;
    if (view == kMeterViewZoom && zoomMixerRebuilding.load(std::memory_order_acquire) != 0) return false;
    if (!plat::isWindowVisible(v->hwnd)) return false;
    std::int32_t stripX = 0;
    const std::int32_t position = mixerChannelOrderInverse[channel];
    if (view == kMeterViewExploded || view == kMeterViewWide) {
        // One-strip views show the meters of the strip they show.
        if ((view == kMeterViewExploded ? v->channel : v->position) != position) return false;
    } else {
        if (position < v->firstStrip || position >= v->firstStrip + v->stripCount) return false;
        stripX = (position - v->firstStrip) * (view == kMeterViewFull ? fullMixerStripWidth : zoomMixerStripWidth);
    }
    *dc = target;
    *x = v->stripOriginX + stripX;
    *y = v->stripOriginY - v->scrollY;
    return true;
}

// Rows of the strip above the strip area are scrolled away.
bool RowsShown(std::int32_t view, std::int32_t stripTop, std::int32_t top) {
    const MixerViewState* v = ViewState(view);
    return v != nullptr && stripTop + top >= v->stripOriginY;
}

}  // namespace

const MeterColumnGeometry& MeterGeometry(std::int32_t view, std::int32_t row) {
    const bool aux = row == 3;
    if (view == kMeterViewFull) return aux ? kFullAuxMaster : kFullMeter;
    if (view == kMeterViewWide) return aux ? kWideAuxMaster : kWideMeter;
    return aux ? kZoomAuxMaster : kZoomMeter;
}

const GrBarGeometry& GrMeterGeometry(std::int32_t view) {
    if (view == kMeterViewWide) return kWideGr;
    return view == kMeterViewZoom || view == kMeterViewExploded ? kZoomGr : kNoGr;
}

void PaintMeterColumn(plat::DcH dc, std::int32_t x, std::int32_t bottom, const MeterColumnGeometry& g,
                      const MeterSideDraw& side, std::int32_t lineHeight) {
    const std::int32_t step = Clamp(side.step, g.height);
    const std::int32_t top = bottom - g.height + 1;
    Fill(dc, x, top, g.width, g.height - step, kDark);
    Fill(dc, x, bottom - step + 1, g.width, step, kLit);
    const std::int32_t held = Clamp(side.held, g.height);
    if (lineHeight > 0 && held > 0) {
        const std::int32_t rows = lineHeight < held ? lineHeight : held;
        Fill(dc, x, bottom - held + 1, g.width, rows, kMarker);
    }
    Fill(dc, x, top - g.lampHeight, g.width, g.lampHeight, side.clip != 0 ? kLamp : kDark);
}

void PaintGrBar(plat::DcH dc, std::int32_t x, std::int32_t y, const GrBarGeometry& g, std::int32_t pixels) {
    const std::int32_t lit = Clamp(pixels, g.height);
    Fill(dc, x, y, g.width, lit, kMarker);
    Fill(dc, x, y + lit, g.width, g.height - lit, kDark);
}

bool LocateMeterInView(std::int32_t view, std::int32_t meter, plat::DcH* dc, std::int32_t* x, std::int32_t* bottom) {
    if (meter < 0 || meter >= 72) return false;
    const std::int32_t channel = meter < 66 ? meter : 48 + (meter - 66);
    std::int32_t stripY = 0;
    if (!LocateStrip(view, channel, dc, x, &stripY)) return false;
    const MeterColumnGeometry& g = MeterGeometry(view, meter < 66 ? channelKinds[channel] : 3);
    if (!RowsShown(view, stripY, g.bottom - g.height - g.lampHeight + 1)) return false;
    *bottom = stripY + g.bottom;
    return true;
}

void PaintMeterInViews(std::int32_t meter, const MeterSideDraw full[2], const MeterSideDraw other[2],
                       std::int32_t lineHeight) {
    for (std::int32_t view = 0; view < kMeterViewCount; ++view) {
        plat::DcH dc = 0;
        std::int32_t x = 0, bottom = 0;
        if (!LocateMeterInView(view, meter, &dc, &x, &bottom)) continue;
        const std::int32_t channel = meter < 66 ? meter : 48 + (meter - 66);
        const MeterColumnGeometry& g = MeterGeometry(view, meter < 66 ? channelKinds[channel] : 3);
        const MeterSideDraw* sides = view == kMeterViewFull ? full : other;
        // Equal sides are one pass over both columns.
        if (sides[0].step == sides[1].step && sides[0].held == sides[1].held && sides[0].clip == sides[1].clip &&
            g.left[1] == g.left[0] + g.width) {
            MeterColumnGeometry both = g;
            both.width = 2 * g.width;
            PaintMeterColumn(dc, x + g.left[0], bottom, both, sides[0], lineHeight);
            continue;
        }
        for (std::int32_t s = 0; s < 2; ++s) PaintMeterColumn(dc, x + g.left[s], bottom, g, sides[s], lineHeight);
    }
}

void PaintGrMeterInViews(std::int32_t channel, std::int32_t pixels) {
    if (channel < 0 || channel >= 48) return;
    for (std::int32_t view = kMeterViewZoom; view < kMeterViewCount; ++view) {
        plat::DcH dc = 0;
        std::int32_t x = 0, y = 0;
        if (!LocateStrip(view, channel, &dc, &x, &y)) continue;
        const GrBarGeometry& g = GrMeterGeometry(view);
        if (!RowsShown(view, y, g.top)) continue;
        PaintGrBar(dc, x + g.left, y + g.top, g, pixels);
    }
}
