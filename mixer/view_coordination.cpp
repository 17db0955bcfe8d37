// One strip order for the four mixer views, the redraws that reach all of
// them, scrolling them to a channel, the shared hot strip and the navigation
// link options.
#include <atomic>
#include <cstring>

#include "app/main_menu.h"
#include "app/preferences.h"
#include "mixer/ctrl_surfaces.h"
#include "mixer/mixer_params.h"
#include "mixer/mixer_views.h"
#include "platform/ui/window.h"
#include "session/session_tables.h"
#include "views/multitrack.h"

// Keeps the strip order of the mixer views as a pair of tables, position to channel and channel to
// position, and passes changes on to the views and the hardware controller. A new order is
// checked, stored in both tables, and followed by a strip rebuild and a controller bank send when
// it comes from a reset or from the MultiTrack order. Redraws and the hot strip work in strip
// positions, whereas scrolling starts from a channel and looks its position up first. The option
// toggles at the end flip a preference, update its menu check and apply the effects that cannot
// wait.
std::int32_t mixerChannelOrder[kMixerChannels] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                                  14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27,
                                                  28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41,
                                                  42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55,
                                                  56, 57, 58, 59, 60, 61, 62, 63, 64, 65};
// The inverse of the table above: for every position p,
// mixerChannelOrderInverse[mixerChannelOrder[p]] is p. Both start as the identity.
std::int32_t mixerChannelOrderInverse[kMixerChannels] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
    22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
    44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65};
// A strip position, not a channel; after a reorder the same number can stand for another channel.
std::atomic<std::int32_t> hotStrip{0};
// While nonzero, ResetMixerChannelOrder restores the tables but leaves out the rebuild and the
// controller send.
std::int32_t mixerLoadHold{};

namespace {

bool Visible(const MixerViewState& view) { return view.hwnd != 0 && plat::isWindowVisible(view.hwnd); }

// Hidden Full and Zoom mixers are painted too: their back buffers are what
// the window shows when it is raised again, so they must not go stale.
bool Holds(const MixerViewState& view, std::int32_t position) {
    return view.hwnd != 0 && position >= view.firstStrip && position < view.firstStrip + view.stripCount;
}

// The first strip that shows the position, or -1 when it is already visible.
std::int32_t ScrollTarget(const MixerViewState& view, std::int32_t position, std::int32_t force) {
    if (force != 0) return position;
    if (position < view.firstStrip) return position;
    if (position >= view.firstStrip + view.stripCount) {
        // Scrolling down goes just far enough to make the position the last strip shown: with 8
        // strips and position 20 the first becomes 13. Scrolling up, or a forced scroll, puts the
        // position first instead.
        const std::int32_t first = position - view.stripCount + 1;
        return first < 0 ? 0 : first;
    }
    return -1;
}

// The interface thread orders the strips while the MIDI-control-in thread
// looks its entries' strips up: each place is stored and read as a word of
// its own, so a lookup during a reorder finds one channel or the other.
void StoreOrder(std::int32_t position, std::int32_t channel) {
    // Both tables are written here together so that they stay inverses once a reorder is finished.
    // Relaxed order suffices because a reader needs a whole word, not a matching pair.
    std::atomic_ref<std::int32_t>(mixerChannelOrder[position]).store(channel, std::memory_order_relaxed);
    std::atomic_ref<std::int32_t>(mixerChannelOrderInverse[channel]).store(position, std::memory_order_relaxed);
}

void ApplyIdentityOrder() {
    for (std::int32_t c = 0; c < kMixerChannels; ++c) StoreOrder(c, c);
}

}  // namespace

std::int32_t ChannelAtStrip(std::int32_t position) {
    if (position < 0 || position >= kMixerChannels) return -1;
    return std::atomic_ref<std::int32_t>(mixerChannelOrder[position]).load(std::memory_order_relaxed);
}

std::int32_t GetMixerViewIndex(std::int32_t channel) {
    if (channel < 0 || channel >= kMixerChannels) return -1;
    return std::atomic_ref<std::int32_t>(mixerChannelOrderInverse[channel]).load(std::memory_order_relaxed);
}

// An order that is not a permutation of the channels (a damaged template)
// leaves the identity, so every channel keeps a strip.
void SetMixerChannelOrder(const std::int32_t* order) {
    // The whole order is checked before anything is stored. As many in-range channels as there are
    // positions, none seen twice, must be a permutation.
    bool seen[kMixerChannels] = {};
    for (std::int32_t p = 0; p < kMixerChannels; ++p) {
        const std::int32_t c = order[p];
        if (c < 0 || c >= kMixerChannels || seen[c]) {
            ApplyIdentityOrder();
            return;
        }
        seen[c] = true;
    }
    for (std::int32_t p = 0; p < kMixerChannels; ++p) StoreOrder(p, order[p]);
}

void ResetMixerChannelOrder() {
    ApplyIdentityOrder();
    // The identity is already in place at this point; only the work that depends on it is skipped
    // during a hold.
    if (mixerLoadHold != 0) return;
    RebuildMixerStripViews();
    SendCtrlOutBank(-1, -1);
}

void SyncMixerOrderToMultiTrack() {
    if (prefs.mixerOrderFromMt == 0) return;
    std::int32_t order[kMixerChannels];
    std::int32_t n = 0;
    // Rows holding no mixer channel are skipped, and the bound on n keeps order from overflowing
    // when there are more rows than channels.
    for (std::int32_t row = 0; row < kMtTrackCount && n < kMixerChannels; ++row)
        if (trackOrder[row] >= 0 && trackOrder[row] < kMixerChannels) order[n++] = trackOrder[row];
    // Only a full list is handed on, since a shorter one would leave the rest of order
    // uninitialised. A list that is full but repeats a channel falls back to the identity inside
    // SetMixerChannelOrder.
    if (n == kMixerChannels) SetMixerChannelOrder(order);
    else ApplyIdentityOrder();
    RebuildMixerStripViews();
    SendCtrlOutBank(-1, -1);
}

void RedrawMixerParam(std::int32_t position, std::int32_t param) {
    if (position < 0 || position >= kMixerChannels) return;
    // Takes a strip position, not a channel. Only the Full and Zoom mixers are filtered here by
    // the strips they hold.
    if (Holds(fullMixerView, position)) RedrawFullMixerParam(position, param);
    if (Holds(zoomMixerView, position)) RedrawZoomMixerParam(position, param);
    RedrawExplodedMixerParam(position, param);
    RedrawWideMixerParam(position, param);
}

void RedrawAllMixerStrips(std::int32_t full) {
    RedrawFullMixerStrips(full, 1);
    RedrawZoomMixerStrips(full, 1);
    RedrawChangedExplodedMixerParams(full);
    RedrawChangedWideMixerParams(full);
}

void RedrawMixerNameBars() {
    RedrawFullMixerLabels();
    RedrawZoomMixerLabels();
    RedrawExplodedMixerLabels();
    PaintZoomMixerNameBar();
    DrawZoomMixerChannelNames();
    PaintExplodedMixerNameBar();
    DrawExplodedMixerChannelName();
    PaintWideMixerNameBar();
    DrawWideMixerChannelName();
    // Unlike the label and name bar calls above, the selection is drawn only in windows that are
    // visible.
    for (const MixerViewState* view : {&fullMixerView, &zoomMixerView, &explodedMixerView, &wideMixerView})
        if (Visible(*view)) DrawMixerSelection(view->hwnd);
}

void ScrollMixerViewsToChannel(std::int32_t channel, std::int32_t force) {
    const std::int32_t position = GetMixerViewIndex(channel);
    if (position < 0) return;
    bool fullScrolled = false;
    bool zoomHandled = false;
    if (prefs.fullMixerToMultiTrack != 0 && fullMixerView.lock == 0) {
        // ScrollTarget returns -1 for a strip already in view, so 0 is a real target and the test
        // below must be >= 0.
        const std::int32_t first = ScrollTarget(fullMixerView, position, force);
        if (first >= 0) {
            ScrollFullMixerTo(first);
            fullScrolled = true;
        }
    }
    if (prefs.zoomMixerToMultiTrack != 0 && zoomMixerView.lockMode == 0) {
        const std::int32_t first = ScrollTarget(zoomMixerView, position, force);
        if (first >= 0) ScrollZoomMixerTo(first);
        // Set even when no scroll was needed, so a linked and unlocked Zoom mixer always moves the
        // hot strip to the channel. The Full mixer does so only when it really scrolled.
        zoomHandled = true;
    }
    if (zoomHandled || fullScrolled) SetMixerHotPosition(position);
    // These two views are given the channel itself, not its strip position.
    if (Visible(wideMixerView)) EmptyChannelHook(channel);
    if (Visible(explodedMixerView)) ShowExplodedMixerForTrack(channel, 0);
}

void SetMixerHotPosition(std::int32_t position) {
    // An unchanged position returns early, which saves the redraws and the controller send below.
    if (position == hotStrip || position < 0 || position >= kMixerChannels) return;
    hotStrip = position;
    mixerHotChanged = 1;
    // In each view the old frame is erased before the new one is drawn.
    EraseFullMixerHotFrame();
    DrawFullMixerHotFrame(position);
    EraseZoomMixerHotFrame();
    DrawZoomMixerHotFrame(position);
    fullMixerView.rebuildPending = zoomMixerView.rebuildPending = 1;
    // The offset has to be set before the bank is sent on the next line.
    if (prefs.mixerToHardwareController != 0) ctrlBankOffset = hotStrip.load();
    SendCtrlOutBank(-1, -1);
}

void ClearOutputAssigns(std::int32_t position) {
    const std::int32_t channel = ChannelAtStrip(position);
    // Strips whose channel is not an output are left alone, because the same parameter numbers
    // belong to other controls there.
    if (channel < 0 || channelKinds[channel] != kChannelOutput) return;
    for (std::int32_t p = 4; p <= 27; ++p) {
        // Setting and sending take the channel, while the redraw takes the strip position; mixing
        // them up shows only after a reorder.
        SetMixerParam(0, channel, p, 0, 0, 1, 0);
        PostCtrlOut(0, channel, p, 0);
        RedrawMixerParam(position, p);
    }
}

void ToggleMixerNavigationLink(std::int32_t link) {
    // kItems and words are parallel and indexed by link, 1 to 6, with slot 0 as filler. The menu
    // ids do not run in sequence, so they cannot be computed from link.
    static constexpr std::uint32_t kItems[7] = {0, 40100, 40101, 40102, 40187, 40103, 40197};
    std::uint32_t* const words[7] = {nullptr,
                                     &prefs.fullMixerToMultiTrack,
                                     &prefs.zoomMixerToMultiTrack,
                                     &prefs.fullMixerToZoomMixer,
                                     &prefs.fullZoomToWideMixer,
                                     &prefs.mixerOrderFromMt,
                                     &prefs.mixerToHardwareController};
    // Refusing 0 here also keeps the null entry in words from being dereferenced.
    if (link < 1 || link > 6) return;
    std::uint32_t& word = *words[link];
    // Any nonzero stored value counts as on, and the result is always exactly 0 or 1.
    word = word != 0 ? 0 : 1;
    SetMenuCheck(kItems[link], word != 0);
    // Turning the order link on takes over the MultiTrack order at once, and turning it off
    // returns to the identity.
    if (link == 5) {
        if (word != 0) SyncMixerOrderToMultiTrack();
        else ResetMixerChannelOrder();
    } else if (link == 6 && word != 0) {
        // Turning the controller link on moves the bank to the present hot strip straight away;
        // turning it off leaves the offset where it is.
        ctrlBankOffset = hotStrip.load();
        SendCtrlOutBank(-1, -1);
    }
}

void ToggleMixerVOffsetFKeyLink() {
    prefs.mixerVOffsetFKeyLink = prefs.mixerVOffsetFKeyLink != 0 ? 0 : 1;
    SetMenuCheck(40305, prefs.mixerVOffsetFKeyLink != 0);
}

void SetFullMixerLabelPosition(std::int32_t position) {
    if (position < 0 || position > 2 || static_cast<std::uint32_t>(position) == prefs.fullMixerLabelPosition) return;
    // The stored preference may itself be out of range, and then there is no old item to uncheck.
    // Positions 0 to 2 belong to items 40181 to 40183.
    if (prefs.fullMixerLabelPosition <= 2) SetMenuCheck(40181 + prefs.fullMixerLabelPosition, false);
    prefs.fullMixerLabelPosition = static_cast<std::uint32_t>(position);
    SetMenuCheck(40181 + static_cast<std::uint32_t>(position), true);
    RedrawFullMixerStrips(1, 1);
}
