// The About window: the program's emblem and its notices on the skin's
// panel texture, held up until any key or click (it keeps the mouse capture,
// so a click anywhere reaches it).
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/help_windows.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/skin_drawing.h"
#include "app/startup.h"
#include "platform/base/time.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/blit.h"
#include "platform/gfx/brush_pen.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/font.h"
#include "platform/gfx/lines_rects.h"
#include "platform/gfx/text.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"

// Draws a small notice window and runs its own message loop until the user dismisses it.
// ShowAboutBox builds the emblem, sizes the window from it, takes the mouse capture and pumps
// messages; PaintAboutBox fills the window from the same shared handle, bitmap and size when given
// a device context. The handle doubles as the open flag: painting does nothing while it is 0,
// which covers the time before creation has returned and after closing.
plat::WindowH aboutHwnd = 0;

namespace {

constexpr const char* kAboutText =
    "ZunVorkel\n"
    "Multitrack Digital Audio Workstation\n"
    "Version 1.0\n\n"
    "48 tracks, 66-channel mixing console, automation,\n"
    "effect hosting, time code and networked stations.\n\n"
    "Copyright (C) the ZunVorkel developers.\n"
    "All rights reserved.";
constexpr std::int32_t kEmblemSize = 150;

// ShowAboutBox creates it before the window and deletes it after the loop; PaintAboutBox only
// borrows it.
plat::BitmapH aboutBitmap = 0;
plat::Size aboutSize;

// The program's own emblem: a lit ring with a meter-bar mark inside, drawn
// here since the program carries no image files of its own.
plat::BitmapH makeEmblem() {
    std::vector<std::uint32_t> px(std::size_t(kEmblemSize) * kEmblemSize);
    const double c = (kEmblemSize - 1) / 2.0;
    for (std::int32_t y = 0; y < kEmblemSize; ++y) {
        for (std::int32_t x = 0; x < kEmblemSize; ++x) {
            // The centre is 74.5, so d is 0 in the middle and 1 at the rim; corners reach about
            // 1.41 and keep the dark background.
            const double d = std::hypot(x - c, y - c) / c;
            double r = 18, g = 20, b = 26;
            if (d <= 1.0) {
                // Light falls from above: shade drops from nearly 1 at the top to about 0.56 at
                // the bottom, taking the ring's red from about 255 to 141.
                const double shade = 1.0 - 0.45 * (double(y) / kEmblemSize);
                r = 40 * shade, g = 44 * shade, b = 54 * shade;
                if (d > 0.86) r = 255 * shade, g = 190 * shade, b = 40 * shade;  // amber ring
            }
            px[std::size_t(y) * kEmblemSize + x] =
                (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | std::uint32_t(b);
        }
    }
    // Five meter bars rising left to right, green to red.
    const std::uint32_t colours[5] = {0x3CE650, 0x3CE650, 0xBEE63C, 0xFAD228, 0xFF3C28};
    for (int bar = 0; bar < 5; ++bar) {
        // Bar 0 covers x 36 to 46 and y 88 to 111, bar 4 covers x 100 to 110 and y 32 to 111, so
        // the bars stay inside the ring.
        const std::int32_t left = 36 + bar * 16, height = 24 + bar * 14;
        // Bars share the base row 111. The y / 3 test draws three rows and skips three, which cuts
        // each bar into segments.
        for (std::int32_t y = 112 - height; y < 112; ++y)
            for (std::int32_t x = left; x < left + 11; ++x)
                if ((y / 3) % 2 == 0) px[std::size_t(y) * kEmblemSize + x] = colours[bar];
    }
    return plat::createBitmapFromPixels(kEmblemSize, kEmblemSize, px.data());
}

}  // namespace

void ShowAboutBox() {
    aboutBitmap = makeEmblem();
    aboutSize = plat::bitmapSize(aboutBitmap);
    // An emblem of 150 pixels gives a width of 450; the extra 300 hold the text.
    const std::int32_t width = aboutSize.cx + 300;
    const std::int32_t height = aboutSize.cy + dlgFrameHeight + 20;
    std::int32_t x = -1, y = -1;
    PlaceDialogWindow(&x, &y, width, height);
    aboutHwnd = plat::createWindow(plat::kExStyleTopmost, "ZUNVORKEL_MESSAGE", "About",
                                   plat::kStylePopup | plat::kStyleVisible | plat::kStyleClipSiblings |
                                       plat::kStyleClipChildren | plat::kStyleDialogFrame,
                                   x, y, width, height, mainHwnd, 0, appInstance, nullptr);
    if (aboutHwnd == 0) return;
    plat::updateWindow(aboutHwnd);
    plat::setCapture(aboutHwnd);
    for (;;) {
        plat::sleepMs(1);
        plat::Message msg;
        // There is no window filter, so messages for the program's other windows are also taken
        // here and dispatched below.
        if (!plat::peekMessage(msg, 0, 0, 0, plat::kPeekRemove)) continue;
        if (msg.window == aboutHwnd && (msg.message == plat::kMsgKeyDown || msg.message == plat::kMsgLButtonDown)) break;
        if (msg.message == plat::kMsgQuit) {
            // The peek has removed the quit message, so it is posted again for the outer loop to
            // find.
            plat::postQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        plat::translateMessage(msg);
        plat::dispatchMessage(msg);
    }
    plat::releaseCapture();
    plat::deleteObject(aboutBitmap);
    aboutBitmap = 0;
    plat::destroyWindow(aboutHwnd);
    aboutHwnd = 0;
}

void PaintAboutBox(plat::DcH dc) {
    if (aboutHwnd == 0 || dc == 0) return;
    plat::Rect client;
    plat::getClientRect(aboutHwnd, client);
    const plat::BitmapH tile = SkinBitmap(skin::JUX_Bkgrnd_03);
    const plat::BrushH brush = tile != 0 ? plat::createPatternBrush(tile) : plat::createSolidBrush(plat::rgb(30, 30, 34));
    plat::fillRect(dc, client, brush);
    plat::deleteObject(brush);
    const plat::GdiObjectH oldFont = uiFont != 0 ? plat::selectObject(dc, uiFont) : 0;
    plat::setBkMode(dc, plat::kBkTransparent);
    plat::setTextColor(dc, plat::rgb(255, 255, 255));
    // The emblem ends at x 159 and the text starts at 170, so neither draws over the other.
    plat::Rect text{aboutSize.cx + 20, 10, client.right - 10, client.bottom};
    plat::drawText(dc, kAboutText, text, plat::kDtWordBreak | plat::kDtCenter | plat::kDtNoPrefix);
    if (oldFont != 0) plat::selectObject(dc, oldFont);
    const plat::DcH from = plat::createCompatibleDc(dc);
    const plat::GdiObjectH old = plat::selectObject(from, aboutBitmap);
    plat::bitBlt(dc, 10, 10, aboutSize.cx, aboutSize.cy, from, 0, 0, plat::kSrcCopy);
    // GDI wants a bitmap out of every device context before it is deleted, so the old one goes
    // back first.
    plat::selectObject(from, old);
    plat::deleteDc(from);
}
