// The Automation Gallery: a floating view that lists the presets of one
// folder in a sorted, extended-selection list, draws the curves of the first
// selected one, and inserts it onto the MultiTrack hot track.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/popup_painting.h"
#include "app/preferences.h"
#include "app/program_resources.h"
#include "app/skin_drawing.h"
#include "app/text_helpers.h"
#include "app/view_management.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "mixer/automation_marks.h"
#include "mixer/automation_presets.h"
#include "platform/controls/control_messages.h"
#include "platform/fs/find.h"
#include "platform/gfx/brush_pen.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/lines_rects.h"
#include "platform/gfx/text.h"
#include "platform/ui/cursor.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/menu.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"
#include "views/multitrack.h"

// Lists the presets of one folder beside a preview of the first selected one, and hands a chosen
// preset's path to InsertAutomationPreset. The pattern in galleryFolder ties these together:
// loading fills the list from it, and the preview and insertion join its folder part to a selected
// name to get the file path back. One window procedure serves both the gallery and its preview
// child, told apart by previewHwnd. The selection is read from the list whenever it is needed
// instead of being kept here. CreateAutomationGallery has to run first, since loading a folder
// returns at once without a window.
ListViewState automationGalleryView{};
// Holds a search pattern such as C:\Mix\*.aut, not a bare folder. Empty means no folder is open;
// the preview, the title and insertion test for that.
char galleryFolder[260]{};

namespace {

// The gallery window and its preview child are both made from this class, so their messages reach
// the same procedure.
constexpr const char* kClassName = "ZUNVORKEL_AUTOGALLERY";
constexpr std::uint32_t kListId = 1014;
constexpr std::uint32_t kMenuItem = 40184;
constexpr std::int32_t kStripHeight = 24;  // the button strip below the title bar
// This limit feeds nothing but the warning in the command handler, whose text spells out 5000 as
// well, so the two have to change together.
constexpr std::int32_t kMaxSelection = 5000;
constexpr std::int32_t kListColour = 2;  // the gallery's entry in the list colour table
// Stays 0 until CreateAutomationGallery has made the preview and again after destruction, so code
// that touches the preview tests it first.
plat::WindowH previewHwnd = 0;

std::int32_t TopHeight() { return kit::titleBarHeight() + kStripHeight; }

// Both zones hang from the title bar height, so drawing and hit testing stay in step when it
// changes. With a 20 pixel title bar the strip ends at 44 and this button spans 22 to 42.
plat::Rect FileZone() { return {4, kit::titleBarHeight() + 2, 64, TopHeight() - 2}; }
plat::Rect InsertZone() { return {68, kit::titleBarHeight() + 2, 188, TopHeight() - 2}; }

// Right and bottom edges lie outside: x = 64 misses the File button, whose zone runs from 4 to 64.
bool Inside(const plat::Rect& r, std::int32_t x, std::int32_t y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Posted to the gallery itself: a focus change made inside a focus or list
// notification would notify the gallery again before the first returned.
constexpr std::uint32_t kMsgFocusList = 0x0400 + 0x2A0;

void FocusList() {
    if (automationGalleryView.hwnd != 0) plat::postMessage(automationGalleryView.hwnd, kMsgFocusList, 0, 0);
}

// The folder outlives the session in the preferences file.
void SetGalleryFolder(const char* pattern) {
    // The preference is copied from galleryFolder once that is filled, so both get the same text.
    // The argument must not be galleryFolder itself, because snprintf may not read from the buffer
    // it writes.
    std::snprintf(galleryFolder, sizeof galleryFolder, "%s", pattern);
    std::snprintf(prefs.automationGalleryPattern, sizeof prefs.automationGalleryPattern, "%s", galleryFolder);
}

bool Visible() { return automationGalleryView.hwnd != 0 && plat::isWindowVisible(automationGalleryView.hwnd); }

// The folder part of the gallery's pattern, ending with its backslash.
std::string FolderOfPattern() {
    std::string folder = galleryFolder;
    const std::size_t cut = folder.find_last_of('\\');
    return cut == std::string::npos ? std::string() : folder.substr(0, cut + 1);
}

// Asks for the count first to size the buffer, then for the indices, which a list box returns in
// ascending order; front() is therefore the topmost selected item.
std::vector<std::int32_t> SelectedItems() {
    const plat::WindowH list = automationGalleryView.listHwnd;
    const std::int32_t count = std::int32_t(plat::sendMessage(list, plat::kListGetSelCount, 0, 0));
    // A list box answers a failed count with a negative number, which would become a huge size
    // once made unsigned, so it is raised to 0.
    std::vector<std::int32_t> items(std::size_t(std::max(count, 0)));
    if (count > 0)
        plat::sendMessage(list, plat::kListGetSelItems, plat::WParam(count), reinterpret_cast<plat::LParam>(items.data()));
    return items;
}

std::string ItemPath(std::int32_t item) {
    char text[260] = {};
    plat::sendMessage(automationGalleryView.listHwnd, plat::kListGetText, plat::WParam(item),
                      reinterpret_cast<plat::LParam>(text));
    return FolderOfPattern() + text + ".aut";
}

void DrawTopStrip(plat::DcH dc) {
    plat::Rect client;
    plat::getClientRect(automationGalleryView.hwnd, client);
    kit::drawTitleStrip(automationGalleryView.hwnd, dc, true, false);
    kit::fillPopupBackground(dc, {0, kit::titleBarHeight(), client.right, TopHeight()});
    kit::drawButton(dc, FileZone(), "File");
    kit::drawButton(dc, InsertZone(), "Insert To MT");
}

void ShowGalleryMenu() {
    // The menu stays shut while the engine runs, so folder changes, saving and clearing from here
    // wait until it has stopped.
    if (engineRunning.load() != 0) return;
    const plat::MenuH menu = plat::createPopupMenu();
    plat::appendMenu(menu, plat::kMenuString, 10000, "Open Directory Of Automation Files");
    plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
    plat::appendMenu(menu, plat::kMenuString, 10001, "Save Automation File");
    plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
    plat::appendMenu(menu, plat::kMenuString, 10002, "Clear Gallery Window");
    switch (TrackPopupAtMouse(menu, 8)) {
        case 10000: LoadAutomationGalleryFolder(nullptr); break;
        case 10001: SaveAutomationPresetFile(); break;
        case 10002:
            // Clearing empties the list, the pattern and its stored preference together; the
            // preview is then invalidated and, finding no pattern, paints plain background.
            plat::sendMessage(automationGalleryView.listHwnd, plat::kListResetContent, 0, 0);
            SetGalleryFolder("");
            DrawAutomationGalleryTitle(1);
            if (previewHwnd != 0) plat::invalidateRect(previewHwnd, nullptr, true);
            break;
        default: break;
    }
}

void TopZoneClick(std::int32_t x, std::int32_t y) {
    plat::Rect client;
    plat::getClientRect(automationGalleryView.hwnd, client);
    if (y < kit::titleBarHeight()) {
        if (x >= client.right - kit::titleCloseWidth()) {
            // The close area hides the window and leaves it alive, so the list, its selection and
            // the pattern are still there when it is shown again. The menu check has to be cleared
            // with it.
            plat::showWindow(automationGalleryView.hwnd, plat::kShowHide);
            SetMenuCheck(kMenuItem, false);
        } else {
            StartWindowDrag(automationGalleryView.hwnd);
        }
        return;
    }
    if (Inside(FileZone(), x, y)) ShowGalleryMenu();
    else if (Inside(InsertZone(), x, y)) InsertAutomationPresetFile();
}

plat::LResult ListSubclassProc(plat::WindowH w, std::uint32_t m, plat::WParam wp, plat::LParam lp);
// The list box's own procedure, saved when ListSubclassProc takes its place. Messages the subclass
// does not handle must be passed on to it, or the list would stop drawing and selecting.
plat::WindowProc listOwnProc = nullptr;

plat::LResult ListSubclassProc(plat::WindowH w, std::uint32_t m, plat::WParam wp, plat::LParam lp) {
    // Insert, Return and Space all end here, so the list box does not act on them; Space would
    // otherwise change the selection. Insert alone does something, and then only with the engine
    // stopped.
    if (m == plat::kMsgKeyDown && (wp == plat::kVkInsert || wp == plat::kVkReturn || wp == plat::kVkSpace)) {
        if (wp == plat::kVkInsert && engineRunning.load() == 0) {
            InsertAutomationPresetFile();
            FocusList();
        }
        return 0;
    }
    return plat::callWindowProc(listOwnProc, w, m, wp, lp);
}

}  // namespace

plat::Rect AutomationGalleryFileZone() { return FileZone(); }
plat::Rect AutomationGalleryInsertZone() { return InsertZone(); }

// Returns 0 on success and also when the window already exists, so repeated calls are harmless;
// otherwise the failure code of CreateListViewWindow comes back.
std::int32_t CreateAutomationGallery() {
    ListViewState& s = automationGalleryView;
    if (s.hwnd != 0 && plat::isWindow(s.hwnd)) return 0;
    // The sort style lets the list order the names itself, so the loader can add them as the file
    // search delivers them.
    if (std::int32_t failed = CreateListViewWindow(s, kClassName, AutomationGalleryWndProc, "Automation Gallery",
                                                   {200, 200, 720, 500}, mainHwnd, kListId,
                                                   plat::kStyleHScroll | plat::kListStyleSort))
        return failed;
    plat::setBkMode(s.windowDc, plat::kBkTransparent);
    plat::selectObject(s.windowDc, kit::font());
    listOwnProc = reinterpret_cast<plat::WindowProc>(
        plat::setWindowLongPtr(s.listHwnd, plat::kWindowLongProc, reinterpret_cast<std::intptr_t>(&ListSubclassProc)));
    // The position and size given here last only until the LayoutAutomationGallery call below,
    // which places the list and the preview together.
    previewHwnd = plat::createWindow(0, kClassName, "", plat::kStyleChild | plat::kStyleVisible | plat::kStyleBorder,
                                     210, TopHeight() + 2, 200, 200, s.hwnd, 0, 0, nullptr);
    LayoutAutomationGallery();
    return 0;
}

void DestroyAutomationGallery() {
    ListViewState& s = automationGalleryView;
    // Destroying the gallery takes its child windows along, so the list and preview handles are
    // just reset afterwards. galleryFolder is left as it was.
    if (s.hwnd != 0 && plat::isWindow(s.hwnd)) plat::destroyWindow(s.hwnd);
    s = ListViewState{};
    previewHwnd = 0;
}

void LayoutAutomationGallery() {
    const ListViewState& s = automationGalleryView;
    if (s.hwnd == 0) return;
    plat::Rect c;
    plat::getClientRect(s.hwnd, c);
    const std::int32_t t = TopHeight(), l = 0;
    // The list takes the larger half of an odd width. At a client width of 701 it gets 701 - 350 =
    // 351, the preview starts at 355 and is 701 - 2 - 355 = 344 wide.
    const std::int32_t listWidth = c.right - c.right / 2 - l;
    // Held to at least 1, as a gallery shrunk below its top strip would otherwise ask for a
    // negative height.
    const std::int32_t height = std::max(c.bottom - t - 4, 1);
    plat::moveWindow(s.listHwnd, l + 2, t + 2, listWidth, height, true);
    const std::int32_t previewLeft = l + 2 + listWidth + 2;
    plat::moveWindow(previewHwnd, previewLeft, t + 2, std::max(c.right - 2 - previewLeft, 1), height, true);
}

void DrawAutomationGalleryTitle(std::int32_t redrawBar) {
    if (!Visible()) return;
    const plat::DcH dc = automationGalleryView.windowDc;
    // The text is drawn with a transparent background, so a changed title needs the strip
    // repainted beneath it or the old letters would show through. The paint handler passes 0
    // because it has just drawn the strip.
    if (redrawBar != 0) DrawTopStrip(dc);
    plat::Rect client;
    plat::getClientRect(automationGalleryView.hwnd, client);
    std::string text = "Automation Gallery ";
    if (galleryFolder[0] != '\0') text += std::string(" - [") + galleryFolder + "]";
    plat::setTextColor(dc, focusedView == automationGalleryView.hwnd ? kit::colorOr(activeTitleTextColor, plat::rgb(255, 255, 0))
                                                                     : kit::colorOr(titleTextColor, plat::rgb(200, 200, 200)));
    plat::Rect r{kit::kTitleTextInset, 0, client.right - kit::titleCloseWidth() - 2, kit::titleBarHeight()};
    plat::drawText(dc, text.c_str(), r,
                   plat::kDtSingleLine | plat::kDtVCenter | plat::kDtNoPrefix | plat::kDtPathEllipsis);
}

void LoadAutomationGalleryFolder(const char* pattern) {
    if (automationGalleryView.hwnd == 0) return;
    if (pattern != nullptr) {
        // Compares addresses, not text: a caller that reloads by passing galleryFolder itself must
        // not have it copied onto itself.
        if (pattern != galleryFolder) SetGalleryFolder(pattern);
    } else {
        char start[260];
        // The picker opens in the last mix folder if there is one, else in Mix under the program
        // folder, else with no starting folder when that path does not fit.
        if (lastMixFolder[0] != '\0') std::snprintf(start, sizeof start, "%s", lastMixFolder);
        else if (!JoinPath(start, programFolder, "Mix")) start[0] = '\0';
        std::snprintf(titleBuffer, sizeof titleBuffer, "%s", "Select Automation Gallery Folder");
        plat::Point mouse{};
        plat::getCursorPos(mouse);
        // The picker needs a name to accept; the folder is what holds it.
        if (BrowseForFolder("Folder", start, commonFileFilters, 0, mainHwnd, mouse.x + 8, mouse.y, 1) == 0) return;
        char folder[260];
        std::snprintf(folder, sizeof folder, "%s", dialogFilePath);
        StripFileName(folder);
        // A folder too long for its pattern is not taken.
        char chosen[260];
        if (!JoinPath(chosen, folder, "*.aut")) return;
        SetGalleryFolder(chosen);
        UpdateAllViews();
    }
    const plat::WindowH list = automationGalleryView.listHwnd;
    // Redrawing is held off while the list is emptied and refilled; each way out below has to
    // switch it on again.
    plat::sendMessage(list, plat::kMsgSetRedraw, 0, 0);
    plat::sendMessage(list, plat::kListResetContent, 0, 0);
    plat::FindData found;
    const plat::FindH find = plat::findFirstFile(galleryFolder, found);
    // No match, be it an empty or a missing folder, also drops the pattern, so the title and the
    // stored preference do not go on naming it.
    if (find == plat::kInvalidFind) {
        SetGalleryFolder("");
        plat::sendMessage(list, plat::kMsgSetRedraw, 1, 0);
        // Else the curves of a preset no longer listed stay in the preview.
        if (previewHwnd != 0) plat::invalidateRect(previewHwnd, nullptr, true);
        DrawAutomationGalleryTitle(1);
        return;
    }
    do {
        std::string name = found.name;
        // Cuts at the last dot only, so Fade.In.aut is listed as Fade.In and ItemPath can rebuild
        // the full name.
        const std::size_t dot = name.find_last_of('.');
        if (dot != std::string::npos) name.resize(dot);
        plat::sendMessage(list, plat::kListAddString, 0, reinterpret_cast<plat::LParam>(name.c_str()));
    } while (plat::findNextFile(find, found));
    plat::findClose(find);
    // Selects the first item in sorted order. A selection set by message brings no change
    // notification, so the preview has to be invalidated by hand below.
    plat::sendMessage(list, plat::kListSetSel, 1, 0);
    plat::sendMessage(list, plat::kMsgSetRedraw, 1, 0);
    // Switching redraw back on does not repaint what changed meanwhile, so the list is invalidated
    // explicitly.
    plat::invalidateRect(list, nullptr, true);
    if (previewHwnd != 0) plat::invalidateRect(previewHwnd, nullptr, true);
    DrawAutomationGalleryTitle(1);
}

void DrawAutomationPresetPreview(plat::DcH dc) {
    if (!Visible() || previewHwnd == 0) return;
    plat::Rect c;
    plat::getClientRect(previewHwnd, c);
    if (galleryFolder[0] == '\0') {
        plat::fillRect(dc, c, listBrushes[kListColour]);
        return;
    }
    const std::vector<std::int32_t> selected = SelectedItems();
    if (selected.empty()) return;
    std::int32_t kind = -1;
    std::vector<AutomationEntry> preset;
    // The file is read again at each paint. The background is filled only after the read and the
    // kind check succeed, so a failure leaves the pixels already there.
    if (ReadAutomationPreset(ItemPath(selected.front()).c_str(), &kind, &preset) != kPresetRead) return;
    if (kind < 0 || kind > 2) return;
    plat::fillRect(dc, c, listBrushes[kListColour]);
    const std::int32_t usable = c.bottom - 24;
    // Previews too small for a mark draw none rather than dividing by their size.
    if (usable < 1 || c.right < 5) return;
    // The last entry's position sets the time scale, which counts on the preset being in order of
    // position.
    const std::uint32_t last = preset.back().position;
    const std::uint32_t width = std::uint32_t(c.right - 4);
    // Rounded up, so the last mark lands inside the preview rather than past its edge.
    const std::uint32_t scale = last < width ? 1u : std::uint32_t((std::uint64_t{last} + width - 1) / width);
    const std::int32_t baseline = c.bottom - 6, reference = c.bottom - 16;
    const plat::GdiObjectH oldPen = plat::selectObject(dc, AutomationMarkPen(kMarkOthers, false));
    for (const AutomationEntry& e : preset) {
        const MarkShape shape = AutomationMarkShape(kind, e, usable);
        // A slope of zero or less is drawn as 1, which keeps the unsigned conversion from turning
        // a negative into a huge length.
        const std::uint32_t slope = e.slope <= 0 ? 1u : std::uint32_t(e.slope);
        const std::int32_t x = 2 + std::int32_t(e.position / scale);
        MarkShape sloped = shape;
        sloped.sloped = true;  // every preview mark shows its slope
        DrawAutomationMark(dc, sloped, x, baseline, reference, std::int32_t(slope / scale), false);
    }
    plat::selectObject(dc, oldPen);
}

// Insertion takes exactly one selected preset, while the list allows many; none or several gives a
// warning. With automation off or no folder open it returns silently.
void InsertAutomationPresetFile() {
    if (automationMode == 0 || galleryFolder[0] == '\0') return;
    const std::vector<std::int32_t> selected = SelectedItems();
    if (selected.empty()) {
        ShowWarning("No Currently Selected Item(s)!");
        return;
    }
    if (selected.size() > 1) {
        ShowWarning("Multiple Items Are Currently Selected!");
        return;
    }
    InsertAutomationPreset(ItemPath(selected.front()).c_str());
}

plat::LResult AutomationGalleryWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                                       plat::LParam lParam) {
    const bool preview = window == previewHwnd && previewHwnd != 0;
    switch (message) {
        case plat::kMsgPaint: {
            plat::PaintStruct ps;
            const plat::DcH dc = plat::beginPaint(window, ps);
            if (preview) {
                DrawAutomationPresetPreview(dc);
            } else {
                DrawTopStrip(dc);
                DrawAutomationGalleryTitle(0);
            }
            plat::endPaint(window, ps);
            return 0;
        }
        case plat::kMsgSize:
            if (!preview) LayoutAutomationGallery();
            return 0;
        case plat::kMsgCtlColorListBox:
            // Sets the colour behind the item text, while the returned brush fills the rest of the
            // list; both come from the same table entry so that they match.
            plat::setBkColor(static_cast<plat::DcH>(wParam), listBackgroundColors[kListColour]);
            return static_cast<plat::LResult>(listBrushes[kListColour]);
        // Handled here because the default procedure would destroy the window on close.
        case plat::kMsgClose:
            plat::showWindow(window, plat::kShowHide);
            SetMenuCheck(kMenuItem, false);
            return 0;
        case kMsgFocusList: {
            // Only a focus still inside the gallery moves on to its list: a prompt or
            // another view may have taken it since this was posted.
            const plat::WindowH focus = plat::getFocus();
            if (plat::isWindowVisible(window) && (focus == window || (focus != 0 && focus == previewHwnd)))
                plat::setFocus(automationGalleryView.listHwnd);
            return 0;
        }
        case plat::kMsgSetFocus:
            // The preview leaves focus to the default handling; the gallery marks itself as the
            // focused view and passes the keyboard on to its list.
            if (preview) break;
            focusedView = window;
            FocusList();
            return 0;
        case plat::kMsgCommand: {
            // The low word of wParam is the control's id and the high word its notification code.
            // While the engine runs, list notifications fall through to the default procedure, so
            // a double click inserts nothing.
            if (preview || (wParam & 0xFFFF) != kListId || engineRunning.load() != 0) break;
            const std::uint16_t code = std::uint16_t(wParam >> 16);
            if (code == plat::kListNotifySetFocus) focusedView = window;
            else if (code == plat::kListNotifyDblClk) InsertAutomationPresetFile();
            else if (code == plat::kListNotifySelChange && previewHwnd != 0) {
                if (SelectedItems().size() > std::size_t(kMaxSelection))
                    ShowWarning("Maximum Selection Limit Exceeded!\nOnly The First 5000 Items Will Be Used.");
                // Not erased: a preset that fails its checks leaves the last one shown.
                plat::invalidateRect(previewHwnd, nullptr, false);
            }
            FocusList();
            return 0;
        }
        case plat::kMsgLButtonDown: {
            if (preview) break;
            // The coordinates are signed 16-bit halves of lParam; going through int16_t makes
            // 0xFFFF come out as -1 instead of 65535.
            const std::int32_t x = std::int16_t(lParam & 0xFFFF), y = std::int16_t((lParam >> 16) & 0xFFFF);
            FocusView(window);
            if (y < TopHeight()) TopZoneClick(x, y);
            return 0;
        }
        default: break;
    }
    return plat::defWindowProc(window, message, wParam, lParam);
}
