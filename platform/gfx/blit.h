// Bit-block transfers between any two contexts (window, memory with a
// compatible bitmap or a 24- or 32-bit DIB section), under ternary raster
// operations. Every raster code works; the named ones are those the program uses.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

namespace plat {

inline constexpr std::uint32_t kSrcCopy = 0x00CC0020;
inline constexpr std::uint32_t kSrcPaint = 0x00EE0086;    // source OR destination
inline constexpr std::uint32_t kSrcAnd = 0x008800C6;      // source AND destination
inline constexpr std::uint32_t kSrcInvert = 0x00660046;   // source XOR destination
inline constexpr std::uint32_t kSrcErase = 0x00440328;    // source AND NOT destination
inline constexpr std::uint32_t kNotSrcCopy = 0x00330008;
inline constexpr std::uint32_t kNotSrcErase = 0x001100A6;
inline constexpr std::uint32_t kMergeCopy = 0x00C000CA;   // source AND pattern
inline constexpr std::uint32_t kMergePaint = 0x00BB0226;  // NOT source OR destination
inline constexpr std::uint32_t kPatCopy = 0x00F00021;
inline constexpr std::uint32_t kPatPaint = 0x00FB0A09;
inline constexpr std::uint32_t kPatInvert = 0x005A0049;   // pattern XOR destination
inline constexpr std::uint32_t kDstInvert = 0x00550009;
inline constexpr std::uint32_t kBlackness = 0x00000042;
inline constexpr std::uint32_t kWhiteness = 0x00FF0062;

// Copies width x height from src at (sx, sy) to dst at (x, y), both logical.
// Pixels whose source lies outside the source's bitmap or surface are left
// alone; the destination's clip applies. A blit within one target behaves as
// if the source were read whole before anything is written. src may be 0 for
// an operation that reads no source.
bool bitBlt(DcH dst, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, DcH src,
            std::int32_t sx, std::int32_t sy, std::uint32_t rop);

// Scales by nearest neighbour (each destination pixel takes the source pixel
// under its centre); a width or height of opposite sign mirrors.
bool stretchBlt(DcH dst, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, DcH src,
                std::int32_t sx, std::int32_t sy, std::int32_t sourceWidth, std::int32_t sourceHeight,
                std::uint32_t rop);

// The current brush over a rectangle under a raster operation that reads no source.
bool patBlt(DcH dc, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, std::uint32_t rop);

}  // namespace plat
