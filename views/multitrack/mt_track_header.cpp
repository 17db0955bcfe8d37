// The MultiTrack's track headers and ruler header: number and label
// selections (a fast drag fills the rows it skipped), re-ordering a track by
// dragging its header or moving the number-selected tracks to a row, the
// label prompt, the track-select popup, record arming, the zoom buttons and
// the In, Rtn and Out section buttons with what each section remembers.
#include <algorithm>
#include <cstdio>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/skin_drawing.h"
#include "app/view_management.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "mixer/mixer_params.h"
#include "mixer/mixer_views.h"
#include "platform/gfx/lines_rects.h"
#include "platform/ui/cursor.h"
#include "platform/ui/menu.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "plugins/fx_modules.h"
#include "plugins/module_hosts.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "sync/control_track.h"
#include "sync/stations.h"
#include "views/multitrack/mt_internal.h"

// Set to 1 when DragTrackRow grabs a row and back to 0 in DropTrackRow.
std::int32_t trackRowDragActive = 0;
// The grabbed visible row plus 1, so that 0 can mean no drag is under way.
std::int32_t trackDragRow = 0;
// Correction added to topRow at the drop to find the grabbed row again. If row 12 was grabbed with
// topRow 10 and topRow is now 11, it has to be -1.
std::int32_t trackDragScroll = 0;
// Indexed by section as in sectionOf; -1 means nothing is remembered yet. It holds a row, not a
// track, so after a re-order it leads to the track that now sits there.
std::int32_t sectionHotRow[3] = {-1, -1, -1};
// The mixer scrolls each section had when it was last left by a section button. An entry still at
// -1 is filled by savedScroll on first use.
std::int32_t sectionZoomScroll[3] = {-1, -1, -1};
std::int32_t sectionExplodedScroll[3] = {-1, -1, -1};
// Negative means none. An Alt click on a record zone arms this track instead of the clicked one.
std::int32_t qdvImportFirstTrack = -1;

namespace {

constexpr std::int32_t kNumberZone = 0, kLabelZone = 1, kZeroStrip = 2, kRecordZone = 47;
constexpr std::int32_t kZoomIn = 49, kZoomOut = 51, kSectionIn = 24, kSectionRtn = 25, kSectionOut = 26;
constexpr std::int32_t kUnsavedScroll = 4293;
// Half-open track ranges: inputs 0-47, returns 48-53, outputs 54-65. The label texts subtract 48
// and 54 as plain numbers, so they must change along with these.
constexpr std::int32_t kSectionFirst[3] = {0, 48, 54};
constexpr std::int32_t kSectionEnd[3] = {48, 54, 66};

// The focus rectangle now on screen. Drawing it a second time erases it, so it must hold exactly
// what was last drawn.
plat::Rect mtDragRect;
std::int32_t mtDragLastY = 0;

bool down(std::uint32_t key) { return IsKeyDown(std::int32_t(key)) != 0; }
bool idle() { return engineRunning.load() == 0; }
bool editable() { return engineRunning.load() == 0 || editWhileRunning != 0; }
// Takes a visible index, counted from the top row on screen, not a row of trackOrder.
std::int32_t rowTopOf(std::int32_t visible) { return mtView.rowsTopY + visible * mtView.rowHeight; }
std::int32_t trackOfRow(std::int32_t row) { return trackOrder[std::clamp(row, 0, kMtTrackCount - 1)]; }
std::int32_t hotTrackNumber() { return trackOfRow(hotTrack.hotRow); }
bool anySolo() { return soloCount.load() != 0 || outputSoloCount.load() != 0; }

// The section of a track: 0 inputs, 1 aux returns, 2 outputs, -1 none.
std::int32_t sectionOf(std::int32_t track) {
    for (std::int32_t s = 0; s < 3; ++s)
        if (track >= kSectionFirst[s] && track < kSectionEnd[s]) return s;
    return -1;
}

bool hitRow(std::int32_t zone, std::int32_t top) { return HitTestRect(mtViewRects[zone], mtView.frameInsetX, top) != 0; }

// A zone of a visible row in client coordinates (the number zone one pixel taller).
plat::Rect rowZone(std::int32_t zone, std::int32_t visible) {
    const plat::Rect& z = mtViewRects[zone];
    const std::int32_t top = rowTopOf(visible);
    return {z.left + mtView.frameInsetX, z.top + top, z.right + mtView.frameInsetX,
            z.bottom + top + (zone == kNumberZone ? 1 : 0)};
}

// Inverting twice restores the picture, so each call must go with exactly one change of the
// selection word. A row with no visible index is skipped and only its word changes.
void invertZone(std::int32_t zone, std::int32_t row, std::int32_t blit) {
    const std::int32_t visible = MtVisibleIndex(row);
    if (visible < 0 || mtView.backDc == 0) return;
    const plat::Rect r = rowZone(zone, visible);
    MtDrawPass pass;
    plat::invertRect(mtView.backDc, r);
    if (blit != 0) BlitMtRect(r, 0, 0);
}

// Holds the cursor in one zone's column over the height of the rows, so a selection drag cannot
// wander sideways into another zone.
void clipToColumn(std::int32_t zone) {
    const plat::Rect& z = mtViewRects[zone];
    const plat::Rect column{z.left + mtView.frameInsetX, mtView.rowsRect.top, z.right + mtView.frameInsetX,
                            mtView.rowsRect.bottom};
    ClipCursorToWindowRect(mtView.hwnd, &column);
}

// One selection toggle: the track's word flips, the count follows (never
// below 0) and its zone is inverted on screen.
void toggleSelection(std::int32_t* words, std::int32_t& count, std::int32_t zone, std::int32_t row) {
    if (row < 0 || row >= kMtTrackCount) return;
    // The words are indexed by track, not by row, so a selection stays with its track when the
    // order changes.
    const std::int32_t t = trackOfRow(row);
    words[t] = words[t] != 0 ? 0 : 1;
    count = std::max(count + (words[t] != 0 ? 1 : -1), 0);
    invertZone(zone, row, 1);
}

// Both ends are left out because the callers have dealt with them: rows 3 and 7 toggle 4, 5 and 6.
// Neighbouring or equal rows toggle nothing, and the order of a and b does not matter.
void toggleBetween(std::int32_t* words, std::int32_t& count, std::int32_t zone, std::int32_t a, std::int32_t b) {
    for (std::int32_t r = std::min(a, b) + 1; r < std::max(a, b); ++r) toggleSelection(words, count, zone, r);
}

// While a selection drag nears the top or bottom of the rows, they scroll.
void edgeScrollWhileSelecting() {
    const MtViewState& v = mtView;
    // This band reaches 3 pixels further into the rows than the one DragTrackRow scrolls in.
    if (mouseY < v.rowsRect.top + v.edgeZoneY + 3) {
        EdgeScrollMtUp(1);
        lastClickInTitle = 1;
    } else if (mouseY > v.rowsRect.bottom - v.edgeZoneY - 3) {
        EdgeScrollMtDown(1);
        lastClickInTitle = 1;
    }
}

// One routine serves both kinds of selection: the references below pick the number or the label
// state, and the rest works on whichever was picked. It runs once for the click and again, with
// dragging set, as the mouse moves.
void toggleSelect(bool labels, std::int32_t row, std::int32_t dragging) {
    TrackSelection& s = trackSelection;
    std::int32_t& last = labels ? s.lastLabelRow : s.lastNumberRow;
    std::int32_t& anchor = labels ? s.labelAnchorRow : s.numberAnchorRow;
    std::int32_t& dragActive = labels ? s.labelDragActive : s.numberDragActive;
    std::int32_t* words = labels ? s.labelSelected : s.numberSelected;
    std::int32_t& count = labels ? s.labelCount : s.numberCount;
    const std::int32_t zone = labels ? kLabelZone : kNumberZone;
    row = std::clamp(row, 0, kMtTrackCount - 1);
    // Mouse moves within the same row must not toggle it again, or the selection would flicker on
    // and off during a drag.
    if (row != last) {
        SelectMtTrackRow(row, 1);
        ScrollMixerViewsToChannel(trackOfRow(row), 0);
        if (labels && dragging == 0 && down(plat::kVkShift)) {
            // Shift on a label-selected track number-selects every label-selected track.
            if (words[trackOfRow(row)] != 0) {
                for (std::int32_t r = 0; r < kMtTrackCount; ++r) {
                    const std::int32_t t = trackOfRow(r);
                    if (s.labelSelected[t] != 0 && s.numberSelected[t] == 0)
                        toggleSelection(s.numberSelected, s.numberCount, kNumberZone, r);
                }
            }
        } else {
            toggleSelection(words, count, zone, row);
            // The run key differs because the plain keys are taken: labelZoneClick needs Alt to
            // get here at all, and Ctrl in the number zone resets the order.
            const bool run = labels ? down(plat::kVkControl) : down(plat::kVkMenu);
            if (dragging == 0 && run && anchor >= 0) {
                altTapPending = 0;
                toggleBetween(words, count, zone, anchor, row);
            } else if (dragging != 0 && last >= 0) {
                // A fast drag can jump from row 3 to row 7 in one move. Row 7 was toggled above
                // and row 3 earlier, so only 4, 5 and 6 remain.
                toggleBetween(words, count, zone, last, row);
            }
        }
        last = row;
    }
    dragActive = 1;
    if (dragging != 0) edgeScrollWhileSelecting();
}

// The grabbed track goes from row g to row d; the rows between move by one.
void moveTrackRow(std::int32_t g, std::int32_t d) {
    g = std::clamp(g, 0, kMtTrackCount - 1);
    d = std::clamp(d, 0, kMtTrackCount - 1);
    const std::int32_t t = trackOrder[g];
    // With the order A B C D E, moving row 1 to row 3 gives A C D B E, and moving row 3 to row 1
    // gives A D B C E. The second case shifts towards higher rows over overlapping ranges, so it
    // must copy from the back.
    if (g < d) std::copy(trackOrder + g + 1, trackOrder + d + 1, trackOrder + g);
    else if (g > d) std::copy_backward(trackOrder + d, trackOrder + g, trackOrder + g + 1);
    trackOrder[d] = t;
}

// Video and control tracks belong to no section and arrive as -1, so nothing is stored for them.
void rememberSection(std::int32_t s) {
    if (s < 0) return;
    sectionHotRow[s] = hotTrack.hotRow;
    sectionZoomScroll[s] = zoomMixerView.scrollY;
    sectionExplodedScroll[s] = explodedMixerView.scrollY;
}

// Replaces an unset entry for good, so later reads get the same value until rememberSection
// overwrites it.
std::int32_t savedScroll(std::int32_t* words, std::int32_t s) {
    if (words[s] == -1) words[s] = kUnsavedScroll;
    return words[s];
}

// Moves the hot track to a section: the scrolls of the section being left are stored, those of the
// target are restored, then a track is picked by the keys held and selected.
void sectionButton(std::int32_t zone, std::int32_t s) {
    if (mtView.windowDc != 0)
        AnimateButtonPress(mtViewRects[zone], SkinBitmap(skin::Audio_MT_Mstr_Track), mtView.windowDc,
                           mtView.frameInsetX, mtView.rulerTopY);
    const std::int32_t hotSection = sectionOf(hotTrackNumber());
    // Must come before the scrolls are replaced below, or the target's values would be stored for
    // the section being left.
    rememberSection(hotSection);
    // A press for the section already shown keeps the current scrolls. The Zoom mixer takes the
    // remembered one only with lockMode 0.
    if (s != hotSection) {
        explodedMixerView.scrollY = savedScroll(sectionExplodedScroll, s);
        if (zoomMixerView.lockMode == 0) zoomMixerView.scrollY = savedScroll(sectionZoomScroll, s);
    }
    std::int32_t track = kSectionFirst[s];
    // Alt returns to the section's remembered row, if it has one. Shift steps to the next track
    // and wraps: from track 53 the returns start again at 48. Without either key, or with Shift
    // from another section, the first track is taken.
    if (down(plat::kVkMenu)) {
        altTapPending = 0;
        if (sectionHotRow[s] >= 0) track = trackOfRow(sectionHotRow[s]);
    } else if (down(plat::kVkShift)) {
        const std::int32_t hot = hotTrackNumber();
        if (sectionOf(hot) == s) track = hot + 1 < kSectionEnd[s] ? hot + 1 : kSectionFirst[s];
    }
    SelectTrack(track, 1);
    ScrollMixerViewsToChannel(track, 1);
    mixerFollowPending = 0;
    if (soloFollowsHotTrack != 0) MoveHotTrackSolo(hotTrack.hotRow, 1);
}

std::int32_t rulerHeaderClick() {
    const std::int32_t top = mtView.rulerTopY;
    const auto hit = [top](std::int32_t zone) { return HitTestRect(mtViewRects[zone], mtView.frameInsetX, top) != 0; };
    // The image to draw sits in the rectangle after the hit zone, so zone 49 is tested but 50 is
    // drawn.
    const auto zoomButton = [top](std::int32_t zone, skin::Named image) {
        if (mtView.windowDc != 0)
            PressButtonAndCapture(mtViewRects[zone + 1], SkinBitmap(skin::Audio_MT_Mstr_Track), SkinBitmap(image),
                                  mtView.windowDc, mtView.hwnd, 0, mtView.frameInsetX, top);
    };
    if (hit(kZoomIn)) {
        zoomButton(kZoomIn, skin::Audio_MT_Sw_Zoom_In);
        ZoomMtIn();
    } else if (hit(kZoomOut)) {
        zoomButton(kZoomOut, skin::Audio_MT_Sw_Zoom_Out);
        ZoomMtOut();
    } else if (hit(kSectionIn)) {
        sectionButton(kSectionIn, 0);
    } else if (hit(kSectionRtn)) {
        sectionButton(kSectionRtn, 1);
    } else if (hit(kSectionOut)) {
        sectionButton(kSectionOut, 2);
    }
    return 1;
}

// Ctrl resets the track order, Shift moves tracks, and a plain or Alt click starts a number
// selection. Ctrl is tested first, so it wins when both are held.
void numberZoneClick(std::int32_t row) {
    const bool ctrl = down(plat::kVkControl), shift = down(plat::kVkShift);
    if (ctrl || shift) {
        // Both order changes need a stopped engine, and any solos are cleared before the order is
        // touched.
        if (!idle()) return;
        if (anySolo()) ClearAllSolos(1);
    }
    if (ctrl) {
        // The undo state has to be saved before the order changes, here and in the Shift branch.
        SaveMtUndoState("_Reset-Track-Order", 1);
        SelectMtTrackRow(row, 1);
        ResetTrackOrder();
        return;
    }
    if (shift) {
        SaveMtUndoState("_Re-Order Tracks", 1);
        // With tracks selected the move is done at once. With none, the first DragTrackRow call
        // grabs the row under the mouse and DropTrackRow finishes the move.
        if (AnyTrackNumberSelected() != 0) {
            MoveNumberSelectedTracksToRow(row);
        } else {
            mouseDragActive = 1;
            DragTrackRow();
        }
        return;
    }
    clipToColumn(kNumberZone);
    mouseDragActive = 1;
    ToggleTrackNumberSelect(row, 0);
}

// Video and control tracks open their own views whatever keys are held. For the others Alt starts
// a label selection, and any other click makes the row hot and opens the label prompt.
void labelZoneClick(std::int32_t row, std::int32_t visible) {
    const std::int32_t t = trackOfRow(row);
    if (t == videoTrack) return ShowVideoViewer();
    if (t == controlTrack) return ShowCtrlTrackView();
    // While the engine runs without edit permission and recording is armed, the click is dropped
    // before it can select a row or open the prompt.
    if (!editable() && sfRecordArmed.load() != 0) return;
    if (down(plat::kVkMenu)) {
        clipToColumn(kLabelZone);
        altTapPending = 0;
        mouseDragActive = 1;
        ToggleTrackLabelSelect(row, 0);
        return;
    }
    SelectMtTrackRow(row, 1);
    ScrollMixerViewsToChannel(t, 0);
    if (t < videoTrack) EditTrackLabel(t, mtView.frameInsetX, rowTopOf(visible), down(plat::kVkControl) ? 1 : 0);
}

// The common end of both label paths. The new text must already be in channelLabels, because the
// redraws come first and the session is then marked as modified.
void labelStored(std::int32_t t) {
    RedrawMtTrackLabel(t, 1);
    RedrawFullMixerLabels();
    RedrawZoomMixerLabels();
    RedrawExplodedMixerLabels();
    PaintWideMixerNameBar();
    DrawFxPrePatchesTitle();
    DrawFxPostPatchesTitle();
    DrawFxFinalResPatchesTitle();
    if (recordMeterCount != 0) UpdateTakeFileNameForTrack(t);
    sessionModified = 1;
}

void trackSelectItem(std::int32_t t, char* text, std::size_t size) {
    // Tracks past the end of the label table get an empty label instead of an index out of range.
    const char* label = t < kChannelLabels ? channelLabels[t] : "";
    std::int32_t n = 0;
    // Numbers in the text count from 1 within each section: track 53 becomes [Rtn 06] and track 54
    // becomes [Output 01].
    if (t < kSectionEnd[0]) n = std::snprintf(text, size, "[Input %.02u]", unsigned(t + 1));
    else if (t < kSectionEnd[1]) n = std::snprintf(text, size, "[Rtn %.02u]", unsigned(t - 48 + 1));
    else if (t < kSectionEnd[2]) n = std::snprintf(text, size, "[Output %.02u]", unsigned(t - 54 + 1));
    else if (t == videoTrack) n = std::snprintf(text, size, "[Video %.02u]", 1u);
    else n = std::snprintf(text, size, "[Control %.02u]", 1u);
    // snprintf returns the length it needed, not what it wrote, so the label is appended only when
    // the first part fitted. That keeps text + n and the remaining size valid.
    if (t < kSectionEnd[2] && label[0] != '\0' && n > 0 && std::size_t(n) < size)
        std::snprintf(text + n, size - std::size_t(n), " - %s", label);
}

}  // namespace

// --- selections ---

void ToggleTrackNumberSelect(std::int32_t row, std::int32_t dragging) { toggleSelect(false, row, dragging); }
void ToggleTrackLabelSelect(std::int32_t row, std::int32_t dragging) { toggleSelect(true, row, dragging); }
void InvertTrackNumberZone(std::int32_t row, std::int32_t blit) { invertZone(kNumberZone, row, blit); }
void InvertTrackLabelZone(std::int32_t row, std::int32_t blit) { invertZone(kLabelZone, row, blit); }

// Looks at the words themselves rather than at numberCount, so the answer does not depend on the
// count being right.
std::int32_t AnyTrackNumberSelected() {
    return std::any_of(std::begin(trackSelection.numberSelected), std::end(trackSelection.numberSelected),
                       [](std::int32_t w) { return w != 0; })
               ? 1
               : 0;
}

// Goes by row because the inversion needs one. Only selected tracks are inverted back, since
// inverting an unselected one would make it look selected.
void ClearTrackNumberSelections() {
    for (std::int32_t r = 0; r < kMtTrackCount; ++r) {
        const std::int32_t t = trackOfRow(r);
        if (trackSelection.numberSelected[t] == 0) continue;
        trackSelection.numberSelected[t] = 0;
        invertZone(kNumberZone, r, 1);
    }
    trackSelection.numberCount = 0;
    plat::setCursor(plat::loadCursor(plat::kCursorArrow));
}

void ClearTrackLabelSelections() {
    for (std::int32_t r = 0; r < kMtTrackCount; ++r) {
        const std::int32_t t = trackOfRow(r);
        if (trackSelection.labelSelected[t] == 0) continue;
        trackSelection.labelSelected[t] = 0;
        invertZone(kLabelZone, r, 1);
    }
    trackSelection.labelCount = 0;
}

// --- re-ordering ---

void DragTrackRow() {
    MtViewState& v = mtView;
    if (v.hwnd == 0 || v.windowDc == 0) return;
    // The first call grabs the row under the mouse, draws the frame and narrows the cursor's
    // range. Later calls only move the frame; trackOrder stays as it is until DropTrackRow.
    if (trackDragRow == 0) {
        // The clamp puts a grab above or below the rows on the nearest visible one, and the max
        // avoids a division by zero when the row height is 0.
        const std::int32_t visible = std::clamp((mouseY - v.rowsTopY) / std::max(v.rowHeight, 1), 0, v.visibleRows - 1);
        trackDragScroll = 0;
        trackDragRow = visible + 1;
        trackRowDragActive = 1;
        plat::setCursor(plat::loadCursor(plat::kCursorSizeNs));
        mtDragLastY = mouseY;
        mtDragRect = {v.clientRect.left, rowTopOf(visible), v.clientRect.right, rowTopOf(visible) + v.rowHeight};
        plat::drawFocusRect(v.windowDc, mtDragRect);
        const plat::Rect& z = mtViewRects[kNumberZone];
        const plat::Rect column{z.left + v.frameInsetX, v.clientRect.top + 4, z.right + v.frameInsetX, v.rulerTopY - 4};
        ClipCursorToWindowRect(v.hwnd, &column);
        return;
    }
    // The frame is erased before the rows can scroll, so it is not carried along with the picture.
    // It is drawn again at its new place below.
    plat::drawFocusRect(v.windowDc, mtDragRect);
    if (mouseY < v.rowsRect.top + v.edgeZoneY) EdgeScrollMtUp(1);
    else if (mouseY > v.rowsRect.bottom - v.edgeZoneY) EdgeScrollMtDown(1);
    // Both edges move by the mouse's step since the last call, which keeps the frame one row high
    // and the grab point steady.
    mtDragRect.top += mouseY - mtDragLastY;
    mtDragRect.bottom += mouseY - mtDragLastY;
    plat::drawFocusRect(v.windowDc, mtDragRect);
    mtDragLastY = mouseY;
}

void DropTrackRow() {
    MtViewState& v = mtView;
    if (trackDragRow == 0) return;
    if (v.windowDc != 0) plat::drawFocusRect(v.windowDc, mtDragRect);
    // Both rows stay inside the table, so the order stays a permutation.
    const std::int32_t grabbed = std::clamp(v.topRow + trackDragScroll + trackDragRow - 1, 0, kMtTrackCount - 1);
    const std::int32_t dropped =
        std::clamp(v.topRow + (mouseY - v.rowsTopY) / std::max(v.rowHeight, 1), 0, kMtTrackCount - 1);
    trackDragRow = 0;
    trackRowDragActive = 0;
    moveTrackRow(grabbed, dropped);
    SelectMtTrackRow(dropped, 1);
    plat::setCursor(plat::loadCursor(plat::kCursorArrow));
    RedrawMultiTrack();
    // The mixers must take over the new order before they are scrolled to the hot track's channel.
    SyncMixerOrderToMultiTrack();
    ScrollMixerViewsToChannel(hotTrackNumber(), 0);
    sessionModified = 1;
}

void MoveNumberSelectedTracksToRow(std::int32_t r) {
    r = std::clamp(r, 0, kMtTrackCount - 1);
    // Tracks 0 and 1 moved to row 3 of 0 1 2 3 4 give 1 2 3 0 4, then 2 3 0 1 4, with the
    // insertion row unchanged. Tracks 3 and 4 moved to row 1 give 0 3 1 2 4, then 0 3 4 1 2, with
    // the insertion row going to 2 in between.
    std::int32_t insertion = r;
    for (std::int32_t t = 0; t < kMtTrackCount && insertion < kMtTrackCount; ++t) {
        if (trackSelection.numberSelected[t] == 0) continue;
        // Looked up again for each track, because the moves before it have shifted rows. A result
        // of kMtTrackCount or more counts as not found.
        const std::int32_t at = FindTrackRow(t);
        if (at >= kMtTrackCount) continue;
        moveTrackRow(at, insertion);
        // A track from above the insertion row lands on it and leaves it there.
        if (at >= insertion) ++insertion;
    }
    RedrawMultiTrack();
    SyncMixerOrderToMultiTrack();
    SelectMtTrackRow(r, 1);
    ScrollMixerViewsToChannel(trackOfRow(r), 0);
    sessionModified = 1;
}

// --- labels ---

std::int32_t EditTrackLabel(std::int32_t t, std::int32_t headerX, std::int32_t rowTop, std::int32_t continueDown) {
    // Each pass edits one label. With continueDown set, the loop goes on to the next row until the
    // prompt returns 1 or a video or control track comes up.
    for (;;) {
        if (t < 0 || t >= kChannelLabels) return 0;
        // The prompt opens 10 pixels right of the label zone and 40 below the row's top, converted
        // to screen coordinates.
        plat::Point at{headerX + mtViewRects[kLabelZone].right + 10, rowTop + 40};
        if (mtView.hwnd != 0) plat::clientToScreen(mtView.hwnd, at);
        plat::Rect rect{at.x, at.y, at.x + 400, at.y + 80};
        std::int32_t x = rect.left, y = rect.top;
        AvoidMonitorSeam(&rect, &x, &y, 400, 80);
        // A prompt that would pass the right or bottom edge is moved back to end exactly there,
        // still 400 by 80.
        if (rect.right > desktopWidth) rect = {desktopWidth - 400, rect.top, desktopWidth, rect.bottom};
        if (rect.bottom > desktopHeight) rect = {rect.left, desktopHeight - 80, rect.right, desktopHeight};
        if (t < kSectionEnd[0]) std::snprintf(noticeTitle, sizeof noticeTitle, "Enter Input Track %u Label...", unsigned(t + 1));
        else if (t < kSectionEnd[1]) std::snprintf(noticeTitle, sizeof noticeTitle, "Enter Rtn Track %u Label...", unsigned(t - 48 + 1));
        else std::snprintf(noticeTitle, sizeof noticeTitle, "Enter Out Track %u Label...", unsigned(t - 54 + 1));
        noticeText[0] = '\0';
        // The prompt works on textBuffer, so it is loaded with the current label and read back
        // afterwards.
        std::snprintf(textBuffer, sizeof textBuffer, "%s", channelLabels[t]);
        // A result of 1 leaves this label as it was and ends the whole run.
        if (PromptForText(&rect, mainHwnd, 23, 0) == 1) return 1;
        UpdateAllViews();
        // Stores at most 23 characters, the same limit the prompt is given.
        std::snprintf(channelLabels[t], sizeof channelLabels[t], "%.23s", textBuffer);
        labelStored(t);
        // A remote station sends its edit only when netExecuting is 0. The host sends the label to
        // all stations.
        if (stationMode == kStationRemote && netExecuting == 0) {
            netParams[0] = t;
            SendRemoteMessage(MsgTrackLabel);
        } else if (stationMode == kStationHost) {
            netParams[0] = t;
            SendHostMessage(MsgTrackLabel + kToStations, 0, kToAllStations);
        }
        if (continueDown == 0) return 0;
        SelectNextMtTrackRow();
        t = hotTrackNumber();
        if (t >= videoTrack) return 0;
        ScrollMixerViewsToChannel(t, 0);
        if (soloFollowsHotTrack != 0) MoveHotTrackSolo(hotTrack.hotRow, 1);
        // If the new hot row has no visible index, the next prompt is placed at the first visible
        // row.
        const std::int32_t visible = std::max(MtVisibleIndex(hotTrack.hotRow), 0);
        rowTop = rowTopOf(visible);
    }
}

// Stores a label without a prompt. Unlike EditTrackLabel it sends nothing from a remote station;
// only the host passes the label on. A null text or a track without a label is ignored.
void SetTrackLabel(std::int32_t track, const char* text) {
    if (track < 0 || track >= kChannelLabels || text == nullptr) return;
    std::snprintf(channelLabels[track], sizeof channelLabels[track], "%.23s", text);
    labelStored(track);
    if (stationMode == kStationHost) {
        netParams[0] = track;
        SendHostMessage(MsgTrackLabel + kToStations, 0, kToAllStations);
    }
}

void ShowTrackSelectMenu() {
    const plat::MenuH menu = plat::createPopupMenu();
    for (std::int32_t r = 0; r < kMtTrackCount; ++r) {
        char text[64];
        trackSelectItem(trackOfRow(r), text, sizeof text);
        std::uint32_t flags = r == hotTrack.hotRow ? plat::kMenuChecked : plat::kMenuString;
        // Rows 32 and 64 each start a new column, which keeps the long list on the screen.
        if (r == 32 || r == 64) flags |= plat::kMenuBreak;
        plat::appendMenu(menu, flags, std::uintptr_t(10000 + r), text);
    }
    plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
    plat::appendMenu(menu, midiModule.library == 0 ? plat::kMenuGrayed : plat::kMenuString, 19600, "Midi Kolvetra");
    plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
    const std::int32_t id = TrackPopupAtMouse(menu, 0);
    UpdateAllViews();
    if (id == 19600) {
        ShowMidiModuleWindow();
        return;
    }
    // Undoes the 10000 added to each row's id. Any id below that, such as 0, gives a negative row
    // and ends here.
    const std::int32_t b = id - 10000;
    if (b < 0 || b >= kMtTrackCount) return;
    if (b == mtView.topRow && b == hotTrack.hotRow) return;
    // The chosen row goes to the top unless that would leave space below the last track. With 68
    // tracks and 20 visible rows, rows up to 48 become the top row and later ones give 48.
    mtView.topRow = b + mtView.visibleRows < kMtTrackCount + 1 ? b : kMtTrackCount - mtView.visibleRows;
    RedrawMultiTrack();
    SelectMtTrackRow(b, 1);
    ScrollMixerViewsToChannel(trackOfRow(b), 0);
    if (soloFollowsHotTrack != 0) MoveHotTrackSolo(hotTrack.hotRow, 1);
}

// --- record arming ---

void ToggleTrackRecordArm(std::int32_t t) {
    // Only input tracks can be armed, and nothing changes while sfRecordArmed is set, not even
    // disarming.
    if (sfRecordArmed.load() != 0 || t < 0 || t >= kInputTracks) return;
    if (trackRecordArmed[t] != 0) {
        DisarmRecordTrack(t);
        return;
    }
    // The keys are read before the session may have to be saved, so they reflect the click and not
    // what is held once saving is done.
    const bool shift = down(plat::kVkShift), ctrl = down(plat::kVkControl), alt = down(plat::kVkMenu);
    // A take needs a session folder: an untitled session is saved first.
    if (sessionPath[0] == '\0' && WriteSessionFile(nullptr, 1, 0, -1, -1) != 0) return;
    // The path is checked again: if it is still empty after the save, no track is armed.
    if (sessionPath[0] == '\0') return;
    // Shift does not choose a way of arming. It resets the input memory first, and then Ctrl, Alt
    // or the plain case below still applies.
    if (shift) ResetRecordInputMemory();
    if (ctrl) ArmTrackForRecord(t);
    else if (alt) {
        if (qdvImportFirstTrack >= 0) ArmTrackForRecord(qdvImportFirstTrack);
    } else {
        ArmRecordTrack(t, -1, -1);
    }
}

// --- the zone dispatchers ---

std::int32_t HandleTrackHeaderMouse() {
    // A result of 0 means the click was outside the headers and the caller may try elsewhere; 1
    // means it was dealt with, even if no zone was hit.
    const MtViewState& v = mtView;
    if (mouseX >= v.lanesLeftX || mouseY < v.rowsTopY) return 0;
    if (mouseY > v.rulerTopY) return rulerHeaderClick();
    const std::int32_t visible = (mouseY - v.rowsTopY) / std::max(v.rowHeight, 1);
    const std::int32_t row = v.topRow + visible;
    // The space below the last row belongs to the header but has no track, so the click is taken
    // and ignored.
    if (visible >= v.visibleRows || row >= kMtTrackCount) return 1;
    const std::int32_t top = rowTopOf(visible);
    const std::int32_t t = trackOfRow(row);
    if (hitRow(kNumberZone, top)) numberZoneClick(row);
    else if (hitRow(kLabelZone, top)) labelZoneClick(row, visible);
    else if (hitRow(kZeroStrip, top)) {
        if (editable()) GotoZeroLocate();
    } else if (hitRow(kRecordZone, top) && t < kInputTracks && idle()) {
        lastClickInTitle = 1;
        ToggleTrackRecordArm(t);
    }
    return 1;
}

std::int32_t HandleTrackHeaderRightClick() {
    const MtViewState& v = mtView;
    if (mouseX >= v.lanesLeftX || mouseY < v.rowsTopY) return 0;
    if (mouseY > v.rulerTopY) {
        const auto hit = [](std::int32_t zone) {
            return HitTestRect(mtViewRects[zone], mtView.frameInsetX, mtView.rulerTopY) != 0;
        };
        // Only the two zoom zones have a right-click menu; the rest of the ruler header takes the
        // click and does nothing.
        if (hit(kZoomIn) || hit(kZoomOut)) ShowZoomMenu();
        return 1;
    }
    const std::int32_t visible = (mouseY - v.rowsTopY) / std::max(v.rowHeight, 1);
    const std::int32_t row = v.topRow + visible;
    if (visible >= v.visibleRows || row >= kMtTrackCount) return 1;
    const std::int32_t top = rowTopOf(visible);
    const std::int32_t t = trackOfRow(row);
    if (hitRow(kNumberZone, top)) {
        ClearTrackNumberSelections();
        return 1;
    }
    if (hitRow(kLabelZone, top)) {
        // Alt clears every label selection, as a plain right click does for the numbers. Without
        // Alt the row becomes hot before its menu opens; a track past the video track gets no
        // menu.
        if (down(plat::kVkMenu)) {
            altTapPending = 0;
            ClearTrackLabelSelections();
            return 1;
        }
        SelectMtTrackRow(row, 1);
        ScrollMixerViewsToChannel(t, 0);
        if (t < videoTrack) ShowTrackMenu(row);
        else if (t == videoTrack) ShowVideoTrackMenu();
        return 1;
    }
    // Reached when neither the number nor the label zone was hit. The click counts as handled only
    // while editing is allowed.
    return editable() ? 1 : 0;
}

std::int32_t HandleMtLeftFrameClick() {
    // Left frame zones are tested without the frame inset, unlike the header zones, so the
    // animation below passes 0 as well.
    const auto hit = [](std::int32_t zone) { return HitTestRect(mtViewRects[zone], 0, titleBarHeight) != 0; };
    const auto animate = [](std::int32_t zone) {
        if (mtView.windowDc != 0)
            AnimateButtonPress(mtViewRects[zone], SkinBitmap(skin::Audio_MT_Btn_Bar_X), mtView.windowDc, 0,
                               titleBarHeight);
    };
    if (hit(4)) {
        animate(4);
        ShowTrackSelectMenu();
        return 1;
    }
    // Zones 5-12 are buttons 1-8 of MixerSectionOffset, so zone 7 asks for button 3.
    for (std::int32_t zone = 5; zone <= 12; ++zone) {
        if (!hit(zone)) continue;
        animate(zone);
        const std::int32_t offset = MixerSectionOffset(zone - 4, hotTrackNumber());
        // For a video or control track the offset is -1: the button still animates, but no mixer
        // scrolls.
        if (offset >= 0) ScrollMixersToSection(offset);
        return 1;
    }
    return 1;
}
