// The session's tables: sound files, regions and the MultiTrack entry lists per
// layer and input track, with the track layout, the record copies handed to
// callers, table growth and emptying, the entry primitives every edit is made
// of, and the rounding rules that convert positions between rates.
//
// Every table is one block of fixed-size records whose word 0 is a state: a
// positive kind in use, -1 the end marker, -2 a free slot. The records below
// are written into session files as they stand, so their layouts are fixed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/types.h"

// MultiTrack tracks 0-47 are inputs, 48-53 aux returns, 54-65 outputs (the
// mixer channel numbers), 66 the video track, 67 the control track.
using MtTrackNumber = std::int32_t;
inline constexpr MtTrackNumber kFirstReturnTrack = 48;
inline constexpr MtTrackNumber kFirstOutputTrackNumber = 54;
inline constexpr MtTrackNumber kVideoTrackNumber = 66;
inline constexpr MtTrackNumber kControlTrackNumber = 67;
inline constexpr std::int32_t kMtTrackCount = 68;
inline constexpr std::int32_t kInputTracks = 48;
inline constexpr std::int32_t kAutomatedChannels = 66;  // the mixer channels
inline constexpr std::int32_t kLayers = 4;
// Positions never pass the end of the timeline.
inline constexpr std::uint32_t kLastPosition = 0xF0000000u;
// 100 % vari-speed.
inline constexpr std::uint32_t kUnitSpeed = 100000000u;

// Set by InitEditSystem.
extern std::int32_t inputTrackCount;
extern std::int32_t firstOutputTrack;
extern std::int32_t videoTrack;
extern std::int32_t controlTrack;
extern std::int32_t mtTrackCount;

inline constexpr std::int32_t kTableEnd = -1;
inline constexpr std::int32_t kTableFree = -2;
inline constexpr std::int32_t kStateSoundFile = 1;
inline constexpr std::int32_t kStateRegion = 2;
inline constexpr std::int32_t kStateMtEntry = 3;
// A file handle or file index that names nothing usable.
inline constexpr plat::FileH kMissingFileHandle = 0xFFFFFFFDu;
inline constexpr std::int32_t kMissingFile = -3;

struct SoundFileRecord {
    std::int32_t state;  // 1 in use
    char path[256];      // unique in the table without regard to case
    plat::FileH streamHandle;  // unbuffered, for the engine's aligned reads
    std::int32_t dataOffset;   // 0 header not recognised, -1 format not supported
    std::uint32_t sizeLow;
    std::uint32_t sizeHigh;
    std::uint32_t dataBytes;
    std::int32_t formatCode;  // SampleFormatCode
    std::uint32_t sampleRate;
    std::uint32_t bits;
    std::uint32_t channels;
    std::uint32_t blockAlign;
    plat::FileH bufferedHandle;
    std::int32_t spare[9];
};
static_assert(sizeof(SoundFileRecord) == 340);
static_assert(offsetof(SoundFileRecord, path) == 4);
static_assert(offsetof(SoundFileRecord, streamHandle) == 260);
static_assert(offsetof(SoundFileRecord, dataOffset) == 264);
static_assert(offsetof(SoundFileRecord, dataBytes) == 276);
static_assert(offsetof(SoundFileRecord, formatCode) == 280);
static_assert(offsetof(SoundFileRecord, blockAlign) == 296);
static_assert(offsetof(SoundFileRecord, bufferedHandle) == 300);
static_assert(offsetof(SoundFileRecord, spare) == 304);

// The cache words hold the region cache's 32-bit slot ids, not pointers, so
// the record keeps its size in session files; their file values mean nothing.
struct RegionRecord {
    std::int32_t state;  // 2 in use
    char name[128];      // at most 127 characters
    std::uint32_t start;  // file frames at the file's own rate, end exclusive
    std::uint32_t end;
    std::int32_t file;   // sound-file index, -3 none usable
    std::int32_t zoom;   // SoundFile view zoom when made there, else -1
    std::int32_t scale;
    std::int32_t spare152;
    std::int32_t timeStamp;  // session position it was recorded at, -1 none
    std::uint32_t ramCache;
    std::uint32_t groupMask;  // bit g-1: member of region group g; bit 31 "All Regions"
    std::uint32_t peakCache;
    std::uint32_t cacheLeadIn;
    std::int32_t extractMark;
    std::int32_t spare[6];
};
static_assert(sizeof(RegionRecord) == 204);
static_assert(offsetof(RegionRecord, name) == 4);
static_assert(offsetof(RegionRecord, start) == 132);
static_assert(offsetof(RegionRecord, file) == 140);
static_assert(offsetof(RegionRecord, timeStamp) == 156);
static_assert(offsetof(RegionRecord, ramCache) == 160);
static_assert(offsetof(RegionRecord, groupMask) == 164);
static_assert(offsetof(RegionRecord, cacheLeadIn) == 172);
static_assert(offsetof(RegionRecord, extractMark) == 176);
static_assert(offsetof(RegionRecord, spare) == 180);

struct MtEntry {
    std::int32_t type;  // 3 entry, -1 end marker
    std::int32_t region;
    std::uint32_t start;  // session samples, end exclusive
    std::uint32_t end;
    std::int32_t selected;
    std::int32_t reserved;
    std::uint32_t selectGroups;  // bit n: select group n + 1
    std::int32_t zero;
    std::uint32_t storedStart;
    std::uint32_t startSoftEdge;
    std::uint32_t endSoftEdge;
    std::int32_t variSpeed;  // 100000000 = 100 %, -1 none
    std::int32_t offset;     // -1 none
    std::int32_t reverse;    // 1 backwards, -1 or 0 forwards
    std::int32_t spare[7];
};
static_assert(sizeof(MtEntry) == 84);
static_assert(offsetof(MtEntry, start) == 8);
static_assert(offsetof(MtEntry, storedStart) == 32);
static_assert(offsetof(MtEntry, variSpeed) == 44);
static_assert(offsetof(MtEntry, reverse) == 52);
static_assert(offsetof(MtEntry, spare) == 56);

struct SoundFileInfo {
    std::int32_t index;  // in: file index or -3
    std::int32_t kind;   // 1
    char path[256];
    plat::FileH handle;
    std::int32_t dataOffset;
    std::uint32_t sizeLow;
    std::uint32_t sizeHigh;
    std::uint32_t dataBytes;
    std::int32_t formatCode;
    std::uint32_t sampleRate;
    std::uint32_t bits;
    std::uint32_t channels;
    std::uint32_t blockAlign;
};
static_assert(sizeof(SoundFileInfo) == 304);
static_assert(offsetof(SoundFileInfo, handle) == 264);
static_assert(offsetof(SoundFileInfo, blockAlign) == 300);

struct RegionInfo {
    std::int32_t index;  // in for GetRegionInfo, out for StoreRegionRecord
    std::int32_t kind;   // 2
    char name[128];
    std::uint32_t start;
    std::uint32_t end;
    std::int32_t file;
    std::int32_t zoom;
    std::int32_t scale;
    std::int32_t spare;
    std::int32_t timeStamp;
    std::uint32_t ramCache;
    std::uint32_t peakCache;
    std::uint32_t cacheLeadIn;
};
static_assert(sizeof(RegionInfo) == 176);
static_assert(offsetof(RegionInfo, start) == 136);
static_assert(offsetof(RegionInfo, cacheLeadIn) == 172);

// The result of an entry search; stays in memory.
struct MtEntryCursor {
    std::uint32_t index;
    MtEntry* entry;
    std::int32_t region;
    std::uint32_t start;
    std::uint32_t end;
    std::int32_t variSpeed;
    std::int32_t beforeStart;  // the position lies before start
    std::int32_t atStart;
    std::int32_t pastEnd;      // empty list or not an input track
};

// --- the tables ---

extern SoundFileRecord* soundFileTable;
extern std::uint32_t soundFileCapacity;
extern std::int32_t soundFileCount;
extern RegionRecord* regionTable;
extern std::uint32_t regionCapacity;
extern std::int32_t regionCount;
extern std::int32_t* regionListOrder;  // Regions list line -> region, one word per capacity slot
extern std::int32_t regionListLines;   // lines in the Regions list
extern std::uint32_t nextRegionNumber;
extern MtEntry* mtEntryLists[kLayers][kInputTracks];
extern std::uint32_t mtEntryCapacity[kLayers][kInputTracks];
extern std::int32_t mtEntryCount[kLayers][kInputTracks];
extern std::uint32_t ctrlTrackCapacity;
extern std::uint32_t customCtrlCapacity;
extern std::uint32_t showCtrlCapacity;

extern std::uint32_t trackLayer[kMtTrackCount];  // current layer 0-3; only it plays and draws
extern std::int32_t trackOrder[kMtTrackCount];   // display row to track, a permutation
extern std::int32_t trackDisabled[kInputTracks];
extern std::int32_t trackFxAutoBypass[kInputTracks];
extern char selectGroupNames[30][48];
extern char regionGroupNames[31][48];  // row 0 "All Regions"
extern std::int32_t currentRegionGroup;
extern std::int32_t channelLayoutConversion;

enum EditTableKind : std::int32_t {
    kEditTableSoundFiles = 1,
    kEditTableRegions = 2,
    kEditTableMtEntries = 3,
    kEditTableCtrlTrack = 4,
    kEditTableAutomation = 5,
};
// Room for the record at index and an end marker after it: 0 room, 1 track
// out of range, 5 out of memory or unknown kind.
std::int32_t GrowEditTable(std::int32_t kind, std::uint32_t index, std::int32_t layer,
                           std::int32_t track);
std::int32_t AllocEditTables();
void FreeEditTables();
std::int32_t AllocCustomCtrlTable();
void FreeCustomCtrlTable();
std::int32_t GrowCustomCtrlTable(std::uint32_t index);
std::int32_t AllocShowCtrlTable();
void FreeShowCtrlTable();
std::int32_t GrowShowCtrlTable(std::uint32_t index);

// The first non-zero result is a start-up string-table id.
std::int32_t InitEditSystem();
void FreeEditSystem();
void ResetEditTables();
// The same, keeping the sound-file table and its open handles (undo restore).
void ResetEditTablesKeepFiles();
// layer -1 is the track's current layer.
void AllocTrackSourceBuffers(std::int32_t layer, std::int32_t track, std::int32_t releaseIfEmpty);
// The least behaviour of the region groups: the filter and the list follow.
void SelectRegionGroup(std::int32_t group);

// --- sound files ---

// The file index, or -1 when the table cannot grow.
std::int32_t FindOrAddSoundFile(const char* path, std::int32_t buildMissingPeaks);
std::int32_t GetSoundFileInfo(SoundFileInfo* info);
std::int32_t IsSoundFileUnused(std::int32_t fileIndex);
// Closes the handles of an unused file and frees its record.
void FreeSoundFileRecord(std::int32_t fileIndex);
void RefreshSoundFileHeaders();
void RepathSoundFilesToFolder(const char* folder);
void ResetRepathState(const char* folder);
// 1: a new candidate is in path, try it; 0: give up on this file.
std::int32_t AskRepathMissingFile(char* path, std::int32_t* attempt, plat::WindowH parent,
                                  std::int32_t isLibrary);
extern char repathFolders[10][260];
extern char firstMissingPath[260];
extern std::int32_t repathPromptPending;

// --- regions ---

// Caller holds editDataLock and grew the table for regionCount + 1.
std::int32_t StoreRegionRecord(RegionInfo* info);
std::int32_t GetRegionInfo(RegionInfo* info);
std::int32_t CreateRegion(const char* path, const char* name, std::uint32_t start,
                          std::uint32_t end, std::int32_t timeStamp, std::int32_t* outIndex);
std::int32_t CreateBlankRegion();
std::int32_t DuplicateRegionRecord(RegionInfo* info);
// Gives name the " | #NNN" suffix of the next region number within 127 characters;
// replaceFromBar replaces everything from the last "|" when there is one.
void RenumberRegionName(char* name, std::int32_t replaceFromBar);
// pullMode 0 remove, 1 pull butted entries, 2 pull all.
void DeleteRegion(std::int32_t region, std::int32_t pullMode);
void DeleteRegions(std::int32_t pullMode);
std::int32_t IsRegionNameTaken(const char* name);
void FillRegionList();
void ReinsertRegionListLine(std::int32_t line, const char* text);
std::int32_t FindRegionListLine(std::int32_t region);
std::int32_t AddRegionToListSelection(std::int32_t region);
void DeleteRegionsOfFile(const char* path);
void FreeRegionCachesOfFile(const char* path);
void DeleteUnusedRegions();
void ClearRegionExtractMarks();
void CountActiveRegions();
// The region bounds of the pending entry-edge adjust; 1 when refused.
std::int32_t AdjustEntryEdgeRegions();
extern std::int32_t listSelection[5000];
extern char lastImportDestination[260];
// The Save dialog "Import Destination File" on the last destination, or the
// session's name with "_Import.wav" (in the record folder when one is set);
// 0 with the chosen path in destination (260 characters), 1 when cancelled.
std::int32_t ChooseImportDestination(char* destination);

// --- entry lists ---

void FindMtEntryAt(std::int32_t layer, std::int32_t track, std::uint32_t position,
                   MtEntryCursor* cursor);
std::int32_t GetMtEntryAtIndex(std::int32_t layer, std::int32_t track, MtEntryCursor* cursor);
// The entry's length in session samples at its file's rate and vari-speed.
std::uint32_t MtEntryLength(std::uint32_t regionFrames, std::uint32_t fileRate,
                            std::int32_t variSpeed);
void ShiftMtEntriesFrom(std::int32_t layer, std::int32_t track, std::uint32_t index,
                        std::uint32_t amount, std::int32_t earlier, std::int32_t all);
// index -1: from the first entry.
void ShiftButtedMtEntries(std::int32_t layer, std::int32_t track, std::int32_t index,
                          std::uint32_t amount, std::int32_t earlier,
                          std::int32_t indexAlreadyMoved);
std::int32_t CheckMtEntryConflict(std::int32_t layer, std::int32_t track, std::uint32_t* index,
                                  std::uint32_t* amount, std::int32_t quiet);
std::int32_t DeleteMtEntry(std::int32_t layer, std::int32_t row, std::uint32_t index,
                           std::int32_t pullMode, std::int32_t withAutomation);
void DeleteSelectedMtEntries(std::int32_t pullMode);
std::int32_t CheckRegionGrowthConflicts(std::int32_t region, std::uint32_t growth);
void ResizeEntriesOfRegion(std::int32_t region, std::uint32_t delta, std::int32_t shrink);
void DeleteEntriesOfRegion(std::int32_t region, std::int32_t pullMode);
std::int32_t IsRegionOnCurrentLayers(std::int32_t region);
std::int32_t IsRegionUsed(std::int32_t region);
std::int32_t IsRegionUsedWithOtherSettings(std::int32_t region, std::uint32_t startSoftEdge,
                                           std::uint32_t endSoftEdge, std::int32_t variSpeed,
                                           std::int32_t reverse);
std::int32_t GetRegionMaxSoftEdges(std::int32_t region, std::int32_t allLayers,
                                   std::uint32_t* maxStart, std::uint32_t* maxEnd);
std::int32_t IsRegionShared(std::int32_t region);
std::int32_t CountOtherUsedLayers(std::int32_t track);
// A fresh empty list of 10 for a layer and track; 1 when it could not be had
// (the layer is then left without a list).
std::int32_t ReplaceMtEntryList(std::int32_t layer, std::int32_t track);
// While an insert or an overwriting move runs: every split copies its region.
extern std::int32_t forceRegionCopy;
// While an insert runs with Automation Mode on: removed entries keep their automation.
extern std::int32_t keepAutomation;

// --- position scaling ---

// value x to / from with a 64-bit product, plus 1 when the remainder is at
// least the divisor / 2; unchanged for a divisor of 0 or equal rates.
std::uint32_t RescaleRounded(std::uint32_t value, std::uint32_t from, std::uint32_t to);
std::uint32_t MulDivRounded(std::uint32_t value, std::uint32_t multiplier, std::uint32_t divisor);
// Truncated, plus 1 when the remainder is at least the quotient.
std::uint32_t MulDivRoundUp(std::uint32_t value, std::uint32_t multiplier, std::uint32_t divisor);
// row -1: every input track; otherwise the track shown in that row.
void ChangeSessionSampleRate(std::int32_t row, std::uint32_t fromRate, std::uint32_t toRate);
void RescaleAutomationPositions(std::int32_t row, std::uint32_t fromRate, std::uint32_t toRate);
std::int32_t FindAutomationIndexAt(std::int32_t row, std::uint32_t from, std::uint32_t to);
void StretchAutomationPositions(std::int32_t row, std::uint32_t anchor, std::int32_t lastIndex,
                                std::uint32_t mul, std::uint32_t div);
