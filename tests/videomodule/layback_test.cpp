// Layback to the file-backed FireWire device: a Type-2 DV file is cued, and
// once played the device has received exactly the file's frames; a file
// without DV video is refused with the layback message.
#include <chrono>
#include <thread>

#include "platform/media/devices.h"
#include "platform/media/media_layer.h"
#include "tests/videomodule/avi_chunks.h"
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
    for (const AviChunk& c : MoviChunks(file, nullptr))
        if (c.id == "00dc") frames.push_back(c.data);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(plat::fileDeviceReceivedFrames(deck), frames);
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
