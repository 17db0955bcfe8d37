// Damaged show-control files, made by a seeded mutator from one the program
// wrote: every read ends, taken with the list, the settings and the note
// triggers in their ranges, or refused with the open list as it was; never a
// sanitizer report.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/app/app_fixture.h"

#include "platform/dialogs/dialog_answers.h"
#include "session/session_tables.h"
#include "sync/control_track.h"
#include "tests/support/byte_mutator.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kSeed = 0x5A0C7F11u;
constexpr std::uint64_t kIterations = 1500;

class ShowControlDamage : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        start();
        showCtrlSettings = ShowCtrlSettings{};
    }
    void TearDown() override {
        showCtrlModified = 0;
        plat::takeDialogRequests();
        AppTest::TearDown();
    }
    // A list of n entries, each with a note of its own.
    static void entries(std::int32_t n) {
        for (std::int32_t i = 0; i < n; ++i) {
            ASSERT_EQ(GrowShowCtrlTable(std::uint32_t(i + 1)), 0);
            ShowCtrlEntry& e = showCtrlTable[i];
            std::memset(&e, 0xFF, sizeof e);
            e.kind = kShowCtrlEntryKind;
            std::memset(e.sessionPath, 0, sizeof e.sessionPath);
            std::memset(e.name, 0, sizeof e.name);
            std::snprintf(e.sessionPath, sizeof e.sessionPath, "Z:\\show\\part%d.edl", int(i));
            std::snprintf(e.name, sizeof e.name, "Cue %d", int(i + 1));
            e.continueMode = i % 4;
            e.triggerNote = 60 + i;
            e.noteOff = i & 1;
        }
        showCtrlCount = n;
        std::memset(&showCtrlTable[n], 0xFF, sizeof(ShowCtrlEntry));
    }
};

void expectSoundShow(std::uint64_t iteration) {
    const ShowCtrlSettings& s = showCtrlSettings;
    ASSERT_TRUE(s.midiChannel >= 0 && s.midiChannel <= 15) << iteration;
    for (std::int32_t note : {s.playNote, s.stopNote, s.prevNote, s.nextNote})
        ASSERT_TRUE(note >= -1 && note <= 127) << iteration;
    ASSERT_TRUE(s.fadeMs >= 1 && s.fadeMs <= 10000) << iteration;
    ASSERT_NE(showCtrlTable, nullptr) << iteration;
    ASSERT_GE(showCtrlCount, 0) << iteration;
    ASSERT_LT(std::uint32_t(showCtrlCount), showCtrlCapacity) << iteration;
    ASSERT_EQ(showCtrlTable[showCtrlCount].kind, -1) << iteration;
    for (std::int32_t n = 0; n < 128; ++n) {
        const std::int32_t entry = showNoteEntry[n].load();
        ASSERT_TRUE(entry >= -1 && entry < showCtrlCount) << iteration;
    }
}

TEST_F(ShowControlDamage, DamagedFilesAreTakenSoundOrChangeNothing) {
    entries(5);
    showCtrlSettings.midiChannel = 3;
    showCtrlSettings.playNote = 36;
    showCtrlSettings.fadeMs = 750;
    Bytes valid(2 * 1024 * 1024);
    valid.resize(BuildShowCtrlImage(valid.data()));
    std::mt19937 rng(kSeed);
    std::uint64_t taken = 0;
    for (std::uint64_t iteration = 0; iteration < kIterations; ++iteration) {
        Bytes bytes = valid;
        test_support::mutateBytes(bytes, rng);
        entries(2);
        const ShowCtrlEntry first = showCtrlTable[0];
        const bool took = ReadShowCtrlImage(bytes.data(), bytes.size()) == 0;
        taken += took;
        if (!took) {
            ASSERT_EQ(showCtrlCount, 2) << iteration;
            ASSERT_EQ(std::memcmp(&showCtrlTable[0], &first, sizeof first), 0) << iteration;
        }
        // What the open does after a read: the triggers and the list lines.
        BuildShowCtrlTriggers();
        FillShowCtrlList();
        expectSoundShow(iteration);
        if (HasFatalFailure()) return;
        plat::takeDialogRequests();
    }
    EXPECT_GT(taken, 0u);
    EXPECT_LT(taken, kIterations);
}

}  // namespace
