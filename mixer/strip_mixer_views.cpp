// The Full and Zoom mixers: strips side by side from one persistent back
// buffer, built and rebuilt slot by slot, scrolled by strips and by rows, with
// the hot-strip frame, the right-button hold and its channel jump popup, the
// keys and the window procedure. The Zoom mixer is the Full one with the
// differences kept in its descriptor and a few tests of which view runs.
#include <algorithm>
#include <cstring>
#include <cstdio>
#include <mutex>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/locks.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/popup_painting.h"
#include "app/program_resources.h"
#include "app/fkey_layouts.h"
#include "app/startup.h"
#include "app/text_helpers.h"
#include "app/view_management.h"
#include "app/worker_threads.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "mixer/channel_memory.h"
#include "mixer/mixer_params.h"
#include "mixer/mixer_popup.h"
#include "mixer/mixer_view_frame.h"
#include "mixer/strip_mixer_views.h"
#include "mixer/threshold_lines.h"
#include "platform/base/thread.h"
#include "platform/base/time.h"
#include "platform/gfx/gfx.h"
#include "platform/ui/key_state.h"
#include "platform/ui/cursor.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/menu_layout.h"
#include "platform/ui/menu_track.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "session/templates.h"
#include "sync/stations.h"
#include "views/multitrack.h"

// Strips are drawn into a view's back buffer first and reach the window by blits from it, so
// scrolling by rows is a plain copy while scrolling by strips redraws buffer slots. A slot is a
// column of the buffer, a position is a strip's place in the scroll order, and ChannelAtStrip
// turns a position into a channel. Layout must come before Build or Rebuild, because it sets how
// many slots are shown. Input handlers move hotStrip and the scroll first, and FollowHot then
// passes the result on to the other views. Drawing to the buffers is guarded by mixerViewLock,
// since a worker thread can run Rebuild too.
std::atomic<std::int32_t> fullMixerRebuilding{};
// Both flags are raised under mixerViewLock before a redraw reaches the window and cleared at the
// end of Rebuild. After a resize the flag goes up before the redraw is even queued.
std::atomic<std::int32_t> zoomMixerRebuilding{};
// Set by kMsgSetFocus of either strip view, so it names the mixer that last got the keyboard.
// Refocus compares it with focusedView.
plat::WindowH lastFocusedMixer{};
// Marks that the hot strip moved but the other views have not followed yet. FollowHot clears it;
// AfterHotChange tests it, so several moves in a row cost one follow.
std::int32_t mixerHotChanged{};
// Set when the last left click hit a control, a bar or a scroll edge. The double-click branch of
// the Full mixer tests it, so two fast clicks on a control count as two clicks.
std::int32_t clickConsumed{};

// Holds 1 only while ShowChannelMenu is tracking a menu that opens to the left of the cursor, and
// 0 otherwise.
std::int32_t mixerPopupRightAligned{};
// Per view, what the back buffer slots hold now (builtKind, builtChannel) and which slot carries
// the hot frame on screen, or -1 for none.
StripViewData fullStripView{};
StripViewData zoomStripView{};

namespace {

// Width in pixels of the zone at either side of the strip area where a press or a drag steps the
// strips sideways.
constexpr std::int32_t kEdgeWidth = 10;
// Limits edge scrolling to at most about 20 steps a second. The wait runs on the thread that
// handles the mouse message.
constexpr std::uint32_t kEdgePauseMs = 50;
// A right button still down after this time starts a hold; one released earlier is treated as a
// right click.
constexpr std::uint32_t kHoldWaitMs = 200;
// Both messages are posted by the polling functions to the view's own window, so menus, cursor and
// capture are handled on the thread that owns it.
constexpr std::uint32_t MsgJumpGesture = 1027;
constexpr std::uint32_t MsgVerticalHold = 1037;

// Binds the shared code to one view. The reference members alias global state, so the descriptor
// owns nothing and a change made elsewhere to, say, stripWidth is seen at once.
struct StripViewKind {
    MixerViewId id;
    MixerViewState& view;
    MixerBackBuffer& back;
    StripViewData& data;
    std::atomic<std::int32_t>& rebuilding;
    std::int32_t& stripWidth;
    const char* caption;
    std::uint32_t menuId;
    std::int32_t viewId;
    // minStrips and minHeightExtra set the smallest window the user can drag to; see
    // kMsgGetMinMaxInfo.
    std::int32_t minStrips;
    std::int32_t minHeightExtra;
    // stripWalk draws a whole strip for a position. changesWalk also gets the channel whose
    // drawing the slot still holds, and runs only when the background kind is unchanged.
    void (*stripWalk)(std::int32_t);
    void (*changesWalk)(std::int32_t, std::int32_t);
};

StripViewKind& Full() {
    static StripViewKind k{kMixerFull,           fullMixerView, fullMixerBack, fullStripView, fullMixerRebuilding,
                           fullMixerStripWidth,  "F Mixer",     40004,         kViewFullMixer, 2,
                           200,                  DrawFullMixerStripItems, DrawFullMixerStripChanges};
    return k;
}
StripViewKind& Zoom() {
    static StripViewKind k{kMixerZoom,           zoomMixerView, zoomMixerBack, zoomStripView, zoomMixerRebuilding,
                           zoomMixerStripWidth,  "Z Mixer",     40005,         kViewZoomMixer, 1,
                           350,                  DrawZoomMixerStripItems, DrawZoomMixerStripChanges};
    return k;
}

bool Visible(const MixerViewState& v) { return v.hwnd != 0 && plat::isWindowVisible(v.hwnd); }

std::int32_t StripHeight(const StripViewKind& k) { return StripBackground(k.id == kMixerFull ? 0 : 1, 0).height; }

// Gives 0 when there is no window, so the size arithmetic that uses it yields no visible rows
// instead of reading a stale rectangle.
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

// The number of strips the back buffer is made for: as many as fit across the desktop, not the
// window. Widening the window then needs no new bitmap. With a desktop of 1920 and strips of 80
// this is 24; a width of 0 gives 0 and avoids the division.
std::int32_t Capacity(const StripViewKind& k) {
    if (k.stripWidth <= 0) return 0;
    return std::clamp(desktopWidth / k.stripWidth, 1, kMixerChannels);
}

// A client taller than the strip shows the strip from its top.
void ClampScroll(const StripViewKind& k) {
    MixerViewState& v = k.view;
    const std::int32_t height = StripHeight(k);
    const std::int32_t visible = ClientBottom(v) - v.stripOriginY;
    // A recalled layout may hold any scroll.
    if (v.scrollY < 0 || v.scrollY > height) v.scrollY = v.scrollY < 0 ? 0 : height;
    // Pulls the scroll back so that the last strip row sits at the client's bottom. With a strip
    // of 4293 rows and 600 visible, the largest scroll is 3693. A negative result, from a client
    // taller than the strip, is then set to 0.
    if (height < visible + v.scrollY) v.scrollY = height - visible;
    if (v.scrollY < 0) v.scrollY = 0;
}

// Keeps a full page of strips in view: with 66 channels and 8 strips shown, a first strip of 65
// becomes 58. Callers rely on this and pass positions near the end without working out the last
// page.
void ClampFirstStrip(const StripViewKind& k) {
    MixerViewState& v = k.view;
    const std::int32_t n = std::max(1, v.stripCount);
    if (v.firstStrip > kMixerChannels - n) v.firstStrip = kMixerChannels - n;
    if (v.firstStrip < 0) v.firstStrip = 0;
}

// Overwrites the slot's column with the empty background for the kind, so the items drawn there
// are lost and stripWalk has to follow.
void CopyBackground(const StripViewKind& k, std::int32_t slot, std::int32_t kind) {
    const BitmapDescription& bg = StripBackground(k.id == kMixerFull ? 0 : 1, kind);
    CopyBitmapRect(&k.back.info, slot * k.stripWidth, 0, bg.width, bg.height, &bg, 0, 0);
}

// Records what a slot holds, which Rebuild later compares with what it should hold. A kind of -1
// matches no real channel kind, so it forces the background to be copied again.
void StoreSlot(const StripViewKind& k, std::int32_t slot, std::int32_t kind, std::int32_t channel) {
    if (slot < 0 || slot >= kMixerChannels) return;
    k.data.builtKind[slot] = kind;
    k.data.builtChannel[slot] = channel;
}

// The strip area of the client from the back buffer at the current scroll.
void CopyStripArea(const StripViewKind& k) {
    MixerViewState& v = k.view;
    if (v.windowDc == 0 || v.backDc == 0 || k.back.bitmap == 0) return;
    // The buffer can be narrower than the client, as when the window spans more than the desktop
    // width used by Capacity, so the copy stops at the buffer's edge.
    const std::int32_t width = std::min(ClientRight(v) - v.stripOriginX, k.back.info.width);
    const std::int32_t height = ClientBottom(v) - v.stripOriginY;
    if (width <= 0 || height <= 0) return;
    std::lock_guard<plat::Lock> hold(mixerViewLock);
    BlitLocked(v.windowDc, v.stripOriginX, v.stripOriginY, width, height, v.backDc, 0, v.scrollY, plat::kSrcCopy);
}

// Queues the redraw on the view redraw thread, so the caller does not wait for the drawing. When
// there is no thread or the post fails, the same work runs on the calling thread before this
// returns.
void PostRebuild(const StripViewKind& k, std::int32_t full, std::int32_t invalidate) {
    const std::uint32_t thread = workerThreads[kViewRedrawThread].threadId.load();
    const std::uint32_t message = k.id == kMixerFull ? MsgRedrawFullMixerStrips : MsgRedrawZoomMixerStrips;
    if (thread != 0 && plat::postThreadMessage(thread, message, static_cast<plat::WParam>(full),
                                                static_cast<plat::LParam>(invalidate)))
        return;
    // No redraw thread (tests, a failed start): rebuild here.
    if (k.id == kMixerFull) RedrawFullMixerStrips(full, invalidate);
    else RedrawZoomMixerStrips(full, invalidate);
    // Rebuild returns early when the view has no window, before it clears the flag itself.
    // Clearing it here keeps it from staying raised in that case.
    k.rebuilding = 0;
}

// Draws the slots from scratch, background and items, whatever they held before. Rebuild is the
// cheaper path that reuses slots, and calls this when the buffer is missing or too short.
void Build(const StripViewKind& k) {
    MixerViewState& v = k.view;
    if (v.hwnd == 0) return;
    const std::int32_t capacity = Capacity(k);
    // Cleared before drawing starts, so a Layout that arrives meanwhile raises it again and is not
    // lost.
    v.rebuildPending = 0;
    std::int32_t n = v.stripCount;
    // The buffer is replaced when it is missing, too low for the skin's strip, or too narrow for
    // the desktop. A new bitmap has no usable slots, so all of its capacity is filled and not just
    // the strips now in view.
    const bool fresh = k.back.bitmap == 0 || k.back.info.height < StripHeight(k) ||
                       k.back.info.width < capacity * k.stripWidth;
    if (fresh) {
        if (!EnsureBackBuffer(k.back, v.backDc, capacity, k.stripWidth, StripHeight(k))) return;
        n = capacity;
    }
    n = std::min(n, k.back.capacity);
    ClampFirstStrip(k);
    ClampScroll(k);
    std::lock_guard<plat::Lock> hold(mixerViewLock);
    // Stays raised while items are drawn onto a freshly copied background. Rebuild raises it for
    // the same case, but not when it redraws items over an existing strip.
    mixerDraw.stripBuildInProgress = 1;
    BeginMixerRedrawBatch();
    for (std::int32_t slot = 0; slot < n; ++slot) {
        const std::int32_t position = v.firstStrip + slot;
        const std::int32_t channel = ChannelAtStrip(position);
        // The slot is marked as empty, so a channel that lands there later gets a fresh
        // background.
        if (channel < 0) {
            StoreSlot(k, slot, -1, -1);
            continue;
        }
        const std::int32_t kind = channelKinds[channel];
        CopyBackground(k, slot, kind);
        k.stripWalk(position);
        StoreSlot(k, slot, kind, channel);
    }
    mixerDraw.stripBuildInProgress = 0;
    EndMixerRedrawBatch();
    // Slots past the drawn ones lose their records, so Rebuild does not mistake old pixels there
    // for a strip it can reuse.
    for (std::int32_t slot = n; slot < kMixerChannels; ++slot) StoreSlot(k, slot, -1, -1);
    v.builtFirstStrip = v.firstStrip;
}

// Brings the visible slots up to date with the least drawing, then shows them if invalidate is
// set. With full set, a slot's items are redrawn even when its channel is the same. It can run on
// the window's thread or on the redraw thread.
void Rebuild(const StripViewKind& k, std::int32_t full, std::int32_t invalidate) {
    MixerViewState& v = k.view;
    if (v.hwnd == 0) return;
    if (k.back.bitmap == 0 || k.back.info.height < StripHeight(k)) {
        Build(k);
    } else {
        // Cleared before the repaint below; otherwise the paint handler would see it and run
        // another full rebuild.
        v.rebuildPending = 0;
        const std::int32_t n = std::min(v.stripCount, k.back.capacity);
        ClampFirstStrip(k);
        // Only the Zoom view corrects its row scroll here. The Full view's scroll is corrected in
        // Build, in ScrollRows and while it is being resized.
        if (k.id == kMixerZoom) ClampScroll(k);
        {
            std::lock_guard<plat::Lock> hold(mixerViewLock);
            BeginMixerRedrawBatch();
            for (std::int32_t slot = 0; slot < n; ++slot) {
                const std::int32_t position = v.firstStrip + slot;
                const std::int32_t channel = ChannelAtStrip(position);
                const std::int32_t kind = channel >= 0 ? channelKinds[channel] : -1;
                if (kind < 0) continue;
                // There are three costs, dearest first. A new kind needs another background and
                // all items; full redraws the items on the old background; a new channel of the
                // same kind goes through changesWalk. When input 3 moves into the slot of input 2,
                // the background stays. A slot with the same kind and channel is left alone.
                if (kind != k.data.builtKind[slot]) {
                    CopyBackground(k, slot, kind);
                    mixerDraw.stripBuildInProgress = 1;
                    k.stripWalk(position);
                    mixerDraw.stripBuildInProgress = 0;
                } else if (full != 0) {
                    k.stripWalk(position);
                } else if (channel != k.data.builtChannel[slot]) {
                    // The old channel goes along so the walk can tell what the slot's pixels
                    // currently show.
                    k.changesWalk(position, k.data.builtChannel[slot]);
                }
                StoreSlot(k, slot, kind, channel);
                // Gives the processor away for a millisecond after a strip while the engine runs.
                // This makes a wide redraw take longer, and mixerViewLock stays held across it.
                if (engineRunning.load() != 0) plat::sleepMs(1);
            }
            EndMixerRedrawBatch();
            // Slots now out of view keep their kind, because their background pixels are still
            // valid. Dropping the channel alone makes them go through changesWalk when the window
            // is widened, with no new background.
            for (std::int32_t slot = n; slot < kMixerChannels; ++slot) k.data.builtChannel[slot] = -1;
        }
    }
    {
        // The lock is let go again before the window is updated. updateWindow runs the paint
        // handler before it returns, and that handler takes mixerViewLock; when this runs on the
        // redraw thread, holding the lock here would leave both threads waiting.
        std::lock_guard<plat::Lock> hold(mixerViewLock);
        k.rebuilding = 1;
    }
    if (invalidate != 0) {
        plat::invalidateRect(v.hwnd, nullptr, false);
        plat::updateWindow(v.hwnd);
    }
    std::lock_guard<plat::Lock> hold(mixerViewLock);
    v.builtFirstStrip = v.firstStrip;
    k.rebuilding = 0;
}

// Works out the client area, the title and close rectangles and the number of whole strips. During
// a resize the proposed window rectangle is passed, since the window does not have that size yet;
// the frame is taken off it to get the client size. With null the real client area is read.
void Layout(const StripViewKind& k, const plat::Rect* proposed) {
    MixerViewState& v = k.view;
    plat::Rect client{};
    if (proposed != nullptr) {
        client = {0, 0, proposed->right - proposed->left - thickFrameWidth,
                  proposed->bottom - proposed->top - thickFrameHeight};
    } else if (v.hwnd != 0) {
        plat::getClientRect(v.hwnd, client);
    }
    v.clientRect = client;
    const std::int32_t closeWidth = SkinWidth(skin::JUX_TitleBar_Close);
    v.closeRect = {client.right - closeWidth, 0, client.right, titleBarHeight};
    v.titleBarRect = {0, 0, client.right - closeWidth, titleBarHeight};
    // Partly visible strips are not counted: a client 660 wide with an origin of 20 and strips of
    // 80 shows 8. A zero strip width leaves the old count and avoids a division by zero.
    if (k.stripWidth > 0)
        v.stripCount = std::clamp((client.right - v.stripOriginX) / k.stripWidth, 0, kMixerChannels);
    // The slots may no longer match the new size. Build, Rebuild or the next paint of a visible
    // view clears this.
    v.rebuildPending = 1;
}

void DrawTitle(const StripViewKind& k, std::int32_t redrawBar) {
    MixerViewState& v = k.view;
    if (!Visible(v) || v.windowDc == 0) return;
    if (redrawBar != 0) DrawViewTitleBar(v.hwnd, v.windowDc, 1, 0);
    // Room for the longest result: the caption of 7 characters, 6 for the Full mixer's brackets
    // and spaces, and a name of up to 259 fit in 300.
    char text[300];
    char name[260];
    GetFileNamePart(currentMixTemplate, name);
    if (name[0] != '\0')
        std::snprintf(text, sizeof text, k.id == kMixerFull ? "%s  [ %s ]" : "%s [%s]", k.caption, name);
    else std::snprintf(text, sizeof text, "%s", k.caption);
    // The text ends where the close button begins, so a long template name is shortened with an
    // ellipsis and does not run under the button.
    plat::Rect r{kit::kTitleTextInset, 0, v.closeRect.left, titleBarHeight};
    const plat::Color old =
        plat::setTextColor(v.windowDc, focusedView == v.hwnd ? activeTitleTextColor : titleTextColor);
    plat::drawText(v.windowDc, text, r, plat::kDtSingleLine | plat::kDtVCenter | plat::kDtPathEllipsis | plat::kDtNoPrefix);
    plat::setTextColor(v.windowDc, old);
}

// Tiles the skin bitmap from the strip origin to the right edge. It covers any names drawn there
// before, so DrawChannelNumbers has to come after it.
void PaintNameBar(const StripViewKind& k) {
    MixerViewState& v = k.view;
    if (v.windowDc == 0) return;
    const BitmapDescription& info = skinBitmaps.mixerClientYInfo[k.id == kMixerFull ? 0 : 1];
    const plat::BitmapH bar = skinBitmaps.mixerClientY[k.id == kMixerFull ? 0 : 1];
    // The width test also protects the loop below, which would not advance with a tile of width 0.
    if (bar == 0 || info.width <= 0) return;
    const plat::DcH tile = v.clientDc != 0 ? v.clientDc : plat::createCompatibleDc(v.windowDc);
    const plat::GdiObjectH old = plat::selectObject(tile, bar);
    for (std::int32_t x = v.stripOriginX; x < ClientRight(v); x += info.width)
        BlitLocked(v.windowDc, x, titleBarHeight, info.width, info.height, tile, 0, 0, plat::kSrcCopy);
    // The old bitmap is selected back before the context is deleted, because a bitmap still
    // selected into a context cannot be freed properly later.
    plat::selectObject(tile, old);
    if (tile != v.clientDc) plat::deleteDc(tile);
}

// Channel numbers count from 0 across inputs, returns and outputs, while names restart at 01 in a
// section: the channel equal to mixerFirstReturn gives R-01. The text goes into the caller's
// buffer, and that pointer is returned.
const char* ShortName(std::int32_t channel, char* out, std::size_t size) {
    if (channel < mixerFirstReturn) std::snprintf(out, size, "I-%02d", channel + 1);
    else if (channel < mixerFirstOutput) std::snprintf(out, size, "R-%02d", channel - mixerFirstReturn + 1);
    else std::snprintf(out, size, "O-%02d", channel - mixerFirstOutput + 1);
    return out;
}

const char* LongName(std::int32_t channel, char* out, std::size_t size) {
    if (channel < mixerFirstReturn) std::snprintf(out, size, "Input %02d", channel + 1);
    else if (channel < mixerFirstOutput) std::snprintf(out, size, "Rtn %02d", channel - mixerFirstReturn + 1);
    else std::snprintf(out, size, "Out %02d", channel - mixerFirstOutput + 1);
    return out;
}

void DrawChannelNumbers(const StripViewKind& k) {
    MixerViewState& v = k.view;
    if (v.windowDc == 0) return;
    char name[32];
    for (std::int32_t slot = 0; slot < v.stripCount; ++slot) {
        const std::int32_t channel = ChannelAtStrip(v.firstStrip + slot);
        if (channel < 0) break;
        plat::Rect r{v.stripOriginX + slot * k.stripWidth, titleBarHeight, v.stripOriginX + (slot + 1) * k.stripWidth,
                     v.stripOriginY};
        // The Full view has room for one short name per strip. The Zoom view goes on to draw the
        // long name with the channel's label 18 pixels lower.
        if (k.id == kMixerFull) {
            plat::drawText(v.windowDc, ShortName(channel, name, sizeof name), r,
                           plat::kDtCenter | plat::kDtVCenter | plat::kDtSingleLine | plat::kDtNoPrefix);
            continue;
        }
        plat::Rect top{r.left, r.top + 2, r.right, r.bottom};
        plat::drawText(v.windowDc, LongName(channel, name, sizeof name), top,
                       plat::kDtCenter | plat::kDtWordBreak | plat::kDtNoPrefix);
        const char* label = channelLabels[channel];
        plat::Rect lr{r.left + 2, r.top + 20, r.right - 2, r.bottom};
        const plat::GdiObjectH old = plat::selectObject(v.windowDc, labelFont);
        // A long label is drawn from the left, so its beginning stays readable; centring would cut
        // off both ends.
        const bool centred = static_cast<std::int32_t>(std::strlen(label)) < mixerLabelCenterLimit;
        plat::drawText(v.windowDc, label, lr,
                       (centred ? plat::kDtCenter : plat::kDtLeft) | plat::kDtSingleLine | plat::kDtNoPrefix);
        plat::selectObject(v.windowDc, old != 0 ? old : uiFont);
    }
}

// --- the hot-strip frame ---

void EraseHotFrame(const StripViewKind& k) {
    // The frame exists only on the window, not in the back buffer, so copying the strip from the
    // buffer removes it.
    MixerViewState& v = k.view;
    // Reading and resetting the slot in one step means two threads cannot both take the same
    // frame. The slot is used and not the position, because the view may have scrolled since the
    // frame was drawn.
    const std::int32_t slot = k.data.frameSlot.exchange(-1);
    if (slot < 0 || v.windowDc == 0 || v.backDc == 0) return;
    const std::int32_t x = slot * k.stripWidth;
    BlitLocked(v.windowDc, v.stripOriginX + x, v.stripOriginY, k.stripWidth, ClientBottom(v) - v.stripOriginY,
               v.backDc, x, v.scrollY, plat::kSrcCopy);
}

// Paints two bars, 2 pixels wide, along the sides of a visible strip and records the slot for
// EraseHotFrame. It does not remove an earlier frame, so a caller that moves the frame erases it
// first or repaints the strips.
void DrawHotFrame(const StripViewKind& k, std::int32_t position) {
    MixerViewState& v = k.view;
    if (!Visible(v) || position < 0 || position < v.firstStrip || position >= v.firstStrip + v.stripCount ||
        v.windowDc == 0) {
        // The hot strip is out of view or the window hidden, so there is no frame left for
        // EraseHotFrame to remove.
        k.data.frameSlot = -1;
        return;
    }
    const std::int32_t slot = position - v.firstStrip;
    const std::int32_t x = v.stripOriginX + slot * k.stripWidth;
    const std::int32_t bottom = ClientBottom(v);
    plat::fillRect(v.windowDc, plat::Rect{x, v.stripOriginY, x + 2, bottom}, hotChannelBrush);
    plat::fillRect(v.windowDc, plat::Rect{x + k.stripWidth - 2, v.stripOriginY, x + k.stripWidth, bottom},
                   hotChannelBrush);
    k.data.frameSlot = slot;
}

// --- scrolling ---

void ScrollTo(const StripViewKind& k, std::int32_t position) {
    MixerViewState& v = k.view;
    // Positions outside the channel range are ignored rather than clamped; a valid one too near
    // the end is moved back by ClampFirstStrip. The hot strip is not changed here, so callers set
    // it themselves.
    if (position == v.firstStrip || position > kMixerChannels - 1 || position < 0) return;
    v.firstStrip = position;
    ClampFirstStrip(k);
    Rebuild(k, 0, 1);
    // Ends a pending jump gesture: the anchor under the cursor now belongs to another strip, and a
    // MsgJumpGesture still in the queue is ignored once this word is 0.
    SetHoldWord(v.channelPopup[0], 0);
}

// Moves the hot strip by one, or by a page of n strips, and scrolls the view where needed to keep
// up. FollowHot is not called here, so the other views follow later through AfterHotChange.
void ScrollStrips(const StripViewKind& k, std::int32_t right, std::int32_t page) {
    MixerViewState& v = k.view;
    std::int32_t h = hotStrip;
    const std::int32_t f = v.firstStrip, n = v.stripCount;
    if (right != 0) {
        if (h > 64) return;
        if (page != 0) {
            // A page that would pass the last strip goes to the end instead. With 8 strips shown
            // and the hot strip at 60, 68 is past 65, so the last page is shown and strip 65
            // becomes hot.
            if (h + n > 65) {
                ScrollTo(k, kMixerChannels - n);
                h = 65;
            } else {
                ScrollTo(k, f + n);
                h += n;
            }
        } else {
            // The view moves only when the hot strip is at or past its right side. With strips 0
            // to 7 shown and 7 hot, the view goes to 1 and strip 8 becomes hot; with 3 hot, only
            // the frame moves to 4.
            if (h >= f + n - 1) ScrollTo(k, f + 1);
            ++h;
        }
    } else {
        if (h <= 0) return;
        if (page != 0) {
            if (n < f) {
                ScrollTo(k, f - n);
                h -= n;
            } else {
                ScrollTo(k, 0);
                h = 0;
            }
        } else {
            // Scrolls only when the hot strip is at or left of the first shown one. The hot strip
            // is above 0 here, so the first strip is too and the target cannot be negative.
            if (f >= h) ScrollTo(k, f - 1);
            --h;
        }
    }
    // A page to the left can overshoot when the hot strip lies left of the view: with the first
    // strip at 10, 8 shown and 3 hot, the result is -5 and becomes 0.
    SetMixerHotPosition(std::clamp(h, 0, kMixerChannels - 1));
}

// Goes to the start of the next or previous section, judged by the first visible strip and not by
// the hot one. From the middle of a section, the previous jump lands on that section's own start
// first.
void JumpSection(const StripViewKind& k, bool next) {
    MixerViewState& v = k.view;
    const std::int32_t f = v.firstStrip;
    std::int32_t target = 0;
    if (next) {
        if (f >= mixerFirstOutput) return;
        target = f >= mixerFirstReturn ? mixerFirstOutput : mixerFirstReturn;
    } else {
        if (f == 0) return;
        target = f > mixerFirstOutput ? mixerFirstOutput : f > mixerFirstReturn ? mixerFirstReturn : 0;
    }
    // Limits the jump to the last full page. If that is where the view already stands, nothing
    // changes, not even the hot strip.
    target = std::min(target, kMixerChannels - std::max(1, v.stripCount));
    if (target == f) return;
    v.firstStrip = target;
    Rebuild(k, 0, 1);
    SetHoldWord(v.channelPopup[0], 0);
    SetMixerHotPosition(v.firstStrip);
}

void ScrollRows(const StripViewKind& k, std::int32_t delta) {
    MixerViewState& v = k.view;
    // The sum is formed in 64 bits and clamped before it is narrowed, so a very large step cannot
    // overflow. Callers can pass more than the strip's height to reach an end.
    std::int32_t y = static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t(v.scrollY) + delta, 0, StripHeight(k)));
    const std::int32_t limit = StripHeight(k) - (ClientBottom(v) - v.stripOriginY);
    if (y > limit) y = limit;
    if (y < 0) y = 0;
    if (y == v.scrollY) return;
    v.scrollY = y;
    // The buffer holds the strips at full height, so no item is redrawn. The copy covers the hot
    // frame, which callers draw again when the move is done.
    CopyStripArea(k);
}

// --- the right-button hold and the jump popup ---

plat::Rect StripAreaOnScreen(const MixerViewState& v) {
    plat::Rect r{v.stripOriginX, v.stripOriginY, ClientRight(v), ClientBottom(v)};
    plat::Point a{r.left, r.top}, b{r.right, r.bottom};
    plat::clientToScreen(v.hwnd, a);
    plat::clientToScreen(v.hwnd, b);
    return {a.x, a.y, b.x, b.y};
}

// The request is cleared before the thread is resumed, so it does not wake to find an old request
// to stop.
void ResumeHover() {
    WorkerThread& hover = workerThreads[kUiHoverThread];
    hover.suspendRequest = 0;
    if (hover.handle != 0) plat::resumeThread(hover.handle);
}

void SuspendHover() { workerThreads[kUiHoverThread].suspendRequest = 1; }

// Begins a hold whose direction is not known yet. Two words carry the state: rightDragScroll and
// channelPopup[0] both 1 is undecided, the first alone is a vertical scroll, the second alone is
// the jump popup, and both 0 is idle.
void StartHold(MixerViewState& v) {
    if (HoldWord(v.rightDragScroll) != 0) return;
    const plat::Rect area = StripAreaOnScreen(v);
    ClipCursorRect(&area);
    plat::setCursor(cursors.hvScroll);
    plat::Point at{};
    plat::getCursorPos(at);
    // The anchor is stored before the two state words, and the hover thread is resumed last, so a
    // poll that sees a running hold finds its starting point in place.
    SetHoldWord(v.channelPopup[1], at.x);
    SetHoldWord(v.dragLastY, at.y);
    SetHoldWord(v.rightDragScroll, 1);
    SetHoldWord(v.channelPopup[0], 1);
    ResumeHover();
}

void EndHold(const StripViewKind& k) {
    MixerViewState& v = k.view;
    // With no hold running this leaves capture and cursor alone, so the release after a plain
    // right click does not disturb them.
    if (HoldWord(v.rightDragScroll) == 0 && HoldWord(v.channelPopup[0]) == 0) return;
    ClipCursorRect(nullptr);
    plat::releaseCapture();
    plat::setCursor(plat::loadCursor(plat::kCursorArrow));
    SetHoldWord(v.rightDragScroll, 0);
    SetHoldWord(v.channelPopup[0], 0);
    SuspendHover();
    // Scrolling by rows during the hold copied the strips over the frame, so it is drawn again
    // once the hold is over.
    DrawHotFrame(k, hotStrip);
}

void PollVertical(const StripViewKind& k) {
    MixerViewState& v = k.view;
    if (HoldWord(v.rightDragScroll) == 0) return;
    plat::Point at{};
    plat::getCursorPos(at);
    if (HoldWord(v.channelPopup[0]) != 0) {
        if (at.y <= HoldWord(v.dragLastY) - 5 || at.y >= HoldWord(v.dragLastY) + 5) {
            SetHoldWord(v.dragLastY, HoldWord(HoldWord(v.dragLastY)) + (at.y < HoldWord(v.dragLastY) ? -5 : 5));
            SetHoldWord(v.channelPopup[0], 0);
            // Posted instead of done here because a thread can set the mouse capture only for its
            // own windows, and polling need not run on the window's thread.
            plat::postMessage(v.hwnd, MsgVerticalHold, 0, 0);
        }
        return;
    }
    // The distance from the anchor is added to the scroll at every poll, so the further the cursor
    // is from it, the faster the rows move: 12 pixels below means 12 rows each time. The scroll
    // goes on while the cursor rests there.
    if (at.y < HoldWord(v.dragLastY)) ScrollRows(k, at.y - HoldWord(v.dragLastY));
    else if (at.y > HoldWord(v.dragLastY)) ScrollRows(k, at.y - HoldWord(v.dragLastY));
}

// Decides for the jump popup once the cursor is 5 pixels or more to either side. With an anchor of
// 100, 96 to 104 changes nothing, while 95 or 105 opens the popup.
void PollJump(const StripViewKind& k) {
    MixerViewState& v = k.view;
    if (HoldWord(v.channelPopup[0]) == 0 || HoldWord(v.rightDragScroll) == 0) return;
    plat::Point at{};
    plat::getCursorPos(at);
    if (at.x > HoldWord(v.channelPopup[1]) - 5 && at.x < HoldWord(v.channelPopup[1]) + 5) return;
    // channelPopup[0] stays 1, which tells the MsgJumpGesture handler that the gesture is still
    // wanted.
    SetHoldWord(v.rightDragScroll, 0);
    SuspendHover();
    ClipCursorRect(nullptr);
    plat::setCursor(plat::loadCursor(plat::kCursorArrow));
    // A move to the right passes 1, which becomes left alignment, so the menu opens in the
    // direction of the move.
    plat::postMessage(v.hwnd, MsgJumpGesture, at.x > HoldWord(v.channelPopup[1]) ? 1 : 0, 0);
}

void FollowHot(const StripViewKind& k);

void ShowChannelMenu(const StripViewKind& k, std::int32_t leftAligned) {
    MixerViewState& v = k.view;
    MixerPopup popup = BeginMixerPopup();
    char text[64];
    for (std::int32_t p = 0; p < kMixerChannels; ++p) {
        const std::int32_t c = ChannelAtStrip(p);
        if (c < mixerFirstReturn) std::snprintf(text, sizeof text, "[Input %.02u]", unsigned(c + 1));
        else if (c < mixerFirstOutput) std::snprintf(text, sizeof text, "[Rtn %.02u]", unsigned(c - mixerFirstReturn + 1));
        else std::snprintf(text, sizeof text, "[Output %.02u]", unsigned(c - mixerFirstOutput + 1));
        if (c >= 0 && channelLabels[c][0] != '\0') {
            const std::size_t used = std::strlen(text);
            std::snprintf(text + used, sizeof text - used, " - %s", channelLabels[c]);
        }
        // The item number is 10000 plus the position. A menu closed without a choice gives a
        // number below that range and is filtered out after tracking.
        AddMixerPopupItem(popup, 10000u + static_cast<std::uint32_t>(p), text, p == hotStrip);
    }
    plat::Point at{};
    plat::getCursorPos(at);
    mixerPopupRightAligned = leftAligned == 0 ? 1 : 0;
    const std::int32_t chosen =
        TrackMixerPopupAt(popup, at, leftAligned != 0 ? plat::kPopupLeftAlign : plat::kPopupRightAlign);
    mixerPopupRightAligned = 0;
    UpdateAllViews();
    FlushMouseMessages();
    if (chosen < 10000 || chosen >= 10000 + kMixerChannels) return;
    const std::int32_t p = chosen - 10000;
    // Nothing would move, so the rebuild and the follow work are skipped.
    if (p == v.firstStrip && p == hotStrip) return;
    ScrollTo(k, p);
    SetMixerHotPosition(p);
    FollowHot(k);
}

// --- following the hot strip ---

void FollowOther(const StripViewKind& other) {
    MixerViewState& v = other.view;
    if (hotStrip < v.firstStrip) ScrollTo(other, hotStrip);
    else if (hotStrip >= v.firstStrip + v.stripCount) ScrollTo(other, std::max(0, hotStrip - v.stripCount + 1));
    EraseHotFrame(other);
    DrawHotFrame(other, hotStrip);
}

// Passes the hot strip on to solo, the other mixer, the track view and the Exploded mixer, as
// preferences and locks allow. A locked view neither leads nor is moved by the other mixer.
void FollowHot(const StripViewKind& k) {
    // Cleared first, so a hot change made during the follow work is kept for the next
    // AfterHotChange.
    mixerHotChanged = 0;
    if (soloFollowsHotTrack != 0) MoveHotTrackSolo(hotStrip, 0);
    const std::int32_t channel = ChannelAtStrip(hotStrip);
    if (k.id == kMixerFull) {
        if (fullMixerView.lock != 0) return;
        if (prefs.fullMixerToZoomMixer != 0 && zoomMixerView.lockMode == 0) FollowOther(Zoom());
        if (prefs.fullMixerToMultiTrack != 0 && channel >= 0) SelectTrack(channel, 1);
        if (prefs.fullZoomToWideMixer != 0 && wideMixerView.lock != 0) return;
        if (Visible(explodedMixerView) && channel >= 0) ShowExplodedMixerForTrack(channel, 0);
        return;
    }
    if (zoomMixerView.lockMode != 0) return;
    if (prefs.fullMixerToZoomMixer != 0 && fullMixerView.lock == 0) FollowOther(Full());
    if (prefs.zoomMixerToMultiTrack != 0 && channel >= 0) SelectTrack(channel, 1);
}

void AfterHotChange(const StripViewKind& k) {
    if (mixerHotChanged != 0) FollowHot(k);
}

// --- paging the Zoom mixer by sections ---

std::int32_t SectionBottoms(std::int32_t kind, const std::int32_t*& rows) {
    static constexpr std::int32_t kInput[] = {240, 1168, 1898, 2026, 3090, 3433, 3945, 4293};
    static constexpr std::int32_t kReturn[] = {2356, 2700, 3096, 3433, 3945, 4293};
    static constexpr std::int32_t kOutput[] = {3090, 3433, 3945, 4293};
    if (kind == kChannelReturn) {
        rows = kReturn;
        return 6;
    }
    if (kind == kChannelOutput) {
        rows = kOutput;
        return 4;
    }
    rows = kInput;
    return 8;
}

std::int32_t HotKind() {
    const std::int32_t c = ChannelAtStrip(hotStrip);
    return c >= 0 ? channelKinds[c] : kChannelInput;
}

}  // namespace

// --- paging, shared with the Exploded mixer ---

std::int32_t PageDownTarget(std::int32_t kind, std::int32_t scrollY, std::int32_t visible, std::int32_t stripHeight) {
    const std::int32_t d = scrollY + visible;
    // The end of the strip is already in view, so the scroll is returned unchanged and Page does
    // nothing.
    if (d >= stripHeight) return scrollY;
    const std::int32_t* rows = nullptr;
    const std::int32_t n = SectionBottoms(kind, rows);
    std::int32_t t = 4293;
    for (std::int32_t i = 0; i < n; ++i)
        if (rows[i] > d) {
            t = rows[i];
            break;
        }
    std::int32_t y = t > stripHeight ? stripHeight - visible : t - visible;
    return std::max(0, y);
}

// Takes the last section bottom above the last visible row, the reverse of PageDownTarget. For an
// input at 1298 with 600 rows visible, the last row is 1898, the bottom before it is 1168, and the
// result is 568.
std::int32_t PageUpTarget(std::int32_t kind, std::int32_t scrollY, std::int32_t visible) {
    const std::int32_t d = scrollY + visible;
    if (d <= 0) return scrollY;
    const std::int32_t* rows = nullptr;
    const std::int32_t n = SectionBottoms(kind, rows);
    std::int32_t t = kind == kChannelReturn ? 2356 : kind == kChannelOutput ? 3090 : 0;
    bool found = false;
    // The comparison is strict, so a view that already ends on a section bottom moves to the one
    // before it instead of staying put.
    for (std::int32_t i = n - 1; i >= 0; --i)
        if (rows[i] < d) {
            t = rows[i];
            found = true;
            break;
        }
    if (!found) t = kind == kChannelReturn ? 2356 : kind == kChannelOutput ? 3090 : 0;
    return t > visible ? t - visible : 0;
}

namespace {

// The section rows come from the hot strip's kind, and the whole view scrolls by them, including
// strips of other kinds. A position without a channel is paged like an input.
void Page(const StripViewKind& k, bool down) {
    MixerViewState& v = k.view;
    const std::int32_t visible = ClientBottom(v) - v.stripOriginY;
    const std::int32_t y = down ? PageDownTarget(HotKind(), v.scrollY, visible, StripHeight(k))
                                : PageUpTarget(HotKind(), v.scrollY, visible);
    if (y == v.scrollY) return;
    v.scrollY = y;
    CopyStripArea(k);
    DrawHotFrame(k, hotStrip);
}

// --- the window procedure ---

bool InStripArea(const MixerViewState& v) { return mouseX >= v.stripOriginX && mouseY >= v.stripOriginY; }

void StoreMouse(plat::LParam lParam) {
    // The halves are read as signed 16-bit values because a captured mouse can be left of or above
    // the client: 0xFFFB means -5, not 65531.
    mouseX = static_cast<std::int16_t>(lParam & 0xFFFF);
    mouseY = static_cast<std::int16_t>((lParam >> 16) & 0xFFFF);
}

void Refocus(const MixerViewState& v) {
    (void)v;
    if (lastFocusedMixer != 0 && lastFocusedMixer != focusedView) FocusView(lastFocusedMixer);
}

// Ends whichever kind of drag is running. Zone drags and readout drags keep separate state, so
// both are checked.
void EndZoneDrag() {
    if (dragMode != 0) {
        dragMode = 0;
        plat::releaseCapture();
        ClipCursorRect(nullptr);
        plat::setCursor(plat::loadCursor(plat::kCursorArrow));
    }
    if (readoutDragMode.load() != 0) EndReadoutDrag();
}

// A right click during a drag ends it at the zone's default: true when one ran.
bool SnapRunningDrag() {
    if (dragMode != 0) {
        // The mode is kept in a local because it is cleared before the snap, yet still decides
        // which snap to run.
        const std::int32_t mode = dragMode;
        dragMode = 0;
        plat::releaseCapture();
        if (mode == 2) SnapXyPanToDefault(0);
        else SnapZoneToDefault();
        return true;
    }
    if (readoutDragMode.load() != 0) {
        SuspendHover();
        EndReadoutDrag();
        SnapZoneToDefault();
        return true;
    }
    return false;
}

void TogglePlayByRightClick() {
    if (prefs.noRightMouseEngineToggle != 0 || liveInputMode.load() != 0) return;
    netTransportOwner = 0;
    TogglePlay(0);
}

void EdgeStep(const StripViewKind& k, std::int32_t right) {
    ScrollStrips(k, right, 0);
    AfterHotChange(k);
    plat::sleepMs(kEdgePauseMs);
}

// Near an edge of the strip area: one step of edge scrolling; true when it ran.
bool EdgeScroll(const StripViewKind& k, std::int32_t x) {
    MixerViewState& v = k.view;
    const std::int32_t right = ClientRight(v);
    // Tests that at least one strip is hidden on the right. With 8 strips shown, the last first
    // strip that still allows a step is 57.
    if (x >= right - kEdgeWidth && v.firstStrip + v.stripCount <= 65) {
        EdgeStep(k, 1);
        return true;
    }
    if (x < v.stripOriginX + kEdgeWidth && v.firstStrip > 0) {
        EdgeStep(k, 0);
        return true;
    }
    return false;
}

void KeyDown(const StripViewKind& k, plat::WParam key) {
    MixerViewState& v = k.view;
    const bool shift = IsKeyDown(plat::kVkShift) != 0;
    const bool ctrl = IsKeyDown(plat::kVkControl) != 0;
    const bool zoom = k.id == kMixerZoom;
    switch (key) {
    case plat::kVkTab:
        if (ctrl) LocateAutomationEntry();
        else GotoAdjacentEntryEdge(shift ? 1 : 0);
        break;
    case plat::kVkReturn:
        if (prefs.noSpaceBarEngineToggle != 0) break;
        if (recordMeterCount > 0) ToggleRecord(1);
        else {
            netTransportOwner = 0;
            TogglePlayWithPreload(1);
        }
        break;
    case plat::kVkSpace:
        if (prefs.noSpaceBarEngineToggle != 0) break;
        if (recordMeterCount > 0) ToggleRecordPause(1);
        else {
            netTransportOwner = 0;
            TogglePlay(1);
        }
        break;
    case plat::kVkHome:
        ScrollTo(k, 0);
        SetMixerHotPosition(0);
        break;
    case plat::kVkEnd:
        // Position 65 is meant as the last strip; ScrollTo turns it into the start of the last
        // full page, and the strip itself becomes hot.
        ScrollTo(k, 65);
        SetMixerHotPosition(65);
        break;
    case plat::kVkLeft:
        if (shift && ctrl) JumpSection(k, false);
        else if (shift) ScrollStrips(k, 0, 1);
        else if (ctrl) {
            ScrollTo(k, 0);
            SetMixerHotPosition(0);
        } else ScrollStrips(k, 0, 0);
        break;
    case plat::kVkRight:
        if (shift && ctrl) JumpSection(k, true);
        else if (shift) ScrollStrips(k, 1, 1);
        else if (ctrl) {
            ScrollTo(k, 65);
            SetMixerHotPosition(65);
        } else ScrollStrips(k, 1, 0);
        break;
    case plat::kVkUp:
        // The Zoom strips move by 30, 200 or 20000 rows and the Full ones by 20, 80 or 5000.
        // ScrollRows clamps the result, so the Ctrl steps act as a jump toward the end.
        ScrollRows(k, -(ctrl ? (zoom ? 20000 : 5000) : shift ? (zoom ? 200 : 80) : (zoom ? 30 : 20)));
        DrawHotFrame(k, hotStrip);
        break;
    case plat::kVkDown:
        ScrollRows(k, ctrl ? (zoom ? 20000 : 5000) : shift ? (zoom ? 200 : 80) : (zoom ? 30 : 20));
        DrawHotFrame(k, hotStrip);
        break;
    case plat::kVkPrior:
        if (zoom) Page(k, false);
        break;
    case plat::kVkNext:
        if (zoom) Page(k, true);
        break;
    case 'A':
        if (ctrl) break;
        if (shift) ToggleAutomationDisable();
        else ToggleAutomationWrite();
        break;
    case 'L': ToggleLiveInputMode(); break;
    case 'O': ToggleAutomationOffset(ctrl ? 1 : 0); break;
    case plat::kVkAdd:
    case plat::kVkSubtract:
        // The track view gets the focus before the zoom, so the keys that follow go there and no
        // longer to the mixer.
        FocusView(mtView.hwnd);
        if (key == plat::kVkAdd) ctrl ? ZoomMtInFully() : ZoomMtIn();
        else ctrl ? ZoomMtOutFully() : ZoomMtOut();
        break;
    default:
        if (key >= plat::kVkNumpad0 + 1 && key <= plat::kVkNumpad9) {
            const std::int32_t n = static_cast<std::int32_t>(key - plat::kVkNumpad0);  // 1..9
            // Digit 1 gives a waveform scale of 8388608, halved with each further digit down to
            // 32768 at 9. Without Ctrl the zoom grows fourfold per digit: 1, 4, 16, up to 65536.
            if (ctrl) SetWaveformScale(8388608 >> (n - 1));
            else SetMtZoom(1u << (2 * (n - 1)));
        }
        break;
    }
    (void)v;
}

// Returning directly means the message is finished; breaking out of the switch hands it on to the
// default procedure.
plat::LResult StripWndProc(const StripViewKind& k, plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                           plat::LParam lParam) {
    MixerViewState& v = k.view;
    const bool full = k.id == kMixerFull;
    switch (message) {
    case plat::kMsgSetFocus: lastFocusedMixer = window; break;
    case plat::kMsgDestroy:
        // Shutdown destroys the views by class: their DCs and buffer go with them.
        if (window == v.hwnd) FreeMixerViewResources(v, k.back);
        break;
    case plat::kMsgPaint: {
        // A view shown by a layout recall while hidden missed the redraws of
        // its parameters: its strips are drawn again before they are shown.
        if (v.rebuildPending != 0 && Visible(v)) Rebuild(k, 1, 0);
        // Drawing goes through the view's own context, not the one in ps. beginPaint is still
        // required, because it marks the window as painted; without it the system would keep
        // sending paint messages.
        plat::PaintStruct ps;
        plat::beginPaint(window, ps);
        {
            std::lock_guard<plat::Lock> hold(mixerViewLock);
            DrawViewTitleBar(window, v.windowDc, 1, 0);
            DrawTitle(k, 0);
            PaintNameBar(k);
            DrawChannelNumbers(k);
            DrawMixerSelection(window);
            if (v.backDc != 0 && k.back.bitmap != 0) {
                const std::int32_t width = std::min(ClientRight(v) - v.stripOriginX, k.back.info.width);
                BlitLocked(v.windowDc, v.stripOriginX, v.stripOriginY, width, ClientBottom(v) - v.stripOriginY,
                           v.backDc, 0, v.scrollY, plat::kSrcCopy);
            }
            // Comes last, because the strip copy above would cover the frame.
            DrawHotFrame(k, hotStrip);
        }
        plat::endPaint(window, ps);
        return 0;
    }
    case plat::kMsgClose:
        if (full) HideFullMixer();
        else HideZoomMixer();
        return 0;
    // Returning 1 keeps the cursor set here or by a running drag; the default procedure would put
    // the class cursor back on the next mouse move.
    case plat::kMsgSetCursor:
        if (waitCursorActive.load() != 0) return 1;
        if (HoldWord(v.rightDragScroll) != 0) {
            if (HoldWord(v.channelPopup[0]) == 0) plat::setCursor(cursors.vScroll);
            return 1;
        }
        if (dragMode != 0 || readoutDragMode.load() != 0) return 1;
        if ((lParam & 0xFFFF) == static_cast<plat::LParam>(plat::kHitClient)) {
            if (liveInputMode.load() != 0) {
                plat::setCursor(cursors.liveMode);
                return 1;
            }
            if (selectedChannelCount > 0) {
                plat::setCursor(cursors.selectedChan);
                return 1;
            }
        }
        break;
    case plat::kMsgGetMinMaxInfo: {
        auto* info = reinterpret_cast<plat::MinMaxInfo*>(lParam);
        // The window can be no smaller than minStrips whole strips, and no taller than one strip
        // plus the bars, so no empty area appears below the strips.
        info->minTrackSize.x = v.stripOriginX + k.minStrips * k.stripWidth + thickFrameWidth;
        info->minTrackSize.y = v.stripOriginY + thickFrameHeight + k.minHeightExtra;
        info->maxTrackSize.y = v.stripOriginY + StripHeight(k) + thickFrameHeight;
        return 0;
    }
    case plat::kMsgSizing: {
        auto* r = reinterpret_cast<plat::Rect*>(lParam);
        const std::int32_t width = std::max(1, k.stripWidth);
        const std::int32_t n = std::clamp((r->right - r->left - thickFrameWidth - v.stripOriginX) / width, 1, kMixerChannels);
        // The width is cut to whole strips. With an origin of 20, strips of 80 and a frame of 8, a
        // dragged width of 700 holds 8 strips and becomes 668.
        const std::int32_t snapped = v.stripOriginX + n * width + thickFrameWidth;
        // The edge under the mouse is the one that moves, so the opposite side stays in place. A
        // drag of the top or bottom edge leaves the width alone.
        if (wParam == plat::kSizingRight || wParam == plat::kSizingTopRight || wParam == plat::kSizingBottomRight)
            r->right = r->left + snapped;
        else if (wParam != plat::kSizingTop && wParam != plat::kSizingBottom)
            r->left = r->right - snapped;
        if (wParam != plat::kSizingTop && wParam != plat::kSizingBottom) v.rebuildPending = 1;
        const std::int32_t visible = r->bottom - r->top - thickFrameHeight - v.stripOriginY;
        if (v.scrollY < 0) v.scrollY = 0;
        // Growing the window at the end of the strip would show rows below it, so the scroll is
        // reduced by the excess.
        if (StripHeight(k) < visible + v.scrollY) v.scrollY = std::max(0, StripHeight(k) - visible);
        Layout(k, r);
        return 1;
    }
    case plat::kMsgExitSizeMove:
        Layout(k, nullptr);
        UpdateOtherViews(k.viewId);
        if (v.rebuildPending != 0) {
            // Drops the pending paint. The paint handler would see rebuildPending and redraw the
            // strips on this thread, which PostRebuild is about to hand to the redraw thread. The
            // plain fill covers the old picture until then.
            plat::validateRect(window, nullptr);
            {
                std::lock_guard<plat::Lock> hold(mixerViewLock);
                k.rebuilding = 1;
            }
            plat::Rect client{};
            plat::getClientRect(window, client);
            plat::fillRect(v.windowDc, client, mixerBrush);
            PostRebuild(k, 0, 1);
        }
        return 0;
    case plat::kMsgMouseMove:
        StoreMouse(lParam);
        if (dragMode != 0) {
            RunZoneMove(currentZone.handler, dragMode, static_cast<std::uint32_t>(lParam));
        } else if (mouseDragActive != 0) {
            if (selectionDragActive != 0) SelectMixerChannelsByMouse(1);
            else if (mouseX >= ClientRight(v) - kEdgeWidth || mouseX < v.stripOriginX + kEdgeWidth) {
                if (EdgeScroll(k, mouseX)) {
                    // The cursor is put back one pixel inside the edge zone, so a drag pushed
                    // further sideways gives another move message there and another step, rather
                    // than ending against the clip rectangle.
                    plat::Point back{mouseX >= ClientRight(v) - kEdgeWidth ? ClientRight(v) - kEdgeWidth + 1
                                                                          : v.stripOriginX + kEdgeWidth - 1,
                                     mouseY};
                    plat::clientToScreen(window, back);
                    plat::setCursorPos(back.x, back.y);
                }
            }
        }
        return 0;
    case plat::kMsgNcLButtonDown:
        if (!full) {
            mouseDragActive = 0;
            ClipCursorRect(nullptr);
            FocusView(window);
        }
        break;
    case plat::kMsgLButtonDown:
    case plat::kMsgLButtonDblClk: {
        if (popupMenuOpen != 0) return 0;
        StoreMouse(lParam);
        // Needs a first click that hit nothing, as recorded in clickConsumed. Otherwise, and in
        // the Zoom view, the second click falls through and is handled like a single one.
        if (message == plat::kMsgLButtonDblClk && full && clickConsumed == 0 && InStripArea(v)) {
            HitFullMixerDoubleClickZone();
            return 0;
        }
        clickConsumed = 0;
        if (lastFocusedMixer != focusedView) Refocus(v);
        if (mouseX < v.stripOriginX) return 0;
        if (full && Visible(explodedMixerView) && explodedMixerView.ownerHwnd == window) {
            HideExplodedMixer();
            plat::updateWindow(window);
        }
        if (mouseY < v.stripOriginY) {
            clickConsumed = 1;
            if (mouseY < titleBarHeight) {
                if (mouseX >= v.closeRect.left) {
                    if (full) HideFullMixer();
                    else HideZoomMixer();
                } else {
                    StartWindowDrag(window);
                }
            } else {
                // The cursor is held inside the name bar, so the selection drag cannot wander into
                // the strips or the title.
                plat::Rect bar{v.stripOriginX, titleBarHeight, ClientRight(v), v.stripOriginY};
                ClipCursorToWindowRect(window, &bar);
                mouseDragActive = 1;
                SelectMixerChannelsByMouse(0);
            }
            return 0;
        }
        // Controls come first, then the scroll edges, so a control close to the edge still works.
        // A press on neither starts a drag confined to the strip area, which can then reach the
        // edge zones.
        if (full ? HitFullMixerClickZone() != 0 : HitZoomMixerClickZone() != 0) {
            clickConsumed = 1;
        } else if (EdgeScroll(k, mouseX)) {
            clickConsumed = 1;
        } else {
            mouseDragActive = 1;
            const plat::Rect area = StripAreaOnScreen(v);
            ClipCursorRect(&area);
        }
        AfterHotChange(k);
        return 0;
    }
    case plat::kMsgLButtonUp:
        mouseDragActive = 0;
        ClipCursorRect(nullptr);
        if (!full) EraseDynThresholdLines();
        EndZoneDrag();
        if (selectionDragActive != 0) EndMixerSelectionDrag();
        AfterHotChange(k);
        return 0;
    case plat::kMsgRButtonDown: {
        if (popupMenuOpen != 0) return 0;
        StoreMouse(lParam);
        if (lastFocusedMixer != focusedView) Refocus(v);
        if (mouseX < v.stripOriginX) return 0;
        if (mouseY < v.stripOriginY) {
            if (mouseY < titleBarHeight && mouseX >= v.closeRect.left) {
                if (full) v.lock = v.lock != 0 ? 0 : 1;
                else ToggleZoomMixerLock();
                DrawViewTitleBar(window, v.windowDc, 1, 0);
                DrawTitle(k, 0);
            } else if (mouseY < titleBarHeight) {
                ShowGroupMenu(0);
            } else {
                ClearMixerChannelSelection();
            }
            return 0;
        }
        // Comes before the hold test, so a right click during a drag resets that control and
        // starts neither a hold nor playback.
        if (SnapRunningDrag()) return 0;
        if (HoldWord(v.rightDragScroll) != 0 && HoldWord(v.channelPopup[0]) != 0) return 0;
        // Both tests are needed: the wait can run out just as the button goes up, and the key
        // state confirms that it is still down. Otherwise the press counts as a click and goes
        // through the modifier keys below.
        if (WaitWithMessages(kHoldWaitMs, plat::kMsgRButtonUp) == 0 &&
            (plat::getKeyState(plat::kVkRButton) & 0x8000) != 0) {
            StartHold(v);
            return 0;
        }
        mouseDragActive = 0;
        ClipCursorRect(nullptr);
        if (IsKeyDown(plat::kVkMenu) != 0) {
            altTapPending = 0;
            full ? LocateFullMixerHit() : LocateZoomMixerHit();
            ShowChannelMemoryMenu(window);
        } else if ((plat::getKeyState(plat::kVkLButton) & 0x8000) != 0) {
            full ? LocateFullMixerHit() : LocateZoomMixerHit();
            ShowChannelMemoryMenu(window);
        } else if (IsKeyDown(plat::kVkControl) != 0) {
            if (full) HitFullMixerCtrlRightZone();
            else ShowStripInFullMixer();
        } else if (IsKeyDown(plat::kVkShift) != 0) {
            full ? LocateFullMixerHit() : LocateZoomMixerHit();
            AfterHotChange(k);
        } else if (full || HitZoomMixerCtrlRightZone() == 0) {
            TogglePlayByRightClick();
        }
        return 0;
    }
    case plat::kMsgRButtonUp:
    case plat::kMsgNcRButtonUp:
        mouseDragActive = 0;
        ClipCursorRect(nullptr);
        EndHold(k);
        return 0;
    case plat::kMsgMouseWheel: {
        if (dragMode != 0 || HoldWord(v.rightDragScroll) != 0 || readoutDragMode.load() != 0) return 0;
        // The wheel amount is the signed upper half. Turning away from the user is positive and
        // moves left; Shift moves by a page.
        const auto delta = static_cast<std::int16_t>((wParam >> 16) & 0xFFFF);
        ScrollStrips(k, delta > 0 ? 0 : 1, IsKeyDown(plat::kVkShift));
        AfterHotChange(k);
        return 0;
    }
    case plat::kMsgExitMenuLoop: SetHoldWord(v.channelPopup[0], 0); break;
    case MsgJumpGesture:
        // A hold that ended before this message arrived has cleared the word, and then no menu
        // opens.
        if (HoldWord(v.channelPopup[0]) != 0) ShowChannelMenu(k, static_cast<std::int32_t>(wParam));
        return 0;
    case MsgVerticalHold:
        plat::setCursor(cursors.vScroll);
        plat::setCapture(window);
        return 0;
    case plat::kMsgKeyDown:
        KeyDown(k, wParam);
        return 0;
    case plat::kMsgSysKeyDown:
        if (wParam == plat::kVkNumpad0) {
            UseLocatePoint(9);
            return 0;
        }
        if (wParam > plat::kVkNumpad0 && wParam <= plat::kVkNumpad9) {
            // Digits 1 to 9 select points 0 to 8, and digit 0 selects point 9.
            UseLocatePoint(static_cast<std::int32_t>(wParam - plat::kVkNumpad0 - 1));
            return 0;
        }
        break;
    case plat::kMsgKeyUp:
        // The keys that move the hot strip leave the follow work to the release, so a held arrow
        // key scrolls this view alone and the others catch up once.
        AfterHotChange(k);
        return 0;
    default: break;
    }
    return plat::defWindowProc(window, message, wParam, lParam);
}

// Makes the window and its contexts, lays it out and fills the buffer, but does not show it.
// Returns 1 if the window could not be made and 0 on success. The width is cut to whole strips:
// 400 with strips of 80 gives 5.
std::int32_t Create(const StripViewKind& k, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                    const char* className) {
    MixerViewState& v = k.view;
    const std::int32_t strips = k.stripWidth > 0 ? std::clamp(width / k.stripWidth, 1, kMixerChannels) : 1;
    const std::int32_t windowWidth = v.stripOriginX + strips * k.stripWidth + thickFrameWidth;
    // Stored layouts may hold any size; the window stays on the desktop.
    const plat::Rect place = FitLayoutRect(x, y, windowWidth, height);
    v.hwnd = plat::createWindow(0, className, k.caption, plat::kStylePopup | plat::kStyleThickFrame, place.left,
                                place.top, place.right - place.left, place.bottom - place.top, mainHwnd, 0,
                                appInstance, nullptr);
    if (v.hwnd == 0) return 1;
    v.windowDc = plat::getDC(v.hwnd);
    v.backDc = plat::createCompatibleDc(v.windowDc);
    v.clientDc = plat::createCompatibleDc(v.windowDc);
    // The window and buffer contexts are kept with the view, so font and colours are set once.
    // Code that changes them while drawing has to put them back, as DrawTitle and
    // DrawChannelNumbers do.
    for (const plat::DcH dc : {v.windowDc, v.backDc}) {
        if (uiFont != 0) plat::selectObject(dc, uiFont);
        plat::setBkMode(dc, plat::kBkTransparent);
        plat::setTextColor(dc, dc == v.backDc ? kStripTextColor : panelTextColor);
    }
    Layout(k, nullptr);
    v.firstStrip = v.builtFirstStrip = 0;
    k.data.frameSlot = -1;
    Build(k);
    return 0;
}

void Destroy(const StripViewKind& k) {
    MixerViewState& v = k.view;
    if (v.hwnd != 0 && plat::isWindow(v.hwnd)) plat::destroyWindow(v.hwnd);
    // destroyWindow already led to the same call through kMsgDestroy, so resources are released
    // twice on that path. This call serves the case where the window was gone before.
    FreeMixerViewResources(v, k.back);
}

// The window, its contexts and the buffer stay alive, so showing the view again needs no new
// window.
void Hide(const StripViewKind& k) {
    if (k.view.hwnd == 0) return;
    plat::showWindow(k.view.hwnd, plat::kShowHide);
    SetMenuCheck(k.menuId, false);
}

}  // namespace

// --- the Full mixer ---

std::int32_t CreateFullMixerWindow() {
    // An existing Full mixer is shown again, while CreateZoomMixerWindow leaves an existing window
    // as it is.
    if (fullMixerView.hwnd != 0 && plat::isWindow(fullMixerView.hwnd)) {
        plat::showWindow(fullMixerView.hwnd, plat::kShowShow);
        return 0;
    }
    const FKeyLayoutSet& s = fkeyLayouts[0];
    return Create(Full(), s.fullMixerX[0], s.fullMixerY[0], s.fullMixerWidth[0] > 0 ? s.fullMixerWidth[0] : 400,
                  s.fullMixerHeight[0] > 0 ? s.fullMixerHeight[0] : 500, "ZUNVORKEL_FULLMIXER");
}
void DestroyFullMixerWindow() { Destroy(Full()); }
void HideFullMixer() { Hide(Full()); }
void LayoutFullMixer(const plat::Rect* windowRect) { Layout(Full(), windowRect); }
void BuildFullMixerStrips() { Build(Full()); }
void RedrawFullMixerStrips(std::int32_t full, std::int32_t invalidate) { Rebuild(Full(), full, invalidate); }
void DrawFullMixerTitle(std::int32_t redrawBar) { DrawTitle(Full(), redrawBar); }
void PaintFullMixerNameBar() { PaintNameBar(Full()); }
void DrawFullMixerChannelNumbers() { DrawChannelNumbers(Full()); }
void ScrollFullMixerTo(std::int32_t position) { ScrollTo(Full(), position); }
void ScrollFullMixerStrips(std::int32_t right, std::int32_t page) { ScrollStrips(Full(), right, page); }
void ScrollFullMixerToNextSection() { JumpSection(Full(), true); }
void ScrollFullMixerToPrevSection() { JumpSection(Full(), false); }
void ScrollFullMixerDown(std::int32_t pixels) { ScrollRows(Full(), pixels); }
void ScrollFullMixerUp(std::int32_t pixels) { ScrollRows(Full(), -pixels); }
void ShowFullMixerChannelMenu(std::int32_t leftAligned) { ShowChannelMenu(Full(), leftAligned); }
void DrawFullMixerHotFrame(std::int32_t position) { DrawHotFrame(Full(), position); }
void EraseFullMixerHotFrame() { EraseHotFrame(Full()); }
void StartFullMixerRightHold() { StartHold(fullMixerView); }
void EndFullMixerRightDrag() { EndHold(Full()); }
void PollFullMixerVerticalDrag() { PollVertical(Full()); }
void PollFullMixerJumpGesture() { PollJump(Full()); }
void FollowFullMixerHotStrip() { FollowHot(Full()); }
// Compares the values last drawn with the current ones and redraws those that differ; with all
// set, the strip's items are redrawn without comparing.
void RedrawChangedFullMixerParams(std::int32_t all) {
    for (std::int32_t slot = 0; slot < fullMixerView.stripCount; ++slot) {
        const std::int32_t position = fullMixerView.firstStrip + slot;
        const std::int32_t c = ChannelAtStrip(position);
        if (c < 0) break;
        if (all != 0) DrawFullMixerStripItems(position);
        else
            for (std::int32_t p = 0; p < kChannelParams; ++p)
                if (mixerDrawnParams[c][p] != mixerParams[c][p]) RedrawFullMixerParam(position, p);
        if (engineRunning.load() != 0) plat::sleepMs(1);
    }
}
// The parameters that carry a label depend on the channel kind, and a return has two of them. The
// Zoom version uses the same numbers.
void RedrawFullMixerLabels() {
    for (std::int32_t slot = 0; slot < fullMixerView.stripCount; ++slot) {
        const std::int32_t position = fullMixerView.firstStrip + slot;
        const std::int32_t c = ChannelAtStrip(position);
        if (c < 0) break;
        const std::int32_t kind = channelKinds[c];
        if (kind == kChannelInput) RedrawFullMixerParam(position, 105);
        else if (kind == kChannelReturn) {
            RedrawFullMixerParam(position, 4);
            RedrawFullMixerParam(position, 46);
        } else RedrawFullMixerParam(position, 35);
    }
}
plat::LResult FullMixerWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
    return StripWndProc(Full(), window, message, wParam, lParam);
}

// --- the Zoom mixer ---

std::int32_t CreateZoomMixerWindow() {
    if (zoomMixerView.hwnd != 0 && plat::isWindow(zoomMixerView.hwnd)) return 0;
    const FKeyLayoutSet& s = fkeyLayouts[0];
    return Create(Zoom(), s.zoomMixerX[0], s.zoomMixerY[0], s.zoomMixerWidth[0] > 0 ? s.zoomMixerWidth[0] : 400,
                  s.zoomMixerHeight[0] > 0 ? s.zoomMixerHeight[0] : 600, "ZUNVORKEL_ZOOMMIXER");
}
void DestroyZoomMixerWindow() { Destroy(Zoom()); }
void HideZoomMixer() { Hide(Zoom()); }
void LayoutZoomMixer(const plat::Rect* windowRect) { Layout(Zoom(), windowRect); }
void BuildZoomMixerStrips() { Build(Zoom()); }
void RedrawZoomMixerStrips(std::int32_t full, std::int32_t invalidate) { Rebuild(Zoom(), full, invalidate); }
void DrawZoomMixerTitle(std::int32_t redrawBar) { DrawTitle(Zoom(), redrawBar); }
void PaintZoomMixerNameBar() { PaintNameBar(Zoom()); }
void DrawZoomMixerChannelNames() {
    if (Visible(zoomMixerView)) DrawChannelNumbers(Zoom());
}
void ScrollZoomMixerTo(std::int32_t position) { ScrollTo(Zoom(), position); }
void ScrollZoomMixerStrips(std::int32_t right, std::int32_t page) { ScrollStrips(Zoom(), right, page); }
void ScrollZoomMixerToNextSection() { JumpSection(Zoom(), true); }
void ScrollZoomMixerToPrevSection() { JumpSection(Zoom(), false); }
void PageZoomMixerDown() { Page(Zoom(), true); }
void ScrollZoomMixerDown(std::int32_t pixels) { ScrollRows(Zoom(), pixels); }
void ScrollZoomMixerUp(std::int32_t pixels) { ScrollRows(Zoom(), -pixels); }
void PageZoomMixerUp() { Page(Zoom(), false); }
void ShowZoomMixerChannelMenu(std::int32_t leftAligned) { ShowChannelMenu(Zoom(), leftAligned); }
void DrawZoomMixerHotFrame(std::int32_t position) { DrawHotFrame(Zoom(), position); }
void EraseZoomMixerHotFrame() { EraseHotFrame(Zoom()); }
void PollZoomMixerVerticalDrag() { PollVertical(Zoom()); }
void PollZoomMixerJumpGesture() { PollJump(Zoom()); }
void FollowZoomMixerHotStrip() { FollowHot(Zoom()); }
// One call unlocks from either mode. Locking gives mode 2 with Shift and 1 without; the tests here
// only ask whether the mode is nonzero.
void ToggleZoomMixerLock() {
    if (zoomMixerView.lockMode != 0) zoomMixerView.lockMode = 0;
    else zoomMixerView.lockMode = IsKeyDown(plat::kVkShift) != 0 ? 2 : 1;
}
void ShowStripInFullMixer() {
    LocateZoomMixerHit();
    if (hitStrip < 0 || hitStrip >= kMixerChannels) return;
    // Set directly because ScrollTo would return early when the strip is already first. The redraw
    // clamps it: strip 62 with 8 shown gives a first strip of 58, and the frame lands in slot 4.
    fullMixerView.firstStrip = hitStrip;
    RedrawFullMixerStrips(0, 1);
    DrawFullMixerHotFrame(hitStrip);
    if (fullMixerView.hwnd != 0 && !plat::isWindowVisible(fullMixerView.hwnd)) {
        plat::showWindow(fullMixerView.hwnd, plat::kShowShow);
        SetMenuCheck(40004, true);
    }
    FocusView(fullMixerView.hwnd);
}
void RedrawChangedZoomMixerParams(std::int32_t all) {
    for (std::int32_t slot = 0; slot < zoomMixerView.stripCount; ++slot) {
        const std::int32_t position = zoomMixerView.firstStrip + slot;
        const std::int32_t c = ChannelAtStrip(position);
        if (c < 0) break;
        if (all != 0) DrawZoomMixerStripItems(position);
        else
            for (std::int32_t p = 0; p < kChannelParams; ++p)
                if (mixerDrawnParams[c][p] != mixerParams[c][p]) RedrawZoomMixerParam(position, p);
        if (engineRunning.load() != 0) plat::sleepMs(1);
    }
}
void RedrawZoomMixerLabels() {
    for (std::int32_t slot = 0; slot < zoomMixerView.stripCount; ++slot) {
        const std::int32_t position = zoomMixerView.firstStrip + slot;
        const std::int32_t c = ChannelAtStrip(position);
        if (c < 0) break;
        const std::int32_t kind = channelKinds[c];
        if (kind == kChannelInput) RedrawZoomMixerParam(position, 105);
        else if (kind == kChannelReturn) {
            RedrawZoomMixerParam(position, 4);
            RedrawZoomMixerParam(position, 46);
        } else RedrawZoomMixerParam(position, 35);
    }
}
plat::LResult ZoomMixerWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
    return StripWndProc(Zoom(), window, message, wParam, lParam);
}

// The order matters in both halves: Layout counts the strips that fit, Build draws the slots, and
// the redraw puts them on screen. A view without a window passes through without drawing.
void RebuildMixerStripViews() {
    LayoutFullMixer(nullptr);
    BuildFullMixerStrips();
    RedrawFullMixerStrips(1, 1);
    LayoutZoomMixer(nullptr);
    BuildZoomMixerStrips();
    RedrawZoomMixerStrips(1, 1);
}
