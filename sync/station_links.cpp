// The station role, the nine connection slots and their sockets: a host
// listens and accepts, a slave or remote connects; socket events arrive on the
// user-interface thread as main-window messages 1074 and 1075, which read the
// bytes into the slot's own reassembly buffer and run each whole message.
// A link runs nothing of its peer before the peer proved the station secret.
#include "sync/stations.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/interface_kit.h"
#include "app/locks.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/skin_drawing.h"
#include "app/startup.h"
#include "plugins/fx_modules.h"
#include "platform/audio/device_settings.h"
#include "session/text_fields.h"
#include "platform/base/time.h"
#include "platform/crypto/shared_secret.h"
#include "platform/fs/paths.h"
#include "platform/ui/cursor.h"
#include "platform/ui/send_post.h"
#include "platform/ui/timers.h"
#include "sync/station_link_state.h"

// The role this program plays now, 0 when it has none. It is set only once a start or connect has
// fully succeeded, and CloseStationConnection tells a failed start from a running role by it.
std::atomic<std::int32_t> stationMode{};
std::int32_t videoSlave{};
std::atomic<std::int32_t> stationsActive{};
// Counts the sockets held in the slots, and on a host that includes the listener: a host with two
// stations stands at 3. CloseStationConnection ends the whole role when the count falls to 1 or
// less.
std::int32_t stationSocketCount{};
std::atomic<std::int32_t> slaveCount{};
std::atomic<std::int32_t> remoteCount{};
std::int32_t netExecuting{};
std::atomic<std::int32_t> netEchoOrigin{};
std::int32_t netTransportOwner{};
std::int32_t netServingSocket{};
std::int32_t stationNumber{};
std::int32_t viewedSlave{};
std::int32_t netReplyWaitId{};
std::int32_t netBoxAnswer{};
std::int32_t netPendingBytes{};
char stationComputerName[64]{};
char stationIpAddress[32]{};
plat::Rect stationBoxRects[3]{};
char netShares[26][64]{};
char hostRoot[260]{};
std::int32_t hostInputDeviceIds[12] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
char hostInputDeviceNames[12][32]{};
// Slot 0 is the listener on a host and the one link to the host on a slave or remote. A host's
// stations take slots from 1 up. A socket of 0 marks a free slot.
StationSlot stationSlots[kStationSlots]{};
StationLink stationLinks[kStationSlots]{};

namespace {

constexpr std::uintptr_t kStationWatchTimer = 0x5754;
constexpr std::uint32_t kRoleItems[] = {40211, 40265, 40359, 40269};
// The label bytes go into the authenticated data of both proofs, so both ends must hold the same
// two texts or every connection between them is refused.
constexpr char kStationLabel[] = "ZunVorkel station";
constexpr char kHostLabel[] = "ZunVorkel host";
constexpr char kRefused[] = "TCP/IP Station Refused!\n(Station Secret Not Proved)";

bool netStarted = false;
// Counts up for each accepted or connected link and is left alone by clearSlot, so two links that
// follow each other in one slot carry different serials.
std::uint16_t lastSerial = 0;

void uncheckRoles() {
    for (std::uint32_t item : kRoleItems) SetMenuCheck(item, false);
}

// Callers hold netSendLock, as the slot and its output queue change together. The reader goes back
// to begin = end = 0, so a read loop still running above finds no further frame here. The link's
// serial stays until the next link overwrites it.
void clearSlot(std::int32_t i) {
    StationSlot& s = stationSlots[i];
    if (s.socket != 0) plat::closeSocket(s.socket);
    s = StationSlot{};
    StationLink& link = stationLinks[i];
    link.proved = 0;
    link.acceptTick = 0;
    plat::wipeBytes(link.hostNonce, sizeof link.hostNonce);
    ResetStationReader(link.reader);
    DiscardStationOutput(i);
}

// A proof frame into the slot's queue, ahead of anything else.
void sendProofFrame(std::int32_t slot, std::int32_t id, const std::uint8_t* a, const std::uint8_t* b) {
    // Laid out as id, length, then one or two blocks of 32 bytes: 40 bytes in all for a challenge
    // or the host's proof, 72 at most. The lock is taken here, so callers must not hold it.
    std::uint8_t frame[8 + 64];
    PutNetWord(frame, id);
    const std::int32_t length = b != nullptr ? 64 : 32;
    PutNetWord(frame + 4, length);
    std::memcpy(frame + 8, a, 32);
    if (b != nullptr) std::memcpy(frame + 40, b, 32);
    std::lock_guard lock(netSendLock);
    QueueStationBytes(slot, frame, std::size_t(8 + length), true);
}

// The timer is armed when there is something to wait for and killed by stationWatchTick once a
// pass finds neither an unproved station nor unsent bytes.
void armWatch() {
    if (mainHwnd != 0) plat::setTimer(mainHwnd, kStationWatchTimer, 250, StationWatchTimerProc);
}

// The common end of a role that was really running. netStarted pairs each netStartup with one
// netCleanup, and stationMode must be 0 before DrawStationStatus, which empties the status boxes
// only then.
void endNetworking() {
    if (netStarted) plat::netCleanup();
    netStarted = false;
    stationMode = 0;
    fxCallBlock.stationMode = 0;
    stationsActive = 0;
    netReplyWaitId = 0;
    netPendingBytes = 0;
    ForgetStationKey();
    if (mainHwnd != 0) plat::killTimer(mainHwnd, kStationWatchTimer);
    ShowStationNotice("TCP/IP Connection Removed", 200, 64, 1000);
    DrawStationStatus();
    uncheckRoles();
}

// A station of a host that never proved the secret goes without a trace in
// the roles: the host keeps listening.
void refuseStation(std::int32_t slot) {
    {
        std::lock_guard lock(netSendLock);
        clearSlot(slot);
        --stationSocketCount;
    }
    ShowStationNotice(kRefused, 300, 100, 2000);
}

// What a closed link leads to: a host listens again, a slave reconnects.
void closeAndFollow(std::uint32_t socket) {
    // The role is read first because closing may set stationMode to 0. If the mode is still set
    // afterwards, other stations remain and nothing needs restarting. The restart is posted rather
    // than called, so it runs after the current handler has unwound. A remote gets no follow-up.
    const std::int32_t role = stationMode;
    CloseStationConnection(std::int32_t(socket));
    if (stationMode != 0 || mainHwnd == 0) return;
    if (role == kStationHost) plat::postMessage(mainHwnd, MsgRestartHost, 0, 0);
    if (role == kStationSlave) plat::postMessage(mainHwnd, MsgReconnectSlave, 0, 0);
}

void stationWatchTick() {
    const std::uint32_t now = plat::tickCount();
    bool watching = false;
    for (std::int32_t i = 0; i < kStationSlots; ++i) {
        const std::uint32_t socket = stationSlots[i].socket;
        if (socket == 0) continue;
        StationLink& link = stationLinks[i];
        if (stationMode == kStationHost && i > 0 && link.proved == 0) {
            // Unsigned subtraction stays right when the tick counter wraps: accepted at 0xFFFFFFF0
            // and now at 0x10 gives 32 ms, not a huge wait. The listener in slot 0 has no peer to
            // prove anything, hence i > 0 above.
            if (now - link.acceptTick >= kStationProofMs) refuseStation(i);
            else watching = true;
            continue;
        }
        bool stuck = false;
        {
            std::lock_guard lock(netSendLock);
            if (!link.out.empty()) {
                stuck = now - link.lastProgress >= kStationStuckMs;
                watching = true;
            }
        }
        // Dropped only after the lock scope has ended, since DropStation leads to
        // CloseStationConnection, which takes netSendLock itself.
        if (stuck) DropStation(i, "TCP/IP Station Dropped!\n(Station Not Reading)");
    }
    if (!watching && mainHwnd != 0) plat::killTimer(mainHwnd, kStationWatchTimer);
}

// The host's side of the proof: the station's answer to our challenge.
bool takeStationAnswer(std::int32_t slot, const NetFrame& frame) {
    // The payload is the station's own nonce in bytes 0-31 and its proof in 32-63. The proof
    // covers the station label, our challenge and that nonce, so an answer made for an earlier
    // challenge does not match this one.
    StationLink& link = stationLinks[slot];
    if (frame.id != MsgLinkAnswer || frame.length != 64 || stationKeyLoaded == 0) return false;
    const std::uint8_t* nonce = frame.payload;
    // The labels go in without their terminating zero, as ComputeStationProof measures them with
    // strlen. Counting the zero on one side only would make every proof fail.
    std::uint8_t data[sizeof kStationLabel - 1 + 64];
    std::memcpy(data, kStationLabel, sizeof kStationLabel - 1);
    std::memcpy(data + sizeof kStationLabel - 1, link.hostNonce, 32);
    std::memcpy(data + sizeof kStationLabel - 1 + 32, nonce, 32);
    if (!plat::authCodeMatches(stationKey, data, sizeof data, frame.payload + 32)) return false;
    std::uint8_t proof[32];
    // Our proof uses the other label and the nonces in the other order, so the station's proof
    // sent back to it would not pass for ours.
    ComputeStationProof(stationKey, kHostLabel, nonce, link.hostNonce, proof);
    // Queued before the link counts as proved: the station expects exactly this frame next, and
    // any other header makes readProofFrame give up.
    sendProofFrame(slot, MsgLinkProof, proof, nullptr);
    std::lock_guard lock(netSendLock);
    link.proved = 1;
    return true;
}

// Blocking I/O of the station's side of the proof, bounded by deadline.
bool exchange(plat::SocketH socket, std::uint8_t* data, std::int32_t length, bool send, std::uint32_t deadline) {
    // Partial transfers move data and length on, and the loop ends only when all bytes are
    // through. A result of 0 means the peer closed.
    while (length > 0) {
        const int n = send ? plat::sendSocket(socket, data, length, 0) : plat::receiveSocket(socket, data, length, 0);
        if (n > 0) {
            data += n;
            length -= n;
            continue;
        }
        if (n == 0 || plat::netLastError() != plat::kNetWouldBlock) return false;
        // The difference is taken as signed so that it also holds across a tick wrap: 3 ms past
        // the deadline gives -3 and ends the wait.
        if (std::int32_t(deadline - plat::tickCount()) <= 0) return false;
        plat::sleepMs(1);
    }
    return true;
}

// Accepts only a header with exactly this id and length. The count of bytes read next is therefore
// ours, and a length sent by the peer is never used.
bool readProofFrame(plat::SocketH socket, std::int32_t id, std::uint8_t* payload, std::int32_t length,
                    std::uint32_t deadline) {
    std::uint8_t head[8];
    if (!exchange(socket, head, 8, false, deadline)) return false;
    std::uint8_t expected[8];
    PutNetWord(expected, id);
    PutNetWord(expected + 4, length);
    if (std::memcmp(head, expected, 8) != 0) return false;
    return exchange(socket, payload, length, false, deadline);
}

// The station's side of the proof, run in order on the calling thread: read the challenge, send
// the answer, read the host's proof. One deadline of kStationProofMs covers all three steps.
bool proveToHost(plat::SocketH socket) {
    const std::uint32_t deadline = plat::tickCount() + kStationProofMs;
    // Without this a receive could block past the deadline, which exchange checks only when a call
    // returns.
    if (plat::setSocketNonBlocking(socket, true) != 0) return false;
    // The answer holds the id in bytes 0-3, the length 64 in 4-7, our nonce in 8-39 and our proof
    // in 40-71.
    std::uint8_t hostNonce[32], answer[8 + 64], hostProof[32], expected[32];
    if (!readProofFrame(socket, MsgLinkChallenge, hostNonce, 32, deadline)) return false;
    PutNetWord(answer, MsgLinkAnswer);
    PutNetWord(answer + 4, 64);
    plat::randomBytes(answer + 8, 32);
    ComputeStationProof(stationKey, kStationLabel, hostNonce, answer + 8, answer + 40);
    if (!exchange(socket, answer, sizeof answer, true, deadline)) return false;
    if (!readProofFrame(socket, MsgLinkProof, hostProof, 32, deadline)) return false;
    ComputeStationProof(stationKey, kHostLabel, answer + 8, hostNonce, expected);
    std::uint8_t data[sizeof kHostLabel - 1 + 64];
    std::memcpy(data, kHostLabel, sizeof kHostLabel - 1);
    std::memcpy(data + sizeof kHostLabel - 1, answer + 8, 32);
    std::memcpy(data + sizeof kHostLabel - 1 + 32, hostNonce, 32);
    return plat::authCodeMatches(stationKey, data, sizeof data, hostProof);
}

// The role comes in by value because CloseStationConnection resets stationMode. With no role
// running there is nothing to restart, so a changed setting simply waits for the next start.
void restartRole(std::int32_t role) {
    if (role == 0) return;
    CloseStationConnection(-1);
    if (role == kStationHost) {
        if (StartStationHost(1) == 0) SetMenuCheck(40211, true);
    } else if (role == kStationSlave) {
        if (ConnectToHost(2) == 0) SetMenuCheck(videoSlave != 0 ? 40359 : 40265, true);
    } else if (role == kStationRemote) {
        if (ConnectToHost(3) == 0) SetMenuCheck(40269, true);
    }
    DrawStationStatus();
}

// A prompt at the mouse, kept on the desktop.
bool askText(const char* title, const char* hint, std::int32_t width, std::int32_t height, std::int32_t maxLength,
             std::int32_t numbers) {
    plat::Point mouse{};
    plat::getCursorPos(mouse);
    std::int32_t x = mouse.x, y = mouse.y;
    AvoidMonitorSeam(nullptr, &x, &y, width, height);
    // A prompt that would pass the edge opens to the other side of the mouse: at x 1900, 400 wide
    // on a desktop of 1920, it moves to 1500.
    if (x + width > desktopWidth) x -= width;
    if (y + height > desktopHeight) y -= height;
    const plat::Rect rect{x, y, x + width, y + height};
    std::snprintf(noticeTitle, sizeof noticeTitle, "%s", title);
    std::snprintf(noticeText, sizeof noticeText, "%s", hint);
    return PromptForText(&rect, mainHwnd, maxLength, numbers) == 0;
}

}  // namespace

std::int32_t FindStationSlot(std::uint32_t socket) {
    // Free slots hold 0, so a search for 0 would otherwise find one of them.
    if (socket == 0) return -1;
    for (std::int32_t i = 0; i < kStationSlots; ++i)
        if (stationSlots[i].socket == socket) return i;
    return -1;
}

void DropStation(std::int32_t slot, const char* text) {
    // The socket, not the slot, is handed on to the close. If the link goes away while the notice
    // is shown, the close finds no slot for it and does nothing. A slot that is already free is
    // left alone.
    const std::uint32_t socket = stationSlots[slot].socket;
    if (socket == 0) return;
    ShowStationNotice(text, 300, 100, 2000);
    closeAndFollow(socket);
}

// Returns 0 when the host listens and 1 on failure. Until netStarted is set, a failure has only
// the key to forget. After that it goes through CloseStationConnection(-1), which sees stationMode
// 0 and cleans up without the notice of a removed connection.
std::int32_t StartStationHost(std::int32_t mode) {
    if (stationSlots[0].socket != 0) return 1;
    if (LoadStationKey() != 0) return 1;
    {
        std::lock_guard lock(netSendLock);
        for (StationSlot& s : stationSlots) s.ready = 0;
    }
    if (plat::netStartup(0x0101) != 0) {
        ForgetStationKey();
        return 1;
    }
    netStarted = true;
    plat::getHostName(stationComputerName, sizeof stationComputerName);
    plat::HostEntry self;
    stationIpAddress[0] = '\0';
    if (plat::resolveHostName(stationComputerName, self) && !self.addresses.empty())
        std::snprintf(stationIpAddress, sizeof stationIpAddress, "%s", plat::addressText(self.addresses[0]).c_str());
    const plat::SocketH listener = plat::openSocket(plat::kAfInet, plat::kSockStream, 0);
    bool ok = listener != plat::kInvalidSocket;
    if (ok) {
        std::lock_guard lock(netSendLock);
        // The slot owns the listener before bind and listen are tried, so the failure path below
        // closes it with the rest.
        stationSlots[0].socket = listener;
        plat::SocketAddressIn any;
        any.address = plat::hostToNet32(plat::kInaddrAny);
        any.port = plat::hostToNet16(std::uint16_t(prefs.stationPort));
        ok = plat::bindSocket(listener, any) == 0 && plat::listenSocket(listener, 4) == 0 &&
             plat::asyncSelect(listener, mainHwnd, MsgStationAccept, plat::kFdAccept) == 0;
    }
    if (!ok) {
        CloseStationConnection(-1);
        return 1;
    }
    stationMode = mode;
    fxCallBlock.stationMode = mode;
    {
        std::lock_guard lock(netSendLock);
        stationSlots[0].ready = 1;
    }
    // The listener itself is the first socket counted.
    stationSocketCount = 1;
    return 0;
}

void AcceptStation(plat::LParam socketEvent) {
    const plat::SocketH listener = stationSlots[0].socket;
    if (stationMode != kStationHost || listener == 0) return;
    // The high word of a socket event is its error code. On an error the listener's events are
    // switched off first, then the role is closed and a restart is posted.
    if (((socketEvent >> 16) & 0xFFFF) != 0) {
        plat::asyncSelect(listener, 0, 0, 0);
        CloseStationConnection(-1);
        plat::postMessage(mainHwnd, MsgRestartHost, 0, 0);
        return;
    }
    const plat::SocketH socket = plat::acceptSocket(listener, nullptr);
    if (socket == plat::kInvalidSocket) return;
    std::int32_t slot = -1;
    // The search starts at 1, past the listener, and stops at the first free slot.
    for (std::int32_t i = 1; i < kStationSlots && slot < 0; ++i)
        if (stationSlots[i].socket == 0) slot = i;
    // A full host still takes the call, so its queue never fills and it never
    // goes deaf to the stations that come later.
    if (slot < 0) {
        plat::closeSocket(socket);
        return;
    }
    {
        std::lock_guard lock(netSendLock);
        // Leaves the slot unproved with an empty reader and queue, so nothing of its last user
        // reaches the new station.
        clearSlot(slot);
        stationSlots[slot].socket = socket;
        ++stationSocketCount;
        StationLink& link = stationLinks[slot];
        // Set before anything is queued for the station, so events the senders post for it can be
        // told from those of a former socket with the same handle.
        link.serial = ++lastSerial;
        // The station's time to answer the challenge runs from here. stationWatchTick refuses it
        // after kStationProofMs, 5 seconds.
        link.acceptTick = plat::tickCount();
        link.lastProgress = link.acceptTick;
        plat::randomBytes(link.hostNonce, sizeof link.hostNonce);
    }
    if (plat::asyncSelect(socket, mainHwnd, MsgStationSocket, plat::kFdRead | plat::kFdClose | plat::kFdWrite) != 0) {
        plat::asyncSelect(socket, 0, 0, 0);
        refuseStation(slot);
        return;
    }
    const std::int32_t on = 1;
    plat::setSocketOption(socket, plat::kIpProtoTcp, plat::kTcpNoDelay, &on, sizeof on);
    sendProofFrame(slot, MsgLinkChallenge, stationLinks[slot].hostNonce, nullptr);
    // Needed even if the challenge went out at once: a station that stays silent causes no socket
    // event, so only the timer can end its wait.
    armWatch();
}

// Returns 0 when the link stands and 1 otherwise. It blocks while the name is resolved, the socket
// connects and the proof runs. stationMode is set near the end, so earlier failures take the same
// quiet cleanup as in StartStationHost.
std::int32_t ConnectToHost(std::int32_t mode) {
    if (stationSlots[0].socket != 0) return 1;
    if (LoadStationKey() != 0) return 1;
    if (plat::netStartup(0x0101) != 0) {
        ForgetStationKey();
        return 1;
    }
    netStarted = true;
    const plat::SocketH socket = plat::openSocket(plat::kAfInet, plat::kSockStream, 0);
    if (socket == plat::kInvalidSocket) {
        CloseStationConnection(-1);
        return 1;
    }
    {
        std::lock_guard lock(netSendLock);
        // The slot owns the socket from here on, so each later failure can close it with
        // CloseStationConnection(-1).
        stationSlots[0].socket = socket;
        stationLinks[0].serial = ++lastSerial;
    }
    // stationMode is still 0 here, so the restart inside AskHostComputerName does nothing and
    // cannot re-enter this function. The name is tested again because the prompt may have been
    // cancelled.
    if (prefs.hostName[0] == '\0') AskHostComputerName();
    if (prefs.hostName[0] == '\0') {
        CloseStationConnection(-1);
        return 1;
    }
    plat::HostEntry host;
    bool ok = plat::resolveHostName(prefs.hostName, host) && !host.addresses.empty();
    if (ok) {
        plat::SocketAddressIn to;
        to.address = host.addresses[0];
        to.port = plat::hostToNet16(std::uint16_t(prefs.stationPort));
        // The proof must finish before asyncSelect below, or ReadStationSocket would compete for
        // its bytes. It reads exact lengths, so whatever the host sends after its proof stays in
        // the socket for the first read event.
        ok = plat::connectSocket(socket, to) == 0 && proveToHost(socket);
    }
    if (!ok) {
        CloseStationConnection(-1);
        ShowStationNotice("TCP/IP Connection Failed", 200, 64, 1000);
        stationsActive = 0;
        DrawStationStatus();
        return 1;
    }
    {
        std::lock_guard lock(netSendLock);
        // Without this ReadStationSocket would take the host's first message for a proof frame and
        // refuse the link.
        stationLinks[0].proved = 1;
        stationLinks[0].lastProgress = plat::tickCount();
    }
    if (plat::asyncSelect(socket, mainHwnd, MsgStationSocket, plat::kFdRead | plat::kFdClose | plat::kFdWrite) != 0) {
        CloseStationConnection(-1);
        return 1;
    }
    const std::int32_t on = 1;
    plat::setSocketOption(socket, plat::kIpProtoTcp, plat::kTcpNoDelay, &on, sizeof on);
    stationMode = mode;
    fxCallBlock.stationMode = mode;
    stationSocketCount = 1;
    ShowStationNotice("TCP/IP Connection Established", 200, 64, 1000);
    stationsActive = 1;
    if (mode == kStationSlave) RegisterSlaveWithHost();
    if (mode == kStationRemote) StartRemoteSession();
    DrawStationStatus();
    // The slot is looked at again because the link may have been closed during the calls above.
    return stationSlots[0].socket != 0 ? 0 : 1;
}

std::int32_t ReadStationSocket(plat::WParam socketWord, plat::LParam event) {
    const auto socket = static_cast<std::uint32_t>(socketWord);
    const std::int32_t slot = FindStationSlot(socket);
    // An event may still be waiting for a socket that has been closed since. No slot holds it any
    // more, so it is ignored.
    if (slot < 0) return 1;
    const std::uint32_t what = std::uint32_t(event) & 0xFFFF;
    const bool own = what == kStationWatch || what == kStationDropNotReading || what == kStationDropWriteError;
    // Only our own posted events carry a serial in the high word; in those of the socket layer it
    // is an error code and must not be compared. An old serial means the handle has been reused,
    // and dropping on it would hit the wrong station.
    if (own && (std::uint32_t(event) >> 16) != stationLinks[slot].serial) return 0;
    if (what == kStationWatch) {
        armWatch();
        return 0;
    }
    if (what == kStationDropNotReading) {
        DropStation(slot, "TCP/IP Station Dropped!\n(Station Not Reading)");
        return 1;
    }
    if (what == kStationDropWriteError) {
        closeAndFollow(socket);
        return 1;
    }
    // The socket takes bytes again, so the rest of the queue goes out from here.
    if (what == plat::kFdWrite) {
        std::lock_guard lock(netSendLock);
        FlushStationQueue(slot);
        return 0;
    }
    if (what == plat::kFdClose) {
        closeAndFollow(socket);
        return 1;
    }
    if (what != plat::kFdRead) return 1;

    StationLink& link = stationLinks[slot];
    // Must come before the next line: making room may shift the waiting bytes to the front and
    // change reader.end, and a pointer taken earlier would then be wrong.
    const std::int32_t room = StationReaderRoom(link.reader);
    std::uint8_t* into = link.reader.bytes + link.reader.end;
    const int n = plat::receiveSocket(socket, into, room, 0);
    if (n < 0) return plat::netLastError() == plat::kNetWouldBlock ? 0 : 1;
    // A read of length 0 also returns 0, so only room tells a full buffer from a peer that has
    // closed.
    if (n == 0) {
        if (room == 0) return 0;  // full while a handler below us runs; it reads again
        closeAndFollow(socket);
        return 1;
    }
    link.reader.end += n;

    // Each call has a frame of its own, since a handler can lead back into this function while the
    // outer frame is still in use.
    NetFrame* frame = new NetFrame;
    std::int32_t result = 0;
    // One read may hold several messages or only part of one. The socket is compared before each,
    // because a handler may have closed the link or the slot may have passed to another station.
    while (stationSlots[slot].socket == socket) {
        const StationTake t = TakeStationFrame(link.reader, *frame);
        if (t == kTakeNone) break;
        if (t == kTakeBad) {
            char text[96];
            std::snprintf(text, sizeof text, "TCP/IP Station Dropped!\n(Bad Message %d)", int(frame->id));
            DropStation(slot, text);
            result = 1;
            break;
        }
        // The first whole frame of an unproved station must be its answer to the challenge;
        // anything else refuses it. Once it is proved, the loop goes on with messages that came in
        // the same read.
        if (link.proved == 0) {
            if (stationMode != kStationHost || slot == 0 || !takeStationAnswer(slot, *frame)) {
                refuseStation(slot);
                result = 1;
                break;
            }
            ShowStationNotice("TCP/IP Connection Established", 200, 64, 1000);
            stationsActive = 1;
            DrawStationStatus();
            continue;
        }
        if (RunStationFrame(slot, *frame) != 0) {
            char text[96];
            std::snprintf(text, sizeof text, "TCP/IP Station Dropped!\n(Bad Message %d)", int(frame->id));
            DropStation(slot, text);
            result = 1;
            break;
        }
    }
    delete frame;
    // After a close the slot's reader no longer belongs to this socket, so the count is left as it
    // was.
    if (stationSlots[slot].socket == socket) netPendingBytes = StationReaderPending(link.reader);
    return result;
}

// With -1 everything is closed and the role ends; otherwise only the link of that socket, and the
// role too when too few sockets remain. Closing a socket that no slot holds does nothing.
void CloseStationConnection(std::int32_t socket) {
    // A unique_lock, so that it can be released before the session, notice and drawing calls. Only
    // the slots, counts and batches are changed under it.
    std::unique_lock lock(netSendLock);
    if (socket == -1) {
        const std::int32_t role = stationMode;
        for (std::int32_t i = 0; i < kStationSlots; ++i) clearSlot(i);
        DiscardStationBatches();
        stationSocketCount = 0;
        slaveCount = 0;
        remoteCount = 0;
        netTransportOwner = 0;
        lock.unlock();
        // No role was set, so this is a start that failed or nothing at all. Only the network
        // startup, the key and the menu checks need undoing.
        if (role == 0) {
            if (netStarted) plat::netCleanup();
            netStarted = false;
            ForgetStationKey();
            uncheckRoles();
            return;
        }
        if (role == kStationSlave) {
            // Runs while stationMode still says slave; the mode is cleared only afterwards.
            SlaveHostGone();
            stationMode = 0;
        }
        if (role == kStationRemote) EndRemoteSession();
        endNetworking();
        return;
    }
    const std::int32_t slot = FindStationSlot(std::uint32_t(socket));
    if (slot < 0) return;
    StationSlot& s = stationSlots[slot];
    // Kept now because clearSlot wipes the kind, and the count of a pending start needs it later.
    const bool slaveLeft = s.kind == kStationSlave;
    if (slaveLeft) --slaveCount;
    if (s.kind == kStationRemote) {
        if (netTransportOwner == socket) netTransportOwner = 0;
        if (--remoteCount <= 0) DiscardStationBatches();
    }
    clearSlot(slot);
    --stationSocketCount;
    // A host with two stations goes from 3 to 2 and carries on. With one station it goes from 2 to
    // 1, only the listener is left, and the role ends below. A slave or remote goes from 1 to 0.
    if (stationSocketCount > 1) {
        lock.unlock();
        // A start counting its slaves' answers no longer waits for this one.
        if (slaveLeft) RecountSyncStart();
        return;
    }
    const std::int32_t role = stationMode;
    for (std::int32_t i = 0; i < kStationSlots; ++i) clearSlot(i);
    stationSocketCount = 0;
    slaveCount = 0;
    remoteCount = 0;
    DiscardStationBatches();
    lock.unlock();
    if (role == kStationSlave) {
        SlaveHostGone();
        stationMode = 0;
    }
    if (role == kStationRemote) EndRemoteSession();
    endNetworking();
    if (slaveLeft) RecountSyncStart();
}

void CloseAllStationConnections() {
    // netStarted covers a network that was started while slot 0 holds no socket.
    if (stationSlots[0].socket != 0 || netStarted) CloseStationConnection(-1);
}

void SetStationMode(std::int32_t type) {
    if (type < 1 || type > 4) return;
    const std::int32_t active = stationMode;
    // Worked out before the close, which resets stationMode. Choosing the running role again
    // therefore just switches it off, while another type closes the old role and starts the new
    // one. Types 2 and 4 are both slaves and differ only in videoSlave.
    const bool same = (type == 1 && active == kStationHost) || (type == 3 && active == kStationRemote) ||
                      (type == 2 && active == kStationSlave && videoSlave == 0) ||
                      (type == 4 && active == kStationSlave && videoSlave != 0);
    CloseStationConnection(-1);
    if (!same) {
        if (type == 1) {
            if (StartStationHost(1) == 0) {
                SetMenuCheck(40211, true);
                ReadNetShares();
            }
        } else if (type == 2 || type == 4) {
            videoSlave = type == 4 ? 1 : 0;
            prefs.videoSlave = std::uint32_t(videoSlave);
            if (ConnectToHost(2) == 0) SetMenuCheck(type == 4 ? 40359 : 40265, true);
        } else if (ConnectToHost(3) == 0) {
            SetMenuCheck(40269, true);
        }
    }
    DrawStationStatus();
}

void DrawStationStatus() {
    if (stationMode == 0)
        for (plat::Rect& r : stationBoxRects) r = plat::Rect{};
    // Before the window has a title bar and a device context there is nothing to paint on.
    if (titleBarHeight == 0 || mainDc == 0) return;
    PaintMainTitleBar(mainDc);
}

// Shares come from the "netshares" setting: NAME=X:\ entries split by ';'.
void ReadNetShares() {
    const std::string text = plat::deviceSetting("netshares");
    if (text.empty()) return;
    // Cleared only when the setting has text; without it the table keeps what it held.
    std::memset(netShares, 0, sizeof netShares);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        const std::string entry = text.substr(start, end - start);
        start = end + 1;
        const std::size_t eq = entry.find('=');
        // Skips entries with no '=', with an empty name, or with a name over 63 characters, which
        // would not fit with its terminator. Empty pieces from a doubled ';' fall out here too.
        if (eq == std::string::npos || eq == 0 || eq >= 64) continue;
        const std::string path = entry.substr(eq + 1);
        const char letter = char(std::toupper(static_cast<unsigned char>(path.empty() ? 0 : path[0])));
        if (path.size() != 3 || letter < 'A' || letter > 'Z' || path[1] != ':' || path[2] != '\\') continue;
        std::snprintf(netShares[letter - 'A'], sizeof netShares[0], "%s", entry.substr(0, eq).c_str());
    }
}

void ReadNetPaths() {
    const std::string text = plat::deviceSetting("netpaths");
    if (!text.empty()) plat::setNetPathMappings(text);
}

// An accepted name restarts the running role at once so that it takes effect. A cancelled prompt
// leaves both the setting and the link alone.
void AskHostComputerName() {
    std::snprintf(textBuffer, sizeof textBuffer, "%s", prefs.hostName);
    if (askText("Enter Host Computer Name...", "", 400, 80, 63, 0)) {
        CopyTextField(prefs.hostName, sizeof prefs.hostName, textBuffer, sizeof textBuffer);
        restartRole(stationMode);
    }
    UpdateHostNameMenuText();
}

// The prompt takes at most three characters, so the port lies in 1 to 999. Text that is not a
// number reads as 0 and is dropped like a typed 0. A new port restarts the running role, as a
// listener cannot move to it.
void AskStationPort() {
    std::snprintf(textBuffer, sizeof textBuffer, "%u", unsigned(prefs.stationPort));
    if (askText("Enter TCP/IP Port Number...",
                "Useful Unassigned Port Numbers Are\n(4, 6, 8, 10, 12, 14, 16, 26, 28, 32, 36, 40, 60)", 430, 120, 3,
                1)) {
        // 0 would let the system pick a port that no other station knows.
        if (const std::uint32_t port = std::uint32_t(std::atoi(textBuffer)) & 0xFFFF; port != 0) {
            prefs.stationPort = port;
            restartRole(stationMode);
        }
    }
    UpdateStationPortMenuText();
}

void UpdateHostNameMenuText() {
    char text[128];
    // The tab puts the value in the menu's right-hand column, where shortcuts stand.
    std::snprintf(text, sizeof text, "TCP/IP Host Computer Name/Address\t%s", prefs.hostName);
    SetMenuItemText(40212, text);
}

void UpdateStationPortMenuText() {
    char text[64];
    std::snprintf(text, sizeof text, "TCP/IP Port\t%u", unsigned(prefs.stationPort));
    SetMenuItemText(40213, text);
}

void StationWatchTimerProc(plat::WindowH, std::uint32_t, std::uintptr_t, std::uint32_t) { stationWatchTick(); }

// A slave says who it is and asks for the session and position.
void RegisterSlaveWithHost() {
    plat::getHostName(stationComputerName, sizeof stationComputerName);
    // Messages are built from the parameter globals, so these are filled before the send.
    // Registering goes first, so the host knows the station as a slave when the resync request
    // arrives.
    netParams[0] = kStationSlave;
    netText = stationComputerName;
    SendSlaveMessage(MsgRegisterSlave);
    SendSlaveMessage(MsgResyncSession);
}

