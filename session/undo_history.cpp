// The EDL Undo History window: the states of one index file, newest first,
// with the current one selected; Enter or a double-click reads a row's state
// back whole. The list is read from the index file itself, so it shows what
// is on disk, also for an untitled session whose ring was chosen by hand.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/popup_painting.h"
#include "app/skin_drawing.h"
#include "app/threads.h"
#include "app/view_management.h"
#include "engine/transport.h"
#include "platform/controls/control_messages.h"
#include "platform/fs/file.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/text.h"
#include "platform/ui/cursor.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"
#include "session/session_file.h"
#include "session/undo.h"
#include "views/multitrack.h"

// Shows the ring of one index file as a list box in a self-drawn popup and makes a chosen row the
// session again. ShowUndoHistory creates the window if there is none, settles undoHistoryPath and
// fills the list; WriteUndoIndexFile calls RefillUndoHistoryList after an index write, so open
// rows follow the file. Refilling copies the ring into the list values and notes each row's slot
// in listRowSlots, which RecallUndoHistoryEntry turns into a state path. CloseUndoHistory clears
// the window, list values and path, so a recall must take what it needs before a ring reset closes
// the window.
plat::WindowH undoHistoryWindow = 0;
plat::DcH undoHistoryDc = 0;
plat::WindowH undoHistoryList = 0;
char undoHistoryPath[260]{};
plat::Rect undoHistoryRect{};  // screen rectangle; width 0 = never shown
std::int32_t listLevels = 10;
std::int32_t listCurrent = 1;
std::int32_t listOldest = 1;
std::int32_t listNewest = 1;
std::int32_t listRedoValid = 0;
// Slot of each list row, counted from 0; entries past the last row are stale. At most 98 rows
// occur, since a ring has up to 99 levels and its newest slot gets no row.
std::int32_t listRowSlots[100]{};

namespace {

constexpr char kClassName[] = "ZUNVORKEL_UDHISTORY";
constexpr char kTitle[] = "EDL Undo History";
constexpr std::int32_t kListId = 1010;
constexpr std::int32_t kFirstWidth = 560;
constexpr std::int32_t kFirstHeight = 220;
constexpr std::int32_t kDesktopInset = 40;
constexpr std::size_t kLineBytes = 96;

plat::Rect closeZone{};
plat::Rect titleZone{};
// Whether the press before this one fell in the title strip; a double-click acts only then.
bool lastClickInStrip = false;

// Recomputes the title zones that painting and mouse presses use, then fits the list below the
// strip with a margin of 2 pixels.
void layOut() {
    plat::Rect client;
    plat::getClientRect(undoHistoryWindow, client);
    const std::int32_t strip = titleBarHeight;
    closeZone = plat::Rect{client.right - kit::titleCloseWidth(), 0, client.right, strip};
    titleZone = plat::Rect{0, 0, closeZone.left, strip};
    if (undoHistoryList != 0)
        plat::moveWindow(undoHistoryList, 2, strip + 2, client.width() - 4, client.height() - strip - 4, true);
}

void paint(plat::DcH dc) {
    DrawViewTitleBar(undoHistoryWindow, dc, 1, 0);
    plat::setTextColor(dc, focusedView == undoHistoryWindow ? activeTitleTextColor : titleTextColor);
    plat::Rect text = titleZone;
    text.left += kit::kTitleTextInset;
    plat::drawText(dc, kTitle, text, plat::kDtLeft | plat::kDtVCenter | plat::kDtSingleLine | plat::kDtNoPrefix);
}

// Newest state on top; directly after a save the current slot is the one the
// next save overwrites, which has no row, so nothing is selected.
void refillFromImage(const UndoIndexImage& index) {
    listLevels = index.levels;
    listCurrent = index.current;
    listOldest = index.oldest;
    listNewest = index.newest;
    listRedoValid = index.redoValid;
    // Distance from oldest to newest around the ring. With 10 levels, oldest 4 and newest 2 it is
    // 2 - 4 + 10 = 8, and the loop visits slots 1, 10, 9 and so on down to 4.
    std::int32_t rows = listNewest - listOldest;
    if (listNewest < listOldest) rows += listLevels;
    plat::sendMessage(undoHistoryList, plat::kMsgSetRedraw, 0, 0);
    plat::sendMessage(undoHistoryList, plat::kListResetContent, 0, 0);
    std::int32_t slot = listNewest;
    for (std::int32_t row = 1; row <= rows; ++row) {
        slot = slot == 1 ? listLevels : slot - 1;
        // One byte more than a stored line, so text that fills all 96 bytes still ends in a null.
        char line[kLineBytes + 1]{};
        std::memcpy(line, index.lines + std::size_t(slot) * kLineBytes, kLineBytes);
        char text[kLineBytes + 16];
        std::snprintf(text, sizeof text, "%02u: %s", unsigned(row), line);
        plat::sendMessage(undoHistoryList, plat::kListAddString, 0, reinterpret_cast<plat::LParam>(text));
        listRowSlots[row - 1] = slot;
        if (slot == listCurrent) plat::sendMessage(undoHistoryList, plat::kListSetCurSel, plat::WParam(row - 1), 0);
    }
    plat::sendMessage(undoHistoryList, plat::kMsgSetRedraw, 1, 0);
    plat::invalidateRect(undoHistoryList, nullptr, true);
}

void resetListValues() {
    listLevels = undoLevels;
    listCurrent = listOldest = listNewest = 1;
    listRedoValid = 0;
}

plat::LResult UndoHistoryWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                                 plat::LParam lParam) {
    switch (message) {
    case plat::kMsgPaint: {
        plat::PaintStruct ps;
        const plat::DcH dc = plat::beginPaint(window, ps);
        paint(dc);
        plat::endPaint(window, ps);
        return 0;
    }
    case plat::kMsgSize:
    case plat::kMsgExitSizeMove:
        // While plat::createWindow runs the global is still 0, so early size messages are skipped;
        // createWindow calls layOut itself once the list exists.
        if (window == undoHistoryWindow) layOut();
        break;
    case plat::kMsgLButtonDown:
    case plat::kMsgLButtonDblClk: {
        const std::int32_t x = std::int16_t(lParam & 0xFFFF);
        const std::int32_t y = std::int16_t((lParam >> 16) & 0xFFFF);
        const bool inStrip = y < titleBarHeight;
        // Worked out before lastClickInStrip takes the new press. A press below the strip followed
        // by a double-click in it does nothing, while a double-click wholly in the strip counts as
        // a second press.
        const bool handled = message == plat::kMsgLButtonDown || lastClickInStrip;
        lastClickInStrip = inStrip;
        if (!inStrip || !handled) return 0;
        // After CloseUndoHistory the window no longer exists, so nothing may use it before the
        // return.
        if (x >= closeZone.left && x < closeZone.right) CloseUndoHistory();
        else StartWindowDrag(window);
        return 0;
    }
    case plat::kMsgSetFocus:
        // The list takes the keyboard focus so that arrow keys and Enter reach it.
        if (undoHistoryList != 0) plat::setFocus(undoHistoryList);
        return 0;
    case plat::kMsgClose: CloseUndoHistory(); return 0;
    case plat::kMsgSetCursor:
        // A result of 1 ends the handling here and leaves the wait cursor in place.
        if (waitCursorActive != 0) return 1;
        break;
    case plat::kMsgCtlColorListBox: {
        const plat::DcH dc = static_cast<plat::DcH>(wParam);
        // The text background has to match the returned brush, or each row's text would stand on a
        // box of another colour.
        plat::setBkColor(dc, listBackgroundColors[1]);
        return static_cast<plat::LResult>(listBrushes[1]);
    }
    case plat::kMsgVKeyToItem:
        // -2 tells the list that the key is dealt with, -1 asks for its usual handling. Enter is
        // swallowed even while the engine runs; just the recall is held back then.
        if ((wParam & 0xFFFF) == plat::kVkReturn) {
            if (engineRunning == 0) RecallUndoHistoryEntry();
            return -2;
        }
        return -1;
    case plat::kMsgCommand:
        if ((wParam & 0xFFFF) == kListId && (wParam >> 16) == plat::kListNotifyDblClk && engineRunning == 0)
            RecallUndoHistoryEntry();
        return 0;
    default: break;
    }
    return plat::defWindowProc(window, message, wParam, lParam);
}

// Registers the class, makes the window hidden and puts the list in it. The class lives as long as
// the window: a failed creation unregisters it here, otherwise CloseUndoHistory does.
bool createWindow() {
    plat::WindowClass wc;
    wc.style = plat::kClassByteAlignClient | plat::kClassOwnDc | plat::kClassDoubleClicks | plat::kClassHRedraw |
               plat::kClassVRedraw;
    wc.proc = UndoHistoryWndProc;
    wc.instance = appInstance;
    wc.cursor = plat::loadCursor(plat::kCursorArrow);
    wc.background = darkBackgroundBrush;
    wc.className = kClassName;
    plat::registerClass(wc);
    plat::Rect r = undoHistoryRect;
    if (r.width() == 0) {
        plat::Point mouse{};
        plat::getCursorPos(mouse);
        r = plat::Rect{mouse.x, mouse.y, mouse.x + kFirstWidth, mouse.y + kFirstHeight};
    }
    std::int32_t x = r.left, y = r.top;
    // A window past the right or bottom edge moves in to 40 pixels from it: left 1800 and width
    // 560 on a desktop 1920 wide give 1920 - 40 - 560 = 1320.
    if (x + r.width() > desktopWidth) x = desktopWidth - kDesktopInset - r.width();
    if (y + r.height() > desktopHeight) y = desktopHeight - kDesktopInset - r.height();
    undoHistoryWindow = plat::createWindow(plat::kExStyleTopmost, kClassName, kTitle,
                                           plat::kStylePopup | plat::kStyleThickFrame, x, y, r.width(), r.height(),
                                           mainHwnd, 0, appInstance, nullptr);
    if (undoHistoryWindow == 0) {
        plat::unregisterClass(kClassName, appInstance);
        return false;
    }
    // The class has its own device context, so the font and transparent mode set once here also
    // hold for the one beginPaint hands to paint.
    undoHistoryDc = plat::getDC(undoHistoryWindow);
    plat::selectObject(undoHistoryDc, kit::font());
    plat::setBkMode(undoHistoryDc, plat::kBkTransparent);
    plat::Rect client;
    plat::getClientRect(undoHistoryWindow, client);
    // Without a sort style the rows stay in the order they are added, which listRowSlots relies
    // on. The keyboard and notify styles bring the key and double-click messages handled above.
    const std::uint32_t style = plat::kStyleChild | plat::kStyleVisible | plat::kStyleBorder | plat::kStyleVScroll |
                                plat::kStyleHScroll | plat::kListStyleWantKeyboardInput |
                                plat::kListStyleNoIntegralHeight | plat::kListStyleNotify;
    undoHistoryList = plat::createWindow(0, "LISTBOX", "", style, 2, titleBarHeight + 2, client.width() - 4,
                                         client.height() - titleBarHeight - 4, undoHistoryWindow,
                                         plat::MenuH(kListId), appInstance, nullptr);
    plat::sendMessage(undoHistoryList, plat::kMsgSetFont, plat::WParam(kit::font()), 0);
    layOut();
    return true;
}

}  // namespace

// An index that is missing or fails its checks leaves the rows as they are. The lines are used
// while image is still alive, since index points into it.
void RefillUndoHistoryList() {
    if (undoHistoryWindow == 0 || undoHistoryPath[0] == '\0') return;
    std::uint8_t image[kUndoIndexLargest];
    UndoIndexImage index{};
    if (ReadUndoIndex(undoHistoryPath, image, index)) refillFromImage(index);
}

// The window is created without the visible style, so its rows are in place before it appears. A
// titled session shows its own slot 0 file; an untitled one asks for a file.
void ShowUndoHistory() {
    if (undoHistoryWindow == 0 && !createWindow()) return;
    if (sessionPath[0] != '\0') {
        char base[260];
        if (!GetUndoBasePath(sessionPath, base, 0)) return;
        MakeUndoStatePath(base, 0, undoHistoryPath);
    } else if (!ChooseUndoIndexFile("Display EDL Undo History", lastSessionFolder, undoHistoryPath)) {
        return;
    }
    RefillUndoHistoryList();
    plat::showWindow(undoHistoryWindow, plat::kShowShow);
    plat::updateWindow(undoHistoryWindow);
}

// Keeps the rectangle for the next opening. The globals are cleared before destroyWindow, so
// messages sent while it runs find no window or list, and the class can be unregistered only once
// its window is gone.
void CloseUndoHistory() {
    if (undoHistoryWindow == 0) return;
    plat::getWindowRect(undoHistoryWindow, undoHistoryRect);
    plat::releaseDC(undoHistoryWindow, undoHistoryDc);
    const plat::WindowH window = undoHistoryWindow;
    undoHistoryWindow = 0;
    undoHistoryDc = 0;
    undoHistoryList = 0;
    plat::destroyWindow(window);
    plat::unregisterClass(kClassName, appInstance);
    resetListValues();
    undoHistoryPath[0] = '\0';
    UpdateAllViews();
}

// Secures the redo point and checks the state file first; the slots of the ring do not move until
// both have succeeded.
void RecallUndoHistoryEntry() {
    if (undoHistoryList == 0) return;
    const plat::LResult row = plat::sendMessage(undoHistoryList, plat::kListGetCurSel, 0, 0);
    // The list answers -1 when no row is selected; the upper bound keeps the index within
    // listRowSlots.
    if (row < 0 || row >= 100) return;
    const std::int32_t slot = listRowSlots[row];
    char statePath[260];
    // Built before ResetEdlUndoHistory below can close this window and empty undoHistoryPath.
    MakeUndoStatePath(undoHistoryPath, slot, statePath);
    if (!SaveUndoRedoPoint()) return;
    if (plat::getFileAttributes(statePath) == plat::kInvalidFileAttributes) return;
    // Slot numbers carry over only when both rings wrap at the same level count; otherwise a new
    // ring starts.
    if (listLevels == undoLevels) {
        undoCurrentSlot = slot;
        undoOldestSlot = listOldest;
        undoNewestSlot = listNewest;
        UpdateUndoRedoItems();
    } else {
        ResetEdlUndoHistory();
    }
    RecoverUndoState(statePath);
    ResumeRegionCacheThread();
}
