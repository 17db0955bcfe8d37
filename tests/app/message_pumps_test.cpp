// The waits and key tests of long operations, and the global keys of the
// keyboard hook as the views' keys meet it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "engine/transport.h"
#include "kit_fixture.h"
#include "platform/base/time.h"
#include "platform/ui/key_state.h"
#include "platform/ui/keyboard_hook.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/send_post.h"
#include "session/undo.h"
#include "sync/stations.h"

namespace {

using kit_test::KitDesktop;
using Clock = std::chrono::steady_clock;

// countingProc counts this number too, so a wait that dispatched the message it ends on would show
// as a count of 2 instead of 1.
constexpr std::uint32_t kAwaited = plat::kMsgUser + 77;
int dispatchedOther = 0;

// Counts the two test messages in a global, since a window procedure has no way to the fixture's
// members, and hands every message on to the default procedure.
plat::LResult countingProc(plat::WindowH w, std::uint32_t m, plat::WParam wp, plat::LParam lp) {
    if (m == plat::kMsgUser + 1 || m == kAwaited) ++dispatchedOther;
    return plat::defWindowProc(w, m, wp, lp);
}

// Gives each test a small popup whose procedure is countingProc, so a test can post to it and read
// from dispatchedOther what a wait let through.
class Pumps : public KitDesktop {
protected:
    void SetUp() override {
        KitDesktop::SetUp();
        kit_test::registerOnce("KIT_TEST_COUNTING", countingProc, 0);
        window_ = plat::createWindow(0, "KIT_TEST_COUNTING", "", plat::kStylePopup, 0, 0, 10, 10, 0, 0, 0, nullptr);
        // The count is a global and outlives the fixture, so it starts at zero for each test.
        dispatchedOther = 0;
    }
    void TearDown() override {
        // The window goes before the base fixture takes down the desktop it was made on.
        plat::destroyWindow(window_);
        KitDesktop::TearDown();
    }
    plat::WindowH window_ = 0;
};

TEST_F(Pumps, WaitEndsOnTheAwaitedMessageAndLeavesItUndispatched) {
    // Posted ahead of the awaited message, so the wait has to get past this one first.
    plat::postMessage(window_, plat::kMsgUser + 1, 0, 0);
    plat::postMessage(window_, kAwaited, 0, 0);
    const auto start = Clock::now();
    // The answer is 1 when the awaited message ended the wait and 0 when the time ran out.
    // Returning within a second of the 5000 ms allowed shows that the message ended it.
    EXPECT_EQ(WaitWithMessages(5000, kAwaited), 1);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_EQ(dispatchedOther, 1);  // the other message ran, the awaited one did not
}

// The shift puts the tick count at 0xFFFFFFEB, which is 21 ticks short of zero, so a 60 ms wait
// ends at tick 39. Compared as plain numbers, that end would already lie in the past and the wait
// would return at once; the lower bound on the time catches this.
TEST_F(Pumps, WaitAcrossTheTickWrapLastsItsTimeAndKeepsDispatching) {
    // 20 ms before the wrap, a 60 ms wait.
    plat::shiftTickCountForTest(0xFFFFFFFFu - 20 - plat::tickCount());
    plat::postMessage(window_, plat::kMsgUser + 1, 0, 0);
    // Measured on the steady clock, because the tick count is the very thing being shifted.
    const auto start = Clock::now();
    EXPECT_EQ(WaitWithMessages(60, kAwaited), 0);
    const auto took = Clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(59));  // the tick counts whole milliseconds
    EXPECT_LT(took, std::chrono::milliseconds(1000));
    EXPECT_EQ(dispatchedOther, 1);
}

TEST_F(Pumps, LatchedModifierCountsOnceThenTheKeyboardDecides) {
    latchedShift = 1;
    EXPECT_EQ(IsKeyDown(plat::kVkShift), 1);
    // The first read used up the latch and no key is held, so the second read gives 0.
    EXPECT_EQ(IsKeyDown(plat::kVkShift), 0);
    plat::testing::keyDown(plat::kVkShift);
    plat::testing::pumpUntilIdle();
    EXPECT_EQ(IsKeyDown(plat::kVkShift), 1);
    plat::testing::keyUp(plat::kVkShift);
    plat::testing::pumpUntilIdle();
    EXPECT_EQ(IsKeyDown(plat::kVkShift), 0);
}

// Each poll must take the key out of the queue whatever it answers: 'A' gives 0 but is gone
// afterwards, just as Esc is.
TEST_F(Pumps, AbortPollsTakeEscAndDropOtherInput) {
    struct Case {
        std::int32_t (*poll)();
        std::uint32_t key;
        std::int32_t aborted;
    };
    const Case cases[] = {{PollUserAbort, plat::kVkEscape, 1}, {PollUserAbort, 'A', 0},
                          {PollUserAbortQuiet, plat::kVkEscape, 1}, {PollUserAbortQuiet, 'A', 0}};
    for (const Case& c : cases) {
        plat::postMessage(window_, plat::kMsgKeyDown, c.key, 0);
        EXPECT_EQ(c.poll(), c.aborted);
        plat::Message left;
        EXPECT_FALSE(plat::peekMessage(left, 0, plat::kMsgKeyDown, plat::kMsgKeyDown, plat::kPeekRemove));
    }
    plat::postMessage(window_, plat::kMsgMouseMove, 0, 0);
    plat::postMessage(window_, plat::kMsgLButtonDown, 0, 0);
    FlushMouseMessages();
    plat::postMessage(window_, plat::kMsgKeyDown, 'A', 0);
    plat::postMessage(window_, plat::kMsgChar, 'a', 0);
    FlushKeyboardMessages();
    plat::Message left;
    // A range of 0 to 0 filters nothing, so a mouse or key message that either flush left behind
    // fails here.
    EXPECT_FALSE(plat::peekMessage(left, 0, 0, 0, plat::kPeekNoRemove));
}

// The hook's answer for a key, as the window system would call it.
plat::LResult hookKey(std::uint32_t vk, bool release = false, bool repeat = false) {
    plat::LParam flags = 1;
    // A released key was down before, so a release carries the previous-state bit as well as the
    // release bit.
    if (repeat || release) flags |= plat::kKeyPreviousStateBit;
    if (release) flags |= plat::kKeyReleaseBit;
    return KeyboardHookProc(plat::kHookAction, vk, flags);
}

// Each row sets the program's state through its globals and calls the hook directly. An answer of
// 1 swallows the key and 0 lets it through: Ctrl-S gives 1 during play but 0 while the prompt is
// open.
TEST_F(KitDesktop, HookPassesOrSwallowsByTheRules) {
    // The scan gives the shift state in its high byte; the mask leaves the key code alone, which
    // is what a hook is called with.
    const std::uint32_t less = std::uint32_t(plat::vkKeyScan('<')) & 0xFF;
    const std::uint32_t save = 'S';
    struct Case {
        const char* what;
        std::uint32_t vk;
        std::int32_t ctrl, modal, prompt, replyPending, engine, state;
        plat::LResult swallowed;
    };
    const Case cases[] = {
        {"plain s", save, 0, 0, 0, 0, 0, 0, 0},
        {"ctrl-s in the prompt types", save, 1, 0, 1, 0, 0, 0, 0},
        {"ctrl-s during play saves", save, 1, 0, 0, 0, 1, 20, 1},
        {"ctrl-s while recording", save, 1, 0, 0, 0, 1, 1, 1},
        {"ctrl-s while modal", save, 1, 1, 0, 0, 0, 0, 1},
        {"s while a station waits", save, 0, 0, 0, 1, 0, 0, 1},
        {"plain <", less, 0, 0, 0, 0, 0, 0, 0},
        {"ctrl-< while modal", less, 1, 1, 0, 0, 0, 0, 1},
        {"plain letter", 'Q', 1, 0, 0, 0, 0, 0, 0},
        {"plain Esc", plat::kVkEscape, 0, 0, 0, 0, 0, 0, 0},
        {"F5 while a station waits", plat::kVkF1 + 4, 0, 0, 0, 1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A latch stands in for a held Ctrl. It is set anew for each row, since a read clears it
        // and an unread one would carry over into the next row.
        latchedCtrl = c.ctrl;
        modalActive = c.modal;
        textPromptOpen = c.prompt;
        stationReplyPending = c.replyPending;
        engineRunning = c.engine;
        engineState = c.state;
        EXPECT_EQ(hookKey(c.vk), c.swallowed);
        EXPECT_EQ(hookKey(c.vk, true), 0);  // releases pass untouched
    }
    latchedCtrl = modalActive = textPromptOpen = stationReplyPending = 0;
    engineRunning = 0;
    engineState = 0;
}

// The hook swallows the key in every row, refused or not, so only the undo label tells whether a
// snapshot was taken. With the engine running it is taken only when editWhileRunning is set.
TEST_F(KitDesktop, SnapshotKeyRefusedWhileModalOrPlaying) {
    struct Case {
        std::int32_t modal, engine, editWhile;
        bool taken;
    };
    const Case cases[] = {{0, 0, 0, true}, {1, 0, 0, false}, {0, 1, 0, false}, {0, 1, 1, true}};
    plat::setInteractiveDialogs(false);  // whatever the undo writer has to say is answered
    for (const Case& c : cases) {
        modalActive = c.modal;
        engineRunning = c.engine;
        editWhileRunning = c.editWhile;
        // Cleared for each row, or the label from the first row's snapshot would still be there
        // when the second row expects none.
        pendingUndoLabel[0] = '\0';
        EXPECT_EQ(hookKey(plat::kVkMultiply), 1);
        EXPECT_EQ(std::strcmp(pendingUndoLabel, "_SnapShot-Session") == 0, c.taken);
    }
    modalActive = 0;
    engineRunning = 0;
    editWhileRunning = 0;
}

TEST_F(KitDesktop, AltTapFocusesTheMainWindowOncePerRemovedKey) {
    // The hook is installed here rather than called directly, because the test is about when the
    // queue calls it.
    plat::HookH hook = plat::setKeyboardHook(KeyboardHookProc, 0);
    plat::WindowH view = plat::createWindow(0, "KIT_TEST_MAIN", "", plat::kStylePopup | plat::kStyleVisible, 0, 100,
                                            100, 100, 0, 0, 0, nullptr);
    FocusView(view);
    // A peek that leaves the key does not reach the hook; the removal does.
    plat::testing::keyDown(plat::kVkMenu);
    plat::Message peeked;
    // Loops until the injected Alt shows in the queue, waiting between looks instead of spinning.
    while (!plat::peekMessage(peeked, 0, plat::kMsgKeyFirst, plat::kMsgKeyLast, plat::kPeekNoRemove)) {
        plat::waitForMessages(50);
    }
    EXPECT_EQ(altTapPending, 0);
    plat::testing::pumpUntilIdle();
    EXPECT_EQ(altTapPending, 1);
    plat::testing::keyUp(plat::kVkMenu);
    plat::testing::pumpUntilIdle();
    EXPECT_EQ(focusedView, mainHwnd);
    EXPECT_EQ(previousFocusedView, view);
    // Alt and a second key: no menu bar, the view keeps the focus.
    FocusView(view);
    plat::testing::keyDown(plat::kVkMenu);
    // Q falls between Alt's press and release, so the release no longer counts as a tap.
    plat::testing::pressKey('Q');
    plat::testing::keyUp(plat::kVkMenu);
    plat::testing::pumpUntilIdle();
    EXPECT_EQ(focusedView, view);
    plat::removeKeyboardHook(hook);
    plat::destroyWindow(view);
}

// What a shortcut's key message sees of Ctrl: the keys typed all before the
// loop takes any (a press and release quicker than the message is handled).
std::int32_t ctrlAtS = -1;
// Notes Ctrl's state at the press of S and passes every key on. ctrlAtS stays -1 if that press
// never arrives, which matches no row.
plat::LResult recordCtrlAtS(int, plat::WParam vk, plat::LParam flags) {
    if (vk == 'S' && (flags & plat::kKeyReleaseBit) == 0) ctrlAtS = IsKeyDownAtMessage(plat::kVkControl);
    return 0;
}

// Each row types all its keys before the loop runs. In the first row Ctrl is already up when S is
// handled, yet the answer must be 1; in the last it is already down, yet the answer must be 0.
TEST_F(KitDesktop, ShortcutKeysSeeTheModifiersAsOfTheirOwnMessage) {
    struct Case {
        const char* what;
        void (*type)();
        std::int32_t ctrl;
    };
    const Case cases[] = {
        {"Ctrl released before S is taken out",
         [] {
             plat::testing::keyDown(plat::kVkControl);
             plat::testing::pressKey('S');
             plat::testing::keyUp(plat::kVkControl);
         },
         1},
        {"Ctrl released before S was typed",
         [] {
             plat::testing::keyDown(plat::kVkControl);
             plat::testing::keyUp(plat::kVkControl);
             plat::testing::pressKey('S');
         },
         0},
        {"Ctrl pressed after S was typed",
         [] {
             plat::testing::pressKey('S');
             plat::testing::keyDown(plat::kVkControl);
         },
         0},
    };
    plat::HookH hook = plat::setKeyboardHook(recordCtrlAtS, 0);
    plat::WindowH view = plat::createWindow(0, "KIT_TEST_MAIN", "", plat::kStylePopup | plat::kStyleVisible, 0, 100,
                                            100, 100, 0, 0, 0, nullptr);
    FocusView(view);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ctrlAtS = -1;
        c.type();
        plat::testing::pumpUntilIdle();
        EXPECT_EQ(ctrlAtS, c.ctrl);
        // The last row leaves Ctrl down, and the latch check after the loop needs it up for its
        // second read to give 0.
        plat::testing::keyUp(plat::kVkControl);
        plat::testing::pumpUntilIdle();
    }
    // A latch still counts once.
    latchedCtrl = 1;
    EXPECT_EQ(IsKeyDownAtMessage(plat::kVkControl), 1);
    EXPECT_EQ(IsKeyDownAtMessage(plat::kVkControl), 0);
    plat::removeKeyboardHook(hook);
    plat::destroyWindow(view);
}

}  // namespace
