// Where a hit strip lies in its view and on the screen, the cursor holds the
// drags take, the change sequence with the current zone's range, and the two
// rules the readouts and popup fader share (key-filter link, input sources).
#include <algorithm>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/startup.h"
#include "mixer/mixer_view_frame.h"
#include "mixer/zone_handlers.h"
#include "platform/ui/cursor.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "sync/stations.h"
#include "app/preferences.h"
#include "engine/recording.h"
#include "session/templates.h"

// Turns a position inside the hit strip into window and screen points, holds the cursor for drags,
// and passes value changes on to ChangeMixerParam. ZoneFrameOfHit has to succeed first, since the
// point and cursor helpers dereference the view it fills in. Where the click landed is shared
// state: hitChannel, hitKind, hitStrip and currentZone, which CurrentHit copies into a ZoneHit.
// The input-source helpers share inputLeftInUse and inputRightInUse, where a mark is the channel
// kind plus one and 0 means unused.
std::int32_t zoneSourceMode{};

bool ZoneFrameOfHit(ZoneFrame& frame) {
    MixerViewFrame f{};
    if (zoneView == 0 || !FrameOfWindow(zoneView, f) || f.view == nullptr) return false;
    frame.view = f.view;
    const bool strips = f.id == kMixerFull || f.id == kMixerZoom;
    // Full and Zoom lay strips side by side, so with firstStrip 5 and stripWidth 40 a hit on strip
    // 7 starts at x 80; the other views use 0.
    frame.offsetX = strips ? (hitStrip - f.view->firstStrip) * f.stripWidth : 0;
    frame.frameHeight = f.id == kMixerExploded ? dlgFrameHeight : thickFrameHeight;
    return true;
}

plat::Point ZoneToWindow(const ZoneFrame& frame, std::int32_t sx, std::int32_t sy) {
    return {sx + frame.offsetX + frame.view->stripOriginX, sy - frame.view->scrollY + frame.view->stripOriginY};
}

plat::Point WindowToScreen(const ZoneFrame& frame, plat::Point p) {
    plat::clientToScreen(frame.view->hwnd, p);
    return p;
}

std::int32_t VisibleBottom(const ZoneFrame& frame) {
    plat::Rect r{};
    plat::getWindowRect(frame.view->hwnd, r);
    return r.bottom - frame.frameHeight;
}

bool ZoneSlotValid() {
    return hitChannel >= 0 && hitChannel < kMixerChannels && currentZone.param >= 0 &&
           currentZone.param < kChannelParams;
}

std::int32_t ZoneValue() { return ZoneSlotValid() ? mixerParams[hitChannel][currentZone.param] : 0; }

// The 64-bit argument lets a caller add a delta without overflow before the clamp. The zone's
// minimum must not exceed its maximum, which std::clamp requires.
std::int32_t ClampToZone(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, currentZone.minimum, currentZone.maximum));
}

void GrabCursorAt(const ZoneFrame& frame, plat::Point window, plat::CursorH shape) {
    const plat::Point at = WindowToScreen(frame, window);
    plat::showCursor(false);
    plat::setCursorPos(at.x, at.y);
    plat::setCapture(frame.view->hwnd);
    plat::setCursor(shape);
    plat::showCursor(true);
}

void ClipToWindowRect(const ZoneFrame& frame, plat::Rect window) {
    const plat::Point a = WindowToScreen(frame, {window.left, window.top});
    const plat::Point b = WindowToScreen(frame, {window.right, window.bottom});
    const plat::Rect clip{a.x, a.y, b.x, std::min(b.y, VisibleBottom(frame))};
    ClipCursorRect(&clip);
}

ZoneHit CurrentHit() { return ZoneHit{currentZone, hitChannel, hitKind, hitStrip}; }

void ChangeHitValue(const ZoneHit& hit, std::int32_t value, MixerGangStep gang, std::int32_t running,
                    std::int32_t gangUnchanged) {
    // A hit that names no value slot is dropped silently, before it can reach ChangeMixerParam.
    if (hit.channel < 0 || hit.channel >= kMixerChannels || hit.zone.param < 0 || hit.zone.param >= kChannelParams)
        return;
    MixerChange change{hit.channel, hit.zone.param, value, hit.zone.minimum, hit.zone.maximum,
                       hit.zone.redraw1, hit.zone.redraw2, gang, running};
    change.gangUnchanged = gangUnchanged;
    ChangeMixerParam(change);
}

void ChangeZoneValue(std::int32_t value, MixerGangStep gang, std::int32_t running, std::int32_t gangUnchanged) {
    ChangeHitValue(CurrentHit(), value, gang, running, gangUnchanged);
}

void LinkKeyFilter(const ZoneHit& hit, std::int32_t delta) {
    const std::int32_t param = hit.zone.param;
    if (hit.kind != kChannelInput || (param != 27 && param != 28) || delta == 0) return;
    if (hit.channel < 0 || hit.channel >= 48 || IsKeyDown(plat::kVkShift) == 0) return;
    // The zone's range belongs to the dragged parameter, so the partner's limits come from the
    // kind tables.
    const std::int32_t partner = param == 27 ? 28 : 27;
    const std::int32_t lo = kindParamMin[kChannelInput][partner], hi = kindParamMax[kChannelInput][partner];
    // Summed in 64 bits and clamped on its own: with an upper limit of 100, a partner at 95 moved
    // by 10 stops at 100, and the gap between the two frequencies changes.
    const std::int64_t moved = std::int64_t{mixerParams[hit.channel][partner]} + delta;
    ChangeMixerParam(MixerChange{hit.channel, partner,
                                 static_cast<std::int32_t>(std::clamp<std::int64_t>(moved, lo, hi)), lo, hi, -1, -1,
                                 kGangRelative, 0});
}

namespace {

const std::int32_t* InputDeviceIds() {
    return stationMode == kStationRemote || viewedSlave != 0 ? hostInputDeviceIds : prefs.waveInIds;
}

// A stored source outside the twelve devices counts as none.
bool IsDevice(std::int32_t source) { return source >= 1 && source <= 12; }

// A device is free to a kind when it is assigned (its id is not -1) and both halves are unmarked
// or carry that kind's own mark, so channels of one kind may share it.
bool FreeFor(std::int32_t kind, std::int32_t device) {
    if (!IsDevice(device) || InputDeviceIds()[device - 1] == -1) return false;
    const std::int32_t own = kind + 1;
    const std::int32_t l = inputLeftInUse[device - 1], r = inputRightInUse[device - 1];
    return (l == 0 || l == own) && (r == 0 || r == own);
}

}  // namespace

// The search runs on from the request in the direction of travel: from 3 to 4 with 4 taken by
// another kind gives 5 if that is free. Going up with nothing left gives -1; going down, or with
// the request equal to the old source, it ends at 0, which is no source.
std::int32_t PickFreeInputSource(std::int32_t kind, std::int32_t oldSource, std::int32_t requested) {
    if (requested > oldSource) {
        for (std::int32_t d = std::max(requested, 1); d <= 12; ++d)
            if (FreeFor(kind, d)) return d;
        return -1;
    }
    for (std::int32_t d = std::min(requested, 12); d >= 1; --d)
        if (FreeFor(kind, d)) return d;
    return 0;
}

void SetInputSourceMarks(std::int32_t kind, std::int32_t oldSource, std::int32_t newSource) {
    // The old device is cleared before the new one is marked, so a call with the same device twice
    // leaves it marked.
    if (IsDevice(oldSource)) inputLeftInUse[oldSource - 1] = inputRightInUse[oldSource - 1] = 0;
    if (IsDevice(newSource)) inputLeftInUse[newSource - 1] = inputRightInUse[newSource - 1] = kind + 1;
}

void RefreshAfterMonoMode(std::int32_t kind, std::int32_t param) {
    if (kind == kChannelInput && param == 4) {
        MarkUsedInputSources();
        RefreshMixerChannelRecordInputs();
    } else if ((kind == kChannelReturn && param == 12) || (kind == kChannelOutput && param == 0)) {
        RefreshMixerChannelRecordInputs();
    }
}
