// Control changes written as entries: point writes and their slopes, the
// marked-area write, writes while playing, non-automatable parameters, the
// plug-in form, and the value a write hands the running engine.
#include <gtest/gtest.h>

#include "app/locks.h"
#include "engine/gain_stages.h"
#include "engine/mix_rings.h"
#include "engine/strip_block.h"
#include "mixer/value_scaling.h"
#include "plugins/fx_modules.h"
#include "tests/mixer/automation_fixture.h"

namespace {

using AutomationWriting = AutomationFixture;
using P = AutomationFixture::Point;

constexpr std::int32_t kFader = 106, kPan = 104;

// Passes the engine's present state as the running flag, so the same helper serves stopped and
// playing tests. Layer -1 writes to the track's current layer.
std::int32_t WriteFader(std::int32_t track, std::uint32_t position, std::int32_t value) {
    return WriteAutomationEntry(-1, track, position, engineRunning.load(), kFader, value, -1, -1);
}

TEST_F(AutomationWriting, AChangeInsideTheMarksHoldsItOverThemAndPutsTheEarlierValueBack) {
    // With marks at 48000 and 96000, a change to 200 anywhere inside writes 200 at the start and,
    // at the end, the value that was in force before: 320 from the static setting, or 250 from an
    // entry at 10000. An existing entry at the end keeps its own value, here 10. A change exactly
    // at 96000 still counts as inside; one at 100000 writes a single point.
    struct Case {
        const char* what;
        std::vector<AutomationEntry> before;
        std::uint32_t at;
        std::vector<P> after;
    } cases[] = {
        {"static value in force", {}, 60000, {{48000, kFader, 200}, {96000, kFader, 320}}},
        {"an earlier entry in force", {Entry(10000, kFader, 250)}, 60000,
         {{10000, kFader, 250}, {48000, kFader, 200}, {96000, kFader, 250}}},
        {"entries inside stay, one at the end keeps its value",
         {Entry(48000, kFader, 100), Entry(70000, kFader, 50), Entry(96000, kFader, 10)}, 96000,
         {{48000, kFader, 200}, {70000, kFader, 50}, {96000, kFader, 10}}},
        {"outside the marks: one point", {}, 100000, {{100000, kFader, 200}}},
    };
    for (const Case& c : cases) {
        Put(3, c.before);
        mtMarks.markBegin = 48000;
        mtMarks.markEnd = 96000;
        EXPECT_EQ(WriteFader(3, c.at, 200), 0) << c.what;
        EXPECT_EQ(Points(3), c.after) << c.what;
        EXPECT_TRUE(EndMarkerAt(3)) << c.what;
        EXPECT_EQ(sessionModified, 1) << c.what;
    }
}

TEST_F(AutomationWriting, EntryEdgesJumpShiftJumpsOtherwiseTheParametersDefaultSlope) {
    // The list is one entry from 10000 to 20000, followed by a terminator with type -1 and both
    // positions at the highest value.
    MtEntry entries[2]{};
    entries[0].type = 3;
    entries[0].start = 10000;
    entries[0].end = 20000;
    entries[1].type = -1;
    entries[1].start = entries[1].end = 0xFFFFFFFF;
    {
        // The edit lists are shared, so the pointer and its count are changed together under their
        // lock. The inner block releases it before the writes below run.
        std::lock_guard<plat::Lock> hold(editDataLock);
        mtEntryLists[0][4] = entries;
        mtEntryCount[0][4] = 1;
    }
    struct Case {
        const char* what;
        std::int32_t param;
        std::uint32_t at;
        // A slope of 1 is a jump. The fader gets it only exactly on an entry's edge or with Shift
        // held; one sample later, at 10001, its default of 1000 applies. Mute, pan and the aux
        // level use their own defaults.
        std::int32_t shift, slope;
    } cases[] = {
        {"fader at an entry start", kFader, 10000, 0, 1},
        {"fader at an entry end", kFader, 20000, 0, 1},
        {"a sample after the start", kFader, 10001, 0, 1000},
        {"with Shift", kFader, 10001, 1, 1},
        {"mute", 103, 15000, 0, 200},
        {"pan", kPan, 15000, 0, 1324},
        {"XY pan", 98, 15000, 0, 1324},
        {"an aux level", 45, 15000, 0, 1},
    };
    for (const Case& c : cases) {
        // The list has to be emptied between cases: a rewrite at the same position keeps the old
        // slope, so the 1000 written at 10001 would otherwise carry over into the Shift case.
        ResetAutomationList(4, 0);
        latchedShift = c.shift;
        ASSERT_EQ(WriteAutomationEntry(-1, 4, c.at, 0, c.param, 1, -1, -1), 0) << c.what;
        EXPECT_EQ(automationLists[0][4].entries[0].slope, c.slope) << c.what;
    }
    latchedShift = 0;
    // The global table points at the local array above, so the pointer must be removed before this
    // function returns and the array ceases to exist.
    std::lock_guard<plat::Lock> hold(editDataLock);
    mtEntryLists[0][4] = nullptr;
    mtEntryCount[0][4] = 0;
}

TEST_F(AutomationWriting, ARewriteKeepsItsSlopeAndLimitsComeFromTheKind) {
    // The stored slope of 77 is neither the fader's default nor a jump, so finding it again after
    // the write shows that only the value was replaced.
    Put(5, {Entry(3000, kFader, 100, 77)});
    ASSERT_EQ(WriteFader(5, 3000, 150), 0);
    ASSERT_EQ(automationLists[0][5].count, 1);
    const AutomationEntry& e = automationLists[0][5].entries[0];
    EXPECT_EQ(e.value, 150);
    EXPECT_EQ(e.slope, 77);
    EXPECT_EQ(e.minimum, kindParamMin[kChannelInput][kFader]);
    EXPECT_EQ(e.maximum, kindParamMax[kChannelInput][kFader]);
    EXPECT_EQ(mixerDrawnParams[5][kFader], -1) << "the next redraw of changed values draws it";
    EXPECT_EQ(lastAutomationWrite.track, 5);
    EXPECT_EQ(lastAutomationWrite.index, 0);
}

TEST_F(AutomationWriting, NonAutomatableParametersAndOffsetModeWriteNoEntry) {
    struct Case {
        const char* what;
        std::int32_t track, param, offsetMode;
        // The first five cases change the static value and mark the session without adding an
        // entry. Offset mode changes neither, though the result is 1 for both.
        bool staticChanges;
    } cases[] = {
        {"input solo", 2, 102, 0, true},     {"input out assign", 2, 80, 0, true}, {"return source", 50, 8, 0, true},
        {"output solo", 60, 39, 0, true},    {"output assign", 60, 10, 0, true},  {"offset mode", 2, kFader, 1, false},
    };
    for (const Case& c : cases) {
        sessionModified = 0;
        automationOffsetMode = c.offsetMode;
        // The old static value is kept and put back after each case, since the table is global and
        // the write replaces it with 1.
        const std::int32_t before = mixerStaticParams[c.track][c.param];
        EXPECT_EQ(WriteAutomationEntry(-1, c.track, 500, 0, c.param, 1, -1, -1), 1) << c.what;
        EXPECT_EQ(automationLists[0][c.track].count, 0) << c.what;
        EXPECT_EQ(mixerStaticParams[c.track][c.param], c.staticChanges ? 1 : before) << c.what;
        EXPECT_EQ(sessionModified, c.staticChanges ? 1 : 0) << c.what;
        mixerStaticParams[c.track][c.param] = before;
    }
    automationOffsetMode = 0;
}

TEST_F(AutomationWriting, WhilePlayingWritesContinueFromTheLastAndMoveTheNextDuePairs) {
    Put(6, {Entry(1000, kPan, 1), Entry(9000, kPan, 2), Entry(20000, kPan, 3)});
    engineRunning = 1;
    // Two separate pointers follow the playing list: the display's next position and index, and
    // the mix's index. Both start at the entry at 9000, index 1.
    automationDisplayNext[6] = AutomationNext{9000, 1};
    channelMix[6].automationIndex = 1;
    // The new entry takes index 1 and pushes 9000 to index 2. The display moves on with 9000,
    // while the mix stays at 1 and so plays the new entry.
    ASSERT_EQ(WriteFader(6, 5000, 10), 0);
    EXPECT_EQ(automationLists[0][6].entries[1].writtenWhileRunning, 1);
    EXPECT_EQ(automationDisplayNext[6].index, 2u) << "inserted before the next due entry";
    EXPECT_EQ(channelMix[6].automationIndex, 1u) << "the new entry plays at the next due position";
    EXPECT_EQ(WriteFader(6, 4000, 20), 1) << "behind the last write: dropped";
    // 12000 lies after the entry due at 9000, so the display skips to the first entry behind the
    // write: 20000, now at index 4. The mix index is not moved and the entries from 5000 on still
    // play.
    ASSERT_EQ(WriteFader(6, 12000, 30), 0);
    EXPECT_EQ(Points(6), (std::vector<P>{{1000, kPan, 1}, {5000, kFader, 10}, {9000, kPan, 2}, {12000, kFader, 30},
                                         {20000, kPan, 3}}));
    EXPECT_EQ(automationDisplayNext[6].position, 20000u) << "written at or after the next due: it moves past the write";
    EXPECT_EQ(automationDisplayNext[6].index, 4u);
    EXPECT_EQ(channelMix[6].automationIndex, 1u);
    Put(7, {Entry(1000, kPan, 1), Entry(9000, kPan, 2)});
    channelMix[7].automationIndex = 1;
    // The last write was at 12000 on row 6, yet 500 is accepted here, so the rule against going
    // back does not reach across rows. The insert at index 0 shifts 9000 from index 1 to 2, and
    // the mix index follows it.
    ASSERT_EQ(WriteFader(7, 500, 10), 0);
    EXPECT_EQ(channelMix[7].automationIndex, 2u) << "an entry written before a played one does not replay it";
    // The engine flag and the per-channel states are global and have to be reset for the tests
    // that follow.
    engineRunning = 0;
    channelMix[7] = ChannelMixState{};
    automationDisplayNext[6] = AutomationNext{};
    channelMix[6] = ChannelMixState{};
}

TEST_F(AutomationWriting, PluginControlsWriteTheirThreeWordsAndJump) {
    automationWrite = 1;
    // The call takes no position of its own; with the engine stopped the entries go to the cursor.
    mtCursor.cursor = 7000;
    ASSERT_EQ(WritePluginAutomationEntry(3, 1, 8, 12, 55, 0, 100), 0);
    // Module, instance and control all match the first call at the same position, so this replaces
    // 55 with 66. The next call differs only in its instance, 2, and adds a second entry.
    ASSERT_EQ(WritePluginAutomationEntry(3, 1, 8, 12, 66, 0, 100), 0);
    ASSERT_EQ(WritePluginAutomationEntry(3, 2, 8, 12, 77, 0, 100), 0);
    ASSERT_EQ(automationLists[0][8].count, 2) << "the same control of another instance is another entry";
    const AutomationEntry& e = automationLists[0][8].entries[0];
    EXPECT_EQ(e.param, 119);
    EXPECT_EQ(e.value, 66);
    EXPECT_EQ(e.slope, 1);
    EXPECT_EQ(e.control, 12);
    EXPECT_EQ(e.module, 3);
    EXPECT_EQ(e.instance, 1);
    EXPECT_EQ(lastAutomationWrite.control, 12);
    automationWrite = 0;
    // With automation writing off the result is still 0, so the return value does not tell a
    // caller whether an entry was written.
    EXPECT_EQ(WritePluginAutomationEntry(3, 1, 8, 13, 1, 0, 100), 0);
    EXPECT_EQ(automationLists[0][8].count, 2) << "writing off writes nothing";
}

TEST_F(AutomationWriting, AppliedValuesRampByTheRuleAndStayInTheirRange) {
    ChannelGains& g = channelGains[0];
    // Sets a known starting gain with a jump, so the ramps checked below have a definite value to
    // start from.
    SetRampTarget(g.fader, GainTable[320], 1);
    ApplyAutomationValue(0, 0, kFader, 200, -1, -1, 1);
    EXPECT_EQ(g.fader.current.load(), GainTable[200]) << "slope 1 jumps";
    // A slope of -1 stands for the parameter's default, 1000 for the fader. The step is therefore
    // the gain difference between values 200 and 320 divided by 1000.
    ApplyAutomationValue(0, 0, kFader, 320, -1, -1, -1);
    EXPECT_EQ(g.fader.target.load(), GainTable[320]);
    EXPECT_EQ(g.fader.step.load(), std::int32_t((GainTable[320] - GainTable[200]) / 1000u)) << "the default fader slope";
    // Puts the gain exactly where the next value will lead, so the difference is 0. The step must
    // then be 1 and not the 0 that the division would give.
    SetRampTarget(g.fader, GainTable[100], 1);
    ApplyAutomationValue(0, 0, kFader, 100, -1, -1, 50);
    EXPECT_EQ(g.fader.step.load(), 1) << "a ramp between equal gains steps +1";
    // The value is clamped before it is used as an index: 5000 becomes 400, so the gain comes from
    // GainTable[400] and not from beyond the table. In the same way -7 becomes 0.
    ApplyAutomationValue(0, 0, kFader, 5000, -1, -1, 1);
    EXPECT_EQ(mixerEngineParams[0][kFader], 400) << "clamped to the fader's range";
    EXPECT_EQ(g.fader.current.load(), GainTable[400]);
    ApplyAutomationValue(0, 0, kFader, -7, -1, -1, 1);
    EXPECT_EQ(mixerEngineParams[0][kFader], 0);
}

}  // namespace
