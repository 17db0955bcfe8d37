// The three senders, their batches and the waits for a reply. Every byte
// handed to a station goes into that station's queue and leaves as its socket
// takes it, so a station that stops reading holds up no sender; a queue that
// grows past 1 MiB, or does not move for 5 s, drops that station. A batch
// belongs to the thread that opened it and holds no lock between calls.
#include "sync/stations.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "app/main_window.h"
#include "platform/base/time.h"
#include "platform/ui/key_state.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "sync/station_link_state.h"

namespace {

// The default stationWriter. It passes the socket call's result through unchanged, because
// FlushStationQueue reads the sign of it and then the last network error.
int writeToSocket(plat::SocketH socket, const void* data, int length) {
    return plat::sendSocket(socket, data, length, 0);
}

// A batch is thread_local, so no other thread can clear it. Raising this number marks all of them
// stale at once, and each thread drops its own bytes when it next asks for its batch.
std::atomic<std::uint32_t> batchGeneration{0};

// The calling thread's open batch (netBatchFill is its size, netBatchHeld
// whether it holds anything).
struct Batch {
    std::vector<std::uint8_t> bytes;
    std::uint32_t generation = 0;
};
thread_local Batch batch;

Batch& threadBatch() {
    const std::uint32_t now = batchGeneration.load();
    // Tested for difference, not order: a batch filled at generation 4 is emptied whether the
    // number is now 5 or 7, and the batch then takes the current number.
    if (batch.generation != now) {
        batch.bytes.clear();
        batch.generation = now;
    }
    return batch;
}

// Compared with the size before the new message is added, so a batch can pass it by one message:
// at 32700 bytes a 200-byte message is still held, and the next call sends all 32900 together with
// its own.
constexpr std::int32_t kBatchWriteBytes = 32768;

void postEvent(std::int32_t slot, std::uint32_t event) {
    // The event takes the low 16 bits and the link's serial the high ones: serial 3 with event
    // 0x20 gives 0x30020. An event above 0xFFFF would run into the serial.
    const std::uint32_t word = event | std::uint32_t(stationLinks[slot].serial) << 16;
    if (mainHwnd != 0)
        plat::postMessage(mainHwnd, MsgStationSocket, plat::WParam(stationSlots[slot].socket), plat::LParam(word));
}

bool selected(std::int32_t i, std::int32_t target) {
    const StationSlot& s = stationSlots[i];
    if (s.socket == 0 || s.ready == 0 || stationLinks[i].proved == 0) return false;
    const bool skipsEcho = target != kToAllSlaves;
    // While an origin is set, the station on that socket is left out of group sends, except those
    // to the slaves. Zero means no origin.
    if (skipsEcho && netEchoOrigin.load() != 0 && std::uint32_t(netEchoOrigin.load()) == s.socket) return false;
    if (target == kToAllSlaves) return s.kind == kStationSlave;
    if (target == kToAllRemotes || target == kToBatch) return s.kind == kStationRemote;
    return true;
}

// Under netSendLock.
void writeToTarget(std::int32_t target, const std::uint8_t* data, std::size_t length) {
    // Socket handles fill all 32 bits, so only -1 to -5 name groups.
    if (target >= 0 || target < kToBatch) {
        const std::int32_t slot = FindStationSlot(std::uint32_t(target));
        // Slot 0 is the link to the host and a negative slot means not found, so both are refused.
        // Unlike a group send, this asks only for proved, not ready, so a station can be addressed
        // before it is ready.
        if (slot > 0 && stationLinks[slot].proved != 0) QueueStationBytes(slot, data, length, true);
        return;
    }
    if (target == kToAllSlaves && slaveCount.load() <= 0) return;
    if ((target == kToAllRemotes || target == kToBatch) && remoteCount.load() <= 0) return;
    // For these two targets a station that still has unsent bytes misses the message altogether;
    // for the others the message lines up behind them.
    const bool retry = target != kToReadyStations && target != kToBatch;
    for (std::int32_t i = 1; i < kStationSlots; ++i)
        if (selected(i, target)) QueueStationBytes(i, data, length, retry);
}

thread_local std::uint8_t message[kNetHeaderBytes + kNetMaxPayload];

// Returns 0 even when nothing could be queued, so the result is no proof of sending. A caller that
// waits learns of a lost link from linkGone.
std::int32_t sendToHost(std::int32_t id) {
    std::lock_guard lock(netSendLock);
    const std::int32_t size = BuildNetMessage(id, message);
    if (size < 0 || stationSlots[0].socket == 0 || stationLinks[0].proved == 0) return 0;
    QueueStationBytes(0, message, std::size_t(size), true);
    return 0;
}

bool linkGone(std::uint32_t socket) { return stationsActive.load() == 0 || FindStationSlot(socket) < 0; }

// Lets the wait's turn pass: blocks while nothing is queued, else gives the
// unrelated messages, which stay queued, a millisecond.
void waitTurn(std::uint32_t timeoutMs) {
    plat::Message m;
    // Peeked without the remove flag, so the message stays for its owner. Without the sleep below,
    // the caller's loop would spin at full speed for as long as it stays there.
    if (!plat::peekMessage(m, 0, 0, 0, 0)) plat::waitForMessages(timeoutMs);
    else plat::sleepMs(1);
}

std::int32_t failWait() {
    netPendingBytes = 0;
    netReplyWaitId = 0;
    return 1;
}

// The station's wait: only its link's messages are taken until the reply.
std::int32_t waitAsStation(std::int32_t replyId, std::uint32_t limitMs) {
    netReplyWaitId = replyId;
    const std::uint32_t socket = stationSlots[0].socket;
    const std::uint32_t start = plat::tickCount();
    while (netReplyWaitId != 0) {
        if (linkGone(socket)) return failWait();
        // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
        // is 32 ms. A limit of 0 waits until the reply or the loss of the link.
        if (limitMs != 0 && plat::tickCount() - start >= limitMs) return failWait();
        plat::Message m;
        if (plat::peekMessage(m, mainHwnd, MsgStationSocket, MsgStationSocket, plat::kPeekRemove)) {
            ReadStationSocket(m.wParam, m.lParam);
            continue;
        }
        waitTurn(limitMs != 0 ? 50 : 100);
    }
    // Networking that ended while we waited also cleared the wait.
    return linkGone(socket) ? failWait() : 0;
}

}  // namespace

StationWriter stationWriter = writeToSocket;

// Touches no batch itself, so it can be called from any thread without a lock.
void DiscardStationBatches() { ++batchGeneration; }

void DiscardStationOutput(std::int32_t slot) {
    StationLink& link = stationLinks[slot];
    link.out.clear();
    link.out.shrink_to_fit();
    link.outSent = 0;
    // While this is set QueueStationBytes refuses everything for the slot, so it must be cleared
    // before the slot can send again.
    link.dropPosted = 0;
}

void FlushStationQueue(std::int32_t slot) {
    StationLink& link = stationLinks[slot];
    const std::uint32_t socket = stationSlots[slot].socket;
    while (socket != 0 && link.outSent < link.out.size()) {
        const std::size_t left = link.out.size() - link.outSent;
        const int n = stationWriter(socket, link.out.data() + link.outSent, int(std::min<std::size_t>(left, INT_MAX)));
        if (n > 0) {
            // A partial write only moves the mark: of 5000 bytes with 3000 taken, the next turn
            // offers the 2000 from offset 3000. The buffer is emptied once all has gone.
            link.outSent += std::size_t(n);
            link.lastProgress = plat::tickCount();
            continue;
        }
        // A full socket keeps the rest queued for a later call. Any other failure, and a write of
        // 0 bytes, gives the queue up and asks once for the drop.
        if (n < 0 && plat::netLastError() == plat::kNetWouldBlock) return;
        link.out.clear();
        link.outSent = 0;
        if (link.dropPosted == 0) postEvent(slot, kStationDropWriteError);
        link.dropPosted = 1;
        return;
    }
    link.out.clear();
    link.outSent = 0;
}

void QueueStationBytes(std::int32_t slot, const std::uint8_t* data, std::size_t length, bool retry) {
    StationLink& link = stationLinks[slot];
    const std::uint32_t socket = stationSlots[slot].socket;
    if (socket == 0 || link.dropPosted != 0 || length == 0) return;
    const bool idle = link.outSent >= link.out.size();
    // The message is skipped whole, before any byte is queued, so the stream never holds part of
    // one.
    if (!retry && !idle) return;
    // Only unsent bytes count. With the 1 MiB limit, 1000000 waiting plus 50000 new makes 1050000,
    // over 1048576, and the station is dropped.
    if (link.out.size() - link.outSent + length > kStationQueueLimit) {
        link.out.clear();
        link.outSent = 0;
        link.dropPosted = 1;
        postEvent(slot, kStationDropNotReading);
        return;
    }
    // Restarts the progress clock for a queue that was empty, so the quiet time before it is not
    // counted as a stall.
    if (idle) link.lastProgress = plat::tickCount();
    link.out.insert(link.out.end(), data, data + length);
    FlushStationQueue(slot);
    // Posted only when an empty queue is left with a remainder. After a failed write the queue is
    // empty again, so no watch follows the drop event.
    if (idle && link.outSent < link.out.size()) postEvent(slot, kStationWatch);
}

std::int32_t SendHostMessage(std::int32_t messageId, std::int32_t batchFlag, std::int32_t target) {
    return SendHostWords(messageId, batchFlag, target, nullptr);
}

std::int32_t SendHostWords(std::int32_t messageId, std::int32_t batchFlag, std::int32_t target,
                           const std::int32_t* words) {
    if (stationsActive.load() == 0) return 0;
    const std::int32_t mode = stationMode.load();
    if (mode != kStationHost) return mode;
    std::lock_guard lock(netSendLock);
    Batch& b = threadBatch();
    std::int32_t size = 0;
    // A flush builds nothing and leaves size at 0, so the inserts below add no bytes and only what
    // the batch already holds goes out.
    if (messageId != MsgFlush) {
        size = BuildNetMessage(messageId, message, words);
        if (size < 0) return 0;
    }
    if (batchFlag == 1 && std::int32_t(b.bytes.size()) < kBatchWriteBytes) {
        b.bytes.insert(b.bytes.end(), message, message + size);
        return 0;
    }
    // The new message goes behind the held ones, which keeps their order. The whole batch goes to
    // this call's target, so calls that share a batch must name the same one.
    b.bytes.insert(b.bytes.end(), message, message + size);
    if (!b.bytes.empty()) writeToTarget(target, b.bytes.data(), b.bytes.size());
    b.bytes.clear();
    return 0;
}

std::int32_t SendSlaveMessage(std::int32_t messageId) {
    if (stationsActive.load() == 0 || stationMode.load() != kStationSlave) return 0;
    return sendToHost(messageId);
}

std::int32_t SendRemoteMessage(std::int32_t messageId) {
    if (stationsActive.load() == 0) return 0;
    const std::int32_t mode = stationMode.load();
    if (mode != kStationRemote) return mode;
    return sendToHost(messageId);
}

std::int32_t SendHostMessageAndWait(std::int32_t messageId, std::int32_t replyId, std::int32_t socket) {
    if (stationsActive.load() == 0 || stationMode.load() != kStationHost) return 1;
    SendHostMessage(messageId, 0, socket);
    netReplyWaitId = replyId;
    while (netReplyWaitId != 0) {
        if (linkGone(std::uint32_t(socket))) return failWait();
        plat::Message m;
        if (plat::peekMessage(m, 0, MsgStationSocket, MsgStationSocket, plat::kPeekRemove)) {
            ReadStationSocket(m.wParam, m.lParam);
        } else if (plat::peekMessage(m, 0, plat::kMsgPaint, plat::kMsgPaint, plat::kPeekRemove)) {
            // Windows keep repainting during the wait, while mouse and key messages are removed
            // and lost.
            plat::dispatchMessage(m);
        } else if (plat::peekMessage(m, 0, plat::kMsgMouseFirst, plat::kMsgMouseLast, plat::kPeekRemove)) {
            // the host's own input waits until the remote answered
        } else if (plat::peekMessage(m, 0, plat::kMsgKeyFirst, plat::kMsgKeyLast, plat::kPeekRemove)) {
            const bool shift = (plat::getKeyState(plat::kVkShift) & 0x8000) != 0;
            if (m.message == plat::kMsgKeyDown && m.wParam == plat::kVkEscape && shift) {
                netBoxAnswer = 2;  // Cancel
                // Shift+Escape ends the wait as if answered. With the link still up the function
                // returns 0, so the caller finds the cancel in netBoxAnswer, not in the result.
                netReplyWaitId = 0;
            }
        } else {
            waitTurn(100);
        }
    }
    return linkGone(std::uint32_t(socket)) ? failWait() : 0;
}

std::int32_t SendSlaveMessageAndWait(std::int32_t messageId, std::int32_t replyId) {
    if (stationsActive.load() == 0 || stationMode.load() != kStationSlave) return 1;
    sendToHost(messageId);
    return waitAsStation(replyId, 0);
}

std::int32_t SendRemoteMessageAndWait(std::int32_t messageId, std::int32_t replyId) {
    if (stationsActive.load() == 0 || stationMode.load() != kStationRemote) return 1;
    sendToHost(messageId);
    // Registration is the one answer a host gives at once.
    return waitAsStation(replyId, replyId == MsgStationNumber ? 10000 : 0);
}

std::int32_t netParams[16]{};
// Borrowed pointers: the caller owns the string and keeps it alive through its send, as
// StartRemoteSession does before setting this back to null.
const char* netText = nullptr;
const char* netText2 = nullptr;
