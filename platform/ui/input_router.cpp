// The input router. Raw events from a backend or a test are given a target
// at once (the capture window, the window under the pointer, the focus) and
// queued to the target's thread; that thread turns them into messages when
// its loops look at them: hit test, set-cursor, client or non-client message,
// double clicks for the classes that want them, and on removal the
// activation on click and the parent notification.
#include "platform/ui/window_tree.h"

#include <cstdlib>

#include "platform/base/time.h"
#include "platform/ui/key_state.h"
#include "platform/ui/messages.h"
#include "platform/ui/ui_internal.h"

namespace plat {
using namespace ui_detail;

namespace {

using Kind = InputEvent::Kind;

// Runs when input arrives and settles mainly which thread's queue gets the event. The target is
// provisional: cookInput looks again on that thread, when capture and windows may have changed.
void routePointer(Kind kind, Point screen, PointerButton button, bool down, std::int32_t wheel) {
    InputEvent e;
    e.kind = kind;
    e.button = button;
    e.down = down;
    e.wheel = wheel;
    e.time = tickCount();
    e.screen = moveCursorTo(screen);
    // The button is noted before the modifiers are read, so a press reports its own button as held
    // and a release does not. The handling of pointerGrab below depends on this order.
    if (kind == Kind::Button) noteAsyncButton(button, down);
    e.modifiers = asyncModifiers();
    std::shared_ptr<ThreadQueue> q;
    {
        std::lock_guard guard(uiLock());
        UiState& s = ui();
        WindowH target;
        if (kind == Kind::Wheel) {
            // The wheel follows the focus, or the active window without one, whatever lies under
            // the pointer.
            target = s.focus ? s.focus : s.active;
        } else if (s.capture) {
            target = s.capture;
            e.captured = true;
        } else {
            target = windowAtLocked(e.screen, true);
        }
        WindowObject* w = windowLocked(target);
        if (w) {
            e.target = target;
            q = w->queue;
        }
        if (kind != Kind::Wheel) {
            // Held buttons keep the pointer with the thread that took the press.
            if (auto grab = s.pointerGrab.lock(); grab && !e.captured) {
                q = grab;
                // Say a press went to thread A and the pointer, still held, moves over a window of
                // thread B. The event goes to A without a target; A's cookInput finds B's window
                // and drops it, so B sees none of A's drag.
                if (w && w->queue != grab) e.target = kNoHandle;  // its own thread looks again
            }
            // The release of the last button resets the grab after q has been chosen, so the
            // release itself still reaches the thread that had the press. Further buttons pressed
            // meanwhile do not move the grab while that queue exists.
            const bool anyHeld = (e.modifiers & (kMkLButton | kMkRButton | kMkMButton)) != 0;
            if (!anyHeld)
                s.pointerGrab.reset();
            else if (kind == Kind::Button && down && q && s.pointerGrab.expired())
                s.pointerGrab = q;
        }
        // Neither a window nor a grabbing thread wants the event, so it is dropped.
        if (!q) return;
    }
    pushInput(*q, e);
}

// For each button the press, release and double-click messages are consecutive, in that order, so
// they are the base plus 0, 1 and 2.
std::uint32_t clientMessageOf(Kind kind, PointerButton button, bool down, bool doubleClick) {
    if (kind == Kind::Move) return kMsgMouseMove;
    std::uint32_t base = button == PointerButton::Right ? kMsgRButtonDown
                         : button == PointerButton::Middle ? kMsgMButtonDown
                                                           : kMsgLButtonDown;
    if (!down) return base + 1;
    return doubleClick ? base + 2 : base;
}

// Non-client pointer messages mirror the client ones 0x160 lower.
constexpr std::uint32_t kNonClientOffset = kMsgMouseMove - kMsgNcMouseMove;

bool isClientMouseMessage(std::uint32_t m) { return m >= kMsgMouseFirst && m <= kMsgMouseLast; }

// Compares a press with the last one the queue remembers: same window and button, close enough in
// time and place. It also updates that memory, so it must be called exactly once for each press.
bool isDoubleClick(ThreadQueue& q, const InputEvent& e, bool client, std::uint32_t classStyle) {
    ThreadQueue::Click& last = q.lastClick;
    // The metrics give the full width and height of the area around the first click; a metric of 4
    // allows 2 pixels to either side.
    const std::int32_t cx = getSystemMetrics(kSmCxDoubleClick) / 2;
    const std::int32_t cy = getSystemMetrics(kSmCyDoubleClick) / 2;
    bool pair = last.window == e.target && last.button == e.button && e.time - last.time <= getDoubleClickTime() &&
                std::abs(e.screen.x - last.at.x) <= cx && std::abs(e.screen.y - last.at.y) <= cy;
    // Outside the client area a pair counts for every class. In the client area of a class without
    // kClassDoubleClicks the second press is recorded as a new first click.
    if (pair && (!client || (classStyle & kClassDoubleClicks))) {
        last = ThreadQueue::Click{};  // a third click starts a new pair
        return true;
    }
    last = ThreadQueue::Click{e.target, e.button, e.time, e.screen};
    return false;
}

}  // namespace

void inputPointerMove(Point screen) { routePointer(Kind::Move, screen, PointerButton::None, false, 0); }

void inputPointerButton(Point screen, PointerButton button, bool down) {
    if (button == PointerButton::None) return;
    routePointer(Kind::Button, screen, button, down, 0);
}

void inputPointerWheel(Point screen, std::int32_t delta) {
    routePointer(Kind::Wheel, screen, PointerButton::None, false, delta);
}

// Builds the finished message at once, unlike pointer input, because keys need no hit test. The
// target is the focus, or the active window without one; if there is neither, the key still
// changes the asynchronous state but is not queued.
void inputKey(std::uint32_t virtualKey, bool down, std::uint32_t scanCode, bool extended) {
    virtualKey &= 0xFF;
    if (!virtualKey) return;
    // Noted first, so that the Alt and Ctrl states read below include this key. When Alt itself is
    // released it already reads as up, and the test on the key keeps the message a system one.
    const bool wasDown = noteAsyncKey(virtualKey, down);
    const std::uint32_t key = messageKeyOf(virtualKey);
    const bool alt = getAsyncKeyState(kVkMenu) < 0;
    const bool ctrl = getAsyncKeyState(kVkControl) < 0;
    // Ctrl together with Alt makes an ordinary key message, except for F10 and Alt itself.
    const bool sys = key == kVkMenu || key == kVkF10 || (alt && !ctrl);
    std::uint32_t message = down ? (sys ? kMsgSysKeyDown : kMsgKeyDown) : (sys ? kMsgSysKeyUp : kMsgKeyUp);
    // The lParam layout is a repeat count of 1, the scan code in bits 16 to 23, then the extended,
    // Alt, was-down and release flags. Scan code 0x1E without Alt gives 0x001E0001 on a first
    // press and 0xC01E0001 on release.
    std::uint32_t flags = 1 | ((scanCode & 0xFF) << 16);
    if (extended) flags |= 1u << 24;
    if (alt) flags |= 1u << 29;
    if (!down || wasDown) flags |= 1u << 30;
    if (!down) flags |= 1u << 31;
    InputEvent e;
    e.kind = Kind::Key;
    e.state = InputEvent::State::Cooked;
    // Keeps the left or right key, which the message loses through messageKeyOf; noteKeyRemoved
    // needs it to update the right entry of the thread's table.
    e.physicalKey = virtualKey;
    e.time = tickCount();
    std::shared_ptr<ThreadQueue> q;
    {
        std::lock_guard guard(uiLock());
        WindowH target = ui().focus ? ui().focus : ui().active;
        WindowObject* w = windowLocked(target);
        if (!w) return;
        e.target = target;
        q = w->queue;
    }
    e.msg = stampedMessage(e.target, message, key, LParam(flags));
    e.msg.time = e.time;
    pushInput(*q, e);
}

namespace ui_detail {

// Turns a raw event into a message on the thread that owns the target, since it calls the window
// procedure for the hit test. Returns false when the event yields no message; keys arrive
// finished.
bool cookInput(ThreadQueue& q, InputEvent& e) {
    if (e.kind == Kind::Key) return true;
    Point origin;
    std::uint32_t classStyle = 0;
    {
        std::lock_guard guard(uiLock());
        if (e.kind != Kind::Wheel) {
            // The capture as it stands now decides: a loop that took it after
            // this input arrived (a drag started by the press before) gets it.
            WindowObject* cap = windowLocked(ui().capture);
            if (cap && cap->threadId == q.threadId) {
                e.target = ui().capture;
                e.captured = true;
            } else if (e.captured || !e.target) {
                // The capture seen on arrival is gone, or no target was known, so the window under
                // the pointer is looked up anew.
                e.captured = false;
                e.target = windowAtLocked(e.screen, true);
            }
        }
        WindowObject* w = windowLocked(e.target);
        if (!w || w->destroying || w->threadId != q.threadId) return false;
        WindowObject* top = windowLocked(topLevelOfLocked(e.target));
        // Input that finds its window disabled by now is lost, as a click on a
        // disabled window is.
        if (!enabledLocked(*w) || !top || !enabledLocked(*top)) return false;
        origin = clientOriginLocked(*w);
        classStyle = w->cls->wc.style;
    }
    Message m;
    m.window = e.target;
    m.time = e.time;
    m.pt = e.screen;
    if (e.kind == Kind::Wheel) {
        m.message = kMsgMouseWheel;
        // Modifiers go in the low word and the signed wheel distance in the high word. The
        // position stays in screen coordinates, unlike that of client messages.
        m.wParam = WParam(makeLong(std::uint16_t(e.modifiers), std::uint16_t(std::int16_t(e.wheel))));
        m.lParam = pointToParam(e.screen);
        e.msg = m;
        return true;
    }
    const std::uint32_t plain = clientMessageOf(e.kind, e.button, e.down, false);
    LResult hit = kHitClient;
    // Captured input skips the hit test and the cursor message and counts as client input,
    // wherever the pointer is. Its client coordinates can therefore be negative or beyond the
    // window's size.
    if (!e.captured) {
        hit = callProc(e.target, kMsgNcHitTest, 0, pointToParam(e.screen));
        callProc(e.target, kMsgSetCursor, WParam(e.target),
                 LParam(makeLong(std::uint16_t(std::int16_t(hit)), std::uint16_t(plain))));
        if (hit == kHitError || hit == kHitTransparent) return false;
    }
    const bool client = hit == kHitClient;
    // The order of the conditions matters: isDoubleClick changes the remembered click, so moves
    // and releases must not get as far as calling it.
    const bool dbl = e.kind == Kind::Button && e.down && isDoubleClick(q, e, client, classStyle);
    const std::uint32_t id = clientMessageOf(e.kind, e.button, e.down, dbl);
    if (client) {
        m.message = id;
        m.wParam = e.modifiers;
        // With the client origin at (100, 80), a click at screen (130, 95) arrives as (30, 15).
        m.lParam = pointToParam(Point{e.screen.x - origin.x, e.screen.y - origin.y});
    } else {
        // The non-client form carries the hit code in wParam and keeps screen coordinates. Message
        // 0x201 becomes 0xA1, for example.
        m.message = id - kNonClientOffset;
        m.wParam = WParam(hit);
        m.lParam = pointToParam(e.screen);
    }
    e.msg = m;
    return true;
}

// Does the work that belongs to taking an input event out of the queue: the thread's key state
// follows, and a press may activate its window and notify the parents. Returns false when the
// click has been eaten and must not be delivered.
bool onInputRemoved(ThreadQueue& q, const InputEvent& e) {
    if (e.kind == Kind::Key) {
        noteKeyRemoved(q, e.physicalKey, e.msg);
        return true;
    }
    noteButtonRemoved(q, e.msg);
    if (e.kind != Kind::Button || !e.down) return true;
    const bool client = isClientMouseMessage(e.msg.message);
    const WindowH target = e.msg.window;
    WindowH top;
    bool inactive;
    {
        std::lock_guard guard(uiLock());
        top = topLevelOfLocked(target);
        inactive = top && ui().active != top;
    }
    if (inactive) {
        // A non-client message already carries its hit code in wParam; for a client message that
        // field holds the modifiers instead.
        LResult hit = client ? kHitClient : LResult(e.msg.wParam);
        LResult r = callProc(target, kMsgMouseActivate, WParam(top),
                             LParam(makeLong(std::uint16_t(std::int16_t(hit)), std::uint16_t(e.msg.message))));
        // The answer settles two things apart from each other: whether the window is activated and
        // whether the click is eaten. kMouseActivateAndEat, for instance, activates and then
        // returns false. Activation comes first, so the window hears of it before the click.
        if (r != kMouseNoActivate && r != kMouseNoActivateAndEat) activateWindow(top, kActivateClick);
        if (r == kMouseActivateAndEat || r == kMouseNoActivateAndEat) return false;
    }
    if (!client) return true;
    // Each ancestor up to the first that opts out hears of a click in a child.
    for (WindowH child = target;;) {
        WindowH parent;
        std::uint32_t id;
        Point at;
        {
            // The lock is taken afresh for each step and given up before the call, because a
            // parent's handler may change or destroy windows. Looking the child up again ends the
            // walk if it is gone.
            std::lock_guard guard(uiLock());
            WindowObject* c = windowLocked(child);
            if (!c || !c->parent || (c->exStyle & kExStyleNoParentNotify)) break;
            WindowObject* p = windowLocked(c->parent);
            if (!p) break;
            parent = c->parent;
            id = c->id;
            Point o = clientOriginLocked(*p);
            // Computed anew for each parent, as every one gets the point in its own client
            // coordinates.
            at = Point{e.screen.x - o.x, e.screen.y - o.y};
        }
        callProc(parent, kMsgParentNotify, WParam(makeLong(std::uint16_t(e.msg.message), std::uint16_t(id))),
                 pointToParam(at));
        child = parent;
    }
    return true;
}

}  // namespace ui_detail

}  // namespace plat
