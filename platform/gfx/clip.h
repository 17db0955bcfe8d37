// Clip rectangles of a context. Rectangles are given in logical coordinates and
// kept in device pixels, so a later viewport change does not move the clip.
#pragma once

#include "platform/base/types.h"

namespace plat {

inline constexpr int kRegionError = 0;
inline constexpr int kNullRegion = 1;
inline constexpr int kSimpleRegion = 2;
inline constexpr int kComplexRegion = 3;

// Replaces the clip with r; null removes it (the whole target again).
int selectClipRect(DcH dc, const Rect* r);
int intersectClipRect(DcH dc, const Rect& r);
int excludeClipRect(DcH dc, const Rect& r);
// The smallest rectangle around what can be drawn now, in logical coordinates.
int getClipBox(DcH dc, Rect& box);

}  // namespace plat
