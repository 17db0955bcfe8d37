// The default window procedure: text, erase, hit tests, cursors, activation,
// the system commands, and the move and size loops that run while the user
// drags a caption or a sizing edge.
#include <algorithm>
#include <cstring>

#include "platform/base/handles.h"
#include "platform/gfx/dc.h"
#include "platform/ui/menu_track.h"
#include "platform/ui/cursor.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "platform/ui/ui_internal.h"
#include "platform/ui/window.h"

namespace plat {
using namespace ui_detail;

namespace {

// How far along an edge a corner's sizing zone reaches.
constexpr std::int32_t kCornerReach = 16;

Point pointFromParam(LParam l) { return Point{xFromParam(l), yFromParam(l)}; }

// Works in screen coordinates from the inside out: a point in the client area is settled before
// the frame is looked at, so the corner zones below cannot take points from the client. What is
// left is tried as sizing edge, caption, menu bar and at last plain border.
LResult defaultHitTest(WindowH window, Point p) {
    std::lock_guard guard(uiLock());
    WindowObject* w = windowLocked(window);
    if (!w) return kHitNowhere;
    Point wo = windowOriginLocked(*w);
    Rect wr{wo.x, wo.y, wo.x + w->rect.width(), wo.y + w->rect.height()};
    if (!wr.contains(p)) return kHitNowhere;
    Point co = clientOriginLocked(*w);
    Size cs = clientSizeOf(*w);
    Rect client{co.x, co.y, co.x + cs.cx, co.y + cs.cy};
    if (client.contains(p)) return kHitClient;
    Insets in = insetsOf(*w);
    if (w->style & kStyleThickFrame) {
        const std::int32_t f = kSizingFrameWidth;
        // Right and bottom are exclusive, as in the rectangle itself. In a window from x 100 to x
        // 300, nearLeft covers 100 to 115 and nearRight covers 284 to 299. If a window is so
        // narrow that both hold, left wins because it is tested first.
        bool nearLeft = p.x < wr.left + kCornerReach, nearRight = p.x >= wr.right - kCornerReach;
        bool nearTop = p.y < wr.top + kCornerReach, nearBottom = p.y >= wr.bottom - kCornerReach;
        if (p.y < wr.top + f) return nearLeft ? kHitTopLeft : nearRight ? kHitTopRight : kHitTop;
        if (p.y >= wr.bottom - f) return nearLeft ? kHitBottomLeft : nearRight ? kHitBottomRight : kHitBottom;
        // The side strips ask for the corners again, so that a corner is an L: it reaches
        // kCornerReach along both edges but is no deeper than the sizing frame.
        if (p.x < wr.left + f) return nearTop ? kHitTopLeft : nearBottom ? kHitBottomLeft : kHitLeft;
        if (p.x >= wr.right - f) return nearTop ? kHitTopRight : nearBottom ? kHitBottomRight : kHitRight;
    }
    const std::int32_t frameTop = wr.top + in.left;  // the frame is as wide on every side
    // The comparison with the whole mask matters: a style that holds just some of the bits of
    // kStyleCaption has no caption.
    if ((w->style & kStyleCaption) == kStyleCaption && p.y >= frameTop && p.y < frameTop + kCaptionHeight)
        return kHitCaption;
    if (w->menu && !w->parent && p.y >= client.top - kMenuBarHeight && p.y < client.top) return kHitMenu;
    return kHitBorder;
}

CursorH cursorForHit(LResult hit) {
    switch (hit) {
        case kHitLeft:
        case kHitRight: return loadCursor(kCursorSizeWe);
        case kHitTop:
        case kHitBottom: return loadCursor(kCursorSizeNs);
        case kHitTopLeft:
        case kHitBottomRight: return loadCursor(kCursorSizeNwse);
        case kHitTopRight:
        case kHitBottomLeft: return loadCursor(kCursorSizeNesw);
        default: return loadCursor(kCursorArrow);
    }
}

// The parent is asked first, and its default handling asks its own parent in turn, so the
// outermost window gets the first chance to set the cursor. A nonzero answer from above ends the
// matter.
LResult defaultSetCursor(WindowH window, WParam wParam, LParam lParam) {
    WindowH parent = getParent(window);
    if (parent && sendMessage(parent, kMsgSetCursor, wParam, lParam)) return 1;
    // wParam names the window under the pointer. An ancestor reached through the call above sees
    // another window's handle here and returns 0, which leaves the choice to that window.
    if (WindowH(wParam) != window) return 0;
    // The hit code travels in 16 bits; the signed cast brings a negative code such as kHitError
    // back to its value.
    LResult hit = std::int16_t(lowWord(std::uint64_t(lParam)));
    if (hit == kHitError) return 0;
    if (hit == kHitClient) {
        CursorH c = CursorH(getClassLongPtr(window, kClassLongCursor));
        if (!c) return 0;
        setCursor(c);
        return 1;
    }
    setCursor(cursorForHit(hit));
    return 1;
}

// Without a class brush or a DC it returns 0, which tells the sender that the background has not
// been erased.
LResult defaultEraseBackground(WindowH window, DcH dc) {
    BrushH brush = BrushH(getClassLongPtr(window, kClassLongBackground));
    if (!brush || !dc) return 0;
    Rect r;
    getClientRect(window, r);
    return fillRect(dc, r, brush) ? 1 : 0;
}

void systemCommand(WindowH window, WParam wParam, LParam lParam) {
    // The low four bits carry a detail of the command, such as the sizing edge, and must be masked
    // off before the comparison.
    const WParam cmd = wParam & 0xFFF0;
    switch (cmd) {
        case kScMove: runMoveSizeLoop(window, kHitCaption, pointFromParam(lParam)); break;
        case kScSize:
            // Edges count from 1 in the order of the hit codes, so edge 1 becomes kHitLeft. This
            // undoes the arithmetic of kMsgNcLButtonDown in defWindowProc. An edge outside the
            // range starts no loop.
            if (WParam edge = wParam & 0x000F; edge >= kSizingLeft && edge <= kSizingBottomRight)
                runMoveSizeLoop(window, kHitLeft + LResult(edge) - 1, pointFromParam(lParam));
            break;
        case kScMinimize: showWindow(window, kShowMinimize); break;
        case kScMaximize: showWindow(window, kShowMaximized); break;
        case kScRestore: showWindow(window, kShowRestore); break;
        // Goes through kMsgClose instead of destroying the window here, so that a window procedure
        // can ask the user first or refuse.
        case kScClose: sendMessage(window, kMsgClose, 0, 0); break;
        default: break;
    }
}

}  // namespace

// System commands are sent to the window as messages, not carried out on the spot, so its own
// procedure sees them before they come back here as kMsgSysCommand. Messages without a case return
// 0.
LResult defWindowProc(WindowH window, std::uint32_t message, WParam wParam, LParam lParam) {
    // The menu bar's clicks and keys (Alt, F10, Alt+letter) open its menus.
    if (LResult r; defaultMenuHandling(window, message, wParam, lParam, r)) return r;
    switch (message) {
        case kMsgNcCreate: return 1;
        case kMsgClose: destroyWindow(window); return 0;
        case kMsgSetText: {
            const char* text = reinterpret_cast<const char*>(lParam);
            std::lock_guard guard(uiLock());
            WindowObject* w = windowLocked(window);
            if (!w) return 0;
            w->text = text ? text : "";
            noteTreeChanged();
            return 1;
        }
        case kMsgGetText: {
            char* buffer = reinterpret_cast<char*>(lParam);
            if (!buffer || wParam == 0) return 0;
            std::lock_guard guard(uiLock());
            WindowObject* w = windowLocked(window);
            // wParam counts the terminator: with the text "hello" and a wParam of 4, "hel" is
            // copied and 3 returned. The test for 0 above keeps the subtraction from wrapping. An
            // unknown window yields an empty string.
            std::size_t n = w ? std::min(w->text.size(), std::size_t(wParam) - 1) : 0;
            if (n) std::memcpy(buffer, w->text.data(), n);
            buffer[n] = 0;
            return LResult(n);
        }
        case kMsgGetTextLength: {
            std::lock_guard guard(uiLock());
            WindowObject* w = windowLocked(window);
            return w ? LResult(w->text.size()) : 0;
        }
        // By the WM_PAINT convention it is the begin and end pair that validates the update
        // region, so the pair is needed even though nothing is drawn.
        case kMsgPaint: {
            PaintStruct ps;
            beginPaint(window, ps);
            endPaint(window, ps);
            return 0;
        }
        case kMsgEraseBackground: return defaultEraseBackground(window, DcH(wParam));
        case kMsgNcHitTest: return defaultHitTest(window, pointFromParam(lParam));
        case kMsgSetCursor: return defaultSetCursor(window, wParam, lParam);
        // The question climbs the parent chain, since each parent's default handling asks the
        // next. The first nonzero answer wins; without one the click activates.
        case kMsgMouseActivate: {
            WindowH parent = getParent(window);
            if (parent)
                if (LResult r = sendMessage(parent, kMsgMouseActivate, wParam, lParam)) return r;
            return kMouseActivate;
        }
        case kMsgActivate:
            // The high word is nonzero for a minimized window, which takes no focus. Focus that
            // already lies in a child stays there. activateWindow stores the new active window
            // before it sends this message, so setFocus finds nothing left to activate.
            if (lowWord(wParam) != kActivateInactive && !highWord(wParam)) {
                WindowH focus = getFocus();
                if (!focus || !isChild(window, focus)) setFocus(window);
            }
            return 0;
        case kMsgNcActivate: return 1;
        case kMsgMouseWheel: {
            WindowH parent = getParent(window);
            return parent ? sendMessage(parent, message, wParam, lParam) : 0;
        }
        // The edge number is the distance from kHitLeft plus 1, so kHitLeft gives 1. lParam goes
        // along unchanged because the drag measures from this screen position.
        case kMsgNcLButtonDown: {
            LResult hit = LResult(wParam);
            if (hit == kHitCaption)
                sendMessage(window, kMsgSysCommand, kScMove | WParam(kHitCaption), lParam);
            else if (hit >= kHitLeft && hit <= kHitBottomRight)
                sendMessage(window, kMsgSysCommand, kScSize | WParam(hit - kHitLeft + 1), lParam);
            return 0;
        }
        case kMsgNcLButtonDblClk:
            if (LResult(wParam) == kHitCaption && (getWindowLong(window, kWindowLongStyle) & kStyleMaximizeBox))
                sendMessage(window, kMsgSysCommand, isZoomed(window) ? kScRestore : kScMaximize, lParam);
            return 0;
        case kMsgSysCommand: systemCommand(window, wParam, lParam); return 0;
        case kMsgSysKeyDown:
            // The context bit says that Alt was held, so this is Alt+F4. It ends in kMsgClose by
            // way of the system command.
            if (wParam == kVkF4 && (std::uint64_t(lParam) & std::uint64_t(kKeyAltContextBit)))
                sendMessage(window, kMsgSysCommand, kScClose, 0);
            return 0;
        default: return 0;
    }
}

LResult callWindowProc(WindowProc proc, WindowH window, std::uint32_t message, WParam wParam, LParam lParam) {
    return proc ? proc(window, message, wParam, lParam) : 0;
}

namespace ui_detail {

namespace {

// A corner makes two of these four tests true, one for each axis, which is how a corner drag moves
// two edges at once.
bool movesLeft(LResult hit) { return hit == kHitLeft || hit == kHitTopLeft || hit == kHitBottomLeft; }
bool movesRight(LResult hit) { return hit == kHitRight || hit == kHitTopRight || hit == kHitBottomRight; }
bool movesTop(LResult hit) { return hit == kHitTop || hit == kHitTopLeft || hit == kHitTopRight; }
bool movesBottom(LResult hit) { return hit == kHitBottom || hit == kHitBottomLeft || hit == kHitBottomRight; }

// One axis of a sizing drag, kept within the tracking limits: the moving edge
// gives way, the other stays.
void limitAxis(std::int32_t& low, std::int32_t& high, bool lowMoves, std::int32_t minimum, std::int32_t maximum) {
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires; the minimum wins a conflict. With low 250, high 300, a minimum of 120 and the low
    // edge moving, the size becomes 120 and low becomes 180.
    std::int32_t size = std::clamp(high - low, minimum, std::max(minimum, maximum));
    if (lowMoves)
        low = high - size;
    else
        high = low + size;
}

// Computes from the rectangle at the start of the drag and the whole distance since, not from the
// last step. A drag past a limit and back therefore leaves the edge under the pointer again, with
// no error building up.
Rect draggedRect(const Rect& orig, LResult hit, std::int32_t dx, std::int32_t dy, const MinMaxInfo& mmi) {
    if (hit == kHitCaption) return offsetRect(orig, dx, dy);
    Rect r = orig;
    if (movesLeft(hit)) r.left += dx;
    if (movesRight(hit)) r.right += dx;
    if (movesTop(hit)) r.top += dy;
    if (movesBottom(hit)) r.bottom += dy;
    limitAxis(r.left, r.right, movesLeft(hit), mmi.minTrackSize.x, mmi.maxTrackSize.x);
    limitAxis(r.top, r.bottom, movesTop(hit), mmi.minTrackSize.y, mmi.maxTrackSize.y);
    return r;
}

bool isPointerMessage(std::uint32_t m) {
    return (m >= kMsgMouseFirst && m <= kMsgMouseLast) || (m >= kMsgNcMouseMove && m <= kMsgNcMButtonDblClk);
}

}  // namespace

// A nested message loop that returns when the drag is over: on button release, Enter, Escape, loss
// of the capture, a quit message or a failed getMessage. The start point is in screen coordinates,
// like the message positions it is compared with.
void runMoveSizeLoop(WindowH window, LResult hit, Point start) {
    Rect orig;
    Point parentOrigin{0, 0};
    {
        std::lock_guard guard(uiLock());
        WindowObject* w = windowLocked(window);
        // The loop reads the calling thread's queue and setCapture refuses windows of other
        // threads, so the drag has to run on the window's own thread.
        if (!w || w->threadId != currentQueue()->threadId) return;
        if (WindowObject* p = windowLocked(w->parent)) parentOrigin = clientOriginLocked(*p);
        // A child's rectangle is relative to its parent's client area. With a parent origin of 50,
        // a left edge of 10 becomes 60 here, and place takes the 50 off again. Without a parent
        // the offset is 0.
        orig = offsetRect(w->rect, parentOrigin.x, parentOrigin.y);  // screen coordinates
    }
    const bool sizing = hit != kHitCaption;
    MinMaxInfo mmi;
    Rect vs = virtualScreen();
    mmi.minTrackSize = Point{getSystemMetrics(kSmCxMinTrack), getSystemMetrics(kSmCyMinTrack)};
    mmi.maxTrackSize = Point{vs.width() + 2 * kSizingFrameWidth, vs.height() + 2 * kSizingFrameWidth};
    mmi.maxSize = Point{workArea().width(), workArea().height()};
    mmi.maxPosition = Point{workArea().left, workArea().top};
    // The defaults are filled in first because the window may change some fields and leave the
    // rest. A move skips the question, since draggedRect ignores the limits for a caption.
    if (sizing) callProc(window, kMsgGetMinMaxInfo, 0, reinterpret_cast<LParam>(&mmi));
    callProc(window, kMsgEnterSizeMove, 0, 0);
    // Capture keeps the pointer messages coming when the pointer leaves the window, and losing it
    // is one of the signals that end the loop.
    setCapture(window);
    Rect current = orig;
    auto place = [&](const Rect& r) {
        setWindowPos(window, kNoHandle, r.left - parentOrigin.x, r.top - parentOrigin.y, r.width(), r.height(),
                     kPosNoZOrder | kPosNoActivate | (sizing ? 0u : kPosNoSize));
        current = r;
    };
    for (;;) {
        Message m;
        int got = getMessage(m, kNoHandle, 0, 0);
        if (got <= 0) {
            // The nested loop has taken the quit message out of the queue, so it is posted once
            // more with the same exit code.
            if (got == 0) postQuitMessage(int(std::intptr_t(m.wParam)));  // for the loop outside
            break;
        }
        if (m.message == kMsgMouseMove || m.message == kMsgNcMouseMove) {
            // The window receives a pointer to the proposed rectangle and may change it, to snap
            // to a grid for example. The comparison with current comes after that, so a step that
            // snaps back to the same place does not reposition the window.
            Rect proposed = draggedRect(orig, hit, m.pt.x - start.x, m.pt.y - start.y, mmi);
            if (sizing)
                callProc(window, kMsgSizing, WParam(hit - kHitLeft + 1), reinterpret_cast<LParam>(&proposed));
            else
                callProc(window, kMsgMoving, 0, reinterpret_cast<LParam>(&proposed));
            if (!(proposed == current)) place(proposed);
            continue;
        }
        if (m.message == kMsgLButtonUp || m.message == kMsgNcLButtonUp) break;
        // Escape puts the starting rectangle back, while Enter below ends the drag with the window
        // where it is. Both keys are used up here and not dispatched.
        if ((m.message == kMsgKeyDown || m.message == kMsgSysKeyDown) && m.wParam == kVkEscape) {
            place(orig);
            break;
        }
        if (m.message == kMsgKeyDown && m.wParam == kVkReturn) break;
        if (isPointerMessage(m.message)) continue;  // other buttons are the loop's while it runs
        translateMessage(m);
        dispatchMessage(m);
        // Dispatched messages run arbitrary handlers, which may hand the capture to another window
        // or end it. The drag then stops.
        if (getCapture() != window) break;
    }
    // Released only if still held here, so that a capture another window has taken in the meantime
    // is left alone.
    if (getCapture() == window) releaseCapture();
    callProc(window, kMsgExitSizeMove, 0, 0);
}

}  // namespace ui_detail

}  // namespace plat
