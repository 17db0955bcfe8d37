// A session of every kind of entry the MultiTrack draws (mono, stereo,
// reversed, soft-edged, on a disabled track) goes to disk and comes back with
// its entries, drawn again. With ZV_MT_SCREEN_SESSION set to a folder the
// files stay there, for a look at the running program.
#include "tests/views/mt_fixture.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fs/paths.h"
#include "tests/support/sound_file_bytes.h"

namespace fs = std::filesystem;

namespace {

fs::path writeTone(const fs::path& dir, const char* name, std::uint32_t channels, std::uint32_t frames) {
    std::vector<std::uint8_t> data;
    for (std::uint32_t i = 0; i < frames; ++i) {
        // A tone that swells over the file, so a reversed copy is told apart.
        const double level = 0.9 * double(i) / frames;
        const double v = level * std::sin(double(i) * 0.05);
        for (std::uint32_t c = 0; c < channels; ++c)
            zvtest::putLittle(data, std::uint16_t(std::int16_t(32767 * (c == 0 ? v : v * 0.4))), 2);
    }
    const auto bytes = zvtest::soundFileBytes(false, 44100, 16, channels, data);
    const fs::path p = dir / name;
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return p;
}

using MtSession = MtFixture;

TEST_F(MtSession, EveryKindOfEntryGoesToDiskAndComesBack) {
    const char* keep = std::getenv("ZV_MT_SCREEN_SESSION");
    const fs::path dir = keep != nullptr ? fs::path(keep) : fs::temp_directory_path() / ("zv_mtsession_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::uint32_t frames = 44100 * 6;
    const auto add = [&](const char* name, std::uint32_t channels) {
        const fs::path p = writeTone(dir, name, channels, frames);
        return FindOrAddSoundFile(plat::programPathFromHostPath(p.string()).c_str(), 1);
    };
    const std::int32_t mono = add("mono.wav", 1), stereo = add("stereo.wav", 2);
    ASSERT_GE(mono, 0);
    ASSERT_GE(stereo, 0);
    const std::int32_t rMono = addRegion("Mono Tone", mono, 0, frames);
    const std::int32_t rStereo = addRegion("Stereo Tone", stereo, 0, frames);
    addEntry(0, rMono, 44100, 44100 + frames);
    addEntry(1, rStereo, 22050, 22050 + frames);
    const std::int32_t reversed = addEntry(2, rMono, 88200, 88200 + frames);
    mtEntryLists[0][2][reversed].reverse = 1;
    const std::int32_t soft = addEntry(3, rMono, 44100, 44100 + frames);
    mtEntryLists[0][3][soft].startSoftEdge = 44100;
    mtEntryLists[0][3][soft].endSoftEdge = 66150;
    addEntry(4, rStereo, 0, frames);
    trackDisabled[4] = 1;
    const std::string session = plat::programPathFromHostPath((dir / "screen.edl").string());
    ASSERT_EQ(WriteSessionFile(session.c_str(), 1, 0, -1, -1), 0);

    ResetEditTables();
    ASSERT_EQ(ReadSessionFile(session.c_str()), 0);
    for (std::int32_t t = 0; t < 5; ++t) EXPECT_EQ(mtEntryCount[0][t], 1) << t;
    EXPECT_EQ(mtEntryLists[0][2][0].reverse, 1);
    EXPECT_EQ(mtEntryLists[0][3][0].startSoftEdge, 44100u);
    EXPECT_EQ(trackDisabled[4], 1);
    mtView.samplesPerPixel = 4096;
    mtView.originSample = 0;
    RedrawMtTracks(-1, 0);
    // The stereo entry's box covers its lane from its start on.
    EXPECT_NE(pixel(MtXOfSample(22050) + 10, rowTop(1) + mtView.rowHeight / 2), 0x5A5A5Au);
    trackDisabled[4] = 0;
    if (keep == nullptr) {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
}

}  // namespace
