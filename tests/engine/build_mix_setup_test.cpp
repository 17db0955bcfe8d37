// The Build Mix setup window's fields, clicked inside its own loop: the
// popups (whose ids overlap), the modes and the format the
// files then get.
#include "tests/engine/build_mix_fixture.h"

namespace {

using namespace bmtest;

class BuildMixSetup : public BuildMixTest {
protected:
    void SetUp() override {
        BuildMixTest::SetUp();
        std::vector<Frame16> f(2000, Frame16{300, -300});
        writeWav("src.wav", f, 44100);
        entry(0, region("src.wav", 0, 2000), 0, 2000);
    }
};

// 18012 is both "192000" and "20 Bits Packed": the bits popup's answer
// changes the bits only.
TEST_F(BuildMixSetup, TwentyBitsUnpackedMonoMakesFormatTen) {
    InsideLoop inside;
    inside.then([] {
        plat::queuePopupChoice(18012);
        clickField(kBmFieldBits);
        EXPECT_EQ(buildMixSetup.bits, 20);
        EXPECT_EQ(buildMixSetup.packing, 2);
        EXPECT_EQ(buildMixSetup.rate, 44100);
        plat::queuePopupChoice(18013);
        clickField(kBmFieldBits);
        EXPECT_EQ(buildMixSetup.packing, 3);
        clickField(kBmFieldBaseMode);  // every pair to Mono
        pressOk();
    });
    BuildMix(-1, -1);
    SoundFileInfo info{};
    info.handle = plat::createFile(program("Take_Mix.wav"), plat::kGenericRead, plat::kShareRead, plat::kOpenExisting, 0);
    ASSERT_NE(info.handle, plat::kInvalidFile);
    ReadSoundFileHeader(&info);
    plat::closeHandle(info.handle);
    EXPECT_EQ(info.formatCode, 10);
    EXPECT_EQ(info.blockAlign, 4u);
}

TEST_F(BuildMixSetup, ModesCycleStereoMonoNone) {
    InsideLoop inside;
    inside.then([] {
        std::vector<std::int32_t> seen;
        for (int i = 0; i < 3; ++i) {
            clickField(kBmFieldDeviceName + 1);
            seen.push_back(buildMixSetup.modes[0]);
        }
        EXPECT_EQ(seen, (std::vector<std::int32_t>{kBuildMixMono, kBuildMixNone, kBuildMixStereo}));
        plat::testing::pressKey(plat::kVkEscape);
    });
    BuildMix(-1, -1);
}

TEST_F(BuildMixSetup, DamagedRateAndBitsOpenAsTheSessions) {
    buildMixRate = 1000;
    buildMixBits = 8;
    InsideLoop inside;
    inside.then([] {
        EXPECT_EQ(buildMixSetup.rate, 44100);
        EXPECT_EQ(buildMixSetup.bits, 16);
        plat::testing::pressKey(plat::kVkEscape);
    });
    BuildMix(-1, -1);
}

TEST_F(BuildMixSetup, AMismatchedFileIsLeftAsItWas) {
    struct Case {
        std::int32_t bits, rate;
        const char* text;
    };
    for (const Case c : {Case{24, 44100, "File Type Mismatch!"}, Case{16, 48000, "File Rate Mismatch!"}}) {
        writeWav("Take_Mix.wav", std::vector<Frame16>(500, Frame16{7, 7}), 44100);
        const std::vector<std::uint8_t> before = readBytes(host("Take_Mix.wav"));
        buildMixBits = c.bits;
        buildMixRate = c.rate;
        plat::queueMessageBoxButton(kAnswerNo);  // append
        messageTexts();
        InsideLoop inside;
        inside.then(pressOk);
        BuildMix(-1, -1);
        const std::vector<std::string> texts = messageTexts();
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back(), c.text);
        EXPECT_EQ(readBytes(host("Take_Mix.wav")), before) << c.text;
    }
}

}  // namespace
