// Listing one folder by a name pattern: "C:\Audio\*.wav" gives every name in
// C:\Audio that the pattern matches, without regard to case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/types.h"
#include "platform/fs/file.h"

namespace plat {

inline constexpr FindH kInvalidFind = 0xFFFFFFFFu;

struct FindData {
    FileInfo info;
    std::string name;  // the name on disk, without its folder
};

// '*' matches any run of characters, '?' exactly one; letters match either
// case. As the program's patterns expect, a pattern ending in ".*" also
// matches a name without a dot ("*.*" matches every name).
bool matchesNamePattern(std::string_view name, std::string_view pattern);

// Starts a listing and gives its first name. The folder's "." and ".." come
// first when the pattern matches them (never at a drive root); the other
// names follow sorted without regard to case. The listing is taken at this
// call. kInvalidFind with kErrorFileNotFound when nothing matches,
// kErrorPathNotFound when the folder is missing.
FindH findFirstFile(std::string_view pattern, FindData& data);

// The next name; false with kErrorNoMoreFiles after the last.
bool findNextFile(FindH find, FindData& data);

bool findClose(FindH find);

}  // namespace plat
