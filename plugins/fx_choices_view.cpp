// The FX Choices view: every effect module as a row ("{ZUN}\t", "{DX}\t" or
// "{VST}\t" and its name), all of them or one of the thirty groups, under the
// title strip and the group strip. Each row keeps its module index as its
// item data, so sorting may put rows anywhere.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "app/config_files.h"
#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/popup_painting.h"
#include "app/preferences.h"
#include "app/skin_drawing.h"
#include "app/view_management.h"
#include "engine/transport.h"
#include "platform/controls/control_messages.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/font.h"
#include "platform/gfx/lines_rects.h"
#include "platform/gfx/text.h"
#include "platform/ui/cursor.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_layout.h"
#include "platform/ui/menu_track.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"
#include "plugins/fx_modules.h"
#include "sync/control_track.h"
#include "sync/stations.h"

// Four functions work on this state and on the module table in fxModules in a loop. A click on the
// group button opens a menu, and the command id it returns selects a group function. That function
// edits the modules' group bits, a group's name or the shown group, then refills the list or saves
// the group file where the change calls for it. FillFxChoices turns the bits into rows, and
// selectedModules turns the selected rows back into module indices. The window must exist before a
// fill has any effect.
FxChoicesGroups fxChoicesGroups{};
// A zero hwnd or listHwnd means no window yet. The functions below test for it, and the window
// procedure leaves messages to the default handling until hwnd is set.
ListViewState fxChoicesView{};

namespace {

constexpr std::int32_t kFxChoicesColour = 6;  // its place among the list colours

constexpr char kClassName[] = "ZUNVORKEL_FXCHOICES";
constexpr char kTitle[] = "FX Choices";
constexpr std::int32_t kListId = 1002;
constexpr std::uint32_t kMenuItem = 40109;
// Groups run from 1 to 30. Number 0 stands for all modules, so names[0] belongs to that choice and
// names[30] to the last group.
constexpr std::int32_t kGroups = 30;
constexpr std::int32_t kDefaultWidth = 350, kDefaultHeight = 300;
// The group button of the group strip, inclusive, relative to the strip.
constexpr plat::Rect kGroupButton{6, 6, 69, 29};

plat::WindowH listOf() { return fxChoicesView.listHwnd; }

std::int32_t stripTop() { return titleBarHeight; }

// Group 1 is bit 0 and group 30 is bit 29. The & 31 keeps the shift within the 32-bit word even
// for group 0, which would otherwise shift by a huge count; callers still test the range first.
std::uint32_t groupBit(std::int32_t group) { return 1u << ((std::uint32_t(group) - 1) & 31); }

// Sort order of the kinds: native 0, DirectX 1, anything else 2. FillFxChoices compares these
// before it looks at names.
std::int32_t kindRank(FxModuleIndex m) {
    const std::int32_t kind = fxModules.kind[m];
    return kind == kFxNative ? 0 : kind == kFxDirectX ? 1 : 2;
}

bool isGroup(std::int32_t group) { return group >= 1 && group <= kGroups; }

// The list starts below the strip's bitmap, or lower if listViewClientTop asks for more. With a
// title of 20, a bar of 36 and a client top of 40, it starts at max(40, 56) = 56.
void layOut() {
    LayOutListView(fxChoicesView,
                   std::max(listViewClientTop[1], stripTop() + SkinHeight(skin::Audio_FXChoices_Btn_Bar_Y)));
}

// An unnamed group 7 reads "Group 07", and an unnamed group 0 reads "All PlugIns". The clamp keeps
// a number outside 0 to 30 from indexing past the names.
void groupName(std::int32_t group, char* out, std::size_t size) {
    const char* name = fxChoicesGroups.names[std::clamp(group, 0, kGroups)];
    if (group == 0 || name[0] != '\0') std::snprintf(out, size, "%.47s", group == 0 && name[0] == '\0' ? "All PlugIns" : name);
    else std::snprintf(out, size, "Group %02u", unsigned(group));
}

void drawStrip(plat::DcH dc) {
    const ListViewState& s = fxChoicesView;
    const std::int32_t top = stripTop();
    const skin::Named client = skin::Audio_FXChoices_Client_Y, bar = skin::Audio_FXChoices_Btn_Bar_Y;
    // At least 1, because this is the step of the tiling loop: a bitmap of zero width would keep x
    // at 0 forever.
    const std::int32_t stripWidth = std::max(SkinWidth(client), 1);
    for (std::int32_t x = 0; x < s.clientRect.right; x += stripWidth)
        BlitBitmapRect(plat::Rect{0, 0, stripWidth - 1, SkinHeight(client) - 1}, SkinBitmap(client), dc, x, top);
    // The bar goes over the tiled background, so it has to be drawn second. The group name then
    // starts 6 pixels to its right.
    BlitBitmapRect(plat::Rect{0, 0, SkinWidth(bar) - 1, SkinHeight(bar) - 1}, SkinBitmap(bar), dc, 0, top);
    char name[64];
    groupName(fxChoicesGroups.shownGroup, name, sizeof name);
    plat::setTextColor(dc, panelTextColor);
    plat::Rect text{SkinWidth(bar) + 6, top, s.clientRect.right - 4, top + SkinHeight(bar)};
    plat::drawText(dc, name, text, plat::kDtLeft | plat::kDtVCenter | plat::kDtSingleLine | plat::kDtNoPrefix);
}

// Sets only the text colour; the font and the transparent background come from the paint handler,
// which must select them first. A frozen title or an invisible window draws nothing.
void drawTitle(plat::DcH dc) {
    const ListViewState& s = fxChoicesView;
    if (s.hwnd == 0 || titlesFrozen != 0 || !plat::isWindowVisible(s.hwnd)) return;
    DrawViewTitleBar(s.hwnd, dc, 1, 0);
    plat::setTextColor(dc, focusedView == s.hwnd ? activeTitleTextColor : titleTextColor);
    char title[48];
    // Counts all modules, not the rows of the shown group. The max turns a negative count into 0
    // before the unsigned cast could make it a huge number.
    std::snprintf(title, sizeof title, "%s - %u", kTitle, unsigned(std::max(fxModuleCount, 0)));
    plat::Rect text = s.titleBarRect;
    text.left += kit::kTitleTextInset;
    plat::drawText(dc, title, text, plat::kDtLeft | plat::kDtVCenter | plat::kDtSingleLine | plat::kDtNoPrefix);
}

// Title and strip are painted later by the paint message, without erasing first. The list is a
// child window with its own painting, so new rows need FillFxChoices.
void redraw() {
    if (fxChoicesView.hwnd != 0) plat::invalidateRect(fxChoicesView.hwnd, nullptr, false);
}

// The selected rows' modules; empty (after its message) when none is selected.
std::vector<FxModuleIndex> selectedModules() {
    std::vector<FxModuleIndex> out;
    const plat::WindowH list = listOf();
    std::vector<std::int32_t> rows;
    if (GetListSelections(list, rows) <= 0) return out;
    for (const std::int32_t row : rows) {
        // The row number says nothing about the module once the list is sorted or filtered, so the
        // index comes from the item data. The range test drops an error result such as -1 before
        // it can index the group masks.
        const auto m = static_cast<std::int32_t>(plat::sendMessage(list, plat::kListGetItemData, plat::WParam(row), 0));
        if (m >= 0 && m < fxModuleCount) out.push_back(m);
    }
    return out;
}

// A row in the colour of its module's kind; on a remote station a module the
// host lacks cannot be added there, so it is greyed.
void drawRow(const plat::DrawItemRecord& d) {
    // A negative id names no row, as when an empty list is asked to draw its focus.
    if (d.itemId < 0) return;
    const auto module = static_cast<FxModuleIndex>(d.itemData);
    plat::fillRect(d.dc, d.itemRect, listBrushes[kFxChoicesColour]);
    const auto length = plat::sendMessage(d.control, plat::kListGetTextLen, plat::WParam(d.itemId), 0);
    if (length > 0 && module >= 0 && module < fxModuleCount) {
        // One character more than the text, for the terminator the list writes. The resize to
        // strlen then takes it off again so that it isn't drawn.
        std::string text(std::size_t(length) + 1, '\0');
        plat::sendMessage(d.control, plat::kListGetText, plat::WParam(d.itemId), reinterpret_cast<plat::LParam>(text.data()));
        text.resize(std::strlen(text.c_str()));
        const std::int32_t kind = fxModules.kind[module];
        const bool lacking = stationMode == kStationRemote && fxModules.hostHasModule[module] == 0;
        // Colour 0 is the grey of a module the host lacks and wins over the kind; otherwise 1 is
        // native, 2 DirectX and 3 VST. A VST module the host lacks thus gets 0 on a remote station
        // but 3 elsewhere.
        plat::setTextColor(d.dc, fxListItemColors[lacking ? 0 : kind == kFxDirectX ? 2 : kind == kFxVst ? 3 : 1]);
        plat::setBkMode(d.dc, plat::kBkTransparent);
        plat::selectObject(d.dc, kit::font());
        plat::Rect r = d.itemRect;
        r.left += 2;
        plat::drawText(d.dc, text, r, plat::kDtSingleLine | plat::kDtVCenter | plat::kDtExpandTabs | plat::kDtNoPrefix);
    }
    // Inverts the finished row, text included, so it has to come after all other drawing.
    if ((d.itemState & plat::kDrawStateSelected) != 0) plat::invertRect(d.dc, d.itemRect);
}

// Rows as tall as the interface font's line, as the plain lists have them.
void measureRow(plat::MeasureItemRecord& m) {
    plat::Size size{};
    const plat::DcH dc = fxChoicesView.windowDc;
    if (dc == 0) return;
    plat::selectObject(dc, kit::font());
    if (plat::getTextExtent(dc, "Ag", size) && size.cy > 0) m.itemHeight = std::uint32_t(size.cy + 2);
}

// Grey only when a group has neither members nor a name. A named but empty group can still be
// chosen.
std::uint32_t menuFlags(std::int32_t group) {
    return IsFxGroupUsed(group) == 0 && fxChoicesGroups.names[group][0] == '\0' ? plat::kMenuGrayed : plat::kMenuEnabled;
}

// The format must take an unsigned number and then a string. For group 3 named Reverb, "Group
// %02u: %s" gives "Group 03: Reverb".
void groupItem(std::int32_t group, const char* format, char* out, std::size_t size) {
    if (fxChoicesGroups.names[group][0] != '\0') std::snprintf(out, size, format, unsigned(group), fxChoicesGroups.names[group]);
    else std::snprintf(out, size, format, unsigned(group), "");
}

// Item ids run on from firstId, the id of group 1: 18201 gives 18201 to 18230. The caller attaches
// the menu to a parent, and destroying that parent destroys it too.
plat::MenuH groupSubmenu(std::uint32_t firstId) {
    const plat::MenuH menu = plat::createPopupMenu();
    for (std::int32_t g = 1; g <= kGroups; ++g) {
        char text[80];
        groupItem(g, "Group %02u: %s", text, sizeof text);
        plat::appendMenu(menu, plat::kMenuString, firstId + std::uint32_t(g - 1), text);
    }
    return menu;
}

// Each command has its own block of ids, and the id less the block's base is the group: 18307
// removes from group 7. The clear and select blocks start one lower, so 18400 and 18100 pass group
// 0. An id of 0, from a dismissed menu, matches no block and does nothing.
void runGroupCommand(std::int32_t id) {
    if (id == 18600) {
        fxChoicesGroups.defaultGroup = fxChoicesGroups.shownGroup;
        WriteFxGroupFile();
    } else if (id >= 18501 && id <= 18530) RenameFxGroup(id - 18500);
    else if (id >= 18400 && id <= 18430) ClearFxGroup(id - 18400);
    else if (id >= 18301 && id <= 18330) RemoveSelectedFromFxGroup(id - 18300);
    else if (id >= 18201 && id <= 18230) AddSelectedToFxGroup(id - 18200);
    else if (id >= 18100 && id <= 18130) SelectFxGroup(id - 18100);
}

void press(plat::LParam lParam) {
    ListViewState& s = fxChoicesView;
    // Each half is read as a signed 16-bit value, so 0xFFFF becomes -1 and not 65535. The position
    // is stored before anything else because the group menu opens at it.
    mouseX = static_cast<std::int16_t>(lParam & 0xFFFF);
    mouseY = static_cast<std::int16_t>((lParam >> 16) & 0xFFFF);
    FocusView(s.hwnd);
    // The title band takes the whole click: either the close box hides the view or a drag begins.
    if (mouseY < titleBarHeight) {
        if (HitTestRect(s.closeRect, 0, 0) != 0) HideFxChoicesWindow();
        else StartWindowDrag(s.hwnd);
        return;
    }
    // The button's rectangle is relative to the strip, hence the offset. With a title bar of 20,
    // its rows 6 to 29 lie at 26 to 49 in the window.
    if (HitTestRect(kGroupButton, 0, stripTop()) == 0) return;
    AnimateButtonPress(kGroupButton, SkinBitmap(skin::Audio_FXChoices_Btn_Bar_Y), plat::getDC(s.hwnd), 0, stripTop());
    ShowFxChoicesGroupMenu();
}

plat::LResult choicesProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
    // While the window is still being created, hwnd is not yet stored, so its first messages take
    // the default path and no handler runs on half-built state.
    if (window != fxChoicesView.hwnd || window == 0) return plat::defWindowProc(window, message, wParam, lParam);
    switch (message) {
    case plat::kMsgPaint: {
        plat::PaintStruct ps;
        const plat::DcH dc = plat::beginPaint(window, ps);
        // Both drawing calls below rely on this mode and font, as neither sets them itself.
        plat::setBkMode(dc, plat::kBkTransparent);
        plat::selectObject(dc, kit::font());
        drawTitle(dc);
        drawStrip(dc);
        plat::endPaint(window, ps);
        return 0;
    }
    case plat::kMsgSize:
    // Breaks instead of returning, so the default handling sees the size change too.
    case plat::kMsgExitSizeMove: layOut(); break;
    case plat::kMsgSetFocus:
        // The keyboard belongs to the list: passing the focus on lets the keys move its selection.
        if (fxChoicesView.listHwnd != 0) plat::setFocus(fxChoicesView.listHwnd);
        return 0;
    // The default handling would destroy the window; hiding it keeps the rows and the selection
    // for the next showing.
    case plat::kMsgClose: HideFxChoicesWindow(); return 0;
    case plat::kMsgSetCursor:
        // Returning 1 ends the cursor handling here, so the wait cursor isn't replaced by the
        // class or list cursor.
        if (waitCursorActive != 0) return 1;
        break;
    case plat::kMsgCtlColorListBox:
        plat::setBkColor(static_cast<plat::DcH>(wParam), listBackgroundColors[kFxChoicesColour]);
        // The list paints its empty area with the returned brush, and drawRow fills rows with the
        // same one, so the two match.
        return static_cast<plat::LResult>(listBrushes[kFxChoicesColour]);
    case plat::kMsgMeasureItem: measureRow(*reinterpret_cast<plat::MeasureItemRecord*>(lParam)); return 1;
    case plat::kMsgDrawItem: drawRow(*reinterpret_cast<const plat::DrawItemRecord*>(lParam)); return 1;
    case plat::kMsgLButtonDown:
    case plat::kMsgLButtonDblClk: press(lParam); return 0;
    case plat::kMsgCommand:
        // The low word is the control's id and the high word its notification. Notifications from
        // other controls, or while the engine runs, are dropped.
        if ((wParam & 0xFFFF) != static_cast<plat::WParam>(kListId) || engineRunning != 0) return 0;
        // Focusing the view gives its list the focus again: once is enough.
        if ((wParam >> 16) == plat::kListNotifySetFocus && focusedView != window) FocusView(window);
        return 0;
    default: break;
    }
    return plat::defWindowProc(window, message, wParam, lParam);
}

}  // namespace

// Relative to the strip, so a user of it must add titleBarHeight to reach window coordinates.
const plat::Rect& fxChoicesGroupZone = kGroupButton;

// Returns 0 when the window exists or has been made, and 2 when it can't be made, with its menu
// item greyed. A second call leaves a live window alone.
std::int32_t CreateFxChoicesWindow() {
    ListViewState& s = fxChoicesView;
    if (s.hwnd != 0 && plat::isWindow(s.hwnd)) return 0;
    s = ListViewState{};  // a shutdown destroys the windows by class
    plat::WindowClass known;
    if (!plat::getClassInfo(kClassName, known)) {
        // The edit system can start without the program's window classes (its own tests).
        plat::WindowClass wc;
        wc.style = plat::kClassVRedraw | plat::kClassHRedraw | plat::kClassDoubleClicks | plat::kClassOwnDc;
        wc.proc = choicesProc;
        wc.instance = appInstance;
        wc.background = darkBackgroundBrush;
        wc.className = kClassName;
        plat::registerClass(wc);
    }
    // Created without the visible style, so it stays hidden until ShowFxChoicesWindow.
    s.hwnd = plat::createWindow(0, kClassName, kTitle, plat::kStylePopup | plat::kStyleThickFrame, 100, 100,
                                kDefaultWidth, kDefaultHeight, mainHwnd, 0, appInstance, nullptr);
    if (s.hwnd == 0) {
        SetMenuGrey(kMenuItem, true);
        return 2;
    }
    // Must come before the list is created, since that sends the measure message and measureRow
    // needs this device context.
    s.windowDc = plat::getDC(s.hwnd);
    // Owner drawing needs the has-strings style here, because drawRow reads each row's text back
    // from the list. Extended selection lets a group command take several modules at once. There
    // is no sort style, so rows stay in the order FillFxChoices adds them.
    std::uint32_t style = plat::kStyleChild | plat::kStyleVisible | plat::kStyleBorder | plat::kStyleVScroll |
                          plat::kListStyleWantKeyboardInput | plat::kListStyleNoIntegralHeight |
                          plat::kListStyleNotify | plat::kListStyleExtendedSel | plat::kListStyleUseTabStops |
                          plat::kListStyleOwnerDrawFixed | plat::kListStyleHasStrings;
    s.listHwnd = plat::createWindow(0, "LISTBOX", "", style, 2, 40, kDefaultWidth - 4, kDefaultHeight - 44, s.hwnd,
                                    static_cast<std::uint32_t>(kListId), appInstance, nullptr);
    plat::sendMessage(s.listHwnd, plat::kMsgSetFont, plat::WParam(kit::font()), 0);
    layOut();
    return 0;
}

void DestroyFxChoicesWindow() {
    ListViewState& s = fxChoicesView;
    if (s.hwnd != 0 && plat::isWindow(s.hwnd)) plat::destroyWindow(s.hwnd);
    // Clears the handles after the window is gone, so later calls see no window and
    // CreateFxChoicesWindow can start afresh.
    s = ListViewState{};
}

void LayoutFxChoicesCaption() { layOut(); }

void DrawFxChoicesTitle(std::int32_t) { redraw(); }

// Moves the window while it is still hidden, so it doesn't flash at its old place. The rows are
// not filled here; they are whatever the last FillFxChoices left.
void ShowFxChoicesWindow() {
    ListViewState& s = fxChoicesView;
    if (s.hwnd == 0) return;
    PlaceHiddenViewAtMouse(s.hwnd, 40, 20);
    plat::showWindow(s.hwnd, plat::kShowShow);
    FocusView(s.hwnd);
    plat::updateWindow(s.hwnd);
    SetMenuCheck(kMenuItem, true);
}

void HideFxChoicesWindow() {
    if (fxChoicesView.hwnd != 0) plat::showWindow(fxChoicesView.hwnd, plat::kShowHide);
    SetMenuCheck(kMenuItem, false);
}

// Rebuilds all rows from the group masks and the shown group. Any number that isn't a group, such
// as 0, shows all modules. The old selection is lost, because the list is emptied first.
void FillFxChoices() {
    const plat::WindowH list = listOf();
    if (list == 0) return;
    const std::int32_t group = fxChoicesGroups.shownGroup;
    // Painting is off while the rows change, so the list doesn't flicker or redraw for each one.
    // It must be turned on again below, and the invalidate there shows the result.
    plat::sendMessage(list, plat::kMsgSetRedraw, 0, 0);
    plat::sendMessage(list, plat::kListResetContent, 0, 0);
    std::vector<FxModuleIndex> order;
    for (std::int32_t i = 0; i < fxModuleCount && i < kMaxFxModules; ++i)
        if (!isGroup(group) || (fxModules.groupMask[i] & groupBit(group)) != 0) order.push_back(i);
    // Sorted by kind, then name: the tags alone would put native modules last.
    if (prefs.sortedFxChoicesList != 0)
        std::stable_sort(order.begin(), order.end(), [](FxModuleIndex a, FxModuleIndex b) {
            // Names are compared, ignoring case, only within one kind. Equal names keep their
            // module order because the sort is stable.
            if (kindRank(a) != kindRank(b)) return kindRank(a) < kindRank(b);
            return strcasecmp(fxModules.displayName[a], fxModules.displayName[b]) < 0;
        });
    for (const FxModuleIndex i : order) {
        const std::int32_t kind = fxModules.kind[i];
        const char* tag = kind == kFxDirectX ? "{DX}\t" : kind == kFxVst ? "{VST}\t" : "{ZUN}\t";
        char row[160];
        std::snprintf(row, sizeof row, "%s%s", tag, fxModules.displayName[i]);
        const auto at = plat::sendMessage(list, plat::kListAddString, 0, reinterpret_cast<plat::LParam>(row));
        // Uses the position the list returned, and skips the call when adding failed. This is the
        // link from row to module that drawRow and selectedModules depend on.
        if (at >= 0) plat::sendMessage(list, plat::kListSetItemData, plat::WParam(at), plat::LParam(i));
    }
    // Index -1 applies to every row, so this deselects them all. The first row is then selected,
    // if there is one, so the group commands have something to act on.
    plat::sendMessage(list, plat::kListSetSel, 0, plat::LParam(-1));
    if (plat::sendMessage(list, plat::kListGetCount, 0, 0) > 0) plat::sendMessage(list, plat::kListSetSel, 1, 0);
    plat::sendMessage(list, plat::kMsgSetRedraw, 1, 0);
    plat::invalidateRect(list, nullptr, true);
    redraw();
}

// Rebuilds the mask from every module, since another module may still hold a bit that one has
// lost. Masks 0b101 and 0b001 give 0b101: groups 1 and 3 are in use.
void UpdateUsedFxGroupMask() {
    std::uint32_t used = 0;
    for (std::int32_t i = 0; i < fxModuleCount && i < kMaxFxModules; ++i) used |= fxModules.groupMask[i];
    fxChoicesGroups.usedMask = used;
}

std::int32_t IsFxGroupUsed(std::int32_t group) {
    return isGroup(group) && (fxChoicesGroups.usedMask & groupBit(group)) != 0 ? 1 : 0;
}

// Choosing the group already shown does nothing, so its selection survives. The choice isn't
// saved; only the default group command stores it.
void SelectFxGroup(std::int32_t group) {
    if (group < 0 || group > kGroups || group == fxChoicesGroups.shownGroup) return;
    fxChoicesGroups.shownGroup = group;
    FillFxChoices();
}

// The rows need no refill: the selected modules come from the shown list, so adding them to the
// shown group changes nothing there. The used mask can only gain this bit, so no recount is needed
// either.
void AddSelectedToFxGroup(std::int32_t group) {
    if (!isGroup(group)) return;
    const std::vector<FxModuleIndex> modules = selectedModules();
    if (modules.empty()) return;
    for (FxModuleIndex m : modules) fxModules.groupMask[m] |= groupBit(group);
    fxChoicesGroups.usedMask |= groupBit(group);
    WriteFxGroupFile();
}

void RemoveSelectedFromFxGroup(std::int32_t group) {
    if (!isGroup(group)) return;
    const std::vector<FxModuleIndex> modules = selectedModules();
    if (modules.empty()) return;
    for (FxModuleIndex m : modules) fxModules.groupMask[m] &= ~groupBit(group);
    // Recounted because other modules may still be in the group. The masks are changed before this
    // and before the refill, as both read them.
    UpdateUsedFxGroupMask();
    if (group == fxChoicesGroups.shownGroup) FillFxChoices();
    WriteFxGroupFile();
}

void ClearFxGroup(std::int32_t group) {
    if (group < 0 || group > kGroups) return;
    // The bits that survive: none for group 0, or all but one. Group 3 has bit 0x4, so keep is
    // 0xFFFFFFFB. Group names are not touched.
    const std::uint32_t keep = group == 0 ? 0u : ~groupBit(group);
    // Covers the whole table, not just the first fxModuleCount entries, so no unused slot keeps an
    // old bit.
    for (std::int32_t i = 0; i < kMaxFxModules; ++i) fxModules.groupMask[i] &= keep;
    fxChoicesGroups.usedMask &= keep;
    if (group == 0 || group == fxChoicesGroups.shownGroup) {
        // Refilled even when group 0 is already shown: the rows stay the same, the selection resets.
        fxChoicesGroups.shownGroup = -1;
        SelectFxGroup(0);
    }
    WriteFxGroupFile();
}

void RenameFxGroup(std::int32_t group) {
    if (!isGroup(group)) return;
    // The prompt takes its starting text from textBuffer and leaves the answer there. A nonzero
    // result returns before the name is changed. The limit of 47 characters is the same in the
    // prompt and in both copies.
    std::snprintf(textBuffer, sizeof textBuffer, "%.47s", fxChoicesGroups.names[group]);
    if (PromptAtMouse("Re-Name FXChoices Group...", "", 400, 80, 47, 0) != 0) return;
    std::snprintf(fxChoicesGroups.names[group], sizeof fxChoicesGroups.names[group], "%.47s", textBuffer);
    // Only the shown group's name stands in the strip. The menu reads the names anew each time it
    // is built.
    if (group == fxChoicesGroups.shownGroup) redraw();
    WriteFxGroupFile();
}

void ShowFxChoicesGroupMenu() {
    const plat::MenuH menu = plat::createPopupMenu();
    plat::appendMenu(menu, plat::kMenuPopup, std::uintptr_t(groupSubmenu(18201)), "Add Selected To");
    plat::appendMenu(menu, plat::kMenuPopup, std::uintptr_t(groupSubmenu(18301)), "Remove Selected From");
    // Starts at 18401 so that "All Groups", put in front as 18400, keeps the rule that id less
    // 18400 is the group.
    const plat::MenuH clear = groupSubmenu(18401);
    plat::insertMenu(clear, 0, plat::kMenuByPosition | plat::kMenuString, 18400, "All Groups");
    plat::appendMenu(menu, plat::kMenuPopup, std::uintptr_t(clear), "Clear All From");
    plat::appendMenu(menu, plat::kMenuPopup, std::uintptr_t(groupSubmenu(18501)), "Rename");
    char text[96];
    char name[64];
    groupName(fxChoicesGroups.defaultGroup, name, sizeof name);
    // The tab sets the default group's name in the menu's right-hand column.
    std::snprintf(text, sizeof text, "Set Cur Group As Default - \t%s", name);
    plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
    plat::appendMenu(menu, plat::kMenuString, 18600, text);
    plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
    plat::appendMenu(menu, fxChoicesGroups.shownGroup == 0 ? plat::kMenuChecked : plat::kMenuUnchecked, 18100,
                     "All PlugIns");
    for (std::int32_t g = 1; g <= kGroups; ++g) {
        // An unnamed group uses the format without the dash: "[Group 07]", against "[Group 07] -
        // Reverb" for a named one.
        groupItem(g, fxChoicesGroups.names[g][0] != '\0' ? "[Group %02u] - %s" : "[Group %02u]%s", text, sizeof text);
        const std::uint32_t flags =
            menuFlags(g) | (g == fxChoicesGroups.shownGroup ? plat::kMenuChecked : plat::kMenuUnchecked);
        plat::appendMenu(menu, flags, 18100 + std::uint32_t(g), text);
    }
    // The stored click is relative to the window, but the menu is placed in screen coordinates.
    plat::Point at{mouseX, mouseY};
    plat::clientToScreen(fxChoicesView.hwnd, at);
    // With this flag the call returns the chosen id instead of sending a command message, and 0
    // when the menu is dismissed.
    const std::int32_t id =
        plat::trackPopupMenu(menu, plat::kPopupReturnCommand, at.x, at.y, fxChoicesView.hwnd);
    // Also destroys the attached submenus. The command runs afterwards and needs only the id.
    plat::destroyMenu(menu);
    FlushMouseMessages();
    runGroupCommand(id);
}

// Gives code outside this file a way to the procedure in the unnamed namespace, with the same test
// of the window handle.
plat::LResult FxChoicesWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
    return choicesProc(window, message, wParam, lParam);
}
