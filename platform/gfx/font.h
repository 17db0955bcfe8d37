// Fonts: the faces the program names are drawn with the DejaVu faces of the
// system (sans, sans bold, mono, serif and their slanted forms), through
// FreeType with fixed hinting, so metrics and layout are the same on every run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/types.h"

namespace plat {

inline constexpr std::int32_t kWeightNormal = 400;
inline constexpr std::int32_t kWeightBold = 700;

// Pitch in the low two bits, family in the next four, as the program packs them.
inline constexpr std::uint8_t kPitchDefault = 0;
inline constexpr std::uint8_t kPitchFixed = 1;
inline constexpr std::uint8_t kPitchVariable = 2;
inline constexpr std::uint8_t kFamilyRoman = 0x10;
inline constexpr std::uint8_t kFamilySwiss = 0x20;
inline constexpr std::uint8_t kFamilyModern = 0x30;

// height < 0: the character (em) height in pixels; height > 0: the cell height
// (ascent + descent); 0: a default size. weight >= 600 draws bold. width is
// kept but glyphs keep their natural width.
struct LogFont {
    std::int32_t height = 0;
    std::int32_t width = 0;
    std::int32_t weight = kWeightNormal;
    bool italic = false;
    bool underline = false;
    std::uint8_t pitchAndFamily = kPitchDefault;
    std::string faceName;
};

FontH createFontIndirect(const LogFont& spec);
FontH createFont(std::int32_t height, std::int32_t width, std::int32_t weight, bool italic, bool underline,
                 std::uint8_t pitchAndFamily, std::string_view faceName);
// What a font was made from; false for a handle that is no font.
bool getFontInfo(FontH font, LogFont& spec);

struct TextMetrics {
    std::int32_t height = 0;  // ascent + descent: the line height
    std::int32_t ascent = 0;
    std::int32_t descent = 0;
    std::int32_t internalLeading = 0;
    std::int32_t externalLeading = 0;
    std::int32_t aveCharWidth = 0;
    std::int32_t maxCharWidth = 0;
    std::int32_t weight = 0;
    bool italic = false;
    std::uint8_t pitchAndFamily = 0;
};

// Of the font selected into dc.
bool getTextMetrics(DcH dc, TextMetrics& tm);
// Width of text in the selected font (tabs and control characters measure
// nothing) and the line height.
bool getTextExtent(DcH dc, std::string_view text, Size& size);

}  // namespace plat
