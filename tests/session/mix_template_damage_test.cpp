// Damaged mix templates: hand-made head words whose sizes describe no body,
// and a seeded mutator of a saved template for a fixed time. Every read ends,
// opened or refused with the mixer as it was, and never a sanitizer report.
#include <chrono>
#include <random>

#include "session_file_fixture.h"
#include "mixer/mixer_params.h"
#include "session/templates.h"
#include "tests/support/byte_mutator.h"

namespace {

// Feeds the mix template reader files with impossible texture shapes and randomly mutated ones,
// and checks that each read ends with a usable mixer. Every test starts from a valid template that
// saved() writes and returns as bytes; read() puts the altered bytes on disk and opens them with
// labels. The mutation loop keeps the valid template's values in the mixer between rounds, so a
// refusal can be checked against them.
constexpr std::uint32_t kSeed = 0x3A7E3F1Eu;
constexpr auto kBudget = std::chrono::milliseconds(1500);
// The loop goes on until both this count and the time budget are reached, so a slow machine still
// does a useful number.
constexpr std::uint64_t kLeastIterations = 150;
constexpr std::size_t kTracksWord = 152, kLayersWord = 156;

class MixTemplateDamage : public SessionFileTest {
protected:
    void SetUp() override {
        SessionFileTest::SetUp();
        InitMixer();
    }
    void TearDown() override {
        ClearMixerChannelSelection();
        SessionFileTest::TearDown();
    }
    std::int32_t read(const std::vector<std::uint8_t>& bytes) {
        writeBytes("case.mxt", bytes);
        return ReadMixTemplate(programPath("case.mxt").c_str(), 0);
    }
    std::vector<std::uint8_t> saved() {
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function
        // returns the bytes.
        EXPECT_EQ(WriteMixTemplate(programPath("valid.mxt").c_str()), 0);
        return bytesOf("valid.mxt");
    }
};

// The textures chunk's body, as the head describes it: tracks x layers words.
std::vector<std::uint8_t> withTextureShape(std::vector<std::uint8_t> bytes, std::int32_t tracks, std::int32_t layers,
                                           std::size_t bodyWords) {
    const char tag[] = "MT TRACK TXTURE";
    // Compares 16 bytes, the tag's closing zero included. The bytes must hold this chunk.
    const auto at = std::search(bytes.begin(), bytes.end(), tag, tag + 16);
    const auto body = at + 16;
    bytes.erase(body, body + std::ptrdiff_t(kMtTrackCount * kLayers * 4));
    bytes.insert(bytes.begin() + (body - bytes.begin()), bodyWords * 4, std::uint8_t(0));
    // The head is changed together with the body, so the sizes agree and only the shape is odd.
    StoreLe32(bytes.data() + kTracksWord, std::uint32_t(tracks));
    StoreLe32(bytes.data() + kLayersWord, std::uint32_t(layers));
    return bytes;
}

TEST_F(MixTemplateDamage, TextureShapesOfNoSizeEndPromptly) {
    const auto valid = saved();
    struct Case {
        const char* what;
        std::int32_t tracks, layers;
        std::size_t bodyWords;
    } cases[] = {
        {"no layers of the most tracks", 0x7FFFFFFF, 0, 0},
        {"no tracks of the most layers", 0, 0x7FFFFFFF, 0},
        {"one track of many layers", 1, 100000, 100000},
    };
    for (const Case& c : cases) {
        const auto started = std::chrono::steady_clock::now();
        // Zero layers make a body of zero bytes, which any file can hold, yet a loop over
        // 0x7FFFFFFF tracks would run about two billion times.
        EXPECT_EQ(read(withTextureShape(valid, c.tracks, c.layers, c.bodyWords)), 0) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << c.what;
        plat::takeDialogRequests();
    }
}

TEST_F(MixTemplateDamage, DamagedTemplatesOpenOrAreRefused) {
    // Gives channel 5 the value 1005, which the refusal check below looks for.
    for (std::int32_t c = 0; c < kMixerChannels; ++c) mixerStaticParams[c][3] = 1000 + c;
    const auto valid = saved();
    ASSERT_EQ(read(valid), 0);
    std::mt19937 rng(kSeed);
    const auto until = std::chrono::steady_clock::now() + kBudget;
    std::uint64_t iteration = 0, opened = 0;
    for (; iteration < kLeastIterations || std::chrono::steady_clock::now() < until; ++iteration) {
        auto bytes = valid;
        test_support::mutateBytes(bytes, rng);
        const bool took = read(bytes) == 0;
        opened += took;
        // A refusal changes nothing: the valid file read last still stands.
        if (!took) {
            ASSERT_EQ(mixerStaticParams[5][3], 1005) << iteration;
        }
        bool seen[kMixerChannels] = {};
        for (std::int32_t s = 0; s < kMixerChannels; ++s) {
            const std::int32_t c = mixerChannelOrder[s];
            // In range and not seen before, for as many slots as there are channels: together this
            // proves that every channel stands in the order exactly once.
            ASSERT_TRUE(c >= 0 && c < kMixerChannels && !seen[c]) << iteration;
            seen[c] = true;
        }
        plat::takeDialogRequests();
        if (took) {
            // An opened mutant may have changed the mixer, so the valid file is read again before
            // the next round relies on 1005.
            ASSERT_EQ(read(valid), 0) << iteration;
        }
    }
    RecordProperty("iterations", std::to_string(iteration));
    EXPECT_GT(opened, 0u);
    EXPECT_LT(opened, iteration);
}

}  // namespace
