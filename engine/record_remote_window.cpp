// The Record-Remote window: an always-on-top strip with the record transport
// (Stop, Play, Record, Ready) and three small buttons (stand-alone mode,
// Record Setup, the ReTake menu). Stand-alone it has no owner and the main
// window is minimised, so the transport stays reachable on its own.
#include <cstdio>
#include <mutex>

#include "app/fkey_layouts.h"
#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/locks.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/skin_drawing.h"
#include "app/startup.h"
#include "app/view_management.h"
#include "engine/record_window.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "platform/gfx/dc.h"
#include "platform/ui/cursor.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"
#include "sync/control_track.h"
#include "sync/time_formats.h"
#include "views/multitrack.h"

namespace {

// Keeps one topmost strip window and turns clicks on its bitmap into transport calls. The window
// procedure hands client points to Press, which gets the zone from RecordRemoteZoneAt and runs its
// action; painting copies the strip bitmap and then lays the lamps over it. The handle, device
// context, owner and last position live in recordRemoteView, and recordMeterLock is held while the
// handle and context are published, cleared or used to draw a lamp. The window must be created
// before it can be shown.
constexpr char kClassName[] = "ZUNVORKEL_RECORDREMOTE";
constexpr char kTitle[] = "Record-Remote Transport";
constexpr std::uint32_t kStyle = plat::kStylePopup | plat::kStyleCaption;

// Hit rectangles in the zones' test order, relative to the strip bitmap.
constexpr plat::Rect kZones[kRemoteZoneNone] = {
    {15, 41, 78, 73},   {89, 41, 152, 73}, {163, 41, 226, 73}, {237, 41, 300, 73},
    {10, 8, 49, 28},    {53, 8, 101, 28},  {105, 11, 200, 25},
};
// The pressed images of Stop, Play, Record and Ready (inclusive edges).
constexpr plat::Rect kLampImages[4] = {{15, 41, 83, 79}, {89, 41, 157, 79}, {163, 41, 231, 79}, {237, 41, 305, 79}};
// One lamp number, 0 to 3, indexes both this table and kLampImages, so their orders must match.
// The images reach past the hit rectangles: Stop is drawn up to 83, 79 but answers clicks up to
// 78, 73.
constexpr skin::Named kLampBitmaps[4] = {skin::Audio_Record_Remote_Sw_Stop, skin::Audio_Record_Remote_Sw_SRP,
                                          skin::Audio_Record_Remote_Sw_Rec, skin::Audio_Record_Remote_Sw_RecRdy};

// adjustWindowRect pushes left and top below zero to make room for the caption, so just the grown
// width and height are used and x, y stay the outer corner.
plat::Rect OuterRect(std::int32_t x, std::int32_t y) {
    plat::Rect r{0, 0, SkinWidth(skin::Audio_Record_Remote), SkinHeight(skin::Audio_Record_Remote)};
    plat::adjustWindowRect(r, kStyle, false, plat::kExStyleTopmost);
    return {x, y, x + r.width(), y + r.height()};
}

// A position remembered by DestroyRecordRemoteWindow wins, then a layout entry, then a default 20
// in from the right edge: a strip 320 wide on a 1920 desktop starts at 1580.
plat::Rect Placement() {
    const RecordRemoteViewState& v = recordRemoteView;
    if (v.rememberedRect.width() > 0) return v.rememberedRect;
    // The layout places the strip; its size is always the strip bitmap's.
    const FKeyLayoutSet& l = fkeyLayouts[kFKeyNormalSet];
    const plat::Rect r = OuterRect(0, 0);
    if (l.recordRemoteWidth[0] > 0 && l.recordRemoteHeight[0] > 0)
        return FitLayoutRect(l.recordRemoteX[0], l.recordRemoteY[0], r.width(), r.height());
    return FitLayoutRect(desktopWidth - r.width() - 20, 60, r.width(), r.height());
}

void Paint() {
    const plat::DcH dc = recordRemoteView.windowDc;
    if (dc == 0) return;
    const std::int32_t w = SkinWidth(skin::Audio_Record_Remote), h = SkinHeight(skin::Audio_Record_Remote);
    if (w > 0 && h > 0)
        BlitBitmapRect({0, 0, w - 1, h - 1}, SkinBitmap(skin::Audio_Record_Remote), dc, recordRemoteView.clientX,
                       recordRemoteView.clientY);
    // The strip bitmap shows the buttons unpressed, so the lamps have to follow it or a repaint
    // would wipe the pressed ones.
    RedrawRecordTransportLamps();
}

void StopChasing() {
    StopSyncChase();
    StopChaseTrigger();
}

void ToggleStandAlone() {
    const bool owned = recordRemoteView.owner != 0;
    // The owner is fixed at creation, so the window is rebuilt. The old owner is read first
    // because the create call overwrites it, and the destroy call saves the position that
    // Placement gives to the new window.
    DestroyRecordRemoteWindow();
    CreateRecordRemoteWindow(owned ? 0 : mainHwnd);
    ShowRecordRemoteWindow();
    if (owned) {
        if (mainHwnd != 0) plat::showWindow(mainHwnd, plat::kShowMinNoActive);
        mainMinimizedForView = 1;
        return;
    }
    if (mainHwnd != 0) plat::showWindow(mainHwnd, plat::kShowRestore);
    mainMinimizedForView = 0;
    if (mtView.hwnd != 0) DrawMultiTrackView(1, 1);
}

// Takes client coordinates. Play and Record stop the chase only while srpLampState is 0; Ready
// stops it regardless.
void Press(std::int32_t x, std::int32_t y, bool byButton) {
    const plat::WindowH window = recordRemoteView.hwnd;
    switch (RecordRemoteZoneAt(x, y)) {
    case kRemoteZoneStop: StopRecordTransport(); break;
    case kRemoteZonePlay:
        if (srpLampState == 0) StopChasing();
        // Play punches out where it is pressed, not at a marked punch-out.
        recordPunchOut = kNoPosition;
        PlayRecordTransport();
        break;
    case kRemoteZoneRecord:
        if (srpLampState == 0) StopChasing();
        if (punchInWaiting.load() != 0) ++punchInWaiting;
        StartRecording();
        break;
    case kRemoteZoneReady:
        StopChasing();
        ArmRecordReady();
        break;
    case kRemoteZoneStandAlone: ToggleStandAlone(); break;
    case kRemoteZoneSetup: ShowRecordSetup(); break;
    case kRemoteZoneRetake: ShowRetakeMenu(-1); break;
    default:
        // An activation is no press: only a real one moves the window.
        if (byButton && window != 0) StartWindowDrag(window);
        break;
    }
}

}  // namespace

RecordRemoteViewState recordRemoteView{};

// Edges are inclusive and the index found is the zone number. With no client offset, x 90, y 50
// lies in 89 to 152 and gives 1; with clientX 4 it becomes 86, in the gap after 78, and gives
// kRemoteZoneNone.
std::int32_t RecordRemoteZoneAt(std::int32_t x, std::int32_t y) {
    const std::int32_t bx = x - recordRemoteView.clientX, by = y - recordRemoteView.clientY;
    for (std::int32_t z = 0; z < kRemoteZoneNone; ++z)
        if (bx >= kZones[z].left && bx <= kZones[z].right && by >= kZones[z].top && by <= kZones[z].bottom) return z;
    return kRemoteZoneNone;
}

// Returns 0 when a window is up and 2 when creation fails. A living window keeps its old owner, so
// a caller who wants another must destroy it first.
std::int32_t CreateRecordRemoteWindow(plat::WindowH owner) {
    if (recordRemoteView.hwnd != 0 && plat::isWindow(recordRemoteView.hwnd)) return 0;
    plat::WindowClass known;
    if (!plat::getClassInfo(kClassName, known)) {
        // The edit system can start without the program's window classes (its own tests).
        plat::WindowClass wc;
        // The window keeps one device context for life, so the font and background mode chosen
        // below persist and windowDc can be used outside a paint message.
        wc.style = plat::kClassOwnDc;
        wc.proc = RecordRemoteWndProc;
        wc.instance = appInstance;
        wc.background = darkBackgroundBrush;
        wc.className = kClassName;
        plat::registerClass(wc);
    }
    const plat::Rect r = Placement();
    const plat::WindowH window = plat::createWindow(plat::kExStyleTopmost, kClassName, kTitle, kStyle, r.left, r.top,
                                                    r.width(), r.height(), owner, 0, appInstance, nullptr);
    if (window == 0) return 2;
    const plat::DcH dc = plat::getDC(window);
    plat::selectObject(dc, uiFont);
    plat::setBkMode(dc, plat::kBkTransparent);
    // Published last, with the context ready, so a lamp drawn under this lock sees either no
    // window or a complete one.
    std::lock_guard<plat::Lock> hold(recordMeterLock);
    recordRemoteView.hwnd = window;
    recordRemoteView.windowDc = dc;
    recordRemoteView.owner = owner;
    recordRemoteView.setupRect = kZones[kRemoteZoneSetup];
    recordRemoteView.retakeRect = kZones[kRemoteZoneRetake];
    recordRemoteView.stopRect = kZones[kRemoteZoneStop];
    recordRemoteView.srpRect = kZones[kRemoteZonePlay];
    recordRemoteView.recordRect = kZones[kRemoteZoneRecord];
    recordRemoteView.recordReadyRect = kZones[kRemoteZoneReady];
    return 0;
}

// Clears the shared handle and context under the lock, so DrawRecordTransportLamp gives up from
// then on, and destroys the window after releasing it, since destruction sends messages before it
// returns.
void DestroyRecordRemoteWindow() {
    plat::WindowH window = 0;
    {
        std::lock_guard<plat::Lock> hold(recordMeterLock);
        window = recordRemoteView.hwnd;
        if (window != 0) plat::getWindowRect(window, recordRemoteView.rememberedRect);
        recordRemoteView.hwnd = 0;
        recordRemoteView.windowDc = 0;
    }
    if (window != 0 && plat::isWindow(window)) plat::destroyWindow(window);
}

void ShowRecordRemoteWindow() {
    if (recordRemoteView.hwnd == 0) return;
    // A layout may have stored another size: the strip is always its bitmap's.
    plat::Rect w{};
    plat::getWindowRect(recordRemoteView.hwnd, w);
    const plat::Rect fit = OuterRect(w.left, w.top);
    if (w.width() != fit.width() || w.height() != fit.height())
        plat::moveWindow(recordRemoteView.hwnd, w.left, w.top, fit.width(), fit.height(), true);
    plat::showWindow(recordRemoteView.hwnd, plat::kShowNoActivate);
}

void HideRecordRemoteWindow() {
    if (recordRemoteView.hwnd != 0) plat::showWindow(recordRemoteView.hwnd, plat::kShowHide);
}

void DrawRecordTransportLamp(std::int32_t lamp, std::int32_t pressed) {
    if (lamp < 0 || lamp > 3) return;
    std::lock_guard<plat::Lock> hold(recordMeterLock);
    const plat::DcH dc = recordRemoteView.windowDc;
    if (dc == 0) return;
    const plat::Rect& at = kLampImages[lamp];
    const std::int32_t x = recordRemoteView.clientX + at.left, y = recordRemoteView.clientY + at.top;
    if (pressed != 0) {
        const std::int32_t w = SkinWidth(kLampBitmaps[lamp]), h = SkinHeight(kLampBitmaps[lamp]);
        if (w > 0 && h > 0) BlitBitmapRect({0, 0, w - 1, h - 1}, SkinBitmap(kLampBitmaps[lamp]), dc, x, y);
        return;
    }
    // A released lamp has no bitmap of its own; its patch of the strip is copied back over the
    // pressed image.
    BlitBitmapRect(at, SkinBitmap(skin::Audio_Record_Remote), dc, recordRemoteView.clientX, recordRemoteView.clientY);
}

plat::LResult RecordRemoteWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
    // While createWindow or destroyWindow runs, the shared handle does not name this window, so
    // their messages end here in the default handler.
    if (window != recordRemoteView.hwnd) return plat::defWindowProc(window, message, wParam, lParam);
    plat::LResult result = 0;
    if (HandleRecordWindowCommon(message, window, Paint, recordRemoteView.hwnd, recordRemoteView.windowDc, result)) return result;
    switch (message) {
    case plat::kMsgClose: HideRecordRemoteWindow(); return 0;
    case plat::kMsgActivateApp: {
        // wParam is 0 when the program loses activation. When it gains it with the cursor over the
        // strip, the button under the cursor is pressed at once.
        if (wParam == 0 || !plat::isWindowVisible(window)) break;
        plat::Point p{};
        plat::getCursorPos(p);
        plat::screenToClient(window, p);
        plat::Rect client{};
        plat::getClientRect(window, client);
        if (p.x >= 0 && p.y >= 0 && p.x < client.right && p.y < client.bottom) Press(p.x, p.y, false);
        break;
    }
    case plat::kMsgLButtonDown:
        Press(static_cast<std::int16_t>(lParam & 0xFFFF), static_cast<std::int16_t>((lParam >> 16) & 0xFFFF), true);
        return 0;
    case plat::kMsgLButtonUp:
        ClipCursorRect(nullptr);
        // A click on the strip must not keep the keyboard: focus goes back to the view named by
        // focusedView, if that is visible and not the strip.
        if (focusedView != 0 && focusedView != window && plat::isWindowVisible(focusedView)) FocusView(focusedView);
        return 0;
    case plat::kMsgKeyDown: HandleRecordTransportKey(wParam); return 0;
    default: break;
    }
    return plat::defWindowProc(window, message, wParam, lParam);
}
