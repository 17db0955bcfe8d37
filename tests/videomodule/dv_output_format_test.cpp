// The DV output format: the black frame is a real DV frame of the chosen
// format that decodes to black, PAL kept whole, and a switch of format makes
// it again.
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/media/media_layer.h"
#include "tests/videomodule/media_decode.h"
#include "tests/videomodule/module_fixture.h"
#include "videomodule/frame_rings.h"
#include "videomodule/media_files.h"
#include "videomodule/module_startup.h"
#include "videomodule/viewer_prefs.h"

namespace vmtest {
namespace {

using namespace ocellar;

class DvOutputFormat : public ModuleTables {
protected:
    void SetUp() override {
        ModuleTables::SetUp();
        for (FrameRing* ring : {&dvRing, &grabRing})
            for (auto& slot : ring->slots) slot.reset(new std::uint8_t[kRingSlotBytes]);
        blackFrame.reset(new std::uint8_t[kBlackFrameBytes]());
        viewerSettings = ViewerSettings{};
        plat::startMediaLayer();
    }
    void TearDown() override {
        for (FrameRing* ring : {&dvRing, &grabRing})
            for (auto& slot : ring->slots) slot.reset();
        blackFrame.reset();
        ModuleTables::TearDown();
    }
    // The black frame's first bytes as a DV file, decoded; its size.
    std::vector<std::uint8_t> decodeBlack(std::size_t bytes, int* w, int* h) {
        const fs::path p = folder / "black.dv";
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(blackFrame.get()), std::streamsize(bytes));
        return DecodeFrame(p.string(), 0, w, h);
    }
};

TEST_F(DvOutputFormat, TheBlackFrameIsADvFrameOfTheFormatThatDecodesToBlack) {
    struct Case {
        std::int32_t format;
        std::size_t bytes;
        int width, height;
    };
    for (const Case& c : {Case{1, 120000, 720, 480}, Case{2, 144000, 720, 576}}) {
        SCOPED_TRACE(c.format);
        viewerSettings.dvOutputFormat = c.format;
        std::memset(blackFrame.get(), 0x55, kBlackFrameBytes);
        ASSERT_EQ(BuildBlackDvFrame(), 0);
        int w = 0, h = 0;
        const std::vector<std::uint8_t> pixels = decodeBlack(c.bytes, &w, &h);
        ASSERT_FALSE(pixels.empty());
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        std::int32_t bright = 0;
        for (std::size_t i = 0; i < pixels.size(); i += 4)
            bright += pixels[i] > 8 || pixels[i + 1] > 8 || pixels[i + 2] > 8;
        EXPECT_EQ(bright, 0);
        // Nothing of the old content is left in the frame's bytes.
        EXPECT_NE(blackFrame[c.bytes - 1], 0x55);
    }
    // A switch of format makes the frame again; the same format does nothing.
    std::memset(blackFrame.get(), 0, kBlackFrameBytes);
    SetDvOutputFormat(2);
    EXPECT_EQ(blackFrame[0], 0);
    SetDvOutputFormat(1);
    int w = 0, h = 0;
    decodeBlack(120000, &w, &h);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(viewerSettings.dvOutputFormat, 1);
}

}  // namespace
}  // namespace vmtest
