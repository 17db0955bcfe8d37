// Dragging a region, a Library item, the SoundFile view's marked area or the
// marked part of an entry onto a MultiTrack track, and making a region of
// the marked part of an entry.
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "app/input_state.h"
#include "app/skin_drawing.h"
#include "app/threads.h"
#include "app/view_management.h"
#include "platform/gfx/lines_rects.h"
#include "platform/ui/cursor.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/paint.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "session/library_slots.h"
#include "session/mt_edit_frame.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/text_fields.h"
#include "session/undo.h"
#include "views/list_views.h"
#include "views/multitrack.h"
#include "views/soundfile.h"

// Carries a drag from its start to a new track entry through one shared record, regionDrag.
// StartRegionDragDrop resolves the source to a region index, or to a file path with a span, and
// captures the mouse. TrackRegionDragDrop then moves an outline along and updates the hot track
// and the MT cursor, which DropRegionOnMt reads to place the entry, so tracking has to come before
// the drop. A source without a region gets one at the drop, not earlier, so a drag that ends
// outside the lanes leaves the region table alone.
RegionDragDrop regionDrag{};
std::int32_t& mtDragDropActive = regionDrag.active;

namespace {

// Used as a divisor, so a view without a zoom value counts as 1.
std::uint32_t samplesPerPixel() { return mtView.samplesPerPixel ? mtView.samplesPerPixel : 1; }

std::uint32_t toSession(std::uint32_t frames, std::uint32_t fileRate) {
    return RescaleRounded(frames, fileRate, sessionSampleRate);
}

// The marked part of the entry found at the mark begin on the hot track,
// the marks cut to it; false when nothing of an entry is marked.
struct MarkedPart {
    // sourceStart and sourceEnd are frames of the sound file, while length is in session samples
    // with the entry's speed undone.
    std::uint32_t sourceStart, sourceEnd, length;
    char path[260];
    char name[128];
};

bool markedPart(MarkedPart* out) {
    const std::int32_t track = HotTrackNumber();
    if (track < 0 || track >= kInputTracks || mtMarks.markBegin >= mtMarks.markEnd) return false;
    MtEntryCursor found{};
    FindMtEntryAt(-1, track, mtMarks.markBegin, &found);
    const std::int32_t layer = std::int32_t(trackLayer[track] & 3);
    if (found.pastEnd || found.index >= std::uint32_t(mtEntryCount[layer][track])) return false;
    const MtEntry& e = *found.entry;
    // The cut is made in mtMarks itself, so it stays even if a later check fails. An entry from
    // 1000 to 5000 with marks from 500 to 3000 leaves marks 1000 to 3000, offset 0 and length
    // 2000.
    mtMarks.markBegin = std::max(mtMarks.markBegin, e.start);
    mtMarks.markEnd = std::min(mtMarks.markEnd, e.end);
    if (mtMarks.markBegin >= mtMarks.markEnd) return false;
    RegionInfo ri{};
    ri.index = e.region;
    if (GetRegionInfo(&ri) != 0) return false;
    SoundFileInfo fi{};
    fi.index = ri.file;
    if (GetSoundFileInfo(&fi) != 0) return false;
    std::uint32_t offset = mtMarks.markBegin - e.start, length = mtMarks.markEnd - mtMarks.markBegin;
    // Through the entry's speed to source samples, then to file frames.
    if (e.variSpeed > 0) {
        // Both values scale with the speed: at twice kUnitSpeed, 2000 samples on the track stand
        // for 4000 of the source.
        offset = MulDivRounded(offset, std::uint32_t(e.variSpeed), kUnitSpeed);
        length = MulDivRounded(length, std::uint32_t(e.variSpeed), kUnitSpeed);
    }
    offset = RescaleRounded(offset, sessionSampleRate, fi.sampleRate);
    length = RescaleRounded(length, sessionSampleRate, fi.sampleRate);
    // A very short mark can round to no frames at all, and CreateRegion refuses an empty span.
    if (length == 0) return false;
    out->sourceStart = ri.start + offset;
    out->sourceEnd = out->sourceStart + length;
    // Worked out from the marks again, so the drag length does not pick up the rounding of the
    // file-rate conversion.
    out->length = e.variSpeed > 0 ? MulDivRounded(mtMarks.markEnd - mtMarks.markBegin, std::uint32_t(e.variSpeed), kUnitSpeed)
                                  : mtMarks.markEnd - mtMarks.markBegin;
    CopyTextField(out->path, sizeof out->path, fi.path, sizeof fi.path);
    CopyTextField(out->name, sizeof out->name, ri.name, sizeof ri.name);
    return true;
}

plat::Point mouseInView() {
    plat::Point p{};
    plat::getCursorPos(p);
    plat::screenToClient(mtView.hwnd, p);
    return p;
}

void removeDropFrame() {
    // A zero left edge means no frame is on screen. Drawing a focus rectangle a second time over
    // the same place erases it, so the stored one must be exactly what was drawn last.
    if (regionDrag.frame.left == 0) return;
    if (mtView.windowDc != 0) plat::drawFocusRect(mtView.windowDc, regionDrag.frame);
    regionDrag.frame = plat::Rect{};
}

bool withinLanes(const plat::Point& p) {
    const plat::Rect& lanes = mtView.laneRect;
    // The strip of 8 pixels left of the lanes counts as inside; a drop there lands on the view's
    // first sample.
    return p.y >= lanes.top && p.y < lanes.bottom && p.x < lanes.right && p.x >= lanes.left - 8;
}

}  // namespace

void StartRegionDragDrop(std::int32_t source, std::int32_t librarySlot) {
    // The new drag is built in a local record and copied to regionDrag at the end, so a start that
    // fails leaves the shared record as it was.
    RegionDragDrop d{};
    d.source = source;
    if (source == -2) {
        const std::int32_t region = GetSelectedRegion(regionsView.listHwnd);
        if (region < 0) return;
        RegionInfo ri{};
        ri.index = region;
        if (GetRegionInfo(&ri) != 0) return;
        SoundFileInfo fi{};
        fi.index = ri.file;
        if (GetSoundFileInfo(&fi) != 0) return;
        d.length = toSession(ri.end - ri.start, fi.sampleRate);
        // From here the source is a region index of 0 or more, which the drop uses directly
        // instead of creating a region.
        d.source = region;
    } else if (source == -5) {
        if (librarySlot < 0 || librarySlot > 1) return;
        const std::int32_t item = GetSingleLibrarySelection(librarySlot);
        SoundFileInfo fi{};
        RegionInfo ri{};
        if (item < 0 || !ResolveLibraryItem(librarySlot, item, &ri, &fi)) return;
        d.sourceStart = ri.start;
        d.sourceEnd = ri.end;
        d.length = toSession(ri.end - ri.start, fi.sampleRate);
        CopyTextField(d.path, sizeof d.path, fi.path, sizeof fi.path);
        CopyTextField(d.regionName, sizeof d.regionName, ri.name, sizeof ri.name);
    } else if (source == -3) {
        if (sfView.info.handle == 0 || sfView.markBegin >= sfView.markEnd) return;
        d.sourceStart = sfView.markBegin;
        d.sourceEnd = sfView.markEnd;
        d.length = toSession(sfView.markEnd - sfView.markBegin, sfView.fileRate);
        CopyTextField(d.path, sizeof d.path, sfView.path, sizeof sfView.path);
    } else if (source == -4) {
        MarkedPart part{};
        if (!markedPart(&part)) return;
        d.sourceStart = part.sourceStart;
        d.sourceEnd = part.sourceEnd;
        d.length = part.length;
        CopyTextField(d.path, sizeof d.path, part.path, sizeof part.path);
        CopyTextField(d.regionName, sizeof d.regionName, part.name, sizeof part.name);
        ClearMarks(1, 0);
    } else {
        return;
    }
    if (d.length == 0) return;
    d.active = 1;
    regionDrag = d;
    plat::setCapture(mtView.hwnd);
    plat::setCursor(cursors.dragDrop);
}

void TrackRegionDragDrop() {
    if (regionDrag.active == 0) return;
    FocusView(mtView.hwnd);
    plat::updateWindow(mtView.hwnd);
    const plat::Point p = mouseInView();
    removeDropFrame();
    if (!withinLanes(p)) return;
    SetHotTrack(-1, 1);
    SetMtCursorFromMouse();
    const std::int32_t half = mtView.rowHeight / 2;
    // The sum is made in 64 bits so that a long region cannot wrap, then cut to the lanes. With
    // the mouse at 200, 480000 samples at 1000 per pixel reach to 680.
    const std::int32_t right = std::int32_t(std::min<std::uint64_t>(
        mtView.laneRect.right, std::uint64_t(std::max(p.x, 0)) + regionDrag.length / samplesPerPixel()));
    // The left edge is kept at 1 or more because 0 stands for no frame, and the width is at least
    // one pixel.
    regionDrag.frame = plat::Rect{std::max(p.x, 1), p.y - half, std::max(right, p.x + 1), p.y - half + mtView.rowHeight};
    if (mtView.windowDc != 0) plat::drawFocusRect(mtView.windowDc, regionDrag.frame);
}

void DropRegionOnMt() {
    if (regionDrag.active == 0) return;
    // Cleared before anything else, so the drag is over even when the drop falls outside the
    // lanes.
    regionDrag.active = 0;
    plat::setCursor(plat::loadCursor(plat::kCursorArrow));
    plat::releaseCapture();
    removeDropFrame();
    const plat::Point p = mouseInView();
    if (!withinLanes(p)) return;
    const std::uint32_t at = p.x < mtView.laneRect.left ? mtView.originSample : mtCursor.cursor;
    RegionCachePause pause;
    // Stored before CreateRegion, so one undo state covers both the new region and its entry.
    StoreMtUndo("_Drag-Drop-MT-Entry", kUndoFiles);
    std::int32_t region = regionDrag.source;
    if (regionDrag.source == -5 || regionDrag.source == -4 || regionDrag.source == -3) {
        // With a null name, CreateRegion names the region after its file. That is the case for the
        // SoundFile view's area, which has no region name to pass on.
        const char* name = regionDrag.source == -3 || regionDrag.regionName[0] == '\0' ? nullptr : regionDrag.regionName;
        if (CreateRegion(regionDrag.path, name, regionDrag.sourceStart, regionDrag.sourceEnd, -1, &region) != 0) return;
        regionDrag.source = region;
    }
    const std::int32_t row = hotTrack.hotRow;
    if (IsKeyDown(plat::kVkShift) != 0) {
        // Both flags are globals meant for this one insert, so they are set just before the call
        // and cleared right after it.
        forceRegionCopy = 1;
        keepAutomation = automationMode != 0 ? 1 : 0;
        InsertMtEntry(-1, row, at, region, 0, 0, 0, 0, 0, -1, -1, -1, 0);
        forceRegionCopy = 0;
        keepAutomation = 0;
    } else {
        AddMtEntry(-1, row, at, region, 0, 0, 0, 0, 0, -1, -1, -1, 0);
    }
}

void CreateRegionFromMtMark() {
    MarkedPart part{};
    // The marks are cut to the entry but not cleared here, unlike at the start of a drag.
    if (!markedPart(&part)) return;
    std::int32_t region = -1;
    CreateRegion(part.path, nullptr, part.sourceStart, part.sourceEnd, -1, &region);
}
