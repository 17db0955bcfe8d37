// Dragging the marked area with Shift slips what lies inside it on the hot
// track (or the number-selected tracks) when the button is released. The
// marks follow the mouse meanwhile; the content moves once, with the same
// checks as the menu slip, under the one undo state stored at the grab.
#include <algorithm>
#include <cstdint>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "mixer/automation.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "session/mt_edit_frame.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/undo.h"
#include "sync/control_track.h"
#include "views/multitrack.h"

namespace {

bool dragging() { return blockDrag.active == kMarkedAreaDragActive; }

std::uint32_t sampleUnderMouse() { return std::uint32_t(std::min<std::uint64_t>(MtSampleAtX(mouseX), kLastPosition)); }

void lowerUndoCount() { undoSuppressCount = std::max(undoSuppressCount - 1, 0); }

void placeMarks(std::uint32_t begin) {
    mtMarks.markBegin = begin;
    mtMarks.markEnd = begin + blockDrag.length;
}

}  // namespace

std::int32_t StartMarkedAreaDrag() {
    const plat::Rect& drawn = mtMarks.drawnMarkRect;
    if (drawn.left == drawn.right || automationMode != 0) return 0;
    if (dragging()) {
        const std::int64_t begin = std::int64_t{sampleUnderMouse()} - blockDrag.grabOffset;
        placeMarks(std::uint32_t(std::clamp<std::int64_t>(begin, 0, kLastPosition - blockDrag.length)));
        DrawMarkedAreaAndNotify(1);
        return 1;
    }
    if (blockDrag.active != 0 || IsKeyDown(plat::kVkShift) == 0) return 0;
    if (mouseX < drawn.left || mouseX >= drawn.right || mouseY < drawn.top || mouseY >= drawn.bottom) return 0;
    if (mtMarks.markBegin >= mtMarks.markEnd) return 0;
    StoreMtUndo("_Move-Track", kUndoFilesAndVideo);
    ++undoSuppressCount;
    blockDrag.vertical = 0;
    blockDrag.copy = 0;
    blockDrag.start = mtMarks.markBegin;
    blockDrag.end = mtMarks.markEnd;
    blockDrag.length = mtMarks.markEnd - mtMarks.markBegin;
    blockDrag.grabOffset = std::int32_t(std::int64_t{sampleUnderMouse()} - mtMarks.markBegin);
    blockDrag.sourceRow = hotTrack.hotRow;
    blockDrag.active = kMarkedAreaDragActive;
    const plat::Rect lanes{mtView.lanesLeftX, drawn.top, mtView.clientRect.right, drawn.bottom};
    if (mtView.hwnd != 0) ClipCursorToWindowRect(mtView.hwnd, &lanes);
    return 1;
}

void FinishMarkedAreaDrag() {
    if (!dragging()) return;
    blockDrag.active = 0;
    ClipCursorRect(nullptr);
    const std::uint32_t start = blockDrag.start, end = blockDrag.end;
    if (mtMarks.markBegin == start) {
        lowerUndoCount();
        return;
    }
    const std::int32_t earlier = mtMarks.markBegin < start ? 1 : 0;
    std::uint32_t distance = earlier != 0 ? start - mtMarks.markBegin : mtMarks.markBegin - start;
    const std::int32_t rows = HotTrackNumberSelected() ? -2 : hotTrack.hotRow;
    std::uint32_t begin = start;
    std::int32_t moved = 0;
    ++redrawBatchDepth;
    const std::int32_t refused = SlipMarkedRows(rows, 0, &begin, end, &distance, earlier, &moved);
    redrawBatchDepth = std::max(redrawBatchDepth - 1, 0);
    lowerUndoCount();
    if (refused != 0) {
        placeMarks(start);
        DrawMarkedAreaAndNotify(1);
        return;
    }
    // With room for the whole move a single track that held nothing keeps the marks where they were dropped.
    if (moved == 0 && distance != 0 && rows >= 0) return;
    placeMarks(earlier != 0 ? begin - distance : begin + distance);
    RedrawMtTracks(-2, 0);
    DrawMarkedAreaAndNotify(1);
    RefreshAutomationState(mtCursor.cursor, 0);
    SelectCtrlTrackEntriesAt(mtCursor.cursor, 0);
    sessionModified = 1;
}
