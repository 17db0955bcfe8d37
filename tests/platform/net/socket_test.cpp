// Sockets on loopback with their events delivered to a window: accept, a
// stream of framed messages of random sizes received whole and in order with
// the read events, the close event when the peer goes, a non-blocking
// connect's event, and the errors of sockets used wrongly.
#include "platform/net/socket.h"

#include "platform/base/errors.h"
#include "platform/base/time.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <random>

namespace {

using namespace plat;

// Two message numbers, so a test can tell events selected on the listener from those selected on a
// connected socket, though one window receives both.
constexpr std::uint32_t kMsgAccept = kMsgUser + 50;
constexpr std::uint32_t kMsgStation = kMsgUser + 51;

struct Event {
    std::uint32_t message;
    SocketH socket;
    std::uint32_t event;
    std::uint32_t error;
};

// Global because recordingProc is a free function with no way to reach the fixture. SetUp empties
// it, so that no test starts with events left by the one before.
std::deque<Event> received;

LResult recordingProc(WindowH w, std::uint32_t msg, WParam wp, LParam lp) {
    if (msg == kMsgAccept || msg == kMsgStation) {
        // The socket travels in wp, the event and its error packed into lp: 0x00050020 gives event
        // 0x20 and error 5. An error of 0 means the event reports success.
        received.push_back({msg, SocketH(wp), lowWord(std::uint64_t(lp)), highWord(std::uint64_t(lp))});
        return 0;
    }
    return defWindowProc(w, msg, wp, lp);
}

class SocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        received.clear();
        // Start-up and clean-up are paired around each test. The Net test at the end expects
        // sockets to be refused before its own start-up, so a start-up left open here would break
        // it when both run in one process.
        ASSERT_EQ(netStartup(0x0101), 0);
        WindowClass wc;
        wc.proc = recordingProc;
        wc.className = "ZvSocketTestWindow";
        registerClass(wc);  // the second test finds it registered already
        window_ = createWindow(0, "ZvSocketTestWindow", "sockets", kStylePopup, 0, 0, 10, 10, 0, 0, 0, nullptr);
        ASSERT_NE(window_, kNoHandle);
    }
    void TearDown() override {
        destroyWindow(window_);
        EXPECT_EQ(netCleanup(), 0);
    }

    // Pumps this thread's messages until an event matching want arrives; the
    // events before it stay in `received` in order. Bounded by a deadline.
    bool waitFor(const std::function<bool(const Event&)>& want, Event* out = nullptr) {
        std::uint32_t start = tickCount();
        while (tickCount() - start < 10000) {
            // Look through what is already recorded before waiting: an earlier pump may have taken
            // in the event wanted now, and then no new message would come to wake the thread.
            for (auto it = received.begin(); it != received.end(); ++it) {
                if (want(*it)) {
                    if (out) *out = *it;
                    received.erase(it);
                    return true;
                }
            }
            // Sleeps are kept to 200 ms so that the deadline is looked at again even if nothing
            // arrives. Then the whole queue is dispatched, which is what makes recordingProc fill
            // `received`.
            waitForMessages(200);
            Message m;
            while (peekMessage(m, 0, 0, 0, kPeekRemove)) dispatchMessage(m);
        }
        return false;
    }
    bool waitForEvent(SocketH s, std::uint32_t event, Event* out = nullptr) {
        return waitFor([&](const Event& e) { return e.socket == s && e.event == event; }, out);
    }

    // Returns a listening loopback socket and puts its port in `port`. The checks are EXPECTs
    // because gtest's ASSERT macros return without a value, which a function returning a socket
    // can't do.
    SocketH listener(std::uint16_t& port) {
        SocketH s = openSocket(kAfInet, kSockStream, kIpProtoTcp);
        EXPECT_NE(s, kInvalidSocket);
        SocketAddressIn any;
        any.address = hostToNet32(kInaddrLoopback);
        EXPECT_EQ(bindSocket(s, any), 0);
        EXPECT_EQ(listenSocket(s, 4), 0);
        // No port was asked for in the bind, so the number the system gave is read back here. It
        // comes in network order and is turned to host order, as loopback() takes it.
        SocketAddressIn bound;
        EXPECT_EQ(getSocketName(s, bound), 0);
        port = netToHost16(bound.port);
        return s;
    }

    static SocketAddressIn loopback(std::uint16_t port) {
        SocketAddressIn a;
        a.address = hostToNet32(kInaddrLoopback);
        a.port = hostToNet16(port);
        return a;
    }

    WindowH window_ = kNoHandle;
};

TEST_F(SocketTest, FramedMessagesArriveWholeAndInOrderThenTheCloseEvent) {
    std::uint16_t port = 0;
    SocketH listen = listener(port);
    // Selected before the client connects, so that the accept event is there to be waited for.
    ASSERT_EQ(asyncSelect(listen, window_, kMsgAccept, kFdAccept), 0);

    // The client connects blocking, as a station does.
    SocketH client = openSocket(kAfInet, kSockStream, 0);
    // The connect can finish on the same thread that accepts later: the system completes the
    // handshake for a listening socket and queues the connection until acceptSocket takes it.
    ASSERT_EQ(connectSocket(client, loopback(port)), 0);
    Event accept;
    ASSERT_TRUE(waitForEvent(listen, kFdAccept, &accept));
    EXPECT_EQ(accept.message, kMsgAccept);
    EXPECT_EQ(accept.error, 0u);
    SocketAddressIn peer;
    SocketH station = acceptSocket(listen, &peer);
    ASSERT_NE(station, kInvalidSocket);
    EXPECT_EQ(addressText(peer.address), "127.0.0.1");
    // The listener was selected for accepts only, so the accepted socket makes its own selection,
    // under the other message number. The client has sent nothing yet, so all the data comes after
    // it.
    ASSERT_EQ(asyncSelect(station, window_, kMsgStation, kFdRead | kFdClose), 0);
    int one = 1;
    EXPECT_EQ(setSocketOption(station, kIpProtoTcp, kTcpNoDelay, &one, 4), 0);

    // Ten frames: id, payload length, payload, back to back.
    std::mt19937 random(20261221);
    std::vector<std::uint8_t> sent;
    for (std::int32_t id = 1; id <= 10; ++id) {
        // Lengths run from 0 to 29999, so a frame may be a bare header, and ten frames make at
        // most 10 * (8 + 29999) = 300070 bytes.
        std::uint32_t length = random() % 30000;
        std::uint8_t header[8];
        std::memcpy(header, &id, 4);
        std::memcpy(header + 4, &length, 4);
        sent.insert(sent.end(), header, header + 8);
        for (std::uint32_t i = 0; i < length; ++i) sent.push_back(std::uint8_t(random()));
    }
    for (std::size_t done = 0; done < sent.size();) {
        // Pieces of at most 7000 bytes don't follow the frame boundaries, and a send may take
        // fewer bytes than offered, so `done` moves on by what was really taken.
        int n = sendSocket(client, sent.data() + done, int(std::min<std::size_t>(sent.size() - done, 7000)), 0);
        ASSERT_GT(n, 0) << netLastError();
        done += std::size_t(n);
    }
    // The client closes before the station has read anything, so the close must be held back
    // behind the unread data. If its event came first, the loop below would stop early and `got`
    // would fall short of `sent`.
    ASSERT_EQ(closeSocket(client), 0);

    // Read only on read events, at most 32768 bytes at a time, then reassemble.
    std::vector<std::uint8_t> got;
    int readEvents = 0;
    bool closed = false;
    while (!closed) {
        Event e;
        // Takes the next event of the station whatever its kind, so their order is checked too:
        // anything but a read or a close fails below.
        ASSERT_TRUE(waitFor([&](const Event& x) { return x.socket == station; }, &e)) << got.size() << " bytes so far";
        ASSERT_EQ(e.message, kMsgStation);
        if (e.event == kFdClose) {
            EXPECT_EQ(e.error, 0u);
            closed = true;
            continue;
        }
        ASSERT_EQ(e.event, kFdRead);
        ++readEvents;
        std::uint8_t buf[32768];
        // One receive for each event. If more than 32768 bytes are waiting, the loop depends on
        // another read event coming for the rest.
        int n = receiveSocket(station, buf, sizeof buf, 0);
        ASSERT_GT(n, 0) << "a read event always finds data before the close";
        got.insert(got.end(), buf, buf + n);
    }
    // Must stop the test on a difference: the walk below uses the length fields in `got` to index
    // it, and damaged ones would lead outside the vector.
    ASSERT_EQ(got, sent);
    // No read takes more than 32768 bytes, so 150000 bytes need at least 150000 / 32768 = 4
    // events, rounded down. There may be more, as a read can find less.
    EXPECT_GE(readEvents, int(sent.size() / 32768));
    std::int32_t expectId = 1;
    for (std::size_t at = 0; at < got.size(); ++expectId) {
        std::int32_t id;
        std::uint32_t length;
        std::memcpy(&id, &got[at], 4);
        std::memcpy(&length, &got[at + 4], 4);
        EXPECT_EQ(id, expectId);
        // Steps over the header and payload: a frame at 0 with a length of 100 puts the next at
        // 108. After ten frames expectId stands at 11.
        at += 8 + length;
    }
    EXPECT_EQ(expectId, 11);
    std::uint8_t after[4];
    EXPECT_EQ(receiveSocket(station, after, 4, 0), 0) << "the peer's close reads as zero bytes";
    EXPECT_TRUE(received.empty()) << "nothing after the close event";
    closeSocket(station);
    closeSocket(listen);
}

TEST_F(SocketTest, NonBlockingConnectReportsItsOutcome) {
    std::uint16_t port = 0;
    SocketH listen = listener(port);

    SocketH good = openSocket(kAfInet, kSockStream, kIpProtoTcp);
    ASSERT_EQ(asyncSelect(good, window_, kMsgStation, kFdConnect | kFdWrite | kFdRead | kFdClose), 0);
    // Selecting events has made the socket non-blocking, so the connect returns at once with
    // "would block" and its outcome comes later as an event.
    EXPECT_EQ(connectSocket(good, loopback(port)), kSocketError);
    EXPECT_EQ(netLastError(), kNetWouldBlock);
    Event connected;
    // The order of the connect and write events isn't checked: if the write event came first, it
    // stays in `received` for the next wait to find.
    ASSERT_TRUE(waitForEvent(good, kFdConnect, &connected));
    EXPECT_EQ(connected.error, 0u);
    EXPECT_TRUE(waitForEvent(good, kFdWrite)) << "a connected socket can be written at once";

    // A port nobody listens on: the listener closed leaves its port free.
    closeSocket(listen);
    SocketH refused = openSocket(kAfInet, kSockStream, kIpProtoTcp);
    ASSERT_EQ(asyncSelect(refused, window_, kMsgStation, kFdConnect), 0);
    EXPECT_EQ(connectSocket(refused, loopback(port)), kSocketError);
    Event failed;
    ASSERT_TRUE(waitForEvent(refused, kFdConnect, &failed));
    // The refusal comes in the error half of the event, not from the connect call, which had
    // already returned.
    EXPECT_EQ(failed.error, kNetConnectionRefused);
    closeSocket(refused);
    closeSocket(good);
}

TEST_F(SocketTest, SocketsUsedWronglyGiveTheirErrors) {
    std::uint16_t port = 0;
    SocketH listen = listener(port);
    SocketH client = openSocket(kAfInet, kSockStream, 0);
    ASSERT_EQ(connectSocket(client, loopback(port)), 0);
    SocketH station = acceptSocket(listen, nullptr);
    ASSERT_NE(station, kInvalidSocket);
    ASSERT_EQ(asyncSelect(station, window_, kMsgStation, kFdRead | kFdClose), 0);

    // The peer resets the connection; its close event carries the reset.
    std::uint16_t lingerOff[2] = {1, 0};
    ASSERT_EQ(setSocketOption(client, kSolSocket, kSoLinger, lingerOff, 4), 0);
    ASSERT_EQ(closeSocket(client), 0);
    Event reset;
    ASSERT_TRUE(waitForEvent(station, kFdClose, &reset));
    EXPECT_EQ(reset.error, kNetConnectionReset);

    // `fresh` is neither bound nor connected, and `nonBlocking` listens on a port nobody connects
    // to, so its accept finds nothing waiting.
    SocketH fresh = openSocket(kAfInet, kSockStream, 0);
    SocketH nonBlocking = openSocket(kAfInet, kSockStream, 0);
    ASSERT_EQ(setSocketNonBlocking(nonBlocking, true), 0);
    ASSERT_EQ(bindSocket(nonBlocking, loopback(0)), 0);
    ASSERT_EQ(listenSocket(nonBlocking, 4), 0);
    char byte = 'x';
    int one = 1;
    std::uint8_t buf[16];
    struct Case {
        const char* what;
        int result;
        std::uint32_t error;
    };
    // Takes the error straight after the call it belongs to, before another call can replace it.
    // The argument r is worked out before the body runs.
    auto call = [](int r) { return std::pair<int, std::uint32_t>{r, netLastError()}; };
    // The rows run in order as the array is filled. Calls that return a socket are turned into a
    // result: a failure gives 1 - 2 = -1, a success -2, which doesn't match kSocketError. The
    // first row needs the handle of the closed client not to have been given to `fresh` or
    // `nonBlocking`.
    const std::pair<const char*, std::pair<int, std::uint32_t>> results[] = {
        {"send on a closed socket", call(sendSocket(client, &byte, 1, 0))},
        {"send into a reset connection", call(sendSocket(station, &byte, 1, 0))},
        {"receive on a socket never connected", call(receiveSocket(fresh, buf, 16, 0))},
        {"accept with nothing waiting, non-blocking", call(int(acceptSocket(nonBlocking, nullptr) == kInvalidSocket) - 2)},
        {"bind to a port in use", call(bindSocket(fresh, loopback(port)))},
        {"connect a connected socket", call(connectSocket(station, loopback(port)))},
        {"select events without a window", call(asyncSelect(fresh, kNoHandle, kMsgStation, kFdRead))},
        {"blocking mode with events selected", call(setSocketNonBlocking(station, false))},
        {"an option we do not have", call(setSocketOption(fresh, kSolSocket, 0x7777, &one, 4))},
        {"a datagram socket", call(int(openSocket(kAfInet, 2, 0) == kInvalidSocket) - 2)},
    };
    // Matched to the rows above by position alone; the static_assert compares only the lengths, so
    // a new row needs its code at the same place.
    const std::uint32_t expected[] = {
        kNetNotSocket,       kNetConnectionReset, kNetNotConnected, kNetWouldBlock,         kNetAddressInUse,
        kNetIsConnected,     kNetInvalid,         kNetInvalid,      kNetNoProtocolOption,   kNetSocketTypeNotSupported,
    };
    static_assert(std::size(results) == std::size(expected));
    for (std::size_t i = 0; i < std::size(results); ++i) {
        EXPECT_EQ(results[i].second.first, kSocketError) << results[i].first;
        EXPECT_EQ(results[i].second.second, expected[i]) << results[i].first;
    }
    closeSocket(fresh);
    closeSocket(nonBlocking);
    closeSocket(station);
    closeSocket(listen);
}

// Not a SocketTest, because that fixture would have started the network already and the first
// three checks need it not started.
TEST(Net, NamesAddressesAndStartUp) {
    EXPECT_EQ(openSocket(kAfInet, kSockStream, 0), kInvalidSocket) << "nothing before start-up";
    EXPECT_EQ(netLastError(), kNetNotInitialised);
    EXPECT_EQ(netCleanup(), kSocketError);
    ASSERT_EQ(netStartup(0x0101), 0);

    char name[256];
    ASSERT_EQ(getHostName(name, sizeof name), 0);
    EXPECT_GT(std::strlen(name), 0u);
    // The name was just shown not to be empty, so one byte can't hold it and its terminator.
    EXPECT_EQ(getHostName(name, 1), kSocketError);
    EXPECT_EQ(netLastError(), kNetFault);

    struct Case {
        const char* text;
        std::uint32_t hostOrder;
    };
    const Case cases[] = {{"127.0.0.1", 0x7F000001}, {"192.168.1.20", 0xC0A80114}, {"0.0.0.0", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(addressFromText(c.text), hostToNet32(c.hostOrder)) << c.text;
        EXPECT_EQ(addressText(hostToNet32(c.hostOrder)), c.text);
    }
    for (const char* bad : {"", "1.2.3", "256.1.1.1", "host", "1.2.3.4 "})
        EXPECT_EQ(addressFromText(bad), kInaddrNone) << bad;
    // The swapped value holds on a little-endian machine; the round trip in the next check holds
    // on either kind.
    EXPECT_EQ(hostToNet16(0x1234), 0x3412);
    EXPECT_EQ(netToHost32(hostToNet32(0x01020304)), 0x01020304u);

    HostEntry entry;
    ASSERT_TRUE(resolveHostName("127.0.0.1", entry));
    ASSERT_FALSE(entry.addresses.empty());
    EXPECT_EQ(entry.addresses[0], hostToNet32(kInaddrLoopback));
    EXPECT_TRUE(resolveHostName("localhost", entry));
    // The top-level name "invalid" is reserved and never registered, so this lookup can't succeed
    // by chance.
    EXPECT_FALSE(resolveHostName("no-such-station.invalid", entry));
    EXPECT_EQ(netLastError(), kNetHostNotFound);
    EXPECT_EQ(netCleanup(), 0);
}

}  // namespace
