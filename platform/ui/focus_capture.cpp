// Focus, capture and activation: three words of the window table, and the
// messages that tell windows about their changes. The words change under the
// lock; the messages go out after it, directly on the owning thread and
// through the queue to any other.
#include "platform/ui/focus_capture.h"

#include "platform/base/errors.h"
#include "platform/base/thread.h"
#include "platform/ui/messages.h"
#include "platform/ui/ui_internal.h"
#include "platform/ui/window.h"

namespace plat {
using namespace ui_detail;

namespace {

// Returns a copy, from the back of the list to the front, so that the caller can send messages
// after giving up the lock.
std::vector<WindowH> topLevelWindowsLocked() {
    std::vector<WindowH> out;
    for (auto it = ui().topLevel.rbegin(); it != ui().topLevel.rend(); ++it) out.push_back(*it);
    return out;
}

// The handles are gathered under the lock and the messages sent without it, since the handlers may
// take uiLock themselves, as defWindowProc does.
void tellApplicationState(bool active) {
    std::vector<WindowH> all;
    {
        std::lock_guard guard(uiLock());
        all = topLevelWindowsLocked();
    }
    for (WindowH h : all) sendOrNotify(h, kMsgActivateApp, active ? 1 : 0, 0);
}

// Says nothing about minimized windows; callers that must pass over those test it themselves.
bool activatable(const WindowObject& w) {
    return !w.parent && (w.style & kStyleVisible) && !w.destroying && enabledLocked(w);
}

}  // namespace

namespace ui_detail {

// Makes a top-level window active, or none when the handle is 0. The state changes first, under
// the lock; then the old window is told, then the application if its state flipped, and last the
// new window. Handlers that ask for the active window thus already get the new one.
void activateWindow(WindowH window, WParam how) {
    WindowH old;
    bool appWas, appNow;
    bool minimizedOld = false, minimizedNew = false;
    {
        std::lock_guard guard(uiLock());
        UiState& s = ui();
        WindowObject* w = windowLocked(window);
        if (window && (!w || w->parent || w->destroying)) return;
        old = s.active;
        appWas = s.appActive;
        // Besides saving work, this ends the recursion when a handler activates the same window
        // again during the messages below.
        if (old == window) return;
        s.active = window;
        s.appActive = window != kNoHandle;
        appNow = s.appActive;
        // Read now, under the lock, to go into the high word of kMsgActivate, where the default
        // handling uses it to keep the focus off a minimized window.
        if (WindowObject* o = windowLocked(old)) minimizedOld = o->minimized;
        if (w) minimizedNew = w->minimized;
    }
    // Activation brings the window up in its band, its owned windows above it.
    if (window) setWindowPos(window, kInsertTop, 0, 0, 0, 0, kPosNoMove | kPosNoSize | kPosNoActivate);
    // Repositioning the new window above can run handlers, and one of them may have destroyed the
    // old window.
    if (old && isWindow(old)) {
        sendOrNotify(old, kMsgNcActivate, 0, 0);
        sendOrNotify(old, kMsgActivate, makeLong(std::uint16_t(kActivateInactive), minimizedOld ? 1 : 0),
                     LParam(window));
    }
    // A switch between two windows of this application leaves the flag as it was, so no
    // kMsgActivateApp goes out for it.
    if (appWas != appNow) tellApplicationState(appNow);
    if (window) {
        sendOrNotify(window, kMsgNcActivate, 1, 0);
        sendOrNotify(window, kMsgActivate, makeLong(std::uint16_t(how), minimizedNew ? 1 : 0), LParam(old));
    }
    noteTreeChanged();
}

// Picks a successor for a window that is going away: its owner if that can be activated and is not
// minimized, otherwise the first suitable window from the back of the list, passing over tool
// windows. If none is found, next stays 0 and the application is left without an active window.
void activateNextAfter(WindowH leaving) {
    WindowH next = kNoHandle;
    {
        std::lock_guard guard(uiLock());
        WindowObject* l = windowLocked(leaving);
        WindowH owner = l ? l->owner : kNoHandle;
        if (WindowObject* o = windowLocked(owner); o && activatable(*o) && !o->minimized) {
            next = owner;
        } else {
            for (auto it = ui().topLevel.rbegin(); it != ui().topLevel.rend(); ++it) {
                // The leaving window may still be in the list and still look activatable.
                if (*it == leaving) continue;
                WindowObject* w = windowLocked(*it);
                if (w && activatable(*w) && !w->minimized && !(w->exStyle & kExStyleToolWindow)) {
                    next = *it;
                    break;
                }
            }
        }
    }
    activateWindow(next, kActivateActive);
}

// Clears the focus without choosing a new holder, and names none in the message. If the focus lies
// elsewhere nothing happens.
void dropFocusWithin(WindowH window) {
    WindowH old = kNoHandle;
    {
        std::lock_guard guard(uiLock());
        UiState& s = ui();
        if (!s.focus || !isDescendantLocked(window, s.focus)) return;
        old = s.focus;
        s.focus = kNoHandle;
    }
    sendOrNotify(old, kMsgKillFocus, 0, 0);
}

}  // namespace ui_detail

// Works in two locked steps with activation between them. The first checks the request, the second
// stores it; activation has to run unlocked because it sends messages.
WindowH setFocus(WindowH window) {
    WindowH old, top = kNoHandle;
    bool needActivate = false;
    {
        std::lock_guard guard(uiLock());
        UiState& s = ui();
        old = s.focus;
        if (window) {
            WindowObject* w = windowLocked(window);
            if (!w || w->destroying) {
                setLastError(kErrorInvalidWindowHandle);
                return kNoHandle;
            }
            if (w->threadId != currentThreadId() || !enabledLocked(*w)) {
                setLastError(kErrorAccessDenied);
                return kNoHandle;
            }
            top = topLevelOfLocked(window);
            needActivate = s.active != top;
        }
    }
    if (needActivate) {
        activateWindow(top, kActivateActive);
        // The activation may itself have moved the focus (the default handling of
        // WM_ACTIVATE focuses the window); the request still decides.
    }
    {
        std::lock_guard guard(uiLock());
        UiState& s = ui();
        // Looked up again because a handler run by the activation may have destroyed the window.
        if (window && !windowLocked(window)) return kNoHandle;
        // The focus is read afresh for the same reason. If the default activation handling has
        // already focused this window, old equals window here and no second pair of messages is
        // sent.
        old = s.focus;
        if (old == window) return old;
        s.focus = window;
    }
    // The new focus is already stored, so getFocus called from the handler of kMsgKillFocus
    // returns the window that gains it.
    if (old) sendOrNotify(old, kMsgKillFocus, WParam(window), 0);
    if (window) sendOrNotify(window, kMsgSetFocus, WParam(old), 0);
    return old;
}

WindowH getFocus() {
    std::lock_guard guard(uiLock());
    return ui().focus;
}

WindowH setCapture(WindowH window) {
    WindowH old;
    {
        std::lock_guard guard(uiLock());
        WindowObject* w = windowLocked(window);
        if (!w || w->destroying || w->threadId != currentThreadId()) {
            setLastError(kErrorAccessDenied);
            return kNoHandle;
        }
        old = ui().capture;
        ui().capture = window;
    }
    // Capturing again with the same window is no loss, so it gets no message.
    if (old && old != window) sendOrNotify(old, kMsgCaptureChanged, 0, LParam(window));
    return old;
}

// The capture is cleared before the message goes out, so a handler sees it as free and may take it
// anew. With no capture set this does nothing and still returns true.
bool releaseCapture() {
    WindowH old;
    {
        std::lock_guard guard(uiLock());
        old = ui().capture;
        ui().capture = kNoHandle;
    }
    if (old) sendOrNotify(old, kMsgCaptureChanged, 0, 0);
    return true;
}

WindowH getCapture() {
    std::lock_guard guard(uiLock());
    return ui().capture;
}

// A child stands for its top-level window. The window returned is the one that was active before
// the call; a handle of 0 passes the check and takes activation away.
WindowH setActiveWindow(WindowH window) {
    WindowH old, top;
    {
        std::lock_guard guard(uiLock());
        old = ui().active;
        top = topLevelOfLocked(window);
        if (window && !top) {
            setLastError(kErrorInvalidWindowHandle);
            return kNoHandle;
        }
    }
    activateWindow(top, kActivateActive);
    return old;
}

WindowH getActiveWindow() {
    std::lock_guard guard(uiLock());
    return ui().active;
}

bool setForegroundWindow(WindowH window) {
    if (!isWindow(window)) {
        setLastError(kErrorInvalidWindowHandle);
        return false;
    }
    WindowH top = getTopLevel(window);
    // Raised separately because activateWindow returns at once, without touching the order, when
    // the window is already active.
    bringWindowToTop(top);
    activateWindow(top, kActivateActive);
    return true;
}

WindowH getForegroundWindow() { return getActiveWindow(); }

// Follows the host's notice that the application gained or lost activation. On the way out it
// remembers the active window; on the way back it prefers that window, even minimized, and
// otherwise takes the first activatable one that is not minimized. A repeated notice is ignored.
void inputApplicationActive(bool active) {
    WindowH target = kNoHandle;
    {
        std::lock_guard guard(uiLock());
        UiState& s = ui();
        if (active == s.appActive) return;
        if (!active) {
            // Must be saved before activateWindow below sets the active window to 0.
            s.activeBeforeDeactivation = s.active;
        } else {
            WindowObject* w = windowLocked(s.activeBeforeDeactivation);
            if (w && activatable(*w)) target = s.activeBeforeDeactivation;
            for (auto it = s.topLevel.rbegin(); !target && it != s.topLevel.rend(); ++it)
                if (WindowObject* c = windowLocked(*it); c && activatable(*c) && !c->minimized) target = *it;
        }
    }
    if (!active) {
        activateWindow(kNoHandle, kActivateInactive);
        return;
    }
    if (target) {
        activateWindow(target, kActivateActive);
        return;
    }
    {
        // With no window to activate, activateWindow would return early and leave the flag unset,
        // so the flag and the messages are handled here.
        std::lock_guard guard(uiLock());
        ui().appActive = true;
    }
    tellApplicationState(true);
}

}  // namespace plat
