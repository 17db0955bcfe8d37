// Edits of the sequence entries on the current layer (the working set): add,
// remove, shifts, conflict tests, moves, nudges, splits, trims, range
// removal, layer copies and switches, rescaling, and the host's queries.
// Entries of a layer are sorted by start, never overlap, and are followed by
// an end record. Callers hold moduleLock.
#pragma once

#include <cstdint>

#include "shared/video_queries.h"

namespace ocellar {

struct EntryDescription {
    std::int32_t clip = -1;
    std::int32_t start = 0;  // in: where asked; out: where placed
    std::int32_t selection = 0;
    std::int32_t word5 = -1;
    std::int32_t word6 = 0;
    std::int32_t word7 = 0;
    std::int32_t index = -1;  // out
    // Timeline frames to cover, 0 for the clip's own length at the session rate.
    std::int32_t frames = 0;
};

// The frame rate the entries were last stamped with.
extern double entryStampRate;
// The entry being trimmed by the host (command 203), -1 none.
extern std::int32_t adjustEntry;

std::int32_t AddEntry(EntryDescription& entry, bool quiet, bool askRate, bool overwrite);
std::int32_t RemoveEntry(std::int32_t index, std::int32_t pullMode, bool quiet);
void ShiftEntries(std::int32_t first, std::int32_t frames, bool earlier, bool all);
void ShiftButtedFollowers(std::int32_t index, std::int32_t frames, bool earlier, bool endMoved);
std::int32_t CheckChainConflict(std::int32_t& index, std::int32_t& frames, bool quiet);
std::int32_t MoveEntries(std::int32_t& delta, bool earlier, bool copying, bool overwrite);
// 0 accept (delta possibly changed), 1 cancelled, 2 overwrite asked for.
std::int32_t CheckMoveConflict(std::int32_t& delta, bool copying, bool earlier);
void NudgeEntry(bool earlier);
std::int32_t SplitSeqEntry(std::int32_t frame, std::int32_t type, bool quiet);
void SetEntryBounds(std::int32_t index, std::int32_t& start, std::int32_t& end);
void RemoveRange(std::int32_t from, std::int32_t to);
void CopyMarkedToLayer(std::int32_t from, std::int32_t to, std::int32_t layer);
void CopySelectedToLayer(std::int32_t layer);
void SelectLayer(std::int32_t layer);
void RescaleEntries(double rate);
void FindEntryAt(std::int32_t frame, VideoEntryQuery& query);
// cmdResult's value: 1 on an empty layer.
std::int32_t QueryEntryByIndex(VideoEntryQuery& query);

}  // namespace ocellar
