// The Full, Zoom and Exploded mixers on a real X server, driven by the X
// server's own pointer and keys (xdotool): a session opened with File > Open
// Session and a typed path redraws the shown mixers with its values, and a
// double click on a Full mixer section pops the Exploded mixer with the strip
// the Zoom mixer shows. The screens go to ZV_SCREENSHOT_DIR, or to a
// temporary folder, as PNG files for review.
#include "tests/app/app_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/interface_kit.h"
#include "mixer/mixer_params.h"
#include "mixer/mixer_views.h"
#include "platform/base/time.h"
#include "platform/display/compose.h"
#include "platform/ui/menu_track.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "platform/ui/timers.h"
#include "platform/ui/window.h"
#include "session/session_file.h"
#include "views/multitrack.h"
#include "tests/app/running_program.h"
#include "tests/support/screen_shot.h"
#include "tests/support/xvfb.h"

namespace {

namespace fs = std::filesystem;
using XvfbMixers = AppTest;

constexpr std::uint32_t kMenuFullMixer = 40004, kMenuZoomMixer = 40005, kMenuCloseSession = 40023;

void xdotool(const std::vector<std::string>& args) { EXPECT_EQ(xvfb::xdotool(args), 0) << args[0]; }

void clickAt(plat::Point p, const char* clicks = "1") {
    xdotool({"mousemove", "--sync", std::to_string(p.x), std::to_string(p.y), "click", "--repeat", clicks, "1"});
}

plat::Point centre(const plat::Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// Pumps the program until the test is satisfied, at most about ten seconds.
bool pumpUntil(const std::function<bool()>& done) {
    for (std::int32_t i = 0; i < 1000; ++i) {
        plat::pumpUntilIdle();
        if (done()) return true;
        plat::sleepMs(10);
    }
    return false;
}

bool mixersBuilt() {
    return fullMixerRebuilding.load() == 0 && zoomMixerRebuilding.load() == 0 && fullMixerView.rebuildPending == 0 &&
           zoomMixerView.rebuildPending == 0;
}

// The choice of the open File menu is its first item, Open Session, clicked by the X server.
void clickFirstItem(void*) {
    const std::vector<plat::OpenMenuLevel> levels = plat::openMenuLevels();
    if (levels.empty() || levels[0].items.empty()) return;
    plat::setMenuOpenedHook(nullptr, nullptr);
    clickAt(centre(levels[0].items[0]));
}

// The Open dialog gets the session's Linux path typed, then Enter.
const std::string* typedPath = nullptr;
plat::WindowH openDialog = 0;
void typePath(plat::WindowH dialog, plat::DialogKind kind, void*) {
    if (kind != plat::DialogKind::Open || typedPath == nullptr) return;
    openDialog = dialog;
    xdotool({"type", "--delay", "5", *typedPath});
    xdotool({"key", "Return"});
    typedPath = nullptr;
}

// Keys or clicks the X server lost would leave a menu or the dialog waiting
// for ever: after a while the test gives up on them instead.
void giveUp(plat::WindowH, std::uint32_t, std::uintptr_t id, std::uint32_t) {
    plat::killTimer(0, id);
    if (!plat::openMenuLevels().empty()) plat::endMenu();
    if (openDialog != 0 && plat::isWindow(openDialog)) plat::postMessage(openDialog, plat::kMsgCommand, 2, 0);
}

TEST_F(XvfbMixers, ASessionOpenedByMouseRedrawsTheMixersAndTheExplodedMixerShowsItsStrip) {
    ZV_NEEDS_PROGRAM(xvfb::toolsPresent() && xvfb::onPath("xdotool"), "Xvfb, xwd and xdotool");
    xvfb::Server server;
    ASSERT_TRUE(screenshot::showOnXvfb(server)) << "Xvfb or the display did not start";
    while (!plat::cursorVisible()) plat::showCursor(true);
    const fs::path folder = fs::temp_directory_path() / ("zv_xvfb_mixers_" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path session = folder / "Set Values.edl";
    start();
    plat::pumpUntilIdle();
    plat::sendMessage(mainHwnd, plat::kMsgCommand, kMenuFullMixer, 0);
    plat::sendMessage(mainHwnd, plat::kMsgCommand, kMenuZoomMixer, 0);
    // Below the main window's menu bar, side by side.
    plat::Rect full{}, zoom{};
    plat::getWindowRect(fullMixerView.hwnd, full);
    plat::getWindowRect(zoomMixerView.hwnd, zoom);
    const std::int32_t fullFrame = full.width() - fullMixerView.stripCount * fullMixerStripWidth;
    const std::int32_t zoomFrame = zoom.width() - zoomMixerView.stripCount * zoomMixerStripWidth;
    plat::moveWindow(fullMixerView.hwnd, 0, 120, fullFrame + 10 * fullMixerStripWidth, 880, true);
    plat::moveWindow(zoomMixerView.hwnd, 560, 120, zoomFrame + 6 * zoomMixerStripWidth, 880, true);
    for (plat::WindowH w : {fullMixerView.hwnd, zoomMixerView.hwnd}) plat::sendMessage(w, plat::kMsgExitSizeMove, 0, 0);
    ASSERT_TRUE(pumpUntil([] { return fullMixerView.stripCount >= 10 && zoomMixerView.stripCount >= 6 && mixersBuilt(); }));
    plat::getWindowRect(fullMixerView.hwnd, full);
    plat::getWindowRect(zoomMixerView.hwnd, zoom);

    // The session: input 1's fader at +20 dB, input 2 muted, input 3 panned hard left.
    struct Value {
        std::int32_t channel, param, value;
    } values[] = {{0, kInParamFader, 400}, {1, kInParamMute, 1}, {2, kInParamPan, 0}};
    for (const Value& v : values) mixerParams[v.channel][v.param] = mixerStaticParams[v.channel][v.param] = v.value;
    ASSERT_EQ(WriteSessionFile(running::programPath(session).c_str(), 1, 0, -1, -1), 0);
    sessionModified = 0;
    plat::queueMessageBoxButton(kAnswerYes);
    plat::sendMessage(mainHwnd, plat::kMsgCommand, kMenuCloseSession, 0);
    ASSERT_TRUE(pumpUntil(mixersBuilt));
    for (const Value& v : values) ASSERT_NE(mixerParams[v.channel][v.param], v.value);
    const std::string shots = screenshot::folder("zv_mixer_screens_");
    const plat::Rect both{0, 120, zoom.right, std::min(full.bottom, 1024)};
    const std::optional<xvfb::Image> closed = screenshot::take(server.display(), both, shots, "mixers_closed.png");
    ASSERT_TRUE(closed) << "the closed session's mixers never reached the X screen";

    // File > Open Session by the X server's pointer, the path typed into the dialog.
    const std::string path = session.string();
    typedPath = &path;
    plat::setInteractiveDialogs(true);
    plat::setDialogShownHook(typePath, nullptr);
    plat::setMenuOpenedHook(clickFirstItem, nullptr);
    const std::uintptr_t watchdog = plat::setTimer(0, 0, 20000, giveUp);
    clickAt(centre(plat::menuBarItemRect(mainHwnd, 1)));
    const bool opened = pumpUntil([] { return mixerParams[0][kInParamFader] == 400 && mixersBuilt(); });
    plat::killTimer(0, watchdog);
    plat::setMenuOpenedHook(nullptr, nullptr);
    plat::setDialogShownHook(nullptr, nullptr);
    plat::setInteractiveDialogs(false);
    openDialog = 0;
    ASSERT_TRUE(opened) << "the session was not opened by the pointer and keys";
    for (const Value& v : values) EXPECT_EQ(mixerParams[v.channel][v.param], v.value);
    const std::optional<xvfb::Image> loaded = screenshot::take(server.display(), both, shots, "mixers_opened.png");
    ASSERT_TRUE(loaded) << "the opened session's mixers never reached the X screen";

    // What the screen shows is what a whole new build of the views draws.
    RedrawAllMixerStrips(1);
    ASSERT_TRUE(pumpUntil(mixersBuilt));
    plat::presentIfChanged();
    const std::shared_ptr<plat::Surface> rebuilt = plat::composeScreen();
    for (const plat::Rect& r : {full, zoom}) {
        std::int32_t stale = 0;
        for (std::int32_t y = std::max(r.top, 0); y < std::min(r.bottom, 1024); ++y)
            for (std::int32_t x = std::max(r.left, 0); x < r.right; ++x) stale += loaded->at(x, y) != rebuilt->row(y)[x];
        EXPECT_EQ(stale, 0) << "points of a mixer not redrawn by the open, at " << r.left;
    }
    // The Full mixer's knob of input 1 (19 x 23 from column 6) moved from row 491 up to row 470 of its strip.
    const plat::Point strip = [] {
        plat::Point p{fullMixerView.stripOriginX, fullMixerView.stripOriginY - fullMixerView.scrollY};
        plat::clientToScreen(fullMixerView.hwnd, p);
        return p;
    }();
    std::int32_t knobMismatch = 0;
    for (std::int32_t y = 0; y < 23; ++y)
        for (std::int32_t x = 6; x < 25; ++x)
            knobMismatch += loaded->at(strip.x + x, strip.y + 470 + y) != closed->at(strip.x + x, strip.y + 491 + y);
    EXPECT_EQ(knobMismatch, 0);
    EXPECT_GT(xvfb::differingPixels(*closed, *loaded, {strip.x + 6, strip.y + 470, strip.x + 25, strip.y + 514}), 0);
    EXPECT_GT(xvfb::differingPixels(*closed, *loaded, {strip.x + 37 + 5, strip.y + 434, strip.x + 37 + 33, strip.y + 450}), 0)
        << "input 2's mute";

    // A double click on input 1's first section pops the Exploded mixer over the Full mixer.
    plat::Point section{fullMixerView.stripOriginX + 18, fullMixerView.stripOriginY + 12 - fullMixerView.scrollY};
    plat::clientToScreen(fullMixerView.hwnd, section);
    clickAt(section, "2");
    ASSERT_TRUE(pumpUntil([] { return plat::isWindowVisible(explodedMixerView.hwnd) != 0; }))
        << "a double click on the section popped nothing";
    plat::pumpUntilIdle();
    plat::Rect exploded{};
    plat::getWindowRect(explodedMixerView.hwnd, exploded);
    const std::optional<xvfb::Image> popped = screenshot::take(server.display(), exploded, shots, "exploded_mixer.png");
    ASSERT_TRUE(popped) << "the Exploded mixer never reached the X screen";
    EXPECT_EQ(explodedMixerView.channel, 0);
    // Its strip is the Zoom mixer's strip of input 1, row for row, wherever the screen shows both
    // (inside the hot-strip frame's columns and below the MultiTrack the open brought forward).
    auto stripTop = [](const MixerViewState& v) {
        plat::Point p{v.stripOriginX, v.stripOriginY};
        plat::clientToScreen(v.hwnd, p);
        return p;
    };
    const MixerViewState& z = zoomMixerView;
    const MixerViewState& e = explodedMixerView;
    const plat::Point zTop = stripTop(z), eTop = stripTop(e);
    plat::Rect mt{}, zClient{}, eClient{};
    plat::getWindowRect(mtView.hwnd, mt);
    plat::getClientRect(z.hwnd, zClient);
    plat::getClientRect(e.hwnd, eClient);
    const std::int32_t zBottom = zTop.y - z.stripOriginY + zClient.bottom, eBottom = eTop.y - e.stripOriginY + eClient.bottom;
    std::int32_t rows = 0, mismatched = 0;
    for (std::int32_t y = std::max(zTop.y, mt.bottom); y < std::min(zBottom, 1024); ++y) {
        const std::int32_t ey = y - zTop.y + z.scrollY - e.scrollY + eTop.y;
        if (ey < std::max(eTop.y, mt.bottom) || ey >= std::min(eBottom, 1024)) continue;
        ++rows;
        for (std::int32_t x = 2; x < zoomMixerStripWidth - 2; ++x) mismatched += popped->at(zTop.x + x, y) != popped->at(eTop.x + x, ey);
    }
    EXPECT_GT(rows, 200);
    EXPECT_EQ(mismatched, 0) << "of " << rows << " rows";

    ShutdownApplication();
    plat::stopDisplay();
    fs::remove_all(folder);
}

}  // namespace
