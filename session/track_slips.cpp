// Slipping the content of the marked area along the timeline by menu: every
// row and layer is checked before anything moves, the distance shrinks to
// the smallest room any of them has, and the marks move with the content.
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/locks.h"
#include "app/main_window.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "platform/ui/messages.h"
#include "session/mt_edit_frame.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/undo.h"
#include "sync/control_track.h"
#include "views/multitrack.h"

namespace {

std::vector<std::int32_t> rowsOf(std::int32_t rows) {
    std::vector<std::int32_t> out;
    for (std::int32_t r = 0; r < kMtTrackCount; ++r) {
        const std::int32_t t = MtRowTrack(r);
        if (rows == -1 || (rows == -2 && trackSelection.numberSelected[t] != 0) || rows == r) out.push_back(r);
    }
    return out;
}

std::int32_t layerOf(std::int32_t row, std::int32_t layer) { return layer >= 0 ? layer : MtRowLayer(row); }

std::int32_t refuse() {
    ShowWarning("Marked Boundary Conflict!\nMake Sure The Boundary In The Direction Of The Move\nCompletely Encloses An "
                "Entire Sequence Entry.");
    return 1;
}

}  // namespace

std::int32_t CheckSlipBoundaries(std::int32_t rows, std::int32_t layer, std::uint32_t* begin, std::uint32_t end,
                                 std::uint32_t* distance, std::int32_t earlier) {
    for (std::int32_t row : rowsOf(rows)) {
        if (!IsInputRow(row)) continue;
        const std::int32_t track = MtRowTrack(row), l = layerOf(row, layer);
        const MtEntry* list = mtEntryLists[l][track];
        std::uint32_t previousEnd = 0, nextStart = kLastPosition;
        for (std::int32_t i = 0; list && i < mtEntryCount[l][track]; ++i) {
            const MtEntry& e = list[i];
            if (earlier && e.start < *begin && e.end > *begin) return refuse();
            if (!earlier && e.start < end && e.end > end) return refuse();
            if (e.end <= *begin) previousEnd = e.end;
            if (e.start >= end && nextStart == kLastPosition) nextStart = e.start;
        }
        if (earlier) {
            if (*begin < *distance) return refuse();
            if (*begin - *distance < previousEnd) *distance = *begin - previousEnd;
        } else if (std::uint64_t(nextStart) < std::uint64_t(end) + *distance) {
            *distance = nextStart > end ? nextStart - end : 0;
        }
    }
    return 0;
}

std::int32_t SlipTrackRange(std::int32_t row, std::int32_t layer, std::uint32_t begin, std::uint32_t end,
                            std::uint32_t distance, std::int32_t earlier) {
    const std::int32_t track = MtRowTrack(row);
    if (track < 0 || distance == 0) return 1;
    const std::int32_t l = layerOf(row, layer);
    if (track == kControlTrackNumber)
        return l == 0 || l == MtRowLayer(row) ? ShiftCtrlTrackEntries(-1, begin, end, distance, earlier, 0) : 1;
    if (track == kVideoTrackNumber) return 1;
    const std::int32_t automationMoved =
        track < kAutomatedChannels ? CopyAutomationRange(row, l, -1, -1, begin, end, row, l, distance, earlier, 0) : 1;
    if (!IsInputRow(row) || mtEntryCount[l][track] == 0) return automationMoved;
    confirmSuppressCount = 1;
    SplitMtEntry(l, row, earlier ? end : begin, 0, 0);
    confirmSuppressCount = 0;
    std::lock_guard<plat::Lock> hold(editDataLock);
    MtEntry* list = mtEntryLists[l][track];
    bool moved = false;
    for (std::int32_t i = 0; i < mtEntryCount[l][track]; ++i) {
        MtEntry& e = list[i];
        if (e.start < begin) continue;
        if (e.end > end) break;
        e.start = earlier ? e.start - distance : e.start + distance;
        e.end = earlier ? e.end - distance : e.end + distance;
        e.storedStart = e.start;
        moved = true;
    }
    if (moved) AllocTrackSourceBuffers(l, track, 1);
    return moved ? 0 : automationMoved;
}

namespace {

void slip(bool allLayers) {
    if (engineRunning.load() != 0) return;
    if (mtMarks.markBegin >= mtMarks.markEnd) {
        ShowMessageBox(mainHwnd, "No Currently Marked MT Area!", "NOTICE!", kBoxQuestionFlags, kBoxOk, -1, -1);
        return;
    }
    const std::uint32_t cursor = mtCursor.cursor;
    const std::int32_t earlier = cursor < mtMarks.markBegin ? 1 : 0;
    std::uint32_t distance = earlier ? mtMarks.markBegin - cursor : cursor - mtMarks.markBegin;
    if (distance == 0) return;
    StoreMtUndo(allLayers ? "_Slip-Track-All-Layers" : "_Slip-Track", kUndoFilesAndVideo);
    MtEditBatch batch(true, false);
    const std::int32_t rows = IsKeyDown(plat::kVkControl) != 0 ? -1 : HotTrackNumberSelected() ? -2 : hotTrack.hotRow;
    std::uint32_t begin = mtMarks.markBegin;
    const std::uint32_t end = mtMarks.markEnd;
    for (std::int32_t l = allLayers ? 0 : -1; l < (allLayers ? kLayers : 0); ++l)
        if (CheckSlipBoundaries(rows, l, &begin, end, &distance, earlier) != 0) return;
    if (distance == 0) return;
    bool any = false;
    for (std::int32_t row : rowsOf(rows)) {
        for (std::int32_t l = allLayers ? 0 : -1; l < (allLayers ? kLayers : 0); ++l) {
            const bool moved = SlipTrackRange(row, l, begin, end, distance, earlier) == 0;
            any = any || moved;
            if (moved || allLayers) mtView.dirtyRows[row] = 1;
        }
    }
    // A single row where nothing moved keeps its marks and draws nothing.
    if (!any && !allLayers && rows >= 0) return;
    mtMarks.markBegin = earlier ? begin - distance : begin + distance;
    mtMarks.markEnd = earlier ? end - distance : end + distance;
    RedrawMtTracks(-2, 0);
    RefreshAutomationState(mtCursor.cursor, 0);
    sessionModified = 1;
}

}  // namespace

void SlipTrack() { slip(false); }
void SlipTrackAllLayers() { slip(true); }
