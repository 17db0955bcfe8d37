// The setup's windows: the full-screen background, the four step windows of
// one class with their buttons and edit boxes, the keys that press their
// buttons, and the wait for any key at a disk prompt.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "platform/base/time.h"
#include "platform/controls/control_messages.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/blit.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/text.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "setup/setup.h"

namespace {

constexpr const char* kStepCaption = "Setup Utility - 2.8";
constexpr std::int32_t kButtonWidth = 100;
constexpr std::int32_t kButtonHeight = 24;

// Each number is both a button's control id and the command TranslateSetupKey posts, so a click
// and a key reach stepCommand alike.
enum StepCommand : std::uint32_t {
    kCmdPathOk = 504,
    kCmdPathCancel = 506,
    kCmdGroupOk = 510,
    kCmdGroupCancel = 512,
    kCmdCompleteOk = 520,
    kCmdInstall = 530,
    kCmdWelcomeCancel = 534,
};

// Matches by handle, so a step has its text only once its creator has stored the handle in the
// global; any other window gets an empty text.
const char* stepText(plat::WindowH window) {
    if (window == welcomeWindow) return installNewText;
    if (window == pathWindow) return pathText;
    if (window == groupWindow) return groupText;
    if (window == completeWindow) return completeText;
    return "";
}

// A key may be meant for a child such as the edit box, so the parent is tried after the window
// itself. The test for 0 keeps a missing parent from matching a step that is closed, whose global
// is also 0.
plat::WindowH stepOf(plat::WindowH window) {
    for (plat::WindowH w : {window, plat::getParent(window)})
        if (w != 0 && (w == welcomeWindow || w == pathWindow || w == groupWindow || w == completeWindow)) return w;
    return 0;
}

void paintStep(plat::WindowH window) {
    plat::PaintStruct ps;
    const plat::DcH dc = plat::beginPaint(window, ps);
    plat::Rect client;
    plat::getClientRect(window, client);
    if (msgBackgroundBitmap != 0) TileBitmap(dc, msgBackgroundBitmap, client);
    plat::selectObject(dc, setupFont);
    // Lets the tiled background show between the letters.
    plat::setBkMode(dc, plat::kBkTransparent);
    plat::setTextColor(dc, plat::rgb(0, 0, 0));
    plat::Rect text{client.left + 4, client.top + 4, client.right - 4, client.bottom - 4};
    plat::drawText(dc, stepText(window), text, plat::kDtCenter | plat::kDtWordBreak | plat::kDtNoPrefix);
    plat::endPaint(window, ps);
}

// Runs on the destroy message, so a global is cleared however its window came to be destroyed. The
// list holds pointers because the globals themselves must change.
void forgetWindow(plat::WindowH window) {
    for (plat::WindowH* w : {&welcomeWindow, &pathWindow, &groupWindow, &completeWindow, &progressWindow})
        if (*w == window) *w = 0;
}

// Moves the setup from step to step. A failure shows only in aborted, which must be read after the
// work returns.
void stepCommand(plat::WindowH window, std::uint32_t id) {
    switch (id) {
    case kCmdInstall: ShowPathWindow(); break;
    case kCmdWelcomeCancel:
    case kCmdPathCancel:
        // Both arms are globals, so CloseStepWindow gets a reference it can set to 0; passing the
        // parameter would clear only the local copy.
        CloseStepWindow(window == welcomeWindow ? welcomeWindow : pathWindow);
        EndSetup();
        break;
    case kCmdPathOk:
        RunInstall();
        if (aborted != 0) EndSetup();
        break;
    case kCmdGroupOk:
        CreateProgramGroup();
        if (aborted != 0) {
            EndSetup();
            break;
        }
        // Comes before the complete window is made, so that window appears above the raised main
        // window.
        plat::bringWindowToTop(setupMainWindow);
        ShowCompleteWindow();
        break;
    case kCmdGroupCancel:
        // Cancel here skips only the program group; the setup still goes on to its complete
        // window.
        CloseStepWindow(groupWindow);
        ShowCompleteWindow();
        break;
    case kCmdCompleteOk:
        CloseStepWindow(completeWindow);
        EndSetup();
        break;
    default: break;
    }
}

}  // namespace

// Draws whole tiles and leaves the cut at the right and bottom edges to the device context. With a
// tile 100 wide and an area from 0 to 250, x takes 0, 100 and 200, and the last tile runs 50 past
// the area.
void TileBitmap(plat::DcH dc, plat::BitmapH bitmap, const plat::Rect& area) {
    const plat::Size size = plat::bitmapSize(bitmap);
    // A size of 0 would keep the loops from ever advancing.
    if (size.cx <= 0 || size.cy <= 0) return;
    const plat::DcH memory = plat::createCompatibleDc(dc);
    const plat::GdiObjectH old = plat::selectObject(memory, bitmap);
    for (std::int32_t y = area.top; y < area.bottom; y += size.cy)
        for (std::int32_t x = area.left; x < area.right; x += size.cx)
            plat::bitBlt(dc, x, y, size.cx, size.cy, memory, 0, 0, plat::kSrcCopy);
    // The bitmap must leave the memory context before that is deleted, as a bitmap can be selected
    // into only one context at a time.
    plat::selectObject(memory, old);
    plat::deleteDc(memory);
}

// Gives 0 when there is no main window or its size can't be read, so callers need no check of
// their own.
std::int32_t MainClientHeight() {
    plat::Rect client;
    if (setupMainWindow == 0 || !plat::getClientRect(setupMainWindow, client)) return 0;
    return client.height();
}

plat::LResult SetupMainWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                               plat::LParam lParam) {
    switch (message) {
    case plat::kMsgPaint: {
        plat::PaintStruct ps;
        const plat::DcH dc = plat::beginPaint(window, ps);
        plat::Rect client;
        plat::getClientRect(window, client);
        if (backgroundBitmap != 0) TileBitmap(dc, backgroundBitmap, client);
        if (titleBitmap != 0) {
            const plat::Size size = plat::bitmapSize(titleBitmap);
            const plat::DcH memory = plat::createCompatibleDc(dc);
            const plat::GdiObjectH old = plat::selectObject(memory, titleBitmap);
            // Centred on layoutWidth, not on the client area: with a layout of 640 and a title 400
            // wide, x is 120. Drawn after the background, which would otherwise cover it.
            plat::bitBlt(dc, (layoutWidth - size.cx) / 2, 100, size.cx, size.cy, memory, 0, 0, plat::kSrcCopy);
            plat::selectObject(memory, old);
            plat::deleteDc(memory);
        }
        plat::endPaint(window, ps);
        return 0;
    }
    case plat::kMsgClose:
        plat::destroyWindow(window);
        // Only the main window's close ends the message loop. The handle is just a number here, so
        // it can still be compared after the window is gone.
        if (window == setupMainWindow) {
            setupMainWindow = 0;
            plat::postQuitMessage(0);
        }
        return 0;
    default: return plat::defWindowProc(window, message, wParam, lParam);
    }
}

plat::LResult SetupMsgWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                              plat::LParam lParam) {
    switch (message) {
    case plat::kMsgPaint:
        if (window == progressWindow) {
            plat::PaintStruct ps;
            // The pair draws nothing; it marks the area as painted, without which the paint
            // message would keep coming.
            plat::beginPaint(window, ps);
            plat::endPaint(window, ps);
            // Drawn from the copy's own state, so a repaint shows the same.
            RedrawProgressWindow();
            return 0;
        }
        paintStep(window);
        return 0;
    case plat::kMsgCommand:
        // A button's click passes by its notification code, a command posted for a key by its
        // lParam of 0. Other notifications of the controls, such as an edit box's changes, are
        // dropped.
        if (plat::highWord(wParam) == plat::kButtonNotifyClicked || lParam == 0)
            stepCommand(window, plat::lowWord(wParam));
        return 0;
    // Destroying sends the destroy message, which clears the global through forgetWindow.
    case plat::kMsgClose: plat::destroyWindow(window); return 0;
    case plat::kMsgDestroy: forgetWindow(window); return 0;
    default: return plat::defWindowProc(window, message, wParam, lParam);
    }
}

// Made without the visible style, so nothing shows until finishStep has added the buttons. Centred
// on layoutWidth: a width of 400 in a layout of 640 gives x 120.
plat::WindowH CreateStepWindow(std::int32_t width, std::int32_t height, std::int32_t y) {
    return plat::createWindow(0, "JUXSETUP32MSG", kStepCaption, plat::kStylePopup | plat::kStyleCaption,
                              (layoutWidth - width) / 2, y, width, height, setupMainWindow, 0, setupInstance,
                              nullptr);
}

// The top lies 34 above the client's bottom and the button is 24 high, which leaves a margin of 10
// below it.
plat::WindowH AddStepButton(plat::WindowH step, const char* caption, std::uint32_t id, std::int32_t x) {
    plat::Rect client;
    plat::getClientRect(step, client);
    const plat::WindowH b = plat::createWindow(
        0, "BUTTON", caption, plat::kStyleChild | plat::kStyleVisible | plat::kButtonStylePush, x,
        client.bottom - 34, kButtonWidth, kButtonHeight, step, id, setupInstance, nullptr);
    if (b != 0) plat::sendMessage(b, plat::kMsgSetFont, plat::WParam(setupFont), 1);
    return b;
}

// Sits just above the buttons: its top is 68 above the client's bottom and its height 24, so it
// ends 10 above their top edge.
plat::WindowH AddStepEdit(plat::WindowH step, const char* text) {
    plat::Rect client;
    plat::getClientRect(step, client);
    const plat::WindowH e = plat::createWindow(
        0, "EDIT", text, plat::kStyleChild | plat::kStyleVisible | plat::kStyleBorder | plat::kEditStyleAutoHScroll,
        10, client.bottom - 68, client.width() - 20, 24, step, 100, setupInstance, nullptr);
    if (e != 0) {
        plat::sendMessage(e, plat::kMsgSetFont, plat::WParam(setupFont), 1);
        plat::setFocus(e);
        // Selects the whole text, so typing replaces the suggestion.
        plat::sendMessage(e, plat::kEditSetSel, 0, -1);
    }
    return e;
}

namespace {

// Shows a made step window with its buttons; false (and no window) when any
// part of it could not be made.
bool finishStep(plat::WindowH& step, std::initializer_list<std::pair<const char*, std::uint32_t>> left,
                std::initializer_list<std::pair<const char*, std::uint32_t>> right, bool centred = false) {
    if (step == 0) return false;
    plat::Rect client;
    plat::getClientRect(step, client);
    // Once a button fails, the && skips the making of those after it.
    bool made = true;
    for (const auto& [caption, id] : left)
        made = made && AddStepButton(step, caption, id, centred ? (client.width() - kButtonWidth) / 2 : 10) != 0;
    // 110 is the button's width and a margin of 10: in a client 390 wide the button runs from 280
    // to 380.
    for (const auto& [caption, id] : right)
        made = made && AddStepButton(step, caption, id, client.width() - 110) != 0;
    if (!made) {
        // step refers to the caller's global, so closing also sets that to 0.
        CloseStepWindow(step);
        return false;
    }
    plat::showWindow(step, plat::kShowShow);
    // Paints at once instead of waiting for the message loop; the step's global must already be
    // set, or stepText would find no text.
    plat::updateWindow(step);
    return true;
}

}  // namespace

// Takes the global by reference. Destroying already clears it through forgetWindow; the assignment
// also covers a handle whose window no longer exists. The main window is repainted even when there
// was nothing to close.
void CloseStepWindow(plat::WindowH& window) {
    if (window != 0 && plat::isWindow(window)) plat::destroyWindow(window);
    window = 0;
    RepaintMainWindow();
}

bool ShowWelcomeWindow() {
    // Leaves 40 below the window's height of 300, but never starts above 140: a client height of
    // 800 gives 460, while 400 gives 60, raised to 140.
    const std::int32_t y = std::max(MainClientHeight() - 340, 140);
    welcomeWindow = CreateStepWindow(400, 300, y);
    if (!finishStep(welcomeWindow, {{"Install", kCmdInstall}}, {{"Cancel", kCmdWelcomeCancel}})) return false;
    plat::setFocus(welcomeWindow);
    return true;
}

void ShowPathWindow() {
    CloseStepWindow(welcomeWindow);
    ReadProgramDirectories();
    // With no text to show there is nothing to ask, so the install starts directly, with the same
    // check of aborted as after the path window's OK.
    if (pathText[0] == '\0') {
        RunInstall();
        if (aborted != 0) EndSetup();
        return;
    }
    const std::int32_t y = std::max(MainClientHeight() - 350, 140);
    pathWindow = CreateStepWindow(400, 310, y);
    if (!finishStep(pathWindow, {{"OK", kCmdPathOk}}, {{"Cancel", kCmdPathCancel}})) return;
    // The edit box comes last and takes the focus, with programDirectory as its first text.
    // Without it the step can't ask its question and is closed.
    if (AddStepEdit(pathWindow, programDirectory) == 0) CloseStepWindow(pathWindow);
}

void ShowCompleteWindow() {
    completeWindow = CreateStepWindow(600, 300, MainClientHeight() - 340);
    // One centred button and no cancel, since the work is done. If the window can't be made, the
    // setup ends here, as there would be no OK to end it.
    if (!finishStep(completeWindow, {{"OK", kCmdCompleteOk}}, {}, true)) {
        EndSetup();
        return;
    }
    plat::setFocus(completeWindow);
}

// Enter (13) presses the step's forward button and Esc (27) its cancel; on the complete window Esc
// has no command. The result is 1 whether or not the key was used.
std::int32_t TranslateSetupKey(std::uint32_t key, plat::WindowH window) {
    const plat::WindowH step = stepOf(window);
    std::uint32_t command = 0;
    if (key == 13) {
        if (step == welcomeWindow) command = kCmdInstall;
        else if (step == pathWindow) command = kCmdPathOk;
        else if (step == groupWindow) command = kCmdGroupOk;
        else if (step == completeWindow) command = kCmdCompleteOk;
    } else if (key == 27) {
        if (step == welcomeWindow) command = kCmdWelcomeCancel;
        else if (step == pathWindow) command = kCmdPathCancel;
        else if (step == groupWindow) command = kCmdGroupCancel;
    }
    // The test of step matters: for a window outside the steps it is 0, equals the global of a
    // closed step, and so may have picked a command above. Posted, not sent, so the step is not
    // destroyed while its key is still being handled.
    if (step != 0 && command != 0) plat::postMessage(step, plat::kMsgCommand, command, 0);
    return 1;
}

void WaitForKey() {
    plat::Message msg;
    // Empties the queue of earlier keys, so that only a key pressed from now on answers the
    // prompt.
    while (plat::peekMessage(msg, 0, plat::kMsgKeyFirst, plat::kMsgKeyLast, plat::kPeekRemove)) {
    }
    // Takes only key messages from the queue and dispatches nothing itself.
    for (;;) {
        if (plat::peekMessage(msg, 0, plat::kMsgKeyFirst, plat::kMsgKeyLast, plat::kPeekRemove)) {
            // Alt combinations and F10 arrive as system keys and count too; releases and
            // characters are removed and ignored.
            if (msg.message == plat::kMsgKeyDown || msg.message == plat::kMsgSysKeyDown) break;
            continue;
        }
        if (setupModalIdleHook != nullptr) setupModalIdleHook(0);
        // The hook may have let a key arrive, so the queue is checked again before the loop
        // sleeps.
        if (plat::peekMessage(msg, 0, plat::kMsgKeyFirst, plat::kMsgKeyLast, plat::kPeekNoRemove)) continue;
        // Other messages wait their turn; the poll sleeps rather than spins on them.
        if (plat::peekMessage(msg, 0, 0, 0, plat::kPeekNoRemove)) plat::sleepMs(10);
        else plat::waitMessage();
    }
    // The release of the key that answered is not taken for the next wait.
    while (plat::peekMessage(msg, 0, plat::kMsgKeyUp, plat::kMsgKeyUp, plat::kPeekRemove)) {
    }
}
