// The automation interface of the tests: pointer and keys injected at screen
// points through the window system's raw input (as a user would give them),
// pumping the calling thread until it is idle, finding windows and reading
// their text, and capturing the desktop. Injection only posts; the windows
// answer when their threads pump (pumpUntilIdle for the caller's own).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/types.h"
#include "platform/gfx/surface.h"
#include "platform/ui/window_tree.h"

namespace plat::testing {

void pointerMoveTo(Point screen);
void pointerDown(Point screen, PointerButton button = PointerButton::Left);
void pointerUp(Point screen, PointerButton button = PointerButton::Left);
// Move, press and release at one point.
void clickAt(Point screen, PointerButton button = PointerButton::Left);

void keyDown(std::uint32_t virtualKey);
void keyUp(std::uint32_t virtualKey);
void pressKey(std::uint32_t virtualKey);
// Each character as the keys that type it on the US layout, Shift held where
// the character needs it. Characters no key types are skipped.
void typeText(std::string_view text);

// Processes the calling thread's messages (sent, posted, input, paint, due
// timers) until none is pending. False when a quit request is left pending.
bool pumpUntilIdle();

// An empty class or title matches any.
WindowH findWindow(std::string_view className, std::string_view title);
std::string windowText(WindowH window);

// The desktop as it stands now.
std::shared_ptr<Surface> captureScreen();
bool captureScreenPng(const std::string& hostPath);

}  // namespace plat::testing
