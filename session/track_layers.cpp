// The four layers of each MultiTrack track: choosing the current one, what
// lies on the others, copying a track, its selected entries, its texture or
// its automation to another layer, entry textures, clearing whole layers,
// and the track-disable and FX-auto-bypass switches.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/locks.h"
#include "engine/engine_buffers.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "mixer/ctrl_surfaces.h"
#include "platform/base/time.h"
#include "platform/ui/messages.h"
#include "plugins/module_hosts.h"
#include "session/mt_edit_frame.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/templates.h"
#include "session/undo.h"
#include "sync/stations.h"
#include "views/list_views.h"
#include "views/multitrack.h"

namespace {

// Control number passed to PostCtrlOut whenever a track's layer changes, with the new layer as its
// value.
constexpr std::int32_t kCtrlOutLayer = 1030;
// Exclusive end of a copy when nothing is marked: entries starting below it take part.
constexpr std::uint32_t kWholeTimeline = 0xF0000000u;

// Tests only the track's range, since fewer channels have automation than there are tracks; the
// layer must already be 0 to 3.
bool hasAutomation(std::int32_t layer, std::int32_t track) {
    if (track < 0 || track >= kAutomatedChannels) return false;
    const AutomationList& list = automationLists[layer][track];
    return list.entries != nullptr && list.count > 0;
}

// Tracks past the input tracks have no entry lists, so they answer false before an array is
// touched. The layer is not checked here.
bool hasEntries(std::int32_t layer, std::int32_t track) {
    return track >= 0 && track < kInputTracks && mtEntryLists[layer][track] && mtEntryCount[layer][track] > 0;
}

// The layer made current on one track; the engine re-binds what it plays.
bool changeLayer(std::int32_t track, std::int32_t layer, bool engineMarks) {
    // The video track keeps its layer elsewhere. The false result also keeps callers from telling
    // other stations or refreshing the automation for it.
    if (track == kVideoTrackNumber) {
        SelectVideoLayer(layer);
        return false;
    }
    if (trackLayer[track] == std::uint32_t(layer)) return false;
    // Read before the new layer is stored, because the engine request below depends on what the
    // track was playing until now. The mask keeps it a valid index, 0 to 3.
    const std::int32_t previous = std::int32_t(trackLayer[track] & 3);
    {
        // The region cache reads a track's layer with its lists, under this lock.
        std::lock_guard<plat::Lock> hold(editDataLock);
        trackLayer[track] = std::uint32_t(layer);
    }
    // Runs after the lock is released; the braces above end the hold right after the store.
    if (track < kInputTracks) AllocTrackSourceBuffers(layer, track, 1);
    const std::int32_t row = FindTrackRow(track);
    RedrawMtTracks(row, 0);
    if (engineMarks && engineRunning.load() != 0) {
        // The request is 1 when the layer being left held entries and 2 when it was empty. Tracks
        // without entry lists are repositioned directly at the cursor instead.
        if (track < kInputTracks) sourceRepositionRequest[track].store(hasEntries(previous, track) ? 1 : 2);
        else RepositionTrackSource(track, mtCursor.cursor);
    }
    DrawTrackLayerIndicator(row);
    return true;
}

// Fills netParams before sending, as the message carries its arguments there. A remote sends only
// while netExecuting is 0, so a change it is carrying out for another station is not sent back.
// The control output is posted in every station mode.
void tellLayer(std::int32_t track, std::int32_t layer, std::int32_t batch) {
    const std::int32_t mode = stationMode.load();
    netParams[0] = track;
    netParams[1] = layer;
    if (mode == kStationRemote && netExecuting == 0) SendRemoteMessage(MsgTrackLayer);
    else if (mode == kStationHost) SendHostMessage(MsgTrackLayer + kToStations, batch, kToAllRemotes);
    PostCtrlOut(0, track, kCtrlOutLayer, layer);
}

// The refresh that follows a layer change, run once after all tracks are switched rather than once
// per track. The automation state is left alone while edits are refused.
void afterLayerChange() {
    if (!MtEditsRefused()) RefreshAutomationState(mtCursor.cursor, 0);
    UpdateUsedSelectGroupMask();
    CountActiveRegions();
    DrawRegionsTitle();
}

}  // namespace

// Gives the rows a command acts on: with Ctrl every row, else all selected rows if the given row's
// track is selected, else that row alone. With rows 2 and 5 selected, row 2 gives 2 and 5, but row
// 3 gives only 3. With inputOnly the list can be empty, so callers must not count on a first
// element.
std::vector<std::int32_t> UsualScopeRows(std::int32_t row, bool inputOnly) {
    std::vector<std::int32_t> rows;
    const std::int32_t track = MtRowTrack(row);
    const bool ctrl = IsKeyDown(plat::kVkControl) != 0;
    const bool selected = track >= 0 && trackSelection.numberSelected[track] != 0;
    for (std::int32_t r = 0; r < kMtTrackCount; ++r) {
        const std::int32_t t = MtRowTrack(r);
        if (inputOnly && !IsInputRow(r)) continue;
        if (ctrl || (selected && trackSelection.numberSelected[t] != 0) || (!ctrl && !selected && r == row))
            rows.push_back(r);
    }
    return rows;
}

// Switches the layer by the same Ctrl and selection scope as UsualScopeRows, but with messages and
// engine requests for each track. A row of -1 stands for the hot row.
void SelectTrackLayer(std::int32_t layer, std::int32_t row) {
    if (row == -1) row = hotTrack.hotRow;
    const std::int32_t track = MtRowTrack(row);
    if (layer < 0 || layer > 3 || track < 0 || track == kControlTrackNumber) return;
    const bool ctrl = IsKeyDown(plat::kVkControl) != 0;
    // A track outside the selection changes alone and is sent with batch 0, so no flush message
    // has to follow.
    if (!ctrl && trackSelection.numberSelected[track] == 0) {
        if (changeLayer(track, layer, true)) {
            afterLayerChange();
            tellLayer(track, layer, 0);
        }
        return;
    }
    bool any = false;
    for (std::int32_t r = 0; r < kMtTrackCount; ++r) {
        const std::int32_t t = MtRowTrack(r);
        if (!ctrl && trackSelection.numberSelected[t] == 0) continue;
        if (t == kControlTrackNumber) continue;  // it has a single layer of its own
        // False covers both the video track and tracks already on this layer; neither is announced
        // or counted as a change.
        if (!changeLayer(t, layer, true)) continue;
        any = true;
        // Batch 1 goes with the single MsgFlush that the host sends after the loop.
        tellLayer(t, layer, 1);
        // Spaces the changes 3 ms apart while the engine runs, so its reposition requests do not
        // all come at once.
        if (engineRunning.load() != 0) plat::sleepMs(3);
    }
    if (!any) return;
    afterLayerChange();
    if (stationMode.load() == kStationHost) SendHostMessage(MsgFlush, 0, kToAllRemotes);
}

// Sets one row's layer, ignoring Ctrl and the selection. It makes no engine reposition request,
// and only a host passes the change on; a remote sends nothing from here.
void SetTrackLayer(std::int32_t layer, std::int32_t row) {
    const std::int32_t track = MtRowTrack(row);
    if (layer < 0 || layer > 3 || track < 0 || track == kControlTrackNumber) return;
    if (!changeLayer(track, layer, false)) return;
    RefreshAutomationState(mtCursor.cursor, 0);
    UpdateUsedSelectGroupMask();
    CountActiveRegions();
    DrawRegionsTitle();
    if (stationMode.load() == kStationHost) {
        netParams[0] = track;
        netParams[1] = layer;
        SendHostMessage(MsgTrackLayer + kToStations, 0, kToAllRemotes);
    }
    PostCtrlOut(0, track, kCtrlOutLayer, layer);
}

// The layer is checked first because both helpers index their arrays with it unchecked.
bool TrackLayerInUse(std::int32_t layer, std::int32_t track) {
    return layer >= 0 && layer < kLayers && (hasEntries(layer, track) || hasAutomation(layer, track));
}

// Counts kinds of content rather than layers: a layer holding both entries and automation adds 2,
// one with either adds 1. Callers can rely on zero meaning that nothing lies on the other layers.
std::int32_t CountOtherUsedLayers(std::int32_t track) {
    if (track == kVideoTrackNumber) return GetVideoLayersInUse(0);
    if (track < 0 || track >= kMtTrackCount) return 0;
    std::int32_t count = 0;
    for (std::int32_t layer = 0; layer < kLayers; ++layer) {
        if (std::uint32_t(layer) == (trackLayer[track] & 3)) continue;
        count += hasEntries(layer, track) ? 1 : 0;
        count += hasAutomation(layer, track) ? 1 : 0;
    }
    return count;
}

// --- textures ---

std::int32_t TrackTexture(std::int32_t layer, std::int32_t track) {
    // Any arguments give a valid read: the layer is masked to 0 to 3 and the track clamped, so
    // layer 5 reads layer 1. A stored texture outside 0 to 19 comes back as 0.
    const std::int32_t t = entryTextures[layer & 3][std::clamp(track, 0, kMtTrackCount - 1)];
    return t < 0 || t >= 20 ? 0 : t;
}

// The layer argument counts only for a single unselected track. With Ctrl or a selection each
// track's own current layer is set instead, and Shift sets every layer in both cases.
void SetTrackEntryTexture(std::int32_t layer, std::int32_t row, std::int32_t texture) {
    if (texture < 0 || texture >= 20) texture = 0;
    const std::int32_t track = MtRowTrack(row);
    if (track < 0 || layer < 0 || layer > 3) return;
    const bool shift = IsKeyDown(plat::kVkShift) != 0, ctrl = IsKeyDown(plat::kVkControl) != 0;
    if (!ctrl && trackSelection.numberSelected[track] == 0) {
        for (std::int32_t l = 0; l < kLayers; ++l)
            if (shift || l == layer) entryTextures[l][track] = texture;
        RedrawMtTracks(row, 0);
        sessionModified = 1;
        return;
    }
    for (std::int32_t t = 0; t < kMtTrackCount; ++t) {
        if (!ctrl && trackSelection.numberSelected[t] == 0) continue;
        // Return tracks and those after them use layer 0 here, whatever trackLayer holds.
        const std::int32_t current = t >= kFirstReturnTrack ? 0 : std::int32_t(trackLayer[t] & 3);
        for (std::int32_t l = 0; l < kLayers; ++l)
            if (shift || l == current) entryTextures[l][t] = texture;
    }
    RedrawMtTracks(-1, 0);
    sessionModified = 1;
}

// Copies each track's current texture through TrackTexture, so an out-of-range stored value
// arrives on the target layer as 0.
void CopyTrackTextureToLayer(std::int32_t layer) {
    if (layer < 0 || layer > 3) return;
    for (std::int32_t row : UsualScopeRows(hotTrack.hotRow, true)) {
        const std::int32_t t = MtRowTrack(row);
        entryTextures[layer][t] = TrackTexture(std::int32_t(trackLayer[t] & 3), t);
    }
    sessionModified = 1;
}

// Only clears the table; redrawing and marking the session as modified are left to the caller.
void ResetTrackTextures() {
    for (auto& layer : entryTextures)
        for (std::int32_t& t : layer) t = 0;
}

// --- clearing ---

void ClearTrackEntries(std::int32_t row, std::int32_t layer, std::int32_t withAutomation) {
    // A layer of 0 to 3 clears that one, -1 clears all of them, and -2 clears all but each track's
    // current layer.
    if (MtEditsRefused() || layer < -2 || layer > 3) return;
    // The undo state has to be stored before the first list is replaced.
    StoreMtUndo("_Clr-MTEntries", kUndoFiles);
    std::vector<std::int32_t> rows;
    // Row -1 means every input row, regardless of Ctrl and the selection.
    if (row == -1) {
        for (std::int32_t r = 0; r < kMtTrackCount; ++r)
            if (IsInputRow(r)) rows.push_back(r);
    } else {
        rows = UsualScopeRows(row, true);
    }
    for (std::int32_t r : rows) {
        const std::int32_t t = MtRowTrack(r);
        for (std::int32_t l = 0; l < kLayers; ++l) {
            if (layer >= 0 && l != layer) continue;
            if (layer == -2 && std::uint32_t(l) == (trackLayer[t] & 3)) continue;
            // A layer without entries is passed over whole, so its automation stays even when
            // withAutomation is set.
            if (!hasEntries(l, t)) continue;
            // When the list could not be replaced, its automation and source buffers are left as
            // they were.
            if (ReplaceMtEntryList(l, t) != 0) continue;
            if (withAutomation != 0) ResetAutomationList(t, l);
            AllocTrackSourceBuffers(l, t, 1);
        }
    }
    // This is a counter, so suspensions can nest; each increment needs its matching decrement on
    // every path out.
    mtCursorSuspended.fetch_add(1);
    if (rows.size() == 1) {
        EraseMtMarkedArea();
        DrawMtRow(rows[0], 1);
    } else {
        DrawMultiTrackView(0, 1);
    }
    mtCursorSuspended.fetch_sub(1);
    sessionModified = 1;
}

// --- switches ---

namespace {

// The new value comes from the clicked row and goes to every row in scope, so a mixed selection
// ends up alike: clicking a track at 0 sets all of them to 1, even those already at 1. Only input
// rows may index the array.
void toggleFlags(std::int32_t row, std::int32_t (&flags)[kInputTracks]) {
    const std::int32_t track = MtRowTrack(row);
    if (!IsInputRow(row)) return;
    const std::int32_t value = flags[track] != 0 ? 0 : 1;
    for (std::int32_t r : UsualScopeRows(row, true)) flags[MtRowTrack(r)] = value;
}

}  // namespace

void ToggleTrackDisable(std::int32_t row) {
    // Checked here as well, so that a click on another row neither redraws nor marks the session
    // as modified.
    if (!IsInputRow(row)) return;
    toggleFlags(row, trackDisabled);
    RedrawMtTracks(-1, 0);
    sessionModified = 1;
}

void ToggleTrackFxAutoBypass(std::int32_t row) { toggleFlags(row, trackFxAutoBypass); }

// --- copies to another layer ---

namespace {

// The file frames of a session distance through an entry's file and speed.
std::uint32_t framesOf(const MtEntry& e, std::uint32_t samples) {
    // Any failed lookup gives 0 frames, which makes the caller leave that edge uncut.
    RegionInfo ri{};
    ri.index = e.region;
    if (GetRegionInfo(&ri) != 0) return 0;
    SoundFileInfo fi{};
    fi.index = ri.file;
    if (GetSoundFileInfo(&fi) != 0) return 0;
    // Speed comes first, then the sample rate. At twice kUnitSpeed, 48000 samples of a 48000 Hz
    // session become 96000, and in a 96000 Hz file 192000 frames. A speed of 0 or less counts as
    // normal.
    std::uint32_t s = e.variSpeed > 0 ? MulDivRounded(samples, std::uint32_t(e.variSpeed), kUnitSpeed) : samples;
    return RescaleRounded(s, sessionSampleRate, fi.sampleRate);
}

// A region of the entry's cut to its part inside [from, to); -1 on failure.
std::int32_t cutRegion(const MtEntry& e, std::uint32_t from, std::uint32_t to) {
    // Works on a local copy of the record, so the original region and the entries using it stay
    // unchanged.
    RegionInfo ri{};
    ri.index = e.region;
    if (GetRegionInfo(&ri) != 0) return -1;
    if (from > e.start) ri.start += framesOf(e, from - e.start);
    // Uses the start already moved above and leaves at least one frame: with start 100 and end
    // 1000, at most 899 frames come off the end.
    if (to < e.end) ri.end -= std::min(ri.end - ri.start - 1, framesOf(e, e.end - to));
    // The copy must not claim the caches that belong to the region it was cut from.
    ri.ramCache = ri.peakCache = ri.cacheLeadIn = 0;
    if (DuplicateRegionRecord(&ri) != 0) return -1;
    // Read after the duplication, so the caller gets the new record's number.
    return ri.index;
}

}  // namespace

// Copies the marked part of one row, or all of it when nothing is marked, from its current layer.
// It stores no undo state; the caller does that beforehand.
void CopyTrackRangeToLayer(std::int32_t layer, std::int32_t row) {
    if (!IsInputRow(row) || layer < 0 || layer > 3) return;
    const std::int32_t track = MtRowTrack(row), current = MtRowLayer(row);
    if (layer == current) return;
    const bool marked = mtMarks.markBegin < mtMarks.markEnd;
    const std::uint32_t from = marked ? mtMarks.markBegin : 0, to = marked ? mtMarks.markEnd : kWholeTimeline;
    MtEntryCursor at{};
    FindMtEntryAt(current, track, from, &at);
    for (std::uint32_t i = at.index; i < std::uint32_t(mtEntryCount[current][track]); ++i) {
        // Held by value because the calls below edit entry lists while its fields are still
        // needed.
        const MtEntry e = mtEntryLists[current][track][i];
        // Relies on the list being ordered by start: no later entry can lie in the range.
        if (e.start >= to) break;
        const bool cutStart = e.start < from, cutEnd = e.end > to;
        std::int32_t region = e.region;
        // With marks 1000 to 5000, an entry from 500 to 8000 needs a new region that skips its
        // first 500 samples and drops its last 3000; it lands at 1000. An entry wholly inside
        // keeps its region.
        if (cutStart || cutEnd) {
            region = cutRegion(e, from, to);
            if (region < 0) break;
            DrawRegionsTitle();
        }
        const std::uint32_t start = std::max(e.start, from);
        {
            MtEditBatch batch(false, true);
            // Clears only the span this entry will cover, so entries on the target layer survive
            // where the source has gaps.
            ClearMtArea(layer, row, start, std::min(e.end, to), 0);
            // An edge made by cutting gets no soft edge, since the original fade belongs to the
            // part left out.
            AddMtEntry(layer, row, start, region, 0, 0, 0, cutStart ? 0 : std::int32_t(e.startSoftEdge),
                       cutEnd ? 0 : std::int32_t(e.endSoftEdge), e.variSpeed, -1, -1, 0);
        }
        sessionModified = 1;
        if (cutEnd) break;
    }
    // Automation is copied over the whole range, including stretches without entries.
    CopyAutomationRange(row, layer, -1, -1, from, to, row, current, 0, 0, 1);
    DrawTrackLayerIndicator(row);
}

void CopyTrackToLayer(std::int32_t layer) {
    // The hot track number is clamped because it may be out of range. The command is refused when
    // the hot track is already on the target layer, even with Shift.
    if (layer < 0 || layer > 3 || std::uint32_t(layer) == (trackLayer[std::clamp(HotTrackNumber(), 0, kMtTrackCount - 1)] & 3))
        return;
    const bool marked = mtMarks.markBegin < mtMarks.markEnd;
    StoreMtUndo(marked ? "_Copy-Marked-Area-To-Layer" : "_Copy-Track-To-Layer", kUndoFiles);
    // Kept so the marked area can be put back after the loop, whatever the edits do to it.
    const MarkedArea marks = mtMarks;
    const bool shift = IsKeyDown(plat::kVkShift) != 0;
    for (std::int32_t row : UsualScopeRows(hotTrack.hotRow, true)) {
        const std::int32_t current = MtRowLayer(row);
        if (!shift) {
            if (current != layer) CopyTrackRangeToLayer(layer, row);
            continue;
        }
        // Shift copies to every other layer: from current layer 1 to layers 0, 2 and 3.
        for (std::int32_t l = 0; l < kLayers; ++l)
            if (l != current) CopyTrackRangeToLayer(l, row);
    }
    mtMarks = marks;
}

void CopySelectedMtEntriesToLayer(std::int32_t layer) {
    if (selectMode == 0) {
        ShowWarning("Select Mode Is Not Currently Active!");
        return;
    }
    if (layer < 0 || layer > 3) return;
    const std::vector<std::int32_t> rows = UsualScopeRows(hotTrack.hotRow, true);
    // With a single row and nothing to copy, it leaves before an undo state is stored.
    if (rows.size() == 1 && (MtRowLayer(rows[0]) == layer || !hasEntries(MtRowLayer(rows[0]), MtRowTrack(rows[0]))))
        return;
    StoreMtUndo("_Copy-Selected-MTEntries-To-Layer", kUndoFiles);
    bool any = false;
    {
        MtEditBatch batch(false, true);
        // Holds back confirmations for the whole loop. It must return to 0 below, so do not add an
        // early return in between.
        confirmSuppressCount = 1;
        for (std::int32_t row : rows) {
            const std::int32_t track = MtRowTrack(row), current = MtRowLayer(row);
            if (current == layer) continue;
            for (std::int32_t i = 0; i < mtEntryCount[current][track]; ++i) {
                const MtEntry e = mtEntryLists[current][track][i];
                if (e.selected != 1) continue;
                // Makes room for exactly this entry's span, so the copy replaces what lay there at
                // the same time position.
                ClearMtArea(layer, row, e.start, e.end, 0);
                AddMtEntry(layer, row, e.start, e.region, 0, e.reserved, e.selectGroups, std::int32_t(e.startSoftEdge),
                           std::int32_t(e.endSoftEdge), e.variSpeed, e.offset, e.reverse, 1);
                // The automation span includes both soft edges. The values are unsigned, so a fade
                // longer than the start is stopped at 0: start 1000 with fade 200 gives 800, with
                // fade 1500 gives 0 instead of wrapping round.
                const std::uint32_t spanStart = e.startSoftEdge > e.start ? 0 : e.start - e.startSoftEdge;
                CopyAutomationRange(row, layer, -1, -1, spanStart, e.end + e.endSoftEdge, row, current, 0, 0, 1);
                any = true;
            }
            if (hasEntries(current, track)) DrawTrackLayerIndicator(row);
        }
        confirmSuppressCount = 0;
    }
    if (!any) ShowWarning("No MT Entries Currently Selected On This Track!");
    else sessionModified = 1;
}

// Copies automation alone, over the marked area or the whole timeline, and leaves the entries
// untouched.
void CopyAutomationToLayer(std::int32_t layer) {
    const std::int32_t hot = HotTrackNumber();
    if (layer < 0 || layer > 3 || hot < 0 || std::uint32_t(layer) == (trackLayer[hot] & 3)) return;
    const bool marked = mtMarks.markBegin < mtMarks.markEnd;
    const std::uint32_t from = marked ? mtMarks.markBegin : 0, to = marked ? mtMarks.markEnd : kWholeTimeline;
    StoreMtUndo("_Copy-Automation-To-Layer", kUndoKeepFiles);
    const bool shift = IsKeyDown(plat::kVkShift) != 0;
    // Unlike the entry copies this takes in rows other than input rows, as they can carry
    // automation too.
    for (std::int32_t row : UsualScopeRows(hotTrack.hotRow, false)) {
        const std::int32_t current = MtRowLayer(row);
        // Rows already on the target layer are skipped, even with Shift held.
        if (current == layer) continue;
        for (std::int32_t l = 0; l < kLayers; ++l)
            if ((shift && l != current) || (!shift && l == layer)) CopyAutomationRange(row, l, -1, -1, from, to, row, current, 0, 0, 1);
        DrawTrackLayerIndicator(row);
    }
    sessionModified = 1;
}
