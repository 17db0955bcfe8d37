// The descriptor of the connection to the display server behind an SDL
// window, kept apart because the X headers it needs define names (None,
// Status, ...) that clash with the window system's.
#pragma once

struct SDL_Window;

namespace plat {

// Readable when the server has sent events; -1 when SDL runs on a driver
// without such a connection.
int sdlConnectionDescriptor(SDL_Window* window);

}  // namespace plat
