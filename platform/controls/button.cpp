// The BUTTON class (push buttons, check boxes, radio buttons, group boxes)
// and the STATIC class (a line of text). A button reports a click when the
// left button is released over it after going down on it, or on Space.
#include "platform/controls/button.h"

#include "platform/controls/control_messages.h"
#include "platform/controls/controls_internal.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"

namespace plat {

using namespace controls_detail;

namespace {

// Handles the messages of buttons and static labels, which share one ButtonState per window. Both
// procedures offer a message to labelMessage first; it creates the state at kMsgNcCreate, frees it
// at kMsgNcDestroy and answers for text and font. In a button, mouse, Space, focus and capture
// messages move the pressed and tracking flags, and a completed press ends in clicked, which
// updates the check mark, repaints and tells the parent.
std::uint32_t kindOf(const ButtonState& s) { return s.style & kButtonStyleTypeMask; }

// The automatic kinds change their check before the parent is told, so a parent asking with
// kButtonGetCheck gets the new value. Other kinds leave check as it was.
void clicked(WindowH window, ButtonState& s) {
    std::uint32_t kind = kindOf(s);
    if (kind == kButtonStyleAutoCheckBox) s.check = s.check ? kButtonUnchecked : kButtonChecked;
    if (kind == kButtonStyleAutoRadio) {
        // The other automatic radio buttons of the parent go off.
        WindowH parent = getParent(window);
        // The getParent test keeps the change to direct children of the same parent, should the
        // walk reach deeper windows. The others are switched by message, which repaints them
        // without notifying the parent.
        enumChildWindows(parent, [&](WindowH child) {
            if (child != window && getParent(child) == parent && getClassName(child) == "BUTTON" &&
                (std::uint32_t(getWindowLong(child, kWindowLongStyle)) & kButtonStyleTypeMask) == kButtonStyleAutoRadio)
                sendMessage(child, kButtonSetCheck, kButtonUnchecked, 0);
            return true;
        });
        s.check = kButtonChecked;
    }
    invalidateRect(window, nullptr, false);
    // Nothing reads s after this, which matters if the parent destroys the button while handling
    // the click.
    notifyParent(window, kButtonNotifyClicked);
}

// What buttons and statics answer alike: their state's life, their text and
// their font. True when the message was one of those.
bool labelMessage(WindowH window, std::uint32_t message, WParam w, LParam l, LResult& r) {
    ButtonState* s = stateOf<ButtonState>(window);
    switch (message) {
    case kMsgNcCreate: {
        const auto* cs = reinterpret_cast<const CreateStruct*>(l);
        auto* state = new ButtonState;
        state->style = cs->style;
        state->font = defaultControlFont();
        setWindowLongPtr(window, 0, std::intptr_t(state));
        r = defWindowProc(window, message, w, l);
        return true;
    }
    case kMsgNcDestroy:
        // The slot is emptied before the delete, so a message arriving later finds no state and
        // gets the default handling.
        setWindowLongPtr(window, 0, 0);
        delete s;
        r = defWindowProc(window, message, w, l);
        return true;
    case kMsgSetText:
        r = defWindowProc(window, message, w, l);
        invalidateRect(window, nullptr, true);
        return true;
    case kMsgSetFont:
        // A zero font handle means going back to the default font.
        if (s) s->font = w ? FontH(w) : defaultControlFont();
        invalidateRect(window, nullptr, true);
        r = 0;
        return true;
    case kMsgGetFont:
        r = s ? LResult(s->font) : 0;
        return true;
    default: return false;
    }
}

}  // namespace

LResult buttonProc(WindowH window, std::uint32_t message, WParam w, LParam l) {
    if (LResult r; labelMessage(window, message, w, l, r)) return r;
    ButtonState* s = stateOf<ButtonState>(window);
    if (!s) return defWindowProc(window, message, w, l);
    Point p{xFromParam(l), yFromParam(l)};
    switch (message) {
    case kButtonGetCheck: return LResult(s->check);
    case kButtonSetCheck:
        s->check = w;
        invalidateRect(window, nullptr, false);
        return 0;
    case kButtonClick: clicked(window, *s); return 0;
    case kMsgLButtonDown:
    // The second press of a fast pair arrives as a double click; handled as a plain press, it lets
    // a check box clicked twice quickly toggle twice.
    case kMsgLButtonDblClk:
        if (kindOf(*s) == kButtonStyleGroupBox) return 0;
        if (getFocus() != window) setFocus(window);
        s->tracking = s->pressed = true;
        setCapture(window);
        invalidateRect(window, nullptr, false);
        return 0;
    case kMsgMouseMove:
        if (s->tracking) {
            Rect r;
            getClientRect(window, r);
            // pressed follows the pointer while the mouse button is held: moving off the button
            // lifts it, moving back pushes it down again.
            bool in = r.contains(p);
            if (in != s->pressed) {
                s->pressed = in;
                invalidateRect(window, nullptr, false);
            }
        }
        return 0;
    case kMsgLButtonUp: {
        if (!s->tracking) return 0;
        // Read before the next line clears it. It is false when the pointer was off the button at
        // the last move, and then the release makes no click.
        bool click = s->pressed;
        s->tracking = s->pressed = false;
        releaseCapture();
        invalidateRect(window, nullptr, false);
        if (click) clicked(window, *s);
        return 0;
    }
    case kMsgCaptureChanged:
        s->tracking = s->pressed = false;
        invalidateRect(window, nullptr, false);
        return 0;
    case kMsgKeyDown:
        // A press by Space leaves tracking false, which tells it from a mouse press; during a
        // mouse press Space is ignored.
        if (w == kVkSpace && !s->tracking) {
            s->pressed = true;
            invalidateRect(window, nullptr, false);
        }
        return 0;
    case kMsgKeyUp:
        // Needs the key to have gone down here: a Space released after focus has just arrived
        // clicks nothing.
        if (w == kVkSpace && s->pressed && !s->tracking) {
            s->pressed = false;
            clicked(window, *s);
        }
        return 0;
    case kMsgSetFocus:
    case kMsgKillFocus:
        s->focused = message == kMsgSetFocus;
        // Losing focus abandons a half-made press, so the release that follows does nothing.
        if (!s->focused) s->pressed = s->tracking = false;
        invalidateRect(window, nullptr, false);
        return 0;
    case kMsgEnable: invalidateRect(window, nullptr, false); return 0;
    case kMsgPaint: return paintWith(window, [&](DcH dc) { paintButton(window, *s, dc); });
    case kMsgEraseBackground: return 1;
    case kMsgGetDialogCode: {
        std::uint32_t kind = kindOf(*s);
        if (kind == kButtonStyleDefPush) return 0x0010;  // the default push button
        if (kind == kButtonStylePush) return 0x0020;
        return 0x2000;  // a plain button
    }
    default: return defWindowProc(window, message, w, l);
    }
}

LResult staticProc(WindowH window, std::uint32_t message, WParam w, LParam l) {
    if (LResult r; labelMessage(window, message, w, l, r)) return r;
    ButtonState* s = stateOf<ButtonState>(window);
    if (!s) return defWindowProc(window, message, w, l);
    switch (message) {
    case kMsgLButtonDown:
        if (s->style & kStaticStyleNotify) notifyParent(window, 0);
        return 0;
    case kMsgNcHitTest:
        // Without the notify style the label lets the mouse through to what lies beneath, so mouse
        // presses reach the case above only with it.
        return (s->style & kStaticStyleNotify) ? kHitClient : kHitTransparent;
    case kMsgPaint: return paintWith(window, [&](DcH dc) { paintStatic(window, *s, dc); });
    case kMsgEraseBackground: return 1;
    default: return defWindowProc(window, message, w, l);
    }
}

}  // namespace plat
