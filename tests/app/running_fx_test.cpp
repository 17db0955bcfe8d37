// The effect views in the running program, as a user reaches them: FX Choices
// from its menu item, a row clicked, the pre patch view's add button, Ctrl-S;
// then Undo EDL from the Edit menu and Ctrl-S again. The saved session is
// read for the module's patch and state records each time.
#include "tests/app/running_program.h"

#include <algorithm>
#include <fstream>
#include <string>

#include "app/main_window.h"
#include "app/skin_drawing.h"
#include "platform/controls/control_messages.h"
#include "platform/testing/testing.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "plugins/fx_modules.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/sound_files.h"
#include "views/multitrack.h"

namespace {

using namespace running;

fs::path gSession;

// Whether the saved session holds the chunk, with the name after its tag.
bool savedAfter(const std::string& tag, const std::string& name) {
    const Bytes b = readAll(gSession);
    const std::string text(b.begin(), b.end());
    const std::size_t at = text.find(tag);
    return at != std::string::npos && text.find(name, at) != std::string::npos;
}

void pressWithControl(std::uint32_t key) {
    plat::testing::keyDown(plat::kVkControl);
    plat::testing::pumpUntilIdle();
    plat::testing::pressKey(key);
    plat::testing::pumpUntilIdle();
    plat::testing::keyUp(plat::kVkControl);
    plat::testing::pumpUntilIdle();
}

void click(plat::WindowH window, std::int32_t x, std::int32_t y) {
    const plat::LParam at = plat::LParam((std::uint32_t(y) << 16) | std::uint32_t(x));
    plat::postMessage(window, plat::kMsgLButtonDown, 1, at);
    plat::postMessage(window, plat::kMsgLButtonUp, 0, at);
    plat::testing::pumpUntilIdle();
}

TEST_F(RunningProgram, AChoiceAddedFromTheFxViewsIsSavedByCtrlSAndUndoneFromTheEditMenu) {
    OwnProgramFolder own(folder / "program");
    fs::create_directories(folder / "program" / "Native_PlugIns");
    fs::create_symlink(fs::path(ZV_FX_FIXTURES) / "FxFixtureGain.so", folder / "program" / "Native_PlugIns" / "FxFixtureGain.so");
    std::ofstream(folder / "program" / "Native_PlugIns" / "ZunVorkelFx_Native.ini", std::ios::binary) << "FxFixtureGain.dll\r\n";
    const fs::path take = folder / "Take 1.wav";
    gSession = folder / "Fx.edl";
    writeWave(take, 4000);
    start();
    ownUndoFolder();
    AddSoundFileToMt(programPath(take).c_str());
    saveSessionAndShutDown(gSession);
    ASSERT_FALSE(savedAfter("FX PARAM DATA  ", "Fixture Gain"));

    static bool ran = false;
    ran = false;
    runProgram({gSession.string()}, [] {
        ASSERT_EQ(fxModuleCount, 1);
        ASSERT_STREQ(fxModules.displayName[0], "Fixture Gain");
        hotTrack.hotRow = 0;
        plat::sendMessage(mainHwnd, plat::kMsgCommand, 40109, 0);  // View > FX Choices
        plat::sendMessage(mainHwnd, plat::kMsgCommand, 40110, 0);  // View > FX Pre Patches
        plat::testing::pumpUntilIdle();
        ASSERT_TRUE(plat::isWindowVisible(fxChoicesView.hwnd));
        ASSERT_TRUE(plat::isWindowVisible(fxPrePatchesView.hwnd));
        // The row as a click selects it, then the add button with Shift held, so
        // no editor opens.
        plat::Rect row;
        plat::sendMessage(fxChoicesView.listHwnd, plat::kListGetItemRect, 0, reinterpret_cast<plat::LParam>(&row));
        click(fxChoicesView.listHwnd, row.left + 20, (row.top + row.bottom) / 2);
        ASSERT_EQ(GetSelectedFxChoice(1), 0);
        const plat::Rect add = fxPatchBarZones[0];
        plat::testing::keyDown(plat::kVkShift);
        click(fxPrePatchesView.hwnd, (add.left + add.right) / 2, titleBarHeight + (add.top + add.bottom) / 2);
        plat::testing::keyUp(plat::kVkShift);
        const std::int32_t track = trackOrder[0];
        ASSERT_EQ(prePatchSlots[track][0].module, 0);
        EXPECT_EQ(prePatchSlots[track][1].module, -1);
        pressWithControl('S');
        // The patch chunk holds the slots by index; the state chunk names the module.
        EXPECT_TRUE(savedAfter("FX PATCH DATA  ", ""));
        EXPECT_TRUE(savedAfter("FX PARAM DATA  ", "Fixture Gain"));

        plat::sendMessage(mainHwnd, plat::kMsgCommand, 40125, 0);  // Edit > Undo EDL
        plat::testing::pumpUntilIdle();
        EXPECT_EQ(prePatchSlots[track][0].module, -1);
        pressWithControl('S');
        EXPECT_FALSE(savedAfter("FX PARAM DATA  ", "Fixture Gain"));
        ran = true;
    });
    EXPECT_TRUE(ran);
}

}  // namespace
