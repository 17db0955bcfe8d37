// The zone and display-item tables, the hit tests over them and the walks that
// paint their rows, with recording routines in the dispatch tables.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/input_state.h"
#include "mixer/mixer_views.h"
#include "tests/mixer/mixer_fixture.h"

namespace {

std::vector<MixerHandler> ranHandlers;
std::vector<std::int32_t> paintedRows;
const MixerDisplayItem* paintedTable = nullptr;

template <MixerHandler H>
void Record() {
    ranHandlers.push_back(H);
}

void RecordPaint() {
    for (std::int32_t i = 0; i < kZoomItemCapacity; ++i) {
        if (paintedTable[i].kind == -1) break;
        if (std::memcmp(&paintedTable[i], &mixerDraw.currentItem, sizeof(MixerDisplayItem)) == 0) {
            paintedRows.push_back(i);
            return;
        }
    }
    paintedRows.push_back(-1);
}

class MixerZonesTest : public MixerFixture {
protected:
    void SetUp() override {
        MixerFixture::SetUp();
        std::memcpy(savedRoutines, mixerZoneRoutines, sizeof savedRoutines);
        std::memcpy(savedPainters, mixerPaintRoutines, sizeof savedPainters);
        savedFull = fullMixerView;
        savedZoom = zoomMixerView;
        savedFullWidth = fullMixerStripWidth;
        savedZoomWidth = zoomMixerStripWidth;
        ranHandlers.clear();
        paintedRows.clear();
        mixerZoneRoutines[kToggleSoloSwitch] = Record<kToggleSoloSwitch>;
        mixerZoneRoutines[kToggleZoneSwitch] = Record<kToggleZoneSwitch>;
        mixerZoneRoutines[kStartFaderDrag] = Record<kStartFaderDrag>;
        mixerZoneRoutines[kJumpMixersToSection] = Record<kJumpMixersToSection>;
        mixerZoneRoutines[kPopupExplodedMixerAtSection] = Record<kPopupExplodedMixerAtSection>;
        mixerZoneRoutines[kShowDeviceRouteMenu] = Record<kShowDeviceRouteMenu>;
        mixerZoneRoutines[kShowFxPrePatchesWindow] = Record<kShowFxPrePatchesWindow>;
        mixerZoneRoutines[kStartTaperNodeDrag] = Record<kStartTaperNodeDrag>;
        mixerZoneRoutines[kStepZoneValue] = Record<kStepZoneValue>;
        for (auto& p : mixerPaintRoutines) p = RecordPaint;
        fullMixerView = MixerViewState{};
        fullMixerView.hwnd = 0x7001;
        fullMixerView.stripOriginX = 0;
        fullMixerView.stripOriginY = 40;
        fullMixerView.stripCount = 10;
        fullMixerStripWidth = 37;
        zoomMixerView = MixerViewState{};
        zoomMixerView.hwnd = 0x7002;
        zoomMixerView.stripOriginY = 60;
        zoomMixerView.stripCount = 4;
        zoomMixerStripWidth = 95;
    }
    void TearDown() override {
        std::memcpy(mixerZoneRoutines, savedRoutines, sizeof savedRoutines);
        std::memcpy(mixerPaintRoutines, savedPainters, sizeof savedPainters);
        fullMixerView = savedFull;
        zoomMixerView = savedZoom;
        fullMixerStripWidth = savedFullWidth;
        zoomMixerStripWidth = savedZoomWidth;
        engineRunning = 0;
        customTaperEditing = 0;
        MixerFixture::TearDown();
    }
    // A left click at a strip point of the Full mixer.
    static void ClickFull(std::int32_t strip, std::int32_t x, std::int32_t y) {
        mouseX = fullMixerView.stripOriginX + (strip - fullMixerView.firstStrip) * fullMixerStripWidth + x;
        mouseY = fullMixerView.stripOriginY + y - fullMixerView.scrollY;
    }
    static void ClickZoom(std::int32_t strip, std::int32_t x, std::int32_t y) {
        mouseX = zoomMixerView.stripOriginX + (strip - zoomMixerView.firstStrip) * zoomMixerStripWidth + x;
        mouseY = zoomMixerView.stripOriginY + y - zoomMixerView.scrollY;
    }

    MixerZoneRoutine savedRoutines[kMixerHandlerCount];
    MixerPaintRoutine savedPainters[kMixerPainterCount];
    MixerViewState savedFull, savedZoom;
    std::int32_t savedFullWidth = 0, savedZoomWidth = 0;
};

TEST_F(MixerZonesTest, TablesHoldTheirRowsInKindBlocks) {
    struct Case {
        const char* name;
        std::int32_t rows;
        std::int32_t expected;
    } cases[] = {
        {"full click", CountZoneRows(FullMixerClickZones, kFullZoneCapacity), 34},
        {"full double click", CountZoneRows(FullMixerDoubleClickZones, kFullZoneCapacity), 19},
        {"full ctrl right", CountZoneRows(FullMixerCtrlRightZones, kFullZoneCapacity), 17},
        {"full items", CountItemRows(FullMixerDisplayItems, kFullItemCapacity), 41},
    };
    for (const Case& c : cases) EXPECT_EQ(c.rows, c.expected) << c.name;
    // Kinds never go back: every table lists inputs, then returns, then outputs.
    for (const MixerZone* table : {FullMixerClickZones, FullMixerDoubleClickZones, FullMixerCtrlRightZones}) {
        for (std::int32_t i = 1; i < kFullZoneCapacity && table[i].kind != -1; ++i)
            EXPECT_GE(table[i].kind, table[i - 1].kind) << i;
    }
}

TEST_F(MixerZonesTest, QuotedFullRowsStandAsGiven) {
    const MixerZone& fader = FullMixerClickZones[10];
    EXPECT_EQ((std::vector<std::int32_t>{fader.kind, fader.left, fader.top, fader.right, fader.bottom,
                                         fader.travelLeft, fader.travelTop, fader.travelRight, fader.travelBottom,
                                         fader.param, fader.minimum, fader.maximum, fader.defaultValue,
                                         fader.snapRange, fader.condParam, fader.handler}),
              (std::vector<std::int32_t>{0, 3, 464, 23, 593, 12, 478, 14, 578, 106, 0, 400, 320, -1, -1,
                                         kStartFaderDrag}));
    const MixerZone& returnLabel = FullMixerClickZones[13];
    EXPECT_EQ(returnLabel.param, 4);
    EXPECT_EQ(returnLabel.maximum, 18);
    EXPECT_EQ(FullMixerCtrlRightZones[11].maximum, 3793);
    EXPECT_EQ(FullMixerDoubleClickZones[8].left, 26);
    const MixerDisplayItem& knob = FullMixerDisplayItems[23];
    EXPECT_EQ((std::vector<std::int32_t>{knob.left, knob.top, knob.right, knob.bottom, knob.drawBottom, knob.param,
                                         knob.maximum, knob.sprite, knob.painter}),
              (std::vector<std::int32_t>{6, 470, 24, 591, 569, 106, 400, 0, kDrawFaderItem}));
    EXPECT_EQ(FullMixerDisplayItems[39].condGlobal, kGlobalDrawOutputSelfAssigned);
    EXPECT_EQ(FullMixerDisplayItems[40].sprite, 4);
    EXPECT_EQ(FullMixerDisplayItems[24].maximum, 18);
}

TEST_F(MixerZonesTest, SourceLampRowsFollowTheMonoMode) {
    paintedTable = FullMixerDisplayItems;
    struct Case {
        std::int32_t mode;
        std::int32_t lit;
    } cases[] = {{0, 3}, {2, 3}, {5, 4}, {6, 4}, {3, 5}, {4, 6}};
    for (const Case& c : cases) {
        paintedRows.clear();
        SetBoth(0, 0, 1);
        SetBoth(0, 4, c.mode);
        RedrawFullMixerParam(0, 0);
        EXPECT_EQ(paintedRows, (std::vector<std::int32_t>{0, 1, 2, c.lit})) << c.mode;
    }
}

TEST_F(MixerZonesTest, OutputFaderRowsFollowTheSelfAssignedWord) {
    paintedTable = FullMixerDisplayItems;
    outputSelfAssigned[0] = 1;
    RedrawFullMixerParam(54, 36);
    outputSelfAssigned[0] = 0;
    RedrawFullMixerParam(54, 36);
    EXPECT_EQ(paintedRows, (std::vector<std::int32_t>{39, 40}));
    // A changes walk between two outputs repaints the label and both fader kinds' row.
    paintedRows.clear();
    DrawFullMixerStripChanges(55, 54);
    EXPECT_EQ(paintedRows, (std::vector<std::int32_t>{36, 40}));
}

TEST_F(MixerZonesTest, FullHitTestRunsTheFirstLiveRow) {
    struct Case {
        std::int32_t strip, x, y;
        std::vector<MixerHandler> ran;
        std::int32_t result;
    } cases[] = {
        {0, 10, 415, {kToggleSoloSwitch}, 1},
        {0, 10, 440, {kToggleZoneSwitch}, 1},
        {3, 12, 500, {kStartFaderDrag}, 1},
        {50, 10, 125, {kJumpMixersToSection}, 1},   // a return's aux-master fader jump
        {60, 30, 0, {}, 0},                        // nothing at the strip's top edge
    };
    for (const Case& c : cases) {
        ranHandlers.clear();
        fullMixerView.firstStrip = c.strip >= 10 ? c.strip : 0;
        ClickFull(c.strip, c.x, c.y);
        EXPECT_EQ(HitFullMixerClickZone(), c.result) << c.strip << "," << c.y;
        EXPECT_EQ(ranHandlers, c.ran) << c.strip << "," << c.y;
        if (c.result == 1) {
            EXPECT_EQ(hitChannel, c.strip);
        }
    }
    // Above the strip area, right of the last visible strip and past strip 65: nothing.
    fullMixerView.firstStrip = 0;
    ranHandlers.clear();
    mouseX = 10;
    mouseY = 30;
    EXPECT_EQ(HitFullMixerClickZone(), 0);
    ClickFull(10, 10, 415);
    EXPECT_EQ(HitFullMixerClickZone(), 0);
    fullMixerView.firstStrip = 60;
    ClickFull(66, 10, 415);
    EXPECT_EQ(HitFullMixerClickZone(), 0);
    EXPECT_TRUE(ranHandlers.empty());
}

TEST_F(MixerZonesTest, DoubleClickUsesThePreviousClicksHit) {
    ClickFull(2, 10, 10);
    EXPECT_EQ(HitFullMixerClickZone(), 1);
    // The pointer has moved since, but the double-click zones read the click's hit.
    mouseX = 300;
    mouseY = 300;
    ranHandlers.clear();
    EXPECT_EQ(HitFullMixerDoubleClickZone(), 1);
    EXPECT_EQ(ranHandlers, (std::vector<MixerHandler>{kPopupExplodedMixerAtSection}));
    EXPECT_EQ(currentZone.maximum, 240);
}

}  // namespace
