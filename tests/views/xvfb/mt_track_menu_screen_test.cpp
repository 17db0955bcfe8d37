// The track menu of the MultiTrack opened by a right click on a track label
// on a real X server, for an input track with entries on two layers and for
// an output track with automation on its second. The screens go to
// ZV_SCREENSHOT_DIR, or to a temporary folder, as PNG files for review.
#include "tests/views/mt_fixture.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "mixer/automation.h"
#include "platform/testing/testing.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_track.h"
#include "platform/ui/window_tree.h"
#include "session/mt_edits.h"
#include "tests/support/screen_shot.h"
#include "tests/support/xvfb.h"

namespace {

// Carries one case between the test and the hook: the test fills in display, folder and file, and
// the hook leaves the popup's place, its items and whether the screen was taken.
struct OpenTrackMenu {
    std::string display;
    std::string folder;
    std::string file;
    plat::Rect popup;
    std::vector<plat::MenuItemInfo> items;
    bool shot = false;
};

void onMenuOpened(void* context) {
    auto& open = *static_cast<OpenTrackMenu*>(context);
    const std::vector<plat::OpenMenuLevel> levels = plat::openMenuLevels();
    // With no level open the items stay empty, which the test reports as a click that opened no
    // menu.
    if (levels.empty()) return;
    open.popup = levels[0].rect;
    open.items = plat::menuItems(levels[0].menu);
    // The items and the screen are taken before endMenu, because closing the menu takes the popup
    // off the screen.
    open.shot = screenshot::take(open.display, open.popup, open.folder, open.file).has_value();
    plat::endMenu();
}

using XvfbTrackMenu = AppTest;

TEST_F(XvfbTrackMenu, ARightClickOnALabelShowsTheLayersInUseAndGreysWhatAnOutputCannotDo) {
    ZV_NEEDS_PROGRAM(xvfb::toolsPresent(), "Xvfb or xwd");
    xvfb::Server server;
    ASSERT_TRUE(screenshot::showOnXvfb(server)) << "Xvfb or the display did not start";
    start();
    const std::int32_t r = addRegion("Verse", kMissingFile, 0, 1000);
    // The last argument counts layers from 0, so 0 and 2 appear in the menu as "Layer 1 <>" and
    // "Layer 3 <>".
    addEntry(1, r, 0, 1000, 0);
    addEntry(1, r, 0, 1000, 2);
    // Row 54 is the output track; the final 1 is its second layer, expected as "Layer 2 <>".
    ASSERT_EQ(AppendAutomationEntry(1, 54, 500, 0, 106, 300, 0, 400, 1), 0);
    plat::moveWindow(mtView.hwnd, 20, 40, 900, 400, true);
    plat::showWindow(mtView.hwnd, plat::kShowShow);
    LayoutMultiTrackWindow(nullptr);
    plat::testing::pumpUntilIdle();

    struct Case {
        const char* file;
        std::int32_t row;
        std::vector<std::string> layers;  // the last four items
        // Counted over all items except separators, not just the four layers.
        std::size_t grayed;
    };
    const Case cases[] = {
        {"track_menu_input.png", 1, {"Layer 1 <>", "Layer 2", "Layer 3 <>", "Layer 4"}, 0},
        {"track_menu_output.png", 54, {"Layer 1", "Layer 2 <>", "Layer 3", "Layer 4"}, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Scrolling the case's row to the top lets the same point, 10 pixels into the first row,
        // hit the label of track 1 and of track 54 alike.
        mtView.topRow = c.row;
        DrawMultiTrackView(1, 1);
        plat::testing::pumpUntilIdle();
        plat::Point label{mtView.frameInsetX + mtViewRects[1].left + 10, mtView.rowsTopY + 10};
        plat::clientToScreen(mtView.hwnd, label);
        OpenTrackMenu open;
        open.display = server.display();
        open.folder = screenshot::folder("zv_track_menu_");
        open.file = c.file;
        // The hook holds a pointer to this pass's local variable, so it is set just before the
        // click and cleared before the variable goes out of scope.
        plat::setMenuOpenedHook(onMenuOpened, &open);
        plat::testing::clickAt(label, plat::PointerButton::Right);
        plat::testing::pumpUntilIdle();
        plat::setMenuOpenedHook(nullptr, nullptr);
        ASSERT_FALSE(open.items.empty()) << "the click opened no menu";
        EXPECT_TRUE(open.shot) << "the open menu never reached the X screen";
        // The click must also have made the clicked row the hot one.
        EXPECT_EQ(hotTrack.hotRow, c.row);
        // Two pixels of play are allowed in each direction between the mouse and the popup's
        // corner.
        EXPECT_LE(std::abs(open.popup.left - label.x), 2) << "opens at the mouse";
        EXPECT_LE(std::abs(open.popup.top - label.y), 2);
        std::vector<std::string> last;
        std::size_t grayed = 0;
        for (const plat::MenuItemInfo& item : open.items) {
            if (item.separator()) continue;
            grayed += item.grayed() ? 1 : 0;
            last.push_back(item.text);
        }
        // Fewer than four items would put last.end() - 4 before the start of the vector, so the
        // test stops here.
        ASSERT_GE(last.size(), 4u);
        EXPECT_EQ(std::vector<std::string>(last.end() - 4, last.end()), c.layers);
        EXPECT_EQ(grayed, c.grayed);
    }
    ShutdownApplication();
    plat::stopDisplay();
}

}  // namespace
