// Analog capture from the file-backed analog device, with the audio of a
// wave-in device that plays a numbered ramp: the file holds the device's
// pictures in order (exactly without a codec, as DV with one), its audio is
// one unbroken run of what wave-in recorded, a frame's audio beside each
// frame, and a writer that starts late picks the audio up again.
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

extern "C" {
#include <libswscale/swscale.h>
}

#include "platform/audio/audio_config.h"
#include "platform/dialogs/dialog_answers.h"
#include "platform/fs/file.h"
#include "platform/media/devices.h"
#include "platform/media/media_layer.h"
#include "tests/videomodule/avi_chunks.h"
#include "tests/videomodule/media_decode.h"
#include "tests/videomodule/module_fixture.h"
#include "videomodule/capture.h"
#include "videomodule/frame_display.h"
#include "videomodule/frame_rings.h"
#include "videomodule/module_startup.h"
#include "videomodule/viewer_prefs.h"
#include "tests/support/pumping.h"

namespace vmtest {
namespace {

using namespace ocellar;

constexpr int kWidth = 160, kHeight = 120, kDeviceFrames = 15;
// Three bytes a pixel make 480 bytes a row, already a multiple of four, so the rows need no
// padding.
constexpr std::size_t kRow = kWidth * 3;
// Twenty seconds are 882000 sample frames, too many for one 16-bit word, which is why the number
// is split over both channels.
constexpr std::uint32_t kRampFrames = 44100 * 20;

// Sample frame i of the ramp carries i: the left word its low half, the right its high.
void WriteRampWave(const fs::path& path) {
    std::vector<std::uint8_t> b;
    auto put32 = [&b](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
    };
    auto put16 = [&b](std::uint16_t v) {
        b.push_back(std::uint8_t(v));
        b.push_back(std::uint8_t(v >> 8));
    };
    auto tag = [&b](const char* t) { b.insert(b.end(), t, t + 4); };
    tag("RIFF");
    // The RIFF size leaves out its own 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for the
    // data chunk's header make the 36.
    put32(36 + kRampFrames * 4);
    tag("WAVE");
    tag("fmt ");
    // A 16-byte PCM format follows: two channels at 44100 Hz, 4 bytes a sample frame, 16 bits a
    // sample.
    put32(16);
    put16(1);
    put16(2);
    put32(44100);
    put32(44100 * 4);
    put16(4);
    put16(16);
    tag("data");
    put32(kRampFrames * 4);
    for (std::uint32_t i = 0; i < kRampFrames; ++i) {
        put16(std::uint16_t(i));
        put16(std::uint16_t(i >> 16));
    }
    // The stream is a temporary, so the file is flushed and closed when this statement ends,
    // before anything can open it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Undoes WriteRampWave's split and needs four readable bytes at p. Index 70000 is 65536 + 4464,
// stored as 70 11 01 00 in hex: left word 0x1170, right word 1.
std::uint32_t RampIndex(const std::uint8_t* p) { return std::uint32_t(p[0] | p[1] << 8) | std::uint32_t(p[2] | p[3] << 8) << 16; }

// Sets up one video device that replays a clip and one wave-in that plays the ramp, so a captured
// picture or sample can be traced to its place in the source. Tests run start, then record, which
// also stops the capture and joins the writer thread.
class AnalogCapture : public ModuleTables {
protected:
    // The device's pictures as bottom-up BGR rows, as its samples carry them.
    std::vector<std::vector<std::uint8_t>> pictures;
    void SetUp() override {
        ModuleTables::SetUp();
        MakeFrameRings();
        viewerSettings = ViewerSettings{};
        // At 30 frames a second and 44100 Hz a frame's share of audio is exactly 1470 sample
        // frames, the size ExpectUnbrokenRamp asks of each chunk.
        framesPerSecond.store(30.0);
        plat::startMediaLayer();
        const std::string clip = MediaFixturePath("analog");
        ASSERT_FALSE(clip.empty());
        for (int k = 0; k < kDeviceFrames; ++k) {
            int w = 0, h = 0;
            const std::vector<std::uint8_t> top = DecodeFrame(clip, k, &w, &h);
            ASSERT_EQ(w, kWidth);
            // The decoder gives top-down rows of four bytes a pixel. The copy flips them and drops
            // the fourth byte: the top row lands at 119 * 480 = 57120.
            std::vector<std::uint8_t> rows(kRow * kHeight);
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    std::memcpy(&rows[std::size_t(kHeight - 1 - y) * kRow + std::size_t(x) * 3],
                                &top[(std::size_t(y) * kWidth + std::size_t(x)) * 4], 3);
            pictures.push_back(std::move(rows));
        }
        fs::create_directories(folder / "audio");
        WriteRampWave(folder / "audio" / "in_01.wav");
        ASSERT_TRUE(plat::setAudioConfiguration("capture:" + (folder / "audio").string()));
        plat::clearExtraDevices();
        // The machine's own cameras are hidden, so the result does not depend on what is plugged
        // in.
        plat::setOwnDevicesHidden(plat::kCategoryVideoInput, true);
        plat::addExtraDevice(plat::kCategoryVideoInput,
                             {"An", [clip] { return plat::newFileCaptureDevice("analog", clip); }});
        viewerSettings.analogVideoName = "An";
        const std::vector<plat::DeviceMoniker> inputs = plat::enumerateDevices(plat::kCategoryAudioInput);
        ASSERT_FALSE(inputs.empty());
        // The wave-in device is chosen by whatever name the audio layer lists it under.
        viewerSettings.analogAudioName = inputs[0].friendlyName;
        plat::clearDialogAnswers();
        takeInPosition.store(-1);
        takeOutPosition.store(-1);
    }
    void TearDown() override {
        // The write limit goes first, so that a capture still running can finish its file. The
        // writer thread is joined before the rings it reads are freed, and a thread still joinable
        // when destroyed would end the program.
        plat::failWritesPast("", 0);
        if (analogCaptureActive.load() != 0) StopCapture();
        if (loop.joinable()) loop.join();
        plat::clearExtraDevices();
        plat::setAudioConfiguration("null");
        FreeFrameRings();
        ModuleTables::TearDown();
    }
    // The device picture a frame is, -1 when none.
    std::int32_t pictureOf(const std::vector<std::uint8_t>& f) const {
        // The match is exact, byte for byte, so it only suits captures without a codec.
        for (std::int32_t k = 0; k < kDeviceFrames; ++k)
            if (f == pictures[std::size_t(k)]) return k;
        return -1;
    }
    // The device picture nearest a DV frame scaled back to the device's size.
    std::int32_t nearestPicture(const std::vector<std::uint8_t>& bgr0, int w, int h) const {
        // DV changes both the size and the values of a picture, so no exact match is possible. The
        // frame is scaled down to 160 by 120 and compared with each picture by the sum of absolute
        // byte differences; the smallest sum wins, and on a tie the lower number.
        std::vector<std::uint8_t> small(kRow * kHeight);
        SwsContext* sws = sws_getContext(w, h, AV_PIX_FMT_BGR0, kWidth, kHeight, AV_PIX_FMT_BGR24, SWS_AREA, nullptr,
                                         nullptr, nullptr);
        const std::uint8_t* src[4] = {bgr0.data()};
        const int srcStride[4] = {w * 4};
        // Bottom-up, as the pictures are kept.
        std::uint8_t* dst[4] = {small.data() + kRow * (kHeight - 1)};
        // The negative stride makes the scaler start at the last row in memory and work backwards.
        const int dstStride[4] = {-int(kRow)};
        sws_scale(sws, src, srcStride, 0, h, dst, dstStride);
        sws_freeContext(sws);
        std::int32_t best = -1;
        std::uint64_t bestDiff = ~0ull;
        for (std::int32_t k = 0; k < kDeviceFrames; ++k) {
            std::uint64_t d = 0;
            for (std::size_t i = 0; i < small.size(); ++i) d += std::uint64_t(std::abs(int(small[i]) - int(pictures[std::size_t(k)][i])));
            if (d < bestDiff) bestDiff = d, best = k;
        }
        return best;
    }
    // The path is queued first because starting a capture asks for its file. With withLoop false
    // no writer runs, and the test must start loop itself. An earlier loop must be joined before
    // this, as assigning to a joinable thread ends the program.
    fs::path start(std::int32_t type, bool muted, const char* name, bool withLoop = true) {
        const fs::path out = folder / name;
        plat::queueDialogPath(out.string());
        EXPECT_EQ(StartAnalogCapture(type, muted), 0);
        if (withLoop) loop = std::thread(RunCaptureLoop);
        return out;
    }
    // Writes at least frames frames, pauses and stops; the frames written.
    std::uint32_t record(std::uint32_t frames) {
        // A capture starts paused, so this first toggle starts the writing and the second one
        // pauses it.
        ToggleCapturePause();
        EXPECT_TRUE(waitUntil([frames] { return framesWritten.load() >= frames; })) << framesWritten.load();
        ToggleCapturePause();
        // The count is read only once the loop reports the pause; before that another frame could
        // still be written. It may therefore be larger than frames.
        EXPECT_TRUE(waitUntil([] { return captureState.load() == kCapturePaused; }));
        const std::uint32_t written = framesWritten.load();
        StopCapture();
        if (loop.joinable()) loop.join();
        return written;
    }
    // Each chunk's audio is one frame's share at 30 fps, and all of it one unbroken run of the ramp.
    static void ExpectUnbrokenRamp(const std::vector<AviChunk>& audio, std::size_t frames) {
        ASSERT_EQ(audio.size(), frames);
        std::vector<std::uint8_t> all;
        for (const AviChunk& c : audio) {
            EXPECT_EQ(c.data.size(), 1470u * 4);
            all.insert(all.end(), c.data.begin(), c.data.end());
        }
        ASSERT_GE(all.size(), 8u);
        const std::uint32_t first = RampIndex(all.data());
        // The ramp starts at 0 when the device starts, so a first index above 0 shows that the
        // sound of the paused time was left out.
        EXPECT_GT(first, 0u) << "audio recorded while paused is not written";
        for (std::size_t i = 0; i + 4 <= all.size(); i += 4)
            if (RampIndex(&all[i]) != first + i / 4) {
                // Only the first break is reported, since one gap shifts every sample after it.
                ADD_FAILURE() << "sample frame " << i / 4 << " is " << RampIndex(&all[i]) << ", not " << first + i / 4;
                return;
            }
    }
    std::thread loop;
};

// Keeps the chunks in file order, which the order checks rely on.
std::vector<AviChunk> ChunksOf(const std::vector<AviChunk>& all, const std::string& id) {
    std::vector<AviChunk> out;
    for (const AviChunk& c : all)
        if (c.id == id) out.push_back(c);
    return out;
}

TEST_F(AnalogCapture, CustomCaptureHoldsTheDevicesPicturesExactlyAndTheWaveInAudioBesideThem) {
    ZV_NEEDS_FFMPEG();
    // With no codec named, the pictures are stored as the device gives them.
    viewerSettings.customVideoCodec.clear();
    const fs::path out = start(0, false, "custom.avi");
    ASSERT_EQ(analogCaptureActive.load(), 1);
    const std::uint32_t written = record(12);
    EXPECT_EQ(analogCaptureActive.load(), 0);
    std::vector<std::string> streams;
    const std::vector<AviChunk> chunks = MoviChunks(out, &streams);
    EXPECT_EQ(streams, (std::vector<std::string>{"vids", "auds"}));
    const std::vector<AviChunk> video = ChunksOf(chunks, "00dc");
    ASSERT_EQ(video.size(), written);
    // The device runs on while the capture is paused, so the file may begin at any picture. From
    // there they must follow one another and wrap after 15: 13, 14, 0, 1.
    const std::int32_t first = pictureOf(video[0].data);
    ASSERT_GE(first, 0);
    for (std::size_t i = 0; i < video.size(); ++i)
        EXPECT_EQ(pictureOf(video[i].data), (first + std::int32_t(i)) % kDeviceFrames) << i;
    ExpectUnbrokenRamp(ChunksOf(chunks, "01wb"), written);
    EXPECT_EQ(droppedFrames.load(), 0u);
}

TEST_F(AnalogCapture, DvCapturesEncodeTheDevicesPicturesInOrder) {
    ZV_NEEDS_FFMPEG();
    struct Case {
        std::int32_t type;
        const char* codec;  // for the custom capture
        std::int32_t customDvType;
        std::vector<std::string> streams;
    };
    // Type 1 keeps picture and sound in one interleaved stream, listed as iavs. Type 2 has a
    // separate video stream and, being muted here, no audio stream. The custom capture with a DV
    // codec and DV type 2 must give the same layout as type 2.
    const Case cases[] = {
        {1, "", 0, {"iavs"}},
        {2, "", 0, {"vids"}},
        {0, "DV Video Encoder", 2, {"vids"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        viewerSettings.customVideoCodec = c.codec;
        viewerSettings.customDvType = c.customDvType;
        const fs::path out = start(c.type, true, "dv.avi");
        const std::uint32_t written = record(8);
        std::vector<std::string> streams;
        const std::vector<AviChunk> chunks = MoviChunks(out, &streams);
        EXPECT_EQ(streams, c.streams);
        ASSERT_EQ(chunks.size(), written);
        std::int32_t first = -1;
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            // An NTSC DV frame of 720 by 480 has a fixed size of 120000 bytes, whatever the
            // picture.
            EXPECT_EQ(chunks[i].data.size(), 120000u);
            int w = 0, h = 0;
            const std::vector<std::uint8_t> frame = DecodeFrame(out.string(), int(i), &w, &h);
            ASSERT_EQ(w, 720);
            ASSERT_EQ(h, 480);
            const std::int32_t k = nearestPicture(frame, w, h);
            if (i == 0) first = k;
            EXPECT_EQ(k, (first + std::int32_t(i)) % kDeviceFrames) << i;
        }
        // The next case writes to the same name.
        fs::remove(out);
    }
}

TEST_F(AnalogCapture, AWriterStartedLateResynchronisesOnTheOldestAudioChunkAndGoesOn) {
    ZV_NEEDS_FFMPEG();
    const fs::path out = start(0, false, "late.avi", false);
    // The device fills the ring past its first chunks before the writer runs.
    ASSERT_TRUE(waitUntil([] {
        std::lock_guard hold(frameRingLock);
        // The serial is read under the ring's lock because the device is still adding frames.
        return grabRing.nextSerial >= 20;
    }));
    loop = std::thread(RunCaptureLoop);
    ASSERT_TRUE(waitUntil([] { return audioNextChunk.load() >= 20; }));
    EXPECT_GE(droppedFrames.load(), 4u);
    // The loss from the late start is noted here, so that the last check can tell it from any loss
    // during the recording.
    const std::uint32_t dropped = droppedFrames.load();
    const std::uint32_t written = record(10);
    const std::vector<AviChunk> chunks = MoviChunks(out, nullptr);
    EXPECT_EQ(ChunksOf(chunks, "00dc").size(), written);
    // The gap falls before the first written frame, so the audio in the file must still be one
    // run.
    ExpectUnbrokenRamp(ChunksOf(chunks, "01wb"), written);
    EXPECT_EQ(droppedFrames.load(), dropped) << "nothing is lost once the writer keeps up";
}

// A disk that fills while writing: the capture stops at the first frame the
// file cannot take and says so, it counts the pictures the file holds, and
// the file is a whole AVI of them.
TEST_F(AnalogCapture, AFileThatCanTakeNoMoreStopsTheCaptureAtItsLastWholeFrame) {
    ZV_NEEDS_FFMPEG();
    // The movi list starts at 2048 and its own header takes 12 bytes, so the first chunk lies at
    // 2060.
    constexpr std::uint64_t kHeaders = 2060;
    struct Case {
        std::int32_t type;
        bool muted;
        std::uint64_t frame;  // a picture's chunk and its audio's
    };
    // Without a codec a frame takes 8 + 57600 for the picture and 8 + 5880 for its audio, 63496
    // bytes in all. Half of that cannot hold a sixth picture, nor can half a DV frame.
    const Case cases[] = {
        {0, false, 8 + kRow * kHeight + 8 + 1470 * 4},
        {1, true, 8 + 120000},
        {2, true, 8 + 120000},
    };
    viewerSettings.customVideoCodec.clear();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Drops the previous case's warning, so that exactly one is expected each time.
        host.clear();
        const fs::path out = folder / "full.avi";
        // Room for the headers and five and a half frames.
        plat::failWritesPast(programPath(out), kHeaders + 5 * c.frame + c.frame / 2);
        start(c.type, c.muted, "full.avi");
        ToggleCapturePause();
        // Nobody calls StopCapture here: the failed write itself must end the capture.
        ASSERT_TRUE(waitUntil([] { return analogCaptureActive.load() == 0; })) << framesWritten.load();
        loop.join();
        plat::failWritesPast("", 0);
        EXPECT_EQ(warnings(), std::vector<std::string>{"Trouble Writing File!"});
        const std::vector<AviChunk> chunks = MoviChunks(out, nullptr);
        EXPECT_EQ(ChunksOf(chunks, "00dc").size(), 5u);
        EXPECT_EQ(framesWritten.load(), ChunksOf(chunks, "00dc").size());
        // The sizes in the headers must match the file's end exactly, so no part of the sixth
        // frame may remain.
        EXPECT_TRUE(AviIsWhole(out));
    }
}

TEST_F(AnalogCapture, AMissingDeviceStartsNothing) {
    ZV_NEEDS_FFMPEG();
    struct Case {
        const char* video;
        const char* audio;
    };
    // The first case keeps the audio device of SetUp and lacks only the video; the second finds
    // the video and lacks the audio.
    const Case cases[] = {{"None Such", nullptr}, {"An", "No Such Input"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.video);
        viewerSettings.analogVideoName = c.video;
        if (c.audio) viewerSettings.analogAudioName = c.audio;
        plat::queueDialogPath((folder / "none.avi").string());
        EXPECT_EQ(StartAnalogCapture(0, false), 1);
        // Warnings add up over the two cases, so only the latest is looked at.
        EXPECT_EQ(warnings().back(), "Trouble Building Capture Graph!");
        EXPECT_EQ(analogCaptureActive.load(), 0);
        EXPECT_EQ(captureRunning.load(), 0);
        EXPECT_EQ(grabbingEnabled.load(), 0);
    }
}

}  // namespace
}  // namespace vmtest
