// What a host runs for the requests of its stations that change its edit,
// mixer and transport state. Each runs the routine local input runs, so the
// echo to the other stations comes from that routine; the echo skips the
// station whose request it is where the echo would only repeat its change.
#include "sync/station_catalogue.h"

#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/view_management.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "mixer/mixer_params.h"
#include "session/session_file.h"
#include "sync/control_track.h"
#include "sync/station_link_state.h"
#include "sync/time_formats.h"
#include "views/multitrack.h"

EchoFrom::EchoFrom(std::int32_t slot) { netEchoOrigin = std::int32_t(stationSlots[slot].socket); }
EchoFrom::~EchoFrom() { netEchoOrigin = 0; }

void HostLocate(std::int32_t slot, const NetFields& f) {
    EchoFrom echo(slot);
    mtCursor.cursor = mtCursor.playStart = std::uint32_t(f.ints[0]);
    FocusView(mtView.hwnd);
    MoveMtCursorLine();
    ShowPosition(mtCursor.cursor, sessionSampleRate, 0, 0, 0);
    RefreshAutomationState(mtCursor.cursor, 0);
    SelectCtrlTrackEntriesAt(mtCursor.cursor, 0);
}

// Nothing is echoed: the other stations keep their own marks.
void HostMarks(std::int32_t, const NetFields& f) {
    mtMarks.markBegin = std::uint32_t(f.ints[0]);
    mtMarks.markEnd = std::uint32_t(f.ints[1]);
    DrawMarkedAreaAndNotify(0);
    ShowMarkedLength(sessionSampleRate, 1, 1, 0);
}

void HostMixerControl(std::int32_t slot, const NetFields& f) {
    EchoFrom echo(slot);
    const std::int32_t channel = f.ints[0], parameter = f.ints[1], value = f.ints[2];
    if (IsSoloParameter(channel, parameter)) {
        if (value == 1) SoloChannelOn(GetMixerViewIndex(channel));
        else SoloChannelOff(GetMixerViewIndex(channel));
    }
    SetMixerParam(0, channel, parameter, value, -1, -1, 0);
    RedrawMixerParam(channel, parameter);
    sessionModified = 1;
}

// A slave counts its solos into ours without marking a channel.
void HostSlaveSolo(std::int32_t, const NetFields& f) {
    if (f.ints[2] == 1) SoloChannelOn(-1);
    else SoloChannelOff(-1);
}

void HostClearSolos(std::int32_t, const NetFields&) { ClearAllSolos(1); }

void HostStop(std::int32_t, const NetFields&) {
    netTransportOwner = 0;
    StopEngine(1);
}

void HostPlay(std::int32_t slot, const NetFields&) {
    netTransportOwner = std::int32_t(stationSlots[slot].socket);
    PlayMultiTrackButton();
}

void HostPlayMarked(std::int32_t slot, const NetFields&) {
    netTransportOwner = std::int32_t(stationSlots[slot].socket);
    PlayMarkedAreaButton();
}

void HostLoopMarked(std::int32_t slot, const NetFields&) {
    netTransportOwner = std::int32_t(stationSlots[slot].socket);
    LoopMarkedAreaButton();
}

// A slave's box is shown here, not forwarded back, and its answer returned.
void HostSlaveMessageBox(std::int32_t slot, const NetFields& f) {
    const std::int32_t executing = netExecuting;
    netExecuting = 0;
    const std::int32_t answer =
        ShowMessageBox(mainHwnd, f.text[0], f.text[1], std::uint32_t(f.ints[0]), f.ints[1], -1, -1);
    netExecuting = executing;
    netParams[0] = answer;
    SendHostMessage(MsgSlaveBoxAnswer, 0, std::int32_t(stationSlots[slot].socket));
}

// The host's box is answered on the remote that owns its transport.
void RemoteHostMessageBox(std::int32_t, const NetFields& f) {
    const std::int32_t answer =
        ShowMessageBox(mainHwnd, f.text[0], f.text[1], std::uint32_t(f.ints[0]), f.ints[1], -1, -1);
    netParams[0] = answer;
    SendRemoteMessage(MsgMessageBoxAnswer);
}
