// The workstation run as main() runs it, for tests that use it as a user does:
// WinMain with a command line made from process arguments, the test's steps
// run from a timer inside its message loop, WAVE files written and captured
// output read back, a program folder of the test's own.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/transport.h"
#include "platform/base/time.h"
#include "platform/fs/command_line.h"
#include "platform/fs/folders.h"
#include "platform/fs/paths.h"
#include "platform/testing/testing.h"
#include "platform/ui/messages.h"
#include "platform/ui/timers.h"
#include "platform/dialogs/dialog_answers.h"
#include "app/startup.h"
#include "session/session_file.h"
#include "tests/app/app_fixture.h"
#include "tests/support/program_folder.h"

namespace running {

namespace fs = std::filesystem;

inline std::string programPath(const fs::path& p) { return plat::programPathFromHostPath(p.string()); }

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint32_t kMenuAddSoundFileToMt = 40222;
inline constexpr std::uint32_t kPeakGroupFrames = 256;

inline Bytes readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void put16(Bytes& b, std::uint32_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
inline void put32(Bytes& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// A 16-bit stereo 44.1 kHz WAVE file of the given frames.
inline void writeFrames(const fs::path& p, const std::vector<std::pair<std::int16_t, std::int16_t>>& frames) {
    Bytes b;
    const std::uint32_t data = std::uint32_t(frames.size()) * 4;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    put32(b, 36 + data);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(b, 16);
    put16(b, 1);
    put16(b, 2);
    put32(b, 44100);
    put32(b, 44100 * 4);
    put16(b, 4);
    put16(b, 16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put32(b, data);
    for (const auto& [l, r] : frames) {
        put16(b, std::uint16_t(l));
        put16(b, std::uint16_t(r));
    }
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// A 16-bit stereo 44.1 kHz WAVE file of a slow saw, loud enough that every
// peak group differs from the one before.
inline void writeWave(const fs::path& p, std::uint32_t frames) {
    std::vector<std::pair<std::int16_t, std::int16_t>> saw(frames);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const std::uint32_t s = (i * 7) & 0x7FFF;
        saw[i] = {std::int16_t(s), std::int16_t(std::uint16_t(0x10000 - s))};
    }
    writeFrames(p, saw);
}


// The test's steps, run once from the program's own message loop.
inline void (*stepsInLoop)() = nullptr;

inline void runStepsThenQuit(plat::WindowH, std::uint32_t, std::uintptr_t id, std::uint32_t) {
    plat::killTimer(0, id);
    plat::testing::pumpUntilIdle();
    if (stepsInLoop != nullptr) stepsInLoop();
    plat::postQuitMessage(0);
}

// Runs the program as main() does, with these arguments after its name.
inline int runProgram(const std::vector<std::string>& arguments, void (*steps)()) {
    std::vector<const char*> argv{"zunvorkel"};
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    plat::setProcessArguments(int(argv.size()), argv.data());
    stepsInLoop = steps;
    plat::setTimer(0, 0, 0, runStepsThenQuit);
    const std::string commandLine = plat::programCommandLine();
    const int result = WinMain(1, 0, commandLine.c_str(), plat::kShowNormal);
    stepsInLoop = nullptr;
    plat::setProcessArguments(0, nullptr);
    return result;
}


class RunningProgram : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // As a fresh process: no session of an earlier test's removed folder.
        sessionPath[0] = '\0';
        lastSessionFolder[0] = '\0';
        folder = fs::temp_directory_path() /
                 ("zv_running_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override {
        AppTest::TearDown();
        fs::remove_all(folder);
    }
    // Undo states go to the test's own folder, not the program folder the
    // other tests of its process share.
    void ownUndoFolder() {
        std::snprintf(prefs.edlUndoPath, sizeof prefs.edlUndoPath, "%s\\", programPath(folder).c_str());
    }
    fs::path folder;
};


// Ctrl-S as the keyboard gives it: the hook reads the key state as the keys
// arrive, so each is given its turn.
inline void pressCtrlS() {
    plat::testing::keyDown(plat::kVkControl);
    plat::testing::pumpUntilIdle();
    plat::testing::pressKey('S');
    plat::testing::pumpUntilIdle();
    plat::testing::keyUp(plat::kVkControl);
    plat::testing::pumpUntilIdle();
}

// The started program saves its session and is taken down, so the test can
// run it again as a user would, from its command line.
inline void saveSessionAndShutDown(const fs::path& session) {
    ASSERT_EQ(WriteSessionFile(programPath(session).c_str(), 1, 0, -1, -1), 0);
    ShutdownApplication();
    plat::pumpUntilIdle();
    plat::takeDialogRequests();
}

// The program run from a folder of the test's own, which holds the built-in
// skin and data files, so the default preferences it saves reach no other
// test.
class OwnProgramFolder {
public:
    explicit OwnProgramFolder(const fs::path& at) : before_(plat::executableFolder()) {
        std::string bin;
        EXPECT_TRUE(plat::hostPathFromProgramPath(before_, bin));
        fs::create_directories(at / "Configuration");
        test_support::linkProgramFiles(bin, at, test_support::kProgramDataFiles);
        plat::setExecutableFolderForTest(programPath(at));
    }
    // Back to the folder the test process runs from, never the build's.
    ~OwnProgramFolder() { plat::setExecutableFolderForTest(before_); }
    OwnProgramFolder(const OwnProgramFolder&) = delete;
    OwnProgramFolder& operator=(const OwnProgramFolder&) = delete;

private:
    std::string before_;
};


// The command line's play, which comes a second after the session, run for
// about the given time and stopped; the engine state it played in.
inline std::int32_t PlayFromCommandLine(std::uint32_t milliseconds) {
    const std::uint32_t start = plat::tickCount();
    while (engineState.load() == kEngineIdle && plat::tickCount() - start < 10000) {
        plat::testing::pumpUntilIdle();
        plat::sleepMs(10);
    }
    const std::int32_t state = engineState.load();
    const std::uint32_t playing = plat::tickCount();
    while (plat::tickCount() - playing < milliseconds) {
        plat::testing::pumpUntilIdle();
        plat::sleepMs(10);
    }
    RequestEngineStop();
    for (std::int32_t i = 0; i < 100 && engineState.load() != kEngineIdle; ++i) {
        plat::testing::pumpUntilIdle();
        plat::sleepMs(10);
    }
    return state;
}


// Where channel 0's word of the mixer that "MIXER TEMPLATE " holds stands in
// a session file's bytes; 0 when there is none.
inline std::size_t mixerWordAt(const Bytes& b, std::int32_t param) {
    static const char tag[] = "MIXER TEMPLATE ";
    for (std::size_t at = 0; at + 16 + 4 + 4 * std::size_t(param + 1) <= b.size(); ++at)
        if (std::memcmp(&b[at], tag, sizeof tag - 1) == 0) return at + 16 + 4 + 4 * std::size_t(param);
    return 0;
}

// That word in a saved session; -1 when none.
inline std::int32_t savedMixerWord(const fs::path& session, std::int32_t param) {
    const Bytes b = readAll(session);
    const std::size_t w = mixerWordAt(b, param);
    if (w == 0) return -1;
    return std::int32_t(b[w] | b[w + 1] << 8 | b[w + 2] << 16 | std::uint32_t(b[w + 3]) << 24);
}

// Both channels of a 16-bit stereo capture.
inline std::vector<std::pair<std::int32_t, std::int32_t>> framesOfCapture(const fs::path& p) {
    const Bytes b = readAll(p);
    std::vector<std::pair<std::int32_t, std::int32_t>> out;
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::uint32_t size = b[at + 4] | b[at + 5] << 8 | b[at + 6] << 16 | std::uint32_t(b[at + 7]) << 24;
        if (std::memcmp(&b[at], "data", 4) == 0) {
            for (std::size_t i = at + 8; i + 4 <= b.size() && i < at + 8 + size; i += 4)
                out.emplace_back(std::int16_t(b[i] | b[i + 1] << 8), std::int16_t(b[i + 2] | b[i + 3] << 8));
            break;
        }
        at += 8 + size + (size & 1);
    }
    return out;
}

}  // namespace running
