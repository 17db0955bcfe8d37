// The timed notice: a title and a short text in a small skinned popup, up for
// a fixed time, until a given message arrives, or until it is closed
// ("Shutdown In Progress", network notices, the waiting notice of a
// forwarded message box).
#include <cstring>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/popup_painting.h"
#include "app/skin_drawing.h"
#include "app/view_management.h"
#include "platform/base/time.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/text.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"

// Puts up one notice popup at a time and keeps its handle in noticeHwnd. ShowNoticePopup closes an
// earlier notice, creates and paints the new one, then usually blocks its caller for the given
// time before closing it and handing focus back. PaintNoticePopup draws from the two text buffers,
// so they have to be filled before the popup is shown.
plat::WindowH noticeHwnd = 0;
char noticeTitle[260] = {};
char noticeText[1024] = {};

void CloseNoticePopup() {
    // The handle may outlive its window, hence the isWindow test. It is cleared in either case, so
    // a second call does nothing.
    if (noticeHwnd != 0 && plat::isWindow(noticeHwnd)) plat::destroyWindow(noticeHwnd);
    noticeHwnd = 0;
}

void ShowNoticePopup(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                     std::int32_t milliseconds, std::int32_t closeMessage) {
    CloseNoticePopup();
    // Takes x and y by address and can move them, so it has to run before the window is created.
    PlaceDialogWindow(&x, &y, width, height);
    noticeHwnd = plat::createWindow(plat::kExStyleTopmost, "ZUNVORKEL_MESSAGE", "",
                                    plat::kStylePopup | plat::kStyleVisible | plat::kStyleClipSiblings |
                                        plat::kStyleClipChildren | plat::kStyleDialogFrame,
                                    x, y, width, height, mainHwnd, 0, appInstance, nullptr);
    if (noticeHwnd == 0) return;
    // Paints at once: the plain sleep below handles no messages, and the popup would stay blank
    // until it closed.
    plat::updateWindow(noticeHwnd);
    // -1 leaves the notice up and returns immediately; it then stays until CloseNoticePopup or the
    // next notice.
    if (milliseconds == -1) return;
    if (closeMessage == -1) {
        plat::sleepMs(static_cast<std::uint32_t>(milliseconds));
    } else {
        WaitWithMessages(static_cast<std::uint32_t>(milliseconds), static_cast<std::uint32_t>(closeMessage));
    }
    CloseNoticePopup();
    FocusView(previousFocusedView);
}

void PaintNoticePopup(plat::DcH dc) {
    plat::Rect client;
    plat::getClientRect(noticeHwnd, client);
    kit::fillPopupBackground(dc, client);
    kit::drawTitleStrip(noticeHwnd, dc, false, false);
    plat::GdiObjectH oldFont = plat::selectObject(dc, kit::font());
    plat::setBkMode(dc, plat::kBkTransparent);
    plat::Color oldColor = plat::setTextColor(dc, kit::colorOr(titleTextColor, plat::rgb(200, 200, 200)));
    plat::Rect titleRect{kit::kTitleTextInset, 0, client.right, kit::titleBarHeight()};
    plat::drawText(dc, noticeTitle, titleRect, plat::kDtSingleLine | plat::kDtVCenter | plat::kDtNoPrefix);
    plat::setTextColor(dc, kit::colorOr(activeTitleTextColor, plat::rgb(255, 255, 0)));
    // The text keeps 10 pixels free on both sides and starts under the title bar: a client 300
    // wide leaves lines of 280.
    plat::Rect textRect{10, kit::titleBarHeight(), client.right - 10, client.bottom - 4};
    plat::drawText(dc, noticeText, textRect, plat::kDtWordBreak | plat::kDtCenter | plat::kDtNoPrefix);
    plat::setTextColor(dc, oldColor);
    plat::selectObject(dc, oldFont);
}
