// Screen, work area, monitors and metrics. One small table behind its own lock;
// nothing here calls out, so the lock is a leaf.
#include "platform/ui/metrics.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/ui/messages.h"
#include "platform/ui/window.h"

namespace plat {
namespace {

// The lock guards the three fields after it. Once set up, monitors holds at least one entry
// whenever the lock is free, and the calls to front() in this file rely on that.
struct Desktop {
    std::mutex lock;
    Size screen;
    std::vector<MonitorInfo> monitors;  // first is the primary
    std::uint32_t doubleClickTime = 500;
};

Size screenFromEnvironment() {
    Size s{1920, 1080};
    if (const char* v = std::getenv("ZV_SCREEN")) {
        int w = 0, h = 0;
        char x = 0;
        // All three fields must be read: 1280x720 gives 3 and passes, while a bare 1280 gives 1
        // and falls back. Each side must lie in 1 to 16384.
        if (std::sscanf(v, "%d%c%d", &w, &x, &h) == 3 && (x == 'x' || x == 'X') && w > 0 && h > 0 &&
            w <= 16384 && h <= 16384) {
            s = Size{w, h};
        } else {
            std::fprintf(stderr, "ZV_SCREEN=\"%s\" is not WIDTHxHEIGHT; using 1920x1080\n", v);
        }
    }
    return s;
}

// The caller holds the lock, or is still the sole owner of the object as in desktop(). Any work
// area set before is lost, because work starts out as the full screen again.
void resetMonitorsLocked(Desktop& d) {
    d.monitors.assign(1, MonitorInfo{Rect{0, 0, d.screen.cx, d.screen.cy}, Rect{0, 0, d.screen.cx, d.screen.cy},
                                     kMonitorPrimaryFlag});
}

// The static is initialized once even when threads race for the first call, and it is complete
// before its pointer can be seen. The environment is therefore read on first use; later changes to
// it have no effect.
Desktop& desktop() {
    static Desktop* d = [] {
        auto* n = new Desktop;  // outlives every thread that may still ask
        n->screen = screenFromEnvironment();
        resetMonitorsLocked(*n);
        return n;
    }();
    return *d;
}

// One side is widened before the multiplication: an overlap of 65536 by 65536 already exceeds 32
// bits.
std::int64_t overlapArea(const Rect& a, const Rect& b) {
    Rect i = intersect(a, b);
    return std::int64_t(i.width()) * i.height();
}

std::int64_t distanceSquared(const Rect& r, Point p) {
    // Right and bottom lie outside the rectangle, hence the + 1: for a span of 0 to 100, x = 99
    // gives 0, x = 100 gives 1 and x = -5 gives 5.
    std::int64_t dx = p.x < r.left ? r.left - p.x : (p.x >= r.right ? p.x - r.right + 1 : 0);
    std::int64_t dy = p.y < r.top ? r.top - p.y : (p.y >= r.bottom ? p.y - r.bottom + 1 : 0);
    return dx * dx + dy * dy;
}

// Expects the lock to be held. The flags are compared as whole values, so anything but the two
// named ones, kMonitorDefaultToNull included, yields 0.
MonitorH fallback(const Desktop& d, std::uint32_t flags, Point nearTo) {
    if (flags == kMonitorDefaultToPrimary) return 1;
    if (flags == kMonitorDefaultToNearest) {
        std::size_t best = 0;
        // The strict comparison keeps the lower index on a tie, which favours the primary.
        for (std::size_t i = 1; i < d.monitors.size(); ++i)
            if (distanceSquared(d.monitors[i].monitor, nearTo) < distanceSquared(d.monitors[best].monitor, nearTo))
                best = i;
        return MonitorH(best + 1);
    }
    return 0;
}

}  // namespace

Size screenSize() {
    Desktop& d = desktop();
    std::lock_guard guard(d.lock);
    return d.screen;
}

void setScreenSize(Size size) {
    Desktop& d = desktop();
    std::lock_guard guard(d.lock);
    // Clamped to at least 1 so that the monitor built from it is not empty: 0 by 600 becomes 1 by
    // 600.
    d.screen = Size{size.cx > 0 ? size.cx : 1, size.cy > 0 ? size.cy : 1};
    resetMonitorsLocked(d);
}

Rect workArea() {
    Desktop& d = desktop();
    std::lock_guard guard(d.lock);
    return d.monitors.front().work;
}

void setWorkArea(const Rect& area) {
    Desktop& d = desktop();
    std::lock_guard guard(d.lock);
    Rect r = intersect(area, d.monitors.front().monitor);
    // An area that misses the primary monitor would leave an empty work area, so the whole monitor
    // is used instead. On 1920x1080, an area starting at x = 2000 has that effect.
    d.monitors.front().work = r.empty() ? d.monitors.front().monitor : r;
}

// Leaves the screen member as it is, so screenSize() does not follow the layout.
void setMonitorLayout(const std::vector<Rect>& monitors) {
    Desktop& d = desktop();
    std::lock_guard guard(d.lock);
    d.monitors.clear();
    // Empty rectangles are skipped and take no handle: for an empty one followed by A and B, A
    // becomes the primary with handle 1 and B gets 2.
    for (const Rect& m : monitors)
        if (!m.empty()) d.monitors.push_back(MonitorInfo{m, m, d.monitors.empty() ? kMonitorPrimaryFlag : 0u});
    if (d.monitors.empty()) resetMonitorsLocked(d);
}

MonitorH monitorFromPoint(Point p, std::uint32_t flags) {
    Desktop& d = desktop();
    std::lock_guard guard(d.lock);
    // Where monitors overlap, the earliest in the layout wins.
    for (std::size_t i = 0; i < d.monitors.size(); ++i)
        if (d.monitors[i].monitor.contains(p)) return MonitorH(i + 1);
    return fallback(d, flags, p);
}

MonitorH monitorFromRect(const Rect& r, std::uint32_t flags) {
    Desktop& d = desktop();
    std::lock_guard guard(d.lock);
    std::size_t best = 0;
    std::int64_t bestArea = 0;
    for (std::size_t i = 0; i < d.monitors.size(); ++i) {
        std::int64_t a = overlapArea(d.monitors[i].monitor, r);
        // Starting from zero with a strict comparison means that merely touching does not count as
        // overlap, and equal areas stay with the earlier monitor.
        if (a > bestArea) {
            bestArea = a;
            best = i;
        }
    }
    if (bestArea > 0) return MonitorH(best + 1);
    // Without overlap the centre stands for the rectangle: 100 to 300 is measured from 200.
    return fallback(d, flags, Point{r.left + r.width() / 2, r.top + r.height() / 2});
}

MonitorH monitorFromWindow(WindowH window, std::uint32_t flags) {
    Rect r;
    // The window is looked up before the desktop lock is taken, which keeps that lock a leaf. An
    // unknown window has no position to measure from, so the nearest flag also gives the primary
    // here.
    if (!getWindowRect(window, r)) return flags == kMonitorDefaultToNull ? 0 : 1;
    return monitorFromRect(r, flags);
}

bool getMonitorInfo(MonitorH monitor, MonitorInfo& info) {
    Desktop& d = desktop();
    std::lock_guard guard(d.lock);
    // Zero must be rejected first, since monitor - 1 would wrap around. On failure info is left
    // untouched.
    if (monitor == 0 || monitor > d.monitors.size()) return false;
    info = d.monitors[monitor - 1];
    return true;
}

int monitorCount() {
    Desktop& d = desktop();
    std::lock_guard guard(d.lock);
    return int(d.monitors.size());
}

Rect virtualScreen() {
    Desktop& d = desktop();
    std::lock_guard guard(d.lock);
    Rect r;
    for (const MonitorInfo& m : d.monitors) r = unite(r, m.monitor);
    return r;
}

Insets nonClientInsets(std::uint32_t style, std::uint32_t exStyle, bool hasMenu) {
    std::int32_t frame = 0;
    // One width applies to all four sides, the first match winning. A thick frame with caption and
    // menu gives 4 on each side and 4 + 20 + 20 = 44 at the top.
    if (style & kStyleThickFrame)
        frame = kSizingFrameWidth;
    else if ((style & kStyleDialogFrame) || (exStyle & kExStyleDialogModalFrame))
        frame = kDialogFrameWidth;
    else if (style & kStyleBorder)
        frame = kBorderWidth;
    Insets in{frame, frame, frame, frame};
    if ((style & kStyleCaption) == kStyleCaption) in.top += kCaptionHeight;
    if (hasMenu && !(style & kStyleChild)) in.top += kMenuBarHeight;
    return in;
}

std::int32_t getSystemMetrics(int index) {
    // Each of these calls takes and releases the lock by itself. The mutex is not recursive, so
    // this function must not be called with it held, nor hold it around the switch.
    const Size s = screenSize();
    const Rect v = virtualScreen();
    const Rect w = workArea();
    switch (index) {
        case kSmCxScreen: return s.cx;
        case kSmCyScreen: return s.cy;
        case kSmCxVScroll:
        case kSmCyHScroll: return 16;
        case kSmCyCaption: return kCaptionHeight;
        case kSmCxBorder:
        case kSmCyBorder: return kBorderWidth;
        case kSmCxDlgFrame:
        case kSmCyDlgFrame: return kDialogFrameWidth;
        case kSmCxIcon:
        case kSmCyIcon:
        case kSmCxCursor:
        case kSmCyCursor: return 32;
        case kSmCyMenu: return kMenuBarHeight;
        case kSmCxFullScreen: return w.width();
        // The client height of a maximized window under its caption: a work area 1080 high gives
        // 1060.
        case kSmCyFullScreen: return w.height() - kCaptionHeight;
        case kSmCxMin: return 112;
        case kSmCyMin: return 27;
        case kSmCxSize:
        case kSmCySize: return kCaptionHeight - 2;
        case kSmCxFrame:
        case kSmCyFrame: return kSizingFrameWidth;
        case kSmCxMinTrack: return 112;
        case kSmCyMinTrack: return 27;
        case kSmCxDoubleClick:
        case kSmCyDoubleClick: return 4;
        case kSmCMouseButtons: return 3;
        case kSmCxEdge:
        case kSmCyEdge: return 2;
        case kSmCxMaximized: return w.width();
        case kSmCyMaximized: return w.height();
        case kSmMouseWheelPresent: return 1;
        case kSmXVirtualScreen: return v.left;
        case kSmYVirtualScreen: return v.top;
        case kSmCxVirtualScreen: return v.width();
        case kSmCyVirtualScreen: return v.height();
        case kSmCMonitors: return monitorCount();
        default: return 0;
    }
}

std::uint32_t getDoubleClickTime() {
    Desktop& d = desktop();
    std::lock_guard guard(d.lock);
    return d.doubleClickTime;
}

void setDoubleClickTime(std::uint32_t ms) {
    Desktop& d = desktop();
    std::lock_guard guard(d.lock);
    // Zero restores the default of 500 milliseconds.
    d.doubleClickTime = ms == 0 ? 500 : ms;
}

}  // namespace plat
