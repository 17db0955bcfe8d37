// The console link against a fake console in this process: linking by the
// probes, the block's checks, priorities and menus, refused starts, play
// streamed through the block's rings with the taps, the console's commands,
// and the mix data going out and coming back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <set>

#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "app/worker_threads.h"
#include "engine/console_link.h"
#include "engine/recording.h"
#include "engine/wave_driver_model.h"
#include "platform/base/thread.h"
#include "platform/ui/menu.h"
#include "session/session_tables.h"
#include "app/preferences.h"
#include "tests/support/sound_file_bytes.h"
#include "platform/fs/paths.h"
#include "platform/fs/file.h"
#include "session/sound_files.h"
#include "views/soundfile.h"
#include "engine_play_fixture.h"
#include "fake_console.h"

namespace {

// Exercises the console link through a FakeConsole that shares its block with the test and records
// the commands it is sent. LinkToQdv probes that console and maps the block; from then until
// UnlinkFromQdv, starts, menu items and thread priorities follow the link. The streaming tests act
// as the console's audio engine: they run some mix cycles, copy what lies ahead of the read offset
// out of the rings, then publish a new read offset to make room. A FakeConsole lives inside the
// test body, so a test that links to several unlinks from one before it creates the next.
bool Logged(const char* text) {
    for (const auto& line : engineMessageLog)
        if (std::string(line) == text) return true;
    return false;
}

std::uint32_t MenuState(std::uint32_t id) { return plat::getMenuState(mainMenu, id, plat::kMenuByCommand); }

// The six engine threads the link raises, standing in for the real ones.
class StandInThreads {
public:
    // The threads do nothing but wait on one event; what matters is that their handles sit in
    // workerThreads, where the link finds them to change their priorities. An object of this class
    // therefore has to exist before LinkToQdv is called.
    StandInThreads() {
        stop_ = plat::createEvent(true, false);
        for (const WorkerThreadId id : kIds) {
            const plat::ThreadH h = plat::createThread([this] { return plat::waitForObject(stop_, plat::kInfinite); }, false);
            workerThreads[id].handle = h;
        }
    }
    ~StandInThreads() {
        // One signal has to release all six waits, so the event is made to stay set, and it is
        // closed only after the threads have been waited for.
        plat::setEvent(stop_);
        for (const WorkerThreadId id : kIds) {
            // The handle is swapped out of the shared table before it is closed, so nobody can
            // pick up a closed one there.
            const plat::ThreadH h = workerThreads[id].handle.exchange(0);
            plat::waitForObject(h, 5000);
            plat::closeHandle(h);
        }
        plat::closeHandle(stop_);
    }
    static std::vector<int> Priorities() {
        std::vector<int> levels;
        for (const WorkerThreadId id : kIds) levels.push_back(plat::getThreadPriority(workerThreads[id].handle));
        return levels;
    }
    static constexpr WorkerThreadId kIds[6] = {kWaveDoneThread,    kAsioBufferThread, kTransportClockThread,
                                               kSyncTriggerThread, kMtcOutThread,     kMixThread};

private:
    plat::EventH stop_ = 0;
};

// The link touches the main window, the menu and the process priority, so each test gets real
// ones: the window's handle is written into the block, and the menu items are read back by their
// ids.
class ConsoleLink : public EnginePlay {
protected:
    void SetUp() override {
        EnginePlay::SetUp();
        qdvExecuteMessage = plat::registerWindowMessage(kQdvMessageName);
        mainMenu = LoadMainMenu();
        plat::WindowClass wc;
        wc.className = "ZV_LINK_TEST_MAIN";
        wc.proc = plat::defWindowProc;
        plat::registerClass(wc);
        mainHwnd = plat::createWindow(0, wc.className, "", plat::kStylePopup, 0, 0, 50, 50, plat::kNoHandle, 0,
                                      plat::kNoHandle, nullptr);
        prefs.priorityClass = plat::kNormalPriorityClass;
        qdvTapPoint = 0;
        engineMessageCount = 0;
        // Logged searches the whole log, so a line from an earlier test would count as a hit.
        for (auto& line : engineMessageLog) line[0] = '\0';
    }
    void TearDown() override {
        // Runs before the window and the menu go away, and after the test's own FakeConsole has
        // been destroyed, since that is a local of the test body.
        UnlinkFromQdv(0);
        EnginePlay::TearDown();
        plat::destroyWindow(mainHwnd);
        mainHwnd = 0;
        plat::unregisterClass("ZV_LINK_TEST_MAIN", plat::kNoHandle);
        plat::destroyMenu(mainMenu);
        mainMenu = 0;
        qdvExecuteMessage = 0;
        // Linking raises the priority class of the whole process, so it is set back for whatever
        // runs next.
        plat::setPriorityClass(plat::kCurrentProcess, plat::kNormalPriorityClass);
    }
};

TEST_F(ConsoleLink, LinksWhenEitherProbeIsAnsweredAndUnlinksTellingTheConsole) {
    StandInThreads threads;
    {
        FakeConsole console;
        LinkToQdv();
        ASSERT_EQ(qdvLinkActive.load(), 1);
        // Both probes are command 100, told apart by their arguments 40 and 80, and command 122
        // comes after them.
        EXPECT_EQ((std::vector<std::int32_t>{100, 100, 122}), console.CommandNumbers());
        EXPECT_EQ(console.Commands()[0].argument, 40);
        EXPECT_EQ(console.Commands()[1].argument, 80);
        EXPECT_EQ(console.Word(console.Block().mainWindow), static_cast<std::int32_t>(mainHwnd)) << "at 288";
        EXPECT_NE(MenuState(40350) & plat::kMenuChecked, 0u);
        EXPECT_EQ(MenuState(40357) & plat::kMenuGrayed, 0u);
        EXPECT_EQ(MenuState(40352) & plat::kMenuGrayed, 0u);
        EXPECT_EQ(MenuState(40353) & plat::kMenuGrayed, 0u);
        EXPECT_EQ(MenuState(40358) & plat::kMenuGrayed, 0u);
        EXPECT_NE(MenuState(40344) & plat::kMenuGrayed, 0u);
        EXPECT_EQ(StandInThreads::Priorities(), std::vector<int>(6, plat::kThreadPriorityHighest));
        EXPECT_EQ(plat::getPriorityClass(plat::kCurrentProcess), plat::kHighPriorityClass) << "the class from 122";

        // Cleared so that the next list shows the unlinking alone, which is the single command
        // 102.
        console.ClearCommands();
        UnlinkFromQdv(1);
        EXPECT_EQ(console.CommandNumbers(), std::vector<std::int32_t>{102});
        EXPECT_EQ(qdvLinkActive.load(), 0);
        EXPECT_EQ(qdvShared.load(), nullptr);
        EXPECT_EQ(MenuState(40350) & plat::kMenuChecked, 0u);
        EXPECT_NE(MenuState(40357) & plat::kMenuGrayed, 0u);
        EXPECT_NE(MenuState(40352) & plat::kMenuGrayed, 0u);
        EXPECT_EQ(StandInThreads::Priorities(), std::vector<int>(6, plat::kThreadPriorityTimeCritical));
        EXPECT_EQ(plat::getPriorityClass(plat::kCurrentProcess), plat::kNormalPriorityClass);
    }
    // Refusals: neither probe answered, a block too small for its fields, no console at all.
    struct Case {
        const char* name;
        std::int32_t probe80;
        std::uint32_t bytes;
        bool console;
    };
    // Each case spoils one thing: -1 leaves the second probe unanswered, 3392 bytes is too short
    // for the fixed fields, and in the last case no console is created.
    const Case cases[] = {{"no probe answered", -1, FakeConsole::kBytes, true},
                          {"block smaller than its fixed fields", 1, 3392, true},
                          {"no console", 1, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<FakeConsole> console;
        if (c.console) {
            console = std::make_unique<FakeConsole>(c.bytes);
            console->answerProbe80 = c.probe80;
        }
        LinkToQdv();
        EXPECT_EQ(qdvLinkActive.load(), 0);
        EXPECT_EQ(qdvShared.load(), nullptr) << "nothing mapped";
        EXPECT_EQ(MenuState(40350) & plat::kMenuChecked, 0u);
        EXPECT_EQ(engineMessageCount, 0) << "no box";
    }
}

TEST_F(ConsoleLink, StartsAreRefusedWhileTheConsoleIsNotLiveOrRunsAnotherRate) {
    struct Case {
        const char* name;
        std::int32_t live, rate;
        const char* text;
    };
    // The link itself succeeds in both cases and the refusal comes at the start. The first case
    // keeps the rate at 48000, so only the live flag can be the cause.
    const Case cases[] = {{"not live", 0, 48000, "QDV Link Is Active But The QDV Engine Is Not Live!"},
                          {"other rate", 1, 44100, "QDV Link Is Active And The Zun And QDV SampleRate Do Not Match!"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeConsole console;
        console.engineLive = c.live;
        console.rate = c.rate;
        LinkToQdv();
        ASSERT_EQ(qdvLinkActive.load(), 1);
        FillTrack(0, Pattern);
        EXPECT_EQ(StartMultiTrackPlay(kEngineMtPlay), 1);
        EXPECT_TRUE(Logged(c.text));
        EXPECT_EQ(engineState.load(), kEngineIdle);
        EXPECT_EQ(engineRunning.load(), 0);
        EXPECT_EQ(StartLiveInput(), 1) << "live input does not start while linked";
        UnlinkFromQdv(0);
    }
}

TEST_F(ConsoleLink, PlayStreamsEachPairsSumAndTheTapsThroughTheBlock) {
    for (std::int32_t tap = 0; tap < 3; ++tap) {
        SCOPED_TRACE(tap);
        FakeConsole console;
        LinkToQdv();
        ASSERT_EQ(qdvLinkActive.load(), 1);
        SetQdvInputTapPoint(tap);
        mixerStaticParams[0][106] = 300;  // track 1's fader below unity: the taps differ
        FillTrack(0, Pattern);
        FillTrack(1, [](std::uint32_t i) { return StereoFrame{static_cast<std::int32_t>(i * 997u % 2000000u), -static_cast<std::int32_t>(i * 31u % 1000000u)}; });
        console.ClearCommands();
        ASSERT_EQ(StartMultiTrackPlay(kEngineMtPlay), 0);
        EXPECT_EQ((std::vector<std::int32_t>{116, 118, 124, 236}), console.CommandNumbers());
        EXPECT_EQ(qdvLinkLatency, 256);
        EXPECT_EQ(OpenWaveDeviceCount(), 0) << "the console is the device";
        EXPECT_EQ(engineRunning.load(), 1);
        EXPECT_EQ(console.Word(console.Block().playStreamActive), 1);
        EXPECT_EQ(console.Word(console.Block().playSlots[0]), 0);
        EXPECT_EQ(console.Word(console.Block().playSlots[1]), 1);
        EXPECT_EQ(console.Word(console.Block().playSlots[2]), -1);
        EXPECT_EQ(mixFrames, kQdvLinkBufferFrames);
        EXPECT_EQ(preloadCount, kQdvLinkBufferCount);

        QdvLinkBlock& b = console.Block();
        const std::uint32_t ring = FakeConsole::kPlayRingBytes;
        std::vector<StereoFrame> pair[2], taps[2];
        std::uint32_t read = 0;
        // Copies one mix buffer from the ring that begins at the given place. It does not wrap
        // inside the buffer, so the read offset must move in whole buffers and the ring must hold
        // a whole number of them.
        auto consume = [&](std::vector<StereoFrame>& to, std::uint32_t at) {
            const auto* f = reinterpret_cast<const StereoFrame*>(console.At(at + read));
            to.insert(to.end(), f, f + mixFrames);
        };
        for (std::int32_t cycle = 0; cycle < 10; ++cycle) {
            const std::uint32_t before = static_cast<std::uint32_t>(console.Word(b.playWriteOffset));
            // Four rounds for each buffer taken are more than the mixer can use, which shows that
            // it stops once the play-ahead is full instead of overrunning the console.
            for (std::int32_t i = 0; i < 4; ++i) RunPlayMixCycles();
            const std::uint32_t write = static_cast<std::uint32_t>(console.Word(b.playWriteOffset));
            // Adding the ring size before the subtraction keeps the unsigned result right after
            // the write offset has wrapped. With a ring of, say, 8192, write 1024 and read 7168
            // give (1024 + 8192 - 7168) % 8192 = 2048.
            const std::uint32_t fill = (write + ring - read) % ring;
            ASSERT_LE(fill, playAheadBytes) << cycle;
            // The first round fills an empty ring and may advance by several buffers; after that,
            // one buffer read frees room for exactly one.
            if (cycle > 0) {
                ASSERT_EQ((write + ring - before) % ring, mixBytes) << "one buffer per buffer read";
            }
            for (std::int32_t d = 0; d < 2; ++d) consume(pair[d], FakeConsole::kRingsAt + d * ring);
            for (std::int32_t s = 0; s < 2; ++s) consume(taps[s], FakeConsole::kTapRingsAt + s * ring);
            read = (read + mixBytes) % ring;
            // Moving the read offset is how the console reports progress, so it comes after the
            // data has been copied; the mixer takes the space behind it as free.
            console.SetWord(b.playReadOffset, static_cast<std::int32_t>(read));
            ASSERT_EQ(engineStopReason.load(), 0);
        }
        std::uint32_t wrong = 0;
        const std::uint32_t g = GainTable[300];
        for (std::uint32_t i = 0; i < kSessionFrames; ++i) {
            const StereoFrame x = rings[0][i], y = rings[1][i];
            const StereoFrame faded{Q20(x.left, g), Q20(x.right, g)};
            // Adds through unsigned values so that an overflow wraps instead of being undefined.
            const auto sum = [](std::int32_t a, std::int32_t c) {
                return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(c));
            };
            wrong += pair[0][i].left != faded.left || pair[0][i].right != faded.right;
            // The second pair is expected to carry track 1 at full level, without the fader gain
            // that the first pair shows.
            wrong += pair[1][i].left != sum(y.left, x.left) || pair[1][i].right != sum(y.right, x.right);
            // Only tap 2 sits after the fader; taps 0 and 1 give the track as it was filled.
            const StereoFrame tapped = tap == 2 ? faded : x;
            wrong += taps[0][i].left != tapped.left || taps[0][i].right != tapped.right;
            wrong += taps[1][i].left != y.left || taps[1][i].right != y.right;
        }
        EXPECT_EQ(wrong, 0u);

        console.ClearCommands();
        RequestEngineStop();
        EXPECT_EQ(engineState.load(), kEngineIdle);
        EXPECT_EQ((std::vector<std::int32_t>{104, 238}), console.CommandNumbers());
        EXPECT_EQ(console.Word(b.playStreamActive), 0);
        EXPECT_EQ(console.Word(b.playSlots[0]), -1);
        UnlinkFromQdv(0);
    }
}

// SoundFile play while linked: the console plays the chosen pair, even one
// without a device of ours, taking the file's frames unconverted from that
// pair's ring 1024 frames at a time, and the play ends once the console has
// taken the last of them.
TEST_F(ConsoleLink, SoundFilePlayStreamsTheFileThroughTheChosenPairsRing) {
    FakeConsole console;
    console.rate = 44100;
    LinkToQdv();
    ASSERT_EQ(qdvLinkActive.load(), 1);
    constexpr std::uint32_t kFileFrames = 5000;
    // Samples run from -15000 to 14999, and the two sides start 3001 apart, so swapped channels
    // show up as wrong frames: frame 0 is -15000 on the left and -11999 on the right.
    const auto value = [](std::uint32_t f, int side) { return std::int32_t((f * 7 + std::uint32_t(side) * 3001) % 30000) - 15000; };
    std::vector<std::uint8_t> data;
    for (std::uint32_t f = 0; f < kFileFrames; ++f)
        for (int side = 0; side < 2; ++side) zvtest::putLittle(data, std::uint32_t(value(f, side)), 2);
    const std::filesystem::path file = std::filesystem::temp_directory_path() / ("zv_link_sf_" + std::to_string(getpid()) + ".wav");
    zvtest::writeSoundFile(file.string(), false, 44100, 16, 2, data);
    const std::string path = plat::programPathFromHostPath(file.string());
    sfView = SoundFileViewState{};
    std::snprintf(sfView.path, sizeof sfView.path, "%s", path.c_str());
    sfView.info.handle = plat::createFile(path, plat::kGenericRead, plat::kShareRead, plat::kOpenExisting, 0);
    ASSERT_NE(sfView.info.handle, plat::kInvalidFile);
    ReadSoundFileHeader(&sfView.info);
    sfView.fileRate = sfView.info.sampleRate;
    sfView.fileBits = sfView.info.bits;
    constexpr std::int32_t kPair = 3;
    sfView.outputDevice = kPair;
    prefs.waveOutIds[kPair] = -1;

    console.ClearCommands();
    ASSERT_EQ(StartSoundFilePlay(kEngineSfPlay), 0);
    EXPECT_EQ((std::vector<std::int32_t>{116, 118, 124, 236}), console.CommandNumbers());
    QdvLinkBlock& b = console.Block();
    for (std::int32_t slot = 0; slot < 12; ++slot)
        EXPECT_EQ(console.Word(b.playSlots[slot]), slot == kPair ? kPair : -1) << slot;
    EXPECT_EQ(mixFrames, kQdvLinkBufferFrames);
    std::vector<StereoFrame> played;
    const std::uint32_t ring = FakeConsole::kPlayRingBytes;
    std::uint32_t read = 0;
    // Ends when the play reports a stop reason; the limit of 40 keeps a play that never ends from
    // hanging the test.
    for (std::int32_t cycle = 0; cycle < 40 && engineStopReason.load() == 0; ++cycle) {
        ReadAheadSoundFilePlay();
        for (std::int32_t i = 0; i < 4; ++i) RunSfPlayMixCycle();
        const auto write = static_cast<std::uint32_t>(console.Word(b.playWriteOffset));
        ASSERT_LE((write + ring - read) % ring, playAheadBytes) << cycle;
        // Takes whatever the mixer has written, 8 bytes or one stereo frame at a time. Equal
        // offsets mean an empty ring, so a pass without new data adds nothing.
        for (; read != write; read = (read + 8) % ring)
            played.push_back(*reinterpret_cast<const StereoFrame*>(console.At(FakeConsole::kRingsAt + kPair * ring + read)));
        console.SetWord(b.playReadOffset, static_cast<std::int32_t>(read));
    }
    EXPECT_EQ(engineStopReason.load(), kStopEndReached);
    ASSERT_GE(played.size(), kFileFrames);
    EXPECT_EQ(played.size() % kQdvLinkBufferFrames, 0u);
    std::uint32_t wrong = 0;
    for (std::uint32_t f = 0; f < played.size(); ++f) {
        // 16-bit values appear scaled by 256. Whole buffers are played, so the 5000 file frames
        // need at least five of 1024, and what lies past the end must be silent: frames 5000 to
        // 5119 in the fifth.
        const std::int32_t left = f < kFileFrames ? value(f, 0) * 256 : 0, right = f < kFileFrames ? value(f, 1) * 256 : 0;
        wrong += played[f].left != left || played[f].right != right;
    }
    EXPECT_EQ(wrong, 0u);
    RequestEngineStop();
    EXPECT_EQ(engineState.load(), kEngineIdle);
    plat::closeHandle(sfView.info.handle);
    sfView = SoundFileViewState{};
    std::filesystem::remove(file);
}

TEST_F(ConsoleLink, TheConsolesCommandsActOnlyWhileLinked) {
    FakeConsole console;
    std::snprintf(channelLabels[3], 24, "%s", "Kick");
    std::snprintf(channelLabels[54 + 2], 24, "%s", "Main L");
    QdvLinkBlock& b = console.Block();
    HandleQdvCommand(200, 0);
    EXPECT_EQ(console.Word(b.reply), 0) << "not linked: nothing";
    LinkToQdv();
    ASSERT_EQ(qdvLinkActive.load(), 1);
    struct Case {
        std::int32_t command, argument;
        std::int32_t reply;
        const char* name;
    };
    // A reply of -1 or a null name means that field is not checked. Inputs end at 47 and outputs
    // at 11, so 204 with 48 and 206 with 12 are one past the end; they must give an empty name and
    // not the label of a neighbouring channel.
    const Case cases[] = {{200, 0, 48, nullptr},    {202, 0, 12, nullptr},     {204, 3, -1, "Kick"},
                          {206, 2, -1, "Main L"},   {204, 48, -1, ""},         {204, -1, -1, ""},
                          {206, 12, -1, ""},        {206, -5, -1, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command * 1000 + c.argument);
        console.SetWord(b.reply, -1);
        // Filled with a visible letter so that a name the command never wrote cannot pass; the
        // check on byte 255 then shows the end was written too.
        std::memset(b.nameText, 'x', sizeof b.nameText);
        HandleQdvCommand(static_cast<plat::WParam>(c.command), c.argument);
        if (c.reply != -1) {
            EXPECT_EQ(console.Word(b.reply), c.reply);
        }
        if (c.name != nullptr) {
            EXPECT_STREQ(b.nameText, c.name);
            EXPECT_EQ(b.nameText[255], '\0');
        }
    }

    // 230 plays as the play button does, 210 stops as the stop button does.
    FillTrack(0, Pattern);
    HandleQdvCommand(230, 0);
    EXPECT_EQ(engineState.load(), kEngineMtPlay);
    HandleQdvCommand(210, 0);
    EXPECT_EQ(engineState.load(), kEngineIdle);

    console.ClearCommands();
    HandleQdvCommand(102, 0);
    EXPECT_EQ(qdvLinkActive.load(), 0);
    EXPECT_EQ(qdvShared.load(), nullptr);
    EXPECT_TRUE(console.CommandNumbers().empty()) << "dropped without telling the console";
}

std::vector<std::pair<std::int32_t, std::int32_t>> UsedList(FakeConsole& console) {
    std::vector<std::pair<std::int32_t, std::int32_t>> list;
    const auto* w = reinterpret_cast<const std::int32_t*>(console.At(FakeConsole::kUsedAt));
    // Reads pairs up to the one holding -1 twice. The bound is 48 + 6 + 12 = 66 channels plus that
    // end mark, so a list without one cannot run on.
    for (std::int32_t i = 0; i < 67 && !(w[2 * i] == -1 && w[2 * i + 1] == -1); ++i) list.emplace_back(w[2 * i], w[2 * i + 1]);
    return list;
}

TEST_F(ConsoleLink, ExportListsTheSelectedChannelsInUseWithTheMix) {
    FakeConsole console;
    // The tables hold offsets from the start of the block, not pointers. They must be set before
    // the export, which copies the values, labels, order and used list to wherever they say.
    console.Table(1)[0] = static_cast<std::int32_t>(FakeConsole::kValuesAt);
    console.Table(1)[2] = static_cast<std::int32_t>(FakeConsole::kLabelsAt);
    console.Table(1)[4] = static_cast<std::int32_t>(FakeConsole::kOrderAt);
    console.Table(3)[0] = static_cast<std::int32_t>(FakeConsole::kUsedAt);
    LinkToQdv();
    ASSERT_EQ(qdvLinkActive.load(), 1);
    std::snprintf(channelLabels[1], 24, "%s", "Snare");
    mixerStaticParams[1][106] = 250;
    console.ClearCommands();
    ExportMixDataToQdv();
    EXPECT_EQ(console.CommandNumbers(), std::vector<std::int32_t>{130});
    // The layout sent along: 31680 bytes for 66 channels is 480 each, and 72 labels of 24 bytes
    // make the 1728 compared below.
    EXPECT_EQ((std::vector<std::int32_t>(console.exportWords, console.exportWords + 6)),
              (std::vector<std::int32_t>{31680, 48, 6, 12, 72, 24}));
    EXPECT_EQ(std::memcmp(console.At(FakeConsole::kValuesAt), mixerStaticParams, 31680), 0);
    EXPECT_EQ(std::memcmp(console.At(FakeConsole::kLabelsAt), channelLabels, 1728), 0);
    EXPECT_EQ(std::memcmp(console.At(FakeConsole::kOrderAt), mixerChannelOrder, 264), 0);
    // In use: inputs 1 and 2 (entries), return 1 (assigned), outputs 1 and 2 (fed).
    EXPECT_EQ(UsedList(console), (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 0}, {0, 1}, {0, 48}, {0, 54}, {0, 55}}));

    // Three selected, two of them in use.
    for (std::int32_t c : {1, 7, 55}) mixerSelection[c] = 1;
    ExportMixDataToQdv();
    EXPECT_EQ(UsedList(console), (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 1}, {0, 55}}));
    ClearMixerChannelSelection();

    // Nothing while the engine runs.
    console.ClearCommands();
    engineRunning = 1;
    ExportMixDataToQdv();
    engineRunning = 0;
    EXPECT_TRUE(console.CommandNumbers().empty());
}

TEST_F(ConsoleLink, ImportTakesASixtyFourInputConsolesInputsWithinOurOwn) {
    FakeConsole console;
    console.Table(1)[0] = static_cast<std::int32_t>(FakeConsole::kValuesAt);
    console.Table(1)[2] = static_cast<std::int32_t>(FakeConsole::kLabelsAt);
    console.Table(1)[4] = static_cast<std::int32_t>(FakeConsole::kOrderAt);
    console.Table(3)[0] = static_cast<std::int32_t>(FakeConsole::kUsedAt);
    QdvLinkBlock& b = console.Block();
    const std::int32_t counts[5] = {64, 6, 12, 72, 24};
    for (std::int32_t i = 0; i < 5; ++i) b.words[i] = counts[i];
    // Console order: outputs first, then inputs backwards, then the returns.
    auto* order = reinterpret_cast<std::int32_t*>(console.At(FakeConsole::kOrderAt));
    std::int32_t n = 0;
    // The console numbers its inputs 0 to 63, its returns 64 to 69 and its outputs 70 to 81. Ours
    // are 0 to 47, 48 to 53 and 54 to 65, so output 70 becomes 54, return 64 becomes 48, and
    // inputs 48 to 63 have no place.
    for (std::int32_t o = 0; o < 12; ++o) order[n++] = 70 + o;
    for (std::int32_t in = 63; in >= 0; --in) order[n++] = in;
    for (std::int32_t r = 0; r < 6; ++r) order[n++] = 64 + r;
    // Used list: inputs 2, 5, 50 (beyond ours), 9.
    auto* used = reinterpret_cast<std::int32_t*>(console.At(FakeConsole::kUsedAt));
    const std::int32_t listed[] = {2, 5, 50, 9};
    for (std::int32_t i = 0; i < 4; ++i) used[2 * i] = 0, used[2 * i + 1] = listed[i];
    used[8] = used[9] = -1;
    auto word = [&](std::int32_t input, std::int32_t w) -> std::int32_t& {
        return reinterpret_cast<std::int32_t*>(console.At(FakeConsole::kValuesAt + input * kQdvInputRecordBytes))[w];
    };
    // Several words sit elsewhere in our record: 43 goes to 42, 44 to 43, 34 to 109 and 127 to
    // 106. Input 50 gets the same values although it lies beyond our 48.
    for (std::int32_t input : {2, 5, 9, 50}) {
        word(input, 0) = 3;    // source: ours stays
        word(input, 2) = 1;    // phase: ours stays
        word(input, 30) = 7;   // gate attack
        word(input, 34) = 1;   // gate reverse
        word(input, 43) = 0;   // FX pre: 0 counts as 1
        word(input, 44) = 0;   // FX post: 0 counts as 1
        word(input, 76) = 1;   // out assign 2: ours stays
        word(input, 123) = 1;  // solo: ours stays
        word(input, 127) = 200;  // the fader
        word(input, 105) = 5;  // not mapped
    }
    std::snprintf(reinterpret_cast<char*>(console.At(FakeConsole::kLabelsAt + 5 * 24)), 24, "%s", "Console Five");
    // Fills all 24 bytes, so the copy must give up the last letter to end the text: 23 remain.
    std::memset(console.At(FakeConsole::kLabelsAt + 9 * 24), 'z', 24);  // unterminated
    LinkToQdv();
    ASSERT_EQ(qdvLinkActive.load(), 1);
    const std::int32_t sourceBefore = mixerParams[2][0];
    ImportQdvInputChannelMix();

    // Track order: the outputs, our 48 inputs backwards, the returns: every channel once.
    std::vector<std::int32_t> expect;
    for (std::int32_t o = 0; o < 12; ++o) expect.push_back(54 + o);
    for (std::int32_t in = 47; in >= 0; --in) expect.push_back(in);
    for (std::int32_t r = 0; r < 6; ++r) expect.push_back(48 + r);
    EXPECT_EQ(std::vector<std::int32_t>(trackOrder, trackOrder + 66), expect);
    for (std::int32_t c : {2, 5, 9}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(mixerParams[c][0], sourceBefore);
        EXPECT_EQ(mixerParams[c][2], 0);
        EXPECT_EQ(mixerParams[c][30], 7);
        EXPECT_EQ(mixerParams[c][109], 1) << "word 34 is the gate reverse";
        EXPECT_EQ(mixerParams[c][42], 1);
        EXPECT_EQ(mixerParams[c][43], 1);
        EXPECT_EQ(mixerParams[c][75], 0);
        EXPECT_EQ(mixerParams[c][102], 0);
        EXPECT_EQ(mixerParams[c][106], 200);
    }
    EXPECT_EQ(mixerParams[3][106], 320) << "not listed";
    EXPECT_STREQ(channelLabels[5], "Console Five");
    EXPECT_EQ(std::strlen(channelLabels[9]), 23u) << "kept terminated";
    // The record template: inputs 9, 5, 2 in track order (backwards); each
    // entry's gap is the rows skipped before the next one, the last 0.
    ASSERT_EQ(recordTemplate.count, 3);
    EXPECT_EQ(recordTemplateFirstTrack, 9);
    // Going backwards from 9 to 5 skips rows 8, 7 and 6, a gap of 3; going from 5 to 2 skips 4 and
    // 3, a gap of 2.
    const std::int32_t inputs[3] = {9, 5, 2}, gaps[3] = {3, 2, 0};
    for (std::int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(recordTemplate.meters[i].inputWord, 0x30000000u);
        EXPECT_EQ(recordTemplate.meters[i].inputIndex, inputs[i]);
        EXPECT_EQ(recordTemplate.meters[i].trackOffset, gaps[i]);
    }

    // A console that refuses the import changes nothing.
    console.answerImport = -1;
    // A changed value makes the refusal visible: had the import gone on, 7 would have become 9.
    word(2, 30) = 9;
    ImportQdvInputChannelMix();
    EXPECT_EQ(mixerParams[2][30], 7);
}

// Offsets and counts from the console that point outside its block are not followed.
TEST_F(ConsoleLink, OffsetsOutsideTheBlockAreNotFollowed) {
    FakeConsole console;
    // These offsets lie inside the block but leave only 8 bytes before its end, so checking the
    // start alone would not do; the length has to fit as well.
    for (std::int32_t t : {0, 2, 4}) console.Table(1)[t] = static_cast<std::int32_t>(FakeConsole::kBytes - 8);
    console.Table(3)[0] = -4;
    // The largest signed 32-bit count, which would overflow a 32-bit multiplication by a record
    // size.
    console.Block().words[0] = 0x7FFFFFFF;
    LinkToQdv();
    ASSERT_EQ(qdvLinkActive.load(), 1);
    console.ClearCommands();
    ExportMixDataToQdv();
    EXPECT_TRUE(console.CommandNumbers().empty()) << "no export into a block that cannot hold it";
    ImportQdvInputChannelMix();
    // Sorting a copy and comparing it with 0 to 65 shows that no channel was lost or doubled.
    std::vector<std::int32_t> sorted(trackOrder, trackOrder + 66);
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::int32_t> all(66);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(sorted, all) << "the track order stays a permutation";

    // Play rings beyond the view: play still runs and writes nothing outside.
    for (std::int32_t d = 0; d < 12; ++d) console.Table(3)[d] = static_cast<std::int32_t>(FakeConsole::kBytes - 16);
    FillTrack(0, Pattern);
    ASSERT_EQ(StartMultiTrackPlay(kEngineMtPlay), 0);
    for (std::int32_t i = 0; i < 4; ++i) RunPlayMixCycles();
    EXPECT_EQ(engineStopReason.load(), 0);
    RequestEngineStop();
}

}  // namespace
