// The pointer and cursor shapes. Cursor handles carry only a name and a
// hotspot; drawing them is the display's business.
#include <atomic>
#include "platform/ui/cursor.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <optional>

#include "platform/base/errors.h"
#include "platform/base/handles.h"
#include "platform/ui/metrics.h"
#include "platform/ui/ui_internal.h"
#include "platform/ui/window_tree.h"

namespace plat {
using namespace ui_detail;

namespace {

// Keeps the process's one pointer (position, confinement, show count, current shape) and hands out
// shared cursor handles by name. Both loadCursor overloads end in namedLocked, which makes a
// cursor on its first load and finds it again later. moveCursorTo confines a point, stores it and
// wakes the display if it changed. The mutex in PointerState guards this state and is not
// recursive, so a function here must let go of it before calling another that takes it.
struct CursorObject : HandleObject {
    CursorInfo info;
};

struct SystemCursor {
    std::uint32_t id;
    const char* name;
    Point hotspot;
};
// Names must be lower case: loadCursor lowers the requested name before comparing, and they serve
// as byName keys too.
constexpr SystemCursor kSystemCursors[] = {
    {kCursorArrow, "arrow", {0, 0}},        {kCursorIBeam, "ibeam", {4, 8}},
    {kCursorWait, "wait", {8, 8}},          {kCursorCross, "cross", {8, 8}},
    {kCursorUpArrow, "uparrow", {4, 0}},    {kCursorSizeNwse, "sizenwse", {8, 8}},
    {kCursorSizeNesw, "sizenesw", {8, 8}},  {kCursorSizeWe, "sizewe", {8, 8}},
    {kCursorSizeNs, "sizens", {8, 8}},      {kCursorSizeAll, "size", {8, 8}},
    {kCursorNo, "no", {8, 8}},              {kCursorHand, "hand", {5, 0}},
    {kCursorAppStarting, "appstarting", {0, 0}}, {kCursorHelp, "help", {0, 0}},
};

struct PointerState {
    std::mutex lock;
    Point pos;
    std::optional<Rect> clip;
    int showCount = 0;
    CursorH current = kNoHandle;
    std::map<std::string, CursorH> byName;  // lower-case names
};

// Created on first use and never deleted, so code still running at process exit can use it.
PointerState& pointer() {
    static PointerState* p = new PointerState;
    return *p;
}

std::string lower(std::string_view s) {
    std::string r(s);
    // The cast matters because tolower is undefined for negative values, which a plain char above
    // 127 may have.
    for (char& c : r) c = char(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// The caller holds p.lock, which makes the search and the insert one step, so two threads cannot
// create the same name twice. For a name already present, shownName, hotspot and systemId are
// ignored; the first load's spelling stays. A failed allocation is not recorded, so a later load
// tries again.
CursorH namedLocked(PointerState& p, const std::string& key, std::string_view shownName, Point hotspot,
                    std::uint32_t systemId) {
    auto it = p.byName.find(key);
    if (it != p.byName.end()) return it->second;
    auto obj = std::make_shared<CursorObject>();
    obj->info = CursorInfo{std::string(shownName), hotspot, systemId};
    CursorH h = allocHandle(HandleKind::Cursor, obj);
    if (h) p.byName.emplace(key, h);
    return h;
}

}  // namespace

namespace ui_detail {

Point moveCursorTo(Point at) {
    Rect screen{0, 0, screenSize().cx, screenSize().cy};
    Rect bounds = unite(screen, virtualScreen());
    PointerState& p = pointer();
    std::lock_guard guard(p.lock);
    if (p.clip) bounds = intersect(bounds, *p.clip);
    // A clip wholly off the screens leaves nothing to clamp to, and std::clamp needs its low bound
    // not above its high one; the point is then kept as given.
    if (!bounds.empty()) {
        // Right and bottom are exclusive: with bounds 0 to 1024, an x of 1500 becomes 1023.
        at.x = std::clamp(at.x, bounds.left, bounds.right - 1);
        at.y = std::clamp(at.y, bounds.top, bounds.bottom - 1);
    }
    // Compared after clamping, so pushing against an edge does not wake the display.
    const bool moved = at != p.pos;
    p.pos = at;
    // The compositor draws the pointer and finds its old and new places
    // itself; the count only wakes it.
    if (moved) noteDrawnOffScreen();
    return at;
}

}  // namespace ui_detail

bool getCursorPos(Point& out) {
    PointerState& p = pointer();
    std::lock_guard guard(p.lock);
    out = p.pos;
    return true;
}

namespace {
std::atomic<void (*)(Point)> pointerWarpHook{nullptr};
}  // namespace

void setPointerWarpHook(void (*hook)(Point screen)) { pointerWarpHook = hook; }

bool setCursorPos(std::int32_t x, std::int32_t y) {
    inputPointerMove(Point{x, y});
    // The real pointer follows, or its next motion would jump back.
    if (auto hook = pointerWarpHook.load()) {
        // The hook gets the stored position instead of x and y, since the move may have been
        // confined.
        Point at;
        getCursorPos(at);
        hook(at);
    }
    return true;
}

// An empty rectangle releases the confinement just as null does. The inner block ends the lock
// before getCursorPos and moveCursorTo take it again. Moving the pointer to its own position pulls
// it inside the new clip at once: from (500, 10), a clip of {0, 0, 100, 100} puts it at (99, 10).
bool clipCursor(const Rect* r) {
    {
        PointerState& p = pointer();
        std::lock_guard guard(p.lock);
        if (r && !r->empty())
            p.clip = *r;
        else
            p.clip.reset();
    }
    Point at;
    getCursorPos(at);
    moveCursorTo(at);
    return true;
}

bool getClipCursor(Rect& out) {
    PointerState& p = pointer();
    std::lock_guard guard(p.lock);
    out = p.clip ? *p.clip : Rect{0, 0, screenSize().cx, screenSize().cy};
    return true;
}

int showCursor(bool show) {
    PointerState& p = pointer();
    std::lock_guard guard(p.lock);
    // The count has no limits, so calls must balance: two hides from 0 give -2, and the cursor
    // shows again only after two shows.
    const int count = show ? ++p.showCount : --p.showCount;
    noteDrawnOffScreen();
    return count;
}

bool cursorVisible() {
    PointerState& p = pointer();
    std::lock_guard guard(p.lock);
    return p.showCount >= 0;
}

CursorH setCursor(CursorH cursor) {
    PointerState& p = pointer();
    std::lock_guard guard(p.lock);
    CursorH old = p.current;
    p.current = cursor;
    return old;
}

CursorH getCursor() {
    PointerState& p = pointer();
    std::lock_guard guard(p.lock);
    return p.current;
}

CursorH loadCursor(std::uint32_t systemId) {
    for (const SystemCursor& s : kSystemCursors) {
        if (s.id != systemId) continue;
        PointerState& p = pointer();
        std::lock_guard guard(p.lock);
        return namedLocked(p, s.name, s.name, s.hotspot, s.id);
    }
    setLastError(kErrorInvalidParameter);
    return kNoHandle;
}

CursorH loadCursor(std::string_view name) {
    if (name.empty()) {
        setLastError(kErrorInvalidParameter);
        return kNoHandle;
    }
    // System names go through their id, so "Arrow" and kCursorArrow share one handle; that call
    // takes the lock itself and so comes before the one below. Other names start with hotspot (0,
    // 0) and systemId 0, the mark of a program cursor.
    std::string key = lower(name);
    for (const SystemCursor& s : kSystemCursors)
        if (key == s.name) return loadCursor(s.id);
    PointerState& p = pointer();
    std::lock_guard guard(p.lock);
    return namedLocked(p, key, name, Point{0, 0}, 0);
}

CursorH createNamedCursor(std::string_view name, Point hotspot) {
    CursorH h = loadCursor(name);
    // The systemId test keeps a system cursor's hotspot unchanged when its name is passed here.
    // For a program cursor loaded earlier, the new hotspot applies to everyone holding the handle.
    if (auto obj = lookupAs<CursorObject>(h, HandleKind::Cursor); obj && obj->info.systemId == 0) {
        PointerState& p = pointer();
        std::lock_guard guard(p.lock);
        obj->info.hotspot = hotspot;
    }
    return h;
}

// Only checks the handle; the cursor stays in byName, and later loads of its name return the same
// handle.
bool destroyCursor(CursorH cursor) {
    if (!lookupAs<CursorObject>(cursor, HandleKind::Cursor)) {
        setLastError(kErrorInvalidHandle);
        return false;
    }
    return true;
}

bool getCursorInfo(CursorH cursor, CursorInfo& out) {
    auto obj = lookupAs<CursorObject>(cursor, HandleKind::Cursor);
    if (!obj) {
        setLastError(kErrorInvalidHandle);
        return false;
    }
    // Needed for the copy, as createNamedCursor may be changing the hotspot on another thread.
    PointerState& p = pointer();
    std::lock_guard guard(p.lock);
    out = obj->info;
    return true;
}

}  // namespace plat
