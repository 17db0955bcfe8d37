// The hit tests over the zone tables, the three display-item walks and the
// dispatch of the routines the tables name.
#include <mutex>

#include "app/input_state.h"
#include "engine/transport.h"
#include "mixer/mixer_params.h"
#include "mixer/mixer_view_frame.h"
#include "platform/ui/window.h"
#include "plugins/fx_modules.h"

// Finds the table row under the mouse and runs its handler, and paints the display rows of a
// strip. A click goes through a Hit... function to HitTable, which has a Locate... function fill
// in the hit globals, picks the first live row, copies it to currentZone and runs its routine.
// Painting sets the per-thread mixerDraw context first, then walks the table and calls a painter
// for each chosen row. Click handlers and painters take no arguments, so these globals must be set
// before they run.
MixerZone currentZone{};
plat::WindowH zoneView{};
std::int32_t hitStrip{};
std::int32_t hitChannel{-1};
std::int32_t hitKind{-1};
std::int32_t hitX{};
std::int32_t hitY{};
std::int32_t dragMode{};
// Atomic because the hover thread looks at it without taking the lock.
std::atomic<std::int32_t> readoutDragMode{};
std::int32_t zoneKeepsClick{};
// One per thread, so strips painted on two threads at once do not overwrite each other's current
// row.
thread_local MixerDrawContext mixerDraw{};

// Indexed by MixerHandler, so the order must match the enum. The four drag moves are null because
// they need arguments and sit in mixerZoneMoves; the two popup moves take none and stay here.
MixerZoneRoutine mixerZoneRoutines[kMixerHandlerCount] = {
    StartFaderDrag,          StartTaperNodeDrag,      StartSliderDrag,      StartXyPanDrag,
    StartReadoutDrag,        StartXyReadoutDrag,      StepZoneValue,        ShowValueListMenu,
    ShowModeListMenu,        ShowKeySourceMenu,       ShowAuxSendMenu,      ShowDeviceRouteMenu,
    ShowMeterPeakMenu,       ToggleZoneSwitch,        ResetEqGains,         ToggleSoloSwitch,
    ToggleOutputAssign,      PromptMixerChannelLabel, JumpMixersToSection,  PopupExplodedMixerAtSection,
    JumpZoomMixerToSection,  ShowFxPrePatchesWindow,  ShowFxPostPatchesWindow, ShowFxFinalResPatchesWindow,
    nullptr,                 nullptr,                 nullptr,              nullptr,
    OnPopupFaderDrag,        OnPopupFaderDragAlt,
};
MixerZoneMove mixerZoneMoves[kMixerHandlerCount] = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, DragFader, DragTaperNode, DragSlider, DragXyPan, nullptr, nullptr,
};
MixerPaintRoutine mixerPaintRoutines[kMixerPainterCount] = {
    DrawFaderItem,        DrawTaperNodesItem,    DrawSliderItem,         DrawXyPanItem,  DrawValueTextItem,
    DrawXyPanTextItem,    DrawChannelLabelText,  DrawFullMixerLabelText, DrawSwitchItem, DrawEqGainBarItem,
};

void RunZoneHandler(MixerHandler handler) {
    if (handler < 0 || handler >= kMixerHandlerCount || mixerZoneRoutines[handler] == nullptr) return;
    mixerZoneRoutines[handler]();
}

void RunZoneMove(MixerHandler handler, std::int32_t mode, std::uint32_t packedXy) {
    if (handler < 0 || handler >= kMixerHandlerCount) return;
    // A code without a move routine falls back to mixerZoneRoutines, which serves the popup drags.
    // The lower bound keeps a start handler from being run again by mouse movement.
    if (mixerZoneMoves[handler] != nullptr) mixerZoneMoves[handler](mode, packedXy);
    else if (mixerZoneRoutines[handler] != nullptr && handler >= kMoveDragFader) mixerZoneRoutines[handler]();
}

std::int32_t CountZoneRows(const MixerZone* table, std::int32_t capacity) {
    std::int32_t n = 0;
    while (n < capacity && table[n].kind != -1) ++n;
    return n;
}

std::int32_t CountItemRows(const MixerDisplayItem* table, std::int32_t capacity) {
    std::int32_t n = 0;
    while (n < capacity && table[n].kind != -1) ++n;
    return n;
}

// Batches nest by depth, counted per thread; an unmatched end leaves the depth at 0.
void BeginMixerRedrawBatch() { ++mixerDraw.redrawBatchDepth; }
void EndMixerRedrawBatch() {
    if (mixerDraw.redrawBatchDepth > 0) --mixerDraw.redrawBatchDepth;
}

namespace {

std::int32_t GlobalValue(MixerGlobal global) {
    switch (global) {
    case kGlobalEngineRunning: return engineRunning.load();
    case kGlobalCustomTaperEditing: return customTaperEditing.load();
    case kGlobalDrawOutputSelfAssigned: return mixerDraw.drawOutputSelfAssigned;
    default: return 0;
    }
}

bool InRange(std::int32_t v, std::int32_t lo, std::int32_t hi) { return v >= lo && v <= hi; }

// Reads as 0 outside the table, so a row with param -1 compares as value 0 in ChangesWalk.
std::int32_t ChannelValue(std::int32_t channel, std::int32_t param) {
    if (channel < 0 || channel >= kMixerChannels || param < 0 || param >= kChannelParams) return 0;
    return mixerParams[channel][param];
}

// A zone's parameter condition, when it has one, stands in for its global one.
bool ZoneLive(const MixerZone& z) {
    if (z.kind != hitKind) return false;
    // Compared unsigned: a hitX of -1 becomes a huge number and fails the right edge. Both edges
    // belong to the zone.
    const auto x = static_cast<std::uint32_t>(hitX), y = static_cast<std::uint32_t>(hitY);
    if (x < static_cast<std::uint32_t>(z.left) || x > static_cast<std::uint32_t>(z.right)) return false;
    if (y < static_cast<std::uint32_t>(z.top) || y > static_cast<std::uint32_t>(z.bottom)) return false;
    if (z.condParam != -1) return InRange(ChannelValue(hitChannel, z.condParam), z.condMin, z.condMax);
    return z.condGlobal == kGlobalNone || InRange(GlobalValue(z.condGlobal), z.globalMin, z.globalMax);
}

// A display row needs both of its conditions.
bool ItemLive(const MixerDisplayItem& d) {
    if (d.kind != mixerDraw.drawKind) return false;
    if (d.condParam != -1 && !InRange(ChannelValue(mixerDraw.drawChannel, d.condParam), d.condMin, d.condMax))
        return false;
    return d.condGlobal == kGlobalNone || InRange(GlobalValue(d.condGlobal), d.globalMin, d.globalMax);
}

bool Shown(const MixerViewState& view) { return view.hwnd != 0 && plat::isWindowVisible(view.hwnd); }

// With no channel at the position, the kind becomes -1 and HitTable stops before its table.
void SetHitChannel(std::int32_t position) {
    hitStrip = position;
    hitChannel = ChannelAtStrip(position);
    hitKind = hitChannel >= 0 ? channelKinds[hitChannel] : -1;
}

void LocateStripView(const MixerViewState& view, std::int32_t stripWidth) {
    // With origin 10, width 80 and mouse x 255, dx is 245: slot 3 and hitX 5. From first strip 8
    // that is position 11. A mouse left of the origin wraps to a huge dx and so to no channel.
    const auto dx = static_cast<std::uint32_t>(mouseX - view.stripOriginX);
    // A strip width of 0 would otherwise divide by zero below.
    const auto width = static_cast<std::uint32_t>(stripWidth > 0 ? stripWidth : 1);
    hitX = static_cast<std::int32_t>(dx % width);
    // Scrolling is added back so that hitY is in strip coordinates, as the tables are.
    hitY = mouseY - view.stripOriginY + view.scrollY;
    const std::uint32_t slot = dx / width;
    // A point right of the last visible strip, or past strip 65, hits no channel.
    if (slot >= static_cast<std::uint32_t>(view.stripCount) ||
        static_cast<std::uint32_t>(view.firstStrip) + slot >= static_cast<std::uint32_t>(kMixerChannels)) {
        hitStrip = view.firstStrip + static_cast<std::int32_t>(slot < 1000 ? slot : 1000);
        hitChannel = hitKind = -1;
        return;
    }
    SetHitChannel(view.firstStrip + static_cast<std::int32_t>(slot));
    SetMixerHotPosition(hitStrip);
}

// The whole view is one strip, so x is not divided, and the hot position is left alone.
void LocateOneStripView(const MixerViewState& view, std::int32_t position) {
    hitX = mouseX - view.stripOriginX;
    hitY = mouseY - view.stripOriginY + view.scrollY;
    SetHitChannel(position);
}

// kSingle lets a handler disown the click through zoneKeepsClick; kCtrlRight leaves the
// selected-channel list as it was; kOther does neither.
enum class Test { kSingle, kOther, kCtrlRight };

std::int32_t HitTable(const MixerViewState& view, const MixerZone* table, std::int32_t capacity, void (*locate)(),
                      Test test) {
    if (mouseX < view.stripOriginX || mouseY < view.stripOriginY) return 0;
    if (locate != nullptr) locate();
    if (hitKind < 0) return 0;
    for (std::int32_t i = 0; i < capacity && table[i].kind != -1; ++i) {
        // The first live row wins, so among overlapping rows the table order decides.
        if (!ZoneLive(table[i])) continue;
        // Gathered before the handler runs, since handlers pass the change on to the gang.
        if (test != Test::kCtrlRight) CollectSelectedChannels(hitChannel);
        zoneView = view.hwnd;
        // Copied, so a handler may change words such as param or handler without touching the
        // table.
        currentZone = table[i];
        if (test == Test::kSingle) zoneKeepsClick = 0;
        RunZoneHandler(currentZone.handler);
        // Reports no hit although a zone was run, because the handler asked for that.
        if (test == Test::kSingle && zoneKeepsClick != 0) return 0;
        return 1;
    }
    return 0;
}

void SetDrawContext(plat::WindowH window, std::int32_t position) {
    mixerDraw.drawView = window;
    mixerDraw.drawStrip = position;
    mixerDraw.drawChannel = ChannelAtStrip(position);
    mixerDraw.drawKind = mixerDraw.drawChannel >= 0 ? channelKinds[mixerDraw.drawChannel] : -1;
    // Stays -1 except on outputs 0 to 11, so a self-assigned condition of 0 or 1 fails elsewhere.
    mixerDraw.drawOutputSelfAssigned = -1;
    if (mixerDraw.drawKind == kChannelOutput) {
        const std::int32_t output = mixerDraw.drawChannel - mixerFirstOutput;
        if (output >= 0 && output < 12) mixerDraw.drawOutputSelfAssigned = outputSelfAssigned[output];
    }
}

void Paint(const MixerDisplayItem& row) {
    mixerDraw.currentItem = row;
    if (row.painter >= 0 && row.painter < kMixerPainterCount && mixerPaintRoutines[row.painter] != nullptr)
        mixerPaintRoutines[row.painter]();
}

// Rows are painted in table order, so later ones land on top where they overlap.
void StripWalk(plat::WindowH window, const MixerDisplayItem* table, std::int32_t capacity, std::int32_t position) {
    SetDrawContext(window, position);
    if (mixerDraw.drawKind < 0) return;
    for (std::int32_t i = 0; i < capacity && table[i].kind != -1; ++i)
        if (ItemLive(table[i])) Paint(table[i]);
}

void ParamWalk(plat::WindowH window, const MixerDisplayItem* table, std::int32_t capacity, std::int32_t position,
               std::int32_t param) {
    SetDrawContext(window, position);
    if (mixerDraw.drawKind < 0) return;
    bool painted = false;
    for (std::int32_t i = 0; i < capacity && table[i].kind != -1; ++i) {
        const MixerDisplayItem& row = table[i];
        if (row.kind != mixerDraw.drawKind) continue;
        if (row.param != param) {
            // Stops after the first painted run, so a kind's rows for one parameter must be
            // adjacent in the table. Rows of other kinds in between do no harm, and rows that are
            // not live do not count as painted, so a later alternative is still found.
            if (painted) return;
            continue;
        }
        if (!ItemLive(row)) continue;
        Paint(row);
        painted = true;
    }
}

void ChangesWalk(plat::WindowH window, const MixerDisplayItem* table, std::int32_t capacity, std::int32_t position,
                 std::int32_t previous) {
    SetDrawContext(window, position);
    if (mixerDraw.drawKind < 0) return;
    for (std::int32_t i = 0; i < capacity && table[i].kind != -1; ++i) {
        const MixerDisplayItem& row = table[i];
        if (!ItemLive(row)) continue;
        const std::int32_t now = ChannelValue(mixerDraw.drawChannel, row.param);
        // No previous channel gives -1, which differs from any value of 0 or more, so those rows
        // are repainted.
        const std::int32_t before = previous >= 0 ? ChannelValue(previous, row.param) : -1;
        // Painted regardless of the values: the two output parameters 34 and 36 here, and the
        // label painter below.
        const bool ownSprites = row.kind == kChannelOutput && (row.param == 34 || row.param == 36);
        if (now != before || row.painter == kDrawFullMixerLabelText || ownSprites) Paint(row);
    }
}

}  // namespace

// Depends on the hit globals, so a Locate... call must come first; ItemRowLive depends in the same
// way on this thread's mixerDraw.
bool ZoneRowLive(const MixerZone& row) { return ZoneLive(row); }
bool ItemRowLive(const MixerDisplayItem& row) { return ItemLive(row); }

namespace {

// Without parameters, so that HitTable can take them as plain function pointers.
void LocateFull() { LocateStripView(fullMixerView, fullMixerStripWidth); }
void LocateZoom() { LocateStripView(zoomMixerView, zoomMixerStripWidth); }
void LocateExploded() { LocateOneStripView(explodedMixerView, explodedMixerView.channel); }
void LocateWide() { LocateOneStripView(wideMixerView, wideMixerView.position); }

}  // namespace

void LocateFullMixerHit() { LocateFull(); }
void LocateZoomMixerHit() { LocateZoom(); }
void LocateExplodedMixerHit() { LocateExploded(); }
void LocateWideMixerHit() { LocateWide(); }

std::int32_t HitFullMixerClickZone() {
    return HitTable(fullMixerView, FullMixerClickZones, kFullZoneCapacity, LocateFull, Test::kSingle);
}
// Uses the hit context of the click before the double click.
std::int32_t HitFullMixerDoubleClickZone() {
    return HitTable(fullMixerView, FullMixerDoubleClickZones, kFullZoneCapacity, nullptr, Test::kOther);
}
std::int32_t HitFullMixerCtrlRightZone() {
    return HitTable(fullMixerView, FullMixerCtrlRightZones, kFullZoneCapacity, LocateFull, Test::kCtrlRight);
}
std::int32_t HitZoomMixerClickZone() {
    return HitTable(zoomMixerView, ZoomMixerClickZones, kZoomZoneCapacity, LocateZoom, Test::kSingle);
}
std::int32_t HitZoomMixerCtrlRightZone() {
    return HitTable(zoomMixerView, ZoomMixerCtrlRightZones, kZoomZoneCapacity, LocateZoom, Test::kCtrlRight);
}
std::int32_t HitExplodedMixerClickZone() {
    // Tested before locating, which would otherwise look up a negative position.
    if (explodedMixerView.channel < 0) return 0;
    return HitTable(explodedMixerView, ZoomMixerClickZones, kZoomZoneCapacity, LocateExploded, Test::kSingle);
}
std::int32_t HitWideMixerClickZone() {
    if (wideMixerView.position < 0) return 0;
    return HitTable(wideMixerView, WideMixerClickZones, kZoomZoneCapacity, LocateWide, Test::kSingle);
}

void DrawFullMixerStripItems(std::int32_t position) {
    StripWalk(fullMixerView.hwnd, FullMixerDisplayItems, kFullItemCapacity, position);
}
void DrawZoomMixerStripItems(std::int32_t position) {
    StripWalk(zoomMixerView.hwnd, ZoomMixerDisplayItems, kZoomItemCapacity, position);
}
// Shares the zoom mixer's table. A position other than the shown strip is ignored, so callers may
// offer any.
void DrawExplodedMixerItems(std::int32_t position) {
    if (position < 0 || position != explodedMixerView.channel) return;
    StripWalk(explodedMixerView.hwnd, ZoomMixerDisplayItems, kZoomItemCapacity, position);
}
void DrawWideMixerItems(std::int32_t position) {
    if (position < 0 || position != wideMixerView.position) return;
    StripWalk(wideMixerView.hwnd, WideMixerDisplayItems, kZoomItemCapacity, position);
}
// The first argument is a strip position, the second a channel number; they are not
// interchangeable.
void DrawFullMixerStripChanges(std::int32_t position, std::int32_t previousChannel) {
    ChangesWalk(fullMixerView.hwnd, FullMixerDisplayItems, kFullItemCapacity, position, previousChannel);
}
void DrawZoomMixerStripChanges(std::int32_t position, std::int32_t previousChannel) {
    ChangesWalk(zoomMixerView.hwnd, ZoomMixerDisplayItems, kZoomItemCapacity, position, previousChannel);
}

void RedrawFullMixerParam(std::int32_t position, std::int32_t param) {
    ParamWalk(fullMixerView.hwnd, FullMixerDisplayItems, kFullItemCapacity, position, param);
}
void RedrawZoomMixerParam(std::int32_t position, std::int32_t param) {
    ParamWalk(zoomMixerView.hwnd, ZoomMixerDisplayItems, kZoomItemCapacity, position, param);
}
void RedrawExplodedMixerParam(std::int32_t position, std::int32_t param) {
    // Also skips a hidden or missing window, which DrawExplodedMixerItems does not test.
    if (!Shown(explodedMixerView) || position < 0 || position != explodedMixerView.channel) return;
    ParamWalk(explodedMixerView.hwnd, ZoomMixerDisplayItems, kZoomItemCapacity, position, param);
}
void RedrawWideMixerParam(std::int32_t position, std::int32_t param) {
    if (!Shown(wideMixerView) || position < 0 || position != wideMixerView.position) return;
    ParamWalk(wideMixerView.hwnd, WideMixerDisplayItems, kZoomItemCapacity, position, param);
}
