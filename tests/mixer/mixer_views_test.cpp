// The Full and Zoom mixers in the running program: sizing, strip and section
// scrolling, clicks, double clicks and right clicks, the hold's jump popup and
// the Zoom mixer's section paging.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "app/input_state.h"
#include "app/main_menu.h"
#include "app/preferences.h"
#include "app/startup.h"
#include "engine/transport.h"
#include "mixer/mixer_params.h"
#include "mixer/mixer_view_frame.h"
#include "mixer/mixer_views.h"
#include "mixer/strip_mixer_views.h"
#include "platform/gfx/lines_rects.h"
#include "platform/testing/testing.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_layout.h"
#include "platform/ui/menu_track.h"
#include "platform/ui/window.h"
#include "sync/stations.h"
#include "tests/app/app_fixture.h"

namespace {

// Handlers in the order they ran. It is a global because the routines in the dispatch table take
// no argument that could carry a list.
std::vector<MixerHandler> ran;
// Each handler value makes a function of its own, so one found in the table knows which handler it
// was called for. Keep sets zoneKeepsClick, which leaves the click open for a double-click zone.
template <MixerHandler H, bool Keep>
void Record() {
    ran.push_back(H);
    if (Keep) zoneKeepsClick = 1;
}

// Puts y in the high half and x in the low half of the message word: At(10, 50) is 0x0032000A.
plat::LParam At(std::int32_t x, std::int32_t y) {
    return static_cast<plat::LParam>((static_cast<std::uint32_t>(y) << 16) | (static_cast<std::uint32_t>(x) & 0xFFFF));
}

class MixerViews : public AppTest {
protected:
    // The copy is taken before a test can put its recorders into the table.
    void SetUp() override {
        AppTest::SetUp();
        std::memcpy(saved, mixerZoneRoutines, sizeof saved);
    }
    // The real routines return before the program shuts down, and the latched keys are cleared in
    // case a test stopped while one was down.
    void TearDown() override {
        std::memcpy(mixerZoneRoutines, saved, sizeof saved);
        latchedShift = latchedCtrl = latchedAlt = 0;
        AppTest::TearDown();
    }
    // The machine has to be set before start, which sizes the mixers for it. The widths 37 and 95
    // are checked because the coordinates in these tests are built from them.
    void startWide() {
        useMachine(FakeMachine{2560, 32, 512000000, 2});
        start();
        ASSERT_NE(fullMixerView.hwnd, 0u);
        ASSERT_NE(zoomMixerView.hwnd, 0u);
        ASSERT_EQ(fullMixerStripWidth, 37);
        ASSERT_EQ(zoomMixerStripWidth, 95);
    }
    // The width is made of the origin, whole strips and the frame: 10 strips of 37 leave 370
    // pixels for strips. The layout function is called directly so that the view's geometry is
    // current on return.
    static void Resize(MixerViewState& view, std::int32_t strips, std::int32_t stripWidth, std::int32_t height,
                       void (*layout)(const plat::Rect*)) {
        plat::setWindowPos(view.hwnd, 0, 0, 0, view.stripOriginX + strips * stripWidth + thickFrameWidth, height,
                           plat::kPosNoZOrder | plat::kPosNoActivate);
        layout(nullptr);
        plat::showWindow(view.hwnd, plat::kShowShow);
    }
    // Modifiers go in through the latched words, not as key messages of their own. sendMessage
    // returns after the key is handled, so clearing them afterwards leaves the next call plain.
    static void Key(plat::WindowH window, std::uint32_t key, bool shift = false, bool ctrl = false) {
        latchedShift = shift ? 1 : 0;
        latchedCtrl = ctrl ? 1 : 0;
        plat::sendMessage(window, plat::kMsgKeyDown, key, 0);
        latchedShift = latchedCtrl = 0;
    }
    // A right press released at once: the release waits in the queue.
    static void QuickRightClick(plat::WindowH window, std::int32_t x, std::int32_t y) {
        // Posting comes first. With no release in the queue the press would begin a hold, as in
        // the jump popup test below.
        plat::postMessage(window, plat::kMsgRButtonUp, 0, At(x, y));
        plat::sendMessage(window, plat::kMsgRButtonDown, plat::kMkRButton, At(x, y));
    }
    MixerZoneRoutine saved[kMixerHandlerCount];
};

TEST_F(MixerViews, FullMixerSizesInWholeStripsOfAtLeastTwo) {
    startWide();
    const MixerViewState& v = fullMixerView;
    // The message carries the address of this structure, and the window writes its limits into it.
    plat::MinMaxInfo info{};
    plat::sendMessage(v.hwnd, plat::kMsgGetMinMaxInfo, 0, reinterpret_cast<plat::LParam>(&info));
    EXPECT_EQ(info.minTrackSize.x, v.stripOriginX + 2 * 37 + thickFrameWidth);
    EXPECT_EQ(info.maxTrackSize.y, v.stripOriginY + 600 + thickFrameHeight);
    // Widths round down to whole strips: 3 * 37 + 20 = 131 gives 3 and 5 * 37 + 36 = 221 gives 5.
    // 70 strips are cut to the 66 there are, and 10 pixels still leave one. The two-strip minimum
    // is in minTrackSize, not in this message.
    struct Case {
        plat::WParam edge;
        std::int32_t proposedWidth;
        std::int32_t strips;
        bool leftMoves;
    } cases[] = {{plat::kSizingRight, 3 * 37 + 20, 3, false}, {plat::kSizingLeft, 5 * 37 + 36, 5, true},
                 {plat::kSizingBottomRight, 37 * 70, 66, false}, {plat::kSizingTopLeft, 10, 1, true}};
    for (const Case& c : cases) {
        plat::Rect r{500, 100, 500 + v.stripOriginX + c.proposedWidth + thickFrameWidth, 600};
        const plat::Rect before = r;
        plat::sendMessage(v.hwnd, plat::kMsgSizing, c.edge, reinterpret_cast<plat::LParam>(&r));
        EXPECT_EQ(r.right - r.left, v.stripOriginX + c.strips * 37 + thickFrameWidth) << c.proposedWidth;
        // The edge opposite the dragged one must not move, or the window would creep while it is
        // sized.
        EXPECT_EQ(c.leftMoves ? r.right : r.left, c.leftMoves ? before.right : before.left) << c.proposedWidth;
    }
}

TEST_F(MixerViews, StripAndSectionKeysStopAtTheEnds) {
    startWide();
    // 66 * 37 = 2442 pixels, so all the strips are visible at once and neither Right nor
    // Shift+Right has anywhere to go from strip 65.
    Resize(fullMixerView, 66, 37, 700, LayoutFullMixer);
    RedrawFullMixerStrips(0, 0);
    ASSERT_EQ(fullMixerView.stripCount, 66);
    SetMixerHotPosition(65);
    Key(fullMixerView.hwnd, plat::kVkRight);
    Key(fullMixerView.hwnd, plat::kVkRight, true);
    EXPECT_EQ(hotStrip, 65);
    EXPECT_EQ(fullMixerView.firstStrip, 0);
    SetMixerHotPosition(0);
    Key(fullMixerView.hwnd, plat::kVkLeft);
    Key(fullMixerView.hwnd, plat::kVkLeft, true);
    EXPECT_EQ(hotStrip, 0);

    Resize(fullMixerView, 10, 37, 700, LayoutFullMixer);
    ASSERT_EQ(fullMixerView.stripCount, 10);
    // With 10 strips showing, Shift+Ctrl jumps between the first strips of the kinds: inputs at 0,
    // returns at 48, outputs at 54. A third Right finds no further kind and stays at 54, then Left
    // goes back through 48 to 0.
    fullMixerView.firstStrip = 0;
    std::vector<std::int32_t> firsts;
    for (int i = 0; i < 3; ++i) {
        Key(fullMixerView.hwnd, plat::kVkRight, true, true);
        firsts.push_back(fullMixerView.firstStrip);
    }
    for (int i = 0; i < 2; ++i) {
        Key(fullMixerView.hwnd, plat::kVkLeft, true, true);
        firsts.push_back(fullMixerView.firstStrip);
    }
    EXPECT_EQ(firsts, (std::vector<std::int32_t>{48, 54, 54, 48, 0}));
    // The jumps scroll the view only; the hot strip stays where it was.
    EXPECT_EQ(hotStrip, 0);
    // Plain Right at the last visible strip scrolls one strip along.
    SetMixerHotPosition(9);
    Key(fullMixerView.hwnd, plat::kVkRight);
    EXPECT_EQ(fullMixerView.firstStrip, 1);
    EXPECT_EQ(hotStrip, 10);
}

TEST_F(MixerViews, DoubleClickRunsItsZonesOnlyAfterAnUnconsumedClick) {
    startWide();
    Resize(fullMixerView, 10, 37, 700, LayoutFullMixer);
    // Only the jump recorder keeps its click. The fader recorder leaves the flag alone, so a fader
    // click counts as consumed.
    mixerZoneRoutines[kJumpMixersToSection] = Record<kJumpMixersToSection, true>;
    mixerZoneRoutines[kPopupExplodedMixerAtSection] = Record<kPopupExplodedMixerAtSection, false>;
    mixerZoneRoutines[kStartFaderDrag] = Record<kStartFaderDrag, false>;
    const plat::WindowH w = fullMixerView.hwnd;
    // With no scroll, strip row n is client row y0 + n and strip 0 is leftmost.
    fullMixerView.scrollY = 0;
    fullMixerView.firstStrip = 0;
    const std::int32_t y0 = fullMixerView.stripOriginY;
    // A jump zone keeps its click: the double click pops the Exploded mixer.
    plat::sendMessage(w, plat::kMsgLButtonDown, plat::kMkLButton, At(10, y0 + 10));
    plat::sendMessage(w, plat::kMsgLButtonUp, 0, At(10, y0 + 10));
    plat::sendMessage(w, plat::kMsgLButtonDblClk, plat::kMkLButton, At(10, y0 + 10));
    plat::sendMessage(w, plat::kMsgLButtonUp, 0, At(10, y0 + 10));
    EXPECT_EQ(ran, (std::vector<MixerHandler>{kJumpMixersToSection, kPopupExplodedMixerAtSection}));
    // A fader consumes its click: the double click is a second click.
    ran.clear();
    // 37 + 12 = 49 is pixel 12 of strip 1, and row 500 lies in the fader's area. The double click
    // is handed to the click zones again, so the drag starts twice.
    plat::sendMessage(w, plat::kMsgLButtonDown, plat::kMkLButton, At(37 + 12, y0 + 500));
    plat::sendMessage(w, plat::kMsgLButtonUp, 0, At(37 + 12, y0 + 500));
    plat::sendMessage(w, plat::kMsgLButtonDblClk, plat::kMkLButton, At(37 + 12, y0 + 500));
    EXPECT_EQ(ran, (std::vector<MixerHandler>{kStartFaderDrag, kStartFaderDrag}));
    EXPECT_EQ(hitStrip, 1);
}

TEST_F(MixerViews, QuickRightClickTogglesPlayUnlessForbidden) {
    startWide();
    Resize(fullMixerView, 10, 37, 700, LayoutFullMixer);
    // The owner starts at 3, and 0 afterwards means play was toggled. The preference and live
    // input mode each block it on their own, which leaves 3.
    struct Case {
        std::uint32_t forbidden;
        std::int32_t live;
        std::int32_t ownerAfter;
    } cases[] = {{0, 0, 0}, {1, 0, 3}, {0, 1, 3}};
    for (const Case& c : cases) {
        netTransportOwner = 3;
        prefs.noRightMouseEngineToggle = c.forbidden;
        liveInputMode = c.live;
        QuickRightClick(fullMixerView.hwnd, 20, fullMixerView.stripOriginY + 300);
        liveInputMode = 0;
        EXPECT_EQ(netTransportOwner, c.ownerAfter) << c.forbidden << c.live;
        // A quick click must not leave the hold running, or later pointer moves would scroll the
        // view.
        EXPECT_EQ(HoldWord(fullMixerView.rightDragScroll), 0);
        // The allowed case may start the engine, so it is stopped and the queue emptied before the
        // next case.
        if (engineRunning.load() != 0 || engineState.load() != kEngineIdle) StopEngine(kStopEndOfPlay);
        plat::pumpUntilIdle();
    }
    netTransportOwner = 0;
}

// Item counts for the columns of the open popup, from left to right.
struct MenuColumns {
    std::vector<std::int32_t> counts;
};
// Runs as the menu hook while the popup is open. Items arrive column by column, so a left edge
// that differs from the last one begins a new column.
void ReadColumns(void* context) {
    auto* columns = static_cast<MenuColumns*>(context);
    const auto levels = plat::openMenuLevels();
    if (!levels.empty()) {
        std::vector<std::int32_t> lefts;
        for (const plat::Rect& r : levels.front().items) {
            if (lefts.empty() || r.left != lefts.back()) {
                lefts.push_back(r.left);
                columns->counts.push_back(0);
            }
            ++columns->counts.back();
        }
    }
    // The popup is tracked inside the call that opened it. Closing it here, even when no level was
    // found, lets that call return to the test.
    plat::endMenu();
}

TEST_F(MixerViews, HoldThenSidewaysOpensTheJumpPopupInThreeColumns) {
    startWide();
    Resize(fullMixerView, 10, 37, 700, LayoutFullMixer);
    plat::Point p{40, fullMixerView.stripOriginY + 300};
    plat::clientToScreen(fullMixerView.hwnd, p);
    plat::testing::pointerMoveTo(p);
    // The button stays down through the pump, so this press becomes a hold and both hold words
    // read 1.
    plat::testing::pointerDown(p, plat::PointerButton::Right);
    plat::testing::pumpUntilIdle();
    ASSERT_EQ(HoldWord(fullMixerView.rightDragScroll), 1);
    ASSERT_EQ(HoldWord(fullMixerView.channelPopup[0]), 1);
    MenuColumns columns;
    // The hook has to be in place before the gesture, because the popup opens and closes inside
    // the calls below.
    plat::setMenuOpenedHook(ReadColumns, &columns);
    // Empties the list of tracked popups, so the later read returns only those this gesture opens.
    plat::takeTrackedPopups();
    plat::testing::pointerMoveTo({p.x + 6, p.y});
    PollFullMixerJumpGesture();
    plat::testing::pumpUntilIdle();
    // The hook holds the address of a local, so it is removed before the test returns.
    plat::setMenuOpenedHook(nullptr, nullptr);
    plat::testing::pointerUp({p.x + 6, p.y}, plat::PointerButton::Right);
    plat::testing::pumpUntilIdle();
    // 32 + 32 + 2 = 66, one item for each strip.
    EXPECT_EQ(columns.counts, (std::vector<std::int32_t>{32, 32, 2}));
    const auto popups = plat::takeTrackedPopups();
    ASSERT_FALSE(popups.empty());
    EXPECT_EQ(popups.back().flags & plat::kPopupRightAlign, 0u);
    EXPECT_EQ(HoldWord(fullMixerView.rightDragScroll), 0);
}

TEST_F(MixerViews, ZoomPagesBySectionsOfTheHotStripsKind) {
    // down and up are the scroll positions expected after one page either way, from scrollY with
    // visible rows showing.
    struct Case {
        std::int32_t kind, scrollY, visible;
        std::int32_t down, up;
    } cases[] = {
        {kChannelInput, 0, 200, 40, 0},         {kChannelInput, 40, 200, 968, 0},
        {kChannelOutput, 0, 200, 2890, 2890},   {kChannelOutput, 2890, 200, 3233, 2890},
        {kChannelReturn, 0, 300, 2056, 2056},   {kChannelInput, 4093, 200, 4093, 3745},
        {kChannelInput, 0, 5000, 0, 0},
    };
    // The strip is 4293 rows tall, so with 200 showing the scroll ends at 4093 and a page down
    // from there stays. With 5000 showing nothing can scroll and both answers are 0. An input goes
    // 0, 40, 968. An output starts at 2890 and a return at 2056, so even a page up from 0 lands
    // there.
    for (const Case& c : cases) {
        EXPECT_EQ(PageDownTarget(c.kind, c.scrollY, c.visible, 4293), c.down) << c.kind << " " << c.scrollY;
        EXPECT_EQ(PageUpTarget(c.kind, c.scrollY, c.visible), c.up) << c.kind << " " << c.scrollY;
    }
}

TEST_F(MixerViews, ZoomPagingCtrlRightClickAndRebuildClamp) {
    startWide();
    MixerViewState& z = zoomMixerView;
    // Leaves exactly 200 rows for the strip, the same height as most rows of the table in the test
    // above.
    Resize(z, 4, 95, z.stripOriginY + 200 + thickFrameHeight, LayoutZoomMixer);
    z.scrollY = 0;
    SetMixerHotPosition(0);
    Key(z.hwnd, plat::kVkNext);
    EXPECT_EQ(z.scrollY, 40);
    Key(z.hwnd, plat::kVkPrior);
    EXPECT_EQ(z.scrollY, 0);
    // A second page up at the top must not go negative.
    Key(z.hwnd, plat::kVkPrior);
    EXPECT_EQ(z.scrollY, 0);
    // Strip 54 is an output, so the same key from 0 now goes to 2890 instead of 40.
    SetMixerHotPosition(54);
    Key(z.hwnd, plat::kVkNext);
    EXPECT_EQ(z.scrollY, 2890);
    // Six more pages are enough to reach the end, where the scroll stops at 4093.
    for (int i = 0; i < 6; ++i) Key(z.hwnd, plat::kVkNext);
    EXPECT_EQ(z.scrollY, 4293 - 200);

    // Ctrl + quick right click shows the Full mixer from that strip.
    plat::showWindow(fullMixerView.hwnd, plat::kShowHide);
    // The view is hidden and its check mark cleared by hand, so the checks below can pass only if
    // the click sets both again.
    SetMenuCheck(40004, false);
    // With strip 3 leftmost, x = 95 + 20 falls in the second visible strip, which is strip 4.
    z.firstStrip = 3;
    latchedCtrl = 1;
    QuickRightClick(z.hwnd, 95 + 20, z.stripOriginY + 100);
    latchedCtrl = 0;
    EXPECT_EQ(fullMixerView.firstStrip, 4);
    EXPECT_TRUE(plat::isWindowVisible(fullMixerView.hwnd));
    EXPECT_NE(plat::getMenuState(mainMenu, 40004, plat::kMenuByCommand) & plat::kMenuChecked, 0u);

    // 16 strips show, so the last possible first strip is 66 - 16 = 50, and a rebuild pulls 60
    // back to it.
    Resize(z, 16, 95, 800, LayoutZoomMixer);
    z.firstStrip = 60;
    RedrawZoomMixerStrips(0, 0);
    EXPECT_EQ(z.firstStrip, 50);
    // A client taller than the strip shows it from the top.
    z.scrollY = -40;
    RedrawZoomMixerStrips(0, 0);
    EXPECT_EQ(z.scrollY, 0);
}

// The built-in skin's value displays are dark: a value written into a strip
// shows in the lit colour, not the panels' black.
// The hot-strip frame is drawn on the window only: the Full mixer's switches
// whose areas reach the strip's edge (solo, mute) keep it whole when they repaint.
TEST_F(MixerViews, HotStripFrameStaysWholeWhenEdgeItemsRepaint) {
    startWide();
    Resize(fullMixerView, 8, 37, 700, LayoutFullMixer);
    MixerViewState& v = fullMixerView;
    v.firstStrip = 0;
    v.scrollY = 0;
    // The rebuild and its pending paints come first. The frame goes on last, since a later full
    // paint would cover it.
    RedrawFullMixerStrips(1, 1);
    plat::pumpUntilIdle();
    DrawFullMixerHotFrame(0);
    const plat::Color frame = static_cast<plat::Color>(prefs.hotChannelColor);
    std::int32_t checked = 0;
    for (const MixerDisplayItem& d : FullMixerDisplayItems) {
        // Keeps input switches that touch the frame: a strip has columns 0 to 36, so left <= 1 or
        // right >= 35 reaches an edge.
        if (d.kind != 0 || d.painter != kDrawSwitchItem || (d.left > 1 && d.right < 35)) continue;
        const std::int32_t before = mixerParams[0][d.param];
        // Going to the other end of the range and back paints the switch in both states and leaves
        // the value as it was.
        mixerParams[0][d.param] = before == d.minimum ? d.maximum : d.minimum;
        RedrawFullMixerParam(0, d.param);
        mixerParams[0][d.param] = before;
        RedrawFullMixerParam(0, d.param);
        // Samples the outer column on the side the switch touches, 0 or 36, at the middle row of
        // the switch.
        const std::int32_t column = d.left <= 1 ? v.stripOriginX : v.stripOriginX + 36;
        EXPECT_EQ(plat::getPixel(v.windowDc, {column, v.stripOriginY + (d.top + d.bottom) / 2}), frame) << "param " << d.param;
        ++checked;
    }
    // The count keeps the test from passing when the filter matches no switch at all.
    EXPECT_EQ(checked, 2) << "solo and mute";
}

// A Full or Zoom mixer hidden while its values change shows them when the View
// menu raises it again: its back buffer holds what a whole new build draws.
TEST_F(MixerViews, AMixerRaisedAgainShowsTheValuesChangedWhileItWasHidden) {
    startWide();
    Resize(fullMixerView, 8, 37, 700, LayoutFullMixer);
    Resize(zoomMixerView, 2, 95, 800, LayoutZoomMixer);
    // rebuild is the view's own redraw, and back is the buffer it draws into. Both are compared
    // after the menu command raises the view.
    struct Case {
        const char* view;
        MixerViewState& state;
        const MixerBackBuffer& back;
        std::uint32_t menu;
        void (*rebuild)(std::int32_t, std::int32_t);
    } cases[] = {{"Full", fullMixerView, fullMixerBack, 40004, RedrawFullMixerStrips},
                 {"Zoom", zoomMixerView, zoomMixerBack, 40005, RedrawZoomMixerStrips}};
    for (const Case& c : cases) {
        c.state.firstStrip = 0;
        // Built while visible, so the buffer holds the old values when the view is hidden.
        c.rebuild(1, 1);
        plat::pumpUntilIdle();
        plat::showWindow(c.state.hwnd, plat::kShowHide);
        // Mute, pan and fader of input 1 change while the view is hidden.
        std::int32_t changes[][3] = {{kInParamMute, 1, 0}, {kInParamPan, 40, 0}, {kInParamFader, 200, 0}};
        for (auto& ch : changes) {
            ch[2] = mixerParams[0][ch[0]];
            ChangeMixerParam(MixerChange{0, ch[0], ch[1], kindParamMin[kChannelInput][ch[0]],
                                         kindParamMax[kChannelInput][ch[0]]});
        }
        plat::sendMessage(mainHwnd, plat::kMsgCommand, c.menu, 0);
        plat::pumpUntilIdle();
        ASSERT_TRUE(plat::isWindowVisible(c.state.hwnd)) << c.view;
        const BitmapDescription& b = c.back.info;
        ASSERT_NE(b.bits, nullptr) << c.view;
        const auto* bits = static_cast<const std::uint8_t*>(b.bits);
        // The bits are copied because the rebuild draws over the same memory. An item the raise
        // left stale makes the two images differ.
        const std::vector<std::uint8_t> shown(bits, bits + std::size_t(b.widthBytes) * std::size_t(b.height));
        c.rebuild(1, 0);
        EXPECT_TRUE(std::equal(shown.begin(), shown.end(), bits)) << c.view << ": stale items after the raise";
        // The old values go back, so the Zoom case starts from the same mix as the Full one.
        for (const auto& ch : changes)
            ChangeMixerParam(MixerChange{0, ch[0], ch[2], kindParamMin[kChannelInput][ch[0]],
                                         kindParamMax[kChannelInput][ch[0]]});
    }
}

TEST_F(MixerViews, ValueTextsLightUpOnTheSkinsDarkDisplays) {
    startWide();
    Resize(zoomMixerView, 1, 95, 800, LayoutZoomMixer);
    RedrawZoomMixerStrips(1, 1);
    // The Exploded mixer is put on channel 0 so that it draws the same input as the Zoom strip.
    SetExplodedMixerChannel(0);
    // The row from the Zoom table gives the area to search in both buffers. It must be found
    // before its coordinates are used.
    const MixerDisplayItem* readout = nullptr;
    for (const MixerDisplayItem& d : ZoomMixerDisplayItems)
        if (d.kind == 0 && d.param == kInParamFader && d.painter == kDrawValueTextItem) readout = &d;
    ASSERT_NE(readout, nullptr);
    struct Case {
        const char* view;
        const MixerBackBuffer& back;
    } cases[] = {{"Zoom", zoomMixerBack}, {"Exploded", explodedMixerBack}};
    for (const Case& c : cases) {
        const BitmapDescription& b = c.back.info;
        ASSERT_NE(b.bits, nullptr) << c.view;
        std::int32_t lit = 0;
        for (std::int32_t y = readout->top; y <= readout->bottom; ++y) {
            // The bitmap is stored bottom row first, so strip row 0 is at height - 1. Each pixel
            // is three bytes, blue, green, red, which is why the colour is read from 3 * x + 2
            // downwards.
            const auto* row = static_cast<const std::uint8_t*>(b.bits) + std::int64_t(b.widthBytes) * (b.height - 1 - y);
            for (std::int32_t x = readout->left; x <= readout->right; ++x)
                lit += plat::rgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]) == kStripTextColor;
        }
        // More than ten exact matches means digits were drawn, not a stray pixel.
        EXPECT_GT(lit, 10) << c.view << ": \" 00.00\" drawn in the lit colour";
    }
}

}  // namespace
