// Blending another session into the open one: where its entries land, what of
// its tracks comes along, and how a damaged or mismatched file is refused.
#include "mt_edit_fixture.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <cstring>

#include "mixer/automation.h"
#include "mixer/mixer_params.h"
#include "session/templates.h"
#include "sync/control_track.h"
#include "tests/support/byte_mutator.h"

namespace {

// These tests build one session file in SetUp, keep its bytes in memory and blend whole, patched
// or damaged copies of it into a small open session. The blend places the file's entries relative
// to mtCursor.cursor and the hot row, and returns 0 when it went through and 1 when it was
// refused. The checks then read the global edit, mixer and automation tables directly, so each
// case has to empty them first.
const char* const kConflict = "Sequence Entry Conflict!\nOperation Cancelled.";

class SessionBlend : public MtEditTest {
protected:
    // The mixer and textures are reset before writeOther(), so the file differs from the defaults
    // only in what writeOther() sets. emptySession() then removes the tables it was written from,
    // and only the bytes in other remain.
    void SetUp() override {
        MtEditTest::SetUp();
        ResetMixerToKindDefaults();
        ResetTrackTextures();
        writeOther();
        emptySession();
    }
    // The other session: "Take" on track 0 at 0 (label "Vox", layer 0,
    // texture 5, fader 200, one fader automation entry at 500) and track 10
    // at 1000.
    void writeOther() {
        // Both entries use this one region, so the file holds two entries but a single region. The
        // region count after a blend depends on it.
        const std::int32_t take = region(0, 44100, "Take");
        ASSERT_EQ(add(0, 0, take), 0);
        ASSERT_EQ(add(10, 1000, take), 0);
        std::snprintf(channelLabels[0], 24, "%s", "Vox");
        entryTextures[0][0] = 5;
        mixerStaticParams[0][kInParamFader] = 200;
        mixerStaticParams[0][kInParamPreFxSwitch] = 1;
        ASSERT_EQ(AppendAutomationEntry(0, 0, 500, 0, kInParamFader, 250, 0, 400, 1), 0);
        ASSERT_EQ(WriteSessionFile(programPath("other.edl").c_str(), 0, 0, -1, -1), 0);
        other = bytesOf("other.edl");
    }
    static void emptySession() {
        ResetEditTables();
        ResetMixerToKindDefaults();
        ResetTrackTextures();
        std::memset(channelLabels, 0, sizeof channelLabels);
        for (auto& layer : trackLayer) layer = 0;
        // Cleared last, so that nothing done by the resets above can leave the session marked as
        // modified.
        sessionModified = 0;
    }
    std::int32_t blend(const std::vector<std::uint8_t>& bytes) {
        writeBytes("blend.edl", bytes);
        // Empties the list of shown boxes, so the caller's next messages() returns only what the
        // blend itself put up.
        messages();
        return BlendSessionFile(programPath("blend.edl").c_str());
    }
    // File handles are words of this run only: a reopened file has others.
    static void forgetHandles(std::vector<std::uint8_t>& bytes) {
        // The word at 328 is the number of sound files, whose records of 340 bytes start at 336.
        // For the second file the words cleared are at 336 + 340 + 260 = 936 and 976.
        const std::int32_t files = wordAt(bytes, 328);
        for (std::int32_t i = 0; i < files; ++i)
            for (std::size_t word : {260u, 300u}) putWord(bytes, 336 + 340 * std::size_t(i) + word, 0);
    }
    std::vector<std::uint8_t> other;
};

TEST_F(SessionBlend, EntriesLandBehindTheSessionEndOrAreRefusedBeforeIt) {
    struct Case {
        std::uint32_t cursor;
        std::int32_t result;
        std::vector<std::string> shown;
        std::vector<Span> track0;
    };
    // The session's own entry ends at 44100. With the cursor at 50000 the file's entry from 0 to
    // 44100 lands at 50000 to 94100; at 40000 it would overlap the last 4100 and is refused.
    const Case cases[] = {
        {50000, 0, {}, {{0, 44100}, {50000, 94100}}},
        {40000, 1, {kConflict}, {{0, 44100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cursor);
        emptySession();
        ASSERT_EQ(add(0, 0, region(0, 44100)), 0);
        mtCursor.cursor = c.cursor;
        EXPECT_EQ(blend(other), c.result);
        EXPECT_EQ(messages(), c.shown);
        EXPECT_EQ(spans(0), c.track0);
        // Checked for both results: a refusal must release the drawing freeze just as a finished
        // blend does.
        EXPECT_EQ(mtDrawFrozen, 0);
        // The undo state is stored even when the blend is refused, which is what lets a partly
        // done blend be taken back.
        EXPECT_EQ(newestLabel(), "_Blend-Session");
    }
}

TEST_F(SessionBlend, EmptyTracksTakeTheWholeTrackOthersOnlyDifferingValuesAsAutomation) {
    // Track 0 empty, track 10 already holds an entry at 60000.
    ASSERT_EQ(add(10, 60000, region(0, 44100, "Take")), 0);
    // The file holds 1 here, so a 0 that survives the blend shows that the switch was not taken
    // over.
    mixerStaticParams[0][kInParamPreFxSwitch] = 0;
    mixerStaticParams[10][kInParamFader] = 100;
    // The cursor is added to every position in the file: the entries at 0 and 1000 go to 200000
    // and 201000, and the automation entry at 500 goes to 200500.
    mtCursor.cursor = 200000;
    ASSERT_EQ(blend(other), 0);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(spans(0), (std::vector<Span>{{200000, 244100}}));
    EXPECT_EQ(spans(10), (std::vector<Span>{{60000, 104100}, {201000, 245100}}));
    // The empty track: label, texture and the channel, but not the patch switches.
    EXPECT_STREQ(channelLabels[0], "Vox");
    EXPECT_EQ(entryTextures[0][0], 5);
    EXPECT_EQ(mixerStaticParams[0][kInParamFader], 200);
    EXPECT_EQ(mixerStaticParams[0][kInParamPreFxSwitch], 0);
    const AutomationList& moved = automationLists[0][0];
    ASSERT_EQ(moved.count, 1);
    EXPECT_EQ(moved.entries[0].position, 200500u);
    // The track that held entries keeps its channel; a differing value arrives as automation.
    EXPECT_EQ(mixerStaticParams[10][kInParamFader], 100);
    const AutomationList& differing = automationLists[0][10];
    ASSERT_EQ(differing.count, 1) << "only the fader differs";
    // The differing value is set at the blend point, 200000, and not at 201000 where the track's
    // first blended entry starts.
    EXPECT_EQ(differing.entries[0].position, 200000u);
    EXPECT_EQ(differing.entries[0].param, kInParamFader);
    EXPECT_EQ(differing.entries[0].value, kindResetDefaults[kChannelInput][kInParamFader]);
    EXPECT_EQ(channelLabels[10][0], '\0');
    EXPECT_EQ(sessionModified, 1);
    // The region's file was already known: one file, and the clashing name made unique.
    EXPECT_EQ(soundFileCount, 1);
    // One region was there before, and the two blended entries share one more.
    ASSERT_EQ(regionCount, 2);
    EXPECT_STRNE(regionTable[0].name, regionTable[1].name);
}

TEST_F(SessionBlend, AListLandingOnAnAuxReturnStopsTheBlend) {
    // The hot row shifts the rows: the list of track 0 lands on row 40, so that of track 10 would
    // go to row 50, where the blend stops.
    hotTrack.hotRow = 40;
    mtCursor.cursor = 0;
    EXPECT_EQ(blend(other), 1);
    const auto shown = messages();
    // back() on an empty vector is undefined, so the test must stop here if no box was shown.
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), kConflict);
    EXPECT_EQ(spans(40), (std::vector<Span>{{0, 44100}})) << "what came before the refusal stays";
}

TEST_F(SessionBlend, DamagedFilesAreRefusedAndUndoRestoresTheSession) {
    const std::size_t regions = tagOffset(other, "REGION DATA    ");
    // A case damages the file in one of two ways: it overwrites the word at byte offset at, where
    // 0 means no word is changed, or it shortens the file to cut bytes.
    struct Case {
        const char* what;
        std::size_t at;
        std::int32_t value;
        std::size_t cut;  // the file's length; 0 whole
        const char* message;
    };
    const Case cases[] = {
        {"cut short", 0, 0, regions + 100, "Trouble Reading File!"},
        {"newer", 4 * kHeadVersion, 12, 0, kMsgBadFormat},
        {"other rate", 272, 48000, 0, "SampleRate Mismatch!\nOperation Canceled."},
        {"damaged count", regions + 16, -7, 0, kMsgBadFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        emptySession();
        ASSERT_EQ(add(3, 0, region(0, 22050, "Mine")), 0);
        // The session is written out before the blend and again after the undo, so the two files
        // can stand for the whole state in one comparison.
        ASSERT_EQ(WriteSessionFile(programPath("before.edl").c_str(), 0, 0, -1, -1), 0);
        auto bytes = other;
        if (c.at != 0) putWord(bytes, c.at, c.value);
        if (c.cut != 0) bytes.resize(c.cut);
        EXPECT_EQ(blend(bytes), 1);
        EXPECT_EQ(messages(), std::vector<std::string>{c.message});
        UndoEdl(1);
        messages();
        ASSERT_EQ(WriteSessionFile(programPath("after.edl").c_str(), 0, 0, -1, -1), 0);
        auto after = bytesOf("after.edl"), before = bytesOf("before.edl");
        // Undo may reopen the sound files, so the handle words are cleared in both copies before
        // they are compared.
        forgetHandles(after);
        forgetHandles(before);
        // std::mismatch is given no end for the second range, so equal sizes must be established
        // first.
        ASSERT_EQ(after.size(), before.size());
        const auto differ = std::mismatch(after.begin(), after.end(), before.begin());
        // Comparing offsets instead of the vectors makes a failure print the position of the first
        // differing byte.
        EXPECT_EQ(differ.first - after.begin(), after.end() - after.begin()) << "first differing byte";
    }
}

TEST_F(SessionBlend, SeededDamagedFilesBlendSoundOrAreRefused) {
    std::mt19937 rng(0xB1E9Du);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
    std::uint64_t iteration = 0, blended = 0;
    // Runs for two seconds, but never fewer than 150 rounds, so a slow machine still tests a fair
    // number of files.
    for (; iteration < 150 || std::chrono::steady_clock::now() < until; ++iteration) {
        SCOPED_TRACE(iteration);
        emptySession();
        ASSERT_EQ(add(3, 0, region(0, 22050, "Mine")), 0);
        auto bytes = other;
        test_support::mutateBytes(bytes, rng);
        blended += blend(bytes) == 0;
        messages();
        ASSERT_EQ(mtDrawFrozen, 0);
        ASSERT_EQ(redrawBatchDepth, 0);
        // The table ends at its kTableEnd row or at its capacity, whichever comes first; rows in
        // another state are skipped below.
        for (std::uint32_t r = 0; r < regionCapacity && regionTable[r].state != kTableEnd; ++r) {
            const RegionRecord& region = regionTable[r];
            if (region.state != kStateRegion) continue;
            ASSERT_TRUE(region.file == kMissingFile ||
                        (region.file >= 0 && std::uint32_t(region.file) < soundFileCapacity &&
                         soundFileTable[region.file].state == kStateSoundFile));
            // The name needs a terminator inside its own field, or any string function would read
            // on into the next one.
            ASSERT_NE(std::memchr(region.name, 0, sizeof region.name), nullptr);
        }
        for (std::int32_t layer = 0; layer < kLayers; ++layer)
            for (std::int32_t track = 0; track < kInputTracks; ++track) {
                const std::int32_t count = mtEntryCount[layer][track];
                ASSERT_GE(count, 0);
                for (std::int32_t e = 0; e < count; ++e) {
                    const MtEntry& entry = mtEntryLists[layer][track][e];
                    ASSERT_EQ(entry.type, kStateMtEntry);
                    ASSERT_TRUE(entry.region >= 0 && std::uint32_t(entry.region) < regionCapacity &&
                                regionTable[entry.region].state == kStateRegion);
                }
            }
        for (std::int32_t t = 0; t < kMtTrackCount; ++t) ASSERT_LT(trackLayer[t], 8u);
        for (std::int32_t c = 0; c < kAutomatedChannels; ++c) {
            // Input and output parameters are checked on every channel, whatever its kind, since a
            // damaged file can put values in either place.
            for (std::int32_t param : {kInParamFader, kInParamPan, kOutParamFader, kOutParamPan}) {
                ASSERT_GE(mixerStaticParams[c][param], 0) << c;
                ASSERT_LE(mixerStaticParams[c][param], 400) << c;
            }
            for (std::int32_t layer = 0; layer < kLayers; ++layer) {
                const AutomationList& list = automationLists[layer][c];
                for (std::int32_t i = 0; i < list.count; ++i)
                    ASSERT_TRUE(list.entries[i].param >= 0 && list.entries[i].param < kChannelParams) << c << " " << i;
            }
        }
        ASSERT_GE(ctrlTrackCount, 0);
    }
    RecordProperty("iterations", std::to_string(iteration));
    // Both outcomes must occur. If all files were refused the table checks would prove little, and
    // if all were blended the damage would never have reached a refusal.
    EXPECT_GT(blended, 0u);
    EXPECT_LT(blended, iteration);
}

}  // namespace
