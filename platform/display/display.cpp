// The display's state: the chosen backend, the screen it was last composed
// into, and what that composition was made from. The loop of the display's
// thread gives the display a turn whenever it finds nothing to do; at rest
// the turn finds nothing changed and the loop sleeps until a message, a
// backend event or a drawing operation wakes it. A drawing recomposes and
// presents only the screen area it changed (its surface's dirty rectangle),
// and a pointer that moved, showed or hid only the arrow's old and new
// places; changes that no surface records (the window tree, menus) and a
// backend that lost its picture recompose and present the whole screen.
#include "platform/display/display.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/base/thread.h"
#include "platform/base/time.h"
#include "platform/display/backend.h"
#include "platform/display/compose.h"
#include "platform/gfx/png.h"
#include "platform/ui/cursor.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/messages.h"
#include "platform/ui/metrics.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "platform/ui/window_tree.h"

namespace plat {
namespace {

struct DisplayState {
    std::mutex lock;  // guards everything below but the thread's own words; taken before any window's surface
    const DisplayBackend* backend = nullptr;
    std::shared_ptr<Surface> screen;
    bool composed = false;
    // What changes were gathered up to: drawGeneration(), wholeScreenGeneration(),
    // the window tree and the pointer.
    std::uint64_t generation = 0;
    std::uint64_t whole = 0;
    std::vector<std::int64_t> shape;
    PointerView pointer;
    // Gathered and not yet composed: all of the screen, or these areas of it.
    bool composeAll = false;
    std::vector<Rect> toCompose;
    // Composed and not yet handed to the backend.
    bool presentAll = false;
    std::vector<Rect> toPresent;
    std::vector<Rect> lastPresented;
    std::atomic<std::uint32_t> threadId{0};  // whose loop presents; woken by drawing elsewhere
    std::atomic<std::uint64_t> presentations{0};
    // A pointer move the backend's real pointer still has to follow.
    bool warpPending = false;
    Point warpTo;
    // Touched by the display's thread only.
    std::uint32_t lastPresent = 0;
    std::uint32_t lastPoll = 0;
};

// Sixty presentations a second at most, however often the screen changes.
constexpr std::uint32_t kPresentIntervalMs = 16;

DisplayState& state() {
    static DisplayState s;
    return s;
}

void addRect(std::vector<std::int64_t>& out, const Rect& r) {
    out.insert(out.end(), {r.left, r.top, r.right, r.bottom});
}

// Everything of the views that changes the picture apart from pixels, which
// drawGeneration() covers.
void addShape(std::vector<std::int64_t>& out, const std::vector<WindowView>& views) {
    out.push_back(std::int64_t(views.size()));
    for (const WindowView& v : views) {
        out.insert(out.end(), {std::int64_t(v.window), std::int64_t(v.style), std::int64_t(v.exStyle),
                               std::int64_t(v.active), std::int64_t(v.hasMenuBar),
                               std::int64_t(reinterpret_cast<std::uintptr_t>(v.surface.get()))});
        addRect(out, v.windowRect);
        addRect(out, v.clientRect);
        addRect(out, v.menuBarRect);
        addShape(out, v.children);
    }
}

PointerView currentPointer() {
    PointerView p;
    p.shown = cursorVisible() && getCursorPos(p.at);
    return p;
}

// What the screen would be composed from now.
struct Snapshot {
    std::uint64_t generation = 0;
    std::uint64_t whole = 0;
    std::vector<WindowView> views;
    PointerView pointer;
    std::vector<std::int64_t> shape;
    Size size;
};

Snapshot takeSnapshot() {
    Snapshot n;
    // The generation is read before the windows: a draw that lands while we
    // compose bumps it again and is picked up next time.
    n.generation = drawGeneration().load();
    n.whole = wholeScreenGeneration().load();
    n.views = snapshotWindows();
    n.pointer = currentPointer();
    addShape(n.shape, n.views);
    n.size = screenSize();
    return n;
}

// Caller holds the state's lock.
bool sameSizeLocked(const DisplayState& s, Size size) {
    return s.screen && s.screen->width == size.cx && s.screen->height == size.cy;
}

// Past a handful of areas a turn composes the box around them.
constexpr std::size_t kMostScreenAreas = 16;
void addArea(std::vector<Rect>& areas, const Rect& r) { addChangedArea(areas, r, kMostScreenAreas); }

// Takes the dirty rectangles of every surface in views (clearing them), as
// the screen areas they show in; clip is what shows of their parent.
void takeDirtyAreas(const std::vector<WindowView>& views, const Rect& clip, std::vector<Rect>& out) {
    for (const WindowView& v : views) {
        const Rect clientClip = intersect(intersect(v.windowRect, clip), v.clientRect);
        if (v.surface) {
            std::vector<Rect> dirty;
            {
                std::lock_guard<std::mutex> hold(v.surface->lock);
                dirty.swap(v.surface->dirty);
            }
            for (const Rect& d : dirty)
                addArea(out, intersect(offsetRect(d, v.clientRect.left, v.clientRect.top), clientClip));
        }
        takeDirtyAreas(v.children, clientClip, out);
    }
}

// Gathers what changed since the last look into what is to be composed.
// Caller holds the state's lock.
void gatherLocked(DisplayState& s, const Snapshot& n) {
    if (!s.composed || !sameSizeLocked(s, n.size) || n.whole != s.whole || n.shape != s.shape) s.composeAll = true;
    const Rect screen{0, 0, n.size.cx, n.size.cy};
    if (n.generation != s.generation) takeDirtyAreas(n.views, screen, s.toCompose);
    // Where the arrow was, what it covered comes back; where it is now, it is drawn.
    if (n.pointer.shown != s.pointer.shown || n.pointer.at != s.pointer.at) {
        addArea(s.toCompose, intersect(pointerArea(s.pointer), screen));
        addArea(s.toCompose, intersect(pointerArea(n.pointer), screen));
    }
    if (s.composeAll) s.toCompose.clear();
    s.generation = n.generation;
    s.whole = n.whole;
    s.shape = n.shape;
    s.pointer = n.pointer;
}

// Gathers, then tells whether anything is to be composed or presented.
bool changedLocked(DisplayState& s, const Snapshot& n) {
    gatherLocked(s, n);
    return s.composeAll || !s.toCompose.empty() || s.presentAll || !s.toPresent.empty();
}

// Composes what changedLocked gathered.
void composeLocked(DisplayState& s, const Snapshot& n) {
    if (!sameSizeLocked(s, n.size)) {
        s.screen = std::make_shared<Surface>(n.size.cx, n.size.cy);
        s.composeAll = true;
    } else if (s.composeAll && s.screen.use_count() > 1) {
        // A screen someone still holds stays as it was.
        s.screen = std::make_shared<Surface>(n.size.cx, n.size.cy);
    } else if (!s.toCompose.empty() && s.screen.use_count() > 1) {
        // The same, and what is not composed again comes from it.
        auto fresh = std::make_shared<Surface>();
        fresh->width = s.screen->width;
        fresh->height = s.screen->height;
        fresh->pixels = s.screen->pixels;
        s.screen = std::move(fresh);
    }
    {
        // The menu bar and captions are drawn into scratch surfaces of the
        // compositor's: no window changed, so the next turn must not compose again.
        UncountedDrawing scratch;
        if (s.composeAll) composeDesktop(*s.screen, n.views, n.pointer);
        else
            for (const Rect& r : s.toCompose) composeDesktopArea(*s.screen, n.views, n.pointer, r);
    }
    if (s.composeAll) {
        s.presentAll = true;
        s.toPresent.clear();
    } else if (!s.presentAll) {
        for (const Rect& r : s.toCompose) addArea(s.toPresent, r);
    }
    s.composeAll = false;
    s.toCompose.clear();
    s.composed = true;
}

// Composes into the state's screen when anything changed; true when there
// is something to present.
bool composeIfChangedLocked(DisplayState& s) {
    Snapshot n = takeSnapshot();
    if (!changedLocked(s, n)) return false;
    composeLocked(s, n);
    return true;
}

// Hands the backend what was composed since it last presented.
void presentLocked(DisplayState& s) {
    if (s.presentAll) s.toPresent.assign(1, Rect{0, 0, s.screen->width, s.screen->height});
    s.backend->present(*s.screen, s.toPresent);
    s.lastPresented = std::move(s.toPresent);
    s.toPresent.clear();
    s.presentAll = false;
    ++s.presentations;
}

void wakeDisplayThread() {
    if (std::uint32_t id = state().threadId.load()) wakeMessageWait(id);
}

// Any thread may move the pointer; the backend is told on its own thread.
void requestPointerWarp(Point screen) {
    DisplayState& s = state();
    {
        std::lock_guard<std::mutex> hold(s.lock);
        s.warpPending = true;
        s.warpTo = screen;
    }
    wakeDisplayThread();
}

// The native children and where they were last put, kept on the display's thread.
struct NativeChild {
    WindowH window;
    std::uint64_t id;
    Rect at;
    bool shown;
};
std::vector<NativeChild>& nativeChildren() {
    static std::vector<NativeChild> children;
    return children;
}
std::mutex nativeLock;

void placeNativeChildren(const DisplayBackend* backend) {
    std::lock_guard<std::mutex> hold(nativeLock);
    auto& children = nativeChildren();
    for (auto c = children.begin(); c != children.end();) {
        if (!isWindow(c->window)) {
            if (backend->destroyNativeChild) backend->destroyNativeChild(c->id);
            c = children.erase(c);
            continue;
        }
        Rect at{};
        getWindowRect(c->window, at);
        const bool shown = isWindowVisible(c->window);
        if (shown != c->shown || at.left != c->at.left || at.top != c->at.top || at.right != c->at.right ||
            at.bottom != c->at.bottom) {
            backend->placeNativeChild(c->id, at, shown);
            c->at = at;
            c->shown = shown;
        }
        ++c;
    }
}

// The display's turn in its thread's loop: the backend's events go in as
// input, and what changed is presented, at most every kPresentIntervalMs.
IdleTurn displayTurn(bool aboutToWait) {
    DisplayState& s = state();
    const DisplayBackend* backend;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        backend = s.backend;
    }
    IdleTurn turn;
    if (!backend) return turn;
    const std::uint32_t now = tickCount();
    // A loop that polls with peeks gets its events once a millisecond at most.
    if (!aboutToWait && now == s.lastPoll) return turn;
    s.lastPoll = now;
    disarmDrawWake();
    bool warp = false;
    Point warpTo;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        warp = s.warpPending;
        warpTo = s.warpTo;
        s.warpPending = false;
    }
    if (warp && backend->warpPointer) backend->warpPointer(warpTo);
    // Events go out without the lock held: the input router may post, and a
    // close posts to windows whose threads may be composing.
    backend->pumpEvents();
    bool presented = false;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        if (!s.backend) return turn;
        Snapshot n = takeSnapshot();
        if (changedLocked(s, n)) {
            const std::uint32_t since = now - s.lastPresent;
            if (since >= kPresentIntervalMs || !s.composed) {
                composeLocked(s, n);
                presentLocked(s);
                s.lastPresent = now;
                presented = true;
            } else {
                turn.maxWaitMs = kPresentIntervalMs - since;
            }
        }
    }
    // Presenting talks to the display server, which may hand over events
    // meanwhile; they are taken now, or the descriptor would not show them.
    if (presented) backend->pumpEvents();
    if (backend->placeNativeChild) placeNativeChildren(backend);
    turn.wakeFd = backend->eventDescriptor();
    if (turn.wakeFd < 0) turn.maxWaitMs = std::min(turn.maxWaitMs, kPresentIntervalMs);
    if (aboutToWait && turn.maxWaitMs == kInfinite) {
        armDrawWake();
        // A draw that landed before the arming woke nobody: it is shown at the next interval.
        std::lock_guard<std::mutex> hold(s.lock);
        if (drawGeneration().load() != s.generation)
            turn.maxWaitMs = std::max<std::uint32_t>(1, kPresentIntervalMs - std::min(kPresentIntervalMs, now - s.lastPresent));
    }
    return turn;
}

const DisplayBackend* backendNamed(std::string_view name) {
    if (name == "headless") return &headlessBackend();
    if (name == "sdl") return &sdlBackend();
    return nullptr;
}

}  // namespace

bool startDisplay() {
    DisplayState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.backend) return true;

    const char* chosen = std::getenv("ZV_DISPLAY");
    const bool named = chosen && *chosen;
    const DisplayBackend* backend = backendNamed(named ? chosen : "sdl");
    if (!backend) {
        std::fprintf(stderr, "ZunVorkel: ZV_DISPLAY=%s names no display; use headless or sdl\n", chosen);
        return false;
    }
    const bool serverNamed = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    if ((!named && !serverNamed) || !backend->init(screenSize())) {
        // Running invisibly is the user's choice, never one made for them.
        if (!named) {
            std::fprintf(stderr, "no display found: set DISPLAY, or ZV_DISPLAY=headless to run without one\n");
            return false;
        }
        std::fprintf(stderr, "ZunVorkel: the %s display did not start (%s); running headless\n", backend->name,
                     backend->failure());
        backend = &headlessBackend();
        backend->init(screenSize());
    }
    s.backend = backend;
    s.composed = false;
    s.presentAll = true;
    // Only a backend with a screen to show and events to take needs the
    // loop's turns; headless, the loop waits on its queue alone.
    if (backend != &headlessBackend()) {
        s.threadId = currentThreadId();
        s.lastPresent = tickCount() - kPresentIntervalMs;
        setDrawWake(wakeDisplayThread);
        setMessageIdleHook(displayTurn);
        if (backend->warpPointer) setPointerWarpHook(requestPointerWarp);
    }
    return true;
}

void stopDisplay() {
    DisplayState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.backend) return;
    if (s.threadId.load()) {
        setMessageIdleHook(nullptr);
        setDrawWake(nullptr);
        setPointerWarpHook(nullptr);
        disarmDrawWake();
        s.threadId = 0;
    }
    s.backend->shutdown();
    s.backend = nullptr;
}

const char* displayBackendName() {
    DisplayState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.backend ? s.backend->name : "";
}

void presentIfChanged() {
    DisplayState& s = state();
    const DisplayBackend* backend;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        backend = s.backend;
    }
    if (!backend) return;
    // Events go out without the lock held: the input router may post, and a
    // close posts to windows whose threads may be composing.
    backend->pumpEvents();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.backend && composeIfChangedLocked(s)) presentLocked(s);
}

std::uint64_t presentationCount() { return state().presentations.load(); }

std::vector<Rect> lastPresentedAreas() {
    DisplayState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.lastPresented;
}

std::shared_ptr<Surface> composeScreen() {
    DisplayState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    Snapshot n = takeSnapshot();
    // Composed here, presented at the display's next turn.
    if (changedLocked(s, n) && (s.composeAll || !s.toCompose.empty())) composeLocked(s, n);
    return s.screen;
}

bool screenshotPng(const std::string& hostPath) {
    std::shared_ptr<Surface> screen = composeScreen();
    return writePng(*screen, hostPath);
}

void displayPictureLost() {
    DisplayState& s = state();
    {
        std::lock_guard<std::mutex> hold(s.lock);
        s.presentAll = true;
    }
    wakeDisplayThread();
}

void displayCloseRequested() {
    for (const WindowView& v : snapshotWindows())
        if (getOwner(v.window) == kNoHandle) postMessage(v.window, kMsgClose, 0, 0);
}

std::uint64_t createNativeChild(WindowH window) {
    DisplayState& s = state();
    const DisplayBackend* backend;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        backend = s.backend;
    }
    if (!backend || !backend->createNativeChild || !isWindow(window)) return 0;
    Rect at{};
    getWindowRect(window, at);
    const bool shown = isWindowVisible(window);
    const std::uint64_t id = backend->createNativeChild(at, shown);
    if (id == 0) return 0;
    std::lock_guard<std::mutex> hold(nativeLock);
    nativeChildren().push_back(NativeChild{window, id, at, shown});
    return id;
}

void destroyNativeChild(WindowH window) {
    DisplayState& s = state();
    const DisplayBackend* backend;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        backend = s.backend;
    }
    std::lock_guard<std::mutex> hold(nativeLock);
    auto& children = nativeChildren();
    for (auto c = children.begin(); c != children.end();) {
        if (c->window != window) {
            ++c;
            continue;
        }
        if (backend && backend->destroyNativeChild) backend->destroyNativeChild(c->id);
        c = children.erase(c);
    }
}

}  // namespace plat
