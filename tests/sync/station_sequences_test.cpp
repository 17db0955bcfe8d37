// A host's answers to a joining remote and its slaves' synchronised start,
// with peers of the test's making on loopback; a slave's side of the start
// run through the catalogue as its host's messages arrive.
#include <array>
#include <filesystem>
#include <functional>
#include <unistd.h>

#include "app/interface_kit.h"
#include "app/main_menu.h"
#include "engine/devices.h"
#include "engine/disk_read_ahead.h"
#include "engine/engine_buffers.h"
#include "engine/meters.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "mixer/mixer_params.h"
#include "platform/audio/audio_backend.h"
#include "platform/dialogs/dialog_answers.h"
#include "platform/fs/paths.h"
#include "plugins/fx_modules.h"
#include "platform/ui/menu.h"
#include "session/mt_edit_frame.h"
#include "session/session_file.h"
#include "session/sound_files.h"
#include "sync/station_catalogue.h"
#include "tests/support/prompt_typist.h"
#include "tests/support/sound_file_bytes.h"
#include "tests/sync/station_fixture.h"
#include "views/multitrack.h"

namespace {

namespace fs = std::filesystem;

class StationSequences : public StationTest {
protected:
    void SetUp() override {
        StationTest::SetUp();
        folder_ = fs::temp_directory_path() / ("zv_sequences_" + std::to_string(getpid()));
        fs::create_directories(folder_);
        prefs.autoEdlUndo = 0;  // undo states would go to the program folder other test processes share
        // Two seconds of a quiet tone on track 1, so a play has something to play.
        std::vector<std::uint8_t> samples(88200 * 4, 1);
        zvtest::writeSoundFile((folder_ / "Tone.wav").string(), false, 44100, 16, 2, samples);
        ASSERT_EQ(AddSoundFileToTrack(plat::programPathFromHostPath((folder_ / "Tone.wav").string()).c_str(), 0, 0), 0);
        // The first output pair plays; its ring is made as the device setup makes it.
        for (std::int32_t d = 0; d < 12; ++d) prefs.waveOutIds[d] = d == 0 ? 0 : -1;
        ASSERT_EQ(AllocDeviceRings(), 0);
        // The start's own engine-thread stop notice is taken before any play.
        plat::pumpUntilIdle();
    }
    void TearDown() override {
        if (engineState.load() != kEngineIdle) StopEngine(kStopEndOfPlay);
        pumpUntil([] { return engineState.load() == kEngineIdle && engineRunning.load() == 0; });
        StationTest::TearDown();
        fs::remove_all(folder_);
    }
    // The ids a peer hears within the time, in order.
    static std::vector<std::int32_t> heard(Peer& peer, std::size_t count, std::uint32_t ms = 5000) {
        std::vector<std::int32_t> ids;
        std::int32_t id;
        std::vector<std::uint8_t> p;
        while (ids.size() < count && peer.frame(id, p, ms)) ids.push_back(id);
        return ids;
    }
    // Frames of other ids (the locate echoes of a play start) are passed over.
    static bool until(Peer& peer, std::int32_t wanted, std::vector<std::uint8_t>& p, std::uint32_t ms = 5000) {
        std::int32_t id;
        const std::uint32_t start = plat::tickCount();
        while (plat::tickCount() - start < ms)
            if (peer.frame(id, p, ms) && id == wanted) return true;
        return false;
    }
    fs::path folder_;
};

TEST_F(StationSequences, AJoiningRemoteGetsNamesAndASnapshotInOrder) {
    startHost();
    Peer remote;
    ASSERT_TRUE(remote.connect(prefs.stationPort));
    ASSERT_EQ(remote.join(kStationRemote), 1);
    EXPECT_EQ(stationSlots[1].ready, 0) << "a remote takes broadcasts only after 312";
    remote.send(frameOf(MsgStationReady, {}));
    ASSERT_TRUE(pumpUntil([] { return stationSlots[1].ready == 1; }));

    std::snprintf(prefs.waveOutNames[3], sizeof prefs.waveOutNames[3], "%s", "Out Four");
    remote.send(frameOf(MsgDeviceNames, {}));
    remote.send(frameOf(MsgFxModuleNames, {}));
    // The device names wait in their batch for the message that ends the module names.
    std::vector<std::int32_t> expected;
    for (std::int32_t d = 0; d < 12; ++d) expected.insert(expected.end(), {MsgOutputDeviceName, MsgInputDeviceName});
    for (std::int32_t m = 0; m < fxModuleCount; ++m) expected.push_back(MsgFxModuleName);
    expected.push_back(MsgFxModuleNamesEnd);
    EXPECT_EQ(heard(remote, expected.size()), expected);

    automationMode = 1;
    mtCursor.cursor = 4410;
    remote.send(frameOf(MsgSnapshotSession, {}));
    std::int32_t id;
    std::vector<std::uint8_t> p;
    ASSERT_TRUE(remote.frame(id, p));
    EXPECT_EQ(id, MsgSnapshotSession + kToStations);
    EXPECT_NE(std::string(reinterpret_cast<const char*>(p.data())).find("TCP_SnapShot.edl"), std::string::npos);
    const std::int32_t after[] = {MsgLocate, MsgHotTrack, MsgAutomationMode, MsgAutomationFilter, MsgAutoRewind};
    for (std::int32_t want : after) {
        ASSERT_TRUE(remote.frame(id, p));
        EXPECT_EQ(id, want + kToStations);
        if (want == MsgLocate) {
            EXPECT_EQ(wordAt(p.data()), 4410);
        } else if (want == MsgAutomationMode) {
            EXPECT_EQ(wordAt(p.data()), 1);
        } else if (want == MsgAutomationFilter) {
            EXPECT_EQ(wordAt(p.data() + 4), 1);
        }
    }
    automationMode = 0;
}

// The host's play holds its devices until every slave answered 20220; then
// the go reaches each slave as the host's devices start.
TEST_F(StationSequences, TheHostStartsWithItsSlavesOnlyWhenEachAnsweredOrLeft) {
    struct Case {
        const char* what;
        bool secondAnswers, secondLeaves;
        bool starts;
    } cases[] = {
        {"both answer", true, false, true},
        {"one stays silent", false, false, false},
        {"the silent one leaves", false, true, true},
    };
    startHost();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Peer a, b;
        ASSERT_TRUE(a.connect(prefs.stationPort));
        ASSERT_GE(a.join(kStationSlave), 1);
        ASSERT_TRUE(b.connect(prefs.stationPort));
        ASSERT_GE(b.join(kStationSlave), 1);
        ASSERT_EQ(slaveCount.load(), 2);
        mtCursor.cursor = mtCursor.playStart = 0;
        PlayMultiTrackButton();
        for (const plat::DialogRequest& r : plat::takeDialogRequests()) ADD_FAILURE() << r.text;
        ASSERT_EQ(engineState.load(), kEngineMtPlay);
        std::vector<std::uint8_t> p;
        ASSERT_TRUE(until(a, MsgSlaveSyncStart, p));
        ASSERT_TRUE(until(b, MsgSlaveSyncStart, p));
        a.send(frameOf(MsgSlaveReady, {}));
        if (c.secondAnswers) b.send(frameOf(MsgSlaveReady, {}));
        if (c.secondLeaves) {
            plat::closeSocket(b.socket);
            b.socket = plat::kInvalidSocket;
        }
        pumpUntil([] { return syncStartPending.load() == 0; }, 1500);
        EXPECT_EQ(syncStartPending.load() == 0, c.starts);
        EXPECT_EQ(syncStartDeferred.load() == 0, c.starts) << "the host's devices are held until the go";
        const bool go = until(a, MsgSlaveGo, p, c.starts ? 5000 : 300);
        EXPECT_EQ(go, c.starts);
        StopEngine(kStopEndOfPlay);
        pumpUntil([] { return engineState.load() == kEngineIdle; });
        EXPECT_EQ(syncStartPending.load(), 0) << "a stop clears the start";
        EXPECT_EQ(syncReadyCount.load(), 0);
        plat::closeSocket(a.socket);
        a.socket = plat::kInvalidSocket;
        if (b.socket != plat::kInvalidSocket) {
            plat::closeSocket(b.socket);
            b.socket = plat::kInvalidSocket;
        }
        pumpUntil([] { return slaveCount.load() == 0; });
        if (stationMode.load() != kStationHost) startHost();
    }
}

// A slave that joins a running play is told a position three seconds ahead
// and started when the host's clock passes it.
TEST_F(StationSequences, ASlaveJoiningARunningPlayStartsAtItsJoinPosition) {
    startHost();
    Peer early;
    ASSERT_TRUE(early.connect(prefs.stationPort));
    ASSERT_GE(early.join(kStationSlave), 1);
    PlayMultiTrackButton();
    std::int32_t id;
    std::vector<std::uint8_t> p;
    ASSERT_TRUE(until(early, MsgSlaveSyncStart, p));
    early.send(frameOf(MsgSlaveReady, {}));
    ASSERT_TRUE(pumpUntil([] { return syncStartPending.load() == 0; }));
    ASSERT_TRUE(until(early, MsgSlaveGo, p));

    Peer late;
    ASSERT_TRUE(late.connect(prefs.stationPort));
    ASSERT_GE(late.join(kStationSlave), 1);
    const std::uint32_t now = playCursor.load();
    late.send(frameOf(MsgResyncSession, {}));
    bool joined = false;
    std::uint32_t at = 0;
    while (late.frame(id, p, 3000))
        if (id == MsgSlaveJoin) {
            joined = true;
            at = std::uint32_t(wordAt(p.data()));
            break;
        }
    ASSERT_TRUE(joined);
    EXPECT_GE(at, now + 3 * 44100 - 4410);
    EXPECT_LE(at, now + 3 * 44100 + 44100);
    late.send(frameOf(MsgSlaveReady, {}));
    ASSERT_TRUE(pumpUntil([] { return lateSlavePending.load() == 1; }));
    // The clock reaches the position: the start goes to that slave alone.
    ServeStationsOnClock(at - 1);
    EXPECT_EQ(lateSlavePending.load(), 1);
    ServeStationsOnClock(at);
    EXPECT_EQ(lateSlavePending.load(), 0);
    EXPECT_TRUE(until(late, MsgSlaveGo, p));
}

// A remote's hot track and entry adjust run on the host and reach the other
// remotes, never the one that asked; the hot track only with the link on, the
// adjust only when its words name our entry and region.
TEST_F(StationSequences, ARemotesHotTrackAndEntryAdjustRunHereAndEchoToTheOthers) {
    startHost();
    Peer asking, other;
    for (Peer* peer : {&asking, &other}) {
        ASSERT_TRUE(peer->connect(prefs.stationPort));
        ASSERT_GE(peer->join(kStationRemote), 1);
        peer->send(frameOf(MsgStationReady, {}));
    }
    ASSERT_TRUE(pumpUntil([] { return stationSlots[1].ready == 1 && stationSlots[2].ready == 1; }));
    std::vector<std::uint8_t> p;
    struct HotCase {
        std::uint32_t link;
        std::int32_t track;
        bool follows;
    } hotCases[] = {{0, 5, false}, {1, 5, true}};
    for (const HotCase& c : hotCases) {
        SCOPED_TRACE(c.link);
        prefs.remoteHotTrackLink = c.link;
        const std::int32_t before = HotTrackNumber();
        asking.send(frameOf(MsgHotTrack, payloadOf({c.track})));
        EXPECT_EQ(until(other, MsgHotTrack + kToStations, p, c.follows ? 5000 : 300), c.follows);
        EXPECT_EQ(HotTrackNumber(), c.follows ? c.track : before);
        if (c.follows) {
            EXPECT_EQ(wordAt(p.data()), c.track);
        }
        EXPECT_FALSE(until(asking, MsgHotTrack + kToStations, p, 200)) << "not back to the remote that chose it";
    }
    prefs.remoteHotTrackLink = 0;

    // Track 1's entry [0, 88200) has its end pulled to the cursor.
    const std::int32_t region = mtEntryLists[0][0][0].region;
    mtCursor.cursor = 44100;
    const std::array<std::int32_t, 14> good = {0, 0, 88200, 0, 0, region, -1, 0, 88200, -1, -1, -1, 0, 0};
    struct AdjustCase {
        const char* what;
        std::int32_t word, value;
        std::uint32_t end;
    } adjustCases[] = {
        {"an entry index past the list", 4, 3, 88200},
        {"a region the entry does not use", 5, region + 7, 88200},
        {"an entry that is not where the remote saw it", 8, 90000, 88200},
        {"the words of our entry", 0, 0, 44100},
    };
    for (const AdjustCase& c : adjustCases) {
        SCOPED_TRACE(c.what);
        std::array<std::int32_t, 14> words = good;
        words[std::size_t(c.word)] = c.value;
        std::vector<std::uint8_t> payload;
        for (std::int32_t w : words) putWordTo(payload, w);
        asking.send(frameOf(MsgAdjustMtEntry, payload));
        const bool applies = c.end != 88200;
        EXPECT_EQ(until(other, MsgAdjustMtEntry + kToStations, p, applies ? 5000 : 300), applies);
        EXPECT_EQ(mtEntryLists[0][0][0].end, c.end);
        EXPECT_FALSE(until(asking, MsgAdjustMtEntry + kToStations, p, 200));
    }
}

TEST_F(StationSequences, TheConnectedStationsPopupListsEachKindUnderItsHeading) {
    startHost();
    Peer remote, slave;
    ASSERT_TRUE(remote.connect(prefs.stationPort));
    ASSERT_EQ(remote.join(kStationRemote), 1);
    ASSERT_TRUE(slave.connect(prefs.stationPort));
    ASSERT_EQ(slave.join(kStationSlave), 2);
    std::snprintf(stationSlots[1].name, sizeof stationSlots[1].name, "%s", "remote-a");
    std::snprintf(stationSlots[2].name, sizeof stationSlots[2].name, "%s", "slave-b");
    EXPECT_EQ(ConnectedStationsMenuLines(), (std::vector<std::string>{"Connected Remote Computers", "", "[01] remote-a", "", "",
                                                     "Connected Slave Computers", "", "[02] slave-b"}));
    plat::closeSocket(slave.socket);
    slave.socket = plat::kInvalidSocket;
    ASSERT_TRUE(pumpUntil([] { return slaveCount.load() == 0; }));
    const std::vector<std::string> lines = ConnectedStationsMenuLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "- - -");
}

// The slave's side, its host's messages run through the catalogue.
class SlaveSide : public StationSequences {
protected:
    void SetUp() override {
        StationSequences::SetUp();
        stationMode = kStationSlave;
    }
    void TearDown() override {
        if (engineState.load() != kEngineIdle) StopEngine(kStopEndOfPlay);
        pumpUntil([] { return engineState.load() == kEngineIdle && engineRunning.load() == 0; });
        stationMode = kStationOff;
        prefs.slaveSyncLatency = 0;
        StationSequences::TearDown();
    }
    static void arrive(std::int32_t id, std::initializer_list<std::int32_t> ints, bool pump = true) {
        NetFrame frame{};
        frame.id = id;
        const std::vector<std::uint8_t> payload = payloadOf(ints);
        frame.length = std::int32_t(payload.size());
        if (!payload.empty()) std::memcpy(frame.payload, payload.data(), payload.size());
        ASSERT_EQ(RunStationFrame(0, frame), 0);
        if (pump) plat::pumpUntilIdle();
    }
};

TEST_F(SlaveSide, AStartIsPrimedLessItsLatencyAndGoesOnTheHostsGo) {
    struct Case {
        std::int32_t latency;
        std::uint32_t position, start;
    } cases[] = {{100, 50, 0}, {-100, 50, 150}, {100, 44100, 44000}, {0, 7, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.latency);
        prefs.slaveSyncLatency = c.latency;
        arrive(MsgSlaveSyncStart, {std::int32_t(c.position), 0});
        EXPECT_EQ(slavePrepared.load(), 1);
        EXPECT_EQ(engineState.load(), kEngineMtPlay);
        EXPECT_EQ(mtCursor.playStart, c.start);
        EXPECT_EQ(syncStartDeferred.load(), 1) << "the devices wait for the go";
        // A second start while prepared is ignored.
        arrive(MsgSlaveSyncStart, {9999, 0});
        EXPECT_EQ(mtCursor.playStart, c.start);
        arrive(MsgSlaveGo, {});
        EXPECT_EQ(slavePrepared.load(), 0);
        EXPECT_EQ(slaveSyncStarted.load(), 1);
        EXPECT_EQ(syncStartDeferred.load(), 0);
        // The devices play a moment before the host stops them, as they would.
        pumpUntil([] { return devicePlayedFrames.load() > 0; }, 2000);
        // The host's stop brings the cursor back to where the host last located.
        arrive(MsgLocate + kToStations, {3000});
        arrive(MsgStop + kToStations, {});
        pumpUntil([] { return engineState.load() == kEngineIdle && engineRunning.load() == 0; });
        EXPECT_EQ(mtCursor.cursor, 3000u);
        EXPECT_EQ(slaveSyncStarted.load(), 0);
    }
    // A host that goes while the start is primed leaves nothing held.
    arrive(MsgSlaveSyncStart, {100, 0});
    ASSERT_EQ(slavePrepared.load(), 1);
    SlaveHostGone();
    EXPECT_EQ(slavePrepared.load(), 0);
    pumpUntil([] { return engineState.load() == kEngineIdle; });
    EXPECT_EQ(engineState.load(), kEngineIdle);
}

TEST_F(SlaveSide, TheLatencyPromptClampsAndDropsFractions) {
    struct Case {
        const char* typed;
        std::int32_t latency;
    } cases[] = {{"5000", 4096}, {"-7.9", -7}, {"-9999", -4096}, {"12", 12}};
    for (const Case& c : cases) {
        test_support::PromptTypist typist;
        typist.answerNext(c.typed);
        AskSlaveSyncLatency();
        EXPECT_EQ(prefs.slaveSyncLatency, c.latency) << c.typed;
    }
    prefs.slaveSyncLatency = -7;
    UpdateSlaveLatencyMenuText();
    char text[128] = {};
    plat::getMenuString(mainMenu, 40267, text, sizeof text, plat::kMenuByCommand);
    EXPECT_STREQ(text, "TCP/IP Slave Sync Latency Adjust \t-7 Samples");
}

}  // namespace

namespace {

// A remote's side: its host's answers run through the catalogue.
class RemoteSide : public StationSequences {
protected:
    void SetUp() override {
        StationSequences::SetUp();
        stationMode = kStationRemote;
    }
    void TearDown() override {
        engineRunning = 0;
        engineState = kEngineIdle;
        playPressed = 0;
        stationMode = kStationOff;
        StationSequences::TearDown();
    }
    static void arrive(std::int32_t id, std::initializer_list<std::int32_t> ints, const char* text = nullptr) {
        NetFrame frame{};
        frame.id = id;
        const std::vector<std::uint8_t> payload = payloadOf(ints, text);
        frame.length = std::int32_t(payload.size());
        if (!payload.empty()) std::memcpy(frame.payload, payload.data(), payload.size());
        ASSERT_EQ(RunStationFrame(0, frame), 0);
    }
    static bool grey(std::uint32_t id) {
        return (plat::getMenuState(mainMenu, id, plat::kMenuByCommand) & plat::kMenuGrayed) != 0;
    }
};

TEST_F(RemoteSide, ItLearnsTheHostsDevicesMirrorsItsPlayAndGivesBackItsMenus) {
    arrive(MsgOutputDeviceName, {3}, "Host Out 4");
    arrive(MsgInputDeviceName, {0}, "Host In 1");
    EXPECT_STREQ(hostOutputDeviceNames[3], "Host Out 4");
    EXPECT_EQ(hostOutputDeviceIds[3], 0);
    EXPECT_EQ(hostOutputDeviceIds[2], -1);
    EXPECT_STREQ(hostInputDeviceNames[0], "Host In 1");
    arrive(MsgShareNames + kToStations, {25}, "MEDIA");
    EXPECT_STREQ(netShares[25], "MEDIA");

    // The host plays: Play shows pressed, the engine state is the host's, no device opens.
    mtCursor.playStart = 4410;
    arrive(MsgShowCtrlState + kToStations, {kEngineMtPlay, 0, -1});
    EXPECT_EQ(playPressed.load(), 2);
    EXPECT_EQ(engineState.load(), kEngineMtPlay);
    EXPECT_EQ(mtCursor.cursor, 4410u);
    EXPECT_EQ(mtCursor.playEnd, 0xF0000000u);
    EXPECT_FALSE(plat::audio::waveDevicesOpen());
    arrive(MsgShowCtrlState + kToStations, {kEngineIdle, 0, -1});
    EXPECT_EQ(engineState.load(), kEngineMtPlay) << "an idle host changes nothing";

    // A save on the host with adopt takes the path and says so.
    stationNotices.clear();
    sessionModified = 1;
    arrive(MsgSaveSessionAs + kToStations, {1}, "Z:\\Songs\\Saved.edl");
    EXPECT_TRUE(hasNotice("Session Saved Succesfully"));
    EXPECT_EQ(sessionModified, 0);
    EXPECT_NE(std::string(sessionPath).find("Saved.edl"), std::string::npos);

    // Device setup stays grey while the host owns it, and comes back when it goes.
    for (std::uint32_t id : {40035u, 40036u, 40037u, 40038u, 40219u, 40048u, 40270u, 40049u})
        plat::enableMenuItem(mainMenu, id, plat::kMenuByCommand | plat::kMenuGrayed);
    engineRunning = 0;
    engineState = kEngineIdle;
    EndRemoteSession();
    EXPECT_EQ(stationMode.load(), kStationOff);
    for (std::uint32_t id : {40035u, 40036u, 40037u, 40038u, 40219u, 40048u, 40270u, 40049u}) EXPECT_FALSE(grey(id)) << id;
}

}  // namespace

namespace {

// The host's play, its position and its stop, as a remote sees them: the
// button of the state goes down with no device, the cursor follows the host
// only while that play runs, and the host's stop ends it.
TEST_F(RemoteSide, TheHostsPlayPositionAndStopRunHereWithoutADevice) {
    mtCursor.cursor = mtCursor.playStart = 4410;
    arrive(MsgPlayPosition, {88200});
    EXPECT_EQ(mtCursor.cursor, 4410u) << "at rest the host's play position moves nothing";
    arrive(MsgPlay + kToStations, {kEngineRecording});
    EXPECT_EQ(engineRunning.load(), 0) << "only the MultiTrack play states press a button";

    const struct {
        std::int32_t state;
        std::atomic<std::int32_t>* button;
    } plays[] = {{kEngineMtPlay, &playPressed}, {kEnginePlayMarked, &playMarkPressed}, {kEngineLoopMarked, &playLoopPressed}};
    mtMarks.markBegin = 1000;
    mtMarks.markEnd = 900000;
    for (const auto& c : plays) {
        mtCursor.cursor = mtCursor.playStart = 4410;
        arrive(MsgPlay + kToStations, {c.state});
        EXPECT_EQ(c.button->load(), 2) << c.state;
        EXPECT_EQ(engineState.load(), c.state);
        EXPECT_EQ(engineRunning.load(), 1);
        EXPECT_FALSE(plat::audio::waveDevicesOpen());
        arrive(MsgPlayPosition, {88200});
        EXPECT_EQ(playCursor.load(), 88200u) << c.state;
        EXPECT_EQ(mtCursor.cursor, 88200u) << c.state;
        arrive(MsgStop + kToStations, {});
        EXPECT_EQ(engineState.load(), kEngineIdle) << c.state;
        EXPECT_EQ(engineRunning.load(), 0);
        EXPECT_EQ(c.button->load(), 0) << c.state;
    }
    mtMarks = MarkedArea{};
}

// A start the host refuses is answered with its stop only: the buttons and
// lamps that waited for the host let go, though nothing ran here to stop.
TEST_F(RemoteSide, TheHostsRefusalOfAStartReleasesWhatWaitedForIt) {
    const struct {
        const char* what;
        void (*press)();
        std::function<std::int32_t()> waiting;
    } presses[] = {
        {"play", [] { PlayMultiTrackButton(); }, [] { return playPressed.load(); }},
        {"play marked", [] { PlayMarkedAreaButton(); }, [] { return playMarkPressed.load(); }},
        {"loop", [] { LoopMarkedAreaButton(); }, [] { return playLoopPressed.load(); }},
        {"record", [] { StartRecording(); }, [] { return recordLampState.load(); }},
        {"ready", [] { ArmRecordReady(); }, [] { return readyLampState; }},
        {"record play", [] { PlayRecordTransport(); }, [] { return srpLampState; }},
    };
    for (const auto& c : presses) {
        c.press();
        ASSERT_EQ(c.waiting(), 1) << c.what << " waits for the host";
        EXPECT_EQ(engineRunning.load(), 0) << c.what;
        arrive(MsgStop + kToStations, {});
        EXPECT_EQ(c.waiting(), 0) << c.what;
        EXPECT_EQ(engineState.load(), kEngineIdle) << c.what;
    }
}

TEST_F(RemoteSide, TheHostsMetersAreHeldToOurScalesAndClearedOnlyAtRest) {
    const std::int32_t savedHold = meterPeakHoldMode;
    meterPeakHoldMode = 2;  // infinite: the marker stays until a clear
    arrive(MsgChannelMeterLevels, {5, 50, 50, 200, 200, 1, 0, 0});
    const MeterDisplayState& d = meterDisplays[5];
    EXPECT_EQ(d.steps[2], 200);
    EXPECT_EQ(d.other.level[0], 200);
    EXPECT_EQ(d.clip[0], 1);
    arrive(MsgChannelMeterLevels, {5, 9999, 20, 9999, -40, 0, 0, 0});
    EXPECT_EQ(d.steps[0], kFullMeterTopStep) << "a host's larger scale is held to ours";
    EXPECT_EQ(d.steps[2], kMeterTopStep);
    EXPECT_EQ(d.steps[3], 0);
    arrive(MsgChannelMeterLevels, {5, 10, 10, 30, 30, 0, 0, 0});
    EXPECT_EQ(d.other.level[0], kMeterTopStep) << "the marker holds its highest step";
    // While the mirror shows the host playing, a clear only repaints.
    engineRunning = 1;
    engineState = kEngineMtPlay;
    arrive(MsgClearChannelMeterPeaks, {5});
    EXPECT_EQ(d.other.level[0], kMeterTopStep);
    engineRunning = 0;
    engineState = kEngineIdle;
    arrive(MsgClearChannelMeterPeaks, {5});
    EXPECT_EQ(d.other.level[0], 0);
    // An aux master's meter and a gain-reduction bar.
    arrive(MsgAuxMasterMeterLevels, {67, 40, 40, 100, 100, 0, 0, 0});
    EXPECT_EQ(meterDisplays[67].steps[2], 100);
    arrive(MsgGainReductionMeter, {7, 48});
    EXPECT_EQ(grMeterShown[7], 48);
    arrive(MsgGainReductionMeterReset, {7});
    EXPECT_EQ(grMeterShown[7], 0);
    meterPeakHoldMode = savedHold;
}

// The host's load counters are this station's, held to their two digits.
TEST_F(RemoteSide, TheHostsLoadCountersShowHere) {
    const struct {
        std::int32_t cpu, buffer;
        const char *cpuText, *bufferText;
    } cases[] = {{37, 4, "37", "04"}, {250, -3, "99", "00"}};
    for (const auto& c : cases) {
        arrive(MsgEngineLoad, {c.cpu, c.buffer});
        EXPECT_STREQ(cpuLoadText, c.cpuText) << c.cpu;
        EXPECT_STREQ(sourceBufferText, c.bufferText) << c.buffer;
    }
    ResetCpuLoadCounter();
    ResetSourceBufferCounter();
}

}  // namespace

namespace {

TEST_F(RemoteSide, TheHostsHotTrackIsFollowedOnlyWithTheLinkOn) {
    struct Case {
        std::uint32_t link;
        std::int32_t track;
        bool follows;
    } cases[] = {{0, 7, false}, {1, 7, true}, {1, 2, true}};
    for (const Case& c : cases) {
        prefs.remoteHotTrackLink = c.link;
        const std::int32_t before = HotTrackNumber();
        arrive(MsgHotTrack + kToStations, {c.track});
        plat::pumpUntilIdle();
        EXPECT_EQ(HotTrackNumber(), c.follows ? c.track : before) << c.link << " " << c.track;
    }
    prefs.remoteHotTrackLink = 0;
    ToggleRemoteHotTrackLink();
    EXPECT_EQ(prefs.remoteHotTrackLink, 1u);
    ToggleRemoteHotTrackLink();
    EXPECT_EQ(prefs.remoteHotTrackLink, 0u);
}

TEST_F(RemoteSide, TheHostsRecordMetersAreHeldToOurScaleAndReset) {
    const std::int32_t savedHold = meterPeakHoldMode;
    meterPeakHoldMode = 2;
    const MeterDisplayState& d = recordMeterDisplays[3];
    arrive(MsgRecordMeterLevels, {3, 120, 9999, 1, 0, 0});
    EXPECT_EQ(d.steps[2], 120);
    EXPECT_EQ(d.steps[3], kMeterTopStep) << "a host's larger scale is held to ours";
    EXPECT_EQ(d.clip[0], 1);
    arrive(MsgRecordMeterLevels, {3, 10, 10, 0, 0, 0});
    EXPECT_EQ(d.other.level[0], 120) << "the marker holds its highest step";
    EXPECT_EQ(d.other.level[1], kMeterTopStep);
    arrive(MsgRecordMeterReset, {3});
    EXPECT_EQ(d.steps[2], 0);
    EXPECT_EQ(d.other.level[0], 0);
    EXPECT_EQ(d.other.hold[1], 2);
    EXPECT_EQ(d.clip[0], 0);
    // Numbers the protocol allows past our forty meters are passed over.
    arrive(MsgRecordMeterLevels, {45, 100, 100, 0, 0, 0});
    arrive(MsgRecordMeterReset, {45});
    meterPeakHoldMode = savedHold;
}

}  // namespace
