// Record Setup clicked inside its own loop: paging, the rate popup and its
// custom prompt, the bits popup (whose ids overlap the rate's), the base file
// naming every meter apart, OK applying and Cancel or Esc leaving everything,
// and the refusal on a remote station.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/recording.h"
#include "platform/dialogs/dialog_answers.h"
#include "sync/stations.h"
#include "tests/engine/build_mix_fixture.h"
#include "tests/support/prompt_typist.h"
#include "tests/support/sound_file_bytes.h"

namespace {

using bmtest::InsideLoop;
using bmtest::point;

// Aims at the middle of the field's rectangle and sends the click straight to the open window, so
// it belongs in a step that runs while ShowRecordSetup is up. The effect is there when it returns,
// which is why the tests read recordSetup on the next line.
void ClickField(std::int32_t field) {
    const plat::Rect r = RecordSetupFieldRect(field);
    plat::sendMessage(recordSetupHwnd, plat::kMsgLButtonDown, 0, point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
}
void PressOk() { plat::testing::pressKey(plat::kVkReturn); }
void PressEscape() { plat::testing::pressKey(plat::kVkEscape); }

class RecordSetup : public bmtest::BuildMixTest {
protected:
    void SetUp() override {
        BuildMixTest::SetUp();
        // Slots 0 to 3 get the ids 0 to 3 and slots 4 to 11 get -1, so each test starts from the
        // same input list whatever the prefs held before.
        for (std::int32_t d = 0; d < 12; ++d) prefs.waveInIds[d] = d < 4 ? d : -1;
        ResetRecordInputMemory();
        takeBaseName[0] = '\0';
        recordPacking = 2;
    }
    void TearDown() override {
        // Armed tracks, labels and the station state are globals, so what a test set has to be
        // undone here or it would leak into the next test.
        for (std::int32_t t = 0; t < 48; ++t)
            if (trackRecordArmed[t] != 0) DisarmRecordTrack(t);
        for (auto& label : channelLabels) label[0] = '\0';
        stationMode = 0;
        stationsActive = 0;
        BuildMixTest::TearDown();
    }
    std::string Host(const char* path) {
        std::string host;
        plat::hostPathFromProgramPath(path, host);
        return host;
    }
};

TEST_F(RecordSetup, PagesWrapBothWays) {
    ArmRecordTrack(0, -1, -1);
    InsideLoop inside;
    // The step is queued first because ShowRecordSetup does not return until its window is closed;
    // the Escape at the end is what lets that call come back.
    inside.then([] {
        EXPECT_EQ(recordSetup.page, 0);
        ClickField(kRsFieldPageBack);
        // The page is counted in entries: back from 0 wraps to 32, forward from 32 wraps to 0, and
        // one more step forward gives 8, though just one track is armed.
        EXPECT_EQ(recordSetup.page, 32);
        ClickField(kRsFieldPageForward);
        EXPECT_EQ(recordSetup.page, 0);
        ClickField(kRsFieldPageForward);
        EXPECT_EQ(recordSetup.page, 8);
        PressEscape();
    });
    EXPECT_EQ(ShowRecordSetup(), 1);
    EXPECT_EQ(recordSetupHwnd, 0u);
}

TEST_F(RecordSetup, CustomRatesAreHeldInsideTheirRangeAndOkAppliesThem) {
    ArmRecordTrack(0, -1, -1);
    test_support::PromptTypist typist;
    // A rate that is too low goes up to 3000, one too high comes down to 400000, text without a
    // number ends at the lower limit, and 48000 is inside the range and stays.
    struct Case {
        const char* typed;
        std::uint32_t rate;
    } cases[] = {{"2000", 3000}, {"500000", 400000}, {"abc", 3000}, {"48000", 48000}};
    InsideLoop inside;
    for (const Case& c : cases) {
        // The case is copied into the step because the step runs later, inside ShowRecordSetup,
        // when this loop is over; typist is held by reference and outlives that call.
        inside.then([&typist, c] {
            // The answer and the popup choice must be waiting before the click, since the popup
            // and the prompt have both closed again when ClickField returns.
            typist.answerNext(c.typed);
            plat::queuePopupChoice(18013);
            ClickField(kRsFieldRate);
            EXPECT_EQ(recordSetup.rate, c.rate) << c.typed;
            EXPECT_EQ(sessionSampleRate, 44100u) << "pending only";
        });
    }
    inside.then([] {
        plat::queuePopupChoice(18009);  // 88200
        ClickField(kRsFieldRate);
        EXPECT_EQ(recordSetup.rate, 88200u);
        PressOk();
    });
    EXPECT_EQ(ShowRecordSetup(), 0);
    EXPECT_EQ(sessionSampleRate, 88200u);
}

// The record setup's prompts, the custom rate and the loop count, keep their
// titles left of the title strip's buttons.
TEST_F(RecordSetup, ThePromptsTitlesEndLeftOfTheirButtons) {
    using test_support::PromptTypist;
    ArmRecordTrack(0, -1, -1);
    PromptTypist typist;
    InsideLoop inside;
    inside.then([&typist] {
        typist.answerNext("");
        plat::queuePopupChoice(18013);
        ClickField(kRsFieldRate);
        EXPECT_GE(PromptTypist::titleRoom(), 0) << "the custom rate";
        EXPECT_EQ(PromptTypist::promptWidth(), 360) << "as the session's custom rate";
        PressEscape();
    });
    EXPECT_EQ(ShowRecordSetup(), 1);
    typist.answerNext("");
    plat::queuePopupChoice(10005);  // "Multi-Take Loop Record Count"
    ShowRetakeMenu(-1);
    EXPECT_GE(PromptTypist::titleRoom(), 0) << "the loop count";
    EXPECT_NE(PromptTypist::promptWidth(), 0) << "the loop count was asked";
}

// 18012 is "192000" in the rate popup and "20 Bits Packed" in the bits popup:
// each answer is read by the field whose popup was shown.
TEST_F(RecordSetup, BitsChoicesSetPackingAndEightBitsIsGrey) {
    ArmRecordTrack(0, -1, -1);
    InsideLoop inside;
    inside.then([] {
        plat::queuePopupChoice(18012);
        ClickField(kRsFieldBits);
        EXPECT_EQ(recordSetup.bits, 20u);
        EXPECT_EQ(recordSetup.packing, 2);
        EXPECT_EQ(recordSetup.rate, 44100u);
        plat::queuePopupChoice(18010);  // greyed: nothing chosen
        ClickField(kRsFieldBits);
        EXPECT_EQ(recordSetup.bits, 20u);
        plat::queuePopupChoice(18012);
        ClickField(kRsFieldRate);
        EXPECT_EQ(recordSetup.rate, 192000u);
        EXPECT_EQ(recordSetup.bits, 20u);
        PressEscape();
    });
    EXPECT_EQ(ShowRecordSetup(), 1);
    EXPECT_EQ(sessionBits, 16u) << "Esc changes nothing";
    EXPECT_EQ(sessionSampleRate, 44100u);
    EXPECT_EQ(recordPacking, 2);
}

TEST_F(RecordSetup, TwentyFourBitsUnpackedRenamesATakeOfAnotherFormat) {
    ArmRecordTrack(0, -1, -1);
    const std::int32_t meter = FindMeterOfTrack(0);
    const std::string take = Host(recordMeters[meter].takePath);
    // A 16-bit file already at the take path is what makes the name clash: going to 24 bits must
    // then pick another name.
    zvtest::writeSoundFile(take, false, 44100, 16, 2, std::vector<std::uint8_t>(400, 1));
    InsideLoop inside;
    inside.then([meter] {
        plat::queuePopupChoice(18015);
        ClickField(kRsFieldBits);
        EXPECT_EQ(recordSetup.bits, 24u);
        EXPECT_EQ(recordSetup.packing, 3);
        ClickField(kRsFieldCancel);
    });
    EXPECT_EQ(ShowRecordSetup(), 1);
    EXPECT_EQ(Host(recordMeters[meter].takePath), take) << "Cancel keeps the name";
    // Cancel dropped the pending 24 bits, so the second run has to choose them again before OK.
    inside.then([] {
        plat::queuePopupChoice(18015);
        ClickField(kRsFieldBits);
        ClickField(kRsFieldOk);
    });
    EXPECT_EQ(ShowRecordSetup(), 0);
    EXPECT_EQ(sessionBits, 24u);
    EXPECT_EQ(recordPacking, 3);
    EXPECT_EQ(SampleFormatFromBits(24, 0, recordPacking), 11);
    EXPECT_EQ(SampleFormatFromBits(24, 1, recordPacking), 12);
    EXPECT_EQ(Host(recordMeters[meter].takePath), folder + "/Take_Track01__24U_Stereo_44100.wav");
}

TEST_F(RecordSetup, TheBaseFileNamesEveryMeterApart) {
    // One label on three tracks forces the clash that the names below have to resolve.
    for (std::int32_t t = 0; t < 3; ++t) std::snprintf(channelLabels[t], sizeof channelLabels[t], "Vox");
    for (std::int32_t t = 0; t < 3; ++t) ArmRecordTrack(t, -1, -1);
    InsideLoop inside;
    inside.then([this] {
        plat::queueDialogPath(program("Session2.wav"));
        ClickField(kRsFieldBaseFile);
        EXPECT_EQ(Host(recordSetup.base), folder + "/Session2");
        // The base loses the extension of the chosen file. A name that is taken gets another _a:
        // the second meter finds Session2_Vox used, the third finds Session2_Vox and
        // Session2_Vox_a used and so ends in _a_a.
        const char* names[3] = {"/Session2_Vox.wav", "/Session2_Vox_a.wav", "/Session2_Vox_a_a.wav"};
        for (std::int32_t d = 0; d < 3; ++d)
            EXPECT_EQ(Host(recordMeters[recordMeterOrder[d]].pendingTakePath), folder + names[d]) << d;
        PressOk();
    });
    EXPECT_EQ(ShowRecordSetup(), 0);
    EXPECT_EQ(Host(takeBaseName), folder + "/Session2");
    EXPECT_EQ(Host(recordMeters[recordMeterOrder[2]].takePath), folder + "/Session2_Vox_a_a.wav");
    std::vector<std::string> titles;
    for (const plat::DialogRequest& r : plat::takeDialogRequests())
        if (r.kind == plat::DialogKind::Save) titles.push_back(r.title);
    EXPECT_EQ(titles, std::vector<std::string>{"Select Record Base File"});
}

TEST_F(RecordSetup, ARemoteStationIsRefused) {
    stationMode = kStationRemote;
    stationsActive = 1;
    // Drops earlier messages so that the list below can hold the refusal alone.
    messageTexts();
    // No step is queued, as the refusal comes without a window loop to run it in; the result is 1,
    // the same as for Cancel.
    EXPECT_EQ(ShowRecordSetup(), 1);
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"Not Available From A Remote Station!"});
}

}  // namespace
