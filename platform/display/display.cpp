// The display's state: the chosen backend, the screen it was last composed
// into, and what that composition was made from, so an idle loop that calls
// presentIfChanged costs a snapshot and a comparison when nothing moved.
#include "platform/display/display.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <vector>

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
    std::mutex lock;  // guards everything below; taken before any window's surface
    const DisplayBackend* backend = nullptr;
    std::shared_ptr<Surface> screen;
    bool composed = false;
    std::uint64_t generation = 0;     // drawGeneration() the screen was composed at
    std::vector<std::int64_t> shape;  // the window tree and pointer it was composed from
};

// About sixty presentations a second at most while the loop waits.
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

// Composes into the state's screen when anything changed; true when it did.
// Caller holds the state's lock.
bool composeIfChangedLocked(DisplayState& s) {
    // The generation is read before the snapshot: a draw that lands while we
    // compose bumps it again and is picked up next time.
    const std::uint64_t generation = drawGeneration().load(std::memory_order_relaxed);
    std::vector<WindowView> views = snapshotWindows();
    PointerView pointer = currentPointer();
    std::vector<std::int64_t> shape;
    addShape(shape, views);
    shape.insert(shape.end(), {std::int64_t(pointer.shown), pointer.at.x, pointer.at.y});

    const Size size = screenSize();
    const bool sameSize = s.screen && s.screen->width == size.cx && s.screen->height == size.cy;
    if (s.composed && sameSize && generation == s.generation && shape == s.shape) return false;

    // A screen someone still holds stays as it was; compose into a fresh one.
    if (!sameSize || s.screen.use_count() > 1) s.screen = std::make_shared<Surface>(size.cx, size.cy);
    composeDesktop(*s.screen, views, pointer);
    s.composed = true;
    s.generation = generation;
    s.shape = std::move(shape);
    return true;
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
    std::string_view name = chosen && *chosen ? chosen : "";
    if (name.empty()) name = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") ? "sdl" : "headless";
    const DisplayBackend* backend = backendNamed(name);
    if (!backend) {
        std::fprintf(stderr, "ZunVorkel: ZV_DISPLAY=%s names no display; use headless or sdl\n", chosen);
        return false;
    }
    if (!backend->init(screenSize())) {
        std::fprintf(stderr, "ZunVorkel: the %s display did not start; running headless\n", backend->name);
        backend = &headlessBackend();
        backend->init(screenSize());
    }
    s.backend = backend;
    s.composed = false;
    // The loop of this thread presents whenever it is about to wait, and
    // often enough while it waits that the backend's events keep flowing.
    setMessageIdleHook(presentIfChanged, kPresentIntervalMs);
    return true;
}

void stopDisplay() {
    DisplayState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.backend) return;
    setMessageIdleHook(nullptr, 0);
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
    if (s.backend && composeIfChangedLocked(s)) s.backend->present(*s.screen);
}

std::shared_ptr<Surface> composeScreen() {
    DisplayState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    composeIfChangedLocked(s);
    return s.screen;
}

bool screenshotPng(const std::string& hostPath) {
    std::shared_ptr<Surface> screen = composeScreen();
    return writePng(*screen, hostPath);
}

void displayCloseRequested() {
    for (const WindowView& v : snapshotWindows())
        if (getOwner(v.window) == kNoHandle) postMessage(v.window, kMsgClose, 0, 0);
}

}  // namespace plat
