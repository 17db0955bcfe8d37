/*
 * Checks how the host's messages leave: batched, addressed to groups, through sockets that take
 * little or nothing, and with a wait for an answer. The fixture links a slave and a remote to a
 * running host, then puts countingWriter in the place of the real writer, so tests can count
 * writes and stall a socket. A send takes its words from netParams and its texts from netText and
 * netText2, which must be set before the call and stay valid during it.
 */
#include <map>
#include <thread>

#include "app/locks.h"
#include "app/main_menu.h"
#include "engine/disk_read_ahead.h"
#include "engine/meters.h"
#include "engine/mix_cycle.h"
#include "engine/transport.h"
#include "platform/base/errors.h"
#include "platform/ui/menu.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "tests/sync/station_fixture.h"

namespace {

// Counts the writes per socket; a socket in `blocked` takes nothing, and
// with oneByte every socket takes a single byte per call.
std::map<std::uint32_t, int> writes;
std::uint32_t blocked = 0;
bool oneByte = false;
int blockedCalls = 0;
// A blocked socket reports what a full non-blocking one would, with the error set before the
// return so that the sender can tell waiting from failure. Otherwise the call is counted and the
// bytes really go out; with oneByte the result is 1, and the sender has to come back for the rest.
int countingWriter(plat::SocketH socket, const void* data, int length) {
    if (socket == blocked) {
        ++blockedCalls;
        plat::setLastError(plat::kNetWouldBlock);
        return plat::kSocketError;
    }
    ++writes[socket];
    return plat::sendSocket(socket, data, oneByte && length > 1 ? 1 : length, 0);
}

class StationSendTest : public StationTest {
protected:
    // The joining order matters: the slave gets number 1 and the remote number 2, and the tests
    // look them up in those slots. The counting writer goes in last, so the handshakes don't
    // appear in the counts.
    void SetUp() override {
        StationTest::SetUp();
        writes.clear();
        blocked = 0;
        oneByte = false;
        startHost();
        ASSERT_TRUE(slave.connect(prefs.stationPort));
        ASSERT_EQ(slave.join(kStationSlave), 1);
        ASSERT_TRUE(remote.connect(prefs.stationPort));
        ASSERT_EQ(remote.join(kStationRemote), 2);
        remote.send(frameOf(MsgStationReady, {}));
        ASSERT_TRUE(pumpUntil([] { return stationSlots[2].ready == 1; }));
        stationWriter = countingWriter;
    }
    void TearDown() override {
        netEchoOrigin = 0;
        StationTest::TearDown();
    }
    // The count is tested before the read, so no frame beyond the wanted ones is taken. If a read
    // fails the list comes back short and the comparison fails.
    std::vector<std::int32_t> idsOf(Peer& peer, std::size_t count) {
        std::vector<std::int32_t> ids;
        std::int32_t id;
        std::vector<std::uint8_t> p;
        while (ids.size() < count && peer.frame(id, p)) ids.push_back(id);
        return ids;
    }
    Peer slave, remote;
};

TEST_F(StationSendTest, ABatchLeavesInOneWriteAtItsFlushOrOnceItReaches32768Bytes) {
    const std::uint32_t remoteSocket = stationSlots[2].socket;
    // The 1 in the second argument leaves a message in the batch; the flush passes 0 and writes it
    // out.
    for (int i = 0; i < 10; ++i) {
        netParams[0] = i;
        EXPECT_EQ(SendHostMessage(MsgChannelMeterLevels, 1, kToBatch), 0);
    }
    EXPECT_TRUE(writes.empty());
    SendHostMessage(MsgFlush, 0, kToBatch);
    EXPECT_EQ(writes[remoteSocket], 1);
    EXPECT_EQ(idsOf(remote, 10), std::vector<std::int32_t>(10, MsgChannelMeterLevels));
    writes.clear();
    // A flush with nothing batched must not write.
    SendHostMessage(MsgFlush, 0, kToBatch);
    EXPECT_TRUE(writes.empty());

    // Messages of 1000 bytes: the call after the 33rd writes everything.
    std::string text(990, 'x');
    netText = text.c_str();
    netText2 = "";
    // Two words, the text with its terminator and an empty second text make 8 + 991 + 1 = 1000
    // bytes of payload. After 32 messages that is 32000; the 33rd takes it to 33000, past 32768,
    // and the next call finds the batch full and writes all 34 messages at once.
    for (int i = 0; i < 33; ++i) SendHostMessage(MsgMessageBox, 1, kToAllRemotes);
    EXPECT_TRUE(writes.empty());
    SendHostMessage(MsgMessageBox, 1, kToAllRemotes);
    EXPECT_EQ(writes[remoteSocket], 1);
    EXPECT_EQ(idsOf(remote, 34).size(), 34u);
    // The globals point into a local string, so they are cleared before it goes.
    netText = netText2 = nullptr;
}

TEST_F(StationSendTest, GroupsReachTheirStationsAndAllButSlavesSkipTheEchoOrigin) {
    const std::uint32_t slaveSocket = stationSlots[1].socket, remoteSocket = stationSlots[2].socket;
    // The echo is the socket whose request is being carried out. Messages to all stations or all
    // remotes pass it over, so a label for the remotes goes nowhere when the only remote is the
    // origin. Messages to the slaves, or to one socket by number, reach it all the same.
    struct Case {
        std::int32_t id, target;
        std::uint32_t echo;
        bool toSlave, toRemote;
    } cases[] = {
        {MsgLocate + kToStations, kToAllStations, 0, true, true},
        {MsgLocate + kToStations, kToAllStations, remoteSocket, true, false},
        {MsgLocate + kToStations, kToAllStations, slaveSocket, false, true},
        {MsgSlaveGo, kToAllSlaves, slaveSocket, true, false},
        {MsgTrackLabel + kToStations, kToAllRemotes, 0, false, true},
        {MsgTrackLabel + kToStations, kToAllRemotes, remoteSocket, false, false},
        {MsgPlayPosition, kToReadyStations, 0, true, true},
        {MsgEngineLoad, kToBatch, 0, false, true},
        {MsgStationNumber, std::int32_t(slaveSocket), slaveSocket, true, false},
    };
    for (const Case& c : cases) {
        writes.clear();
        netEchoOrigin = std::int32_t(c.echo);
        netText = "label";
        SendHostMessage(c.id, 0, c.target);
        // Indexing the map adds a zero entry for a socket that was not written to, so writes must
        // be cleared before it can be tested for being empty again.
        EXPECT_EQ(writes[slaveSocket], c.toSlave ? 1 : 0) << c.id << " to " << c.target;
        EXPECT_EQ(writes[remoteSocket], c.toRemote ? 1 : 0) << c.id << " to " << c.target;
        // Reading the frame also removes it, so the next case starts with nothing left over.
        if (c.toSlave) {
            EXPECT_EQ(idsOf(slave, 1), std::vector<std::int32_t>{c.id});
        }
        if (c.toRemote) {
            EXPECT_EQ(idsOf(remote, 1), std::vector<std::int32_t>{c.id});
        }
    }
    netText = nullptr;
    // Only a host sends as host; a remote's id is no host message.
    writes.clear();
    netEchoOrigin = 0;
    // An unknown id is passed over with 0, while the remote's send function returns the active
    // role, here the host's.
    EXPECT_EQ(SendHostMessage(4711, 0, kToAllStations), 0);
    EXPECT_EQ(SendRemoteMessage(MsgLocate), kStationHost);
    EXPECT_TRUE(writes.empty());
}

// The position-display thread sends the counters it shows, never the
// interface thread's parameter words.
TEST_F(StationSendTest, TheLoadCountersLeaveWithTheValuesShown) {
    // Decoys: 1111 or 2222 in the received frame would mean that the counters were sent through
    // the shared words.
    netParams[0] = 1111;
    netParams[1] = 2222;
    {
        std::lock_guard<plat::Lock> hold(timeDisplayLock);
        cpuLoadShown = 37;
        sourceBufferShown = 12;
    }
    engineStopReason = kStopEndOfPlay;  // only the send runs
    UpdateEngineLoadCounters();
    engineStopReason = kStopNone;
    std::int32_t id = 0;
    std::vector<std::uint8_t> p;
    ASSERT_TRUE(remote.frame(id, p));
    EXPECT_EQ(id, MsgEngineLoad);
    ASSERT_EQ(p.size(), 8u);
    EXPECT_EQ(wordAt(p.data()), 37);
    EXPECT_EQ(wordAt(p.data() + 4), 12);
    ResetCpuLoadCounter();
    ResetSourceBufferCounter();
}

TEST_F(StationSendTest, ASocketTakingOneBytePerCallStillGetsEveryFrameWhole) {
    oneByte = true;
    std::vector<std::int32_t> sent;
    for (int i = 0; i < 40; ++i) {
        const std::int32_t id = i % 2 ? MsgPlayPosition : MsgTrackLabel + kToStations;
        netParams[0] = i;
        netText = "a label";
        // Every third message, from 0 to 39, stays in the batch. The last one, 39, is among them,
        // so without the flush below the remote would wait for a fortieth frame.
        SendHostMessage(id, i % 3 == 0 ? 1 : 0, kToAllRemotes);
        sent.push_back(id);
    }
    SendHostMessage(MsgFlush, 0, kToAllRemotes);
    netText = nullptr;
    std::vector<std::int32_t> got;
    std::vector<std::int32_t> positions;
    std::int32_t id;
    std::vector<std::uint8_t> p;
    while (got.size() < sent.size() && remote.frame(id, p)) {
        got.push_back(id);
        positions.push_back(wordAt(p.data()));
    }
    // Batched messages leave with the next write, so the order is that of the writes.
    std::vector<std::int32_t> sortedSent = sent, sortedGot = got;
    std::sort(sortedSent.begin(), sortedSent.end());
    std::sort(sortedGot.begin(), sortedGot.end());
    EXPECT_EQ(sortedGot, sortedSent);
    // A frame has at least 8 bytes of header and 4 of payload, so 40 of them at one byte per write
    // need 480 writes or more.
    EXPECT_GT(writes[stationSlots[2].socket], 400);
}

TEST_F(StationSendTest, AStationThatStopsReadingHoldsUpNoSenderAndIsDropped) {
    const std::uint32_t slaveSocket = stationSlots[1].socket;
    blocked = slaveSocket;
    std::vector<std::uint32_t> took;
    std::string text(900, 'y');
    netText = text.c_str();
    blockedCalls = 0;
    for (int i = 0; i < 200; ++i) {
        const std::uint32_t before = plat::tickCount();
        SendHostMessage(MsgMessageBox, 0, kToAllStations);
        took.push_back(plat::tickCount() - before);
    }
    // No sender waits for it: one try per send, none spinning; a loaded
    // machine may still take the odd sender off the processor.
    EXPECT_LE(blockedCalls, 200);
    std::sort(took.begin(), took.end());
    // With the times sorted, index 190 means that 191 of the 200 sends took at most 10 ms and nine
    // may be slower.
    EXPECT_LE(took[190], 10u);
    // The remote got everything; the slave's bytes wait in its queue.
    EXPECT_EQ(idsOf(remote, 200).size(), 200u);
    // Each frame is at least 8 + 901 = 909 bytes, so 200 of them queue 181800 or more, still well
    // under the megabyte that drops a station at once.
    EXPECT_GT(stationLinks[1].out.size(), 150000u);
    // Five seconds without progress drop it.
    plat::shiftTickCountForTest(6000);
    EXPECT_TRUE(slave.closedByOther());
    EXPECT_TRUE(hasNotice("TCP/IP Station Dropped!\n(Station Not Reading)"));
    EXPECT_EQ(slaveCount.load(), 0);

    // A megabyte unsent drops it at once.
    stationNotices.clear();
    blocked = stationSlots[2].socket;
    // At 909 bytes or more each, 1200 sends exceed 1090000 bytes, enough to pass a megabyte of
    // 1048576. The loop ends early once the slot has lost its socket.
    for (int i = 0; i < 1200 && stationSlots[2].socket != 0; ++i) {
        SendHostMessage(MsgMessageBox, 0, kToAllRemotes);
        if (i % 100 == 0) plat::pumpUntilIdle();
    }
    netText = nullptr;
    EXPECT_TRUE(remote.closedByOther());
    EXPECT_TRUE(hasNotice("TCP/IP Station Dropped!\n(Station Not Reading)"));
}

TEST_F(StationSendTest, TheHostsWaitKeepsOtherMessagesDropsInputAndEndsWithTheAnswer) {
    const std::int32_t remoteSocket = std::int32_t(stationSlots[2].socket);
    // Posted before the wait and not input, so it must still be in the queue afterwards, with its
    // 7 intact.
    plat::postMessage(mainHwnd, MsgEngineStopRequest + 200, 7, 0);
    // The wait holds the test's thread, so the remote has to answer from another one.
    std::thread answer([this] {
        std::int32_t id;
        std::vector<std::uint8_t> p;
        if (!remote.frame(id, p) || id != MsgMessageBox) return;
        plat::sleepMs(100);  // the host's input arrives while it waits
        remote.send(frameOf(MsgMessageBoxAnswer, payloadOf({6})));
    });
    netParams[0] = 0x42030;
    netParams[1] = 4;
    netText = "Overwrite?";
    netText2 = "NOTICE! - From Host";
    // A click and a repaint are pending when the wait begins. Afterwards the click must be gone,
    // not acted on late, and the window must have nothing left to paint.
    plat::postMessage(mainHwnd, plat::kMsgLButtonDown, 0, 0);
    plat::invalidateRect(mainHwnd, nullptr, false);
    EXPECT_EQ(SendHostMessageAndWait(MsgMessageBox, MsgMessageBoxAnswer, remoteSocket), 0);
    answer.join();
    netText = netText2 = nullptr;
    EXPECT_EQ(netBoxAnswer, 6);
    EXPECT_EQ(netReplyWaitId, 0);
    plat::Message m;
    EXPECT_TRUE(plat::peekMessage(m, mainHwnd, MsgEngineStopRequest + 200, MsgEngineStopRequest + 200,
                                  plat::kPeekRemove));
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_FALSE(plat::peekMessage(m, mainHwnd, plat::kMsgLButtonDown, plat::kMsgLButtonDown, plat::kPeekRemove));
    plat::Rect dirty{};
    EXPECT_FALSE(plat::getUpdateRect(mainHwnd, &dirty, false));

    // A remote that goes while the host waits ends the wait with failure.
    std::thread leave([this] {
        std::int32_t id;
        std::vector<std::uint8_t> p;
        remote.frame(id, p);
        plat::closeSocket(remote.socket);
        remote.socket = plat::kInvalidSocket;
    });
    EXPECT_EQ(SendHostMessageAndWait(MsgMessageBox, MsgMessageBoxAnswer, remoteSocket), 1);
    // The helper thread changes the remote's socket, so it is joined before the fixture uses that
    // peer again.
    leave.join();
    EXPECT_EQ(netReplyWaitId, 0);
}

TEST_F(StationTest, ChoosingTheActiveRoleAgainSwitchesItOffAndAHostWhoseStationLeftListensAgain) {
    SetStationMode(1);
    EXPECT_EQ(stationMode.load(), kStationHost);
    EXPECT_NE(plat::getMenuState(mainMenu, 40211, 0) & plat::kMenuChecked, 0u);
    {
        Peer peer;
        ASSERT_TRUE(peer.connect(prefs.stationPort));
        ASSERT_EQ(peer.join(), 1);
    }
    // Leaving the block above ends the peer's connection. Both conditions are awaited, because the
    // notice alone doesn't show that the host is listening again.
    EXPECT_TRUE(pumpUntil([] { return hasNoticeText("TCP/IP Connection Removed") && stationMode.load() == 1; }));
    EXPECT_NE(plat::getMenuState(mainMenu, 40211, 0) & plat::kMenuChecked, 0u);
    Peer again;
    ASSERT_TRUE(again.connect(prefs.stationPort));
    // The number 1 is free again after the first station left, so the newcomer gets it.
    EXPECT_EQ(again.join(), 1);
    // Choosing the role that is already active turns it off, which also unchecks its menu item and
    // closes the station's link.
    SetStationMode(1);
    EXPECT_EQ(stationMode.load(), 0);
    EXPECT_EQ(plat::getMenuState(mainMenu, 40211, 0) & plat::kMenuChecked, 0u);
    EXPECT_TRUE(again.closedByOther());
}

}  // namespace
