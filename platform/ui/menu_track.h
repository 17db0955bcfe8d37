// Opening menus: a popup tracked at a point, and the menu bar of a window
// opened by a click or from the keyboard. Both run a modal loop on the
// calling thread's queue until an item is chosen or the menu is left; other
// messages (paint, timers, posts) are handled meanwhile. The owner hears the
// menu loop's start and end, each popup's opening (so it can update its
// items) and, unless asked to return it, the chosen command as the command
// message.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/types.h"

namespace plat {

// Messages the owner receives, with the program's values.
inline constexpr std::uint32_t kMsgInitMenu = 0x0116;
inline constexpr std::uint32_t kMsgInitMenuPopup = 0x0117;
inline constexpr std::uint32_t kMsgEnterMenuLoop = 0x0211;
inline constexpr std::uint32_t kMsgExitMenuLoop = 0x0212;

// With kPopupReturnCommand: the chosen id, 0 when none. Otherwise non-zero
// when an item was chosen, its command posted to the owner. kPopupNoNotify
// keeps every notification from the owner.
int trackPopupMenu(MenuH menu, std::uint32_t flags, std::int32_t x, std::int32_t y, WindowH owner);
// Leaves the menu that is being tracked on this thread, as if cancelled.
bool endMenu();

// What the default window procedure does for menus: a press on the bar
// (hit code menu) opens its item; Alt pressed and released alone, or F10,
// sends the keyboard-menu system command to the top-level window; Alt with a
// letter sends it with the letter; the keyboard-menu command opens the bar.
// True when the message was a menu's (result then holds the answer).
bool defaultMenuHandling(WindowH window, std::uint32_t message, WParam wParam, LParam lParam, LResult& result);

// The steps of that handling: a press on the menu bar at a screen
// point opens the item there; the keyboard opens the bar with its first item
// lit (mnemonic 0: Alt or F10) or drops the item with that mnemonic (Alt+letter).
bool trackMenuBarClick(WindowH window, Point screen);
bool trackMenuBarKey(WindowH window, char mnemonic);
// The menu changed: the bar is drawn again at the next composition.
bool drawMenuBar(WindowH window);

// Screen geometry of a window's menu bar and of its items (empty when none).
Rect menuBarRect(WindowH window);
Rect menuBarItemRect(WindowH window, int position);

// ---- For tests.
// The next trackPopupMenu on any thread returns this id without waiting for
// input (0: cancelled), after the owner is told as usual. An id that is not
// an enabled command of the menu counts as nothing chosen.
void queuePopupChoice(std::uint32_t id);
struct TrackedPopup {
    MenuH menu = kNoHandle;
    std::uint32_t flags = 0;
    Point at;
    WindowH owner = kNoHandle;
    std::uint32_t chosen = 0;
};
// Popups tracked since the last call (the latest 256), oldest first.
std::vector<TrackedPopup> takeTrackedPopups();

// The open popups of the menu being tracked, for a test that clicks into
// them; call it on the tracking thread (from the opened hook).
struct OpenMenuLevel {
    MenuH menu = kNoHandle;
    WindowH window = kNoHandle;
    Rect rect;                 // screen
    std::vector<Rect> items;   // screen
    int hot = -1;
};
std::vector<OpenMenuLevel> openMenuLevels();
// Called from inside the tracking loop whenever a popup has opened and is
// drawn, so a test can inject the next pointer or key event there.
using MenuOpenedHook = void (*)(void* context);
void setMenuOpenedHook(MenuOpenedHook hook, void* context);

}  // namespace plat
