// Damaged MIDI-control templates: a second map that is cut, mislabelled or
// longer than the file, and a seeded mutator of a saved template. A refused
// template leaves both maps as they were; a taken one leaves each map ended
// inside its table; control in runs after the read as it ran before.
#include <random>

#include "session_file_fixture.h"

#include "mixer/ctrl_surfaces.h"
#include "session/templates.h"
#include "sync/time_formats.h"
#include "tests/support/byte_mutator.h"

namespace {

constexpr std::uint32_t kSeed = 0x3C7D0A11u;
constexpr std::uint64_t kIterations = 1500;
constexpr std::size_t kOutCountWord = 140;

class MidiControlTemplateDamage : public SessionFileTest {
protected:
    void SetUp() override {
        SessionFileTest::SetUp();
        saved = midiControlMaps;
    }
    void TearDown() override {
        midiControlMaps = saved;
        SessionFileTest::TearDown();
    }
    static void fill(CtrlMapEntry* map, std::int32_t n, std::int32_t seed) {
        for (std::int32_t i = 0; i < n; ++i)
            for (std::int32_t w = 0; w < 28; ++w) map[i].words[w] = seed + i * 28 + w;
        map[n].words[0] = -1;
    }
    // The maps the valid template holds, in memory before each read.
    static void setMaps() {
        fill(midiControlMaps.controlIn, 3, 1000);
        fill(midiControlMaps.controlOut, 4, 5000);
    }
    std::int32_t read(const std::vector<std::uint8_t>& bytes) {
        writeBytes("case.mct", bytes);
        return ReadMidiControlTemplate(programPath("case.mct").c_str());
    }
    MidiControlMaps saved;
};

bool ended(const CtrlMapEntry* map, std::int32_t size) {
    for (std::int32_t i = 0; i < size; ++i)
        if (map[i].words[0] == -1) return true;
    return false;
}

TEST_F(MidiControlTemplateDamage, ARefusedSecondMapLeavesTheFirstAsItWas) {
    setMaps();
    ASSERT_EQ(WriteMidiControlTemplate(programPath("valid.mct").c_str()), 0);
    const auto valid = bytesOf("valid.mct");
    const std::size_t outTag = tagOffset(valid, "CTRL OUT DATA  ");
    ASSERT_NE(outTag, std::string::npos);
    struct Case {
        const char* what;
        std::size_t cut;      // the file cut to this length, 0 for whole
        std::int32_t outCount;  // 0 leaves the head's word
        bool badTag;
        const char* message;
    } cases[] = {
        {"the second map cut", valid.size() - 1, 0, false, kMsgTroubleReading},
        {"the second map longer than the file", 0, 9, false, kMsgTroubleReading},
        {"the second map's tag damaged", 0, 0, true, kMsgBadFormat},
    };
    for (const Case& c : cases) {
        auto bytes = valid;
        if (c.cut != 0) bytes.resize(c.cut);
        if (c.outCount != 0) putWord(bytes, kOutCountWord, c.outCount);
        if (c.badTag) bytes[outTag] ^= 0x20;
        midiControlMaps.controlIn[0].words[0] = -1;
        midiControlMaps.controlOut[0].words[0] = -1;
        fill(midiControlMaps.controlIn, 1, 7);
        const MidiControlMaps before = midiControlMaps;
        messages();
        EXPECT_EQ(read(bytes), 1) << c.what;
        EXPECT_EQ(messages(), std::vector<std::string>{c.message}) << c.what;
        EXPECT_EQ(std::memcmp(&midiControlMaps, &before, sizeof before), 0) << c.what;
    }
}

TEST_F(MidiControlTemplateDamage, DamagedTemplatesAreTakenWholeOrChangeNothing) {
    setMaps();
    ASSERT_EQ(WriteMidiControlTemplate(programPath("valid.mct").c_str()), 0);
    const auto valid = bytesOf("valid.mct");
    std::mt19937 rng(kSeed);
    std::uint64_t taken = 0;
    for (std::uint64_t iteration = 0; iteration < kIterations; ++iteration) {
        auto bytes = valid;
        test_support::mutateBytes(bytes, rng);
        // The maps differ from the file's, so a partial take shows.
        midiControlMaps.controlIn[0].words[0] = -1;
        midiControlMaps.controlOut[0].words[0] = -1;
        fill(midiControlMaps.controlIn, 1, 7);
        fill(midiControlMaps.controlOut, 1, 9);
        const MidiControlMaps before = midiControlMaps;
        const std::int32_t result = read(bytes);
        taken += result == 0;
        if (result != 0) {
            ASSERT_EQ(std::memcmp(&midiControlMaps, &before, sizeof before), 0) << iteration;
        } else {
            ASSERT_TRUE(ended(midiControlMaps.controlIn, kCtrlInEntries)) << iteration;
            ASSERT_TRUE(ended(midiControlMaps.controlOut, kCtrlOutEntries)) << iteration;
        }
        ASSERT_EQ(midiControlInActive, 0) << iteration;
        messages();
    }
    EXPECT_GT(taken, 0u);
    EXPECT_LT(taken, kIterations);
}

}  // namespace
