// Program paths and host paths. The program works with drive-letter paths
// ("Z:\home\ann\song.edl": backslashes, folders ending with a backslash, names
// compared without regard to case, at most 259 characters); the layer maps them
// onto the Linux tree through a drive table and finds a name on disk whose
// letter case differs from the one asked for.
//
// The drive table starts as Z: = "/". ZV_DRIVES="C=/home/x/c;D=/mnt/d" in the
// environment adds or replaces letters ("Z=" with no root removes one), read
// once at first use; setDriveMapping(s) change the table at run time.
//
// A program path is one of:
//   "C:\a\b", "C:/a/b"   absolute on drive C (either slash)
//   "C:a", "a\b", ".\a"  relative: joined to the current folder (folders.h)
//   "\a\b"               rooted: on the drive of the current folder
//   "\\server\share\x"   network: served from the Linux folder set for that
//                        share (setNetPathMappings), else kErrorBadNetPath
// "." and ".." fold textually and stop at the drive root ("Z:\..\tmp" is
// "Z:\tmp"). The full folded path must stay below kMaxPath characters; a longer
// one fails with kErrorFilenameTooLong, it is never cut short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// Longest program path plus its terminating zero, as the program's buffers hold.
inline constexpr std::size_t kMaxPath = 260;
inline constexpr std::uint32_t kErrorBadNetPath = 53;

// The Linux path for a program path. Every component that exists is matched
// on disk: as given when that name exists, else the entry of that folder whose
// name equals it without regard to case (the first in byte order when several
// do). Components that do not exist are kept as given, so a name being created
// keeps its letters under a folder found case-insensitively. A trailing
// separator is kept. False with the last error set (kErrorPathNotFound for an
// unmapped drive, an empty or malformed path or no current folder;
// kErrorFilenameTooLong, kErrorBadNetPath, kErrorInvalidName for a control
// character or one of <>"|*? in the path).
bool hostPathFromProgramPath(std::string_view programPath, std::string& hostPath);

// The program path for an absolute Linux path, by the drive whose root is the
// longest prefix of it, the first letter among equals ("/tmp/a/b.wav" is
// "Z:\tmp\a\b.wav"; "/" is "Z:\").
// Textual only: nothing is looked up on disk, "." and ".." fold, a trailing
// slash is kept. "" when no drive covers it, the path is relative, or a name in
// it holds a backslash (which a program path cannot spell).
std::string programPathFromHostPath(std::string_view hostPath);

// Maps a drive letter (either case) to an absolute Linux folder; an empty root
// removes the letter. False with kErrorInvalidParameter for a letter outside
// A-Z or a relative root.
bool setDriveMapping(char letter, std::string_view hostRoot);

// Applies a table text of the ZV_DRIVES form ("C=/home/x/c;D=/mnt/d;Y=").
// False with kErrorInvalidParameter when an entry is not LETTER=/absolute or
// LETTER= ; the good entries are applied all the same.
bool setDriveMappings(std::string_view spec);

// Serves network paths of a station's host from where its shares are mounted:
// "\\\\host\\AUDIO=/mnt/host-audio;\\\\host\\ROOT=/" (server and share without
// regard to case; an empty folder removes a share). False with
// kErrorInvalidParameter when an entry is not of that form; the good entries
// are applied all the same.
bool setNetPathMappings(std::string_view spec);

// The Linux root of a drive letter, "" when it has none.
std::string driveMapping(char letter);

// The Linux path of a shared library named in the program's terms: "X.dll"
// (any case of the extension) becomes "X.so" in the same folder, other names
// stay; then as hostPathFromProgramPath.
bool hostLibraryPath(std::string_view programPath, std::string& hostPath);

// The full program form of a path: drive, backslashes, "." and ".." folded,
// joined to the current folder when relative. False with the last error as
// hostPathFromProgramPath.
bool fullProgramPath(std::string_view programPath, std::string& fullPath);

// Names as the program compares them: ASCII letters without regard to case.
bool equalNoCase(std::string_view a, std::string_view b);

}  // namespace plat
