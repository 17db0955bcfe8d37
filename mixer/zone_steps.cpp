// The step arrows and the numeric readouts: a click steps by one, a hold on a
// readout either opens the popup fader or starts the readout drag, which the
// hover thread runs so that the value keeps moving while the cursor is held
// away from where it started, faster the further away.
#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "platform/base/thread.h"
#include "app/skin_drawing.h"
#include "app/locks.h"
#include "app/view_management.h"
#include "app/worker_threads.h"
#include "engine/transport.h"
#include "mixer/threshold_lines.h"
#include "mixer/zone_handlers.h"
#include "platform/base/time.h"
#include "platform/ui/cursor.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "session/session_file.h"
#include "session/templates.h"

namespace {

// Turns presses on step arrows and readouts into parameter changes. StepZoneValue and
// StartXyReadoutDrag act on currentZone directly, while StartReadoutDrag waits briefly and then
// steps once, opens the popup fader or fills the shared readout record and wakes the hover thread.
// From there PollReadoutDrag and DragReadout apply repeated steps through StepReadout until
// EndReadoutDrag clears readoutDragMode.
constexpr std::uint32_t kClickWaitMs = 200;

// The readout drag as the hover thread sees it; guarded by mixerViewLock.
struct ReadoutDrag {
    ZoneHit hit;
    ZoneFrame frame;
    // Window y of the zone's middle, where the cursor is placed at the start; the distance from it
    // sets direction and speed.
    std::int32_t referenceY;
    std::int32_t sourceMode;
};
ReadoutDrag readout{};

bool IsSourceZone(std::int32_t kind, std::int32_t param) {
    return (kind == kChannelInput && param == 0) || (kind == kChannelReturn && param == 8);
}

// The readouts whose hold drags in place; the others open the popup fader.
bool HoldDrags(std::int32_t kind, std::int32_t param) {
    switch (kind) {
    case kChannelInput: return param == 0 || param == 33 || param == 38 || param == 104 || param == 106;
    case kChannelReturn:
        return param == 0 || param == 3 || param == 5 || param == 8 || param == 45 || param == 47;
    case kChannelOutput: return param == 34 || param == 36;
    default: return false;
    }
}

void TakeThresholdParam(const ZoneHit& hit) {
    const std::int32_t p = hit.zone.param;
    if (hit.kind == kChannelInput && (p == 32 || p == 33 || p == 38)) thresholdParam = p;
}

// One readout step of delta on the hit channel; the source rule on the
// source readouts. False when the step was dropped.
bool StepReadout(const ZoneHit& hit, bool sourceMode, std::int32_t delta, std::int32_t running) {
    const std::int32_t param = hit.zone.param;
    if (hit.channel < 0 || hit.channel >= kMixerChannels || param < 0 || param >= kChannelParams) return false;
    const std::int32_t old = mixerParams[hit.channel][param];
    // Added in 64 bits so that the sum cannot overflow before it is clamped.
    auto v = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(std::int64_t{old} + delta, hit.zone.minimum, hit.zone.maximum));
    MixerGangStep gang = kGangRelative;
    if (sourceMode) {
        v = PickFreeInputSource(hit.kind, old, v);
        if (v < 0) return false;
        // The group follows a source only to none; each member gives up its device.
        if (v != 0) gang = kGangNone;
        else
            for (std::int32_t i = 0; i < kMixerChannels && groupGangList[i] != -1; ++i) {
                // The gang list holds strip positions, not channels. The hit channel is left out
                // because its own marks move from old to v below.
                const std::int32_t m = ChannelAtStrip(groupGangList[i]);
                if (m >= 0 && m != hit.channel) SetInputSourceMarks(hit.kind, mixerParams[m][param], 0);
            }
        SetInputSourceMarks(hit.kind, old, v);
    }
    ChangeHitValue(hit, v, gang, running);
    if (sourceMode) MarkUsedInputSources();
    // The linked filter gets the change really made: at 399 with a maximum of 400, a delta of 5
    // passes on 1.
    LinkKeyFilter(hit, v - old);
    sessionModified = 1;
    return true;
}

void ResumeHoverThread() {
    WorkerThread& hover = workerThreads[kUiHoverThread];
    hover.suspendRequest = 0;
    if (hover.handle != 0) plat::resumeThread(hover.handle);
}

}  // namespace

void StepZoneValue() {
    ZoneFrame f;
    if (!ZoneFrameOfHit(f) || !ZoneSlotValid()) return;
    const bool ctrl = IsKeyDown(plat::kVkControl) != 0;
    std::int32_t step = 1;
    bool up = false;
    // A travelLeft other than 0 means arrows side by side: it is the dividing x and travelTop the
    // Ctrl step. Otherwise they are stacked, with travelTop as the dividing y and travelRight as
    // the Ctrl step. With travelLeft 20 and travelTop 10, a Ctrl click at x 20 or beyond adds 10.
    if (currentZone.travelLeft != 0) {
        if (ctrl && currentZone.travelTop != 0) step = currentZone.travelTop;
        up = mouseX >= ZoneToWindow(f, currentZone.travelLeft, 0).x;
    } else {
        if (ctrl && currentZone.travelRight != 0) step = currentZone.travelRight;
        up = mouseY < ZoneToWindow(f, 0, currentZone.travelTop).y;
    }
    const std::int32_t old = ZoneValue();
    const std::int32_t v = ClampToZone(std::int64_t{old} + (up ? step : -step));
    ChangeZoneValue(v, kGangRelative, 0, 1);
}

void StartReadoutDrag() {
    ZoneFrame f;
    if (!ZoneFrameOfHit(f) || !ZoneSlotValid()) return;
    const ZoneHit hit = CurrentHit();
    TakeThresholdParam(hit);
    zoneSourceMode = IsSourceZone(hit.kind, hit.zone.param) ? 1 : 0;
    DrawDynThresholdLines(hit.channel);
    if (WaitWithMessages(kClickWaitMs, plat::kMsgLButtonUp) != 0) {
        // A zone from 100 to 110 has its middle at 105, so 104 steps up and 105 down. The
        // comparison is unsigned: a negative mouseY counts as below.
        const std::int32_t middle =
            ZoneToWindow(f, 0, hit.zone.travelTop + (hit.zone.travelBottom - hit.zone.travelTop) / 2).y;
        const bool up = static_cast<std::uint32_t>(mouseY) < static_cast<std::uint32_t>(middle);
        StepReadout(hit, zoneSourceMode != 0, up ? 1 : -1, 0);
        EraseDynThresholdLines();
        return;
    }
    if (!HoldDrags(hit.kind, hit.zone.param)) {
        const plat::Point at = WindowToScreen(f, ZoneToWindow(f, hit.zone.travelRight + 12, hit.zone.travelTop));
        StartPopupFaderDrag(at.x, at.y);
        return;
    }
    const plat::Point target =
        ZoneToWindow(f, hit.zone.travelLeft + (hit.zone.travelRight - hit.zone.travelLeft) / 2,
                     hit.zone.travelTop + (hit.zone.travelBottom - hit.zone.travelTop) / 2);
    const plat::Point screen = WindowToScreen(f, target);
    if (screen.y > VisibleBottom(f)) return;
    plat::showCursor(false);
    plat::setCursorPos(screen.x, screen.y);
    const std::int32_t top = ZoneToWindow(f, 0, hit.zone.travelTop).y;
    const std::int32_t bottom = ZoneToWindow(f, 0, hit.zone.travelBottom).y + 1;
    // One pixel wide, so the cursor moves up and down only, and the zone's height limits the step
    // size: 15 pixels from the middle give 5, or 10 with Shift.
    ClipToWindowRect(f, plat::Rect{target.x, top, target.x + 1, bottom});
    plat::setCursor(cursors.plusMinus);
    plat::showCursor(true);
    {
        // Record and mode change under one hold of the lock, before the thread is resumed, so it
        // cannot see the mode with an old record.
        std::lock_guard<plat::Lock> hold(mixerViewLock);
        readout = ReadoutDrag{hit, f, target.y, zoneSourceMode};
        readoutDragMode = 1;
    }
    ResumeHoverThread();
}

void PollReadoutDrag() {
    // Every hover pass asks; only a running drag takes the lock.
    if (readoutDragMode.load() == 0) return;
    std::int32_t y = 0;
    {
        std::lock_guard<plat::Lock> hold(mixerViewLock);
        if (readoutDragMode.load() == 0 || readout.frame.view == nullptr) return;
        plat::Point at{};
        plat::getCursorPos(at);
        plat::screenToClient(readout.frame.view->hwnd, at);
        if (at.y == readout.referenceY) return;
        y = at.y;
    }
    // Called with the lock released, since DragReadout takes it itself and sleeps.
    DragReadout(y);
}

void DragReadout(std::int32_t cursorY) {
    std::int32_t d = 0;
    {
        std::lock_guard<plat::Lock> hold(mixerViewLock);
        if (readoutDragMode.load() == 0) return;
        // Three pixels make one step: 12 above gives 4, 2 gives 0. Window y grows downwards, hence
        // the sign change below.
        d = std::abs(cursorY - readout.referenceY) / 3;
        if (IsKeyDown(plat::kVkShift) != 0) d *= 2;
        if (cursorY > readout.referenceY) d = -d;
    }
    if (d == 0) return;
    // The pause paces the hover thread: small offsets move slowly.
    if (std::abs(d) <= 2) plat::sleepMs(100);
    // The sleeps run unlocked so that EndReadoutDrag can get in. Steps of 1 or 2 wait 150 ms,
    // larger ones 50; Shift has already doubled d here.
    plat::sleepMs(50);
    std::lock_guard<plat::Lock> hold(mixerViewLock);
    // Without this second test a drag ended during the sleep would still change the value.
    if (readoutDragMode.load() == 0) return;
    if (StepReadout(readout.hit, readout.sourceMode != 0, d, engineRunning.load()))
        DrawDynThresholdLines(readout.hit.channel);
}

void EndReadoutDrag() {
    ClipCursorRect(nullptr);
    plat::setCursor(plat::loadCursor(plat::kCursorArrow));
    // A step in progress finishes before the lock is granted; once the mode is 0, later ones
    // return early.
    std::lock_guard<plat::Lock> hold(mixerViewLock);
    readoutDragMode = 0;
    workerThreads[kUiHoverThread].suspendRequest = 1;
}

void StartXyReadoutDrag() {
    ZoneFrame f;
    if (!ZoneFrameOfHit(f) || !ZoneSlotValid()) return;
    const std::int32_t centreX = ZoneToWindow(f, currentZone.travelLeft + (currentZone.travelRight - currentZone.travelLeft) / 2, 0).x;
    // Decided before the wait, during which the mouse may move.
    const bool xHalf = mouseX < centreX;
    if (WaitWithMessages(kClickWaitMs, plat::kMsgLButtonUp) == 0) {
        const plat::Point at = WindowToScreen(f, ZoneToWindow(f, currentZone.travelRight + 12, currentZone.travelTop));
        // The codes 2 for x and 3 for y are the axis numbers SnapXyPanToDefault uses.
        StartPopupFaderDragAlt(at.x, at.y, xHalf ? 2 : 3);
        return;
    }
    const std::int32_t middle =
        ZoneToWindow(f, 0, currentZone.travelTop + (currentZone.travelBottom - currentZone.travelTop) / 2).y;
    const bool above = static_cast<std::uint32_t>(mouseY) < static_cast<std::uint32_t>(middle);
    const auto value = static_cast<std::uint32_t>(ZoneValue());
    // The limits are packed like the value, x high and y low, so each half is clamped to its own
    // range. From 160/160, a click above the middle gives 159/160 on the left half and 160/161 on
    // the right, if the limits allow it.
    const auto lo = static_cast<std::uint32_t>(currentZone.minimum), hi = static_cast<std::uint32_t>(currentZone.maximum);
    auto x = static_cast<std::int32_t>(value >> 16), y = static_cast<std::int32_t>(value & 0xFFFF);
    // Above the middle x goes left and y goes up.
    if (xHalf) x = std::clamp(x + (above ? -1 : 1), static_cast<std::int32_t>(lo >> 16), static_cast<std::int32_t>(hi >> 16));
    else y = std::clamp(y + (above ? 1 : -1), static_cast<std::int32_t>(lo & 0xFFFF), static_cast<std::int32_t>(hi & 0xFFFF));
    const auto packed = static_cast<std::int32_t>((static_cast<std::uint32_t>(x) << 16) | static_cast<std::uint32_t>(y));
    ChangeZoneValue(packed, kGangXy, 0);
}
