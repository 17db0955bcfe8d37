// A 32-bit pixel surface: the backing store of every window and of the screen.
// Pixels are 0x00RRGGBB words (blue in the lowest byte, as 32-bit DIB rows are
// stored); row 0 is the top row. Any thread may draw: each operation takes the
// surface's lock for its own duration.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/base/types.h"

namespace plat {

struct Surface {
    std::mutex lock;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;  // width * height, top row first
    // What drawing operations changed since the display last took it, in the
    // surface's own pixels; guarded by lock. Pixels set straight are not in
    // it: whoever sets them calls noteDrawn().
    std::vector<Rect> dirty;

    Surface() = default;
    Surface(std::int32_t w, std::int32_t h, std::uint32_t fill = 0) { resizeLocked(w, h, fill); }

    std::uint32_t* row(std::int32_t y) { return pixels.data() + std::size_t(y) * std::size_t(width); }
    const std::uint32_t* row(std::int32_t y) const {
        return pixels.data() + std::size_t(y) * std::size_t(width);
    }

    // Keeps the overlapping top-left part; new area takes the fill. Caller holds the lock.
    void resizeLocked(std::int32_t w, std::int32_t h, std::uint32_t fill = 0) {
        if (w < 0) w = 0;
        if (h < 0) h = 0;
        std::vector<std::uint32_t> next(std::size_t(w) * std::size_t(h), fill);
        std::int32_t cw = w < width ? w : width;
        std::int32_t ch = h < height ? h : height;
        for (std::int32_t y = 0; y < ch; ++y)
            for (std::int32_t x = 0; x < cw; ++x) next[std::size_t(y) * w + x] = pixels[std::size_t(y) * width + x];
        pixels.swap(next);
        width = w;
        height = h;
        dirty.assign(1, Rect{0, 0, w, h});
    }
};

// Bumped by every drawing operation on any surface, so a presenter can tell
// cheaply whether the screen needs composing again.
std::atomic<std::uint64_t>& drawGeneration();
// Bumped by the changes that no surface's dirty rectangles record (the window
// tree, menus, pixels set straight): the whole screen is composed again.
std::atomic<std::uint64_t>& wholeScreenGeneration();

// A presenter that sleeps until something is drawn arms the wake; the first
// drawing operation after that (on any thread) calls it, once.
using DrawWake = void (*)();
void setDrawWake(DrawWake wake);
void armDrawWake();
void disarmDrawWake();
std::atomic<bool>& drawWakeArmed();
void fireDrawWake();

// Drawing into surfaces that no window shows (the compositor's own scratch
// surfaces) is no change of the screen: within this scope the calling
// thread's operations are not counted.
inline thread_local int uncountedDrawing = 0;
struct UncountedDrawing {
    UncountedDrawing() { ++uncountedDrawing; }
    ~UncountedDrawing() { --uncountedDrawing; }
    UncountedDrawing(const UncountedDrawing&) = delete;
    UncountedDrawing& operator=(const UncountedDrawing&) = delete;
};

// A drawing into a store that no window shows, or a change the presenter
// finds by itself (the pointer's): counted, no area recorded.
inline void noteDrawnOffScreen() {
    if (uncountedDrawing) return;
    // Both sequentially consistent, against the presenter's arm-then-read:
    // either it sees this count or this sees its arming.
    drawGeneration().fetch_add(1, std::memory_order_seq_cst);
    if (drawWakeArmed().load(std::memory_order_seq_cst)) fireDrawWake();
}

// A change of the screen that only composing all of it again shows.
inline void noteDrawn() {
    if (uncountedDrawing) return;
    // Before the count: a presenter that sees the count sees this too.
    wholeScreenGeneration().fetch_add(1, std::memory_order_seq_cst);
    noteDrawnOffScreen();
}

// Adds r to a list of changed areas: one that touches another joins it, and
// past `most` of them they become their bounding box.
void addChangedArea(std::vector<Rect>& areas, Rect r, std::size_t most);

// A drawing operation changed area (in s's pixels) of s. Caller holds s.lock.
inline void noteDrawnOn(Surface& s, const Rect& area) {
    if (uncountedDrawing) return;
    // A few lamps of one window stay apart; a window redrawn piece by piece is one area.
    constexpr std::size_t kMostSurfaceAreas = 8;
    addChangedArea(s.dirty, intersect(area, Rect{0, 0, s.width, s.height}), kMostSurfaceAreas);
    noteDrawnOffScreen();
}

constexpr std::uint32_t pixelFromColor(Color c) {
    return (std::uint32_t(redOf(c)) << 16) | (std::uint32_t(greenOf(c)) << 8) | blueOf(c);
}
constexpr Color colorFromPixel(std::uint32_t p) {
    return rgb(std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p));
}

}  // namespace plat
