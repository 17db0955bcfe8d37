// Files on POSIX descriptors. Each handle keeps its own 64-bit file pointer and
// reads and writes with pread/pwrite under the handle's mutex, so two threads
// on one handle see one pointer as the program expects. The share modes of the
// process's open handles live in one table keyed by device and inode, checked
// and filled under its own mutex before anything is truncated, so a refused
// open loses nothing.
#include "platform/fs/file.h"

#include "platform/base/errors.h"
#include "platform/base/handles.h"
#include "platform/fs/fs_internal.h"
#include "platform/fs/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace plat {
namespace {

using fs_detail::failForPath;

// Returns false, so a bool function can record the error and leave in one statement. The code
// argument is worked out before the call, so an errno read there is still the one the failed
// system call left.
bool fail(std::uint32_t code) {
    setLastError(code);
    return false;
}

// Rights in share-mode terms: what a handle does and what it lets others do.
struct Rights {
    std::uint32_t access = 0;  // kShareRead / kShareWrite / kShareDelete bits
    std::uint32_t share = 0;
};

// Masks the caller's share mode down to the known bits. As wanted rights it also means "objects to
// nothing", so only the share modes of the handles already open can refuse.
constexpr std::uint32_t kShareAll = kShareRead | kShareWrite | kShareDelete;

// The test runs both ways: the newcomer's access must be shared by the holder, and the holder's
// access by the newcomer. A holder that reads and shares only reading refuses a writer, because
// kShareWrite is left over after masking with its share bits.
bool compatible(const Rights& held, const Rights& wanted) {
    return (wanted.access & ~held.share) == 0 && (held.access & ~wanted.share) == 0;
}

using FileId = std::pair<dev_t, ino_t>;

FileId idOf(const struct stat& st) { return {st.st_dev, st.st_ino}; }

// Maps each open file to the rights of its handles. The key is device and inode rather than path,
// so two names or links that lead to one file meet in the same entry.
class ShareTable {
public:
    // Adds `owner` with `rights` when every open handle of the file allows it.
    bool add(const FileId& id, const void* owner, const Rights& rights) {
        std::lock_guard guard(lock_);
        // This makes an entry for a file not seen before, but a refusal needs at least one holder
        // in the list. A refused add therefore never leaves an empty entry behind.
        auto& held = open_[id];
        for (const auto& h : held)
            if (!compatible(h.second, rights)) return false;
        held.emplace_back(owner, rights);
        return true;
    }
    void remove(const FileId& id, const void* owner) {
        std::lock_guard guard(lock_);
        auto it = open_.find(id);
        if (it == open_.end()) return;
        auto& held = it->second;
        for (auto h = held.begin(); h != held.end(); ++h) {
            if (h->first == owner) {
                held.erase(h);
                break;
            }
        }
        // Dropping the empty list keeps the table to files that are open now, so a later file with
        // the same inode number starts with no holders.
        if (held.empty()) open_.erase(it);
    }
    // Whether an operation that holds no handle may act on the file now.
    bool allows(const FileId& id, const Rights& rights) {
        // The answer holds for the moment of the call only: nothing is recorded, so the rights
        // passed in do not bind handles opened later.
        std::lock_guard guard(lock_);
        auto it = open_.find(id);
        if (it == open_.end()) return true;
        for (const auto& h : it->second)
            if (!compatible(h.second, rights)) return false;
        return true;
    }

private:
    std::mutex lock_;
    std::map<FileId, std::vector<std::pair<const void*, Rights>>> open_;
};

ShareTable& shares() {
    static ShareTable* t = new ShareTable;  // never destroyed: handles may close during exit
    return *t;
}

// State behind one file handle. Its address is the owner key in the share table, and destroying it
// is what ends the share and closes the descriptor, so every way out of createFile can rely on
// releasing it.
struct FileObject : HandleObject {
    int fd = -1;
    FileId id{};
    Rights rights;
    bool registered = false;
    bool noBuffering = false;
    std::string host;
    std::mutex lock;         // guards pos and orders the handle's reads and writes
    std::uint64_t pos = 0;

    ~FileObject() override {
        // The share entry goes before the descriptor is closed. While the descriptor is open the
        // inode number cannot pass to another file, so the entry removed is surely this file's.
        if (registered) shares().remove(id, this);
        if (fd >= 0) ::close(fd);
    }
};

// The returned pointer shares ownership, so the object and its descriptor outlive the caller's
// operation even if the handle is closed on another thread meanwhile. Null means the last error is
// already set.
std::shared_ptr<FileObject> fileOf(FileH h) {
    auto f = lookupAs<FileObject>(h, HandleKind::File);
    if (!f) setLastError(kErrorInvalidHandle);
    return f;
}

// Only EIO depends on the direction. A file too large, a full disk and a used-up quota all become
// the disk-full error, and the rest goes through the general errno table.
std::uint32_t ioError(int err, bool writing) {
    switch (err) {
        case EIO: return writing ? kErrorWriteFault : kErrorReadFault;
        case EFBIG:
        case ENOSPC:
        case EDQUOT: return kErrorDiskFull;
        default: return errorFromErrno(err);
    }
}

// Looks at the owner's write bit alone, not at whether this process could write, so the answer is
// the same for a privileged user. Links are left out because deleteFile and moveFile pass lstat
// results, where the mode is the link's own.
bool isReadOnlyMode(const struct stat& st) { return !S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0; }

// Counts 100-nanosecond steps from 1601. The start of 1970 gives 11644473600 * 10000000 =
// 116444736000000000, and 250 ns on top add 2, as the remainder is dropped. Times before 1601
// become 0 instead of wrapping round in the unsigned result.
std::uint64_t fileTime(const struct statx_timestamp& t) {
    constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;
    std::int64_t seconds = t.tv_sec + kSecondsFrom1601To1970;
    if (seconds < 0) return 0;
    return std::uint64_t(seconds) * 10000000u + t.tv_nsec / 100u;
}

// Judges the last component by its leading dot, after trailing slashes are gone: "/home/ann/.cfg/"
// is hidden through ".cfg". The names "." and ".." are not hidden.
bool isHiddenName(std::string_view host) {
    while (host.size() > 1 && host.back() == '/') host.remove_suffix(1);
    std::size_t slash = host.find_last_of('/');
    std::string_view leaf = slash == std::string_view::npos ? host : host.substr(slash + 1);
    return leaf.size() > 1 && leaf[0] == '.' && leaf != "..";
}

}  // namespace

// A folder is never reported read-only and its size is given as 0, whatever its mode and its own
// size on disk say.
void fs_detail::fillInfo(const struct statx& sx, std::string_view host, FileInfo& info) {
    bool folder = S_ISDIR(sx.stx_mode);
    std::uint32_t a = folder ? kFileAttributeDirectory : kFileAttributeArchive;
    if (!folder && (sx.stx_mode & S_IWUSR) == 0) a |= kFileAttributeReadOnly;
    if (isHiddenName(host)) a |= kFileAttributeHidden;
    info.attributes = a;
    info.lastWriteTime = fileTime(sx.stx_mtime);
    info.lastAccessTime = fileTime(sx.stx_atime);
    // Not every file system records a birth time. The returned mask tells whether the field was
    // filled, and the last write time stands in when it was not.
    info.creationTime = (sx.stx_mask & STATX_BTIME) ? fileTime(sx.stx_btime) : info.lastWriteTime;
    info.size = folder ? 0 : sx.stx_size;
}

namespace {

constexpr unsigned kStatxWanted = STATX_BASIC_STATS | STATX_BTIME;

// What is read must be a plain file: a pipe or a device under a file's name
// would hold the reader for ever. Writing may go to a device (a full-disk
// stand-in, say), never to a folder.
bool openable(const struct stat& st, bool reading) {
    return reading ? S_ISREG(st.st_mode) : !S_ISDIR(st.st_mode);
}

// Opens `host` as the disposition says; `created` tells whether this call made
// the file. Truncation is left to the caller, after the share check.
int openForDisposition(const std::string& host, int flags, mode_t mode, std::uint32_t disposition, bool& created) {
    created = false;
    // O_EXCL makes the test for a present file and the creation one step, so success proves that
    // this call made the file.
    if (disposition == kCreateNew) {
        int fd = ::open(host.c_str(), flags | O_CREAT | O_EXCL, mode);
        created = fd >= 0;
        return fd;
    }
    if (disposition == kOpenExisting || disposition == kTruncateExisting) return ::open(host.c_str(), flags);
    // Open when present, else create: told apart so the caller knows which.
    for (int tries = 0; tries < 8; ++tries) {
        int fd = ::open(host.c_str(), flags);
        if (fd >= 0 || errno != ENOENT) return fd;
        fd = ::open(host.c_str(), flags | O_CREAT | O_EXCL, mode);
        if (fd >= 0) {
            created = true;
            return fd;
        }
        if (errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

// The order matters: the path is tested, opened without truncation, tested again on the
// descriptor, entered in the share table, and only then emptied. Each step after the open leaves
// through undo, which takes back what the earlier steps did.
FileH createFile(std::string_view path, std::uint32_t access, std::uint32_t shareMode, std::uint32_t disposition,
                 std::uint32_t flagsAndAttributes) {
    if (disposition < kCreateNew || disposition > kTruncateExisting ||
        (disposition == kTruncateExisting && !(access & kGenericWrite))) {
        setLastError(kErrorInvalidParameter);
        return kInvalidFile;
    }
    std::string host;
    if (!hostPathFromProgramPath(path, host)) return kInvalidFile;

    bool reading = access & kGenericRead;
    bool writing = access & kGenericWrite;
    bool truncating = disposition == kCreateAlways || disposition == kTruncateExisting;
    struct stat st;
    // A failing stat is not an error here, since the file may be about to be created; the open
    // decides. Testing first means a pipe or device that may not be read is refused without being
    // opened.
    if (::stat(host.c_str(), &st) == 0) {
        if (!openable(st, reading) || ((writing || truncating) && isReadOnlyMode(st))) {
            setLastError(kErrorAccessDenied);
            return kInvalidFile;
        }
    }

    // O_NONBLOCK keeps the open itself from waiting on a pipe, even one put
    // under the name after the test above.
    int flags = O_CLOEXEC | O_NONBLOCK | (writing ? (reading ? O_RDWR : O_WRONLY) : O_RDONLY);
    if (flagsAndAttributes & kFileFlagWriteThrough) flags |= O_DSYNC;
    // The mode counts only for later opens, so a handle that creates a read-only file can still
    // write to it. The process umask also applies.
    mode_t mode = (flagsAndAttributes & kFileAttributeReadOnly) ? 0444 : 0666;
    bool created = false;
    int fd = openForDisposition(host, flags, mode, disposition, created);
    if (fd < 0) {
        int err = errno;
        setLastError(err == EISDIR ? kErrorAccessDenied : fs_detail::errorForPath(host, err));
        return kInvalidFile;
    }

    auto file = std::make_shared<FileObject>();
    file->fd = fd;
    file->host = host;
    file->noBuffering = flagsAndAttributes & kFileFlagNoBuffering;
    file->rights = {std::uint32_t((reading ? kShareRead : 0) | (writing ? kShareWrite : 0)), shareMode & kShareAll};
    // Unlinks only a file this call made, then drops the object, which gives up the share entry
    // and the descriptor. The error is set last so that nothing in the clean-up can overwrite it.
    auto undo = [&](std::uint32_t code) {
        if (created) ::unlink(host.c_str());
        file.reset();
        setLastError(code);
        return kInvalidFile;
    };
    // The name may lead to another file than the one tested above. From here on type, size and
    // identity come from the descriptor, which cannot change its file.
    if (::fstat(fd, &st) != 0) return undo(errorFromErrno(errno));
    if (!openable(st, reading)) return undo(kErrorAccessDenied);
    // The flag was wanted for the open alone; reads and writes on the handle should wait as usual.
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) return undo(errorFromErrno(errno));
    file->id = idOf(st);
    if (!shares().add(file->id, file.get(), file->rights)) return undo(kErrorSharingViolation);
    file->registered = true;

    // A new or empty file needs no cut. This also spares devices, whose size is 0 and which
    // ftruncate would refuse.
    if (truncating && !created && st.st_size != 0) {
        // kCreateAlways may come without write access, and ftruncate needs a descriptor open for
        // writing, so that case truncates by name.
        int rc = writing ? ::ftruncate(fd, 0) : ::truncate(host.c_str(), 0);
        if (rc != 0) return undo(ioError(errno, true));
    }
    FileH h = allocHandle(HandleKind::File, file);
    if (h == kNoHandle) return undo(kErrorTooManyOpenFiles);
    // A successful open can still leave kErrorAlreadyExists as the last error. The handle, not the
    // last error, tells whether createFile worked.
    bool existed = !created && (disposition == kCreateAlways || disposition == kOpenAlways);
    setLastError(existed ? kErrorAlreadyExists : kErrorSuccess);
    return h;
}

// Reads until the count is met, the file ends or an error comes. With the pointer at 100 and a
// file of 120 bytes, a request for 50 returns true with 20 done and moves the pointer to 120.
// After an error, the bytes already read still count and move the pointer.
bool readFile(FileH h, void* buffer, std::uint32_t count, std::uint32_t* done) {
    if (done) *done = 0;
    auto f = fileOf(h);
    if (!f) return false;
    if (!(f->rights.access & kShareRead)) return fail(kErrorAccessDenied);
    std::lock_guard guard(f->lock);
    std::uint32_t got = 0;
    bool ok = true;
    while (got < count) {
        ssize_t n = ::pread(f->fd, static_cast<char*>(buffer) + got, count - got, off_t(f->pos + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            setLastError(ioError(errno, false));
            ok = false;
            break;
        }
        if (n == 0) break;
        got += std::uint32_t(n);
    }
    // Asks the kernel to drop the cached pages of the range just read, so that the next read of it
    // tends to go to the disk. This is advice only, and its result does not matter.
    if (f->noBuffering && got) ::posix_fadvise(f->fd, off_t(f->pos), off_t(got), POSIX_FADV_DONTNEED);
    f->pos += got;
    if (done) *done = got;
    return ok;
}

namespace {
std::mutex writeFailureLock;
std::string writeFailureHost;  // under writeFailureLock
std::uint64_t writeFailureAfter = 0;
}  // namespace

// Makes later writes to one file fail as if the disk were full once they would pass the given
// offset. An empty path ends this, and a path that cannot be converted leaves the former setting
// in place.
void failWritesPast(std::string_view path, std::uint64_t afterBytes) {
    std::string host;
    if (!path.empty() && !hostPathFromProgramPath(path, host)) return;
    std::lock_guard hold(writeFailureLock);
    writeFailureHost = host;
    writeFailureAfter = afterBytes;
}

bool writeFile(FileH h, const void* buffer, std::uint32_t count, std::uint32_t* done) {
    if (done) *done = 0;
    auto f = fileOf(h);
    if (!f) return false;
    if (!(f->rights.access & kShareWrite)) return fail(kErrorAccessDenied);
    std::lock_guard guard(f->lock);
    std::uint32_t put = 0;
    bool ok = true;
    {
        std::lock_guard hold(writeFailureLock);
        // The limit is a file offset, not a total of bytes written. With a limit of 10, a write of
        // 5 at offset 8 is cut to 2: those two bytes are written, then the call fails.
        if (!writeFailureHost.empty() && writeFailureHost == f->host && f->pos + count > writeFailureAfter) {
            count = f->pos >= writeFailureAfter ? 0 : std::uint32_t(writeFailureAfter - f->pos);
            ok = false;
        }
    }
    while (put < count) {
        ssize_t n = ::pwrite(f->fd, static_cast<const char*>(buffer) + put, count - put, off_t(f->pos + put));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            setLastError(n < 0 ? ioError(errno, true) : kErrorWriteFault);
            ok = false;
            break;
        }
        put += std::uint32_t(n);
    }
    f->pos += put;
    if (done) *done = put;
    // Reaching the shortened count without an error means the limit set by failWritesPast stopped
    // the write. A real error leaves put below count and keeps its own code.
    if (!ok && put == count) setLastError(kErrorDiskFull);
    return ok;
}

// The target is checked before it is stored, so a failed call leaves the pointer where it was.
// From 10, a distance of -20 gives -10 and kErrorNegativeSeek. A target past the end is accepted,
// and the file grows only when something is written there.
bool setFilePointer(FileH h, std::int64_t distance, std::uint32_t origin, std::uint64_t* newPosition) {
    auto f = fileOf(h);
    if (!f) return false;
    std::lock_guard guard(f->lock);
    std::int64_t base = 0;
    if (origin == kFileCurrent) {
        base = std::int64_t(f->pos);
    } else if (origin == kFileEnd) {
        struct stat st;
        if (::fstat(f->fd, &st) != 0) return fail(errorFromErrno(errno));
        base = st.st_size;
    } else if (origin != kFileBegin) {
        return fail(kErrorInvalidParameter);
    }
    std::int64_t target = 0;
    if (__builtin_add_overflow(base, distance, &target)) return fail(kErrorInvalidParameter);
    if (target < 0) return fail(kErrorNegativeSeek);
    f->pos = std::uint64_t(target);
    if (newPosition) *newPosition = f->pos;
    return true;
}

bool getFileSize(FileH h, std::uint64_t& size) {
    auto f = fileOf(h);
    if (!f) return false;
    struct stat st;
    if (::fstat(f->fd, &st) != 0) return fail(errorFromErrno(errno));
    size = std::uint64_t(st.st_size);
    return true;
}

// Makes the handle's pointer the file's new end: at 100, a file of 40 bytes grows to 100 with
// zeros, and one of 200 loses its second half.
bool setEndOfFile(FileH h) {
    auto f = fileOf(h);
    if (!f) return false;
    if (!(f->rights.access & kShareWrite)) return fail(kErrorAccessDenied);
    std::lock_guard guard(f->lock);
    if (f->pos > std::uint64_t(LLONG_MAX) || ::ftruncate(f->fd, off_t(f->pos)) != 0)
        return fail(ioError(errno, true));
    return true;
}

bool flushFileBuffers(FileH h) {
    auto f = fileOf(h);
    if (!f) return false;
    if (!(f->rights.access & kShareWrite)) return fail(kErrorAccessDenied);
    if (::fdatasync(f->fd) != 0) return fail(ioError(errno, true));
    return true;
}

bool getFileInfo(std::string_view path, FileInfo& info) {
    std::string host;
    if (!hostPathFromProgramPath(path, host)) return false;
    struct statx sx;
    if (::statx(AT_FDCWD, host.c_str(), 0, kStatxWanted, &sx) != 0) return failForPath(host, errno);
    fs_detail::fillInfo(sx, host, info);
    return true;
}

bool getFileInfo(FileH h, FileInfo& info) {
    auto f = fileOf(h);
    if (!f) return false;
    struct statx sx;
    // An empty name with AT_EMPTY_PATH asks about the descriptor itself, so the answer stays right
    // after the file is renamed or deleted. The hidden attribute still follows the name the file
    // was opened under.
    if (::statx(f->fd, "", AT_EMPTY_PATH, kStatxWanted, &sx) != 0) return fail(errorFromErrno(errno));
    fs_detail::fillInfo(sx, f->host, info);
    return true;
}

std::uint32_t getFileAttributes(std::string_view path) {
    FileInfo info;
    return getFileInfo(path, info) ? info.attributes : kInvalidFileAttributes;
}

bool setFileAttributes(std::string_view path, std::uint32_t attributes) {
    std::string host;
    if (!hostPathFromProgramPath(path, host)) return false;
    struct stat st;
    if (::stat(host.c_str(), &st) != 0) return failForPath(host, errno);
    if (S_ISDIR(st.st_mode)) return true;
    mode_t mode = st.st_mode & 07777;
    // Only the read-only attribute has an effect. Setting it turns 0644 into 0444; clearing it
    // gives back the owner's bit alone, so 0444 becomes 0644 and 0400 becomes 0600.
    mode = (attributes & kFileAttributeReadOnly) ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
    if (mode != (st.st_mode & 07777) && ::chmod(host.c_str(), mode) != 0) return failForPath(host, errno);
    return true;
}

bool deleteFile(std::string_view path) {
    std::string host;
    if (!hostPathFromProgramPath(path, host)) return false;
    struct stat st;
    // lstat looks at the link and not its target, as unlink does, so deleting a link leaves the
    // file it points to alone.
    if (::lstat(host.c_str(), &st) != 0) return failForPath(host, errno);
    if (S_ISDIR(st.st_mode) || isReadOnlyMode(st)) return fail(kErrorAccessDenied);
    // Asks for delete access while sharing everything, so the file may go only if every open
    // handle on it was opened with kShareDelete.
    if (!shares().allows(idOf(st), {kShareDelete, kShareAll})) return fail(kErrorSharingViolation);
    if (::unlink(host.c_str()) != 0) return failForPath(host, errno);
    return true;
}

namespace {

// Copies the bytes, permission bits and times of `from` into a new hidden file
// in `folder`, on the disk when this returns; the name of the copy, or "" with
// the last error set.
std::string copyToTemporary(const std::string& from, const std::string& folder) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) {
        failForPath(from, errno);
        return {};
    }
    struct stat source;
    if (::fstat(in, &source) != 0 || !S_ISREG(source.st_mode)) {
        ::close(in);
        setLastError(kErrorAccessDenied);
        return {};
    }
    ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) & ~O_NONBLOCK);
    // The copy lies in the target's own folder so that the final rename stays within one file
    // system. The root is special-cased to avoid a double slash, and mkostemp writes the real name
    // over the X's in place.
    std::string temp = (folder == "/" ? std::string() : folder) + "/.zv-copy-XXXXXX";
    int out = ::mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0) {
        failForPath(temp, errno);
        ::close(in);
        return {};
    }
    struct stat st;
    bool ok = ::fstat(in, &st) == 0;
    int err = errno;
    std::vector<char> buf;  // for file systems the kernel cannot copy between
    while (ok) {
        // With null offsets the kernel moves both descriptors' file positions. If it gives up, the
        // read and write loop below goes on from the same place. Once buf has a size it stays in
        // use, and this line yields -1 to lead there.
        ssize_t n = buf.empty() ? ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0) : -1;
        if (n < 0 && (!buf.empty() || errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
            if (buf.empty()) buf.resize(1 << 20);
            n = ::read(in, buf.data(), buf.size());
            for (ssize_t put = 0; n > 0 && put < n;) {
                // A write may take only part of the block, so the inner loop continues from put
                // until all n bytes are out.
                ssize_t w = ::write(out, buf.data() + put, std::size_t(n - put));
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) {
                    n = -1;
                    if (w == 0) errno = EIO;
                    break;
                }
                put += w;
            }
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            err = errno;
        }
        if (n <= 0) break;
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    // The times are set after the last byte, since writing would change them again, and fsync
    // comes last so that it covers bytes, mode and times together.
    if (ok && (::fchmod(out, st.st_mode & 07777) != 0 || ::futimens(out, times) != 0 || ::fsync(out) != 0)) {
        ok = false;
        err = errno;
    }
    ::close(in);
    // Some file systems report a failed write only at close, so its result counts too. An earlier
    // error keeps its place.
    if (::close(out) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        setLastError(ioError(err, true));
        return {};
    }
    return temp;
}

// Renames without ever replacing a present target.
int renameNoReplace(const std::string& from, const std::string& to, bool folder) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // These two codes mean the flag or the call is not supported. Any other, EEXIST and EXDEV
    // among them, is a real answer and goes to the caller through errno.
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // File systems without the flag: a hard link refuses a present target atomically.
    if (!folder) {
        if (::link(from.c_str(), to.c_str()) != 0) return -1;
        return ::unlink(from.c_str());
    }
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from.c_str(), to.c_str());
}

// The last component of a program path as written.
std::string_view programLeaf(std::string_view path) {
    while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
    // The colon counts as a separator too, so "Z:name" gives "name", just as "Z:\a\name\" does.
    std::size_t cut = path.find_last_of("\\/:");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

}  // namespace

// Follows links at the last component only, one per round, up to 40. A path that is no link comes
// back as written, and a chain that ends at a missing file still succeeds with that file's path.
bool resolveFileLink(std::string_view path, std::string& resolved) {
    std::string host;
    if (!hostPathFromProgramPath(path, host)) return false;
    bool followed = false;
    for (int links = 0; links < 40; ++links) {
        struct stat st;
        if (::lstat(host.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            resolved = followed ? programPathFromHostPath(host) : std::string(path);
            if (resolved.empty()) return fail(kErrorInvalidName);
            return true;
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(host.c_str(), target.data(), target.size());
        if (n < 0) return failForPath(host, errno);
        // readlink adds no terminating zero, so its result is the only measure of the target's
        // length.
        target.resize(std::size_t(n));
        // A relative target counts from the folder that holds the link: "b.edl" read from
        // "/home/ann/x" becomes "/home/ann/b.edl".
        if (!target.starts_with('/')) {
            const std::string parent = fs_detail::hostParent(host);
            target = (parent == "/" ? std::string() : parent) + "/" + target;
        }
        host = target;
        followed = true;
    }
    return failForPath(host, ELOOP);
}

bool moveFile(std::string_view from, std::string_view to, std::uint32_t flags) {
    std::string src, dst;
    if (!hostPathFromProgramPath(from, src) || !hostPathFromProgramPath(to, dst)) return false;
    struct stat s, d;
    if (::lstat(src.c_str(), &s) != 0) return failForPath(src, errno);
    bool folder = S_ISDIR(s.st_mode);
    bool replacing = false;
    if (::lstat(dst.c_str(), &d) == 0) {
        if (idOf(d) != idOf(s)) {
            // Only a plain file may be replaced, only by something other than a folder, and only
            // when the caller asked for it.
            if (!(flags & kMoveReplaceExisting) || folder || !S_ISREG(d.st_mode)) return fail(kErrorAlreadyExists);
            if (isReadOnlyMode(d)) return fail(kErrorAccessDenied);
            if (!shares().allows(idOf(d), {kShareDelete, kShareAll})) return fail(kErrorSharingViolation);
            replacing = true;
        } else {
            // The same name in other letters: a rename that changes only the case.
            dst = fs_detail::hostParent(dst) + "/" + std::string(programLeaf(to));
            if (dst == src) return true;
        }
    }
    // Folders skip the check because createFile never opens one, so the share table holds none.
    if (!folder && !shares().allows(idOf(s), {kShareDelete, kShareAll})) return fail(kErrorSharingViolation);
    if (replacing) {
        if (::rename(src.c_str(), dst.c_str()) == 0) return true;
    } else if (renameNoReplace(src, dst, folder) == 0) {
        return true;
    }
    // errno still comes from whichever rename failed above, so no call may be put between. Of the
    // errors, only EXDEV goes on to the copy.
    if (errno == EEXIST) return fail(kErrorAlreadyExists);
    if (errno != EXDEV) return failForPath(dst, errno);
    if (folder || !(flags & kMoveCopyAllowed)) return fail(kErrorNotSameDevice);

    // Across file systems: the copy is complete and on disk before the source
    // goes, and a source that cannot go takes the copy with it.
    std::string temp = copyToTemporary(src, fs_detail::hostParent(dst));
    if (temp.empty()) return false;
    if ((replacing ? ::rename(temp.c_str(), dst.c_str()) : renameNoReplace(temp, dst, false)) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return err == EEXIST ? fail(kErrorAlreadyExists) : failForPath(dst, err);
    }
    if (::unlink(src.c_str()) != 0) {
        int err = errno;
        ::unlink(dst.c_str());
        return failForPath(src, err);
    }
    return true;
}

bool copyFile(std::string_view from, std::string_view to, bool failIfExists) {
    std::string src, dst;
    if (!hostPathFromProgramPath(from, src) || !hostPathFromProgramPath(to, dst)) return false;
    struct stat s, d;
    if (::stat(src.c_str(), &s) != 0) return failForPath(src, errno);
    if (S_ISDIR(s.st_mode)) return fail(kErrorAccessDenied);
    if (!shares().allows(idOf(s), {kShareRead, kShareAll})) return fail(kErrorSharingViolation);
    bool present = ::stat(dst.c_str(), &d) == 0;
    if (present) {
        if (failIfExists) return fail(kErrorFileExists);
        if (S_ISDIR(d.st_mode) || isReadOnlyMode(d)) return fail(kErrorAccessDenied);
        // Sharing nothing means that a handle open for reading or writing blocks the overwrite,
        // whatever it shares itself. A file copied onto itself gets the same error.
        if (idOf(d) == idOf(s) || !shares().allows(idOf(d), {kShareWrite, kShareNone}))
            return fail(kErrorSharingViolation);
    }
    std::string temp = copyToTemporary(src, fs_detail::hostParent(dst));
    if (temp.empty()) return false;
    // The target's name never shows a half-written copy. When it was absent at the test, a file
    // that has appeared since is kept and the copy fails with kErrorFileExists.
    int rc = present ? ::rename(temp.c_str(), dst.c_str()) : renameNoReplace(temp, dst, false);
    if (rc != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return err == EEXIST ? fail(kErrorFileExists) : failForPath(dst, err);
    }
    return true;
}

}  // namespace plat
