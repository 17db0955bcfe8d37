// The recent session, sound-file and show-control file lists: 30 paths each,
// most recent first, kept as raw 7800-byte images in the "Configuration"
// folder and offered as popup menus.
#pragma once

#include <cstdint>

inline constexpr std::int32_t kRecentEntries = 30;
inline constexpr std::uint32_t kRecentListBytes = kRecentEntries * 260;

struct RecentFileList {
    char entries[kRecentEntries][260];  // an empty entry has a zero first byte
};
static_assert(sizeof(RecentFileList) == kRecentListBytes);

inline constexpr std::int32_t kRecentSessions = 0;
inline constexpr std::int32_t kRecentSoundFiles = 1;
inline constexpr std::int32_t kRecentShowCtrlFiles = 2;
extern RecentFileList recentFileLists[3];  // by list number

// Loading, adding and the menus are declared with their callers'
// interfaces: session/session_file.h and session/sound_files.h.
// list 0 sessions, 1 sound files, 2 show-control files; any other does nothing.
void RemoveRecentFileEntry(const char* path, std::int32_t list);
