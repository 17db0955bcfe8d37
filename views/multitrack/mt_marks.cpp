// The MultiTrack's marked area: mark in and out (also during play, where the
// end follows the play position until mark out), marks from entries and to
// the session end, the ruler drag's nearest mark, and the inversion that
// shows the area on the hot track's lane. The back buffer holds at most one
// inversion; a change inverts only the strips between the old and new edges.
#include <algorithm>
#include <mutex>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/locks.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/skin_drawing.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "mixer/ctrl_surfaces.h"
#include "platform/gfx/blit.h"
#include "platform/ui/messages.h"
#include "plugins/module_hosts.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "sync/stations.h"
#include "sync/time_formats.h"
#include "views/multitrack/mt_internal.h"

namespace {

// Keeps the begin and end of the marked area and shows it by inverting a rectangle in the back
// buffer, then copying that to the window. Inverting twice restores the pixels, so drawnMarkRect
// must match what is inverted at the moment. Mark in and out change the marks under mtViewLock and
// release it before drawing, because drawing takes backBufferLock first and mtViewLock second.
// DrawMarkedAreaAndNotify then redraws, tells the stations and posts the control output. markEdge
// records which end is moving: 1 for the begin, 2 for the end.
bool down(std::uint32_t key) { return IsKeyDown(std::int32_t(key)) != 0; }
bool markedSomething() {
    std::lock_guard<plat::Lock> hold(mtViewLock);  // the position display moves the end
    return mtMarks.markBegin < mtMarks.markEnd;
}
// Callers do the sum in signed 64 bits, so a shift below zero stops at 0 instead of wrapping to a
// huge unsigned position.
std::uint32_t clampPosition(std::int64_t p) { return std::uint32_t(std::clamp<std::int64_t>(p, 0, kTimelineEnd)); }

// Mark in and out act while idle, during MultiTrack play, or when editable.
bool marksMayChange() {
    if (selectMode != 0) return false;
    return engineRunning.load() == 0 || engineState.load() == kEngineMtPlay || editWhileRunning != 0;
}

void snapToZeroCross() {
    if (prefs.autoZeroCross != 0) SnapMtCursorToZeroCross(mtCursor.cursor);
}

void showLength() { ShowMarkedLength(sessionSampleRate, 1, 0, 0); }

// Flips the pixels in place, so the same call again undoes it. Callers hold backBufferLock, and
// empty rectangles are skipped.
void invert(const plat::Rect& r) {
    if (mtView.backDc == 0 || r.left >= r.right || r.top >= r.bottom) return;
    plat::patBlt(mtView.backDc, r.left, r.top, r.width(), r.height(), plat::kDstInvert);
}

// The union of two rectangles onto the window, the cursor line lifted around it.
void blitToWindow(const plat::Rect& a, const plat::Rect& b) {
    plat::Rect u = a;
    if (b.left < b.right) {
        if (u.left >= u.right) u = b;
        else u = {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
    }
    // Leaving here, before the cursor line is erased, keeps the erase and the redraw below paired.
    if (u.left >= u.right || mtView.windowDc == 0) return;
    EraseMtPlayCursor();
    {
        std::lock_guard<plat::Lock> view(mtViewLock);
        BlitLocked(mtView.windowDc, u.left, u.top, u.width(), u.height(), mtView.backDc, u.left, u.top, plat::kSrcCopy);
    }
    DrawMtPlayCursor(-1);
}

// Sends the marks only from a remote station, and only while netExecuting is clear. netParams must
// be filled before the message goes out.
void tellMarks() {
    if (stationMode == kStationRemote && netExecuting == 0) {
        netParams[0] = std::int32_t(mtMarks.markBegin);
        netParams[1] = std::int32_t(mtMarks.markEnd);
        SendRemoteMessage(MsgMarks);
    }
}

void markEntryAtCursor(bool withSoftEdges) {
    // The hot row is clamped before it indexes trackOrder, which turns a display row into a track
    // number.
    const std::int32_t track = trackOrder[std::clamp(hotTrack.hotRow, 0, kMtTrackCount - 1)];
    if (track == videoTrack) {
        MarkVideoEntry();
        return;
    }
    if (track < 0 || track >= kInputTracks) return;
    MtEntryCursor c{};
    FindMtEntryAt(-1, track, mtCursor.cursor, &c);
    const std::uint32_t layer = trackLayer[track] & 3;
    // The entry pointer is used only after this test has ruled out a cursor before the start, past
    // the end or beyond the layer's entry count.
    if (c.pastEnd != 0 || std::int32_t(c.index) >= mtEntryCount[layer][track] || c.beforeStart != 0) return;
    EraseMtMarkedArea(0);
    const MtEntry& e = *c.entry;
    if (withSoftEdges) {
        // The comparison prevents unsigned wraparound: a start of 100 with a soft edge of 300
        // gives 0, not a huge position.
        mtMarks.markBegin = e.startSoftEdge >= e.start ? 0 : e.start - e.startSoftEdge;
        mtMarks.markEnd = clampPosition(std::int64_t(e.end) + e.endSoftEdge);
    } else {
        mtMarks.markBegin = e.start;
        mtMarks.markEnd = e.end;
    }
    DrawMarkedAreaAndNotify(1);
    showLength();
}

}  // namespace

// --- the inversion ---

void EraseMtMarkedArea(std::int32_t blit) {
    std::lock_guard<plat::Lock> back(backBufferLock);
    plat::Rect& drawn = mtMarks.drawnMarkRect;
    // An empty rectangle means nothing is inverted. Without this return, a second erase would have
    // no record of what to restore.
    if (drawn.left == drawn.right) return;
    const plat::Rect r = drawn;
    invert(r);
    drawn = plat::Rect{};
    if (blit != 0) blitToWindow(r, plat::Rect{});
}

void DrawMtMarkedArea(std::int32_t blit) {
    std::lock_guard<plat::Lock> back(backBufferLock);
    // The marks change under this one: mark in and out, and the play position's end.
    std::lock_guard<plat::Lock> view(mtViewLock);
    MarkedArea& m = mtMarks;
    const MtViewState& v = mtView;
    const std::int32_t visible = MtVisibleIndex(hotTrack.hotRow);
    if (m.markDragActive != 0 || selectMode != 0 || visible < 0) return;
    if (m.markBegin >= m.markEnd) {
        // The nested call takes backBufferLock again on the same thread, so this depends on
        // plat::Lock being recursive.
        EraseMtMarkedArea(blit);
        // When the ends meet or cross, the moving one wins and the other collapses onto it. With
        // markEdge 2, a begin of 5000 and an end of 3000 both become 3000.
        if (m.markEdge == 1) m.markEnd = m.markBegin;
        else if (m.markEdge == 2) m.markBegin = m.markEnd;
        return;
    }
    // A begin at or before the left edge of the view is drawn from the start of the lanes.
    const std::int32_t x1 = m.markBegin > v.originSample ? MtXOfSample(m.markBegin) : v.lanesLeftX;
    if (x1 > v.clientRect.right || v.originSample >= m.markEnd) return;
    const std::int32_t x2 = std::min(MtXOfSample(m.markEnd), v.clientRect.right);
    const std::int32_t top = v.rowsTopY + visible * v.rowHeight;
    const plat::Rect now{x1, top + 4, x2, top + v.rowHeight - 4};
    plat::Rect& drawn = m.drawnMarkRect;
    const plat::Rect before = drawn;
    // A first drawing or a change of row inverts the whole area. On the same row, going from x
    // 100-200 to 100-260 inverts only 200-260, and shrinking to 100-150 inverts 150-200 back to
    // normal.
    if (before.left == before.right || before.top != now.top || before.bottom != now.bottom) {
        if (before.left != before.right) invert(before);
        invert(now);
    } else {
        // Only the strips between the old and new edges change.
        if (before.right != now.right)
            invert({std::min(before.right, now.right), now.top, std::max(before.right, now.right), now.bottom});
        if (before.left != now.left)
            invert({std::min(before.left, now.left), now.top, std::max(before.left, now.left), now.bottom});
    }
    drawn = now.left == now.right ? plat::Rect{} : now;
    // The old rectangle is copied along with the new one so that strips the area has left are
    // refreshed in the window too.
    if (blit != 0) blitToWindow(before.left == before.right ? plat::Rect{} : before, now);
}

void DrawMarkedAreaAndNotify(std::int32_t blit) {
    // Drawing comes first because it may collapse crossed marks; the message and the control
    // output then use the settled values.
    DrawMtMarkedArea(blit);
    tellMarks();
    PostCtrlOut(0, 0, markedSomething() ? 1021 : 1022, 0);
}

// --- marks ---

void SetMarkIn() {
    if (!marksMayChange()) return;
    // Snapping may move the cursor, so it comes before the cursor is read for the mark.
    snapToZeroCross();
    MarkedArea& m = mtMarks;
    {
        // The position display moves the end with play under this lock.
        std::lock_guard<plat::Lock> hold(mtViewLock);
        // Shift slides the whole area and must run before markBegin is overwritten. With marks at
        // 1000 and 3000 and the cursor at 5000, the end becomes 7000 and the begin 5000.
        if (down(plat::kVkShift)) m.markEnd = clampPosition(std::int64_t(m.markEnd) + mtCursor.cursor - m.markBegin);
        m.markBegin = mtCursor.cursor;
        if (m.markEnd < m.markBegin) m.markEnd = m.markBegin;
        if (engineState.load() == kEngineMtPlay) {
            // The end follows the play position until mark out.
            m.markEdge = 2;
            // One sample of length keeps the area from counting as empty, which would make the
            // drawing collapse it.
            m.markEnd = clampPosition(std::int64_t(m.markBegin) + 1);
        }
    }
    DrawMarkedAreaAndNotify(1);
    showLength();
}

void SetMarkOut() {
    if (!marksMayChange()) return;
    snapToZeroCross();
    MarkedArea& m = mtMarks;
    {
        std::lock_guard<plat::Lock> hold(mtViewLock);
        // Clearing markEdge ends the following that mark in started during play.
        if (engineState.load() == kEngineMtPlay) m.markEdge = 0;
        // With Shift, the begin keeps its distance from the end: marks at 1000 and 3000 with the
        // cursor at 5000 become 3000 and 5000.
        if (down(plat::kVkShift)) m.markBegin = clampPosition(std::int64_t(m.markBegin) + mtCursor.cursor - m.markEnd);
        m.markEnd = mtCursor.cursor;
        if (m.markBegin > m.markEnd) m.markBegin = m.markEnd;
    }
    DrawMarkedAreaAndNotify(1);
    showLength();
}

// Returns 2 when the user cancels the warning and 0 otherwise, including in select mode, where
// nothing is cleared.
std::int32_t ClearMarks(std::int32_t blit, std::int32_t confirm) {
    if (selectMode != 0) return 0;
    if (confirm != 0 && automationOffsetMode != 0 &&
        ShowMessageBox(mainHwnd,
                       "Offset Mode Is Active And Clearing The Marks Will Force An Update\nOn The Entire Track If "
                       "You Apply The Offset Changes.\nIs This OK?",
                       "WARNING!", kBoxWarningFlags, kBoxOkCancel, -1, -1) == kAnswerCancel)
        return 2;
    EraseMtMarkedArea(blit);
    // The begin collapses onto the end, so the marks keep a position but enclose nothing.
    mtMarks.markBegin = mtMarks.markEnd;
    showLength();
    tellMarks();
    PostCtrlOut(0, 0, 1022, 0);
    return 0;
}

void MarkMtEntryAtCursor() {
    if (selectMode != 0) return;
    markEntryAtCursor(false);
}

void MarkMtEntryWithSoftEdges() {
    if (selectMode != 0) return;
    markEntryAtCursor(true);
}

void MarkToSessionEnd(std::int32_t fromZero) {
    if (selectMode != 0) return;
    EraseMtMarkedArea(0);
    // A nonzero fromZero marks from the start of the timeline; otherwise the area begins at the
    // cursor.
    mtMarks.markBegin = fromZero != 0 ? 0 : mtCursor.cursor;
    mtMarks.markEnd = MtSessionEnd();
    DrawMarkedAreaAndNotify(1);
    showLength();
}

// Apart from the Ctrl path, this changes only the marks and markEdge; drawing and notifying are
// left to the caller.
void MoveNearestMarkToCursor() {
    if (selectMode != 0) return;
    if (down(plat::kVkControl)) {
        MarkMtEntryAtCursor();
        return;
    }
    MarkedArea& m = mtMarks;
    const std::uint32_t c = mtCursor.cursor;
    // With no area drawn, both marks start at the cursor and the end becomes the moving edge.
    if (m.drawnMarkRect.left == m.drawnMarkRect.right) {
        m.markBegin = m.markEnd = c;
        m.markEdge = 2;
        return;
    }
    if (m.markBegin == c && m.markEnd == c) return;
    // Distances are taken in signed 64 bits so that they cannot wrap. With marks at 1000 and 9000
    // and the cursor at 3000, 2000 is less than 6000 and the begin moves; a tie moves the end.
    const std::int64_t toBegin = std::abs(std::int64_t(c) - m.markBegin), toEnd = std::abs(std::int64_t(c) - m.markEnd);
    const bool shift = down(plat::kVkShift);
    if (toBegin < toEnd) {
        if (shift) m.markEnd = clampPosition(std::int64_t(m.markEnd) + c - m.markBegin);
        m.markBegin = c;
        m.markEdge = 1;
    } else {
        // Clamping can shorten a shifted area: marks at 1000 and 9000 with the cursor at 7000
        // would put the begin at -1000, so it stops at 0.
        if (shift) m.markBegin = clampPosition(std::int64_t(m.markBegin) + c - m.markEnd);
        m.markEnd = c;
        m.markEdge = 2;
    }
}
