// The install: the program folder and its sub-folders, then every listed file
// expanded into place. Each file is written to a temporary beside its target
// and renamed over it only when complete, so a failure never leaves half a
// file where a good one was.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/base/handles.h"
#include "platform/fs/file.h"
#include "platform/fs/folders.h"
#include "platform/fs/paths.h"
#include "platform/install/lz_expand.h"
#include "platform/install/program_group.h"
#include "platform/ui/window.h"
#include "setup/setup.h"

namespace {

constexpr const char* kNoSuchFolder =
    "This Directory Path Does Not Exist!\n\nFollow The On-Screen Prompt Information And Please Re-Enter The Path.";
constexpr const char* kCannotCreate = "Cannot Create Directory!";
constexpr const char* kNoFxIni = "Cannot Find FXIni File!";
constexpr std::uint32_t kErrorIcon = 0x10;

std::uint32_t runningCount = 0;

void fail(const char* text) {
    ShowSetupMessageBox(setupMainWindow, text, "", kErrorIcon, 0);
    aborted = 1;
}

bool floppyInstall() { return installDrive == 1 || installDrive == 2; }

void appendBackslash(char* path) {
    const std::size_t n = std::strlen(path);
    if (n > 0 && path[n - 1] != '\\' && n + 1 < kPathSize) std::strcat(path, "\\");
}

bool useOrCreateFolder(const char* path) { return plat::setCurrentFolder(path) || plat::createFolder(path); }

std::string temporaryFor(const std::string& target) { return target + ".zvtmp"; }

void diskPrompt(char disk) {
    char text[128];
    std::snprintf(text, sizeof text, "Please Insert Disk #%u\nPress Any Key When Ready", unsigned(disk - '0'));
    SetProgressText(text);
    WaitForKey();
}

// One file from the disk to its target (or read through when skipped). False
// after the failure was shown.
bool copyOne(const std::string& source, const std::string& target, bool skip) {
    plat::LzFile in;
    if (in.open(source) != plat::LzStatus::Ok) {
        ShowNotFound(source);
        return false;
    }
    plat::FileH out = plat::kInvalidFile;
    const std::string temporary = temporaryFor(target);
    if (skip) {
        SetProgressText("Skipping: " + source);
    } else {
        out = plat::createFile(temporary, plat::kGenericWrite, plat::kShareNone, plat::kCreateAlways,
                               plat::kFileAttributeNormal);
        if (out == plat::kInvalidFile) {
            ShowNotFound(target);
            return false;
        }
        SetProgressText("Copying: " + source + "\nTo: " + target);
    }
    bool damaged = false, unwritten = false;
    for (;;) {
        const std::int64_t got = in.read(copyBuffer, kCopyBlock);
        if (got < 0) {
            damaged = true;
            break;
        }
        if (got == 0) break;
        std::uint32_t written = 0;
        if (!skip && (!plat::writeFile(out, copyBuffer, std::uint32_t(got), &written) || written != got)) {
            unwritten = true;
            break;
        }
        runningCount += std::uint32_t(got);
        if (runningCount >= kCopyBlock) {
            AdvanceProgressBar();
            runningCount -= kCopyBlock;
        }
        if (got < kCopyBlock) break;
    }
    in.close();
    if (skip) {
        ClearProgressText();
        if (damaged) ShowNotFound(source);
        return !damaged;
    }
    const bool closed = plat::closeHandle(out);
    if (damaged || unwritten || !closed ||
        !plat::moveFile(temporary, target, plat::kMoveReplaceExisting | plat::kMoveCopyAllowed)) {
        plat::deleteFile(temporary);
        ShowNotFound(damaged ? source : target);
        return false;
    }
    ClearProgressText();
    return true;
}

bool exists(const std::string& path) { return plat::getFileAttributes(path) != plat::kInvalidFileAttributes; }

void copyListInto(const char* section, const std::string& folder) {
    ScriptList list{scriptCursor};
    char line[kPathSize];
    char disk = '1';
    while (ReadNextSectionLine(list, section, line, sizeof line) > 0) {
        if (line[0] != disk && floppyInstall()) {
            disk = line[0];
            ClearProgressText();
            diskPrompt(disk);
            ClearProgressText();
        }
        const char* name = std::strlen(line) > 2 ? line + 2 : "";
        const std::string source = std::string(installFolder) + name;
        const std::string target = folder + name;
        if (!StaysInside(name)) {
            ShowNotFound(target);
            return;
        }
        if (!copyOne(source, target, false)) return;
    }
    AdvanceProgressBar();
    ClearProgressText();
    scriptCursor = list.at;
}

std::string folderOf(const char* hostFolder) {
    std::error_code ignored;
    std::filesystem::create_directories(hostFolder, ignored);
    std::string path = plat::programPathFromHostPath(hostFolder);
    if (!path.empty() && path.back() != '\\') path += '\\';
    return path;
}

}  // namespace

bool StaysInside(const char* relative) {
    if (relative[0] == '\0' || relative[0] == '\\' || relative[0] == '/' || std::strchr(relative, ':') != nullptr)
        return false;
    const char* p = relative;
    while (*p != '\0') {
        const char* end = p;
        while (*end != '\0' && *end != '\\' && *end != '/') ++end;
        if (end - p == 2 && p[0] == '.' && p[1] == '.') return false;
        p = *end != '\0' ? end + 1 : end;
    }
    return true;
}

void ShowNotFound(const std::string& path) {
    const std::string text = "File " + path + "\nNot Found... Aborting Install!";
    fail(text.c_str());
}

std::string WindowsFolder() {
    if (const char* own = std::getenv("ZV_WINDOWS_FOLDER"); own != nullptr && own[0] == '/') return folderOf(own);
    const std::string home = plat::userDataHome();
    if (home.empty()) return {};
    return folderOf((home + "/ZunVorkel/Windows").c_str());
}

std::string WindowsSystemFolder() {
    const std::string windows = WindowsFolder();
    if (windows.empty()) return {};
    std::string host;
    if (plat::hostPathFromProgramPath(windows + "System\\", host)) {
        std::error_code ignored;
        std::filesystem::create_directories(host, ignored);
    }
    return windows + "System\\";
}

std::uint64_t SumSourceSizes() {
    ScriptList walk = diskStart;
    char line[kPathSize];
    std::uint64_t total = 0;
    char disk = 0;
    for (;;) {
        const ScriptList before = walk;
        if (ReadNextSectionLine(walk, "SOURCE_FILES", line, sizeof line) == 0) break;
        if (disk == 0) disk = line[0];
        if (line[0] != disk && floppyInstall()) {
            diskStart = before;
            return total;
        }
        const std::string source = std::string(installFolder) + (std::strlen(line) > 2 ? line + 2 : "");
        plat::LzFile file;
        if (file.open(source) != plat::LzStatus::Ok) {
            ShowNotFound(source);
            return 0;
        }
        total += file.size();
    }
    diskStart = walk;
    return total;
}

void CopyProgramFiles() {
    sourceList = destinationList = ScriptList{scriptCursor};
    char source[kPathSize], destination[kPathSize];
    char disk = '1';
    while (ReadNextFilePair(source, destination)) {
        if (source[0] != disk && floppyInstall()) {
            disk = source[0];
            CompleteProgressBar();
            ClearProgressText();
            diskPrompt(disk);
            CloseProgressWindow();
            ShowProgressWindow();
            if (aborted != 0) return;
        }
        const char* name = std::strlen(source) > 2 ? source + 2 : "";
        const std::string from = std::string(installFolder) + name;
        const std::string to = std::string(programDirectory) + destination;
        if (!StaysInside(destination)) {
            ShowNotFound(to);
            return;
        }
        if (!copyOne(from, to, source[1] == '>' && exists(to))) return;
    }
    CompleteProgressBar();
    ClearProgressText();
    scriptCursor = destinationList.at;
}

void CopyWindowsDirFiles() { copyListInto("WINDOWS_DIR_FILES", WindowsFolder()); }

void CopySystemDirFiles() { copyListInto("WINDOWS_SYSTEM_DIR_FILES", WindowsSystemFolder()); }

void RunInstall() {
    aborted = 0;
    if (pathWindow != 0) {
        char typed[129];
        plat::WindowH edit = plat::getDlgItem(pathWindow, 100);
        plat::getWindowText(edit, typed, sizeof typed);
        std::snprintf(programDirectory, kPathSize, "%s", typed);
        if (mustExist != 0 && !plat::setCurrentFolder(programDirectory)) {
            ShowSetupMessageBox(setupMainWindow, kNoSuchFolder, "", kErrorIcon, 0);
            return;
        }
        CloseStepWindow(pathWindow);
    }
    if (!useOrCreateFolder(programDirectory)) return fail(kCannotCreate);
    appendBackslash(programDirectory);
    for (char* sub : subDirectories) {
        if (sub[0] == '\0') continue;
        const std::string path = std::string(programDirectory) + sub;
        if (!StaysInside(sub) || !useOrCreateFolder(path.c_str())) return fail(kCannotCreate);
        appendBackslash(sub);
    }
    runningCount = 0;
    diskStart = ScriptList{scriptCursor};
    ShowProgressWindow();
    if (aborted == 0) CopyProgramFiles();
    if (aborted == 0) CopyWindowsDirFiles();
    if (aborted == 0) CopySystemDirFiles();
    CloseProgressWindow();
    RepaintMainWindow();
    if (aborted != 0) return;
    const std::int32_t list = UpdateFxIniFile();
    if (list == 1) return fail(kNoFxIni);
    if (list != 0) {
        aborted = 1;
        return;
    }
    ShowGroupWindow();
}
