// The control track while playing: the entries the play position reaches run
// on the transport-clock thread, MIDI notes on the receive channel start,
// stop and trigger entries, the serial port carries the entries' MIDI bytes,
// and a wait entry holds play until a time of day.
//
// Threads: the runner reads the table under editDataLock (edits take it too)
// and never sends while holding it; what must happen on the user-interface
// thread (the list follow, a failed port, the note actions) is posted there.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/locks.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/skin_drawing.h"
#include "app/view_management.h"
#include "engine/console_link.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "platform/base/time.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/lines_rects.h"
#include "platform/gfx/text.h"
#include "platform/serial/serial.h"
#include "platform/ui/cursor.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_layout.h"
#include "platform/ui/menu_track.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "session/session_file.h"
#include "sync/control_track.h"
#include "sync/midi_devices.h"
#include "sync/stations.h"
#include "sync/time_formats.h"
#include "views/multitrack.h"

// Walks a cue through the position-sorted control track table as play advances. CueCtrlTrackFrom
// must place the cue first; RunDueCtrlTrackEntries then moves it past each due entry, gathers MIDI
// bytes and console commands, and turns stop entries into a stop request plus an action to follow
// it. Incoming notes are filtered on arrival, posted to the main window and carried out in
// HandleCtrlTrackMessage, which may trigger an entry by its table index. The serial port code
// shares one handle with the sender, and the time wait at the end restarts play once the clock
// matches.
std::atomic<std::int32_t> ctrlTrackStopped{0};
// Position of the entry the cue stands on; 0xFFFFFFFF means nothing is due, either because the
// table has run out or because an entry has ended the run.
std::atomic<std::uint32_t> ctrlNextDuePosition{0xFFFFFFFFu};

namespace {

constexpr std::uint32_t kNoneDue = 0xFFFFFFFFu;
constexpr std::uint32_t kMenuComm1 = 40273, kMenuComm2 = 40274, kMenuCommSetup = 40275;
constexpr std::int32_t kQdvRecallCurrent = 150, kQdvRecallByName = 152;
constexpr std::uint32_t kSceneNameOffset = 32;

// What the user-interface thread is asked to do (wParam of MsgCtrlTrack).
enum : std::int32_t { kFollow = 0, kNoteOn = 1, kNoteOff = 2, kPortFailed = 3 };

// Index of the next entry to run, not of the last one run. Both places that touch it hold
// editDataLock, so relaxed access is enough.
std::atomic<std::int32_t> cueIndex{0};
// Zero means no port is open. The sender loads it for each batch, while opening and closing
// replace it.
std::atomic<plat::SerialH> commPort{0};
// Keeps the failure warning to one per successful open; OpenCommPort clears it again.
std::atomic<std::int32_t> portFailedShown{0};

// The due entries' bytes of one step, in list order, and where each entry's
// bytes begin, so long messages split only between entries.
constexpr std::uint32_t kScratchBytes = 1u << 16;
constexpr std::int32_t kScratchEntries = 4096;
// This buffer and the entry starts below have no lock of their own, so RunDueCtrlTrackEntries must
// not run on two threads at once.
std::uint8_t scratch[kScratchBytes];
// One slot more than the entries, because the slot after the last start holds the total byte
// count.
std::uint32_t entryStarts[kScratchEntries + 1];

void post(std::int32_t what, std::int32_t value) {
    if (mainHwnd != 0) plat::postMessage(mainHwnd, MsgCtrlTrack, plat::WParam(what), plat::LParam(value));
}

// A range test: it relies on the cue commands being numbered without a gap from kCtrlCueLocation
// to kCtrlCueWaitForTime.
bool isCue(std::int32_t command) { return command >= kCtrlCueLocation && command <= kCtrlCueWaitForTime; }

// Only when no stop is pending: a press's stop keeps its own action.
void stopWith(const AfterStop& then) { ClaimStopThen(kStopThreadStart, then); }

// The serial write is one call; MIDI goes in long messages of at most the
// control-out buffer, split at entry boundaries.
void sendCollected(std::uint32_t bytes, const std::uint32_t* starts, std::int32_t entries) {
    if (bytes == 0) return;
    if (const plat::SerialH port = commPort.load(std::memory_order_acquire); port != 0) {
        std::uint32_t written = 0;
        // A short write counts as a failure too. The port is not closed here; the posted message
        // leaves that to portFailed.
        if (!plat::serialWrite(port, scratch, bytes, &written) || written != bytes) post(kPortFailed, 0);
    }
    const plat::Handle out = midiCtrlOutHandle.load(std::memory_order_acquire);
    if (out == 0) return;
    // Held over the whole loop, so another holder of this lock cannot put its output between two
    // parts of the same batch.
    std::lock_guard<plat::Lock> hold(midiOutLock);
    std::int32_t first = 0;
    while (first < entries) {
        // Adds entries while the message still fits. With a limit of 100 and entries of 40, 50 and
        // 30 bytes the starts are 0, 40, 90, 120: the first message takes 90 bytes, since 120
        // would be too many, and the second takes 30.
        std::int32_t last = first + 1;
        while (last < entries && starts[last + 1] - starts[first] <= kCtrlOutLongBytes) ++last;
        // The loop above takes the first entry without measuring it, so the cap here matters only
        // when that one entry is longer than the limit.
        const std::uint32_t from = starts[first], length = std::min(starts[last] - from, kCtrlOutLongBytes);
        SendMidiLong(ctrlOutRing, out, scratch + from, length);
        first = last;
    }
}

// An index past either end gives kNoneDue, which is how the run finishes after the last entry. It
// does not test the table pointer, so callers check that first and hold editDataLock.
std::uint32_t nextPosition(std::int32_t i) {
    return i >= 0 && i < ctrlTrackCount ? ctrlTrackTable[i].position : kNoneDue;
}

// The console's commands of one step, sent after the table's lock is given
// back; a recall by name carries its scene name.
struct LinkCommand {
    std::int32_t command = 0;
    std::int32_t nameLength = 0;
    // Not zero-terminated here; nameLength gives its extent and sendLinkCommand adds the zero.
    std::uint8_t name[kCtrlParamBytes] = {};
};
// Limit for one step: recall entries beyond the sixteenth are passed over without being sent.
constexpr std::int32_t kMostLinkCommands = 16;
LinkCommand linkCommands[kMostLinkCommands];

// The block stays mapped while mixCycleLock is held: the unlink takes it first.
void sendLinkCommand(const LinkCommand& c) {
    if (c.command == kQdvRecallByName) {
        std::lock_guard<plat::Lock> hold(mixCycleLock);
        std::uint8_t* block = QdvSharedBlock();
        if (block == nullptr) return;
        // The name and its closing zero go into the shared block before the command is sent, so
        // the recall finds them in place. Without a block the command is not sent at all.
        std::memcpy(block + kSceneNameOffset, c.name, std::size_t(c.nameLength));
        block[kSceneNameOffset + std::uint32_t(c.nameLength)] = 0;
    }
    SendQdvCommand(c.command, 0);
}

bool armedTracks() {
    return std::any_of(std::begin(trackRecordArmed), std::end(trackRecordArmed), [](std::int32_t a) { return a != 0; });
}

void postKeyToBox(std::uint32_t key) {
    if (messageBoxWindow != 0) plat::postMessage(messageBoxWindow, plat::kMsgKeyDown, key, 0);
}

void portFailed() {
    // Several failures can be queued before the first is handled. The first one closes the port,
    // and the later ones find no handle and return here, so they cannot close anything twice.
    if (commPort.load() == 0) return;
    CloseCommPort();
    if (portFailedShown.exchange(1) == 0) ShowWarning("Comm Port Not Available Or Currently In Use!");
}

// The settings as the menu and the port take them.
constexpr std::uint32_t kBauds[7] = {1200, 2400, 4800, 9600, 19200, 38400, 56000};

bool validBaud(std::uint32_t b) { return std::find(std::begin(kBauds), std::end(kBauds), b) != std::end(kBauds); }

}  // namespace

// Puts the cue on the first entry at or after the position, so an entry exactly at the play start
// still runs. With entries at 100, 200, 200 and 300 and a position of 200, the index becomes 1 and
// both entries at 200 are due. This depends on the table being sorted by position.
void CueCtrlTrackFrom(std::uint32_t position) {
    std::int32_t i = 0;
    {
        std::lock_guard<plat::Lock> hold(editDataLock);
        while (ctrlTrackTable != nullptr && i < ctrlTrackCount && ctrlTrackTable[i].position < position) ++i;
        cueIndex.store(i, std::memory_order_relaxed);
        ctrlNextDuePosition.store(ctrlTrackTable != nullptr ? nextPosition(i) : kNoneDue, std::memory_order_release);
    }
    ctrlTrackStopped = 0;
    SelectCtrlTrackEntriesAt(mtCursor.cursor, -1);
}

// Runs every entry from the cue up to position p, so a step that jumps ahead catches up on what it
// passed. With entries at 100, 150 and 400 and p at 200, the first two run, the list follows to
// 150 and the next due position becomes 400.
void RunDueCtrlTrackEntries(std::uint32_t p) {
    std::uint32_t bytes = 0;
    std::int32_t entries = 0;
    std::uint32_t follow = kNoneDue;
    std::int32_t links = 0;
    {
        std::lock_guard<plat::Lock> hold(editDataLock);
        std::int32_t i = cueIndex.load(std::memory_order_relaxed);
        std::uint32_t due = ctrlNextDuePosition.load(std::memory_order_relaxed);
        // The stop reason is read again before each entry, so a stop asked for elsewhere ends the
        // run between two entries and the cue stays on the one not yet run.
        while (engineStopReason.load(std::memory_order_relaxed) == kStopNone && due != kNoneDue && p >= due &&
               ctrlTrackTable != nullptr && i < ctrlTrackCount) {
            const CtrlTrackEntry& e = ctrlTrackTable[i];
            bool ends = false;
            // With output bypassed, entries have no effect, stops and cues included, but the cue
            // and the list follow still move past them.
            if (ctrlOutputBypass.load(std::memory_order_relaxed) == 0) {
                switch (e.command) {
                    case kCtrlStop:
                        ctrlTrackStopped = 1;
                        stopWith({kAfterStopNothing});
                        ends = true;
                        break;
                    case kCtrlStopPreload:
                        ctrlTrackStopped = 1;
                        stopWith({kAfterStopPlayPreload});
                        ends = true;
                        break;
                    case kCtrlStopCueNext:
                    case kCtrlStopCueNextPreload:
                    case kCtrlStopCueNextLive:
                    case kCtrlStopCueNextPlay: {
                        // Looks for the next cue after this entry. If there is none, the stop
                        // still happens, but with nothing to follow it and ctrlTrackStopped left
                        // as it was.
                        std::int32_t c = i + 1;
                        while (c < ctrlTrackCount && !isCue(ctrlTrackTable[c].command)) ++c;
                        std::int32_t action = kAfterStopNothing;
                        std::uint32_t at = 0;
                        if (c < ctrlTrackCount) {
                            ctrlTrackStopped = 1;
                            at = ctrlTrackTable[c].position;
                            if (e.command == kCtrlStopCueNext) action = kAfterStopLocate;
                            else if (e.command == kCtrlStopCueNextPreload)
                                action = stationMode.load() == kStationSlave ? kAfterStopLocate : kAfterStopLocatePlayPreload;
                            else if (e.command == kCtrlStopCueNextLive) action = kAfterStopLocateLiveInput;
                            else action = kAfterStopLocatePlay;
                        }
                        stopWith({action, {std::int32_t(at)}});
                        ends = true;
                        break;
                    }
                    case kCtrlCueBeginningPlay:
                        stopWith(RestartPlayAt(0));
                        ends = true;
                        break;
                    case kCtrlCueWaitForTime:
                        // Without its three bytes it holds nothing, yet the rest of the track still runs.
                        if (e.paramLength == 3) {
                            // Packs hours, minutes and seconds into one number, a byte each:
                            // 14:30:05 becomes 0x0E1E05. WaitForTimeOfDay unpacks the same layout,
                            // so the two must change together.
                            stopWith({kAfterStopWaitForTime,
                                      {std::int32_t(e.params[0]) << 16 | std::int32_t(e.params[1]) << 8 | e.params[2]}});
                            ends = true;
                        }
                        break;
                    case kCtrlMidiProgram:
                    case kCtrlMidiNoteOn:
                    case kCtrlMidiNoteOff:
                    case kCtrlMidiNoteOnOff:
                    case kCtrlMidiHex:
                    case kCtrlMidiDec:
                    case kCtrlMidiBank:
                    case kCtrlMidiBankProgram:
                    case kCtrlMidiAscii: {
                        // The stored length is clamped so that the copy stays within the entry's
                        // parameter bytes; a negative length copies nothing.
                        const auto n = std::uint32_t(std::clamp(e.paramLength, 0, kCtrlParamBytes));
                        if (bytes + n > kScratchBytes || entries == kScratchEntries) {
                            entryStarts[entries] = bytes;
                            sendCollected(bytes, entryStarts, entries);
                            bytes = 0;
                            entries = 0;
                        }
                        entryStarts[entries++] = bytes;
                        std::memcpy(scratch + bytes, e.params, n);
                        bytes += n;
                        break;
                    }
                    case kCtrlLinkRecallScene:
                    case kCtrlLinkRecallByName:
                        // Without an active console link the entry is simply passed, and it is not
                        // kept for later.
                        if (qdvLinkActive.load() != 0 && links < kMostLinkCommands) {
                            LinkCommand& c = linkCommands[links++];
                            c.command = e.command == kCtrlLinkRecallScene ? kQdvRecallCurrent : kQdvRecallByName;
                            c.nameLength = std::clamp(e.paramLength, 0, kCtrlParamBytes);
                            std::memcpy(c.name, e.params, std::size_t(c.nameLength));
                        }
                        break;
                    default: break;
                }
            }
            if (ends) {
                // An ending entry leaves the cue index on itself but nothing due, so later steps
                // do nothing until CueCtrlTrackFrom sets the position again. What was gathered
                // before it in this step is still sent below.
                due = kNoneDue;
                break;
            }
            // Only the last position passed is kept, so a step with many entries posts one list
            // follow instead of one for each.
            follow = e.position;
            ++i;
            due = nextPosition(i);
        }
        cueIndex.store(i, std::memory_order_relaxed);
        ctrlNextDuePosition.store(due, std::memory_order_relaxed);
    }
    // Closes the last entry: sendCollected takes its length from the start that follows it.
    entryStarts[entries] = bytes;
    sendCollected(bytes, entryStarts, entries);
    for (std::int32_t i = 0; i < links; ++i) sendLinkCommand(linkCommands[i]);
    if (follow != kNoneDue) post(kFollow, std::int32_t(follow));
}

// Returns 0 for a note that is not for the control track and 1 for one it takes. A note outside 0
// to 127 on the receive channel is taken but dropped, as it would index past the note tables.
std::int32_t OnCtrlTrackNoteOn(std::int32_t channel, std::int32_t note, std::int32_t) {
    const auto& s = ctrlTrackMidiSettings;
    // The settings are plain integers, so they are read through atomic_ref here because other
    // threads use them too.
    if (std::atomic_ref<const std::int32_t>(s.triggerActive).load() == 0 ||
        std::atomic_ref<const std::int32_t>(s.receiveChannel).load() != channel)
        return 0;
    if (note < 0 || note > 127) return 1;
    // Recorded even for a note with no entry, because OnCtrlTrackNoteOff compares each release
    // with the latest press.
    ctrlLastMidiNote.store(note);
    const bool global = note == std::atomic_ref<const std::int32_t>(s.playNote).load() ||
                        note == std::atomic_ref<const std::int32_t>(s.stopNote).load();
    const bool entry = ctrlNoteEntry[note].load() >= 0;
    // Posted whatever the answer below, so even a note with no use can reach an open menu or
    // message box.
    post(kNoteOn, note);
    return global || entry || ctrlNoteMenuOpen.load() != 0 ? 1 : 0;
}

std::int32_t OnCtrlTrackNoteOff(std::int32_t channel, std::int32_t note, std::int32_t) {
    const auto& s = ctrlTrackMidiSettings;
    if (std::atomic_ref<const std::int32_t>(s.triggerActive).load() == 0 ||
        std::atomic_ref<const std::int32_t>(s.receiveChannel).load() != channel)
        return 0;
    if (note < 0 || note > 127) return 1;
    // Only the release of the last note pressed counts, and only if its entry asks for note-off.
    // After pressing 60 and then 62, releasing 60 is ignored and releasing 62 acts.
    if (ctrlNoteEntry[note].load() < 0 || ctrlNoteOffFlag[note].load() != 1 || ctrlLastMidiNote.load() != note) return 0;
    post(kNoteOff, note);
    return 1;
}

void HandleCtrlTrackMessage(std::int32_t what, std::int32_t value) {
    switch (what) {
        case kFollow: SelectCtrlTrackEntriesAt(std::uint32_t(value), 0); return;
        case kPortFailed: portFailed(); return;
        case kNoteOff:
            // The release answers an open box with Return. If no box is up yet, the flag records
            // that the release has already come.
            if (messageBoxWindow != 0) postKeyToBox(plat::kVkReturn);
            else autoConfirmNextMessage = 1;
            return;
        default: break;
    }
    const std::int32_t note = value;
    // While this menu is open notes are only shown in it; even the play and stop notes do not act.
    if (ctrlNoteMenuOpen.load() != 0) {
        ShowCtrlTrackNoteInBar(note);
        return;
    }
    const bool pending = messageBoxWindow != 0;
    // Tested before the stop note, so if both are set to the same number, play wins.
    if (note == ctrlTrackMidiSettings.playNote) {
        if (pending) postKeyToBox(plat::kVkReturn);
        else if (armedTracks()) plat::postMessage(mainHwnd, MsgRecordRequest, 0, 3);
        else plat::postMessage(mainHwnd, MsgPlayRequest, 0, 0);
        return;
    }
    if (note == ctrlTrackMidiSettings.stopNote) {
        if (pending) postKeyToBox(plat::kVkEscape);
        else StopMultiTrackButton();
        return;
    }
    // An open box is cancelled before the new entry is triggered, and also when the note has no
    // entry.
    if (pending) postKeyToBox(plat::kVkEscape);
    // Looked up again here, since the assignment may have changed between the note's arrival and
    // this message.
    const std::int32_t entry = ctrlNoteEntry[note].load();
    if (entry >= 0) TriggerCtrlTrackEntry(entry, ctrlNoteOffFlag[note].load() == 1 ? 1 : 0);
}

void TriggerCtrlTrackEntry(std::int32_t index, std::int32_t noteOffTrigger) {
    if (index < 0 || index >= ctrlTrackCount || ctrlTrackTable == nullptr) return;
    // Taken by value, so the calls below do not depend on the table staying as it is.
    const CtrlTrackEntry e = ctrlTrackTable[index];
    SelectCtrlTrackListItem(index);
    const bool idle = engineRunning.load() == 0;
    // With the engine idle the cursor and displays move to the entry at once. With it running they
    // are left alone, and the position travels with the stop request instead.
    if (idle) {
        mtCursor.cursor = mtCursor.playStart = e.position;
        UpdateMtCursor();
        ShowPosition(e.position, sessionSampleRate, 1, 0, 0);
        RefreshAutomationState(e.position, 0);
    }
    switch (e.command) {
        // When idle the move above is already the whole job, so only a running engine needs
        // anything here.
        case kCtrlCueLocation:
            if (!idle) StopEngineThen(kStopThreadStart, {kAfterStopLocate, {std::int32_t(e.position)}});
            break;
        case kCtrlCueTriggerPreload:
            if (idle) {
                // Clears a flag left by an earlier note release, so that it does not carry over to
                // this request.
                autoConfirmNextMessage = 0;
                plat::postMessage(mainHwnd, MsgPlayRequest, 1, 0);
            } else {
                StopEngineThen(kStopThreadStart, {kAfterStopLocatePlayPreload, {std::int32_t(e.position)}});
            }
            break;
        case kCtrlCueTriggerPlay:
            if (idle) {
                autoConfirmNextMessage = 0;
                // A note-off trigger makes the same request as the preload cue, value 1, so that
                // the note's release can then confirm it through the kNoteOff case. Otherwise 0 is
                // sent.
                plat::postMessage(mainHwnd, MsgPlayRequest, noteOffTrigger != 0 ? 1 : 0, 0);
            } else {
                const std::int32_t action = noteOffTrigger != 0 ? kAfterStopLocatePlayPreload : kAfterStopLocatePlay;
                StopEngineThen(kStopThreadStart, {action, {std::int32_t(e.position)}});
            }
            break;
        default: break;
    }
}

// --- the serial port ---------------------------------------------------------------------

void OpenCommPort(std::int32_t port) {
    if (port != 1 && port != 2) return;
    // Must be worked out before CloseCommPort, which clears both values it compares.
    const bool same = commPort.load() != 0 && prefs.ctrlTrackCommPort == port;
    CloseCommPort();
    if (same) return;
    const plat::SerialH h = plat::serialOpen(port == 1 ? "COM1" : "COM2");
    if (h == 0) {
        ShowWarning("Comm Port Not Available Or Currently In Use!");
        return;
    }
    // The handle is stored before the settings are applied, because ApplyCommPortSettings takes it
    // from commPort and does nothing while that is zero.
    commPort.store(h, std::memory_order_release);
    portFailedShown = 0;
    prefs.ctrlTrackCommPort = port;
    ApplyCommPortSettings();
    SetMenuCheck(port == 1 ? kMenuComm1 : kMenuComm2, true);
}

void CloseCommPort() {
    // The exchange hands the handle to one caller only, so a second close finds zero. The
    // preference and the menu checks are cleared even when no port was open.
    const plat::SerialH h = commPort.exchange(0);
    if (h != 0) plat::serialClose(h);
    prefs.ctrlTrackCommPort = 0;
    SetMenuCheck(kMenuComm1, false);
    SetMenuCheck(kMenuComm2, false);
}

void ApplyCommPortSettings() {
    const plat::SerialH h = commPort.load();
    if (h == 0) return;
    plat::SerialState state{};
    // The current state is read first so that fields not set below keep their values.
    plat::serialGetState(h, &state);
    // Preferences outside the known values are brought into range: an unlisted rate becomes 9600,
    // data bits other than 7 become 8, and stop bits and parity are capped at their last choice.
    state.baudRate = validBaud(prefs.commBaud) ? prefs.commBaud : 9600;
    state.byteSize = prefs.commDataBits == 7 ? 7 : 8;
    state.stopBits = std::uint8_t(std::min<std::uint32_t>(prefs.commStopBits, 2));
    state.parity = std::uint8_t(std::min<std::uint32_t>(prefs.commParity, 4));
    plat::serialSetState(h, state);
}

void UpdateCommPortMenuText() {
    static const char* const kStops[3] = {", 1", ", 1.5", ", 2"};
    static const char* const kParities[5] = {", No", ", Odd", ", Even", ", Mark", ", Space"};
    char text[64];
    // The tab puts the settings in the menu's right-hand column. The two table indexes are capped,
    // so an odd preference cannot read past the texts.
    std::snprintf(text, sizeof text, "Comm Port Setup\t%u, %u%s%s", unsigned(prefs.commBaud),
                  unsigned(prefs.commDataBits), kStops[std::min<std::uint32_t>(prefs.commStopBits, 2)],
                  kParities[std::min<std::uint32_t>(prefs.commParity, 4)]);
    SetMenuItemText(kMenuCommSetup, text);
}

void ShowCommPortSetupMenu() {
    plat::Point at{};
    // Read once, before the loop, so the menu reopens in the same place after each choice.
    plat::getCursorPos(at);
    // The menu is rebuilt after each choice to show the new check marks, so several settings can
    // be changed in one visit. Dismissing it returns an id outside the ranges and ends the loop;
    // only then does an open port get the settings.
    for (;;) {
        static const char* const kStopTexts[3] = {"1 Stop Bit", "1.5 Stop Bits", "2 Stop Bits"};
        static const char* const kParityTexts[5] = {"No Parity", "Odd Parity", "Even Parity", "Mark Parity",
                                                    "Space Parity"};
        const plat::MenuH menu = plat::createPopupMenu();
        const auto item = [&](std::int32_t id, bool checked, bool column, const char* text) {
            std::uint32_t flags = checked ? plat::kMenuChecked : plat::kMenuString;
            if (column) flags |= plat::kMenuBarBreak;
            plat::appendMenu(menu, flags, std::uintptr_t(id), text);
        };
        for (std::int32_t i = 0; i < 7; ++i) {
            char text[24];
            std::snprintf(text, sizeof text, "%u Baud", unsigned(kBauds[i]));
            item(10000 + i, prefs.commBaud == kBauds[i], false, text);
        }
        item(10007, prefs.commDataBits == 7, true, "7 Bits");
        item(10008, prefs.commDataBits != 7, false, "8 Bits");
        for (std::int32_t i = 0; i < 3; ++i) item(10009 + i, prefs.commStopBits == std::uint32_t(i), i == 0, kStopTexts[i]);
        for (std::int32_t i = 0; i < 5; ++i) item(10012 + i, prefs.commParity == std::uint32_t(i), i == 0, kParityTexts[i]);
        const auto id = std::int32_t(
            plat::trackPopupMenu(menu, plat::kPopupReturnCommand, at.x + 8, at.y + 8, mainHwnd));
        plat::destroyMenu(menu);
        // The ids run on from group to group, and subtracting the group's first id gives the
        // choice: 10010 is stop bits 1, shown as 1.5. Adding an item means shifting the later ids
        // here and above.
        if (id >= 10000 && id <= 10006) prefs.commBaud = kBauds[id - 10000];
        else if (id == 10007 || id == 10008) prefs.commDataBits = id == 10007 ? 7 : 8;
        else if (id >= 10009 && id <= 10011) prefs.commStopBits = std::uint32_t(id - 10009);
        else if (id >= 10012 && id <= 10016) prefs.commParity = std::uint32_t(id - 10012);
        else break;
    }
    FlushMouseMessages();
    ApplyCommPortSettings();
    UpdateCommPortMenuText();
}

// --- waiting for a time of day ---------------------------------------------------------------

std::int32_t WaitForTimeText(const char* target) {
    std::snprintf(noticeTitle, sizeof noticeTitle, "%s", "Waiting For Time... (Press Esc To Cancel)");
    std::snprintf(noticeText, sizeof noticeText, "%s", target);
    ShowNoticePopup(-1, -1, 300, 100, -1, -1);
    // Drops input already queued, so an earlier key press does not end the wait as it begins.
    FlushMouseMessages();
    FlushKeyboardMessages();
    DisableAllViews();
    char shown[16] = {};
    std::int32_t reached = 0;
    for (;;) {
        const plat::TimeOfDay now = plat::localTimeOfDay();
        char text[16];
        std::snprintf(text, sizeof text, "%02u:%02u:%02u", unsigned(now.hours), unsigned(now.minutes),
                      unsigned(now.seconds));
        // Draws only when the second changes, not on each pass. The shown text starts empty, so
        // the first pass draws at once; without a notice window the wait goes on undrawn.
        if (std::strcmp(text, shown) != 0 && noticeHwnd != 0) {
            std::snprintf(shown, sizeof shown, "%s", text);
            const plat::DcH dc = plat::getDC(noticeHwnd);
            plat::Rect c;
            plat::getClientRect(noticeHwnd, c);
            const plat::Rect box{c.left + 80, 50, c.right - 80, c.bottom - 20};
            DrawBevelBox(dc, box, darkBackgroundBrush);
            plat::setBkMode(dc, plat::kBkTransparent);
            plat::setTextColor(dc, plat::rgb(255, 255, 255));
            plat::Rect t = box;
            plat::drawText(dc, text, t, plat::kDtCenter | plat::kDtVCenter | plat::kDtSingleLine | plat::kDtNoPrefix);
            plat::releaseDC(noticeHwnd, dc);
        }
        // A test for equality, so each second has to be looked at while it lasts; the 10 ms sleep
        // gives many looks per second. It comes before the abort test, so reaching the time wins
        // if both happen in one pass.
        if (std::strcmp(text, target) == 0) {
            reached = 1;
            break;
        }
        if (PollUserAbortQuiet() != 0) break;
        plat::sleepMs(10);
    }
    CloseNoticePopup();
    // Both ways out of the loop pass here, so the views disabled above are enabled again after an
    // abort too.
    EnableAllViews();
    FocusView(mtView.hwnd);
    return reached;
}

void WaitForTimeOfDay(std::int32_t time) {
    char target[16];
    // Unpacks one byte per part, so 0x0E1E05 gives 14:30:05. The zero padding matters, because the
    // wait compares texts.
    std::snprintf(target, sizeof target, "%02u:%02u:%02u", unsigned(time >> 16 & 0xFF), unsigned(time >> 8 & 0xFF),
                  unsigned(time & 0xFF));
    if (WaitForTimeText(target) == 0) return;
    // Tracks are checked after the wait, so arming or disarming is judged at the moment play
    // starts.
    if (armedTracks()) PlayRecordTransport();
    else PlayMultiTrackButton();
}
