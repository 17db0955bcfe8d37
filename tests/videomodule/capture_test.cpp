// FireWire capture from the file-backed DV device: the file holds the
// device's frames byte for byte and in order (a Type-2 file their sound as
// its audio stream), the controls write exactly what
// they promise, a take becomes a clip, and a device of the wrong format or a
// cancelled file choice leaves nothing running.
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/dialogs/dialog_answers.h"
#include "platform/fs/file.h"
#include "platform/media/devices.h"
#include "platform/media/media_layer.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"
#include "tests/videomodule/avi_chunks.h"
#include "tests/videomodule/dv_sound.h"
#include "tests/videomodule/media_decode.h"
#include "tests/videomodule/module_fixture.h"
#include "videomodule/capture.h"
#include "videomodule/file_graphs.h"
#include "videomodule/frame_display.h"
#include "videomodule/frame_rings.h"
#include "videomodule/module_startup.h"
#include "videomodule/video_module.h"
#include "videomodule/viewer.h"
#include "videomodule/viewer_prefs.h"
#include "tests/support/pumping.h"

namespace vmtest {
namespace {

using namespace ocellar;

class Capture : public ModuleTables {
protected:
    std::vector<std::uint8_t> device;  // the device file's frames
    void SetUp() override {
        ModuleTables::SetUp();
        MakeFrameRings();
        viewerSettings = ViewerSettings{};
        // The device's rate, so a take's clip is added without a question.
        framesPerSecond.store(29.97);
        entryStampRate = 29.97;
        plat::startMediaLayer();
        const std::string dv = MediaFixturePath("dv");
        ASSERT_FALSE(dv.empty());
        std::ifstream in(dv, std::ios::binary);
        device.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        plat::clearExtraDevices();
        plat::setOwnDevicesHidden(plat::kCategoryVideoInput, true);
        plat::addExtraDevice(plat::kCategoryVideoInput, {"Cam", [dv] { return plat::newFileCaptureDevice("dv", dv); }});
        viewerSettings.fireWireName = "Cam";
        viewerSettings.fireWireDevice = 1;
        plat::clearDialogAnswers();
        takeInPosition.store(-1);
        takeOutPosition.store(-1);
    }
    void TearDown() override {
        plat::failWritesPast("", 0);
        if (fireWireCaptureActive.load() != 0) StopCapture();
        if (loop.joinable()) loop.join();
        if (frameWindow != plat::kNoHandle) {
            plat::destroyWindow(frameWindow);
            frameWindow = plat::kNoHandle;
            for (const char* name : {"FX_PLUGIN_MSG", "FX_PLUGIN", "FX_VIDEO_DISPLAY"}) plat::unregisterClass(name, moduleInstance);
        }
        plat::clearExtraDevices();
        FreeFrameRings();
        ModuleTables::TearDown();
    }
    // The viewer frame, hidden, on the test thread as on the user-interface
    // thread: what the writer loop has to say goes to it.
    void makeViewerFrame() {
        RegisterViewerClasses();
        frameWindow = plat::createWindow(0, "FX_PLUGIN", "", plat::kStylePopup, 0, 0, 10, 10, plat::kNoHandle, 0,
                                         moduleInstance, nullptr);
        ASSERT_NE(frameWindow, plat::kNoHandle);
    }
    std::int32_t deviceFrames() const { return std::int32_t(device.size() / 120000); }
    // The device frame a captured frame is, -1 when none.
    std::int32_t deviceFrameOf(const std::vector<std::uint8_t>& f) const {
        if (f.size() != 120000) return -1;
        for (std::int32_t k = 0; k < deviceFrames(); ++k)
            if (std::memcmp(f.data(), device.data() + std::size_t(k) * 120000, 120000) == 0) return k;
        return -1;
    }
    fs::path start(std::int32_t type, bool muted, const char* name) {
        const fs::path out = folder / name;
        plat::queueDialogPath(out.string());
        EXPECT_EQ(StartFireWireCapture(type, muted), 0);
        loop = std::thread(RunCaptureLoop);
        return out;
    }
    void stop() {
        StopCapture();
        if (loop.joinable()) loop.join();
    }
    std::thread loop;
};

TEST_F(Capture, TypeOneAndTwoFilesHoldConsecutiveDeviceFramesByteForByte) {
    ZV_NEEDS_FFMPEG();
    struct Case {
        std::int32_t type;
        bool muted;
        std::vector<std::string> streams;
        std::string chunk;
    };
    const Case cases[] = {
        {1, false, {"iavs"}, "00dc"},
        {2, true, {"vids"}, "00dc"},
        {2, false, {"vids", "auds"}, "00dc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type * 10 + c.muted);
        const fs::path out = start(c.type, c.muted, "take.avi");
        ASSERT_EQ(fireWireCaptureActive.load(), 1);
        ToggleCapturePause();
        ASSERT_TRUE(waitUntil([] { return framesWritten.load() >= 8; })) << DvRingNextSerial() << " " << captureNextFrame.load() << " " << captureState.load();
        ToggleCapturePause();
        ASSERT_TRUE(waitUntil([] { return captureState.load() == kCapturePaused; }));
        const std::uint32_t written = framesWritten.load();
        stop();
        EXPECT_EQ(fireWireCaptureActive.load(), 0);
        std::vector<std::string> streams;
        const std::vector<AviChunk> chunks = MoviChunks(out, &streams);
        EXPECT_EQ(streams, c.streams);
        std::vector<AviChunk> frames;
        std::vector<std::uint8_t> sound, deviceSound;
        for (const AviChunk& ch : chunks) {
            if (ch.id == "01wb") sound.insert(sound.end(), ch.data.begin(), ch.data.end());
            else frames.push_back(ch);
        }
        ASSERT_EQ(frames.size(), written);
        const std::int32_t first = deviceFrameOf(frames[0].data);
        ASSERT_GE(first, 0);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].id, c.chunk);
            EXPECT_EQ(deviceFrameOf(frames[i].data), (first + std::int32_t(i)) % deviceFrames()) << i;
            const std::vector<std::uint8_t> pcm = FrameSound(frames[i].data);
            deviceSound.insert(deviceSound.end(), pcm.begin(), pcm.end());
        }
        // A Type-2 file's audio stream is the sound of its frames, sample for sample.
        if (c.streams.size() == 2) {
            EXPECT_FALSE(deviceSound.empty());
            EXPECT_TRUE(sound == deviceSound) << sound.size() << " " << deviceSound.size();
        }
        EXPECT_EQ(droppedFrames.load(), 0u);
        // The library reads the file as DV of the device's size.
        int w = 0, h = 0;
        EXPECT_FALSE(DecodeFrame(out.string(), 0, &w, &h).empty());
        EXPECT_EQ(w, 720);
        EXPECT_EQ(h, 480);
    }
}

// A disk that fills while writing: the capture stops at the first frame the
// file cannot take and says so, it counts the frames the file holds, and the
// file is a whole AVI of them, with its index where there was room for one.
// The writer loop hands the warning to the user-interface thread, which shows
// it when it next takes its messages.
TEST_F(Capture, AFileThatCanTakeNoMoreStopsTheCaptureAtItsLastWholeFrame) {
    ZV_NEEDS_FFMPEG();
    makeViewerFrame();
    constexpr std::uint64_t kHeaders = 2060, kPicture = 120008, kWithSound = kPicture + 4 * 1602 + 8;
    struct Case {
        std::int32_t type;
        bool muted;
        std::uint64_t room;  // past five frames
        std::uint64_t frame;
        bool indexed;
    };
    const Case cases[] = {
        {1, false, 60000, kPicture, true},
        {1, false, 50, kPicture, false},
        {2, true, 60000, kPicture, true},
        {2, false, 60000, kWithSound, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " muted " << c.muted << " room " << c.room);
        host.clear();
        const fs::path out = folder / "full.avi";
        plat::failWritesPast(programPath(out), kHeaders + 5 * c.frame + c.room);
        start(c.type, c.muted, "full.avi");
        ToggleCapturePause();
        ASSERT_TRUE(waitUntil([] { return fireWireCaptureActive.load() == 0; })) << framesWritten.load();
        loop.join();
        plat::failWritesPast("", 0);
        EXPECT_EQ(warnings(), std::vector<std::string>{}) << "the writer loop shows nothing itself";
        EXPECT_TRUE(pumpUntil([this] { return !warnings().empty(); }));
        plat::pumpUntilIdle();
        EXPECT_EQ(warnings(), std::vector<std::string>{"Trouble Writing File!"});
        EXPECT_EQ(captureState.load(), kCaptureStopping);
        std::uint32_t pictures = 0;
        for (const AviChunk& ch : MoviChunks(out, nullptr)) pictures += ch.id == "00dc";
        EXPECT_EQ(pictures, 5u);
        EXPECT_EQ(framesWritten.load(), pictures);
        EXPECT_TRUE(AviIsWhole(out));
        std::ifstream in(out, std::ios::binary);
        std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(b.size(), 48u);
        EXPECT_EQ((Le32(&b[44]) & 0x10) != 0, c.indexed);
        int w = 0, h = 0;
        EXPECT_FALSE(DecodeFrame(out.string(), int(pictures) - 1, &w, &h).empty());
    }
}

// A disk that fills just as the capture is stopped: the index finds no
// room. The stop says so, and the file stays as it was, a whole AVI of every
// frame written that reads without an index.
TEST_F(Capture, AnIndexWithNoRoomAtStopIsReportedAndTheFileKept) {
    ZV_NEEDS_FFMPEG();
    struct Case {
        std::int32_t type;
        bool muted;
    };
    for (const Case& c : {Case{1, false}, Case{2, false}, Case{2, true}}) {
        SCOPED_TRACE(c.type * 10 + c.muted);
        host.clear();
        const fs::path out = start(c.type, c.muted, "stopped.avi");
        ToggleCapturePause();
        ASSERT_TRUE(waitUntil([] { return framesWritten.load() >= 3; }));
        ToggleCapturePause();
        ASSERT_TRUE(waitUntil([] { return captureState.load() == kCapturePaused; }));
        const std::uintmax_t size = fs::file_size(out);
        plat::failWritesPast(programPath(out), size);
        stop();
        plat::failWritesPast("", 0);
        EXPECT_EQ(warnings(), std::vector<std::string>{"Trouble Writing File!"});
        EXPECT_EQ(fs::file_size(out), size);
        const std::uint32_t pictures = ChunkCount(out, "00dc");
        EXPECT_EQ(pictures, framesWritten.load());
        EXPECT_TRUE(AviIsWhole(out));
        EXPECT_FALSE(MainHeaderOf(out).indexed) << "no index is claimed";
        EXPECT_EQ(MainHeaderOf(out).frames, pictures) << "the headers count every frame";
        int w = 0, h = 0;
        EXPECT_FALSE(DecodeFrame(out.string(), int(pictures) - 1, &w, &h).empty());
    }
}

TEST_F(Capture, TheSpaceBarWritesOneFrameWhilePausedAndNothingWhileWriting) {
    ZV_NEEDS_FFMPEG();
    start(2, true, "space.avi");
    CaptureOneFrame();
    EXPECT_EQ(captureState.load(), kCaptureWriting);
    ASSERT_TRUE(waitUntil([] { return captureState.load() == kCapturePaused; }));
    EXPECT_EQ(framesWritten.load(), 1u);
    ToggleCapturePause();
    const std::uint32_t stopBefore = captureStopFrame.load();
    CaptureOneFrame();
    EXPECT_EQ(captureStopFrame.load(), stopBefore);
    EXPECT_EQ(captureStopFrame.load(), kNoStopFrame);
    EXPECT_EQ(captureState.load(), kCaptureWriting);
    stop();
}

TEST_F(Capture, ATakeStartedWithTwelveFramesWrittenBecomesAClipFromNineteen) {
    ZV_NEEDS_FFMPEG();
    // Without a capture a take's end only records its position.
    EXPECT_EQ(TakeEnd(40), 40);
    EXPECT_EQ(takeOutPosition.load(), 40);
    EXPECT_EQ(captureStopFrame.load(), kNoStopFrame);
    takeOutPosition.store(-1);

    const fs::path out = start(2, true, "takes.avi");
    while (framesWritten.load() < 12) {
        CaptureOneFrame();
        ASSERT_TRUE(waitUntil([] { return captureState.load() == kCapturePaused; }));
    }
    ASSERT_EQ(framesWritten.load(), 12u);
    TakeStart(100);
    EXPECT_EQ(takeStartFrame.load(), 19u);
    EXPECT_EQ(captureState.load(), kCaptureWriting);
    ASSERT_TRUE(waitUntil([] { return framesWritten.load() >= 20; }));
    TakeEnd(105);
    EXPECT_EQ(captureStopFrame.load(), 24u);
    ASSERT_TRUE(waitUntil([] { return fireWireCaptureActive.load() == 0; }));
    loop.join();
    EXPECT_GE(MoviChunks(out, nullptr).size(), 25u);
    ModuleHold hold(moduleLock);
    ASSERT_EQ(clipTable.size() > 0 ? 1 : 0, 1);
    const VideoClipRecord& clip = clipTable[0];
    EXPECT_EQ(warnings(), std::vector<std::string>{});
    EXPECT_EQ(clip.inFrame, 19);
    EXPECT_EQ(clip.outFrame, 24);
    ASSERT_EQ(seqCount(), 1);
    EXPECT_EQ(seqTable()[0].start, 100);
    EXPECT_EQ(takeInPosition.load(), -1);
    EXPECT_EQ(takeOutPosition.load(), -1);
}

// With a viewer frame the writer loop ends the take and hands its clip over:
// the clip, and the requests that tell the host of it, come when the
// user-interface thread takes its messages, never from the writer loop
// through the call block the two threads share.
TEST_F(Capture, ATakesClipIsAddedByTheUserInterfaceThread) {
    ZV_NEEDS_FFMPEG();
    makeViewerFrame();
    start(2, true, "handed.avi");
    host.clear();
    TakeStart(100);
    EXPECT_EQ(takeStartFrame.load(), 7u);
    ASSERT_TRUE(waitUntil([] { return framesWritten.load() >= 8; }));
    TakeEnd(103);
    ASSERT_TRUE(waitUntil([] { return fireWireCaptureActive.load() == 0; }));
    loop.join();
    EXPECT_EQ(takeInPosition.load(), -1);
    EXPECT_EQ(takeOutPosition.load(), -1);
    const auto clips = [] {
        ModuleHold hold(moduleLock);
        return clipCount;
    };
    EXPECT_EQ(clips(), 0) << "the writer loop adds nothing itself";
    host.settle();
    EXPECT_EQ(host.requests().size(), 0u) << "nor asks the host anything";
    EXPECT_TRUE(pumpUntil([&] { return clips() == 1; }));
    plat::pumpUntilIdle();
    host.settle();
    ModuleHold hold(moduleLock);
    EXPECT_EQ(clipTable[0].inFrame, 7);
    EXPECT_EQ(clipTable[0].outFrame, 10);
    ASSERT_EQ(seqCount(), 1);
    EXPECT_EQ(seqTable()[0].start, 100);
    EXPECT_FALSE(host.requestsOf(kRequestModified).empty());
    const std::vector<Request> located = host.requestsOf(kRequestLocateFrame);
    ASSERT_EQ(located.size(), 1u);
    EXPECT_EQ(located[0].value, 100);
    EXPECT_EQ(warnings(), std::vector<std::string>{});
}

// A capture switches the outputs off for its graph and a take that ends on
// the writer loop hands them back: only the user-interface thread turns
// them on again, with the take's clip, never the writer loop.
TEST_F(Capture, ATakesEndTurnsTheOutputsBackOnFromTheUserInterfaceThread) {
    ZV_NEEDS_FFMPEG();
    makeViewerFrame();
    sampleRate = 48000;  // a DV rate: the FireWire output asks nothing
    ASSERT_EQ(CreatePrimarySurface(hostWindow, plat::kNoHandle), 0);
    struct Case {
        const char* what;
        std::int32_t (*toggle)();
        std::atomic<std::int32_t>& on;
    };
    const Case cases[] = {
        {"FireWire output", ToggleFireWireRender, fireWireOutputOn},
        {"overlay output", ToggleOverlayRender, overlayOutputOn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.toggle(), 0);
        ASSERT_EQ(c.on.load(), 1);
        start(2, true, (std::string(c.what) + ".avi").c_str());
        EXPECT_EQ(c.on.load(), 0) << "off while the capture runs";
        TakeStart(100);
        ASSERT_TRUE(waitUntil([] { return framesWritten.load() >= 8; }));
        TakeEnd(103);
        ASSERT_TRUE(waitUntil([] { return fireWireCaptureActive.load() == 0; }));
        loop.join();
        EXPECT_EQ(c.on.load(), 0) << "the writer loop turns nothing on";
        EXPECT_TRUE(pumpUntil([&] { return c.on.load() == 1; }));
        EXPECT_EQ(warnings(), std::vector<std::string>{});
        c.toggle();
        EXPECT_EQ(c.on.load(), 0);
    }
}

TEST_F(Capture, AWrongFormatDeviceOrACancelledFileStartsNothing) {
    ZV_NEEDS_FFMPEG();
    plat::queueDialogCancel();
    EXPECT_EQ(StartFireWireCapture(1, false), 1);
    EXPECT_EQ(warnings(), std::vector<std::string>{});
    EXPECT_EQ(fireWireCaptureActive.load(), 0);

    viewerSettings.dvOutputFormat = 2;
    plat::queueDialogPath((folder / "pal.avi").string());
    EXPECT_EQ(StartFireWireCapture(1, false), 1);
    EXPECT_EQ(warnings(), (std::vector<std::string>{"The FireWire Device Output Format Does Not Match Your Selected Format!",
                                                    "Trouble Building Capture Graph!"}));
    EXPECT_EQ(fireWireCaptureActive.load(), 0);
    EXPECT_EQ(captureRunning.load(), 0);
    EXPECT_EQ(grabbingEnabled.load(), 0);
}

}  // namespace
}  // namespace vmtest
