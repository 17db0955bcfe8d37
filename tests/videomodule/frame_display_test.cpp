// Frame seek and display: which source frame a timeline frame shows and when
// a seek happens, the pixels that reach the frame surface, and the pixel
// conversions and clears of the outputs.
#include <cstring>
#include <filesystem>

#include "platform/media/video_types.h"
#include "tests/videomodule/media_decode.h"
#include "tests/videomodule/module_fixture.h"
#include "videomodule/frame_display.h"
#include "videomodule/frame_rings.h"
#include "videomodule/module_startup.h"

namespace vmtest {
namespace {

using namespace ocellar;

TEST(FrameConversions, RowsConvertBetweenTheOutputFormats) {
    struct Case {
        const char* what;
        std::int32_t from, to;
        std::vector<std::uint8_t> in, out;
    };
    // YUY2 stores Y U Y V and UYVY stores U Y V Y, so the two white rows expect the same bytes
    // swapped in pairs. For 24 to 565, the bytes 248, 252, 248 keep their top 5, 6 and 5 bits, 31,
    // 63 and 31, which pack to 0xFFFF. Red packs to 0xF800, low byte first.
    const Case cases[] = {
        {"white 32 to YUY2", kFormatRgb32, kFormatYuy2, {255, 255, 255, 0, 255, 255, 255, 0}, {0xFF, 0x80, 0xFF, 0x78}},
        {"white 32 to UYVY", kFormatRgb32, kFormatUyvy, {255, 255, 255, 0, 255, 255, 255, 0}, {0x80, 0xFF, 0x78, 0xFF}},
        // Red's V and cyan's V fall outside a byte and are held at its ends.
        {"red 32 to YUY2", kFormatRgb32, kFormatYuy2, {0, 0, 255, 0, 0, 0, 255, 0}, {76, 96, 76, 255}},
        {"cyan 32 to YUY2", kFormatRgb32, kFormatYuy2, {255, 255, 0, 0, 255, 255, 0, 0}, {179, 161, 179, 0}},
        {"24 to 32", kFormatRgb24, kFormatRgb32, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 0, 4, 5, 6, 0}},
        {"24 to 565", kFormatRgb24, kFormatRgb565, {248, 252, 248}, {0xFF, 0xFF}},
        {"32 to 565", kFormatRgb32, kFormatRgb565, {0, 0, 255, 0}, {0x00, 0xF8}},
        // 0xFFFF reads back as 248, 252, 248: the same YUV as those bytes give.
        {"565 to YUY2", kFormatRgb565, kFormatYuy2, {0xFF, 0xFF, 0xFF, 0xFF}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> got(16, 0xEE);
        // The count is 2 pixels, less 1 when the target is 565 and the input is under 6 bytes.
        // Both 565 cases supply a single pixel, and a count of 2 would read past their vectors.
        ASSERT_TRUE(ConvertRow(c.in.data(), c.from, got.data(), c.to, 2 - (c.to == kFormatRgb565 && c.in.size() < 6)));
        // An empty output list means the expected row is computed here from 24-bit pixels. Both
        // buffers start as 0xEE, so comparing all 16 bytes also covers the part behind the row.
        if (c.out.empty()) {
            std::vector<std::uint8_t> same(16, 0xEE);
            const std::uint8_t grey[] = {248, 252, 248, 248, 252, 248};
            ConvertRow(grey, kFormatRgb24, same.data(), kFormatYuy2, 2);
            EXPECT_EQ(got, same);
            continue;
        }
        EXPECT_TRUE(std::equal(c.out.begin(), c.out.end(), got.begin()));
        EXPECT_EQ(got[c.out.size()], 0xEE);  // nothing past the row
    }
    struct Refused {
        std::int32_t from, to;
    };
    for (const Refused& r : {Refused{kFormatRgb32, kFormatRgb24}, Refused{kFormatYuy2, kFormatRgb32},
                             Refused{kFormatRgb565, kFormatRgb32}, Refused{kFormatUyvy, kFormatYuy2}}) {
        std::uint8_t in[16] = {1, 2, 3, 4};
        std::uint8_t out[16];
        std::memset(out, 0xEE, sizeof out);
        EXPECT_FALSE(ConvertRow(in, r.from, out, r.to, 2));
        EXPECT_EQ(out[0], 0xEE);
    }
}

TEST(FrameConversions, ClearsFillEveryRowWithBlack) {
    plat::DirectDraw* draw = nullptr;
    ASSERT_EQ(plat::directDrawCreate(nullptr, &draw), plat::kHrOk);
    struct Case {
        std::int32_t code;
        plat::PixelFormat format;
        std::uint32_t black;
    };
    // Black has Y at 0 but U and V at 0x80. Read as little-endian words, the UYVY bytes 80 00 80
    // 00 give 0x00800080 and the YUY2 bytes 00 80 00 80 give 0x80008000.
    const Case cases[] = {{kFormatUyvy, plat::fourCCPixelFormat(plat::fourCC('U', 'Y', 'V', 'Y')), 0x00800080u},
                          {kFormatYuy2, plat::fourCCPixelFormat(plat::fourCC('Y', 'U', 'Y', '2')), 0x80008000u},
                          {kFormatRgb32, plat::rgbPixelFormat(32, 0xFF0000, 0xFF00, 0xFF), 0u}};
    for (const Case& c : cases) {
        plat::SurfaceDesc d;
        d.flags = plat::kSdWidth | plat::kSdHeight | plat::kSdPixelFormat;
        d.width = 10;
        d.height = 4;
        d.pixelFormat = c.format;
        plat::DdSurface* s = nullptr;
        ASSERT_EQ(draw->createSurface(d, &s), plat::kHrOk);
        plat::SurfaceDesc got;
        std::uint8_t* bits = nullptr;
        s->lock(&got, &bits);
        std::memset(bits, 0x55, std::size_t(got.pitch) * std::size_t(got.height));
        s->unlock();
        ClearSurface(s, c.code, 10, 4);
        // The second lock fetches the pointer anew, as the first one ended with unlock. The loop
        // runs over pitch times height, so any padding behind the 10 pixels of a row must be
        // cleared too.
        s->lock(&got, &bits);
        for (std::int32_t i = 0; i + 4 <= got.pitch * got.height; i += 4) {
            std::uint32_t v = 0;
            std::memcpy(&v, bits + i, 4);
            ASSERT_EQ(v, c.black) << c.code << " at " << i;
        }
        s->unlock();
        s->release();
    }
    draw->release();
}

// The seek code works on global rings and state, so SetUp resets them and a test only sets the
// frame rate and places its clips. Tests compare streamSeeks before and after a call because
// nothing here resets that counter.
class FrameSeek : public ModuleTables {
protected:
    std::int32_t clipOf(const char* key, std::int32_t out) {
        const std::string copy = (folder / (std::string(key) + ".avi")).string();
        std::filesystem::copy_file(MediaFixturePath(key), copy, std::filesystem::copy_options::overwrite_existing);
        return clip(programPath(copy), 0, out);
    }
    void place(std::int32_t clip, std::int32_t start) {
        EntryDescription e;
        e.clip = clip;
        e.start = start;
        ASSERT_EQ(AddEntry(e, true, false, false), 0);
    }
    void SetUp() override {
        ModuleTables::SetUp();
        for (FrameRing* ring : {&dvRing, &grabRing})
            for (auto& slot : ring->slots) slot.reset(new std::uint8_t[kRingSlotBytes]);
        ResetFrameRings();
        seekState = TimelineSeekState{};
        adjustEntry = -1;
        entryLookupStale = 1;
    }
    void TearDown() override {
        ModuleTables::TearDown();
        for (FrameRing* ring : {&dvRing, &grabRing})
            for (auto& slot : ring->slots) slot.reset();
    }
};

// The source advances 25/30 = 0.833 frames per timeline frame, rounded down: offset 1 gives 0.83,
// still frame 0, and offset 5 gives 4.17, frame 4. Only the first step may seek; the later ones
// repeat the picture or read on.
TEST_F(FrameSeek, AFile25InA30SessionRepeatsFramesWithoutSeeking) {
    ZV_NEEDS_FFMPEG();
    framesPerSecond.store(30.0);
    place(clipOf("avi", 49), 100);
    struct Step {
        std::int32_t t;
        std::int32_t v;
        std::uint32_t seeks;  // made by this step
    };
    const Step steps[] = {{100, 0, 1}, {101, 0, 0}, {102, 1, 0}, {103, 2, 0}, {104, 3, 0}, {105, 4, 0}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.t);
        const std::uint32_t before = streamSeeks.load();
        ASSERT_EQ(SeekTimelineFrameAt(s.t, false), 0);
        EXPECT_EQ(seekState.lastSourceFrame, s.v);
        EXPECT_EQ(seekState.noFrame, 0);
        EXPECT_EQ(streamSeeks.load() - before, s.seeks);
    }
    // The picture is the file's frame 4, decoded here independently.
    int w = 0, h = 0, ew = 0, eh = 0;
    const std::vector<std::uint8_t> shown = SurfacePixels(seekState.file->surface, &w, &h);
    EXPECT_TRUE(shown == DecodeFrame(MediaFixturePath("avi"), 4, &ew, &eh));
    EXPECT_EQ(w, ew);
}

// Source frames 0 to 49 sit at 100, so 149 shows the last one and 150 is already the end. The
// unforced call at 50 leaves lastSourceFrame at 49, while the forced one at 60 seeks once and sets
// it to 0, the start of the entry ahead. At 400 no entry follows, so even force makes no seek.
// Black is no failure: each call returns 0.
TEST_F(FrameSeek, GapsAndTheEndShowBlackAndOnlyAForcedGapSeekPreparesTheEntry) {
    ZV_NEEDS_FFMPEG();
    framesPerSecond.store(25.0);
    place(clipOf("avi", 49), 100);  // 100 to 150
    struct Step {
        std::int32_t t;
        bool force;
        std::int32_t noFrame;
        std::uint32_t seeks;
        std::int32_t v;
    };
    // The first call finds the entry (a forced seek); then the gap, the end and past it.
    const Step steps[] = {{149, false, 0, 1, 49}, {50, false, 1, 0, 49}, {60, true, 1, 1, 0}, {150, false, 1, 0, 0},
                          {400, true, 1, 0, 0}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.t);
        const std::uint32_t before = streamSeeks.load();
        EXPECT_EQ(SeekTimelineFrameAt(s.t, s.force), 0);
        EXPECT_EQ(seekState.noFrame, s.noFrame);
        EXPECT_EQ(streamSeeks.load() - before, s.seeks);
        if (s.v >= 0) {
            EXPECT_EQ(seekState.lastSourceFrame, s.v);
        }
    }
}

// The source positions are 0, 1.25, 2.5, 3.75, 5 and 6.25, rounded down, so frame 4 is never
// shown. A seek is expected even where the next source frame follows directly, as from 1 to 2.
TEST_F(FrameSeek, AboveSpeedOneEveryFrameSeeks) {
    ZV_NEEDS_FFMPEG();
    framesPerSecond.store(20.0);  // a 25 fps file runs 1.25 frames per timeline frame
    place(clipOf("avi", 49), 0);
    const std::int32_t expected[] = {0, 1, 2, 3, 5, 6};
    for (std::int32_t t = 0; t < 6; ++t) {
        const std::uint32_t before = streamSeeks.load();
        ASSERT_EQ(SeekTimelineFrameAt(t, false), 0);
        EXPECT_EQ(seekState.lastSourceFrame, expected[t]);
        EXPECT_EQ(streamSeeks.load() - before, 1u) << t;
    }
}

// Timeline frames 100 and 101 both show DV frame 0, and 102 and 103 show frame 1. The ring is
// searched by timeline frame, so a repeat has to be findable under its own number as well.
TEST_F(FrameSeek, ARepeatedDvFrameIsFoundAgainUnderTheNextTimelineFrame) {
    ZV_NEEDS_FFMPEG();
    framesPerSecond.store(59.94);  // half speed: each DV frame serves two timeline frames
    grabbingEnabled.store(1);
    place(clipOf("dvavi", 29), 100);
    for (std::int32_t t = 100; t < 106; ++t) {
        ASSERT_EQ(SeekTimelineFrameAt(t, false), 0);
        std::lock_guard hold(frameRingLock);
        EXPECT_GE(FindRingSerial(dvRing, t), 0) << t;
    }
    grabbingEnabled.store(0);
}

// A gap returns 0 with noFrame set, but a closed file makes the seek return 1 as well. The seek to
// 3 must succeed first, so that the file is in use when its streams are closed.
TEST_F(FrameSeek, AReleasedFileShowsBlackNotAStaleObject) {
    ZV_NEEDS_FFMPEG();
    framesPerSecond.store(25.0);
    const std::int32_t c = clipOf("avi", 49);
    place(c, 0);
    ASSERT_EQ(SeekTimelineFrameAt(3, true), 0);
    CloseFileStreams(clipTable[std::size_t(c)].fileIndex);
    EXPECT_EQ(SeekTimelineFrameAt(4, true), 1);
    EXPECT_EQ(seekState.noFrame, 1);
}

}  // namespace
}  // namespace vmtest
