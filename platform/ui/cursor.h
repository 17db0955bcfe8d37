// The pointer: its position, a confining rectangle, the show count and the
// current cursor shape. Cursors are handles with a name and a hotspot; the
// display draws them by name. System cursors load by id or by name ("arrow",
// "ibeam", "wait", "cross", "size", "sizewe", "sizens", "sizenwse",
// "sizenesw", "no", "hand", "appstarting", "help", "uparrow"); any other
// name is one of the program's own cursors, made on first load. Loading a
// name twice gives the same handle.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/types.h"

namespace plat {

inline constexpr std::uint32_t kCursorArrow = 32512;
inline constexpr std::uint32_t kCursorIBeam = 32513;
inline constexpr std::uint32_t kCursorWait = 32514;
inline constexpr std::uint32_t kCursorCross = 32515;
inline constexpr std::uint32_t kCursorUpArrow = 32516;
inline constexpr std::uint32_t kCursorSizeNwse = 32642;
inline constexpr std::uint32_t kCursorSizeNesw = 32643;
inline constexpr std::uint32_t kCursorSizeWe = 32644;
inline constexpr std::uint32_t kCursorSizeNs = 32645;
inline constexpr std::uint32_t kCursorSizeAll = 32646;
inline constexpr std::uint32_t kCursorNo = 32648;
inline constexpr std::uint32_t kCursorHand = 32649;
inline constexpr std::uint32_t kCursorAppStarting = 32650;
inline constexpr std::uint32_t kCursorHelp = 32651;

bool getCursorPos(Point& out);
// Moves the pointer (within the clip rectangle), as a pointer move; a display
// with a pointer of its own is asked to move that one too.
bool setCursorPos(std::int32_t x, std::int32_t y);
// Set by the display while a backend shows a real pointer; null when none.
void setPointerWarpHook(void (*hook)(Point screen));
// Null releases the confinement.
bool clipCursor(const Rect* r);
bool getClipCursor(Rect& out);  // the whole screen when not confined
// Adds one (show) or takes one (hide) from the count and returns it; the
// cursor shows while the count is 0 or more.
int showCursor(bool show);
bool cursorVisible();

CursorH setCursor(CursorH cursor);  // returns the previous
CursorH getCursor();

CursorH loadCursor(std::uint32_t systemId);  // 0 for an unknown id
CursorH loadCursor(std::string_view name);
// A program cursor with its hotspot (names it for later loads).
CursorH createNamedCursor(std::string_view name, Point hotspot);
bool destroyCursor(CursorH cursor);  // named cursors are shared and stay

struct CursorInfo {
    std::string name;
    Point hotspot;
    std::uint32_t systemId = 0;  // 0 for a program cursor
};
bool getCursorInfo(CursorH cursor, CursorInfo& out);

}  // namespace plat
