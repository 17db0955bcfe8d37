// The MIDI-control template: both maps written up to their end entries and
// read back, refusals of files this reader does not know, and the clear.
#include "session_file_fixture.h"

#include "mixer/ctrl_surfaces.h"
#include "session/templates.h"
#include "sync/time_formats.h"

namespace {

// Saves the two MIDI-control maps to a template, reads them back, and checks the byte layout, the
// refusals and the clear. The maps are global tables whose used part ends at an entry with -1 in
// its first word, so the fixture keeps a copy, empties both, and puts the copy back afterwards.
// Tests fill the maps, write the file, alter the maps or the bytes, then read. A clear asks first,
// so its answer must be queued before the call.
class MidiControlTemplate : public SessionFileTest {
protected:
    void SetUp() override {
        SessionFileTest::SetUp();
        saved = midiControlMaps;
        emptyMaps();
    }
    void TearDown() override {
        midiControlMaps = saved;
        // Drops any button still queued, so that it cannot answer a question in a later test.
        plat::clearDialogAnswers();
        SessionFileTest::TearDown();
    }
    static void emptyMaps() {
        // The end mark in entry 0 is enough to empty a map; the entries behind it keep their old
        // words.
        midiControlMaps.controlIn[0].words[0] = -1;
        midiControlMaps.controlOut[0].words[0] = -1;
    }
    // Gives every word its own value: with seed 1000, word 3 of entry 2 is 1000 + 56 + 3 = 1059.
    // The end entry goes to map[n], so n must be less than the table's size.
    static void fill(CtrlMapEntry* map, std::int32_t n, std::int32_t seed) {
        for (std::int32_t i = 0; i < n; ++i)
            for (std::int32_t w = 0; w < 28; ++w) map[i].words[w] = seed + i * 28 + w;
        map[n].words[0] = -1;
    }
    std::string path(const char* name = "surface.mct") const { return programPath(name); }
    MidiControlMaps saved;
};

TEST_F(MidiControlTemplate, EmptyMapsSaveAsHeadTagsAndTwoEndEntries) {
    ASSERT_EQ(WriteMidiControlTemplate(path().c_str()), 0);
    const auto bytes = bytesOf("surface.mct");
    // 256 bytes of head, then for each map a 16-byte tag and one 112-byte end entry: 256 + 128 +
    // 128 = 512.
    ASSERT_EQ(bytes.size(), 512u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), "ZUNVORKEL - VIRTUAL - MIDI_CONTROL TEMPLATE");
    EXPECT_EQ(wordAt(bytes, 128), 11);
    // The count includes the end entry, so an empty map counts 1, never 0.
    EXPECT_EQ(wordAt(bytes, 132), 1);
    EXPECT_EQ(wordAt(bytes, 136), 112);
    EXPECT_EQ(wordAt(bytes, 140), 1);
    EXPECT_EQ(wordAt(bytes, 144), 112);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 256)), "CTRL IN DATA   ");
    EXPECT_EQ(wordAt(bytes, 272), -1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 384)), "CTRL OUT DATA  ");
    EXPECT_EQ(wordAt(bytes, 400), -1);
    EXPECT_STREQ(prefs.midiControlTemplatePath, path().c_str());
}

TEST_F(MidiControlTemplate, WrittenMapsReadBackAfterAClearEvenWhenFull) {
    struct Case {
        std::int32_t in, out;  // entries before the end entry; the full map has no end entry of its own
    };
    // The second case is the largest that fits: its end entry lands at index size - 2, the last
    // one the writer puts in a file.
    for (const Case c : {Case{3, 5}, Case{kCtrlInEntries - 2, kCtrlOutEntries - 2}}) {
        SCOPED_TRACE(c.in);
        fill(midiControlMaps.controlIn, c.in, 1000);
        fill(midiControlMaps.controlOut, c.out, 5000);
        const MidiControlMaps written = midiControlMaps;
        ASSERT_EQ(WriteMidiControlTemplate(path().c_str()), 0);
        plat::queueMessageBoxButton(1);
        ClearMidiControlTemplate();
        // Takes away the clear's question, so that the check after the read sees only what the
        // read itself shows.
        messages();
        EXPECT_EQ(midiControlMaps.controlIn[0].words[0], -1);
        EXPECT_EQ(prefs.midiControlTemplatePath[0], '\0');
        ASSERT_EQ(ReadMidiControlTemplate(path().c_str()), 0);
        EXPECT_TRUE(messages().empty());
        // One entry more than was filled, so the end entry is compared too; what lies behind it is
        // not part of the file.
        EXPECT_EQ(std::memcmp(midiControlMaps.controlIn, written.controlIn, std::size_t(c.in + 1) * 112), 0);
        EXPECT_EQ(std::memcmp(midiControlMaps.controlOut, written.controlOut, std::size_t(c.out + 1) * 112), 0);
    }
    // A map with no end entry of its own is written up to the last place that leaves room for one.
    for (std::int32_t i = 0; i < kCtrlInEntries; ++i) midiControlMaps.controlIn[i].words[0] = 7;
    ASSERT_EQ(WriteMidiControlTemplate(path().c_str()), 0);
    EXPECT_EQ(wordAt(bytesOf("surface.mct"), 132), kCtrlInEntries - 1);
    ASSERT_EQ(ReadMidiControlTemplate(path().c_str()), 0);
    // The last place taken from the map, just before the end entry at index size - 2.
    EXPECT_EQ(midiControlMaps.controlIn[kCtrlInEntries - 3].words[0], 7);
    EXPECT_EQ(midiControlMaps.controlIn[kCtrlInEntries - 2].words[0], -1);
}

TEST_F(MidiControlTemplate, FilesThisReaderDoesNotKnowAreRefused) {
    fill(midiControlMaps.controlIn, 2, 10);
    ASSERT_EQ(WriteMidiControlTemplate(path().c_str()), 0);
    const auto good = bytesOf("surface.mct");
    struct Case {
        const char* what;
        std::size_t at;
        std::int32_t value;
        std::size_t cut;
        const char* message;
    };
    // The good file is 736 bytes, with three entries in the first map and one in the second. Five
    // entries would need 256 + 16 + 560 = 832 bytes for the first map alone, and a cut at 300 ends
    // inside its first entry.
    const Case cases[] = {
        {"version 12", 128, 12, 0, kMsgBadFormat},
        {"no entries at all", 132, 0, 0, kMsgBadFormat},
        {"other entry size", 144, 100, 0, kMsgBadFormat},
        {"more entries than the file holds", 132, 5, 0, kMsgTroubleReading},
        {"more entries than the map holds", 132, 700, 0, kMsgTroubleReading},
        {"cut short", 0, 0, 300, kMsgTroubleReading},
        {"lower-case magic", 0, 0x766e757a, 0, nullptr},  // "zunv"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto bytes = good;
        if (c.cut != 0) bytes.resize(c.cut);
        else putWord(bytes, c.at, c.value);
        writeBytes("case.mct", bytes);
        messages();
        // A case without a message is one the reader must take: the magic is matched without
        // regard to case here.
        EXPECT_EQ(ReadMidiControlTemplate(path("case.mct").c_str()), c.message ? 1 : 0);
        const auto shown = messages();
        if (c.message) {
            EXPECT_EQ(shown, std::vector<std::string>{c.message});
        } else {
            EXPECT_TRUE(shown.empty());
        }
    }
}

TEST_F(MidiControlTemplate, ClearSwitchesControlInAndOutOffAndCancelKeepsEverything) {
    fill(midiControlMaps.controlIn, 2, 10);
    midiControlInActive = 1;
    // Button 2 cancels, button 1 confirms.
    plat::queueMessageBoxButton(2);
    ClearMidiControlTemplate();
    EXPECT_EQ(midiControlMaps.controlIn[0].words[0], 10);
    EXPECT_EQ(midiControlInActive, 1);
    plat::queueMessageBoxButton(1);
    ClearMidiControlTemplate();
    EXPECT_EQ(midiControlInActive, 0);
    EXPECT_EQ(midiControlOutActive, 0);
    EXPECT_EQ(midiControlMaps.controlIn[0].words[0], -1);
}

}  // namespace
