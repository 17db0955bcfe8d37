// The MultiTrack's 30 locate points (four quick ones on the top bar, 26
// named ones in the locate menu) and the zero locate point that the clocks
// and rulers count from. A locate used during play restarts play there.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/skin_drawing.h"
#include "app/view_management.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_layout.h"
#include "platform/ui/menu_track.h"
#include "platform/ui/paint.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "plugins/module_hosts.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/undo.h"
#include "sync/control_track.h"
#include "sync/time_formats.h"
#include "views/multitrack/mt_internal.h"

// Holds the locate positions, their names and the zero point, and turns clicks, modifier keys and
// a popup menu into setting, jumping to, renaming and clearing them. A position of -1 marks a free
// slot throughout. The menu gives each item an id made of a base plus the locate's index; once the
// popup closes, the id is matched by range and handed to the functions that do the work. A jump
// moves the cursor when the engine is idle or editing is allowed while it runs, and otherwise acts
// only during MultiTrack play.
std::uint32_t zeroLocate = 0;
std::uint32_t displayZero = 0;
// All thirty values are written out because omitted elements would become 0, which is a valid
// position and not a free slot.
std::int32_t locatePositions[30] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
char locateNames[30][48] = {"Temp", "Temp", "Temp", "Temp"};

namespace {

constexpr std::int32_t kLocates = 30, kQuickLocates = 4;
// Each base is 100 above the last and takes an index of 0 to 29. The Clear submenu starts at index
// 4, so its items run from 15704 to 15729 and 15703 is left for Clear All.
constexpr std::int32_t kGoId = 15500, kRenameId = 15600, kClearId = 15700, kClearAllId = 15703, kSetId = 15800;
constexpr std::int32_t kLocateMenuZone = 23;

bool validIndex(std::int32_t i) { return i >= 0 && i < kLocates; }

// The caller must have checked the index. The name goes back to its default along with the
// position, so a cleared quick locate reads "Temp" again.
void clearOne(std::int32_t i) {
    locatePositions[i] = -1;
    std::snprintf(locateNames[i], sizeof locateNames[i], "%s", i < kQuickLocates ? "Temp" : "");
}

// Text after the tab goes into the menu's right-hand column. The number shown is the index plus
// one: index 4 named "Verse" gives "[Locate 05] - [position]", then "Verse" on the right.
void locateItemText(std::int32_t i, char* out, std::size_t size) {
    const bool hasName = locateNames[i][0] != '\0';
    if (locatePositions[i] == -1) {
        if (hasName) std::snprintf(out, size, "[Locate %02u] - \t%.47s", unsigned(i + 1), locateNames[i]);
        else std::snprintf(out, size, "[Locate %02u]", unsigned(i + 1));
        return;
    }
    char position[32];
    FormatPositionText(std::uint32_t(locatePositions[i]), position);
    if (hasName) std::snprintf(out, size, "[Locate %02u] - [%.31s]\t%.47s", unsigned(i + 1), position, locateNames[i]);
    else std::snprintf(out, size, "[Locate %02u] - [%s]", unsigned(i + 1), position);
}

// Locates 05 to 30 under one base id.
plat::MenuH namedLocatesMenu(std::int32_t baseId) {
    const plat::MenuH menu = plat::createPopupMenu();
    for (std::int32_t i = kQuickLocates; i < kLocates; ++i) {
        char text[128];
        locateItemText(i, text, sizeof text);
        plat::appendMenu(menu, plat::kMenuString, std::uintptr_t(baseId + i), text);
    }
    return menu;
}

// Both zero values move together here, and the displays are redrawn only after they are stored.
void zeroLocateChanged(std::uint32_t to) {
    zeroLocate = displayZero = to;
    ForceRedrawTimeDisplays();
    RedrawTimeRulers();
    sessionModified = 1;
    NotifyMidiZeroLocate(zeroLocate);
}

}  // namespace

// Passing -1 clears all the locates; other values outside 0 to 29 are ignored.
void ClearLocatePoints(std::int32_t which) {
    if (which == -1) {
        for (std::int32_t i = 0; i < kLocates; ++i) clearOne(i);
        return;
    }
    if (validIndex(which)) clearOne(which);
}

void RenameLocatePoint(std::int32_t index) {
    if (!validIndex(index)) return;
    // The shared textBuffer carries the present name into the prompt and the typed one back out. A
    // nonzero result returns before the name is touched.
    std::snprintf(textBuffer, sizeof textBuffer, "%s", locateNames[index]);
    if (PromptNearMouse(2, "Re-Name Locate...", "", 400, 80, 47, 0) != 0) return;
    std::snprintf(locateNames[index], sizeof locateNames[index], "%.47s", textBuffer);
}

void UseLocatePoint(std::int32_t index) {
    if (!validIndex(index)) return;
    // Shift is tested before Ctrl, so holding both sets the locate.
    if (IsKeyDown(std::int32_t(plat::kVkShift)) != 0) {
        locatePositions[index] = std::int32_t(mtCursor.cursor);
        // The position is already stored when the prompt opens, so cancelling the rename still
        // leaves the locate set.
        if (index >= kQuickLocates) RenameLocatePoint(index);
        sessionModified = 1;
        return;
    }
    if (IsKeyDown(std::int32_t(plat::kVkControl)) != 0) {
        ClearLocatePoints(index);
        sessionModified = 1;
        return;
    }
    const std::int32_t at = locatePositions[index];
    if (at == -1) return;
    if (engineRunning.load() == 0 || editWhileRunning != 0) {
        // An Alt-click marks the way from the old cursor to the locate.
        const bool marking = altTapPending != 0;
        // SetMarkIn reads the cursor, so it must run before the jump and SetMarkOut after it.
        // While idle with no zero-cross snapping, a cursor at 1000 and a locate at 5000 mark 1000
        // to 5000.
        if (marking) SetMarkIn();
        mtCursor.cursor = mtCursor.playStart = std::uint32_t(at);
        if (marking) {
            altTapPending = 0;
            SetMarkOut();
        }
        CenterMtViewOnCursor();
        ShowMtCursorJump();
        return;
    }
    // Any other running engine state ignores the locate.
    if (engineState.load() != kEngineMtPlay) return;
    StopEngineThen(kStopEndOfPlay, RestartPlayAt(at));
}

void ShowLocateMenu() {
    const plat::MenuH menu = plat::createPopupMenu();
    plat::appendMenu(menu, plat::kMenuPopup, std::uintptr_t(namedLocatesMenu(kSetId)), "Set\t{Shift-Click}");
    const plat::MenuH clear = namedLocatesMenu(kClearId);
    // These two go in by position, ahead of the locates already appended: Clear All first, then
    // the separator.
    plat::insertMenu(clear, 0, plat::kMenuByPosition | plat::kMenuString, kClearAllId, "Clear All");
    plat::insertMenu(clear, 1, plat::kMenuByPosition | plat::kMenuSeparator, 0, "");
    plat::appendMenu(menu, plat::kMenuPopup, std::uintptr_t(clear), "Clear\t{Ctrl-Click}");
    plat::appendMenu(menu, plat::kMenuPopup, std::uintptr_t(namedLocatesMenu(kRenameId)), "Rename");
    plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
    for (std::int32_t i = 0; i < kLocates; ++i) {
        char text[128];
        locateItemText(i, text, sizeof text);
        plat::appendMenu(menu, plat::kMenuString, std::uintptr_t(kGoId + i), text);
    }
    const plat::Rect& zone = mtViewRects[kLocateMenuZone];
    plat::Point at{zone.right + mtView.frameInsetX + 4, zone.bottom + titleBarHeight + 4};
    if (mtView.hwnd != 0) plat::clientToScreen(mtView.hwnd, at);
    popupMenuOpen = 1;
    // The chosen id comes back as the return value, and an id of 0 matches none of the branches
    // below.
    const std::int32_t id = plat::trackPopupMenu(menu, plat::kPopupReturnCommand, at.x, at.y, mainHwnd);
    popupMenuOpen = 0;
    plat::destroyMenu(menu);
    FlushMouseMessages();
    if (mtView.hwnd != 0) plat::updateWindow(mtView.hwnd);
    // Ranges are tested by base, so 15804 becomes index 4. latchedShift is raised first so that
    // Set goes through the same function as a Shift-click.
    if (id >= kSetId) {
        latchedShift = 1;
        UseLocatePoint(id - kSetId);
    } else if (id >= kGoId && id < kRenameId) {
        UseLocatePoint(id - kGoId);
    } else if (id >= kRenameId && id < kClearId) {
        // Clear All must be tested before the general clear range; otherwise 15703 would be taken
        // as index 3 and clear Locate 04 alone.
        RenameLocatePoint(id - kRenameId);
    } else if (id == kClearAllId) {
        ClearLocatePoints(-1);
    } else if (id >= kClearId) {
        ClearLocatePoints(id - kClearId);
    }
}

void SetZeroLocatePoint() {
    // The undo state is saved before the zero point changes, so it still holds the old one.
    SaveMtUndoState("_Set-Zero-Locate-Point", kUndoMidiModule);
    zeroLocateChanged(mtCursor.cursor);
}

void ClearZeroLocatePoint() {
    SaveMtUndoState("_Clear-Zero-Locate-Point", kUndoMidiModule);
    zeroLocateChanged(0);
}

// Converts stored positions between sample rates: going from 44100 to 48000, a locate at 88200
// moves to 96000. A rate of zero or an unchanged rate leaves everything alone.
void RescaleLocatePositions(std::uint32_t from, std::uint32_t to) {
    if (from == 0 || to == 0 || from == to) return;
    // Free slots are skipped because -1 cast to unsigned is 4294967295 and would be scaled as if
    // it were a position.
    for (std::int32_t& p : locatePositions)
        if (p != -1) p = std::int32_t(RescaleRounded(std::uint32_t(p), from, to));
    zeroLocate = RescaleRounded(zeroLocate, from, to);
    displayZero = RescaleRounded(displayZero, from, to);
}
