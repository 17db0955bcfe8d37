// Helpers shared by the files of the fs facility, not part of its interface.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/fs/file.h"

namespace plat::fs_detail {

// The last error for a failed call on `host` with errno `err`: a missing name
// is kErrorPathNotFound when its folder is missing too, kErrorFileNotFound
// when only the name is.
std::uint32_t errorForPath(const std::string& host, int err);

// Sets the last error for errno `err` on `host` and returns false.
bool failForPath(const std::string& host, int err);

// The folder part of a host path ("/a/b" -> "/a", "/a" -> "/").
std::string hostParent(std::string_view host);

// Attributes, times and size of a name from its status; `name` (or its
// host path) tells whether it is hidden.
void fillInfo(const struct statx& sx, std::string_view name, FileInfo& info);

}  // namespace plat::fs_detail
