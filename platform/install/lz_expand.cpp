// The LZ expander: one decoder serves the check at open and the reads.
#include "platform/install/lz_expand.h"

#include <cstring>

#include "platform/base/handles.h"
#include "platform/fs/file.h"

namespace plat {

namespace {

// Opens a file, tells by its first bytes whether it is compressed, and serves its contents through
// read either way. For a compressed file, open runs the decoder over the whole stream into a
// scratch buffer, compares the total with the header's length, then rewinds so that read starts
// afresh. The decoder keeps its input buffer, window and half-copied reference between calls, so
// callers may read in pieces of varying size. File position and decoder state must be reset
// together, which rewindData does.
constexpr std::uint32_t kHeaderSize = 14;
constexpr std::uint8_t kMagic[8] = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33};
constexpr std::uint8_t kModeA = 'A';
constexpr std::uint32_t kWindowSize = 4096;
constexpr std::uint32_t kFirstWrite = 4080;

}  // namespace

// Borrows the file handle from LzFile, which closes it. One item can outlast a decode call:
// matchFrom and matchLeft hold the rest of a reference until the next call.
struct LzFile::Decoder {
    FileH file = kInvalidFile;
    std::uint8_t in[4096];
    std::uint32_t inAt = 0, inLength = 0;
    bool inFailed = false;
    std::uint8_t window[kWindowSize];
    std::uint32_t position = kFirstWrite;
    std::uint32_t flags = 0;
    int flagBits = 0;
    std::uint32_t matchFrom = 0;
    std::uint32_t matchLeft = 0;
    bool ended = false;
    bool damaged = false;

    void reset() {
        // Drops input that was read ahead, so the file must also be set back to the first data
        // byte.
        inAt = inLength = 0;
        inFailed = false;
        std::memset(window, ' ', sizeof window);
        position = kFirstWrite;
        flags = 0;
        flagBits = 0;
        matchLeft = 0;
        ended = damaged = false;
    }

    // The next compressed byte, -1 at the end of the file.
    int next() {
        if (inAt == inLength) {
            std::uint32_t got = 0;
            if (!readFile(file, in, sizeof in, &got)) {
                inFailed = true;
                return -1;
            }
            inAt = 0;
            inLength = got;
            // An end of file leaves inFailed false, which is how decode tells a finished stream
            // from a failed read.
            if (got == 0) return -1;
        }
        return in[inAt++];
    }

    void put(std::uint8_t*& out, std::uint8_t b) {
        // Output also feeds the window, since later references may point at it. The mask wraps
        // 4095 to 0 and works because the window size is a power of two.
        window[position] = b;
        position = (position + 1) & (kWindowSize - 1);
        *out++ = b;
    }

    // Up to count bytes; the stream ends cleanly only between items.
    std::uint32_t decode(std::uint8_t* out, std::uint32_t count) {
        std::uint8_t* const start = out;
        while (std::uint32_t(out - start) < count && !ended) {
            // Copying byte by byte lets a reference overlap its own output: one that starts a
            // single byte back with length 5 repeats that byte five times.
            if (matchLeft > 0) {
                const std::uint8_t b = window[matchFrom];
                matchFrom = (matchFrom + 1) & (kWindowSize - 1);
                --matchLeft;
                put(out, b);
                continue;
            }
            if (flagBits == 0) {
                const int f = next();
                if (f < 0) {
                    ended = true;
                    damaged = inFailed;
                    break;
                }
                flags = std::uint32_t(f);
                flagBits = 8;
            }
            const bool literal = flags & 1;
            flags >>= 1;
            --flagBits;
            const int b1 = next();
            // The data may stop after a flag byte or part way through its eight items, so the last
            // group need not be full.
            if (b1 < 0) {
                ended = true;
                damaged = inFailed;
                break;
            }
            if (literal) {
                put(out, std::uint8_t(b1));
                continue;
            }
            const int b2 = next();
            if (b2 < 0) {  // half a reference
                ended = damaged = true;
                break;
            }
            // Bytes F0 F2 give position F0 | F00 = 4080 and length 2 + 3 = 5.
            matchFrom = std::uint32_t(b1) | (std::uint32_t(b2 & 0xF0) << 4);
            matchLeft = std::uint32_t(b2 & 0x0F) + 3;
        }
        return std::uint32_t(out - start);
    }
};

LzFile::LzFile() : file_(kInvalidFile) {}

LzFile::~LzFile() { close(); }

void LzFile::close() {
    if (file_ != kInvalidFile) closeHandle(file_);
    file_ = kInvalidFile;
    delete decoder_;
    decoder_ = nullptr;
    compressed_ = false;
    size_ = produced_ = 0;
}

bool LzFile::rewindData() {
    if (!setFilePointer(file_, compressed_ ? kHeaderSize : 0, kFileBegin, nullptr)) return false;
    produced_ = 0;
    if (decoder_) decoder_->reset();
    return true;
}

LzStatus LzFile::open(std::string_view programPath) {
    // Lets one object be opened again: the old handle, decoder and sizes go first.
    close();
    file_ = createFile(programPath, kGenericRead, kShareRead, kOpenExisting, kFileAttributeNormal);
    if (file_ == kInvalidFile) return LzStatus::Missing;
    std::uint64_t fileSize = 0;
    std::uint8_t header[kHeaderSize];
    std::uint32_t got = 0;
    if (!getFileSize(file_, fileSize) || !readFile(file_, header, kHeaderSize, &got)) {
        close();
        return LzStatus::Damaged;
    }
    // A file shorter than the signature fails the length test and passes through uncompressed,
    // without comparing bytes that were not read.
    compressed_ = got >= sizeof kMagic && std::memcmp(header, kMagic, sizeof kMagic) == 0;
    if (!compressed_) {
        size_ = fileSize;
        if (!rewindData()) {
            close();
            return LzStatus::Damaged;
        }
        return LzStatus::Ok;
    }
    if (got < kHeaderSize || header[8] != kModeA) {
        close();
        return LzStatus::Damaged;
    }
    size_ = std::uint64_t(header[10]) | std::uint64_t(header[11]) << 8 | std::uint64_t(header[12]) << 16 |
            std::uint64_t(header[13]) << 24;
    decoder_ = new Decoder;
    decoder_->file = file_;
    decoder_->reset();
    // The header's length must be exactly what the data expands to.
    std::uint8_t scratch[8192];
    // The loop goes on at total == size_, so the stream must actually end there, and it stops as
    // soon as the total passes size_, so surplus data is not expanded to its end.
    std::uint64_t total = 0;
    while (!decoder_->ended && total <= size_) total += decoder_->decode(scratch, sizeof scratch);
    if (decoder_->damaged || total != size_ || !rewindData()) {
        close();
        return LzStatus::Damaged;
    }
    return LzStatus::Ok;
}

std::int64_t LzFile::read(void* buffer, std::uint32_t count) {
    if (file_ == kInvalidFile) return -1;
    if (!compressed_) {
        std::uint32_t got = 0;
        if (!readFile(file_, buffer, count, &got)) return -1;
        return got;
    }
    // Limits the request to what the header promised; at the end want is 0 and the result is 0.
    const std::uint64_t left = size_ - produced_;
    const std::uint32_t want = left < count ? std::uint32_t(left) : count;
    const std::uint32_t got = decoder_->decode(static_cast<std::uint8_t*>(buffer), want);
    produced_ += got;
    // open has already found size_ bytes in the stream, so fewer than want now means the data no
    // longer matches.
    if (decoder_->damaged || (got < want)) return -1;
    return got;
}

}  // namespace plat
