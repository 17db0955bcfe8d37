// What the interface kit's popups (message box, notice, prompt, progress
// window) share for their looks: the title-strip height, the interface font,
// the sizes of the skin pieces they lay out by, and plain drawing of those
// pieces with the same geometry, over which the skin's own title strip is
// drawn once it is loaded.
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

// 64 bands darkening downwards from (red, green, blue).
void fillVerticalGradient(plat::DcH dc, const plat::Rect& rect, std::int32_t limitY, std::int32_t red,
                          std::int32_t green, std::int32_t blue);
// The title strip, with the close and Ok buttons where asked.
void drawTitleStrip(plat::WindowH window, plat::DcH dc, bool closeButton, bool okButton);
// The background of the notice and the prompt ("JUX_Bkgrnd_03").
void fillPopupBackground(plat::DcH dc, const plat::Rect& rect);
void drawButton(plat::DcH dc, const plat::Rect& zone, const char* label);
// The zone inset by one pixel, inverted: once to press, once more to restore.
void invertButton(plat::DcH dc, const plat::Rect& zone);
void drawProgressPlate(plat::DcH dc);
void drawProgressBar(plat::DcH dc, std::int32_t x, std::int32_t y, std::int32_t width);

}  // namespace kit
