// The frame shared by the MultiTrack entry edits: refusal while the engine
// runs, scope, undo with its nesting counters, cursor follow-up and echo.
#include "session/mt_edit_frame.h"

#include <cstdio>

#include "app/input_state.h"
#include "app/threads.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "platform/ui/messages.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/undo.h"
#include "sync/control_track.h"
#include "sync/stations.h"
#include "sync/time_formats.h"
#include "views/multitrack.h"

// Supplies the steps that entry edits are built from: a refusal test, row and track lookups, the
// rows an edit reaches, undo, and the echo to other stations. Display rows become tracks through
// trackOrder, and the layer of a track comes from the low two bits of trackLayer. An edit tests
// for refusal first, then stores one undo state and holds an MtEditBatch while it loops over rows.
// The guard classes undo their effect in the destructor, so early returns need no cleanup.
bool MtEditsRefused() { return engineRunning.load() != 0 && editWhileRunning == 0; }

std::int32_t MtRowTrack(std::int32_t row) {
    if (row < 0 || row >= kMtTrackCount) return -1;
    return trackOrder[row];
}

bool IsInputRow(std::int32_t row) {
    const std::int32_t track = MtRowTrack(row);
    return track >= 0 && track < kInputTracks;
}

std::int32_t HotTrackNumber() { return MtRowTrack(hotTrack.hotRow); }

// The range check comes first because the hot row may hold no track, which gives -1.
bool HotTrackNumberSelected() {
    const std::int32_t track = HotTrackNumber();
    return track >= 0 && track < kMtTrackCount && trackSelection.numberSelected[track] != 0;
}

// Returns 0 for a row without a track as well, so callers that index lists test IsInputRow first.
std::int32_t MtRowLayer(std::int32_t row) {
    const std::int32_t track = MtRowTrack(row);
    return track >= 0 && track < kMtTrackCount ? std::int32_t(trackLayer[track] & 3) : 0;
}

bool FindMtEntryUnder(std::int32_t row, std::uint32_t position, MtEntryCursor* found) {
    *found = MtEntryCursor{};
    // Other rows have no entry list to index; found has already been reset for them.
    if (!IsInputRow(row)) return false;
    const std::int32_t track = MtRowTrack(row), layer = MtRowLayer(row);
    FindMtEntryAt(layer, track, position, found);
    // The index is compared with the count too, so true means it can be used on the list directly.
    return found->pastEnd == 0 && found->beforeStart == 0 && found->index < std::uint32_t(mtEntryCount[layer][track]);
}

MtEditScope ReadMtEditScope(bool ctrlMeansAll) {
    MtEditScope scope;
    // Read once: a latched Ctrl counts as held and is spent here.
    const bool ctrl = ctrlMeansAll && IsKeyDown(plat::kVkControl) != 0;
    // Ctrl wins over the number selection. With neither, a hot row that holds no input track
    // leaves rows empty, and the edit reaches nothing.
    if (ctrl || HotTrackNumberSelected()) {
        scope.plural = true;
        scope.allTracks = ctrl;
        for (std::int32_t row = 0; row < kMtTrackCount; ++row)
            if (IsInputRow(row) && (ctrl || trackSelection.numberSelected[MtRowTrack(row)] != 0))
                scope.rows.push_back(row);
    } else if (IsInputRow(hotTrack.hotRow)) {
        scope.rows.push_back(hotTrack.hotRow);
    }
    return scope;
}

// Walks tracks, not rows, so the order differs from ReadMtEditScope. With tracks 2 and 5 selected
// on rows 7 and 1 the result is 7, 1, where display order would give 1, 7.
std::vector<std::int32_t> NumberSelectedRowsByTrack() {
    std::vector<std::int32_t> rows;
    for (std::int32_t track = 0; track < kInputTracks; ++track) {
        if (trackSelection.numberSelected[track] == 0) continue;
        const std::int32_t row = FindTrackRow(track);
        // A track that has no display row is left out.
        if (row < kMtTrackCount) rows.push_back(row);
    }
    return rows;
}

void StoreMtUndo(const char* label, std::int32_t kind) {
    // The label goes in before the state is saved, and is cut to the buffer's size if too long.
    std::snprintf(pendingUndoLabel, sizeof pendingUndoLabel, "%s", label);
    SaveEdlUndoState(0, kind);
}

// Counters rather than flags, so batches can nest. The choices are remembered so the destructor
// lowers just what was raised.
MtEditBatch::MtEditBatch(bool undo, bool redraw) : undo_(undo), redraw_(redraw) {
    if (undo_) ++undoSuppressCount;
    if (redraw_) ++redrawBatchDepth;
}

MtEditBatch::~MtEditBatch() {
    if (undo_ && undoSuppressCount > 0) --undoSuppressCount;
    if (redraw_ && redrawBatchDepth > 0) --redrawBatchDepth;
}

RegionCachePause::RegionCachePause() { PauseRegionCacheThread(); }
RegionCachePause::~RegionCachePause() { ResumeRegionCacheThread(); }

void FollowMtCursorTo(std::uint32_t position) {
    // Set before the calls below, as MoveMtCursorLine takes no position of its own.
    mtCursor.cursor = mtCursor.playStart = position;
    MoveMtCursorLine();
    ShowPosition(position, sessionSampleRate, 1, 0, 0);
    RefreshAutomationState(position, 0);
    SelectCtrlTrackEntriesAt(position, 0);
}

// A remote that is executing a received edit sends nothing, which keeps the edit from going back
// to the host. A station that is neither remote nor host sends nothing either.
void EchoMtEdit(std::int32_t remoteId, std::initializer_list<std::int32_t> words) {
    const std::int32_t mode = stationMode.load();
    const bool toHost = mode == kStationRemote && netExecuting == 0;
    if (!toHost && mode != kStationHost) return;
    std::int32_t n = 0;
    // Words beyond the sixteenth are dropped.
    for (std::int32_t w : words)
        if (n < 16) netParams[n++] = w;
    if (toHost) SendRemoteMessage(remoteId);
    else SendHostMessage(remoteId + kToStations, 0, kToAllRemotes);
}
