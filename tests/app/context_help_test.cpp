// Roll-over context help in the started program: the help window and its
// keys, the frame of the zone under the pointer, and the topic H opens.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "app/context_help.h"
#include "app/input_state.h"
#include "app/help_windows.h"
#include "app/program_resources.h"
#include "app/skin_drawing.h"
#include "app/startup.h"
#include "platform/fs/paths.h"
#include "platform/gfx/lines_rects.h"
#include "platform/ipc/process.h"
#include "platform/testing/testing.h"
#include "platform/ui/cursor.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"
#include "platform/ui/window_tree.h"
#include "platform/controls/control_messages.h"
#include "platform/ui/send_post.h"
#include "tests/app/app_fixture.h"
#include "tests/app/running_program.h"
#include "views/multitrack.h"

namespace {

namespace pt = plat::testing;

// Drives the started program with simulated pointer and key input, then reads the outcome from the
// global contextHelp and from the windows themselves. A test calls startOnFullHd, places the
// pointer and sends altH, in that order, because the help window opens beside wherever the pointer
// is. The checks follow helpMode through its values: 1 once opened, 2 after the first move, 3
// while the window follows the pointer, 0 when off. helpZoneState runs beside it: 0 for no zone, 1
// for a framed zone, 2 for a zone whose text is shown.
class ContextHelp : public AppTest {
protected:
    void TearDown() override {
        // The mode is left while the program's windows still exist. The state record is cleared
        // after the shutdown, and the folder goes last because the program writes there as it
        // closes.
        if (contextHelp.helpMode != 0) ToggleContextHelp();
        AppTest::TearDown();
        contextHelp = ContextHelpState{};
        folder_.reset();
        std::filesystem::remove_all(folderPath());
    }
    static std::filesystem::path folderPath() {
        // The process id gives test processes running side by side a folder each.
        return std::filesystem::temp_directory_path() / ("zv_context_help_" + std::to_string(::getpid()));
    }
    void startOnFullHd() {
        // Its own program folder: what the program writes at shutdown stays out of other tests.
        std::filesystem::remove_all(folderPath());
        folder_ = std::make_unique<running::OwnProgramFolder>(folderPath());
        // The window positions expected further down depend on this size: a help window that would
        // pass 1920 or 1080 flips to the pointer's other side.
        plat::setScreenSize({1920, 1080});
        start();
        // The MultiTrack in front, away from the desktop's edges.
        plat::setWindowPos(mtView.hwnd, plat::kInsertTop, 100, 100, 1200, 600, plat::kPosShowWindow);
        // Laid out after the resize, so that the insets and rectangles toolbarPoint reads belong
        // to the 1200 by 600 window.
        LayoutMultiTrackWindow(nullptr);
        pt::pumpUntilIdle();
    }
    static void altH() {
        // The hook reads the key state when the key is taken from the queue.
        pt::keyDown(plat::kVkMenu);
        pt::pumpUntilIdle();
        pt::pressKey('H');
        pt::pumpUntilIdle();
        // Alt stays down until the pump has taken H from the queue; released sooner, the hook
        // would find H without Alt.
        pt::keyUp(plat::kVkMenu);
        pt::pumpUntilIdle();
    }
    static void moveTo(plat::Point p) {
        pt::pointerMoveTo(p);
        pt::pumpUntilIdle();
    }
    static std::string helpText() { return pt::windowText(contextHelp.helpEdit); }
    static plat::Rect helpWindowRect() {
        plat::Rect r{};
        plat::getWindowRect(contextHelp.helpWindow, r);
        return r;
    }
    // The screen point of a toolbar zone's inside, one pixel in from its corner.
    static plat::Point toolbarPoint(std::int32_t zone, std::int32_t inX = 1) {
        // Zone rectangles count from the toolbar's own corner, so the frame inset and title bar
        // height lead to client coordinates, and clientToScreen to the screen. Another inX gives
        // another pixel of the same zone, which makes a further move a real one.
        plat::Point p{mtView.frameInsetX + mtViewRects[zone].left + inX, titleBarHeight + mtViewRects[zone].top + 1};
        plat::clientToScreen(mtView.hwnd, p);
        return p;
    }
    static bool redAt(std::int32_t x, std::int32_t y) {
        // Takes client coordinates with inset and title bar already added, unlike moveTo, which
        // takes screen points.
        return plat::getPixel(mtView.windowDc, plat::Point{x, y}) == plat::rgb(255, 0, 0);
    }
    std::unique_ptr<running::OwnProgramFolder> folder_;
    static bool titled(const char* title) {
        // Without a zone the text pointer may be null; it then counts as empty and matches no
        // title.
        const std::string text = contextHelp.zoneText != nullptr ? contextHelp.zoneText : "";
        return text.rfind(std::string(title) + " - [Press {Esc} to continue]\r\n", 0) == 0;
    }
};

TEST_F(ContextHelp, AltHOpensTheWindowBesideThePointerAndEscLeavesTheMode) {
    startOnFullHd();
    struct Case {
        plat::Point pointer;
        plat::Rect window;
    };
    // Right of and below the pointer, or on its other side near the desktop's edges.
    const Case cases[] = {{{1900, 1000}, {1360, 760, 1860, 960}}, {{300, 200}, {340, 240, 840, 440}},
                          {{1500, 200}, {960, 240, 1460, 440}},  {{300, 900}, {340, 660, 840, 860}}};
    // One program run serves all cases, so each round has to end with the mode off, or the next
    // Alt-H would meet an open window.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pointer.x * 10000 + c.pointer.y);
        moveTo(c.pointer);
        altH();
        ASSERT_EQ(contextHelp.helpMode, 1);
        ASSERT_NE(contextHelp.helpWindow, 0u);
        // The window is 500 by 200 and stands 40 off the pointer, each axis flipping on its own.
        // At x 1500 the right edge would be 1500 + 40 + 500 = 2040, past 1920, so left becomes
        // 1500 - 40 - 500 = 960, while y 200 still gives top 240.
        const plat::Rect r = helpWindowRect();
        EXPECT_EQ(r.left, c.window.left);
        EXPECT_EQ(r.top, c.window.top);
        EXPECT_EQ(r.right, c.window.right);
        EXPECT_EQ(r.bottom, c.window.bottom);
        EXPECT_EQ(plat::getClassName(contextHelp.helpWindow), "ZUNVORKEL_MESSAGE");
        EXPECT_EQ(plat::getParent(contextHelp.helpEdit), contextHelp.helpWindow);
        EXPECT_EQ(plat::getDlgCtrlId(contextHelp.helpEdit), 1330u);
        EXPECT_EQ(helpText(), kGeneralHelpText);
        // The main window holds the capture, not the help window, so pointer events reach it
        // wherever the pointer goes.
        EXPECT_EQ(plat::getCapture(), mainHwnd);
        EXPECT_EQ(plat::getCursor(), helpCursor);

        // A second Alt-H with no zone text shown changes nothing.
        altH();
        EXPECT_NE(contextHelp.helpMode, 0);
        EXPECT_EQ(KeyboardHookProc(plat::kHookAction, 'H', 0), 1) << "H is swallowed, not passed on";
        EXPECT_EQ(contextHelp.helpZoneState, 0);

        // Kept here because Esc sets contextHelp.helpWindow to 0, and isWindow needs the old
        // handles.
        const plat::WindowH window = contextHelp.helpWindow, edit = contextHelp.helpEdit;
        pt::pressKey(plat::kVkEscape);
        pt::pumpUntilIdle();
        EXPECT_EQ(contextHelp.helpMode, 0);
        EXPECT_EQ(contextHelp.helpWindow, 0u);
        EXPECT_FALSE(plat::isWindow(window));
        EXPECT_FALSE(plat::isWindow(edit));
        EXPECT_NE(plat::getCapture(), mainHwnd);
    }
}

TEST_F(ContextHelp, TheFirstEventIsSwallowedThenTheWindowFollowsThePointer) {
    startOnFullHd();
    moveTo({300, 900});
    altH();
    moveTo({310, 900});
    EXPECT_EQ(contextHelp.helpMode, 2);
    EXPECT_EQ(helpWindowRect().left, 340) << "the first event moves nothing";
    // Opened at y 900 the window had top 660. Now left is 320 + 40 = 360 and top is 910 - 40 - 200
    // = 670.
    moveTo({320, 910});
    EXPECT_EQ(contextHelp.helpMode, 3);
    EXPECT_EQ(helpWindowRect().left, 360);
    EXPECT_EQ(helpWindowRect().top, 670);
    pt::pointerDown({320, 910}, plat::PointerButton::Right);
    pt::pointerUp({320, 910}, plat::PointerButton::Right);
    pt::pumpUntilIdle();
    EXPECT_EQ(contextHelp.helpMode, 0) << "a right click with no zone text leaves the mode";
}

TEST_F(ContextHelp, FrameFollowsTheToolbarZonesAndAClickShowsTheText) {
    startOnFullHd();
    moveTo(toolbarPoint(29));
    altH();
    moveTo(toolbarPoint(29, 2));  // swallowed
    moveTo(toolbarPoint(29, 3));
    ASSERT_EQ(contextHelp.helpZoneState, 1);
    EXPECT_TRUE(titled("MultiTrack Transport Stop Button"));
    EXPECT_EQ(contextHelp.zoneView, mtView.hwnd);
    const plat::Rect stop = plat::offsetRect(mtViewRects[29], mtView.frameInsetX, titleBarHeight);
    EXPECT_TRUE(redAt(stop.left + 1, stop.top + 1)) << "the frame's top line";
    EXPECT_EQ(helpText(), kGeneralHelpText) << "framed only, no text yet";

    // Within the zone: the frame again, the same texts.
    const char* const stopText = contextHelp.zoneText;
    moveTo(toolbarPoint(29, 5));
    // Compares the addresses, not the characters: the zone's text must be the very same one as
    // before.
    EXPECT_EQ(contextHelp.zoneText, stopText);
    EXPECT_TRUE(redAt(stop.left + 1, stop.top + 1));

    // The gap between Stop and Play clears the frame; Play frames its own.
    plat::Point gap{mtView.frameInsetX + mtViewRects[29].right + 1, titleBarHeight + mtViewRects[29].top + 1};
    plat::clientToScreen(mtView.hwnd, gap);
    moveTo(gap);
    EXPECT_EQ(contextHelp.helpZoneState, 0);
    EXPECT_FALSE(redAt(stop.left + 1, stop.top + 1));
    moveTo(toolbarPoint(29));
    // Straight from Stop to Play with no stop in the gap, so entering Play has to remove Stop's
    // frame itself.
    moveTo(toolbarPoint(31));
    EXPECT_TRUE(titled("MultiTrack Transport Play Button"));
    EXPECT_FALSE(redAt(stop.left + 1, stop.top + 1)) << "the old frame goes first";

    const plat::Point play = toolbarPoint(31);
    pt::pointerDown(play);
    pt::pointerUp(play);
    pt::pumpUntilIdle();
    ASSERT_EQ(contextHelp.helpZoneState, 2);
    EXPECT_EQ(helpText(), std::string(contextHelp.zoneText) + contextHelp.zoneMore);
    EXPECT_EQ(std::string(contextHelp.zoneTopic), "::multitrack_top_client_area.htm");

    // With the text shown, other zones and windows change nothing.
    const std::string shown = helpText();
    moveTo(toolbarPoint(29));
    // A point outside the MultiTrack, which covers 100 to 1300 across and 100 to 700 down.
    moveTo({5, 1070});
    EXPECT_EQ(helpText(), shown);
    EXPECT_TRUE(titled("MultiTrack Transport Play Button"));

    // Esc returns to the general text and the zone under the pointer.
    moveTo(toolbarPoint(29));
    // With a text shown, Esc goes back one step instead of leaving the mode. The zone is looked up
    // anew: the pointer now rests on Stop, though Play's text was shown.
    pt::pressKey(plat::kVkEscape);
    pt::pumpUntilIdle();
    EXPECT_EQ(contextHelp.helpMode, 3);
    EXPECT_EQ(helpText(), kGeneralHelpText);
    EXPECT_EQ(contextHelp.helpZoneState, 1);
    EXPECT_TRUE(titled("MultiTrack Transport Stop Button"));
    EXPECT_EQ(plat::getCapture(), mainHwnd);
}

TEST_F(ContextHelp, KeysAndTheWheelScrollTheHelpTextByLinesAndPages) {
    startOnFullHd();
    moveTo({300, 900});
    altH();
    std::string text;
    // Long enough for two full pages to scroll by; with a shorter text the last line would stop
    // the view before 2 * page.
    for (int i = 0; i < 80; ++i) text += "line " + std::to_string(i) + "\r\n";
    SetContextHelpText(text.c_str(), nullptr);
    const auto top = [] {
        return std::int32_t(plat::sendMessage(contextHelp.helpEdit, plat::kEditGetFirstVisibleLine, 0, 0));
    };
    const auto key = [](std::uint32_t vk) {
        pt::pressKey(vk);
        pt::pumpUntilIdle();
    };
    const auto wheel = [](std::int32_t delta, bool shift) {
        // Shift is pumped through before the wheel event and released after it, so that it counts
        // as held when the wheel is handled.
        if (shift) pt::keyDown(plat::kVkShift);
        pt::pumpUntilIdle();
        plat::inputPointerWheel({300, 900}, delta);
        pt::pumpUntilIdle();
        if (shift) pt::keyUp(plat::kVkShift);
        pt::pumpUntilIdle();
    };
    ASSERT_EQ(top(), 0);
    key(plat::kVkDown);
    EXPECT_EQ(top(), 1);
    key(plat::kVkNext);
    const std::int32_t page = top() - 1;
    EXPECT_GT(page, 3) << "a page is more than a few lines";
    key(plat::kVkUp);
    EXPECT_EQ(top(), page);
    wheel(-120, false);  // towards the user: one line down
    EXPECT_EQ(top(), page + 1);
    wheel(120, false);
    EXPECT_EQ(top(), page);
    wheel(-120, true);
    EXPECT_EQ(top(), 2 * page);
    wheel(120, true);
    key(plat::kVkPrior);
    EXPECT_EQ(top(), 0);
    EXPECT_EQ(contextHelp.helpMode, 1) << "scrolling is no help event";
}

TEST_F(ContextHelp, HOpensTheShownZonesTopicInTheHelpViewer) {
    startOnFullHd();
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("zv_help_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path args = dir / "args";
    std::ofstream(dir / "viewer.sh") << "#!/bin/sh\nprintf '%s' \"$1\" > '" << args.string() << ".part'\nmv '"
                                     << args.string() << ".part' '" << args.string() << "'\n";
    plat::setProgramCommand("hh.exe", "/bin/sh \"" + (dir / "viewer.sh").string() + "\"");
    std::string help;
    plat::hostPathFromProgramPath(std::string(programFolder) + "ZunVorkel.chm", help);
    std::ofstream(help) << "help";

    // The MultiTrack close zone shows no see-also text, yet H opens its topic.
    plat::Point close{mtView.closeRect.left + 2, 2};
    // closeRect is already in client coordinates, so no inset or title bar height is added here.
    plat::clientToScreen(mtView.hwnd, close);
    moveTo(close);
    altH();
    // The first move after opening is swallowed and the second frames the zone, so the pointer
    // steps aside and comes back.
    moveTo({close.x + 1, close.y});
    moveTo(close);
    ASSERT_TRUE(titled("MultiTrack Close Zone"));
    pt::pointerDown(close);
    pt::pointerUp(close);
    pt::pumpUntilIdle();
    EXPECT_EQ(helpText(), contextHelp.zoneText) << "no see-also text";
    pt::pressKey('H');
    pt::pumpUntilIdle();
    // The viewer is a process of its own; the wait ends when its file appears, or after 200 * 20
    // ms = 4 seconds.
    for (int i = 0; i < 200 && !std::filesystem::exists(args); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::stringstream seen;
    seen << std::ifstream(args).rdbuf();
    EXPECT_EQ(seen.str(), help + "::quick_reference_guide.htm");
    EXPECT_EQ(plat::getCursor(), helpCursor);
    EXPECT_EQ(contextHelp.helpMode, 3) << "H keeps the mode";

    // Two are needed: the first drops the shown text, the second leaves the mode.
    pt::pressKey(plat::kVkEscape);
    pt::pressKey(plat::kVkEscape);
    pt::pumpUntilIdle();
    EXPECT_EQ(contextHelp.helpMode, 0);
    QuitHelpFile();
    plat::setProgramCommand("hh.exe", "");
    std::filesystem::remove(help);
    std::filesystem::remove_all(dir);
}

}  // namespace
