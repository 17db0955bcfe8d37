// The entry-edge adjust: the edge nearest the cursor is grabbed (alone, as a
// butted pair, or with the following butted run rippling), shared regions are
// copied so a trim changes no other entry, and the edge moves to the cursor
// within what the neighbours and the file allow. Keys and menus apply it at
// once; the mouse and control surfaces hold it until release. A peer's
// adjust arrives as fourteen words and is checked before it is applied.
#include <algorithm>
#include <cstdint>
#include <mutex>

#include "app/locks.h"
#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/skin_drawing.h"
#include "app/threads.h"
#include "platform/ui/cursor.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "plugins/module_hosts.h"
#include "session/mt_edit_frame.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/undo.h"
#include "sync/stations.h"
#include "sync/time_formats.h"
#include "views/multitrack.h"

// Moves an entry edge in two phases that share entryAdjust and mtCursor.cursor. BeginMtEntryAdjust
// reads the cursor as the place to look for an edge, records the sides, stores undo and gives
// moving sides their own regions. FinishMtEntryAdjust reads the cursor again, now as the
// destination, limits the distance and writes the entries. Callers that apply at once must
// therefore switch the cursor between the two calls. ApplyMtEntryAdjustWords fills the same state
// from a peer's words instead and joins at the finish.
EntryAdjust entryAdjust{};

namespace {

constexpr std::uint32_t kMsgAdjustEntries = 1040;

EntryAdjustSide noSide() { return EntryAdjustSide{nullptr, -1, -1, 0, 0, -1}; }

// With moves false the region stays -1 while entry, start and end are filled in. Such a side is
// never trimmed, but it still tells FinishMtEntryAdjust where the moving edge has to stop.
EntryAdjustSide sideOf(MtEntry* list, std::int32_t index, bool moves) {
    const MtEntry& e = list[index];
    return EntryAdjustSide{list + index, index, moves ? e.region : -1, e.start, e.end, -1};
}

void releasePointer() {
    ClipCursorRect(nullptr);
    plat::setCursor(plat::loadCursor(plat::kCursorArrow));
}

// Clearing active matters as much as freeing the pointer, since BeginMtEntryAdjust and
// ApplyMtEntryAdjustWords both refuse while it is set.
void abandon() {
    entryAdjust.active = 0;
    releasePointer();
}

// The side's entry switched to its own copy of a region other entries use.
bool unshare(EntryAdjustSide& side, std::int32_t layer) {
    // A side that does not move has region -1 and needs no copy, so it counts as success.
    if (side.region < 0 || !IsRegionShared(side.region)) return true;
    RegionInfo info{};
    info.index = side.region;
    if (GetRegionInfo(&info) != 0 || DuplicateRegionRecord(&info) != 0) return false;
    // The track comes from entryAdjust, so that field must be set before this is called. The list
    // entry and the side both take the new index, which keeps the later trim on the copy.
    mtEntryLists[layer][entryAdjust.track][side.index].region = info.index;
    side.region = info.index;
    return true;
}

// Puts the pointer on the edge and limits it to a strip one pixel high across the lanes, so a drag
// can only go left or right. With lanes from x 100, origin 48000, 480 samples per pixel and the
// cursor at 96000, the column is 100 + 48000 / 480 = 200. The caller has already checked that the
// cursor is in view, which keeps the subtraction from going below zero.
void confineToCursorLine() {
    const std::int32_t column =
        mtView.lanesLeftX + std::int32_t((mtCursor.cursor - mtView.originSample) / std::max(1u, mtView.samplesPerPixel));
    plat::Point p{column, mouseY};
    plat::clientToScreen(mtView.hwnd, p);
    plat::Point left{mtView.lanesLeftX, mouseY}, right{mtView.clientRect.right, mouseY};
    plat::clientToScreen(mtView.hwnd, left);
    plat::clientToScreen(mtView.hwnd, right);
    plat::setCursorPos(p.x, p.y);
    const plat::Rect clip{left.x, left.y, right.x, left.y + 1};
    ClipCursorRect(&clip);
    plat::setCursor(cursors.extend);
}

// The order must match the indices read in ApplyMtEntryAdjustWords. The regions sent are those
// from before any copy, because a copy's index belongs to this station alone, and the starts and
// ends are the unmoved ones the receiver compares with its own list.
void echoAdjust() {
    const EntryAdjust& a = entryAdjust;
    EchoMtEdit(MsgAdjustMtEntry,
               {a.ripple, a.track, std::int32_t(a.edge), a.videoAdjust, a.left.index, a.left.regionBefore,
                a.videoBefore, std::int32_t(a.left.start), std::int32_t(a.left.end), a.right.index,
                a.right.regionBefore, a.videoAfter, std::int32_t(a.right.start), std::int32_t(a.right.end)});
}

}  // namespace

// Mode 0 grabs for an immediate finish and leaves active at 0; modes 1 and 2 hold the adjust, and
// only mode 1 confines the pointer. Returns 0 when an edge is held and 1 when there is nothing to
// finish.
std::int32_t BeginMtEntryAdjust(std::int32_t mode, std::int32_t oneEdgeOnly, std::int32_t ripple) {
    if (entryAdjust.active != 0 || MtEditsRefused()) return 1;
    EntryAdjust& a = entryAdjust;
    a.left = noSide();
    a.right = noSide();
    a.videoBefore = a.videoAfter = -1;
    a.videoAdjust = 0;
    const std::int32_t track = HotTrackNumber();
    if (track == kVideoTrackNumber) {
        a.track = track;
        a.videoAdjust = 1;
        // The video module picks its own edge, so only the track and the video flag are set here.
        return BeginVideoEntryAdjust(mode, oneEdgeOnly, ripple);
    }
    if (track < 0 || track >= kInputTracks) return 1;
    const std::int32_t layer = std::int32_t(trackLayer[track] & 3);
    MtEntry* list = mtEntryLists[layer][track];
    const std::int32_t count = mtEntryCount[layer][track];
    if (list == nullptr || count == 0) return 1;
    const std::uint32_t cursor = mtCursor.cursor;
    MtEntryCursor found{};
    FindMtEntryAt(layer, track, cursor, &found);
    const std::int32_t i = std::int32_t(found.index);
    if (i >= count || found.beforeStart) {
        // In a gap only one edge is ever grabbed; ties go to the earlier end.
        const bool hasRight = i < count, hasLeft = i > 0;
        // With the previous end at 1000, the next start at 2000 and the cursor at 1500, 500 < 500
        // is false and the end at 1000 is taken.
        const bool takeStart =
            !hasLeft || (hasRight && list[i].start - cursor < cursor - list[i - 1].end);
        a.startEdgeGrabbed = takeStart ? 1 : 0;
        if (takeStart) {
            a.right = sideOf(list, i, true);
            // The neighbour across the gap is recorded as fixed, as the limit for the move.
            if (hasLeft) a.left = sideOf(list, i - 1, false);
        } else {
            a.left = sideOf(list, i - 1, true);
            if (hasRight) a.right = sideOf(list, i, false);
        }
    } else if (cursor - list[i].start < list[i].end - cursor) {
        // Strictly nearer the start takes the start, so the exact middle of an entry takes its
        // end.
        a.startEdgeGrabbed = 1;
        a.right = sideOf(list, i, true);
        // The neighbour moves along only if pairs are allowed and its end is exactly this start;
        // otherwise it is a fixed limit.
        if (i > 0) a.left = sideOf(list, i - 1, oneEdgeOnly == 0 && list[i - 1].end == list[i].start);
    } else {
        a.startEdgeGrabbed = 0;
        a.left = sideOf(list, i, true);
        if (i + 1 < count) a.right = sideOf(list, i + 1, oneEdgeOnly == 0 && list[i + 1].start == list[i].end);
    }
    a.edge = a.startEdgeGrabbed ? a.right.start : a.left.end;
    a.track = track;
    a.ripple = ripple;
    if (mode == 1 || mode == 2) {
        // A held adjust starts with the cursor on the edge itself, so releasing it without moving
        // leaves the distance at 0.
        mtCursor.cursor = mtCursor.playStart = a.edge;
        const std::uint32_t spp = std::max(1u, mtView.samplesPerPixel);
        // The origin is compared first because the subtraction after it is unsigned and would wrap
        // for an edge left of the view.
        const bool offView = a.edge < mtView.originSample ||
                             std::int64_t(mtView.lanesLeftX) + (a.edge - mtView.originSample) / spp >
                                 std::int64_t(mtView.clientRect.right);
        // Leaves before the undo state and the region copies, though the cursor has already moved
        // to the edge.
        if (offView) return 1;
        MoveMtCursorLine();
    }
    ClearMarks(1, 0);
    if (mode == 1) confineToCursorLine();
    if (mode == 1 || mode == 2) a.active = 1;
    // Stored before the regions are copied, so that undo returns to the entries with their shared
    // regions.
    StoreMtUndo("_Adjust-MTEntry", kUndoFilesAndVideo);
    // Kept before unshare overwrites region, because echoAdjust sends these values.
    a.left.regionBefore = a.left.region;
    a.right.regionBefore = a.right.region;
    if (!unshare(a.left, layer) || !unshare(a.right, layer)) {
        abandon();
        return 1;
    }
    if (mode == 1 || mode == 2) {
        // From here the relative time counts from the edge's old position.
        relativeTimeOrigin = a.edge;
        relativeTimeActive = 1;
    }
    sessionModified = 1;
    return 0;
}

// Takes the destination from mtCursor.cursor and the starting point from entryAdjust, so a
// successful begin must come first. The distance is cut down by the neighbours, then by
// AdjustEntryEdgeRegions, and only then are the entries written.
void FinishMtEntryAdjust(std::int32_t fromMouse) {
    EntryAdjust& a = entryAdjust;
    if (fromMouse == 1 && HotTrackNumberSelected()) {
        // Cleared before the message is posted, since a new begin refuses while an adjust is
        // active.
        a.active = 0;
        plat::setCursor(plat::loadCursor(plat::kCursorArrow));
        ClipCursorRect(nullptr);
        // The message moves this edge on every number-selected track, the hot
        // one included, under the one undo state already stored.
        ++undoSuppressCount;
        // An end edge is sent as one sample inside its entry. For an entry from 1000 to 2000 that
        // is 1999, which is 1 from the end and 999 from the start, so the end is picked again;
        // 2000 itself could belong to a butted neighbour.
        plat::postMessage(mainHwnd, kMsgAdjustEntries, plat::WParam(a.startEdgeGrabbed ? a.edge : a.edge - 1), 1);
        return;
    }
    // Sent before anything is written, while the sides still match the lists of the other
    // stations.
    echoAdjust();
    a.active = 0;
    releasePointer();
    if (a.videoAdjust != 0 || a.track == kVideoTrackNumber) {
        FinishVideoEntryAdjust();
        return;
    }
    if (a.track < 0 || a.track >= kInputTracks) return;
    const std::int32_t layer = std::int32_t(trackLayer[a.track] & 3);
    const std::uint32_t cursor = mtCursor.cursor;
    // Without a moving side or a distance there is nothing to trim.
    if (cursor == a.edge || (a.left.region < 0 && a.right.region < 0)) return;
    std::uint32_t delta;
    std::int32_t ripple = a.ripple;
    if (cursor > a.edge) {
        a.movingEarlier = 0;
        delta = std::min(cursor, kLastPosition) - a.edge;
        if (a.right.region < 0 && a.left.region >= 0) {
            if (ripple != 0) {
                std::uint32_t index = std::uint32_t(a.left.index), amount = delta;
                // The check gets copies of the index and distance, and only its result is used: a
                // conflict turns the ripple off, and the edge then stops at the next entry.
                if (CheckMtEntryConflict(layer, a.track, &index, &amount, 0) != 0) ripple = 0;
            }
            // With the edge at 2000, the next start at 2500 and the cursor at 3000, the distance
            // drops from 1000 to 500. A butted neighbour that stays put makes it 0.
            if (ripple == 0 && a.right.entry != nullptr && cursor >= a.right.start) delta = a.right.start - a.edge;
        }
    } else {
        a.movingEarlier = 1;
        delta = a.edge - cursor;
        // The same limit going earlier: edge 2500, previous end 2000 and cursor 1000 give 500
        // instead of 1500.
        if (a.left.region < 0 && a.left.entry != nullptr && cursor <= a.left.end) delta = a.edge - a.left.end;
    }
    if (delta == 0) return;
    // Both shares start at the full distance; the region step can leave them different, so the
    // code below uses each side's own share.
    a.delta = a.leftDelta = a.rightDelta = delta;
    // A failure here leaves before any entry's start or end has changed.
    if (AdjustEntryEdgeRegions() != 0) return;
    {
        // Held for all writes to the list, so other holders of the lock never see a half-moved
        // pair.
        std::lock_guard<plat::Lock> hold(editDataLock);
        MtEntry* list = mtEntryLists[layer][a.track];
        if (a.left.region >= 0) {
            MtEntry& e = list[a.left.index];
            // Positions are unsigned, so a move past the session start stops at 0 instead of
            // wrapping.
            e.end = a.movingEarlier ? (a.left.end > a.leftDelta ? a.left.end - a.leftDelta : 0)
                                    : a.left.end + a.leftDelta;
            // The following run shifts by the left side's clamped share, which keeps it butted,
            // and before the soft edges are clamped, since that clamp looks at the neighbours.
            if (ripple != 0) ShiftButtedMtEntries(layer, a.track, a.left.index, a.leftDelta, a.movingEarlier, 1);
            ClampSoftEdges(&e, std::uint32_t(a.left.index), 1);
        }
        if (a.right.region >= 0) {
            MtEntry& e = list[a.right.index];
            e.start = a.movingEarlier ? (a.right.start > a.rightDelta ? a.right.start - a.rightDelta : 0)
                                      : a.right.start + a.rightDelta;
            // storedStart has to follow every change of start made here.
            e.storedStart = e.start;
            ClampSoftEdges(&e, std::uint32_t(a.right.index), 0);
        }
        RedrawMtTracks(FindTrackRow(a.track), 0);
        sessionModified = 1;
    }
    // The trimmed regions lost their caches; the cache thread waits for a call.
    ResumeRegionCacheThread();
}

// Position chooses the edge and the cursor is where it goes. Ctrl lets a butted pair move
// together, Shift ripples, and Ctrl wins when both are down.
void AdjustMtEntriesToPosition(std::uint32_t position, std::int32_t noZeroCrossSnap) {
    if (MtEditsRefused()) return;
    // Read once into a local, because reading a latched Ctrl spends it.
    const bool ctrl = IsKeyDown(plat::kVkControl) != 0;
    const std::int32_t oneEdgeOnly = ctrl ? 0 : 1;
    const std::int32_t ripple = !ctrl && IsKeyDown(plat::kVkShift) != 0 ? 1 : 0;
    // Runs before the cursor is saved, so the snapped position becomes the destination on every
    // track.
    if (prefs.autoZeroCross != 0 && noZeroCrossSnap == 0) SnapMtCursorToZeroCross(mtCursor.cursor);
    const std::uint32_t saved = mtCursor.cursor;
    if (HotTrackNumberSelected()) {
        StoreMtUndo("_Adjust-MTEntries", kUndoFilesAndVideo);
        // The undo state above covers all tracks, and the batch suppresses those the begins would
        // store. Redraws are left on, so each track draws as it finishes.
        MtEditBatch batch(true, false);
        const std::int32_t savedRow = hotTrack.hotRow;
        for (std::int32_t row : NumberSelectedRowsByTrack()) {
            // BeginMtEntryAdjust finds its track through the hot row, so the loop points it at
            // each track in turn and restores it afterwards.
            hotTrack.hotRow = row;
            mtCursor.cursor = position;
            const std::int32_t grabbed = BeginMtEntryAdjust(0, oneEdgeOnly, ripple);
            // Switched back before the finish, which reads the cursor as the destination.
            mtCursor.cursor = saved;
            if (grabbed == 0) FinishMtEntryAdjust(0);
        }
        hotTrack.hotRow = savedRow;
        mtCursor.cursor = saved;
        return;
    }
    mtCursor.cursor = position;
    const std::int32_t grabbed = BeginMtEntryAdjust(0, oneEdgeOnly, ripple);
    mtCursor.cursor = saved;
    if (grabbed == 0) FinishMtEntryAdjust(0);
}

// The words hold no destination, so mtCursor.cursor must already be there. Returns 1 when the
// words are refused or a region cannot be copied, and 0 once the finish has run, even if the
// limits left nothing to move.
std::int32_t ApplyMtEntryAdjustWords(const std::int32_t* w) {
    // A local adjust in progress lives in the same entryAdjust and would be overwritten.
    if (entryAdjust.active != 0) return 1;
    const std::int32_t track = w[1];
    EntryAdjust a{};
    a.ripple = w[0] != 0 ? 1 : 0;
    a.track = track;
    a.edge = std::uint32_t(w[2]);
    a.videoAdjust = w[3] != 0 ? 1 : 0;
    a.videoBefore = w[6];
    a.videoAfter = w[11];
    if (track == kVideoTrackNumber) {
        a.videoAdjust = 1;
        entryAdjust = a;
        FinishMtEntryAdjust(0);
        return 0;
    }
    if (track < 0 || track >= kInputTracks || a.edge > kLastPosition) return 1;
    const std::int32_t layer = std::int32_t(trackLayer[track] & 3);
    MtEntry* list = mtEntryLists[layer][track];
    const std::int32_t count = mtEntryCount[layer][track];
    // A side names an entry of this list as it stands here, and its region.
    auto fill = [&](EntryAdjustSide& side, const std::int32_t* s) {
        side = noSide();
        if (s[0] == -1 && s[1] == -1) return true;
        if (list == nullptr || s[0] < 0 || s[0] >= count) return false;
        const MtEntry& e = list[s[0]];
        // Start and end must both match, so an index that has come to mean another entry here is
        // refused.
        if (e.start != std::uint32_t(s[3]) || e.end != std::uint32_t(s[4])) return false;
        side = sideOf(list, s[0], false);
        // An entry without a region is a fixed neighbour, valid only as a limit.
        if (s[1] == -1) return true;
        // The bounds are checked before the table is indexed, and the entry must still use the
        // named region.
        if (!regionTable || s[1] < 0 || std::uint32_t(s[1]) >= regionCapacity ||
            regionTable[s[1]].state != kStateRegion || e.region != s[1])
            return false;
        side.region = side.regionBefore = s[1];
        return true;
    };
    const std::int32_t leftWords[5] = {w[4], w[5], w[6], w[7], w[8]};
    const std::int32_t rightWords[5] = {w[9], w[10], w[11], w[12], w[13]};
    if (!fill(a.left, leftWords) || !fill(a.right, rightWords)) return 1;
    if (a.left.region < 0 && a.right.region < 0) return 1;
    a.startEdgeGrabbed = a.right.region >= 0 && a.left.region < 0 ? 1 : 0;
    // A moving side has to touch the edge: the left with its end, the right with its start.
    // Otherwise the distance would be measured from the wrong place.
    if (a.left.region >= 0 && a.left.end != a.edge) return 1;
    if (a.right.region >= 0 && a.right.start != a.edge) return 1;
    // Installed before unshare, which takes the track from entryAdjust.
    entryAdjust = a;
    // The sender trimmed copies of shared regions; so does this station.
    if (!unshare(entryAdjust.left, layer) || !unshare(entryAdjust.right, layer)) return 1;
    FinishMtEntryAdjust(0);
    return 0;
}
