/*
 * Keeps a separate last-error word for each thread, starting at success, and translates errno
 * values into the layer's codes. The translation only returns a code, so a caller must pass it to
 * setLastError to record it.
 */
#include "platform/base/errors.h"

#include <cerrno>

namespace plat {
namespace {
thread_local std::uint32_t lastError = kErrorSuccess;
}

std::uint32_t getLastError() { return lastError; }
void setLastError(std::uint32_t code) { lastError = code; }

std::uint32_t errorFromErrno(int err) {
    switch (err) {
        case 0: return kErrorSuccess;
        case ENOENT: return kErrorFileNotFound;
        case ENOTDIR: return kErrorPathNotFound;
        case EACCES:
        case EPERM:
        case EROFS: return kErrorAccessDenied;
        case EEXIST: return kErrorFileExists;
        case EMFILE:
        case ENFILE: return kErrorTooManyOpenFiles;
        case ENOMEM: return kErrorNotEnoughMemory;
        case ENOSPC:
        case EDQUOT: return kErrorDiskFull;
        case ENAMETOOLONG: return kErrorFilenameTooLong;
        case ENOTEMPTY: return kErrorDirNotEmpty;
        case EINVAL: return kErrorInvalidParameter;
        case EBADF: return kErrorInvalidHandle;
        case EBUSY:
        case ETXTBSY: return kErrorSharingViolation;
        case EIO: return kErrorWriteFault;
        // Unlisted values still become an error, so a nonzero errno does not read as success.
        default: return kErrorInvalidFunction;
    }
}

}  // namespace plat
