// Field-by-field little-endian coding of the module's stored records: each
// call writes or reads one field and moves the cursor past it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "session/byte_order.h"

namespace ocellar::le {

// Stores and loads records as little-endian fields through a cursor that each call advances, so
// reads must follow the order and sizes of the writes, in a buffer the caller has made large
// enough.
inline void putWords(std::uint8_t*& out, const std::int32_t* words, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, out += 4) StoreLe32(out, static_cast<std::uint32_t>(words[i]));
}
inline void getWords(const std::uint8_t*& in, std::int32_t* words, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, in += 4) words[i] = static_cast<std::int32_t>(LoadLe32(in));
}
inline void putWord(std::uint8_t*& out, std::int32_t v) { putWords(out, &v, 1); }
inline std::int32_t getWord(const std::uint8_t*& in) {
    std::int32_t v;
    getWords(in, &v, 1);
    return v;
}
inline void putDouble(std::uint8_t*& out, double v) {
    // The low word goes first: 1.0 has the bits 3FF0000000000000 in hex, so it is stored as 00 00
    // 00 00 00 00 F0 3F.
    const auto bits = std::bit_cast<std::uint64_t>(v);
    StoreLe32(out, static_cast<std::uint32_t>(bits));
    StoreLe32(out + 4, static_cast<std::uint32_t>(bits >> 32));
    out += 8;
}
inline double getDouble(const std::uint8_t*& in) {
    // The high word is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    const std::uint64_t bits = LoadLe32(in) | static_cast<std::uint64_t>(LoadLe32(in + 4)) << 32;
    in += 8;
    return std::bit_cast<double>(bits);
}
inline void putBytes(std::uint8_t*& out, const void* bytes, std::size_t n) {
    std::memcpy(out, bytes, n);
    out += n;
}
inline void getBytes(const std::uint8_t*& in, void* bytes, std::size_t n) {
    std::memcpy(bytes, in, n);
    in += n;
}

}  // namespace ocellar::le
