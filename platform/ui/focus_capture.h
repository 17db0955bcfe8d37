// The keyboard focus, the mouse capture and the active (foreground) window.
// There is one of each for the whole desktop. Focus and capture can be set
// only to windows of the calling thread; the messages that tell windows of
// other threads about a change reach them through their queues.
#pragma once

#include "platform/base/types.h"

namespace plat {

// Sends WM_KILLFOCUS to the old window and WM_SETFOCUS to the new one, and
// activates the new one's top-level window. 0 takes the focus away (keys then
// go to the active window). Returns the previous focus; 0 with the last error
// set when the window is not the calling thread's or is disabled.
WindowH setFocus(WindowH window);
WindowH getFocus();

// All pointer input goes to the capture window, in its client coordinates,
// until released. WM_CAPTURECHANGED tells the window that loses it.
WindowH setCapture(WindowH window);
bool releaseCapture();
WindowH getCapture();

// Activates a top-level window (WM_NCACTIVATE and WM_ACTIVATE to both sides,
// WM_ACTIVATEAPP when the application as a whole changes state).
WindowH setActiveWindow(WindowH window);
WindowH getActiveWindow();
// The same, bringing the window to the top of its band.
bool setForegroundWindow(WindowH window);
WindowH getForegroundWindow();

}  // namespace plat
