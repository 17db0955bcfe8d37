// Device contexts: the drawing state (selected bitmap, pen, brush, font, colours,
// modes, origin, clip) that every drawing routine takes. A window context asks
// its resolver where the window's pixels are at the start of each operation, so
// a window that moves or resizes keeps drawing right; a memory context draws
// into the bitmap selected into it. Contexts are handles and compare by value.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/base/handles.h"
#include "platform/base/types.h"
#include "platform/gfx/brush_pen.h"
#include "platform/gfx/lines_rects.h"
#include "platform/gfx/stock.h"
#include "platform/gfx/surface.h"

namespace plat {

// Where a window context draws: origin is where logical (0,0) lies in surface
// pixels; clip is in surface pixels. A null surface draws nothing.
struct DcTarget {
    std::shared_ptr<Surface> surface;
    Point origin;
    Rect clip;
};
using DcResolver = std::function<DcTarget()>;

DcH createWindowDc(WindowH window, DcResolver resolve);
// The window of a window context; 0 for a memory context or a stale handle.
WindowH windowFromDc(DcH dc);
// Memory context; `like` may be 0 (the screen). It starts with a 1x1 bitmap.
DcH createCompatibleDc(DcH like);
bool deleteDc(DcH dc);

// Puts a bitmap, pen, brush or font into the context and returns the one of
// that kind it held before; 0 on failure (bitmaps go only into memory contexts).
GdiObjectH selectObject(DcH dc, GdiObjectH object);
// The object of a kind the context holds now (HandleKind::Bitmap, Pen, Brush, Font).
GdiObjectH currentObject(DcH dc, HandleKind kind);

inline constexpr Color kInvalidColor = 0xFFFFFFFFu;
// Each returns the previous value, or kInvalidColor / 0 for a bad context.
Color setTextColor(DcH dc, Color c);
Color textColor(DcH dc);
Color setBkColor(DcH dc, Color c);
Color bkColor(DcH dc);

inline constexpr int kBkTransparent = 1;
inline constexpr int kBkOpaque = 2;
int setBkMode(DcH dc, int mode);
int bkMode(DcH dc);

// Mix modes of lines and frames drawn with a pen (values as the program uses them).
inline constexpr int kRop2Black = 1;
inline constexpr int kRop2Not = 6;
inline constexpr int kRop2XorPen = 7;
inline constexpr int kRop2Nop = 11;
inline constexpr int kRop2CopyPen = 13;
inline constexpr int kRop2White = 16;
int setRop2(DcH dc, int mode);
int rop2(DcH dc);

// Logical (0,0) lies at device point org; returns false for a bad context.
bool setViewportOrg(DcH dc, Point org, Point* previous = nullptr);
Point viewportOrg(DcH dc);
// Where pattern brushes start, in device pixels.
bool setBrushOrg(DcH dc, Point org, Point* previous = nullptr);

}  // namespace plat
