// Source sample fetch: the bytes of the entry a track source reads, from the
// region's memory cache or the sound file (forward or reversed), decoded into
// stereo frames, converted when the entry's rate ratio is not 1, ramped at its
// soft edges, with an overlapping next entry added, and appended to the ring.
#pragma once

#include <cstdint>

#include "engine/disk_read_ahead.h"

inline constexpr std::uint32_t kFetchReadBytes = 1048576;
inline constexpr std::uint32_t kFetchDecodeFrames = 131072;  // 1048576 bytes
inline constexpr std::uint32_t kFetchScratchFrames = 32768;  // 262144 bytes

// The shared work buffers are the engine's (sourceReadBuffer,
// sourceDecodeBuffer, overlapDecodeBuffer, resamplerScratch); one fetch at a
// time uses them (diskReadLock).

// Bytes per file frame of a playable format; 0 for every other code (the
// 8-bit codes among them), which is never played.
std::uint32_t DecodedFormatFrameBytes(std::int32_t formatCode);
// Decodes frames of formatCode; reversed, the last frame comes out first.
void DecodeSourceFrames(std::int32_t formatCode, const std::uint8_t* raw, std::uint32_t frames,
                        std::int32_t reverse, StereoFrame* out);

// Frames appended to the ring, 0 for 0 frames, -1 on a read failure or an
// unplayable format (then nothing changed).
std::int32_t FetchSourceFrames(std::int32_t track, std::uint32_t frames);
// The overlap reader's frames for exactly `frames` outputs, left in
// overlapDecodeBuffer; -1 on failure.
std::int32_t FetchOverlapFrames(std::int32_t track, std::uint32_t frames);
// Bytes, or -1. The overlap forms read through the overlap reader.
std::int32_t ReadSourceBytes(std::int32_t track, std::uint8_t* destination, std::uint32_t bytes);
std::int32_t ReadSourceFile(std::int32_t track, std::uint8_t* destination, std::uint32_t bytes);
std::int32_t ReadOverlapBytes(std::int32_t track, std::uint8_t* destination, std::uint32_t bytes);
std::int32_t ReadOverlapFile(std::int32_t track, std::uint8_t* destination, std::uint32_t bytes);
// The reader forms every one of the above is made of.
std::int32_t ReadReaderBytes(SourceReader& reader, std::uint8_t* destination, std::uint32_t bytes);
std::int32_t ReadReaderFile(SourceReader& reader, std::uint8_t* destination, std::uint32_t bytes);
