// LED digit displays: times and counters drawn from the skin's glyph
// bitmaps. The position-display thread redraws them up to every 24 ms, so
// only the glyphs that differ from what the display's cache says is there
// are copied.
#include <cstring>

#include "app/fkey_layouts.h"
#include "app/skin_drawing.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/blit.h"
#include "platform/gfx/dc.h"
#include "platform/base/handles.h"
#include "views/multitrack.h"

namespace {

// LedGlyphIndex gives 0 to 15 for the characters it knows, so a slot holding this value differs
// from any of them and is drawn next time.
constexpr std::int32_t kNotDrawn = 255;
constexpr std::int32_t kColonGlyph = 10;
constexpr plat::Rect kTimeDisplayZone{10, 6, 259, 39};  // of Audio_MT_Btn_Bar_Y
// Used by calls that pass no cache, whatever their digit size. A slot records only a glyph index,
// so a caller that turns to another display through it must ask for a reset.
std::int32_t sharedCache[kLedCacheSlots] = {kNotDrawn, kNotDrawn, kNotDrawn, kNotDrawn, kNotDrawn, kNotDrawn,
                                            kNotDrawn, kNotDrawn, kNotDrawn, kNotDrawn, kNotDrawn, kNotDrawn,
                                            kNotDrawn, kNotDrawn, kNotDrawn, kNotDrawn};

void drawGlyphs(const plat::BitmapH (&glyphs)[skin::kLedGlyphCount], plat::DcH windowDc, plat::DcH memoryDc,
                const char* text, std::int32_t x, std::int32_t y, std::int32_t reset, std::int32_t* cache) {
    if (windowDc == 0 || memoryDc == 0 || text == nullptr) return;
    if (cache == nullptr) cache = sharedCache;
    if (reset != 0)
        for (int i = 0; i < kLedCacheSlots; ++i) cache[i] = kNotDrawn;
    // Digit 0 sets the cell: its height serves all glyphs, its width all but the colon.
    const plat::Size digit = plat::bitmapSize(glyphs[0]);
    const plat::GdiObjectH remembered = plat::currentObject(memoryDc, plat::HandleKind::Bitmap);
    for (int i = 0; i < kLedCacheSlots && text[i] != '\0'; ++i) {
        const std::int32_t glyph = LedGlyphIndex(text[i]);
        if (glyph < 0) continue;  // keeps its slot, takes no width
        const std::int32_t width = glyph == kColonGlyph ? plat::bitmapSize(glyphs[kColonGlyph]).cx : digit.cx;
        // Slots go by character, not by pixel: from "12:30" to "12:31" only slot 4 differs, while
        // x still moves past the first four glyphs. Text moved to another x or y needs a reset.
        if (cache[i] != glyph) {
            cache[i] = glyph;
            plat::selectObject(memoryDc, glyphs[glyph]);
            BlitLocked(windowDc, x, y, width, digit.cy, memoryDc, 0, 0, plat::kSrcCopy);
        }
        x += width;
    }
    if (remembered != 0) plat::selectObject(memoryDc, remembered);
}

}  // namespace

// Digits give 0 to 9 and the signs follow in string order: ':' 10, '.' 11, '-' 14, '+' 15. The
// zero character is kept from strchr, which would find the string's own terminator and give 16.
std::int32_t LedGlyphIndex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    constexpr const char* kSigns = ":.<>-+";
    const char* at = c != '\0' ? std::strchr(kSigns, c) : nullptr;
    return at != nullptr ? static_cast<std::int32_t>(10 + (at - kSigns)) : -1;
}

void DrawLedDigits(plat::DcH windowDc, plat::DcH memoryDc, const char* text, std::int32_t x, std::int32_t y,
                   std::int32_t reset, std::int32_t* cache) {
    drawGlyphs(skinBitmaps.ledSmall, windowDc, memoryDc, text, x, y, reset, cache);
}

void DrawLargeLedDigits(plat::DcH windowDc, plat::DcH memoryDc, const char* text, std::int32_t x, std::int32_t y,
                        std::int32_t reset, std::int32_t* cache) {
    // The background copy wipes the digits, so the cache no longer matches the window and the
    // reset below must force the glyphs out again.
    if (timeDisplayFullRedraw != 0) {
        timeDisplayFullRedraw = 0;
        BlitBitmapRect(kTimeDisplayZone, SkinBitmap(skin::Audio_MT_Btn_Bar_Y), windowDc, mtView.frameInsetX,
                       titleBarHeight);
        reset = 1;
    }
    drawGlyphs(skinBitmaps.ledMedium, windowDc, memoryDc, text, x, y, reset, cache);
}
