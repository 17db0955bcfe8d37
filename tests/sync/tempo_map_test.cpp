// The tempo map: conversions through the segment, the ruler grid, the rows a
// session file gives, the boundary checks and the map edits.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/preferences.h"
#include "app/text_helpers.h"
#include "platform/dialogs/dialog_answers.h"
#include "session/byte_order.h"
#include "session/session_file.h"
#include "sync/tempo_map.h"
#include "sync/time_formats.h"
#include "tests/app/kit_fixture.h"
#include "tests/support/prompt_typist.h"
#include "platform/ui/send_post.h"
#include "views/multitrack.h"

namespace {

// 44100 Hz, 120 BPM in 4/4 at 480 ticks per quarter, tempo mode, cursor at 0.
void startTempoSession() {
    // The preferences come before ResetTempoMap because the fresh map is built from them. Tempo is
    // held in thousandths of a BPM and ticks per quarter in tenths, so 120000 is 120 BPM and 4800
    // is 480 ticks.
    sessionSampleRate = 44100;
    prefs.defaultTempo = 120000;
    prefs.defaultNumerator = prefs.defaultDenominator = 4;
    prefs.defaultTicksPerQuarterX10 = 4800;
    ResetTempoMap();
    SetTimeDisplayMode(kDisplayTempo);
    zeroLocate = displayZero = 0;
    mtCursor = MtCursorState{};
    // Requests left by earlier work are dropped, so a test reads only the warnings it caused.
    plat::takeDialogRequests();
}
void endTempoSession() {
    // The display mode, the map and the cursor are global, so they are put back for whichever test
    // runs next.
    SetTimeDisplayMode(kDisplayTime);
    ResetTempoMap();
    mtCursor = MtCursorState{};
}

class TempoMapTest : public ::testing::Test {
protected:
    void SetUp() override { startTempoSession(); }
    void TearDown() override { endTempoSession(); }
    static std::vector<std::string> warnings() {
        std::vector<std::string> texts;
        // Taking the requests also empties the list, so each call returns only what was shown
        // since the last one.
        for (const plat::DialogRequest& r : plat::takeDialogRequests()) texts.push_back(r.text);
        return texts;
    }
    // Rows as the session chunk holds them.
    static std::vector<std::uint8_t> chunkRows(const std::vector<std::vector<std::int32_t>>& rows) {
        // A row is nine little-endian 32-bit words, 36 bytes. Every row passed in must have all
        // nine, as the loop reads them without checking; a -1 is stored as FFFFFFFF.
        std::vector<std::uint8_t> bytes(rows.size() * 36);
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t w = 0; w < 9; ++w) StoreLe32(bytes.data() + 36 * r + 4 * w, std::uint32_t(rows[r][w]));
        return bytes;
    }
    static std::vector<std::int32_t> row(std::int32_t measure, std::int32_t beat, std::int32_t tempo,
                                         std::int32_t numerator = 4, std::int32_t mcc = -1) {
        // The two leading words and the tick stay 0 and the denominator is fixed at 4. A last word
        // of -1 means the row does not renumber the measures.
        return {0, 0, measure, beat, 0, tempo, numerator, 4, mcc};
    }
};

TEST_F(TempoMapTest, SamplesConvertToMeasuresBeatsAndTicksAndBack) {
    // 120 BPM is two beats a second, so a beat is 44100 / 2 samples.
    EXPECT_DOUBLE_EQ(tempoSegment.samplesPerBeat, 22050);
    EXPECT_DOUBLE_EQ(tempoSegment.ticksPerBeat, 480);
    struct Case {
        std::uint32_t samples, measure, beat;
        double tick;
    };
    // Measures and beats count from 0 here. 33075 samples are one and a half beats, giving beat 1
    // and tick 240. One sample is 480 / 22050 = 0.022 of a tick, so 88199 falls just short of
    // measure 1, at 479.978.
    const Case cases[] = {{0, 0, 0, 0}, {33075, 0, 1, 240}, {88200, 1, 0, 0}, {88199, 0, 3, 479.978}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samples);
        TempoSegment s = tempoSegment;
        SamplesToTempoPosition(c.samples, &s);
        EXPECT_EQ(s.positionMeasure, c.measure);
        EXPECT_EQ(s.positionBeat, c.beat);
        EXPECT_NEAR(s.positionTick, c.tick, 0.001);
        // With the fraction of a tick dropped, the way back may land earlier than the starting
        // sample but never later.
        s.positionTick = FloorWithTolerance(s.positionTick);
        EXPECT_LE(TempoPositionToSamples(&s), c.samples);
        EXPECT_EQ(s.positionTick, double(FloorWithTolerance(c.tick)));
    }
    // A whole tick converts to the first sample that shows it.
    TempoSegment s = tempoSegment;
    // Fourteen beats are 308700 samples and 17 ticks are 780.94, so the exact place is 309480.94.
    // Rounding up gives 309481, the first sample that shows tick 17; the one before it still shows
    // 16. Rounding down would lose a tick on every such round trip.
    s.positionMeasure = 3, s.positionBeat = 2, s.positionTick = 17;
    const std::uint32_t first = TempoPositionToSamples(&s);
    SamplesToTempoPosition(first, &s);
    EXPECT_EQ(FloorWithTolerance(s.positionTick), 17);
    SamplesToTempoPosition(first - 1, &s);
    EXPECT_EQ(FloorWithTolerance(s.positionTick), 16);
}

TEST_F(TempoMapTest, RulerGridFollowsTheZoom) {
    struct Case {
        std::int32_t zoom, kind;
        std::uint32_t measures, beats;
        double ticks;
    };
    // Kind 1 steps in measures, 2 in beats and 3 in ticks, and only the matching step is nonzero.
    // Each step spans about 21.5 times the zoom: 22050 / 1024, 11025 / 512, 1378 / 64 and 1411200
    // / 65536.
    const Case cases[] = {{1024, 2, 0, 1, 0}, {512, 3, 0, 0, 240}, {64, 3, 0, 0, 30}, {65536, 1, 16, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        TempoSegment s = tempoSegment;
        ComputeRulerGrid(&s, c.zoom);
        EXPECT_EQ(s.gridKind, c.kind);
        EXPECT_EQ(s.gridStepMeasures, c.measures);
        EXPECT_EQ(s.gridStepBeats, c.beats);
        EXPECT_DOUBLE_EQ(s.gridStepTicks, c.ticks);
        EXPECT_GE(s.gridLabelEvery, 1u);
    }
}

TEST_F(TempoMapTest, TypedTempoAndSignatureLandInTheirRanges) {
    struct TempoCase {
        const char* typed;
        std::int32_t result;
        std::uint32_t tempo;
    };
    // Results are in thousandths of a BPM and held between 20000 and 350000. A number out of
    // range, even one too long for 32 bits, is brought to the nearer limit and accepted. A letter
    // or a second point refuses the text with 1.
    const TempoCase tempos[] = {{"120.5", 0, 120500}, {"19", 0, 20000},       {"12a", 1, 0},
                                {"400", 0, 350000},   {"120.125", 0, 120125}, {"99999999999", 0, 350000},
                                {"1.2.3", 1, 0}};
    for (const TempoCase& c : tempos) {
        SCOPED_TRACE(c.typed);
        std::uint32_t tempo = 0;
        EXPECT_EQ(ParseTempoText(c.typed, &tempo), c.result);
        if (c.result == 0) {
            EXPECT_EQ(tempo, c.tempo);
        }
    }
    struct SignatureCase {
        const char* typed;
        std::int32_t result;
        std::uint32_t numerator, denominator;
    };
    // The numerator is held to 1 through 16, and the denominator comes out as a power of two from
    // 2 to 16, so 7/9 gives 7/8. Missing digits beside a slash count as 0 and are raised to 1/2.
    // No slash, three digits or trailing text is refused.
    const SignatureCase signatures[] = {{"7/9", 0, 7, 8}, {"0/1", 0, 1, 2},   {"99/99", 0, 16, 16}, {"4", 1, 0, 0},
                                        {"123/4", 1, 0, 0}, {"4/4x", 1, 0, 0}, {"/", 0, 1, 2}};
    for (const SignatureCase& c : signatures) {
        SCOPED_TRACE(c.typed);
        std::uint32_t n = 0, d = 0;
        EXPECT_EQ(ParseTimeSignatureText(c.typed, &n, &d), c.result);
        if (c.result == 0) {
            // One number carries both parts: 7/8 becomes 708. Two signatures cannot collide, since
            // a denominator never exceeds 16.
            EXPECT_EQ(n * 100 + d, c.numerator * 100 + c.denominator);
        }
    }
}

TEST_F(TempoMapTest, FileRowsKeepTheirRangesAndAnOutOfOrderRowEndsTheMap) {
    struct Case {
        const char* what;
        std::vector<std::vector<std::int32_t>> rows;
        std::int32_t count;  // rows written back, with the end row
    };
    std::vector<std::vector<std::int32_t>> many{row(0, 0, 120000)};
    // With row 0 this makes 600 rows in rising order, so nothing but their number can cut the map
    // short.
    for (std::int32_t m = 1; m < 600; ++m) many.push_back(row(m, 0, 120000 + m));
    const Case cases[] = {
        {"a 600-row chunk keeps 500", many, 500},
        {"a row before its predecessor ends the map", {row(0, 0, 120000), row(4, 0, 90000), row(2, 0, 60000)}, 3},
        {"a beat beyond the signature ends the map", {row(0, 0, 120000), row(4, 5, 90000)}, 2},
        {"a renumbering forward ends the map", {row(0, 0, 120000), row(4, 0, 90000, 4, 9)}, 2},
        {"the end row ends it", {row(0, 0, 120000), {-1, -1, -1, -1, -1, -1, -1, -1, -1}, row(9, 0, 1)}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> bytes = chunkRows(c.rows);
        // The count is cut to 500 before the call, so the last hundred rows of the long case are
        // not offered. Where a bad row ends the map, the rows before it stay and an end row
        // follows: measures 0 and 4 plus the end row count as 3.
        TakeTempoMapRows(bytes.data(), std::int32_t(std::min<std::size_t>(c.rows.size(), 500)));
        EXPECT_EQ(TempoMapRowCount(), c.count);
        EXPECT_EQ(tempoSegment.entryIndex, 0);
    }
    // Words out of range are brought in; row 0 keeps its place.
    const std::vector<std::uint8_t> bad =
        chunkRows({{77, 3, 5, 1, 9, 5, 40, 5, 3}, {0, 0, 2, 0, 0, 60000, 3, 4, -1}, {0, 0, 3, 0, 0, 999999, 0, 99, 0}});
    TakeTempoMapRows(bad.data(), 3);
    const std::uint32_t got[] = {tempoMap.tempo[0], tempoMap.numerator[0], tempoMap.denominator[0],
                                 tempoMap.measure[0], tempoMap.beat[0], tempoMap.tick[0],
                                 tempoMap.tempo[2], tempoMap.numerator[2], tempoMap.denominator[2]};
    // Row 0 has its tempo of 5 raised to 20000, its numerator cut from 40 to 16 and its
    // denominator taken from 5 to 4. It sits at measure 0 although the file says measure 5, beat
    // 1, tick 9. Row 2 meets the opposite limits.
    const std::uint32_t want[] = {20000, 16, 4, 0, 0, 0, 350000, 1, 16};
    for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(got[i], want[i]) << i;
    EXPECT_EQ(tempoMap.startSample[0], 0);
    // Row 0 cannot renumber the measures, so the 3 in its last word is dropped.
    EXPECT_EQ(tempoMap.measureCountChange[0], -1);
    // Start samples follow the positions: two measures of 16/4 at 20 BPM, then one of 3/4 at 60.
    const std::int32_t perBeat = 44100 * 3;
    EXPECT_EQ(tempoMap.startSample[1], 2 * 16 * perBeat);
    EXPECT_EQ(tempoMap.startSample[2], 2 * 16 * perBeat + 3 * 44100);
    // A last word of 0 makes measure 3 the first of a new numbering, so its offset is 3 - 0.
    EXPECT_EQ(tempoMap.measureOffset[2], 3);
}

TEST_F(TempoMapTest, ChangesAreRefusedOffTheirBoundaries) {
    const std::string beatOnly =
        "This Tempo Map Change Can Only Be Entered On Exact Beat Boundaries!\n(Activate Snap-To-Grid Mode)";
    const std::string measureOnly =
        "This Tempo Map Change Can Only Be Entered On Exact Measure Boundaries!\n(Activate Snap-To-Grid Mode)";
    struct Case {
        std::uint32_t cursor;
        std::int32_t kind, result;
        std::string warning;
    };
    // Kind 1 needs a beat boundary and kind 0 a measure boundary, so 44100, two beats in, passes
    // the first and fails the second. 22051 is one sample past a beat, only 0.022 of a tick, and
    // passes. 356352 is 3552 samples past beat 16, about 77 ticks, and fails.
    const Case cases[] = {
        {33075, 1, 1, beatOnly},  {44100, 1, 0, ""},         {44100, 0, 1, measureOnly},
        {88200, 0, 0, ""},        {22051, 1, 0, ""},  // a tick below 1 counts as 0
        {356352, 1, 1, beatOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cursor);
        mtCursor.cursor = c.cursor;
        EXPECT_EQ(CheckTempoMapChangePosition(c.kind), c.result);
        const std::vector<std::string> shown = warnings();
        if (c.warning.empty()) EXPECT_TRUE(shown.empty());
        else EXPECT_EQ(shown, std::vector<std::string>{c.warning});
    }
    // The cursor still stands off a beat, yet only the mode warning appears: the display mode is
    // checked before the position.
    SetTimeDisplayMode(kDisplaySamples);
    EXPECT_EQ(CheckTempoMapChangePosition(1), 1);
    EXPECT_EQ(warnings(), std::vector<std::string>{"Tempo Map Changes Can Only Be Entered When Tempo Mode Is Active!"});
}

TEST_F(TempoMapTest, InsertedRowsRetimeTheMapAndAFullMapDropsItsLastRow) {
    // A row at each measure: one row short of full, then full.
    for (std::uint32_t m = 1; m < 500; ++m) {
        mtCursor.cursor = m * 88200;
        ASSERT_EQ(CheckTempoMapChangePosition(1), 0);
        // The change is made in tempoSegment between the check and the insertion, because
        // InsertTempoMapEntry takes no arguments and reads the new row from there. Keeping 120 BPM
        // leaves the measure starts at multiples of 88200.
        tempoSegment.tempo = 120000;
        InsertTempoMapEntry();
        ASSERT_EQ(tempoSegment.entryIndex, std::int32_t(m));
    }
    // Row 0 and the 499 insertions fill the map, leaving no room for an end row.
    EXPECT_EQ(TempoMapRowCount(), 500);
    EXPECT_EQ(tempoMap.measure[499], 499u);
    // Halfway through measure 10, at 60 BPM: later rows move on and measure 499 is gone.
    mtCursor.cursor = 10 * 88200 + 44100;
    ASSERT_EQ(CheckTempoMapChangePosition(1), 0);
    tempoSegment.tempo = 60000;
    InsertTempoMapEntry();
    // Rows 0 to 10 hold measures 0 to 10, so a change inside measure 10 becomes row 11 and each
    // later row moves up one place.
    EXPECT_EQ(tempoSegment.entryIndex, 11);
    EXPECT_EQ(tempoMap.measure[11], 10u);
    EXPECT_EQ(tempoMap.beat[11], 2u);
    EXPECT_EQ(tempoMap.measure[499], 498u);
    // Measure 11 starts after the two remaining beats of measure 10, now 44100 samples each:
    // 1014300 instead of 970200.
    EXPECT_EQ(tempoMap.startSample[12], 10 * 88200 + 44100 + 2 * 44100);
    // At a row's own start the row is rewritten in place.
    mtCursor.cursor = 0;
    ASSERT_EQ(CheckTempoMapChangePosition(1), 0);
    tempoSegment.tempo = 240000;
    InsertTempoMapEntry();
    EXPECT_EQ(tempoMap.tempo[0], 240000u);
    // At 240 BPM a beat is 11025 samples, so measure 1 now starts at 44100. The row count stays
    // the same because nothing was inserted.
    EXPECT_EQ(tempoMap.startSample[1], 44100);
    EXPECT_EQ(TempoMapRowCount(), 500);
}

// The prompts answered as a user types, through the kit's desktop.
class TempoPromptTest : public kit_test::KitDesktop {
protected:
    // Runs the command with one answer typed into its prompt.
    static void answer(const char* text, void (*command)()) {
        test_support::PromptTypist typist;
        // The answer is lined up before the command runs, because the prompt opens inside the
        // command.
        typist.answerNext(text);
        command();
        plat::testing::pumpUntilIdle();
    }
    void SetUp() override {
        // The desktop is set up before the tempo session and taken down after it, so the session's
        // calls always have it available.
        KitDesktop::SetUp();
        plat::setInteractiveDialogs(false);
        prefs.autoEdlUndo = 0;
        startTempoSession();
    }
    void TearDown() override {
        endTempoSession();
        KitDesktop::TearDown();
    }
};

TEST_F(TempoPromptTest, MeasureCountsMayOnlyStepBackAndRenumberFromTheirRow) {
    // Shown measure 9 is absolute measure 8.
    mtCursor.cursor = 8 * 88200;
    // 12 is past the shown 9, so the command is refused and the map keeps its two rows, the first
    // and the end row.
    answer("12", SetTempoMapMeasureCount);
    std::vector<std::string> shown;
    for (const plat::DialogRequest& r : plat::takeDialogRequests()) shown.push_back(r.text);
    EXPECT_EQ(shown, std::vector<std::string>{"Measure Count Changes May Not Step Forward!"});
    EXPECT_EQ(TempoMapRowCount(), 2);
    answer("1", SetTempoMapMeasureCount);
    ASSERT_EQ(TempoMapRowCount(), 3);
    // The typed 1 is stored counting from 0. The offset of 8 is what is taken from an absolute
    // measure to number it from this row.
    EXPECT_EQ(tempoMap.measureCountChange[1], 0);
    EXPECT_EQ(tempoMap.measureOffset[1], 8);
    // A cancelled prompt adds nothing.
    mtCursor.cursor = 12 * 88200;
    answer("", SetTempoMapMeasureCount);
    EXPECT_EQ(TempoMapRowCount(), 3);
    // Later rows keep the new numbering.
    answer("120.5", SetTempoMapTempo);
    ASSERT_EQ(TempoMapRowCount(), 4);
    EXPECT_EQ(tempoMap.tempo[2], 120500u);
    EXPECT_EQ(tempoMap.measureOffset[2], 8);
    EXPECT_EQ(tempoMap.tempo[0], 120000u);
}

}  // namespace

namespace {

// Rows at measure 4 (3/4) and at measure 6 renumbered to 1, the map two measures after the zero locate.
TEST_F(TempoPromptTest, JumpsAndTypedPositionsCountFromTheZeroLocate) {
    zeroLocate = displayZero = 2 * 88200;
    mtCursor.cursor = zeroLocate + 4 * 88200;
    // Kind 0, as a signature may change only at the start of a measure.
    ASSERT_EQ(CheckTempoMapChangePosition(0), 0);
    tempoSegment.numerator = 3;
    // The 3/4 measures from here on are 3 * 22050 = 66150 samples long, which the next position
    // relies on.
    InsertTempoMapEntry();
    // Measure 6 absolute lies two 3/4 measures after measure 4.
    mtCursor.cursor = zeroLocate + 4 * 88200 + 2 * 66150;
    answer("1", SetTempoMapMeasureCount);
    ASSERT_EQ(TempoMapRowCount(), 4);
    ASSERT_EQ(tempoMap.measureOffset[2], 6);

    // These are 176400, 529200 and 661500: row starts as cursor positions, with the zero locate
    // added.
    const std::uint32_t rowStarts[3] = {zeroLocate, zeroLocate + 4 * 88200, zeroLocate + 4 * 88200 + 2 * 66150};
    mtCursor.cursor = zeroLocate + 100;
    ShowPosition(mtCursor.cursor, 44100, 1, 0, 0);
    for (std::int32_t i = 1; i < 3; ++i) {
        EXPECT_EQ(GotoNextTempoMapEntry(), 1);
        EXPECT_EQ(mtCursor.cursor, rowStarts[i]) << i;
        EXPECT_EQ(mtCursor.playStart, rowStarts[i]);
    }
    // The return value tells that tempo mode took the key, not that the cursor moved; outside
    // tempo mode it is 0.
    EXPECT_EQ(GotoNextTempoMapEntry(), 1);  // no row after the last
    EXPECT_EQ(mtCursor.cursor, rowStarts[2]);
    EXPECT_EQ(GotoPrevTempoMapEntry(), 1);
    EXPECT_EQ(mtCursor.cursor, rowStarts[1]);
    // A typed measure counts in the numbering of the row the cursor is in:
    // shown measure 3, beat 2 is two measures and a beat past that numbering's start.
    answer("3>2>0", GotoTempoPosition);
    // The numbering in force began at the zero locate, so the typed place lies in the 4/4 part:
    // 176400 + 176400 + 22050 = 374850.
    EXPECT_EQ(mtCursor.cursor, zeroLocate + 2 * 88200 + 22050);
    EXPECT_EQ(std::string(positionDisplayText), "0003>02>0000");
    mtCursor.cursor = rowStarts[2];
    ShowPosition(mtCursor.cursor, 44100, 1, 0, 0);
    answer("3>2>0", GotoTempoPosition);
    // The same typed text, read from the renumbered row, counts 3/4 measures from 661500 and gives
    // 815850. Both places display alike.
    EXPECT_EQ(mtCursor.cursor, rowStarts[2] + 2 * 66150 + 22050);
    EXPECT_EQ(std::string(positionDisplayText), "0003>02>0000");
    // Outside tempo mode the keys keep their other meaning.
    SetTimeDisplayMode(kDisplaySamples);
    EXPECT_EQ(GotoNextTempoMapEntry(), 0);
    EXPECT_EQ(GotoPrevTempoMapEntry(), 0);
}

}  // namespace
