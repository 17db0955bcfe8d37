// Mix templates: a saved mixer reads back whole, without labels, into a
// selection, from the older channel layouts, and a refused one changes nothing.
#include "session_file_fixture.h"

#include <filesystem>

#include "engine/recording.h"
#include "mixer/mixer_params.h"
#include "session/templates.h"

namespace {

// A template of an older layout built word by word: channel c's record is
// filled with 1000 + c, its label "F<c>", its textures 10 + c % 10.
std::vector<std::uint8_t> olderTemplate(std::int32_t inputs, std::int32_t outputs, std::int32_t word40,
                                        bool endAfterPatches = true) {
    // Inputs, then six returns, then outputs: 36 inputs and 12 outputs give 54 channels.
    const std::int32_t channels = inputs + 6 + outputs;
    std::vector<std::uint8_t> b(kSessionHeadBytes, 0);
    const std::string magic = "ZUNVORKEL - VIRTUAL - MIX TEMPLATE";
    std::memcpy(b.data(), magic.data(), magic.size());
    // Head words from byte 128 on. The third is the channel total at byte 136, the fifth the
    // bank's bytes at 144, and word40 lands at byte 160. For 48 inputs and 12 outputs that is 66
    // channels, 31680 bank bytes, 1728 label bytes and 68 texture tracks.
    const std::int32_t words[] = {11, 1, channels, 120, channels * 480, (channels + 6) * 24, channels + 2, 4, word40, 0};
    for (std::size_t w = 0; w < std::size(words); ++w) StoreLe32(b.data() + 128 + 4 * w, std::uint32_t(words[w]));
    // Copies 16 bytes, so each tag must be 15 characters, padded with spaces, plus its closing
    // zero.
    auto tag = [&](const char* t) { b.insert(b.end(), t, t + 16); };
    auto word = [&](std::int32_t v) {
        std::uint8_t le[4];
        StoreLe32(le, std::uint32_t(v));
        b.insert(b.end(), le, le + 4);
    };
    tag("MIXER TEMPLATE ");
    for (std::int32_t c = 0; c < channels; ++c)
        for (std::int32_t p = 0; p < 120; ++p) word(1000 + c);
    tag("MIXER LABELS   ");
    // Six more labels than channels.
    for (std::int32_t l = 0; l < channels + 6; ++l) {
        char label[24] = {};
        std::snprintf(label, sizeof label, "F%d", l);
        b.insert(b.end(), label, label + 24);
    }
    tag("MIXER CHN ORDER");
    // The order runs backwards from the last channel, so a converted order can be told from a
    // default one.
    for (std::int32_t c = channels - 1; c >= 0; --c) word(c);
    tag("MT TRACK TXTURE");
    // The file keeps a track's four layers together, while entryTextures is indexed by layer
    // first.
    for (std::int32_t t = 0; t < channels + 2; ++t)
        for (std::int32_t layer = 0; layer < 4; ++layer) word(10 + t % 10);
    tag("FX PARAM DATA  ");
    word(-1);
    tag("FX PATCH DATA  ");
    word(-1);
    // By default the file stops after the patches; with false it goes on with a record template
    // whose count is 0.
    if (!endAfterPatches) {
        tag("RECORD TEMPLATE");
        word(0);
        word(-1);
    }
    return b;
}

// Starts every test from a mixer with known, uniform values, so that whatever a read changed or
// left alone shows at once.
class MixTemplate : public SessionFileTest {
protected:
    void SetUp() override {
        SessionFileTest::SetUp();
        InitMixer();
        startingMixer();
    }
    void TearDown() override {
        ClearMixerChannelSelection();
        SessionFileTest::TearDown();
    }
    // None of these values occurs in a file from olderTemplate, which holds 1000 and up, labels
    // with F and textures from 10 to 19.
    static void startingMixer() {
        for (std::int32_t c = 0; c < kMixerChannels; ++c)
            for (std::int32_t p = 0; p < kChannelParams; ++p) mixerStaticParams[c][p] = 7;
        for (auto& label : channelLabels) std::snprintf(label, sizeof label, "%s", "old");
        for (auto& layer : entryTextures)
            for (std::int32_t& t : layer) t = 1;
        for (std::int32_t c = 0; c < 48; ++c) preFxBeforeEqDyn[c] = dynBeforeEq[c] = 0;
    }
    std::string path(const char* name = "mix.mxt") const { return programPath(name); }
    std::int32_t read(const std::vector<std::uint8_t>& bytes, std::int32_t noLabels = 0) {
        writeBytes("case.mxt", bytes);
        // Drops earlier messages, so that a test sees only those of this read.
        messages();
        return ReadMixTemplate(path("case.mxt").c_str(), noLabels);
    }
};

TEST_F(MixTemplate, ASavedMixerReadsBackWholeWithItsTagsInPlace) {
    mixerStaticParams[5][kInParamFader] = 250;
    mixerStaticParams[60][kOutParamFader] = 111;
    std::snprintf(channelLabels[5], 24, "%s", "Bass");
    std::snprintf(channelLabels[69], 24, "%s", "Master 4");
    entryTextures[2][7] = 9;
    preFxBeforeEqDyn[4] = 1;
    std::snprintf(mixerGroups.names[3], 48, "%s", "Drums");
    // A copy of the whole bank as it is saved, since the live one is overwritten before the read.
    std::vector<std::int32_t> saved(sizeof(MixerBank) / 4);
    std::memcpy(saved.data(), mixerStaticParams, sizeof(MixerBank));
    ASSERT_EQ(WriteMixTemplate(path().c_str()), 0);
    const auto bytes = bytesOf("mix.mxt");
    // Each offset is the one before plus a 16-byte tag and its body: 256 + 16 + 31680 = 31952,
    // then 1728 bytes of labels, 66 order words and 68 x 4 texture words.
    const std::pair<std::size_t, const char*> tags[] = {{256, "MIXER TEMPLATE "}, {31952, "MIXER LABELS   "},
                                                        {33696, "MIXER CHN ORDER"}, {33976, "MT TRACK TXTURE"},
                                                        {35080, "FX PARAM DATA  "}};
    for (const auto& [at, tag] : tags) EXPECT_EQ(std::memcmp(bytes.data() + at, tag, 16), 0) << tag;
    // Byte 160, the input count, which a new file always fills in.
    EXPECT_EQ(wordAt(bytes, 4 * 40), 48);

    // Wipes the values just saved, so that they can only come back from the file.
    startingMixer();
    mixerGroups.names[3][0] = '\0';
    ASSERT_EQ(ReadMixTemplate(path().c_str(), 0), 0);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(std::memcmp(mixerStaticParams, saved.data(), sizeof(MixerBank)), 0);
    EXPECT_STREQ(channelLabels[5], "Bass");
    EXPECT_STREQ(channelLabels[69], "Master 4");
    EXPECT_EQ(entryTextures[2][7], 9);
    EXPECT_EQ(preFxBeforeEqDyn[4], 1);
    EXPECT_STREQ(mixerGroups.names[3], "Drums");
    // A template that was read becomes the current one.
    EXPECT_STREQ(currentMixTemplate, path().c_str());

    // Without labels, everything but the labels.
    startingMixer();
    ASSERT_EQ(ReadMixTemplate(path().c_str(), 1), 0);
    EXPECT_STREQ(channelLabels[5], "old");
    EXPECT_EQ(mixerStaticParams[5][kInParamFader], 250);
}

TEST_F(MixTemplate, SelectedChannelsAloneTakeTheTemplate) {
    ASSERT_EQ(WriteMixTemplate(path().c_str()), 0);  // every word 7, labels "old", textures 1
    for (std::int32_t c = 0; c < kMixerChannels; ++c)
        for (std::int32_t p = 0; p < kChannelParams; ++p) mixerStaticParams[c][p] = 9;
    for (auto& label : channelLabels) std::snprintf(label, sizeof label, "%s", "new");
    for (auto& layer : entryTextures)
        for (std::int32_t& t : layer) t = 4;
    for (std::int32_t c = 0; c < 48; ++c) preFxBeforeEqDyn[c] = 1;
    mixerSelection[3] = mixerSelection[50] = 1;
    // The count is kept apart from the flags, so both are set here.
    selectedChannelCount = 2;
    ASSERT_EQ(ReadMixTemplate(path().c_str(), 0), 0);
    // An input and a return are selected; 0, 47 and 60 check that neighbours and outputs stay as
    // they were.
    for (std::int32_t c : {0, 3, 47, 50, 60}) {
        SCOPED_TRACE(c);
        const bool chosen = c == 3 || c == 50;
        EXPECT_EQ(mixerStaticParams[c][2], chosen ? 7 : 9);
        EXPECT_STREQ(channelLabels[c], chosen ? "old" : "new");
        EXPECT_EQ(entryTextures[0][c], chosen ? 1 : 4);
        // The pre-fader flags exist for the 48 inputs only.
        if (c < 48) {
            EXPECT_EQ(preFxBeforeEqDyn[c], c == 3 ? 0 : 1);
        }
    }
}

TEST_F(MixTemplate, OlderLayoutsAreConvertedChannelByChannel) {
    struct Case {
        const char* what;
        std::int32_t inputs, outputs, word40;
        std::int32_t firstKeptInput;  // inputs from here keep their values
    };
    const Case cases[] = {
        {"36 inputs, word 40 empty", 36, 12, 0, 36},
        {"72 inputs", 72, 24, 72, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startingMixer();
        // With word 40 at 0 the layout has to be recognised from the rest of the head, here from a
        // total of 54 channels.
        ASSERT_EQ(read(olderTemplate(c.inputs, c.outputs, c.word40)), 0);
        EXPECT_TRUE(messages().empty());
        EXPECT_EQ(mixerStaticParams[0][3], 1000);
        // The last input that has a place in both layouts: 35 with 1035, or 47 with 1047. Inputs
        // 48 to 71 of the larger file are dropped.
        EXPECT_EQ(mixerStaticParams[c.firstKeptInput - 1][3], 1000 + c.firstKeptInput - 1);
        if (c.firstKeptInput < 48) {
            // Inputs the file does not have are not reset either.
            EXPECT_EQ(mixerStaticParams[c.firstKeptInput][3], 7);
        }
        // Returns move to 48 wherever the file has them: its channel 36 or 72 lands there.
        EXPECT_EQ(mixerStaticParams[48][3], 1000 + c.inputs) << "the first return";
        EXPECT_EQ(mixerStaticParams[54][3], 1000 + c.inputs + 6) << "the first output";
        // The twelfth output, 1053 or 1089; outputs 13 to 24 of the larger file have no place
        // here.
        EXPECT_EQ(mixerStaticParams[65][3], 1000 + c.inputs + 6 + 11);
        EXPECT_STREQ(channelLabels[48], ("F" + std::to_string(c.inputs)).c_str());
        // The texture moves with its channel: file track 42 gives 12, track 78 gives 18.
        EXPECT_EQ(entryTextures[0][54], 10 + (c.inputs + 6) % 10);
        // The strip order keeps the mapped channels first, then appends what the file lacks.
        bool seen[kMixerChannels] = {};
        for (std::int32_t s = 0; s < kMixerChannels; ++s) {
            ASSERT_GE(mixerChannelOrder[s], 0);
            ASSERT_LT(mixerChannelOrder[s], kMixerChannels);
            EXPECT_FALSE(seen[mixerChannelOrder[s]]);
            seen[mixerChannelOrder[s]] = true;
        }
        // With 24 outputs the file's first twelve order words name channels that have no place, so
        // they are skipped and 65 still leads.
        EXPECT_EQ(mixerChannelOrder[0], 65) << "the file's last output comes first";
        if (c.inputs == 36) {
            // The file's 54 channels fill the first slots, and the twelve missing inputs follow
            // from slot 54 on, starting with 36.
            EXPECT_EQ(mixerChannelOrder[kMixerChannels - 12], 36);
        }
    }
}

TEST_F(MixTemplate, RefusedTemplatesLeaveTheMixerAsItWas) {
    // The textures' body runs from byte 33992 to 35080, so the cut at 34500 falls inside it, after
    // a complete bank and complete labels.
    auto good = olderTemplate(48, 12, 48);
    struct Case {
        const char* what;
        std::size_t at;
        std::int32_t value;
        std::size_t cut;
        const char* message;
    };
    const Case cases[] = {
        {"version 12", 128, 12, 0, kMsgBadFormat},
        {"121 parameters", 140, 121, 0, kMsgBadFormat},
        {"a channel total of no layout", 136, 70, 0, kMsgBadFormat},
        {"inputs that do not add up", 160, 36, 0, kMsgBadFormat},
        {"bank bytes beyond the file", 144, 0x7FFFFFF0, 0, kMsgTroubleReading},
        {"cut inside the textures", 0, 0, 34500, kMsgTroubleReading},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startingMixer();
        auto bytes = good;
        if (c.cut != 0) bytes.resize(c.cut);
        else putWord(bytes, c.at, c.value);
        EXPECT_EQ(read(bytes), 1);
        EXPECT_EQ(messages(), std::vector<std::string>{c.message});
        // Still 7 even where the file's bank was whole, so nothing may be stored before the entire
        // file has been checked.
        EXPECT_EQ(mixerStaticParams[0][3], 7);
        EXPECT_STREQ(channelLabels[0], "old");
    }
}

TEST_F(MixTemplate, AnOlderTemplateEndingAfterThePatchesKeepsTheRest) {
    recordTemplate.count = 3;
    preFxBeforeEqDyn[2] = 1;
    // This file has neither a record template nor the pre-fader flags, so both keep what was in
    // memory.
    ASSERT_EQ(read(olderTemplate(48, 12, 48)), 0);
    EXPECT_EQ(recordTemplate.count, 3);
    EXPECT_EQ(preFxBeforeEqDyn[2], 1);
    ASSERT_EQ(read(olderTemplate(48, 12, 48, false)), 0);
    // Once the chunk is there, its count of 0 replaces the 3.
    EXPECT_EQ(recordTemplate.count, 0);
}

TEST_F(MixTemplate, ClearToDefaultUsesTheDefaultTemplateOrTheBuiltInDefaults) {
    char keptFolder[260];
    std::memcpy(keptFolder, programFolder, sizeof keptFolder);
    // The default template is looked for under the program folder, so that global points at the
    // test's own folder until the end.
    std::snprintf(programFolder, sizeof programFolder, "%s\\", programPath("").c_str());
    std::snprintf(currentMixTemplate, sizeof currentMixTemplate, "%s", "Z:\\x.mxt");
    // No button is queued for an argument of 0; with 1 a question is answered first.
    ClearMixerToDefault(0);
    EXPECT_EQ(mixerStaticParams[4][kInParamFader], kindResetDefaults[kChannelInput][kInParamFader]);
    // The built-in defaults belong to no file, so the current path is emptied.
    EXPECT_EQ(currentMixTemplate[0], '\0');
    // With a default template, that template.
    char defaultPath[260];
    ASSERT_TRUE(DefaultMixTemplatePath(defaultPath));
    startingMixer();
    ASSERT_EQ(WriteMixTemplate(defaultPath), 0);
    // Changed after the save, so that the 7 below can only come from the default template.
    mixerStaticParams[4][kInParamFader] = 5;
    plat::queueMessageBoxButton(1);
    ClearMixerToDefault(1);
    EXPECT_EQ(mixerStaticParams[4][kInParamFader], 7);
    EXPECT_STREQ(currentMixTemplate, defaultPath);
    plat::queueMessageBoxButton(1);
    // Asks as well. Once the default template is cleared, the same call falls back to the built-in
    // defaults.
    ClearDefaultMixTemplate();
    ClearMixerToDefault(0);
    EXPECT_EQ(mixerStaticParams[4][kInParamFader], kindResetDefaults[kChannelInput][kInParamFader]);
    std::memcpy(programFolder, keptFolder, sizeof keptFolder);
}

}  // namespace
