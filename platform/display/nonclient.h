// The non-client parts of a window as the display draws them: the frame rings
// a style asks for, the caption with its title and the menu bar (through the
// menu facility's painter when it is installed). Sizes come from
// nonClientInsets, which also made the window's rectangles, so drawing and
// hit-testing never disagree.
#pragma once

#include <cstdint>

#include "platform/base/types.h"
#include "platform/gfx/surface.h"
#include "platform/ui/window_tree.h"

namespace plat {

// Fills r clipped to clip and to the screen.
void fillClipped(Surface& screen, const Rect& r, const Rect& clip, std::uint32_t pixel);

// Draws everything of the window outside its client area, within clip.
void drawNonClient(Surface& screen, const WindowView& view, const Rect& clip);

}  // namespace plat
