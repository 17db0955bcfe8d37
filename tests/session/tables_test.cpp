// The sound-file and region tables: one record per path, missing files,
// names kept apart within their field, and records freed with their last use.
#include <cstring>
#include <string>

#include "session_fixture.h"
#include "app/input_state.h"
#include "session/mt_edits.h"

// These tests drive the sound-file table and the region table through their public calls and then
// read the records directly. A region holds the index of a sound-file record, so creating a region
// can add a file and deleting the last region that uses a file frees it. Later lines depend on
// slot numbers, and several compare indexes with the first slot, 0.
TEST_F(SessionTest, PathsDifferingOnlyInCaseShareOneRecord) {
    writeWave("a.wav", 3, 44100, 100);
    std::string lower = programPath("a.wav");
    std::string upper = programPath("A.WAV");
    std::int32_t first = FindOrAddSoundFile(lower.c_str(), 0);
    ASSERT_GE(first, 0);
    // Cleared after the first call has added the record, so that the check below shows the second
    // lookup changes nothing in the session.
    sessionModified = 0;
    EXPECT_EQ(FindOrAddSoundFile(upper.c_str(), 0), first);
    EXPECT_EQ(soundFileCount, 1);
    EXPECT_EQ(sessionModified, 0);
    EXPECT_NE(soundFileTable[first].streamHandle, kMissingFileHandle);
    // 100 frames of 4 bytes each, which also shows that the file was really opened and measured.
    EXPECT_EQ(soundFileTable[first].dataBytes, 400u);
}

TEST_F(SessionTest, MissingFileKeepsItsPathWithDefaults) {
    std::string path = programPath("gone.wav");
    std::int32_t index = FindOrAddSoundFile(path.c_str(), 0);
    ASSERT_GE(index, 0);
    const SoundFileRecord& r = soundFileTable[index];
    EXPECT_EQ(r.state, 1);
    EXPECT_EQ(r.streamHandle, kMissingFileHandle);
    EXPECT_EQ(r.bufferedHandle, kMissingFileHandle);
    EXPECT_EQ(r.dataOffset, -1);
    EXPECT_EQ(r.formatCode, 3);
    EXPECT_EQ(r.sampleRate, 44100u);
    EXPECT_EQ(r.bits, 16u);
    EXPECT_EQ(r.channels, 2u);
    EXPECT_EQ(r.blockAlign, 4u);
    EXPECT_STREQ(r.path, path.c_str());

    struct Case {
        std::int32_t index, result;
        const char* path;
    };
    // Result 0 means the info was filled in, if only with defaults, and 1 means the index was
    // refused. Index -3 and the unused slot 50 still succeed with a placeholder name, while -7 and
    // 100 are refused.
    const Case cases[] = {
        {-3, 0, "(Can Not Determine FileName)"},
        {index, 0, path.c_str()},  // missing: the defaults with its own path
        {50, 0, "(Can Not Determine FileName)"},  // a free record
        {-7, 1, nullptr},                           // out of range from a damaged file
        {100, 1, nullptr},
    };
    for (const Case& c : cases) {
        SoundFileInfo info{};
        info.index = c.index;
        EXPECT_EQ(GetSoundFileInfo(&info), c.result) << c.index;
        // A refused index has a null expected path, so the string comparison below must not be
        // reached.
        if (c.result) continue;
        EXPECT_STREQ(info.path, c.path);
        EXPECT_EQ(info.handle, kMissingFileHandle);
        EXPECT_EQ(info.sampleRate, 44100u);
        EXPECT_EQ(info.blockAlign, 4u);
    }
}

TEST_F(SessionTest, TakenNamesGetTheNextNumberWithinTheField) {
    std::string name120(120, 'n');
    std::int32_t first = makeRegion("a.wav", 0, 100, name120.c_str());
    ASSERT_EQ(first, 0);
    std::int32_t second = makeRegion("a.wav", 0, 100, name120.c_str());
    ASSERT_GE(second, 0);
    // The name gives up two characters: 118 of them plus the seven of the suffix make 125, which
    // fits the 128-byte field with its terminator.
    EXPECT_EQ(std::string(regionTable[second].name), name120.substr(0, 118) + " | #002");

    struct Case {
        const char* name;
        std::uint32_t number;
        std::int32_t fromBar;
        std::string expected;
    };
    // With fromBar set, the text from the last bar on is replaced, so "a|b|c" keeps "a|b" and
    // loses only "c"; a name without a bar just gets the suffix. Numbers are padded to three
    // digits but may grow longer, as 1234 does.
    const Case cases[] = {
        {"Take | #004", 7, 1, "Take | #007"},
        {"Take", 7, 1, "Take | #007"},
        {"a|b|c", 12, 1, "a|b| #012"},
        {"Short", 1234, 0, "Short | #1234"},
    };
    for (const Case& c : cases) {
        char name[128] = {};
        std::strcpy(name, c.name);
        nextRegionNumber = c.number;
        RenumberRegionName(name, c.fromBar);
        EXPECT_EQ(std::string(name), c.expected) << c.name;
    }
    // A number of ten digits takes its room from the name, never past the field.
    char name[128];
    std::memset(name, 'x', 127);
    name[127] = '\0';
    nextRegionNumber = 4000000000u;
    RenumberRegionName(name, 0);
    EXPECT_EQ(std::strlen(name), 127u);
    // The suffix takes 14 characters, so 127 - 14 = 113 characters of the name remain in front of
    // it.
    EXPECT_EQ(std::string(name).substr(113), " | #4000000000");
}

TEST_F(SessionTest, RegionGroupMaskFollowsTheGroupShown) {
    std::int32_t all = makeRegion("a.wav", 0, 100);
    SelectRegionGroup(3);
    std::int32_t third = makeRegion("a.wav", 0, 100);
    // A region made before a group is chosen gets the top bit; one made while group 3 is shown
    // gets bit 2, the group number less one.
    EXPECT_EQ(regionTable[all].groupMask, 1u << 31);
    EXPECT_EQ(regionTable[third].groupMask, 1u << 2);
    EXPECT_EQ(FindRegionListLine(third), 0);
    EXPECT_EQ(FindRegionListLine(all), -1);  // hidden by group 3
    DeleteRegion(all, 0);                    // a hidden region is left alone
    EXPECT_EQ(regionTable[all].state, 2);
}

TEST_F(SessionTest, DeletingTheLastRegionOfAFileFreesItsRecord) {
    std::int32_t a = makeRegion("a.wav", 0, 100);
    std::int32_t b = makeRegion("a.wav", 100, 200);
    ASSERT_EQ(soundFileCount, 1);
    DeleteRegion(a, 0);
    EXPECT_EQ(soundFileCount, 1);
    // Region b still refers to the record, so it stays in use (state 1) until b goes too, when the
    // state becomes -2.
    EXPECT_EQ(soundFileTable[0].state, 1);
    DeleteRegion(b, 0);
    EXPECT_EQ(soundFileCount, 0);
    EXPECT_EQ(soundFileTable[0].state, -2);
    EXPECT_EQ(regionCount, 0);
    // The freed slots are taken again first.
    EXPECT_EQ(makeRegion("b.wav", 0, 10), a);
    // The lookup finds the record that makeRegion has just added in the freed slot 0.
    EXPECT_EQ(FindOrAddSoundFile(programPath("b.wav").c_str(), 0), 0);
}

TEST_F(SessionTest, RegionReadsRefuseDamagedIndexes) {
    std::int32_t r = makeRegion("a.wav", 0, 100);
    regionTable[r].file = 9999;  // as a damaged session file could leave it
    // The four are a negative index, a valid region whose file index is far out of range, the
    // first index past the table, and the largest 32-bit value.
    for (std::int32_t index : {-1, r, std::int32_t(regionCapacity), 0x7FFFFFFF}) {
        RegionInfo info{};
        info.index = index;
        EXPECT_EQ(GetRegionInfo(&info), 1) << index;
    }
}
