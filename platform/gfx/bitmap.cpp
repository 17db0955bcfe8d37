// Compatible bitmaps and DIB sections, and the span access every drawing
// routine uses to read and write 24- and 32-bit rows alike.
#include <cstring>
#include <new>

#include "platform/base/errors.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/gfx_internal.h"

namespace plat {

using namespace gfx_detail;

namespace {

// Large enough for any screen-sized back buffer, small enough that width *
// height * 4 never overflows.
constexpr std::int64_t kMaxBitmapPixels = std::int64_t(1) << 28;
constexpr std::int32_t kMaxBitmapSide = 1 << 16;

}  // namespace

namespace gfx_detail {

void Canvas::readSpan(std::int32_t y, std::int32_t x0, std::int32_t x1, std::uint32_t* out) const {
    if (x1 <= x0) return;
    if (bpp == 32) {
        // The spare byte of a 32-bit DIB is the program's to write; it never travels.
        const std::uint32_t* p = row32(y) + x0;
        for (std::int32_t x = x0; x < x1; ++x) *out++ = *p++ & 0xFFFFFF;
        return;
    }
    const std::uint8_t* p = rowBytes(y) + 3 * x0;
    // Four bytes at a time, the fourth masked off; the last pixel of the span
    // byte by byte so nothing past the row is read.
    for (std::int32_t x = x0; x < x1 - 1; ++x, p += 3) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        *out++ = v & 0xFFFFFF;
    }
    *out = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16);
}

void Canvas::writeSpan(std::int32_t y, std::int32_t x0, std::int32_t x1, const std::uint32_t* in) const {
    if (x1 <= x0) return;
    if (bpp == 32) {
        std::uint32_t* p = row32(y) + x0;
        for (std::int32_t x = x0; x < x1; ++x) *p++ = *in++ & 0xFFFFFF;
        return;
    }
    std::uint8_t* p = rowBytes(y) + 3 * x0;
    for (std::int32_t x = x0; x < x1; ++x, p += 3) {
        std::uint32_t v = *in++;
        p[0] = std::uint8_t(v);
        p[1] = std::uint8_t(v >> 8);
        p[2] = std::uint8_t(v >> 16);
    }
}

std::shared_ptr<BitmapObject> makeBitmap(std::int32_t width, std::int32_t height, std::int32_t bpp, bool bottomUp,
                                         bool dib) {
    if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide ||
        std::int64_t(width) * height > kMaxBitmapPixels || (bpp != 24 && bpp != 32))
        return nullptr;
    auto b = std::make_shared<BitmapObject>();
    b->width = width;
    b->height = height;
    b->bpp = bpp;
    b->stride = ((width * bpp + 31) / 32) * 4;
    b->bottomUp = bottomUp;
    b->dib = dib;
    std::size_t bytes = std::size_t(b->stride) * std::size_t(height);
    b->bits.reset(new (std::nothrow) std::uint8_t[bytes]);
    if (!b->bits) return nullptr;
    std::memset(b->bits.get(), 0, bytes);
    return b;
}

std::shared_ptr<BitmapObject> lookupBitmap(BitmapH h) { return lookupAs<BitmapObject>(h, HandleKind::Bitmap); }

}  // namespace gfx_detail

namespace {

BitmapH publish(std::shared_ptr<BitmapObject> b) { return publishObject(HandleKind::Bitmap, std::move(b)); }

}  // namespace

BitmapH createCompatibleBitmap(DcH, std::int32_t width, std::int32_t height) {
    return publish(makeBitmap(width, height, 32, false, false));
}

BitmapH createDibSection(const DibHeader& header, void** bits) {
    if (bits) *bits = nullptr;
    if (header.height == INT32_MIN) return publish(nullptr);
    bool bottomUp = header.height > 0;
    std::int32_t height = bottomUp ? header.height : -header.height;
    auto b = makeBitmap(header.width, height, header.bitCount, bottomUp, true);
    if (b && bits) *bits = b->bits.get();
    return publish(std::move(b));
}

BitmapH createBitmapFromPixels(std::int32_t width, std::int32_t height, const std::uint32_t* pixels) {
    auto b = makeBitmap(width, height, 32, false, false);
    if (b && pixels) {
        Canvas c = b->canvas();
        for (std::int32_t y = 0; y < height; ++y) c.writeSpan(y, 0, width, pixels + std::size_t(y) * std::size_t(width));
    }
    return publish(std::move(b));
}

bool getBitmapInfo(BitmapH bitmap, BitmapInfo& info) {
    auto b = lookupBitmap(bitmap);
    if (!b) {
        setLastError(kErrorInvalidHandle);
        return false;
    }
    info = BitmapInfo{};
    info.width = b->width;
    info.height = b->height;
    info.widthBytes = b->stride;
    info.planes = 1;
    info.bitsPixel = std::uint16_t(b->bpp);
    info.bits = b->dib ? b->bits.get() : nullptr;
    return true;
}

Size bitmapSize(BitmapH bitmap) {
    auto b = lookupBitmap(bitmap);
    return b ? Size{b->width, b->height} : Size{};
}

}  // namespace plat
