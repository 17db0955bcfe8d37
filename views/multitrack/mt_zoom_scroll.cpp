// What the MultiTrack shows and where its cursor stands: the zoom in powers of
// two, the horizontal scrolls (edge scrolls during drags, the right-button
// drag scroll that the hover thread steps), rows and pages, the row height
// with the window that keeps its row count, the waveform scales, the
// hot-track keys and the cursor jumps.
//
// Positions are worked in 64 bits and held to 0..kTimelineEnd, since an
// origin plus a lane's width at the widest zoom passes 32 bits.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/locks.h"
#include "app/preferences.h"
#include "app/skin_drawing.h"
#include "app/startup.h"
#include "app/view_management.h"
#include "app/worker_threads.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "platform/base/time.h"
#include "platform/gfx/lines_rects.h"
#include "platform/ui/cursor.h"
#include "platform/ui/paint.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/menu.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "plugins/module_hosts.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "sync/control_track.h"
#include "sync/time_formats.h"
#include "views/multitrack/mt_internal.h"

// Zooms, scrolls, row steps, row heights, waveform scales and cursor jumps change the shared state
// in mtView, mtCursor and hotTrack, then redraw and report the new position. Zooms go through
// applyZoom, row steps through rowsUp and rowsDown, row heights through changeRowHeight, scales
// through changeScales, and most jumps through jumpTo or moveTo. The drag scroll spans two
// threads: StartMtDragScroll arms it and wakes the hover thread, the two Step functions scroll
// under StepLocks, and EndMtDragScroll disarms it. State must be changed before the redraw that
// shows it, and the cursor and play start are moved together.
std::int32_t wheelScaleStep = 0;

namespace {

constexpr std::uint32_t kMostSamplesPerPixel = 0x200000;  // 2^21
// Both limits are powers of two (2^7 and 2^23), so halving or doubling a power of two lands
// exactly on them.
constexpr std::uint32_t kLeastScale = 128, kMostScale = 0x800000;

// The drag scroll's armed axes and anchor: set on the interface thread,
// stepped on the hover thread.
std::atomic<std::int32_t> dragScrollX{0}, dragScrollY{0};
// Client coordinates of the point the scroll distance is measured from. A step function moves its
// anchor once when its axis wins.
std::atomic<std::int32_t> anchorX{0}, anchorY{0};

bool idle() { return engineRunning.load() == 0; }
// Looser than idle(): a set editWhileRunning lets entry jumps go on while the engine runs.
bool editable() { return engineRunning.load() == 0 || editWhileRunning != 0; }
bool down(std::uint32_t key) { return IsKeyDown(std::int32_t(key)) != 0; }
// hotRow is a place on screen order, not a track number; trackOrder turns it into one. The clamp
// keeps the index inside the table.
std::int32_t hotTrackNumber() { return trackOrder[std::clamp(hotTrack.hotRow, 0, kMtTrackCount - 1)]; }
std::int32_t laneWidth() { return std::max(mtView.clientRect.right - mtView.lanesLeftX, 0); }
// The sum must arrive signed and in 64 bits: 300 - 500 comes in as -200 and gives 0, where
// unsigned 32-bit arithmetic would have wrapped to a huge position.
std::uint32_t clampPosition(std::int64_t p) { return std::uint32_t(std::clamp<std::int64_t>(p, 0, kTimelineEnd)); }
// A power of two has a single bit set, so z & (z - 1) clears it to zero: 8 & 7 is 0, while 12 & 11
// is 8 and is refused.
bool isPowerOfTwoZoom(std::uint32_t z) { return z != 0 && z <= kMostSamplesPerPixel && (z & (z - 1)) == 0; }

// With autoRewind off, a zoom finer than 64 samples per pixel also makes the cursor the rewind
// position. The zoom-out functions do not call this.
void rewindToCursorWhenFine() {
    if (mtView.samplesPerPixel < 64 && prefs.autoRewind == 0) mtCursor.rewindPosition = mtCursor.cursor;
}

// One zoom change: the cursor stays in view by recentring.
void applyZoom(std::uint32_t samplesPerPixel) {
    // The drop frame goes first, while the old picture it was drawn on still stands. Origin and
    // zoom are both set before CenterMtViewOnCursor runs, all within one draw hold, and a running
    // drag is tracked again only after the release.
    EraseMtDropFrame();
    HoldMtDraw();
    mtView.originSample = kRecentreOrigin;
    mtView.samplesPerPixel = samplesPerPixel;
    CenterMtViewOnCursor();
    ReleaseMtDraw();
    if (mtDragDropActive != 0) TrackRegionDragDrop();
}

// The pointer, in the window's client coordinates.
plat::Point pointer() {
    plat::Point p{};
    plat::getCursorPos(p);
    // Without a window the point stays in screen coordinates.
    if (mtView.hwnd != 0) plat::screenToClient(mtView.hwnd, p);
    return p;
}

void putPointer(std::int32_t x, std::int32_t y) {
    if (mtView.hwnd == 0) return;
    // A warp makes a mouse move, and a move in the edge zone scrolls again:
    // a pointer already in place is left alone, or the moves would never let
    // the real input (the button's release) in.
    const plat::Point now = pointer();
    if (now.x != x || now.y != y) {
        plat::Point p{x, y};
        plat::clientToScreen(mtView.hwnd, p);
        plat::setCursorPos(p.x, p.y);
    }
    // Stored even when no warp was needed, since the drawing and cursor code that follows reads
    // mouseX and mouseY rather than the system pointer.
    mouseX = x;
    mouseY = y;
}

// A mark edge that follows the mouse takes the cursor; with Shift the other
// mark moves by the same amount.
void markEdgeFollowsCursor() {
    MarkedArea& m = mtMarks;
    const bool shift = down(plat::kVkShift);
    if (m.markEdge == 1) {
        // The distance is taken before the mark is overwritten. With marks 1000 and 5000 and the
        // cursor at 1200, d is 200, so Shift moves the end to 5200. The area keeps its length
        // unless the clamp stops the other mark at a timeline limit.
        const std::int64_t d = std::int64_t(mtCursor.cursor) - m.markBegin;
        m.markBegin = mtCursor.cursor;
        if (shift) m.markEnd = clampPosition(std::int64_t(m.markEnd) + d);
    } else if (m.markEdge == 2) {
        const std::int64_t d = std::int64_t(mtCursor.cursor) - m.markEnd;
        m.markEnd = mtCursor.cursor;
        if (shift) m.markBegin = clampPosition(std::int64_t(m.markBegin) + d);
    }
}

// What both edge scrolls do once the origin and cursor moved.
void finishEdgeScroll(std::int32_t pointerX, std::int32_t moveMouse) {
    // Marks and pointer are brought up to date before the redraw, so the tracks are painted with
    // the new marked area. The play cursor is drawn last, at the x its sample has under the new
    // origin.
    markEdgeFollowsCursor();
    if (moveMouse != 0) putPointer(pointerX, mouseY);
    if (mtEntryMoveActive != 0) DrawMtDragFrame();
    RedrawMtTracks(-1, 0);
    if (mtEntryMoveActive != 0) DrawMtDragFrame();
    EraseMtPlayCursor();
    DrawMtPlayCursor(MtXOfSample(mtCursor.cursor));
    ShowMtCursorJump();
}

// The hover thread's steps change the view as the interface thread does:
// they take its paint's locks in its order, so the two never draw at once.
struct StepLocks {
    // Members are built in declaration order and destroyed in reverse, so swapping these two lines
    // would swap the lock order and could deadlock against the paint.
    std::lock_guard<plat::Lock> readouts{timeDisplayLock};
    std::lock_guard<plat::Lock> back{backBufferLock};
};

void rowsUp() {
    EraseMtDropFrame();
    // The selection and topRow move by the same one row, so the hot row keeps its height on
    // screen. Callers check the limits first; nothing here stops topRow from going below 0.
    SelectMtTrackRow(hotTrack.hotRow - 1, 0);
    mtView.topRow -= 1;
    ShiftMtRowsUp();
}

void rowsDown() {
    EraseMtDropFrame();
    // Mirror of rowsUp, with the limit check again left to the caller.
    SelectMtTrackRow(hotTrack.hotRow + 1, 0);
    mtView.topRow += 1;
    ShiftMtRowsDown();
}

bool lastRowVisible() { return mtView.topRow + mtView.visibleRows > kMtTrackCount - 1; }

// The new row height inside a draw hold; the window keeps its row count by
// growing or shrinking with it.
void changeRowHeight(std::int32_t height, std::int32_t windowStep) {
    // windowStep is the window's change per visible row: positive to grow, negative to shrink, 0
    // to keep the bottom edge and just refit whole rows into it.
    MtViewState& v = mtView;
    {
        MtDrawPass pass;
        EraseMtPlayCursor();
        EraseMtMarkedArea();
        SetMtRowHeight(height);
        plat::Rect r;
        // Leaving here ends the draw pass through its destructor; the row height is already
        // changed, but no layout or redraw follows.
        if (v.hwnd == 0 || !plat::getWindowRect(v.hwnd, r)) return;
        std::int32_t bottom = r.bottom + windowStep * v.visibleRows;
        // Growing stops at the desktop's bottom; the other branch, which 0 takes too, stops at the
        // least window height.
        if (windowStep > 0) bottom = std::min(bottom, desktopHeight);
        else bottom = std::max(bottom, r.top + v.minWindowHeight);
        // What is left for rows once the fixed parts are taken off. With ruler 20, rowsTopY 40,
        // frame 4 and rows of 50, a window 400 high leaves 336, so 6 rows fit and the height
        // becomes 20 + 300 + 40 + 4 = 364.
        const std::int32_t rowsSpace = bottom - r.top - v.rulerHeight - v.rowsTopY - thickFrameHeight;
        const std::int32_t n = std::clamp(rowsSpace / std::max(v.rowHeight, 1), 1, kMtTrackCount);
        r.bottom = r.top + v.rulerHeight + n * v.rowHeight + v.rowsTopY + thickFrameHeight;
        // Laid out and drawn for the coming rectangle before the window takes that size, then laid
        // out once more from the window itself after the move.
        LayoutMultiTrackWindow(&r);
        DrawMultiTrackView(1, 0);
        plat::setWindowPos(v.hwnd, 0, 0, 0, r.width(), r.height(),
                           plat::kPosNoMove | plat::kPosNoZOrder | plat::kPosNoActivate);
        LayoutMultiTrackWindow(nullptr);
    }
    if (windowStep > 0) plat::invalidateRect(v.hwnd, nullptr, false);
    UpdateAllViews();
}

// The least row height. The floor of 1 keeps it positive when the skin picture reports no height.
std::int32_t headerHeight() { return std::max(SkinHeight(skin::Audio_MT_In_Track), 1); }

// The tracks a scale change applies to: the number-selected inputs when the
// hot track is one of them, else the hot track.
template <class Change>
void changeScales(Change change) {
    // Works in two ways: for a selection it marks the changed rows dirty and redraws once at the
    // end, for a lone hot track it redraws that row directly. A scale that change returns
    // unaltered causes no drawing.
    const std::int32_t hot = hotTrackNumber();
    if (trackSelection.numberSelected[hot] != 0) {
        bool any = false;
        for (std::int32_t t = 0; t < kInputTracks; ++t) {
            if (trackSelection.numberSelected[t] == 0) continue;
            const std::uint32_t before = mtView.waveformScale[t];
            mtView.waveformScale[t] = change(before);
            if (mtView.waveformScale[t] == before) continue;
            const std::int32_t row = FindTrackRow(t);
            // FindTrackRow can give a row outside the table, which must not be used as an index
            // into dirtyRows.
            if (row < kMtTrackCount) mtView.dirtyRows[row] = 1;
            any = true;
        }
        if (any) RedrawMtTracks(-2, 0);
        return;
    }
    const std::uint32_t before = mtView.waveformScale[hot];
    mtView.waveformScale[hot] = change(before);
    if (mtView.waveformScale[hot] != before) DrawMtTrackRows(hotTrack.hotRow, 1);
}

// Ctrl counts as "go to the limit" only while wheelScaleStep is 0, so a scale step made with the
// wheel stays a single step even with Ctrl held.
bool ctrlFromKeyboard() { return wheelScaleStep == 0 && down(plat::kVkControl); }

// For far targets: the view is centred on the cursor. moveTo does the same cursor change but calls
// MoveMtCursorLine in place of the centring.
void jumpTo(std::uint32_t target) {
    mtCursor.cursor = mtCursor.playStart = target;
    CenterMtViewOnCursor();
    ShowMtCursorJump();
}

void moveTo(std::uint32_t target) {
    mtCursor.cursor = mtCursor.playStart = target;
    MoveMtCursorLine();
    ShowMtCursorJump();
}

// The entries of an input track's current layer, or none.
struct EntryRun {
    // Borrowed from mtEntryLists, so a run must not be kept past an edit of the list.
    const MtEntry* list = nullptr;
    std::int32_t count = 0;
};
EntryRun entriesOf(std::int32_t track) {
    if (track < 0 || track >= kInputTracks) return {};
    // The mask keeps the layer in 0..3, whatever else the stored value holds.
    const std::uint32_t layer = trackLayer[track] & 3;
    if (mtEntryLists[layer][track] == nullptr) return {};
    return {mtEntryLists[layer][track], mtEntryCount[layer][track]};
}

// The first entry that ends after the position: count when past them all.
std::int32_t entryAtOrAfter(const EntryRun& run, std::uint32_t position) {
    // Relies on entries in time order. With 100..200 and 300..400, position 199 gives 0, 200 gives
    // 1 because an end equal to the position counts as passed, and 400 gives 2, the count.
    std::int32_t i = 0;
    while (i < run.count && run.list[i].end <= position) ++i;
    return i;
}

std::int64_t outerStart(const MtEntry& e) {
    // The soft edge reaches outward from the entry: start 1000 with a soft edge of 300 gives 700.
    // An edge as long as the start or longer gives 0, so the result is never negative.
    return e.startSoftEdge >= e.start ? 0 : std::int64_t(e.start) - e.startSoftEdge;
}
// Can lie past kTimelineEnd, so a caller must check it before using it as a position.
std::int64_t outerEnd(const MtEntry& e) { return std::int64_t(e.end) + e.endSoftEdge; }

}  // namespace

void EraseMtDropFrame() {
    if (regionDrag.frame.left == 0) return;
    // A focus rectangle is drawn by inverting pixels, so drawing the same one again removes it.
    // Clearing the frame afterwards makes a second call do nothing; otherwise it would put the
    // frame back.
    if (mtView.windowDc != 0) plat::drawFocusRect(mtView.windowDc, regionDrag.frame);
    regionDrag.frame = plat::Rect{};
}

void ShowMtCursorJump() {
    ShowPosition(mtCursor.cursor, sessionSampleRate, 0, 0, 0);
    RefreshAutomationState(mtCursor.cursor, 0);
    SelectCtrlTrackEntriesAt(mtCursor.cursor, 0);
}

// --- zoom ---

void ZoomMtIn() {
    FocusView(mtView.hwnd);
    // Already at one sample per pixel; another halving would give 0, which later divides. The
    // focus has still been taken.
    if (mtView.samplesPerPixel <= 1) return;
    applyZoom(mtView.samplesPerPixel / 2);
    rewindToCursorWhenFine();
}

void ZoomMtInFully() {
    FocusView(mtView.hwnd);
    if (mtView.samplesPerPixel <= 1) return;
    applyZoom(1);
    rewindToCursorWhenFine();
}

void ZoomMtOut() {
    FocusView(mtView.hwnd);
    // Doubling 0x100000 gives exactly the limit 0x200000, and from there this test stops any
    // further step.
    if (mtView.samplesPerPixel > kMostSamplesPerPixel - 1) return;
    applyZoom(mtView.samplesPerPixel * 2);
}

void ZoomMtOutFully() {
    FocusView(mtView.hwnd);
    if (mtView.samplesPerPixel > kMostSamplesPerPixel - 1) return;
    applyZoom(kMostSamplesPerPixel);
}

void SetMtZoom(std::uint32_t samplesPerPixel) {
    // Modules ask for zooms too: anything but a power of two in range would
    // break the pixel arithmetic (a zero divides).
    if (!isPowerOfTwoZoom(samplesPerPixel)) return;
    applyZoom(samplesPerPixel);
    rewindToCursorWhenFine();
}

void ShowZoomMenu() {
    const plat::MenuH menu = plat::createPopupMenu();
    for (std::uint32_t z = 1; z <= kMostSamplesPerPixel; z *= 2) {
        char text[48];
        std::snprintf(text, sizeof text, "Zoom: %u\tSamples/Pixel", unsigned(z));
        // The command id carries the zoom itself: 512 gets id 10512, and taking off 10000 gives
        // 512 back. Ids start at 10001, so a result of 10000 or less means no zoom was chosen.
        plat::appendMenu(menu, z == mtView.samplesPerPixel ? plat::kMenuChecked : plat::kMenuString, 10000 + z, text);
    }
    const std::int32_t chosen = TrackPopupAtMouse(menu, 0);
    UpdateAllViews();
    if (chosen > 10000) SetMtZoom(std::uint32_t(chosen - 10000));
}

// --- horizontal scrolls ---

void ScrollMtRight(std::int32_t pixels) {
    if (pixels <= 0) return;
    const std::int64_t step = std::int64_t(pixels) * mtView.samplesPerPixel;
    // A step that would take the origin past the end is refused whole, while ScrollMtLeft shortens
    // its step to reach 0.
    if (std::int64_t(mtView.originSample) + step > kTimelineEnd) return;
    EraseMtDropFrame();
    mtView.originSample = clampPosition(mtView.originSample + step);
    // Cursor and play start move by the origin's step, so they keep their x in the window.
    mtCursor.cursor = clampPosition(std::int64_t(mtCursor.cursor) + step);
    mtCursor.playStart = clampPosition(std::int64_t(mtCursor.playStart) + step);
    RedrawMtTracks(-1, 0);
    ShowPosition(mtCursor.cursor, sessionSampleRate, 0, 0, 0);
    SendMtCursorNotice();
}

void ScrollMtLeft(std::int32_t pixels) {
    if (pixels <= 0 || mtView.originSample == 0) return;
    const std::uint32_t before = mtView.originSample;
    mtView.originSample = clampPosition(std::int64_t(before) - std::int64_t(pixels) * mtView.samplesPerPixel);
    // The distance really scrolled, not the one asked for. From origin 500, 10 pixels at 100
    // samples each ask for 1000 but move 500, and the cursor must go back by 500 to keep its x.
    const std::int64_t moved = std::int64_t(before) - mtView.originSample;
    mtCursor.cursor = clampPosition(std::int64_t(mtCursor.cursor) - moved);
    mtCursor.playStart = clampPosition(std::int64_t(mtCursor.playStart) - moved);
    RedrawMtTracks(-1, 0);
    ShowPosition(mtCursor.cursor, sessionSampleRate, 0, 0, 0);
    SendMtCursorNotice();
}

std::uint32_t MtEdgeScrollDivisor() {
    // An edge scroll moves the lane's width over this divisor. On a lane 800 pixels wide, the
    // default 8 gives 100 pixels a step; while a mark edge is dragged it is 32, giving 25, for
    // finer placing.
    const std::uint32_t a = prefs.edgeScrollDivisor == 0 ? 8 : prefs.edgeScrollDivisor;
    return mtMarks.markEdge != 0 ? a * 4 : a;
}

void EdgeScrollMtRight(std::int32_t moveMouse) {
    MtViewState& v = mtView;
    const std::int64_t lane = std::int64_t(laneWidth()) * v.samplesPerPixel;
    if (std::int64_t(v.originSample) + lane > kTimelineEnd) return;
    HoldMtDraw();
    // The origin must move before MtSampleAtX is asked, so the cursor gets the sample now under
    // the pointer's place at the edge of the zone.
    v.originSample = clampPosition(v.originSample + lane / MtEdgeScrollDivisor());
    const std::int32_t x = v.clientRect.right + 1 - v.edgeZoneX;
    mtCursor.cursor = mtCursor.playStart = clampPosition(std::int64_t(MtSampleAtX(x)));
    finishEdgeScroll(x, moveMouse);
    ReleaseMtDraw();
    SendMtCursorNotice();
    // Paces the repeat while the pointer stays in the zone. It comes after ReleaseMtDraw, so the
    // draw hold is not kept through the wait.
    plat::sleepMs(std::uint32_t(v.edgeScrollDelayX));
}

void EdgeScrollMtLeft(std::int32_t moveMouse) {
    MtViewState& v = mtView;
    if (v.originSample == 0) return;
    HoldMtDraw();
    const std::int64_t lane = std::int64_t(laneWidth()) * v.samplesPerPixel;
    v.originSample = clampPosition(std::int64_t(v.originSample) - lane / MtEdgeScrollDivisor());
    mtCursor.cursor = mtCursor.playStart =
        clampPosition(v.originSample + std::int64_t(v.edgeZoneX - 1) * v.samplesPerPixel);
    finishEdgeScroll(v.lanesLeftX + v.edgeZoneX - 1, moveMouse);
    ReleaseMtDraw();
    SendMtCursorNotice();
    plat::sleepMs(std::uint32_t(v.edgeScrollDelayX));
}

// --- the right-button drag scroll ---

std::int32_t MtDragScrollArmed() { return (dragScrollX.load() != 0 ? 1 : 0) | (dragScrollY.load() != 0 ? 2 : 0); }

void StartMtDragScroll() {
    if (MtDragScrollArmed() != 0 || mouseX < mtView.lanesLeftX) return;
    EraseMtDropFrame();
    ClipCursorToWindowRect(mtView.hwnd, &mtView.rowsRect);
    if (cursors.hvScroll != 0) plat::setCursor(cursors.hvScroll);
    // Anchors are stored before the flags: the hover thread acts once it sees a flag, and would
    // otherwise measure from the previous drag's anchor.
    anchorX = mouseX.load();
    anchorY = mouseY.load();
    dragScrollX = dragScrollY = 1;
    WorkerThread& hover = workerThreads[kUiHoverThread];
    // The request to suspend is withdrawn before the resume, so the woken thread does not find it
    // still standing.
    hover.suspendRequest = 0;
    if (hover.handle != 0) plat::resumeThread(hover.handle);
}

void EndMtDragScroll() {
    // Every engine stop ends a drag scroll too; with none armed there is nothing to end.
    if (MtDragScrollArmed() == 0) return;
    ClipCursorRect(nullptr);
    plat::setCursor(plat::loadCursor(plat::kCursorArrow));
    // The flags drop before the thread is asked to suspend, so a step that begins after this
    // returns at once.
    dragScrollX = dragScrollY = 0;
    workerThreads[kUiHoverThread].suspendRequest = 1;
    // Beyond this point a region drag is still under way: it takes the capture and its cursor
    // shape back, and a posted mouse move lets it continue from where the pointer now is.
    if (mtDragDropActive == 0 || mtView.hwnd == 0) return;
    plat::setCapture(mtView.hwnd);
    if (cursors.dragDrop != 0) plat::setCursor(cursors.dragDrop);
    plat::sleepMs(20);
    const plat::Point p = pointer();
    // y goes in the high word and x in the low one. The 16-bit casts keep a negative coordinate
    // from spilling into the other half: -5 becomes 0xFFFB.
    plat::postMessage(mtView.hwnd, plat::kMsgMouseMove, 0,
                      plat::LParam((std::uint32_t(std::uint16_t(p.y)) << 16) | std::uint16_t(p.x)));
}

// Pixels per step equal the distance from the anchor up to 100, then jump to six times it: 100
// scrolls 100, 101 scrolls 606.
std::int32_t MtDragScrollStep(std::int32_t distance) { return distance <= 100 ? distance : 6 * distance; }

std::int32_t MtDragScrollRowPause(std::int32_t distance) {
    if (distance < 4) return 200;
    // The test above ensures a divisor of at least 1. A distance of 20 gives 200 / 5 = 40 ms and
    // 40 gives 20 ms; 44 gives 18, which is under 20 and becomes no pause.
    const std::int32_t pause = 200 / (distance / 4);
    return pause < 20 ? 0 : pause;
}

void StepMtDragScrollHorizontal() {
    if (dragScrollX.load() == 0 || engineRunning.load() != 0) return;
    const plat::Point p = pointer();
    const std::int32_t ax = anchorX.load();
    // Both axes are still armed, so this call only decides the direction. The first axis to move 4
    // pixels wins and disarms the other.
    if (dragScrollY.load() != 0) {
        if (std::abs(p.x - ax) < 4) return;
        dragScrollY = 0;
        // The anchor follows by the threshold, so scrolling starts gently: with the anchor at 300
        // and the pointer at 306 it becomes 304, and the next distance is 2, not 6.
        anchorX = ax + (p.x > ax ? 4 : -4);
        StepLocks hold;
        mouseX = p.x;
        SetMtCursorFromMouse();
        return;
    }
    const std::int32_t d = std::abs(p.x - ax);
    if (d == 0) return;
    {
        StepLocks hold;
        if (p.x < ax) ScrollMtLeft(MtDragScrollStep(d));
        else ScrollMtRight(MtDragScrollStep(d));
    }
    // Slept outside the braces, with StepLocks released, so the paint is not held up between
    // steps.
    plat::sleepMs(30);
}

void StepMtDragScrollVertical() {
    if (dragScrollY.load() == 0) return;
    const plat::Point p = pointer();
    const std::int32_t ay = anchorY.load();
    // The same contest as in the horizontal step. A row scroll has a fixed size of one row, so
    // distance sets the pause and not the step. Unlike the horizontal step, it also runs while the
    // engine does.
    if (dragScrollX.load() != 0) {
        if (std::abs(p.y - ay) <= 3) return;
        dragScrollX = 0;
        anchorY = ay + (p.y > ay ? 4 : -4);
        return;
    }
    const std::int32_t d = std::abs(p.y - ay);
    if (d == 0) return;
    {
        StepLocks hold;
        if (p.y < ay) ScrollMtRowsUp();
        else ScrollMtRowsDown();
    }
    const std::int32_t pause = MtDragScrollRowPause(d);
    if (pause > 0) plat::sleepMs(std::uint32_t(pause));
}

// --- rows and pages ---

void ScrollMtRowsDown() {
    if (lastRowVisible()) return;
    rowsDown();
}

void ScrollMtRowsUp() {
    if (mtView.topRow <= 0) return;
    rowsUp();
}

void PageMtRowsDown() {
    MtViewState& v = mtView;
    if (v.topRow + v.visibleRows >= kMtTrackCount) return;
    // The last page is a full one. For a table of 33 rows with 10 visible and topRow 18, 18 + 20
    // passes 32, so topRow becomes 23 and not 28.
    if (v.topRow + 2 * v.visibleRows > kMtTrackCount - 1) v.topRow = kMtTrackCount - v.visibleRows;
    else v.topRow += v.visibleRows;
    RedrawMultiTrack();
}

void PageMtRowsUp() {
    if (mtView.topRow <= 0) return;
    mtView.topRow = std::max(mtView.topRow - mtView.visibleRows, 0);
    RedrawMultiTrack();
}

void PageMtHotRowDown() {
    if (mtView.topRow + mtView.visibleRows >= kMtTrackCount) return;
    const std::int32_t before = mtView.topRow;
    PageMtRowsDown();
    // The hot row moves by what the page really moved, which on the last page is less than a full
    // one: if topRow goes from 18 to 23, hot row 20 becomes 25.
    SelectMtTrackRow(std::min(hotTrack.hotRow + mtView.topRow - before, kMtTrackCount - 1), 1);
}

void PageMtHotRowUp() {
    if (hotTrack.hotRow <= 0) return;
    const std::int32_t before = mtView.topRow;
    PageMtRowsUp();
    SelectMtTrackRow(std::max(hotTrack.hotRow - (before - mtView.topRow), 0), 1);
}

void SelectNextMtTrackRow() {
    if (hotTrack.hotRow >= kMtTrackCount - 1) return;
    // On the lowest visible row the scroll does the selecting too, since rowsDown moves the hot
    // row along with the view.
    if (hotTrack.hotRow == mtView.topRow + mtView.visibleRows - 1) ScrollMtRowsDown();
    else SelectMtTrackRow(hotTrack.hotRow + 1, 1);
}

void SelectPrevMtTrackRow() {
    if (hotTrack.hotRow <= 0) return;
    if (hotTrack.hotRow == mtView.topRow) ScrollMtRowsUp();
    else SelectMtTrackRow(hotTrack.hotRow - 1, 1);
}

// The sections go by the hot track's number, so they hold after a re-order.
void SelectNextMtSection() {
    const std::int32_t t = hotTrackNumber();
    // Must stay in ascending order: the first bound above the hot track's number is taken as the
    // next section's start. On the control track none is left and nothing happens.
    const std::int32_t bounds[] = {inputTrackCount, firstOutputTrack, videoTrack, controlTrack};
    for (const std::int32_t b : bounds) {
        if (t < b) {
            SelectTrack(b, 1);
            return;
        }
    }
}

void SelectPrevMtSection() {
    const std::int32_t t = hotTrackNumber();
    const std::int32_t bounds[] = {controlTrack, videoTrack, firstOutputTrack, inputTrackCount};
    for (const std::int32_t b : bounds) {
        // Strictly below, so from the middle of a section this goes to that section's own first
        // track, and a second call goes to the section before. From the input tracks it ends at
        // track 0.
        if (b < t) {
            SelectTrack(b, 1);
            return;
        }
    }
    SelectTrack(0, 1);
}

void EdgeScrollMtUp(std::int32_t moveMouse) {
    if (mtView.topRow <= 0) return;
    // Counts the rows scrolled during a track drag, up as plus and down as minus. The limit test
    // comes first, so a refused scroll is not counted.
    if (trackDragRow != 0) ++trackDragScroll;
    if (mtEntryMoveActive != 0) DrawMtDragFrame();
    ScrollMtRowsUp();
    if (mtEntryMoveActive != 0) DrawMtDragFrame();
    if (moveMouse != 0) putPointer(mouseX, mtView.rowsRect.top + mtView.edgeZoneY - 1);
    plat::sleepMs(std::uint32_t(mtView.edgeScrollDelayY));
}

void EdgeScrollMtDown(std::int32_t moveMouse) {
    if (lastRowVisible()) return;
    if (trackDragRow != 0) --trackDragScroll;
    if (mtEntryMoveActive != 0) DrawMtDragFrame();
    ScrollMtRowsDown();
    if (mtEntryMoveActive != 0) DrawMtDragFrame();
    if (moveMouse != 0) putPointer(mouseX, mtView.rowsRect.bottom - mtView.edgeZoneY + 1);
    plat::sleepMs(std::uint32_t(mtView.edgeScrollDelayY));
}

// --- row height ---

void GrowMtRowHeight() {
    const MtViewState& v = mtView;
    if (v.rowHeight >= v.maxRowHeight) return;
    const std::int32_t height = v.rowHeight + v.rowHeightStep;
    // A step past the maximum is cut short and passes 0, so the window does not grow: at height 90
    // with step 20 and maximum 100, rows become 100 and the window is refitted to whole rows.
    if (height > v.maxRowHeight) changeRowHeight(v.maxRowHeight, 0);
    else changeRowHeight(height, v.rowHeightStep);
}

void MaximizeMtRowHeight() {
    const MtViewState& v = mtView;
    if (v.rowHeight >= v.maxRowHeight) return;
    changeRowHeight(v.maxRowHeight, v.maxRowHeight - v.rowHeight);
}

void ShrinkMtRowHeight() {
    const MtViewState& v = mtView;
    const std::int32_t least = headerHeight();
    if (v.rowHeight <= least) return;
    const std::int32_t height = v.rowHeight - v.rowHeightStep;
    // Cut short in the same way at the header's height, with the window's bottom left to the
    // refit.
    if (height < least) changeRowHeight(least, 0);
    else changeRowHeight(height, -v.rowHeightStep);
}

void MinimizeMtRowHeight() {
    const MtViewState& v = mtView;
    const std::int32_t least = headerHeight();
    if (v.rowHeight <= least) return;
    changeRowHeight(least, least - v.rowHeight);
}

// --- waveform scales ---

void HalveMtWaveformScale() {
    const std::int32_t hot = hotTrackNumber();
    // The early exit is for a lone hot track. When it is part of a selection the call goes on,
    // since other selected tracks may still have room.
    if (trackSelection.numberSelected[hot] == 0 && mtView.waveformScale[hot] <= kLeastScale) return;
    const bool toLimit = ctrlFromKeyboard();
    changeScales([toLimit](std::uint32_t s) {
        // Tested before the Ctrl jump, so going to the limit can never raise a scale. Halving
        // starts at 256, so the result is not below 128.
        if (s <= kLeastScale) return s;
        if (toLimit) return kLeastScale;
        return s > 255 ? s / 2 : s;
    });
}

void DoubleMtWaveformScale() {
    const std::int32_t hot = hotTrackNumber();
    if (trackSelection.numberSelected[hot] == 0 && mtView.waveformScale[hot] >= kMostScale) return;
    const bool toLimit = ctrlFromKeyboard();
    changeScales([toLimit](std::uint32_t s) {
        if (s == kMostScale) return s;
        if (toLimit) return kMostScale;
        // Doubling 0x400000 reaches the limit exactly. A value between that and the limit stays as
        // it is, unless Ctrl takes it to the limit.
        return s <= 0x400000 ? s * 2 : s;
    });
}

void SetWaveformScale(std::int32_t scale) {
    // Clamped as a signed 64-bit value before the conversion, so a negative scale becomes 128 and
    // does not wrap to a large one.
    const std::uint32_t value = std::uint32_t(std::clamp<std::int64_t>(scale, kLeastScale, kMostScale));
    changeScales([value](std::uint32_t) { return value; });
}

// --- cursor jumps ---

void GotoZeroLocate() {
    // In SMPTE display the target is the timeline's start, matching the ruler, which counts SMPTE
    // labels from 0 and not from the zero locate.
    const std::uint32_t target = timeDisplayMode.load() == kDisplaySmpte ? 0 : zeroLocate;
    if (mtCursor.cursor == target) return;
    jumpTo(target);
}

std::uint32_t MtSessionEnd() {
    // The engine's own word holds the end of the running play.
    const std::uint32_t kept = sessionEndPosition;
    // The search leaves its result in sessionEndPosition itself, so the value is saved before,
    // read after and put back. Video and MIDI then extend the local copy only.
    FindTrackEndPosition(-1);
    std::uint32_t end = sessionEndPosition;
    sessionEndPosition = kept;
    ExtendEndByVideo(&end);
    ExtendEndByMidi(&end);
    return end;
}

void GotoSessionEnd() { jumpTo(MtSessionEnd()); }

void GotoMarkBegin() {
    // Equal marks mean that no area is marked.
    if (mtMarks.markBegin == mtMarks.markEnd || mtCursor.cursor == mtMarks.markBegin) return;
    jumpTo(mtMarks.markBegin);
}

void GotoMarkEnd() {
    if (mtMarks.markBegin == mtMarks.markEnd || mtCursor.cursor == mtMarks.markEnd) return;
    jumpTo(mtMarks.markEnd);
}

void GotoAdjacentEntryEdge(std::int32_t backward) {
    if (!editable()) return;
    const std::int32_t t = hotTrackNumber();
    if (t == videoTrack) return LocateVideoEntryEdge(backward);
    if (t == controlTrack) return JumpToAdjacentCtrlTrackEntry(backward);
    const EntryRun run = entriesOf(t);
    if (run.count == 0) return;
    const std::uint32_t c = mtCursor.cursor;
    // For entries 100..200 and 300..400, forward from 250 goes to 300 and then to 400. Backward
    // from 350 goes to 300, then 200, then 100, and stops there.
    const std::int32_t i = entryAtOrAfter(run, c);
    if (backward != 0) {
        if (i < run.count && c > run.list[i].start) return moveTo(run.list[i].start);
        if (i == 0) return;
        const MtEntry& before = run.list[i - 1];
        // Standing on the previous entry's end already, go to its start; otherwise the jump would
        // not move the cursor.
        return moveTo(c == before.end ? before.start : before.end);
    }
    if (i >= run.count) return;
    moveTo(c >= run.list[i].start ? run.list[i].end : run.list[i].start);
}

void GotoAdjacentSoftEdge(std::int32_t backward) {
    if (!idle()) return;
    const std::int32_t t = hotTrackNumber();
    if (t == controlTrack) return;
    if (t == videoTrack) return LocateNearestVideoEdge(backward);
    const EntryRun run = entriesOf(t);
    if (run.count == 0) return;
    const std::int64_t c = mtCursor.cursor;
    std::int32_t e = std::min(entryAtOrAfter(run, mtCursor.cursor), run.count - 1);
    if (backward != 0)
        while (e > 0 && outerEnd(run.list[e - 1]) >= c) --e;
    // Both outer edges of the entry, then the near edges of its neighbours. -1 marks a missing
    // neighbour and cannot be mistaken for an edge, as outer edges are never negative.
    std::int64_t candidates[4] = {outerStart(run.list[e]), outerEnd(run.list[e]), -1, -1};
    if (e + 1 < run.count) candidates[2] = outerStart(run.list[e + 1]);
    if (e > 0) candidates[3] = outerEnd(run.list[e - 1]);
    std::int64_t best = -1;
    for (const std::int64_t k : candidates) {
        if (k < 0) continue;
        if (backward != 0 && k < c && (best < 0 || k > best)) best = k;
        // The nearest candidate strictly beyond the cursor wins, so a repeated call keeps moving.
        // Only the forward search needs the end test, since a backward hit lies below the cursor.
        if (backward == 0 && k > c && k <= kTimelineEnd && (best < 0 || k < best)) best = k;
    }
    if (best >= 0) moveTo(std::uint32_t(best));
}
