// File graphs on clips made with the ffmpeg tool: what is learnt of each
// file, which grabber chain it gets, frame-exact seeks against frames this
// test decodes with the library itself, and files that cannot be shown.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/com/object.h"
#include "platform/media/devices.h"
#include "platform/media/video_types.h"
#include "videomodule/viewer.h"
#include "tests/videomodule/media_decode.h"
#include "tests/videomodule/media_fixtures.h"
#include "tests/videomodule/test_host.h"
#include "videomodule/file_graphs.h"
#include "videomodule/frame_rings.h"
#include "videomodule/media_files.h"
#include "videomodule/module_startup.h"
#include "videomodule/video_module.h"
#include "videomodule/viewer_prefs.h"

namespace {

using namespace ocellar;
using vmtest::DecodeFrame;
using vmtest::SurfacePixels;

// Each test opens clips through the module's global state, with editMedia as the record under
// test, so SetUp assigns the settings the tests depend on and TearDown releases what was opened. A
// test that needs another setting changes it before calling open.
class FileGraphs : public ::testing::Test {
protected:
    vmtest::TestHost host;

    void SetUp() override {
        plat::comInitialize();
        callBlock = &host.block;
        hostWindow = host.block.hostWindow;
        sampleRate = 48000;
        bitsPerSample = 16;
        SetDefaultViewerPrefs();
        // With 1 the 720x480 DV clips are expected to get no encoder chain and the 720x576 one to
        // get it; the PAL test switches to 2.
        viewerSettings.dvOutputFormat = 1;
        viewerPrefs.editModeAudio = 1;
        viewerPrefs.dvDecoderResolution = 1000;
        screenMetrics.width = 640;
        screenMetrics.height = 480;
        // The rings' slots are allocated here by hand, kRingSlotBytes each, before any graph can
        // write a frame into them.
        for (FrameRing* ring : {&dvRing, &grabRing})
            for (auto& slot : ring->slots) slot.reset(new std::uint8_t[kRingSlotBytes]);
        ResetFrameRings();
    }
    // Order matters: the file, its graph and the display objects go before the ring slots they may
    // still use, and COM is closed last. callBlock points into the host member, which dies with
    // the fixture, so it must not keep that address.
    void TearDown() override {
        CloseVideoFile(false);
        ReleaseFileGraph(editMedia);
        ReleaseDisplayObjects();
        for (FrameRing* ring : {&dvRing, &grabRing})
            for (auto& slot : ring->slots) slot.reset();
        plat::clearExtraDevices();
        callBlock = nullptr;
        plat::comUninitialize();
    }
    // Takes a fixture's key such as "avi", not a path; 0 means the file opened.
    std::int32_t open(const std::string& key) { return OpenVideoOrImageFile(vmtest::MediaFixturePath(key).c_str(), false); }
};

// A row with audio 0 expects zeros in its other audio columns as well. A frame count of -1 is
// worked out from the file's size.
TEST_F(FileGraphs, RecordsTellWhatEachFileHolds) {
    ZV_NEEDS_FFMPEG();
    struct Case {
        const char* key;
        double fps;
        std::int32_t frames, width, height, isDv, interleaved, seekByFrames;
        std::uint32_t compression;
        std::int32_t audio, audioRate, audioBits, audioChannels, audioAlign;
        bool encoderChain;
    };
    const Case cases[] = {
        {"avi", 25.0, 50, 160, 120, 0, 0, 1, plat::fourCC('F', 'M', 'P', '4'), 1, 48000, 16, 1, 2, true},
        {"dvavi", 29.97, 30, 720, 480, 1, 0, 1, plat::fourCC('d', 'v', 's', 'd'), 1, 48000, 16, 2, 4, false},
        {"dv", 29.97, -1, 720, 480, 1, 1, 1, plat::fourCC('d', 'v', 's', 'd'), 1, 48000, 16, 2, 4, false},
        {"dvpal", 25.0, 25, 720, 576, 1, 0, 1, plat::fourCC('d', 'v', 's', 'd'), 0, 0, 0, 0, 0, true},
        {"mp4", 29.97, 60, 720, 480, 0, 0, 0, 4, 0, 0, 0, 0, 0, true},
        {"mpeg1", 25.0, 50, 160, 120, 0, 0, 1, 1, 1, 44100, 16, 1, 2, true},
        {"mpeg2", 25.0, 50, 160, 120, 0, 0, 0, 2, 1, 48000, 16, 1, 2, true},
        {"jpg", 0.0, 300, 160, 120, 0, 0, 0, 258, 0, 0, 0, 0, 0, true},
    };
    for (const Case& c0 : cases) {
        // A copy, because the raw DV row's count is filled in below: 3600000 bytes at 120000 a
        // frame would make 30 frames.
        Case c = c0;
        SCOPED_TRACE(c.key);
        // A raw DV file is its frames back to back: as many as the tool wrote.
        if (c.frames < 0) c.frames = std::int32_t(std::filesystem::file_size(vmtest::MediaFixturePath(c.key)) / 120000);
        ASSERT_EQ(open(c.key), 0);
        const FileMediaRecord& r = editMedia;
        // The tolerance is tight enough to require the rate rounded to 29.97; the exact 30000/1001
        // is about 29.97003 and would fail.
        EXPECT_NEAR(r.framesPerSecond, c.fps, 1e-9);
        EXPECT_EQ(r.totalFrames, c.frames);
        EXPECT_EQ(r.nativeWidth, c.width);
        EXPECT_EQ(r.nativeHeight, c.height);
        EXPECT_EQ(r.renderedWidth, c.width);
        EXPECT_EQ(r.isDv, c.isDv);
        EXPECT_EQ(r.interleaved, c.interleaved);
        EXPECT_EQ(r.seekByFrames, c.seekByFrames);
        EXPECT_EQ(r.compression, c.compression);
        EXPECT_EQ(r.audioPresent, c.audio);
        EXPECT_EQ(r.audioRate, c.audioRate);
        EXPECT_EQ(r.audioBits, c.audioBits);
        EXPECT_EQ(r.audioChannels, c.audioChannels);
        EXPECT_EQ(r.audioBlockAlign, c.audioAlign);
        EXPECT_EQ(r.encoderSource != nullptr, c.encoderChain);
        // A still has no rate to divide by: its 300 frames must last 10 seconds, and its prepared
        // frame is 120000 bytes, the size of one frame in the raw DV clip.
        if (c.fps == 0.0) {
            EXPECT_DOUBLE_EQ(r.durationSeconds, 10.0);
            EXPECT_EQ(editStillFrame.size(), 120000u);
        } else {
            EXPECT_NEAR(r.durationSeconds, c.frames / c.fps, 1e-9);
        }
        // The Out mark is the last frame itself, not one past it: 49 for the 50-frame AVI.
        EXPECT_EQ(editOutMark, c.frames - 1);
    }
}

TEST_F(FileGraphs, AStreamClaimingTheSlowestRateAndTheLongestLengthOpensWithoutOverflow) {
    ZV_NEEDS_FFMPEG();
    std::ifstream in(vmtest::MediaFixturePath("avi"), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    // The string is built from the whole range, so zero bytes in the file do not end the search
    // early.
    const std::size_t strh = std::string(bytes.begin(), bytes.end()).find("strh");
    ASSERT_NE(strh, std::string::npos);
    // Scale comes first in the stream header and the rate is rate / scale, here 1 / 2147483647
    // frames a second, which rounds to 0.000.
    const std::uint32_t scaleAndRate[] = {0x7FFFFFFF, 1};  // one frame in 68 years
    std::memcpy(&bytes[strh + 28], scaleAndRate, sizeof scaleAndRate);
    // The length field becomes 4294967295, more than a signed 32-bit count holds, so the expected
    // total is the largest such value.
    std::memset(&bytes[strh + 40], 0xFF, 4);  // and 2^32 - 1 of them
    const std::filesystem::path path = vmtest::MediaFixtureFolder() / "slowest.avi";
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is opened.
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    ASSERT_EQ(OpenVideoOrImageFile(path.string().c_str(), false), 0);
    EXPECT_EQ(editMedia.framesPerSecond, 0.0);  // three decimals of a rate this slow
    EXPECT_EQ(editMedia.durationSeconds, 0.0);
    EXPECT_EQ(editMedia.totalFrames, 2147483647);  // as many as the word holds
    EXPECT_EQ(editOutMark.load(), 2147483646);
}

TEST_F(FileGraphs, DvDecoderResolutionSizesTheSurface) {
    ZV_NEEDS_FFMPEG();
    struct Case {
        std::int32_t resolution, width, height;
    };
    for (const Case& c : {Case{1000, 720, 480}, Case{1001, 360, 240}}) {
        // Set before the open, because the rendered size is checked straight after it: 1001 halves
        // both sides, 720x480 to 360x240. The seek then shows that the graph also runs at that
        // size.
        viewerPrefs.dvDecoderResolution = c.resolution;
        ASSERT_EQ(open("dvavi"), 0);
        EXPECT_EQ(editMedia.renderedWidth, c.width);
        EXPECT_EQ(editMedia.renderedHeight, c.height);
        ASSERT_EQ(SeekAndUpdate(editMedia, 2), 0);
    }
}

TEST_F(FileGraphs, PalDvFitsAPalOutputAndPassesThrough) {
    ZV_NEEDS_FFMPEG();
    viewerSettings.dvOutputFormat = 2;
    ASSERT_EQ(open("dvpal"), 0);
    EXPECT_EQ(editMedia.encoderSource, nullptr);
    // Grabbing is on just around the seek, so the ring's last written slot holds the frame sought.
    // Its 144000 bytes are a PAL DV frame, 12 sequences of 12000.
    grabbingEnabled.store(1);
    ASSERT_EQ(SeekAndUpdate(editMedia, 3), 0);
    // The pass-through grabber puts the file's own DV frame into the DV ring.
    EXPECT_EQ(dvRing.lengths[dvRing.lastWritten], 144000);
    grabbingEnabled.store(0);
}

// The orders mix key frames, frames between them, backward jumps and each clip's last frame, so a
// seek cannot pass by merely running on from the previous position.
TEST_F(FileGraphs, SeeksLeaveExactlyTheSoughtFrameInTheSurface) {
    ZV_NEEDS_FFMPEG();
    struct Case {
        const char* key;
        std::vector<int> frames;
    };
    // Key frames every 12 (AVI) and 15 (MP4, with B frames, sought by time).
    const Case cases[] = {{"avi", {0, 12, 7, 30, 3, 49}}, {"mp4", {0, 15, 22, 7, 44, 59}}, {"dvavi", {0, 29, 5}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_EQ(open(c.key), 0);
        const std::string path = vmtest::MediaFixturePath(c.key);
        for (int v : c.frames) {
            SCOPED_TRACE(v);
            ASSERT_EQ(SeekAndUpdate(editMedia, v), 0);
            int w = 0, h = 0, ew = 0, eh = 0;
            const std::vector<std::uint8_t> shown = SurfacePixels(editMedia.surface, &w, &h);
            // The reference is decoded separately from the same file, and the pictures must agree
            // byte for byte, without tolerance.
            const std::vector<std::uint8_t> expected = DecodeFrame(path, v, &ew, &eh);
            ASSERT_EQ(w, ew);
            ASSERT_EQ(h, eh);
            EXPECT_TRUE(shown == expected);
            // The last frame has no successor. Elsewhere a single step must show the next frame,
            // so after seeking to 7 the surface must hold 8, which proves the seek left the graph
            // at the right position.
            if (v + 1 < editMedia.totalFrames) {
                ASSERT_EQ(UpdateNext(editMedia), 0);
                const std::vector<std::uint8_t> next = SurfacePixels(editMedia.surface, &w, &h);
                EXPECT_TRUE(next == DecodeFrame(path, v + 1, &ew, &eh));
            }
        }
    }
}

TEST_F(FileGraphs, WithoutAnAudioRendererEditAudioGoesOffAndTheFileOpens) {
    ZV_NEEDS_FFMPEG();
    // Hidden before the open; SetUp turned edit audio on, so the 0 checked below comes from
    // opening the file.
    plat::setOwnDevicesHidden(plat::kCategoryAudioRenderer, true);
    ASSERT_EQ(open("avi"), 0);
    EXPECT_EQ(viewerPrefs.editModeAudio, 0);
    EXPECT_EQ(editMedia.totalFrames, 50);
}

TEST_F(FileGraphs, FilesThatCannotBeShownAreRefusedWithTheirMessage) {
    ZV_NEEDS_FFMPEG();
    const std::filesystem::path folder = vmtest::MediaFixtureFolder();
    std::vector<std::string> bad;
    {
        std::ifstream in(vmtest::MediaFixturePath("avi"), std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(folder / "truncated.avi", std::ios::binary).write(bytes.data(), 3000);
        bad.push_back((folder / "truncated.avi").string());
    }
    {
        // A video stream of a code no decoder knows, claiming the largest picture a header can hold.
        std::ifstream in(vmtest::MediaFixturePath("avi"), std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        const std::string text(bytes.begin(), bytes.end());
        // The format chunk is searched for from the stream header onwards, so it follows that
        // header. If the header is not found, this search fails too, and one check covers both.
        const std::size_t strh = text.find("strh"), strf = text.find("strf", strh);
        ASSERT_NE(strf, std::string::npos);
        // Makes sure the first stream is the video one before its fields are overwritten.
        ASSERT_EQ(text.substr(strh + 8, 4), "vids");
        std::memcpy(&bytes[strh + 12], "ZZZZ", 4);
        // Width and height in the picture format both become 2147483647, stored low byte first.
        for (std::size_t at : {strf + 12, strf + 16}) std::memcpy(&bytes[at], "\xFF\xFF\xFF\x7F", 4);
        // The code stands in the stream header and again in the picture format, so both are
        // replaced.
        std::memcpy(&bytes[strf + 24], "ZZZZ", 4);
        std::ofstream(folder / "unknownHuge.avi", std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        bad.push_back((folder / "unknownHuge.avi").string());
    }
    std::ofstream(folder / "empty.avi").close();
    bad.push_back((folder / "empty.avi").string());
    {
        std::ofstream junk(folder / "random.avi", std::ios::binary);
        // A fixed formula instead of a random source: every run writes the same 20000 bytes.
        for (int i = 0; i < 20000; ++i) junk.put(char((i * 2654435761u) >> 13));
        bad.push_back((folder / "random.avi").string());
    }
    // A well-formed AVI holding nothing but sound, so the refusal here is for the lack of
    // pictures, not for damage.
    ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=r=48000 -t 1 -c:a pcm_s16le " +
                           (folder / "noVideo.avi").string())
                              .c_str()),
              0);
    bad.push_back((folder / "noVideo.avi").string());
    for (const std::string& path : bad) {
        SCOPED_TRACE(path);
        // The host keeps its requests from file to file, so the count is taken before each open,
        // and exactly one more box must follow.
        const std::size_t before = host.requestsOf(kRequestMessageBox).size();
        EXPECT_EQ(OpenVideoOrImageFile(path.c_str(), false), 1);
        const auto boxes = host.requestsOf(kRequestMessageBox);
        ASSERT_EQ(boxes.size(), before + 1);
        EXPECT_EQ(boxes.back().text0, "Trouble Building Video Graph!");
        // A refused file must leave neither a graph nor a path behind.
        EXPECT_EQ(editMedia.graph, nullptr);
        EXPECT_TRUE(editFilePath.empty());
    }
}

}  // namespace
