// Importing edit lists of the older products: what lands where (tracks,
// channels, automation, static mix), and how a damaged or hostile list is
// refused with its message and nothing taken from it.
#include "mt_edit_fixture.h"

#include <filesystem>

#include "legacy_list_builder.h"
#include "mixer/automation.h"
#include "mixer/mixer_params.h"
#include "session/session_file_layout.h"

namespace {

// Marks a mix field that carries no value: a record with kNone as its fader adds a pan entry but
// no fader entry, and the other way round.
constexpr std::int32_t kNone = std::int32_t(0x80000000u);

// Builds an older list in memory, writes it as old.edl, imports it and looks at the session's
// tables. The helpers read layer 0, where the tests expect the imported material.
class LegacyImport : public MtEditTest {
protected:
    void SetUp() override {
        MtEditTest::SetUp();
        // With the flag clear the import has no open changes to ask about, so no question mixes
        // with the messages a test expects.
        sessionModified = 0;
    }
    // Two files, three regions (one free record between them), two input tracks.
    LegacyList basicList() {
        // Entries name regions by their place in the file's table, free records included. Index 2
        // is therefore Verse, although it becomes the second region of the session; an import that
        // kept file indices would point past it.
        LegacyList l;
        l.files = {wave, writeWave("b.wav", 3, 44100, 44100)};
        l.regions = {{"Intro", 0, 1000, 0}, {"", 0, 0, 0, -2}, {"Verse", 100, 600, 1}};
        l.inputs = 2;
        l.entries = {{{{0, 500}}, {{2, 5000}}}, {{{2, 0}}}};
        return l;
    }
    // The call to messages() throws away what was shown before, so the caller's next call returns
    // just what this import showed.
    std::int32_t import(const std::vector<std::uint8_t>& bytes) {
        writeBytes("old.edl", bytes);
        messages();
        return ImportLegacyEditList(programPath("old.edl").c_str());
    }
    // Collects the values of one parameter in list order, since fader and pan entries of a channel
    // share one list.
    static std::vector<std::int32_t> valuesOf(std::int32_t channel, std::int32_t param) {
        std::vector<std::int32_t> out;
        const AutomationList& list = automationLists[0][channel];
        for (std::int32_t i = 0; i < list.count; ++i)
            if (list.entries[i].param == param) out.push_back(list.entries[i].value);
        return out;
    }
    // Goes through the entry's region index into the session's table, so a wrongly translated
    // index shows up as a wrong name.
    static std::string regionName(std::int32_t track, std::int32_t i) {
        return regionTable[mtEntryLists[0][track][i].region].name;
    }
};

TEST_F(LegacyImport, EachMagicOpensAsANewSessionAtTheOlderPath) {
    // The magic is accepted in lower case too, unlike the table tags, where a lower-case one is
    // refused.
    for (const char* magic : {"ZUNKAR EDL     ", "ZUNTIBB32 EDL  ", "ZUN32 EDL      ", "ZUN32VESK EDL  ", "zun32vesk edl  "}) {
        SCOPED_TRACE(magic);
        LegacyList l = basicList();
        l.magic = magic;
        l.rate = 48000;
        ASSERT_EQ(import(l.bytes()), 0);
        EXPECT_EQ(messages(), std::vector<std::string>{});
        EXPECT_EQ(std::string(sessionPath), programPath("old.edl"));
        EXPECT_EQ(sessionModified, 1);
        EXPECT_EQ(sessionSampleRate, 48000u);
        EXPECT_EQ(regionCount, 2);
        // Region lengths are converted from the files' 44100 to the session's 48000 and cut to
        // whole samples: 1000 * 48000 / 44100 gives 1088, and 500 gives 544. The start positions
        // 500 and 5000 are taken over as they are.
        ASSERT_EQ(spans(0), (std::vector<Span>{{500, 500 + 1088}, {5000, 5000 + 544}}));
        EXPECT_EQ(regionName(0, 0), "Intro");
        EXPECT_EQ(regionName(0, 1), "Verse");
        EXPECT_EQ(regionName(1, 0), "Verse");
        EXPECT_EQ(mtEntryLists[0][0][0].variSpeed, -1);
        EXPECT_EQ(mtEntryLists[0][0][0].startSoftEdge, 0u);
        // A successful import leaves the session marked as changed; without this the next round
        // would ask about saving it.
        sessionModified = 0;
    }
}

TEST_F(LegacyImport, TracksMapOntoInputsAndOutputsAndUnplacedEntriesStayOut) {
    LegacyList l = basicList();
    // The older list numbers outputs straight after its inputs. With 40 inputs, track 40 is the
    // first output and lands on channel 54, track 41 on channel 55, while inputs keep their
    // numbers.
    l.inputs = 40;
    l.outputs = 8;
    l.entries = {{{{0x8000, 0}}, {{0, 9000}}}};
    l.mixes.resize(48);
    // One mix record holds both fader and pan and becomes two entries at position 1000. Fader 200
    // stays 200; pan 24 is the centre of the older scale and becomes 160.
    l.mixes[40] = {{{200, 24, 1000, 1, 7}}};
    l.mutes.assign(48, 0);
    l.mutes[3] = 1;
    l.mutes[41] = 1;  // outputs take no mute
    ASSERT_EQ(import(l.bytes()), 0);
    EXPECT_EQ(spans(0), (std::vector<Span>{{9000, 9000 + 1000}}));
    EXPECT_EQ(valuesOf(54, kOutParamFader), std::vector<std::int32_t>{200});
    EXPECT_EQ(valuesOf(54, kOutParamPan), std::vector<std::int32_t>{160});
    const AutomationEntry& e = automationLists[0][54].entries[0];
    EXPECT_EQ(e.position, 1000u);
    EXPECT_EQ(e.writtenWhileRunning, 1);
    EXPECT_EQ(e.slope, 7);
    EXPECT_EQ(e.maximum, 400);
    EXPECT_EQ(mixerStaticParams[3][kInParamMute], 1);
    EXPECT_EQ(mixerStaticParams[54][kOutParamFader], 320);
    EXPECT_EQ(mixerStaticParams[55][kOutParamPan], 160);
    // Channel 40 must stay empty: the output's mix may not land on the channel that has its old
    // track number.
    EXPECT_EQ(automationLists[0][40].count, 0);
}

TEST_F(LegacyImport, PansAndOffsetsAreComputedInIntegerSteps) {
    LegacyList l = basicList();
    // Pan runs from 5 to 43 in the older lists and from 0 to 320 here, with 24 as 160. For 14, a
    // single division 9 * 320 / 38 would give 75; the expected 73 fits two truncating steps, 9 *
    // 100 / 38 = 23 and 23 * 320 / 100 = 73.
    l.mixes = {{{{kNone, 24, 100, 0, 1}}, {{kNone, 5, 200, 0, 1}}, {{kNone, 43, 300, 0, 1}}, {{kNone, 14, 400, 0, 1}}},
               {{{30, kNone, 100, 0, 1}}, {{200, kNone, 200, 0, 1}}, {{kNone, 24, 300, 0, 1}}}};
    l.offsets = {{0, 0}, {-40, -19}};
    ASSERT_EQ(import(l.bytes()), 0);
    EXPECT_EQ(valuesOf(0, kInParamPan), (std::vector<std::int32_t>{160, 0, 320, 73}));
    EXPECT_EQ(valuesOf(0, kInParamFader), std::vector<std::int32_t>{});
    EXPECT_EQ(mixerStaticParams[0][kInParamFader], 320);
    EXPECT_EQ(mixerStaticParams[0][kInParamPan], 160);
    // Track 1: offsets -40 and -19 (a pan delta of -160).
    EXPECT_EQ(mixerStaticParams[1][kInParamFader], 280);
    EXPECT_EQ(mixerStaticParams[1][kInParamPan], 0);
    EXPECT_EQ(valuesOf(1, kInParamFader), (std::vector<std::int32_t>{0, 160}));
    EXPECT_EQ(valuesOf(1, kInParamPan), std::vector<std::int32_t>{0});
}

TEST_F(LegacyImport, HostileValuesStayWithinTheirRanges) {
    LegacyList l = basicList();
    l.regions.push_back({"Stray", 0, 100, 7});  // no file 7
    // Index 3 is the stray region that was not taken, and -5 and 9 lie outside the table. Only the
    // entry at 2000 can be placed, and its region is 1000 long.
    l.entries = {{{{3, 0}}, {{-5, 0}}, {{9, 0}}, {{0, 2000}}}};
    l.mixes = {{{{5000, -1000, 10, 0, 1}}}, {{{-7, 0x7FFFFFFF, 10, 0, 1}}}};
    // Offsets at both ends of the 32-bit range make a plain signed addition overflow, for example
    // 5000 + 0x7FFFFFFF. The results must still end at the limits, 400 for a fader and 320 for a
    // pan. 0x80000001 is the lowest value that differs from kNone.
    l.offsets = {{0x7FFFFFFF, 0x7FFFFFFF}, {std::int32_t(0x80000001u), std::int32_t(0x80000001u)}};
    ASSERT_EQ(import(l.bytes()), 0);
    EXPECT_EQ(regionCount, 2);
    EXPECT_EQ(spans(0), (std::vector<Span>{{2000, 3000}}));
    EXPECT_EQ(mixerStaticParams[0][kInParamFader], 400);
    EXPECT_EQ(mixerStaticParams[0][kInParamPan], 320);
    EXPECT_EQ(mixerStaticParams[1][kInParamFader], 0);
    EXPECT_EQ(mixerStaticParams[1][kInParamPan], 0);
    for (std::int32_t ch : {0, 1})
        for (std::int32_t param : {kInParamFader, kInParamPan})
            for (std::int32_t v : valuesOf(ch, param)) {
                EXPECT_GE(v, 0);
                EXPECT_LE(v, param == kInParamFader ? 400 : 320);
            }
}

TEST_F(LegacyImport, DamagedListsAreRefusedWithTheirMessageAndNothingTaken) {
    const std::string format = kMsgBadFormat;
    const std::string reading = kMsgTroubleReading;
    // A case either changes a field before the list is built or cuts the finished bytes. The
    // change is a plain function pointer, so its lambdas can't capture anything.
    struct Case {
        const char* what;
        void (*change)(LegacyList&);
        std::size_t cut;  // bytes kept, 0 all
        std::string shown;
    };
    // Where a list is cut decides the message. 658 bytes end 50 bytes into the first region
    // record, after a head that promises more than is left, which is a format error. 38 bytes end
    // inside the SMPTE block, which is a reading error.
    const Case cases[] = {
        {"unknown magic", [](LegacyList& l) { l.magic = "ZUN16 EDL      "; }, 0, format},
        {"a tag in lower case", [](LegacyList& l) { l.regionsTag = "regions"; }, 0, format},
        {"a track tag with the wrong number", [](LegacyList& l) { l.firstTrackTagNumber = 2; }, 0, format},
        {"region records too small", [](LegacyList& l) { l.regionBytes = 112; }, 0, format},
        {"entry records too small", [](LegacyList& l) { l.entryBytes = 4; }, 0, format},
        {"mix records too small", [](LegacyList& l) { l.mixBytes = 16; }, 0, format},
        {"a rate below 3000", [](LegacyList& l) { l.rate = 2000; }, 0, format},
        {"a rate above 400000", [](LegacyList& l) { l.rate = 500000; }, 0, format},
        {"a table beyond the work buffer", [](LegacyList& l) { l.fileBytes = 2097152; }, 0, format},
        {"cut inside the region table", [](LegacyList&) {}, 16 + 12 + 24 + 16 + 2 * 260 + 20 + 50, format},
        {"cut inside a head", [](LegacyList&) {}, 16 + 12 + 10, reading},
        {"cut before the mutes", [](LegacyList&) {}, 0, reading},
        {"shorter than its magic", [](LegacyList&) {}, 9, reading},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LegacyList l = basicList();
        c.change(l);
        std::vector<std::uint8_t> bytes = l.bytes();
        if (c.cut != 0) bytes.resize(c.cut);
        // This cut depends on the full length, so it can't stand in the table. The list ends with
        // one mute word for each of its two tracks; taking 8 bytes off leaves the MUTE tag with
        // nothing behind it.
        if (std::string(c.what) == "cut before the mutes") bytes.resize(bytes.size() - 8);
        EXPECT_EQ(import(bytes), 1);
        EXPECT_EQ(messages(), std::vector<std::string>{c.shown});
        EXPECT_EQ(bytesOf("old.edl"), bytes);
        // All cases run in one session, so anything a refused list left behind would show here or
        // in a later round. The drawing freeze must be lifted on the refusal paths as well.
        EXPECT_EQ(regionCount, 0);
        EXPECT_EQ(soundFileCount, 0);
        EXPECT_EQ(mtEntryCount[0][0], 0);
        EXPECT_EQ(automationLists[0][0].count, 0);
        EXPECT_EQ(std::string(sessionPath), "");
        EXPECT_EQ(sessionModified, 0);
        EXPECT_EQ(mtDrawFrozen, 0);
    }
}

TEST_F(LegacyImport, MissingFileAndFailedRegionEndTheImport) {
    // Called directly because import() would first create the file.
    EXPECT_EQ(ImportLegacyEditList(programPath("gone.edl").c_str()), 1);
    EXPECT_EQ(messages(), std::vector<std::string>{kMsgTroubleOpening});
    EXPECT_EQ(std::string(sessionPath), "");

    LegacyList l = basicList();
    // The good region Intro stands before the failing one, so the zero counts below also show that
    // nothing taken before the failure stays.
    l.regions[2].end = l.regions[2].start;  // zero length
    EXPECT_EQ(import(l.bytes()), 1);
    EXPECT_EQ(messages(), std::vector<std::string>{"Region Has Zero Length!"});
    EXPECT_EQ(regionCount, 0);
    EXPECT_EQ(mtEntryCount[0][0], 0);
    EXPECT_EQ(std::string(sessionPath), "");
}

// A changed session is closed (and saved to its own path when asked) before
// the older list's path becomes the session's, so the older file survives.
TEST_F(LegacyImport, TheOpenSessionIsSavedToItsOwnPathBeforeTheImport) {
    ASSERT_EQ(add(5, 0, region(0, 1000, "Kept")), 0);
    ASSERT_TRUE(sessionModified);
    const std::vector<std::uint8_t> older = basicList().bytes();
    writeBytes("old.edl", older);
    messages();
    // Button 6 is Yes and has to be queued before the import opens its question. The save goes to
    // Mix.edl, and only then does the session take the older list's path.
    plat::queueMessageBoxButton(6);
    ASSERT_EQ(ImportLegacyEditList(programPath("old.edl").c_str()), 0);
    EXPECT_EQ(messages(), std::vector<std::string>{"Save Current Session File Before Closing?"});
    EXPECT_EQ(bytesOf("old.edl"), older);
    const std::vector<std::uint8_t> saved = bytesOf("Mix.edl");
    ASSERT_GT(saved.size(), kSessionHeadBytes);
    EXPECT_EQ(mtEntryCount[0][5], 0);
    EXPECT_EQ(std::string(sessionPath), programPath("old.edl"));

    // Cancel keeps the open session and its path.
    ASSERT_EQ(add(5, 0, region(0, 1000, "Kept")), 0);
    // Button 2 is Cancel: the import returns 1 and the entry just added on track 5 is still there.
    plat::queueMessageBoxButton(2);
    EXPECT_EQ(ImportLegacyEditList(programPath("old.edl").c_str()), 1);
    EXPECT_EQ(mtEntryCount[0][5], 1);
    EXPECT_EQ(std::string(sessionPath), programPath("old.edl"));
}

}  // namespace
