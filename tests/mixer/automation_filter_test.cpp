// The type filter, the default slopes and their prompt, and offset mode's
// arithmetic on the engine values, the static mix and the entries.
#include <gtest/gtest.h>

#include "app/interface_kit.h"
#include "platform/ui/menu_track.h"
#include "shared/fx_call_block.h"
#include "plugins/fx_modules.h"
#include "tests/mixer/automation_fixture.h"
#include "tests/app/kit_fixture.h"
#include "tests/support/prompt_typist.h"

namespace {

using AutomationFilter = AutomationFixture;
using P = AutomationFixture::Point;

// Checks how slopes convert between milliseconds and samples, how the type filter picks its
// parameter and channel kind, and how offsets are added to mixer values and entries. The tests set
// the mixer's globals directly, call a command and read the globals or the list back. Answers to a
// prompt or popup menu are queued before the call that opens it. Flags that AutomationFixture does
// not reset, such as automationOffsetMode, are put back by the test that turns them on.
constexpr std::int32_t kFader = 106, kPan = 104;

TEST_F(AutomationFilter, SlopesShowAndTakeMillisecondsAtTheSessionRate) {
    sessionSampleRate = 48000;
    // 1000 samples last 20.83 ms at this rate, and the fraction is dropped.
    EXPECT_EQ(SlopeSamplesToMs(1000), 20u);
    struct Case {
        std::uint32_t ms;
        std::int32_t samples;
    } cases[] = {{20, 961}, {0, 1}, {1, 49}, {20833, 999985}, {30000, 999999}, {0xFFFFFFFF, 999999}};
    // The result is ms x 48 + 1, held at 999999: 20 gives 961 and 20833 gives 999985, while 30000
    // would give 1440001 and meets the limit.
    for (const Case& c : cases) EXPECT_EQ(SlopeMsToSamples(c.ms), c.samples) << c.ms;
}

// The prompt's window class and a main window to own it, as start-up makes them.
class AutomationPrompt : public AutomationFixture {
protected:
    // The mixer has to be up before the prompt windows are made; TearDown takes them down in the
    // reverse order.
    void SetUp() override {
        AutomationFixture::SetUp();
        prompts_ = std::make_unique<kit_test::PromptWindows>("AUTOMATION_PROMPT_MAIN");
    }
    void TearDown() override {
        prompts_.reset();
        AutomationFixture::TearDown();
    }
    std::unique_ptr<kit_test::PromptWindows> prompts_;
};

TEST_F(AutomationPrompt, TheDefaultSlopePromptShowsItsRangeAndReadsTypedMilliseconds) {
    sessionSampleRate = 48000;
    test_support::PromptTypist typist;
    struct Case {
        const char* typed;
        std::int32_t which, slope;
    } cases[] = {{"20", 1, 961}, {"abc", 1, 1}, {"", 1, 1}, {"5", 0, 241}, {"30000", 2, 999999}};
    // The rows share the three slopes, so the fader slope is already 1 from "abc" when the empty
    // answer is given.
    for (const Case& c : cases) {
        typist.answerNext(c.typed);
        SetDefaultAutomationSlope(c.which);
        const std::int32_t now = c.which == 0 ? defaultMuteSlope : c.which == 1 ? defaultFaderSlope : defaultPanSlope;
        EXPECT_EQ(now, c.slope) << c.typed;
        // The upper figure follows from the sample limit: 999999 / 48 = 20833.3, shown as 20833.
        EXPECT_STREQ(noticeText, "(0 - 20833 ms)") << c.typed;
    }
    EXPECT_STREQ(noticeTitle, "Set Default Pan Slope Milliseconds...");
    typist.answerNext("");
    EXPECT_EQ(AskAutomationSlope(1000), -1) << "cancelled";
    typist.answerNext("2");
    // 2 ms come back as 2 x 48 + 1 = 97 samples.
    EXPECT_EQ(AskAutomationSlope(1000), 97);
}

TEST_F(AutomationFilter, SwitchingTheFilterOnAdoptsTheHotRowsLastEntry) {
    hotTrack.hotRow = 3;
    mtCursor.cursor = 5000;
    ToggleAutomationTypeFilter(0);
    EXPECT_EQ(automationTypeFilter, 1);
    EXPECT_EQ(automationFilterType[0], -1) << "nothing applied on the hot row";
    EXPECT_EQ(automationFilterType[1], -1);
    ToggleAutomationTypeFilter(0);
    EXPECT_EQ(automationTypeFilter, 0);

    // With the cursor at 5000, the pan entry at 9000 is too late and the fader entry at 2000 is
    // nearer than the pan at 1000.
    Put(3, {Entry(1000, kPan, 30), Entry(2000, kFader, 200), Entry(9000, kPan, 1)});
    ToggleAutomationTypeFilter(1);
    EXPECT_EQ(automationFilterType[0], kFader) << "the last entry at or before the cursor";
    EXPECT_EQ(automationFilterType[1], kChannelInput);
    EXPECT_EQ(automationFilterType[2], -1);
    ToggleAutomationTypeFilter(1);
    for (std::int32_t w : automationFilterType) EXPECT_EQ(w, -1);
    automationMode = 0;
    ToggleAutomationTypeFilter(1);
    EXPECT_EQ(automationTypeFilter, 0) << "nothing without Automation Mode";
}

TEST_F(AutomationFilter, ChoosingATypeFromTheMenuSwitchesAutomationModeAndWritingOn) {
    automationMode = automationWrite = 0;
    hotTrack.hotRow = 60;
    // The queued choice ends up as parameter 36 with the output kind, matching hot row 60.
    plat::queuePopupChoice(10436);
    ShowAutomationTypeMenu();
    EXPECT_EQ(automationMode, 1);
    EXPECT_EQ(automationWrite, 1);
    EXPECT_EQ(fxCallBlock.automationWrite, 1);
    EXPECT_EQ(automationTypeFilter, 1);
    EXPECT_EQ(automationFilterType[0], 36);
    EXPECT_EQ(automationFilterType[1], kChannelOutput);
    plat::queuePopupChoice(10000);
    ShowAutomationTypeMenu();
    EXPECT_EQ(automationTypeFilter, 0) << "All Data Types switches it off";
    automationWrite = 0;
    fxCallBlock.automationWrite = 0;
}

TEST_F(AutomationFilter, LeavingRelativeOffsetModeWritesTheOffsetIntoEntriesAndTheStaticMix) {
    struct Case {
        const char* what;
        std::uint32_t begin, end;
        std::int32_t discard;
        std::vector<P> after;
        std::int32_t staticFader;
    } cases[] = {
        {"nothing marked", 0, 0, 0, {{10000, kFader, 396}, {60000, kFader, 400}, {70000, kPan, 20}}, 326},
        {"marked", 48000, 96000, 0, {{10000, kFader, 390}, {60000, kFader, 400}, {70000, kPan, 20}}, 320},
        {"thrown away", 0, 0, 1, {{10000, kFader, 390}, {60000, kFader, 397}, {70000, kPan, 20}}, 320},
    };
    for (const Case& c : cases) {
        Put(0, {Entry(10000, kFader, 390), Entry(60000, kFader, 397), Entry(70000, kPan, 20)});
        SetBoth(0, kFader, 320);
        // Offsets count from the parameter's default, so 326 against 320 means +6: 390 becomes
        // 396, and 397 would become 403 but stops at 400. With a mark, just the entry inside it
        // moves and the static value stays.
        mixerOffsetParams[0][kFader] = 326;
        mtMarks.markBegin = c.begin;
        mtMarks.markEnd = c.end;
        ApplyOffsetToAutomation(c.discard);
        EXPECT_EQ(Points(0), c.after) << c.what;
        EXPECT_EQ(mixerStaticParams[0][kFader], c.staticFader) << c.what;
        // The offset returns to its neutral 320 in each case, even where the static value has
        // become 326 or the offset was thrown away.
        EXPECT_EQ(mixerOffsetParams[0][kFader], 320) << c.what;
    }
}

TEST_F(AutomationFilter, OffsetModeLaysItsOffsetsOverTheEngineValues) {
    automationOffsetMode = 1;
    mixerEngineParams[0][kFader] = 390;
    mixerOffsetParams[0][kFader] = 340;
    mixerEngineParams[0][kPan] = 100;
    mixerOffsetParams[0][kPan] = kindParamDefault[kChannelInput][kPan] - 10;
    UpdateAutomationOffsets(-1);
    // 340 is 20 above the default, and 390 + 20 = 410 exceeds the fader's top of 400.
    EXPECT_EQ(mixerEngineParams[0][kFader], 400) << "clamped";
    EXPECT_EQ(mixerEngineParams[0][kPan], 90);
    automationOffsetMode = 0;
}

}  // namespace
