// The page window of a DirectX patch on a real X server: the "Stereo
// Amplifier" plug-in's window shows the skinned strip over its control rows,
// and a click on the bypass zone draws the switch on. The screens go to
// ZV_SCREENSHOT_DIR, or to a temporary folder, as PNG files for review.
#include "tests/app/app_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/display/display.h"
#include "platform/fs/registry.h"
#include "platform/media/media_layer.h"
#include "platform/ui/cursor.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "plugins/directx/directx_host.h"
#include "tests/support/screen_shot.h"
#include "tests/support/xvfb.h"

namespace {

namespace fs = std::filesystem;
using XvfbDirectXPage = AppTest;

// Runs in one fixed order: plug-in folder and settings first, then the X server, the application,
// the module scan, a patch and its page, and last a screenshot on each side of one simulated
// click.
TEST_F(XvfbDirectXPage, TheStripStandsOverTheControlRowsAndTheBypassDrawsOn) {
    ZV_NEEDS_PROGRAM(xvfb::toolsPresent(), "Xvfb or xwd");
    if (!fs::exists("/usr/lib/ladspa/amp.so")) GTEST_SKIP() << "the LADSPA example plug-ins are missing";
    // The process id in the name keeps test processes running at the same time out of each other's
    // folders.
    const fs::path folder = fs::temp_directory_path() / ("zv_dx_page_files_" + std::to_string(getpid()));
    fs::create_directories(folder / "ladspa");
    fs::create_symlink("/usr/lib/ladspa/amp.so", folder / "ladspa" / "amp.so");
    // Set ahead of LoadNativeFxModules, so that a search along this path meets the one linked
    // library.
    setenv("LADSPA_PATH", (folder / "ladspa").c_str(), 1);
    plat::stopMediaLayer();
    plat::setRegistryFile((folder / "Registry.zvreg").string());

    xvfb::Server server;
    ASSERT_TRUE(screenshot::showOnXvfb(server)) << "Xvfb or the display did not start";
    start();
    LoadNativeFxModules();
    // Stays -1 when no display name matches, which the assertion below turns into a failure before
    // the index is used.
    FxModuleIndex amp = -1;
    for (std::int32_t m = 0; m < fxModuleCount; ++m)
        if (std::string(fxModules.displayName[m]) == "Stereo Amplifier") amp = m;
    ASSERT_GE(amp, 0);
    fxCallBlock.cmdArg0 = 4;
    fxCallBlock.cmdArg1 = 0;
    AddDirectXPatch(amp);
    // The call block is shared: arguments go in before AddDirectXPatch and the new slot is read
    // back from it afterwards.
    const std::int32_t slot = fxCallBlock.newInstance;
    ASSERT_GE(slot, 0);
    ShowDirectXPropertyPage(amp, slot, static_cast<plat::WindowH>(-1));
    plat::pumpUntilIdle();
    // A reference, not a copy, so the checks after the click read the live bypass fields.
    const DirectXPatch& p = dxPatches[slot];
    ASSERT_NE(p.window, 0u);
    EXPECT_EQ(p.pageCount, 1);
    EXPECT_EQ(std::string(p.pageTitle[0]), "Stereo Amplifier");

    const std::string shots = screenshot::folder("zv_dx_page_");
    plat::Rect r{};
    plat::getWindowRect(p.window, r);
    const auto before = screenshot::take(server.display(), r, shots, "dx_page.png");
    ASSERT_TRUE(before.has_value());
    const screenshot::Shot shot = screenshot::shootWindow(server.display(), p.window, shots, "dx_page_again.png");
    EXPECT_GT(shot.colours, 8u);

    // The bypass zone, in the window's client area, clicked.
    const std::int32_t x = p.stripOffsetX + 12, y = 20;
    // The position is packed with y in the upper 16 bits and x in the lower: y = 20 contributes 20
    // << 16 = 1310720.
    plat::sendMessage(p.window, plat::kMsgLButtonDown, 1, plat::LParam((y << 16) | x));
    plat::pumpUntilIdle();
    EXPECT_EQ(p.bypassShown, 1);
    EXPECT_EQ(p.bypassActive.load(), 1);
    plat::invalidateRect(p.window, nullptr, true);
    plat::pumpUntilIdle();
    const auto after = screenshot::take(server.display(), r, shots, "dx_page_bypass.png");
    ASSERT_TRUE(after.has_value());
    plat::Point origin{0, 0};
    plat::clientToScreen(p.window, origin);
    // The click point (12, 20) lies inside this zone of 17 by 28 pixels, 476 in all, of which more
    // than 20 must change.
    const plat::Rect zone{origin.x + p.stripOffsetX + 4, origin.y + 6, origin.x + p.stripOffsetX + 21, origin.y + 34};
    EXPECT_GT(xvfb::differingPixels(*before, *after, zone), 20);

    // The display stops after the application that draws on it, while the local server object is
    // still alive.
    UnloadFxModules();
    ShutdownApplication();
    plat::stopDisplay();
    fs::remove_all(folder);
}

}  // namespace
