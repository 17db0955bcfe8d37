// The shared strip order of the mixer views and its link to the MultiTrack.
#include <gtest/gtest.h>

#include "app/preferences.h"
#include "session/session_tables.h"
#include "tests/mixer/mixer_fixture.h"

namespace {

using ViewCoordinationTest = MixerFixture;

TEST_F(ViewCoordinationTest, OrderFollowsTheMultiTrackWhileLinked) {
    for (std::int32_t r = 0; r < 68; ++r) trackOrder[r] = r;
    // Track 12 moved to the top.
    for (std::int32_t r = 11; r > 0; --r) trackOrder[r] = trackOrder[r - 1];
    trackOrder[0] = 11;
    prefs.mixerOrderFromMt = 0;
    ToggleMixerNavigationLink(5);
    EXPECT_EQ(prefs.mixerOrderFromMt, 1u);
    EXPECT_EQ(ChannelAtStrip(0), 11);
    EXPECT_EQ(ChannelAtStrip(1), 0);
    EXPECT_EQ(GetMixerViewIndex(11), 0);
    EXPECT_EQ(GetMixerViewIndex(10), 11);
    EXPECT_EQ(ChannelAtStrip(65), 65);
    ToggleMixerNavigationLink(5);
    for (std::int32_t p = 0; p < kMixerChannels; ++p) EXPECT_EQ(ChannelAtStrip(p), p);
    // An order that is no permutation of the channels keeps every channel a strip.
    std::int32_t broken[kMixerChannels];
    for (std::int32_t p = 0; p < kMixerChannels; ++p) broken[p] = p;
    broken[5] = 4;
    SetMixerChannelOrder(broken);
    EXPECT_EQ(GetMixerViewIndex(5), 5);
    for (std::int32_t r = 0; r < 68; ++r) trackOrder[r] = r;
    prefs = PrefsRecord{};
}

}  // namespace
