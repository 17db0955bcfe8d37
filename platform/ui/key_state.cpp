// Key state: one asynchronous table that input updates as it arrives, and a
// table per thread that follows the messages the thread takes out. Both are
// kept by the same rule: left and right modifier keys fold into the side-less
// key, and a press flips the key's toggle bit. Also the US layout's characters.
#include "platform/ui/key_state.h"

#include <cstring>
#include <mutex>

#include "platform/ui/messages.h"
#include "platform/ui/ui_internal.h"
#include "platform/ui/window_tree.h"

namespace plat {
using namespace ui_detail;

namespace {

// Each table entry is a byte with the high bit for held and the low bit for toggled, as in the
// Win32 keyboard state array.
constexpr std::uint8_t kDown = 0x80;
constexpr std::uint8_t kToggled = 0x01;

// Has a lock of its own apart from uiLock, so input can update and read it without the window
// table.
struct AsyncKeys {
    std::mutex lock;
    std::uint8_t state[256] = {};
    AsyncKeys() { state[kVkNumLock] = kToggled; }  // the numeric keypad types digits
};

AsyncKeys& asyncKeys() {
    // Allocated on first use and not freed, so it outlives static destruction and threads still
    // running at exit can use it.
    static AsyncKeys* k = new AsyncKeys;
    return *k;
}

struct SidedPair {
    std::uint32_t generic, left, right;
};
constexpr SidedPair kSided[] = {
    {kVkShift, kVkLShift, kVkRShift},
    {kVkControl, kVkLControl, kVkRControl},
    {kVkMenu, kVkLMenu, kVkRMenu},
};

// Returns whether the side-less key was down before.
bool applyKey(std::uint8_t* state, std::uint32_t physical, bool down) {
    physical &= 0xFF;
    for (const SidedPair& p : kSided) {
        if (physical != p.generic && physical != p.left && physical != p.right) continue;
        // A press that names no side is booked as the left key.
        std::uint32_t side = physical == p.right ? p.right : p.left;
        bool was = (state[p.generic] & kDown) != 0;
        if (down) {
            // Auto-repeat sends further presses while the key is down; toggling on the first alone
            // keeps a held key from flipping back and forth.
            if (!(state[side] & kDown)) state[side] ^= kToggled;
            state[side] |= kDown;
        } else {
            state[side] &= std::uint8_t(~kDown);
        }
        // The side-less key is down while either side is. With left Shift down, then right Shift
        // down, then left up, it stays down throughout and its toggle bit flips once, at the first
        // press.
        bool now = ((state[p.left] | state[p.right]) & kDown) != 0;
        if (now && !was) state[p.generic] ^= kToggled;
        state[p.generic] = std::uint8_t((state[p.generic] & kToggled) | (now ? kDown : 0));
        return was;
    }
    bool was = (state[physical] & kDown) != 0;
    if (down) {
        if (!was) state[physical] ^= kToggled;
        state[physical] |= kDown;
    } else {
        state[physical] &= std::uint8_t(~kDown);
    }
    return was;
}

// Bit 15 makes the 16-bit result negative when the key is down, which is why callers test for less
// than 0. A key both down and toggled gives 0x8001.
std::int16_t packState(std::uint8_t s) {
    return std::int16_t(((s & kDown) ? 0x8000 : 0) | (s & kToggled));
}

std::uint32_t buttonKey(PointerButton b) {
    switch (b) {
        case PointerButton::Left: return kVkLButton;
        case PointerButton::Right: return kVkRButton;
        case PointerButton::Middle: return kVkMButton;
        default: return 0;
    }
}

// The US layout outside the letters: the key, its plain and its shifted character.
struct KeyChar {
    std::uint8_t vk;
    char plain;
    char shifted;
};
constexpr KeyChar kKeyChars[] = {
    {0x30, '0', ')'}, {0x31, '1', '!'}, {0x32, '2', '@'}, {0x33, '3', '#'}, {0x34, '4', '$'},
    {0x35, '5', '%'}, {0x36, '6', '^'}, {0x37, '7', '&'}, {0x38, '8', '*'}, {0x39, '9', '('},
    {kVkOem1, ';', ':'}, {kVkOemPlus, '=', '+'}, {kVkOemComma, ',', '<'}, {kVkOemMinus, '-', '_'},
    {kVkOemPeriod, '.', '>'}, {kVkOem2, '/', '?'}, {kVkOem3, '`', '~'}, {kVkOem4, '[', '{'},
    {kVkOem5, '\\', '|'}, {kVkOem6, ']', '}'}, {kVkOem7, '\'', '"'}, {kVkSpace, ' ', ' '},
    {kVkReturn, '\r', '\r'}, {kVkBack, '\b', '\b'}, {kVkTab, '\t', '\t'}, {kVkEscape, 27, 27},
};

}  // namespace

namespace ui_detail {

bool noteAsyncKey(std::uint32_t physicalKey, bool down) {
    AsyncKeys& k = asyncKeys();
    std::lock_guard guard(k.lock);
    return applyKey(k.state, physicalKey, down);
}

void noteAsyncButton(PointerButton button, bool down) {
    // PointerButton::None maps to key 0 and is not noted.
    if (std::uint32_t vk = buttonKey(button)) noteAsyncKey(vk, down);
}

std::uint32_t messageKeyOf(std::uint32_t physicalKey) {
    for (const SidedPair& p : kSided)
        if (physicalKey == p.left || physicalKey == p.right) return p.generic;
    return physicalKey & 0xFF;
}

WParam asyncModifiers() {
    AsyncKeys& k = asyncKeys();
    std::lock_guard guard(k.lock);
    WParam mk = 0;
    if (k.state[kVkLButton] & kDown) mk |= kMkLButton;
    if (k.state[kVkRButton] & kDown) mk |= kMkRButton;
    if (k.state[kVkMButton] & kDown) mk |= kMkMButton;
    if (k.state[kVkShift] & kDown) mk |= kMkShift;
    if (k.state[kVkControl] & kDown) mk |= kMkControl;
    return mk;
}

// A new thread starts from the state of the moment; from then on its table changes as it removes
// messages.
void initThreadKeyState(ThreadQueue& q) {
    AsyncKeys& k = asyncKeys();
    std::lock_guard guard(k.lock);
    std::memcpy(q.keyState, k.state, sizeof q.keyState);
}

// Whether this is a press or a release is read from the message's release bit, while the physical
// key tells left from right.
void noteKeyRemoved(ThreadQueue& q, std::uint32_t physicalKey, const Message& m) {
    applyKey(q.keyState, physicalKey, !(std::uint64_t(m.lParam) & std::uint64_t(kKeyReleaseBit)));
}

void noteButtonRemoved(ThreadQueue& q, const Message& m) {
    switch (m.message) {
        // A double-click message stands in for the second press, so it must mark the button down
        // just as a press does.
        case kMsgLButtonDown: case kMsgLButtonDblClk: case kMsgNcLButtonDown: case kMsgNcLButtonDblClk:
            applyKey(q.keyState, kVkLButton, true); break;
        case kMsgLButtonUp: case kMsgNcLButtonUp: applyKey(q.keyState, kVkLButton, false); break;
        case kMsgRButtonDown: case kMsgRButtonDblClk: case kMsgNcRButtonDown: case kMsgNcRButtonDblClk:
            applyKey(q.keyState, kVkRButton, true); break;
        case kMsgRButtonUp: case kMsgNcRButtonUp: applyKey(q.keyState, kVkRButton, false); break;
        case kMsgMButtonDown: case kMsgMButtonDblClk: case kMsgNcMButtonDown: case kMsgNcMButtonDblClk:
            applyKey(q.keyState, kVkMButton, true); break;
        case kMsgMButtonUp: case kMsgNcMButtonUp: applyKey(q.keyState, kVkMButton, false); break;
        default: break;
    }
}

// Returns the character a key gives under the thread's key table, or 0 when it gives none. The
// Ctrl branch returns in every case, so the rest deals with plain and shifted keys alone.
std::uint32_t characterForKey(std::uint32_t vk, const std::uint8_t* s) {
    const bool shift = s[kVkShift] & kDown, ctrl = s[kVkControl] & kDown, alt = s[kVkMenu] & kDown;
    const bool caps = s[kVkCapital] & kToggled, num = s[kVkNumLock] & kToggled;
    if (ctrl && alt) return 0;
    const bool letter = vk >= 'A' && vk <= 'Z';
    if (ctrl) {
        // Ctrl with a letter gives the control codes 1 to 26: Ctrl+A is 1 and Ctrl+Z is 26.
        if (letter) return vk - 'A' + 1;
        if (vk == kVkOem4) return 27;
        if (vk == kVkOem5) return 28;
        if (vk == kVkOem6) return 29;
        if (vk == kVkReturn) return '\n';
        if (vk == kVkBack) return 127;
        if (vk == kVkSpace) return ' ';
        return 0;
    }
    // Shift and Caps Lock cancel each other, so the letter is upper case when exactly one is on.
    // Letter key codes are the upper case characters, so lower case needs the shift from 'A' to
    // 'a': 65 becomes 97.
    if (letter) return (shift != caps) ? vk : vk - 'A' + 'a';
    // With Num Lock off the digit keys give no character; Shift plays no part.
    if (vk >= kVkNumpad0 && vk <= kVkNumpad9) return num ? '0' + (vk - kVkNumpad0) : 0;
    switch (vk) {
        case kVkMultiply: return '*';
        case kVkAdd: return '+';
        case kVkSubtract: return '-';
        case kVkDivide: return '/';
        case kVkDecimal: return num ? '.' : 0;
        default: break;
    }
    for (const KeyChar& k : kKeyChars)
        if (k.vk == vk) return std::uint8_t(shift ? k.shifted : k.plain);
    return 0;
}

}  // namespace ui_detail

// Reports the keys as of the input messages this thread has removed, so a handler sees the state
// that goes with its message and not later typing. A thread without a queue gets the asynchronous
// state.
std::int16_t getKeyState(std::uint32_t virtualKey) {
    virtualKey &= 0xFF;
    if (auto q = existingQueue()) return packState(q->keyState[virtualKey]);
    return getAsyncKeyState(virtualKey);
}

std::int16_t getAsyncKeyState(std::uint32_t virtualKey) {
    AsyncKeys& k = asyncKeys();
    std::lock_guard guard(k.lock);
    return packState(k.state[virtualKey & 0xFF]);
}

// Each entry takes the same path as real key input, in array order, so it updates the key state
// and goes to the focus like any other key.
std::uint32_t sendKeyInput(const KeyInput* inputs, std::uint32_t count) {
    if (!inputs) return 0;
    for (std::uint32_t i = 0; i < count; ++i)
        inputKey(inputs[i].virtualKey, !(inputs[i].flags & kKeyInputKeyUp), inputs[i].scanCode,
                 (inputs[i].flags & kKeyInputExtended) != 0);
    return count;
}

// The low byte is the key and the high byte the modifiers, 1 for Shift and 2 for Ctrl. '!' gives
// 0x131, and character 3 gives 0x243, which is Ctrl+C. A character no key gives returns -1.
std::int16_t vkKeyScan(char c) {
    if (c >= 'a' && c <= 'z') return std::int16_t(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return std::int16_t(0x100 | c);
    // The table comes before the control codes so that Enter, Backspace, Tab and Escape find their
    // own keys: 13 gives the Enter key, not Ctrl+M. Testing plain before shifted gives space
    // without Shift.
    for (const KeyChar& k : kKeyChars) {
        if (k.plain == c) return std::int16_t(k.vk);
        if (k.shifted == c) return std::int16_t(0x100 | k.vk);
    }
    if (c >= 1 && c <= 26) return std::int16_t(0x200 | (c - 1 + 'A'));
    return -1;
}

}  // namespace plat
