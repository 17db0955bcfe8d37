// What automation shows: the refresh of the mixer values at a cursor with the
// type filter and empty patches, the display walk's redraw posts during play,
// and the marks drawn over the MultiTrack lanes in a memory bitmap.
#include <gtest/gtest.h>

#include "app/main_window.h"
#include "engine/transport.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/lines_rects.h"
#include "platform/gfx/stock.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"
#include "plugins/fx_modules.h"
#include "tests/mixer/automation_fixture.h"

namespace {

using AutomationDisplay = AutomationFixture;

// These indices hold for the input tracks; track 60, an output in the first test, has its fader at
// 36 and its pan at 34.
constexpr std::int32_t kFader = 106, kPan = 104;

// Entries lie on both kinds of track, so a filter on the input fader has to hold back the input
// pan and yet leave both output values to their automation.
TEST_F(AutomationDisplay, TheFilteredRefreshShowsOnlyTheFilteredTypeOnTracksOfItsKind) {
    Put(0, {Entry(100, kFader, 200), Entry(200, kPan, 50)});
    Put(60, {Entry(100, 36, 250), Entry(150, 34, 10)});
    // The static pan is read before any refresh, as it is what the filtered case must show in
    // place of the entry's 50.
    const std::int32_t pan = mixerStaticParams[0][kPan];
    struct Case {
        const char* what;
        std::int32_t filterOn;
        std::int32_t inputFader, inputPan, outputFader, outputPan;
    } cases[] = {
        {"no filter", 0, 200, 50, 250, 10},
        {"fader filter of the input kind", 1, 200, pan, 250, 10},
    };
    // The filter globals keep the last case's values after the loop, so the refreshes at 150 and
    // 50 below still run with the fader filter on.
    for (const Case& c : cases) {
        automationTypeFilter = c.filterOn;
        automationFilterType[0] = c.filterOn ? kFader : -1;
        automationFilterType[1] = c.filterOn ? kChannelInput : -1;
        RefreshAutomationState(1000, 0);
        EXPECT_EQ(mixerParams[0][kFader], c.inputFader) << c.what;
        EXPECT_EQ(mixerParams[0][kPan], c.inputPan) << c.what;
        // A -1 means that no automation value is in force for the parameter, here because the
        // filter passed over its entry.
        EXPECT_EQ(mixerAutomationParams[0][kPan], c.filterOn ? -1 : 50) << c.what;
        EXPECT_EQ(mixerParams[60][36], c.outputFader) << c.what;
        EXPECT_EQ(mixerParams[60][34], c.outputPan) << c.what;
        EXPECT_EQ(mixerDrawnParams[0][kFader], c.inputFader) << c.what;
    }
    RefreshAutomationState(150, 0);
    EXPECT_EQ(mixerParams[0][kFader], 200);
    EXPECT_EQ(mixerParams[60][34], 10) << "an entry at the position counts";
    RefreshAutomationState(50, 0);
    EXPECT_EQ(mixerParams[0][kFader], mixerStaticParams[0][kFader]) << "before every entry: the static mix";
    EXPECT_EQ(mixerAutomationParams[0][kFader], -1);
}

// Both switches have a due entry of value 2, but only the post-fader slot holds a module. The
// pre-fader switch must therefore read 0, and the entry at 20, the later of the two, is the one
// noted for the hot row.
TEST_F(AutomationDisplay, AnFxSwitchOnAnEmptyPatchShowsZeroAndTheHotRowRecordsItsLastEntry) {
    Put(2, {Entry(10, kInParamPreFxSwitch, 2), Entry(20, kInParamPostFxSwitch, 2)});
    prePatchSlots[2][0] = FxPatchSlot{-1, -1};
    postPatchSlots[2][0] = FxPatchSlot{0, 1};
    hotTrack.hotRow = 2;
    RefreshAutomationState(100, 0);
    EXPECT_EQ(mixerParams[2][kInParamPreFxSwitch], 0);
    EXPECT_EQ(mixerParams[2][kInParamPostFxSwitch], 2);
    EXPECT_EQ(hotTrackAutomationType[0], kInParamPostFxSwitch);
    EXPECT_EQ(hotTrackAutomationType[1], 2);
    EXPECT_EQ(hotTrackAutomationType[2], -1);
    postPatchSlots[2][0] = FxPatchSlot{-1, -1};
    automationDisabled = 1;
    // 77 is neither the entry's value nor the 0 of an empty patch, so a refresh that wrote
    // anything here would show.
    mixerParams[2][kInParamPreFxSwitch] = 77;
    RefreshAutomationState(100, 0);
    EXPECT_EQ(mixerParams[2][kInParamPreFxSwitch], 77) << "disabled automation refreshes nothing";
    automationDisabled = 0;
}

plat::LResult QuietProc(plat::WindowH w, std::uint32_t m, plat::WParam wp, plat::LParam lp) {
    return plat::defWindowProc(w, m, wp, lp);
}

// The entries are due at 1000, 2000 and 5000 on two tracks. The cursor is set by hand before each
// walk, and the redraw messages waiting for the main window tell which entries that walk took.
TEST_F(AutomationDisplay, TheDisplayWalkShowsEachDueEntryOnceAndPostsItsRedraw) {
    plat::WindowClass wc;
    wc.className = "AUTOMATION_TEST_MAIN";
    wc.proc = QuietProc;
    plat::registerClass(wc);
    const plat::WindowH savedMain = mainHwnd;
    // The posts need a real window to be addressed to; it is never shown, and nothing dispatches
    // its messages, so they stay queued until the test reads them.
    mainHwnd = plat::createWindow(0, "AUTOMATION_TEST_MAIN", "", plat::kStylePopup, 0, 0, 10, 10, 0, 0, 0, nullptr);
    Put(3, {Entry(1000, kFader, 100), Entry(1000, kPan, 30), Entry(5000, kFader, 300)});
    Put(7, {Entry(2000, kFader, 10)});
    // The chase must come before the walk: it lists the tracks that have automation, ended by -1.
    ChaseAutomation(0);
    EXPECT_EQ(automationActiveTracks[0], 3);
    EXPECT_EQ(automationActiveTracks[1], 7);
    EXPECT_EQ(automationActiveTracks[2], -1);
    const auto posts = [] {
        std::vector<std::pair<plat::WParam, plat::LParam>> out;
        plat::Message m;
        // Reading removes the messages, so each step sees only what its own walk posted.
        while (plat::peekMessage(m, mainHwnd, MsgRedrawMixerParam, MsgRedrawMixerParam, plat::kPeekRemove))
            out.emplace_back(m.wParam, m.lParam);
        return out;
    };
    // 999 is one sample short of the first entries. At 1500 both entries of track 3 come in list
    // order. The jump to 9000 catches up on 5000 of track 3 and 2000 of track 7, posted in track
    // order and not by time. 1600 and 9999 find nothing new, since an entry is shown once.
    struct Step {
        std::uint32_t at;
        std::vector<std::pair<plat::WParam, plat::LParam>> posted;
    } steps[] = {
        {999, {}},
        {1500, {{plat::WParam(GetMixerViewIndex(3)), kFader}, {plat::WParam(GetMixerViewIndex(3)), kPan}}},
        {1600, {}},
        {9000, {{plat::WParam(GetMixerViewIndex(3)), kFader}, {plat::WParam(GetMixerViewIndex(7)), kFader}}},
        {9999, {}},
    };
    for (const Step& s : steps) {
        playCursor = s.at;
        DispatchAutomationDisplay();
        EXPECT_EQ(posts(), s.posted) << s.at;
    }
    EXPECT_EQ(mixerParams[3][kFader], 300);
    EXPECT_EQ(mixerDrawnParams[7][kFader], 10);
    // The highest position stands for no further entry, so no cursor value makes the track due
    // again.
    EXPECT_EQ(automationDisplayNext[3].position, 0xFFFFFFFFu);
    plat::destroyWindow(mainHwnd);
    mainHwnd = savedMain;
    playCursor = 0;
}

// The marks of row 1 (track 1) in a 100-pixel row of a memory bitmap.
class AutomationMarks : public AutomationFixture {
protected:
    // With the lanes starting at x 10 and 100 samples to a pixel, sample 2000 falls on x 30. The
    // view is global state, so it is saved before the drawing fields are replaced.
    void SetUp() override {
        AutomationFixture::SetUp();
        dc = plat::createCompatibleDc(0);
        bitmap = plat::createDibSection(plat::DibHeader{400, 300, 32});
        plat::selectObject(dc, bitmap);
        saved = mtView;
        mtView.backDc = dc;
        mtView.topRow = 0;
        mtView.visibleRows = 3;
        mtView.rowHeight = 100;
        mtView.lanesLeftX = 10;
        mtView.rowsRect = {10, 0, 390, 300};
        for (std::int32_t i = 0; i < 3; ++i) mtView.rowTopY[i] = i * 100;
        mtView.originSample = 0;
        mtView.samplesPerPixel = 100;
    }
    // The view is put back first, so that it no longer names the DC when that is deleted; the
    // bitmap goes last because it is still selected into the DC.
    void TearDown() override {
        mtView = saved;
        plat::deleteDc(dc);
        plat::deleteObject(bitmap);
        AutomationFixture::TearDown();
    }
    plat::Color At(std::int32_t x, std::int32_t y) const { return plat::getPixel(dc, {x, y}); }
    // The topmost lit pixel of column x, -1 when the column is black.
    std::int32_t TopOf(std::int32_t x) const {
        // The scan covers the full bitmap and not just row 1, so the result also shows that no
        // mark strayed into the rows above.
        for (std::int32_t y = 0; y < 300; ++y)
            if (At(x, y) != plat::rgb(0, 0, 0)) return y;
        return -1;
    }
    // The colour of the first lit pixel of column x between two rows, black when none.
    plat::Color LitBetween(std::int32_t x, std::int32_t from, std::int32_t to) const {
        // Both end rows are included.
        for (std::int32_t y = from; y <= to; ++y)
            if (At(x, y) != plat::rgb(0, 0, 0)) return At(x, y);
        return plat::rgb(0, 0, 0);
    }
    plat::DcH dc = 0;
    plat::BitmapH bitmap = 0;
    MtViewState saved;
};

TEST_F(AutomationMarks, AFaderMarkRisesFromTheBaselineToItsValueInTheFaderColour) {
    // x = 10 + 2000 / 100 = 30; a second fader entry at the same x is not drawn.
    Put(1, {Entry(2000, kFader, 320, 1), Entry(2050, kFader, 400, 1), Entry(5000, 103, 1, 1)});
    DrawAutomationMarks(1, 0);
    const std::int32_t top = 100;
    EXPECT_EQ(At(30, top + 94), plat::rgb(255, 255, 64));
    EXPECT_EQ(At(30, top + 25), plat::rgb(255, 255, 64));
    EXPECT_EQ(TopOf(30), top + 25) << "the line ends before top + 24, and the 400 entry is not drawn";
    EXPECT_EQ(At(60, top + 94), plat::rgb(64, 255, 64)) << "a mute: half the usable height";
    // The divisions are whole-number ones: 10000 / 76 is 131, 5000 / 131 is 38, and 84 - 38 + 1
    // puts the top at 47 below the row's top, y 147.
    EXPECT_EQ(TopOf(60), top + 84 - 5000 / (10000 / 76) + 1);
    EXPECT_EQ(TopOf(200), -1);
    EXPECT_EQ(TopOf(31), -1) << "row 0 and row 2 have no entries";
}

TEST_F(AutomationMarks, SlopesWidenRampsAndNothingIsDrawnWhereMarksCannotBe) {
    Put(1, {Entry(2000, kFader, 320, 1000)});  // 10 pixels wide
    struct Case {
        const char* what;
        std::int32_t rowHeight, mode, dimmed;
        plat::Color colour;
    } cases[] = {
        {"automation mode", 100, 1, 0, plat::rgb(255, 255, 64)},
        {"dimmed view", 100, 0, 1, plat::rgb(192, 192, 160)},
        {"neither", 100, 0, 0, plat::rgb(0, 0, 0)},
        {"a row of 24 pixels", 24, 1, 0, plat::rgb(0, 0, 0)},
    };
    for (const Case& c : cases) {
        // The bitmap is blackened for each case; otherwise the marks of the case before would
        // still be there when black is expected.
        plat::fillRect(dc, plat::Rect{0, 0, 400, 300}, static_cast<plat::BrushH>(plat::getStockObject(plat::kBlackBrush)));
        mtView.rowHeight = c.rowHeight;
        for (std::int32_t i = 0; i < 3; ++i) mtView.rowTopY[i] = i * c.rowHeight;
        automationMode = c.mode;
        dimmedAutomationView = c.dimmed;
        // Here 66 is passed where the test above passes row 1, and the mark on row 1 must still
        // appear.
        DrawAutomationMarks(66, 0);
        // This is row 1's top plus its height less 6, the foot of the mark: y 194 for rows of 100,
        // y 42 for rows of 24.
        EXPECT_EQ(At(30, c.rowHeight + c.rowHeight - 6), c.colour) << c.what;
        if (c.rowHeight == 100) {
            // The ramp runs from x 30 to 40 while rising from y 194 to about 125, so halfway, at x
            // 35, it passes near y 160. With rows of 24 this span lies below all three rows, hence
            // the height check.
            EXPECT_EQ(LitBetween(35, 150, 170), c.colour) << c.what << ": the ramp leans right";
        }
    }
    dimmedAutomationView = 0;
}

}  // namespace
