// The time entry popup driven as a user drives it: clicks and keys given
// before it opens reach it once its loop runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/popup_painting.h"
#include "platform/testing/testing.h"
#include "platform/ui/cursor.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window_class.h"
#include "sync/time_formats.h"
#include "tests/app/kit_fixture.h"
#include "tests/support/prompt_typist.h"

namespace {

constexpr std::int32_t kAtX = 200, kAtY = 200;


// The popup opened without its loop; messages are given to it as its loop
// would hand them on.
class SmptePopup : public kit_test::KitDesktop {
protected:
    // The rate code, field locks and entry flags are globals that outlive a test, so each test
    // starts from rate code 1 with no field locked. The base desktop is set up first.
    void SetUp() override {
        KitDesktop::SetUp();
        plat::setInteractiveDialogs(false);
        // The result is kept because TearDown unregisters the class only when this fixture was the
        // one to register it.
        ownClass_ = kit_test::registerOnce("ZUNVORKEL_USERINPUTSMPTE", SmpteEntryWndProc, plat::kClassOwnDc);
        StoreFrameRateCode(1);
        for (std::int32_t& lock : smpteFieldLocked) lock = 0;
        smpteAutoEdit = 0;
        smpteSubframesLockFixed = 0;
    }
    // The popup goes before its window class does. The close also runs where a test has already
    // closed the popup or never opened it.
    void TearDown() override {
        CloseSmpteEntryWindow();
        StoreFrameRateCode(1);
        SetSmpteStartOffset(SmpteOffset{});
        if (ownClass_) plat::unregisterClass("ZUNVORKEL_USERINPUTSMPTE", 0);
        KitDesktop::TearDown();
    }
    // A point of a field in client coordinates: column 0-4, and where in it.
    static plat::LParam field(std::int32_t f, bool right, bool upper) {
        // Fields stand 62 pixels apart from x = 10. The upper right of field 3 is x = 10 + 186 +
        // 46 = 242 and y = title bar height + 20.
        const std::int32_t left = 10 + f * 62, top = kit::titleBarHeight() + 10;
        return plat::LParam(plat::makeLong(std::uint16_t(left + (right ? 46 : 15)), std::uint16_t(top + (upper ? 10 : 30))));
    }
    // A click as the user gives it: a right-half click is a short one.
    // Typing into a field ends it at the second digit and opens the next
    // field's entry, which Esc leaves.
    void click(plat::LParam at, const char* typing = nullptr) {
        // The typing is armed before the press, because the field's entry opens while the press is
        // being handled.
        if (typing != nullptr) typist_.typeEach({typing}, plat::kVkEscape);
        // The release is queued before the press is sent, so it is already waiting while the press
        // is handled. A press with no release queued turns into a drag, as the drag test shows.
        plat::postMessage(smpteEntryWindow, plat::kMsgLButtonUp, 0, at);
        plat::sendMessage(smpteEntryWindow, plat::kMsgLButtonDown, 0, at);
        plat::testing::pumpUntilIdle();
    }
    bool ownClass_ = false;
    test_support::PromptTypist typist_;
};

// The arguments run from hours down to frames, while the struct is filled from the smallest unit
// up.
SmpteTime time(std::uint32_t h, std::uint32_t m, std::uint32_t s, std::uint32_t f) { return SmpteTime{0, 0, f, s, m, h}; }

TEST_F(SmptePopup, ClicksStepAndWrapAndTypedValuesKeepTheirField) {
    struct Case {
        const char* what;
        FrameRateCode code;
        SmpteTime start;
        plat::LParam at;
        const char* typed;
        SmpteTime end;
    };
    // A click steps one field and carries nothing into its neighbour: frames 29 becomes 0 with
    // seconds still 0, and seconds 0 becomes 59 with minutes still 0. The typed 99 is held to 29
    // at rate code 1. At rate code 4, typing minute 05 at second 0 moves frames from 0 to 2, and a
    // step down from 2 skips 1 and 0 to reach 29.
    const Case cases[] = {
        {"upper right of frames at 29 wraps to 0", 1, time(0, 0, 0, 29), field(3, true, true), nullptr, time(0, 0, 0, 0)},
        {"lower right of seconds at 0 wraps to 59", 1, time(0, 0, 0, 3), field(2, true, false), nullptr, time(0, 0, 59, 3)},
        {"typed frames past the rate stop at its last", 1, time(1, 0, 0, 0), field(3, false, false), "99",
         time(1, 0, 0, 29)},
        {"drop frame keeps labels 00 and 01 out of minute 5", 4, time(0, 4, 0, 0), field(1, false, false), "05",
         time(0, 5, 0, 2)},
        {"a step down from 2 there goes to 29", 4, time(0, 5, 0, 2), field(3, true, false), nullptr, time(0, 5, 0, 29)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoreFrameRateCode(c.code);
        // The popup edits this global in place, so the start value goes in before it opens and the
        // result is read from it after it closes.
        smpteEntry = c.start;
        ASSERT_EQ(OpenSmpteEntryWindow(mainHwnd, kAtX, kAtY), 0);
        click(c.at, c.typed);
        plat::sendMessage(smpteEntryWindow, plat::kMsgKeyDown, plat::kVkReturn, 0);
        // The answer is 0 once accepted, 1 once cancelled and -1 while the popup is still open.
        EXPECT_EQ(SmpteEntryAnswer(), 0);
        CloseSmpteEntryWindow();
        const SmpteTime& e = smpteEntry;
        EXPECT_EQ(std::vector<std::uint32_t>({e.hours, e.minutes, e.seconds, e.frames}),
                  std::vector<std::uint32_t>({c.end.hours, c.end.minutes, c.end.seconds, c.end.frames}));
    }
    // A locked field takes no clicks; Esc cancels; a second popup is refused.
    smpteEntry = time(0, 0, 0, 5);
    smpteFieldLocked[3] = 1;
    ASSERT_EQ(OpenSmpteEntryWindow(mainHwnd, kAtX, kAtY), 0);
    // The first popup must still be open here. The call then returns 1 without waiting for any
    // key.
    EXPECT_EQ(RunSmpteEntryWindow(mainHwnd, kAtX, kAtY), 1);
    // Unlocked, this click would step frames from 5 to 6, so the 5 at the end shows that the lock
    // held.
    click(field(3, true, true));
    plat::sendMessage(smpteEntryWindow, plat::kMsgKeyDown, plat::kVkEscape, 0);
    EXPECT_EQ(SmpteEntryAnswer(), 1);
    EXPECT_EQ(smpteEntry.frames, 5u);
}

TEST_F(SmptePopup, TheSecondTypedDigitEndsTheFieldAndMovesOnLikeTab) {
    struct Case {
        const char* what;
        bool subframesLocked;
        std::int32_t field;
        std::vector<std::string> typed;  // one chunk per field entry
        std::uint32_t endKey;            // after the typing; 0 none
        std::int32_t answer;   // of the popup before any Return to it; -1 still open
        SmpteTime end;
    };
    // In the first case "12" fills minutes and "34" seconds, then Esc leaves the frames entry at 4
    // with the popup still open. In the second, subframes are locked, so frames is the last
    // editable field: its second digit accepts the popup and no end key is needed.
    const Case cases[] = {
        {"two digits per field fill minutes, then seconds", false, 1, {"12", "34"}, plat::kVkEscape, -1, time(1, 12, 34, 4)},
        {"the last editable field's second digit accepts the popup", true, 3, {"07"}, 0, 0, time(1, 2, 3, 7)},
        {"one digit and Enter store that digit", false, 2, {"5"}, plat::kVkReturn, -1, time(1, 2, 5, 4)},
        {"Enter on the untouched field keeps its value", false, 2, {""}, plat::kVkReturn, -1, time(1, 2, 3, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Four different values, so a digit that lands in the wrong field shows up.
        smpteEntry = time(1, 2, 3, 4);
        // Written in both directions, since a lock left by one case would carry over to the next.
        smpteFieldLocked[4] = c.subframesLocked ? 1 : 0;
        ASSERT_EQ(OpenSmpteEntryWindow(mainHwnd, kAtX, kAtY), 0);
        typist_.typeEach(c.typed, c.endKey);
        click(field(c.field, false, false));
        EXPECT_EQ(SmpteEntryAnswer(), c.answer);
        // An answer of -1 means that only the field's entry has ended, so the popup itself still
        // needs its Return.
        if (c.answer < 0) plat::sendMessage(smpteEntryWindow, plat::kMsgKeyDown, plat::kVkReturn, 0);
        EXPECT_EQ(SmpteEntryAnswer(), 0);
        CloseSmpteEntryWindow();
        const SmpteTime& e = smpteEntry;
        EXPECT_EQ(std::vector<std::uint32_t>({e.hours, e.minutes, e.seconds, e.frames}),
                  std::vector<std::uint32_t>({c.end.hours, c.end.minutes, c.end.seconds, c.end.frames}));
    }
}

TEST_F(SmptePopup, ADragUpStopsAtTheLastValueAndReleasesThePointer) {
    smpteEntry = time(0, 0, 0, 28);
    ASSERT_EQ(OpenSmpteEntryWindow(mainHwnd, kAtX, kAtY), 0);
    // Held past 200 ms the press becomes a drag from the field's right edge.
    plat::sendMessage(smpteEntryWindow, plat::kMsgLButtonDown, 0, field(3, true, true));
    plat::Point anchor{};
    plat::getCursorPos(anchor);
    plat::Rect clip{};
    plat::getClipCursor(clip);
    // The pointer is confined to a column one pixel wide, so a drag can move only up and down.
    EXPECT_EQ(clip.right - clip.left, 1);
    // Three pulls of 20 pixels from 28 ask for far more than one step. A drag stops at 29, where a
    // click would wrap to 0.
    for (std::int32_t step = 0; step < 3; ++step) {
        plat::setCursorPos(anchor.x, anchor.y - 20);
        PollSmpteFieldDrag();
        plat::testing::pumpUntilIdle();
    }
    EXPECT_EQ(smpteEntry.frames, 29u);
    plat::sendMessage(smpteEntryWindow, plat::kMsgLButtonUp, 0, 0);
    plat::getClipCursor(clip);
    EXPECT_GT(clip.right - clip.left, 1);
    // Down again: the distance below the anchor lowers the value.
    plat::sendMessage(smpteEntryWindow, plat::kMsgLButtonDown, 0, field(3, true, true));
    // The anchor is read again because the second press starts a new drag, from the value 29.
    plat::getCursorPos(anchor);
    plat::setCursorPos(anchor.x, anchor.y + 12);
    PollSmpteFieldDrag();
    plat::testing::pumpUntilIdle();
    // Twelve pixels down take 29 to 23, which is two pixels to a step.
    EXPECT_EQ(smpteEntry.frames, 23u);
    // The right button ends the drag with the default value.
    plat::sendMessage(smpteEntryWindow, plat::kMsgRButtonDown, 0, 0);
    // The result is 0, neither the dragged 23 nor the 29 from before the press.
    EXPECT_EQ(smpteEntry.frames, 0u);
}

TEST_F(SmptePopup, DropFrameStartOffsetsMustLieOnTenMinutes) {
    StoreFrameRateCode(4);
    // Empties the recorded requests, so that the counts below cover this test's checks alone.
    plat::takeDialogRequests();
    EXPECT_EQ(CheckDropFrameStartOffset(time(0, 10, 0, 0)), 0);
    EXPECT_TRUE(plat::takeDialogRequests().empty());
    EXPECT_EQ(CheckDropFrameStartOffset(time(0, 5, 0, 0)), 1);
    const auto asked = plat::takeDialogRequests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text,
              "For Proper Operation,\nSmpte/Mtc Start Offset Must Be Set On An Even\n10 Min Boundary When Using Drop "
              "Frame!");
    StoreFrameRateCode(1);
    // The same five minutes pass at rate code 1, so the ten minute rule depends on the rate.
    EXPECT_EQ(CheckDropFrameStartOffset(time(0, 5, 0, 0)), 0);
}

}  // namespace

#include <thread>

namespace {

// Answers the popups that open, one key each, from another thread as a user
// would: the popup's loop hands on only its own window's messages.
class PopupAnswers {
public:
    explicit PopupAnswers(std::vector<std::uint32_t> keys) : keys_(std::move(keys)), thread_([this] { run(); }) {}
    // Leaving the scope waits for the thread, so no key is posted after the test has moved on.
    ~PopupAnswers() { thread_.join(); }
    // The thread works on this very object through the captured pointer, so the object can't be
    // copied.
    PopupAnswers(const PopupAnswers&) = delete;
    PopupAnswers& operator=(const PopupAnswers&) = delete;

private:
    // For each key, polls until a popup window other than the last one answered exists, then posts
    // the key to it. Without the comparison one popup could get two keys. The search gives up
    // after a fixed number of tries, so the join in the destructor ends even if no further popup
    // opens.
    void run() {
        plat::WindowH last = 0;
        for (std::uint32_t key : keys_) {
            plat::WindowH w = 0;
            for (std::int32_t tries = 0; tries < 2000000 && (w == 0 || w == last); ++tries) {
                w = plat::testing::findWindow("ZUNVORKEL_USERINPUTSMPTE", "");
                std::this_thread::yield();
            }
            if (w == 0 || w == last) return;
            last = w;
            plat::postMessage(w, plat::kMsgKeyDown, key, 0);
        }
    }
    // Must stay declared before thread_: members are initialised in this order, and run() reads
    // the keys as soon as the thread starts.
    std::vector<std::uint32_t> keys_;
    std::thread thread_;
};

TEST_F(SmptePopup, ARefusedDropFrameOffsetOpensThePopupAgain) {
    StoreFrameRateCode(4);
    SetTimeDisplayMode(kDisplayTime);
    SetSmpteStartOffset(SmpteOffset{0, 0, 0, 5, 0});
    plat::takeDialogRequests();
    {
        // The thread has to exist before the call below, which does not return until its popups
        // are answered. Return offers 0:05, which is refused with one message. Esc then cancels
        // the second popup, leaving both offset and display mode as they were.
        PopupAnswers answers({plat::kVkReturn, plat::kVkEscape});
        AskSmpteStartOffset();
    }
    const auto asked = plat::takeDialogRequests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].text.find("10 Min Boundary When Using Drop Frame!"), std::string::npos);
    EXPECT_EQ(smpteStartOffset.minutes, 5);
    EXPECT_EQ(timeDisplayMode, kDisplayTime);
    EXPECT_EQ(smpteFieldLocked[4], 0) << "the subframes lock is given back";

    SetSmpteStartOffset(SmpteOffset{0, 0, 0, 10, 0});
    {
        // Ten minutes is accepted at the first Return, so one key is enough and the display
        // switches to SMPTE.
        PopupAnswers answers({plat::kVkReturn});
        AskSmpteStartOffset();
    }
    EXPECT_TRUE(plat::takeDialogRequests().empty());
    EXPECT_EQ(smpteStartOffset.minutes, 10);
    EXPECT_EQ(timeDisplayMode, kDisplaySmpte);
    // TearDown restores the offset and rate but not the display mode, so the test puts it back.
    SetTimeDisplayMode(kDisplayTime);
}

}  // namespace
