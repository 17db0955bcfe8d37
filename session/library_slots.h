// The two library slots behind the Library views: another session's files,
// regions and region-group names loaded for browsing.
#pragma once

#include <cstdint>

#include "session/session_tables.h"

struct LibrarySlot {
    SoundFileRecord* files = nullptr;
    std::uint32_t fileCapacity = 0;
    std::int32_t fileCount = 0;
    RegionRecord* regions = nullptr;
    std::uint32_t regionCapacity = 0;  // also of listOrder
    std::int32_t regionCount = 0;
    std::int32_t loaded = 0;
    char groupNames[31][48] = {};
    std::uint32_t usedGroups = 0;
    std::int32_t* listOrder = nullptr;  // list line to region index
    std::int32_t groupFilter = 0;
    std::int32_t folderMode = 0;
    char libraryPath[260] = {};  // the loaded session file, or the listed folder; empty when none
};
extern LibrarySlot librarySlots[2];
extern char lastLibraryFolder[260];  // the folder of the last library file chosen

std::int32_t LoadLibraryEdl(std::int32_t slot, const char* path);
void ClearLibrarySlot(std::int32_t slot);
// Every missing file of the slot re-pathed with the library's question, or marked missing (-3).
void RelocateLibraryFiles(std::int32_t slot);
// 0, or 1 after "Trouble Allocating Edl Buffers!".
std::int32_t AllocLibraryTables(std::int32_t slot);
void FreeLibraryTables(std::int32_t slot);
// kind 1 files, 2 regions with the list order: 0 or 5.
std::int32_t GrowLibraryTable(std::int32_t kind, std::uint32_t index, std::int32_t slot);
void ResetLibraryTables(std::int32_t slot);
