// Sessions of older layouts, made here byte by byte: other track counts, eight
// layers, the older vari-speed scale. Tracks, labels, mixer records, textures
// and layers land where the current layout keeps them; the rest is dropped.
#include <cstring>
#include <string>
#include <vector>

#include "session_file_fixture.h"
#include "mixer/mixer_params.h"

namespace {

// The entries of one track in one layer, both counted from 0. The builder gives each speed an
// entry 100 samples long, so neighbours never touch and the order in the file is the order of the
// speeds.
struct OlderList {
    std::int32_t layer, track;
    std::vector<std::int32_t> variSpeeds;  // one entry each, 200 samples apart
};

// What buildOlder writes. The defaults are the track counts the tests expect of the current
// layout, so a test changes just the part it is about; a layersWord of 0 stands for eight layers.
struct OlderLayout {
    std::int32_t inputs = 48, aux = 6, outputs = 12, layersWord = 4;
    std::vector<OlderList> lists;
    std::vector<std::int32_t> trackLayers;  // per file input; 0 when not given
    bool textures = false;
};

class Builder {
public:
    void word(std::int32_t v) {
        // The offset is kept rather than a pointer, since resize may move the storage.
        const std::size_t at = bytes.size();
        bytes.resize(at + 4);
        StoreLe32(bytes.data() + at, std::uint32_t(v));
    }
    // Writes a fixed-width field: a shorter text is filled up with zeros, a longer one is cut and
    // then has no terminator.
    void text(const char* t, std::size_t field) {
        const std::size_t at = bytes.size();
        bytes.resize(at + field, 0);
        std::memcpy(bytes.data() + at, t, std::min(std::strlen(t), field));
    }
    // A record of 0xFF bytes reads as -1 in each word and closes a list; the counts written before
    // the lists include it.
    void ends(std::size_t recordBytes) { bytes.insert(bytes.end(), recordBytes, 0xFF); }
    std::vector<std::uint8_t> bytes;
};

std::vector<std::uint8_t> buildOlder(const OlderLayout& l) {
    const std::int32_t layers = l.layersWord == 0 ? 8 : l.layersWord;
    // Rows of the track order and of the textures: two more than inputs, returns and outputs
    // together, so 36 + 6 + 12 gives 56. Mixer records do not have these two, and labels count the
    // aux masters instead.
    const std::int32_t sum = l.inputs + l.aux + l.outputs + 2;
    Builder b;
    b.text("ZunVorkel - Virtual - EDL File", 128);
    // These twelve words follow 128 bytes of title, so they are words 32 to 43 of the file; the
    // layer count is word 42 and the library slot count word 43.
    const std::int32_t head[] = {11, l.inputs, l.aux, l.outputs, 1, 1, 1, l.inputs + l.aux + l.outputs, 120, 0,
                                 l.layersWord, 2};
    for (std::int32_t w : head) b.word(w);
    // The header has a fixed size of 256 bytes; the first section tag must start right there.
    b.bytes.resize(256, 0);
    b.text("SESSION FORMAT ", 16);
    for (std::int32_t w : {44100, 16, 0, 1, 0, 0, 0, 0, 0, 0}) b.word(w);
    b.text("FILE DATA      ", 16);
    b.word(1);
    b.word(340);
    b.ends(340);
    b.text("REGION DATA    ", 16);
    b.word(2);
    // A region record is 51 words, counted from the second 2 below: 1 + 32 for the name + 3 + 15,
    // which makes 204 bytes. The first 2 still belongs to the section's head.
    b.word(204);
    b.word(2);
    b.word(2);
    b.text("R", 128);
    for (std::int32_t w : {0, 100, -3}) b.word(w);
    for (int k = 0; k < 15; ++k) b.word(k >= 4 && k <= 7 ? 0 : -1);  // zoom to spare, the caches 0
    b.ends(204);
    for (const OlderList& list : l.lists) {
        char tag[32];
        // The tag counts from 1 while the two words after the sizes count from 0: layer 0, track
        // 35 is written as LAYER01 TRK36.
        std::snprintf(tag, sizeof tag, "LAYER%.2u TRK%.2u", unsigned(list.layer + 1), unsigned(list.track + 1));
        b.text(tag, 16);
        b.word(std::int32_t(list.variSpeeds.size()) + 1);
        b.word(84);
        b.word(list.layer);
        b.word(list.track);
        std::uint32_t start = 0;
        for (std::int32_t speed : list.variSpeeds) {
            // Fourteen words here and seven of -1 below make the 84 bytes announced above; the
            // speed is the twelfth word.
            for (std::int32_t w : {3, 0, std::int32_t(start), std::int32_t(start + 100), 0, 0, 0, 0,
                                   std::int32_t(start), 0, 0, speed, -1, -1})
                b.word(w);
            for (int k = 0; k < 7; ++k) b.word(-1);
            start += 200;
        }
        b.ends(84);
    }
    b.text("END OF LIST    ", 16);
    for (int k = 0; k < 4; ++k) b.word(-1);
    b.text("MT TRACK ORDER ", 16);
    for (std::int32_t t = 0; t < sum; ++t) b.word(t);
    b.text("MT TRACK LAYER ", 16);
    for (std::int32_t t = 0; t < l.inputs; ++t) b.word(t < std::int32_t(l.trackLayers.size()) ? l.trackLayers[t] : 0);
    // Aux tracks count twice, first as returns and at the end as masters. With 36 inputs the first
    // master is label 36 + 6 + 12 = 54.
    const std::int32_t labels = l.inputs + l.aux + l.outputs + l.aux;
    b.text("MIXER LABELS   ", 16);
    b.word(labels * 24);
    // Each label carries its index in the file, so a test can tell from the text where a label
    // came from.
    for (std::int32_t n = 0; n < labels; ++n) b.text(("L" + std::to_string(n)).c_str(), 24);
    const std::int32_t channels = l.inputs + l.aux + l.outputs;
    b.text("MIXER TEMPLATE ", 16);
    b.word(channels * 480);
    // 120 words make the 480 bytes of a record. Word 1 holds the channel's index in the file, for
    // the same purpose as the label texts.
    for (std::int32_t c = 0; c < channels; ++c)
        for (std::int32_t p = 0; p < 120; ++p) b.word(p == 1 ? c : 0);
    if (l.textures) {
        b.text("MT TRACK TXTURE", 16);
        // The value names its track and layer and is never 0, so it cannot be taken for the
        // cleared table: track 36, layer 2 gives 3603.
        for (std::int32_t t = 0; t < sum; ++t)
            for (std::int32_t layer = 0; layer < layers; ++layer) b.word(t * 100 + layer + 1);
    }
    return b.bytes;
}

}  // namespace

class OlderLayoutRead : public SessionFileTest {
protected:
    // Fills the tables with known values, then reads the built file. A failed ASSERT ends this
    // method alone; the calling test still goes on to its own checks.
    void read(const OlderLayout& layout) {
        InitMixer();
        std::memset(channelLabels, 0, sizeof channelLabels);
        // A pattern that no reset leaves behind, so a channel without a record in the file shows
        // whether it was reset or just skipped.
        std::memset(mixerStaticParams, 0x11, sizeof mixerStaticParams);
        std::memset(entryTextures, 0, sizeof entryTextures);
        writeBytes("older.edl", buildOlder(layout));
        sessionModified = 0;
        ASSERT_EQ(ReadSessionFile(programPath("older.edl").c_str()), 0);
        EXPECT_TRUE(messages().empty());
    }
};

// Inputs keep their index and what follows them moves up by 48 - 36 = 12: file track 36 becomes 48
// and 53 becomes 65.
TEST_F(OlderLayoutRead, ThirtySixInputsKeepTheirReturnsAndOutputs) {
    read({36, 6, 12, 4, {{0, 35, {-1}}, {1, 0, {-1}}}, {}, true});
    EXPECT_EQ(mtEntryCount[0][35], 1);
    EXPECT_EQ(mtEntryCount[1][0], 1);
    struct Row {
        std::int32_t row, track;
    };
    // Rows 0 to 55 come from the file. The twelve inputs it lacks, 36 to 47, are put after them in
    // rows 56 to 67, so that each track still has a row.
    const Row rows[] = {{0, 0}, {35, 35}, {36, 48}, {41, 53}, {42, 54}, {53, 65}, {54, 66}, {55, 67},
                        {56, 36}, {67, 47}};
    for (const Row& r : rows) EXPECT_EQ(trackOrder[r.row], r.track) << r.row;
    EXPECT_STREQ(channelLabels[35], "L35");
    EXPECT_STREQ(channelLabels[40], "");
    EXPECT_STREQ(channelLabels[48], "L36");  // aux return 0
    EXPECT_STREQ(channelLabels[54], "L42");  // output 0
    EXPECT_STREQ(channelLabels[66], "L54");  // aux master 0
    EXPECT_EQ(mixerStaticParams[48][1], 36);
    EXPECT_EQ(mixerStaticParams[65][1], 53);
    // No record in the file: the reset value, not what the mixer held before.
    EXPECT_EQ(mixerStaticParams[40][1], kindResetDefaults[kChannelInput][1]);
    EXPECT_EQ(mixerStaticParams[40][kInParamFader], kindResetDefaults[kChannelInput][kInParamFader]);
    EXPECT_EQ(entryTextures[2][48], 36 * 100 + 3);
    EXPECT_EQ(entryTextures[0][66], 54 * 100 + 1);
    EXPECT_EQ(entryTextures[0][40], 0);
}

// Here the tracks after the inputs move down by 72 - 48 = 24, so file track 78 becomes 54. The
// list for track 50 has no place to go and is passed over without a message.
TEST_F(OlderLayoutRead, SeventyTwoInputsDropTheInputsBeyondFortyEight) {
    read({72, 6, 12, 4, {{0, 47, {-1}}, {0, 50, {-1}}}, {}, true});
    EXPECT_EQ(mtEntryCount[0][47], 1);
    for (std::int32_t row = 0; row < 48; ++row) EXPECT_EQ(trackOrder[row], row);
    EXPECT_EQ(trackOrder[48], 48);
    EXPECT_EQ(trackOrder[67], 67);
    EXPECT_STREQ(channelLabels[47], "L47");
    EXPECT_STREQ(channelLabels[48], "L72");
    EXPECT_STREQ(channelLabels[71], "L95");  // aux master 5: 72 + 6 + 12 + 5
    EXPECT_EQ(mixerStaticParams[48][1], 72);
    EXPECT_EQ(mixerStaticParams[54][1], 78);
    EXPECT_EQ(entryTextures[0][48], 72 * 100 + 1);
    EXPECT_EQ(entryTextures[0][47], 47 * 100 + 1);
}

TEST_F(OlderLayoutRead, EightLayersKeepTheFirstFour) {
    read({48, 6, 12, 0, {{1, 4, {-1}}, {5, 4, {-1}}}, {6, 2, 3}, true});
    EXPECT_EQ(mtEntryCount[1][4], 1);
    for (std::int32_t layer = 0; layer < kLayers; ++layer)
        EXPECT_EQ(mtEntryCount[layer][4], layer == 1 ? 1 : 0) << layer;
    // Entries in a dropped layer are lost, but a track set to one still needs a valid layer and
    // gets the last, 3.
    EXPECT_EQ(trackLayer[0], 3u);  // stored layer 6 (the seventh)
    EXPECT_EQ(trackLayer[1], 2u);
    EXPECT_EQ(trackLayer[2], 3u);
    EXPECT_EQ(entryTextures[3][2], 2 * 100 + 4);
    // Taking four words per track instead of eight would find track 1's fifth layer here, 105
    // instead of 301.
    EXPECT_EQ(entryTextures[0][3], 3 * 100 + 1);  // layers 5-8 of track 2 did not shift track 3
}

TEST_F(OlderLayoutRead, VariSpeedOfTheOlderScaleIsBroughtUp) {
    struct Case {
        std::int32_t stored, read;
    };
    // Stored speeds below 50000000 count as the older scale and are multiplied by 100, then held
    // between 50000000 and 200000000; -1 passes untouched. 49999999 would become 4999999900, more
    // than 32 bits hold, so the product must not be formed in 32 bits before the limit is applied.
    const Case cases[] = {
        {1000000, 100000000},     // 100 % on the older scale
        {50000000, 50000000},     // 50 % on the current one
        {-1, -1},                 // none
        {1500000, 150000000},
        {49999999, 200000000},    // would pass 32 bits: the fastest an entry may be
        {0, 50000000},            // would divide lengths by 0: the slowest
        {250000000, 200000000},   // beyond the range
    };
    OlderList list{0, 1, {}};
    // All speeds go into one list, so the entry index below is also the case index.
    for (const Case& c : cases) list.variSpeeds.push_back(c.stored);
    read({48, 6, 12, 4, {list}, {}, false});
    ASSERT_EQ(mtEntryCount[0][1], std::int32_t(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(mtEntryLists[0][1][i].variSpeed, cases[i].read) << cases[i].stored;
}

// Word 43 says how many library records may stand before the -1; a count no
// layout ever kept (or a damaged one) reads as six slots, never overflows.
TEST_F(OlderLayoutRead, LibrarySlotCountIsBoundedBeforeUse) {
    struct Case {
        std::int32_t slotsWord, records;
        bool opens;
    };
    // Each limit is tried from both sides: as many records as fit, then one more. 7 and -1 fall
    // back to six just as 0 does.
    const Case cases[] = {
        {2, 2, true},           {2, 3, false},           // current: at most three records
        {1, 1, true},           {1, 2, false},
        {6, 6, true},           {6, 7, false},
        {0, 6, true},           {0, 7, false},           // 0 stands for six
        {0x7FFFFFFF, 6, true},  {0x7FFFFFFF, 7, false},  // beyond any layout: six
        {7, 6, true},           {-1, 6, true},
        {std::int32_t(0x80000000), 7, false},
    };
    const std::string path = programPath("valid.edl");
    ASSERT_EQ(WriteSessionFile(path.c_str(), 1, 0, -1, -1), 0);
    const std::vector<std::uint8_t> valid = bytesOf("valid.edl");
    const std::size_t library = tagOffset(valid, kTagLibrary);
    ASSERT_NE(library, std::string::npos);
    // The section starts with its closing -1, so records can be put between the tag and that word
    // and the rest of the file stays valid.
    ASSERT_EQ(wordAt(valid, library + kTagBytes), -1);  // no library was in use
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes(valid.begin(), valid.begin() + std::ptrdiff_t(library + kTagBytes));
        // The header lies before the insertion point, so this offset holds whatever is inserted.
        putWord(bytes, 4 * kHeadLibrarySlots, c.slotsWord);
        for (std::int32_t r = 0; r < c.records; ++r) {
            std::vector<std::uint8_t> record(8 + kPathFieldBytes, 0);
            putWord(record, 0, 2 + r);  // slots this program does not keep: passed over
            putWord(record, 4, kLibraryKindFolder);
            bytes.insert(bytes.end(), record.begin(), record.end());
        }
        bytes.insert(bytes.end(), valid.begin() + std::ptrdiff_t(library + kTagBytes), valid.end());
        writeBytes("slots.edl", bytes);
        EXPECT_EQ(ReadSessionFile(programPath("slots.edl").c_str()) == 0, c.opens) << c.slotsWord << " " << c.records;
        const std::vector<std::string> shown = messages();
        if (c.opens) EXPECT_TRUE(shown.empty()) << c.slotsWord;
        else EXPECT_EQ(shown, std::vector<std::string>{kMsgBadFormat}) << c.slotsWord;
    }
}
