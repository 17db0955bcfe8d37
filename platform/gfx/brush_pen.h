// Brushes and pens. A pattern brush copies its bitmap when made and tiles the
// whole of it from the context's brush origin; pens are solid or null, of any
// width (the program uses 1 and 2).
#pragma once

#include <cstdint>

#include "platform/base/types.h"

namespace plat {

BrushH createSolidBrush(Color c);
BrushH createPatternBrush(BitmapH pattern);

inline constexpr int kPenSolid = 0;
inline constexpr int kPenDash = 1;
inline constexpr int kPenDot = 2;
inline constexpr int kPenNull = 5;
// Dash and dot draw solid: nothing the program draws depends on the dashes.
PenH createPen(int style, int width, Color c);

// Any brush, pen, font, bitmap or region; stock objects stay and report success.
// An object still selected into a context lives on there until replaced.
bool deleteObject(GdiObjectH object);

}  // namespace plat
