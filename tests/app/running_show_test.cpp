// Shows and automation as a user plays them in the running program: a show
// of two sessions started with Space in the Show Control view, and a session
// whose fader automation plays from "/p", both into the capture devices.
#include "tests/app/running_program.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "app/interface_kit.h"
#include "mixer/automation.h"
#include "mixer/mixer_params.h"
#include "platform/audio/audio_config.h"
#include "platform/dialogs/dialog_answers.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "session/sound_files.h"
#include "sync/control_track.h"
#include "sync/time_formats.h"
#include "views/multitrack.h"

namespace {

using namespace running;
using Frames = std::vector<std::pair<std::int16_t, std::int16_t>>;
using Captured = std::vector<std::pair<std::int32_t, std::int32_t>>;

Frames pattern(std::size_t count, std::int32_t mul, std::int32_t mod) {
    Frames f(count);
    for (std::size_t i = 0; i < count; ++i)
        f[i] = {std::int16_t(std::int32_t(i) * mul % mod - mod / 2), std::int16_t(std::int32_t(i % 500) + 1)};
    return f;
}

// Where the capture's first sound is, and how many frames differ from what
// should have played from there (the rest silent).
struct Heard {
    std::size_t first = 0, wrong = 0, sounding = 0;
};
Heard compare(const Captured& got, const std::vector<std::pair<std::int32_t, std::int32_t>>& want) {
    Heard h;
    while (h.first < got.size() && got[h.first] == std::pair<std::int32_t, std::int32_t>{0, 0}) ++h.first;
    for (std::size_t i = h.first; i < got.size(); ++i) {
        const std::size_t k = i - h.first;
        const auto expected = k < want.size() ? want[k] : std::pair<std::int32_t, std::int32_t>{0, 0};
        if (got[i] != expected) ++h.wrong;
        if (k < want.size()) ++h.sounding;
    }
    return h;
}

std::vector<std::pair<std::int32_t, std::int32_t>> widened(const Frames& f) {
    return {f.begin(), f.end()};
}

class RunningShow : public RunningProgram {
protected:
    void SetUp() override {
        RunningProgram::SetUp();
        before_ = plat::audioConfiguration();
        fs::create_directories(folder / "capture");
        ASSERT_TRUE(plat::setAudioConfiguration("capture:" + (folder / "capture").string()));
        own_ = std::make_unique<OwnProgramFolder>(folder / "program");
    }
    void TearDown() override {
        RunningProgram::TearDown();
        own_.reset();
        plat::setAudioConfiguration(before_);
    }
    // The program's first output pair is the capture's first file.
    void captureFirstPair() {
        prefs.waveOutIds[0] = 0;
        std::snprintf(prefs.waveOutNames[0], sizeof prefs.waveOutNames[0], "Capture Out 01");
        plat::queueMessageBoxButton(kAnswerOk);
        WritePreferencesFile(1);
    }
    void writeSession(const fs::path& session, const fs::path& wave) {
        ASSERT_EQ(CloseSession(0, 0, 0), 0);
        ASSERT_EQ(AddSoundFileToTrack(programPath(wave).c_str(), 0, 0), 0);
        ASSERT_EQ(WriteSessionFile(programPath(session).c_str(), 1, 0, -1, -1), 0);
    }
    static void showEntry(std::int32_t i, const fs::path& session, std::int32_t mode) {
        ASSERT_EQ(GrowShowCtrlTable(std::uint32_t(i + 2)), 0);
        ShowCtrlEntry& e = showCtrlTable[i];
        std::memset(&e, 0xFF, sizeof e);
        e.kind = kShowCtrlEntryKind;
        std::memset(e.sessionPath, 0, sizeof e.sessionPath);
        std::memset(e.name, 0, sizeof e.name);
        std::snprintf(e.sessionPath, sizeof e.sessionPath, "%s", programPath(session).c_str());
        std::snprintf(e.name, sizeof e.name, "Cue %d", i + 1);
        e.continueMode = mode;
        e.triggerNote = -1;
        e.noteOff = 0;
        showCtrlCount = i + 1;
    }
    // "Two Cues.shw": One.edl of A.wav ("Yes"), then Two.edl of B.wav ("No"),
    // written by a program run that is shut down again.
    void writeTwoCueShow() {
        start();
        ownUndoFolder();
        SetSyncMode(kSyncOff);
        captureFirstPair();
        writeSession(folder / "One.edl", folder / "A.wav");
        writeSession(folder / "Two.edl", folder / "B.wav");
        ASSERT_EQ(CloseSession(0, 0, 0), 0);
        showEntry(0, folder / "One.edl", kShowYes);
        showEntry(1, folder / "Two.edl", kShowNo);
        ASSERT_EQ(WriteShowCtrlFile(programPath(folder / "Two Cues.shw").c_str(), 0, -1, -1), 0);
        ShutdownApplication();
        plat::pumpUntilIdle();
        plat::takeDialogRequests();
    }
    std::string before_;
    std::unique_ptr<OwnProgramFolder> own_;
};

// Entry 1 ("Yes") plays One.edl to its end, then entry 2 plays Two.edl and
// the show stops ("No"). The first play's capture is moved aside while it
// plays, so the second opens a file of its own.
TEST_F(RunningShow, SpaceInTheShowControlViewPlaysTheSecondSessionAfterTheFirst) {
    const Frames a = pattern(17640, 7, 3001), b = pattern(13230, 13, 2001);
    writeFrames(folder / "A.wav", a);
    writeFrames(folder / "B.wav", b);
    ASSERT_NO_FATAL_FAILURE(writeTwoCueShow());

    static fs::path dir;
    static std::string played;
    static std::int32_t runningAfter;
    dir = folder;
    played.clear();
    runningAfter = -1;
    runProgram({}, [] {
        plat::queueDialogPath(programPath(dir / "Two Cues.shw"));
        ASSERT_EQ(ReadShowCtrlFile(nullptr), 0);
        plat::showWindow(showCtrlView.hwnd, plat::kShowNormal);
        FocusView(showCtrlView.hwnd);
        plat::setFocus(showCtrlView.listHwnd);
        SelectShowCtrlLine(0);
        plat::testing::pressKey(plat::kVkSpace);
        // What plays, in order: 1 for One.edl, 2 for Two.edl, a dot for idle.
        const std::uint32_t begin = plat::tickCount();
        while (plat::tickCount() - begin < 20000) {
            plat::testing::pumpUntilIdle();
            const bool playing = engineState.load() == kEngineMtPlay;
            const char mark = !playing ? '.' : std::strstr(sessionPath, "One.edl") ? '1' : std::strstr(sessionPath, "Two.edl") ? '2' : '?';
            if (played.empty() || played.back() != mark) {
                played += mark;
                if (mark == '1') fs::rename(dir / "capture" / "out_01.wav", dir / "capture" / "first.wav");
            }
            if (played.size() > 1 && played.back() == '.' && played.find('2') != std::string::npos) break;
            plat::sleepMs(2);
        }
        for (std::int32_t i = 0; i < 20; ++i) {
            plat::testing::pumpUntilIdle();
            plat::sleepMs(5);
        }
        runningAfter = showRunning;
    });
    // Space may start the first play before the first look, and the idle
    // moment between the two may be too short to be seen.
    const std::string order = played.substr(std::min(played.find_first_not_of('.'), played.size()));
    EXPECT_TRUE(order == "1.2." || order == "12.") << played;
    EXPECT_EQ(runningAfter, 0);
    const Heard first = compare(framesOfCapture(folder / "capture" / "first.wav"), widened(a));
    const Heard second = compare(framesOfCapture(folder / "capture" / "out_01.wav"), widened(b));
    EXPECT_EQ(first.sounding, a.size());
    EXPECT_EQ(first.wrong, 0u);
    EXPECT_EQ(second.sounding, b.size());
    EXPECT_EQ(second.wrong, 0u);
}

// A show whose first play never starts (no output device for it, or the
// PreLoad prompt cancelled) is over: the lamp goes out, and a play of the
// same session started by hand later ends without loading the next cue.
TEST_F(RunningShow, AShowWhosePlayDidNotStartIsOverAndAHandPlayDoesNotGoOn) {
    writeFrames(folder / "A.wav", pattern(8820, 7, 3001));
    writeFrames(folder / "B.wav", pattern(8820, 13, 2001));
    ASSERT_NO_FATAL_FAILURE(writeTwoCueShow());

    struct Case {
        const char* what;
        bool withOutput;
        std::uint32_t key;
        std::int32_t answer;
    };
    static const Case cases[] = {
        {"no output device", false, plat::kVkSpace, kAnswerOk},
        {"PreLoad prompt cancelled", true, plat::kVkReturn, kAnswerCancel},
    };
    static fs::path dir;
    static const Case* now;
    static std::int32_t runningAfterRefusal, runningAfterHandPlay;
    static std::string sessionAfterHandPlay;
    dir = folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        now = &c;
        runningAfterRefusal = runningAfterHandPlay = -1;
        sessionAfterHandPlay.clear();
        runProgram({}, [] {
            const auto idleFor = [](std::uint32_t ms) {
                const std::uint32_t begin = plat::tickCount();
                while (plat::tickCount() - begin < ms) {
                    plat::testing::pumpUntilIdle();
                    plat::sleepMs(5);
                }
            };
            plat::queueDialogPath(programPath(dir / "Two Cues.shw"));
            ASSERT_EQ(ReadShowCtrlFile(nullptr), 0);
            const std::int32_t device = prefs.waveOutIds[0];
            if (!now->withOutput) prefs.waveOutIds[0] = -1;
            plat::showWindow(showCtrlView.hwnd, plat::kShowNormal);
            FocusView(showCtrlView.hwnd);
            plat::setFocus(showCtrlView.listHwnd);
            SelectShowCtrlLine(0);
            plat::queueMessageBoxButton(now->answer);
            plat::testing::pressKey(now->key);
            idleFor(300);
            runningAfterRefusal = showRunning;
            prefs.waveOutIds[0] = device;
            PlayMultiTrackButton();
            const std::uint32_t begin = plat::tickCount();
            while (engineState.load() != kEngineIdle && plat::tickCount() - begin < 10000) idleFor(5);
            idleFor(300);
            runningAfterHandPlay = showRunning;
            sessionAfterHandPlay = sessionPath;
        });
        EXPECT_EQ(runningAfterRefusal, 0);
        EXPECT_EQ(runningAfterHandPlay, 0);
        EXPECT_NE(sessionAfterHandPlay.find("One.edl"), std::string::npos) << sessionAfterHandPlay;
        plat::takeDialogRequests();
    }
}

// A fader move that jumps to silence at 10000 and back to unity at 20000
// plays on exactly those samples from the command line's "/p".
TEST_F(RunningShow, ASessionsFaderAutomationPlaysOnItsSamplesFromThePlayOption) {
    const Frames a = pattern(30000, 5, 4001);
    writeFrames(folder / "A.wav", a);
    start();
    ownUndoFolder();
    SetSyncMode(kSyncOff);
    captureFirstPair();
    ASSERT_EQ(AddSoundFileToTrack(programPath(folder / "A.wav").c_str(), 0, 0), 0);
    const std::int32_t unity = mixerStaticParams[0][106];
    ASSERT_EQ(AppendAutomationEntry(0, 0, 10000, 0, 106, 0, 0, 400, 1), 0);
    ASSERT_EQ(AppendAutomationEntry(0, 0, 20000, 0, 106, unity, 0, 400, 1), 0);
    SortAutomationList(0, 0);
    automationMode = 1;
    const fs::path session = folder / "Moves.edl";
    saveSessionAndShutDown(session);

    static std::int32_t played;
    played = 0;
    runProgram({session.string(), "/p"}, [] {
        const std::uint32_t begin = plat::tickCount();
        while (engineState.load() == kEngineIdle && plat::tickCount() - begin < 10000) {
            plat::testing::pumpUntilIdle();
            plat::sleepMs(5);
        }
        played = engineState.load();
        while (engineState.load() != kEngineIdle && plat::tickCount() - begin < 20000) {
            plat::testing::pumpUntilIdle();
            plat::sleepMs(5);
        }
    });
    ASSERT_EQ(played, kEngineMtPlay);
    auto want = widened(a);
    for (std::size_t i = 10000; i < 20000; ++i) want[i] = {0, 0};
    const Captured got = framesOfCapture(folder / "capture" / "out_01.wav");
    const Heard heard = compare(got, want);
    EXPECT_EQ(heard.sounding, a.size());
    EXPECT_EQ(heard.wrong, 0u);
}

}  // namespace
