// Grid snapping in each time display mode, the grid settings a plug-in sets,
// the quietest-frame search and the conversion of older EQ values.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/preferences.h"
#include "mixer/automation.h"
#include "mixer/mixer_params.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/snap_grid.h"
#include "sync/tempo_map.h"
#include "sync/time_formats.h"
#include "views/multitrack.h"

namespace {

// Checks grid snapping, the grid settings, the quietest-frame search and the conversion of older
// EQ values against tables of worked cases. SnapToGrid takes its step from snapGridSize, read in
// the unit of timeDisplayMode, together with the session rate and zeroLocate, so each case sets
// these globals before it snaps and the fixture restores them. The percent argument picks the
// direction: 0 goes to the next point, 100 to a previous one, and a value between is the part of a
// step from which a position rounds up.
class SnapGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedPrefs = prefs;
        savedRate = sessionSampleRate;
        savedZero = zeroLocate;
        savedMode = timeDisplayMode.load();
        sessionSampleRate = 44100;
        zeroLocate = 0;
        snapGridSize = 0;
    }
    void TearDown() override {
        prefs = savedPrefs;
        sessionSampleRate = savedRate;
        zeroLocate = savedZero;
        timeDisplayMode.store(savedMode);
        snapGridSize = 0;
    }
    // Takes the position by value, so the in-place change made by SnapToGrid stays local and the
    // result can be compared directly.
    static std::uint32_t snapped(std::uint32_t position, std::int32_t percent) {
        SnapToGrid(&position, percent);
        return position;
    }
    PrefsRecord savedPrefs;
    std::uint32_t savedRate = 0, savedZero = 0;
    std::int32_t savedMode = 0;
};

// The grid is in the mode's own unit, samples or milliseconds here, while zero and position are
// always in samples.
struct SnapCase {
    const char* what;
    std::int32_t mode;
    std::uint32_t grid, zero, position;
    std::int32_t percent;
    std::uint32_t expected;
};

TEST_F(SnapGridTest, SnapsToNextPreviousOrNearestPointOfTheModesGrid) {
    // In samples mode, nearest turns 1500 into 2000 because the remainder 500 reaches 50 percent
    // of 1000. Previous drops to the point below and then one more step, so 1500 goes by way of
    // 1000 to 0, and 999 stops at 0 instead of wrapping. With a grid of 10, 1 percent rounds to a
    // threshold of 0, which even a position on a point reaches: 20 becomes 30.
    const SnapCase cases[] = {
        {"samples: below half goes down", kDisplaySamples, 1000, 0, 1499, 50, 1000},
        {"samples: exact half goes up", kDisplaySamples, 1000, 0, 1500, 50, 2000},
        {"samples: previous from between", kDisplaySamples, 1000, 0, 1500, 100, 0},
        {"samples: previous from a point", kDisplaySamples, 1000, 0, 2000, 100, 1000},
        {"samples: previous within the first step", kDisplaySamples, 1000, 0, 999, 100, 0},
        {"samples: next from a point", kDisplaySamples, 1000, 0, 1000, 0, 2000},
        {"samples: a threshold of 0 moves a point up", kDisplaySamples, 10, 0, 20, 1, 30},
        {"samples: never past the last position", kDisplaySamples, 1000000, 0, 0xEFFFFFFFu, 0, kLastPosition},
        {"time: before zero stays for nearest", kDisplayTime, 1000, 44100, 10000, 50, 10000},
        {"time: before zero goes to zero for next", kDisplayTime, 1000, 44100, 10000, 0, 44100},
        {"time: before zero goes to 0 for previous", kDisplayTime, 1000, 44100, 10000, 100, 0},
        {"time: zero itself goes to 0 for previous", kDisplayTime, 1000, 44100, 44100, 100, 0},
        {"time: nearest after zero", kDisplayTime, 1000, 44100, 44100 + 22050, 50, 88200},
        {"time: 1 ms is 44 samples, floor of 44.1", kDisplayTime, 1, 0, 43, 0, 44},
        {"time: previous one step below a point", kDisplayTime, 1000, 100, 100 + 88200, 100, 100 + 44100},
    };
    // In time mode the grid starts at zeroLocate: 1000 ms are 44100 samples, so from a zero of
    // 44100 the position 66150 is exactly half a step on and goes up to 88200.
    for (const SnapCase& c : cases) {
        SCOPED_TRACE(c.what);
        timeDisplayMode.store(c.mode);
        zeroLocate = c.zero;
        snapGridSize = std::int32_t(c.grid);
        EXPECT_EQ(snapped(c.position, c.percent), c.expected);
    }
    // Off, every mode leaves positions alone.
    snapGridSize = 0;
    for (std::int32_t mode : {kDisplayTime, kDisplaySmpte, kDisplayTempo, kDisplaySamples}) {
        timeDisplayMode.store(mode);
        EXPECT_EQ(snapped(12345, 50), 12345u);
        EXPECT_EQ(snapped(12345, 0), 12345u);
    }
    // A step that comes to no samples cannot divide by zero.
    timeDisplayMode.store(kDisplayTime);
    sessionSampleRate = 0;
    snapGridSize = 1000;
    // 1000 ms at a rate of 0 make a step of 0 samples, and the position must come back unchanged.
    // TearDown restores the rate.
    EXPECT_EQ(snapped(5000, 50), 5000u);
}

TEST_F(SnapGridTest, SmpteStepsWholeGridSizesFromTheFrameHoldingThePosition) {
    timeDisplayMode.store(kDisplaySmpte);
    snapGridSize = 5;
    const std::uint32_t rate = sessionSampleRate;
    // Ten samples past the start of frame 7, so the result shows that snapping works from the
    // whole frame; the check below makes sure the offset did not reach frame 8.
    const std::uint32_t inside7 = FramesToSamples(7, rate) + 10;
    ASSERT_EQ(SamplesToFrames(inside7, rate), 7u);
    // Next and previous add or take one grid size from the frame itself, 7 + 5 = 12 and 7 - 5 = 2,
    // without aligning to multiples of 5. Only nearest uses the multiples: 7 goes to 5 and 8 to
    // 10. Previous from frame 3 stops at frame 0.
    EXPECT_EQ(snapped(inside7, 0), FramesToSamples(12, rate));
    EXPECT_EQ(snapped(inside7, 100), FramesToSamples(2, rate));
    EXPECT_EQ(snapped(inside7, 50), FramesToSamples(5, rate));
    EXPECT_EQ(snapped(FramesToSamples(8, rate), 50), FramesToSamples(10, rate));
    EXPECT_EQ(snapped(FramesToSamples(3, rate), 100), FramesToSamples(0, rate));
}

TEST_F(SnapGridTest, SetSnapGridSwitchesAndKeepsSizesInTheirRanges) {
    struct Case {
        const char* what;
        std::int32_t mode, enable, size;
        std::int32_t expectedActive;
        std::uint32_t PrefsRecord::*field;
        std::uint32_t expectedSize;
    };
    // In tempo mode the size argument is an index into note values, 3 for 2400 and 0 for 20000,
    // and an index outside that list leaves the stored value. In the other modes it is the size
    // itself, held to 1000000 samples, 10000 ms or 1000 frames, with 1 as the least.
    const Case cases[] = {
        {"quarter note by index", kDisplayTempo, 1, 3, 2400, &PrefsRecord::tempoGridSize, 2400},
        {"measure by index", kDisplayTempo, 1, 0, 20000, &PrefsRecord::tempoGridSize, 20000},
        {"a bad index keeps the note value", kDisplayTempo, 1, 22, 2400, &PrefsRecord::tempoGridSize, 2400},
        {"off keeps the size", kDisplaySamples, 0, -1, 0, &PrefsRecord::samplesGridSize, 1000},
        {"0 samples becomes 1", kDisplaySamples, 1, 0, 1, &PrefsRecord::samplesGridSize, 1},
        {"too many samples", kDisplaySamples, 1, 2000000, 1000000, &PrefsRecord::samplesGridSize, 1000000},
        {"negative ms is the least", kDisplayTime, 1, -5, 1, &PrefsRecord::timeGridSize, 1},
        {"too many ms", kDisplayTime, 1, 99999, 10000, &PrefsRecord::timeGridSize, 10000},
        {"too many frames", kDisplaySmpte, 1, 5000, 1000, &PrefsRecord::smpteGridSize, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clamped sizes from the case before must not carry over, as the case that switches off
        // expects the stored size to be still 1000.
        prefs = savedPrefs;
        prefs.samplesGridSize = 1000;
        prefs.tempoGridSize = 2400;
        snapGridSize = 0;
        timeDisplayMode.store(c.mode);
        // Turns the grid on at the stored size first, so that the case that switches off really
        // goes from 1000 to 0.
        SetSnapGrid(1, -1, -1);
        SetSnapGrid(c.enable, -1, c.size);
        EXPECT_EQ(snapGridSize, c.expectedActive);
        EXPECT_EQ(prefs.*c.field, c.expectedSize);
    }
    // Toggling back on takes the current mode's size.
    timeDisplayMode.store(kDisplaySamples);
    prefs.samplesGridSize = 777;
    snapGridSize = 0;
    ToggleSnapToGrid();
    EXPECT_EQ(snapGridSize, 777);
    ToggleSnapToGrid();
    EXPECT_EQ(snapGridSize, 0);
    // The options flip and flip back.
    prefs.autoZeroCross = prefs.autoSnapInSelectMode = prefs.autoSnapWhenShifting = 0;
    ToggleAutoZeroCross();
    ToggleAutoSnapInSelectMode();
    ToggleAutoSnapWhenShifting();
    EXPECT_EQ(prefs.autoZeroCross, 1u);
    EXPECT_EQ(prefs.autoSnapInSelectMode, 1u);
    EXPECT_EQ(prefs.autoSnapWhenShifting, 1u);
    ToggleAutoZeroCross();
    ToggleAutoSnapInSelectMode();
    ToggleAutoSnapWhenShifting();
    EXPECT_EQ(prefs.autoZeroCross + prefs.autoSnapInSelectMode + prefs.autoSnapWhenShifting, 0u);
}

TEST(ZeroCross, PicksTheQuietestFrameNearestTheCursor) {
    struct Case {
        const char* what;
        std::uint32_t count, centre;
        std::vector<std::pair<std::uint32_t, std::int32_t>> quiet;  // frame, level
        std::int32_t expected;
    };
    // The result is a signed distance from the centre: frame 30 seen from centre 20 is 10, frame
    // 15 is -5. Loudness decides first, then distance, and a full tie goes to the later frame. In
    // the last case frame 0 is the quietest, yet frame 6 wins with 6 - 3 = 3.
    const Case cases[] = {
        {"equal quiet frames 10 each side: the later", 41, 20, {{10, 0}, {30, 0}}, 10},
        {"a quieter frame behind wins", 41, 20, {{10, 0}, {30, 4}}, -10},
        {"nearer of equals wins", 41, 20, {{15, 0}, {30, 0}}, -5},
        {"silence everywhere stays", 41, 20, {}, 0},
        {"at an entry start only forward frames", 20, 0, {{5, 0}}, 5},
        {"frame 0 is never examined", 20, 3, {{0, 0}, {6, 2}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool silent = c.quiet.empty();
        // The two channels have opposite signs, so a plain sum would be 0 for loud and quiet
        // frames alike; only a sum of magnitudes can tell them apart.
        std::vector<StereoFrame> frames(c.count, StereoFrame{silent ? 0 : 1000, silent ? 0 : -1000});
        for (auto [k, level] : c.quiet) frames[k] = StereoFrame{level, -level};
        EXPECT_EQ(FindNearestZeroCross(frames.data(), c.count, c.centre), c.expected);
    }
    // The loudest samples sum without overflow.
    std::vector<StereoFrame> loud(5, StereoFrame{INT32_MIN, INT32_MIN});
    loud[3] = StereoFrame{INT32_MAX, INT32_MIN};
    EXPECT_EQ(FindNearestZeroCross(loud.data(), 5, 1), 2);
}

// Starts from a fresh mixer and empty automation lists. The lists are global but are pointed at
// vectors local to the test, so they are emptied again afterwards to keep no pointer into freed
// memory.
class LegacyEqTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitMixer();
        for (auto& layer : automationLists)
            for (AutomationList& list : layer) list = AutomationList{};
    }
    void TearDown() override {
        for (auto& layer : automationLists)
            for (AutomationList& list : layer) list = AutomationList{};
    }
};

TEST_F(LegacyEqTest, BringsGainsAndQsToTodaysScaleStaticAndAutomation) {
    struct Band {
        std::int32_t gain, q, newGain, newQ;
    };
    // The gain decides how a band's Q is converted. A flat band, gain 30, gets the Q 14; a boosted
    // one gets 13 more, so 10 becomes 23, with 29 as the limit; a cut band follows another scale,
    // where 10 becomes 11 and 0 becomes 3. Full boost and full cut, 60 and 0, move in to 53 and 7.
    const Band bands[5] = {{30, 5, 30, 14}, {60, 10, 53, 23}, {0, 10, 7, 11}, {60, 29, 53, 29}, {0, 0, 7, 3}};
    const std::int32_t ch = 7;
    for (std::int32_t b = 0; b < 5; ++b) {
        // Each band takes three parameters in a row from 5 on: Q, frequency, gain. Band 4
        // therefore has its Q at 17 and its gain at 19. The 77 in the frequency slot must come
        // through unchanged.
        mixerStaticParams[ch][5 + 3 * b] = bands[b].q;
        mixerStaticParams[ch][7 + 3 * b] = bands[b].gain;
        mixerStaticParams[ch][6 + 3 * b] = 77;
    }
    std::vector<AutomationEntry> entries(6);
    // Pairs of parameter and old value, in playing order, which matters: entry 1 boosts band 1, so
    // the Q in entry 2 becomes 10 + 13 = 23. Entry 5 is the Q of band 3, whose static gain of 60
    // counts because no entry changed it: 20 + 13 = 33, held to 29.
    const std::int32_t params[6][2] = {{5, 10}, {10, 60}, {8, 10}, {6, 50}, {19, 0}, {14, 20}};
    for (std::size_t i = 0; i < 6; ++i) {
        entries[i] = AutomationEntry{};
        entries[i].state = 5;
        entries[i].param = params[i][0];
        entries[i].value = params[i][1];
    }
    automationLists[2][ch] = AutomationList{entries.data(), 6, 6};
    ConvertLegacyEqValues(1);
    for (std::int32_t b = 0; b < 5; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(mixerStaticParams[ch][5 + 3 * b], bands[b].newQ);
        EXPECT_EQ(mixerStaticParams[ch][7 + 3 * b], bands[b].newGain);
        EXPECT_EQ(mixerStaticParams[ch][6 + 3 * b], 77);
    }
    // Q of a flat band: + 13, not the default; a gain entry then decides the
    // next Q entry of its band; frequencies stay; a Q never passes 29.
    const std::int32_t expected[6] = {23, 53, 23, 50, 7, 29};
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].value, expected[i]);
    }
    // The reference values must be on the new scale as well, equal to the converted entries for
    // the same parameters.
    EXPECT_EQ(mixerOffsetReference[ch][19], 7);
    EXPECT_EQ(mixerOffsetReference[ch][14], 29);
    // Takes the converted entries out of the mixer first, so the second call is tried on a single
    // list in layer 0.
    automationLists[2][ch] = AutomationList{};
    // Without automation the lists are left alone.
    entries[0].value = 10;
    automationLists[0][ch] = AutomationList{entries.data(), 1, 6};
    ConvertLegacyEqValues(0);
    EXPECT_EQ(entries[0].value, 10);
    automationLists[0][ch] = AutomationList{};
}

}  // namespace

namespace {

// Snaps by quarter notes taken from the tempo map. Unlike samples mode, previous from between two
// points stops at the lower one, and only a position already on a point goes a whole step down.
TEST_F(SnapGridTest, TempoGridFollowsTheTempoMapsQuarterNotes) {
    ResetTempoMap();
    LoadTempoSegment(0, &tempoSegment, 0, 0);
    timeDisplayMode.store(kDisplayTempo);
    snapGridSize = 2400;
    const std::uint32_t quarter = std::uint32_t(tempoSegment.samplesPerQuarter);
    // Keeps quarter + 50 in the first half of its step, so it really lies between two points and
    // not on or past the next one.
    ASSERT_GT(quarter, 100u);
    struct Case {
        const char* what;
        std::uint32_t position;
        std::int32_t percent;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"previous from between is the lower point", quarter + 50, 100, quarter},
        {"previous from a point is one step below", 2 * quarter, 100, quarter},
        {"next from between", quarter + 50, 0, 2 * quarter},
        {"nearest below half", quarter + quarter / 4, 50, quarter},
        {"nearest above half", quarter + 3 * quarter / 4, 50, 2 * quarter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Loaded again for each case, so that none depends on what an earlier snap left in
        // tempoSegment.
        LoadTempoSegment(0, &tempoSegment, 0, 0);
        EXPECT_EQ(snapped(c.position, c.percent), c.expected);
    }
}

}  // namespace
