// The two records the workstation hands the video module in dataPtr: the
// entry query of commands 201 and 202 and the file query of 219 and 220.
// Both keep their 32-bit layout; the pointer word inside each (8 and 4) stays
// 0 and the pointer it stands for rides in the slot right after the record,
// as the block's pointers ride after byte 516.
#pragma once

#include <cstddef>
#include <cstdint>

struct VideoEntryQuery {
    std::int32_t index;        // 0: in for 202, out for 201
    std::int32_t word1;        // 4: not written
    std::uint32_t entryWord;   // 8: 0, see entry
    std::int32_t clip;         // 12
    std::int32_t startFrame;   // 16
    std::int32_t endFrame;     // 20
    std::int32_t selection;    // 24: entry word 4
    std::int32_t word5;        // 28
    std::int32_t word6;        // 32
    std::int32_t word7;        // 36
    std::int32_t prevStart;    // 40
    std::int32_t prevEnd;      // 44
    std::int32_t nextStart;    // 48
    std::int32_t nextEnd;      // 52
    std::int32_t beforeStart;  // 56: the frame lies in the gap before the entry
    std::int32_t atStart;      // 60
    std::int32_t pastEnd;      // 64: the record is the table's end record
    std::int32_t entryCount;   // 68
    // Byte 72: the module's entry record; the host writes its selection word
    // (word 4) through it.
    std::int32_t* entry;
};
inline constexpr std::size_t kVideoEntryQueryWireBytes = 72;
static_assert(offsetof(VideoEntryQuery, clip) == 12);
static_assert(offsetof(VideoEntryQuery, selection) == 24);
static_assert(offsetof(VideoEntryQuery, prevStart) == 40);
static_assert(offsetof(VideoEntryQuery, nextStart) == 48);
static_assert(offsetof(VideoEntryQuery, beforeStart) == 56);
static_assert(offsetof(VideoEntryQuery, entryCount) == 68);
static_assert(offsetof(VideoEntryQuery, entry) == kVideoEntryQueryWireBytes);

struct VideoFileQuery {
    std::int32_t index;         // 0: in
    std::uint32_t recordWord;   // 4: 0, see record
    char path[256];             // 8: out for 219, in for 220
    char compression[32];       // 264
    double frameRate;           // 296
    std::int32_t totalFrames;   // 304
    std::int32_t nativeWidth;   // 308
    std::int32_t nativeHeight;  // 312
    std::int32_t notOpen;       // 316: missing or unreadable
    std::int32_t isFree;        // 320
    std::int32_t pastEnd;       // 324
    // Byte 328: the module's file record.
    void* record;
};
inline constexpr std::size_t kVideoFileQueryWireBytes = 328;
static_assert(offsetof(VideoFileQuery, path) == 8);
static_assert(offsetof(VideoFileQuery, compression) == 264);
static_assert(offsetof(VideoFileQuery, frameRate) == 296);
static_assert(offsetof(VideoFileQuery, notOpen) == 316);
static_assert(offsetof(VideoFileQuery, pastEnd) == 324);
static_assert(offsetof(VideoFileQuery, record) == kVideoFileQueryWireBytes);

// The video module's own commands (200 to 241), beside FxCommand.
enum VideoCommand : std::int32_t {
    kVideoDrawTrack = 200,
    kVideoEntryAt = 201,
    kVideoEntryByIndex = 202,
    kVideoSetAdjustEntry = 203,
    kVideoSetEntryBounds = 204,
    kVideoMakeClipUnique = 205,
    kVideoOpenEntryFile = 206,
    kVideoShiftButted = 207,
    kVideoCheckConflict = 208,
    kVideoMoveEntries = 209,
    kVideoDeleteEntry = 210,
    kVideoRedisplay = 211,
    kVideoSplitAtFrame = 212,
    kVideoRepathFiles = 213,
    kVideoSelectLayer = 214,
    kVideoLayersInUse = 215,
    kVideoCopyMarkedToLayer = 216,
    kVideoCopySelectedToLayer = 217,
    kVideoFileInfo = 219,
    kVideoSetFilePath = 220,
    kVideoReleaseFiles = 221,
    kVideoReopenFiles = 222,
    kVideoTakeStart = 230,
    kVideoTakeEnd = 231,
    kVideoSetSoftEdges = 240,
    kVideoClearSoftEdges = 241,
};
