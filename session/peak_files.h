// Peak-data files: for every 256 frames of a sound file the largest magnitude
// of each channel, stored in the sound file's own sample layout so that one
// peak frame has the size of one audio frame. The views draw waveforms from
// them instead of the audio; recording, Build Mix, region copies and the pencil
// edit keep them up to date through the reducer slots.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

// Slot 0 serves the peak build, region copies and the pencil edit; recording
// and Build Mix keep one slot per file they write.
inline constexpr std::int32_t kPeakReducerSlots = 40;
inline constexpr std::uint32_t kPeakReducerBufferBytes = 65536;
inline constexpr std::uint32_t kPeakFrames = 256;  // audio frames per peak frame

struct PeakReducerSlot {
    std::int32_t framesLeft = 256;  // frames still missing in the current block
    std::uint32_t peakLeft = 0;     // left or only channel
    std::uint32_t peakRight = 0;
    std::uint8_t* buffer = nullptr;  // peak frames not yet written
    std::uint32_t bufferFill = 0;
    plat::FileH destination = 0;
    std::int32_t formatCode = 0;
};
extern PeakReducerSlot peakReducers[kPeakReducerSlots];

// Starts a slot on a peak file: a fresh block unless framesDone says how many
// frames of the current block the file already holds.
void StartPeakReducer(std::int32_t slot, plat::FileH destination, std::int32_t formatCode,
                      std::uint32_t framesDone);
// Reduces whole frames of audio, then writes the buffered peak frames when
// final is non-zero or enough have gathered; -1 for a layout it does not
// reduce (nothing changes) or a failed write (the buffer is kept).
std::int32_t ReducePeakBlock(std::int32_t slot, const std::uint8_t* data, std::uint32_t byteCount,
                             std::int32_t final);
// Bytes of a peak frame for the layout, 0 for one that is not reduced.
std::uint32_t PeakFrameBytes(std::int32_t formatCode);

// The peak path beside a sound file (260 characters): the extension of the
// file name keeps its first letter and gets "pd"; a name without one gets
// ".pd". False when the result would be the sound file itself.
bool MakePeakPath(const char* soundPath, char* peakPath);
// The peak file's name inside the peak folder; false when none is set or the
// path would not fit.
bool PeakFolderPath(const char* peakPath, char* out);
// 0 when the peak file of the sound file open in the SoundFile view is open
// for reading (kept in sfView); 1 after "Trouble Building Peak Data File!".
std::int32_t OpenPeakDataFile(const char* soundPath, std::int32_t rebuild);
// Builds from the SoundFile view's open file; the finished file open for
// reading, or 0 (no file is left behind). peakPath becomes the peak folder's
// path when the file was made there.
plat::FileH BuildPeakDataFile(char* peakPath);

// The Esc poll of long file operations; tests hand in their own.
extern std::int32_t (*pollUserAbort)();
