// The SDL2 display: one window showing the desktop, scaled down when the real
// display is smaller, fed from a streaming texture; SDL's mouse and keyboard
// go into the window system's raw input. Nothing of the compositor is here.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/display/backend.h"
#include "platform/display/sdl/sdl_connection.h"
#include "platform/display/sdl/sdl_keymap.h"
#include "platform/display/sdl/sdl_native_children.h"
#include "platform/ui/window_tree.h"

namespace plat {
namespace {

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
Size desktop;
Point lastPointer;
int connection = -1;  // the X connection's descriptor, when SDL runs on X
// SDL's video stays up once started: quitting it unloads the X libraries, and
// what they keep for the life of the process would then show as leaks of
// nobody's, with no library name to tell them by.
bool videoUp = false;

void releaseAll() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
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

// The display servers the environment names, in SDL's words: a server that
// cannot be reached must not make SDL take the console instead.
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
    desktop = screen;
    Size shown = windowSizeFor(screen);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, shown == screen ? "nearest" : "linear");
    window = SDL_CreateWindow("ZunVorkel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, shown.cx, shown.cy,
                              SDL_WINDOW_RESIZABLE);
    if (!window) return fail("no window");
    // No vertical sync: presenting runs in the message loop, which must not wait.
    renderer = SDL_CreateRenderer(window, -1, 0);
    if (!renderer) return fail("no renderer");
    // With a logical size SDL scales the picture and maps pointer events back
    // into desktop coordinates itself.
    SDL_RenderSetLogicalSize(renderer, screen.cx, screen.cy);
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, screen.cx,
                                screen.cy);
    if (!texture) return fail("no texture");
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    // The compositor draws the program's own pointer.
    SDL_ShowCursor(SDL_DISABLE);
    connection = sdlConnectionDescriptor(window);
    return true;
}

void showTexture() {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
}

void sdlPresent(const Surface& screen) {
    if (!texture || screen.width != desktop.cx || screen.height != desktop.cy) return;
    SDL_UpdateTexture(texture, nullptr, screen.pixels.data(), screen.width * 4);
    showTexture();
}

Point clampToDesktop(int x, int y) {
    return Point{std::clamp(x, 0, desktop.cx - 1), std::clamp(y, 0, desktop.cy - 1)};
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
                else if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                         e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    showTexture();
                break;
            case SDL_MOUSEMOTION:
                lastPointer = clampToDesktop(e.motion.x, e.motion.y);
                inputPointerMove(lastPointer);
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (PointerButton b = buttonOf(e.button.button); b != PointerButton::None) {
                    lastPointer = clampToDesktop(e.button.x, e.button.y);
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

}  // namespace

// Desktop coordinates through the logical scale into the window's own.
void sdlWarpPointer(Point screen) {
    if (!window || !renderer) return;
    SDL_Rect viewport;
    float sx = 1, sy = 1;
    SDL_RenderGetViewport(renderer, &viewport);
    SDL_RenderGetScale(renderer, &sx, &sy);
    SDL_WarpMouseInWindow(window, int((screen.x + viewport.x) * sx), int((screen.y + viewport.y) * sy));
}

std::uint64_t sdlCreateNativeChild(Rect screen, bool shown) { return sdlCreateNativeChildOf(window, screen, shown); }
void sdlPlaceNativeChild(std::uint64_t id, Rect screen, bool shown) { sdlPlaceNativeChildOf(window, id, screen, shown); }
void sdlDestroyNativeChild(std::uint64_t id) { sdlDestroyNativeChildOf(window, id); }

const DisplayBackend& sdlBackend() {
    static const DisplayBackend backend{"sdl",          sdlInit,          sdlPresent,          sdlPumpEvents,
                                        sdlEventDescriptor, sdlShutdown,  sdlFailure,          sdlWarpPointer,
                                        sdlCreateNativeChild, sdlPlaceNativeChild, sdlDestroyNativeChild};
    return backend;
}

}  // namespace plat
