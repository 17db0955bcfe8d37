// A filter's own state through its persistence interface, into and out of a
// buffer; a filter without one, or whose state would be too large, has none.
#include <algorithm>
#include <vector>

#include "platform/media/memory_stream.h"
#include "plugins/directx/directx_host.h"

// Moves a filter's saved state between its persistence interface and a caller's buffer, by way of
// a temporary memory block wrapped in a stream. Saving returns the number of bytes stored and 0
// for a failure, while loading returns 0 for success and 1 for a failure.
std::uint32_t SaveFilterStateToBuffer(plat::BaseFilter* filter, std::uint8_t* buffer, std::uint32_t capacity) {
    if (!filter || !buffer) return 0;
    void* v = nullptr;
    if (plat::failed(filter->queryInterface(plat::PersistStream::kIid, &v))) return 0;
    auto* persist = static_cast<plat::PersistStream*>(v);
    std::uint64_t size = 0;
    std::uint32_t written = 0;
    if (plat::succeeded(persist->getSizeMax(&size)) && size <= kDxMaxStateBytes && size <= capacity) {
        std::vector<std::uint8_t> block(static_cast<std::size_t>(size));
        plat::Stream* stream = nullptr;
        if (plat::succeeded(plat::createBlockStream(block.data(), block.size(), &stream))) {
            if (plat::succeeded(persist->save(stream, true))) {
                // The caller's buffer is written only after a successful save. The whole announced
                // size is copied and reported, so a filter that writes less leaves zeros at the
                // end.
                std::copy(block.begin(), block.end(), buffer);
                written = std::uint32_t(size);
            }
            stream->release();
        }
    }
    persist->release();
    return written;
}

std::int32_t LoadFilterStateFromBuffer(plat::BaseFilter* filter, const std::uint8_t* buffer, std::uint32_t length) {
    // A null buffer is accepted with length 0; the filter is then offered an empty stream.
    if (!filter || (!buffer && length)) return 1;
    void* v = nullptr;
    if (plat::failed(filter->queryInterface(plat::PersistStream::kIid, &v))) return 1;
    auto* persist = static_cast<plat::PersistStream*>(v);
    // The filter reads from a copy, so the caller's buffer stays untouched, and the stream is
    // released before the block goes.
    std::vector<std::uint8_t> block(buffer, buffer + length);
    plat::Stream* stream = nullptr;
    plat::HResult hr = plat::createBlockStream(block.data(), block.size(), &stream);
    if (plat::succeeded(hr)) {
        hr = persist->load(stream);
        stream->release();
    }
    persist->release();
    return plat::succeeded(hr) ? 0 : 1;
}
