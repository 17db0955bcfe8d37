// The text prompt typed into as a user would, the notice's waits, and what
// the progress window shows for a run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "kit_fixture.h"
#include "tests/support/prompt_typist.h"
#include "platform/gfx/surface.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"

namespace {

using kit_test::KitDesktop;

struct Typing {
    std::string text;
    std::uint32_t endKey = 0;  // 0: click the title's Ok
    bool clickElsewhere = false;
};

// Runs once the prompt's field has the focus: the prompt's loop takes the
// keys, so they are injected from a posted message the loop dispatches.
constexpr std::uint32_t kTypeNow = plat::kMsgUser + 9;
Typing* pendingTyping = nullptr;

plat::LResult typingProc(plat::WindowH w, std::uint32_t m, plat::WParam wp, plat::LParam lp) {
    if (m == kTypeNow && pendingTyping != nullptr) {
        Typing& t = *pendingTyping;
        plat::testing::typeText(t.text);
        if (t.clickElsewhere) {
            plat::testing::clickAt(plat::Point{600, 20});  // on the main window
        } else if (t.endKey != 0) {
            plat::testing::pressKey(t.endKey);
        } else {
            plat::Rect r;
            plat::getWindowRect(promptHwnd, r);
            plat::Rect c;
            plat::getClientRect(promptHwnd, c);
            plat::Point ok{c.right - 20 - 14, 10};
            plat::clientToScreen(promptHwnd, ok);
            plat::testing::clickAt(ok);
        }
    }
    return plat::defWindowProc(w, m, wp, lp);
}

std::int32_t prompt(Typing typing, const char* initial, std::int32_t maxLength, std::int32_t numbersOnly) {
    kit_test::registerOnce("KIT_TEST_TYPIST", typingProc, 0);
    plat::WindowH typist = plat::createWindow(0, "KIT_TEST_TYPIST", "", plat::kStylePopup, 0, 0, 1, 1, 0, 0, 0,
                                              nullptr);
    pendingTyping = &typing;
    plat::postMessage(typist, kTypeNow, 0, 0);
    std::strcpy(textBuffer, initial);
    std::strcpy(noticeTitle, "Track Name");
    std::strcpy(noticeText, "Type A Name");
    const plat::Rect at{300, 300, 560, 380};
    const std::int32_t result = PromptForText(&at, mainHwnd, maxLength, numbersOnly);
    pendingTyping = nullptr;
    plat::destroyWindow(typist);
    return result;
}

TEST_F(KitDesktop, PromptEndsByKeyButtonOrPressElsewhere) {
    struct Case {
        const char* what;
        Typing typing;
        const char* initial;
        std::int32_t maxLength, numbersOnly;
        std::int32_t result;
        const char* buffer;
    };
    const Case cases[] = {
        {"numbers only ignores letters", {"4a2b", plat::kVkReturn}, "17", 7, 1, 0, "42"},
        {"Tab goes on to the next value", {"Drums", plat::kVkTab}, "", 47, 0, 2, "Drums"},
        {"Esc keeps the caller's text", {"xyz", plat::kVkEscape}, "Keep", 47, 0, 1, "Keep"},
        {"the title's Ok accepts", {"Bass", 0}, "", 47, 0, 0, "Bass"},
        {"a press elsewhere cancels", {"Gtr", 0, true}, "Old", 47, 0, 1, "Old"},
        {"the text is cut to its length", {"abcdef", plat::kVkReturn}, "", 3, 0, 0, "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(prompt(c.typing, c.initial, c.maxLength, c.numbersOnly), c.result);
        EXPECT_STREQ(textBuffer, c.buffer);
        EXPECT_EQ(promptHwnd, 0u);
        EXPECT_EQ(promptEditHwnd, 0u);
        EXPECT_EQ(textPromptOpen, 0);
    }
}

// A prompt too narrow for its title grows so the title ends left of the Ok
// and close buttons; one wide enough keeps the width asked for.
TEST_F(KitDesktop, APromptsTitleEndsLeftOfItsButtons) {
    using test_support::PromptTypist;
    struct Case {
        const char* title;
        std::int32_t width;
        bool keepsWidth;
    } cases[] = {
        {"Set Custom SampleRate...", 240, false},
        {"Set Slave Sync Latency Adjust Samples...", 360, false},
        {"Re-Name Locate...", 400, true},
    };
    PromptTypist typist;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        typist.answerNext("");
        std::strcpy(textBuffer, "");
        EXPECT_EQ(PromptAtMouse(c.title, "", c.width, 80, 5, 0), 1);
        EXPECT_GE(PromptTypist::titleRoom(), 0);
        EXPECT_GE(PromptTypist::promptWidth(), c.width);
        if (c.keepsWidth) {
            EXPECT_EQ(PromptTypist::promptWidth(), c.width);
        }
    }
}

// A hint that wraps to more lines than the prompt's height holds makes the
// prompt taller, so no line hides under the field; one that fits keeps the height.
TEST_F(KitDesktop, APromptsHintEndsAboveItsField) {
    using test_support::PromptTypist;
    struct Case {
        const char* title;
        const char* hint;
        std::int32_t height;
        bool keepsHeight;
    } cases[] = {
        {"Enter Time Signature", "(4/4, 7/8, etc)\n[1-16 Numerator] / [2, 4, 8, 16 Denominator]", 100, false},
        {"Enter Tempo", "(Beats Per Minute)\n(20.000 - 350.000)", 100, true},
        {"Re-Name Locate...", "", 80, true},
    };
    PromptTypist typist;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        typist.answerNext("");
        std::strcpy(textBuffer, "");
        EXPECT_EQ(PromptAtMouse(c.title, c.hint, 360, c.height, 5, 0), 1);
        EXPECT_GE(PromptTypist::hintRoom(), 0);
        EXPECT_GE(PromptTypist::promptHeight(), c.height);
        if (c.keepsHeight) {
            EXPECT_EQ(PromptTypist::promptHeight(), c.height);
        }
    }
}

TEST_F(KitDesktop, NoticeWaitsEndOnTimeOrOnTheirMessage) {
    using Clock = std::chrono::steady_clock;
    std::strcpy(noticeText, "Build Mix Complete");
    const auto start = Clock::now();
    plat::postMessage(mainHwnd, plat::kMsgLButtonDown, 0, 0);
    ShowNoticePopup(-1, -1, 300, 100, 5000, plat::kMsgLButtonDown);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2000));
    EXPECT_EQ(noticeHwnd, 0u);

    const auto timed = Clock::now();
    ShowNoticePopup(-1, -1, 200, 64, 50, -1);
    EXPECT_GE(Clock::now() - timed, std::chrono::milliseconds(50));
    EXPECT_EQ(noticeHwnd, 0u);

    ShowNoticePopup(-1, -1, 300, 64, -1, -1);
    const plat::WindowH first = noticeHwnd;
    ASSERT_NE(first, 0u);
    plat::Rect r;
    plat::getWindowRect(first, r);
    EXPECT_EQ(r, (plat::Rect{490, 480, 790, 544}));  // centred, outer size as given
    ShowNoticePopup(-1, -1, 300, 64, -1, -1);
    EXPECT_FALSE(plat::isWindow(first));
    CloseNoticePopup();
    EXPECT_EQ(noticeHwnd, 0u);
}

// Pixels of the bar's row that the bar colours, from its left end.
std::int32_t barPixels() {
    auto surface = plat::windowSurface(progressHwnd);
    std::int32_t n = 0;
    while (n < 300 && plat::colorFromPixel(surface->row(72)[10 + n]) == plat::rgb(40, 200, 60)) ++n;
    return n;
}

TEST_F(KitDesktop, ProgressShowsPercentBarAndMainTitle) {
    ASSERT_EQ(CreateProgressBar(), 0);
    ShowProgressBar(0, 1000);
    struct Case {
        std::uint32_t value;
        const char* digits;
        std::int32_t bar;
    };
    const Case cases[] = {{0, "00", 0},    {500, "50", 128},   {999, "99", 254},
                          {1000, "100", 257}, {4000, "100", 257}, {250, "25", 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        UpdateProgressBar(c.value);
        EXPECT_STREQ(progressPercentText, c.digits);
        EXPECT_EQ(barPixels(), c.bar);
        EXPECT_EQ(plat::testing::windowText(mainHwnd), std::string("Zun BuildMix - ") + c.digits + "%");
    }
    // A run of no length survives and reads as done once it moves.
    ShowProgressBar(700, 700);
    EXPECT_STREQ(progressPercentText, "00");
    UpdateProgressBar(701);
    EXPECT_STREQ(progressPercentText, "100");
    HideProgressBar();
    EXPECT_FALSE(plat::isWindowVisible(progressHwnd));
    EXPECT_EQ(plat::testing::windowText(mainHwnd), "ZunVorkel");
}

}  // namespace
