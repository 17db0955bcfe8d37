// The SDL2 display: one window showing the desktop, scaled down (and
// centred) when the real display is smaller, drawn into the window's own
// surface so that a change travels to the display server as the rectangles
// it covers and no more; SDL's mouse and keyboard go into the window
// system's raw input. Nothing of the compositor is here.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/display/backend.h"
#include "platform/display/sdl/sdl_connection.h"
#include "platform/display/sdl/sdl_keymap.h"
#include "platform/display/sdl/sdl_native_children.h"
#include "platform/ui/window_tree.h"

namespace plat {
namespace {

SDL_Window* window = nullptr;
Size desktop;
Point lastPointer;
int connection = -1;  // the X connection's descriptor, when SDL runs on X
// SDL's video stays up once started: quitting it unloads the X libraries, and
// what they keep for the life of the process would then show as leaks of
// nobody's, with no library name to tell them by.
bool videoUp = false;
// The window surface last drawn into and its size: another one, after a
// resize, holds none of the picture yet.
SDL_Surface* drawnInto = nullptr;
Size drawnSize;

void releaseAll() {
    if (window) SDL_DestroyWindow(window);
    window = nullptr;
    drawnInto = nullptr;
    connection = -1;
}

std::string failure;

bool fail(const char* what) {
    failure = std::string(what) + ": " + SDL_GetError();
    releaseAll();
    return false;
}

// The largest size of the desktop's shape that fits the real display's usable area.
Size windowSizeFor(Size screen) {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return screen;
    double scale = std::min({1.0, double(usable.w) / screen.cx, double(usable.h) / screen.cy});
    return Size{std::max(1, int(screen.cx * scale)), std::max(1, int(screen.cy * scale))};
}

// Where the desktop shows in a window of a size: its shape kept, as large as
// fits, centred.
struct Placement {
    int x = 0, y = 0, w = 1, h = 1;
    bool unscaled() const { return w == desktop.cx && h == desktop.cy; }
};

Placement placementIn(Size shown) {
    if (shown.cx <= 0 || shown.cy <= 0 || desktop.cx <= 0 || desktop.cy <= 0) return Placement{};
    const double scale = std::min(double(shown.cx) / desktop.cx, double(shown.cy) / desktop.cy);
    const int w = std::clamp(int(std::lround(desktop.cx * scale)), 1, shown.cx);
    const int h = std::clamp(int(std::lround(desktop.cy * scale)), 1, shown.cy);
    return Placement{(shown.cx - w) / 2, (shown.cy - h) / 2, w, h};
}

Placement currentPlacement() {
    int w = 0, h = 0;
    if (window) SDL_GetWindowSize(window, &w, &h);
    return placementIn(Size{w, h});
}

// Desktop coordinates into the window's and back.
std::int64_t toWindow(std::int64_t v, int origin, int shown, int whole) { return origin + v * shown / whole; }

Rect windowRectOf(const Placement& p, const Rect& r) {
    return Rect{std::int32_t(toWindow(r.left, p.x, p.w, desktop.cx)), std::int32_t(toWindow(r.top, p.y, p.h, desktop.cy)),
                std::int32_t(toWindow(r.right, p.x, p.w, desktop.cx)),
                std::int32_t(toWindow(r.bottom, p.y, p.h, desktop.cy))};
}

// A string of SDL names: a display server that cannot be reached must not
// make SDL take the console instead.
std::string serverDrivers() {
    std::string drivers;
    if (std::getenv("DISPLAY")) drivers = "x11";
    if (std::getenv("WAYLAND_DISPLAY")) drivers += drivers.empty() ? "wayland" : ",wayland";
    return drivers;
}

bool sdlInit(Size screen) {
    if (!videoUp && !std::getenv("SDL_VIDEODRIVER")) {
        const std::string drivers = serverDrivers();
        if (drivers.empty()) return fail("no display server named");
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
    if (!videoUp && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("no video");
    videoUp = true;
    // SDL would otherwise back the window surface with a texture, which sends
    // the whole window through the renderer at every update; its own
    // framebuffer sends the rectangles given.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    desktop = screen;
    Size shown = windowSizeFor(screen);
    window = SDL_CreateWindow("ZunVorkel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, shown.cx, shown.cy,
                              SDL_WINDOW_RESIZABLE);
    if (!window) return fail("no window");
    if (!SDL_GetWindowSurface(window)) return fail("no window surface");
    // The compositor draws the program's own pointer.
    SDL_ShowCursor(SDL_DISABLE);
    connection = sdlConnectionDescriptor(window);
    return true;
}

// Screen pixels are 0x00RRGGBB words, SDL's RGB888.
void copyInto(SDL_Surface* target, int x, int y, int w, int h, const std::uint32_t* from, int fromPitch) {
    auto* to = static_cast<std::uint8_t*>(target->pixels) + std::ptrdiff_t(y) * target->pitch +
               std::ptrdiff_t(x) * target->format->BytesPerPixel;
    SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGB888, from, fromPitch, target->format->format, to, target->pitch);
}

// Window pixels of r (window coordinates, inside the placement) filtered from
// the screen: each is the bilinear mix of the four screen pixels around the
// point it stands for, whatever else is drawn, so a part comes out exactly as
// the whole would.
void scaleInto(SDL_Surface* target, const Surface& screen, const Placement& p, const Rect& r) {
    std::vector<std::uint32_t> row(std::size_t(r.width()));
    auto sourceAt = [](int i, int shown, int whole) {
        // 16.16 fixed point of (i + 1/2) * whole / shown - 1/2, not below 0.
        const std::int64_t v = ((2 * std::int64_t(i) + 1) * whole << 16) / (2 * std::int64_t(shown)) - (1 << 15);
        return std::max<std::int64_t>(0, v);
    };
    auto mix = [](std::uint32_t a, std::uint32_t b, std::uint32_t w) {
        const std::uint32_t rb = (((a & 0xFF00FF) * (256 - w) + (b & 0xFF00FF) * w) >> 8) & 0xFF00FF;
        const std::uint32_t g = (((a & 0x00FF00) * (256 - w) + (b & 0x00FF00) * w) >> 8) & 0x00FF00;
        return rb | g;
    };
    for (int y = r.top; y < r.bottom; ++y) {
        const std::int64_t sy = sourceAt(y - p.y, p.h, screen.height);
        const int y0 = std::min(int(sy >> 16), screen.height - 1), y1 = std::min(y0 + 1, screen.height - 1);
        const std::uint32_t wy = std::uint32_t(sy & 0xFFFF) >> 8;
        const std::uint32_t* top = screen.row(y0);
        const std::uint32_t* bottom = screen.row(y1);
        for (int x = r.left; x < r.right; ++x) {
            const std::int64_t sx = sourceAt(x - p.x, p.w, screen.width);
            const int x0 = std::min(int(sx >> 16), screen.width - 1), x1 = std::min(x0 + 1, screen.width - 1);
            const std::uint32_t wx = std::uint32_t(sx & 0xFFFF) >> 8;
            row[std::size_t(x - r.left)] = mix(mix(top[x0], top[x1], wx), mix(bottom[x0], bottom[x1], wx), wy);
        }
        copyInto(target, r.left, y, r.width(), 1, row.data(), int(row.size() * 4));
    }
}

void sdlPresent(const Surface& screen, const std::vector<Rect>& changed) {
    if (!window || screen.width != desktop.cx || screen.height != desktop.cy) return;
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (!target) return;
    const Placement p = placementIn(Size{target->w, target->h});
    const Rect placed{p.x, p.y, p.x + p.w, p.y + p.h};
    std::vector<Rect> areas = changed;
    if (target != drawnInto || drawnSize != Size{target->w, target->h}) {
        // A new surface: all of it, the bands beside the picture black.
        SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
        areas.assign(1, Rect{0, 0, desktop.cx, desktop.cy});
        drawnInto = target;
        drawnSize = Size{target->w, target->h};
    }
    std::vector<SDL_Rect> sent;
    if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
    for (const Rect& a : areas) {
        Rect r = intersect(a, Rect{0, 0, desktop.cx, desktop.cy});
        if (r.empty()) continue;
        if (p.unscaled()) {
            r = offsetRect(r, p.x, p.y);
            copyInto(target, r.left, r.top, r.width(), r.height(), screen.row(r.top - p.y) + (r.left - p.x),
                     screen.width * 4);
        } else {
            // Every window pixel whose four screen pixels touch the area.
            const Rect w = windowRectOf(p, r);
            const std::int32_t mx = 2 + p.w / desktop.cx, my = 2 + p.h / desktop.cy;
            r = intersect(Rect{w.left - mx, w.top - my, w.right + mx, w.bottom + my}, placed);
            if (r.empty()) continue;
            scaleInto(target, screen, p, r);
        }
        sent.push_back(SDL_Rect{r.left, r.top, r.width(), r.height()});
    }
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    if (!sent.empty()) SDL_UpdateWindowSurfaceRects(window, sent.data(), int(sent.size()));
}

// A window point as the desktop point under it.
Point toDesktop(int x, int y) {
    const Placement p = currentPlacement();
    const std::int64_t dx = std::int64_t(x - p.x) * desktop.cx / p.w;
    const std::int64_t dy = std::int64_t(y - p.y) * desktop.cy / p.h;
    return Point{std::int32_t(std::clamp<std::int64_t>(dx, 0, desktop.cx - 1)),
                 std::int32_t(std::clamp<std::int64_t>(dy, 0, desktop.cy - 1))};
}

PointerButton buttonOf(std::uint8_t sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT: return PointerButton::Left;
        case SDL_BUTTON_RIGHT: return PointerButton::Right;
        case SDL_BUTTON_MIDDLE: return PointerButton::Middle;
        default: return PointerButton::None;
    }
}

void sdlPumpEvents() {
    if (!window) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: displayCloseRequested(); break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) displayCloseRequested();
                // The window's surface still holds the picture: show it again.
                else if (e.window.event == SDL_WINDOWEVENT_EXPOSED && drawnInto) SDL_UpdateWindowSurface(window);
                else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) displayPictureLost();
                break;
            case SDL_MOUSEMOTION:
                lastPointer = toDesktop(e.motion.x, e.motion.y);
                inputPointerMove(lastPointer);
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (PointerButton b = buttonOf(e.button.button); b != PointerButton::None) {
                    lastPointer = toDesktop(e.button.x, e.button.y);
                    inputPointerButton(lastPointer, b, e.type == SDL_MOUSEBUTTONDOWN);
                }
                break;
            case SDL_MOUSEWHEEL: {
                int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
                if (notches != 0) inputPointerWheel(lastPointer, notches * 120);
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                KeyMapping k = mapSdlKey(e.key.keysym.scancode, e.key.keysym.sym);
                if (k.virtualKey != 0) inputKey(k.virtualKey, e.type == SDL_KEYDOWN, k.scanCode, k.extended);
                break;
            }
            default: break;
        }
    }
}

int sdlEventDescriptor() { return connection; }
const char* sdlFailure() { return failure.c_str(); }

void sdlShutdown() {
    if (window) releaseAll();
}

void sdlWarpPointer(Point screen) {
    if (!window) return;
    const Placement p = currentPlacement();
    SDL_WarpMouseInWindow(window, int(toWindow(screen.x, p.x, p.w, desktop.cx)),
                          int(toWindow(screen.y, p.y, p.h, desktop.cy)));
}

// Native children stand where the desktop rectangle shows in the window, at least a pixel.
Rect nativePlace(Rect screen) {
    Rect r = windowRectOf(currentPlacement(), screen);
    r.right = std::max(r.right, r.left + 1);
    r.bottom = std::max(r.bottom, r.top + 1);
    return r;
}

std::uint64_t sdlCreateNativeChild(Rect screen, bool shown) {
    return sdlCreateNativeChildOf(window, nativePlace(screen), shown);
}
void sdlPlaceNativeChild(std::uint64_t id, Rect screen, bool shown) {
    sdlPlaceNativeChildOf(window, id, nativePlace(screen), shown);
}
void sdlDestroyNativeChild(std::uint64_t id) { sdlDestroyNativeChildOf(window, id); }

}  // namespace

const DisplayBackend& sdlBackend() {
    static const DisplayBackend backend{"sdl",          sdlInit,          sdlPresent,          sdlPumpEvents,
                                        sdlEventDescriptor, sdlShutdown,  sdlFailure,          sdlWarpPointer,
                                        sdlCreateNativeChild, sdlPlaceNativeChild, sdlDestroyNativeChild};
    return backend;
}

}  // namespace plat
