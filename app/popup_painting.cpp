// Plain drawing of the kit's popups with the skin's geometry. The sizes stand
// in for the skin bitmaps of the same names until the skin is loaded; the
// skin's title strip is drawn over the plain one, so a loaded skin wins.
#include "app/popup_painting.h"

#include <algorithm>

#include "app/skin_drawing.h"
#include "platform/gfx/brush_pen.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/font.h"
#include "platform/gfx/lines_rects.h"
#include "platform/gfx/text.h"
#include "platform/ui/messages.h"
#include "platform/ui/metrics.h"
#include "platform/ui/window.h"

namespace kit {

namespace {

constexpr std::int32_t kPlainTitleBarHeight = 20;

void fillSolid(plat::DcH dc, const plat::Rect& r, plat::Color c) {
    plat::BrushH brush = plat::createSolidBrush(c);
    plat::fillRect(dc, r, brush);
    plat::deleteObject(brush);
}

}  // namespace

std::int32_t titleBarHeight() { return ::titleBarHeight > 0 ? ::titleBarHeight : kPlainTitleBarHeight; }

plat::FontH font() {
    if (uiFont != 0) return uiFont;
    static const plat::FontH plain = plat::createFont(16, 0, plat::kWeightBold, false, false, 0, "Arial");
    return plain;
}

plat::Size buttonSize() { return {64, 20}; }
std::int32_t titleCloseWidth() { return 20; }
std::int32_t titleOkWidth() { return 28; }
plat::Size progressPlateSize() { return {277, 92}; }
std::int32_t progressBarHeight() { return 12; }

plat::Size dialogFrame() {
    plat::Insets i = plat::nonClientInsets(plat::kStylePopup | plat::kStyleDialogFrame, 0, false);
    return {i.left + i.right, i.top + i.bottom};
}

plat::Size sizingFrame() {
    plat::Insets i = plat::nonClientInsets(plat::kStylePopup | plat::kStyleThickFrame, 0, false);
    return {i.left + i.right, i.top + i.bottom};
}

void fillVerticalGradient(plat::DcH dc, const plat::Rect& rect, std::int32_t limitY, std::int32_t red,
                          std::int32_t green, std::int32_t blue) {
    const std::int32_t band = rect.bottom / 64 + 1;
    const std::int32_t step = std::max({red, green, blue, 0}) / 64;
    plat::Rect r{rect.left, rect.top, rect.right, rect.top + band};
    for (int i = 0; i < 64; ++i) {
        fillSolid(dc, r, plat::rgb(std::uint8_t(red), std::uint8_t(green), std::uint8_t(blue)));
        r.top += band;
        r.bottom += band;
        if (red > step) red -= step;
        if (green > step) green -= step;
        if (blue > step) blue -= step;
        if (r.bottom > limitY) {
            fillSolid(dc, plat::Rect{rect.left, r.top, rect.right, rect.bottom},
                      plat::rgb(std::uint8_t(red), std::uint8_t(green), std::uint8_t(blue)));
            return;
        }
    }
}

void drawTitleStrip(plat::WindowH window, plat::DcH dc, bool closeButton, bool okButton) {
    plat::Rect client;
    plat::getClientRect(window, client);
    const std::int32_t h = titleBarHeight();
    fillSolid(dc, plat::Rect{0, 0, client.right, h}, plat::rgb(40, 44, 64));
    fillSolid(dc, plat::Rect{0, h - 1, client.right, h}, plat::rgb(90, 96, 120));
    std::int32_t right = client.right;
    auto box = [&](std::int32_t width, const char* mark) {
        plat::Rect r{right - width + 2, 2, right - 2, h - 2};
        fillSolid(dc, r, plat::rgb(70, 76, 100));
        plat::Color old = plat::setTextColor(dc, plat::rgb(230, 230, 230));
        plat::drawText(dc, mark, r, plat::kDtCenter | plat::kDtVCenter | plat::kDtSingleLine | plat::kDtNoPrefix);
        plat::setTextColor(dc, old);
        right -= width;
    };
    if (closeButton) box(titleCloseWidth(), "x");
    if (okButton) box(titleOkWidth(), "Ok");
    DrawViewTitleBar(window, dc, closeButton ? 1 : 0, okButton ? 1 : 0);
}

void fillPopupBackground(plat::DcH dc, const plat::Rect& rect) { fillSolid(dc, rect, plat::rgb(52, 54, 62)); }

void drawButton(plat::DcH dc, const plat::Rect& zone, const char* label) {
    fillSolid(dc, zone, plat::rgb(200, 200, 204));
    fillSolid(dc, plat::Rect{zone.left, zone.bottom - 1, zone.right, zone.bottom}, plat::rgb(90, 90, 96));
    fillSolid(dc, plat::Rect{zone.right - 1, zone.top, zone.right, zone.bottom}, plat::rgb(90, 90, 96));
    plat::Rect r = zone;
    plat::Color old = plat::setTextColor(dc, plat::rgb(0, 0, 0));
    plat::drawText(dc, label, r, plat::kDtCenter | plat::kDtVCenter | plat::kDtSingleLine | plat::kDtNoPrefix);
    plat::setTextColor(dc, old);
}

void invertButton(plat::DcH dc, const plat::Rect& zone) {
    plat::invertRect(dc, plat::Rect{zone.left + 1, zone.top + 1, zone.right - 1, zone.bottom - 1});
}

void drawProgressPlate(plat::DcH dc) {
    const plat::Size plate = progressPlateSize();
    fillSolid(dc, plat::Rect{0, 0, plate.cx, plate.cy}, plat::rgb(36, 38, 44));
    fillSolid(dc, plat::Rect{9, 68, 268, 69 + progressBarHeight() + 1}, plat::rgb(12, 12, 12));
}

void drawProgressBar(plat::DcH dc, std::int32_t x, std::int32_t y, std::int32_t width) {
    if (width <= 0) return;
    fillSolid(dc, plat::Rect{x, y, x + width, y + progressBarHeight()}, plat::rgb(40, 200, 60));
}

}  // namespace kit
