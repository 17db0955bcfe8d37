// The track sources: per input track a reader that walks the entries of its
// current layer, a second reader for an overlapping next entry, and the ring
// of decoded frames between the disk-stream thread (the producer) and the mix
// cycle (the consumer); the refill that keeps every ring ahead of the mix.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/sample_rate_converter.h"  // first: it sets the buffer header aside
#include "session/session_tables.h"

inline constexpr std::uint32_t kRefillThreshold = 1048576;
inline constexpr std::uint32_t kRefillChunkBytes = 98304;  // 12288 frames
inline constexpr std::uint32_t kUnderrunBytes = 32768;
inline constexpr std::uint32_t kReadBlockBytes = 524288;
inline constexpr std::uint32_t kReadAlignBytes = 65536;

// One stream of an entry: its file, read position, ramps and converter. The
// main and the overlap reader of a track are both of this kind.
struct SourceReader {
    plat::FileH fileHandle = kMissingFileHandle;  // -3: the file is missing, silence
    std::uint32_t dataOffset = 0;
    std::uint32_t dataBytes = 0;
    std::int32_t formatCode = 0;
    std::uint32_t frameBytes = 4;
    std::uint32_t fileRate = 0;
    std::uint32_t readStart = 0;     // file frame where reading starts
    std::int32_t entryFramesLeft = 0;
    // Edge of the buffered data relative to dataOffset: its end reading
    // forward, its start reading reversed. 64-bit so that it never wraps.
    std::int64_t filePos = 0;
    std::uint8_t* readBuffer = nullptr;  // 524288 bytes, page-aligned
    std::uint32_t readBufferPos = kReadBlockBytes;
    std::uint32_t readBufferValid = 0;  // bytes the last read returned
    std::int32_t readBufferStale = 1;
    const std::uint8_t* ramCache = nullptr;  // the region's cached audio, or null
    std::uint32_t ramBytes = 0;
    std::uint32_t ramSlot = 0;  // the reader count held on the cache slot
    std::int64_t ramPos = 0;
    std::int32_t reverse = 0;
    std::int32_t fadeInActive = 0;
    std::uint32_t fadeInStart = 0;
    std::int32_t fadeInGain = 0;  // Q20
    std::int32_t fadeInStep = 0;
    std::uint32_t fadeInInterval = 1;
    std::int32_t fadeOutActive = 0;
    std::uint32_t fadeOutStart = 0;
    std::int32_t fadeOutGain = 0;
    std::int32_t fadeOutStep = 0;
    std::uint32_t fadeOutInterval = 1;
    std::uint32_t framesQueued = 0;  // timeline position of the next frame out
    ResamplerState resampler;        // ratio 0: no conversion
};

// The ring itself (trackSourceRings[t].playRing), its offsets ringWritePos[t]
// (published by the disk side after the frames, release) and ringReadPos[t]
// (the mix side's), sourceEnded[t] and the reposition request
// sourceRepositionRequest[t] are the engine's published words; the rest of
// the track's reading state lives here.
struct TrackSource {
    const MtEntry* nextEntry = nullptr;
    std::uint32_t silenceFrames = 0;
    std::uint32_t sourcePosition = 0;
    std::uint32_t sourceStart = 0;
    std::uint32_t sourceEnd = 0;
    SourceReader main;
    std::int32_t overlapActive = 0;
    std::uint32_t overlapStart = 0;
    SourceReader overlap;
};
extern TrackSource trackSources[48];

// Tracks whose stream ran out of entries since they were positioned; the fill
// of the ring the refill examined last (-1 at the start of every refill).
extern std::atomic<std::int32_t> endedSourceCount;
extern std::atomic<std::int32_t> lastRingFill;

// The two load counters of the MultiTrack view as shown ("%02u"): the mix
// cycle's CPU load and how far the last ring examined is below the threshold.
// The position-display thread sets and draws them during play, the MultiTrack
// paint and the stop draw them on the interface thread, a remote takes the
// host's; all under timeDisplayLock.
extern std::int32_t cpuLoadShown;
extern std::int32_t sourceBufferShown;
extern char cpuLoadText[3];
extern char sourceBufferText[3];

// Frames of sound files that ended before their entries did (truncated
// files); they played as silence.
extern std::atomic<std::uint64_t> sourceMissingFrames;

// track -1 walks activePlayTracks; underrunCheck 1 lets a nearly empty ring
// stop the engine (reason 4).
void RefillSourceBuffers(std::int32_t track, std::int32_t underrunCheck);
// Bytes the mix side has still to take from the track's ring.
std::uint32_t TrackSourceRingFill(std::int32_t track);
// Writes frames at the track's write offset, wrapping, and publishes it.
void AppendToTrackRing(std::int32_t track, const StereoFrame* frames, std::uint32_t count);
