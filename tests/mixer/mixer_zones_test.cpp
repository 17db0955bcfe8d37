// The zone and display-item tables, the hit tests over them and the walks that
// paint their rows, with recording routines in the dispatch tables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/input_state.h"
#include "mixer/mixer_views.h"
#include "mixer/strip_layouts.h"
#include "mixer/value_scaling.h"
#include "tests/mixer/mixer_fixture.h"

namespace {

// These lists collect what the dispatch tables ran. They are globals because the routines take no
// arguments, and tests clear them between steps.
std::vector<MixerHandler> ranHandlers;
std::vector<std::int32_t> paintedRows;
// The table RecordPaint searches. A test has to set it before it redraws anything, since each
// painter is replaced by RecordPaint.
const MixerDisplayItem* paintedTable = nullptr;

// One function for each handler value, so every replaced table entry records its own name and does
// nothing else.
template <MixerHandler H>
void Record() {
    ranHandlers.push_back(H);
}

// Turns the item being painted into its row number by comparing the whole row byte for byte, so a
// test can say which rows were painted and in what order. An item that is not in paintedTable is
// recorded as -1. The search ends at the row whose kind is -1.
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

// Runs the hit tests and paint walks on view states filled in by hand, with recorders in the
// dispatch tables. No mixer window is opened.
class MixerZonesTest : public MixerFixture {
protected:
    void SetUp() override {
        MixerFixture::SetUp();
        // Tables, view states and widths are saved before anything below replaces them.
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
        // Every painter records, so a redraw never reaches a real drawing routine.
        for (auto& p : mixerPaintRoutines) p = RecordPaint;
        // A blank state has no scroll and starts at strip 0. The numbers set here are the ones the
        // tests calculate with: Full strips start at row 40 and ten of them, 37 wide, are visible.
        fullMixerView = MixerViewState{};
        fullMixerView.hwnd = 0x7001;
        fullMixerView.stripOriginX = 0;
        fullMixerView.stripOriginY = 40;
        fullMixerView.stripCount = 10;
        fullMixerStripWidth = 37;
        // The Zoom view starts at row 60 and shows four strips of 95.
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
        // The hit-test cases set these two globals, so they are put back to 0 for the tests that
        // follow.
        engineRunning = 0;
        customTaperEditing = 0;
        MixerFixture::TearDown();
    }
    // A left click at a strip point of the Full mixer.
    static void ClickFull(std::int32_t strip, std::int32_t x, std::int32_t y) {
        // Reverses the hit test's mapping from client to strip. Strip 3, x 12, y 500 becomes
        // mouseX 3 * 37 + 12 = 123 and mouseY 40 + 500 = 540. It only places the mouse; the test
        // calls the hit test itself.
        mouseX = fullMixerView.stripOriginX + (strip - fullMixerView.firstStrip) * fullMixerStripWidth + x;
        mouseY = fullMixerView.stripOriginY + y - fullMixerView.scrollY;
    }
    // The same for the Zoom view. Scrolled by 3000, strip row 3115 becomes mouseY 60 + 3115 - 3000
    // = 175.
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
        // Comparing neighbours is enough: if no row has a lower kind than the one before it, no
        // kind can come back later.
        for (std::int32_t i = 1; i < kFullZoneCapacity && table[i].kind != -1; ++i)
            EXPECT_GE(table[i].kind, table[i - 1].kind) << i;
    }
}

TEST_F(MixerZonesTest, QuotedFullRowsStandAsGiven) {
    // Rows are named by index here, so a row inserted above one of them breaks the test. This
    // fader's travel runs from 478 to 578, 100 pixels for 400 values, or 4 values a pixel.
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
    // Kept apart from the click row: the knob's drawing ends at 569 while the zone's travel ends
    // at 578.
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
        // mode is the value of parameter 4, and lit is the one lamp row of 3 to 6 that may be
        // painted for it. Modes 0 and 2 share row 3, and 5 and 6 share row 4.
        std::int32_t mode;
        std::int32_t lit;
    } cases[] = {{0, 3}, {2, 3}, {5, 4}, {6, 4}, {3, 5}, {4, 6}};
    for (const Case& c : cases) {
        paintedRows.clear();
        SetBoth(0, 0, 1);
        SetBoth(0, 4, c.mode);
        // Redrawing parameter 0 paints rows 0, 1 and 2 whatever the mode, then the single lamp row
        // whose condition holds.
        RedrawFullMixerParam(0, 0);
        EXPECT_EQ(paintedRows, (std::vector<std::int32_t>{0, 1, 2, c.lit})) << c.mode;
    }
}

TEST_F(MixerZonesTest, OutputFaderRowsFollowTheSelfAssignedWord) {
    paintedTable = FullMixerDisplayItems;
    // Strip 54 is the first output, so word 0 belongs to it. Set, it selects row 39; clear, it
    // selects row 40. The list is not cleared between the two redraws, so both results appear in
    // order.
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
        // The point is given in strip coordinates; ran is empty where no row should answer.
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
        // Strips from 10 on lie outside the ten visible ones, so the view is scrolled until the
        // wanted strip is leftmost.
        fullMixerView.firstStrip = c.strip >= 10 ? c.strip : 0;
        ClickFull(c.strip, c.x, c.y);
        EXPECT_EQ(HitFullMixerClickZone(), c.result) << c.strip << "," << c.y;
        EXPECT_EQ(ranHandlers, c.ran) << c.strip << "," << c.y;
        // The channel is checked only after a hit, since a miss makes no promise about it.
        if (c.result == 1) {
            EXPECT_EQ(hitChannel, c.strip);
        }
    }
    // Above the strip area, right of the last visible strip and past strip 65: nothing.
    fullMixerView.firstStrip = 0;
    ranHandlers.clear();
    mouseX = 10;
    // Row 30 is above the strips, which begin at row 40.
    mouseY = 30;
    EXPECT_EQ(HitFullMixerClickZone(), 0);
    // Strips 0 to 9 are visible, so strip 10 is the first one beyond the right end.
    ClickFull(10, 10, 415);
    EXPECT_EQ(HitFullMixerClickZone(), 0);
    // Strip 66 is the seventh place in a view that starts at 60, so the point is inside the
    // visible width. Only the check on the last strip, 65, can refuse it.
    fullMixerView.firstStrip = 60;
    ClickFull(66, 10, 415);
    EXPECT_EQ(HitFullMixerClickZone(), 0);
    EXPECT_TRUE(ranHandlers.empty());
}

TEST_F(MixerZonesTest, DoubleClickUsesThePreviousClicksHit) {
    // This click leaves its strip and row in the hit globals, which the double click reads next.
    ClickFull(2, 10, 10);
    EXPECT_EQ(HitFullMixerClickZone(), 1);
    // The pointer has moved since, but the double-click zones read the click's hit.
    mouseX = 300;
    mouseY = 300;
    // Drops the jump recorded by the first click, so the list shows the double click alone.
    ranHandlers.clear();
    EXPECT_EQ(HitFullMixerDoubleClickZone(), 1);
    EXPECT_EQ(ranHandlers, (std::vector<MixerHandler>{kPopupExplodedMixerAtSection}));
    // The matched double-click row is left in currentZone, and its maximum of 240 tells which row
    // that was.
    EXPECT_EQ(currentZone.maximum, 240);
}

}  // namespace

namespace {

// Flattens a row into area, travel, parameter, range, default and handler, in that order, so that
// one comparison reports all the words. The kind is left out because FindZone already matched on
// it.
std::vector<std::int32_t> Words(const MixerZone& z) {
    return {z.left, z.top, z.right, z.bottom, z.travelLeft, z.travelTop, z.travelRight, z.travelBottom,
            z.param, z.minimum, z.maximum, z.defaultValue, z.handler};
}

TEST_F(MixerZonesTest, ZoomAndWideTablesHoldTheirRows) {
    EXPECT_EQ(CountZoneRows(ZoomMixerClickZones, kZoomZoneCapacity), 312);
    EXPECT_EQ(CountZoneRows(ZoomMixerCtrlRightZones, kZoomZoneCapacity), 0);
    EXPECT_EQ(CountItemRows(ZoomMixerDisplayItems, kZoomItemCapacity), 239);
    EXPECT_EQ(CountZoneRows(WideMixerClickZones, kZoomZoneCapacity), 311);
    EXPECT_EQ(CountItemRows(WideMixerDisplayItems, kZoomItemCapacity), 238);
    EXPECT_EQ(ZoomMixerClickZones[188].kind, 0);
    // Returns begin right after the last input row, 188. A row added among the inputs moves these
    // boundaries as well as the totals above.
    EXPECT_EQ(ZoomMixerClickZones[189].kind, 1);
    EXPECT_EQ(ZoomMixerClickZones[262].kind, 2);
    EXPECT_EQ(ZoomMixerDisplayItems[133].kind, 0);
    EXPECT_EQ(ZoomMixerDisplayItems[193].kind, 2);
    // The Wide rows are the Zoom rows less the taper row, in the same order.
    std::int32_t w = 0;
    for (std::int32_t z = 0; z < 312; ++z) {
        if (ZoomMixerClickZones[z].param == 118 && ZoomMixerClickZones[z].kind == 0) continue;
        const MixerZone& a = ZoomMixerClickZones[z];
        const MixerZone& b = WideMixerClickZones[w++];
        EXPECT_EQ((std::vector<std::int32_t>{a.kind, a.param, a.minimum, a.maximum, a.defaultValue, a.handler}),
                  (std::vector<std::int32_t>{b.kind, b.param, b.minimum, b.maximum, b.defaultValue, b.handler}))
            << z;
    }
    // Within a kind the rows of one parameter stand together, so the parameter walk may stop.
    for (const MixerDisplayItem* table : {ZoomMixerDisplayItems, WideMixerDisplayItems, FullMixerDisplayItems}) {
        // Neighbours need no check, so j starts two rows on. When a later row has the same
        // parameter, the row before it must have it too. Parameters 5, 5, 7, 5 fail at the last
        // row, because a 7 stands before it.
        for (std::int32_t i = 0; i < kZoomItemCapacity && table[i].kind != -1; ++i)
            for (std::int32_t j = i + 2; j < kZoomItemCapacity && table[j].kind == table[i].kind; ++j)
                if (table[j].param == table[i].param) {
                    EXPECT_EQ(table[j - 1].param, table[i].param) << i << " " << j;
                }
    }
}

TEST_F(MixerZonesTest, TellingZoomAndWideRowsStandAsGiven) {
    // words follows the order of Words. Both faders have 256 pixels of travel, 3995 to 4251 in the
    // Zoom strip and 348 to 604 in the Wide one. The xy pad's range words hold two 16-bit halves,
    // 320 and 320 for the maximum, 160 and 160 for the default. A row FindZone cannot find comes
    // back null.
    struct Case {
        const char* name;
        const MixerZone* row;
        std::vector<std::int32_t> words;
    } cases[] = {
        {"zoom fader", FindZone(ZoomMixerClickZones, 0, 106, kStartFaderDrag),
         {5, 3976, 33, 4271, 18, 3995, 20, 4251, 106, 0, 400, 320, kStartFaderDrag}},
        {"zoom fader readout", FindZone(ZoomMixerClickZones, 0, 106, kStartReadoutDrag),
         {48, 3949, 80, 3969, 71, 3949, 80, 3969, 106, 0, 400, 320, kStartReadoutDrag}},
        {"zoom fader step", FindZone(ZoomMixerClickZones, 0, 106, kStepZoneValue),
         {36, 3976, 50, 4271, 0, 4049, 4, 4049, 106, 0, 400, 320, kStepZoneValue}},
        {"zoom pan step", FindZone(ZoomMixerClickZones, 0, 104, kStepZoneValue),
         {4, 3856, 91, 3872, 48, 0, 48, 0, 104, 0, 320, 160, kStepZoneValue}},
        {"zoom out assign 1", FindZone(ZoomMixerClickZones, 0, 74, kToggleZoneSwitch),
         {20, 3109, 40, 3125, 20, 3109, 40, 3125, 74, 0, 1, -1, kToggleZoneSwitch}},
        {"zoom out block", FindZone(ZoomMixerClickZones, 0, 74, kShowDeviceRouteMenu),
         {1, 3105, 94, 3420, 1, 3105, 94, 3420, 74, 0, 2, 1, kShowDeviceRouteMenu}},
        {"zoom aux 6 menu", FindZone(ZoomMixerClickZones, 0, -1, kShowAuxSendMenu),
         {4, 2079, 20, 2109, 4, 2079, 20, 2109, -1, 6, 0, -1, kShowAuxSendMenu}},
        {"zoom all sends", FindZone(ZoomMixerClickZones, 0, -1, kShowAuxSendMenu, 6),
         {4, 3050, 90, 3080, 4, 3050, 90, 3080, -1, -1, 0, -1, kShowAuxSendMenu}},
        {"zoom xy pad", FindZone(ZoomMixerClickZones, 0, 98, kStartXyPanDrag),
         {12, 3499, 85, 3575, 18, 3505, 79, 3569, 98, 0, 0x01400140, 0x00A000A0, kStartXyPanDrag}},
        {"wide fader", FindZone(WideMixerClickZones, 0, 106, kStartFaderDrag),
         {5, 329, 33, 625, 18, 348, 20, 604, 106, 0, 400, 320, kStartFaderDrag}},
        {"wide eq 5 gain", FindZone(WideMixerClickZones, 0, 7, kStartFaderDrag),
         {361, 28, 374, 119, 367, 28, 368, 119, 7, 0, 60, 30, kStartFaderDrag}},
        {"wide aux 1 level", FindZone(WideMixerClickZones, 0, 45, kStartFaderDrag),
         {349, 541, 377, 627, 362, 551, 364, 615, 45, 0, 400, 0, kStartFaderDrag}},
        {"wide out assign 1", FindZone(WideMixerClickZones, 0, 74, kToggleZoneSwitch),
         {116, 26, 136, 41, 116, 26, 136, 41, 74, 0, 1, -1, kToggleZoneSwitch}},
        {"wide out block", FindZone(WideMixerClickZones, 0, 74, kShowDeviceRouteMenu),
         {98, 17, 190, 337, 98, 17, 190, 337, 74, 0, 2, 1, kShowDeviceRouteMenu}},
    };
    for (const Case& c : cases) {
        // A missing row ends the test here, before the pointer is read.
        ASSERT_NE(c.row, nullptr) << c.name;
        EXPECT_EQ(Words(*c.row), c.words) << c.name;
    }
    const MixerZone* outputSwitch = FindZone(ZoomMixerClickZones, 2, 4, kToggleOutputAssign);
    ASSERT_NE(outputSwitch, nullptr);
    // The assign switch names two more parameters to repaint. One is 36, whose painted row in the
    // Full table depends on the self-assigned word.
    EXPECT_EQ(outputSwitch->redraw1, 36);
    EXPECT_EQ(outputSwitch->redraw2, 34);
    // The same control has an engine condition in the Zoom table and none in the Wide one, so the
    // two rows must not be made alike.
    EXPECT_EQ(FindZone(ZoomMixerClickZones, 0, 26, kShowKeySourceMenu)->condGlobal, kGlobalEngineRunning);
    EXPECT_EQ(FindZone(WideMixerClickZones, 0, 26, kShowKeySourceMenu)->condGlobal, kGlobalNone);
}

// A custom taper node's marker shows where the fader puts the node's level:
// on the middle line of the cap at that level, and the node drag grabs it there.
TEST_F(MixerZonesTest, TaperNodeMarkersSitOnTheCapLineOfTheirLevel) {
    using strip_layouts::kZoomFaderKnob;
    using strip_layouts::kZoomPointer;
    // Three rows describe the same travel: the fader's drawing, the markers' drawing and the
    // node's drag zone. They are found by parameter and painter or handler, so their place in the
    // tables does not matter.
    const MixerDisplayItem* fader = nullptr;
    const MixerDisplayItem* markers = nullptr;
    for (std::int32_t i = 0; i < kZoomItemCapacity && ZoomMixerDisplayItems[i].kind != -1; ++i) {
        const MixerDisplayItem& row = ZoomMixerDisplayItems[i];
        if (row.kind != 0) continue;
        if (row.param == 106 && row.painter == kDrawFaderItem) fader = &row;
        if (row.param == 118 && row.painter == kDrawTaperNodesItem) markers = &row;
    }
    const MixerZone* drag = FindZone(ZoomMixerClickZones, 0, 118, kStartTaperNodeDrag);
    ASSERT_NE(fader, nullptr);
    ASSERT_NE(markers, nullptr);
    ASSERT_NE(drag, nullptr);
    // Loads a known taper before its nodes are read below.
    SetFaderTaper(0, 0);
    for (const std::int32_t node : {1, 2, 4}) {
        SCOPED_TRACE(node);
        // A node has two entries: its fader value at node and its level in percent at 6 + node.
        const std::int32_t percent = FaderTaper[6 + node].load();
        // The pixel found is the top of the cap, so half the cap's height is added to reach its
        // middle line.
        const std::int32_t capLine =
            fader->drawBottom - ValueToPixel(*fader, FaderTaper[node].load()) + kZoomFaderKnob.y / 2;
        // The multiplication comes before the division by 100; the other way round, integer
        // division would give 0 for every level below 100. Half the pointer's height then moves
        // from its top to its middle.
        const std::int32_t markerMiddle =
            markers->drawBottom - (markers->drawBottom - markers->drawTop) * percent / 100 + kZoomPointer.y / 2;
        // The drag zone has no sprite, so no half height is added. Its travel must already be
        // placed on the marker's middle, which is why this comparison allows no pixel of
        // difference.
        const std::int32_t grabbed = drag->travelBottom - (drag->travelBottom - drag->travelTop) * percent / 100;
        // The fader's segment slope truncates: its cap may stand a pixel short of the node.
        EXPECT_LE(std::abs(capLine - markerMiddle), 1);
        EXPECT_EQ(grabbed, markerMiddle);
    }
}

TEST_F(MixerZonesTest, ZoomHitTestResolvesOverlapsByConditionAndOrder) {
    struct Case {
        // Overlapping rows are settled by table order and conditions. x 25 lies in the switch, 20
        // to 40, and in the block around it, 1 to 94, and the switch wins; x 48 is only in the
        // block. With the engine running neither is live. At x 45 the node drag and the step area
        // overlap and editing decides, while x 38 is step area alone.
        const char* name;
        std::int32_t strip, x, y;
        std::int32_t running, taperEditing, fxState;
        std::vector<MixerHandler> ran;
    } cases[] = {
        {"switch, stopped", 0, 25, 3115, 0, 0, 0, {kToggleZoneSwitch}},
        {"between switches, stopped", 0, 48, 3115, 0, 0, 0, {kShowDeviceRouteMenu}},
        {"switch, running", 0, 25, 3115, 1, 0, 0, {}},
        {"between switches, running", 0, 48, 3115, 1, 0, 0, {}},
        {"fx without patch", 1, 12, 1912, 0, 0, 0, {kShowFxPrePatchesWindow}},
        {"fx on", 1, 12, 1912, 0, 0, 1, {kToggleZoneSwitch}},
        {"fx bypassed", 1, 12, 1912, 0, 0, 2, {kToggleZoneSwitch}},
        {"taper shared part, editing", 2, 45, 4100, 0, 1, 0, {kStartTaperNodeDrag}},
        {"taper shared part, not editing", 2, 45, 4100, 0, 0, 0, {kStepZoneValue}},
        {"step only part, editing", 2, 38, 4100, 0, 1, 0, {kStepZoneValue}},
    };
    for (const Case& c : cases) {
        ranHandlers.clear();
        engineRunning = c.running;
        customTaperEditing = c.taperEditing;
        // Parameter 42 chooses between the two fx rows: 0 opens the pre-patches, 1 and 2 reach the
        // switch.
        SetBoth(c.strip, 42, c.fxState);
        ClickZoom(c.strip, c.x, c.y);
        // The expected result follows from the list: 0 when no handler should run, otherwise 1.
        EXPECT_EQ(HitZoomMixerClickZone(), c.ran.empty() ? 0 : 1) << c.name;
        EXPECT_EQ(ranHandlers, c.ran) << c.name;
    }
    // Scrolled: the point lies in strip rows below the view's top.
    zoomMixerView.scrollY = 3000;
    ranHandlers.clear();
    // The last case left the engine stopped, so the switch is live. The mouse is at row 175, and
    // 175 - 60 + 3000 gives back strip row 3115.
    ClickZoom(0, 25, 3115);
    EXPECT_EQ(HitZoomMixerClickZone(), 1);
    EXPECT_EQ(hitY, 3115);
    // The Zoom mixer's quick right click has no zones.
    EXPECT_EQ(HitZoomMixerCtrlRightZone(), 0);
}

TEST_F(MixerZonesTest, ParameterConditionStandsInForTheGlobalOneOnZonesOnly) {
    // The hit is filled in by hand: input 1, at a point inside the 10 by 10 area given to the zone
    // below.
    hitKind = 0;
    hitChannel = 0;
    hitX = hitY = 5;
    // A copy of a real row, with its area and both conditions replaced: parameter 103 must be 1
    // and the engine must be stopped.
    MixerZone zone = ZoomMixerClickZones[0];
    zone.left = zone.top = 0;
    zone.right = zone.bottom = 10;
    zone.condParam = 103;
    zone.condMin = zone.condMax = 1;
    zone.condGlobal = kGlobalEngineRunning;
    zone.globalMin = zone.globalMax = 0;
    MixerDisplayItem item = ZoomMixerDisplayItems[0];
    item.condParam = 103;
    item.condMin = item.condMax = 1;
    item.condGlobal = kGlobalEngineRunning;
    item.globalMin = item.globalMax = 0;
    // An item reads its condition from the strip being drawn, a zone from the strip that was hit,
    // so both are pointed at input 1.
    mixerDraw.drawKind = 0;
    mixerDraw.drawChannel = 0;
    // The second case tells the two rules apart. With parameter 103 at 1 and the engine running,
    // the zone is live because its parameter condition alone decides, while the item is not,
    // because it needs both. With the parameter at 0 neither is live.
    struct Case {
        std::int32_t mute, running;
        bool zoneLive, itemLive;
    } cases[] = {{1, 0, true, true}, {1, 1, true, false}, {0, 0, false, false}, {0, 1, false, false}};
    for (const Case& c : cases) {
        SetBoth(0, 103, c.mute);
        engineRunning = c.running;
        EXPECT_EQ(ZoneRowLive(zone), c.zoneLive) << c.mute << c.running;
        EXPECT_EQ(ItemRowLive(item), c.itemLive) << c.mute << c.running;
    }
}

}  // namespace
