// Select Mode and the selection of MultiTrack entries: single entries, ranges
// along and across rows, butted runs, everything, and the key entry that
// anchors moves. Selected words live in the entries of each track's current
// layer and outlast Select Mode; the video track's selection is the video
// module's.
#include <algorithm>
#include <cstdint>

#include "app/input_state.h"
#include "app/preferences.h"
#include "app/skin_drawing.h"
#include "mixer/ctrl_surfaces.h"
#include "platform/ui/cursor.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "plugins/module_hosts.h"
#include "session/mt_edit_frame.h"
#include "session/mt_edits.h"
#include "session/session_tables.h"
#include "session/snap_grid.h"
#include "views/multitrack.h"

// Sets and clears the selected flag of entries in place and redraws them, reaching each list
// through the row's track and layer. Mouse or cursor calls first get a row and position from
// pointOf, then go on to a single-entry or range function. A single select leaves the anchor from
// which later range extensions start. The key entry is a copy of one entry's start, end, offset
// and row, not a pointer, so it doesn't follow later changes to the list. Rows of the video track
// go to the video functions, except in SelectAllMtEntries, which makes no video call.
std::uint32_t keyEntryStart = kNoKeyEntry;
std::uint32_t keyEntryEnd = kNoKeyEntry;
std::int32_t keyEntryOffset = -1;
std::int32_t keyEntryRow = -1;
std::int32_t keyEntryCursorOffset{};
// Stays where the last single select put it, while lastSelectedStart moves on with each entry a
// range takes. ExtendMtEntrySelection picks one or the other as its starting point.
std::uint32_t anchorPosition{};
std::int32_t anchorRow{};
std::uint32_t lastSelectedStart{};
std::int32_t currentSelectGroup = -1;

namespace {

constexpr std::int32_t kCtrlOutSelectMode = 1155;

// The row alone decides, so code that drops the key entry must set the row back to -1.
bool hasKeyEntry() { return keyEntryRow != -1; }

void makeKeyEntry(const MtEntry& e, std::int32_t row) {
    keyEntryStart = e.start;
    keyEntryEnd = e.end;
    keyEntryOffset = e.offset;
    keyEntryRow = row;
}

// An entry already selected returns early, so running a range over it again costs no drawing.
void select(std::int32_t row, std::int32_t track, std::int32_t index, MtEntry& e) {
    if (e.selected == 1) return;
    e.selected = 1;
    DrawMtEntry(row, track, index, 1);
}

// The row and position under the mouse, or the hot row and the cursor.
void pointOf(std::int32_t fromMouse, std::int32_t* row, std::uint32_t* position) {
    *row = hotTrack.hotRow;
    *position = mtCursor.cursor;
    if (fromMouse == 0) return;
    plat::Point p{};
    plat::getCursorPos(p);
    plat::screenToClient(mtView.hwnd, p);
    // A zero scale counts as 1. The product below is 64-bit because a far point can pass 32 bits:
    // origin 4000000000 plus 1000 pixels at 1000000 samples is 5000000000, which is then held to
    // kLastPosition.
    const std::uint32_t spp = mtView.samplesPerPixel ? mtView.samplesPerPixel : 1;
    *position = p.x <= mtView.lanesLeftX
                    ? mtView.originSample
                    : std::uint32_t(std::min<std::uint64_t>(
                          mtView.originSample + std::uint64_t(p.x - mtView.lanesLeftX) * spp, kLastPosition));
    // Division truncates toward zero, so a point above the rows needs its own case: with height
    // 40, dy -10 would give 0, the top row, instead of the one before it. A dy of 85 gives topRow
    // + 2. The result can be -1 or past the last row.
    const std::int32_t h = mtView.rowHeight > 0 ? mtView.rowHeight : 1;
    const std::int32_t dy = p.y - mtView.rowsTopY;
    *row = (dy < 0 ? -1 : dy / h) + mtView.topRow;
}

}  // namespace

void ForgetKeyEntry() {
    keyEntryStart = keyEntryEnd = kNoKeyEntry;
    keyEntryOffset = -1;
    keyEntryRow = -1;
}

void ToggleSelectMode() {
    if (MtEditsRefused() || controllerSelectMode != 0) return;
    if (selectMode != 0) {
        selectMode = 0;
        plat::setCursor(plat::loadCursor(plat::kCursorArrow));
        RedrawSelectedMtEntries();
        // Turns the grid off only if entering Select Mode turned it on; a grid that was already on
        // stays on.
        if (prefs.autoSnapInSelectMode != 0 && gridBeforeAutoSnap == 0 && snapGridSize != 0) ToggleSnapToGrid();
    } else {
        selectMode = 1;
        plat::setCursor(cursors.select);
        ClearMarks(1, 0);
        // Holding Shift while entering keeps the earlier selection.
        if (IsKeyDown(plat::kVkShift) == 0) DeselectAllMtEntries(0);
        RedrawSelectedMtEntries();
        if (prefs.autoSnapInSelectMode != 0) {
            // Must be noted before the toggle below; read afterwards, the grid would look as if it
            // had been on already, and leaving the mode would not turn it off.
            gridBeforeAutoSnap = snapGridSize != 0 ? 1 : 0;
            if (snapGridSize == 0) ToggleSnapToGrid();
        }
    }
    DrawMultiTrackTitle(1);
    PostCtrlOut(0, 0, kCtrlOutSelectMode, selectMode);
}

void RedrawSelectedMtEntries() {
    // A counter, not a flag, so these pairs can nest. A return added before the matching fetch_sub
    // would leave the cursor suspended.
    mtCursorSuspended.fetch_add(1);
    const std::uint32_t spp = mtView.samplesPerPixel ? mtView.samplesPerPixel : 1;
    const std::uint64_t lastVisible =
        mtView.originSample + std::uint64_t(std::max(0, mtView.clientRect.right - mtView.lanesLeftX)) * spp;
    for (std::int32_t k = 0; k < mtView.visibleRows; ++k) {
        const std::int32_t row = mtView.topRow + k;
        const std::int32_t track = MtRowTrack(row);
        if (track == kVideoTrackNumber) RedrawSelectedVideoEntries();
        if (!IsInputRow(row)) continue;
        const std::int32_t layer = MtRowLayer(row);
        MtEntry* list = mtEntryLists[layer][track];
        for (std::int32_t i = 0; list && i < mtEntryCount[layer][track]; ++i)
            if (list[i].selected != 0 && list[i].start < lastVisible) DrawMtEntry(row, track, i, 1);
    }
    mtCursorSuspended.fetch_sub(1);
}

// Goes through every row, not just the visible ones, but only through each track's current layer;
// flags on other layers stay. The anchor goes back to row 0, position 0.
void DeselectAllMtEntries(std::int32_t redraw) {
    for (std::int32_t row = 0; row < kMtTrackCount; ++row) {
        const std::int32_t track = MtRowTrack(row);
        if (track == kVideoTrackNumber) DeselectVideoEntries(redraw);
        if (!IsInputRow(row)) continue;
        const std::int32_t layer = MtRowLayer(row);
        MtEntry* list = mtEntryLists[layer][track];
        for (std::int32_t i = 0; list && i < mtEntryCount[layer][track]; ++i) {
            if (list[i].selected == 0) continue;
            list[i].selected = 0;
            if (redraw != 0) {
                mtCursorSuspended.fetch_add(1);
                DrawMtEntry(row, track, i, 1);
                mtCursorSuspended.fetch_sub(1);
            }
        }
    }
    ForgetKeyEntry();
    currentSelectGroup = -1;
    anchorPosition = lastSelectedStart = 0;
    anchorRow = 0;
}

void DeselectMtEntryAt(std::int32_t row, std::uint32_t position) {
    const std::int32_t track = MtRowTrack(row);
    if (track == kVideoTrackNumber) {
        DeselectVideoEntryAt(row, position);
        return;
    }
    MtEntryCursor found{};
    if (!FindMtEntryUnder(row, position, &found)) return;
    MtEntry& e = *found.entry;
    if (e.selected == 0) return;
    e.selected = 0;
    DrawMtEntry(row, track, std::int32_t(found.index), 1);
    // Dropping the key entry doesn't promote another selected entry; the next select or range
    // makes a new one.
    if (keyEntryRow == row && keyEntryStart == e.start) ForgetKeyEntry();
}

void DeselectMtEntryAtPoint(std::int32_t fromMouse) {
    std::int32_t row = 0;
    std::uint32_t position = 0;
    pointOf(fromMouse, &row, &position);
    DeselectMtEntryAt(row, position);
    currentSelectGroup = -1;
}

void SelectMtEntryAt(std::int32_t row, std::uint32_t position) {
    const std::int32_t track = MtRowTrack(row);
    if (track == kVideoTrackNumber) {
        SelectVideoEntryAt(row, position);
        return;
    }
    if (!IsInputRow(row)) return;
    MtEntryCursor found{};
    // A gap moves the anchor to the raw position but leaves the selection and the key entry alone.
    if (!FindMtEntryUnder(row, position, &found)) {
        anchorPosition = lastSelectedStart = position;
        anchorRow = row;
        return;
    }
    MtEntry& e = *found.entry;
    select(row, track, std::int32_t(found.index), e);
    makeKeyEntry(e, row);
    // The anchor takes the entry's start, not the point hit. Ranges test starts only, so for an
    // entry at 48000 hit at 60000, an anchor of 60000 would leave that entry out.
    anchorPosition = lastSelectedStart = e.start;
    anchorRow = row;
}

// An entry belongs to the range if its start lies within from and to, both included; one that
// merely reaches into it is not taken. kRunBefore as from and kButtedRun as to replace that end by
// a search in each row.
void SelectMtEntryRange(std::int32_t firstRow, std::int32_t lastRow, std::uint32_t from, std::uint32_t to) {
    mtCursorSuspended.fetch_add(1);
    // Clamped because a row worked out from the mouse can be -1 or past the table.
    for (std::int32_t row = std::max(firstRow, 0); row <= lastRow && row < kMtTrackCount; ++row) {
        const std::int32_t track = MtRowTrack(row);
        if (track == kVideoTrackNumber) {
            SelectVideoEntriesInRange(row, row, std::int32_t(from), std::int32_t(to));
            continue;
        }
        if (!IsInputRow(row)) continue;
        const std::int32_t layer = MtRowLayer(row);
        MtEntry* list = mtEntryLists[layer][track];
        const std::int32_t count = list ? mtEntryCount[layer][track] : 0;
        if (count == 0) continue;
        std::uint32_t low = from;
        // Relies on the list being in order of start. With entries 0-100, 200-300 and 300-400 and
        // to at 350, the search lands on 300, steps back to 200 because the two butt, and stops at
        // the gap, so low is 200.
        if (from == kRunBefore) {
            // Back from the last entry to the run holding to, then over its butted start.
            std::int32_t i = count - 1;
            while (i >= 0 && list[i].start > to) --i;
            if (i < 0) continue;
            while (i > 0 && list[i - 1].end == list[i].start) --i;
            low = i == 0 ? 0 : list[i].start;
        }
        auto take = [&](std::int32_t i) {
            select(row, track, i, list[i]);
            lastSelectedStart = list[i].start;
            // Keeps an existing key entry; otherwise the first entry taken, in the topmost row
            // that has one, becomes it.
            if (!hasKeyEntry()) makeKeyEntry(list[i], row);
        };
        if (to == kButtedRun) {
            std::int32_t i = 0;
            while (i < count && list[i].start < low) ++i;
            // The first entry is taken without a predecessor, the rest only while they butt. With
            // low 150, entries 200-300, 300-400 and 450-500 give the first two.
            for (std::int32_t k = i; k < count && (k == i || list[k].start == list[k - 1].end); ++k) take(k);
            continue;
        }
        for (std::int32_t i = 0; i < count; ++i)
            if (list[i].start >= low && list[i].start <= to) take(i);
    }
    mtCursorSuspended.fetch_sub(1);
}

void ExtendMtEntrySelection(std::int32_t singleOnly, std::int32_t fromMouse) {
    std::int32_t row = 0;
    std::uint32_t position = 0;
    pointOf(fromMouse, &row, &position);
    // Alt without Shift wins over singleOnly and reaches back to the fixed anchor. With the anchor
    // at 1000 and the last entry taken at 5000, extending to 9000 covers 1000 to 9000 with Alt,
    // but 5000 to 9000 without. Nothing is deselected in either case.
    if (IsKeyDown(plat::kVkMenu) != 0 && IsKeyDown(plat::kVkShift) == 0) {
        altTapPending = 0;
        SelectMtEntryRange(anchorRow, row, anchorPosition, position);
    } else if (singleOnly != 0) {
        SelectMtEntryAt(row, position);
    } else {
        SelectMtEntryRange(anchorRow, row, lastSelectedStart, position);
    }
    currentSelectGroup = -1;
}

void SelectAllMtEntries(std::int32_t redraw) {
    // Cleared first so that the loop below makes the first entry it meets the key entry.
    ForgetKeyEntry();
    anchorPosition = lastSelectedStart = 0;
    anchorRow = 0;
    currentSelectGroup = -1;
    for (std::int32_t row = 0; row < kMtTrackCount; ++row) {
        if (!IsInputRow(row)) continue;
        const std::int32_t track = MtRowTrack(row), layer = MtRowLayer(row);
        MtEntry* list = mtEntryLists[layer][track];
        for (std::int32_t i = 0; list && i < mtEntryCount[layer][track]; ++i) {
            list[i].selected = 1;
            if (redraw != 0) DrawMtEntry(row, track, i, 1);
            if (!hasKeyEntry()) makeKeyEntry(list[i], row);
        }
    }
}
