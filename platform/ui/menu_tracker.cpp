// Menu navigation as desktop users know it: the pointer lights items and
// opens submenus as it passes, a release on an enabled command chooses it, a
// press outside closes everything; arrows walk items and popups, Enter
// chooses, Esc backs out one popup at a time, Alt or F10 leaves.
#include "platform/ui/menu_tracker.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/ui/messages.h"

namespace plat {
namespace {

// Turns pointer, key and character events into changes of one small state: the stack of open
// popups in levels_, outermost first, and the lit bar item in barHot_. A start call comes first
// and fills that state; the event handlers then light items, push popups through openLevel and cut
// the stack back through closeFrom. Paths that end tracking meet in finish, which stores the
// result and empties the stack, and after that the event handlers do nothing. Popup items are
// copied when a popup opens, so later changes to the menu do not reach an open level.
Point minus(Point a, Point b) { return Point{a.x - b.x, a.y - b.y}; }

}  // namespace

MenuTracker::MenuTracker(MenuMetrics metrics, MenuMeasure measure, Size screen,
                         std::function<void(MenuH, int)> beforeOpen)
    : metrics_(metrics), measure_(std::move(measure)), screen_(screen), beforeOpen_(std::move(beforeOpen)) {}

void MenuTracker::startBar(MenuH bar, std::vector<Rect> barItems, int item, bool dropFirst) {
    bar_ = bar;
    barInfo_ = menuItems(bar);
    barItems_ = std::move(barItems);
    // The rectangles are indexed in step with barInfo_, so a list that is too short or too long is
    // brought to the same length here.
    barItems_.resize(barInfo_.size());
    if (item < 0) {
        barHot_ = nextSelectableItem(barInfo_, -1, 1);
        if (barHot_ < 0) finish(0);
        return;
    }
    if (std::size_t(item) >= barInfo_.size()) {
        finish(0);
        return;
    }
    dropBar(item, dropFirst);
}

void MenuTracker::startPopup(MenuH popup, Point at, std::uint32_t flags) {
    openLevel(popup, -1, at, flags, Rect{});
    if (levels_.empty()) finish(0);
}

// Pushes one popup on the stack. The stack stays as it was when the handle yields no items and is
// no menu, and callers test for that; a real menu without items still opens.
void MenuTracker::openLevel(MenuH menu, int positionInParent, Point at, std::uint32_t flags, Rect avoid) {
    if (beforeOpen_) beforeOpen_(menu, positionInParent);
    Level level;
    level.menu = menu;
    level.items = menuItems(menu);
    if (level.items.empty() && !isMenu(menu)) return;
    level.layout = layoutPopup(level.items, metrics_, measure_);
    Size size = level.layout.size;
    // A submenu that would cross the right screen edge flips to the left of its parent. With a
    // screen 800 wide, at.x 700, a width of 150, avoid.left 560 and a frame of 3, 850 exceeds 800,
    // so x becomes 560 - 150 + 3 = 413 and the popups overlap by the frame.
    if (!avoid.empty() && at.x + size.cx > screen_.cx) at.x = avoid.left - size.cx + metrics_.frame;
    level.origin = placePopup(size, at, flags, screen_);
    levels_.push_back(std::move(level));
}

// Opens the popup of the item lit at this level, so hot must be set before the call. Deeper popups
// close first, even when the lit item turns out to have no submenu or to be grey.
void MenuTracker::openSubmenuOf(std::size_t index, bool lightFirst) {
    closeFrom(index + 1);
    Level& parent = levels_[index];
    if (parent.hot < 0) return;
    const MenuItemInfo& it = parent.items[std::size_t(parent.hot)];
    if (it.submenu == kNoHandle || it.grayed()) return;
    Rect r = offsetRect(parent.layout.items[std::size_t(parent.hot)], parent.origin.x, parent.origin.y);
    Point at{r.right - metrics_.frame, r.top - metrics_.frame};
    MenuH sub = it.submenu;
    int pos = parent.hot;
    openLevel(sub, pos, at, kPopupLeftAlign, parent.screenRect());
    // The push in openLevel may move the levels in memory, so parent and it must not be used from
    // here on; the new popup is reached through levels_ again. The size test covers a popup that
    // did not open.
    if (lightFirst && levels_.size() > index + 1) levels_.back().hot = nextSelectableItem(levels_.back().items, -1, 1);
}

void MenuTracker::dropBar(int item, bool lightFirst) {
    // Closing comes before the submenu test, so moving onto a plain command leaves the bar lit
    // with nothing dropped, and barDropped() turns false.
    closeFrom(0);
    barHot_ = item;
    const MenuItemInfo& it = barInfo_[std::size_t(item)];
    if (it.submenu == kNoHandle || it.grayed()) return;  // a command on the bar is only lit
    Rect r = barItems_[std::size_t(item)];
    openLevel(it.submenu, item, Point{r.left, r.bottom}, kPopupLeftAlign, Rect{});
    if (lightFirst && !levels_.empty()) levels_[0].hot = nextSelectableItem(levels_[0].items, -1, 1);
}

// An index at or past the end closes nothing, which lets callers pass index + 1 for the innermost
// popup.
void MenuTracker::closeFrom(std::size_t level) {
    if (level < levels_.size()) levels_.erase(levels_.begin() + std::ptrdiff_t(level), levels_.end());
}

void MenuTracker::activate(std::size_t level, int item, bool lightFirstOfSub) {
    if (item < 0) return;
    const MenuItemInfo& it = levels_[level].items[std::size_t(item)];
    if (it.separator() || it.grayed()) return;  // a greyed item cannot be chosen
    if (it.submenu != kNoHandle) {
        levels_[level].hot = item;
        openSubmenuOf(level, lightFirstOfSub);
        return;
    }
    // The id is passed by value because finish clears levels_, and the item that it refers to goes
    // with it.
    finish(it.id);
}

// Keeps the mode of the bar: with a popup down the neighbour's popup drops with its first item
// lit, otherwise only the light moves.
void MenuTracker::moveBar(int step) {
    int next = nextSelectableItem(barInfo_, barHot_, step);
    if (next < 0) return;
    if (barDropped())
        dropBar(next, true);
    else
        barHot_ = next;
}

int MenuTracker::levelAt(Point p) const {
    // Searches from the innermost popup outwards, since a submenu overlaps its parent and the
    // newer one must win in the shared strip.
    for (int i = int(levels_.size()) - 1; i >= 0; --i)
        if (levels_[std::size_t(i)].screenRect().contains(p)) return i;
    return -1;
}

void MenuTracker::finish(std::uint32_t id) {
    done_ = true;
    chosen_ = id;
    levels_.clear();
}

void MenuTracker::pointerMove(Point p) {
    if (done_) return;
    int l = levelAt(p);
    if (l >= 0) {
        Level& level = levels_[std::size_t(l)];
        int item = itemAtPoint(level.layout.items, minus(p, level.origin));
        if (item < 0 || level.items[std::size_t(item)].separator()) {
            // Only the innermost popup loses its light over a frame or separator. In an outer
            // popup the lit item is the one whose submenu is open, and it stays lit.
            if (std::size_t(l) + 1 == levels_.size()) level.hot = -1;
            return;
        }
        if (level.hot == item && std::size_t(l) + 1 < levels_.size()) return;  // its submenu stays open
        // Set before openSubmenuOf, which reads hot to learn which submenu to open.
        level.hot = item;
        if (level.items[std::size_t(item)].submenu != kNoHandle)
            openSubmenuOf(std::size_t(l), false);
        else
            closeFrom(std::size_t(l) + 1);
        return;
    }
    if (barDropped()) {
        int b = itemAtPoint(barItems_, p);
        // Comparing with barHot_ keeps each small move over the open title from closing and
        // reopening its popup.
        if (b >= 0 && b != barHot_ && !barInfo_[std::size_t(b)].separator()) dropBar(b, false);
    }
}

void MenuTracker::pointerDown(Point p) {
    if (done_) return;
    if (levelAt(p) >= 0) {
        // A press inside a popup only lights or opens, as a move does; the choice waits for the
        // release.
        pointerMove(p);
        return;
    }
    if (barMode()) {
        int b = itemAtPoint(barItems_, p);
        if (b >= 0) {
            if (b == barHot_ && barDropped()) {
                finish(0);  // a second click on the open title closes the menu
                return;
            }
            dropBar(b, false);
            return;
        }
    }
    finish(0);
}

void MenuTracker::pointerUp(Point p) {
    if (done_) return;
    int l = levelAt(p);
    if (l >= 0) {
        Level& level = levels_[std::size_t(l)];
        int item = itemAtPoint(level.layout.items, minus(p, level.origin));
        // Items with a submenu are left out because the move or press has already opened it, and
        // activating again would rebuild the popup.
        if (item >= 0 && level.items[std::size_t(item)].submenu == kNoHandle) activate(std::size_t(l), item, false);
        return;
    }
    if (barMode()) {
        int b = itemAtPoint(barItems_, p);
        // A bar command is chosen only when the release falls on the item that is lit. Releasing
        // on a title with a submenu does nothing, so the click that dropped a popup leaves it
        // open.
        if (b >= 0 && b == barHot_) {
            const MenuItemInfo& it = barInfo_[std::size_t(b)];
            if (it.submenu == kNoHandle && !it.grayed() && !it.separator()) finish(it.id);
        }
    }
}

void MenuTracker::key(std::uint32_t vk) {
    if (done_) return;
    if (vk == kVkMenu || vk == kVkF10) {
        finish(0);
        return;
    }
    if (levels_.empty()) {  // the bar is lit, nothing dropped
        if (!barMode() || barHot_ < 0) {
            finish(0);
            return;
        }
        const MenuItemInfo& it = barInfo_[std::size_t(barHot_)];
        switch (vk) {
        case kVkLeft: moveBar(-1); break;
        case kVkRight: moveBar(1); break;
        case kVkDown:
        case kVkReturn:
            if (it.submenu != kNoHandle)
                dropBar(barHot_, true);
            else if (vk == kVkReturn && !it.grayed())
                finish(it.id);
            break;
        case kVkEscape: finish(0); break;
        default: break;
        }
        return;
    }
    std::size_t d = levels_.size() - 1;
    Level& level = levels_[d];
    switch (vk) {
    case kVkUp: level.hot = nextSelectableItem(level.items, level.hot, -1); break;
    case kVkDown: level.hot = nextSelectableItem(level.items, level.hot, 1); break;
    case kVkRight:
        // Right enters a submenu if the lit item has one that is enabled; otherwise it goes to the
        // next bar title from any depth, closing the whole stack on the way.
        if (level.hot >= 0 && level.items[std::size_t(level.hot)].submenu != kNoHandle &&
            !level.items[std::size_t(level.hot)].grayed())
            openSubmenuOf(d, true);
        else if (barMode())
            moveBar(1);
        break;
    case kVkLeft:
        if (d > 0)
            closeFrom(d);
        else if (barMode())
            moveBar(-1);
        break;
    case kVkReturn: activate(d, level.hot, true); break;
    case kVkEscape:
        // With a submenu open under a bar popup, d is 1 and the first Esc closes the submenu, the
        // second closes the popup with d at 0, and the third finds no levels and ends tracking
        // above.
        if (d > 0 || barMode())
            closeFrom(d);  // back to the parent popup, or to the lit bar
        else
            finish(0);
        break;
    default: break;
    }
}

void MenuTracker::character(char c) {
    if (done_) return;
    char want = char(std::tolower(static_cast<unsigned char>(c)));
    const std::vector<MenuItemInfo>& items = levels_.empty() ? barInfo_ : levels_.back().items;
    std::vector<int> matches;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (!items[i].separator() && parseMenuText(items[i].text).mnemonic == want) matches.push_back(int(i));
    if (matches.empty()) return;
    if (levels_.empty()) {
        if (!barMode()) return;
        // On the bar the first match wins at once, with no cycling between titles that share a
        // letter.
        int b = matches.front();
        const MenuItemInfo& it = barInfo_[std::size_t(b)];
        if (it.submenu != kNoHandle)
            dropBar(b, true);
        else if (!it.grayed())
            finish(it.id);
        return;
    }
    Level& level = levels_.back();
    if (matches.size() == 1) {
        // Lit before activating, so that a grey item still shows the light although activate then
        // refuses it.
        level.hot = matches.front();
        activate(levels_.size() - 1, matches.front(), true);
        return;
    }
    // Several items share the letter: each press lights the next one.
    auto after = std::upper_bound(matches.begin(), matches.end(), level.hot);
    // matches is in ascending order, so with matches 1, 4, 6 and item 4 lit the next is 6, from 6
    // it wraps to 1, and with nothing lit (-1) it starts at 1.
    level.hot = after == matches.end() ? matches.front() : *after;
}

}  // namespace plat
