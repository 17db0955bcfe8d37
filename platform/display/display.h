// The display: composes the desktop from the window system's windows and hands
// it to the chosen backend (headless, or an SDL2 window on a real display),
// which in turn feeds the user's pointer and keys into the window system.
// Chosen by ZV_DISPLAY=headless|sdl; sdl is the default. A named sdl that
// cannot start falls back to headless; the default one does not start at all
// when no display is reachable.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/gfx/surface.h"

namespace plat {

// Starts the backend; true also when a named sdl fell back to headless (said
// on stderr). False, said on stderr, for a ZV_DISPLAY value that names no
// backend, and when ZV_DISPLAY is unset and no display is reachable. Call it,
// presentIfChanged and stopDisplay from the one thread that runs the
// program's message loop: SDL wants its window and events on one thread.
bool startDisplay();
void stopDisplay();
// "headless", "sdl", or "" when the display is not started.
const char* displayBackendName();

// Hands the backend its pending events, then composes and presents the
// screen when any surface was drawn, the pointer moved or the window tree
// changed since the last presentation. The loop of the display's thread does
// this by itself whenever it runs out of messages (at most sixty times a
// second, and woken by drawing on any thread); a caller that wants the X
// screen up to date now calls it.
void presentIfChanged();

// How many screens the backend was handed since the process started.
std::uint64_t presentationCount();
// The screen areas the backend was last told had changed.
std::vector<Rect> lastPresentedAreas();

// The desktop as it stands now, composed when anything changed; works with
// or without a started display. The surface is not composed into again once
// handed out, so it stays as it was while the caller holds it.
std::shared_ptr<Surface> composeScreen();

// A window of the display system itself at a platform window's place on the
// desktop, for a plug-in's own editor to draw into (an X11 window under the
// SDL backend on X11); 0 where the backend has none. It follows the platform
// window's place and visibility whenever the display takes its turn, and goes
// with destroyNativeChild or with the platform window. What the platform draws
// at that place is covered by it.
std::uint64_t createNativeChild(WindowH window);
void destroyNativeChild(WindowH window);

// Writes the current desktop as a PNG to a Linux path; false with the last
// error set when the file cannot be written.
bool screenshotPng(const std::string& hostPath);

}  // namespace plat
