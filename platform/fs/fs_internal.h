// Helpers shared by the files of the fs facility, not part of its interface.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plat::fs_detail {

// The last error for a failed call on `host` with errno `err`: a missing name
// is kErrorPathNotFound when its folder is missing too, kErrorFileNotFound
// when only the name is.
std::uint32_t errorForPath(const std::string& host, int err);

// Sets the last error for errno `err` on `host` and returns false.
bool failForPath(const std::string& host, int err);

// The folder part of a host path ("/a/b" -> "/a", "/a" -> "/").
std::string hostParent(std::string_view host);

}  // namespace plat::fs_detail
