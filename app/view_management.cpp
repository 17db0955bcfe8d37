// The views as a whole: the focus discipline (FocusView and the focus words
// the main window and the keyboard hook read), updating, hiding, disabling
// and enabling every view at once around modal windows, the topmost band of
// tool and plug-in windows while the program is active, the redraw of every
// title strip, and the small mouse routines every view uses: dragging by the
// title strip, placing a popup at the mouse, cursor clipping and the hit test
// of the last mouse-down point.
#include <algorithm>
#include <mutex>
#include <vector>

#include "app/context_help.h"
#include "app/help_windows.h"
#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/locks.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/skin_drawing.h"
#include "app/popup_painting.h"
#include "app/view_management.h"
#include "engine/recording.h"
#include "mixer/automation.h"
#include "mixer/ctrl_surfaces.h"
#include "mixer/mixer_views.h"
#include "platform/base/time.h"
#include "platform/ui/cursor.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window_class.h"
#include "platform/controls/control_messages.h"
#include "platform/ui/window.h"
#include "plugins/fx_modules.h"
#include "plugins/module_hosts.h"
#include "sync/control_track.h"
#include "views/list_views.h"
#include "views/multitrack.h"
#include "views/soundfile.h"

// Keeps track of which view has the focus and applies window operations to all views at once.
// FocusView is the centre: it brings the topmost band back, records the old and new view, raises
// the window, redraws the title strips and then moves the keyboard focus. The walks over all views
// build their list afresh on each call, so a view created or destroyed in between is handled.
// ReleaseTopmostWindows and RestoreTopmostWindows work as a pair through windowsReleased. The
// mouse routines rely on mouseX and mouseY, the client position of the last press.
std::atomic<plat::WindowH> focusedView{0};
plat::WindowH keyFocusView = 0;
// The view that had the focus before the last real change; focusing the same view again leaves it
// alone.
plat::WindowH previousFocusedView = 0;
// Set when the focus leaves the key focus view or the last focused mixer, so a visit to some other
// view does not replace it.
plat::WindowH lastWorkView = 0;
plat::WindowH activationFocusView = 0;
// 1 from a release until the restore that undoes it, which makes repeated calls of either
// harmless.
std::int32_t windowsReleased = 0;

namespace {

constexpr std::int32_t kCtrlOutFocusItemA = 1154;
constexpr std::int32_t kCtrlOutFocusItemB = 1167;

// A view list entry: its window (read when the list is walked, so views made
// later are found) and its number, -1 for windows without one.
struct ViewEntry {
    // Zero while the view does not exist; the walks test it with exists before use.
    plat::WindowH window;
    std::int32_t viewId;
};

ViewEntry regions() { return {regionsView.hwnd, kViewRegions}; }
ViewEntry fxChoices() { return {fxChoicesView.hwnd, kViewFxChoices}; }
ViewEntry fxPre() { return {fxPrePatchesView.hwnd, kViewFxPrePatches}; }
ViewEntry fxPost() { return {fxPostPatchesView.hwnd, kViewFxPostPatches}; }
ViewEntry fxFinalRes() { return {fxFinalResPatchesView.hwnd, kViewFxFinalResPatches}; }
ViewEntry fullMixer() { return {fullMixerView.hwnd, kViewFullMixer}; }
ViewEntry zoomMixer() { return {zoomMixerView.hwnd, kViewZoomMixer}; }
ViewEntry explodedMixer() { return {explodedMixerView.hwnd, kViewExplodedMixer}; }
ViewEntry wideMixer() { return {wideMixerView.hwnd, kViewWideMixer}; }
ViewEntry multiTrack() { return {mtView.hwnd, kViewMultiTrack}; }
ViewEntry soundFile() { return {sfView.hwnd, kViewSoundFile}; }
ViewEntry record() { return {recordView.hwnd, kViewRecord}; }
ViewEntry recordRemote() { return {recordRemoteView.hwnd, kViewRecordRemote}; }
ViewEntry library1() { return {libraryViews.hwnd[0], kViewLibrary1}; }
ViewEntry library2() { return {libraryViews.hwnd[1], kViewLibrary2}; }
ViewEntry gallery() { return {automationGalleryView.hwnd, kViewAutomationGallery}; }
ViewEntry ctrlTrack() { return {ctrlTrackView.hwnd, kViewCtrlTrack}; }
ViewEntry showCtrl() { return {showCtrlView.hwnd, kViewShowCtrl}; }
ViewEntry fileViewEntry() { return {fileView.hwnd, -1}; }

// Unlike the list below this one also holds the File view and the notice window.
std::vector<ViewEntry> updateAllList() {
    return {{mainHwnd, kViewMain}, regions(),   fxChoices(), fxPre(),         fxPost(),        fxFinalRes(),
            fullMixer(),           zoomMixer(), explodedMixer(), wideMixer(), multiTrack(),    soundFile(),
            record(),              recordRemote(), library1(), library2(),      gallery(),       ctrlTrack(),
            showCtrl(),            fileViewEntry(), {noticeHwnd, -1}};
}

std::vector<ViewEntry> updateOtherList() {
    return {{mainHwnd, kViewMain}, regions(),     fxChoices(), fxPre(),     fxPost(),    fxFinalRes(), multiTrack(),
            soundFile(),           record(),      recordRemote(), fullMixer(), zoomMixer(), explodedMixer(),
            wideMixer(),           library1(),    library2(),  gallery(),   ctrlTrack(), showCtrl()};
}

// The views that hide, and without the File view, disable and enable.
std::vector<ViewEntry> hideList(bool withFileView) {
    // The main window is not in the list, so it stays visible and enabled while the views are
    // hidden or disabled.
    std::vector<ViewEntry> list = {regions(),       fxChoices(), fxPre(),     fxPost(),    fxFinalRes(),
                                   multiTrack(),    soundFile(), record(),    recordRemote(), fullMixer(),
                                   zoomMixer(),     explodedMixer(), wideMixer(), library1(), library2(),
                                   gallery(),       ctrlTrack(), showCtrl()};
    if (withFileView) list.push_back(fileViewEntry());
    return list;
}

// The second test catches a handle kept after its window was destroyed.
bool exists(plat::WindowH window) { return window != 0 && plat::isWindow(window); }

void redrawAllViewTitles() {
    DrawMultiTrackTitle(0);
    DrawSoundFileCaption(1);
    DrawRegionsTitle();
    DrawFxChoicesTitle(0);
    DrawFxPrePatchesTitle();
    DrawFxPostPatchesTitle();
    DrawFxFinalResPatchesTitle();
    DrawRecordWindowTitle(0);
    // The list views' strips are repainted first: a title drawn over its
    // text in the other colour would leave the old glyph edges showing.
    DrawLibraryTitle(1, 0);
    DrawLibraryTitle(1, 1);
    DrawAutomationGalleryTitle(0);
    DrawCtrlTrackTitle();
    DrawShowCtrlTitle(0);
    DrawFileViewTitle(1);
    DrawFullMixerTitle(0);
    DrawZoomMixerTitle(0);
    DrawExplodedMixerTitle();
    DrawWideMixerTitle();
}

void setTopmost(plat::WindowH window, bool topmost) {
    if (!exists(window)) return;
    // Changes nothing but the band: position and size stay, and without activation the focus does
    // not move.
    plat::setWindowPos(window, topmost ? plat::kInsertTopmost : plat::kInsertNoTopmost, 0, 0, 0, 0,
                       plat::kPosNoMove | plat::kPosNoSize | plat::kPosNoActivate);
}

}  // namespace

void RedrawAllViewTitles() { redrawAllViewTitles(); }

// Creates a hidden popup with a list box filling it below the strip. Returns 0, or 2 when the
// popup could not be created; s is then left in its reset state. A null owner makes the popup
// topmost.
std::int32_t CreateListViewWindow(ListViewState& s, const char* className, plat::WindowProc proc, const char* title,
                                  const plat::Rect& r, plat::WindowH owner, std::int32_t listId,
                                  std::uint32_t extraListStyle) {
    // The blink thread draws in the show-control view through its window and
    // context under blinkLock, so they change under it too.
    {
        std::lock_guard<plat::Lock> hold(blinkLock);
        s = ListViewState{};
    }
    plat::WindowClass known;
    // When the class is already registered, proc is not used: the window runs the procedure the
    // class was registered with.
    if (!plat::getClassInfo(className, known)) {
        // The edit system can start without the program's window classes (its own tests).
        plat::WindowClass wc;
        // With its own context per window, the one fetched below can be kept in s for as long as
        // the window lives.
        wc.style = plat::kClassVRedraw | plat::kClassHRedraw | plat::kClassDoubleClicks | plat::kClassOwnDc;
        wc.proc = proc;
        wc.instance = appInstance;
        wc.background = darkBackgroundBrush;
        wc.className = className;
        plat::registerClass(wc);
    }
    // The window procedure already receives messages during this call, while s.hwnd is still 0.
    const plat::WindowH hwnd =
        plat::createWindow(owner == 0 ? plat::kExStyleTopmost : 0, className, title,
                           plat::kStylePopup | plat::kStyleThickFrame, r.left, r.top, r.width(), r.height(), owner, 0,
                           appInstance, nullptr);
    if (hwnd == 0) return 2;
    const plat::DcH dc = plat::getDC(hwnd);
    {
        std::lock_guard<plat::Lock> hold(blinkLock);
        // Window and context are published under one lock, so the blink thread finds either both
        // or neither.
        s.hwnd = hwnd;
        s.windowDc = dc;
    }
    const std::uint32_t style = plat::kStyleChild | plat::kStyleVisible | plat::kStyleBorder | plat::kStyleVScroll |
                                plat::kListStyleWantKeyboardInput | plat::kListStyleNoIntegralHeight |
                                plat::kListStyleNotify | plat::kListStyleExtendedSel | plat::kListStyleUseTabStops |
                                extraListStyle;
    // A first position from the outer size, 2 from the left and 40 from the top; LayOutListView
    // fits the list to the client area later.
    s.listHwnd = plat::createWindow(0, "LISTBOX", "", style, 2, 40, r.width() - 4, r.height() - 44, s.hwnd,
                                    std::uint32_t(listId), appInstance, nullptr);
    plat::sendMessage(s.listHwnd, plat::kMsgSetFont, plat::WParam(kit::font()), 0);
    return 0;
}

// A visible view stays where the user has it; a hidden one is moved but not shown.
void PlaceHiddenViewAtMouse(plat::WindowH view, std::int32_t dx, std::int32_t dy) {
    if (view == 0 || plat::isWindowVisible(view)) return;
    plat::Point mouse{};
    plat::getCursorPos(mouse);
    plat::Rect r;
    plat::getWindowRect(view, r);
    // The inner maximum keeps the upper bound from falling below 0 for a view wider than the
    // desktop, which std::clamp does not allow. On a desktop 1920 wide a view of 300 asked for at
    // 1810 goes to 1620.
    const std::int32_t x = std::clamp(mouse.x + dx, 0, std::max(desktopWidth - r.width(), 0));
    const std::int32_t y = std::clamp(mouse.y + dy, 0, std::max(desktopHeight - r.height(), 0));
    plat::moveWindow(view, x, y, r.width(), r.height(), false);
}

// Returns what setFocus gave back, or 0 when the window is null or hidden and nothing was changed.
std::int32_t FocusView(plat::WindowH window) {
    // A hidden view would take the keys out of sight.
    if (window == 0 || !plat::isWindowVisible(window)) return 0;
    RestoreTopmostWindows();
    // A view that already has the focus just gets the keys back, without raising, redrawing or
    // posting. RunEditPrompt uses this path when it ends.
    if (window == focusedView) return static_cast<std::int32_t>(plat::setFocus(window));
    const plat::WindowH old = focusedView;
    previousFocusedView = old;
    // Compared before focusedView changes, while old is still the view being left.
    if (old != 0 && (old == keyFocusView || old == lastFocusedMixer)) lastWorkView = old;
    // Set before the raise, the title redraw and setFocus, so whatever those calls trigger already
    // finds the new view here.
    focusedView = window;
    plat::setWindowPos(window, plat::kInsertTop, 0, 0, 0, 0, plat::kPosNoMove | plat::kPosNoSize);
    plat::updateWindow(window);
    redrawAllViewTitles();
    const auto result = static_cast<std::int32_t>(plat::setFocus(window));
    // Sent after a real change of focus, once the new view is recorded and has the keys.
    PostCtrlOut(0, 0, kCtrlOutFocusItemA, 0);
    PostCtrlOut(0, 0, kCtrlOutFocusItemB, 0);
    return result;
}

// updateWindow paints at once what is already marked as needing it; a view with nothing pending is
// not redrawn.
void UpdateAllViews() {
    for (const ViewEntry& v : updateAllList()) {
        if (exists(v.window)) plat::updateWindow(v.window);
    }
}

// For a caller that takes care of its own view: the one with viewId is left out.
void UpdateOtherViews(std::int32_t viewId) {
    for (const ViewEntry& v : updateOtherList()) {
        if (v.viewId != viewId && exists(v.window)) plat::updateWindow(v.window);
    }
}

void HideAllViews() {
    for (const ViewEntry& v : hideList(true)) {
        if (exists(v.window)) plat::showWindow(v.window, plat::kShowHide);
    }
    // The MIDI module window and the video viewer are not in the list and have their own ways to
    // hide.
    HideMidiModuleWindow();
    HideVideoViewer();
    // Paints what the hidden windows have uncovered, before the caller goes on.
    UpdateAllViews();
}

// Does not count its calls: a single EnableAllViews enables the listed views again, however often
// they were disabled. The File view is left alone by both.
void DisableAllViews() {
    for (const ViewEntry& v : hideList(false)) {
        if (exists(v.window)) plat::enableWindow(v.window, false);
    }
    DisableFxWindows();
}

void EnableAllViews() {
    for (const ViewEntry& v : hideList(false)) {
        if (exists(v.window)) plat::enableWindow(v.window, true);
    }
    EnableFxWindows();
}

// Takes one window out of the topmost band, mainAltWindow. The second call in a row returns at
// once, as does one made while selfMinimised is set.
void ReleaseTopmostWindows() {
    if (selfMinimised != 0 || windowsReleased != 0) return;
    windowsReleased = 1;
    setTopmost(mainAltWindow, false);
}

// Does nothing unless a release came before, so FocusView can call it each time.
void RestoreTopmostWindows() {
    // After the program minimised itself the first call just clears the flag. A pending release
    // stays pending, and the next call restores it.
    if (selfMinimised != 0) {
        selfMinimised = 0;
        return;
    }
    if (windowsReleased == 0) return;
    windowsReleased = 0;
    setTopmost(mainAltWindow, true);
    for (const PluginPageWindow& page : dxPropertyPageWindows) setTopmost(page.hwnd, true);
    for (const PluginPageWindow& page : vstEditorWindows) {
        // A plug-in editor whose on-top state was cancelled stays out of the band.
        if (page.onTopCancelled == 0) setTopmost(page.hwnd, true);
    }
    // The windows without a stored handle are looked up by class. One that is not open gives no
    // window, and setTopmost skips it.
    const plat::WindowH tools[] = {
        recordView.hwnd,
        recordRemoteView.hwnd,
        plat::findWindow("JUX_DEBUG", ""),
        noticeHwnd,
        aboutHwnd,
        promptHwnd,
        progressHwnd,
        messageBoxWindow,
        plat::findWindow("ZUNVORKEL_UDHISTORY", ""),
        sampleInfo.hwnd,
        plat::findWindow("ZUNVORKEL_USERINPUTSMPTE", ""),
        plat::findWindow("ZUNVORKEL_USERINPUTCTRLTRACK", ""),
        plat::findWindow("ZUNVORKEL_USERINPUTSHOWCTRL", ""),
        contextHelp.helpWindow,
        plat::findWindow("ZUNVORKEL_POPUPFADER", ""),
    };
    for (plat::WindowH w : tools) setTopmost(w, true);
    UpdateAllViews();
}

// Reports the last press to the window as one on its caption, so the system's own move loop takes
// over. The press must have been in this window, because mouseX and mouseY are converted from its
// client coordinates.
void StartWindowDrag(plat::WindowH window) {
    if (!exists(window)) return;
    // The strip is painted before the move starts.
    plat::updateWindow(window);
    plat::Point at{mouseX, mouseY};
    plat::clientToScreen(window, at);
    // Sent rather than posted, so the call returns after the window has handled the drag. The
    // position is packed into 16 bits each, and a negative one survives when read back signed: -5
    // travels as 65531.
    plat::sendMessage(window, plat::kMsgNcLButtonDown, static_cast<plat::WParam>(plat::kHitCaption),
                      static_cast<plat::LParam>(plat::makeLong(static_cast<std::uint16_t>(at.x),
                                                               static_cast<std::uint16_t>(at.y))));
}

// Places the window at an offset from the mouse, raises it and shows it if it was hidden; its size
// stays.
void MoveWindowToCursor(plat::WindowH window, std::int32_t dx, std::int32_t dy) {
    if (!exists(window)) return;
    plat::Point cursor;
    plat::getCursorPos(cursor);
    plat::Rect r;
    plat::getWindowRect(window, r);
    const std::int32_t w = r.width();
    const std::int32_t h = r.height();
    std::int32_t x = cursor.x + dx;
    std::int32_t y = cursor.y + dy;
    const std::int32_t halfWidth = desktopWidth / 2;
    const std::int32_t halfHeight = desktopHeight / 2;
    // Configuration 1 has the monitors side by side, with the seam at half the width. On a desktop
    // 3840 wide, a window of 300 at 1800 would cross 1920, so it moves to 1920 - 300 - 10 = 1610.
    // Configuration 2 does the same with the seam at half the height.
    if (prefs.monitorConfiguration == 1 && x < halfWidth && x + w > halfWidth) x = halfWidth - w - 10;
    if (prefs.monitorConfiguration == 2 && y < halfHeight && y + h > halfHeight) y = halfHeight - h - 10;
    // Checked after the seam, so the right and bottom desktop edges have the last word.
    if (x + w > desktopWidth) x = desktopWidth - w;
    if (y + h > desktopHeight) y = desktopHeight - h;
    plat::setWindowPos(window, plat::kInsertTop, x, y, 0, 0, plat::kPosNoSize | plat::kPosShowWindow);
}

// A null rectangle frees the cursor at once; holding it first blocks the calling thread for the
// short sleep.
void ClipCursorRect(const plat::Rect* screenRect) {
    if (screenRect == nullptr) {
        plat::clipCursor(nullptr);
        return;
    }
    // The press that asked for it settles before the cursor is held.
    plat::sleepMs(20);
    plat::clipCursor(screenRect);
}

// Both edges count as inside; compared unsigned, so a point left of or above
// the origin never hits.
std::int32_t HitTestRect(const plat::Rect& rect, std::int32_t dx, std::int32_t dy) {
    // As unsigned, a mouseX of -1 becomes 4294967295 and lies past the right edge of a zone on the
    // client area.
    const auto mx = static_cast<std::uint32_t>(mouseX);
    const auto my = static_cast<std::uint32_t>(mouseY);
    // The offsets shift a zone kept relative to a bitmap to where that bitmap is drawn. If the
    // shifted zone starts left of 0, its left edge turns huge and no point at 0 or beyond can hit
    // it.
    const auto left = static_cast<std::uint32_t>(rect.left + dx);
    const auto right = static_cast<std::uint32_t>(rect.right + dx);
    const auto top = static_cast<std::uint32_t>(rect.top + dy);
    const auto bottom = static_cast<std::uint32_t>(rect.bottom + dy);
    return left <= mx && mx <= right && top <= my && my <= bottom ? 1 : 0;
}

// Recomputes the zones and the list from the current client area, so it has to run again after a
// change of size. clientTop is where the part below the strip begins.
void LayOutListView(ListViewState& s, std::int32_t clientTop) {
    if (s.hwnd == 0) return;
    plat::getClientRect(s.hwnd, s.clientRect);
    const std::int32_t close = kit::titleCloseWidth();
    s.closeRect = plat::Rect{s.clientRect.right - close, 0, s.clientRect.right, titleBarHeight};
    // Ends where the close button starts, so together the two span the strip.
    s.titleBarRect = plat::Rect{0, 0, s.closeRect.left, titleBarHeight};
    s.clientX = 2;
    s.clientY = clientTop;
    // The list keeps 2 pixels free on each side: in a client 300 high with a clientTop of 40 it
    // runs from 42 to 298. The lower limit of 1 keeps its size positive when the window is very
    // small.
    if (s.listHwnd != 0)
        plat::moveWindow(s.listHwnd, 2, s.clientY + 2, std::max(s.clientRect.width() - 4, 1),
                         std::max(s.clientRect.height() - s.clientY - 4, 1), true);
}
