// While the engine is stopped, a dragged gate floor, gate threshold or
// compressor threshold shows as line pairs over the keying track's waveform in
// the MultiTrack and SoundFile views, drawn and taken away with XOR.
#include "mixer/threshold_lines.h"

#include <atomic>

#include "engine/dynamics.h"
#include "engine/transport.h"
#include "mixer/mixer_params.h"
#include "platform/gfx/brush_pen.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/lines_rects.h"
#include "platform/ui/paint.h"
#include "plugins/fx_modules.h"
#include "views/multitrack.h"

// Turns a dynamics parameter into an engine level, then into pixel offsets above and below a
// waveform's centre line, and draws those lines on two views. The first draw after a full erase
// caches each view's geometry, and later draws reuse it until thresholdLinesActive is cleared.
// Each view remembers the rows it has drawn, because XOR removes a line only when the same line is
// drawn again.
std::int32_t thresholdParam = -1;
std::int32_t thresholdLinesActive{};
// Index 0 is the MultiTrack view and index 1 the SoundFile view.
ThresholdLineView thresholdLineViews[2]{};

namespace {

// The lane words of the effect modules' call block, by byte offset.
std::int32_t BlockWord(std::int32_t offset) {
    // Offsets count bytes and the lanes hold 4-byte words, so 364 reads sfLanes[11] and 448 reads
    // mtLanes[12].
    return offset < 400 ? fxCallBlock.sfLanes[(offset - 320) / 4] : fxCallBlock.mtLanes[(offset - 400) / 4];
}

// Starts from an empty view and forgets its drawn rows, so lines still on screen must be erased
// first or they can no longer be removed. Offset 128 lies below both lane arrays, so that window
// is read by name instead of through BlockWord. The valid flag also guards the division by divisor
// in DrawView.
void TakeView(ThresholdLineView& v, std::int32_t windowAt, std::int32_t divisorAt, std::int32_t centreAt,
              std::int32_t secondAt, std::int32_t firstBottomAt, std::int32_t topAt, std::int32_t bottomAt,
              std::int32_t leftAt, std::int32_t rightAt, std::int32_t validAt, std::int32_t scale) {
    v = ThresholdLineView{};
    v.window = static_cast<plat::WindowH>(windowAt == 128 ? static_cast<std::int32_t>(fxCallBlock.mtWindow)
                                                           : BlockWord(windowAt));
    v.divisor = BlockWord(divisorAt);
    v.centre = BlockWord(centreAt);
    v.secondCentre = BlockWord(secondAt);
    v.firstBottom = BlockWord(firstBottomAt);
    v.top = BlockWord(topAt);
    v.bottom = BlockWord(bottomAt);
    v.left = BlockWord(leftAt);
    v.right = BlockWord(rightAt);
    // A waveform scale of 0 has no level to show.
    v.valid = BlockWord(validAt) == 1 && v.window != 0 && v.divisor > 0 && scale != 0 ? 1 : 0;
    v.upper[0] = v.upper[1] = v.lower[0] = v.lower[1] = -1;
}

// Borrows hotRow for the FillFxCallBlock call only and puts it back before the geometry is copied.
// A row of 68 or more leaves hotRow as it was.
void TakeGeometry(std::int32_t keyChannel) {
    const std::int32_t row = FindTrackRow(keyChannel);
    const std::int32_t savedRow = hotTrack.hotRow;
    if (row < 68) hotTrack.hotRow = row;
    FillFxCallBlock(1);
    hotTrack.hotRow = savedRow;
    TakeThresholdLineGeometry();
}

}  // namespace

void TakeThresholdLineGeometry() {
    // SoundFile: window 320, scale 336, divisor 364, centres 368/372, first bottom 376, area 380-392, valid 396.
    TakeView(thresholdLineViews[1], 320, 364, 368, 372, 376, 380, 384, 388, 392, 396, BlockWord(336));
    // MultiTrack: divisor 400, centres 404/408, first bottom 412, lane 416/420, x 424/428, valid 448.
    TakeView(thresholdLineViews[0], 128, 400, 404, 408, 412, 416, 420, 424, 428, 448, fxCallBlock.hotWaveformScale);
}

namespace {

void XorLine(plat::DcH dc, const ThresholdLineView& v, std::int32_t y) {
    plat::moveTo(dc, plat::Point{v.left, y});
    plat::lineTo(dc, plat::Point{v.right, y});
}

template <typename Fn>
void WithXorPen(const ThresholdLineView& v, Fn draw) {
    const plat::DcH dc = plat::getDC(v.window);
    if (dc == 0) return;
    const plat::PenH pen = plat::createPen(plat::kPenSolid, 1, plat::rgb(255, 255, 255));
    const plat::GdiObjectH oldPen = plat::selectObject(dc, pen);
    const int oldMode = plat::setRop2(dc, plat::kRop2XorPen);
    draw(dc);
    // The old pen has to be selected back before ours is deleted, since a pen still selected into
    // a DC must not be deleted.
    plat::setRop2(dc, oldMode);
    plat::selectObject(dc, oldPen);
    plat::deleteObject(pen);
    plat::releaseDC(v.window, dc);
}

void EraseView(ThresholdLineView& v) {
    if (v.valid == 0) return;
    WithXorPen(v, [&v](plat::DcH dc) {
        for (std::int32_t lane = 0; lane < 2; ++lane) {
            if (v.upper[lane] >= 0) XorLine(dc, v, v.upper[lane]);
            if (v.lower[lane] >= 0) XorLine(dc, v, v.lower[lane]);
            // Back to -1, so a second erase draws nothing; another XOR would bring the lines back.
            v.upper[lane] = v.lower[lane] = -1;
        }
    });
}

// Erases the old pair, then draws the new one. With centre 100, divisor 256 and level 5120 the
// offset is 20, giving rows 80 and 120. Rows on or beyond the lane's edges are skipped and stay
// -1. Two different centres mean two lanes, split at firstBottom.
void DrawView(ThresholdLineView& v, std::int32_t level) {
    if (v.valid == 0) return;
    EraseView(v);
    const bool two = v.secondCentre != v.centre;
    WithXorPen(v, [&](plat::DcH dc) {
        for (std::int32_t lane = 0; lane < (two ? 2 : 1); ++lane) {
            const std::int32_t centre = lane == 0 ? v.centre : v.secondCentre;
            const std::int32_t top = lane == 0 || !two ? v.top : v.firstBottom;
            const std::int32_t bottom = two && lane == 0 ? v.firstBottom : v.bottom;
            const std::int32_t offset = level / v.divisor;
            const std::int32_t up = centre - offset, down = centre + offset;
            if (up > top && up < bottom) {
                XorLine(dc, v, up);
                v.upper[lane] = up;
            }
            if (down > top && down < bottom) {
                XorLine(dc, v, down);
                v.lower[lane] = down;
            }
        }
    });
}

std::int32_t EngineLevel(std::int32_t channel, std::int32_t param) {
    const ChannelDynamics& d = channelDynamics[channel];
    if (param == 32) return d.gateFloorLevel;
    if (param == 33) return d.gateThresholdLevel;
    return d.compThresholdLevel;
}

}  // namespace

void DrawDynThresholdLines(std::int32_t channel) {
    if (engineRunning.load(std::memory_order_relaxed) != 0) return;
    if (thresholdParam != 32 && thresholdParam != 33 && thresholdParam != 38) return;
    if (channel < 0 || channel >= 48) return;
    // The key source is one-based: 5 means channel index 4.
    const std::int32_t key = mixerParams[channel][kDynParamKeySource];
    // A key source outside the inputs counts as the channel itself.
    const std::int32_t keyChannel = key >= 1 && key <= 48 ? key - 1 : channel;
    // The keying channel's parameter 1 shifts the value around 320: 500 with a key value of 200
    // becomes 620 before clamping. The sum is 64-bit, so it cannot overflow before it is limited.
    std::int64_t value = std::int64_t{mixerParams[channel][thresholdParam]} + 320 - mixerParams[keyChannel][1];
    const std::int32_t maximum = kindParamMax[kChannelInput][thresholdParam];
    if (value > maximum) value = maximum;
    if (value < 0) value = 0;
    std::atomic_ref<std::int32_t>(mixerEngineParams[channel][thresholdParam])
        .store(static_cast<std::int32_t>(value), std::memory_order_relaxed);
    // Must come after the store and before EngineLevel reads the level.
    ApplyDynamicsValueChange(channel, thresholdParam);
    if (thresholdLinesActive == 0) {
        TakeGeometry(keyChannel);
        thresholdLinesActive = 1;
    }
    const std::int32_t level = EngineLevel(channel, thresholdParam);
    for (ThresholdLineView& v : thresholdLineViews) DrawView(v, level);
}

void EraseDynThresholdLines() {
    if (engineRunning.load(std::memory_order_relaxed) != 0 || thresholdLinesActive == 0) return;
    thresholdLinesActive = 0;
    // With -1 here, DrawDynThresholdLines returns early until a parameter is set again.
    thresholdParam = -1;
    for (ThresholdLineView& v : thresholdLineViews) EraseView(v);
}

// Clears the SoundFile lines only. The active flag and parameter stay, so the next draw reuses the
// cached geometry.
void EraseSfThresholdLines() {
    if (engineRunning.load(std::memory_order_relaxed) != 0 || thresholdLinesActive == 0) return;
    EraseView(thresholdLineViews[1]);
}
