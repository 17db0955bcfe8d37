// Reads where a short read is a failure.
#include "app/file_reads.h"

#include <algorithm>

#include "platform/base/handles.h"
#include "platform/fs/file.h"

// A short read counts as a failure in both functions: the whole-file reader takes the file's
// reported size, makes room for it and fills that through the exact read.
bool ReadExactly(plat::FileH file, void* into, std::uint32_t count) {
    std::uint32_t got = 0;
    return plat::readFile(file, into, count, &got) && got == count;
}

std::int32_t ReadWholeFile(const char* path, std::uint32_t shareMode, std::uint64_t largest,
                           std::vector<std::uint8_t>& bytes) {
    const plat::FileH file = plat::createFile(path, plat::kGenericRead, shareMode, plat::kOpenExisting, 0);
    if (file == plat::kInvalidFile) return kWholeFileNotOpened;
    std::uint64_t size = 0;
    // The 32-bit cap holds whatever the caller allows, since the read takes a 32-bit count.
    bool ok = plat::getFileSize(file, size) && size <= std::min<std::uint64_t>(largest, 0xFFFFFFFFu);
    if (ok) {
        bytes.resize(static_cast<std::size_t>(size));
        // An empty file succeeds without a read.
        ok = size == 0 || ReadExactly(file, bytes.data(), static_cast<std::uint32_t>(size));
    }
    plat::closeHandle(file);
    return ok ? kWholeFileRead : kWholeFileNotRead;
}
