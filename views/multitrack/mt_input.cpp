// Keys and the mouse of the MultiTrack window, turned into the view's, the
// session's, the engine's and the mixer's operations. The order of the tests
// in each handler is the order in which a click or key is claimed.
#include <algorithm>
#include <cstdio>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/skin_drawing.h"
#include "app/view_management.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "mixer/mixer_params.h"
#include "mixer/mixer_views.h"
#include "platform/ui/cursor.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "plugins/module_hosts.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/snap_grid.h"
#include "session/undo.h"
#include "sync/control_track.h"
#include "sync/stations.h"
#include "sync/tempo_map.h"
#include "sync/time_formats.h"
#include "views/list_views.h"
#include "views/multitrack/mt_internal.h"
#include "views/soundfile.h"

// A single entry point, at the end, sorts one window's messages into handlers that share their
// state through globals. A left press stores the mouse position and raises mouseDragActive; moves
// then continue whichever drag the press or a called function began, and the release drops it,
// gives back the capture and clears the flags. idle() and editable() decide what keys and presses
// may do while the engine runs. Steps that change the cursor come before the calls that read it,
// so the order inside a handler matters.
std::int32_t focusClickConsumed = 0;
// Set by an Alt press inside the marks; leftUp starts the drag and drop only when the button is
// released.
std::int32_t markedAreaDragPending = 0;

namespace {

bool down(std::uint32_t key) { return IsKeyDown(std::int32_t(key)) != 0; }
bool idle() { return engineRunning == 0; }
// Weaker than idle(): it also holds while the engine runs if editWhileRunning is set. Handlers
// that need a stopped engine test idle() instead.
bool editable() { return engineRunning == 0 || editWhileRunning != 0; }
bool isFocused() { return focusedView == mtView.hwnd; }
// Equal edges count as no area, wherever they stand.
bool hasMarks() { return mtMarks.markBegin != mtMarks.markEnd; }

// hotRow is a display row and trackOrder maps it to a track number. The clamp keeps the index
// inside the table, so a row of -1 reads the first entry.
std::int32_t hotTrackNumber() { return trackOrder[std::clamp(hotTrack.hotRow, 0, kMtTrackCount - 1)]; }

// Mouse words are signed 16-bit: a captured drag may leave the window.
void storeMouse(plat::LParam lParam) {
    // Without the cast, a pointer two pixels left of the window (0xFFFE) would read as 65534
    // instead of -2.
    mouseX = std::int16_t(lParam & 0xFFFF);
    mouseY = std::int16_t((lParam >> 16) & 0xFFFF);
}

void focusIfNeeded() {
    if (!isFocused()) FocusView(mtView.hwnd);
}

// Does nothing unless a follow is pending. Key up, button up and the wheel call it, so a held
// arrow key does not scroll the mixers at each repeat.
void followMixers() {
    if (mixerFollowPending == 0) return;
    if (soloFollowsHotTrack != 0) MoveHotTrackSolo(hotTrack.hotRow, 1);
    mixerFollowPending = 0;
    ScrollMixerViewsToChannel(hotTrackNumber(), 0);
}

// The cursor is set first because both calls after it work from its new value.
void cursorFromMouse() {
    SetMtCursorFromMouse();
    RefreshAutomationState(mtCursor.cursor, 0);
    SelectCtrlTrackEntriesAt(mtCursor.cursor, 0);
}

// playStart is kept equal to the cursor after a step; callers must have stored the new cursor
// before this call.
void afterCursorStep() {
    mtCursor.playStart = mtCursor.cursor;
    MoveMtCursorLine();
    ShowPosition(mtCursor.cursor, sessionSampleRate, 0, 0, 0);
}

// One step of the cursor: to the grid, a video frame, or one pixel.
void stepCursor(bool back) {
    // A set grid wins over the video frame, and the video frame wins over the pixel step.
    if (snapGridSize != 0) SnapToGrid(&mtCursor.cursor, back ? 100 : 0);
    else if (hotTrackNumber() == videoTrack) SnapToVideoFrame(&mtCursor.cursor, back ? 100 : 0);
    else if (back) {
        // A step that would pass zero is dropped: at 300 with 512 samples per pixel the cursor
        // stays at 300.
        if (mtCursor.cursor >= mtView.samplesPerPixel) mtCursor.cursor -= mtView.samplesPerPixel;
    } else {
        // The sum is formed in 64 bits, so a cursor near the top of the 32-bit range is cut to
        // kTimelineEnd instead of wrapping to the start.
        mtCursor.cursor = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(mtCursor.cursor) + mtView.samplesPerPixel, kTimelineEnd));
    }
    afterCursorStep();
}

// Callers store this in keyEntryCursorOffset before a move whose last argument is 1; an offset of
// the full length points at the key entry's end.
std::int32_t keyEntryLength() { return std::int32_t(keyEntryEnd - keyEntryStart); }

void transportKey(bool enter) {
    // The preference turns off Return as well as Space, since both keys come through here.
    if (prefs.noSpaceBarEngineToggle != 0) return;
    // With record meters present the keys drive recording: Return toggles it and Space pauses it.
    // Only the play branch below clears netTransportOwner.
    if (recordMeterCount != 0) {
        if (enter) ToggleRecord(1);
        else ToggleRecordPause(1);
        return;
    }
    netTransportOwner = 0;
    if (enter) TogglePlayWithPreload(1);
    else TogglePlay(1);
}

void arrowLeftRight(bool back) {
    const bool shift = down(plat::kVkShift), ctrl = down(plat::kVkControl);
    // Ctrl is tested before Shift and wins when both are held. Both modified forms return before
    // the idle() test, so only the plain arrows are refused here while the engine runs.
    if (ctrl) {
        if (back) GotoMarkBegin();
        else GotoMarkEnd();
        return;
    }
    if (shift) {
        if (selectMode != 0) {
            // The step comes first because the entries are moved to the cursor's new place.
            stepCursor(back);
            keyEntryCursorOffset = keyEntryLength();
            MoveSelectedMtEntriesToCursor(0, 0, 1);
        } else if (back) {
            GotoPrevTempoMapEntry();
        } else {
            GotoNextTempoMapEntry();
        }
        return;
    }
    if (!idle()) return;
    stepCursor(back);
    if (selectMode != 0) {
        MoveSelectedMtEntriesToCursor(0, 0, 0);
    } else if (automationMode != 0) {
        // A counter and not a flag: a suppression already held by a caller survives the decrement.
        // The two lines must stay paired around the call.
        ++undoSuppressCount;
        MoveCopyMarkedAutomation(0, -1, 0);
        --undoSuppressCount;
    }
    // Done after the moves, so both calls see the final cursor and the moved data.
    RefreshAutomationState(mtCursor.cursor, 0);
    SelectCtrlTrackEntriesAt(mtCursor.cursor, 0);
}

void backspace() {
    const bool shift = down(plat::kVkShift), ctrl = down(plat::kVkControl);
    // Tested before idle(), so the retake menu can be reached while the engine runs. Ctrl wins
    // over Shift.
    if (recordMeterCount != 0) {
        ShowRetakeMenu(ctrl ? 2 : shift ? 1 : 0);
        return;
    }
    if (!idle()) return;
    if (selectMode != 0) {
        if (shift) keyEntryCursorOffset = keyEntryLength();
        MoveSelectedMtEntriesToCursor(ctrl ? 1 : 0, 0, shift ? 1 : 0);
        return;
    }
    // markBegin serves as the sign that control track entries were moved. If it is unchanged after
    // the call, marked automation gets its turn, so one key press does not move both.
    const std::uint32_t before = mtMarks.markBegin;
    MoveMarkedCtrlTrackEntriesToCursor(ctrl ? 1 : 0, shift ? 1 : 0);
    if (automationMode != 0 && mtMarks.markBegin == before) MoveCopyMarkedAutomation(ctrl ? 1 : 0, -1, shift ? 1 : 0);
}

void deleteKey(bool shift, bool ctrl) {
    if (!editable()) return;
    // Without marks the target is the entry under the cursor on the hot row, and confirmation is
    // suppressed for that one call. With marks, the mode decides between automation and entries;
    // for automation Shift has no effect.
    if (!hasMarks()) {
        ++confirmSuppressCount;
        DeleteMtEntryAtPosition(-1, hotTrack.hotRow, mtCursor.cursor, ctrl ? 2 : shift ? 1 : 0);
        --confirmSuppressCount;
        return;
    }
    if (automationMode != 0) ClearMarkedAutomation(ctrl ? 1 : 0);
    else ClearMarkedMtArea(ctrl ? 2 : shift ? 1 : 0);
}

void insertKey(bool shift, bool ctrl) {
    if (!idle()) return;
    // The same call as in backspace(), but with 1 as the second argument.
    if (selectMode != 0) {
        if (shift) keyEntryCursorOffset = keyEntryLength();
        MoveSelectedMtEntriesToCursor(ctrl ? 1 : 0, 1, shift ? 1 : 0);
        return;
    }
    // A negative result means no library is armed, and the insert then takes regions at the cursor
    // on the hot row.
    const std::int32_t library = ArmedLibraryInsertSource();
    if (library >= 0) AddLibraryItemsToMultiTrack(library, ctrl ? 1 : 0);
    else AddMtEntriesFromRegions(-1, hotTrack.hotRow, mtCursor.cursor, -1, 0, 0, 0, 0, 0);
}

// Both tables are indexed by the numpad digit less one, so they need nine entries each. A zoom
// step is a factor of 4 and a scale step halves the value: numpad 3 gives index 2, zoom 16 or,
// with Ctrl, scale 0x200000.
constexpr std::uint32_t kZooms[9] = {1, 4, 16, 64, 256, 1024, 4096, 16384, 65536};
constexpr std::int32_t kScales[9] = {0x800000, 0x400000, 0x200000, 0x100000, 0x80000,
                                     0x40000,  0x20000,  0x10000,  0x8000};

// Works in three passes: named keys, then the digit ranges, then letters. Each match in the first
// two returns, so a key reaches the letters only when nothing before has claimed it.
void keyDown(std::uint32_t key) {
    const bool shift = down(plat::kVkShift), ctrl = down(plat::kVkControl);
    switch (key) {
    case plat::kVkBack: backspace(); return;
    case plat::kVkTab:
        if (ctrl) LocateAutomationEntry();
        else GotoAdjacentEntryEdge(shift ? 1 : 0);
        return;
    case plat::kVkReturn: transportKey(true); return;
    case plat::kVkSpace: transportKey(false); return;
    case plat::kVkPrior:
        if (shift) HalveMtWaveformScale();
        else if (ctrl) MaximizeMtRowHeight();
        else GrowMtRowHeight();
        return;
    case plat::kVkNext:
        if (shift) DoubleMtWaveformScale();
        else if (ctrl) MinimizeMtRowHeight();
        else ShrinkMtRowHeight();
        return;
    case plat::kVkEnd:
        if (!editable()) return;
        // Ctrl widens the range from the hot row to row 47. Shift changes the end position only
        // when Ctrl is up.
        if (selectMode != 0)
            SelectMtEntryRange(hotTrack.hotRow, ctrl ? 47 : hotTrack.hotRow, lastSelectedStart,
                               shift && !ctrl ? std::uint32_t(-2) : kTimelineEnd);
        else if (shift) MarkToSessionEnd(0);
        else GotoSessionEnd();
        return;
    case plat::kVkHome:
        if (!editable()) return;
        // The mirror of End: here lastSelectedStart closes the range instead of opening it.
        if (selectMode != 0)
            SelectMtEntryRange(hotTrack.hotRow, ctrl ? 47 : hotTrack.hotRow, shift && !ctrl ? std::uint32_t(-3) : 0,
                               lastSelectedStart);
        else if (shift) SetZeroLocatePoint();
        else if (ctrl) ClearZeroLocatePoint();
        else GotoZeroLocate();
        return;
    case plat::kVkLeft: arrowLeftRight(true); return;
    case plat::kVkRight: arrowLeftRight(false); return;
    case plat::kVkUp:
        // The combined test must come first, or the Ctrl branch would claim Shift+Ctrl. trackOrder
        // turns the first row into the track shown there.
        if (shift && ctrl) SelectPrevMtSection();
        else if (ctrl) SelectTrack(trackOrder[0], 1);
        else if (shift) PageMtHotRowUp();
        else SelectPrevMtTrackRow();
        return;
    case plat::kVkDown:
        if (shift && ctrl) SelectNextMtSection();
        else if (ctrl) SelectTrack(trackOrder[kMtTrackCount - 1], 1);
        else if (shift) PageMtHotRowDown();
        else SelectNextMtTrackRow();
        return;
    case plat::kVkInsert: insertKey(shift, ctrl); return;
    case plat::kVkDelete: deleteKey(shift, ctrl); return;
    case plat::kVkDivide: ChangeMarkedAutomationSlope(1); return;
    case plat::kVkAdd:
        if (ctrl) ZoomMtInFully();
        else ZoomMtIn();
        return;
    case plat::kVkSubtract:
        if (ctrl) ZoomMtOutFully();
        else ZoomMtOut();
        return;
    default: break;
    }
    if (key >= '1' && key <= '8') {
        SelectTrackLayer(std::int32_t(key - '1'), -1);
        return;
    }
    // Numpad 0 is left out, because it would give the index -1; with Alt it is a locate point in
    // sysKeyDown.
    if (key >= plat::kVkNumpad0 + 1 && key <= plat::kVkNumpad9) {
        const std::uint32_t n = key - plat::kVkNumpad0 - 1;
        if (ctrl) SetWaveformScale(kScales[n]);
        else SetMtZoom(kZooms[n]);
        return;
    }
    switch (key) {
    case 'A':
        // Ctrl+A outside select mode does nothing, but it is still claimed here, so it cannot fall
        // through to the automation toggles.
        if (ctrl) {
            if (idle() && selectMode != 0) SelectAllMtEntries(1);
        } else if (shift) {
            ToggleAutomationDisable();
        } else {
            ToggleAutomationWrite();
        }
        break;
    case 'B':
        if (ctrl) MarkMtEntryAtCursor();
        else SetMarkIn();
        break;
    case 'C':
        // Plain C clears the entry selection in select mode and the marks otherwise. In select
        // mode with the engine running it does nothing and leaves the marks alone.
        if (ctrl) CreateRegionFromMtMark();
        else if (selectMode != 0) {
            if (idle()) DeselectAllMtEntries(1);
        } else {
            ClearMarks(1, 1);
        }
        break;
    case 'D': SplitDeleteMtEntries(1); break;
    case 'E':
        if (ctrl) MarkMtEntryAtCursor();
        else SetMarkOut();
        break;
    case 'F':
        if (idle()) FadeToNextAutomationEntry(shift ? 1 : 0);
        break;
    case 'G': ToggleSnapToGrid(); break;
    case 'K': SplitKeepMtEntries(1); break;
    case 'L': ToggleLiveInputMode(); break;
    case 'M': SplitMarkMtEntries(1); break;
    case 'O': ToggleAutomationOffset(ctrl ? 1 : 0); break;
    case 'Q':
        AddCtrlTrackEntry(shift ? 21 : ctrl ? 22 : 20, 0);
        // Focus is put back on this view after the entry is added, so the next key comes here
        // again.
        FocusView(mtView.hwnd);
        break;
    case 'R':
        if (shift) ReplaceMtEntry(1);
        else SplitRemoveMtEntries(1);
        break;
    case 'S': ToggleSelectMode(); break;
    case 'T':
        if (shift) {
            // The cursor jumps to the play position, and afterCursorStep() brings playStart, the
            // cursor line and the readout along.
            mtCursor.cursor = mtCursor.playPosition;
            afterCursorStep();
        } else if (ctrl) {
            SetTimeDisplayMode(previousTimeDisplayMode);
        } else {
            OpenSoundFileAtMtCursor();
        }
        break;
    case 'U': AdjustMtEntriesToPosition(mtCursor.cursor, 0); break;
    case 'V': ToggleAutomationTypeFilter(1); break;
    case 'W': ToggleWaveDisplay(); break;
    case 'X': SetSoftEdgesToMarkedArea(); break;
    case 'Z': SnapMtCursorToZeroCross(mtCursor.cursor); break;
    default: break;
    }
}

// Alt keys; false sends the key on to the default handling.
bool sysKeyDown(std::uint32_t key) {
    const bool shift = down(plat::kVkShift);
    switch (key) {
    case plat::kVkBack:
        // An offset of -1 means there is none, and the move is skipped.
        if (idle() && selectMode != 0 && keyEntryOffset != -1) {
            keyEntryCursorOffset = keyEntryOffset;
            MoveSelectedMtEntriesToCursor(0, 0, 1);
        }
        break;
    case plat::kVkLeft:
    case plat::kVkRight: {
        const bool back = key == plat::kVkLeft;
        if (selectMode != 0 && shift) {
            // Tested before the step, so without an offset the cursor stays where it was.
            if (keyEntryOffset == -1) break;
            stepCursor(back);
            keyEntryCursorOffset = keyEntryOffset;
            MoveSelectedMtEntriesToCursor(0, 0, 1);
            RefreshAutomationState(mtCursor.cursor, 0);
            SelectCtrlTrackEntriesAt(mtCursor.cursor, 0);
        } else {
            GotoAdjacentSoftEdge(back ? 1 : 0);
        }
        break;
    }
    case plat::kVkInsert:
        if (idle()) InsertSelectedRegionAtMtCursor();
        break;
    case 'B':
    case 'E':
        if (idle()) MarkMtEntryWithSoftEdges();
        break;
    default:
        if (key == 'D') SplitDeleteMtEntries(1);
        else if (key == 'R' && !shift) SplitRemoveMtEntries(1);
        else if (key == 'W') ToggleShowAutomationMarks();
        else if (key == plat::kVkEnd) {
            if (selectMode == 0) MarkToSessionEnd(1);
        } else if (key >= plat::kVkNumpad0 && key <= plat::kVkNumpad9) {
            // Numpad 0 is locate index 9.
            const std::uint32_t n = key - plat::kVkNumpad0;
            // Numpad 1 to 9 give the indexes 0 to 8.
            UseLocatePoint(n == 0 ? 9 : std::int32_t(n - 1));
            return true;
        }
        return false;
    }
    return false;
}

void leftFrameOrTop(bool leftFrame) {
    focusIfNeeded();
    if (leftFrame) HandleMtLeftFrameClick();
    else HandleMtToolbarClick();
}

// The capture keeps moves and the release coming to this window, while the clip holds the pointer
// inside the given rectangle. Each handler that ends a drag has to undo both.
void captureRows(const plat::Rect& r) {
    plat::setCapture(mtView.hwnd);
    ClipCursorToWindowRect(mtView.hwnd, &r);
}

void startRelativeTime(std::uint32_t at) {
    relativeTimeOrigin = at;
    relativeTimeActive = 1;
}

void endRelativeTime() {
    // Does nothing to the readout after a press that set no origin, unless a sync wait is on; then
    // the SMPTE time is shown again.
    if (relativeTimeActive != 0) {
        relativeTimeActive = 0;
        relativeTimeOrigin = 0;
        DrawMarkedTimeCaption();
        // The signed relative text starts further left and runs longer than a
        // length: its ends would stay on the readout.
        ShowMarkedLength(sessionSampleRate, 1, 1, 0);
    } else if (syncWaitActive != 0) {
        ShowSmpteInTime(sessionSampleRate, 1, 0);
    }
}

// Expects storeMouse() to have run and mouseDragActive to be 1. Branches that must not become a
// drag clear that flag through endClick; the others leave it set for mouseMove.
void leftDownInRows() {
    MtViewState& v = mtView;
    captureRows(v.rowsRect);
    const bool ctrl = down(plat::kVkControl), shift = down(plat::kVkShift), alt = down(plat::kVkMenu);
    // The argument decides what a following double click means. Nonzero repeats the press, so
    // quick clicks on an edge keep scrolling; 0 notes that this click has not placed the cursor
    // yet.
    const auto endClick = [](std::int32_t title) {
        mouseDragActive = 0;
        if (title != 0) lastClickInTitle = 1;
        else focusClickConsumed = 1;
    };
    // The row is chosen first, whatever the modifiers. If the call returns nonzero, a plain click
    // ends here without moving the cursor, while modified clicks and select mode go on.
    if (SelectMtTrackRow(-1, 1) != 0 && selectMode == 0 && !ctrl && !shift && !alt) {
        endClick(0);
        return;
    }
    if (mouseX >= v.clientRect.right - v.edgeZoneX) {
        EdgeScrollMtRight(0);
        endClick(1);
        return;
    }
    // With the view already at sample 0 there is nothing to scroll to, so the strip then works as
    // normal lane area.
    if (mouseX < v.lanesLeftX + v.edgeZoneX && v.originSample > 0) {
        EdgeScrollMtLeft(0);
        endClick(1);
        return;
    }
    // The edge strips take the click even when the preference has turned vertical scrolling off.
    if (mouseY < v.rowsTopY + v.edgeZoneY || mouseY > v.rulerTopY - v.edgeZoneY) {
        if (prefs.edgeVerticalScroll != 0) {
            if (mouseY < v.rowsTopY + v.edgeZoneY) EdgeScrollMtUp(0);
            else EdgeScrollMtDown(0);
        }
        endClick(1);
        return;
    }
    if (selectMode != 0) {
        // Shift+Ctrl is the way to place the cursor in select mode, where other clicks extend the
        // selection.
        if (shift && ctrl) {
            cursorFromMouse();
            startRelativeTime(mtCursor.cursor);
            return;
        }
        ExtendMtEntrySelection(1, 1);
        TrackMtEntryDrag();
        return;
    }
    cursorFromMouse();
    startRelativeTime(mtCursor.cursor);
    if (alt) {
        // Alt has been used as a modifier here, so it no longer counts as a tap.
        altTapPending = 0;
        // The end is exclusive: with marks at 1000 and 2000, a cursor at 1000 is inside and one at
        // 2000 is outside.
        const bool inMarks = hasMarks() && mtCursor.cursor >= mtMarks.markBegin && mtCursor.cursor < mtMarks.markEnd;
        if (automationMode == 0 && inMarks) {
            markedAreaDragPending = 1;
            return;
        }
        // In automation mode the marks need only exist; the click may lie outside them.
        if (automationMode != 0 && hasMarks()) {
            BeginStretchAutomation(1);
            return;
        }
        if (ctrl) BeginMtEntryAdjust(1, 0, 0);
        else BeginMtEntryAdjust(1, 1, shift ? 1 : 0);
        return;
    }
    // Each is offered the press in turn, and the first to return nonzero keeps it from the others
    // and from the selection below.
    if (DragAutomationBlock() != 0 || DragMarkedCtrlTrackEntries() != 0 || StartMarkedAreaDrag() != 0) return;
    // True for exactly one of the two keys. With both or neither the click has only placed the
    // cursor.
    if (shift != ctrl) {
        if (shift && autoSnapWhenShifting != 0) {
            // Remembers the grid so that leftUp can undo the automatic snap: a stored 0 means it
            // was switched on here and goes off after the drag, while any other value leaves the
            // grid on.
            gridBeforeAutoSnap = snapGridSize;
            if (snapGridSize == 0) ToggleSnapToGrid();
        }
        DeselectAllMtEntries(0);
        ExtendMtEntrySelection(1, 1);
        TrackMtEntryDrag();
    }
}

void leftDown(plat::LParam lParam) {
    // Must come first, as the tests below and the functions they call read mouseX and mouseY.
    storeMouse(lParam);
    lastClickInTitle = 0;
    focusClickConsumed = 0;
    MtViewState& v = mtView;
    if (mtDragDropActive != 0) {
        DropRegionOnMt();
        return;
    }
    if (mouseX < v.frameInsetX) return leftFrameOrTop(true);
    if (mouseY < v.rowsTopY) return leftFrameOrTop(false);
    altTapPending = down(plat::kVkMenu) ? 1 : 0;
    // A click that brings the focus only picks the row and offers itself to the track headers. In
    // automation mode it goes on and acts at once.
    if (!isFocused()) {
        FocusView(v.hwnd);
        SelectMtTrackRow(-1, 1);
        focusClickConsumed = 1;
        if (automationMode == 0) {
            HandleTrackHeaderMouse();
            return;
        }
    }
    if (HandleTrackHeaderMouse() != 0) {
        lastClickInTitle = 1;
        return;
    }
    if (!editable()) {
        SelectMtTrackRow(-1, 1);
        if (mouseY > v.rulerTopY) {
            if (engineState == kEngineMtPlay) {
                // The x position is copied now because the restart follows the stop, and the mouse
                // may have moved by then.
                StopEngineThen(1, {kAfterStopRestartPlay, {mouseX.load()}});
            }
            return;
        }
        // Returns before mouseDragActive is set, so an edge press scrolls once and starts no drag.
        if (mouseY < v.rowsTopY + v.edgeZoneY || mouseY > v.rulerTopY - v.edgeZoneY) {
            if (prefs.edgeVerticalScroll != 0) {
                if (mouseY < v.rowsTopY + v.edgeZoneY) EdgeScrollMtUp(0);
                else EdgeScrollMtDown(0);
            }
            return;
        }
        captureRows(v.rowsRect);
        // While editing is barred, this drag can only scroll vertically and choose rows, as
        // mouseMove shows.
        mouseDragActive = 1;
        return;
    }
    // Set before leftDownInRows, which may clear it again.
    mouseDragActive = 1;
    if (mouseY <= v.rulerTopY) {
        leftDownInRows();
        return;
    }
    // A press on the ruler only places the cursor. The mark to drag is chosen at the first move,
    // so a plain click leaves the marks alone.
    captureRows(v.rulerRect);
    if (mouseX >= v.clientRect.right - v.edgeZoneX) {
        EdgeScrollMtRight(0);
        return;
    }
    if (mouseX < v.lanesLeftX + v.edgeZoneX && v.originSample > 0) {
        EdgeScrollMtLeft(0);
        return;
    }
    cursorFromMouse();
    if (selectMode != 0) startRelativeTime(mtCursor.cursor);
}

// The following mark edge takes the cursor (Shift drags the whole area).
void markEdgeTakesCursor() {
    const bool shift = down(plat::kVkShift);
    MarkedArea& m = mtMarks;
    // markEdge is 1 for the begin, 2 for the end and 0 for none. The distance is taken before the
    // edge is overwritten and is signed for moves to the left. With marks 1000 and 3000 and Shift
    // held, moving the begin to 1500 gives 500 and an end of 3500.
    if (m.markEdge == 1) {
        const std::int64_t d = std::int64_t(mtCursor.cursor) - m.markBegin;
        m.markBegin = mtCursor.cursor;
        if (shift) m.markEnd = std::uint32_t(std::clamp<std::int64_t>(m.markEnd + d, 0, kTimelineEnd));
    } else if (m.markEdge == 2) {
        const std::int64_t d = std::int64_t(mtCursor.cursor) - m.markEnd;
        m.markEnd = mtCursor.cursor;
        // The clamp shortens the area at the timeline's limits instead of wrapping: marks 1000 and
        // 3000 with the end moved to 1500 would put the begin at -500, so it becomes 0.
        if (shift) m.markBegin = std::uint32_t(std::clamp<std::int64_t>(m.markBegin + d, 0, kTimelineEnd));
    } else {
        return;
    }
    DrawMarkedAreaAndNotify(1);
    ShowMarkedLength(sessionSampleRate, 1, 0, 0);
}

void mouseMove(plat::LParam lParam) {
    storeMouse(lParam);
    MtViewState& v = mtView;
    // Region drag and drop follows the mouse without mouseDragActive, so it is tested before that
    // flag.
    if (mtDragDropActive != 0 && MtDragScrollArmed() == 0) {
        TrackRegionDragDrop();
        return;
    }
    if (mouseDragActive == 0) return;
    // With top row 4, rows from y 60 and height 40, y 150 gives 90 / 40 = 2 and row 6. The max()
    // guards against division by a height of 0.
    const std::int32_t row = v.topRow + (mouseY - v.rowsTopY) / std::max(v.rowHeight, 1);
    if (trackRowDragActive != 0) return DragTrackRow();
    if (trackSelection.numberDragActive != 0) return ToggleTrackNumberSelect(row, 1);
    if (trackSelection.labelDragActive != 0) return ToggleTrackLabelSelect(row, 1);
    const bool rightEdge = mouseX >= v.clientRect.right - v.edgeZoneX;
    const bool leftEdge = mouseX < v.lanesLeftX + v.edgeZoneX && v.originSample > 0;
    if (!editable()) {
        if (prefs.edgeVerticalScroll != 0) {
            if (mouseY < v.rowsTopY + v.edgeZoneY) EdgeScrollMtUp(1);
            else if (mouseY > v.rulerTopY - v.edgeZoneY && mouseY <= v.rulerTopY) EdgeScrollMtDown(1);
        }
        SelectMtTrackRow(-1, 1);
        return;
    }
    if (mouseY > v.rulerTopY) {
        // The edge is picked once and kept until the release, so the drag does not swap marks when
        // they cross.
        if (selectMode == 0 && mtMarks.markEdge == 0) MoveNearestMarkToCursor();
        if (rightEdge || leftEdge) {
            // Raised only around the scroll call, which then runs as part of a mark drag.
            mtMarks.markDragActive = 1;
            if (rightEdge) EdgeScrollMtRight(1);
            else EdgeScrollMtLeft(1);
            mtMarks.markDragActive = 0;
            ShowMarkedLength(sessionSampleRate, 1, 0, 0);
            return;
        }
        cursorFromMouse();
        if (mtMarks.markEdge != 0) {
            markEdgeTakesCursor();
            return;
        }
    } else {
        // A running slide comes before the edge tests, so it is not turned into a scroll near the
        // border.
        if (mtSlideActive != 0) return StartMtEntrySlide();
        if (rightEdge) return EdgeScrollMtRight(1);
        if (leftEdge) return EdgeScrollMtLeft(1);
        if (prefs.edgeVerticalScroll != 0 && mouseY < v.rowsTopY + v.edgeZoneY) return EdgeScrollMtUp(1);
        if (prefs.edgeVerticalScroll != 0 && mouseY > v.rulerTopY - v.edgeZoneY) return EdgeScrollMtDown(1);
        if (mtEntryMoveActive != 0) return TrackMtEntryDrag();
        // Shift+Ctrl is let through, as in the press, to go on moving the cursor.
        if (selectMode != 0 && !(down(plat::kVkShift) && down(plat::kVkControl))) return ExtendMtEntrySelection(0, 1);
        SelectMtTrackRow(-1, 1);
        // The marked area's own drag has a separate code and belongs to the other branch. For the
        // rest, automation is tried first and the control track only if it returns 0.
        if (blockDrag.active != 0 && blockDrag.active != kMarkedAreaDragActive) {
            if (DragAutomationBlock() == 0) DragMarkedCtrlTrackEntries();
        } else {
            StartMarkedAreaDrag();
        }
        cursorFromMouse();
    }
    // Reached only by the paths that moved the cursor; the others have returned.
    ShowRelativeTime(mtCursor.cursor, sessionSampleRate, 0);
}

void leftUp(plat::LParam lParam) {
    storeMouse(lParam);
    ReleasePressedButton();
    // Saved before the flag is cleared, because the ruler test further down still needs it.
    const bool wasDragging = mouseDragActive != 0;
    mouseDragActive = 0;
    ClipCursorRect(nullptr);
    if (plat::getCapture() == mtView.hwnd) plat::releaseCapture();
    if (entryAdjust.active != 0) FinishMtEntryAdjust(1);
    if (mtEntryMoveActive != 0) {
        DropMtEntryDrag();
        // Outside select mode the selection served only this drag, so it is dropped, and the grid
        // switched on by the Shift press goes off again.
        if (selectMode == 0) {
            DeselectAllMtEntries(0);
            if (autoSnapWhenShifting != 0 && gridBeforeAutoSnap == 0 && snapGridSize != 0) ToggleSnapToGrid();
        }
    }
    if (blockDrag.active != 0 && blockDrag.active != kMarkedAreaDragActive) {
        if (DropAutomationBlock() == 0) DropMarkedCtrlTrackEntries();
    }
    if (stretchActive != 0) EndStretchAutomation();
    FinishMarkedAreaDrag();
    if (trackRowDragActive != 0) DropTrackRow();
    if (trackSelection.numberDragActive != 0) {
        trackSelection.numberDragActive = 0;
        // The last row touched becomes the anchor, and -1 clears the drag's own row.
        trackSelection.numberAnchorRow = trackSelection.lastNumberRow;
        trackSelection.lastNumberRow = -1;
    }
    if (trackSelection.labelDragActive != 0) {
        trackSelection.labelDragActive = 0;
        trackSelection.labelAnchorRow = trackSelection.lastLabelRow;
        trackSelection.lastLabelRow = -1;
    }
    endRelativeTime();
    // The release applies the final mouse position to the edge, then clears markEdge so that the
    // next ruler drag picks its mark afresh. The marks are drawn again with no edge active.
    if (wasDragging && mouseY > mtView.rulerTopY && mtMarks.markEdge != 0 && editable()) {
        cursorFromMouse();
        markEdgeTakesCursor();
        mtMarks.markEdge = 0;
        DrawMarkedAreaAndNotify(1);
    }
    followMixers();
    // Comes last, when the capture and the clip are already released, and the flag is cleared
    // before the call.
    if (markedAreaDragPending != 0) {
        markedAreaDragPending = 0;
        StartRegionDragDrop(-4, -1);
    }
}

void leftDoubleClick(plat::LParam lParam) {
    // Quick clicks on headers and edges count as separate presses.
    if (lastClickInTitle != 0) {
        leftDown(lParam);
        return;
    }
    storeMouse(lParam);
    MtViewState& v = mtView;
    if (mouseX < v.frameInsetX || mouseY < v.rowsTopY || engineRunning != 0) return;
    if (mouseY > v.rulerTopY) {
        CenterMtViewOnCursor();
        return;
    }
    if (selectMode != 0 || mouseX < v.lanesLeftX) return;
    // The first click only changed focus or row, so the cursor is placed now; otherwise the sound
    // file would open at the old position.
    if (focusClickConsumed != 0) cursorFromMouse();
    if (prefs.dblClickToSoundFileView != 0) OpenSoundFileAtMtCursor();
}

void rightDown(plat::LParam lParam) {
    if (popupMenuOpen != 0) return;
    storeMouse(lParam);
    MtViewState& v = mtView;
    // A right press during a left drag only turns the move into a copy. It returns before the
    // capture is released, so the drag goes on.
    if (mtEntryMoveActive != 0) {
        mtMoveCopy = 1;
        return;
    }
    if (blockDrag.active != 0) {
        blockDrag.copy = 1;
        return;
    }
    if (mouseX >= v.frameInsetX && mouseY >= v.rowsTopY) focusIfNeeded();
    mouseDragActive = 0;
    ClipCursorRect(nullptr);
    if (plat::getCapture() == v.hwnd) plat::releaseCapture();
    const bool shift = down(plat::kVkShift);
    if (mouseX < v.frameInsetX) {
        focusIfNeeded();
        if (!shift) HandleMtLeftFrameClick();
        return;
    }
    if (mouseY < v.rowsTopY) {
        focusIfNeeded();
        HandleMtToolbarRightClick();
        return;
    }
    if (mouseY > v.rulerTopY) {
        if (HandleTrackHeaderRightClick() != 0) return;
        if (selectMode != 0) {
            netTransportOwner = 0;
            TogglePlay(0);
        } else {
            ClearMarks(1, 1);
        }
        return;
    }
    if (HandleTrackHeaderRightClick() != 0) return;
    // A result of 0 means the button is still held: the press becomes a slide or a drag scroll,
    // which rightUp ends. A release within the wait goes on to the click actions below.
    if (WaitWithMessages(200, plat::kMsgRButtonUp) == 0) {
        ClipCursorToWindowRect(v.hwnd, &v.rowsRect);
        if (shift) {
            // mouseMove ignores moves without this flag, so the slide would not follow the mouse.
            mouseDragActive = 1;
            StartMtEntrySlide();
        } else {
            StartMtDragScroll();
        }
        return;
    }
    if (down(plat::kVkMenu)) {
        altTapPending = 0;
        SelectMtTrackRow(-1, 1);
        SetMtCursorFromMouse();
        ShowMtEntryMenu();
    } else if (down(plat::kVkLButton)) {
        SetMtCursorFromMouse();
        ShowMtEntryMenu();
    } else if (selectMode != 0) {
        if (shift) DeselectMtEntryAtPoint(1);
        else DeselectAllMtEntries(1);
    } else if (prefs.noRightMouseEngineToggle == 0) {
        netTransportOwner = 0;
        TogglePlay(0);
    }
}

void rightUp() {
    if (mtSlideActive != 0) {
        mouseDragActive = 0;
        SlideMtEntryContent();
        return;
    }
    if (MtDragScrollArmed() != 0) {
        EndMtDragScroll();
        followMixers();
        return;
    }
    // The left button still owns this move, so its capture and clip must stay until leftUp.
    if (mtEntryMoveActive != 0) return;
    mouseDragActive = 0;
    ClipCursorRect(nullptr);
    if (plat::getCapture() == mtView.hwnd) plat::releaseCapture();
}

void wheel(plat::WParam wParam) {
    if (mouseDragActive != 0 || MtDragScrollArmed() != 0) return;
    // The turn is the signed high word: 0xFF88 is -120, a turn toward the user.
    const bool toward = std::int16_t((wParam >> 16) & 0xFFFF) < 0;
    if (down(plat::kVkControl)) {
        // Nonzero only during these calls, so the same functions called by Page Up and Page Down
        // see 0.
        wheelScaleStep = 1;
        if (toward) DoubleMtWaveformScale();
        else HalveMtWaveformScale();
        wheelScaleStep = 0;
    } else if (down(plat::kVkShift)) {
        if (toward) PageMtHotRowDown();
        else PageMtHotRowUp();
    } else {
        bool zoom = prefs.wheelMode == 1;
        if (down(plat::kVkMenu)) {
            // Alt reverses the preference for this turn only and then no longer counts as a tap.
            zoom = !zoom;
            altTapPending = 0;
        }
        if (zoom) {
            if (toward) ZoomMtOut();
            else ZoomMtIn();
        } else if (toward) {
            SelectNextMtTrackRow();
        } else {
            SelectPrevMtTrackRow();
        }
    }
    followMixers();
}

// WM_SETCURSOR: true when the view chose (or kept) the cursor.
bool setCursor(plat::LParam lParam) {
    if (waitCursorActive != 0 || trackRowDragActive != 0) return true;
    const std::int32_t armed = MtDragScrollArmed();
    // Bit 1 stands for horizontal and bit 2 for vertical scrolling. With both set the cursor is
    // left as it is.
    if ((armed & 2) != 0) {
        if ((armed & 1) == 0) plat::setCursor(cursors.vScroll);
        return true;
    }
    if ((armed & 1) != 0) {
        plat::setCursor(cursors.hScroll);
        return true;
    }
    // The low word holds the hit code. Outside the client area the default handling may still
    // choose the border cursors.
    const bool client = (lParam & 0xFFFF) == plat::kHitClient;
    if (selectMode != 0 && client) {
        plat::setCursor(cursors.select);
        return true;
    }
    if (mtDragDropActive != 0) {
        plat::setCursor(cursors.dragDrop);
        return true;
    }
    // These gestures keep the cursor already showing; returning true stops the default from
    // replacing it.
    if (entryAdjust.active != 0 || mtSlideActive != 0 || stretchActive != 0) return true;
    if (liveInputMode != 0 && client) {
        plat::setCursor(cursors.liveMode);
        return true;
    }
    if (trackSelection.numberCount > 0 && client) {
        plat::setCursor(cursors.selectedTrk);
        return true;
    }
    return false;
}

void setFocus() {
    // Nothing is refreshed when the focus comes back to the same view. keyFocusView is updated
    // even while the engine runs, but the readouts are then left alone.
    if (keyFocusView == mtView.hwnd) return;
    keyFocusView = mtView.hwnd;
    if (!idle()) return;
    // The linked cursor is brought over before the position is shown, so the readout has the new
    // value.
    if (sfView.linkedEntry.on != 0) SyncMtCursorToSoundFile();
    displayZero = zeroLocate;
    ShowPosition(mtCursor.cursor, sessionSampleRate, 1, 0, 0);
    ShowMarkedLength(sessionSampleRate, 1, 0, 0);
}

}  // namespace

// Returns true when the message is finished and result holds the answer. Messages for other
// windows leave result untouched.
bool HandleMtInputMessage(plat::WindowH window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam,
                          plat::LResult& result) {
    if (window != mtView.hwnd) return false;
    result = 0;
    switch (message) {
    // Returns false although work was done, so the default focus handling still runs.
    case plat::kMsgSetFocus: setFocus(); return false;
    case plat::kMsgSetCursor:
        if (!setCursor(lParam)) return false;
        result = 1;
        return true;
    case plat::kMsgKeyDown: keyDown(std::uint32_t(wParam)); return true;
    case plat::kMsgSysKeyDown: return !sysKeyDown(std::uint32_t(wParam)) ? false : true;
    case plat::kMsgChar:
        if (wParam == ',') NudgeAutomatedFader(hotTrack.hotRow, 1);
        else if (wParam == '.') NudgeAutomatedFader(hotTrack.hotRow, 0);
        else if (wParam == '=') CenterMtViewOnCursor();
        return true;
    case plat::kMsgKeyUp: followMixers(); return true;
    case plat::kMsgLButtonDown: leftDown(lParam); return true;
    case plat::kMsgLButtonDblClk: leftDoubleClick(lParam); return true;
    case plat::kMsgMouseMove: mouseMove(lParam); return true;
    case plat::kMsgLButtonUp: leftUp(lParam); return true;
    case plat::kMsgRButtonDown:
    // A right double click is handled as another press, so the second of two quick clicks is not
    // lost.
    case plat::kMsgRButtonDblClk: rightDown(lParam); return true;
    case plat::kMsgRButtonUp: rightUp(); return true;
    case plat::kMsgMouseWheel: wheel(wParam); return true;
    default: return false;
    }
}
