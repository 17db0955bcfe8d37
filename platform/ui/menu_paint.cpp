// How menus look: a light bar with black titles, white-grey popups with a
// thin frame, the lit item in the desktop's selection blue, grey text for
// disabled items, a tick for checked ones, bold for the default, the "&"
// letter underlined and the right-hand texts aligned in their own column.
#include "platform/ui/menu_paint.h"

#include <algorithm>
#include <mutex>

#include "platform/gfx/brush_pen.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/lines_rects.h"
#include "platform/ui/menu.h"
#include "platform/ui/window.h"
#include "platform/ui/window_tree.h"

namespace plat {
namespace {

constexpr Color kBarBack = rgb(240, 240, 240);
constexpr Color kPopupBack = rgb(242, 242, 242);
constexpr Color kFrame = rgb(151, 151, 151);
constexpr Color kSeparator = rgb(215, 215, 215);
constexpr Color kText = rgb(0, 0, 0);
constexpr Color kGrey = rgb(128, 128, 128);
constexpr Color kLit = rgb(0, 120, 215);
constexpr Color kLitText = rgb(255, 255, 255);
constexpr Color kLitGrey = rgb(225, 225, 225);

// Brushes and pens for the few colours above, kept for the process.
BrushH brushOf(Color c) {
    // Popups paint on the tracking thread and the bar on the compositor's, so lookup and insertion
    // share one lock. The vector is not freed, so it outlives static destruction. Callers share
    // the returned brush and must not delete it.
    static std::mutex lock;
    static std::vector<std::pair<Color, BrushH>>* cache = new std::vector<std::pair<Color, BrushH>>;
    std::lock_guard guard(lock);
    for (auto& [color, brush] : *cache)
        if (color == c) return brush;
    BrushH b = createSolidBrush(c);
    cache->emplace_back(c, b);
    return b;
}

void fill(DcH dc, const Rect& r, Color c) {
    if (!r.empty()) fillRect(dc, r, brushOf(c));
}

void tick(DcH dc, Point at, Color c) {
    // Seven by seven, two pixels thick.
    static const Point steps[] = {{0, 3}, {1, 4}, {2, 5}, {3, 4}, {4, 3}, {5, 2}, {6, 1}};
    // Each step fills a column one pixel wide and two high: the stroke falls from y 3 to 5, then
    // rises to y 1 at x 6.
    for (const Point& s : steps) fill(dc, Rect{at.x + s.x, at.y + s.y, at.x + s.x + 1, at.y + s.y + 2}, c);
}

// Four one-pixel columns, 7, 5, 3 and 1 high from left to right, make a triangle whose tip lies at
// centre.x + 1.
void arrowRight(DcH dc, Point centre, Color c) {
    for (std::int32_t i = 0; i < 4; ++i)
        fill(dc, Rect{centre.x - 2 + i, centre.y - 3 + i, centre.x - 1 + i, centre.y + 4 - i}, c);
}

// A label with its mnemonic letter underlined, top-left at `at`.
void label(DcH dc, const MenuText& t, Point at, bool bold, Color c) {
    menuTextOut(dc, t.label, at, bold, c);
    if (t.mnemonicIndex < 0) return;
    // The line starts where the text before the letter ends: for "Save As" with index 5 the offset
    // is the width of "Save ". Both widths are measured in the label's own weight, or the line
    // could miss its letter.
    std::int32_t x = at.x + menuTextWidth(std::string_view(t.label).substr(0, std::size_t(t.mnemonicIndex)), bold);
    std::int32_t w = menuTextWidth(std::string_view(t.label).substr(std::size_t(t.mnemonicIndex), 1), bold);
    std::int32_t y = at.y + menuTextAscent() + 1;
    fill(dc, Rect{x, y, x + w, y + 1}, c);
}

}  // namespace

// Only the item height follows the font; the other measures keep their defaults. A text height of
// 14 gives 20, which leaves 3 pixels above and below the centred text.
MenuMetrics menuMetrics() {
    MenuMetrics m;
    m.itemHeight = menuTextHeight() + 6;
    return m;
}

MenuMeasure menuMeasure() {
    return [](std::string_view text, bool bold) { return menuTextWidth(text, bold); };
}

void paintMenuPopup(DcH dc, const MenuTracker::Level& level) {
    const MenuMetrics m = menuMetrics();
    Rect all{0, 0, level.layout.size.cx, level.layout.size.cy};
    fill(dc, all, kPopupBack);
    frameRect(dc, all, brushOf(kFrame));
    std::int32_t textH = menuTextHeight();
    for (std::size_t i = 0; i < level.items.size(); ++i) {
        const MenuItemInfo& it = level.items[i];
        const Rect& r = level.layout.items[i];
        // The rule runs the popup's inner height, not just this item's, one pixel left of the new
        // column. The first item has no column before it, so its flag draws nothing.
        if ((it.flags & kMenuBarBreak) && i > 0)
            fill(dc, Rect{r.left - 1, m.frame, r.left, all.bottom - m.frame}, kSeparator);
        if (it.separator()) {
            std::int32_t y = r.top + r.height() / 2;
            fill(dc, Rect{r.left + m.checkGutter, y, r.right - 4, y + 1}, kSeparator);
            // Leaving here keeps a separator from being lit or given text, even if level.hot named
            // it.
            continue;
        }
        bool lit = int(i) == level.hot;
        Color ink = it.grayed() ? kGrey : kText;
        if (lit) {
            fill(dc, Rect{r.left + 1, r.top, r.right - 1, r.bottom}, it.grayed() ? kLitGrey : kLit);
            // A disabled item can be the hot one too: it gets the pale bar and keeps its grey ink.
            if (!it.grayed()) ink = kLitText;
        }
        std::int32_t y = r.top + (r.height() - textH) / 2;
        if (it.checked()) tick(dc, Point{r.left + 7, r.top + (r.height() - 8) / 2}, ink);
        MenuText t = parseMenuText(it.text);
        label(dc, t, Point{r.left + m.checkGutter, y}, it.isDefault(), ink);
        if (!t.shortcut.empty()) {
            // The start x belongs to the column, not the item, which lines up the shortcuts.
            std::int32_t column = level.layout.columnOf[i];
            menuTextOut(dc, t.shortcut, Point{level.layout.shortcutX[std::size_t(column)], y}, it.isDefault(), ink);
        }
        if (it.submenu != kNoHandle) arrowRight(dc, Point{r.right - m.arrowGutter / 2, r.top + r.height() / 2}, ink);
    }
}

void paintMenuBar(WindowH window, Surface& screen, const Rect& barRect) {
    MenuH menu = getWindowMenu(window);
    Rect bar = intersect(barRect, Rect{0, 0, screen.width, screen.height});
    if (!menu || bar.empty()) return;
    // Drawn into a bar-sized surface of our own, then copied: the screen is
    // being composed and is not ours to hand to a context.
    auto target = std::make_shared<Surface>(barRect.width(), barRect.height());
    // The lambda holds its own reference to target, so the surface lives as long as the context
    // can ask for it.
    DcH dc = createWindowDc(kNoHandle, [target] {
        return DcTarget{target, Point{0, 0}, Rect{0, 0, target->width, target->height}};
    });
    const MenuMetrics m = menuMetrics();
    std::vector<MenuItemInfo> items = menuItems(menu);
    // Laid out for the whole bar, not its visible part, so items keep their places when the bar
    // hangs off the screen.
    std::vector<Rect> rects = layoutMenuBar(items, Size{barRect.width(), barRect.height()}, m, menuMeasure());
    fill(dc, Rect{0, 0, barRect.width(), barRect.height()}, kBarBack);
    int hot = activeBarItem(window);
    std::int32_t textH = menuTextHeight();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Rect& r = rects[i];
        if (r.empty() || items[i].separator()) continue;
        Color ink = items[i].grayed() ? kGrey : kText;
        if (int(i) == hot) {
            fill(dc, r, items[i].grayed() ? kLitGrey : kLit);
            if (!items[i].grayed()) ink = kLitText;
        }
        label(dc, parseMenuText(items[i].text), Point{r.left + m.barPadding, r.top + (r.height() - textH) / 2}, false,
              ink);
    }
    deleteDc(dc);
    // Copies just the on-screen part. With barRect at (-10, -5) and bar at (0, 0), screen row 0
    // comes from target row 5, starting at pixel 10.
    for (std::int32_t y = bar.top; y < bar.bottom; ++y) {
        const std::uint32_t* from = target->row(y - barRect.top) + (bar.left - barRect.left);
        std::copy(from, from + bar.width(), screen.row(y) + bar.left);
    }
}

void installMenuBarPainter() {
    static std::once_flag once;
    std::call_once(once, [] { setMenuBarPainter(paintMenuBar); });
}

}  // namespace plat
