// The drags of the mixer views: faders, sliders, the XY pad and the custom
// taper nodes. The knob follows the cursor relatively from where it was
// grabbed, so a value never jumps when the press lands beside the knob; the
// cursor past either end still pins the exact end value.
#include <algorithm>

#include "app/input_state.h"
#include "app/skin_drawing.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "mixer/threshold_lines.h"
#include "mixer/value_scaling.h"
#include "mixer/zone_handlers.h"
#include "session/session_file.h"
#include "views/multitrack.h"

namespace {

// One drag at a time, on the interface thread.
struct DragState {
    // Running position of the knob, moved by each mouse step. The taper drag uses it differently,
    // as a window y.
    std::int32_t pixel;  // along the travel: from the bottom (fader) or left (slider)
    std::int32_t xPixel, yPixel;
    std::int32_t lastX, lastY;
    std::int32_t lowerLimit, upperLimit;  // fader: window y of the bottom + 1, of the top
    std::int32_t leftLimit, rightLimit, topLimit, bottomLimit;
    // Thousandths of a pixel, so that integer division keeps some precision. It is also used as a
    // divisor, which is why Slope never returns 0.
    std::uint32_t slope;  // pixels x 1000 per unit
    std::uint32_t xSlope, ySlope;
    std::int32_t xMin, xMax, yMin, yMax;
    std::int32_t taperNode;
    std::int32_t travelBottomY;  // taper: window y of the travel bottom
};
DragState drag{};

std::uint32_t Slope(std::int32_t pixels, std::int32_t range) {
    // An empty range counts as 1. A travel of 100 pixels over a range of 400 gives 250.
    const std::uint32_t divisor = static_cast<std::uint32_t>(range) == 0 ? 1 : static_cast<std::uint32_t>(range);
    const std::uint32_t slope = static_cast<std::uint32_t>(pixels) * 1000u / divisor;
    return slope == 0 ? 1 : slope;  // a travel shorter than the range / 1000 still moves
}

// The start tests every drag makes: the zone's top scrolled away or its grab
// point below the visible window refuses the drag.
bool Refused(const ZoneFrame& f, plat::Point target) {
    // A travel top exactly at the scroll offset is refused too.
    if (static_cast<std::uint32_t>(currentZone.travelTop) <= static_cast<std::uint32_t>(f.view->scrollY)) return true;
    return WindowToScreen(f, target).y > VisibleBottom(f);
}

// The XY pad packs two values into one word, x in the upper 16 bits and y in the lower 16.
std::int32_t HalfHigh(std::int32_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) >> 16); }
std::int32_t HalfLow(std::int32_t v) { return v & 0xFFFF; }

}  // namespace

void StartFaderDrag() {
    ZoneFrame f;
    if (!ZoneFrameOfHit(f) || !ZoneSlotValid()) return;
    // A value from a file outside the range is grabbed at the nearest end.
    drag.pixel = ValueToPixel(currentZone, ClampToZone(ZoneValue()));
    const plat::Point target = ZoneToWindow(
        f, currentZone.travelLeft + (currentZone.travelRight - currentZone.travelLeft) / 2,
        currentZone.travelBottom - drag.pixel);
    // The refusal comes before the handler, cursor and dragMode are touched, so a refused press
    // starts no drag.
    if (Refused(f, target)) return;
    // From here on the zone's handler is the move step, so later mouse moves reach DragFader.
    currentZone.handler = kMoveDragFader;
    // Movement is measured from the knob's own place, not from where the press landed; this is
    // what keeps the value from jumping.
    drag.lastX = target.x;
    drag.lastY = target.y;
    GrabCursorAt(f, target, cursors.hand);
    drag.upperLimit = ZoneToWindow(f, 0, currentZone.travelTop).y;
    drag.lowerLimit = ZoneToWindow(f, 0, currentZone.travelBottom).y + 1;
    const std::int32_t left = ZoneToWindow(f, currentZone.travelLeft, 0).x;
    const std::int32_t right = ZoneToWindow(f, currentZone.travelRight, 0).x;
    ClipToWindowRect(f, plat::Rect{left, drag.upperLimit, right, drag.lowerLimit});
    // Set last, once the limits and start position are ready, because DragFader does nothing until
    // it is 1.
    dragMode = 1;
}

void DragFader(std::int32_t, std::uint32_t) {
    if (dragMode != 1 || !ZoneSlotValid() || mouseY == drag.lastY) return;
    // Window y grows downwards, so moving up from 300 to 290 adds 10 pixels to the travel. The sum
    // is not clamped; only the value made from it is.
    drag.pixel += drag.lastY - mouseY;
    drag.lastX = mouseX;
    drag.lastY = mouseY;
    std::int32_t v = ClampToZone(PixelToValue(currentZone, drag.pixel));
    // The end tests come after the mapping and override it, since rounding in the taper or the
    // slope could stop short of the exact end.
    if (mouseY <= drag.upperLimit) v = currentZone.maximum;
    if (mouseY >= drag.lowerLimit) v = currentZone.minimum;
    ChangeZoneValue(v, kGangRelative, engineRunning.load());
}

void StartSliderDrag() {
    ZoneFrame f;
    if (!ZoneFrameOfHit(f) || !ZoneSlotValid()) return;
    if (hitKind == kChannelInput && (currentZone.param == 33 || currentZone.param == 38))
        thresholdParam = currentZone.param;
    // Sliders use this linear slope directly, not the taper mapping of the faders.
    drag.slope = Slope(currentZone.travelRight - currentZone.travelLeft, currentZone.maximum - currentZone.minimum);
    const auto value = static_cast<std::uint32_t>(ClampToZone(ZoneValue()));
    // With slope 250, value 200 puts the knob 50 pixels from the left end.
    drag.pixel = static_cast<std::int32_t>(drag.slope * value / 1000u);
    const plat::Point target = ZoneToWindow(
        f, currentZone.travelLeft + drag.pixel,
        currentZone.travelTop + (currentZone.travelBottom - currentZone.travelTop) / 2);
    if (Refused(f, target)) return;
    currentZone.handler = kMoveDragSlider;
    drag.lastX = target.x;
    drag.lastY = target.y;
    GrabCursorAt(f, target, cursors.hand);
    DrawDynThresholdLines(hitChannel);
    drag.leftLimit = ZoneToWindow(f, currentZone.travelLeft, 0).x;
    drag.rightLimit = ZoneToWindow(f, currentZone.travelRight, 0).x;
    ClipToWindowRect(f, plat::Rect{drag.leftLimit, ZoneToWindow(f, 0, currentZone.travelTop).y, drag.rightLimit + 1,
                                   ZoneToWindow(f, 0, currentZone.travelBottom).y});
    dragMode = 1;
}

void DragSlider(std::int32_t, std::uint32_t) {
    if (dragMode != 1 || !ZoneSlotValid() || mouseX == drag.lastX) return;
    drag.pixel += mouseX - drag.lastX;
    drag.lastX = mouseX;
    drag.lastY = mouseY;
    // Left of the travel the pixel is negative: that is the minimum, not a huge value.
    std::int32_t v = drag.pixel <= 0 ? currentZone.minimum
                                     : ClampToZone(static_cast<std::uint32_t>(drag.pixel) * 1000u / drag.slope);
    // The exact ends override the rounded value, as in DragFader. Should both tests hold on a
    // travel without width, the minimum wins.
    if (mouseX >= drag.rightLimit) v = currentZone.maximum;
    if (mouseX <= drag.leftLimit) v = currentZone.minimum;
    ChangeZoneValue(v, kGangRelative, engineRunning.load());
    // Drawn after ChangeZoneValue, so the lines follow the value just set.
    DrawDynThresholdLines(hitChannel);
}

void StartXyPanDrag() {
    ZoneFrame f;
    if (!ZoneFrameOfHit(f) || !ZoneSlotValid()) return;
    // The zone's minimum and maximum are packed like the value, so each is split into its x and y
    // halves.
    drag.xMin = HalfHigh(currentZone.minimum);
    drag.xMax = HalfHigh(currentZone.maximum);
    drag.yMin = HalfLow(currentZone.minimum);
    drag.yMax = HalfLow(currentZone.maximum);
    drag.xSlope = Slope(currentZone.travelRight - currentZone.travelLeft, drag.xMax - drag.xMin);
    drag.ySlope = Slope(currentZone.travelBottom - currentZone.travelTop, drag.yMax - drag.yMin);
    const std::int32_t value = ZoneValue();
    // Each axis is clamped on its own. Clamping the packed word would not do, because a y out of
    // range can hide behind an x that is inside.
    const auto x = static_cast<std::uint32_t>(std::clamp(HalfHigh(value), drag.xMin, drag.xMax));
    const auto y = static_cast<std::uint32_t>(std::clamp(HalfLow(value), drag.yMin, drag.yMax));
    drag.xPixel = static_cast<std::int32_t>(drag.xSlope * x / 1000u);
    drag.yPixel = static_cast<std::int32_t>(y * drag.ySlope / 1000u);
    // The y pixel counts up from the bottom, hence the subtraction, while x counts from the left.
    const plat::Point target =
        ZoneToWindow(f, currentZone.travelLeft + drag.xPixel, currentZone.travelBottom - drag.yPixel);
    if (Refused(f, target)) return;
    currentZone.handler = kMoveDragXyPan;
    drag.lastX = target.x;
    drag.lastY = target.y;
    GrabCursorAt(f, target, cursors.hand);
    const plat::Point a = ZoneToWindow(f, currentZone.travelLeft, currentZone.travelTop);
    const plat::Point b = ZoneToWindow(f, currentZone.travelRight, currentZone.travelBottom);
    drag.leftLimit = a.x;
    drag.topLimit = a.y;
    drag.rightLimit = b.x;
    drag.bottomLimit = b.y;
    ClipToWindowRect(f, plat::Rect{a.x, a.y, b.x + 1, b.y + 1});
    // A mode of its own: DragFader, DragSlider and DragTaperNode require 1 and DragXyPan requires
    // 2.
    dragMode = 2;
}

void DragXyPan(std::int32_t, std::uint32_t) {
    // The step is skipped only when neither coordinate has moved; a purely horizontal or vertical
    // move still counts.
    if (dragMode != 2 || !ZoneSlotValid() || (mouseX == drag.lastX && mouseY == drag.lastY)) return;
    drag.xPixel += mouseX - drag.lastX;
    drag.yPixel += drag.lastY - mouseY;
    drag.lastX = mouseX;
    drag.lastY = mouseY;
    auto axis = [](std::int32_t pixel, std::uint32_t slope, std::int32_t lo, std::int32_t hi) {
        // A negative pixel must leave here, because cast to unsigned it would turn into a huge
        // value and clamp to the maximum.
        if (pixel <= 0) return lo;
        return static_cast<std::int32_t>(
            std::clamp<std::uint32_t>(static_cast<std::uint32_t>(pixel) * 1000u / slope, static_cast<std::uint32_t>(lo),
                                      static_cast<std::uint32_t>(hi)));
    };
    std::int32_t x = axis(drag.xPixel, drag.xSlope, drag.xMin, drag.xMax);
    std::int32_t y = axis(drag.yPixel, drag.ySlope, drag.yMin, drag.yMax);
    if (mouseX >= drag.rightLimit) x = drag.xMax;
    if (mouseX <= drag.leftLimit) x = drag.xMin;
    // The top of the pad is the largest y, as y runs upwards from the bottom.
    if (mouseY <= drag.topLimit) y = drag.yMax;
    if (mouseY >= drag.bottomLimit) y = drag.yMin;
    // For example x 160 and y 320 pack to 160 * 65536 + 320 = 10486080. Each half must fit 16
    // bits, or y would spill into x.
    const auto packed = static_cast<std::int32_t>((static_cast<std::uint32_t>(x) << 16) | static_cast<std::uint32_t>(y));
    ChangeZoneValue(packed, kGangXy, engineRunning.load());
}

// --- custom taper nodes ---

namespace {

// Nodes 0, 3 and 5 cannot be dragged. Each node listed has a neighbour on both sides, which the
// limits in StartTaperNodeDrag rely on.
constexpr std::int32_t kMovableNodes[3] = {1, 2, 4};
constexpr std::int32_t kNodeGap = 10;

std::int32_t NodeY(std::int32_t bottomY, std::int32_t length, std::int32_t node) {
    // Percentages count upwards from the travel's bottom: with bottomY 500 and length 200, a node
    // at 60 percent lies at y 380.
    return bottomY - length * FaderTaper[6 + node].load() / 100;
}

}  // namespace

void StartTaperNodeDrag() {
    ZoneFrame f;
    // The nodes can be dragged only in the exploded mixer; a press in another view is ignored.
    if (!ZoneFrameOfHit(f) || f.view != &explodedMixerView) return;
    const std::int32_t length = currentZone.travelBottom - currentZone.travelTop;
    const std::int32_t bottomY = ZoneToWindow(f, 0, currentZone.travelBottom).y;
    std::int32_t node = 1, best = -1;
    for (const std::int32_t i : kMovableNodes) {
        // The node nearest to the press in height is taken. The comparison is strict, so when two
        // are equally near the lower-numbered one wins.
        const std::int32_t distance = std::abs(NodeY(bottomY, length, i) - mouseY);
        if (best < 0 || distance < best) {
            best = distance;
            node = i;
        }
    }
    // Only x is used from this point; the height comes from the node itself.
    const plat::Point target =
        ZoneToWindow(f, currentZone.travelLeft + (currentZone.travelRight - currentZone.travelLeft) / 2, 0);
    const plat::Point at{target.x, NodeY(bottomY, length, node)};
    if (Refused(f, at)) return;
    // The node stays 10 pixels inside its neighbours; with less room than
    // that on both sides it cannot move at all.
    const std::int32_t top = NodeY(bottomY, length, node + 1) + kNodeGap;
    // A higher node has a smaller y, so node + 1 sets the top limit and node - 1 the bottom one.
    const std::int32_t bottom = NodeY(bottomY, length, node - 1) - kNodeGap;
    if (bottom < top) return;
    currentZone.handler = kMoveDragTaperNode;
    drag.taperNode = node;
    drag.travelBottomY = bottomY;
    drag.topLimit = top;
    drag.bottomLimit = bottom;
    // Here the pixel is the node's window y and grows downwards, unlike the fader's count from the
    // bottom.
    drag.pixel = at.y;
    drag.lastX = at.x;
    drag.lastY = at.y;
    GrabCursorAt(f, at, cursors.hand);
    const std::int32_t left = ZoneToWindow(f, currentZone.travelLeft, 0).x;
    const std::int32_t right = ZoneToWindow(f, currentZone.travelRight, 0).x;
    ClipToWindowRect(f, plat::Rect{left, top, right, bottom});
    dragMode = 1;
}

void DragTaperNode(std::int32_t, std::uint32_t) {
    if (dragMode != 1 || mouseY == drag.lastY) return;
    const std::int32_t length = currentZone.travelBottom - currentZone.travelTop;
    // A travel without length would divide by zero below, and the node bounds keep the write among
    // the inner percentages.
    if (length <= 0 || drag.taperNode < 1 || drag.taperNode > 4) return;
    // The clip holds the cursor; moves that arrive past it stay inside too.
    drag.pixel = std::clamp(drag.pixel + (mouseY - drag.lastY), drag.topLimit, drag.bottomLimit);
    drag.lastX = mouseX;
    drag.lastY = mouseY;
    // The reverse of NodeY: y 380 with bottom 500 and length 200 gives 120 * 100 / 200 = 60
    // percent. Whole percentages are stored, so on a travel of 50 pixels each pixel moves the node
    // by 2 percent.
    FaderTaper[6 + drag.taperNode] = (drag.travelBottomY - drag.pixel) * 100 / length;
    // The taper is shared by every fader that follows it, but only the dragged control is redrawn
    // directly here.
    RedrawExplodedMixerParam(hitStrip, currentZone.param);
    RefreshAutomationState(mtCursor.cursor, 1);
    // A moved node marks the session as changed.
    sessionModified = 1;
}
