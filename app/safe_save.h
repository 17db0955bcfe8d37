// Saving a file without ever losing the good one: the new contents go to a
// temporary file in the same folder, reach the disk, and only then take the
// old file's name. A failure at any point leaves the old file as it was and
// removes the temporary one.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

inline constexpr std::int32_t kSaveDone = 0;
inline constexpr std::int32_t kSaveCreateFailed = 1;  // temporary file or final name refused
inline constexpr std::int32_t kSaveWriteFailed = 2;   // a write or the flush failed

// One save in progress. Begin, write any number of pieces, then Finish (or
// Abandon, which Finish does itself on failure).
struct ReplacingFile {
    plat::FileH file = plat::kInvalidFile;
    std::int32_t failed = 0;  // a write failed: Finish abandons
    char path[260] = {};
    char tempPath[260] = {};
};

std::int32_t BeginFileReplacing(ReplacingFile& save, const char* path);
std::int32_t WriteReplacing(ReplacingFile& save, const void* data, std::uint32_t count);
std::int32_t FinishFileReplacing(ReplacingFile& save);
void AbandonFileReplacing(ReplacingFile& save);

// What the temporary file's name adds to the saved file's name; it is this
// process's own.
const char* ReplacingTempSuffix();

// The whole save of one block.
std::int32_t WriteFileReplacing(const char* path, const void* data, std::uint32_t count);
