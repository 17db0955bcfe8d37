// The state of an open menu while the user moves through it: which bar item
// is lit, which popups are open where, which item of each is lit, and what
// was chosen. It takes pointer and key events in screen coordinates and knows
// nothing of windows, so the modal loop (menu_track.cpp) only feeds it and
// paints what it says.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/base/types.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_layout.h"

namespace plat {

class MenuTracker {
public:
    struct Level {
        MenuH menu = kNoHandle;
        std::vector<MenuItemInfo> items;  // as they were when the popup opened
        PopupLayout layout;
        Point origin;  // screen position of the popup's top-left
        int hot = -1;
        Rect screenRect() const {
            return Rect{origin.x, origin.y, origin.x + layout.size.cx, origin.y + layout.size.cy};
        }
    };

    // beforeOpen runs before a popup's items are read, so the owner can
    // update check marks and grey states as the popup opens.
    MenuTracker(MenuMetrics metrics, MenuMeasure measure, Size screen,
                std::function<void(MenuH popup, int position)> beforeOpen = {});

    // Menu-bar tracking. barItems are the bar items' screen rectangles (from
    // layoutMenuBar). item -1 only lights the first item (Alt, F10); otherwise
    // that item's popup opens (a click; dropFirst lights its first item).
    void startBar(MenuH bar, std::vector<Rect> barItems, int item, bool dropFirst);
    // A popup opened at a point with the alignment flags.
    void startPopup(MenuH popup, Point at, std::uint32_t flags);

    void pointerMove(Point p);
    void pointerDown(Point p);
    void pointerUp(Point p);
    void key(std::uint32_t virtualKey);
    void character(char c);  // mnemonics
    void cancel() { finish(0); }

    bool done() const { return done_; }
    std::uint32_t chosen() const { return chosen_; }  // 0 when cancelled
    const std::vector<Level>& levels() const { return levels_; }
    bool barMode() const { return bar_ != kNoHandle; }
    int barHot() const { return barHot_; }
    bool barDropped() const { return barMode() && !levels_.empty(); }
    MenuH barMenu() const { return bar_; }

private:
    void openLevel(MenuH menu, int positionInParent, Point at, std::uint32_t flags, Rect avoid);
    void openSubmenuOf(std::size_t level, bool lightFirst);
    void dropBar(int item, bool lightFirst);
    void closeFrom(std::size_t level);
    void activate(std::size_t level, int item, bool lightFirstOfSub);
    void moveBar(int step);
    int levelAt(Point p) const;
    void finish(std::uint32_t id);

    MenuMetrics metrics_;
    MenuMeasure measure_;
    Size screen_;
    std::function<void(MenuH, int)> beforeOpen_;
    MenuH bar_ = kNoHandle;
    std::vector<MenuItemInfo> barInfo_;
    std::vector<Rect> barItems_;
    int barHot_ = -1;
    bool pressedOnOpenBarItem_ = false;
    std::vector<Level> levels_;
    bool done_ = false;
    std::uint32_t chosen_ = 0;
};

}  // namespace plat
