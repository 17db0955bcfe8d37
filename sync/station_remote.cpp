// A remote station: it loads the host's session over the host's shares,
// learns the host's modules, devices and shares, mirrors the host's transport
// and show state without opening a device of its own, and gives everything
// back when its host goes.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/locks.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/text_helpers.h"
#include "app/threads.h"
#include "app/view_management.h"
#include "engine/disk_read_ahead.h"
#include "engine/meters.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/messages.h"
#include "plugins/fx_modules.h"
#include "session/session_file.h"
#include "session/text_fields.h"
#include "sync/control_track.h"
#include "sync/station_catalogue.h"
#include "sync/station_link_state.h"
#include "sync/time_formats.h"
#include "views/multitrack.h"

std::int32_t hostOutputDeviceIds[12] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
char hostOutputDeviceNames[12][32]{};
std::int32_t remoteSessionLoaded{};

namespace {

// Device setup belongs to the host while a remote is connected.
constexpr std::uint32_t kHostOwnedItems[] = {40035, 40036, 40037, 40038, 40219, 40048, 40270, 40049};

void enableHostOwnedItems(bool enable) {
    for (std::uint32_t id : kHostOwnedItems)
        plat::enableMenuItem(mainMenu, id, plat::kMenuByCommand | (enable ? 0u : plat::kMenuGrayed));
}

bool shuttingDownNow() { return shuttingDown.load() != 0; }

// A path the host sent: its root becomes the host root, then it is read.
void loadFromHost(const char* received, std::int32_t flag) {
    char path[260];
    std::snprintf(path, sizeof path, "%s", received);
    GetDriveRoot(path, hostRoot);
    remoteSessionLoaded = 0;
    ReadSessionFileAdopting(path, flag);
    remoteSessionLoaded = 1;
}

}  // namespace

void StartRemoteSession() {
    // Our own session goes quietly: what its close resets (the marks) is no
    // operation for the host, which drops a station that speaks before it
    // registered.
    const std::int32_t executing = netExecuting;
    netExecuting = kStationRemote;
    PauseRegionCacheThread();
    CloseSession(1, 1, 1);
    ResumeRegionCacheThread();
    netExecuting = executing;
    enableHostOwnedItems(false);
    for (std::int32_t d = 0; d < 12; ++d) {
        hostInputDeviceIds[d] = hostOutputDeviceIds[d] = -1;
        hostInputDeviceNames[d][0] = hostOutputDeviceNames[d][0] = '\0';
    }
    for (std::int32_t& m : fxModules.hostHasModule) m = 0;
    for (auto& share : netShares) share[0] = '\0';
    ReadNetPaths();
    plat::getHostName(stationComputerName, sizeof stationComputerName);
    netParams[0] = kStationRemote;
    netText = stationComputerName;
    const std::int32_t registered = SendRemoteMessageAndWait(MsgRegisterStation, MsgStationNumber);
    netText = nullptr;
    if (registered != 0) {
        CloseStationConnection(-1);
        return;
    }
    // Cleared before the requests, so the wait is for this session even after an earlier one.
    remoteSessionLoaded = 0;
    for (std::int32_t id : {MsgDeviceNames, MsgFxModuleNames, MsgShareNames, MsgSnapshotSession}) SendRemoteMessage(id);
    const std::uint32_t socket = stationSlots[0].socket;
    while (remoteSessionLoaded == 0 && stationsActive.load() != 0 && stationSlots[0].socket == socket) {
        if (PollUserAbortQuiet() != 0) break;
        plat::Message m;
        while (plat::peekMessage(m, mainHwnd, MsgStationSocket, MsgStationSocket, plat::kPeekRemove))
            ReadStationSocket(m.wParam, m.lParam);
        if (remoteSessionLoaded != 0) break;
        plat::waitForMessages(100);
    }
    if (stationsActive.load() == 0) return;
    SendRemoteMessage(MsgShowCtrlFileRequest);
    SendRemoteMessage(MsgShowCtrlState);
}

void EndRemoteSession() {
    if (shuttingDownNow()) return;
    if (engineRunning.load() != 0 || engineState.load() != kEngineIdle) {
        const std::int32_t executing = netExecuting;
        netExecuting = kStationRemote;
        StopEngine(kStopEndOfPlay);
        netExecuting = executing;
    }
    sessionModified = 0;
    stationMode = kStationOff;
    PauseRegionCacheThread();
    CloseSession(1, 1, 1);
    ResumeRegionCacheThread();
    CloseShowCtrlFile();
    FillFxChoices();
    if (remoteShowRunning != 0) MirrorShowCtrlStopped();
    enableHostOwnedItems(true);
}

void ShowRemoteSessionSaved(const char* path, std::int32_t adopt) {
    if (adopt != 0) {
        CopyTextField(sessionPath, sizeof sessionPath, path, 260);
        AddRecentSession(sessionPath);
        DrawMultiTrackTitle(1);
        takeBaseName[0] = '\0';
    }
    ShowStationNotice("Session Saved Succesfully", 200, 64, 800);
    sessionModified = 0;
}

void ShowRemoteRefreshMenu() {
    if (stationMode.load() != kStationRemote) return;
    const plat::MenuH menu = plat::createPopupMenu();
    plat::appendMenu(menu, plat::kMenuString, 1, "Refresh Session");
    plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
    if (TrackPopupAtMouse(menu, 4) == 1) {
        sessionModified = 0;
        SendRemoteMessage(MsgSnapshotSession);
        SendRemoteMessage(MsgShowCtrlFileRequest);
    }
    UpdateAllViews();
}

void MirrorHostTransportState(std::int32_t state, std::int32_t running, std::int32_t item) {
    if (stationMode.load() != kStationRemote) return;
    const auto mirror = [&](std::int32_t shown) {
        mtCursor.cursor = mtCursor.rewindPosition = mtCursor.playStart;
        mtCursor.playEnd = 0xF0000000u;
        ChaseAutomation(mtCursor.playStart);
        engineState = shown;
        engineRunning = 1;
    };
    switch (state) {
    case kEngineMtPlay: playPressed = 2; mirror(state); break;
    case kEnginePlayMarked: playMarkPressed = 2; mirror(state); break;
    case kEngineLoopMarked: playLoopPressed = 2; mirror(state); break;
    case kEngineRecording:
    case kEngineRecordReady:
    case kEngineRecordingWithPlay: mirror(state); break;
    default: break;
    }
    if (running != 0) MirrorShowCtrlGo(item);
}

// --- what a remote runs for its host's messages ---

void RemoteOpenSession(std::int32_t, const NetFields& f) { loadFromHost(f.text[0], f.ints[0]); }

void RemoteSnapshot(std::int32_t, const NetFields& f) {
    GetDriveRoot(f.text[1], hostRoot);
    remoteSessionLoaded = 0;
    ReadSessionFileAdopting(f.text[0], 0);
    CopyTextField(sessionPath, sizeof sessionPath, f.text[1], sizeof f.text[1]);
    DrawMultiTrackTitle(1);
    if (sessionPath[0] != '\0') AddRecentSession(sessionPath);
    SendRemoteMessage(MsgStationReady);
    remoteSessionLoaded = 1;
}

void RemoteSessionSaved(std::int32_t, const NetFields& f) {
    char path[260];
    CopyTextField(path, sizeof path, f.text[0], sizeof f.text[0]);
    MapRootToHostPath(path);
    ShowRemoteSessionSaved(path, f.ints[0]);
}

void RemoteModuleName(std::int32_t, const NetFields& f) {
    for (std::int32_t m = 0; m < fxModuleCount && m < kMaxFxModules; ++m)
        if (strncasecmp(fxModules.displayName[m], f.text[0], 63) == 0) fxModules.hostHasModule[m] = 1;
}

void RemoteModuleNamesEnd(std::int32_t, const NetFields&) { FillFxChoices(); }

void RemoteOutputDevice(std::int32_t, const NetFields& f) {
    CopyTextField(hostOutputDeviceNames[f.ints[0]], 32, f.text[0], sizeof f.text[0]);
    hostOutputDeviceIds[f.ints[0]] = 0;
}

void RemoteInputDevice(std::int32_t, const NetFields& f) {
    CopyTextField(hostInputDeviceNames[f.ints[0]], 32, f.text[0], sizeof f.text[0]);
    hostInputDeviceIds[f.ints[0]] = 0;
}

void RemoteShareName(std::int32_t, const NetFields& f) {
    CopyTextField(netShares[f.ints[0]], sizeof netShares[0], f.text[0], sizeof f.text[0]);
}

void RemoteShowCtrlFile(std::int32_t, const NetFields& f) {
    char path[260];
    CopyTextField(path, sizeof path, f.text[0], sizeof f.text[0]);
    ReadShowCtrlFile(path);
}

void RemoteTransportState(std::int32_t, const NetFields& f) { MirrorHostTransportState(f.ints[0], f.ints[1], f.ints[2]); }

void RemoteLocate(std::int32_t, const NetFields& f) {
    mtCursor.cursor = mtCursor.playStart = std::uint32_t(f.ints[0]);
    if (engineRunning.load() != 0) return;
    MoveMtCursorLine();
    ShowPosition(mtCursor.cursor, sessionSampleRate, 0, 0, 0);
    RefreshAutomationState(mtCursor.cursor, 0);
}

// The host played: the same button goes down here, shown by the engine's
// remote branch without a device, so our Stop has a running play to end.
void RemotePlay(std::int32_t, const NetFields& f) {
    switch (f.ints[0]) {
    case kEngineMtPlay: PlayMultiTrackButton(); break;
    case kEnginePlayMarked: PlayMarkedAreaButton(); break;
    case kEngineLoopMarked: LoopMarkedAreaButton(); break;
    default: break;
    }
}

void RemoteStop(std::int32_t, const NetFields&) {
    // A start the host refused is answered with this stop alone; nothing ran
    // here, so the buttons that waited for the host let go by themselves.
    if (engineRunning.load() == 0) {
        ReleaseMtTransportButtons();
        ReleaseRecordTransportLamps();
    }
    StopEngine(kStopEndOfPlay);
}

// The host's play position stands in for the clock this station never runs.
void RemotePlayPosition(std::int32_t, const NetFields& f) {
    const std::uint32_t p = std::uint32_t(f.ints[0]);
    playCursor = p;
    if (engineRunning.load() == 0) return;
    FollowMtPlayCursor();
    NotifyFxPosition(p);
    ShowPosition(p, sessionSampleRate, 0, 0, 0);
    // The play's own display pass, not a locate's full chase: a step comes
    // every display period.
    DispatchAutomationDisplay();
    SelectCtrlTrackEntriesAt(p, 0);
}

// The host's load counters stand in for this station's, which run no mix.
void RemoteEngineLoad(std::int32_t, const NetFields& f) {
    std::lock_guard<plat::Lock> hold(timeDisplayLock);
    cpuLoadShown = std::clamp(f.ints[0], 0, 99);
    sourceBufferShown = std::clamp(f.ints[1], 0, 99);
    DrawCpuLoadCounter();
    DrawSourceBufferCounter();
}
