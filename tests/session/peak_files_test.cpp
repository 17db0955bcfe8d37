// Peak-data files and the opening of sound files: the reducer's layouts, the
// name rule, builds that fail or are cancelled, and the region copies that
// write audio and peaks together.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "engine/vector_loops.h"
#include "platform/dialogs/dialog_answers.h"
#include "session/mt_edits.h"
#include "session/peak_files.h"
#include "session_fixture.h"
#include "sync/stations.h"
#include "views/multitrack.h"
#include "views/soundfile.h"

namespace {

// Runs one block through the reducer as the last call of its file and returns the bytes written.
// The handle is closed before the file is read back through its host path.
std::vector<std::uint8_t> reduce(std::int32_t code, const std::vector<std::uint8_t>& frames, const std::string& path) {
    plat::FileH h = plat::createFile(path, plat::kGenericRead | plat::kGenericWrite, 0, plat::kCreateAlways, 0);
    StartPeakReducer(0, h, code, 0);
    EXPECT_EQ(ReducePeakBlock(0, frames.data(), std::uint32_t(frames.size()), 1), 0);
    plat::closeHandle(h);
    std::string host;
    plat::hostPathFromProgramPath(path, host);
    std::ifstream in(host, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// 256 frames of one repeated pattern of frames.
std::vector<std::uint8_t> block(const std::vector<std::vector<std::uint8_t>>& pattern) {
    // 256 frames are one full group, so the reducer writes exactly one peak frame for them.
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < 256; ++i) out.insert(out.end(), pattern[i % pattern.size()].begin(), pattern[i % pattern.size()].end());
    return out;
}

// Takes the pending requests, so a second call returns just what came after the first; requests of
// other kinds are dropped with them.
std::vector<std::string> messages() {
    std::vector<std::string> out;
    for (const plat::DialogRequest& r : plat::takeDialogRequests())
        if (r.kind == plat::DialogKind::MessageBox) out.push_back(r.text);
    return out;
}

bool contains(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Put into pollUserAbort, this answers as if Esc were held at each poll.
std::int32_t pressEsc() { return 1; }

}  // namespace

class PeakTest : public SessionTest {
protected:
    // Requests left by the base setup are taken away here, so the message checks see those of the
    // test alone.
    void SetUp() override {
        SessionTest::SetUp();
        plat::takeDialogRequests();
        confirmSuppressCount = 1;
    }
    // The abort hook, the counter and the station mode are globals and would carry over into the
    // next test. The view is closed before the base cleans up, while its files are still there.
    void TearDown() override {
        pollUserAbort = PollUserAbort;
        confirmSuppressCount = 0;
        stationMode = 0;
        CloseSoundFileView(0);
        SessionTest::TearDown();
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(hostFolder + "/" + name); }
    std::uintmax_t size(const std::string& name) const { return std::filesystem::file_size(hostFolder + "/" + name); }
};

// A peak is a magnitude stored in the sample's own width and byte order. For integers it is
// unsigned, so -32768 is kept as 0x8000 and not cut to 32767; for floats the sign bit goes, which
// turns the 0xBF of -0.5 into 0x3F. In the stereo case the left maximum is 16, from 16 and -16,
// and the right is 2, from -1 and 2.
TEST_F(PeakTest, ReducerStoresEachLayoutsLargestMagnitude) {
    float minusHalf = -0.5f, quarter = 0.25f;
    std::uint8_t h[4], q[4];
    std::memcpy(h, &minusHalf, 4);
    std::memcpy(q, &quarter, 4);
    struct Case {
        const char* what;
        std::int32_t code;
        std::vector<std::vector<std::uint8_t>> pattern;
        std::vector<std::uint8_t> stored;
    } cases[] = {
        {"16-bit mono 0, 100, -32768", 4, {{0, 0}, {100, 0}, {0x00, 0x80}}, {0x00, 0x80}},
        {"16-bit stereo, channels apart", 3, {{0x10, 0, 0xFF, 0xFF}, {0xF0, 0xFF, 2, 0}}, {0x10, 0, 2, 0}},
        {"float stereo -0.5 and 0.25", 13, {{h[0], h[1], h[2], h[3], q[0], q[1], q[2], q[3]}}, {h[0], h[1], h[2], 0x3F, q[0], q[1], q[2], q[3]}},
        {"24-bit big-endian mono", 25, {{0x12, 0x34, 0x56}, {0xFF, 0xFF, 0xFF}}, {0x12, 0x34, 0x56}},
        {"24-bit little-endian mono", 8, {{0x56, 0x34, 0x12}}, {0x56, 0x34, 0x12}},
        {"32-bit container most negative", 12, {{0, 0, 0, 0x80}, {0xFF, 0xFF, 0xFF, 0x7F}}, {0, 0, 0, 0x80}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reduce(c.code, block(c.pattern), programPath("p.pk")), c.stored) << c.what;
    }
    plat::FileH none = 0;
    StartPeakReducer(0, none, 1, 0);
    // 512 bytes would be two full groups of 8-bit mono, so the refusal comes from the layout and
    // not from too little data.
    std::uint8_t eight[512] = {};
    EXPECT_EQ(ReducePeakBlock(0, eight, sizeof eight, 1), -1) << "8-bit is not reduced";
}

namespace {

// A sample's magnitude read byte by byte from what the layout table says of it.
std::uint32_t plainMagnitude(const SampleFormat& f, const std::uint8_t* p) {
    if (f.isFloat()) {
        float x;
        std::memcpy(&x, p, 4);
        // NaN compares unequal to itself and counts as silence.
        if (x != x) return 0;
        // Scaled by 2 to the 23rd, so 0.5 becomes 4194304 and floats can be compared as whole
        // numbers.
        const double v = std::fabs(std::nearbyint(double(x) * 8388608.0));
        // Infinities and values past the 32-bit range stop at the largest number; converting them
        // directly would be undefined.
        return v >= 4294967295.0 ? 0xFFFFFFFFu : std::uint32_t(v);
    }
    const std::uint32_t n = f.sampleBytes;
    std::uint64_t u = 0;
    // Gathers the bytes lowest first, whatever order the layout stores them in.
    for (std::uint32_t k = 0; k < n; ++k) u |= std::uint64_t(p[f.bigEndian() ? n - 1 - k : k]) << (8 * k);
    const std::int64_t half = std::int64_t{1} << (8 * n - 1);
    // Sign extension without shifts: for 16 bits 0x8000 becomes 0 by the xor and -32768 by the
    // subtraction, while 0x0001 becomes 0x8001 and then 1.
    const std::int64_t v = std::int64_t(u ^ std::uint64_t(half)) - half;
    // The 64-bit value lets even the most negative 32-bit sample be negated without overflow.
    return std::uint32_t(v < 0 ? -v : v);
}

// The way back from plainMagnitude: floats are divided by the same scale and their bits put into
// m, so one loop writes both kinds in the layout's byte order.
void plainStore(const SampleFormat& f, std::uint32_t m, std::vector<std::uint8_t>& out) {
    if (f.isFloat()) {
        const float x = float(double(m) / 8388608.0);
        std::memcpy(&m, &x, 4);
    }
    const std::uint32_t n = f.sampleBytes;
    for (std::uint32_t k = 0; k < n; ++k) out.push_back(std::uint8_t(m >> (8 * (f.bigEndian() ? n - 1 - k : k))));
}

// Test audio of a layout starting at a frame of the file: quiet samples,
// louder ones among them, and near full scale one frame of every group (its
// place moving from group to group, the last frame in the first) and the
// last frame of every block, so a loop that misses or misreads a sample
// anywhere shows; the most negative value in places, and for float samples
// past full scale, infinities and NaN.
std::vector<std::uint8_t> layoutAudio(const SampleFormat& f, std::uint32_t frames, std::uint32_t firstFrame,
                                      std::uint32_t seed) {
    std::vector<std::uint8_t> out(std::size_t{frames} * f.frameBytes);
    const std::uint32_t width = 8 * f.sampleBytes;
    for (std::uint32_t i = 0; i < frames * f.channels; ++i) {
        std::uint8_t* p = out.data() + std::size_t{i} * f.sampleBytes;
        // The position in the whole file, not in this block, decides where the groups lie; blocks
        // made one after the other therefore share one pattern.
        const std::uint32_t frame = i / f.channels, at = firstFrame + frame;
        // A simple generator that wraps at 32 bits, so the same seed gives the same audio on each
        // run.
        seed = seed * 1664525u + 1013904223u;
        // In group 0 the loud frame is 255, in group 1 it is (37 + 255) % 256 = 36, and so on
        // through the group.
        const bool peak = at % 256 == (at / 256 * 37 + 255) % 256 || frame + 1 == frames;
        // The level is the number of halvings: 0 near full scale, 2 for about one sample in 37, 7
        // for the rest.
        const std::uint32_t level = peak ? 0 : (seed >> 8) % 37 == 0 ? 2 : 7;  // bits below full scale
        std::uint32_t bits;
        if (f.isFloat()) {
            // The first division brings the seed to within 256 either way and the last to within
            // 1; the middle one applies the level.
            float x = float(std::int32_t(seed)) / float(1u << (31 - 8)) / float(1u << level) / 256.0f;
            if (peak) x = std::copysign(0.9f + float(seed % 1000) / 10000.0f, x);
            // Odd sample indices get NaN, even ones negative infinity. This comes after the peak
            // is set, so a special value may take a peak's place.
            if (i % 397 == 5) x = i % 2 ? std::numeric_limits<float>::quiet_NaN() : -std::numeric_limits<float>::infinity();
            if (i % 389 == 3) x = -3.0e9f;
            std::memcpy(&bits, &x, 4);
        } else {
            // An arithmetic shift keeps the sign; the width's top bits are the sample.
            bits = std::uint32_t(std::int32_t(seed) >> (32 - width + level));
            // Within 64 steps of full scale on either side. For 16 bits a negative seed gives
            // 0x8000 to 0x803F, another 0x7FFF down to 0x7FC0.
            if (peak) bits = std::int32_t(seed) < 0 ? (1u << (width - 1)) + seed % 64 : (1u << (width - 1)) - 1 - seed % 64;
            if (i % 1009 == 7) bits = 1u << (width - 1);
        }
        // Bits above the sample's width, such as the copies of the sign, are not written.
        for (std::uint32_t k = 0; k < f.sampleBytes; ++k) p[f.bigEndian() ? f.sampleBytes - 1 - k : k] = std::uint8_t(bits >> (8 * k));
    }
    return out;
}

}  // namespace

// The reducer against a frame-by-frame reading of the layout table, on every
// layout it keeps and on every instruction-set path: calls of odd lengths that
// split groups, a group begun before the first call, a trailing part of a
// frame (ignored), and buffers that end at their last sample's last byte.
TEST_F(PeakTest, ReducerMatchesAPlainReadingOfEveryLayout) {
    // framesDone is how far the file was already reduced. Starting at 100, the first group closes
    // after 156 more frames; starting at 255, the first frame closes a group and the two left over
    // write nothing.
    struct Case {
        std::uint32_t framesDone;
        std::vector<std::uint32_t> calls;  // frames per call; the last adds a partial frame
    } cases[] = {
        {0, {1613}},
        {0, {1, 255, 3, 256, 257, 9, 17, 600, 5}},
        {100, {7, 10, 11, 1000, 13}},
        {255, {2, 1}},
    };
    // These switches are shared with the engine, so their values are kept and put back after the
    // loops.
    const bool original = engineWideVectors.load(), originalWidest = engineWidestVectors.load();
    // 0 baseline, 1 AVX2, 2 AVX-512, as far as the processor has them.
    std::vector<int> paths{0};
    if (original) paths.push_back(1);
    // The widest path is tried just where the wide one is present too, since it runs with both
    // switches on.
    if (original && originalWidest) paths.push_back(2);
    for (std::int32_t code = 0; code < 30; ++code) {
        const SampleFormat* f = FindSampleFormat(code);
        // Codes without a layout, and layouts that have no peak data, are passed over.
        if (f == nullptr || PeakFrameBytes(code) == 0) continue;
        for (const Case& c : cases) {
            std::vector<std::vector<std::uint8_t>> blocks;
            std::vector<std::uint8_t> want;
            // The expected bytes are built from these running maxima. They live outside the loop
            // over the calls because a group may start in one call and end in another.
            std::uint32_t left = 0, right = 0, inGroup = c.framesDone % 256, at = c.framesDone;
            for (std::size_t k = 0; k < c.calls.size(); ++k) {
                std::vector<std::uint8_t> b = layoutAudio(*f, c.calls[k], at, std::uint32_t(k * 131 + code));
                at += c.calls[k];
                for (std::uint32_t i = 0; i < c.calls[k]; ++i) {
                    const std::uint8_t* frame = b.data() + std::size_t{i} * f->frameBytes;
                    left = std::max(left, plainMagnitude(*f, frame));
                    if (f->channels == 2) right = std::max(right, plainMagnitude(*f, frame + f->sampleBytes));
                    if (++inGroup < 256) continue;
                    plainStore(*f, left, want);
                    if (f->channels == 2) plainStore(*f, right, want);
                    // Clears the maxima for the next group; a group still open after the last call
                    // is never stored.
                    left = right = inGroup = 0;
                }
                // One byte short of a whole frame. It is added after the expected peaks were
                // worked out, and 0x80 bytes would be loud in most layouts if they were read as a
                // sample.
                if (k + 1 == c.calls.size()) b.resize(b.size() + f->frameBytes - 1, 0x80);
                blocks.push_back(std::move(b));
            }
            // The audio and the expected bytes do not depend on the path, so each path has to give
            // the same file.
            for (int wide : paths) {
                engineWideVectors.store(wide >= 1);
                engineWidestVectors.store(wide >= 2);
                const std::string path = programPath("plain.pk");
                plat::FileH h = plat::createFile(path, plat::kGenericRead | plat::kGenericWrite, 0, plat::kCreateAlways, 0);
                StartPeakReducer(0, h, code, c.framesDone);
                for (std::size_t k = 0; k < blocks.size(); ++k) {
                    // Each block in a buffer of its own size, so the sanitizer sees a read past it.
                    std::vector<std::uint8_t> exact(blocks[k]);
                    // The last argument is true for the final call alone; earlier calls must carry
                    // their unfinished group on to the next.
                    ASSERT_EQ(ReducePeakBlock(0, exact.data(), std::uint32_t(exact.size()), k + 1 == blocks.size()), 0);
                }
                plat::closeHandle(h);
                std::ifstream in(hostFolder + "/plain.pk", std::ios::binary);
                const std::vector<std::uint8_t> got{std::istreambuf_iterator<char>(in), {}};
                EXPECT_EQ(got, want) << "code " << code << " from " << c.framesDone << " wide " << wide;
            }
        }
    }
    engineWideVectors.store(original);
    engineWidestVectors.store(originalWidest);
}

TEST_F(PeakTest, PeakPathReplacesOnlyTheFileNamesExtension) {
    struct Case {
        const char* sound;
        const char* peak;  // nullptr: refused
    } cases[] = {
        {"C:\\Audio\\Take 1.wav", "C:\\Audio\\Take 1.wpd"},
        {"C:\\Audio\\Take.aif", "C:\\Audio\\Take.apd"},
        {"C:\\Audio\\Take.aiff", "C:\\Audio\\Take.apd"},
        {"C:\\My.Folder\\Take", "C:\\My.Folder\\Take.pd"},
        {"C:\\Audio\\Take.", "C:\\Audio\\Take.pd"},
        {"C:\\Audio\\Odd.WPD", nullptr},
        {"C:\\Audio\\", nullptr},
    };
    for (const Case& c : cases) {
        char peak[260] = "unchanged";
        bool made = MakePeakPath(c.sound, peak);
        EXPECT_EQ(made, c.peak != nullptr) << c.sound;
        if (c.peak) {
            EXPECT_STREQ(peak, c.peak) << c.sound;
        }
    }
}

// Format 3 is 16-bit stereo, so a peak frame takes 4 bytes. 1000 frames are 3 * 256 + 232, which
// gives 3 peak frames or 12 bytes.
TEST_F(PeakTest, OpeningBuildsWholeGroupsOnlyAndRebuildsAWrongSize) {
    std::string path = writeWave("Take 1.wav", 3, 44100, 1000);
    ASSERT_EQ(OpenSoundFile(path.c_str(), 0, 1), 0);
    EXPECT_EQ(size("Take 1.wpd"), 12u) << "3 peak frames, the last 232 frames give none";
    EXPECT_NE(sfView.peakHandle, 0u);
    CloseSoundFileView(0);
    // The view is closed by now; 5 bytes cannot fit this sound file, so the next open has to build
    // the peaks again without a message.
    std::filesystem::resize_file(hostFolder + "/Take 1.wpd", 5);
    ASSERT_EQ(OpenSoundFile(path.c_str(), 0, 1), 0);
    EXPECT_EQ(size("Take 1.wpd"), 12u);
    EXPECT_TRUE(messages().empty());
}

// A file of the wrong size under the peak name may be the user's own: it is
// kept under the first free ".old" name, the build says so, and only a file
// that fits the sound file is taken for an earlier peak file.
TEST_F(PeakTest, AMismatchedPeakFileIsMovedAsideNeverReplaced) {
    const std::string wave = writeWave("Take.wav", 3, 44100, 1000);  // its peaks: 12 bytes
    const std::string letter = "my letter, not peaks";
    // Twelve bytes is the size that fits, and size is what decides: the content is no real peak
    // data, yet the file is taken.
    const std::string fits(12, '\x01');
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> before;  // name, content
        std::int32_t rebuild;
        const char* keptAs;  // nullptr: nothing moved
    };
    // A fitting file is replaced in place when a rebuild is asked for, with no copy kept; a file
    // that does not fit is moved aside with or without that request. The number in the new name
    // goes up until a name is free.
    const Case cases[] = {
        {"unrelated file", {{"Take.wpd", letter}}, 0, "Take.wpd.old"},
        {"first name taken", {{"Take.wpd", letter}, {"Take.wpd.old", "older"}}, 0, "Take.wpd.old2"},
        {"two names taken", {{"Take.wpd", letter}, {"Take.wpd.old", "older"}, {"Take.wpd.old2", "oldest"}}, 0,
         "Take.wpd.old3"},
        {"refresh over an unrelated file", {{"Take.wpd", letter}}, 1, "Take.wpd.old"},
        {"refresh over earlier peaks", {{"Take.wpd", fits}}, 1, nullptr},
        {"earlier peaks are used", {{"Take.wpd", fits}}, 0, nullptr},
    };
    for (const Case& c : cases) {
        // Clears what earlier cases left, since a remaining .old file would change the name that
        // is chosen.
        for (const char* name : {"Take.wpd", "Take.wpd.old", "Take.wpd.old2", "Take.wpd.old3"})
            std::filesystem::remove(hostFolder + "/" + name);
        for (const auto& [name, content] : c.before) std::ofstream(hostFolder + "/" + name, std::ios::binary) << content;
        // Emptied first, so the text compared below must come from this case's build.
        progressText[0] = '\0';
        EXPECT_EQ(OpenSoundFile(wave.c_str(), c.rebuild, 1), 0) << c.what;
        CloseSoundFileView(0);
        EXPECT_TRUE(messages().empty()) << c.what;
        EXPECT_EQ(size("Take.wpd"), 12u) << c.what;
        if (c.keptAs != nullptr) {
            std::ifstream in(hostFolder + "/" + c.keptAs, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), letter) << c.what;
            EXPECT_EQ(std::string(progressText),
                      std::string("Old File Kept As ") + c.keptAs + " - Building PeakData... {Esc} To Cancel")
                << c.what;
        } else {
            EXPECT_FALSE(exists("Take.wpd.old")) << c.what;
        }
        for (const auto& [name, content] : c.before) {  // every earlier ".old" stays as it was
            if (name == "Take.wpd") continue;
            std::ifstream in(hostFolder + "/" + name, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content) << c.what << " " << name;
        }
    }
}

TEST_F(PeakTest, FailedBuildsLeaveNoPeakFileAndSayWhy) {
    std::string wave = writeWave("Long.wav", 3, 44100, 200000);
    std::string empty = writeWave("Empty.wav", 3, 44100, 0);
    std::ofstream(hostFolder + "/Zero.wav").close();
    // Empty.wav has a header but no frames and fails in the build; Zero.wav has no bytes at all
    // and is refused with a message of its own.
    struct Case {
        const char* what;
        std::string path;
        const char* peakName;
        bool esc;
        const char* message;
    } cases[] = {
        {"Esc during the build", wave, "Long.wpd", true, "Trouble Building Peak Data File!"},
        {"no audio data", empty, "Empty.wpd", false, "Trouble Building Peak Data File!"},
        {"a zero-byte file", programPath("Zero.wav"), "Zero.wpd", false, "This File Has Zero Length!"},
    };
    for (const Case& c : cases) {
        pollUserAbort = c.esc ? pressEsc : PollUserAbort;
        EXPECT_EQ(OpenSoundFile(c.path.c_str(), 0, 1), 1) << c.what;
        EXPECT_FALSE(exists(c.peakName)) << c.what;
        // After a failed open the view holds neither a handle nor a path, so nothing later can
        // take it for an open file.
        EXPECT_EQ(sfView.info.handle, 0u) << c.what;
        EXPECT_EQ(sfView.path[0], '\0') << c.what;
        EXPECT_TRUE(contains(messages(), c.message)) << c.what;
    }
    EXPECT_TRUE(exists("Long.wav")) << "the audio is never touched";
}

// A file cut after its header was read holds less audio than the view
// shows: peaks built from what is left would not fit it, so the rebuild
// fails with its message rather than dropping the cut block without a word.
TEST_F(PeakTest, ARebuildOfAFileCutSinceItWasOpenedSaysSo) {
    struct Case {
        const char* what;
        std::uint32_t framesLeft;  // of 1000
        std::int32_t result;
        bool peaks;
    };
    const Case cases[] = {
        {"not cut", 1000, 0, true},
        {"cut inside a peak block", 600, 1, false},
        {"cut at a peak block's end", 512, 1, false},
        {"cut to the header", 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew for each case, because the case before has cut it.
        const std::string wave = writeWave("Cut.wav", 3, 44100, 1000);
        ASSERT_EQ(OpenSoundFile(wave.c_str(), 0, 1), 0);
        (void)messages();
        // A frame is 4 bytes here. 600 frames still hold two whole groups and 512 exactly two, but
        // the opened view expects three, so both count as failures.
        std::filesystem::resize_file(hostFolder + "/Cut.wav", std::uintmax_t(sfView.info.dataOffset) + c.framesLeft * 4u);
        // The path goes in as a copy, so the call does not work on the view's own buffer.
        char viewPath[260];
        std::memcpy(viewPath, sfView.path, sizeof viewPath);
        plat::closeHandle(sfView.peakHandle);  // the rebuild opens its own
        // Cleared after the close, so that nothing closes the old handle a second time.
        sfView.peakHandle = 0;
        EXPECT_EQ(OpenPeakDataFile(viewPath, 1), c.result);
        const std::vector<std::string> shown = messages();
        EXPECT_EQ(contains(shown, "Trouble Building Peak Data File!"), c.result != 0);
        EXPECT_EQ(exists("Cut.wpd"), c.peaks);
        if (c.peaks) {
            EXPECT_EQ(size("Cut.wpd"), 12u);
        }
        CloseSoundFileView(0);
    }
}

TEST_F(PeakTest, AddingToATrackChecksTheFileFirst) {
    std::string wave = writeWave("Add.wav", 3, 44100, 44100);
    std::ofstream(hostFolder + "/Zero.wav").close();
    EXPECT_NE(AddSoundFileToTrack(programPath("Zero.wav").c_str(), 0, 0), 0);
    EXPECT_TRUE(contains(messages(), "This File Has Zero Length!"));
    // The refusal comes before a region is made, so the table stays empty.
    EXPECT_EQ(regionCount, 0);
    EXPECT_NE(AddSoundFileToTrack(programPath("Missing.wav").c_str(), 0, 0), 0);
    // The message of the zero-length file was already taken above; an empty list here speaks for
    // the missing file alone.
    EXPECT_TRUE(messages().empty()) << "a file that cannot be opened is refused quietly";
    EXPECT_EQ(AddSoundFileToTrack(wave.c_str(), 0, 1000), 0);
    ASSERT_EQ(mtEntryCount[0][0], 1);
    EXPECT_EQ(mtEntryLists[0][0][0].start, 1000u);
    EXPECT_EQ(mtEntryLists[0][0][0].end, 1000u + 44100u);
    EXPECT_TRUE(exists("Add.wpd"));
}

// The last argument of 200 gives a pad of 9600 frames at 48000, or 200 ms. Dest.wav holds 1000
// frames, so the copy starts at 10600, ends at 11100 and is followed by another pad: 20700 frames,
// or 82844 bytes with the 44-byte header.
TEST_F(PeakTest, CopyAppendsBetweenPadsAndKeepsOtherFilesApart) {
    std::string source = writeWave("Src.wav", 3, 48000, 48000);
    writeWave("Dest.wav", 3, 48000, 1000);
    writeWave("Mix__16_Stereo_44100.wav", 3, 44100, 10);
    SoundFileInfo src{};
    src.index = FindOrAddSoundFile(source.c_str(), 0);
    ASSERT_EQ(GetSoundFileInfo(&src), 0);
    struct Case {
        const char* destination;
        const char* written;
        // The name really used. A destination whose rate differs from the source's is not appended
        // to; the rate in its name is changed and another file is written.
        std::uint32_t start;  // one pad after what the file held
    } cases[] = {
        {"Dest.wav", "Dest.wav", 9600 + 1000},
        {"Mix__16_Stereo_44100.wav", "Mix__16_Stereo_48000.wav", 9600},
        {"Fresh.wav", "Fresh.wav", 9600},
    };
    for (const Case& c : cases) {
        // Goes in as the range in the source and comes back as the place of the copy in the
        // destination, so each case needs a fresh one.
        RegionInfo region{};
        region.start = 100;
        region.end = 600;
        // A writable buffer, since the call puts the changed name back into it.
        char destination[260];
        std::snprintf(destination, sizeof destination, "%s", programPath(c.destination).c_str());
        ASSERT_EQ(CopyRegionToFile(&region, &src, destination, 200), 0) << c.destination;
        EXPECT_EQ(std::string(destination), programPath(c.written));
        EXPECT_EQ(region.start, c.start) << c.destination;
        EXPECT_EQ(region.end, c.start + 500) << c.destination;
        EXPECT_EQ(size(c.written), 44u + (region.end + 9600) * 4u) << c.destination;
    }
    EXPECT_EQ(size("Mix__16_Stereo_44100.wav"), 44u + 40u) << "a file of another rate is left alone";
    char self[260];
    std::snprintf(self, sizeof self, "%s", source.c_str());
    RegionInfo region{};
    region.end = 100;
    EXPECT_EQ(ExportRegionToFile(&region, &src, self, 1), 1);
    EXPECT_EQ(size("Src.wav"), 44u + 48000u * 4u) << "exporting onto the source is refused";
}

TEST_F(PeakTest, EntriesFromRegionsFillTheMarkedAreaWithCtrl) {
    std::int32_t second = makeRegion("Loop.wav", 0, 44100);
    mtMarks.markBegin = 1000;
    // Room for three whole copies and 20000 samples more. The rest is shorter than the region, so
    // no fourth entry is placed.
    mtMarks.markEnd = 1000 + 44100 * 3 + 20000;
    latchedCtrl = 1;
    AddMtEntriesFromRegions(0, 0, 0, second, 0, 0, 0, 0, 0);
    ASSERT_EQ(mtEntryCount[0][0], 3);
    for (std::int32_t i = 0; i < 3; ++i) EXPECT_EQ(mtEntryLists[0][0][i].start, 1000u + 44100u * std::uint32_t(i));
    // Without a marked area one entry is placed, at the position passed in.
    mtMarks = MarkedArea{};
    AddMtEntriesFromRegions(0, 1, 500, second, 0, 0, 0, 0, 0);
    ASSERT_EQ(mtEntryCount[0][1], 1);
    EXPECT_EQ(mtEntryLists[0][1][0].start, 500u);
}

// On a remote the delete returns 0 although its own entry is still there: success means that the
// request went out, with the position 10 in netParams[2]. The same call as host removes the entry.
TEST_F(PeakTest, ARemoteSendsItsDeleteToTheHost) {
    std::int32_t second = makeRegion("Del.wav", 0, 44100);
    ASSERT_EQ(AddMtEntry(0, 0, 0, second, 0, 0, 0, 0, 0, -1, -1, -1, 1), 0);
    stationMode = kStationRemote;
    EXPECT_EQ(DeleteMtEntryAtPosition(0, 0, 10, 0), 0);
    EXPECT_EQ(mtEntryCount[0][0], 1) << "the host performs it";
    EXPECT_EQ(netParams[2], 10);
    stationMode = kStationHost;
    EXPECT_EQ(DeleteMtEntryAtPosition(0, 0, 10, 0), 0);
    EXPECT_EQ(mtEntryCount[0][0], 0);
}

TEST_F(PeakTest, EdgeAdjustRefusesZeroLengthAndStopsAtTheFileEnd) {
    std::int32_t region = makeRegion("Edge.wav", 0, 44100);  // the file holds 441000 frames
    ASSERT_EQ(AddMtEntry(0, 0, 0, region, 0, 0, 0, 0, 0, -1, -1, -1, 1), 0);
    // The cases build on each other. The refused shrink leaves the end at 44100, the next one
    // halves it to 22050, and the last would grow to 522050 but stops at the file's 441000 frames.
    struct Case {
        const char* what;
        std::int32_t earlier;
        std::uint32_t delta;
        std::int32_t result;
        std::uint32_t end;
    } cases[] = {
        {"shrink to exactly zero", 1, 44100, 1, 44100},
        {"shrink by half", 1, 22050, 0, 22050},
        {"grow past the file end", 0, 500000, 0, 441000},
    };
    for (const Case& c : cases) {
        entryAdjust = EntryAdjust{};
        entryAdjust.left = {nullptr, 0, region, 0, 0, region};
        // The -1 values mean there is no entry on the right, so just the left region's end moves.
        entryAdjust.right = {nullptr, -1, -1, 0, 0, -1};
        entryAdjust.track = 0;
        entryAdjust.movingEarlier = c.earlier;
        entryAdjust.leftDelta = c.delta;
        // Drops pending messages, so the check below cannot be met by an older one.
        messages();
        EXPECT_EQ(AdjustEntryEdgeRegions(), c.result) << c.what;
        EXPECT_EQ(regionTable[region].end, c.end) << c.what;
        if (c.result) {
            EXPECT_TRUE(contains(messages(), "Reduction Of Region To Zero Length Is Not Allowed!"));
        }
    }
    // Holds for the last case: the delta asked for was 500000, and 418950 is what could be
    // applied.
    EXPECT_EQ(entryAdjust.leftDelta, 441000u - 22050u) << "the cut delta returns in session samples";
}
