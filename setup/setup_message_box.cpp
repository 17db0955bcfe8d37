// The setup's own message box: the text in the bold font on a grey gradient,
// an icon, and bitmap buttons, run in a loop of its own until one is chosen.
#include <cstring>
#include <vector>

#include "platform/base/time.h"
#include "platform/dialogs/dialog_window.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/blit.h"
#include "platform/gfx/brush_pen.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/text.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "setup/setup.h"

namespace {

// No answer is 0, because the box's loop takes 0 to mean that nothing has been chosen yet.
constexpr std::int32_t kOk = 1, kCancel = 2, kYes = 6, kNo = 7;

struct BoxButton {
    const char* caption;
    std::int32_t result;
    plat::Rect zone;  // client coordinates, edges included in a hit
};

// The one box on screen.
struct BoxState {
    // Points at the caller's text without copying it; the text must stay valid until the box
    // closes.
    const char* text = "";
    std::uint32_t iconStyle = 0;
    plat::Rect textRect;
    std::vector<BoxButton> buttons;
} box;

std::uint32_t iconFor(std::uint32_t flags) {
    // 0x30 contains the bits of both 0x20 and 0x10, so it has to be tested first; otherwise it
    // would be taken for 0x20.
    if ((flags & 0x30) == 0x30) return 0x30;
    if (flags & 0x20) return 0x20;
    if (flags & 0x10) return 0x10;
    return 0;
}

bool has(std::int32_t result) {
    for (const BoxButton& b : box.buttons)
        if (b.result == result) return true;
    return false;
}

// Enter and Space choose Ok, or Yes where there is no Ok. Escape answers only a box with a Cancel
// button, so a Yes/No box stays open. 0 means the key is no answer.
std::int32_t keyAnswer(std::uint32_t key) {
    if (key == plat::kVkReturn || key == plat::kVkSpace) return has(kOk) ? kOk : has(kYes) ? kYes : 0;
    if (key == plat::kVkEscape) return has(kCancel) ? kCancel : 0;
    if (key == yesKey && has(kYes)) return kYes;
    if (key == noKey && has(kNo)) return kNo;
    return 0;
}

void paintBox(plat::WindowH window) {
    plat::PaintStruct ps;
    const plat::DcH dc = plat::beginPaint(window, ps);
    plat::Rect client;
    plat::getClientRect(window, client);
    // Rounded up so that 64 bands reach the bottom: a client height of 200 gives bands of 4, and
    // those from band 50 on lie below the visible part. The grey falls by 3 a band, from 240 at
    // the top to 93 in band 49, the last one seen here.
    const std::int32_t band = client.height() / 64 + 1;
    for (std::int32_t i = 0; i < 64; ++i) {
        const std::uint8_t v = std::uint8_t(240 - 3 * i);
        plat::Rect r{0, i * band, client.right, i == 63 ? client.bottom : (i + 1) * band};
        const plat::BrushH brush = plat::createSolidBrush(plat::rgb(v, v, v));
        plat::fillRect(dc, r, brush);
        plat::deleteObject(brush);
    }
    if (box.iconStyle != 0) {
        plat::Point old;
        // The icon is painted at the origin, so the origin is moved to 10,10 for it. It must be
        // put back before the text and buttons, whose places are in client coordinates.
        plat::setViewportOrg(dc, {10, 10}, &old);
        plat::paintMessageBoxIcon(dc, box.iconStyle);
        plat::setViewportOrg(dc, old);
    }
    plat::selectObject(dc, setupFont);
    plat::setBkMode(dc, plat::kBkTransparent);
    plat::setTextColor(dc, plat::rgb(0, 0, 0));
    plat::Rect text = box.textRect;
    plat::drawText(dc, box.text, text, plat::kDtWordBreak | plat::kDtNoPrefix);
    const plat::DcH memory = plat::createCompatibleDc(dc);
    const plat::GdiObjectH old = plat::selectObject(memory, buttonBitmap);
    for (const BoxButton& b : box.buttons) {
        plat::bitBlt(dc, b.zone.left, b.zone.top, b.zone.width(), b.zone.height(), memory, 0, 0, plat::kSrcCopy);
        plat::Rect caption = b.zone;
        plat::drawText(dc, b.caption, caption, plat::kDtCenter | plat::kDtVCenter | plat::kDtSingleLine);
    }
    // The button bitmap is taken out of the memory context before that is deleted, so it is free
    // to be selected again at the next paint.
    plat::selectObject(memory, old);
    plat::deleteDc(memory);
    plat::endPaint(window, ps);
}

bool hit(const plat::Rect& r, plat::Point p) { return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom; }

std::int32_t clickAnswer(plat::WindowH window, plat::LParam lParam) {
    const plat::Point at{plat::xFromParam(lParam), plat::yFromParam(lParam)};
    for (const BoxButton& b : box.buttons) {
        if (!hit(b.zone, at)) continue;
        const plat::DcH dc = plat::getDC(window);
        // Inverting twice restores the pixels, which makes the button flash. The two waits hold
        // the thread for about 120 ms before the answer is returned.
        plat::invertRect(dc, b.zone);
        plat::sleepMs(60);
        plat::invertRect(dc, b.zone);
        plat::releaseDC(window, dc);
        plat::sleepMs(60);
        return b.result;
    }
    // Anywhere else the box moves as if its caption were taken.
    plat::Point screen = at;
    // Non-client mouse messages carry screen coordinates, unlike the click that came in. The 0
    // returned afterwards keeps the box open.
    plat::clientToScreen(window, screen);
    plat::sendMessage(window, plat::kMsgNcLButtonDown, plat::WParam(plat::kHitCaption), plat::pointToParam(screen));
    return 0;
}

}  // namespace

// Handles painting alone; the loop in ShowSetupMessageBox picks out clicks and answering keys
// before they are dispatched.
plat::LResult SetupMsgBoxWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                                 plat::LParam lParam) {
    if (message == plat::kMsgPaint) {
        paintBox(window);
        return 0;
    }
    return plat::defWindowProc(window, message, wParam, lParam);
}

std::int32_t ShowSetupMessageBox(plat::WindowH owner, const char* text, const char* caption, std::uint32_t flags,
                                 std::int32_t type) {
    const plat::WindowH focus = plat::getFocus();
    // There is one shared state, so a second box opened while this one is up would replace its
    // text and buttons.
    box = BoxState{};
    box.text = text;
    box.iconStyle = iconFor(flags);

    // Text wraps at 600, and the calculation shrinks the rectangle to what it needs without
    // drawing. The font must be the one paintBox uses, or the text would not fit the size worked
    // out here.
    plat::Rect measured{0, 0, 600, 0};
    const plat::DcH screenDc = plat::createCompatibleDc(0);
    plat::selectObject(screenDc, setupFont);
    plat::drawText(screenDc, text, measured, plat::kDtCalcRect | plat::kDtWordBreak | plat::kDtNoPrefix);
    plat::deleteDc(screenDc);
    box.textRect = {60, 20, 60 + measured.width(), 20 + measured.height()};
    // The 70 is 60 to the left of the text, where the icon goes, and 10 to the right. Text 300
    // wide with frames of 3 gives 376; with buttons 80 wide the zones then start at 10, 148 and
    // 286.
    const std::int32_t width = 2 * dialogFrameWidth + measured.width() + 70;
    const std::int32_t height = 2 * dialogFrameHeight + captionHeight + measured.height() + 80;

    const plat::Size button = plat::bitmapSize(buttonBitmap);
    const std::int32_t top = height - 40 - button.cy;
    auto zoneAt = [&](std::int32_t x) { return plat::Rect{x, top, x + button.cx, top + button.cy}; };
    const plat::Rect left = zoneAt(10), right = zoneAt(width - 10 - button.cx),
                     centre = zoneAt((width - button.cx) / 2);
    // The first button matters beyond its place: it gives the answer when the program quits and
    // there is no Cancel. A type not listed gets a single Ok.
    switch (type) {
    case 1: box.buttons = {{"Ok", kOk, left}, {"Cancel", kCancel, right}}; break;
    case 3: box.buttons = {{"Yes", kYes, left}, {"No", kNo, centre}, {"Cancel", kCancel, right}}; break;
    case 4: box.buttons = {{"Yes", kYes, left}, {"No", kNo, right}}; break;
    default: box.buttons = {{"Ok", kOk, centre}}; break;
    }

    const plat::WindowH window = plat::createWindow(
        plat::kExStyleTopmost, "JUXSETUP32MSGBOX", caption != nullptr ? caption : "",
        plat::kStylePopup | plat::kStyleCaption | plat::kStyleVisible, (layoutWidth - width) / 2,
        (layoutHeight - height) / 2, width, height, owner != 0 ? owner : setupMainWindow, 0, setupInstance, nullptr);
    setupMessageBox = window;
    setupMessageBoxText = text;
    // The loop drops key messages for other windows, so the box needs the focus for its keys to
    // work.
    plat::setFocus(window);
    plat::updateWindow(window);

    std::int32_t result = 0;
    while (result == 0 && window != 0) {
        plat::Message msg;
        if (!plat::peekMessage(msg, 0, 0, 0, plat::kPeekRemove)) {
            if (setupModalIdleHook != nullptr) setupModalIdleHook(window);
            // The hook may have queued something. Waiting without this second look could sleep
            // although a message is already there.
            if (!plat::peekMessage(msg, 0, 0, 0, plat::kPeekNoRemove)) plat::waitMessage();
            continue;
        }
        if (msg.message == plat::kMsgQuit) {
            // The program is ending: the quit stays for its own loop.
            plat::postQuitMessage(int(msg.wParam));
            // A Yes/No box ended this way answers Yes, its first button, as it has no Cancel.
            result = has(kCancel) ? kCancel : box.buttons.front().result;
            break;
        }
        // Paint messages go through for other windows too, so what lies behind the box is still
        // redrawn. The test below drops their other queued messages, which is what makes the box
        // modal.
        if (msg.message == plat::kMsgPaint) {
            plat::dispatchMessage(msg);
            continue;
        }
        if (msg.window != window) continue;
        if (msg.message == plat::kMsgLButtonDown) {
            result = clickAnswer(window, msg.lParam);
            continue;
        }
        if (msg.message == plat::kMsgKeyDown) {
            result = keyAnswer(std::uint32_t(msg.wParam));
            if (result != 0) break;
        }
        plat::translateMessage(msg);
        plat::dispatchMessage(msg);
    }
    if (window != 0) plat::destroyWindow(window);
    setupMessageBox = 0;
    setupMessageBoxText = "";
    // The window that had the focus may have been destroyed while the box was up.
    if (focus != 0 && plat::isWindow(focus)) plat::setFocus(focus);
    // The result is still 0 here only when the window could not be created; the loop was then
    // skipped and the answer is kOk whatever the type.
    return result != 0 ? result : kOk;
}
