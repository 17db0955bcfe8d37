// What font.cpp shares with text.cpp: a font's metrics and its glyphs.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/gfx/font.h"
#include "platform/gfx/gfx_internal.h"

namespace plat::gfx_detail {

// One rendered character: coverage rows of width bytes, placed at (pen x +
// left, baseline - top). Made once per face and size and never changed.
struct Glyph {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t rows = 0;
    std::int32_t advance = 0;
    std::vector<std::uint8_t> coverage;
};

struct FaceSize;  // a FreeType face at one pixel size, with its glyph cache

struct FontObject : HandleObject {
    LogFont spec;
    std::shared_ptr<FaceSize> face;
    TextMetrics tm;
    bool stock = false;
};

// The font of a context's state (the default font when it holds none).
std::shared_ptr<FontObject> fontOf(const DcState& s);
// The font selected into a context, without resolving or locking its target.
std::shared_ptr<FontObject> fontOfDc(DcH dc);
// The glyph of each byte of text; never null.
void glyphsOf(const FontObject& font, std::string_view text, std::vector<const Glyph*>& out);
std::int32_t textWidth(const FontObject& font, std::string_view text);

}  // namespace plat::gfx_detail
