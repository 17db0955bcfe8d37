// What the Regions, Library and File views share: their popup window with a
// list child, the title text beside the close box, the button bar tiled from
// the skin, and the engine-toggle answer of their Enter, Space and right
// button.
#include <algorithm>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/popup_painting.h"
#include "app/skin_drawing.h"
#include "engine/transport.h"
#include "platform/controls/control_messages.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/text.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"
#include "sync/stations.h"
#include "views/list_views.h"

// CreateListFrame fills a ListViewState with the popup, its device context and the list child; the
// drawing functions and the message handler then work from that state, and DestroyListFrame
// releases the handles and clears it. The closeRect, clientRect and clientY they read are only
// reset here, never computed, so they must be laid out before the title, the bar or a click can
// use them. The message handler answers what it can and leaves the rest to the calling window
// procedure, and the engine toggle uses no view state at all.
std::int32_t CreateListFrame(ListViewState& s, const ListFrameSpec& spec) {
    // Handles still held in s are forgotten here, not released, so an existing frame has to go
    // through DestroyListFrame first.
    s = ListViewState{};
    plat::WindowClass known;
    if (!plat::getClassInfo(spec.className, known)) {
        // The edit system can start without the program's window classes (its own tests).
        plat::WindowClass wc;
        // Without the double-click style no kMsgLButtonDblClk would arrive; the own DC lets the
        // font and background mode chosen below persist.
        wc.style = plat::kClassVRedraw | plat::kClassHRedraw | plat::kClassDoubleClicks | plat::kClassOwnDc;
        wc.proc = spec.proc;
        wc.instance = appInstance;
        wc.background = darkBackgroundBrush;
        wc.className = spec.className;
        wc.windowExtra = 4;  // a Library view keeps its index here
        plat::registerClass(wc);
    }
    const plat::Rect& r = spec.rect;
    s.hwnd = plat::createWindow(spec.exStyle, spec.className, spec.title,
                                plat::kStylePopup | plat::kStyleClipSiblings | plat::kStyleClipChildren |
                                    plat::kStyleThickFrame,
                                r.left, r.top, r.width(), r.height(), mainHwnd, 0, appInstance, nullptr);
    // s is still blank apart from the zero handle, so drawing the title or destroying the frame
    // does nothing after this failure.
    if (s.hwnd == 0) return 2;
    s.windowDc = plat::getDC(s.hwnd);
    plat::selectObject(s.windowDc, kit::font());
    plat::setBkMode(s.windowDc, plat::kBkTransparent);
    const std::uint32_t style = plat::kStyleChild | plat::kStyleVisible | plat::kStyleBorder | plat::kStyleVScroll |
                                plat::kStyleHScroll | plat::kListStyleExtendedSel |
                                plat::kListStyleWantKeyboardInput | plat::kListStyleNoIntegralHeight |
                                plat::kListStyleNotify | spec.listStyle;
    // The list starts 2 pixels in from each side, 40 down, and ends 4 short of the given height: a
    // 300 by 200 rect gives 296 by 156. The lower limit of 1 keeps the size positive for a tiny
    // rect. A failure here still returns 0, so later code tests listHwnd.
    s.listHwnd = plat::createWindow(0, "LISTBOX", "", style, 2, 40, std::max(r.width() - 4, 1),
                                    std::max(r.height() - 44, 1), s.hwnd, std::uint32_t(spec.listId), appInstance,
                                    nullptr);
    if (s.listHwnd != 0) plat::sendMessage(s.listHwnd, plat::kMsgSetFont, plat::WParam(kit::font()), 0);
    return 0;
}

void DestroyListFrame(ListViewState& s) {
    if (s.hwnd != 0 && plat::isWindow(s.hwnd)) {
        // The DC has to be given back while its window still exists.
        if (s.windowDc != 0) plat::releaseDC(s.hwnd, s.windowDc);
        if (s.listHwnd != 0 && plat::isWindow(s.listHwnd)) plat::destroyWindow(s.listHwnd);
        plat::destroyWindow(s.hwnd);
    }
    // With the handles zeroed, a second call finds nothing to destroy.
    s = ListViewState{};
}

void DrawListFrameTitle(const ListViewState& s, const char* text, std::int32_t redrawBar, std::uint32_t extraFlags) {
    if (s.hwnd == 0 || s.windowDc == 0 || !plat::isWindowVisible(s.hwnd) || titleBarHeight == 0) return;
    // The text is drawn transparently, so with redrawBar 0 it lands on top of whatever the strip
    // already shows.
    if (redrawBar != 0) DrawViewTitleBar(s.hwnd, s.windowDc, 1, 0);
    plat::selectObject(s.windowDc, kit::font());
    plat::setBkMode(s.windowDc, plat::kBkTransparent);
    plat::setTextColor(s.windowDc, focusedView == s.hwnd ? activeTitleTextColor : titleTextColor);
    plat::Rect r{kit::kTitleTextInset, 0, s.closeRect.left - 2, titleBarHeight};
    plat::drawText(s.windowDc, text, r,
                   plat::kDtLeft | plat::kDtVCenter | plat::kDtSingleLine | plat::kDtNoPrefix | extraFlags);
}

void DrawListFrameBar(const ListViewState& s, plat::DcH dc, skin::Named bar, skin::Named client) {
    const std::int32_t height = SkinHeight(bar);
    if (dc == 0 || height <= 0) return;
    const std::int32_t top = titleBarHeight;
    const std::int32_t barWidth = SkinWidth(bar);
    // At least 1, or a client bitmap without width would keep the tiling loop from advancing.
    const std::int32_t tileWidth = std::max(SkinWidth(client), 1);
    // With a bar 200 wide, tiles of 64 and a client right of 400, tiles start at 200, 264, 328 and
    // 392; the last one runs past the edge.
    for (std::int32_t x = barWidth; x < s.clientRect.right; x += tileWidth)
        BlitBitmapRect(plat::Rect{0, 0, tileWidth - 1, SkinHeight(client) - 1}, SkinBitmap(client), dc, x, top);
    BlitBitmapRect(plat::Rect{0, 0, barWidth - 1, height - 1}, SkinBitmap(bar), dc, 0, top);
}

void DrawListFrameBarText(plat::DcH dc, const plat::Rect& zone, const char* text) {
    if (dc == 0) return;
    plat::selectObject(dc, kit::font());
    plat::setBkMode(dc, plat::kBkTransparent);
    plat::setTextColor(dc, panelTextColor);
    // The zone counts from the top of the bar, so a title strip of 18 moves a zone from 4 to 20
    // down to 22 to 38.
    plat::Rect r{zone.left, titleBarHeight + zone.top, zone.right, titleBarHeight + zone.bottom};
    plat::drawText(dc, text, r,
                   plat::kDtLeft | plat::kDtVCenter | plat::kDtSingleLine | plat::kDtNoPrefix | plat::kDtEndEllipsis);
}

bool ListFrameStandardMessage(ListViewState& s, const ListFrameAnswers& a, std::uint32_t message, plat::WParam wParam,
                              plat::LParam lParam, plat::LResult& result) {
    // Cleared even when the answer turns out to be false, so the caller can't keep an earlier
    // value in it.
    result = 0;
    switch (message) {
    case plat::kMsgSetFocus:
        // The frame is recorded as the key focus view although the keyboard focus itself moves on
        // to the list.
        keyFocusView = s.hwnd;
        if (s.listHwnd != 0) plat::setFocus(s.listHwnd);
        return true;
    case plat::kMsgSetCursor:
        if (waitCursorActive == 0) return false;
        // A nonzero answer ends the cursor handling, so the default procedure doesn't replace the
        // wait cursor.
        result = 1;
        return true;
    case plat::kMsgGetMinMaxInfo:
        reinterpret_cast<plat::MinMaxInfo*>(lParam)->minTrackSize = plat::Point{a.minWidth, a.minHeight};
        return true;
    case plat::kMsgCtlColorListBox:
        // The colour behind the text and the brush for the rest of the list share one index, which
        // must be valid in both tables.
        plat::setBkColor(static_cast<plat::DcH>(wParam), listBackgroundColors[a.listColour]);
        result = static_cast<plat::LResult>(listBrushes[a.listColour]);
        return true;
    case plat::kMsgLButtonDown:
    case plat::kMsgLButtonDblClk:
        // A double-click counts only where the click before it hit a control.
        if (message == plat::kMsgLButtonDblClk && lastClickInTitle == 0) return true;
        // Cleared for every accepted press, so after a click below the title area the double-click
        // that follows is swallowed.
        lastClickInTitle = 0;
        // The casts keep the sign: a low word of 0xFFFB becomes -5, not 65531.
        mouseX = std::int16_t(lParam & 0xFFFF);
        mouseY = std::int16_t((lParam >> 16) & 0xFFFF);
        if (focusedView != s.hwnd) FocusView(s.hwnd);
        // titleClick receives only the index; the position is already in mouseX and mouseY, and
        // the view has been focused. The flag is set after it returns, so a double-click here acts
        // as another press.
        if (mouseY < s.clientY && a.titleClick != nullptr) {
            a.titleClick(a.index);
            lastClickInTitle = 1;
        }
        return true;
    default: return false;
    }
}

// The state counts only while the engine runs: at 20 play is toggled, at 21 it is stopped. As the
// answer to a list's key notice, -2 tells the list to do nothing more with the key.
std::int32_t ListFrameEngineToggle(std::int32_t afterStopAction, std::int32_t afterStopArg, void (*playIdle)(std::int32_t),
                                   std::int32_t playArg, bool replay) {
    if (engineRunning.load() == 0) {
        playIdle(playArg);
        return -2;
    }
    if (engineState.load() > 20) {
        // SoundFile play: stop it, and with replay play the newly selected item after.
        const AfterStop replayAfter{afterStopAction, {afterStopArg}};
        // replayAfter is a local, so the pointer is good only during this call; without replay a
        // null goes in and no following action is requested.
        ClaimStopForPress(kStopEndOfPlay, replay ? &replayAfter : nullptr);
        return -2;
    }
    // The owner is reset before the toggle, so TogglePlay already runs with it at 0.
    netTransportOwner = 0;
    TogglePlay(0);
    return -1;
}
