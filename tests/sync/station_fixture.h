// The workstation started headless as one end of a station link, and a peer
// of the test's own making as the other end, both on 127.0.0.1.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <map>
#include <cstring>
#include <string>
#include <vector>

#include "app/preferences.h"
#include "app/program_resources.h"
#include "app/startup.h"
#include "app/main_window.h"
#include "platform/base/time.h"
#include "platform/crypto/shared_secret.h"
#include "platform/net/socket.h"
#include "platform/ui/message_queue.h"
#include "sync/station_link_state.h"
#include "sync/stations.h"
#include "tests/support/pumping.h"

// SetUp hands this to the workstation through the environment, and join() proves with the same
// text, so the two ends agree.
inline constexpr char kTestSecret[] = "sixteen or more characters";

// Filled by recordNotice in place of the workstation's own notice function, and emptied in each
// SetUp.
inline std::vector<std::string> stationNotices;
inline void recordNotice(const char* text, std::int32_t, std::int32_t, std::int32_t) {
    stationNotices.push_back(text);
}
// Compares whole texts, so part of a notice does not count as a match.
inline bool hasNoticeText(const std::string& text) {
    for (const std::string& n : stationNotices)
        if (n == text) return true;
    return false;
}

// Keys are stretched once per secret, before any link, so the peer answers
// well inside the host's five seconds even on a loaded machine.
inline const std::uint8_t* keyOf(const char* secret) {
    // Looked up by the text of the secret, not its address. Map entries stay where they are when
    // others are added, so a returned pointer remains good for later calls.
    static std::map<std::string, std::array<std::uint8_t, 32>> keys;
    // The key depends on the salt as well as the secret, so both ends need the same sixteen bytes.
    const std::uint8_t salt[16] = {'Z', 'u', 'n', 'V', 'o', 'r', 'k', 'e', 'l', 'S', 't', 'a', 't', 'i', 'o', 'n'};
    auto it = keys.find(secret);
    if (it == keys.end()) {
        std::array<std::uint8_t, 32> key{};
        EXPECT_TRUE(plat::deriveSharedKey(secret, salt, key.data()));
        it = keys.emplace(secret, key).first;
    }
    return it->second.data();
}
inline constexpr char kWrongSecret[] = "another secret of enough length";
inline constexpr char kOtherHostSecret[] = "not the secret at all, really";

// Writes the low byte first whatever the machine's own order: 1234 becomes D2 04 00 00. The cast
// to unsigned keeps the shifts well defined for negative values.
inline void putWordTo(std::vector<std::uint8_t>& out, std::int32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(std::uint32_t(v) >> (8 * i)));
}
// The inverse of putWordTo; four FF bytes read back as -1.
inline std::int32_t wordAt(const std::uint8_t* p) {
    return std::int32_t(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                        std::uint32_t(p[3]) << 24);
}
// The length word counts the payload alone, without the eight header bytes. A payload of one word
// gives 12 bytes in all, with a length of 4.
inline std::vector<std::uint8_t> frameOf(std::int32_t id, const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> f;
    putWordTo(f, id);
    putWordTo(f, std::int32_t(payload.size()));
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}
// The text follows the words with its terminating zero, so {3} with "Vocals" takes 4 + 7 = 11
// bytes. A null text adds nothing, an empty one a single zero.
inline std::vector<std::uint8_t> payloadOf(std::initializer_list<std::int32_t> ints, const char* text = nullptr) {
    std::vector<std::uint8_t> p;
    for (std::int32_t v : ints) putWordTo(p, v);
    if (text != nullptr) p.insert(p.end(), text, text + std::strlen(text) + 1);
    return p;
}

// A port of 127.0.0.1 that nothing listens on now.
inline std::uint16_t freeLoopbackPort() {
    const plat::SocketH s = plat::openSocket(plat::kAfInet, plat::kSockStream, 0);
    plat::SocketAddressIn any;
    any.address = plat::hostToNet32(plat::kInaddrLoopback);
    plat::bindSocket(s, any);
    // Overwrites the address with the one the socket is really bound to, which is where the port
    // comes from.
    plat::getSocketName(s, any);
    plat::closeSocket(s);
    return plat::netToHost16(any.port);
}

// A peer socket driven from the test thread, reading while the workstation's
// messages are pumped.
struct Peer {
    plat::SocketH socket = plat::kInvalidSocket;
    // Bytes received but not yet handed out by frame(). It can hold part of a frame or several at
    // once.
    std::vector<std::uint8_t> in;
    bool closed = false;

    // Connects while the socket still blocks, so the outcome is known on return. Only then is it
    // made non-blocking, which keeps take() from stalling the pumping.
    bool connect(std::uint16_t port) {
        socket = plat::openSocket(plat::kAfInet, plat::kSockStream, 0);
        plat::SocketAddressIn to;
        to.address = plat::hostToNet32(plat::kInaddrLoopback);
        to.port = plat::hostToNet16(port);
        if (plat::connectSocket(socket, to) != 0) return false;
        return plat::setSocketNonBlocking(socket, true) == 0;
    }
    // A send may accept only part of the bytes, so it goes on from where it stopped, pausing a
    // millisecond when nothing was taken.
    void send(const std::vector<std::uint8_t>& bytes) {
        std::size_t at = 0;
        while (at < bytes.size()) {
            int n = plat::sendSocket(socket, bytes.data() + at, int(bytes.size() - at), 0);
            if (n > 0) at += std::size_t(n);
            else plat::sleepMs(1);
        }
    }
    void take() {
        std::uint8_t buf[65536];
        int n;
        while ((n = plat::receiveSocket(socket, buf, sizeof buf, 0)) > 0) in.insert(in.end(), buf, buf + n);
        // Zero means that the other end has closed in order. A negative result, such as nothing to
        // read yet, leaves the flag alone.
        if (n == 0) closed = true;
    }
    // The next whole frame (id, payload), pumping meanwhile.
    bool frame(std::int32_t& id, std::vector<std::uint8_t>& payload, std::uint32_t ms = 10000) {
        bool got = pumpUntil(
            [&] {
                take();
                return (in.size() >= 8 && in.size() >= 8 + std::size_t(wordAt(in.data() + 4))) || closed;
            },
            ms);
        // The wait also ends on a close, so the size is checked again: a complete frame that came
        // before the close is still delivered, a partial one is not.
        if (!got || in.size() < 8 || in.size() < 8 + std::size_t(wordAt(in.data() + 4))) return false;
        id = wordAt(in.data());
        const std::size_t n = std::size_t(wordAt(in.data() + 4));
        payload.assign(in.begin() + 8, in.begin() + 8 + std::ptrdiff_t(n));
        // Removes this frame only; bytes of the following ones stay for the next call.
        in.erase(in.begin(), in.begin() + 8 + std::ptrdiff_t(n));
        return true;
    }
    bool closedByOther(std::uint32_t ms = 10000) {
        // Frames that arrive while waiting are kept in the buffer and can still be read after the
        // close.
        return pumpUntil(
            [&] {
                take();
                return closed;
            },
            ms);
    }
    // The station's side of the proof with the given secret; true when the
    // host's own proof came back right.
    bool prove(const char* secret) {
        std::int32_t id;
        std::vector<std::uint8_t> nonce;
        if (!frame(id, nonce) || id != MsgLinkChallenge || nonce.size() != 32) return false;
        // The first half is the station's own random nonce, the second half its proof over both
        // nonces.
        std::vector<std::uint8_t> answer(64);
        plat::randomBytes(answer.data(), 32);
        ComputeStationProof(keyOf(secret), "ZunVorkel station", nonce.data(), answer.data(), answer.data() + 32);
        send(frameOf(MsgLinkAnswer, answer));
        std::vector<std::uint8_t> proof;
        if (!frame(id, proof) || id != MsgLinkProof || proof.size() != 32) return false;
        std::uint8_t expected[32];
        // The host's proof uses another label and the nonces in the opposite order, so it can't be
        // the station's own proof sent back.
        ComputeStationProof(keyOf(secret), "ZunVorkel host", answer.data(), nonce.data(), expected);
        return std::memcmp(expected, proof.data(), 32) == 0;
    }
    // Proves and registers as a slave; the station number the host gave.
    std::int32_t join(std::int32_t kind = kStationSlave) {
        // Any step that fails gives -1: the proof, the wait for the reply, or a reply of another
        // id or size.
        if (!prove(kTestSecret)) return -1;
        send(frameOf(kind == kStationSlave ? MsgRegisterSlave : MsgRegisterStation, payloadOf({kind}, "peer")));
        std::int32_t id;
        std::vector<std::uint8_t> p;
        if (!frame(id, p) || id != MsgStationNumber || p.size() != 4) return -1;
        return wordAt(p.data());
    }
    ~Peer() {
        if (socket != plat::kInvalidSocket) plat::closeSocket(socket);
    }
};

class StationTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ZV_STATIONSECRET", kTestSecret, 1);
        // Must come before any link is opened, or the slow derivation would fall inside the host's
        // time limit.
        for (const char* secret : {kTestSecret, kWrongSecret, kOtherHostSecret}) keyOf(secret);
        prefs = PrefsRecord{};
        ASSERT_EQ(InitApplication(), 0);
        // freePort below opens a socket, so the network has to be started first.
        ASSERT_EQ(plat::netStartup(0x0101), 0);
        prefs.stationPort = freePort();
        std::snprintf(prefs.hostName, sizeof prefs.hostName, "%s", "127.0.0.1");
        stationNotices.clear();
        stationNotice = recordNotice;
    }
    // Connections are closed while the network is still up. The notice function is put back last,
    // so notices raised during shutdown still go to the recorder.
    void TearDown() override {
        CloseAllStationConnections();
        plat::netCleanup();
        ShutdownApplication();
        plat::pumpUntilIdle();
        stationWriter = savedWriter;
        stationNotice = savedNotice;
    }
    static std::uint16_t freePort() { return freeLoopbackPort(); }
    bool hasNotice(const std::string& text) const { return hasNoticeText(text); }
    // A failed assertion here leaves only this helper; the calling test runs on.
    void startHost() {
        ASSERT_EQ(StartStationHost(1), 0);
        ASSERT_EQ(stationMode.load(), kStationHost);
    }
    // Both are initialised when the fixture is constructed, before SetUp installs the recorder, so
    // they hold the original functions.
    StationWriter savedWriter = stationWriter;
    StationNoticeFn savedNotice = stationNotice;
};
