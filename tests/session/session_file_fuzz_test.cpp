// Damaged session files, undo states and older edit lists, made by a seeded
// mutator from valid ones for a fixed time: every read ends (opened or
// refused) with tables whose every index names what it may, and never a
// sanitizer report.
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "legacy_list_builder.h"
#include "session_file_fixture.h"
#include "mixer/automation.h"
#include "mixer/mixer_params.h"
#include "session/mt_edits.h"
#include "tests/support/byte_mutator.h"

namespace {

// Two loops damage valid input with a seeded mutator and feed it to the real readers: one takes
// session files and undo states, the other older edit lists. After each read, whether it succeeded
// or not, expectSoundTables() walks the global tables and checks that every index in them can be
// followed. The seed is fixed, so the sequence of damage is the same from run to run, and only the
// number of rounds depends on the machine's speed. Tables are not reset between rounds, so a read
// also has to cope with what the last one left.
constexpr std::uint32_t kSeed = 0x5E55F11Eu;
constexpr auto kBudget = std::chrono::milliseconds(2500);
constexpr std::uint64_t kLeastListIterations = 150;
constexpr std::uint64_t kLeastFileIterations = 200;

using test_support::mutateBytes;

// What every reader of the tables relies on after a read, sound or refused.
void expectSoundTables(std::uint64_t iteration) {
    ASSERT_GE(soundFileCount, 0) << iteration;
    ASSERT_GE(regionCount, 0) << iteration;
    for (std::uint32_t r = 0; r < regionCapacity && regionTable[r].state != kTableEnd; ++r) {
        const RegionRecord& region = regionTable[r];
        if (region.state != kStateRegion) continue;
        // A region either has the marker for a missing file or points at a row in use; a row
        // number in range is not enough, because the row may be free.
        ASSERT_TRUE(region.file == kMissingFile ||
                    (region.file >= 0 && std::uint32_t(region.file) < soundFileCapacity &&
                     soundFileTable[region.file].state == kStateSoundFile))
            << iteration;
        ASSERT_NE(std::memchr(region.name, 0, sizeof region.name), nullptr) << iteration;
    }
    for (std::int32_t layer = 0; layer < kLayers; ++layer)
        for (std::int32_t track = 0; track < kInputTracks; ++track) {
            const std::int32_t count = mtEntryCount[layer][track];
            ASSERT_GE(count, 0) << iteration;
            if (count == 0) continue;
            // The count must stay below the capacity, not just reach it, because the end marker
            // takes one more slot: with 2 entries it sits at index 2.
            ASSERT_LT(std::uint32_t(count), mtEntryCapacity[layer][track]) << iteration;
            for (std::int32_t e = 0; e < count; ++e) {
                const MtEntry& entry = mtEntryLists[layer][track][e];
                ASSERT_EQ(entry.type, kStateMtEntry) << iteration;
                ASSERT_TRUE(entry.region >= 0 && std::uint32_t(entry.region) < regionCapacity &&
                            regionTable[entry.region].state == kStateRegion)
                    << iteration;
            }
            ASSERT_EQ(mtEntryLists[layer][track][count].type, kTableEnd) << iteration;
        }
    // With each row in range and no track seen twice, trackOrder must hold every track exactly
    // once.
    bool seen[kMtTrackCount] = {};
    for (std::int32_t row = 0; row < kMtTrackCount; ++row) {
        ASSERT_TRUE(trackOrder[row] >= 0 && trackOrder[row] < kMtTrackCount && !seen[trackOrder[row]]) << iteration;
        seen[trackOrder[row]] = true;
    }
    for (std::int32_t t = 0; t < kMtTrackCount; ++t) ASSERT_LT(trackLayer[t], 8u) << iteration;
}

}  // namespace

class SessionFileFuzz : public SessionFileTest {};

TEST_F(SessionFileFuzz, DamagedFilesOpenSoundOrAreRefused) {
    const std::int32_t a = makeRegion("a.wav", 0, 1000, "One");
    const std::int32_t b = makeRegion("b.wav", 10, 900, "Two");
    ASSERT_EQ(AddMtEntry(0, 1, 0, a, 0, 0, 0, -1, -1, -1, -1, -1, 1), 0);
    ASSERT_EQ(AddMtEntry(0, 1, 3000, b, 0, 0, 0, -1, -1, -1, -1, -1, 1), 0);
    ASSERT_EQ(AddMtEntry(3, 47, 100, b, 0, 0, 0, 5, 5, 150000000, -1, 1, 1), 0);
    locatePositions[4] = 1234;
    const std::string session = programPath("valid.edl");
    ASSERT_EQ(WriteSessionFile(session.c_str(), 1, 0, -1, -1), 0);
    const std::string state = programPath("valid.u01");
    // The same session written as an undo state, the second form of input for the loop.
    ASSERT_EQ(WriteSessionFile(state.c_str(), 0, kUndoKeepFiles + 1, -1, -1), 0);
    const std::vector<std::uint8_t> valid[] = {bytesOf("valid.edl"), bytesOf("valid.u01")};
    const std::string damaged = programPath("damaged.edl");

    std::mt19937 rng(kSeed);
    const auto until = std::chrono::steady_clock::now() + kBudget;
    std::uint64_t iteration = 0, opened = 0;
    // At least a fixed number of files, however loaded the machine.
    for (; iteration < kLeastFileIterations || std::chrono::steady_clock::now() < until; ++iteration) {
        // Every fourth round, 3, 7, 11 and so on, damages the undo state instead, which makes at
        // least 50 of the 200 rounds.
        const bool asState = (iteration & 3) == 3;
        // A fresh copy each time, so damage does not pile up from round to round.
        auto bytes = valid[asState ? 1 : 0];
        mutateBytes(bytes, rng);
        writeBytes("damaged.edl", bytes);
        std::int32_t result;
        if (asState) {
            // An undo restores over a sound session.
            if (ReadSessionFile(session.c_str()) != 0) FAIL() << "the valid file was refused";
            // The flag is set only around this one read, so that the plain reads in the other
            // rounds do not run as part of an undo.
            undoRestoring = 1;
            result = ReadUndoSessionFile(damaged.c_str());
            undoRestoring = 0;
        } else {
            result = ReadSessionFile(damaged.c_str());
        }
        opened += result == 0;
        expectSoundTables(iteration);
        // A failed ASSERT inside expectSoundTables() leaves only that function, so the test has to
        // stop itself here. The damaged file of the failing round then stays the last one written.
        if (HasFatalFailure()) return;
        // Throws away the boxes shown by refused files, which would otherwise collect over the
        // whole run.
        plat::takeDialogRequests();
    }
    RecordProperty("iterations", std::to_string(iteration));
    RecordProperty("opened", std::to_string(opened));
    // At least one file must open and at least one must be refused, or the loop has exercised only
    // one of the two ways out.
    EXPECT_GT(opened, 0u);
    EXPECT_LT(opened, iteration);
}

TEST_F(SessionFileFuzz, DamagedOlderEditListsImportSoundOrAreRefused) {
    LegacyList valid;
    valid.files = {writeWave("a.wav", 3, 44100, 44100), writeWave("b.wav", 3, 44100, 4410)};
    // Entries name regions by their row here, so the unnamed row in the middle makes "Two" number
    // 2, the number used in the entries below.
    valid.regions = {{"One", 0, 1000, 0}, {"", 0, 0, 0, -2}, {"Two", 10, 900, 1}};
    valid.inputs = 3;
    valid.outputs = 2;
    // Three lists for the three inputs, the second left empty so that the valid list already
    // contains a track without entries.
    valid.entries = {{{{0, 0}}, {{2, 3000}}}, {}, {{{2, 100}}}};
    // One entry starts with the value that has only its top bit set, an extreme the importer meets
    // even where the mutator changed nothing near it.
    valid.mixes = {{{{200, 24, 100, 0, 1}}, {{std::int32_t(0x80000000u), 30, 900, 0, 1}}}, {}, {}, {{{100, 10, 5, 0, 1}}}};
    valid.offsets = {{-40, -19}, {}, {}, {10, 5}};
    // Five values, matching the 3 inputs and 2 outputs together.
    valid.mutes = {1, 0, 1, 1, 1};
    const std::vector<std::uint8_t> bytes = valid.bytes();
    const std::string damaged = programPath("damaged.edl");

    std::mt19937 rng(kSeed);
    const auto until = std::chrono::steady_clock::now() + kBudget;
    std::uint64_t iteration = 0, imported = 0;
    // At least a fixed number of lists, however loaded the machine.
    for (; iteration < kLeastListIterations || std::chrono::steady_clock::now() < until; ++iteration) {
        auto copy = bytes;
        mutateBytes(copy, rng);
        writeBytes("damaged.edl", copy);
        // Cleared so that each import starts from an unmodified session, whatever the one before
        // it left.
        sessionModified = 0;
        imported += ImportLegacyEditList(damaged.c_str()) == 0;
        expectSoundTables(iteration);
        if (HasFatalFailure()) return;
        for (std::int32_t c = 0; c < kAutomatedChannels; ++c) {
            // Whatever the damaged list said, fader and pan must end between 0 and 400, in the
            // input and the output parameters alike.
            for (std::int32_t param : {kInParamFader, kInParamPan, kOutParamFader, kOutParamPan}) {
                ASSERT_GE(mixerStaticParams[c][param], 0) << iteration;
                ASSERT_LE(mixerStaticParams[c][param], 400) << iteration;
            }
            const AutomationList& list = automationLists[0][c];
            // Every automation value must lie within the limits stored in its own entry, both ends
            // included.
            for (std::int32_t i = 0; i < list.count; ++i)
                ASSERT_TRUE(list.entries[i].value >= list.entries[i].minimum &&
                            list.entries[i].value <= list.entries[i].maximum)
                    << iteration;
        }
        // Checked after refused lists too: a refusal half way through must still undo the freeze
        // and close the redraw batch it opened.
        ASSERT_EQ(mtDrawFrozen, 0) << iteration;
        ASSERT_EQ(redrawBatchDepth, 0) << iteration;
        plat::takeDialogRequests();
    }
    RecordProperty("iterations", std::to_string(iteration));
    RecordProperty("imported", std::to_string(imported));
    EXPECT_GT(imported, 0u);
    EXPECT_LT(imported, iteration);
}
