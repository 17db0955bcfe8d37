// Region copies into an existing WAVE file of the same layout: they append
// only where the file's audio runs to its end in whole frames, so the copy
// lands where its region says; any other file is left as it was and the
// audio goes to a name of its own.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "session/sound_files.h"
#include "session_fixture.h"
#include "tests/support/sound_file_bytes.h"
#include "views/soundfile.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class RegionCopyDestinations : public SessionTest {
protected:
    void TearDown() override {
        CloseSoundFileView(0);
        SessionTest::TearDown();
    }
    void write(const std::string& name, const Bytes& bytes) const {
        std::ofstream out(hostFolder + "/" + name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    Bytes bytesOf(const std::string& name) const {
        std::ifstream in(hostFolder + "/" + name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

// 16-bit stereo at 48000 Hz with 1000 frames of audio, then extra after the data chunk.
Bytes destination(const Bytes& after) {
    Bytes b = zvtest::soundFileBytes(false, 48000, 16, 2, Bytes(4000, 0x22));
    b.insert(b.end(), after.begin(), after.end());
    StoreLe32(b.data() + 4, std::uint32_t(b.size() - 8));
    return b;
}

TEST_F(RegionCopyDestinations, OnlyAudioRunningToTheFileEndInWholeFramesIsAppendedTo) {
    const std::string source = writeWave("Src.wav", 3, 48000, 48000);
    SoundFileInfo src{};
    src.index = FindOrAddSoundFile(source.c_str(), 0);
    ASSERT_EQ(GetSoundFileInfo(&src), 0);
    const Bytes list = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'};
    Bytes cut = destination({});
    cut.resize(cut.size() - 2);
    struct Case {
        const char* what;
        Bytes file;
        const char* written;
        std::uint32_t start;  // one pad after what the written file held
    } cases[] = {
        {"audio to the end", destination({}), "Take.wav", 9600 + 1000},
        {"a chunk after the audio", destination(list), "Take__16_Stereo_48000.wav", 9600},
        {"cut inside a frame", cut, "Take__16_Stereo_48000.wav", 9600},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(hostFolder + "/Take__16_Stereo_48000.wav");
        write("Take.wav", c.file);
        RegionInfo region{};
        region.start = 100;
        region.end = 600;
        char path[260];
        std::snprintf(path, sizeof path, "%s", programPath("Take.wav").c_str());
        ASSERT_EQ(CopyRegionToFile(&region, &src, path, 200), 0) << c.what;
        EXPECT_EQ(std::string(path), programPath(c.written)) << c.what;
        EXPECT_EQ(region.start, c.start) << c.what;
        const Bytes written = bytesOf(c.written);
        ASSERT_EQ(written.size(), 44u + (region.end + 9600) * 4u) << c.what;
        if (std::string(c.written) != "Take.wav") {
            EXPECT_EQ(bytesOf("Take.wav"), c.file) << c.what;
        }
    }
}

}  // namespace
