// Title strips: the main window's own strip with its system buttons, station
// boxes and notices, the strip of every other view with its close, lock and
// Ok buttons, and the clicks on the main strip.
#include <cstdio>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/locks.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "app/skin_drawing.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "mixer/mixer_views.h"
#include "platform/gfx/blit.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/text.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "plugins/fx_modules.h"
#include "sync/control_track.h"
#include "sync/stations.h"
#include "views/list_views.h"
#include "views/multitrack.h"
#include "views/soundfile.h"

// Draws the title strips from skin bitmaps and turns clicks on the main strip into actions.
// PaintMainTitleBar lays down the background, the system buttons, the station boxes and the
// notices, and on the way records the drag zone and the station box zones. HandleMainTitleClick
// tests the last mouse-down point against those zones, so it depends on an earlier paint.
// DrawViewTitleBar draws the strip of the other views and picks the lock or the close bitmap
// through isLockedView.
plat::Rect mainTitleDragZone;

namespace {

// These three are relative to the left edge of the system button bitmap. With a client 1000 wide
// and a bitmap of 195 that edge is at 805, so minimise covers 904 to 934.
constexpr plat::Rect kMinimiseZone{99, 1, 129, 17};
constexpr plat::Rect kMaximiseZone{131, 1, 161, 17};
constexpr plat::Rect kCloseZone{163, 1, 193, 17};
constexpr std::uint32_t kReleaseWaitMs = 1000;

// The whole of a skin bitmap at (x, y).
void put(plat::DcH dc, skin::Named n, std::int32_t x, std::int32_t y) {
    const std::int32_t w = SkinWidth(n);
    const std::int32_t h = SkinHeight(n);
    // A bitmap without a size draws nothing. The source rectangle below names its last column and
    // row, hence w - 1 and h - 1.
    if (w <= 0 || h <= 0) return;
    BlitBitmapRect({0, 0, w - 1, h - 1}, SkinBitmap(n), dc, x, y);
}

// Beg at 0, Tile repeated from its end up to width.
void tiled(plat::DcH dc, skin::Named beg, skin::Named tile, std::int32_t width) {
    put(dc, beg, 0, 0);
    const std::int32_t step = SkinWidth(tile);
    // Without a positive step the loop below would not end.
    if (step <= 0) return;
    // With a start piece of 200, a tile of 50 and a width of 320, tiles go to 200, 250 and 300;
    // the last runs past the width.
    for (std::int32_t x = SkinWidth(beg); x < width; x += step) put(dc, tile, x, 0);
}

std::int32_t clientWidth(plat::WindowH window) {
    plat::Rect r;
    return window != 0 && plat::getClientRect(window, r) ? r.right : 0;
}

// A box of JUX_TitleBar_Main_Net_Mode_View with its text centred on one line.
void modeBox(plat::DcH dc, std::int32_t x, const char* text, plat::Rect* zone) {
    put(dc, skin::JUX_TitleBar_Main_Net_Mode_View, x, 0);
    plat::Rect r{x + 2, 2, x + SkinWidth(skin::JUX_TitleBar_Main_Net_Mode_View),
                 SkinHeight(skin::JUX_TitleBar_Main_Net_Mode_View)};
    // The zone ends at the box's last pixel because HitTestRect counts both edges, so neighbouring
    // boxes share no column.
    if (zone != nullptr) *zone = {x, 0, r.right - 1, r.bottom - 1};
    plat::drawText(dc, text, r, plat::kDtCenter | plat::kDtVCenter | plat::kDtSingleLine | plat::kDtNoPrefix);
}

void drawStationBoxes(plat::DcH dc, std::int32_t width) {
    const bool active = stationsActive != 0;
    const skin::Named net = active ? skin::JUX_TitleBar_Main_Net_On : skin::JUX_TitleBar_Main_Net_Off;
    // Laid out from right to left, starting beside the system buttons. With a width of 1000,
    // buttons of 195 and a net bitmap of 25 the net bitmap goes to 760, and boxes of 120 follow at
    // 640, 520 and 400.
    std::int32_t x = width - SkinWidth(skin::JUX_TitleBar_Main_Sys) - 20 - SkinWidth(net);
    put(dc, net, x, 0);
    const std::int32_t boxWidth = SkinWidth(skin::JUX_TitleBar_Main_Net_Mode_View);
    char texts[3][96] = {};
    int count = 0;
    // The first text lands nearest the net bitmap. A host fills three boxes, a slave or remote
    // two, and a station number of 0 leaves the number out.
    switch (stationMode) {
    case kStationHost:
        std::snprintf(texts[count++], sizeof texts[0], "%s", "Host/Master");
        std::snprintf(texts[count++], sizeof texts[0], "%s", stationComputerName);
        std::snprintf(texts[count++], sizeof texts[0], "%s", stationIpAddress);
        break;
    case kStationSlave: {
        const char* role = videoSlave != 0 ? "V-Slave" : "Slave";
        if (stationNumber != 0) std::snprintf(texts[count++], sizeof texts[0], "%s - %u", role, unsigned(stationNumber));
        else std::snprintf(texts[count++], sizeof texts[0], "%s", role);
        std::snprintf(texts[count++], sizeof texts[0], "%s", stationComputerName);
        break;
    }
    case kStationRemote:
        if (stationNumber != 0) std::snprintf(texts[count++], sizeof texts[0], "Remote - %u", unsigned(stationNumber));
        else std::snprintf(texts[count++], sizeof texts[0], "%s", "Remote");
        std::snprintf(texts[count++], sizeof texts[0], "%s", stationComputerName);
        break;
    default: break;
    }
    char view[96] = {};
    if (slaveCount != 0) {
        if (viewedSlave != 0) std::snprintf(view, sizeof view, "View: Slave - %u", unsigned(viewedSlave));
        else std::snprintf(view, sizeof view, "%s", "View: Local");
    }
    // Cleared first, so a mode with fewer boxes keeps no zone from an earlier one: after a change
    // from host to slave the third would otherwise stay clickable.
    for (plat::Rect& z : stationBoxRects) z = plat::Rect{};
    for (int i = 0; i < count; ++i) {
        x -= boxWidth;
        modeBox(dc, x, texts[i], i < 3 ? &stationBoxRects[i] : nullptr);
    }
    if (view[0] != '\0') {
        x -= boxWidth;
        // The view box gets no zone, so a click on it falls through to the later tests and can
        // drag the window.
        modeBox(dc, x, view, nullptr);
    }
}

// Whether a view's close button shows the lock instead.
bool isLockedView(plat::WindowH window) {
    // A view that is not created has a null window, which would otherwise match a null argument
    // below.
    if (window == 0) return false;
    if ((window == fullMixerView.hwnd && fullMixerView.lock != 0) ||
        (window == zoomMixerView.hwnd && zoomMixerView.lockMode != 0) ||
        (window == wideMixerView.hwnd && wideMixerView.lock != 0))
        return true;
    if (window == recordView.hwnd && recordView.lock != 0) return true;
    if (window == showCtrlView.hwnd && showCtrlSettings.fileLocked != 0) return true;
    // The library window that is the insert source counts as locked by itself; the other one
    // follows the lock both share.
    if (libraryInsertSource >= 1 && libraryInsertSource <= 2 && window == libraryViews.hwnd[libraryInsertSource - 1])
        return true;
    if (window == libraryViews.hwnd[0] || window == libraryViews.hwnd[1]) return libraryWindowsLocked != 0;
    return false;
}

// A title button acts when its release arrives within the wait; holding it longer drops the click.
bool releasedInTime() { return WaitWithMessages(kReleaseWaitMs, plat::kMsgLButtonUp) != 0; }

}  // namespace

// The bitmaps go down before the texts, which are drawn transparently over them. The context's
// text colour and background mode are put back, as the caller goes on using it.
void PaintMainTitleBar(plat::DcH dc) {
    if (titleBarHeight == 0 || dc == 0) return;
    const std::int32_t width = clientWidth(mainHwnd);
    tiled(dc, skin::JUX_TitleBar_Main_Beg, skin::JUX_TitleBar_Main_Tile, width);
    put(dc, skin::JUX_TitleBar_Main_Sys, width - SkinWidth(skin::JUX_TitleBar_Main_Sys), 0);

    const int oldMode = plat::setBkMode(dc, plat::kBkTransparent);
    const plat::Color oldColor = plat::setTextColor(dc, highlightTextColor);
    if (stationMode != 0) drawStationBoxes(dc, width);
    // Drawn at the left end, over the start piece already there.
    if (liveInputMode != 0) put(dc, skin::JUX_TitleBar_Main_Live_Input_Mode, 0, 0);
    if (fxBufferChangeModule != -1) {
        put(dc, skin::JUX_TitleBar_Main_Net_Mode_View, 14, 0);
        plat::Rect r = fxBufferChangeZone;
        plat::drawText(dc, "FX Buff Chng ->", r, plat::kDtCenter | plat::kDtVCenter | plat::kDtSingleLine);
    }
    plat::setTextColor(dc, oldColor);
    plat::setBkMode(dc, oldMode);
    // Everything left of the system buttons. Its right edge also serves HandleMainTitleClick as
    // the offset of the button zones.
    mainTitleDragZone = {0, 0, width - SkinWidth(skin::JUX_TitleBar_Main_Sys), titleBarHeight};
}

// The first matching zone wins. The station boxes and the buffer notice lie in the drag zone's
// strip, so they are tested before it; otherwise a click on them would start a drag.
void HandleMainTitleClick() {
    const std::int32_t dx = mainTitleDragZone.right;
    const plat::BitmapH sys = SkinBitmap(skin::JUX_TitleBar_Main_Sys);
    if (HitTestRect(kMinimiseZone, dx, 0) != 0) {
        if (releasedInTime()) {
            AnimateButtonPress(kMinimiseZone, sys, mainDc, dx, 0);
            plat::showWindow(mainHwnd, plat::kShowMinNoActive);
        }
    } else if (HitTestRect(kMaximiseZone, dx, 0) != 0) {
        if (releasedInTime()) {
            AnimateButtonPress(kMaximiseZone, sys, mainDc, dx, 0);
            // The same button restores a maximised window and maximises any other.
            plat::showWindow(mainHwnd, plat::isZoomed(mainHwnd) ? plat::kShowRestore : plat::kShowMaximized);
        }
    } else if (HitTestRect(kCloseZone, dx, 0) != 0) {
        // Ignored while the engine runs. The close message is posted, so this click handler has
        // returned before the window handles it.
        if (engineRunning.load() == 0 && releasedInTime()) {
            AnimateButtonPress(kCloseZone, sys, mainDc, dx, 0);
            plat::postMessage(mainHwnd, plat::kMsgClose, 0, 0);
        }
    } else if (stationMode != 0 && (HitTestRect(stationBoxRects[0], 0, 0) != 0 ||
                                    HitTestRect(stationBoxRects[1], 0, 0) != 0 ||
                                    HitTestRect(stationBoxRects[2], 0, 0) != 0)) {
        // On a slave a click on a box opens no menu, and it does not start a drag either, since
        // this branch has taken it.
        if (stationMode == kStationHost) ShowConnectedStationsMenu();
        else if (stationMode == kStationRemote) ShowRemoteRefreshMenu();
    } else if (fxBufferChangeModule != -1 && HitTestRect(fxBufferChangeZone, 0, 0) != 0) {
        ShowFxBufferChangeNotice();
    } else if (HitTestRect(mainTitleDragZone, 0, 0) != 0 && !plat::isZoomed(mainHwnd)) {
        StartWindowDrag(mainHwnd);
    }
}

void DrawViewTitleBar(plat::WindowH window, plat::DcH dc, std::int32_t withCloseButton, std::int32_t withOkButton) {
    if (titleBarHeight == 0 || dc == 0) return;
    // Held until the function returns, so the background and the buttons are drawn under one lock.
    ViewDcLock hold(dc);
    const std::int32_t width = clientWidth(window);
    tiled(dc, skin::JUX_TitleBar_Beg, skin::JUX_TitleBar_Tile, width);
    const std::int32_t closeWidth = SkinWidth(skin::JUX_TitleBar_Close);
    // The Ok button keeps its place left of the close button's width even when no close button is
    // drawn.
    if (withOkButton != 0) put(dc, skin::JUX_TitleBar_Ok, width - SkinWidth(skin::JUX_TitleBar_Ok) - closeWidth, 0);
    if (withCloseButton != 0) {
        if (isLockedView(window)) {
            const std::int32_t x = width - SkinWidth(skin::JUX_TitleBar_Lock);
            put(dc, skin::JUX_TitleBar_Lock, x, 0);
            // Lock mode 2 of the zoom mixer is told apart from its other lock modes by red lines
            // on the lock.
            if (window == zoomMixerView.hwnd && zoomMixerView.lockMode == 2)
                DrawRedSideLines(dc, {x + 1, 0, width - 1, SkinHeight(skin::JUX_TitleBar_Lock) - 1}, 0, 0);
        } else {
            put(dc, skin::JUX_TitleBar_Close, width - closeWidth, 0);
        }
    }
}
