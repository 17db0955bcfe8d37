// The paint cycle. A window collects an invalid area (kept as its bounding
// rectangle) and whether its background wants erasing; a paint message for it
// is made when its thread's queue holds nothing else. beginPaint erases the
// background through WM_ERASEBKGND (the default erases with the class brush),
// validates the window and returns a device context clipped to the invalid
// rectangle; endPaint gives it back. A window's surface holds its client
// area only.
#pragma once

#include <memory>

#include "platform/base/types.h"
#include "platform/gfx/surface.h"

namespace plat {

struct PaintStruct {
    DcH dc = kNoHandle;
    bool erase = false;  // true when the background was not erased: the procedure must
    Rect paint;          // client coordinates
};

// Null rectangles mean the whole client area. Without kStyleClipChildren the
// children under the rectangle become invalid too.
bool invalidateRect(WindowH window, const Rect* r, bool erase);
bool validateRect(WindowH window, const Rect* r);
// The invalid rectangle; false when the window is valid. With erase, a
// pending erase is done now.
bool getUpdateRect(WindowH window, Rect* out, bool erase);
// Sends the paint message now to the window and its children that are invalid.
bool updateWindow(WindowH window);

DcH beginPaint(WindowH window, PaintStruct& ps);
bool endPaint(WindowH window, const PaintStruct& ps);

// A context for the whole client area. Windows of a class with its own
// context get that context every time; releaseDC then keeps it.
DcH getDC(WindowH window);
int releaseDC(WindowH window, DcH dc);

// The client-area pixels of a window (tests, the display).
std::shared_ptr<Surface> windowSurface(WindowH window);

}  // namespace plat
