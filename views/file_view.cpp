// The File view: every media file the session uses, one tab-separated line
// each, to move, rename, refresh or drop. While it is open it is the only
// usable view; closing it after moves or renames saves the session so the
// stored paths match the files on disk.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/fkey_layouts.h"
#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/popup_painting.h"
#include "app/preferences.h"
#include "app/skin_drawing.h"
#include "app/text_helpers.h"
#include "engine/transport.h"
#include "platform/base/handles.h"
#include "platform/controls/control_messages.h"
#include "platform/fs/file.h"
#include "platform/fs/paths.h"
#include "platform/gfx/dc.h"
#include "platform/ui/cursor.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/menu.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "plugins/module_hosts.h"
#include "session/peak_files.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/sound_files.h"
#include "session/text_fields.h"
#include "shared/video_queries.h"
#include "sync/time_formats.h"
#include "views/list_views.h"
#include "views/multitrack.h"

// Lists the session's media files and carries out changes to the selected ones. FillFileView
// writes the lines in a fixed order (audio, video, Midi, end line) and records which table entry
// each stands for; lineOf turns a selected line back into that entry. A move or rename resolves
// the selection first, closes the open files, re-paths them one by one, reopens them, and then
// refills the list and reports failures. A successful change sets filesAltered, which makes
// HideFileView save the session. Menu commands and mouse clicks arrive through FileViewWndProc and
// HandleFileViewTopClick.
ListViewState fileView{};
FileViewCounts fileViewCounts{};
char fileViewTitleText[32] = {};

namespace {

constexpr char kClassName[] = "ZUNVORKEL_FILEVIEW";
constexpr char kTitle[] = "File";
constexpr std::int32_t kListId = 1020;
constexpr std::uint32_t kMenuItem = 40289;
constexpr std::int32_t kMinWidth = 280, kMinHeight = 120;
// The size of fileSelection, and so the most lines one command can handle.
constexpr std::int32_t kMaxSelection = 5000;
constexpr plat::Rect kFileZone{2, 5, 29, 27};
constexpr char kEndLine[] = "[End Of List]";
constexpr char kMidiLocked[] =
    "Midi File Parameters Are Locked To The EDL Path/Name And Can Not Be Separately Altered!";

// The records behind the lines of the last fill, so a selection names the
// files it showed even after some of them change.
std::vector<std::int32_t> audioRecords;  // sound-file table index per audio line
std::vector<std::int32_t> videoRecords;  // the module's file index per video line
// Line numbers as the list gave them, overwritten by each GetFileViewSelections call that finds a
// selection.
std::int32_t fileSelection[kMaxSelection];

enum class LineKind { Audio, Video, Midi, End };
struct Line {
    // The default doubles as the answer for a line that stands for no file.
    LineKind kind = LineKind::End;
    std::int32_t record = -1;
};

bool idle() { return engineRunning.load() == 0; }

// The lower of the two positions wins, so the list does not slide under the button bar when the
// skin's own value is too small.
std::int32_t listTop() {
    return std::max(listViewClientTop[9], titleBarHeight + SkinHeight(skin::Audio_FileV_Btn_Bar_Y));
}

// Without a list window the answer is the list's error value, so callers need no check of their
// own.
plat::LResult sendList(std::uint32_t message, plat::WParam w, plat::LParam l) {
    return fileView.listHwnd == 0 ? plat::kListErr : plat::sendMessage(fileView.listHwnd, message, w, l);
}

Line lineOf(std::int32_t line) {
    const FileViewCounts& c = fileViewCounts;
    if (line < 0) return {};
    if (line < c.audio) return {LineKind::Audio, audioRecords[std::size_t(line)]};
    if (line < c.audio + c.video) return {LineKind::Video, videoRecords[std::size_t(line - c.audio)]};
    // There is at most one Midi line, so its record number carries nothing.
    if (line < c.audio + c.video + c.midi) return {LineKind::Midi, 0};
    return {};
}

// The length follows the program's time display mode. 176400 data bytes at 4 bytes a frame are
// 44100 frames, shown as 0000044100 in samples mode. A block align of 0 gives length 0, and a
// missing rate counts as 44100.
void formatLength(const SoundFileRecord& r, char* out, std::size_t size) {
    const std::uint32_t frames = r.blockAlign != 0 ? r.dataBytes / r.blockAlign : 0;
    const std::uint32_t rate = r.sampleRate != 0 ? r.sampleRate : 44100;
    const std::int32_t mode = timeDisplayMode.load();
    if (mode == kDisplaySamples) {
        std::snprintf(out, size, "%010u", frames);
    } else if (mode == kDisplaySmpte) {
        SmpteTime t{};
        SamplesToSmpte(frames, rate, &t, 1);
        std::snprintf(out, size, "%02u:%02u:%02u:%02u.%02u", t.hours, t.minutes, t.seconds, t.frames, t.subframes);
    } else {
        ClockTime t{};
        SamplesToTime(frames, rate, &t);
        std::snprintf(out, size, "%02u:%02u:%02u.%03u", t.hours, t.minutes, t.seconds, t.milliseconds);
    }
}

void addLine(const char* text) { sendList(plat::kListAddString, 0, reinterpret_cast<plat::LParam>(text)); }

// A free slot may be followed by used ones, while the end mark closes the table; neither holds a
// file.
bool recordUsed(const SoundFileRecord& r) { return r.state != kTableEnd && r.state != kTableFree; }

// The output buffer must hold 260 bytes.
void pathOfRecord(const SoundFileRecord& r, char* out) { CopyTextField(out, 260, r.path, sizeof r.path); }

// The selected lines resolved to their records, the end line left out.
std::vector<Line> selectedLines() {
    std::vector<Line> out;
    const std::int32_t n = GetFileViewSelections();
    for (std::int32_t i = 0; i < n; ++i) {
        const Line l = lineOf(fileSelection[i]);
        if (l.kind != LineKind::End) out.push_back(l);
    }
    return out;
}

// An open handle can keep a file from being moved or renamed, so sound files and video files are
// let go before a batch starts. Pair it with reopenEverything and finishWork, which bring back the
// files and the cursor.
void closeEverything() {
    waitCursorActive = 1;
    plat::setCursor(plat::loadCursor(plat::kCursorWait));
    CloseSoundFileView(1);
    CloseSoundFileHandles();
    ReleaseVideoFiles();
}

void reopenEverything() {
    ReopenSoundFiles();
    ReopenVideoFiles();
}

void midiLockedMessage() {
    plat::Point at{};
    plat::getCursorPos(at);
    ShowMessageBox(mainHwnd, kMidiLocked, "WARNING!", kBoxWarningFlags, kBoxOk, at.x, at.y);
}

// A file moved, and its peak file with it by the same naming rule; the move
// never replaces a file and copies across file systems.
bool moveWithPeaks(const char* from, const char* to, bool withPeaks) {
    constexpr std::uint32_t kMove = plat::kMoveCopyAllowed | plat::kMoveWriteThrough;
    // Paths that differ just in case count as the same file and succeed without touching the disk.
    if (plat::equalNoCase(from, to)) return true;
    if (!plat::moveFile(from, to, kMove)) return false;
    char oldPeak[260], newPeak[260];
    if (withPeaks && MakePeakPath(from, oldPeak) && MakePeakPath(to, newPeak) &&
        plat::getFileAttributes(oldPeak) != plat::kInvalidFileAttributes)
        plat::moveFile(oldPeak, newPeak, kMove);  // a peak file left behind is built again
    return true;
}

void reportFailures(const std::vector<std::string>& failed) {
    // With no failures no box appears, so callers need not check first.
    if (failed.empty()) return;
    std::string text = "These Files Could Not Be Moved Or Renamed\nAnd Keep Their Old Paths:";
    for (const std::string& f : failed) text += "\n" + f;
    ShowMessageBox(mainHwnd, text.c_str(), "WARNING!", kBoxWarningFlags, kBoxOk, -1, -1);
}

void videoQuery(std::int32_t index, VideoFileQuery& q) {
    q = VideoFileQuery{};
    q.index = index;
    GetVideoFileInfo(&q);
}

// One file to a new path: moved when asked, the record re-pathed only when
// that worked. False when it failed.
bool repath(const Line& l, const char* newPath, bool moveFiles) {
    if (l.kind == LineKind::Audio) {
        SoundFileRecord& r = soundFileTable[l.record];
        char old[260];
        pathOfRecord(r, old);
        // Returning before the record is touched keeps the stored path equal to where the file
        // still is.
        if (moveFiles && !moveWithPeaks(old, newPath, true)) return false;
        CopyTextField(r.path, sizeof r.path, newPath, 260);
        return true;
    }
    VideoFileQuery q;
    videoQuery(l.record, q);
    char old[260];
    CopyTextField(old, sizeof old, q.path, sizeof q.path);
    // Video files are moved without looking for a peak file.
    if (moveFiles && !moveWithPeaks(old, newPath, false)) return false;
    CopyTextField(q.path, sizeof q.path, newPath, 260);
    SetVideoFilePath(&q);
    return true;
}

// Takes audio and video lines alone, like repath, and needs room for 260 bytes.
void currentPath(const Line& l, char* out) {
    if (l.kind == LineKind::Audio) {
        pathOfRecord(soundFileTable[l.record], out);
        return;
    }
    VideoFileQuery q;
    videoQuery(l.record, q);
    CopyTextField(out, 260, q.path, sizeof q.path);
}

// Runs after the files are reopened, since the refill reads their handles to mark the missing
// ones. filesAltered makes closing the view save the session; sessionModified marks the session
// itself as changed.
void afterChange() {
    FillFileView();
    RedrawMultiTrack();
    fileViewCounts.filesAltered = 1;
    sessionModified = 1;
}

// Ends the wait state begun by closeEverything. The popup is checked first because a rename does
// not open one.
void finishWork() {
    if (noticeHwnd != 0) CloseNoticePopup();
    waitCursorActive = 0;
    plat::setCursor(plat::loadCursor(plat::kCursorArrow));
}

// Names the prompt gives back that would leave the folder or name no file.
bool acceptableName(const char* name) {
    // These two would lead to a folder instead of a file. An empty name passes here and has to be
    // caught by the caller.
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    return std::strpbrk(name, "\\/:") == nullptr;
}

// Fits the click handler to the callback signature, whose argument is not needed.
void topClick(std::int32_t) { HandleFileViewTopClick(); }

// Where the next folder choice starts; it lasts until the program ends.
char lastChosenFolder[260] = {};

}  // namespace

// Returns 0 when the window exists or was made and 2 when it could not be created, in which case
// the menu item is greyed. A second call leaves a living window alone.
std::int32_t CreateFileView() {
    ListViewState& s = fileView;
    if (s.hwnd != 0 && plat::isWindow(s.hwnd)) return 0;
    ListFrameSpec spec;
    spec.className = kClassName;
    spec.proc = FileViewWndProc;
    spec.title = kTitle;
    spec.rect = plat::Rect{150, 50, 150 + 900, 50 + 400};
    spec.listId = kListId;
    spec.listStyle = plat::kListStyleUseTabStops;
    spec.exStyle = plat::kExStyleTopmost;
    if (CreateListFrame(s, spec) != 0) {
        SetMenuGrey(kMenuItem, true);
        return 2;
    }
    // Lets the list scroll sideways, as full paths can run past the window's width.
    sendList(plat::kListSetHorizontalExtent, 1600, 0);
    // Four stops for the four tabs in each file line; the path comes last because its length
    // varies most.
    std::int32_t stops[4] = {50, 110, 210, 270};
    sendList(plat::kListSetTabStops, 4, reinterpret_cast<plat::LParam>(stops));
    LayoutFileViewList();
    addLine(kEndLine);
    sendList(plat::kListSetSel, 1, 0);
    return 0;
}

void DestroyFileView() { DestroyListFrame(fileView); }

void ShowFileView() {
    ListViewState& s = fileView;
    if (s.hwnd == 0) return;
    FillFileView();
    // A new visit starts with no changes, so closing without one does not save.
    fileViewCounts.filesAltered = 0;
    plat::showWindow(s.hwnd, plat::kShowShow);
    plat::bringWindowToTop(s.hwnd);
    plat::updateWindow(s.hwnd);
    SetMenuCheck(kMenuItem, true);
    DisableAllViews();
    // These flags and the disabled views hold until HideFileView clears them.
    modalActive = 1;
    fkeysBlocked = 1;
    DrawFileViewTitle(1);
}

// Gives the other views back before any saving, then writes the session if a path was changed
// during this visit. Deleting entries or refreshing peaks does not set filesAltered and so leads
// to no save here.
void HideFileView() {
    ListViewState& s = fileView;
    if (s.hwnd != 0) plat::showWindow(s.hwnd, plat::kShowHide);
    SetMenuCheck(kMenuItem, false);
    EnableAllViews();
    modalActive = 0;
    fkeysBlocked = 0;
    UpdateAllViews();
    if (fileViewCounts.filesAltered == 0) return;
    // Cleared before the write, so closing again does not save a second time.
    fileViewCounts.filesAltered = 0;
    const std::int32_t failed = sessionPath[0] != '\0' ? WriteSessionFile(sessionPath, 0, 0, -1, -1)
                                                       : WriteSessionFile(nullptr, 1, 0, -1, -1);
    // The files moved either way: an unsaved session must say so when closed.
    if (failed != 0) {
        sessionModified = 1;
        return;
    }
    ShowMessageBox(mainHwnd,
                   "File Parameters Have Been Altered!\nThe Files Have Been Renamed And/Or Relocated,\nAnd The "
                   "Session Has Been Saved And Updated.",
                   "WARNING!", kBoxWarningFlags, kBoxOk, -1, -1);
}

// Rebuilds the list and the line-to-record tables together: each added audio or video line pushes
// one record and raises one count, which is what lineOf depends on. Redrawing is off meanwhile to
// avoid flicker.
void FillFileView() {
    FileViewCounts& c = fileViewCounts;
    sendList(plat::kMsgSetRedraw, 0, 0);
    sendList(plat::kListResetContent, 0, 0);
    c.audio = c.video = c.midi = 0;
    audioRecords.clear();
    videoRecords.clear();
    for (std::uint32_t i = 0; soundFileTable != nullptr && i < soundFileCapacity; ++i) {
        const SoundFileRecord& r = soundFileTable[i];
        // The end mark stops the scan before the table's capacity; free slots are passed over.
        if (r.state == kTableEnd) break;
        if (!recordUsed(r)) continue;
        const bool missing = r.streamHandle == kMissingFileHandle;
        const bool unused = IsSoundFileUnused(std::int32_t(i)) != 0;
        char format[64] = "";
        GetSampleFormatName(r.formatCode, format, 0);
        char length[32];
        formatLength(r, length, sizeof length);
        char path[260];
        pathOfRecord(r, path);
        char line[480];
        // The number shown is the line's place among the audio lines, not its table index. A star
        // marks a missing file and a hash an unused one, so a file that is both reads 001)
        // Audio*#.
        std::snprintf(line, sizeof line, "%03u) Audio%s%s\t %u Hz\t%s\t%s\t%s", unsigned(c.audio + 1),
                      missing ? "*" : "", unused ? "#" : "", r.sampleRate, format, length, path);
        addLine(line);
        audioRecords.push_back(std::int32_t(i));
        ++c.audio;
    }
    // The module tells the end by a non-zero answer, and the bound keeps the loop finite. Free
    // slots are skipped, so a line's number and its module index can differ; videoRecords keeps
    // the index.
    for (std::int32_t i = 0; i < 100000; ++i) {
        VideoFileQuery q;
        q.index = i;
        if (GetVideoFileInfo(&q) != 0) break;
        if (q.isFree != 0) continue;
        char path[260];
        CopyTextField(path, sizeof path, q.path, sizeof q.path);
        char compression[40];
        CopyTextField(compression, sizeof compression, q.compression, sizeof q.compression);
        char line[480];
        std::snprintf(line, sizeof line, "%03u) Video%s\t%#1.2f fps\t%s\t%u Frames\t%s", unsigned(c.video + 1),
                      q.notOpen != 0 ? "*" : "", q.frameRate, compression, unsigned(std::max(q.totalFrames, 0)), path);
        addLine(line);
        videoRecords.push_back(i);
        ++c.video;
    }
    char midi[260] = {};
    GetMidiModuleFileName(midi);
    // Terminated by hand so that a name filling the buffer cannot run on.
    midi[259] = '\0';
    if (midi[0] != '\0') {
        char line[320];
        std::snprintf(line, sizeof line, "%u) Midi\t- - -\t- - -\t- - -\t%s", 1u, midi);
        addLine(line);
        c.midi = 1;
    }
    addLine(kEndLine);
    sendList(plat::kMsgSetRedraw, 1, 0);
    // Lines added while redrawing was off have not been painted, so the whole list is marked for
    // repainting.
    if (fileView.listHwnd != 0) plat::invalidateRect(fileView.listHwnd, nullptr, true);
    DrawFileViewTitle(1);
}

void DrawFileViewTitle(std::int32_t redrawBar) {
    // The end line is not counted: 7 lines give File - 6. The lower limit of 1 makes a missing
    // list show 0.
    const auto lines = std::max<plat::LResult>(1, sendList(plat::kListGetCount, 0, 0));
    std::snprintf(fileViewTitleText, sizeof fileViewTitleText, "%s - %u", kTitle, unsigned(lines - 1));
    DrawListFrameTitle(fileView, fileViewTitleText, redrawBar, 0);
}

void UpdateFileViewRects() {
    ListViewState& s = fileView;
    if (s.hwnd == 0) return;
    plat::getClientRect(s.hwnd, s.clientRect);
    const std::int32_t close = kit::titleCloseWidth();
    s.closeRect = plat::Rect{s.clientRect.right - close, 0, s.clientRect.right, titleBarHeight};
    // The title bar stops where the close button starts, so a click on the button does not start a
    // drag.
    s.titleBarRect = plat::Rect{0, 0, s.closeRect.left, titleBarHeight};
    s.clientX = 0;
    s.clientY = listTop();
    s.zoneRects[0] = kFileZone;
}

void LayoutFileViewList() {
    ListViewState& s = fileView;
    UpdateFileViewRects();
    if (s.listHwnd == 0) return;
    // Leaves a border of 2 pixels on each side, so a client width of 900 gives a list of 896. The
    // lower limit of 1 holds when the window is smaller than its bars.
    plat::setWindowPos(s.listHwnd, 0, s.clientX + 2, s.clientY + 2, std::max(s.clientRect.right - s.clientX - 4, 1),
                       std::max(s.clientRect.bottom - s.clientY - 4, 1), plat::kPosNoZOrder | plat::kPosNoActivate);
}

void DrawFileViewButtonBar(plat::DcH dc) {
    DrawListFrameBar(fileView, dc, skin::Audio_FileV_Btn_Bar_Y, skin::Audio_FileV_Client_Y);
}

void HandleFileViewTopClick() {
    ListViewState& s = fileView;
    if (HitTestRect(s.closeRect, 0, 0) != 0) {
        HideFileView();
        return;
    }
    if (HitTestRect(s.titleBarRect, 0, 0) != 0) {
        StartWindowDrag(s.hwnd);
        return;
    }
    // The file menu opens just while the engine is stopped; closing and dragging work at any time.
    // The button's rectangle is relative to the bar below the title, hence the offset.
    if (idle() && HitTestRect(kFileZone, s.clientX, titleBarHeight) != 0) {
        AnimateButtonPress(kFileZone, SkinBitmap(skin::Audio_FileV_Btn_Bar_Y), s.windowDc, s.clientX, titleBarHeight);
        ShowFileViewMenu();
    }
}

void ShowFileViewMenu() {
    const plat::MenuH menu = plat::createPopupMenu();
    if (menu == 0) return;
    plat::appendMenu(menu, plat::kMenuString, 10000, "RePath Selected Entries And Actual Files");
    plat::appendMenu(menu, plat::kMenuString, 10001, "ReName Selected Entries And Actual Files");
    plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
    plat::appendMenu(menu, plat::kMenuString, 10002, "RePath Selected Entries Only");
    plat::appendMenu(menu, plat::kMenuString, 10003, "ReName Selected Entries Only");
    plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
    plat::appendMenu(menu, plat::kMenuString, 10004, "ReFresh Selected Entries PeakData Files");
    plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
    plat::appendMenu(menu, plat::kMenuString, 10005, "Delete Selected Entries");
    // The argument 1 changes the files on disk and their entries, 0 the entries alone. Leaving the
    // menu without a choice does nothing.
    switch (TrackPopupAtMouse(menu, 8)) {
    case 10000: RePathFileEntries(1); break;
    case 10001: ReNameFileEntries(1); break;
    case 10002: RePathFileEntries(0); break;
    case 10003: ReNameFileEntries(0); break;
    case 10004: RefreshFileViewPeaks(); break;
    case 10005: DeleteFileViewEntries(); break;
    default: break;
    }
}

// Fills fileSelection and returns how many lines it holds, or -1 after a warning when nothing is
// selected. The end line can be among them.
std::int32_t GetFileViewSelections() {
    const auto count = sendList(plat::kListGetSelCount, 0, 0);
    if (count <= 0) {
        ShowWarning("No Currently Selected Item(s)!");
        return -1;
    }
    if (count > kMaxSelection) ShowWarning("Maximum Selection Limit Exceeded!\nOnly The First 5000 Items Will Be Used.");
    // The count asked for is capped at the buffer's size, whatever the list holds.
    const auto taken = sendList(plat::kListGetSelItems, plat::WParam(std::min<plat::LResult>(count, kMaxSelection)),
                                reinterpret_cast<plat::LParam>(fileSelection));
    return taken > 0 ? std::int32_t(taken) : -1;
}

const std::int32_t* FileViewSelectionItems() { return fileSelection; }

// Gives the selected files a new folder and keeps their names. The folder is chosen before any
// file is closed, so backing out leaves everything as it was.
void RePathFileEntries(std::int32_t moveFiles) {
    if (GetFileViewSelections() < 0) return;
    const std::vector<Line> lines = selectedLines();
    static const char* const kFolders[] = {"All Files  *.*", "*.*", nullptr};
    std::snprintf(titleBuffer, sizeof titleBuffer, "%s", "Browse For Folder");
    plat::Point at{};
    plat::getCursorPos(at);
    const std::int32_t picked = BrowseForFolder("", lastChosenFolder, kFolders, 1, mainHwnd, at.x + 20, at.y + 20, 1);
    UpdateAllViews();
    if (picked == 0) return;
    char folder[260];
    CopyPath(folder, dialogFilePath);
    // The picked path is cut back to its folder and given a closing backslash, ready for a name to
    // be joined on.
    StripFileName(folder);
    AppendBackslash(folder);
    CopyPath(lastChosenFolder, folder);
    if (moveFiles != 0) {
        std::snprintf(noticeTitle, sizeof noticeTitle, "%s", "");
        std::snprintf(noticeText, sizeof noticeText, "%s", "Files Being Re-Located... Please Wait.");
        ShowNoticePopup(-1, -1, 200, 64, -1, -1);
    }
    closeEverything();
    bool handled = false;
    std::vector<std::string> failed;
    for (const Line& l : lines) {
        if (l.kind == LineKind::Midi) {
            midiLockedMessage();
            continue;
        }
        char old[260], name[260], folderPart[260] = {}, target[260];
        currentPath(l, old);
        SplitFolderAndName(old, folderPart, name);
        // A joined path too long for its buffer is refused whole, never cut.
        if (!JoinPath(target, folder, name) || !repath(l, target, moveFiles != 0)) {
            failed.push_back(old);
            continue;
        }
        handled = true;
    }
    // Needed even when nothing could be moved, because the files were closed for the attempt.
    reopenEverything();
    if (handled) afterChange();
    finishWork();
    // Comes after finishWork, so the notice is gone and the cursor is normal when the box appears.
    reportFailures(failed);
}

// Asks for a new name for each selected file in turn and keeps its folder. A cancelled, empty or
// refused name skips that file, and the rest still get their turn.
void ReNameFileEntries(std::int32_t renameFiles) {
    if (GetFileViewSelections() < 0) return;
    const std::vector<Line> lines = selectedLines();
    closeEverything();
    bool changed = false;
    std::int32_t lastLine = -1;
    std::vector<std::string> failed;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const Line& l = lines[k];
        if (l.kind == LineKind::Midi) {
            midiLockedMessage();
            continue;
        }
        char old[260], folder[260] = {}, name[260];
        currentPath(l, old);
        SplitFolderAndName(old, folder, name);
        // textBuffer carries the old name into the prompt as the text to edit and brings the typed
        // one back.
        CopyPath(textBuffer, name);
        // The wait cursor is switched off while the user types, then on again for the work.
        waitCursorActive = 0;
        const std::int32_t answer = PromptNearMouse(0, "Enter New File Name...", "", 400, 80, 256, 0);
        waitCursorActive = 1;
        if (answer != 0 || textBuffer[0] == '\0') continue;
        char typed[260];
        CopyPath(typed, textBuffer);
        if (!acceptableName(typed)) {
            ShowWarning("Invalid File Name!\nA File Name May Not Hold \\ / Or :\nNor Be . Or ..");
            continue;
        }
        AppendBackslash(folder);
        char target[260];
        if (!JoinPath(target, folder, typed)) {
            ShowWarning("The New Path Is Too Long!");
            continue;
        }
        if (!repath(l, target, renameFiles != 0)) {
            failed.push_back(old);
            continue;
        }
        changed = true;
        // The same index fits both lists, because the end line is last and is the one kind
        // selectedLines leaves out.
        lastLine = fileSelection[k];
    }
    reopenEverything();
    if (changed) {
        afterChange();
        // The refill dropped the selection. Index -1 addresses the whole list, which is cleared
        // before the last renamed line is selected.
        sendList(plat::kListSetSel, 0, -1);
        sendList(plat::kListSetSel, 1, lastLine);
    }
    finishWork();
    reportFailures(failed);
}

void RefreshFileViewPeaks() {
    if (GetFileViewSelections() < 0) return;
    bool done = false;
    for (const Line& l : selectedLines()) {
        // Video and Midi lines are passed over without a message.
        if (l.kind != LineKind::Audio) continue;
        char path[260];
        pathOfRecord(soundFileTable[l.record], path);
        RefreshPeakDataFile(path, 1);
        done = true;
    }
    if (!done) return;
    sessionModified = 1;
    plat::bringWindowToTop(fileView.hwnd);
    plat::updateWindow(fileView.hwnd);
}

// Drops audio entries from the session. Unused files go without a question, while files with
// regions need a Yes for each. Other kinds are skipped and explained in one message after the
// loop.
void DeleteFileViewEntries() {
    if (GetFileViewSelections() < 0) return;
    const std::vector<Line> lines = selectedLines();
    bool removed = false, otherKinds = false;
    for (const Line& l : lines) {
        if (l.kind != LineKind::Audio) {
            otherKinds = true;
            continue;
        }
        SoundFileRecord& r = soundFileTable[l.record];
        // A slot that no longer holds a file is skipped, so it is not freed again.
        if (!recordUsed(r)) continue;
        char path[260];
        pathOfRecord(r, path);
        if (IsSoundFileUnused(l.record) == 0) {
            const std::string question = std::string("The File ") + path +
                                         "\nHas Connected Regions!\nAll Connected Regions And MTEntries Will Be "
                                         "Cleared Also.\n\nDelete File Entry Anyway?";
            // Only a plain Yes deletes: a box that closed any other way keeps the file.
            if (ShowMessageBox(mainHwnd, question.c_str(), "NOTICE!", kBoxQuestionFlags, kBoxYesNo, -1, -1) !=
                kAnswerYes)
                continue;
            // The regions go before the record, so that none is left pointing at a freed slot.
            DeleteRegionsOfFile(path);
        }
        FreeSoundFileRecord(l.record);
        removed = true;
    }
    if (otherKinds)
        ShowMessageBox(mainHwnd,
                       "Midi Files Must Be Deleted In The MRQ Directly!\n\nUnused Video Files can be cleared in the "
                       "Video Viewer\nBy Deleting All Unused Clips!",
                       "WARNING!", kBoxWarningFlags, kBoxOk, -1, -1);
    if (!removed) return;
    // The line-to-record tables still name the freed slots until this refill.
    FillFileView();
    sessionModified = 1;
}

plat::LResult FileViewWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
    ListViewState& s = fileView;
    // Messages that arrive before the window handle is stored, as during creation, get the default
    // handling.
    if (window != s.hwnd || window == 0) return plat::defWindowProc(window, message, wParam, lParam);
    ListFrameAnswers answers;
    answers.minWidth = kMinWidth;
    answers.minHeight = kMinHeight;
    answers.listColour = 5;  // the File view's own list colour
    answers.titleClick = topClick;
    plat::LResult result = 0;
    // The shared list frame gets each message first; the cases below handle what it leaves.
    if (ListFrameStandardMessage(s, answers, message, wParam, lParam, result)) return result;
    switch (message) {
    case plat::kMsgSize:
    case plat::kMsgExitSizeMove: LayoutFileViewList(); break;
    case plat::kMsgPaint: {
        plat::PaintStruct ps;
        const plat::DcH dc = plat::beginPaint(window, ps);
        DrawViewTitleBar(window, dc, 1, 0);
        // The 0 asks for no bar redraw, as the title bar was just painted.
        DrawFileViewTitle(0);
        DrawFileViewButtonBar(dc);
        plat::endPaint(window, ps);
        return 0;
    }
    // Closing hides the window and keeps it for the next ShowFileView; the saving happens there
    // too.
    case plat::kMsgClose: HideFileView(); return 0;
    case plat::kMsgParentNotify: return 0;
    case plat::kMsgVKeyToItem:
        // To the list box, -1 means handle the key as usual and -2 means the key is dealt with.
        // Delete is therefore swallowed, and the list just gets the focus.
        if ((wParam & 0xFFFF) != plat::kVkDelete) return -1;
        if (s.listHwnd != 0) plat::setFocus(s.listHwnd);
        return -2;
    case plat::kMsgCommand:
        // The low word is the control and the high word its notification. The focusedView test
        // avoids focusing a view that already has it.
        if ((wParam & 0xFFFF) == plat::WParam(kListId) && std::uint32_t(wParam >> 16) == plat::kListNotifySetFocus &&
            idle() && focusedView != window)
            FocusView(window);
        return 0;
    default: break;
    }
    return plat::defWindowProc(window, message, wParam, lParam);
}
