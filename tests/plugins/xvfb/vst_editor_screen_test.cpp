// The editor window of a VST patch on a real X server: the skinned strip with
// the plug-in's counts and track label above the plug-in's own X11 editor,
// which the tests' effect fills with one colour inside the native child the
// host gives it. The screens go to ZV_SCREENSHOT_DIR, or to a temporary
// folder, as PNG files for review.
#include "tests/app/app_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/program_resources.h"
#include "platform/display/display.h"
#include "platform/fs/paths.h"
#include "platform/plugin/library.h"
#include "platform/ui/window.h"
#include "plugins/fx_modules.h"
#include "plugins/plugin_windows.h"
#include "plugins/vst/vst_host.h"
#include "tests/plugins/fixture/vst_fixture_state.h"
#include "tests/support/screen_shot.h"
#include "tests/support/xvfb.h"

namespace {

namespace fs = std::filesystem;
using XvfbVstEditor = AppTest;

TEST_F(XvfbVstEditor, TheStripStandsOverThePlugInsOwnEditor) {
    ZV_NEEDS_PROGRAM(xvfb::toolsPresent(), "Xvfb or xwd");
    xvfb::Server server;
    ASSERT_TRUE(screenshot::showOnXvfb(server)) << "Xvfb or the display did not start";
    start();
    const fs::path folder = fs::temp_directory_path() / ("zv_vst_editor_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::create_symlink(fs::path(ZV_VST_FIXTURES) / "VstFxEffect.so", folder / "Fx.so");
    std::snprintf(vstPlugInsFolder, sizeof vstPlugInsFolder, "%s\\", plat::programPathFromHostPath(folder.string()).c_str());
    UnloadFxModules();
    LoadNativeFxModules();
    FxModuleIndex fx = -1;
    for (std::int32_t m = 0; m < fxModuleCount; ++m)
        if (fxModules.kind[m] == kFxVst && std::string(fxModules.displayName[m]) == "Fx") fx = m;
    ASSERT_GE(fx, 0);
    fxCallBlock.cmdArg0 = 4;
    fxCallBlock.cmdArg1 = 0;
    AddVstPatch(fx);
    const std::int32_t slot = fxCallBlock.newInstance;
    ASSERT_GE(slot, 0);
    ShowVstEditor(fx, slot, static_cast<plat::WindowH>(-1));
    plat::pumpUntilIdle();
    const VstPatch& p = vstPatches[slot];
    ASSERT_NE(p.window, 0u);
    EXPECT_EQ(p.editorOpen, 1);
    auto state = reinterpret_cast<VstFixtureStateFn>(plat::findExport(fxModules.library[fx], "VstFixtureState"))();
    EXPECT_NE(state->editorWindow, 0u);
    EXPECT_EQ(p.editorWidth, 300);
    EXPECT_EQ(p.editorHeight, 200);

    plat::Point origin{0, 0};
    plat::clientToScreen(p.window, origin);
    const plat::Rect strip{origin.x, origin.y, origin.x + PluginStripWidth(), origin.y + PluginStripHeight()};
    const std::string shots = screenshot::folder("zv_vst_editor_");
    const auto shot = screenshot::take(server.display(), strip, shots, "vst_editor.png");
    ASSERT_TRUE(shot.has_value());
    // The plug-in's child fills the editor's place: its colour is what the X server shows there.
    plat::Point editor{0, 0};
    plat::clientToScreen(p.editorWindow, editor);
    std::int32_t filled = 0;
    for (std::int32_t y = editor.y + 2; y < editor.y + 198; y += 7)
        for (std::int32_t x = editor.x + 2; x < editor.x + 298; x += 7) filled += (shot->at(x, y) & 0xFFFFFF) == 0x3080C0;
    EXPECT_GT(filled, 1000);
    // The strip's text zones hold the counts and the track label in the strip's colour.
    std::int32_t text = 0;
    for (std::int32_t y = origin.y + 11; y < origin.y + 30; ++y)
        for (std::int32_t x = origin.x + p.stripOffsetX + 241; x < origin.x + p.stripOffsetX + 326; ++x)
            text += (shot->at(x, y) & 0xFFFFFF) == 0xBEFFBE;
    EXPECT_GT(text, 20);

    HideVstEditor(slot);
    EXPECT_EQ(state->editorWindow, 0u);
    UnloadFxModules();
    ShutdownApplication();
    plat::stopDisplay();
    fs::remove_all(folder);
}

}  // namespace
