// What the display needs of the window system to compose the screen, and the
// entry points through which input reaches the window system. Implemented by
// the ui facility; used by the display backends and the testing interface.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/types.h"
#include "platform/gfx/surface.h"

namespace plat {

// One visible window as the compositor sees it, children in bottom-to-top order.
struct WindowView {
    WindowH window = kNoHandle;
    Rect windowRect;   // screen coordinates, frame included
    Rect clientRect;   // screen coordinates of the client area
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    bool active = false;            // the foreground top-level window
    bool hasMenuBar = false;
    Rect menuBarRect;               // screen coordinates; empty without a menu bar
    std::shared_ptr<Surface> surface;  // client area pixels, clientRect-sized
    std::vector<WindowView> children;
};

// Visible top-level windows, bottom first (the topmost band last).
std::vector<WindowView> snapshotWindows();

// Draws the menu bar of a window into the screen surface at its menu-bar
// rectangle; installed by the menu facility, null until then (the compositor
// then fills the bar plainly).
using MenuBarPainter = void (*)(WindowH window, Surface& screen, const Rect& barRect);
void setMenuBarPainter(MenuBarPainter painter);
MenuBarPainter menuBarPainter();

// Raw input from a backend or a test, in screen coordinates. These return at
// once; the routed messages are posted to the owning threads.
enum class PointerButton : std::uint8_t { None, Left, Right, Middle };
void inputPointerMove(Point screen);
void inputPointerButton(Point screen, PointerButton button, bool down);
void inputPointerWheel(Point screen, std::int32_t delta);  // 120 per notch
// Virtual-key code; scanCode and extended feed the key message's lParam.
// Characters come from the key messages through the translate step, never separately.
void inputKey(std::uint32_t virtualKey, bool down, std::uint32_t scanCode = 0, bool extended = false);
// The desktop as a whole gained or lost the user (the backend's window took or
// lost the focus): the active window is deactivated and later reactivated,
// with WM_ACTIVATEAPP to every top-level window.
void inputApplicationActive(bool active);

}  // namespace plat
