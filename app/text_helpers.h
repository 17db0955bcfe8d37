// Path, text, number and memory helpers shared by every subsystem. Paths are
// 260-character buffers in drive-letter form; folders end with a backslash.
#pragma once

#include <cstdint>
#include <ctime>

void AppendBackslash(char* path);
// Copies a path into a 260-character buffer, cut to the 259 characters it holds.
void CopyPath(char* out, const char* path);
// folder followed by name in a 260-character buffer. False when the whole
// would not fit: then out is empty, so a cut path never names another file.
bool JoinPath(char* out, const char* folder, const char* name);
// The name after the last backslash and the folder before it, without the
// backslash, each in 260 characters; a path without one is all name and
// leaves folder as it was.
void SplitFolderAndName(const char* path, char* folder, char* name);
// Cuts the path to its folder in place; an empty path becomes "C:\".
void StripFileName(char* path);
void GetFileNamePart(const char* path, char* out);
// Pointer to the first occurrence, or to the terminating zero.
const char* FindChar(const char* text, char character);
// Null when the character does not occur.
const char* FindLastChar(const char* text, char character);
// Characters a file name may not hold become "-"; only the first 512 are looked at.
void SanitizeFileName(char* text);
// Form 0 is the long form "Tue-Mar 04 2003 - 09:15:00 PM", any other the
// file-name form "030403-211500"; text holds at least 32 characters.
void FormatDateTime(char* text, std::int32_t form);
void FormatDateTimeOf(char* text, std::int32_t form, const std::tm& when);
// "C:" or "\computer\share"; empty for a network path without a share.
void GetDriveRoot(const char* path, char* out);
void GetPathAfterRoot(const char* path, char* out);
// A path that would not fit its 260 characters is left as it was.
void MapDriveToNetworkPath(char* path);
void MapNetworkPathToDrive(char* path);
void MapRootToHostPath(char* path);

// A value within 1e-9 below an integer counts as that integer.
std::int32_t FloorWithTolerance(double x);
std::int32_t RoundToNearest(double x);

void CopyBytes(void* dest, const void* src, std::uint32_t count);
void CopyBytesForward(void* dest, const void* src, std::uint32_t count);
// From the end backwards, for moves towards higher addresses within one array.
void CopyBytesBackward(void* dest, const void* src, std::uint32_t count);
void CopyDwords(void* dest, const void* src, std::uint32_t bytes);
void FillDwords(void* dest, std::uint32_t value, std::uint32_t bytes);
void FillBytes(void* dest, std::uint32_t value, std::uint32_t count);
std::uint32_t LoadDword(const void* p);
void StoreDword(void* p, std::uint32_t value);
