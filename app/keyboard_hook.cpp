// The global keys of the workstation, whichever window has the focus: the
// F-key layouts, the emergency stop, undo, redo, save, the session snapshot,
// the roll-over help keys and the station override, taken by a keyboard hook
// of the user-interface thread; and the keystrokes the MIDI-control commands
// type as if on the keyboard.
#include <cctype>
#include <cstring>

#include "app/context_help.h"
#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/view_management.h"
#include "engine/transport.h"
#include "platform/base/time.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/key_state.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "session/session_file.h"
#include "session/undo.h"
#include "sync/stations.h"

std::int32_t altTapPending = 0;

namespace {

constexpr std::uint32_t kMenuSaveSession = 40024;

// The layout's key for a character, looked up once.
std::uint32_t layoutKey(char c) {
    std::int16_t scan = plat::vkKeyScan(c);
    return scan < 0 ? 0 : std::uint32_t(scan) & 0xFF;
}

// Shortcuts read the modifiers as they were at their own key message.
bool isDown(std::uint32_t vk) { return IsKeyDownAtMessage(static_cast<std::int32_t>(vk)) != 0; }

// Saving is allowed while the engine only plays (record-ready, live input,
// MultiTrack play and the marked-area plays); recording keeps its files open.
bool engineAllowsSave() {
    if (engineRunning.load() == 0) return true;
    switch (engineState.load()) {
    case 2:
    case 10:
    case 20:
    case 26:
    case 27: return true;
    default: return false;
    }
}

void takeSnapshot() {
    plat::WindowH keep = plat::getFocus();
    snapshotUndo = 1;
    noticeTitle[0] = '\0';
    std::strcpy(noticeText, "Snapshot Session");
    ShowNoticePopup(-1, -1, 200, 56, 500, -1);
    std::strcpy(pendingUndoLabel, "_SnapShot-Session");
    SaveEdlUndoState(0, 0);
    snapshotUndo = 0;
    if (keep != 0 && plat::isWindow(keep)) plat::setFocus(keep);
}

void saveSession() {
    if (sessionPath[0] != '\0') {
        WriteSessionFile(sessionPath, 0, 0, -1, -1);
    } else {
        // Untitled: the menu's own save asks for a name.
        plat::postMessage(mainHwnd, plat::kMsgCommand, kMenuSaveSession, 0);
    }
}

// Alt alone: a tap (press and release with nothing between) gives the menu
// bar the keyboard; holding it does not repeat.
plat::LResult altKey(bool release, bool repeat) {
    // In help mode the main window has the keyboard: Alt must not open its menu bar.
    if (contextHelp.helpMode != 0) {
        altTapPending = 0;
        return 1;
    }
    if (release) {
        if (engineRunning.load() == 0 && altTapPending != 0) FocusView(mainHwnd);
        altTapPending = 0;
        return 0;
    }
    if (repeat) return 1;
    altTapPending = 1;
    return popupMenuOpen != 0 ? 1 : 0;
}

plat::LResult escapeKey() {
    if (contextHelp.helpMode != 0) {
        if (contextHelp.helpZoneState == 2) ContinueContextHelp();
        else ToggleContextHelp();
        return 1;
    }
    if (stationMode == kStationRemote && isDown(plat::kVkShift)) {
        SendRemoteMessage(MsgEscape);
        return 1;
    }
    if (stationMode == kStationHost && isDown(plat::kVkShift)) {
        SendHostMessage(MsgEscape + kToStations, 0, kToAllRemotes);
        return 1;
    }
    return 0;
}

// Undo and redo: Ctrl with the key; refused while a station waits for a reply
// or a modal window is open.
plat::LResult historyKey(void (*step)(std::int32_t)) {
    if (stationReplyPending != 0) return 1;
    if (!isDown(plat::kVkControl)) return 0;
    if (modalActive == 0) step(1);
    return 1;
}

}  // namespace

plat::LResult KeyboardHookProc(std::int32_t, plat::WParam wParam, plat::LParam lParam) {
    static const std::uint32_t kLessKey = layoutKey('<');
    static const std::uint32_t kGreaterKey = layoutKey('>');
    static const std::uint32_t kSaveKey = layoutKey('s');
    static const std::uint32_t kHelpKey = layoutKey('h');

    const auto vk = static_cast<std::uint32_t>(wParam);
    const bool release = (lParam & plat::kKeyReleaseBit) != 0;
    const bool repeat = (lParam & plat::kKeyPreviousStateBit) != 0;
    if (vk == plat::kVkMenu) return altKey(release, repeat);
    if (release || repeat) return 0;

    // A second key cancels the Alt tap and gives the focus back.
    if (focusedView == mainHwnd && mainHwnd != 0 && altTapPending != 0) FocusView(previousFocusedView);
    altTapPending = 0;

    if (vk >= plat::kVkF1 && vk <= plat::kVkF12) {
        if (stationReplyPending == 0) {
            HandleFunctionKey(static_cast<std::int32_t>(vk), IsKeyDownAtMessage(plat::kVkShift),
                              IsKeyDownAtMessage(plat::kVkControl), IsKeyDownAtMessage(plat::kVkMenu));
        }
        return 1;
    }
    if (vk == plat::kVkPause) {
        StopEngine(kStopForced);
        return 1;
    }
    if (vk == plat::kVkMultiply) {
        const bool engineBlocks = engineRunning.load() != 0 && editWhileRunning == 0;
        if (!engineBlocks && stationReplyPending == 0 && modalActive == 0) takeSnapshot();
        return 1;
    }
    if (vk == kLessKey) return historyKey(UndoEdl);
    if (vk == kGreaterKey) return historyKey(RedoEdl);
    if (vk == kSaveKey) {
        if (stationReplyPending != 0) return 1;
        if (!isDown(plat::kVkControl) || textPromptOpen != 0) return 0;
        if (modalActive == 0 && engineAllowsSave()) saveSession();
        return 1;
    }
    if (vk == kHelpKey) {
        if (stationReplyPending != 0) return 1;
        if (contextHelp.helpMode != 0) {
            OpenContextHelpTopic();
            return 1;
        }
        if (!isDown(plat::kVkMenu)) return 0;
        ToggleContextHelp();
        return 1;
    }
    if (vk == plat::kVkEscape) return escapeKey();
    return 0;
}

void TypeKeystroke(std::int32_t character, std::int32_t modifierKey, std::uint32_t milliseconds) {
    auto press = [](std::uint32_t vk, std::uint32_t flags) {
        plat::KeyInput keys[2] = {{vk, 0, flags}, {vk, 0, flags | plat::kKeyInputKeyUp}};
        plat::sendKeyInput(keys, 2);
    };
    auto single = [](std::uint32_t vk, std::uint32_t flags) {
        plat::KeyInput key{vk, 0, flags};
        plat::sendKeyInput(&key, 1);
    };
    const bool capsOn = (plat::getKeyState(plat::kVkCapital) & 1) != 0;
    if (capsOn) press(plat::kVkCapital, 0);

    std::uint32_t vk = 0;
    std::uint32_t flags = 0;
    if (character == ':') {
        vk = plat::kVkOem1;
    } else if (character == '_') {
        vk = plat::kVkOemMinus;
    } else if (character == '\\') {
        vk = plat::kVkOem5;
    } else if (character >= 0x70 && character <= 0x7B) {
        vk = static_cast<std::uint32_t>(character);
        flags = plat::kKeyInputExtended;
    } else {
        vk = static_cast<std::uint32_t>(std::toupper(character & 0xFF));
    }
    if (modifierKey != 0) {
        single(static_cast<std::uint32_t>(modifierKey), 0);
        press(vk, flags);
        single(static_cast<std::uint32_t>(modifierKey), plat::kKeyInputKeyUp);
    } else {
        press(vk, flags);
    }
    if (milliseconds != 0) plat::sleepMs(milliseconds);
    if (capsOn) press(plat::kVkCapital, 0);
}
