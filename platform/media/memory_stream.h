// A stream over a block of memory that its caller owns: reads stop at the
// block's end and writes beyond it fail, so a filter's state can be saved
// into and loaded from a buffer of known size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/media/filter_interfaces.h"

namespace plat {

inline constexpr HResult kHrStreamFull = HResult(0x80030070u);

// The block must outlive the stream.
HResult createBlockStream(std::uint8_t* block, std::size_t size, Stream** stream);

}  // namespace plat
