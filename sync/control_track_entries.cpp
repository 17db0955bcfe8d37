// The control track's entries: the command table, adding, changing, deleting,
// moving and copying entries, the custom list, the parameter texts, the list
// lines and the note triggers. Edits run on the user-interface thread and hold
// editDataLock while the table changes, because the transport-clock thread
// reads the entries during play.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "app/config_files.h"
#include "app/interface_kit.h"
#include "app/locks.h"
#include "app/main_window.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "platform/controls/control_messages.h"
#include "platform/ui/cursor.h"
#include "platform/ui/key_state.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_layout.h"
#include "platform/ui/menu_track.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/undo.h"
#include "sync/control_track.h"
#include "sync/time_formats.h"
#include "views/multitrack.h"

namespace {

// Defaults as the command table gives them; 108's are the characters ABC^m^j.
const CtrlTrackCommandInfo kCommands[kCtrlTrackCommandCount] = {
    {0, "Stop Playback", "Stop", "", 0, {}},
    {1, "Stop Playback / PreLoad", "Stop / PreLoad", "", 0, {}},
    {2, "Stop Playback / Cue Next", "Stop / Cue Next", "", 0, {}},
    {3, "Stop Playback / Cue Next / PreLoad", "Stop / Cue Next / PreLoad", "", 0, {}},
    {4, "Stop Playback / Cue Next / Live Mode", "Stop / Cue Next / Live Mode", "", 0, {}},
    {5, "Stop Playback / Cue Next / Play", "Stop / Cue Next / Play", "", 0, {}},
    {20, "Cue Location", "Cue Location", "", 0, {}},
    {21, "Cue Location / Trigger PreLoad", "Cue Location / Trigger PreLoad", "", 0, {}},
    {22, "Cue Location / Trigger Play", "Cue Location / Trigger Play", "", 0, {}},
    {23, "Cue Beginning / Play", "Cue Beginning / Play", "", 0, {}},
    {24, "Cue Location / Wait For Time", "Cue Location / Wait For Time", "[hh:mm:ss] - 24 Hr Format", 3, {0, 0, 0}},
    {100, "Midi Program Change", "Midi Program Change", "[MidiChan, Prg#] - Dec", 2, {0xC0, 0x00}},
    {101, "Midi Note On", "Midi Note On", "[MidiChan, Note#, Velocity] - Dec", 3, {0x90, 0x40, 0x7F}},
    {102, "Midi Note Off", "Midi Note Off", "[MidiChan, Note#, Velocity] - Dec", 3, {0x80, 0x40, 0x7F}},
    {103, "Midi Note On / Off", "Midi Note On / Off", "[MidiChan, Note#, Velocity] - Dec", 6,
     {0x90, 0x40, 0x7F, 0x80, 0x40, 0x7F}},
    {104, "Midi Hex String", "Midi Hex String", "[xx, xx, xx, ...] - Hex", 2, {0xF0, 0xF7}},
    {105, "Midi Dec String", "Midi Dec String", "[ddd, ddd, ddd, ...] - Dec", 2, {0xF0, 0xF7}},
    {106, "Midi Bank Select", "Midi Bank Select", "[MidiChan, Bnk#] - Dec", 6, {0xB0, 0, 0, 0xB0, 0x20, 0}},
    {107, "Midi Bank Select / Program Change", "Midi Bank Select / Prg Chng", "[MidiChan, Bnk#, Prg#] - Dec", 8,
     {0xB0, 0, 0, 0xB0, 0x20, 0, 0xC0, 0}},
    {108, "Midi Ascii String", "Midi Ascii String", "[aaa ^m ^j ...] - Text (^m = CR, ^j = LF)", 7,
     {'A', 'B', 'C', '^', 'm', '^', 'j'}},
    {200, "QDVLink Recall Cur Scene", "QDVLink Recall Cur Scene", "", 0, {}},
    {201, "QDVLink Recall Scene By Name", "QDVLink Recall Scene By Name", "[Scene Name]", 0, {}},
};

// Menu ids are the command number plus this base, so command 0 becomes id 10000 and a menu closed
// without a choice, which yields 0, can't be taken for a command. The custom menu's own ids, 1000
// and 1002, lie below it for the same reason.
constexpr std::int32_t kCommandMenuBase = 10000;
constexpr std::int32_t kMenuColumn = 32;
const char kEndLine[] = "[End Of List]";
const char kNoNote[] = "- - -";
const char kTableFull[] = "Max Control Entry Limit Reached!";

// The list line SelectCtrlTrackEntriesAt chose last, kept so that a repeated call for the same
// line sends no list messages. Set it to -1 whenever the list loses its selection, or the next
// call may skip a line that is no longer highlighted.
std::int32_t lastSelectedLine = -1;

plat::WindowH listOf() { return ctrlTrackView.listHwnd; }

bool engineStopped() { return engineRunning.load(std::memory_order_relaxed) == 0; }

// The row is checked against both ends before it indexes trackOrder, so a negative row, when no
// track is hot, simply answers false.
bool hotIsControlTrack() {
    return hotTrack.hotRow >= 0 && hotTrack.hotRow < kMtTrackCount &&
           trackOrder[hotTrack.hotRow] == kControlTrackNumber;
}

std::int32_t clampedLength(std::int32_t length) { return std::clamp(length, 0, kCtrlParamBytes); }

// Caps the top end only. A negative note means no trigger, so callers test for that before they
// come here.
std::int32_t noteOf(std::int32_t note) { return note > 127 ? 127 : note; }

// Must run before the table is touched, because the undo state has to hold the entries as they
// were before the edit.
void setUndoLabel(const char* label) {
    std::snprintf(pendingUndoLabel, sizeof pendingUndoLabel, "%s", label);
    SaveEdlUndoState(0, 1);
}

// The end record sits at index ctrlTrackCount, outside the count, with every byte 0xFF. The table
// therefore needs room for one record more than it has entries.
void fillEndRecord(CtrlTrackEntry& e) { std::memset(&e, 0xFF, sizeof e); }

// Room for count more entries and the end record; false after the warning.
bool growFor(std::int32_t more) {
    // The lock is released again on return, so callers take it a second time for the insertion
    // itself. They must call this first, since insertAt writes one slot past the present end
    // record.
    std::lock_guard<plat::Lock> hold(editDataLock);
    if (GrowEditTable(kEditTableCtrlTrack, std::uint32_t(ctrlTrackCount + more), 0, 0) != 0 ||
        ctrlTrackTable == nullptr) {
        ShowWarning(kTableFull);
        return false;
    }
    return true;
}

// The index after every entry whose position is not above p.
std::int32_t insertionIndex(std::uint32_t p) {
    // Relies on the table being sorted by position. With positions 10, 20, 20, 30 and p = 20 the
    // scan steps back over 30 and stops at index 3, so a new entry lands behind those already at
    // its position.
    std::int32_t i = ctrlTrackCount;
    while (i > 0 && ctrlTrackTable[i - 1].position > p) --i;
    return i;
}

// Table room must have been made; the caller holds editDataLock.
void insertAt(std::int32_t index, const CtrlTrackEntry& e) {
    // The + 1 carries the end record along. With 3 entries and index 1, three records (entries 1
    // and 2 and the end record) move to slots 2 to 4. The ranges overlap, hence memmove.
    std::memmove(&ctrlTrackTable[index + 1], &ctrlTrackTable[index],
                 std::size_t(ctrlTrackCount + 1 - index) * sizeof(CtrlTrackEntry));
    ctrlTrackTable[index] = e;
    ++ctrlTrackCount;
}

// The caller holds editDataLock and makes sure that first + count does not exceed ctrlTrackCount.
// The end record moves down with the rest: with 5 entries, removing one at index 2 shifts three
// records, so no new end record has to be written.
void removeRange(std::int32_t first, std::int32_t count) {
    std::memmove(&ctrlTrackTable[first], &ctrlTrackTable[first + count],
                 std::size_t(ctrlTrackCount + 1 - first - count) * sizeof(CtrlTrackEntry));
    ctrlTrackCount -= count;
}

// Zeroes the whole record first, then sets the fields whose empty value is -1 rather than 0. A
// triggerNote left at 0 would make the entry answer to note C0.
CtrlTrackEntry freshEntry() {
    CtrlTrackEntry e{};
    e.kind = kCtrlEntryKind;
    e.triggerNote = -1;
    e.noteOffTrigger = -1;
    std::fill(std::begin(e.reserved220), std::end(e.reserved220), -1);
    return e;
}

void copyText(char* out, std::size_t size, const char* text) { std::snprintf(out, size, "%s", text); }

// Cue commands take the view's cue base name when one is set.
const char* entryNameOf(const CtrlTrackCommandInfo& info) {
    if (info.id >= kCtrlCueLocation && info.id <= kCtrlCueWaitForTime && ctrlCueBaseName[0] != '\0')
        return ctrlCueBaseName;
    return info.entryName;
}

// Takes the values as an entry stores them. Any noteOff other than 1, including the -1 of an entry
// without a trigger, shows as Note-On.
void setPopupNote(std::int32_t note, std::int32_t noteOff) {
    ctrlEntryPopup.triggerNote = note < 0 ? -1 : noteOf(note);
    if (ctrlEntryPopup.triggerNote < 0) copyText(ctrlEntryPopup.noteName, sizeof ctrlEntryPopup.noteName, kNoNote);
    else FormatCtrlNoteName(ctrlEntryPopup.triggerNote, ctrlEntryPopup.noteName);
    ctrlEntryPopup.noteOff = noteOff == 1 ? 1 : 0;
    copyText(ctrlEntryPopup.noteOffText, sizeof ctrlEntryPopup.noteOffText,
             ctrlEntryPopup.noteOff ? "Note-Off" : "Note-On");
}

void setPopupCommand(const CtrlTrackCommandInfo& info) {
    const std::int32_t id = info.id;
    ctrlEntryPopup.command = id;
    copyText(ctrlEntryPopup.commandCaption, sizeof ctrlEntryPopup.commandCaption,
             id == kCtrlStopCueNextPlay ? "Stop / Cue Next / Live Play" : info.entryName);
    copyText(ctrlEntryPopup.hint, sizeof ctrlEntryPopup.hint, info.hint);
    // Commands that carry no parameters get the field disabled: the stop commands, the cue
    // commands up to Cue Beginning / Play, and the recall of the current scene. Wait For Time, the
    // MIDI commands and the recall by name leave it open.
    const bool noParams = id <= kCtrlStopCueNextPlay || (id >= kCtrlCueLocation && id <= kCtrlCueBeginningPlay) ||
                          id == kCtrlLinkRecallScene;
    ctrlEntryPopup.disabled[kCtrlFieldName] = 0;
    ctrlEntryPopup.disabled[kCtrlFieldParams] = noParams ? 1 : 0;
    ctrlEntryPopup.disabled[kCtrlFieldHint] = 0;
    ctrlEntryPopup.disabled[kCtrlFieldCommand] = 1;
    ctrlEntryPopup.disabled[kCtrlFieldPosition] = 1;
    // A trigger note can be set just for the three Cue Location commands without a time, and the
    // choice between note-on and note-off just for the one that triggers play. A new command stays
    // without either until it is added here.
    ctrlEntryPopup.disabled[kCtrlFieldNote] =
        id == kCtrlCueLocation || id == kCtrlCueTriggerPreload || id == kCtrlCueTriggerPlay ? 0 : 1;
    ctrlEntryPopup.disabled[kCtrlFieldNoteOff] = id == kCtrlCueTriggerPlay ? 0 : 1;
}

// Runs on what the caller has put in ctrlEntryPopup and leaves the result there. Zero means the
// entry was accepted; on anything else the callers return without touching the table.
std::int32_t askPopup() {
    plat::Point at{};
    plat::getCursorPos(at);
    return RunCtrlTrackEntryWindow(mainHwnd, at.x + 2, at.y + 2);
}

// After the table changed: list, triggers, title and the control row.
void redrawAfterEdit(bool list) {
    // Pass false when the caller has already brought the list up to date. The triggers are rebuilt
    // in either case, because they store table indexes, and one insertion or removal shifts the
    // index of the entries behind it.
    if (list) FillCtrlTrackList(-1);
    BuildCtrlTrackTriggers();
    DrawCtrlTrackTitle();
    const std::int32_t row = FindTrackRow(kControlTrackNumber);
    if (row < kMtTrackCount) RedrawMtTracks(row, 0);
}

void afterBlockEdit() {
    redrawAfterEdit(true);
    RefreshAutomationState(mtCursor.cursor, 0);
    SelectCtrlTrackEntriesAt(mtCursor.cursor, -1);
    sessionModified = 1;
}

// A number's digits in base 10 or 16; -1 when c is none.
std::int32_t digitOf(char c, bool hex) {
    if (c >= '0' && c <= '9') return c - '0';
    if (hex && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The numbers of a parameter text, each its low 8 bits; false on a format error.
bool readNumbers(const char* text, bool hex, std::string& out) {
    // Whatever is not a digit ends the current number, so commas, blanks and colons all separate.
    // The loop also handles the terminator, or the last number would be lost. Decimal "1, 300"
    // yields 1 and 44, as 300 & 0xFF is 44.
    bool inNumber = false;
    std::uint32_t value = 0;
    for (const char* c = text;; ++c) {
        // Only hex text can fail. These are the characters between '9' and 'A' in ASCII, the colon
        // among them. Decimal text must let the colon through, because "12:30:00" is read here as
        // three numbers.
        if (hex && *c >= ':' && *c <= '@') return false;
        const std::int32_t d = *c == '\0' ? -1 : digitOf(*c, hex);
        if (d >= 0) {
            value = value * (hex ? 16u : 10u) + std::uint32_t(d);
            inNumber = true;
        } else if (inNumber) {
            out.push_back(char(value & 0xFF));
            value = 0;
            inNumber = false;
        }
        if (*c == '\0') return true;
    }
}

// ^m and ^j (either case) stand for their control codes; a closing '^' for itself.
std::string readText(const char* text) {
    std::string out;
    for (const char* c = text; *c != '\0'; ++c) {
        const char next = c[1];
        // Masking with 0x1F gives the same code for both cases: 'm' (0x6D) and 'M' (0x4D) both
        // become 0x0D. A '^' before anything but a letter is kept as it is. Reading c[1] stays
        // inside the string, since at worst it is the terminator.
        if (*c == '^' && ((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z'))) {
            ++c;
            out.push_back(char(std::uint8_t(next) & 0x1F));
        } else {
            out.push_back(*c);
        }
    }
    return out;
}

// The first number is the channel, 1-16; none keeps the channel the bytes had.
std::uint8_t channelNibble(const std::string& n, std::uint8_t status) {
    // Returns the channel as 0 to 15, ready to be joined to a status byte. Typed 3 gives 2, typed
    // 0 is raised to 1 and gives 0, and typed 20 is lowered to 16 and gives 15.
    if (n.empty()) return status & 0x0F;
    return std::uint8_t(std::clamp<std::int32_t>(std::uint8_t(n[0]), 1, 16) - 1);
}

// A number left out keeps the old byte, so typing "3" for a note command changes the channel and
// leaves note and velocity alone.
std::uint8_t nth(const std::string& n, std::size_t i, std::uint8_t old) { return i < n.size() ? std::uint8_t(n[i]) : old; }

// The data bytes of a channel message stay below 128, as the channel stays at 16.
std::uint8_t dataByte(const std::string& n, std::size_t i, std::uint8_t old) {
    return std::min<std::uint8_t>(nth(n, i, old), 0x7F);
}

// The caller's buffer must hold 256 bytes; longer text is cut there. The separator goes before
// each byte but the first, so one byte gives no separator and a length of 0 gives an empty string.
void joinBytes(const std::uint8_t* bytes, std::int32_t length, const char* format, const char* separator,
               char* out) {
    std::string text;
    char one[8];
    for (std::int32_t i = 0; i < length; ++i) {
        if (i > 0) text += separator;
        std::snprintf(one, sizeof one, format, unsigned(bytes[i]));
        text += one;
    }
    std::snprintf(out, 256, "%s", text.c_str());
}

void rebuildMenuColumns(plat::MenuH menu, std::int32_t& items, std::uint32_t flags, std::int32_t id,
                        const char* text) {
    // A new column starts at items 33, 65 and so on. The count belongs to the caller and covers
    // items added here, so separators appended directly do not shift the columns.
    if (items > 0 && items % kMenuColumn == 0) flags |= plat::kMenuBreak;
    plat::appendMenu(menu, flags, std::uintptr_t(id), text);
    ++items;
}

std::int32_t trackMenu(plat::MenuH menu, std::int32_t offset) {
    plat::Point at{};
    plat::getCursorPos(at);
    // The chosen id comes back as the return value, so the menu can be destroyed right away. The
    // caller's handle is dead after this call.
    const auto id = std::int32_t(
        plat::trackPopupMenu(menu, plat::kPopupReturnCommand, at.x + offset, at.y + offset, mainHwnd));
    plat::destroyMenu(menu);
    return id;
}

// Inserts a copy of e at the cursor the way an addition does.
void insertAtCursor(CtrlTrackEntry e) {
    // Room must have been made with growFor. The position in e is overwritten, and the lock covers
    // the insertion alone, so the list messages and redraws that follow do not keep the clock
    // thread waiting.
    e.position = mtCursor.cursor;
    {
        std::lock_guard<plat::Lock> hold(editDataLock);
        insertAt(insertionIndex(e.position), e);
    }
    redrawAfterEdit(true);
    SelectCtrlTrackEntriesAt(e.position, -1);
    sessionModified = 1;
}

}  // namespace

// For each MIDI note the table index of its entry, or -1 when BuildCtrlTrackTriggers found none.
// An index is valid only until the table next changes, which is why edits end with a rebuild.
std::atomic<std::int32_t> ctrlNoteEntry[128];
std::atomic<std::int32_t> ctrlNoteOffFlag[128];
// Shared with the entry window. AddCtrlTrackEntry and ChangeCtrlTrackEntry fill it completely
// before opening the window and copy the results out of it afterwards, so nothing in it survives
// as state between two edits.
CtrlEntryPopupState ctrlEntryPopup;
char ctrlCueBaseName[128] = {};
std::atomic<std::int32_t> ctrlOutputBypass{0};

const CtrlTrackCommandInfo* FindCtrlTrackCommand(std::int32_t command) {
    // Returns a pointer into the static table, so it stays valid and is not to be freed. An
    // unknown id gives null, which can happen for a stored entry, so callers have to test it.
    for (const CtrlTrackCommandInfo& info : kCommands)
        if (info.id == command) return &info;
    return nullptr;
}

std::int32_t CtrlTrackCommandGroup(std::int32_t command) {
    // Compares ranges rather than listed ids, so an id missing from the table still gets a group:
    // 50 falls in group 1. The result must stay within 0 to 3, because FormatCtrlTrackLine indexes
    // its prefixes with it.
    if (command < kCtrlCueLocation) return 0;
    if (command < kCtrlMidiProgram) return 1;
    if (command < kCtrlLinkRecallScene) return 2;
    return 3;
}

void FormatCtrlNoteName(std::int32_t note, char* out) {
    static const char* const kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // Note 61 gives 61 % 12 = 1 and 61 / 12 = 5, so "C#5" plus one blank; note 127 gives "G10"
    // plus one blank. The caller's buffer must hold 8 characters.
    const std::int32_t n = std::clamp(note, 0, 127);
    // Names run from "C0" to "G10": padded to four, never cut.
    int length = std::snprintf(out, 8, "%s%d", kNames[n % 12], int(n / 12));
    while (length < 4) out[length++] = ' ';
    out[length] = '\0';
}

void FormatCtrlTrackParams(std::int32_t command, std::int32_t length, const std::uint8_t* bytes, char* out) {
    const std::int32_t n = clampedLength(length);
    // Bytes beyond the stored length read as 0, so an entry shorter than its command expects still
    // formats without showing leftovers from the array.
    const auto b = [&](std::int32_t i) { return i < n ? unsigned(bytes[i]) : 0u; };
    // The low four bits hold the channel from 0 and people count from 1: status 0x93 shows as
    // channel 4.
    const unsigned channel = (b(0) & 0x0F) + 1;
    out[0] = '\0';
    switch (command) {
        case kCtrlCueWaitForTime: joinBytes(bytes, n, "%02u", ":", out); break;
        case kCtrlMidiProgram: std::snprintf(out, 256, "%u, %u", channel, b(1)); break;
        case kCtrlMidiNoteOn:
        case kCtrlMidiNoteOff:
        case kCtrlMidiNoteOnOff: std::snprintf(out, 256, "%u, %u, %u", channel, b(1), b(2)); break;
        case kCtrlMidiHex: joinBytes(bytes, n, "%X", ", ", out); break;
        case kCtrlMidiDec: joinBytes(bytes, n, "%u", ", ", out); break;
        // A bank select is stored as two controller messages, three bytes each, and the bank
        // number is the last byte of the second. Bytes 1, 2 and 4 are fixed, so they are not
        // shown. The program of the combined command follows at byte 7.
        case kCtrlMidiBank: std::snprintf(out, 256, "%u, %u", channel, b(5)); break;
        case kCtrlMidiBankProgram: std::snprintf(out, 256, "%u, %u, %u", channel, b(5), b(7)); break;
        case kCtrlMidiAscii:
        case kCtrlLinkRecallByName: {
            std::string text;
            for (std::int32_t i = 0; i < n; ++i) {
                // Undoes readText for codes 1 to 26: a stored 13 becomes '^' and 13 + 96 = 109,
                // which is 'm'. Control codes stay visible and editable this way.
                if (bytes[i] < 32) {
                    text.push_back('^');
                    text.push_back(char(bytes[i] + 96));
                } else {
                    text.push_back(char(bytes[i]));
                }
            }
            std::snprintf(out, 256, "%s", text.c_str());
            break;
        }
        default: break;
    }
}

std::int32_t ParseCtrlTrackParams(const char* text, std::int32_t command, std::uint8_t* bytes,
                                  std::int32_t* length) {
    // Empty text is accepted: the length becomes 0 and the bytes stay as they were. The function
    // returns 0 on success and 1 after a warning.
    if (text[0] == '\0') {
        *length = 0;
        return 0;
    }
    std::string n;
    if (command == kCtrlMidiAscii || command == kCtrlLinkRecallByName) {
        n = readText(text);
    } else if (!readNumbers(text, command == kCtrlMidiHex, n)) {
        ShowWarning("Incorrect Format!");
        return 1;
    }
    std::uint8_t out[kCtrlParamBytes];
    // Works on a copy, so a refused text leaves the caller's bytes and length untouched. Starting
    // from the old bytes is also what lets omitted numbers keep their former values.
    std::memcpy(out, bytes, sizeof out);
    std::int32_t count = 0;
    const std::uint8_t ch = channelNibble(n, out[0]);
    // The list is evaluated completely before the first byte is written, so an argument such as
    // out[5] still reads the old value although the same call overwrites it.
    const auto put = [&](std::initializer_list<std::uint8_t> values) {
        for (std::uint8_t v : values) out[count++] = v;
    };
    switch (command) {
        case kCtrlCueWaitForTime:
        case kCtrlMidiHex:
        case kCtrlMidiDec:
        case kCtrlMidiAscii:
        case kCtrlLinkRecallByName:
            // More than the entry holds would be cut silently: refuse it instead.
            if (n.size() > std::size_t(kCtrlParamBytes)) {
                ShowWarning("Incorrect Format!");
                return 1;
            }
            for (char c : n) out[count++] = std::uint8_t(c);
            // Out-of-range times are pulled to the nearest legal value instead of being refused:
            // "25:70:10" becomes 23, 59, 10.
            if (command == kCtrlCueWaitForTime) {
                if (count > 0 && out[0] > 23) out[0] = 23;
                for (std::int32_t i = 1; i < std::min(count, 3); ++i)
                    if (out[i] >= 60) out[i] = 59;
            }
            break;
        // The program number is stored as typed, counted from 0, while the channel is counted from
        // 1: "3, 10" gives 0xC2, 0x0A.
        case kCtrlMidiProgram: put({std::uint8_t(0xC0 | ch), dataByte(n, 1, out[1])}); break;
        case kCtrlMidiNoteOn:
        case kCtrlMidiNoteOff:
            put({std::uint8_t((command == kCtrlMidiNoteOn ? 0x90 : 0x80) | ch), dataByte(n, 1, out[1]),
                 dataByte(n, 2, out[2])});
            break;
        case kCtrlMidiNoteOnOff: {
            // Note and velocity are taken once and used in both messages, so the note-off always
            // matches its note-on. "1, 60, 100" gives 90 3C 64 80 3C 64 in hex.
            const std::uint8_t note = dataByte(n, 1, out[1]), velocity = dataByte(n, 2, out[2]);
            put({std::uint8_t(0x90 | ch), note, velocity, std::uint8_t(0x80 | ch), note, velocity});
            break;
        }
        case kCtrlMidiBank:
            // In MIDI, controllers 0 and 32 (0x20) select the bank's coarse and fine part. The
            // coarse part is sent as 0, so the bank runs from 0 to 127: "2, 5" gives B1 00 00 B1
            // 20 05 in hex.
            put({std::uint8_t(0xB0 | ch), 0, 0, std::uint8_t(0xB0 | ch), 0x20, dataByte(n, 1, out[5])});
            break;
        case kCtrlMidiBankProgram: {
            const std::uint8_t bank = dataByte(n, 1, out[5]), program = dataByte(n, 2, out[7]);
            put({std::uint8_t(0xB0 | ch), 0, 0, std::uint8_t(0xB0 | ch), 0x20, bank, std::uint8_t(0xC0 | ch), program});
            break;
        }
        // A command without parameters succeeds and changes neither bytes nor length.
        default: return 0;
    }
    // Copies the whole array, not just count bytes, so what lies beyond the new length keeps its
    // old contents. Readers have to go by the length.
    std::memcpy(bytes, out, sizeof out);
    *length = count;
    return 0;
}

void FormatCtrlTrackLine(const CtrlTrackEntry& e, char* out) {
    static const char* const kPrefix[4] = {"- - -  ", "@   ", ">     ", "<>  "};
    // Room for 42 characters and the terminator, which keeps the name column narrow. Both forms of
    // the trigger text below hold exactly two tabs, or position and parameters would slip into
    // other columns on lines without a note.
    char name[43];
    std::snprintf(name, sizeof name, "%.42s", e.name);
    char trigger[24];
    if (e.triggerNote >= 0) {
        char note[8];
        FormatCtrlNoteName(noteOf(e.triggerNote), note);
        std::snprintf(trigger, sizeof trigger, "%s%s", note, e.noteOffTrigger == 1 ? "\t[Off]\t" : "\t[On]\t");
    } else {
        std::snprintf(trigger, sizeof trigger, "%s\t\t", kNoNote);
    }
    char position[32];
    FormatPositionText(e.position, position);
    char params[256];
    FormatCtrlTrackParams(e.command, e.paramLength, e.params, params);
    std::snprintf(out, 512, "%s%s\t%s%s\t%s", kPrefix[CtrlTrackCommandGroup(e.command)], name, trigger, position,
                  params);
}

void FillCtrlTrackList(std::int32_t index) {
    const plat::WindowH list = listOf();
    if (list == 0 || ctrlTrackTable == nullptr) return;
    char line[512];
    // Adds the line of one entry that is already in the table, while the list still lacks it. A
    // list line and a table index are the same number throughout, so the entry must be inserted in
    // the table first.
    if (index >= 0) {
        if (index >= ctrlTrackCount) return;
        FormatCtrlTrackLine(ctrlTrackTable[index], line);
        plat::sendMessage(list, plat::kListInsertString, plat::WParam(index), reinterpret_cast<plat::LParam>(line));
        return;
    }
    // Drawing is off while the list is emptied and refilled, so it does not repaint for each line;
    // it has to be switched on again below.
    plat::sendMessage(list, plat::kMsgSetRedraw, 0, 0);
    plat::sendMessage(list, plat::kListResetContent, 0, 0);
    for (std::int32_t i = 0; i < ctrlTrackCount; ++i) {
        FormatCtrlTrackLine(ctrlTrackTable[i], line);
        plat::sendMessage(list, plat::kListAddString, 0, reinterpret_cast<plat::LParam>(line));
    }
    // This line's number equals ctrlTrackCount and it stands for no entry. Code that takes a
    // selected line as an index therefore checks it against the count.
    plat::sendMessage(list, plat::kListAddString, 0, reinterpret_cast<plat::LParam>(kEndLine));
    plat::sendMessage(list, plat::kMsgSetRedraw, 1, 0);
    // The reset dropped the selection. If the old line were remembered, SelectCtrlTrackEntriesAt
    // could take it for still selected and do nothing.
    lastSelectedLine = -1;
}

void BuildCtrlTrackTriggers() {
    // The result is built locally and then stored one value per note, so a reader on another
    // thread never meets a note briefly cleared to -1 while its entry still exists. Different
    // notes may be seen old and new side by side.
    std::int32_t entry[128], off[128];
    std::fill(std::begin(entry), std::end(entry), -1);
    std::fill(std::begin(off), std::end(off), -1);
    for (std::int32_t i = 0; ctrlTrackTable != nullptr && i < ctrlTrackCount; ++i) {
        const CtrlTrackEntry& e = ctrlTrackTable[i];
        if (e.triggerNote < 0) continue;
        const std::int32_t note = noteOf(e.triggerNote);
        // When entries share a note the later one replaces the earlier, so the note leads to the
        // entry furthest along the timeline.
        entry[note] = i;
        if (e.noteOffTrigger == 1) off[note] = 1;
    }
    for (std::int32_t n = 0; n < 128; ++n) {
        ctrlNoteEntry[n].store(entry[n], std::memory_order_relaxed);
        ctrlNoteOffFlag[n].store(off[n], std::memory_order_relaxed);
    }
}

void SortCtrlTrackEntries() {
    std::lock_guard<plat::Lock> hold(editDataLock);
    // An insertion sort, cheap on a table that is nearly in order. The strict comparison keeps
    // entries with equal positions in their former order. It takes editDataLock itself, so the
    // callers here release it first, and the end record, outside the count, is not moved.
    for (std::int32_t i = 1; i < ctrlTrackCount; ++i) {
        const CtrlTrackEntry e = ctrlTrackTable[i];
        std::int32_t j = i;
        while (j > 0 && ctrlTrackTable[j - 1].position > e.position) {
            ctrlTrackTable[j] = ctrlTrackTable[j - 1];
            --j;
        }
        ctrlTrackTable[j] = e;
    }
}

void ShowCtrlTrackCommandMenu() {
    const plat::MenuH menu = plat::createPopupMenu();
    std::int32_t items = 0;
    std::int32_t group = 0;
    for (const CtrlTrackCommandInfo& info : kCommands) {
        const std::int32_t g = CtrlTrackCommandGroup(info.id);
        // Relies on kCommands being listed group by group; a command out of place would bring
        // extra separators. Starting from group 0 keeps a separator off the top of the menu.
        if (g != group) {
            plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
            group = g;
        }
        rebuildMenuColumns(menu, items, plat::kMenuString, kCommandMenuBase + info.id, info.menuText);
    }
    const std::int32_t id = trackMenu(menu, 2);
    if (id >= kCommandMenuBase) AddCtrlTrackEntry(id - kCommandMenuBase, 0);
}

void AddCtrlTrackEntry(std::int32_t command, std::int32_t noPrompt) {
    const CtrlTrackCommandInfo* info = FindCtrlTrackCommand(command);
    if (info == nullptr || !growFor(1)) return;
    // Read once, before the window opens, so the entry goes to the position shown in the window
    // even if the cursor moves meanwhile.
    const std::uint32_t position = mtCursor.cursor;
    FormatPositionText(position, ctrlEntryPopup.positionText);
    copyText(ctrlEntryPopup.title, sizeof ctrlEntryPopup.title, "Enter Control Track Cmd Information...");
    copyText(ctrlEntryPopup.name, sizeof ctrlEntryPopup.name, entryNameOf(*info));
    setPopupCommand(*info);
    setPopupNote(-1, 0);
    std::memset(ctrlEntryPopup.params, 0, sizeof ctrlEntryPopup.params);
    std::memcpy(ctrlEntryPopup.params, info->defaults, std::size_t(info->defaultLength));
    ctrlEntryPopup.paramLength = info->defaultLength;
    // With noPrompt set the defaults just filled in are used as if they had been accepted.
    if (noPrompt == 0 && askPopup() != 0) return;

    CtrlTrackEntry e = freshEntry();
    copyText(e.name, sizeof e.name, ctrlEntryPopup.name);
    e.command = command;
    e.position = position;
    e.paramLength = clampedLength(ctrlEntryPopup.paramLength);
    std::memcpy(e.params, ctrlEntryPopup.params, sizeof e.params);
    e.reserved208 = 0;
    e.triggerNote = ctrlEntryPopup.triggerNote;
    e.noteOffTrigger = ctrlEntryPopup.triggerNote >= 0 ? ctrlEntryPopup.noteOff : -1;
    std::int32_t at = 0;
    {
        std::lock_guard<plat::Lock> hold(editDataLock);
        // The index is found and used under one lock, so it cannot go stale in between. It also
        // serves as the number of the line to add to the list.
        at = insertionIndex(position);
        insertAt(at, e);
    }
    FillCtrlTrackList(at);
    redrawAfterEdit(false);
    SelectCtrlTrackEntriesAt(position, -1);
    sessionModified = 1;
}

void ChangeCtrlTrackEntry() {
    const std::int32_t i = GetSingleListSelection(listOf());
    if (i < 0 || i >= ctrlTrackCount) return;
    const CtrlTrackEntry& e = ctrlTrackTable[i];
    const CtrlTrackCommandInfo* info = FindCtrlTrackCommand(e.command);
    FormatPositionText(e.position, ctrlEntryPopup.positionText);
    copyText(ctrlEntryPopup.title, sizeof ctrlEntryPopup.title, "Change Control Track Cmd Information...");
    copyText(ctrlEntryPopup.name, sizeof ctrlEntryPopup.name, e.name);
    if (info != nullptr) {
        setPopupCommand(*info);
    } else {
        ctrlEntryPopup.command = e.command;
        // A command missing from the table has no hint or field rules, so all the fields are
        // locked rather than left as the last entry had them.
        std::fill(std::begin(ctrlEntryPopup.disabled), std::end(ctrlEntryPopup.disabled), 1);
    }
    setPopupNote(e.triggerNote, e.noteOffTrigger);
    std::memcpy(ctrlEntryPopup.params, e.params, sizeof e.params);
    ctrlEntryPopup.paramLength = clampedLength(e.paramLength);
    if (askPopup() != 0) return;

    const plat::WindowH list = listOf();
    // Refilling the list scrolls it to the top and clears the selection, so the first visible line
    // is saved here and both are restored afterwards.
    const auto top = plat::sendMessage(list, plat::kListGetTopIndex, 0, 0);
    {
        std::lock_guard<plat::Lock> hold(editDataLock);
        // Command and position are not written back. The sort order therefore holds, and i still
        // names the same entry after the refill.
        CtrlTrackEntry& c = ctrlTrackTable[i];
        copyText(c.name, sizeof c.name, ctrlEntryPopup.name);
        c.paramLength = clampedLength(ctrlEntryPopup.paramLength);
        std::memcpy(c.params, ctrlEntryPopup.params, sizeof c.params);
        c.triggerNote = ctrlEntryPopup.triggerNote;
        c.noteOffTrigger = ctrlEntryPopup.triggerNote >= 0 ? ctrlEntryPopup.noteOff : -1;
    }
    FillCtrlTrackList(-1);
    plat::sendMessage(list, plat::kListSetTopIndex, plat::WParam(top), 0);
    plat::sendMessage(list, plat::kListSetSel, 1, plat::LParam(i));
    redrawAfterEdit(false);
    sessionModified = 1;
}

std::int32_t DeleteCtrlTrackEntry(std::int32_t index) {
    // Also refuses the end line, whose number equals the count. Nothing is redrawn here, so a
    // caller can delete several entries and refresh once.
    if (index < 0 || index >= ctrlTrackCount) return 1;
    std::lock_guard<plat::Lock> hold(editDataLock);
    removeRange(index, 1);
    return 0;
}

void DeleteSelectedCtrlTrackEntries() {
    std::vector<std::int32_t> lines;
    if (GetListSelections(listOf(), lines) <= 0) return;
    // The end line may be among them; it deletes nothing.
    if (std::none_of(lines.begin(), lines.end(), [](std::int32_t l) { return l < ctrlTrackCount; })) return;
    setUndoLabel("_Delete-Ctrl-Track-Entry(s)");
    for (auto l = lines.rbegin(); l != lines.rend(); ++l) DeleteCtrlTrackEntry(*l);
    redrawAfterEdit(true);
    SelectCtrlTrackEntriesAt(mtCursor.cursor, -1);
    sessionModified = 1;
}

std::int32_t RemoveCtrlTrackEntriesInRange(std::int32_t command, std::uint32_t from, std::uint32_t to) {
    if (ctrlTrackTable == nullptr) return 1;
    std::lock_guard<plat::Lock> hold(editDataLock);
    // Packs the kept entries towards the front in one pass; kept never passes i, so nothing is
    // overwritten before it is read. Both ends of the range count as inside, and command -1
    // matches any command.
    std::int32_t kept = 0;
    for (std::int32_t i = 0; i < ctrlTrackCount; ++i) {
        const CtrlTrackEntry& e = ctrlTrackTable[i];
        const bool gone = e.position >= from && e.position <= to && (command == -1 || e.command == command);
        if (gone) continue;
        if (kept != i) ctrlTrackTable[kept] = e;
        ++kept;
    }
    const bool removed = kept != ctrlTrackCount;
    if (removed) {
        ctrlTrackCount = kept;
        // The packing does not carry the end record along, and this slot still holds an old entry,
        // so the record is written afresh.
        fillEndRecord(ctrlTrackTable[kept]);
    }
    return removed ? 0 : 1;
}

std::int32_t ShiftCtrlTrackEntries(std::int32_t command, std::uint32_t from, std::uint32_t to, std::uint32_t distance,
                                   std::int32_t backwards, std::int32_t copy) {
    if (ctrlTrackTable == nullptr) return 1;
    const auto matches = [&](const CtrlTrackEntry& e) {
        return e.position >= from && e.position <= to && (command == -1 || e.command == command);
    };
    // Positions stay on the timeline: a shift never wraps past 0 or its end.
    const auto shifted = [&](std::uint32_t p) {
        // Computed in signed 64 bits, so going below 0 shows as negative instead of wrapping:
        // position 100 moved back by 300 gives -200 and is held at 0.
        const std::int64_t q = std::int64_t(p) + (backwards ? -std::int64_t(distance) : std::int64_t(distance));
        return std::uint32_t(std::clamp<std::int64_t>(q, 0, kTimelineEnd));
    };
    std::int32_t changed = 0;
    if (copy == 0) {
        {
            std::lock_guard<plat::Lock> hold(editDataLock);
            for (std::int32_t i = 0; i < ctrlTrackCount; ++i) {
                if (!matches(ctrlTrackTable[i])) continue;
                ctrlTrackTable[i].position = shifted(ctrlTrackTable[i].position);
                ++changed;
            }
        }
        if (changed > 0) SortCtrlTrackEntries();
        return changed > 0 ? 0 : 1;
    }
    // The copies are collected before the table is touched: the scan can't meet its own copies,
    // and growFor needs their number.
    std::vector<CtrlTrackEntry> copies;
    for (std::int32_t i = 0; i < ctrlTrackCount; ++i) {
        if (!matches(ctrlTrackTable[i])) continue;
        CtrlTrackEntry c = ctrlTrackTable[i];
        c.position = shifted(c.position);
        // A copy gives up its trigger. Otherwise it could take the note away from the original,
        // since the last entry with a note wins.
        c.triggerNote = -1;
        c.noteOffTrigger = -1;
        copies.push_back(c);
    }
    if (copies.empty()) return 1;
    if (!growFor(std::int32_t(copies.size()))) return 1;
    {
        std::lock_guard<plat::Lock> hold(editDataLock);
        // Opens one gap for the whole block, end record included. The order may be wrong for a
        // moment, for instance copies at 50 and 90 in front of an existing entry at 60, and the
        // sort below settles it.
        const std::int32_t at = insertionIndex(shifted(from));
        std::memmove(&ctrlTrackTable[at + std::int32_t(copies.size())], &ctrlTrackTable[at],
                     std::size_t(ctrlTrackCount + 1 - at) * sizeof(CtrlTrackEntry));
        std::copy(copies.begin(), copies.end(), &ctrlTrackTable[at]);
        ctrlTrackCount += std::int32_t(copies.size());
    }
    SortCtrlTrackEntries();
    return 0;
}

void ClearMarkedCtrlTrackEntries() {
    if (!engineStopped() || !hotIsControlTrack() || mtMarks.markBegin >= mtMarks.markEnd) return;
    setUndoLabel("_Clear-Marked-Control-Entries");
    if (RemoveCtrlTrackEntriesInRange(-1, mtMarks.markBegin, mtMarks.markEnd) != 0) return;
    afterBlockEdit();
}

void MoveMarkedCtrlTrackEntriesToCursor(std::int32_t copy, std::int32_t toEnd) {
    if (!engineStopped() || !hotIsControlTrack() || mtMarks.markBegin >= mtMarks.markEnd) return;
    const std::uint32_t cursor = mtCursor.cursor, begin = mtMarks.markBegin, end = mtMarks.markEnd;
    std::uint32_t distance = 0;
    std::int32_t backwards = 0;
    // The block's begin goes to the cursor. With the cursor at 500 and the begin at 800 it moves
    // back by 300.
    if (toEnd == 0) {
        backwards = cursor < begin ? 1 : 0;
        distance = backwards ? begin - cursor : cursor - begin;
    } else if (cursor < end) {
        backwards = 1;
        // Here the block's end goes to the cursor, but no further back than the begin allows. With
        // marks 100 to 900 and the cursor at 300 the distance is min(600, 100) = 100, so the block
        // ends at 800 and keeps its spacing instead of being squeezed against 0.
        distance = std::min(end - cursor, begin);
    } else {
        distance = cursor - end;
    }
    if (distance == 0) return;
    setUndoLabel("_Move/Copy-Control-Entries");
    if (ShiftCtrlTrackEntries(-1, begin, end, distance, backwards, copy) != 0) return;
    const auto move = [&](std::uint32_t p) {
        // Keeps to the same limits as ShiftCtrlTrackEntries, 0 and kTimelineEnd, so the marks
        // still enclose the moved entries. Both branches avoid 32-bit wrap-around.
        return backwards ? p - std::min(p, distance) : std::uint32_t(std::min<std::uint64_t>(std::uint64_t(p) + distance, kTimelineEnd));
    };
    mtMarks.markBegin = move(begin);
    mtMarks.markEnd = move(end);
    afterBlockEdit();
    DrawMarkedAreaAndNotify(1);
}

void SelectCtrlTrackEntriesAt(std::uint32_t position, std::int32_t start) {
    const plat::WindowH list = listOf();
    if (ctrlTrackTable == nullptr) return;
    // A negative start searches from the first entry and selects even if the line is the one
    // chosen last. Any other start resumes the scan at that line.
    if (start < 0) {
        lastSelectedLine = -1;
        start = 0;
    }
    std::int32_t found = -1;
    // Ends at the last entry at or before the position, which needs a sorted table. With none
    // there, the present selection is left alone.
    for (std::int32_t i = start; i < ctrlTrackCount && ctrlTrackTable[i].position <= position; ++i) found = i;
    if (found < 0 || found == lastSelectedLine) return;
    lastSelectedLine = found;
    if (list == 0) return;
    plat::sendMessage(list, plat::kListSetSel, 0, plat::LParam(-1));
    plat::sendMessage(list, plat::kListSetSel, 1, plat::LParam(found));
    plat::sendMessage(list, plat::kListSetTopIndex, plat::WParam(found), 0);
    for (std::int32_t i = found - 1; i >= 0 && ctrlTrackTable[i].position == ctrlTrackTable[found].position; --i)
        plat::sendMessage(list, plat::kListSetSel, 1, plat::LParam(i));
}

void SelectCtrlTrackListItem(std::int32_t index) {
    const plat::WindowH list = listOf();
    if (list == 0) return;
    plat::sendMessage(list, plat::kListSetSel, 0, plat::LParam(-1));
    plat::sendMessage(list, plat::kListSetSel, 1, plat::LParam(index));
}

void JumpToAdjacentCtrlTrackEntry(std::int32_t previous) {
    const std::uint32_t cursor = mtCursor.cursor;
    std::int32_t found = -1;
    for (std::int32_t i = 0; ctrlTrackTable != nullptr && i < ctrlTrackCount; ++i) {
        const std::uint32_t p = ctrlTrackTable[i].position;
        // Both comparisons are strict, so an entry right at the cursor is passed over and repeated
        // jumps make progress. With 10, 20, 20, 30 and the cursor at 20, the next is 30 and the
        // previous 10. The backward search keeps the last match, the forward one stops at the
        // first.
        if (previous != 0 && p < cursor) found = i;
        if (previous == 0 && p > cursor) {
            found = i;
            break;
        }
    }
    if (found < 0) return;
    mtCursor.cursor = mtCursor.playStart = ctrlTrackTable[found].position;
    UpdateMtCursor();
    ShowPosition(mtCursor.cursor, sessionSampleRate, 1, 0, 0);
    RefreshAutomationState(mtCursor.cursor, 0);
    SelectCtrlTrackEntriesAt(mtCursor.cursor, -1);
}

void LocateToSelectedCtrlTrackEntry(std::int32_t extendMarks) {
    std::vector<std::int32_t> lines;
    const plat::WindowH list = listOf();
    if (list == 0) return;
    const auto count = std::int32_t(plat::sendMessage(list, plat::kListGetSelCount, 0, 0));
    if (count <= 0) return;
    lines.resize(std::size_t(count));
    plat::sendMessage(list, plat::kListGetSelItems, plat::WParam(count), reinterpret_cast<plat::LParam>(lines.data()));
    const std::int32_t i = lines.front();
    if (i < 0 || i >= ctrlTrackCount) return;
    const CtrlTrackEntry& e = ctrlTrackTable[i];
    const std::int32_t state = engineState.load(std::memory_order_relaxed);
    if (!engineStopped() && state == kEngineMtPlay) {
        // A cue restarts play there; another entry is only located.
        const bool cue = e.command >= kCtrlCueLocation && e.command <= kCtrlCueTriggerPlay;
        const auto at = std::int32_t(e.position);
        // During play the cursor is not set here. The engine is stopped first and the locate or
        // restart is handed over as the step to follow, with the position passed by value.
        StopEngineThen(kStopEndOfPlay, cue ? RestartPlayAt(at) : AfterStop{kAfterStopLocate, {at}});
        return;
    }
    if (!engineStopped() && state != kEngineLiveInput) return;
    // Has to come before the cursor moves: the old cursor becomes the begin mark and the entry's
    // position the end mark.
    if (extendMarks != 0) mtMarks.markBegin = mtCursor.cursor;
    mtCursor.cursor = mtCursor.playStart = e.position;
    // Records the user's own choice, so a later search that resumes and finds this line does not
    // select and scroll again.
    lastSelectedLine = i;
    UpdateMtCursor();
    ShowPosition(mtCursor.cursor, sessionSampleRate, 1, 0, 0);
    RefreshAutomationState(mtCursor.cursor, 0);
    if (extendMarks != 0) {
        mtMarks.markEnd = mtCursor.cursor;
        DrawMarkedAreaAndNotify(1);
        ShowMarkedLength(sessionSampleRate, 1, 1, 0);
    }
}

void ShowCustomCtrlMenu() {
    const plat::MenuH menu = plat::createPopupMenu();
    plat::appendMenu(menu, plat::kMenuString, 1000, "Add Current Selection To Custom List");
    plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
    // Works as a hint: no branch below handles id 1002, so choosing it does nothing.
    plat::appendMenu(menu, plat::kMenuString, 1002, "Select Item With Shift-Key To Remove From Custom List");
    std::int32_t items = 0;
    if (customCtrlCount > 0) {
        plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
        for (std::int32_t i = 0; i < customCtrlCount; ++i) {
            char name[129];
            std::snprintf(name, sizeof name, "%.127s", customCtrlTable[i].name);
            rebuildMenuColumns(menu, items, plat::kMenuString, kCommandMenuBase + i, name);
        }
    }
    const std::int32_t id = trackMenu(menu, 2);
    if (id == 1000) {
        AddSelectionToCustomList();
    } else if (id >= kCommandMenuBase && id - kCommandMenuBase < customCtrlCount) {
        // A negative key state means the key is down, so Shift held at the moment of choosing
        // removes the item instead of inserting it.
        if (plat::getKeyState(plat::kVkShift) < 0) RemoveCustomCtrlEntry(id - kCommandMenuBase);
        else InsertCustomCtrlEntry(id - kCommandMenuBase);
    }
}

void AddSelectionToCustomList() {
    const std::int32_t i = GetSingleListSelection(listOf());
    if (i < 0 || i >= ctrlTrackCount) return;
    if (GrowCustomCtrlTable(std::uint32_t(customCtrlCount + 1)) != 0 || customCtrlTable == nullptr) {
        ShowWarning(kTableFull);
        return;
    }
    // Copies the whole record, position included; InsertCustomCtrlEntry ignores that position and
    // uses the cursor. The grown table has to hold the new entry and the end record behind it.
    customCtrlTable[customCtrlCount] = ctrlTrackTable[i];
    ++customCtrlCount;
    fillEndRecord(customCtrlTable[customCtrlCount]);
    WriteCustomCtrlFile();
}

void RemoveCustomCtrlEntry(std::int32_t index) {
    if (index < 0 || index >= customCtrlCount) return;
    // The count of records moved includes the end record: with 4 entries and index 1, entries 2
    // and 3 and the end record each move down by one.
    std::memmove(&customCtrlTable[index], &customCtrlTable[index + 1],
                 std::size_t(customCtrlCount - index) * sizeof(CtrlTrackEntry));
    --customCtrlCount;
    WriteCustomCtrlFile();
}

void InsertCustomCtrlEntry(std::int32_t index) {
    if (index < 0 || index >= customCtrlCount || !growFor(1)) return;
    const CtrlTrackEntry& c = customCtrlTable[index];
    // Starts from a fresh entry and copies chosen fields, so the stored position and reserved
    // values do not come along.
    CtrlTrackEntry e = freshEntry();
    copyText(e.name, sizeof e.name, c.name);
    e.command = c.command;
    e.paramLength = clampedLength(c.paramLength);
    std::memcpy(e.params, c.params, sizeof e.params);
    e.triggerNote = c.triggerNote < 0 ? -1 : c.triggerNote;
    e.noteOffTrigger = c.noteOffTrigger;
    insertAtCursor(e);
}

std::int32_t GetSingleListSelection(plat::WindowH list, std::int32_t quiet) {
    const auto count = list != 0 ? std::int32_t(plat::sendMessage(list, plat::kListGetSelCount, 0, 0)) : 0;
    if (count <= 0) {
        if (quiet == 0) ShowWarning("No Currently Selected Item(s)!");
        return -1;
    }
    if (count > 1) {
        if (quiet == 0) ShowWarning("Multiple Items Are Currently Selected!");
        return -1;
    }
    std::int32_t line = -1;
    // The line may be the end line, which is not an entry, so callers compare it with their own
    // count. Having none or several selected yields -1 instead, with a warning unless quiet is
    // set.
    plat::sendMessage(list, plat::kListGetSelItems, 1, reinterpret_cast<plat::LParam>(&line));
    return line;
}

std::int32_t GetListSelections(plat::WindowH list, std::vector<std::int32_t>& lines) {
    lines.clear();
    const auto count = list != 0 ? std::int32_t(plat::sendMessage(list, plat::kListGetSelCount, 0, 0)) : 0;
    if (count <= 0) {
        ShowWarning("No Currently Selected Item(s)!");
        return -1;
    }
    if (count > kCtrlListSelectionLimit)
        ShowWarning("Maximum Selection Limit Exceeded!\nOnly The First 5000 Items Will Be Used.");
    lines.resize(std::size_t(std::min(count, kCtrlListSelectionLimit)));
    const auto n = std::int32_t(plat::sendMessage(list, plat::kListGetSelItems, plat::WParam(lines.size()),
                                                  reinterpret_cast<plat::LParam>(lines.data())));
    // Trims the vector to what the list really returned; a negative error result gives an empty
    // vector instead of a huge size.
    lines.resize(std::size_t(std::max(n, 0)));
    // DeleteSelectedCtrlTrackEntries depends on this ascending order when it deletes from the
    // back.
    std::sort(lines.begin(), lines.end());
    return std::int32_t(lines.size());
}
