// Native child windows of the SDL window, where SDL runs on X11: plain X
// windows at a rectangle of the window (the backend maps the desktop's onto
// it), for a plug-in to open its own editor in. Elsewhere there are none.
#include "platform/display/sdl/sdl_native_children.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>

namespace plat {
namespace {

struct Place {
    int x, y;
    unsigned w, h;
};

Place placeOf(Rect r) {
    return Place{r.left, r.top, unsigned(std::max(1, r.right - r.left)), unsigned(std::max(1, r.bottom - r.top))};
}

#if defined(SDL_VIDEO_DRIVER_X11)
bool x11Of(SDL_Window* window, Display** display, ::Window* own) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    *display = info.info.x11.display;
    *own = info.info.x11.window;
    return true;
}
#endif

}  // namespace

std::uint64_t sdlCreateNativeChildOf(SDL_Window* window, Rect r, bool shown) {
#if defined(SDL_VIDEO_DRIVER_X11)
    Display* display = nullptr;
    ::Window own = 0;
    if (!x11Of(window, &display, &own)) return 0;
    const Place p = placeOf(r);
    const ::Window child = XCreateSimpleWindow(display, own, p.x, p.y, p.w, p.h, 0, 0, 0);
    if (shown) XMapRaised(display, child);
    // The plug-in opens its own connection: the window must be on the server first.
    XSync(display, False);
    return child;
#else
    (void)window;
    (void)r;
    (void)shown;
    return 0;
#endif
}

void sdlPlaceNativeChildOf(SDL_Window* window, std::uint64_t id, Rect r, bool shown) {
#if defined(SDL_VIDEO_DRIVER_X11)
    Display* display = nullptr;
    ::Window own = 0;
    if (!x11Of(window, &display, &own)) return;
    const Place p = placeOf(r);
    XMoveResizeWindow(display, ::Window(id), p.x, p.y, p.w, p.h);
    if (shown) XMapRaised(display, ::Window(id));
    else XUnmapWindow(display, ::Window(id));
    XFlush(display);
#else
    (void)window;
    (void)id;
    (void)r;
    (void)shown;
#endif
}

void sdlDestroyNativeChildOf(SDL_Window* window, std::uint64_t id) {
#if defined(SDL_VIDEO_DRIVER_X11)
    Display* display = nullptr;
    ::Window own = 0;
    if (!x11Of(window, &display, &own)) return;
    XDestroyWindow(display, ::Window(id));
    XSync(display, False);
#else
    (void)window;
    (void)id;
#endif
}

}  // namespace plat
