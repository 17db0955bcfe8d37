// The dither stage: when the data file is read, which directory entries are
// taken, and how the noise is scaled and added.
#include "engine/dither.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/preferences.h"
#include "app/program_resources.h"
#include "platform/fs/paths.h"
#include "tests/engine/strip_fixture.h"

namespace {

// One directory entry: the table's byte offset in the file and its length in bytes. At 8 bytes
// each, 64 entries fill the 512 bytes ahead of the tables.
struct Entry {
    std::int32_t offset;
    std::int32_t length;
};

// Gives each test its own program folder with an empty dither cache. Tests write the data file
// with writeDataFile, or leave it out to see whether LoadDitherTable tries to open it.
class DitherTest : public StripFixture {
protected:
    void SetUp() override {
        StripFixture::SetUp();
        // mkdtemp writes the final name into this array, so it has to be writable and not a string
        // literal.
        char pattern[] = "/tmp/zv-dither-XXXXXX";
        folder_ = mkdtemp(pattern);
        std::filesystem::create_directory(folder_ + "/Configuration");
        std::snprintf(programFolder, sizeof programFolder, "%s",
                      plat::programPathFromHostPath(folder_ + "/").c_str());
        // With -1 no type or resolution counts as loaded, so the first LoadDitherTable with a
        // dither type set has to read the file.
        ditherLoadedType = ditherLoadedBits = -1;
        ditherDisabled = 0;
        // With both preferences off, noise starts at the table's first sample and is the same on
        // both sides, which lets the tests predict it.
        prefs.ditherRandom = 0;
        prefs.ditherNonCorrelated = 0;
        engineBits = 24;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string dataPath() const { return folder_ + "/Configuration/ZunVorkelData.dat"; }

    // Entry 0 as given; its table (when it lies in the file) holds i - 2000 at sample i.
    void writeDataFile(Entry entry, std::uint32_t fileBytes = 512 + 16384) {
        // The buffer always has room for a whole directory, even when a shorter file is asked for;
        // the resize at the end cuts it down to fileBytes.
        std::string bytes(fileBytes < 512 ? 512 : fileBytes, '\0');
        auto put32 = [&](std::size_t at, std::int32_t v) {
            for (int b = 0; b < 4; ++b) bytes[at + b] = static_cast<char>(static_cast<std::uint32_t>(v) >> (8 * b));
        };
        // All entries first get an offset of -1, then entry 0 is overwritten with the one under
        // test.
        for (std::size_t k = 0; k < 64; ++k) put32(k * 8, -1);
        put32(0, entry.offset);
        put32(4, entry.length);
        for (std::size_t at = 512, i = 0; at + 1 < bytes.size(); at += 2, ++i) {
            // Stored low byte first: sample 0 is -2000, or 0xF830, and goes out as 30 F8.
            const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(i - 2000));
            bytes[at] = static_cast<char>(v & 0xFF);
            bytes[at + 1] = static_cast<char>(v >> 8);
        }
        bytes.resize(fileBytes);
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before a loader opens it.
        std::ofstream(dataPath(), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    std::string folder_;
};

TEST_F(DitherTest, TypeZeroNeverOpensTheFileAndLeavesBlocksAlone) {
    engineDitherType = 0;  // and no file: an open would fail and disable dither
    LoadDitherTable();
    EXPECT_EQ(0, ditherDisabled);
    EXPECT_EQ(-1, ditherLoadedType);
    std::vector<StereoFrame> block = sine(1000.0, 64);
    const std::vector<StereoFrame> input = block;
    publish(block);
    ApplyDither(0);
    for (std::size_t i = 0; i < block.size(); ++i) EXPECT_EQ(input[i].left, block[i].left);
}

TEST_F(DitherTest, SameTypeAndResolutionReadTheFileOnce) {
    writeDataFile({512, 8192});
    engineDitherType = 1;
    LoadDitherTable();
    ASSERT_EQ(0, ditherDisabled);
    // Removing the file makes a second read visible, since it would set ditherDisabled.
    std::filesystem::remove(dataPath());
    LoadDitherTable();  // the cached table serves: no open of the missing file
    EXPECT_EQ(0, ditherDisabled);
    EXPECT_EQ(1, ditherLoadedType);
    // The cache is tied to the resolution as well as the type. The failed read also drops the
    // cached type back to -1.
    engineBits = 16;  // a new resolution reads again and finds no file
    LoadDitherTable();
    EXPECT_EQ(1, ditherDisabled);
    EXPECT_EQ(-1, ditherLoadedType);
}

TEST_F(DitherTest, NoiseIsShiftedToTheRunsResolution) {
    writeDataFile({512, 8192});
    engineDitherType = 1;
    struct Case {
        std::int32_t bits;
        std::int32_t shift;
    };
    for (const Case c : {Case{24, 0}, Case{20, 4}, Case{16, 8}}) {
        SCOPED_TRACE(c.bits);
        engineBits = c.bits;
        LoadDitherTable();
        std::vector<StereoFrame> block(100, StereoFrame{1000, -1000});
        publish(block);
        ApplyDither(3);
        for (std::int32_t i = 0; i < 100; ++i) {
            // The shifted noise keeps just its low 16 bits. Sample 0 is -2000: a shift of 4 gives
            // -32000, which fits, but a shift of 8 wraps to 12288.
            const std::int32_t noise = static_cast<std::int16_t>(static_cast<std::uint16_t>(i - 2000) << c.shift);
            ASSERT_EQ(1000 + noise, block[i].left) << i;
            ASSERT_EQ(-1000 + noise, block[i].right) << i;
        }
    }
}

TEST_F(DitherTest, OnlyEntriesPastTheDirectoryWithWholeSamplesAndRoomAreUsed) {
    struct Case {
        Entry entry;
        std::uint32_t fileBytes;
        bool used;
    };
    // The pairs mark the limits: an offset of 512 is used and 511 refused, a length of 4098 is
    // used and 4096 refused, 131072 is used and 131074 refused. An odd length would split a
    // sample.
    const Case cases[] = {
        {{512, 8192}, 512 + 8192, true},
        {{512, 4098}, 512 + 8192, true},
        {{512, 131072}, 512 + 131072, true},
        {{-1, 8192}, 512 + 8192, false},
        {{511, 8192}, 512 + 8192, false},
        {{0, 8192}, 512 + 8192, false},
        {{512, 4096}, 512 + 8192, false},
        {{512, 8191}, 512 + 8192, false},
        {{512, 131074}, 512 + 131074, false},
        {{512, 0}, 512 + 8192, false},
        {{512, -8192}, 512 + 8192, false},
        {{512, 8192}, 512 + 8190, false},  // short read
        {{512, 8192}, 300, false},         // no whole directory
    };
    engineDitherType = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entry.offset << " " << c.entry.length << " in " << c.fileBytes);
        writeDataFile(c.entry, c.fileBytes);
        // Type and resolution stay the same across the cases, so without this a table accepted
        // earlier would be served again and the new file never read.
        ditherLoadedType = -1;
        LoadDitherTable();
        EXPECT_EQ(c.used ? 0 : 1, ditherDisabled);
        if (c.used) {
            EXPECT_EQ(static_cast<std::uint32_t>(c.entry.length), ditherTableBytes);
            // Starting offsets must fall inside the table just loaded, whatever its length.
            EXPECT_LT(ditherOffsets[0].left, ditherTableBytes);
            EXPECT_LT(ditherOffsets[0].right, ditherTableBytes);
        }
    }
}

}  // namespace
