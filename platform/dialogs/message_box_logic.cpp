// Which buttons a message box shows and which of them Enter and Esc press.
#include "platform/dialogs/message_box.h"

namespace plat {

// Derives a box's buttons and its Enter and Esc answers from the style bits, with the button list
// as the common source. An unlisted button value gives a lone OK.
std::vector<MessageBoxButton> messageBoxButtons(std::uint32_t style) {
    switch (style & kMbButtonMask) {
    case kMbOkCancel: return {{"OK", kIdOk}, {"Cancel", kIdCancel}};
    case kMbAbortRetryIgnore: return {{"&Abort", kIdAbort}, {"&Retry", kIdRetry}, {"&Ignore", kIdIgnore}};
    case kMbYesNoCancel: return {{"&Yes", kIdYes}, {"&No", kIdNo}, {"Cancel", kIdCancel}};
    case kMbYesNo: return {{"&Yes", kIdYes}, {"&No", kIdNo}};
    case kMbRetryCancel: return {{"&Retry", kIdRetry}, {"Cancel", kIdCancel}};
    default: return {{"OK", kIdOk}};
    }
}

int messageBoxDefaultButton(std::uint32_t style) {
    std::vector<MessageBoxButton> buttons = messageBoxButtons(style);
    // kMbDefButton2 is 0x0100, so index 1, which is No in a Yes/No box. kMbDefButton3 gives 2,
    // past that box's end, and falls back to Yes.
    std::size_t index = (style & kMbDefButtonMask) >> 8;
    return buttons[index < buttons.size() ? index : 0].id;
}

int messageBoxEscapeButton(std::uint32_t style) {
    for (const MessageBoxButton& b : messageBoxButtons(style))
        if (b.id == kIdCancel) return kIdCancel;
    return (style & kMbButtonMask) == kMbOk ? kIdOk : 0;
}

}  // namespace plat
