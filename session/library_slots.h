// The two library slots behind the Library views: another session's files,
// regions and region-group names loaded for browsing.
#pragma once

#include <cstdint>

#include "session/session_tables.h"

struct LibrarySlot {
    SoundFileRecord* files = nullptr;
    std::int32_t fileCount = 0;
    RegionRecord* regions = nullptr;
    std::int32_t regionCount = 0;
    std::int32_t loaded = 0;
    char groupNames[31][48] = {};
    std::uint32_t usedGroups = 0;
    std::int32_t* listOrder = nullptr;  // list line to region index
    std::int32_t groupFilter = 0;
    std::int32_t folderMode = 0;
    char path[260] = {};
};
extern LibrarySlot librarySlots[2];

std::int32_t LoadLibraryEdl(std::int32_t slot, const char* path);
void ClearLibrarySlot(std::int32_t slot);
void FreeLibraryTables(std::int32_t slot);
