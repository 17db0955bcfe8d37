// The title in a window's caption, in the interface font, white on the
// caption colour, cut at the caption's right end.
#pragma once

#include "platform/base/types.h"
#include "platform/gfx/surface.h"

namespace plat {

void drawCaptionText(Surface& screen, WindowH window, const Rect& caption, const Rect& clip);

}  // namespace plat
