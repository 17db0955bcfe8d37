// The table of operations every display backend fills: one folder per backend
// (headless/, sdl/), chosen once at start-up. The headless backend is the
// readable reference; a backend only presents the composed screen and turns
// its own events into the window system's raw input.
#pragma once

#include <vector>

#include "platform/base/types.h"
#include "platform/gfx/surface.h"

namespace plat {

struct DisplayBackend {
    const char* name;
    // False when the backend cannot run here (no display server, ...); it has
    // then released whatever it took.
    bool (*init)(Size screen);
    // Shows the areas of a composed screen (of the size given to init) that
    // changed since the last call; the first call names all of it. Called
    // with the screen's pixels stable; the backend keeps no reference after
    // returning.
    void (*present)(const Surface& screen, const std::vector<Rect>& changed);
    // Turns pending backend events into inputPointer*/inputKey calls and
    // displayCloseRequested(). Runs on the thread that called init.
    void (*pumpEvents)();
    // A descriptor that turns readable when the backend has events for
    // pumpEvents, so the loop can sleep on it; -1 when there is none (the
    // loop then looks every few milliseconds).
    int (*eventDescriptor)();
    void (*shutdown)();
    // Why init last returned false, for the message that says so.
    const char* (*failure)();
    // Moves the real pointer to a desktop point; null when the backend has none.
    // Runs on the thread that called init.
    void (*warpPointer)(Point screen);
    // Native child windows of the backend's own window at a desktop
    // rectangle; null (or an answer of 0) when the backend has none. Run on
    // the thread that called init.
    std::uint64_t (*createNativeChild)(Rect screen, bool shown);
    void (*placeNativeChild)(std::uint64_t id, Rect screen, bool shown);
    void (*destroyNativeChild)(std::uint64_t id);
};

const DisplayBackend& headlessBackend();
const DisplayBackend& sdlBackend();

// A backend calls this when the user closes the desktop's window.
void displayCloseRequested();
// A backend calls this when it no longer shows what it was handed (its window
// was resized or exposed): the display's next turn presents the whole screen.
void displayPictureLost();

}  // namespace plat
