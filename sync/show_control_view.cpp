// The Show Control view: the entries as list lines under a title strip and a
// bar with the menu button and the running lamp, its keys and mouse, the
// show-control menu, single-view mode and the entry popup.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/locks.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/popup_painting.h"
#include "app/preferences.h"
#include "app/skin_drawing.h"
#include "app/text_helpers.h"
#include "app/view_management.h"
#include "engine/transport.h"
#include "platform/controls/control_messages.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/text.h"
#include "platform/ui/cursor.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/key_state.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_layout.h"
#include "platform/ui/menu_track.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"
#include "session/session_file.h"
#include "sync/control_track.h"
#include "sync/stations.h"

ListViewState showCtrlView{};
plat::Rect showCtrlRunLampRect{61, 5, 84, 22};
ShowCtrlPopupState showCtrlPopup;

namespace {

constexpr char kClassName[] = "ZUNVORKEL_SHOWCTRL";
constexpr char kPopupClass[] = "ZUNVORKEL_USERINPUTSHOWCTRL";
constexpr char kTitle[] = "Show Control";
constexpr std::int32_t kListId = 1018;
constexpr std::uint32_t kMenuItem = 40256;
constexpr std::int32_t kDefaultWidth = 700, kDefaultHeight = 300;
constexpr std::int32_t kTabStops[4] = {192, 216, 242, 300};
constexpr plat::Rect kMenuButton{5, 4, 48, 33};
constexpr const char* kModes[4] = {"No", "Yes", "PreLoad", "Wait"};

// The popup's zones below its title strip.
constexpr plat::Rect kNameZone{15, 13, 387, 33}, kSessionZone{16, 61, 388, 81}, kModeZone{319, 112, 385, 130},
    kNoteZone{17, 112, 116, 130}, kNoteOffZone{128, 112, 226, 130}, kOkZone{323, 162, 389, 188};

plat::Rect lastViewRect{};
bool detached = false;
std::int32_t selected = 0;
bool clickedInTitle = false;

plat::WindowH popupWindow = 0;
bool popupRunning = false;
std::int32_t popupResult = 1;

plat::WindowH listOf() { return showCtrlView.listHwnd; }
bool engineIdle() { return engineRunning.load() == 0; }
std::int32_t barTop() { return titleBarHeight; }
bool showLit() { return showRunning != 0 || remoteShowRunning != 0; }

void layOut() {
    LayOutListView(showCtrlView, std::max(listViewClientTop[8], barTop() + SkinHeight(skin::Audio_ShowCtrl_Btn_Bar_Y)));
}

void formatLine(std::int32_t i, const ShowCtrlEntry& e, char* out, std::size_t size) {
    char trigger[24];
    if (e.triggerNote >= 0 && e.triggerNote <= 127) {
        char note[8];
        FormatCtrlNoteName(e.triggerNote, note);
        char* end = note + std::strlen(note);
        while (end > note && end[-1] == ' ') *--end = '\0';
        std::snprintf(trigger, sizeof trigger, "%s%s", note, e.noteOff == 1 ? "\t[Off]\t" : "\t[On]\t");
    } else {
        std::snprintf(trigger, sizeof trigger, "- - -\t\t");
    }
    const std::int32_t mode = e.continueMode >= 0 && e.continueMode <= 3 ? e.continueMode : 0;
    std::snprintf(out, size, "%03u)  %.*s\t%s%s\t%.*s", unsigned(i + 1), int(sizeof e.name), e.name, trigger,
                  kModes[mode], int(sizeof e.sessionPath), e.sessionPath);
}

void drawLamp(plat::DcH dc) {
    const plat::Rect& r = showCtrlRunLampRect;
    const std::int32_t top = barTop();
    if (showLit()) {
        BlitBitmapRect(plat::Rect{0, 0, r.right - r.left, r.bottom - r.top}, SkinBitmap(skin::Audio_ShowCtrl_Show_Btn), dc,
                       r.left, top + r.top);
    } else {
        BlitBitmapRect(r, SkinBitmap(skin::Audio_ShowCtrl_Btn_Bar_Y), dc, 0, top);
    }
}

void drawBar(plat::DcH dc) {
    const ListViewState& s = showCtrlView;
    const std::int32_t top = barTop();
    const skin::Named client = skin::Audio_ShowCtrl_Client_Y, bar = skin::Audio_ShowCtrl_Btn_Bar_Y;
    const std::int32_t stripWidth = std::max(SkinWidth(client), 1), h = SkinHeight(bar);
    for (std::int32_t x = 0; x < s.clientRect.right; x += stripWidth)
        BlitBitmapRect(plat::Rect{0, 0, stripWidth - 1, SkinHeight(client) - 1}, SkinBitmap(client), dc, x, top);
    BlitBitmapRect(plat::Rect{0, 0, SkinWidth(bar) - 1, h - 1}, SkinBitmap(bar), dc, 0, top);
    plat::selectObject(dc, kit::font());
    plat::setBkMode(dc, plat::kBkTransparent);
    plat::setTextColor(dc, std::strcmp(prefs.skinFile, "Contemporary.shd") == 0 ? contemporaryTextColor : panelTextColor);
    struct Header {
        const char* text;
        std::int32_t x, width;
    };
    for (const Header& c : {Header{"Midi-Trig", 384, 60}, Header{"Continue", 484, 60}, Header{"FileName", 600, 80}}) {
        plat::Rect r{c.x, top, c.x + c.width, top + h - 2};
        // A header wider than its column in this font runs on into the gap before the next one.
        plat::drawText(dc, c.text, r, plat::kDtLeft | plat::kDtBottom | plat::kDtSingleLine | plat::kDtNoPrefix | plat::kDtNoClip);
    }
    drawLamp(dc);
}

void drawTitle(plat::DcH dc, bool full) {
    const ListViewState& s = showCtrlView;
    if (s.hwnd == 0 || titlesFrozen != 0 || !plat::isWindowVisible(s.hwnd)) return;
    if (full) DrawViewTitleBar(s.hwnd, dc, 1, 0);
    plat::setBkMode(dc, plat::kBkTransparent);
    plat::setTextColor(dc, focusedView == s.hwnd ? activeTitleTextColor : titleTextColor);
    char title[400];
    std::snprintf(title, sizeof title, "%s - [ %s ] - %u", kTitle, showCtrlFilePath, unsigned(std::max(showCtrlCount, 0)));
    plat::Rect text = s.titleBarRect;
    text.left += kit::kTitleTextInset;
    plat::drawText(dc, title, text,
                   plat::kDtLeft | plat::kDtVCenter | plat::kDtSingleLine | plat::kDtNoPrefix | plat::kDtPathEllipsis);
}

void noteItem(plat::MenuH menu, std::uint32_t id, const char* label, std::int32_t note) {
    char text[64];
    if (note < 0) {
        std::snprintf(text, sizeof text, "%s\t- - -", label);
    } else {
        char name[8];
        FormatCtrlNoteName(note, name);
        char* end = name + std::strlen(name);
        while (end > name && end[-1] == ' ') *--end = '\0';
        std::snprintf(text, sizeof text, "%s\t%s  [On]", label, name);
    }
    plat::appendMenu(menu, plat::kMenuString, id, text);
}

void showMenu() {
    const ShowCtrlSettings& s = showCtrlSettings;
    const plat::MenuH menu = plat::createPopupMenu();
    const auto sep = [&] { plat::appendMenu(menu, plat::kMenuSeparator, 0, ""); };
    plat::appendMenu(menu, plat::kMenuString, 10000, "Open Show Control File");
    plat::appendMenu(menu, plat::kMenuString, 10001, "Close Show Control File");
    plat::appendMenu(menu, plat::kMenuString, 10002, "Recent Show Control File List");
    sep();
    plat::appendMenu(menu, plat::kMenuString, 10003, "Save And Update Show Control File");
    plat::appendMenu(menu, plat::kMenuString, 10004, "Save Show Control File As...");
    plat::appendMenu(menu, plat::kMenuString, 10005, "Save Show Control File Copy As...");
    sep();
    plat::appendMenu(menu, plat::kMenuString, 10006, "Add New Session Entry \t{Ins}");
    plat::appendMenu(menu, plat::kMenuString, 10007, "Edit Current Session Entry \t{Alt-Dbl-Click}");
    sep();
    plat::appendMenu(menu, s.triggerActive != 0 ? plat::kMenuChecked : plat::kMenuString, 10008,
                     "Midi Receive Trigger Active");
    char text[80];
    std::snprintf(text, sizeof text, "Midi Receive Chan\tChan %u", unsigned(s.midiChannel + 1));
    plat::appendMenu(menu, plat::kMenuString, 10009, text);
    sep();
    noteItem(menu, 10010, "Global Play Midi-Trigger", s.playNote);
    noteItem(menu, 10011, "Global Stop Midi-Trigger", s.stopNote);
    noteItem(menu, 10012, "Global Prev Midi-Trigger", s.prevNote);
    noteItem(menu, 10013, "Global Next Midi-Trigger", s.nextNote);
    sep();
    plat::appendMenu(menu, s.fileLocked != 0 ? plat::kMenuChecked : plat::kMenuString, 10014, "File Lock Active");
    sep();
    std::snprintf(text, sizeof text, "Set Default Show Control Fade Time \t%u ms", unsigned(s.fadeMs));
    plat::appendMenu(menu, stationMode.load() == kStationRemote ? plat::kMenuGrayed : plat::kMenuString, 10015, text);
    plat::Point at{};
    plat::getCursorPos(at);
    popupMenuOpen = 1;
    const auto id = std::int32_t(plat::trackPopupMenu(menu, plat::kPopupReturnCommand, at.x + 8, at.y, showCtrlView.hwnd));
    popupMenuOpen = 0;
    plat::destroyMenu(menu);
    FlushMouseMessages();
    switch (id) {
        case 10000: ReadShowCtrlFile(nullptr); break;
        case 10001:
            if (stationMode.load() == kStationRemote) SendRemoteMessage(122);
            else CloseShowCtrlFile();
            break;
        case 10002: ShowRecentShowCtrlMenu(); break;
        case 10003: WriteShowCtrlFile(showCtrlFilePath[0] != '\0' ? showCtrlFilePath : nullptr, showCtrlFilePath[0] == '\0', -1, -1); break;
        case 10004: WriteShowCtrlFile(nullptr, 1, -1, -1); break;
        case 10005: WriteShowCtrlFile(nullptr, 0, -1, -1); break;
        case 10006: AddShowCtrlEntry(); break;
        case 10007: EditShowCtrlEntry(); break;
        case 10008: showCtrlSettings.triggerActive ^= 1; break;
        case 10009: SetShowCtrlMidiChannel(); break;
        case 10010:
        case 10011:
        case 10012:
        case 10013: PickShowCtrlGlobalNote(id - 10010); break;
        case 10014:
            showCtrlSettings.fileLocked ^= 1;
            DrawShowCtrlTitle(1);
            break;
        case 10015: SetShowCtrlFadeTime(); break;
        default: break;
    }
}

// Go with the selection when idle; while running, Shift fades, else stops.
void goOrStop(std::int32_t preload) {
    if (engineIdle()) GoShowCtrlEntry(preload, -1);
    else if (plat::getKeyState(plat::kVkShift) < 0) FadeOutShowCtrl();
    else StopShowCtrl();
}

// --- the popup ---

std::int32_t popupTop() { return kit::titleBarHeight(); }

bool inZone(const plat::Rect& r, std::int32_t x, std::int32_t y) {
    return x >= r.left && x < r.right && y >= popupTop() + r.top && y < popupTop() + r.bottom;
}

void drawField(plat::DcH dc, const plat::Rect& zone, const char* text, bool disabled, std::uint32_t extra) {
    plat::Rect r{zone.left, popupTop() + zone.top, zone.right, popupTop() + zone.bottom};
    plat::setTextColor(dc, disabled ? dimTextColor : kit::colorOr(activeTitleTextColor, plat::rgb(255, 255, 0)));
    plat::drawText(dc, text[0] != '\0' ? text : "- - -", r,
                   plat::kDtCenter | plat::kDtVCenter | plat::kDtSingleLine | plat::kDtNoPrefix | extra);
}

void paintPopup(plat::DcH dc) {
    const ShowCtrlPopupState& p = showCtrlPopup;
    plat::Rect c;
    plat::getClientRect(popupWindow, c);
    kit::drawTitleStrip(popupWindow, dc, true, false);
    plat::selectObject(dc, kit::font());
    plat::setBkMode(dc, plat::kBkTransparent);
    plat::setTextColor(dc, kit::colorOr(activeTitleTextColor, plat::rgb(255, 255, 0)));
    plat::Rect t{kit::kTitleTextInset, 0, c.right - kit::titleCloseWidth(), popupTop()};
    plat::drawText(dc, p.title, t, plat::kDtSingleLine | plat::kDtVCenter | plat::kDtNoPrefix);
    const skin::Named back = skin::Audio_UserInput_ShowCtrl;
    BlitBitmapRect(plat::Rect{0, 0, SkinWidth(back) - 1, SkinHeight(back) - 1}, SkinBitmap(back), dc, 0, popupTop());
    char note[8] = "- - -";
    if (p.triggerNote >= 0) FormatCtrlNoteName(p.triggerNote, note);
    drawField(dc, kNameZone, p.name, false, plat::kDtEndEllipsis);
    drawField(dc, kSessionZone, p.sessionPath, p.sessionFixed != 0, plat::kDtPathEllipsis);
    drawField(dc, kModeZone, kModes[std::clamp(p.continueMode, 0, 3)], false, 0);
    drawField(dc, kNoteZone, note, false, 0);
    drawField(dc, kNoteOffZone, p.noteOff != 0 ? "Note-Off" : "Note-On", false, 0);
    kit::drawButton(dc, plat::Rect{kOkZone.left, popupTop() + kOkZone.top, kOkZone.right, popupTop() + kOkZone.bottom}, "OK");
}

void finishPopup(std::int32_t answer) {
    popupResult = answer;
    popupRunning = false;
}

void askSession() {
    ShowCtrlPopupState& p = showCtrlPopup;
    char folder[260], name[260];
    CopyPath(folder, p.sessionPath);
    const char* slash = std::strrchr(p.sessionPath, '\\');
    CopyPath(name, slash != nullptr ? slash + 1 : p.sessionPath);
    if (char* cut = std::strrchr(folder, '\\')) cut[1] = '\0';
    std::snprintf(titleBuffer, sizeof titleBuffer, "%s", "Select Session File");
    if (ShowOpenFileDialog(name, folder, commonFileFilters, 1, ".edl", nullptr, popupWindow, 1) == 0) return;
    if (std::strlen(dialogFilePath) >= sizeof(ShowCtrlEntry::sessionPath)) {
        ShowMessageBox(mainHwnd, "Session Path Too Long For A Show Control Entry!", "WARNING!", kBoxWarningFlags, kBoxOk,
                       -1, -1);
        return;
    }
    std::snprintf(p.sessionPath, sizeof p.sessionPath, "%s", dialogFilePath);
}

void popupClick(std::int32_t x, std::int32_t y) {
    ShowCtrlPopupState& p = showCtrlPopup;
    plat::Rect c;
    plat::getClientRect(popupWindow, c);
    if (y < popupTop() && x >= c.right - kit::titleCloseWidth()) return finishPopup(1);
    if (inZone(kOkZone, x, y)) return finishPopup(0);
    if (inZone(kNameZone, x, y)) {
        std::snprintf(textBuffer, sizeof textBuffer, "%.127s", p.name);
        if (PromptAtMouse("Enter Entry Name", "", 400, 80, 127, 0) == 0)
            std::snprintf(p.name, sizeof p.name, "%.127s", textBuffer);
    } else if (inZone(kSessionZone, x, y)) {
        if (p.sessionFixed != 0) return;
        askSession();
    } else if (inZone(kModeZone, x, y)) {
        p.continueMode = (std::clamp(p.continueMode, 0, 3) + 1) % 4;
    } else if (inZone(kNoteZone, x, y)) {
        const std::int32_t chosen = PickShowCtrlTriggerNote(popupWindow, p.triggerNote);
        if (chosen >= 0) p.triggerNote = chosen == 129 ? -1 : chosen == 128 ? showLastMidiNote.load() : chosen;
    } else if (inZone(kNoteOffZone, x, y)) {
        p.noteOff = p.noteOff != 0 ? 0 : 1;
    } else {
        StartWindowDrag(popupWindow);
        return;
    }
    plat::invalidateRect(popupWindow, nullptr, false);
}

plat::LResult entryProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
    if (window != popupWindow || window == 0) return plat::defWindowProc(window, message, wParam, lParam);
    switch (message) {
        case plat::kMsgPaint: {
            plat::PaintStruct ps;
            const plat::DcH dc = plat::beginPaint(window, ps);
            paintPopup(dc);
            plat::endPaint(window, ps);
            return 0;
        }
        case plat::kMsgLButtonDown: popupClick(std::int16_t(lParam & 0xFFFF), std::int16_t((lParam >> 16) & 0xFFFF)); return 0;
        case plat::kMsgKeyDown:
            if (wParam == plat::kVkReturn) finishPopup(0);
            else if (wParam == plat::kVkEscape) finishPopup(1);
            return 0;
        case plat::kMsgClose: finishPopup(1); return 0;
        default: break;
    }
    return plat::defWindowProc(window, message, wParam, lParam);
}

void selectListLine(std::int32_t line) {
    selected = line;
    const plat::WindowH list = listOf();
    if (list == 0) return;
    plat::sendMessage(list, plat::kListSetSel, 0, plat::LParam(-1));
    plat::sendMessage(list, plat::kListSetSel, 1, plat::LParam(selected));
    plat::sendMessage(list, plat::kListSetTopIndex, plat::WParam(selected), 0);
}

}  // namespace

const plat::Rect& showCtrlMenuZone = kMenuButton;

// --- the view ---------------------------------------------------------------------------

std::int32_t CreateShowCtrlView(plat::WindowH owner) {
    ListViewState& s = showCtrlView;
    if (s.hwnd != 0 && plat::isWindow(s.hwnd)) return 0;
    plat::Rect r = lastViewRect;
    if (r.width() <= 0) r = plat::Rect{120, 120, 120 + kDefaultWidth, 120 + kDefaultHeight};
    const bool owned = owner == mainHwnd && owner != 0;
    if (CreateListViewWindow(s, kClassName, ShowCtrlWndProc, kTitle, r, owned ? owner : 0, kListId) != 0) {
        SetMenuGrey(kMenuItem, true);
        return 2;
    }
    detached = !owned;
    plat::sendMessage(s.listHwnd, plat::kListSetTabStops, 4, reinterpret_cast<plat::LParam>(kTabStops));
    layOut();
    FillShowCtrlList();
    SelectShowCtrlLine(selected);
    BuildShowCtrlTriggers();
    return 0;
}

void DestroyShowCtrlView() {
    ListViewState& s = showCtrlView;
    plat::WindowH hwnd = 0;
    {
        // The blink thread draws through the window and its context under
        // blinkLock: both are gone for it before the window goes.
        std::lock_guard<plat::Lock> hold(blinkLock);
        hwnd = s.hwnd;
        s = ListViewState{};
    }
    if (hwnd != 0 && plat::isWindow(hwnd)) {
        plat::getWindowRect(hwnd, lastViewRect);
        plat::destroyWindow(hwnd);
    }
}

void LayoutShowCtrlView() { layOut(); }

void RaiseShowCtrlView() {
    ListViewState& s = showCtrlView;
    if (s.hwnd == 0) return;
    plat::showWindow(s.hwnd, plat::kShowShow);
    plat::bringWindowToTop(s.hwnd);
    plat::updateWindow(s.hwnd);
    SetMenuCheck(kMenuItem, true);
}

void DrawShowCtrlTitle(std::int32_t full) {
    const ListViewState& s = showCtrlView;
    if (s.hwnd == 0 || s.windowDc == 0) return;
    if (full != 0) {
        plat::invalidateRect(s.hwnd, nullptr, false);
        return;
    }
    plat::selectObject(s.windowDc, kit::font());
    DrawViewTitleBar(s.hwnd, s.windowDc, 1, 0);
    drawTitle(s.windowDc, false);
}

void DrawShowCtrlLamp() {
    const ListViewState& s = showCtrlView;
    if (s.hwnd != 0 && s.windowDc != 0 && plat::isWindowVisible(s.hwnd)) drawLamp(s.windowDc);
}

void DrawShowCtrlBlink(std::int32_t on) {
    const ListViewState& s = showCtrlView;
    if (showFadeActive == 0 || s.hwnd == 0 || s.windowDc == 0) return;
    const plat::Rect& r = showCtrlRunLampRect;
    if (on != 0)
        BlitBitmapRect(plat::Rect{0, 0, r.right - r.left, r.bottom - r.top}, SkinBitmap(skin::Audio_ShowCtrl_Show_Btn),
                       s.windowDc, r.left, barTop() + r.top);
    else BlitBitmapRect(r, SkinBitmap(skin::Audio_ShowCtrl_Btn_Bar_Y), s.windowDc, 0, barTop());
}

void ShowShowCtrlNoteInBar(std::int32_t note) {
    const ListViewState& s = showCtrlView;
    if (s.windowDc == 0 || note < 0 || note > 127) return;
    const std::int32_t top = barTop() + SkinHeight(skin::Audio_ShowCtrl_Btn_Bar_Y) - 22;
    BlitBitmapRect(plat::Rect{0, 0, 59, 19}, SkinBitmap(skin::Audio_ShowCtrl_Client_Y), s.windowDc, 384, top);
    char name[8];
    FormatCtrlNoteName(note, name);
    plat::setBkMode(s.windowDc, plat::kBkTransparent);
    plat::setTextColor(s.windowDc, activeTitleTextColor);
    plat::Rect r{384, top, 444, top + 20};
    plat::drawText(s.windowDc, name, r, plat::kDtLeft | plat::kDtVCenter | plat::kDtSingleLine | plat::kDtNoPrefix);
}

void FillShowCtrlList() {
    const plat::WindowH list = listOf();
    if (list == 0) return;
    plat::sendMessage(list, plat::kMsgSetRedraw, 0, 0);
    plat::sendMessage(list, plat::kListResetContent, 0, 0);
    for (std::int32_t i = 0; showCtrlTable != nullptr && i < showCtrlCount; ++i) {
        char line[600];
        formatLine(i, showCtrlTable[i], line, sizeof line);
        plat::sendMessage(list, plat::kListAddString, 0, reinterpret_cast<plat::LParam>(line));
    }
    plat::sendMessage(list, plat::kListAddString, 0, reinterpret_cast<plat::LParam>("[End Of List]"));
    plat::sendMessage(list, plat::kMsgSetRedraw, 1, 0);
}

void SelectShowCtrlLine(std::int32_t index) { selectListLine(std::clamp(index, 0, std::max(showCtrlCount - 1, 0))); }

void SelectShowCtrlEndLine() { selectListLine(std::max(showCtrlCount, 0)); }

std::int32_t ShowCtrlSelectedLine() {
    const plat::WindowH list = listOf();
    if (list == 0) return -1;
    std::int32_t line = -1;
    if (plat::sendMessage(list, plat::kListGetSelItems, 1, reinterpret_cast<plat::LParam>(&line)) < 1) return -1;
    return line;
}

void ToggleShowCtrlViewOwner() {
    const bool detach = !detached;
    DestroyShowCtrlView();
    if (CreateShowCtrlView(detach ? 0 : mainHwnd) != 0) return;
    plat::showWindow(mainHwnd, detach ? plat::kShowMinNoActive : plat::kShowRestore);
    plat::showWindow(showCtrlView.hwnd, plat::kShowShow);
    SetMenuCheck(kMenuItem, true);
    FocusView(showCtrlView.hwnd);
}

bool ShowCtrlViewDetached() { return detached; }

std::int32_t PickShowCtrlTriggerNote(plat::WindowH owner, std::int32_t current) {
    const std::int32_t chosen = RunTriggerNoteMenu(
        owner, current,
        [](std::int32_t n) {
            const ShowCtrlSettings& s = showCtrlSettings;
            return showNoteEntry[n].load(std::memory_order_relaxed) >= 0 || n == s.playNote || n == s.stopNote ||
                   n == s.prevNote || n == s.nextNote;
        },
        showNoteMenuOpen);
    if (showCtrlView.hwnd != 0) plat::invalidateRect(showCtrlView.hwnd, nullptr, false);
    return chosen;
}

plat::LResult ShowCtrlWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
    ListViewState& s = showCtrlView;
    if (window != s.hwnd || window == 0) return plat::defWindowProc(window, message, wParam, lParam);
    switch (message) {
        case plat::kMsgPaint: {
            plat::PaintStruct ps;
            const plat::DcH dc = plat::beginPaint(window, ps);
            plat::selectObject(dc, kit::font());
            drawTitle(dc, true);
            drawBar(dc);
            plat::endPaint(window, ps);
            return 0;
        }
        case plat::kMsgGetMinMaxInfo: {
            auto* info = reinterpret_cast<plat::MinMaxInfo*>(lParam);
            info->minTrackSize = plat::Point{280, 120};
            return 0;
        }
        case plat::kMsgSize:
        case plat::kMsgExitSizeMove: layOut(); break;
        case plat::kMsgSetFocus:
            keyFocusView = window;
            if (s.listHwnd != 0) plat::setFocus(s.listHwnd);
            return 0;
        case plat::kMsgClose:
            plat::showWindow(window, plat::kShowHide);
            SetMenuCheck(kMenuItem, false);
            return 0;
        case plat::kMsgLButtonDown:
        case plat::kMsgLButtonDblClk: {
            mouseX = std::int16_t(lParam & 0xFFFF);
            mouseY = std::int16_t((lParam >> 16) & 0xFFFF);
            FocusView(window);
            const bool inTitle = mouseY < titleBarHeight;
            if (message == plat::kMsgLButtonDblClk && !clickedInTitle) return 0;
            clickedInTitle = inTitle;
            if (inTitle) {
                if (HitTestRect(s.closeRect, 0, 0) != 0) {
                    plat::showWindow(window, plat::kShowHide);
                    SetMenuCheck(kMenuItem, false);
                }
                else StartWindowDrag(window);
                return 0;
            }
            if (HitTestRect(kMenuButton, 0, barTop()) != 0 && engineIdle()) {
                AnimateButtonPress(kMenuButton, SkinBitmap(skin::Audio_ShowCtrl_Btn_Bar_Y), s.windowDc, 0, barTop());
                showMenu();
            } else if (HitTestRect(showCtrlRunLampRect, 0, barTop()) != 0 && showLit()) {
                StopShowCtrl();
            }
            return 0;
        }
        case plat::kMsgRButtonDown:
            mouseX = std::int16_t(lParam & 0xFFFF);
            mouseY = std::int16_t((lParam >> 16) & 0xFFFF);
            FocusView(window);
            if (HitTestRect(kMenuButton, 0, barTop()) != 0) ToggleShowCtrlViewOwner();
            else if (HitTestRect(showCtrlRunLampRect, 0, barTop()) != 0 && showLit() && !engineIdle()) FadeOutShowCtrl();
            return 0;
        case plat::kMsgVKeyToItem: {
            const std::uint32_t key = std::uint32_t(wParam & 0xFFFF);
            const bool ctrl = plat::getKeyState(plat::kVkControl) < 0;
            const bool toggles = prefs.noSpaceBarEngineToggle == 0;
            if (key == plat::kVkReturn) {
                if (toggles) goOrStop(1);
                return -2;
            }
            if (key == plat::kVkSpace) {
                if (toggles) goOrStop(0);
                return -2;
            }
            if (ctrl && (key == plat::kVkUp || key == plat::kVkDown)) {
                MoveShowCtrlEntry(key == plat::kVkUp ? 1 : 0);
                return -2;
            }
            if (key == plat::kVkInsert) {
                if (engineIdle()) AddShowCtrlEntry();
                return -2;
            }
            if (key == plat::kVkDelete) {
                if (engineIdle()) DeleteShowCtrlEntries();
                plat::setFocus(s.listHwnd);
                return -2;
            }
            return -1;
        }
        case plat::kMsgCommand: {
            if ((wParam & 0xFFFF) != plat::WParam(kListId)) return 0;
            const auto code = std::uint32_t(wParam >> 16);
            if (code == plat::kListNotifySetFocus && focusedView != window) FocusView(window);
            else if (code == plat::kListNotifyDblClk && engineIdle()) {
                if (plat::getKeyState(plat::kVkMenu) < 0) EditShowCtrlEntry();
                else LoadSelectedShowCtrlSession();
            }
            return 0;
        }
        default: break;
    }
    return plat::defWindowProc(window, message, wParam, lParam);
}

// --- the entry popup ---------------------------------------------------------------------

std::int32_t RunShowCtrlEntryWindow(std::int32_t x, std::int32_t y) {
    if (popupWindow != 0) return 1;
    plat::WindowClass known;
    if (!plat::getClassInfo(kPopupClass, known)) {
        plat::WindowClass wc;
        wc.style = plat::kClassOwnDc | plat::kClassSaveBits;
        wc.proc = ShowCtrlEntryWndProc;
        wc.instance = appInstance;
        wc.background = darkBackgroundBrush;
        wc.className = kPopupClass;
        plat::registerClass(wc);
    }
    const skin::Named back = skin::Audio_UserInput_ShowCtrl;
    const std::int32_t width = std::max(SkinWidth(back), 400) + 2 * kit::dialogFrame().cx;
    const std::int32_t height = popupTop() + std::max(SkinHeight(back), 196) + 2 * kit::dialogFrame().cy;
    x = std::clamp(x, 4, std::max(4, desktopWidth - width - 4));
    y = std::clamp(y, 4, std::max(4, desktopHeight - height - 4));
    popupWindow = plat::createWindow(plat::kExStyleTopmost, kPopupClass, "",
                                     plat::kStylePopup | plat::kStyleVisible | plat::kStyleDialogFrame, x, y, width,
                                     height, mainHwnd, 0, 0, nullptr);
    if (popupWindow == 0) return 1;
    DisableAllViews();
    plat::setFocus(popupWindow);
    plat::updateWindow(popupWindow);
    popupRunning = true;
    popupResult = 1;
    if (!RunPopupLoop(popupWindow, popupRunning)) finishPopup(1);
    const std::int32_t answer = popupResult;
    EnableAllViews();
    if (plat::isWindow(popupWindow)) plat::destroyWindow(popupWindow);
    popupWindow = 0;
    return answer;
}

plat::LResult ShowCtrlEntryWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                                   plat::LParam lParam) {
    return entryProc(window, message, wParam, lParam);
}
