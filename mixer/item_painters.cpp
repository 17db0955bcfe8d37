// The display-item painters: each restores its item's area from the strip
// background, draws the value into the view's back buffer and copies the area
// to the window, unless a strip rebuild or a batch of redraws does that once.
#include <algorithm>
#include <cstring>

#include "app/locks.h"
#include "app/preferences.h"
#include "app/skin_drawing.h"
#include "mixer/mixer_params.h"
#include "mixer/mixer_view_frame.h"
#include "mixer/strip_mixer_views.h"
#include "mixer/value_scaling.h"
#include "platform/gfx/blit.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/lines_rects.h"
#include "platform/gfx/text.h"

namespace {

// Draws a mixer strip's changing parts: switches, faders, sliders, pan pads, value texts, labels
// and gain bars. The callers' choice of item, view, strip and channel reaches the painters through
// the shared mixerDraw state, so those fields must be set before a painter is called. Public
// painters hand a drawing lambda to PaintItem, which runs Begin, the lambda and Finish in that
// order. Sprites are written through the back buffer's bitmap description and text through the
// view's back DC, and Finish copies from that same DC, so both have to lead to one bitmap.
struct Painting {
    MixerViewFrame frame;
    std::int32_t xOffset;
    const MixerDisplayItem& item;
    std::int32_t value;
};

// An inverted range yields lo instead of a value that depends on which bound is tested first.
std::int32_t Clamp(std::int32_t v, std::int32_t lo, std::int32_t hi) {
    if (hi < lo) return lo;
    return v < lo ? lo : v > hi ? hi : v;
}

// An index outside the parameter table reads as 0, so an item without a valid channel or parameter
// still paints, with 0 as its value.
std::int32_t ShownValue() {
    const std::int32_t c = mixerDraw.drawChannel, p = mixerDraw.currentItem.param;
    if (c < 0 || c >= kMixerChannels || p < 0 || p >= kChannelParams) return 0;
    return mixerParams[c][p];
}

// Steps 1 and 2 of every painter. A strip position the back buffer does not
// hold (left of the first strip or past its capacity) paints nothing.
bool Begin(MixerViewFrame& frame, std::int32_t& xOffset, bool restore) {
    if (!FrameOfWindow(mixerDraw.drawView, frame)) return false;
    const MixerBackBuffer& back = *frame.back;
    if (back.bitmap == 0 || back.info.bits == nullptr) return false;
    xOffset = 0;
    // Only Full and Zoom hold several strips side by side in one buffer. With firstStrip 8 and
    // drawStrip 10 the slot is 2, so the item shifts right by two strip widths; the other views
    // keep offset 0.
    if (frame.id == kMixerFull || frame.id == kMixerZoom) {
        const std::int32_t slot = mixerDraw.drawStrip - frame.view->firstStrip;
        if (slot < 0 || slot >= back.capacity) return false;
        xOffset = slot * frame.stripWidth;
    }
    const MixerDisplayItem& item = mixerDraw.currentItem;
    // Item edges are inclusive, so right equal to the width is already one pixel too far.
    // Rejecting the whole item here keeps the copy below within the buffer's edges.
    if (xOffset + item.right >= back.info.width || item.bottom >= back.info.height || item.left < 0 || item.top < 0)
        return false;
    // The source position leaves out xOffset because the background bitmap holds a single strip,
    // while the destination needs it.
    if (restore && mixerDraw.stripBuildInProgress == 0) {
        const BitmapDescription& bg = StripBackground(frame.skinLook, mixerDraw.drawKind);
        CopyBitmapRect(&frame.back->info, xOffset + item.left, item.top, item.right - item.left + 1,
                       item.bottom - item.top + 1, &bg, item.left, item.top);
    }
    return true;
}

// Step 4: the area to the window, from the first visible row when part of it
// lies above the view's scroll.
void Finish(const MixerViewFrame& frame, std::int32_t xOffset) {
    // The item is already in the back buffer at this point; only the copy to the window is left to
    // whoever runs the batch.
    if (mixerDraw.redrawBatchDepth > 0) return;
    const MixerViewState& view = *frame.view;
    if (view.windowDc == 0 || view.backDc == 0) return;
    const MixerDisplayItem& item = mixerDraw.currentItem;
    const std::int32_t width = item.right - item.left + 1;
    std::int32_t height = item.bottom - item.top + 1;
    const std::int32_t d = item.top - view.scrollY;
    std::int32_t srcY = item.top, destY = view.stripOriginY + d;
    // With top 40, scrollY 50 and height 20, d is -10: the copy starts at buffer row 50, lands on
    // stripOriginY and keeps 10 rows. An item wholly above the scroll ends with no rows and is
    // dropped.
    if (d < 0) {
        srcY = view.scrollY;
        destY = view.stripOriginY;
        height += d;
        if (height <= 0) return;
    }
    const std::int32_t destX = view.stripOriginX + xOffset + item.left;
    BlitLocked(view.windowDc, destX, destY, width, height, view.backDc, xOffset + item.left, srcY, plat::kSrcCopy);
    // The hot-strip frame lives on the window only: an item reaching the strip's
    // edge columns would cut a gap into it.
    if (frame.id != kMixerFull && frame.id != kMixerZoom) return;
    const StripViewData& data = frame.id == kMixerFull ? fullStripView : zoomStripView;
    // xOffset was built as slot times strip width, so the division gives the slot back. Only the
    // strip that carries the frame needs its edges repaired.
    if (frame.stripWidth <= 0 || data.frameSlot.load() != xOffset / frame.stripWidth) return;
    const plat::Rect area{destX, destY, destX + width, destY + height};
    const std::int32_t x = view.stripOriginX + xOffset;
    // The frame's sides are two pixels wide, at the strip's first and last columns. Each is cut
    // down to the area just copied, so an item in the middle of the strip gives left >= right and
    // fills nothing.
    for (std::int32_t barLeft : {x, x + frame.stripWidth - 2}) {
        const plat::Rect bar{std::max(barLeft, area.left), area.top, std::min(barLeft + 2, area.right), area.bottom};
        if (bar.left < bar.right) plat::fillRect(view.windowDc, bar, hotChannelBrush);
    }
}

// A negative limit means the sprite's own size; a smaller limit crops it from the right and
// bottom. An index outside the sprite table draws nothing.
void Sprite(const MixerViewFrame& frame, std::int32_t sprite, std::int32_t x, std::int32_t y, std::int32_t maxWidth,
            std::int32_t maxHeight) {
    if (sprite < 0 || sprite >= skin::kSpriteCount) return;
    const BitmapDescription& s = skinBitmaps.spriteInfo[sprite];
    const std::int32_t w = maxWidth >= 0 && maxWidth < s.width ? maxWidth : s.width;
    const std::int32_t h = maxHeight >= 0 && maxHeight < s.height ? maxHeight : s.height;
    CopyBitmapRect(&frame.back->info, x, y, w, h, &s, 0, 0);
}

// The painters' shared body: begin, draw, finish.
template <typename Draw>
void PaintItem(Draw draw, bool restore = true) {
    // When Begin fails, neither drawing nor copying happens. A lambda that returns early only ends
    // the drawing: Finish still runs, and the restored background reaches the window.
    MixerViewFrame frame{};
    std::int32_t xOffset = 0;
    if (!Begin(frame, xOffset, restore)) return;
    draw(frame, xOffset, mixerDraw.currentItem);
    Finish(frame, xOffset);
}

// Works in thousandths of a pixel per unit to stay in integers. For 100 pixels and a range of 0 to
// 127, value 64 gives 787 * 64 / 1000 = 50. The maximum is answered separately because truncation
// would leave it at 99, one pixel short of drawRight.
std::int32_t SliderX(const MixerDisplayItem& it, std::int32_t v, std::int32_t lo, std::int32_t hi) {
    if (v >= hi) return it.drawRight;
    const std::int32_t span = hi - lo != 0 ? hi - lo : 1;
    return it.drawLeft + (it.drawRight - it.drawLeft) * 1000 / span * v / 1000;
}

// The vertical counterpart of SliderX: larger values move up, so the distance is taken off
// drawBottom and the maximum sits exactly on drawTop.
std::int32_t SliderY(const MixerDisplayItem& it, std::int32_t v, std::int32_t lo, std::int32_t hi) {
    if (v >= hi) return it.drawTop;
    const std::int32_t span = hi - lo != 0 ? hi - lo : 1;
    return it.drawBottom - (it.drawBottom - it.drawTop) * 1000 / span * v / 1000;
}

// The no-prefix flag makes an ampersand in a label print as itself instead of underlining the next
// character.
void Text(const MixerViewFrame& frame, plat::Rect r, const char* text, std::uint32_t format) {
    if (text == nullptr || text[0] == '\0') return;
    plat::drawText(frame.view->backDc, text, r, format | plat::kDtNoPrefix);
}

// Turns inclusive item edges into a rectangle with exclusive right and bottom: left 10 and right
// 19 become 10 to 20, ten pixels wide.
plat::Rect AreaRect(const MixerDisplayItem& it, std::int32_t xOffset) {
    return plat::Rect{xOffset + it.left, it.top, xOffset + it.right + 1, it.bottom + 1};
}

// For label items the maximum field is no limit but an offset added to the channel number. An
// index outside the table gives an empty text, which the callers skip.
const char* LabelOf(const MixerDisplayItem& it) {
    const std::int32_t index = mixerDraw.drawChannel + it.maximum;
    if (index < 0 || index >= kChannelLabels) return "";
    return channelLabels[index];
}

}  // namespace

void DrawSwitchItem() {
    PaintItem([](const MixerViewFrame& frame, std::int32_t xOffset, const MixerDisplayItem& it) {
        // Both early returns leave the bare background as the picture: a minimum of -1 marks an
        // item with no sprite to show, and a value equal to the minimum is the switch's resting
        // state.
        if (it.minimum == -1) return;
        if (ShownValue() == it.minimum) return;
        Sprite(frame, it.sprite, xOffset + it.drawLeft, it.drawTop, it.drawRight - it.drawLeft + 1,
               it.drawBottom - it.drawTop + 1);
    });
}

void DrawFaderItem() {
    PaintItem([](const MixerViewFrame& frame, std::int32_t xOffset, const MixerDisplayItem& it) {
        const std::int32_t v = Clamp(ShownValue(), it.minimum, it.maximum);
        // ValueToPixel's result counts upwards from drawBottom. The maximum goes straight to
        // drawTop and does not depend on that conversion's rounding.
        const std::int32_t y = v >= it.maximum ? it.drawTop : it.drawBottom - ValueToPixel(it, v);
        Sprite(frame, it.sprite, xOffset + it.drawLeft, y, -1, -1);
    });
}

// Nodes 1, 2 and 4 move; 0, 3 and 5 are fixed. Only the Exploded mixer edits them.
void DrawTaperNodesItem() {
    MixerViewFrame frame{};
    // The view is checked before PaintItem, since a check inside the lambda would come after the
    // background had been restored over the item.
    if (!FrameOfWindow(mixerDraw.drawView, frame) || frame.id != kMixerExploded) return;
    PaintItem([](const MixerViewFrame& f, std::int32_t xOffset, const MixerDisplayItem& it) {
        for (const std::int32_t node : {1, 2, 4}) {
            const std::int32_t percent = Clamp(FaderTaper[6 + node].load(), 0, 100);
            // The percentage runs upwards: with drawTop 100 and drawBottom 200, 25 percent places
            // the sprite at 175.
            Sprite(f, it.sprite, xOffset + it.drawLeft, it.drawBottom - (it.drawBottom - it.drawTop) * percent / 100,
                   -1, -1);
        }
    });
}

void DrawSliderItem() {
    PaintItem([](const MixerViewFrame& frame, std::int32_t xOffset, const MixerDisplayItem& it) {
        const std::int32_t v = Clamp(ShownValue(), it.minimum, it.maximum);
        Sprite(frame, it.sprite, xOffset + SliderX(it, v, it.minimum, it.maximum), it.drawTop, -1, -1);
    });
}

void DrawXyPanItem() {
    PaintItem([](const MixerViewFrame& frame, std::int32_t xOffset, const MixerDisplayItem& it) {
        // One parameter packs both axes, x in the upper 16 bits and y in the lower: 0x00400020 is
        // x 64, y 32. The limits are packed the same way. Unsigned types keep the shift from
        // dragging a sign bit into x.
        const auto v = static_cast<std::uint32_t>(ShownValue());
        const auto lo = static_cast<std::uint32_t>(it.minimum), hi = static_cast<std::uint32_t>(it.maximum);
        const std::int32_t loX = static_cast<std::int32_t>(lo >> 16), hiX = static_cast<std::int32_t>(hi >> 16);
        const std::int32_t loY = static_cast<std::int32_t>(lo & 0xFFFF), hiY = static_cast<std::int32_t>(hi & 0xFFFF);
        const std::int32_t x = Clamp(static_cast<std::int32_t>(v >> 16), loX, hiX);
        const std::int32_t y = Clamp(static_cast<std::int32_t>(v & 0xFFFF), loY, hiY);
        Sprite(frame, it.sprite, xOffset + SliderX(it, x, loX, hiX), SliderY(it, y, loY, hiY), -1, -1);
    });
}

void DrawValueTextItem() {
    PaintItem([](const MixerViewFrame& frame, std::int32_t xOffset, const MixerDisplayItem& it) {
        Text(frame, AreaRect(it, xOffset), MixerValueText(it.valueTexts, ShownValue()),
             plat::kDtSingleLine | plat::kDtCenter | plat::kDtVCenter);
    });
}

void DrawXyPanTextItem() {
    PaintItem([](const MixerViewFrame& frame, std::int32_t xOffset, const MixerDisplayItem& it) {
        const auto v = static_cast<std::uint32_t>(ShownValue());
        plat::Rect r = AreaRect(it, xOffset);
        // x above y, each on a line of the whole width: side by side the
        // widest texts ("+160") ran into each other and past the edges.
        const std::int32_t half = (r.bottom - r.top) / 2;
        const std::uint32_t format = plat::kDtSingleLine | plat::kDtCenter | plat::kDtVCenter;
        Text(frame, plat::Rect{r.left, r.top, r.right, r.top + half},
             MixerValueText(it.valueTexts, static_cast<std::int32_t>(v >> 16)), format);
        Text(frame, plat::Rect{r.left, r.top + half, r.right, r.bottom},
             MixerValueText(it.valueTexts, static_cast<std::int32_t>(v & 0xFFFF)), format);
    });
}

void DrawChannelLabelText() {
    PaintItem([](const MixerViewFrame& frame, std::int32_t xOffset, const MixerDisplayItem& it) {
        Text(frame, AreaRect(it, xOffset), LabelOf(it), plat::kDtWordBreak | plat::kDtCenter);
    });
}

void DrawFullMixerLabelText() {
    PaintItem([](const MixerViewFrame& frame, std::int32_t xOffset, const MixerDisplayItem& it) {
        const char* label = LabelOf(it);
        // 24 characters, each followed by a line break, fill 48 bytes; the last byte stays zero as
        // the terminator.
        char vertical[49] = {};
        std::int32_t n = 0;
        for (std::int32_t i = 0; i < 24 && label[i] != '\0'; ++i) {
            vertical[n++] = label[i];
            vertical[n++] = '\n';
        }
        if (n == 0) return;
        const plat::DcH dc = frame.view->backDc;
        const plat::GdiObjectH old = plat::selectObject(dc, labelFont);
        plat::Rect area = AreaRect(it, xOffset);
        // Measuring overwrites the rectangle it is given, so it works on a copy and area keeps the
        // item's real bounds.
        plat::Rect measure = area;
        plat::drawText(dc, vertical, measure, plat::kDtWordBreak | plat::kDtCenter | plat::kDtCalcRect | plat::kDtNoPrefix);
        const std::int32_t textHeight = measure.bottom - measure.top;
        const std::int32_t areaHeight = area.bottom - area.top;
        // Position 1 centres the column, 2 puts it at the bottom, and other values leave it at the
        // top. In a 200 pixel area an 80 pixel text moves down 57 when centred and 117 at the
        // bottom. Text that nearly fills the area stays at the top.
        if (textHeight < areaHeight - 3) {
            if (prefs.fullMixerLabelPosition == 1) area.top += (areaHeight - textHeight) / 2 - 3;
            else if (prefs.fullMixerLabelPosition == 2) area.top = area.bottom - textHeight - 3;
        }
        plat::drawText(dc, vertical, area, plat::kDtWordBreak | plat::kDtCenter | plat::kDtNoPrefix);
        // The back DC is shared with the other text painters, which select no font themselves, so
        // the previous one must go back.
        plat::selectObject(dc, old != 0 ? old : uiFont);
    });
}

void DrawEqGainBarItem() {
    PaintItem([](const MixerViewFrame& frame, std::int32_t xOffset, const MixerDisplayItem& it) {
        const std::int32_t v = Clamp(ShownValue(), it.minimum, it.maximum);
        const std::int32_t span = it.maximum - it.minimum != 0 ? it.maximum - it.minimum : 1;
        // The marker moves in whole steps of three pixels. With 60 pixels of travel, a range of 0
        // to 30 and value 15, this is 20 * 1000 / 30 = 666, then 666 * 15 / 1000 = 9 steps, so the
        // top lies 27 above drawBottom.
        const std::int32_t n = (it.drawBottom - it.drawTop) / 3 * 1000 / span * v / 1000;
        const std::int32_t top = it.drawBottom - 3 * n;
        plat::fillRect(frame.view->backDc, plat::Rect{xOffset + it.drawLeft, top, xOffset + it.drawRight + 1, top + 3},
                       darkBackgroundBrush);
    });
}
