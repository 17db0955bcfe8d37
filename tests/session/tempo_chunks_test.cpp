// The tempo chunks of the session file carry the map's rows and row 0's words,
// and a damaged chunk is read into a map that keeps its ranges.
#include "views/multitrack.h"
#include "session_file_fixture.h"

#include "session/session_file.h"
#include "sync/tempo_map.h"
#include "sync/time_formats.h"

namespace {

class TempoChunks : public SessionFileTest {
protected:
    void SetUp() override {
        SessionFileTest::SetUp();
        sessionSampleRate = 44100;
        prefs.defaultTempo = 120000;
        prefs.defaultNumerator = prefs.defaultDenominator = 4;
        prefs.defaultTicksPerQuarterX10 = 4800;
        ResetTempoMap();
        SetTimeDisplayMode(kDisplayTempo);
    }
    void TearDown() override {
        SetTimeDisplayMode(kDisplayTime);
        ResetTempoMap();
        mtCursor = MtCursorState{};
        SessionFileTest::TearDown();
    }
    // A row at the cursor with the segment's tempo and signature.
    static void rowAt(std::uint32_t cursor, std::uint32_t tempo, std::uint32_t numerator) {
        mtCursor.cursor = cursor;
        ASSERT_EQ(CheckTempoMapChangePosition(0), 0);
        tempoSegment.tempo = tempo;
        tempoSegment.numerator = numerator;
        InsertTempoMapEntry();
    }
};

TEST_F(TempoChunks, ThreeRowsGoOutAndComeBackWordForWord) {
    rowAt(4 * 88200, 90000, 3);
    rowAt(4 * 88200 + 6 * 29400, 140000, 7);
    tempoSegment.ticksPerQuarterX10 = 9600;
    // A session opens with its cursor at 0, so the first file is written from there too.
    mtCursor.cursor = mtCursor.playStart = 0;
    const std::string path = programPath("tempo.edl");
    ASSERT_EQ(WriteSessionFile(path.c_str(), 1, 0, -1, -1), 0);
    const auto first = bytesOf("tempo.edl");
    const std::size_t tempo = tagOffset(first, "TEMPO DATA     ");
    ASSERT_NE(tempo, std::string::npos);
    const std::int32_t words[] = {120000, 4, 4, 9600};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(wordAt(first, tempo + 16 + 4 * i), words[i]) << i;
    const std::size_t map = tagOffset(first, "TEMPO MAP DATA ");
    ASSERT_EQ(map, tempo + 32);
    EXPECT_EQ(wordAt(first, map + 16), 4);  // three rows and the end row
    const std::int32_t row2[9] = {4 * 88200 + 6 * 29400, 0, 6, 0, 0, 140000, 7, 4, -1};
    for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(wordAt(first, map + 20 + 2 * 36 + 4 * i), row2[i]) << i;
    EXPECT_EQ(wordAt(first, map + 20 + 36 * 0 + 32), -1);  // row 0 never renumbers
    for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(wordAt(first, map + 20 + 3 * 36 + 4 * i), -1) << i;

    ResetTempoMap();
    ASSERT_EQ(ReadSessionFile(path.c_str()), 0);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(TempoMapRowCount(), 4);
    EXPECT_EQ(tempoSegment.ticksPerQuarterX10, 9600u);
    ASSERT_EQ(WriteSessionFile(programPath("again.edl").c_str(), 0, 0, -1, -1), 0);
    EXPECT_TRUE(bytesOf("again.edl") == first);
}

TEST_F(TempoChunks, DamagedWordsAreReadIntoTheirRanges) {
    rowAt(4 * 88200, 90000, 3);
    const std::string path = programPath("tempo.edl");
    ASSERT_EQ(WriteSessionFile(path.c_str(), 1, 0, -1, -1), 0);
    auto bytes = bytesOf("tempo.edl");
    const std::size_t tempo = tagOffset(bytes, "TEMPO DATA     ");
    const std::size_t map = tagOffset(bytes, "TEMPO MAP DATA ");
    putWord(bytes, tempo + 16 + 12, 0);           // no tick resolution
    putWord(bytes, map + 20 + 5 * 4, 0);          // row 0 without a tempo
    putWord(bytes, map + 20 + 6 * 4, 0);          // nor a numerator
    putWord(bytes, map + 20 + 36 + 7 * 4, 0);     // row 1 with denominator 0
    writeBytes("tempo.edl", bytes);
    ResetTempoMap();
    ASSERT_EQ(ReadSessionFile(path.c_str()), 0);
    EXPECT_EQ(tempoSegment.ticksPerQuarterX10, 4800u);
    EXPECT_EQ(tempoMap.tempo[0], 20000u);
    EXPECT_EQ(tempoMap.numerator[0], 1u);
    EXPECT_EQ(tempoMap.denominator[1], 2u);
    EXPECT_GT(tempoSegment.samplesPerBeat, 0.0);
    EXPECT_EQ(TempoMapRowCount(), 3);
}

}  // namespace
