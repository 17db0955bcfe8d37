// The MultiTrack's transport buttons and the top bar's mode switches: each
// button shows the state the engine is in (pressed while it plays what the
// button started), a remote station only asks its host and shows the press,
// and every switch tells the stations and the control surface of its change.
#include <mutex>

#include "app/input_state.h"
#include "app/locks.h"
#include "app/main_menu.h"
#include "app/preferences.h"
#include "app/skin_drawing.h"
#include "engine/mix_rings.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "mixer/ctrl_surfaces.h"
#include "mixer/mixer_params.h"
#include "platform/base/time.h"
#include "platform/ui/messages.h"
#include "plugins/fx_modules.h"
#include "session/session_tables.h"
#include "session/undo.h"
#include "sync/stations.h"
#include "sync/time_formats.h"
#include "views/multitrack/mt_internal.h"

// Each flag is 0 while its button is up, 1 after a remote station has only asked its host, and 2
// once this station starts the play itself. Any nonzero value is drawn as pressed, and
// ReleaseMtTransportButtons puts all three back to 0.
std::atomic<std::int32_t> playPressed{};
std::atomic<std::int32_t> playMarkPressed{};
std::atomic<std::int32_t> playLoopPressed{};
// Set to 1 when offset mode is entered without Shift, and 0 when it is entered with Shift or is
// off.
std::int32_t automationOffsetPlain = 0;
std::int32_t automationDisabled = 0;

namespace {

constexpr std::uint32_t kMenuDisableAutomation = 40321;

// The image zones of the top bar (the hit zone is the one before each).
constexpr std::int32_t kStopImage = 30, kPlayImage = 32, kPlayMarkImage = 34, kPlayLoopImage = 36,
                       kAutoRewindImage = 38, kAutImage = 44, kOfstImage = 46, kSoloMode = 27;

bool shift() { return IsKeyDown(std::int32_t(plat::kVkShift)) != 0; }
// While netExecuting is set this is false even on a remote station, so the press goes on to start
// the play here instead of asking the host.
bool remoteAsking() { return stationMode == kStationRemote && netExecuting == 0; }

void drawPressed(std::int32_t zone, skin::Named image) {
    // Without a window context nothing is drawn, but the callers still set their state, so
    // DrawMtTransportStates can show it later.
    if (mtView.windowDc == 0) return;
    PressButtonAndCapture(mtViewRects[zone], SkinBitmap(skin::Audio_MT_Btn_Bar_Y), SkinBitmap(image), mtView.windowDc,
                          mtView.hwnd, 1, mtView.frameInsetX, titleBarHeight);
}

void drawReleased(std::int32_t zone) {
    if (mtView.windowDc == 0) return;
    BlitBitmapRect(mtViewRects[zone], SkinBitmap(skin::Audio_MT_Btn_Bar_Y), mtView.windowDc, mtView.frameInsetX,
                   titleBarHeight);
}

// Either sign counts as busy: a running engine, or a state that has not yet come back to idle.
bool engineBusy() { return engineRunning.load() != 0 || engineState.load() != kEngineIdle; }

struct TransportButton {
    // A reference to one of the globals above, so pressTransport can take a temporary and still
    // change the lasting state.
    std::atomic<std::int32_t>& pressed;
    std::int32_t zone;
    skin::Named image;
    std::int32_t engineState;
    std::int32_t afterLiveInput;  // the post-stop action that plays once live input stopped
    std::int32_t remoteMessage;
};

// Shared path of the three play buttons. A busy engine turns the press away unless it is in live
// input, a remote station only sends a message, and otherwise the play starts here.
void pressTransport(const TransportButton& b) {
    if (engineBusy()) {
        if (engineState.load() != kEngineLiveInput) return;
        // Live input is the one busy state a play button may interrupt. The state is saved, then
        // the stop is requested with the button's own follow-up action; the button is neither
        // marked nor drawn as pressed on this path.
        savedEngineState = kEngineLiveInput;
        StopEngineThen(kStopEndOfPlay, {b.afterLiveInput});
        return;
    }
    // Only a local start (2) blocks a second press. A button at 1 passes, so a remote station can
    // ask its host again.
    if (b.pressed.load() == 2) return;
    if (remoteAsking()) {
        // The plain play button sends MsgPlayPreload instead of its own message while a preload
        // prompt is pending; the marked-area buttons keep theirs.
        SendRemoteMessage(b.engineState == kEngineMtPlay && preloadPromptPending != 0 ? MsgPlayPreload : b.remoteMessage);
        drawPressed(b.zone, b.image);
        b.pressed = 1;
        return;
    }
    drawPressed(b.zone, b.image);
    // The state is set before the start because ReleaseMtTransportButtons redraws only buttons
    // whose state is nonzero; set later, a failed start would leave the button drawn as pressed.
    b.pressed = 2;
    if (StartMultiTrackPlay(b.engineState) != 0) ReleaseMtTransportButtons();
}

// The stations hear a switch: a remote asks its host, the host tells everyone.
void tellStations(std::int32_t message, std::int32_t state) {
    // With netExecuting set neither branch sends, so a switch changed during that time is not sent
    // on again. The new state goes into netParams[0] before the send. Any other station mode sends
    // nothing.
    if (stationMode == kStationRemote) {
        if (netExecuting != 0) return;
        netParams[0] = state;
        SendRemoteMessage(message);
    } else if (stationMode == kStationHost && netExecuting == 0) {
        netParams[0] = state;
        SendHostMessage(message + kToStations, 0, kToAllStations);
    }
}

}  // namespace

void PlayMultiTrackButton() {
    pressTransport({playPressed, kPlayImage, skin::Audio_MT_Sw_Play, kEngineMtPlay, kAfterStopPlay, MsgPlay});
}

void PlayMarkedAreaButton() {
    pressTransport({playMarkPressed, kPlayMarkImage, skin::Audio_MT_Sw_Play_Mark, kEnginePlayMarked,
                    kAfterStopPlayMarked, MsgPlayMarked});
}

void LoopMarkedAreaButton() {
    pressTransport({playLoopPressed, kPlayLoopImage, skin::Audio_MT_Sw_Play_Loop, kEngineLoopMarked,
                    kAfterStopLoopMarked, MsgLoopMarked});
}

// Unlike the play buttons, Stop does not ask whether the engine is busy. It lifts the play
// buttons, ends the sync chase and its trigger, and then requests the engine stop.
void StopMultiTrackButton() {
    if (mtView.windowDc != 0)
        PressButtonAndCapture(mtViewRects[kStopImage], SkinBitmap(skin::Audio_MT_Btn_Bar_Y),
                              SkinBitmap(skin::Audio_MT_Sw_Stop), mtView.windowDc, mtView.hwnd, 0, mtView.frameInsetX,
                              titleBarHeight);
    ReleaseMtTransportButtons();
    StopSyncChase();
    StopChaseTrigger();
    RequestEngineStop();
    // The pause keeps the Stop button visibly down for at least 100 ms before it is released; with
    // no window there is nothing to show and no wait.
    if (mtView.windowDc != 0) plat::sleepMs(100);
    ReleasePressedButton();
}

void ReleaseMtTransportButtons() {
    const std::pair<std::atomic<std::int32_t>*, std::int32_t> buttons[] = {
        {&playPressed, kPlayImage}, {&playMarkPressed, kPlayMarkImage}, {&playLoopPressed, kPlayLoopImage}};
    for (const auto& [state, zone] : buttons) {
        // The exchange reads and clears in one step, so a button is redrawn once for each press
        // even if two callers release it together.
        if (state->exchange(0) != 0) drawReleased(zone);
    }
}

// Draws the pressed buttons only, so the bar below must already show them all as released.
void DrawMtTransportStates() {
    if (playPressed.load() != 0) drawPressed(kPlayImage, skin::Audio_MT_Sw_Play);
    if (playMarkPressed.load() != 0) drawPressed(kPlayMarkImage, skin::Audio_MT_Sw_Play_Mark);
    if (playLoopPressed.load() != 0) drawPressed(kPlayLoopImage, skin::Audio_MT_Sw_Play_Loop);
}

void DrawMtSoloButton(std::int32_t pressed) {
    if (pressed != 0) drawPressed(kSoloMode, skin::Audio_MT_Sw_Solo_Mode);
    else drawReleased(kSoloMode);
}

void ToggleAutoRewind() {
    if (prefs.autoRewind != 0) {
        prefs.autoRewind = 0;
        drawReleased(kAutoRewindImage);
    } else {
        // With Shift while playing, play returns to where it is now.
        if (shift() && engineRunning.load() != 0)
            mtCursor.rewindPosition = std::atomic_ref<std::uint32_t>(mtCursor.playPosition).load();
        prefs.autoRewind = 1;
        drawPressed(kAutoRewindImage, skin::Audio_MT_Sw_Auto_Rewind);
    }
    // The state sent is the new one, 1 or 0, not a request to flip, so a receiver can set it
    // whatever it had before.
    const std::int32_t state = prefs.autoRewind != 0 ? 1 : 0;
    tellStations(MsgAutoRewind, state);
    PostCtrlOut(0, 0, 1158, state);
}

void DrawMtAutomationSwitch() {
    if (automationMode != 0) drawPressed(kAutImage, skin::Audio_MT_Sw_Aut);
    else drawReleased(kAutImage);
    if (mtView.windowDc == 0) return;
    // The frame and the cross go on after the button image, which would otherwise cover them. They
    // use the hit zone 43, next to the image zone 44.
    if (automationTypeFilter != 0) DrawRedFrame(mtView.windowDc, mtViewRects[43], mtView.frameInsetX, titleBarHeight);
    if (automationDisabled != 0) DrawRedCross(mtView.windowDc, mtViewRects[43], mtView.frameInsetX, titleBarHeight);
}

void ToggleAutomationOffset(std::int32_t quiet) {
    // True when the mode being left was entered with Shift. It is read here because both variables
    // are cleared further down.
    const bool wasPlainShift = automationOffsetMode != 0 && automationOffsetPlain == 0;
    if (automationOffsetMode != 0) {
        drawReleased(kOfstImage);
        if (quiet == 0) {
            SaveMtUndoState("_Apply-Offset-To-Automation", kUndoKeepFiles);
        }
        // The offset is applied while automationOffsetMode is still set. A quiet call, as from
        // ToggleAutomationWrite, skips the undo state above.
        ApplyOffsetToAutomation(quiet);
        automationOffsetMode = 0;
        automationOffsetPlain = 0;
    } else {
        automationOffsetMode = 1;
        automationOffsetPlain = shift() ? 0 : 1;
        drawPressed(kOfstImage, skin::Audio_MT_Sw_Ofst);
    }
    RedrawMtTracks(-1, 1);
    ResyncMixerValues(0);
    PostCtrlOut(0, 0, 1157, automationOffsetMode);
    // Only a mode that was entered with Shift sends the bank to the control surface when it ends.
    if (automationOffsetMode == 0 && wasPlainShift) SendCtrlOutBank(-1, -1);
}

void ToggleAutomationWrite() {
    if (ctrlAutomationMovePending != 0) return;
    // An open offset is applied quietly first, so the write mode never changes with an offset
    // still waiting.
    if (automationOffsetMode != 0) ToggleAutomationOffset(1);
    if (automationMode != 0) {
        // In both branches the type filter is toggled off while automationMode is 1: before the
        // clearing here, after the setting below.
        if (automationTypeFilter != 0) ToggleAutomationTypeFilter(0);
        automationMode = automationWrite = 0;
    } else {
        automationMode = automationWrite = 1;
        if (automationTypeFilter != 0) ToggleAutomationTypeFilter(0);
    }
    // The plug-in call block keeps its own copy of the mode, which has to follow every change made
    // here.
    fxCallBlock.automationWrite = automationMode;
    DrawMtAutomationSwitch();
    RedrawMtTracks(-1, 1);
    ResyncMixerValues(0);
    tellStations(MsgAutomationMode, automationMode);
    PostCtrlOut(0, 0, 1156, automationMode);
}

// With the engine stopped, the mix is refreshed once and the method returns. With it running, both
// directions fall through to the wait and the chase at the end.
void ToggleAutomationDisable() {
    const bool running = engineRunning.load() != 0;
    if (automationDisabled != 0) {
        automationDisabled = 0;
        DrawMtAutomationSwitch();
        SetMenuCheck(kMenuDisableAutomation, false);
        if (!running) {
            // Switching back on brings the mix to the automation at the cursor; here the flag is
            // cleared before the refresh, the reverse of the order used when switching off.
            RefreshAutomationState(mtCursor.cursor, 0);
            return;
        }
    } else {
        SetMenuCheck(kMenuDisableAutomation, true);
        if (!running) {
            // The mix goes back to its static values before the lists stop counting.
            RefreshAutomationState(0, 0);
            automationDisabled = 1;
            DrawMtAutomationSwitch();
            return;
        }
        automationDisabled = 1;
        DrawMtAutomationSwitch();
    }
    // The wait comes before engineLock is taken, so the engine is not held up for those 100 ms.
    plat::sleepMs(100);
    std::lock_guard<plat::Lock> engine(engineLock);
    // Channels with an empty list are passed over; the others are chased to the position held in
    // their own channelMix entry.
    for (std::int32_t c = 0; c < kAutomatedChannels; ++c)
        if (AutomationListOf(-1, c).count > 0) ChaseTrackAutomation(c, channelMix[c].position);
}
