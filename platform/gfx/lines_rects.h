// Lines, rectangles and pixels. Lines leave out their end point, so a polyline
// drawn in XOR mode touches each joint once and drawing it twice restores it.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

namespace plat {

bool fillRect(DcH dc, const Rect& r, BrushH brush);
// A one-pixel border inside r in the brush.
bool frameRect(DcH dc, const Rect& r, BrushH brush);
bool invertRect(DcH dc, const Rect& r);
// A dotted XOR border inside r: drawing it again removes it.
bool drawFocusRect(DcH dc, const Rect& r);
// Outline in the current pen (inside left/top, right/bottom exclusive as filled),
// interior in the current brush.
bool rectangle(DcH dc, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);

bool moveTo(DcH dc, Point to, Point* previous = nullptr);
// From the current position to `to`, end point excluded; `to` becomes current.
bool lineTo(DcH dc, Point to);
bool polyline(DcH dc, const Point* points, std::size_t count);
Point currentPosition(DcH dc);

// Returns the colour set, or kInvalidColor outside the clip or for a bad context.
Color setPixel(DcH dc, Point at, Color c);
Color getPixel(DcH dc, Point at);

}  // namespace plat
