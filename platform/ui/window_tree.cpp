// What the compositor sees: the shown windows with their rectangles, styles
// and surfaces, taken at one instant under the window-table lock.
#include "platform/ui/window_tree.h"

#include "platform/ui/messages.h"
#include "platform/ui/ui_internal.h"

namespace plat {
using namespace ui_detail;

namespace {

// Copies the visible window tree into plain view records with screen rectangles, and keeps the
// menu bar painter. The snapshot is built recursively under one hold of uiLock, so its rectangles
// and parent links agree with each other. Surfaces are shared rather than copied, so their pixels
// can still change afterwards.
bool onScreen(const WindowObject& w) { return (w.style & kStyleVisible) && !w.minimized && !w.destroying; }

WindowView viewOfLocked(const WindowObject& w) {
    WindowView v;
    v.window = w.handle;
    Point wo = windowOriginLocked(w);
    Point co = clientOriginLocked(w);
    Size cs = clientSizeOf(w);
    v.windowRect = Rect{wo.x, wo.y, wo.x + w.rect.width(), wo.y + w.rect.height()};
    v.clientRect = Rect{co.x, co.y, co.x + cs.cx, co.y + cs.cy};
    v.style = w.style;
    v.exStyle = w.exStyle;
    v.active = ui().active == w.handle;
    v.hasMenuBar = w.menu != kNoHandle && !w.parent;
    if (v.hasMenuBar) {
        Insets in = insetsOf(w);
        // The bar lies directly above the client area, between the side insets; its bottom edge is
        // the client top.
        v.menuBarRect = Rect{v.windowRect.left + in.left, co.y - kMenuBarHeight, v.windowRect.right - in.right, co.y};
    }
    v.surface = w.surface;
    // A child that is off screen drops its whole subtree, so visible grandchildren below it never
    // appear.
    for (WindowH c : w.children)
        if (WindowObject* cw = windowLocked(c); cw && onScreen(*cw)) v.children.push_back(viewOfLocked(*cw));
    return v;
}

}  // namespace

std::vector<WindowView> snapshotWindows() {
    std::vector<WindowView> out;
    std::lock_guard guard(uiLock());
    for (WindowH h : ui().topLevel)
        if (WindowObject* w = windowLocked(h); w && onScreen(*w)) out.push_back(viewOfLocked(*w));
    return out;
}

void setMenuBarPainter(MenuBarPainter painter) {
    std::lock_guard guard(uiLock());
    ui().menuBarPainter = painter;
}

MenuBarPainter menuBarPainter() {
    std::lock_guard guard(uiLock());
    return ui().menuBarPainter;
}

}  // namespace plat
