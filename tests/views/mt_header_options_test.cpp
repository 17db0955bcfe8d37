// The MultiTrack's track headers and options: moving number-selected tracks
// to a row, selection drags and Alt runs, re-ordering that keeps the order a
// permutation, the section buttons' memories, the track-select popup, label
// prompts down the tracks, arming in an untitled session, the entry name
// position, the section offsets and region caching.
#include "tests/views/mt_fixture.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "app/input_state.h"
#include "app/main_menu.h"
#include "app/preferences.h"
#include "engine/recording.h"
#include "engine/region_cache.h"
#include "mixer/mixer_params.h"
#include "mixer/mixer_views.h"
#include "platform/dialogs/dialog_answers.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_track.h"
#include "tests/support/prompt_typist.h"

namespace {

class MtHeaderOptions : public MtFixture {
protected:
    void SetUp() override {
        MtFixture::SetUp();
        homeView(1024);
        // With the order reset, row n holds track n, which the row and track numbers in the tests
        // count on.
        std::iota(std::begin(trackOrder), std::end(trackOrder), 0);
        trackSelection = TrackSelection{};
    }
    void TearDown() override {
        std::iota(std::begin(trackOrder), std::end(trackOrder), 0);
        trackSelection = TrackSelection{};
        latchedAlt = latchedShift = latchedCtrl = 0;
        MtFixture::TearDown();
    }
    // Sorts a copy of the order and compares it with 0, 1, 2 and so on; a track that is lost or
    // listed twice shows up as a mismatch.
    static bool isPermutation() {
        std::vector<std::int32_t> seen(trackOrder, trackOrder + kMtTrackCount);
        std::sort(seen.begin(), seen.end());
        for (std::int32_t i = 0; i < kMtTrackCount; ++i)
            if (seen[i] != i) return false;
        return true;
    }
};

TEST_F(MtHeaderOptions, NumberSelectedTracksMoveToARowInTrackOrder) {
    // Tracks that come from above the row end on it, since the rows close up behind them: 3 and 5
    // moved to row 10 land on 9 and 10. Tracks from below start at the row: 12 and 20 moved to row
    // 2 land on 2 and 3. A track moved to its own row stays put.
    struct Case {
        std::vector<std::int32_t> selected;
        std::int32_t row;
        std::vector<std::pair<std::int32_t, std::int32_t>> trackAtRow;
    } cases[] = {
        {{3, 5}, 10, {{3, 9}, {5, 10}}},
        {{12, 20}, 2, {{12, 2}, {20, 3}}},
        // A track from below lands on the insertion row and pushes the one above it down.
        {{3, 20}, 10, {{3, 11}, {20, 10}}},
        {{10}, 10, {{10, 10}}},
        {{0, 1}, 67, {{0, 66}, {1, 67}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // Each case starts from a fresh order and selection, because the move before it has
        // shuffled the rows.
        std::iota(std::begin(trackOrder), std::end(trackOrder), 0);
        trackSelection = TrackSelection{};
        for (std::int32_t t : c.selected) trackSelection.numberSelected[t] = 1;
        MoveNumberSelectedTracksToRow(c.row);
        for (const auto& [track, row] : c.trackAtRow) EXPECT_EQ(FindTrackRow(track), row) << "track " << track;
        EXPECT_TRUE(isPermutation());
    }
}

TEST_F(MtHeaderOptions, AQuickDragTogglesTheSkippedRowsAndAnAltClickTheRunFromTheAnchor) {
    ToggleTrackNumberSelect(2, 0);
    ToggleTrackNumberSelect(6, 1);  // the mouse skipped rows 3 to 5
    for (std::int32_t r = 2; r <= 6; ++r) EXPECT_EQ(trackSelection.numberSelected[r], 1) << r;
    EXPECT_EQ(trackSelection.numberCount, 5);
    // The release keeps the anchor; an Alt-click from row 4 toggles the rows strictly between.
    trackSelection = TrackSelection{};
    // The next two lines do by hand what a release does: row 4 becomes the anchor and the last row
    // goes back to -1. The Alt-click on 8 then toggles 5 to 7 and 8 itself. Row 4 is left alone,
    // as a second toggle would clear it, so five rows are selected.
    ToggleTrackNumberSelect(4, 0);
    trackSelection.numberAnchorRow = trackSelection.lastNumberRow;
    trackSelection.lastNumberRow = -1;
    latchedAlt = 1;
    ToggleTrackNumberSelect(8, 0);
    for (std::int32_t r = 4; r <= 8; ++r) EXPECT_EQ(trackSelection.numberSelected[r], 1) << r;
    EXPECT_EQ(trackSelection.numberSelected[9], 0);
    EXPECT_EQ(trackSelection.numberCount, 5);
}

TEST_F(MtHeaderOptions, ADroppedHeaderMovesItsTrackAndKeepsTheOrderAPermutation) {
    mtView.topRow = 0;
    mouseY = rowTop(1) + 2;
    mouseDragActive = 1;
    DragTrackRow();
    // The drag keeps the row plus one, so row 1 is stored as 2 and 0 can mean that no drag is
    // under way.
    ASSERT_EQ(trackDragRow, 2);
    // Scroll counts far beyond the table stay inside it.
    trackDragScroll = 500;
    mouseY = rowTop(3) + 2;
    DropTrackRow();
    // The scroll count of 500 is held at the table's last row, so track 67 is the one that lands
    // on row 3.
    EXPECT_EQ(trackOrder[3], 67);
    EXPECT_TRUE(isPermutation());
    EXPECT_EQ(trackDragRow, 0);
}

TEST_F(MtHeaderOptions, TheTrackSelectPopupHasThreeColumnsAndTheModuleItem) {
    // Static because the hook captures nothing and could not reach ordinary locals. They are
    // cleared first, since statics keep their contents if the test is run again in the same
    // process.
    static std::vector<std::uint32_t> flags;
    static std::vector<std::string> texts;
    flags.clear();
    texts.clear();
    std::snprintf(channelLabels[1], sizeof channelLabels[1], "Bass");
    // The hook has to be set before the menu is shown: it copies the items while the menu is open,
    // then presses Escape so that ShowTrackSelectMenu can return.
    plat::setMenuOpenedHook(
        [](void*) {
            const auto levels = plat::openMenuLevels();
            if (!levels.empty())
                for (const auto& item : plat::menuItems(levels[0].menu)) {
                    flags.push_back(item.flags);
                    texts.push_back(item.text);
                }
            plat::testing::pressKey(plat::kVkEscape);
        },
        nullptr);
    ShowTrackSelectMenu();
    // The hook and the label are put back before the first ASSERT, which would leave the test at
    // once on a failure.
    plat::setMenuOpenedHook(nullptr, nullptr);
    channelLabels[1][0] = '\0';
    // 68 track items and three more after them. The breaks at 32 and 64 start the second and third
    // columns.
    ASSERT_EQ(texts.size(), 71u);
    std::int32_t breaks = 0;
    for (std::size_t i = 0; i < 68; ++i) breaks += (flags[i] & plat::kMenuBreak) != 0 ? 1 : 0;
    EXPECT_EQ(breaks, 2);
    EXPECT_NE(flags[32] & plat::kMenuBreak, 0u);
    EXPECT_NE(flags[64] & plat::kMenuBreak, 0u);
    EXPECT_EQ(texts[0], "[Input 01]");
    // The label follows the track's name after a dash; the first item shows the name alone.
    EXPECT_EQ(texts[1], "[Input 02] - Bass");
    EXPECT_EQ(texts[48], "[Rtn 01]");
    EXPECT_EQ(texts[54], "[Output 01]");
    EXPECT_EQ(texts[66], "[Video 01]");
    EXPECT_EQ(texts[67], "[Control 01]");
    EXPECT_EQ(texts[69], "Midi Kolvetra");
}

TEST_F(MtHeaderOptions, ALabelPromptStoresItsAnswerAndACancelEndsTheRunDown) {
    test_support::PromptTypist typist;
    hotTrack.hotRow = 0;
    // The answer is queued first because the prompt opens and closes inside EditTrackLabel.
    typist.answerNext("Kick");
    EXPECT_EQ(EditTrackLabel(0, mtView.frameInsetX, rowTop(0), 0), 0);
    EXPECT_STREQ(channelLabels[0], "Kick");
    typist.answerNext("");
    // The last argument asks for a run down the tracks. The return value tells the two outcomes
    // apart: 0 after a stored label, 1 after the cancel.
    EXPECT_EQ(EditTrackLabel(1, mtView.frameInsetX, rowTop(1), 1), 1) << "a cancel ends the run";
    EXPECT_STREQ(channelLabels[1], "");
    EXPECT_EQ(hotTrack.hotRow, 0) << "nothing moved on";
    channelLabels[0][0] = '\0';
}

TEST_F(MtHeaderOptions, ArmingInAnUntitledSessionWhoseSaveIsCancelledArmsNothing) {
    sessionPath[0] = '\0';
    // Queued ahead of the call, since the save dialog is answered while ToggleTrackRecordArm is
    // still running.
    plat::queueDialogCancel();
    ToggleTrackRecordArm(3);
    EXPECT_EQ(trackRecordArmed[3], 0);
    plat::takeDialogRequests();
}

TEST_F(MtHeaderOptions, TheEntryNamePositionKeepsItsAutoStereoPart) {
    prefs.entryNamePosition = 3;
    // Each step works on the value the step before it left, starting from 3. Choosing 10 switches
    // a ten on or off and keeps the units, so 3 becomes 13 and 12 becomes 2. Choosing 0 to 3
    // replaces the units and keeps the ten, so 13 becomes 12 and 10 becomes 13. Choosing the same
    // position twice changes nothing.
    struct Step {
        std::int32_t choose;
        std::uint32_t stored;
    } steps[] = {{10, 13}, {2, 12}, {10, 2}, {2, 2}, {0, 0}, {10, 10}, {3, 13}, {3, 13}};
    for (const Step& s : steps) {
        SetEntryNamePosition(s.choose);
        EXPECT_EQ(prefs.entryNamePosition, s.stored) << "after " << s.choose;
    }
    prefs.entryNamePosition = 1;
}

TEST_F(MtHeaderOptions, SectionOffsetsFollowTheHotTracksKind) {
    // The same button can give different offsets for different kinds of track: button 4 gives 3096
    // on track 50 and 3090 on track 60. A result of -1 means there is no such section for that
    // track, as with button 1 on 50 or button 8 on the video and control tracks.
    struct Case {
        std::int32_t button, track, offset;
    } cases[] = {{1, 0, 240},   {4, 50, 3096}, {4, 60, 3090}, {5, 60, -1},   {5, 50, 2700},
                 {8, 66, -1},   {8, 67, -1},   {8, 60, 4293}, {1, 50, -1},   {0, 0, -1}};
    for (const Case& c : cases) EXPECT_EQ(MixerSectionOffset(c.button, c.track), c.offset) << c.button << "/" << c.track;
}

TEST_F(MtHeaderOptions, InWithAltGoesToTheInputSectionsSavedRowAndUnsavedScrollsAre4293) {
    // -1 marks a slot with nothing saved, so the click below has to fall back on its defaults.
    std::fill(std::begin(sectionHotRow), std::end(sectionHotRow), -1);
    std::fill(std::begin(sectionZoomScroll), std::end(sectionZoomScroll), -1);
    std::fill(std::begin(sectionExplodedScroll), std::end(sectionExplodedScroll), -1);
    SelectTrack(56, 1);  // output 3
    latchedAlt = 1;
    // Two pixels inside the button's rectangle. The handler takes the position from mouseX and
    // mouseY, so no message is needed.
    mouseX = mtView.frameInsetX + mtViewRects[24].left + 2;
    mouseY = mtView.rulerTopY + mtViewRects[24].top + 2;
    EXPECT_EQ(HandleTrackHeaderMouse(), 1);
    EXPECT_EQ(trackOrder[hotTrack.hotRow], 0) << "the first time, the section's first track";
    EXPECT_EQ(sectionExplodedScroll[0], 4293);
    // Leaving the outputs saves their hot row in slot 2, so a later return can find track 56
    // again.
    EXPECT_EQ(sectionHotRow[2], FindTrackRow(56));
}

TEST_F(MtHeaderOptions, SwitchingRegionCachingOffFreesTheCachesAndOnAgainResumes) {
    regionAudioCaching = 1;
    // A made-up count, there to show that switching caching off brings it down to zero.
    cachedAudioRegionCount = 3;
    ToggleRegionMemoryCaching();
    EXPECT_EQ(regionAudioCaching, 0);
    EXPECT_EQ(cachedAudioRegionCount.load(), 0);
    EXPECT_EQ(prefs.regionAudioCaching, 0u);
    ToggleRegionMemoryCaching();
    EXPECT_EQ(regionAudioCaching, 1);
    // The third toggle leaves caching off for whatever runs next.
    ToggleRegionMemoryCaching();
}

}  // namespace
