// What long and modal operations use instead of the normal message loop: the
// key test with the one-shot latched modifiers, a timed wait that keeps the
// windows painted, the flushing of pending input, and the Esc polls of long
// loops. All but IsKeyDown run on the user-interface thread and dispatch
// messages, so any handler may run inside them.
#include <atomic>

#include "app/input_state.h"
#include "app/main_window.h"
#include "app/view_management.h"
#include "platform/base/sync.h"
#include "platform/base/time.h"
#include "platform/ui/cursor.h"
#include "platform/ui/key_state.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_layout.h"
#include "platform/ui/menu_track.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"

std::atomic<std::int32_t> mouseX{0};
std::atomic<std::int32_t> mouseY{0};
std::int32_t mouseDragActive = 0;
std::int32_t lastClickInTitle = 0;
std::int32_t latchedShift = 0;
std::int32_t latchedCtrl = 0;
std::int32_t latchedAlt = 0;
std::int32_t popupMenuOpen = 0;
std::int32_t selfMinimised = 0;
std::atomic<std::int32_t> waitCursorActive{0};

namespace {

// Worker threads ask too: the latch is taken with one exchange, so two
// askers never both see it.
std::int32_t takeLatch(std::int32_t& latch) { return std::atomic_ref<std::int32_t>(latch).exchange(0) != 0 ? 1 : 0; }

bool takeMessage(plat::Message& msg, std::uint32_t first, std::uint32_t last) {
    return plat::peekMessage(msg, 0, first, last, plat::kPeekRemove);
}

void dispatch(const plat::Message& msg) {
    plat::translateMessage(msg);
    plat::dispatchMessage(msg);
}

}  // namespace

namespace {

bool takeModifierLatch(std::int32_t virtualKey) {
    switch (virtualKey) {
    case plat::kVkShift: return takeLatch(latchedShift) != 0;
    case plat::kVkControl: return takeLatch(latchedCtrl) != 0;
    case plat::kVkMenu: return takeLatch(latchedAlt) != 0;
    default: return false;
    }
}

}  // namespace

std::int32_t IsKeyDown(std::int32_t virtualKey) {
    if (takeModifierLatch(virtualKey)) return 1;
    return (plat::getAsyncKeyState(static_cast<std::uint32_t>(virtualKey)) & 0x8000) != 0 ? 1 : 0;
}

// The thread's own key state follows the key messages it has taken out, so a
// Ctrl pressed and released before its S was handled still counts.
std::int32_t IsKeyDownAtMessage(std::int32_t virtualKey) {
    if (takeModifierLatch(virtualKey)) return 1;
    return (plat::getKeyState(static_cast<std::uint32_t>(virtualKey)) & 0x8000) != 0 ? 1 : 0;
}

// Elapsed time is the unsigned difference from the start, which stays right
// across the tick's wrap; between messages the thread sleeps in the queue
// until the next one or the end of the wait.
std::int32_t WaitWithMessages(std::uint32_t milliseconds, std::uint32_t messageId) {
    const std::uint32_t start = plat::tickCount();
    for (;;) {
        const std::uint32_t elapsed = plat::tickCount() - start;
        if (elapsed >= milliseconds) return 0;
        plat::Message msg;
        if (!takeMessage(msg, 0, 0)) {
            plat::waitForMessages(milliseconds - elapsed);
            continue;
        }
        if (msg.message == messageId) return 1;
        if (msg.message == plat::kMsgKeyDown || msg.message == plat::kMsgLButtonDown ||
            msg.message == plat::kMsgRButtonDown) {
            continue;
        }
        if (msg.message == plat::kMsgQuit) {
            plat::postQuitMessage(static_cast<int>(msg.wParam));
            return 0;
        }
        dispatch(msg);
    }
}

bool TakeModalMessage(plat::Message& msg) {
    while (!takeMessage(msg, 0, 0)) plat::waitForMessages(plat::kInfinite);
    if (msg.message != plat::kMsgQuit) return true;
    plat::postQuitMessage(static_cast<int>(msg.wParam));
    return false;
}

bool IsInputMessage(std::uint32_t message) {
    return (message >= plat::kMsgKeyFirst && message <= plat::kMsgKeyLast) ||
           (message >= plat::kMsgMouseFirst && message <= plat::kMsgMouseLast) ||
           (message >= plat::kMsgNcMouseMove && message <= plat::kMsgNcMouseMove + 0x0D);
}

bool RunPopupLoop(plat::WindowH popup, const bool& running) {
    while (running) {
        plat::Message msg;
        if (!TakeModalMessage(msg)) return false;
        const bool own = msg.window != 0 && (msg.window == popup || plat::isChild(popup, msg.window));
        if (own || !IsInputMessage(msg.message)) {
            plat::translateMessage(msg);
            plat::dispatchMessage(msg);
        }
        if (!plat::isWindow(popup)) return false;
    }
    return true;
}

void FlushKeyboardMessages() {
    plat::Message msg;
    while (takeMessage(msg, plat::kMsgKeyFirst, plat::kMsgKeyLast)) {
    }
}

void FlushMouseMessages() {
    plat::Message msg;
    while (takeMessage(msg, plat::kMsgMouseFirst, plat::kMsgMouseLast)) {
    }
}

namespace {

void showMainAndUpdate(int command) {
    plat::showWindow(mainHwnd, command);
    UpdateAllViews();
}

}  // namespace

std::int32_t PollUserAbort() {
    plat::Message msg;
    if (takeMessage(msg, plat::kMsgPaint, plat::kMsgPaint)) {
        plat::dispatchMessage(msg);
        return 0;
    }
    if (takeMessage(msg, plat::kMsgMouseFirst, plat::kMsgMouseLast)) return 0;
    if (takeMessage(msg, plat::kMsgKeyDown, plat::kMsgKeyDown)) {
        if (msg.wParam == plat::kVkEscape) return 1;
        if (msg.wParam == plat::kVkReturn) {
            // The deactivation this causes must not drop the topmost band.
            selfMinimised = 1;
            plat::showWindow(mainHwnd, plat::kShowMinimize);
        }
        return 0;
    }
    if (takeMessage(msg, plat::kMsgSysCommand, plat::kMsgSysCommand)) {
        const plat::WParam command = msg.wParam & 0xFFF0;
        if (command == plat::kScMaximize) showMainAndUpdate(plat::kShowMaximized);
        if (command == plat::kScRestore) showMainAndUpdate(plat::kShowRestore);
    }
    return 0;
}

std::int32_t PollUserAbortQuiet() {
    plat::Message msg;
    if (takeMessage(msg, plat::kMsgPaint, plat::kMsgPaint) ||
        takeMessage(msg, MsgStationSocket, MsgStationSocket)) {
        plat::dispatchMessage(msg);
        return 0;
    }
    if (takeMessage(msg, plat::kMsgMouseFirst, plat::kMsgMouseLast)) return 0;
    if (takeMessage(msg, plat::kMsgKeyDown, plat::kMsgKeyDown)) return msg.wParam == plat::kVkEscape ? 1 : 0;
    takeMessage(msg, plat::kMsgSysCommand, plat::kMsgSysCommand);
    return 0;
}

std::int32_t TrackPopupAtMouse(plat::MenuH menu, std::int32_t dx) {
    plat::Point at{};
    plat::getCursorPos(at);
    popupMenuOpen = 1;
    const int chosen = plat::trackPopupMenu(menu, plat::kPopupReturnCommand, at.x + dx, at.y, mainHwnd);
    popupMenuOpen = 0;
    plat::destroyMenu(menu);
    FlushMouseMessages();
    return chosen;
}
