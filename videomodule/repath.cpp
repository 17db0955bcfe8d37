// Re-path of missing files, and the reopening of the file table that offers
// them to it.
#include "videomodule/repath.h"

#include <algorithm>
#include <cstring>

#include "platform/fs/file.h"
#include "platform/ui/cursor.h"
#include "platform/ui/key_state.h"
#include "platform/ui/messages.h"
#include "videomodule/media_files.h"
#include "videomodule/module_dialogs.h"
#include "videomodule/video_module.h"
#include "videomodule/video_tables.h"
#include "videomodule/viewer.h"

namespace ocellar {

// Finds the video files of a reloaded file table that are no longer where their records say, then
// opens them. ReopenAllFiles prepares the folder slots once and calls RepathMissingFile in a loop
// for a missing file, testing the path it proposes after each call. The attempt number picks the
// step: 0 uses slot 0 for the session's drive or the host's network path, 1 to 9 use folders
// browsed to, and an empty slot leads to a notice and a browse. The slots are shared by the whole
// reload, so a folder chosen for one file is tried for later ones.
std::string repathFolders[kRepathSlots];
std::int32_t repathNoticePending = 0;

namespace {

// A negative key state means the key is down; the notices test it right after their box closes.
bool held(std::uint32_t key) { return plat::getKeyState(key) < 0; }

std::int32_t stationMode() { return callBlock != nullptr ? callBlock->stationMode : 0; }

bool fileExists(const std::string& path) {
    const std::uint32_t attributes = plat::getFileAttributes(path);
    // A directory of that name does not count as the file.
    return attributes != plat::kInvalidFileAttributes && (attributes & plat::kFileAttributeDirectory) == 0;
}

// A folder and a name that together overrun the path buffer are not taken.
bool joinFits(const std::string& folder, const std::string& rest, std::string& path) {
    // One character is kept for the terminator, so 259 characters fit and 260 do not. On refusal
    // path stays untouched.
    if (folder.size() + rest.size() > kRepathPathChars - 1) return false;
    path = folder + rest;
    return true;
}

const char kCtrlShiftLines[] =
    "\n\nPress {Ctrl} And Click OK To Skip All Similar Warnings\n\nPress {Shft} And Click OK To Browse For File";

// D:\Video\a.avi gives Video\a.avi, ready to follow another root.
std::string restOf(const std::string& path) {
    const std::string root = PathRoot(path);
    return root.empty() ? std::string() : path.substr(root.size());
}

// The trailing backslash stays, so a file name can be appended directly.
std::string folderOf(const std::string& path) {
    const std::size_t cut = path.rfind('\\');
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// Step 5: browse for the folder of slot a.
std::int32_t browse(std::string& p, std::int32_t& a, plat::WindowH owner) {
    plat::Point at{};
    plat::getCursorPos(at);
    std::string chosen;
    const char filter[] = "All Files  *.*\0*.*\0Video Files  *.avi\0*.avi\0\0";
    const std::int32_t result = BrowseForFile(FileNameOf(p), folderOf(p), ("Browse For " + p).c_str(), filter, 2, owner,
                                              std::max(at.x - 200, 0), std::max(at.y - 200, 0), chosen);
    // Runs before the result is tested, so a cancelled browse refreshes the views too.
    RefreshViewer();
    SendRequest(kRequestUpdateViews, 0);
    if (result == 0) return 0;
    // The missing file's own name is joined to the chosen folder, whichever file was picked there.
    const std::string folder = folderOf(chosen);
    std::string moved;
    if (!joinFits(folder, FileNameOf(p), moved)) return 0;
    // Later files of this reload try this folder without asking. With a = 1 it goes into slot 1
    // and a becomes 2.
    repathFolders[static_cast<std::size_t>(std::clamp(a, 0, 9))] = folder;
    p = moved;
    ++a;
    return 1;
}

std::int32_t notice(const std::string& text) {
    return ShowHostMessageBox(text, kWarningCaption, kBoxWarning, kButtonsOk);
}

// One of the automatic re-path notices. Ctrl on closing skips the file, Shift
// browses at once; true with the result when either was held.
bool noticeEnds(const std::string& text, std::string& p, std::int32_t& a, plat::WindowH owner, std::int32_t& result) {
    notice(text + kCtrlShiftLines);
    if (held(plat::kVkControl)) {
        result = 0;
        return true;
    }
    if (!held(plat::kVkShift)) return false;
    // Emptying slot 0 ends the automatic re-path for the files after this one as well.
    repathFolders[0].clear();
    a = 1;
    result = browse(p, a, owner);
    return true;
}

}  // namespace

// \\srv\share\clips\a.avi gives \\srv\share\, while D:\Video\a.avi gives D:\. A path that starts
// with a backslash but has fewer than four gives an empty string.
std::string PathRoot(const std::string& path) {
    if (path.empty() || path[0] != '\\') return path.substr(0, 3);
    std::int32_t slashes = 0;
    for (std::size_t i = 0; i < path.size() && i < kRepathPathChars; ++i)
        if (path[i] == '\\' && ++slashes == 4) return path.substr(0, i + 1);
    return {};
}

void PrepareRepath() {
    // An undo or restore keeps the folders of the earlier load, so the user need not browse to
    // them again.
    if (undoRestoreLoad != 0) return;
    for (auto& slot : repathFolders) slot.clear();
    if (stationMode() == 3) {
        repathNoticePending = 1;
        return;
    }
    // Cleared first, so a request that brings no text back leaves null here and slot 0 empty.
    callBlock->reqText[0] = nullptr;
    SendRequest(kRequestBlockInfo, 6);
    const auto* session = static_cast<const char*>(callBlock->reqText[0]);
    repathFolders[0] = session != nullptr ? PathRoot(TextOf(session, kRepathPathChars)) : std::string();
    repathNoticePending = 0;
}

std::int32_t RepathMissingFile(std::string& p, std::int32_t& a, plat::WindowH owner) {
    // Ctrl still held after an earlier notice skips this file without a box; a = 10 means the
    // slots are used up.
    if (held(plat::kVkControl) || a >= 10 || a < 0) return 0;
    if (a == 0) {
        const bool remote = stationMode() == 3;
        if (remote && undoRestoreLoad == 0 && repathNoticePending != 0) {
            repathNoticePending = 0;
            std::int32_t result = 0;
            if (noticeEnds("A Remote-Mode Local Version Of The Video File\n" + p +
                               "\nReferenced In This EditList Cannot Be Found!\n\nClick OK To Automatically Re-Path To "
                               "The Host Drive",
                           p, a, owner, result))
                return result;
            if (repathFolders[0].empty()) repathFolders[0].assign(1, ' ');  // the host-drive mode
        }
        if (!repathFolders[0].empty()) {
            if (repathNoticePending != 0) {
                repathNoticePending = 0;
                std::int32_t result = 0;
                if (noticeEnds("The File " + p +
                                   "\nReferenced In This EditList Cannot Be Found!\n\nClick OK To Automatically Re-Path "
                                   "To The EDL Drive",
                               p, a, owner, result))
                    return result;
            }
            if (remote) {
                char buffer[kRepathPathChars]{};
                CopyText(buffer, sizeof buffer, p);
                // The request rewrites this local buffer in place, so the pointer is taken back
                // before the buffer goes out of scope.
                callBlock->reqText[0] = buffer;
                SendRequest(kRequestDriveToNetworkPath, 0);
                callBlock->reqText[0] = nullptr;
                p = TextOf(buffer, sizeof buffer);
            } else {
                std::string moved;
                if (!joinFits(repathFolders[0], restOf(p), moved)) return 0;
                p = moved;
            }
            a = 1;
            return 1;
        }
        a = 1;
    }
    const auto slot = static_cast<std::size_t>(a);
    if (!repathFolders[slot].empty()) {
        std::string moved;
        if (!joinFits(repathFolders[slot], FileNameOf(p), moved)) return 0;
        p = moved;
        ++a;
        return 1;
    }
    notice("The File " + p + "\nReferenced In This EditList Cannot Be Found!" + kCtrlShiftLines);
    // Shift alone leads on to the browse; with Ctrl held too, the file is skipped.
    if (!held(plat::kVkShift) || held(plat::kVkControl)) return 0;
    return browse(p, a, owner);
}

void ReopenAllFiles() {
    PrepareRepath();
    const std::int32_t end = EndIndexOfFiles();
    for (std::int32_t i = 0; i < end; ++i) {
        VideoFileRecord& f = fileTable[static_cast<std::size_t>(i)];
        if (f.state != kFileUsed) continue;
        std::string path = TextOf(f.path, sizeof f.path);
        if (!fileExists(path)) {
            // The attempt starts over for each file while the slots carry over. A successful call
            // raises it, so the loop ends after at most ten tries.
            std::int32_t attempt = 0;
            std::string tried = path;
            bool found = false;
            while (!found && RepathMissingFile(tried, attempt, frameWindow) != 0) found = fileExists(tried);
            // A file found elsewhere keeps the path it was found at, if its field holds it whole.
            if (!found || tried.size() >= sizeof f.path) continue;
            // sameFileList compares this field byte for byte, so nothing of the old path may
            // remain behind the new terminator.
            std::memset(f.path, 0, sizeof f.path);
            CopyText(f.path, sizeof f.path, tried);
        }
        OpenVideoFile(i);
    }
}

}  // namespace ocellar
