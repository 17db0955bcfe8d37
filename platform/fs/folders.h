// Folders in program form: the current folder that relative paths join, the
// executable's folder, and making and removing folders.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

inline constexpr std::uint32_t kErrorDirectory = 267;  // names a file where a folder was wanted

// The current folder, ending with a backslash. It starts as the process's
// working folder in program form ("" when no drive covers it, and then
// relative paths fail) and the layer keeps it from then on.
std::string currentFolder();

// Makes an existing folder current; the process's working folder follows so
// that outside libraries see the same. False with kErrorPathNotFound /
// kErrorFileNotFound when it is missing, kErrorDirectory when it is a file.
bool setCurrentFolder(std::string_view programPath);

// The folder of the running executable, ending with a backslash.
std::string executableFolder();
// Tests run the program from a folder of their own, so files it writes beside
// itself (the default preferences) reach no other test process. Empty undoes it.
void setExecutableFolderForTest(std::string_view programPath);

// Makes one folder; its parent must exist (kErrorPathNotFound otherwise),
// kErrorAlreadyExists when the name is taken.
bool createFolder(std::string_view programPath);

// Removes an empty folder (kErrorDirNotEmpty otherwise, kErrorDirectory for a
// file).
bool removeFolder(std::string_view programPath);

}  // namespace plat
