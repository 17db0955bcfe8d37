// The system message box: text, caption, an icon and a row of buttons, run
// modally on the calling thread. The program shows its own skinned boxes for
// everything else; this one is for when that cannot work yet (start-up
// failures) and for the file dialogs' own questions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"

namespace plat {

// Button sets, icons and modality, with the program's values.
inline constexpr std::uint32_t kMbOk = 0x0000;
inline constexpr std::uint32_t kMbOkCancel = 0x0001;
inline constexpr std::uint32_t kMbAbortRetryIgnore = 0x0002;
inline constexpr std::uint32_t kMbYesNoCancel = 0x0003;
inline constexpr std::uint32_t kMbYesNo = 0x0004;
inline constexpr std::uint32_t kMbRetryCancel = 0x0005;
inline constexpr std::uint32_t kMbButtonMask = 0x000F;
inline constexpr std::uint32_t kMbIconHand = 0x0010;  // stop / error
inline constexpr std::uint32_t kMbIconQuestion = 0x0020;
inline constexpr std::uint32_t kMbIconExclamation = 0x0030;
inline constexpr std::uint32_t kMbIconAsterisk = 0x0040;  // information
inline constexpr std::uint32_t kMbIconMask = 0x00F0;
inline constexpr std::uint32_t kMbDefButton1 = 0x0000;
inline constexpr std::uint32_t kMbDefButton2 = 0x0100;
inline constexpr std::uint32_t kMbDefButton3 = 0x0200;
inline constexpr std::uint32_t kMbDefButtonMask = 0x0F00;
inline constexpr std::uint32_t kMbApplModal = 0x0000;
inline constexpr std::uint32_t kMbSystemModal = 0x1000;
inline constexpr std::uint32_t kMbTaskModal = 0x2000;
inline constexpr std::uint32_t kMbSetForeground = 0x10000;
inline constexpr std::uint32_t kMbTopmost = 0x40000;

inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdAbort = 3;
inline constexpr int kIdRetry = 4;
inline constexpr int kIdIgnore = 5;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

// Returns the id of the button pressed; 0 when the box could not be shown.
int messageBox(WindowH owner, std::string_view text, std::string_view caption, std::uint32_t style);

// ---- The box's plain logic, shared by its window and tests.
struct MessageBoxButton {
    const char* label;
    int id;
};
std::vector<MessageBoxButton> messageBoxButtons(std::uint32_t style);
int messageBoxDefaultButton(std::uint32_t style);  // the id Enter presses
// The id Esc and the close box give, or 0 when the box has no way out but its
// buttons (Yes/No, Abort/Retry/Ignore).
int messageBoxEscapeButton(std::uint32_t style);

}  // namespace plat
