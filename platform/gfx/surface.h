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
    }
};

// Bumped by every drawing operation on any surface, so a presenter can tell
// cheaply whether the screen needs composing again.
std::atomic<std::uint64_t>& drawGeneration();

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

inline void noteDrawn() {
    if (uncountedDrawing) return;
    // Both sequentially consistent, against the presenter's arm-then-read:
    // either it sees this count or this sees its arming.
    drawGeneration().fetch_add(1, std::memory_order_seq_cst);
    if (drawWakeArmed().load(std::memory_order_seq_cst)) fireDrawWake();
}

constexpr std::uint32_t pixelFromColor(Color c) {
    return (std::uint32_t(redOf(c)) << 16) | (std::uint32_t(greenOf(c)) << 8) | blueOf(c);
}
constexpr Color colorFromPixel(std::uint32_t p) {
    return rgb(std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p));
}

}  // namespace plat
