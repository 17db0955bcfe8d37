// The session format setters: rate changes rescale the session and move the
// menu checks, equal values change nothing, and the custom rate is bounded.
#include "mt_edit_fixture.h"

#include "app/main_menu.h"
#include "engine/build_mix.h"
#include "app/preferences.h"
#include "mixer/automation.h"
#include "mixer/mixer_params.h"
#include "platform/ui/menu.h"
#include "tests/session/prompt_typist.h"

namespace {

// Drives the setters for rate, bit depth and dither, and the custom-rate prompt, and compares the
// session globals with the check marks in the main menu. The menu is loaded once and, like the
// settings, outlives a test, so tests put the usual values back when they finish. Menu commands
// are looked up by id, and this helper reads the check state of one of them.
bool checked(std::uint32_t id) {
    return (plat::getMenuState(mainMenu, id, plat::kMenuByCommand) & plat::kMenuChecked) != 0;
}

class SessionFormat : public MtEditTest {
protected:
    void SetUp() override {
        MtEditTest::SetUp();
        // Loaded only when no earlier test has done so, because the handle is a global that stays.
        if (mainMenu == 0) mainMenu = LoadMainMenu();
    }
};

TEST_F(SessionFormat, EqualValuesChangeNothingAndLeaveTheSessionUnmodified) {
    // Brings all three settings to the values that the cases then set a second time; only that
    // second call may not mark the session modified.
    SetSessionSampleRate(48000, 0, 0);
    SetSessionBitDepth(24, 0);
    SetDitherType(2);
    struct Case {
        const char* what;
        void (*set)();
    };
    const Case cases[] = {
        {"rate", [] { SetSessionSampleRate(48000, 1, 1); }},
        {"bits", [] { SetSessionBitDepth(24, 1); }},
        {"dither", [] { SetDitherType(2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sessionModified = 0;
        c.set();
        EXPECT_EQ(sessionModified, 0);
        EXPECT_TRUE(checked(40077));
        EXPECT_TRUE(checked(40068));
        EXPECT_TRUE(checked(40178));
    }
    SetSessionSampleRate(44100, 0, 0);
    SetSessionBitDepth(16, 0);
    SetDitherType(0);
}

TEST_F(SessionFormat, DoublingTheRateDoublesEveryPosition) {
    ASSERT_EQ(add(2, 1000, region(0, 44100)), 0);
    ASSERT_EQ(AppendAutomationEntry(0, 2, 5000, 0, kInParamFader, 200, 0, 400, 1), 0);
    sessionModified = 0;
    SetSessionSampleRate(88200, 1, 1);
    // The entry covered 1000 to 1000 + 44100 = 45100, and both ends double, so its length grows
    // along with its position.
    EXPECT_EQ(spans(2), (std::vector<Span>{{2000, 90200}}));
    EXPECT_EQ(automationLists[0][2].entries[0].position, 10000u);
    EXPECT_EQ(sessionModified, 1);
    EXPECT_EQ(buildMixRate, 88200);
    EXPECT_EQ(engineSampleRate, 88200);
    EXPECT_TRUE(checked(40079));
    EXPECT_FALSE(checked(40074));
    // A rate of 0 is raised to the lowest rate instead of being stored, since later rescales
    // divide by the old rate.
    SetSessionSampleRate(0, 0, 0);
    EXPECT_EQ(sessionSampleRate, kLowestSessionRate) << "no rate of 0 ever divides a rescale";
    SetSessionSampleRate(44100, 0, 0);
}

class CustomRatePrompt : public kit_test::KitDesktop {
protected:
    void SetUp() override {
        KitDesktop::SetUp();
        if (mainMenu == 0) mainMenu = LoadMainMenu();
        sessionSampleRate = 44100;
    }
    void TearDown() override {
        sessionSampleRate = 44100;
        KitDesktop::TearDown();
    }
};

TEST_F(CustomRatePrompt, TypedRatesAreBoundedAndTheCustomItemFollows) {
    struct Case {
        const char* typed;
        std::uint32_t rate;
        std::uint32_t checkedItem;
    };
    // Typed numbers are held between 3000 and 400000, and an empty answer ends at the lower bound
    // like a number that is too small. 44100 has its own menu item, so that one is checked and not
    // the custom item, though the custom item's text still shows the rate.
    const Case cases[] = {
        {"2000", 3000, 40081}, {"500000", 400000, 40081}, {"", 3000, 40081},
        {"50000", 50000, 40081}, {"44100", 44100, 40074},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        prompt_typist::answer({c.typed, plat::kVkReturn}, [] { AskCustomSampleRate(); });
        EXPECT_EQ(sessionSampleRate, c.rate);
        EXPECT_TRUE(checked(c.checkedItem));
        EXPECT_EQ(checked(40081), c.checkedItem == 40081);
        EXPECT_EQ(plat::getMenuText(mainMenu, 40081, plat::kMenuByCommand), "Custom = " + std::to_string(c.rate));
    }
    // Esc keeps the rate.
    prompt_typist::answer({"9000", plat::kVkEscape}, [] { AskCustomSampleRate(); });
    EXPECT_EQ(sessionSampleRate, 44100u);
}

}  // namespace
