// The block stream.
#include "platform/media/memory_stream.h"

#include <algorithm>
#include <cstring>

namespace plat {
namespace {

// Moves bytes between a caller's memory block and the buffers passed in, through one position,
// at_, that read and write share. Each transfer advances it and seek replaces it. All three keep
// at_ between 0 and size_, so size_ - at_ cannot wrap below zero.
class BlockStream final : public ComObject<Stream> {
public:
    BlockStream(std::uint8_t* block, std::size_t size) : block_(block), size_(size) {}
    HResult read(void* data, std::uint32_t bytes, std::uint32_t* got) override {
        if (!data && bytes) return kHrPointer;
        // With a 10-byte block and at_ at 8, a request for 5 copies 2 and returns kHrFalse.
        const std::size_t n = std::min<std::size_t>(bytes, size_ - at_);
        if (n) std::memcpy(data, block_ + at_, n);
        at_ += n;
        if (got) *got = std::uint32_t(n);
        return n == bytes ? kHrOk : kHrFalse;
    }
    HResult write(const void* data, std::uint32_t bytes, std::uint32_t* written) override {
        if (!data && bytes) return kHrPointer;
        if (written) *written = 0;
        // A write is all or nothing: 5 bytes at position 8 of 10 copy nothing and leave at_
        // unchanged.
        if (bytes > size_ - at_) return kHrStreamFull;
        if (bytes) std::memcpy(block_ + at_, data, bytes);
        at_ += bytes;
        if (written) *written = bytes;
        return kHrOk;
    }
    HResult seek(std::int64_t move, std::uint32_t origin, std::uint64_t* position) override {
        const std::int64_t base = origin == 0 ? 0 : origin == 1 ? std::int64_t(at_) : std::int64_t(size_);
        // An unknown origin has just been given the end as its base, so it must be turned away
        // before base is used.
        if (origin > 2) return kHrInvalidArg;
        const std::int64_t to = base + move;
        if (to < 0 || to > std::int64_t(size_)) return kHrInvalidArg;
        at_ = std::size_t(to);
        if (position) *position = at_;
        return kHrOk;
    }

private:
    std::uint8_t* block_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace

HResult createBlockStream(std::uint8_t* block, std::size_t size, Stream** stream) {
    if (!stream || (!block && size)) return kHrPointer;
    *stream = new BlockStream(block, size);
    return kHrOk;
}

}  // namespace plat
