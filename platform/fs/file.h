// Files behind handles, and the operations on names: delete, move, copy,
// attributes and times. Names are program paths (paths.h). Every routine
// returns its failure value with the reason in the last error; a failed write
// is always reported, never taken as done.
//
// Share modes are kept among the handles of this process: an open whose access
// the earlier handles do not share, or whose share mode refuses their access,
// fails with kErrorSharingViolation, and so do a delete, move or copy that
// would disturb an open handle. Other processes are not consulted.
// A name whose read-only attribute is set refuses writing and deleting for
// every user, root included, as the program expects.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/base/types.h"

namespace plat {

// Access.
inline constexpr std::uint32_t kGenericRead = 0x80000000u;
inline constexpr std::uint32_t kGenericWrite = 0x40000000u;

// Share modes: what later opens of the same file may do meanwhile.
inline constexpr std::uint32_t kShareNone = 0;
inline constexpr std::uint32_t kShareRead = 1;
inline constexpr std::uint32_t kShareWrite = 2;
inline constexpr std::uint32_t kShareDelete = 4;  // delete and move

// Dispositions.
inline constexpr std::uint32_t kCreateNew = 1;         // fails with kErrorFileExists when present
inline constexpr std::uint32_t kCreateAlways = 2;      // empties a present file
inline constexpr std::uint32_t kOpenExisting = 3;
inline constexpr std::uint32_t kOpenAlways = 4;        // creates when absent, never empties
inline constexpr std::uint32_t kTruncateExisting = 5;  // must be present; needs write access

// Attribute bits, as names report them and as createFile takes them.
inline constexpr std::uint32_t kFileAttributeReadOnly = 0x01;
inline constexpr std::uint32_t kFileAttributeHidden = 0x02;
inline constexpr std::uint32_t kFileAttributeDirectory = 0x10;
inline constexpr std::uint32_t kFileAttributeArchive = 0x20;
inline constexpr std::uint32_t kFileAttributeNormal = 0x80;
inline constexpr std::uint32_t kInvalidFileAttributes = 0xFFFFFFFFu;

// Flags, or'ed with the attributes.
inline constexpr std::uint32_t kFileFlagWriteThrough = 0x80000000u;  // each write reaches the disk before it returns
inline constexpr std::uint32_t kFileFlagNoBuffering = 0x20000000u;   // read data is not kept in the system cache

// Seek origins.
inline constexpr std::uint32_t kFileBegin = 0;
inline constexpr std::uint32_t kFileCurrent = 1;
inline constexpr std::uint32_t kFileEnd = 2;

// Move flags.
inline constexpr std::uint32_t kMoveReplaceExisting = 0x1;  // a file target is replaced in one step
inline constexpr std::uint32_t kMoveCopyAllowed = 0x2;   // across file systems: copy, then delete the source
inline constexpr std::uint32_t kMoveWriteThrough = 0x8;  // the copy is on disk before the source goes

inline constexpr std::uint32_t kErrorNotSameDevice = 17;

// Opens or creates a file; kInvalidFile on failure. kCreateAlways and
// kOpenAlways succeed on a present file with the last error kErrorAlreadyExists
// (kErrorSuccess when they created it). Only plain files open for reading and
// no folder opens at all (kErrorAccessDenied); the open never waits on a pipe.
// Close with closeHandle (handles.h).
FileH createFile(std::string_view path, std::uint32_t access, std::uint32_t shareMode, std::uint32_t disposition,
                 std::uint32_t flagsAndAttributes);

// A test hook: writes to the file at path (as createFile takes it) that would
// end past afterBytes stop there and fail as a full disk would. An empty path
// lifts it.
void failWritesPast(std::string_view path, std::uint64_t afterBytes);

// Reads up to `count` bytes at the file pointer and advances it; fewer only at
// the end of the file (0 there, still success). `done` may be null.
bool readFile(FileH file, void* buffer, std::uint32_t count, std::uint32_t* done);

// Writes all `count` bytes at the file pointer and advances it. A failure
// (kErrorDiskFull, kErrorWriteFault, ...) leaves in `done` what was written.
bool writeFile(FileH file, const void* buffer, std::uint32_t count, std::uint32_t* done);

// Moves the file pointer; it may pass the end (a write there leaves a hole
// that reads as zeros) but not go below 0 (kErrorNegativeSeek).
bool setFilePointer(FileH file, std::int64_t distance, std::uint32_t origin, std::uint64_t* newPosition);

bool getFileSize(FileH file, std::uint64_t& size);

// Ends the file at the file pointer, growing or cutting it.
bool setEndOfFile(FileH file);

// Puts everything written so far on the disk.
bool flushFileBuffers(FileH file);

// Times are 100-ns units since 1601-01-01 UTC.
struct FileInfo {
    std::uint32_t attributes = 0;
    std::uint64_t creationTime = 0;  // the last write time where the disk keeps no birth time
    std::uint64_t lastAccessTime = 0;
    std::uint64_t lastWriteTime = 0;
    std::uint64_t size = 0;  // 0 for folders
};

bool getFileInfo(std::string_view path, FileInfo& info);
bool getFileInfo(FileH file, FileInfo& info);

// kInvalidFileAttributes when the name does not exist. Directory, Archive (a
// file), ReadOnly (no write permission for the owner) and Hidden (a name
// starting with "."); Normal for a file with none of the others but Archive
// is never reported, as files always carry Archive.
std::uint32_t getFileAttributes(std::string_view path);

// Only ReadOnly can change on this file system; the other bits are accepted
// and left as the name implies.
bool setFileAttributes(std::string_view path, std::uint32_t attributes);

// Deletes a file; a folder or a read-only file is kErrorAccessDenied.
bool deleteFile(std::string_view path);

// Moves or renames a file or folder. An existing target is kept
// (kErrorAlreadyExists) unless kMoveReplaceExisting is given and both are files:
// then the target is swapped for the source in one step, so a reader sees the old
// file or the new one, never a mixture; a read-only target or one open without
// delete sharing is refused. Across file systems only with kMoveCopyAllowed, and
// only for files (else kErrorNotSameDevice); the source is deleted after the
// copy is complete, so a failure leaves the source as it was.
bool moveFile(std::string_view from, std::string_view to, std::uint32_t flags);

// The name a save should replace: a symbolic link at the end of the path is
// followed, through a chain of links, to the name it points at (which need
// not exist yet), so replacing that name keeps the link. Any other path comes
// back as given. False for a path that cannot be mapped or a loop of links.
bool resolveFileLink(std::string_view path, std::string& resolved);

// Copies a file with its read-only attribute and last write time. An existing
// target is kErrorFileExists with failIfExists, else replaced only once the
// copy is complete, so a failed copy leaves the old target as it was.
bool copyFile(std::string_view from, std::string_view to, bool failIfExists);

}  // namespace plat
