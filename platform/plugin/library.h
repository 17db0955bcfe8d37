// Shared libraries loaded at run time: effect modules, the video module and
// plug-ins. The program names them as it always did, "X.dll" in a program
// path; the ".so" of the same name in the same folder is what loads, found as
// the file layer finds any name, without regard to case. A library may export
// an entry (kLibraryEntryName) that is told when it is attached and detached.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/types.h"

namespace plat {

// Reasons passed to a library's entry.
inline constexpr std::uint32_t kLibraryDetach = 0;
inline constexpr std::uint32_t kLibraryAttach = 1;

// The entry's export name and shape; an attach answered with 0 refuses the load.
inline constexpr char kLibraryEntryName[] = "ZvLibraryEntry";
using LibraryEntry = int (*)(LibraryH library, std::uint32_t reason, void* reserved);

// Failures, in the last-error word.
inline constexpr std::uint32_t kErrorModuleNotFound = 126;
inline constexpr std::uint32_t kErrorProcNotFound = 127;
inline constexpr std::uint32_t kErrorBadExeFormat = 193;
inline constexpr std::uint32_t kErrorDllInitFailed = 1114;

// fileName is a program path ("C:\Fx\Echo.dll"), an absolute Linux path, or a
// name relative to the program's folder. Loading a loaded library again counts
// it and returns the same handle; the entry sees one attach. 0 on failure.
LibraryH loadLibrary(std::string_view fileName);

// An export of the library itself (never one of a library it depends on);
// null with kErrorProcNotFound when it has none of that name.
void* findExport(LibraryH library, std::string_view name);

// Undoes one load; the last one detaches and unloads the library.
bool freeLibrary(LibraryH library);

// The program path of a loaded library's file (what it was loaded from), ""
// for a handle that is not a library.
std::string libraryFileName(LibraryH library);

// What the system said about the last failed load on this thread.
std::string libraryLoadError();

}  // namespace plat
