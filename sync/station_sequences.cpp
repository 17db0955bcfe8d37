// What a host and its slaves do around a session: the host answers a joining
// remote (module, device and share names, a snapshot of the session), hands
// its session and cursor to the stations, counts its slaves into a start that
// begins on every station in the same step, and starts a slave that joins a
// running play at a position ahead of it. A slave prepares each start with its
// devices held and starts them on the host's go.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/program_resources.h"
#include "app/text_helpers.h"
#include "app/view_management.h"
#include "engine/devices.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "plugins/fx_modules.h"
#include "platform/fs/file.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/messages.h"
#include "session/session_tables.h"
#include "session/session_file.h"
#include "session/text_fields.h"
#include "sync/control_track.h"
#include "sync/station_catalogue.h"
#include "sync/station_link_state.h"
#include "sync/time_formats.h"
#include "views/multitrack.h"

// Message arguments travel through the shared netParams and netText, filled just before each send.
// For a common start, BeginSyncStart raises syncStartPending and PrepareSlaveSyncPlay on each
// slave answers with MsgSlaveReady; HostSlaveReady counts the answers until goTogether sends
// MsgSlaveGo, which SlaveGo turns into running devices. A late slave takes another path:
// SendSessionToSlaves picks its position, HostSlaveReady notes its socket and ServeStationsOnClock
// sends its go. The atomics below carry this state between the steps, and ClearStationStartState
// resets the start and join flags.
std::atomic<std::int32_t> sessionsLoadedCount{0};
std::atomic<std::int32_t> syncStartPending{0};
std::atomic<std::int32_t> syncReadyCount{0};
std::atomic<std::int32_t> lateSlavePending{0};
std::atomic<std::int32_t> lateSlaveSocket{0};
// Zero means no late join is laid out: HostSlaveReady then ignores an answer that belongs to no
// pending start.
std::atomic<std::uint32_t> lateSlaveJoinPosition{0};
std::atomic<std::int32_t> slavePrepared{0};
std::atomic<std::int32_t> slaveSyncStarted{0};
std::atomic<std::uint32_t> hostPlayPosition{0};
std::int32_t syncGoAwaitsPrompt{};

namespace {

// Positions are capped here before they are narrowed to 32 bits, so a sum past the 32-bit range
// stays far out instead of wrapping round to a small position.
constexpr std::uint32_t kJoinLimit = 0xF0000000u;

// Takes no netSendLock, so it belongs on the user-interface thread, the one that writes the slots.
std::int32_t socketOf(std::int32_t slot) { return std::int32_t(stationSlots[slot].socket); }

// Gives 0 for an unknown socket, for slot 0 and for a station that has not registered yet;
// SyncSessionToStations sends nothing to such a target.
std::int32_t kindOfSocket(std::int32_t socket) {
    std::lock_guard lock(netSendLock);
    const std::int32_t slot = FindStationSlot(std::uint32_t(socket));
    return slot > 0 ? stationSlots[slot].kind : 0;
}

// Never below 1, as a negative rate would become a huge number in the unsigned cast.
std::uint32_t engineRate() { return std::uint32_t(std::max(engineSampleRate, 1)); }

// The host's go: every slave and the host's own devices in one step.
void goTogether() {
    // The pending flag falls first, so goWhenAllReady cannot give a second go for the same start.
    syncStartPending = 0;
    syncReadyCount = 0;
    // The message leaves before the host's own devices start, so the time StartDevices takes is
    // not added to the slaves' delay. The deferral is lifted before StartDevices, as in SlaveGo.
    SendHostMessage(MsgSlaveGo, 0, kToAllSlaves);
    syncStartDeferred = 0;
    StartDevices(-1);
}

// A start whose slaves have all answered goes, unless the PreLoad prompt is
// still open: then its confirmation gives the go.
void goWhenAllReady() {
    if (syncStartPending.load() == 0 || syncGoAwaitsPrompt != 0) return;
    // slaveCount is read afresh on each call. With three slaves and two answers the start waits;
    // if the third one's link goes and the count falls to 2, RecountSyncStart passes here. With no
    // slaves left, 0 >= 0 lets the host start alone.
    if (syncReadyCount.load() >= slaveCount.load()) goTogether();
}

}  // namespace

// --- the host ---

void SendFxModuleNamesToRemote(std::int32_t socket) {
    if (stationsActive.load() == 0) return;
    for (std::int32_t m = 0; m < fxModuleCount && m < kMaxFxModules; ++m) {
        char name[64];
        CopyTextField(name, sizeof name, fxModules.displayName[m], sizeof fxModules.displayName[m]);
        netText = name;
        SendHostMessage(MsgFxModuleName, 1, socket);
    }
    // The name lived in the loop's own buffer, so the pointer must not outlast it. The end message
    // follows even when there are no modules.
    netText = nullptr;
    SendHostMessage(MsgFxModuleNamesEnd, 0, socket);
}

void SendDeviceNamesToRemote(std::int32_t socket) {
    for (std::int32_t d = 0; d < 12; ++d) {
        // One index serves both messages: the output and the input name of the same number.
        netParams[0] = d;
        netText = prefs.waveOutNames[d];
        SendHostMessage(MsgOutputDeviceName, 1, socket);
        netText = prefs.waveInNames[d];
        SendHostMessage(MsgInputDeviceName, 1, socket);
    }
    netText = nullptr;
}

void SendShareNamesToRemote(std::int32_t socket) {
    for (std::int32_t v = 0; v < 26; ++v) {
        // Empty entries are skipped, so the index has to travel with the name: with shares in 2
        // and 5 only, two messages go out, numbered 2 and 5.
        if (netShares[v][0] == '\0') continue;
        netParams[0] = v;
        netText = netShares[v];
        SendHostMessage(MsgShareNames + kToStations, 1, socket);
    }
    netText = nullptr;
}

// Slaves get the session path as it stands, and slaveLoad adapts its drive if needed. After it
// goes exactly one position message: a join while the PreLoad prompt is pending, a join ahead of a
// running play, or else a plain locate.
void SendSessionToSlaves(std::int32_t target, std::int32_t flag) {
    if (slaveCount.load() <= 0) return;
    if (sessionPath[0] != '\0') {
        netParams[0] = flag;
        netText = sessionPath;
        SendHostMessage(MsgOpenSession + kToStations, 0, target);
        netText = nullptr;
    }
    // The slave primes at the cursor; if a start is pending, HostSlaveReady counts its answer into
    // it.
    if (preloadPromptPending != 0) {
        netParams[0] = std::int32_t(mtCursor.cursor);
        SendHostMessage(MsgSlaveJoin, 0, target);
    } else if (engineRunning.load() != 0) {
        // The slave joins a few seconds ahead of the play, where it can be started in step.
        const std::uint64_t ahead = std::uint64_t(prefs.mtcTriggerAdvanceSeconds) *
                                    engineRate();
        // The sum is made in 64 bits and then capped. At 48000 samples a second, with 5 seconds of
        // advance and the play at 480000, the slave joins at 720000.
        const std::uint32_t at = std::uint32_t(std::min<std::uint64_t>(playCursor.load() + ahead, kJoinLimit));
        // Stored before the message leaves, because HostSlaveReady takes a late answer only when
        // this position is not zero.
        lateSlaveJoinPosition = at;
        netParams[0] = std::int32_t(at);
        SendHostMessage(MsgSlaveJoin, 0, target);
    } else {
        netParams[0] = std::int32_t(mtCursor.cursor);
        SendHostMessage(MsgLocate + kToStations, 0, target);
    }
}

// The drive is mapped in a local copy, which leaves sessionPath as the host uses it. Remotes get a
// plain locate whether or not the engine runs, as they take no part in the start sequence.
void SendSessionToRemotes(std::int32_t target, std::int32_t flag) {
    if (remoteCount.load() <= 0) return;
    char path[260];
    if (sessionPath[0] != '\0') {
        std::snprintf(path, sizeof path, "%s", sessionPath);
        MapDriveToNetworkPath(path);
        netParams[0] = flag;
        netText = path;
        SendHostMessage(MsgOpenSession + kToStations, 0, target);
        netText = nullptr;
    }
    netParams[0] = std::int32_t(mtCursor.cursor);
    SendHostMessage(MsgLocate + kToStations, 0, target);
}

void SyncSessionToStations(std::int32_t target, std::int32_t flag) {
    if (stationsActive.load() == 0 || stationMode.load() != kStationHost) return;
    // Starts the count again for WaitForRemoteSessions, so that loads already counted for an
    // earlier session do not satisfy it.
    sessionsLoadedCount = 0;
    UpdateAllViews();
    if (target == kToAllStations) {
        SendSessionToSlaves(kToAllSlaves, flag);
        SendSessionToRemotes(kToAllRemotes, flag);
    } else if (target == kToAllSlaves) {
        SendSessionToSlaves(target, flag);
    } else if (target == kToAllRemotes) {
        SendSessionToRemotes(target, flag);
    } else {
        // Any other target is taken as one station's socket, and its registered kind picks the
        // sequence.
        const std::int32_t kind = kindOfSocket(target);
        if (kind == kStationSlave) SendSessionToSlaves(target, flag);
        else if (kind == kStationRemote) SendSessionToRemotes(target, flag);
    }
}

void SendShowCtrlFileToRemotes(std::int32_t target) {
    if (remoteCount.load() <= 0 || showCtrlFilePath[0] == '\0') return;
    char path[260];
    std::snprintf(path, sizeof path, "%s", showCtrlFilePath);
    MapDriveToNetworkPath(path);
    netText = path;
    SendHostMessage(MsgOpenShowCtrlFile + kToStations, 0, target);
    netText = nullptr;
}

// These handlers answer only the station that asked: the slot is turned into its socket, and the
// received fields are not needed.
void HostSendFxModuleNames(std::int32_t slot, const NetFields&) { SendFxModuleNamesToRemote(socketOf(slot)); }
void HostSendDeviceNames(std::int32_t slot, const NetFields&) { SendDeviceNamesToRemote(socketOf(slot)); }
void HostSendShareNames(std::int32_t slot, const NetFields&) { SendShareNamesToRemote(socketOf(slot)); }
void HostSendShowCtrlFile(std::int32_t slot, const NetFields&) { SendShowCtrlFileToRemotes(socketOf(slot)); }
void HostSessionLoaded(std::int32_t, const NetFields&) { ++sessionsLoadedCount; }
void HostResyncSlave(std::int32_t slot, const NetFields&) { SyncSessionToStations(socketOf(slot), 0); }

void HostSendSnapshot(std::int32_t slot, const NetFields&) {
    const std::int32_t socket = socketOf(slot);
    char snapshot[260];
    // When the path does not fit, nothing at all is sent, not even the cursor and the automation
    // settings below.
    if (!JoinPath(snapshot, programFolder, "Audio\\TCP_SnapShot.edl")) return;
    WriteSessionFile(snapshot, 0, 1, -1, -1);
    char session[260];
    std::snprintf(session, sizeof session, "%s", sessionPath);
    // Mapped only after the file is written: the host writes by its local path, and the stations
    // are told the network one.
    MapDriveToNetworkPath(snapshot);
    MapDriveToNetworkPath(session);
    netText = snapshot;
    // The session's own path goes along as the second text, which is the one SlaveSnapshot loads.
    netText2 = session;
    SendHostMessage(MsgSnapshotSession + kToStations, 0, socket);
    netText = netText2 = nullptr;
    netParams[0] = std::int32_t(mtCursor.cursor);
    SendHostMessage(MsgLocate + kToStations, 0, socket);
    // The clamp keeps the index within rows 0 to 67; a hotRow of -1 sends the track of row 0.
    netParams[0] = trackOrder[std::clamp(hotTrack.hotRow, 0, 67)];
    SendHostMessage(MsgHotTrack + kToStations, 0, socket);
    netParams[0] = automationMode;
    SendHostMessage(MsgAutomationMode + kToStations, 0, socket);
    netParams[0] = automationTypeFilter;
    netParams[1] = 1;
    SendHostMessage(MsgAutomationFilter + kToStations, 0, socket);
    netParams[0] = std::int32_t(prefs.autoRewind);
    SendHostMessage(MsgAutoRewind + kToStations, 0, socket);
}

void HostSendShowCtrlState(std::int32_t slot, const NetFields&) {
    netParams[0] = engineState.load();
    netParams[1] = showRunning;
    netParams[2] = ShowCtrlSelectedLine();
    SendHostMessage(MsgShowCtrlState + kToStations, 0, socketOf(slot));
}

// A slave's answer to a start: counted into a pending start, or, while the
// host already plays, the slave waits for the clock to reach its join position.
void HostSlaveReady(std::int32_t slot, const NetFields&) {
    if (syncStartPending.load() != 0) {
        ++syncReadyCount;
        goWhenAllReady();
        return;
    }
    if (engineRunning.load() != 0 && lateSlaveJoinPosition.load() != 0) {
        // The socket is stored before the flag, since ServeStationsOnClock tests the flag first
        // and then relies on the socket.
        lateSlaveSocket = socketOf(slot);
        lateSlavePending = 1;
    }
}

bool WaitForRemoteSessions() {
    if (stationMode.load() != kStationHost || stationsActive.load() == 0) return true;
    // remoteCount is read again on each pass, so a remote that disconnects no longer holds up the
    // wait.
    while (sessionsLoadedCount.load() < remoteCount.load()) {
        if (PollUserAbortQuiet() != 0) return false;
        plat::Message m;
        // Only station socket messages are taken here, so HostSessionLoaded can run while other
        // window messages stay queued.
        while (plat::peekMessage(m, mainHwnd, MsgStationSocket, MsgStationSocket, plat::kPeekRemove))
            ReadStationSocket(m.wParam, m.lParam);
        // Without this second look, the last answer, just read above, would still be followed by a
        // needless wait.
        if (sessionsLoadedCount.load() >= remoteCount.load()) break;
        plat::waitForMessages(100);
    }
    return true;
}

bool BeginSyncStart(std::int32_t messageId, std::uint32_t position, std::int32_t shift) {
    if (stationMode.load() != kStationHost || slaveCount.load() <= 0) return false;
    // Count and flag are set before the message leaves: an answer that met no pending start would
    // not be counted.
    syncReadyCount = 0;
    syncStartPending = 1;
    netParams[0] = std::int32_t(position);
    netParams[1] = shift;
    SendHostMessage(messageId, 0, kToAllSlaves);
    syncStartDeferred = 1;
    return true;
}

// While the prompt is open, answers are only counted. If both of two slaves have answered,
// confirming starts at once; if one has, the second answer starts it. Without confirmation no go
// is given here.
void FinishSyncStartPrompt(bool confirmed) {
    syncGoAwaitsPrompt = 0;
    if (confirmed) goWhenAllReady();
}

void RecountSyncStart() {
    // The engine must be running here, so a departing station cannot trigger the go before the
    // host's own play is up.
    if (syncStartPending.load() != 0 && engineRunning.load() != 0) goWhenAllReady();
    // A late slave that has left is forgotten, or the clock would later send its go to a socket no
    // longer in the slots.
    if (lateSlavePending.load() != 0 && FindStationSlot(std::uint32_t(lateSlaveSocket.load())) < 0) {
        lateSlavePending = 0;
        lateSlaveJoinPosition = 0;
    }
}

void ServeStationsOnClock(std::uint32_t position) {
    // Compares with >= because the clock moves in steps and may jump over the exact position: for
    // a join at 720000, a step to 719500 does nothing and one to 720300 sends the go.
    if (lateSlavePending.load(std::memory_order_acquire) != 0 && position >= lateSlaveJoinPosition.load()) {
        // Cleared before the send, so the next clock step does not repeat the go.
        lateSlavePending = 0;
        lateSlaveJoinPosition = 0;
        SendHostMessage(MsgSlaveGo, 0, lateSlaveSocket.load());
    }
}

void ClearStationStartState() {
    syncStartPending = 0;
    syncReadyCount = 0;
    syncGoAwaitsPrompt = 0;
    lateSlavePending = 0;
    lateSlaveJoinPosition = 0;
    // With this cleared, a go that arrives after the stop finds nothing primed and SlaveGo ignores
    // it.
    slavePrepared = 0;
    slaveSyncStarted = 0;
}

std::vector<std::string> ConnectedStationsMenuLines() {
    std::vector<std::string> lines;
    auto stations = [&](std::int32_t kind) {
        // The size before the scan tells whether a station of this kind was added; if none was, a
        // placeholder line fills the group.
        const std::size_t before = lines.size();
        std::lock_guard lock(netSendLock);
        // Slot 0 is the host's listening socket. The index shown is the station number, so slot 3
        // reads "[03]" and its name.
        for (std::int32_t i = 1; i < kStationSlots; ++i) {
            const StationSlot& s = stationSlots[i];
            if (s.socket == 0 || s.kind != kind) continue;
            char line[96];
            std::snprintf(line, sizeof line, "[%02u] %s", unsigned(i), s.name);
            lines.push_back(line);
        }
        if (lines.size() == before) lines.push_back("- - -");
    };
    lines.insert(lines.end(), {"Connected Remote Computers", ""});
    stations(kStationRemote);
    lines.insert(lines.end(), {"", "", "Connected Slave Computers", ""});
    stations(kStationSlave);
    return lines;
}

void ShowConnectedStationsMenu() {
    if (stationMode.load() != kStationHost || stationsActive.load() == 0) return;
    const plat::MenuH menu = plat::createPopupMenu();
    std::uint32_t id = 1;
    for (const std::string& line : ConnectedStationsMenuLines()) {
        if (line.empty()) plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
        else plat::appendMenu(menu, plat::kMenuString, id++, line.c_str());
    }
    TrackPopupAtMouse(menu, 4);  // a list to read: the choice is not acted on
    UpdateAllViews();
}

// --- the slave ---

void PrepareSlaveSyncPlay(std::uint32_t position) {
    // A start that is already primed stays as it is, and no second answer is sent that the host
    // would count twice.
    if (slavePrepared.load() != 0) return;
    slavePrepared = 1;
    const std::int32_t latency = prefs.slaveSyncLatency;
    std::uint32_t start;
    // A positive latency starts earlier, a negative one later. For position 48000, 480 gives 47520
    // and -480 gives 48480; for position 100, 480 gives 0, as the unsigned difference would wrap.
    if (latency >= 0) start = std::uint32_t(latency) >= position ? 0 : position - std::uint32_t(latency);
    else start = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(position) + std::uint64_t(-std::int64_t(latency)), kJoinLimit));
    mtCursor.cursor = mtCursor.playStart = start;
    // Must be set before the play button's work, so that the engine is primed with its devices
    // held until SlaveGo.
    syncStartDeferred = 1;
    PlayMultiTrackButton();
    if (engineState.load() == kEngineIdle) {
        // A refused start holds nothing: the host is still told, so it is not kept waiting.
        slavePrepared = 0;
        syncStartDeferred = 0;
    }
    SendSlaveMessage(MsgSlaveReady);
}

namespace {

void slaveLoad(const char* received, std::int32_t flag) {
    char path[260];
    CopyTextField(path, sizeof path, received, 1024);
    // Only a path that is not found here and has a drive letter is changed. With a session folder
    // on E:, "D:\Shows\a.edl" becomes "E:\Shows\a.edl"; the folders stay the same.
    if (plat::getFileAttributes(path) == plat::kInvalidFileAttributes && prefs.sessionFolder[0] != '\0' &&
        path[0] != '\0' && path[1] == ':') {
        // The host's drive letter may not exist here: the same path on our session folder's drive.
        path[0] = prefs.sessionFolder[0];
    }
    // Checked after the drive change, so the path that is judged is the one that is opened.
    if (IsPeerSessionPathAllowed(path) == 0) {
        ShowStationNotice("TCP/IP Path Refused!", 200, 64, 1000);
        return;
    }
    ReadSessionFileAdopting(path, flag);
}

}  // namespace

void SlaveOpenSession(std::int32_t, const NetFields& f) { slaveLoad(f.text[0], f.ints[0]); }
void SlaveSnapshot(std::int32_t, const NetFields& f) { slaveLoad(f.text[1], 1); }

void SlaveLocate(std::int32_t, const NetFields& f) {
    const std::uint32_t at = std::uint32_t(f.ints[0]);
    // Kept even while the engine is busy; the cursor and its display move only when it is idle.
    slaveRestorePosition = at;
    if (engineState.load() != kEngineIdle) return;
    mtCursor.cursor = mtCursor.playStart = at;
    MoveMtCursorLine();
    ShowPosition(mtCursor.cursor, sessionSampleRate, 0, 0, 0);
}

void SlaveSyncStart(std::int32_t, const NetFields& f) {
    // Tested before the shift is latched, so a repeated start leaves latchedShift alone. The shift
    // word is optional and read only when the message carries it.
    if (slavePrepared.load() != 0) return;
    if (f.intCount > 1 && f.ints[1] != 0) latchedShift = 1;
    PrepareSlaveSyncPlay(std::uint32_t(f.ints[0]));
}

// Primes just as a common start does; whether the answer is counted or waits for the clock is
// decided on the host.
void SlaveJoin(std::int32_t, const NetFields& f) { PrepareSlaveSyncPlay(std::uint32_t(f.ints[0])); }

void SlaveGo(std::int32_t, const NetFields&) {
    // The exchange uses up the primed state, so a second go, or one without a prepared start, does
    // nothing. It is used up even when the engine is not running.
    if (slavePrepared.exchange(0) == 0 || engineRunning.load() == 0) return;
    slaveSyncStarted = 1;
    syncStartDeferred = 0;
    StartDevices(-1);
}

void SlaveStop(std::int32_t, const NetFields&) {
    // Read before StopEngine, because every engine stop clears slaveSyncStarted.
    if (slaveSyncStarted.load() != 0) slaveStartedByHost = 1;
    if (engineState.load() != kEngineIdle) StopEngine(kStopEndOfPlay);
}

void SlavePlayPosition(std::int32_t, const NetFields& f) { hostPlayPosition = std::uint32_t(f.ints[0]); }

void SlaveHostGone() {
    // Only a start still waiting for its go is ended, as that go can no longer come. A slave
    // already started has this flag at 0 and plays on.
    if (slavePrepared.exchange(0) == 0) return;
    syncStartDeferred = 0;
    if (engineState.load() != kEngineIdle) StopEngine(kStopEndOfPlay);
}

void AskSlaveSyncLatency() {
    std::snprintf(textBuffer, sizeof textBuffer, "%d", prefs.slaveSyncLatency);
    // textBuffer carries the current value in and the typed text out; a result other than 0 leaves
    // the setting as it was.
    if (PromptAtMouse("Set Slave Sync Latency Adjust Samples...", "(-4096 To +4096 Samples)", 360, 80, 5, 0) == 0) {
        // Fractions are dropped, as the number is read up to its point.
        const long typed = std::strtol(textBuffer, nullptr, 10);
        // Held to the range the prompt names: 9000 becomes 4096, and text without a number reads
        // as 0.
        prefs.slaveSyncLatency = std::int32_t(std::clamp<long>(typed, -4096, 4096));
    }
    UpdateSlaveLatencyMenuText();
}

void UpdateSlaveLatencyMenuText() {
    char text[96];
    std::snprintf(text, sizeof text, "TCP/IP Slave Sync Latency Adjust \t%d Samples", prefs.slaveSyncLatency);
    SetMenuItemText(40267, text);
}
