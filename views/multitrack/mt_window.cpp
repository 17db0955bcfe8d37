// The MultiTrack window: a custom-drawn popup owned by the main window with
// two desktop-sized back buffers made once, its sizing that snaps to whole
// rows, and the message routing into the view's drawing and input.
#include <algorithm>
#include <mutex>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/locks.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/program_resources.h"
#include "app/skin_drawing.h"
#include "app/startup.h"
#include "app/view_management.h"
#include "engine/transport.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/brush_pen.h"
#include "session/session_tables.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/font.h"
#include "platform/ui/cursor.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"
#include "sync/time_formats.h"
#include "views/multitrack.h"
#include "views/multitrack/mt_internal.h"

namespace {

constexpr char kClassName[] = "ZUNVORKEL_MULTITRACK";
constexpr char kTitle[] = "MultiTrack";
constexpr std::uint32_t kMenuItem = 40014;

// One description for each back buffer; mtView.backInfo points into this pair, so it is cleared
// along with the buffers.
BitmapDescription backInfoA, backInfoB;
// White for the normal cursor, red for controller entry adjustment and green for controller
// selection, in the order DrawMtPlayCursor numbers them.
plat::PenH cursorPens[3] = {};

// The contexts, buffers and pens of the window; also when the window goes by
// itself (a shutdown destroys windows by class).
void releaseResources() {
    MtViewState& v = mtView;
    // Both locks, in the drawing order, keep every other thread out of the contexts and buffers
    // while they are deleted.
    std::lock_guard<plat::Lock> back(backBufferLock);
    std::lock_guard<plat::Lock> view(mtViewLock);
    if (v.hwnd != 0 && v.windowDc != 0) plat::releaseDC(v.hwnd, v.windowDc);
    // The contexts go before the bitmaps, because GDI does not delete a bitmap that is still
    // selected into one.
    for (plat::DcH dc : {v.scratchDc, v.backDcA, v.backDcB})
        if (dc != 0) plat::deleteDc(dc);
    for (plat::BitmapH b : {v.backBitmapA, v.backBitmapB})
        if (b != 0) plat::deleteObject(b);
    for (plat::PenH& p : cursorPens) {
        if (p != 0) plat::deleteObject(p);
        p = 0;
    }
    // Clearing the handles makes a second call harmless, which matters because destroying the
    // window runs this again from its destroy message.
    v.windowDc = v.scratchDc = v.backDc = v.backDcA = v.backDcB = 0;
    v.backBitmapA = v.backBitmapB = 0;
    v.backInfo = nullptr;
    backInfoA = backInfoB = BitmapDescription{};
    mtCursor.drawnColumn = -1;
}

// Makes a desktop-sized buffer, so the window can grow without a new one. Returns 0 on failure,
// and info is filled only on success.
plat::BitmapH makeBackBuffer(BitmapDescription& info) {
    plat::DibHeader h;
    h.width = std::max(desktopWidth, 1);
    h.height = std::max(desktopHeight, 1);  // bottom-up
    h.bitCount = 24;
    void* bits = nullptr;
    const plat::BitmapH b = plat::createDibSection(h, &bits);
    plat::BitmapInfo bi;
    if (b == 0 || !plat::getBitmapInfo(b, bi)) return 0;
    info = BitmapDescription{bi.type, bi.width, bi.height, bi.widthBytes, bi.planes, bi.bitsPixel, bi.bits};
    return b;
}

void setUpDc(plat::DcH dc) {
    plat::selectObject(dc, uiFont);
    plat::setBkMode(dc, plat::kBkTransparent);
}

// The height snaps to whole rows; the top edge moves when it is dragged, else the bottom.
void snapSizing(plat::WParam edge, plat::Rect& r) {
    const MtViewState& v = mtView;
    const std::int32_t row = std::max(v.rowHeight, 1);
    // With frame 8, ruler 40, rowsTopY 60 and rows of 50, a dragged height of 400 leaves 292 for
    // rows, so 5 fit and the height becomes 358.
    const std::int32_t rows = std::clamp((r.height() - thickFrameHeight - v.rulerHeight - v.rowsTopY) / row, 1,
                                         kMtTrackCount);
    const std::int32_t height = thickFrameHeight + rows * row + v.rulerHeight + v.rowsTopY;
    if (edge == plat::kSizingTop || edge == plat::kSizingTopLeft || edge == plat::kSizingTopRight)
        r.top = r.bottom - height;
    else r.bottom = r.top + height;
}

}  // namespace

BitmapDescription* MtBackBufferInfo(std::int32_t which) { return which == 0 ? &backInfoA : &backInfoB; }

// Returns 0 when the window exists or was made, and 2 when it could not be created.
std::int32_t CreateMultiTrackWindow() {
    MtViewState& v = mtView;
    if (v.hwnd != 0 && plat::isWindow(v.hwnd)) return 0;
    // Clears what a window that has since gone may have left, before the handles are overwritten
    // below.
    releaseResources();
    plat::WindowClass known;
    if (!plat::getClassInfo(kClassName, known)) {
        // The edit system can start without the program's window classes (its own tests).
        plat::WindowClass wc;
        // The own-context style lets windowDc be fetched once and kept, with its font and text
        // mode, for the window's whole life.
        wc.style = plat::kClassVRedraw | plat::kClassHRedraw | plat::kClassDoubleClicks | plat::kClassOwnDc;
        wc.proc = MultiTrackWndProc;
        wc.instance = appInstance;
        wc.background = darkBackgroundBrush;
        wc.className = kClassName;
        plat::registerClass(wc);
    }
    const std::int32_t width = std::max(desktopWidth - 100, 400), height = std::max(desktopHeight / 2, 300);
    v.hwnd = plat::createWindow(0, kClassName, kTitle,
                                plat::kStylePopup | plat::kStyleThickFrame | plat::kStyleClipSiblings, 50, 100, width,
                                height, mainHwnd, 0, appInstance, nullptr);
    if (v.hwnd == 0) {
        // Without a window the menu entry has nothing to show, so it is greyed.
        SetMenuGrey(kMenuItem, true);
        return 2;
    }
    v.windowDc = plat::getDC(v.hwnd);
    cursorPens[0] = plat::createPen(plat::kPenSolid, 1, plat::rgb(255, 255, 255));
    cursorPens[1] = plat::createPen(plat::kPenSolid, 1, plat::rgb(200, 0, 0));
    cursorPens[2] = plat::createPen(plat::kPenSolid, 1, plat::rgb(0, 200, 0));
    v.scratchDc = plat::createCompatibleDc(v.windowDc);
    v.backDcA = plat::createCompatibleDc(v.windowDc);
    v.backDcB = plat::createCompatibleDc(v.windowDc);
    for (plat::DcH dc : {v.windowDc, v.backDcA, v.backDcB}) setUpDc(dc);
    v.backBitmapA = makeBackBuffer(backInfoA);
    v.backBitmapB = makeBackBuffer(backInfoB);
    if (v.backBitmapA != 0) plat::selectObject(v.backDcA, v.backBitmapA);
    if (v.backBitmapB != 0) plat::selectObject(v.backDcB, v.backBitmapB);
    // backDc and backInfo describe the same buffer and have to change together.
    v.backDc = v.backDcA;
    v.backInfo = &backInfoA;
    // The layout sets rowsTopY and a first row height, which SetMtRowHeight needs; the reset comes
    // last because it redraws with both.
    LayoutMultiTrackWindow(nullptr);
    SetMtRowHeight(v.rowHeight);
    ResetMultiTrackView();
    return 0;
}

void DestroyMultiTrackWindow() {
    // Runs while hwnd is still set, as releasing the window context needs it.
    releaseResources();
    if (mtView.hwnd != 0 && plat::isWindow(mtView.hwnd)) plat::destroyWindow(mtView.hwnd);
    mtView.hwnd = 0;
}

plat::PenH MtCursorPen(std::int32_t which) { return cursorPens[std::clamp(which, 0, 2)]; }

// The window is only hidden; its buffers and state stay for the next showing.
void HideMultiTrackWindow() {
    if (mtView.hwnd != 0) plat::showWindow(mtView.hwnd, plat::kShowHide);
    SetMenuCheck(kMenuItem, false);
}

plat::LResult MultiTrackWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                                plat::LParam lParam) {
    switch (message) {
    case plat::kMsgPaint: {
        // The readouts are redrawn inside the paint, so their lock comes first.
        std::lock_guard<plat::Lock> readouts(timeDisplayLock);
        std::lock_guard<plat::Lock> back(backBufferLock);
        std::lock_guard<plat::Lock> view(mtViewLock);
        plat::PaintStruct ps;
        const plat::DcH dc = plat::beginPaint(window, ps);
        if (window == mtView.hwnd && dc != 0) PaintMultiTrack(dc);
        plat::endPaint(window, ps);
        // Runs with the three locks still held and takes two of them again, so plat::Lock must let
        // the same thread re-enter. It adds the line only if none is marked as drawn.
        DrawMtPlayCursor(-1);
        return 0;
    }
    case plat::kMsgClose: HideMultiTrackWindow(); return 0;
    case plat::kMsgDestroy:
        // Covers a window destroyed from outside DestroyMultiTrackWindow. The check keeps another
        // window of this class from releasing the view's resources.
        if (window == mtView.hwnd) {
            releaseResources();
            mtView.hwnd = 0;
        }
        break;
    // Answered here so that the default handler does not fill the window with the class brush; the
    // picture comes from the paint message.
    case plat::kMsgEraseBackground:
    case plat::kMsgMButtonDblClk: return 0;
    case plat::kMsgGetMinMaxInfo: {
        auto* info = reinterpret_cast<plat::MinMaxInfo*>(lParam);
        if (info != nullptr) info->minTrackSize = {mtView.minWindowWidth, mtView.minWindowHeight};
        return 0;
    }
    // Focus is set, then the default handler still gets the message, since it carries out the drag
    // or the sizing.
    case plat::kMsgNcLButtonDown: FocusView(window); break;
    case plat::kMsgSizing: {
        auto* r = reinterpret_cast<plat::Rect*>(lParam);
        if (r == nullptr) return 1;
        // The rectangle is changed in place, so the system uses the snapped size and the layout
        // below is computed from that same size.
        snapSizing(wParam, *r);
        LayoutMultiTrackWindow(r);
        return 1;
    }
    case plat::kMsgExitSizeMove:
        // Lays out again from the real client area, in place of the one estimated while dragging.
        LayoutMultiTrackWindow(nullptr);
        if (engineRunning != 0) mtView.redrawRowsAfterLayout = 1;
        break;
    default: {
        plat::LResult result = 0;
        // A true result means the input code has answered the message; everything else goes on to
        // the default handler.
        if (HandleMtInputMessage(window, message, wParam, lParam, result)) return result;
        break;
    }
    }
    return plat::defWindowProc(window, message, wParam, lParam);
}
