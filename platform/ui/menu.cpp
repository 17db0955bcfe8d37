// The menu model: item lists behind handles. One lock guards every menu, since
// menus are small and a command id is looked up across a whole tree at once.
#include "platform/ui/menu.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/base/errors.h"
#include "platform/base/handles.h"
#include "platform/ui/menu_paint.h"

namespace plat {
namespace {

// Stores each menu as an item list in which a submenu is just another handle, so walking a tree
// means looking up one handle after the other. Calls that work on items resolve the menu handle
// first, then take the one lock, find the item by position or command id, and read or change it in
// place. destroyMenu collects the handles of a tree under the lock and frees them after releasing
// it. The mutex is not recursive, so code that drops a submenu notes its handle and calls
// destroyMenu once its own lock scope has ended.
struct MenuObject : HandleObject {
    MenuH self = kNoHandle;
    bool bar = false;
    std::vector<MenuItemInfo> items;
};

std::mutex& menuLock() {
    static std::mutex* m = new std::mutex;  // menus may be destroyed during exit
    return *m;
}

// The shared pointer keeps the item list alive for the caller even if another thread destroys the
// menu before the caller gets the lock.
std::shared_ptr<MenuObject> menuOf(MenuH menu) {
    auto m = lookupAs<MenuObject>(menu, HandleKind::Menu);
    if (!m) setLastError(kErrorInvalidHandle);
    return m;
}

// makeItem stores only these two groups, so the lookup bit kMenuByPosition that travels in the
// same word never ends up in an item: 0x0411 is stored as 0x0011.
constexpr std::uint32_t kStateBits = kMenuGrayed | kMenuDisabled | kMenuChecked | kMenuHilite | kMenuDefault;
constexpr std::uint32_t kTypeBits = kMenuPopup | kMenuBarBreak | kMenuBreak | kMenuSeparator;

MenuItemInfo makeItem(std::uint32_t flags, std::uintptr_t idOrSubmenu, std::string_view text) {
    MenuItemInfo item;
    item.flags = flags & (kStateBits | kTypeBits);
    // A separator wins over kMenuPopup. Its id, submenu and text keep their defaults whatever was
    // passed, and the popup bit is cleared to agree with the empty submenu.
    if (flags & kMenuSeparator) {
        item.flags &= ~kMenuPopup;
        return item;
    }
    if (flags & kMenuPopup)
        item.submenu = MenuH(idOrSubmenu);
    else
        item.id = std::uint32_t(idOrSubmenu);
    item.text = std::string(text);
    return item;
}

// Where an item lives: by position in this menu, or by command id anywhere
// below it. Caller holds the menu lock.
struct ItemRef {
    std::shared_ptr<MenuObject> menu;
    std::size_t index = 0;
    explicit operator bool() const { return menu != nullptr; }
    // The reference points into the vector, so it is good only until the next insert or erase and
    // only under the lock.
    MenuItemInfo& item() const { return menu->items[index]; }
};

// Searches depth first in item order and returns the first match, so with a popup holding id 5
// ahead of a plain item 5, the one inside the popup is found. Submenu items themselves never match
// an id; they are reachable by position only.
ItemRef findById(const std::shared_ptr<MenuObject>& m, std::uint32_t id, int depth) {
    if (depth > 16) return {};  // a menu that holds itself must not hang us
    for (std::size_t i = 0; i < m->items.size(); ++i) {
        const MenuItemInfo& it = m->items[i];
        if (it.submenu != kNoHandle) {
            // A submenu handle that no longer resolves is passed over and the search goes on with
            // the next item.
            if (auto sub = lookupAs<MenuObject>(it.submenu, HandleKind::Menu))
                if (ItemRef r = findById(sub, id, depth + 1)) return r;
        } else if (!it.separator() && it.id == id) {
            return {m, i};
        }
    }
    return {};
}

// With kMenuByPosition the number is an index into this menu alone; otherwise it is a command id
// looked up through the whole tree.
ItemRef findItem(const std::shared_ptr<MenuObject>& m, std::uint32_t item, std::uint32_t flags) {
    if (flags & kMenuByPosition) {
        if (item >= m->items.size()) return {};
        return {m, item};
    }
    return findById(m, item, 0);
}

void collectSubmenus(MenuH menu, std::vector<MenuH>& out, int depth) {
    if (depth > 16) return;
    auto m = lookupAs<MenuObject>(menu, HandleKind::Menu);
    // The check against out enters a submenu once even if two items hold it or the menus form a
    // loop, so destroyMenu frees each handle once.
    if (!m || std::find(out.begin(), out.end(), menu) != out.end()) return;
    out.push_back(menu);
    for (const MenuItemInfo& it : m->items)
        if (it.submenu != kNoHandle) collectSubmenus(it.submenu, out, depth + 1);
}

MenuH newMenu(bool bar) {
    auto m = std::make_shared<MenuObject>();
    m->bar = bar;
    MenuH h = allocHandle(HandleKind::Menu, m);
    if (h == kNoHandle) setLastError(kErrorNotEnoughMemory);
    // Searches end at an object, not a handle; self lets findMenuCommand hand the handle back.
    m->self = h;  // nobody holds the handle yet
    return h;
}

bool removeItem(MenuH menu, std::uint32_t position, std::uint32_t flags, bool destroySubmenu) {
    auto m = menuOf(menu);
    if (!m) return false;
    MenuH sub = kNoHandle;
    {
        std::lock_guard guard(menuLock());
        ItemRef r = findItem(m, position, flags);
        if (!r) {
            setLastError(kErrorInvalidParameter);
            return false;
        }
        // Must be read before the erase, which destroys the item that holds it.
        sub = r.item().submenu;
        r.menu->items.erase(r.menu->items.begin() + std::ptrdiff_t(r.index));
    }
    if (destroySubmenu && sub != kNoHandle) destroyMenu(sub);
    return true;
}

}  // namespace

MenuH createMenu() {
    // The first menu bar brings the painter that draws bars into the screen.
    installMenuBarPainter();
    return newMenu(true);
}
MenuH createPopupMenu() { return newMenu(false); }

// Items of other menus that refer to a destroyed menu are left as they are; only the collected
// handles are freed.
bool destroyMenu(MenuH menu) {
    if (!menuOf(menu)) return false;
    std::vector<MenuH> all;
    {
        std::lock_guard guard(menuLock());
        collectSubmenus(menu, all, 0);
    }
    for (MenuH h : all) freeHandle(h);
    return true;
}

bool isMenu(MenuH menu) { return handleKind(menu) == HandleKind::Menu; }

bool isMenuBar(MenuH menu) {
    auto m = menuOf(menu);
    return m && m->bar;
}

bool appendMenu(MenuH menu, std::uint32_t flags, std::uintptr_t idOrSubmenu, std::string_view text) {
    // kMenuNoItem is the largest 32-bit value, so insertMenu clamps it to the item count: with
    // three items the new one goes in at index 3.
    return insertMenu(menu, kMenuNoItem, flags | kMenuByPosition, idOrSubmenu, text);
}

bool insertMenu(MenuH menu, std::uint32_t position, std::uint32_t flags, std::uintptr_t idOrSubmenu,
                std::string_view text) {
    auto m = menuOf(menu);
    if (!m) return false;
    // A separator is exempt because makeItem ignores its submenu argument.
    if ((flags & kMenuPopup) && !(flags & kMenuSeparator) && !isMenu(MenuH(idOrSubmenu))) {
        setLastError(kErrorInvalidHandle);
        return false;
    }
    MenuItemInfo item = makeItem(flags, idOrSubmenu, text);
    std::lock_guard guard(menuLock());
    if (flags & kMenuByPosition) {
        std::size_t at = std::min<std::size_t>(position, m->items.size());
        m->items.insert(m->items.begin() + std::ptrdiff_t(at), std::move(item));
        return true;
    }
    ItemRef r = findById(m, position, 0);
    if (!r) {  // an unknown id appends, so a table built in order still comes out whole
        m->items.push_back(std::move(item));
        return true;
    }
    // The id may have been found in a nested menu, so the item goes into that menu, not
    // necessarily into the one passed in.
    r.menu->items.insert(r.menu->items.begin() + std::ptrdiff_t(r.index), std::move(item));
    return true;
}

bool modifyMenu(MenuH menu, std::uint32_t position, std::uint32_t flags, std::uintptr_t idOrSubmenu,
                std::string_view text) {
    auto m = menuOf(menu);
    if (!m) return false;
    if ((flags & kMenuPopup) && !(flags & kMenuSeparator) && !isMenu(MenuH(idOrSubmenu))) {
        setLastError(kErrorInvalidHandle);
        return false;
    }
    MenuH dropped = kNoHandle;
    {
        std::lock_guard guard(menuLock());
        ItemRef r = findItem(m, position, flags);
        if (!r) {
            setLastError(kErrorInvalidParameter);
            return false;
        }
        MenuItemInfo next = makeItem(flags, idOrSubmenu, text);
        // Passing the same submenu handle again keeps that submenu. An item holding A that is
        // changed to hold B, or to a plain command, marks A for destruction.
        if (r.item().submenu != next.submenu) dropped = r.item().submenu;
        // The whole item is replaced, so a check mark or grey state missing from flags is lost.
        r.item() = std::move(next);
    }
    if (dropped != kNoHandle) destroyMenu(dropped);
    return true;
}

bool deleteMenu(MenuH menu, std::uint32_t position, std::uint32_t flags) {
    return removeItem(menu, position, flags, true);
}

bool removeMenu(MenuH menu, std::uint32_t position, std::uint32_t flags) {
    return removeItem(menu, position, flags, false);
}

// Sets the state bits of mask to those in flags; the previous bits, or kMenuNoItem.
static std::uint32_t changeItemState(MenuH menu, std::uint32_t item, std::uint32_t flags, std::uint32_t mask) {
    auto m = menuOf(menu);
    if (!m) return kMenuNoItem;
    std::lock_guard guard(menuLock());
    ItemRef r = findItem(m, item, flags);
    if (!r) return kMenuNoItem;
    std::uint32_t previous = r.item().flags & mask;
    // Bits outside mask survive: for an item with 0x0009, enableMenuItem with kMenuEnabled returns
    // 0x0001 and leaves 0x0008, still checked.
    r.item().flags = (r.item().flags & ~mask) | (flags & mask);
    return previous;
}

std::uint32_t checkMenuItem(MenuH menu, std::uint32_t item, std::uint32_t flags) {
    return changeItemState(menu, item, flags, kMenuChecked);
}

std::uint32_t enableMenuItem(MenuH menu, std::uint32_t item, std::uint32_t flags) {
    return changeItemState(menu, item, flags, kMenuGrayed | kMenuDisabled);
}

bool setMenuDefaultItem(MenuH menu, std::uint32_t item, bool byPosition) {
    auto m = menuOf(menu);
    if (!m) return false;
    std::lock_guard guard(menuLock());
    // One past the last index stands for no target. It makes the final loop clear every default
    // bit for kMenuNoItem, and it exposes an id that was not found.
    std::size_t target = m->items.size();
    if (item != kMenuNoItem) {
        if (byPosition) {
            target = item;
        } else {
            // Looks in this menu only, unlike findById, because the default belongs to a single
            // menu.
            for (std::size_t i = 0; i < m->items.size(); ++i)
                if (m->items[i].submenu == kNoHandle && !m->items[i].separator() && m->items[i].id == item) {
                    target = i;
                    break;
                }
        }
        if (target >= m->items.size()) {
            setLastError(kErrorInvalidParameter);
            return false;
        }
    }
    for (std::size_t i = 0; i < m->items.size(); ++i) {
        if (i == target)
            m->items[i].flags |= kMenuDefault;
        else
            m->items[i].flags &= ~kMenuDefault;
    }
    return true;
}

// Reports the first item that carries the bit. If that is a submenu item, asking by id gives 0,
// since submenu items have no id.
std::uint32_t getMenuDefaultItem(MenuH menu, bool byPosition) {
    auto m = menuOf(menu);
    if (!m) return kMenuNoItem;
    std::lock_guard guard(menuLock());
    for (std::size_t i = 0; i < m->items.size(); ++i)
        if (m->items[i].isDefault()) return byPosition ? std::uint32_t(i) : m->items[i].id;
    return kMenuNoItem;
}

std::uint32_t getMenuState(MenuH menu, std::uint32_t item, std::uint32_t flags) {
    auto m = menuOf(menu);
    if (!m) return kMenuNoItem;
    std::lock_guard guard(menuLock());
    ItemRef r = findItem(m, item, flags);
    if (!r) return kMenuNoItem;
    std::uint32_t state = r.item().flags;
    if (r.item().submenu != kNoHandle) {
        auto sub = lookupAs<MenuObject>(r.item().submenu, HandleKind::Menu);
        std::uint32_t count = sub ? std::uint32_t(std::min<std::size_t>(sub->items.size(), 255)) : 0;
        // The count takes bits 8 to 15, so it is capped at 255 and the flags above the low byte
        // are dropped, kMenuDefault among them. A grayed popup with three items gives 0x0311.
        state = (state & 0xFF) | (count << 8);
    }
    return state;
}

int getMenuItemCount(MenuH menu) {
    auto m = menuOf(menu);
    if (!m) return -1;
    std::lock_guard guard(menuLock());
    return int(m->items.size());
}

std::uint32_t getMenuItemId(MenuH menu, int position) {
    auto m = menuOf(menu);
    if (!m) return kMenuNoItem;
    std::lock_guard guard(menuLock());
    if (position < 0 || std::size_t(position) >= m->items.size()) return kMenuNoItem;
    const MenuItemInfo& it = m->items[std::size_t(position)];
    return it.submenu != kNoHandle ? kMenuNoItem : it.id;
}

MenuH getSubMenu(MenuH menu, int position) {
    auto m = menuOf(menu);
    if (!m) return kNoHandle;
    std::lock_guard guard(menuLock());
    if (position < 0 || std::size_t(position) >= m->items.size()) return kNoHandle;
    return m->items[std::size_t(position)].submenu;
}

std::string getMenuText(MenuH menu, std::uint32_t item, std::uint32_t flags) {
    auto m = menuOf(menu);
    if (!m) return {};
    std::lock_guard guard(menuLock());
    ItemRef r = findItem(m, item, flags);
    return r ? r.item().text : std::string();
}

int getMenuString(MenuH menu, std::uint32_t item, char* buffer, int size, std::uint32_t flags) {
    std::string text = getMenuText(menu, item, flags);
    // Without a usable buffer nothing is written and the full length is returned, so a caller can
    // size its buffer as that plus one. With size 3, "Open" is copied as "Op" and 2 is returned.
    if (!buffer || size <= 0) return int(text.size());
    std::size_t n = std::min<std::size_t>(text.size(), std::size_t(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return int(n);
}

// Returns a copy, so the caller can go through the items without the lock; later changes to the
// menu do not show in it.
std::vector<MenuItemInfo> menuItems(MenuH menu) {
    auto m = menuOf(menu);
    if (!m) return {};
    std::lock_guard guard(menuLock());
    return m->items;
}

// holder and position are written only on success.
bool findMenuCommand(MenuH menu, std::uint32_t id, MenuH& holder, int& position) {
    auto m = menuOf(menu);
    if (!m) return false;
    std::lock_guard guard(menuLock());
    ItemRef r = findById(m, id, 0);
    if (!r) return false;
    holder = r.menu->self;
    position = int(r.index);
    return true;
}

// "&Save\tCtrl+S" gives label "Save", shortcut "Ctrl+S", mnemonic 's' at index 0. "A && B" gives
// "A & B" without a mnemonic.
MenuText parseMenuText(std::string_view text) {
    MenuText out;
    std::size_t tab = text.find('\t');
    std::string_view left = text.substr(0, tab);
    if (tab != std::string_view::npos) out.shortcut = std::string(text.substr(tab + 1));
    for (std::size_t i = 0; i < left.size(); ++i) {
        char c = left[i];
        // An ampersand takes the next character with it, and a lone one at the end is dropped.
        if (c == '&' && i + 1 < left.size()) {
            ++i;
            if (left[i] != '&' && out.mnemonicIndex < 0) {
                // The letter is not in the label yet, so the label's current length is the index
                // it will get.
                out.mnemonicIndex = int(out.label.size());
                out.mnemonic = char(std::tolower(static_cast<unsigned char>(left[i])));
            }
            out.label.push_back(left[i]);
        } else if (c != '&') {
            out.label.push_back(c);
        }
    }
    return out;
}

}  // namespace plat
