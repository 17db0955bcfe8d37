// Native child windows of the SDL backend's window (X11 only), kept apart
// from the backend so that X's names stay out of the rest of it.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

struct SDL_Window;

namespace plat {

// Rectangles are in the SDL window's own pixels. 0 where the window is not an X11 one.
std::uint64_t sdlCreateNativeChildOf(SDL_Window* window, Rect r, bool shown);
void sdlPlaceNativeChildOf(SDL_Window* window, std::uint64_t id, Rect r, bool shown);
void sdlDestroyNativeChildOf(SDL_Window* window, std::uint64_t id);

}  // namespace plat
