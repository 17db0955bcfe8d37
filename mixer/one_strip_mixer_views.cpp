// The Exploded and Wide mixers: one strip each. The Exploded mixer shows one
// channel in the Zoom layout beside the view it was popped over and hosts the
// custom taper edit; the Wide mixer is a window whose strip area stays empty,
// since no strip is ever handed to it in this system.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/input_state.h"
#include "app/fkey_layouts.h"
#include "app/interface_kit.h"
#include "app/locks.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/popup_painting.h"
#include "app/preferences.h"
#include "app/program_resources.h"
#include "app/startup.h"
#include "app/view_management.h"
#include "app/worker_threads.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "mixer/channel_memory.h"
#include "mixer/ctrl_surfaces.h"
#include "mixer/mixer_params.h"
#include "mixer/mixer_view_frame.h"
#include "mixer/strip_mixer_views.h"
#include "mixer/threshold_lines.h"
#include "platform/base/thread.h"
#include "platform/gfx/gfx.h"
#include "platform/ui/cursor.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/key_state.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "sync/stations.h"
#include "views/multitrack.h"

namespace {

// Runs the Exploded and Wide mixer windows, which share the helpers for layout, title, name bar,
// keys and ending drags. For the Exploded mixer, BuildExplodedMixerStrip draws the whole strip
// into the back buffer, and CopyStrip or the paint handler then copies the part starting at
// scrollY to the window, so scrolling needs no redrawing of controls. Holding the right button
// hands scrolling to the hover thread through the hold words, with mixerViewLock guarding both
// them and the buffer. The window has to be created first, because its DCs carry the buffer and
// the drawing.
constexpr std::uint32_t kHoldWaitMs = 200;

bool Visible(const MixerViewState& v) { return v.hwnd != 0 && plat::isWindowVisible(v.hwnd); }

// Client rectangles start at 0,0, so the bottom edge is the height; without a window the result is
// 0.
std::int32_t ClientBottom(const MixerViewState& v) {
    plat::Rect r{};
    if (v.hwnd != 0) plat::getClientRect(v.hwnd, r);
    return r.bottom;
}
std::int32_t ClientRight(const MixerViewState& v) {
    plat::Rect r{};
    if (v.hwnd != 0) plat::getClientRect(v.hwnd, r);
    return r.right;
}

// The input background's height stands for each kind of strip, so the scroll range does not change
// with the channel shown.
std::int32_t ExplodedStripHeight() { return StripBackground(1, 0).height; }

// The 16-bit halves are signed: during a captured drag the mouse can be left of or above the
// window, and 0xFFFF must become -1, not 65535.
void StoreMouse(plat::LParam lParam) {
    mouseX = static_cast<std::int16_t>(lParam & 0xFFFF);
    mouseY = static_cast<std::int16_t>((lParam >> 16) & 0xFFFF);
}

// The close box is right-aligned and the title zone takes the rest: a client 200 wide with a close
// bitmap of 20 gives a close box from 180 to 200 and a title from 0 to 180. Run it again after a
// size or skin change, since hit tests read these rectangles.
void LayoutOneStrip(MixerViewState& v) {
    plat::Rect client{};
    if (v.hwnd != 0) plat::getClientRect(v.hwnd, client);
    v.clientRect = client;
    const std::int32_t closeWidth = SkinWidth(skin::JUX_TitleBar_Close);
    v.closeRect = {client.right - closeWidth, 0, client.right, titleBarHeight};
    v.titleBarRect = {0, 0, client.right - closeWidth, titleBarHeight};
}

void DrawOneStripTitle(const MixerViewState& v, const char* caption, std::int32_t redrawBar) {
    if (!Visible(v) || v.windowDc == 0) return;
    if (redrawBar != 0) DrawViewTitleBar(v.hwnd, v.windowDc, 1, 0);
    // The text rectangle ends at the close box, so a long caption is shortened with an ellipsis
    // instead of running under the button.
    plat::Rect r{kit::kTitleTextInset, 0, v.closeRect.left, titleBarHeight};
    const plat::Color old =
        plat::setTextColor(v.windowDc, focusedView == v.hwnd ? activeTitleTextColor : titleTextColor);
    plat::drawText(v.windowDc, caption, r,
                   plat::kDtSingleLine | plat::kDtVCenter | plat::kDtPathEllipsis | plat::kDtNoPrefix);
    // The window DC is kept between paints, so a colour left in it would carry over into the
    // channel name and later text.
    plat::setTextColor(v.windowDc, old);
}

void TileNameBar(const MixerViewState& v) {
    if (v.windowDc == 0) return;
    const BitmapDescription& info = skinBitmaps.mixerClientYInfo[1];
    const plat::BitmapH bar = skinBitmaps.mixerClientY[1];
    // A width of 0 would keep the loop below from ever advancing, hence the check before it.
    if (bar == 0 || info.width <= 0 || v.clientDc == 0) return;
    const plat::GdiObjectH old = plat::selectObject(v.clientDc, bar);
    // With an origin of 10, a bar 50 wide and a client 130 wide, tiles land at 10, 60 and 110; the
    // last one overhangs and is clipped by the window.
    for (std::int32_t x = v.stripOriginX; x < ClientRight(v); x += info.width)
        BlitLocked(v.windowDc, x, titleBarHeight, info.width, info.height, v.clientDc, 0, 0, plat::kSrcCopy);
    plat::selectObject(v.clientDc, old);
}

// Writes the strip's number and its label into the name bar. Without labelFontLine both go out as
// one two-line text in the current font; with it, the label gets its own line in labelFont. A
// position without a channel draws nothing.
void ChannelName(const MixerViewState& v, std::int32_t position, std::int32_t width, bool labelFontLine) {
    if (v.windowDc == 0) return;
    const std::int32_t c = ChannelAtStrip(position);
    if (c < 0) return;
    char name[64];
    // Channels run inputs, returns, outputs, and each group is numbered from 1: if
    // mixerFirstReturn were 48, channel 50 would read "Rtn 03".
    if (c < mixerFirstReturn) std::snprintf(name, sizeof name, "Input %02d", c + 1);
    else if (c < mixerFirstOutput) std::snprintf(name, sizeof name, "Rtn %02d", c - mixerFirstReturn + 1);
    else std::snprintf(name, sizeof name, "Out %02d", c - mixerFirstOutput + 1);
    plat::Rect r{v.stripOriginX, titleBarHeight + 2, v.stripOriginX + width, v.stripOriginY};
    if (!labelFontLine) {
        char text[96];
        std::snprintf(text, sizeof text, "%s\n%s", name, channelLabels[c]);
        plat::drawText(v.windowDc, text, r, plat::kDtCenter | plat::kDtWordBreak | plat::kDtNoPrefix);
        return;
    }
    plat::drawText(v.windowDc, name, r, plat::kDtCenter | plat::kDtWordBreak | plat::kDtNoPrefix);
    plat::Rect lr{v.stripOriginX + 2, titleBarHeight + 20, v.stripOriginX + width - 2, v.stripOriginY};
    const plat::GdiObjectH old = plat::selectObject(v.windowDc, labelFont);
    // Labels that reach the limit are left-aligned so that their beginning stays readable when the
    // strip is too narrow for them.
    const bool centred = static_cast<std::int32_t>(std::strlen(channelLabels[c])) < mixerLabelCenterLimit;
    plat::drawText(v.windowDc, channelLabels[c], lr,
                   (centred ? plat::kDtCenter : plat::kDtLeft) | plat::kDtSingleLine | plat::kDtNoPrefix);
    // A failed selection returns 0; uiFont is then put back, as the DC is expected to hold it
    // between calls.
    plat::selectObject(v.windowDc, old != 0 ? old : uiFont);
}

// Copies the visible window of the buffer: row scrollY of the strip lands at stripOriginY. The
// lock keeps a rebuild from changing the buffer halfway through the copy.
void CopyStrip(const MixerViewState& v, const MixerBackBuffer& back) {
    if (v.windowDc == 0 || v.backDc == 0 || back.bitmap == 0) return;
    std::lock_guard<plat::Lock> hold(mixerViewLock);
    BlitLocked(v.windowDc, v.stripOriginX, v.stripOriginY, back.info.width, ClientBottom(v) - v.stripOriginY, v.backDc,
               0, v.scrollY, plat::kSrcCopy);
}

// Brings scrollY back into range after the strip height or the window changed. For a height of 900
// with 500 visible, a scrollY of 600 becomes 400. If 1000 are visible, the subtraction gives -100,
// which is why the check against 0 comes last.
void ClampOneStripScroll(MixerViewState& v, std::int32_t height) {
    const std::int32_t visible = ClientBottom(v) - v.stripOriginY;
    if (v.scrollY < 0 || v.scrollY > height) v.scrollY = v.scrollY < 0 ? 0 : height;
    if (height < visible + v.scrollY) v.scrollY = height - visible;
    if (v.scrollY < 0) v.scrollY = 0;
}

// Moves by delta within 0 and the last full page: with a height of 900, 500 visible and scrollY
// 350, a delta of 200 stops at 400. The sum is made in 64 bits so that a large delta cannot
// overflow before it is clamped. Nothing is copied when the position stays the same.
void ScrollOneStrip(MixerViewState& v, const MixerBackBuffer& back, std::int32_t delta, std::int32_t height) {
    std::int64_t y = std::int64_t(v.scrollY) + delta;
    const std::int64_t limit = std::max<std::int64_t>(0, height - (ClientBottom(v) - v.stripOriginY));
    y = std::clamp<std::int64_t>(y, 0, limit);
    if (y == v.scrollY) return;
    v.scrollY = static_cast<std::int32_t>(y);
    CopyStrip(v, back);
}

// A right click during a left-button drag cancels the drag and sets the dragged control to its
// default. The result tells the caller that the click is used up, so it must not also open a menu
// or hide the view.
bool SnapRunningDrag() {
    if (dragMode != 0) {
        // The mode is saved because dragMode is cleared first, which stops further mouse moves
        // from reaching RunZoneMove; the saved value then picks the XY pad's snap or the ordinary
        // one.
        const std::int32_t mode = dragMode;
        dragMode = 0;
        plat::releaseCapture();
        if (mode == 2) SnapXyPanToDefault(0);
        else SnapZoneToDefault();
        return true;
    }
    if (readoutDragMode.load() != 0) {
        // The readout drag is polled on the hover thread, so that thread is asked to pause before
        // the drag is ended and the value replaced.
        workerThreads[kUiHoverThread].suspendRequest = 1;
        EndReadoutDrag();
        SnapZoneToDefault();
        return true;
    }
    return false;
}

// Ends whatever the left button started and, unlike SnapRunningDrag, keeps the value reached. Each
// kind has its own check, so a button release without a drag does nothing here.
void EndDrags() {
    if (dragMode != 0) {
        dragMode = 0;
        plat::releaseCapture();
        plat::setCursor(plat::loadCursor(plat::kCursorArrow));
    }
    if (readoutDragMode.load() != 0) EndReadoutDrag();
    if (selectionDragActive != 0) EndMixerSelectionDrag();
}

// Right-click play is off when the preference forbids it or live input mode is on.
// netTransportOwner is cleared before the transport call, as on the keyboard paths below.
void TogglePlayByRightClick() {
    if (prefs.noRightMouseEngineToggle != 0 || liveInputMode.load() != 0) return;
    netTransportOwner = 0;
    TogglePlay(0);
}

// The keys both one-strip views share with the Full mixer.
bool CommonKey(plat::WParam key) {
    const bool shift = IsKeyDown(plat::kVkShift) != 0;
    const bool ctrl = IsKeyDown(plat::kVkControl) != 0;
    switch (key) {
    case plat::kVkReturn:
        // The key counts as handled even when the preference turns it off, so the view's own key
        // switch never sees it.
        if (prefs.noSpaceBarEngineToggle != 0) return true;
        if (recordMeterCount > 0) ToggleRecord(1);
        else {
            netTransportOwner = 0;
            TogglePlayWithPreload(1);
        }
        return true;
    case plat::kVkSpace:
        if (prefs.noSpaceBarEngineToggle != 0) return true;
        if (recordMeterCount > 0) ToggleRecordPause(1);
        else {
            netTransportOwner = 0;
            TogglePlay(1);
        }
        return true;
    case 'A':
        // Ctrl+A is taken but does nothing; plain A toggles automation write and Shift+A toggles
        // automation disable.
        if (!ctrl) shift ? ToggleAutomationDisable() : ToggleAutomationWrite();
        return true;
    case 'L': ToggleLiveInputMode(); return true;
    case 'O': ToggleAutomationOffset(ctrl ? 1 : 0); return true;
    default:
        if (key > plat::kVkNumpad0 && key <= plat::kVkNumpad9) {
            const std::int32_t n = static_cast<std::int32_t>(key - plat::kVkNumpad0);
            // Ctrl halves the scale per key, from 8388608 on key 1 to 2097152 on key 3 and 32768
            // on key 9. Without Ctrl the zoom grows fourfold per key: 1, 4, 16, up to 65536 on key
            // 9.
            if (ctrl) SetWaveformScale(8388608 >> (n - 1));
            else SetMtZoom(1u << (2 * (n - 1)));
            return true;
        }
        return false;
    }
}

// Reached through system key messages, so these are the Alt combinations; the plain numpad keys
// belong to CommonKey. Keys 1 to 9 select points 0 to 8 and key 0 selects point 9, following the
// keypad's order.
bool LocateKey(plat::WParam key) {
    if (key == plat::kVkNumpad0) {
        UseLocatePoint(9);
        return true;
    }
    if (key > plat::kVkNumpad0 && key <= plat::kVkNumpad9) {
        UseLocatePoint(static_cast<std::int32_t>(key - plat::kVkNumpad0 - 1));
        return true;
    }
    return false;
}

// Does the solo move and scrolling that a hot track change left pending. The Exploded mixer runs
// it on key release, so a held arrow key that repeats does not scroll the mixer views at each
// step.
void MultiTrackFollowUp() {
    if (mixerFollowPending == 0) return;
    if (soloFollowsHotTrack != 0) MoveHotTrackSolo(hotTrack.hotRow, 0);
    mixerFollowPending = 0;
    ScrollMixerViewsToChannel(ChannelAtStrip(hotStrip), 0);
}

// The window DC is taken once and kept until FreeMixerViewResources. clientDc gets no font or
// colours because it merely holds the bar bitmap for TileNameBar. The back buffer itself is
// selected later, by EnsureBackBuffer.
void CreateDcs(MixerViewState& v) {
    v.windowDc = plat::getDC(v.hwnd);
    v.backDc = plat::createCompatibleDc(v.windowDc);
    v.clientDc = plat::createCompatibleDc(v.windowDc);
    for (const plat::DcH dc : {v.windowDc, v.backDc}) {
        if (uiFont != 0) plat::selectObject(dc, uiFont);
        plat::setBkMode(dc, plat::kBkTransparent);
        plat::setTextColor(dc, dc == v.backDc ? kStripTextColor : panelTextColor);
    }
}

}  // namespace

// --- the Exploded mixer ---

std::int32_t CreateExplodedMixerWindow() {
    MixerViewState& v = explodedMixerView;
    // An existing window counts as success; 1 is returned just when creation fails.
    if (v.hwnd != 0 && plat::isWindow(v.hwnd)) return 0;
    plat::Rect main{};
    plat::getClientRect(mainHwnd, main);
    // A popup window is placed in screen coordinates, so the point below the main window's client
    // part is converted first.
    plat::Point top{0, mainClientHeight};
    plat::clientToScreen(mainHwnd, top);
    const std::int32_t width = v.stripOriginX + zoomMixerStripWidth + dlgFrameWidth;
    // With a main client bottom of 1000 and mainClientHeight of 200 the height is 796; a small
    // main window still yields 100. The value also limits later resizing in the min/max handler.
    explodedMixerFullHeight = std::max(main.bottom - mainClientHeight - 4, 100);
    v.hwnd = plat::createWindow(0, "ZUNVORKEL_EPLDMIXER", "E Mixer", plat::kStylePopup | plat::kStyleDialogFrame, 0,
                                top.y, width, explodedMixerFullHeight, mainHwnd, 0, appInstance, nullptr);
    if (v.hwnd == 0) return 1;
    CreateDcs(v);
    LayoutExplodedMixer();
    v.channel = 0;
    return 0;
}

void DestroyExplodedMixerWindow() {
    // Destroying the window already frees its resources through kMsgDestroy. The call after it
    // then finds zeroed handles, and it covers the case where the window is gone but the buffer
    // remains.
    if (explodedMixerView.hwnd != 0 && plat::isWindow(explodedMixerView.hwnd))
        plat::destroyWindow(explodedMixerView.hwnd);
    FreeMixerViewResources(explodedMixerView, explodedMixerBack);
}

void LayoutExplodedMixer() { LayoutOneStrip(explodedMixerView); }

// Hiding ends a custom taper edit: the edited taper becomes the custom one.
void HideExplodedMixer() {
    MixerViewState& v = explodedMixerView;
    if (v.hwnd != 0) plat::showWindow(v.hwnd, plat::kShowHide);
    if (v.ownerHwnd != 0) FocusView(v.ownerHwnd);
    if (customTaperEditing.load() == 0) return;
    // The 12 live taper words are stored twice: in the preferences, and in preset slot 4, so
    // choosing that preset gives the edited curve.
    for (std::int32_t i = 0; i < 12; ++i) {
        const std::int32_t word = FaderTaper[i].load();
        prefs.customTaper[i] = word;
        faderTaperPresets[4][i] = word;
    }
    customTaperEditing = 0;
    SendCtrlOutBank(-1, -1);
}

void BuildExplodedMixerStrip() {
    MixerViewState& v = explodedMixerView;
    if (v.hwnd == 0) return;
    const std::int32_t height = ExplodedStripHeight();
    if (!EnsureBackBuffer(explodedMixerBack, v.backDc, 1, zoomMixerStripWidth, height)) return;
    // The strip height or the window may have changed since the last build, so the old scroll
    // position is checked before anything is shown from it.
    ClampOneStripScroll(v, height);
    const std::int32_t c = ChannelAtStrip(v.channel);
    if (c >= 0) {
        std::lock_guard<plat::Lock> hold(mixerViewLock);
        // These two settings make the painters draw into the buffer alone: no background restore,
        // since the whole strip is laid down fresh, and no window copy per control. They are per
        // thread, so both must be undone on the thread that set them.
        mixerDraw.stripBuildInProgress = 1;
        BeginMixerRedrawBatch();
        // The background goes in first because the items are painted over it; its look depends on
        // the channel's kind.
        const BitmapDescription& bg = StripBackground(1, channelKinds[c]);
        CopyBitmapRect(&explodedMixerBack.info, 0, 0, bg.width, bg.height, &bg, 0, 0);
        DrawExplodedMixerItems(v.channel);
        mixerDraw.stripBuildInProgress = 0;
        EndMixerRedrawBatch();
    }
    // The lock is already released here. updateWindow runs the paint handler, which takes the same
    // lock, and holding it could deadlock if the window belongs to another thread.
    plat::invalidateRect(v.hwnd, nullptr, false);
    plat::updateWindow(v.hwnd);
}

void SetExplodedMixerChannel(std::int32_t channel) {
    // Despite its name, the view's channel field keeps a strip position, so the channel number is
    // converted here and turned back with ChannelAtStrip wherever channel data is read.
    const std::int32_t position = GetMixerViewIndex(channel);
    explodedMixerView.channel = position;
    // The hit records are set as if this strip had been clicked, so code that reads them refers to
    // the strip now shown; the kind is -1 when the position has no channel.
    hitStrip = position;
    hitChannel = ChannelAtStrip(position);
    hitKind = hitChannel >= 0 ? channelKinds[hitChannel] : -1;
    BuildExplodedMixerStrip();
}

void ShowExplodedMixerFaderSection() {
    MixerViewState& v = explodedMixerView;
    const std::int32_t visible = ClientBottom(v) - v.stripOriginY;
    // This sets the position to the end of the strip without drawing; the change shows at the next
    // build or paint. A window taller than the strip gives 0.
    v.scrollY = std::max(0, ExplodedStripHeight() - visible);
}

void RedrawChangedExplodedMixerParams(std::int32_t all) {
    MixerViewState& v = explodedMixerView;
    if (!Visible(v)) return;
    const std::int32_t c = ChannelAtStrip(v.channel);
    if (c < 0) return;
    if (all != 0) {
        DrawExplodedMixerItems(v.channel);
        return;
    }
    // Each parameter's last drawn value is compared with the current one, so a call with no
    // changes paints nothing.
    for (std::int32_t p = 0; p < kChannelParams; ++p)
        if (mixerDrawnParams[c][p] != mixerParams[c][p]) RedrawExplodedMixerParam(v.channel, p);
}

void RedrawExplodedMixerLabels() {
    const std::int32_t position = explodedMixerView.channel;
    const std::int32_t c = ChannelAtStrip(position);
    if (c < 0) return;
    const std::int32_t kind = channelKinds[c];
    // The label sits under a different parameter for each kind: 105 on inputs, 35 on outputs,
    // while a return shows it at two places, 4 and 46.
    if (kind == kChannelInput) RedrawExplodedMixerParam(position, 105);
    else if (kind == kChannelReturn) {
        RedrawExplodedMixerParam(position, 4);
        RedrawExplodedMixerParam(position, 46);
    } else RedrawExplodedMixerParam(position, 35);
}

void DrawExplodedMixerTitle() { DrawOneStripTitle(explodedMixerView, "E Mixer", 0); }
void PaintExplodedMixerNameBar() { TileNameBar(explodedMixerView); }
void DrawExplodedMixerChannelName() {
    if (Visible(explodedMixerView))
        ChannelName(explodedMixerView, explodedMixerView.channel, zoomMixerStripWidth, true);
}
void ScrollExplodedMixerDown(std::int32_t pixels) {
    ScrollOneStrip(explodedMixerView, explodedMixerBack, pixels, ExplodedStripHeight());
}
void ScrollExplodedMixerUp(std::int32_t pixels) {
    ScrollOneStrip(explodedMixerView, explodedMixerBack, -pixels, ExplodedStripHeight());
}

namespace {

// The page stops depend on the strip kind, taken from the strip at hotStrip, with input as the
// fallback when it has no channel. The buffer already holds the whole strip, so paging needs just
// a new scrollY and a copy.
void PageExploded(bool down) {
    MixerViewState& v = explodedMixerView;
    const std::int32_t c = ChannelAtStrip(hotStrip);
    const std::int32_t kind = c >= 0 ? channelKinds[c] : kChannelInput;
    const std::int32_t visible = ClientBottom(v) - v.stripOriginY;
    const std::int32_t y = down ? PageDownTarget(kind, v.scrollY, visible, ExplodedStripHeight())
                                : PageUpTarget(kind, v.scrollY, visible);
    if (y == v.scrollY) return;
    v.scrollY = y;
    CopyStrip(v, explodedMixerBack);
}

}  // namespace

void PageExplodedMixerDown() { PageExploded(true); }
void PageExplodedMixerUp() { PageExploded(false); }

void PollExplodedMixerVerticalDrag() {
    MixerViewState& v = explodedMixerView;
    // ScrollOneStrip reaches CopyStrip, which takes this lock again on the same thread, so the
    // lock has to allow nested entry.
    std::lock_guard<plat::Lock> hold(mixerViewLock);
    if (HoldWord(v.rightDragScroll) == 0) return;
    plat::Point at{};
    plat::getCursorPos(at);
    // dragLastY stays at the height where the hold began, so the distance acts as a speed: 10
    // pixels below it scrolls 10 rows at each poll, and returning to that height stops the
    // movement.
    if (at.y != HoldWord(v.dragLastY)) ScrollOneStrip(v, explodedMixerBack, at.y - HoldWord(v.dragLastY), ExplodedStripHeight());
}

plat::LResult ExplodedMixerWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                                   plat::LParam lParam) {
    MixerViewState& v = explodedMixerView;
    switch (message) {
    case plat::kMsgSetFocus: lastFocusedMixer = window; break;
    case plat::kMsgDestroy:
        // The check keeps a message from another window of this class from freeing the resources
        // of the current one.
        if (window == v.hwnd) FreeMixerViewResources(v, explodedMixerBack);
        break;
    case plat::kMsgPaint: {
        plat::PaintStruct ps;
        plat::beginPaint(window, ps);
        {
            // The lock spans the whole repaint, so the hover thread cannot scroll and a rebuild
            // cannot change the buffer between the parts. The bar is drawn before the caption,
            // which would otherwise be covered.
            std::lock_guard<plat::Lock> hold(mixerViewLock);
            DrawViewTitleBar(window, v.windowDc, 1, 0);
            TileNameBar(v);
            ChannelName(v, v.channel, zoomMixerStripWidth, true);
            DrawMixerSelection(window);
            DrawOneStripTitle(v, "E Mixer", 0);
            if (v.channel >= 0 && explodedMixerBack.bitmap != 0)
                BlitLocked(v.windowDc, v.stripOriginX, v.stripOriginY, explodedMixerBack.info.width,
                           ClientBottom(v) - v.stripOriginY, v.backDc, 0, v.scrollY, plat::kSrcCopy);
        }
        plat::endPaint(window, ps);
        return 0;
    }
    case plat::kMsgClose: HideExplodedMixer(); return 0;
    case plat::kMsgSetCursor:
        // Returning 1 stops the default handling from putting the class cursor back during a wait
        // or a drag.
        if (waitCursorActive.load() != 0 || dragMode != 0 || readoutDragMode.load() != 0) return 1;
        if (HoldWord(v.rightDragScroll) != 0) {
            plat::setCursor(cursors.vScroll);
            return 1;
        }
        break;
    case plat::kMsgGetMinMaxInfo: {
        auto* info = reinterpret_cast<plat::MinMaxInfo*>(lParam);
        const std::int32_t width = v.stripOriginX + zoomMixerStripWidth + dlgFrameWidth;
        // Equal minimum and maximum widths fix the window at one strip's width, so it can be
        // resized in height alone.
        info->minTrackSize.x = info->maxTrackSize.x = width;
        info->minTrackSize.y = dlgFrameHeight + v.stripOriginY + 350;
        // The full height can be as small as 100, below the minimum just set, so the larger of the
        // two is used to keep the range from being reversed.
        info->maxTrackSize.y = std::max(info->minTrackSize.y, explodedMixerFullHeight);
        return 0;
    }
    case plat::kMsgKeyDown:
        if (CommonKey(wParam)) return 0;
        switch (wParam) {
        case plat::kVkPrior: PageExplodedMixerUp(); break;
        case plat::kVkNext: PageExplodedMixerDown(); break;
        case plat::kVkLeft: SelectPrevMtTrackRow(); break;
        case plat::kVkRight: SelectNextMtTrackRow(); break;
        case plat::kVkUp:
        case plat::kVkDown: {
            const bool shift = IsKeyDown(plat::kVkShift) != 0, ctrl = IsKeyDown(plat::kVkControl) != 0;
            // ScrollOneStrip clamps the step, so Ctrl's 20000 reaches the end of any strip shorter
            // than that.
            const std::int32_t step = ctrl ? 20000 : shift ? 200 : 30;
            if (wParam == plat::kVkUp) ScrollExplodedMixerUp(step);
            else ScrollExplodedMixerDown(step);
            break;
        }
        default: break;
        }
        return 0;
    case plat::kMsgKeyUp: MultiTrackFollowUp(); return 0;
    case plat::kMsgSysKeyDown:
        if (LocateKey(wParam)) return 0;
        break;
    case plat::kMsgMouseMove:
        StoreMouse(lParam);
        // Moves go to the handler of the zone where the drag began, even when the mouse is now
        // over another control.
        if (dragMode != 0) RunZoneMove(currentZone.handler, dragMode, static_cast<std::uint32_t>(lParam));
        return 0;
    case plat::kMsgLButtonDown:
    case plat::kMsgLButtonDblClk:
        if (popupMenuOpen != 0) return 0;
        StoreMouse(lParam);
        if (lastFocusedMixer != 0 && lastFocusedMixer != focusedView) FocusView(lastFocusedMixer);
        if (mouseX < v.stripOriginX) return 0;
        if (mouseY < v.stripOriginY) {
            if (mouseY < titleBarHeight) {
                if (mouseX >= v.closeRect.left) HideExplodedMixer();
            } else {
                plat::Rect bar{v.stripOriginX, titleBarHeight, ClientRight(v), v.stripOriginY};
                // The cursor is confined to the number bar while channels are being selected; the
                // left-button release lifts the confinement.
                ClipCursorToWindowRect(window, &bar);
                SelectMixerChannelsByMouse(0);
            }
            return 0;
        }
        HitExplodedMixerClickZone();
        return 0;
    case plat::kMsgLButtonUp:
        // Runs on each release, whether or not a drag was under way, because a press in the number
        // bar confines the cursor without setting dragMode.
        ClipCursorRect(nullptr);
        EraseDynThresholdLines();
        EndDrags();
        return 0;
    case plat::kMsgRButtonDown: {
        if (popupMenuOpen != 0) return 0;
        StoreMouse(lParam);
        if (lastFocusedMixer != 0 && lastFocusedMixer != focusedView) FocusView(lastFocusedMixer);
        if (mouseX < v.stripOriginX) return 0;
        if (mouseY < v.stripOriginY) {
            if (mouseY < titleBarHeight && mouseX < v.closeRect.left) ShowGroupMenu(0);
            else if (mouseY >= titleBarHeight) ClearMixerChannelSelection();
            return 0;
        }
        // This comes before the wait below, so a right click that cancels a drag neither hides the
        // view nor starts a scroll.
        if (SnapRunningDrag()) return 0;
        // Tells a hold from a click: if no release came within 200 ms and the button is still
        // down, scrolling begins; otherwise the press is treated as a click.
        if (WaitWithMessages(kHoldWaitMs, plat::kMsgRButtonUp) == 0 &&
            (plat::getKeyState(plat::kVkRButton) & 0x8000) != 0) {
            plat::Rect area{v.stripOriginX, v.stripOriginY, ClientRight(v), ClientBottom(v)};
            ClipCursorToWindowRect(window, &area);
            plat::setCursor(cursors.vScroll);
            plat::Point at{};
            plat::getCursorPos(at);
            std::lock_guard<plat::Lock> hold(mixerViewLock);
            // The reference height is stored before the flag that activates polling. Both happen
            // under the lock that the hover thread's poll takes, so it cannot scroll from an old
            // height.
            SetHoldWord(v.dragLastY, at.y);
            SetHoldWord(v.rightDragScroll, 1);
            WorkerThread& hover = workerThreads[kUiHoverThread];
            // The pause request is withdrawn before the thread is resumed; a request left standing
            // could stop it again at once.
            hover.suspendRequest = 0;
            if (hover.handle != 0) plat::resumeThread(hover.handle);
            return 0;
        }
        // A short click with Alt or the left button held opens the channel memory menu, Ctrl
        // toggles play, and a plain click hides the view.
        if (IsKeyDown(plat::kVkMenu) != 0 || (plat::getKeyState(plat::kVkLButton) & 0x8000) != 0) {
            altTapPending = 0;
            LocateExplodedMixerHit();
            ShowChannelMemoryMenu(fullMixerView.hwnd);
        } else if (IsKeyDown(plat::kVkControl) != 0) {
            TogglePlayByRightClick();
        } else {
            HideExplodedMixer();
        }
        return 0;
    }
    case plat::kMsgRButtonUp:
    case plat::kMsgNcRButtonUp: {
        // Releases over the window frame arrive as the non-client message, so both end the hold.
        // The lock makes this wait for a poll in progress, and afterwards the hover thread is
        // asked to pause.
        std::lock_guard<plat::Lock> hold(mixerViewLock);
        if (HoldWord(v.rightDragScroll) != 0) {
            ClipCursorRect(nullptr);
            plat::setCursor(plat::loadCursor(plat::kCursorArrow));
            SetHoldWord(v.rightDragScroll, 0);
            workerThreads[kUiHoverThread].suspendRequest = 1;
        }
        return 0;
    }
    case plat::kMsgMouseWheel: {
        if (mouseDragActive != 0) return 0;
        // The wheel movement is the signed high word: 0x0078 is 120 and selects the previous row,
        // while 0xFF88 is -120 and selects the next.
        const auto delta = static_cast<std::int16_t>((wParam >> 16) & 0xFFFF);
        if (delta > 0) SelectPrevMtTrackRow();
        else SelectNextMtTrackRow();
        // No key release follows a wheel step, so the pending follow-up runs immediately.
        MultiTrackFollowUp();
        return 0;
    }
    default: break;
    }
    return plat::defWindowProc(window, message, wParam, lParam);
}

// --- the Wide mixer ---

std::int32_t CreateWideMixerWindow() {
    MixerViewState& v = wideMixerView;
    if (v.hwnd != 0 && plat::isWindow(v.hwnd)) return 0;
    const FKeyLayoutSet& s = fkeyLayouts[0];
    const std::int32_t width = v.stripOriginX + WideMixerStripWidth() + thickFrameWidth;
    // The place comes from the first stored layout; a stored height of 0 or less falls back to
    // 500. The width is always computed from the skin's strip.
    const plat::Rect place =
        FitLayoutRect(s.wideMixerX[0], s.wideMixerY[0], width, s.wideMixerHeight[0] > 0 ? s.wideMixerHeight[0] : 500);
    v.hwnd = plat::createWindow(0, "ZUNVORKEL_WIDEMIXER", "W Mixer", plat::kStylePopup | plat::kStyleThickFrame,
                                place.left, place.top, place.right - place.left, place.bottom - place.top, mainHwnd, 0,
                                appInstance, nullptr);
    if (v.hwnd == 0) return 1;
    CreateDcs(v);
    LayoutWideMixer(nullptr);
    // -1 means that no strip is shown, which makes the paint handler skip the channel name.
    v.position = -1;
    v.builtPosition = 0;
    return 0;
}

void DestroyWideMixerWindow() {
    if (wideMixerView.hwnd != 0 && plat::isWindow(wideMixerView.hwnd)) plat::destroyWindow(wideMixerView.hwnd);
    FreeMixerViewResources(wideMixerView, wideMixerBack);
}

// Focus moves to restoreFocus after the window is hidden, and the menu check is cleared so that
// the main menu agrees with what is on screen.
void HideWideMixer() {
    MixerViewState& v = wideMixerView;
    if (v.hwnd != 0) plat::showWindow(v.hwnd, plat::kShowHide);
    if (v.restoreFocus != 0) FocusView(v.restoreFocus);
    UpdateAllViews();
    SetMenuCheck(40131, false);
}

// The rectangle argument is ignored; the layout is read from the window's own client area.
void LayoutWideMixer(const plat::Rect*) { LayoutOneStrip(wideMixerView); }
void DrawWideMixerTitle() { DrawOneStripTitle(wideMixerView, "W Mixer", 0); }
void PaintWideMixerNameBar() { TileNameBar(wideMixerView); }
void DrawWideMixerChannelName() {
    if (wideMixerView.position >= 0) ChannelName(wideMixerView, wideMixerView.position, WideMixerStripWidth(), false);
}
// The view never receives a strip here: navigation has nothing to act on.
void SetWideMixerPosition(std::int32_t target) {
    if (target == wideMixerView.position) return;
}
void RedrawChangedWideMixerParams(std::int32_t) {}
void PollWideMixerVerticalDrag() {}
void PollWideMixerJumpGesture() {}

plat::LResult WideMixerWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
    MixerViewState& v = wideMixerView;
    switch (message) {
    case plat::kMsgSetFocus: lastFocusedMixer = window; break;
    case plat::kMsgDestroy:
        if (window == v.hwnd) FreeMixerViewResources(v, wideMixerBack);
        break;
    case plat::kMsgPaint: {
        plat::PaintStruct ps;
        plat::beginPaint(window, ps);
        {
            // As in the Exploded mixer, one lock covers the whole repaint, and the caption follows
            // the bar it is written on.
            std::lock_guard<plat::Lock> hold(mixerViewLock);
            DrawViewTitleBar(window, v.windowDc, 1, 0);
            TileNameBar(v);
            DrawWideMixerChannelName();
            DrawMixerSelection(window);
            DrawOneStripTitle(v, "W Mixer", 0);
            // No strip: the area below the name bar keeps the class background.
            plat::Rect area{v.stripOriginX, v.stripOriginY, ClientRight(v), ClientBottom(v)};
            plat::fillRect(v.windowDc, area, mixerBrush);
        }
        plat::endPaint(window, ps);
        return 0;
    }
    case plat::kMsgClose: HideWideMixer(); return 0;
    case plat::kMsgGetMinMaxInfo: {
        auto* info = reinterpret_cast<plat::MinMaxInfo*>(lParam);
        const std::int32_t width = v.stripOriginX + WideMixerStripWidth() + thickFrameWidth;
        info->minTrackSize.x = info->maxTrackSize.x = width;
        info->minTrackSize.y = thickFrameHeight + v.stripOriginY + 350;
        // The maximum is the frame, the header and one full strip background, so the window cannot
        // be pulled taller than a strip needs.
        info->maxTrackSize.y = thickFrameHeight + StripBackground(2, 0).height + v.stripOriginY;
        return 0;
    }
    case plat::kMsgKeyDown:
        // Tab is taken before the shared keys; the result of CommonKey does not matter because the
        // message ends here either way.
        if (wParam == plat::kVkTab) {
            if (IsKeyDown(plat::kVkControl) != 0) LocateAutomationEntry();
            else GotoAdjacentEntryEdge(IsKeyDown(plat::kVkShift) != 0 ? 1 : 0);
        } else {
            CommonKey(wParam);
        }
        return 0;
    case plat::kMsgKeyUp:
        // This view waits for the release as well, but it uses the mixers' own change flag and
        // moves the solo to hotStrip, without scrolling the views.
        if (mixerHotChanged != 0) {
            if (soloFollowsHotTrack != 0) MoveHotTrackSolo(hotStrip, 0);
            mixerHotChanged = 0;
        }
        return 0;
    case plat::kMsgSysKeyDown:
        if (LocateKey(wParam)) return 0;
        break;
    case plat::kMsgMouseMove:
        StoreMouse(lParam);
        if (dragMode != 0) RunZoneMove(currentZone.handler, dragMode, static_cast<std::uint32_t>(lParam));
        return 0;
    case plat::kMsgLButtonDown:
    case plat::kMsgLButtonDblClk:
        if (popupMenuOpen != 0) return 0;
        StoreMouse(lParam);
        if (lastFocusedMixer != 0 && lastFocusedMixer != focusedView) FocusView(lastFocusedMixer);
        if (mouseY < v.stripOriginY) {
            if (mouseY < titleBarHeight) {
                if (mouseX >= v.closeRect.left) HideWideMixer();
                else StartWindowDrag(window);
            } else {
                SelectMixerChannelsByMouse(0);
            }
            return 0;
        }
        HitWideMixerClickZone();
        return 0;
    case plat::kMsgLButtonUp:
        ClipCursorRect(nullptr);
        EraseDynThresholdLines();
        EndDrags();
        return 0;
    case plat::kMsgRButtonDown:
        if (popupMenuOpen != 0) return 0;
        StoreMouse(lParam);
        if (mouseY < v.stripOriginY) {
            // A right click on the close box toggles the lock instead of closing. The bar is then
            // redrawn, and the caption after it because the bar covers the old text.
            if (mouseY < titleBarHeight && mouseX >= v.closeRect.left) {
                v.lock = v.lock != 0 ? 0 : 1;
                DrawViewTitleBar(window, v.windowDc, 1, 0);
                DrawOneStripTitle(v, "W Mixer", 0);
            } else if (mouseY < titleBarHeight) {
                ShowGroupMenu(0);
            } else {
                ClearMixerChannelSelection();
            }
            return 0;
        }
        if (SnapRunningDrag()) return 0;
        // A result of 0 ends the handling, so a long press does nothing here, whereas the Exploded
        // mixer would begin to scroll.
        if (WaitWithMessages(kHoldWaitMs, plat::kMsgRButtonUp) == 0) return 0;
        if (IsKeyDown(plat::kVkMenu) != 0 || (plat::getKeyState(plat::kVkLButton) & 0x8000) != 0) {
            altTapPending = 0;
            LocateWideMixerHit();
            ShowChannelMemoryMenu(window);
        } else {
            TogglePlayByRightClick();
        }
        return 0;
    default: break;
    }
    // Messages that leave the switch with break, such as focus and destroy, still get the default
    // handling after the view's own step.
    return plat::defWindowProc(window, message, wParam, lParam);
}
