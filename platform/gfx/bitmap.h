// Bitmaps: compatible bitmaps (32 bits a pixel, for memory contexts) and DIB
// sections of 24 bits (bottom-up rows of B,G,R padded to 4 bytes) and 32 bits
// (bottom-up unless the height asks for top-down), whose bits the program
// reads and writes directly.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/types.h"

namespace plat {

// What the program reads of a bitmap: the bits pointer is null for bitmaps
// that are not DIB sections. For a bottom-up bitmap `bits` is the bottom row.
struct BitmapInfo {
    std::int32_t type = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t widthBytes = 0;  // bytes per stored row, a multiple of 4
    std::uint16_t planes = 1;
    std::uint16_t bitsPixel = 0;
    void* bits = nullptr;
};

// The header a DIB section is made from: a negative height asks for top-down
// rows. Only uncompressed 24 and 32 bits are made.
struct DibHeader {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t bitCount = 24;
};

BitmapH createCompatibleBitmap(DcH like, std::int32_t width, std::int32_t height);
// A DIB section cleared to black; *bits, when given, receives its first stored row.
BitmapH createDibSection(const DibHeader& header, void** bits = nullptr);
// A 32-bit bitmap of the given 0x00RRGGBB pixels, top row first.
BitmapH createBitmapFromPixels(std::int32_t width, std::int32_t height, const std::uint32_t* pixels);

// Fills the description of a bitmap; false for a handle that is no bitmap.
bool getBitmapInfo(BitmapH bitmap, BitmapInfo& info);
Size bitmapSize(BitmapH bitmap);

}  // namespace plat
