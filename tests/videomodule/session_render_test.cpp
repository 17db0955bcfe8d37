// The session render to DV: each video frame goes out with the samples of
// its stretch of the mix (1601 and 1602 at 29.97 fps and 48000 Hz), the file
// holds exactly the audio the host fed, and the render lets go of everything
// at the engine's stop.
#include <cstring>
#include <vector>

#include "platform/dialogs/dialog_answers.h"
#include "platform/media/media_layer.h"
#include "tests/videomodule/avi_chunks.h"
#include "tests/videomodule/media_decode.h"
#include "tests/videomodule/module_fixture.h"
#include "videomodule/frame_rings.h"
#include "videomodule/module_startup.h"
#include "videomodule/session_render.h"
#include "videomodule/viewer_prefs.h"

namespace vmtest {
namespace {

using namespace ocellar;

class SessionRender : public ModuleTables {
protected:
    void SetUp() override {
        ModuleTables::SetUp();
        MakeFrameRings();
        blackFrame.reset(new std::uint8_t[kBlackFrameBytes]());
        viewerSettings = ViewerSettings{};
        viewerPrefs.dvDecoderResolution = 1000;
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
        StopSessionRenderIfArmed();
        FreeFrameRings();
        blackFrame.reset();
        ModuleTables::TearDown();
    }
};

TEST_F(SessionRender, EachFrameCarriesItsSamplesAndTheFileHoldsExactlyTheAudioFed) {
    ZV_NEEDS_FFMPEG();
    entries({{0, 20}});
    const fs::path out = folder / "render.avi";
    plat::queueDialogPath(out.string());
    ASSERT_EQ(StartSessionRender(2), 0);
    EXPECT_EQ(dvRenderArmed.load(), 1);
    host.settle();
    EXPECT_EQ(host.requestsOf(kRequestPrescan).size(), 1u);
    // Six frames of session: 9610 samples.
    ASSERT_EQ(BeginSessionRender(0, 9610), 0);
    EXPECT_EQ(render.lastFrame, 6);

    std::vector<std::uint8_t> fed;
    std::vector<std::uint8_t> buffer(4096);
    std::uint32_t n = 0;
    for (int call = 0; call < 40 && render.currentFrame < render.lastFrame; ++call) {
        for (std::size_t i = 0; i < buffer.size(); i += 2, ++n) {
            buffer[i] = std::uint8_t(n);
            buffer[i + 1] = std::uint8_t(n >> 8);
        }
        host.block.bufferBytes = std::int32_t(buffer.size());
        fed.insert(fed.end(), buffer.begin(), buffer.end());
        const std::int32_t left = RenderAudioBuffer(buffer.data());
        // Never more than one frame's audio is kept.
        EXPECT_LT(left, 4 * 1602);
    }
    EXPECT_EQ(render.currentFrame, 6);
    StopSessionRenderIfArmed();
    EXPECT_EQ(dvRenderArmed.load(), 0);

    std::vector<std::string> streams;
    const std::vector<AviChunk> chunks = MoviChunks(out, &streams);
    EXPECT_EQ(streams, (std::vector<std::string>{"vids", "auds"}));
    std::vector<std::int32_t> samples;
    std::vector<std::uint8_t> audio;
    std::int32_t frames = 0;
    for (const AviChunk& c : chunks) {
        if (c.id == "00dc") {
            ++frames;
            EXPECT_EQ(c.data.size(), 120000u);
        } else if (c.id == "01wb") {
            samples.push_back(std::int32_t(c.data.size() / 4));
            audio.insert(audio.end(), c.data.begin(), c.data.end());
        }
    }
    EXPECT_EQ(frames, 6);
    ASSERT_GE(samples.size(), 6u);
    EXPECT_EQ(std::vector<std::int32_t>(samples.begin(), samples.begin() + 6),
              (std::vector<std::int32_t>{1601, 1602, 1601, 1602, 1602, 1601}));
    EXPECT_EQ(audio, fed);
    int w = 0, h = 0;
    EXPECT_FALSE(DecodeFrame(out.string(), 0, &w, &h).empty());
    EXPECT_EQ(h, 480);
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

}  // namespace
}  // namespace vmtest
