// Inside the menu facility: the look of menus and what both painters share.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/base/types.h"
#include "platform/gfx/surface.h"
#include "platform/ui/menu_layout.h"
#include "platform/ui/menu_tracker.h"

namespace plat {

MenuMetrics menuMetrics();
// Widths in the menu font (bold for default items).
MenuMeasure menuMeasure();
void paintMenuPopup(DcH dc, const MenuTracker::Level& level);
// The menu bar painter installed with setMenuBarPainter.
void paintMenuBar(WindowH window, Surface& screen, const Rect& barRect);
void installMenuBarPainter();
// The bar item lit by the menu being tracked for window, -1 when none.
int activeBarItem(WindowH window);

// Text in the menu font (bold for default items).
std::int32_t menuTextWidth(std::string_view text, bool bold);
std::int32_t menuTextHeight();
std::int32_t menuTextAscent();
void menuTextOut(DcH dc, std::string_view text, Point topLeft, bool bold, Color c);

}  // namespace plat
