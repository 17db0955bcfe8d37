// Windows: the records, their links, geometry and show states, z-order and the
// queries on them. Changes are made under the window-table lock; the messages
// they cause go out after it is released.
#include "platform/ui/window.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/base/errors.h"
#include "platform/base/thread.h"
#include "platform/base/handles.h"
#include "platform/gfx/dc.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "platform/ui/ui_internal.h"

namespace plat {
using namespace ui_detail;

namespace {

// Positions and sizes can come from damaged files: each is kept within
// 2^29, so a window's edges and the distances between them fit a word.
constexpr std::int64_t kCoordinateLimit = std::int64_t{1} << 29;

// Takes 64-bit input so that the clamp happens before narrowing. The lower limit is negative for
// positions and 0 for sizes.
std::int32_t bounded(std::int64_t v, std::int64_t low) {
    return static_cast<std::int32_t>(std::clamp(v, low, kCoordinateLimit));
}

// The right and bottom edges reach at most 2^29 + 2^29 = 2^30, and the widest distance between two
// edges is 2^30 + 2^29, still below 2^31. A negative width or height becomes 0.
Rect boundedRect(std::int64_t left, std::int64_t top, std::int64_t width, std::int64_t height) {
    const std::int32_t l = bounded(left, -kCoordinateLimit), t = bounded(top, -kCoordinateLimit);
    return Rect{l, t, l + bounded(width, 0), t + bounded(height, 0)};
}

// Returns the live list itself, so uiLock must stay held while the reference is in use. Which list
// it is follows from the parent field, so that field must not change between linking and
// unlinking.
std::vector<WindowH>& siblingsOf(WindowObject& w) {
    if (w.parent)
        if (WindowObject* p = windowLocked(w.parent)) return p->children;
    return ui().topLevel;
}

// The style bit counts for top-level windows alone; a child that carries it has no band.
bool isTopmost(WindowH h) {
    WindowObject* w = windowLocked(h);
    return w && !w->parent && (w->exStyle & kExStyleTopmost);
}

// Harmless when the window is not in the list. The insert functions do not look for duplicates, so
// a window that is already linked has to pass through here first.
void unlinkLocked(WindowObject& w) {
    auto& list = siblingsOf(w);
    list.erase(std::remove(list.begin(), list.end(), w.handle), list.end());
}

// Top of the window's own band: the topmost band for topmost top-level
// windows, just below it for the others.
void insertAtTopLocked(WindowObject& w) {
    // Lists run from bottom to top, so the back is the top. With a, b, T1, T2, where the T windows
    // are topmost, an ordinary window n gives a, b, n, T1, T2. Without a topmost window the search
    // yields the end, which is the top again.
    auto& list = siblingsOf(w);
    if (w.parent || (w.exStyle & kExStyleTopmost)) {
        list.push_back(w.handle);
        return;
    }
    auto firstTopmost = std::find_if(list.begin(), list.end(), isTopmost);
    list.insert(firstTopmost, w.handle);
}

void insertAtBottomLocked(WindowObject& w) {
    auto& list = siblingsOf(w);
    if (w.parent || !(w.exStyle & kExStyleTopmost)) {
        list.insert(list.begin(), w.handle);
        return;
    }
    // The bottom of the topmost band is the place just before its first member: a, b, T1 becomes
    // a, b, T, T1.
    auto firstTopmost = std::find_if(list.begin(), list.end(), isTopmost);
    list.insert(firstTopmost, w.handle);
}

// Finds direct owner links only and returns a copy in z-order, so callers may reorder or unlink
// top-level windows while they walk the result.
std::vector<WindowH> ownedByLocked(WindowH owner) {
    std::vector<WindowH> out;
    for (WindowH h : ui().topLevel)
        if (WindowObject* w = windowLocked(h); w && w->owner == owner) out.push_back(h);
    return out;
}

// Owned windows stay above their owner, and share its band.
void raiseOwnedLocked(WindowH owner, bool topmost, bool setBand) {
    // Working from the bottom up keeps the owned windows in their old relative order. With O
    // already raised above its owned A and B, the list A, x, B, O becomes x, B, O, A and then x,
    // O, A, B. The recursion lifts windows owned by an owned window above that one in turn.
    for (WindowH h : ownedByLocked(owner)) {
        WindowObject* w = windowLocked(h);
        // Without setBand each owned window rises within the band it already has.
        if (setBand) {
            if (topmost)
                w->exStyle |= kExStyleTopmost;
            else
                w->exStyle &= ~kExStyleTopmost;
        }
        unlinkLocked(*w);
        insertAtTopLocked(*w);
        raiseOwnedLocked(h, topmost, setBand);
    }
}

void reorderLocked(WindowObject& w, WindowH insertAfter) {
    bool top = !w.parent;
    if (insertAfter == kInsertTopmost || insertAfter == kInsertNoTopmost) {
        // Children have no topmost band, so these two requests leave them where they are.
        if (!top) return;
        bool topmost = insertAfter == kInsertTopmost;
        bool was = (w.exStyle & kExStyleTopmost) != 0;
        if (!topmost && !was) return;  // already outside the band: no move
        if (topmost)
            w.exStyle |= kExStyleTopmost;
        else
            w.exStyle &= ~kExStyleTopmost;
        // The style bit is already updated at this point, because insertAtTopLocked picks the band
        // from it.
        unlinkLocked(w);
        insertAtTopLocked(w);
        raiseOwnedLocked(w.handle, topmost, true);
        return;
    }
    if (insertAfter == kInsertTop) {
        unlinkLocked(w);
        insertAtTopLocked(w);
        if (top) raiseOwnedLocked(w.handle, (w.exStyle & kExStyleTopmost) != 0, false);
        return;
    }
    if (insertAfter == kInsertBottom) {
        // Sending a top-level window to the bottom also takes it out of the topmost band. The bit
        // has to go first, or insertAtBottomLocked would stop at the bottom of that band.
        if (top) w.exStyle &= ~kExStyleTopmost;
        unlinkLocked(w);
        insertAtBottomLocked(w);
        return;
    }
    // Just below another sibling, kept inside the window's own band.
    WindowObject* after = windowLocked(insertAfter);
    // A handle that does not resolve, the window itself or a window with another parent leaves the
    // order unchanged, and the caller is not told.
    if (!after || after == &w || after->parent != w.parent) return;
    // Unlinking comes before the searches, since erasing from the vector would invalidate
    // iterators and shift positions found earlier.
    unlinkLocked(w);
    auto& list = siblingsOf(w);
    auto at = std::find(list.begin(), list.end(), insertAfter);
    if (top) {
        auto firstTopmost = std::find_if(list.begin(), list.end(), isTopmost);
        // Inserting at the sibling's position puts the window just below it; the two clamps then
        // keep the band. A topmost w placed after a in a, b, T1 moves up to a, b, w, T1, while an
        // ordinary w placed after T2 in a, T1, T2 ends as a, w, T1, T2.
        bool mine = (w.exStyle & kExStyleTopmost) != 0;
        if (mine && at < firstTopmost) at = firstTopmost;
        if (!mine && at > firstTopmost) at = firstTopmost;
    }
    list.insert(at, w.handle);
}

// For calls where a bad handle is the caller's mistake: like windowLocked, but it also sets the
// last error. uiLock must be held, and the pointer is good only while it is.
WindowObject* liveWindow(WindowH window) {
    WindowObject* w = windowLocked(window);
    if (!w) setLastError(kErrorInvalidWindowHandle);
    return w;
}

// A maximised window fills the work area of its monitor (a child: its
// parent's client area).
Rect maximizedRectLocked(const WindowObject& w) {
    if (WindowObject* p = windowLocked(w.parent)) {
        Size cs = clientSizeOf(*p);
        return Rect{0, 0, cs.cx, cs.cy};
    }
    MonitorInfo info;
    // The monitor is chosen by the window's present rectangle, so this has to run before that
    // rectangle is replaced.
    if (getMonitorInfo(monitorFromRect(w.rect, kMonitorDefaultToNearest), info)) return info.work;
    return workArea();
}

Point clientPosInParentLocked(const WindowObject& w) {
    Insets in = insetsOf(w);
    return Point{w.rect.left + in.left, w.rect.top + in.top};
}

// Works out surface and clip at the time of the call, so a context follows resizing and the start
// and end of painting. It takes uiLock itself and must not be reached with that lock held. An
// empty target comes back once the record or its surface is gone.
DcTarget resolveTarget(const std::weak_ptr<WindowObject>& weak, bool paintClip) {
    std::lock_guard guard(uiLock());
    auto w = weak.lock();
    if (!w || !w->surface) return DcTarget{};
    Size cs = clientSizeOf(*w);
    Rect clip{0, 0, cs.cx, cs.cy};
    if (paintClip && w->painting) clip = intersect(clip, w->paintClip);
    // The surface holds client pixels only, so client coordinates need no offset.
    return DcTarget{w->surface, Point{0, 0}, clip};
}

}  // namespace

namespace ui_detail {

DcH makeWindowDc(const std::shared_ptr<WindowObject>& w, bool followPaint, const Rect* fixedClip) {
    // A weak pointer, because the window record can hold this very context in ownDc; a strong one
    // would let the two keep each other alive.
    std::weak_ptr<WindowObject> weak = w;
    if (fixedClip) {
        // The rectangle is copied, since the caller's may be gone when the function runs.
        // Intersecting it with the current client area keeps drawing inside a window that has
        // shrunk since.
        Rect clip = *fixedClip;
        return createWindowDc(w->handle, [weak, clip]() {
            DcTarget t = resolveTarget(weak, false);
            t.clip = intersect(t.clip, clip);
            return t;
        });
    }
    return createWindowDc(w->handle, [weak, followPaint]() { return resolveTarget(weak, followPaint); });
}

// Changes the record and collects in change what sendGeometryChange must announce once uiLock is
// released. The moved and sized flags are merged with what is already there, while position, size
// and kind take the latest values.
void applyRectLocked(WindowObject& w, const Rect& r, bool redraw, GeometryChange& change) {
    Size oldClient = clientSizeOf(w);
    Rect old = w.rect;
    // A right edge left of the left one, or a bottom above the top, collapses to zero size instead
    // of giving a negative extent.
    w.rect = Rect{r.left, r.top, r.right < r.left ? r.left : r.right, r.bottom < r.top ? r.top : r.bottom};
    Size cs = clientSizeOf(w);
    change.window = w.handle;
    change.moved = change.moved || old.left != w.rect.left || old.top != w.rect.top;
    bool sized = old.width() != w.rect.width() || old.height() != w.rect.height();
    change.sized = change.sized || sized;
    change.clientPos = clientPosInParentLocked(w);
    change.clientSize = cs;
    change.sizeKind = w.maximized ? kSizeMaximized : kSizeRestored;
    // Everything below depends on the client size, so a pure move ends here and keeps its pixels.
    if (cs == oldClient) return;
    resizeSurfaceLocked(w);
    if (!redraw) return;
    std::uint32_t cstyle = w.cls->wc.style;
    // A class may ask for a full repaint when its width or height changes, for example because it
    // centres its content. Otherwise only newly uncovered parts are invalidated.
    bool whole = ((cstyle & kClassHRedraw) && cs.cx != oldClient.cx) ||
                 ((cstyle & kClassVRedraw) && cs.cy != oldClient.cy);
    if (whole) {
        invalidateLocked(w, nullptr, true, false);
        return;
    }
    // Growing from 100x80 to 120x90 invalidates 100,0 to 120,90 here and 0,80 to 120,90 below.
    // Shrinking uncovers nothing.
    if (cs.cx > oldClient.cx) {
        Rect strip{oldClient.cx, 0, cs.cx, cs.cy};
        invalidateLocked(w, &strip, true, false);
    }
    if (cs.cy > oldClient.cy) {
        Rect strip{0, oldClient.cy, cs.cx, cs.cy};
        invalidateLocked(w, &strip, true, false);
    }
}

void sendGeometryChange(const GeometryChange& c) {
    // A change that applyRectLocked never filled in has window 0 and sends nothing, so callers
    // need not track whether the geometry was touched.
    if (!c.window) return;
    if (c.moved) sendOrNotify(c.window, kMsgMove, 0, pointToParam(c.clientPos));
    if (c.sized)
        sendOrNotify(c.window, kMsgSize, c.sizeKind,
                     LParam(makeLong(std::uint16_t(c.clientSize.cx), std::uint16_t(c.clientSize.cy))));
}

}  // namespace ui_detail

// --- Creation and destruction ------------------------------------------------

WindowH createWindow(std::uint32_t exStyle, std::string_view className, std::string_view title,
                     std::uint32_t style, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                     WindowH parent, std::uint32_t menuOrId, InstanceH instance, void* createParams) {
    std::shared_ptr<ThreadQueue> queue = currentQueue();
    auto w = std::make_shared<WindowObject>();
    // The record starts hidden and in its normal state; showWindow applies these bits at the end,
    // so the procedure sees the ordinary show and size messages.
    const std::uint32_t wanted = style;  // visible, minimised and maximised are applied after creation
    {
        std::lock_guard guard(uiLock());
        w->cls = findClassLocked(className);
        if (!w->cls) {
            setLastError(kErrorClassDoesNotExist);
            return kNoHandle;
        }
        if (parent && !windowLocked(parent)) {
            setLastError(kErrorInvalidWindowHandle);
            return kNoHandle;
        }
        if ((style & kStyleChild) && !parent) {
            setLastError(kErrorInvalidParameter);
            return kNoHandle;
        }
        w->queue = queue;
        w->threadId = queue->threadId;
        w->proc = w->cls->wc.proc;
        w->style = style & ~(kStyleVisible | kStyleMinimize | kStyleMaximize);
        w->exStyle = exStyle;
        w->instance = instance;
        w->text = std::string(title);
        w->extra.assign(std::size_t(w->cls->wc.windowExtra), 0);
        if (style & kStyleChild) {
            w->parent = parent;
            w->id = menuOrId;
            w->exStyle &= ~kExStyleTopmost;
        } else {
            // An owner is a top-level window, so a child passed as parent stands for the top-level
            // window above it.
            w->owner = parent ? topLevelOfLocked(parent) : kNoHandle;
            w->menu = menuOrId;
            // An owned window sits in its owner's band or above.
            if (WindowObject* o = windowLocked(w->owner); o && (o->exStyle & kExStyleTopmost))
                w->exStyle |= kExStyleTopmost;
        }
        if (!(style & kStyleChild)) {
            // Shared by every thread that creates windows and guarded by uiLock. The step repeats
            // after ten windows: the twelfth has cascade 11 and is placed 26 * 1 pixels from the
            // corner of the work area.
            static std::int32_t cascade = 0;
            Rect work = workArea();
            // A default x decides y as well, and a default width decides height, whatever was
            // passed for the second value.
            if (x == kUseDefault) {
                x = work.left + 26 * (cascade % 10);
                y = work.top + 26 * (cascade % 10);
                ++cascade;
            }
            if (width == kUseDefault) {
                width = work.width() * 3 / 4;
                height = work.height() * 3 / 4;
            }
        } else {
            if (x == kUseDefault) x = y = 0;
            if (width == kUseDefault) width = height = 0;
        }
        w->rect = boundedRect(x, y, width, height);
        w->normalRect = w->rect;
        // The handle table gets its reference here, and the local one keeps the record usable to
        // the end of this function. Counting and linking come afterwards, so a failed allocation
        // has nothing to undo.
        w->handle = allocHandle(HandleKind::Window, w);
        if (!w->handle) {
            setLastError(kErrorNotEnoughMemory);
            return kNoHandle;
        }
        w->cls->windows++;
        resizeSurfaceLocked(*w);
        insertAtTopLocked(*w);
    }
    const WindowH h = w->handle;
    std::uint32_t classStyle = w->cls->wc.style;
    if (classStyle & (kClassOwnDc | kClassClassDc)) {
        // Made with uiLock released, because the function stored in the context takes that lock;
        // it is then held again just to store the handle.
        DcH dc = ui_detail::makeWindowDc(w, true, nullptr);
        std::lock_guard guard(uiLock());
        w->ownDc = dc;
    }

    // A string_view need not end in a zero byte. These copies supply one and must outlive both
    // creation messages, which point into them.
    std::string nameCopy(title), classCopy(className);
    CreateStruct cs;
    cs.createParams = createParams;
    cs.instance = instance;
    cs.menu = menuOrId;
    cs.parent = parent;
    cs.x = x;
    cs.y = y;
    cs.cx = width;
    cs.cy = height;
    cs.style = style;
    cs.exStyle = exStyle;
    cs.name = nameCopy.c_str();
    cs.className = classCopy.c_str();
    // Zero from the first message or -1 from the second refuses the window. The error is set after
    // destroyWindow, so whatever the teardown leaves there is replaced.
    if (!callProc(h, kMsgNcCreate, 0, reinterpret_cast<LParam>(&cs)) ||
        callProc(h, kMsgCreate, 0, reinterpret_cast<LParam>(&cs)) == -1) {
        destroyWindow(h);
        setLastError(kErrorInvalidParameter);
        return kNoHandle;
    }
    if (!isWindow(h)) return kNoHandle;  // the procedure destroyed it
    GeometryChange first;
    {
        // No rectangle has changed, so the record of the change is filled in by hand: a new window
        // is told its position and size once in any case.
        std::lock_guard guard(uiLock());
        first.window = h;
        first.moved = first.sized = true;
        first.clientPos = clientPosInParentLocked(*w);
        first.clientSize = clientSizeOf(*w);
    }
    sendGeometryChange(first);
    if (wanted & kStyleVisible) {
        // With both bits set, minimised wins over maximised.
        int cmd = (wanted & kStyleMinimize) ? kShowMinimized : (wanted & kStyleMaximize) ? kShowMaximized : kShowShow;
        showWindow(h, cmd);
    }
    return h;
}

namespace {

// Lists a parent before its children. destroyWindow uses this order for WM_DESTROY and its reverse
// for WM_NCDESTROY.
void collectSubtreeLocked(WindowH h, std::vector<WindowH>& preorder) {
    WindowObject* w = windowLocked(h);
    if (!w) return;
    preorder.push_back(h);
    for (WindowH c : w->children) collectSubtreeLocked(c, preorder);
}

// Frees the records of a subtree (children first); the own DCs are handed
// back to be deleted once the lock is released.
void freeSubtreeLocked(WindowH h, std::vector<DcH>& dcs, std::vector<std::pair<std::shared_ptr<ThreadQueue>, WindowH>>& timers) {
    WindowObject* w = windowLocked(h);
    if (!w) return;
    // A copy, because each child removes itself from the original list while it is being freed.
    std::vector<WindowH> kids = w->children;
    for (WindowH c : kids) freeSubtreeLocked(c, dcs, timers);
    unlinkLocked(*w);
    // Owned windows reached here are not freed; they live on as windows without an owner, so no
    // owner link points at a freed handle.
    for (WindowH o : ownedByLocked(h))
        if (WindowObject* ow = windowLocked(o)) ow->owner = kNoHandle;
    UiState& s = ui();
    // These words must not outlive the handle, or later focus, capture and activation code would
    // work with a window that is gone.
    if (s.focus == h) s.focus = kNoHandle;
    if (s.capture == h) s.capture = kNoHandle;
    if (s.active == h) s.active = kNoHandle;
    if (s.activeBeforeDeactivation == h) s.activeBeforeDeactivation = kNoHandle;
    if (w->ownDc) dcs.push_back(w->ownDc);
    // The queue pointer is saved as a shared one, because the record that holds it may disappear
    // with the handle.
    timers.emplace_back(w->queue, h);
    w->cls->windows--;
    // Set for anyone who still holds a shared pointer to the record after its handle is gone.
    w->destroying = true;
    // Comes last: this may release the final reference to the record, so w must not be used after
    // it.
    freeHandle(h);
}

void finishFree(const std::vector<DcH>& dcs,
                const std::vector<std::pair<std::shared_ptr<ThreadQueue>, WindowH>>& timers) {
    for (DcH dc : dcs) deleteDc(dc);
    for (auto& [q, h] : timers)
        if (q) dropTimersOfWindow(*q, h);
    noteTreeChanged();
}

}  // namespace

bool destroyWindow(WindowH window) {
    std::vector<WindowH> subtree;
    std::vector<WindowH> owned;
    bool hadActive = false;
    {
        std::lock_guard guard(uiLock());
        WindowObject* w = liveWindow(window);
        if (!w) return false;
        // Destruction runs the procedures directly through callProc, which requires the owning
        // thread.
        if (w->threadId != currentThreadId()) {
            setLastError(kErrorAccessDenied);
            return false;
        }
        // Makes destruction safe against re-entry: a handler that destroys the same window again
        // during its own teardown gets false here, without a new last error.
        if (w->destroying) return false;
        collectSubtreeLocked(window, subtree);
        // The whole subtree is marked in one step, so a handler of the parent cannot start a
        // second teardown of a child that is already on the list.
        for (WindowH h : subtree) windowLocked(h)->destroying = true;
        owned = ownedByLocked(window);
        // Recorded now, because dropping the focus and freeing the records can both change the
        // activation word before it is needed at the end.
        hadActive = isDescendantLocked(window, topLevelOfLocked(ui().active)) && !w->parent;
    }
    noteTreeChanged();
    dropFocusWithin(window);
    {
        std::lock_guard guard(uiLock());
        if (ui().capture && isDescendantLocked(window, ui().capture)) ui().capture = kNoHandle;
    }
    // Owned windows of this thread go before the owner gets its WM_DESTROY. One of another thread
    // cannot be destroyed from here and just loses its owner.
    for (WindowH o : owned) {
        if (getWindowThreadId(o) == currentThreadId())
            destroyWindow(o);
        else {
            std::lock_guard guard(uiLock());
            if (WindowObject* ow = windowLocked(o)) ow->owner = kNoHandle;
        }
    }
    // For P with children A and B, where A holds A1, WM_DESTROY goes to P, A, A1, B and
    // WM_NCDESTROY to B, A1, A, P. A parent thus hears the first while its children exist and the
    // second after theirs.
    for (WindowH h : subtree) callProc(h, kMsgDestroy, 0, 0);
    for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) callProc(*it, kMsgNcDestroy, 0, 0);
    std::vector<DcH> dcs;
    std::vector<std::pair<std::shared_ptr<ThreadQueue>, WindowH>> timers;
    {
        std::lock_guard guard(uiLock());
        // The handles stay valid through both rounds of messages, so procedures can still query
        // their window and its relatives; the records go only now.
        freeSubtreeLocked(window, dcs, timers);
    }
    finishFree(dcs, timers);
    // Waits until the window has left the top-level list, so that it cannot be picked as its own
    // successor.
    if (hadActive) activateNextAfter(window);
    return true;
}

namespace ui_detail {

// Sends no messages, unlike destroyWindow, as the thread that would run the procedures is ending.
void destroyWindowsOfThread(std::uint32_t threadId) {
    std::vector<DcH> dcs;
    std::vector<std::pair<std::shared_ptr<ThreadQueue>, WindowH>> timers;
    {
        std::lock_guard guard(uiLock());
        std::vector<WindowH> mine;
        std::function<void(WindowH)> visit = [&](WindowH h) {
            WindowObject* w = windowLocked(h);
            if (!w) return;
            if (w->threadId == threadId) {
                mine.push_back(h);
                return;  // its subtree goes with it
            }
            for (WindowH c : w->children) visit(c);
        };
        std::vector<WindowH> top = ui().topLevel;
        for (WindowH h : top) visit(h);
        // Freeing waits until the walk is over, because it edits the child lists that visit
        // iterates.
        for (WindowH h : mine) freeSubtreeLocked(h, dcs, timers);
    }
    finishFree(dcs, timers);
}

}  // namespace ui_detail

// --- Queries ---------------------------------------------------------------

bool isWindow(WindowH window) {
    std::lock_guard guard(uiLock());
    return windowLocked(window) != nullptr;
}

bool isWindowVisible(WindowH window) {
    std::lock_guard guard(uiLock());
    // Looks at the style bit of the window and each ancestor. The minimised state is not
    // considered, so a minimised window with the bit set still counts as visible.
    for (WindowObject* w = windowLocked(window); w; w = windowLocked(w->parent)) {
        if (!(w->style & kStyleVisible)) return false;
        if (!w->parent) return true;
    }
    return false;
}

bool isWindowEnabled(WindowH window) {
    std::lock_guard guard(uiLock());
    WindowObject* w = windowLocked(window);
    return w && enabledLocked(*w);
}

bool isIconic(WindowH window) {
    std::lock_guard guard(uiLock());
    WindowObject* w = windowLocked(window);
    return w && w->minimized;
}

bool isZoomed(WindowH window) {
    std::lock_guard guard(uiLock());
    WindowObject* w = windowLocked(window);
    return w && w->maximized;
}

bool isChild(WindowH parent, WindowH window) {
    std::lock_guard guard(uiLock());
    // The equality test is needed because isDescendantLocked also accepts the window itself.
    return window != parent && windowLocked(window) && isDescendantLocked(parent, window);
}

std::uint32_t getWindowThreadId(WindowH window) {
    std::lock_guard guard(uiLock());
    WindowObject* w = windowLocked(window);
    return w ? w->threadId : 0;
}

// --- Show states, position, z-order ---------------------------------------------

bool showWindow(WindowH window, int command) {
    bool wasVisible = false, nowVisible = false, activate = false, topLevel = false;
    bool deactivate = false;
    GeometryChange change;
    WParam sizeKind = kSizeRestored;
    bool sendSize = false;
    {
        std::lock_guard guard(uiLock());
        WindowObject* w = liveWindow(window);
        if (!w || w->destroying) return false;
        // The return value of the call: whether the window was visible before, not whether the
        // command worked.
        wasVisible = (w->style & kStyleVisible) != 0;
        topLevel = !w->parent;
        if (command == kShowDefault) command = kShowNormal;
        switch (command) {
            case kShowHide: nowVisible = false; break;
            case kShowMinimized:
            case kShowMinimize:
            case kShowMinNoActive:
                nowVisible = true;
                // Minimising twice must not overwrite the saved state, or the memory of having
                // been maximised would be lost.
                if (!w->minimized) {
                    // The rectangle is worth saving only from the normal state. When maximised,
                    // normalRect already holds the place to return to, and rect holds the
                    // maximised area.
                    if (!w->maximized) w->normalRect = w->rect;
                    w->restoreMaximized = w->maximized;
                    w->minimized = true;
                    w->maximized = false;
                    sendSize = true;
                    sizeKind = kSizeMinimized;
                }
                // The three minimising commands differ here alone: one activates the window, one
                // passes the activation on, and the third leaves it as it is.
                activate = command == kShowMinimized;
                deactivate = command == kShowMinimize;
                break;
            case kShowMaximized: {
                nowVisible = true;
                activate = true;
                if (!w->maximized) {
                    if (!w->minimized) w->normalRect = w->rect;
                    w->minimized = false;
                    w->maximized = true;
                    Rect area = maximizedRectLocked(*w);
                    applyRectLocked(*w, area, true, change);
                    // Forced, so that WM_SIZE reports the new state even when the rectangle
                    // happens to equal the old one.
                    change.sized = true;
                    change.sizeKind = kSizeMaximized;
                }
                break;
            }
            case kShowNormal:
            case kShowRestore:
            case kShowNoActivate:
                nowVisible = true;
                activate = command != kShowNoActivate;
                if (w->minimized || w->maximized) {
                    // Restore undoes one step: a window maximised and then minimised comes back
                    // maximised, and a second restore takes it to normalRect.
                    bool toMax = w->minimized && w->restoreMaximized;
                    w->minimized = false;
                    w->maximized = toMax;
                    w->restoreMaximized = false;
                    applyRectLocked(*w, toMax ? maximizedRectLocked(*w) : w->normalRect, true, change);
                    change.sized = true;
                    change.sizeKind = toMax ? kSizeMaximized : kSizeRestored;
                    // Invalidates everything including children, since applyRectLocked invalidates
                    // nothing when the client size is unchanged.
                    invalidateLocked(*w, nullptr, true, true);
                }
                break;
            case kShowShow: nowVisible = true; activate = true; break;
            case kShowNa: nowVisible = true; break;
            default: setLastError(kErrorInvalidParameter); return false;
        }
    }
    // Sent without the lock and before the style bit changes, so a handler on this thread still
    // sees the old visibility.
    if (nowVisible != wasVisible) sendOrNotify(window, kMsgShowWindow, nowVisible ? 1 : 0, 0);
    {
        std::lock_guard guard(uiLock());
        // Looked up again, because the handler may have destroyed the window while the lock was
        // free.
        WindowObject* w = windowLocked(window);
        if (!w) return wasVisible;
        if (nowVisible)
            w->style |= kStyleVisible;
        else
            w->style &= ~kStyleVisible;
        if (nowVisible && !wasVisible) invalidateLocked(*w, nullptr, true, true);
    }
    noteTreeChanged();
    sendGeometryChange(change);
    // Minimising leaves the rectangle alone, so its size message is sent separately, with a client
    // size of 0 by 0.
    if (sendSize) sendOrNotify(window, kMsgSize, sizeKind, 0);
    if (!nowVisible || deactivate) {
        // The focus leaves first, then the activation moves on if it was within this window. Both
        // steps may send messages, so uiLock is held just for the test between them.
        dropFocusWithin(window);
        bool wasActive;
        {
            std::lock_guard guard(uiLock());
            wasActive = ui().active && isDescendantLocked(window, ui().active);
        }
        if (wasActive) activateNextAfter(window);
    } else if (activate && topLevel) {
        activateWindow(window, kActivateActive);
    }
    return wasVisible;
}

bool setWindowPos(WindowH window, WindowH insertAfter, std::int32_t x, std::int32_t y, std::int32_t cx,
                  std::int32_t cy, std::uint32_t flags) {
    GeometryChange change;
    bool shown = false, hidden = false, topLevel = false;
    {
        std::lock_guard guard(uiLock());
        WindowObject* w = liveWindow(window);
        if (!w || w->destroying) return false;
        topLevel = !w->parent;
        Rect r = w->rect;
        // Each step builds on r, so a flag that is set keeps the old value: a move alone keeps the
        // size, and a resize alone keeps the position.
        if (!(flags & kPosNoMove)) r = boundedRect(x, y, r.width(), r.height());
        if (!(flags & kPosNoSize)) r = boundedRect(r.left, r.top, cx, cy);
        if (!(flags & kPosNoZOrder)) reorderLocked(*w, insertAfter);
        // The bit changes directly under the lock, and no WM_SHOWWINDOW is sent on this path,
        // unlike in showWindow.
        if ((flags & kPosShowWindow) && !(w->style & kStyleVisible)) {
            w->style |= kStyleVisible;
            shown = true;
            invalidateLocked(*w, nullptr, true, true);
        }
        if ((flags & kPosHideWindow) && (w->style & kStyleVisible)) {
            w->style &= ~kStyleVisible;
            hidden = true;
        }
        // With both flags set, as for a change of z-order, change stays empty and no move or size
        // message follows.
        if ((flags & (kPosNoMove | kPosNoSize)) != (kPosNoMove | kPosNoSize)) {
            // An explicit size ends the maximised state, while a move alone keeps it. This comes
            // before applyRectLocked, which derives the size kind from the flag.
            if (w->maximized && !(flags & kPosNoSize)) w->maximized = false;
            applyRectLocked(*w, r, !(flags & kPosNoRedraw), change);
            // normalRect follows the rectangle in the normal state only; otherwise restore would
            // return to a maximised or minimised position.
            if (!w->minimized && !w->maximized) w->normalRect = w->rect;
        }
        // For changes of style that alter the frame: the client size may differ although the
        // window rectangle is the same.
        if (flags & kPosFrameChanged) {
            resizeSurfaceLocked(*w);
            invalidateLocked(*w, nullptr, true, false);
        }
    }
    noteTreeChanged();
    sendGeometryChange(change);
    if (hidden) {
        dropFocusWithin(window);
        bool wasActive;
        {
            std::lock_guard guard(uiLock());
            wasActive = ui().active && isDescendantLocked(window, ui().active);
        }
        if (wasActive) activateNextAfter(window);
    } else if (topLevel && !(flags & kPosNoActivate) && (shown || isWindowVisible(window))) {
        // An already visible top-level window is activated too, so callers that only want to move
        // or restack it must pass kPosNoActivate.
        activateWindow(window, kActivateActive);
    }
    return true;
}

bool moveWindow(WindowH window, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                bool repaint) {
    return setWindowPos(window, kNoHandle, x, y, width, height,
                        kPosNoZOrder | kPosNoActivate | (repaint ? 0u : kPosNoRedraw));
}

bool bringWindowToTop(WindowH window) {
    // kPosNoActivate is left out, so a visible top-level window is activated as well as raised.
    return setWindowPos(window, kInsertTop, 0, 0, 0, 0, kPosNoMove | kPosNoSize);
}

bool enableWindow(WindowH window, bool enable) {
    bool wasDisabled;
    {
        std::lock_guard guard(uiLock());
        WindowObject* w = liveWindow(window);
        if (!w) return false;
        wasDisabled = !enabledLocked(*w);
        // The two flags have opposite senses, so equality means that a change is needed: enabling
        // a disabled window or disabling an enabled one. Otherwise the call returns without
        // sending a message.
        if (enable == wasDisabled) {
            if (enable)
                w->style &= ~kStyleDisabled;
            else
                w->style |= kStyleDisabled;
        } else {
            return wasDisabled;
        }
        // A disabled window must not go on receiving captured pointer input, whether it or a
        // descendant holds the capture.
        if (!enable && ui().capture && isDescendantLocked(window, ui().capture)) ui().capture = kNoHandle;
    }
    if (!enable) dropFocusWithin(window);
    sendOrNotify(window, kMsgEnable, enable ? 1 : 0, 0);
    return wasDisabled;
}

// --- Rectangles and coordinates ------------------------------------------------------

bool getWindowRect(WindowH window, Rect& out) {
    std::lock_guard guard(uiLock());
    WindowObject* w = liveWindow(window);
    if (!w) return false;
    // The stored rectangle is relative to the parent's client area, so only its width and height
    // are used, together with the origin on the screen.
    Point o = windowOriginLocked(*w);
    out = Rect{o.x, o.y, o.x + w->rect.width(), o.y + w->rect.height()};
    return true;
}

bool getClientRect(WindowH window, Rect& out) {
    std::lock_guard guard(uiLock());
    WindowObject* w = liveWindow(window);
    if (!w) return false;
    Size cs = clientSizeOf(*w);
    out = Rect{0, 0, cs.cx, cs.cy};
    return true;
}

bool clientToScreen(WindowH window, Point& p) {
    std::lock_guard guard(uiLock());
    WindowObject* w = liveWindow(window);
    if (!w) return false;
    Point o = clientOriginLocked(*w);
    p.x += o.x;
    p.y += o.y;
    return true;
}

bool screenToClient(WindowH window, Point& p) {
    std::lock_guard guard(uiLock());
    WindowObject* w = liveWindow(window);
    if (!w) return false;
    Point o = clientOriginLocked(*w);
    p.x -= o.x;
    p.y -= o.y;
    return true;
}

bool adjustWindowRect(Rect& r, std::uint32_t style, bool hasMenu, std::uint32_t exStyle) {
    Insets in = nonClientInsets(style, exStyle, hasMenu);
    // Grows a client rectangle to the window rectangle around it: with insets of 4, 23, 4 and 4,
    // the rectangle 0,0,100,50 becomes -4,-23,104,54.
    r = Rect{r.left - in.left, r.top - in.top, r.right + in.right, r.bottom + in.bottom};
    return true;
}

WindowH windowFromPoint(Point screen) {
    std::lock_guard guard(uiLock());
    return windowAtLocked(screen, false);
}

WindowH childWindowFromPoint(WindowH parent, Point client) {
    std::lock_guard guard(uiLock());
    WindowObject* p = liveWindow(parent);
    if (!p) return kNoHandle;
    Size cs = clientSizeOf(*p);
    if (!Rect{0, 0, cs.cx, cs.cy}.contains(client)) return kNoHandle;
    // Goes from the top down, so the upper of two overlapping children wins. Only direct children
    // are tested, hidden and disabled ones included; a point on none of them gives the parent
    // itself.
    for (auto it = p->children.rbegin(); it != p->children.rend(); ++it)
        if (WindowObject* c = windowLocked(*it); c && c->rect.contains(client)) return *it;
    return parent;
}

WindowH getParent(WindowH window) {
    std::lock_guard guard(uiLock());
    WindowObject* w = windowLocked(window);
    return w ? w->parent : kNoHandle;
}

WindowH getOwner(WindowH window) {
    std::lock_guard guard(uiLock());
    WindowObject* w = windowLocked(window);
    return w ? w->owner : kNoHandle;
}

WindowH getTopLevel(WindowH window) {
    std::lock_guard guard(uiLock());
    return topLevelOfLocked(window);
}

WindowH getWindow(WindowH window, std::uint32_t relation) {
    std::lock_guard guard(uiLock());
    WindowObject* w = liveWindow(window);
    if (!w) return kNoHandle;
    if (relation == kGwOwner) return w->owner;
    // Child here means the topmost one, which sits at the back of the list.
    if (relation == kGwChild) return w->children.empty() ? kNoHandle : w->children.back();
    const auto& list = siblingsOf(*w);
    if (list.empty()) return kNoHandle;
    switch (relation) {
        case kGwFirst: return list.back();
        case kGwLast: return list.front();
        case kGwNext:
        case kGwPrev: {
            auto it = std::find(list.begin(), list.end(), window);
            if (it == list.end()) return kNoHandle;
            // Next means one step down. For a, b, c from bottom to top, first is c, next after c
            // is b, and next after a is 0; the other direction mirrors this.
            if (relation == kGwNext) return it == list.begin() ? kNoHandle : *(it - 1);
            return it + 1 == list.end() ? kNoHandle : *(it + 1);
        }
        default: return kNoHandle;
    }
}

WindowH getTopWindow(WindowH parent) {
    std::lock_guard guard(uiLock());
    if (!parent) return ui().topLevel.empty() ? kNoHandle : ui().topLevel.back();
    WindowObject* p = liveWindow(parent);
    return p && !p->children.empty() ? p->children.back() : kNoHandle;
}

std::uint32_t getDlgCtrlId(WindowH window) {
    std::lock_guard guard(uiLock());
    WindowObject* w = windowLocked(window);
    return w && w->parent ? w->id : 0;
}

WindowH getDlgItem(WindowH parent, std::uint32_t id) {
    std::lock_guard guard(uiLock());
    WindowObject* p = liveWindow(parent);
    if (!p) return kNoHandle;
    // Searches direct children from the bottom up, so when ids are repeated the lowest window in
    // z-order is found.
    for (WindowH c : p->children)
        if (WindowObject* cw = windowLocked(c); cw && cw->id == id) return c;
    return kNoHandle;
}

// --- Text --------------------------------------------------------------------------------

bool setWindowText(WindowH window, std::string_view text) {
    if (!isWindow(window)) {
        setLastError(kErrorInvalidWindowHandle);
        return false;
    }
    // The message carries a plain pointer, so the text needs a terminating zero. The copy stays
    // valid for another thread too, since sendMessage returns after the answer.
    std::string copy(text);
    return sendMessage(window, kMsgSetText, 0, reinterpret_cast<LParam>(copy.c_str())) != 0;
}

int getWindowText(WindowH window, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    buffer[0] = 0;
    // On the owning thread the procedure is asked, so a control can supply its own text. For
    // another thread's window the stored text is read instead, which avoids waiting on that
    // thread.
    if (getWindowThreadId(window) == currentThreadId())
        return int(sendMessage(window, kMsgGetText, WParam(size), reinterpret_cast<LParam>(buffer)));
    std::string t = getWindowText(window);
    // Leaves room for the final zero: with size 4, "hello" is cut to "hel".
    int n = std::min(int(t.size()), size - 1);
    std::memcpy(buffer, t.data(), std::size_t(n));
    buffer[n] = 0;
    return n;
}

std::string getWindowText(WindowH window) {
    if (getWindowThreadId(window) == currentThreadId()) {
        int len = getWindowTextLength(window);
        std::string s(std::size_t(len) + 1, '\0');
        int n = int(sendMessage(window, kMsgGetText, WParam(len + 1), reinterpret_cast<LParam>(s.data())));
        // The count comes from the window procedure and is not relied on: with a length of 5, an
        // answer of 9 is cut to 5 and a negative one to 0.
        s.resize(std::size_t(std::clamp(n, 0, len)));
        return s;
    }
    std::lock_guard guard(uiLock());
    WindowObject* w = windowLocked(window);
    return w ? w->text : std::string();
}

int getWindowTextLength(WindowH window) {
    if (getWindowThreadId(window) == currentThreadId())
        return int(sendMessage(window, kMsgGetTextLength, 0, 0));
    std::lock_guard guard(uiLock());
    WindowObject* w = windowLocked(window);
    return w ? int(w->text.size()) : 0;
}

// --- Window longs ---------------------------------------------------------------------------

namespace {

bool extraRange(WindowObject& w, int offset, std::size_t width) {
    // The whole value must fit: with 8 extra bytes and a width of 4, offset 4 passes and offset 5
    // fails.
    if (offset < 0 || std::size_t(offset) + width > w.extra.size()) {
        setLastError(kErrorInvalidParameter);
        return false;
    }
    return true;
}

// Reads (and with store, replaces) a negative slot; false for an unknown index.
bool windowSlot(WindowObject& w, int index, std::intptr_t& value, bool store) {
    std::intptr_t old = 0;
    switch (index) {
        case kWindowLongProc:
            old = reinterpret_cast<std::intptr_t>(w.proc);
            // A null procedure is ignored, so the window always keeps one that can be called; the
            // old value is returned all the same.
            if (store && value) w.proc = reinterpret_cast<WindowProc>(value);
            break;
        case kWindowLongInstance:
            old = std::intptr_t(w.instance);
            if (store) w.instance = InstanceH(value);
            break;
        case kWindowLongParent:
            // Reads the parent of a child or the owner of a top-level window. Storing changes the
            // owner only; for a child the new value is ignored.
            old = std::intptr_t(w.parent ? w.parent : w.owner);
            if (store && !w.parent) w.owner = topLevelOfLocked(WindowH(value));
            break;
        case kWindowLongId:
            old = std::intptr_t(w.id);
            if (store) w.id = std::uint32_t(value);
            break;
        case kWindowLongStyle:
            // Passing through a signed 32-bit value extends the sign, so the 32-bit and
            // pointer-size calls return the same number even when the top bit is set.
            old = std::intptr_t(std::int32_t(w.style));
            // Only the word changes here. The surface follows a changed frame when setWindowPos is
            // called with kPosFrameChanged.
            if (store) w.style = std::uint32_t(value);
            break;
        case kWindowLongExStyle:
            old = std::intptr_t(std::int32_t(w.exStyle));
            if (store) w.exStyle = std::uint32_t(value);
            break;
        case kWindowLongUserData:
            old = w.userData;
            if (store) w.userData = value;
            break;
        default: setLastError(kErrorInvalidParameter); return false;
    }
    value = old;
    return true;
}

template <class T>
T accessLong(WindowH window, int index, T value, bool store) {
    std::lock_guard guard(uiLock());
    WindowObject* w = liveWindow(window);
    if (!w) return 0;
    // The sign of the index selects the storage: 0 and up is a byte offset into the extra bytes,
    // below 0 a named slot. A result of 0 can be a failure or a stored zero.
    if (index >= 0) {
        if (!extraRange(*w, index, sizeof(T))) return 0;
        T old;
        // Copied bytewise, because an offset need not be aligned for T.
        std::memcpy(&old, w->extra.data() + index, sizeof(T));
        if (store) std::memcpy(w->extra.data() + index, &value, sizeof(T));
        return old;
    }
    std::intptr_t v = std::intptr_t(value);
    if (!windowSlot(*w, index, v, store)) return 0;
    // The 32-bit calls cut the slot down to T, so slots that hold pointers need the Ptr variants
    // where pointers are wider.
    return T(v);
}

}  // namespace

std::int32_t getWindowLong(WindowH window, int index) { return accessLong<std::int32_t>(window, index, 0, false); }
std::int32_t setWindowLong(WindowH window, int index, std::int32_t value) {
    return accessLong<std::int32_t>(window, index, value, true);
}
std::intptr_t getWindowLongPtr(WindowH window, int index) {
    return accessLong<std::intptr_t>(window, index, 0, false);
}
std::intptr_t setWindowLongPtr(WindowH window, int index, std::intptr_t value) {
    return accessLong<std::intptr_t>(window, index, value, true);
}

// --- Menu slot -----------------------------------------------------------------------------------

bool setWindowMenu(WindowH window, MenuH menu) {
    GeometryChange change;
    {
        std::lock_guard guard(uiLock());
        WindowObject* w = liveWindow(window);
        if (!w) return false;
        // In a child the value passed at creation is an id, and there is no menu to replace.
        if (w->parent) {
            setLastError(kErrorInvalidParameter);
            return false;
        }
        if (w->menu == menu) return true;
        Size before = clientSizeOf(*w);
        w->menu = menu;
        // The window rectangle stays; the client area gives up or takes back the bar.
        applyRectLocked(*w, w->rect, true, change);
        // The window's rectangle is unchanged, so applyRectLocked reports no move, yet the client
        // area's origin shifts with the bar.
        change.moved = true;
        change.sized = clientSizeOf(*w) != before;
    }
    noteTreeChanged();
    sendGeometryChange(change);
    return true;
}

MenuH getWindowMenu(WindowH window) {
    std::lock_guard guard(uiLock());
    WindowObject* w = windowLocked(window);
    return w && !w->parent ? w->menu : kNoHandle;
}

// --- Enumeration and search --------------------------------------------------------------------

namespace {

void childrenPreorderLocked(WindowH parent, std::vector<WindowH>& out) {
    WindowObject* p = windowLocked(parent);
    if (!p) return;
    // Visits siblings from the top down, with each one's descendants right after it.
    for (auto it = p->children.rbegin(); it != p->children.rend(); ++it) {
        out.push_back(*it);
        childrenPreorderLocked(*it, out);
    }
}

bool matchesLocked(WindowH h, std::string_view className, std::string_view title) {
    WindowObject* w = windowLocked(h);
    // Windows in teardown are passed over, so a search does not hand out a handle that is about to
    // become invalid.
    if (!w || w->destroying) return false;
    if (!className.empty()) {
        const std::string& n = w->cls->wc.className;
        if (n.size() != className.size()) return false;
        for (std::size_t i = 0; i < n.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(n[i])) != std::tolower(static_cast<unsigned char>(className[i])))
                return false;
    }
    // Class names ignore case but titles must match exactly. An empty string matches anything.
    return title.empty() || w->text == title;
}

}  // namespace

void enumWindows(const std::function<bool(WindowH)>& fn) {
    std::vector<WindowH> list;
    {
        std::lock_guard guard(uiLock());
        // The callback runs on a snapshot with the lock released, as calls such as getWindowText
        // would lock uiLock again and block. It may create or destroy windows: new ones are not
        // visited, and the isWindow test skips those already gone.
        list.assign(ui().topLevel.rbegin(), ui().topLevel.rend());
    }
    for (WindowH h : list)
        if (isWindow(h) && !fn(h)) return;
}

void enumChildWindows(WindowH parent, const std::function<bool(WindowH)>& fn) {
    std::vector<WindowH> list;
    {
        std::lock_guard guard(uiLock());
        // An unknown parent gives an empty list, so the callback is not called. The list reaches
        // all depths, not just direct children.
        childrenPreorderLocked(parent, list);
    }
    for (WindowH h : list)
        if (isWindow(h) && !fn(h)) return;
}

void enumThreadWindows(std::uint32_t threadId, const std::function<bool(WindowH)>& fn) {
    std::vector<WindowH> list;
    {
        std::lock_guard guard(uiLock());
        for (auto it = ui().topLevel.rbegin(); it != ui().topLevel.rend(); ++it)
            if (WindowObject* w = windowLocked(*it); w && w->threadId == threadId) list.push_back(*it);
    }
    for (WindowH h : list)
        if (isWindow(h) && !fn(h)) return;
}

WindowH findWindow(std::string_view className, std::string_view title) {
    return findWindowEx(kNoHandle, kNoHandle, className, title);
}

WindowH findWindowEx(WindowH parent, WindowH childAfter, std::string_view className, std::string_view title) {
    std::lock_guard guard(uiLock());
    const std::vector<WindowH>* list = &ui().topLevel;
    if (parent) {
        WindowObject* p = liveWindow(parent);
        if (!p) return kNoHandle;
        list = &p->children;
    }
    // The search begins just below childAfter, so passing the previous result steps through all
    // matches. A childAfter missing from the list never starts it, and the result is 0.
    bool started = childAfter == kNoHandle;
    for (auto it = list->rbegin(); it != list->rend(); ++it) {
        if (!started) {
            started = *it == childAfter;
            continue;
        }
        if (matchesLocked(*it, className, title)) return *it;
    }
    return kNoHandle;
}

}  // namespace plat
