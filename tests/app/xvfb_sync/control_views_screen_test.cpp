// The Control Track and Show Control views and the control track's entry
// popup on a real X server, read back with xwd and written as PNG files to
// ZV_SCREENSHOT_DIR (or a temporary folder) for review.
#include "tests/app/app_fixture.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/skin_drawing.h"
#include "platform/display/display.h"
#include "platform/gfx/lines_rects.h"
#include "platform/testing/testing.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "platform/ui/timers.h"
#include "platform/ui/window.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "sync/control_track.h"
#include "tests/support/outside_programs.h"
#include "tests/support/screen_shot.h"
#include "views/multitrack.h"

namespace {

std::string xDisplay, shots;
screenshot::Shot popupShot;

// Taken from inside the popup's own loop, then the popup is accepted.
void shootPopup(plat::WindowH, std::uint32_t, std::uintptr_t id, std::uint32_t) {
    plat::killTimer(0, id);
    plat::testing::pumpUntilIdle();
    const plat::WindowH popup = plat::testing::findWindow("ZUNVORKEL_USERINPUTCTRLTRACK", "");
    popupShot = screenshot::shootWindow(xDisplay, popup, shots, "ctrl_track_popup.png");
    plat::sendMessage(popup, plat::kMsgKeyDown, plat::kVkReturn, 0);
}

using XvfbControlViews = AppTest;

TEST_F(XvfbControlViews, TheControlTrackAndShowControlViewsAndTheEntryPopupAreDrawn) {
    ZV_NEEDS_PROGRAM(xvfb::toolsPresent(), "Xvfb or xwd");
    xvfb::Server server;
    ASSERT_TRUE(screenshot::showOnXvfb(server)) << "Xvfb or the display did not start";
    xDisplay = server.display();
    shots = screenshot::folder("zv_app_xvfb_control_");
    start();
    plat::pumpUntilIdle();
    ASSERT_GT(titleBarHeight, 0) << "the skin is not loaded";

    // One entry of each group, the MIDI one through the popup.
    const std::int32_t commands[] = {kCtrlStop, kCtrlCueLocation, kCtrlLinkRecallScene};
    for (std::int32_t i = 0; i < 3; ++i) {
        mtCursor.cursor = std::uint32_t(i) * 44100;
        AddCtrlTrackEntry(commands[i], 1);
    }
    mtCursor.cursor = 3 * 44100;
    plat::setTimer(0, 0, 50, shootPopup);
    AddCtrlTrackEntry(kCtrlMidiNoteOn, 0);
    EXPECT_TRUE(popupShot.taken);
    EXPECT_GT(popupShot.colours, 8u);
    ASSERT_EQ(ctrlTrackCount, 4);
    ShowCtrlTrackView();
    plat::pumpUntilIdle();
    const screenshot::Shot view = screenshot::shootWindow(xDisplay, ctrlTrackView.hwnd, shots, "ctrl_track_view.png");
    EXPECT_TRUE(view.taken);
    EXPECT_GT(view.colours, 8u);

    ASSERT_EQ(GrowShowCtrlTable(2), 0);
    for (std::int32_t i = 0; i < 2; ++i) {
        ShowCtrlEntry& e = showCtrlTable[i];
        std::memset(&e, 0xFF, sizeof e);
        e.kind = kShowCtrlEntryKind;
        std::memset(e.sessionPath, 0, sizeof e.sessionPath);
        std::memset(e.name, 0, sizeof e.name);
        std::snprintf(e.sessionPath, sizeof e.sessionPath, "Z:\\show\\part_%d.edl", i + 1);
        std::snprintf(e.name, sizeof e.name, i == 0 ? "Intro" : "Verse");
        e.continueMode = i == 0 ? kShowYes : kShowWait;
        e.triggerNote = i == 0 ? 60 : -1;
        e.noteOff = 0;
    }
    showCtrlCount = 2;
    std::memset(&showCtrlTable[2], 0xFF, sizeof(ShowCtrlEntry));
    FillShowCtrlList();
    SelectShowCtrlLine(0);
    RaiseShowCtrlView();
    plat::pumpUntilIdle();
    const screenshot::Shot show = screenshot::shootWindow(xDisplay, showCtrlView.hwnd, shots, "show_ctrl_view.png");
    EXPECT_TRUE(show.taken);
    EXPECT_GT(show.colours, 8u);
    // The bar's column headers: "Midi-Trig" runs past its 60-pixel column instead of losing its end,
    // and the black headers stand on a band light enough to read them.
    {
        const plat::DcH dc = showCtrlView.windowDc;
        const std::int32_t barBottom = titleBarHeight + SkinHeight(skin::Audio_ShowCtrl_Btn_Bar_Y);
        std::int32_t pastColumn = 0;
        for (std::int32_t x = 444; x < 484; ++x)
            for (std::int32_t y = barBottom - 20; y < barBottom; ++y) pastColumn += plat::getPixel(dc, {x, y}) == panelTextColor;
        EXPECT_GT(pastColumn, 0) << "the end of \"Midi-Trig\" is cut off";
        const plat::Color band = plat::getPixel(dc, {476, barBottom - 4});
        EXPECT_GT(plat::redOf(band) + plat::greenOf(band) + plat::blueOf(band), 3 * 128) << "black headers on a dark band";
    }
    std::printf("screens in %s\n", shots.c_str());
    ShutdownApplication();
    plat::stopDisplay();
}

}  // namespace
