// Damaged WAVE and AIFF files made by a seeded mutator from valid ones for a
// fixed time: every header read ends used or refused, a used one describing
// audio that lies inside the file in a layout of the table, and the size fix
// either refuses and leaves the file alone or keeps its length.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>

#include "session_fixture.h"
#include "platform/dialogs/dialog_answers.h"
#include "session/sample_formats.h"
#include "tests/support/byte_mutator.h"
#include "tests/support/sound_file_bytes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kSeed = 0x4EADE125u;
constexpr auto kBudget = std::chrono::milliseconds(1500);
constexpr std::uint64_t kLeastIterations = 300;

// A WAVE file with a LIST chunk before its data chunk and an odd-sized chunk after.
Bytes waveWithChunks() {
    Bytes b = zvtest::soundFileBytes(false, 48000, 24, 2, Bytes(600, 0x21));
    const Bytes data(b.end() - 608, b.end());
    b.resize(b.size() - 608);
    zvtest::putTag(b, "LIST");
    zvtest::putLittle(b, 13, 4);
    for (char c : std::string("INFOdata fmt ")) b.push_back(std::uint8_t(c));
    b.push_back(0);  // pad byte
    b.insert(b.end(), data.begin(), data.end());
    zvtest::putTag(b, "JUNK");
    zvtest::putLittle(b, 3, 4);
    b.insert(b.end(), {1, 2, 3, 0});
    StoreLe32(b.data() + 4, std::uint32_t(b.size() - 8));
    return b;
}

class SoundFileHeaderDamage : public SessionTest {
protected:
    void write(const Bytes& bytes) const {
        std::FILE* f = std::fopen((hostFolder + "/case.wav").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    Bytes readBack() const {
        std::ifstream in(hostFolder + "/case.wav", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    plat::FileH open(bool forWriting) const {
        return plat::createFile(programPath("case.wav"),
                                forWriting ? plat::kGenericRead | plat::kGenericWrite : plat::kGenericRead,
                                plat::kShareRead, plat::kOpenExisting, 0);
    }
};

TEST_F(SoundFileHeaderDamage, DamagedHeadersAreUsedSoundlyOrRefused) {
    const Bytes valid[] = {waveWithChunks(), zvtest::soundFileBytes(false, 44100, 16, 1, Bytes(200, 0x31)),
                           zvtest::soundFileBytes(true, 44100, 16, 2, Bytes(400, 0x41)),
                           zvtest::soundFileBytes(true, 96000, 24, 1, Bytes(300, 0x51))};
    std::mt19937 rng(kSeed);
    const auto until = std::chrono::steady_clock::now() + kBudget;
    std::uint64_t iteration = 0, used = 0;
    for (; iteration < kLeastIterations || std::chrono::steady_clock::now() < until; ++iteration) {
        Bytes bytes = valid[iteration % std::size(valid)];
        test_support::mutateBytes(bytes, rng);
        write(bytes);
        SoundFileInfo info{};
        info.handle = open(false);
        ASSERT_NE(info.handle, plat::kInvalidFile);
        ReadSoundFileHeader(&info);
        plat::closeHandle(info.handle);
        if (info.dataOffset > 0) {
            ++used;
            const SampleFormat* f = FindSampleFormat(info.formatCode);
            ASSERT_NE(f, nullptr) << iteration;
            ASSERT_EQ(info.blockAlign, f->frameBytes) << iteration;
            ASSERT_EQ(info.channels, f->channels) << iteration;
            ASSERT_GT(info.sampleRate, 0u) << iteration;
            ASSERT_EQ(info.sizeLow, bytes.size()) << iteration;
            // A file cut inside the audio's head has none, wherever it would start.
            if (info.dataBytes != 0) {
                ASSERT_LE(std::uint64_t(info.dataOffset) + info.dataBytes, bytes.size()) << iteration;
            }
        }
        const plat::FileH h = open(true);
        ASSERT_NE(h, plat::kInvalidFile);
        const std::int32_t fixed = FixWaveHeader(h);
        plat::closeHandle(h);
        const Bytes after = readBack();
        if (fixed != 0) {
            ASSERT_EQ(after, bytes) << iteration;
        } else {
            ASSERT_EQ(after.size(), bytes.size()) << iteration;
        }
        plat::takeDialogRequests();
    }
    RecordProperty("iterations", std::to_string(iteration));
    EXPECT_GT(used, 0u);
    EXPECT_LT(used, iteration);
}

}  // namespace
