// Threshold lines: where the pair lies for the keying track, what is drawn
// inside the lane only, and that the XOR lines go away again.
#include "mixer/threshold_lines.h"

#include <gtest/gtest.h>

#include "engine/dynamics.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/lines_rects.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"
#include "plugins/fx_modules.h"
#include "session/session_tables.h"
#include "tests/mixer/mixer_fixture.h"
#include "views/multitrack.h"

namespace {

class ThresholdLinesTest : public MixerFixture {
protected:
    void SetUp() override {
        MixerFixture::SetUp();
        plat::WindowClass wc;
        wc.className = "ZV_THRESHOLD_TEST";
        wc.proc = plat::defWindowProc;
        plat::registerClass(wc);
        window_ = plat::createWindow(0, wc.className, "", plat::kStylePopup | plat::kStyleVisible, 0, 0, 200, 120,
                                     plat::kNoHandle, 0, plat::kNoHandle, nullptr);
        plat::pumpUntilIdle();
        for (std::int32_t r = 0; r < 68; ++r) trackOrder[r] = r;
        thresholdParam = -1;
        thresholdLinesActive = 0;
    }
    void TearDown() override {
        thresholdParam = -1;
        thresholdLinesActive = 0;
        fxCallBlock = FxCallBlock{};
        plat::destroyWindow(window_);
        plat::unregisterClass("ZV_THRESHOLD_TEST", plat::kNoHandle);
        MixerFixture::TearDown();
    }
    // The MultiTrack group as the views will give it: one lane 20-100, x 10-150.
    void FillLanes() {
        fxCallBlock = FxCallBlock{};
        Word(128) = static_cast<std::int32_t>(window_);
        Word(144) = 0x800000;
        Word(400) = 2 * (0x800000 / 80 + 1);
        Word(404) = Word(408) = 60;
        Word(412) = Word(420) = 100;
        Word(416) = 20;
        Word(424) = 10;
        Word(428) = 150;
        Word(448) = 1;
        TakeThresholdLineGeometry();
    }
    static std::int32_t& Word(std::int32_t offset) {
        if (offset == 128) return *reinterpret_cast<std::int32_t*>(&fxCallBlock.mtWindow);
        if (offset == 144) return fxCallBlock.hotWaveformScale;
        return offset < 400 ? fxCallBlock.sfLanes[(offset - 320) / 4] : fxCallBlock.mtLanes[(offset - 400) / 4];
    }
    // Rows of the window with pixels changed at x = 80.
    std::vector<std::int32_t> MarkedRows() const {
        const plat::DcH dc = plat::getDC(window_);
        std::vector<std::int32_t> rows;
        for (std::int32_t y = 0; y < 120; ++y) {
            const plat::Color c = plat::getPixel(dc, plat::Point{80, y});
            if (c != base_) rows.push_back(y);
        }
        plat::releaseDC(window_, dc);
        return rows;
    }
    void TakeBase() {
        const plat::DcH dc = plat::getDC(window_);
        base_ = plat::getPixel(dc, plat::Point{80, 5});
        plat::releaseDC(window_, dc);
    }
    plat::WindowH window_ = plat::kNoHandle;
    plat::Color base_{};
};

TEST_F(ThresholdLinesTest, LinePairFollowsTheKeyTracksLevelInsideTheLaneOnly) {
    TakeBase();
    SetBoth(1, 26, 5);    // input 2 keyed by input 5
    SetBoth(4, 1, 320);   // the key's attenuator at 0 dB
    hotTrack.hotRow = 9;
    SetBoth(1, 33, 300);  // -5 dB
    thresholdParam = 33;
    DrawDynThresholdLines(1);
    EXPECT_TRUE(MarkedRows().empty()) << "no lanes until the views provide them";
    EXPECT_EQ(hotTrack.hotRow, 9) << "the hot row is back";
    FillLanes();
    DrawDynThresholdLines(1);
    const std::int32_t offset = channelDynamics[1].gateThresholdLevel / Word(400);
    ASSERT_GT(offset, 10);
    ASSERT_LT(offset, 40);
    EXPECT_EQ(MarkedRows(), (std::vector<std::int32_t>{60 - offset, 60 + offset}));

    SetBoth(1, 33, 320);  // 0 dB: just inside the lane edges
    DrawDynThresholdLines(1);
    EXPECT_EQ(MarkedRows(), (std::vector<std::int32_t>{21, 99}));
    EraseDynThresholdLines();
    thresholdParam = 33;
    DrawDynThresholdLines(1);
    FillLanes();
    Word(416) = 40;  // a lane narrower than the level: nothing shows outside it
    Word(420) = 80;
    TakeThresholdLineGeometry();
    DrawDynThresholdLines(1);
    EXPECT_TRUE(MarkedRows().empty());
    EraseDynThresholdLines();
    thresholdParam = 33;
    DrawDynThresholdLines(1);
    FillLanes();
    SetBoth(4, 1, 310);  // the key 2.5 dB down: the same setting shows higher up
    SetBoth(1, 33, 300);
    DrawDynThresholdLines(1);
    EXPECT_EQ(mixerEngineParams[1][33], 310);
    EXPECT_EQ(MarkedRows().size(), 2u);
    EraseDynThresholdLines();
    EXPECT_TRUE(MarkedRows().empty());
    EXPECT_EQ(thresholdParam, -1);
}

TEST_F(ThresholdLinesTest, NothingIsDrawnWhilePlayingOrWithoutAScale) {
    TakeBase();
    SetBoth(1, 33, 200);
    thresholdParam = 33;
    engineRunning = 1;
    DrawDynThresholdLines(1);
    engineRunning = 0;
    EXPECT_TRUE(MarkedRows().empty());
    DrawDynThresholdLines(1);
    FillLanes();
    fxCallBlock.hotWaveformScale = 0;
    TakeThresholdLineGeometry();
    SetBoth(1, 26, 77);  // a key source outside the inputs counts as the channel itself
    DrawDynThresholdLines(1);
    EXPECT_TRUE(MarkedRows().empty());
    EraseDynThresholdLines();
}

}  // namespace
