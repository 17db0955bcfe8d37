// F-key window layouts: storing the arrangement of the views into a slot,
// recalling a slot onto the windows, the built-in layouts made from the
// desktop size, and the keys that do both. Windows that do not exist (a view
// not created) are passed over; their stored values stay as they were.
#include "app/fkey_layouts.h"

#include <algorithm>
#include <mutex>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/locks.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/startup.h"
#include "app/view_management.h"
#include "engine/recording.h"
#include "mixer/automation.h"
#include "mixer/mixer_views.h"
#include "platform/ui/menu.h"
#include "platform/ui/messages.h"
#include "platform/ui/metrics.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "plugins/fx_modules.h"
#include "sync/control_track.h"
#include "views/list_views.h"
#include "views/multitrack.h"
#include "views/soundfile.h"

// Stores the window arrangement into a slot of one of two layout sets and puts it back on recall.
// HandleFunctionKey picks the set by Alt and the slot by key, then calls captureSlot with Shift or
// applySlot without it. Both find a view through the same pair of lookups: windowOf gives its
// window, slotView its stored words. A recall places the main window first, then the views, and
// sets the focus last. Stored numbers are not trusted as they stand: slots are clamped and
// rectangles are fitted to the desktop.
FKeyLayoutSet fkeyLayouts[2];
// Nonzero makes HandleFunctionKey ignore its keys; StoreFKeyLayout and ApplyFKeyLayout do not look
// at it.
std::int32_t fkeysBlocked = 0;
// Nonzero while applySlot works on the windows. Its early returns come before the flag is set, so
// a refused recall can't leave it on.
std::int32_t fkeyLayoutApplying = 0;
// Set when the built-in layouts are made and cleared by the next recall that goes through. Until
// then the Record windows are placed even if their slot has them hidden.
std::int32_t fkeyFirstRecall = 0;
std::int32_t timeDisplayFullRedraw = 0;

namespace {

constexpr std::int32_t kVkMenu = 18;
constexpr std::int32_t kVkF1 = 112;
constexpr std::int32_t kVkF12 = 123;
constexpr std::int32_t kDesktopMargin = 20;  // oversized views are recalled this far inside the desktop

// The views of a layout, in the order recall treats the lists and windows.
enum Block : std::int32_t {
    kFull, kZoom, kMultiTrack, kRegions, kFxChoices, kFxPre, kFxPost, kFxFinalRes, kRecord, kRecordRemote,
    kWide, kSoundFile, kLibrary1, kLibrary2, kGallery, kCtrlTrack, kShowCtrl, kExploded, kBlockCount
};

struct BlockInfo {
    std::int32_t viewId;
    std::uint32_t menuId;  // 0: no menu item follows it
};
// Indexed by Block, so the rows must keep the order of the enum.
constexpr BlockInfo kBlocks[kBlockCount] = {
    {kViewFullMixer, 40004}, {kViewZoomMixer, 40005}, {kViewMultiTrack, 40014}, {kViewRegions, 40033},
    {kViewFxChoices, 40109}, {kViewFxPrePatches, 40110}, {kViewFxPostPatches, 40111},
    {kViewFxFinalResPatches, 40112}, {kViewRecord, 0}, {kViewRecordRemote, 0}, {kViewWideMixer, 0},
    {kViewSoundFile, 40122}, {kViewLibrary1, 40143}, {kViewLibrary2, 40144}, {kViewAutomationGallery, 40184},
    {kViewCtrlTrack, 40198}, {kViewShowCtrl, 40256}, {kViewExplodedMixer, 0},
};

// Gives 0 for a view that has not been created, which the callers must test for.
plat::WindowH windowOf(Block b) {
    switch (b) {
    case kFull: return fullMixerView.hwnd;
    case kZoom: return zoomMixerView.hwnd;
    case kMultiTrack: return mtView.hwnd;
    case kRegions: return regionsView.hwnd;
    case kFxChoices: return fxChoicesView.hwnd;
    case kFxPre: return fxPrePatchesView.hwnd;
    case kFxPost: return fxPostPatchesView.hwnd;
    case kFxFinalRes: return fxFinalResPatchesView.hwnd;
    case kRecord: return recordView.hwnd;
    case kRecordRemote: return recordRemoteView.hwnd;
    case kWide: return wideMixerView.hwnd;
    case kSoundFile: return sfView.hwnd;
    case kLibrary1: return libraryViews.hwnd[0];
    case kLibrary2: return libraryViews.hwnd[1];
    case kGallery: return automationGalleryView.hwnd;
    case kCtrlTrack: return ctrlTrackView.hwnd;
    case kShowCtrl: return showCtrlView.hwnd;
    case kExploded: return explodedMixerView.hwnd;
    case kBlockCount: break;
    }
    return 0;
}

// The five words of one view in one slot.
struct SlotView {
    // These point into the layout set itself: writing through a SlotView, even a const one,
    // changes the stored slot.
    std::int32_t* shown;
    std::int32_t* x;
    std::int32_t* y;
    std::int32_t* width;
    std::int32_t* height;

    // Where the window goes: the stored words bounded by the desktop.
    plat::Rect rect() const { return FitLayoutRect(*x, *y, *width, *height); }
    void setRect(std::int32_t left, std::int32_t top, std::int32_t w, std::int32_t h) const {
        *x = left, *y = top, *width = w, *height = h;
    }
    // Any word other than kFKeyShown, damaged ones included, counts as hidden.
    bool isShown() const { return *shown == kFKeyShown; }
};

// The slot is not checked here, so k must already have passed through validSlot.
SlotView slotView(FKeyLayoutSet& s, Block b, std::int32_t k) {
#define ZV_SLOT_VIEW(p) SlotView{&s.p##Shown[k], &s.p##X[k], &s.p##Y[k], &s.p##Width[k], &s.p##Height[k]}
    switch (b) {
    case kFull: return ZV_SLOT_VIEW(fullMixer);
    case kZoom: return ZV_SLOT_VIEW(zoomMixer);
    case kMultiTrack: return ZV_SLOT_VIEW(multiTrack);
    case kRegions: return ZV_SLOT_VIEW(regions);
    case kFxChoices: return ZV_SLOT_VIEW(fxChoices);
    case kFxPre: return ZV_SLOT_VIEW(fxPrePatches);
    case kFxPost: return ZV_SLOT_VIEW(fxPostPatches);
    case kFxFinalRes: return ZV_SLOT_VIEW(fxFinalResPatches);
    case kRecord: return ZV_SLOT_VIEW(record);
    case kRecordRemote: return ZV_SLOT_VIEW(recordRemote);
    case kWide: return ZV_SLOT_VIEW(wideMixer);
    case kSoundFile: return ZV_SLOT_VIEW(soundFile);
    case kGallery: return ZV_SLOT_VIEW(automationGallery);
    case kCtrlTrack: return ZV_SLOT_VIEW(ctrlTrack);
    case kShowCtrl: return ZV_SLOT_VIEW(showCtrl);
    case kExploded: return ZV_SLOT_VIEW(explodedMixer);
    case kLibrary1:
    case kLibrary2:
    case kBlockCount: break;
    }
#undef ZV_SLOT_VIEW
    // The two Library views share arrays with one row each, so they can't use the macro and fall
    // out of the switch to here.
    const int row = b == kLibrary2 ? 1 : 0;
    return SlotView{&s.libraryShown[row][k], &s.libraryX[row][k], &s.libraryY[row][k], &s.libraryWidth[row][k],
                    &s.libraryHeight[row][k]};
}

// Out-of-range slots go to the nearest end: -1 becomes 0 and 13 becomes 12.
std::int32_t validSlot(std::int32_t slot) { return std::clamp(slot, 0, kFKeySlots - 1); }

void checkMenu(std::uint32_t id, bool checked) {
    if (id != 0 && mainMenu != 0)
        plat::checkMenuItem(mainMenu, id, plat::kMenuByCommand | (checked ? plat::kMenuChecked : plat::kMenuUnchecked));
}

plat::Rect windowRect(plat::WindowH window) {
    plat::Rect r;
    plat::getWindowRect(window, r);
    return r;
}

// --- capture ------------------------------------------------------------------

void captureSlot(std::int32_t set, std::int32_t slot) {
    FKeyLayoutSet& s = fkeyLayouts[set];
    const std::int32_t k = validSlot(slot);
    if (mainHwnd != 0) {
        // A maximized window is stored as a state plus a nominal rectangle, the desktop less its
        // frame. Recall maximizes by the state alone, while FKeyMainWindowRect still gets a usable
        // size.
        if (plat::isZoomed(mainHwnd)) {
            s.mainState[k] = kFKeyMaximized;
            s.mainX[k] = 0;
            s.mainY[k] = 0;
            s.mainWidth[k] = desktopWidth - thickFrameWidth;
            s.mainHeight[k] = desktopHeight - thickFrameHeight;
        } else {
            const plat::Rect r = windowRect(mainHwnd);
            s.mainState[k] = 0;
            s.mainX[k] = r.left;
            s.mainY[k] = r.top;
            s.mainWidth[k] = r.width();
            s.mainHeight[k] = r.height();
        }
    }
    // Hidden windows have their rectangle stored too, so a recall can place them before they are
    // next shown.
    for (std::int32_t b = 0; b < kBlockCount; ++b) {
        const plat::WindowH window = windowOf(Block(b));
        if (window == 0) continue;
        const SlotView v = slotView(s, Block(b), k);
        const plat::Rect r = windowRect(window);
        v.setRect(r.left, r.top, r.width(), r.height());
        *v.shown = plat::isWindowVisible(window) ? kFKeyShown : 0;
    }
    // From here on the values come from the view records and are stored whether or not the windows
    // exist.
    s.fullMixerScrollY[k] = fullMixerView.scrollY;
    s.fullMixerFirstStrip[k] = fullMixerView.firstStrip;
    s.zoomMixerScrollY[k] = zoomMixerView.scrollY;
    s.zoomMixerFirstStrip[k] = zoomMixerView.firstStrip;
    s.multiTrackRowHeight[k] = mtView.rowHeight;
    s.recordFirstMeter[k] = recordView.firstMeter;
    s.wideMixerScrollY[k] = wideMixerView.scrollY;
    s.explodedMixerScrollY[k] = explodedMixerView.scrollY;
    s.explodedMixerChannel[k] = explodedMixerView.channel;
    s.focusView[k] = GetFocusedViewId();
}

// --- recall -------------------------------------------------------------------

// A stored size larger than the desktop comes back desktop - 20 and stays so.
void fitToDesktop(const SlotView& v) {
    // Each side is judged alone. On a desktop 1920 wide, a stored 2000 becomes 1900, while 1920 is
    // not larger and stays.
    if (*v.width > desktopWidth) *v.width = desktopWidth - kDesktopMargin;
    if (*v.height > desktopHeight) *v.height = desktopHeight - kDesktopMargin;
}

// An empty slot has zero sizes. Without this test FitLayoutRect would raise them to 1 and shrink
// the window to a single pixel.
bool usableRect(const SlotView& v) { return *v.width > 0 && *v.height > 0; }

void moveTo(plat::WindowH window, const SlotView& v) {
    if (window == 0 || !usableRect(v)) return;
    const plat::Rect r = v.rect();
    plat::moveWindow(window, r.left, r.top, r.width(), r.height(), true);
}

void show(plat::WindowH window, bool visible) {
    if (window != 0) plat::showWindow(window, visible ? plat::kShowNormal : plat::kShowHide);
}

// A list-style view: its caption strip is laid out after each move.
void recallListView(FKeyLayoutSet& s, Block b, std::int32_t k, void (*layout)()) {
    const plat::WindowH window = windowOf(b);
    const SlotView v = slotView(s, b, k);
    // A shown view is moved and laid out before it appears, and a hidden one disappears before it
    // moves, so neither is seen jumping.
    if (v.isShown()) {
        moveTo(window, v);
        if (window != 0) layout();
        show(window, true);
    } else {
        show(window, false);
        moveTo(window, v);
        if (window != 0) layout();
    }
    // A view without a window is left unchecked even if the slot says shown.
    checkMenu(kBlocks[b].menuId, v.isShown() && window != 0);
}

// These wrappers give every layout step the same form without arguments, which recallListView
// takes as its callback.
void layoutRegions() { UpdateRegionsWindowRects(); }
void layoutLibrary1() { UpdateLibraryWindowRects(0); }
void layoutLibrary2() { UpdateLibraryWindowRects(1); }
// For views with no caption step; the callback is called without a null test, so something must be
// passed.
void layoutNothing() {}

void recallMultiTrack(FKeyLayoutSet& s, std::int32_t k) {
    const SlotView v = slotView(s, kMultiTrack, k);
    fitToDesktop(v);
    // No row is taller than the desktop; a larger word is damage and keeps
    // the row height in force.
    const std::int32_t rowHeight = s.multiTrackRowHeight[k];
    if (rowHeight > 0 && rowHeight <= std::max(plat::virtualScreen().height(), desktopHeight))
        mtView.rowHeight = rowHeight;
    // The row height above is taken over even when there is no window yet.
    if (mtView.hwnd == 0) return;
    const plat::Rect r = v.rect();
    if (v.isShown()) {
        if (s.focusView[k] == kViewSoundFile) keyFocusView = sfView.hwnd;
        // Read before the layout, which sets a new count; the change between the two decides which
        // row comes first.
        const std::int32_t rowsBefore = mtView.visibleRows;
        // The window has not moved yet, so the layout is given the target rectangle.
        LayoutMultiTrackWindow(&r);
        mtView.topRow = RechooseFirstVisible(mtView.topRow, rowsBefore, mtView.visibleRows, hotTrack.hotRow);
        DrawMultiTrackView(1, 0);
        moveTo(mtView.hwnd, v);
        show(mtView.hwnd, true);
    } else {
        show(mtView.hwnd, false);
        moveTo(mtView.hwnd, v);
        LayoutMultiTrackWindow(nullptr);
    }
    checkMenu(40014, v.isShown());
}

void recallRecordWindows(FKeyLayoutSet& s, std::int32_t k) {
    const SlotView v = slotView(s, kRecord, k);
    if (recordView.hwnd != 0) {
        if (v.isShown()) {
            const plat::Rect r = v.rect();
            moveTo(recordView.hwnd, v);
            LayoutRecordWindow(&r);
            plat::invalidateRect(recordView.hwnd, nullptr, true);
        } else if (fkeyFirstRecall != 0) {
            show(recordView.hwnd, false);
            moveTo(recordView.hwnd, v);
        }
    }
    const SlotView remote = slotView(s, kRecordRemote, k);
    // The remote is only placed here, never shown or hidden.
    if (remote.isShown() || fkeyFirstRecall != 0) moveTo(recordRemoteView.hwnd, remote);
    // Cleared last, because both windows above depend on it.
    fkeyFirstRecall = 0;
}

void recallSoundFile(FKeyLayoutSet& s, std::int32_t k) {
    const SlotView v = slotView(s, kSoundFile, k);
    if (sfView.hwnd == 0) return;
    if (v.isShown()) {
        const plat::Rect r = v.rect();
        LayoutSoundFileWindow(&r);
        RedrawSoundFileWaveform(1);
        moveTo(sfView.hwnd, v);
        show(sfView.hwnd, true);
        // The sample information window has no words of its own in the slot and follows the
        // SoundFile view.
        show(sampleInfo.hwnd, true);
    } else {
        show(sfView.hwnd, false);
        show(sampleInfo.hwnd, false);
        moveTo(sfView.hwnd, v);
        LayoutSoundFileWindow(nullptr);
    }
    checkMenu(40122, v.isShown());
}

// The Full and Zoom mixers: the stored size fitted to the desktop, their first
// strip re-chosen for the new width unless the view's scroll is locked.
void recallStripMixer(FKeyLayoutSet& s, Block b, std::int32_t k, MixerViewState& view, std::int32_t scrollY,
                      void (*layout)(const plat::Rect*)) {
    const SlotView v = slotView(s, b, k);
    fitToDesktop(v);
    // Set before the layout runs, and kept even when the mixer has no window.
    view.scrollY = scrollY;
    if (view.hwnd == 0) return;
    if (v.isShown()) {
        const plat::Rect r = v.rect();
        // The count from before the layout has to be saved here, since the layout replaces it.
        const std::int32_t stripsBefore = view.stripCount;
        layout(&r);
        if (view.scrollLock == 0)
            view.firstStrip = RechooseFirstVisible(view.firstStrip, stripsBefore, view.stripCount, view.hotPosition);
        plat::invalidateRect(view.hwnd, nullptr, false);
        moveTo(view.hwnd, v);
        show(view.hwnd, true);
    } else {
        show(view.hwnd, false);
        moveTo(view.hwnd, v);
        layout(nullptr);
        // A hidden mixer gets no new first strip and no repaint, so the rebuild is left pending.
        view.rebuildPending = 1;
    }
    checkMenu(kBlocks[b].menuId, v.isShown());
}

// One lock covers all three mixers. The Full mixer takes its stored vertical scroll in every
// recall; the Exploded and Zoom mixers take theirs only when mixerOffset is nonzero and otherwise
// keep their present scroll.
void recallMixers(FKeyLayoutSet& s, std::int32_t k, std::int32_t mixerOffset) {
    std::lock_guard<plat::Lock> hold(mixerViewLock);
    recallStripMixer(s, kFull, k, fullMixerView, s.fullMixerScrollY[k], LayoutFullMixer);

    const SlotView exploded = slotView(s, kExploded, k);
    fitToDesktop(exploded);
    if (mixerOffset != 0) explodedMixerView.scrollY = s.explodedMixerScrollY[k];
    if (explodedMixerView.hwnd != 0) {
        moveTo(explodedMixerView.hwnd, exploded);
        LayoutExplodedMixer();
        show(explodedMixerView.hwnd, exploded.isShown());
    }

    recallStripMixer(s, kZoom, k, zoomMixerView,
                     mixerOffset != 0 ? s.zoomMixerScrollY[k] : zoomMixerView.scrollY, LayoutZoomMixer);
}

void applySlot(std::int32_t set, std::int32_t slot, std::int32_t mixerOffset) {
    // No recall during a mouse drag or while the main window is minimized; the slot is left
    // untouched.
    if (mouseDragActive != 0 || mainMinimizedForView != 0) return;
    if (mainHwnd != 0 && plat::isIconic(mainHwnd)) return;
    FKeyLayoutSet& s = fkeyLayouts[set];
    const std::int32_t k = validSlot(slot);
    fkeyLayoutApplying = 1;
    if (mainHwnd != 0) {
        FocusView(mainHwnd);
        if (s.mainState[k] == kFKeyMaximized) {
            plat::showWindow(mainHwnd, plat::kShowMaximized);
        } else {
            // With no stored size the main window keeps its place and is only shown.
            if (s.mainWidth[k] > 0 && s.mainHeight[k] > 0) {
                const plat::Rect r = FKeyMainWindowRect(k, set);
                plat::moveWindow(mainHwnd, r.left, r.top, r.width(), r.height(), true);
            }
            plat::showWindow(mainHwnd, plat::kShowNormal);
            plat::updateWindow(mainHwnd);
        }
    }

    // The play cursor and marked area are erased while the old row positions still hold.
    // recallMultiTrack may return early, but control comes back here, so the hold is always
    // released.
    HoldMtDraw();
    EraseMtPlayCursor();
    EraseMtMarkedArea();
    recallMultiTrack(s, k);
    UpdateMtCursor();
    ReleaseMtDraw();

    recallListView(s, kRegions, k, layoutRegions);
    recallListView(s, kFxChoices, k, LayoutFxChoicesCaption);
    recallListView(s, kFxPre, k, LayoutFxPrePatchesCaption);
    recallListView(s, kFxPost, k, LayoutFxPostPatchesCaption);
    recallListView(s, kFxFinalRes, k, LayoutFxFinalResPatchesCaption);
    recallRecordWindows(s, k);
    recallSoundFile(s, k);
    recallMixers(s, k, mixerOffset);
    recallListView(s, kLibrary1, k, layoutLibrary1);
    recallListView(s, kLibrary2, k, layoutLibrary2);
    recallListView(s, kGallery, k, layoutNothing);
    recallListView(s, kCtrlTrack, k, layoutNothing);
    recallListView(s, kShowCtrl, k, layoutNothing);

    // Follows every show and hide above, so none of them comes after the slot's choice of focus.
    FocusViewById(s.focusView[k]);
    timeDisplayFullRedraw = 1;
    fkeyLayoutApplying = 0;
}

// Reads the Alt key at the moment of the call, unlike HandleFunctionKey, which is told its state.
std::int32_t altSet() { return IsKeyDown(kVkMenu) != 0 ? kFKeyAlternateSet : kFKeyNormalSet; }

}  // namespace

// Keeps the hot item in view when the number of visible items changes. With hot item 7, shrinking
// from 10 to 6 starts the view at 7, and growing from 10 to 12 starts it at 0, since 0 to 11
// include it. With hot item 20, growing to 12 starts at 20 - 12 + 1 = 9, which makes it the last
// one visible.
std::int32_t RechooseFirstVisible(std::int32_t first, std::int32_t oldCount, std::int32_t newCount,
                                  std::int32_t hotIndex) {
    if (newCount == oldCount) return first;
    if (newCount < oldCount) return hotIndex;
    return newCount > hotIndex ? 0 : hotIndex - newCount + 1;
}

std::int32_t GetFocusedViewId() {
    // Must come before the search: a view not created has window 0 and would match an empty focus.
    if (focusedView == 0) return kViewMain;
    for (std::int32_t b = 0; b < kBlockCount; ++b)
        if (windowOf(Block(b)) == focusedView) return kBlocks[b].viewId;
    return kViewMain;
}

void FocusViewById(std::int32_t viewId) {
    if (viewId == kViewMain) {
        FocusView(mainHwnd);
        return;
    }
    for (std::int32_t b = 0; b < kBlockCount; ++b) {
        if (kBlocks[b].viewId != viewId) continue;
        // If the view has no window the focus stays where it is, as it does for an id not in the
        // table.
        if (const plat::WindowH window = windowOf(Block(b)); window != 0) FocusView(window);
        return;
    }
}

void CaptureFKeySlot0(std::int32_t alternate) {
    const std::int32_t set = alternate != 0 ? kFKeyAlternateSet : kFKeyNormalSet;
    captureSlot(set, 0);
    // The 1 stands where HandleFunctionKey passes Shift, so this capture is reported like a store.
    NotifyMidiFunctionKey(0, set, 1, 0);
}

void StoreFKeyLayout(std::int32_t slot) {
    // Slot 0 is left to CaptureFKeySlot0. Other bad numbers are dropped here, because the clamp
    // further on would let 20 overwrite slot 12.
    if (slot < 1 || slot >= kFKeySlots) return;
    captureSlot(altSet(), slot);
}

// Accepts slot 0, and a number out of range recalls the nearest slot.
void ApplyFKeyLayout(std::int32_t slot, std::int32_t mixerOffset) { applySlot(altSet(), slot, mixerOffset); }

void HandleFunctionKey(std::int32_t key, std::int32_t shift, std::int32_t ctrl, std::int32_t alt) {
    if (fkeysBlocked != 0 || key < kVkF1 || key > kVkF12) return;
    // F1 is 112 and gives 112 - 111 = 1; F12 is 123 and gives 12. Slot 0 has no key.
    const std::int32_t slot = key - (kVkF1 - 1);
    const std::int32_t set = alt != 0 ? kFKeyAlternateSet : kFKeyNormalSet;
    if (ctrl == 0) {
        if (shift != 0) captureSlot(set, slot);
        else applySlot(set, slot, static_cast<std::int32_t>(prefs.mixerVOffsetFKeyLink));
    }
    // Sent for every accepted key, also with Ctrl, which neither stores nor recalls, and after a
    // recall that was refused.
    NotifyMidiFunctionKey(slot, alt != 0, shift != 0, ctrl != 0);
}

plat::Rect FKeyMainWindowRect(std::int32_t slot, std::int32_t set) {
    const FKeyLayoutSet& s = fkeyLayouts[set == kFKeyAlternateSet ? kFKeyAlternateSet : kFKeyNormalSet];
    const std::int32_t k = validSlot(slot);
    // A slot with no stored size gives the whole desktop.
    if (s.mainWidth[k] <= 0 || s.mainHeight[k] <= 0) return FitLayoutRect(0, 0, desktopWidth, desktopHeight);
    return FitLayoutRect(s.mainX[k], s.mainY[k], s.mainWidth[k], s.mainHeight[k]);
}

// The size is bounded before the position, whose limits depend on it; a width above the desktop's
// would put the upper limit below the lower. On a desktop from 0 to 1920, x 1800 with width 800
// moves to 1120 and ends at 1920. The 64-bit arguments keep the sums from overflowing when the
// stored words are extreme.
plat::Rect FitLayoutRect(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height) {
    plat::Rect desk = plat::virtualScreen();
    // At least 1 each way, so the clamps below have valid bounds even before the desktop size is
    // known.
    if (desk.empty()) desk = {0, 0, std::max(desktopWidth, 1), std::max(desktopHeight, 1)};
    width = std::clamp<std::int64_t>(width, 1, desk.width());
    height = std::clamp<std::int64_t>(height, 1, desk.height());
    x = std::clamp<std::int64_t>(x, desk.left, desk.right - width);
    y = std::clamp<std::int64_t>(y, desk.top, desk.bottom - height);
    return {std::int32_t(x), std::int32_t(y), std::int32_t(x + width), std::int32_t(y + height)};
}
