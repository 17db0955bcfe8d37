// The controller's command buttons: transport, locates, marks, zoom, edits,
// selection, layouts, undo, typed keys and the controller's own latches. The
// press runs on the MIDI-control input thread; what opens windows, edits the
// session, moves the cursor, the marks or the zoom, picks the hot track, the
// layer or the take mode, ends a two-press operation or restarts play at a
// locate is posted to the main window and run there by RunMidiControlCommand.
// The latches and the controller's own words stay here, so the next message
// is matched against them at once.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/fkey_layouts.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/view_management.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "mixer/ctrl_in_steps.h"
#include "mixer/ctrl_surfaces.h"
#include "mixer/mixer_params.h"
#include "mixer/mixer_views.h"
#include "platform/ui/cursor.h"
#include "platform/ui/key_state.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "plugins/fx_modules.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/undo.h"
#include "sync/control_track.h"
#include "sync/midi_devices.h"
#include "views/multitrack.h"

namespace {

std::int32_t word(CtrlMapField f) { return ctrlInCurrentEntry.words[f]; }
bool up() { return (ctrlInData & 0x40) != 0; }
bool recordMetersInUse() { return recordMeterCount != 0; }

void focusMultiTrack() {
    if (mtView.hwnd != 0) FocusView(mtView.hwnd);
}

// A key as typed on the keyboard, to whatever window has the focus.
void typeKey(std::uint32_t vk) {
    const bool extended = vk == plat::kVkDelete || (vk >= plat::kVkLeft && vk <= plat::kVkDown);
    const std::uint32_t flags = extended ? plat::kKeyInputExtended : 0;
    const plat::KeyInput keys[2] = {{vk, 0, flags}, {vk, 0, flags | plat::kKeyInputKeyUp}};
    plat::sendKeyInput(keys, 2);
}

void virtualShift() {
    if (ctrlShiftLatch != 0) latchedShift = 1;
}
void virtualCtrl() {
    if (ctrlCtrlLatch != 0) latchedCtrl = 1;
}
void virtualAlt() {
    if (ctrlAltLatch != 0) latchedAlt = 1;
}
void latchesToVirtualKeys() {
    virtualShift();
    virtualCtrl();
    virtualAlt();
}

void post(std::uint32_t message, plat::WParam w, plat::LParam l) {
    if (mainHwnd != 0) plat::postMessage(mainHwnd, message, w, l);
}
void postMenuCommand(std::uint32_t id) { post(plat::kMsgCommand, id, 0); }

// The two-press operations abandoned: on the main window, whose select
// mode, entry adjust and automation switch they hold.
void abandonTwoPresses() {
    if (ctrlEntryAdjust != 0) {
        ctrlEntryAdjust = 0;
        entryAdjust.active = 0;
        DrawMtPlayCursor(-1);
    }
    if (controllerSelectMode != 0) {
        controllerSelectMode = 0;
        if (selectMode != 0) {
            ToggleSelectMode();
            UpdateMtCursor();
        }
    }
    if (ctrlAutomationMovePending != 0) {
        ctrlAutomationMovePending = 0;
        PostCtrlOut(0, 0, 1156, automationMode);
    }
}

// Two-press operations end, latches clear when the message run asked for
// it; on the main window, which leaves the control thread's request word to
// the message matched there now.
void endSteps(bool clearLatches) {
    if (clearLatches) CtrlLatchesOff();
    abandonTwoPresses();
}

// Set by a command the main window runs that waits for a second press: the
// latches stay for it, whatever its message asked. The main window's alone.
bool commandKeepsLatches = false;

// The end steps of a press run here: the latches at once, as the next message
// is matched against them; an operation the press finds started is handed to
// the main window to abandon.
void endStepsOfPress(bool clearLatches) {
    if (clearLatches || ctrlLatchesClearAfter != 0) CtrlClearLatches();
    if (ctrlEntryAdjust != 0 || controllerSelectMode != 0 || ctrlAutomationMovePending != 0)
        CtrlHandToMainWindow(kCtrlHandedWork, 0, abandonTwoPresses);
}

// Ten seconds back or forward: a locate while editable, a restart of
// MultiTrack play from there while it runs. Run by the main window, as the
// restart's words are read by the after-stop handling there.
void tenSeconds(bool forward) {
    const std::int64_t span = std::int64_t{10} * sessionSampleRate;
    const std::int64_t cursor = CtrlCursor();
    const std::int64_t p = std::clamp<std::int64_t>(cursor + (forward ? span : -span), 0, kTimelineEnd);
    if (CtrlEditable()) {
        CtrlLocate(p);
    } else if (engineState.load() == kEngineMtPlay) {
        StopEngineThen(1, RestartPlayAt(static_cast<std::int32_t>(p)));
    }
}

void play(std::int32_t state) {
    if (recordMetersInUse()) {
        virtualShift();
        post(MsgRecordRequest, 0, 3);
        return;
    }
    if (preloadPromptPending != 0) typeKey(plat::kVkReturn);
    post(MsgPlayRequest, 0, state);
}

void markCommand(void (*op)()) {
    focusMultiTrack();
    mtMarks.markEdge = 0;
    op();
}

std::int32_t hotRowTrack() { return trackOrder[std::clamp(hotTrack.hotRow, 0, kMtTrackCount - 1)]; }

// Absolute jog: the first byte sets the reference, each next one moves the
// cursor by its distance from it. The reference is this thread's; the move
// is queued for the main window.
bool absoluteJog() {
    if (word(kCtrlDataMin) == 1) {
        ctrlJogReference = -1;
        return false;
    }
    if (ctrlJogReference == -1 || ctrlInData == -1) {
        ctrlJogReference = ctrlInData;
        return false;
    }
    const std::int32_t pixels = ctrlInData - ctrlJogReference;
    ctrlJogReference = ctrlInData;
    const std::int64_t lo = std::clamp<std::int64_t>(word(kCtrlValueMin), 0, kTimelineEnd);
    const std::int64_t hi = std::min<std::int64_t>(static_cast<std::uint32_t>(CtrlMaximum(word(kCtrlValueMax))), kTimelineEnd);
    CtrlQueueJog(pixels, false, lo, hi, ctrlShiftLatch != 0, 0);
    return true;
}

// The channel a command 1148 code names from the bank at offset, -1 none.
std::int32_t sectionChannel(std::int32_t code, std::int32_t offset) {
    const std::int32_t atOffset = mixerChannelOrder[std::clamp(offset, 0, kMixerChannels - 1)];
    const std::int32_t kind = channelKinds[atOffset];
    switch (code) {
    case kCtrlFirstReturnCode: return mixerFirstReturn;
    case kCtrlFirstOutputCode: return mixerFirstOutput;
    case kCtrlHotStripCode: return mixerChannelOrder[std::clamp(hotStrip.load(), 0, kMixerChannels - 1)];
    case -0x70000: return kind == kChannelInput ? mixerFirstReturn : kind == kChannelReturn ? mixerFirstOutput : -1;
    case -0x80000: return kind == kChannelOutput ? mixerFirstReturn : kind == kChannelReturn ? 0 : -1;
    default: return -1;
    }
}

// The strip of an entry's own strip code, -1 past the mixer's strips.
std::int32_t entryStrip() {
    const std::int64_t strip = std::int64_t{word(kCtrlChannelCode)} + (word(kCtrlBank) != 0 ? ctrlBankOffset.load() : 0);
    return strip >= 0 && strip < kMixerChannels ? static_cast<std::int32_t>(strip) : -1;
}

// Command 1177 at the entry's strip by its layer selector, with the data's
// direction; on the main window, whose layers they are. s: the new layer for
// the steps, the previous for a choice, -1 for an unknown selector.
std::int32_t selectLayer(std::int32_t strip, std::int32_t how, bool upward) {
    const std::int32_t channel = mixerChannelOrder[strip];
    const std::int32_t layer = channel >= 0 && channel < kMtTrackCount ? static_cast<std::int32_t>(trackLayer[channel]) : 0;
    std::int32_t next = layer;
    switch (how) {
    case -14: next = upward ? (layer < 3 ? layer + 1 : layer) : (layer > 0 ? layer - 1 : layer); break;
    case -16: next = layer > 0 ? layer - 1 : layer; break;
    case -15: next = layer < 3 ? layer + 1 : layer; break;
    case 0: case 1: case 2: case 3: next = how; break;
    default: return -1;
    }
    if (next != layer) SelectTrackLayer(next, strip);
    return how >= 0 ? layer : next;
}

void cycleFocus() {
    auto visible = [](plat::WindowH w) { return w != 0 && plat::isWindowVisible(w); };
    auto focus = [](plat::WindowH w) {
        plat::bringWindowToTop(w);
        FocusView(w);
    };
    if (focusedView != mtView.hwnd) {
        if (visible(mtView.hwnd)) focus(mtView.hwnd);
        return;
    }
    for (plat::WindowH w : {zoomMixerView.hwnd, wideMixerView.hwnd, fullMixerView.hwnd}) {
        if (visible(w)) {
            focus(w);
            return;
        }
    }
}

// The three patch windows side by side from (100, 100), or hidden with the
// Ctrl latch.
void patchWindows() {
    ListViewState* const views[3] = {&fxPrePatchesView, &fxPostPatchesView, &fxFinalResPatchesView};
    static constexpr std::uint32_t kItems[3] = {40110, 40111, 40112};
    if (ctrlCtrlLatch != 0) {
        for (std::int32_t i = 0; i < 3; ++i) {
            if (views[i]->hwnd == 0) continue;
            plat::showWindow(views[i]->hwnd, plat::kShowHide);
            SetMenuCheck(kItems[i], false);
        }
        focusMultiTrack();
        return;
    }
    plat::Point saved{};
    plat::getCursorPos(saved);
    void (*const show[3])() = {ShowFxPrePatchesWindow, ShowFxPostPatchesWindow, ShowFxFinalResPatchesWindow};
    const std::int32_t windows = mixerChannelOrder[std::clamp(hotStrip.load(), 0, kMixerChannels - 1)] > 53 ? 3 : 2;
    std::int32_t x = 100;
    for (std::int32_t i = 0; i < windows; ++i) {
        plat::setCursorPos(x, 100);
        show[i]();
        if (views[i]->hwnd == 0) continue;
        plat::bringWindowToTop(views[i]->hwnd);
        plat::Rect r{};
        plat::getWindowRect(views[i]->hwnd, r);
        x = r.right + 1;
    }
    plat::setCursorPos(saved.x, saved.y);
}

void ctrlTrackCommand() {
    if (popupMenuOpen != 0) return;
    if (ctrlShiftLatch != 0) {
        AddCtrlTrackEntry(20, 1);
        focusMultiTrack();
        return;
    }
    if (ctrlTrackView.hwnd != 0 && ctrlCtrlLatch != 0) {
        HideCtrlTrackView();
        focusMultiTrack();
        return;
    }
    ShowCtrlTrackView();
    if (ctrlTrackView.hwnd == 0) return;
    plat::bringWindowToTop(ctrlTrackView.hwnd);
    SetMenuCheck(40198, true);
    FocusView(ctrlTrackView.hwnd);
}

void snapshot() {
    if (engineRunning.load() != 0 || modalActive != 0) return;
    snapshotUndo = 1;
    noticeTitle[0] = '\0';
    std::snprintf(noticeText, sizeof noticeText, "Snapshot Session");
    ShowNoticePopup(-1, -1, 200, 56, 500, -1);
    std::snprintf(pendingUndoLabel, sizeof pendingUndoLabel, "_SnapShot-Session");
    SaveEdlUndoState(0, 0);
    snapshotUndo = 0;
}

bool markedCtrlTrackEntries() {
    if (hotRowTrack() != kControlTrackNumber || mtMarks.markBegin >= mtMarks.markEnd) return false;
    for (std::int32_t i = 0; i < ctrlTrackCount; ++i)
        if (ctrlTrackTable[i].position >= mtMarks.markBegin && ctrlTrackTable[i].position < mtMarks.markEnd) return true;
    return false;
}

// "To cursor": the first of the pending moves, a selection move, a
// control-track move or an automation move that applies.
void toCursor() {
    focusMultiTrack();
    const std::int32_t copy = ctrlCtrlLatch;
    if (controllerSelectMode != 0) {
        controllerSelectMode = 0;
        MoveSelectedMtEntriesToCursor(copy, 0, 0);
        if (selectMode != 0) ToggleSelectMode();
        return;
    }
    if (ctrlAutomationMovePending != 0) {
        MoveCopyMarkedAutomation(copy, ctrlAutomationMovePending - 1, 0);
        ctrlAutomationMovePending = 0;
        PostCtrlOut(0, 0, 1156, automationMode);
        return;
    }
    if (selectMode != 0) {
        if (ctrlAltLatch != 0 && keyEntryOffset != -1) {
            keyEntryCursorOffset = keyEntryOffset;
            MoveSelectedMtEntriesToCursor(copy, 0, 1);
        } else if (ctrlShiftLatch != 0) {
            keyEntryCursorOffset = static_cast<std::int32_t>(keyEntryEnd - keyEntryStart);
            MoveSelectedMtEntriesToCursor(copy, 0, 1);
        } else {
            MoveSelectedMtEntriesToCursor(copy, 0, 0);
        }
        return;
    }
    if (markedCtrlTrackEntries()) {
        MoveMarkedCtrlTrackEntriesToCursor(copy, ctrlShiftLatch);
        return;
    }
    if (automationMode != 0) {
        if (ctrlShiftLatch != 0) {
            commandKeepsLatches = true;
            ctrlAutomationMovePending = hotTrack.hotRow + 1;
            PostCtrlOut(0, 0, 1156, automationMode);
        } else {
            MoveCopyMarkedAutomation(copy, -1, 0);
        }
        return;
    }
    if (ctrlShiftLatch != 0) {
        if (selectMode == 0) ToggleSelectMode();
        SelectMtEntryAt(hotTrack.hotRow, mtCursor.cursor);
        controllerSelectMode = 1;
        commandKeepsLatches = true;
    }
}

// Select mode and the automation and rewind switches flipped; the new state
// to echo, -1 when the switch is held by a move in progress.
std::int32_t toggleSwitch(std::int32_t command) {
    switch (command) {
    case 1155:
        if (controllerSelectMode != 0) return -1;
        virtualShift();
        ToggleSelectMode();
        UpdateMtCursor();
        return selectMode;
    case 1156:
        if (ctrlAutomationMovePending != 0) return -1;
        ToggleAutomationWrite();
        return automationMode;
    case 1157:
        if (automationOffsetMode != 0) {
            ToggleAutomationOffset(ctrlCtrlLatch != 0 ? 1 : 0);
        } else {
            virtualShift();
            ToggleAutomationOffset(0);
        }
        return automationOffsetMode;
    case 1158: ToggleAutoRewind(); return static_cast<std::int32_t>(prefs.autoRewind);
    default: ToggleAutomationTypeFilter(1); return automationTypeFilter;
    }
}

// The posted presses whose end steps follow them on the main window, as a
// press run on the control thread ends its steps there.
bool ranOnThePress(std::int32_t command) {
    auto in = [command](std::int32_t lo, std::int32_t hi) { return command >= lo && command <= hi; };
    return in(1100, 1109) || in(1113, 1114) || in(1124, 1124) || in(1128, 1132) || in(1138, 1144) ||
           in(1155, 1159) || in(1173, 1176) || in(1180, 1184);
}

// What a press does; false when it was posted to the interface thread,
// whose handler runs the end steps.
struct Press {
    std::int32_t s;
    bool echo = true;
    bool endSteps = true;
};

void uiCommand(std::int32_t id, std::int32_t argument, Press& p) {
    CtrlPostCommand(id, argument);
    p.endSteps = false;
}

// A press the main window runs with what was read of its entry here: the
// command, then the end steps of this message and its echo, in the order a
// press run here has them. run returns the state to echo.
void handPress(std::int32_t id, Press& p, std::function<std::int32_t()> run) {
    const bool echo = word(kCtrlEcho) != 0;
    const bool clearAfter = ctrlLatchesClearAfter != 0;
    CtrlHandToMainWindow(kCtrlHandedWork, 0, [id, echo, clearAfter, run = std::move(run)] {
        const std::int32_t s = run();
        endSteps(clearAfter);
        if (echo) PostCtrlOut(0, 0, id, s);
    });
    p.endSteps = false;
    p.echo = false;
}

// Command 1148 on the main window: the hot track, the mixers and the bank
// follow the channel the code names from the bank the press found.
void selectSectionChannel(std::int32_t code, std::int32_t offset) {
    const std::int32_t channel = sectionChannel(code, offset);
    if (channel < 0 || channel >= kMixerChannels) return;
    const std::int32_t strip = GetMixerViewIndex(channel);
    ctrlBankOffset = strip;
    CtrlSelectStripChannel(strip);
}

void runPress(std::int32_t id, Press& p) {
    const bool editable = CtrlEditable();
    switch (id) {
    case 1100: case 1101: case 1102: case 1103: if (editable) uiCommand(id, 0, p); break;
    case 1104: p.s = ctrlUserFlagA = ctrlUserFlagA != 0 ? 0 : 1; break;
    case 1105: p.s = ctrlUserFlagB = ctrlUserFlagB != 0 ? 0 : 1; break;
    case 1106: case 1107: case 1108: case 1109: uiCommand(id, 0, p); break;
    case 1110: case 1111: uiCommand(id, 0, p); break;
    case 1112:
        CtrlEchoStatus(p.s);
        p.echo = false;
        ctrlBankOffset = hotStrip.load();
        SendCtrlOutBank(-1, -1);
        break;
    case 1113: case 1114: uiCommand(id, 0, p); break;
    case 1115:
        p.s = ctrlShiftLatch = ctrlShiftLatch != 0 ? 0 : 1;
        if (controllerSelectMode != 0) {
            ctrlLatchesClearAfter = 1;
            p.echo = false;
        }
        if (ctrlAutomationMovePending != 0) {
            p.echo = false;
            endStepsOfPress(true);
            p.endSteps = false;
        }
        break;
    case 1116: p.s = ctrlCtrlLatch = ctrlCtrlLatch != 0 ? 0 : 1; break;
    case 1117:
        p.s = ctrlAltLatch = ctrlAltLatch != 0 ? 0 : 1;
        if (ctrlEntryAdjust != 0) {
            p.echo = false;
            endStepsOfPress(true);
            p.endSteps = false;
        }
        break;
    case 1118:
        ctrlLatchesClearAfter = 1;
        typeKey(plat::kVkEscape);
        p.echo = false;
        break;
    case 1119: typeKey(plat::kVkReturn); break;
    case 1120: typeKey(plat::kVkDecimal); break;
    case 1121: play(kEngineMtPlay); break;
    case 1122: play(kEnginePlayMarked); break;
    case 1123: play(kEngineLoopMarked); break;
    case 1124: uiCommand(id, 0, p); break;
    case 1125: if (recordMetersInUse()) post(MsgRecordRequest, 0, 2); break;
    case 1126: if (recordMetersInUse()) post(MsgRecordRequest, 0, 1); break;
    case 1127:
        if (recordMetersInUse()) {
            virtualShift();
            post(MsgRecordRequest, 0, 3);
        }
        break;
    case 1128: case 1129: case 1130: case 1131: case 1132: uiCommand(id, 0, p); break;
    case 1133: case 1134: case 1135: case 1136: case 1137: uiCommand(id, 0, p); break;
    case 1138: case 1139: case 1140: case 1141: case 1142: case 1143: case 1144: uiCommand(id, 0, p); break;
    case 1145: uiCommand(id, 0, p); break;
    case 1146: case 1147: uiCommand(id, p.s, p); break;
    case 1148: {
        const std::int32_t code = word(kCtrlChannelCode), offset = ctrlBankOffset.load(), s = p.s;
        handPress(id, p, [code, offset, s] {
            selectSectionChannel(code, offset);
            return s;
        });
        break;
    }
    case 1149:
        latchesToVirtualKeys();
        typeKey(plat::kVkDelete);
        break;
    case 1150: case 1151: case 1152: case 1153: {
        static constexpr std::uint32_t kKeys[4] = {plat::kVkLeft, plat::kVkRight, plat::kVkUp, plat::kVkDown};
        latchesToVirtualKeys();
        typeKey(kKeys[id - 1150]);
        break;
    }
    case 1154:
        uiCommand(id, 0, p);
        p.echo = false;
        break;
    // The switches' state is echoed by the main window, which flips them.
    case 1155: case 1156: case 1157: case 1158: case 1159:
        uiCommand(id, word(kCtrlEcho) != 0 ? 1 : 0, p);
        p.echo = false;
        break;
    case 1160: case 1161: case 1163: case 1166: case 1167: case 1172: uiCommand(id, 0, p); break;
    case 1162: postMenuCommand(40024); break;
    case 1164: postMenuCommand(40125); break;
    case 1165: postMenuCommand(40126); break;
    case 1168: typeKey(up() ? plat::kVkDown : plat::kVkUp); break;
    case 1169: typeKey(up() ? plat::kVkRight : plat::kVkLeft); break;
    case 1170: {
        const std::int32_t strip = entryStrip();
        if (engineRunning.load() != 0 || strip < 0) break;
        const std::int32_t channel = ChannelAtStrip(strip);
        if (channel >= 0 && channel < 48) uiCommand(id, channel, p);
        break;
    }
    case 1171:
        if (!recordMetersInUse()) break;
        virtualCtrl();
        virtualShift();
        typeKey(plat::kVkBack);
        break;
    case 1173: uiCommand(id, up() ? 1 : 0, p); break;
    case 1174: case 1175: case 1176: uiCommand(id, 0, p); break;
    case 1177: {
        const std::int32_t strip = entryStrip();
        if (strip < 0) break;
        const std::int32_t how = word(kCtrlDataMax), pressed = p.s;
        const bool upward = up();
        handPress(id, p, [strip, how, upward, pressed] {
            const std::int32_t s = selectLayer(strip, how, upward);
            return s >= 0 ? s : pressed;
        });
        break;
    }
    case 1178: {
        // The take mode is read by the record transport and the menus there.
        const std::int32_t mode = CtrlMaximum(word(kCtrlValueMax));
        handPress(id, p, [mode] {
            multiTakeMode = multiTakeMode == 0 ? mode : 0;
            return multiTakeMode;
        });
        break;
    }
    case 1179: post(MsgPlayRequest, 0, kEngineLiveInput); break;
    case 1180:
        // A move's command runs the end steps.
        if (editable && absoluteJog()) p.endSteps = false;
        break;
    case 1181: case 1182: case 1183: case 1184: uiCommand(id, 0, p); break;
    default: break;
    }
}

}  // namespace

void MidiControlInCommand() {
    if (!CtrlPageHolds() || !CtrlViewHolds()) return;
    const std::int32_t valueMax = CtrlMaximum(word(kCtrlValueMax));
    const bool released = ctrlInData != -1 && ctrlInData == word(kCtrlDataMin);
    Press p{released ? word(kCtrlValueMin) : valueMax};
    if (ctrlEchoOnly != 0) {
        ctrlEchoOnly = 0;
    } else if (!released) {
        runPress(word(kCtrlParam), p);
    }
    if (p.endSteps) endStepsOfPress(false);
    if (p.echo && word(kCtrlEcho) != 0) PostCtrlOut(0, 0, word(kCtrlParam), p.s);
    ctrlInHandled = 1;
}

namespace {

// A command on the main window; false when no end steps follow it.
bool runCommand(std::int32_t command, std::int32_t argument) {
    switch (command) {
    case 1110: case 1111:
        ctrlScrollBusy = 1;
        if (command == 1110) SelectPrevMtTrackRow();
        else SelectNextMtTrackRow();
        mixerFollowPending = 0;
        if (soloFollowsHotTrack != 0) MoveHotTrackSolo(hotTrack.hotRow, 1);
        ScrollMixerViewsToChannel(hotRowTrack(), 0);
        ctrlScrollBusy = 0;
        break;
    case 1133: case 1134: case 1135: case 1136: {
        void (*const split[4])(std::int32_t) = {SplitKeepMtEntries, SplitDeleteMtEntries, SplitRemoveMtEntries,
                                                SplitMarkMtEntries};
        focusMultiTrack();
        virtualCtrl();
        split[command - 1133](1);
        break;
    }
    case 1137:
        focusMultiTrack();
        if (entryAdjust.active != 0) {
            ctrlEntryAdjust = 0;
            FinishMtEntryAdjust(0);
        } else if (ctrlAltLatch != 0) {
            ctrlEntryAdjust = 1;
            commandKeepsLatches = true;
            if (ctrlCtrlLatch != 0) BeginMtEntryAdjust(2, 0, 0);
            else if (ctrlShiftLatch != 0) BeginMtEntryAdjust(2, 1, 1);
            else BeginMtEntryAdjust(2, 1, 0);
        } else {
            virtualCtrl();
            virtualShift();
            AdjustMtEntriesToPosition(mtCursor.cursor, 0);
        }
        break;
    case 1100: GotoZeroLocate(); break;
    case 1101: GotoSessionEnd(); break;
    case 1102: GotoAdjacentEntryEdge(1); break;
    case 1103: GotoAdjacentEntryEdge(0); break;
    case 1106: ZoomMtIn(); break;
    case 1107: ZoomMtOut(); break;
    case 1108: HalveMtWaveformScale(); break;
    case 1109: DoubleMtWaveformScale(); break;
    case 1113: case 1114: tenSeconds(command == 1114); break;
    case 1128: markCommand(SetMarkIn); break;
    case 1129: markCommand(SetMarkOut); break;
    case 1130: markCommand([] {
        MoveNearestMarkToCursor();
        SetMarkIn();
    });
        break;
    case 1131: markCommand(MarkMtEntryAtCursor); break;
    case 1132: markCommand([] { ClearMarks(1, 1); }); break;
    case 1124:
        if (recordMetersInUse()) {
            StopRecordTransport();
        } else {
            if (preloadPromptPending != 0) typeKey(plat::kVkEscape);
            if (engineRunning.load() != 0) StopMultiTrackButton();
        }
        break;
    case 1138:
        focusMultiTrack();
        SnapMtCursorToZeroCross(mtCursor.cursor);
        break;
    case 1139:
        focusMultiTrack();
        SetSoftEdgesToMarkedArea();
        break;
    case 1140:
        focusMultiTrack();
        virtualCtrl();
        ClearTrackSoftEdges(hotTrack.hotRow, static_cast<std::int32_t>(trackLayer[hotRowTrack()]));
        break;
    case 1141:
        if (selectMode == 0) break;
        focusMultiTrack();
        virtualAlt();
        ExtendMtEntrySelection(1, 0);
        break;
    case 1142: {
        if (selectMode == 0) break;
        focusMultiTrack();
        const std::int32_t row = hotTrack.hotRow;
        if (ctrlAltLatch != 0) SelectAllMtEntries(1);
        else if (ctrlShiftLatch != 0) SelectMtEntryRange(row, row, keyEntryStart, static_cast<std::uint32_t>(-2));
        else if (ctrlCtrlLatch != 0) SelectMtEntryRange(row, 47, keyEntryStart, kTimelineEnd);
        else SelectMtEntryRange(row, row, keyEntryStart, kTimelineEnd);
        break;
    }
    case 1143:
        if (selectMode == 0) break;
        focusMultiTrack();
        DeselectMtEntryAtPoint(0);
        break;
    case 1144:
        if (selectMode == 0) break;
        focusMultiTrack();
        DeselectAllMtEntries(1);
        break;
    case 1145: toCursor(); break;
    case 1146:
        virtualAlt();
        StoreFKeyLayout(argument);
        break;
    case 1147:
        virtualAlt();
        ApplyFKeyLayout(argument, static_cast<std::int32_t>(prefs.mixerVOffsetFKeyLink));
        break;
    case 1154: cycleFocus(); return false;
    case 1155: case 1156: case 1157: case 1158: case 1159: {
        const std::int32_t s = toggleSwitch(command);
        if (s >= 0 && argument != 0) PostCtrlOut(0, 0, command, s);
        break;
    }
    case 1160:
        if (engineRunning.load() == 0) FadeToNextAutomationEntry(ctrlShiftLatch != 0 ? 1 : 0);
        break;
    case 1161:
        if (engineRunning.load() != 0) break;
        BeginStretchAutomation(0);
        if (stretchActive != 0) EndStretchAutomation();
        break;
    case 1163: snapshot(); break;
    case 1166:
        if (popupMenuOpen != 0) {
            virtualShift();
            typeKey(plat::kVkReturn);
        } else {
            commandKeepsLatches = true;
            typeKey(plat::kVkDown);
            typeKey(plat::kVkDown);
            ShowLocateMenu();
        }
        break;
    case 1167: ctrlTrackCommand(); break;
    case 1170:
        if (recordMetersInUse() && ctrlAltLatch != 0) {
            CloseRecordWindow();
        } else if (recordMetersInUse() && ctrlCtrlLatch != 0) {
            virtualCtrl();
            CloseRecordWindow();
        } else {
            virtualShift();
            virtualCtrl();
            ToggleTrackRecordArm(argument);
            if (recordMetersInUse()) focusMultiTrack();
        }
        break;
    case 1172: patchWindows(); break;
    case 1173:
        if (argument != 0) ScrollZoomMixerDown(64);
        else ScrollZoomMixerUp(64);
        break;
    case 1174: JumpToAdjacentCtrlTrackEntry(0); break;
    case 1175: JumpToAdjacentCtrlTrackEntry(1); break;
    case 1176: DeleteSelectedCtrlTrackEntries(); break;
    case 1181: case 1182: case 1183: case 1184:
        virtualShift();
        UseLocatePoint(command - 1181);
        break;
    default: return false;
    }
    return true;
}

// The end steps of a command the main window ran: a press's always, an
// action's when the latches are to clear. clearAfter is the request of the
// message that posted it, which a command waiting for a second press
// overrides.
void endCommand(std::int32_t command, std::int32_t argument, bool clearAfter) {
    const bool clear = clearAfter && !commandKeepsLatches;
    commandKeepsLatches = false;
    const bool press = argument != kCtrlFromAction && ranOnThePress(command);
    if (press || command == 1146 || command == 1147 || clear) endSteps(clear);
}

}  // namespace

void CtrlPostCommand(std::int32_t command, std::int32_t argument, std::function<void()> work) {
    // The request word is the next message's once the matcher reaches it.
    const bool clearAfter = ctrlLatchesClearAfter != 0;
    CtrlHandToMainWindow(kCtrlHandedWork, 0, [command, argument, clearAfter, work = std::move(work)] {
        if (work) work();
        else if (!runCommand(command, argument)) return;
        endCommand(command, argument, clearAfter);
    });
}

void RunMidiControlCommand(std::int32_t command, std::int32_t argument) {
    if (command == kCtrlHandedWork) {
        CtrlRunHanded();
        return;
    }
    // Posted by itself: no message's request to clear the latches came with it.
    if (runCommand(command, argument)) endCommand(command, argument, false);
}
