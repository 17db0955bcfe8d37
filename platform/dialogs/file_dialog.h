// The Open and Save dialogs. The program fills a FileDialogRecord (filter
// list, file buffer, initial folder, title, flags, hook) and calls
// getOpenFileName or getSaveFileName, which run a modal dialog window of our
// own and write the chosen path back into the record's buffer. A hook
// procedure sees the dialog's life as the program expects: ready (to place
// the dialog), Ok pressed (to refuse a name and keep the dialog open) and
// destroyed (to remember its size).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"

namespace plat {

// Record flags, with the program's values.
inline constexpr std::uint32_t kFileDialogReadOnly = 0x00000001;
inline constexpr std::uint32_t kFileDialogOverwritePrompt = 0x00000002;
inline constexpr std::uint32_t kFileDialogHideReadOnly = 0x00000004;
inline constexpr std::uint32_t kFileDialogNoChangeDir = 0x00000008;
inline constexpr std::uint32_t kFileDialogEnableHook = 0x00000020;
inline constexpr std::uint32_t kFileDialogNoValidate = 0x00000100;
inline constexpr std::uint32_t kFileDialogAllowMultiSelect = 0x00000200;
inline constexpr std::uint32_t kFileDialogPathMustExist = 0x00000800;
inline constexpr std::uint32_t kFileDialogFileMustExist = 0x00001000;
inline constexpr std::uint32_t kFileDialogExplorer = 0x00080000;
inline constexpr std::uint32_t kFileDialogEnableSizing = 0x00800000;

// Child ids of the dialog's controls, so a hook can find them under the
// hook window's parent (the name box is the dialog's first edit box, the
// file-type box the combo box after it).
inline constexpr std::uint32_t kFileDialogOkId = 1;
inline constexpr std::uint32_t kFileDialogCancelId = 2;
inline constexpr std::uint32_t kFileDialogTypeLabelId = 0x0441;
inline constexpr std::uint32_t kFileDialogNameLabelId = 0x0442;
inline constexpr std::uint32_t kFileDialogFolderLabelId = 0x0443;
inline constexpr std::uint32_t kFileDialogListId = 0x0460;
inline constexpr std::uint32_t kFileDialogTypeComboId = 0x0470;
inline constexpr std::uint32_t kFileDialogFolderId = 0x0471;
inline constexpr std::uint32_t kFileDialogNameEditId = 0x0480;

// What the hook receives. The first message is the init message with the
// record's address in lParam; the notifications come as the notify message
// with a FileDialogNotify in lParam; the last is the destroy message.
inline constexpr std::uint32_t kDialogInitMessage = 0x0110;
inline constexpr std::uint32_t kDialogNotifyMessage = 0x004E;
inline constexpr std::uint32_t kDialogDestroyMessage = 0x0002;
inline constexpr std::int32_t kFileDialogInitDone = -601;
inline constexpr std::int32_t kFileDialogSelectionChange = -602;
inline constexpr std::int32_t kFileDialogFolderChange = -603;
inline constexpr std::int32_t kFileDialogFileOk = -606;

// Why a dialog returned 0 without the user cancelling.
inline constexpr std::uint32_t kDialogErrorNone = 0;
inline constexpr std::uint32_t kDialogErrorInit = 0x0002;
inline constexpr std::uint32_t kDialogErrorBufferTooSmall = 0x3003;
inline constexpr std::uint32_t kDialogErrorInvalidFilename = 0x3002;
std::uint32_t dialogError();

// The hook runs on the dialog's thread. The window it gets is a child of the
// dialog window (move and size the parent). Returning non-zero from a file-ok
// notification after setDialogMessageResult(window, 1) keeps the dialog open.
using FileDialogHook = std::uintptr_t (*)(WindowH hookWindow, std::uint32_t message, WParam wParam,
                                          LParam lParam);

struct FileDialogRecord {
    WindowH owner = kNoHandle;
    // Pairs of description and pattern ("*.wav; *.aif"), each NUL-ended, the
    // list ended by an empty string.
    const char* filter = nullptr;
    std::uint32_t filterIndex = 0;  // 1-based; written back with the type chosen
    char* file = nullptr;           // initial name in, chosen path out
    std::uint32_t fileSize = 0;
    const char* initialDir = nullptr;
    const char* title = nullptr;
    std::uint32_t flags = 0;
    // Offsets into file of the name and of the extension after its dot (0
    // without one). With several names the buffer holds the folder, then
    // each name, NUL-separated, ending with two NULs.
    std::uint16_t nFileOffset = 0;
    std::uint16_t nFileExtension = 0;
    const char* defaultExt = nullptr;  // without the dot; appended to a bare name
    LParam custData = 0;
    FileDialogHook hook = nullptr;
};

struct FileDialogNotify {
    WindowH from = kNoHandle;
    std::int32_t code = 0;
    FileDialogRecord* record = nullptr;
};

// Non-zero when a name was chosen; 0 on Cancel or failure (dialogError says which).
int getOpenFileName(FileDialogRecord& record);
int getSaveFileName(FileDialogRecord& record);

// The answer a hook leaves for its last message.
void setDialogMessageResult(WindowH hookWindow, LResult result);

// ---- The parts of the dialog that are plain logic, shared by the window and tests.

struct FileTypeFilter {
    std::string description;
    std::vector<std::string> patterns;  // "*.wav", "*.u??"
};
std::vector<FileTypeFilter> parseFileTypeFilter(const char* list);

// True when the name matches one of the patterns (the file layer's wildcard
// rules), or when there are none.
bool matchesAnyPattern(std::string_view name, const std::vector<std::string>& patterns);

// A name typed into the name box, resolved against the folder shown: a full
// path in program form, a Linux path starting with "/", or a name or relative
// path inside the folder; "." and ".." steps are folded. Returns the program
// form, or "" when it cannot be expressed (a Linux path no drive covers).
std::string resolveTypedPath(std::string_view typed, std::string_view folder);
// Adds ".ext" to a path whose last component has no extension. A default
// extension starting with "*" or empty adds nothing.
std::string withDefaultExtension(std::string_view path, std::string_view defaultExt);

// Writes the chosen names into the record's buffer and offsets: one name as a
// full path; several as the folder, then the names. False (and
// kDialogErrorBufferTooSmall) when they do not fit.
bool storeFileDialogResult(FileDialogRecord& record, std::string_view folder, const std::vector<std::string>& names);

// Splits a program path into folder (with its trailing backslash) and name.
void splitProgramPath(std::string_view path, std::string& folder, std::string& name);

}  // namespace plat
