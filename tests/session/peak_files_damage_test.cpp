// Damaged peak files, beside the sound file or in the peak folder: cut,
// lengthened, emptied, and made by a seeded mutator from a built one. Opening
// the sound file always ends with a peak file that fits it; a damaged file of
// another size is kept aside as it was, never read as peaks and never lost.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/preferences.h"
#include "platform/dialogs/dialog_answers.h"
#include "session/mt_edits.h"
#include "session/peak_files.h"
#include "session_fixture.h"
#include "tests/support/byte_mutator.h"
#include "views/soundfile.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kSeed = 0x9EA4F11Eu;
constexpr std::uint64_t kIterations = 100;

class PeakFileDamage : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        plat::takeDialogRequests();
        confirmSuppressCount = 1;
        wave = writeWave("Take.wav", 3, 44100, 44100);
    }
    void TearDown() override {
        confirmSuppressCount = 0;
        prefs.peakFolder[0] = '\0';
        CloseSoundFileView(0);
        SessionTest::TearDown();
    }
    Bytes read(const std::string& name) const {
        std::ifstream in(hostFolder + "/" + name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    void write(const std::string& name, const Bytes& bytes) const {
        std::ofstream out(hostFolder + "/" + name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Opens the sound file over a damaged peak file at name; the open must
    // end with peaks that fit and the damaged file either taken (it fit) or
    // kept aside whole.
    void openOver(const std::string& name, const Bytes& damaged, const Bytes& valid, std::uint64_t iteration) {
        for (const auto& e : std::filesystem::directory_iterator(hostFolder + "/" + folderOf(name)))
            if (e.path().filename().string().find(".old") != std::string::npos) std::filesystem::remove(e.path());
        write(name, damaged);
        plat::takeDialogRequests();
        ASSERT_EQ(OpenSoundFile(wave.c_str(), 0, 1), 0) << iteration;
        CloseSoundFileView(0);
        EXPECT_TRUE(plat::takeDialogRequests().empty()) << iteration;
        ASSERT_EQ(read(name).size(), valid.size()) << iteration;
        if (damaged.size() != valid.size()) {
            EXPECT_EQ(read(name), valid) << iteration;
            EXPECT_EQ(read(name + ".old"), damaged) << iteration;
        } else {
            EXPECT_EQ(read(name), damaged) << iteration;  // taken: a peak file that fits is the user's to refresh
        }
    }
    static std::string folderOf(const std::string& name) {
        const auto slash = name.rfind('/');
        return slash == std::string::npos ? std::string() : name.substr(0, slash);
    }
    std::string wave;
};

TEST_F(PeakFileDamage, CutLongOrEmptyPeakFilesAreRebuiltAndKept) {
    ASSERT_EQ(OpenSoundFile(wave.c_str(), 0, 1), 0);
    CloseSoundFileView(0);
    const Bytes valid = read("Take.wpd");
    ASSERT_EQ(valid.size(), 172u * 4);
    struct Case {
        const char* what;
        std::size_t size;
    } cases[] = {
        {"empty", 0}, {"one byte", 1}, {"cut inside a frame", valid.size() - 1},
        {"cut by a frame", valid.size() - 4}, {"one frame more", valid.size() + 4}, {"twice as long", 2 * valid.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes damaged = valid;
        damaged.resize(c.size, 0x7F);
        openOver("Take.wpd", damaged, valid, 0);
    }
}

TEST_F(PeakFileDamage, DamagedPeakFilesHereOrInThePeakFolderEndFitting) {
    ASSERT_EQ(OpenSoundFile(wave.c_str(), 0, 1), 0);
    CloseSoundFileView(0);
    const Bytes valid = read("Take.wpd");
    std::filesystem::create_directory(hostFolder + "/peaks");
    std::snprintf(prefs.peakFolder, sizeof prefs.peakFolder, "%s", (programPath("peaks") + "\\").c_str());
    std::mt19937 rng(kSeed);
    for (std::uint64_t iteration = 0; iteration < kIterations; ++iteration) {
        Bytes damaged = valid;
        test_support::mutateBytes(damaged, rng);
        // Every other file lies in the peak folder, with none beside the sound file.
        const bool inFolder = (iteration & 1) != 0;
        std::filesystem::remove(hostFolder + "/Take.wpd");
        std::filesystem::remove(hostFolder + "/peaks/Take.wpd");
        openOver(inFolder ? "peaks/Take.wpd" : "Take.wpd", damaged, valid, iteration);
        if (HasFailure()) return;
    }
}

}  // namespace
