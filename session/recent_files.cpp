// The recent-file lists: three raw images of 30 paths, written whole at every
// change so the files always match memory, and their popup menus.
#include "session/recent_files.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "app/input_state.h"
#include "app/main_window.h"
#include "app/program_folders.h"
#include "app/program_resources.h"
#include "app/safe_save.h"
#include "app/text_helpers.h"
#include "app/threads.h"
#include "platform/base/handles.h"
#include "platform/fs/file.h"
#include "platform/fs/paths.h"
#include "platform/ui/cursor.h"
#include "platform/ui/messages.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_layout.h"
#include "platform/ui/menu_track.h"
#include "session/session_file.h"
#include "session/sound_files.h"
#include "sync/control_track.h"

// Memory is the master copy here: LoadRecentFileLists fills the arrays from disk, and after that
// addRecent and RemoveRecentFileEntry change an array and pass it to writeList. The public adders
// and menu functions merely choose a list number for the shared helpers. showRecentMenu hands the
// picked path to openChosen, or with Shift held to RemoveRecentFileEntry, and then shows the
// shortened menu again. Adding shifts the entries down to free slot 0, and closeGap shifts them up
// again over a removed one.
RecentFileList recentFileLists[3]{};

namespace {

// The rows of kTexts follow the list numbers, so kRecentSoundFiles picks the second one. Both
// entry and empty are printf formats that take the one-based number first.
struct ListTexts {
    const char* fileName;
    const char* title;
    const char* entry;
    const char* empty;
};
constexpr ListTexts kTexts[3] = {
    {"RecentSessionList.ini", "Recent Session FileList", "[Session %02u] - %.259s", "[Session %02u]"},
    {"RecentSoundFileList.ini", "Recent SoundFile FileList", "[SoundFile %02u] - %.259s", "[SoundFile %02u]"},
    {"RecentShowCtrlList.ini", "Recent Show Control FileList", "[Show Control File %02u] - %.259s",
     "[Show Control File %02u]"},
};

constexpr std::uint32_t kTitleItem = 10000;

bool listFilePath(char* out, std::int32_t list) {
    char name[260];
    std::snprintf(name, sizeof name, "Configuration\\%s", kTexts[list].fileName);
    return ProgramFolderPath(out, name);
}

// Case is ignored. The path counts with at most its first 259 characters, as many as an entry can
// hold beside its closing zero.
bool samePath(const char* entry, const char* path) {
    return plat::equalNoCase(std::string_view(entry, strnlen(entry, 260)), std::string_view(path, strnlen(path, 259)));
}

// A list that cannot be written keeps its old file: the image goes through
// the replacing save, never over the good one in place.
void writeList(std::int32_t list) {
    char path[260];
    if (!listFilePath(path, list)) return;
    WriteFileReplacing(path, &recentFileLists[list], kRecentListBytes);
}

// Entry `at` leaves; the later ones move up and the last becomes empty.
void closeGap(RecentFileList& l, std::int32_t at) {
    // The last copy moves entry 29 into 28. With at == 29 nothing is copied and only the clearing
    // below takes effect.
    for (std::int32_t i = at; i + 1 < kRecentEntries; ++i) std::memcpy(l.entries[i], l.entries[i + 1], 260);
    std::memset(l.entries[kRecentEntries - 1], 0, 260);
}

void addRecent(const char* path, std::int32_t list) {
    if (path == nullptr || path[0] == '\0') return;
    RecentFileList& l = recentFileLists[list];
    // A path that is already first would not change the order, so the file is not rewritten
    // either.
    if (samePath(l.entries[0], path)) return;
    // The ranges overlap, hence memmove. With A, B, C stored, adding C gives C, A, B, C, and the
    // loop below closes the second C to leave C, A, B. Without a duplicate, a thirtieth path drops
    // off the end.
    std::memmove(l.entries[1], l.entries[0], std::size_t(kRecentEntries - 1) * 260);
    std::memset(l.entries[0], 0, 260);
    CopyPath(l.entries[0], path);
    for (std::int32_t i = 1; i < kRecentEntries; ++i) {
        if (samePath(l.entries[i], l.entries[0])) {
            closeGap(l, i);
            break;
        }
    }
    writeList(list);
}

void openChosen(std::int32_t list, const char* path) {
    char chosen[260];
    CopyPath(chosen, path);
    if (list == kRecentSessions) {
        // The region-cache thread walks the region table, so it is held while a session is read.
        PauseRegionCacheThread();
        ReadSessionFile(chosen);
        ResumeRegionCacheThread();
    } else if (list == kRecentSoundFiles) {
        if (OpenSoundFile(chosen, 0, 1) == 0) {
            CopyPath(lastSoundFileFolder, chosen);
            StripFileName(lastSoundFileFolder);
        }
    } else {
        ReadShowCtrlFile(chosen);
    }
}

void showRecentMenu(std::int32_t list) {
    plat::Point at{};
    // Read once, before the loop, so that the menu comes back at the same spot after a removal.
    plat::getCursorPos(at);
    for (;;) {
        const plat::MenuH menu = plat::createPopupMenu();
        if (menu == 0) return;
        const RecentFileList& l = recentFileLists[list];
        plat::appendMenu(menu, plat::kMenuString, kTitleItem, kTexts[list].title);
        plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
        for (std::int32_t i = 0; i < kRecentEntries; ++i) {
            // The longest text is a 25-character show-control prefix plus 259 path characters, 284
            // in all, which fits with its zero.
            char text[300];
            const std::uint32_t number = std::uint32_t(i + 1);
            if (l.entries[i][0] == '\0') {
                std::snprintf(text, sizeof text, kTexts[list].empty, number);
                plat::appendMenu(menu, plat::kMenuGrayed, kTitleItem + number, text);
            } else {
                std::snprintf(text, sizeof text, kTexts[list].entry, number, l.entries[i]);
                plat::appendMenu(menu, plat::kMenuString, kTitleItem + number, text);
            }
        }
        popupMenuOpen = 1;
        const int chosen =
            plat::trackPopupMenu(menu, plat::kPopupReturnCommand | plat::kPopupNoNotify, at.x, at.y, mainHwnd);
        popupMenuOpen = 0;
        plat::destroyMenu(menu);
        FlushMouseMessages();
        // Entry 0 has id 10001, which gives 0 here. A menu closed without a choice returns 0,
        // which gives -10001 and ends the loop.
        const std::int32_t entry = chosen - std::int32_t(kTitleItem) - 1;
        if (entry < 0 || entry >= kRecentEntries) return;
        // A copy keeps its text while the list shifts under it, as closeGap does on a removal.
        char path[260];
        CopyPath(path, l.entries[entry]);
        if (IsKeyDown(plat::kVkShift) != 0) {
            RemoveRecentFileEntry(path, list);
            continue;
        }
        openChosen(list, path);
        return;
    }
}

}  // namespace

void LoadRecentFileLists() {
    for (std::int32_t list = 0; list < 3; ++list) {
        RecentFileList& l = recentFileLists[list];
        std::memset(&l, 0, sizeof l);
        char path[260];
        if (!listFilePath(path, list)) continue;
        const plat::FileH file =
            plat::createFile(path, plat::kGenericRead, plat::kShareNone, plat::kOpenExisting, plat::kFileAttributeNormal);
        if (file == plat::kInvalidFile) continue;
        // Reading into a cleared buffer and copying just the bytes that arrived lets a short file
        // fill the front entries while the rest stay empty. A failed read leaves the list as
        // cleared above.
        RecentFileList read{};
        std::uint32_t done = 0;
        if (plat::readFile(file, &read, kRecentListBytes, &done)) std::memcpy(&l, &read, done);
        plat::closeHandle(file);
        // A damaged file must not leave an entry without its end.
        for (auto& entry : l.entries) entry[259] = '\0';
    }
}

void AddRecentSession(const char* path) { addRecent(path, kRecentSessions); }
void AddRecentSoundFile(const char* path) { addRecent(path, kRecentSoundFiles); }
void AddRecentShowCtrlFile(const char* path) { addRecent(path, kRecentShowCtrlFiles); }

// Takes out the first match, and writes the file even when nothing matched.
void RemoveRecentFileEntry(const char* path, std::int32_t list) {
    if (list < 0 || list > 2 || path == nullptr) return;
    RecentFileList& l = recentFileLists[list];
    for (std::int32_t i = 0; i < kRecentEntries; ++i) {
        if (l.entries[i][0] != '\0' && samePath(l.entries[i], path)) {
            closeGap(l, i);
            break;
        }
    }
    writeList(list);
}

void ShowRecentSessionMenu() { showRecentMenu(kRecentSessions); }
void ShowRecentSoundFileMenu() { showRecentMenu(kRecentSoundFiles); }
void ShowRecentShowCtrlMenu() { showRecentMenu(kRecentShowCtrlFiles); }
