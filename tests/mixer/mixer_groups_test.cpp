// Groups store and recall channel selections; the selection walk of a drag.
#include <gtest/gtest.h>

#include "app/interface_kit.h"
#include "tests/mixer/mixer_fixture.h"

namespace {

using MixerGroupsTest = MixerFixture;

// Lists the channels in rising order, whatever order they were selected in, so results compare
// with plain lists.
std::vector<std::int32_t> Selected() {
    std::vector<std::int32_t> v;
    for (std::int32_t c = 0; c < kMixerChannels; ++c)
        if (mixerSelection[c] != 0) v.push_back(c);
    return v;
}

TEST_F(MixerGroupsTest, StoredGroupRecallsAloneOrAddedWithCtrl) {
    ClearMixerGroups(0);
    for (std::int32_t c : {2, 3, 60}) ToggleChannelSelection(c);
    // The latch makes the next call store the selection instead of recalling the group. Each latch
    // is spent by one call: the last recall below sets none, and it replaces the selection.
    latchedShift = 1;
    SelectMixerGroup(4, 0);  // the name prompt is cancelled headless
    EXPECT_EQ(mixerGroups.members[4][2], 1);
    EXPECT_EQ(mixerGroups.members[4][60], 1);
    EXPECT_EQ(mixerGroups.members[4][5], 0);
    ClearMixerChannelSelection();
    ToggleChannelSelection(10);
    latchedCtrl = 1;
    SelectMixerGroup(4, 0);
    EXPECT_EQ(Selected(), (std::vector<std::int32_t>{2, 3, 10, 60}));
    // The count is a word of its own beside the flags, so it is checked separately.
    EXPECT_EQ(selectedChannelCount, 4);
    SelectMixerGroup(4, 0);
    EXPECT_EQ(Selected(), (std::vector<std::int32_t>{2, 3, 60}));
    SelectAllChannelsOfKind(2, 0);
    EXPECT_EQ(selectedChannelCount, 9);
    ClearMixerGroups(0);
    EXPECT_EQ(mixerGroups.members[4][2], 0);
}

}  // namespace
