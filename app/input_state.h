// Keyboard and mouse state shared by every view, the one-shot modifier latches
// that menus, controllers and stations set, and the message-pump helpers of
// long operations.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/base/types.h"

// The client point of the last mouse-down; the hover thread's drag steps set
// and read it too.
extern std::atomic<std::int32_t> mouseX;
extern std::atomic<std::int32_t> mouseY;
extern std::int32_t mouseDragActive;
extern std::int32_t lastClickInTitle;
// Also called pendingAltTap by the mixer views.
extern std::int32_t altTapPending;
extern std::int32_t latchedShift;
extern std::int32_t latchedCtrl;
extern std::int32_t latchedAlt;
extern std::int32_t popupMenuOpen;
// Set when PollUserAbort minimises the main window: the deactivation that
// follows keeps the topmost band, and the next restore is skipped once.
extern std::int32_t selfMinimised;
extern std::atomic<std::int32_t> waitCursorActive;  // views leave the cursor alone while set

// A set latch counts as the key held once and is then cleared.
std::int32_t IsKeyDown(std::int32_t virtualKey);
// The same as of the key message the calling thread took out last: what a
// keyboard shortcut reads, however quickly its modifier was released.
std::int32_t IsKeyDownAtMessage(std::int32_t virtualKey);
std::int32_t PollUserAbort();
std::int32_t PollUserAbortQuiet();
// The next message of the thread for a modal loop of its own, waiting for
// it; false for the quit request, which stays pending for the real loop.
bool TakeModalMessage(plat::Message& msg);
// Keys and the mouse (client and frame): what a modal loop keeps from other windows.
bool IsInputMessage(std::uint32_t message);
// A popup's own loop while running stays set: the popup's messages and every
// other window's non-input ones (notices, paints, timers) are dispatched.
// False when the popup went away or the program quits.
bool RunPopupLoop(plat::WindowH popup, const bool& running);
void FlushKeyboardMessages();
void FlushMouseMessages();
// A popup menu tracked dx pixels right of the mouse with popupMenuOpen set,
// then destroyed, the mouse messages it left discarded; the chosen id or 0.
std::int32_t TrackPopupAtMouse(plat::MenuH menu, std::int32_t dx);
// 1 when a message of that id arrived (taken, not dispatched); key-downs and
// button presses are dropped meanwhile.
std::int32_t WaitWithMessages(std::uint32_t milliseconds, std::uint32_t messageId);
void TypeKeystroke(std::int32_t character, std::int32_t modifierKey, std::uint32_t milliseconds);
// wParam the virtual key, lParam the key message's flags; nonzero swallows.
plat::LResult KeyboardHookProc(std::int32_t code, plat::WParam wParam, plat::LParam lParam);
void HandleFunctionKey(std::int32_t key, std::int32_t shift, std::int32_t ctrl, std::int32_t alt);
