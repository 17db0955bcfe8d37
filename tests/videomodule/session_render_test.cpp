// The session render to DV: each video frame goes out with the samples of
// its stretch of the mix (1601 and 1602 at 29.97 fps and 48000 Hz), the file
// holds exactly the audio the host fed (a Type-1 file inside its frames), and the render lets go of everything
// at the engine's stop.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/dialogs/dialog_answers.h"
#include "platform/fs/file.h"
#include "platform/media/media_layer.h"
#include "tests/videomodule/avi_chunks.h"
#include "tests/videomodule/dv_sound.h"
#include "tests/videomodule/media_decode.h"
#include "tests/videomodule/media_fixtures.h"
#include "tests/videomodule/module_fixture.h"
#include "tests/support/pumping.h"
#include "videomodule/frame_rings.h"
#include "videomodule/media_files.h"
#include "videomodule/module_startup.h"
#include "videomodule/session_render.h"
#include "videomodule/viewer_prefs.h"

namespace vmtest {
namespace {

using namespace ocellar;

// The audio fed to the render, six frames of it and the rest of the last buffer.
struct Fed {
    std::vector<std::uint8_t> bytes;
    std::vector<std::int32_t> left;  // the render's fill after each call
};
class SessionRender : public ModuleTables {
protected:
    Fed FeedSixFrames() {
        Fed fed;
        std::vector<std::uint8_t> buffer(4096);
        std::uint32_t n = 0;
        for (int call = 0; call < 40 && render.currentFrame < render.lastFrame; ++call) {
            for (std::size_t i = 0; i < buffer.size(); i += 2, ++n) {
                buffer[i] = std::uint8_t(n);
                buffer[i + 1] = std::uint8_t(n >> 8);
            }
            host.block.bufferBytes = std::int32_t(buffer.size());
            fed.bytes.insert(fed.bytes.end(), buffer.begin(), buffer.end());
            fed.left.push_back(RenderAudioBuffer(buffer.data()));
        }
        return fed;
    }
    // Six frames of session rendered into a file that takes no byte past
    // room; the engine's stop says the file could take no more.
    void RenderIntoRoom(std::int32_t type, const fs::path& out, std::uint64_t room, Fed& fed) {
        host.clear();
        plat::failWritesPast(programPath(out), room);
        plat::queueDialogPath(out.string());
        ASSERT_EQ(StartSessionRender(type), 0);
        ASSERT_EQ(BeginSessionRender(0, 9610), 0);
        fed = FeedSixFrames();
        StopSessionRenderIfArmed();
        plat::failWritesPast("", 0);
        EXPECT_EQ(warnings(), std::vector<std::string>{"Trouble Writing File!"});
    }
    void SetUp() override {
        ModuleTables::SetUp();
        MakeFrameRings();
        blackFrame.reset(new std::uint8_t[kBlackFrameBytes]());
        viewerSettings = ViewerSettings{};
        viewerPrefs.dvDecoderResolution = 1000;
        bitsPerSample = 16;
        plat::startMediaLayer();
        framesPerSecond.store(29.97);
        entryStampRate = 29.97;
        host.frameRate = 29.97;
        sampleRate = 48000;
        maxBufferBytes = 4096;
        host.block.bytesPerSample = 2;
        plat::clearDialogAnswers();
    }
    void TearDown() override {
        plat::failWritesPast("", 0);
        StopSessionRenderIfArmed();
        bitsPerSample = 16;
        FreeFrameRings();
        blackFrame.reset();
        ModuleTables::TearDown();
    }
};

TEST_F(SessionRender, EachFrameCarriesItsSamplesAndTheFileHoldsExactlyTheAudioFed) {
    ZV_NEEDS_FFMPEG();
    const std::vector<std::int32_t> perFrame{1601, 1602, 1601, 1602, 1602, 1601};
    struct Case {
        std::int32_t type;
        std::vector<std::string> streams;
    };
    const Case cases[] = {{2, {"vids", "auds"}}, {1, {"iavs"}}};
    entries({{0, 20}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        host.clear();
        const fs::path out = folder / ("render" + std::to_string(c.type) + ".avi");
        plat::queueDialogPath(out.string());
        ASSERT_EQ(StartSessionRender(c.type), 0);
        EXPECT_EQ(dvRenderArmed.load(), 1);
        host.settle();
        EXPECT_EQ(host.requestsOf(kRequestPrescan).size(), 1u);
        // Six frames of session: 9610 samples.
        ASSERT_EQ(BeginSessionRender(0, 9610), 0);
        EXPECT_EQ(render.lastFrame, 6);
        const Fed fed = FeedSixFrames();
        // Never more than one frame's audio is kept.
        for (std::int32_t left : fed.left) EXPECT_LT(left, 4 * 1602);
        EXPECT_EQ(render.currentFrame, 6);
        StopSessionRenderIfArmed();
        EXPECT_EQ(dvRenderArmed.load(), 0);

        std::vector<std::string> streams;
        const std::vector<AviChunk> chunks = MoviChunks(out, &streams);
        EXPECT_EQ(streams, c.streams);
        std::vector<std::int32_t> samples;
        std::vector<std::uint8_t> audio, framesSound;
        std::int32_t frames = 0;
        for (const AviChunk& ch : chunks) {
            if (ch.id == "00dc") {
                ++frames;
                EXPECT_EQ(ch.data.size(), 120000u);
                const std::vector<std::uint8_t> pcm = FrameSound(ch.data);
                if (c.type == 1) samples.push_back(std::int32_t(pcm.size() / 4));
                framesSound.insert(framesSound.end(), pcm.begin(), pcm.end());
            } else if (ch.id == "01wb") {
                samples.push_back(std::int32_t(ch.data.size() / 4));
                audio.insert(audio.end(), ch.data.begin(), ch.data.end());
            }
        }
        EXPECT_EQ(frames, 6);
        ASSERT_GE(samples.size(), 6u);
        EXPECT_EQ(std::vector<std::int32_t>(samples.begin(), samples.begin() + 6), perFrame);
        if (c.type == 2) {
            EXPECT_EQ(audio, fed.bytes);
        } else {
            // Inside the frames: the session's samples, read back alike by our
            // reader, by the layer's splitters, by the library and by its tool.
            const std::vector<std::uint8_t> session(fed.bytes.begin(), fed.bytes.begin() + 4 * 9609);
            EXPECT_TRUE(framesSound == session);
            EXPECT_TRUE(SplitterSound(out.string()) == session);
            EXPECT_TRUE(LibrarySound(out.string()) == session);
            EXPECT_TRUE(ToolSound(out.string()) == session);
        }
        int w = 0, h = 0;
        EXPECT_FALSE(DecodeFrame(out.string(), 0, &w, &h).empty());
        EXPECT_EQ(h, 480);
        EXPECT_EQ(warnings(), std::vector<std::string>{});
    }
}

// A disk that fills during the render: the render hands the graph nothing
// more once a frame was refused, says so when the engine stops it, and
// leaves a whole AVI of the frames written.
TEST_F(SessionRender, AFileThatCanTakeNoMoreEndsTheRenderWithItsMessage) {
    ZV_NEEDS_FFMPEG();
    entries({{0, 20}});
    struct Case {
        std::int32_t type;
        bool refusedAtOnce;  // Type-1 frames reach the file from the audio's queue, a little later
    };
    for (const Case& c : {Case{2, true}, Case{1, false}}) {
        const std::int32_t type = c.type;
        SCOPED_TRACE(type);
        host.clear();
        const fs::path out = folder / ("full" + std::to_string(type) + ".avi");
        // Room for the headers and two and a half frames.
        plat::failWritesPast(programPath(out), 2060 + 2 * (120008 + 6416) + 60000);
        plat::queueDialogPath(out.string());
        ASSERT_EQ(StartSessionRender(type), 0);
        ASSERT_EQ(BeginSessionRender(0, 9610), 0);
        const Fed fed = FeedSixFrames();
        if (c.refusedAtOnce) {
            EXPECT_EQ(fed.left.back(), 0) << "nothing is taken once the file is full";
            EXPECT_EQ(render.currentFrame, 3);
        }
        EXPECT_EQ(warnings(), std::vector<std::string>{});
        StopSessionRenderIfArmed();
        plat::failWritesPast("", 0);
        EXPECT_EQ(dvRenderArmed.load(), 0);
        EXPECT_EQ(warnings(), std::vector<std::string>{"Trouble Writing File!"});
        std::int32_t frames = 0;
        for (const AviChunk& ch : MoviChunks(out, nullptr)) frames += ch.id == "00dc";
        EXPECT_EQ(frames, 2);
        EXPECT_TRUE(AviIsWhole(out));
    }
}

// A disk that fills just as the render ends: every chunk fits, the index
// does not. The engine's stop says so, and the file stays as it is, a whole
// AVI of all six frames that reads without an index.
TEST_F(SessionRender, AnIndexWithNoRoomAtTheEnginesStopIsReportedAndTheFileKept) {
    ZV_NEEDS_FFMPEG();
    entries({{0, 20}});
    for (const std::int32_t type : {2, 1}) {
        SCOPED_TRACE(type);
        host.clear();
        const fs::path out = folder / ("noindex" + std::to_string(type) + ".avi");
        plat::queueDialogPath(out.string());
        ASSERT_EQ(StartSessionRender(type), 0);
        ASSERT_EQ(BeginSessionRender(0, 9610), 0);
        const Fed fed = FeedSixFrames();
        // Type-2: each frame's sound and picture, then the rest of the sound;
        // Type-1: each frame's picture, its sound inside.
        const std::uint64_t soundChunks = 6 + (fed.bytes.size() > 4 * 9609 ? 1 : 0);
        const std::uint64_t sound = fed.bytes.size() + 8 * soundChunks;
        const std::uint64_t chunks = 2060 + 6 * 120008 + (type == 2 ? sound : 0);
        ASSERT_TRUE(waitUntil([&] { return fs::file_size(out) == chunks; })) << fs::file_size(out);
        plat::failWritesPast(programPath(out), chunks);
        StopSessionRenderIfArmed();
        plat::failWritesPast("", 0);
        EXPECT_EQ(warnings(), std::vector<std::string>{"Trouble Writing File!"});
        EXPECT_EQ(fs::file_size(out), chunks);
        EXPECT_EQ(ChunkCount(out, "00dc"), 6u);
        EXPECT_TRUE(AviIsWhole(out));
        EXPECT_FALSE(MainHeaderOf(out).indexed) << "no index is claimed";
    }
}

// A Type-2 file that fills at any byte about its last frames: every picture
// it holds has its sound, the sound is the session's from the start, and
// the headers count the pictures the file holds.
TEST_F(SessionRender, EveryPictureOfATypeTwoFileCutShortHasItsSound) {
    ZV_NEEDS_FFMPEG();
    entries({{0, 20}});
    // Where the third frame's chunks meet their neighbours, in either order of sound and picture.
    constexpr std::uint64_t kHeaders = 2060, kPicture = 120008;
    constexpr std::uint64_t kSound[] = {8 + 4 * 1601, 8 + 4 * 1602, 8 + 4 * 1601};
    constexpr std::uint64_t kTwoFrames = kHeaders + kSound[0] + kSound[1] + 2 * kPicture;
    constexpr std::size_t kPerFrame[] = {4 * 1601, 4 * 1602, 4 * 1601};
    for (const std::uint64_t boundary : {kTwoFrames, kTwoFrames + kSound[2], kTwoFrames + kPicture, kTwoFrames + kSound[2] + kPicture}) {
        for (const std::int64_t off : {-1, 0, 1}) {
            const std::uint64_t room = boundary + std::uint64_t(off);
            SCOPED_TRACE(room);
            const fs::path out = folder / "cut.avi";
            Fed fed;
            ASSERT_NO_FATAL_FAILURE(RenderIntoRoom(2, out, room, fed));
            std::uint32_t pictures = 0;
            std::vector<std::uint8_t> audio;
            for (const AviChunk& ch : MoviChunks(out, nullptr)) {
                pictures += ch.id == "00dc";
                if (ch.id == "01wb") audio.insert(audio.end(), ch.data.begin(), ch.data.end());
            }
            ASSERT_LE(pictures, 3u);
            std::size_t owed = 0;
            for (std::uint32_t i = 0; i < pictures; ++i) owed += kPerFrame[i];
            EXPECT_GE(audio.size(), owed) << pictures << " pictures";
            EXPECT_TRUE(std::equal(audio.begin(), audio.end(), fed.bytes.begin()));
            EXPECT_TRUE(AviIsWhole(out));
            EXPECT_EQ(MainHeaderOf(out).frames, pictures);
        }
    }
}

// A Type-1 file that fills at any byte about the edges of its third frame's
// chunk (its id, its length word, its end): the file holds whole pictures
// only, their sound is the session's from the start, the headers count them
// and the engine's stop says the file could take no more.
TEST_F(SessionRender, ATypeOneFileCutShortHoldsWholeFramesWithTheirSound) {
    ZV_NEEDS_FFMPEG();
    entries({{0, 20}});
    constexpr std::uint64_t kHeaders = 2060, kPicture = 120008;
    constexpr std::uint64_t kThird = kHeaders + 2 * kPicture;
    constexpr std::size_t kPerFrame[] = {4 * 1601, 4 * 1602, 4 * 1601};
    for (const std::uint64_t edge : {kThird, kThird + 4, kThird + 8, kThird + kPicture}) {
        for (const std::int64_t off : {-1, 0, 1}) {
            const std::uint64_t room = edge + std::uint64_t(off);
            SCOPED_TRACE(room);
            const fs::path out = folder / "cut1.avi";
            Fed fed;
            ASSERT_NO_FATAL_FAILURE(RenderIntoRoom(1, out, room, fed));
            std::uint32_t pictures = 0;
            std::vector<std::uint8_t> sound;
            for (const AviChunk& ch : MoviChunks(out, nullptr)) {
                if (ch.id != "00dc") continue;
                ++pictures;
                ASSERT_EQ(ch.data.size(), 120000u);
                const std::vector<std::uint8_t> pcm = FrameSound(ch.data);
                sound.insert(sound.end(), pcm.begin(), pcm.end());
            }
            EXPECT_EQ(pictures, (room - kHeaders) / kPicture) << "every frame that fits";
            ASSERT_LE(pictures, 3u);
            std::size_t owed = 0;
            for (std::uint32_t i = 0; i < pictures; ++i) owed += kPerFrame[i];
            EXPECT_EQ(sound.size(), owed) << "each picture carries its own samples";
            ASSERT_LE(sound.size(), fed.bytes.size());
            EXPECT_TRUE(std::equal(sound.begin(), sound.end(), fed.bytes.begin()));
            EXPECT_TRUE(AviIsWhole(out));
            EXPECT_EQ(MainHeaderOf(out).frames, pictures);
        }
    }
}

// The picture a frame's DV holds, as its mean luma (DV black reads as 0).
double MeanLuma(const std::vector<std::uint8_t>& bgr0) {
    double sum = 0.0;
    for (std::size_t i = 0; i + 3 < bgr0.size(); i += 4) sum += 0.114 * bgr0[i] + 0.587 * bgr0[i + 1] + 0.299 * bgr0[i + 2];
    return bgr0.empty() ? 0.0 : sum / double(bgr0.size() / 4);
}

// The first render of a program run makes the black DV frame too: it must be
// ready before the render's frames fill the ring, or the first pictures (a
// 25 fps clip's first picture serves two 29.97 fps frames) go out black. The
// first render's pictures are the clip's, the same as a later render's.
TEST_F(SessionRender, TheFirstRenderOfARunCarriesTheClipsFirstPicture) {
    ZV_NEEDS_FFMPEG();
    const fs::path copy = folder / "clip25.avi";
    fs::copy_file(MediaFixturePath("avi"), copy, fs::copy_options::overwrite_existing);
    EntryDescription e;
    e.clip = clip(programPath(copy), 0, 49);
    e.start = 0;
    ASSERT_EQ(AddEntry(e, true, false, false), 0);
    // As at a program's start: no black frame of the output format yet.
    viewerSettings.dvOutputFormat = 2;
    ASSERT_EQ(BuildBlackDvFrame(), 0);
    viewerSettings.dvOutputFormat = 1;
    std::vector<std::vector<std::uint8_t>> pictures[2];
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        host.clear();
        const fs::path out = folder / ("first" + std::to_string(run) + ".avi");
        plat::queueDialogPath(out.string());
        ASSERT_EQ(StartSessionRender(2), 0);
        ASSERT_EQ(BeginSessionRender(0, 9610), 0);
        FeedSixFrames();
        StopSessionRenderIfArmed();
        for (const AviChunk& ch : MoviChunks(out, nullptr))
            if (ch.id == "00dc") pictures[run].push_back(ch.data);
        ASSERT_EQ(pictures[run].size(), 6u);
        int w = 0, h = 0, cw = 0, ch = 0;
        const double shown = MeanLuma(DecodeFrame(out.string(), 0, &w, &h));
        const double first = MeanLuma(DecodeFrame(MediaFixturePath("avi"), 0, &cw, &ch));
        EXPECT_NEAR(shown, first, 6.0) << "frame 0 holds the clip's first picture";
        EXPECT_TRUE(pictures[run][1] == pictures[run][0]) << "its first picture serves frame 1 too";
    }
    EXPECT_TRUE(pictures[0] == pictures[1]);
    EXPECT_EQ(warnings(), std::vector<std::string>{});
}

// A 20- or 24-bit session arms either type of render; the engine's start
// then refuses it with the bit-depth message, and its stop lets it go.
TEST_F(SessionRender, ADeeperSessionIsRefusedAtTheEnginesStartWithItsMessage) {
    ZV_NEEDS_FFMPEG();
    entries({{0, 10}});
    for (const std::int32_t bits : {20, 24}) {
        for (const std::int32_t type : {1, 2}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, type " << type);
            host.clear();
            bitsPerSample = bits;
            plat::queueDialogPath((folder / ("deep" + std::to_string(type) + ".avi")).string());
            ASSERT_EQ(StartSessionRender(type), 0);
            EXPECT_EQ(dvRenderArmed.load(), 1);
            host.block.cmdArg1 = 4;  // the engine's bytes per sample above 16 bits
            host.block.startRefused = 0;
            RunCommand(kFxEngineStart);
            EXPECT_EQ(host.block.startRefused, 1);
            RunCommand(kFxEngineStop);
            EXPECT_EQ(dvRenderArmed.load(), 0);
            EXPECT_EQ(warnings(), std::vector<std::string>{"Bit Resolution Must Be 16 Bits!"});
        }
    }
}

TEST_F(SessionRender, AnEmptyLayerOrACancelledFileArmsNothing) {
    EXPECT_EQ(StartSessionRender(1), 1);
    entries({{0, 10}});
    plat::queueDialogCancel();
    EXPECT_EQ(StartSessionRender(1), 1);
    EXPECT_EQ(dvRenderArmed.load(), 0);
    host.settle();
    EXPECT_TRUE(host.requestsOf(kRequestPrescan).empty());
}

// DV frames carry 32, 44.1 or 48 kHz: a Type-1 render at another rate is
// refused with its message, a Type-2 one (the audio beside the frames) runs.
TEST_F(SessionRender, ATypeOneRenderAtARateDvCannotCarryIsRefused) {
    ZV_NEEDS_FFMPEG();
    entries({{0, 10}});
    sampleRate = 96000;
    struct Case {
        std::int32_t type, result;
    };
    for (const Case& c : {Case{1, 1}, Case{2, 0}}) {
        SCOPED_TRACE(c.type);
        plat::queueDialogPath((folder / ("rate" + std::to_string(c.type) + ".avi")).string());
        EXPECT_EQ(StartSessionRender(c.type), c.result);
        EXPECT_EQ(dvRenderArmed.load(), 1 - c.result);
        StopSessionRenderIfArmed();
    }
    EXPECT_EQ(warnings(), std::vector<std::string>{"Trouble Building Render Graph!"});
}

}  // namespace
}  // namespace vmtest
