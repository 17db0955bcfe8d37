// What the interface kit's popups (message box, notice, prompt, progress
// window) share for their looks: the title-strip height, the interface font,
// the sizes of the skin pieces they lay out by, and the drawing of those
// pieces from the skin, or plainly with the same geometry before one is
// loaded.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

namespace kit {

inline constexpr std::int32_t kTitleTextInset = 10;

std::int32_t titleBarHeight();
plat::FontH font();
// "JUX_Btn_01", "JUX_TitleBar_Close", "JUX_TitleBar_Ok".
plat::Size buttonSize();
std::int32_t titleCloseWidth();
std::int32_t titleOkWidth();
// "Audio_Progress_BkPlate_01" and the height of "Audio_Progress_Bar_01".
plat::Size progressPlateSize();
std::int32_t progressBarHeight();
// Both borders of a popup with a dialog frame and with a sizing frame.
plat::Size dialogFrame();
plat::Size sizingFrame();

// The skin's colour, or the plain one before a skin is loaded.
plat::Color colorOr(plat::Color skinColor, plat::Color plain);
// The title strip, with the close and Ok buttons where asked.
void drawTitleStrip(plat::WindowH window, plat::DcH dc, bool closeButton, bool okButton);
// The background of the notice and the prompt ("JUX_Bkgrnd_03").
void fillPopupBackground(plat::DcH dc, const plat::Rect& rect);
void drawButton(plat::DcH dc, const plat::Rect& zone, const char* label);
void drawProgressPlate(plat::DcH dc);
void drawProgressBar(plat::DcH dc, std::int32_t x, std::int32_t y, std::int32_t width);

}  // namespace kit
