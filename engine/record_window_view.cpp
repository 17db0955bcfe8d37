// The Record window itself: a topmost popup owned by the main window, of fixed
// height and a whole number of meter columns wide, shown while record meters
// are open. It paints the columns' plates and labels and takes clicks, keys and
// the wheel; the meter thread paints the bars into the same window.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/fkey_layouts.h"
#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/locks.h"
#include "app/main_window.h"
#include "app/popup_painting.h"
#include "app/preferences.h"
#include "app/skin_drawing.h"
#include "app/startup.h"
#include "app/view_management.h"
#include "engine/console_link.h"
#include "engine/record_window.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "platform/base/time.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/lines_rects.h"
#include "platform/gfx/text.h"
#include "platform/ui/cursor.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"
#include "sync/control_track.h"
#include "views/multitrack.h"
#include "views/soundfile.h"

namespace {

constexpr char kClassName[] = "ZUNVORKEL_RECORD";
constexpr char kTitle[] = "Record";
// Width in pixels of the margin at either side of the meter area. A press there scrolls by a
// column, and a drag that enters it does the same.
constexpr std::int32_t kEdgeWidth = 12;
// Slept on the window's own thread after an edge step, so quick repeated presses cannot run
// through the columns too fast to follow.
constexpr std::uint32_t kEdgePauseMs = 50;
// Relative to the top left corner of a column, not to the window. Its height of 261 takes 26 whole
// lines of kNameLineHeight.
constexpr plat::Rect kNameZone{9, 108, 20, 369};
constexpr std::int32_t kNameLineHeight = 10;

// 1 from a press on a bare part of a plate until the button is released; the cursor is confined to
// the meter area for as long.
std::int32_t dragScrolling = 0;

bool EngineIdle() { return engineState.load() == kEngineIdle && engineRunning.load() == 0; }

// Without a window the rectangle is all zero, so a caller needs no check of its own before it
// reads an edge.
plat::Rect Client() {
    plat::Rect r{};
    if (recordView.hwnd != 0) plat::getClientRect(recordView.hwnd, r);
    return r;
}

std::int32_t VisibleColumns() { return RecordVisibleColumns(Client().right - recordView.clientX); }

plat::Rect MeterArea() {
    plat::Rect r = Client();
    r.left = recordView.clientX;
    r.top = recordView.clientY;
    return r;
}

// The only height the window may have. Creation, resizing and the size limits all take it from
// here, so they cannot disagree.
std::int32_t FixedHeight() { return recordView.clientY + recordMeterHeight + thickFrameHeight; }

void Redraw() {
    if (recordView.hwnd != 0) plat::invalidateRect(recordView.hwnd, nullptr, false);
}

// The meter thread reads the first column while it paints bars.
void Scroll(std::int32_t direction, bool page) {
    const std::int32_t before = recordView.firstMeter;
    {
        std::lock_guard<plat::Lock> hold(recordMeterLock);
        ScrollRecordColumns(direction, page, VisibleColumns());
    }
    // Compared after the lock is released. At either end of the columns the first one stays as it
    // was, and then nothing is repainted.
    if (recordView.firstMeter != before) Redraw();
}

// Keeps the top left corner and moves the right edge. With clientX 4, meters 60 wide and a frame
// of 8, three columns give 4 + 180 + 8 = 192. The layout gets the same computed rectangle, so the
// close zone follows the new width.
void ResizeToColumns(std::int32_t columns) {
    plat::Rect w{};
    plat::getWindowRect(recordView.hwnd, w);
    const std::int32_t width = recordView.clientX + columns * recordView.meterWidth + thickFrameWidth;
    plat::moveWindow(recordView.hwnd, w.left, w.top, width, FixedHeight(), true);
    const plat::Rect placed{w.left, w.top, w.left + width, w.top + FixedHeight()};
    LayoutRecordWindow(&placed);
    Redraw();
}

// zone is relative to a column whose top left corner is x, y. The no-prefix flag keeps an
// ampersand in a label from turning into an underline.
void DrawCentred(plat::DcH dc, const plat::Rect& zone, std::int32_t x, std::int32_t y, const char* text) {
    plat::Rect r{x + zone.left, y + zone.top, x + zone.right, y + zone.bottom};
    plat::drawText(dc, text, r, plat::kDtCenter | plat::kDtVCenter | plat::kDtSingleLine | plat::kDtNoPrefix);
}

// One character per line, the block centred in the name zone.
void DrawVerticalName(plat::DcH dc, std::int32_t x, std::int32_t y, const char* name) {
    const std::int32_t n = static_cast<std::int32_t>(std::strlen(name));
    // A name of 5 characters is 50 high, leaving (261 - 50) / 2 = 105 above it, so its first line
    // starts 108 + 105 = 213 below the column's top.
    const std::int32_t top = y + kNameZone.top + (kNameZone.bottom - kNameZone.top - n * kNameLineHeight) / 2;
    for (std::int32_t i = 0; i < n; ++i) {
        const char one[2] = {name[i], '\0'};
        // Two pixels wider than the zone on both sides, 15 instead of 11, to leave room for broad
        // letters.
        plat::Rect r{x + kNameZone.left - 2, top + i * kNameLineHeight, x + kNameZone.right + 2,
                     top + (i + 1) * kNameLineHeight};
        plat::drawText(dc, one, r, plat::kDtCenter | plat::kDtVCenter | plat::kDtSingleLine | plat::kDtNoPrefix);
    }
}

// Draws straight into the window's kept device context, from the back forward: title, plates with
// their labels, the empty rest, then the bars. A plate covers whatever was in its column, so the
// bars have to come last.
void Paint() {
    const plat::DcH dc = recordView.windowDc;
    if (dc == 0) return;
    const plat::Rect client = Client();
    DrawViewTitleBar(recordView.hwnd, dc, 1, 0);
    DrawRecordWindowTitle(0);
    // Asked once per paint and handed to each input label; -1 tells them that no console is
    // linked.
    const std::int32_t consoleChannels = qdvLinkActive.load() != 0 ? SendQdvCommand(110, 0) : -1;
    const plat::BitmapH plate = SkinBitmap(skin::Audio_Record_Meter);
    const std::int32_t plateW = SkinWidth(skin::Audio_Record_Meter), plateH = SkinHeight(skin::Audio_Record_Meter);
    plat::setBkMode(dc, plat::kBkTransparent);
    std::int32_t x = recordView.clientX;
    // Starts at the first scrolled-in column and goes on while a column's left edge is inside the
    // client area, so one cut off at the right is still drawn.
    for (std::int32_t d = recordView.firstMeter; d < recordMeterCount && d < kMaxRecordMeters && x < client.right;
         ++d, x += recordView.meterWidth) {
        const std::int32_t meter = recordMeterOrder[d];
        if (meter < 0) break;
        if (plate != 0 && plateW > 0) BlitBitmapRect({0, 0, plateW - 1, plateH - 1}, plate, dc, x, recordView.clientY);
        char text[64];
        plat::setTextColor(dc, highlightTextColor);
        RecordTrackLabel(meter, text, sizeof text);
        DrawCentred(dc, recordView.trackZoneRect, x, recordView.clientY, text);
        const RecordMeter& m = recordMeters[meter];
        RecordInputLabel(m.inputWord, m.inputIndex, consoleChannels, text, sizeof text);
        DrawCentred(dc, recordView.inputZoneRect, x, recordView.clientY, text);
        RecordMeterName(meter, text, sizeof text);
        DrawVerticalName(dc, x, recordView.clientY, text);
    }
    // x is where the loop stopped, so this clears just the part without columns; with no meters
    // that is the whole meter area.
    if (x < client.right) plat::fillRect(dc, {x, recordView.clientY, client.right, client.bottom}, darkBackgroundBrush);
    // Takes recordMeterLock itself, which is why nothing in Paint holds it at this point.
    RepaintRecordMeterBars();
}

void FocusAfterClose(plat::WindowH view) {
    if (view != 0 && plat::isWindowVisible(view)) FocusView(view);
}

// The close zone reaches from closeRect.left to the right end of the title; a press left of it
// drags the window.
void TitleClick(std::int32_t x) {
    if (x >= recordView.closeRect.left) CloseRecordWindow();
    else StartWindowDrag(recordView.hwnd);
}

// Edge scrolling near the meter area's sides; true when it scrolled.
bool EdgeScroll(std::int32_t x) {
    const plat::Rect area = MeterArea();
    if (x >= area.right - kEdgeWidth) {
        Scroll(1, false);
        plat::sleepMs(kEdgePauseMs);
        return true;
    }
    if (x < area.left + kEdgeWidth) {
        Scroll(-1, false);
        plat::sleepMs(kEdgePauseMs);
        return true;
    }
    return false;
}

bool InZone(const plat::Rect& zone, std::int32_t x, std::int32_t y) {
    return x >= zone.left && x < zone.right && y >= zone.top && y < zone.bottom;
}

// The order of the tests matters: the track, input and meter zones come before the edge margins,
// so a zone that reaches into a margin still opens its popup. Only a press that hits none of them
// scrolls or starts a drag.
void MeterAreaClick(std::int32_t x, std::int32_t y) {
    const std::int32_t meter = RecordColumnAt(x);
    // Past the last meter there is nothing to choose or scroll.
    if (meter < 0) return;
    // With clientX 4 and meters 60 wide, x = 130 lies 126 into the area: column 2, and 6 into that
    // column. If firstMeter is 3, the display position is 5.
    const std::int32_t column = (x - recordView.clientX) / recordView.meterWidth;
    const std::int32_t cx = x - recordView.clientX - column * recordView.meterWidth;
    const std::int32_t cy = y - recordView.clientY;
    const std::int32_t order = recordView.firstMeter + column;
    if (InZone(recordView.trackZoneRect, cx, cy)) {
        // The SoundFile meter has no track to choose, but the press is still used up and does not
        // start a drag.
        if (recordMeters[meter].track != kSoundFileMeterTrack) ShowRecordTrackPopup(meter);
        return;
    }
    if (InZone(recordView.inputZoneRect, cx, cy)) return ShowRecordInputPopup(meter);
    if (InZone(recordView.meterZoneRect, cx, cy)) return ShowRecordPeakMenu(order, meter);
    if (EdgeScroll(x)) return;
    dragScrolling = 1;
    const plat::Rect area = MeterArea();
    // The clip includes the margins, so they can be reached, while the cursor cannot leave the
    // window and the moves and the release keep arriving. The button-up case lifts it.
    ClipCursorToWindowRect(recordView.hwnd, &area);
}

// While drag-scrolling the margins scroll and the cursor goes back inside them.
void DragScroll(std::int32_t x, std::int32_t y) {
    const plat::Rect area = MeterArea();
    std::int32_t back = -1;
    if (x >= area.right - kEdgeWidth) {
        Scroll(1, false);
        // The first pixel outside the margin: with the right edge at 400 the margin begins at 388
        // and the cursor goes to 387. Left inside it, the next move would scroll again; this way
        // each push into the margin is one step.
        back = area.right - kEdgeWidth - 1;
    } else if (x < area.left + kEdgeWidth) {
        Scroll(-1, false);
        back = area.left + kEdgeWidth;
    }
    if (back < 0) return;
    plat::Point p{back, y};
    // The position is in client coordinates, but the cursor is set in screen coordinates.
    plat::clientToScreen(recordView.hwnd, p);
    plat::setCursorPos(p.x, p.y);
}

// The record transport is offered the key first, and a key it takes does not scroll. Left and
// Right move by one column, with Shift by a page.
void KeyDown(plat::WParam key) {
    if (HandleRecordTransportKey(key)) return;
    const bool shift = IsKeyDown(plat::kVkShift) != 0;
    if (key == plat::kVkLeft) Scroll(-1, shift);
    if (key == plat::kVkRight) Scroll(1, shift);
}

// The cast to 16 bits with a sign keeps negative coordinates: 0xFFF6 becomes -10, not 65526.
std::int32_t LParamX(plat::LParam l) { return static_cast<std::int16_t>(l & 0xFFFF); }
std::int32_t LParamY(plat::LParam l) { return static_cast<std::int16_t>((l >> 16) & 0xFFFF); }

}  // namespace

// Clears the meter table and its display order first, even when the window already exists. Returns
// 0 when there is a window, 2 when it could not be created.
std::int32_t CreateRecordWindow() {
    for (std::int32_t m = 0; m < kMaxRecordMeters; ++m) {
        RecordMeter& r = recordMeters[m];
        r.track = r.inputWord = r.inputIndex = -1;
        r.takeFile = r.peakFile = 0;
        r.takePath[0] = r.pendingTakePath[0] = '\0';
        recordMeterOrder[m] = -1;
    }
    recordMeterCount = 0;
    if (recordView.hwnd != 0 && plat::isWindow(recordView.hwnd)) return 0;
    plat::WindowClass known;
    if (!plat::getClassInfo(kClassName, known)) {
        // The edit system can start without the program's window classes (its own tests).
        plat::WindowClass wc;
        // A context owned by the window keeps its settings, so the font and background mode
        // selected once after creation hold for later drawing through windowDc.
        wc.style = plat::kClassOwnDc;
        wc.proc = RecordWndProc;
        wc.instance = appInstance;
        wc.background = darkBackgroundBrush;
        wc.className = kClassName;
        plat::registerClass(wc);
    }
    const FKeyLayoutSet& l = fkeyLayouts[kFKeyNormalSet];
    const std::int32_t oneColumn = recordView.clientX + recordView.meterWidth + thickFrameWidth;
    plat::Rect place = FitLayoutRect(20, 120, oneColumn, FixedHeight());
    // A remembered place counts only if both its sizes are positive. Its height serves for that
    // test alone; the fixed height replaces it.
    if (l.recordWidth[0] > 0 && l.recordHeight[0] > 0) place = FitLayoutRect(l.recordX[0], l.recordY[0], l.recordWidth[0], FixedHeight());
    // At least one column wide, whatever the layout says. The style has no visible flag, so the
    // window stays hidden until a meter opens.
    recordView.hwnd = plat::createWindow(plat::kExStyleTopmost, kClassName, kTitle, plat::kStylePopup | plat::kStyleThickFrame,
                                         place.left, place.top, std::max(place.width(), oneColumn), FixedHeight(), mainHwnd,
                                         0, appInstance, nullptr);
    if (recordView.hwnd == 0) return 2;
    recordView.windowDc = plat::getDC(recordView.hwnd);
    plat::selectObject(recordView.windowDc, labelFont);
    plat::setBkMode(recordView.windowDc, plat::kBkTransparent);
    LayoutRecordWindow(&place);
    return 0;
}

void DestroyRecordWindow() {
    if (recordView.hwnd != 0 && plat::isWindow(recordView.hwnd)) plat::destroyWindow(recordView.hwnd);
    // The meter thread paints through these handles under the same lock. They are cleared after
    // destroyWindow, so messages sent during the destruction still pass the first test in
    // RecordWndProc.
    std::lock_guard<plat::Lock> hold(recordMeterLock);
    recordView.hwnd = 0;
    recordView.windowDc = 0;
}

// Does nothing unless the engine is idle, so a run cannot lose its meters. Closing also disarms
// what was armed; with Ctrl held the template is remembered first, while the meters are still in
// place.
void CloseRecordWindow() {
    if (!EngineIdle()) return;
    const bool ctrl = IsKeyDown(plat::kVkControl) != 0;
    // Hidden before the disarming, so the window is not seen narrowing as its meters close one by
    // one.
    if (recordView.hwnd != 0) plat::showWindow(recordView.hwnd, plat::kShowHide);
    if (ctrl) RememberRecordTemplate();
    if (sfRecordArmed.load() != 0) {
        DisarmRecordTrack(kSoundFileMeterTrack);
        FocusAfterClose(sfView.hwnd);
        return;
    }
    for (std::int32_t t = 0; t < 48; ++t)
        if (trackRecordArmed[t] != 0) DisarmRecordTrack(t);
    FocusAfterClose(mtView.hwnd);
}

// Paint passes 0 because it has just drawn the bar. A caller that changes only the title's state
// passes 1 to have the bar drawn under the text again.
void DrawRecordWindowTitle(std::int32_t redrawBar) {
    if (recordView.hwnd == 0 || recordView.windowDc == 0 || !plat::isWindowVisible(recordView.hwnd)) return;
    if (redrawBar != 0) DrawViewTitleBar(recordView.hwnd, recordView.windowDc, 1, 0);
    // A one-column window has no room for the title beside its close zone.
    if (recordView.closeRect.left < recordView.clientX + recordView.meterWidth) return;
    plat::Rect r{kit::kTitleTextInset, 0, recordView.closeRect.left, recordView.clientY};
    const plat::Color old =
        plat::setTextColor(recordView.windowDc, focusedView == recordView.hwnd ? activeTitleTextColor : titleTextColor);
    plat::drawText(recordView.windowDc, kTitle, r, plat::kDtSingleLine | plat::kDtVCenter | plat::kDtNoPrefix);
    // The context is kept between draws, so a colour left behind would carry over to later text.
    plat::setTextColor(recordView.windowDc, old);
}

void ShowRecordWindowForNewMeter() {
    if (recordView.hwnd == 0) return;
    const bool shown = plat::isWindowVisible(recordView.hwnd);
    if (shown && recordMeterCount > 1) {
        plat::Rect w{};
        plat::getWindowRect(recordView.hwnd, w);
        const std::int32_t columns = VisibleColumns();
        // Grows by a column only while the right edge stays on the desktop: at 1890 with meters 60
        // wide it would reach 1950, so a desktop of 1920 makes it scroll instead. It also scrolls
        // when there is already a column for every meter.
        if (w.right + recordView.meterWidth <= desktopWidth && columns < recordMeterCount) ResizeToColumns(columns + 1);
        else Scroll(1, false);
    }
    if (!shown) {
        // Keeps the earlier width but shows no more columns than meters. The inner max holds the
        // upper bound at 1 or more, since std::clamp needs it not below the lower one.
        ResizeToColumns(std::clamp(VisibleColumns(), 1, std::max(recordMeterCount.load(), 1)));
        // Shown without activation, so arming a track does not take the focus from the view in
        // use.
        plat::showWindow(recordView.hwnd, plat::kShowNoActivate);
        ShowRecordRemoteWindow();
    }
    Redraw();
}

void UpdateRecordWindowAfterDisarm() {
    if (recordView.hwnd == 0) return;
    if (recordMeterCount == 0) {
        plat::showWindow(recordView.hwnd, plat::kShowHide);
        HideRecordRemoteWindow();
        std::lock_guard<plat::Lock> hold(recordMeterLock);
        recordView.firstMeter = 0;
        return;
    }
    const std::int32_t columns = VisibleColumns();
    // Scrolling back fills the gap while columns are hidden at the left. Otherwise the window
    // narrows only if exactly one column is now empty: 4 columns with 3 meters become 3, but 5
    // columns stay 5.
    if (recordView.firstMeter > 0) Scroll(-1, false);
    else if (columns == recordMeterCount + 1) ResizeToColumns(columns - 1);
    Redraw();
}

void RedrawRecordWindow() { Redraw(); }

plat::LResult RecordWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
    // Messages sent while createWindow runs come before the handle is stored, so they get the
    // default handling.
    if (window != recordView.hwnd) return plat::defWindowProc(window, message, wParam, lParam);
    plat::LResult result = 0;
    if (HandleRecordWindowCommon(message, window, Paint, recordView.hwnd, recordView.windowDc, result)) return result;
    switch (message) {
    case plat::kMsgClose: CloseRecordWindow(); return 0;
    case plat::kMsgGetMinMaxInfo: {
        auto* info = reinterpret_cast<plat::MinMaxInfo*>(lParam);
        info->minTrackSize.x = recordView.clientX + recordView.meterWidth + thickFrameWidth;
        // Equal limits fix the height, leaving only the width to be dragged.
        info->minTrackSize.y = info->maxTrackSize.y = FixedHeight();
        return 0;
    }
    case plat::kMsgSizing: {
        auto* r = reinterpret_cast<plat::Rect*>(lParam);
        std::int32_t snapped = 0;
        {
            std::lock_guard<plat::Lock> hold(recordMeterLock);
            snapped = SnapRecordWindowWidth(r->right - r->left, thickFrameWidth);
        }
        // The edge being dragged snaps and the opposite one stays. For 100 to 350 snapped to 192,
        // a drag on the right gives 100 to 292, one on the left 158 to 350.
        if (wParam == plat::kSizingRight || wParam == plat::kSizingTopRight || wParam == plat::kSizingBottomRight)
            r->right = r->left + snapped;
        else r->left = r->right - snapped;
        return 1;
    }
    case plat::kMsgExitSizeMove: {
        plat::Rect w{};
        plat::getWindowRect(window, w);
        // The zones are laid out once, when the drag ends, from the final window rectangle.
        LayoutRecordWindow(&w);
        Redraw();
        UpdateAllViews();
        return 0;
    }
    case plat::kMsgLButtonDown: {
        const std::int32_t x = LParamX(lParam), y = LParamY(lParam);
        mouseX = x;
        mouseY = y;
        if (focusedView != window) FocusView(window);
        if (y < recordView.clientY) TitleClick(x);
        else if (x >= recordView.clientX) MeterAreaClick(x, y);
        return 0;
    }
    case plat::kMsgMouseMove:
        if (dragScrolling != 0) DragScroll(LParamX(lParam), LParamY(lParam));
        return 0;
    case plat::kMsgLButtonUp:
        if (dragScrolling != 0) {
            dragScrolling = 0;
            // A null rectangle frees the cursor. It is done only after a drag that began here, so
            // a clip set elsewhere is left alone.
            ClipCursorRect(nullptr);
        }
        return 0;
    case plat::kMsgRButtonDown:
        // A right click on the close zone toggles the lock, and the bar is redrawn at once to show
        // it.
        if (LParamY(lParam) < recordView.clientY && LParamX(lParam) >= recordView.closeRect.left) {
            recordView.lock = recordView.lock != 0 ? 0 : 1;
            DrawRecordWindowTitle(1);
        }
        return 0;
    case plat::kMsgMouseWheel:
        // The high word is the signed wheel distance: 120 scrolls one column left, and 0xFF88,
        // which is -120, one column right. Larger distances still move by a single column.
        Scroll(static_cast<std::int16_t>((wParam >> 16) & 0xFFFF) > 0 ? -1 : 1, false);
        return 0;
    case plat::kMsgKeyDown: KeyDown(wParam); return 0;
    default: break;
    }
    return plat::defWindowProc(window, message, wParam, lParam);
}
