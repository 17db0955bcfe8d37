// The MultiTrack view's state and the services every edit path calls to keep
// it in step with the session: which track sits in which row and which is
// hot, where the cursor line is, how positions map to pixels, the draw holds
// and how rows are asked for.
//
// Locks. Drawing order: backBufferLock, then mtViewLock. Every pass that
// draws into the back buffer (the interface thread's edits, hot-track
// changes and paints, the view-redraw thread's page flips) holds
// backBufferLock for the whole pass, so two threads never draw rows at once;
// the copies onto the window inside a pass take mtViewLock. The cursor line
// is restored from the back buffer, so its moves take both in that order.
#include <algorithm>
#include <cstdio>
#include <mutex>

#include "app/input_state.h"
#include "app/locks.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/skin_drawing.h"
#include "app/startup.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "mixer/ctrl_surfaces.h"
#include "mixer/mixer_params.h"
#include "mixer/mixer_views.h"
#include "platform/gfx/blit.h"
#include "platform/gfx/brush_pen.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/lines_rects.h"
#include "platform/ui/window.h"
#include "plugins/fx_modules.h"
#include "plugins/module_hosts.h"
#include "app/interface_kit.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "views/soundfile.h"
#include "session/snap_grid.h"
#include "session/templates.h"
#include "session/undo.h"
#include "sync/stations.h"
#include "sync/time_formats.h"
#include "views/multitrack.h"
#include "views/multitrack/mt_internal.h"

MtViewState mtView{};
// drawnColumn is the column where the line stands on screen, or -1 while none is drawn;
// cursorColumn is where it was last asked to be. EraseMtPlayCursor and DrawMtPlayCursor rely on
// this pair.
MtCursorState mtCursor{};
MarkedArea mtMarks{};
HotTrack hotTrack{};
TrackSelection trackSelection{};
// The count lets holds nest. mtCursorSuspended turns 1 with the first hold and 0 with the last
// release, and DrawMtPlayCursor draws nothing while it is set.
std::atomic<std::uint32_t> mtDrawHoldCount{};
std::atomic<std::int32_t> mtCursorSuspended{};
std::int32_t mtDrawFrozen{};
// Above 0, RedrawMtTracks and ResetTrackOrder return before drawing, leaving the work to the pass
// that closes the batch.
std::int32_t redrawBatchDepth{};
std::int32_t mtFullRedrawBlocked{};

namespace {

// Holds matter only while the engine runs in a state below kEngineSfPlay other than record-ready
// and live input. The state is copied once, so all three comparisons see the same value.
bool holdsCount() {
    if (engineRunning == 0) return false;
    const std::int32_t state = engineState;
    return state != kEngineRecordReady && state != kEngineLiveInput && state < kEngineSfPlay;
}

}  // namespace

// A remote station stays silent while netExecuting is set; the host sends in either case.
void SendMtCursorNotice() {
    if (stationMode == kStationRemote && netExecuting == 0) {
        netParams[0] = std::int32_t(mtCursor.cursor);
        SendRemoteMessage(MsgLocate);
    } else if (stationMode == kStationHost) {
        netParams[0] = std::int32_t(mtCursor.cursor);
        SendHostMessage(MsgLocate + kToStations, 0, kToAllStations);
    }
}

namespace {

void sendCursorNotice() { SendMtCursorNotice(); }

// Kept at 0 or more because centreOriginOnCursor casts it to unsigned, where a negative width
// would become a huge one.
std::int32_t laneWidth() { return std::max(mtView.rowsRect.right - mtView.rowsRect.left, 0); }

// x is left untouched when the cursor lies before the origin and is past the window edge when it
// lies too far right, so callers use it only after a true result.
bool cursorOnScreen(std::int32_t& x) {
    if (mtCursor.cursor < mtView.originSample) return false;
    x = MtXOfSample(mtCursor.cursor);
    return x <= mtView.clientRect.right;
}

// The origin that puts the cursor half (shift 1) or a quarter (2) into the
// lanes, or 0 near the start; the cursor line's x.
std::int32_t centreOriginOnCursor(std::uint32_t shift) {
    const std::uint32_t part = std::uint32_t(laneWidth()) >> shift;
    const std::uint64_t span = std::uint64_t(part) * mtView.samplesPerPixel;
    if (mtCursor.cursor < span) {
        mtView.originSample = 0;
        return mtView.lanesLeftX + std::int32_t(mtCursor.cursor / std::max<std::uint32_t>(mtView.samplesPerPixel, 1));
    }
    mtView.originSample = std::uint32_t(mtCursor.cursor - span);
    return mtView.lanesLeftX + std::int32_t(part);
}

// Callers open an MtDrawPass and erase the cursor line first, and draw the line again after the
// pass has closed.
void redrawAllRowsWithBlit() {
    EraseMtMarkedArea();
    DrawMtTrackRows(-1, 1);
}

}  // namespace

void SaveMtUndoState(const char* label, std::int32_t kind) {
    // The label must be in place before the state is saved. A label too long for the buffer is
    // cut, and a percent sign in it is plain text.
    std::snprintf(pendingUndoLabel, sizeof pendingUndoLabel, "%s", label);
    SaveEdlUndoState(0, kind);
}

// --- coordinates ---

std::int32_t MtXOfSample(std::uint32_t s) {
    // Samples at or before the origin all map to the left edge of the lanes, so the result never
    // falls left of it.
    if (s <= mtView.originSample) return mtView.lanesLeftX;
    // With origin 8192 and 4096 samples per pixel, sample 20480 lands 3 pixels into the lanes, as
    // do the 4095 samples after it. The max avoids a division by zero before a zoom is set.
    const std::uint64_t dx = (std::uint64_t(s) - mtView.originSample) / std::max<std::uint32_t>(mtView.samplesPerPixel, 1);
    // Far-off samples are capped well below the 32-bit limit, which leaves callers room to add to
    // the result.
    return std::int32_t(std::min<std::uint64_t>(std::uint64_t(mtView.lanesLeftX) + dx, 0x3FFFFFFF));
}

// Gives the first sample of the column: 3 pixels in, with origin 8192 and zoom 4096, is 20480. The
// result is 64-bit and can lie past the timeline, so a caller checks it before narrowing.
std::uint64_t MtSampleAtX(std::int32_t x) {
    if (x < mtView.lanesLeftX) return mtView.originSample;
    return std::uint64_t(mtView.originSample) + std::uint64_t(x - mtView.lanesLeftX) * mtView.samplesPerPixel;
}

std::int32_t MtVisibleIndex(std::int32_t row) {
    // With topRow 10 and 5 visible rows, row 12 gives 2, while rows 9 and 15 give -1.
    if (row < mtView.topRow || row >= mtView.topRow + mtView.visibleRows || row >= kMtTrackCount) return -1;
    return row - mtView.topRow;
}

// rowTopY counts visible rows, so a display row goes through its visible index.
std::int32_t MtRowTopY(std::int32_t row) {
    const std::int32_t visible = MtVisibleIndex(row);
    return visible < 0 ? -1 : mtView.rowTopY[visible];
}

// --- track order and hot track ---

std::int32_t FindTrackRow(std::int32_t track) {
    // Searches trackOrder backwards, from track to row. An unknown track gives kMtTrackCount,
    // which is no valid row and which selectRow and SelectTrack reject.
    for (std::int32_t row = 0; row < kMtTrackCount; ++row) {
        if (trackOrder[row] == track) return row;
    }
    return kMtTrackCount;
}

void ResetTrackOrder() {
    for (std::int32_t i = 0; i < kMtTrackCount; ++i) trackOrder[i] = i;
    // Inside a batch only the order itself is reset; the redraw, the mixer's order and its
    // scrolling are skipped.
    if (redrawBatchDepth > 0) return;
    RedrawMultiTrack();
    SyncMixerOrderToMultiTrack();
    ScrollMixerViewsToChannel(trackOrder[std::clamp(hotTrack.hotRow, 0, kMtTrackCount - 1)], 0);
}

void ApplyTrackOrderPreset() {
    if (prefs.mixerOrderFromMt == 0) return;
    // Every slot first gets its own number, so a mixer entry outside the channel range leaves a
    // usable track there.
    for (std::int32_t i = 0; i < kMtTrackCount; ++i) trackOrder[i] = i;
    for (std::int32_t i = 0; i < kAutomatedChannels; ++i) {
        const std::int32_t channel = mixerChannelOrder[i];
        if (channel >= 0 && channel < kAutomatedChannels) trackOrder[i] = channel;
    }
    RedrawMultiTrack();
}

namespace {

// Makes a row hot and returns 1 if that changed anything. Row -1 means the row under the mouse. A
// quiet call still updates the effects lists and the mixer flag, but neither scrolls the record
// window nor tells the stations.
std::int32_t selectRow(std::int32_t row, std::int32_t redraw, bool quiet) {
    if (row == -1) {
        // A hidden view has no row under the mouse.
        if (mtView.hwnd == 0 || !plat::isWindowVisible(mtView.hwnd)) return 0;
        if (mouseX < mtView.lanesLeftX || mouseY >= mtView.rulerTopY || mouseY < mtView.rowsTopY) return 0;
        // With rowsTopY 100, rows 50 high, topRow 4 and the mouse at 230, this gives 4 + 130 / 50
        // = row 6.
        row = mtView.topRow + (mouseY - mtView.rowsTopY) / std::max(mtView.rowHeight, 1);
    }
    // Also turns away the kMtTrackCount that FindTrackRow returns for an unknown track, before
    // trackOrder is indexed with it.
    if (row < 0 || row >= kMtTrackCount || row == hotTrack.hotRow) return 0;
    hotTrack.hotRow = row;
    {
        MtDrawPass pass;
        EraseMtPlayCursor();
        // Blitted, or the old row keeps its inversion on screen.
        EraseMtMarkedArea(redraw);
        EraseHotTrackBars(redraw);
        if (redraw != 0) {
            DrawMtMarkedArea(1);
            DrawHotTrackBars(1);
        }
    }
    // The line returns after the block has closed the pass, since DrawMtPlayCursor refuses to draw
    // while the cursor is suspended.
    if (redraw != 0) DrawMtPlayCursor(-1);
    const std::int32_t track = trackOrder[row];
    RefreshFxPatchLists(track);
    NotifyFxHotTrack();
    mixerFollowPending = 1;
    if (quiet) return 1;
    ScrollRecordWindowToTrack(track);
    if (stationMode == kStationRemote && netExecuting == 0) {
        netParams[0] = track;
        SendRemoteMessage(MsgHotTrack);
    } else if (stationMode == kStationHost) {
        netParams[0] = track;
        SendHostMessage(MsgHotTrack + kToStations, 0, kToAllStations);
    }
    return 1;
}

}  // namespace

std::int32_t SelectMtTrackRow(std::int32_t row, std::int32_t redraw) { return selectRow(row, redraw, false); }

void SelectTrackQuietly(std::int32_t track) { selectRow(FindTrackRow(track), 1, true); }

// Returns the track's row whether or not it was already hot, or kMtTrackCount if the track is not
// found. The view scrolls before the row is selected, so the new hot row is in view when its bars
// are drawn.
std::int32_t SelectTrack(std::int32_t track, std::int32_t scrollToTop) {
    const std::int32_t row = FindTrackRow(track);
    if (row >= kMtTrackCount || row == hotTrack.hotRow) return row;
    const std::int32_t lastTop = std::max(kMtTrackCount - mtView.visibleRows, 0);
    if (scrollToTop != 0) {
        mtView.topRow = std::min(row, lastTop);
        RedrawMultiTrack();
    } else if (row < mtView.topRow) {
        mtView.topRow = row;
        RedrawMultiTrack();
    } else if (row >= mtView.topRow + mtView.visibleRows) {
        // Scrolls just far enough to make the row the last visible one: row 12 with 8 visible rows
        // gives topRow 5, showing rows 5 to 12. The cap at lastTop keeps empty space from opening
        // below the last track.
        mtView.topRow = std::min(row - mtView.visibleRows + 1, lastTop);
        RedrawMultiTrack();
    }
    SelectMtTrackRow(row, 1);
    return row;
}

// --- the cursor line ---

void EraseMtPlayCursor() {
    std::lock_guard<plat::Lock> back(backBufferLock);
    std::lock_guard<plat::Lock> view(mtViewLock);
    const std::int32_t x = mtCursor.drawnColumn;
    if (x == -1) return;
    // Forgotten even when there is no context to restore from, so a later draw is not refused
    // because of a line that is gone.
    mtCursor.drawnColumn = -1;
    if (mtView.windowDc == 0 || mtView.backDc == 0) return;
    // The strip covers the line and up to 6 pixels to its left, cut at the lanes: a line at 200
    // restores 194 to 200, and one at 103 with lanes from 100 restores 100 to 103.
    const std::int32_t left = std::max(mtView.lanesLeftX, x - 6);
    const std::int32_t top = mtView.clientRect.top + 1;
    if (x < left) return;
    BlitLocked(mtView.windowDc, left, top, x - left + 1, mtView.clientRect.bottom - top, mtView.backDc, left, top,
               plat::kSrcCopy);
}

void DrawMtPlayCursor(std::int32_t x) {
    std::lock_guard<plat::Lock> back(backBufferLock);
    std::lock_guard<plat::Lock> view(mtViewLock);
    // A line that is already drawn blocks the call, so a move must erase first. A call turned away
    // here does not store its x either.
    if (mtDrawFrozen != 0 || mtCursorSuspended != 0 || mtCursor.drawnColumn != -1) return;
    // -1 draws at the last stored column. The column is stored before the context is checked, so
    // it survives a missing window.
    if (x != -1) mtCursor.cursorColumn = x;
    if (mtView.windowDc == 0) return;
    // Controller entry adjustment takes precedence over the select mode when both are on.
    const std::int32_t which = ctrlEntryAdjust != 0 ? 1 : controllerSelectMode != 0 ? 2 : 0;
    const plat::GdiObjectH old = plat::selectObject(mtView.windowDc, MtCursorPen(which));
    plat::moveTo(mtView.windowDc, {mtCursor.cursorColumn, mtView.clientRect.top + 1});
    plat::lineTo(mtView.windowDc, {mtCursor.cursorColumn, mtView.clientRect.bottom});
    // The old pen goes back so that the shared cursor pen is not left selected when
    // releaseResources deletes it.
    plat::selectObject(mtView.windowDc, old);
    mtCursor.drawnColumn = mtCursor.cursorColumn;
}

void MoveMtCursorLine() {
    std::int32_t x = 0;
    if (!cursorOnScreen(x)) {
        // CenterMtViewOnCursor sends the cursor notice itself, hence the return without a second
        // one.
        CenterMtViewOnCursor();
        return;
    }
    if (x != mtCursor.drawnColumn) {
        // The line is drawn once the hold is off, or the hold would hide it.
        EraseMtPlayCursor();
        DrawMtPlayCursor(x);
    }
    sendCursorNotice();
}

// Turns the page instead of centring: a cursor out of view becomes the new left edge. No notice is
// sent, so callers that need one send it themselves.
void MoveMtCursorLinePaged() {
    std::int32_t x = 0;
    if (cursorOnScreen(x)) {
        if (x != mtCursor.drawnColumn) {
            EraseMtPlayCursor();
            DrawMtPlayCursor(x);
        }
        return;
    }
    mtView.originSample = mtCursor.playStart = mtCursor.cursor;
    {
        MtDrawPass pass;
        EraseMtPlayCursor();
        redrawAllRowsWithBlit();
    }
    DrawMtPlayCursor(mtView.lanesLeftX);
}

void CenterMtViewOnCursor() {
    const std::uint32_t before = mtView.originSample;
    const std::int32_t x = centreOriginOnCursor(prefs.centerToQuarter != 0 ? 2 : 1);
    {
        MtDrawPass pass;
        EraseMtPlayCursor();
        // Near the start the origin can stay 0, and then moving the line is enough and the rows
        // are not redrawn.
        if (mtView.originSample != before) redrawAllRowsWithBlit();
    }
    DrawMtPlayCursor(x);
    sendCursorNotice();
}

void SetMtCursorFromMouse() {
    if (engineRunning != 0 && editWhileRunning == 0) return;
    const std::uint64_t s = MtSampleAtX(mouseX);
    // Tested in 64 bits before the cast below, which would wrap a position past the timeline's
    // end. A click on the present start does nothing.
    if (s > kTimelineEnd || s == mtCursor.playStart) return;
    mtCursor.playStart = std::uint32_t(s);
    // Snapping changes playStart in place, to the grid if one is set and otherwise to a video
    // frame; only then is the cursor copied from it.
    if (snapGridSize != 0) SnapToGrid(&mtCursor.playStart, 50);
    else SnapToVideoFrame(&mtCursor.playStart, 50);
    mtCursor.cursor = mtCursor.playStart;
    if (mtEntryMoveActive == 0) ShowPosition(mtCursor.cursor, sessionSampleRate, 0, 0, 0);
    MoveMtCursorLinePaged();
    sendCursorNotice();
}

void RedrawMtTracksAroundCursor(std::int32_t) {
    mtCursor.playStart = mtCursor.cursor;
    std::int32_t x = 0;
    // Always centres at half the lanes, whatever prefs.centerToQuarter says, and sends no notice.
    if (!cursorOnScreen(x)) x = centreOriginOnCursor(1);
    {
        MtDrawPass pass;
        EraseMtPlayCursor();
        redrawAllRowsWithBlit();
    }
    DrawMtPlayCursor(x);
}

void UpdateMtCursor() {
    mtCursor.playStart = mtCursor.cursor;
    MoveMtCursorLine();
}

// --- redraws ---

void RedrawMtTracks(std::int32_t row, std::int32_t skipRuler) {
    const bool shown = mtView.hwnd != 0 && plat::isWindowVisible(mtView.hwnd);
    if (!shown || redrawBatchDepth > 0) {
        // A batch's closing pass still needs its flags; a hidden view has nothing to show them on.
        if (!shown && row == -2) std::fill(std::begin(mtView.dirtyRows), std::end(mtView.dirtyRows), 0);
        return;
    }
    {
        MtDrawPass pass;
        EraseMtPlayCursor();
        EraseMtMarkedArea();
        const std::int32_t before = mtView.skipRuler;
        // The flag applies to this pass only; the earlier value is put back so that an outer
        // caller's choice survives.
        mtView.skipRuler = skipRuler;
        DrawMtTrackRows(row, 1);
        mtView.skipRuler = before;
    }
    DrawMtPlayCursor(-1);
}

// Checks neither the batch depth nor the window's visibility; only mtFullRedrawBlocked stops it.
void RedrawMultiTrack() {
    if (mtFullRedrawBlocked != 0) return;
    {
        MtDrawPass pass;
        EraseMtPlayCursor();
        EraseMtMarkedArea();
        mtView.skipRuler = 1;
        DrawMultiTrackView(0, 1);
        mtView.skipRuler = 0;
    }
    DrawMtPlayCursor(-1);
}

// --- draw holds ---

void HoldMtDraw() {
    if (!holdsCount()) return;
    std::lock_guard<plat::Lock> view(mtViewLock);
    // fetch_add returns the count before the change, so 0 marks the first hold; further holds only
    // add to the count.
    if (mtDrawHoldCount.fetch_add(1) == 0) mtCursorSuspended = 1;
}

void ReleaseMtDraw() {
    if (!holdsCount()) return;
    std::lock_guard<plat::Lock> view(mtViewLock);
    // A release without a hold is ignored, as the unsigned count would otherwise wrap round and
    // keep the cursor suspended.
    if (mtDrawHoldCount == 0) return;
    if (mtDrawHoldCount.fetch_sub(1) == 1) mtCursorSuspended = 0;
}

// Unlike a release, this works in any engine state and drops all outstanding holds at once.
void ResetMtDrawHold() {
    std::lock_guard<plat::Lock> view(mtViewLock);
    mtDrawHoldCount = 0;
    mtCursorSuspended = 0;
}

// A plain flag, not a count: one release ends it however many holds came before.
void HoldSoundFileDraw() {
    if (engineRunning == 0 || engineState == kEngineRecordReady) return;
    std::lock_guard<plat::Lock> view(mtViewLock);
    sfFollowSuspended = 1;
}

void ReleaseSoundFileDraw() {
    if (engineRunning == 0 || engineState == kEngineRecordReady) return;
    std::lock_guard<plat::Lock> view(mtViewLock);
    sfFollowSuspended = 0;
}

// --- reset and layout ---

void ResetMultiTrackView() {
    if (undoRestoring != 0 || mtView.hwnd == 0) return;
    // Erased first, while drawnColumn and the old layout still tell where the line is.
    EraseMtPlayCursor();
    mtView.samplesPerPixel = 4096;
    mtCursor.cursorColumn = mtView.lanesLeftX;
    std::fill(std::begin(mtView.waveformScale), std::end(mtView.waveformScale), 0x800000u);
    mtCursor.drawnColumn = -1;
    mtCursor.cursor = mtCursor.playStart = 0;
    mtView.originSample = 0;
    ResetTrackTextures();
    mtMarks.drawnMarkRect = plat::Rect{};
    // Comes last because it redraws, and the redraw must see the new zoom, origin and cursor.
    ResetTrackOrder();
}

void LayoutMultiTrackWindow(const plat::Rect* windowRect) {
    MtViewState& v = mtView;
    plat::Rect client;
    if (windowRect != nullptr) {
        // During sizing the window does not have its new size yet, so the client area is worked
        // out from the proposed rectangle less the frame.
        client = {0, 0, windowRect->width() - thickFrameWidth, windowRect->height() - thickFrameHeight};
    } else if (v.hwnd != 0) {
        plat::getClientRect(v.hwnd, client);
    }
    v.frameInsetX = SkinWidth(skin::Audio_MT_Btn_Bar_X);
    v.rowsTopY = titleBarHeight + SkinHeight(skin::Audio_MT_Btn_Bar_Y);
    v.lanesLeftX = v.frameInsetX + SkinWidth(skin::Audio_MT_In_Track);
    v.rulerHeight = SkinHeight(skin::Audio_MT_Mstr_Track);
    v.maxRowHeight = std::max(desktopHeight - 200, SkinHeight(skin::Audio_MT_In_Track));
    // A row height already chosen is kept; only an unset one falls back to the height of the track
    // image.
    if (v.rowHeight <= 0) v.rowHeight = std::max(SkinHeight(skin::Audio_MT_In_Track), 1);
    v.minWindowWidth = mtMinWindowWidth;
    v.clientRect = {v.frameInsetX, v.rowsTopY, client.right, client.bottom};
    // The ruler hangs from the bottom edge and the rows take what lies between it and the button
    // bar, so rulerHeight and rowsTopY must be known by here.
    v.rulerTopY = client.bottom - v.rulerHeight;
    v.rowsRect = {v.lanesLeftX, v.rowsTopY, client.right, v.rulerTopY - 1};
    v.laneRect = v.rowsRect;
    v.rulerRect = {v.lanesLeftX, v.rulerTopY + 1, client.right, client.bottom};
    // Only whole rows count: 600 pixels with rows of 80 give 7. At least one is reported even when
    // the window is too low for it.
    v.visibleRows = std::clamp((v.rulerTopY - v.rowsTopY) / std::max(v.rowHeight, 1), 1, kMtTrackCount);
    for (std::int32_t i = 0; i < kMtTrackCount; ++i) v.rowTopY[i] = v.rowsTopY + i * v.rowHeight;
    const std::int32_t closeWidth = SkinWidth(skin::JUX_TitleBar_Close);
    v.titleBarRect = {0, 0, client.right - closeWidth, titleBarHeight};
    v.closeRect = {client.right - closeWidth, 0, client.right, titleBarHeight};
    v.layoutChanged = 1;
}

void SetMtRowHeight(std::int32_t pixels) {
    MtViewState& v = mtView;
    const std::int32_t least = std::max(SkinHeight(skin::Audio_MT_In_Track), 1);
    // Never below the least height, since std::clamp on the next line needs its bounds in order.
    v.maxRowHeight = std::max(desktopHeight - 200, least);
    v.rowHeight = std::clamp(pixels, least, v.maxRowHeight);
    // Room for one row, using the rowsTopY that LayoutMultiTrackWindow has set, so the layout must
    // run before this. The loop below adds whole rows until the side bar fits: 300 with rows of 50
    // and a need of 420 ends at 450.
    v.minWindowHeight = SkinHeight(skin::Audio_MT_Mstr_Track) + v.rowsTopY + thickFrameHeight + v.rowHeight;
    const std::int32_t barNeeds = titleBarHeight + SkinHeight(skin::Audio_MT_Btn_Bar_X) + thickFrameHeight;
    while (v.minWindowHeight < barNeeds) v.minWindowHeight += v.rowHeight;
    for (std::int32_t i = 0; i < kMtTrackCount; ++i) v.rowTopY[i] = v.rowsTopY + i * v.rowHeight;
}
