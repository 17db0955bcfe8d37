// What the station links, the senders and the catalogue share inside sync/:
// each slot's proof state, reassembly buffer and output queue.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "app/locks.h"
#include "platform/net/socket.h"
#include "sync/stations.h"

// The little-endian words of a frame.
inline void PutNetWord(std::uint8_t* p, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    p[0] = std::uint8_t(u);
    p[1] = std::uint8_t(u >> 8);
    p[2] = std::uint8_t(u >> 16);
    p[3] = std::uint8_t(u >> 24);
}
inline std::int32_t GetNetWord(const std::uint8_t* p) {
    return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                     std::uint32_t(p[3]) << 24);
}

struct StationLink {
    std::int32_t proved;       // the peer proved the station secret
    std::uint32_t acceptTick;  // when a host accepted it
    std::uint8_t hostNonce[32];
    StationReader reader;
    // Under netSendLock: bytes not yet taken by the socket, and the tick of
    // the last progress while some wait.
    std::vector<std::uint8_t> out;
    std::size_t outSent;
    std::uint32_t lastProgress;
    std::int32_t dropPosted;
    // Tells this link's posted events from those of an earlier socket that
    // had the same handle.
    std::uint16_t serial;
};
extern StationLink stationLinks[kStationSlots];
extern std::uint8_t stationKey[32];
extern std::int32_t stationKeyLoaded;

// Events of message 1075 that the senders post, since only the
// user-interface thread may close or watch a socket; the high word carries
// the link's serial.
inline constexpr std::uint32_t kStationDropNotReading = 0x0100;
inline constexpr std::uint32_t kStationDropWriteError = 0x0200;
inline constexpr std::uint32_t kStationWatch = 0x0400;

// An unsent queue this long, or stuck this long, drops the station.
inline constexpr std::size_t kStationQueueLimit = 1u << 20;
inline constexpr std::uint32_t kStationStuckMs = 5000;
inline constexpr std::uint32_t kStationProofMs = 5000;

// The write to a socket; a test puts a socket of its own making here.
using StationWriter = int (*)(plat::SocketH socket, const void* data, int length);
extern StationWriter stationWriter;

// Slot of a socket, -1 when none holds it.
std::int32_t FindStationSlot(std::uint32_t socket);
// Under netSendLock. retry false: a station with unsent bytes misses these.
void QueueStationBytes(std::int32_t slot, const std::uint8_t* data, std::size_t length, bool retry);
// Under netSendLock: gives the socket what it takes of the queue.
void FlushStationQueue(std::int32_t slot);
void DiscardStationOutput(std::int32_t slot);
// Every open batch of every thread is dropped at its owner's next call.
void DiscardStationBatches();

// Runs one proved message by the catalogue: 0 run or skipped, 1 the
// message breaks its layout or the rules (the station is then dropped).
std::int32_t RunStationFrame(std::int32_t slot, const NetFrame& frame);
// Shows the text and closes the station's link.
void DropStation(std::int32_t slot, const char* text);
// Builds the message of id from the parameter globals at out (room for a
// whole frame), its integers from words when given (16 of them); its size,
// or -1 for an id this side does not send.
std::int32_t BuildNetMessage(std::int32_t id, std::uint8_t* out, const std::int32_t* words = nullptr);
void StationWatchTimerProc(plat::WindowH window, std::uint32_t message, std::uintptr_t id, std::uint32_t time);
