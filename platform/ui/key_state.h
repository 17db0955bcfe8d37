// Key state and synthetic keys. The asynchronous state follows the input as it
// arrives; a thread's state follows the key and button messages it has taken
// out of its queue, so a procedure sees the modifiers as they were at its
// message. Bit 15 is "down", bit 0 the toggle (Caps Lock, Num Lock). The
// keyboard layout is US.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

namespace plat {

// The calling thread's state of the key (as of the last message it took).
std::int16_t getKeyState(std::uint32_t virtualKey);
// The state now, whatever the threads have taken.
std::int16_t getAsyncKeyState(std::uint32_t virtualKey);

// Keystrokes fed into our own input, as if typed.
inline constexpr std::uint32_t kKeyInputExtended = 0x0001;
inline constexpr std::uint32_t kKeyInputKeyUp = 0x0002;
struct KeyInput {
    std::uint32_t virtualKey = 0;
    std::uint32_t scanCode = 0;
    std::uint32_t flags = 0;
};
// Returns how many were fed.
std::uint32_t sendKeyInput(const KeyInput* inputs, std::uint32_t count);

// The key that types a character: virtual key in the low byte, the shift
// state in the high byte (1 Shift, 2 Ctrl, 4 Alt); -1 when no key types it.
std::int16_t vkKeyScan(char c);

}  // namespace plat
