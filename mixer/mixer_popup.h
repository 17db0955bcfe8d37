// The mixer's popup menus: tracked at the mouse, returning the chosen id, with
// a new column after every 32 items.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/base/types.h"

struct MixerPopup {
    plat::MenuH menu = 0;
    std::int32_t itemsInColumn = 0;
    std::int32_t columnSize = 32;
};
MixerPopup BeginMixerPopup(std::int32_t columnSize = 32);
// Items (not separators) start a new column once a column is full.
void AddMixerPopupItem(MixerPopup& popup, std::uint32_t id, std::string_view text, bool checked = false,
                       bool grey = false, bool newColumn = false);
void AddMixerPopupSeparator(MixerPopup& popup);
// The bold item, by id.
void SetMixerPopupDefault(MixerPopup& popup, std::uint32_t id);
// The submenu belongs to the popup from here on.
void AddMixerPopupSubmenu(MixerPopup& popup, MixerPopup& submenu, std::string_view text, bool grey = false);
// The chosen id, 0 when none; the menu is destroyed and mouse messages flushed.
std::int32_t TrackMixerPopup(MixerPopup& popup, std::int32_t dx, std::int32_t dy);
// The same at a screen point; align is the platform's popup alignment flag;
// owner 0 is the main window.
std::int32_t TrackMixerPopupAt(MixerPopup& popup, plat::Point at, std::uint32_t align = 0, plat::WindowH owner = 0);
