// The Build Mix setup window's fields, clicked inside its own loop: the
// popups (whose ids overlap), the modes and the format the
// files then get.
#include "tests/engine/build_mix_fixture.h"

#include <algorithm>

#include "app/program_folders.h"
#include "app/program_resources.h"


namespace {

using namespace bmtest;

// Adds the least a mix needs: 2000 frames of a constant 300 and -300 on track 0, at the session's
// own rate.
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
    // The steps are queued before BuildMix is called, since that call does not return until the
    // setup window has closed.
    InsideLoop inside;
    inside.then([] {
        // The choice is queued ahead of the click, because the popup opens and is answered inside
        // it.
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
    // One mono sample of 20 bits fills a container of 4 bytes.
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
        // The pair starts as stereo, so the first click gives mono and the third comes back to
        // stereo.
        EXPECT_EQ(seen, (std::vector<std::int32_t>{kBuildMixMono, kBuildMixNone, kBuildMixStereo}));
        plat::testing::pressKey(plat::kVkEscape);
    });
    BuildMix(-1, -1);
}

TEST_F(BuildMixSetup, DamagedRateAndBitsOpenAsTheSessions) {
    // Neither value is one the setup can offer, so the window falls back to the 44100 and 16 that
    // the fixture gave the session.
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
        // The file is written anew for each case as 16 bits at 44100. The first case then differs
        // from it only in bits and the second only in rate, so each reaches its own message.
        writeWav("Take_Mix.wav", std::vector<Frame16>(500, Frame16{7, 7}), 44100);
        const std::vector<std::uint8_t> before = readBytes(host("Take_Mix.wav"));
        buildMixBits = c.bits;
        buildMixRate = c.rate;
        plat::queueMessageBoxButton(kAnswerNo);  // append
        // Clears messages from before, so the last text below belongs to this mix.
        messageTexts();
        InsideLoop inside;
        inside.then(pressOk);
        BuildMix(-1, -1);
        const std::vector<std::string> texts = messageTexts();
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back(), c.text);
        // The whole file is compared, so a changed header would be noticed as well as added
        // samples.
        EXPECT_EQ(readBytes(host("Take_Mix.wav")), before) << c.text;
    }
}

TEST_F(BuildMixSetup, CustomRateIsHeldInsideItsRange) {
    struct Case {
        const char* typed;
        // The rate after the limits are applied: 1000 is raised to 3000, 500000 is lowered to
        // 400000, and 50000 is kept.
        std::int32_t rate;
    } cases[] = {{"1000", 3000}, {"500000", 400000}, {"50000", 50000}};
    for (const Case& c : cases) {
        InsideLoop inside;
        inside.then([&] {
            // The number that chose a packing in the bits popup opens the prompt for a custom rate
            // here.
            plat::queuePopupChoice(18013);
            // This click returns only after the prompt has closed. The second step, which types
            // the number, runs while this one is still waiting, so the rate can be checked on the
            // next line.
            clickField(kBmFieldRate);
            EXPECT_EQ(buildMixSetup.rate, c.rate) << c.typed;
            clickField(kBmFieldCancel);
        });
        // Typed once the prompt is up, inside its own loop.
        inside.then(
            [&] {
                plat::testing::typeText(c.typed);
                plat::testing::pressKey(plat::kVkReturn);
            },
            [] { return promptHwnd != 0; });
        BuildMix(-1, -1);
        // A step left over would mean that the prompt never came up and nothing was typed.
        EXPECT_EQ(inside.pending(), 0u);
    }
}

// Shift on a name field brings back its default instead of asking.
TEST_F(BuildMixSetup, ShiftRestoresTheDefaultNames) {
    std::snprintf(buildMixBaseName, sizeof buildMixBaseName, "%s", program("Elsewhere").c_str());
    std::snprintf(buildMixPath[0], sizeof buildMixPath[0], "%s", program("Kept.wav").c_str());
    // Worked out from the session path, which neither of the two names set above affects.
    const std::string byDefault = program("Take_Mix.wav");
    InsideLoop inside;
    inside.then([&] {
        EXPECT_STREQ(buildMixSetup.paths[0], program("Kept.wav").c_str());
        // Shift stays down for both clicks. The first takes the pair's name from the base, giving
        // Elsewhere.wav. The second empties the base, and the pair's name then follows the
        // session.
        plat::testing::keyDown(plat::kVkShift);
        clickField(kBmFieldDeviceName);
        EXPECT_STREQ(buildMixSetup.paths[0], program("Elsewhere.wav").c_str());
        clickField(kBmFieldBaseName);
        plat::testing::keyUp(plat::kVkShift);
        EXPECT_STREQ(buildMixSetup.baseName, "");
        EXPECT_STREQ(buildMixSetup.paths[0], byDefault.c_str());
        plat::testing::pressKey(plat::kVkEscape);
    });
    // Empties the queue, so the loop after the mix can tell that neither click asked for a file
    // name.
    plat::takeDialogRequests();
    BuildMix(-1, -1);
    for (const plat::DialogRequest& r : plat::takeDialogRequests()) EXPECT_NE(r.kind, plat::DialogKind::Save);
    EXPECT_STREQ(buildMixBaseName, program("Elsewhere").c_str());  // Esc commits nothing
}

// An untitled session's mix never hangs on the current folder, which any
// Save dialog moves.
TEST_F(BuildMixSetup, TheDefaultBaseIsAFullPathForAnUntitledSessionToo) {
    struct Case {
        const char* what;
        std::string session;
        std::string record;
        std::string base;
    };
    // Where an untitled session's mix goes when no record folder is set.
    const std::string audio = std::string(programFolder) + "Audio\\";
    const Case cases[] = {
        {"a saved session", program("Take.edl"), "", program("Take_Mix")},
        {"an untitled session", "", "", audio + "Untitled_Mix"},
        {"an untitled session with a record folder", "", program("rec"), program("rec") + "\\Untitled_Mix"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::snprintf(sessionPath, sizeof sessionPath, "%s", c.session.c_str());
        std::snprintf(recordFolder, sizeof recordFolder, "%s", c.record.c_str());
        char base[260] = {};
        BuildMixDefaultBase("", base);
        EXPECT_EQ(std::string(base), c.base);
    }
    // The last case left a folder in this global, which would change the default names in later
    // tests.
    recordFolder[0] = '\0';
}

// "Save Session File As..." leaves the new session without the old one's
// names; a plain save keeps them.
TEST_F(BuildMixSetup, SaveAsWritesAnEmptyBaseAndNoPairRecords) {
    // Returns the bytes from the tag to the end of the file, so the offsets below count from the
    // tag's first character. If the tag is missing the result is empty, and the size checks then
    // stop the test before it reads out of range.
    const auto chunk = [this](const std::string& name) {
        const std::vector<std::uint8_t> b = readBytes(host(name));
        const std::string tag = "BUILDMIX DATA  ";
        const auto at = std::search(b.begin(), b.end(), tag.begin(), tag.end());
        EXPECT_NE(at, b.end()) << name;
        return std::vector<std::uint8_t>(at, at == b.end() ? at : b.end());
    };
    std::snprintf(buildMixBaseName, sizeof buildMixBaseName, "%s", program("Base").c_str());
    std::snprintf(buildMixPath[2], sizeof buildMixPath[2], "%s", program("Dev3.wav").c_str());
    ASSERT_EQ(WriteSessionFile(program("Plain.edl").c_str(), 0, 0, -1, -1), 0);
    const std::vector<std::uint8_t> plain = chunk("Plain.edl");
    // The base name starts at offset 32 and the pair records at 296. With one pair named there is
    // one record of 268 bytes, then the closing word, so at least 568 bytes are needed.
    ASSERT_GE(plain.size(), 296u + 268 + 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&plain[32])), program("Base"));
    // The record starts with the index of its pair, here 2 for buildMixPath[2]. The word after the
    // record, all ones, ends the list.
    EXPECT_EQ(word32(plain, 296), 2u);
    EXPECT_EQ(word32(plain, 296 + 268), 0xFFFFFFFFu);

    // With no path given, the save asks for one, so the answer has to be waiting before the call.
    plat::queueDialogPath(program("New.edl"));
    ASSERT_EQ(WriteSessionFile(nullptr, 1, 0, -1, -1), 0);
    const std::vector<std::uint8_t> fresh = chunk("New.edl");
    ASSERT_GE(fresh.size(), 300u);
    // A zero as the first byte is an empty name, and the closing word stands where the first
    // record would be.
    EXPECT_EQ(fresh[32], 0);
    EXPECT_EQ(word32(fresh, 296), 0xFFFFFFFFu);
    // The names are cleared in memory too, so a later plain save of the new session cannot bring
    // them back.
    EXPECT_STREQ(buildMixBaseName, "");
    EXPECT_STREQ(buildMixPath[2], "");
}

}  // namespace
