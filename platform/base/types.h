// Basic types of the platform layer: the 32-bit handles every facility hands out,
// geometry, colours and the message record. Everything the program sees of the
// operating system is spelled with these.
#pragma once

#include <cstdint>

namespace plat {

// Every object handed to the program is a 32-bit id into one process-wide table
// (handles.h); 0 is "none". The aliases say what a handle names; they are all the
// same width because the program's records store them in 32-bit slots.
using Handle = std::uint32_t;
using WindowH = Handle;
using DcH = Handle;
using BitmapH = Handle;
using FontH = Handle;
using PenH = Handle;
using BrushH = Handle;
using GdiObjectH = Handle;  // any of bitmap, font, pen, brush, region
using RegionH = Handle;
using MenuH = Handle;
using CursorH = Handle;
using IconH = Handle;
using FileH = Handle;
using FindH = Handle;
using ThreadH = Handle;
using EventH = Handle;
using HookH = Handle;
using LibraryH = Handle;
using InstanceH = Handle;
using ProcessH = Handle;

inline constexpr Handle kNoHandle = 0;
// What a failed file open returns, as the program's records expect.
inline constexpr FileH kInvalidFile = 0xFFFFFFFFu;
// Pseudo handles that name the caller's own thread and process; they are never
// in the table and need no closing.
inline constexpr ThreadH kCurrentThread = 0xFFFFFFFEu;
inline constexpr ProcessH kCurrentProcess = 0xFFFFFFFFu;

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    std::int32_t cx = 0;
    std::int32_t cy = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// Right and bottom are exclusive, as every rectangle the program computes.
struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    constexpr std::int32_t width() const { return right - left; }
    constexpr std::int32_t height() const { return bottom - top; }
    constexpr bool empty() const { return right <= left || bottom <= top; }
    constexpr bool contains(Point p) const {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

constexpr Rect intersect(const Rect& a, const Rect& b) {
    Rect r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
           a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
    if (r.empty()) return Rect{};
    return r;
}

constexpr Rect unite(const Rect& a, const Rect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return Rect{a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
                a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom};
}

constexpr Rect offsetRect(const Rect& r, std::int32_t dx, std::int32_t dy) {
    return Rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// Colours as the program writes them: 0x00BBGGRR.
using Color = std::uint32_t;
constexpr Color rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return Color(r) | (Color(g) << 8) | (Color(b) << 16);
}
constexpr std::uint8_t redOf(Color c) { return std::uint8_t(c); }
constexpr std::uint8_t greenOf(Color c) { return std::uint8_t(c >> 8); }
constexpr std::uint8_t blueOf(Color c) { return std::uint8_t(c >> 16); }

// Message parameters are pointer-wide so that a pointer can travel in either.
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

struct Message {
    WindowH window = kNoHandle;
    std::uint32_t message = 0;
    WParam wParam = 0;
    LParam lParam = 0;
    std::uint32_t time = 0;  // tick count when posted or made
    Point pt;                // pointer position in screen coordinates when made
};

using WindowProc = LResult (*)(WindowH window, std::uint32_t message, WParam wParam, LParam lParam);

// Packing helpers for the two 16-bit halves of a 32-bit message parameter.
constexpr std::uint32_t makeLong(std::uint16_t low, std::uint16_t high) {
    return std::uint32_t(low) | (std::uint32_t(high) << 16);
}
constexpr std::uint16_t lowWord(std::uint64_t v) { return std::uint16_t(v & 0xFFFF); }
constexpr std::uint16_t highWord(std::uint64_t v) { return std::uint16_t((v >> 16) & 0xFFFF); }
// Pointer coordinates travel as signed 16-bit halves.
constexpr std::int32_t xFromParam(LParam l) { return std::int16_t(std::uint64_t(l) & 0xFFFF); }
constexpr std::int32_t yFromParam(LParam l) { return std::int16_t((std::uint64_t(l) >> 16) & 0xFFFF); }
constexpr LParam pointToParam(Point p) {
    return LParam(makeLong(std::uint16_t(p.x), std::uint16_t(p.y)));
}

}  // namespace plat
