// The F-key files: each layout set saved as the first 6536 bytes of its image
// and read back over the built-in layouts, so a shorter file replaces only what
// it covers. Values that size or index windows are checked on recall.
#include <cstring>

#include "app/fkey_fields.h"
#include "app/fkey_layouts.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/program_folders.h"
#include "app/program_resources.h"
#include "app/record_image.h"
#include "app/safe_save.h"
#include "app/text_helpers.h"
#include "app/view_management.h"
#include "platform/base/handles.h"
#include "platform/fs/file.h"

// Chooses a path, then moves one layout set between memory and a file by way of a byte image.
// Loading goes through ReadFKeyFile to LoadFKeySetFrom, which lays the file over freshly built
// defaults; saving goes through WriteFKeyFile to SaveFKeySetTo, which first captures the present
// windows into slot 0. A path named by the caller or picked in a dialog is remembered for the next
// dialog, while the default paths are not.
char fkeyFileName[260] = {};
// Carries a declined question from the normal default save to the alternate one, which asks
// nothing itself.
std::int32_t fkeyDefaultSaveCancelled = 0;

namespace {

constexpr char kDefaultFile[] = "ZunVorkel.fky";
constexpr char kDefaultAltFile[] = "ZunVorkelAlt.fky";
constexpr std::uint32_t kFKeyVersion = 10;
// The version word sits directly behind the 32-byte tag.
constexpr std::uint32_t kVersionOffset = 32;
constexpr std::int32_t kFKeyFilterIndex = 6;  // "FKey File  *.fky"

const char kOutdated[] = "Preferences File Is Outdated!\nPlease Reset Preferences and Re-Save.";
const char kCreateTrouble[] =
    "Trouble Creating Or Opening File For Write Operation!\nCheck Track Label For Illegal FileName "
    "Characters.\nMake Sure There Is Enough Disk Space For The Operation.";

void defaultPath(char* path, std::int32_t alternate) {
    ProgramFolderPath(path, alternate != 0 ? kDefaultAltFile : kDefaultFile);
}

void rememberFile(const char* path) { SplitFolderAndName(path, fkeyFileFolder, fkeyFileName); }

std::int32_t setIndex(std::int32_t alternate) { return alternate != 0 ? kFKeyAlternateSet : kFKeyNormalSet; }

// The order matters: the built-in layouts fill slots 0 to 8, and only then can slot 0 be copied
// into 9 to 12.
void resetSet(std::int32_t alternate) {
    fkeyLayouts[setIndex(alternate)] = FKeyLayoutSet{};
    SetDefaultFKeyLayouts(alternate);
    CopyDefaultFKeySlots(alternate);
}

}  // namespace

void EncodeFKeyImage(const FKeyLayoutSet& set, std::uint8_t* image) { VisitFKeyFields(set, ImageEncoder{image}); }

void DecodeFKeyImage(const std::uint8_t* image, FKeyLayoutSet& set) {
    VisitFKeyFields(set, ImageDecoder{image});
    VisitFKeyFields(set, TextTerminator{});
}

// Returns 0 when the file was taken and 1 otherwise. The reset comes first, so after any failure
// the set holds the built-in layouts, not the earlier ones. A file that can't be opened gives no
// warning.
std::int32_t LoadFKeySetFrom(const char* path, std::int32_t alternate) {
    resetSet(alternate);
    FKeyLayoutSet& set = fkeyLayouts[setIndex(alternate)];
    const plat::FileH file =
        plat::createFile(path, plat::kGenericRead, plat::kShareRead, plat::kOpenExisting, plat::kFileAttributeNormal);
    if (file == plat::kInvalidFile) return 1;
    std::uint8_t image[sizeof(FKeyLayoutSet)];
    // The image starts as the built-in layouts, so bytes the file does not reach decode to their
    // built-in values.
    EncodeFKeyImage(set, image);
    std::uint8_t* const buffer = sessionIoBuffer != nullptr ? sessionIoBuffer : image;
    std::uint32_t got = 0;
    const bool read = plat::readFile(file, buffer, sizeof image, &got);
    plat::closeHandle(file);
    if (!read) {
        ShowWarning("Trouble Reading File!");
        return 1;
    }
    // A file too short to hold its version has no version to accept.
    if (got < kVersionOffset + 4 || LoadLe32(buffer + kVersionOffset) < kFKeyVersion) {
        ShowWarning(kOutdated);
        return 1;
    }
    // Only the bytes that arrived are copied, which keeps the built-in tail. When the read went
    // straight into the image, the tail is already in place.
    if (buffer != image) std::memcpy(image, buffer, got);
    DecodeFKeyImage(image, set);
    return 0;
}

// The default wins over a given path, and the dialog comes up only when there is neither.
// Cancelling it returns 1 before the set is reset, so the current layouts survive.
std::int32_t ReadFKeyFile(const char* path, std::int32_t useDefault, std::int32_t alternate) {
    char chosen[260];
    if (useDefault != 0) {
        defaultPath(chosen, alternate);
    } else if (path != nullptr && path[0] != '\0') {
        CopyPath(chosen, path);
        rememberFile(chosen);
    } else {
        std::strcpy(titleBuffer, "Open F-Key File");
        if (ShowOpenFileDialog(fkeyFileName, fkeyFileFolder, commonFileFilters, kFKeyFilterIndex, ".fky", nullptr,
                               mainHwnd, 1) == 0)
            return 1;
        CopyPath(chosen, dialogFilePath);
        rememberFile(chosen);
    }
    return LoadFKeySetFrom(chosen, alternate);
}

std::int32_t SaveFKeySetTo(const char* path, std::int32_t alternate) {
    CaptureFKeySlot0(alternate);
    FKeyLayoutSet& set = fkeyLayouts[setIndex(alternate)];
    // Each literal is 31 characters and its NUL, exactly the 32 bytes copied.
    std::memcpy(set.tag, "ZUNVORKEL F-KEY STRUCT         ", 32);
    set.version = kFKeyVersion;
    std::memcpy(set.endTag, "ZUNVORKEL END STRUCT           ", 32);
    std::uint8_t image[sizeof(FKeyLayoutSet)];
    EncodeFKeyImage(set, image);
    const std::int32_t saved = WriteFileReplacing(path, image, kFKeyFileBytes);
    if (saved == kSaveCreateFailed) ShowWarning(kCreateTrouble);
    if (saved == kSaveWriteFailed) ShowWarning("Trouble Writing File!");
    return saved;
}

void WriteFKeyFile(std::int32_t asDefault, std::int32_t alternate) {
    char chosen[260];
    if (asDefault != 0) {
        // The alternate default is the silent second half of "Save Default".
        if (alternate == 0 && ShowMessageBox(mainHwnd, "Save Current F-Key Settings As The Default?", "NOTICE!",
                                             kBoxQuestionFlags, kBoxOkCancel, -1, -1) != kAnswerOk) {
            fkeyDefaultSaveCancelled = 1;
            return;
        }
        // The flag is used up here, so one refusal skips one alternate save and no later one.
        if (alternate != 0 && fkeyDefaultSaveCancelled != 0) {
            fkeyDefaultSaveCancelled = 0;
            return;
        }
        fkeyDefaultSaveCancelled = 0;
        defaultPath(chosen, alternate);
    } else {
        std::strcpy(titleBuffer, "Save F-Key File");
        const char* folder = fkeyFileFolder[0] != '\0' ? fkeyFileFolder : programFolder;
        if (ShowSaveFileDialog(fkeyFileName, folder, commonFileFilters, kFKeyFilterIndex, ".fky", 1, mainHwnd, 1, -1,
                               -1) == 0)
            return;
        CopyPath(chosen, saveFileName);
        rememberFile(chosen);
    }
    // Runs before the save because the capture inside it stores which view has the focus.
    FocusView(focusedView);
    SaveFKeySetTo(chosen, alternate);
}

// Deletes both default files after one question; the layouts in memory stay as they are.
void ClearDefaultFKeyFiles() {
    if (ShowMessageBox(mainHwnd, "Clear The Default F-Key File?", "NOTICE!", kBoxQuestionFlags, kBoxOkCancel, -1,
                       -1) != kAnswerOk)
        return;
    char path[260];
    defaultPath(path, 0);
    plat::deleteFile(path);
    defaultPath(path, 1);
    plat::deleteFile(path);
}
