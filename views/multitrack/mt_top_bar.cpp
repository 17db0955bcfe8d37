// The MultiTrack's top bar: its title strip, the transport buttons, the mode
// switches, the locate buttons and the readouts, by zone, for the left and
// the right button.
#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/options_menu.h"
#include "app/skin_drawing.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "mixer/mixer_params.h"
#include "platform/ui/messages.h"
#include "session/mt_edits.h"
#include "session/snap_grid.h"
#include "sync/tempo_map.h"
#include "sync/time_formats.h"
#include "views/multitrack/mt_internal.h"

namespace {

// The values index mtViewRects, so they cannot be renumbered here alone. The quick locate zones
// must stay consecutive, because the click handler subtracts the first from the one hit to get the
// locate point.
enum TopBarZone : std::int32_t {
    kZonePosition = 13,
    kZoneGrid = 15,
    kZoneQuickLocate1 = 19,
    kZoneQuickLocate4 = 22,
    kZoneLocateMenu = 23,
    kZoneSoloMode = 27,
    kZoneSync = 28,
    kZoneStop = 29,
    kZonePlay = 31,
    kZonePlayMark = 33,
    kZonePlayLoop = 35,
    kZoneAutoRewind = 37,
    kZoneSel = 39,
    kZoneWv = 41,
    kZoneAut = 43,
    kZoneOfst = 45,
};

bool hit(std::int32_t zone) { return HitTestRect(mtViewRects[zone], mtView.frameInsetX, titleBarHeight) != 0; }
// Gates the grid actions: they are open while the engine is stopped, or while it runs if
// editWhileRunning is set.
bool editable() { return engineRunning.load() == 0 || editWhileRunning != 0; }

// The top-bar zone under the last mouse-down, or -1.
std::int32_t zoneHit() {
    // Both click handlers find their zone through this list, so a new zone has to be added here as
    // well as to the enum. The first match wins.
    static constexpr std::int32_t kZones[] = {kZoneStop, kZonePlay, kZonePlayMark, kZonePlayLoop, kZoneAutoRewind,
                                              kZoneSel,  kZoneWv,   kZoneAut,      kZoneOfst,     kZoneSoloMode,
                                              19,        20,        21,            22,            kZoneLocateMenu,
                                              kZoneSync, kZonePosition, kZoneGrid};
    for (const std::int32_t z : kZones)
        if (hit(z)) return z;
    return -1;
}

// Without a window DC only the drawing is skipped; the caller's action still runs.
void animate(std::int32_t zone) {
    if (mtView.windowDc == 0) return;
    AnimateButtonPress(mtViewRects[zone], SkinBitmap(skin::Audio_MT_Btn_Bar_Y), mtView.windowDc, mtView.frameInsetX,
                       titleBarHeight);
}

}  // namespace

// The close box is tested before the title strip, which would otherwise turn every click above
// titleBarHeight into a window drag. The result is 1 even when no zone was hit.
std::int32_t HandleMtToolbarClick() {
    if (HitTestRect(mtView.closeRect, 0, 0) != 0) {
        HideMultiTrackWindow();
        return 1;
    }
    if (mouseY < titleBarHeight) {
        StartWindowDrag(mtView.hwnd);
        return 1;
    }
    const std::int32_t zone = zoneHit();
    switch (zone) {
    case kZoneStop: StopMultiTrackButton(); break;
    case kZonePlay:
        // Chase and trigger are stopped before playback starts. The right button does the same
        // before it switches live input.
        StopSyncChase();
        StopChaseTrigger();
        PlayMultiTrackButton();
        break;
    case kZonePlayMark: PlayMarkedAreaButton(); break;
    case kZonePlayLoop: LoopMarkedAreaButton(); break;
    case kZoneAutoRewind: ToggleAutoRewind(); break;
    case kZoneSel: ToggleSelectMode(); break;
    case kZoneWv: ToggleWaveDisplay(); break;
    case kZoneAut:
        if (IsKeyDown(std::int32_t(plat::kVkShift)) != 0) ToggleAutomationDisable();
        else ToggleAutomationWrite();
        break;
    case kZoneOfst: ToggleAutomationOffset(0); break;
    case kZoneSoloMode:
        // Any track or output solo makes this button clear them all; only with none active does it
        // solo the hot track.
        if (soloCount.load() != 0 || outputSoloCount.load() != 0) ClearAllSolos(1);
        else StartHotTrackSolo();
        break;
    case kZoneLocateMenu:
        animate(zone);
        ShowLocateMenu();
        break;
    case kZoneSync: ToggleSyncOrStopTrigger(1); break;
    case kZonePosition:
        // The position can be set only while the engine is stopped, and only in the SMPTE and
        // tempo displays. Other display modes ignore the click.
        if (engineRunning.load() != 0) break;
        if (timeDisplayMode.load() == kDisplaySmpte) GotoSmptePosition();
        else if (timeDisplayMode.load() == kDisplayTempo) GotoTempoPosition();
        break;
    case kZoneGrid:
        if (editable()) EditGridSize();
        break;
    default:
        // Zone 21 gives locate point 2. The -1 of a missed click also arrives here and fails the
        // range test.
        if (zone >= kZoneQuickLocate1 && zone <= kZoneQuickLocate4) {
            animate(zone);
            UseLocatePoint(zone - kZoneQuickLocate1);
        }
        break;
    }
    return 1;
}

std::int32_t HandleMtToolbarRightClick() {
    if (mouseY < titleBarHeight) {
        // A right click on the close box does nothing but still counts as handled.
        if (HitTestRect(mtView.closeRect, 0, 0) == 0) ShowGroupMenu(1);
        return 1;
    }
    switch (zoneHit()) {
    case kZonePlay:
        StopSyncChase();
        StopChaseTrigger();
        ToggleLiveInputMode();
        break;
    case kZoneSel:
        // Select mode is switched on first if it was off, so the group menu opens with the mode
        // active.
        if (selectMode == 0) ToggleSelectMode();
        ShowSelectGroupMenu();
        break;
    case kZoneWv: ToggleShowAutomationMarks(); break;
    case kZoneAut: ShowAutomationTypeMenu(); break;
    case kZoneOfst:
        // The right button acts only while an offset mode is on, and passes 1 where the left
        // button passes 0.
        if (automationOffsetMode != 0) ToggleAutomationOffset(1);
        break;
    case kZonePosition: SetTimeDisplayMode(previousTimeDisplayMode); break;
    case kZoneGrid:
        if (editable()) ToggleSnapToGrid();
        break;
    case kZoneSoloMode:
        if (soloMode != 0) ChooseSoloBusLevel();
        break;
    default: break;
    }
    return 1;
}
