// Undo and redo states of the session: every edit stores one first, under a
// label of an underscore and hyphen-joined words placed in pendingUndoLabel.
// The states form a ring of numbered files beside the session (or in the undo
// folder) with an index file that keeps the ring and its history lines.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/types.h"

// Which parts of the session a later undo restores besides the tables.
enum UndoKind : std::int32_t {
    kUndoFull = 0,
    kUndoKeepFiles = 1,  // keep files, effect, video and MIDI module states
    kUndoEffects = 2,
    kUndoVideo = 3,
    kUndoMidiModule = 4,
    kUndoFiles = 5,
    kUndoFilesAndVideo = 6,
};

extern char pendingUndoLabel[96];
extern std::int32_t undoSuppressCount;  // compound edits keep only their first state
extern std::int32_t undoRestoring;
extern std::int32_t undoWriting;

// The ring; slots run from 1 to undoLevels.
extern std::int32_t undoLevels;
extern std::int32_t undoCurrentSlot;
extern std::int32_t undoOldestSlot;
extern std::int32_t undoNewestSlot;
extern std::int32_t redoPointValid;
extern std::int32_t undoSaving;
extern std::int32_t undoBusy;
extern char undoHistoryLines[100][96];

// 0 saved, 1 not wanted now (automatic undo off, suppressed, engine running,
// remote station), 2 the state could not be written (after its message).
std::int32_t SaveEdlUndoState(std::int32_t asRedoPoint, std::int32_t kind);
void UndoEdl(std::int32_t noAsk);
void RedoEdl(std::int32_t noAsk);
void RecoverLastEdlUndo();
void RecoverEdlUndo();
void ClearEdlUndoHistory();
void SetEdlUndoLevels();
void ToggleAutoEdlUndo();
void ResetEdlUndoHistory();
void WriteUndoIndexFile(const char* statePath);
void ReadUndoIndexFile(const char* sessionPath);
// The undo base path of a session (its own path, or its name in the undo
// folder; "Untitled.wav" in the session folder when untitled). 0 when it is
// not a full path or does not fit.
std::int32_t GetUndoBasePath(const char* sessionPath, char* base, std::int32_t createFolder);
// base with its extension replaced by ".u%02u" of slot, ".uxx" for slot -1.
void MakeUndoStatePath(const char* base, std::int32_t slot, char* out);

// The ring an index file describes; lines points into the image read.
struct UndoIndexImage {
    std::int32_t levels, current, oldest, newest, redoValid;
    std::uint32_t session;
    const std::uint8_t* lines;
};
inline constexpr std::size_t kUndoIndexLargest = 64 + 100 * 96;
// Reads and checks an index file into image (kUndoIndexLargest bytes); false
// when it is missing, unreadable or damaged.
bool ReadUndoIndex(const char* indexPath, std::uint8_t* image, UndoIndexImage& index);
// Greys undo and redo where the ring has nothing older or newer.
void UpdateUndoRedoItems();
// The redo point before the first undo of a ring; false when it could not be written.
bool SaveUndoRedoPoint();
// An Open dialog for an index file in the undo folder below start; false on
// Cancel, with the MultiTrack focused.
bool ChooseUndoIndexFile(const char* title, const char* start, char* chosen);
// Reads a state whole, whatever its kind, and makes it the session. Leaves the
// region cache thread paused for the caller to resume.
void RecoverUndoState(const char* statePath);

// The EDL Undo History window and its list of the ring in undoHistoryPath.
extern plat::WindowH undoHistoryWindow;
extern plat::DcH undoHistoryDc;
extern plat::WindowH undoHistoryList;
extern char undoHistoryPath[260];
extern std::int32_t listLevels, listCurrent, listOldest, listNewest, listRedoValid;
extern std::int32_t listRowSlots[100];
void ShowUndoHistory();
void CloseUndoHistory();
// Reads the selected row's state back; nothing when no row is selected.
void RecallUndoHistoryEntry();
// After the shown index file changed; nothing while the window is closed.
void RefillUndoHistoryList();
