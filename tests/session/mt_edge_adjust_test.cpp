// The entry-edge adjust by keys and menus: which edge is grabbed, how far it
// may move, shared regions copied, the edge message of a mouse release on
// number-selected tracks, a peer's adjust words checked before use, and the
// cache pass a trim asks for.
#include "mt_edit_fixture.h"

#include "app/main_window.h"
#include "app/preferences.h"
#include "app/worker_threads.h"
#include "platform/ui/message_queue.h"

namespace {

// Where the edge is looked for, where the cursor is, and the modifiers.
struct Adjust {
    std::uint32_t position;
    std::uint32_t cursor;
    bool ctrl, shift;
};

// The cursor is set before the call because the adjust takes its destination from mtCursor, while
// the argument only says which edge to grab. The latches are 0/1 words, so the bools are turned
// into numbers.
void runAdjust(const Adjust& a) {
    mtCursor.cursor = a.cursor;
    latchedCtrl = a.ctrl ? 1 : 0;
    latchedShift = a.shift ? 1 : 0;
    AdjustMtEntriesToPosition(a.position, 0);
    // Both latches drop again so a later call in the same test starts as a plain adjust.
    latchedCtrl = latchedShift = 0;
}

}  // namespace

// Each case builds track 0 from nothing, makes one adjust and compares the whole list. The regions
// cover 100000 to 101000 of a 441000-frame file, so the neighbours set the limit here and never
// the file.
TEST_F(MtEditTest, AdjustGrabsTheNearerEdgeAndMovesItWithinItsNeighbours) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> starts;  // 1000-sample entries of regions with room both sides
        Adjust adjust;
        std::vector<Span> after;
    };
    // Distances decide the edge and a tie goes to the end. In [10000,11000) position 10500 is 500
    // from both edges and takes the end, while 10499 is 499 from the start and takes that. In the
    // gap from 11000 to 13000, 12000 is the tie and 12001 belongs to the later start.
    const Case cases[] = {
        {"halfway inside an entry: its end", {10000}, {10500, 10500, false, false}, {{10000, 10500}}},
        {"nearer the start: the start", {10000}, {10499, 10499, false, false}, {{10499, 11000}}},
        {"halfway in a gap: the earlier end", {10000, 13000}, {12000, 12000, false, false}, {{10000, 12000}, {13000, 14000}}},
        {"nearer the later start in a gap", {10000, 13000}, {12001, 12001, false, false}, {{10000, 11000}, {12001, 14000}}},
        {"plain U cannot grow an end into its butted neighbour", {10000, 11000}, {10999, 11500, false, false},
         {{10000, 11000}, {11000, 12000}}},
        {"Ctrl+U moves the end and the butted start together", {10000, 11000}, {10999, 11500, true, false},
         {{10000, 11500}, {11500, 12000}}},
        {"Shift+U grows the end and pushes the butted run", {10000, 11000, 12000, 20000}, {10999, 11500, false, true},
         {{10000, 11500}, {11500, 12500}, {12500, 13500}, {20000, 21000}}},
        {"a start moving earlier stops at the previous end", {10000, 13000}, {13001, 11000, false, false},
         {{10000, 11000}, {11000, 14000}}},
        {"an end growing into the next start stops there", {10000, 13000}, {10999, 15000, false, false},
         {{10000, 13000}, {13000, 14000}}},
    };
    for (const Case& c : cases) {
        // The tables and the view state are reset separately, since resetViewState leaves entries
        // and regions alone.
        ResetEditTables();
        resetViewState();
        for (std::uint32_t at : c.starts) ASSERT_EQ(add(0, at, region(100000, 101000)), 0) << c.what;
        // Read after the entries are added, so that only states stored by the adjust are counted.
        const std::int32_t before = undoCurrentSlot;
        runAdjust(c.adjust);
        EXPECT_EQ(spans(0), c.after) << c.what;
        // One state is expected even where no edge moves, as when a plain adjust is blocked by a
        // butted neighbour.
        EXPECT_EQ(statesSince(before), 1) << c.what;
        EXPECT_EQ(newestLabel(), "_Adjust-MTEntry") << c.what;
        // The cursor stays where it was put even if the edge stopped short of it: with the cursor
        // at 15000 the end stops at 13000.
        EXPECT_EQ(mtCursor.cursor, c.adjust.cursor) << c.what;
        // Each entry's region follows its edges frame for frame.
        for (std::int32_t i = 0; i < mtEntryCount[0][0]; ++i) {
            // Pushed entries keep 1000 frames and trimmed ones change with their edge. After the
            // Ctrl case the regions are 1500 and 500 frames long.
            const RegionRecord& r = regionTable[entry(0, i).region];
            EXPECT_EQ(r.end - r.start, entry(0, i).end - entry(0, i).start) << c.what << " entry " << i;
        }
    }
}

// The region is 500 frames long, so the entry starts as [0,500). Only 500 more frames follow in
// the file, and the pull to 5000 therefore ends at 1000.
TEST_F(MtEditTest, AdjustStopsAtTheFileAndRefusesAZeroLengthRegion) {
    // The file has 441000 frames; the region ends 500 before its end.
    ASSERT_EQ(add(0, 0, region(440000, 440500)), 0);
    runAdjust({499, 5000, false, false});
    EXPECT_EQ(spans(0), (std::vector<Span>{{0, 1000}})) << "the end stops at the file's last frame";
    // Drops the requests recorded so far, so the check below sees only what the second adjust
    // raises.
    plat::takeDialogRequests();
    // Position 999 grabs the end at 1000 and the cursor at 0 would put it on the entry's own
    // start, leaving no frames. The adjust is refused and the entry keeps its length.
    runAdjust({999, 0, false, false});
    EXPECT_EQ(spans(0), (std::vector<Span>{{0, 1000}}));
    EXPECT_EQ(messages(), (std::vector<std::string>{"Reduction Of Region To Zero Length Is Not Allowed!"}));
}

TEST_F(MtEditTest, TrimmingASharedRegionGivesTheEntryItsOwnRenumberedCopy) {
    const std::int32_t shared = region(100000, 101000, "Take");
    ASSERT_EQ(add(0, 0, shared), 0);
    ASSERT_EQ(add(1, 0, shared), 0);
    // Position 900 is nearer the end at 1000, and moving that to 800 cuts 200 frames. The copy
    // therefore ends at 100800 while the shared region still ends at 101000.
    runAdjust({900, 800, false, false});
    EXPECT_EQ(entry(1, 0).region, shared) << "the other entry keeps the region";
    EXPECT_EQ(regionTable[shared].end, 101000u);
    // The entry's region index has to be read again after the adjust, because the trim points the
    // entry at a different table slot.
    const std::int32_t copy = entry(0, 0).region;
    ASSERT_NE(copy, shared);
    // rfind with position 0 can match only at the front, which makes this a "starts with" test
    // that leaves the number after # open.
    EXPECT_EQ(std::string(regionTable[copy].name).rfind("Take | #", 0), 0u) << regionTable[copy].name;
    EXPECT_EQ(regionTable[copy].end, 100800u);
}

// Position 0 lies in the gap before the first entry, so the start at 44100 is grabbed and moves
// 44100 samples earlier. The region's start goes back by the same amount, from 88200 to 44100, and
// the end at 88200 stays.
TEST_F(MtEditTest, UpdateBoundaryAtZeroMovesTheFirstStartAndItsRegion) {
    ASSERT_EQ(add(0, 44100, region(88200, 132300)), 0);
    mtCursor.cursor = 0;
    AdjustMtEntriesToPosition(mtCursor.cursor, 0);
    EXPECT_EQ(spans(0), (std::vector<Span>{{0, 88200}}));
    EXPECT_EQ(regionTable[entry(0, 0).region].start, 44100u);
}

// Track 9 holds the same entry but is not number-selected, so it shows that matching positions
// alone do not bring a track into the adjust.
TEST_F(MtEditTest, NumberSelectedTracksMoveTheSameEdgeUnderOneState) {
    for (std::int32_t t : {2, 5}) ASSERT_EQ(add(t, 10000, region(100000, 101000)), 0);
    ASSERT_EQ(add(9, 10000, region(100000, 101000)), 0);
    trackSelection.numberSelected[2] = trackSelection.numberSelected[5] = 1;
    hotTrack.hotRow = 5;
    const std::int32_t before = undoCurrentSlot;
    runAdjust({10999, 10600, false, false});
    // Both tracks share a single state, and the label takes its plural form.
    EXPECT_EQ(statesSince(before), 1);
    EXPECT_EQ(newestLabel(), "_Adjust-MTEntries");
    for (std::int32_t t : {2, 5}) EXPECT_EQ(spans(t), (std::vector<Span>{{10000, 10600}})) << t;
    EXPECT_EQ(spans(9), (std::vector<Span>{{10000, 11000}}));
    EXPECT_EQ(hotTrack.hotRow, 5);
    EXPECT_EQ(mtCursor.cursor, 10600u);
}

// The adjust fields are filled by hand as for a held end edge at 11000. The release does not
// finish the work itself: it posts message 1040, and the window procedure does the adjust when the
// message is handled.
TEST_F(MtEditTest, AMouseReleaseOnNumberSelectedTracksPostsTheEdgeAndLowersWhatItRaised) {
    for (std::int32_t t : {2, 5}) ASSERT_EQ(add(t, 10000, region(100000, 101000)), 0);
    trackSelection.numberSelected[2] = trackSelection.numberSelected[5] = 1;
    hotTrack.hotRow = 5;
    entryAdjust.startEdgeGrabbed = 0;
    entryAdjust.edge = 11000;
    entryAdjust.active = 1;
    mtCursor.cursor = 10600;
    FinishMtEntryAdjust(1);
    EXPECT_EQ(entryAdjust.active, 0);
    EXPECT_EQ(undoSuppressCount, 1) << "raised until the posted message runs";
    plat::Message m{};
    // The filter runs from 1040 to 1040, so no other queued message can be taken by mistake, and
    // removing it leaves the test to deliver it once.
    ASSERT_TRUE(plat::peekMessage(m, 0, 1040, 1040, plat::kPeekRemove));
    // Ends are exclusive, so 11000 is already outside the entry. 10999 is the last position inside
    // it and leads the lookup back to the same end.
    EXPECT_EQ(m.wParam, 10999u) << "one sample inside the left entry";
    EXPECT_EQ(m.lParam, 1);
    // The message carries the edge but not the destination, so the cursor must still be at 10600
    // here. Handling it also lowers the suppression count that the release raised.
    MainWndProc(mainHwnd, 1040, m.wParam, m.lParam);
    EXPECT_EQ(undoSuppressCount, 0);
    for (std::int32_t t : {2, 5}) EXPECT_EQ(spans(t), (std::vector<Span>{{10000, 10600}})) << t;
}

TEST_F(MtEditTest, APeersAdjustWordsAreCheckedBeforeTheyApply) {
    const std::int32_t r = region(100000, 101000);
    ASSERT_EQ(add(0, 10000, r), 0);
    // The words below name the edge at 11000 and the entry's old span but not the destination,
    // which comes from the cursor.
    mtCursor.cursor = 10500;
    // ripple, track, edge, video, left index, region before, video before, start, end, then the right side
    const std::int32_t good[14] = {0, 0, 11000, 0, 0, r, -1, 10000, 11000, -1, -1, -1, 0, 0};
    struct Case {
        const char* what;
        // The index of the one word to spoil, and what to put there.
        std::int32_t word, value;
    };
    const Case damaged[] = {
        {"a track that is no input", 1, 50},
        {"an index outside the list", 4, 3},
        {"a region outside the table", 5, 9999},
        {"a region the entry does not use", 5, r + 100},
        {"an entry that is not where the peer saw it", 7, 9000},
        {"an edge that is not the entry's end", 2, 10900},
    };
    // Each round starts from a fresh copy of the good words, so exactly one word is wrong. No
    // reset is needed between rounds because a refusal must leave the entry as it was.
    for (const Case& c : damaged) {
        std::int32_t words[14];
        std::copy(std::begin(good), std::end(good), words);
        words[c.word] = c.value;
        EXPECT_EQ(ApplyMtEntryAdjustWords(words), 1) << c.what;
        EXPECT_EQ(spans(0), (std::vector<Span>{{10000, 11000}})) << c.what;
    }
    // The same words undamaged are accepted, which shows that each refusal above came from the
    // spoiled word.
    EXPECT_EQ(ApplyMtEntryAdjustWords(good), 0);
    EXPECT_EQ(spans(0), (std::vector<Span>{{10000, 10500}}));
}

TEST_F(MtEditTest, AHeldTrimAsksTheRegionCacheForAPassWhenItIsLetGo) {
    // No worker runs here: the thread's busy word shows whether a pass was asked for.
    WorkerThread& cache = workerThreads[kRegionCacheThread];
    // The caching preference and the view's scale are not covered by resetViewState, so they are
    // saved here and put back at the end.
    const std::uint32_t caching = prefs.peakDataCaching;
    prefs.peakDataCaching = 1;
    const MtViewState view = mtView;
    // At 100 samples per pixel the 2000-pixel view spans samples 0 to 200000, so the entry and
    // every grab and release position lie inside it.
    mtView.samplesPerPixel = 100;
    mtView.originSample = 0;
    mtView.clientRect = plat::Rect{0, 0, 2000, 400};
    struct Case {
        const char* what;
        std::uint32_t grab, release;
        bool asked;
    };
    // The grabs are one sample inside the entry, next to the edge they mean to take. In the last
    // case the release at 11000 equals the end that was grabbed, so nothing changes and no pass is
    // due.
    const Case cases[] = {
        {"an end pulled in", 10999, 10500, true},
        {"a start pulled out", 10001, 9000, true},
        {"an edge let go where it was", 10999, 11000, false},
    };
    for (const Case& c : cases) {
        ResetEditTables();
        resetViewState();
        ASSERT_EQ(add(0, 10000, region(100000, 101000)), 0) << c.what;
        mtCursor.cursor = c.grab;
        ASSERT_EQ(BeginMtEntryAdjust(2, 1, 0), 0) << c.what;
        cache.busy = 0;  // the pass the grab's undo state asked for ran while the edge was held
        mtCursor.cursor = c.release;
        FinishMtEntryAdjust(0);
        EXPECT_EQ(cache.busy.load() != 0, c.asked) << c.what;
    }
    cache.busy = 0;
    prefs.peakDataCaching = caching;
    mtView = view;
}
