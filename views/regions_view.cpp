// The Regions view: the session's regions in a list under a button bar, the
// usual source of the MultiTrack's material. The lines and every edit behind
// the buttons and keys belong to the region table; this is the window, its
// input and its title.
#include <algorithm>
#include <cstdio>

#include "app/fkey_layouts.h"
#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/popup_painting.h"
#include "app/preferences.h"
#include "app/skin_drawing.h"
#include "engine/region_cache.h"
#include "engine/transport.h"
#include "platform/controls/control_messages.h"
#include "platform/gfx/dc.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "session/mt_edits.h"
#include "session/session_tables.h"
#include "session/undo.h"
#include "sync/stations.h"
#include "views/list_views.h"
#include "views/multitrack.h"
#include "views/soundfile.h"

// Input reaches this view through RegionsWndProc, which offers each message to the shared
// list-frame handler first and then routes what is left to layout, painting, key handling or list
// notices. regionsView holds the window handles and the rectangles; UpdateRegionsWindowRects fills
// those in, and both the list placement and the hit tests of HandleRegionsTopClick read them, so a
// size change has to go through LayoutRegionsList. The engine's running state gates insert, delete
// and the list notices, while the group menu stays available during play.
ListViewState regionsView{};
char regionsTitleText[96] = {};

namespace {

constexpr char kClassName[] = "ZUNVORKEL_REGIONS";
constexpr char kTitle[] = "Regions";
constexpr std::int32_t kListId = 1000;
constexpr std::uint32_t kMenuItem = 40033;
constexpr std::int32_t kMinWidth = 150, kMinHeight = 120;
// Button-bar zones, inclusive, relative to the bar.
constexpr plat::Rect kInsertZone{2, 2, 85, 20};
constexpr plat::Rect kGroupZone{89, 2, 134, 20};
constexpr plat::Rect kGroupNameZone{6, 24, 136, 41};

// Line count from the last recount, kept so the title can be redrawn without asking the list
// again.
std::int32_t shownLines = 0;

bool idle() { return engineRunning.load() == 0; }

// The larger of the two offsets wins, so the list starts below the title and button bar even when
// the skin's bar is taller than the shared list top allows for.
std::int32_t listTop() { return std::max(listViewClientTop[0], titleBarHeight + SkinHeight(skin::Audio_Reg_Btn_Bar_Y)); }

// The share of active regions whose data is cached, 0 with none active.
std::uint32_t share(std::int32_t cached) {
    // Loaded once, so the zero test and the division see the same value even if the atomic changes
    // in between.
    const std::int32_t active = activeRegionCount.load();
    if (active <= 0) return 0;
    // The product is taken in 64 bits because a count times 100 can exceed 32 bits. The counters
    // are loaded separately, so the clamp holds the result to 0-100 if they disagree for a moment.
    // With 50 cached of 200 active the result is 25; 1 of 3 truncates to 33.
    return std::uint32_t(std::clamp<std::int64_t>(std::int64_t(std::max(cached, 0)) * 100 / active, 0, 100));
}

// Group 0 stands for no filter name, a named group shows at most 47 characters of its name, and an
// unnamed group 7 reads "Group 07". The index is clamped to 0-30 before it is used on the name
// table.
void groupName(char* out, std::size_t size) {
    const std::int32_t group = std::clamp(currentRegionGroup, 0, 30);
    if (group == 0) std::snprintf(out, size, "%s", "All Regions");
    else if (regionGroupNames[group][0] != '\0') std::snprintf(out, size, "%.47s", regionGroupNames[group]);
    else std::snprintf(out, size, "Group %02u", unsigned(group));
}

void playSelection(std::int32_t) { PlayRegionsSelection(); }

// Enter and Space; the right button and its notice from the list come here too.
std::int32_t engineKey(bool replay) {
    return ListFrameEngineToggle(kAfterStopPlayRegions, 0, playSelection, 0, replay);
}

void focusList() {
    if (regionsView.listHwnd != 0) plat::setFocus(regionsView.listHwnd);
}

// Delete removes without the question while an undo state will be kept; with
// automatic undo off the question is the only way back.
void deleteKey(std::int32_t pullMode) {
    // Read once, so the increment and the decrement of the suppress count stay paired even if the
    // preference changes during the delete.
    const bool quiet = prefs.autoEdlUndo != 0;
    if (quiet) ++confirmSuppressCount;
    DeleteRegions(pullMode);
    if (quiet) --confirmSuppressCount;
}

void insertButton() {
    if (IsKeyDown(plat::kVkMenu) != 0) {
        InsertSelectedRegionAtMtCursor();
    } else {
        AddMtEntriesFromRegions(-1, hotTrack.hotRow, mtCursor.cursor, -1, 0, 0, 0, 0, 0);
    }
}

// The result follows the list box convention for key messages: -2 means the key was fully handled
// here, -1 leaves it to the list's default action. Keys that need a stopped engine still return -2
// while it runs, so the list does not react to them.
std::int32_t listKey(std::uint32_t key) {
    const bool shift = IsKeyDown(plat::kVkShift) != 0;
    const bool ctrl = IsKeyDown(plat::kVkControl) != 0;
    const bool toggles = prefs.noSpaceBarEngineToggle == 0;
    switch (key) {
    case plat::kVkTab:
        if (idle()) {
            FindNextRegionUse();
            focusList();
        }
        return -2;
    case plat::kVkReturn: return toggles ? engineKey(true) : -2;
    case plat::kVkSpace: return toggles ? engineKey(false) : -2;
    case plat::kVkInsert:
        if (idle()) {
            AddMtEntriesFromRegions(-1, hotTrack.hotRow, mtCursor.cursor, -1, 0, 0, 0, 0, 0);
            focusList();
        }
        return -2;
    case plat::kVkDelete:
        if (idle()) {
            // Ctrl takes precedence, so Ctrl+Shift+Delete passes 2, Shift alone 1 and a plain
            // Delete 0.
            deleteKey(ctrl ? 2 : shift ? 1 : 0);
            focusList();
        }
        return -2;
    case 'R':
        // R without Shift goes back to the list as an ordinary character.
        if (!shift) return -1;
        ReplaceMtEntry(1);
        return -2;
    default: return -1;
    }
}

void topClick(std::int32_t) { HandleRegionsTopClick(); }

void listNotice(plat::WindowH window, std::uint32_t code) {
    if (!idle()) return;
    if (code == plat::kListNotifySetFocus) {
        // Skips activating the view again when it already has the focus.
        if (focusedView != window) FocusView(window);
        focusList();
    } else if (code == plat::kListNotifyDblClk) {
        OpenSoundFileInView(-1, 0, kAuditionDevicePair);
    } else if (code == plat::kListNotifySelChange && IsKeyDown(plat::kVkMenu) != 0) {
        altTapPending = 0;
        StartRegionDragDrop(-2, 0);
    }
}

}  // namespace

// The undo state is saved before the insert, so it holds the session without the new entry. The
// two flags are raised only around the insert and are set to 0 afterwards, whatever they held
// before.
void InsertSelectedRegionAtMtCursor() {
    std::snprintf(pendingUndoLabel, sizeof pendingUndoLabel, "%s", "_Insert-MTEntry");
    SaveEdlUndoState(0, 5);
    forceRegionCopy = 1;
    if (automationMode != 0) keepAutomation = 1;
    InsertMtEntry(-1, hotTrack.hotRow, mtCursor.cursor, -1, 0, 0, 0, 0, 0, -1, -1, -1, 0);
    forceRegionCopy = 0;
    keepAutomation = 0;
}

// Returns 0 when the window already exists or was created, and 2 when creation failed, in which
// case its menu item is greyed. A handle that no longer names a live window does not count as
// existing.
std::int32_t CreateRegionsWindow() {
    ListViewState& s = regionsView;
    if (s.hwnd != 0 && plat::isWindow(s.hwnd)) return 0;
    const FKeyLayoutSet& l = fkeyLayouts[kFKeyNormalSet];
    // Default placement, replaced only when the stored layout has both a positive width and a
    // positive height.
    plat::Rect place = FitLayoutRect(10, 500, 300, 400);
    if (l.regionsWidth[0] > 0 && l.regionsHeight[0] > 0)
        place = FitLayoutRect(l.regionsX[0], l.regionsY[0], l.regionsWidth[0], l.regionsHeight[0]);
    ListFrameSpec spec;
    spec.className = kClassName;
    spec.proc = RegionsWndProc;
    spec.title = kTitle;
    // The minimum size moves the right and bottom edges only: a stored width of 100 at left 10
    // gives a right edge of 160.
    spec.rect = plat::Rect{place.left, place.top, place.left + std::max(place.width(), kMinWidth),
                           place.top + std::max(place.height(), kMinHeight)};
    spec.listId = kListId;
    spec.listStyle = prefs.sortedRegionLists != 0 ? plat::kListStyleSort : 0;
    if (CreateListFrame(s, spec) != 0) {
        SetMenuGrey(kMenuItem, true);
        return 2;
    }
    LayoutRegionsList();
    return 0;
}

void DestroyRegionsWindow() { DestroyListFrame(regionsView); }

// The window and its list stay alive, so their contents survive until DestroyRegionsWindow.
void HideRegionsWindow() {
    if (regionsView.hwnd != 0) plat::showWindow(regionsView.hwnd, plat::kShowHide);
    SetMenuCheck(kMenuItem, false);
}

void UpdateRegionsWindowRects() {
    ListViewState& s = regionsView;
    if (s.hwnd == 0) return;
    plat::getClientRect(s.hwnd, s.clientRect);
    const std::int32_t close = kit::titleCloseWidth();
    // Set before the title rectangle, which ends at its left edge so the two never overlap. In a
    // client area 300 wide with a 20 wide close box, the title spans 0-280 and the box 280-300.
    s.closeRect = plat::Rect{s.clientRect.right - close, 0, s.clientRect.right, titleBarHeight};
    s.titleBarRect = plat::Rect{0, 0, s.closeRect.left, titleBarHeight};
    s.clientX = 0;
    s.clientY = listTop();
    s.zoneRects[0] = kInsertZone;
    s.zoneRects[1] = kGroupZone;
    s.zoneRects[2] = kGroupNameZone;
}

void LayoutRegionsList() {
    ListViewState& s = regionsView;
    UpdateRegionsWindowRects();
    if (s.listHwnd == 0) return;
    // Leaves a two-pixel margin on each side, so a client width of 300 gives a list 296 wide. The
    // floor of 1 keeps the size positive in a very small window.
    plat::setWindowPos(s.listHwnd, 0, s.clientX + 2, s.clientY + 2,
                       std::max(s.clientRect.right - s.clientX - 4, 1), std::max(s.clientRect.bottom - s.clientY - 4, 1),
                       plat::kPosNoZOrder | plat::kPosNoActivate);
}

void DrawRegionsButtonBar(plat::DcH dc) {
    if (SkinHeight(skin::Audio_Reg_Btn_Bar_Y) <= 0) return;
    DrawListFrameBar(regionsView, dc, skin::Audio_Reg_Btn_Bar_Y, skin::Audio_Reg_Client_Y);
    char name[64];
    groupName(name, sizeof name);
    DrawListFrameBarText(dc, kGroupNameZone, name);
}

// A missing or hidden window returns early and leaves regionsTitleText as it was. With recount
// set, the line count is fetched afresh, and a negative answer from the list counts as 0.
void DrawRegionsTitle(std::int32_t redrawBar, std::int32_t recount) {
    const ListViewState& s = regionsView;
    if (s.hwnd == 0 || !plat::isWindowVisible(s.hwnd)) return;
    if (recount != 0 && s.listHwnd != 0)
        shownLines = std::max<std::int32_t>(0, std::int32_t(plat::sendMessage(s.listHwnd, plat::kListGetCount, 0, 0)));
    // snprintf returns the length it wanted to write, so n is checked against the buffer size
    // before each append; otherwise the remaining size would wrap to a huge unsigned value. With
    // both caches on, the text looks like "Regions - 12 / P-50% / N-25%".
    int n = std::snprintf(regionsTitleText, sizeof regionsTitleText, "%s - %u", kTitle, unsigned(shownLines));
    if (prefs.peakDataCaching != 0 && n > 0 && n < int(sizeof regionsTitleText))
        n += std::snprintf(regionsTitleText + n, sizeof regionsTitleText - std::size_t(n), " / P-%u%%",
                           share(cachedPeakRegionCount.load()));
    if (prefs.regionAudioCaching != 0 && n > 0 && n < int(sizeof regionsTitleText))
        std::snprintf(regionsTitleText + n, sizeof regionsTitleText - std::size_t(n), " / N-%u%%",
                      share(cachedAudioRegionCount.load()));
    DrawListFrameTitle(s, regionsTitleText, redrawBar, 0);
}

// The strip is repainted first, so the old text never shows through.
void DrawRegionsTitle() { DrawRegionsTitle(1, 1); }

void HandleRegionsTopClick() {
    ListViewState& s = regionsView;
    if (HitTestRect(s.closeRect, 0, 0) != 0) {
        HideRegionsWindow();
        return;
    }
    if (HitTestRect(s.titleBarRect, 0, 0) != 0) {
        StartWindowDrag(s.hwnd);
        return;
    }
    const plat::BitmapH bar = SkinBitmap(skin::Audio_Reg_Btn_Bar_Y);
    // The zones are relative to the bar, so the hit test adds the bar's origin, which lies
    // directly under the title.
    if (HitTestRect(kInsertZone, s.clientX, titleBarHeight) != 0) {
        if (!idle()) return;
        AnimateButtonPress(kInsertZone, bar, s.windowDc, s.clientX, titleBarHeight);
        insertButton();
    } else if (HitTestRect(kGroupZone, s.clientX, titleBarHeight) != 0) {
        AnimateButtonPress(kGroupZone, bar, s.windowDc, s.clientX, titleBarHeight);
        ShowRegionGroupMenu();
    }
}

plat::LResult RegionsWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
    ListViewState& s = regionsView;
    // Messages that arrive before regionsView holds this handle get default handling.
    if (window != s.hwnd || window == 0) return plat::defWindowProc(window, message, wParam, lParam);
    ListFrameAnswers answers;
    answers.minWidth = kMinWidth;
    answers.minHeight = kMinHeight;
    answers.titleClick = topClick;
    plat::LResult result = 0;
    if (ListFrameStandardMessage(s, answers, message, wParam, lParam, result)) return result;
    switch (message) {
    case plat::kMsgSize:
    case plat::kMsgExitSizeMove: LayoutRegionsList(); break;
    case plat::kMsgPaint: {
        plat::PaintStruct ps;
        const plat::DcH dc = plat::beginPaint(window, ps);
        // The title strip goes first and the text is drawn over it, which is why the title call
        // does not ask for the strip again.
        DrawViewTitleBar(window, dc, 1, 0);
        DrawRegionsTitle(0, 1);
        DrawRegionsButtonBar(dc);
        plat::endPaint(window, ps);
        return 0;
    }
    // Returning without the default handling keeps the window from being destroyed; closing only
    // hides it.
    case plat::kMsgClose: HideRegionsWindow(); return 0;
    case plat::kMsgRButtonDown:
        if (prefs.noRightMouseEngineToggle == 0) engineKey(false);
        return 0;
    case plat::kMsgParentNotify:
        // The low word carries the child's message, so this reacts to a right click made on the
        // list.
        if ((wParam & 0xFFFF) != plat::kMsgRButtonDown || prefs.noRightMouseEngineToggle != 0) return 0;
        // Posted, so the list takes the click (and its selection) first.
        if (idle()) plat::postMessage(window, plat::kMsgVKeyToItem, plat::kVkSpace, plat::LParam(s.listHwnd));
        else engineKey(true);
        return 0;
    case plat::kMsgVKeyToItem: return listKey(std::uint32_t(wParam & 0xFFFF));
    case plat::kMsgCommand:
        // The low word is the control's id and the high word its notification code.
        if ((wParam & 0xFFFF) == plat::WParam(kListId)) listNotice(window, std::uint32_t(wParam >> 16));
        return 0;
    default: break;
    }
    return plat::defWindowProc(window, message, wParam, lParam);
}
