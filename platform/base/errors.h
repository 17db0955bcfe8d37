// The per-thread last-error word. Routines of the layer return a failure value
// and leave the reason here, as the program's code expects to ask for it.
#pragma once

#include <cstdint>

namespace plat {

enum ErrorCode : std::uint32_t {
    kErrorSuccess = 0,
    kErrorInvalidFunction = 1,
    kErrorFileNotFound = 2,
    kErrorPathNotFound = 3,
    kErrorTooManyOpenFiles = 4,
    kErrorAccessDenied = 5,
    kErrorInvalidHandle = 6,
    kErrorNotEnoughMemory = 8,
    kErrorNoMoreFiles = 18,
    kErrorWriteFault = 29,
    kErrorReadFault = 30,
    kErrorSharingViolation = 32,
    kErrorHandleEof = 38,
    kErrorNotSupported = 50,
    kErrorFileExists = 80,
    kErrorInvalidParameter = 87,
    kErrorDiskFull = 112,
    kErrorInsufficientBuffer = 122,
    kErrorInvalidName = 123,
    kErrorDirNotEmpty = 145,
    kErrorAlreadyExists = 183,
    kErrorFilenameTooLong = 206,
    kErrorNegativeSeek = 131,
    kErrorTimeout = 1460,
    kErrorInvalidWindowHandle = 1400,
    kErrorClassAlreadyExists = 1410,
    kErrorClassDoesNotExist = 1411,
};

std::uint32_t getLastError();
void setLastError(std::uint32_t code);

// Maps an errno value onto the closest error code above.
std::uint32_t errorFromErrno(int err);

}  // namespace plat
