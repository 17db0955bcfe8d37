// The popup fader: a small topmost window a readout opens on a hold, whose
// knob moves one value step per pixel over the parameter's whole range.
#include <algorithm>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/program_resources.h"
#include "app/skin_drawing.h"
#include "app/startup.h"
#include "engine/transport.h"
#include "mixer/mixer_params.h"
#include "mixer/mixer_views.h"
#include "mixer/zone_handlers.h"
#include "platform/gfx/gfx.h"
#include "platform/ui/cursor.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/key_state.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"

// Keeps one popup window alive between drags: CreatePopupFader builds it, a Start function shows
// it through Open, and EndPopupFader only hides it. While it is up it holds the mouse capture, and
// mouse moves run the handler that Open put in currentZone. The drag handlers call Step to turn
// cursor rows into a value, then hand that to ChangeMixerParam. Painting, stepping and the window
// procedure share the globals here, and popupFaderMode decides whether input counts. A drag reads
// hitChannel and currentZone on each step, so both must stay on the same parameter until it ends.
plat::WindowH popupFaderWindow{};
// 0 when no drag is on, 1 for a whole value, 2 for the high 16 bits of a packed value and 3 for
// the low 16 bits.
std::int32_t popupFaderMode{};
std::int32_t popupFaderValue{};
std::int32_t popupFaderMin{};
std::int32_t popupFaderRange{};
std::int32_t popupFaderMoveCount{};

namespace {

constexpr std::int32_t kTopMargin = 14;
constexpr std::int32_t kBottomMargin = 18;
constexpr std::int32_t kKnobX = 5;

// Taken once with the window and kept for its lifetime, so the knob can be redrawn during a move
// without waiting for a paint message.
plat::DcH popupFaderDc{};
plat::Point lastPoint{};      // client coordinates of the last move
plat::Point pressedAt{};      // screen point the cursor goes back to
std::int32_t clientHeight = 0;

std::int32_t Maximum() { return popupFaderMin + popupFaderRange; }
std::int32_t FaderWidth() { return SkinWidth(skin::Mixer_Popup_Fader); }
// Higher values sit higher up. With minimum 0 and range 100, value 100 is on row 14, value 40 on
// row 74 and value 0 on row 114.
std::int32_t RowOf(std::int32_t value) { return kTopMargin + Maximum() - value; }

// A bitmap shorter than the travel paints what it has.
void CopyFader(std::int32_t destY, std::int32_t srcY, std::int32_t height) {
    const std::int32_t available = SkinHeight(skin::Mixer_Popup_Fader) - srcY;
    height = std::min(height, available);
    if (height <= 0 || srcY < 0) return;
    BlitBitmapRect(plat::Rect{0, srcY, FaderWidth() - 1, srcY + height - 1}, SkinBitmap(skin::Mixer_Popup_Fader),
                   popupFaderDc, 0, destY - srcY);
}

void DrawKnob() {
    const std::int32_t h = SkinHeight(skin::Mixer_Popup_Fader_Knob);
    const std::int32_t y = RowOf(popupFaderValue) - h / 2 + 1;
    BlitBitmapRect(plat::Rect{0, 0, SkinWidth(skin::Mixer_Popup_Fader_Knob) - 1, h - 1},
                   SkinBitmap(skin::Mixer_Popup_Fader_Knob), popupFaderDc, kKnobX, y);
}

// Covers the knob with background at the row of the current popupFaderValue, so it has to run
// before that value changes.
void RestoreKnob() {
    const std::int32_t h = SkinHeight(skin::Mixer_Popup_Fader_Knob);
    const std::int32_t y = RowOf(popupFaderValue) - h / 2 + 1;
    // The bottom margin is painted from the end of the bitmap, not from the same row, so a knob
    // starting there needs its source row counted back from the bitmap's end.
    if (y >= clientHeight - kBottomMargin) CopyFader(y, SkinHeight(skin::Mixer_Popup_Fader) - (clientHeight - y), h);
    else CopyFader(y, y, h);
}

void Paint() {
    if (popupFaderDc == 0) return;
    CopyFader(0, 0, clientHeight);
    const std::int32_t faderHeight = SkinHeight(skin::Mixer_Popup_Fader);
    // The window is as tall as the range needs, so the bitmap's last rows are copied over the
    // window's last rows to show its bottom edge at any height.
    if (faderHeight >= kBottomMargin) CopyFader(clientHeight - kBottomMargin, faderHeight - kBottomMargin, kBottomMargin);
    DrawKnob();
}

// Axis 2 takes the high half and any other axis the low half, both unsigned: 0x00400020 gives 64
// for axis 2 and 32 for axis 3.
std::int32_t HalfOf(std::int32_t packed, std::int32_t axis) {
    const auto v = static_cast<std::uint32_t>(packed);
    return static_cast<std::int32_t>(axis == 2 ? v >> 16 : v & 0xFFFF);
}

void Open(std::int32_t x, std::int32_t y, std::int32_t minimum, std::int32_t range, std::int32_t value,
          MixerHandler move, std::int32_t mode, std::int32_t clipLeft, std::int32_t clipRight) {
    if (popupFaderWindow == 0) return;
    plat::getCursorPos(pressedAt);
    popupFaderMin = minimum;
    // A negative range becomes 0, which keeps Maximum() from falling below the minimum, as
    // std::clamp requires.
    popupFaderRange = std::max(0, range);
    // One row per value, both ends included: a range of 100 takes 101 rows and makes the client
    // area 14 + 101 + 18 = 133 high.
    clientHeight = kTopMargin + popupFaderRange + 1 + kBottomMargin;
    const std::int32_t width = FaderWidth();
    // A window that would cross the right or bottom edge of the desktop is moved back to end 4
    // pixels short of it.
    if (x + width + dlgFrameWidth > desktopWidth) x = desktopWidth - dlgFrameWidth - width - 4;
    if (y + dlgFrameHeight + clientHeight > desktopHeight) y = desktopHeight - dlgFrameHeight - clientHeight - 4;
    plat::setWindowPos(popupFaderWindow, 0, x, y, width + dlgFrameWidth, clientHeight + dlgFrameHeight,
                       plat::kPosNoActivate | plat::kPosNoZOrder);
    currentZone.handler = move;
    // A value from a file outside the zone's range starts at the nearest end.
    popupFaderValue = std::clamp(value, popupFaderMin, Maximum());
    // Right and bottom edges are outside, so the cursor stays on the travel rows.
    plat::Point a{clipLeft, kTopMargin}, b{clipRight, clientHeight - kBottomMargin};
    plat::showWindow(popupFaderWindow, plat::kShowNoActivate);
    // Paints at once, so the value, range and client height above must already be set.
    plat::updateWindow(popupFaderWindow);
    plat::clientToScreen(popupFaderWindow, a);
    plat::clientToScreen(popupFaderWindow, b);
    const plat::Rect clip{a.x, a.y, b.x, b.y};
    ClipCursorRect(&clip);
    plat::setCapture(popupFaderWindow);
    plat::showCursor(false);
    // The cursor is put on the knob's own row, so the first counted move is measured from the
    // starting value and the knob does not jump.
    lastPoint = {width / 2, RowOf(popupFaderValue)};
    plat::Point at = lastPoint;
    plat::clientToScreen(popupFaderWindow, at);
    plat::setCursorPos(at.x, at.y);
    plat::setCursor(cursors.hand);
    plat::showCursor(true);
    popupFaderMoveCount = 0;
    // Set last: until then Step and the window procedure ignore moves, including any caused by
    // placing the cursor.
    popupFaderMode = mode;
}

// One move: the new value, or false when the row did not change.
bool Step() {
    if (popupFaderMode == 0) return false;
    // The first two moves after opening are dropped, but lastPoint stays put, so the third picks
    // up whatever distance they covered.
    if (++popupFaderMoveCount <= 2) return false;
    plat::Point at{};
    plat::getCursorPos(at);
    plat::screenToClient(popupFaderWindow, at);
    if (at.y == lastPoint.y) return false;
    RestoreKnob();
    // Rows grow downwards, so moving up adds: from value 40 on row 74 to row 71 gives 43.
    popupFaderValue = std::clamp(popupFaderValue + (lastPoint.y - at.y), popupFaderMin, Maximum());
    lastPoint = at;
    DrawKnob();
    return true;
}

}  // namespace

std::int32_t CreatePopupFader() {
    // Calling this again while the window exists changes nothing and still returns 0; 2 means the
    // window could not be created.
    if (popupFaderWindow != 0 && plat::isWindow(popupFaderWindow)) return 0;
    plat::WindowClass known;
    if (!plat::getClassInfo("ZUNVORKEL_POPUPFADER", known)) {
        // The edit system can start without the program's window classes (its own tests).
        plat::WindowClass wc;
        wc.proc = PopupFaderWndProc;
        wc.instance = appInstance;
        wc.background = darkBackgroundBrush;
        wc.className = "ZUNVORKEL_POPUPFADER";
        plat::registerClass(wc);
    }
    popupFaderWindow = plat::createWindow(plat::kExStyleTopmost, "ZUNVORKEL_POPUPFADER", "",
                                          plat::kStylePopup | plat::kStyleDialogFrame, 0, 0,
                                          FaderWidth() + dlgFrameWidth,
                                          SkinHeight(skin::Mixer_Popup_Fader) + dlgFrameHeight, mainHwnd, 0,
                                          appInstance, nullptr);
    if (popupFaderWindow == 0) return 2;
    popupFaderDc = plat::getDC(popupFaderWindow);
    plat::setBkMode(popupFaderDc, plat::kBkTransparent);
    return 0;
}

void DestroyPopupFader() {
    if (popupFaderWindow != 0 && plat::isWindow(popupFaderWindow)) {
        if (popupFaderDc != 0) plat::releaseDC(popupFaderWindow, popupFaderDc);
        plat::destroyWindow(popupFaderWindow);
    }
    // Reset even if the handle was already stale, so that Open sees no window and returns early.
    popupFaderWindow = 0;
    popupFaderDc = 0;
    popupFaderMode = 0;
}

void StartPopupFaderDrag(std::int32_t screenX, std::int32_t screenY) {
    // Without a hit channel or a parameter the value is 0, which Open then clamps into the zone's
    // range.
    const std::int32_t value = hitChannel >= 0 && currentZone.param >= 0 ? mixerParams[hitChannel][currentZone.param] : 0;
    const std::int32_t width = FaderWidth();
    Open(screenX, screenY, currentZone.minimum, currentZone.maximum - currentZone.minimum, value,
         kMoveOnPopupFaderDrag, 1, width / 2 - 1, width / 2 + 1);
    if (zoneView != 0) plat::setActiveWindow(zoneView);
}

void StartPopupFaderDragAlt(std::int32_t screenX, std::int32_t screenY, std::int32_t axis) {
    // The axis is also stored as the mode, so only the two packed modes are let through.
    if (axis != 2 && axis != 3) return;
    const std::int32_t value = hitChannel >= 0 && currentZone.param >= 0 ? mixerParams[hitChannel][currentZone.param] : 0;
    const std::int32_t lo = HalfOf(currentZone.minimum, axis), hi = HalfOf(currentZone.maximum, axis);
    const std::int32_t width = FaderWidth();
    // The clip is a single column wide, which leaves the cursor only vertical movement.
    Open(screenX, screenY, lo, hi - lo, HalfOf(value, axis), kMoveOnPopupFaderDragAlt, axis, width / 2, width / 2 + 1);
}

void OnPopupFaderDrag() {
    if (popupFaderMode != 1 || !Step()) return;
    // Read before the change, since LinkKeyFilter is given the difference: going from 40 to 43
    // passes 3.
    const std::int32_t before = mixerParams[hitChannel][currentZone.param];
    MixerChange change{hitChannel, currentZone.param, popupFaderValue, currentZone.minimum, currentZone.maximum,
                       currentZone.redraw1, currentZone.redraw2, kGangRelative, engineRunning.load()};
    ChangeMixerParam(change);
    LinkKeyFilter(CurrentHit(), popupFaderValue - before);
}

void OnPopupFaderDragAlt() {
    if ((popupFaderMode != 2 && popupFaderMode != 3) || !Step()) return;
    const auto old = static_cast<std::uint32_t>(mixerParams[hitChannel][currentZone.param]);
    const auto half = static_cast<std::uint32_t>(popupFaderValue) & 0xFFFF;
    // Replaces the dragged half and keeps the other: in mode 2, 0x00400020 with a new value of 65
    // becomes 0x00410020.
    const std::uint32_t packed = popupFaderMode == 2 ? (half << 16) | (old & 0xFFFF) : (old & 0xFFFF0000u) | half;
    // Step also returns true when the row moved but clamping held the value at an end, so an
    // unchanged result is dropped here.
    if (packed == old) return;
    ChangeMixerParam(MixerChange{hitChannel, currentZone.param, static_cast<std::int32_t>(packed), currentZone.minimum,
                                 currentZone.maximum, currentZone.redraw1, currentZone.redraw2, kGangXy,
                                 engineRunning.load()});
}

void EndPopupFader() {
    plat::releaseCapture();
    // The clip has to go before the cursor is sent back, because pressedAt usually lies outside
    // the travel column.
    ClipCursorRect(nullptr);
    popupFaderMode = 0;
    if (popupFaderWindow != 0) plat::showWindow(popupFaderWindow, plat::kShowHide);
    plat::setCursor(plat::loadCursor(plat::kCursorArrow));
    plat::setCursorPos(pressedAt.x, pressedAt.y);
}

plat::LResult PopupFaderWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                                plat::LParam lParam) {
    switch (message) {
    case plat::kMsgPaint: {
        plat::PaintStruct ps;
        plat::beginPaint(window, ps);
        Paint();
        plat::endPaint(window, ps);
        return 0;
    }
    case plat::kMsgMouseMove:
        if (popupFaderMode != 0) RunZoneHandler(currentZone.handler);
        return 0;
    case plat::kMsgClose:
    // Neither message reaches the default procedure: a close request does not destroy the window,
    // and the cursor set by Open is not replaced.
    case plat::kMsgSetCursor: return 1;
    case plat::kMsgLButtonDown: return 0;
    case plat::kMsgLButtonUp:
        if (popupFaderMode != 0) EndPopupFader();
        return 0;
    case plat::kMsgRButtonDown: {
        // A right click during a drag puts the parameter back to its default and closes the fader.
        // The mode is copied first because clearing it stops further moves, while the choice of
        // snap below still depends on it.
        const std::int32_t mode = popupFaderMode;
        if (mode == 0) return 0;
        popupFaderMode = 0;
        plat::releaseCapture();
        if (mode == 1) SnapZoneToDefault();
        else SnapXyPanToDefault(mode);
        EndPopupFader();
        return 0;
    }
    case plat::kMsgDestroy:
        // The window is owned by mainHwnd and can be destroyed along with it, without
        // DestroyPopupFader being called, so the handles are cleared here too.
        if (window == popupFaderWindow) {
            if (popupFaderDc != 0) plat::releaseDC(window, popupFaderDc);
            popupFaderDc = 0;
            popupFaderWindow = 0;
        }
        break;
    default: break;
    }
    return plat::defWindowProc(window, message, wParam, lParam);
}
