// Text out and formatted text in rectangles. Strings are the program's 8-bit
// text (Windows-1252); glyphs are grey-scale anti-aliased and blended over
// the target in the text colour, on a background box in opaque mode.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/base/types.h"

namespace plat {

// Draws text with the top-left of its cell at (x, y).
bool textOut(DcH dc, std::int32_t x, std::int32_t y, std::string_view text);

inline constexpr std::uint32_t kDtTop = 0x0000;
inline constexpr std::uint32_t kDtLeft = 0x0000;
inline constexpr std::uint32_t kDtCenter = 0x0001;
inline constexpr std::uint32_t kDtRight = 0x0002;
inline constexpr std::uint32_t kDtVCenter = 0x0004;  // single line only
inline constexpr std::uint32_t kDtBottom = 0x0008;   // single line only
inline constexpr std::uint32_t kDtWordBreak = 0x0010;
inline constexpr std::uint32_t kDtSingleLine = 0x0020;
inline constexpr std::uint32_t kDtExpandTabs = 0x0040;
inline constexpr std::uint32_t kDtNoClip = 0x0100;
inline constexpr std::uint32_t kDtCalcRect = 0x0400;
inline constexpr std::uint32_t kDtNoPrefix = 0x0800;
inline constexpr std::uint32_t kDtPathEllipsis = 0x4000;
inline constexpr std::uint32_t kDtEndEllipsis = 0x8000;
inline constexpr std::uint32_t kDtWordEllipsis = 0x40000;

// Lays text out in r by the flags and draws it clipped to r (unless no-clip).
// With kDtCalcRect nothing is drawn and r's right and bottom are set to the
// extent of the text. Returns the text's height, or for a vertically centred
// or bottom line the distance from r.top to the text's bottom; 0 on failure.
// '&' marks the next character underlined ("&&" draws '&') unless kDtNoPrefix.
std::int32_t drawText(DcH dc, std::string_view text, Rect& r, std::uint32_t format);

}  // namespace plat
