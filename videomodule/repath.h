// Re-path of missing files while a session's file table is reopened: the same
// path on the session's drive (or the host's, on a remote station), folders
// browsed to earlier in the same reload, then a browse for the folder.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/types.h"

namespace ocellar {

inline constexpr std::size_t kRepathSlots = 10;
inline constexpr std::size_t kRepathPathChars = 260;
extern std::string repathFolders[kRepathSlots];
extern std::int32_t repathNoticePending;

// The root of a path ("D:\", or a network path up to its fourth backslash).
std::string PathRoot(const std::string& path);
void PrepareRepath();
// 1 with a new path to try in path, 0 when the file stays missing.
std::int32_t RepathMissingFile(std::string& path, std::int32_t& attempt, plat::WindowH owner);

}  // namespace ocellar
