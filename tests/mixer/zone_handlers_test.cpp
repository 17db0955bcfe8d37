// The zone handlers in the running program: fader, slider, XY and taper
// drags by pointer, step arrows and readouts, the zone menus, the switches,
// the section jumps and the label entry.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/locks.h"
#include "app/main_menu.h"
#include "app/preferences.h"
#include "app/startup.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "mixer/ctrl_surfaces.h"
#include "mixer/mixer_params.h"
#include "mixer/mixer_views.h"
#include "mixer/value_scaling.h"
#include "mixer/zone_handlers.h"
#include "platform/base/time.h"
#include "platform/midi/midi_config.h"
#include "platform/midi/virtual_ports.h"
#include "platform/testing/testing.h"
#include "platform/ui/cursor.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_track.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"
#include "platform/ui/timers.h"
#include "platform/ui/send_post.h"
#include "platform/ui/messages.h"
#include "session/session_file.h"
#include "session/templates.h"
#include "sync/midi_devices.h"
#include "sync/time_formats.h"
#include "tests/app/app_fixture.h"
#include "tests/app/running_program.h"
#include "tests/mixer/mixer_fixture.h"

namespace {

// Packs a client point as mouse messages carry it, x in the low 16 bits and y in the high ones.
// The mask keeps the sign bits of a negative x out of y: x = -1 becomes 0xFFFF and leaves the
// upper half alone. At(5, 3) is 0x00030005.
plat::LParam At(std::int32_t x, std::int32_t y) {
    return static_cast<plat::LParam>((static_cast<std::uint32_t>(y) << 16) | (static_cast<std::uint32_t>(x) & 0xFFFF));
}

// What a menu showed when it opened: per item its text, flags and column.
struct MenuSeen {
    std::vector<plat::MenuItemInfo> items;
    // Counted from where the items stand on screen, unlike ColumnsOf, which goes by the items'
    // break flags.
    std::vector<std::int32_t> columnCounts;
    std::uint32_t defaultId = plat::kMenuNoItem;
};
// Menu-opened hook; the context is the MenuSeen to fill. It copies the first level's items while
// the menu is open, then ends the menu, so that the click which opened it can return without a
// choice.
void ReadMenu(void* context) {
    auto* seen = static_cast<MenuSeen*>(context);
    const auto levels = plat::openMenuLevels();
    if (!levels.empty()) {
        seen->items = plat::menuItems(levels.front().menu);
        seen->defaultId = plat::getMenuDefaultItem(levels.front().menu, false);
        std::vector<std::int32_t> lefts;
        for (const plat::Rect& r : levels.front().items) {
            if (r.right <= r.left) continue;  // separators
            // A new column starts where the left edge differs from the one before. Items come in
            // order, so comparing with the last edge is enough.
            if (lefts.empty() || r.left != lefts.back()) {
                lefts.push_back(r.left);
                seen->columnCounts.push_back(0);
            }
            ++seen->columnCounts.back();
        }
    }
    plat::endMenu();
}

class ZoneHandlers : public AppTest {
protected:
    void SetUp() override { AppTest::SetUp(); }
    // The hook, latched keys, automation switch, selection and cursor clip are globals that
    // outlive a test, so they are put back before the base fixture shuts down. The hook goes first
    // because its context points to a local of the test that set it.
    void TearDown() override {
        plat::setMenuOpenedHook(nullptr, nullptr);
        latchedShift = latchedCtrl = latchedAlt = 0;
        automationWrite = 0;
        ClearMixerChannelSelection();
        plat::clipCursor(nullptr);
        AppTest::TearDown();
    }
    // Starts the program on a pretended 2560-pixel-wide screen with room for both mixers side by
    // side. The strip widths are asserted because the tests use 37 and 95 as plain numbers in
    // their coordinates.
    void startWide() {
        useMachine(FakeMachine{2560, 32, 512000000, 2});
        start();
        ASSERT_EQ(fullMixerStripWidth, 37);
        ASSERT_EQ(zoomMixerStripWidth, 95);
        ClearMixerChannelSelection();
    }
    static void Show(MixerViewState& view, std::int32_t x, std::int32_t y, std::int32_t strips,
                     std::int32_t stripWidth, std::int32_t height, void (*layout)(const plat::Rect*)) {
        // The width is the strip origin, the wanted strips and the frame: ten Full strips take 370
        // pixels between the other two. The layout runs after the resize so that it works from the
        // new size, and the scroll positions are zeroed last so that slot 0 is channel 0 and strip
        // row 0 is at the origin.
        plat::setWindowPos(view.hwnd, 0, x, y, view.stripOriginX + strips * stripWidth + thickFrameWidth, height,
                           plat::kPosNoZOrder | plat::kPosNoActivate);
        layout(nullptr);
        plat::showWindow(view.hwnd, plat::kShowShow);
        view.firstStrip = 0;
        view.scrollY = 0;
    }
    void showFull(std::int32_t height = 800) {
        Show(fullMixerView, 100, 80, 10, 37, height, LayoutFullMixer);
        RedrawFullMixerStrips(0, 0);
        plat::testing::pumpUntilIdle();
    }
    void showZoom() {
        Show(zoomMixerView, 700, 80, 4, 95, 700, LayoutZoomMixer);
        RedrawZoomMixerStrips(0, 0);
        plat::testing::pumpUntilIdle();
    }
    // The client point of strip coordinates in a strip view, scrolling the view first when asked.
    static plat::Point ClientOf(const MixerViewState& v, std::int32_t stripWidth, std::int32_t slot, std::int32_t sx,
                                std::int32_t sy) {
        // Takes scrollY as it stands, so a caller that wants the row in view sets it beforehand.
        // For the Full mixer, slot 2 and strip column 18 lie 2 * 37 + 18 = 92 pixels right of the
        // origin.
        return {v.stripOriginX + slot * stripWidth + sx, v.stripOriginY + sy - v.scrollY};
    }
    static plat::Point ScreenOf(const MixerViewState& v, plat::Point client) {
        plat::clientToScreen(v.hwnd, client);
        return client;
    }
    // Scrolls the Zoom mixer so that the zone shows, and gives its centre.
    static plat::Point ZoomZoneCentre(const MixerZone& z, std::int32_t slot) {
        MixerViewState& v = zoomMixerView;
        // Leaves the zone's top 100 rows below the strip origin; a zone within the first 100 rows
        // needs no scrolling and gets 0. The new scrollY stays in force after the call, so the
        // point returned is valid until someone scrolls again.
        v.scrollY = std::max(0, z.top - 100);
        return ClientOf(v, 95, slot, (z.left + z.right) / 2, (z.top + z.bottom) / 2);
    }
    // A left click that is over before the handler waits for its release.
    static void QuickClick(plat::WindowH window, plat::Point client) {
        // The release is posted and waits in the queue, while the press is sent and runs its
        // handler at once. In the other order the handler would look for a release that had not
        // been queued yet.
        plat::postMessage(window, plat::kMsgLButtonUp, 0, At(client.x, client.y));
        plat::sendMessage(window, plat::kMsgLButtonDown, plat::kMkLButton, At(client.x, client.y));
        plat::testing::pumpUntilIdle();
    }
    // The offsets count from the zone's centre. Callers that aim at a fixed row of the strip
    // therefore subtract (top + bottom) / 2 from it.
    static void ClickZoom(const MixerZone& z, std::int32_t slot, std::int32_t dx = 0, std::int32_t dy = 0) {
        plat::Point p = ZoomZoneCentre(z, slot);
        p.x += dx;
        p.y += dy;
        QuickClick(zoomMixerView.hwnd, p);
    }
    // Press, one move and release by pointer; the drag mode the press started.
    static std::int32_t PointerDrag(plat::Point from, plat::Point to) {
        plat::testing::pointerMoveTo(from);
        plat::testing::pointerDown(from);
        plat::testing::pumpUntilIdle();
        // Read between press and move, because the release sets the mode back to 0. A result of 0
        // means that the press started no drag.
        const std::int32_t mode = dragMode;
        plat::testing::pointerMoveTo(to);
        plat::testing::pumpUntilIdle();
        plat::testing::pointerUp(to);
        plat::testing::pumpUntilIdle();
        return mode;
    }
    // Reads under mixerViewLock, the lock that guards the parameters against the program's other
    // threads.
    static std::int32_t Value(std::int32_t channel, std::int32_t param) {
        std::lock_guard<plat::Lock> hold(mixerViewLock);
        return mixerParams[channel][param];
    }
    // Puts the same value in the live, static and drawn copies, so the handler under test starts
    // with no difference between them. It goes round the handlers: the session is not marked
    // changed, and tables derived from the parameters, such as the used input sources, must be
    // refreshed by the caller.
    static void Set(std::int32_t channel, std::int32_t param, std::int32_t value) {
        mixerParams[channel][param] = mixerStaticParams[channel][param] = mixerDrawnParams[channel][param] = value;
    }
};

// --- drags ---

TEST_F(ZoneHandlers, FullMixerFaderFollowsThePointerAndPinsTheEnds) {
    startWide();
    showFull();
    const MixerViewState& v = fullMixerView;
    // The knob of input 1 at 0 dB: 79 pixels up the 100-pixel travel.
    const plat::Point knob = ScreenOf(v, ClientOf(v, 37, 0, 13, 578 - 79));
    plat::testing::pointerMoveTo(knob);
    plat::testing::pointerDown(knob);
    plat::testing::pumpUntilIdle();
    ASSERT_EQ(dragMode, 1);
    plat::Point at{};
    plat::getCursorPos(at);
    EXPECT_EQ(at.x, knob.x);
    EXPECT_EQ(at.y, knob.y);
    // Moving 7 pixels up from 79 gives 86 pixels of travel and the value 332. The next move ends
    // 21 pixels below the start, at 58, which gives 272. The pixel-to-value relation is a taper,
    // so equal distances do not give equal steps.
    plat::testing::pointerMoveTo({knob.x, knob.y - 7});
    plat::testing::pumpUntilIdle();
    EXPECT_EQ(Value(0, kInParamFader), 332);
    plat::testing::pointerMoveTo({knob.x, knob.y - 7 + 28});
    plat::testing::pumpUntilIdle();
    EXPECT_EQ(Value(0, kInParamFader), 272);
    // The clip holds the cursor on the travel; its ends give the exact range ends.
    plat::testing::pointerMoveTo({knob.x + 40, knob.y - 300});
    plat::testing::pumpUntilIdle();
    EXPECT_EQ(Value(0, kInParamFader), 400);
    plat::getCursorPos(at);
    // The pointer was sent 40 pixels to the right, yet the cursor stays in the knob's column, 13,
    // the last one inside a clip whose right edge is column 14.
    EXPECT_EQ(at.x, ScreenOf(v, ClientOf(v, 37, 0, 14, 0)).x - 1);
    plat::testing::pointerMoveTo({knob.x, knob.y + 300});
    plat::testing::pumpUntilIdle();
    EXPECT_EQ(Value(0, kInParamFader), 0);
    plat::testing::pointerUp({knob.x, knob.y + 300});
    plat::testing::pumpUntilIdle();
    EXPECT_EQ(dragMode, 0);
    EXPECT_EQ(sessionModified, 1);
    plat::Rect clip{};
    plat::getClipCursor(clip);
    // The clip reaching the screen's full width again shows that the release freed the cursor.
    EXPECT_EQ(clip.right, 2560);
}

TEST_F(ZoneHandlers, AFaderOutOfViewCannotBeGrabbed) {
    startWide();
    const std::int32_t originY = fullMixerView.stripOriginY;
    // In the first case the window ends at about strip row 485, so the pressed row 470 shows but
    // the knob at row 499 does not. In the second the view starts at row 480, just past the top of
    // the travel at 479, while the pressed row 540 is in view.
    struct Case {
        const char* name;
        std::int32_t height, scrollY, pressY;  // pressY in strip rows, inside the fader's zone
    } cases[] = {{"knob below the window", originY + thickFrameHeight + 485, 0, 470},
                 {"top scrolled away", 800, 480, 540}};
    for (const Case& c : cases) {
        showFull(c.height);
        fullMixerView.scrollY = c.scrollY;
        const plat::Point press = ScreenOf(fullMixerView, ClientOf(fullMixerView, 37, 0, 13, c.pressY));
        plat::testing::pointerMoveTo(press);
        plat::testing::pointerDown(press);
        plat::testing::pumpUntilIdle();
        EXPECT_EQ(dragMode, 0) << c.name;
        plat::Rect clip{};
        plat::getClipCursor(clip);
        // A refused press must leave no trace: the clip still reaches the bottom of the 1024-row
        // screen, the cursor has not jumped to the knob, and the drag that follows leaves the
        // fader at its 320.
        EXPECT_EQ(clip.bottom, 1024) << c.name;
        plat::Point at{};
        plat::getCursorPos(at);
        EXPECT_EQ(at.y, press.y) << c.name;
        plat::testing::pointerMoveTo({press.x, press.y - 20});
        plat::testing::pumpUntilIdle();
        plat::testing::pointerUp({press.x, press.y - 20});
        plat::testing::pumpUntilIdle();
        EXPECT_EQ(Value(0, kInParamFader), 320) << c.name;
    }
}

TEST_F(ZoneHandlers, GroupPushPastAMaximumKeepsTheOvershootForTheWayBack) {
    startWide();
    showZoom();
    const MixerZone* step = FindZone(ZoomMixerClickZones, 0, 106, kStepZoneValue);
    ASSERT_NE(step, nullptr);
    mixerSelection[0] = mixerSelection[1] = 1;
    Set(0, 106, 396);
    Set(1, 106, 398);
    // The step zone is divided at its travelTop: a click above that row steps up, one below it
    // steps down. Two rows to either side are enough to pick the half.
    const std::int32_t splitY = step->travelTop;
    // Ctrl steps the fader by 4. Going up, the leader reaches 400 and the follower would reach
    // 402, so it stops at 400 and keeps 2 as its residual. Going down, the 4 is taken from 402,
    // giving 398 with nothing left over, then 394. The two channels end 2 apart, as they began.
    struct Case {
        bool up;
        std::int32_t leader, follower, residual;
    } cases[] = {{true, 400, 400, 2}, {false, 396, 398, 0}, {false, 392, 394, 0}};
    for (const Case& c : cases) {
        latchedCtrl = 1;
        ClickZoom(*step, 0, 0, (c.up ? splitY - 2 : splitY + 2) - (step->top + step->bottom) / 2);
        latchedCtrl = 0;
        EXPECT_EQ(Value(0, 106), c.leader);
        EXPECT_EQ(Value(1, 106), c.follower);
        EXPECT_EQ(mixerGangResidual[1][106], c.residual);
    }
}

TEST_F(ZoneHandlers, StepArrowsStepByOneOrTheirCtrlStep) {
    startWide();
    showZoom();
    const MixerZone* faderStep = FindZone(ZoomMixerClickZones, 0, 106, kStepZoneValue);
    const MixerZone* panStep = FindZone(ZoomMixerClickZones, 0, 104, kStepZoneValue);
    ASSERT_NE(faderStep, nullptr);
    ASSERT_NE(panStep, nullptr);
    // The fader's zone is split by row at travelTop, the pan's by column at travelLeft. Ctrl makes
    // the fader step 4 but leaves the pan step at 1. Results are clamped: 398 + 4 would be 402 and
    // becomes 400, and a pan of 999, far outside its range, lands on the maximum 320.
    struct Case {
        const char* name;
        const MixerZone* zone;
        bool ctrl;
        std::int32_t dx, dy;  // from the zone's centre
        std::int32_t before, after;
    } cases[] = {
        {"fader up", faderStep, false, 0, faderStep->travelTop - 3 - (faderStep->top + faderStep->bottom) / 2, 320, 321},
        {"fader ctrl up", faderStep, true, 0, faderStep->travelTop - 3 - (faderStep->top + faderStep->bottom) / 2, 320, 324},
        {"fader ctrl down", faderStep, true, 0, faderStep->travelTop + 3 - (faderStep->top + faderStep->bottom) / 2, 320, 316},
        {"fader at the top", faderStep, true, 0, faderStep->travelTop - 3 - (faderStep->top + faderStep->bottom) / 2, 398, 400},
        {"pan right", panStep, false, panStep->travelLeft + 5 - (panStep->left + panStep->right) / 2, 0, 160, 161},
        {"pan ctrl left", panStep, true, panStep->travelLeft - 5 - (panStep->left + panStep->right) / 2, 0, 160, 159},
        {"pan from a damaged file", panStep, false, panStep->travelLeft + 5 - (panStep->left + panStep->right) / 2, 0, 999, 320},
    };
    for (const Case& c : cases) {
        Set(0, c.zone->param, c.before);
        latchedCtrl = c.ctrl ? 1 : 0;
        ClickZoom(*c.zone, 0, c.dx, c.dy);
        latchedCtrl = 0;
        EXPECT_EQ(Value(0, c.zone->param), c.after) << c.name;
    }
}

TEST_F(ZoneHandlers, XyPadMovedUpOnlyKeepsX) {
    startWide();
    showZoom();
    const MixerZone* pad = FindZone(ZoomMixerClickZones, 0, 98, kStartXyPanDrag);
    ASSERT_NE(pad, nullptr);
    MixerViewState& v = zoomMixerView;
    v.scrollY = pad->top - 100;
    // The pad keeps both axes in one word, x in the upper 16 bits and y in the lower. It starts
    // with x = 100 and y = 160.
    Set(0, 98, (100 << 16) | 160);
    const plat::Point p = ScreenOf(v, ClientOf(v, 95, 0, (pad->left + pad->right) / 2, (pad->top + pad->bottom) / 2));
    plat::testing::pointerMoveTo(p);
    plat::testing::pointerDown(p);
    plat::testing::pumpUntilIdle();
    ASSERT_EQ(dragMode, 2);
    // Later moves are measured from where the cursor stands after the press, which need not be the
    // pressed point. Measuring from p could add a sideways step and change x.
    plat::Point puck{};
    plat::getCursorPos(puck);
    plat::testing::pointerMoveTo({puck.x, puck.y - 10});
    plat::testing::pumpUntilIdle();
    const auto moved = static_cast<std::uint32_t>(Value(0, 98));
    EXPECT_EQ(moved >> 16, 100u);
    EXPECT_GT(moved & 0xFFFF, 160u);
    // Up past the pad's top: y at its maximum, x still where it was.
    plat::testing::pointerMoveTo({puck.x, puck.y - 400});
    plat::testing::pumpUntilIdle();
    EXPECT_EQ(static_cast<std::uint32_t>(Value(0, 98)), (100u << 16) | 320u);
    plat::testing::pointerUp({puck.x, puck.y - 400});
    plat::testing::pumpUntilIdle();
    EXPECT_EQ(dragMode, 0);
}

TEST_F(ZoneHandlers, SliderDragFromADamagedValueStaysInRange) {
    startWide();
    showZoom();
    const MixerZone* slider = FindZone(ZoomMixerClickZones, 0, 104, kStartSliderDrag);
    ASSERT_NE(slider, nullptr);
    MixerViewState& v = zoomMixerView;
    v.scrollY = slider->top - 100;
    // 999 lies outside the pan's range of 0 to 320, so the drag starts from a value that has no
    // place on the slider.
    Set(0, 104, 999);
    const plat::Point p = ScreenOf(v, ClientOf(v, 95, 0, (slider->left + slider->right) / 2, slider->top + 5));
    plat::testing::pointerMoveTo(p);
    plat::testing::pointerDown(p);
    plat::testing::pumpUntilIdle();
    ASSERT_EQ(dragMode, 1);
    plat::Point knob{};
    plat::getCursorPos(knob);
    // The offsets all count from the same starting point and do not add up. They cover a small
    // move, a larger one, and one beyond each end; the last goes far right, hence the 320 expected
    // afterwards.
    for (std::int32_t dx : {-3, -20, -200, 400}) {
        plat::testing::pointerMoveTo({knob.x + dx, knob.y});
        plat::testing::pumpUntilIdle();
        EXPECT_GE(Value(0, 104), 0) << dx;
        EXPECT_LE(Value(0, 104), 320) << dx;
    }
    EXPECT_EQ(Value(0, 104), 320);
    plat::testing::pointerUp(knob);
    plat::testing::pumpUntilIdle();
}

// --- readouts ---

TEST_F(ZoneHandlers, ReadoutHeldAwayChangesFasterTheFurtherAway) {
    startWide();
    showZoom();
    const MixerZone* readout = FindZone(ZoomMixerClickZones, 0, 106, kStartReadoutDrag);
    ASSERT_NE(readout, nullptr);
    MixerViewState& v = zoomMixerView;
    v.scrollY = readout->top - 100;
    Set(0, 106, 200);
    const plat::Point press = ClientOf(v, 95, 0, (readout->left + readout->right) / 2, (readout->top + readout->bottom) / 2);
    plat::testing::pointerMoveTo(ScreenOf(v, press));
    // The press is sent without a release, so the readout stays held while the test calls
    // DragReadout itself, one call per case. That makes the change and the waiting time of a
    // single call measurable.
    plat::sendMessage(v.hwnd, plat::kMsgLButtonDown, plat::kMkLButton, At(press.x, press.y));
    ASSERT_EQ(readoutDragMode.load(), 1);
    plat::Point start{};
    plat::getCursorPos(start);
    // DragReadout takes a row in client coordinates, so the cursor's screen position is converted
    // before the distances are added to it.
    plat::screenToClient(v.hwnd, start);
    // In these cases the change is a third of the distance, cut towards zero: 100 rows give 33, 8
    // give 2, 4 give 1 and 2 give none. Upwards raises the value and Shift doubles the change.
    // Near the start a call takes at least 150 ms, far away at least 50, so distance raises both
    // the size and the rate of the steps.
    struct Case {
        std::int32_t dy;
        bool shift;
        std::int32_t change;
        std::uint32_t atLeastMs;
    } cases[] = {{-100, false, 33, 50}, {-100, true, 66, 50}, {4, false, -1, 150}, {8, false, -2, 150}, {2, false, 0, 0}};
    for (const Case& c : cases) {
        const std::int32_t before = Value(0, 106);
        latchedShift = c.shift ? 1 : 0;
        const std::uint32_t t0 = plat::tickCount();
        DragReadout(start.y + c.dy);
        const std::uint32_t elapsed = plat::tickCount() - t0;
        latchedShift = 0;
        EXPECT_EQ(Value(0, 106) - before, c.change) << c.dy;
        EXPECT_GE(elapsed, c.atLeastMs) << c.dy;
    }
    plat::sendMessage(v.hwnd, plat::kMsgLButtonUp, 0, At(press.x, press.y));
    EXPECT_EQ(readoutDragMode.load(), 0);
    const std::int32_t ended = Value(0, 106);
    // After the release the same call must do nothing, even from 100 rows away.
    DragReadout(start.y - 100);
    EXPECT_EQ(Value(0, 106), ended);
}

TEST_F(ZoneHandlers, InputSourceStepsSkipDevicesHeldByReturns) {
    startWide();
    showZoom();
    const MixerZone* source = FindZone(ZoomMixerClickZones, 0, 0, kStartReadoutDrag);
    ASSERT_NE(source, nullptr);
    for (std::int32_t i = 0; i < 12; ++i) prefs.waveInIds[i] = i;
    // Device 2 is held by an aux return, so going up from 1 lands on 3 and going down from 3 lands
    // on 1. Device 3 belongs to another input and may be shared. At 11 with 12 also held there is
    // nowhere to go and the value stays. From 40 a step down is brought to the last device, 12.
    struct Case {
        const char* name;
        std::int32_t before;
        bool up;
        std::int32_t returnHolds;  // a second device an aux return holds, 0 none
        std::int32_t after;
    } cases[] = {{"up past a return's device", 1, true, 0, 3},
                 {"down past it", 3, false, 0, 1},
                 {"up with nothing free above", 11, true, 12, 11},
                 {"from a damaged file", 40, false, 0, 12}};
    // The readout steps up when clicked near its top and down near its bottom; two rows inside
    // each edge stay clear of the middle.
    const std::int32_t upDy = source->travelTop + 2 - (source->top + source->bottom) / 2;
    const std::int32_t downDy = source->travelBottom - 2 - (source->top + source->bottom) / 2;
    for (const Case& c : cases) {
        Set(48, 8, 2);  // device 2: an aux return
        Set(5, 0, 3);   // device 3: another input, which may share it
        Set(49, 8, c.returnHolds);
        Set(0, 0, c.before);
        // Set does not touch the table of used devices, so it is rebuilt from the parameters
        // before the click that consults it.
        MarkUsedInputSources();
        ClickZoom(*source, 0, 0, c.up ? upDy : downDy);
        EXPECT_EQ(Value(0, 0), c.after) << c.name;
        // The table counts devices from 0, so device n is entry n - 1. It holds 1 for a device
        // that an input uses and 2 for one that a return holds; device 2 must still read 2 after
        // the step.
        EXPECT_EQ(inputLeftInUse[c.after - 1], 1) << c.name;
        EXPECT_EQ(inputLeftInUse[1], 2) << c.name;
    }
    for (std::int32_t c : {0, 5}) Set(c, 0, 0);
    for (std::int32_t c : {48, 49}) Set(c, 8, 0);
    MarkUsedInputSources();
}

TEST_F(ZoneHandlers, ARightClickOnAZoneWithoutDefaultOnlyEndsTheDrag) {
    startWide();
    showZoom();
    const MixerZone* freq = FindZone(ZoomMixerClickZones, 0, 6, kStartReadoutDrag);
    ASSERT_NE(freq, nullptr);
    ASSERT_EQ(freq->defaultValue, -1);
    // SnapZoneToDefault is called directly, so the test fills in by hand the globals it works
    // from: channel, kind, strip, view and a copy of the zone.
    hitChannel = 0;
    hitKind = 0;
    hitStrip = 0;
    zoneView = zoomMixerView.hwnd;
    currentZone = *freq;
    Set(0, 6, 100);
    SnapZoneToDefault();
    EXPECT_EQ(Value(0, 6), 100);
    // The fader's zone does have a default: the same call brings 100 back to 320, which shows that
    // the first one did nothing because of the zone and not because of the globals.
    currentZone = *FindZone(ZoomMixerClickZones, 0, 106, kStartReadoutDrag);
    Set(0, 106, 100);
    SnapZoneToDefault();
    EXPECT_EQ(Value(0, 106), 320);
}

// --- custom taper ---

TEST_F(ZoneHandlers, TaperNodesKeepTenPixelsFromTheirNeighbours) {
    startWide();
    MixerViewState& e = explodedMixerView;
    plat::setWindowPos(e.hwnd, 0, 1200, 60, e.stripOriginX + 95 + dlgFrameWidth, 900,
                       plat::kPosNoZOrder | plat::kPosNoActivate);
    LayoutExplodedMixer();
    plat::showWindow(e.hwnd, plat::kShowShow);
    SetExplodedMixerChannel(0);
    // Loads a known taper, so that the node positions expected below hold whatever was set before;
    // the same call at the end puts it back for the tests that follow.
    SetFaderTaper(0, 0);
    customTaperEditing = 1;
    const MixerZone* taper = FindZone(ZoomMixerClickZones, 0, 118, kStartTaperNodeDrag);
    ASSERT_NE(taper, nullptr);
    e.scrollY = taper->top - 100;
    const std::int32_t length = taper->travelBottom - taper->travelTop;
    // Gives a node's present place in the window. FaderTaper holds six fader values and then six
    // heights in percent of the travel, so node 2 is entry 8; at 58 it stands 58 % of the length
    // above the travel's bottom. It reads the table at each call, so calling it again after a drag
    // gives the new place.
    auto nodeClient = [&](std::int32_t node) {
        return plat::Point{e.stripOriginX + (taper->travelLeft + taper->travelRight) / 2,
                           e.stripOriginY + taper->travelBottom - e.scrollY - length * FaderTaper[6 + node].load() / 100};
    };
    // Node 2 (58 %) dragged far up stops 10 pixels below node 3.
    const plat::Point n2 = nodeClient(2);
    const plat::Point n3 = nodeClient(3);
    ASSERT_EQ(PointerDrag(ScreenOf(e, n2), ScreenOf(e, {n2.x, n2.y - 300})), 1);
    EXPECT_GE(nodeClient(2).y - n3.y, 10);
    // Heights are whole percents, so the node may stop a pixel or two short of the exact limit;
    // hence a range of 10 to 12.
    EXPECT_LE(nodeClient(2).y - n3.y, 12);
    // A node drag changes the dragged node's height alone: the six fader values and the nodes
    // checked after them keep theirs.
    const std::int32_t fixed[] = {0, 176, 272, 320, 344, 400};
    for (std::int32_t i = 0; i < 6; ++i) EXPECT_EQ(FaderTaper[i].load(), fixed[i]);
    EXPECT_EQ(FaderTaper[6].load(), 0);
    EXPECT_EQ(FaderTaper[9].load(), 80);
    EXPECT_EQ(FaderTaper[11].load(), 100);
    // Squeezed between neighbours less than 20 pixels apart, node 4 stays put.
    FaderTaper[9] = 93;
    FaderTaper[10] = 96;
    const std::int32_t before = FaderTaper[10].load();
    const plat::Point n4 = nodeClient(4);
    EXPECT_EQ(PointerDrag(ScreenOf(e, n4), ScreenOf(e, {n4.x, n4.y - 5})), 0);
    EXPECT_EQ(FaderTaper[10].load(), before);
    customTaperEditing = 0;
    SetFaderTaper(0, 0);
}


// --- menus ---

std::int32_t ColumnsOf(const MenuSeen& seen, std::vector<std::int32_t>& counts) {
    counts.clear();
    std::int32_t items = 0;
    for (const plat::MenuItemInfo& item : seen.items) {
        if (item.separator()) continue;
        if (counts.empty() || item.breaksColumn()) counts.push_back(0);
        ++counts.back();
        ++items;
    }
    return items;
}

class ZoneMenus : public ZoneHandlers {
protected:
    // Opens a zone's menu and returns what it held, leaving the value as it was, because ReadMenu
    // ends the menu without a choice. The hook is taken off again before the function returns, as
    // it points to the local seen.
    MenuSeen open(const MixerZone& z, std::int32_t slot) {
        MenuSeen seen;
        plat::setMenuOpenedHook(ReadMenu, &seen);
        ClickZoom(z, slot);
        plat::setMenuOpenedHook(nullptr, nullptr);
        return seen;
    }
    // The choice must be queued before the click: the menu opens and asks for its answer while the
    // click is still being handled.
    void choose(const MixerZone& z, std::int32_t slot, std::uint32_t id) {
        plat::queuePopupChoice(id);
        ClickZoom(z, slot);
    }
    // Finds an item by its exact text, or gives null, so tests check the pointer first. The result
    // points into seen and lives no longer than it does.
    static const plat::MenuItemInfo* Item(const MenuSeen& seen, const std::string& text) {
        for (const plat::MenuItemInfo& item : seen.items)
            if (item.text == text) return &item;
        return nullptr;
    }
};

TEST_F(ZoneMenus, EqFrequencyListRunsInColumnsOfThirtyTwo) {
    startWide();
    showZoom();
    const MixerZone* list = FindZone(ZoomMixerClickZones, 0, 6, kShowValueListMenu);
    ASSERT_NE(list, nullptr);
    Set(0, 6, 100);
    const MenuSeen seen = open(*list, 0);
    std::vector<std::int32_t> columns;
    EXPECT_EQ(ColumnsOf(seen, columns), 243);
    EXPECT_EQ(columns, (std::vector<std::int32_t>{32, 32, 32, 32, 32, 32, 32, 19}));
    ASSERT_EQ(seen.items.size(), 243u);
    // The frequency's values start at 1, so value n is item n - 1 with id 12000 + n - 1: 100 is
    // item 99, id 12099. The Q list starts at 0, which is why its default of 14 has the id 12014.
    EXPECT_TRUE(seen.items[99].checked());
    EXPECT_EQ(seen.items[99].id, 12099u);
    EXPECT_EQ(seen.defaultId, plat::kMenuNoItem);  // the frequency has no default
    // The Q list has one: 14.
    const MenuSeen q = open(*FindZone(ZoomMixerClickZones, 0, 5, kShowValueListMenu), 0);
    EXPECT_EQ(q.defaultId, 12014u);
}

TEST_F(ZoneMenus, ChoosingTheCheckedItemChangesNothing) {
    startWide();
    showZoom();
    const MixerZone* list = FindZone(ZoomMixerClickZones, 0, 6, kShowValueListMenu);
    Set(0, 6, 100);
    automationWrite = 1;
    sessionModified = 0;
    // With automationWrite on, the number of entries is noted so that choosing the value already
    // set can be shown to add none, besides leaving the session unmarked.
    const std::int32_t entries = AutomationListOf(-1, 0).count;
    choose(*list, 0, 12099);
    EXPECT_EQ(Value(0, 6), 100);
    EXPECT_EQ(sessionModified, 0);
    EXPECT_EQ(AutomationListOf(-1, 0).count, entries);
    choose(*list, 0, 12049);
    EXPECT_EQ(Value(0, 6), 50);
    EXPECT_EQ(sessionModified, 1);
    // Two selected channels take the same value.
    mixerSelection[0] = mixerSelection[1] = 1;
    Set(1, 6, 7);
    choose(*list, 0, 12019);
    EXPECT_EQ(Value(0, 6), 20);
    EXPECT_EQ(Value(1, 6), 20);
}

TEST_F(ZoneMenus, KeySourceListNamesTheChannelsWithTheirLabels) {
    startWide();
    showZoom();
    const MixerZone* key = FindZone(ZoomMixerClickZones, 0, 26, kShowKeySourceMenu);
    ASSERT_NE(key, nullptr);
    std::snprintf(channelLabels[4], sizeof channelLabels[4], "Kick");
    // The value is the item's place in the list: 0 is Self and 5 is channel 5, whose label is at
    // index 4 because labels count from 0. Self and 48 channels make 49 items, and as Self takes
    // the first place, the second column of thirty begins with channel 30.
    Set(0, 26, 5);
    const MenuSeen seen = open(*key, 0);
    std::vector<std::int32_t> columns;
    EXPECT_EQ(ColumnsOf(seen, columns), 49);
    EXPECT_EQ(columns, (std::vector<std::int32_t>{30, 19}));
    ASSERT_EQ(seen.items.size(), 49u);
    EXPECT_EQ(seen.items[0].text, "Self");
    EXPECT_EQ(seen.items[1].text, "[Chn 01]");
    EXPECT_EQ(seen.items[5].text, "[Chn 05] - Kick");
    EXPECT_TRUE(seen.items[5].checked());
    EXPECT_EQ(seen.items[30].text, "[Chn 30]");
    EXPECT_TRUE(seen.items[30].breaksColumn());
    EXPECT_EQ(seen.items[48].text, "[Chn 48]");
    choose(*key, 0, 12000);
    EXPECT_EQ(Value(0, 26), 0);
    channelLabels[4][0] = '\0';
}

TEST_F(ZoneMenus, AuxSendMenuGreysWhatDoesNotApply) {
    startWide();
    showZoom();
    const MixerZone* aux3 = FindZone(ZoomMixerClickZones, 0, -1, kShowAuxSendMenu, 3);  // sends run 6 .. 1
    ASSERT_NE(aux3, nullptr);
    // The last argument of FindZone picks one of several matching zones, counting from 0. With the
    // sends running from 6 down, number 3 is send 3, which the zone's minimum confirms. Number 6
    // comes after the last send and has the minimum -1.
    ASSERT_EQ(aux3->minimum, 3);
    std::snprintf(channelLabels[67], sizeof channelLabels[67], "Phones");
    const MenuSeen seen = open(*aux3, 0);
    ASSERT_NE(Item(seen, "Duplicate Aux-3 Mix"), nullptr);
    // A mix cannot be duplicated onto itself, so the entry for the clicked send is greyed and its
    // neighbour's is not.
    EXPECT_TRUE(Item(seen, "Duplicate Aux-3 Mix")->grayed());
    EXPECT_FALSE(Item(seen, "Duplicate Aux-2 Mix")->grayed());
    EXPECT_FALSE(Item(seen, "Clear Aux Mix")->grayed());
    ASSERT_NE(Item(seen, "[Aux Send 2] - Phones"), nullptr);
    ASSERT_NE(Item(seen, "[Aux Send 1] - No Label"), nullptr);
    const MenuSeen all = open(*FindZone(ZoomMixerClickZones, 0, -1, kShowAuxSendMenu, 6), 0);
    ASSERT_EQ(FindZone(ZoomMixerClickZones, 0, -1, kShowAuxSendMenu, 6)->minimum, -1);
    std::int32_t actions = 0;
    for (const plat::MenuItemInfo& item : all.items) {
        // The rfind from position 0 tests whether the text begins with the prefix. The send names
        // are headings here and do not count among the 13 actions, which are all greyed in the
        // menu that belongs to no single send.
        if (item.separator() || item.text.rfind("[Aux Send", 0) == 0) continue;
        EXPECT_TRUE(item.grayed()) << item.text;
        ++actions;
    }
    EXPECT_EQ(actions, 13);
    channelLabels[67][0] = '\0';
}

TEST_F(ZoneMenus, InputSourceMenuGreysDevicesOfAnotherKind) {
    startWide();
    showZoom();
    const MixerZone* route = FindZone(ZoomMixerClickZones, 0, 0, kShowDeviceRouteMenu);
    ASSERT_NE(route, nullptr);
    for (std::int32_t i = 0; i < 12; ++i) {
        // Eleven devices are set up and the twelfth has the id -1, which makes it a greyed line
        // without a name. Device n is shown with the inputs 2n - 1 and 2n: device 2 as 3-4, device
        // 12 as 23-24.
        prefs.waveInIds[i] = i < 11 ? i : -1;
        std::snprintf(prefs.waveInNames[i], sizeof prefs.waveInNames[i], "In %d", i + 1);
    }
    Set(48, 8, 2);  // a return holds device 2
    Set(5, 0, 3);   // another input holds device 3
    MarkUsedInputSources();
    const MenuSeen seen = open(*route, 0);
    ASSERT_EQ(seen.items.size(), 13u);
    EXPECT_EQ(seen.items[0].text, "[- - -]\tMultiTrk");
    EXPECT_TRUE(seen.items[0].checked());
    EXPECT_EQ(seen.defaultId, 12000u);
    EXPECT_EQ(seen.items[2].text, "[3-4]\t(Dev 02) - In 2");
    EXPECT_TRUE(seen.items[2].grayed());
    EXPECT_FALSE(seen.items[3].grayed());
    EXPECT_FALSE(seen.items[1].grayed());
    EXPECT_EQ(seen.items[12].text, "[23-24]\t(Dev 12) - - - -");
    EXPECT_TRUE(seen.items[12].grayed());
    // In this menu the id is 12000 plus the device number, 12000 itself being the MultiTrack, so
    // 12003 sets the value 3.
    choose(*route, 0, 12003);
    EXPECT_EQ(Value(0, 0), 3);
    EXPECT_EQ(inputLeftInUse[2], 1);
    Set(0, 0, 0);
    Set(5, 0, 0);
    Set(48, 8, 0);
    MarkUsedInputSources();
}

TEST_F(ZoneMenus, AnOutputRoutedToItsOwnDeviceDropsItsOtherAssignments) {
    startWide();
    showZoom();
    zoomMixerView.firstStrip = 54;
    RedrawZoomMixerStrips(0, 0);
    const MixerZone* block = FindZone(ZoomMixerClickZones, 2, 4, kShowDeviceRouteMenu);
    ASSERT_NE(block, nullptr);
    // Strip 54 is output 1, and its parameters from 4 on are one switch per device: device n is
    // parameter 3 + n. Here the ids count from device 1, so 12000 is parameter 4 and 12002 is
    // parameter 6, one off from the input menu.
    for (std::int32_t p = 4; p <= 27; ++p) Set(54, p, 0);
    Set(54, 6, 1);
    Set(54, 9, 1);
    choose(*block, 0, 12000);  // device 1, output 1's own
    EXPECT_EQ(Value(54, 4), 1);
    // Choosing its own device makes the output direct, and that excludes the others: the switches
    // set at 6 and 9 are cleared and outputSelfAssigned records the state. Choosing device 3
    // afterwards reverses it, turning the own device off and the record back to 0.
    for (std::int32_t p = 5; p <= 27; ++p) EXPECT_EQ(Value(54, p), 0) << p;
    EXPECT_EQ(outputSelfAssigned[0], 1);
    choose(*block, 0, 12002);
    EXPECT_EQ(Value(54, 6), 1);
    EXPECT_EQ(Value(54, 4), 0);
    EXPECT_EQ(outputSelfAssigned[0], 0);
    sessionModified = 0;
    choose(*block, 0, 12002);  // already on
    EXPECT_EQ(Value(54, 6), 1);
    EXPECT_EQ(sessionModified, 0);
}

TEST_F(ZoneMenus, MeterPeakMenuClearsTheClickedOrEveryMeter) {
    startWide();
    showFull();
    const plat::Point meter = ClientOf(fullMixerView, 37, 0, 29, 500);
    MenuSeen seen;
    plat::setMenuOpenedHook(ReadMenu, &seen);
    QuickClick(fullMixerView.hwnd, meter);
    plat::setMenuOpenedHook(nullptr, nullptr);
    ASSERT_EQ(seen.items.size(), 2u);
    EXPECT_EQ(seen.items[0].text, "Clear Current Meter Peaks");
    EXPECT_EQ(seen.items[0].id, 10000u);
    EXPECT_EQ(seen.items[1].text, "Clear All Meter Peaks");
    // The first opening read the menu; now each entry is chosen in turn. The last tracked popup is
    // the one that the click just opened, and its owner must be the Full mixer's window.
    for (std::uint32_t id : {10000u, 10001u}) {
        plat::queuePopupChoice(id);
        QuickClick(fullMixerView.hwnd, meter);
        const auto popups = plat::takeTrackedPopups();
        ASSERT_FALSE(popups.empty());
        EXPECT_EQ(popups.back().chosen, id);
        EXPECT_EQ(popups.back().owner, fullMixerView.hwnd);
    }
}

// --- switches ---

TEST_F(ZoneHandlers, AssignmentsThirteenAndUpDoNothing) {
    startWide();
    showZoom();
    const MixerZone* input13 = FindZone(ZoomMixerClickZones, 0, 86, kToggleZoneSwitch);
    ASSERT_NE(input13, nullptr);
    ClickZoom(*input13, 0);
    EXPECT_EQ(Value(0, 86), 0);
    zoomMixerView.firstStrip = 54;
    RedrawZoomMixerStrips(0, 0);
    // Output switches start at parameter 4, so the thirteenth is 16. The click must leave it off,
    // as it does the input's switch at 86.
    const MixerZone* output13 = FindZone(ZoomMixerClickZones, 2, 16, kToggleOutputAssign);
    ASSERT_NE(output13, nullptr);
    ClickZoom(*output13, 0);
    EXPECT_EQ(Value(54, 16), 0);
}

TEST_F(ZoneHandlers, AnOutputsOwnSwitchMakesItADirectOutput) {
    startWide();
    showZoom();
    zoomMixerView.firstStrip = 54;
    RedrawZoomMixerStrips(0, 0);
    // Turns on every third switch, 6, 9 and so on up to 27, so that there is something to clear.
    // The clicked 5 is not among them, nor is 7, used for the way back.
    for (std::int32_t p = 4; p <= 27; ++p) Set(55, p, p % 3 == 0 ? 1 : 0);
    const MixerZone* own = FindZone(ZoomMixerClickZones, 2, 5, kToggleOutputAssign);  // output 2's own
    ASSERT_NE(own, nullptr);
    // The strips start at 54, so slot 1 is strip 55, output 2, whose own device is parameter 5.
    // Its switch clears the others; turning on parameter 7 then clears parameter 5, because a
    // direct output cannot have a second device.
    ClickZoom(*own, 1);
    EXPECT_EQ(Value(55, 5), 1);
    for (std::int32_t p = 4; p <= 27; ++p) EXPECT_EQ(Value(55, p), p == 5 ? 1 : 0) << p;
    EXPECT_EQ(outputSelfAssigned[1], 1);
    ClickZoom(*FindZone(ZoomMixerClickZones, 2, 7, kToggleOutputAssign), 1);
    EXPECT_EQ(Value(55, 7), 1);
    EXPECT_EQ(Value(55, 5), 0);
    EXPECT_EQ(outputSelfAssigned[1], 0);
}

TEST_F(ZoneHandlers, KeyListenSolosTheChannelWhileOn) {
    startWide();
    showZoom();
    const MixerZone* listen = FindZone(ZoomMixerClickZones, 0, 29, kToggleZoneSwitch);
    ASSERT_NE(listen, nullptr);
    ClickZoom(*listen, 0);
    EXPECT_EQ(Value(0, 29), 1);
    EXPECT_EQ(Value(0, kInParamSolo), 1);
    // The solo count must follow the switch in both directions. If it were left at 1 after the
    // second click, the mixer would still count a soloed channel that no longer is one.
    EXPECT_EQ(soloCount.load(), 1);
    ClickZoom(*listen, 0);
    EXPECT_EQ(Value(0, 29), 0);
    EXPECT_EQ(Value(0, kInParamSolo), 0);
    EXPECT_EQ(soloCount.load(), 0);
}

// The solo switch's change waits for the control-in thread's static write,
// whose flag would otherwise reach it or be cleared under it.
TEST_F(ZoneHandlers, ASoloClickWaitsForTheControlInThreadsStaticWrite) {
    startWide();
    showZoom();
    const MixerZone* solo = FindZone(ZoomMixerClickZones, 0, kInParamSolo, kToggleSoloSwitch);
    ASSERT_NE(solo, nullptr);
    // The helper runs the click given to it as a function and reports whether the other thread's
    // flag was left alone. The checks after it make sure that the click still did its work on slot
    // 1: live value, static value and one solo counted.
    EXPECT_TRUE(ChangeLeavesAnotherThreadsStaticFlag([solo] { ClickZoom(*solo, 1); }));
    EXPECT_EQ(Value(1, kInParamSolo), 1);
    EXPECT_EQ(mixerStaticParams[1][kInParamSolo], 1);
    EXPECT_EQ(soloCount.load(), 1);
}

TEST_F(ZoneHandlers, EqResetPutsTheBandGainsAtZeroAndLightsBriefly) {
    startWide();
    showZoom();
    const MixerZone* reset = FindZone(ZoomMixerClickZones, 0, 24, kResetEqGains);
    ASSERT_NE(reset, nullptr);
    // The gains of the five bands are three parameters apart, from 7 to 19, and 30 is their zero.
    // The frequency at 6 is set as well, to show that the reset leaves a band's other values
    // alone.
    for (std::int32_t p : {7, 10, 13, 16, 19}) Set(0, p, 50);
    Set(0, 6, 100);
    const std::uint32_t t0 = plat::tickCount();
    ClickZoom(*reset, 0);
    // The handler keeps its button lit for at least 100 ms before it returns, and afterwards the
    // button's own parameter, 24, reads 0 again.
    EXPECT_GE(plat::tickCount() - t0, 100u);
    for (std::int32_t p : {7, 10, 13, 16, 19}) EXPECT_EQ(Value(0, p), 30) << p;
    EXPECT_EQ(Value(0, 6), 100);
    EXPECT_EQ(Value(0, 24), 0);
    EXPECT_EQ(sessionModified, 1);
}

TEST_F(ZoneHandlers, EqResetTellsTheSurfaceTheGainsFromTheTopBandDown) {
    ASSERT_TRUE(plat::setMidiConfiguration("virtual:2"));
    startWide();
    showZoom();
    const MixerZone* reset = FindZone(ZoomMixerClickZones, 0, 24, kResetEqGains);
    ASSERT_NE(reset, nullptr);
    // A control-out entry per band gain names the gain it answers.
    std::memset(&midiControlMaps, 0, sizeof midiControlMaps);
    const std::int32_t gains[] = {7, 10, 13, 16, 19};
    // Each entry sends two bytes, 0xA0 and the number of the gain it watches, so the bytes
    // received tell which gain was reported and in which order.
    for (std::size_t i = 0; i < std::size(gains); ++i) {
        CtrlMapEntry& e = midiControlMaps.controlOut[i];
        e.words[kCtrlCount] = 2;
        e.words[kCtrlSlots] = 0xA0;
        e.words[kCtrlSlots + 1] = gains[i];
        e.words[kCtrlPage] = e.words[kCtrlChannelCode] = e.words[kCtrlCondition] = -1;
        e.words[kCtrlKind] = kChannelInput;
        e.words[kCtrlParam] = gains[i];
        e.words[kCtrlAction] = 2;
    }
    midiControlMaps.controlOut[std::size(gains)].words[kCtrlCount] = -1;
    midiControlMaps.controlIn[0].words[kCtrlCount] = -1;
    prefs.midiCtrlOutDevice = 0;
    ToggleMidiControlOut();
    ASSERT_EQ(midiControlOutActive, 1);
    // Collects the messages that begin with 0xA0 until enough have come or 300 rounds of 10 ms,
    // about three seconds, have passed. It returns what it has, so missing messages show up in the
    // comparison and do not hang the test.
    auto heard = [](std::size_t atLeast) {
        std::vector<std::vector<std::uint8_t>> got;
        for (std::int32_t i = 0; i < 300 && got.size() < atLeast; ++i) {
            plat::testing::pumpUntilIdle();
            for (const auto& m : plat::takeMidiOutput(0))
                if (!m.bytes.empty() && m.bytes[0] == 0xA0) got.push_back(m.bytes);
            if (got.size() < atLeast) plat::sleepMs(10);
        }
        return got;
    };
    heard(5);  // the resend of the bank as control out came on
    for (std::int32_t p : gains) Set(0, p, 50);
    ClickZoom(*reset, 0);
    // The messages must come from parameter 19 down to 7, the reverse of the order in which the
    // entries were set up, so the order is that of the reset and not of the table.
    EXPECT_EQ(heard(5), (std::vector<std::vector<std::uint8_t>>{{0xA0, 19}, {0xA0, 16}, {0xA0, 13}, {0xA0, 10}, {0xA0, 7}}));
    ToggleMidiControlOut();
    prefs.midiCtrlOutDevice = -1;
    plat::setMidiConfiguration("virtual");
}

TEST_F(ZoneHandlers, PreFxSwitchFollowsOnlyOnChannelsWithAPatch) {
    startWide();
    showZoom();
    const MixerZone* fx = FindZone(ZoomMixerClickZones, 0, 42, kToggleZoneSwitch);
    ASSERT_NE(fx, nullptr);
    mixerSelection[0] = mixerSelection[1] = 1;
    struct Case {
        std::int32_t other, leader, follower;
    } cases[] = {{0, 2, 0}, {2, 1, 1}};
    // The leader starts from the opposite of the wanted value, so one click gives 2 from 1 and
    // then 1 from 2. A follower at 0 has no patch and stays at 0; one at 2 goes along to 1.
    for (const Case& c : cases) {
        Set(0, 42, c.leader == 2 ? 1 : 2);
        Set(1, 42, c.other);
        ClickZoom(*fx, 0);
        EXPECT_EQ(Value(0, 42), c.leader);
        EXPECT_EQ(Value(1, 42), c.follower);
    }
}

// --- section jumps ---

TEST_F(ZoneHandlers, SectionClickPutsTheSectionAtTheZoomMixersBottomEdge) {
    startWide();
    showFull();
    showZoom();
    MixerViewState& z = zoomMixerView;
    plat::Rect client{};
    plat::getClientRect(z.hwnd, client);
    const plat::Point jump = ClientOf(fullMixerView, 37, 2, 18, 40);  // the 1168 section of input 3
    struct Case {
        std::int32_t lockMode, scrollY;
    } cases[] = {{0, 1168 + z.stripOriginY - client.bottom}, {2, 77}};
    for (const Case& c : cases) {
        z.lockMode = c.lockMode;
        z.scrollY = 77;
        QuickClick(fullMixerView.hwnd, jump);
        EXPECT_EQ(z.scrollY, c.scrollY) << c.lockMode;
        EXPECT_EQ(clickConsumed, 0);
    }
    z.lockMode = 0;
}

TEST_F(ZoneHandlers, SectionDoubleClickPopsTheExplodedMixerCentredOnTheClick) {
    startWide();
    showFull();
    const plat::Point jump = ClientOf(fullMixerView, 37, 4, 18, 130);  // input 5, 3090
    // The double click's first press is a click of its own.
    QuickClick(fullMixerView.hwnd, jump);
    // The second press of a double click arrives as its own message, not as another button-down,
    // so it is sent separately after the complete first click.
    plat::sendMessage(fullMixerView.hwnd, plat::kMsgLButtonDblClk, plat::kMkLButton, At(jump.x, jump.y));
    plat::testing::pumpUntilIdle();
    const MixerViewState& e = explodedMixerView;
    ASSERT_TRUE(plat::isWindowVisible(e.hwnd));
    EXPECT_EQ(e.channel, 4);
    plat::Rect r{};
    plat::getWindowRect(e.hwnd, r);
    const plat::Point click = ScreenOf(fullMixerView, jump);
    // Halving an odd width loses half a pixel, so the centre may be one pixel off the click.
    EXPECT_LE(std::abs((r.left + r.right) / 2 - click.x), 1);
    EXPECT_EQ(e.ownerHwnd, fullMixerView.hwnd);
    EXPECT_GT(e.scrollY, 0);
}

TEST_F(ZoneHandlers, CtrlRightClickShowsTheZoomMixerFromThatStrip) {
    startWide();
    showFull();
    plat::showWindow(zoomMixerView.hwnd, plat::kShowHide);
    // Hiding the window directly does not touch the menu, so its check mark is cleared by hand.
    // The handler must then both show the window and set the mark again.
    SetMenuCheck(40005, false);
    const plat::Point jump = ClientOf(fullMixerView, 37, 3, 18, 40);
    // Ctrl needs to be latched just while the press is sent, because the handler runs inside that
    // call. The release is posted ahead of it, as in QuickClick.
    latchedCtrl = 1;
    plat::postMessage(fullMixerView.hwnd, plat::kMsgRButtonUp, 0, At(jump.x, jump.y));
    plat::sendMessage(fullMixerView.hwnd, plat::kMsgRButtonDown, plat::kMkRButton, At(jump.x, jump.y));
    latchedCtrl = 0;
    plat::testing::pumpUntilIdle();
    EXPECT_TRUE(plat::isWindowVisible(zoomMixerView.hwnd));
    EXPECT_EQ(zoomMixerView.firstStrip, 3);
    EXPECT_NE(plat::getMenuState(mainMenu, 40005, plat::kMenuByCommand) & plat::kMenuChecked, 0u);
}

// --- label entry ---

// Answers one prompt after another, each once, as a user types; a prompt
// is told from the next by its title. A timer looks, so that loops that run
// until the queue is empty end.
class PromptAnswers {
public:
    explicit PromptAnswers(std::vector<std::string> answers) {
        // The window procedure is a plain static function without access to the object, so the
        // state is static and a new object starts it afresh. It follows that two of these objects
        // must not be alive at once.
        state() = State{std::move(answers), {}, ""};
        plat::WindowClass wc;
        // The class stays registered after the window is gone, so it is registered by the first
        // object and found by the later ones.
        if (!plat::getClassInfo("TEST_PROMPT_ANSWERS", wc)) {
            wc.className = "TEST_PROMPT_ANSWERS";
            wc.proc = proc;
            plat::registerClass(wc);
        }
        window_ = plat::createWindow(0, "TEST_PROMPT_ANSWERS", "", plat::kStylePopup, 0, 0, 1, 1, 0, 0, 0, nullptr);
        // A timer tick every 5 ms gets its turn inside the prompt's own message loop, at a time
        // when the test itself is still waiting in its click.
        plat::setTimer(window_, 1, 5, nullptr);
    }
    ~PromptAnswers() {
        plat::killTimer(window_, 1);
        plat::destroyWindow(window_);
    }
    PromptAnswers(const PromptAnswers&) = delete;
    PromptAnswers& operator=(const PromptAnswers&) = delete;
    const std::vector<std::string>& titles() const { return state().titles; }

private:
    struct State {
        std::vector<std::string> answers;
        std::vector<std::string> titles;
        std::string last;
    };
    static State& state() {
        static State s;
        return s;
    }
    static plat::LResult proc(plat::WindowH w, std::uint32_t m, plat::WParam wp, plat::LParam lp) {
        if (m != plat::kMsgTimer) return plat::defWindowProc(w, m, wp, lp);
        State& s = state();
        // Answers once per prompt: there must be an answer left, a prompt open, and a title that
        // differs from the last one answered. Otherwise the next tick could type into a prompt
        // that is still closing.
        if (s.answers.empty() || textPromptOpen == 0 || s.last == noticeTitle) return 0;
        // The title is recorded and the answer removed before the typing, so a tick that came in
        // meanwhile would not answer the same prompt twice.
        s.last = noticeTitle;
        s.titles.push_back(noticeTitle);
        const std::string text = s.answers.front();
        s.answers.erase(s.answers.begin());
        plat::testing::typeText(text);
        // An empty answer stands for a user who cancels with Escape; the others are confirmed with
        // Return.
        plat::testing::pressKey(text.empty() ? plat::kVkEscape : plat::kVkReturn);
        return 0;
    }
    plat::WindowH window_ = 0;
};

TEST_F(ZoneHandlers, CtrlClickOnALabelWalksOnUntilCancelled) {
    startWide();
    showZoom();
    const MixerZone* label = FindZone(ZoomMixerClickZones, 0, 105, kPromptMixerChannelLabel);
    ASSERT_NE(label, nullptr);
    for (std::int32_t c = 0; c < 3; ++c) channelLabels[c][0] = '\0';
    {
        // Ctrl makes the handler go on to the next channel after each confirmed label. The third,
        // empty answer cancels, so three titles are seen but two labels are stored, and channel
        // 3's stays empty. The second label is 23 characters long and must be kept whole.
        PromptAnswers answers({"Kick", "SNARE TOP AND BOTTOM 23", ""});
        latchedCtrl = 1;
        ClickZoom(*label, 0);
        latchedCtrl = 0;
        EXPECT_EQ(answers.titles(), (std::vector<std::string>{"Enter Input Chan 1 Label...",
                                                              "Enter Input Chan 2 Label...",
                                                              "Enter Input Chan 3 Label..."}));
    }
    EXPECT_STREQ(channelLabels[0], "Kick");
    EXPECT_STREQ(channelLabels[1], "SNARE TOP AND BOTTOM 23");
    EXPECT_STREQ(channelLabels[2], "");
    EXPECT_EQ(sessionModified, 1);
    // A plain click leaves the label alone and the click to the view.
    {
        // The answer stays unused: without Ctrl no prompt may open, so no title is recorded.
        PromptAnswers answers({"Never"});
        ClickZoom(*label, 0);
        EXPECT_TRUE(answers.titles().empty());
    }
    for (std::int32_t c = 0; c < 3; ++c) channelLabels[c][0] = '\0';
}

TEST_F(ZoneHandlers, ACtrlLabelWalkEndsAfterTheLastStrip) {
    startWide();
    showZoom();
    zoomMixerView.firstStrip = 62;
    RedrawZoomMixerStrips(0, 0);
    const MixerZone* label = FindZone(ZoomMixerClickZones, 2, 35, kPromptMixerChannelLabel);
    ASSERT_NE(label, nullptr);
    {
        PromptAnswers answers({"Main", "Never"});
        latchedCtrl = 1;
        // The redraw may have moved the first strip, so the slot of channel 65 is worked out from
        // where the view now starts: 3 when it starts at 62. Channel 65 is output 12, counted from
        // 54, and the last strip, so the second answer finds no prompt.
        ClickZoom(*label, zoomMixerView.firstStrip == 62 ? 3 : 65 - zoomMixerView.firstStrip);
        latchedCtrl = 0;
        EXPECT_EQ(answers.titles(), (std::vector<std::string>{"Enter Out Chan 12 Label..."}));
    }
    EXPECT_STREQ(channelLabels[65], "Main");
    channelLabels[65][0] = '\0';
}

// --- a damaged session ---

// A session whose input 1 holds a fader of 999, source 40 and Eq frequency
// 300, opened as a user opens it: the values arrive as the file has them, and
// every handler that starts from them keeps its zone's range.
TEST_F(ZoneMenus, ADamagedSessionsValuesStayInRangeThroughTheHandlers) {
    startWide();
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("zv_zones_damaged_" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path session = folder / "Damaged.edl";
    // A good file is written first and then just three of its words are changed, low byte first,
    // so that the damage is in the values and not in the file's structure.
    ASSERT_EQ(WriteSessionFile(running::programPath(session).c_str(), 1, 0, -1, -1), 0);
    running::Bytes bytes = running::readAll(session);
    struct Damage {
        std::int32_t param, value;
    } damages[] = {{kInParamFader, 999}, {kInParamSource, 40}, {6, 300}};
    for (const Damage& d : damages) {
        const std::size_t at = running::mixerWordAt(bytes, d.param);
        // mixerWordAt gives 0 when it does not find the word; going on would overwrite the start
        // of the file.
        ASSERT_NE(at, 0u);
        for (int i = 0; i < 4; ++i) bytes[at + i] = std::uint8_t(std::uint32_t(d.value) >> (8 * i));
    }
    std::ofstream(session, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    sessionModified = 0;
    // Brings the damaged values back before a check, since each drag or step replaces them with
    // good ones. Answers left in the queue are cleared, or a later dialog would take them. The
    // values must arrive exactly as the file has them, as otherwise the handlers would not be
    // tested with them.
    auto reopen = [&] {
        // The changed session asks to be saved first: not over the damaged file.
        plat::queueDialogPath(session.string());
        if (sessionModified != 0) plat::queueMessageBoxButton(kAnswerNo);
        plat::sendMessage(mainHwnd, plat::kMsgCommand, 40002, 0);  // File > Open Session
        plat::testing::pumpUntilIdle();
        plat::clearDialogAnswers();
        for (const Damage& d : damages) ASSERT_EQ(Value(0, d.param), d.value) << d.param;
    };
    reopen();
    showFull();
    showZoom();
    for (const plat::DialogRequest& r : plat::takeDialogRequests())
        if (r.kind != plat::DialogKind::Open) ADD_FAILURE() << "asked: " << r.title << r.text;

    // The Full mixer's knob stands at the top of its travel; a drag from it is
    // relative to the top, never to the value's own place off the travel.
    const MixerViewState& v = fullMixerView;
    const plat::Point knob = ScreenOf(v, ClientOf(v, 37, 0, 13, 578 - 99));
    EXPECT_EQ(PointerDrag(knob, {knob.x, knob.y - 7}), 1);
    // The knob of a value above the range stands 99 pixels up, at the top. A drag further up gives
    // the maximum, 400, and one 28 pixels down gives the value of pixel 71, counted from the top
    // and not from 999.
    EXPECT_EQ(Value(0, kInParamFader), 400);
    reopen();
    EXPECT_EQ(PointerDrag(knob, {knob.x, knob.y + 28}), 1);
    EXPECT_EQ(Value(0, kInParamFader), PixelToValue(*FindZone(FullMixerClickZones, 0, 106, kStartFaderDrag), 99 - 28));

    // Steps and click steps clamp what they make: from beyond the range the
    // first gives its end, the next steps from there.
    for (std::int32_t i = 0; i < 12; ++i) prefs.waveInIds[i] = i;
    // A result beyond the range becomes the nearest end, and the next click goes on from there.
    // The fader makes 998 of 999, clamped to 400, then 399. The source's 39 becomes 12. The
    // frequency's 299 becomes 243, then 242; a step up from 300 also ends at 243.
    struct Case {
        const char* name;
        std::int32_t param;
        MixerHandler handler;
        bool up;
        std::int32_t clicks, after;
    } cases[] = {{"fader step down", kInParamFader, kStepZoneValue, false, 2, 399},
                 {"fader step up", kInParamFader, kStepZoneValue, true, 1, 400},
                 {"source step down", kInParamSource, kStartReadoutDrag, false, 1, 12},
                 {"frequency step down", 6, kStartReadoutDrag, false, 2, 242},
                 {"frequency step up", 6, kStartReadoutDrag, true, 1, 243}};
    for (const Case& c : cases) {
        reopen();
        const MixerZone* z = FindZone(ZoomMixerClickZones, 0, c.param, c.handler);
        ASSERT_NE(z, nullptr) << c.name;
        // Step arrows split at their travel top; a readout's click steps about its middle.
        const std::int32_t y = c.handler == kStepZoneValue ? z->travelTop + (c.up ? -3 : 3)
                                                           : (c.up ? z->travelTop + 2 : z->travelBottom - 2);
        for (std::int32_t i = 0; i < c.clicks; ++i) ClickZoom(*z, 0, 0, y - (z->top + z->bottom) / 2);
        EXPECT_EQ(Value(0, c.param), c.after) << c.name;
    }

    // The frequency list checks nothing for a value it does not hold; a choice from it is taken.
    reopen();
    const MixerZone* list = FindZone(ZoomMixerClickZones, 0, 6, kShowValueListMenu);
    ASSERT_NE(list, nullptr);
    const MenuSeen seen = open(*list, 0);
    ASSERT_EQ(seen.items.size(), 243u);
    // The list ends at 243, so a value of 300 has no item to check. Choosing item 99 still sets
    // 100, as it would from a good value.
    for (const plat::MenuItemInfo& item : seen.items) EXPECT_FALSE(item.checked()) << item.text;
    choose(*list, 0, seen.items[99].id);
    EXPECT_EQ(Value(0, 6), 100);
    fs::remove_all(folder);
}

// The View menu's Zoom mixer in the start-up layout shows a strip and takes its clicks.
TEST_F(ZoneHandlers, TheZoomMixerFirstShownHoldsAWholeStrip) {
    // A narrower screen, and the window is opened by its menu command without the fixture's Show,
    // so its size is the one that the program's own layout gives it.
    useMachine(FakeMachine{1600, 32, 512000000, 2});
    start();
    plat::sendMessage(mainHwnd, plat::kMsgCommand, 40005, 0);
    plat::testing::pumpUntilIdle();
    ASSERT_TRUE(plat::isWindowVisible(zoomMixerView.hwnd));
    EXPECT_GE(zoomMixerView.stripCount, 1);
    const MixerZone* step = FindZone(ZoomMixerClickZones, 0, 106, kStepZoneValue);
    // Three rows above the split is the upper arrow; the fader goes from its initial 320 to 321,
    // which shows that the strip takes clicks as well as being counted.
    ClickZoom(*step, 0, 0, step->travelTop - 3 - (step->top + step->bottom) / 2);
    EXPECT_EQ(Value(0, 106), 321);
}

}  // namespace
