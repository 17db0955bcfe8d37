// The small helpers every subsystem shares: the parts of a drive-letter or
// network path in 260-character buffers, the drive-to-share mappings the
// stations use, character search, the raw memory fills and copies, the
// rounding of doubles with a tolerance, and the date-and-time texts of undo
// lines and take names. Every write stays inside its 260-character buffer.
#include "app/text_helpers.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include <strings.h>

#include "sync/stations.h"

namespace {

constexpr std::size_t kPathChars = 260;

std::size_t boundedLength(const char* text) { return strnlen(text, kPathChars - 1); }

// Index of the last of the characters at position 1 or later, or 0 for none
// (position 0 never counts: a lone leading backslash is not a folder).
std::size_t lastSeparatorAfterFirst(const char* path, std::size_t length, const char* separators) {
    std::size_t found = 0;
    for (std::size_t i = 1; i < length; ++i) {
        if (std::strchr(separators, path[i]) != nullptr) found = i;
    }
    return found;
}

bool isDrivePath(const char* path) {
    return std::isalpha(static_cast<unsigned char>(path[0])) != 0 && path[1] == ':' && path[2] == '\\';
}

// Length of the root part of a path ("C:\" or "\\computer\share\"), 0 when a
// network path has fewer than four backslashes.
std::size_t rootLength(const char* path) {
    if (path[0] != '\\') return strnlen(path, 3);
    int backslashes = 0;
    for (std::size_t i = 0; i < kPathChars && path[i] != '\0'; ++i) {
        if (path[i] == '\\' && ++backslashes == 4) return i + 1;
    }
    return 0;
}

// Writes the text into a path buffer only when it fits whole; a path that
// would be cut keeps its old value.
void replacePath(char* path, const char* text) {
    std::size_t n = std::strlen(text);
    if (n >= kPathChars) return;
    std::memcpy(path, text, n + 1);
}

}  // namespace

void AppendBackslash(char* path) {
    std::size_t n = boundedLength(path);
    if (n == 0 || path[n - 1] == '\\' || n + 1 >= kPathChars) return;
    path[n] = '\\';
    path[n + 1] = '\0';
}

void CopyPath(char* out, const char* path) {
    const std::size_t n = boundedLength(path);
    std::memmove(out, path, n);
    out[n] = '\0';
}

bool JoinPath(char* out, const char* folder, const char* name) {
    const std::size_t a = strnlen(folder, kPathChars);
    const std::size_t b = strnlen(name, kPathChars);
    if (a + b >= kPathChars) {
        out[0] = '\0';
        return false;
    }
    std::memmove(out, folder, a);
    std::memmove(out + a, name, b);
    out[a + b] = '\0';
    return true;
}

void SplitFolderAndName(const char* path, char* folder, char* name) {
    char whole[kPathChars];
    CopyPath(whole, path);
    char* cut = std::strrchr(whole, '\\');
    CopyPath(name, cut != nullptr ? cut + 1 : whole);
    if (cut == nullptr) return;
    *cut = '\0';
    CopyPath(folder, whole);
}

void StripFileName(char* path) {
    std::size_t n = boundedLength(path);
    if (n == 0) {
        std::strcpy(path, "C:\\");
        return;
    }
    std::size_t cut = lastSeparatorAfterFirst(path, n, "\\");
    if (cut != 0) {
        path[cut + 1] = '\0';
        return;
    }
    path[n] = '\0';
    AppendBackslash(path);
}

void GetFileNamePart(const char* path, char* out) {
    std::size_t n = boundedLength(path);
    std::size_t cut = lastSeparatorAfterFirst(path, n, "\\:");
    std::size_t start = cut != 0 ? cut + 1 : 0;
    std::memcpy(out, path + start, n - start);
    out[n - start] = '\0';
}

void GetDriveRoot(const char* path, char* out) {
    std::size_t n = rootLength(path);
    std::memcpy(out, path, n);
    out[n] = '\0';
}

void GetPathAfterRoot(const char* path, char* out) {
    std::size_t root = rootLength(path);
    out[0] = '\0';
    if (root == 0) return;
    std::size_t n = boundedLength(path);
    if (root >= n) return;
    std::memcpy(out, path + root, n - root);
    out[n - root] = '\0';
}

void MapDriveToNetworkPath(char* path) {
    if (!isDrivePath(path)) return;
    int drive = std::toupper(static_cast<unsigned char>(path[0])) - 'A';
    char mapped[kPathChars + 128];
    std::snprintf(mapped, sizeof mapped, "\\\\%s\\%s\\%s", stationComputerName, stationShareNames[drive],
                  path + 3);
    replacePath(path, mapped);
}

void MapRootToHostPath(char* path) {
    if (!isDrivePath(path)) return;
    char mapped[kPathChars * 2 + 1];
    std::snprintf(mapped, sizeof mapped, "%s%s", hostDriveRoot, path + 3);
    replacePath(path, mapped);
}

// A share that no drive of ours carries leaves the path as it is: a wrong
// drive letter would name somebody else's file.
void MapNetworkPathToDrive(char* path) {
    if (path[0] != '\\' || path[1] != '\\') return;
    const char* computerEnd = std::strchr(path + 2, '\\');
    if (computerEnd == nullptr) return;
    const char* share = computerEnd + 1;
    const char* shareEnd = std::strchr(share, '\\');
    std::size_t shareLength = shareEnd != nullptr ? std::size_t(shareEnd - share) : std::strlen(share);
    const char* rest = shareEnd != nullptr ? shareEnd + 1 : "";
    for (int drive = 0; drive < 26; ++drive) {
        const char* name = stationShareNames[drive];
        if (name[0] == '\0' || std::strlen(name) != shareLength) continue;
        if (strncasecmp(name, share, shareLength) != 0) continue;
        char mapped[kPathChars + 4];
        char root[4] = {static_cast<char>('A' + drive), ':', '\\', '\0'};
        std::snprintf(mapped, sizeof mapped, "%s%s", root, rest);
        replacePath(path, mapped);
        return;
    }
}

const char* FindChar(const char* text, char character) {
    const char* p = text;
    while (*p != '\0' && *p != character) ++p;
    return p;
}

const char* FindLastChar(const char* text, char character) {
    if (character == '\0') return nullptr;
    return std::strrchr(text, character);
}

void SanitizeFileName(char* text) {
    static constexpr char kRefused[] = "\"*/:<>?\\|";
    for (std::size_t i = 0; i < 512 && text[i] != '\0'; ++i) {
        if (std::strchr(kRefused, text[i]) != nullptr) text[i] = '-';
    }
}

namespace {

constexpr const char* kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

int inRange(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

}  // namespace

// The names are English whatever the machine's locale, so undo lines and take
// names read the same on every station.
void FormatDateTimeOf(char* text, std::int32_t form, const std::tm& when) {
    int day = inRange(when.tm_wday, 0, 6);
    int month = inRange(when.tm_mon, 0, 11);
    int hour = inRange(when.tm_hour, 0, 23);
    char date[32];
    char time[32];
    if (form != 0) {
        std::snprintf(date, sizeof date, "%02d%02d%02d-", month + 1, inRange(when.tm_mday, 1, 31),
                      ((when.tm_year % 100) + 100) % 100);
        std::snprintf(time, sizeof time, "%02d%02d%02d", hour, inRange(when.tm_min, 0, 59),
                      inRange(when.tm_sec, 0, 60));
    } else {
        int hour12 = hour % 12 == 0 ? 12 : hour % 12;
        std::snprintf(date, sizeof date, "%s-%s %02d %04d - ", kDayNames[day], kMonthNames[month],
                      inRange(when.tm_mday, 1, 31), inRange(when.tm_year + 1900, 0, 9999));
        std::snprintf(time, sizeof time, "%02d:%02d:%02d %s", hour12, inRange(when.tm_min, 0, 59),
                      inRange(when.tm_sec, 0, 60), hour < 12 ? "AM" : "PM");
    }
    std::string joined = std::string(date) + time;
    std::snprintf(text, 32, "%s", joined.c_str());
}

void FormatDateTime(char* text, std::int32_t form) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) local = std::tm{};
    FormatDateTimeOf(text, form, local);
}

namespace {

// Round to the nearest integer, ties to even, whatever the floating-point
// mode; saturated to the 32-bit range so no conversion is undefined.
double nearestEven(double x) {
    double f = std::floor(x);
    double d = x - f;
    if (d > 0.5) return f + 1;
    if (d < 0.5) return f;
    return std::fmod(f, 2.0) == 0.0 ? f : f + 1;
}

std::int32_t saturate(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<std::int32_t>(v);
}

}  // namespace

std::int32_t FloorWithTolerance(double x) {
    double n = nearestEven(x);
    if (x + 1e-9 < n) n -= 1;
    return saturate(n);
}

std::int32_t RoundToNearest(double x) {
    std::int32_t f = FloorWithTolerance(x);
    if (f == 2147483647) return f;
    return x - f >= 0.5 ? f + 1 : f;
}

// Callers move rows inside one array towards lower addresses with this, so
// it must be a true move.
void CopyBytes(void* dest, const void* src, std::uint32_t count) {
    if (count != 0) std::memmove(dest, src, count);
}

void CopyBytesForward(void* dest, const void* src, std::uint32_t count) { CopyBytes(dest, src, count); }

void CopyBytesBackward(void* dest, const void* src, std::uint32_t count) {
    auto* d = static_cast<std::uint8_t*>(dest);
    const auto* s = static_cast<const std::uint8_t*>(src);
    for (std::uint32_t i = count; i > 0; --i) d[i - 1] = s[i - 1];
}

void CopyDwords(void* dest, const void* src, std::uint32_t bytes) { CopyBytes(dest, src, bytes / 4 * 4); }

void FillBytes(void* dest, std::uint32_t value, std::uint32_t count) {
    if (count != 0) std::memset(dest, static_cast<int>(value & 0xFF), count);
}

void FillDwords(void* dest, std::uint32_t value, std::uint32_t bytes) {
    auto* d = static_cast<std::uint8_t*>(dest);
    for (std::uint32_t i = 0; i + 4 <= bytes; i += 4) std::memcpy(d + i, &value, 4);
}

std::uint32_t LoadDword(const void* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void StoreDword(void* p, std::uint32_t value) { std::memcpy(p, &value, 4); }
