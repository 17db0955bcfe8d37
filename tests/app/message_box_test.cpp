// The message box as a user meets it: its keys for each button set, its size
// from the measured text, a click on a button, a drag on its title, and how
// it answers when nobody is asked.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/popup_painting.h"
#include "kit_fixture.h"
#include "platform/ui/keyboard_hook.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/font.h"
#include "platform/gfx/text.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/key_state.h"
#include "platform/ui/send_post.h"
#include "sync/stations.h"

namespace {

using kit_test::KitDesktop;

// What the test does once the box waits for input.
struct Script {
    // Pressed in this order and before the action below, so a key that closes the box leaves the
    // action nothing to work on.
    std::vector<std::uint32_t> keys;
    enum { None, ClickOk, DragTitle } action = None;
    plat::Rect windowRect;     // where the box was when it was shown
    plat::Rect clientRect;
};

// Called once the box is up, with the Script that ask() handed over as context. Both rectangles
// are taken before any input, so a later drag can be measured from where the box first stood.
void onShown(plat::WindowH box, plat::DialogKind, void* context) {
    auto* s = static_cast<Script*>(context);
    plat::getWindowRect(box, s->windowRect);
    plat::getClientRect(box, s->clientRect);
    for (std::uint32_t vk : s->keys) plat::testing::pressKey(vk);
    if (s->action == Script::ClickOk) {
        plat::testing::clickAt(kit_test::screenPoint(box, okButtonZone));
    }
    if (s->action == Script::DragTitle) {
        // A spot of two by two pixels close to the top edge, which lies in the title and clear of
        // the buttons.
        plat::Point from = kit_test::screenPoint(box, plat::Rect{100, 2, 102, 4});
        plat::testing::pointerDown(from);
        plat::testing::pointerMoveTo(plat::Point{from.x - 100, from.y - 50});
        plat::testing::pointerUp(plat::Point{from.x - 100, from.y - 50});
        // The drag leaves the box open, so Enter is needed for ShowMessageBox to return at all.
        plat::testing::pressKey(plat::kVkReturn);
    }
}

// Where the box stood when the Enter that closes it was taken out.
plat::Rect boxAtEnter;
// A keyboard hook that notes the position of the box while its window still exists; once
// ShowMessageBox has returned there is none left to measure. The release bit is tested so that
// only the press counts, and returning 0 lets the key travel on to the box.
plat::LResult recordBoxAtEnter(int, plat::WParam vk, plat::LParam flags) {
    if (vk == plat::kVkReturn && (flags & plat::kKeyReleaseBit) == 0) plat::getWindowRect(messageBoxWindow, boxAtEnter);
    return 0;
}

// The hook holds a pointer to the script, so the script must outlive the call. Passing -1, -1
// leaves the place of the box to its default.
std::int32_t ask(Script& script, std::int32_t buttons, const char* text = "Delete The Region?") {
    plat::setDialogShownHook(onShown, &script);
    return ShowMessageBox(0, text, "NOTICE!", kBoxQuestionFlags, buttons, -1, -1);
}

TEST_F(KitDesktop, MessageBoxKeysPerButtonSet) {
    const std::uint32_t y = 'Y', n = 'N';
    struct Case {
        std::int32_t buttons;
        std::vector<std::uint32_t> keys;  // ignored keys first, the answering key last
        std::int32_t answer;
    };
    const Case cases[] = {
        {kBoxOk, {plat::kVkReturn}, kAnswerOk},
        {kBoxOk, {plat::kVkSpace}, kAnswerOk},
        {kBoxOk, {y, n, plat::kVkEscape}, kAnswerOk},
        {kBoxOkCancel, {y, n, plat::kVkEscape}, kAnswerCancel},
        {kBoxOkCancel, {'Q', plat::kVkReturn}, kAnswerOk},
        {kBoxYesNo, {plat::kVkReturn}, kAnswerYes},
        {kBoxYesNo, {plat::kVkSpace}, kAnswerYes},
        {kBoxYesNo, {plat::kVkEscape}, kAnswerNo},
        {kBoxYesNo, {y}, kAnswerYes},
        {kBoxYesNo, {n}, kAnswerNo},
        {kBoxYesNoCancel, {plat::kVkEscape}, kAnswerCancel},
        {kBoxYesNoCancel, {n}, kAnswerNo},
        {kBoxYesNoCancel, {plat::kVkReturn}, kAnswerYes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "set " << c.buttons << " last key " << c.keys.back());
        Script script;
        script.keys = c.keys;
        EXPECT_EQ(ask(script, c.buttons), c.answer);
        // An answered box must leave no trace, or the next case would start with a stale window or
        // with the modal gate shut.
        EXPECT_EQ(messageBoxWindow, 0u);
        EXPECT_EQ(messageBoxShowing, 0);
        EXPECT_EQ(modalActive, 0);
    }
}

TEST_F(KitDesktop, MessageBoxIsSizedByItsTextAndCentred) {
    plat::DcH dc = plat::createCompatibleDc(0);
    plat::selectObject(dc, kit::font());
    // Measures the way the box is expected to: 600 is the widest a line may get, and the
    // calculation shrinks the right edge and extends the bottom to fit the text.
    auto measure = [&](const char* text) {
        plat::Rect r{0, 0, 600, 20};
        plat::drawText(dc, text, r, plat::kDtWordBreak | plat::kDtNoClip | plat::kDtCalcRect | plat::kDtNoPrefix);
        return r;
    };
    // Words of 30 letters with blanks between them give the text places to break, so it spreads
    // over several lines within the limit.
    const std::string wrapping = "Trouble Opening File! " + std::string(30, 'x') + " " + std::string(30, 'y') + " " +
                                 std::string(30, 'z') + " " + std::string(30, 'q');
    for (const std::string& text : {std::string("Ok?"), wrapping}) {
        SCOPED_TRACE(text);
        const plat::Rect m = measure(text.c_str());
        Script script;
        script.keys = {plat::kVkReturn};
        ask(script, kBoxYesNo, text.c_str());
        // For a text 100 wide and 20 high the client area is 170 by 150, and the box stands at
        // (1280-170)/2 = 555 and (1024-150)/2 = 437.
        EXPECT_EQ(script.clientRect.width(), m.right + 70);
        EXPECT_EQ(script.clientRect.height(), m.bottom + 130);
        EXPECT_LE(m.right, 600);
        // Centre (the default) places the client size on the desktop.
        EXPECT_EQ(script.windowRect.left, (1280 - (m.right + 70)) / 2);
        EXPECT_EQ(script.windowRect.top, (1024 - (m.bottom + 130)) / 2);
        // Yes at the left, No with its right edge at the text's right.
        EXPECT_EQ(yesButtonZone.left, 10);
        // Leaves 10 pixels to the right edge of the client area, and the next line the same to its
        // bottom edge.
        EXPECT_EQ(noButtonZone.right, m.right + 60);
        EXPECT_EQ(noButtonZone.bottom, m.bottom + 120);
        EXPECT_EQ(okButtonZone.left, 0);
    }
    EXPECT_GT(measure(wrapping.c_str()).bottom, measure("Ok?").bottom);  // it wrapped
    plat::deleteDc(dc);
}

TEST_F(KitDesktop, MessageBoxButtonClickAndTitleDrag) {
    Script click;
    click.action = Script::ClickOk;
    EXPECT_EQ(ask(click, kBoxOkCancel), kAnswerOk);

    Script drag;
    drag.action = Script::DragTitle;
    plat::HookH hook = plat::setKeyboardHook(recordBoxAtEnter, 0);
    EXPECT_EQ(ask(drag, kBoxOk), kAnswerOk);  // the drag did not close it; Enter did
    plat::removeKeyboardHook(hook);
    // The same 100 and 50 by which onShown moved the pointer, so the box must follow it exactly.
    EXPECT_EQ(boxAtEnter.left, drag.windowRect.left - 100);
    EXPECT_EQ(boxAtEnter.top, drag.windowRect.top - 50);
}

TEST_F(KitDesktop, MessageBoxWithoutAUserTakesScriptOrEnter) {
    // With nobody to ask, a queued button decides; without one the answer is that of Enter, here
    // OK. Either way the request is recorded with its title and flags.
    plat::setInteractiveDialogs(false);
    EXPECT_EQ(ShowMessageBox(0, "Text", "WARNING!", kBoxWarningFlags, kBoxOkCancel, -1, -1), kAnswerOk);
    plat::queueMessageBoxButton(kAnswerNo);
    EXPECT_EQ(ShowMessageBox(0, "Text", "NOTICE!", kBoxQuestionFlags, kBoxYesNo, -1, -1), kAnswerNo);
    const auto asked = plat::takeDialogRequests();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].title, "NOTICE!");
    EXPECT_EQ(asked[1].flags, kBoxQuestionFlags);
}

TEST_F(KitDesktop, AutoConfirmAnswersOnlyTheBoxItWasArmedFor) {
    // Presses no key, so the first two boxes can only be answered by the armed confirmation.
    Script none;
    ArmAutoConfirm();
    EXPECT_EQ(ask(none, kBoxOkCancel), kAnswerOk);
    EXPECT_EQ(autoConfirmNextMessage, 0);
    ArmAutoConfirm();
    EXPECT_EQ(ask(none, kBoxYesNo), kAnswerYes);
    EXPECT_EQ(autoConfirmNextMessage, 0);

    // Armed for a command that asked nothing: the next box is asked.
    ArmAutoConfirm();
    DisarmAutoConfirm();
    Script esc;
    esc.keys = {plat::kVkEscape};
    // Still armed, this box would have answered Yes; Escape giving No shows that it really asked.
    EXPECT_EQ(ask(esc, kBoxYesNo), kAnswerNo);
}

TEST_F(KitDesktop, FailedForwardingIsARefusal) {
    // A host whose transport a remote started asks that remote; the link is
    // down, so the wait fails.
    stationMode = kStationHost;
    netTransportOwner = 7;
    struct Case {
        std::int32_t buttons, answer;
    };
    const Case cases[] = {{kBoxYesNo, kAnswerNo}, {kBoxOkCancel, kAnswerCancel}, {kBoxYesNoCancel, kAnswerCancel}};
    for (const Case& c : cases) {
        // Armed on purpose: a failed wait must still give No or Cancel, never a confirmation, and
        // must use up the arming so that it cannot answer a later box.
        ArmAutoConfirm();
        EXPECT_EQ(ShowMessageBox(0, "Overwrite?", "NOTICE!", kBoxQuestionFlags, c.buttons, -1, -1), c.answer);
        EXPECT_EQ(autoConfirmNextMessage, 0);
        EXPECT_EQ(noticeHwnd, 0u);
    }
    stationMode = kStationOff;
    netTransportOwner = 0;
}

// Takes the capture on press and gives it up on release, so a release that never reaches this
// window leaves the capture in place.
plat::LResult captureProc(plat::WindowH w, std::uint32_t m, plat::WParam wp, plat::LParam lp) {
    if (m == plat::kMsgLButtonDown) plat::setCapture(w);
    if (m == plat::kMsgLButtonUp) plat::releaseCapture();
    return plat::defWindowProc(w, m, wp, lp);
}

TEST_F(KitDesktop, ButtonReleaseOfAnotherWindowEndsItsCapture) {
    kit_test::registerOnce("KIT_TEST_CAPTURE", captureProc, 0);
    // Covers 0 to 200 across and 900 to 1000 down, so the pointer at (50, 950) hits it, away from
    // a box centred on the desktop.
    plat::WindowH view = plat::createWindow(0, "KIT_TEST_CAPTURE", "", plat::kStylePopup | plat::kStyleVisible, 0,
                                            900, 200, 100, 0, 0, 0, nullptr);
    plat::testing::pointerDown(plat::Point{50, 950});
    plat::testing::pumpUntilIdle();
    ASSERT_EQ(plat::getCapture(), view);
    // The release arrives while a box is up.
    struct Release {
        static void shown(plat::WindowH, plat::DialogKind, void*) {
            plat::testing::pointerUp(plat::Point{50, 950});
            plat::testing::pressKey(plat::kVkReturn);
        }
    };
    plat::setDialogShownHook(Release::shown, nullptr);
    EXPECT_EQ(ShowMessageBox(0, "Text", "WARNING!", kBoxWarningFlags, kBoxOk, -1, -1), kAnswerOk);
    // The release came while the box was running its own message loop, so the capture is free only
    // if that loop let it end.
    EXPECT_EQ(plat::getCapture(), 0u);
    plat::destroyWindow(view);
}

}  // namespace
