// The current folder and the executable's folder, kept in program form, and the
// making and removing of folders. One mutex guards the current folder.
#include "platform/fs/folders.h"

#include "platform/base/errors.h"
#include "platform/fs/fs_internal.h"
#include "platform/fs/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <mutex>

namespace plat {
namespace {

// Keeps the current folder as program text in step with the process's working directory, and
// carries out folder calls on mapped host paths. The shared CurrentFolder is filled from getcwd on
// first use and afterwards replaced only by setCurrentFolder. Path conversion itself calls
// currentFolder for relative paths, so the two depend on each other and the order of locking
// matters. Failed system calls pass their errno through the fs_detail helpers to become the last
// error.
struct CurrentFolder {
    std::mutex lock;
    std::string path;
    bool known = false;
};

CurrentFolder& current() {
    static CurrentFolder* c = new CurrentFolder;  // never destroyed: paths resolve during exit
    return *c;
}

std::string withBackslash(std::string path) {
    if (!path.empty() && path.back() != '\\') path += '\\';
    return path;
}

}  // namespace

namespace fs_detail {

std::string hostParent(std::string_view host) {
    while (host.size() > 1 && host.back() == '/') host.remove_suffix(1);
    std::size_t slash = host.find_last_of('/');
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return std::string(host.substr(0, slash));
}

std::uint32_t errorForPath(const std::string& host, int err) {
    if (err == ENOENT) {
        struct stat st;
        // ENOENT alone does not say which part is missing, so the parent is checked: for "/a/b/c"
        // without "/a/b" the path is at fault, otherwise the name.
        std::string parent = hostParent(host);
        if (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kErrorPathNotFound;
        return kErrorFileNotFound;
    }
    if (err == ENOTDIR) return kErrorPathNotFound;
    return errorFromErrno(err);
}

bool failForPath(const std::string& host, int err) {
    setLastError(errorForPath(host, err));
    return false;
}

}  // namespace fs_detail

std::string currentFolder() {
    CurrentFolder& c = current();
    std::lock_guard guard(c.lock);
    if (!c.known) {
        char buf[PATH_MAX];
        // This takes the drive table's lock while the folder lock is held, so code holding the
        // drive lock must not call currentFolder.
        if (::getcwd(buf, sizeof buf)) c.path = withBackslash(programPathFromHostPath(buf));
        c.known = true;
    }
    return c.path;
}

bool setCurrentFolder(std::string_view programPath) {
    std::string full, host;
    if (!fullProgramPath(programPath, full) || !hostPathFromProgramPath(full, host)) return false;
    struct stat st;
    if (::stat(host.c_str(), &st) != 0) return fs_detail::failForPath(host, errno);
    if (!S_ISDIR(st.st_mode)) {
        setLastError(kErrorDirectory);
        return false;
    }
    full = withBackslash(full);
    if (full.size() >= kMaxPath) {
        setLastError(kErrorFilenameTooLong);
        return false;
    }
    CurrentFolder& c = current();
    // Taken only after the path is resolved: resolving a relative path calls currentFolder, which
    // locks this same non-recursive mutex.
    std::lock_guard guard(c.lock);
    // The text changes only once chdir has succeeded, so a failure leaves both as they were.
    if (::chdir(host.c_str()) != 0) return fs_detail::failForPath(host, errno);
    c.path = full;
    c.known = true;
    return true;
}

namespace {
std::string executableFolderOverride;
}

void setExecutableFolderForTest(std::string_view programPath) {
    executableFolderOverride = programPath.empty() ? std::string() : withBackslash(std::string(programPath));
}

std::string executableFolder() {
    if (!executableFolderOverride.empty()) return executableFolderOverride;
    char buf[PATH_MAX];
    // readlink adds no terminating zero, so the length n bounds the text below.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return withBackslash(programPathFromHostPath(fs_detail::hostParent(std::string_view(buf, std::size_t(n)))));
}

bool createFolder(std::string_view programPath) {
    std::string host;
    if (!hostPathFromProgramPath(programPath, host)) return false;
    if (::mkdir(host.c_str(), 0777) != 0) {
        if (errno == EEXIST) {
            setLastError(kErrorAlreadyExists);
            return false;
        }
        return fs_detail::failForPath(host, errno);
    }
    return true;
}

bool removeFolder(std::string_view programPath) {
    std::string host;
    if (!hostPathFromProgramPath(programPath, host)) return false;
    if (::rmdir(host.c_str()) != 0) {
        // rmdir may report a folder with contents as either code; both become ENOTEMPTY. The copy
        // also keeps the errno from being overwritten by lstat.
        int err = errno == EEXIST ? ENOTEMPTY : errno;
        struct stat st;
        // ENOTDIR can mean the name itself or a folder above it is a file. If lstat finds the
        // name, it is the former; for "/a/file/x" it fails and the path error is reported.
        if (err == ENOTDIR && ::lstat(host.c_str(), &st) == 0) {
            setLastError(kErrorDirectory);
            return false;
        }
        return fs_detail::failForPath(host, err);
    }
    return true;
}

}  // namespace plat
