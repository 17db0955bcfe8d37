// BMP files: reading uncompressed 1-, 4-, 8-, 16-, 24- and 32-bit images
// (bottom-up or top-down, with or without bit-field masks) into DIB sections,
// and writing any bitmap as a 24-bit file. A damaged file fails; it never
// reads beyond what it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/base/types.h"

namespace plat {

// A bottom-up DIB section: 32 bits for 32-bit files, else 24 bits. 0 when the
// data is not a BMP the reader takes (last error kErrorInvalidParameter).
BitmapH readBmp(const void* data, std::size_t size);
// The width and height a BMP image's headers give, its pixels unread; false
// for an image readBmp would refuse by its headers.
bool bmpImageSize(const void* data, std::size_t size, Size& out);
// From a program path (drive letter and backslashes); fails with the file
// layer's error when the file is missing.
BitmapH loadBmpFile(std::string_view programPath);

// The whole file image of a bitmap as a 24-bit bottom-up BMP.
bool encodeBmp(BitmapH bitmap, std::vector<std::uint8_t>& file);
// Written to a temporary beside the target and renamed over it, so a failed
// write never leaves a damaged file where a good one was.
bool saveBmpFile(BitmapH bitmap, std::string_view programPath);

}  // namespace plat
