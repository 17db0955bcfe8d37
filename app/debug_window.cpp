// The debug window: four integer values that code under test can post to
// the main window, shown in a small topmost window until the user closes it.
#include <cstdio>

#include "app/help_windows.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/text.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"

// Keeps four integers and a number format and paints them as text into one small popup.
// ShowDebugWindow creates the window or, when it is already open, resets its contents;
// ShowDebugValues stores new numbers and draws them at once. Both the direct redraw and the paint
// message end in PaintDebugValues. debugHwnd is the switch: while it is 0, posted values are
// dropped.
plat::WindowH debugHwnd = 0;

namespace {

std::int32_t values[4] = {};
std::int32_t format = 'x';

// Each line is padded so that a shorter new value covers a longer old one.
const char* formatText(std::int32_t f) {
    // Signed and unsigned decimal have their own form, and other codes fall back to hex. The width
    // of 8 in %#08x counts the 0x prefix, so 255 prints as 0x0000ff, while 0 gets no prefix and
    // prints as 00000000.
    switch (f) {
    case 'i':
        return " Param1 = %i                  \n Param2 = %i                  \n Param3 = %i                  \n"
               " Param4 = %i                  ";
    case 'u':
        return " Param1 = %u                  \n Param2 = %u                  \n Param3 = %u                  \n"
               " Param4 = %u                  ";
    default:
        return " Param1 = %#08x               \n Param2 = %#08x               \n Param3 = %#08x               \n"
               " Param4 = %#08x               ";
    }
}

void redraw() {
    // This draws straight to the window without erasing it first, so the padded lines have to
    // cover the old text.
    const plat::DcH dc = plat::getDC(debugHwnd);
    if (dc != 0) {
        PaintDebugValues(dc);
        plat::releaseDC(debugHwnd, dc);
    }
    plat::updateWindow(debugHwnd);
}

}  // namespace

void ShowDebugWindow() {
    if (debugHwnd == 0) {
        debugHwnd = plat::createWindow(plat::kExStyleTopmost, "JUX_DEBUG", "OQA Debug Info",
                                       plat::kStylePopup | plat::kStyleCaption | plat::kStyleSysMenu |
                                           plat::kStyleThickFrame | plat::kStyleVisible,
                                       100, 100, 300, 150, mainHwnd, 0, appInstance, nullptr);
        if (debugHwnd == 0) return;
    }
    for (std::int32_t& v : values) v = 0;
    format = 'x';
    redraw();
}

void ShowDebugValues(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t f) {
    if (debugHwnd == 0) return;
    if (values[0] == a && values[1] == b && values[2] == c && values[3] == d) return;
    values[0] = a;
    values[1] = b;
    values[2] = c;
    values[3] = d;
    format = f;
    redraw();
}

void FormatDebugValues(char* text, std::size_t size) {
    const char* form = formatText(format);
    // The branch must match the form that was picked: %i takes an int, %u and %x take an unsigned.
    if (format == 'i')
        std::snprintf(text, size, form, values[0], values[1], values[2], values[3]);
    else
        std::snprintf(text, size, form, static_cast<unsigned>(values[0]), static_cast<unsigned>(values[1]),
                      static_cast<unsigned>(values[2]), static_cast<unsigned>(values[3]));
}

void PaintDebugValues(plat::DcH dc) {
    char text[256];
    FormatDebugValues(text, sizeof text);
    plat::Rect r;
    plat::getClientRect(debugHwnd, r);
    r = {r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
    plat::setTextColor(dc, plat::rgb(0, 0, 0));
    plat::setBkColor(dc, plat::rgb(255, 255, 255));
    // Opaque mode fills the background behind the padding blanks too, which is what wipes a longer
    // old number.
    plat::setBkMode(dc, plat::kBkOpaque);
    plat::drawText(dc, text, r, plat::kDtWordBreak | plat::kDtNoPrefix);
}

plat::LResult DebugWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
    switch (message) {
    case plat::kMsgPaint: {
        plat::PaintStruct ps;
        const plat::DcH dc = plat::beginPaint(window, ps);
        PaintDebugValues(dc);
        plat::endPaint(window, ps);
        return 0;
    }
    case plat::kMsgLButtonDown:
        for (std::int32_t& v : values) v = 0;
        plat::invalidateRect(window, nullptr, true);
        return 0;
    case plat::kMsgClose:
        // The handle is cleared before the default handling destroys the window, so later posts
        // are dropped and the next ShowDebugWindow creates a new one.
        debugHwnd = 0;
        for (std::int32_t& v : values) v = 0;
        break;
    default: break;
    }
    return plat::defWindowProc(window, message, wParam, lParam);
}
