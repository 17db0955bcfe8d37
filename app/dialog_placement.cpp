// Where popups appear: the user's ten dialog positions, the monitor layout
// with the rules that keep a popup off the seam between two monitors, and the
// two drawing gates every skinned view goes through: the raw copy between
// device-independent bitmaps under dibCopyLock and the blit that is
// serialised by blitLock while the engine runs.
#include <algorithm>
#include <cstring>

#include "app/interface_kit.h"
#include "app/locks.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/skin_drawing.h"
#include "engine/transport.h"
#include "platform/gfx/blit.h"
#include "platform/ui/cursor.h"
#include "platform/ui/menu.h"
#include "platform/ui/window.h"

std::int32_t desktopWidth = 1920;
std::int32_t desktopHeight = 1080;
std::int32_t dlgBorderWidth = 0;
std::int32_t dlgBorderHeight = 0;

namespace {

constexpr std::int32_t kMonitorSingle = 0;
constexpr std::int32_t kMonitorDualLeftRight = 1;
constexpr std::int32_t kMonitorDualTopBottom = 2;
constexpr std::uint32_t kFirstPositionItem = 40243;
constexpr std::int32_t kPositionCount = 10;
constexpr std::uint32_t kFirstMonitorItem = 40258;
constexpr std::int32_t kMonitorCount = 3;

std::int32_t monitorConfiguration() { return static_cast<std::int32_t>(prefs.monitorConfiguration); }

// A popup that fits in half the span is centred in the near half; a larger
// one keeps 100 pixels from the edge.
std::int32_t nearHalf(std::int32_t span, std::int32_t size) {
    std::int32_t half = span / 2;
    return size < half ? (half - size) / 2 : 100;
}
std::int32_t farHalf(std::int32_t span, std::int32_t size) {
    std::int32_t half = span / 2;
    return size < half ? half + (half - size) / 2 : span - size - 100;
}

void checkOnly(std::uint32_t firstItem, std::int32_t count, std::int32_t chosen) {
    plat::MenuH menu = plat::getWindowMenu(mainHwnd);
    if (menu == 0) return;
    for (std::int32_t i = 0; i < count; ++i) {
        plat::checkMenuItem(menu, firstItem + std::uint32_t(i), plat::kMenuByCommand | plat::kMenuUnchecked);
    }
    plat::checkMenuItem(menu, firstItem + std::uint32_t(chosen), plat::kMenuByCommand | plat::kMenuChecked);
}

}  // namespace

void SetDialogPositionOption(std::int32_t option) {
    if (option < 0 || option >= kPositionCount || option == prefs.dialogPosition) return;
    prefs.dialogPosition = option;
    checkOnly(kFirstPositionItem, kPositionCount, option);
}

void SetMonitorConfiguration(std::int32_t configuration) {
    if (configuration < 0 || configuration >= kMonitorCount || configuration == monitorConfiguration()) return;
    prefs.monitorConfiguration = static_cast<std::uint32_t>(configuration);
    checkOnly(kFirstMonitorItem, kMonitorCount, configuration);
}

void PlaceDialogWindow(std::int32_t* x, std::int32_t* y, std::int32_t width, std::int32_t height) {
    const std::int32_t dw = desktopWidth;
    const std::int32_t dh = desktopHeight;
    if (*x == -1 || *y == -1) {
        const std::int32_t centreX = (dw - width) / 2;
        const std::int32_t centreY = (dh - height) / 2;
        switch (prefs.dialogPosition) {
        case 0: *x = nearHalf(dw, width), *y = nearHalf(dh, height); break;
        case 1: *x = centreX, *y = nearHalf(dh, height); break;
        case 2: *x = farHalf(dw, width), *y = nearHalf(dh, height); break;
        case 3: *x = nearHalf(dw, width), *y = centreY; break;
        case 5: *x = farHalf(dw, width), *y = centreY; break;
        case 6: *x = nearHalf(dw, width), *y = farHalf(dh, height); break;
        case 7: *x = centreX, *y = farHalf(dh, height); break;
        case 8: *x = farHalf(dw, width), *y = farHalf(dh, height); break;
        case 9: {
            plat::Point cursor;
            plat::getCursorPos(cursor);
            *x = cursor.x + 10;
            *y = cursor.y + 10;
            break;
        }
        default: *x = centreX, *y = centreY; break;
        }
    }
    const std::int32_t hw = dw / 2;
    const std::int32_t hh = dh / 2;
    if (monitorConfiguration() == kMonitorDualLeftRight && *x < hw && *x + width > hw) *x = hw - width - 10;
    if (monitorConfiguration() == kMonitorDualTopBottom && *y < hh && *y + height > hh) *y = hh - height - 10;
    if (*x < 0) *x = 10;
    if (*y < 0) *y = 10;
    if (*x + width > dw) *x = dw - width - 10;
    if (*y + height > dh) *y = dh - height - 10;
}

void AvoidMonitorSeam(plat::Rect* rect, std::int32_t* x, std::int32_t* y, std::int32_t width,
                      std::int32_t height) {
    const std::int32_t configuration = monitorConfiguration();
    if (configuration == kMonitorSingle) return;
    const std::int32_t hw = desktopWidth / 2;
    const std::int32_t hh = desktopHeight / 2;
    if (rect != nullptr) {
        const std::int32_t rw = rect->right - rect->left;
        const std::int32_t rh = rect->bottom - rect->top;
        if (configuration == kMonitorDualLeftRight && rect->left < hw && rect->left + rw > hw) {
            rect->left = hw - rw;
            rect->right = hw;
        }
        if (configuration == kMonitorDualTopBottom && rect->top < hh && rect->top + rh > hh) {
            rect->top = hh - rh;
            rect->bottom = hh;
        }
        return;
    }
    if (x == nullptr || y == nullptr) return;
    if (configuration == kMonitorDualLeftRight && *x < hw && *x + width > hw) *x = hw - width;
    if (configuration == kMonitorDualTopBottom && *y < hh && *y + height > hh) *y = hh - height;
}

// The rectangle is cut to what lies inside both bitmaps (either origin may
// be outside, or the extent run past an edge), so a wrong caller copies less
// instead of writing beyond the destination's pixels.
void CopyBitmapRect(BitmapDescription* dest, std::int32_t destX, std::int32_t destY, std::int32_t width,
                    std::int32_t height, const BitmapDescription* src, std::int32_t srcX, std::int32_t srcY) {
    if (dest == nullptr || src == nullptr || dest->bits == nullptr || src->bits == nullptr) return;
    if (dest->bitsPixel != src->bitsPixel || dest->bitsPixel < 8) return;
    std::lock_guard<plat::Lock> guard(dibCopyLock);
    auto clipAxis = [](std::int32_t& d, std::int32_t& s, std::int32_t& extent, std::int32_t dLimit,
                       std::int32_t sLimit) {
        std::int32_t shift = std::max({0, -d, -s});
        d += shift;
        s += shift;
        extent -= shift;
        extent = std::min({extent, dLimit - d, sLimit - s});
    };
    clipAxis(destX, srcX, width, dest->width, src->width);
    clipAxis(destY, srcY, height, dest->height, src->height);
    if (width <= 0 || height <= 0) return;
    const std::int64_t bytesPerPixel = dest->bitsPixel / 8;
    const std::int64_t destStride = (std::int64_t(dest->widthBytes) + 3) / 4 * 4;
    const std::int64_t srcStride = (std::int64_t(src->widthBytes) + 3) / 4 * 4;
    if (destStride < dest->width * bytesPerPixel || srcStride < src->width * bytesPerPixel) return;
    // Rows are stored bottom-up: the rectangle's lowest row comes first.
    auto* d = static_cast<std::uint8_t*>(dest->bits) + destStride * (dest->height - destY - height) +
              bytesPerPixel * destX;
    const auto* s = static_cast<const std::uint8_t*>(src->bits) + srcStride * (src->height - srcY - height) +
                    bytesPerPixel * srcX;
    const std::size_t rowBytes = std::size_t(bytesPerPixel * width);
    for (std::int32_t row = 0; row < height; ++row) {
        std::memmove(d, s, rowBytes);
        d += destStride;
        s += srcStride;
    }
}

// The engine state is read once: the release follows the decision that took
// the lock, so a transport that starts or stops during the blit never leaves
// blitLock held or releases it untaken.
std::int32_t BlitLocked(plat::DcH dest, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                        plat::DcH src, std::int32_t srcX, std::int32_t srcY, std::uint32_t rasterOp) {
    const bool locked = engineRunning.load() != 0;
    if (locked) blitLock.lock();
    const bool done = plat::bitBlt(dest, x, y, width, height, src, srcX, srcY, rasterOp);
    if (locked) blitLock.unlock();
    return done ? 1 : 0;
}
