// The sound-file writers: every layout's bytes, the peak records of each
// 256 frames, when they reach the peak file, and failed writes.
#include "engine/sound_file_writer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/handles.h"
#include "platform/fs/file.h"
#include "platform/fs/paths.h"
#include "session/sample_formats.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Each test works in a fresh temporary folder. Handles stay in open_ until closeAll or TearDown,
// so contents() reads a file through its own stream while the writer still holds it; an empty
// result therefore means the bytes have not been written yet.
class SoundFileWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zv-writer-XXXXXX";
        folder_ = mkdtemp(pattern);
    }
    void TearDown() override {
        for (plat::FileH f : open_) plat::closeHandle(f);
        std::filesystem::remove_all(folder_);
    }
    plat::FileH create(const char* name, std::uint32_t access = plat::kGenericRead | plat::kGenericWrite) {
        const std::string host = folder_ + "/" + name;
        // Opening read-only uses kOpenExisting, so the file must be there first; it gets one byte.
        // A writer given this handle then fails its writes, which is how the failure test makes
        // its errors.
        if (access == plat::kGenericRead) std::ofstream(host).put('\0');
        plat::FileH f = plat::createFile(plat::programPathFromHostPath(host), access, plat::kShareRead,
                                         access == plat::kGenericRead ? plat::kOpenExisting : plat::kCreateAlways,
                                         plat::kFileAttributeNormal);
        EXPECT_NE(f, plat::kInvalidFile);
        open_.push_back(f);
        return f;
    }
    Bytes contents(const char* name) const {
        std::ifstream in(folder_ + "/" + name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    void closeAll() {
        for (plat::FileH f : open_) plat::closeHandle(f);
        open_.clear();
    }
    void start(std::int32_t slot, std::int32_t format) {
        // The previous case's handles are closed before the same two names are created again, and
        // kCreateAlways empties them, so a case starts from zero bytes.
        closeAll();
        StartBlockWriter(slot, create("out.wav"), create("out.wpd"), format);
    }

    std::string folder_;
    std::vector<plat::FileH> open_;
};

TEST_F(SoundFileWriterTest, BuildMixStoresEachLayoutFromTheFrames) {
    // The two ends of the 24-bit range. In 16-bit stereo 8388607 >> 8 is 32767, stored low byte
    // first as FF 7F. The mono layouts halve each side before adding, which gives 4194303 -
    // 4194304 = -1.
    const StereoFrame frame{8388607, -8388608};
    const struct {
        std::int32_t format;
        Bytes bytes;
    } cases[] = {
        {kFormat16Stereo, {0xFF, 0x7F, 0x00, 0x80}},
        {kFormat16Mono, {0xFF, 0xFF}},  // (4194303 + -4194304) >> 8 = -1
        {kFormat24In3Stereo, {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80}},
        {kFormat20In3Mono, {0xFF, 0xFF, 0xFF}},
        {kFormat24In4Stereo, {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0x80, 0xFF}},
        {kFormat24In4Mono, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        start(3, c.format);
        EXPECT_EQ(WriteBuildMixFrames(3, &frame, 8, 1), std::int32_t(c.bytes.size()));
        EXPECT_EQ(contents("out.wav"), c.bytes);
        EXPECT_EQ(BlockWriterFrameBytes(c.format), c.bytes.size());
    }
}

TEST_F(SoundFileWriterTest, UnwritableLayoutsWriteNothing) {
    // 256 frames would finish one peak block, so the empty peak file shows that a refused layout
    // makes no record either.
    const StereoFrame frames[256] = {};
    for (std::int32_t format : {std::int32_t(kFormat8Stereo), std::int32_t(kFormat8Mono), std::int32_t(kFormatFloatStereo), std::int32_t(kFormatAiff16Stereo), 0}) {
        SCOPED_TRACE(format);
        start(0, format);
        EXPECT_EQ(WriteBuildMixFrames(0, frames, sizeof frames, 1), -1);
        // The format is checked even with no bytes to write: a writable layout answers 0 to an
        // empty final call, as the peak record test expects.
        EXPECT_EQ(WriteBuildMixFrames(0, frames, 0, 1), -1);
        EXPECT_EQ(WriteTakeFrames(0, frames, sizeof frames, 1), -1);
        EXPECT_EQ(WriteExportFrames(0, frames, sizeof frames), -1);
        EXPECT_TRUE(contents("out.wav").empty());
        EXPECT_TRUE(contents("out.wpd").empty());
    }
}

TEST_F(SoundFileWriterTest, PeakRecordsCoverWholeBlocksAndReachTheFileOnTheFinalCall) {
    // 600 mono 16-bit frames: two records, 88 frames left over and dropped.
    std::vector<StereoFrame> frames(600, StereoFrame{0, 0});
    frames[10] = {-2147483647 - 1, 0};  // its magnitude stays unsigned: 0x80000000 >> 8
    // A mono record takes the louder side's magnitude, not the halved mix: 0x1234 << 8 on the
    // right alone gives 0x1234, where the mix would give 0x091A.
    frames[300] = {0, 0x1234 << 8};
    // Frame 599 lies in the third block, which begins at 512 and is not filled, so this loud
    // sample must not show in the peak file.
    frames[599] = {0x7FFF00, 0};
    start(5, kFormat16Mono);
    EXPECT_EQ(WriteBuildMixFrames(5, frames.data(), 600 * 8, 0), 1200);
    EXPECT_TRUE(contents("out.wpd").empty());
    EXPECT_EQ(blockWriters[5].peakBlockFramesLeft, 256u - 88u);
    EXPECT_EQ(WriteBuildMixFrames(5, nullptr, 0, 1), 0);  // a 0-byte final call flushes
    EXPECT_EQ(contents("out.wpd"), (Bytes{0x00, 0x00, 0x34, 0x12}));
    EXPECT_EQ(contents("out.wav").size(), 1200u);

    // Stereo packed 24-bit records are 6 bytes, each channel its own peak.
    frames.assign(512, StereoFrame{0, 0});
    frames[7] = {-5, 3};
    frames[300] = {0x123456, -0x654321};
    start(6, kFormat24In3Stereo);
    // The return counts peak bytes written: two 6-byte records here, 0 while records only collect
    // in the buffer.
    EXPECT_EQ(AccumulateBuildMixPeaks(6, frames.data(), 512 * 8, 1), 12);
    EXPECT_EQ(contents("out.wpd"), (Bytes{5, 0, 0, 3, 0, 0, 0x56, 0x34, 0x12, 0x21, 0x43, 0x65}));
}

TEST_F(SoundFileWriterTest, PeakBufferIsWrittenAtTheThresholdAndNeverOverruns) {
    // 4-byte stereo records are 8 bytes: 7168 blocks reach the threshold.
    std::vector<StereoFrame> frames(7168 * 256, StereoFrame{1, 2});
    start(7, kFormat24In4Stereo);
    // 7167 records of 8 bytes fill 57336 bytes, one record short of the 57344 threshold, so
    // nothing is written yet. The next call has to cross the threshold in the middle of its 2048
    // blocks.
    EXPECT_EQ(AccumulateBuildMixPeaks(7, frames.data(), 7167 * 256 * 8, 0), 0);
    EXPECT_EQ(blockWriters[7].peakBufferFill, 7167u * 8u);
    // A call larger than the conversion buffer still keeps every record.
    std::vector<StereoFrame> big(2048 * 256, StereoFrame{-7, 9});
    const std::uint32_t bytes = std::uint32_t(big.size() * 8);
    EXPECT_EQ(WriteBuildMixFrames(7, big.data(), bytes, 0), std::int32_t(bytes));
    EXPECT_EQ(WriteBuildMixFrames(7, nullptr, 0, 1) >= 0, true);
    const Bytes peaks = contents("out.wpd");
    ASSERT_EQ(peaks.size(), (7167u + 2048u) * 8u);
    EXPECT_EQ(Bytes(peaks.begin(), peaks.begin() + 8), (Bytes{1, 0, 0, 0, 2, 0, 0, 0}));
    EXPECT_EQ(Bytes(peaks.end() - 8, peaks.end()), (Bytes{7, 0, 0, 0, 9, 0, 0, 0}));
    // Only the second buffer's bytes are in the sound file, because AccumulateBuildMixPeaks writes
    // peaks and no sound.
    EXPECT_EQ(contents("out.wav").size(), bytes);
}

TEST_F(SoundFileWriterTest, TakeWriterStoresMonoSamplesAsTheyAre) {
    const struct {
        std::int32_t format;
        std::int32_t sample;
        Bytes bytes;
    } cases[] = {
        {kFormat16Mono, 0x123456, {0x34, 0x12}},
        {kFormat24In3Mono, 0x123456, {0x56, 0x34, 0x12}},
        {kFormat24In4Mono, 0x123456, {0x56, 0x34, 0x12, 0x00}},
        {kFormat16Mono, -2, {0xFF, 0xFF}},
        {kFormat24In3Mono, -2, {0xFE, 0xFF, 0xFF}},
        {kFormat24In4Mono, -2, {0xFE, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        start(9, c.format);
        // Mono takes hold one 32-bit sample per frame, so 256 * 4 bytes are exactly one peak
        // block; the other samples are zero and leave the first as its peak.
        std::vector<std::int32_t> samples(256, 0);
        samples[0] = c.sample;
        EXPECT_EQ(WriteTakeFrames(9, samples.data(), 256 * 4, 1), std::int32_t(c.bytes.size() * 256));
        const Bytes wav = contents("out.wav");
        EXPECT_EQ(Bytes(wav.begin(), wav.begin() + std::ptrdiff_t(c.bytes.size())), c.bytes);
        // The peak is the sample's own magnitude in the layout's width.
        const std::uint32_t m = c.sample < 0 ? std::uint32_t(-c.sample) : std::uint32_t(c.sample);
        const Bytes peak = contents("out.wpd");
        ASSERT_EQ(peak.size(), c.bytes.size());
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < peak.size(); ++i) v |= std::uint32_t(peak[i]) << (8 * i);
        // The magnitude is taken before the shift: -2 in 16 bits is stored as -1, but its peak is
        // 2 >> 8 = 0.
        EXPECT_EQ(v, c.bytes.size() == 2 ? m >> 8 : m);
        for (plat::FileH f : open_) plat::closeHandle(f);
        open_.clear();
    }
    // Stereo takes take frames like the mix writer.
    start(9, kFormat16Stereo);
    const StereoFrame frame{0x123456, -2};
    EXPECT_EQ(WriteTakeFrames(9, &frame, 8, 0), 4);
    EXPECT_EQ(contents("out.wav"), (Bytes{0x34, 0x12, 0xFF, 0xFF}));
}

TEST_F(SoundFileWriterTest, SeededBlockContinuesTheFilesLastPartialBlock) {
    std::vector<StereoFrame> frames(156, StereoFrame{3, 4});
    // The 100 seeded frames and 156 new ones make one whole block of 256. Its record keeps the
    // larger value per side: left 50 over 3, right 4 over the seeded 1.
    StartBlockWriter(2, create("out.wav"), create("out.wpd"), kFormat24In4Stereo, 100, 50, 1);
    EXPECT_EQ(WriteTakeFrames(2, frames.data(), 156 * 8, 1), 156 * 8);
    EXPECT_EQ(contents("out.wpd"), (Bytes{50, 0, 0, 0, 4, 0, 0, 0}));
}

TEST_F(SoundFileWriterTest, FailedWritesAreReported) {
    const StereoFrame frames[256] = {{1, 1}};
    StartBlockWriter(4, create("ro.wav", plat::kGenericRead), create("out.wpd"), kFormat16Stereo);
    EXPECT_EQ(WriteBuildMixFrames(4, frames, sizeof frames, 0), -1);
    EXPECT_EQ(WriteExportFrames(4, frames, sizeof frames), -1);
    // A failed peak write keeps the records for the next flush.
    closeAll();
    StartBlockWriter(4, create("out.wav"), create("ro.wpd", plat::kGenericRead), kFormat16Stereo);
    EXPECT_EQ(WriteBuildMixFrames(4, frames, sizeof frames, 1), -1);
    // The -1 does not mean that no sound was stored: the 256 frames are in the sound file (1024
    // bytes), and the one 4-byte record stays in the buffer.
    EXPECT_EQ(blockWriters[4].peakBufferFill, 4u);
    EXPECT_EQ(contents("out.wav").size(), 1024u);
}

}  // namespace
