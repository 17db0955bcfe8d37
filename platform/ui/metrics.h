// The desktop's geometry as the program measures it: the screen size (from
// ZV_SCREEN=WIDTHxHEIGHT, 1920x1080 by default), the work area, an optional
// layout of several monitors for the seam logic, the system metrics, and the
// frame insets of every window style. nonClientInsets is the one source of
// frame geometry, so the window rectangles and the display's drawing agree.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/types.h"

namespace plat {

Size screenSize();
// Replaces the screen size (tests; the monitor layout and work area reset to one
// monitor covering the screen).
void setScreenSize(Size size);

// The work area of the primary monitor; the whole screen unless set.
Rect workArea();
void setWorkArea(const Rect& area);

// Monitors as screen rectangles, the first is the primary. An empty list
// restores the single monitor covering the screen. Each monitor's work area is
// its whole rectangle.
void setMonitorLayout(const std::vector<Rect>& monitors);

using MonitorH = std::uint32_t;  // 1 + index into the layout; 0 is none
inline constexpr std::uint32_t kMonitorDefaultToNull = 0;
inline constexpr std::uint32_t kMonitorDefaultToPrimary = 1;
inline constexpr std::uint32_t kMonitorDefaultToNearest = 2;
inline constexpr std::uint32_t kMonitorPrimaryFlag = 1;

struct MonitorInfo {
    Rect monitor;
    Rect work;
    std::uint32_t flags = 0;  // kMonitorPrimaryFlag
};

MonitorH monitorFromPoint(Point p, std::uint32_t flags);
MonitorH monitorFromRect(const Rect& r, std::uint32_t flags);  // largest overlap
MonitorH monitorFromWindow(WindowH window, std::uint32_t flags);
bool getMonitorInfo(MonitorH monitor, MonitorInfo& info);
int monitorCount();
// The bounding rectangle of every monitor.
Rect virtualScreen();

// Frame geometry of a window of the given styles: how far the client area lies
// inside the window rectangle on each side. Sizing frame 4, dialog frame 3,
// thin border 1, caption 20 and menu bar 20 (only for non-child windows).
struct Insets {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    friend bool operator==(const Insets&, const Insets&) = default;
};
Insets nonClientInsets(std::uint32_t style, std::uint32_t exStyle, bool hasMenu);

inline constexpr std::int32_t kSizingFrameWidth = 4;
inline constexpr std::int32_t kDialogFrameWidth = 3;
inline constexpr std::int32_t kBorderWidth = 1;
inline constexpr std::int32_t kCaptionHeight = 20;
inline constexpr std::int32_t kMenuBarHeight = 20;

// System metric indices, with the program's values.
inline constexpr int kSmCxScreen = 0;
inline constexpr int kSmCyScreen = 1;
inline constexpr int kSmCxVScroll = 2;
inline constexpr int kSmCyHScroll = 3;
inline constexpr int kSmCyCaption = 4;
inline constexpr int kSmCxBorder = 5;
inline constexpr int kSmCyBorder = 6;
inline constexpr int kSmCxDlgFrame = 7;
inline constexpr int kSmCyDlgFrame = 8;
inline constexpr int kSmCxIcon = 11;
inline constexpr int kSmCyIcon = 12;
inline constexpr int kSmCxCursor = 13;
inline constexpr int kSmCyCursor = 14;
inline constexpr int kSmCyMenu = 15;
inline constexpr int kSmCxFullScreen = 16;
inline constexpr int kSmCyFullScreen = 17;
inline constexpr int kSmCxMin = 28;
inline constexpr int kSmCyMin = 29;
inline constexpr int kSmCxSize = 30;
inline constexpr int kSmCySize = 31;
inline constexpr int kSmCxFrame = 32;
inline constexpr int kSmCyFrame = 33;
inline constexpr int kSmCxMinTrack = 34;
inline constexpr int kSmCyMinTrack = 35;
inline constexpr int kSmCxDoubleClick = 36;
inline constexpr int kSmCyDoubleClick = 37;
inline constexpr int kSmCMouseButtons = 43;
inline constexpr int kSmCxEdge = 45;
inline constexpr int kSmCyEdge = 46;
inline constexpr int kSmCxMaximized = 61;
inline constexpr int kSmCyMaximized = 62;
inline constexpr int kSmMouseWheelPresent = 75;
inline constexpr int kSmXVirtualScreen = 76;
inline constexpr int kSmYVirtualScreen = 77;
inline constexpr int kSmCxVirtualScreen = 78;
inline constexpr int kSmCyVirtualScreen = 79;
inline constexpr int kSmCMonitors = 80;

// 0 for an index this layer does not know.
std::int32_t getSystemMetrics(int index);

// Bits per pixel of the screen (always 32 here).
inline constexpr int kScreenBitsPerPixel = 32;

// The second click of a double click must come within this time and within
// the double-click rectangle (kSmCxDoubleClick x kSmCyDoubleClick, centred on
// the first click).
std::uint32_t getDoubleClickTime();
void setDoubleClickTime(std::uint32_t ms);

}  // namespace plat
