// Layers chosen and copied, whole layers cleared, the track switches, and the
// slips of the marked area with their checks.
#include "mt_edit_fixture.h"

// These tests place entries on a track's four layers, run one layer, switch or slip command, and
// compare the entry spans, counts and undo labels it leaves. Layers and rows count from 0, and a
// row of -1 stands for the hot row. The commands share global state such as the current layer per
// track, the marks, the cursor and the latched Ctrl key, so each test sets what it needs before
// the call.
TEST_F(MtEditTest, LayerChoicesRefuseWhatIsNoLayerOrRow) {
    ASSERT_EQ(add(2, 0, region(0, 1000)), 0);
    hotTrack.hotRow = 2;
    SelectTrackLayer(4, -1);  // key 5
    EXPECT_EQ(trackLayer[2], 0u);
    // Neither setter may write for a row outside the track table, whether the row is negative or
    // too large. Track 2 is checked afterwards and still shows layer 0.
    for (std::int32_t row : {-5, 68, 1000}) {
        SelectTrackLayer(1, row);
        SetTrackLayer(1, row);
    }
    SetTrackLayer(-1, 2);
    EXPECT_EQ(trackLayer[2], 0u);
    // The only entry lies on layer 0, which is current, so no other layer counts as used. Once
    // layer 1 is chosen the same entry counts.
    EXPECT_EQ(CountOtherUsedLayers(2), 0);
    SelectTrackLayer(1, -1);
    EXPECT_EQ(trackLayer[2], 1u);
    EXPECT_EQ(CountOtherUsedLayers(2), 1) << "layer 0 holds an entry";
    // Ctrl reaches every row.
    latchedCtrl = 1;
    SelectTrackLayer(3, -1);
    for (std::int32_t t : {0, 2, 47, 50}) EXPECT_EQ(trackLayer[t], 3u) << t;
    // The control track takes no layer, even when Ctrl applies the choice to the other tracks.
    EXPECT_EQ(trackLayer[kControlTrackNumber], 0u);
}

TEST_F(MtEditTest, CopyingATrackToALayerCutsOnlyWhereTheMarksDo) {
    const std::int32_t r = region(0, 1000);
    for (std::uint32_t at : {0u, 2000u, 4000u}) ASSERT_EQ(add(0, at, r), 0);
    // The source entry gets its own offset and reverse setting, to show below that the copy does
    // not carry them over but holds -1 in both.
    entry(0, 1).offset = 300;
    entry(0, 1).reverse = 1;
    const std::int32_t regions = regionCount;
    CopyTrackToLayer(2);
    EXPECT_EQ(spans(0, 2), spans(0, 0));
    EXPECT_EQ(regionCount, regions) << "whole entries share their regions";
    EXPECT_EQ(mtEntryLists[2][0][1].offset, -1);
    EXPECT_EQ(mtEntryLists[2][0][1].reverse, -1);
    EXPECT_EQ(newestLabel(), "_Copy-Track-To-Layer");
    mtMarks.markBegin = 500;
    mtMarks.markEnd = 4500;
    CopyTrackToLayer(3);
    // The marks 500 to 4500 cut the first entry to 500-1000 and the last to 4000-4500. The middle
    // entry lies wholly inside and keeps its shared region, so just two new regions appear.
    EXPECT_EQ(spans(0, 3), (std::vector<Span>{{500, 1000}, {2000, 3000}, {4000, 4500}}));
    EXPECT_EQ(regionCount, regions + 2) << "a new region for each cut entry";
    EXPECT_EQ(mtMarks.markBegin, 500u);
    EXPECT_EQ(newestLabel(), "_Copy-Marked-Area-To-Layer");
}

TEST_F(MtEditTest, ClearingBackgroundLayersKeepsTheCurrentOne) {
    const std::int32_t r = region(0, 1000);
    for (std::int32_t layer = 0; layer < 4; ++layer)
        for (std::uint32_t at : {0u, 2000u}) ASSERT_EQ(AddMtEntry(layer, 0, at, r, 0, 0, 0, -1, -1, -1, -1, -1, 1), 0);
    trackLayer[0] = 1;
    // The layer argument -2 selects the background layers, here 0, 2 and 3, since layer 1 is
    // current.
    ClearTrackEntries(0, -2, 1);
    for (std::int32_t layer = 0; layer < 4; ++layer) {
        EXPECT_EQ(mtEntryCount[layer][0], layer == 1 ? 2 : 0) << layer;
        if (layer != 1) {
            // A cleared list keeps room for ten entries, and its first slot is marked free with
            // type -1.
            EXPECT_EQ(mtEntryCapacity[layer][0], 10u) << layer;
            EXPECT_EQ(mtEntryLists[layer][0][0].type, -1) << layer;
        }
    }
    EXPECT_EQ(newestLabel(), "_Clr-MTEntries");
}

TEST_F(MtEditTest, CtrlDisableSetsEveryTrackToTheInverseOfTheClickedOne) {
    trackDisabled[5] = 1;
    trackDisabled[9] = 0;
    latchedCtrl = 1;
    // Track 9 is enabled, so its inverse, disabled, goes to every input track, including track 5,
    // which was disabled already.
    ToggleTrackDisable(9);
    for (std::int32_t t = 0; t < kInputTracks; ++t) EXPECT_EQ(trackDisabled[t], 1) << t;
    // Ctrl is not latched again here, and the second call changes track 9 alone.
    ToggleTrackDisable(9);
    EXPECT_EQ(trackDisabled[9], 0) << "alone";
    EXPECT_EQ(trackDisabled[5], 1);
    SetTrackEntryTexture(0, 3, 25);
    EXPECT_EQ(TrackTexture(0, 3), 0);
    // Written straight into the table, past the setter, to show that the reader guards the range 0
    // to 19 too.
    entryTextures[1][3] = 20;
    EXPECT_EQ(TrackTexture(1, 3), 0) << "20 and more read as the first";
    SetTrackEntryTexture(1, 3, 19);
    EXPECT_EQ(TrackTexture(1, 3), 19);
}

TEST_F(MtEditTest, SlipsTakeTheSmallestRoomAndRefuseACutBoundary) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> next;  // per track 0 and 1, where the entry after the marks starts
        bool bothTracks;
        std::uint32_t cursor;
        bool allLayers;
        std::vector<Span> track0, track1;
        std::uint32_t markBegin;
        std::size_t messages;
    };
    // The cursor asks for a move of 10000, but the entry 10000-11000 may only go until its end
    // meets the next start at 15000, so it moves 4000. With two tracks the smaller room wins for
    // both, which keeps them aligned with each other and with the marks.
    const Case cases[] = {
        {"later by 10000 with 4000 of room moves 4000", {15000, 17000}, false, 20000, false,
         {{14000, 15000}, {15000, 16000}}, {{10000, 11000}, {17000, 18000}}, 14000, 0},
        {"two tracks with 4000 and 6000: both and the marks move 4000", {15000, 17000}, true, 20000, false,
         {{14000, 15000}, {15000, 16000}}, {{14000, 15000}, {17000, 18000}}, 14000, 0},
        {"earlier, the mark begin cutting an entry: refused", {15000, 17000}, false, 9000, false,
         {{9500, 11000}, {15000, 16000}}, {{10000, 11000}, {17000, 18000}}, 10000, 1},
        {"all layers, refused on layer 3: nothing moves", {15000, 17000}, false, 20000, true,
         {{10000, 11000}, {15000, 16000}}, {{10000, 11000}, {17000, 18000}}, 10000, 1},
    };
    for (const Case& c : cases) {
        ResetEditTables();
        resetViewState();
        const std::int32_t r = region(0, 1000);
        const bool refusedByLayer3 = c.allLayers;
        const bool cutAtBegin = c.messages != 0 && !c.allLayers;
        // For the refused case the entry runs from 9500 to 11000, so the mark begin at 10000 falls
        // inside it; the other cases start it exactly on the mark.
        ASSERT_EQ(add(0, cutAtBegin ? 9500 : 10000, region(0, cutAtBegin ? 1500 : 1000)), 0);
        ASSERT_EQ(add(0, c.next[0], r), 0);
        ASSERT_EQ(add(1, 10000, r), 0);
        ASSERT_EQ(add(1, c.next[1], r), 0);
        if (refusedByLayer3) {
            // This entry spans 10500-11500 and is cut by the mark end at 11000. Track 0 on layer 0
            // could move, so the unchanged spans show that all layers are checked before any entry
            // is shifted.
            ASSERT_EQ(AddMtEntry(3, 0, 10500, region(0, 1000), 0, 0, 0, -1, -1, -1, -1, -1, 1), 0);
        }
        // Without this selection only track 0 slips, although track 1 has an entry between the
        // marks as well.
        if (c.bothTracks) trackSelection.numberSelected[0] = trackSelection.numberSelected[1] = 1;
        mtMarks.markBegin = 10000;
        mtMarks.markEnd = 11000;
        mtCursor.cursor = c.cursor;
        // Takes away earlier dialog requests, so that the message count below belongs to this
        // slip.
        plat::takeDialogRequests();
        if (c.allLayers) SlipTrackAllLayers();
        else SlipTrack();
        EXPECT_EQ(spans(0), c.track0) << c.what;
        EXPECT_EQ(spans(1), c.track1) << c.what;
        EXPECT_EQ(mtMarks.markBegin, c.markBegin) << c.what;
        EXPECT_EQ(messages().size(), c.messages) << c.what;
    }
}
