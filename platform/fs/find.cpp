// Listings are read whole at findFirstFile, matched, sorted and kept behind the
// handle, so a folder changing meanwhile cannot upset a listing in progress.
#include "platform/fs/find.h"

#include "platform/base/errors.h"
#include "platform/base/handles.h"
#include "platform/fs/fs_internal.h"
#include "platform/fs/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

namespace plat {
namespace {

// Turns a wildcard path into a snapshot of matching names. findFirstFile splits the pattern after
// its last separator, maps the folder part to a host folder, filters the entries through
// matchesNamePattern and parks the sorted result in a Listing behind a Find handle. findNextFile
// then only steps that listing's cursor under its mutex, without going back to the disk, until
// findClose gives the handle up. Case is folded for ASCII letters alone, in matching and sorting
// alike.
char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

struct Listing : HandleObject {
    std::mutex lock;
    std::vector<FindData> entries;
    // Index of the entry findNextFile hands out next; it starts at 1 for callers because
    // findFirstFile gives out entry 0 itself.
    std::size_t next = 0;
};

bool lessNoCase(const std::string& a, const std::string& b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(upper(a[i]));
        unsigned char y = static_cast<unsigned char>(upper(b[i]));
        if (x != y) return x < y;
    }
    // Names equal but for case fall back to byte order, so "A.wav" sorts before "a.wav" whatever
    // order readdir gave.
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

}  // namespace

bool matchesNamePattern(std::string_view name, std::string_view pattern) {
    // Greedy match with one backtrack point: the last '*' seen.
    std::size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || upper(pattern[p]) == upper(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            // Let the last '*' swallow one more character and retry. With "*.wav" on "a.b.wav" the
            // first dot matches, 'b' fails against 'w', and the star grows from "a" to "a." and
            // then "a.b", after which ".wav" fits.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    if (p == pattern.size()) return true;
    // The name ended where the pattern still asks for ".*": a name without an extension.
    return pattern.substr(p) == ".*" && name.find('.') == std::string_view::npos;
}

FindH findFirstFile(std::string_view pattern, FindData& data) {
    std::size_t cut = pattern.find_last_of("\\/");
    std::string_view namePattern = cut == std::string_view::npos ? pattern : pattern.substr(cut + 1);
    // "C:*.wav" has no separator, so the drive is peeled off here; the folder part "C:" then
    // resolves to the current folder when that is on C, else to the root of C.
    if (cut == std::string_view::npos && pattern.size() >= 2 && pattern[1] == ':') namePattern = pattern.substr(2);
    std::string folderPath(pattern.substr(0, pattern.size() - namePattern.size()));
    if (folderPath.empty()) folderPath.assign(1, '.');
    std::string folder;
    if (!hostPathFromProgramPath(folderPath, folder)) return kInvalidFind;
    if (namePattern.empty()) {
        setLastError(kErrorFileNotFound);
        return kInvalidFind;
    }
    std::string full;
    // A folded path of three characters is a bare root such as "C:\", also when it was written
    // "C:\Audio\..".
    bool atRoot = fullProgramPath(folderPath, full) && full.size() == 3;

    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        int err = errno;
        setLastError(err == ENOENT || err == ENOTDIR ? kErrorPathNotFound : errorFromErrno(err));
        return kInvalidFind;
    }
    auto listing = std::make_shared<Listing>();
    std::vector<FindData> dots;
    while (dirent* e = ::readdir(dir)) {
        std::string_view name(e->d_name);
        bool dot = name == "." || name == "..";
        if ((dot && atRoot) || !matchesNamePattern(name, namePattern)) continue;
        struct statx sx;
        // The first call follows symbolic links, so a link shows its target's size and times; the
        // second describes the link itself, which keeps a dangling link in the listing.
        if (::statx(::dirfd(dir), e->d_name, 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0 &&
            ::statx(::dirfd(dir), e->d_name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
            continue;  // gone since it was listed
        FindData d;
        d.name = name;
        fs_detail::fillInfo(sx, name, d.info);
        (dot ? dots : listing->entries).push_back(std::move(d));
    }
    ::closedir(dir);
    std::sort(listing->entries.begin(), listing->entries.end(),
              [](const FindData& a, const FindData& b) { return lessNoCase(a.name, b.name); });
    // Dots are sorted apart because a name like "!x" would otherwise come before them.
    std::sort(dots.begin(), dots.end(), [](const FindData& a, const FindData& b) { return a.name < b.name; });
    listing->entries.insert(listing->entries.begin(), dots.begin(), dots.end());
    if (listing->entries.empty()) {
        setLastError(kErrorFileNotFound);
        return kInvalidFind;
    }
    data = listing->entries[0];
    listing->next = 1;
    FindH h = allocHandle(HandleKind::Find, listing);
    if (h == kNoHandle) {
        setLastError(kErrorNotEnoughMemory);
        return kInvalidFind;
    }
    setLastError(kErrorSuccess);
    return h;
}

bool findNextFile(FindH find, FindData& data) {
    auto listing = lookupAs<Listing>(find, HandleKind::Find);
    if (!listing) {
        setLastError(kErrorInvalidHandle);
        return false;
    }
    std::lock_guard guard(listing->lock);
    if (listing->next >= listing->entries.size()) {
        setLastError(kErrorNoMoreFiles);
        return false;
    }
    data = listing->entries[listing->next++];
    return true;
}

bool findClose(FindH find) {
    // The kind is checked first so that a handle of another kind is refused rather than freed.
    if (handleKind(find) != HandleKind::Find || !freeHandle(find)) {
        setLastError(kErrorInvalidHandle);
        return false;
    }
    return true;
}

}  // namespace plat
