// The entry primitives: add with push, find, delete with its pull modes,
// split of shared regions, and the end of the timeline.
#include <vector>

#include "session_fixture.h"
#include "session/mt_edits.h"
#include "views/multitrack.h"

namespace {

struct Span {
    std::uint32_t start, end;
    bool operator==(const Span&) const = default;
};

std::vector<Span> spans(std::int32_t track) {
    std::vector<Span> out;
    for (std::int32_t i = 0; i < mtEntryCount[0][track]; ++i)
        out.push_back({mtEntryLists[0][track][i].start, mtEntryLists[0][track][i].end});
    return out;
}

std::int32_t add(std::uint32_t start, std::int32_t region, std::int32_t row = 0) {
    return AddMtEntry(0, row, start, region, 0, 0, 0, -1, -1, -1, -1, -1, 1);
}

}  // namespace

class EntryTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        second = makeRegion("a.wav", 0, 44100);        // 1 s
        tenSeconds = makeRegion("b.wav", 0, 441000);   // 10 s
        confirmSuppressCount = 1;
    }
    void TearDown() override {
        confirmSuppressCount = 0;
        SessionTest::TearDown();
    }
    std::int32_t second = -1, tenSeconds = -1;
};

TEST_F(EntryTest, AddIntoAGapPushesTheButtedRunOnly) {
    const std::uint32_t s = 44100;
    // A butted run of three from 10 s, then one after a gap of 6 s.
    for (std::uint32_t at : {10 * s, 11 * s, 12 * s, 19 * s}) ASSERT_EQ(add(at, second), 0);
    ASSERT_EQ(add(5 * s, tenSeconds), 0);  // into a 5 s gap
    EXPECT_EQ(spans(0), (std::vector<Span>{{5 * s, 15 * s}, {15 * s, 16 * s}, {16 * s, 17 * s}, {17 * s, 18 * s},
                                           {19 * s, 20 * s}}));
    // Inside an entry: it goes to that entry's end and the cursor follows.
    ASSERT_EQ(add(6 * s, second), 0);
    EXPECT_EQ(mtCursor.cursor, 15 * s);
    EXPECT_EQ(spans(0)[1], (Span{15 * s, 16 * s}));
    EXPECT_EQ(spans(0)[2], (Span{16 * s, 17 * s}));
}

TEST_F(EntryTest, FindAtAnEntrysEndReturnsTheNextEntry) {
    ASSERT_EQ(add(0, second), 0);
    ASSERT_EQ(add(50000, second), 0);
    struct Case {
        std::uint32_t position, index, start;
        std::int32_t beforeStart, atStart;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 1},
        {44099, 0, 0, 0, 0},
        {44100, 1, 50000, 1, 0},  // the end is exclusive
        {50000, 1, 50000, 0, 1},
        {94100, 2, 0xFFFFFFFFu, 1, 0},  // the end marker
    };
    for (const Case& c : cases) {
        MtEntryCursor cursor{};
        FindMtEntryAt(0, 0, c.position, &cursor);
        EXPECT_EQ(cursor.index, c.index) << c.position;
        EXPECT_EQ(cursor.start, c.start) << c.position;
        EXPECT_EQ(cursor.beforeStart, c.beforeStart) << c.position;
        EXPECT_EQ(cursor.atStart, c.atStart) << c.position;
        EXPECT_EQ(cursor.pastEnd, 0) << c.position;
    }
    MtEntryCursor video{};
    FindMtEntryAt(0, kVideoTrackNumber, 0, &video);
    EXPECT_EQ(video.pastEnd, 1);
}

TEST_F(EntryTest, DeleteFirstOfThreeButtedWithEachPullMode) {
    const std::uint32_t s = 44100;
    struct Case {
        std::int32_t pullMode;
        std::vector<Span> after;
    };
    const Case cases[] = {
        {0, {{1 * s, 2 * s}, {2 * s, 3 * s}, {5 * s, 6 * s}}},
        {1, {{0, 1 * s}, {1 * s, 2 * s}, {5 * s, 6 * s}}},
        {2, {{0, 1 * s}, {1 * s, 2 * s}, {4 * s, 5 * s}}},
    };
    for (const Case& c : cases) {
        for (std::uint32_t at : {0u, 1 * s, 2 * s, 5 * s}) ASSERT_EQ(add(at, second, 1), 0);
        ASSERT_EQ(DeleteMtEntry(0, 1, 0, c.pullMode, 1), 0);
        EXPECT_EQ(spans(1), c.after) << c.pullMode;
        while (mtEntryCount[0][1] > 0) DeleteMtEntry(0, 1, 0, 0, 1);
    }
}

TEST_F(EntryTest, SplitOfSharedRegionRenumbersBothHalves) {
    ASSERT_EQ(add(0, second), 0);
    ASSERT_EQ(add(0, second, 1), 0);  // the same region on another track
    ASSERT_EQ(SplitMtEntry(0, 0, 1000, 0, 0), 0);
    ASSERT_EQ(mtEntryCount[0][0], 2);
    const MtEntry& left = mtEntryLists[0][0][0];
    const MtEntry& right = mtEntryLists[0][0][1];
    EXPECT_NE(left.region, second);
    EXPECT_NE(right.region, second);
    EXPECT_NE(left.region, right.region);
    EXPECT_EQ(left.end, 1000u);
    EXPECT_EQ(right.start, 1000u);
    EXPECT_EQ(right.end, 44100u);
    EXPECT_EQ(regionTable[second].start, 0u);  // the other entry's region is untouched
    EXPECT_EQ(regionTable[second].end, 44100u);
    EXPECT_EQ(regionTable[left.region].end, 1000u);
    EXPECT_EQ(regionTable[right.region].start, 1000u);
    EXPECT_EQ(std::string(regionTable[left.region].name), "a | #003");
    EXPECT_EQ(std::string(regionTable[right.region].name), "a | #004");
    // At an entry's start, or in a gap, nothing happens.
    EXPECT_EQ(SplitMtEntry(0, 0, 1000, 0, 0), 1);
    EXPECT_EQ(SplitMtEntry(0, 0, 50000, 0, 0), 1);
}

TEST_F(EntryTest, EditsPastTheEndOfTheTimelineAreRefused) {
    const std::uint32_t s = 44100;
    ASSERT_EQ(add(kLastPosition - 2 * s, second), 0);
    EXPECT_EQ(add(kLastPosition - s / 2, second), 1);  // would end past the end
    EXPECT_EQ(add(kLastPosition - 3 * s, tenSeconds), 1);  // would push the last one past it
    EXPECT_EQ(spans(0), (std::vector<Span>{{kLastPosition - 2 * s, kLastPosition - s}}));
    EXPECT_EQ(AddMtEntry(0, kVideoTrackNumber, 0, second, 0, 0, 0, 0, 0, -1, -1, -1, 1), 1);
    EXPECT_EQ(AddMtEntry(0, 200, 0, second, 0, 0, 0, 0, 0, -1, -1, -1, 1), 1);
    EXPECT_EQ(add(0, 9999), 1);
}
