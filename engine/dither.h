// Dither: the noise tables of the dither data file "ZunVorkelData.dat", the
// load cache that keeps a table across runs, the per-device read offsets, and
// the stage that adds the noise to an output device's block.
#pragma once

#include <cstdint>

// 0 off, 1-3 the table types; copied from the session or build-mix setting
// when an engine run starts.
extern std::int32_t engineDitherType;

// The data file: a 512-byte directory of 64 {int32 offset, int32 length},
// entry k for type k + 1 (-1 offset: no table), then int16 noise tables.
inline constexpr std::uint32_t kDitherDirectoryBytes = 512;
inline constexpr std::uint32_t kDitherDirectoryEntries = 64;
inline constexpr std::uint32_t kDitherNoiseBytes = 131072;
// Tables at most this short could not hold the start offsets.
inline constexpr std::uint32_t kDitherShortestTableBytes = 4096;

// The noise buffer holds the directory while loading, then the table.
extern std::int16_t ditherNoise[kDitherNoiseBytes / 2];
extern std::uint32_t ditherTableBytes;  // the table end, from the buffer start
extern std::int32_t ditherLoadedType;   // -1 none or after a failure
extern std::int32_t ditherLoadedBits;   // -1 none or after a failure
extern std::int32_t ditherDisabled;     // the last load failed
// Per output device: byte offsets of the common, left and right noise.
struct DitherOffsets {
    std::uint32_t common;
    std::uint32_t left;
    std::uint32_t right;
};
extern DitherOffsets ditherOffsets[12];

// Before an engine run starts: loads the table when the type or resolution
// changed, and sets every device's start offsets.
void LoadDitherTable();
// Adds noise to the current strip block of output device 0-11.
void ApplyDither(std::int32_t device);
