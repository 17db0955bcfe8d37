// The automation interface over the window system's input entry points and
// the display. Keys are typed as the US layout types them, with the
// window system's own lookup, so translation gives back the same characters.
#include "platform/testing/testing.h"

#include "platform/display/display.h"
#include "platform/gfx/surface.h"
#include "platform/ui/key_state.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"

namespace plat::testing {

void pointerMoveTo(Point screen) { inputPointerMove(screen); }

void pointerDown(Point screen, PointerButton button) {
    inputPointerMove(screen);
    inputPointerButton(screen, button, true);
}

void pointerUp(Point screen, PointerButton button) {
    inputPointerMove(screen);
    inputPointerButton(screen, button, false);
}

void clickAt(Point screen, PointerButton button) {
    pointerDown(screen, button);
    inputPointerButton(screen, button, false);
}

void keyDown(std::uint32_t virtualKey) { inputKey(virtualKey, true); }
void keyUp(std::uint32_t virtualKey) { inputKey(virtualKey, false); }

void pressKey(std::uint32_t virtualKey) {
    keyDown(virtualKey);
    keyUp(virtualKey);
}

void typeText(std::string_view text) {
    for (char c : text) {
        const std::int16_t scan = vkKeyScan(c);
        if (scan == -1) continue;
        const std::uint32_t key = std::uint32_t(scan) & 0xFF;
        const bool shift = (scan >> 8) & 1;
        if (shift) keyDown(kVkShift);
        pressKey(key);
        if (shift) keyUp(kVkShift);
    }
}

bool pumpUntilIdle() { return plat::pumpUntilIdle(); }

WindowH findWindow(std::string_view className, std::string_view title) {
    return plat::findWindow(className, title);
}

std::string windowText(WindowH window) { return getWindowText(window); }

std::shared_ptr<Surface> captureScreen() { return composeScreen(); }

bool captureScreenPng(const std::string& hostPath) { return screenshotPng(hostPath); }

}  // namespace plat::testing
