// Source sample fetch: the decoder per format code, WAVE and AIFF files made
// by sox, reversed reads across block boundaries from the file and from the
// memory cache, truncated files, the soft-edge ramps, the overlap, and
// overlap reads at high rate ratios.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/source_fetch.h"  // first: its converter header sets the buffer header aside
#include "engine/mix_rings.h"
#include "engine/strip_block.h"
#include "platform/base/handles.h"
#include "platform/fs/file.h"
#include "platform/fs/paths.h"
#include "session/sound_files.h"
#include "tests/support/outside_programs.h"
#include "tests/support/sound_file_bytes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

bool operator==(const StereoFrame& a, const StereoFrame& b) { return a.left == b.left && a.right == b.right; }

// Stands in for the engine's set-up of track 0: the global buffer pointers are aimed at vectors
// the fixture owns, so FetchSourceFrames can run with no engine started. Tests fill a
// SourceReader, fetch into the ring and compare what drain() takes out.
class FetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zvfetchXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        read.resize(kFetchReadBytes);
        decode.resize(kFetchDecodeFrames);
        overlapDecode.resize(kFetchDecodeFrames);
        scratch.resize(kFetchScratchFrames);
        sourceReadBuffer = read.data();
        sourceDecodeBuffer = reinterpret_cast<std::uint8_t*>(decode.data());
        overlapDecodeBuffer = reinterpret_cast<std::uint8_t*>(overlapDecode.data());
        resamplerScratch = scratch.data();
        // A ring frame is two 32-bit samples, 8 bytes; the ring's size is given in bytes, and
        // ringWritePos and ringReadPos are byte offsets too.
        ring.resize(kTrackSourceRingBytes / 8);
        resetTrack();
    }
    // Track 0 with empty readers and its ring.
    void resetTrack() {
        mainBlock.assign(kReadBlockBytes, 0xAB);  // stale bytes must never come out
        overlapBlock.assign(kReadBlockBytes, 0xAB);
        TrackSource& t = trackSources[0];
        trackSourceRings[0].playRing = ring.data();
        trackSourceRings[0].playRingEnd = ring.data() + ring.size();
        ringWritePos[0] = 0;
        ringReadPos[0] = 0;
        t.overlapActive = 0;
        // Replacing the readers whole clears format, cache, ramp and position fields left by an
        // earlier case, and readBuffer with them, so the block pointers have to be set again
        // afterwards.
        t.main = SourceReader{};
        t.overlap = SourceReader{};
        t.main.readBuffer = mainBlock.data();
        t.overlap.readBuffer = overlapBlock.data();
    }
    void TearDown() override {
        for (plat::FileH h : handles) plat::closeHandle(h);
        // The globals outlive the fixture's vectors, so they are cleared here and no pointer to
        // freed memory is left for a later test.
        sourceReadBuffer = sourceDecodeBuffer = overlapDecodeBuffer = nullptr;
        resamplerScratch = nullptr;
        trackSourceRings[0].playRing = trackSourceRings[0].playRingEnd = nullptr;
        std::filesystem::remove_all(folder);
    }

    std::string host(const std::string& name) const { return folder + "/" + name; }

    void writeRaw(const std::string& name, const Bytes& bytes) const {
        std::ofstream(host(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          static_cast<std::streamsize>(bytes.size()));
    }

    // sox repacks raw samples of the same width into the file type.
    void soxFromRaw(const std::string& raw, const char* rawOptions, const std::string& out) const {
        const std::string command = "sox -t raw -r 44100 " + std::string(rawOptions) + " '" + host(raw) + "' '" +
                                    host(out) + "' 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // The main reader of track 0 at the start of the file's data.
    SourceReader& openMain(const std::string& name) {
        SoundFileInfo info{};
        info.handle = plat::createFile(plat::programPathFromHostPath(host(name)), plat::kGenericRead,
                                       plat::kShareRead | plat::kShareWrite, plat::kOpenExisting,
                                       plat::kFileFlagNoBuffering);
        EXPECT_NE(info.handle, plat::kInvalidFile);
        handles.push_back(info.handle);
        ReadSoundFileHeader(&info);
        EXPECT_GT(info.dataOffset, 0) << name;
        // The reader is filled from the parsed header but not reset, so a test that opens several
        // files calls resetTrack() first. filePos is relative to dataOffset and stays at its reset
        // value until a test moves it.
        SourceReader& r = trackSources[0].main;
        r.fileHandle = info.handle;
        r.dataOffset = static_cast<std::uint32_t>(info.dataOffset);
        r.dataBytes = info.dataBytes;
        r.formatCode = info.formatCode;
        r.frameBytes = info.blockAlign;
        r.fileRate = info.sampleRate;
        r.entryFramesLeft = static_cast<std::int32_t>(info.dataBytes / info.blockAlign);
        return r;
    }

    // Everything the ring holds, taken out.
    std::vector<StereoFrame> drain() {
        std::vector<StereoFrame> out;
        // Equal positions mean an empty ring, so a completely full one would look empty; draining
        // after each fetch keeps the two apart.
        std::uint32_t at = ringReadPos[0] / 8;
        const std::uint32_t end = ringWritePos[0].load() / 8;
        while (at != end) {
            out.push_back(ring[at]);
            at = (at + 1) % ring.size();
        }
        ringReadPos[0] = end * 8;
        return out;
    }

    // Fetches the whole entry 12288 frames at a time.
    std::vector<StereoFrame> fetchAll() {
        std::vector<StereoFrame> all;
        SourceReader& r = trackSources[0].main;
        while (r.entryFramesLeft > 0) {
            // The last piece is whatever is left: 30000 frames go as 12288, 12288 and 5424. The
            // loop relies on each fetch lowering entryFramesLeft.
            const std::uint32_t n = std::min<std::uint32_t>(12288, static_cast<std::uint32_t>(r.entryFramesLeft));
            EXPECT_GE(FetchSourceFrames(0, n), 0);
            const std::vector<StereoFrame> got = drain();
            all.insert(all.end(), got.begin(), got.end());
        }
        return all;
    }

    std::string folder;
    Bytes read;
    std::vector<StereoFrame> decode, overlapDecode, scratch, ring;
    Bytes mainBlock, overlapBlock;
    std::vector<plat::FileH> handles;
};

// Low byte first; the casts keep the low 8 bits, so negative values come out in two's complement:
// -2 gives FE FF.
void put16(Bytes& b, std::int32_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
void put24(Bytes& b, std::int32_t v) {
    put16(b, v);
    b.push_back(std::uint8_t(v >> 16));
}

// Frame i of the 16-bit fixture: different on each side and in every frame
// of a 65536-frame stretch.
std::int32_t left16(std::uint32_t i) { return static_cast<std::int16_t>(i * 7 + 3); }
// Starts at -32768 and rises by one a frame: 0 at frame 32768, back to -32768 at frame 65536.
std::int32_t right16(std::uint32_t i) { return static_cast<std::int16_t>(0x8000 + i); }

}  // namespace

TEST_F(FetchTest, DecoderPerFormatCode) {
    struct Case {
        std::int32_t code;
        Bytes raw;  // one frame
        StereoFrame expected;
    };
    const std::uint8_t one[4] = {0x00, 0x00, 0x80, 0x3F};     // 1.0f
    const std::uint8_t minus2[4] = {0x00, 0x00, 0x00, 0xC0};  // -2.0f
    const std::uint8_t nan[4] = {0x00, 0x00, 0xC0, 0x7F};
    const std::uint8_t half[4] = {0x00, 0x00, 0x00, 0x3F};  // 0.5f
    auto cat = [](std::initializer_list<const std::uint8_t*> parts, std::size_t each) {
        Bytes b;
        for (const std::uint8_t* p : parts) b.insert(b.end(), p, p + each);
        return b;
    };
    // Expected values are on a 24-bit scale: 16-bit samples are multiplied by 256 (0x7FFF gives
    // 8388352), while codes 9 to 12 take the value in the 32-bit slot unchanged (0x1234 stays
    // 0x1234). A mono frame fills both sides. Codes 20 to 25 hold the high byte first.
    const Case cases[] = {
        {3, {0x00, 0x80, 0xFF, 0x7F}, {-8388608, 8388352}},
        {4, {0x01, 0x00}, {256, 256}},
        {5, {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F}, {-8388608, 8388607}},
        {7, {0x00, 0x00, 0x80, 0x56, 0x34, 0x12}, {-8388608, 0x123456}},
        {6, {0xFF, 0xFF, 0xFF}, {-1, -1}},
        {8, {0x00, 0x00, 0x80}, {-8388608, -8388608}},
        {9, {0x00, 0x00, 0xF8, 0xFF, 0x10, 0x00, 0x00, 0x00}, {-524288, 16}},
        {11, {0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x7F, 0x00}, {-8388608, 8388607}},
        {10, {0x34, 0x12, 0x00, 0x00}, {0x1234, 0x1234}},
        {12, {0x00, 0x00, 0x80, 0xFF}, {-8388608, -8388608}},
        {13, cat({one, minus2}, 4), {8388608, -8388608}},  // 1.0 unclipped; louder saturates
        {13, cat({nan, half}, 4), {0, 4194304}},
        {14, cat({one}, 4), {8388608, 8388608}},
        {20, {0x80, 0x00, 0x7F, 0xFF}, {-8388608, 8388352}},
        {21, {0x00, 0x01}, {256, 256}},
        {22, {0x80, 0x00, 0x00, 0x12, 0x34, 0x56}, {-8388608, 0x123456}},
        {24, {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF}, {-1, 8388607}},
        {23, {0x80, 0x00, 0x01}, {-8388607, -8388607}},
        {25, {0x12, 0x34, 0x56}, {0x123456, 0x123456}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code);
        ASSERT_EQ(DecodedFormatFrameBytes(c.code), c.raw.size());
        StereoFrame out{};
        DecodeSourceFrames(c.code, c.raw.data(), 1, 0, &out);
        EXPECT_EQ(out.left, c.expected.left);
        EXPECT_EQ(out.right, c.expected.right);
    }
    // 8-bit and unknown codes are never played: the fetch fails before reading.
    for (std::int32_t code : {0, 1, 2, 15, 19, 26}) {
        EXPECT_EQ(DecodedFormatFrameBytes(code), 0u) << code;
        SourceReader& r = trackSources[0].main;
        r.formatCode = code;
        // The frame size is kept nonzero, so the refusal cannot come from an empty frame.
        r.frameBytes = code == 1 ? 2 : 1;
        r.entryFramesLeft = 100;
        EXPECT_EQ(FetchSourceFrames(0, 100), -1) << code;
        EXPECT_EQ(r.entryFramesLeft, 100);
        EXPECT_EQ(ringWritePos[0].load(), 0u);
    }
}

TEST_F(FetchTest, WaveAndAiffFilesDecodeToTheirSamples) {
    ZV_NEEDS_PROGRAM(zvtest::onPath("sox"), "sox");
    constexpr std::uint32_t kFrames = 30000;
    Bytes s16, m16, s24, m24;
    std::vector<StereoFrame> e16s, e16m, e24s, e24m;
    for (std::uint32_t i = 0; i < kFrames; ++i) {
        put16(s16, left16(i));
        put16(s16, right16(i));
        e16s.push_back({left16(i) * 256, right16(i) * 256});
        put16(m16, right16(i));
        e16m.push_back({right16(i) * 256, right16(i) * 256});
        // The product wraps at 32 bits; its top 24 bits, shifted down by 8388608, spread over the
        // signed 24-bit range. Frame 0 gives -8388608, frame 1 gives 10368889 - 8388608 = 1980281.
        const std::int32_t a = static_cast<std::int32_t>((i * 2654435761u) >> 8) - 8388608;
        // Climbs by 559 a frame and stays within 24 bits: frame 29999 gives 16769441 - 8388608 =
        // 8380833.
        const std::int32_t b = static_cast<std::int32_t>(i * 559) - 8388608;
        put24(s24, a);
        put24(s24, b);
        e24s.push_back({a, b});
        put24(m24, b);
        e24m.push_back({b, b});
    }
    writeRaw("s16.raw", s16);
    writeRaw("m16.raw", m16);
    writeRaw("s24.raw", s24);
    writeRaw("m24.raw", m24);
    struct Case {
        const char* raw;
        const char* rawOptions;
        const char* file;
        std::int32_t code;
        const std::vector<StereoFrame>* expected;
    };
    // The same samples are packed as WAVE and as AIFF and must decode to the same frames, although
    // AIFF stores the high byte first and so gets codes of its own.
    const Case cases[] = {
        {"s16.raw", "-e signed -b 16 -c 2", "s16.wav", 3, &e16s},
        {"m16.raw", "-e signed -b 16 -c 1", "m16.wav", 4, &e16m},
        {"s24.raw", "-e signed -b 24 -c 2", "s24.wav", 7, &e24s},
        {"m24.raw", "-e signed -b 24 -c 1", "m24.wav", 8, &e24m},
        {"s16.raw", "-e signed -b 16 -c 2", "s16.aiff", 20, &e16s},
        {"m16.raw", "-e signed -b 16 -c 1", "m16.aiff", 21, &e16m},
        {"s24.raw", "-e signed -b 24 -c 2", "s24.aiff", 24, &e24s},
        {"m24.raw", "-e signed -b 24 -c 1", "m24.aiff", 25, &e24m},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        soxFromRaw(c.raw, c.rawOptions, c.file);
        resetTrack();
        SourceReader& r = openMain(c.file);
        ASSERT_EQ(r.formatCode, c.code);
        const std::vector<StereoFrame> got = fetchAll();
        ASSERT_EQ(got.size(), c.expected->size());
        for (std::size_t i = 0; i < got.size(); ++i) ASSERT_TRUE(got[i] == (*c.expected)[i]) << "frame " << i;
    }
    // Float: 1.0 is 8388608, beyond it saturates.
    Bytes f32;
    const float values[] = {1.0f, -1.0f, 0.25f, 3.0f, -0.5f, 0.0f};
    for (float v : values) {
        std::uint8_t b[4];
        std::memcpy(b, &v, 4);
        f32.insert(f32.end(), b, b + 4);
    }
    writeRaw("f32.raw", f32);
    soxFromRaw("f32.raw", "-e floating-point -b 32 -c 2", "sf32.wav");
    resetTrack();
    openMain("sf32.wav");
    const std::vector<StereoFrame> got = fetchAll();
    // Two values make a frame: 0.25 * 8388608 = 2097152, 3.0 is held at 8388608, and -0.5 gives
    // -4194304.
    const StereoFrame expected[] = {{8388608, -8388608}, {2097152, 8388608}, {-4194304, 0}};
    ASSERT_EQ(got.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(got[i] == expected[i]) << i;
}

// 300000 frames of 16-bit stereo span three 524288-byte blocks.
TEST_F(FetchTest, ReversedEntryPlaysInExactReverseFromFileAndCache) {
    // A fetch of 12288 frames is 49152 bytes, which does not divide a 524288-byte block, so some
    // fetches need bytes from both sides of a block boundary.
    constexpr std::uint32_t kFrames = 300000;
    Bytes raw;
    for (std::uint32_t i = 0; i < kFrames; ++i) {
        put16(raw, left16(i));
        // The left side repeats every 65536 frames, and a block holds 131072 frames, so a read
        // from the neighbouring block could match on the left. The right side differs there by
        // 131072 / 4 = 32768, which exposes it.
        put16(raw, static_cast<std::int16_t>(i >> 2));
    }
    zvtest::writeSoundFile(host("rev.wav"), false, 44100, 16, 2, raw);
    auto check = [&](const std::vector<StereoFrame>& got) {
        ASSERT_EQ(got.size(), kFrames);
        for (std::uint32_t k = 0; k < kFrames; ++k) {
            const std::uint32_t i = kFrames - 1 - k;
            ASSERT_TRUE(got[k] == (StereoFrame{left16(i) * 256, static_cast<std::int16_t>(i >> 2) * 256}))
                << "output " << k;
        }
    };
    for (const bool fromCache : {false, true}) {
        SCOPED_TRACE(fromCache ? "memory cache" : "file");
        resetTrack();
        SourceReader& r = openMain("rev.wav");
        r.reverse = 1;
        // A reversed read walks down from the position, so it starts one past the last frame, at
        // the end of the data.
        r.filePos = r.dataBytes;
        if (fromCache) {
            // The cache holds sample data with no header, so ramPos counts from the first sample.
            // raw must outlive the reader, which is given only its address.
            r.ramCache = raw.data();
            r.ramBytes = static_cast<std::uint32_t>(raw.size());
            r.ramPos = static_cast<std::int64_t>(raw.size());
        }
        check(fetchAll());
    }
}

TEST_F(FetchTest, TruncatedFilePlaysTheMissingFramesAsSilence) {
    Bytes raw;
    for (std::uint32_t i = 0; i < 1000; ++i) {
        // The lowest bit is set so that no real sample is zero and silence can come only from
        // missing frames.
        put16(raw, left16(i) | 1);
        put16(raw, right16(i) | 1);
    }
    zvtest::writeSoundFile(host("short.wav"), false, 44100, 16, 2, raw);
    struct Case {
        std::int32_t reverse;
        std::int64_t filePos;  // the entry claims 3000 frames
    };
    // Reversed, the read starts at byte 12000 of an entry with 4000 real bytes: 2000 silent frames
    // come first, then frames 999 down to 0. Forward, the silence follows the 1000 real frames.
    for (const Case& c : {Case{0, 0}, Case{1, 3000 * 4}}) {
        SCOPED_TRACE(c.reverse ? "reversed" : "forward");
        resetTrack();
        SourceReader& r = openMain("short.wav");
        r.reverse = c.reverse;
        r.filePos = c.filePos;
        r.entryFramesLeft = 3000;
        const std::uint64_t missingBefore = sourceMissingFrames.load();
        const std::vector<StereoFrame> got = fetchAll();
        ASSERT_EQ(got.size(), 3000u);
        EXPECT_EQ(sourceMissingFrames.load() - missingBefore, 2000u);
        for (std::uint32_t k = 0; k < 3000; ++k) {
            const std::uint32_t i = c.reverse ? 2999 - k : k;
            const StereoFrame want =
                i < 1000 ? StereoFrame{(left16(i) | 1) * 256, (right16(i) | 1) * 256} : StereoFrame{0, 0};
            ASSERT_TRUE(got[k] == want) << "output " << k;
        }
        EXPECT_GE(r.filePos + r.dataOffset, 0);  // never before the file's first byte
    }
}

TEST_F(FetchTest, SoftEdgeRampsAndOverlap) {
    // Decoding multiplies by 256, so the main entry gives 0x100000 and -0x100000 and the overlap
    // 0x10000. With 0x100000 as unity gain, the main output equals plus or minus the gain, with
    // nothing lost in the shift.
    Bytes loud, quiet;
    for (std::uint32_t i = 0; i < 4096; ++i) {
        put16(loud, 0x1000);
        put16(loud, -0x1000);
        put16(quiet, 0x0100);
        put16(quiet, 0x0100);
    }
    // Serves a reader from memory with no file. It keeps the address of the bytes, so loud and
    // quiet must last as long as the fetches.
    auto cached = [](SourceReader& r, const Bytes& b) {
        r.formatCode = 3;
        r.frameBytes = 4;
        r.ramCache = b.data();
        r.ramBytes = static_cast<std::uint32_t>(b.size());
        r.ramPos = 0;
        r.entryFramesLeft = 4096;
        r.framesQueued = 1000;  // the entry starts 1000 samples into the timeline
    };
    struct Case {
        const char* name;
        std::int32_t fadeIn;    // interval 1, step 0x2000 from 0
        std::uint32_t fadeOut;  // start frame in the block, interval 2, step 0x1000 from unity; 0 none
        std::uint32_t overlap;  // start frame in the block; 0 none
    };
    const Case cases[] = {
        {"rising ramp", 1, 0, 0},
        {"falling ramp from frame 500", 0, 500, 0},
        {"overlap from frame 100", 0, 0, 100},
        {"all three", 1, 500, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetTrack();
        TrackSource& t = trackSources[0];
        cached(t.main, loud);
        if (c.fadeIn != 0) {
            // 128 steps of 0x2000 reach unity, 0x100000, so the ramp ends at frame 128 of the
            // block and fadeInActive must then be 0. Starts are timeline positions, and
            // framesQueued of 1000 makes position 1000 the block's first frame.
            t.main.fadeInActive = 1;
            t.main.fadeInStart = 1000;
            t.main.fadeInGain = 0;
            t.main.fadeInStep = 0x2000;
            t.main.fadeInInterval = 1;
        }
        if (c.fadeOut != 0) {
            // 256 steps of 0x1000, one every 2 frames, bring the gain to 0 after 512 frames: from
            // frame 500, silence begins at frame 1012.
            t.main.fadeOutActive = 1;
            t.main.fadeOutStart = 1000 + c.fadeOut;
            t.main.fadeOutGain = static_cast<std::int32_t>(kUnityGain);
            t.main.fadeOutStep = 0x1000;
            t.main.fadeOutInterval = 2;
        }
        if (c.overlap != 0) {
            cached(t.overlap, quiet);
            // The overlap reader has given out nothing yet, so its own count starts at 0; where it
            // joins is set by overlapStart, on the main entry's timeline.
            t.overlap.framesQueued = 0;
            t.overlapActive = 1;
            t.overlapStart = 1000 + c.overlap;
        }
        ASSERT_EQ(FetchSourceFrames(0, 2048), 2048);
        const std::vector<StereoFrame> got = drain();
        ASSERT_EQ(got.size(), 2048u);
        for (std::uint32_t i = 0; i < 2048; ++i) {
            // The expected gain is worked out afresh for each frame instead of being stepped. In
            // the falling ramp, frame 700 is 100 steps down: 0x100000 - 100 * 0x1000 = 0x9C000.
            std::int64_t gain = 0x100000;
            if (c.fadeIn != 0 && i < 128) gain = i * 0x2000;
            if (c.fadeOut != 0 && i >= c.fadeOut) {
                const std::int64_t steps = (std::int64_t(i) - c.fadeOut) / 2;
                gain = gain * std::max<std::int64_t>(0, 0x100000 - steps * 0x1000) >> 20;
            }
            std::int32_t left = static_cast<std::int32_t>((std::int64_t(0x100000) * gain) >> 20);
            std::int32_t right = static_cast<std::int32_t>((std::int64_t(-0x100000) * gain) >> 20);
            // The overlap is added after the main entry's ramps and is not scaled by them.
            if (c.overlap != 0 && i >= c.overlap) {
                left += 0x10000;
                right += 0x10000;
            }
            ASSERT_EQ(got[i].left, left) << "frame " << i;
            ASSERT_EQ(got[i].right, right) << "frame " << i;
        }
        if (c.fadeIn != 0) {
            EXPECT_EQ(t.main.fadeInActive, 0);
        }
        EXPECT_EQ(t.main.entryFramesLeft, 4096 - 2048);
        EXPECT_EQ(t.main.framesQueued, 1000u + 2048u);
        if (c.overlap != 0) {
            // The overlap entry is used only from its start: 2048 - 100 = 1948 frames taken, 2148
            // left.
            EXPECT_EQ(t.overlap.entryFramesLeft, 4096 - (2048 - static_cast<std::int32_t>(c.overlap)));
        }
    }
}

// A 192 kHz overlap in a 44.1 kHz session needs more input per call than the
// converter's scratch holds; it is read in pieces and equals one conversion.
TEST_F(FetchTest, OverlapAtHighRatiosIsFetchedInPieces) {
    constexpr std::uint32_t kFrames = 120000;
    Bytes raw;
    std::vector<StereoFrame> decoded;
    for (std::uint32_t i = 0; i < kFrames; ++i) {
        put16(raw, left16(i));
        put16(raw, right16(i * 3));
        decoded.push_back({left16(i) * 256, right16(i * 3) * 256});
    }
    for (std::int32_t level : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "level " << level);
        SetResampleQuality(0, level);
        ASSERT_EQ(PrepareRealtimeResampler(), 0);
        // The ratio is in units of 1/100000000: 192000 / 44100 = 4.35374149..., cut to a whole
        // number.
        const std::uint32_t ratio = 435374149;  // 192000 / 44100
        ResamplerState reference;
        reference.ratio = ratio;
        InitResampler(&reference, 192000, 44100, 0);
        // The conversion leaves its result in whole, the buffer passed as inBuffer, which the last
        // comparison reads. Working on a copy keeps decoded intact for the second level.
        std::vector<StereoFrame> whole(decoded);
        whole.resize(kFrames + 16);
        std::vector<StereoFrame> big(kFrames + 16);
        // 20000 output frames take roughly 20000 * 4.3537 = 87074 input frames, more than the
        // scratch holds, so the single reference conversion needs buffers of its own.
        const std::uint32_t need = InputFramesNeeded(&reference, 20000);
        ASSERT_GT(need, kFetchScratchFrames);
        reference.inBuffer = whole.data();
        reference.outBuffer = big.data();
        reference.inBytes = need * 8;
        ResampleBlock(&reference);
        ASSERT_EQ(reference.outBytes / 8, 20000u);

        resetTrack();
        SourceReader& o = trackSources[0].overlap;
        o.formatCode = 3;
        o.frameBytes = 4;
        o.ramCache = raw.data();
        o.ramBytes = static_cast<std::uint32_t>(raw.size());
        o.entryFramesLeft = static_cast<std::int32_t>(kFrames);
        o.resampler.ratio = ratio;
        InitResampler(&o.resampler, 192000, 44100, 0);
        // Two calls make up the 20000 frames. The second writes overlapDecode from its start
        // again, so the first result is copied out before it, and the converter's state in the
        // reader has to carry over the seam.
        ASSERT_EQ(FetchOverlapFrames(0, 12288), 12288);
        std::vector<StereoFrame> got(overlapDecode.begin(), overlapDecode.begin() + 12288);
        ASSERT_EQ(FetchOverlapFrames(0, 7712), 7712);
        got.insert(got.end(), overlapDecode.begin(), overlapDecode.begin() + 7712);
        for (std::uint32_t i = 0; i < 20000; ++i) ASSERT_TRUE(got[i] == whole[i]) << "output " << i;
        // Both ways must use the same amount of input, so no frame is skipped or read twice
        // between pieces.
        EXPECT_EQ(o.entryFramesLeft, static_cast<std::int32_t>(kFrames - need));
    }
    FreeRateConverterTable();
}
