// The solo counts: what a solo keeps audible in each mode, Shift solos of the
// returns, Ctrl's clear-all, rebuilding from the switches and the hot-track solo.
#include <gtest/gtest.h>

#include "engine/engine_preparation.h"
#include "engine/gain_stages.h"
#include "session/session_tables.h"
#include "tests/mixer/mixer_fixture.h"
#include "views/multitrack.h"

namespace {

class SoloTest : public MixerFixture {
protected:
    static std::vector<std::int32_t> Audible() {
        std::vector<std::int32_t> channels;
        for (std::int32_t c = 0; c < kMixerChannels; ++c)
            if (soloCounts[c] != 0) channels.push_back(c);
        return channels;
    }
    static void ExpectAllZero() {
        EXPECT_EQ(soloCount, 0);
        EXPECT_EQ(outputSoloCount, 0);
        EXPECT_EQ(returnSoloCount, 0);
        EXPECT_TRUE(Audible().empty());
    }
};

TEST_F(SoloTest, OutputSoloInPlaceKeepsItsFeedersAndUndoesThemExactly) {
    for (std::int32_t c = 0; c < 48; ++c) mixerStaticParams[c][74] = 0;
    mixerStaticParams[0][75] = mixerStaticParams[4][75] = 1;  // inputs 1 and 5 to output 2
    SoloChannelOn(55);
    // Output 2 reaches its device through output 1, which it submixes into.
    EXPECT_EQ(Audible(), (std::vector<std::int32_t>{0, 4, 54, 55}));
    EXPECT_EQ(soloCount, 1);
    EXPECT_EQ(outputSoloCount, 1);
    SoloChannelOff(55);
    ExpectAllZero();
}

TEST_F(SoloTest, BusModeOutputSoloCountsOnlyTheOutput) {
    soloMode = 1;
    soloBusState = 0;
    SoloChannelOn(55);
    EXPECT_EQ(Audible(), (std::vector<std::int32_t>{55}));
    EXPECT_EQ(soloCount, 0);
    EXPECT_EQ(outputSoloCount, 1);
    EXPECT_EQ(soloBusState, 1) << "engaged for the engine to start the bus";
    soloBusState = 2;
    SoloChannelOff(55);
    EXPECT_EQ(soloBusState, 3) << "released";
}

TEST_F(SoloTest, ShiftSoloKeepsTheReturnsUntilTheLastSoloEnds) {
    latchedShift = 1;
    SoloChannelOn(2);
    EXPECT_EQ(Audible(), (std::vector<std::int32_t>{2, 48, 49, 50, 51, 52, 53}));
    SoloChannelOn(9);
    SoloChannelOff(2);
    EXPECT_EQ(Audible(), (std::vector<std::int32_t>{9, 48, 49, 50, 51, 52, 53}));
    SoloChannelOff(9);
    ExpectAllZero();
}

TEST_F(SoloTest, CtrlUnsoloClearsEverySoloSwitch) {
    for (std::int32_t c : {1, 49, 60}) {
        SetBoth(c, SoloParamOfKind(channelKinds[c]), 1);
        SoloChannelOn(c);
    }
    latchedCtrl = 1;
    SoloChannelOff(1);
    ExpectAllZero();
    for (std::int32_t c : {1, 49, 60}) {
        EXPECT_EQ(mixerParams[c][SoloParamOfKind(channelKinds[c])], 0) << c;
        EXPECT_EQ(mixerStaticParams[c][SoloParamOfKind(channelKinds[c])], 0) << c;
    }
    // Counts never go below zero.
    SoloChannelOff(1);
    ExpectAllZero();
}

TEST_F(SoloTest, RebuildFollowsTheSoloSwitches) {
    SetBoth(1, kInParamSolo, 1);
    SetBoth(50, kRetParamSolo, 1);
    soloCounts[30] = 4;  // a stale count goes
    RebuildSolos();
    EXPECT_EQ(Audible(), (std::vector<std::int32_t>{1, 50}));
    EXPECT_EQ(soloCount, 2);
    EXPECT_EQ(returnSoloCount, 1);
    EXPECT_EQ(soloLampLit, 1);
    ClearAllSolos(0);
    EXPECT_EQ(soloLampLit, 0);
}

TEST_F(SoloTest, HotTrackSoloMovesWithTheHotRowAndIgnoresVideoAndControlRows) {
    for (std::int32_t r = 0; r < 68; ++r) trackOrder[r] = r;
    hotTrack.hotRow = 3;
    StartHotTrackSolo();
    EXPECT_EQ(mixerParams[3][kInParamSolo], 1);
    EXPECT_EQ(mixerStaticParams[3][kInParamSolo], 1);
    MoveHotTrackSolo(5, 1);
    EXPECT_EQ(mixerParams[3][kInParamSolo], 0);
    EXPECT_EQ(mixerParams[5][kInParamSolo], 1);
    EXPECT_EQ(Audible(), (std::vector<std::int32_t>{5}));
    MoveHotTrackSolo(66, 1);
    MoveHotTrackSolo(67, 1);
    EXPECT_EQ(mixerParams[5][kInParamSolo], 1);
    ClearAllSolos(0);
    EXPECT_EQ(soloFollowsHotTrack.load(), 0);
}

// The interface's solo changes write the static bank under the flag the
// control-in thread also sets: each waits for the lock that thread's changes
// hold, so neither thread's flag reaches the other's change.
TEST_F(SoloTest, InterfaceSoloChangesWaitForTheControlInThreadsStaticWrite) {
    for (std::int32_t r = 0; r < 68; ++r) trackOrder[r] = r;
    struct Case {
        const char* what;
        void (*change)();
        std::int32_t channel, param;
    };
    const Case cases[] = {
        {"hot-track solo", [] { MoveHotTrackSolo(6, 1); }, 6, kInParamSolo},
        {"aux master's device solo",
         [] {
             SetBoth(49, 0, 4);  // aux master 2 to device 4
             SoloAuxMixOutDevice(2);
         },
         57, kOutParamSolo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(ChangeLeavesAnotherThreadsStaticFlag(c.change));
        EXPECT_EQ(mixerStaticParams[c.channel][c.param], 1);
        EXPECT_EQ(forceStaticWrite.load(), 0);
        ClearAllSolos(0);
    }
    hotSoloPosition = -1;
}

}  // namespace
