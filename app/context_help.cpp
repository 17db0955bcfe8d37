// The context help mode: the help window beside the mouse, the red frame of
// the zone under it, and the dispatch from the window under the mouse to that
// view's zone routine.
#include <string>

#include "app/context_help.h"
#include "app/help_windows.h"
#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/skin_drawing.h"
#include "app/startup.h"
#include "app/view_management.h"
#include "engine/recording.h"
#include "mixer/automation.h"
#include "mixer/mixer_views.h"
#include "platform/controls/control_messages.h"
#include "platform/controls/scrollbar_model.h"
#include "platform/ui/cursor.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "plugins/directx/directx_host.h"
#include "plugins/fx_modules.h"
#include "plugins/vst/vst_host.h"
#include "sync/control_track.h"
#include "views/list_views.h"
#include "views/multitrack.h"
#include "views/soundfile.h"

// Runs the help mode as a small state machine over one shared state, helpMode for the mode and
// helpZoneState for the zone. Each help event comes in through TrackContextHelp, which moves the
// help window, updates the views and lets FindHelpZone look up the window under the mouse. That
// lookup puts the cursor's client position in mouseX and mouseY and calls the view's zone routine,
// which answers through ShowHelpZone or ClearHelpZone. A left click turns a framed zone (1) into a
// shown one (2), and tracking then stands still until ContinueContextHelp clears the zone.
ContextHelpState contextHelp;

const char* const kGeneralHelpText =
    "Context Help - [Press {Esc} to exit]\r\n\r\nRoll the mouse slowly over any button, zone, switch or control and "
    "{Left-Click} to learn about its function.\r\n\r\nUse the {MouseWheel} or {Up} and {Dn} arrow keys or {PgUp} and "
    "{PgDn} keys to scroll thru text.\r\n\r\nPress {Esc} or {Right-Click} the mouse to continue.";

namespace {

constexpr std::int32_t kHelpGap = 40;

// Beside the cursor, or on its other side where the window would pass the
// desktop's edge.
plat::Point helpWindowPlace(const plat::Point& cursor, std::int32_t width, std::int32_t height) {
    // Each axis is decided separately. With the cursor at x 1800, a 500 wide window and a 1920
    // wide desktop, 1840 + 500 passes the edge, so the window goes to 1800 - 500 - 40 = 1260.
    plat::Point at{cursor.x + kHelpGap, cursor.y + kHelpGap};
    if (at.x + width > desktopWidth) at.x = cursor.x - width - kHelpGap;
    if (at.y + height > desktopHeight) at.y = cursor.y - height - kHelpGap;
    return at;
}

plat::Point cursorPoint() {
    plat::Point p{};
    plat::getCursorPos(p);
    return p;
}

void openHelpWindow() {
    ContextHelpState& h = contextHelp;
    const plat::Point at = helpWindowPlace(cursorPoint(), kHelpWindowWidth, kHelpWindowHeight);
    h.helpWindow = plat::createWindow(plat::kExStyleTopmost, "ZUNVORKEL_MESSAGE", "",
                                      plat::kStylePopup | plat::kStyleVisible | plat::kStyleDialogFrame |
                                          plat::kStyleClipChildren,
                                      at.x, at.y, kHelpWindowWidth, kHelpWindowHeight, mainHwnd, 0, appInstance,
                                      nullptr);
    // On failure helpEdit stays 0, so the mode still runs and frames zones, but SetContextHelpText
    // and ScrollHelpText do nothing.
    if (h.helpWindow == 0) return;
    plat::Rect client{};
    plat::getClientRect(h.helpWindow, client);
    // The edit leaves a 2 pixel margin on each side, hence the 4 taken off the client size. For a
    // child window the menu argument carries the control id.
    h.helpEdit = plat::createWindow(plat::kExStyleClientEdge, "EDIT", "",
                                    plat::kStyleChild | plat::kStyleVisible | plat::kStyleBorder |
                                        plat::kStyleVScroll | plat::kEditStyleReadOnly |
                                        plat::kEditStyleMultiLine | plat::kEditStyleNoHideSel,
                                    2, 2, client.width() - 4, client.height() - 4, h.helpWindow,
                                    static_cast<std::uint32_t>(kHelpEditId), appInstance, nullptr);
}

void closeHelpWindow() {
    ContextHelpState& h = contextHelp;
    // The edit is a child of the help window, so it goes first. The isWindow tests skip a handle
    // whose window is already gone, and zeroing both handles turns later text, scroll and move
    // calls into no-ops.
    if (h.helpEdit != 0 && plat::isWindow(h.helpEdit)) plat::destroyWindow(h.helpEdit);
    if (h.helpWindow != 0 && plat::isWindow(h.helpWindow)) plat::destroyWindow(h.helpWindow);
    h.helpEdit = h.helpWindow = 0;
}

// Kept below a running help viewer so that the topic it shows stays readable.
void moveHelpWindow() {
    ContextHelpState& h = contextHelp;
    if (h.helpWindow == 0) return;
    plat::Rect r{};
    plat::getWindowRect(h.helpWindow, r);
    const plat::Point at = helpWindowPlace(cursorPoint(), r.width(), r.height());
    const plat::WindowH viewer = RunningHelpViewerWindow();
    // The size arguments are ignored because of kPosNoSize, and kPosNoActivate keeps the move from
    // taking the activation away from the main window at every mouse move.
    plat::setWindowPos(h.helpWindow, viewer != 0 ? viewer : plat::kInsertTopmost, at.x, at.y, 0, 0,
                       plat::kPosNoSize | plat::kPosNoActivate);
}

// A zone is known by its view, rectangle and offset alone. Its texts are not compared, so two
// zones with the same geometry in one view count as one.
bool sameZone(const plat::Rect& rect, plat::WindowH view, std::int32_t dx, std::int32_t dy) {
    const ContextHelpState& h = contextHelp;
    const plat::Rect& z = h.zoneRect;
    return view == h.zoneView && rect.left == z.left && rect.top == z.top && rect.right == z.right &&
           rect.bottom == z.bottom && dx == h.zoneDx && dy == h.zoneDy;
}

// The zone routine of one window under the mouse, with its arguments.
struct Candidate {
    // The meaning of the two arguments depends on the routine: the list box flag first for list
    // views, the view index second for the Library, and the slot first for plug-in windows.
    plat::WindowH window;
    void (*zoneHelp)(std::int32_t, std::int32_t);
    std::int32_t a, b;
};
// These adapters give routines with no or one argument the two-argument signature of Candidate.
// The routine is a template argument, so each instance is a plain function pointer without stored
// state.
template <void (*F)()>
void noArgs(std::int32_t, std::int32_t) {
    F();
}
template <void (*F)(std::int32_t)>
void oneArg(std::int32_t a, std::int32_t) {
    F(a);
}

}  // namespace

void SetContextHelpText(const char* text, const char* more) {
    if (contextHelp.helpEdit == 0) return;
    std::string all = text != nullptr ? text : "";
    if (more != nullptr) all += more;
    plat::setWindowText(contextHelp.helpEdit, all);
}

void ToggleContextHelp() {
    ContextHelpState& h = contextHelp;
    if (h.helpMode == 0) {
        h.helpMode = 1;
        // The window has to exist before the general text is set below, since the text goes into
        // its edit. The capture sends mouse messages to the main window even while the cursor is
        // over another view.
        openHelpWindow();
        plat::setCapture(mainHwnd);
        plat::setFocus(mainHwnd);
        plat::setCursor(helpCursor);
        SetContextHelpText(kGeneralHelpText, nullptr);
        return;
    }
    // Done while the help edit still exists, because clearing a zone repaints its view and also
    // writes the general text back.
    ClearHelpZone();
    h.helpMode = 0;
    h.helpZoneState = 0;
    plat::releaseCapture();
    closeHelpWindow();
    // Looked up only after the help window is closed, so that the result is a window of the
    // program or desktop and not the help window itself.
    const plat::WindowH under = plat::windowFromPoint(cursorPoint());
    if (under == 0) return;
    // Asks the window under the mouse to set its own cursor at once; otherwise the help cursor
    // could stay until the mouse next moves.
    plat::sendMessage(under, plat::kMsgSetCursor, 0, static_cast<plat::LParam>(plat::kHitClient));
    FocusView(under);
}

void TrackContextHelp(std::uint32_t message, plat::WParam, plat::LParam) {
    ContextHelpState& h = contextHelp;
    if (h.helpMode == 0) return;
    // Tested before everything else, so the click shows the zone framed by the last event without
    // searching again.
    if (h.helpZoneState == 1 && message == plat::kMsgLButtonDown) {
        SetContextHelpText(h.zoneText, h.zoneMore);
        h.helpZoneState = 2;
        return;
    }
    if (h.helpZoneState == 2) {
        // While a text is shown the zone is frozen: mouse moves only redraw its frame, which a
        // repaint of the view can erase.
        DrawRedFrame(h.zoneDc, h.zoneRect, h.zoneDx, h.zoneDy);
        return;
    }
    if (h.helpMode == 1) {
        h.helpMode = 2;
        return;
    }
    h.helpMode = 3;
    moveHelpWindow();
    UpdateAllViews();
    // The search comes last, so that its frame lands on top of whatever the view update has
    // painted.
    FindHelpZone();
}

void ContinueContextHelp() {
    plat::setCapture(mainHwnd);
    FocusView(mainHwnd);
    // Must precede the tracking call: in zone state 2 that call would only redraw the old frame
    // and return. Message 0 is no button press, so it goes on to the search.
    ClearHelpZone();
    TrackContextHelp(0, 0, 0);
}

void OpenContextHelpTopic() {
    const ContextHelpState& h = contextHelp;
    if (h.helpMode == 0 || h.helpZoneState != 2 || h.zoneTopic == nullptr) return;
    ShowHelpTopic(h.zoneTopic);
    plat::setCursor(helpCursor);
}

// Called again for every move inside a zone. The three text pointers are stored, not copied, so
// they must stay valid until another zone replaces them.
void ShowHelpZone(const plat::Rect& rect, plat::WindowH view, plat::DcH dc, std::int32_t dx, std::int32_t dy,
                  const char* zoneText, const char* zoneMore, const char* zoneTopic) {
    ContextHelpState& h = contextHelp;
    // Has to run before the fields are overwritten, since it repaints the old zone from them. It
    // also sets the state to 0, which lets the new texts be taken below; within the same zone the
    // state stays 1 and the texts are kept.
    if (!sameZone(rect, view, dx, dy)) ClearHelpZone();
    h.zoneRect = rect;
    h.zoneView = view;
    h.zoneDc = dc;
    h.zoneDx = dx;
    h.zoneDy = dy;
    DrawRedFrame(dc, rect, dx, dy);
    if (h.helpZoneState != 0) return;
    h.zoneText = zoneText;
    h.zoneMore = zoneMore;
    h.zoneTopic = zoneTopic;
    h.helpZoneState = 1;
}

void ClearHelpZone() {
    ContextHelpState& h = contextHelp;
    // Makes repeated calls cheap: with no zone framed, neither a repaint nor a rewrite of the help
    // text happens.
    if (h.helpZoneState == 0) return;
    // One pixel wider and taller: the frame's right and bottom lines lie on the edges.
    const plat::Rect r{h.zoneRect.left + h.zoneDx, h.zoneRect.top + h.zoneDy, h.zoneRect.right + h.zoneDx + 1,
                       h.zoneRect.bottom + h.zoneDy + 1};
    if (h.zoneView != 0 && plat::isWindow(h.zoneView)) {
        plat::invalidateRect(h.zoneView, &r, true);
        // Paints now instead of at the next paint message, so the old frame is gone before
        // ShowHelpZone draws a new one.
        plat::updateWindow(h.zoneView);
    }
    h.helpZoneState = 0;
    SetContextHelpText(kGeneralHelpText, nullptr);
}

void FindHelpZone() {
    const plat::Point cursor = cursorPoint();
    const plat::WindowH under = plat::windowFromPoint(cursor);
    // Built anew on each call, so it holds the current window handles. For the views with a list
    // box, the first argument is 1 in the list box row and 0 in the view row.
    const Candidate fixed[] = {
        {fullMixerView.hwnd, noArgs<FullMixerZoneHelp>, 0, 0},
        {zoomMixerView.hwnd, noArgs<ZoomMixerZoneHelp>, 0, 0},
        {explodedMixerView.hwnd, noArgs<ExplodedMixerZoneHelp>, 0, 0},
        {wideMixerView.hwnd, noArgs<WideMixerZoneHelp>, 0, 0},
        {mtView.hwnd, noArgs<MultiTrackZoneHelp>, 0, 0},
        {regionsView.hwnd, oneArg<RegionsZoneHelp>, 0, 0},
        {regionsView.listHwnd, oneArg<RegionsZoneHelp>, 1, 0},
        {fxChoicesView.hwnd, oneArg<FxChoicesZoneHelp>, 0, 0},
        {fxChoicesView.listHwnd, oneArg<FxChoicesZoneHelp>, 1, 0},
        {fxPrePatchesView.hwnd, oneArg<FxPrePatchZoneHelp>, 0, 0},
        {fxPrePatchesView.listHwnd, oneArg<FxPrePatchZoneHelp>, 1, 0},
        {fxPostPatchesView.hwnd, oneArg<FxPostPatchZoneHelp>, 0, 0},
        {fxPostPatchesView.listHwnd, oneArg<FxPostPatchZoneHelp>, 1, 0},
        {fxFinalResPatchesView.hwnd, oneArg<FxFinalResPatchZoneHelp>, 0, 0},
        {fxFinalResPatchesView.listHwnd, oneArg<FxFinalResPatchZoneHelp>, 1, 0},
        {recordView.hwnd, noArgs<RecordZoneHelp>, 0, 0},
        {recordRemoteView.hwnd, noArgs<RecordRemoteZoneHelp>, 0, 0},
        {sfView.hwnd, noArgs<SoundFileZoneHelp>, 0, 0},
        {sampleInfo.hwnd, noArgs<SampleInfoZoneHelp>, 0, 0},
        {libraryViews.hwnd[0], LibraryZoneHelp, 0, 0},
        {libraryViews.libraryListBoxes[0], LibraryZoneHelp, 1, 0},
        {libraryViews.hwnd[1], LibraryZoneHelp, 0, 1},
        {libraryViews.libraryListBoxes[1], LibraryZoneHelp, 1, 1},
        {automationGalleryView.hwnd, oneArg<AutomationGalleryZoneHelp>, 0, 0},
        {automationGalleryView.listHwnd, oneArg<AutomationGalleryZoneHelp>, 1, 0},
        {ctrlTrackView.hwnd, oneArg<ControlTrackZoneHelp>, 0, 0},
        {ctrlTrackView.listHwnd, oneArg<ControlTrackZoneHelp>, 1, 0},
        {showCtrlView.hwnd, oneArg<ShowControlZoneHelp>, 0, 0},
        {showCtrlView.listHwnd, oneArg<ShowControlZoneHelp>, 1, 0},
    };
    const auto run = [&](plat::WindowH window, const Candidate& c) {
        plat::Point p = cursor;
        // If the conversion fails, the zone routine is not called and the current zone stays as it
        // is.
        if (!plat::screenToClient(window, p)) return;
        mouseX = p.x;
        mouseY = p.y;
        c.zoneHelp(c.a, c.b);
    };
    // Also keeps table rows whose handle is 0 from matching.
    if (under != 0) {
        for (const Candidate& c : fixed) {
            if (c.window != under) continue;
            run(under, c);
            return;
        }
        // Plug-in windows are matched by slot, and the slot number is passed on so the routine
        // knows which patch it describes.
        for (std::int32_t s = 0; s < kDxPatchSlots; ++s) {
            if (dxPatches[s].window != under) continue;
            run(under, Candidate{under, oneArg<DirectXPageZoneHelp>, s, 0});
            return;
        }
        for (std::int32_t s = 0; s < kVstPatchSlots; ++s) {
            if (vstPatches[s].window != under) continue;
            run(under, Candidate{under, oneArg<VstEditorZoneHelp>, s, 0});
            return;
        }
    }
    ClearHelpZone();
}

void ScrollHelpText(std::int32_t step) {
    if (contextHelp.helpEdit == 0) return;
    // Only -2 and 2 page; other values go by sign, so -1 is a line up, while 1 and also 0 are a
    // line down.
    const int code = step == -2 ? plat::kScrollPageUp
                     : step == 2 ? plat::kScrollPageDown
                     : step < 0  ? plat::kScrollLineUp
                                 : plat::kScrollLineDown;
    plat::sendMessage(contextHelp.helpEdit, plat::kMsgVScroll, static_cast<plat::WParam>(code), 0);
}
