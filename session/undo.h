// Undo and redo states of the session: every edit stores one first, under a
// label of an underscore and hyphen-joined words placed in pendingUndoLabel.
#pragma once

#include <cstdint>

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

void SaveEdlUndoState(std::int32_t asRedoPoint, std::int32_t kind);
void UndoEdl(std::int32_t flag);
void RedoEdl(std::int32_t flag);

// The undo history's menu routines.
void RecoverLastEdlUndo();
void RecoverEdlUndo();
void ShowUndoHistory();
void ClearEdlUndoHistory();
void SetEdlUndoLevels();
void ToggleAutoEdlUndo();
