// The FX Choices view and the three patch views on a real X server: the
// choices' rows in their module kinds' colours, a row clicked by the X server
// itself (xdotool) drawn inverted and taken by the pre patch view's add
// button, a missing module's row between "<<" and ">>", and the headers
// naming the hot track. The screens go to ZV_SCREENSHOT_DIR, or to a
// temporary folder, as PNG files for review.
#include "tests/app/app_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/skin_drawing.h"
#include "platform/base/time.h"
#include "platform/controls/control_messages.h"
#include "platform/display/display.h"
#include "platform/fs/paths.h"
#include "platform/gfx/surface.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "plugins/fx_modules.h"
#include "session/session_tables.h"
#include "tests/support/screen_shot.h"
#include "tests/support/xvfb.h"
#include "views/multitrack.h"

namespace {

namespace fs = std::filesystem;
using XvfbFxViews = AppTest;

std::vector<std::string> rowsOf(plat::WindowH list) {
    std::vector<std::string> out;
    const auto n = static_cast<std::int32_t>(plat::sendMessage(list, plat::kListGetCount, 0, 0));
    for (std::int32_t r = 0; r < n; ++r) {
        char text[200] = {};
        plat::sendMessage(list, plat::kListGetText, plat::WParam(r), reinterpret_cast<plat::LParam>(text));
        out.emplace_back(text);
    }
    return out;
}

// A list row's rectangle on the screen.
plat::Rect rowOnScreen(plat::WindowH list, std::int32_t row) {
    plat::Rect r;
    plat::sendMessage(list, plat::kListGetItemRect, plat::WParam(row), reinterpret_cast<plat::LParam>(&r));
    plat::Point origin{0, 0};
    plat::clientToScreen(list, origin);
    return {r.left + origin.x, r.top + origin.y, r.right + origin.x, r.bottom + origin.y};
}

std::int32_t pixelsOf(const xvfb::Image& screen, const plat::Rect& r, plat::Color c, bool inverted) {
    const std::uint32_t want = (plat::pixelFromColor(c) ^ (inverted ? 0xFFFFFFu : 0u)) & 0xFFFFFFu;
    std::int32_t n = 0;
    for (std::int32_t y = r.top; y < r.bottom; ++y)
        for (std::int32_t x = r.left; x < r.right; ++x) n += (screen.at(x, y) & 0xFFFFFFu) == want;
    return n;
}

TEST_F(XvfbFxViews, ChoicesAndPatchViewsShowTheirRowsAndAClickedChoiceIsAdded) {
    ZV_NEEDS_PROGRAM(xvfb::toolsPresent() && xvfb::onPath("xdotool"), "Xvfb, xwd or xdotool");
    const fs::path folder = fs::temp_directory_path() / ("zv_fx_views_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const char* name : {"FxFixtureGain", "FxFixtureOther"})
        fs::create_symlink(fs::path(ZV_FX_FIXTURES) / (std::string(name) + ".so"), folder / (std::string(name) + ".so"));
    std::ofstream(folder / "ZunVorkelFx_Native.ini", std::ios::binary) << "FxFixtureGain.dll\r\nFxFixtureOther.dll\r\n";

    xvfb::Server server;
    ASSERT_TRUE(screenshot::showOnXvfb(server)) << "Xvfb or the display did not start";
    start();
    std::snprintf(nativePlugInsFolder, sizeof nativePlugInsFolder, "%s\\",
                  plat::programPathFromHostPath(folder.string()).c_str());
    ASSERT_EQ(LoadNativeFxModules(), 0);
    ASSERT_EQ(fxModuleCount, 2);
    fxModules.kind[1] = kFxDirectX;  // its row in the DirectX colour
    FillFxChoices();

    // The hot track's pre patch: one instance and a module no longer installed.
    hotTrack.hotRow = 0;
    const std::int32_t track = trackOrder[0];
    ClearAllFxPatches();
    const plat::WindowH preList = fxPrePatchesView.listHwnd;
    plat::sendMessage(preList, plat::kListSetSel, 0, plat::LParam(-1));
    ASSERT_GE(AddPreFx(track, 0, 0), 100);
    std::snprintf(fxModules.missingName[5], sizeof fxModules.missingName[5], "%s", "Gone Verb");
    prePatchSlots[track][1] = FxPatchSlot{kMissingFxModule + 5, -1};
    prePatchSlots[track][2] = FxPatchSlot{-1, -1};
    RefreshFxPatchLists(track);
    EXPECT_EQ(rowsOf(preList), (std::vector<std::string>{"Fixture Gain", "<<Gone Verb>>", "[End Of List]"}));

    ShowFxChoicesWindow();
    ShowFxPrePatchesWindow();
    ShowFxPostPatchesWindow();
    ShowFxFinalResPatchesWindow();
    const plat::WindowH views[4] = {fxChoicesView.hwnd, fxPrePatchesView.hwnd, fxPostPatchesView.hwnd,
                                    fxFinalResPatchesView.hwnd};
    for (std::int32_t i = 0; i < 4; ++i) plat::moveWindow(views[i], 20 + 310 * i, 40, 300, 260, true);
    plat::pumpUntilIdle();

    const std::string shots = screenshot::folder("zv_fx_views_");
    const plat::WindowH choices = fxChoicesView.listHwnd;
    EXPECT_EQ(rowsOf(choices), (std::vector<std::string>{"{ZUN}\tFixture Gain", "{DX}\tFixture Other"}));
    plat::Rect all{0, 0, 1280, 1024};
    auto screen = screenshot::take(server.display(), all, shots, "fx_views.png");
    ASSERT_TRUE(screen.has_value());
    EXPECT_GT(pixelsOf(*screen, rowOnScreen(choices, 0), fxListItemColors[1], true), 0) << "the selected native row";
    EXPECT_GT(pixelsOf(*screen, rowOnScreen(choices, 1), fxListItemColors[2], false), 0) << "the DirectX row";
    // Each patch list in its own colour, the missing module's row too.
    for (std::int32_t i = 0; i < 3; ++i) {
        const plat::WindowH list = i == 0 ? preList : i == 1 ? fxPostPatchesView.listHwnd : fxFinalResPatchesView.listHwnd;
        plat::Rect r;
        plat::getWindowRect(list, r);
        EXPECT_GT(pixelsOf(*screen, r, listBackgroundColors[7 + i], false), r.width() * r.height() / 2) << i;
    }
    EXPECT_GT(pixelsOf(*screen, rowOnScreen(preList, 1), plat::rgb(0, 0, 0), false), 0) << "the missing module's row";

    // The X server's own click on the second row selects it alone.
    const plat::Rect second = rowOnScreen(choices, 1);
    const pid_t tool = xvfb::spawn({"xdotool", "mousemove", "--sync", std::to_string((second.left + second.right) / 2),
                                    std::to_string((second.top + second.bottom) / 2), "click", "1"},
                                   nullptr);
    ASSERT_GT(tool, 0);
    int status = 0;
    waitpid(tool, &status, 0);
    const std::uint32_t began = plat::tickCount();
    while (GetSelectedFxChoice(1) != 1 && plat::tickCount() - began < 5000) {
        plat::waitForMessages(50);
        plat::pumpUntilIdle();
    }
    ASSERT_EQ(GetSelectedFxChoice(1), 1);
    screen = screenshot::take(server.display(), all, shots, "fx_views_clicked.png");
    ASSERT_TRUE(screen.has_value());
    EXPECT_GT(pixelsOf(*screen, rowOnScreen(choices, 1), fxListItemColors[2], true), 0) << "the clicked row inverted";
    EXPECT_GT(pixelsOf(*screen, rowOnScreen(choices, 0), fxListItemColors[1], false), 0) << "the other row plain";

    // The pre view's add takes the clicked choice, at the end without a selected
    // row; the module is native again, as the fixture is.
    fxModules.kind[1] = kFxNative;
    plat::sendMessage(preList, plat::kListSetSel, 0, plat::LParam(-1));
    EXPECT_NE(AddPreFx(track, -1, 0), -1);
    EXPECT_EQ(rowsOf(preList), (std::vector<std::string>{"Fixture Gain", "<<Gone Verb>>", "Fixture Other", "[End Of List]"}));
    plat::invalidateRect(fxPrePatchesView.hwnd, nullptr, true);
    plat::pumpUntilIdle();
    EXPECT_TRUE(screenshot::take(server.display(), all, shots, "fx_views_added.png").has_value());

    ClearAllFxPatches();
    UnloadFxModules();
    ShutdownApplication();
    plat::stopDisplay();
    fs::remove_all(folder);
}

}  // namespace
