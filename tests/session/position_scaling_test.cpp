// The rounding rules and the session sample-rate change.
#include "session_fixture.h"
#include "session/mt_edits.h"

// Checks the rounding of scaled positions against worked values, then checks that session entries
// follow that rounding when the rate goes from 44100 to 48000. The first test runs the scaling
// functions through one table. The second builds three entries, converts them and compares starts
// and lengths with RescaleRounded, so it relies on the rules the first one pins down.
TEST(PositionScaling, RoundingRulesGiveTheSameSampleEverywhere) {
    struct Case {
        const char* what;
        // The last two arguments swap roles: the rescale cases divide by b and multiply by c, the
        // MulDiv cases multiply by b and divide by c.
        std::uint32_t (*fn)(std::uint32_t, std::uint32_t, std::uint32_t);
        std::uint32_t a, b, c, expected;
    };
    auto rescale = [](std::uint32_t v, std::uint32_t from, std::uint32_t to) { return RescaleRounded(v, from, to); };
    const Case cases[] = {
        {"one second up", rescale, 44100, 44100, 48000, 48000},
        {"remainder 44100 >= 24000 rounds up", rescale, 1, 48000, 44100, 1},
        {"remainder 44100 < 48000 rounds down", rescale, 1, 96000, 44100, 0},
        {"rate 0 leaves the value", rescale, 77, 0, 48000, 77},
        {"beyond 32 bits saturates", rescale, 0xF0000000u, 44100, 192000, 0xFFFFFFFFu},
        {"equal factors return at once", MulDivRounded, 123456789, 100000000, 100000000, 123456789},
        {"divisor 0 leaves the value", MulDivRounded, 5, 3, 0, 5},
        {"odd divisor: (d-1)/2 already rounds up", MulDivRounded, 1, 1, 3, 1},
        {"odd divisor: 4/3 rounds up too", MulDivRounded, 4, 1, 3, 2},
        {"round-up keeps 3 for remainder 1", MulDivRoundUp, 10, 1, 3, 3},
        {"round-up gives 2 for remainder 2", MulDivRoundUp, 5, 1, 3, 2},
        {"round-up of nothing stays 0", MulDivRoundUp, 0, 7, 3, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.fn(c.a, c.b, c.c), c.expected) << c.what;
}

TEST_F(SessionTest, RateChangeKeepsButtedEntriesButtedAndLengthsFromTheirRegions) {
    std::int32_t a = makeRegion("a.wav", 0, 44100);
    std::int32_t b = makeRegion("a.wav", 1000, 23051);  // 22051 frames: no whole number at 48000
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // 0 and butted at 44100, then a gap, then one more.
    ASSERT_EQ(AddMtEntry(0, 0, 0, a, 0, 0, 0, 0, 0, -1, -1, -1, 1), 0);
    ASSERT_EQ(AddMtEntry(0, 0, 44100, b, 0, 0, 0, 0, 0, -1, -1, -1, 1), 0);
    ASSERT_EQ(AddMtEntry(0, 0, 100001, a, 0, 0, 0, 0, 0, -1, -1, -1, 1), 0);
    sessionSampleRate = 48000;
    ChangeSessionSampleRate(-1, 44100, 48000);
    const MtEntry* e = mtEntryLists[0][0];
    ASSERT_EQ(mtEntryCount[0][0], 3);
    EXPECT_EQ(e[0].start, 0u);
    EXPECT_EQ(e[0].end, 48000u);
    EXPECT_EQ(e[1].start, e[0].end);
    // 22051 * 48000 / 44100 is about 24001.09, so the length becomes 24001 and the entry ends at
    // 72001.
    EXPECT_EQ(e[1].end - e[1].start, RescaleRounded(22051, 44100, 48000));
    // About 108844.63, which rounds up to 108845.
    EXPECT_EQ(e[2].start, RescaleRounded(100001, 44100, 48000));
    EXPECT_EQ(e[2].end - e[2].start, 48000u);
}
