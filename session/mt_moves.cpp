// Moving and copying the selected MultiTrack entries: the mouse drag with its
// XOR frame, the move to the cursor by keys, the check that nudges a move
// that would land slightly inside a neighbour or asks to overwrite, the
// selected video entries moved first through the video module, and the
// slide of the audio under an entry (the entry stays, its region moves in
// the file).
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <set>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/locks.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/skin_drawing.h"
#include "engine/region_cache.h"
#include "mixer/automation.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/lines_rects.h"
#include "platform/gfx/stock.h"
#include "platform/ui/cursor.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "plugins/fx_modules.h"
#include "plugins/module_hosts.h"
#include "session/mt_edit_frame.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/snap_grid.h"
#include "session/undo.h"
#include "sync/control_track.h"
#include "sync/time_formats.h"
#include "views/multitrack.h"

// Moves, copies and slides entries, with the state of each gesture kept in one shared record. A
// drag fills mtMove on its first tracking call, updates target and frame on later ones, and at the
// drop turns them into a distance and a direction. The move by keys fills the same fields from the
// key entry. Both then go through checkMove, which may change the distance or set overwrite, and
// moveAll, which runs the video module before MoveMtEntries. The flags are cleared afterwards. A
// slide uses mtSlide and shifts region bounds instead of entries.
MtEntryMove mtMove{};
MtEntrySlide mtSlide{};
// These names refer to fields inside the records, so assigning a fresh record to mtMove or mtSlide
// resets them too and leaves the references valid.
std::int32_t& mtEntryMoveActive = mtMove.active;
std::int32_t& mtMoveCopy = mtMove.copy;
std::int32_t& mtSlideActive = mtSlide.active;

namespace {

constexpr std::int32_t kFxMoveSelectedVideo = 209;
// Stands for "nothing follows" in MoveTarget.nextStart and must be tested before that field is
// compared with a position.
constexpr std::uint32_t kNoEntry = 0xFFFFFFFFu;

// The view's scale is a divisor in columnOf and in the drag, so a zero is replaced by 1.
std::uint32_t samplesPerPixel() { return mtView.samplesPerPixel ? mtView.samplesPerPixel : 1; }

plat::Point mouseInView() {
    plat::Point p{};
    plat::getCursorPos(p);
    plat::screenToClient(mtView.hwnd, p);
    return p;
}

// At or left of the lanes' edge the result is the view's first sample. With the origin at 1000 and
// 100 samples per pixel, 5 pixels right of the edge give 1500. The sum is 64 bits wide and capped,
// so it cannot wrap.
std::uint32_t sampleAtX(std::int32_t x) {
    if (x <= mtView.lanesLeftX) return mtView.originSample;
    return std::uint32_t(
        std::min<std::uint64_t>(mtView.originSample + std::uint64_t(x - mtView.lanesLeftX) * samplesPerPixel(), kLastPosition));
}

// The reverse of sampleAtX, rounded down to whole pixels. Samples before the view land on the
// lanes' left edge, and far ones stop at column 30000.
std::int32_t columnOf(std::uint32_t sample) {
    if (sample < mtView.originSample) return mtView.lanesLeftX;
    return std::int32_t(std::min<std::uint64_t>(mtView.lanesLeftX + (sample - mtView.originSample) / samplesPerPixel(), 30000));
}

std::int32_t rowTop(std::int32_t row) { return MtRowTopY(row); }

plat::Rect toScreen(plat::Rect r) {
    plat::Point a{r.left, r.top}, b{r.right, r.bottom};
    plat::clientToScreen(mtView.hwnd, a);
    plat::clientToScreen(mtView.hwnd, b);
    return plat::Rect{a.x, a.y, b.x, b.y};
}

// The move's frame: a focus rectangle and white XOR lines through the view.
void drawFrame() {
    const plat::DcH dc = mtView.windowDc;
    if (dc == 0) return;
    const plat::Rect& f = mtMove.frame;
    plat::drawFocusRect(dc, f);
    // The focus rectangle and these lines are both XORed onto the view, so drawing the same frame
    // a second time erases it. The old raster mode and pen must go back into the view's device
    // context at the end.
    const int old = plat::setRop2(dc, plat::kRop2XorPen);
    const plat::GdiObjectH previous = plat::selectObject(dc, plat::getStockObject(plat::kWhitePen));
    auto line = [&](std::int32_t x) {
        plat::moveTo(dc, plat::Point{x, mtView.clientRect.top});
        plat::lineTo(dc, plat::Point{x, mtView.clientRect.bottom});
    };
    line(f.left);
    line(f.right - 1);
    // In select mode a third line marks the grabbed point inside the frame.
    if (selectMode != 0) line(f.left + mtMove.grabOffset);
    plat::selectObject(dc, previous);
    plat::setRop2(dc, old);
}

// Must run before mtMove.frame changes, since only the same coordinates erase the old lines. The
// flag makes a second call do nothing.
void removeFrame() {
    if (mtMove.frameDrawn == 0) return;
    drawFrame();
    mtMove.frameDrawn = 0;
}

// Moves (or copies) the selected video entries by the distance through the
// video module; false when it refuses. The distance becomes the module's.
bool moveVideoEntries() {
    // With no video to move this counts as success, so the audio entries still go ahead.
    if (HasSelectedVideoEntries() == 0 || videoFxMainHandler == nullptr) return true;
    // The undo state has to be stored before the module changes anything.
    StoreMtUndo(selectMode != 0 ? "_Move-AV-Entries" : "_Move-AV-Entry", kUndoFilesAndVideo);
    // The distance goes to the module in whole frames, by pointer, and is read back from the same
    // variable after the call. The audio then uses the converted result, so both move by the same
    // amount.
    std::uint32_t frames = SamplesToFrames(mtMove.distance, sessionSampleRate);
    fxCallBlock.cmdArg0 = mtMove.earlier;
    fxCallBlock.cmdArg1 = mtMove.copy;
    fxCallBlock.cmdArg2 = mtMove.overwrite;
    fxCallBlock.dataPtr = &frames;
    fxCallBlock.cmdResult = 0;
    videoFxMainHandler(kFxMoveSelectedVideo);
    if (fxCallBlock.cmdResult != 0) return false;
    RedrawMtTracks(FindTrackRow(kVideoTrackNumber), 0);
    mtMove.distance = FramesToSamples(frames, sessionSampleRate);
    return true;
}

// The entries' move after the video entries, with its single undo state.
void moveAll() {
    // True under the same condition in which moveVideoEntries stores an undo state, and handed to
    // the batch that encloses the audio move.
    const bool video = HasSelectedVideoEntries() != 0 && videoFxMainHandler != nullptr;
    // A refusal by the video module stops the audio entries as well, so the two cannot drift
    // apart.
    if (!moveVideoEntries()) return;
    {
        MtEditBatch hold(video, false);
        MoveMtEntries();
    }
    // The key entry's range follows the move, so a later move to the cursor measures from the new
    // place. It stops at the ends of the timeline: a start of 300 moved 500 earlier becomes 0.
    keyEntryStart = mtMove.earlier ? keyEntryStart - std::min(keyEntryStart, mtMove.distance)
                                   : std::min<std::uint64_t>(std::uint64_t(keyEntryStart) + mtMove.distance, kLastPosition);
    keyEntryEnd = mtMove.earlier ? keyEntryEnd - std::min(keyEntryEnd, mtMove.distance)
                                 : std::min<std::uint64_t>(std::uint64_t(keyEntryEnd) + mtMove.distance, kLastPosition);
    keyEntryRow = hotTrack.hotRow;
}

// The conflict check; without asking, only the rows and the ends of the
// timeline are checked and a shortfall there shortens the move.
std::int32_t checkMove(bool ask) {
    const std::int32_t rowDelta = hotTrack.hotRow - mtMove.grabRow;
    const std::uint32_t requested = mtMove.distance;
    // Answers 1 to cancel and 0 to go on with overwriting. On a yes the requested distance comes
    // back, because a nudge found in the first pass has no use once the neighbours are
    // overwritten.
    auto question = [&]() {
        if (!ask || ShowMessageBox(mainHwnd, "Entry Conflict...\n\nWould You Like To Insert And OverWrite Conflicting Entries?",
                                   "WARNING!", kBoxWarningFlags, kBoxYesNo, -1, -1) != kAnswerYes)
            return 1;
        mtMove.overwrite = 1;
        mtMove.distance = requested;
        return 0;
    };
    // The first pass looks for a nudge that clears all conflicts; the second tests the nudged
    // distance against all selected entries again. If that one is still not free, the question is
    // asked.
    for (std::int32_t pass = 0; pass < 2; ++pass) {
        // The largest correction any entry needs in each direction: further lengthens the move,
        // less shortens it.
        std::uint64_t further = 0, less = 0;
        bool trackConflict = false, hard = false;
        const std::uint32_t distance = mtMove.distance;
        for (std::int32_t row = 0; row < kMtTrackCount; ++row) {
            if (!IsInputRow(row)) continue;
            const std::int32_t track = MtRowTrack(row), layer = MtRowLayer(row);
            const MtEntry* list = mtEntryLists[layer][track];
            for (std::int32_t i = 0; list && i < mtEntryCount[layer][track]; ++i) {
                const MtEntry& e = list[i];
                if (e.selected != 1) continue;
                const std::int32_t target = row + rowDelta;
                if (!IsInputRow(target)) {
                    trackConflict = true;
                    continue;
                }
                const std::uint32_t length = e.end - e.start;
                std::uint32_t t;
                if (mtMove.earlier) {
                    // The entry would start before 0. With a start of 300 and a distance of 500 it
                    // is tested at 0, and the move must be 200 shorter.
                    if (distance > e.start) {
                        t = 0;
                        less = std::max<std::uint64_t>(less, distance - e.start);
                    } else {
                        t = e.start - distance;
                    }
                } else {
                    // Summed in 64 bits, since a late entry and a long distance can pass the
                    // 32-bit range.
                    const std::uint64_t end = std::uint64_t(e.start) + distance + length;
                    if (end > kLastPosition) {
                        less = std::max<std::uint64_t>(less, end - kLastPosition);
                        t = kLastPosition - length;
                    } else {
                        t = e.start + distance;
                    }
                }
                if (!ask) continue;
                const MoveTarget m = FindMoveTarget(target, t);
                const std::uint64_t tEnd = std::uint64_t(t) + length;
                // The new start falls into a neighbour. If that neighbour reaches past the new
                // end, or the gap behind it is too short for the entry, no nudge helps. Otherwise
                // the start moves to the neighbour's end: an earlier move landing at 900 against a
                // neighbour ending at 1000 gets 100 shorter, while a later move gets longer.
                if (m.inside) {
                    if (m.insideEnd > tEnd || (m.nextStart != kNoEntry && std::uint64_t(m.insideEnd) + length > m.nextStart)) {
                        hard = true;
                    } else if (mtMove.earlier) {
                        less = std::max<std::uint64_t>(less, m.insideEnd - t);
                    } else {
                        further = std::max<std::uint64_t>(further, m.insideEnd - t);
                    }
                } else if (m.nextStart != kNoEntry && tEnd > m.nextStart) {
                    if (tEnd > m.nextEnd || std::uint64_t(m.previousEnd) + length > m.nextStart) {
                        hard = true;
                    } else if (mtMove.earlier) {
                        further = std::max<std::uint64_t>(further, tEnd - m.nextStart);
                    } else {
                        less = std::max<std::uint64_t>(less, tEnd - m.nextStart);
                    }
                }
            }
        }
        // Overwriting cannot cure an illegal row, so this cancels before any question is asked.
        if (trackConflict) {
            ShowWarning("Track Conflict... Move Cancelled!\n\nOne Or More Entries Are Destined For An Illegal Track!");
            return 1;
        }
        if (!ask) {
            // Only the ends of the timeline can shorten an overwriting move.
            if (less > mtMove.distance) return 1;
            mtMove.distance -= std::uint32_t(less);
            return 0;
        }
        // Besides a hard conflict, entries that need opposite corrections also lead to the
        // question, because the whole selection moves by one common distance.
        if (hard || (further != 0 && less != 0) || (pass == 1 && (further != 0 || less != 0))) return question();
        if (further == 0 && less == 0) return 0;
        // Shortening by more than the whole distance would turn the direction round, and the
        // unsigned distance cannot express that.
        if (further + mtMove.distance < less) return question();
        mtMove.distance = std::uint32_t(mtMove.distance + further - less);
    }
    return 0;
}

// The entry of the hot row's current layer under the mouse, which must lie
// within the row and right of the lanes' left edge.
bool grabUnderMouse(const plat::Point& p, std::uint32_t* grab, MtEntryCursor* found) {
    const std::int32_t top = rowTop(hotTrack.hotRow);
    // The left edge itself is excluded because sampleAtX maps everything up to it to the view's
    // first sample, which would grab an entry the mouse is not on.
    if (top < 0 || p.y < top || p.y >= top + mtView.rowHeight || p.x <= mtView.lanesLeftX) return false;
    *grab = sampleAtX(p.x);
    return FindMtEntryUnder(hotTrack.hotRow, *grab, found);
}

// Copy and overwrite must not leak into the next move. FindMoveTarget also reads the copy flag to
// decide whether selected entries count as obstacles.
void clearMoveWords() {
    mtMove.active = 0;
    mtMove.copy = 0;
    mtMove.overwrite = 0;
}

}  // namespace

// Describes the surroundings of a position on a row in one walk, which relies on the list being
// ordered by start. With entries 0-100, 200-300 and 400-500, position 250 gives previousEnd 100,
// inside 200-300 and nextStart 400. A row that is no input row reads like an empty one.
MoveTarget FindMoveTarget(std::int32_t row, std::uint32_t position) {
    MoveTarget m{0, 0, 0, kNoEntry, kNoEntry, 0};
    if (!IsInputRow(row)) return m;
    const std::int32_t track = MtRowTrack(row), layer = MtRowLayer(row);
    const MtEntry* list = mtEntryLists[layer][track];
    for (std::int32_t i = 0; list && i < mtEntryCount[layer][track]; ++i) {
        const MtEntry& e = list[i];
        if (e.selected == 1 && mtMove.copy == 0) continue;  // it moves away
        // An entry ending exactly at the position counts as before it, so entries may touch
        // without a conflict.
        if (e.end <= position) {
            m.previousEnd = e.end;
            continue;
        }
        if (e.start <= position && m.inside == 0 && m.nextStart == kNoEntry) {
            m.inside = 1;
            m.insideStart = e.start;
            m.insideEnd = e.end;
            continue;
        }
        if (m.nextStart == kNoEntry) {
            m.nextStart = e.start;
            m.nextEnd = e.end;
            break;
        }
    }
    return m;
}

std::int32_t CheckMtEntryMove() { return checkMove(true); }

// Expects distance, direction, grabRow and the hot row to be settled. Returns 0 when at least one
// entry was placed, otherwise 1. During the run the selected field doubles as a work mark: 1 is
// still to do, 3 is a source already taken up, and 2 is an entry that shall end up selected.
std::int32_t MoveMtEntries() {
    const std::int32_t rowDelta = hotTrack.hotRow - mtMove.grabRow;
    const std::uint32_t distance = mtMove.distance;
    const std::int32_t earlier = mtMove.earlier, copy = mtMove.copy, overwrite = mtMove.overwrite;
    StoreMtUndo(selectMode != 0 ? "_Move-MT-Entries" : "_Move-MT-Entry", kUndoFilesAndVideo);
    bool moved = false;
    // The low end starts at the maximum and the high end at 0, so low <= high holds only once
    // something has been placed.
    std::uint64_t spanLow = ~std::uint64_t(0), spanHigh = 0;
    {
        MtEditBatch batch;
        // Set back to 0 after the row loop, so code added in between must not return early.
        confirmSuppressCount = 1;
        for (std::int32_t k = 0; k < kMtTrackCount; ++k) {
            // When the entries go down, the lowest row is handled first. Its selected entries have
            // then left before those of a higher row arrive there.
            const std::int32_t row = rowDelta > 0 ? kMtTrackCount - 1 - k : k;
            if (!IsInputRow(row)) continue;
            const std::int32_t track = MtRowTrack(row), layer = MtRowLayer(row);
            const std::int32_t target = row + rowDelta;
            std::uint64_t rowLow = ~std::uint64_t(0), rowHigh = 0;
            // Handled entries carry 2 or 3, so a rescan passes over them.
            for (;;) {
                // List and count are read anew in each round, because the edits below can change
                // both.
                const MtEntry* list = mtEntryLists[layer][track];
                const std::int32_t count = list ? mtEntryCount[layer][track] : 0;
                std::int32_t i = -1;
                // The entry furthest along in the direction of travel goes first. Of two touching
                // entries 0-100 and 100-200 moved later by 50, the second must reach 150-250
                // before the first takes 50-150.
                if (earlier) {
                    for (std::int32_t j = 0; j < count && i < 0; ++j)
                        if (list[j].selected == 1) i = j;
                } else {
                    for (std::int32_t j = count - 1; j >= 0 && i < 0; --j)
                        if (list[j].selected == 1) i = j;
                }
                if (i < 0) break;
                MtEntry& source = mtEntryLists[layer][track][i];
                source.selected = 3;
                // A copy of the values, since the reference to the source is not to be relied on
                // once the tables are edited. It also serves to put the entry back if placing
                // fails.
                const MtEntry e = source;
                const std::uint32_t length = e.end - e.start;
                const std::uint32_t t = earlier ? e.start - std::min(e.start, distance)
                                                : std::uint32_t(std::min<std::uint64_t>(std::uint64_t(e.start) + distance, kLastPosition));
                // The automation range includes the soft edges that reach outside the entry, held
                // within the timeline.
                const std::uint32_t spanStart = e.startSoftEdge > e.start ? 0 : e.start - e.startSoftEdge;
                const std::uint32_t spanEnd = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(e.end) + e.endSoftEdge, kLastPosition));
                const std::int32_t targetTrack = MtRowTrack(target);
                // Nothing is taken away that cannot be placed.
                if (!IsInputRow(target) || std::uint64_t(t) + length > kLastPosition ||
                    GrowEditTable(kEditTableMtEntries, std::uint32_t(mtEntryCount[MtRowLayer(target)][targetTrack]) + 2,
                                  MtRowLayer(target), targetTrack) != 0) {
                    // Indexed through the table again, because growing a table may have moved the
                    // list.
                    mtEntryLists[layer][track][i].selected = 2;  // stays where it is, still selected
                    continue;
                }
                // A move takes the original away before placing it, so an entry shifted by less
                // than its own length does not collide with itself.
                if (copy == 0 && DeleteMtEntry(layer, row, std::uint32_t(i), 0, 0) != 0) continue;
                if (overwrite != 0) {
                    forceRegionCopy = 1;
                    ClearMtArea(MtRowLayer(target), target, t, t + length, 0);
                    forceRegionCopy = 0;
                }
                // Placed with mark 2, so the search for 1 does not pick it up again when it lands
                // in a row still being scanned. A copy starts with 0 for reserved and
                // selectGroups; a moved entry keeps its own values.
                const std::int32_t placed =
                    AddMtEntry(MtRowLayer(target), target, t, e.region, 2, copy ? 0 : e.reserved, copy ? 0 : e.selectGroups,
                               std::int32_t(e.startSoftEdge), std::int32_t(e.endSoftEdge), e.variSpeed, e.offset,
                               e.reverse, 1);
                if (placed != 0) {
                    // Placing failed after the original was deleted, so it is added again at its
                    // old start with its old values.
                    if (copy == 0)
                        AddMtEntry(layer, row, e.start, e.region, 2, e.reserved, e.selectGroups, std::int32_t(e.startSoftEdge),
                                   std::int32_t(e.endSoftEdge), e.variSpeed, e.offset, e.reverse, 1);
                    continue;
                }
                moved = true;
                mtView.dirtyRows[row] = mtView.dirtyRows[target] = 1;
                rowLow = std::min<std::uint64_t>(rowLow, spanStart);
                rowHigh = std::max<std::uint64_t>(rowHigh, spanEnd);
                // Without orphans each entry carries just the automation over its own span. With
                // them the row is done once below, gaps included: entries at 0-100 and 500-600
                // then take along 0-600.
                if (prefs.includeOrphanAutomation == 0)
                    CopyAutomationRange(target, -1, -1, -1, spanStart, spanEnd, row, -1, distance, earlier, copy);
            }
            if (rowLow <= rowHigh) {
                if (prefs.includeOrphanAutomation != 0)
                    CopyAutomationRange(target, -1, -1, -1, std::uint32_t(rowLow), std::uint32_t(rowHigh), row, -1,
                                        distance, earlier, copy);
                spanLow = std::min(spanLow, rowLow);
                spanHigh = std::max(spanHigh, rowHigh);
            }
        }
        confirmSuppressCount = 0;
    }
    // Turns the work marks back into plain selection. Sources of a copy lose it, while placed and
    // left-behind entries keep it. This must come before the return for an empty move, or the
    // marks would stay in the tables.
    for (std::int32_t row = 0; row < kMtTrackCount; ++row) {
        if (!IsInputRow(row)) continue;
        const std::int32_t track = MtRowTrack(row), layer = MtRowLayer(row);
        MtEntry* list = mtEntryLists[layer][track];
        for (std::int32_t i = 0; list && i < mtEntryCount[layer][track]; ++i) {
            if (list[i].selected == 3) list[i].selected = 0;
            else if (list[i].selected == 2) list[i].selected = 1;
        }
    }
    if (!moved) return 1;
    RedrawMtTracks(-2, 0);
    sessionModified = 1;
    // Control track entries follow only when that track is selected, over the span of all rows
    // together. List and triggers are rebuilt afterwards, as they depend on the shifted entries.
    if (trackSelection.numberSelected[kControlTrackNumber] != 0 &&
        ShiftCtrlTrackEntries(-1, std::uint32_t(spanLow), std::uint32_t(spanHigh), distance, earlier, copy) == 0) {
        RedrawMtTracks(FindTrackRow(kControlTrackNumber), 0);
        RefreshAutomationState(mtCursor.cursor, 0);
        FillCtrlTrackList(-1);
        BuildCtrlTrackTriggers();
        SelectCtrlTrackEntriesAt(mtCursor.cursor, 0);
    }
    return 0;
}

// Works as a toggle: each call XORs the frame, so the flag flips with it.
void DrawMtDragFrame() {
    drawFrame();
    mtMove.frameDrawn = mtMove.frameDrawn != 0 ? 0 : 1;
}

// Called again and again during a drag. The first call with Shift or Ctrl held over an entry sets
// up the move, and later calls make the frame follow the mouse. Entries are not touched until the
// drop.
void TrackMtEntryDrag() {
    if (HotTrackNumber() == kVideoTrackNumber) {
        TrackVideoEntryDrag();
        return;
    }
    const bool shift = IsKeyDown(plat::kVkShift) != 0, ctrl = IsKeyDown(plat::kVkControl) != 0;
    const std::int32_t mode = (shift ? 1 : 0) | (ctrl ? 2 : 0);
    const plat::Point p = mouseInView();
    // Capped so that it fits the signed arithmetic below, where the frame may lie left of the
    // lanes.
    const std::int32_t spp = std::int32_t(std::min<std::uint32_t>(samplesPerPixel(), 0x7FFFFFFF));
    if (mtMove.active == 0) {
        if (mode == 0 || MtEditsRefused()) return;
        const std::int32_t row = hotTrack.hotRow;
        const std::int32_t top = rowTop(row);
        std::uint32_t grab = 0;
        MtEntryCursor found{};
        if (!grabUnderMouse(p, &grab, &found)) return;
        const MtEntry& e = *found.entry;
        // Clears what an earlier move left behind, the copy and overwrite flags included.
        mtMove = MtEntryMove{};
        mtMove.mode = mode;
        mtMove.grabRow = row;
        mtMove.grabPosition = grab;
        mtMove.grabRegion = e.region;
        mtMove.grabIndex = found.index;
        mtMove.grabLength = e.end - e.start;
        // Samples of the entry in front of the view. With the view at 1000 and a start of 700 this
        // is 300: the frame begins at the lanes' edge, while the target stays 700.
        mtMove.hiddenPart = e.start < mtView.originSample ? mtView.originSample - e.start : 0;
        mtMove.frame.top = top + 4;
        mtMove.frame.bottom = top + mtView.rowHeight - 4;
        mtMove.frame.left = columnOf(e.start);
        const std::uint64_t visible = (std::uint64_t(e.end - e.start) - mtMove.hiddenPart) / samplesPerPixel();
        mtMove.frame.right = std::int32_t(std::min<std::uint64_t>(mtMove.frame.left + visible, 30000));
        mtMove.grabOffset = p.x - mtMove.frame.left;
        mtMove.lastMouseY = p.y;
        mtMove.startPosition = mtMove.targetPosition = e.start;
        mtMove.active = 1;
        DrawMtDragFrame();
        const plat::Rect lanes{mtView.lanesLeftX + 1, mtView.clientRect.top + 1, mtView.clientRect.right - 1,
                               mtView.rulerTopY - 1};
        plat::Rect clip = lanes;
        // Shift alone holds the mouse in a strip one pixel high, so only the time changes. Ctrl
        // alone holds it in one column, so only the row changes. Both keys leave all the lanes
        // open.
        if (mode == 1) clip = plat::Rect{lanes.left, p.y, lanes.right, p.y + 1};
        if (mode == 2) clip = plat::Rect{p.x, lanes.top, p.x + 1, lanes.bottom};
        const plat::Rect screen = toScreen(clip);
        ClipCursorRect(&screen);
        if (IsKeyDown(plat::kVkMenu) != 0) {
            altTapPending = 0;
            // With Alt held at the start, the time shown is that of the grabbed point instead of
            // the entry's start.
            mtMove.timeOffset = grab - e.start;
        }
        ShowPosition(mtMove.targetPosition + mtMove.timeOffset, sessionSampleRate, 1, 0, 0);
        relativeTimeOrigin = mtMove.targetPosition + mtMove.timeOffset;
        relativeTimeActive = 1;
        return;
    }
    // A drag held to one axis can change over to the other keys on the way, but one that has
    // reached both keys keeps that mode.
    if (mode != mtMove.mode && (mtMove.mode == 1 || mtMove.mode == 2) && mode != 0) mtMove.mode = mode;
    // Letting go of the keys opens the lanes to the mouse, yet the stored mode stays: a Ctrl drag
    // still keeps its time.
    if (mode == 0) {
        const plat::Rect lanes{mtView.lanesLeftX + 1, mtView.clientRect.top + 1, mtView.clientRect.right - 1,
                               mtView.rulerTopY - 1};
        const plat::Rect screen = toScreen(lanes);
        ClipCursorRect(&screen);
    }
    // The old frame has to be erased while its coordinates are unchanged.
    removeFrame();
    const std::int32_t dy = p.y - mtMove.lastMouseY;
    mtMove.lastMouseY = p.y;
    mtMove.frame.top += dy;
    mtMove.frame.bottom += dy;
    const std::int32_t width = mtMove.frame.right - mtMove.frame.left;
    std::int32_t left = p.x - mtMove.grabOffset;
    if (left < mtView.lanesLeftX) {
        // The part left of the lanes is hidden and counts back from the target.
        mtMove.hiddenPart = std::uint32_t(std::int64_t(mtView.lanesLeftX - left) * spp);
        left = mtView.lanesLeftX;
    } else {
        mtMove.hiddenPart = 0;
    }
    if (mtMove.mode != 2) {
        // With the view at 10000, 100 samples per pixel and the frame 20 pixels left of the lanes,
        // the hidden part is 2000 and the target 8000. The signed value is then clamped to the
        // timeline.
        const std::int64_t target = std::int64_t(mtView.originSample) + std::int64_t(left - mtView.lanesLeftX) * spp -
                                    std::int64_t(mtMove.hiddenPart);
        std::uint32_t t = std::uint32_t(std::clamp<std::int64_t>(target, 0, kLastPosition));
        if (snapGridSize != 0) {
            SnapToGrid(&t, 50);
            // The frame jumps to the snapped column, so it shows where the entry will land.
            left = columnOf(t);
        }
        mtMove.targetPosition = t;
        if (selectMode == 0) SetMtCursorFromMouse();
    }
    mtMove.frame.left = left;
    mtMove.frame.right = std::min(left + width, 30000);
    drawFrame();
    mtMove.frameDrawn = 1;
    ShowPosition(mtMove.targetPosition + mtMove.timeOffset, sessionSampleRate, 1, 0, 0);
    ShowRelativeTime(mtMove.targetPosition + mtMove.timeOffset, sessionSampleRate, 1);
}

void DropMtEntryDrag() {
    if (HotTrackNumber() == kVideoTrackNumber) {
        FinishVideoEntryMove();
        return;
    }
    if (mtMove.active == 0) return;
    ClipCursorRect(nullptr);
    removeFrame();
    if (snapGridSize != 0) SnapToGrid(&mtMove.targetPosition, 50);
    // The check and the move both read hotTrack.hotRow as the destination row, so the hot track is
    // settled before either runs.
    SetHotTrack(-1, 1);
    // Lives until the function returns and so spans the check and the whole move.
    RegionCachePause pause;
    // The distance is unsigned and the direction is kept apart: from 5000 to 3000 gives earlier 1
    // and distance 2000.
    mtMove.earlier = mtMove.targetPosition < mtMove.startPosition ? 1 : 0;
    mtMove.distance = mtMove.earlier ? mtMove.startPosition - mtMove.targetPosition
                                     : mtMove.targetPosition - mtMove.startPosition;
    std::int32_t refused = 0;
    if (IsKeyDown(plat::kVkMenu) != 0) {
        altTapPending = 0;
        // Alt at the drop means overwrite without asking, so only illegal rows and the ends of the
        // timeline are checked.
        mtMove.overwrite = 1;
        refused = checkMove(false);
    } else if (mtMove.overwrite == 0) {
        refused = checkMove(true);
    }
    if (refused == 0) moveAll();
    clearMoveWords();
    ShowPosition(mtCursor.cursor, sessionSampleRate, 1, 0, 0);
}

// Brings the key entry to the cursor and moves all selected entries by that same distance, which
// keeps their spacing. It joins the drag's path at checkMove.
void MoveSelectedMtEntriesToCursor(std::int32_t copy, std::int32_t overwrite, std::int32_t keyEnd) {
    if (HotTrackNumber() == kVideoTrackNumber) {
        SnapVideoEntriesToCursor(copy, overwrite, keyEnd);
        return;
    }
    if (keyEntryRow == -1) {
        ShowWarning("No Key Entry Currently Selected!\nClick On An Entry To Use As The Key.");
        return;
    }
    std::uint32_t keyPoint = keyEntryStart;
    // The key point may lie inside the key entry, but not past its end. For an entry at 1000-3000
    // with an offset of 500 it is 1500, so a cursor at 4000 gives a distance of 2500.
    if (keyEnd != 0)
        keyPoint = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(keyEntryStart) + std::uint32_t(keyEntryCursorOffset), keyEntryEnd));
    const std::uint32_t cursor = mtCursor.cursor;
    mtMove.earlier = cursor >= keyPoint ? 0 : 1;
    mtMove.distance = cursor >= keyPoint ? cursor - keyPoint : keyPoint - cursor;
    // A distance of 0 still counts as a move when the key entry sits on another row.
    if (mtMove.distance == 0 && keyEntryRow == hotTrack.hotRow) return;
    mtMove.grabRow = keyEntryRow;
    mtMove.copy = copy != 0 ? 1 : 0;
    mtMove.overwrite = overwrite != 0 ? 1 : 0;
    RegionCachePause pause;
    if (checkMove(mtMove.overwrite == 0) == 0) moveAll();
    clearMoveWords();
}

// The first call grabs the entry under the mouse, and later calls only update the cursor and the
// relative time. The audio is not shifted until SlideMtEntryContent ends the gesture.
void StartMtEntrySlide() {
    if (selectMode != 0 || HotTrackNumber() == kVideoTrackNumber) return;
    const plat::Point p = mouseInView();
    if (mtSlide.active != 0) {
        SetMtCursorFromMouse();
        ShowRelativeTime(mtCursor.cursor, sessionSampleRate, 1);
        return;
    }
    if (MtEditsRefused()) return;
    std::uint32_t grab = 0;
    MtEntryCursor found{};
    if (!grabUnderMouse(p, &grab, &found)) return;
    // The region is remembered so that the end of the slide can tell whether the same one still
    // lies at the grab position.
    mtSlide = MtEntrySlide{1, grab, found.entry->region, found.entry};
    plat::setCursor(cursors.extend);
    const std::int32_t right = std::min(mtView.clientRect.right, columnOf(found.entry->end));
    // The mouse is held on one line between the entry's visible edges.
    const plat::Rect clip = toScreen(plat::Rect{columnOf(found.entry->start) + 1, p.y, right - 1, p.y + 1});
    ClipCursorRect(&clip);
    SetMtCursorFromMouse();
    ShowPosition(mtCursor.cursor, sessionSampleRate, 1, 0, 0);
    relativeTimeOrigin = grab;
    relativeTimeActive = 1;
}

namespace {

// Slides a region's bounds in its file by a session distance at an entry's
// vari-speed: later audio moves the bounds earlier.
void slideRegion(std::int32_t region, std::int32_t variSpeed, std::uint32_t distance, bool later) {
    if (!regionTable || region < 0 || std::uint32_t(region) >= regionCapacity || regionTable[region].state != kStateRegion)
        return;
    // The bounds change in the region table itself, so other entries that use this region shift
    // their audio too.
    RegionRecord& r = regionTable[region];
    if (r.file < 0 || std::uint32_t(r.file) >= soundFileCapacity) return;
    const SoundFileRecord& f = soundFileTable[r.file];
    if (f.state != kStateSoundFile || f.blockAlign == 0) return;
    // The rate at which the entry uses up file frames. A 48000 Hz file at twice kUnitSpeed gives
    // 96000, so 1000 samples of a 48000 Hz session become 2000 file frames. A vari-speed of 0 or
    // below counts as the plain file rate.
    const std::uint32_t eff =
        variSpeed > 0 ? MulDivRounded(f.sampleRate, std::uint32_t(variSpeed), kUnitSpeed) : f.sampleRate;
    std::uint32_t frames = eff != sessionSampleRate ? RescaleRounded(distance, sessionSampleRate, eff) : distance;
    const std::uint32_t fileFrames = f.dataBytes / f.blockAlign;
    // Limited to the audio the file has on that side, so a start of 300 can go back by 300 at
    // most. Both bounds move by the same amount, and the region's length stays as it is.
    if (later) frames = std::min(frames, r.start);
    else frames = std::min(frames, fileFrames > r.end ? fileFrames - r.end : 0);
    // Held over the dropping of the cache and the change of both bounds, so that other holders of
    // this lock do not meet half of the change.
    std::lock_guard<plat::Lock> hold(editDataLock);
    FreeRegionCache(region);
    if (later) {
        r.start -= frames;
        r.end -= frames;
    } else {
        r.start += frames;
        r.end += frames;
    }
}

}  // namespace

void SlideMtEntryContent() {
    if (mtSlide.active == 0) return;
    // Cleared before anything else, so every return below leaves the slide ended.
    mtSlide.active = 0;
    ClipCursorRect(nullptr);
    plat::setCursor(plat::loadCursor(plat::kCursorArrow));
    if (relativeTimeActive != 0) {
        relativeTimeActive = 0;
        ShowMarkedLength(sessionSampleRate, 1, 1, 0);
    }
    const std::uint32_t cursor = mtCursor.cursor, grab = mtSlide.grabPosition;
    // Stands after the mouse and display are restored but before any undo state is stored, so a
    // slide without movement leaves no trace.
    if (HotTrackNumber() == kVideoTrackNumber || cursor == grab) return;
    const bool later = cursor > grab;
    const std::uint32_t distance = later ? cursor - grab : grab - cursor;
    // With number-selected tracks the slide applies to the entry at the grab position on each of
    // those rows. Holding Alt limits it to the hot row.
    if (HotTrackNumberSelected() && IsKeyDown(plat::kVkMenu) == 0) {
        StoreMtUndo("_Slide-Entries", kUndoFilesAndVideo);
        // A region shared by several of the entries moves once.
        std::set<std::int32_t> slid;
        for (std::int32_t row : NumberSelectedRowsByTrack()) {
            MtEntryCursor found{};
            if (!FindMtEntryUnder(row, grab, &found)) continue;
            // The distance is converted at the vari-speed of the first entry found with the
            // region; later ones that share it are passed over but still get redrawn.
            if (slid.insert(found.entry->region).second) slideRegion(found.entry->region, found.entry->variSpeed, distance, later);
            mtView.dirtyRows[row] = 1;
        }
        RedrawMtTracks(-2, 0);
        sessionModified = 1;
        return;
    }
    MtEntryCursor found{};
    // The entry is looked up afresh at the grab position, and nothing happens if another region
    // lies there now.
    if (!FindMtEntryUnder(hotTrack.hotRow, grab, &found) || found.entry->region != mtSlide.region) return;
    StoreMtUndo("_Slide-Entry", kUndoFilesAndVideo);
    slideRegion(mtSlide.region, found.entry->variSpeed, distance, later);
    RedrawMtTracks(hotTrack.hotRow, 0);
    sessionModified = 1;
}
