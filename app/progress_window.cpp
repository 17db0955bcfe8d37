// The progress window of long operations (mix builds, peak data, exports):
// the percentage in LED digits and a bar, mirrored in the main window's
// title. Made hidden once at start-up and shown for each run.
#include <cstdio>
#include <string>

#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/popup_painting.h"
#include "app/skin_drawing.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/blit.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/text.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"

// Shows how far a long operation has come, as digits, a bar and a percentage in the main window's
// title. ShowProgressBar makes the window if needed, stores the range and draws the first state;
// UpdateProgressBar turns each position into a percentage and draws straight to a DC held for the
// window's life; HideProgressBar puts the title back. The paint message draws only the plate and
// the text, so digits and bar come solely from updates. The last offset and bar width are
// remembered between updates to skip needless drawing and to know what to erase.
char progressText[260] = {};
char progressPercentText[16] = {};
plat::WindowH progressHwnd = 0;

namespace {

constexpr std::int32_t kBarX = 10;
constexpr std::int32_t kBarY = 69;
constexpr std::int32_t kBarFullWidth = 257;
constexpr std::int32_t kDigitsX = 110;
constexpr std::int32_t kDigitsY = 37;

plat::DcH progressDc = 0;
plat::DcH progressMemDc = 0;
std::uint32_t rangeStart = 0;
std::uint32_t rangeLength = 0;
// An update at the start of the range has offset 0, so -1 makes it count as a change and get
// drawn.
std::int64_t lastOffset = -1;
std::uint32_t lastPercent = 0;
std::int32_t lastBarWidth = 0;
std::string mainTitleBeforeRun;

// Below the start counts as 0, past the end as 100; a run of no length is
// done as soon as anything moves.
std::uint32_t percentOf(std::int64_t offset) {
    if (offset <= 0) return 0;
    if (rangeLength == 0) return 100;
    // The product needs 64 bits, since an offset of 3,000,000,000 times 100 overflows 32. The
    // division rounds down: 1999 of 2000 is still 99.
    std::uint64_t p = std::uint64_t(offset) * 100 / rangeLength;
    return p > 100 ? 100 : std::uint32_t(p);
}

void drawDigits() {
    plat::Rect r{kDigitsX, kDigitsY, kDigitsX + 60, kDigitsY + 24};
    // Copying this piece of fresh plate over the window wipes the old digits, which would
    // otherwise show through the new ones.
    kit::drawProgressPlate(progressMemDc);
    plat::bitBlt(progressDc, r.left, r.top, r.width(), r.height(), progressMemDc, r.left, r.top, plat::kSrcCopy);
    if (skinBitmaps.ledSmall[0] == 0) {  // no skin yet: the digits as text
        plat::Color old = plat::setTextColor(progressDc, plat::rgb(255, 60, 40));
        plat::drawText(progressDc, progressPercentText, r, plat::kDtSingleLine | plat::kDtNoPrefix);
        plat::setTextColor(progressDc, old);
    }
    DrawLedDigits(progressDc, progressMemDc, progressPercentText, kDigitsX, kDigitsY, 1, nullptr);
}

}  // namespace

std::int32_t CreateProgressBar() {
    // Asking isWindow as well as testing the handle matters because the system destroys an owned
    // window along with its owner, leaving the handle here nonzero.
    if (progressHwnd != 0 && plat::isWindow(progressHwnd)) return 0;
    const plat::Size plate = kit::progressPlateSize();
    const plat::Size frame = kit::sizingFrame();
    progressHwnd = plat::createWindow(plat::kExStyleTopmost, "ZUNVORKEL_PROGRESSBAR", "",
                                      plat::kStylePopup | plat::kStyleClipSiblings | plat::kStyleClipChildren |
                                          plat::kStyleThickFrame,
                                      0, 0, plate.cx + frame.cx, plate.cy + frame.cy, mainHwnd, 0, appInstance,
                                      nullptr);
    if (progressHwnd == 0) return 2;
    progressDc = plat::getDC(progressHwnd);
    plat::selectObject(progressDc, kit::font());
    plat::setBkMode(progressDc, plat::kBkTransparent);
    progressMemDc = plat::createCompatibleDc(progressDc);
    // The bitmap is made to match the window's DC, because a new memory DC holds a one-pixel
    // monochrome bitmap and matching that would lose the colours.
    plat::BitmapH plateBitmap = plat::createCompatibleBitmap(progressDc, plate.cx, plate.cy);
    plat::selectObject(progressMemDc, plateBitmap);
    return 0;
}

void DestroyProgressBar() {
    if (progressMemDc != 0) {
        // The bitmap is fetched while the DC still exists but deleted after it, since a bitmap
        // cannot be deleted while selected into a DC.
        plat::GdiObjectH bitmap = plat::currentObject(progressMemDc, plat::HandleKind::Bitmap);
        plat::deleteDc(progressMemDc);
        if (bitmap != 0) plat::deleteObject(bitmap);
    }
    progressMemDc = 0;
    if (progressDc != 0) plat::releaseDC(progressHwnd, progressDc);
    progressDc = 0;
    if (progressHwnd != 0 && plat::isWindow(progressHwnd)) plat::destroyWindow(progressHwnd);
    progressHwnd = 0;
}

void ShowProgressBar(std::uint32_t start, std::uint32_t end) {
    if (CreateProgressBar() != 0) return;
    // A reversed range becomes length 0, for which percentOf gives 0 at the start and 100 for any
    // position beyond it.
    rangeLength = end >= start ? end - start : 0;
    rangeStart = start;
    lastPercent = 0;
    lastBarWidth = 0;
    // A run started over another keeps the title from before the first.
    if (mainHwnd != 0 && !plat::isWindowVisible(progressHwnd)) mainTitleBeforeRun = plat::getWindowText(mainHwnd);
    plat::Rect r;
    plat::getWindowRect(progressHwnd, r);
    std::int32_t x = -1;
    std::int32_t y = -1;
    PlaceDialogWindow(&x, &y, r.width(), r.height());
    plat::setWindowPos(progressHwnd, 0, x, y, 0, 0, plat::kPosNoSize | plat::kPosNoZOrder | plat::kPosNoActivate);
    plat::showWindow(progressHwnd, plat::kShowNoActivate);
    // Forces the pending paint now. Left in the queue, it would draw the plate over the digits and
    // bar that the first update puts there.
    plat::updateWindow(progressHwnd);
    lastOffset = -1;
    UpdateProgressBar(start);
}

void UpdateProgressBar(std::uint32_t position) {
    if (progressHwnd == 0) return;
    // Signed 64-bit arithmetic keeps a position before the start negative: 5 with a start of 10 is
    // -5, shown as 0 percent, where unsigned arithmetic would wrap to a huge offset.
    const std::int64_t offset = std::int64_t(position) - std::int64_t(rangeStart);
    if (offset != lastOffset) {
        lastOffset = offset;
        lastPercent = percentOf(offset);
        std::snprintf(progressPercentText, sizeof progressPercentText, "%02u", lastPercent);
        drawDigits();
        // Half way gives 50 * 257 / 100 = 128 pixels, and 100 percent gives the full 257.
        const std::int32_t width = std::int32_t(lastPercent) * kBarFullWidth / 100;
        // A growing bar simply covers the old one. A shorter bar, as when a new run starts over a
        // visible one, needs the old width covered with plate first.
        if (width < lastBarWidth) {
            plat::bitBlt(progressDc, kBarX, kBarY, lastBarWidth, kit::progressBarHeight(), progressMemDc, kBarX, kBarY,
                         plat::kSrcCopy);
        }
        kit::drawProgressBar(progressDc, kBarX, kBarY, width);
        lastBarWidth = width;
    }
    if (mainHwnd != 0) {
        char title[64];
        std::snprintf(title, sizeof title, "Zun BuildMix - %s%%", progressPercentText);
        plat::setWindowText(mainHwnd, title);
    }
}

void HideProgressBar() {
    if (progressHwnd != 0) plat::showWindow(progressHwnd, plat::kShowHide);
    // The title is the one saved by ShowProgressBar, so a call here belongs after a Show. The
    // window and its DCs stay for the next run.
    if (mainHwnd != 0) plat::setWindowText(mainHwnd, mainTitleBeforeRun);
}

namespace {

void paintProgressBar(plat::DcH dc) {
    kit::drawProgressPlate(dc);
    plat::Rect r{12, 1, 266, 20};
    plat::Color old = plat::setTextColor(dc, plat::rgb(220, 220, 220));
    plat::drawText(dc, progressText, r, plat::kDtSingleLine | plat::kDtVCenter | plat::kDtNoPrefix);
    plat::setTextColor(dc, old);
}

}  // namespace

plat::LResult ProgressBarWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                                 plat::LParam lParam) {
    if (message == plat::kMsgPaint) {
        plat::PaintStruct ps;
        // beginPaint also marks the area as painted; without it the system would keep sending
        // paint messages.
        plat::DcH dc = plat::beginPaint(window, ps);
        paintProgressBar(dc);
        plat::endPaint(window, ps);
        return 0;
    }
    return plat::defWindowProc(window, message, wParam, lParam);
}
