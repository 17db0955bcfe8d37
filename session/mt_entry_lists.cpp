// The MultiTrack entry lists: one list per layer and input track, sorted by
// start, never overlapping, ended by a record of -1 words. These primitives
// are what every edit is made of: add (moving later entries out of the way),
// insert (clearing the area first), find, shift later entries together with
// their automation, conflict checks, delete with its three pull modes, clear
// an area and split, and the questions the region table and cache ask of all
// entries. Undo labels and scope belong to the edits that call them.
//
// Positions stay at or below kLastPosition: an edit whose entries would pass
// it is refused rather than wrapped round to the start of the timeline.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/locks.h"
#include "app/main_window.h"
#include "app/threads.h"
#include "engine/region_cache.h"
#include "mixer/automation.h"
#include "platform/ui/messages.h"
#include "plugins/module_hosts.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/snap_grid.h"
#include "session/undo.h"
#include "sync/stations.h"
#include "views/list_views.h"
#include "views/multitrack.h"

// While nonzero, SplitMtEntry gives the left part its own copy of the region even when no other
// entry uses it, so the original region record keeps its end.
std::int32_t forceRegionCopy{};
// While nonzero, DeleteMtEntry leaves the automation under a deleted entry in place, even for
// callers that ask for it to go.
std::int32_t keepAutomation{};

namespace {

// Equals the -1 words of the record that ends a list, so reading the start of that record gives a
// position greater than any real one.
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

bool ask(const char* text) {
    return ShowMessageBox(mainHwnd, text, "WARNING!", kBoxQuestionFlags, kBoxOkCancel, -1, -1) == kAnswerOk;
}

// The track of a display row and the layer meant by -1; false for rows and
// layers out of range and for tracks that hold no audio entries.
bool resolve(std::int32_t& layer, std::int32_t row, std::int32_t& track) {
    if (row < 0 || row >= kMtTrackCount) return false;
    track = trackOrder[row];
    if (track < 0 || track >= kInputTracks) return false;
    if (layer == -1) layer = std::int32_t(trackLayer[track] & 3);
    return layer >= 0 && layer < kLayers && mtEntryLists[layer][track] != nullptr;
}

// Takes a track number where resolve takes a display row, and does not translate layer -1: callers
// that allow -1 must replace it first.
bool validList(std::int32_t layer, std::int32_t track) {
    return layer >= 0 && layer < kLayers && track >= 0 && track < kInputTracks && mtEntryLists[layer][track];
}

// The state test matters as well as the range, since a slot inside the capacity need not hold a
// region.
bool validRegionIndex(std::int32_t r) {
    return regionTable && r >= 0 && std::uint32_t(r) < regionCapacity && regionTable[r].state == kStateRegion;
}

// Zero and negative values, among them the -1 passed for no vari-speed, leave lengths unscaled.
// The test also keeps a zero speed from becoming a divisor in amountAtSpeed.
bool usableSpeed(std::int32_t variSpeed) { return variSpeed > 0; }

// An amount in session samples as the entry's vari-speed plays it.
std::uint32_t amountAtSpeed(std::uint32_t amount, std::int32_t variSpeed) {
    // Faster play takes less session time: 1000 samples at twice kUnitSpeed become 500, at half of
    // it 2000.
    return usableSpeed(variSpeed) ? MulDivRounded(amount, kUnitSpeed, std::uint32_t(variSpeed)) : amount;
}

// The length is kept whatever happens to the start. Moving earlier stops at 0, so an entry at
// 50-150 moved 80 earlier lands on 0-100. Moving later has no limit here, so the range has to be
// checked beforehand, as AddMtEntry does with shiftedEnd.
void moveEntry(MtEntry& e, std::uint32_t amount, std::int32_t earlier) {
    std::uint32_t length = e.end - e.start;
    std::uint32_t start = earlier ? (amount >= e.start ? 0 : e.start - amount) : e.start + amount;
    e.start = start;
    e.end = start + length;
}

// The range is where the automation lies before the move, so callers must collect it from the
// entries before changing them.
void moveAutomation(std::int32_t track, std::uint32_t from, std::uint32_t to, std::uint32_t amount,
                    std::int32_t earlier) {
    std::int32_t row = FindTrackRow(track);
    CopyAutomationRange(row, -1, -1, -1, from, to, row, -1, amount, earlier, 0);
}

// How far the entries that a later shift from index would move reach.
std::uint64_t shiftedEnd(const MtEntry* list, std::int32_t count, std::uint32_t index, std::uint32_t amount) {
    // Sums are kept in 64 bits so that an end which would wrap in 32 bits still shows up as too
    // large.
    std::uint64_t previousEnd = ~std::uint64_t(0), reach = 0;
    for (std::uint32_t i = index; i < std::uint32_t(count); ++i) {
        // This must stay the same stopping test as in ShiftMtEntriesFrom with all at 0. If the two
        // differ, AddMtEntry checks a different set of entries from the one it then moves.
        if (i > index && list[i].start > previousEnd) break;
        previousEnd = std::uint64_t(list[i].end) + amount;
        reach = std::max(reach, previousEnd);
    }
    return reach;
}

// The entry's length for a region at a vari-speed, after the region's and
// file's own checks (which warn); false when either refuses.
bool entryLength(std::int32_t region, std::int32_t variSpeed, std::uint32_t* length, RegionInfo* ri,
                 SoundFileInfo* fi) {
    ri->index = region;
    if (GetRegionInfo(ri) != 0) return false;
    fi->index = ri->file;
    if (GetSoundFileInfo(fi) != 0) return false;
    *length = MtEntryLength(ri->end - ri->start, fi->sampleRate, variSpeed);
    return true;
}

// The caller must already have made room for one more record, found the index that keeps the list
// sorted, and cleared any overlap; nothing is checked here.
void storeEntry(std::int32_t layer, std::int32_t track, std::uint32_t index, std::int32_t region,
                std::uint32_t start, std::uint32_t length, std::int32_t selected, std::int32_t reserved,
                std::uint32_t selectGroups, std::int32_t startSoftEdge, std::int32_t endSoftEdge,
                std::int32_t variSpeed, std::int32_t offset, std::int32_t reverse) {
    MtEntry* list = mtEntryLists[layer][track];
    std::int32_t& count = mtEntryCount[layer][track];
    // The one extra record is the end marker, which has to move up with the entries. With 3
    // entries and index 1, three records move: entries 1 and 2 and the marker.
    std::memmove(list + index + 1, list + index, sizeof(MtEntry) * (std::size_t(count) - index + 1));
    MtEntry& e = list[index];
    e.type = kStateMtEntry;
    e.region = region;
    e.start = start;
    e.end = start + length;
    e.selected = selected;
    e.reserved = reserved;
    e.selectGroups = selectGroups;
    e.zero = 0;
    e.storedStart = start;
    // Callers pass -1 for no soft edge; new entries hold that as 0.
    e.startSoftEdge = startSoftEdge == -1 ? 0 : std::uint32_t(startSoftEdge);
    e.endSoftEdge = endSoftEdge == -1 ? 0 : std::uint32_t(endSoftEdge);
    e.variSpeed = variSpeed;
    e.offset = offset;
    e.reverse = reverse;
    std::fill(std::begin(e.spare), std::end(e.spare), -1);
    ++count;
}

// wasEmpty must describe the list before storeEntry raised the count, since the layer indicator is
// redrawn here only when a list gets its first entry. While redrawBatchDepth is nonzero the caller
// does the redraw at the end of its batch.
void afterStore(std::int32_t layer, std::int32_t track, bool wasEmpty) {
    std::int32_t row = FindTrackRow(track);
    if (wasEmpty) DrawTrackLayerIndicator(row);
    if (redrawBatchDepth == 0) RedrawMtTracksAroundCursor(0);
    AllocTrackSourceBuffers(layer, track, 1);
    sessionModified = 1;
}

// Steps shared by add and insert: the track, the region and its length.
bool prepareEntry(std::int32_t& layer, std::int32_t row, std::int32_t& track, std::int32_t& region,
                  std::int32_t variSpeed, std::uint32_t* length) {
    if (!resolve(layer, row, track)) {
        // resolve fails for several reasons; only a row that shows something other than an input
        // track gets this warning, and the rest are refused silently.
        if (row >= 0 && row < kMtTrackCount && (trackOrder[row] < 0 || trackOrder[row] >= kInputTracks))
            ShowWarning("Sequence Entries May Only Be Placed On Input Tracks!");
        return false;
    }
    // region is a reference, so the caller goes on to store the region picked from the list and
    // not the -1 it was given.
    if (region == -1) region = GetSelectedRegion(regionsView.listHwnd);
    if (region < 0) return false;
    if (GrowEditTable(kEditTableMtEntries, std::uint32_t(mtEntryCount[layer][track]) + 1, layer, track) != 0) {
        ShowWarning("Max Sequence Entry Limit Reached!");
        return false;
    }
    RegionInfo ri{};
    SoundFileInfo fi{};
    if (!entryLength(region, variSpeed, length, &ri, &fi)) return false;
    // An entry of zero length would have its end at its start, and FindMtEntryAt could never
    // report a position as lying inside it.
    return *length > 0;
}

// The callback returns true to go on and false to stop the whole walk, not just the current list.
// Counts and lists are read again at each step. The visiting order is track, then layer, then
// index.
template <typename F>
void forEachEntry(F&& f) {
    for (std::int32_t track = 0; track < kInputTracks; ++track)
        for (std::int32_t layer = 0; layer < kLayers; ++layer)
            for (std::int32_t i = 0; validList(layer, track) && i < mtEntryCount[layer][track]; ++i)
                if (!f(layer, track, i, mtEntryLists[layer][track][i])) return;
}

}  // namespace

// Converts from the file's rate to the session's first, then applies vari-speed. With a session at
// 48000, 44100 frames of a 44100 file give 48000 samples, and 24000 at twice kUnitSpeed.
std::uint32_t MtEntryLength(std::uint32_t regionFrames, std::uint32_t fileRate, std::int32_t variSpeed) {
    std::uint32_t length = RescaleRounded(regionFrames, fileRate, sessionSampleRate);
    return amountAtSpeed(length, variSpeed);
}

// Finds the first entry whose end lies after position, which is either the entry holding it or the
// next one after a gap; beforeStart tells the two apart. Ends are exclusive: with entries 0-100
// and 150-200, position 100 gives index 1 with beforeStart set, 150 gives index 1 with atStart
// set, and 200 gives index 2, the end marker.
void FindMtEntryAt(std::int32_t layer, std::int32_t track, std::uint32_t position, MtEntryCursor* cursor) {
    if (track >= 0 && track < kInputTracks && layer == -1) layer = std::int32_t(trackLayer[track] & 3);
    if (!validList(layer, track)) {
        *cursor = MtEntryCursor{};
        cursor->region = -1;
        cursor->start = cursor->end = kNone;
        cursor->variSpeed = -1;
        cursor->beforeStart = 1;
        cursor->pastEnd = 1;
        return;
    }
    MtEntry* list = mtEntryLists[layer][track];
    std::int32_t count = mtEntryCount[layer][track];
    // Sorted and non-overlapping, so the ends are sorted too.
    const MtEntry* at = std::upper_bound(list, list + count, position,
                                         [](std::uint32_t p, const MtEntry& e) { return p < e.end; });
    std::uint32_t index = std::uint32_t(at - list);
    cursor->index = index;
    // index may equal count; the end marker is then read like an entry, giving region -1 and start
    // kNone, so beforeStart comes out as 1.
    cursor->entry = list + index;
    cursor->region = list[index].region;
    cursor->start = list[index].start;
    cursor->variSpeed = list[index].variSpeed;
    // Behind the last entry the marker's own end is of no use, so the end of the last entry is
    // given instead.
    cursor->end = index < std::uint32_t(count) ? list[index].end : count > 0 ? list[count - 1].end : 0;
    cursor->beforeStart = position < cursor->start ? 1 : 0;
    cursor->atStart = position == cursor->start ? 1 : 0;
    // Set only for a list without entries. A position behind the last entry of a filled list shows
    // as beforeStart with index equal to count, so callers must test those too.
    cursor->pastEnd = count == 0 ? 1 : 0;
}

// cursor->index is the input here. An index beyond the list is pulled back to the end marker and
// still returns 0, with pastEnd set; 1 means there is no usable list or that it is empty.
std::int32_t GetMtEntryAtIndex(std::int32_t layer, std::int32_t track, MtEntryCursor* cursor) {
    if (track >= 0 && track < kInputTracks && layer == -1) layer = std::int32_t(trackLayer[track] & 3);
    if (!validList(layer, track)) {
        // Called for its side effect only: on an invalid list it fills the cursor with the blank
        // values.
        FindMtEntryAt(layer, track, 0, cursor);
        return 1;
    }
    MtEntry* list = mtEntryLists[layer][track];
    std::int32_t count = mtEntryCount[layer][track];
    if (count == 0) {
        *cursor = MtEntryCursor{};
        cursor->entry = list;
        cursor->region = -1;
        cursor->start = cursor->end = kNone;
        cursor->variSpeed = -1;
        cursor->beforeStart = 1;
        cursor->pastEnd = 1;
        return 1;
    }
    cursor->pastEnd = cursor->index >= std::uint32_t(count) ? 1 : 0;
    if (cursor->pastEnd) cursor->index = std::uint32_t(count);
    const MtEntry& e = list[cursor->index];
    cursor->entry = list + cursor->index;
    cursor->region = e.region;
    cursor->start = e.start;
    cursor->end = e.end;
    cursor->variSpeed = e.variSpeed;
    cursor->beforeStart = 0;
    cursor->atStart = 1;
    return 0;
}

// Moves the entry at index and those after it. With all set, every later entry moves by the same
// amount and the gaps between them are kept. Without it the move ends at the first gap wide enough
// to take it up: shifting 100-200, 210-300 and 400-500 later by 40 gives 140-240 and 250-340, and
// the third stays.
void ShiftMtEntriesFrom(std::int32_t layer, std::int32_t track, std::uint32_t index, std::uint32_t amount,
                        std::int32_t earlier, std::int32_t all) {
    if (!validList(layer, track) || amount == 0) return;
    MtEntry* list = mtEntryLists[layer][track];
    std::int32_t count = mtEntryCount[layer][track];
    std::uint32_t previousEnd = kNone, low = kNone, high = 0;
    for (std::uint32_t i = index; i < std::uint32_t(count) && list[i].type != kTableEnd; ++i) {
        // previousEnd is the end after the move, so an entry that the moved one would overlap or
        // just touch moves as well.
        if (!all && i > index && list[i].start > previousEnd) break;
        low = std::min(low, list[i].start);
        high = std::max(high, list[i].end);
        moveEntry(list[i], amount, earlier);
        previousEnd = list[i].end;
    }
    // The range comes from positions before the move, so all affected automation goes in one step.
    // If no entry moved, low is still kNone and high 0, and the test fails.
    if (low <= high) moveAutomation(track, low, high, amount, earlier);
}

// Moves the unbroken run of entries that starts right where the entry at index ends; that entry
// itself stays. With 0-100, 100-150, 150-170 and 200-250, index 0 and 30 later, the run becomes
// 130-180 and 180-200, and the last entry stays because it did not touch. Index -1 begins with the
// first entry of the list.
void ShiftButtedMtEntries(std::int32_t layer, std::int32_t track, std::int32_t index, std::uint32_t amount,
                          std::int32_t earlier, std::int32_t indexAlreadyMoved) {
    if (!validList(layer, track)) return;
    MtEntry* list = mtEntryLists[layer][track];
    std::int32_t count = mtEntryCount[layer][track];
    if (index >= count || index < -1 || count == 0) return;
    std::int32_t i;
    std::uint32_t reference;
    if (index == -1) {
        i = 0;
        reference = list[0].start;
    } else {
        i = index + 1;
        reference = list[index].end;
        // The followers still touch the old end of the entry, so the move it has already made is
        // taken back out: an end now at 80 after moving 20 earlier gives 100 to compare with.
        if (indexAlreadyMoved) reference = earlier ? reference + amount : reference - amount;
    }
    std::uint32_t low = kNone, high = 0;
    for (; i < count && list[i].start == reference; ++i) {
        // The old end has to be taken before moveEntry changes it, or the next entry of the run
        // would no longer match.
        reference = list[i].end;
        low = std::min(low, list[i].start);
        high = std::max(high, list[i].end);
        moveEntry(list[i], amount, earlier);
    }
    if (low <= high) moveAutomation(track, low, high, amount, earlier);
}

// Tells whether the entry at index, together with the entries butted to it, can move or grow later
// by amount. Returns 0 and leaves both arguments alone if it can. On a conflict, index becomes the
// first entry hit, or the count at the end of the timeline, and amount the overlap. For 0-100,
// 100-150 and 180-250 with index 0 and amount 50, the run would end at 200, so index is 2 and
// amount 20.
std::int32_t CheckMtEntryConflict(std::int32_t layer, std::int32_t track, std::uint32_t* index,
                                  std::uint32_t* amount, std::int32_t quiet) {
    if (!validList(layer, track)) return 0;
    const MtEntry* list = mtEntryLists[layer][track];
    std::uint32_t count = std::uint32_t(mtEntryCount[layer][track]);
    if (*index >= count) return 0;
    std::uint32_t i = *index + 1;
    std::uint32_t runEnd = list[*index].end;
    while (i < count && list[i].start == runEnd) runEnd = list[i++].end;
    std::uint64_t movedEnd = std::uint64_t(runEnd) + *amount;
    // Past the end of the timeline counts as running into it.
    bool hit = i < count ? movedEnd > list[i].start : movedEnd > kLastPosition;
    if (!hit) return 0;
    if (!quiet) ShowWarning("Sequence Entry Conflict!\nOperation Cancelled.");
    std::uint32_t limit = i < count ? list[i].start : kLastPosition;
    *amount = std::uint32_t(movedEnd - limit);
    *index = i;
    return 1;
}

// Nothing existing is cut or overwritten: a start inside an entry moves to that entry's end, and
// later entries are pushed on where the new one does not fit. Returns 0 when stored and 1 when
// refused or declined.
std::int32_t AddMtEntry(std::int32_t layer, std::int32_t row, std::uint32_t start, std::int32_t region,
                        std::int32_t selected, std::int32_t reserved, std::uint32_t selectGroups,
                        std::int32_t startSoftEdge, std::int32_t endSoftEdge, std::int32_t variSpeed,
                        std::int32_t offset, std::int32_t reverse, std::int32_t noAsk) {
    std::int32_t track = 0;
    std::uint32_t length = 0;
    if (!prepareEntry(layer, row, track, region, variSpeed, &length)) return 1;
    // SplitMtEntry calls this while already holding editDataLock, and ClearMtArea calls
    // SplitMtEntry the same way, so the code relies on one thread being able to take this lock
    // again.
    std::lock_guard<plat::Lock> hold(editDataLock);
    MtEntry* list = mtEntryLists[layer][track];
    std::int32_t count = mtEntryCount[layer][track];
    MtEntryCursor found;
    FindMtEntryAt(layer, track, start, &found);
    std::uint32_t index = found.index;
    // The edit cursor follows the corrected start, so each refusal from here on has to put the
    // saved value back.
    std::uint32_t savedCursor = mtCursor.cursor;
    if (!found.pastEnd) {
        if (start >= found.start && index < std::uint32_t(count)) {
            // Inside an entry: the new one goes right after it.
            start = found.end;
            mtCursor.cursor = start;
            ++index;
        }
        if (index < std::uint32_t(count) && std::uint64_t(start) + length > list[index].start) {
            // Only the missing room is pushed. With entries 100-200 and 210-300, a new one of 50
            // at 150 goes to 200-250 and pushes the second by 40 to 250-340. If start plus length
            // wraps here, the 64-bit test below refuses the edit before push is used to move
            // anything.
            std::uint32_t push = start + length - list[index].start;
            if (shiftedEnd(list, count, index, push) > kLastPosition ||
                std::uint64_t(start) + length > kLastPosition) {
                mtCursor.cursor = savedCursor;
                return 1;
            }
            // Asked after the range check and before the first change, so declining leaves the
            // list as it was.
            if (!noAsk && !ask("Entry Is Too Large... One Or More Entries Will Be Moved!\nContinue Anyway?")) {
                mtCursor.cursor = savedCursor;
                return 1;
            }
            ShiftMtEntriesFrom(layer, track, index, push, 0, 0);
        }
    }
    if (std::uint64_t(start) + length > kLastPosition) {
        mtCursor.cursor = savedCursor;
        return 1;
    }
    storeEntry(layer, track, index, region, start, length, selected, reserved, selectGroups, startSoftEdge,
               endSoftEdge, variSpeed, offset, reverse);
    ClampSoftEdges(mtEntryLists[layer][track] + index, index, 0);
    // count is a copy taken before storeEntry, so zero means that this was the first entry.
    afterStore(layer, track, count == 0);
    return 0;
}

// Places the entry exactly at start and clears whatever lies under it, where AddMtEntry would move
// things aside. Later entries keep their positions. The last parameter is unnamed because no
// question is asked here; it keeps the parameter list in step with AddMtEntry.
std::int32_t InsertMtEntry(std::int32_t layer, std::int32_t row, std::uint32_t start, std::int32_t region,
                           std::int32_t selected, std::int32_t reserved, std::uint32_t selectGroups,
                           std::int32_t startSoftEdge, std::int32_t endSoftEdge, std::int32_t variSpeed,
                           std::int32_t offset, std::int32_t reverse, std::int32_t) {
    std::int32_t track = 0;
    std::uint32_t length = 0;
    if (!prepareEntry(layer, row, track, region, variSpeed, &length)) return 1;
    // Tested before ClearMtArea, so that an entry reaching too far is refused while the old
    // entries are still there.
    if (std::uint64_t(start) + length > kLastPosition) return 1;
    std::lock_guard<plat::Lock> hold(editDataLock);
    ClearMtArea(layer, row, start, start + length, 0);
    // Read after the clear, since splits and deletes change it; a list emptied by the clear
    // therefore counts as empty for the indicator.
    std::int32_t count = mtEntryCount[layer][track];
    // The clear may have split entries; make room again for the new one.
    if (GrowEditTable(kEditTableMtEntries, std::uint32_t(count) + 1, layer, track) != 0) {
        ShowWarning("Max Sequence Entry Limit Reached!");
        return 1;
    }
    MtEntryCursor found;
    FindMtEntryAt(layer, track, start, &found);
    storeEntry(layer, track, found.index, region, start, length, selected, reserved, selectGroups,
               startSoftEdge, endSoftEdge, variSpeed, offset, reverse);
    SelectRegionInList(region);
    afterStore(layer, track, count == 0);
    return 0;
}

// pullMode 0 leaves a gap, 1 pulls only the run butted to the entry, and 2 pulls all later
// entries. Deleting 100-200 before 200-250 and 300-400 leaves them alone in mode 0, gives 100-150
// and 300-400 in mode 1, and 100-150 and 200-300 in mode 2.
std::int32_t DeleteMtEntry(std::int32_t layer, std::int32_t row, std::uint32_t index, std::int32_t pullMode,
                           std::int32_t withAutomation) {
    static const char* const kQuestions[] = {
        "Remove Current MT Entry Without Disturbing Following Entries!\nAre You Sure?",
        "Delete Current MT Entry And Pull Following Butt-Spliced Entries Forward!\nAre You Sure?",
        "Delete Current MT Entry And Pull Following Entries Forward!\nAre You Sure?",
    };
    std::lock_guard<plat::Lock> hold(editDataLock);
    std::int32_t track = 0;
    if (!resolve(layer, row, track)) return 1;
    MtEntry* list = mtEntryLists[layer][track];
    std::int32_t& count = mtEntryCount[layer][track];
    if (count == 0 || index >= std::uint32_t(count) || pullMode < 0 || pullMode > 2) return 1;
    if (confirmSuppressCount == 0 && !ask(kQuestions[pullMode])) return 1;
    const MtEntry e = list[index];
    // The automation range is widened by the soft edges, which reach outside the entry. A start at
    // 1000 with an edge of 200 gives 800, and an edge of 1500 gives 0 where a plain subtraction
    // would wrap. The end is held at kNone in the same way.
    std::uint32_t from = e.startSoftEdge == kNone ? e.start : e.startSoftEdge >= e.start ? 0 : e.start - e.startSoftEdge;
    std::uint32_t to = e.endSoftEdge == kNone ? e.end : std::min<std::uint64_t>(std::uint64_t(e.end) + e.endSoftEdge, kNone);
    FreeRegionCache(e.region);
    // Has to come before the pull, which moves the automation of later entries into this range;
    // deleting afterwards would remove that too.
    if (withAutomation && keepAutomation == 0) DeleteAutomationRange(row, layer, -1, -1, from, to);
    std::uint32_t length = e.end - e.start;
    // The entry must still be in the list here, because its end is what shows where the butted run
    // begins. In mode 2 it is shifted along with the others and then removed.
    if (pullMode == 1) ShiftButtedMtEntries(layer, track, std::int32_t(index), length, 1, 0);
    if (pullMode == 2) ShiftMtEntriesFrom(layer, track, index, length, 1, 1);
    // Moves the end marker down too: with 3 entries and index 1, two records move, entry 2 and the
    // marker.
    std::memmove(list + index, list + index + 1, sizeof(MtEntry) * (std::size_t(count) - index));
    --count;
    if (count == 0) DrawTrackLayerIndicator(row);
    RedrawMtTracks(row, 0);
    AllocTrackSourceBuffers(layer, track, 1);
    sessionModified = 1;
    return 0;
}

// Returns 0 when the position lies in a gap or behind the last entry, as nothing needs deleting. A
// remote also returns 0 once its request is sent, before anything has been deleted.
std::int32_t DeleteMtEntryAtPosition(std::int32_t layer, std::int32_t row, std::uint32_t position,
                                     std::int32_t pullMode) {
    if (row < 0 || row >= kMtTrackCount) return 1;
    // A remote asks the host, which performs the delete and echoes it to all.
    if (stationMode == kStationRemote || stationMode == kStationHost) {
        netParams[0] = layer;
        netParams[1] = row;
        netParams[2] = std::int32_t(position);
        netParams[3] = pullMode;
    }
    // With netExecuting nonzero, a remote goes on and carries out the delete itself instead of
    // sending another request.
    if (stationMode == kStationRemote && netExecuting == 0) {
        SendRemoteMessage(MsgDeleteMtEntries);
        return 0;
    }
    if (stationMode == kStationHost) SendHostMessage(MsgDeleteMtEntries + kToStations, 0, kToAllRemotes);
    if (trackOrder[row] == kVideoTrackNumber) return DeleteVideoEntry(position, pullMode);
    if (selectMode) {
        std::strcpy(pendingUndoLabel, "_Delete-MT-Entries");
        SaveEdlUndoState(0, kUndoFiles);
        // The state saved above covers the whole edit; the raised count is meant to keep the
        // nested calls from saving undo states of their own.
        ++undoSuppressCount;
        DeleteSelectedMtEntries(pullMode);
        --undoSuppressCount;
        sessionModified = 1;
        return 0;
    }
    std::int32_t track = 0;
    if (!resolve(layer, row, track)) return 1;
    MtEntryCursor found;
    FindMtEntryAt(layer, track, position, &found);
    if (found.beforeStart) return 0;
    std::strcpy(pendingUndoLabel, "_Delete-MT-Entry");
    SaveEdlUndoState(0, kUndoFiles);
    ++undoSuppressCount;
    std::int32_t result = DeleteMtEntry(layer, row, found.index, pullMode, 1);
    --undoSuppressCount;
    if (result == 0) sessionModified = 1;
    return result;
}

// Works on the current layer of each row only. One question covers all deletes, since
// confirmSuppressCount then keeps DeleteMtEntry from asking for each entry.
void DeleteSelectedMtEntries(std::int32_t pullMode) {
    if (confirmSuppressCount == 0 &&
        !ask(pullMode ? "Delete Selected MT Entries And Pull Following Entries Forward!\nAre You Sure?"
                      : "Remove Selected MT Entries Without Disturbing Following Entries!\nAre You Sure?"))
        return;
    ++redrawBatchDepth;
    confirmSuppressCount = 1;
    bool any = false;
    for (std::int32_t row = 0; row < kMtTrackCount; ++row) {
        // Must be set to -1 for each row, because resolve overwrites it with that track's current
        // layer.
        std::int32_t layer = -1, track = 0;
        if (!resolve(layer, row, track)) continue;
        for (std::int32_t i = 0; i < mtEntryCount[layer][track];) {
            if (mtEntryLists[layer][track][i].selected == 1 &&
                DeleteMtEntry(layer, row, std::uint32_t(i), pullMode, 1) == 0) {
                any = true;
                mtView.dirtyRows[row] = 1;
                // The next entry has slid into slot i, so i stays. After a refused delete it does
                // advance, which keeps the loop from repeating on one entry.
                continue;
            }
            ++i;
        }
    }
    --redrawBatchDepth;
    confirmSuppressCount = 0;
    if (any) RedrawMtTracks(-2, 0);
    else ShowWarning("No MT Entries Currently Selected!");
}

// Empties from up to, but not including, to. Entries crossing either border are split there first,
// so whole entries can be deleted. Clearing 100-200 in an entry 0-300 leaves 0-100 and 200-300.
void ClearMtArea(std::int32_t layer, std::int32_t row, std::uint32_t from, std::uint32_t to,
                 std::int32_t pullMode) {
    std::int32_t track = 0;
    if (!resolve(layer, row, track) || mtEntryCount[layer][track] == 0 || from >= to) return;
    std::lock_guard<plat::Lock> hold(editDataLock);
    std::int32_t savedConfirm = confirmSuppressCount;
    confirmSuppressCount = 1;
    // A split that returns 1 is normal here: there may be a gap or an existing border at that
    // point. The results are kept because only a successful split can lead to its region being
    // removed below.
    bool splitFrom = SplitMtEntry(layer, row, from, 0, 0) == 0;
    bool splitTo = SplitMtEntry(layer, row, to, 0, 0) == 0;
    std::int32_t firstDeleted = -1, regionAtFrom = -1, regionAtTo = -1;
    for (std::int32_t i = 0; i < mtEntryCount[layer][track];) {
        const MtEntry e = mtEntryLists[layer][track][i];
        if (e.start < from) {
            ++i;
            continue;
        }
        if (e.start >= to) break;
        // Deleted without pulling, whatever pullMode says. If each delete pulled, entries from
        // behind the area would slide below to and be deleted as well. The pull is done once,
        // after the loop.
        if (DeleteMtEntry(layer, row, std::uint32_t(i), 0, 1) != 0) break;
        if (firstDeleted < 0) firstDeleted = i;
        if (e.start == from) regionAtFrom = e.region;
        if (e.end == to) regionAtTo = e.region;
    }
    // The entry before the area has not moved, yet the last argument is 1: that makes the
    // reference its end plus the cleared width. With that entry ending at 100 and an area of
    // 100-200, the reference is 200, where the first entry to pull begins.
    if (firstDeleted >= 0 && pullMode == 1) ShiftButtedMtEntries(layer, track, firstDeleted - 1, to - from, 1, 1);
    if (firstDeleted >= 0 && pullMode == 2) ShiftMtEntriesFrom(layer, track, std::uint32_t(firstDeleted), to - from, 1, 1);
    // The cleared pieces may have been the only users of the regions they had after the splits;
    // such a region is removed so it does not stay behind in the region table. When one piece
    // spans the whole area both indices are equal, and the test below keeps it from being deleted
    // twice.
    if (splitFrom && regionAtFrom >= 0 && !IsRegionUsed(regionAtFrom)) DeleteRegion(regionAtFrom, 0);
    if (splitTo && regionAtTo >= 0 && regionAtTo != regionAtFrom && !IsRegionUsed(regionAtTo))
        DeleteRegion(regionAtTo, 0);
    if (mtEntryCount[layer][track] == 0) DrawTrackLayerIndicator(row);
    sessionModified = 1;
    confirmSuppressCount = savedConfirm;
}

// Cuts the entry at position into two entries with a region each. Mode 0 keeps both, modes 1 and 2
// drop the left part, and 3 and 4 the right. Returns 1 without splitting when position is in a gap
// or on an entry's start, since there is nothing to cut there.
std::int32_t SplitMtEntry(std::int32_t layer, std::int32_t row, std::uint32_t position, std::int32_t mode,
                          std::int32_t markLeft) {
    static const char* const kQuestions[] = {
        "Split MT Entry At Current Cursor Position?\nAre You Sure?",
        "Split And Remove Left MT Entry At Current Cursor Position?\nAre You Sure?",
        "Split And Delete Left MT Entry At Current Cursor Position?\nAre You Sure?",
        "Split And Delete Right MT Entry At Current Cursor Position?\nAre You Sure?",
        "Split And Remove Right MT Entry At Current Cursor Position?\nAre You Sure?",
    };
    std::lock_guard<plat::Lock> hold(editDataLock);
    std::int32_t track = 0;
    if (!resolve(layer, row, track) || mode < 0 || mode > 4) return 1;
    if (mtEntryCount[layer][track] == 0) return 1;
    if (GrowEditTable(kEditTableMtEntries, std::uint32_t(mtEntryCount[layer][track]) + 1, layer, track) != 0) {
        ShowWarning("Max Sequence Entry Limit Reached!");
        return 1;
    }
    MtEntryCursor found;
    FindMtEntryAt(layer, track, position, &found);
    if (found.pastEnd || found.beforeStart || found.atStart || found.index >= std::uint32_t(mtEntryCount[layer][track]))
        return 1;
    std::uint32_t index = found.index;
    MtEntry entry = mtEntryLists[layer][track][index];
    FreeRegionCache(entry.region);
    RegionInfo ri{};
    SoundFileInfo fi{};
    std::uint32_t ignored = 0;
    if (!entryLength(entry.region, entry.variSpeed, &ignored, &ri, &fi)) return 1;
    if (confirmSuppressCount == 0) {
        if (!ask(kQuestions[mode])) return 1;
        if (markLeft && !ask("Split And Mark Left MT Entry At Current Cursor Position?\nAre You Sure?")) return 1;
    }
    // Turns the distance on the timeline into frames of the file, the reverse of MtEntryLength.
    // With a session at 48000 and a file at 44100, a cut 48000 samples into the entry is 44100
    // frames, and 88200 at twice kUnitSpeed.
    std::uint32_t offset = RescaleRounded(position - entry.start, sessionSampleRate, fi.sampleRate);
    if (usableSpeed(entry.variSpeed)) offset = MulDivRounded(offset, std::uint32_t(entry.variSpeed), kUnitSpeed);
    // Both parts must keep at least one frame of their own.
    if (offset == 0 || offset >= ri.end - ri.start) return 1;

    std::int32_t leftRegion = entry.region;
    // The left part is made by shortening its region record, which would also shorten every other
    // entry using that region. A shared region is therefore duplicated first, and only this entry
    // is switched to the copy.
    if (IsRegionShared(leftRegion) || forceRegionCopy) {
        RegionInfo copy = ri;
        if (DuplicateRegionRecord(&copy) != 0) return 1;
        leftRegion = copy.index;
        ri = copy;
        mtEntryLists[layer][track][index].region = leftRegion;
    }
    RegionInfo right = ri;
    right.start += offset;
    // -1 stands for no time stamp. The old stamp belonged to the region's former start, and
    // AddMtEntriesFromRegions would use it as the place to insert this later part.
    right.timeStamp = -1;
    RenumberRegionName(right.name, 1);
    if (GrowEditTable(kEditTableRegions, std::uint32_t(regionCount) + 1, 0, 0) != 0) {
        ShowWarning("Max Region Limit Reached!");
        return 1;
    }
    // The end of the left region is the start of the right one, so the two cover the old range
    // with no frame lost or doubled.
    regionTable[leftRegion].end = right.start;
    if (StoreRegionRecord(&right) != 0) {
        ShowWarning("Trouble Storing Region Data!");
        return 1;
    }
    DrawRegionsTitle();

    MtEntry& left = mtEntryLists[layer][track][index];
    // The entry has to be shortened before AddMtEntry runs. Otherwise position would still lie
    // inside it, and the right part would be placed behind its old end.
    left.end = position;
    if (markLeft) left.selected = markLeft;
    // The old end soft edge goes to the right part, which now holds that end. The cut itself gets
    // an edge of 0 on both sides.
    std::uint32_t endSoftEdge = left.endSoftEdge;
    left.endSoftEdge = 0;
    // The right part's length is worked out anew from its frames, so rounding can make it differ
    // slightly from the old end. Where it would then overlap the next entry, AddMtEntry pushes
    // that one on, and the final 1 keeps it from asking.
    if (AddMtEntry(layer, row, position, right.index, 0, 0, 0, 0, std::int32_t(endSoftEdge), entry.variSpeed, -1,
                   entry.reverse, 1) != 0)
        return 1;
    // DeleteRegion is given the region, not the entry. That singles out the left part because a
    // region with other users was replaced by a copy above.
    if (mode == 1) DeleteRegion(leftRegion, 0);
    if (mode == 2) DeleteRegion(leftRegion, 1);
    if (mode == 3) DeleteRegion(right.index, 1);
    if (mode == 4) DeleteRegion(right.index, 0);
    if (mode != 0) DrawRegionsTitle();
    RedrawMtTracks(row, 0);
    sessionModified = 1;
    return 0;
}

// --- questions over all entries ---

std::int32_t CheckRegionGrowthConflicts(std::int32_t region, std::uint32_t growth) {
    for (std::int32_t track = 0; track < kInputTracks; ++track) {
        std::uint64_t total = 0;
        for (std::int32_t layer = 0; layer < kLayers; ++layer) {
            for (std::int32_t i = 0; validList(layer, track) && i < mtEntryCount[layer][track]; ++i) {
                const MtEntry& e = mtEntryLists[layer][track][i];
                if (e.region != region) continue;
                total += amountAtSpeed(growth, e.variSpeed);
                std::uint32_t index = std::uint32_t(i);
                std::uint32_t amount = std::uint32_t(std::min<std::uint64_t>(total, kNone));
                if (CheckMtEntryConflict(layer, track, &index, &amount, 0)) return 1;
            }
        }
    }
    return 0;
}

// delta is in session samples at normal speed and is scaled for each entry. Growing does not look
// for overlaps, so CheckRegionGrowthConflicts has to be asked first.
void ResizeEntriesOfRegion(std::int32_t region, std::uint32_t delta, std::int32_t shrink) {
    forEachEntry([&](std::int32_t layer, std::int32_t track, std::int32_t i, MtEntry& e) {
        if (e.region != region) return true;
        std::uint32_t d = amountAtSpeed(delta, e.variSpeed);
        // Comes before the entry's own end changes, because the butted run is recognised by
        // touching the old end.
        ShiftButtedMtEntries(layer, track, i, d, shrink, 0);
        MtEntry& moved = mtEntryLists[layer][track][i];
        // Shrinking by the whole length or more leaves one sample, so the entry does not become
        // empty or end before it starts.
        moved.end = shrink ? (d >= moved.end - moved.start ? moved.start + 1 : moved.end - d) : moved.end + d;
        return true;
    });
}

// Searches all layers, not just the current ones, and asks no questions; the previous confirmation
// state is put back at the end.
void DeleteEntriesOfRegion(std::int32_t region, std::int32_t pullMode) {
    std::int32_t savedConfirm = confirmSuppressCount;
    confirmSuppressCount = 1;
    for (std::int32_t track = 0; track < kInputTracks; ++track) {
        std::int32_t row = FindTrackRow(track);
        for (std::int32_t layer = 0; layer < kLayers; ++layer)
            for (std::int32_t i = 0; validList(layer, track) && i < mtEntryCount[layer][track];) {
                if (mtEntryLists[layer][track][i].region == region &&
                    DeleteMtEntry(layer, row, std::uint32_t(i), pullMode, 1) == 0)
                    continue;
                ++i;
            }
    }
    confirmSuppressCount = savedConfirm;
}

// A 0 can also mean that a pause of the region cache was requested and the search was not made, so
// it does not prove that the region is absent. The request is tested before waiting for the lock.
std::int32_t IsRegionOnCurrentLayers(std::int32_t region) {
    if (RegionCachePauseRequested()) return 0;
    std::lock_guard<plat::Lock> hold(editDataLock);
    for (std::int32_t row = 0; row < kMtTrackCount; ++row) {
        std::int32_t track = trackOrder[row];
        if (track < 0 || track >= kInputTracks) continue;
        std::int32_t layer = std::int32_t(trackLayer[track] & 3);
        for (std::int32_t i = 0; validList(layer, track) && i < mtEntryCount[layer][track]; ++i)
            if (mtEntryLists[layer][track][i].region == region) return 1;
    }
    return 0;
}

std::int32_t IsRegionUsed(std::int32_t region) {
    std::int32_t used = 0;
    forEachEntry([&](std::int32_t, std::int32_t, std::int32_t, MtEntry& e) {
        // Overwritten at each entry, which is correct only because the walk stops at the first
        // match.
        used = e.region == region;
        return !used;
    });
    return used;
}

// Entries that use the region with exactly these settings do not count; one use that differs in
// any of the four is enough.
std::int32_t IsRegionUsedWithOtherSettings(std::int32_t region, std::uint32_t startSoftEdge,
                                           std::uint32_t endSoftEdge, std::int32_t variSpeed,
                                           std::int32_t reverse) {
    std::int32_t differs = 0;
    forEachEntry([&](std::int32_t, std::int32_t, std::int32_t, MtEntry& e) {
        differs = e.region == region && (e.startSoftEdge != startSoftEdge || e.endSoftEdge != endSoftEdge ||
                                         e.variSpeed != variSpeed || e.reverse != reverse);
        return !differs;
    });
    return differs;
}

// Returns 0 with both maxima at 0 when no entry matches, so the result tells an unused region from
// one without soft edges.
std::int32_t GetRegionMaxSoftEdges(std::int32_t region, std::int32_t allLayers, std::uint32_t* maxStart,
                                   std::uint32_t* maxEnd) {
    std::int32_t used = 0;
    *maxStart = *maxEnd = 0;
    forEachEntry([&](std::int32_t layer, std::int32_t track, std::int32_t, MtEntry& e) {
        if (e.region != region || (!allLayers && std::uint32_t(layer) != (trackLayer[track] & 3))) return true;
        used = 1;
        // Edges are stored in session samples as played, so this undoes amountAtSpeed to make
        // entries of different speeds comparable: an edge of 100 at twice kUnitSpeed counts as
        // 200.
        auto span = [&](std::uint32_t edge) {
            return usableSpeed(e.variSpeed) ? MulDivRounded(edge, std::uint32_t(e.variSpeed), kUnitSpeed) : edge;
        };
        *maxStart = std::max(*maxStart, span(e.startSoftEdge));
        *maxEnd = std::max(*maxEnd, span(e.endSoftEdge));
        return true;
    });
    return used;
}

// Counts entries, not tracks, so two uses on the same track make a region shared. The walk stops
// at the second use.
std::int32_t IsRegionShared(std::int32_t region) {
    std::int32_t uses = 0;
    forEachEntry([&](std::int32_t, std::int32_t, std::int32_t, MtEntry& e) {
        if (e.region == region) ++uses;
        return uses < 2;
    });
    return uses >= 2 ? 1 : 0;
}

// The keys held choose the layout. Control with a marked area fills that area, on the snap grid if
// one is set; Control alone lines the regions up one after another on a single row. Without
// Control each region goes on its own row downward from row, all at start, and Shift inserts over
// what is there instead of adding.
void AddMtEntriesFromRegions(std::int32_t layer, std::int32_t row, std::uint32_t start, std::int32_t region,
                             std::int32_t selected, std::int32_t reserved, std::uint32_t selectGroups,
                             std::int32_t startSoftEdge, std::int32_t endSoftEdge) {
    std::vector<std::int32_t> regions;
    if (region >= 0) {
        regions.push_back(region);
    } else {
        std::int32_t count = GetSelectedRegions(regionsView.listHwnd);
        if (count < 0) return;
        regions.assign(listSelection, listSelection + count);
    }
    const bool ctrl = IsKeyDown(plat::kVkControl) != 0;
    const bool shift = IsKeyDown(plat::kVkShift) != 0;
    const bool marked = mtMarks.markBegin < mtMarks.markEnd;
    if (ctrl && marked && snapGridSize != 0) {
        AddMtEntriesToGrid(layer, row, start, region, selected, reserved, selectGroups, startSoftEdge, endSoftEdge);
        return;
    }
    auto add = [&](std::int32_t r, std::int32_t onRow, std::uint32_t at) {
        // Consecutive regions go to consecutive rows, so the list may run past the last row; the 1
        // ends the caller's loop.
        if (onRow < 0 || onRow >= kMtTrackCount) return 1;
        mtView.dirtyRows[onRow] = 1;
        return AddMtEntry(layer, onRow, at, r, selected, reserved, selectGroups, startSoftEdge, endSoftEdge, -1, -1,
                          -1, 0);
    };
    // A region's length in session samples, without vari-speed; false when unusable.
    auto lengthOf = [](std::int32_t r, std::uint32_t* length) {
        RegionInfo ri{};
        SoundFileInfo fi{};
        return entryLength(r, -1, length, &ri, &fi);
    };
    // There must be no return between here and the resume at the end, which also lowers
    // redrawBatchDepth again. The early exits all come before this point.
    PauseRegionCacheThread();
    ++redrawBatchDepth;
    std::strcpy(pendingUndoLabel, ctrl && marked ? "_Add-MTEntries-Loop" : !ctrl && shift ? "_Insert-MTEntries"
                                                                                         : "_Add-MTEntries");
    SaveEdlUndoState(0, kUndoFiles);
    if (ctrl && marked) {
        // Each region fills the marked area on its own row; a region too short
        // to count in session samples adds nothing.
        for (std::size_t k = 0; k < regions.size(); ++k) {
            std::uint32_t length = 0;
            if (!lengthOf(regions[k], &length)) break;
            if (length == 0) continue;
            // Only whole repeats are placed: an area of 1000 and a region of 300 give three, at 0,
            // 300 and 600 from the mark, with 100 left free.
            const std::uint32_t n = (mtMarks.markEnd - mtMarks.markBegin) / length;
            std::uint32_t at = mtMarks.markBegin;
            for (std::uint32_t i = 0; i < n && add(regions[k], row + std::int32_t(k), at) == 0; ++i) at += length;
        }
    } else if (ctrl) {
        std::uint32_t at = start;
        for (std::int32_t r : regions) {
            std::uint32_t length = 0;
            if (!lengthOf(r, &length) || add(r, row, at) != 0) break;
            at += length;
        }
        MoveMtCursorLine();
    } else {
        for (std::size_t k = 0; k < regions.size(); ++k) {
            const std::int32_t onRow = row + std::int32_t(k);
            // Starts as refused, so a Shift insert whose row lies past the last one ends the loop.
            std::int32_t refused = 1;
            if (shift && onRow < kMtTrackCount) {
                // A region with a time stamp is inserted at that position; start is used only for
                // regions without one.
                const std::int32_t stamp = validRegionIndex(regions[k]) ? regionTable[regions[k]].timeStamp : -1;
                mtView.dirtyRows[onRow] = 1;
                // Makes the splits done while clearing the area work on copies, so the region
                // records of the entries being cut are not shortened. It has to be reset straight
                // after, because every later split reads it.
                forceRegionCopy = 1;
                refused = InsertMtEntry(layer, onRow, stamp != -1 ? std::uint32_t(stamp) : start, regions[k], selected,
                                        reserved, selectGroups, startSoftEdge, endSoftEdge, -1, -1, -1, 0);
                forceRegionCopy = 0;
            } else if (!shift) {
                refused = add(regions[k], onRow, start);
            }
            if (refused) break;
        }
        MoveMtCursorLine();
    }
    --redrawBatchDepth;
    RedrawMtTracks(-2, 0);
    ResumeRegionCacheThread();
}
