// The aux-send bulk operations over all inputs, and the signal-flow menus.
#include <gtest/gtest.h>

#include "platform/ui/menu_track.h"
#include "session/session_file.h"
#include "tests/mixer/mixer_fixture.h"

namespace {

using BulkAndFlowTest = MixerFixture;

// The members stand in the order of the five words one aux send takes in a channel record. AuxOf
// fills them by position, so reordering them would compare the wrong words.
struct Aux {
    std::int32_t pan, level, in, postFader, postFx;
};
Aux AuxOf(std::int32_t channel, std::int32_t n) {
    // Aux numbers count from 1: aux 2 starts at word 49 and aux 5 at word 64. An n of 0 would
    // point at word 39, ahead of the first send.
    const std::int32_t* p = &mixerParams[channel][44 + 5 * (n - 1)];
    return {p[0], p[1], p[2], p[3], p[4]};
}
void ExpectAux(std::int32_t channel, std::int32_t n, Aux e, const char* what) {
    const Aux a = AuxOf(channel, n);
    EXPECT_EQ(a.pan, e.pan) << what;
    EXPECT_EQ(a.level, e.level) << what;
    EXPECT_EQ(a.in, e.in) << what;
    EXPECT_EQ(a.postFader, e.postFader) << what;
    EXPECT_EQ(a.postFx, e.postFx) << what;
}

TEST_F(BulkAndFlowTest, AuxOperationsSetTheirWordsOnEveryInput) {
    for (std::int32_t c = 0; c < 48; ++c) {
        SetBoth(c, kInParamFader, 100 + c);
        SetBoth(c, kInParamPan, 10 + c);
        SetBoth(c, 44 + 5 * 3 + 3, 1);  // aux 4 post fader
    }
    sessionModified = 0;
    DuplicateAuxMix(0, 2);
    for (std::int32_t c : {0, 47}) ExpectAux(c, 2, {10 + c, 100 + c, 1, 0, 1}, "main mix to aux 2");
    // Word 50 is the level of aux 2, so input 47 holds 100 + 47. ExpectAux reads mixerParams
    // alone, so the static mix needs this check of its own.
    EXPECT_EQ(mixerStaticParams[47][50], 147);
    EXPECT_EQ(sessionModified, 1);

    struct Case {
        const char* what;
        void (*run)();
        Aux expected;
    } cases[] = {
        {"aux 2 to aux 5", [] { DuplicateAuxMix(2, 5); }, {10, 100, 1, 0, 1}},
        {"disengage", [] { DisengageAuxMix(5); }, {10, 100, 0, 0, 1}},
        {"post fader", [] { SetAuxMixPostFader(5); }, {10, 100, 0, 1, 1}},
        {"engage", [] { EngageAuxMix(5); }, {10, 100, 1, 1, 1}},
        {"pre fader", [] { SetAuxMixPreFader(5); }, {10, 100, 1, 0, 1}},
        {"clear", [] { ClearAuxMix(5); }, {160, 0, 0, 0, 1}},
    };
    // The cases build on each other and must run in this order: the level 100 that "disengage"
    // expects was put there by the copy from aux 2.
    for (const Case& c : cases) {
        c.run();
        ExpectAux(0, 5, c.expected, c.what);
    }
    sessionModified = 0;
    const Aux before = AuxOf(9, 4);
    DuplicateAuxMix(4, 4);
    ExpectAux(9, 4, before, "aux 4 onto itself");
    EXPECT_EQ(sessionModified, 0) << "nothing changed";
}

TEST_F(BulkAndFlowTest, AuxMasterDeviceSoloTurnsOnlyAnOutputOn) {
    SoloAuxMixOutDevice(3);  // aux master 3 "Virtual"
    EXPECT_EQ(outputSoloCount, 0);
    // Aux master n is channel 47 + n, and device n is output channel 53 + n, hence the solo on
    // channel 57 below.
    SetBoth(49, 0, 4);  // aux master 2 to device 4
    SoloAuxMixOutDevice(2);
    EXPECT_EQ(mixerStaticParams[57][kOutParamSolo], 1);
    EXPECT_EQ(outputSoloCount, 1);
}

TEST_F(BulkAndFlowTest, SignalFlowMenuFlipsOneInputOrAllWithCtrl) {
    // A choice is 10000 plus the input number, so 10005 is index 4. With Ctrl the first step turns
    // all inputs on and the second turns them off again, which leaves input 40 as the only one on
    // after the third.
    struct Step {
        std::uint32_t choice;
        bool ctrl;
        std::int32_t expectInput5, expectInput40;
    } steps[] = {{10005, true, 1, 1}, {10005, true, 0, 0}, {10040, false, 0, 1}};
    for (const Step& s : steps) {
        plat::queuePopupChoice(s.choice);
        // The menu reopens after a choice, so a 0 must follow to end it.
        plat::queuePopupChoice(0);
        latchedCtrl = s.ctrl ? 1 : 0;
        ShowPreFxSignalFlowMenu();
        EXPECT_EQ(preFxBeforeEqDyn[4], s.expectInput5) << s.choice;
        EXPECT_EQ(preFxBeforeEqDyn[39], s.expectInput40) << s.choice;
    }
    std::int32_t checked = 0;
    for (std::int32_t f : preFxBeforeEqDyn) checked += f;
    EXPECT_EQ(checked, 1);
    plat::queuePopupChoice(10007);
    plat::queuePopupChoice(10000);  // the title ends the menu
    ShowEqDynSignalFlowMenu();
    EXPECT_EQ(dynBeforeEq[6], 1);
    const auto popups = plat::takeTrackedPopups();
    ASSERT_GE(popups.size(), 2u);
    EXPECT_EQ(popups.back().at.x, popups[popups.size() - 2].at.x) << "reopened at the same place";
}

}  // namespace
