// What every MultiTrack entry edit shares: whether the engine lets it run,
// which rows it reaches, its one undo state with the nesting counters that
// keep the primitives' own states and redraws out, the cursor follow-up and
// the echo to the other stations.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

// Edits refuse while the engine runs unless the running mode allows editing.
bool MtEditsRefused();
// The track of a display row, -1 outside the rows.
std::int32_t MtRowTrack(std::int32_t row);
bool IsInputRow(std::int32_t row);
std::int32_t HotTrackNumber();
bool HotTrackNumberSelected();
// The current layer of a row's input track.
std::int32_t MtRowLayer(std::int32_t row);

struct MtEntryCursor;
// The entry holding position on a row's current layer; false in a gap, past
// the last entry and on rows without audio entries.
bool FindMtEntryUnder(std::int32_t row, std::uint32_t position, MtEntryCursor* found);

// Calls f(layer, track, index) for every entry whose selected word is 1 on
// the current layer of every input row, flagging those rows dirty; true when
// there was one.
template <typename F>
bool ForEachSelectedMtEntry(F&& f);

// The rows an edit reaches, decided once: Ctrl (when it counts) every input
// row in display order; a number-selected hot track every number-selected
// input row; else the hot row when it holds an input track.
struct MtEditScope {
    std::vector<std::int32_t> rows;
    bool plural = false;
    bool allTracks = false;
};
MtEditScope ReadMtEditScope(bool ctrlMeansAll);
// The usual scope of the track menu: Ctrl every row, a number-selected
// row every number-selected row, else the row alone; inputOnly keeps input rows.
std::vector<std::int32_t> UsualScopeRows(std::int32_t row, bool inputOnly);
// The number-selected input tracks' rows in track-number order.
std::vector<std::int32_t> NumberSelectedRowsByTrack();

// The label into the pending undo label, then the state of that kind.
void StoreMtUndo(const char* label, std::int32_t kind);

// Raises undoSuppressCount and redrawBatchDepth for a loop over rows and
// lowers both (never below 0) however the edit ends.
class MtEditBatch {
public:
    explicit MtEditBatch(bool undo = true, bool redraw = true);
    ~MtEditBatch();
    MtEditBatch(const MtEditBatch&) = delete;
    MtEditBatch& operator=(const MtEditBatch&) = delete;

private:
    bool undo_;
    bool redraw_;
};

// Pauses the region-cache thread and resumes it on every way out.
class RegionCachePause {
public:
    RegionCachePause();
    ~RegionCachePause();
    RegionCachePause(const RegionCachePause&) = delete;
    RegionCachePause& operator=(const RegionCachePause&) = delete;
};

// Cursor and play start to position, with the cursor line, the time display,
// the mixer values from automation and the control-track selection.
void FollowMtCursorTo(std::uint32_t position);

// A remote sends the operation to the host; a host echoes it to the others.
void EchoMtEdit(std::int32_t remoteId, std::initializer_list<std::int32_t> words);

#include "session/session_tables.h"
#include "views/multitrack.h"

template <typename F>
bool ForEachSelectedMtEntry(F&& f) {
    bool any = false;
    for (std::int32_t row = 0; row < kMtTrackCount; ++row) {
        if (!IsInputRow(row)) continue;
        const std::int32_t track = MtRowTrack(row), layer = MtRowLayer(row);
        for (std::int32_t i = 0; mtEntryLists[layer][track] && i < mtEntryCount[layer][track]; ++i) {
            if (mtEntryLists[layer][track][i].selected != 1) continue;
            f(layer, track, std::uint32_t(i));
            mtView.dirtyRows[row] = 1;
            any = true;
        }
    }
    return any;
}
