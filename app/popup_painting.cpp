// The kit's popups drawn from the skin: sizes come from the skin bitmaps of
// the same names, the pieces are copied from them. Before a skin is loaded
// (tests, a failed start) the same geometry is drawn plainly, so every popup
// still reads and answers.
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

// Measures and paints the pieces the kit's popups share. The button and progress sizes come from
// the skin bitmap if skinHas finds it, else from a fixed plain size, and drawing makes the same
// choice, so a layout made from the sizes fits what is painted. The title strip hangs on the
// global titleBarHeight instead, and the popup background on noticeBackgroundBrush. Sizes are not
// cached, so a layout made before a skin is loaded has to be made again afterwards.
constexpr std::int32_t kPlainTitleBarHeight = 20;

// The width test matters most in drawButton, which steps through the bitmap by a share of its
// width: a width of 0 would give a step of 0 and an endless loop.
bool skinHas(skin::Named n) { return SkinBitmap(n) != 0 && SkinWidth(n) > 0 && SkinHeight(n) > 0; }

plat::Size sizeOr(skin::Named n, plat::Size plain) {
    return skinHas(n) ? plat::Size{SkinWidth(n), SkinHeight(n)} : plain;
}

// The left part of a skin bitmap, width by its full height, at (x, y).
void copyFromSkin(plat::DcH dc, skin::Named n, std::int32_t x, std::int32_t y, std::int32_t width) {
    // The source corners are inclusive, hence the - 1: a width of 20 copies columns 0 to 19.
    BlitBitmapRect(plat::Rect{0, 0, width - 1, SkinHeight(n) - 1}, SkinBitmap(n), dc, x, y);
}

void fillSolid(plat::DcH dc, const plat::Rect& r, plat::Color c) {
    plat::BrushH brush = plat::createSolidBrush(c);
    plat::fillRect(dc, r, brush);
    plat::deleteObject(brush);
}

}  // namespace

// The leading :: picks the global variable; without it the name would mean this function.
std::int32_t titleBarHeight() { return ::titleBarHeight > 0 ? ::titleBarHeight : kPlainTitleBarHeight; }

plat::FontH font() {
    // The plain font is made once, at the first call without uiFont, and shared from then on, so
    // callers must not delete the handle they get.
    if (uiFont != 0) return uiFont;
    static const plat::FontH plain = plat::createFont(16, 0, plat::kWeightBold, false, false, 0, "Arial");
    return plain;
}

plat::Size buttonSize() { return sizeOr(skin::JUX_Btn_01, {64, 20}); }
std::int32_t titleCloseWidth() { return sizeOr(skin::JUX_TitleBar_Close, {20, 0}).cx; }
std::int32_t titleOkWidth() { return sizeOr(skin::JUX_TitleBar_Ok, {28, 0}).cx; }
plat::Size progressPlateSize() { return sizeOr(skin::Audio_Progress_BkPlate_01, {277, 92}); }
std::int32_t progressBarHeight() { return sizeOr(skin::Audio_Progress_Bar_01, {0, 12}).cy; }

// Zero counts as no skin colour, so a skin colour of 0 also gives the plain one.
plat::Color colorOr(plat::Color skinColor, plat::Color plain) { return skinColor != 0 ? skinColor : plain; }

plat::Size dialogFrame() {
    plat::Insets i = plat::nonClientInsets(plat::kStylePopup | plat::kStyleDialogFrame, 0, false);
    return {i.left + i.right, i.top + i.bottom};
}

plat::Size sizingFrame() {
    plat::Insets i = plat::nonClientInsets(plat::kStylePopup | plat::kStyleThickFrame, 0, false);
    return {i.left + i.right, i.top + i.bottom};
}

void drawTitleStrip(plat::WindowH window, plat::DcH dc, bool closeButton, bool okButton) {
    if (::titleBarHeight > 0) {
        DrawViewTitleBar(window, dc, closeButton ? 1 : 0, okButton ? 1 : 0);
        return;
    }
    plat::Rect client;
    plat::getClientRect(window, client);
    const std::int32_t h = titleBarHeight();
    fillSolid(dc, plat::Rect{0, 0, client.right, h}, plat::rgb(40, 44, 64));
    fillSolid(dc, plat::Rect{0, h - 1, client.right, h}, plat::rgb(90, 96, 120));
    std::int32_t right = client.right;
    auto box = [&](std::int32_t width, const char* mark) {
        // Boxes are laid from the right edge inwards with a 2 pixel margin. With plain widths in a
        // 300 wide client, close fills 282 to 298 and right moves to 280, so Ok fills 254 to 278.
        plat::Rect r{right - width + 2, 2, right - 2, h - 2};
        fillSolid(dc, r, plat::rgb(70, 76, 100));
        plat::Color old = plat::setTextColor(dc, plat::rgb(230, 230, 230));
        plat::drawText(dc, mark, r, plat::kDtCenter | plat::kDtVCenter | plat::kDtSingleLine | plat::kDtNoPrefix);
        plat::setTextColor(dc, old);
        right -= width;
    };
    if (closeButton) box(titleCloseWidth(), "x");
    if (okButton) box(titleOkWidth(), "Ok");
}

void fillPopupBackground(plat::DcH dc, const plat::Rect& rect) {
    if (noticeBackgroundBrush != 0) {
        plat::fillRect(dc, rect, noticeBackgroundBrush);
    } else {
        fillSolid(dc, rect, plat::rgb(52, 54, 62));
    }
}

void drawButton(plat::DcH dc, const plat::Rect& zone, const char* label) {
    if (skinHas(skin::JUX_Btn_01) && zone.width() <= SkinWidth(skin::JUX_Btn_01)) {
        copyFromSkin(dc, skin::JUX_Btn_01, zone.left, zone.top, zone.width());
    } else if (skinHas(skin::JUX_Btn_01)) {
        // A zone wider than the bitmap repeats its middle columns between its two ends.
        const std::int32_t width = SkinWidth(skin::JUX_Btn_01), bottom = SkinHeight(skin::JUX_Btn_01) - 1;
        // The ends take a third each and the middle the rest: a width of 64 gives edge 21 and
        // middle 22. A zone 100 wide from 0 then gets middle pieces of 22, 22 and 14 at x 21, 43
        // and 65, and its right end at 79.
        const std::int32_t edge = width / 3, middle = width - 2 * edge;
        const plat::BitmapH bitmap = SkinBitmap(skin::JUX_Btn_01);
        copyFromSkin(dc, skin::JUX_Btn_01, zone.left, zone.top, edge);
        for (std::int32_t x = zone.left + edge; x < zone.right - edge; x += middle) {
            const std::int32_t piece = std::min(middle, zone.right - edge - x);
            // The target is where column 0 of the bitmap would land, so the piece's own offset,
            // edge, is taken off x.
            BlitBitmapRect(plat::Rect{edge, 0, edge + piece - 1, bottom}, bitmap, dc, x - edge, zone.top);
        }
        BlitBitmapRect(plat::Rect{width - edge, 0, width - 1, bottom}, bitmap, dc, zone.right - width, zone.top);
    } else {
        fillSolid(dc, zone, plat::rgb(200, 200, 204));
        fillSolid(dc, plat::Rect{zone.left, zone.bottom - 1, zone.right, zone.bottom}, plat::rgb(90, 90, 96));
        fillSolid(dc, plat::Rect{zone.right - 1, zone.top, zone.right, zone.bottom}, plat::rgb(90, 90, 96));
    }
    plat::Rect r = zone;
    plat::drawText(dc, label, r, plat::kDtCenter | plat::kDtVCenter | plat::kDtSingleLine | plat::kDtNoPrefix);
}

void drawProgressPlate(plat::DcH dc) {
    const plat::Size plate = progressPlateSize();
    if (skinHas(skin::Audio_Progress_BkPlate_01)) {
        copyFromSkin(dc, skin::Audio_Progress_BkPlate_01, 0, 0, plate.cx);
        return;
    }
    fillSolid(dc, plat::Rect{0, 0, plate.cx, plate.cy}, plat::rgb(36, 38, 44));
    // With the plain bar height of 12 this covers rows 68 to 81, one more above and below a bar
    // drawn at y 69.
    fillSolid(dc, plat::Rect{9, 68, 268, 69 + progressBarHeight() + 1}, plat::rgb(12, 12, 12));
}

void drawProgressBar(plat::DcH dc, std::int32_t x, std::int32_t y, std::int32_t width) {
    if (width <= 0) return;
    if (skinHas(skin::Audio_Progress_Bar_01)) {
        copyFromSkin(dc, skin::Audio_Progress_Bar_01, x, y, width);
        return;
    }
    fillSolid(dc, plat::Rect{x, y, x + width, y + progressBarHeight()}, plat::rgb(40, 200, 60));
}

}  // namespace kit
