// The control track (timed commands along the timeline), show control (the cue
// list of sessions for live use) and the control track's serial MIDI port.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/view_management.h"
#include "platform/base/types.h"

// 248 bytes: word 0 kind (4; -1 end marker), the position at byte 136.
struct CtrlTrackEntry {
    std::int32_t kind;
    std::uint8_t bytes4to135[132];
    std::uint32_t position;
    std::uint8_t bytes140to247[108];
};
static_assert(sizeof(CtrlTrackEntry) == 248);
static_assert(offsetof(CtrlTrackEntry, position) == 136);

// 440 bytes: word 0 kind (9; -1 end marker).
struct ShowCtrlEntry {
    std::int32_t kind;
    std::uint8_t bytes4to439[436];
};
static_assert(sizeof(ShowCtrlEntry) == 440);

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
extern std::int32_t showRunning;
extern std::int32_t remoteShowRunning;
extern std::int32_t showFadeActive;

std::int32_t CreateCtrlTrackView(plat::WindowH owner);
std::int32_t CreateShowCtrlView(plat::WindowH owner);
void DestroyCtrlTrackView();
void DestroyShowCtrlView();
void LayoutCtrlTrackView();
void LayoutShowCtrlView();
void DrawCtrlTrackTitle();
void DrawShowCtrlTitle();
void CloseCtrlTrackEntryWindow();
void ShowCtrlTrackView();
void HideCtrlTrackView();
void RaiseShowCtrlView();
std::int32_t ReadShowCtrlFile(const char* path);
void CloseShowCtrlFile();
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
