// The drive table and the two directions of path conversion. A program path is
// folded textually first (drive, "." and "..", length); only then is the disk
// consulted, and only where a name as given is missing, so the common case of a
// path in the right case costs one lstat.
#include "platform/fs/paths.h"

#include "platform/base/errors.h"
#include "platform/fs/folders.h"

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <mutex>
#include <vector>

namespace plat {
namespace {

// A network share served from a Linux folder: "\\\\host\\AUDIO" where the
// host's share is mounted.
struct NetRoot {
    std::string server, share, root;
};

struct DriveTable {
    std::mutex lock;
    std::array<std::string, 26> roots;  // "/" or "/a/b", never a trailing slash
    std::vector<NetRoot> shares;
    bool loaded = false;
};

char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
bool isLetter(char c) { return (upper(c) >= 'A' && upper(c) <= 'Z'); }

// Splits on '/', dropping empty parts and ".", and folding ".." without ever
// going above the first part.
std::vector<std::string_view> foldHostParts(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    return parts;
}

std::string joinHostParts(const std::vector<std::string_view>& parts) {
    std::string out;
    for (std::string_view p : parts) {
        out += '/';
        out += p;
    }
    return out.empty() ? "/" : out;
}

// A root as the table keeps it, or "" when it is not absolute.
std::string normalRoot(std::string_view root) {
    if (root.empty() || root[0] != '/') return {};
    return joinHostParts(foldHostParts(root));
}

// Hands each non-empty entry of a ';'-separated table text to apply, which
// says whether it was of the table's form; false when one was not.
template <class Apply>
bool forEachEntry(std::string_view spec, Apply apply) {
    bool allGood = true;
    while (!spec.empty()) {
        std::size_t end = spec.find(';');
        std::string_view entry = spec.substr(0, end);
        spec = end == std::string_view::npos ? std::string_view() : spec.substr(end + 1);
        if (!entry.empty() && !apply(entry)) allGood = false;
    }
    return allGood;
}

// Applies "C=/root;D=/other" to the table; false when an entry is not of
// that form (the others are applied all the same).
bool applyDriveSpec(DriveTable& t, std::string_view spec) {
    return forEachEntry(spec, [&t](std::string_view entry) {
        std::string root = entry.size() > 2 ? normalRoot(entry.substr(2)) : std::string();
        bool removes = entry.size() == 2;
        if (entry.size() < 2 || !isLetter(entry[0]) || entry[1] != '=' || (!removes && root.empty())) return false;
        t.roots[std::size_t(upper(entry[0]) - 'A')] = root;
        return true;
    });
}

// Applies "\\\\server\\share=/root;..." to the shares; an empty root removes
// one. False when an entry is not of that form (the others are applied).
bool applyNetSpec(DriveTable& t, std::string_view spec) {
    return forEachEntry(spec, [&t](std::string_view entry) {
        const std::size_t eq = entry.find('=');
        const std::string_view name = entry.substr(0, eq);
        const std::size_t split = name.size() > 2 ? name.find('\\', 2) : std::string_view::npos;
        const std::string root = eq == std::string_view::npos ? std::string() : normalRoot(entry.substr(eq + 1));
        const bool removes = eq != std::string_view::npos && eq + 1 == entry.size();
        if (name.size() < 5 || name[0] != '\\' || name[1] != '\\' || split == std::string_view::npos || split == 2 ||
            split + 1 == name.size() || name.find('\\', split + 1) != std::string_view::npos || (!removes && root.empty()))
            return false;
        NetRoot share{std::string(name.substr(2, split - 2)), std::string(name.substr(split + 1)), root};
        std::erase_if(t.shares, [&](const NetRoot& r) {
            return equalNoCase(r.server, share.server) && equalNoCase(r.share, share.share);
        });
        if (!removes) t.shares.push_back(std::move(share));
        return true;
    });
}

void loadFromEnvironment(DriveTable& t) {
    t.roots['Z' - 'A'].assign(1, '/');
    const char* env = std::getenv("ZV_DRIVES");
    if (env && !applyDriveSpec(t, env))
        std::fprintf(stderr, "ZV_DRIVES: entries not of the form LETTER=/absolute/folder were ignored: %s\n", env);
}

DriveTable& drives() {
    static DriveTable* t = new DriveTable;  // never destroyed: paths resolve during exit
    std::lock_guard guard(t->lock);
    if (!t->loaded) {
        loadFromEnvironment(*t);
        t->loaded = true;
    }
    return *t;
}

std::string rootOf(char letter) {
    DriveTable& t = drives();
    std::lock_guard guard(t.lock);
    return t.roots[std::size_t(upper(letter) - 'A')];
}

std::string netRootOf(std::string_view server, std::string_view share) {
    DriveTable& t = drives();
    std::lock_guard guard(t.lock);
    for (const NetRoot& r : t.shares)
        if (equalNoCase(r.server, server) && equalNoCase(r.share, share)) return r.root;
    return {};
}

bool fail(std::uint32_t code) {
    setLastError(code);
    return false;
}

bool isInvalidChar(char c) {
    return static_cast<unsigned char>(c) < 32 || c == '<' || c == '>' || c == '"' || c == '|' || c == '*' ||
           c == '?';
}

// A program path folded: the drive letter (or the network share and the
// folder that serves it), the names under its root, and whether it ended with
// a separator.
struct FoldedPath {
    char drive = 0;
    std::string share;    // "\\\\server\\share" of a network path
    std::string netRoot;  // its Linux folder
    std::vector<std::string> parts;
    bool trailing = false;
};

void foldParts(std::string_view full, std::size_t start, FoldedPath& out) {
    out.parts.clear();
    out.trailing = full.back() == '\\';
    while (start <= full.size()) {
        std::size_t end = full.find('\\', start);
        if (end == std::string::npos) end = full.size();
        std::string_view part = full.substr(start, end - start);
        if (part == "..") {
            if (!out.parts.empty()) out.parts.pop_back();
        } else if (!part.empty() && part != ".") {
            out.parts.emplace_back(part);
        }
        start = end + 1;
    }
}

// "\\\\server\\share\\rest": served only where a folder stands for that share.
bool foldNetPath(const std::string& path, FoldedPath& out) {
    const std::size_t serverEnd = path.find('\\', 2);
    if (serverEnd == std::string::npos || serverEnd == 2) return fail(kErrorBadNetPath);
    std::size_t shareEnd = path.find('\\', serverEnd + 1);
    if (shareEnd == std::string::npos) shareEnd = path.size();
    if (shareEnd == serverEnd + 1) return fail(kErrorBadNetPath);
    out.drive = 0;
    out.netRoot = netRootOf(std::string_view(path).substr(2, serverEnd - 2),
                            std::string_view(path).substr(serverEnd + 1, shareEnd - serverEnd - 1));
    if (out.netRoot.empty()) return fail(kErrorBadNetPath);
    out.share = path.substr(0, shareEnd);
    foldParts(path, shareEnd + 1, out);
    return true;
}

bool foldProgramPath(std::string_view in, FoldedPath& out) {
    if (in.empty()) return fail(kErrorPathNotFound);
    std::string path(in);
    for (char& c : path)
        if (c == '/') c = '\\';
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (isInvalidChar(path[i]) || (path[i] == ':' && i != 1)) return fail(kErrorInvalidName);
    }
    if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') return foldNetPath(path, out);

    std::string full;
    bool hasDrive = path.size() >= 2 && path[1] == ':';
    if (hasDrive && !isLetter(path[0])) return fail(kErrorInvalidName);
    std::string_view rest = hasDrive ? std::string_view(path).substr(2) : std::string_view(path);
    if (hasDrive && !rest.empty() && rest[0] == '\\') {
        full = path;
    } else {
        std::string base = currentFolder();
        if (hasDrive && (base.empty() || upper(base[0]) != upper(path[0]))) base = std::string(1, path[0]) + ":\\";
        if (base.empty()) return fail(kErrorPathNotFound);
        if (!rest.empty() && rest[0] == '\\') base.resize(2);  // rooted on the current drive
        else if (base.back() != '\\') base += '\\';
        full = base + std::string(rest);
    }

    out.drive = upper(full[0]);
    out.share.clear();
    out.netRoot.clear();
    foldParts(full, 2, out);
    return true;
}

std::string programForm(const FoldedPath& f) {
    std::string out = f.share.empty() ? std::string{f.drive, ':', '\\'} : f.share + '\\';
    for (std::size_t i = 0; i < f.parts.size(); ++i) {
        if (i) out += '\\';
        out += f.parts[i];
    }
    if (f.trailing && !f.parts.empty()) out += '\\';
    return out;
}

std::string joinHost(const std::string& folder, std::string_view name) {
    std::string out = folder;
    if (out.empty() || out.back() != '/') out += '/';
    out += name;
    return out;
}

bool exists(const std::string& host) {
    struct stat st;
    return ::lstat(host.c_str(), &st) == 0;
}

// The entry of `folder` whose name equals `name` without regard to case, the
// least in byte order when there are several; "" when none does.
std::string findNoCase(const std::string& folder, std::string_view name) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return {};
    std::string best;
    while (dirent* e = ::readdir(dir)) {
        std::string_view entry(e->d_name);
        if (equalNoCase(entry, name) && (best.empty() || entry < best)) best = entry;
    }
    ::closedir(dir);
    return best;
}

}  // namespace

bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

bool fullProgramPath(std::string_view programPath, std::string& fullPath) {
    FoldedPath f;
    if (!foldProgramPath(programPath, f)) return false;
    std::string full = programForm(f);
    if (full.size() >= kMaxPath) return fail(kErrorFilenameTooLong);
    fullPath = std::move(full);
    return true;
}

bool hostPathFromProgramPath(std::string_view programPath, std::string& hostPath) {
    FoldedPath f;
    if (!foldProgramPath(programPath, f)) return false;
    if (programForm(f).size() >= kMaxPath) return fail(kErrorFilenameTooLong);
    std::string root = f.share.empty() ? rootOf(f.drive) : f.netRoot;
    if (root.empty()) return fail(kErrorPathNotFound);

    std::string host = root;
    for (const std::string& part : f.parts) host = joinHost(host, part);
    if (!exists(host)) {
        host = root;
        bool missing = false;
        for (const std::string& part : f.parts) {
            std::string next = joinHost(host, part);
            if (!missing && !exists(next)) {
                std::string found = findNoCase(host, part);
                if (found.empty()) missing = true;
                else next = joinHost(host, found);
            }
            host = std::move(next);
        }
    }
    if (f.trailing && host.back() != '/') host += '/';
    hostPath = std::move(host);
    return true;
}

std::string programPathFromHostPath(std::string_view hostPath) {
    if (hostPath.empty() || hostPath[0] != '/') return {};
    std::vector<std::string_view> parts = foldHostParts(hostPath);
    for (std::string_view p : parts)
        if (p.find('\\') != std::string_view::npos) return {};

    DriveTable& t = drives();
    std::size_t bestLength = 0;
    char bestLetter = 0;
    {
        std::lock_guard guard(t.lock);
        for (std::size_t i = 0; i < t.roots.size(); ++i) {
            if (t.roots[i].empty()) continue;
            std::vector<std::string_view> root = foldHostParts(t.roots[i]);
            if (root.size() > parts.size() || (bestLetter && root.size() <= bestLength)) continue;
            bool prefix = true;
            for (std::size_t k = 0; k < root.size() && prefix; ++k) prefix = root[k] == parts[k];
            if (!prefix) continue;
            bestLength = root.size();
            bestLetter = char('A' + i);
        }
    }
    if (!bestLetter) return {};
    std::string out{bestLetter, ':', '\\'};
    for (std::size_t k = bestLength; k < parts.size(); ++k) {
        if (k > bestLength) out += '\\';
        out += parts[k];
    }
    if (hostPath.back() == '/' && parts.size() > bestLength) out += '\\';
    return out;
}

bool setDriveMapping(char letter, std::string_view hostRoot) {
    std::string root = normalRoot(hostRoot);
    if (!isLetter(letter) || (!hostRoot.empty() && root.empty())) return fail(kErrorInvalidParameter);
    DriveTable& t = drives();
    std::lock_guard guard(t.lock);
    t.roots[std::size_t(upper(letter) - 'A')] = root;
    return true;
}

bool setDriveMappings(std::string_view spec) {
    DriveTable& t = drives();
    std::lock_guard guard(t.lock);
    return applyDriveSpec(t, spec) || fail(kErrorInvalidParameter);
}

bool setNetPathMappings(std::string_view spec) {
    DriveTable& t = drives();
    std::lock_guard guard(t.lock);
    return applyNetSpec(t, spec) || fail(kErrorInvalidParameter);
}

std::string driveMapping(char letter) {
    if (!isLetter(letter)) return {};
    return rootOf(letter);
}

bool hostLibraryPath(std::string_view programPath, std::string& hostPath) {
    std::string name(programPath);
    if (name.size() >= 4 && equalNoCase(std::string_view(name).substr(name.size() - 4), ".dll"))
        name.replace(name.size() - 4, 4, ".so");
    return hostPathFromProgramPath(name, hostPath);
}

}  // namespace plat
