// Menu geometry. A column ends where the next item carries a break bit; each
// column is as wide as its widest label plus its widest shortcut.
#include "platform/ui/menu_layout.h"

#include <algorithm>

namespace plat {

// Computes menu rectangles from item lists, using a callback for text widths, and answers
// questions about position and selection. layoutPopup makes two passes because an item's rectangle
// needs the final width of its column, which is known only after all the column's labels are
// measured. The rectangle vectors run parallel to the item list, so an index from itemAtPoint is
// also the item's index.
PopupLayout layoutPopup(const std::vector<MenuItemInfo>& items, const MenuMetrics& metrics,
                        const MenuMeasure& measure) {
    PopupLayout out;
    out.items.resize(items.size());
    out.columnOf.resize(items.size());

    struct Column {
        std::size_t first = 0, end = 0;
        std::int32_t label = 0, shortcut = 0, height = 0;
    };
    std::vector<Column> columns;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The first item opens a column with or without a break bit. With five items and a break
        // on item 3, the columns are 0 to 2 and 3 to 4.
        if (columns.empty() || (i > 0 && items[i].breaksColumn())) columns.push_back({i, i});
        Column& c = columns.back();
        c.end = i + 1;
        out.columnOf[i] = std::int32_t(columns.size() - 1);
        const MenuItemInfo& it = items[i];
        if (it.separator()) {
            c.height += metrics.separatorHeight;
            continue;
        }
        c.height += metrics.itemHeight;
        MenuText t = parseMenuText(it.text);
        c.label = std::max(c.label, measure(t.label, it.isDefault()));
        if (!t.shortcut.empty()) c.shortcut = std::max(c.shortcut, measure(t.shortcut, it.isDefault()));
    }

    std::int32_t x = metrics.frame;
    std::int32_t tallest = 0;
    for (const Column& c : columns) {
        std::int32_t width = metrics.checkGutter + c.label + metrics.arrowGutter;
        // The gap counts only if the column has a shortcut: gutters of 20 and 15 with a label of
        // 80 give 115, and a gap of 10 with a shortcut of 40 makes it 165.
        if (c.shortcut > 0) width += metrics.shortcutGap + c.shortcut;
        std::int32_t y = metrics.frame;
        for (std::size_t i = c.first; i < c.end; ++i) {
            std::int32_t h = items[i].separator() ? metrics.separatorHeight : metrics.itemHeight;
            out.items[i] = Rect{x, y, x + width, y + h};
            y += h;
        }
        out.columnCounts.push_back(std::int32_t(c.end - c.first));
        out.shortcutX.push_back(x + metrics.checkGutter + c.label + metrics.shortcutGap);
        tallest = std::max(tallest, c.height);
        x += width;
    }
    // x already includes the left frame, so only the right one is added.
    out.size = Size{x + metrics.frame, tallest + 2 * metrics.frame};
    return out;
}

std::vector<Rect> layoutMenuBar(const std::vector<MenuItemInfo>& items, Size bar, const MenuMetrics& metrics,
                                const MenuMeasure& measure) {
    std::vector<Rect> out(items.size());
    std::int32_t x = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].separator()) continue;
        std::int32_t w = measure(parseMenuText(items[i].text).label, false) + 2 * metrics.barPadding;
        // Stops at the first item that does not fit, even if a later one would; the rest and the
        // separators keep a default Rect.
        if (x + w > bar.cx) break;
        out[i] = Rect{x, 0, x + w, bar.cy};
        x += w;
    }
    return out;
}

int itemAtPoint(const std::vector<Rect>& items, Point p) {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].contains(p)) return int(i);
    return -1;
}

Point placePopup(Size popup, Point at, std::uint32_t flags, Size screen) {
    Point p = at;
    if (flags & kPopupRightAlign)
        p.x = at.x - popup.cx;
    else if (flags & kPopupCenterAlign)
        p.x = at.x - popup.cx / 2;
    if (flags & kPopupBottomAlign)
        p.y = at.y - popup.cy;
    else if (flags & kPopupVCenterAlign)
        p.y = at.y - popup.cy / 2;
    // An overflowing popup first flips to the other side of the point, then is pushed back inside:
    // 200 wide at 700 on an 800 screen lands at 500. The clamp to 0 comes last, so an oversized
    // popup shows its top left part.
    if (p.x + popup.cx > screen.cx) p.x = at.x - popup.cx;
    if (p.y + popup.cy > screen.cy) p.y = at.y - popup.cy;
    if (p.x + popup.cx > screen.cx) p.x = screen.cx - popup.cx;
    if (p.y + popup.cy > screen.cy) p.y = screen.cy - popup.cy;
    p.x = std::max(p.x, 0);
    p.y = std::max(p.y, 0);
    return p;
}

int nextSelectableItem(const std::vector<MenuItemInfo>& items, int from, int step) {
    int n = int(items.size());
    if (n == 0) return -1;
    // A negative from starts just outside the list, so the first step lands on item 0 going
    // forward or on the last item going back.
    int i = from < 0 ? (step > 0 ? -1 : n) : from;
    for (int tries = 0; tries < n; ++tries) {
        // Adding n keeps the remainder from going negative: from 0 with step -1 and four items
        // this gives 3. Grayed items are not skipped, only separators.
        i = ((i + step) % n + n) % n;
        if (!items[std::size_t(i)].separator()) return i;
    }
    return -1;
}

}  // namespace plat
