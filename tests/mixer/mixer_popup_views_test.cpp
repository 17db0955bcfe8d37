// The popup fader, the Exploded mixer's hide and right clicks, and the Wide
// mixer's empty strip area, in the running program.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/startup.h"
#include "engine/transport.h"
#include "mixer/mixer_params.h"
#include "mixer/mixer_views.h"
#include "platform/testing/testing.h"
#include "platform/ui/cursor.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "sync/stations.h"
#include "tests/app/app_fixture.h"

namespace {

// Packs a client point the way a mouse message carries it, y in the high 16 bits and x in the low
// 16. The mask keeps a negative x out of y's half. At(20, 90) gives 0x005A0014.
plat::LParam At(std::int32_t x, std::int32_t y) {
    return static_cast<plat::LParam>((static_cast<std::uint32_t>(y) << 16) | (static_cast<std::uint32_t>(x) & 0xFFFF));
}

// Finds the first Zoom row that pairs parameter 106 with the readout drag. With no such row it
// returns row 0, so the reference is valid either way.
const MixerZone& FaderReadout() {
    for (std::int32_t i = 0; i < kZoomZoneCapacity; ++i)
        if (ZoomMixerClickZones[i].param == 106 && ZoomMixerClickZones[i].handler == kStartReadoutDrag)
            return ZoomMixerClickZones[i];
    return ZoomMixerClickZones[0];
}

class MixerPopupViews : public AppTest {
protected:
    // The popup closes while the program still runs. The two flags are globals that outlive a
    // test, so they are cleared here even when an assertion ended the test early.
    void TearDown() override {
        if (popupFaderMode != 0) EndPopupFader();
        latchedCtrl = 0;
        customTaperEditing = 0;
        AppTest::TearDown();
    }
    static plat::Point Cursor() {
        plat::Point p{};
        plat::getCursorPos(p);
        return p;
    }
    // Client coordinates let a test compare the cursor's row with 14 + 400 - value directly.
    static plat::Point PopupClient() {
        plat::Point p = Cursor();
        plat::screenToClient(popupFaderWindow, p);
        return p;
    }
    // Moves land on the fader as the window procedure gets them; the first two only count.
    static void MoveTo(plat::Point screen) {
        // The message carries 0 as its point, so the cursor has to be in place before it is sent.
        plat::setCursorPos(screen.x, screen.y);
        plat::sendMessage(popupFaderWindow, plat::kMsgMouseMove, 0, 0);
    }
    // Leaves the state a press on input 1's fader readout would leave, then starts the drag. The
    // value goes in before the start because the cursor is placed on its row. x and y are the
    // wanted top left corner of the popup.
    static void Open(std::int32_t value, std::int32_t x, std::int32_t y) {
        currentZone = FaderReadout();
        hitChannel = hitStrip = 0;
        hitKind = kChannelInput;
        zoneView = zoomMixerView.hwnd;
        mixerParams[0][106] = mixerStaticParams[0][106] = value;
        StartPopupFaderDrag(x, y);
    }
};

TEST_F(MixerPopupViews, PopupFaderCoversTheRangeOneValuePerRow) {
    start();
    ASSERT_NE(popupFaderWindow, 0u);
    // This is the place the cursor must return to at the end. It differs from Open's 100, 100,
    // which only places the window.
    plat::setCursorPos(300, 300);
    Open(200, 100, 100);
    ASSERT_EQ(popupFaderMode, 1);
    plat::Rect client{};
    plat::getClientRect(popupFaderWindow, client);
    // 14 rows above the travel, 401 rows for the values 0 to 400 and 18 rows below make 433.
    EXPECT_EQ(client.bottom, 433);
    // The cursor starts on the value's row.
    EXPECT_EQ(PopupClient().y, 14 + 400 - 200);
    // It cannot leave the travel.
    plat::Point top{0, 14};
    plat::clientToScreen(popupFaderWindow, top);
    // No message follows this move, so the limit acts on the cursor itself: 30 rows too high ends
    // on row 14, and 40 pixels sideways ends within a pixel of the middle.
    plat::setCursorPos(Cursor().x + 40, top.y - 30);
    EXPECT_EQ(PopupClient().y, 14);
    EXPECT_LE(std::abs(PopupClient().x - client.right / 2), 1);
    // Two moves only count; the next ones set the value by rows.
    const plat::Point start = Cursor();
    // start is still the top row, so the third move sets 14 + 400 - 14 = 400.
    for (int i = 0; i < 3; ++i) MoveTo(start);
    EXPECT_EQ(mixerParams[0][106], 400);
    plat::Point bottom{client.right / 2, 14 + 400};
    plat::clientToScreen(popupFaderWindow, bottom);
    // The 50 rows below the travel are cut off, so the cursor stops on row 414, which is value 0.
    MoveTo({bottom.x, bottom.y + 50});
    EXPECT_EQ(mixerParams[0][106], 0);
    // 72 rows above the bottom row is value 72, one value for each row.
    MoveTo({bottom.x, bottom.y - 72});
    EXPECT_EQ(mixerParams[0][106], 72);
    // A right click sets the default and puts the cursor back where it was pressed.
    plat::sendMessage(popupFaderWindow, plat::kMsgRButtonDown, 0, 0);
    EXPECT_EQ(popupFaderMode, 0);
    EXPECT_EQ(mixerParams[0][106], 320);
    EXPECT_EQ(Cursor().x, 300);
    EXPECT_EQ(Cursor().y, 300);
    EXPECT_FALSE(plat::isWindowVisible(popupFaderWindow));
}

TEST_F(MixerPopupViews, PopupFaderStaysFourPixelsInsideTheDesktop) {
    start();
    // right and bottom tell which edges the wanted corner is too close to. Such an edge is pulled
    // back to 4 pixels from the desktop's edge; on the other axis the window keeps the wanted
    // coordinate.
    struct Case {
        std::int32_t x, y;
        bool right, bottom;
    } cases[] = {{desktopWidth - 5, 50, true, false}, {50, desktopHeight - 40, false, true},
                 {desktopWidth - 1, desktopHeight - 1, true, true}, {50, 50, false, false}};
    for (const Case& c : cases) {
        Open(320, c.x, c.y);
        plat::Rect r{};
        plat::getWindowRect(popupFaderWindow, r);
        if (c.right) EXPECT_EQ(r.right, desktopWidth - 4) << c.x;
        else EXPECT_EQ(r.left, c.x);
        if (c.bottom) EXPECT_EQ(r.bottom, desktopHeight - 4) << c.y;
        else EXPECT_EQ(r.top, c.y);
        // The release ends this popup, so the next Open starts from mode 0.
        plat::sendMessage(popupFaderWindow, plat::kMsgLButtonUp, 0, 0);
        EXPECT_EQ(popupFaderMode, 0);
    }
}

TEST_F(MixerPopupViews, ExplodedMixerStoresAnEditedTaperOnlyAndHidesOnAPlainRightClick) {
    start();
    MixerViewState& e = explodedMixerView;
    ASSERT_NE(e.hwnd, 0u);
    const std::int32_t before = prefs.customTaper[7];
    plat::showWindow(e.hwnd, plat::kShowShow);
    // Changes the working taper with no editor open, so the hide must leave the preference as it
    // was.
    FaderTaper[7] = before + 5;
    HideExplodedMixer();
    EXPECT_EQ(prefs.customTaper[7], before);  // no taper edit: nothing stored
    ShowCustomTaperEditor();
    EXPECT_EQ(customTaperEditing.load(), 1);
    // The same kind of change with the editor open is stored twice by the hide, in the preference
    // and in preset 4, and the editing flag drops back to 0.
    FaderTaper[7] = before + 7;
    HideExplodedMixer();
    EXPECT_EQ(customTaperEditing.load(), 0);
    EXPECT_EQ(prefs.customTaper[7], before + 7);
    EXPECT_EQ(faderTaperPresets[4][7], before + 7);
    SetFaderTaper(0, 0);

    // The owner starts at 3. A plain right click hides the window and leaves it at 3; with Ctrl
    // the window stays and the owner becomes 0, the sign that the click reached the transport.
    struct Case {
        bool ctrl;
        bool hidden;
        std::int32_t ownerAfter;
    } cases[] = {{false, true, 3}, {true, false, 0}};
    for (const Case& c : cases) {
        plat::showWindow(e.hwnd, plat::kShowShow);
        netTransportOwner = 3;
        latchedCtrl = c.ctrl ? 1 : 0;
        const plat::LParam at = At(20, e.stripOriginY + 50);
        // The release is queued before the press is sent, so the press handler finds the button
        // already up and takes it as a quick click.
        plat::postMessage(e.hwnd, plat::kMsgRButtonUp, 0, at);
        plat::sendMessage(e.hwnd, plat::kMsgRButtonDown, plat::kMkRButton, at);
        latchedCtrl = 0;
        EXPECT_EQ(!plat::isWindowVisible(e.hwnd), c.hidden) << c.ctrl;
        EXPECT_EQ(netTransportOwner, c.ownerAfter) << c.ctrl;
        // A click that reached the transport may have started the engine. It is stopped and the
        // queue emptied before the next case.
        if (engineRunning.load() != 0 || engineState.load() != kEngineIdle) StopEngine(kStopEndOfPlay);
        plat::pumpUntilIdle();
    }
    netTransportOwner = 0;
}

TEST_F(MixerPopupViews, WideMixerShowsItsTitleAndAnEmptyStripArea) {
    start();
    MixerViewState& w = wideMixerView;
    ASSERT_NE(w.hwnd, 0u);
    EXPECT_EQ(plat::getWindowText(w.hwnd), "W Mixer");
    EXPECT_EQ(w.position, -1);
    plat::showWindow(w.hwnd, plat::kShowShow);
    // Copies the 66 * 120 = 7920 values from the start of mixerParams, so a change to any of them
    // by the clicks below shows.
    std::vector<std::int32_t> before(&mixerParams[0][0], &mixerParams[0][0] + 66 * 120);
    // Six points, two heights by three columns. Each press gets its release, so no drag can run on
    // into the next point.
    for (const std::int32_t y : {w.stripOriginY + 30, w.stripOriginY + 330})
        for (const std::int32_t x : {20, 120, 360}) {
            plat::sendMessage(w.hwnd, plat::kMsgLButtonDown, plat::kMkLButton, At(x, y));
            plat::sendMessage(w.hwnd, plat::kMsgLButtonUp, 0, At(x, y));
        }
    EXPECT_EQ(std::vector<std::int32_t>(&mixerParams[0][0], &mixerParams[0][0] + 66 * 120), before);
    EXPECT_EQ(HitWideMixerClickZone(), 0);
}

}  // namespace
