// SetMixerParam's bank rules, the change sequence's group gang with residuals,
// and the mirroring of changes to the other stations.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/gain_stages.h"
#include "tests/mixer/mixer_fixture.h"

namespace {

using ChangePathTest = MixerFixture;

TEST_F(ChangePathTest, StaticMixTakesAChangeOnlyWhereAutomationAllows) {
    struct Case {
        const char* what;
        std::int32_t write, automated, force, param;
        bool staticChanges;
    } cases[] = {
        {"writing off, no automation", 0, -1, 0, kInParamFader, true},
        {"writing off, under automation", 0, 250, 0, kInParamFader, false},
        {"writing on, fader", 1, -1, 0, kInParamFader, false},
        {"writing on, forced solo", 1, -1, 1, kInParamSolo, true},
    };
    for (const Case& c : cases) {
        // Each case writes channel 3, so the next one needs the fixture's values back before it
        // reads "before".
        Reset();
        automationWrite = c.write;
        // A word of -1 means that no automation holds the parameter; 250 stands for an automated
        // value.
        mixerAutomationParams[3][c.param] = c.automated;
        forceStaticWrite = c.force;
        const std::int32_t before = mixerStaticParams[3][c.param];
        SetMixerParam(0, 3, c.param, 1, 0, 400, 0);
        // Lowered straight after the call, so that the forced write covers this one change only.
        forceStaticWrite = 0;
        EXPECT_EQ(mixerParams[3][c.param], 1) << c.what;
        EXPECT_EQ(mixerDrawnParams[3][c.param], 1) << c.what;
        EXPECT_EQ(mixerStaticParams[3][c.param], c.staticChanges ? 1 : before) << c.what;
    }
}

TEST_F(ChangePathTest, OffsetModeShiftsTheEngineValueAndKeepsTheStaticMix) {
    automationOffsetMode = 1;
    engineRunning = 1;
    mixerAutomationParams[0][kInParamFader] = 200;
    const std::int32_t drawn = mixerDrawnParams[0][kInParamFader];
    // The offset is measured from the default: 330 - 320 = +10, and the automation's 200 becomes
    // 210 in the engine. The static and drawn values stay, because only the offset has changed.
    SetMixerParam(0, 0, kInParamFader, 330, 0, 400, 0);  // default 320: +10
    EXPECT_EQ(mixerOffsetParams[0][kInParamFader], 330);
    EXPECT_EQ(mixerParams[0][kInParamFader], 330);
    EXPECT_EQ(mixerStaticParams[0][kInParamFader], 320);
    EXPECT_EQ(mixerDrawnParams[0][kInParamFader], drawn);
    EXPECT_EQ(mixerEngineParams[0][kInParamFader], 210);
    // With no automation the static 320 takes its place as the base: 320 + (300 - 320) = 300.
    mixerAutomationParams[0][kInParamFader] = -1;  // no automation: static + offset
    SetMixerParam(0, 0, kInParamFader, 300, 0, 400, 0);
    EXPECT_EQ(mixerEngineParams[0][kInParamFader], 300);
    SetMixerParam(0, 0, kInParamFader, 400, 0, 400, 0);
    EXPECT_EQ(mixerEngineParams[0][kInParamFader], 400) << "clamped to the range";
}

TEST_F(ChangePathTest, OutOfRangeSlotsWriteNothing) {
    // Channels run from 0 to 65 and words from 0 to 119, so each pair lies just one step outside
    // on one side. Both entry points must refuse it, since 77 is then searched for in the whole
    // bank.
    for (auto [channel, param] : {std::pair{-1, 0}, {66, 0}, {0, -1}, {0, 120}}) {
        SetMixerParam(0, channel, param, 77, 0, 400, 0);
        ChangeMixerParam({channel, param, 77, 0, 400});
    }
    for (const auto& record : mixerParams)
        for (std::int32_t word : record) EXPECT_NE(word, 77);
}

TEST_F(ChangePathTest, GangFollowersKeepTheirDistanceThroughTheRangeEnds) {
    for (std::int32_t c : {0, 1, 2}) mixerSelection[c] = 1;
    selectedChannelCount = 3;
    SetBoth(0, kInParamFader, 300);
    SetBoth(1, kInParamFader, 390);
    SetBoth(2, kInParamFader, 100);
    struct Step {
        // Followers move by the leader's change, and what the range cuts off is kept as a
        // residual. Leader +30: the second goes 390 to 420, held at 400 with 20 left over. Leader
        // -30: 400 + 20 - 30 = 390, and the residual is used up. Leader -300: the third goes 100
        // to -200, held at 0. Leader +20: its residual becomes -180 and it still shows 0.
        std::int32_t leader, second, residual, third;
    } steps[] = {{330, 400, 20, 130}, {300, 390, 0, 100}, {0, 90, 0, 0}, {20, 110, 0, 0}};
    for (const Step& s : steps) {
        // The gang is gathered for its leader ahead of each change, and the change then moves the
        // channels found here.
        CollectSelectedChannels(0);
        ChangeMixerParam({0, kInParamFader, s.leader, 0, 400, -1, -1, kGangRelative});
        EXPECT_EQ(mixerParams[1][kInParamFader], s.second) << s.leader;
        EXPECT_EQ(mixerGangResidual[1][kInParamFader], s.residual) << s.leader;
        EXPECT_EQ(mixerParams[2][kInParamFader], s.third) << s.leader;
    }
    EXPECT_EQ(mixerGangResidual[2][kInParamFader], -180) << "the third remembers how far below its floor it is";
}

TEST_F(ChangePathTest, XyGangClampsEachHalfWithItsOwnResidual) {
    mixerSelection[4] = mixerSelection[5] = 1;
    selectedChannelCount = 2;
    // Word 98 packs two values, x in the high 16 bits and y in the low 16. The maximum 0x01400140
    // is likewise 320 for each half.
    SetBoth(4, 98, (160 << 16) | 160);
    SetBoth(5, 98, (200 << 16) | 20);
    CollectSelectedChannels(4);
    ChangeMixerParam({4, 98, (160 << 16) | 100, 0, 0x01400140, -1, -1, kGangXy});  // y -60
    EXPECT_EQ(mixerParams[5][98], (200 << 16) | 0) << "x stays, y stops at 0";
    // The low half is signed: without the cast -40 would read as 65496.
    EXPECT_EQ(static_cast<std::int16_t>(mixerGangResidual[5][98] & 0xFFFF), -40);
    // A negative y must not borrow from the half above it. Adding -40 to the whole word would
    // leave -1 here.
    EXPECT_EQ(mixerGangResidual[5][98] >> 16, 0);
    CollectSelectedChannels(4);
    // The residual is paid back first: y is 0 - 40 + 60 = 20, and x is 200 + 10 = 210. The
    // distance from before the first move is restored.
    ChangeMixerParam({4, 98, (170 << 16) | 160, 0, 0x01400140, -1, -1, kGangXy});  // x +10, y +60
    EXPECT_EQ(mixerParams[5][98], (210 << 16) | 20) << "back in step";
    EXPECT_EQ(mixerGangResidual[5][98], 0);
}

TEST_F(ChangePathTest, GangTakesOnlySelectedChannelsOfTheLeadersKind) {
    struct Case {
        const char* what;
        std::int32_t leader;
        // The count includes the leader: inputs 0 and 1 make 2, and output 54 on its own makes 1.
        // A count of 0 means that no gang was formed and the leader moves alone.
        bool alt;
        std::int32_t expectedCount;
    } cases[] = {
        {"selected input leads the selected inputs", 0, false, 2},
        {"Alt moves the leader alone", 0, true, 0},
        {"an unselected leader moves alone", 7, false, 0},
        {"a selected output leads the outputs", 54, false, 1},
    };
    for (const Case& c : cases) {
        ClearMixerChannelSelection();
        for (std::int32_t ch : {0, 1, 54}) mixerSelection[ch] = 1;
        // The selection flags are written directly here, so the count that goes with them has to
        // be set by hand.
        selectedChannelCount = 3;
        latchedAlt = c.alt ? 1 : 0;
        CollectSelectedChannels(c.leader);
        latchedAlt = 0;
        EXPECT_EQ(groupGangCount, c.expectedCount) << c.what;
        if (c.expectedCount > 0) {
            // The list ends with -1 right behind its last channel.
            EXPECT_EQ(groupGangList[c.expectedCount], -1) << c.what;
        }
    }
    // The last case leaves 0, 1 and 54 selected. The output must stay out of an input's gang,
    // because the same word number means something else in its record.
    CollectSelectedChannels(0);
    ChangeMixerParam({0, kInParamFader, 300, 0, 400, -1, -1, kGangRelative});
    EXPECT_EQ(mixerParams[1][kInParamFader], 300);
    EXPECT_EQ(mixerParams[54][kInParamFader], 0) << "the output's word 106 is nothing of a fader";
    EXPECT_EQ(mixerParams[54][kOutParamFader], 320);
}

TEST_F(ChangePathTest, PatchSwitchFollowersWithoutAPatchAreSkipped) {
    mixerSelection[0] = mixerSelection[1] = mixerSelection[2] = 1;
    selectedChannelCount = 3;
    // Channels 0 and 1 have a patch, shown by a switch other than 0. Channel 2 keeps its 0, and
    // the gang must not turn that into a 2.
    SetBoth(0, kInParamPreFxSwitch, 1);
    SetBoth(1, kInParamPreFxSwitch, 1);
    CollectSelectedChannels(0);
    ChangeMixerParam({0, kInParamPreFxSwitch, 2, 0, 2});
    EXPECT_EQ(mixerParams[1][kInParamPreFxSwitch], 2);
    EXPECT_EQ(mixerParams[2][kInParamPreFxSwitch], 0);
}

TEST_F(ChangePathTest, ChangesReachTheOtherStationsByRole) {
    struct Case {
        // The result is the number of the message sent, or 0 for none. A slave passes on its solo
        // but not its fader. Slave and remote stay silent while executing, whereas the host sends
        // in both states.
        const char* what;
        std::int32_t mode, executing, param, message;
    } cases[] = {
        {"slave fader", kStationSlave, 0, kInParamFader, 0},
        {"slave solo", kStationSlave, 0, kInParamSolo, 20400},
        {"slave executing", kStationSlave, 1, kInParamSolo, 0},
        {"remote fader", kStationRemote, 0, kInParamFader, 400},
        {"remote executing", kStationRemote, 1, kInParamFader, 0},
        {"host", kStationHost, 0, kInParamFader, 10400},
        {"host executing", kStationHost, 1, kInParamFader, 10400},
        {"alone", kStationOff, 0, kInParamFader, 0},
    };
    for (const Case& c : cases) {
        stationMode = c.mode;
        netExecuting = c.executing;
        EXPECT_EQ(MirrorMixerChange(2, c.param, 1), c.message) << c.what;
    }
    // A remote changes its own values and leaves its engine alone.
    stationMode = kStationRemote;
    netExecuting = 0;
    engineRunning = 1;
    // The engine word is set to a known 320, so that a write of 100 by the remote would show.
    mixerEngineParams[2][kInParamFader] = 320;
    SetMixerParam(0, 2, kInParamFader, 100, 0, 400, 0);
    EXPECT_EQ(mixerParams[2][kInParamFader], 100);
    EXPECT_EQ(mixerEngineParams[2][kInParamFader], 320);
}

TEST_F(ChangePathTest, ResyncShowsTheStaticMixOrTheOffsets) {
    mixerStaticParams[6][kInParamPan] = 40;
    ResyncMixerValues(1);
    EXPECT_EQ(mixerParams[6][kInParamPan], 40);
    EXPECT_EQ(mixerDrawnParams[6][kInParamPan], 40);
    EXPECT_EQ(mixerAutomationParams[6][kInParamPan], -1);
    automationOffsetMode = 1;
    mixerOffsetParams[6][kInParamPan] = 170;
    ResyncMixerValues(1);
    EXPECT_EQ(mixerParams[6][kInParamPan], 170);
    // While capture is on, the resync takes the current values as the offset reference. The 99
    // differs from the offset 170, so the check tells which of the two was copied.
    offsetReferenceCapture = 1;
    mixerParams[6][kInParamPan] = 99;
    ResyncMixerValues(1);
    EXPECT_EQ(mixerOffsetReference[6][kInParamPan], 99);
}

}  // namespace

namespace {

// What a constant signal becomes through one of the channel's gains.
std::vector<std::int32_t> ThroughGain(RampedGain& gain, std::uint32_t frames) {
    // The input is constant, so each output frame shows the gain at that moment, with 1 << 20 as
    // unity. The gain comes in by reference because its ramp state belongs to the live channel.
    std::vector<StereoFrame> block(frames, StereoFrame{1 << 20, 1 << 20});
    RunRampedGain(gain, block.data(), frames, 2);
    std::vector<std::int32_t> left;
    for (const StereoFrame& f : block) left.push_back(f.left);
    return left;
}

TEST_F(ChangePathTest, APlayingChangeRampsTheLiveGainOverItsDefaultSlope) {
    engineRunning = 1;
    // The engine bank must hold the current mix before the gains are set up from it. The fader
    // then starts at its default 320, which is unity, and the ramp has somewhere to fall from.
    std::memcpy(mixerEngineParams, mixerParams, sizeof(MixerBank));
    InitLiveStripGains();
    ChangeMixerParam({0, kInParamFader, 0, 0, 400, -1, -1, kGangRelative, 1});
    EXPECT_EQ(mixerEngineParams[0][kInParamFader], 0);
    const std::vector<std::int32_t> fader = ThroughGain(channelGains[0].fader, 1100);
    EXPECT_EQ(fader[0], 1 << 20);
    // The fader ramp lasts about 1000 frames, so frame 500 is half way. One frame is a step of
    // about 1049, and the tolerance of 1100 allows a shift of one frame.
    EXPECT_NEAR(fader[500], (1 << 20) / 2, 1100);
    EXPECT_GT(fader[999], 0);
    // Frame 1000 is left out on purpose of neither check: 999 must still sound and 1001 must be
    // silent, so rounding may end the ramp on either side.
    EXPECT_EQ(fader[1001], 0);
    EXPECT_EQ(fader[1099], 0);
    ChangeMixerParam({3, kInParamMute, 1, 0, 1});
    const std::vector<std::int32_t> mute = ThroughGain(channelGains[3].mute, 300);
    // The mute falls faster than the fader, over about 200 frames.
    EXPECT_GT(mute[199], 0);
    EXPECT_EQ(mute[201], 0);
}

}  // namespace
