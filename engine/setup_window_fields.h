// What the engine's setup windows (Build Mix, Record Setup) share: the rate
// and bits popups with their answers, a text field, and the Save dialog that
// picks a file name for a field.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

// 13 rates, then 18013 "Custom = %u"; the bits popup's ids 18010-18015
// overlap, so an answer is read only by the field whose popup was shown.
inline constexpr std::int32_t kRateMenuIds = 18000;
inline constexpr std::int32_t kBitsMenuIds = 18010;

// The rate popup with the current rate ticked, or Custom when it is none of them.
plat::MenuH MakeRateMenu(std::int32_t rate);
// The rate an answer of the rate popup gives: a listed one, or the custom
// prompt's held to 3000-400000 (no number gives 3000); -1 when nothing changes.
std::int32_t RateFromMenuChoice(std::int32_t id, std::int32_t rate, std::int32_t numbersOnly);
// Items 0-5: 8, 16, 20 packed, 20 unpacked, 24 packed, 24 unpacked.
std::int32_t BitsMenuItem(std::int32_t bits, std::int32_t packing);
// "8 Bits" is grey: no file is written in it. tickAbove16 0 ticks only 8 and 16.
plat::MenuH MakeBitsMenu(std::int32_t bits, std::int32_t packing, std::int32_t tickAbove16);
// False when the answer chose nothing; packing changes only for 20 and 24 bits.
bool BitsFromMenuChoice(std::int32_t id, std::int32_t* bits, std::int32_t* packing);

void DrawSetupField(plat::DcH dc, plat::Rect r, const char* text, bool dim, std::uint32_t format);
// The Save dialog at the mouse, titled, starting at start's folder and name,
// for a ".wav"; false on cancel, else the choice in result (260).
bool AskSetupFileName(const char* title, const char* start, plat::WindowH owner, char* result);
