// PNG writing through libpng's simplified interface: 24-bit RGB, no alpha.
#include <png.h>

#include <cstdio>
#include <vector>

#include "platform/base/errors.h"
#include "platform/gfx/gfx_internal.h"
#include "platform/gfx/png.h"

namespace plat {

using namespace gfx_detail;

namespace {

// rows: 0x00RRGGBB words, top row first, width * height of them.
bool writeRgbPng(const std::uint32_t* pixels, std::int32_t width, std::int32_t height, const std::string& path) {
    // This must come before the casts below, where a negative size would turn into a huge unsigned
    // one.
    if (width <= 0 || height <= 0) {
        setLastError(kErrorInvalidParameter);
        return false;
    }
    std::vector<std::uint8_t> rgb(std::size_t(width) * std::size_t(height) * 3);
    std::uint8_t* o = rgb.data();
    for (std::size_t i = 0, n = std::size_t(width) * std::size_t(height); i < n; ++i) {
        // The top byte is dropped and red goes first: 0x00112233 is stored as 11 22 33.
        std::uint32_t p = pixels[i];
        *o++ = std::uint8_t(p >> 16);
        *o++ = std::uint8_t(p >> 8);
        *o++ = std::uint8_t(p);
    }
    // Written beside the target and renamed, so a failed write leaves no torn file.
    const std::string temp = path + ".part";
    // libpng expects the structure zeroed, with the version set, before the call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    // A row stride of 0 tells libpng that the rows are tightly packed, as rgb is.
    bool ok = png_image_write_to_file(&image, temp.c_str(), 0, rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    // The temporary file is in the target's directory, so the rename stays on one file system and
    // replaces an existing file in one step.
    if (ok && std::rename(temp.c_str(), path.c_str()) == 0) return true;
    std::remove(temp.c_str());
    setLastError(kErrorWriteFault);
    return false;
}

}  // namespace

bool writePng(const Surface& surface, const std::string& hostPath) {
    // writeRgbPng gets a bare pointer and reads width * height words from it, so the count has to
    // match here.
    if (surface.pixels.size() != std::size_t(surface.width) * std::size_t(surface.height)) {
        setLastError(kErrorInvalidParameter);
        return false;
    }
    return writeRgbPng(surface.pixels.data(), surface.width, surface.height, hostPath);
}

bool writeBitmapPng(BitmapH bitmap, const std::string& hostPath) {
    auto b = lookupBitmap(bitmap);
    if (!b) {
        setLastError(kErrorInvalidHandle);
        return false;
    }
    std::vector<std::uint32_t> pixels(std::size_t(b->width) * std::size_t(b->height));
    {
        // The lock covers only the copy; encoding and file writing run without it, so they don't
        // hold up drawing.
        std::lock_guard guard(b->lock);
        // The canvas turns bottom-up bitmaps round, so row 0 is the top one, as the writer
        // expects.
        Canvas c = b->canvas();
        for (std::int32_t y = 0; y < c.height; ++y)
            c.readSpan(y, 0, c.width, pixels.data() + std::size_t(y) * std::size_t(c.width));
    }
    return writeRgbPng(pixels.data(), b->width, b->height, hostPath);
}

}  // namespace plat
