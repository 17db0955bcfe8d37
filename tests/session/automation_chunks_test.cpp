// Automation lists in the session file: one tagged chunk per list that holds
// entries, read back word for word; the load fix-ups keep the later of two
// same-position entries, drop what a load does not keep and leave a missing
// plug-in module's number alone.
#include <cstring>
#include <vector>

#include "mixer/automation.h"
#include "mixer/mixer_params.h"
#include "session_file_fixture.h"

namespace {

// Starts from an all-zero entry, so what is not set here stays 0. writtenWhileRunning is the
// lowest bit of the position, which gives the tests both values: position 2001 stores 1, position
// 7000 stores 0. The three plug-in fields hold -1 until a test sets them.
AutomationEntry Entry(std::uint32_t position, std::int32_t param, std::int32_t value, std::int32_t slope) {
    AutomationEntry e{};
    e.state = kAutomationEntryState;
    e.position = position;
    e.writtenWhileRunning = std::int32_t(position & 1);
    e.slope = slope;
    e.param = param;
    e.value = value;
    e.minimum = 3;
    e.maximum = 390;
    e.control = e.module = e.instance = -1;
    for (std::int32_t& w : e.spare) w = -1;
    return e;
}

// Replaces one list. The reset comes first, so an empty vector just empties the list.
// AppendAutomationEntry has no arguments for control, module and instance, so each appended record
// is then overwritten with the whole entry; this counts on the append having put it last.
void Put(std::int32_t layer, std::int32_t channel, const std::vector<AutomationEntry>& entries) {
    ResetAutomationList(channel, layer);
    for (const AutomationEntry& e : entries) {
        ASSERT_EQ(AppendAutomationEntry(layer, channel, e.position, e.writtenWhileRunning, e.param, e.value, e.minimum,
                                        e.maximum, e.slope),
                  0);
        AutomationList& list = automationLists[layer][channel];
        list.entries[list.count - 1] = e;
    }
}

}  // namespace

class AutomationChunks : public SessionFileTest {
protected:
    void SetUp() override {
        SessionFileTest::SetUp();
        InitMixer();
    }
    std::string path(const char* name = "song.edl") const { return programPath(name); }
};

TEST_F(AutomationChunks, ListsSaveUnderTheirLayerAndChannelTagAndReadBackWordForWord) {
    AutomationEntry plugin = Entry(7000, 119, 55, 1);
    plugin.control = 4;
    plugin.module = 9;  // no module of the file's list: it stays 9
    plugin.instance = 2;
    const std::vector<AutomationEntry> kept = {Entry(100, 36, 200, 1000), Entry(2001, 34, 10, 1324), plugin,
                                               Entry(9000, 39, 1, 1)};
    Put(2, 60, kept);
    Put(0, 5, {Entry(10, 106, 1, 1)});
    ASSERT_EQ(WriteSessionFile(path().c_str(), 1, 0, -1, -1), 0);
    const auto bytes = bytesOf("song.edl");
    // Tags count from one: layer 2, channel 60 is written as LAYER03 TRK61.
    const std::size_t at = tagOffset(bytes, "LAYER03 TRK61 A");
    ASSERT_NE(at, std::string::npos);
    // The tag's 15 characters and their zero fill 16 bytes. Four words follow, at 16, 20, 24 and
    // 28: count, entry size in bytes, layer and channel. The entries begin at 32.
    EXPECT_EQ(bytes[at + 15], 0);
    EXPECT_EQ(wordAt(bytes, at + 16), 5) << "count + 1: the end marker is stored";
    EXPECT_EQ(wordAt(bytes, at + 20), 64);
    EXPECT_EQ(wordAt(bytes, at + 24), 2);
    EXPECT_EQ(wordAt(bytes, at + 28), 60);
    EXPECT_EQ(std::memcmp(bytes.data() + at + 32, kept.data(), 4 * 64), 0);
    // The end marker is one more 64-byte record, sixteen words of -1, at 32 + 4 * 64 = 288 bytes
    // from the tag.
    for (std::int32_t w = 0; w < 16; ++w) EXPECT_EQ(wordAt(bytes, at + 32 + 4 * 64 + std::size_t(w) * 4), -1);
    EXPECT_LT(tagOffset(bytes, "LAYER01 TRK06 A"), at) << "layer by layer, channel by channel";
    EXPECT_EQ(tagOffset(bytes, "LAYER01 TRK01 A"), std::string::npos) << "empty lists have no chunk";

    // With both lists emptied in memory, whatever is found after the read must have come from the
    // file.
    Put(2, 60, {});
    Put(0, 5, {});
    sessionModified = 0;  // the emptied lists are dropped unasked
    ASSERT_EQ(ReadSessionFile(path().c_str()), 0);
    EXPECT_TRUE(messages().empty());
    const AutomationList& list = automationLists[2][60];
    ASSERT_EQ(list.count, 4);
    EXPECT_EQ(std::memcmp(list.entries, kept.data(), 4 * 64), 0);
    EXPECT_EQ(automationLists[0][5].count, 1);
}

TEST_F(AutomationChunks, ALoadKeepsTheLaterSamePositionEntryAndDropsParametersItDoesNotKeep) {
    // Five entries go in and two come back. Of the pair at 500 the second, with value 250,
    // survives; parameters 102 and 80 are dropped, and 104 at 800 stays.
    Put(0, 3, {Entry(500, 106, 100, 1), Entry(500, 106, 250, 1), Entry(600, 102, 1, 1), Entry(700, 80, 1, 1),
               Entry(800, 104, 20, 1)});
    Put(1, 54, {Entry(5, 20, 1, 1), Entry(6, 39, 1, 1)});
    ASSERT_EQ(WriteSessionFile(path().c_str(), 1, 0, -1, -1), 0);
    ASSERT_EQ(ReadSessionFile(path().c_str()), 0);
    const AutomationList& input = automationLists[0][3];
    ASSERT_EQ(input.count, 2);
    EXPECT_EQ(input.entries[0].value, 250);
    EXPECT_EQ(input.entries[1].param, 104);
    const AutomationList& output = automationLists[1][54];
    ASSERT_EQ(output.count, 1);
    EXPECT_EQ(output.entries[0].param, 39) << "an output's solo entry stays";
}
