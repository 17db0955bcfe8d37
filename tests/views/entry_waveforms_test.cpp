// Entry waveforms: the frame conversion of every layout, the rate range, and
// what a box shows from the audio, the peak data, a reversed or stereo file,
// a missing file or peak file and an unknown layout.
#include "tests/views/mt_fixture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/preferences.h"
#include "platform/fs/paths.h"
#include "tests/support/sound_file_bytes.h"
#include "views/entry_waveforms.h"

namespace fs = std::filesystem;

namespace {

// Checks the frame conversion directly with byte tables, and checks the drawing through real
// files. A drawing test writes a WAVE file, with or without peak data, into a folder of its own
// process, registers it, places an entry, and then counts black pixels in chosen columns of the
// lane. The file must be registered before the entry is placed, because its region refers to the
// file's index, and placing ends with the redraw that is read back. The tests of rates and region
// slots draw nothing: they load the draw parameters of a local entry and read the shared results.
constexpr std::uint32_t kBlack = 0x000000, kDarkRed = 0x800000, kInputLaneColour = 0x5A5A5A;

TEST(WaveformFrames, EveryLayoutBecomesTwentyFourBitStereo) {
    struct Case {
        std::int32_t code;
        std::vector<std::uint8_t> bytes;
        std::int32_t left, right;
    };
    // Results are on a 24-bit scale: 16-bit samples are shifted left by 8, so -32768 becomes
    // -8388608, and floats are multiplied by 8388608, so -0.25 becomes -2097152. The 32-bit
    // integers of codes 9 to 12 pass through unscaled. Mono frames fill both sides. Codes 20 to 25
    // read the high byte first: 0x80 0x00 is -32768 there, while code 3 needs 0x00 0x80 for it.
    const Case cases[] = {
        {3, {0x00, 0x80, 0xFF, 0x7F}, -32768 << 8, 32767 << 8},
        {4, {0x01, 0x00}, 1 << 8, 1 << 8},
        {5, {0x00, 0x00, 0x80, 0x01, 0x00, 0x00}, -8388608, 1},
        {7, {0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF}, 8388607, -1},
        {6, {0x02, 0x00, 0x00}, 2, 2},
        {8, {0x00, 0x00, 0xC0}, -4194304, -4194304},
        {9, {0x01, 0, 0, 0, 0, 0, 0, 0x80}, 1, std::int32_t(0x80000000u)},
        {11, {0x10, 0, 0, 0, 0x20, 0, 0, 0}, 16, 32},
        {10, {0xFF, 0xFF, 0xFF, 0xFF}, -1, -1},
        {12, {0x05, 0, 0, 0}, 5, 5},
        {13, {0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0xBE}, 4194304, -2097152},  // 0.5, -0.25
        {14, {0x00, 0x00, 0x80, 0x3F}, 8388608, 8388608},                             // 1.0
        {20, {0x80, 0x00, 0x00, 0x01}, -32768 << 8, 1 << 8},
        {21, {0x00, 0x02}, 2 << 8, 2 << 8},
        {22, {0x80, 0x00, 0x00, 0x00, 0x00, 0x03}, -8388608, 3},
        {24, {0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF}, 1, -1},
        {23, {0x40, 0x00, 0x00}, 4194304, 4194304},
        {25, {0x00, 0x01, 0x00}, 256, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        std::int32_t l = 0, r = 0;
        ASSERT_TRUE(ConvertWaveformFrame(c.code, c.bytes.data(), &l, &r));
        EXPECT_EQ(l, c.left);
        EXPECT_EQ(r, c.right);
        // The length of each byte list doubles as the expected frame size, so a new case must list
        // exactly one frame, such as 6 bytes for code 5 and 3 for code 6.
        EXPECT_EQ(WaveformFrameBytes(c.code), c.bytes.size());
    }
    // Eight bytes is the longest frame in the table above, so the buffer would be large enough
    // even if one of these codes were wrongly accepted.
    std::uint8_t any[8] = {};
    std::int32_t l = 0, r = 0;
    for (std::int32_t code : {0, 1, 2, 15, 19, 26, 99}) EXPECT_FALSE(ConvertWaveformFrame(code, any, &l, &r)) << code;
}

class MtWaveforms : public MtFixture {
protected:
    fs::path dir;
    void SetUp() override {
        MtFixture::SetUp();
        // The process id keeps test programs that run at the same time out of each other's files.
        dir = fs::temp_directory_path() / ("zv_waveforms_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        sessionSampleRate = 44100;
        waveDisplay = 1;
        prefs.softEdgeDisplay = 0;
        prefs.entryNamePosition = 0;
        // With the first track on top and sample 0 at the left edge of the lanes, a sample s is
        // found at column lanesLeftX + s / samplesPerPixel, which the tests rely on to pick their
        // columns.
        mtView.topRow = 0;
        mtView.originSample = 0;
        hotTrack.hotRow = 10;
        // One value for every element, so the height of a drawn bar does not depend on which
        // element applies.
        std::fill(std::begin(mtView.waveformScale), std::end(mtView.waveformScale), 0x800000u);
    }
    void TearDown() override {
        // The preference is global and one test points it into this folder, so it is cleared
        // before the folder goes.
        prefs.peakFolder[0] = '\0';
        MtFixture::TearDown();
        // With an error code a failed removal does not throw out of the teardown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // A 16-bit WAVE file of frames x channels samples, and optionally its peak file.
    std::int32_t wave(const char* name, std::uint32_t channels, const std::vector<std::int16_t>& samples,
                      const std::vector<std::uint16_t>* peaks = nullptr, std::uint32_t rate = 44100) {
        std::vector<std::uint8_t> data;
        for (std::int16_t s : samples) zvtest::putLittle(data, std::uint16_t(s), 2);
        const fs::path p = dir / name;
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // on disk before it is registered below.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(zvtest::soundFileBytes(false, rate, 16, channels, data).data()),
                                                 std::streamsize(zvtest::soundFileBytes(false, rate, 16, channels, data).size()));
        // The peak file shares the audio file's stem: quiet.wav gets quiet.wpd in the same folder.
        if (peaks != nullptr) writePeaks(p.parent_path() / (p.stem().string() + ".wpd"), *peaks);
        return FindOrAddSoundFile(plat::programPathFromHostPath(p.string()).c_str(), 0);
    }
    static void writePeaks(const fs::path& p, const std::vector<std::uint16_t>& peaks) {
        std::ofstream out(p, std::ios::binary);
        // The file is bare 16-bit values, low byte first and without a header: 0x4000 is written
        // as 00 40.
        for (std::uint16_t v : peaks) out.put(char(v & 0xFF)).put(char(v >> 8));
    }
    // An entry of the whole file on track 0 at 0, one pixel per spp samples.
    void place(std::int32_t file, std::uint32_t frames, std::uint32_t spp, std::int32_t reverse = -1) {
        const std::int32_t r = addRegion("wave", file, 0, frames);
        const std::int32_t e = addEntry(0, r, 0, frames);
        // The direction is set on the stored entry before the redraw; -1 plays forward and 1 is
        // reversed.
        mtEntryLists[0][0][e].reverse = reverse;
        mtView.samplesPerPixel = spp;
        RedrawMtTracks(-1, 0);
    }
    static std::int32_t laneTop() { return rowTop(0) + 4; }
    static std::int32_t laneBottom() { return rowTop(0) + mtView.rowHeight - 4; }
    // How many pixels of a column inside the lane are black, the box's own
    // black bottom edge left out.
    static std::int32_t blackIn(std::int32_t x, std::int32_t top, std::int32_t bottom) {
        std::int32_t n = 0;
        for (std::int32_t y = top; y < std::min(bottom, laneBottom() - 1); ++y) n += pixel(x, y) == kBlack ? 1 : 0;
        return n;
    }
};

TEST_F(MtWaveforms, BelowTwoHundredFiftySixTheAudioIsDrawnFromThereThePeakData) {
    // Silent audio with a full-scale peak file: only the peak data can draw bars.
    const std::uint32_t frames = 256 * 200;
    // One value for each block of 256 frames, so 200 of them cover the whole mono file.
    const std::vector<std::uint16_t> peaks(200, 0x8000);  // the largest 16-bit magnitude
    const std::int32_t f = wave("quiet.wav", 1, std::vector<std::int16_t>(frames, 0), &peaks);
    ASSERT_GE(f, 0);
    const std::int32_t x = mtView.lanesLeftX + 20;
    const std::int32_t h = laneBottom() - laneTop();
    place(f, frames, 255);
    EXPECT_LE(blackIn(x, laneTop(), laneBottom()), 1);  // the zero line
    EXPECT_EQ(pixel(x, laneTop() + (h >> 1)), kBlack);
    place(f, frames, 256);
    // The count leaves out the lane's last row, so h - 1 is the most it can reach; this allows two
    // rows less.
    EXPECT_GE(blackIn(x, laneTop(), laneBottom()), h - 3) << "a full-scale block draws full height";
}

TEST_F(MtWaveforms, AReversedEntryIsTheWaveformMirroredInTime) {
    // Loud first half, silent second half.
    const std::uint32_t frames = 16 * 100;
    std::vector<std::int16_t> s(frames, 0);
    // The sign changes with every sample, so each column of 16 samples holds both extremes and
    // draws a tall bar.
    for (std::uint32_t i = 0; i < frames / 2; ++i) s[i] = i % 2 ? 20000 : -20000;
    const std::int32_t f = wave("half.wav", 1, s);
    // At 16 samples a pixel the 1600 frames span 100 columns. Column 10 starts at sample 160, in
    // the loud half, and column 90 at sample 1440, in the silent one; reversing swaps the two.
    const std::int32_t early = mtView.lanesLeftX + 10, late = mtView.lanesLeftX + 90;
    place(f, frames, 16);
    EXPECT_GT(blackIn(early, laneTop(), laneBottom()), 4);
    EXPECT_LE(blackIn(late, laneTop(), laneBottom()), 1);
    {
        std::lock_guard<plat::Lock> hold(editDataLock);
        // Drops the forward entry, so that the reversed one is alone on the track and silence in
        // the early column can be seen.
        mtEntryCount[0][0] = 0;
    }
    place(f, frames, 16, 1);
    EXPECT_LE(blackIn(early, laneTop(), laneBottom()), 1);
    EXPECT_GT(blackIn(late, laneTop(), laneBottom()), 4);
}

TEST_F(MtWaveforms, StereoHalvesHaveDarkRedZeroLinesAtAQuarterAndThreeQuarters) {
    const std::uint32_t frames = 16 * 60;
    std::vector<std::int16_t> s;
    for (std::uint32_t i = 0; i < frames; ++i) {
        s.push_back(i % 2 ? 20000 : -20000);  // left loud
        s.push_back(0);                        // right silent
    }
    const std::int32_t f = wave("stereo.wav", 2, s);
    place(f, frames, 16);
    const std::int32_t top = laneTop(), bottom = laneBottom(), h = bottom - top;
    // Both lines are measured from their own edge of the lane, which matters when the height is
    // not a multiple of four: with h = 42, yL is top + 10 and yR is top + 32, not top + 31.
    const std::int32_t yL = top + (h >> 2), yR = bottom - (h >> 2), split = top + (h >> 1);
    // 960 frames at 16 a pixel are 60 columns, so x lies in the middle of the waveform and end is
    // the first column after it.
    const std::int32_t x = mtView.lanesLeftX + 30, end = mtView.lanesLeftX + 60;
    // The zero lines run from the box's right end, where no column covers them.
    EXPECT_EQ(pixel(end, yL), kDarkRed);
    EXPECT_EQ(pixel(end, yR), kDarkRed);
    EXPECT_EQ(pixel(end, split), kInputLaneColour);
    EXPECT_GT(blackIn(x, top, split), 4);
    EXPECT_EQ(blackIn(x, split, bottom), 1);  // the silent right channel on its zero line
    EXPECT_EQ(pixel(x, yR), kBlack);
}

TEST_F(MtWaveforms, TheRateRangeEndsAtATwelfthOfTheSessionRate) {
    struct Case {
        std::uint32_t session, file;
        std::int32_t outOfRange;
    };
    const std::int32_t f = wave("rate.wav", 1, std::vector<std::int16_t>(64, 0));
    const std::int32_t r = addRegion("named", f, 0, 64);
    // A twelfth of 48000 is 4000, which is still accepted, while 3999 is not. A file rate above
    // the session's is in range, and a rate of 0 is out.
    const Case cases[] = {{48000, 4000, 0}, {48000, 3999, 1}, {44100, 44100, 0}, {48000, 0, 1}, {44100, 88200, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        sessionSampleRate = c.session;
        // The rate is overwritten in the table, so one short file serves every case.
        soundFileTable[f].sampleRate = c.file;
        MtEntry e{};
        e.region = r;
        e.variSpeed = e.reverse = -1;
        // The entry is never put in a track list; the call leaves its results in waveformParams
        // and waveformConvOutOfRange, which the next call overwrites.
        LoadEntryDrawParams(e);
        EXPECT_EQ(waveformConvOutOfRange, c.outOfRange);
        EXPECT_STREQ(waveformParams.name, c.outOfRange ? "{WF Conv Out Of Range}" : "named");
    }
    // A vari-speed of 0 makes an effective rate of 0: the name, never a division;
    // half speed halves the rate.
    sessionSampleRate = 44100;
    soundFileTable[f].sampleRate = 44100;
    // A speed of -1 leaves the file's rate alone. The limit here is 44100 / 12 = 3675, so the
    // halved 22050 is in range and 0 is not.
    for (const auto& [speed, rate, out] : {std::tuple{0, 0u, 1}, std::tuple{50000000, 22050u, 0}, std::tuple{-1, 44100u, 0}}) {
        SCOPED_TRACE(speed);
        MtEntry e{};
        e.region = r;
        e.variSpeed = speed;
        e.reverse = -1;
        LoadEntryDrawParams(e);
        EXPECT_EQ(waveformParams.effectiveRate, rate);
        EXPECT_EQ(waveformConvOutOfRange, out);
    }
}

// Deleting a region frees its slot without moving the later ones, so a live
// region may stand at or past the count of regions.
TEST_F(MtWaveforms, ARegionPastTheCountAfterAFreedSlotKeepsItsNameAndFile) {
    const std::int32_t f = wave("slots.wav", 1, std::vector<std::int16_t>(64, 0));
    const std::int32_t gone = addRegion("gone", f, 0, 32);
    const std::int32_t kept = addRegion("kept", f, 32, 64);
    {
        std::lock_guard<plat::Lock> hold(editDataLock);
        // State and count change together under the lock, as one deletion, and the slot of the
        // later region stays where it is.
        regionTable[gone].state = kTableFree;
        --regionCount;
    }
    // Without this the test would prove nothing: a bounds check against regionCount would still
    // let the region through.
    ASSERT_GE(kept, regionCount);
    MtEntry e{};
    e.region = kept;
    e.variSpeed = e.reverse = -1;
    LoadEntryDrawParams(e);
    EXPECT_STREQ(waveformParams.name, "kept");
    EXPECT_EQ(waveformParams.file, f);
}

TEST_F(MtWaveforms, APeakFileMissingBesideTheAudioIsTakenFromThePeakFolder) {
    const std::uint32_t frames = 256 * 100;
    const std::vector<std::uint16_t> peaks(100, 0x4000);
    const std::int32_t f = wave("moved.wav", 1, std::vector<std::int16_t>(frames, 0));
    const std::int32_t x = mtView.lanesLeftX + 20;
    place(f, frames, 256);
    // Not even a zero line is drawn here, unlike for silent audio that was read.
    EXPECT_EQ(blackIn(x, laneTop(), laneBottom()), 0) << "no peak data: the box alone";
    fs::create_directories(dir / "peaks");
    writePeaks(dir / "peaks" / "moved.wpd", peaks);
    std::snprintf(prefs.peakFolder, sizeof prefs.peakFolder, "%s",
                  plat::programPathFromHostPath((dir / "peaks").string()).c_str());
    // Only a redraw, with the same entry and file, so the failed search before it must not be
    // remembered as final.
    RedrawMtTracks(-1, 0);
    EXPECT_GT(blackIn(x, laneTop(), laneBottom()), 4);
}

TEST_F(MtWaveforms, AMissingFileOrAnUnknownLayoutDrawsNoWaveform) {
    const std::uint32_t frames = 16 * 50;
    std::vector<std::int16_t> s(frames, 12000);
    const std::int32_t f = wave("odd.wav", 1, s);
    const std::int32_t x = mtView.lanesLeftX + 20, mid = laneTop() + ((laneBottom() - laneTop()) >> 1);
    // Changed after registration, so the file itself is readable and only its code is one the
    // conversion refuses.
    soundFileTable[f].formatCode = 99;
    place(f, frames, 16);
    EXPECT_EQ(pixel(x, mid), kBlack);                         // its zero line
    EXPECT_EQ(blackIn(x, laneTop(), laneBottom()), 1);        // and nothing else
    // The valid code for 16-bit mono is put back, so the missing handle alone accounts for the
    // empty box below.
    soundFileTable[f].formatCode = 4;
    soundFileTable[f].bufferedHandle = kMissingFileHandle;
    RedrawMtTracks(-1, 0);
    EXPECT_EQ(blackIn(x, laneTop(), laneBottom()), 0);
}

}  // namespace
