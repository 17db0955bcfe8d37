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

// The program's executable linked into a folder with the built-in skin and
// data files, so it takes that folder as its program folder.
void makeProgramFolder(const fs::path& at) {
    const fs::path program = ZV_PROGRAM_FILE;
    const fs::path bin = program.parent_path();
    fs::create_directories(at / "Configuration");
    std::error_code linked;
    fs::create_hard_link(program, at / program.filename(), linked);
    if (linked) fs::copy_file(program, at / program.filename());
    for (const char* name : {"libzvplatform.so", "ZunVorkelGraphics.dll", "JUXFonts.dll", "Configuration/ZunVorkelData.dat"})
        if (fs::exists(bin / name)) fs::create_symlink(bin / name, at / name);
}

// Starts the program of that folder with the environment plus `add`, its
// output going to log.
pid_t startProgram(const fs::path& folder, const std::vector<std::string>& add, const fs::path& log) {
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
    char* argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out);
    return pid;
}

// The session frame a captured frame carries: L = frame % 20000 + 1, R = frame / 20000 + 1.
std::int64_t firstSessionFrame(const fs::path& capture) {
    for (const auto& [l, r] : framesOfCapture(capture))
        if (l != 0 || r != 0) return std::int64_t(r - 1) * 20000 + (l - 1);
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
    std::vector<std::pair<std::int16_t, std::int16_t>> frames(176400);
    for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = {std::int16_t(i % 20000 + 1), std::int16_t(i / 20000 + 1)};
    writeFrames(folder / "Counted.wav", frames);
    start();
    ownUndoFolder();
    SetSyncMode(kSyncOff);
    prefs.waveOutIds[0] = 0;
    std::snprintf(prefs.waveOutNames[0], sizeof prefs.waveOutNames[0], "Capture Out 01");
    // Its ring is made as the device setup makes it.
    ASSERT_EQ(AllocDeviceRings(), 0);
    ASSERT_EQ(AddSoundFileToTrack(programPath(folder / "Counted.wav").c_str(), 0, 0), 0);
    ASSERT_EQ(WriteSessionFile(programPath(folder / "Counted.edl").c_str(), 1, 0, -1, -1), 0);

    ASSERT_EQ(plat::netStartup(0x0101), 0);
    const std::uint16_t port = freeLoopbackPort();
    const fs::path slaveFolder = folder / "slave";
    makeProgramFolder(slaveFolder);
    {
        const PrefsRecord hostPrefs = prefs;
        prefs.stationMode = kStationSlave;
        prefs.stationPort = port;
        prefs.slaveSyncLatency = 100;
        // A slave opens what its host names only inside its session folder.
        std::snprintf(prefs.sessionFolder, sizeof prefs.sessionFolder, "%s\\", programPath(folder).c_str());
        std::snprintf(prefs.hostName, sizeof prefs.hostName, "%s", "127.0.0.1");
        ASSERT_EQ(SavePreferencesTo(programPath(slaveFolder / "ZunVorkelVesk.prf").c_str()), 0);
        prefs = hostPrefs;
    }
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

}  // namespace
