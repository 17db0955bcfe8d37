// The control-in actions: what a matched control-in entry does to the mixer,
// the MultiTrack cursor and the controller's own bank, section and latches.
// They run on the MIDI-control input thread; mixer values change under
// mixerViewLock, as the hover thread's readout drags do. The jogs, the zoom,
// the automation writes at the cursor, the hot-track picks and the section's
// show are the main window's to run: the cursor, the zoom, the marks, the
// hot track and the views are its words.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "app/input_state.h"
#include "app/locks.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/skin_drawing.h"
#include "app/view_management.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "mixer/ctrl_in_steps.h"
#include "mixer/ctrl_surfaces.h"
#include "mixer/mixer_params.h"
#include "mixer/mixer_views.h"
#include "mixer/value_scaling.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"
#include "session/session_file.h"
#include "sync/control_track.h"
#include "sync/midi_devices.h"
#include "sync/time_formats.h"
#include "views/multitrack.h"

std::atomic<std::int32_t> ctrlBankOffset{0};
CtrlMapEntry ctrlInCurrentEntry{};
std::int32_t ctrlInHandled{};
std::int32_t ctrlInPage[16]{};
std::atomic<std::int32_t> controllerSelectMode{0};
std::atomic<std::int32_t> ctrlEntryAdjust{0};
std::atomic<std::int32_t> ctrlAutomationMovePending{0};
std::atomic<std::int32_t> ctrlBankStepMode{0};
std::atomic<std::int32_t> ctrlSection{0};
std::int32_t ctrlPreviousSection{};
std::atomic<std::int32_t> ctrlUserFlagA{0};
std::atomic<std::int32_t> ctrlUserFlagB{0};
std::atomic<std::int32_t> ctrlScrollBusy{0};
std::int32_t ctrlJogReference = -1;

namespace {

std::int32_t word(CtrlMapField f) { return ctrlInCurrentEntry.words[f]; }
bool caught() { return ctrlInData != -1; }
bool up() { return (ctrlInData & 0x40) != 0; }

constexpr std::int32_t kSectionPrevious = -0x90000;

bool isFader(std::int32_t kind, std::int32_t param) {
    return (kind == kChannelInput && param == kInParamFader) || (kind == kChannelReturn && param == 47) ||
           (kind == kChannelOutput && param == kOutParamFader);
}
bool isMute(std::int32_t kind, std::int32_t param) {
    return (kind == kChannelInput && param == kInParamMute) || (kind == kChannelReturn && param == 44);
}
bool isSolo(std::int32_t kind, std::int32_t param) {
    return (kind == kChannelInput && param == kInParamSolo) || (kind == kChannelReturn && param == kRetParamSolo);
}

// The entry's strip and its channel when the channel has the entry's kind.
struct Target {
    std::int32_t strip = -1, channel = -1;
};
Target target(bool kindTest) {
    const std::int32_t strip = CtrlStripOfCode(word(kCtrlChannelCode), word(kCtrlBank));
    const std::int32_t channel = ChannelAtStrip(strip);
    if (channel < 0 || channel >= kMixerChannels) return {};
    if (kindTest && channelKinds[channel] != word(kCtrlKind)) return {};
    return {strip, channel};
}

std::int32_t valueMin() { return word(kCtrlValueMin); }
std::int32_t valueMax() { return CtrlMaximum(word(kCtrlValueMax)); }
std::int32_t clampToRange(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, valueMin(), std::max(valueMin(), valueMax())));
}
std::int32_t toggled(std::int32_t current) { return current == valueMin() ? valueMax() : valueMin(); }

// The model, the four views, the echo and automation; no group follows.
// The automation is written by the main window at its cursor, with the
// marks and the switch it keeps.
void apply(const Target& t, std::int32_t param, std::int32_t value) {
    SetMixerParam(0, t.channel, param, value, valueMin(), valueMax(), 0);
    RedrawMixerParam(t.strip, param);
    if (word(kCtrlEcho) != 0) PostCtrlOut(0, t.channel, param, value);
    const std::int32_t channel = t.channel, running = engineRunning.load(), lo = valueMin(), hi = valueMax();
    CtrlHandToMainWindow(kCtrlHandedWork, 0, [=] {
        if (automationWrite != 0) WriteAutomationEntry(-1, channel, CtrlCursor(), running, param, value, lo, hi);
    });
}

void clearLatchesWhenAsked() {
    if (ctrlLatchesClearAfter != 0) CtrlClearLatches();
}

// The hot track, the mixers' scroll and the solo are the main window's.
void handSelect(std::int32_t strip) {
    CtrlHandToMainWindow(kCtrlHandedWork, 0, [strip] { CtrlSelectStripChannel(strip); });
}

// Bank moves, channel selection and section picks end on the channel of the
// new place, as a mouse pick of that strip would.
void bankTo(std::int32_t offset) {
    ctrlBankOffset = offset;
    handSelect(offset);
}

std::int32_t bankStep(bool byBank) { return byBank ? std::clamp(word(kCtrlBank), 1, 66) : 1; }

void bankDown(std::int32_t step) { bankTo(std::max(ctrlBankOffset - step, 0)); }
void bankUp(std::int32_t step) {
    bankTo(std::min(ctrlBankOffset + step, 66 - std::clamp(word(kCtrlBank), 1, 66)));
}

// The work handed by the MIDI-control input thread and not yet run by the
// main window, oldest first, and the main window it was posted to.
plat::Lock handLock;
std::deque<std::function<void()>> handedWork;
plat::WindowH handedTo = 0;

// A jog's move by pixels at the zoom the main window has.
void jogBy(std::int32_t pixels, bool coarse, std::int64_t lo, std::int64_t hi, bool keepLength) {
    const std::int64_t perPixel = mtView.samplesPerPixel;
    std::int64_t step = perPixel * std::abs(std::int64_t{pixels});
    if (coarse && perPixel >= 256) step *= 4;
    const std::int64_t p =
        std::min(std::max<std::int64_t>(std::int64_t{mtCursor.cursor} + (pixels > 0 ? step : -step), lo), hi);
    CtrlJogTo(p, keepLength);
}

// The section's zones of the MultiTrack track header, by the entry's bank field.
constexpr std::int32_t kSectionZones[6] = {0, 12, 9, 7, 6, 5};

// The position shown again for the new section, and with a bank field 1-5
// the section's zone clicked, as a click on its MultiTrack button would,
// while the Zoom mixer shows.
void showSection(std::int32_t field) {
    ShowPosition(CtrlCursor(), sessionSampleRate, 1, 0, 0);
    if (field < 1 || field > 5 || mtView.hwnd == 0 || zoomMixerView.hwnd == 0 ||
        !plat::isWindowVisible(zoomMixerView.hwnd))
        return;
    const plat::Rect& z = mtViewRects[kSectionZones[field]];
    const plat::LParam at = static_cast<plat::LParam>((z.left + 1) | (z.top + titleBarHeight + 1) << 16);
    plat::postMessage(mtView.hwnd, plat::kMsgLButtonDown, plat::kMkLButton, at);
    plat::postMessage(mtView.hwnd, plat::kMsgLButtonUp, 0, at);
}

}  // namespace

// --- the shared steps ---

bool CtrlPageHolds() {
    const std::int32_t page = word(kCtrlPage);
    if (page == -1) return true;
    const std::int32_t channel = word(kCtrlPageChannel);
    return channel >= 0 && channel < 16 && ctrlInPage[channel] == page;
}

// The focused view is known by its window's class: the views' handle words
// are the main window's, set as it opens and closes them, while the focus
// word and the platform's window table are read safely from here.
bool CtrlViewHolds() {
    const std::int32_t kind = word(kCtrlKind);
    if (kind < 100 || kind > 105) return true;
    const std::string c = plat::getClassName(focusedView.load());
    auto is = [&c](const char* cls) { return c == cls; };
    switch (kind) {
    case 100: return is("ZUNVORKEL_MULTITRACK");
    case 101: return is("ZUNVORKEL_FULLMIXER");
    case 102: return is("ZUNVORKEL_ZOOMMIXER");
    case 103: return is("ZUNVORKEL_WIDEMIXER");
    case 104: return is("ZUNVORKEL_FULLMIXER") || is("ZUNVORKEL_ZOOMMIXER") || is("ZUNVORKEL_WIDEMIXER");
    default: return is("ZUNVORKEL_CTRLTRACK");
    }
}

std::int32_t CtrlStripOfCode(std::int32_t code, std::int32_t bank) {
    std::int64_t strip = 0;
    if (code == kCtrlFirstReturnCode) strip = GetMixerViewIndex(mixerFirstReturn);
    else if (code == kCtrlFirstOutputCode) strip = GetMixerViewIndex(mixerFirstOutput);
    else if (code == kCtrlHotStripCode) strip = hotStrip;
    else strip = std::int64_t{code} + (bank != 0 ? ctrlBankOffset.load() : 0);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(strip, 0, kMixerChannels - 1));
}

std::int32_t CtrlMaximum(std::int32_t w) { return w == -0x30000 ? 48 : w == -0x40000 ? 96 : w; }

void CtrlEchoStatus(std::int32_t value) {
    if (word(kCtrlEcho) != 0) PostCtrlOut(0, 0, word(kCtrlParam), value);
}

void CtrlLatchesOff() {
    ctrlShiftLatch = ctrlCtrlLatch = ctrlAltLatch = 0;
    for (std::int32_t id : {1115, 1116, 1117}) PostCtrlOut(0, 0, id, 0);
}

void CtrlClearLatches() {
    ctrlLatchesClearAfter = 0;
    CtrlLatchesOff();
}

bool CtrlEditable() { return engineRunning.load() == 0 || editWhileRunning != 0; }

void CtrlLocate(std::int64_t position) {
    const auto p = static_cast<std::uint32_t>(std::clamp<std::int64_t>(position, 0, kTimelineEnd));
    mtCursor.cursor = mtCursor.playStart = p;
    MoveMtCursorLine();
    ShowPosition(p, sessionSampleRate, 0, 0, 0);
    RefreshAutomationState(p, 0);
    SelectCtrlTrackEntriesAt(p, 0);
}

void CtrlJogTo(std::int64_t position, bool keepLength) {
    if (mtView.hwnd != 0) FocusView(mtView.hwnd);
    const std::uint32_t from = mtCursor.cursor;
    CtrlLocate(position);
    MarkedArea& m = mtMarks;
    if (m.markEdge != 1 && m.markEdge != 2) return;
    const std::uint32_t p = mtCursor.cursor;
    const std::int64_t moved = std::int64_t{p} - from;
    auto shifted = [moved](std::uint32_t at) {
        return static_cast<std::uint32_t>(std::clamp<std::int64_t>(std::int64_t{at} + moved, 0, kTimelineEnd));
    };
    if (m.markEdge == 1) {
        if (keepLength) m.markEnd = shifted(m.markEnd);
        m.markBegin = p;
    } else {
        if (keepLength) m.markBegin = shifted(m.markBegin);
        m.markEnd = p;
    }
    DrawMtMarkedArea(1);
    ShowMarkedLength(sessionSampleRate, 1, 0, 0);
}

void CtrlHandToMainWindow(std::int32_t command, std::int32_t argument, std::function<void()> work) {
    if (mainHwnd == 0) return;
    // Queued and posted under one hold, so the commands come in the work's order.
    std::lock_guard<plat::Lock> hold(handLock);
    // Work a main window closed before running it is never run.
    if (handedTo != mainHwnd) {
        handedWork.clear();
        handedTo = mainHwnd;
    }
    handedWork.push_back(std::move(work));
    if (!plat::postMessage(mainHwnd, MsgMidiControlCommand, static_cast<plat::WParam>(command), argument))
        handedWork.pop_back();
}

void CtrlRunHanded() {
    std::function<void()> work;
    {
        std::lock_guard<plat::Lock> hold(handLock);
        if (handedWork.empty()) return;
        work = std::move(handedWork.front());
        handedWork.pop_front();
    }
    work();
}

void CtrlQueueJog(std::int32_t pixels, bool coarse, std::int64_t lo, std::int64_t hi, bool keepLength,
                  std::int32_t argument) {
    CtrlPostCommand(1180, argument, [=] { jogBy(pixels, coarse, lo, hi, keepLength); });
}

std::uint32_t CtrlCursor() {
    std::lock_guard<plat::Lock> hold(mtViewLock);
    return mtCursor.cursor;
}

void CtrlSelectStripChannel(std::int32_t strip) {
    strip = std::clamp(strip, 0, kMixerChannels - 1);
    const std::int32_t channel = mixerChannelOrder[strip];
    if (soloFollowsHotTrack != 0) MoveHotTrackSolo(strip, 1);
    ScrollMixerViewsToChannel(channel, 0);
    SelectTrack(channel, 0);
    mixerFollowPending = 0;
}

// --- the actions ---

void MidiControlInSetParam() {
    const std::int32_t param = word(kCtrlParam);
    if (ctrlInFadersOff != 0 && isFader(word(kCtrlKind), param)) return;
    if (!CtrlPageHolds() || !caught()) return;
    std::lock_guard<plat::Lock> hold(mixerViewLock);
    const Target t = target(true);
    if (t.channel < 0) return;
    const std::int32_t data = ctrlInDataMsb != -1 ? ctrlInData + 128 * ctrlInDataMsb : ctrlInData;
    apply(t, param, clampToRange(ControllerToValue(ctrlInCurrentEntry, data)));
    ctrlInHandled = 1;
}

void MidiControlInSetSwitch() {
    const std::int32_t param = word(kCtrlParam);
    if (ctrlInMutesOff != 0 && isMute(word(kCtrlKind), param)) return;
    if (!CtrlPageHolds()) return;
    {
        std::lock_guard<plat::Lock> hold(mixerViewLock);
        const Target t = target(true);
        if (t.channel < 0) return;
        hitKind = word(kCtrlKind);
        const std::int32_t before = mixerParams[t.channel][param];
        const std::int32_t value =
            !caught() ? toggled(before) : ctrlInData == word(kCtrlDataMin) ? valueMin() : valueMax();
        apply(t, param, value);
        if (channelKinds[t.channel] == kChannelInput && param == 29) {
            // Key listen solos the channel while it is on, as with the mouse.
            ctrlInCurrentEntry.words[kCtrlParam] = kInParamSolo;
            mixerParams[t.channel][kInParamSolo] = before;
            MidiControlInSolo();
            ctrlInCurrentEntry.words[kCtrlParam] = param;
        }
    }
    clearLatchesWhenAsked();
    ctrlInHandled = 1;
}

void MidiControlInSolo() {
    if (soloFollowsHotTrack != 0) {
        ctrlInHandled = 1;
        return;
    }
    if (ctrlCtrlLatch != 0) {
        ClearAllSolos(1);
        ctrlCtrlLatch = 0;
        PostCtrlOut(0, 0, 1116, 0);
        clearLatchesWhenAsked();
        ctrlInHandled = 1;
        return;
    }
    const std::int32_t param = word(kCtrlParam);
    if (ctrlInSolosOff != 0 && isSolo(word(kCtrlKind), param)) return;
    if (!CtrlPageHolds()) return;
    std::lock_guard<plat::Lock> hold(mixerViewLock);
    const Target t = target(true);
    if (t.channel < 0) return;
    hitKind = word(kCtrlKind);
    const std::int32_t value = !caught() ? toggled(mixerParams[t.channel][param]) : clampToRange(ctrlInData);
    forceStaticWrite = 1;
    SetMixerParam(0, t.channel, param, value, valueMin(), valueMax(), 0);
    if (word(kCtrlEcho) == 0) ctrlOutSuppressed = 1;
    if (value == 1) SoloChannelOn(t.strip);
    else SoloChannelOff(t.strip);
    ctrlOutSuppressed = 0;
    forceStaticWrite = 0;
    RedrawMixerParam(t.strip, param);
    if (word(kCtrlEcho) != 0) PostCtrlOut(0, t.channel, param, value);
    ctrlInHandled = 1;
}

void MidiControlInNudgeParam() {
    if (!CtrlPageHolds() || !caught()) return;
    std::lock_guard<plat::Lock> hold(mixerViewLock);
    const Target t = target(true);
    if (t.channel < 0) return;
    hitKind = word(kCtrlKind);
    const std::int32_t param = word(kCtrlParam);
    const std::int64_t amount = ControllerToValue(ctrlInCurrentEntry, ctrlInData & 63);
    const std::int64_t current = mixerParams[t.channel][param];
    apply(t, param, clampToRange(up() ? current + amount : current - amount));
    ctrlInHandled = 1;
}

void MidiControlInJog() {
    if (!CtrlEditable() || !CtrlPageHolds() || !CtrlViewHolds() || !caught()) return;
    const std::int64_t lo = std::clamp<std::int64_t>(valueMin(), 0, kTimelineEnd);
    const std::int64_t hi = std::min<std::int64_t>(static_cast<std::uint32_t>(valueMax()), kTimelineEnd);
    CtrlEchoStatus(0);
    CtrlQueueJog(up() ? ctrlInData & 63 : -(ctrlInData & 63), true, lo, hi, IsKeyDown(plat::kVkShift) != 0,
                 kCtrlFromAction);
    ctrlInHandled = 1;
}

void MidiControlInBankDown() {
    bankDown(bankStep(ctrlBankStepMode == 1));
    ctrlInHandled = 1;
}

void MidiControlInBankUp() {
    bankUp(bankStep(ctrlBankStepMode == 1));
    ctrlInHandled = 1;
}

void MidiControlInBankStep() {
    const std::int32_t step = bankStep(word(kCtrlValueMin) != 0);
    if (valueMax() != 0) bankUp(step);
    else bankDown(step);
    clearLatchesWhenAsked();
    ctrlInHandled = 1;
}

void MidiControlInToggleBankMode() {
    if (!CtrlPageHolds()) return;
    ctrlBankStepMode = ctrlBankStepMode != 0 ? 0 : 1;
    CtrlEchoStatus(ctrlBankStepMode);
    ctrlInHandled = 1;
}

void MidiControlInSelectChannel() {
    if (!CtrlPageHolds()) return;
    const std::int32_t strip = CtrlStripOfCode(word(kCtrlChannelCode), word(kCtrlBank));
    CtrlHandToMainWindow(kCtrlHandedWork, 0, [strip] {
        // The bank stays where it is while the mixers follow the pick.
        const std::uint32_t link = prefs.mixerToHardwareController;
        prefs.mixerToHardwareController = 0;
        CtrlSelectStripChannel(strip);
        prefs.mixerToHardwareController = link;
    });
    ctrlInHandled = 1;
}

void MidiControlInScrollChannel() {
    if (!CtrlPageHolds() || !CtrlViewHolds() || !caught()) return;
    if (ctrlScrollBusy == 0) {
        std::int32_t command = 0;
        if (up() && hotStrip != valueMax()) command = 1111;
        else if (!up() && hotStrip != valueMin()) command = 1110;
        if (command != 0) CtrlPostCommand(command, 0);
    }
    CtrlEchoStatus(0);
    ctrlInHandled = 1;
}

void MidiControlInZoom() {
    if (!CtrlPageHolds() || !CtrlViewHolds() || !caught()) return;
    // The zoom is the main window's: its paint and the jogs read it there.
    CtrlPostCommand(up() ? 1106 : 1107, kCtrlFromAction);
    CtrlEchoStatus(0);
    ctrlInHandled = 1;
}

void MidiControlInSelectSection() {
    if (!CtrlPageHolds()) return;
    std::int64_t section = word(kCtrlDataMin);
    if (caught()) {
        const std::int32_t r =
            std::clamp(ctrlInData & 63, word(kCtrlDataMin), std::max(word(kCtrlDataMin), word(kCtrlDataMax)));
        section = up() ? std::int64_t{ctrlSection} + r : std::int64_t{ctrlSection} - r;
    } else if (section == kSectionPrevious) {
        section = ctrlPreviousSection;
    }
    ctrlInHandled = 1;
    if (section < valueMin() || section > valueMax()) return;
    ctrlPreviousSection = ctrlSection;
    ctrlSection = static_cast<std::int32_t>(section);
    clearLatchesWhenAsked();
    // The controller is answered at once; the position and the views are the main window's.
    CtrlEchoStatus(0);
    SendCtrlOutBank(-1, -1);
    const std::int32_t field = word(kCtrlBank);
    CtrlHandToMainWindow(kCtrlHandedWork, 0, [field] { showSection(field); });
}
