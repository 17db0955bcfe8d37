// Slipping the content of the marked area along the timeline, by menu or by
// the marked-area drag: every row and layer is checked before anything
// moves, the distance shrinks to the smallest room any of them has, and the
// marks move with the content. The video track's entries are the module's:
// read and moved in its table, in whole frames.
#include <algorithm>
#include <cstddef>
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
#include "plugins/module_hosts.h"
#include "session/mt_edit_frame.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/undo.h"
#include "sync/control_track.h"
#include "sync/time_formats.h"
#include "views/multitrack.h"

namespace {

// A rows value of -1 takes every row, -2 the rows whose track is selected, and any other value
// just that row. A number that matches no row gives an empty list, so callers then do nothing.
std::vector<std::int32_t> rowsOf(std::int32_t rows) {
    std::vector<std::int32_t> out;
    for (std::int32_t r = 0; r < kMtTrackCount; ++r) {
        const std::int32_t t = MtRowTrack(r);
        if (rows == -1 || (rows == -2 && trackSelection.numberSelected[t] != 0) || rows == r) out.push_back(r);
    }
    return out;
}

// A negative layer stands for the layer the row is on, which lets one call cover rows that are on
// different layers.
std::int32_t layerOf(std::int32_t row, std::int32_t layer) { return layer >= 0 ? layer : MtRowLayer(row); }

// Returns 1 so that a check can show the warning and report the conflict in one statement.
std::int32_t refuse() {
    ShowWarning("Marked Boundary Conflict!\nMake Sure The Boundary In The Direction Of The Move\nCompletely Encloses An "
                "Entire Sequence Entry.");
    return 1;
}

// Both kinds of entries are reduced to session samples so that checkSpans can judge audio and
// video alike.
struct Span {
    std::uint32_t start, end;
};

// Step from one entry to the next in 32-bit words. Words 2 and 3 are the start and end frames that
// videoSpans reads and slipVideo changes.
constexpr std::int32_t kVideoEntryWords = 18;

// The module's entries of a video layer as session samples; its own current
// layer is put back before the answer.
std::vector<Span> videoSpans(std::int32_t layer) {
    std::vector<Span> spans;
    if (videoFxMainHandler == nullptr) return spans;
    const std::int32_t current = std::int32_t(trackLayer[kVideoTrackNumber] & 3);
    // The table is read for the layer the module is switched to, so the switch has to come before
    // VideoEntryTable.
    if (layer != current) SwitchVideoModuleLayer(layer);
    std::int32_t count = 0;
    const std::int32_t* table = VideoEntryTable(&count);
    for (std::int32_t i = 0; table != nullptr && i < count; ++i) {
        const std::int32_t* e = table + std::ptrdiff_t(i) * kVideoEntryWords;
        // A negative start or an end before the start is skipped; cast to unsigned, a negative
        // frame would become a huge position.
        if (e[2] < 0 || e[3] < e[2]) continue;
        spans.push_back({FramesToSamples(std::uint32_t(e[2]), sessionSampleRate),
                         FramesToSamples(std::uint32_t(e[3]), sessionSampleRate)});
    }
    if (layer != current) SwitchVideoModuleLayer(current);
    return spans;
}

// Only the bounds are copied, in list order, which checkSpans relies on. A null list gives no
// spans and so no limit.
std::vector<Span> audioSpans(std::int32_t layer, std::int32_t track) {
    std::vector<Span> spans;
    const MtEntry* list = mtEntryLists[layer][track];
    for (std::int32_t i = 0; list != nullptr && i < mtEntryCount[layer][track]; ++i)
        spans.push_back({list[i].start, list[i].end});
    return spans;
}

// An entry the moving boundary would cut refuses; otherwise the distance
// shrinks to the room before the previous or after the next entry.
std::int32_t checkSpans(const std::vector<Span>& spans, std::uint32_t begin, std::uint32_t end,
                        std::uint32_t* distance, std::int32_t earlier) {
    // These are the limits when there is no neighbour: the start of the timeline and the last
    // position.
    std::uint32_t previousEnd = 0, nextStart = kLastPosition;
    for (const Span& e : spans) {
        // Only the boundary in the direction of the move is tested, since SlipTrackRange splits at
        // the other. With begin at 1000, an entry from 800 to 1200 blocks an earlier move, while
        // one starting at 1000 does not.
        if (earlier && e.start < begin && e.end > begin) return refuse();
        if (!earlier && e.start < end && e.end > end) return refuse();
        // The last match wins here and the first one below, so the nearest neighbours are found
        // only if the spans are sorted by time.
        if (e.end <= begin) previousEnd = e.end;
        if (e.start >= end && nextStart == kLastPosition) nextStart = e.start;
    }
    // A later move adds in 64 bits so the sum cannot wrap. With end 5000, distance 3000 and the
    // next entry at 6000, the distance becomes 1000.
    if (earlier) {
        // A move past zero is refused, not shortened, and this test must come first because the
        // unsigned subtraction below would wrap.
        if (begin < *distance) return refuse();
        // With begin 1000, distance 400 and the previous entry ending at 700, the target 600 is
        // too early and the distance becomes 300.
        if (begin - *distance < previousEnd) *distance = begin - previousEnd;
    } else if (std::uint64_t(nextStart) < std::uint64_t(end) + *distance) {
        *distance = nextStart > end ? nextStart - end : 0;
    }
    return 0;
}

std::uint32_t toWholeFrames(std::uint32_t samples) {
    return FramesToSamples(SamplesToFrames(samples, sessionSampleRate), sessionSampleRate);
}

// The video entries from begin up to the first that ends after end move by
// the distance in whole frames, after the entry at the trailing boundary was
// split there; 0 when one moved.
std::int32_t slipVideo(std::int32_t layer, std::uint32_t begin, std::uint32_t end, std::uint32_t distance,
                       std::int32_t earlier) {
    if (videoFxMainHandler == nullptr) return 1;
    const std::int32_t current = std::int32_t(trackLayer[kVideoTrackNumber] & 3);
    if (layer != current) SwitchVideoModuleLayer(layer);
    // The split must precede the table read below, because it can change the entries and their
    // count.
    SplitVideoEntry(earlier ? end : begin, 0);
    const std::int32_t from = std::int32_t(SamplesToFrames(begin, sessionSampleRate));
    const std::int32_t to = std::int32_t(SamplesToFrames(end, sessionSampleRate));
    // A distance that converts to zero frames moves nothing, and the function then answers 1.
    const std::int32_t frames = std::int32_t(SamplesToFrames(distance, sessionSampleRate));
    std::int32_t count = 0;
    std::int32_t* table = VideoEntryTable(&count);
    bool moved = false;
    for (std::int32_t i = 0; table != nullptr && frames > 0 && i < count; ++i) {
        std::int32_t* e = table + std::ptrdiff_t(i) * kVideoEntryWords;
        if (e[2] < from) continue;
        // Stopping at the first entry past the range assumes the table is in time order.
        if (e[3] > to) break;
        // Both ends shift by the same frames, so the length is kept: 100 to 150 moved 10 earlier
        // becomes 90 to 140.
        e[2] += earlier ? -frames : frames;
        e[3] += earlier ? -frames : frames;
        moved = true;
    }
    if (layer != current) SwitchVideoModuleLayer(current);
    if (moved) DrawVideoTrack(-1, 1);
    return moved ? 0 : 1;
}

}  // namespace

std::int32_t CheckSlipBoundaries(std::int32_t rows, std::int32_t layer, std::uint32_t* begin, std::uint32_t end,
                                 std::uint32_t* distance, std::int32_t earlier) {
    bool videoTested = false;
    for (std::int32_t row : rowsOf(rows)) {
        const std::int32_t track = MtRowTrack(row), l = layerOf(row, layer);
        std::vector<Span> spans;
        if (IsInputRow(row)) {
            spans = audioSpans(l, track);
        } else if (track == kVideoTrackNumber) {
            spans = videoSpans(l);
            // Only a video layer that has entries forces whole frames; otherwise the distance
            // stays exact to the sample.
            videoTested = videoTested || !spans.empty();
        } else {
            continue;
        }
        // The same distance runs through every row and can only shrink, so a row checked earlier
        // still has room for the final value.
        if (checkSpans(spans, *begin, end, distance, earlier) != 0) return 1;
    }
    if (videoTested) {
        *distance = toWholeFrames(*distance);
        *begin = toWholeFrames(*begin);
    }
    return 0;
}

// Returns 0 when something moved and 1 when nothing did, which is not an error. The caller must
// have run CheckSlipBoundaries first, as the room is not tested again here.
std::int32_t SlipTrackRange(std::int32_t row, std::int32_t layer, std::uint32_t begin, std::uint32_t end,
                            std::uint32_t distance, std::int32_t earlier) {
    const std::int32_t track = MtRowTrack(row);
    if (track < 0 || distance == 0) return 1;
    const std::int32_t l = layerOf(row, layer);
    if (track == kControlTrackNumber)
        return l == 0 || l == MtRowLayer(row) ? ShiftCtrlTrackEntries(-1, begin, end, distance, earlier, 0) : 1;
    if (track == kVideoTrackNumber) return slipVideo(l, begin, end, distance, earlier);
    const std::int32_t automationMoved =
        track < kAutomatedChannels ? CopyAutomationRange(row, l, -1, -1, begin, end, row, l, distance, earlier, 0) : 1;
    // Without audio entries to move, the automation alone decides the answer.
    if (!IsInputRow(row) || mtEntryCount[l][track] == 0) return automationMoved;
    confirmSuppressCount = 1;
    // An entry from 500 to 1500 with begin at 1000 and a later move is cut at 1000; the first half
    // stays and the second one moves.
    SplitMtEntry(l, row, earlier ? end : begin, 0, 0);
    confirmSuppressCount = 0;
    // The lock is taken after the split, and the list pointer is read under it, so the loop sees
    // the list as the split left it.
    std::lock_guard<plat::Lock> hold(editDataLock);
    MtEntry* list = mtEntryLists[l][track];
    bool moved = false;
    for (std::int32_t i = 0; i < mtEntryCount[l][track]; ++i) {
        MtEntry& e = list[i];
        if (e.start < begin) continue;
        if (e.end > end) break;
        e.start = earlier ? e.start - distance : e.start + distance;
        e.end = earlier ? e.end - distance : e.end + distance;
        // The stored start has to follow the moved start, or the two would disagree about where
        // the entry lies.
        e.storedStart = e.start;
        moved = true;
    }
    if (moved) AllocTrackSourceBuffers(l, track, 1);
    return moved ? 0 : automationMoved;
}

// The return value reports only a boundary conflict; whether anything was shifted is told through
// moved. The distance and begin may come back changed, and the caller needs these values for the
// marks.
std::int32_t SlipMarkedRows(std::int32_t rows, std::int32_t allLayers, std::uint32_t* begin, std::uint32_t end,
                            std::uint32_t* distance, std::int32_t earlier, std::int32_t* moved) {
    *moved = 0;
    // For a single layer the loop runs once with -1, which layerOf turns into each row's own
    // layer; otherwise it runs from 0 to kLayers - 1.
    const std::int32_t first = allLayers != 0 ? 0 : -1, last = allLayers != 0 ? kLayers : 0;
    // All checks finish before the first move, so a conflict in the last row leaves the earlier
    // ones untouched.
    for (std::int32_t l = first; l < last; ++l)
        if (CheckSlipBoundaries(rows, l, begin, end, distance, earlier) != 0) return 1;
    if (*distance == 0) return 0;
    for (std::int32_t row : rowsOf(rows)) {
        for (std::int32_t l = first; l < last; ++l) {
            const bool slipped = SlipTrackRange(row, l, *begin, end, *distance, earlier) == 0;
            if (slipped) *moved = 1;
            if (slipped || allLayers != 0) mtView.dirtyRows[row] = 1;
        }
    }
    return 0;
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
    // The distance is unsigned and the direction is kept apart: marks from 48000 and a cursor at
    // 12000 give an earlier move of 36000.
    std::uint32_t distance = earlier ? mtMarks.markBegin - cursor : cursor - mtMarks.markBegin;
    if (distance == 0) return;
    StoreMtUndo(allLayers ? "_Slip-Track-All-Layers" : "_Slip-Track", kUndoFilesAndVideo);
    MtEditBatch batch(true, false);
    // Ctrl takes precedence and slips every row, then a selection of tracks counts, and only
    // without either the hot row.
    const std::int32_t rows = IsKeyDown(plat::kVkControl) != 0 ? -1 : HotTrackNumberSelected() ? -2 : hotTrack.hotRow;
    // The check may round this copy to a frame, so the real mark stays as it was until the slip
    // has succeeded.
    std::uint32_t begin = mtMarks.markBegin;
    const std::uint32_t end = mtMarks.markEnd;
    std::int32_t any = 0;
    if (SlipMarkedRows(rows, allLayers ? 1 : 0, &begin, end, &distance, earlier, &any) != 0 || distance == 0) return;
    // A single row where nothing moved keeps its marks and draws nothing.
    if (any == 0 && !allLayers && rows >= 0) return;
    // The marks use the distance that was really applied: if 36000 was wanted but only 20000
    // fitted, a begin of 48000 becomes 28000.
    mtMarks.markBegin = earlier ? begin - distance : begin + distance;
    mtMarks.markEnd = earlier ? end - distance : end + distance;
    RedrawMtTracks(-2, 0);
    RefreshAutomationState(mtCursor.cursor, 0);
    sessionModified = 1;
}

}  // namespace

// Both work from the marks, cursor and track choice at the time of the call, so a caller such as
// ExtractSession has to set these up first.
void SlipTrack() { slip(false); }
void SlipTrackAllLayers() { slip(true); }
