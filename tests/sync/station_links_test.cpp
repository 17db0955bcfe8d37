/*
 * Drives a station link over loopback sockets from the port prompt through proof and registration
 * to its end. In most tests the workstation is the host and a Peer plays the station; the last one
 * turns this round, with ThreadHost playing the host on its own thread because ConnectToHost holds
 * the test's thread until it succeeds or fails. A link opens with the host's nonce, the station's
 * nonce and proof, and the host's proof, and only then may the station register. Results are read
 * from shared globals, so notices are cleared between cases that look for the same text.
 */
#include <thread>

#include "session/session_file.h"
#include "tests/support/prompt_typist.h"
#include "tests/sync/station_fixture.h"

namespace {

// Port 0 would have the system pick a port no station knows: the prompt keeps the one in use.
TEST_F(StationTest, ThePortPromptKeepsThePortForAZero) {
    const std::int32_t role = stationMode;
    const std::uint32_t port = prefs.stationPort;
    stationMode = 0;  // no role to restart
    prefs.stationPort = 14;
    // The cases run in order on one preference: "000" is also a zero, so it must leave the 26 set
    // by the case before it.
    struct Case {
        const char* typed;
        std::uint32_t port;
    } cases[] = {{"0", 14}, {"26", 26}, {"000", 26}, {"60", 60}};
    for (const Case& c : cases) {
        test_support::PromptTypist typist;
        typist.answerNext(c.typed);
        AskStationPort();
        EXPECT_EQ(prefs.stationPort, c.port) << c.typed;
    }
    // The role and port found at the start go back, as the other tests connect through
    // prefs.stationPort.
    stationMode = role;
    prefs.stationPort = port;
}

TEST_F(StationTest, AStationThatProvesTheSecretRegistersAndOneThatDoesNotIsRefused) {
    startHost();
    EXPECT_EQ(stationsActive.load(), 0);
    Peer good;
    ASSERT_TRUE(good.connect(prefs.stationPort));
    EXPECT_EQ(good.join(), 1);
    EXPECT_EQ(stationsActive.load(), 1);
    EXPECT_EQ(stationSlots[1].kind, kStationSlave);
    EXPECT_EQ(stationSlots[1].ready, 1);
    EXPECT_STREQ(stationSlots[1].name, "peer");
    EXPECT_EQ(slaveCount.load(), 1);
    EXPECT_TRUE(hasNotice("TCP/IP Connection Established"));

    // A full answer is 64 bytes, 32 of nonce and 32 of proof, so the 40 bytes of the last case end
    // 8 bytes into the proof.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> first;  // what the peer sends instead of a right proof
    } cases[] = {
        {"wrong secret", {}},
        {"an open request before any proof", frameOf(MsgOpenSession, payloadOf({}, "Z:\\tmp\\x.edl"))},
        {"a short answer", frameOf(MsgLinkAnswer, std::vector<std::uint8_t>(40, 1))},
    };
    for (const Case& c : cases) {
        stationNotices.clear();
        Peer bad;
        ASSERT_TRUE(bad.connect(prefs.stationPort));
        // An empty first message stands for an ordinary proof made with the wrong key. The other
        // cases read the challenge, then send their bytes in place of the answer.
        if (c.first.empty()) {
            EXPECT_FALSE(bad.prove(kWrongSecret));
        } else {
            std::int32_t id;
            std::vector<std::uint8_t> nonce;
            ASSERT_TRUE(bad.frame(id, nonce));
            bad.send(c.first);
        }
        EXPECT_TRUE(bad.closedByOther()) << c.what;
        EXPECT_TRUE(hasNotice("TCP/IP Station Refused!\n(Station Secret Not Proved)")) << c.what;
        EXPECT_EQ(stationMode.load(), kStationHost) << c.what;
        // The two are the listening socket and the good station's. A refused socket left open
        // would make it three.
        EXPECT_EQ(stationSocketCount, 2) << c.what;
    }
    // The good station never noticed.
    good.take();
    EXPECT_FALSE(good.closed);
}

TEST_F(StationTest, AStationSilentFiveSecondsAfterAcceptGoes) {
    startHost();
    Peer silent;
    ASSERT_TRUE(silent.connect(prefs.stationPort));
    std::int32_t id;
    std::vector<std::uint8_t> nonce;
    ASSERT_TRUE(silent.frame(id, nonce));
    EXPECT_EQ(id, MsgLinkChallenge);
    // The link must still stand before the time is up, which ties the close below to the shifted
    // clock.
    plat::pumpUntilIdle();
    EXPECT_FALSE(silent.closed);
    // Moving the clock by 6000 ms passes the five seconds without waiting for them.
    plat::shiftTickCountForTest(6000);
    EXPECT_TRUE(silent.closedByOther());
    EXPECT_TRUE(hasNotice("TCP/IP Station Refused!\n(Station Secret Not Proved)"));
    EXPECT_EQ(stationSocketCount, 1);
}

TEST_F(StationTest, AProvedStationBreakingTheProtocolIsDroppedWithNothingRun) {
    // One word and two letters with no zero after them, so the text runs to the very end of the
    // payload.
    std::vector<std::uint8_t> unterminated = payloadOf({0});
    unterminated.insert(unterminated.end(), {'Z', ':'});
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* notice;
    } cases[] = {
        {"length -1", frameOf(400, {}), "TCP/IP Station Dropped!\n(Bad Message 400)"},
        {"length 32761", frameOf(400, {}), "TCP/IP Station Dropped!\n(Bad Message 400)"},
        {"length 0x7FFFFFFF", frameOf(400, {}), "TCP/IP Station Dropped!\n(Bad Message 400)"},
        {"20400 with 8 bytes", frameOf(20400, payloadOf({1, 102})), "TCP/IP Station Dropped!\n(Bad Message 20400)"},
        {"string without terminator", frameOf(102, unterminated), "TCP/IP Station Dropped!\n(Bad Message 102)"},
        {"channel 66", frameOf(400, payloadOf({66, 1, 1})), "TCP/IP Station Dropped!\n(Bad Message 400)"},
        {"parameter 120", frameOf(400, payloadOf({1, 120, 1})), "TCP/IP Station Dropped!\n(Bad Message 400)"},
        {"meter 72", frameOf(10292, payloadOf({72, 0, 0, 0, 0, 0, 0, 0})),
         "TCP/IP Station Dropped!\n(Bad Message 10292)"},
        {"device 12", frameOf(10720, payloadOf({12}, "Out")), "TCP/IP Station Dropped!\n(Bad Message 10720)"},
        {"drive 26", frameOf(10732, payloadOf({26}, "S")), "TCP/IP Station Dropped!\n(Bad Message 10732)"},
    };
    // These belong to the first three cases by index, so the table's order matters.
    const std::int32_t lengths[] = {-1, 32761, 0x7FFFFFFF};
    startHost();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        Case& c = cases[i];
        // A frame starts with its id in bytes 0 to 3 and its payload length in bytes 4 to 7.
        // Overwriting the second word makes the length disagree with the empty payload.
        if (i < 3) std::memcpy(c.bytes.data() + 4, &lengths[i], 4);
        // Dropping the only station can leave the mode at 0 until the host listens again, and the
        // next peer can't connect before that.
        if (stationMode.load() == 0) pumpUntil([] { return stationMode.load() == kStationHost; });
        ASSERT_EQ(stationMode.load(), kStationHost) << c.what;
        stationNotices.clear();
        Peer peer;
        ASSERT_TRUE(peer.connect(prefs.stationPort));
        ASSERT_EQ(peer.join(), 1) << c.what;
        peer.send(c.bytes);
        EXPECT_TRUE(peer.closedByOther()) << c.what;
        EXPECT_TRUE(hasNotice(c.notice)) << c.what;
        EXPECT_EQ(slaveCount.load(), 0) << c.what;
    }
    // Host listens again after its only station went.
    EXPECT_TRUE(pumpUntil([] { return stationMode.load() == kStationHost; }));
    EXPECT_TRUE(hasNotice("TCP/IP Connection Removed"));
}

TEST_F(StationTest, NothingRunsBeforeRegistrationAndPeerPathsStayInTheAllowedFolders) {
    startHost();
    Peer peer;
    ASSERT_TRUE(peer.connect(prefs.stationPort));
    // The peer proves the secret but doesn't register, so the open request that follows comes too
    // early, though its sender is proved.
    ASSERT_TRUE(peer.prove(kTestSecret));
    peer.send(frameOf(MsgOpenSession, payloadOf({}, "Z:\\tmp\\x.edl")));
    EXPECT_TRUE(peer.closedByOther());
    EXPECT_TRUE(hasNotice("TCP/IP Station Dropped!\n(Bad Message 104)"));

    pumpUntil([] { return stationMode.load() == kStationHost; });
    Peer remote;
    ASSERT_TRUE(remote.connect(prefs.stationPort));
    ASSERT_EQ(remote.join(kStationRemote), 1);
    stationNotices.clear();
    // The path starts in Z:\etc, but its ".." step leads to Z:\tmp\taken.edl, so judging it by its
    // first folder would be misleading.
    remote.send(frameOf(MsgSaveSessionAs, payloadOf({0}, "Z:\\etc\\..\\tmp\\taken.edl")));
    EXPECT_TRUE(pumpUntil([&] { return hasNotice("TCP/IP Path Refused!"); }));
    EXPECT_EQ(IsPeerSessionPathAllowed("Z:\\etc\\..\\tmp\\taken.edl"), 0);
    remote.take();
    // A refused path ends only the request. The station stays linked, unlike one that sends a
    // malformed frame.
    EXPECT_FALSE(remote.closed);
}

// The workstation as the station: it proves itself to a host of the test's
// making on another thread, which answers with the given secret.
struct ThreadHost {
    plat::SocketH listener;
    std::thread thread;
    bool proved = false;
    std::vector<std::int32_t> ids;

    // The socket is bound and listening before the thread starts, so a station may connect as soon
    // as the constructor returns. The thread writes proved and ids without a lock; read them only
    // after joining it.
    ThreadHost(std::uint16_t port, const char* secret, bool closeAfterProof = false, std::int32_t closeOn = 0) {
        listener = plat::openSocket(plat::kAfInet, plat::kSockStream, 0);
        plat::SocketAddressIn at;
        at.address = plat::hostToNet32(plat::kInaddrLoopback);
        at.port = plat::hostToNet16(port);
        plat::bindSocket(listener, at);
        plat::listenSocket(listener, 1);
        const std::uint8_t* key = keyOf(secret);
        thread = std::thread([this, key, closeAfterProof, closeOn] {
            const plat::SocketH s = plat::acceptSocket(listener, nullptr);
            // TCP may deliver a frame in pieces, so this reads on until n bytes are in. A close or
            // an error gives false; a length of zero gives true without touching the socket.
            auto readAll = [&](std::uint8_t* p, int n) {
                while (n > 0) {
                    int r = plat::receiveSocket(s, p, n, 0);
                    if (r <= 0) return false;
                    p += r;
                    n -= r;
                }
                return true;
            };
            std::vector<std::uint8_t> nonce(32);
            plat::randomBytes(nonce.data(), 32);
            auto challenge = frameOf(MsgLinkChallenge, nonce);
            plat::sendSocket(s, challenge.data(), int(challenge.size()), 0);
            // Eight bytes of header, then the station's 32-byte nonce at offset 8 and its proof at
            // offset 40.
            std::uint8_t answer[8 + 64];
            if (readAll(answer, sizeof answer)) {
                std::uint8_t expected[32];
                ComputeStationProof(key, "ZunVorkel station", nonce.data(), answer + 8, expected);
                proved = std::memcmp(expected, answer + 40, 32) == 0;
                std::vector<std::uint8_t> proof(32);
                // The host's proof has its own label and takes the nonces in the opposite order,
                // so the station's proof can't serve as the host's. It is sent even when the
                // station's proof was wrong, which leaves a station with another secret to turn
                // this host down itself.
                ComputeStationProof(key, "ZunVorkel host", answer + 8, nonce.data(), proof.data());
                auto f = frameOf(MsgLinkProof, proof);
                plat::sendSocket(s, f.data(), int(f.size()), 0);
                std::uint8_t head[8];
                while (!closeAfterProof && readAll(head, 8)) {
                    ids.push_back(wordAt(head));
                    // The id is recorded first, then the link closes on the header alone, with the
                    // payload unread.
                    if (wordAt(head) == closeOn) break;
                    std::vector<std::uint8_t> rest(std::size_t(wordAt(head + 4)));
                    if (!readAll(rest.data(), int(rest.size()))) break;
                }
            }
            plat::closeSocket(s);
        });
    }
    // The thread uses the listener, so it is joined before the listener closes. The join waits
    // until a station has connected and the exchange has ended; a test that joined already skips
    // it.
    ~ThreadHost() {
        if (thread.joinable()) thread.join();
        plat::closeSocket(listener);
    }
};

TEST_F(StationTest, TheWorkstationAsStationConnectsOnlyToAHostWithTheSecret) {
    {
        ThreadHost host(prefs.stationPort, kOtherHostSecret);
        EXPECT_EQ(ConnectToHost(kStationSlave), 1);
        EXPECT_TRUE(hasNotice("TCP/IP Connection Failed"));
        EXPECT_EQ(stationMode.load(), 0);
        EXPECT_EQ(stationSlots[0].socket, 0u);
    }
    stationNotices.clear();
    {
        ThreadHost host(prefs.stationPort, kTestSecret);
        ASSERT_EQ(ConnectToHost(kStationSlave), 0);
        EXPECT_TRUE(hasNotice("TCP/IP Connection Established"));
        EXPECT_EQ(stationsActive.load(), 1);
        EXPECT_EQ(stationMode.load(), kStationSlave);
        plat::sleepMs(50);
        // Closing the station's end stops the host's read loop, without which the join below would
        // not return.
        CloseStationConnection(-1);
        host.thread.join();
        EXPECT_TRUE(host.proved);
        EXPECT_EQ(host.ids, (std::vector<std::int32_t>{MsgRegisterSlave, MsgResyncSession}));
    }
    // A slave whose host goes while it waits for an answer gets failure.
    {
        // The host leaves on receiving the question itself, so the wait can only end by the loss
        // of the link.
        ThreadHost host(prefs.stationPort, kTestSecret, false, MsgMessageBoxAnswer + kFromSlave);
        ASSERT_EQ(ConnectToHost(kStationSlave), 0);
        EXPECT_EQ(SendSlaveMessageAndWait(MsgMessageBoxAnswer + kFromSlave, MsgSlaveBoxAnswer), 1);
        EXPECT_EQ(netReplyWaitId, 0);
        EXPECT_EQ(netPendingBytes, 0);
    }
    // A remote whose host never gives it a number gives up after 10 s.
    {
        // The helper thread takes a nonzero stationsActive as its signal, so the link of the block
        // above must be gone before it starts.
        CloseStationConnection(-1);
        ThreadHost host(prefs.stationPort, kTestSecret);
        // ConnectToHost keeps this thread busy, so another one moves the clock. It lets the link
        // come up and gives the wait 50 ms to begin, then adds 11 seconds to pass the limit of 10.
        std::thread later([] {
            while (stationsActive.load() == 0) plat::sleepMs(1);
            plat::sleepMs(50);
            plat::shiftTickCountForTest(11000);
        });
        EXPECT_EQ(ConnectToHost(kStationRemote), 1);
        later.join();
        EXPECT_EQ(stationMode.load(), 0);
        EXPECT_EQ(stationSlots[0].socket, 0u);
    }
    // Without a secret no role starts.
    setenv("ZV_STATIONSECRET", "too short", 1);
    stationNotices.clear();
    // A secret that is too short counts as none: the start fails with 1 and the notice says that
    // it is not set.
    EXPECT_EQ(StartStationHost(1), 1);
    EXPECT_TRUE(hasNotice(kStationSecretNotSet));
}

}  // namespace
