// Small helpers of the graphics tests: a memory context over a fresh bitmap
// of a chosen kind, and a whole-picture snapshot to compare against.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/gfx/gfx.h"

namespace plat::gfx_test {

enum class Kind { Compatible, Dib24, Dib32, Dib32TopDown };

inline const char* kindName(Kind k) {
    switch (k) {
        case Kind::Compatible: return "compatible";
        case Kind::Dib24: return "dib24";
        case Kind::Dib32: return "dib32";
        default: return "dib32-top-down";
    }
}

inline BitmapH makeBitmapOf(Kind k, std::int32_t w, std::int32_t h) {
    if (k == Kind::Compatible) return createCompatibleBitmap(kNoHandle, w, h);
    DibHeader hd;
    hd.width = w;
    hd.height = k == Kind::Dib32TopDown ? -h : h;
    hd.bitCount = k == Kind::Dib24 ? 24 : 32;
    return createDibSection(hd);
}

// A memory context with its own bitmap, cleaned up at the end of the test.
struct MemDc {
    DcH dc = kNoHandle;
    BitmapH bitmap = kNoHandle;
    std::int32_t w = 0, h = 0;
    MemDc(Kind k, std::int32_t width, std::int32_t height, Color fill = 0) : w(width), h(height) {
        dc = createCompatibleDc(kNoHandle);
        bitmap = makeBitmapOf(k, w, h);
        selectObject(dc, bitmap);
        BrushH b = createSolidBrush(fill);
        fillRect(dc, Rect{0, 0, w, h}, b);
        deleteObject(b);
    }
    ~MemDc() {
        deleteDc(dc);
        deleteObject(bitmap);
    }
    std::vector<Color> pixels() const {
        std::vector<Color> out;
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x) out.push_back(getPixel(dc, Point{x, y}));
        return out;
    }
    // Fills with a pattern no two neighbours share, so misplaced pixels show.
    void scramble() {
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x)
                setPixel(dc, Point{x, y}, rgb(std::uint8_t(x * 37 + y), std::uint8_t(y * 59 + x * 3), std::uint8_t(x ^ y)));
    }
};

}  // namespace plat::gfx_test
