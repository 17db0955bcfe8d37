// Menus: menu bars and popup menus behind 32-bit handles. A menu is a list of
// items (command, separator or submenu) with their state bits; the program
// builds its menu tables with these routines, changes check marks and grey
// states by command id as settings change, and reads them back. Tracking
// (opening a popup and choosing) lives in menu_track.h; geometry in
// menu_layout.h. The flag values are the ones the program's tables use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"

namespace plat {

// Item type and state bits, as passed to append/insert/modify and returned by
// getMenuState.
inline constexpr std::uint32_t kMenuString = 0x0000;
inline constexpr std::uint32_t kMenuEnabled = 0x0000;
inline constexpr std::uint32_t kMenuUnchecked = 0x0000;
inline constexpr std::uint32_t kMenuByCommand = 0x0000;
inline constexpr std::uint32_t kMenuGrayed = 0x0001;
inline constexpr std::uint32_t kMenuDisabled = 0x0002;
inline constexpr std::uint32_t kMenuChecked = 0x0008;
inline constexpr std::uint32_t kMenuPopup = 0x0010;
inline constexpr std::uint32_t kMenuBarBreak = 0x0020;  // new column, with a divider line
inline constexpr std::uint32_t kMenuBreak = 0x0040;     // new column
inline constexpr std::uint32_t kMenuHilite = 0x0080;
inline constexpr std::uint32_t kMenuByPosition = 0x0400;
inline constexpr std::uint32_t kMenuSeparator = 0x0800;
inline constexpr std::uint32_t kMenuDefault = 0x1000;   // drawn bold

// What the query routines return for "no such item".
inline constexpr std::uint32_t kMenuNoItem = 0xFFFFFFFFu;

MenuH createMenu();       // a menu bar
MenuH createPopupMenu();  // a popup (also a submenu)
// Destroys the menu and every submenu it holds.
bool destroyMenu(MenuH menu);
bool isMenu(MenuH menu);

// idOrSubmenu is the command id, or the submenu handle with kMenuPopup.
// Text is ignored for separators.
bool appendMenu(MenuH menu, std::uint32_t flags, std::uintptr_t idOrSubmenu, std::string_view text);
// Inserts before the item named by position (kMenuByPosition) or by command
// id; a position past the end appends.
bool insertMenu(MenuH menu, std::uint32_t position, std::uint32_t flags, std::uintptr_t idOrSubmenu,
                std::string_view text);
// Replaces the item's type, state, id and text. A submenu that the item held
// and no longer holds is destroyed.
bool modifyMenu(MenuH menu, std::uint32_t position, std::uint32_t flags, std::uintptr_t idOrSubmenu,
                std::string_view text);
// Removes the item; deleteMenu also destroys its submenu, removeMenu keeps it.
bool deleteMenu(MenuH menu, std::uint32_t position, std::uint32_t flags);
bool removeMenu(MenuH menu, std::uint32_t position, std::uint32_t flags);

// By command id the search descends into submenus. Both return the previous
// state bits (kMenuChecked; kMenuGrayed|kMenuDisabled), or kMenuNoItem.
std::uint32_t checkMenuItem(MenuH menu, std::uint32_t item, std::uint32_t flags);
std::uint32_t enableMenuItem(MenuH menu, std::uint32_t item, std::uint32_t flags);
// One default item per menu; kMenuNoItem clears it.
bool setMenuDefaultItem(MenuH menu, std::uint32_t item, bool byPosition);
// The default item's id (or position), kMenuNoItem when none.
std::uint32_t getMenuDefaultItem(MenuH menu, bool byPosition);

// State and type bits of the item; for a submenu item the high byte holds its
// item count. kMenuNoItem when there is no such item.
std::uint32_t getMenuState(MenuH menu, std::uint32_t item, std::uint32_t flags);
int getMenuItemCount(MenuH menu);  // -1 for a bad handle
// Command id at a position; kMenuNoItem for a submenu item or a bad position.
std::uint32_t getMenuItemId(MenuH menu, int position);
MenuH getSubMenu(MenuH menu, int position);
// The item text with its "&" and "\t" as given; "" when there is no such item.
std::string getMenuText(MenuH menu, std::uint32_t item, std::uint32_t flags);
// Copies the text as the program's char buffers want it: at most size - 1
// characters and a NUL; returns the characters copied (0 for no item).
int getMenuString(MenuH menu, std::uint32_t item, char* buffer, int size, std::uint32_t flags);

// Everything about one item, for painting, tracking and tests.
struct MenuItemInfo {
    std::uint32_t flags = 0;  // type and state bits; kMenuPopup for a submenu
    std::uint32_t id = 0;     // 0 for separators and submenus
    MenuH submenu = kNoHandle;
    std::string text;

    bool separator() const { return (flags & kMenuSeparator) != 0; }
    bool grayed() const { return (flags & (kMenuGrayed | kMenuDisabled)) != 0; }
    bool checked() const { return (flags & kMenuChecked) != 0; }
    bool isDefault() const { return (flags & kMenuDefault) != 0; }
    bool breaksColumn() const { return (flags & (kMenuBreak | kMenuBarBreak)) != 0; }
};
std::vector<MenuItemInfo> menuItems(MenuH menu);
bool isMenuBar(MenuH menu);

// Finds a command anywhere in the menu tree: the menu that holds it and its
// position there. False when absent.
bool findMenuCommand(MenuH menu, std::uint32_t id, MenuH& holder, int& position);

// An item's text split as it is shown: the label without mnemonic marks, the
// right-hand part after the first tab, and the underlined letter.
struct MenuText {
    std::string label;
    std::string shortcut;
    int mnemonicIndex = -1;  // index into label, -1 without a mnemonic
    char mnemonic = 0;       // lower case, 0 without
};
MenuText parseMenuText(std::string_view text);

}  // namespace plat
