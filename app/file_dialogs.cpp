// The Open and Save dialogs every file choice goes through: one shared
// record and file-type list, the dialog opened next to the mouse and kept on
// the desktop and off a monitor seam, the views disabled while it is up, a
// second dialog refused, and the chosen name checked before the dialog
// closes (an Open needs an existing file, a Save an existing folder and, when
// asked, leave to overwrite).
#include "app/file_dialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/fkey_layouts.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/text_helpers.h"
#include "app/view_management.h"
#include "platform/dialogs/file_dialog.h"
#include "platform/fs/file.h"
#include "platform/fs/folders.h"
#include "platform/ui/cursor.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"

// Runs the system file dialog for opening, saving and picking a folder. Each entry point refuses a
// nested call, then goes through beginDialog, fillRecord, the system call and endDialog, in that
// order. While the system dialog is up it calls back into a hook, which places the window,
// remembers its size and, for Open and Save, can veto the chosen name. The hooks and entry points
// share the one dialog state and the one fileDialog record. A chosen path is left in
// dialogFilePath for Open and the folder picker, and in saveFileName for Save.
char titleBuffer[1024] = {};
char dialogFilePath[260] = {};
char saveFileName[260] = {};
char dialogFileNames[kDialogFileNamesSize] = {};
plat::FileDialogRecord fileDialog;

// Pairs of description and pattern, chosen by 1-based index.
const char* const commonFileFilters[] = {
    "All Files  *.*", "*.*",
    "Wave File  *.wav", "*.wav",
    "EditList File  *.edl", "*.edl",
    "EditList Undo File  *.u00", "*.u00",
    "EditList Undo History  *.u??", "*.u??",
    "FKey File  *.fky", "*.fky",
    "Mix Template File  *.mxt", "*.mxt",
    "Record Template File  *.mrt", "*.mrt",
    "Preference File  *.prf", "*.prf",
    "Midi-Control Template File  *.mct", "*.mct",
    "DirectX Preset File  *.dxp", "*.dxp",
    "VST Preset File  *.vsp", "*.vsp",
    "Shades File  *.shd", "*.shd",
    "Automation Preset File  *.aut", "*.aut",
    "Channel Template File  *.cht", "*.cht",
    "Show Control File  *.shw", "*.shw",
    "Audio Files (*.wav; *.aif; *.aiff)", "*.wav; *.aif; *.aiff",
    nullptr,
};
// Counts the pairs, not the strings, and leaves out the closing null. It is written by hand, so a
// new pair in the list needs a new count here.
const std::int32_t commonFileFilterCount = 17;

namespace {

constexpr std::size_t kPathChars = 260;

// State that has to outlive a single function: the hooks read it while the system dialog runs, and
// fileDialog holds pointers to defaultExtension and into filterList.
struct DialogState {
    std::int32_t open = 0;
    // Set by ShowSaveFileDialog and read in the save branch of hookCommon.
    std::int32_t askOverwrite = 0;
    // Wanted top left corner in desktop pixels; placeDialog may still move it.
    std::int32_t x = 0;
    std::int32_t y = 0;
    plat::Size size;        // of the file dialogs; 0 until one has closed once
    plat::Size folderSize;  // of the folder picker, kept apart
    char defaultExtension[16] = {};
    std::string filterList;  // the double-NUL list the record points at
};
DialogState dialog;

bool fileExists(const char* path) {
    // A folder of that name counts as no file.
    const std::uint32_t a = plat::getFileAttributes(path);
    return a != plat::kInvalidFileAttributes && (a & plat::kFileAttributeDirectory) == 0;
}

// Description and pattern pairs, each NUL-ended, the list ended by one more NUL.
std::string doubleNulList(const char* const* filters) {
    std::string list;
    // Stops at the first null in either place of a pair, so a description without a pattern is
    // dropped. A null filters pointer gives an empty list.
    for (std::size_t i = 0; filters != nullptr && filters[i] != nullptr && filters[i + 1] != nullptr; i += 2) {
        list += filters[i];
        list.push_back('\0');
        list += filters[i + 1];
        list.push_back('\0');
    }
    list.push_back('\0');
    return list;
}

// The dialog is placed next to the mouse, off the seam of a two-monitor
// desktop and pulled back inside the desktop.
void placeDialog(plat::WindowH dialogWindow, plat::Size& size) {
    plat::Rect r;
    if (!plat::getWindowRect(dialogWindow, r)) return;
    // The first placement measures the window; later ones reckon with the size the dialog had when
    // it last closed.
    if (size.cx == 0) size = plat::Size{r.width(), r.height()};
    const std::int32_t w = size.cx, h = size.cy;
    // Only a dialog that straddles the middle is moved, to end 10 pixels before it. On a desktop
    // 1920 wide, x = 700 and w = 600 give 700 < 960 < 1300, so x becomes 960 - 600 - 10 = 350.
    if (prefs.monitorConfiguration == 1 && dialog.x < desktopWidth / 2 && desktopWidth / 2 < dialog.x + w)
        dialog.x = desktopWidth / 2 - w - 10;
    if (prefs.monitorConfiguration == 2 && dialog.y < desktopHeight / 2 && desktopHeight / 2 < dialog.y + h)
        dialog.y = desktopHeight / 2 - h - 10;
    // The far edges come last: with the same width of 600, x = 1500 would end at 2100, so it
    // becomes 1920 - 600 - 10 = 1310.
    if (dialog.x + w > desktopWidth) dialog.x = desktopWidth - w - 10;
    if (dialog.y + h > desktopHeight) dialog.y = desktopHeight - h - 10;
    plat::setWindowPos(dialogWindow, plat::kInsertTopmost, dialog.x, dialog.y, 0, 0, plat::kPosNoSize);
}

void rememberSize(plat::WindowH dialogWindow, plat::Size& size) {
    plat::Rect r;
    if (!plat::getWindowRect(dialogWindow, r)) return;
    size = plat::Size{r.width(), r.height()};
}

// Vetoes the chosen name. A dialog hook has to do both, store a nonzero message result and return
// nonzero, or the system dialog closes anyway.
std::uintptr_t keepOpen(plat::WindowH hook) {
    plat::setDialogMessageResult(hook, 1);
    return 1;
}

std::uintptr_t hookCommon(plat::WindowH hook, std::uint32_t message, plat::LParam lParam, bool save) {
    // With Explorer-style dialogs the hook gets a child window, and the dialog the user sees is
    // its parent.
    const plat::WindowH dialogWindow = plat::getParent(hook);
    // The last moment at which the window can still be measured for the next placement.
    if (message == plat::kDialogDestroyMessage) {
        rememberSize(dialogWindow != 0 ? dialogWindow : hook, dialog.size);
        return 0;
    }
    if (message != plat::kDialogNotifyMessage) return 0;
    const auto* note = reinterpret_cast<const plat::FileDialogNotify*>(lParam);
    if (note == nullptr) return 0;
    if (note->code == plat::kFileDialogInitDone) {
        placeDialog(dialogWindow != 0 ? dialogWindow : hook, dialog.size);
        return 0;
    }
    if (note->code != plat::kFileDialogFileOk || note->record == nullptr || note->record->file == nullptr) return 0;
    // This is the buffer that fillRecord handed over, now holding the user's choice.
    const char* chosen = note->record->file;
    if (!save) {
        // With several names the buffer holds the folder first; the names exist there.
        if ((note->record->flags & plat::kFileDialogAllowMultiSelect) != 0 &&
            note->record->nFileOffset > 0 && chosen[note->record->nFileOffset - 1] == '\0')
            return 0;
        if (fileExists(chosen)) return 0;
        ShowMessageBox(dialogWindow, "Trouble Opening File!\n(File Possibly No Longer Exists)", "WARNING!",
                       kBoxWarningFlags, kBoxOk, -1, -1);
        return keepOpen(hook);
    }
    // The name is cut off in a copy, because the record's own buffer must keep the full path for
    // the caller.
    char folder[kPathChars];
    std::snprintf(folder, sizeof folder, "%s", chosen);
    StripFileName(folder);
    // The folder is tested by making it the current one, so an accepted save name also changes the
    // program's current folder.
    if (!plat::setCurrentFolder(folder)) {
        ShowMessageBox(dialogWindow, "Path Does Not Exist!", "WARNING!", kBoxWarningFlags, kBoxOk, -1, -1);
        return keepOpen(hook);
    }
    // Asked only once the folder has passed. Any answer but yes returns the user to the dialog to
    // pick another name.
    if (dialog.askOverwrite != 0 && fileExists(chosen) &&
        ShowMessageBox(dialogWindow, "File Already Exists!\nWould You Like To Overwrite The Existing File?\n\n",
                       "WARNING!", kBoxWarningFlags, kBoxYesNo, -1, -1) != kAnswerYes)
        return keepOpen(hook);
    return 0;
}

// The steps both dialogs share around the system dialog itself.
struct DialogCall {
    // Remembers whether beginDialog disabled the views, so that endDialog undoes just what was
    // done.
    bool modal = false;
    std::int32_t savedModal = 0;
    std::int32_t savedFkeys = 0;
};

// Must run before a caller sets its own position, since it puts the dialog 10 pixels right of and
// below the mouse. Every call needs its endDialog, or dialog.open stays set and further dialogs
// are refused.
void beginDialog(DialogCall& call, std::int32_t modal) {
    dialog.open = 1;
    plat::Point mouse;
    plat::getCursorPos(mouse);
    dialog.x = mouse.x + 10;
    dialog.y = mouse.y + 10;
    call.modal = modal != 0;
    if (call.modal) {
        DisableAllViews();
        // Restored afterwards, so a dialog opened from another modal window
        // leaves that window's state as it was.
        call.savedModal = modalActive;
        call.savedFkeys = fkeysBlocked;
        modalActive = 1;
        fkeysBlocked = 1;
    }
}

void endDialog(const DialogCall& call) {
    dialog.open = 0;
    if (call.modal) {
        EnableAllViews();
        modalActive = call.savedModal;
        fkeysBlocked = call.savedFkeys;
    }
}

// Rebuilds the whole record, so flags for one kind of dialog have to be added after this call. The
// file buffer serves both ways: it goes in with the suggested name and comes back with the choice.
void fillRecord(char* file, std::uint32_t fileSize, const char* initialName, const char* initialFolder,
                const char* const* filters, std::int32_t filterIndex, const char* defaultExtension,
                plat::WindowH owner, plat::FileDialogHook hook) {
    std::snprintf(file, fileSize, "%s", initialName != nullptr ? initialName : "");
    const char* ext = defaultExtension != nullptr ? defaultExtension : "";
    // The record wants the extension without its dot: ".wav" becomes "wav". A wildcard such as
    // ".*" becomes empty and is passed as null below, so no extension is appended.
    if (ext[0] == '.') ++ext;
    if (defaultExtension != nullptr && defaultExtension[0] != '\0' && defaultExtension[1] == '*') ext = "";
    std::snprintf(dialog.defaultExtension, sizeof dialog.defaultExtension, "%s", ext);
    // The list is stored in the shared state before its pointer is taken, as a temporary string
    // would be gone by the time the dialog reads it.
    dialog.filterList = doubleNulList(filters != nullptr ? filters : commonFileFilters);
    fileDialog = plat::FileDialogRecord{};
    fileDialog.owner = owner;
    fileDialog.filter = dialog.filterList.c_str();
    fileDialog.filterIndex = static_cast<std::uint32_t>(filterIndex);
    fileDialog.file = file;
    fileDialog.fileSize = fileSize;
    // The folder is passed on by pointer, so the caller's string must last until the dialog
    // returns.
    fileDialog.initialDir = initialFolder;
    fileDialog.title = titleBuffer;
    fileDialog.defaultExt = dialog.defaultExtension[0] != '\0' ? dialog.defaultExtension : nullptr;
    fileDialog.hook = hook;
    fileDialog.flags = plat::kFileDialogExplorer | plat::kFileDialogEnableHook | plat::kFileDialogHideReadOnly |
                       plat::kFileDialogEnableSizing;
}

}  // namespace

std::uintptr_t OpenDialogHookProc(plat::WindowH hook, std::uint32_t message, plat::WParam, plat::LParam lParam) {
    return hookCommon(hook, message, lParam, false);
}

std::uintptr_t SaveDialogHookProc(plat::WindowH hook, std::uint32_t message, plat::WParam, plat::LParam lParam) {
    return hookCommon(hook, message, lParam, true);
}

// The folder picker keeps the user to folders: the name and type boxes are
// off, the Ok button says so.
std::uintptr_t FolderDialogHookProc(plat::WindowH hook, std::uint32_t message, plat::WParam, plat::LParam lParam) {
    const plat::WindowH parent = plat::getParent(hook);
    const plat::WindowH dialogWindow = parent != 0 ? parent : hook;
    if (message == plat::kDialogDestroyMessage) {
        rememberSize(dialogWindow, dialog.folderSize);
        return 0;
    }
    // The choice itself is not checked here, unlike in hookCommon; the InitDone notice is the only
    // one acted on.
    if (message != plat::kDialogNotifyMessage) return 0;
    const auto* note = reinterpret_cast<const plat::FileDialogNotify*>(lParam);
    if (note == nullptr || note->code != plat::kFileDialogInitDone) return 0;
    placeDialog(dialogWindow, dialog.folderSize);
    plat::enableWindow(plat::getDlgItem(dialogWindow, plat::kFileDialogNameEditId), false);
    plat::enableWindow(plat::getDlgItem(dialogWindow, plat::kFileDialogTypeComboId), false);
    plat::setWindowText(plat::getDlgItem(dialogWindow, plat::kFileDialogOkId), "Ok");
    return 0;
}

std::int32_t BrowseForFolder(const char* initialName, const char* initialFolder, const char* const* filters,
                             std::int32_t filterIndex, plat::WindowH owner, std::int32_t x, std::int32_t y,
                             std::int32_t modal) {
    // A refused call returns 0, the same as a cancelled dialog.
    if (dialog.open != 0) return 0;
    DialogCall call;
    beginDialog(call, modal);
    // The caller's position replaces the one beginDialog took from the mouse.
    dialog.x = x;
    dialog.y = y;
    fillRecord(dialogFilePath, sizeof dialogFilePath, initialName, initialFolder, filters, filterIndex, nullptr, owner,
               FolderDialogHookProc);
    fileDialog.flags |= plat::kFileDialogPathMustExist | plat::kFileDialogNoValidate;
    const int chosen = plat::getOpenFileName(fileDialog);
    endDialog(call);
    return chosen;
}

std::int32_t ShowOpenFileDialog(const char* initialName, const char* initialFolder, const char* const* filters,
                                std::int32_t filterIndex, const char* defaultExtension, std::int32_t* multiSelect,
                                plat::WindowH owner, std::int32_t modal) {
    if (dialog.open != 0) return 0;
    DialogCall call;
    beginDialog(call, modal);
    // multiSelect works both ways: nonzero on entry asks for several names, and a successful
    // choice replaces it with their number. After a cancel it is unchanged.
    const bool multiple = multiSelect != nullptr && *multiSelect != 0;
    // Several names need more room than one path: they come back in
    // dialogFileNames, the first of them also as a full path.
    char* buffer = multiple ? dialogFileNames : dialogFilePath;
    const std::uint32_t size = multiple ? sizeof dialogFileNames : sizeof dialogFilePath;
    fillRecord(buffer, size, initialName, initialFolder, filters, filterIndex, defaultExtension, owner,
               OpenDialogHookProc);
    if (multiple) fileDialog.flags |= plat::kFileDialogAllowMultiSelect;
    const int chosen = plat::getOpenFileName(fileDialog);
    if (chosen != 0 && multiple) {
        std::int32_t count = 0;
        const std::size_t offset = fileDialog.nFileOffset;
        // A NUL just before the first name means a folder followed by separate names. For
        // C:\Audio, NUL, a.wav, NUL, b.wav the offset is 9 and the character at 8 is NUL, giving a
        // count of 2 and C:\Audio\a.wav as the first path. With a single choice the buffer is one
        // full path.
        if (offset > 0 && dialogFileNames[offset - 1] == '\0') {
            for (const char* n = dialogFileNames + offset; *n != '\0'; n += std::strlen(n) + 1) ++count;
            std::string first(dialogFileNames);
            if (first.empty() || first.back() != '\\') first += '\\';
            first += dialogFileNames + offset;
            CopyPath(dialogFilePath, first.c_str());
        } else {
            count = 1;
            CopyPath(dialogFilePath, dialogFileNames);
        }
        *multiSelect = count;
    }
    endDialog(call);
    return chosen;
}

std::int32_t ShowSaveFileDialog(const char* initialName, const char* initialFolder, const char* const* filters,
                                std::int32_t filterIndex, const char* defaultExtension, std::int32_t askOverwrite,
                                plat::WindowH owner, std::int32_t modal, std::int32_t x, std::int32_t y) {
    if (dialog.open != 0) return 0;
    DialogCall call;
    beginDialog(call, modal);
    // Here -1 keeps the mouse position, separately for each axis.
    if (x != -1) dialog.x = x;
    if (y != -1) dialog.y = y;
    fillRecord(saveFileName, sizeof saveFileName, initialName, initialFolder, filters, filterIndex, defaultExtension,
               owner, SaveDialogHookProc);
    // Has to be set before the system dialog starts, because the save hook reads it while that
    // call is still running.
    dialog.askOverwrite = askOverwrite;
    const int chosen = plat::getSaveFileName(fileDialog);
    endDialog(call);
    return chosen;
}

void ClipCursorToWindowRect(plat::WindowH window, const plat::Rect* clientRect) {
    if (clientRect == nullptr) {
        ClipCursorRect(nullptr);
        return;
    }
    // Both corners are converted from client to screen coordinates, since the cursor is confined
    // in screen coordinates. A null rectangle was passed on as null above, without using the
    // window.
    plat::Point topLeft{clientRect->left, clientRect->top};
    plat::Point bottomRight{clientRect->right, clientRect->bottom};
    plat::clientToScreen(window, topLeft);
    plat::clientToScreen(window, bottomRight);
    const plat::Rect screen{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    ClipCursorRect(&screen);
}
