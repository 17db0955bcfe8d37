// Table growth and emptying.
#include <cstring>

#include "session_fixture.h"
#include "mixer/automation.h"
#include "sync/control_track.h"

namespace {
// Checks a record as a row of 32-bit words, because an end marker has -1 in every field. It sees
// just the one record it is given, so callers pass the first record of a table to show that the
// table is empty.
template <typename T>
bool allMinusOne(const T* record) {
    const std::int32_t* w = reinterpret_cast<const std::int32_t*>(record);
    for (std::size_t i = 0; i < sizeof(T) / 4; ++i)
        if (w[i] != -1) return false;
    return true;
}
}  // namespace

TEST_F(SessionTest, GrowEditTableMakesRoomOnlyWhenNeededAndNeverWraps) {
    struct Case {
        const char* what;
        std::int32_t kind;
        std::uint32_t index;
        std::int32_t layer, track;
        std::int32_t result;
        std::uint32_t capacityAfter;  // of the sound-file table
    };
    // The cases share one table and run in order, so each starts from the capacity the one before
    // left. Growth is needed once index + 1 reaches the capacity: 98 fits in 100, while 99 grows
    // the table to 99 + 50 = 149. The refused calls after that must leave 149 alone. For index
    // 0xFFFFFFFF the sum wraps to 0 in 32 bits, which would look like room.
    const Case cases[] = {
        {"98 + 1 is below 100", 1, 98, 0, 0, 0, 100},
        {"99 + 1 is not: grows to 149", 1, 99, 0, 0, 0, 149},
        {"index 0xFFFFFFFF must not wrap to room", 1, 0xFFFFFFFFu, 0, 0, 5, 149},
        {"beyond any memory limit", 1, 0x7FFFFFFFu, 0, 0, 5, 149},
        {"entries of a non-input track", 3, 20, 0, 48, 1, 149},
        {"entries of a negative layer", 3, 20, -1, 0, 1, 149},
        {"automation beyond channel 65", 5, 30, 0, 66, 1, 149},
        {"unknown kind", 7, 1, 0, 0, 5, 149},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GrowEditTable(c.kind, c.index, c.layer, c.track), c.result) << c.what;
        EXPECT_EQ(soundFileCapacity, c.capacityAfter) << c.what;
    }
    // Each kind grows by its own step past the index asked for: an entry list from 10 to 9 + 100 =
    // 109, the regions to 100 + 100 = 200, an automation list to 19 + 200 = 219. Layer 3 with
    // channel 65 is accepted, where channel 66 was refused above.
    EXPECT_EQ(mtEntryCapacity[0][0], 10u);
    EXPECT_EQ(GrowEditTable(3, 9, 0, 0), 0);
    EXPECT_EQ(mtEntryCapacity[0][0], 109u);
    EXPECT_EQ(GrowEditTable(2, 100, 0, 0), 0);
    EXPECT_EQ(regionCapacity, 200u);
    EXPECT_EQ(GrowEditTable(5, 19, 3, 65), 0);
    EXPECT_EQ(automationLists[3][65].capacity, 219);
}

TEST_F(SessionTest, ResetEmptiesEveryTableToEndMarkers) {
    // Something is put into the tables and names first, so the checks after the reset can't pass
    // on a session that was empty anyway.
    makeRegion("a.wav", 0, 100);
    ASSERT_EQ(soundFileCount, 1);
    std::strcpy(regionGroupNames[3], "Drums");
    std::strcpy(selectGroupNames[2], "Verse");
    trackDisabled[5] = 1;
    ResetEditTables();
    EXPECT_EQ(soundFileCount, 0);
    EXPECT_EQ(regionCount, 0);
    EXPECT_EQ(nextRegionNumber, 1u);
    EXPECT_TRUE(allMinusOne(&soundFileTable[0]));
    EXPECT_TRUE(allMinusOne(&regionTable[0]));
    EXPECT_EQ(regionListOrder[0], -1);
    for (std::int32_t layer = 0; layer < kLayers; ++layer)
        for (std::int32_t track = 0; track < kInputTracks; ++track) {
            EXPECT_EQ(mtEntryCount[layer][track], 0);
            EXPECT_TRUE(allMinusOne(&mtEntryLists[layer][track][0]));
        }
    EXPECT_TRUE(allMinusOne(&ctrlTrackTable[0]));
    EXPECT_TRUE(allMinusOne(&automationLists[2][60].entries[0]));
    // Group 0 keeps a fixed name after a reset; the other names become empty strings.
    EXPECT_STREQ(regionGroupNames[0], "All Regions");
    EXPECT_STREQ(regionGroupNames[3], "");
    EXPECT_STREQ(selectGroupNames[2], "");
    EXPECT_EQ(currentRegionGroup, 0);
    EXPECT_EQ(trackDisabled[5], 0);
}

TEST_F(SessionTest, ResetKeepingFilesLeavesTheSoundFileTableAndItsHandles) {
    makeRegion("a.wav", 0, 100);
    SoundFileRecord before = soundFileTable[0];
    ResetEditTablesKeepFiles();
    EXPECT_EQ(soundFileCount, 1);
    EXPECT_EQ(std::memcmp(&before, &soundFileTable[0], sizeof before), 0);
    EXPECT_EQ(regionCount, 0);
}
