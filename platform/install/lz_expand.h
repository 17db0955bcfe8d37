// Distribution files in the LZ compressed-file format, expanded while they
// are read. A compressed file starts with a 14-byte header: "SZDD", 88 F0 27
// 33, the mode 'A', the character its name lost, and the expanded length as a
// little-endian 32-bit word. Then come groups of a flag byte and eight items,
// taken low bit first: a set bit is one literal byte, a clear bit a two-byte
// reference into a 4096-byte window that starts filled with spaces and is
// first written at 4080 (position b1 | (b2 & 0xF0) << 4, length (b2 & 15) + 3).
// A file without the header passes through as it is.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/base/types.h"

namespace plat {

enum class LzStatus : std::uint8_t {
    Ok,
    Missing,  // the file cannot be opened
    Damaged,  // a header or data that do not agree, or a read that failed
};

class LzFile {
public:
    LzFile();
    ~LzFile();
    LzFile(const LzFile&) = delete;
    LzFile& operator=(const LzFile&) = delete;

    // A compressed file is walked through once here, so a damaged one is
    // refused before anything of it is written anywhere.
    LzStatus open(std::string_view programPath);
    // The expanded size.
    std::uint64_t size() const { return size_; }
    bool compressed() const { return compressed_; }
    // Up to count expanded bytes: fewer only at the end (0 there); -1 when the
    // data turned out damaged after all (the file changed under us).
    std::int64_t read(void* buffer, std::uint32_t count);
    void close();

private:
    struct Decoder;
    bool rewindData();

    FileH file_;
    bool compressed_ = false;
    std::uint64_t size_ = 0;
    std::uint64_t produced_ = 0;
    Decoder* decoder_ = nullptr;
};

}  // namespace plat
