// Select groups of MultiTrack entries (a bit each in an entry's selectGroups
// word) and region groups of the Regions list (a bit each in a region's
// groupMask): their popups, recall, membership, clearing and names. The used
// masks are not saved; they are rebuilt from the entries and regions.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/preferences.h"
#include "platform/controls/control_messages.h"
#include "platform/ui/menu.h"
#include "platform/ui/send_post.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "session/mt_edit_frame.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/text_fields.h"
#include "views/list_views.h"
#include "views/multitrack.h"

// Keeps group membership as bits in entries and regions, and drives it from two popup menus.
// Opening a menu first rebuilds the used mask, then builds the items from that mask and the names,
// and passes the chosen id to a Run function that turns it back into a command and a group number.
// Select groups are numbered 0 to 29 and use the bit of that number; region groups are numbered 1
// to 30 and use the bit one lower, with 0 standing for all regions. Commands that change
// membership update the used mask themselves and set sessionModified.
std::uint32_t usedSelectGroupMask{};
// Bit g - 1 is set when some region belongs to group g. Regions whose groupMask is all ones are
// not counted when it is rebuilt.
std::uint32_t usedRegionGroupMask{};

namespace {

// Bases of the command ids: a group number is added to the base, so a block must stay wider than
// the 30 groups and the bases must keep their order for RunSelectGroupCommand.
constexpr std::uint32_t kRecallSelect = 13000, kAddSelect = 13100, kRemoveSelect = 13200, kClearSelect = 13300,
                        kRenameSelect = 13400, kOrphanAutomation = 13500, kAssociate = 13502;
// Here the bare base is a command of its own in two blocks: 15000 shows all regions and 15300
// clears all groups.
constexpr std::uint32_t kShowRegionGroup = 15000, kAddRegion = 15100, kRemoveRegion = 15200, kClearRegion = 15300,
                        kRenameRegion = 15400;

bool requireSelectMode() {
    if (selectMode != 0) return true;
    ShowWarning("Select Mode Is Not Currently Active!");
    return false;
}

// Every entry of the current layers of the input rows, in display order.
template <typename F>
void forEachCurrentEntry(F&& f) {
    for (std::int32_t row = 0; row < kMtTrackCount; ++row) {
        // Rows that are not input rows are passed over, so their entries take no part in select
        // groups.
        if (!IsInputRow(row)) continue;
        const std::int32_t track = MtRowTrack(row), layer = MtRowLayer(row);
        // A null list counts as empty. The callback gets the entry itself, not a copy, so it can
        // change bits and selection in place.
        for (std::int32_t i = 0; mtEntryLists[layer][track] && i < mtEntryCount[layer][track]; ++i)
            f(row, track, i, mtEntryLists[layer][track][i]);
    }
}

// The label counts from 1, while from shifts both the name index and the id. With from 1, the
// first item reads "Group 01", shows names[1] and has id first + 1; with from 0 it shows names[0]
// and has id first.
plat::MenuH groupSubmenu(std::uint32_t first, const char (*names)[48], std::int32_t count, std::int32_t from) {
    const plat::MenuH menu = plat::createPopupMenu();
    for (std::int32_t k = 0; k < count; ++k) {
        char text[80];
        // The precision of 47 stops the read inside the 48-byte name even if it has no terminator,
        // and the longest label still fits in text.
        std::snprintf(text, sizeof text, "Group %02d: %.*s", k + 1, 47, names[k + from]);
        plat::appendMenu(menu, plat::kMenuString, first + std::uint32_t(k + from), text);
    }
    return menu;
}

// Edits the name through the shared textBuffer. Returns 0 once the new name is stored and 1 when
// the prompt gives a nonzero result, in which case name and sessionModified are unchanged.
std::int32_t askName(const char* title, char (&name)[48]) {
    CopyTextField(textBuffer, sizeof textBuffer, name, sizeof name);
    if (PromptAtMouse(title, "", 360, 80, 47, 0) != 0) return 1;
    CopyTextField(name, sizeof name, textBuffer, sizeof textBuffer);
    sessionModified = 1;
    return 0;
}

// Tells whether an index taken from the list still points at a live region record. The sign is
// tested before the cast, since a negative index would turn into a huge unsigned one.
bool validRegion(std::int32_t r) {
    return regionTable && r >= 0 && std::uint32_t(r) < regionCapacity && regionTable[r].state == kStateRegion;
}

}  // namespace

// --- select groups ---

void UpdateUsedSelectGroupMask() {
    // Only entries on the current layers of input rows count, so a group held solely by entries on
    // another layer reads as unused.
    usedSelectGroupMask = 0;
    forEachCurrentEntry([](std::int32_t, std::int32_t, std::int32_t, const MtEntry& e) { usedSelectGroupMask |= e.selectGroups; });
}

// The range test comes before the shift, so numbers outside 0 to 29 give 0. The answer is only as
// fresh as the last update of the mask.
std::int32_t IsSelectGroupUsed(std::int32_t k) {
    return k >= 0 && k < 30 && (usedSelectGroupMask >> k & 1) != 0 ? 1 : 0;
}

void RecallSelectGroup(std::int32_t k) {
    if (!requireSelectMode()) return;
    // Recalling the group that is already current does nothing. The used test also limits k to 0
    // to 29, which the shift in the walk below relies on.
    if (k == currentSelectGroup || IsSelectGroupUsed(k) == 0) return;
    // With Shift held the old selection stays and the group is added to it.
    if (IsKeyDown(plat::kVkShift) == 0) DeselectAllMtEntries(1);
    // The old key entry must be dropped before the walk, which takes a keyEntryRow of -1 to mean
    // that none has been chosen yet.
    ForgetKeyEntry();
    anchorPosition = lastSelectedStart = 0;
    anchorRow = 0;
    forEachCurrentEntry([k](std::int32_t row, std::int32_t track, std::int32_t i, MtEntry& e) {
        if ((e.selectGroups >> k & 1) == 0) return;
        e.selected = 1;
        DrawMtEntry(row, track, i, 1);
        // The first member in display order becomes the key entry and the anchor. Later members
        // are already selected and drawn at this point and need nothing more.
        if (keyEntryRow != -1) return;
        keyEntryStart = e.start;
        keyEntryEnd = e.end;
        keyEntryOffset = e.offset;
        keyEntryRow = row;
        anchorPosition = lastSelectedStart = e.start;
        anchorRow = row;
    });
    currentSelectGroup = k;
}

void AddSelectedToSelectGroup(std::int32_t k) {
    if (!requireSelectMode() || k < 0 || k >= 30) return;
    bool any = false;
    forEachCurrentEntry([&](std::int32_t, std::int32_t, std::int32_t, MtEntry& e) {
        if (e.selected == 0) return;
        e.selectGroups |= 1u << k;
        any = true;
    });
    if (!any) {
        ShowWarning("No MT Entries Currently Selected!");
        return;
    }
    // Adding a bit cannot empty another group, so the mask is extended without a rebuild.
    usedSelectGroupMask |= 1u << k;
    sessionModified = 1;
}

void RemoveSelectedFromSelectGroup(std::int32_t k) {
    if (!requireSelectMode() || k < 0 || k >= 30) return;
    bool any = false;
    forEachCurrentEntry([&](std::int32_t, std::int32_t, std::int32_t, MtEntry& e) {
        if (e.selected == 0) return;
        e.selectGroups &= ~(1u << k);
        any = true;
    });
    if (!any) {
        ShowWarning("No MT Entries Currently Selected!");
        return;
    }
    // An entry that was not selected may still hold the bit, so the mask is rebuilt. If two
    // entries are in group 3 and one is removed, bit 3 must stay set.
    UpdateUsedSelectGroupMask();
    sessionModified = 1;
}

// Works on selected and unselected entries alike and does not need Select Mode. Entries outside
// the current layers keep their bit.
void ClearSelectGroup(std::int32_t k) {
    if (k < 0 || k >= 30) return;
    forEachCurrentEntry([k](std::int32_t, std::int32_t, std::int32_t, MtEntry& e) { e.selectGroups &= ~(1u << k); });
    // The walk above covers the same entries as UpdateUsedSelectGroupMask, so the bit can be
    // dropped directly.
    usedSelectGroupMask &= ~(1u << k);
    sessionModified = 1;
}

void RenameSelectGroup(std::int32_t k) {
    // The range test guards the index into selectGroupNames. The result of askName is not needed,
    // because the names are read again when the menu is next built.
    if (k >= 0 && k < 30) askName("Re-Name Select Group...", selectGroupNames[k]);
}

void AssociateSelectedInRegionsView() {
    if (!requireSelectMode()) return;
    // An index of -1 applies the message to all lines, so the list is deselected first and ends up
    // with just the regions of the selected entries. This happens even if no entry turns out to be
    // selected.
    plat::sendMessage(regionsView.listHwnd, plat::kListSetSel, 0, plat::LParam(-1));
    bool any = false;
    forEachCurrentEntry([&](std::int32_t, std::int32_t, std::int32_t, MtEntry& e) {
        if (e.selected == 0) return;
        AddRegionToListSelection(e.region);
        any = true;
    });
    if (!any) ShowWarning("No MT Entries Currently Selected!");
}

// Reads usedSelectGroupMask as it stands, so the mask must be updated before the call.
plat::MenuH BuildSelectGroupMenu() {
    const plat::MenuH menu = plat::createPopupMenu();
    plat::appendMenu(menu, plat::kMenuPopup, groupSubmenu(kAddSelect, selectGroupNames, 30, 0), "Add Selected To");
    plat::appendMenu(menu, plat::kMenuPopup, groupSubmenu(kRemoveSelect, selectGroupNames, 30, 0), "Remove Selected From");
    plat::appendMenu(menu, plat::kMenuPopup, groupSubmenu(kClearSelect, selectGroupNames, 30, 0), "Clear All From");
    plat::appendMenu(menu, plat::kMenuPopup, groupSubmenu(kRenameSelect, selectGroupNames, 30, 0), "Rename");
    plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
    plat::appendMenu(menu, prefs.includeOrphanAutomation != 0 ? plat::kMenuChecked : plat::kMenuString, kOrphanAutomation,
                     "Include Orphan Automation");
    plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
    plat::appendMenu(menu, plat::kMenuString, kAssociate, "Associate Selected In Regions View");
    plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
    for (std::int32_t k = 0; k < 30; ++k) {
        char text[80];
        if (selectGroupNames[k][0] == '\0') std::snprintf(text, sizeof text, "[Group %02d]", k + 1);
        else std::snprintf(text, sizeof text, "[Group %02d] - %.*s", k + 1, 47, selectGroupNames[k]);
        // The used test comes first: a current group that has lost its entries is grayed, not
        // checked.
        const std::uint32_t flags = IsSelectGroupUsed(k) == 0 ? plat::kMenuGrayed | plat::kMenuDisabled
                                    : k == currentSelectGroup ? plat::kMenuChecked
                                                              : plat::kMenuString;
        plat::appendMenu(menu, flags, kRecallSelect + std::uint32_t(k), text);
    }
    return menu;
}

void RunSelectGroupCommand(std::int32_t id) {
    // Zero and negative ids end here. Without this, a negative id would become a huge unsigned
    // number and run the kAssociate branch.
    if (id <= 0) return;
    const std::uint32_t c = std::uint32_t(id);
    // The bases are tested from the highest down, so the first match is the right block. Id 13205
    // fails the tests down to 13300, passes 13200 and removes the selected entries from group 5.
    if (c >= kAssociate) AssociateSelectedInRegionsView();
    else if (c >= kOrphanAutomation) prefs.includeOrphanAutomation = prefs.includeOrphanAutomation != 0 ? 0 : 1;
    else if (c >= kRenameSelect) RenameSelectGroup(id - std::int32_t(kRenameSelect));
    else if (c >= kClearSelect) ClearSelectGroup(id - std::int32_t(kClearSelect));
    else if (c >= kRemoveSelect) RemoveSelectedFromSelectGroup(id - std::int32_t(kRemoveSelect));
    else if (c >= kAddSelect) AddSelectedToSelectGroup(id - std::int32_t(kAddSelect));
    else if (c >= kRecallSelect) RecallSelectGroup(id - std::int32_t(kRecallSelect));
}

void ShowSelectGroupMenu() {
    // The mask must be rebuilt before the menu is built, as entries or current layers may have
    // changed since the last time.
    UpdateUsedSelectGroupMask();
    RunSelectGroupCommand(TrackPopupAtMouse(BuildSelectGroupMenu(), 0));
}

// --- region groups ---

void UpdateUsedRegionGroupMask() {
    usedRegionGroupMask = 0;
    // The walk stops at the end marker or at the capacity, whichever comes first; slots in other
    // states are skipped without ending it. A mask of all ones is left out because it would make
    // all 30 groups look used.
    for (std::uint32_t r = 0; regionTable && r < regionCapacity && regionTable[r].state != kTableEnd; ++r)
        if (regionTable[r].state == kStateRegion && regionTable[r].groupMask != 0xFFFFFFFFu)
            usedRegionGroupMask |= regionTable[r].groupMask;
}

std::int32_t IsRegionGroupUsed(std::int32_t g) {
    // Group 1 is bit 0 and group 30 is bit 29. Group 0 gives 0, since it has no bit.
    return g >= 1 && g <= 30 && (usedRegionGroupMask >> (g - 1) & 1) != 0 ? 1 : 0;
}

void SelectRegionGroup(std::int32_t group) {
    // Choosing the group already shown returns without refilling the list, so code that changes
    // the members of the shown group must call FillRegionList itself.
    if (group < 0 || group > 30 || group == currentRegionGroup) return;
    currentRegionGroup = group;
    // The list's lines always follow the group shown; the button is drawn
    // once the view has its device context.
    FillRegionList();
    if (regionsView.windowDc != 0) DrawRegionsTitle();
}

namespace {

// The regions selected in the Regions list, each changed by f.
template <typename F>
bool forEachSelectedRegion(F&& f) {
    // GetSelectedRegions leaves the table indexes in listSelection, which f must not disturb.
    // False means that nothing was selected; indexes that fail validRegion are skipped but still
    // give true.
    const std::int32_t count = GetSelectedRegions(regionsView.listHwnd);
    if (count <= 0) return false;
    for (std::int32_t i = 0; i < count; ++i)
        if (validRegion(listSelection[i])) f(regionTable[listSelection[i]]);
    return true;
}

}  // namespace

void AddSelectedToRegionGroup(std::int32_t g) {
    if (g < 1 || g > 30) return;
    // With nothing selected the command ends quietly, without the warning that select groups give.
    if (!forEachSelectedRegion([g](RegionRecord& r) { r.groupMask |= 1u << (g - 1); })) return;
    usedRegionGroupMask |= 1u << (g - 1);
    sessionModified = 1;
}

void RemoveSelectedFromRegionGroup(std::int32_t g) {
    if (g < 1 || g > 30) return;
    if (!forEachSelectedRegion([g](RegionRecord& r) { r.groupMask &= ~(1u << (g - 1)); })) return;
    // Regions that were not selected may still be in the group, so the mask is rebuilt and not
    // just cleared of this bit.
    UpdateUsedRegionGroupMask();
    // Regions that left the group on show must go from the list. SelectRegionGroup would return
    // early here because the group number has not changed.
    if (g == currentRegionGroup) FillRegionList();
    sessionModified = 1;
}

void ClearRegionGroup(std::int32_t g) {
    if (g < 0 || g > 30) return;
    // Group 0 means all groups and takes a full mask, as a shift by g - 1 would be a shift by -1.
    const std::uint32_t bits = g == 0 ? 0xFFFFFFFFu : 1u << (g - 1);
    for (std::uint32_t r = 0; regionTable && r < regionCapacity && regionTable[r].state != kTableEnd; ++r)
        if (regionTable[r].state == kStateRegion) regionTable[r].groupMask &= ~bits;
    usedRegionGroupMask &= ~bits;
    // When the group on show has just been emptied, the view goes back to all regions.
    if (g == 0 || g == currentRegionGroup) SelectRegionGroup(0);
    sessionModified = 1;
}

void RenameRegionGroup(std::int32_t g) {
    if (g < 1 || g > 30) return;
    // regionGroupNames is indexed by the group number itself, not by its bit. The title is redrawn
    // only if the name was stored and that group is on show.
    if (askName("Re-Name Region Group...", regionGroupNames[g]) == 0 && g == currentRegionGroup) DrawRegionsTitle();
}

plat::MenuH BuildRegionGroupMenu() {
    const plat::MenuH menu = plat::createPopupMenu();
    plat::appendMenu(menu, plat::kMenuPopup, groupSubmenu(kAddRegion, regionGroupNames, 30, 1), "Add Selected To");
    plat::appendMenu(menu, plat::kMenuPopup, groupSubmenu(kRemoveRegion, regionGroupNames, 30, 1), "Remove Selected From");
    // This submenu is built by hand because it has an extra first item, whose id is the bare base
    // and so reaches ClearRegionGroup as 0.
    const plat::MenuH clear = plat::createPopupMenu();
    plat::appendMenu(clear, plat::kMenuString, kClearRegion, "All Groups");
    for (std::int32_t g = 1; g <= 30; ++g) {
        char text[80];
        std::snprintf(text, sizeof text, "Group %02d: %.*s", g, 47, regionGroupNames[g]);
        plat::appendMenu(clear, plat::kMenuString, kClearRegion + std::uint32_t(g), text);
    }
    plat::appendMenu(menu, plat::kMenuPopup, clear, "Clear All From");
    plat::appendMenu(menu, plat::kMenuPopup, groupSubmenu(kRenameRegion, regionGroupNames, 30, 1), "Rename");
    plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
    plat::appendMenu(menu, currentRegionGroup == 0 ? plat::kMenuChecked : plat::kMenuString, kShowRegionGroup,
                     "All Regions");
    for (std::int32_t g = 1; g <= 30; ++g) {
        char text[80];
        if (regionGroupNames[g][0] == '\0') std::snprintf(text, sizeof text, "[Group %02d]", g);
        else std::snprintf(text, sizeof text, "[Group %02d] - %.*s", g, 47, regionGroupNames[g]);
        // A named group stays to be chosen even while it holds no regions.
        const bool unused = IsRegionGroupUsed(g) == 0 && regionGroupNames[g][0] == '\0';
        // The unused test wins over the current one, so a shown group with neither name nor
        // regions is grayed instead of checked.
        const std::uint32_t flags = unused ? plat::kMenuGrayed | plat::kMenuDisabled
                                    : g == currentRegionGroup ? plat::kMenuChecked
                                                              : plat::kMenuString;
        plat::appendMenu(menu, flags, kShowRegionGroup + std::uint32_t(g), text);
    }
    return menu;
}

void RunRegionGroupCommand(std::int32_t id) {
    if (id <= 0) return;
    const std::uint32_t c = std::uint32_t(id);
    // Tested from the highest base down like the select group ids: 15130 fails 15200, passes 15100
    // and adds the selected regions to group 30.
    if (c >= kRenameRegion) RenameRegionGroup(id - std::int32_t(kRenameRegion));
    else if (c >= kClearRegion) ClearRegionGroup(id - std::int32_t(kClearRegion));
    else if (c >= kRemoveRegion) RemoveSelectedFromRegionGroup(id - std::int32_t(kRemoveRegion));
    else if (c >= kAddRegion) AddSelectedToRegionGroup(id - std::int32_t(kAddRegion));
    else if (c >= kShowRegionGroup) {
        SelectRegionGroup(id - std::int32_t(kShowRegionGroup));
        // SelectRegionGroup draws nothing when the chosen group is already shown, so the title is
        // drawn here in that case too.
        DrawRegionsTitle();
    }
}

void ShowRegionGroupMenu() {
    // Must come before the menu is built, since the grayed items depend on the rebuilt mask.
    UpdateUsedRegionGroupMask();
    RunRegionGroupCommand(TrackPopupAtMouse(BuildRegionGroupMenu(), 0));
}
