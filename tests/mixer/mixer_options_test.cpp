// The meter and taper options of the mixer menu and their way through the
// preferences file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/preferences.h"
#include "app/preferences_file.h"
#include "app/safe_save.h"
#include "engine/meter_collection.h"
#include "platform/fs/paths.h"
#include "tests/mixer/mixer_fixture.h"

namespace {

using MixerOptionsTest = MixerFixture;

// Hold mode 7 ends up as mode 2, and only mode 1 turns the marker line off with height 0. In the
// response table the second fall step is twice the first, and mode 0 gives the same 8 and 16 as
// mode 3.
TEST_F(MixerOptionsTest, PeakHoldAndResponseSetTheirWords) {
    struct Hold {
        std::int32_t mode, expectMode, lineHeight;
    } holds[] = {{1, 1, 0}, {2, 2, 2}, {7, 2, 2}, {20, 20, 2}, {50, 50, 2}};
    for (const Hold& h : holds) {
        SetMeterPeakHold(h.mode);
        EXPECT_EQ(meterPeakHoldMode.load(), h.expectMode) << h.mode;
        EXPECT_EQ(meterPeakLineHeight.load(), h.lineHeight) << h.mode;
    }
    struct Response {
        std::int32_t mode;
        std::uint32_t full, step257;
    } responses[] = {{1, 2, 4}, {3, 8, 16}, {0, 8, 16}, {2, 4, 8}};
    for (const Response& r : responses) {
        SetMeterResponse(r.mode);
        EXPECT_EQ(prefs.meterFallSteps[0], r.full) << r.mode;
        EXPECT_EQ(prefs.meterFallSteps[1], r.step257) << r.mode;
        // The engine reads its own copy of the fall step, which has to follow the preference.
        EXPECT_EQ(engineMeterFallSteps[1], static_cast<std::int32_t>(r.step257)) << r.mode;
    }
}

TEST_F(MixerOptionsTest, LinearTaperMovesKnobsNotLevels) {
    SetBoth(0, kInParamFader, 272);
    SetFaderTaper(3, 1);
    EXPECT_EQ(mixerParams[0][kInParamFader], 272);
    EXPECT_EQ(faderTaperCode, 3);
    // On a straight line level 272 of 400 sits at 272 * 100 / 400 = 68 percent of the travel.
    EXPECT_EQ(FaderTaper[8].load(), 68);
    SetFaderTaper(0, 1);
}

TEST_F(MixerOptionsTest, CustomTaperSurvivesAPreferencesSaveAndOpen) {
    // mkdtemp writes the directory's name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/zv_mixer_prefs_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string file = plat::programPathFromHostPath(std::string(pattern) + "/m.prf");
    // Six rising levels up to 400, then the six positions up to 100 that go with them: level 272
    // sits at 55.
    const std::int32_t custom[12] = {0, 176, 272, 320, 344, 400, 0, 35, 55, 75, 90, 100};
    for (std::int32_t i = 0; i < 12; ++i) faderTaperPresets[4][i] = custom[i];
    SetFaderTaper(4, 0);
    SetMeterPeakHold(1);
    ASSERT_EQ(SavePreferencesTo(file.c_str()), kSaveDone);
    // The live taper, the hold mode and the preset are all overwritten, so the values checked
    // after loading can only have come from the file.
    SetFaderTaper(0, 0);
    SetMeterPeakHold(50);
    for (std::int32_t i = 0; i < 12; ++i) faderTaperPresets[4][i] = 0;
    ASSERT_EQ(LoadPreferencesFrom(file.c_str()), kPrefsRead);
    ApplyPreferences();
    EXPECT_EQ(faderTaperCode, 4);
    for (std::int32_t i = 0; i < 12; ++i) EXPECT_EQ(FaderTaper[i].load(), custom[i]) << i;
    EXPECT_EQ(meterPeakHoldMode.load(), 1);
    EXPECT_EQ(meterPeakLineHeight.load(), 0);
    // These words are global and outlive the test, so they are set back by hand.
    SetFaderTaper(0, 0);
    SetMeterPeakHold(50);
    prefs = PrefsRecord{};
    std::system((std::string("rm -rf '") + pattern + "'").c_str());
}

}  // namespace
