// Little- and big-endian field access for every record, header and sample the
// program reads and writes byte by byte, so no layout depends on the host's
// order.
#pragma once

#include <cstdint>

// Assembles 16-, 24- and 32-bit values from single bytes and splits them again, using shifts
// alone, so the pointer needs no alignment. The functions share no state and check no bounds: the
// caller must have as many bytes at p as the name's width needs. For example, the bytes 34 12 load
// as 0x1234 little-endian and 0x3412 big-endian.
inline std::uint16_t LoadLe16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
inline std::uint32_t LoadLe24(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16;
}
inline std::uint32_t LoadLe32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
inline std::uint16_t LoadBe16(const std::uint8_t* p) { return std::uint16_t(p[0] << 8 | p[1]); }
inline std::uint32_t LoadBe24(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]);
}
inline std::uint32_t LoadBe32(const std::uint8_t* p) {
    // The cast comes before the shift because a plain byte promotes to signed int, where a top
    // byte of 0x80 or more would reach the sign bit.
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
           std::uint32_t(p[3]);
}
// Bits above the field's width are dropped without notice: storing 0x12345 leaves 45 23.
inline void StoreLe16(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
inline void StoreLe24(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
}
inline void StoreLe32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}
inline void StoreBe16(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v >> 8);
    p[1] = std::uint8_t(v);
}
inline void StoreBe24(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v >> 16);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v);
}
// Sign extension of the low 24 bits.
inline std::int32_t SignExtend24(std::uint32_t v) { return std::int32_t(v << 8) >> 8; }
