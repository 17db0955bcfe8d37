// The skin container: our own file of named bitmaps, in place of a
// resource-only library. The built-in skin and every Shades file use it; the
// generator in assets/ writes it and the skin loader reads it. Reading is
// parsing only: a damaged file is refused whole, before anything is used.
// Entries whose bytes overlap, or bitmaps above kSkinContainerMaxPixels in
// all, make a container damaged.
//
// Layout, little-endian:
//   0   char[8]  magic "ZVSKIN\0\0"
//   8   uint32   version (1)
//   12  uint32   entry count (at most kSkinContainerMaxEntries)
//   16  entries of 64 bytes: char[48] name (NUL-padded, at least one NUL),
//       uint32 kind, uint32 offset, uint32 length, uint32 reserved (0)
//   the data of each entry at its offset: a BMP file image for a bitmap, the
//   face's name for a font face
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/types.h"

inline constexpr char kSkinContainerMagic[8] = {'Z', 'V', 'S', 'K', 'I', 'N', 0, 0};
inline constexpr std::uint32_t kSkinContainerVersion = 1;
inline constexpr std::uint32_t kSkinContainerMaxEntries = 4096;
inline constexpr std::size_t kSkinContainerHeaderBytes = 16;
inline constexpr std::size_t kSkinContainerEntryBytes = 64;
inline constexpr std::size_t kSkinNameBytes = 48;
// All bitmaps of one container together, far above any skin's need; more
// would only be a file built to exhaust memory.
inline constexpr std::uint64_t kSkinContainerMaxPixels = 64ull * 1000 * 1000;
inline constexpr std::uint32_t kSkinEntryBitmap = 1;
inline constexpr std::uint32_t kSkinEntryFace = 2;

struct SkinContainerEntry {
    std::string name;  // at most 47 characters
    std::uint32_t kind = kSkinEntryBitmap;
    std::vector<std::uint8_t> data;
};

// False when a name is too long or the whole would not fit 32-bit offsets.
bool EncodeSkinContainer(const std::vector<SkinContainerEntry>& entries, std::vector<std::uint8_t>& file);
// The entries of a container image; false (and nothing) for a damaged one.
bool DecodeSkinContainer(const std::uint8_t* data, std::size_t size, std::vector<SkinContainerEntry>& entries);

// Loaded containers, by handle (0 none). path is a program path.
using SkinLibraryH = std::uint32_t;
SkinLibraryH LoadSkinLibrary(const char* path);
void FreeSkinLibrary(SkinLibraryH library);
std::int32_t LoadedSkinLibraryCount();
// A bitmap of the library by name (compared without regard to case): a
// bottom-up DIB section with asDib, else a device bitmap; 0 when the library
// lacks it or its image is damaged.
plat::BitmapH LoadSkinBitmap(SkinLibraryH library, const char* name, bool asDib);
