// Closing the open session, and the re-path save that ends in a close: every
// table and setting that belongs to a session goes back to its empty state,
// after the user had the chance to keep a changed session.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/locks.h"
#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/program_resources.h"
#include "app/text_helpers.h"
#include "app/threads.h"
#include "app/view_management.h"
#include "engine/build_mix.h"
#include "engine/recording.h"
#include "engine/region_cache.h"
#include "mixer/mixer_params.h"
#include "mixer/mixer_views.h"
#include "platform/ui/cursor.h"
#include "platform/ui/window.h"
#include "plugins/fx_modules.h"
#include "plugins/module_hosts.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/sound_files.h"
#include "session/templates.h"
#include "session/undo.h"
#include "sync/control_track.h"
#include "sync/stations.h"
#include "sync/tempo_map.h"
#include "sync/time_formats.h"
#include "views/list_views.h"
#include "views/multitrack.h"

// Empties the open session, or first moves its file references to a new folder, saves, and then
// empties it. CloseSession has two routes: a short teardown without questions while undoRestoring
// is set, otherwise askBeforeClosing followed by closeEverything. Afterwards a station host passes
// the close on to its stations. RepathSession keeps the old sound-file paths, video data and
// modified flag so that a failed save can be rolled back before it calls CloseSession. While
// closeRedrawsDeferred is raised, closeEverything leaves out its multitrack, title and time-ruler
// drawing.
std::int32_t closeRedrawsDeferred = 0;

namespace {

void resetLocatesAndMarks() {
    std::fill(std::begin(locatePositions), std::end(locatePositions), -1);
    std::memset(locateNames, 0, sizeof locateNames);
    ClearLocatePoints(-1);
    mtMarks.markBegin = mtMarks.markEnd;
    ClearMarks(0, 0);
    ShowMarkedLength(sessionSampleRate, 1, 0, 0);
}

// Questions first: 1 when the user keeps the session (or its save failed),
// 2 when there is nothing to close, 0 to close.
std::int32_t askBeforeClosing(std::int32_t quiet) {
    // A changed session is asked about even when quiet is set; answering No goes on to close
    // without saving.
    if (sessionModified != 0) {
        const std::int32_t answer = ShowMessageBox(mainHwnd, "Save Current Session File Before Closing?", "NOTICE!",
                                                   kBoxQuestionFlags, kBoxYesNoCancel, -1, -1);
        // An answer that is neither Yes nor No counts as Cancel, so an unexpected return value
        // cannot discard changes.
        if (answer == kAnswerCancel || (answer != kAnswerYes && answer != kAnswerNo)) return 1;
        if (answer == kAnswerYes) {
            const bool titled = sessionPath[0] != '\0';
            if (WriteSessionFile(titled ? sessionPath : nullptr, titled ? 0 : 1, 0, -1, -1) != 0) return 1;
        }
        return 0;
    }
    // Tested before the path, so a quiet close of an untitled, unchanged session still returns 0
    // and runs the full teardown instead of ending with 2.
    if (quiet != 0) return 0;
    if (sessionPath[0] == '\0') return 2;
    return ShowMessageBox(mainHwnd, "Close The Current Session!\nAre You Sure?", "WARNING!", kBoxQuestionFlags,
                          kBoxYesNo, -1, -1) == kAnswerYes
               ? 0
               : 1;
}

void closeEverything(std::int32_t clearPath, std::int32_t loadDefaultMix) {
    const bool redraw = closeRedrawsDeferred == 0;
    waitCursorActive = 1;
    // Held while the tables are emptied and lowered once the tempo map is reset, just before the
    // views are drawn.
    mtFullRedrawBlocked = 1;
    if (clearPath != 0) sessionPath[0] = '\0';
    sfRecordFileName[0] = '\0';
    if (recordView.hwnd != 0 && plat::isWindowVisible(recordView.hwnd)) CloseRecordWindow();
    CloseSoundFileHandles();
    ClearAllFxPatches();
    ResetVideoSession();
    ResetMidiModuleSession();
    ResetBuildMixSettings();
    {
        // The region-cache thread reads the layers under the table lock.
        std::lock_guard<plat::Lock> hold(editDataLock);
        std::fill(std::begin(trackLayer), std::end(trackLayer), 0u);
    }
    SetSyncMode(0);
    UpdateAllViews();
    ResetEditTables();
    ForgetKeyEntry();
    FillRegionList();
    FillCtrlTrackList(-1);
    resetLocatesAndMarks();
    ResetEdlUndoHistory();
    hotTrack.hotRow = 0;
    SelectTrack(0, 1);
    wideMixerView.position = 0;
    ScrollMixerViewsToChannel(0, 0);
    ClearAllSolos(0);
    DrawRegionsTitle();
    if (loadDefaultMix != 0) {
        ClearMixerToDefault(0);
    } else {
        // The mixer values are left for the caller here, but the signal-flow switches still go
        // back to 0.
        currentMixTemplate[0] = '\0';
        std::fill(std::begin(dynBeforeEq), std::end(dynBeforeEq), 0);
        std::fill(std::begin(preFxBeforeEqDyn), std::end(preFxBeforeEqDyn), 0);
        SetRecordTapBeforeEqDyn(0);
    }
    if (redraw) DrawMultiTrackTitle(1);
    usedSelectGroupMask = 0;
    usedRegionGroupMask = 0;
    currentRegionGroup = 0;
    takeBaseName[0] = '\0';
    if (libraryWindowsLocked == 0) ClearLibraryViews();
    lastImportDestination[0] = '\0';
    ClearTrackNumberSelections();
    ClearTrackLabelSelections();
    ClearMixerChannelSelection();
    ResetTempoMap();
    LoadTempoSegment(0, &tempoSegment, 0, 0);
    NotifyFxTempoMap();
    mtFullRedrawBlocked = 0;
    zeroLocate = displayZero = 0;
    if (redraw) {
        RedrawMultiTrack();
        ForceRedrawTimeDisplays();
        RedrawTimeRulers();
    }
    std::atomic_ref<std::int32_t>(ctrlTrackMidiSettings.triggerActive).store(0);
    ClearMixerGroups(0);
    // The solos were cleared earlier; the counts are tested again now that the mixer and its
    // groups have been reset.
    if (soloCount.load() != 0 || outputSoloCount.load() != 0) ClearAllSolos(0);
    lastExportFolder[0] = '\0';
    // Cleared last, so a modified mark raised by one of the resets above does not survive into the
    // empty session.
    sessionModified = 0;
}

}  // namespace

// Returns 1 when the session is kept. With nothing to close, the teardown is skipped but the
// stations are still told and the result is 0.
std::int32_t CloseSession(std::int32_t quiet, std::int32_t clearPath, std::int32_t loadDefaultMix) {
    // An undo restore empties files, patches, video, MIDI and edit tables, and leaves path, marks,
    // locates and mixer as they are.
    if (undoRestoring != 0) {
        CloseSoundFileHandles();
        ClearAllFxPatches();
        ResetVideoSession();
        ResetMidiModuleSession();
        UpdateAllViews();
        sessionModified = 0;
        ResetEditTables();
    } else {
        const std::int32_t asked = askBeforeClosing(quiet);
        if (asked == 1) return 1;
        if (asked == 0) closeEverything(clearPath, loadDefaultMix);
    }
    if (stationMode.load() == kStationHost) {
        netParams[0] = undoRestoring;
        SendHostMessage(MsgCloseSession + kToStations, 0, kToAllStations);
    }
    waitCursorActive = 0;
    return 0;
}

void RepathSession() {
    if (sessionPath[0] == '\0') return;
    if (ShowMessageBox(mainHwnd,
                       "This Operation Will Save And Close The Current Session On Completion!\nAre You Sure?",
                       "WARNING!", kBoxQuestionFlags, kBoxYesNo, -1, -1) != kAnswerYes)
        return;
    char folder[260];
    std::snprintf(folder, sizeof folder, "%s", sessionPath);
    StripFileName(folder);
    static const char* const kFolders[] = {"All Folders  *..", "*..", nullptr};
    std::snprintf(titleBuffer, sizeof titleBuffer, "%s", "Browse For New Re-Path Folder");
    plat::Point mouse{};
    plat::getCursorPos(mouse);
    const std::int32_t x = mouse.x + 20, y = mouse.y + 20;
    if (BrowseForFolder("Browse", folder, kFolders, 1, mainHwnd, x, y, 1) == 0) return;
    // The picker answers with a name inside the chosen folder.
    char chosen[260];
    std::snprintf(chosen, sizeof chosen, "%s", dialogFilePath);
    StripFileName(chosen);
    if (chosen[0] == '\0') return;

    // A cancelled or failed save must leave the session pointing where it did,
    // so the close that follows can only save what the user had.
    std::vector<SoundFileRecord> oldFiles;
    // Copies up to and including the end marker; the capacity bound stops the loop when no marker
    // is found.
    for (std::uint32_t i = 0; soundFileTable && i < soundFileCapacity; ++i) {
        oldFiles.push_back(soundFileTable[i]);
        if (soundFileTable[i].state == kTableEnd) break;
    }
    std::vector<std::uint8_t> oldVideo(sessionIoBufferSize);
    const std::int32_t videoBytes = SaveVideoSessionData(oldVideo.data(), oldVideo.size());
    const std::int32_t wasModified = sessionModified;

    RepathSoundFilesToFolder(chosen);
    RepathVideoFiles(chosen);
    // A null path brings up the Save dialog, placed 20 pixels right of and below the mouse.
    if (WriteSessionFile(nullptr, 1, 0, x, y) != 0) {
        std::lock_guard<plat::Lock> hold(editDataLock);
        // Just the paths go back, index by index; the other fields of each record stay as they are
        // now.
        for (std::size_t i = 0; i < oldFiles.size() && i < soundFileCapacity; ++i)
            std::memcpy(soundFileTable[i].path, oldFiles[i].path, sizeof oldFiles[i].path);
        ResetVideoSession();
        if (videoBytes > 0) LoadVideoSessionData(oldVideo.data(), videoBytes);
        sessionModified = wasModified;
    }
    // The cache thread reads the tables that the close empties, so it stays paused until
    // CloseSession returns.
    PauseRegionCacheThread();
    CloseSession(1, 1, 1);
    ResumeRegionCacheThread();
}
