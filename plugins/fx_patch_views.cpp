// The three patch views, one design: the hot track's pre-fader, post-fader and
// final-resolution patch as a list (its rows are the slots, then "[End Of
// List]"), under a header of four buttons (add, remove, clear, FX Choices)
// and the track's caption.
#include <algorithm>
#include <cstdio>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/popup_painting.h"
#include "app/skin_drawing.h"
#include "app/view_management.h"
#include "engine/transport.h"
#include "mixer/mixer_params.h"
#include "platform/controls/control_messages.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/text.h"
#include "platform/ui/cursor.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"
#include "plugins/fx_modules.h"
#include "session/session_tables.h"
#include "views/multitrack.h"

namespace {

// Everything that differs between the three windows sits here, so each helper takes a PatchView
// and one window procedure serves all three. The table is const, but state points at a global
// ListViewState that create, destroy and the layout change.
struct PatchView {
    ListViewState* state;
    const char* className;
    const char* title;
    // Child id of the list box. The kMsgCommand handler compares it with the low word of wParam
    // and ignores other ids.
    std::int32_t listId;
    // Checked by show, unchecked whenever the view is hidden, and greyed when the window can't be
    // created.
    std::uint32_t menuItem;
    skin::Named bar;
    skin::Named client;
    std::int32_t clientIndex;  // in listViewClientTop
    std::int32_t kind;         // 0 pre, 1 post, 2 final resolution
};

// The exported functions at the end of the file index this table by position, and kind repeats
// that position, so a reordered row needs both changed.
const PatchView kViews[3] = {
    {&fxPrePatchesView, "ZUNVORKEL_FXPREPATCHES", "FX Pre Patches", 1004, 40110, skin::Audio_FXPrePatches_Btn_Bar_Y,
     skin::Audio_FXPrePatches_Client_Y, 2, 0},
    {&fxPostPatchesView, "ZUNVORKEL_FXPSTPATCHES", "FX Post Patches", 1006, 40111, skin::Audio_FXPstPatches_Btn_Bar_Y,
     skin::Audio_FXPstPatches_Client_Y, 3, 1},
    {&fxFinalResPatchesView, "ZUNVORKEL_FXFRESPATCHES", "FX F-Res Patches", 1008, 40112,
     skin::Audio_FXFResPatches_Btn_Bar_Y, skin::Audio_FXFResPatches_Client_Y, 4, 2},
};

// The four buttons of the header, inclusive, relative to the bar.
constexpr plat::Rect kButtons[4] = {{6, 6, 69, 29}, {74, 6, 137, 29}, {142, 6, 205, 29}, {210, 6, 273, 29}};
// Added after the last slot's row, so a list has one row more than the patch has used slots, and
// an empty patch still offers a row to select.
constexpr char kEndRow[] = "[End Of List]";
constexpr std::int32_t kDefaultWidth = 440, kDefaultHeight = 260;

// Matches on the stored handle. While createWindow is still running the handle isn't stored yet,
// so messages sent during creation find no view and get the default handling.
const PatchView* viewOf(plat::WindowH window) {
    for (const PatchView& v : kViews)
        if (v.state->hwnd == window) return &v;
    return nullptr;
}

// hotRow is a display position, not a track. It is clamped to the rows that exist before
// trackOrder turns it into a track number.
std::int32_t hotTrackNumber() { return trackOrder[std::clamp(hotTrack.hotRow, 0, kMtTrackCount - 1)]; }

std::int32_t headerTop() { return titleBarHeight; }

// The list starts at the skin's client top or at the lower edge of the button bar, whichever is
// further down, so it can't cover the header. With a title bar of 20, a bar of 36 and a client top
// of 40, the list starts at 56.
void layOut(const PatchView& v) {
    LayOutListView(*v.state, std::max(listViewClientTop[v.clientIndex], headerTop() + SkinHeight(v.bar)));
}

// The caption of the hot track as this view shows it.
void trackCaption(const PatchView& v, char* out, std::size_t size) {
    std::int32_t track = hotTrackNumber();
    // Final-resolution patches exist for tracks 54 to 65 only, so a hot input or return track
    // shows the first output, the same track an edit from this view would act on.
    if (v.kind == 2 && track < 54) track = 54;
    if (track >= 66) track = 65;
    const char* label = channelLabels[track];
    const char* kind = track < 48 ? "Input Trk" : track < 54 ? "Rtn Trk" : "Out Trk";
    // Numbers count from 1 within each group: track 0 is "Input Trk 1", 48 is "Rtn Trk 1", 53 is
    // "Rtn Trk 6", 54 is "Out Trk 1" and 65 is "Out Trk 12".
    const unsigned number = unsigned(track < 48 ? track + 1 : track < 54 ? track - 47 : track - 53);
    // The label is cut at 24 characters, which keeps the longest caption well inside drawHeader's
    // 64-byte buffer.
    if (label[0] != '\0') std::snprintf(out, size, "%s %u - %.24s", kind, number, label);
    else std::snprintf(out, size, "%s %u", kind, number);
}

// Painted back to front: the client strip is tiled over the full width, the button bar covers its
// left end, and the caption takes the space right of the bar.
void drawHeader(const PatchView& v, plat::DcH dc) {
    const ListViewState& s = *v.state;
    const std::int32_t top = headerTop();
    // At least 1, because the tiling loop advances by this width and would never end on a
    // zero-width bitmap.
    const std::int32_t stripWidth = std::max(SkinWidth(v.client), 1);
    for (std::int32_t x = 0; x < s.clientRect.right; x += stripWidth)
        BlitBitmapRect(plat::Rect{0, 0, stripWidth - 1, SkinHeight(v.client) - 1}, SkinBitmap(v.client), dc, x, top);
    BlitBitmapRect(plat::Rect{0, 0, SkinWidth(v.bar) - 1, SkinHeight(v.bar) - 1}, SkinBitmap(v.bar), dc, 0, top);
    char caption[64];
    trackCaption(v, caption, sizeof caption);
    plat::setTextColor(dc, panelTextColor);
    plat::Rect text{SkinWidth(v.bar) + 6, top, s.clientRect.right - 4, top + SkinHeight(v.bar)};
    plat::drawText(dc, caption, text, plat::kDtLeft | plat::kDtVCenter | plat::kDtSingleLine | plat::kDtNoPrefix);
}

void drawTitle(const PatchView& v, plat::DcH dc) {
    const ListViewState& s = *v.state;
    // With titles frozen only the title is skipped; the paint handler still draws the header.
    if (s.hwnd == 0 || titlesFrozen != 0 || !plat::isWindowVisible(s.hwnd)) return;
    DrawViewTitleBar(s.hwnd, dc, 1, 0);
    plat::setTextColor(dc, focusedView == s.hwnd ? activeTitleTextColor : titleTextColor);
    plat::Rect text = s.titleBarRect;
    text.left += kit::kTitleTextInset;
    plat::drawText(dc, v.title, text, plat::kDtLeft | plat::kDtVCenter | plat::kDtSingleLine | plat::kDtNoPrefix);
}

// Rebuilds one list from the slot table. It reads the slots and changes none, and it leaves every
// row unselected.
void fill(const PatchView& v, std::int32_t track) {
    const plat::WindowH list = v.state->listHwnd;
    if (list == 0) return;
    // The conditional picks one of two range tests. An input or return track leaves the
    // final-resolution list as it was, because the track is not moved to the nearest output here.
    // So RefreshFxPatchLists(10) refills two lists and RefreshFxPatchLists(56) all three, the last
    // from output index 2.
    if (v.kind == 2 ? track < 54 || track > 65 : track < 0 || track >= 66) return;
    const FxPatchSlot* slots = v.kind == 0   ? prePatchSlots[track]
                               : v.kind == 1 ? postPatchSlots[track]
                                             : finalResPatchSlots[track - 54];
    // Redrawing is off while the rows are replaced, which avoids a repaint per row. It must be
    // turned on again below, and the list invalidated, or the new rows would not appear.
    plat::sendMessage(list, plat::kMsgSetRedraw, 0, 0);
    plat::sendMessage(list, plat::kListResetContent, 0, 0);
    for (std::int32_t s = 0; s < 64 && slots[s].module != -1; ++s) {
        char row[140];
        const FxModuleIndex m = slots[s].module;
        // Numbers from kMissingFxModule up stand for modules that aren't available; they show
        // their saved name in double angle brackets. The remainder keeps the index inside the name
        // table.
        if (m >= kMissingFxModule) std::snprintf(row, sizeof row, "<<%s>>", fxModules.missingName[(m - kMissingFxModule) % kMaxFxModules]);
        else std::snprintf(row, sizeof row, "%s", m < kMaxFxModules ? fxModules.displayName[m] : "");
        plat::sendMessage(list, plat::kListAddString, 0, reinterpret_cast<plat::LParam>(row));
    }
    plat::sendMessage(list, plat::kListAddString, 0, reinterpret_cast<plat::LParam>(kEndRow));
    // Row -1 addresses all rows of a multiple-selection list, so this clears the whole selection.
    plat::sendMessage(list, plat::kListSetSel, 0, plat::LParam(-1));
    plat::sendMessage(list, plat::kMsgSetRedraw, 1, 0);
    plat::invalidateRect(list, nullptr, true);
    if (plat::isWindowVisible(v.state->hwnd)) plat::invalidateRect(v.state->hwnd, nullptr, true);
}

// The button number is the index in kButtons, so the cases must keep the order of those
// rectangles.
void runButton(const PatchView& v, std::int32_t button) {
    const std::int32_t track = hotTrackNumber();
    switch (button) {
    case 0: {
        // Holding Shift adds the effect without opening its editor. The -1 passed as module makes
        // the add functions take the entry selected in FX Choices.
        const std::int32_t openEditor = IsKeyDown(plat::kVkShift) != 0 ? 0 : 1;
        if (v.kind == 0) AddPreFx(track, -1, openEditor);
        else if (v.kind == 1) AddPostFx(track, -1, openEditor);
        else AddFinalResFx(track, -1, openEditor);
        break;
    }
    case 1:
        if (v.kind == 0) RemovePreFx(track);
        else if (v.kind == 1) RemovePostFx(track);
        else RemoveFinalResFx(track);
        break;
    case 2:
        // The 0 means the clear isn't limited to this channel: Ctrl or a channel selection can
        // widen it. ClearFinalResFx has no such argument and passes 0 itself.
        if (v.kind == 0) ClearPreFx(track, 0);
        else if (v.kind == 1) ClearPostFx(track, 0);
        else ClearFinalResFx(track);
        break;
    case 3: ShowFxChoicesWindow(); break;
    default: break;
    }
}

void press(const PatchView& v, plat::LParam lParam) {
    ListViewState& s = *v.state;
    // The coordinates are packed as two signed 16-bit halves; without the casts a negative
    // position would turn into a large positive one. They are stored first because the hit tests
    // below are passed no point.
    mouseX = static_cast<std::int16_t>(lParam & 0xFFFF);
    mouseY = static_cast<std::int16_t>((lParam >> 16) & 0xFFFF);
    FocusView(s.hwnd);
    // A press in the title bar either hides the view or starts a drag, and never reaches the
    // buttons. The comma joins the hide and the menu update under the one if.
    if (mouseY < titleBarHeight) {
        if (HitTestRect(s.closeRect, 0, 0) != 0) plat::showWindow(s.hwnd, plat::kShowHide), SetMenuCheck(v.menuItem, false);
        else StartWindowDrag(s.hwnd);
        return;
    }
    for (std::int32_t b = 0; b < 4; ++b) {
        // kButtons is relative to the bar, so the bar's top goes along as the vertical offset. The
        // first button hit ends the search.
        if (HitTestRect(kButtons[b], 0, headerTop()) == 0) continue;
        AnimateButtonPress(kButtons[b], SkinBitmap(v.bar), plat::getDC(s.hwnd), 0, headerTop());
        runButton(v, b);
        return;
    }
}

// No track is passed: the move functions look up the hot track themselves.
void move(const PatchView& v, std::int32_t up) {
    if (v.kind == 0) MovePreFx(up);
    else if (v.kind == 1) MovePostFx(up);
    else MoveFinalResFx(up);
}

// Row -1 asks for the row selected in the view's list.
void openEditor(const PatchView& v) {
    const std::int32_t track = hotTrackNumber();
    if (v.kind == 0) OpenPreFxEditor(-1, track);
    else if (v.kind == 1) OpenPostFxEditor(-1, track);
    else OpenFinalResFxEditor(-1, track);
}

// Cases that return have dealt with the message; those that break, such as the size messages, also
// go on to the default procedure.
plat::LResult patchViewProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
    const PatchView* v = viewOf(window);
    if (v == nullptr) return plat::defWindowProc(window, message, wParam, lParam);
    switch (message) {
    case plat::kMsgCtlColorListBox: {
        // Each patch list in its own colour, after the FX Choices list's.
        const std::int32_t colour = 7 + v->kind;
        plat::setBkColor(static_cast<plat::DcH>(wParam), listBackgroundColors[colour]);
        return static_cast<plat::LResult>(listBrushes[colour]);
    }
    case plat::kMsgPaint: {
        plat::PaintStruct ps;
        const plat::DcH dc = plat::beginPaint(window, ps);
        // Transparent mode lets the skin bitmaps show behind the title and caption text.
        plat::setBkMode(dc, plat::kBkTransparent);
        plat::selectObject(dc, kit::font());
        drawTitle(*v, dc);
        drawHeader(*v, dc);
        plat::endPaint(window, ps);
        return 0;
    }
    case plat::kMsgSize:
    case plat::kMsgExitSizeMove: layOut(*v); break;
    case plat::kMsgSetFocus:
        // The frame has no use for the keyboard, so focus is handed to the list, where arrow keys
        // move the selection and Ctrl with an arrow moves the slot.
        if (v->state->listHwnd != 0) plat::setFocus(v->state->listHwnd);
        return 0;
    case plat::kMsgClose:
        // Closing only hides the window; the list keeps its rows until the view is shown again.
        plat::showWindow(window, plat::kShowHide);
        SetMenuCheck(v->menuItem, false);
        return 0;
    case plat::kMsgSetCursor:
        // Returning 1 stops the default procedure from replacing the wait cursor.
        if (waitCursorActive != 0) return 1;
        break;
    case plat::kMsgLButtonDown:
    case plat::kMsgLButtonDblClk: press(*v, lParam); return 0;
    case plat::kMsgVKeyToItem: {
        const auto key = static_cast<std::uint32_t>(wParam & 0xFFFF);
        // Ctrl+Up and Ctrl+Down move the selected effect. The answer -2 tells the list that the
        // key is used up, so its selection doesn't move as well; -1 leaves the key to the list.
        if ((key == plat::kVkUp || key == plat::kVkDown) && IsKeyDown(plat::kVkControl) != 0) {
            move(*v, key == plat::kVkUp ? 1 : 0);
            return -2;
        }
        return -1;
    }
    case plat::kMsgCommand:
        // While the engine runs, list notifications are dropped, so a double click opens no editor
        // then.
        if ((wParam & 0xFFFF) != static_cast<plat::WParam>(v->listId) || engineRunning != 0) return 0;
        if ((wParam >> 16) == plat::kListNotifyDblClk) openEditor(*v);
        // Focusing the view gives its list the focus again: once is enough.
        else if ((wParam >> 16) == plat::kListNotifySetFocus && focusedView != window) FocusView(window);
        return 0;
    default: break;
    }
    return plat::defWindowProc(window, message, wParam, lParam);
}

// Returns 0 when the window exists or was created, and 2 when creation failed. Calling it again
// with a live window changes nothing.
std::int32_t create(const PatchView& v) {
    ListViewState& s = *v.state;
    if (s.hwnd != 0 && plat::isWindow(s.hwnd)) return 0;
    s = ListViewState{};  // a shutdown destroys the windows by class
    plat::WindowClass known;
    if (!plat::getClassInfo(v.className, known)) {
        // The edit system can start without the program's window classes (its own tests).
        plat::WindowClass wc;
        // The own-DC style gives the window one lasting device context, which suits the handle
        // kept in windowDc.
        wc.style = plat::kClassVRedraw | plat::kClassHRedraw | plat::kClassDoubleClicks | plat::kClassOwnDc;
        wc.proc = patchViewProc;
        wc.instance = appInstance;
        wc.background = darkBackgroundBrush;
        wc.className = v.className;
        plat::registerClass(wc);
    }
    s.hwnd = plat::createWindow(0, v.className, v.title, plat::kStylePopup | plat::kStyleThickFrame, 100, 100,
                                kDefaultWidth, kDefaultHeight, mainHwnd, 0, appInstance, nullptr);
    if (s.hwnd == 0) {
        SetMenuGrey(v.menuItem, true);
        return 2;
    }
    s.windowDc = plat::getDC(s.hwnd);
    // Want-keyboard-input makes the list send kMsgVKeyToItem, and notify makes it report double
    // clicks and focus; the procedure above depends on both.
    const std::uint32_t style = plat::kStyleChild | plat::kStyleVisible | plat::kStyleBorder | plat::kStyleVScroll |
                                plat::kListStyleWantKeyboardInput | plat::kListStyleNoIntegralHeight |
                                plat::kListStyleNotify | plat::kListStyleExtendedSel;
    // Position and size are provisional; layOut sets them once the list exists.
    s.listHwnd = plat::createWindow(0, "LISTBOX", "", style, 2, 40, kDefaultWidth - 4, kDefaultHeight - 44, s.hwnd,
                                    static_cast<std::uint32_t>(v.listId), appInstance, nullptr);
    plat::sendMessage(s.listHwnd, plat::kMsgSetFont, plat::WParam(kit::font()), 0);
    plat::sendMessage(s.listHwnd, plat::kListAddString, 0, reinterpret_cast<plat::LParam>(kEndRow));
    plat::sendMessage(s.listHwnd, plat::kListSetSel, 1, 0);
    layOut(v);
    return 0;
}

// The state is cleared after the window is gone, so messages sent during destruction still find
// their view, and a later create starts afresh.
void destroy(const PatchView& v) {
    ListViewState& s = *v.state;
    if (s.hwnd != 0 && plat::isWindow(s.hwnd)) plat::destroyWindow(s.hwnd);
    s = ListViewState{};
}

void show(const PatchView& v) {
    ListViewState& s = *v.state;
    if (s.hwnd == 0) return;
    // Placed while still hidden, so the window appears at the mouse at once instead of jumping
    // there.
    PlaceHiddenViewAtMouse(s.hwnd, 80, 20);
    plat::showWindow(s.hwnd, plat::kShowShow);
    FocusView(s.hwnd);
    plat::updateWindow(s.hwnd);
    SetMenuCheck(v.menuItem, true);
}

}  // namespace

const plat::Rect (&fxPatchBarZones)[4] = kButtons;

std::int32_t CreateFxPrePatchesWindow() { return create(kViews[0]); }
std::int32_t CreateFxPostPatchesWindow() { return create(kViews[1]); }
std::int32_t CreateFxFinalResPatchesWindow() { return create(kViews[2]); }
void DestroyFxPrePatchesWindow() { destroy(kViews[0]); }
void DestroyFxPostPatchesWindow() { destroy(kViews[1]); }
void DestroyFxFinalResPatchesWindow() { destroy(kViews[2]); }
void LayoutFxPrePatchesCaption() { layOut(kViews[0]); }
void LayoutFxPostPatchesCaption() { layOut(kViews[1]); }
void LayoutFxFinalResPatchesCaption() { layOut(kViews[2]); }
// Draws nothing itself: it marks the whole window for repainting without erasing, and the next
// paint message draws title and header.
void DrawFxPrePatchesTitle() { plat::invalidateRect(kViews[0].state->hwnd, nullptr, false); }
void DrawFxPostPatchesTitle() { plat::invalidateRect(kViews[1].state->hwnd, nullptr, false); }
void DrawFxFinalResPatchesTitle() { plat::invalidateRect(kViews[2].state->hwnd, nullptr, false); }
void ShowFxPrePatchesWindow() { show(kViews[0]); }
void ShowFxPostPatchesWindow() { show(kViews[1]); }
void ShowFxFinalResPatchesWindow() { show(kViews[2]); }

void RefreshFxPatchLists(std::int32_t track) {
    fill(kViews[0], track);
    fill(kViews[1], track);
    fill(kViews[2], track);
}

// The three entry points are interchangeable, since the view is found from the window handle and
// not from the function called.
plat::LResult FxPrePatchesWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
    return patchViewProc(window, message, wParam, lParam);
}
plat::LResult FxPostPatchesWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
    return patchViewProc(window, message, wParam, lParam);
}
plat::LResult FxFinalResPatchesWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                                       plat::LParam lParam) {
    return patchViewProc(window, message, wParam, lParam);
}
