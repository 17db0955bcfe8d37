// MainWndProc: the main window's messages, the two registered messages (tested
// first, so they work while a modal window is open), the private messages by
// which workers and sockets report back, the modal gate of the menu commands,
// and the close of the program.
#include <cstdio>

#include "app/command_dispatch.h"
#include "app/context_help.h"
#include "app/help_windows.h"
#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/owner_calls.h"
#include "app/preferences.h"
#include "app/skin_drawing.h"
#include "app/startup.h"
#include "app/threads.h"
#include "app/view_management.h"
#include "engine/console_link.h"
#include "engine/devices.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "mixer/ctrl_surfaces.h"
#include "mixer/mixer_params.h"
#include "platform/base/time.h"
#include "platform/ui/cursor.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/key_state.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "plugins/fx_modules.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "session/undo.h"
#include "sync/control_track.h"
#include "sync/stations.h"
#include "sync/time_formats.h"
#include "views/list_views.h"
#include "views/multitrack.h"
#include "views/soundfile.h"

// Window messages enter at MainWndProc, which compares the two registered ids first, then switches
// on the standard ones and hands what is left from kMsgUser upward to privateMessage. The helpers
// in the unnamed namespace turn a message into calls on other modules, with wParam and lParam
// carrying the arguments. While contextHelp.helpMode is set, mouse, wheel, scroll-key and
// activation messages serve the help instead of the views. CloseMainWindow works in a fixed order:
// the questions that can still cancel, then the engine, the shutdown flag, the session and last
// the quit message.
plat::InstanceH appInstance = 0;
plat::WindowH mainHwnd = 0;
plat::WindowH mainAltWindow = 0;
// Set in CloseMainWindow after the last point where the exit can be cancelled, and not cleared
// there. It is atomic because worker threads read it while the window's thread writes it.
std::atomic<std::int32_t> shuttingDown{0};
std::atomic<std::int32_t> startupComplete{0};
std::int32_t modalActive = 0;
std::int32_t modalFlags[2] = {0, 0};
std::int32_t mainMinimizedForView = 0;
std::int32_t snapshotUndo = 0;
std::int32_t titlesFrozen = 0;

namespace {

// These ids share one switch in privateMessage with the Msg constants of main_window.h, so a new
// id must differ from both sets.
constexpr std::uint32_t kMsgRegionsTitle = 1035;
constexpr std::uint32_t kMsgAdjustEntries = 1040;
constexpr std::uint32_t kMsgTopmostWindows = 1066;
constexpr std::uint32_t kMsgDebugValues = 1114;
constexpr std::uint32_t kCloseWaitMs = 1000;
// Upper limit of the wait loop in StopEngineBeforeExit.
constexpr std::uint32_t kEngineStopWaitMs = 5000;

// The cast through int16 keeps negative coordinates negative: a low word of 0xFFFE gives -2, not
// 65534.
std::int32_t lowWordOf(plat::LParam l) { return static_cast<std::int16_t>(l & 0xFFFF); }
std::int32_t highWordOf(plat::LParam l) { return static_cast<std::int16_t>((l >> 16) & 0xFFFF); }

// The prompt value is stored before the switch so that it is in place when the chosen play
// function runs. An l other than 10, 26 or 27 means plain multitrack play, and the show control
// check follows whichever call was made.
void playRequest(plat::WParam w, plat::LParam l) {
    preloadPromptPending = static_cast<std::int32_t>(w);
    switch (l) {
    case 10: OWN(ToggleLiveInputMode); break;
    case 26: OWN(PlayMarkedAreaButton); break;
    case 27: OWN(LoopMarkedAreaButton); break;
    default: OWN(PlayMultiTrackButton); break;
    }
    if (showRunning != 0) OWN(CheckShowCtrlPlayStarted);
}

// Unlike playRequest, an unknown l does nothing here, so a stray value cannot start a recording.
void recordRequest(plat::LParam l) {
    switch (l) {
    case 1: OWN(StartRecording); break;
    case 2: OWN(ArmRecordReady); break;
    case 3: OWN(PlayRecordTransport); break;
    default: break;
    }
}

// A running engine is stopped by its reason; an idle one reopens the driver.
void asioReset() {
    if (engineRunning != 0) {
        engineStopReason = kStopAsioReset;
        return;
    }
    // Reached only with the engine idle, so the driver is not closed under a running one. The
    // close must come first, as the open is meant to start afresh.
    OWN(CloseAsioDriver);
    OWN(OpenAsioDriver);
}

// Sets the mark of the one item and clears no other; the callers reach it only after the station
// call returned 0.
void checkStationItem(std::uint32_t item) {
    SetMenuCheck(item, true);
    DrawStationStatus();
}

// The private messages; false when the id is none of them.
bool privateMessage(std::uint32_t message, plat::WParam w, plat::LParam l) {
    // The 32-bit copies serve handlers that take plain numbers. Cases that pass a window handle or
    // the station values use w and l at full width, because shortening could cut them.
    const auto wi = static_cast<std::int32_t>(w);
    const auto li = static_cast<std::int32_t>(l);
    switch (message) {
    case MsgEngineStopRequest:
        // A report can arrive after its stop finished (a forced stop tore the
        // engine down at once): one that finds no stop pending must not end
        // the play a chained action has started since.
        if (engineStopReason.load() != kStopNone) OWN(FinishEngineStop);
        return true;
    case MsgPlayRequest: playRequest(w, l); return true;
    case MsgRecordRequest: recordRequest(l); return true;
    case MsgRedrawMixerParam: OWN(RedrawMixerParam, wi, li); return true;
    case kMsgTakeFinishStart: plat::setCursor(plat::loadCursor(plat::kCursorWait)); return true;
    case kMsgTakeFinished:
        plat::setCursor(plat::loadCursor(plat::kCursorArrow));
        ShowFinishedTakes();
        return true;
    case kMsgRegionsTitle: OWN_FORM(void (*)(), DrawRegionsTitle); return true;
    case MsgAsioReset: asioReset(); return true;
    case MsgSyncLight: OWN(UpdateSyncLight); return true;
    case MsgSyncTriggerStart: OWN(FinishSyncTriggerStart); return true;
    case MsgSyncAutoStop: OWN(ToggleSyncOrStopTrigger, 0); return true;
    case MsgSyncFrameRate: OWN(FollowIncomingFrameRate, wi); return true;
    case MsgSyncTriggerReached:
        OWN(ShowMarkedLength, sfView.fileRate, 1, 1, 0);
        OWN(DrawMarkedTimeCaption);
        return true;
    case kMsgAdjustEntries:
        OWN(AdjustMtEntriesToPosition, static_cast<std::uint32_t>(w), li);
        // One level of undo suppression is given back after the adjustment has run, not before.
        // The test keeps the count from going below zero when the message arrives with none held.
        if (undoSuppressCount > 0) --undoSuppressCount;
        return true;
    case MsgShowCtrlTrigger: OWN(TriggerShowCtrlEntry, wi, li); return true;
    case MsgCtrlTrack: OWN(HandleCtrlTrackMessage, wi, li); return true;
    case MsgShowCtrlNote: OWN(HandleShowCtrlNote, wi, li); return true;
    case MsgMidiControlCommand: OWN(RunMidiControlCommand, wi, li); return true;
    case MsgSetStationMode: OWN(SetStationMode, wi); return true;
    case MsgFocusView: FocusView(static_cast<plat::WindowH>(w)); return true;
    case kMsgTopmostWindows:
        if (w == 0) ReleaseTopmostWindows();
        else RestoreTopmostWindows();
        return true;
    case MsgStationAccept: OWN(AcceptStation, l); return true;
    case MsgStationSocket: OWN(ReadStationSocket, w, l); return true;
    case MsgRestartHost:
        if (StartStationHost(1) == 0) checkStationItem(kCmdHostMode);
        return true;
    case MsgReconnectSlave:
        // Both kinds of slave connect with 2; prefs.videoSlave only picks which item gets the
        // mark, the same split that menuCheckStates makes. A nonzero result leaves the menu as it
        // was.
        if (ConnectToHost(2) == 0) checkStationItem(prefs.videoSlave != 0 ? kCmdVideoSlaveMode : kCmdSlaveMode);
        return true;
    case MsgReconnectRemote:
        if (ConnectToHost(3) == 0) checkStationItem(kCmdRemoteMode);
        return true;
    case kMsgDebugValues: OWN(ShowDebugValues, wi, li, 0, 0, 1); return true;
    default: return false;
    }
}

void menuCommand(plat::WParam w) {
    // The click on the bar took the focus; the view that had it gets it back.
    FocusView(previousFocusedView);
    // Only the low word is the command id. Windows uses the high word to tell a menu choice from
    // an accelerator or a control, so it must be masked off before the comparison.
    const auto id = static_cast<std::uint32_t>(w & 0xFFFF);
    if (id == kCmdQdvLink) {
        DispatchMenuCommand(id);
        return;
    }
    // Commands that arrive while a modal window is open are dropped, not kept for later.
    if (modalActive != 0) return;
    DispatchMenuCommand(id);
}

// On leaving, the focused view is remembered before the topmost windows are released; on return
// both steps are posted, so they run from the queue after the activation, topmost windows first
// and focus second. In help mode leaving changes nothing, and the return takes back capture, focus
// and the help cursor, since Windows drops the capture when another program comes forward.
void activateApp(plat::WindowH window, plat::WParam active) {
    if (active != 0) {
        if (contextHelp.helpMode != 0) {
            plat::setCapture(window);
            plat::setFocus(window);
            plat::setCursor(helpCursor);
        } else {
            plat::postMessage(window, kMsgTopmostWindows, 1, 0);
            plat::postMessage(window, MsgFocusView, static_cast<plat::WParam>(activationFocusView), 0);
        }
    } else if (contextHelp.helpMode == 0) {
        activationFocusView = focusedView;
        plat::postMessage(window, kMsgTopmostWindows, 0, 0);
    }
}

plat::LResult systemCommand(plat::WindowH window, plat::WParam w, plat::LParam l) {
    // Windows keeps the low four bits of this value for itself. A double-click on the title bar
    // sends 0xF032, which the mask turns into 0xF030, the maximize command; without it the
    // comparison would miss that case.
    const plat::WParam command = w & 0xFFF0;
    if (command == plat::kScMaximize || command == plat::kScRestore) {
        // Multitrack drawing is held across the size change and the view updates, and each hold
        // needs its ReleaseMtDraw. The focus goes to keyFocusView at once, while the posted
        // message moves it to lastWorkView after this handler has returned.
        HoldMtDraw();
        plat::showWindow(window, command == plat::kScMaximize ? plat::kShowMaximized : plat::kShowRestore);
        HideProgressBar();
        CenterMtViewOnCursor();
        UpdateAllViews();
        ReleaseMtDraw();
        FocusView(keyFocusView);
        plat::postMessage(window, MsgFocusView, static_cast<plat::WParam>(lastWorkView), 0);
        return 0;
    }
    // The hold is needed only round the default handling, so r is kept and the release done before
    // returning. With the engine idle, minimizing takes the common path below.
    if (command == plat::kScMinimize && engineRunning != 0) {
        HoldMtDraw();
        const plat::LResult r = plat::defWindowProc(window, plat::kMsgSysCommand, w, l);
        ReleaseMtDraw();
        return r;
    }
    return plat::defWindowProc(window, plat::kMsgSysCommand, w, l);
}

plat::LResult keyDown(plat::WindowH window, plat::WParam w, plat::LParam l) {
    switch (w) {
    case plat::kVkPrior:
    case plat::kVkNext:
    case plat::kVkUp:
    case plat::kVkDown:
        if (contextHelp.helpMode == 0) return plat::defWindowProc(window, plat::kMsgKeyDown, w, l);
        // The same steps as in mouseWheel: 2 for a page, 1 for a line, negative towards the start
        // of the text.
        ScrollHelpText(w == plat::kVkPrior ? -2 : w == plat::kVkNext ? 2 : w == plat::kVkUp ? -1 : 1);
        return 0;
    default: return 0;  // every other key is swallowed
    }
}

void rightButtonDown() {
    if (contextHelp.helpMode == 0) return;
    if (contextHelp.helpZoneState == 2) ContinueContextHelp();
    else ToggleContextHelp();
}

void mouseWheel(plat::WParam w) {
    if (contextHelp.helpMode == 0) return;
    // The high word is a signed distance: 0x0078 is 120, forward, and 0xFF88 is -120, backward.
    // Without the int16 cast the second would read as 65416 and both directions would scroll the
    // same way.
    const bool forward = static_cast<std::int16_t>((w >> 16) & 0xFFFF) > 0;
    const bool page = (w & plat::kMkShift) != 0;
    ScrollHelpText(forward ? (page ? -2 : -1) : (page ? 2 : 1));
}

}  // namespace

std::uint32_t registeredFxMessage = 0;

// Windows gives the same id to every program that registers the same string, which lets separate
// modules reach this window. A failed registration leaves the id at 0, and MainWndProc then skips
// that comparison.
void RegisterSharedMessages() {
    registeredFxMessage = plat::registerWindowMessage("ZunFxExecuteFunction");
    if (registeredFxMessage == 0) {
        ShowWarning("FX System Msg Register Failure!\nSome FX Functions May Be Limited.");
    }
    qdvExecuteMessage = plat::registerWindowMessage("QdvExecuteFunction");
}

// The engine's stop message (from the mix thread) tears it down, so the wait
// pumps; an engine that never reports back does not hold the exit for ever.
void StopEngineBeforeExit() {
    if (engineRunning == 0) return;
    OWN(StopEngine, kStopForced);
    const std::uint32_t start = plat::tickCount();
    for (;;) {
        plat::pumpUntilIdle();
        // The unsigned difference stays right when the 32-bit tick count wraps: from 0xFFFFFF00 to
        // 0x00000100 it gives 512 ms.
        if (engineRunning == 0 || plat::tickCount() - start >= kEngineStopWaitMs) break;
        // Gives the processor to the threads being waited for instead of spinning between two
        // looks at the queue.
        plat::sleepMs(1);
    }
}

void CloseMainWindow(plat::WindowH window) {
    if (modalActive != 0) return;
    UpdateAllViews();
    if (sessionModified != 0) {
        const std::int32_t answer = ShowMessageBox(mainHwnd, "Update Current EditList File Before Exiting?",
                                                   "NOTICE!", kBoxQuestionFlags, kBoxYesNoCancel, -1, -1);
        if (answer == kAnswerCancel) return;
        if (answer == kAnswerYes) {
            const char* path = sessionPath[0] != '\0' ? sessionPath : nullptr;
            // A save that fails or is cancelled keeps the program and the changes.
            if (WriteSessionFile(path, path == nullptr ? 1 : 0, 0, -1, -1) != 0 || sessionModified != 0) return;
        }
        sessionModified = 0;
    }
    // A show file whose save question is cancelled keeps the program open.
    if (CloseShowCtrlFile() != 0) return;
    // No return follows from here on, so anything that may still cancel the exit belongs above
    // this line. The engine must be down before CloseSession takes away what it plays.
    StopEngineBeforeExit();
    noticeTitle[0] = '\0';
    std::snprintf(noticeText, sizeof noticeText, "%s", "Shutdown In Progress");
    ShowNoticePopup(-1, -1, 200, 64, 0, 0);
    // Set before the wait below, which gives worker passes time to see the flag and finish before
    // the cache thread is paused and the session closed.
    shuttingDown = 1;
    QuitHelpFile();
    WaitWithMessages(kCloseWaitMs, 0);
    OWN(PauseRegionCacheThread);
    OWN(CloseSession, 1, 1, 1);
    HideAllViews();
    // Posted last, so the message loop ends only after the session is closed and the views are
    // hidden.
    if (window == mainHwnd) plat::postQuitMessage(0);
}

plat::LResult MainWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
    // An id of 0 is a failed registration and must not take message 0.
    if (registeredFxMessage != 0 && message == registeredFxMessage) {
        OWN(ExecuteFxFunction, wParam, lParam);
        return 0;
    }
    if (qdvExecuteMessage != 0 && message == qdvExecuteMessage) {
        OWN(HandleQdvCommand, wParam, lParam);
        return 0;
    }
    switch (message) {
    case plat::kMsgSetFocus:
        // While a message box is up, focus that lands on the main window is sent on to the box, so
        // the keyboard keeps answering the question.
        if (messageBoxShowing != 0 && messageBoxWindow != 0) {
            plat::setFocus(messageBoxWindow);
            return 0;
        }
        FocusView(window);
        return plat::defWindowProc(window, message, wParam, lParam);
    case plat::kMsgPaint: {
        plat::PaintStruct ps;
        // beginPaint also marks the damaged area as repainted; without the pair Windows would send
        // the paint message again and again.
        const plat::DcH dc = plat::beginPaint(window, ps);
        PaintMainTitleBar(dc);
        plat::endPaint(window, ps);
        return 0;
    }
    case plat::kMsgClose: CloseMainWindow(window); return 0;
    // The 1 tells Windows that the background is done and needs no further erasing.
    case plat::kMsgEraseBackground: PaintMainBackground(static_cast<plat::DcH>(wParam)); return 1;
    case plat::kMsgActivateApp:
        activateApp(window, wParam);
        return plat::defWindowProc(window, message, wParam, lParam);
    case plat::kMsgSetCursor:
        // Skipping the default handling keeps Windows from putting the window's normal cursor back
        // over the wait cursor.
        if (waitCursorActive != 0) return 0;
        return plat::defWindowProc(window, message, wParam, lParam);
    case plat::kMsgGetMinMaxInfo: {
        auto* info = reinterpret_cast<plat::MinMaxInfo*>(lParam);
        // Only the smallest height is overwritten; the other limits keep the values Windows filled
        // in.
        info->minTrackSize.y = mainMinWindowHeight;  // from the main title strip, set by the skin
        return 0;
    }
    // wParam is forced to 1, so the frame is drawn as active even when the window loses
    // activation.
    case plat::kMsgNcActivate: return plat::defWindowProc(window, message, 1, lParam);
    case plat::kMsgKeyDown: return keyDown(window, wParam, lParam);
    case plat::kMsgCommand: menuCommand(wParam); return 0;
    case plat::kMsgSysCommand: return systemCommand(window, wParam, lParam);
    case plat::kMsgMouseMove:
        if (contextHelp.helpMode != 0) TrackContextHelp(message, wParam, lParam);
        else if (focusedView != window) mouseDragActive = 0;
        return 0;
    case plat::kMsgLButtonDown:
        // Stored before either handler runs, because HandleMainTitleClick takes no arguments and
        // needs the position from these shared variables.
        mouseX = lowWordOf(lParam);
        mouseY = highWordOf(lParam);
        if (contextHelp.helpMode != 0) TrackContextHelp(message, wParam, lParam);
        else HandleMainTitleClick();
        return 0;
    case plat::kMsgRButtonDown: rightButtonDown(); return 0;
    case plat::kMsgMouseWheel: mouseWheel(wParam); return 0;
    default:
        // An id that privateMessage does not know returns false and falls to the default handling
        // like any other message.
        if (message >= plat::kMsgUser && privateMessage(message, wParam, lParam)) return 0;
        return plat::defWindowProc(window, message, wParam, lParam);
    }
}
