// A remote station's Full and Zoom mixers on a real X server, their meters
// fed by the host's level messages: each meter's bar is lit to its received
// height in the view that shows it. The screen goes to ZV_SCREENSHOT_DIR, or
// to a temporary folder, as a PNG file for review.
#include "tests/app/app_fixture.h"

#include <cstring>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "engine/meters.h"
#include "mixer/meter_painters.h"
#include "mixer/mixer_params.h"
#include "mixer/mixer_views.h"
#include "platform/base/time.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "sync/station_link_state.h"
#include "sync/stations.h"
#include "tests/support/screen_shot.h"
#include "tests/support/xvfb.h"

namespace {

using XvfbRemoteMeters = AppTest;

// Appends one 32-bit word low byte first, whatever the machine's own byte order, and moves the
// frame's length on by four, so successive calls lay words end to end. Shifting the unsigned copy
// keeps negative values well defined. 300 (0x12C) goes in as 2C 01 00 00.
void putWord(NetFrame& frame, std::int32_t v) {
    for (int i = 0; i < 4; ++i) frame.payload[frame.length++] = std::uint8_t(std::uint32_t(v) >> (8 * i));
}

// The heights expected on screen, one entry per side of the meter: the test compares full with the
// Full mixer's bars and steps with the Zoom mixer's.
struct Levels {
    std::int32_t channel, full[2], steps[2], clip[2];
};

// Hands a level message straight to the frame handler, as if the host had sent it. The payload is
// eight words, 32 bytes: channel, the full pair, the steps pair, the clip pair and a closing zero.
// The order must match what the receiver reads.
void arrive(const Levels& l) {
    NetFrame frame{};
    frame.id = MsgChannelMeterLevels;
    for (std::int32_t w : {l.channel, l.full[0], l.full[1], l.steps[0], l.steps[1], l.clip[0], l.clip[1], 0})
        putWord(frame, w);
    ASSERT_EQ(RunStationFrame(0, frame), 0);
}

constexpr std::uint32_t kLit = 0x3CE650;  // the meter's lit green as the X server holds it

TEST_F(XvfbRemoteMeters, TheHostsLevelsLightTheFullAndZoomMixersMeters) {
    ZV_NEEDS_PROGRAM(xvfb::toolsPresent(), "Xvfb or xwd");
    xvfb::Server server;
    ASSERT_TRUE(screenshot::showOnXvfb(server)) << "Xvfb or the display did not start";
    start();
    plat::pumpUntilIdle();
    ASSERT_NE(fullMixerView.hwnd, 0u);
    ASSERT_NE(zoomMixerView.hwnd, 0u);
    plat::sendMessage(mainHwnd, plat::kMsgCommand, 40004, 0);
    plat::sendMessage(mainHwnd, plat::kMsgCommand, 40005, 0);
    plat::pumpUntilIdle();
    // Side by side, so the screen shows both.
    plat::Rect full{}, zoom{};
    plat::getWindowRect(fullMixerView.hwnd, full);
    plat::getWindowRect(zoomMixerView.hwnd, zoom);
    // The window's width beyond its strips stays the same when it is resized, so it is measured
    // first and added back to the width of the strips wanted.
    const std::int32_t fullFrame = full.width() - fullMixerView.stripCount * fullMixerStripWidth;
    const std::int32_t zoomFrame = zoom.width() - zoomMixerView.stripCount * zoomMixerStripWidth;
    plat::moveWindow(fullMixerView.hwnd, 0, 0, fullFrame + 10 * fullMixerStripWidth, full.height(), true);
    plat::moveWindow(zoomMixerView.hwnd, 560, 0, zoomFrame + 6 * zoomMixerStripWidth, std::min(zoom.height(), 1000), true);
    // As at the end of a user's sizing: the strips are rebuilt for the new widths.
    for (plat::WindowH w : {fullMixerView.hwnd, zoomMixerView.hwnd}) plat::sendMessage(w, plat::kMsgExitSizeMove, 0, 0);
    // Waits at least five seconds in all, 500 rounds of 10 ms, for enough strips and for both
    // rebuild counters to reach zero. Running out of rounds does not fail here; the strip count is
    // asserted after the loop.
    for (std::int32_t i = 0; i < 500; ++i) {
        plat::pumpUntilIdle();
        if (fullMixerView.stripCount >= 8 && zoomMixerView.stripCount >= 6 && fullMixerRebuilding.load() == 0 &&
            zoomMixerRebuilding.load() == 0)
            break;
        plat::sleepMs(10);
    }
    ASSERT_GE(fullMixerView.stripCount, 8);

    const std::int32_t savedMode = stationMode.load(), savedHold = meterPeakHoldMode;
    stationMode = kStationRemote;
    meterPeakHoldMode = 2;
    std::vector<Levels> levels;
    // Each channel gets its own heights, so a bar drawn for the wrong channel shows up. Channel 0
    // has 10 and 30, channel 7 has 80 and 205; channel 2's second side stands one step higher, 81
    // against 80, and channel 5 carries a clip on its first side.
    for (std::int32_t c = 0; c < 8; ++c)
        levels.push_back({c, {10 + 10 * c, 10 + 10 * c}, {30 + 25 * c, c == 2 ? 31 + 25 * c : 30 + 25 * c}, {c == 5, 0}});
    for (const Levels& l : levels) arrive(l);
    plat::pumpUntilIdle();

    const std::string folder = screenshot::folder("zv_remote_meters_");
    plat::getWindowRect(fullMixerView.hwnd, full);
    plat::getWindowRect(zoomMixerView.hwnd, zoom);
    const plat::Rect both{std::max(std::min(full.left, zoom.left), 0), std::max(std::min(full.top, zoom.top), 0),
                          std::min(std::max(full.right, zoom.right), 1280), std::min(std::max(full.bottom, zoom.bottom), 1024)};
    const std::optional<xvfb::Image> root = screenshot::take(server.display(), both, folder, "remote_mixers.png");
    ASSERT_TRUE(root) << "the mixers never reached the X screen";
    std::int32_t checked = 0;
    for (std::int32_t view : {kMeterViewFull, kMeterViewZoom}) {
        const plat::WindowH window = view == kMeterViewFull ? fullMixerView.hwnd : zoomMixerView.hwnd;
        for (const Levels& l : levels) {
            plat::DcH dc = 0;
            std::int32_t x = 0, bottom = 0;
            // A channel scrolled out of the view has no meter to look at and is skipped; the count
            // after the loops makes sure that no more than the expected ones were.
            if (!LocateMeterInView(view, l.channel, &dc, &x, &bottom)) continue;
            const MeterColumnGeometry& g = MeterGeometry(view, channelKinds[l.channel]);
            const std::int32_t* heights = view == kMeterViewFull ? l.full : l.steps;
            for (std::int32_t s = 0; s < 2; ++s) {
                SCOPED_TRACE(std::to_string(view) + " channel " + std::to_string(l.channel) + " side " + std::to_string(s));
                // Rows grow downwards, so the bar's top is at bottom minus its height, which
                // cannot exceed the column's. With a height of 80 the lit probe is at bottom - 77,
                // inside the bar, and the dark one at bottom - 83, above it. The three-pixel
                // margin keeps both off the edge itself.
                const std::int32_t step = std::min(heights[s], g.height);
                plat::Point lit{x + g.left[s], bottom - step + 3};
                plat::Point dark{x + g.left[s], bottom - step - 3};
                plat::clientToScreen(window, lit);
                plat::clientToScreen(window, dark);
                if (lit.x >= root->width || lit.y >= root->height) continue;
                EXPECT_EQ(root->at(lit.x, lit.y) & 0xFFFFFF, kLit);
                EXPECT_NE(root->at(dark.x, dark.y) & 0xFFFFFF, kLit);
                ++checked;
            }
        }
    }
    // Two sides for eight Full mixer strips and six Zoom mixer strips make 28 probes. Without this
    // count, skipped meters would let the loops pass without looking at anything.
    EXPECT_EQ(checked, 2 * (8 + 6)) << "the Full mixer shows all eight meters, the Zoom mixer its six strips";
    plat::DcH dc = 0;
    std::int32_t x = 0, bottom = 0;
    EXPECT_FALSE(LocateMeterInView(kMeterViewZoom, 7, &dc, &x, &bottom)) << "scrolled out of the Zoom mixer";
    EXPECT_TRUE(LocateMeterInView(kMeterViewFull, 7, &dc, &x, &bottom));
    stationMode = savedMode;
    meterPeakHoldMode = savedHold;
    ShutdownApplication();
    plat::stopDisplay();
}

}  // namespace
