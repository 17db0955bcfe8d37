// The external help viewer on the program's help file, and the release notes
// in the system's editor. Both files are found in the program folder, never
// in whatever folder the last Save dialog made current. A viewer that will
// not start, or a help file that is missing, is told to the user; a viewer
// that will not quit is waited for only so long.
#include <cstdio>
#include <string>

#include "app/help_windows.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/program_resources.h"
#include "platform/base/handles.h"
#include "platform/base/time.h"
#include "platform/fs/file.h"
#include "platform/ipc/process.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"

namespace {

constexpr const char* kHelpFile = "ZunVorkel.chm";
constexpr const char* kReleaseNotes = "ZunVorkelInfo.rtf";
constexpr std::uint32_t kPollMs = 100;

struct HelpViewer {
    plat::ProcessH process = 0;
    std::int32_t processId = -1;
    std::int32_t threadId = -1;
    plat::WindowH window = 0;
};
HelpViewer viewer;

bool running() { return viewer.processId != -1 && plat::processIsRunning(static_cast<std::uint32_t>(viewer.processId)); }

void forget() {
    if (viewer.process != 0) plat::closeHandle(viewer.process);
    viewer = HelpViewer{};
}

// Asks the viewer to quit and waits for it, checking every 100 ms; one that
// is still there after the limit is ended.
void closeViewer() {
    if (!running()) {
        forget();
        return;
    }
    if (viewer.threadId > 0) plat::postThreadMessage(static_cast<std::uint32_t>(viewer.threadId), plat::kMsgQuit, 0, 0);
    std::uint32_t waited = 0;
    while (running() && waited < kHelpViewerQuitLimitMs) {
        plat::sleepMs(kPollMs);
        waited += kPollMs;
    }
    if (running() && viewer.process != 0) plat::terminateProcess(viewer.process, 0);
    forget();
}

bool helpFileMissing(const std::string& path) {
    const std::uint32_t a = plat::getFileAttributes(path);
    return a == plat::kInvalidFileAttributes || (a & plat::kFileAttributeDirectory) != 0;
}

// Starts the viewer on the help file, the topic appended inside the quotes.
bool startViewer(const char* topic) {
    char help[260];
    if (!ProgramFolderPath(help, kHelpFile) || helpFileMissing(help)) {
        ShowWarning("Help File Not Found!\n(ZunVorkel.chm Is Missing From The Program Folder)");
        return false;
    }
    const std::string command = "hh.exe \"" + std::string(help) + (topic != nullptr ? topic : "") + "\"";
    plat::ProcessInfo info;
    if (!plat::createProcess(command, plat::kShowHide, info)) {
        ShowWarning("Help Viewer Could Not Be Started!");
        return false;
    }
    viewer.process = info.process;
    viewer.processId = static_cast<std::int32_t>(info.processId);
    viewer.threadId = static_cast<std::int32_t>(info.threadId);
    // The viewer's window may take a moment to appear: two looks, 100 ms apart.
    for (int look = 0; look < 2 && viewer.window == 0; ++look) {
        plat::sleepMs(kPollMs);
        viewer.window = plat::findWindow("HH Parent", "ZunVorkel Help");
    }
    if (viewer.window != 0)
        plat::setWindowPos(viewer.window, plat::kInsertTopmost, 0, 0, 0, 0, plat::kPosNoMove | plat::kPosNoSize);
    return true;
}

}  // namespace

void ShowHelpContents() {
    if (!running()) {
        forget();
        if (!startViewer(nullptr)) return;
    }
    if (viewer.window != 0) plat::showWindow(viewer.window, plat::kShowRestore);
}

void ShowHelpTopic(const char* topic) {
    closeViewer();
    if (!startViewer(topic)) return;
    if (viewer.window != 0) plat::showWindow(viewer.window, plat::kShowRestore);
}

void QuitHelpFile() { closeViewer(); }

plat::WindowH RunningHelpViewerWindow() { return running() ? viewer.window : 0; }

void OpenReleaseNotes() {
    // The editor is a program of the system, mapped by its name wherever it lives.
    char notes[260];
    if (!ProgramFolderPath(notes, kReleaseNotes)) return;
    const std::string command = std::string("write.exe \"") + notes + "\"";
    plat::ProcessInfo info;
    if (plat::createProcess(command, plat::kShowNormal, info) && info.process != 0) plat::closeHandle(info.process);
}
