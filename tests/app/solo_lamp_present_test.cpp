// The blinking solo lamp on the workstation's screen: each blink step draws
// the MultiTrack's solo button and hands the display only that button's
// rectangle, so a lit solo costs a few hundred pixels a blink, not a screen.
#include "tests/app/app_fixture.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "app/skin_drawing.h"
#include "mixer/mixer_params.h"
#include "platform/display/display.h"
#include "platform/ui/window.h"
#include "views/multitrack.h"
#include "views/view_threads.h"

namespace {

constexpr std::int32_t kSoloButtonZone = 27;

using SoloLampPresent = AppTest;

TEST_F(SoloLampPresent, ABlinkPresentsOnlyTheSoloButton) {
    start();
    plat::pumpUntilIdle();
    ASSERT_NE(mtView.windowDc, 0u) << "no MultiTrack to show the lamp";
    const char* chosen = std::getenv("ZV_DISPLAY");
    const std::string saved = chosen ? chosen : "";
    setenv("ZV_DISPLAY", "headless", 1);
    ASSERT_TRUE(plat::startDisplay());
    plat::presentIfChanged();

    // The button's zone, edges inclusive, where the MultiTrack draws it, on the screen.
    const plat::Rect& zone = mtViewRects[kSoloButtonZone];
    plat::Point origin{zone.left + mtView.frameInsetX, zone.top + titleBarHeight};
    plat::clientToScreen(mtView.hwnd, origin);
    const plat::Rect button{origin.x, origin.y, origin.x + zone.width() + 1, origin.y + zone.height() + 1};

    // Lit without a user of the blink thread, so only the steps below blink it.
    soloLampLit = 1;
    for (std::int32_t phase : {1, 0, 1, 0}) {
        SCOPED_TRACE(phase);
        const std::uint64_t before = plat::presentationCount();
        DrawBlinkPhase(phase);
        plat::presentIfChanged();
        EXPECT_EQ(plat::presentationCount(), before + 1);
        const std::vector<plat::Rect> areas = plat::lastPresentedAreas();
        ASSERT_FALSE(areas.empty());
        for (const plat::Rect& a : areas) EXPECT_EQ(plat::intersect(a, button), a) << "outside the button";
    }
    soloLampLit = 0;
    DrawBlinkPhase(0);
    plat::stopDisplay();
    if (saved.empty()) unsetenv("ZV_DISPLAY");
    else setenv("ZV_DISPLAY", saved.c_str(), 1);
}

}  // namespace
