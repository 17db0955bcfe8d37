// The control track (timed commands along the timeline), show control (the cue
// list of sessions for live use) and the control track's serial MIDI port.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/view_management.h"
#include "platform/base/types.h"

// 248 bytes, little-endian, the same in memory, in the session and in the
// custom-control file.
struct CtrlTrackEntry {
    std::int32_t kind;            // 4; -1 the end record
    char name[128];
    std::int32_t command;         // CtrlTrackCommand
    std::uint32_t position;       // session samples
    std::int32_t paramLength;     // 0-64 (a file's value is clamped where used)
    std::uint8_t params[64];
    std::int32_t reserved208;     // 0
    std::int32_t triggerNote;     // -1 none (anything below -1 too), else 0-127
    std::int32_t noteOffTrigger;  // 1: the note's note-off triggers the entry
    std::int32_t reserved220[7];  // -1 each
};
static_assert(sizeof(CtrlTrackEntry) == 248);
static_assert(offsetof(CtrlTrackEntry, name) == 4);
static_assert(offsetof(CtrlTrackEntry, command) == 132);
static_assert(offsetof(CtrlTrackEntry, position) == 136);
static_assert(offsetof(CtrlTrackEntry, paramLength) == 140);
static_assert(offsetof(CtrlTrackEntry, params) == 144);
static_assert(offsetof(CtrlTrackEntry, reserved208) == 208);
static_assert(offsetof(CtrlTrackEntry, triggerNote) == 212);
static_assert(offsetof(CtrlTrackEntry, noteOffTrigger) == 216);
static_assert(offsetof(CtrlTrackEntry, reserved220) == 220);

inline constexpr std::int32_t kCtrlEntryKind = 4;
inline constexpr std::int32_t kCtrlParamBytes = 64;
inline constexpr std::int32_t kCtrlListSelectionLimit = 5000;

enum CtrlTrackCommand : std::int32_t {
    kCtrlStop = 0,
    kCtrlStopPreload = 1,
    kCtrlStopCueNext = 2,
    kCtrlStopCueNextPreload = 3,
    kCtrlStopCueNextLive = 4,
    kCtrlStopCueNextPlay = 5,
    kCtrlCueLocation = 20,
    kCtrlCueTriggerPreload = 21,
    kCtrlCueTriggerPlay = 22,
    kCtrlCueBeginningPlay = 23,
    kCtrlCueWaitForTime = 24,
    kCtrlMidiProgram = 100,
    kCtrlMidiNoteOn = 101,
    kCtrlMidiNoteOff = 102,
    kCtrlMidiNoteOnOff = 103,
    kCtrlMidiHex = 104,
    kCtrlMidiDec = 105,
    kCtrlMidiBank = 106,
    kCtrlMidiBankProgram = 107,
    kCtrlMidiAscii = 108,
    kCtrlLinkRecallScene = 200,
    kCtrlLinkRecallByName = 201,
};

// What the command menu, the popup and the list know of each command.
struct CtrlTrackCommandInfo {
    std::int32_t id;
    const char* menuText;
    const char* entryName;
    const char* hint;  // "" none
    std::int32_t defaultLength;
    std::uint8_t defaults[8];
};
// 0 for an id the table does not hold.
const CtrlTrackCommandInfo* FindCtrlTrackCommand(std::int32_t command);
inline constexpr std::int32_t kCtrlTrackCommandCount = 22;
// Group by id: 0 stop, 1 cue, 2 MIDI, 3 console link.
std::int32_t CtrlTrackCommandGroup(std::int32_t command);

// 440 bytes, the record of the ".shw" file too; an unused record is all -1.
struct ShowCtrlEntry {
    std::int32_t kind;           // 9; -1 the end record
    char sessionPath[256];
    char name[128];
    std::int32_t continueMode;   // ShowCtrlContinueMode; outside 0-3 runs as "No"
    std::int32_t triggerNote;    // 0-127, -1 none
    std::int32_t noteOff;        // 1: the entry starts on the note's note-off
    std::int32_t reserved[10];   // -1 each
};
static_assert(sizeof(ShowCtrlEntry) == 440);
static_assert(offsetof(ShowCtrlEntry, sessionPath) == 4);
static_assert(offsetof(ShowCtrlEntry, name) == 260);
static_assert(offsetof(ShowCtrlEntry, continueMode) == 388);
static_assert(offsetof(ShowCtrlEntry, triggerNote) == 392);
static_assert(offsetof(ShowCtrlEntry, noteOff) == 396);
static_assert(offsetof(ShowCtrlEntry, reserved) == 400);

inline constexpr std::int32_t kShowCtrlEntryKind = 9;
enum ShowCtrlContinueMode : std::int32_t { kShowNo = 0, kShowYes = 1, kShowPreload = 2, kShowWait = 3 };

// Kept in the ".shw" file's header.
struct ShowCtrlSettings {
    std::int32_t midiChannel = 0;  // 0-15
    std::int32_t triggerActive = 0;
    std::int32_t fileLocked = 0;
    std::int32_t playNote = -1;
    std::int32_t stopNote = -1;
    std::int32_t prevNote = -1;
    std::int32_t nextNote = -1;
    std::int32_t fadeMs = 2000;  // 1-10000
};
extern ShowCtrlSettings showCtrlSettings;
extern char showCtrlFilePath[260];  // empty when no file is open
extern char lastShowCtrlFolder[260];
extern std::int32_t showCtrlModified;
extern std::int32_t showContinueModeNow;
extern std::atomic<std::int32_t> showLastMidiNote;
// Per note the entry it starts (-1 none), and 1 where that entry starts on the
// note-off; rebuilt on the user-interface thread while the MIDI thread reads.
extern std::atomic<std::int32_t> showNoteEntry[128];
extern std::atomic<std::int32_t> showNoteOff[128];
extern std::atomic<std::int32_t> showNoteMenuOpen;

struct ShowCtrlPopupState {
    char title[64] = {};
    char name[128] = {};
    char sessionPath[260] = {};
    std::int32_t continueMode = 1;
    std::int32_t triggerNote = -1;
    std::int32_t noteOff = 0;
    std::int32_t sessionFixed = 0;  // adding: the session is the one just opened
};
extern ShowCtrlPopupState showCtrlPopup;

void BuildShowCtrlTriggers();
// The file's bytes into the table and settings: 0 taken; 1 after its message, nothing taken.
std::int32_t ReadShowCtrlImage(const std::uint8_t* data, std::uint64_t size);
// The whole file into out (at least 280 + (count + 1) * 440 bytes); its length.
std::uint32_t BuildShowCtrlImage(std::uint8_t* out);
// path null asks; 0 written.
std::int32_t WriteShowCtrlFile(const char* path, std::int32_t adopt, std::int32_t x, std::int32_t y);
void GoShowCtrlEntry(std::int32_t preload, std::int32_t item);
void StopShowCtrl();
// After the main window ran a play request: a show whose play did not start is over.
void CheckShowCtrlPlayStarted();
// The engine's stop ends a fade: the lamp steady again.
void EndShowCtrlFade();
std::int32_t OnShowCtrlNoteOn(std::int32_t channel, std::int32_t note, std::int32_t velocity);
std::int32_t OnShowCtrlNoteOff(std::int32_t channel, std::int32_t note, std::int32_t velocity);
// MsgShowCtrlNote: kind 1 a note show control takes, 0 one it does not, 2 a note-off.
void HandleShowCtrlNote(std::int32_t note, std::int32_t kind);
void AddShowCtrlEntry();
void EditShowCtrlEntry();
void MoveShowCtrlEntry(std::int32_t up);
void DeleteShowCtrlEntries();
void LoadSelectedShowCtrlSession();
void SetShowCtrlMidiChannel();
void SetShowCtrlFadeTime();
void PickShowCtrlGlobalNote(std::int32_t which);
void MirrorShowCtrlGo(std::int32_t item);
void MirrorShowCtrlNext(std::int32_t item);
void MirrorShowCtrlStopped();
// The host hands its show to the remotes (target as SendHostMessage's).
void SendShowCtrlFileToRemotes(std::int32_t target);
// The view.
void FillShowCtrlList();
void SelectShowCtrlLine(std::int32_t index);
// "[End Of List]", where Ins appends.
void SelectShowCtrlEndLine();
// The one selected line (the first when several), -1 none.
std::int32_t ShowCtrlSelectedLine();
void DrawShowCtrlLamp();
void ShowShowCtrlNoteInBar(std::int32_t note);
// 0 Ok, 1 cancelled or already open.
std::int32_t RunShowCtrlEntryWindow(std::int32_t x, std::int32_t y);
// The note menu: 0-127 a note, 128 "Last Midi Input", 129 "None", -1 nothing chosen.
std::int32_t PickShowCtrlTriggerNote(plat::WindowH owner, std::int32_t current);
void ToggleShowCtrlViewOwner();
bool ShowCtrlViewDetached();

extern CtrlTrackEntry* ctrlTrackTable;
extern std::int32_t ctrlTrackCount;
extern CtrlTrackEntry* customCtrlTable;
extern std::int32_t customCtrlCount;
extern ShowCtrlEntry* showCtrlTable;
extern std::int32_t showCtrlCount;

// Kept in the session header.
struct CtrlTrackMidiSettings {
    std::int32_t receiveChannel;  // 0-15
    std::int32_t playNote;        // -1 none
    std::int32_t stopNote;
    std::int32_t triggerActive;
};
extern CtrlTrackMidiSettings ctrlTrackMidiSettings;

// For each note the index of the last entry it triggers (-1 none), and 1 where
// that entry triggers on the note-off. Rebuilt on the user-interface thread
// while the MIDI-control-in thread reads them.
extern std::atomic<std::int32_t> ctrlNoteEntry[128];
extern std::atomic<std::int32_t> ctrlNoteOffFlag[128];

// The entry popup's fields, filled by the add and change commands.
enum CtrlEntryField : std::int32_t {
    kCtrlFieldName = 0,
    kCtrlFieldParams = 1,
    kCtrlFieldHint = 2,
    kCtrlFieldCommand = 3,
    kCtrlFieldPosition = 4,
    kCtrlFieldNote = 5,
    kCtrlFieldNoteOff = 6,
};
struct CtrlEntryPopupState {
    char title[64] = {};
    char name[128] = {};
    std::int32_t command = 0;
    char commandCaption[64] = {};
    char positionText[32] = {};
    std::int32_t paramLength = 0;
    std::uint8_t params[kCtrlParamBytes] = {};
    char hint[64] = {};
    std::int32_t triggerNote = -1;
    char noteName[8] = {};
    std::int32_t noteOff = 0;
    char noteOffText[12] = {};
    std::int32_t disabled[7] = {};
};
extern CtrlEntryPopupState ctrlEntryPopup;
extern char ctrlCueBaseName[128];
extern std::atomic<std::int32_t> ctrlOutputBypass;  // read by the transport-clock thread

// 0 Ok, 1 cancelled.
std::int32_t RunCtrlTrackEntryWindow(plat::WindowH parent, std::int32_t x, std::int32_t y);
// Where a field's text is drawn, in the popup's client area.
plat::Rect CtrlTrackEntryFieldBox(std::int32_t field);
void ShowCtrlTrackCommandMenu();
void ChangeCtrlTrackEntry();
// 0 deleted; 1 for the end line or an index out of range.
std::int32_t DeleteCtrlTrackEntry(std::int32_t index);
// 0 when any was removed, else 1; command -1 any.
std::int32_t RemoveCtrlTrackEntriesInRange(std::int32_t command, std::uint32_t from, std::uint32_t to);
void SelectCtrlTrackListItem(std::int32_t index);
void LocateToSelectedCtrlTrackEntry(std::int32_t extendMarks);
void ShowCustomCtrlMenu();
void AddSelectionToCustomList();
void RemoveCustomCtrlEntry(std::int32_t index);
void InsertCustomCtrlEntry(std::int32_t index);
// out holds 256; a length outside 0-64 is clamped.
void FormatCtrlTrackParams(std::int32_t command, std::int32_t length, const std::uint8_t* bytes, char* out);
// 0 parsed; 1 "Incorrect Format!" shown and bytes and length unchanged.
std::int32_t ParseCtrlTrackParams(const char* text, std::int32_t command, std::uint8_t* bytes,
                                  std::int32_t* length);
// "C5  ": the name padded to four characters; above 127 counts as 127.
void FormatCtrlNoteName(std::int32_t note, char* out);
// One list line of the Control Track view; out holds 512.
void FormatCtrlTrackLine(const CtrlTrackEntry& entry, char* out);

// The last note-on the control-in port gave on the trigger channel; -1 none.
extern std::atomic<std::int32_t> ctrlLastMidiNote;
void ShowCtrlTrackOptionsMenu();
void AskCtrlTriggerChannel();
void PickCtrlPlayNote();
void PickCtrlStopNote();
void AskCueBaseName();
void ToggleCtrlTrackViewOwner();
// True while the view has no owner (topmost, the main window minimised).
bool CtrlTrackViewDetached();
// The note menu at the mouse: the notes used greyed, current checked; 0-127 a
// note, 128 "Last Midi Input", 129 "None", -1 nothing chosen. menuOpen is set meanwhile.
std::int32_t RunTriggerNoteMenu(plat::WindowH owner, std::int32_t current, bool (*used)(std::int32_t),
                               std::atomic<std::int32_t>& menuOpen);
std::int32_t PickCtrlTrackTriggerNote(plat::WindowH owner, std::int32_t current);
void AskCtrlTrackEntryName();
void AskCtrlTrackEntryParams();
void PickCtrlTrackEntryNote();
void ToggleCtrlTrackEntryNoteOff();
// The entries' marks in the MultiTrack's control row; with blit also on the window.
void DrawCtrlTrackRow(std::int32_t blit);
// Mouse down or move on the control row: 1 when the block drag took it.
std::int32_t DragMarkedCtrlTrackEntries();
void DropMarkedCtrlTrackEntries();

// Play: the entry due next, and whether a stop command ended the play.
extern std::atomic<std::uint32_t> ctrlNextDuePosition;  // 0xFFFFFFFF none
extern std::atomic<std::int32_t> ctrlTrackStopped;
// 1 while the note menu is open: incoming notes are only shown in the bar.
extern std::atomic<std::int32_t> ctrlNoteMenuOpen;
void ShowCtrlTrackNoteInBar(std::int32_t note);
// The control-in thread's note triggers: 1 when the note was taken.
std::int32_t OnCtrlTrackNoteOn(std::int32_t channel, std::int32_t note, std::int32_t velocity);
std::int32_t OnCtrlTrackNoteOff(std::int32_t channel, std::int32_t note, std::int32_t velocity);
// What the other threads post to the user-interface thread (MsgCtrlTrack).
void HandleCtrlTrackMessage(std::int32_t what, std::int32_t value);
void TriggerCtrlTrackEntry(std::int32_t index, std::int32_t noteOffTrigger);
void ApplyCommPortSettings();
// The wait window until the local time reads target ("14:30:00"): 1 reached,
// 0 ended by Esc.
std::int32_t WaitForTimeText(const char* target);

// The list's one selected line, or -1 after "No Currently Selected Item(s)!"
// or "Multiple Items Are Currently Selected!" (neither shown when quiet).
std::int32_t GetSingleListSelection(plat::WindowH list, std::int32_t quiet = 0);
// The selected lines ascending, at most 5000 (after a warning when more);
// -1 after "No Currently Selected Item(s)!" when none.
std::int32_t GetListSelections(plat::WindowH list, std::vector<std::int32_t>& lines);

void RescaleCtrlTrackPositions(std::uint32_t from, std::uint32_t to);
void FillCtrlTrackList(std::int32_t entry);
void BuildCtrlTrackTriggers();
void SortCtrlTrackEntries();
void SelectCtrlTrackEntriesAt(std::uint32_t position, std::int32_t flag);
// 0 when an entry moved or was copied, 1 otherwise.
std::int32_t ShiftCtrlTrackEntries(std::int32_t filter, std::uint32_t from, std::uint32_t to,
                                   std::uint32_t distance, std::int32_t earlier, std::int32_t copy);
void ClearMarkedCtrlTrackEntries();
void RunDueCtrlTrackEntries(std::uint32_t position);
void CueCtrlTrackFrom(std::uint32_t position);
void WaitForTimeOfDay(std::int32_t time);
void AddCtrlTrackEntry(std::int32_t command, std::int32_t flag);
void DeleteSelectedCtrlTrackEntries();
void JumpToAdjacentCtrlTrackEntry(std::int32_t previous);
void MoveMarkedCtrlTrackEntriesToCursor(std::int32_t copy, std::int32_t toEnd);

// Zones: Control Track Built-In, Custom, Link, Options; Show Control Options.
extern ListViewState ctrlTrackView;
extern ListViewState showCtrlView;
extern plat::Rect showCtrlRunLampRect;
// The button-bar zones, relative to (0, titleBarHeight): the Control Track's
// command, custom, hot-track and options buttons, and the Show Control's menu button.
extern const plat::Rect (&ctrlTrackBarZones)[4];
extern const plat::Rect& showCtrlMenuZone;
extern std::int32_t showRunning;
extern std::int32_t remoteShowRunning;
extern std::atomic<std::int32_t> showFadeActive;  // the blink thread reads it

std::int32_t CreateCtrlTrackView(plat::WindowH owner);
std::int32_t CreateShowCtrlView(plat::WindowH owner);
void DestroyCtrlTrackView();
void DestroyShowCtrlView();
void LayoutCtrlTrackView();
void LayoutShowCtrlView();
void DrawCtrlTrackTitle();
void DrawShowCtrlTitle(std::int32_t full);
void CloseCtrlTrackEntryWindow();
void ShowCtrlTrackView();
void HideCtrlTrackView();
void RaiseShowCtrlView();
std::int32_t ReadShowCtrlFile(const char* path);
// 0 closed; 1 cancelled (the save question) or a save that failed.
std::int32_t CloseShowCtrlFile();
void TriggerShowCtrlEntry(std::int32_t entry, std::int32_t value);
void FadeOutShowCtrl();
void DrawShowCtrlBlink(std::int32_t on);
void ContinueShowCtrl();

// Port 1 "COM1", 2 "COM2"; opening the open port closes it.
void OpenCommPort(std::int32_t port);
void CloseCommPort();
void ShowCommPortSetupMenu();
void UpdateCommPortMenuText();

// Window procedures of the classes the start-up registers.
plat::LResult CtrlTrackWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                               plat::LParam lParam);
plat::LResult ShowCtrlWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                              plat::LParam lParam);
plat::LResult CtrlTrackEntryWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                                    plat::LParam lParam);
plat::LResult ShowCtrlEntryWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                                   plat::LParam lParam);
