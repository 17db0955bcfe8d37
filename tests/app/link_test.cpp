// Every subsystem's interface links into one program, and the least behaviours
// other subsystems already rely on hold: defaults, refusals, record sizes and
// the pure helpers.
#include <gtest/gtest.h>

#include <cstring>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/locks.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/text_helpers.h"
#include "app/threads.h"
#include "app/view_management.h"
#include "platform/dialogs/dialog_answers.h"
#include "engine/engine_buffers.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "mixer/ctrl_surfaces.h"
#include "mixer/mixer_params.h"
#include "mixer/mixer_views.h"
#include "plugins/fx_modules.h"
#include "plugins/module_hosts.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/sound_files.h"
#include "session/undo.h"
#include "sync/control_track.h"
#include "sync/stations.h"
#include "sync/tempo_map.h"
#include "sync/time_formats.h"
#include "views/list_views.h"
#include "views/multitrack.h"
#include "views/soundfile.h"

namespace {

TEST(SubsystemInterfaces, PreferencesStartFromTheirDefaults) {
    PrefsRecord fresh;
    EXPECT_STREQ(fresh.tag, "ZUNVORKEL PREFERENCES STRUCT   ");
    EXPECT_EQ(fresh.version, 10u);
    // The entry is checked for -1 because 0 is what plain zeroing of the record would leave, so
    // this default has to be written explicitly.
    EXPECT_EQ(fresh.waveOutIds[11], -1);
    EXPECT_EQ(fresh.outBufferSamples, 1024u);
    EXPECT_EQ(fresh.wheelMode, 1u);
    EXPECT_EQ(fresh.edgeScrollDivisor, 8u);
    EXPECT_EQ(fresh.customTaper[3], 320);
    EXPECT_EQ(fresh.priorityClass, 32u);
}

TEST(SubsystemInterfaces, EditSystemStartLaysOutTracksAndSucceedsWithNothingToLoad) {
    // A failed start ends the test here, before the layout values are read; FreeEditSystem is then
    // skipped as well.
    ASSERT_EQ(InitEditSystem(), 0);
    EXPECT_EQ(inputTrackCount, 48);
    // Tracks are numbered in one run: inputs 0 to 47, six indices from 48 to 53, outputs from 54,
    // then video at 66 and control at 67, the last index of 68.
    EXPECT_EQ(firstOutputTrack, 54);
    EXPECT_EQ(videoTrack, 66);
    EXPECT_EQ(controlTrack, 67);
    EXPECT_EQ(mtTrackCount, 68);
    EXPECT_EQ(recordInputLevels[48], 320);
    FreeEditSystem();
}

TEST(SubsystemInterfaces, IdleEngineStopsAtOnceAndIgnoresTheStartupStopMessage) {
    // Engine state is global, so an earlier test that left the engine running stops this one here
    // instead of muddling the results below.
    ASSERT_EQ(engineState.load(), kEngineIdle);
    EXPECT_EQ(StopEngine(kStopForced), 0);
    EXPECT_EQ(engineStopReason.load(), kStopNone);
    // Finishing a stop that never began must leave the state idle.
    FinishEngineStop();
    EXPECT_EQ(engineState.load(), kEngineIdle);
    EXPECT_NE(StartMultiTrackPlay(kEngineMtPlay), 0);
}

TEST(SubsystemInterfaces, ClosingTheSessionClearsItsModifiedMark) {
    sessionModified = 1;
    // The answer has to be queued before CloseSession runs, because the question is asked inside
    // that call.
    plat::queueMessageBoxButton(7);  // No to the save question
    EXPECT_EQ(CloseSession(1, 0, 0), 0);
    EXPECT_EQ(sessionModified, 0);
}

TEST(SubsystemInterfaces, MissingModulesAndUnloadedVideoRefuse) {
    // The two calls report a missing module differently: restoring returns 1, saving returns 0. An
    // id above kMissingFxModule counts as missing too.
    EXPECT_EQ(RestoreFxState(kMissingFxModule + 3, nullptr, 0, -1), 1);
    EXPECT_EQ(SaveFxState(kMissingFxModule, nullptr, 0, -1, ""), 0);
    EXPECT_EQ(SplitVideoEntry(1000, 0), 1);
    EXPECT_EQ(videoFxMainHandler, nullptr);
    EXPECT_EQ(fxBufferChangeModule, -1);
}

TEST(SubsystemInterfaces, LatchedModifierCountsAsHeldOnce) {
    // The first query uses up the latch, so the same key reads as held once and then as released.
    // Code 17 is Ctrl.
    latchedCtrl = 1;
    EXPECT_EQ(IsKeyDown(17), 1);
    EXPECT_EQ(IsKeyDown(17), 0);
    EXPECT_EQ(latchedCtrl, 0);
}

TEST(SubsystemInterfaces, MessageBoxAnswersAsEnter) {
    // No button is queued in this test, so each box gives its default answer: OK for the single
    // button, Yes for the pair.
    EXPECT_EQ(ShowMessageBox(0, "Text", "WARNING!", kBoxWarningFlags, kBoxOk, -1, -1), kAnswerOk);
    EXPECT_EQ(ShowMessageBox(0, "Text", "NOTICE!", kBoxQuestionFlags, kBoxYesNo, -1, -1),
              kAnswerYes);
}

TEST(SubsystemInterfaces, RoundingHelpersRoundHalfUp) {
    struct Case {
        std::uint32_t value, from, to, expected;
    };
    // The result is value * to / from, rounded half up. For 0xF0000000 the product with 44100 is
    // far beyond 32 bits, though the quotient fits again.
    const Case cases[] = {
        {1, 2, 1, 1},                              // 0.5 rounds up
        {44100, 44100, 48000, 48000},              // exact
        {3, 4, 1, 1},                              // 0.75
        {1, 4, 1, 0},                              // 0.25
        {0xF0000000u, 48000, 44100, 3699376128u},  // 64-bit product
        {123, 0, 5, 123},                          // from 0 leaves it
        {77, 9, 9, 77},
    };
    for (const Case& c : cases) EXPECT_EQ(RescaleRounded(c.value, c.from, c.to), c.expected);
    // 5 * 3 / 2 is 7.5 and becomes 8; a zero divisor returns the first argument unchanged.
    EXPECT_EQ(MulDivRounded(5, 3, 2), 8u);
    EXPECT_EQ(MulDivRounded(5, 3, 0), 5u);
}

TEST(SubsystemInterfaces, SampleFormatFromBits) {
    struct Case {
        std::int32_t bits, mono, packing, expected;
    };
    // In these cases odd codes go with mono 0 and even codes with mono 1. 32 bits yields 3, the
    // same code as 16 bits with mono 0.
    const Case cases[] = {{8, 0, 0, 1},  {8, 1, 0, 2},   {16, 0, 0, 3},
                          {16, 1, 0, 4}, {20, 0, 2, 5},  {20, 1, 0, 10},
                          {24, 0, 2, 7}, {24, 1, 1, 12}, {32, 0, 0, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(SampleFormatFromBits(c.bits, c.mono, c.packing), c.expected);
}

TEST(SubsystemInterfaces, PathHelpers) {
    char path[260] = "C:\\Audio\\Take 1.wav";
    char name[260];
    GetFileNamePart(path, name);
    EXPECT_STREQ(name, "Take 1.wav");
    // The path is cut in place and keeps its trailing backslash, so AppendBackslash must not add a
    // second one.
    StripFileName(path);
    EXPECT_STREQ(path, "C:\\Audio\\");
    AppendBackslash(path);
    EXPECT_STREQ(path, "C:\\Audio\\");
    char empty[260] = "";
    // An empty path grows to three characters plus the terminator, so the buffer needs room even
    // when the text has none.
    StripFileName(empty);
    EXPECT_STREQ(empty, "C:\\");
    // This buffer is exactly as long as its text, so each bad character must be replaced one for
    // one.
    char odd[] = "a:b/c?";
    SanitizeFileName(odd);
    EXPECT_STREQ(odd, "a-b-c-");
    char root[260];
    // For a network path the root includes the share as well as the host.
    GetDriveRoot("\\\\host\\share\\dir\\file", root);
    EXPECT_STREQ(root, "\\\\host\\share\\");
}

TEST(SubsystemInterfaces, FloorAndRoundTolerateTinyShortfalls) {
    // A shortfall of 1e-10 still counts as 3, while 0.01 does not.
    EXPECT_EQ(FloorWithTolerance(2.9999999999), 3);
    EXPECT_EQ(FloorWithTolerance(2.99), 2);
    // Truncation would give 0 here; the floor goes down to -1.
    EXPECT_EQ(FloorWithTolerance(-0.5), -1);
    EXPECT_EQ(RoundToNearest(2.5), 3);
    EXPECT_EQ(RoundToNearest(2.49), 2);
}

TEST(SubsystemInterfaces, MixerTablesAfterInitMixer) {
    InitMixer();
    EXPECT_STREQ(mixerLevelTexts[0], "-inf");
    EXPECT_STREQ(mixerLevelTexts[1], "-79.50");
    // Entries are half a unit apart: 160 is zero, 200 is 40 steps higher at +20, and 1 is 159
    // steps lower at -79.50. Entry 0 breaks the pattern with -inf.
    EXPECT_STREQ(mixerLevelTexts[160], " 00.00");
    EXPECT_STREQ(mixerLevelTexts[200], "+20.00");
    EXPECT_EQ(eqGainTable[0], -150);
    EXPECT_EQ(eqGainTable[30], 0);
    EXPECT_EQ(eqGainTable[60], 150);
    EXPECT_EQ(GetMixerViewIndex(65), 65);
    EXPECT_EQ(FullMixerClickZones[0].kind, 0);
    EXPECT_EQ(FullMixerClickZones[34].kind, -1);
}

TEST(SubsystemInterfaces, ViewDefaults) {
    EXPECT_EQ(mtView.samplesPerPixel, 4096u);
    EXPECT_EQ(sfView.waveformScale, 8388608);
    EXPECT_EQ(locatePositions[29], -1);
    EXPECT_EQ(FindTrackRow(67), 67);
    // A track that is not found gives 68, one past the last row, 67, so a caller must check the
    // result before indexing with it.
    EXPECT_EQ(FindTrackRow(99), 68);
}

}  // namespace
