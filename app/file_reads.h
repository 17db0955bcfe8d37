// Reading files through the file layer where a short read is a failure: a
// block of known size, or a whole file into memory.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/types.h"

// False on a failed read or one that ended early.
bool ReadExactly(plat::FileH file, void* into, std::uint32_t count);

inline constexpr std::int32_t kWholeFileRead = 0;
inline constexpr std::int32_t kWholeFileNotOpened = 1;
inline constexpr std::int32_t kWholeFileNotRead = 2;  // also larger than allowed
// The file's bytes, opened for reading with the share mode given; a file
// larger than `largest` bytes is not read.
std::int32_t ReadWholeFile(const char* path, std::uint32_t shareMode, std::uint64_t largest,
                           std::vector<std::uint8_t>& bytes);
