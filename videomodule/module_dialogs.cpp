// The module's Open and Save dialogs.
#include "videomodule/module_dialogs.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/dialogs/file_dialog.h"
#include "platform/fs/folders.h"
#include "platform/ui/messages.h"
#include "platform/ui/metrics.h"
#include "platform/ui/window.h"
#include "videomodule/video_module.h"
#include "videomodule/video_tables.h"
#include "videomodule/viewer.h"
#include "videomodule/viewer_prefs.h"

namespace ocellar {

namespace {

// Fills in a file dialog record, runs it modally and hands back the chosen path. Both module
// dialogs go through runModuleFileDialog, which also keeps the last folder, while BrowseForFile
// builds its own record and adds a hook that places and restricts the dialog. The two ways meet in
// runDialog, where dialogOpen turns a second dialog away with 0, the same result as a cancelled
// one. browseAt carries the wanted position from BrowseForFile to the hook.
std::atomic<bool> dialogOpen{false};
plat::Point browseAt{};

// Runs one dialog between requests 51 on and off; 0 while another is open.
std::int32_t runDialog(plat::FileDialogRecord& record, bool save = false) {
    // The exchange tests and sets the flag in one step, so two threads cannot both get past it.
    if (dialogOpen.exchange(true)) return 0;
    SendRequest(kRequestModal, 1);
    const std::int32_t result = save ? plat::getSaveFileName(record) : plat::getOpenFileName(record);
    // Sent before dialogOpen is cleared; the other way round, a new dialog's 1 could be followed
    // by this late 0.
    SendRequest(kRequestModal, 0);
    dialogOpen.store(false);
    return result;
}

// The record stores bare pointers into file and folder, so both must outlive the dialog and must
// not be resized or reassigned before it returns.
plat::FileDialogRecord dialogRecord(plat::WindowH owner, const char* filter, std::uint32_t filterIndex,
                                    std::vector<char>& file, const std::string& folder, const char* title,
                                    std::uint32_t flags) {
    plat::FileDialogRecord record;
    record.owner = owner;
    record.filter = filter;
    record.filterIndex = filterIndex;
    record.file = file.data();
    record.fileSize = static_cast<std::uint32_t>(file.size());
    record.initialDir = folder.c_str();
    record.title = title;
    record.flags = flags;
    return record;
}

}  // namespace

namespace {

// An Open or Save dialog of the module's: the chosen folder becomes the last one.
std::int32_t runModuleFileDialog(const char* title, const char* filter, std::uint32_t filterIndex,
                                 const char* defaultExtension, const std::string& initialName, std::string folder,
                                 bool save, std::string& chosen) {
    // The zero fill ends the name: at most 259 characters are copied into the 260, so a longer
    // initialName is cut and still terminated.
    std::vector<char> file(260, '\0');
    std::copy_n(initialName.begin(), std::min<std::size_t>(initialName.size(), file.size() - 1), file.begin());
    if (folder.empty()) folder = TextOf(viewerPrefs.lastFolder, sizeof viewerPrefs.lastFolder);
    const std::uint32_t flags = plat::kFileDialogExplorer | plat::kFileDialogHideReadOnly |
                                (save ? plat::kFileDialogOverwritePrompt : plat::kFileDialogFileMustExist);
    plat::FileDialogRecord record = dialogRecord(frameWindow, filter, filterIndex, file, folder, title, flags);
    // Takes ".avi" or "avi" and passes "avi" in both cases. The first character is read unchecked,
    // so defaultExtension must not be null; an empty string passes through unchanged.
    record.defaultExt = defaultExtension[0] == '.' ? defaultExtension + 1 : defaultExtension;
    const std::int32_t result = runDialog(record, save);
    if (result != 0) {
        chosen = file.data();
        // The cut keeps the backslash: "C:\Clips\a.avi" has its last one at 8, so the first 9
        // characters, "C:\Clips\", become the last folder.
        const std::size_t cut = chosen.rfind('\\');
        if (cut != std::string::npos) CopyText(viewerPrefs.lastFolder, sizeof viewerPrefs.lastFolder, chosen.substr(0, cut + 1));
    }
    // Sent after a cancelled or refused dialog too, not just after a choice.
    SendRequest(kRequestUpdateViews, 0);
    return result;
}

}  // namespace

// The empty folder makes the helper start in the preferences' last folder. On a zero result chosen
// keeps its old value.
std::int32_t OpenModuleFileDialog(const char* title, const char* filter, std::uint32_t filterIndex,
                                  const char* defaultExtension, std::string& chosen) {
    return runModuleFileDialog(title, filter, filterIndex, defaultExtension, "", "", false, chosen);
}

std::int32_t SaveModuleFileDialog(const char* title, const char* filter, std::uint32_t filterIndex,
                                  const char* defaultExtension, const std::string& initialName,
                                  const std::string& initialFolder, std::string& chosen) {
    return runModuleFileDialog(title, filter, filterIndex, defaultExtension, initialName, initialFolder, true, chosen);
}

std::int32_t BrowseForFile(const std::string& initialName, const std::string& initialFolder, const char* title,
                           const char* filter, std::uint32_t filterIndex, plat::WindowH owner, std::int32_t x,
                           std::int32_t y, std::string& chosen) {
    std::vector<char> file(260, '\0');
    std::copy_n(initialName.begin(), std::min<std::size_t>(initialName.size(), file.size() - 1), file.begin());
    // The hook has no parameter for the position, so it is left here before the dialog runs and
    // read once the dialog reports that it is ready.
    browseAt = plat::Point{x, y};
    plat::FileDialogRecord record =
        dialogRecord(owner, filter, filterIndex, file, initialFolder, title,
                     plat::kFileDialogExplorer | plat::kFileDialogEnableHook | plat::kFileDialogHideReadOnly |
                         plat::kFileDialogNoValidate | plat::kFileDialogPathMustExist);
    record.hook = BrowseFileHookProc;
    const std::int32_t result = runDialog(record);
    if (result != 0) chosen = file.data();
    return result;
}

// Acts on the one notification that says the dialog is set up, when its controls exist and its
// size is known. Returning 0 leaves the message to the dialog's own handling.
std::uintptr_t BrowseFileHookProc(plat::WindowH hookWindow, std::uint32_t message, plat::WParam, plat::LParam lParam) {
    if (message != plat::kDialogNotifyMessage) return 0;
    const auto* notify = reinterpret_cast<const plat::FileDialogNotify*>(lParam);
    if (notify == nullptr || notify->code != plat::kFileDialogInitDone) return 0;
    // An Explorer-style dialog gives the hook a child window, so the frame to move and the
    // controls to disable belong to its parent.
    const plat::WindowH dialog = plat::getParent(hookWindow) != plat::kNoHandle ? plat::getParent(hookWindow) : hookWindow;
    plat::Rect r{};
    plat::getWindowRect(dialog, r);
    const plat::Size screen = plat::screenSize();
    // Keeps a margin of 10: on a screen 1920 wide, a dialog 600 wide asked for at 1500 lands at
    // 1310. The inner max holds the upper bound at 10 or more when the dialog is wider than the
    // screen, since clamp needs its bounds in order.
    const std::int32_t left = std::clamp(browseAt.x, 10, std::max(10, screen.cx - r.width() - 10));
    const std::int32_t top = std::clamp(browseAt.y, 10, std::max(10, screen.cy - r.height() - 10));
    plat::setWindowPos(dialog, plat::kInsertTopmost, left, top, 0, 0, plat::kPosNoSize);
    // Only the folder can be chosen: the name stays the one offered.
    plat::enableWindow(plat::getDlgItem(dialog, plat::kFileDialogNameEditId), false);
    plat::enableWindow(plat::getDlgItem(dialog, plat::kFileDialogTypeComboId), false);
    plat::setWindowText(plat::getDlgItem(dialog, plat::kFileDialogOkId), "Ok");
    return 0;
}

}  // namespace ocellar
