// The message box window: an icon, the text as static lines, and a row of
// buttons, sized to the text. Enter presses the default button, Esc the way
// out when the box has one, and a button's mnemonic presses it.
#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/controls/control_messages.h"
#include "platform/controls/controls.h"
#include "platform/dialogs/dialog_answers.h"
#include "platform/dialogs/dialog_window.h"
#include "platform/dialogs/message_box.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/messages.h"
#include "platform/ui/metrics.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"

namespace plat {
namespace {

// Runs a modal message box on the calling thread: messageBox lays out a popup window, then pumps
// messages until box.result is nonzero. The Box on its stack is the shared state, reached through
// the window's extra storage: boxProc writes the result on a button click or a close, and the loop
// writes it directly when pressedByKey recognises a key. An answer prepared in advance, or a
// session that is not interactive, returns before any window is made.
constexpr const char* kBoxClass = "ZvMessageBox";
constexpr const char* kIconClass = "ZvMessageIcon";
// Both ids lie outside kIdOk..kIdNo, so neither the command handler nor the Enter check can take
// the text or icon for a button.
constexpr std::uint32_t kTextId = 0xFFFF;
constexpr std::uint32_t kIconId = 0xFFFE;

struct Box {
    std::uint32_t style = 0;
    // Zero means still open, which works because the button ids start at 1.
    int result = 0;
};

LResult boxProc(WindowH window, std::uint32_t message, WParam w, LParam l) {
    // messageBox fills this slot after createWindow returns and clears it before destroyWindow, so
    // messages sent in between those moments find the Box and others take the default path.
    auto* box = reinterpret_cast<Box*>(getWindowLongPtr(window, 0));
    if (!box) return defWindowProc(window, message, w, l);
    switch (message) {
    case kMsgCommand:
        if (highWord(w) == kButtonNotifyClicked && lowWord(w) >= kIdOk && lowWord(w) <= kIdNo) box->result = lowWord(w);
        return 0;
    case kMsgClose:
        // Without an escape button, as in a Yes/No box, the close is swallowed and the box stays
        // open. The window is not destroyed here in either case; messageBox does that after its
        // loop.
        if (int escape = messageBoxEscapeButton(box->style)) box->result = escape;
        return 0;
    default: return defWindowProc(window, message, w, l);
    }
}

LResult iconProc(WindowH window, std::uint32_t message, WParam w, LParam l) {
    if (message == kMsgPaint) {
        PaintStruct ps;
        DcH dc = beginPaint(window, ps);
        if (dc) paintMessageBoxIcon(dc, std::uint32_t(getWindowLongPtr(window, 0)));
        endPaint(window, ps);
        return 0;
    }
    return defWindowProc(window, message, w, l);
}

void registerClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        registerStandardControls();
        registerDialogClass(kBoxClass, boxProc, sizeof(void*));
        registerDialogClass(kIconClass, iconProc, sizeof(void*));
    });
}

// Returns the id of the button a key press stands for, or 0 to let the message go on to normal
// dispatch. Accepting the system key message too makes a mnemonic work with Alt held as well as
// without.
int pressedByKey(const Box& box, const Message& msg) {
    if (msg.message != kMsgKeyDown && msg.message != kMsgSysKeyDown) return 0;
    if (msg.wParam == kVkReturn) {
        // Enter presses the focused button, else the default one.
        std::uint32_t focused = getDlgCtrlId(getFocus());
        if (focused >= std::uint32_t(kIdOk) && focused <= std::uint32_t(kIdNo)) return int(focused);
        return messageBoxDefaultButton(box.style);
    }
    if (msg.wParam == kVkEscape) return messageBoxEscapeButton(box.style);
    for (const MessageBoxButton& b : messageBoxButtons(box.style)) {
        char m = parseMenuText(b.label).mnemonic;
        // Virtual key codes of letters equal their uppercase ASCII codes, so the y of "&Yes" is
        // compared as 'Y'. The cast matters because toupper is undefined for negative values.
        if (m && std::toupper(static_cast<unsigned char>(m)) == int(msg.wParam)) return b.id;
    }
    return 0;
}

}  // namespace

int messageBox(WindowH owner, std::string_view text, std::string_view caption, std::uint32_t style) {
    DialogRequest request;
    request.kind = DialogKind::MessageBox;
    request.title = std::string(caption);
    request.text = std::string(text);
    request.flags = style;
    DialogAnswer answer;
    if (takeDialogAnswer(DialogKind::MessageBox, answer)) {
        request.answered = true;
        recordDialogRequest(request);
        // A cancel answer gives kIdCancel even for a Yes/No box, which has no such button.
        if (answer.cancel) return messageBoxEscapeButton(style) ? messageBoxEscapeButton(style) : kIdCancel;
        return answer.button;
    }
    if (!interactiveDialogs()) {
        // Nobody can answer: the default button, so start-up failures still end.
        recordDialogRequest(request);
        return messageBoxDefaultButton(style);
    }
    registerClasses();

    // Size to the text: lines up to 520 pixels wide, at least the buttons' row.
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The <= keeps an empty last line: "a\n" has size 2, start goes 0 then 2, and the lines are
    // "a" and "". Empty text likewise gives one line.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::vector<MessageBoxButton> buttons = messageBoxButtons(style);
    const std::int32_t buttonW = 88, buttonH = 26, gap = 8, margin = 12, icon = (style & kMbIconMask) ? 40 : 0;
    std::int32_t textW = 0;
    for (const std::string& line : lines) textW = std::max(textW, measureDialogText(line));
    textW = std::min(textW + 8, 520);
    std::int32_t lineH = dialogTextLineHeight();
    std::int32_t textH = std::max<std::int32_t>(std::int32_t(lines.size()) * lineH, icon ? 32 : 0);
    // Each button brings a gap and the last one is taken off: three buttons need 3 * 96 - 8 = 280
    // pixels, so the client area is at least 304 wide.
    std::int32_t rowW = std::int32_t(buttons.size()) * (buttonW + gap) - gap;
    std::int32_t clientW = std::max(margin * 2 + icon + textW, margin * 2 + rowW);
    // The three margins go above the text, between text and buttons, and below the buttons.
    std::int32_t clientH = margin * 3 + textH + buttonH;
    std::uint32_t frame = kStylePopup | kStyleCaption | kStyleSysMenu;
    Rect outer{0, 0, clientW, clientH};
    adjustWindowRect(outer, frame, false, 0);
    Size screen = screenSize();
    std::int32_t x = (screen.cx - outer.width()) / 2, y = (screen.cy - outer.height()) / 2;
    std::uint32_t ex = kExStyleDialogModalFrame | ((style & (kMbTopmost | kMbSystemModal)) ? kExStyleTopmost : 0);
    Box box;
    box.style = style;
    // Created without the visible style, so it appears only once its children are in place.
    WindowH window = createWindow(ex, kBoxClass, caption, frame, x, y, outer.width(), outer.height(), owner, 0,
                                  kNoHandle, nullptr);
    if (!window) {
        recordDialogRequest(request);
        return 0;
    }
    setWindowLongPtr(window, 0, std::intptr_t(&box));
    auto child = [&](const char* cls, std::string_view t, std::uint32_t s, std::int32_t cx, std::int32_t cy,
                     std::int32_t cw, std::int32_t ch, std::uint32_t id) {
        return createWindow(0, cls, t, kStyleChild | kStyleVisible | s, cx, cy, cw, ch, window, id, kNoHandle, nullptr);
    };
    if (icon) {
        WindowH i = child(kIconClass, "", 0, margin, margin, 32, 32, kIconId);
        setWindowLongPtr(i, 0, std::intptr_t(style & kMbIconMask));
    }
    child("STATIC", text, 0, margin + icon, margin + (textH - std::int32_t(lines.size()) * lineH) / 2, textW,
          std::int32_t(lines.size()) * lineH, kTextId);
    std::int32_t bx = (clientW - rowW) / 2, by = clientH - margin - buttonH;
    int defaultId = messageBoxDefaultButton(style);
    WindowH focus = kNoHandle;
    for (const MessageBoxButton& b : buttons) {
        WindowH h = child("BUTTON", b.label, b.id == defaultId ? kButtonStyleDefPush : kButtonStylePush, bx, by,
                          buttonW, buttonH, std::uint32_t(b.id));
        if (b.id == defaultId) focus = h;
        bx += buttonW + gap;
    }
    // Remembered so that an owner already disabled, say by another modal window, is not enabled
    // when this box ends.
    bool ownerWasEnabled = owner && isWindowEnabled(owner);
    if (ownerWasEnabled) enableWindow(owner, false);
    showWindow(window, kShowNormal);
    if (focus) setFocus(focus);
    notifyDialogShown(window, DialogKind::MessageBox);
    while (!box.result) {
        Message msg;
        int got = getMessage(msg, kNoHandle, 0, 0);
        if (got <= 0) {
            // The quit message ended this loop, so it is posted again with its exit code for the
            // caller's own loop to end too.
            if (got == 0) postQuitMessage(int(msg.wParam));
            box.result = messageBoxEscapeButton(style) ? messageBoxEscapeButton(style) : defaultId;
            break;
        }
        // Keys are looked at before dispatch, and only for the box and its descendants; messages
        // of the thread's other windows pass through untouched.
        if (msg.window == window || isChild(window, msg.window))
            if (int pressed = pressedByKey(box, msg)) {
                box.result = pressed;
                break;
            }
        translateMessage(msg);
        dispatchMessage(msg);
    }
    recordDialogRequest(request);
    // The owner is enabled before the box is destroyed, since a disabled window cannot take the
    // activation back.
    if (ownerWasEnabled) enableWindow(owner, true);
    setWindowLongPtr(window, 0, 0);
    destroyWindow(window);
    // The owner may have been destroyed while the loop ran, hence the second look.
    if (owner && isWindow(owner)) setActiveWindow(owner);
    return box.result;
}

}  // namespace plat
