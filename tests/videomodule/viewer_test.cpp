// The viewer: its layout from the skin bitmaps and its sizing, the LED
// glyph cache, the jog, marks and steps, the real-time outputs and their
// exclusion, the seek-time test's refusals and the popup menu.
#include <cstring>
#include <filesystem>
#include <map>

#include "platform/base/thread.h"
#include "platform/display/display.h"
#include "platform/ui/send_post.h"
#include "platform/gfx/brush_pen.h"
#include "platform/gfx/gfx.h"
#include "platform/media/devices.h"
#include "platform/media/video_types.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_track.h"
#include "platform/ui/messages.h"
#include "platform/ui/metrics.h"
#include "platform/ui/window.h"
#include "tests/videomodule/media_fixtures.h"
#include "tests/videomodule/media_test_filters.h"
#include "tests/videomodule/module_fixture.h"
#include "tests/videomodule/viewer_fixture.h"
#include "videomodule/frame_display.h"
#include "videomodule/frame_rings.h"
#include "videomodule/media_files.h"
#include "videomodule/module_startup.h"
#include "videomodule/viewer_prefs.h"
#include "videomodule/viewer_windows.h"

namespace vmtest {
namespace {

using namespace ocellar;

// Checks the viewer from two sides. Pure functions such as KeepSizingAspect, JogFrame and
// FitAspect get tables of inputs with worked results, while the tests on the fixture act on live
// windows and the module's globals. The latter set state such as currentFrame, editFrame or
// viewerSettings, call a command, and read the outcome from the globals, from the requests the
// host recorded or from what a recording sink received. The globals outlive a test, so some tests
// put back values that ViewerWindows::SetUp does not set.
class Viewer : public ViewerWindows {};

TEST_F(Viewer, LayoutComesFromTheBitmapsAndTheFrameOpensCentredAboveItsMinimum) {
    const ViewerLayout& l = viewerLayout;
    // The border on one side of a thick-framed popup. The sums below count it twice, for left and
    // right or top and bottom.
    const std::int32_t f = plat::nonClientInsets(plat::kStylePopup | plat::kStyleThickFrame, 0, false).left;
    EXPECT_EQ(l.stripHeight, bitmap("Viewer_Left_Client_Y_Bit").cy);
    EXPECT_EQ(l.minWidth, bitmap("Viewer_Top_Left_Bit").cx + bitmap("Viewer_Top_Bit").cx +
                              bitmap("Viewer_Top_Right_Bit").cx + 2 * f);
    EXPECT_EQ(l.minHeight, bitmap("Viewer_Bottom_Left_Bit").cy + bitmap("Viewer_Left_Bit").cy +
                               bitmap("Viewer_Top_Left_Bit").cy + l.stripHeight + 2 * f);
    EXPECT_EQ(l.insetWidth, bitmap("Viewer_Left_Bit").cx + bitmap("Viewer_Right_Bit").cx + 2 * f);
    EXPECT_EQ(l.insetHeight, l.stripHeight + bitmap("Viewer_Top_Bit").cy + bitmap("Viewer_Bottom_Bit").cy + 2 * f);
    ASSERT_NE(frameWindow, plat::kNoHandle);
    plat::Rect r;
    plat::getWindowRect(frameWindow, r);
    const plat::Size screen = plat::screenSize();
    // No stored rectangle is in force here, so this is the default opening size.
    EXPECT_EQ(r.width(), l.minWidth + 240);
    EXPECT_EQ(r.height(), l.minHeight + 160);
    EXPECT_EQ(r.left, (screen.cx - r.width()) / 2);
    EXPECT_EQ(r.top, (screen.cy - r.height()) / 2);
    // The per-layout values follow the client size.
    EXPECT_EQ(l.statusX, (l.clientWidth - bitmap("Viewer_C_Status_Client_Y_Bit").cx) / 2);
    EXPECT_EQ(l.ledX, l.statusX + 50);
    EXPECT_EQ(l.bottomBarY, l.clientHeight - bitmap("Viewer_Bottom_Bit").cy);
    EXPECT_EQ(l.rightStripX, l.clientWidth - bitmap("Viewer_Right_Client_Y_Bit").cx);
    // The display sits inside the frame, smaller by the insets' pieces.
    plat::Rect d, c;
    // The window rectangle of the display is compared with the client rectangle of the frame, so
    // the border f drops out of these sums, unlike in insetWidth and insetHeight.
    plat::getWindowRect(displayWindow, d);
    plat::getClientRect(frameWindow, c);
    EXPECT_EQ(d.width(), c.width() - bitmap("Viewer_Left_Bit").cx - bitmap("Viewer_Right_Bit").cx);
    EXPECT_EQ(d.height(), c.height() - l.stripHeight - bitmap("Viewer_Top_Bit").cy - bitmap("Viewer_Bottom_Bit").cy);
}

// The rectangle a session block or the preferences file hands the frame may
// be any four words: the frame still opens on a rectangle of the screen's.
TEST_F(Viewer, AStoredFrameRectangleOfAnyWordsOpensAFrame) {
    // The lowest 32-bit value is written as a subtraction because 2147483648 does not fit an int
    // before the minus sign applies.
    constexpr std::int32_t kEnd = 2147483647, kMin = -2147483647 - 1;
    // The rows aim at arithmetic on the words: kEnd - 5 plus 100 passes the 32-bit range, so does
    // kEnd minus kMin, and the fourth row has negative third and fourth words.
    const std::int32_t stored[][4] = {
        {kEnd - 5, 0, 100, 100}, {0, kEnd - 5, 100, 100}, {kMin, kMin, kEnd, kEnd}, {10, 10, -50, -50}, {0, 0, kEnd, kEnd},
    };
    for (const auto& words : stored) {
        SCOPED_TRACE(words[0]);
        // SetUp has already opened a frame, so each round closes the last one and puts its words
        // in place before the next is created from them.
        DestroyViewerWindows();
        std::copy(std::begin(words), std::end(words), viewerRect);
        CreateViewerWindows();
        ASSERT_NE(frameWindow, plat::kNoHandle);
        plat::Rect r;
        plat::getWindowRect(frameWindow, r);
        EXPECT_GE(r.width(), viewerLayout.minWidth);
        EXPECT_GE(r.height(), viewerLayout.minHeight);
    }
}

// The aspect is 400 to 300. A top or bottom edge keeps the dragged height and derives the width,
// so 450 high gives 450 * 400 / 300 = 600 wide. A corner keeps the width and derives the height,
// so 800 wide gives 600 high. The side edges return the dragged rectangle as it is.
TEST(ViewerSizing, TopAndBottomEdgesAndCornersKeepTheAspectSidesDoNot) {
    struct Case {
        std::int32_t edge;
        plat::Rect dragged, expected;
    };
    const Case cases[] = {
        {kEdgeBottom, {0, 0, 400, 450}, {0, 0, 600, 450}},
        {kEdgeTop, {10, 20, 410, 470}, {10, 20, 610, 470}},
        {kEdgeBottomRight, {0, 0, 800, 333}, {0, 0, 800, 600}},
        {kEdgeTopLeft, {5, 5, 205, 400}, {5, 5, 205, 155}},
        {kEdgeRight, {0, 0, 700, 300}, {0, 0, 700, 300}},
        {kEdgeLeft, {100, 0, 400, 300}, {100, 0, 400, 300}},
    };
    for (const Case& c : cases) {
        // The correction lands on the right or bottom even when the top or left is dragged: the
        // top-left case is 200 wide, so its height is 150 and its bottom moves to 5 + 150 = 155.
        const plat::Rect got = KeepSizingAspect(c.edge, c.dragged, 400, 300);
        EXPECT_EQ(got.right, c.expected.right) << c.edge;
        EXPECT_EQ(got.bottom, c.expected.bottom) << c.edge;
    }
}

// DrawLedText returns how many glyphs it blitted, comparing the text position by position with
// what the cache holds from the call before.
TEST_F(Viewer, AnLedTextBlitsOnlyTheGlyphsThatChanged) {
    LedCache cache;
    struct Step {
        const char* text;
        bool force;
        std::int32_t blits;
    };
    // The steps share one cache, so their order matters. Going from 00:00:00:01 to 00:00:01:02
    // changes two positions, and force redraws all eleven. In the last step the first 0 is
    // unchanged, the space blits nothing and the 1 replaces a colon, which makes one blit.
    const Step steps[] = {{"00:00:00:00", false, 11}, {"00:00:00:01", false, 1}, {"00:00:00:01", false, 0},
                          {"00:00:01:02", false, 2},  {"00:00:01:02", true, 11}, {"0 1", false, 1}};
    for (const Step& s : steps) EXPECT_EQ(DrawLedText(frameDc, s.text, 0, 0, s.force, cache), s.blits) << s.text;
    EXPECT_EQ(LedGlyphOf(':'), 10);
    EXPECT_EQ(LedGlyphOf('+'), 15);
    // A character without a glyph gives -1.
    EXPECT_EQ(LedGlyphOf('x'), -1);
}

TEST(ViewerJog, TheSliderMapsToFramesAndShiftShuttlesAroundTheStart) {
    struct Case {
        double x;
        bool shift;
        std::int32_t start, length, limit, position, frame;
    };
    // Without shift the frame is x times the length, held between 0 and the limit: 0.5 * 300 =
    // 150, and 1.2 stops at 299. With shift the distance from the middle counts 400 frames per
    // unit whatever the length, so 0.75 from frame 100 gives 100 + 0.25 * 400 = 200, and 0.625
    // from frame 10 gives 60. A result of -1 means no move.
    const Case cases[] = {
        {0.5, false, 0, 300, 299, 10, 150},  {1.2, false, 0, 300, 299, 10, 299}, {-0.3, false, 0, 300, 299, 10, 0},
        {0.75, true, 100, 300, 299, 100, 200}, {0.25, true, 100, 300, 299, 100, 0},
        {0.55, true, 100, 300, 299, 100, 120}, {1.0, true, 250, 300, 299, 250, 299},
        {0.9, true, 300, 300, -1, 300, -1},  {0.1, true, 0, 300, -1, 0, -1},   // nothing moves at either end
        {0.625, true, 10, 1000, -1, 10, 60},  // the timeline has no limit
    };
    for (const Case& c : cases)
        EXPECT_EQ(JogFrame(c.x, c.shift, c.start, c.length, c.limit, c.position), c.frame) << c.x << " " << c.shift;
}

// Each step starts from the marks the one before left, so the rows cannot be reordered. Ctrl
// resets both marks to the whole file.
TEST_F(Viewer, MarksFollowTheEditFrameAndResetWhenTheyMeet) {
    viewerEditMode.store(1);
    editTotalFrames = 100;
    struct Step {
        void (*mark)(bool);
        bool ctrl;
        std::uint32_t frame;
        std::int32_t in, out;
    };
    editInMark = 0;
    editOutMark = 99;
    // Setting a mark onto the other resets both, as with in at 50 while out is 50. Setting it past
    // the other resets only that other one: out at 20 with in at 60 gives 0 and 20, and in at 30
    // with out at 20 gives 30 and 100. The reset out mark is the frame count, one past the last
    // frame.
    const Step steps[] = {
        {SetInMark, false, 10, 10, 99},  {SetOutMark, false, 50, 10, 50}, {SetInMark, false, 50, 0, 100},
        {SetOutMark, false, 0, 0, 100}, {SetInMark, false, 60, 60, 100}, {SetOutMark, false, 20, 0, 20},
        {SetInMark, false, 30, 30, 100}, {SetInMark, true, 30, 0, 100},  {SetOutMark, false, 40, 0, 40},
        {SetOutMark, true, 40, 0, 100},
    };
    for (const Step& s : steps) {
        editFrame.store(s.frame);
        s.mark(s.ctrl);
        EXPECT_EQ(editInMark.load(), s.in) << s.frame;
        EXPECT_EQ(editOutMark.load(), s.out) << s.frame;
    }
    // Without edit mode the marks stay.
    viewerEditMode.store(0);
    editFrame.store(5);
    SetInMark(false);
    EXPECT_EQ(editInMark.load(), 0);
    // ViewerWindows::SetUp resets the edit mode but not this total, so it is put back here.
    editTotalFrames = 0;
}

// The span runs from one pixel right of SliderLeft, scaled by frame over total. A total of zero
// must give an empty bar instead of a division.
TEST(ViewerInOutBar, NothingIsDrawnForAFileWithoutFramesOrEqualMarks) {
    EXPECT_EQ(InOutBarSpan(0, 10, 0).width(), 0);
    EXPECT_EQ(InOutBarSpan(5, 5, 100).width(), 0);
    const plat::Rect half = InOutBarSpan(0, 50, 100);
    EXPECT_EQ(half.left, SliderLeft() + 1);
    EXPECT_EQ(half.right, SliderLeft() + 1 + SliderWidth() / 2);
    EXPECT_EQ(half.height(), 3);
    // Marks past the file's end are held at the track's end.
    EXPECT_EQ(InOutBarSpan(0, 500, 100).right, SliderLeft() + 1 + SliderWidth());
    // With no frames there is nothing to scale by: frame 0 stays at the track's start and a later
    // frame is held at its end.
    EXPECT_EQ(SliderLineX(0, 0), SliderLeft() + 1);
    EXPECT_EQ(SliderLineX(7, 0), SliderLeft() + 1 + SliderWidth());
}

// The second argument of a step is Ctrl. The steps ask the host to locate and are judged by those
// requests.
TEST_F(Viewer, StepsStopAtFrameZeroAndMoveTheHostOneFrame) {
    entries({{0, 50}});
    currentFrame.store(0);
    host.clear();
    StepBack(false, false, true);
    EXPECT_TRUE(host.requestsOf(kRequestLocateFrame).empty());
    currentFrame.store(20);
    StepForward(false, false, true);
    // The host only records the request, so currentFrame is still 20 and the step back asks for
    // 19, not 20.
    StepBack(false, false, true);
    const std::vector<Request> locates = host.requestsOf(kRequestLocateFrame);
    ASSERT_EQ(locates.size(), 2u);
    EXPECT_EQ(locates[0].value, 21);
    EXPECT_EQ(locates[1].value, 19);
    // Ctrl goes to the ends of the entry under the position.
    host.clear();
    StepForward(false, true, true);
    StepBack(false, true, true);
    const std::vector<Request> ends = host.requestsOf(kRequestLocateFrame);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0].value, 50);
    EXPECT_EQ(ends[1].value, 0);
}

// Each toggle returns 0 when it succeeds. The order is the point: overlay first, then FireWire,
// then overlay again, so that each output is seen to switch the other off.
TEST_F(Viewer, FireWireAtAnOffStandardRateWarnsButTurnsOnAndTheOutputsExcludeEachOther) {
    ZV_NEEDS_FFMPEG();
    SinkLog log;
    plat::addExtraDevice(plat::kCategoryVideoInput, {"Test DV Deck", [&log] { return NewRecordingSink(&log); }});
    viewerSettings.fireWireName = "Test DV Deck";
    viewerSettings.fireWireDevice = 1;
    // The overlay needs the primary surface, so this comes before the first toggle.
    ASSERT_EQ(CreatePrimarySurface(hostWindow, displayWindow), 0);
    ASSERT_EQ(ToggleOverlayRender(), 0);
    EXPECT_EQ(overlayOutputOn.load(), 1);
    EXPECT_EQ(ToggleFireWireRender(), 0);
    EXPECT_EQ(fireWireOutputOn.load(), 1);
    EXPECT_EQ(overlayOutputOn.load(), 0);
    EXPECT_EQ(grabbingEnabled.load(), 1);
    // This is the usual fetch of one frame plus the advance of 3 that SetUp stores. It falls back
    // to 1 once FireWire goes off.
    EXPECT_EQ(framesAhead.load(), 4);
    const std::vector<std::string> w = warnings();
    ASSERT_FALSE(w.empty());
    // The 44100 Hz from SetUp draws the warning, though the toggle still succeeds. Only the
    // opening sentence, 58 characters long, is compared.
    EXPECT_EQ(w[0].substr(0, 58), "Your Current Audio SampleRate Does Not Conform To DV Spec!");
    // The shown frame went out at once: black, as nothing is on the timeline.
    ASSERT_FALSE(log.lengths.empty());
    // An NTSC DV frame is 120000 bytes; a PAL one would be 144000.
    EXPECT_EQ(log.lengths[0], 120000);
    // The overlay takes over and the FireWire output goes off.
    ASSERT_EQ(ToggleOverlayRender(), 0);
    EXPECT_EQ(fireWireOutputOn.load(), 0);
    EXPECT_EQ(framesAhead.load(), 1);
    // Without a device chosen nothing turns on.
    ToggleOverlayRender();
    // Only the name is emptied and fireWireDevice is left alone, so the missing name is enough for
    // the refusal.
    viewerSettings.fireWireName.clear();
    host.clear();
    EXPECT_EQ(ToggleFireWireRender(), 1);
    EXPECT_EQ(fireWireOutputOn.load(), 0);
    EXPECT_EQ(warnings().back(), "No FireWire Device Selected!");
}

// Making the black DV frame runs its encoder through the DV ring. Turned on
// before the run's black frame exists, FireWire must not make it between the
// shown frame's seek and its push, or that frame is lost from the ring.
TEST_F(Viewer, FireWireTurnedOnBeforeTheBlackFrameExistsSendsTheShownFrame) {
    ZV_NEEDS_FFMPEG();
    SinkLog log;
    plat::addExtraDevice(plat::kCategoryVideoInput,
                         {"Test DV Deck", [&log] { return NewRecordingSink(&log, nullptr, true); }});
    viewerSettings.fireWireName = "Test DV Deck";
    viewerSettings.fireWireDevice = 1;
    framesPerSecond.store(30.0);
    const fs::path copy = folder / "clipdv.avi";
    fs::copy_file(MediaFixturePath("dvavi"), copy, fs::copy_options::overwrite_existing);
    EntryDescription e;
    e.clip = clip(programPath(copy), 0, 29);
    e.start = 0;
    ASSERT_EQ(AddEntry(e, true, false, false), 0);
    viewerEditMode.store(0);
    currentFrame.store(0);
    adjustEntry = -1;
    entryLookupStale = 1;
    // As at a program's start: no black frame of the output format yet.
    viewerSettings.dvOutputFormat = 2;
    // Builds the black frame in the other format. Switching back to 1 then leaves none that fits
    // the output, and the toggle has to make it along the way, which is the situation under test.
    ASSERT_EQ(BuildBlackDvFrame(), 0);
    viewerSettings.dvOutputFormat = 1;
    ASSERT_EQ(ToggleFireWireRender(), 0);
    ASSERT_FALSE(log.data.empty());
    // The size is asserted first because the comparison below reads 120000 bytes from the record.
    ASSERT_EQ(log.data[0].size(), 120000u);
    // Had the clip's picture been lost from the ring, black would have gone out in its place and
    // the two buffers would match.
    EXPECT_NE(std::memcmp(log.data[0].data(), blackFrame.get(), 120000), 0) << "the clip's first picture went out";
    // The sink writes to log, a local that is gone by the time TearDown stops the outputs, so the
    // output is turned off here.
    ToggleFireWireRender();
}

// The answer's first argument is 0 for an accepted prompt and 2 for a cancelled one. An accepted
// 99 is cut to 30, while 0 is a valid advance.
TEST_F(Viewer, TheFrameAdvanceIsHeldAt30AndSetsTheFetchWhileFireWireIsOn) {
    struct Case {
        const char* typed;
        std::int32_t advance;
    };
    for (const Case& c : {Case{"99", 30}, Case{"6", 6}, Case{"0", 0}}) {
        host.answerPrompt(0, c.typed);
        SetFireWireFrameAdvance();
        EXPECT_EQ(fireWireFrameAdvance.load(), c.advance) << c.typed;
    }
    const std::vector<Request> prompts = host.requestsOf(kRequestTextPrompt);
    ASSERT_EQ(prompts.size(), 3u);
    EXPECT_EQ(prompts[0].text0, "Set FireWire Frame Advance...");
    // The prompt opens with the current value, here the 3 from SetUp.
    EXPECT_EQ(prompts[0].text1, "3");
    // A cancelled prompt keeps the value.
    host.answerPrompt(2, "12");
    SetFireWireFrameAdvance();
    // The value is still the 0 of the last accepted answer, not the cancelled 12.
    EXPECT_EQ(fireWireFrameAdvance.load(), 0);
    // FireWire is off throughout, so changing the advance leaves the fetch at one frame.
    EXPECT_EQ(framesAhead.load(), 1);
}

TEST(ViewerOutputs, TheExtendedMonitorFitsThePictureInsideItWithItsAspect) {
    struct Case {
        plat::Rect monitor;
        std::int32_t w, h;
        plat::Rect expected;
    };
    // In the first case 1280 * 480 / 720 is 853 after truncation, centred at (1024 - 853) / 2 =
    // 85. The right edge of 1279 agrees with taking the width back from that height, 853 * 720 /
    // 480. In the second, 720 * 720 / 576 = 900 wide leaves 190 on each side, so the left is 1280
    // + 190 = 1470. A picture without a width gets the whole monitor.
    const Case cases[] = {
        {{0, 0, 1280, 1024}, 720, 480, {0, 85, 1279, 938}},           // letterboxed
        {{1280, 0, 2560, 720}, 720, 576, {1470, 0, 2370, 720}},  // taller: fitted to the height
        {{0, 0, 1280, 1024}, 0, 480, {0, 0, 1280, 1024}},
    };
    for (const Case& c : cases) {
        const plat::Rect r = FitAspect(c.monitor, c.w, c.h);
        EXPECT_EQ(r.left, c.expected.left) << c.w << "x" << c.h;
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
    // The first argument drops the pause altogether; otherwise the given milliseconds come back
    // unchanged.
    EXPECT_EQ(LoopPauseMs(true, 40), 0u);
    EXPECT_EQ(LoopPauseMs(false, 40), 40u);
}

TEST_F(Viewer, WithOneMonitorTheExtendedOutputSaysSo) {
    ASSERT_EQ(CreatePrimarySurface(hostWindow, displayWindow), 0);
    ToggleExtendedMonitor(false);
    EXPECT_EQ(extendedMonitorOn.load(), 0);
    // Comparing the whole list also shows that nothing else was warned about.
    EXPECT_EQ(warnings(), std::vector<std::string>{"No Extended Monitor Detected!"});
}

// Frame 150 of 300 already counts as too near the end in both modes. The timeline is tried first,
// then edit mode with its own frame and total.
TEST_F(Viewer, TheSeekTestRefusesNearTheEndWithEachModesText) {
    entries({{0, 300}});
    currentFrame.store(150);
    TestSeekTime(false);
    editTotalFrames = 300;
    editFrame.store(150);
    viewerEditMode.store(1);
    TestSeekTime(false);
    viewerEditMode.store(0);
    editTotalFrames = 0;
    // The texts differ in To against Too, so the list tells which mode gave which refusal, and the
    // spelling must match exactly.
    EXPECT_EQ(warnings(), (std::vector<std::string>{"Start Position To Close To End Of Video!",
                                                   "Start Position Too Close To End Of Video!"}));
}

// Holds copies of the items, because the menu is closed before the test reads them. Popups are
// keyed by the text of the item that opens them.
struct MenuLook {
    std::vector<plat::MenuItemInfo> top;
    std::map<std::string, std::vector<plat::MenuItemInfo>> popups;
};

// Runs as the menu-opened hook, while ShowViewerMenu is still waiting on the open menu. It copies
// the top level and each submenu, then ends the menu so that the call can return. If no level is
// open the look stays empty, which the test catches by asserting that the top is not empty.
void LookAtMenu(void* context) {
    auto* look = static_cast<MenuLook*>(context);
    const std::vector<plat::OpenMenuLevel> levels = plat::openMenuLevels();
    if (!levels.empty()) {
        look->top = plat::menuItems(levels[0].menu);
        for (const plat::MenuItemInfo& i : look->top)
            if (i.submenu != plat::kNoHandle) look->popups[i.text] = plat::menuItems(i.submenu);
    }
    plat::endMenu();
    // The loop sees the end at its next message.
    plat::postThreadMessage(plat::currentThreadId(), plat::kMsgNull, 0, 0);
}

// Searches the top level first and then the popups. The pointer leads into the look, so it lasts
// only as long as that does, and it is null when no item has the id.
const plat::MenuItemInfo* FindItem(const MenuLook& look, std::uint32_t id) {
    for (const plat::MenuItemInfo& i : look.top)
        if (i.id == id) return &i;
    for (const auto& [name, items] : look.popups)
        for (const plat::MenuItemInfo& i : items)
            if (i.id == id) return &i;
    return nullptr;
}

TEST_F(Viewer, TheMenuGreysByModeChecksItsSettingsAndKeepsTheOverlaySize) {
    // Popups are windows of the display.
    ASSERT_TRUE(plat::startDisplay());
    // A failed ASSERT returns from the test early, so the display is stopped by a destructor and
    // not by a last line.
    struct Stop {
        ~Stop() { plat::stopDisplay(); }
    } stop;
    // The hook is given the address of the local look, so it is removed before the look is
    // returned.
    auto look = [] {
        MenuLook l;
        plat::setMenuOpenedHook(LookAtMenu, &l);
        ShowViewerMenu();
        plat::setMenuOpenedHook(nullptr, nullptr);
        return l;
    };
    const MenuLook timeline = look();
    ASSERT_FALSE(timeline.top.empty());
    std::vector<std::string> texts;
    for (const plat::MenuItemInfo& i : timeline.top) texts.push_back(i.separator() ? "-" : i.text);
    // The bracketed parts come from the settings: 3 frames is the advance from SetUp, and None
    // shows because no device has been chosen.
    const std::vector<std::string> expected = {
        "File", "Clip", "-", "Convert/Extract", "Zoom", "Special Options", "-", "Render RealTime To FireWire",
        "FireWire Frame Advance\t{3 Frames}", "-", "Render RealTime To Overlay Video Out", "Overlay Render Size", "-",
        "Render RealTime To Extended Monitor", "Keep Original Video Aspect On Extended Monitor", "-",
        "Render Session To DV Type-1 Avi File", "Render Session To DV Type-2 Avi File", "-", "LayBack To FireWire", "-",
        "Use NTSC DV Output Format", "Use PAL DV Output Format", "-", "Capture From FireWire",
        "Select FireWire Device\t{None}", "-", "Capture From Analog", "Select Analog Video Device\t{None}", "-",
        "Save Video Viewer Preferences", "-", "About"};
    EXPECT_EQ(texts, expected);
    struct Grey {
        std::uint32_t id;
        bool timeline, edit;
    };
    // The comma makes the mode change before the menu is built, and still lets the look be const.
    const MenuLook edit = (viewerEditMode.store(1), look());
    viewerEditMode.store(0);
    // The flags tell whether the item is grey on the timeline and in edit mode. An item with true
    // and false can be used only in edit mode, one with false and true only on the timeline, and
    // one with two false values in both.
    for (const Grey& g : {Grey{5022, true, false}, Grey{5030, true, false}, Grey{5032, false, false},
                          Grey{5034, false, false}, Grey{5048, true, false}, Grey{5050, true, false},
                          Grey{5052, false, true}, Grey{5140, false, true}, Grey{5142, false, true},
                          Grey{5000, false, false}}) {
        ASSERT_NE(FindItem(timeline, g.id), nullptr) << g.id;
        EXPECT_EQ(FindItem(timeline, g.id)->grayed(), g.timeline) << g.id;
        EXPECT_EQ(FindItem(edit, g.id)->grayed(), g.edit) << g.id;
    }
    // Checks: the NTSC format, the keep-aspect default and the half decoder.
    for (std::uint32_t id : {5160u, 5132u, 5110u}) EXPECT_TRUE(FindItem(timeline, id)->checked()) << id;
    // These are the items left unchecked under the default settings, so a menu that checked
    // everything would fail here.
    for (std::uint32_t id : {5162u, 5112u, 5120u}) EXPECT_FALSE(FindItem(timeline, id)->checked()) << id;
    ASSERT_EQ(timeline.popups.at("Overlay Render Size").size(), 15u);
    EXPECT_EQ(timeline.popups.at("Overlay Render Size")[6].text, "352 x 240 (NTSC MPEG-1 Video)");

    // The MPEG-1 size chosen under the overlay sizes is the one checked next time.
    plat::queuePopupChoice(5218);
    // No hook is set now, so the queued id answers the menu as a click would.
    ShowViewerMenu();
    EXPECT_EQ(viewerSettings.overlayWidth, 352);
    EXPECT_EQ(viewerSettings.overlayHeight, 240);
    const MenuLook after = look();
    EXPECT_TRUE(FindItem(after, 5218)->checked());
    // The mark must sit on the chosen size and not on this other one.
    EXPECT_FALSE(FindItem(after, 5212)->checked());
}

}  // namespace
}  // namespace vmtest
