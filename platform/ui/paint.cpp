// The paint cycle: invalid rectangles, the paint message made when a queue is
// otherwise empty, begin/end paint with the background erase, and the window
// device contexts built on the drawing layer's window contexts.
#include "platform/ui/paint.h"

#include "platform/base/errors.h"
#include "platform/base/thread.h"
#include "platform/base/handles.h"
#include "platform/gfx/dc.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "platform/ui/ui_internal.h"
#include "platform/ui/window.h"

namespace plat {
using namespace ui_detail;

namespace {

// Depth-first search that tests a window before its children and takes the children from the back
// of the list. A hidden window ends the search of its whole subtree, but one that merely belongs
// to another queue does not. A null q or f drops that condition. The caller holds uiLock().
WindowH firstInvalidLocked(WindowH h, const ThreadQueue* q, const Filter* f) {
    WindowObject* w = windowLocked(h);
    if (!w || !shownLocked(*w)) return kNoHandle;
    if ((!q || w->queue.get() == q) && !w->invalid.empty() && (!f || f->windowMatches(h))) return h;
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
        if (WindowH c = firstInvalidLocked(*it, q, f)) return c;
    return kNoHandle;
}

// What remains of an invalid rectangle after validating part of it: exact
// when the part takes a whole band off one side, else the rectangle stays.
Rect subtractRect(const Rect& from, const Rect& part) {
    Rect cut = intersect(from, part);
    if (cut.empty()) return from;
    if (cut == from) return Rect{};
    Rect r = from;
    // One rectangle cannot describe an L-shaped rest. From 0,0,100,100, validating 0,0,100,30
    // moves top to 30, while validating 0,0,50,50 changes nothing, so too much is repainted rather
    // than too little.
    bool fullWidth = cut.left == from.left && cut.right == from.right;
    bool fullHeight = cut.top == from.top && cut.bottom == from.bottom;
    if (fullWidth && cut.top == from.top) r.top = cut.bottom;
    else if (fullWidth && cut.bottom == from.bottom) r.bottom = cut.top;
    else if (fullHeight && cut.left == from.left) r.left = cut.right;
    else if (fullHeight && cut.right == from.right) r.right = cut.left;
    return r;
}

// Runs the window procedure, which may call back into this layer, so both callers invoke it after
// their uiLock() block has ended.
LResult eraseBackground(WindowH window, DcH dc) { return sendMessage(window, kMsgEraseBackground, WParam(dc), 0); }

}  // namespace

namespace ui_detail {

WindowH findPaintWindow(const ThreadQueue& q, const Filter& f) {
    std::lock_guard guard(uiLock());
    const auto& top = ui().topLevel;
    // Top-level windows are searched from the back of the list, like the children, and the first
    // hit is returned.
    for (auto it = top.rbegin(); it != top.rend(); ++it)
        if (WindowH h = firstInvalidLocked(*it, &q, &f)) return h;
    return kNoHandle;
}

}  // namespace ui_detail

bool invalidateRect(WindowH window, const Rect* r, bool erase) {
    std::lock_guard guard(uiLock());
    // No window means every top-level window in full; r is ignored.
    if (!window) {
        for (WindowH h : ui().topLevel)
            if (WindowObject* w = windowLocked(h)) invalidateLocked(*w, nullptr, erase, true);
        return true;
    }
    WindowObject* w = windowLocked(window);
    if (!w) {
        setLastError(kErrorInvalidWindowHandle);
        return false;
    }
    invalidateLocked(*w, r, erase, true);
    return true;
}

bool validateRect(WindowH window, const Rect* r) {
    std::lock_guard guard(uiLock());
    WindowObject* w = windowLocked(window);
    if (!w) {
        setLastError(kErrorInvalidWindowHandle);
        return false;
    }
    // A null rectangle validates everything.
    w->invalid = r ? subtractRect(w->invalid, *r) : Rect{};
    // With nothing left to paint, a pending erase has nothing to apply to.
    if (w->invalid.empty()) w->erasePending = false;
    w->paintHandled = true;
    return true;
}

bool getUpdateRect(WindowH window, Rect* out, bool erase) {
    Rect invalid;
    bool doErase = false;
    // The shared pointer keeps the object alive through the erase message, which is sent without
    // the lock.
    std::shared_ptr<WindowObject> obj = windowObject(window);
    if (!obj) return false;
    {
        std::lock_guard guard(uiLock());
        invalid = obj->invalid;
        doErase = erase && obj->erasePending && !invalid.empty();
        // Cleared before the message goes out, so that a paint begun inside the erase handler does
        // not erase again. The invalid rectangle itself stays, and a later beginPaint still
        // receives it.
        if (doErase) obj->erasePending = false;
    }
    if (out) *out = invalid;
    if (doErase) {
        DcH dc = makeWindowDc(obj, false, &invalid);
        eraseBackground(window, dc);
        deleteDc(dc);
    }
    return !invalid.empty();
}

bool updateWindow(WindowH window) {
    if (!isWindow(window)) {
        setLastError(kErrorInvalidWindowHandle);
        return false;
    }
    // Another thread's windows paint from their own loop, which the
    // invalidation has already woken; only the calling thread's are painted now.
    if (getWindowThreadId(window) != currentThreadId()) return true;
    // The search restarts after each paint, because a handler may change the tree or invalidate
    // more. A procedure that leaves its window invalid would be found again on every turn; the
    // limit of 4096 ends that.
    for (int guardCount = 0; guardCount < 4096; ++guardCount) {
        WindowH next;
        {
            std::lock_guard guard(uiLock());
            next = firstInvalidLocked(window, nullptr, nullptr);
        }
        if (!next) break;
        Message m;
        m.window = next;
        m.message = kMsgPaint;
        // Dispatched after the lock is released, since the handler will take it again in
        // beginPaint.
        dispatchMessage(m);
    }
    return true;
}

DcH beginPaint(WindowH window, PaintStruct& ps) {
    ps = PaintStruct{};
    std::shared_ptr<WindowObject> obj = windowObject(window);
    if (!obj) {
        setLastError(kErrorInvalidWindowHandle);
        return kNoHandle;
    }
    Rect paint;
    bool erase;
    DcH own;
    {
        std::lock_guard guard(uiLock());
        // The region is taken and cleared in one locked step before any drawing. Whatever is
        // invalidated during the paint then collects for the next cycle instead of being wiped at
        // the end.
        paint = obj->invalid;
        erase = obj->erasePending;
        obj->invalid = Rect{};
        obj->erasePending = false;
        obj->paintHandled = true;
        obj->painting = true;
        obj->paintClip = paint;
        own = obj->ownDc;
    }
    // A fresh context is limited to the paint rectangle, and endPaint deletes it; the window's own
    // context is reused as it is.
    DcH dc = own ? own : makeWindowDc(obj, false, &paint);
    ps.dc = dc;
    ps.paint = paint;
    // True when an erase was due and the handler answered 0, meaning that it did not erase and the
    // painter has to fill the background itself.
    ps.erase = erase && eraseBackground(window, dc) == 0;
    return dc;
}

bool endPaint(WindowH window, const PaintStruct& ps) {
    std::shared_ptr<WindowObject> obj = windowObject(window);
    DcH own = kNoHandle;
    if (obj) {
        std::lock_guard guard(uiLock());
        obj->painting = false;
        obj->paintClip = Rect{};
        own = obj->ownDc;
    }
    // If the window was destroyed while painting, own is still kNoHandle and the temporary context
    // is deleted all the same.
    if (ps.dc && ps.dc != own) deleteDc(ps.dc);
    return true;
}

DcH getDC(WindowH window) {
    std::shared_ptr<WindowObject> obj = windowObject(window);
    if (!obj) {
        setLastError(kErrorInvalidWindowHandle);
        return kNoHandle;
    }
    {
        std::lock_guard guard(uiLock());
        // Every caller gets this same handle, so drawing state set by one is seen by the next.
        if (obj->ownDc) return obj->ownDc;
    }
    return makeWindowDc(obj, false, nullptr);
}

int releaseDC(WindowH window, DcH dc) {
    std::shared_ptr<WindowObject> obj = windowObject(window);
    if (obj) {
        std::lock_guard guard(uiLock());
        // The window's own context outlives the release: it counts as released but is not deleted.
        if (obj->ownDc == dc) return 1;
    }
    return deleteDc(dc) ? 1 : 0;
}

// The copy of the shared pointer is made under the lock and keeps the surface alive even if the
// window goes away afterwards. An unknown window gives null and sets no error here.
std::shared_ptr<Surface> windowSurface(WindowH window) {
    std::lock_guard guard(uiLock());
    WindowObject* w = windowLocked(window);
    return w ? w->surface : nullptr;
}

}  // namespace plat
