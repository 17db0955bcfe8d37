// The program taken down while it plays, without the main window's close (a
// quit that came straight to the message loop): the engine and the threads
// that read the session stop before the session's tables are freed.
#include <gtest/gtest.h>

#include "app/worker_threads.h"
#include "platform/audio/audio_config.h"
#include "engine/transport.h"
#include "session/sound_files.h"
#include "tests/app/running_program.h"

namespace {

using namespace running;

TEST_F(RunningProgram, AQuitWhilePlayingStopsTheEngineAndItsThreadsBeforeTheSessionIsFreed) {
    const std::string before = plat::audioConfiguration();
    fs::create_directories(folder / "capture");
    ASSERT_TRUE(plat::setAudioConfiguration("capture:" + (folder / "capture").string()));
    OwnProgramFolder own(folder / "program");
    static fs::path take;
    take = folder / "Long.wav";
    writeWave(take, 30 * 44100);
    static std::int32_t stateWhenQuit, diskPasses;
    stateWhenQuit = diskPasses = -1;
    runProgram({}, [] {
        AddSoundFileToMt(programPath(take).c_str());
        prefs.waveOutIds[0] = 0;
        TogglePlay(0);
        // Until the disk thread refills the track while the session is still there.
        const std::uint32_t start = plat::tickCount();
        const std::uint32_t passes = workerThreads[kDiskStreamThread].passes.load();
        while (plat::tickCount() - start < 5000 &&
               (engineState.load() != kEngineMtPlay || workerThreads[kDiskStreamThread].passes.load() < passes + 3)) {
            plat::testing::pumpUntilIdle();
            plat::sleepMs(5);
        }
        stateWhenQuit = engineState.load();
        diskPasses = std::int32_t(workerThreads[kDiskStreamThread].passes.load() - passes);
    });
    plat::setAudioConfiguration(before);
    EXPECT_EQ(stateWhenQuit, kEngineMtPlay);
    EXPECT_GE(diskPasses, 3);
    EXPECT_EQ(engineRunning.load(), 0);
    EXPECT_EQ(engineState.load(), kEngineIdle);
    for (std::int32_t id = 0; id < kWorkerThreadCount; ++id) EXPECT_EQ(workerThreads[id].handle.load(), 0u) << id;
}

}  // namespace
