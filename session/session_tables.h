// The session's tables: sound files, regions and the MultiTrack entry lists per
// layer and input track, with the track layout, the record copies handed to
// callers and the table growth, lookup and delete operations.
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
inline constexpr std::int32_t kLayers = 4;

// Set by InitEditSystem.
extern std::int32_t inputTrackCount;
extern std::int32_t firstOutputTrack;
extern std::int32_t videoTrack;
extern std::int32_t controlTrack;
extern std::int32_t mtTrackCount;

// Growable tables: state -1 ends the table, -2 marks a free slot.
inline constexpr std::int32_t kTableEnd = -1;
inline constexpr std::int32_t kTableFree = -2;
// A file handle or file index that names nothing usable.
inline constexpr plat::FileH kMissingFileHandle = 0xFFFFFFFDu;
inline constexpr std::int32_t kMissingFile = -3;

// Region cache references are 32-bit ids rather than pointers so the records
// keep their sizes in session files, where the values are meaningless.
struct SoundFileRecord {
    std::int32_t state;  // 1 in use
    char path[256];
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
static_assert(offsetof(SoundFileRecord, streamHandle) == 260);
static_assert(offsetof(SoundFileRecord, bufferedHandle) == 300);

struct RegionRecord {
    std::int32_t state;  // 2 in use
    char name[128];
    std::uint32_t start;  // file frames, end exclusive
    std::uint32_t end;
    std::int32_t file;
    std::int32_t zoom;
    std::int32_t scale;
    std::int32_t spare152;
    std::int32_t timeStamp;
    std::uint32_t ramCache;
    std::uint32_t groupMask;
    std::uint32_t peakCache;
    std::uint32_t cacheLeadIn;
    std::int32_t extractMark;
    std::int32_t spare[6];
};
static_assert(sizeof(RegionRecord) == 204);
static_assert(offsetof(RegionRecord, start) == 132);
static_assert(offsetof(RegionRecord, ramCache) == 160);
static_assert(offsetof(RegionRecord, cacheLeadIn) == 172);

struct MtEntry {
    std::int32_t type;  // 3 entry, -1 end marker
    std::int32_t region;
    std::uint32_t start;  // session samples, end exclusive
    std::uint32_t end;
    std::int32_t selected;
    std::int32_t reserved;
    std::uint32_t selectGroups;
    std::int32_t zero;
    std::uint32_t storedStart;
    std::uint32_t startSoftEdge;
    std::uint32_t endSoftEdge;
    std::int32_t variSpeed;  // 100000000 = 100 %, -1 none
    std::int32_t offset;     // -1 none
    std::int32_t reverse;    // 1 backwards, -1 forwards
    std::int32_t spare[7];
};
static_assert(sizeof(MtEntry) == 84);
static_assert(offsetof(MtEntry, variSpeed) == 44);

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

struct RegionInfo {
    std::int32_t index;
    std::int32_t kind;  // 2
    char name[128];
    std::uint32_t start;
    std::uint32_t end;
    std::int32_t file;
    std::int32_t zoom;  // zoom 1 with scale 1: none stored; -1 not stored
    std::int32_t scale;
    std::int32_t spare;
    std::int32_t timeStamp;
    std::uint32_t ramCache;
    std::uint32_t peakCache;
    std::uint32_t cacheLeadIn;
};
static_assert(sizeof(RegionInfo) == 176);

// The result of an entry search; stays in memory.
struct MtEntryCursor {
    std::int32_t index;
    MtEntry* entry;
    std::int32_t region;
    std::uint32_t start;
    std::uint32_t end;
    std::int32_t variSpeed;
    std::int32_t beforeStart;
    std::int32_t atStart;
    std::int32_t pastEnd;
};

extern SoundFileRecord* soundFileTable;
extern std::int32_t soundFileCount;
extern RegionRecord* regionTable;
extern std::int32_t regionCount;
extern MtEntry* mtEntryLists[kLayers][kInputTracks];
extern std::int32_t mtEntryCount[kLayers][kInputTracks];
extern std::uint32_t trackLayer[kMtTrackCount];  // current layer 0-3; only it plays and draws
extern std::int32_t trackOrder[kMtTrackCount];   // display row to track; also called TrackOrder
extern std::int32_t trackDisabled[kInputTracks];
extern std::int32_t channelLayoutConversion;

enum EditTableKind : std::int32_t {
    kEditTableCtrlTrack = 4,
    kEditTableAutomation = 5,
};
// 0, 1 for a bad track, 5 when memory runs out.
std::int32_t GrowEditTable(std::int32_t kind, std::int32_t needed, std::int32_t layer,
                           std::int32_t track);
std::int32_t GrowCustomCtrlTable(std::int32_t index);
std::int32_t AllocShowCtrlTable();
void FreeShowCtrlTable();
std::int32_t GrowShowCtrlTable(std::int32_t index);

// The first non-zero result is a start-up string-table id.
std::int32_t InitEditSystem();
void FreeEditSystem();
void ResetEditTables();
void AllocTrackSourceBuffers(std::int32_t layer, std::int32_t track, std::int32_t freeFlag);

void CountActiveRegions();
std::int32_t IsRegionUsedWithOtherSettings(std::int32_t region, std::uint32_t startSoftEdge,
                                           std::uint32_t endSoftEdge, std::int32_t variSpeed,
                                           std::int32_t reverse);
std::int32_t IsRegionShared(std::int32_t region);
std::int32_t IsSoundFileUnused(std::int32_t fileIndex);
std::int32_t CountOtherUsedLayers(std::int32_t track);
std::int32_t GetRegionInfo(RegionInfo* info);
std::int32_t GetSoundFileInfo(SoundFileInfo* info);
std::int32_t GetMtEntryAtIndex(std::int32_t layer, std::int32_t track, MtEntryCursor* cursor);
std::int32_t FindMtEntryAt(std::int32_t layer, std::int32_t track, std::uint32_t position,
                           MtEntryCursor* cursor);
std::int32_t CreateRegion(const char* path, const char* name, std::uint32_t start,
                          std::uint32_t end, std::int32_t timeStamp, std::int32_t* outIndex);
std::int32_t DeleteRegion(std::int32_t region, std::int32_t flag);
std::int32_t DeleteRegions(std::int32_t kind);
void DeleteRegionsOfFile(const char* path);
void FreeRegionCachesOfFile(const char* path);

// value x to / from, rounded half up over a 64-bit product.
std::uint32_t RescaleRounded(std::uint32_t value, std::uint32_t from, std::uint32_t to);
std::uint32_t MulDivRounded(std::uint32_t value, std::uint32_t multiplier, std::uint32_t divisor);
