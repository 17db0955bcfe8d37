// The Full mixer's section zones, which bring the same section of the clicked
// channel into the Zoom and Exploded mixers, and the channel label entry.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "app/view_management.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "mixer/mixer_view_frame.h"
#include "mixer/zone_handlers.h"
#include "platform/ui/cursor.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "plugins/fx_modules.h"
#include "session/session_file.h"
#include "views/multitrack.h"

namespace {

// Brings a section clicked in the Full mixer into view in the Zoom and Exploded mixers, and edits
// channel labels. For the jumps, currentZone.maximum holds the section's y in the strip, which
// SectionScroll turns into a scrollY for the target view; the two that can open a hidden window
// locate the hit again before using it. For label entry the same field is an offset from the
// channel to its label slot, and PromptMixerChannelLabel loops through prompt, ShowNewLabel and
// NextWalkStrip, moving the shared hit globals on as it goes.
std::int32_t ClientBottomOf(const MixerViewState& v) {
    plat::Rect r{};
    plat::getClientRect(v.hwnd, r);
    return r.bottom;
}

bool Shown(const MixerViewState& v) { return v.hwnd != 0 && plat::isWindowVisible(v.hwnd); }

// The scroll that puts a section's row at the bottom edge of a client of
// that height; limited to the strip's end when asked.
std::int32_t SectionScroll(const MixerViewState& v, std::int32_t clientBottom, std::int32_t sectionY,
                           std::int32_t stripHeight, bool limited) {
    // With sectionY 600, an origin of 20 and a client height of 400 the scroll is 220; a section
    // that already fits gives a negative number and ends at 0.
    std::int32_t scroll = sectionY + v.stripOriginY - clientBottom;
    if (scroll < 0) scroll = 0;
    // The limit takes effect only when sectionY lies beyond the strip height: a height of 580 in
    // the same case allows 580 - 380 = 200. A strip that fits in the client gives 0.
    if (limited) scroll = std::min(scroll, std::max(0, stripHeight - (clientBottom - v.stripOriginY)));
    return scroll;
}

std::int32_t StripHeightOf(std::int32_t kind) { return StripBackground(1, kind < 0 ? 0 : kind).height; }

// Without the zero test, no zone view and a Full mixer without a window would compare equal.
bool FromFullMixer() { return zoneView != 0 && zoneView == fullMixerView.hwnd; }

}  // namespace

void JumpMixersToSection() {
    if (!FromFullMixer()) return;
    // Copied first, so the later steps use the click's values even if scrolling the views alters
    // the hit globals.
    const std::int32_t channel = hitChannel, kind = hitKind, sectionY = currentZone.maximum;
    ScrollMixerViewsToChannel(channel, 0);
    MixerViewState& z = zoomMixerView;
    if (Shown(z)) {
        // Lock mode 2 keeps the Zoom mixer's vertical scroll as it is; the hot frame is still
        // redrawn.
        if (z.lockMode != 2) {
            z.scrollY = SectionScroll(z, ClientBottomOf(z), sectionY, StripHeightOf(kind), true);
            plat::invalidateRect(z.hwnd, nullptr, false);
            // Paints at once, so the hot frame drawn below lands on the new picture and is not
            // covered by a pending paint.
            plat::updateWindow(z.hwnd);
        }
        DrawZoomMixerHotFrame(hotStrip);
    }
    MixerViewState& e = explodedMixerView;
    if (Shown(e)) {
        e.scrollY = SectionScroll(e, ClientBottomOf(e), sectionY, StripHeightOf(kind), true);
        ShowExplodedMixerForTrack(channel, 0);
    }
    zoneKeepsClick = 1;
}

void PopupExplodedMixerAtSection() {
    if (!FromFullMixer()) return;
    MixerViewState& e = explodedMixerView;
    if (e.hwnd == 0) return;
    // Read before LocateFullMixerHit, which works out the hit again and may leave another zone
    // current.
    const std::int32_t sectionY = currentZone.maximum;
    plat::Rect main{};
    plat::getClientRect(mainHwnd, main);
    plat::MinMaxInfo limits{};
    // Asks the window itself for its smallest height; limits starts at zero, so an unanswered
    // message leaves the space in the main window to decide.
    plat::sendMessage(e.hwnd, plat::kMsgGetMinMaxInfo, 0, reinterpret_cast<plat::LParam>(&limits));
    // With a main client bottom of 900 and mainClientHeight 500 the space is 396, but a minimum of
    // 450 would win.
    const std::int32_t height = std::max(main.bottom - mainClientHeight - 4, limits.minTrackSize.y);
    explodedMixerHeight = height;
    LocateFullMixerHit();
    if (hitChannel < 0) return;
    e.channel = hitStrip;
    // The window keeps its old size until setWindowPos, so the client height is worked out from
    // the new height.
    const std::int32_t clientBottom = height - dlgFrameHeight;
    e.scrollY = SectionScroll(e, clientBottom, sectionY, StripHeightOf(hitKind), true);
    BuildExplodedMixerStrip();
    plat::Rect window{};
    plat::getWindowRect(e.hwnd, window);
    const std::int32_t width = window.right - window.left;
    plat::Point top{0, mainClientHeight};
    plat::clientToScreen(mainHwnd, top);
    plat::Point click{mouseX, mouseY};
    plat::clientToScreen(fullMixerView.hwnd, click);
    plat::Rect full{};
    plat::getWindowRect(fullMixerView.hwnd, full);
    std::int32_t x = click.x - width / 2;
    // The left edge is tested last, so it wins when the popup is wider than the Full mixer. A
    // click at 950 with width 300 and edges 0 and 1000 gives 800, then 700.
    if (x + width > full.right) x = full.right - width;
    if (x < full.left) x = full.left;
    plat::setWindowPos(e.hwnd, 0, x, top.y, width, height, plat::kPosNoZOrder | plat::kPosNoActivate);
    plat::showWindow(e.hwnd, plat::kShowShow);
    LayoutExplodedMixer();
    e.ownerHwnd = fullMixerView.hwnd;
    FocusView(e.hwnd);
}

void JumpZoomMixerToSection() {
    if (!FromFullMixer()) return;
    const std::int32_t sectionY = currentZone.maximum;
    if (Shown(explodedMixerView)) {
        HideExplodedMixer();
        plat::updateWindow(fullMixerView.hwnd);
    }
    MixerViewState& z = zoomMixerView;
    if (z.hwnd == 0) return;
    if (!plat::isWindowVisible(z.hwnd)) {
        plat::showWindow(z.hwnd, plat::kShowShow);
        SetMenuCheck(40005, true);
    }
    FocusView(z.hwnd);
    LocateFullMixerHit();
    // Without a channel the Zoom mixer stays open with its first strip and scroll unchanged by
    // this jump.
    if (hitChannel < 0) return;
    z.firstStrip = hitStrip;
    z.scrollY = SectionScroll(z, ClientBottomOf(z), sectionY, StripHeightOf(hitKind), false);
    RedrawZoomMixerStrips(0, 1);
    DrawZoomMixerHotFrame(hotStrip);
}

// --- label entry ---

namespace {

constexpr std::int32_t kLabelChars = 23;

void PromptTitle(std::int32_t channel, std::int32_t offset, char* title, std::size_t size) {
    const std::int32_t kind = channelKinds[channel];
    if (kind == kChannelInput) std::snprintf(title, size, "Enter Input Chan %u Label...", unsigned(channel + 1));
    else if (kind == kChannelReturn && offset != 0)
        std::snprintf(title, size, "Enter Aux Master %u Label...", unsigned(channel - mixerFirstReturn + 1));
    else if (kind == kChannelReturn)
        std::snprintf(title, size, "Enter Rtn Chan %u Label...", unsigned(channel - mixerFirstReturn + 1));
    else std::snprintf(title, size, "Enter Out Chan %u Label...", unsigned(channel - mixerFirstOutput + 1));
}

plat::Rect PromptRect(plat::Point cursor) {
    plat::Rect r{cursor.x + 10, cursor.y + 10, cursor.x + 410, cursor.y + 90};
    std::int32_t x = r.left, y = r.top;
    AvoidMonitorSeam(&r, &x, &y, 400, 80);
    // Shifted, not shrunk: on a desktop 1920 wide, a prompt spanning 1610 to 2010 moves to 1520 to
    // 1920.
    if (r.right > desktopWidth) r = {desktopWidth - 400, r.top, desktopWidth, r.bottom};
    if (r.bottom > desktopHeight) r = {r.left, desktopHeight - 80, r.right, desktopHeight};
    return r;
}

void ShowNewLabel(std::int32_t channel, std::int32_t slot) {
    UpdateAllViews();
    // The label keeps at most 23 characters; the rest of its slot stays zero.
    const std::size_t n = strnlen(textBuffer, kLabelChars);
    // Zeroed first, so a shorter label leaves no tail of the old one.
    std::memset(channelLabels[slot], 0, sizeof channelLabels[slot]);
    std::memcpy(channelLabels[slot], textBuffer, n);
    RedrawMtTrackLabel(channel, 1);
    RedrawMixerNameBars();
    const struct {
        const ListViewState& view;
        void (*draw)();
    } patches[] = {{fxPrePatchesView, DrawFxPrePatchesTitle},
                   {fxPostPatchesView, DrawFxPostPatchesTitle},
                   {fxFinalResPatchesView, DrawFxFinalResPatchesTitle}};
    for (const auto& p : patches)
        if (p.view.hwnd != 0 && plat::isWindowVisible(p.view.hwnd)) p.draw();
    if (recordMeterCount != 0) UpdateTakeFileNameForTrack(channel);
    sessionModified = 1;
}

// The next strip of a Ctrl walk in the clicked view, -1 when the walk ends.
std::int32_t NextWalkStrip(plat::WindowH view) {
    // hitStrip itself is left for the caller to move, once the new strip proves to have a channel.
    const std::int32_t next = hitStrip + 1;
    if (next >= kMixerChannels) return -1;  // strip 65 was the last
    if (view == fullMixerView.hwnd) ScrollFullMixerStrips(1, 0);
    else if (view == zoomMixerView.hwnd) ScrollZoomMixerStrips(1, 0);
    else if (view == wideMixerView.hwnd) SetWideMixerPosition(next);
    else return -1;
    SetMixerHotPosition(next);
    return next;
}

}  // namespace

void PromptMixerChannelLabel() {
    ZoneFrame f;
    if (!ZoneFrameOfHit(f) || hitChannel < 0 || hitChannel >= kMixerChannels) return;
    const bool shift = IsKeyDown(plat::kVkShift) != 0;
    // Shift edits one label, Ctrl walks on strip by strip, and Shift wins when both are down.
    const bool ctrl = !shift && IsKeyDown(plat::kVkControl) != 0;
    if ((!shift && !ctrl) || (engineRunning.load() != 0 && recordMeterCount != 0)) {
        zoneKeepsClick = 1;
        return;
    }
    const plat::WindowH view = zoneView;
    const std::int32_t offset = currentZone.maximum;
    const std::int32_t firstKind = hitKind;
    plat::Point cursor{};
    plat::getCursorPos(cursor);
    for (;;) {
        const std::int32_t slot = hitChannel + offset;
        if (slot < 0 || slot >= kChannelLabels) return;
        std::snprintf(textBuffer, sizeof textBuffer, "%s", channelLabels[slot]);
        PromptTitle(hitChannel, offset, noticeTitle, sizeof noticeTitle);
        noticeText[0] = '\0';
        const plat::Rect r = PromptRect(cursor);
        // A full prompt is a whole label, not a cancel.
        const std::int32_t answer = PromptForText(&r, mainHwnd, kLabelChars, 0);
        if (answer != 0 && !(answer == 2 && std::strlen(textBuffer) == kLabelChars)) return;
        ShowNewLabel(hitChannel, slot);
        if (!ctrl || view == explodedMixerView.hwnd) return;
        const std::int32_t next = NextWalkStrip(view);
        if (next < 0) return;
        const std::int32_t channel = ChannelAtStrip(next);
        if (channel < 0) return;
        // The offset fits the kind of the first channel; added to a channel of another kind it
        // could name an unrelated label.
        if (offset != 0 && channelKinds[channel] != firstKind) return;
        hitStrip = next;
        hitChannel = channel;
        hitKind = channelKinds[channel];
        SelectTrack(channel, 0);
        // The view may have scrolled, so the frame is taken anew and the next prompt opens by the
        // label zone of the new strip, not at the mouse.
        ZoneFrame now;
        if (!ZoneFrameOfHit(now)) return;
        cursor = WindowToScreen(now, ZoneToWindow(now, currentZone.left, currentZone.top));
    }
}
