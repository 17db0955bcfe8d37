// Opening and adding sound files: into the SoundFile view (header check, peak
// data, the view's state), as a region of the whole file, or straight onto the
// MultiTrack; the header repair, the peak-file refresh and the closing of the
// view's file. A file is checked before anything changes, so a refusal leaves
// the session as it was and stores no undo state.
#include <cstdio>
#include <cstring>

#include "app/interface_kit.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/program_folders.h"
#include "app/program_resources.h"
#include "app/text_helpers.h"
#include "app/view_management.h"
#include "platform/base/handles.h"
#include "platform/fs/file.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "session/mt_edits.h"
#include "session/peak_files.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/sound_files.h"
#include "session/text_fields.h"
#include "session/undo.h"
#include "views/list_views.h"
#include "views/multitrack.h"
#include "views/soundfile.h"

// Opens sound files along two paths that share one check, openChecked. The view path closes the
// old file, keeps the checked handle in sfView.info, loads the peak data and then shows the
// window. The add path checks into a local SoundFileInfo, closes the handle at once, stores the
// undo state and creates a region over all frames, which may then be placed as an entry.
// OpenSoundFileToRegion and OpenSoundFileToMt join the two, taking the frame count from the file
// just opened in the view. Failures on the view path end in clearViewFile, so the view holds no
// half-opened file.
std::int32_t quietPeakBuild{};

namespace {

constexpr std::uint32_t kSoundFileMenuItem = 40122;

// Has to run after the file check and before CreateRegion, so that the stored state is the one
// without the new region. The label must be in place before the save.
void storeUndo(const char* label) {
    std::snprintf(pendingUndoLabel, sizeof pendingUndoLabel, "%s", label);
    SaveEdlUndoState(0, kUndoFiles);
}


// Zeroes the handle after closing, so a second call on the same handle does nothing; both 0 and
// kMissingFileHandle count as not open.
void closeFile(plat::FileH& h) {
    if (h != 0 && h != kMissingFileHandle) plat::closeHandle(h);
    h = 0;
}

// The Open dialog of a command; false on cancel.
bool chooseFile(const char* title, char* path, bool sessionFolderToo) {
    static const char* const kAllFiles[] = {"All Files  *.*", "*.*", nullptr};
    char folder[520];
    if (lastSoundFileFolder[0] != '\0') std::snprintf(folder, sizeof folder, "%s", lastSoundFileFolder);
    else if (sessionFolderToo && lastSessionFolder[0] != '\0') std::snprintf(folder, sizeof folder, "%s", lastSessionFolder);
    else ProgramFolderPath(folder, "Audio");
    std::snprintf(titleBuffer, sizeof titleBuffer, "%s", title);
    const bool chosen = ShowOpenFileDialog("", folder, kAllFiles, 0, ".wav", nullptr, mainHwnd, 1) != 0;
    UpdateAllViews();
    if (!chosen || dialogFilePath[0] == '\0') return false;
    CopyPath(path, dialogFilePath);
    char chosenFolder[260];
    // Works on a copy because StripFileName cuts its argument in place and the caller still needs
    // the full path.
    CopyPath(chosenFolder, path);
    StripFileName(chosenFolder);
    // Drops a trailing backslash but leaves a drive root whole: "D:\Audio\" becomes "D:\Audio",
    // while "D:\" has only three characters and stays.
    if (std::size_t n = std::strlen(chosenFolder); n > 3 && chosenFolder[n - 1] == '\\') chosenFolder[n - 1] = '\0';
    CopyPath(lastSoundFileFolder, chosenFolder);
    return true;
}

// Opens the file into info and checks it; false after its message, with
// nothing left open. quietOpen: a file that cannot be opened gives no message.
bool openChecked(const char* path, SoundFileInfo* info, bool quietOpen = false) {
    *info = SoundFileInfo{};
    info->index = kMissingFile;
    info->kind = kStateSoundFile;
    CopyTextField(info->path, sizeof info->path, path, 260);
    plat::FileH h = plat::createFile(path, plat::kGenericRead, plat::kShareRead | plat::kShareWrite,
                                     plat::kOpenExisting, 0);
    if (h == plat::kInvalidFile) {
        if (!quietOpen) ShowWarning("Trouble Opening File!\n(File Possibly No Longer Exists)");
        return false;
    }
    info->handle = h;
    std::uint64_t size = 0;
    const char* refusal = nullptr;
    // Declared out here because refusal may point into it until ShowWarning has run.
    char text[400];
    // An empty file, or one whose size can't be read, is refused before its header is looked at.
    if (QueryFileSize(h, &size) != 0 || size == 0) {
        refusal = "This File Has Zero Length!";
    } else {
        ReadSoundFileHeader(info);
        // A positive offset means a usable header; 0 is a type not recognized, a negative one a
        // format not supported.
        if (info->dataOffset <= 0) {
            std::snprintf(text, sizeof text, "The File %s%s", path,
                          info->dataOffset == 0 ? "\nHas An Un-Recognized Header Type!"
                                                : "\nIs An Un-Supported File Format!");
            refusal = text;
        }
    }
    if (refusal == nullptr) return true;
    ShowWarning(refusal);
    closeFile(info->handle);
    return false;
}

// A trailing partial frame is dropped: 1000003 bytes at 4 bytes a frame give 250000 frames. A zero
// blockAlign gives 0 instead of a division by zero.
std::uint32_t fileFrames(const SoundFileInfo& info) {
    return info.blockAlign != 0 ? info.dataBytes / info.blockAlign : 0;
}

// A checked file, closed again; false after its message.
bool checkFile(const char* path, SoundFileInfo* info) {
    // The handle is needed only for the check; the callers pass the path on to CreateRegion.
    if (!openChecked(path, info)) return false;
    closeFile(info->handle);
    return true;
}

// Closes the sound file only. The peak handle is left to CloseSoundFileView, which runs before
// each new open.
void clearViewFile() {
    closeFile(sfView.info.handle);
    sfView.path[0] = '\0';
    DrawSoundFileCaption(1);
}

// The steps after the view's file passed its check.
std::int32_t finishOpen(std::int32_t rebuildPeaks, std::int32_t show) {
    // Expects sfView.path and sfView.info as a successful openChecked left them, with the handle
    // still open.
    sfView.fileRate = sfView.info.sampleRate;
    sfView.fileBits = sfView.info.bits;
    sfView.cursor = sfView.playStart = 0;
    char path[260];
    CopyPath(path, sfView.path);
    if (OpenPeakDataFile(path, rebuildPeaks) != 0) {
        clearViewFile();
        return 1;
    }
    DrawSoundFileCaption(1);
    // Only a show of exactly 1 zooms to fit; any other nonzero value still brings up the window
    // below, but keeps the zoom.
    if (show == 1) ZoomSfToFitFile();
    RedrawSoundFileWaveform(1);
    // The file is fully open by now, so skipping the window still counts as success.
    if (quietPeakBuild || show == 0 || (mainHwnd != 0 && plat::isIconic(mainHwnd))) return 0;
    // The menu check and the sample info window are touched only when the view was hidden; a
    // visible view just gets the focus.
    if (sfView.hwnd != 0 && !plat::isWindowVisible(sfView.hwnd)) {
        plat::showWindow(sfView.hwnd, plat::kShowShow);
        plat::bringWindowToTop(sfView.hwnd);
        plat::updateWindow(sfView.hwnd);
        SetMenuCheck(kSoundFileMenuItem, true);
        if (sampleInfo.hwnd != 0) plat::showWindow(sampleInfo.hwnd, plat::kShowShow);
    }
    FocusView(sfView.hwnd);
    return 0;
}

std::int32_t openIntoView(const char* path, std::int32_t rebuildPeaks, std::int32_t show) {
    // Set ahead of the check because finishOpen reads the path from the view; a refusal empties it
    // again.
    CopyPath(sfView.path, path);
    AddRecentSoundFile(path);
    if (!openChecked(path, &sfView.info)) {
        clearViewFile();
        return 1;
    }
    return finishOpen(rebuildPeaks, show);
}

// A whole-file region of the view's file, with its undo state.
std::int32_t regionOfViewFile(const char* undoLabel, std::int32_t* region) {
    // Must follow a successful open, since both the path and the frame count come from the view.
    // region may be null when the caller has no use for the new index.
    storeUndo(undoLabel);
    char path[260];
    CopyPath(path, sfView.path);
    return CreateRegion(path, nullptr, 0, fileFrames(sfView.info), -1, region);
}

// In AddMtEntry's order the zeros after region are the selected flag, the reserved word, the
// select groups and both soft edges; the three -1 are vari-speed, offset and reverse.
std::int32_t addEntryAt(std::int32_t row, std::uint32_t position, std::int32_t region) {
    return AddMtEntry(-1, row, position, region, 0, 0, 0, 0, 0, -1, -1, -1, 0);
}

}  // namespace

// Closes both handles and empties both paths before anything is redrawn. redraw reaches only the
// waveform; the caption is drawn either way.
void CloseSoundFileView(std::int32_t redraw) {
    closeFile(sfView.info.handle);
    closeFile(sfView.peakHandle);
    sfView.path[0] = '\0';
    sfView.peakPath[0] = '\0';
    DrawSoundFileCaption(1);
    ResetSoundFileView();
    RedrawSoundFileWaveform(redraw);
    ResetSfSampleInfo();
    sfView.linkedEntry = SfLinkedEntry{};
}

std::int32_t OpenSoundFile(const char* path, std::int32_t rebuildPeaks, std::int32_t show) {
    char chosen[260];
    if (path != nullptr) {
        // Closing with the Lock on keeps the zoom for a file opened unseen.
        const std::int32_t lock = sfView.viewLock;
        if (show == 0) sfView.viewLock = 1;
        // Copied before closing, because path may point at sfView.path itself, which
        // CloseSoundFileView empties.
        CopyPath(chosen, path);
        CloseSoundFileView(show == 1 ? 1 : 0);
        // Put back right after the close, so the forced Lock doesn't last into the opening.
        sfView.viewLock = lock;
    } else {
        // Cancelling returns before the close, so the file in the view stays open.
        if (!chooseFile("Open Sound File", chosen, false)) return 1;
        CloseSoundFileView(1);
    }
    return openIntoView(chosen, rebuildPeaks, show);
}

// Opens into the view without the recent list, the zoom, the window or the focus, and without
// asking for a peak rebuild. A refused file still brings openChecked's warning.
std::int32_t OpenSoundFileQuiet(const char* path) {
    char own[260];
    CopyPath(own, path);
    CloseSoundFileView(0);
    CopyPath(sfView.path, own);
    if (!openChecked(own, &sfView.info)) {
        clearViewFile();
        return 1;
    }
    sfView.fileRate = sfView.info.sampleRate;
    sfView.fileBits = sfView.info.bits;
    sfView.cursor = sfView.playStart = 0;
    if (OpenPeakDataFile(own, 0) != 0) {
        clearViewFile();
        return 1;
    }
    DrawSoundFileCaption(1);
    RedrawSoundFileWaveform(0);
    return 0;
}

// Reopens the file in the view with its peak data rebuilt. Declining the question returns 1, the
// same as a failed open.
std::int32_t RefreshPeakDataFile(const char* path, std::int32_t noAsk) {
    if (!noAsk && ShowMessageBox(mainHwnd, "Refresh PeakData File!\nAre You Sure?", "WARNING!", kBoxQuestionFlags,
                                 kBoxOkCancel, -1, -1) != kAnswerOk)
        return 1;
    return OpenSoundFile(path, 1, 1) == 0 ? 0 : 1;
}

std::int32_t OpenSoundFileFixHeader() {
    char path[260];
    if (!chooseFile("Open Sound File And Fix Header", path, false)) return 1;
    CloseSoundFileView(1);
    CopyPath(sfView.path, path);
    AddRecentSoundFile(path);
    // Opened for writing too, since the header is changed in place; a file that can't be written
    // ends in the same warning as a missing one.
    plat::FileH h = plat::createFile(path, plat::kGenericRead | plat::kGenericWrite,
                                     plat::kShareRead | plat::kShareWrite, plat::kOpenExisting, 0);
    if (h == plat::kInvalidFile) {
        ShowWarning("Trouble Opening File!\n(File Possibly No Longer Exists)");
        clearViewFile();
        return 1;
    }
    // FixWaveHeader refuses anything but a WAVE file, with its own message.
    const std::int32_t failed = FixWaveHeader(h);
    // Closed before the header is read again, as openChecked opens its own read-only handle for
    // the view.
    plat::closeHandle(h);
    if (failed) {
        clearViewFile();
        return 1;
    }
    RereadSoundFileHeader(path);
    noticeTitle[0] = '\0';
    std::snprintf(noticeText, sizeof noticeText, "%s", "Header Updated Succesfully");
    ShowNoticePopup(-1, -1, 200, 64, 1000, 0);
    if (!openChecked(path, &sfView.info)) {
        clearViewFile();
        return 1;
    }
    // Rebuilds the peaks, since those on disk may have been made from the header as it was before.
    return finishOpen(1, 1);
}

std::int32_t OpenSoundFileToRegion(const char* path) {
    if (OpenSoundFile(path, 0, 1) != 0) return 1;
    return regionOfViewFile("_Open-SoundFile-To-Region", nullptr);
}

std::int32_t OpenSoundFileToMt(const char* path) {
    if (OpenSoundFile(path, 0, 1) != 0) return 1;
    std::int32_t region = -1;
    std::int32_t failed = regionOfViewFile("_Open-SoundFile-To-MT", &region);
    // The open gave the focus to the SoundFile view; it moves to the MultiTrack even when the
    // region failed.
    FocusView(mtView.hwnd);
    if (failed) return 1;
    return addEntryAt(hotTrack.hotRow, mtCursor.cursor, region);
}

void AddSoundFileToMt(const char* path) {
    char chosen[260];
    if (path == nullptr && !chooseFile("Add Sound File To MT", chosen, true)) return;
    if (path != nullptr) CopyPath(chosen, path);
    SoundFileInfo info;
    // Checks into a local info, so the file open in the view is left alone.
    if (!checkFile(chosen, &info)) return;
    storeUndo("_Add-SoundFile-To-MT");
    FocusView(mtView.hwnd);
    std::int32_t region = -1;
    if (CreateRegion(chosen, nullptr, 0, fileFrames(info), -1, &region) != 0) return;
    addEntryAt(hotTrack.hotRow, mtCursor.cursor, region);
}

// A null path counts as nothing to do and returns 0. A file that can't be opened returns 1 without
// a message, though an empty file or a bad header still warns.
std::int32_t AddSoundFileToTrack(const char* path, std::int32_t inputTrack, std::uint32_t position) {
    if (path == nullptr) return 0;
    SoundFileInfo info;
    if (!openChecked(path, &info, true)) return 1;
    closeFile(info.handle);
    storeUndo("_Add-Auto-SoundFile-To-MT");
    FocusView(mtView.hwnd);
    std::int32_t region = -1;
    if (CreateRegion(path, nullptr, 0, fileFrames(info), -1, &region) != 0) return 1;
    // Entries are placed by row, so the track number is first looked up in the current row order.
    return addEntryAt(FindTrackRow(inputTrack), position, region);
}

void AddSoundFileAsRegion(const char* path) {
    char chosen[260];
    if (path == nullptr && !chooseFile("Add Sound File As Region", chosen, false)) return;
    if (path != nullptr) CopyPath(chosen, path);
    SoundFileInfo info;
    if (!checkFile(chosen, &info)) return;
    storeUndo("_Add-SoundFile-As-Region");
    FocusView(regionsView.hwnd);
    // No entry is placed, so the new region's index isn't asked for.
    CreateRegion(chosen, nullptr, 0, fileFrames(info), -1, nullptr);
}
