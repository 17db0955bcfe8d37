// The writers of every sound file the engine makes (Build Mix files, recorded
// takes, exported tracks): engine samples converted to the file's layout in
// one pass and written with one write, and for mix and take files the peak
// records of every 256 frames gathered and written to the peak file beside it.
#pragma once

#include <cstdint>

#include "platform/base/types.h"
#include "shared/stereo_frame.h"

inline constexpr std::int32_t kBlockWriterSlots = 40;
inline constexpr std::uint32_t kBlockWriterPeakBufferBytes = 65536;
inline constexpr std::uint32_t kBlockWriterPeakFlushBytes = 57344;
inline constexpr std::uint32_t kBlockWriterConvertBytes = 2097152;

// Build Mix uses slots 0-11 (one per output device pair), recording one per
// record meter. The owner opens both files and starts the slot; it fixes the
// sound file's header and closes both files afterwards.
struct BlockWriterSlot {
    std::int32_t outFormat = 0;  // SampleFormatCode
    plat::FileH outFile = 0;     // at the end of its data
    plat::FileH peakFile = 0;    // at its end
    std::uint8_t peakBuffer[kBlockWriterPeakBufferBytes];
    std::uint32_t peakBufferFill = 0;
    std::uint32_t peakBlockFramesLeft = 256;
    std::uint32_t peakAccumLeft = 0;  // mono layouts use only this one
    std::uint32_t peakAccumRight = 0;
};
extern BlockWriterSlot blockWriters[kBlockWriterSlots];

// A fresh slot: empty peak buffer, a new 256-frame block. framesDone frames of
// the current block are already in the file, their peaks given as seeds.
void StartBlockWriter(std::int32_t slot, plat::FileH outFile, plat::FileH peakFile, std::int32_t outFormat,
                      std::uint32_t framesDone = 0, std::uint32_t seedLeft = 0, std::uint32_t seedRight = 0);
// Bytes of one stored frame, 0 for a layout the writers cannot write
// (8-bit, float, big-endian).
std::uint32_t BlockWriterFrameBytes(std::int32_t outFormat);

// Build Mix: bytes / 8 frames; mono layouts store (left >> 1) + (right >> 1)
// and peak the larger channel. A 0-byte call writes no audio but still
// flushes the peak records when final is set. Bytes written, or -1.
std::int32_t WriteBuildMixFrames(std::int32_t slot, const StereoFrame* frames, std::uint32_t bytes,
                                 std::int32_t final);
// The peak half of it: the written bytes of a flush, 0, or -1.
std::int32_t AccumulateBuildMixPeaks(std::int32_t slot, const StereoFrame* frames, std::uint32_t bytes,
                                     std::int32_t final);

// Takes: stereo layouts take StereoFrames, mono layouts single 32-bit samples
// (4 bytes each) stored as they are; peaks over the samples given.
std::int32_t WriteTakeFrames(std::int32_t slot, const void* data, std::uint32_t bytes, std::int32_t flush);
std::int32_t AccumulateTakePeaks(std::int32_t slot, const void* data, std::uint32_t bytes, std::int32_t flush);

// Export: as Build Mix, without peaks. Bytes written, or -1.
std::int32_t WriteExportFrames(std::int32_t slot, const StereoFrame* frames, std::uint32_t bytes);
