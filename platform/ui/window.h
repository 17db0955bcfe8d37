// Windows: creation and destruction, the parent and owner links, show states,
// position, size and z-order (the topmost band above the rest), enabling,
// text, extra bytes, rectangles and coordinate mapping, enumeration and
// search, the menu slot, and the default window procedure. A window belongs to
// the thread that made it; its procedure runs only there. Windows of any
// thread may be moved, shown and queried from any thread; the messages that
// result reach the owning thread through its queue.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/base/types.h"
#include "platform/ui/metrics.h"

namespace plat {

// What WM_CREATE and WM_NCCREATE receive in lParam.
struct CreateStruct {
    void* createParams = nullptr;
    InstanceH instance = kNoHandle;
    MenuH menu = kNoHandle;  // the child id for a child window
    WindowH parent = kNoHandle;
    std::int32_t cy = 0;
    std::int32_t cx = 0;
    std::int32_t y = 0;
    std::int32_t x = 0;
    std::uint32_t style = 0;
    const char* name = "";
    const char* className = "";
    std::uint32_t exStyle = 0;
};

// What WM_GETMINMAXINFO receives in lParam, filled with the defaults.
struct MinMaxInfo {
    Point reserved;
    Point maxSize;
    Point maxPosition;
    Point minTrackSize;
    Point maxTrackSize;
};

// x, y, width and height are the window rectangle (frame included), relative
// to the parent's client area for a child. A child (kStyleChild) needs a
// parent and takes menuOrId as its id; any other window takes parent as its
// owner (the owner's top-level window) and menuOrId as its menu.
WindowH createWindow(std::uint32_t exStyle, std::string_view className, std::string_view title,
                     std::uint32_t style, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                     WindowH parent, std::uint32_t menuOrId, InstanceH instance, void* createParams);
// Only on the owning thread. Owned windows go first; then WM_DESTROY reaches
// the window and then its children, and WM_NCDESTROY the children and then
// the window.
bool destroyWindow(WindowH window);

LResult defWindowProc(WindowH window, std::uint32_t message, WParam wParam, LParam lParam);
LResult callWindowProc(WindowProc proc, WindowH window, std::uint32_t message, WParam wParam, LParam lParam);

bool isWindow(WindowH window);
bool isWindowVisible(WindowH window);  // the window and all its ancestors have the visible style
bool isWindowEnabled(WindowH window);
bool isIconic(WindowH window);
bool isZoomed(WindowH window);
bool isChild(WindowH parent, WindowH window);  // any depth
std::uint32_t getWindowThreadId(WindowH window);

// kShow* commands; returns whether the window was visible before.
bool showWindow(WindowH window, int command);
// insertAfter is a window (placed just below it) or kInsertTop, kInsertBottom,
// kInsertTopmost, kInsertNoTopmost; flags are kPos* bits.
bool setWindowPos(WindowH window, WindowH insertAfter, std::int32_t x, std::int32_t y, std::int32_t cx,
                  std::int32_t cy, std::uint32_t flags);
bool moveWindow(WindowH window, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                bool repaint);
bool bringWindowToTop(WindowH window);
// Returns true when the window was disabled before. A disabled window loses
// the focus and the capture and takes no input.
bool enableWindow(WindowH window, bool enable);

// Screen coordinates, frame included.
bool getWindowRect(WindowH window, Rect& out);
// Client coordinates: left and top are 0.
bool getClientRect(WindowH window, Rect& out);
bool clientToScreen(WindowH window, Point& p);
bool screenToClient(WindowH window, Point& p);
// The window rectangle a client rectangle needs with these styles.
bool adjustWindowRect(Rect& r, std::uint32_t style, bool hasMenu, std::uint32_t exStyle);

// The deepest visible, enabled window under a screen point, 0 for none.
WindowH windowFromPoint(Point screen);
// The child of parent (one level) under a point in parent's client
// coordinates, parent itself when no child is there, 0 outside the parent.
WindowH childWindowFromPoint(WindowH parent, Point client);

WindowH getParent(WindowH window);  // the parent of a child, else 0
WindowH getOwner(WindowH window);
WindowH getTopLevel(WindowH window);
inline constexpr std::uint32_t kGwFirst = 0;
inline constexpr std::uint32_t kGwLast = 1;
inline constexpr std::uint32_t kGwNext = 2;  // the next lower in z-order
inline constexpr std::uint32_t kGwPrev = 3;
inline constexpr std::uint32_t kGwOwner = 4;
inline constexpr std::uint32_t kGwChild = 5;  // the topmost child
WindowH getWindow(WindowH window, std::uint32_t relation);
// The topmost child of parent, or the topmost top-level window for 0.
WindowH getTopWindow(WindowH parent);
std::uint32_t getDlgCtrlId(WindowH window);
WindowH getDlgItem(WindowH parent, std::uint32_t id);

// The text goes through WM_SETTEXT and WM_GETTEXT on the owning thread, so a
// control may keep its own; from another thread the stored text is read
// without a send.
bool setWindowText(WindowH window, std::string_view text);
// Copies at most size - 1 characters and a NUL; returns the characters copied.
int getWindowText(WindowH window, char* buffer, int size);
std::string getWindowText(WindowH window);
int getWindowTextLength(WindowH window);

// Offsets >= 0 address the class's window extra bytes (4 bytes for the
// 32-bit forms, pointer-wide for the Ptr forms); negative indexes are the
// kWindowLong* slots. Setters return the previous value; 0 with the last
// error set for an offset out of range.
std::int32_t getWindowLong(WindowH window, int index);
std::int32_t setWindowLong(WindowH window, int index, std::int32_t value);
std::intptr_t getWindowLongPtr(WindowH window, int index);
std::intptr_t setWindowLongPtr(WindowH window, int index, std::intptr_t value);

// The menu bar of a top-level window; with one set, the non-client area
// reserves the bar and the client area shrinks by its height.
bool setWindowMenu(WindowH window, MenuH menu);
MenuH getWindowMenu(WindowH window);

// Top-level windows, top of the z-order first; stops when fn returns false.
void enumWindows(const std::function<bool(WindowH)>& fn);
// Every descendant, depth first, each parent before its children, top first.
void enumChildWindows(WindowH parent, const std::function<bool(WindowH)>& fn);
void enumThreadWindows(std::uint32_t threadId, const std::function<bool(WindowH)>& fn);

// A top-level window by class name (any case) and exact title; "" matches any.
WindowH findWindow(std::string_view className, std::string_view title);
// A child of parent after childAfter (0: from the top); parent 0 searches the
// top-level windows.
WindowH findWindowEx(WindowH parent, WindowH childAfter, std::string_view className, std::string_view title);

}  // namespace plat
