// What the socket routines and the event poller share: the socket record and
// the calls that keep its watch up to date. Not for use outside this folder.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/base/handles.h"
#include "platform/net/socket.h"

namespace plat::net {

enum class SocketState : std::uint8_t { Fresh, Listening, Connecting, Connected, Failed, Closed };

struct Socket : HandleObject {
    ~Socket() override;

    std::mutex lock;  // guards every field below
    int fd = -1;
    SocketState state = SocketState::Fresh;
    bool nonBlocking = false;
    WindowH window = kNoHandle;
    std::uint32_t message = 0;
    std::uint32_t events = 0;  // selected
    std::uint32_t armed = 0;   // selected events that may be posted now
    bool watched = false;      // registered with the poller
    bool eofSeen = false;
    bool closePosted = false;
    bool peerReset = false;
    bool sendShut = false;
};

// After any change of state, selection or arming, under s.lock: registers,
// updates or drops the poller's watch of the socket. False when the poller
// could not be started.
bool updateWatch(SocketH handle, Socket& s);
// Drops the watch of a socket that is being closed, under s.lock.
void dropWatch(Socket& s);
// Stops the poller thread (the last netCleanup).
void stopPoller();

std::uint32_t netErrorFromErrno(int err, const Socket* s);

}  // namespace plat::net
