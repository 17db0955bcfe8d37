// Editing automation with the MultiTrack's marks, cursor and track selection:
// stepping between entries, clearing, moving and copying marked blocks (by key
// or drag), stretching them, re-sloping them, and nudging a fader.
#include <algorithm>
#include <cstdio>
#include <mutex>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/locks.h"
#include "app/main_window.h"
#include "app/skin_drawing.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "mixer/automation_internal.h"
#include "mixer/ctrl_surfaces.h"
#include "mixer/mixer_params.h"
#include "platform/ui/cursor.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/undo.h"
#include "sync/control_track.h"
#include "sync/stations.h"
#include "sync/time_formats.h"
#include "views/multitrack.h"

// Turns the marks, cursor, hot row and held keys into edits of the tracks' current automation
// lists. A command works out its rows with ScopeOf and RowsOf or from the track selection, stores
// an undo state, edits row by row, and then redraws and refreshes the state at the cursor. The
// range functions lock the list themselves and report 0 for a change and 1 for none. Block drags
// and stretches span several calls: a begin step records the original edges and confines the
// mouse, and the matching drop or end step releases it and edits the lists.
std::uint32_t stretchEdge{};
std::int32_t stretchActive{};

namespace {

bool Running() { return engineRunning.load(std::memory_order_relaxed) != 0; }
bool Marked() { return mtMarks.markBegin < mtMarks.markEnd; }
bool Held(std::uint32_t key) { return IsKeyDown(static_cast<std::int32_t>(key)) != 0; }

// Scales a by b / c and rounds halves away from zero: 7 * 1 / 2 gives 4 and -7 * 1 / 2 gives -4.
// The product is formed in 64 bits, and c must be positive.
std::int32_t MulDivRound(std::int64_t a, std::int64_t b, std::int64_t c) {
    const std::int64_t product = a * b;
    const std::int64_t half = c / 2;
    return std::int32_t(product >= 0 ? (product + half) / c : (product - half) / c);
}

// Callers run this before they change a list or a mark, so the saved state is the one from before
// the edit. A label longer than its buffer is cut.
void StoreUndo(const char* label) {
    std::snprintf(pendingUndoLabel, sizeof pendingUndoLabel, "%s", label);
    SaveEdlUndoState(0, kUndoKeepFiles);
}

// The type filter's parameter and kind, -1 while it is off.
std::int32_t FilterParam() { return automationTypeFilter != 0 ? automationFilterType[0] : -1; }
std::int32_t FilterKind() { return automationTypeFilter != 0 ? automationFilterType[1] : -1; }

// A row without a mixer channel gives a negative track, which counts as not selected and never
// reaches the array.
bool NumberSelected(std::int32_t track) { return track >= 0 && trackSelection.numberSelected[track] != 0; }

// The rows a scoped command works on: Ctrl all mixer channels, a selected
// row's track all selected tracks, else the row alone.
enum class Scope { All, Selected, Current };
// Ctrl is read at the moment of the call, so a command that opens a dialog fetches its scope first
// and keeps it; letting go of the key meanwhile changes nothing.
Scope ScopeOf(std::int32_t row) {
    if (Held(plat::kVkControl)) return Scope::All;
    return NumberSelected(RowTrack(row)) ? Scope::Selected : Scope::Current;
}
// Rows come back in ascending order and those without a mixer channel are left out, so the result
// can be empty even for Current.
std::vector<std::int32_t> RowsOf(Scope scope, std::int32_t row) {
    std::vector<std::int32_t> rows;
    if (scope == Scope::Current) {
        if (RowTrack(row) >= 0) rows.push_back(row);
        return rows;
    }
    for (std::int32_t r = 0; r < kMtTrackCount; ++r) {
        const std::int32_t t = RowTrack(r);
        if (t >= 0 && (scope == Scope::All || NumberSelected(t))) rows.push_back(r);
    }
    return rows;
}

bool Confirm(const char* lead, Scope scope) {
    // Indexed by Scope, so the order of these texts must follow the enum.
    static constexpr const char* kEndings[] = {"On All Tracks?\nAre You Sure?", "On Selected Tracks?\nAre You Sure?",
                                               "On Current Track?\nAre You Sure?"};
    char text[160];
    std::snprintf(text, sizeof text, "%s%s", lead, kEndings[static_cast<int>(scope)]);
    return ShowMessageBox(mainHwnd, text, "WARNING!", kBoxWarningFlags, kBoxOkCancel, -1, -1) == kAnswerOk;
}

void RefreshAtCursor() { RefreshAutomationState(mtCursor.cursor, 0); }

void RedrawDirtyRows() { RedrawMtTracks(-2, 0); }

// Rows outside the table are ignored, so callers may pass a source or target row unchecked.
void MarkRowDirty(std::int32_t row) {
    if (row >= 0 && row < kMtTrackCount) mtView.dirtyRows[row] = 1;
}

// The list walk of the stretch over one list, under automationLock.
bool StretchList(AutomationList& list, std::int32_t kind, std::int32_t filterParam, std::int32_t filterKind,
                 std::uint32_t start, std::uint32_t end, std::uint32_t target, bool endMoves) {
    // The ratio is the new length over the old in ten-thousandths. With start 1000, end 3000 and
    // the end moved to 2000, the length is 1000 and the ratio 5000. When the start moves instead,
    // end stays fixed and the length runs from target to end.
    const std::int64_t length = endMoves ? std::int64_t{target} - start : std::int64_t{end} - target;
    const std::int32_t ratio = MulDivRound(length, 10000, std::int64_t{end} - start);
    std::int64_t previous = start;
    std::int64_t previousNew = endMoves ? start : target;
    const std::int64_t low = endMoves ? start : target, high = endMoves ? target : end;
    bool any = false;
    for (std::int32_t i = 0; i < list.count; ++i) {
        AutomationEntry& e = list.entries[i];
        if (e.position < start || e.position > end || !AutomationFilterMatches(e, kind, filterParam, filterKind)) continue;
        const std::int64_t p = e.position;
        // Each matching entry is placed from the one before it, using the old distance scaled. At
        // ratio 5000 from start 1000, an entry at 1500 lands at 1250 and one at 2500 at 1250 + 500
        // = 1750. previous must therefore keep the old position and previousNew the new one.
        std::int64_t moved = previousNew + MulDivRound(p - previous, ratio, 10000);
        // Rounding adds up from step to step, so an entry exactly on the end is set to the new
        // edge directly, and the clamp keeps the others inside the new range.
        if (p == end) moved = endMoves ? target : end;
        moved = std::clamp(moved, low, high);
        previous = p;
        previousNew = moved;
        e.position = std::uint32_t(moved);
        any = true;
    }
    return any;
}

}  // namespace

std::int32_t StretchAutomationRange(std::int32_t row, std::int32_t filterParam, std::int32_t filterKind,
                                    std::uint32_t start, std::uint32_t end, std::uint32_t newPosition,
                                    std::int32_t endMoves) {
    const std::int32_t track = RowTrack(row);
    // An empty range (a one-entry preset into marks) has nothing to scale.
    if (track < 0 || end <= start) return 1;
    // The moving edge may meet the fixed one but not cross it, so the new length is never
    // negative.
    if (endMoves != 0 ? newPosition < start : newPosition > end) return 1;
    std::lock_guard<plat::Lock> hold(automationLock);
    AutomationList& list = AutomationListOf(-1, track);
    if (list.entries == nullptr ||
        !StretchList(list, channelKinds[track], filterParam, filterKind, start, end, newPosition, endMoves != 0))
        return 1;
    // With a filter only some entries move, and they can pass entries that stayed. The list must
    // be sorted before the lock is released, because the other walks rely on position order.
    SortAutomationList(track, -1);
    AutomationListChanged(track);
    return 0;
}

std::int32_t FindAutomationEntryInRange(std::int32_t row, std::int32_t filterParam, std::int32_t filterKind,
                                        std::uint32_t start, std::uint32_t end) {
    const std::int32_t track = RowTrack(row);
    if (track < 0) return -1;
    std::lock_guard<plat::Lock> hold(automationLock);
    const AutomationList& list = AutomationListOf(-1, track);
    // Stopping at the first entry past end relies on the list being ordered by position.
    for (std::int32_t i = 0; list.entries != nullptr && i < list.count && list.entries[i].position <= end; ++i) {
        const AutomationEntry& e = list.entries[i];
        if (e.position >= start && AutomationFilterMatches(e, channelKinds[track], filterParam, filterKind)) return e.slope;
    }
    return -1;
}

std::int32_t SetAutomationSlopeInRange(std::int32_t row, std::int32_t filterParam, std::int32_t filterKind,
                                       std::uint32_t start, std::uint32_t end, std::int32_t slope) {
    const std::int32_t track = RowTrack(row);
    if (track < 0) return 1;
    std::lock_guard<plat::Lock> hold(automationLock);
    AutomationList& list = AutomationListOf(-1, track);
    const std::int32_t kind = channelKinds[track];
    const auto matches = [&](const AutomationEntry& e) {
        return e.position >= start && e.position <= end && AutomationFilterMatches(e, kind, filterParam, filterKind);
    };
    bool changed = false;
    // Index of the last matching entry, whose slope is known only once the next match turns up.
    // The final match in the range has no successor and keeps its slope.
    std::int32_t previous = -1;
    for (std::int32_t i = 0; list.entries != nullptr && i < list.count && list.entries[i].position <= end; ++i) {
        AutomationEntry& e = list.entries[i];
        if (!matches(e)) continue;
        if (slope != -1) {
            changed = changed || e.slope != slope;
            e.slope = slope;
            continue;
        }
        if (previous >= 0) {
            AutomationEntry& p = list.entries[previous];
            // Entries at 1000 and 5000 give the first a slope of 4000. Two entries at the same
            // position give a distance of 0, which becomes 1, a jump; longer gaps stop at 999999.
            const std::uint32_t distance = std::clamp<std::uint32_t>(e.position - p.position, 1, 999999);
            changed = changed || p.slope != std::int32_t(distance);
            p.slope = std::int32_t(distance);
        }
        previous = i;
    }
    // An entry that already had the slope does not count as a change, so a range that is already
    // as asked returns 1.
    return changed ? 0 : 1;
}

void LocateAutomationEntry() {
    if (Running() || (automationMode == 0 && dimmedAutomationView == 0)) return;
    const std::int32_t track = RowTrack(hotTrack.hotRow);
    if (track < 0) return;
    const bool back = Held(plat::kVkShift);
    // Wider than a position, so that -1 can mean nothing found while every 32-bit position stays
    // usable.
    std::int64_t found = -1;
    {
        // The lock covers only the walk; the cursor and display updates below run after it is
        // released.
        std::lock_guard<plat::Lock> hold(automationLock);
        const AutomationList& list = AutomationListOf(-1, track);
        const bool filtered = automationTypeFilter != 0;
        for (std::int32_t i = 0; list.entries != nullptr && i < list.count; ++i) {
            const AutomationEntry& e = list.entries[i];
            if (filtered && !AutomationFilterMatches(e, channelKinds[track], FilterParam(), FilterKind())) continue;
            // Searching back does not stop early: each earlier entry replaces the last, so the
            // nearest one before the cursor remains. With entries at 100, 200 and 300 and the
            // cursor on 200, back finds 100 and forward finds 300.
            if (back && e.position < mtCursor.cursor) found = e.position;
            if (!back && e.position > mtCursor.cursor) {
                found = e.position;
                break;
            }
        }
    }
    // With nothing earlier, the command ends without any update. With nothing later, the cursor
    // stays but the play start is still set to it and the displays are refreshed.
    if (back && found < 0) return;
    if (found >= 0) mtCursor.cursor = std::uint32_t(found);
    mtCursor.playStart = mtCursor.cursor;
    UpdateMtCursor();
    ShowPosition(mtCursor.cursor, sessionSampleRate, 0, 0, 0);
    RefreshAtCursor();
    SelectCtrlTrackEntriesAt(mtCursor.cursor, 0);
}

void ClearAllAutomation(std::int32_t row, std::int32_t skipConfirmation) {
    const Scope scope = ScopeOf(row);
    const std::vector<std::int32_t> rows = RowsOf(scope, row);
    if (rows.empty()) return;
    if (skipConfirmation == 0 && !Confirm("Clear All Automation Data ", scope)) return;
    StoreUndo("_Clear-All-Automation");
    for (const std::int32_t r : rows) {
        const std::int32_t track = RowTrack(r);
        // A successful reset gives the list a new block, so an unchanged pointer after the call is
        // how a failure is noticed.
        AutomationEntry* before = AutomationListOf(-1, track).entries;
        ResetAutomationList(track, -1);
        if (AutomationListOf(-1, track).entries == before) return;  // its allocation failed and was told
        // While playing, the cleared track goes back to its static mix at once.
        if (Running()) {
            std::lock_guard<plat::Lock> engine(engineLock);
            ChaseTrackAutomation(track, playCursor.load(std::memory_order_relaxed));
        }
        RedrawMtTracks(r, 0);
    }
    // Inside a redraw batch, the refresh is left out for a single row; with several rows it runs
    // regardless.
    if (!(rows.size() == 1 && redrawBatchDepth > 0)) RefreshAtCursor();
    sessionModified = 1;
}

void ClearMarkedAutomation(std::int32_t allTracks) {
    if (Running() || automationMode == 0) return;
    const std::int32_t hot = RowTrack(hotTrack.hotRow);
    if (hot >= 0) {
        StoreUndo("_Clear-Marked-Automation");
        // allTracks takes the place of the Ctrl test in ScopeOf, so the held key has no influence
        // on this command.
        const Scope scope = allTracks != 0 ? Scope::All : NumberSelected(hot) ? Scope::Selected : Scope::Current;
        bool any = false;
        for (const std::int32_t r : RowsOf(scope, hotTrack.hotRow)) {
            if (DeleteAutomationRange(r, -1, FilterParam(), FilterKind(), mtMarks.markBegin, mtMarks.markEnd) != 0)
                continue;
            any = true;
            RedrawMtTracks(r, 0);
        }
        // When the hot row alone was in scope and lost nothing, the command ends before the
        // refresh and before any station is told.
        if (!any && scope == Scope::Current) return;
        RefreshAtCursor();
        sessionModified = 1;
    } else if (hotTrack.hotRow >= 0 && hotTrack.hotRow < kMtTrackCount && trackOrder[hotTrack.hotRow] == controlTrack) {
        ClearMarkedCtrlTrackEntries();
    } else {
        return;
    }
    // Reached after a clear of mixer rows or of the control track. The argument is placed in
    // netParams before either message is sent, and a remote station sends only while netExecuting
    // is 0.
    netParams[0] = allTracks;
    if (stationMode == kStationRemote && netExecuting == 0) SendRemoteMessage(512);
    else if (stationMode == kStationHost) SendHostMessage(10512, 0, kToAllStations);
}

void MoveCopyMarkedAutomation(std::int32_t copy, std::int32_t sourceRow, std::int32_t alignEnd) {
    if (Running() || automationMode == 0 || !Marked()) return;
    const std::uint32_t cursor = mtCursor.cursor;
    std::uint32_t offset = 0;
    std::int32_t negative = 0;
    // offset is an unsigned distance and negative holds its direction. With marks 1000 to 3000 and
    // the cursor at 500, aligning the start gives 500 to the left.
    if (alignEnd == 0) {
        negative = cursor < mtMarks.markBegin ? 1 : 0;
        offset = negative != 0 ? mtMarks.markBegin - cursor : cursor - mtMarks.markBegin;
    } else if (cursor < mtMarks.markEnd) {
        // A block never starts before 0.
        negative = 1;
        // With marks 1000 to 3000 and the cursor at 1500, the end would have to move 1500 left;
        // the limit of 1000 puts the block at 0 to 2000 instead.
        offset = std::min(mtMarks.markEnd - cursor, mtMarks.markBegin);
    } else {
        offset = cursor - mtMarks.markEnd;
    }
    if (offset == 0) return;
    StoreUndo("_Move/Copy-Automation");
    const std::int32_t hot = RowTrack(hotTrack.hotRow);
    // For a selected track each selected row is moved or copied along itself, and sourceRow is not
    // used. Otherwise the block can come from another row, where a negative sourceRow means the
    // hot row.
    if (NumberSelected(hot)) {
        for (const std::int32_t r : RowsOf(Scope::Selected, hotTrack.hotRow)) {
            CopyAutomationRange(r, -1, FilterParam(), FilterKind(), mtMarks.markBegin, mtMarks.markEnd, r, -1, offset,
                                negative, copy);
            MarkRowDirty(r);
        }
    } else {
        const std::int32_t from = sourceRow < 0 ? hotTrack.hotRow : sourceRow;
        if (CopyAutomationRange(hotTrack.hotRow, -1, FilterParam(), FilterKind(), mtMarks.markBegin, mtMarks.markEnd,
                                from, -1, offset, negative, copy) != 0)
            return;
        MarkRowDirty(hotTrack.hotRow);
        MarkRowDirty(from);
    }
    // The marks follow the block so that they still enclose it. They move only after the last row,
    // because every copy above reads them as the source range.
    if (negative != 0) mtMarks.markBegin -= offset, mtMarks.markEnd -= offset;
    else mtMarks.markBegin += offset, mtMarks.markEnd += offset;
    RedrawDirtyRows();
    RefreshAtCursor();
    sessionModified = 1;
}

namespace {

plat::Point MouseInView() {
    plat::Point p{};
    plat::getCursorPos(p);
    if (mtView.hwnd != 0) plat::screenToClient(mtView.hwnd, p);
    return p;
}

std::uint32_t SampleAtX(std::int32_t x) {
    // Computed in 64 bits because a pixel left of the lanes can fall before 0. With an origin of
    // 500 and 100 samples per pixel, 10 pixels left of the lanes gives -500, which becomes 0.
    const std::int64_t at =
        std::int64_t{mtView.originSample} + std::int64_t{x - mtView.lanesLeftX} * std::int64_t{mtView.samplesPerPixel};
    return std::uint32_t(std::clamp<std::int64_t>(at, 0, kTimelineEnd));
}

// The rectangle is in client coordinates while the clip needs screen coordinates, so both corners
// are converted. The clip holds until DropAutomationBlock or EndStretchAutomation lifts it.
void ConfineToView(plat::Rect r) {
    if (mtView.hwnd == 0) return;
    plat::Point a{r.left, r.top}, b{r.right, r.bottom};
    plat::clientToScreen(mtView.hwnd, a);
    plat::clientToScreen(mtView.hwnd, b);
    const plat::Rect screen{a.x, a.y, b.x, b.y};
    ClipCursorRect(&screen);
}

}  // namespace

// Called both to start a drag and to follow it, and returns 1 while it has the mouse. A start
// needs the mouse inside the drawn mark area with Ctrl, for a move between rows, or Shift, for a
// move in time; Ctrl wins when both are held.
std::int32_t DragAutomationBlock() {
    if (!Marked() || automationMode == 0) return 0;
    const plat::Point mouse = MouseInView();
    if (blockDrag.active != 0) {
        if (blockDrag.vertical != 0) return 1;
        // Subtracting the grab offset keeps the grabbed sample under the mouse. A block starting
        // at 1000 and gripped at 1400 has an offset of 400, so the mouse at 2000 puts its start at
        // 1600.
        const std::int64_t begin = std::int64_t{SampleAtX(mouse.x)} - blockDrag.grabOffset;
        mtMarks.markBegin = std::uint32_t(std::max<std::int64_t>(begin, 0));
        mtMarks.markEnd = mtMarks.markBegin + blockDrag.length;
        DrawMtMarkedArea(1);
        return 1;
    }
    if (RowTrack(hotTrack.hotRow) < 0) return 0;
    const plat::Rect& drawn = mtMarks.drawnMarkRect;
    if (drawn.left == drawn.right || mouse.x < drawn.left || mouse.x >= drawn.right || mouse.y < drawn.top ||
        mouse.y >= drawn.bottom)
        return 0;
    const bool ctrl = Held(plat::kVkControl), shift = Held(plat::kVkShift);
    if (!ctrl && !shift) return 0;
    blockDrag.copy = 0;
    blockDrag.vertical = ctrl ? 1 : 0;
    // The original edges are kept because a drag in time moves the marks, while the drop still has
    // to read the entries from their old place.
    blockDrag.start = mtMarks.markBegin;
    blockDrag.end = mtMarks.markEnd;
    blockDrag.length = mtMarks.markEnd - mtMarks.markBegin;
    blockDrag.sourceRow = hotTrack.hotRow;
    blockDrag.active = 1;
    StoreUndo("_Move/Copy-Automation");
    if (ctrl) {
        // A strip three pixels wide over the full height of the rows leaves the mouse only
        // vertical movement.
        ConfineToView({mouse.x - 1, mtView.rowsRect.top, mouse.x + 2, mtView.rowsRect.bottom});
    } else {
        blockDrag.grabOffset = std::int32_t(SampleAtX(mouse.x) - mtMarks.markBegin);
        ConfineToView({mtView.lanesLeftX, drawn.top, mtView.rowsRect.right, drawn.bottom});
    }
    return 1;
}

std::int32_t DropAutomationBlock() {
    if (blockDrag.active == 0) return 0;
    // The drag is ended and the clip lifted before any test, so each early return below leaves the
    // mouse free. The result is 1 even when nothing was moved, since a drag was in progress.
    blockDrag.active = 0;
    ClipCursorRect(nullptr);
    if (RowTrack(hotTrack.hotRow) < 0) return 1;
    const std::int32_t source = blockDrag.sourceRow, target = hotTrack.hotRow;
    if (blockDrag.vertical != 0) {
        if (source == target) return 1;
        if (NumberSelected(RowTrack(source))) {
            // Walked from the target side, so no block is overwritten before it moves.
            const std::int32_t distance = target - source;
            std::vector<std::int32_t> rows = RowsOf(Scope::Selected, source);
            if (distance > 0) std::reverse(rows.begin(), rows.end());
            for (const std::int32_t r : rows) {
                // All selected rows shift by the same distance as the dragged one: from row 3 to
                // row 5, a selected row 8 goes to row 10. A row whose destination has no mixer
                // channel is skipped and keeps its entries.
                const std::int32_t to = r + distance;
                if (RowTrack(to) < 0) continue;
                CopyAutomationRange(to, -1, FilterParam(), FilterKind(), blockDrag.start, blockDrag.end, r, -1, 0, 0,
                                    blockDrag.copy);
                MarkRowDirty(r);
                MarkRowDirty(to);
            }
        } else {
            CopyAutomationRange(target, -1, FilterParam(), FilterKind(), blockDrag.start, blockDrag.end, source, -1, 0,
                                0, blockDrag.copy);
            MarkRowDirty(source);
            MarkRowDirty(target);
        }
    } else {
        const bool left = mtMarks.markBegin < blockDrag.start;
        // The drag has moved only the marks so far. Their distance from the saved start gives the
        // shift: a start of 1000 with the mark now at 600 means 400 to the left.
        const std::uint32_t offset = left ? blockDrag.start - mtMarks.markBegin : mtMarks.markBegin - blockDrag.start;
        if (offset == 0) return 1;
        const std::vector<std::int32_t> rows =
            NumberSelected(RowTrack(target)) ? RowsOf(Scope::Selected, target) : std::vector<std::int32_t>{target};
        for (const std::int32_t r : rows) {
            CopyAutomationRange(r, -1, FilterParam(), FilterKind(), blockDrag.start, blockDrag.end, r, -1, offset,
                                left ? 1 : 0, blockDrag.copy);
            MarkRowDirty(r);
        }
    }
    RedrawDirtyRows();
    RefreshAtCursor();
    sessionModified = 1;
    return 1;
}

void BeginStretchAutomation(std::int32_t startDrag) {
    if (Running() || stretchActive != 0 || !Marked()) return;
    const std::int32_t track = RowTrack(hotTrack.hotRow);
    if (track < 0) return;
    {
        std::lock_guard<plat::Lock> hold(automationLock);
        if (AutomationListOf(-1, track).count == 0) return;
    }
    const std::uint32_t cursor = mtCursor.cursor;
    const std::uint64_t toBegin = cursor > mtMarks.markBegin ? cursor - mtMarks.markBegin : mtMarks.markBegin - cursor;
    const std::uint64_t toEnd = cursor > mtMarks.markEnd ? cursor - mtMarks.markEnd : mtMarks.markEnd - cursor;
    // The mark nearer to the cursor is the one that moves, and a tie goes to the start: with marks
    // 1000 to 3000 and the cursor at 2000, it is 1000.
    stretchEdge = toBegin <= toEnd ? mtMarks.markBegin : mtMarks.markEnd;
    // Without a drag, only the edge is chosen and the stretch made active; the cursor stays where
    // it is and the mouse is not confined.
    if (startDrag == 0) {
        stretchActive = 1;
        return;
    }
    mtCursor.cursor = mtCursor.playStart = stretchEdge;
    // An edge left of the view would make the unsigned difference below wrap, and a zoom of 0
    // would divide by zero. An edge off the view on either side starts no drag.
    if (stretchEdge < mtView.originSample || mtView.samplesPerPixel == 0) return;
    const std::int64_t x = mtView.lanesLeftX + std::int64_t{(stretchEdge - mtView.originSample) / mtView.samplesPerPixel};
    if (x >= mtView.rowsRect.right) return;
    UpdateMtCursor();
    plat::Point p{std::int32_t(x), MouseInView().y};
    if (mtView.hwnd != 0) {
        plat::Point screen = p;
        plat::clientToScreen(mtView.hwnd, screen);
        plat::setCursorPos(screen.x, screen.y);
    }
    ConfineToView({mtView.lanesLeftX, p.y, mtView.rowsRect.right, p.y + 1});
    stretchActive = 1;
    if (cursors.extend != 0) plat::setCursor(cursors.extend);
    StoreUndo("_Stretch-Automation");
    ShowRelativeTime(mtCursor.cursor, sessionSampleRate, 1);
}

void EndStretchAutomation() {
    stretchActive = 0;
    ClipCursorRect(nullptr);
    plat::setCursor(plat::loadCursor(plat::kCursorArrow));
    const std::uint32_t target = mtCursor.cursor;
    if (target == stretchEdge) return;
    const bool endMoves = stretchEdge == mtMarks.markEnd;
    // The moved edge must stay on its own side of the other mark; reaching or passing it drops the
    // stretch and leaves the entries and marks alone.
    if (endMoves ? target <= mtMarks.markBegin : target >= mtMarks.markEnd) return;
    const std::int32_t hot = RowTrack(hotTrack.hotRow);
    const std::vector<std::int32_t> rows =
        NumberSelected(hot) ? RowsOf(Scope::Selected, hotTrack.hotRow) : std::vector<std::int32_t>{hotTrack.hotRow};
    for (const std::int32_t r : rows) {
        if (StretchAutomationRange(r, FilterParam(), FilterKind(), mtMarks.markBegin, mtMarks.markEnd, target,
                                   endMoves ? 1 : 0) == 0)
            MarkRowDirty(r);
    }
    // Set after the loop because each row is scaled from the old marks. stretchEdge still holds
    // the old value, so endMoves was worked out from it beforehand.
    if (endMoves) mtMarks.markEnd = target;
    else mtMarks.markBegin = target;
    RedrawDirtyRows();
    RefreshAtCursor();
    sessionModified = 1;
}

void ChangeMarkedAutomationSlope(std::int32_t skipConfirmation) {
    if (Running() || automationMode == 0) return;
    // The hot row needs a matching entry between the marks even when the scope is wider, and that
    // entry's slope is what the dialog starts from.
    const std::int32_t current =
        FindAutomationEntryInRange(hotTrack.hotRow, FilterParam(), FilterKind(), mtMarks.markBegin, mtMarks.markEnd);
    if (current == -1) return;
    const Scope scope = ScopeOf(hotTrack.hotRow);
    if (skipConfirmation == 0 && !Confirm("Change Slope Of Marked Automation Data ", scope)) return;
    std::int32_t slope = -1;
    // Shift skips the dialog and leaves slope at -1, which makes each entry ramp up to the next
    // matching one. The key is read after the confirmation, unlike Ctrl.
    if (!Held(plat::kVkShift)) {
        slope = AskAutomationSlope(current);
        if (slope == -1) return;
    }
    StoreUndo("_Change-Slope-Automation");
    bool any = false;
    const std::vector<std::int32_t> rows = RowsOf(scope, hotTrack.hotRow);
    for (const std::int32_t r : rows) {
        if (SetAutomationSlopeInRange(r, FilterParam(), FilterKind(), mtMarks.markBegin, mtMarks.markEnd, slope) != 0)
            continue;
        any = true;
        RedrawMtTracks(r, 0);
    }
    if (!any && rows.size() == 1) return;
    RefreshAtCursor();
    sessionModified = 1;
}

void NudgeAutomatedFader(std::int32_t row, std::int32_t down) {
    const std::int32_t track = RowTrack(row);
    if (track < 0) return;
    const std::int32_t kind = channelKinds[track];
    static constexpr std::int32_t kFaders[3] = {106, 47, 36};
    // The fader's parameter number differs by channel kind, so the table is indexed by kind, which
    // must be 0 to 2.
    const std::int32_t fader = kFaders[kind];
    const MixerParamInfo& info = mixerParamInfo[kind][fader];
    // One step up or down, held at the fader's limits. At a limit the value stays the same, but it
    // is still set, sent out and, with automation writing on, written as an entry at the cursor.
    const std::int32_t value = std::clamp(mixerParams[track][fader] + (down != 0 ? -1 : 1), info.minimum, info.maximum);
    SetMixerParam(0, track, fader, value, info.minimum, info.maximum, 0);
    RedrawMixerParam(GetMixerViewIndex(track), fader);
    PostCtrlOut(0, track, fader, value);
    if (automationWrite != 0) WriteAutomationEntry(-1, track, mtCursor.cursor, 0, fader, value, info.minimum, info.maximum);
    sessionModified = 1;
}
