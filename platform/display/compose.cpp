// Composition of the desktop. The screen being composed belongs to the
// display alone, so only the window surfaces are locked, each while its rows
// are copied; rows go with memcpy and fills with fill_n, clipped first.
#include "platform/display/compose.h"

#include <algorithm>
#include <cstring>

#include "platform/display/nonclient.h"

namespace plat {
namespace {

// Paints the desktop back to front: background, windows with their children recursively, then the
// pointer arrow. The windows must come bottom to top, since later ones overwrite earlier ones.
// Each step narrows a clip rectangle and draws only inside it, so an area can be composed again by
// the same path as the whole screen.
Rect boundsOf(const Surface& s) { return Rect{0, 0, s.width, s.height}; }

void blitClipped(Surface& screen, Surface& source, Point at, const Rect& clip) {
    // Taken before the size is read, so that the size and the pixels copied belong together.
    std::lock_guard<std::mutex> hold(source.lock);
    Rect placed{at.x, at.y, at.x + source.width, at.y + source.height};
    // Clipping to source, clip and screen at once keeps both row pointers in range. With at.x =
    // -10, r.left is 0 and copying starts at source column 10.
    Rect r = intersect(intersect(placed, clip), boundsOf(screen));
    if (r.empty()) return;
    const std::size_t bytes = std::size_t(r.width()) * sizeof(std::uint32_t);
    for (std::int32_t y = r.top; y < r.bottom; ++y)
        std::memcpy(screen.row(y) + r.left, source.row(y - at.y) + (r.left - at.x), bytes);
}

void composeWindow(Surface& screen, const WindowView& view, const Rect& clip) {
    Rect visible = intersect(view.windowRect, clip);
    if (visible.empty()) return;
    drawNonClient(screen, view, visible);
    // Cut from the already clipped window, so a child nested at any depth stays inside all its
    // ancestors' client areas.
    Rect clientClip = intersect(view.clientRect, visible);
    if (clientClip.empty()) return;
    if (view.surface) blitClipped(screen, *view.surface, Point{view.clientRect.left, view.clientRect.top}, clientClip);
    for (const WindowView& child : view.children) composeWindow(screen, child, clientClip);
}

// The arrow, row by row: '#' outline, '.' body, ' ' the desktop shows through.
constexpr const char* kArrow[] = {
    "#",           "##",          "#.#",         "#..#",        "#...#",       "#....#",      "#.....#",
    "#......#",    "#.......#",   "#........#",  "#.........#", "#..........#", "#......#####", "#...#..#",
    "#..##..#",    "#.#  #..#",   "##   #..#",   "#     #..#",  "      #..#",  "       ##",
};
constexpr std::int32_t kArrowRows = std::int32_t(sizeof(kArrow) / sizeof(kArrow[0]));

void drawPointer(Surface& screen, Point at, const Rect& clip) {
    const Rect r = intersect(clip, boundsOf(screen));
    for (std::int32_t dy = 0; dy < kArrowRows; ++dy) {
        std::int32_t y = at.y + dy;
        if (y < r.top || y >= r.bottom) continue;
        std::uint32_t* row = screen.row(y);
        // The rows differ in length, so each ends at its terminating zero.
        for (std::int32_t dx = 0; kArrow[dy][dx] != 0; ++dx) {
            std::int32_t x = at.x + dx;
            if (x < r.left || x >= r.right || kArrow[dy][dx] == ' ') continue;
            row[x] = kArrow[dy][dx] == '#' ? 0x000000u : 0xFFFFFFu;
        }
    }
}

}  // namespace

Size pointerArrowSize() {
    std::int32_t wide = 0;
    // The widest row has 12 characters and there are 20 rows. A pointer at (100, 50) therefore
    // covers 100..112 by 50..70, and this must match what drawPointer paints or a moved arrow
    // would leave traces.
    for (const char* row : kArrow) wide = std::max(wide, std::int32_t(std::strlen(row)));
    return Size{wide, kArrowRows};
}

Rect pointerArea(const PointerView& pointer) {
    if (!pointer.shown) return Rect{};
    const Size arrow = pointerArrowSize();
    return Rect{pointer.at.x, pointer.at.y, pointer.at.x + arrow.cx, pointer.at.y + arrow.cy};
}

void composeDesktop(Surface& screen, const std::vector<WindowView>& windows, const PointerView& pointer) {
    composeDesktopArea(screen, windows, pointer, boundsOf(screen));
}

void composeDesktopArea(Surface& screen, const std::vector<WindowView>& windows, const PointerView& pointer,
                        const Rect& area) {
    const Rect clip = intersect(area, boundsOf(screen));
    if (clip.empty()) return;
    fillClipped(screen, clip, clip, kDesktopPixel);
    for (const WindowView& view : windows) composeWindow(screen, view, clip);
    if (pointer.shown) drawPointer(screen, pointer.at, clip);
}

}  // namespace plat
