// The socket routines over non-blocking-capable Linux TCP sockets. Every
// socket is a handle; the layer's start-up count decides whether sockets may
// be made, and its last cleanup closes what is left, as the program expects.
#include "platform/net/socket_internal.h"

#include "platform/base/errors.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <set>
#include <sys/socket.h>
#include <unistd.h>

namespace plat {
namespace {

using net::Socket;
using net::SocketState;

// Gives the program TCP sockets behind handles: a call turns the handle into a shared Socket,
// works on its descriptor and turns errno into a last-error code. Calls that may block copy the
// descriptor, release the socket's lock for the system call and take it again to record the
// outcome. updateWatch then brings the poller into line with the new state and armed events. Net
// counts start-ups and keeps the handles given out, so that the last netCleanup can close them.
// The count must be above zero before a socket can be made.
struct Net {
    std::mutex lock;  // guards the fields below
    int startups = 0;
    std::set<SocketH> sockets;
};

Net& netState() {
    static Net* n = new Net;  // never destroyed: sockets may close during exit
    return *n;
}

bool started() {
    Net& n = netState();
    std::lock_guard guard(n.lock);
    return n.startups > 0;
}

// Returns kSocketError after setting the error, so that a caller can fail in a single return
// statement.
int fail(std::uint32_t code) {
    setLastError(code);
    return kSocketError;
}

SocketH failSocket(std::uint32_t code) {
    setLastError(code);
    return kInvalidSocket;
}

// The shared pointer keeps the Socket alive for the length of a call even if another thread closes
// the handle meanwhile. For an unknown handle the error is kNetNotSocket while the layer is
// started, otherwise kNetNotInitialised.
std::shared_ptr<Socket> socketOf(SocketH h) {
    auto s = lookupAs<Socket>(h, HandleKind::Socket);
    if (!s) setLastError(started() ? kNetNotSocket : kNetNotInitialised);
    return s;
}

sockaddr_in toSystem(const SocketAddressIn& a) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    // Port and address are copied without swapping bytes, so SocketAddressIn must hold both in
    // network byte order.
    sa.sin_port = a.port;
    sa.sin_addr.s_addr = a.address;
    return sa;
}

SocketAddressIn fromSystem(const sockaddr_in& sa) {
    SocketAddressIn a;
    a.family = kAfInet;
    a.port = sa.sin_port;
    a.address = sa.sin_addr.s_addr;
    return a;
}

SocketH handOut(std::shared_ptr<Socket> s) {
    SocketH h = allocHandle(HandleKind::Socket, s);
    if (!h) {
        setLastError(kNetTooManySockets);
        return kInvalidSocket;
    }
    Net& n = netState();
    std::lock_guard guard(n.lock);
    n.sockets.insert(h);
    return h;
}

bool setNonBlockingFlag(int fd, bool nonBlocking) {
    // The current flags are read first so that the others on the descriptor are kept.
    int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, nonBlocking ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) == 0;
}

}  // namespace

// Pass errno as it was straight after the failed call, since later calls may change it. s may be
// null when there is no socket yet, as in openSocket; EPIPE would then count as a reset
// connection.
std::uint32_t net::netErrorFromErrno(int err, const Socket* s) {
    switch (err) {
        case EINTR: return kNetInterrupted;
        case EACCES:
        case EPERM: return kNetAccessDenied;
        case EFAULT: return kNetFault;
        case EMFILE:
        case ENFILE: return kNetTooManySockets;
        // On Linux EWOULDBLOCK has the same value as EAGAIN, so this covers both, and a separate
        // case for it would not compile.
        case EAGAIN:
        case EINPROGRESS: return kNetWouldBlock;
        case EALREADY: return kNetAlready;
        case EBADF:
        case ENOTSOCK: return kNetNotSocket;
        case EMSGSIZE: return kNetMessageSize;
        case ENOPROTOOPT: return kNetNoProtocolOption;
        case EPROTONOSUPPORT: return kNetProtocolNotSupported;
        case ESOCKTNOSUPPORT: return kNetSocketTypeNotSupported;
        case EOPNOTSUPP: return kNetOperationNotSupported;
        case EAFNOSUPPORT: return kNetFamilyNotSupported;
        case EADDRINUSE: return kNetAddressInUse;
        case EADDRNOTAVAIL: return kNetAddressNotAvailable;
        case ENETDOWN: return kNetNetworkDown;
        case ENETUNREACH: return kNetNetworkUnreachable;
        case ENETRESET: return kNetNetworkReset;
        case ECONNABORTED: return kNetConnectionAborted;
        case ECONNRESET: return kNetConnectionReset;
        case ENOBUFS:
        case ENOMEM: return kNetNoBuffers;
        case EISCONN: return kNetIsConnected;
        case ENOTCONN: return kNetNotConnected;
        // A send after our own shutdown, or into a connection the peer ended.
        case EPIPE: return (s && s->sendShut) ? kNetShutdown : kNetConnectionReset;
        case ETIMEDOUT: return kNetTimedOut;
        case ECONNREFUSED: return kNetConnectionRefused;
        case EHOSTUNREACH: return kNetHostUnreachable;
        default: return kNetInvalid;
    }
}

int netStartup(std::uint16_t version) {
    // The low byte is the major version and the high byte the minor: 0x0101 is 1.1 and 0x0002 is
    // 2.0, both accepted, while 0x0001 is 1.0 and refused. The code is returned directly and the
    // last error is not set.
    if ((version & 0xFF) == 0 || version == 0x0001) return int(kNetInvalid);  // below 1.1
    Net& n = netState();
    std::lock_guard guard(n.lock);
    ++n.startups;
    return 0;
}

int netCleanup() {
    std::set<SocketH> left;
    {
        Net& n = netState();
        std::lock_guard guard(n.lock);
        if (n.startups == 0) return fail(kNetNotInitialised);
        // After two start-ups the first cleanup gets 1 here and leaves the sockets open.
        if (--n.startups > 0) return 0;
        // The set is moved out because closeSocket takes this same lock to erase its handle, and
        // erasing would also disturb the loop over the set.
        left.swap(n.sockets);
    }
    for (SocketH h : left) closeSocket(h);
    // Comes after the closes, which still drop their watches.
    net::stopPoller();
    return 0;
}

std::uint32_t netLastError() { return getLastError(); }

SocketH openSocket(int family, int type, int protocol) {
    if (!started()) return failSocket(kNetNotInitialised);
    if (family != kAfInet) return failSocket(kNetFamilyNotSupported);
    if (type != kSockStream) return failSocket(kNetSocketTypeNotSupported);
    if (protocol != 0 && protocol != kIpProtoTcp) return failSocket(kNetProtocolNotSupported);
    // Close-on-exec keeps the descriptor out of programs that this one starts. The socket begins
    // in blocking mode.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) return failSocket(net::netErrorFromErrno(errno, nullptr));
    auto s = std::make_shared<Socket>();
    s->fd = fd;
    return handOut(std::move(s));
}

int closeSocket(SocketH h) {
    auto s = socketOf(h);
    if (!s) return kSocketError;
    {
        std::lock_guard guard(s->lock);
        // The watch goes before the descriptor is closed, because the kernel may give the same
        // number to the next file or socket opened.
        net::dropWatch(*s);
        s->state = SocketState::Closed;
        ::close(s->fd);
        // A bindSocket that found the Socket earlier and gets the lock after this sees EBADF,
        // reported as kNetNotSocket, instead of acting on a reused number.
        s->fd = -1;
    }
    {
        Net& n = netState();
        std::lock_guard guard(n.lock);
        n.sockets.erase(h);
    }
    freeHandle(h);
    return 0;
}

int bindSocket(SocketH h, const SocketAddressIn& address) {
    auto s = socketOf(h);
    if (!s) return kSocketError;
    if (address.family != kAfInet) return fail(kNetFamilyNotSupported);
    std::lock_guard guard(s->lock);
    // A host restarts on its port at once; connections of its last run may
    // still linger on it.
    int on = 1;
    ::setsockopt(s->fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in sa = toSystem(address);
    if (::bind(s->fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
        return fail(net::netErrorFromErrno(errno, s.get()));
    return 0;
}

int listenSocket(SocketH h, int backlog) {
    auto s = socketOf(h);
    if (!s) return kSocketError;
    std::lock_guard guard(s->lock);
    // Listening again is allowed and passes the new backlog on.
    if (s->state != SocketState::Fresh && s->state != SocketState::Listening) return fail(kNetIsConnected);
    if (::listen(s->fd, backlog) != 0) return fail(net::netErrorFromErrno(errno, s.get()));
    s->state = SocketState::Listening;
    return net::updateWatch(h, *s) ? 0 : kSocketError;
}

SocketH acceptSocket(SocketH h, SocketAddressIn* peer) {
    auto s = socketOf(h);
    if (!s) return kInvalidSocket;
    std::unique_lock guard(s->lock);
    if (s->state != SocketState::Listening) return failSocket(kNetInvalid);
    int listenFd = s->fd;
    bool nonBlocking = s->nonBlocking;
    guard.unlock();  // a blocking accept must not hold the socket
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    // On Linux an accepted socket does not inherit non-blocking mode, so it is asked for here to
    // match a->nonBlocking below.
    int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0));
    // Saved at once, as taking the lock and updating the watch may change errno.
    int err = errno;
    guard.lock();
    // Accept is armed again whether or not this call got a connection, so that the next one can be
    // reported. The mask keeps it off if the program did not select it.
    s->armed |= s->events & kFdAccept;
    net::updateWatch(h, *s);
    if (fd < 0) return failSocket(net::netErrorFromErrno(err, s.get()));
    auto a = std::make_shared<Socket>();
    a->fd = fd;
    a->state = SocketState::Connected;
    a->nonBlocking = nonBlocking;
    // The new socket takes over the listener's window, message and events, so it can report
    // without an asyncSelect of its own.
    a->window = s->window;
    a->message = s->message;
    a->events = a->armed = s->events;
    guard.unlock();
    if (peer) *peer = fromSystem(sa);
    SocketH ah = handOut(a);
    if (ah == kInvalidSocket) return kInvalidSocket;
    std::lock_guard aguard(a->lock);
    // The watch is tied to the handle, so it has to wait until handOut has made one.
    net::updateWatch(ah, *a);
    return ah;
}

int connectSocket(SocketH h, const SocketAddressIn& address) {
    auto s = socketOf(h);
    if (!s) return kSocketError;
    if (address.family != kAfInet) return fail(kNetFamilyNotSupported);
    std::unique_lock guard(s->lock);
    switch (s->state) {
        case SocketState::Connecting: return fail(kNetAlready);
        case SocketState::Connected: return fail(kNetIsConnected);
        case SocketState::Listening: return fail(kNetInvalid);
        // A failed attempt does not bar another: Failed passes through here just as Fresh does.
        default: break;
    }
    sockaddr_in sa = toSystem(address);
    if (s->nonBlocking) {
        int r = ::connect(s->fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        if (r != 0 && errno != EINPROGRESS) return fail(net::netErrorFromErrno(errno, s.get()));
        // Even a connection made at once reports itself through the poller.
        s->state = SocketState::Connecting;
        net::updateWatch(h, *s);
        // A connect that has begun is returned as an error, which the caller must read as "in
        // progress".
        return fail(kNetWouldBlock);
    }
    int fd = s->fd;
    // A blocking connect can take long, and other calls on this socket would be held up if it kept
    // the lock.
    guard.unlock();
    int r = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    int err = errno;
    guard.lock();
    if (r != 0) {
        s->state = SocketState::Failed;
        return fail(net::netErrorFromErrno(err, s.get()));
    }
    s->state = SocketState::Connected;
    s->armed = s->events;
    net::updateWatch(h, *s);
    return 0;
}

int sendSocket(SocketH h, const void* data, int length, int flags) {
    auto s = socketOf(h);
    if (!s) return kSocketError;
    // Null data is accepted when the length is zero.
    if (length < 0 || (length > 0 && !data)) return fail(kNetFault);
    std::unique_lock guard(s->lock);
    if (s->state != SocketState::Connected) return fail(kNetNotConnected);
    if (s->sendShut) return fail(kNetShutdown);
    int fd = s->fd;
    bool nonBlocking = s->nonBlocking;
    if (!nonBlocking) guard.unlock();
    // MSG_NOSIGNAL turns a write to a broken connection into EPIPE; the SIGPIPE it replaces would
    // end the process by default. Of the program's flags, just MSG_OOB is passed on. The count
    // returned may be less than length, and sending the rest is up to the caller.
    ssize_t n = ::send(fd, data, std::size_t(length), MSG_NOSIGNAL | (flags & MSG_OOB));
    int err = errno;
    if (!nonBlocking) guard.lock();
    if (n >= 0) return int(n);
    if (err == EAGAIN) {
        // The send buffer is full, so the write event is armed for the poller to report when there
        // is room again.
        s->armed |= s->events & kFdWrite;
        net::updateWatch(h, *s);
    }
    if (err == ECONNRESET) s->peerReset = true;
    return fail(net::netErrorFromErrno(err, s.get()));
}

int receiveSocket(SocketH h, void* data, int length, int flags) {
    auto s = socketOf(h);
    if (!s) return kSocketError;
    if (length < 0 || (length > 0 && !data)) return fail(kNetFault);
    std::unique_lock guard(s->lock);
    if (s->state != SocketState::Connected) return fail(kNetNotConnected);
    int fd = s->fd;
    bool nonBlocking = s->nonBlocking;
    if (!nonBlocking) guard.unlock();
    // Flag values 1 and 2 are translated to the system's, so 3 gives both; other bits are ignored.
    int sysFlags = ((flags & 1) ? MSG_OOB : 0) | ((flags & 2) ? MSG_PEEK : 0);
    ssize_t n = ::recv(fd, data, std::size_t(length), sysFlags);
    int err = errno;
    if (!nonBlocking) guard.lock();
    // Reading re-arms the read event; the poller posts it again while data is left.
    s->armed |= s->events & kFdRead;
    // Zero bytes mean that the peer has finished sending, unless zero bytes were asked for.
    if (n == 0 && length > 0) s->eofSeen = true;
    if (n < 0 && err == ECONNRESET) s->peerReset = true;
    // The lock was free during a blocking read, so another thread may have closed the socket, and
    // a closed one must not be watched again.
    if (s->state == SocketState::Connected) net::updateWatch(h, *s);
    if (n >= 0) return int(n);
    return fail(net::netErrorFromErrno(err, s.get()));
}

int shutdownSocket(SocketH h, int how) {
    auto s = socketOf(h);
    if (!s) return kSocketError;
    if (how < kShutdownReceive || how > kShutdownBoth) return fail(kNetInvalid);
    std::lock_guard guard(s->lock);
    if (s->state != SocketState::Connected) return fail(kNetNotConnected);
    // Indexed by how, so the shutdown constants must be 0 for receive, 1 for send and 2 for both.
    static constexpr int kHow[] = {SHUT_RD, SHUT_WR, SHUT_RDWR};
    if (::shutdown(s->fd, kHow[how]) != 0) return fail(net::netErrorFromErrno(errno, s.get()));
    // Later sends now fail with kNetShutdown before they reach the system.
    if (how != kShutdownReceive) s->sendShut = true;
    return 0;
}

int setSocketNonBlocking(SocketH h, bool nonBlocking) {
    auto s = socketOf(h);
    if (!s) return kSocketError;
    std::lock_guard guard(s->lock);
    // asyncSelect makes a socket non-blocking, and it must stay so while events are selected.
    // Select no events first to go back to blocking mode.
    if (!nonBlocking && s->events) return fail(kNetInvalid);
    if (!setNonBlockingFlag(s->fd, nonBlocking)) return fail(net::netErrorFromErrno(errno, s.get()));
    s->nonBlocking = nonBlocking;
    return 0;
}

int setSocketOption(SocketH h, int level, int name, const void* value, int length) {
    auto s = socketOf(h);
    if (!s) return kSocketError;
    if (!value || length < 4) return fail(kNetFault);
    std::int32_t v;
    // Copied because value may not be aligned for an integer; bytes after the fourth are ignored.
    std::memcpy(&v, value, 4);
    int sysLevel, sysName;
    if (level == kIpProtoTcp && name == kTcpNoDelay) {
        sysLevel = IPPROTO_TCP;
        sysName = TCP_NODELAY;
    } else if (level == kSolSocket && name == kSoLinger) {
        // The four bytes are two 16-bit words, on/off and seconds: 1 and 5 let a close wait up to
        // five seconds for unsent data.
        std::uint16_t words[2];
        std::memcpy(words, value, 4);
        linger l{words[0] != 0, words[1]};
        std::lock_guard guard(s->lock);
        if (::setsockopt(s->fd, SOL_SOCKET, SO_LINGER, &l, sizeof l) != 0)
            return fail(net::netErrorFromErrno(errno, s.get()));
        return 0;
    } else if (level == kSolSocket) {
        sysLevel = SOL_SOCKET;
        switch (name) {
            case kSoReuseAddr: sysName = SO_REUSEADDR; break;
            case kSoKeepAlive: sysName = SO_KEEPALIVE; break;
            case kSoSendBuffer: sysName = SO_SNDBUF; break;
            case kSoReceiveBuffer: sysName = SO_RCVBUF; break;
            default: return fail(kNetNoProtocolOption);
        }
    } else {
        return fail(kNetNoProtocolOption);
    }
    int iv = v;
    std::lock_guard guard(s->lock);
    if (::setsockopt(s->fd, sysLevel, sysName, &iv, sizeof iv) != 0)
        return fail(net::netErrorFromErrno(errno, s.get()));
    return 0;
}

namespace {
// Shared by getSocketName and getPeerName, which differ in the system call they pass as query.
// address is written on success only.
template <class Query>
int addressOf(SocketH h, SocketAddressIn& address, Query query) {
    auto s = socketOf(h);
    if (!s) return kSocketError;
    std::lock_guard guard(s->lock);
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (query(s->fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return fail(net::netErrorFromErrno(errno, s.get()));
    address = fromSystem(sa);
    return 0;
}
}  // namespace

int getSocketName(SocketH h, SocketAddressIn& address) { return addressOf(h, address, ::getsockname); }
int getPeerName(SocketH h, SocketAddressIn& address) { return addressOf(h, address, ::getpeername); }

int asyncSelect(SocketH h, WindowH window, std::uint32_t message, std::uint32_t events) {
    auto s = socketOf(h);
    if (!s) return kSocketError;
    std::lock_guard guard(s->lock);
    if (events && !window) return fail(kNetInvalid);
    if (!s->nonBlocking) {
        if (!setNonBlockingFlag(s->fd, true)) return fail(net::netErrorFromErrno(errno, s.get()));
        s->nonBlocking = true;
    }
    // Selecting no events clears the window and message but leaves the socket non-blocking.
    s->window = events ? window : kNoHandle;
    s->message = events ? message : 0;
    s->events = events & (kFdRead | kFdWrite | kFdOob | kFdAccept | kFdConnect | kFdClose);
    s->armed = s->events;
    // A close already posted is not posted again for a new selection.
    return net::updateWatch(h, *s) ? 0 : kSocketError;
}

int getHostName(char* name, int length) {
    if (!started()) return fail(kNetNotInitialised);
    // gethostname may cut a long name without terminating it; the spare zero byte at the end does
    // so.
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0) return fail(kNetNetworkDown);
    std::size_t n = std::strlen(buf);
    // The terminator counts too: a five-letter name needs a length of at least 6. On failure the
    // caller's buffer stays as it was.
    if (!name || length <= 0 || n + 1 > std::size_t(length)) return fail(kNetFault);
    std::memcpy(name, buf, n + 1);
    return 0;
}

bool resolveHostName(std::string_view name, HostEntry& entry) {
    // fail sets the error and returns kSocketError, so the comparison yields false.
    if (!started()) return fail(kNetNotInitialised) == 0;
    std::string host(name);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type, getaddrinfo would list each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    // An empty name counts as not found without a lookup.
    int r = host.empty() ? EAI_NONAME : ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (r != 0) {
        setLastError(r == EAI_AGAIN ? kNetNoData : kNetHostNotFound);
        return false;
    }
    entry = HostEntry{};
    entry.name = (found && found->ai_canonname) ? found->ai_canonname : host;
    for (addrinfo* a = found; a; a = a->ai_next) {
        std::uint32_t addr = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
        bool seen = false;
        // Repeated addresses are skipped, and the rest keep the resolver's order.
        for (std::uint32_t x : entry.addresses) seen = seen || x == addr;
        if (!seen) entry.addresses.push_back(addr);
    }
    ::freeaddrinfo(found);
    return true;
}

std::string addressText(std::uint32_t networkAddress) {
    in_addr a{networkAddress};
    char buf[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, buf, sizeof buf);
    return buf;
}

std::uint32_t addressFromText(std::string_view text) {
    in_addr a{};
    std::string t(text);
    // inet_pton takes just the full four-part form, so "10.1" gives kInaddrNone.
    return ::inet_pton(AF_INET, t.c_str(), &a) == 1 ? a.s_addr : kInaddrNone;
}

}  // namespace plat
