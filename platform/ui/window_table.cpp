// The window table: the one lock, handle lookup, and the geometry helpers every
// other file of the facility computes with.
#include "platform/ui/ui_internal.h"

#include <algorithm>

#include "platform/ui/messages.h"

namespace plat::ui_detail {

// Holds the shared window state and computes over it: handle lookup, rectangles and origins,
// visibility, hit testing, invalidation and surface size. Functions with Locked in their name
// expect the caller to hold uiLock already; it is a plain mutex, so they must not take it again.
// Positions are stored relative to the parent's client area, and screen positions are worked out
// on demand by walking the parent links.
UiState& ui() {
    static UiState* state = new UiState;  // never destroyed: threads may outlive main
    return *state;
}

std::mutex& uiLock() { return ui().lock; }

// Returns a counted reference, so the object outlives the handle for as long as the caller keeps
// it. Use this one rather than windowLocked when the object is needed after the lock is released.
std::shared_ptr<WindowObject> windowObject(WindowH window) {
    if (window == kNoHandle) return nullptr;
    return lookupAs<WindowObject>(window, HandleKind::Window);
}

WindowObject* windowLocked(WindowH window) {
    // The table holds a reference for as long as the handle is live, and
    // handles are freed only under uiLock, so the raw pointer stays good while
    // the caller holds the lock.
    auto p = windowObject(window);
    return p.get();
}

Insets insetsOf(const WindowObject& w) {
    return nonClientInsets(w.style, w.exStyle, w.menu != kNoHandle);
}

// Clamped at 0 for a window smaller than its own frame: a width of 6 with insets of 4 on both
// sides gives 0, not -2.
Size clientSizeOf(const WindowObject& w) {
    Insets in = insetsOf(w);
    std::int32_t cx = w.rect.width() - in.left - in.right;
    std::int32_t cy = w.rect.height() - in.top - in.bottom;
    return Size{cx > 0 ? cx : 0, cy > 0 ? cy : 0};
}

// Recurses with clientOriginLocked up the parent chain. With a top-level window at (100, 100) and
// insets of 4 left and 24 top, a child at (10, 10) starts at (114, 134) on the screen.
Point windowOriginLocked(const WindowObject& w) {
    Point p{w.rect.left, w.rect.top};
    if (w.parent) {
        if (WindowObject* parent = windowLocked(w.parent)) {
            Point o = clientOriginLocked(*parent);
            p.x += o.x;
            p.y += o.y;
        }
    }
    return p;
}

Point clientOriginLocked(const WindowObject& w) {
    Point p = windowOriginLocked(w);
    Insets in = insetsOf(w);
    return Point{p.x + in.left, p.y + in.top};
}

// One hidden, minimized or dying ancestor hides the window. A parent handle that no longer
// resolves ends the loop and also counts as not shown.
bool shownLocked(const WindowObject& w) {
    const WindowObject* cur = &w;
    while (cur) {
        if (!(cur->style & kStyleVisible) || cur->minimized || cur->destroying) return false;
        if (!cur->parent) return true;
        cur = windowLocked(cur->parent);
    }
    return false;
}

bool enabledLocked(const WindowObject& w) { return !(w.style & kStyleDisabled); }

// Yields no handle when any link of the parent chain is dead, so a result always names a live
// window.
WindowH topLevelOfLocked(WindowH window) {
    WindowObject* w = windowLocked(window);
    while (w && w->parent) {
        window = w->parent;
        w = windowLocked(window);
    }
    return w ? window : kNoHandle;
}

// A window counts as its own descendant here, since the comparison comes before the first step up.
bool isDescendantLocked(WindowH ancestor, WindowH window) {
    while (window) {
        if (window == ancestor) return true;
        WindowObject* w = windowLocked(window);
        if (!w) return false;
        window = w->parent;
    }
    return false;
}

namespace {

// Children are stored bottom to top, so the reverse walk meets the topmost first. Hidden and
// disabled children are passed over, which lets a sibling below them or the parent take the point.
WindowH deepestChildAt(WindowObject& parent, Point screen) {
    Point origin = clientOriginLocked(parent);
    Size cs = clientSizeOf(parent);
    if (!Rect{origin.x, origin.y, origin.x + cs.cx, origin.y + cs.cy}.contains(screen)) return kNoHandle;
    for (auto it = parent.children.rbegin(); it != parent.children.rend(); ++it) {
        WindowObject* c = windowLocked(*it);
        if (!c || !(c->style & kStyleVisible) || c->minimized || c->destroying || !enabledLocked(*c)) continue;
        Rect r = offsetRect(c->rect, origin.x, origin.y);
        if (!r.contains(screen)) continue;
        WindowH deeper = deepestChildAt(*c, screen);
        // The point may lie on the child's frame or on none of its children; then the child itself
        // is the answer.
        return deeper ? deeper : *it;
    }
    return kNoHandle;
}

}  // namespace

WindowH windowAtLocked(Point screen, bool forInput) {
    const auto& top = ui().topLevel;
    for (auto it = top.rbegin(); it != top.rend(); ++it) {
        WindowObject* w = windowLocked(*it);
        if (!w || !(w->style & kStyleVisible) || w->minimized || w->destroying) continue;
        if (!w->rect.contains(screen)) continue;
        if (!enabledLocked(*w)) {
            // For input, a disabled top-level window still covers what lies below it, so the
            // search stops instead of falling through to the next window.
            if (forInput) return kNoHandle;
            continue;
        }
        WindowH child = deepestChildAt(*w, screen);
        return child ? child : *it;
    }
    return kNoHandle;
}

// The rectangle is in client coordinates of w, null meaning the whole client area. It is added to
// what is already invalid, and a pending erase is never cancelled by a later call without erase.
void invalidateLocked(WindowObject& w, const Rect* r, bool erase, bool children) {
    Size cs = clientSizeOf(w);
    Rect client{0, 0, cs.cx, cs.cy};
    Rect area = r ? intersect(*r, client) : client;
    if (!area.empty()) {
        bool wasValid = w.invalid.empty();
        w.invalid = unite(w.invalid, area);
        if (erase) w.erasePending = true;
        // Only the step from valid to invalid wakes the queue; further areas join the region that
        // is already waiting.
        if (wasValid && w.queue) wakeQueue(*w.queue);
    }
    if (!children || (w.style & kStyleClipChildren)) return;
    for (WindowH ch : w.children) {
        WindowObject* c = windowLocked(ch);
        if (!c || !(c->style & kStyleVisible)) continue;
        // The child's rectangle in this window's client coordinates, then in its own.
        Rect inParent = intersect(area, c->rect);
        if (inParent.empty()) continue;
        Insets ci = insetsOf(*c);
        // With no insets, a child at (10, 10) to (60, 60) and an area of (0, 0) to (30, 30)
        // overlap in (10, 10) to (30, 30), which becomes (0, 0) to (20, 20) in the child.
        Rect inChild = offsetRect(inParent, -(c->rect.left + ci.left), -(c->rect.top + ci.top));
        invalidateLocked(*c, &inChild, erase, true);
    }
}

// Takes the surface's lock while uiLock is held, so code that holds a surface lock must not then
// ask for uiLock. An unchanged size leaves the surface alone.
void resizeSurfaceLocked(WindowObject& w) {
    Size cs = clientSizeOf(w);
    if (!w.surface) w.surface = std::make_shared<Surface>();
    std::lock_guard guard(w.surface->lock);
    if (w.surface->width != cs.cx || w.surface->height != cs.cy) w.surface->resizeLocked(cs.cx, cs.cy, 0);
}

void noteTreeChanged() { noteDrawn(); }

// No handle as the filter accepts everything, while kThreadMessagesOnly accepts just messages
// without a window. Otherwise the window must be in the accepted list.
bool Filter::windowMatches(WindowH w) const {
    if (window == kNoHandle) return true;
    if (window == kThreadMessagesOnly) return w == kNoHandle;
    return std::find(accepted.begin(), accepted.end(), w) != accepted.end();
}

}  // namespace plat::ui_detail
