// Control-in entries read from a template whose parameter word names no
// channel parameter: the parameter actions index the mixer's tables by it, so
// the matcher passes such an entry by as an empty slot.
#include <gtest/gtest.h>

#include "mixer/ctrl_surfaces.h"
#include "tests/mixer/mixer_fixture.h"

namespace {

CtrlMapEntry paramEntry(std::int32_t action, std::int32_t param) {
    CtrlMapEntry e{};
    e.words[kCtrlCount] = 3;
    e.words[1] = 0xB0;
    e.words[2] = 7;
    e.words[3] = -2;
    e.words[kCtrlPage] = -1;
    e.words[kCtrlChannelCode] = 0;
    e.words[kCtrlKind] = kChannelInput;
    e.words[kCtrlParam] = param;
    e.words[kCtrlValueMax] = 400;
    e.words[kCtrlDataMax] = 127;
    e.words[kCtrlCondition] = -1;
    e.words[kCtrlAction] = action;
    return e;
}

class CtrlMapParams : public MixerFixture {};

TEST_F(CtrlMapParams, ParameterActionsNamingNoParameterAreEmptySlots) {
    struct Case {
        std::int32_t param;
        bool usable;
    } cases[] = {{0, true}, {kChannelParams - 1, true}, {kChannelParams, false}, {-1, false},
                 {0x7FFFFFFF, false}, {std::int32_t(0x80000000), false}};
    for (std::int32_t action = 0; action <= 3; ++action)
        for (const Case& c : cases)
            EXPECT_EQ(CtrlEntryUsable(paramEntry(action, c.param), false), c.usable)
                << "action " << action << " param " << c.param;
    // Actions that name no mixer parameter keep any word there (a command id).
    EXPECT_TRUE(CtrlEntryUsable(paramEntry(13, 5000), false));
    EXPECT_TRUE(CtrlEntryUsable(paramEntry(0, 5000), true));
}

}  // namespace
