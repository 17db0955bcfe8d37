// Soft edges kept inside the entry, its file's handles and its neighbours;
// typed milliseconds; splices; the marked-area form; the prompts answered by
// keys; the grid fill; the key entry's words in saves and undo states.
#include "mt_edit_fixture.h"

#include "app/view_management.h"
#include "platform/testing/testing.h"
#include "sync/time_formats.h"
#include "tests/app/kit_fixture.h"
#include "tests/support/prompt_typist.h"

// The expected values fit the whole part of ms times 44.1 plus one: 10 ms is 441 and gives 442, 12
// ms is 529.2 and gives 530. Zero, empty text and text without leading digits give 0, while "12x"
// counts as 12.
TEST_F(MtEditTest, TypedMillisecondsBecomeSamplesAndTextIsAHardEdge) {
    struct Case {
        const char* text;
        std::uint32_t samples;
    };
    const Case cases[] = {{"1", 45}, {"10", 442}, {"0", 0}, {"", 0}, {"abc", 0}, {"12x", 530}, {"99999", 4409956}};
    for (const Case& c : cases) EXPECT_EQ(SoftEdgeMsToSamples(c.text), c.samples) << c.text;
}

TEST_F(MtEditTest, ClampKeepsSoftEdgesInsideTheEntryTheHandlesAndEachOther) {
    struct Case {
        const char* what;
        std::uint32_t regionStart, regionEnd;  // frames of the 441000-frame file
        std::int32_t variSpeed;
        std::uint32_t c, d;
        // Tells the clamp which edge was set last, 0 for the start and 1 for the end. That edge is
        // the one shortened when the two overlap.
        std::int32_t preferEnd;
        std::uint32_t wantC, wantD;
    };
    // Frames outside the region limit an edge: a region ending at 440800 of 441000 leaves 200 for
    // the end. With 700 and 600 in a 1000-sample entry, the start drops to 1000 - 600 = 400 or the
    // end to 1000 - 700 = 300. At double speed 300 frames last 150 samples.
    const Case cases[] = {
        {"longer than the entry", 100000, 101000, -1, 5000, 0, 0, 1000, 0},
        {"a region from frame 0 has no start handle", 0, 1000, -1, 200, 0, 0, 0, 0},
        {"cut to the frames before the region", 300, 1300, -1, 500, 0, 0, 300, 0},
        {"cut to the frames after the region", 100000, 440800, -1, 0, 500, 1, 0, 200},
        {"overlapping, the start just set gives way", 100000, 101000, -1, 700, 600, 0, 400, 600},
        {"overlapping, the end just set gives way", 100000, 101000, -1, 700, 600, 1, 700, 300},
        {"at 200 % a handle of 300 frames is 150 samples", 300, 2300, 200000000, 500, 0, 0, 150, 0},
    };
    for (const Case& c : cases) {
        ResetEditTables();
        resetViewState();
        const std::int32_t r = region(c.regionStart, c.regionEnd);
        ASSERT_EQ(AddMtEntry(0, 0, 10000, r, 0, 0, 0, 0, 0, c.variSpeed, -1, -1, 1), 0) << c.what;
        MtEntry& e = entry(0, 0);
        // Written straight into the entry, so the clamp gets the values at their full, unlimited
        // size.
        e.startSoftEdge = c.c;
        e.endSoftEdge = c.d;
        ClampSoftEdges(&e, 0, c.preferEnd);
        EXPECT_EQ(e.startSoftEdge, c.wantC) << c.what;
        EXPECT_EQ(e.endSoftEdge, c.wantD) << c.what;
    }
}

TEST_F(MtEditTest, SplicesReachOnlyATouchingNeighbour) {
    struct Case {
        const char* what;
        // Type 0 sets the start edge alone, 3 also sets the end edge of a touching entry before
        // it, and 5 sets both edges of the selected entry and reaches that neighbour too.
        std::int32_t type;
        std::uint32_t previousStart;  // a 1000-sample entry before the selected one at 10000
        std::uint32_t wantPreviousEnd, wantStart, wantEnd;
    };
    // The previous entry is 1000 samples long: from 9000 it ends at 10000 and touches, from 8000
    // it leaves a gap of 1000. The regions have far more than 441 frames on either side, so the
    // handles do not shorten these edges.
    const Case cases[] = {
        {"start splice, touching", 3, 9000, 441, 441, 0},
        {"start splice, a gap before", 3, 8000, 0, 441, 0},
        {"start only never reaches the neighbour", 0, 9000, 0, 441, 0},
        {"both splices", 5, 9000, 441, 441, 441},
    };
    for (const Case& c : cases) {
        ResetEditTables();
        resetViewState();
        ASSERT_EQ(add(0, c.previousStart, region(100000, 101000)), 0);
        ASSERT_EQ(add(0, 10000, region(100000, 101000)), 0);
        entry(0, 1).selected = 1;
        SetSelectedMtEntriesSoftEdge(c.type, 441, 0);
        EXPECT_EQ(entry(0, 0).endSoftEdge, c.wantPreviousEnd) << c.what;
        EXPECT_EQ(entry(0, 1).startSoftEdge, c.wantStart) << c.what;
        EXPECT_EQ(entry(0, 1).endSoftEdge, c.wantEnd) << c.what;
    }
}

TEST_F(MtEditTest, ToMarkedAreaWithoutMarksMirrorsTheCursorAboutTheSplice) {
    ASSERT_EQ(add(0, 9000, region(100000, 101000)), 0);
    ASSERT_EQ(add(0, 10000, region(100000, 101000)), 0);
    mtCursor.cursor = 9700;  // 300 before the later entry's start
    // Without marks the distance from cursor to splice, 10000 - 9700 = 300, becomes the edge on
    // both sides of the splice.
    SetSoftEdgesToMarkedArea();
    EXPECT_EQ(entry(0, 1).startSoftEdge, 300u);
    EXPECT_EQ(entry(0, 0).endSoftEdge, 300u);
    EXPECT_EQ(newestLabel(), "_Set-MT-Entry-SoftEdge");
    // Marked: the area gives the edges.
    mtMarks.markBegin = 10800;
    mtMarks.markEnd = 11200;
    SetSoftEdgesToMarkedArea();
    // The area from 10800 to 11200 lies evenly about the entry's end at 11000, which gives 200
    // samples.
    EXPECT_EQ(entry(0, 1).endSoftEdge, 200u);
}

TEST_F(MtEditTest, ClearingTrackSoftEdgesKeepsThoseOutsideTheMarks) {
    for (std::uint32_t at : {0u, 1000u, 5000u}) ASSERT_EQ(add(0, at, region(100000, 101000)), 0);
    for (std::int32_t i = 0; i < 3; ++i) entry(0, i).startSoftEdge = entry(0, i).endSoftEdge = 100;
    mtMarks.markBegin = 900;
    mtMarks.markEnd = 1500;
    // The entries run 0-1000, 1000-2000 and 5000-6000. Marks 900 to 1500 hold just the splice at
    // 1000, so the two edges that meet there go; those at 0 and 2000 and the third entry's keep
    // their 100.
    ClearTrackSoftEdges(0, 0);
    EXPECT_EQ(entry(0, 0).endSoftEdge, 0u);
    EXPECT_EQ(entry(0, 1).startSoftEdge, 0u);
    EXPECT_EQ(entry(0, 0).startSoftEdge, 100u);
    EXPECT_EQ(entry(0, 1).endSoftEdge, 100u);
    EXPECT_EQ(entry(0, 2).startSoftEdge, 100u);
    EXPECT_EQ(newestLabel(), "_Clr-SoftEdges");
}

TEST_F(MtEditTest, RecordSoftEdgesReachTheTouchingNeighbours) {
    ASSERT_EQ(add(0, 0, region(100000, 101000)), 0);
    ASSERT_EQ(add(0, 1000, region(100000, 101000)), 0);
    ASSERT_EQ(add(0, 2000, region(100000, 101000)), 0);
    // Sample 1500 lies in the middle entry. Its 1 ms becomes 45 samples on both its edges and on
    // the neighbours' edges that face it.
    ApplyRecordSoftEdges(0, 1500, 1);
    EXPECT_EQ(entry(0, 1).startSoftEdge, 45u);
    EXPECT_EQ(entry(0, 1).endSoftEdge, 45u);
    EXPECT_EQ(entry(0, 0).endSoftEdge, 45u);
    EXPECT_EQ(entry(0, 2).startSoftEdge, 45u);
    // A setting of 0 leaves existing edges as they are instead of clearing them.
    ApplyRecordSoftEdges(0, 1500, 0);  // off
    EXPECT_EQ(entry(0, 1).startSoftEdge, 45u);
}

TEST_F(MtEditTest, GridFillPutsAnEntryOnEveryGridPointInTheMarks) {
    // The mode is global and outlives the test, so it is put back at the end. An ASSERT added to
    // this body could return early and skip that.
    const std::int32_t savedMode = timeDisplayMode.load();
    timeDisplayMode.store(kDisplaySamples);
    struct Case {
        const char* what;
        std::int32_t grid;
        std::uint32_t markBegin;
        std::vector<Span> after;
    };
    // The region is 1500 long, so an entry is cut to 1000 where the next one starts. The last
    // starts at 3000 and runs to 4500, past the end mark; none starts on the end mark 4000 itself.
    const Case cases[] = {
        {"from 0: starts 0-3 steps, the last keeps 1.5", 1000, 0, {{0, 1000}, {1000, 2000}, {2000, 3000}, {3000, 4500}}},
        {"from inside a step: the first grid point after", 1000, 500, {{1000, 2000}, {2000, 3000}, {3000, 4500}}},
        {"a grid of 0 stops at once", 0, 500, {}},
    };
    for (const Case& c : cases) {
        ResetEditTables();
        resetViewState();
        const std::int32_t r = region(0, 1500);
        snapGridSize = c.grid;
        mtMarks.markBegin = c.markBegin;
        mtMarks.markEnd = 4000;
        const std::int32_t before = undoCurrentSlot;
        AddMtEntriesToGrid(0, 0, 0, r, 0, 0, 0, -1, -1);
        EXPECT_EQ(spans(0), c.after) << c.what;
        // This holds for the grid of 0 too: one undo state is saved although no entry is added.
        EXPECT_EQ(statesSince(before), 1) << c.what;
        EXPECT_EQ(newestLabel(), "_Add-MTEntries-To-Grid") << c.what;
    }
    // The Insert command hands over with Ctrl, marks and snapping.
    ResetEditTables();
    resetViewState();
    const std::int32_t r = region(0, 1500);
    selectInList(r);
    snapGridSize = 1000;
    mtMarks.markBegin = 0;
    mtMarks.markEnd = 2000;
    latchedCtrl = 1;
    // The region argument is -1, so the region selected in the list is used. Marks 0 to 2000 take
    // starts at 0 and 1000.
    AddMtEntriesFromRegions(0, 0, 0, -1, 0, 0, 0, -1, -1);
    EXPECT_EQ(spans(0), (std::vector<Span>{{0, 1000}, {1000, 2500}}));
    EXPECT_EQ(newestLabel(), "_Add-MTEntries-To-Grid");
    timeDisplayMode.store(savedMode);
}

TEST_F(MtEditTest, TheKeyEntrysFourWordsAreSavedAndComeBackWithUndo) {
    const std::int32_t r = region(0, 1000);
    ASSERT_EQ(add(4, 2000, r), 0);
    const std::string path = programPath("Keys.edl");
    ASSERT_EQ(WriteSessionFile(path.c_str(), 0, 0, -1, -1), 0);
    std::vector<std::uint8_t> bytes = bytesOf("Keys.edl");
    // Words are 4 bytes, so 51 to 54 fill bytes 204 to 219. They hold -1 while no key entry is
    // selected.
    for (std::int32_t w : {51, 52, 53, 54}) EXPECT_EQ(wordAt(bytes, std::size_t(w) * 4), -1) << "word " << w;
    // Select, edit, undo: the four words return.
    SelectMtEntryAt(4, 2500);
    hotTrack.hotRow = 4;
    mtCursor.cursor = 2500;
    SplitKeepMtEntries(1);
    DeselectAllMtEntries(0);
    // The key entry must be gone before the undo, or the checks below could pass on values left
    // from the selection.
    ASSERT_EQ(keyEntryRow, -1);
    UndoEdl(1);
    EXPECT_EQ(keyEntryStart, 2000u);
    EXPECT_EQ(keyEntryEnd, 3000u);
    EXPECT_EQ(keyEntryOffset, -1);
    EXPECT_EQ(keyEntryRow, 4);
    EXPECT_EQ(mtEntryCount[0][4], 1);
}

// The prompts of the soft edges, answered by keys.
class SoftEdgePromptTest : public MtEditTest {
protected:
    void SetUp() override {
        MtEditTest::SetUp();
        prompts_ = std::make_unique<kit_test::PromptWindows>("SOFT_EDGE_TEST_MAIN");
    }
    void TearDown() override {
        // Released before the base fixture is torn down; left to the destructor, the windows would
        // outlive that step.
        prompts_.reset();
        MtEditTest::TearDown();
    }
    std::unique_ptr<kit_test::PromptWindows> prompts_;
};

TEST_F(SoftEdgePromptTest, TypedSoftEdgesAndTheAutoRecordSetting) {
    ASSERT_EQ(add(0, 10000, region(100000, 110000)), 0);
    test_support::PromptTypist typist;
    struct Case {
        const char* what;
        std::int32_t type;
        const char* typed;
        std::uint32_t wantStart, wantEnd;
    };
    // The entry is not reset between cases, so the start of 442 set by the second is still
    // expected in the last two. Type 0 sets the start, 1 the end and 2 both.
    const Case cases[] = {
        {"1 ms is 45 samples", 0, "1", 45, 0},
        {"both", 2, "10", 442, 442},
        {"text is a hard edge", 1, "abc", 442, 0},
        {"a cancelled prompt changes nothing", 0, "", 442, 0},
    };
    for (const Case& c : cases) {
        MtEntryCursor at{};
        FindMtEntryAt(0, 0, 10500, &at);
        typist.answerNext(c.typed);
        SetMtEntrySoftEdge(c.type, &at, 0);
        EXPECT_EQ(entry(0, 0).startSoftEdge, c.wantStart) << c.what;
        EXPECT_EQ(entry(0, 0).endSoftEdge, c.wantEnd) << c.what;
    }
    prefs.autoRecordSoftEdgeMs = 0;
    typist.answerNext("25");
    AskAutoRecordSoftEdge();
    EXPECT_EQ(prefs.autoRecordSoftEdgeMs, 25u);
    typist.answerNext("");
    AskAutoRecordSoftEdge();
    // The setting is kept in milliseconds, not samples. An empty answer leaves it at 25, although
    // the conversion itself turns empty text into 0.
    EXPECT_EQ(prefs.autoRecordSoftEdgeMs, 25u);
}
