// The one-line prompt: a skinned popup with an edit field (numbers only
// where asked) that runs its own loop until Enter, Tab, Esc, a title-strip
// button or a press anywhere else ends it. The views stay enabled meanwhile.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/input_state.h"
#include "app/main_window.h"
#include "app/interface_kit.h"
#include "app/popup_painting.h"
#include "app/skin_drawing.h"
#include "app/view_management.h"
#include "platform/base/sync.h"
#include "platform/controls/control_messages.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/font.h"
#include "platform/gfx/text.h"
#include "platform/ui/cursor.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"

// Runs a modal one-line text entry and hands back a result code, leaving the text in textBuffer.
// PromptNearMouse stores title and hint, sizes and places the popup, then calls PromptForText,
// which creates it, works out the button zones and passes the field's rectangle to RunEditPrompt.
// That loop ends when promptRunning drops to 0, through the field's subclass procedure, a press
// seen by the loop, the live limit or CloseEditPrompt. Results are 0 for Ok or Enter, 1 for a
// cancel or a failure to open, 2 for Tab or a reached live limit. The state is global, so one
// prompt runs at a time.
char textBuffer[260] = {};
plat::WindowH promptHwnd = 0;
plat::WindowH promptEditHwnd = 0;
std::int32_t textPromptOpen = 0;

namespace {

// Internal to the loop: RunEditPrompt turns it into 0 before returning, so its callers see Enter
// and the Ok button as the same result.
constexpr std::int32_t kResultEnter = 3;
// The hint's room ends this far above the client's bottom less one frame; the field lies below.
constexpr std::int32_t kHintFieldGap = 30;

// The loop's condition. The subclass procedure also reads it, to drop characters that arrive after
// the end.
std::int32_t promptRunning = 0;
std::int32_t promptResult = 0;
std::int32_t promptMaxLength = 0;
// The field's procedure from before the subclassing; messages the prompt does not handle itself
// are passed on to it.
plat::WindowProc editOwnProc = nullptr;
// Both zones are in the popup's client coordinates and are set by PromptForText, so they mean
// nothing when RunEditPrompt is given another parent.
plat::Rect closeZone;
plat::Rect okZone;

// The field's text, cut to the prompt's length and to textBuffer.
void copyEditText() {
    std::int32_t limit = promptMaxLength;
    // A negative or too large length falls back to what textBuffer holds: 300 becomes 259, and 260
    // is passed on below with the terminating zero counted in.
    if (limit < 0 || limit > static_cast<std::int32_t>(sizeof textBuffer) - 1) {
        limit = static_cast<std::int32_t>(sizeof textBuffer) - 1;
    }
    plat::getWindowText(promptEditHwnd, textBuffer, limit + 1);
}

// Double clicks count because a quick second press arrives as one instead of a button-down, and
// the non-client kinds cover presses on captions and borders.
bool isPress(std::uint32_t m) {
    switch (m) {
    case plat::kMsgLButtonDown:
    case plat::kMsgLButtonDblClk:
    case plat::kMsgRButtonDown:
    case plat::kMsgRButtonDblClk:
    case plat::kMsgNcLButtonDown:
    case plat::kMsgNcLButtonDblClk:
    case plat::kMsgNcRButtonDown:
    case plat::kMsgNcRButtonDblClk: return true;
    default: return false;
    }
}

// The result is stored before the loop is told to stop, because RunEditPrompt reads it as soon as
// the loop is left.
void finish(std::int32_t result) {
    promptResult = result;
    CloseEditPrompt();
}

// Takes the three ending keys before the edit control sees them. Enter and Tab copy the field
// first, while its window still exists; Esc leaves textBuffer as it was.
plat::LResult PromptEditSubclassProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                                     plat::LParam lParam) {
    if (message == plat::kMsgKeyDown) {
        switch (wParam) {
        case plat::kVkReturn: copyEditText(), finish(kResultEnter); return 0;
        case plat::kVkTab: copyEditText(), finish(2); return 0;
        case plat::kVkEscape: finish(1); return 0;
        default: break;
        }
    }
    // Closed: the Tab or Enter that ended it types nothing.
    if (message == plat::kMsgChar && promptRunning == 0) return 0;
    return plat::callWindowProc(editOwnProc, window, message, wParam, lParam);
}

// The hint runs between the title strip and the field, word-wrapped: a popup
// too low for the lines it wraps to grows, or its last lines hide under the field.
std::int32_t heightHoldingHint(const char* hint, std::int32_t width, std::int32_t height) {
    if (hint[0] == '\0') return height;
    // Measuring needs a context but no window, as the popup is not created yet. Without one the
    // asked height is kept.
    const plat::DcH dc = plat::createCompatibleDc(0);
    if (dc == 0) return height;
    const plat::Size frame = kit::dialogFrame();
    // The same width the painter gives the hint: the client width, which is the window less a
    // frame on each side, less the inset on both sides. A different width here would wrap the
    // lines differently from the painted ones.
    plat::Rect r{0, 0, width - 2 * frame.cx - 2 * kit::kTitleTextInset, 0};
    plat::drawText(dc, hint, r, plat::kDtWordBreak | plat::kDtCenter | plat::kDtNoPrefix | plat::kDtCalcRect);
    plat::deleteDc(dc);
    // Three frames: two lie outside the client area and the painter leaves out one more above the
    // field. With a title of 18, a hint of 48 and a frame of 3 the popup needs 18 + 48 + 30 + 9 =
    // 105, so a requested 90 grows and a requested 120 stays.
    return std::max(height, kit::titleBarHeight() + r.height() + kHintFieldGap + 3 * frame.cy);
}

}  // namespace

// The field goes when the loop ends; the loop is woken in case it waits.
void CloseEditPrompt() {
    promptRunning = 0;
    if (promptEditHwnd != 0) plat::postMessage(promptEditHwnd, plat::kMsgNull, 0, 0);
}

// Creates the field in the parent and blocks until the prompt ends. Unless liveLimit is set, the
// field starts with what the caller left in textBuffer, fully selected so that typing replaces it.
std::int32_t RunEditPrompt(const plat::Rect* rect, plat::WindowH parent, std::int32_t maxLength,
                           std::int32_t bordered, std::int32_t numbersOnly, std::int32_t liveLimit) {
    // A field left from an earlier call goes first, even when the call then returns at once for a
    // null rect.
    if (promptEditHwnd != 0 && plat::isWindow(promptEditHwnd)) plat::destroyWindow(promptEditHwnd);
    promptEditHwnd = 0;
    if (liveLimit != 0) textBuffer[0] = '\0';
    if (rect == nullptr) return 1;
    std::uint32_t style = plat::kStyleChild | plat::kEditStyleAutoHScroll;
    if (bordered != 0) style |= plat::kStyleThickFrame;
    if (numbersOnly != 0) style |= plat::kEditStyleNumber;
    promptEditHwnd = plat::createWindow(0, "EDIT", textBuffer, style, rect->left, rect->top, rect->width(),
                                        rect->height(), parent, 0, 0, nullptr);
    if (promptEditHwnd == 0) return 1;
    promptMaxLength = maxLength;
    // Subclassed while still hidden and without focus, so no key reaches the field before the
    // procedure that handles Enter, Tab and Esc.
    editOwnProc = reinterpret_cast<plat::WindowProc>(plat::setWindowLongPtr(
        promptEditHwnd, plat::kWindowLongProc, reinterpret_cast<std::intptr_t>(&PromptEditSubclassProc)));
    plat::sendMessage(promptEditHwnd, plat::kMsgSetFont, static_cast<plat::WParam>(kit::font()), 0);
    plat::setFocus(promptEditHwnd);
    plat::sendMessage(promptEditHwnd, plat::kEditLimitText, static_cast<plat::WParam>(maxLength), 0);
    plat::sendMessage(promptEditHwnd, plat::kEditSetSel, 0, -1);
    plat::showWindow(promptEditHwnd, plat::kShowShow);
    plat::updateWindow(promptEditHwnd);

    // A local copy, so the press test and the final destroy still mean this field if
    // promptEditHwnd changes during a dispatch.
    const plat::WindowH edit = promptEditHwnd;
    promptRunning = 1;
    promptResult = 0;
    textPromptOpen = 1;
    while (promptRunning != 0) {
        plat::Message msg;
        if (!TakeModalMessage(msg)) {
            finish(1);
            break;
        }
        // A left press on the popup itself is used up here, so one outside both buttons neither
        // ends the prompt nor takes the focus from the field. HitTestRect reads mouseX and mouseY,
        // so they are stored first.
        if (msg.message == plat::kMsgLButtonDown && msg.window == parent && parent == promptHwnd) {
            mouseX = static_cast<std::int16_t>(msg.lParam & 0xFFFF);
            mouseY = static_cast<std::int16_t>((msg.lParam >> 16) & 0xFFFF);
            // The zones share a column and HitTestRect counts both edges: in a client 300 wide
            // with a close button of 16, x = 284 lies in both and counts as Ok.
            if (HitTestRect(okZone, 0, 0) != 0) {
                copyEditText();
                finish(0);
            } else if (HitTestRect(closeZone, 0, 0) != 0) {
                finish(1);
            }
            continue;
        }
        // The press that ends the prompt is not dispatched, so it does nothing in the window it
        // fell on.
        if (isPress(msg.message) && msg.window != edit) {
            finish(1);
            break;
        }
        plat::translateMessage(msg);
        plat::dispatchMessage(msg);
        // The text is checked after each dispatched message: with a maxLength of 2, typing 4 and
        // then 7 ends the prompt with "47" and result 2. The two state tests keep a result that
        // the dispatch has already set.
        if (liveLimit != 0 && promptResult == 0 && promptRunning != 0) {
            copyEditText();
            if (static_cast<std::int32_t>(std::strlen(textBuffer)) >= maxLength) finish(2);
        }
    }
    textPromptOpen = 0;
    if (plat::isWindow(edit)) plat::destroyWindow(edit);
    promptEditHwnd = 0;
    if (promptResult == kResultEnter) promptResult = 0;
    // Destroying the field leaves the keys without a target, so they go back to the view that had
    // them.
    FocusView(focusedView);
    return promptResult;
}

// noticeTitle and noticeText must be filled before the call: the hint decides the height and the
// painter draws both. A null rectangle or a failed creation empties textBuffer and returns 1.
std::int32_t PromptForText(const plat::Rect* screenRect, plat::WindowH parent, std::int32_t maxLength,
                           std::int32_t numbersOnly) {
    if (promptHwnd != 0 && plat::isWindow(promptHwnd)) plat::destroyWindow(promptHwnd);
    promptHwnd = 0;
    if (screenRect != nullptr) {
        plat::Rect at = *screenRect;
        const std::int32_t height = heightHoldingHint(noticeText, at.width(), at.height());
        if (height > at.height()) {
            // A grown popup moves up rather than off the desktop: with a desktop 1080 high, a top
            // of 1000 and a height of 105 the top becomes 975.
            at.top = std::max(0, std::min(at.top, desktopHeight - height));
            at.bottom = at.top + height;
        }
        promptHwnd = plat::createWindow(plat::kExStyleTopmost, "ZUNVORKEL_MESSAGE", "",
                                        plat::kStylePopup | plat::kStyleVisible | plat::kStyleClipSiblings |
                                            plat::kStyleClipChildren | plat::kStyleDialogFrame,
                                        at.left, at.top, at.width(), at.height(), parent, 0, 0, nullptr);
    }
    if (promptHwnd == 0) {
        textBuffer[0] = '\0';
        return 1;
    }
    plat::Rect client;
    plat::getClientRect(promptHwnd, client);
    const std::int32_t cw = client.right;
    const std::int32_t ch = client.bottom;
    const std::int32_t title = kit::titleBarHeight();
    const std::int32_t closeW = kit::titleCloseWidth();
    closeZone = plat::Rect{cw - closeW, 0, cw, title};
    okZone = plat::Rect{cw - kit::titleOkWidth() - closeW, 0, cw - closeW, title};
    // The field starts 4 pixels below the hint's room: in a client 100 high with a frame of 3 the
    // hint ends at 67 and the field runs from 71 to 90.
    const plat::Rect editRect{10, ch - kit::dialogFrame().cy - 26, cw - 10, ch - 10};
    plat::updateWindow(promptHwnd);
    const std::int32_t result = RunEditPrompt(&editRect, promptHwnd, maxLength, 1, numbersOnly, 0);
    if (plat::isWindow(promptHwnd)) plat::destroyWindow(promptHwnd);
    promptHwnd = 0;
    return result;
}

void PaintTextPrompt(plat::DcH dc) {
    plat::Rect client;
    plat::getClientRect(promptHwnd, client);
    kit::fillPopupBackground(dc, client);
    kit::drawTitleStrip(promptHwnd, dc, true, true);
    plat::setBkMode(dc, plat::kBkTransparent);
    plat::Color oldColor = plat::setTextColor(dc, kit::colorOr(activeTitleTextColor, plat::rgb(255, 255, 0)));
    plat::Rect titleRect{kit::kTitleTextInset, 0, client.right, kit::titleBarHeight()};
    plat::drawText(dc, noticeTitle, titleRect, plat::kDtSingleLine | plat::kDtVCenter | plat::kDtNoPrefix);
    plat::Rect hintRect{kit::kTitleTextInset, kit::titleBarHeight(), client.right - kit::kTitleTextInset,
                        client.bottom - kit::dialogFrame().cy - kHintFieldGap};
    plat::drawText(dc, noticeText, hintRect, plat::kDtWordBreak | plat::kDtCenter | plat::kDtNoPrefix);
    plat::setTextColor(dc, oldColor);
}

std::int32_t PromptAtMouse(const char* title, const char* hint, std::int32_t width, std::int32_t height,
                           std::int32_t maxLength, std::int32_t numbersOnly) {
    return PromptNearMouse(10, title, hint, width, height, maxLength, numbersOnly);
}

namespace {

constexpr std::int32_t kTitleButtonGap = 4;

// The title runs left of the Ok and close buttons: a popup too narrow for it
// grows, measured in the context font its painter draws the title in.
std::int32_t widthHoldingTitle(const char* title, std::int32_t width) {
    const plat::DcH dc = plat::createCompatibleDc(0);
    if (dc == 0) return width;
    plat::Size text{};
    const bool measured = plat::getTextExtent(dc, title, text);
    plat::deleteDc(dc);
    if (!measured) return width;
    const std::int32_t needed = kit::kTitleTextInset + text.cx + kTitleButtonGap + kit::titleOkWidth() +
                                kit::titleCloseWidth() + kit::dialogFrame().cx;
    return std::max(width, needed);
}

}  // namespace

std::int32_t PromptNearMouse(std::int32_t offset, const char* title, const char* hint, std::int32_t width,
                             std::int32_t height, std::int32_t maxLength, std::int32_t numbersOnly) {
    // Widened before placing, because the rectangle and the edge checks below use the final width.
    width = widthHoldingTitle(title, width);
    plat::Point mouse{};
    plat::getCursorPos(mouse);
    plat::Rect rect{mouse.x + offset, mouse.y + offset, mouse.x + offset + width, mouse.y + offset + height};
    std::int32_t x = rect.left, y = rect.top;
    AvoidMonitorSeam(&rect, &x, &y, width, height);
    // Shifted, not cut: on a desktop 1920 wide, a rectangle 200 wide starting at 1910 moves to
    // 1720.
    if (rect.right > desktopWidth) rect = plat::Rect{desktopWidth - width, rect.top, desktopWidth, rect.bottom};
    if (rect.bottom > desktopHeight) rect = plat::Rect{rect.left, desktopHeight - height, rect.right, desktopHeight};
    std::snprintf(noticeTitle, sizeof noticeTitle, "%s", title);
    std::snprintf(noticeText, sizeof noticeText, "%s", hint);
    return PromptForText(&rect, mainHwnd, maxLength, numbersOnly);
}
