// Geometry of menus: where each item of a popup or a menu bar lies, which
// column it falls in, and where a popup opens for a given point and alignment.
// Text widths come from a measuring function, so the same layout serves the
// painter (real font metrics) and the tests (any fixed measure).
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/base/types.h"
#include "platform/ui/menu.h"

namespace plat {

// Alignment and behaviour flags of a tracked popup, with the program's values.
inline constexpr std::uint32_t kPopupLeftAlign = 0x0000;
inline constexpr std::uint32_t kPopupRightButton = 0x0002;
inline constexpr std::uint32_t kPopupCenterAlign = 0x0004;
inline constexpr std::uint32_t kPopupRightAlign = 0x0008;
inline constexpr std::uint32_t kPopupTopAlign = 0x0000;
inline constexpr std::uint32_t kPopupVCenterAlign = 0x0010;
inline constexpr std::uint32_t kPopupBottomAlign = 0x0020;
inline constexpr std::uint32_t kPopupNoNotify = 0x0080;
inline constexpr std::uint32_t kPopupReturnCommand = 0x0100;

struct MenuMetrics {
    std::int32_t itemHeight = 20;
    std::int32_t separatorHeight = 9;
    std::int32_t frame = 3;         // popup border on every side
    std::int32_t checkGutter = 20;  // left of the label: room for the check mark
    std::int32_t shortcutGap = 24;  // between the longest label and the shortcuts
    std::int32_t arrowGutter = 18;  // right of the text: room for the submenu arrow
    std::int32_t barPadding = 7;    // left and right of a menu-bar label
};

// Width in pixels of a label or shortcut as drawn (bold for the default item).
using MenuMeasure = std::function<std::int32_t(std::string_view text, bool bold)>;

struct PopupLayout {
    Size size;                           // outer size, frame included
    std::vector<Rect> items;             // per item, relative to the popup's top-left
    std::vector<std::int32_t> columnOf;  // per item
    std::vector<std::int32_t> columnCounts;
    std::vector<std::int32_t> shortcutX;  // per column, where right-hand texts start
};
PopupLayout layoutPopup(const std::vector<MenuItemInfo>& items, const MenuMetrics& metrics,
                        const MenuMeasure& measure);

// Menu-bar items left to right in a bar of the given size, relative to the
// bar's top-left; items that do not fit get an empty rectangle.
std::vector<Rect> layoutMenuBar(const std::vector<MenuItemInfo>& items, Size bar, const MenuMetrics& metrics,
                                const MenuMeasure& measure);

// Index of the item rectangle holding the point, -1 when none.
int itemAtPoint(const std::vector<Rect>& items, Point p);

// Top-left of a popup of the given size opened at a point with the alignment
// flags, kept on the screen: a popup that would leave the right or bottom edge
// opens to the other side of the point instead.
Point placePopup(Size popup, Point at, std::uint32_t flags, Size screen);

// Moves a selection by one selectable item (wrapping); -1 when none is selectable.
int nextSelectableItem(const std::vector<MenuItemInfo>& items, int from, int step);

}  // namespace plat
