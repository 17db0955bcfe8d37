// Popup menus of the mixer routines.
#include "mixer/mixer_popup.h"

#include "app/input_state.h"
#include "app/main_window.h"
#include "platform/ui/cursor.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_layout.h"
#include "platform/ui/menu_track.h"

// Builds a popup menu piece by piece and runs it once. BeginMixerPopup creates the menu, the Add
// functions append rows while MixerPopup counts the current column, and TrackMixerPopupAt shows
// the menu, destroys it and returns the choice. A popup is therefore spent after one tracking, and
// a second call returns 0 at once.
MixerPopup BeginMixerPopup(std::int32_t columnSize) {
    return MixerPopup{plat::createPopupMenu(), 0, columnSize > 0 ? columnSize : 32};
}

void SetMixerPopupDefault(MixerPopup& popup, std::uint32_t id) { plat::setMenuDefaultItem(popup.menu, id, false); }

void AddMixerPopupItem(MixerPopup& popup, std::uint32_t id, std::string_view text, bool checked, bool grey,
                       bool newColumn) {
    std::uint32_t flags = plat::kMenuString;
    if (checked) flags |= plat::kMenuChecked;
    if (grey) flags |= plat::kMenuGrayed;
    // With a columnSize of 32 and plain items, the 33rd finds the count at 32, gets the break flag
    // and leaves the count at 1.
    if (newColumn || popup.itemsInColumn == popup.columnSize) {
        flags |= plat::kMenuBreak;
        popup.itemsInColumn = 0;
    }
    ++popup.itemsInColumn;
    plat::appendMenu(popup.menu, flags, id, text);
}

void AddMixerPopupSeparator(MixerPopup& popup) { plat::appendMenu(popup.menu, plat::kMenuSeparator, 0, ""); }

void AddMixerPopupSubmenu(MixerPopup& popup, MixerPopup& submenu, std::string_view text, bool grey) {
    std::uint32_t flags = plat::kMenuPopup;
    if (grey) flags |= plat::kMenuGrayed;
    ++popup.itemsInColumn;
    plat::appendMenu(popup.menu, flags, static_cast<std::uintptr_t>(submenu.menu), text);
    // The parent menu now destroys this one with itself; clearing the handle keeps a later
    // tracking call from destroying it again.
    submenu.menu = 0;
}

std::int32_t TrackMixerPopup(MixerPopup& popup, std::int32_t dx, std::int32_t dy) {
    plat::Point at{};
    plat::getCursorPos(at);
    return TrackMixerPopupAt(popup, plat::Point{at.x + dx, at.y + dy});
}

std::int32_t TrackMixerPopupAt(MixerPopup& popup, plat::Point at, std::uint32_t align, plat::WindowH owner) {
    if (popup.menu == 0) return 0;
    // Tracking blocks until the menu closes, and the Exploded and Wide mixers ignore button
    // presses while this is set.
    popupMenuOpen = 1;
    const int chosen =
        plat::trackPopupMenu(popup.menu, plat::kPopupReturnCommand | plat::kPopupNoNotify | align, at.x, at.y,
                                           owner != 0 ? owner : mainHwnd);
    popupMenuOpen = 0;
    plat::destroyMenu(popup.menu);
    popup.menu = 0;
    FlushMouseMessages();
    return chosen;
}
