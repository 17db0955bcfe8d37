// Layback to the file-backed FireWire device: a Type-2 DV file is cued, and
// once played the device has received exactly the file's frames, with the
// file's audio stream written into them; a file
// without DV video is refused with the layback message.
#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/media/devices.h"
#include "platform/media/media_layer.h"
#include "tests/videomodule/avi_chunks.h"
#include "tests/videomodule/dv_sound.h"
#include "tests/videomodule/module_fixture.h"
#include "videomodule/layback.h"
#include "videomodule/viewer_prefs.h"

namespace vmtest {
namespace {

using namespace ocellar;

class Layback : public ModuleTables {
protected:
    std::string deck;  // the device's own file
    void SetUp() override {
        ModuleTables::SetUp();
        viewerSettings = ViewerSettings{};
        plat::startMediaLayer();
        deck = MediaFixturePath("dv");
        ASSERT_FALSE(deck.empty());
        plat::clearExtraDevices();
        plat::clearFileDeviceReceivedFrames();
        plat::setOwnDevicesHidden(plat::kCategoryVideoInput, true);
        const std::string d = deck;
        plat::addExtraDevice(plat::kCategoryVideoInput, {"Deck", [d] { return plat::newFileCaptureDevice("dv", d); }});
        viewerSettings.fireWireName = "Deck";
        viewerSettings.fireWireDevice = 1;
    }
    void TearDown() override {
        StopLayback();
        plat::clearExtraDevices();
        ModuleTables::TearDown();
    }
};

TEST_F(Layback, APlayedTypeTwoFileReachesTheDeviceFrameForFrame) {
    ZV_NEEDS_FFMPEG();
    const std::string file = MediaFixturePath("dvavi");
    ASSERT_EQ(StartLayback(programPath(file)), 0);
    EXPECT_EQ(laybackActive.load(), 1);
    EXPECT_EQ(laybackPlaying.load(), 0);
    // Cued: nothing goes out until Play.
    EXPECT_TRUE(plat::fileDeviceReceivedFrames(deck).empty());
    ToggleLaybackPause();
    EXPECT_EQ(laybackPlaying.load(), 1);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!LaybackSent() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(LaybackSent());
    StopLayback();
    EXPECT_EQ(laybackActive.load(), 0);
    std::vector<std::vector<std::uint8_t>> frames;
    std::vector<std::uint8_t> fileSound, sent;
    for (const AviChunk& c : MoviChunks(file, nullptr)) {
        if (c.id == "00dc") frames.push_back(c.data);
        if (c.id == "01wb") fileSound.insert(fileSound.end(), c.data.begin(), c.data.end());
    }
    ASSERT_FALSE(frames.empty());
    ASSERT_FALSE(fileSound.empty());
    // The pictures go out as they are, with the file's audio stream written into the frames.
    const std::vector<std::vector<std::uint8_t>> received = plat::fileDeviceReceivedFrames(deck);
    ASSERT_EQ(received.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_TRUE(WithoutSound(received[i]) == WithoutSound(frames[i])) << i;
        const std::vector<std::uint8_t> pcm = FrameSound(received[i]);
        EXPECT_GE(pcm.size(), 4u * 1580) << i;
        sent.insert(sent.end(), pcm.begin(), pcm.end());
    }
    // The frames hold more samples than the file (30 frames of 1601.6): the rest is silence.
    ASSERT_GE(sent.size(), fileSound.size());
    EXPECT_TRUE(std::equal(fileSound.begin(), fileSound.end(), sent.begin()));
    EXPECT_TRUE(std::all_of(sent.begin() + std::ptrdiff_t(fileSound.size()), sent.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST_F(Layback, AFileWithoutDvVideoIsRefused) {
    ZV_NEEDS_FFMPEG();
    EXPECT_EQ(StartLayback(programPath(MediaFixturePath("avi"))), 1);
    EXPECT_EQ(warnings(), std::vector<std::string>{
                              "Trouble Building LayBack Graph!\n(FileType Must Be A DV Type-1 Or DV Type-2 Avi Format)"});
    EXPECT_EQ(laybackActive.load(), 0);
}

}  // namespace
}  // namespace vmtest
