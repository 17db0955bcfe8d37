// The two Library views: the regions of another session loaded into a
// library slot, or the ".wav" and ".ai*" files of one folder, to audition,
// add to the MultiTrack, link into the session or import. The slot's tables
// belong to the library reader; this is the windows, their lists and the
// operations behind their buttons, keys and menu.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/fkey_layouts.h"
#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/popup_painting.h"
#include "app/preferences.h"
#include "app/program_folders.h"
#include "app/program_resources.h"
#include "app/skin_drawing.h"
#include "app/text_helpers.h"
#include "app/threads.h"
#include "engine/transport.h"
#include "platform/base/handles.h"
#include "platform/controls/control_messages.h"
#include "platform/fs/file.h"
#include "platform/fs/find.h"
#include "platform/fs/paths.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/text.h"
#include "platform/ui/cursor.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/menu.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "session/library_slots.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/sound_files.h"
#include "session/text_fields.h"
#include "session/undo.h"
#include "views/list_views.h"
#include "views/multitrack.h"
#include "views/soundfile.h"

// Public copy of the two windows' handles and rectangles, which syncShared fills from frames. The
// handles and most rectangles are kept per window. The client origin and the button zones are
// single values, since both windows use the same bar layout.
LibraryViewsState libraryViews{};
// A flag flipped by the menu's lock item, which then redraws both titles.
std::int32_t libraryWindowsLocked = 0;
// Holds 0 when neither window is armed, otherwise the window's index plus one, so 2 means the
// second window. ArmedLibraryInsertSource turns this back into -1, 0 or 1.
std::int32_t libraryInsertSource = 0;
// The last title composed for each window. DrawLibraryTitle rebuilds it from the start on each
// call, so text written here by other code does not last.
char libraryTitleText[2][320] = {};

namespace {

constexpr char kClassName[] = "ZUNVORKEL_LIBRARY";
// The second list gets 1013. LibraryWndProc adds the window index in the same way to recognise its
// own list's notifications.
constexpr std::int32_t kFirstListId = 1012;
constexpr std::uint32_t kFirstMenuItem = 40143;
// Applied twice: to the rectangle at creation and, through the frame answers, to later resizing.
constexpr std::int32_t kMinWidth = 240, kMinHeight = 120;
constexpr std::int32_t kMaxSelection = 5000;
// The button zones are measured from the top left of the button bar, not of the window. Hit tests
// and drawing therefore have to add titleBarHeight to the vertical position.
constexpr plat::Rect kFileZone{2, 2, 48, 20};
constexpr plat::Rect kLinkZone{59, 2, 105, 20};
constexpr plat::Rect kImportZone{107, 2, 153, 20};
constexpr plat::Rect kGroupZone{164, 2, 210, 20};
constexpr plat::Rect kGroupNameZone{6, 24, 210, 41};
constexpr char kNoneSelected[] = "No Currently Selected Item(s)!";
constexpr char kUnknownFile[] = "(Can Not Determine FileName)";

// The working state of the two windows, indexed like librarySlots. Code outside sees the copy in
// libraryViews, so a change here has to be followed by syncShared.
ListViewState frames[2];
// One buffer serves both windows, and GetLibrarySelections overwrites it on each successful query.
// The operations below copy it into a vector before they loop, so a later query cannot change the
// items under them.
std::int32_t librarySelection[kMaxSelection];

bool idle() { return engineRunning.load() == 0; }
bool validIndex(std::int32_t index) { return index == 0 || index == 1; }

// Takes the lower of the two candidate tops, so the list starts beneath the title strip and button
// bar even when the layout's own value is smaller.
std::int32_t listTop() {
    return std::max(listViewClientTop[5], titleBarHeight + SkinHeight(skin::Audio_Library_Btn_Bar_Y));
}

plat::WindowH listOf(std::int32_t index) { return frames[index].listHwnd; }

// With no list window the answer is kListErr, a negative value. Callers can thus treat a missing
// list like a failed message and need no check of their own.
plat::LResult sendList(std::int32_t index, std::uint32_t message, plat::WParam w, plat::LParam l) {
    const plat::WindowH list = listOf(index);
    return list == 0 ? plat::kListErr : plat::sendMessage(list, message, w, l);
}

// Groups count from 1 and bits from 0: group 1 is bit 0, group 30 is bit 29. The mask keeps the
// shift in range, but group 0 would land on bit 31, so callers deal with "All Regions" before they
// come here.
std::uint32_t groupBit(std::int32_t group) { return 1u << ((std::uint32_t(group) - 1) & 31); }

// The folder of the stored mask, ending with its backslash.
void maskFolder(std::int32_t index, char* out) {
    // "D:\Takes\*.wav" becomes "D:\Takes\". The pattern is cut by ending the string after the last
    // backslash, and a path without a backslash gives an empty folder.
    CopyPath(out, librarySlots[index].libraryPath);
    char* slash = const_cast<char*>(FindLastChar(out, '\\'));
    if (slash != nullptr) slash[1] = '\0';
    else out[0] = '\0';
}

// The clamp makes a negative filter read as "All Regions", which matters while ResetLibraryView
// has the filter at -1. A group without a stored name gets a numbered one, such as "Group 07".
void groupNameOf(std::int32_t index, std::int32_t group, char* out, std::size_t size) {
    const LibrarySlot& s = librarySlots[index];
    group = std::clamp(group, 0, 30);
    if (group == 0) std::snprintf(out, size, "%s", "All Regions");
    else if (s.groupNames[group][0] != '\0') std::snprintf(out, size, "%.47s", s.groupNames[group]);
    else std::snprintf(out, size, "Group %02u", unsigned(group));
}

// Refreshes the name outside a paint message, through the window's own device context. The piece
// of bar bitmap under the name is put back first, otherwise the new text would be drawn over the
// old.
void drawGroupName(std::int32_t index) {
    const ListViewState& f = frames[index];
    if (f.windowDc == 0 || SkinHeight(skin::Audio_Library_Btn_Bar_Y) <= 0) return;
    // The zone is relative to the bar, which sits under the title strip.
    BlitBitmapRect(kGroupNameZone, SkinBitmap(skin::Audio_Library_Btn_Bar_Y), f.windowDc, 0, titleBarHeight);
    char name[64];
    if (librarySlots[index].folderMode != 0) std::snprintf(name, sizeof name, "%s", "Audio Files");
    else groupNameOf(index, librarySlots[index].groupFilter, name, sizeof name);
    DrawListFrameBarText(f.windowDc, kGroupNameZone, name);
}

void focusList(std::int32_t index) {
    if (listOf(index) != 0) plat::setFocus(listOf(index));
}

bool regionUsed(const RegionRecord& r) { return r.state != kTableEnd && r.state != kTableFree; }

// Lists the files of one pattern; the count added.
std::int32_t listFiles(std::int32_t index, const char* pattern) {
    // Adds bare file names without their folder. resolveItem later joins the name with the folder
    // of the slot's mask, so libraryPath has to stay in step with the list's content.
    plat::FindData data;
    const plat::FindH find = plat::findFirstFile(pattern, data);
    if (find == plat::kInvalidFind) return 0;
    std::int32_t added = 0;
    do {
        // In a do-while loop, continue jumps to the condition, so findNextFile still runs and a
        // skipped directory does not stall the search.
        if ((data.info.attributes & plat::kFileAttributeDirectory) != 0 || data.name == "." || data.name == "..") continue;
        // A negative answer means that the list refused the line, which is then left out of the
        // count.
        if (sendList(index, plat::kListAddString, 0, reinterpret_cast<plat::LParam>(data.name.c_str())) >= 0) ++added;
    } while (plat::findNextFile(find, data));
    plat::findClose(find);
    return added;
}

// The whole record is reset first, including its index. A caller that passed an index in must save
// it and put it back, as GetLibraryRegionInfo does.
void fillRegionInfo(RegionInfo* info, const RegionRecord& r) {
    *info = RegionInfo{};
    info->kind = kStateRegion;
    CopyTextField(info->name, sizeof info->name, r.name, sizeof r.name);
    info->start = r.start;
    info->end = r.end;
    info->file = r.file;
    info->zoom = r.zoom;
    info->scale = r.scale;
    info->spare = 0;
    info->timeStamp = -1;
    info->ramCache = 0xFFFFFFFFu;
    info->peakCache = 0xFFFFFFFFu;
}

// Gives a file that cannot be found a plausible format, so that code dividing by blockAlign or
// sampleRate does not meet a zero. The fields agree with each other: 2 channels of 16 bits make 4
// bytes per frame.
void placeholderFormat(SoundFileInfo* file) {
    file->kind = 1;
    file->handle = kMissingFileHandle;
    file->dataOffset = 0;
    file->sizeLow = file->sizeHigh = file->dataBytes = 0;
    file->formatCode = 3;
    file->sampleRate = 44100;
    file->bits = 16;
    file->channels = 2;
    file->blockAlign = 4;
}

// One selected item as a region and its file; false (after its warning, if
// any) when it does not resolve.
bool resolveItem(std::int32_t index, std::int32_t item, RegionInfo* region, SoundFileInfo* file) {
    // The meaning of item depends on the mode: a list line in folder mode, an index into the
    // region table otherwise. GetLibrarySelections and GetSingleLibrarySelection return their
    // items in the same form.
    const LibrarySlot& s = librarySlots[index];
    if (s.folderMode != 0) {
        char name[260] = {};
        const auto length = sendList(index, plat::kListGetTextLen, plat::WParam(item), 0);
        // The length comes without the terminator, so 259 characters is the longest name that fits
        // the buffer. The test has to come before the text is fetched, because that message
        // carries no buffer size.
        if (length < 0 || length >= 260) return false;
        sendList(index, plat::kListGetText, plat::WParam(item), reinterpret_cast<plat::LParam>(name));
        char folder[260], path[260];
        maskFolder(index, folder);
        if (!JoinPath(path, folder, name)) return false;
        *file = SoundFileInfo{};
        CopyTextField(file->path, sizeof file->path, path, sizeof path);
        // The path must already be in the record, since the reader opens the file by it and fills
        // in the rest.
        return ReadSoundFileAsRegion(file, region, index, 0) == 0;
    }
    *region = RegionInfo{};
    region->index = item;
    // The region has to be resolved first, because its file field says which file record to read
    // next.
    if (GetLibraryRegionInfo(region, index) != 0) return false;
    *file = SoundFileInfo{};
    file->index = region->file;
    return GetLibrarySoundFileInfo(file, index) == 0;
}

void pathOf(const SoundFileInfo& file, char* out) { CopyTextField(out, 260, file.path, sizeof file.path); }

// Creates the region in the current session from the file's path and the start and end points. It
// uses nothing from the library's tables beyond these copies. The new region's index goes to made,
// which callers pass as null when they do not need it.
std::int32_t createSessionRegion(const RegionInfo& region, const SoundFileInfo& file, std::int32_t* made) {
    char path[260];
    pathOf(file, path);
    return CreateRegion(path, region.name, region.start, region.end, -1, made);
}

void drawTitles(std::int32_t index) { DrawLibraryTitle(1, index); }

void libraryMenu(std::int32_t index) {
    const plat::MenuH menu = plat::createPopupMenu();
    if (menu == 0) return;
    // The default flag covers plain items; the lock item passes its own flag to show a check mark.
    auto item = [&](std::uint32_t id, const char* text, std::uint32_t flags = plat::kMenuString) {
        plat::appendMenu(menu, flags, id, text);
    };
    auto sep = [&] { plat::appendMenu(menu, plat::kMenuSeparator, 0, ""); };
    item(10000, "Open Library EDL");
    item(10001, "Open Directory Of Audio Files");
    sep();
    item(10002, "Add Selected To MultiTrack \t{Insert}");
    item(10003, "Add Selected To MultiTrack HotTrack\t{Ctrl-Insert}");
    item(10004, "Insert Selected To MultiTrack\t{Shift-Insert}");
    sep();
    item(10005, "Clear Library Window");
    sep();
    item(10006, "Refresh Library Window");
    sep();
    item(10007, "Lock All Library Windows", libraryWindowsLocked != 0 ? plat::kMenuChecked : plat::kMenuString);
    const std::int32_t chosen = TrackPopupAtMouse(menu, 8);
    LibrarySlot& s = librarySlots[index];
    switch (chosen) {
    case 10000: LoadLibraryEdl(index, nullptr); break;
    case 10001: OpenLibraryFolder(index, nullptr); break;
    // AddLibraryItemsToMultiTrack has no parameter for inserting and asks for the state of the
    // shift key instead. The menu command therefore sets latchedShift before it joins the plain
    // add.
    case 10004: latchedShift = 1; [[fallthrough]];
    case 10002:
        AddLibraryItemsToMultiTrack(index, 0);
        focusList(index);
        break;
    case 10003:
        AddLibraryItemsToMultiTrack(index, 1);
        focusList(index);
        break;
    case 10005: ClearLibraryView(index); break;
    case 10006:
        if (s.folderMode != 0) {
            // The path is copied out first, because OpenLibraryFolder writes the slot's
            // libraryPath and its argument should not point into the text being replaced.
            char mask[260];
            CopyPath(mask, s.libraryPath);
            OpenLibraryFolder(index, mask);
        } else if (s.loaded != 0) {
            char path[260];
            CopyPath(path, s.libraryPath);
            LoadLibraryEdl(index, path);
        }
        break;
    case 10007:
        // Both titles are redrawn, as the lock applies to the two windows together.
        libraryWindowsLocked = libraryWindowsLocked != 0 ? 0 : 1;
        DrawLibraryTitle(1, 0);
        DrawLibraryTitle(1, 1);
        break;
    default: break;
    }
}

// The zones are tested from the top down: close box, title strip, then the button bar. Each hit
// ends the handling, so one click triggers one action.
void topClick(std::int32_t index) {
    ListViewState& f = frames[index];
    if (HitTestRect(f.closeRect, 0, 0) != 0) {
        HideLibraryWindow(index);
        return;
    }
    if (HitTestRect(f.titleBarRect, 0, 0) != 0) {
        StartWindowDrag(f.hwnd);
        return;
    }
    const plat::BitmapH bar = SkinBitmap(skin::Audio_Library_Btn_Bar_Y);
    const std::int32_t top = titleBarHeight;
    // Tests a zone and plays the press animation on a hit. In the chain below, the first zone that
    // is hit stops the later ones from being tested.
    auto pressed = [&](const plat::Rect& zone) {
        if (HitTestRect(zone, 0, top) == 0) return false;
        AnimateButtonPress(zone, bar, f.windowDc, 0, top);
        return true;
    };
    // The group menu comes before the engine test, so the shown group can be changed during
    // playback. The buttons below it change the session or the slot and wait for a stopped engine.
    if (HitTestRect(kGroupZone, 0, top) != 0) {
        pressed(kGroupZone);
        ShowLibraryGroupMenu(index);
        return;
    }
    if (!idle()) return;
    if (pressed(kFileZone)) libraryMenu(index);
    else if (pressed(kLinkZone)) LinkLibraryRegions(index);
    else if (pressed(kImportZone)) ImportLibraryRegions(index);
}

void playSelection(std::int32_t index) { PlayLibrarySelection(index); }

// Gives the shared toggle this view's play callback along with the window index, so that the
// callback knows which library's selection to play.
std::int32_t engineKey(std::int32_t index, bool replay) {
    return ListFrameEngineToggle(kAfterStopPlayLibrary, index, playSelection, index, replay);
}

// The return values follow the Windows list box convention: -2 says the key was fully handled, -1
// leaves it to the list. Return and Space give -2 even when the preference turns the toggle off,
// so the list does not act on them either.
std::int32_t listKey(std::int32_t index, std::uint32_t key) {
    const bool toggles = prefs.noSpaceBarEngineToggle == 0;
    switch (key) {
    case plat::kVkReturn: return toggles ? engineKey(index, true) : -2;
    case plat::kVkSpace: return toggles ? engineKey(index, false) : -2;
    // Insert adds to successive tracks, Ctrl-Insert to the hot track alone. Shift is not looked at
    // here because AddLibraryItemsToMultiTrack reads it itself. While the engine runs the key is
    // swallowed without effect.
    case plat::kVkInsert:
        if (idle()) {
            AddLibraryItemsToMultiTrack(index, IsKeyDown(plat::kVkControl) != 0 ? 1 : 0);
            focusList(index);
        }
        return -2;
    default: return -1;
    }
}


void rightDown(std::int32_t index, plat::LParam lParam) {
    ListViewState& f = frames[index];
    // The coordinates are signed 16-bit halves of lParam. The cast keeps the sign, so 0xFFFE
    // becomes -2 and not 65534 when the pointer is left of or above the client area.
    mouseX = std::int16_t(lParam & 0xFFFF);
    mouseY = std::int16_t((lParam >> 16) & 0xFFFF);
    // Above the list, a right click acts on the close box alone, where it arms or disarms this
    // window as the insert source. Elsewhere in the title or bar it does nothing, so it cannot
    // start playback by accident.
    if (mouseY < f.clientY) {
        if (HitTestRect(f.closeRect, 0, 0) != 0) {
            ToggleLibraryInsertSource(index);
            lastClickInTitle = 1;
        }
        return;
    }
    if (prefs.noRightMouseEngineToggle == 0) engineKey(index, false);
}

void listNotice(std::int32_t index, std::uint32_t code) {
    // List notifications are dropped while the engine runs, so neither focus changes, auditioning
    // nor dragging starts from here during playback.
    if (!idle()) return;
    const plat::WindowH window = frames[index].hwnd;
    if (code == plat::kListNotifySetFocus) {
        // The comparison avoids focusing a view that already has the focus. The keyboard focus is
        // then handed to the list, where the keys are handled.
        if (focusedView != window) FocusView(window);
        focusList(index);
    } else if (code == plat::kListNotifyDblClk) {
        OpenListedSoundFileInView(kAuditionDevicePair, index);
    } else if (code == plat::kListNotifySelChange && IsKeyDown(plat::kVkMenu) != 0) {
        altTapPending = 0;
        StartRegionDragDrop(-5, index);
    }
}

// Publishes one window's state. It must run after handles or rectangles change in frames;
// UpdateLibraryWindowRects and DestroyLibraryWindows do so. The shared origin and zones are simply
// rewritten with the same values for either window.
void syncShared(std::int32_t index) {
    libraryViews.hwnd[index] = frames[index].hwnd;
    libraryViews.libraryListBoxes[index] = frames[index].listHwnd;
    libraryViews.windowDc[index] = frames[index].windowDc;
    libraryViews.clientRect[index] = frames[index].clientRect;
    libraryViews.titleBarRect[index] = frames[index].titleBarRect;
    libraryViews.closeRect[index] = frames[index].closeRect;
    libraryViews.clientX = 0;
    libraryViews.clientY = listTop();
    libraryViews.fileZoneRect = kFileZone;
    libraryViews.linkZoneRect = kLinkZone;
    libraryViews.importZoneRect = kImportZone;
    libraryViews.groupZoneRect = kGroupZone;
}

}  // namespace

// Creates whichever of the two windows does not exist yet, so a repeated call leaves living
// windows and their slots alone. Returns 0 on success, or 2 at the first window that fails, in
// which case a window made earlier stays.
std::int32_t CreateLibraryWindows() {
    const FKeyLayoutSet& l = fkeyLayouts[kFKeyNormalSet];
    for (std::int32_t i = 0; i < 2; ++i) {
        if (frames[i].hwnd != 0 && plat::isWindow(frames[i].hwnd)) continue;
        // The fallback position is staggered by 40 pixels: the second window starts from 360, 540,
        // so it does not cover the first one completely.
        plat::Rect place = FitLayoutRect(320 + 40 * i, 500 + 40 * i, 300, 400);
        // A stored layout counts when both its width and height are positive; zeros mean that
        // nothing usable was stored.
        if (l.libraryWidth[i][0] > 0 && l.libraryHeight[i][0] > 0)
            place = FitLayoutRect(l.libraryX[i][0], l.libraryY[i][0], l.libraryWidth[i][0], l.libraryHeight[i][0]);
        ListFrameSpec spec;
        spec.className = kClassName;
        spec.proc = LibraryWndProc;
        spec.title = "";
        // The minimum is applied after the fitting, so a stored width of 200 opens as 240 with the
        // left edge unchanged.
        spec.rect = plat::Rect{place.left, place.top, place.left + std::max(place.width(), kMinWidth),
                               place.top + std::max(place.height(), kMinHeight)};
        spec.listId = kFirstListId + i;
        // Sorting is a style given to the list at creation, so a later change of the preference
        // does not reach a list that already exists. FillLibraryRegionList works with either kind
        // because it uses the position the list reports.
        spec.listStyle = prefs.sortedRegionLists != 0 ? plat::kListStyleSort : 0;
        if (CreateListFrame(frames[i], spec) != 0) return 2;
        // LibraryWndProc finds its index here. Until it is set the second window reads 0, the
        // first window's index; the procedure's comparison of handles sends such early messages to
        // the default handling.
        plat::setWindowLong(frames[i].hwnd, 0, i);
        LibrarySlot& s = librarySlots[i];
        // A new window starts with an empty slot and no filter. Entry 0 of the names is the "All
        // Regions" choice; the real groups use entries 1 to 30.
        s.groupFilter = 0;
        std::memset(s.groupNames, 0, sizeof s.groupNames);
        std::snprintf(s.groupNames[0], sizeof s.groupNames[0], "%s", "All Regions");
        s.fileCount = s.regionCount = 0;
        s.libraryPath[0] = '\0';
        s.folderMode = 0;
        // Needs the list handle made above. It also computes the rectangles and publishes them
        // through syncShared.
        LayoutLibraryList(i);
    }
    return 0;
}

void DestroyLibraryWindows() {
    for (std::int32_t i = 0; i < 2; ++i) {
        if (frames[i].hwnd != 0) {
            DestroyListFrame(frames[i]);
            // The slot's tables go with the window, since the list lines refer to them through
            // listOrder.
            FreeLibraryTables(i);
        }
        // Runs for a window that was never created as well, so libraryViews matches frames in both
        // places afterwards.
        syncShared(i);
    }
}

// The window is hidden, not destroyed: its slot, list lines and selection remain for the next time
// it is shown. The menu check is removed on item 40143 or 40144.
void HideLibraryWindow(std::int32_t index) {
    if (!validIndex(index)) return;
    if (frames[index].hwnd != 0) plat::showWindow(frames[index].hwnd, plat::kShowHide);
    SetMenuCheck(kFirstMenuItem + std::uint32_t(index), false);
}

void UpdateLibraryWindowRects(std::int32_t index) {
    if (!validIndex(index)) return;
    ListViewState& f = frames[index];
    if (f.hwnd != 0) {
        plat::getClientRect(f.hwnd, f.clientRect);
        const std::int32_t close = kit::titleCloseWidth();
        // The close box takes the right end of the title strip and the draggable part stops where
        // it begins. In a client area 300 wide with a close box of 18, dragging covers 0 to 282.
        f.closeRect = plat::Rect{f.clientRect.right - close, 0, f.clientRect.right, titleBarHeight};
        f.titleBarRect = plat::Rect{0, 0, f.closeRect.left, titleBarHeight};
        f.clientX = 0;
        f.clientY = listTop();
    }
    // Runs without a window too, so that the published values do not keep an older state.
    syncShared(index);
}

void LayoutLibraryList(std::int32_t index) {
    if (!validIndex(index)) return;
    // The rectangles have to be current before the list is placed, because its size is derived
    // from them.
    UpdateLibraryWindowRects(index);
    ListViewState& f = frames[index];
    if (f.listHwnd == 0) return;
    // Leaves a border of 2 pixels on each side, so a client width of 300 gives a list 296 wide.
    // The lower limit of 1 keeps the size positive when the window is smaller than its title and
    // bar.
    plat::setWindowPos(f.listHwnd, 0, f.clientX + 2, f.clientY + 2, std::max(f.clientRect.right - f.clientX - 4, 1),
                       std::max(f.clientRect.bottom - f.clientY - 4, 1), plat::kPosNoZOrder | plat::kPosNoActivate);
}

// Draws the complete bar for a paint message into the device context it is given. drawGroupName is
// the smaller version for a change of name alone, so the two must choose the text in the same way.
void DrawLibraryButtonBar(plat::DcH dc, std::int32_t index) {
    if (!validIndex(index) || SkinHeight(skin::Audio_Library_Btn_Bar_Y) <= 0) return;
    DrawListFrameBar(frames[index], dc, skin::Audio_Library_Btn_Bar_Y, skin::Audio_Library_Client_Y);
    char name[64];
    if (librarySlots[index].folderMode != 0) std::snprintf(name, sizeof name, "%s", "Audio Files");
    else groupNameOf(index, librarySlots[index].groupFilter, name, sizeof name);
    DrawListFrameBarText(dc, kGroupNameZone, name);
}

void DrawLibraryTitle(std::int32_t redrawBar, std::int32_t index) {
    if (!validIndex(index)) return;
    const LibrarySlot& s = librarySlots[index];
    char* text = libraryTitleText[index];
    // A missing list answers with a negative value, which would turn into a huge count once
    // converted to unsigned.
    const auto lines = std::max<plat::LResult>(0, sendList(index, plat::kListGetCount, 0, 0));
    // Gives for example "Library 1 - 12 ", where 12 is the number of lines shown and not the size
    // of the table. Code that changes the list therefore redraws the title as well.
    int n = std::snprintf(text, sizeof libraryTitleText[index], "%s%u - %u ", "Library ", unsigned(index + 1),
                          unsigned(lines));
    if (s.libraryPath[0] != '\0' && n > 0) {
        char shown[260];
        if (s.folderMode != 0) {
            char folder[260];
            maskFolder(index, folder);
            // The limit of 240 leaves room for the 11 characters of "Audio Files" and the
            // terminator within the 260 bytes, so a long folder cannot push the words out.
            std::snprintf(shown, sizeof shown, "%.240s%s", folder, "Audio Files");
        } else {
            CopyPath(shown, s.libraryPath);
        }
        // Appends at the end of the first part, with the size reduced by what that part has used.
        std::snprintf(text + n, sizeof libraryTitleText[index] - std::size_t(n), "[%s]", shown);
    }
    // The path ellipsis flag shortens a long path in the middle, so that its last part stays
    // readable in a narrow window.
    DrawListFrameTitle(frames[index], text, redrawBar, plat::kDtPathEllipsis);
}

void FillLibraryRegionList(std::int32_t index) {
    if (!validIndex(index)) return;
    LibrarySlot& s = librarySlots[index];
    // Redrawing is switched off while lines are added, to avoid flicker and a repaint per line.
    sendList(index, plat::kMsgSetRedraw, 0, 0);
    sendList(index, plat::kListResetContent, 0, 0);
    std::int32_t lines = 0;
    for (std::uint32_t i = 0; s.regions != nullptr && i < s.regionCapacity; ++i) {
        const RegionRecord& r = s.regions[i];
        // The end marker stops the scan, while a free record is a gap with used records possibly
        // after it. Treating a gap as the end would lose regions.
        if (r.state == kTableEnd) break;
        if (r.state == kTableFree) continue;
        // With filter 3, bit 2 of the mask must be set for the region to be listed. A filter of 0
        // or less lists the regions of all groups.
        if (s.groupFilter > 0 && (r.groupMask & groupBit(s.groupFilter)) == 0) continue;
        char name[128];
        CopyTextField(name, sizeof name, r.name, sizeof r.name);
        // The list returns the line where the name ended up. In a sorted list that can be
        // anywhere, not just at the end.
        const auto at = sendList(index, plat::kListAddString, 0, reinterpret_cast<plat::LParam>(name));
        if (at < 0 || at > lines || s.listOrder == nullptr || std::uint32_t(lines) >= s.regionCapacity) continue;
        // The order array follows the lines: a sorted insert moves the later ones up.
        std::memmove(s.listOrder + at + 1, s.listOrder + at, std::size_t(lines - at) * sizeof *s.listOrder);
        s.listOrder[at] = std::int32_t(i);
        ++lines;
    }
    // Selects the first line, so that keys and buttons have something to act on right after
    // filling. On an empty list the message simply fails.
    sendList(index, plat::kListSetSel, 1, 0);
    sendList(index, plat::kMsgSetRedraw, 1, 0);
    // Switching redrawing back on does not repaint what changed meanwhile, so the list is
    // invalidated explicitly.
    if (listOf(index) != 0) plat::invalidateRect(listOf(index), nullptr, true);
}

void CollectLibraryGroupMask(std::int32_t index) {
    if (!validIndex(index)) return;
    LibrarySlot& s = librarySlots[index];
    std::uint32_t used = 0;
    for (std::uint32_t i = 0; s.regions != nullptr && i < s.regionCapacity; ++i) {
        const RegionRecord& r = s.regions[i];
        if (r.state == kTableEnd) break;
        // A mask of all ones puts a region in every group. Counting it would make every group look
        // used and the menu would grey out none of them.
        if (r.state == kTableFree || r.groupMask == 0xFFFFFFFFu) continue;
        used |= r.groupMask;
    }
    // Masks 1 and 4 combine to 5, which makes groups 1 and 3 selectable. ShowLibraryGroupMenu and
    // SelectLibraryGroup rely on this value, so it has to be collected again when the region table
    // changes.
    s.usedGroups = used;
}

void SelectLibraryGroup(std::int32_t group, std::int32_t index) {
    if (!validIndex(index) || group < 0 || group > 30) return;
    LibrarySlot& s = librarySlots[index];
    // Choosing the current group is no work and returns early. To force a refill, set the filter
    // to another value first, as ResetLibraryView does.
    if (group == s.groupFilter) return;
    // A group without regions is refused here too, so callers other than the menu cannot select an
    // empty list.
    if (group != 0 && (s.usedGroups & groupBit(group)) == 0) return;
    s.groupFilter = group;
    drawGroupName(index);
    FillLibraryRegionList(index);
}

void ShowLibraryGroupMenu(std::int32_t index) {
    if (!validIndex(index)) return;
    const LibrarySlot& s = librarySlots[index];
    // Files in a folder carry no groups, so the menu does not open in folder mode.
    if (s.folderMode != 0) return;
    const plat::MenuH menu = plat::createPopupMenu();
    if (menu == 0) return;
    char text[96];
    groupNameOf(index, 0, text, sizeof text);
    // Item numbers are 10000 plus the group, with 10000 itself for "All Regions". The choice is
    // converted back by subtraction below.
    plat::appendMenu(menu, s.groupFilter == 0 ? plat::kMenuChecked : plat::kMenuString, 10000, text);
    for (std::int32_t g = 1; g <= 30; ++g) {
        if (s.groupNames[g][0] != '\0') std::snprintf(text, sizeof text, "[Group %02u] - %.47s", unsigned(g), s.groupNames[g]);
        else std::snprintf(text, sizeof text, "[Group %02u]", unsigned(g));
        std::uint32_t flags = plat::kMenuString;
        if ((s.usedGroups & groupBit(g)) == 0) flags |= plat::kMenuGrayed;
        if (g == s.groupFilter) flags |= plat::kMenuChecked;
        plat::appendMenu(menu, flags, 10000 + std::uint32_t(g), text);
    }
    const std::int32_t chosen = TrackPopupAtMouse(menu, 0);
    // Covers a menu closed without a choice as well as any number outside the 31 items.
    if (chosen < 10000 || chosen > 10030) return;
    SelectLibraryGroup(chosen - 10000, index);
    // The filter changes the number of lines, which is part of the title.
    DrawLibraryTitle(1, index);
}

// Returns the one selected item, or -1 with a warning when none or several are selected. In folder
// mode that is the list line, otherwise the region index found through listOrder.
std::int32_t GetSingleLibrarySelection(std::int32_t index) {
    if (!validIndex(index)) return -1;
    const auto count = sendList(index, plat::kListGetSelCount, 0, 0);
    if (count <= 0) {
        ShowWarning(kNoneSelected);
        return -1;
    }
    if (count > 1) {
        ShowWarning("Multiple Items Are Currently Selected!");
        return -1;
    }
    std::int32_t line = -1;
    if (sendList(index, plat::kListGetSelItems, 1, reinterpret_cast<plat::LParam>(&line)) != 1 || line < 0) return -1;
    const LibrarySlot& s = librarySlots[index];
    if (s.folderMode != 0) return line;
    if (s.listOrder == nullptr || std::uint32_t(line) >= s.regionCapacity) return -1;
    return s.listOrder[line];
}

// Fills librarySelection and returns how many entries are valid, or -1. With nothing selected it
// has already shown the warning, so callers just return.
std::int32_t GetLibrarySelections(std::int32_t index) {
    if (!validIndex(index)) return -1;
    const auto count = sendList(index, plat::kListGetSelCount, 0, 0);
    if (count <= 0) {
        ShowWarning(kNoneSelected);
        return -1;
    }
    if (count > kMaxSelection) ShowWarning("Maximum Selection Limit Exceeded!\nOnly The First 5000 Items Will Be Used.");
    // The count passed is capped at the buffer's size, because the list writes as many line
    // numbers as it is allowed. With 6000 lines selected, the first 5000 are taken.
    const auto taken = std::int32_t(sendList(index, plat::kListGetSelItems, plat::WParam(std::min<plat::LResult>(count, kMaxSelection)),
                                             reinterpret_cast<plat::LParam>(librarySelection)));
    if (taken <= 0) return -1;
    const LibrarySlot& s = librarySlots[index];
    if (s.folderMode == 0) {
        for (std::int32_t i = 0; i < taken; ++i) {
            const std::int32_t line = librarySelection[i];
            // Line numbers are replaced in place by region indices. A line without an entry
            // becomes -1, which keeps the count intact and is rejected later by
            // GetLibraryRegionInfo.
            librarySelection[i] = s.listOrder != nullptr && line >= 0 && std::uint32_t(line) < s.regionCapacity
                                      ? s.listOrder[line]
                                      : -1;
        }
    }
    return taken;
}

// Points into the shared buffer, so the content holds until the next GetLibrarySelections for
// either window. The valid length is the count that call returned.
const std::int32_t* LibrarySelectionItems() { return librarySelection; }

// Reads region->index as input and fills the rest of the record. Returns 0 on success, or 1 after
// a warning when the record is unusable, its file is missing or it has no length.
std::int32_t GetLibraryRegionInfo(RegionInfo* region, std::int32_t index) {
    if (!validIndex(index) || region == nullptr) return 1;
    const LibrarySlot& s = librarySlots[index];
    const std::int32_t i = region->index;
    // The order matters: the range and the table pointer are checked before the record itself is
    // read.
    if (i < 0 || i >= std::int32_t(s.regionCapacity) || s.regions == nullptr || !regionUsed(s.regions[i])) {
        ShowWarning("Corrupted Region Data!");
        return 1;
    }
    const RegionRecord& r = s.regions[i];
    if (r.file == kMissingFile) {
        char text[300];
        std::snprintf(text, sizeof text, "The File %s\nReferenced By This Region Cannot Be Found\nOr Is An Un-Supported File Format!",
                      kUnknownFile);
        ShowWarning(text);
        return 1;
    }
    if (r.start == r.end) {
        ShowWarning("Region Has Zero Length!");
        return 1;
    }
    fillRegionInfo(region, r);
    // The fill above cleared the index, so the saved one is put back.
    region->index = i;
    region->ramCache = 0xFFFFFFFFu;
    region->peakCache = 0xFFFFFFFFu;
    region->cacheLeadIn = 0;
    return 0;
}

// Reads file->index as input. Unlike a region with a missing file, a missing file by itself is no
// error here: the record gets a substitute name and format, and the result is 0.
std::int32_t GetLibrarySoundFileInfo(SoundFileInfo* file, std::int32_t index) {
    if (!validIndex(index) || file == nullptr) return 1;
    const LibrarySlot& s = librarySlots[index];
    const std::int32_t i = file->index;
    if (i == kMissingFile) {
        *file = SoundFileInfo{};
        file->index = i;
        std::snprintf(file->path, sizeof file->path, "%s", kUnknownFile);
        placeholderFormat(file);
        return 0;
    }
    if (i < 0 || i >= std::int32_t(s.fileCapacity) || s.files == nullptr || s.files[i].state == kTableEnd ||
        s.files[i].state == kTableFree) {
        ShowWarning("Corrupted File Data!");
        return 1;
    }
    const SoundFileRecord& r = s.files[i];
    *file = SoundFileInfo{};
    file->index = i;
    file->kind = 1;
    CopyTextField(file->path, sizeof file->path, r.path, sizeof r.path);
    // A library opens none of its files: the stored handle words mean nothing here.
    file->handle = r.streamHandle == kMissingFileHandle ? kMissingFileHandle : 0;
    file->dataOffset = r.dataOffset;
    file->sizeLow = r.sizeLow;
    file->sizeHigh = r.sizeHigh;
    file->dataBytes = r.dataBytes;
    file->formatCode = r.formatCode;
    file->sampleRate = r.sampleRate;
    file->bits = r.bits;
    file->channels = r.channels;
    file->blockAlign = r.blockAlign;
    // The stored format is replaced when the file was marked as missing, so both ways of recording
    // a missing file give the caller the same format.
    if (r.streamHandle == kMissingFileHandle) placeholderFormat(file);
    return 0;
}

std::int32_t ReadSoundFileAsRegion(SoundFileInfo* file, RegionInfo* region, std::int32_t, std::int32_t) {
    if (file == nullptr || region == nullptr) return 1;
    char path[260];
    pathOf(*file, path);
    // Allowing others to write as well lets the header be read while the file is open for writing
    // elsewhere.
    const plat::FileH h = plat::createFile(path, plat::kGenericRead, plat::kShareRead | plat::kShareWrite,
                                           plat::kOpenExisting, plat::kFileAttributeNormal);
    if (h == plat::kInvalidFile) return 1;
    // The header reader works through the handle in the record. The handle is closed straight
    // after and set to 0, so the record never leaves here with a stale one.
    file->handle = h;
    ReadSoundFileHeader(file);
    plat::closeHandle(h);
    file->handle = 0;
    if (file->dataOffset <= 0 || file->blockAlign == 0 || file->dataBytes == 0) return 1;
    // The length in frames is the data size over the bytes per frame: 176400 bytes at 4 bytes each
    // give 44100 frames. An incomplete last frame is dropped, and data shorter than one frame
    // gives 0.
    const std::uint32_t frames = file->dataBytes / file->blockAlign;
    if (frames == 0) {
        ShowWarning("Region Has Zero Length!");
        return 1;
    }
    *region = RegionInfo{};
    region->kind = kStateRegion;
    char name[260];
    GetFileNamePart(path, name);
    char* dot = const_cast<char*>(FindLastChar(name, '.'));
    // Cuts at the last dot only, so "Take.01.wav" becomes the region name "Take.01".
    if (dot != nullptr) *dot = '\0';
    std::snprintf(region->name, sizeof region->name, "%.127s", name);
    // The region spans the whole file. It belongs to no table, hence the file index of -1; the
    // caller takes the path from the file record instead.
    region->start = 0;
    region->end = frames;
    region->file = -1;
    region->zoom = region->scale = -1;
    region->ramCache = region->peakCache = 0xFFFFFFFFu;
    return 0;
}

// The public entry to resolveItem. The index is checked first because resolveItem uses it on the
// slot array without a test of its own.
bool ResolveLibraryItem(std::int32_t index, std::int32_t item, RegionInfo* region, SoundFileInfo* file) {
    return validIndex(index) && resolveItem(index, item, region, file);
}

void AddLibraryItemsToMultiTrack(std::int32_t index, std::int32_t hotTrackOnly) {
    if (!validIndex(index)) return;
    const std::int32_t count = GetLibrarySelections(index);
    if (count < 0) return;
    // Shift is read once before the loop, so releasing the key during a long add does not switch
    // from inserting to adding halfway.
    const bool shift = IsKeyDown(plat::kVkShift) != 0;
    std::snprintf(pendingUndoLabel, sizeof pendingUndoLabel, "%s", "_Add-Library-MT-Entries");
    // One undo state is saved before the loop, so it covers the whole batch. The label has to be
    // in place before the call.
    SaveEdlUndoState(0, 5);
    // The cache thread is paused while regions and entries are created, and the redraw depth is
    // raised for the same stretch. The loop leaves by break and not by return, so that both are
    // undone below.
    PauseRegionCacheThread();
    ++redrawBatchDepth;
    std::int32_t row = std::clamp(hotTrack.hotRow, 0, kMtTrackCount - 1);
    const std::vector<std::int32_t> items(librarySelection, librarySelection + count);
    for (const std::int32_t item : items) {
        RegionInfo region{};
        SoundFileInfo file{};
        // An item that cannot be resolved is skipped without using up a track, so the remaining
        // items stay on adjacent tracks.
        if (!resolveItem(index, item, &region, &file)) continue;
        std::int32_t made = -1;
        if (createSessionRegion(region, file, &made) != 0 || made < 0) continue;
        // Shift inserts, otherwise the entry is added; the hot track variant ignores shift. The
        // comma expression sets forceRegionCopy for the insert alone, and it is cleared after
        // either call so that it cannot affect later edits.
        const std::int32_t failed =
            shift && hotTrackOnly == 0
                ? (forceRegionCopy = 1,
                   InsertMtEntry(-1, row, mtCursor.cursor, made, 0, 0, 0, 0, 0, -1, -1, -1, 1))
                : AddMtEntry(-1, row, mtCursor.cursor, made, 0, 0, 0, 0, 0, -1, -1, -1, 1);
        forceRegionCopy = 0;
        if (failed != 0) break;
        mtView.dirtyRows[row] = 1;
        // Starting at row 3, three items go to rows 3, 4 and 5 at the cursor. The loop stops at
        // the last track instead of wrapping round. With hotTrackOnly set, the row stays the same.
        if (hotTrackOnly == 0) {
            if (row + 1 >= kMtTrackCount) break;
            ++row;
        }
    }
    if (redrawBatchDepth > 0) --redrawBatchDepth;
    // Comes after the depth has been lowered again, so that this redraw is not itself held back as
    // part of the batch.
    RedrawMtTracks(-2, 0);
    ResumeRegionCacheThread();
    if (hotTrackOnly != 0) GotoSessionEnd();
}

// Creates session regions that point to the library's own files: nothing is copied and nothing is
// placed on a track. Items that do not resolve are skipped.
void LinkLibraryRegions(std::int32_t index) {
    if (!validIndex(index)) return;
    const std::int32_t count = GetLibrarySelections(index);
    if (count < 0) return;
    std::snprintf(pendingUndoLabel, sizeof pendingUndoLabel, "%s", "_Link-Library-Region(s)");
    SaveEdlUndoState(0, 5);
    const std::vector<std::int32_t> items(librarySelection, librarySelection + count);
    for (const std::int32_t item : items) {
        RegionInfo region{};
        SoundFileInfo file{};
        if (resolveItem(index, item, &region, &file)) createSessionRegion(region, file, nullptr);
    }
}

void ImportLibraryRegions(std::int32_t index) {
    if (!validIndex(index)) return;
    const std::int32_t count = GetLibrarySelections(index);
    if (count < 0) return;
    char destination[260];
    // The destination is asked for before the undo state is saved, so cancelling leaves no empty
    // step in the undo list.
    if (ChooseImportDestination(destination) != 0) return;
    std::snprintf(pendingUndoLabel, sizeof pendingUndoLabel, "%s", "_Import-Library-Region(s)");
    SaveEdlUndoState(0, 5);
    const std::vector<std::int32_t> items(librarySelection, librarySelection + count);
    for (const std::int32_t item : items) {
        RegionInfo region{};
        SoundFileInfo file{};
        if (!resolveItem(index, item, &region, &file)) continue;
        char path[260];
        pathOf(file, path);
        // If the item's file is the one open in the soundfile view and a range is marked there,
        // that range replaces the region's own limits. Paths are compared without regard to case,
        // and an empty range is ignored.
        if (sfView.info.handle != 0 && plat::equalNoCase(path, sfView.path) && sfView.markBegin < sfView.markEnd) {
            region.start = sfView.markBegin;
            region.end = sfView.markEnd;
        }
        // The copy reads the file by its path: a library's handle words name nothing open.
        SoundFileInfo source = file;
        const plat::FileH h = plat::createFile(path, plat::kGenericRead, plat::kShareRead | plat::kShareWrite,
                                               plat::kOpenExisting, plat::kFileAttributeNormal);
        // A file that cannot be opened ends the import, whereas an item that does not resolve is
        // merely skipped. Regions imported before that point remain.
        if (h == plat::kInvalidFile) break;
        source.handle = h;
        const std::int32_t failed = CopyRegionToFile(&region, &source, destination, 200);
        plat::closeHandle(h);
        if (failed != 0) break;
        // The new region refers to the copy at the destination, so the session does not depend on
        // the library's file.
        CreateRegion(destination, region.name, region.start, region.end, -1, nullptr);
    }
}

// Lists a folder in the slot. A given mask is used directly, as when refreshing; with null the
// user is asked for a folder.
void OpenLibraryFolder(std::int32_t index, const char* mask) {
    if (!validIndex(index)) return;
    LibrarySlot& s = librarySlots[index];
    char chosenMask[260];
    if (mask != nullptr) {
        if (s.loaded != 0) ClearLibrarySlot(index);
        CopyPath(chosenMask, mask);
        // A stored folder without its pattern lists the same files.
        const std::size_t n = strnlen(chosenMask, sizeof chosenMask);
        // Appending needs 5 characters plus the terminator, which the test on n + 5 ensures.
        // "D:\Takes\" becomes "D:\Takes\*.wav".
        if (n > 0 && chosenMask[n - 1] == '\\' && n + 5 < sizeof chosenMask) std::strcat(chosenMask, "*.wav");
    } else {
        char folder[260];
        // The dialog starts in the folder the slot shows now, else in the last folder used for
        // sound files, else in the program's "Audio" folder.
        if (s.libraryPath[0] != '\0' && s.folderMode != 0) maskFolder(index, folder);
        else if (lastSoundFileFolder[0] != '\0') CopyPath(folder, lastSoundFileFolder);
        else ProgramFolderPath(folder, "Audio");
        static const char* const kFolders[] = {"All Files  *.*", "*.*", nullptr};
        std::snprintf(titleBuffer, sizeof titleBuffer, "%s", "Select Library Folder");
        plat::Point at{};
        plat::getCursorPos(at);
        const std::int32_t picked = BrowseForFolder("", folder, kFolders, 1, mainHwnd, at.x + 8, at.y, 1);
        UpdateAllViews();
        // Cancelling leaves the slot as it was, because loaded tables are not cleared until after
        // this test.
        if (picked == 0) return;
        if (s.loaded != 0) ClearLibrarySlot(index);
        char chosen[260];
        CopyPath(chosen, dialogFilePath);
        // The dialog's answer is reduced to its folder. The backslash is needed because maskFolder
        // later splits the stored mask at the last one.
        StripFileName(chosen);
        AppendBackslash(chosen);
        if (!JoinPath(chosenMask, chosen, "*.wav")) return;
    }
    CopyPath(s.libraryPath, chosenMask);
    char folder[260], pattern[260];
    maskFolder(index, folder);
    sendList(index, plat::kMsgSetRedraw, 0, 0);
    sendList(index, plat::kListResetContent, 0, 0);
    // The two patterns are listed one after the other. The stored mask names just the ".wav"
    // files, and a refresh adds the ".ai*" files again from the same folder.
    std::int32_t found = listFiles(index, s.libraryPath);
    if (JoinPath(pattern, folder, "*.ai*")) found += listFiles(index, pattern);
    sendList(index, plat::kListSetSel, 1, 0);
    sendList(index, plat::kMsgSetRedraw, 1, 0);
    if (listOf(index) != 0) plat::invalidateRect(listOf(index), nullptr, true);
    // A folder without matching files leaves the slot empty and out of folder mode, so the title
    // shows no path and the bar returns to the group name.
    if (found > 0) {
        s.folderMode = 1;
    } else {
        s.libraryPath[0] = '\0';
        s.folderMode = 0;
    }
    drawGroupName(index);
    drawTitles(index);
}

void ResetLibraryView(std::int32_t index) {
    if (!validIndex(index)) return;
    LibrarySlot& s = librarySlots[index];
    // Leaving folder mode comes first, as the title and the bar text drawn below depend on it.
    s.folderMode = 0;
    sendList(index, plat::kListResetContent, 0, 0);
    s.libraryPath[0] = '\0';
    DrawLibraryTitle(1, index);
    // No real group has the number -1, so the call below cannot return early as unchanged. It
    // redraws the group name and fills the list again from the slot's tables.
    s.groupFilter = -1;
    SelectLibraryGroup(0, index);
}

// A loaded library is cleared through the slot, a folder listing by resetting the view. An empty
// slot is left alone.
void ClearLibraryView(std::int32_t index) {
    if (!validIndex(index)) return;
    if (librarySlots[index].loaded != 0) ClearLibrarySlot(index);
    else if (librarySlots[index].folderMode != 0) ResetLibraryView(index);
}

void ClearLibraryViews() {
    for (std::int32_t i = 0; i < 2; ++i) {
        // The two tests are independent here, so a slot still in folder mode after its tables are
        // cleared is reset as well.
        if (librarySlots[i].loaded != 0) ClearLibrarySlot(i);
        if (librarySlots[i].folderMode != 0) ResetLibraryView(i);
    }
}

// At most one window is armed. With the first armed, toggling the second disarms the first,
// redraws its title and arms the second. Toggling the armed window again disarms it and stops
// there.
void ToggleLibraryInsertSource(std::int32_t index) {
    if (!validIndex(index)) return;
    const std::int32_t was = libraryInsertSource;
    if (was != 0) {
        libraryInsertSource = 0;
        DrawLibraryTitle(1, was - 1);
        if (was == index + 1) return;
    }
    libraryInsertSource = index + 1;
    DrawLibraryTitle(1, index);
}

std::int32_t ArmedLibraryInsertSource() { return libraryInsertSource - 1; }

plat::LResult LibraryWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
    const std::int32_t index = window != 0 ? std::int32_t(plat::getWindowLong(window, 0)) : -1;
    // Messages that arrive before the window is recorded in frames, or after it is gone from
    // there, go to the default procedure.
    if (!validIndex(index) || window != frames[index].hwnd) return plat::defWindowProc(window, message, wParam, lParam);
    ListViewState& f = frames[index];
    ListFrameAnswers answers;
    answers.minWidth = kMinWidth;
    answers.minHeight = kMinHeight;
    answers.titleClick = topClick;
    answers.index = index;
    plat::LResult result = 0;
    // Messages common to the list windows are answered first, using the limits and the click
    // handler set above. What remains is particular to the library.
    if (ListFrameStandardMessage(f, answers, message, wParam, lParam, result)) return result;
    switch (message) {
    case plat::kMsgSize:
    case plat::kMsgExitSizeMove: LayoutLibraryList(index); break;
    case plat::kMsgPaint: {
        plat::PaintStruct ps;
        const plat::DcH dc = plat::beginPaint(window, ps);
        DrawViewTitleBar(window, dc, 1, 0);
        // Passes 0 because the line above has just painted the title strip; calls from outside a
        // paint pass 1 to have it redrawn.
        DrawLibraryTitle(0, index);
        DrawLibraryButtonBar(dc, index);
        plat::endPaint(window, ps);
        return 0;
    }
    // Closing hides the window and does not reach the default procedure, which would destroy it.
    case plat::kMsgClose: HideLibraryWindow(index); return 0;
    case plat::kMsgRButtonDown:
    case plat::kMsgRButtonDblClk: rightDown(index, lParam); return 0;
    // A right press on the list goes to the list itself; the parent learns of it through this
    // notification, with the mouse message in the low word.
    case plat::kMsgParentNotify:
        if ((wParam & 0xFFFF) != plat::kMsgRButtonDown || prefs.noRightMouseEngineToggle != 0) return 0;
        // With the engine stopped, the press is posted as a Space key and passes through listKey
        // after the current message is done. A running engine is dealt with at once.
        if (idle()) plat::postMessage(window, plat::kMsgVKeyToItem, plat::kVkSpace, plat::LParam(f.listHwnd));
        else engineKey(index, true);
        return 0;
    case plat::kMsgVKeyToItem: return listKey(index, std::uint32_t(wParam & 0xFFFF));
    case plat::kMsgCommand:
        // The low word is the control id, 1012 or 1013 depending on the window, and the high word
        // is the notification code.
        if ((wParam & 0xFFFF) == plat::WParam(kFirstListId + index)) listNotice(index, std::uint32_t(wParam >> 16));
        return 0;
    default: break;
    }
    return plat::defWindowProc(window, message, wParam, lParam);
}
