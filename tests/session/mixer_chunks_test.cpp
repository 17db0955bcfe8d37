// The static mix and the labels in the session file: a save and open keep
// every word and byte of every channel kind; blocks of another size are
// bounded by the tables and by their own bytes, and leave the defaults where
// they do not reach; every label ends inside its field.
#include <cstring>
#include <string>
#include <vector>

#include "session_file_fixture.h"
#include "mixer/mixer_params.h"

namespace {

struct Change {
    std::int32_t channel, param, value;
};

// Inputs, aux returns and outputs, a value out of range, a word past an end
// slot, and a -1 that a read turns into 0.
constexpr Change kChanges[] = {
    {0, kInParamFader, 250},  {0, kInParamPan, 0},        {17, 98, 0x01400140}, {47, 1, 17},
    {47, 117, 1},             {48, 0, 12},                {48, 39, 0x00500010}, {53, 47, 399},
    {54, kOutParamFader, 13}, {54, 4, 0},                 {60, 10, 1},          {65, 40, 1},
    {65, kOutParamPan, 321},  {65, 100, 77},              {20, 30, -1},
};

struct Label {
    std::int32_t entry;
    const char* text;
};
constexpr Label kLabels[] = {
    {0, "Kick"}, {47, "Room Mic"}, {50, "Verb"}, {54, "Main"}, {65, "Cue 12"}, {66, "Aux 1"},
    {71, "Twenty-three characters"},
};

// The static values a channel takes when nothing of a file reaches it.
std::vector<std::int32_t> defaultRecord(std::int32_t channel) {
    const std::int32_t kind = channelKinds[channel];
    std::vector<std::int32_t> words(kChannelParams, 0);
    for (std::int32_t p = 0; p < kKindParamEnd[kind]; ++p) words[std::size_t(p)] = kindResetDefaults[kind][p];
    return words;
}

std::vector<std::int32_t> staticRecord(std::int32_t channel) {
    return {mixerStaticParams[channel], mixerStaticParams[channel] + kChannelParams};
}

// A word of record r in a built block.
std::int32_t builtWord(std::size_t r, std::size_t p) { return std::int32_t(r * 1000 + p + 1); }

}  // namespace

class MixerChunks : public SessionFileTest {
protected:
    void SetUp() override {
        SessionFileTest::SetUp();
        InitMixer();
    }
    // What the previous session left: a mix and labels a read must not keep.
    static void leavePreviousSession() {
        std::memset(mixerStaticParams, 0x11, sizeof mixerStaticParams);
        for (auto& label : channelLabels) std::snprintf(label, sizeof label, "%s", "old");
    }
    std::string path(const char* name = "song.edl") const { return programPath(name); }
};

TEST_F(MixerChunks, SaveAndOpenKeepEveryStaticWordAndLabelByte) {
    for (const Change& c : kChanges) mixerStaticParams[c.channel][c.param] = c.value;
    for (const Label& l : kLabels) std::snprintf(channelLabels[l.entry], 24, "%s", l.text);
    // Bytes after a label's end are kept as they are.
    std::memcpy(channelLabels[3], "ab\0zz", 5);
    MixerBank saved;
    std::memcpy(saved, mixerStaticParams, sizeof saved);
    saved[20][30] = 0;
    char savedLabels[kChannelLabels][24];
    std::memcpy(savedLabels, channelLabels, sizeof savedLabels);

    ASSERT_EQ(WriteSessionFile(path().c_str(), 1, 0, -1, -1), 0);
    const auto bytes = bytesOf("song.edl");
    const std::size_t labels = tagOffset(bytes, "MIXER LABELS   ");
    const std::size_t bank = labels + 16 + 4 + 1728;
    ASSERT_NE(labels, std::string::npos);
    EXPECT_EQ(bytes[labels + 15], 0);
    EXPECT_EQ(wordAt(bytes, labels + 16), 1728);
    EXPECT_EQ(std::memcmp(bytes.data() + labels + 20 + 50 * 24, "Verb", 5), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + bank, "MIXER TEMPLATE \0", 16), 0);
    EXPECT_EQ(wordAt(bytes, bank + 16), 31680);
    for (const Change& c : kChanges)
        EXPECT_EQ(wordAt(bytes, bank + 20 + std::size_t(c.channel * 120 + c.param) * 4), c.value) << c.channel;
    EXPECT_EQ(tagOffset(bytes, "MT TRACK TXTURE"), bank + 16 + 4 + 31680);

    leavePreviousSession();
    ASSERT_EQ(ReadSessionFile(path().c_str()), 0);
    EXPECT_TRUE(messages().empty());
    for (std::int32_t c = 0; c < kMixerChannels; ++c)
        for (std::int32_t p = 0; p < kChannelParams; ++p)
            ASSERT_EQ(mixerStaticParams[c][p], saved[c][p]) << c << "/" << p;
    EXPECT_EQ(std::memcmp(channelLabels, savedLabels, sizeof savedLabels), 0);
    EXPECT_EQ(outputSelfAssigned[0], 0);
    EXPECT_EQ(outputSelfAssigned[6], 1);

    // Saved again, the two chunks come out byte for byte as they were read,
    // but for the -1 that became 0.
    ASSERT_EQ(WriteSessionFile(path("again.edl").c_str(), 0, 0, -1, -1), 0);
    auto again = bytesOf("again.edl");
    ASSERT_EQ(again.size(), bytes.size());
    putWord(again, bank + 20 + (20 * 120 + 30) * 4, -1);
    EXPECT_EQ(std::memcmp(again.data() + labels, bytes.data() + labels, 16 + 4 + 1728 + 16 + 4 + 31680), 0);
}

TEST_F(MixerChunks, BlocksOfOtherSizesFillWhatTheyReachAndLeaveDefaults) {
    ASSERT_EQ(WriteSessionFile(path().c_str(), 1, 0, -1, -1), 0);
    const auto good = bytesOf("song.edl");
    const std::size_t labels = tagOffset(good, "MIXER LABELS   ");
    const std::size_t textures = tagOffset(good, "MT TRACK TXTURE");
    ASSERT_NE(textures, std::string::npos);

    struct Case {
        const char* what;
        std::uint32_t labelBytes, bankBytes;  // the stored byte counts
        std::size_t labelsTaken, recordsTaken;
    };
    const Case cases[] = {
        {"this layout's sizes", 1728, 31680, 72, 66},
        {"cut short", 10 * 24, 50 * 480, 10, 50},
        {"cut inside a label and a record", 3 * 24 + 10, 2 * 480 + 100, 3, 2},
        {"larger than the tables", 1728 + 5 * 24 + 7, 31680 + 3 * 480 + 12, 72, 66},
        {"empty blocks", 0, 0, 0, 0},
        {"only the labels of another size", 1728 + 24, 31680, 72, 66},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes(good.begin(), good.begin() + std::ptrdiff_t(labels));
        auto chunk = [&](const char* tagText, std::uint32_t count) {
            bytes.insert(bytes.end(), tagText, tagText + 16);
            bytes.resize(bytes.size() + 4);
            StoreLe32(bytes.data() + bytes.size() - 4, count);
            return bytes.size();
        };
        const std::size_t labelBlock = chunk("MIXER LABELS   ", c.labelBytes);
        for (std::uint32_t i = 0; i < c.labelBytes; ++i) {
            const std::size_t entry = i / 24, at = i % 24;
            // Label 5 fills its field without an end.
            const std::string text = entry == 5 ? std::string(24, 'x') : "F" + std::to_string(entry);
            bytes.push_back(at < text.size() ? std::uint8_t(text[at]) : 0);
        }
        ASSERT_EQ(bytes.size(), labelBlock + c.labelBytes);
        const std::size_t bankBlock = chunk("MIXER TEMPLATE ", c.bankBytes);
        bytes.resize(bankBlock + c.bankBytes);
        for (std::size_t w = 0; w < c.bankBytes / 4; ++w)
            StoreLe32(bytes.data() + bankBlock + 4 * w, std::uint32_t(builtWord(w / 120, w % 120)));
        bytes.insert(bytes.end(), good.begin() + std::ptrdiff_t(textures), good.end());
        writeBytes("case.edl", bytes);

        leavePreviousSession();
        ASSERT_EQ(ReadSessionFile(path("case.edl").c_str()), 0) << c.what;
        EXPECT_TRUE(messages().empty()) << c.what;
        for (std::size_t e = 0; e < kChannelLabels; ++e) {
            const std::string expected = e >= c.labelsTaken ? "" : e == 5 ? std::string(23, 'x') : "F" + std::to_string(e);
            ASSERT_EQ(std::string(channelLabels[e]), expected) << c.what << " label " << e;
        }
        for (std::int32_t ch = 0; ch < kMixerChannels; ++ch) {
            std::vector<std::int32_t> expected = defaultRecord(ch);
            if (std::size_t(ch) < c.recordsTaken)
                for (std::size_t p = 0; p < 120; ++p) expected[p] = builtWord(std::size_t(ch), p);
            ASSERT_EQ(staticRecord(ch), expected) << c.what << " channel " << ch;
        }
    }
}

TEST_F(MixerChunks, CountsBeyondTheFileAreRefusedAndLeaveTheDefaultMixer) {
    ASSERT_EQ(WriteSessionFile(path().c_str(), 1, 0, -1, -1), 0);
    const auto good = bytesOf("song.edl");
    const std::size_t labels = tagOffset(good, "MIXER LABELS   ");
    const std::size_t bank = labels + 16 + 4 + 1728;
    struct Case {
        const char* what;
        std::size_t at;
        std::int32_t count;
        std::size_t cut;  // the file's length; 0: whole
    };
    const Case cases[] = {
        {"label count past the end", labels + 16, 0x7FFFFFF0, 0},
        {"negative label count", labels + 16, -24, 0},
        {"bank count past the end", bank + 16, -1, 0},
        {"file ends inside the bank", bank + 16, 31680, bank + 20 + 1000},
    };
    for (const Case& c : cases) {
        auto bytes = good;
        putWord(bytes, c.at, c.count);
        if (c.cut != 0) bytes.resize(c.cut);
        writeBytes("case.edl", bytes);
        leavePreviousSession();
        messages();
        EXPECT_EQ(ReadSessionFile(path("case.edl").c_str()), 1) << c.what;
        const auto shown = messages();
        ASSERT_EQ(shown.size(), 1u) << c.what;
        EXPECT_EQ(shown[0], "Trouble Reading File!") << c.what;
        // Nothing of the refused file arrives: the session is closed to the default mixer.
        EXPECT_EQ(mixerStaticParams[30][7], kindResetDefaults[kChannelInput][7]) << c.what;
        EXPECT_STREQ(channelLabels[9], "") << c.what;
    }
}
