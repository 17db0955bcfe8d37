// The module's data model: the file table (one record per video or image
// file), the clip table (named spans of files) and eight layers of sequence
// entries (clips placed on the video track). The records travel raw in the
// session block, so their layouts are a file format; the block codes them
// field by field. Every table ends with a record whose state is -1; -2 marks
// a free record. Tables grow to n + 4 records when a caller needs n and n + 1
// is not below the capacity. All of it is guarded by moduleLock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "shared/video_queries.h"

namespace ocellar {

inline constexpr std::int32_t kStateEnd = -1;
inline constexpr std::int32_t kStateFree = -2;
inline constexpr std::int32_t kFileUsed = 10;
inline constexpr std::int32_t kClipUsed = 11;
inline constexpr std::int32_t kEntryUsed = 12;
inline constexpr std::int32_t kFileUnknown = -3;
inline constexpr std::int32_t kLayerCount = 8;
inline constexpr std::int32_t kPathChars = 256;
inline constexpr std::int32_t kClipNameChars = 128;

// The doubles at 276 and 284 sit on 4-byte boundaries, as the stored block has them.
#pragma pack(push, 4)
struct VideoFileRecord {
    std::int32_t state;         // 0
    char path[kPathChars];      // 4
    // What the file opener learnt of the file (260 to 371).
    std::int32_t hasVideo;      // 260
    std::int32_t isDv;          // 264
    std::int32_t dvType1;       // 268: interleaved
    std::uint32_t fourCC;       // 272
    double frameRate;           // 276: 0.0 for a still image
    double duration;            // 284: seconds
    std::int32_t totalFrames;   // 292
    std::int32_t seeksByFrame;  // 296
    std::int32_t nativeWidth;   // 300
    std::int32_t nativeHeight;
    std::int32_t hasAudio;      // 308
    std::int32_t audioRate;     // 312
    std::int32_t audioBits;
    std::int32_t audioChannels;
    std::int32_t audioBlockAlign;  // 324
    // Ids of the open file's objects in the media side table, 0 when closed.
    std::uint32_t graph;          // 328
    std::uint32_t mediaStream;
    std::uint32_t streamSurface;
    std::uint32_t streamSample;   // 340
    std::int32_t renderedWidth;   // 344
    std::int32_t renderedHeight;
    std::uint32_t grabber;        // 352
    std::uint32_t encoderSource;
    std::uint32_t encoderSink;
    std::uint32_t stillFrame;     // 364: still image: its DV-encoded frame
    std::int32_t stillFrameBytes; // 368
    std::int32_t reserved[5];     // 372: -1
};
#pragma pack(pop)
static_assert(sizeof(VideoFileRecord) == 392);
static_assert(offsetof(VideoFileRecord, hasVideo) == 260);
static_assert(offsetof(VideoFileRecord, frameRate) == 276);
static_assert(offsetof(VideoFileRecord, duration) == 284);
static_assert(offsetof(VideoFileRecord, totalFrames) == 292);
static_assert(offsetof(VideoFileRecord, audioBlockAlign) == 324);
static_assert(offsetof(VideoFileRecord, graph) == 328);
static_assert(offsetof(VideoFileRecord, renderedWidth) == 344);
static_assert(offsetof(VideoFileRecord, grabber) == 352);
static_assert(offsetof(VideoFileRecord, stillFrameBytes) == 368);
static_assert(offsetof(VideoFileRecord, reserved) == 372);

struct VideoClipRecord {
    std::int32_t state;             // 0
    char name[kClipNameChars];      // 4: at most 127 characters
    std::int32_t inFrame;           // 132: file frames
    std::int32_t outFrame;          // 136: inclusive
    std::int32_t fileIndex;         // 140: -3 unknown
    std::int32_t word36;            // 144: -1
    std::int32_t placedFrame;       // 148: where the clip was first placed, or -1
    std::int32_t reserved[10];      // 152: -1
};
static_assert(sizeof(VideoClipRecord) == 192);
static_assert(offsetof(VideoClipRecord, inFrame) == 132);
static_assert(offsetof(VideoClipRecord, fileIndex) == 140);
static_assert(offsetof(VideoClipRecord, placedFrame) == 148);

struct VideoSeqEntry {
    std::int32_t state;       // 0: 12 used, -1 end; entries are packed
    std::int32_t clip;        // 4
    std::int32_t start;       // 8: timeline frames, inclusive
    std::int32_t end;         // 12: exclusive
    std::int32_t selection;   // 16: 0, 1; 2 and 3 only inside a move
    std::int32_t word5;       // 20
    std::int32_t word6;       // 24: the edit frame of an entry made from marks
    std::int32_t word7;       // 28
    double speed;             // 32
    std::int32_t reserved[8]; // 40: -1
};
static_assert(sizeof(VideoSeqEntry) == 72);
static_assert(offsetof(VideoSeqEntry, selection) == 16);
static_assert(offsetof(VideoSeqEntry, speed) == 32);
static_assert(offsetof(VideoSeqEntry, reserved) == 40);

// Table kinds of GrowDataTable.
inline constexpr std::int32_t kTableFiles = 10;
inline constexpr std::int32_t kTableClips = 11;
inline constexpr std::int32_t kTableSeq = 12;

extern std::vector<VideoFileRecord> fileTable;  // its size is the capacity
extern std::int32_t fileCount;
extern std::vector<VideoClipRecord> clipTable;
extern std::int32_t clipCount;
extern std::int32_t nextClipNumber;
extern std::vector<VideoSeqEntry> layerTables[kLayerCount];
extern std::int32_t layerCounts[kLayerCount];
// The working set is the current layer's table and count.
extern std::int32_t currentLayer;
inline std::vector<VideoSeqEntry>& seqTable() { return layerTables[currentLayer]; }
inline std::int32_t& seqCount() { return layerCounts[currentLayer]; }
// The seek finds the entry under the position again before its next seek.
extern std::int32_t entryLookupStale;

std::int32_t AllocDataTables();
void FreeDataTables();
void WipeDataTables();
// 0, or 1 with the table as it was.
std::int32_t GrowDataTable(std::int32_t kind, std::int32_t needed, std::int32_t layer = -1);
// Records filled with 0xFF, so every word reads -1.
void WipeRecord(void* record, std::size_t bytes);
// The index of the first end record of a table (its capacity when it has none).
std::int32_t EndIndexOfFiles();
std::int32_t EndIndexOfClips();
void RecountFiles();
void RecountClips();

// The part of a path after its last backslash or colon.
std::string FileNameOf(const std::string& path);
// Bounded copies into fixed text fields; the field always ends with a NUL.
void CopyText(char* field, std::size_t fieldBytes, const std::string& text);
std::string TextOf(const char* field, std::size_t fieldBytes);

// Files.
std::int32_t FindOrAddFile(const std::string& path);
void RepathAllFiles(const std::string& folder);
std::int32_t FileIsUnused(std::int32_t fileIndex);

// Clips.
struct ClipDescription {
    std::int32_t index = -1;
    std::string name;
    std::int32_t inFrame = 0;
    std::int32_t outFrame = 0;
    std::int32_t fileIndex = kFileUnknown;
    std::int32_t word36 = -1;
    std::int32_t placedFrame = -1;
    double fileRate = 0.0;         // frame rate of the clip's file (0 still)
    std::int32_t fileTotalFrames = 0;
};
std::int32_t StoreClip(ClipDescription& clip);
std::int32_t LoadClipQuery(std::int32_t index, ClipDescription& clip);
bool ClipNameExists(const std::string& name);
// "[file name]", with " {%03u}" when taken; a given name likewise.
std::string NameClipFromFile(const std::string& path, const std::string& given);
// The " | #%.3u" rule of copied clips.
std::string NameCopiedClip(const std::string& name);
std::int32_t MakeClipUnique(std::int32_t clip, std::int32_t entry, std::int32_t& newClip);
std::int32_t AddClipFromFile(const std::string& path, const char* name, std::int32_t inFrame, std::int32_t outFrame,
                             std::int32_t timelineFrame, std::int32_t* outIndex, std::int32_t placement);
std::int32_t AddClipForMerge(const std::string& path, const char* name, std::int32_t inFrame, std::int32_t outFrame,
                             std::int32_t timelineFrame, std::int32_t* outIndex, std::int32_t placement);
std::int32_t CreateClipFromMarks(std::int32_t mode);
void RenameClip(std::int32_t clip);
void DeleteClip(std::int32_t clip, std::int32_t pullMode);
void DeleteClips(std::int32_t clip, std::int32_t pullMode);
void DeleteUnusedClips();
std::int32_t CountUnusedClips();
bool ClipIsUnused(std::int32_t clip);
// Uses of a clip over all layers, counting up to limit.
std::int32_t CountClipUses(std::int32_t clip, std::int32_t limit);

// Queries of commands 219 and 220.
void GetFileQuery(VideoFileQuery& query);
void SetFileQueryPath(const VideoFileQuery& query);

// The file-information text of the entry under the position (or the edit file).
std::string FileInfoText(const VideoFileRecord& file);
void ShowFileInfo();
// The AVI stamp; the file is picked in the Open dialog.
std::int32_t StampAviFrameRate();
// The stamp's work on an opened file: 0 when a new rate was written.
std::int32_t StampAviFile(const std::string& path);

}  // namespace ocellar
