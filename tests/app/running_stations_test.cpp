// A host and a slave as two running programs on 127.0.0.1, each playing into
// a capture folder of its own: the slave's own executable is started from a
// program folder of the test's making, whose preferences make it a slave of
// the host this test process runs.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>

#include "app/preferences_file.h"
#include "engine/engine_buffers.h"
#include "engine/transport.h"
#include "platform/audio/audio_config.h"
#include "session/sound_files.h"
#include "sync/stations.h"
#include "sync/time_formats.h"
#include "tests/app/running_program.h"
#include "tests/sync/station_fixture.h"
#include "views/multitrack.h"

extern char** environ;

namespace {

using namespace running;

// Starts the program of that folder with the environment plus `add` and
// those arguments, its output going to log.
pid_t startProgram(const fs::path& folder, const std::vector<std::string>& add, const fs::path& log,
                   std::vector<std::string> arguments = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string& a : add) replaced = replaced || entry.rfind(a.substr(0, a.find('=') + 1), 0) == 0;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), add.begin(), add.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, out, 2);
    std::string program = (folder / fs::path(ZV_PROGRAM_FILE).filename()).string();
    std::vector<char*> argv{program.data()};
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out);
    return pid;
}

// Frames that carry their own session frame: L = frame % 20000 + 1, R = frame / 20000 + 1.
std::vector<std::pair<std::int16_t, std::int16_t>> countedFrames(std::size_t count) {
    std::vector<std::pair<std::int16_t, std::int16_t>> frames(count);
    for (std::size_t i = 0; i < count; ++i) frames[i] = {std::int16_t(i % 20000 + 1), std::int16_t(i / 20000 + 1)};
    return frames;
}

std::int64_t sessionFrameOf(const std::pair<std::int32_t, std::int32_t>& f) {
    return std::int64_t(f.second - 1) * 20000 + (f.first - 1);
}

// The counted session of that many frames on track 1, played through the
// first capture output, saved as "Counted.edl" in the folder.
void openCountedSession(const fs::path& folder, std::size_t frames) {
    writeFrames(folder / "Counted.wav", countedFrames(frames));
    SetSyncMode(kSyncOff);
    prefs.waveOutIds[0] = 0;
    std::snprintf(prefs.waveOutNames[0], sizeof prefs.waveOutNames[0], "Capture Out 01");
    // Its ring is made as the device setup makes it.
    ASSERT_EQ(AllocDeviceRings(), 0);
    ASSERT_EQ(AddSoundFileToTrack(programPath(folder / "Counted.wav").c_str(), 0, 0), 0);
    ASSERT_EQ(WriteSessionFile(programPath(folder / "Counted.edl").c_str(), 1, 0, -1, -1), 0);
}

// The other program's preferences: ours as change() leaves them, ours kept.
template <class Change>
void savePreferencesOf(const fs::path& programFolder, Change change) {
    const PrefsRecord ours = prefs;
    change();
    EXPECT_EQ(SavePreferencesTo(programPath(programFolder / "ZunVorkelVesk.prf").c_str()), 0);
    prefs = ours;
}

std::int64_t firstSessionFrame(const fs::path& capture) {
    for (const auto& f : framesOfCapture(capture))
        if (f.first != 0 || f.second != 0) return sessionFrameOf(f);
    return -1;
}

TEST_F(RunningProgram, ASlaveProgramStartsWithItsHostLessItsLatency) {
    const std::string before = plat::audioConfiguration();
    const fs::path hostCapture = folder / "host_capture", slaveCapture = folder / "slave_capture";
    fs::create_directories(hostCapture);
    fs::create_directories(slaveCapture);
    ASSERT_TRUE(plat::setAudioConfiguration("capture:" + hostCapture.string()));
    setenv("ZV_STATIONSECRET", kTestSecret, 1);
    OwnProgramFolder own(folder / "host");
    start();
    ownUndoFolder();
    openCountedSession(folder, 176400);

    ASSERT_EQ(plat::netStartup(0x0101), 0);
    const std::uint16_t port = freeLoopbackPort();
    const fs::path slaveFolder = folder / "slave";
    test_support::makeProgramFolder(ZV_PROGRAM_FILE, slaveFolder);
    savePreferencesOf(slaveFolder, [&] {
        prefs.stationMode = kStationSlave;
        prefs.stationPort = port;
        prefs.slaveSyncLatency = 100;
        // A slave opens what its host names only inside its session folder.
        std::snprintf(prefs.sessionFolder, sizeof prefs.sessionFolder, "%s\\", programPath(folder).c_str());
        std::snprintf(prefs.hostName, sizeof prefs.hostName, "%s", "127.0.0.1");
    });
    prefs.stationPort = port;
    ASSERT_EQ(StartStationHost(1), 0);
    const pid_t slave = startProgram(slaveFolder,
                                     {"ZV_DISPLAY=headless", "ZV_AUDIO=capture:" + slaveCapture.string(),
                                      std::string("ZV_STATIONSECRET=") + kTestSecret},
                                     folder / "slave.log");
    ASSERT_GT(slave, 0);
    const bool joined = pumpUntil([] { return slaveCount.load() == 1; }, 60000);
    // The slave loads the session it was sent before it reads the start.
    pumpFor(500);

    bool started = false;
    if (joined) {
        mtCursor.cursor = mtCursor.playStart = 44100;
        PlayMultiTrackButton();
        started = pumpUntil([] { return syncStartPending.load() == 0 && engineState.load() == kEngineMtPlay; }, 30000);
        pumpFor(1500);
        StopEngine(kStopEndOfPlay);
        pumpUntil([] { return engineState.load() == kEngineIdle && engineRunning.load() == 0; }, 5000);
    }
    // The slave's capture is whole once its stop closed the device.
    const fs::path slaveOut = slaveCapture / "out_01.wav";
    pumpUntil([&] { return fs::exists(slaveOut) && !framesOfCapture(slaveOut).empty(); }, 20000);
    kill(slave, SIGKILL);
    waitpid(slave, nullptr, 0);
    CloseAllStationConnections();
    plat::netCleanup();
    ShutdownApplication();
    plat::pumpUntilIdle();
    plat::setAudioConfiguration(before);

    SCOPED_TRACE(std::string(std::istreambuf_iterator<char>(*std::make_unique<std::ifstream>(folder / "slave.log")),
                             std::istreambuf_iterator<char>()));
    ASSERT_TRUE(joined) << "the slave program never registered";
    ASSERT_TRUE(started) << "the host's start never got its slave's answer";
    EXPECT_EQ(firstSessionFrame(hostCapture / "out_01.wav"), 44100);
    EXPECT_EQ(firstSessionFrame(slaveOut), 44000) << "the slave starts its latency earlier";
}

// The test process is the remote and its host a program of its own, which
// plays the counted session into its capture folder: the remote's locate and
// Play play the host from there, its Stop stops the host, and the remote
// itself opens no device.
TEST_F(RunningProgram, ARemotesPlayAndStopRunItsHostProgram) {
    const std::string before = plat::audioConfiguration();
    const fs::path hostCapture = folder / "host_capture", remoteCapture = folder / "remote_capture";
    fs::create_directories(hostCapture);
    fs::create_directories(remoteCapture);
    ASSERT_TRUE(plat::setAudioConfiguration("capture:" + remoteCapture.string()));
    setenv("ZV_STATIONSECRET", kTestSecret, 1);
    OwnProgramFolder own(folder / "remote");
    // Twenty seconds, far more than the play lasts unless it is stopped.
    constexpr std::uint32_t kSessionFrames = 20 * 44100;
    start();
    ownUndoFolder();
    openCountedSession(folder, kSessionFrames);

    ASSERT_EQ(plat::netStartup(0x0101), 0);
    const std::uint16_t port = freeLoopbackPort();
    const fs::path hostFolder = folder / "host";
    test_support::makeProgramFolder(ZV_PROGRAM_FILE, hostFolder);
    savePreferencesOf(hostFolder, [&] {
        prefs.stationMode = kStationHost;
        prefs.stationPort = port;
        std::snprintf(prefs.edlUndoPath, sizeof prefs.edlUndoPath, "%s\\", programPath(hostFolder).c_str());
    });
    prefs.stationPort = port;
    std::snprintf(prefs.hostName, sizeof prefs.hostName, "%s", "127.0.0.1");
    // The host shares its whole tree, which the remote finds mounted at "/".
    char computer[64]{};
    plat::getHostName(computer, sizeof computer);
    setenv("ZV_NETPATHS", (std::string("\\\\") + computer + "\\ROOT=/").c_str(), 1);
    const pid_t host = startProgram(hostFolder,
                                    {"ZV_DISPLAY=headless", "ZV_AUDIO=capture:" + hostCapture.string(),
                                     std::string("ZV_STATIONSECRET=") + kTestSecret, "ZV_NETSHARES=ROOT=Z:\\"},
                                    folder / "host.log", {(folder / "Counted.edl").string()});
    ASSERT_GT(host, 0);
    // The host listens once its session is open.
    const bool connected = pumpUntil(
        [] {
            if (ConnectToHost(kStationRemote) == 0) return true;
            pumpFor(250);
            return false;
        },
        60000);

    bool loaded = false, played = false, stopped = false;
    std::uint32_t followed = 0;
    if (connected) {
        loaded = mtEntryCount[0][0] == 1 && remoteSessionLoaded == 1;
        mtCursor.cursor = 44100;
        MoveMtCursorLine();
        pumpFor(300);
        PlayMultiTrackButton();
        played = pumpUntil([] { return engineState.load() == kEngineMtPlay && engineRunning.load() == 1; }, 30000);
        pumpFor(1000);
        followed = playCursor.load();
        StopMultiTrackButton();
        stopped = pumpUntil([] { return engineState.load() == kEngineIdle && engineRunning.load() == 0; }, 30000);
    }
    // The host's capture is whole once its stop closed the device.
    const fs::path hostOut = hostCapture / "out_01.wav";
    pumpUntil([&] { return fs::exists(hostOut) && !framesOfCapture(hostOut).empty(); }, 20000);
    const auto captured = framesOfCapture(hostOut);
    kill(host, SIGKILL);
    waitpid(host, nullptr, 0);
    CloseAllStationConnections();
    plat::netCleanup();
    ShutdownApplication();
    plat::pumpUntilIdle();
    plat::setAudioConfiguration(before);
    unsetenv("ZV_NETPATHS");

    SCOPED_TRACE(std::string(std::istreambuf_iterator<char>(*std::make_unique<std::ifstream>(folder / "host.log")),
                             std::istreambuf_iterator<char>()));
    ASSERT_TRUE(connected) << "the remote never reached the host program";
    EXPECT_TRUE(loaded) << "the remote loads the host's session";
    ASSERT_TRUE(played) << "the host's play never reached the remote";
    EXPECT_TRUE(stopped) << "the host's stop never reached the remote";
    EXPECT_FALSE(fs::exists(remoteCapture / "out_01.wav")) << "the remote opens no device";
    EXPECT_GT(followed, 44100u) << "the remote follows the host's play position";
    EXPECT_LT(followed, 44100u + kSessionFrames / 2);
    ASSERT_EQ(firstSessionFrame(hostOut), 44100) << "the host plays from the remote's locate";
    std::size_t sounding = 0, misplaced = 0;
    for (const auto& f : captured) {
        if (f.first == 0 && f.second == 0) continue;
        misplaced += sessionFrameOf(f) != 44100 + std::int64_t(sounding);
        ++sounding;
    }
    EXPECT_EQ(misplaced, 0u) << "the session plays in order";
    EXPECT_GT(sounding, 44100u / 2) << "it played while the remote waited";
    EXPECT_LT(sounding, std::size_t(kSessionFrames) / 2) << "the remote's Stop ended it long before the session's end";
}

}  // namespace
