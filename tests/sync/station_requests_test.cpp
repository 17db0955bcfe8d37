/*
 * Sends requests from a joined station to the host and checks what they change there and what
 * comes back. A remote's changes must reach the host's globals without returning to it, while a
 * slave's message box must bring an answer. Requests run only while the test pumps messages, so
 * each effect is awaited.
 */
#include "app/interface_kit.h"
#include "mixer/mixer_params.h"
#include "tests/sync/station_fixture.h"
#include "views/multitrack.h"

namespace {

TEST_F(StationTest, ARemotesLocateMarksAndMixerChangesRunOnTheHostAndAreNotSentBack) {
    startHost();
    Peer remote;
    ASSERT_TRUE(remote.connect(prefs.stationPort));
    ASSERT_EQ(remote.join(kStationRemote), 1);
    remote.send(frameOf(MsgStationReady, {}));
    ASSERT_TRUE(pumpUntil([] { return stationSlots[1].ready == 1; }));

    struct Case {
        const char* what;
        std::vector<std::uint8_t> request;
        bool (*done)();
    } cases[] = {
        {"locate", frameOf(MsgLocate, payloadOf({44100})),
         [] { return mtCursor.cursor == 44100 && mtCursor.playStart == 44100; }},
        {"marks", frameOf(MsgMarks, payloadOf({1000, 5000})),
         [] { return mtMarks.markBegin == 1000 && mtMarks.markEnd == 5000; }},
        {"mixer", frameOf(MsgMixerControl, payloadOf({3, 0, 777})), [] { return mixerParams[3][0] == 777; }},
    };
    for (const Case& c : cases) {
        remote.send(c.request);
        EXPECT_TRUE(pumpUntil(c.done)) << c.what;
        // An origin left set would make later group messages skip this remote.
        EXPECT_EQ(netEchoOrigin.load(), 0) << c.what;
    }
    // The first thing the remote hears is what the host says next.
    netParams[0] = 123;
    SendHostMessage(MsgPlayPosition, 0, kToAllStations);
    std::int32_t id;
    std::vector<std::uint8_t> p;
    // TCP keeps the order of sending, so an echoed locate, marks or mixer message would be read
    // here ahead of the position.
    ASSERT_TRUE(remote.frame(id, p));
    EXPECT_EQ(id, MsgPlayPosition);
    EXPECT_EQ(wordAt(p.data()), 123);
}

TEST_F(StationTest, ASlavesMessageBoxIsShownOnTheHostAndAnsweredBack) {
    startHost();
    Peer slave;
    ASSERT_TRUE(slave.connect(prefs.stationPort));
    ASSERT_EQ(slave.join(kStationSlave), 1);
    // Set before the request goes out, since the box opens while the host handles it.
    autoConfirmNextMessage = 1;  // the box answers itself with Enter
    std::vector<std::uint8_t> box = payloadOf({0x42030, 0}, "Disk Full!");
    const char caption[] = "WARNING! - From Slave - 1";
    // The caption follows the text as a second string; sizeof counts its terminating zero, which
    // the receiver needs.
    box.insert(box.end(), caption, caption + sizeof caption);
    slave.send(frameOf(MsgMessageBoxAnswer + kFromSlave, box));
    std::int32_t id;
    std::vector<std::uint8_t> p;
    ASSERT_TRUE(slave.frame(id, p));
    EXPECT_EQ(id, MsgSlaveBoxAnswer);
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(wordAt(p.data()), 1);  // Ok
}

}  // namespace
