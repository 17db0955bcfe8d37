// Stream sockets whose events arrive as window messages. The program starts
// the layer, makes TCP sockets, binds, listens, accepts and connects, sends
// and receives, and asks for a message to a window of its choosing when a
// socket can be accepted on, read, written, has connected or has closed; one
// poller thread watches every such socket and posts those messages. Each
// event is posted once and posted again only after the call that consumes it
// (accept, receive, a send that would have blocked), so a window is never
// flooded. Results: 0 or a byte count, kSocketError with the reason in
// netLastError().
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"

namespace plat {

using SocketH = Handle;
inline constexpr SocketH kInvalidSocket = 0xFFFFFFFFu;
inline constexpr int kSocketError = -1;

inline constexpr int kAfInet = 2;
inline constexpr int kSockStream = 1;
inline constexpr int kIpProtoTcp = 6;

// Addresses in host order; SocketAddressIn holds them in network order.
inline constexpr std::uint32_t kInaddrAny = 0;
inline constexpr std::uint32_t kInaddrLoopback = 0x7F000001u;
inline constexpr std::uint32_t kInaddrNone = 0xFFFFFFFFu;

// Options: level kSolSocket or kIpProtoTcp; values are 32-bit integers
// (kSoLinger takes two 16-bit words: on, seconds).
inline constexpr int kSolSocket = 0xFFFF;
inline constexpr int kSoReuseAddr = 0x0004;
inline constexpr int kSoKeepAlive = 0x0008;
inline constexpr int kSoLinger = 0x0080;
inline constexpr int kSoSendBuffer = 0x1001;
inline constexpr int kSoReceiveBuffer = 0x1002;
inline constexpr int kTcpNoDelay = 0x0001;

inline constexpr int kShutdownReceive = 0;
inline constexpr int kShutdownSend = 1;
inline constexpr int kShutdownBoth = 2;

// Event bits: the low word of a socket message's lParam; the high word is the
// error of that event (0 for none).
inline constexpr std::uint32_t kFdRead = 0x01;
inline constexpr std::uint32_t kFdWrite = 0x02;
inline constexpr std::uint32_t kFdOob = 0x04;
inline constexpr std::uint32_t kFdAccept = 0x08;
inline constexpr std::uint32_t kFdConnect = 0x10;
inline constexpr std::uint32_t kFdClose = 0x20;

// Error codes of the socket routines.
inline constexpr std::uint32_t kNetInterrupted = 10004;
inline constexpr std::uint32_t kNetAccessDenied = 10013;
inline constexpr std::uint32_t kNetFault = 10014;
inline constexpr std::uint32_t kNetInvalid = 10022;
inline constexpr std::uint32_t kNetTooManySockets = 10024;
inline constexpr std::uint32_t kNetWouldBlock = 10035;
inline constexpr std::uint32_t kNetInProgress = 10036;
inline constexpr std::uint32_t kNetAlready = 10037;
inline constexpr std::uint32_t kNetNotSocket = 10038;
inline constexpr std::uint32_t kNetMessageSize = 10040;
inline constexpr std::uint32_t kNetNoProtocolOption = 10042;
inline constexpr std::uint32_t kNetProtocolNotSupported = 10043;
inline constexpr std::uint32_t kNetSocketTypeNotSupported = 10044;
inline constexpr std::uint32_t kNetOperationNotSupported = 10045;
inline constexpr std::uint32_t kNetFamilyNotSupported = 10047;
inline constexpr std::uint32_t kNetAddressInUse = 10048;
inline constexpr std::uint32_t kNetAddressNotAvailable = 10049;
inline constexpr std::uint32_t kNetNetworkDown = 10050;
inline constexpr std::uint32_t kNetNetworkUnreachable = 10051;
inline constexpr std::uint32_t kNetNetworkReset = 10052;
inline constexpr std::uint32_t kNetConnectionAborted = 10053;
inline constexpr std::uint32_t kNetConnectionReset = 10054;
inline constexpr std::uint32_t kNetNoBuffers = 10055;
inline constexpr std::uint32_t kNetIsConnected = 10056;
inline constexpr std::uint32_t kNetNotConnected = 10057;
inline constexpr std::uint32_t kNetShutdown = 10058;
inline constexpr std::uint32_t kNetTimedOut = 10060;
inline constexpr std::uint32_t kNetConnectionRefused = 10061;
inline constexpr std::uint32_t kNetHostUnreachable = 10065;
inline constexpr std::uint32_t kNetNotInitialised = 10093;
inline constexpr std::uint32_t kNetHostNotFound = 11001;
inline constexpr std::uint32_t kNetNoData = 11004;

// An IPv4 address as the program's records hold it: 16 bytes, port and
// address in network order.
struct SocketAddressIn {
    std::uint16_t family = kAfInet;
    std::uint16_t port = 0;
    std::uint32_t address = 0;
    std::uint8_t zero[8] = {};
};
static_assert(sizeof(SocketAddressIn) == 16);

constexpr std::uint16_t hostToNet16(std::uint16_t v) {
    return std::endian::native == std::endian::big ? v : std::uint16_t((v >> 8) | (v << 8));
}
constexpr std::uint32_t hostToNet32(std::uint32_t v) {
    return std::endian::native == std::endian::big
               ? v
               : (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
constexpr std::uint16_t netToHost16(std::uint16_t v) { return hostToNet16(v); }
constexpr std::uint32_t netToHost32(std::uint32_t v) { return hostToNet32(v); }

// Counted: every successful netStartup needs a netCleanup; the last one
// closes the sockets still open and stops the poller. version: major in the
// low byte, minor in the high byte; 1.1 and later are served. Returns 0 or the
// error code itself.
int netStartup(std::uint16_t version);
int netCleanup();
std::uint32_t netLastError();

SocketH openSocket(int family, int type, int protocol);
int closeSocket(SocketH socket);
int bindSocket(SocketH socket, const SocketAddressIn& address);
int listenSocket(SocketH socket, int backlog);
// peer may be null.
SocketH acceptSocket(SocketH socket, SocketAddressIn* peer);
// Blocking unless the socket is non-blocking; then kNetWouldBlock, and the
// kFdConnect event tells the outcome.
int connectSocket(SocketH socket, const SocketAddressIn& address);
int sendSocket(SocketH socket, const void* data, int length, int flags);
// 0 bytes: the peer closed the connection.
int receiveSocket(SocketH socket, void* data, int length, int flags);
int shutdownSocket(SocketH socket, int how);
// Fails with kNetInvalid to make blocking a socket that has events selected.
int setSocketNonBlocking(SocketH socket, bool nonBlocking);
int setSocketOption(SocketH socket, int level, int name, const void* value, int length);
int getSocketName(SocketH socket, SocketAddressIn& address);
int getPeerName(SocketH socket, SocketAddressIn& address);

// Asks for message to window with wParam = the socket and lParam = event bits
// and error, for the events given; makes the socket non-blocking. events 0
// cancels. Sockets accepted from it start with the same selection.
int asyncSelect(SocketH socket, WindowH window, std::uint32_t message, std::uint32_t events);

// The local computer's name; kSocketError with kNetFault when it does not fit.
int getHostName(char* name, int length);
struct HostEntry {
    std::string name;
    std::vector<std::uint32_t> addresses;  // network order, IPv4
};
// A dotted address resolves to itself; an unknown name fails with kNetHostNotFound.
bool resolveHostName(std::string_view name, HostEntry& entry);
// Dotted text of an address in network order, and back (kInaddrNone when the
// text is no address).
std::string addressText(std::uint32_t networkAddress);
std::uint32_t addressFromText(std::string_view text);

}  // namespace plat
