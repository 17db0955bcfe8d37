// The cursor edits of MultiTrack entries: the four splits (keep, mark,
// remove, delete) over the tracks in scope, the replacement of the entry at
// the cursor by the selected region, the clearing of the marked area, and the
// mouse wheel's mode. The list primitives do the work; these decide scope,
// confirmation, undo, cursor follow-up, redraw and the station echo.
#include <cstring>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "mixer/automation.h"
#include "platform/ui/messages.h"
#include "plugins/module_hosts.h"
#include "session/mt_edit_frame.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/undo.h"
#include "sync/control_track.h"
#include "sync/stations.h"
#include "views/list_views.h"
#include "views/multitrack.h"

namespace {

struct SplitKind {
    std::int32_t type;
    std::int32_t mark;
    const char* singular;
    const char* plural;
    std::int32_t remoteId;
};

// The entry at the cursor on the hot track's current layer, or the cursor
// itself in a gap: where the cursor goes after a delete-left split.
std::uint32_t deleteFollowPosition() {
    const std::uint32_t cursor = mtCursor.cursor;
    const std::int32_t track = HotTrackNumber();
    if (track < 0 || track >= kInputTracks) return cursor;
    MtEntryCursor found{};
    FindMtEntryAt(-1, track, cursor, &found);
    return found.pastEnd || found.beforeStart ? cursor : found.start;
}

// The common frame of the four splits; rightSide is the Alt word sent on.
void splitEntries(const SplitKind& kind, std::int32_t noConfirm, std::int32_t rightSide, bool hasRightWord) {
    if (MtEditsRefused()) return;
    RegionCachePause pause;
    if (prefs.autoZeroCross != 0) SnapMtCursorToZeroCross(mtCursor.cursor);
    const std::uint32_t cursor = mtCursor.cursor;
    const std::uint32_t follow = kind.type == 2 ? deleteFollowPosition() : cursor;
    bool videoSplit = false;
    if (HotTrackNumber() == kVideoTrackNumber && kind.mark == 0) {
        SplitVideoEntry(cursor, kind.type);
        videoSplit = true;
    }
    // The video split's own state is then the only one stored.
    MtEditBatch videoHold(videoSplit, false);
    const MtEditScope scope = ReadMtEditScope(true);
    StoreMtUndo(scope.plural ? kind.plural : kind.singular, kUndoFilesAndVideo);
    {
        MtEditBatch batch;
        if (noConfirm == 1) confirmSuppressCount = 1;
        for (std::int32_t row : scope.rows) {
            SplitMtEntry(MtRowLayer(row), row, cursor, kind.type, kind.mark);
            mtView.dirtyRows[row] = 1;
        }
        confirmSuppressCount = 0;
    }
    RedrawMtTracks(-2, 0);
    sessionModified = 1;
    if (kind.type == 1 || kind.type == 4) RefreshAutomationState(mtCursor.cursor, 0);
    if (kind.type == 2) FollowMtCursorTo(follow);
    if (hasRightWord) EchoMtEdit(kind.remoteId, {noConfirm, scope.allTracks ? 1 : 0, rightSide});
    else EchoMtEdit(kind.remoteId, {noConfirm, scope.allTracks ? 1 : 0});
}

}  // namespace

void SplitKeepMtEntries(std::int32_t noConfirm) {
    static const SplitKind kind{0, 0, "_Split-Keep-MT-Entry", "_Split-Keep-MT-Entries", MsgSplitKeep};
    splitEntries(kind, noConfirm, 0, false);
}

void SplitMarkMtEntries(std::int32_t noConfirm) {
    static const SplitKind kind{0, 1, "_Split-Mark-MT-Entry", "_Split-Mark-MT-Entries", MsgSplitMark};
    splitEntries(kind, noConfirm, 0, false);
}

void SplitRemoveMtEntries(std::int32_t noConfirm) {
    if (MtEditsRefused()) return;
    const bool alt = IsKeyDown(plat::kVkMenu) != 0;
    static const SplitKind left{1, 0, "_Split-Remove-MT-Entry", "_Split-Remove-MT-Entries", MsgSplitRemove};
    static const SplitKind right{4, 0, "_Split-Remove-MT-Entry", "_Split-Remove-MT-Entries", MsgSplitRemove};
    splitEntries(alt ? right : left, noConfirm, alt ? 1 : 0, true);
}

void SplitDeleteMtEntries(std::int32_t noConfirm) {
    if (MtEditsRefused()) return;
    const bool alt = IsKeyDown(plat::kVkMenu) != 0;
    static const SplitKind left{2, 0, "_Split-Delete-MT-Entry", "_Split-Delete-MT-Entries", MsgSplitDelete};
    static const SplitKind right{3, 0, "_Split-Delete-MT-Entry", "_Split-Delete-MT-Entries", MsgSplitDelete};
    splitEntries(alt ? right : left, noConfirm, alt ? 1 : 0, true);
}

void ReplaceMtEntry(std::int32_t noConfirm) {
    if (MtEditsRefused()) return;
    if (noConfirm == 0 &&
        ShowMessageBox(mainHwnd, "Replace Current MT Entry With Selected Region!\nAre You Sure?", "WARNING!",
                       kBoxWarningFlags, kBoxOkCancel, -1, -1) != kAnswerOk)
        return;
    const std::int32_t row = hotTrack.hotRow;
    const std::int32_t track = HotTrackNumber();
    if (track < 0 || track >= kInputTracks) return;
    const std::int32_t layer = MtRowLayer(row);
    MtEntryCursor found{};
    FindMtEntryAt(layer, track, mtCursor.cursor, &found);
    if (found.pastEnd || found.beforeStart) return;
    // Nothing is taken away before a region is there to take its place.
    if (GetSelectedRegion(regionsView.listHwnd) < 0) return;
    const MtEntry old = *found.entry;
    StoreMtUndo("_Replace-MT-Entry", kUndoFiles);
    ++confirmSuppressCount;
    {
        MtEditBatch batch(true, false);
        if (DeleteMtEntry(layer, row, found.index, 0, automationMode == 0 ? 1 : 0) == 0) {
            if (AddMtEntry(layer, row, old.start, -1, 0, 0, 0, 0, 0, -1, -1, -1, 0) != 0) {
                // Refused or declined: the old entry goes back as it was.
                AddMtEntry(layer, row, old.start, old.region, old.selected, old.reserved,
                           old.selectGroups, std::int32_t(old.startSoftEdge), std::int32_t(old.endSoftEdge),
                           old.variSpeed, old.offset, old.reverse, 1);
            }
            sessionModified = 1;
        }
    }
    if (confirmSuppressCount > 0) --confirmSuppressCount;
}

void ClearMarkedMtArea(std::int32_t pullMode) {
    if (MtEditsRefused()) return;
    const std::int32_t track = HotTrackNumber();
    if (track == kControlTrackNumber) {
        ClearMarkedCtrlTrackEntries();
        return;
    }
    if (track < 0 || track >= kInputTracks) return;
    const std::uint32_t begin = mtMarks.markBegin, end = mtMarks.markEnd;
    StoreMtUndo("_Clear-MT-Marked-Entries", kUndoFilesAndVideo);
    {
        MtEditBatch batch;
        confirmSuppressCount = 1;
        const MtEditScope scope = ReadMtEditScope(false);
        for (std::int32_t row : scope.rows) {
            ClearMtArea(MtRowLayer(row), row, begin, end, pullMode);
            mtView.dirtyRows[row] = 1;
        }
        confirmSuppressCount = 0;
    }
    ClearMarks(0, 0);
    RedrawMtTracks(-2, 0);
    if (pullMode == 1 || pullMode == 2) FollowMtCursorTo(begin);
    sessionModified = 1;
}

void SetMouseWheelMode(std::int32_t mode) {
    if ((mode != 0 && mode != 1) || std::uint32_t(mode) == prefs.wheelMode) return;
    SetMenuCheck(40261, false);
    SetMenuCheck(40262, false);
    prefs.wheelMode = std::uint32_t(mode);
    SetMenuCheck(mode == 0 ? 40261 : 40262, true);
}
