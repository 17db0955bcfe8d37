// The workstation as a user runs it: WinMain with a command line made from
// process arguments, the keys and menu commands of its message loop, and the
// files it leaves on disk. The test's own steps run from a timer inside the
// program's message loop, which then ends with a quit request.
#include "tests/app/app_fixture.h"
#include "tests/app/running_program.h"
#include "tests/support/prompt_typist.h"
#include "tests/session/prompt_typist.h"
#include "app/main_menu.h"
#include "platform/ui/menu.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/interface_kit.h"
#include "app/locks.h"
#include "app/preferences.h"
#include "app/setup_windows.h"
#include "app/skin_drawing.h"
#include "app/worker_threads.h"
#include "platform/base/thread.h"
#include "platform/audio/audio_config.h"
#include "platform/controls/control_messages.h"
#include "platform/fs/folders.h"
#include "platform/fs/command_line.h"
#include "platform/fs/paths.h"
#include "platform/testing/testing.h"
#include "platform/ui/timers.h"
#include "platform/ui/window.h"
#include "platform/fs/registry.h"
#include "platform/media/ladspa/ladspa_filters.h"
#include "platform/media/media_layer.h"
#include "plugins/directx/directx_host.h"
#include "plugins/fx_modules.h"
#include "plugins/vst/vst_host.h"
#include "session/peak_files.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/sound_files.h"
#include "views/soundfile.h"
#include "views/multitrack.h"
#include "sync/tempo_map.h"
#include "sync/time_formats.h"
#include "sync/midi_devices.h"
#include "sync/control_track.h"
#include "mixer/mixer_params.h"
#include "tests/support/ltc_reader.h"
#include "tests/support/jack_server.h"
#include "engine/engine_buffers.h"
#include "tests/support/outside_programs.h"
#include "platform/midi/midi.h"
#include "platform/midi/midi_config.h"
#include "platform/audio/wave.h"
#include "platform/audio/manual_clock.h"
#include <set>
#include <sstream>
#include <cstdlib>
#include "platform/base/time.h"
#include "platform/ui/window_class.h"
#include "platform/ui/send_post.h"
#include "tests/support/pumping.h"
#include <tuple>

namespace fs = std::filesystem;
using namespace running;

namespace {




// Words whose file values mean nothing, which a reader never uses: the file
// records' two handles (of the run that wrote them) and the region records'
// cache slots (whatever the cache thread had reached when the save ran).
bool isRunWordByte(const Bytes& session, std::size_t at) {
    constexpr std::size_t kCountAt = 328, kFirstRecord = 336, kRecordBytes = 340, kRegionBytes = 204;
    const auto word = [&](std::size_t i) {
        return i + 4 > session.size() ? 0u
                                      : session[i] | session[i + 1] << 8 | session[i + 2] << 16 |
                                            std::uint32_t(session[i + 3]) << 24;
    };
    const std::uint32_t files = word(kCountAt);
    const std::size_t regionsAt = kFirstRecord + files * kRecordBytes + 16;  // behind the region tag
    if (at >= kFirstRecord && at < kFirstRecord + files * kRecordBytes) {
        const std::size_t within = (at - kFirstRecord) % kRecordBytes;
        return (within >= 260 && within < 264) || (within >= 300 && within < 304);
    }
    const std::size_t firstRegion = regionsAt + 12;
    if (at < firstRegion || at >= firstRegion + word(regionsAt) * kRegionBytes) return false;
    const std::size_t within = (at - firstRegion) % kRegionBytes;
    return (within >= 160 && within < 164) || (within >= 168 && within < 176);
}

TEST_F(RunningProgram, OpensTheSessionOnItsCommandLineAndCtrlSWritesTheSameBytes) {
    // A session with a file, its region and an entry on the MultiTrack.
    const fs::path take = folder / "Take 1.wav";
    const fs::path session = folder / "Song A.edl";
    writeWave(take, 20000);
    start();
    ownUndoFolder();
    AddSoundFileToMt(programPath(take).c_str());
    ASSERT_EQ(regionCount, 1);
    ASSERT_EQ(WriteSessionFile(programPath(session).c_str(), 1, 0, -1, -1), 0);
    ShutdownApplication();
    plat::pumpUntilIdle();
    const Bytes written = readAll(session);
    ASSERT_GT(written.size(), 336u);
    // An hour old, so the save is seen to happen.
    const auto before = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(session, before);
    plat::takeDialogRequests();

    static std::string openedPath;
    static std::int32_t openedRegions;
    runProgram({session.string()}, [] {
        openedPath = sessionPath;
        openedRegions = regionCount;
        pressCtrlS();
    });
    EXPECT_NE(openedPath.find("Song A.edl"), std::string::npos) << openedPath;
    EXPECT_EQ(openedRegions, 1);
    EXPECT_GT(fs::last_write_time(session), before) << "Ctrl-S did not save";
    const Bytes saved = readAll(session);
    ASSERT_EQ(saved.size(), written.size());
    std::vector<std::size_t> differ;
    for (std::size_t i = 0; i < saved.size(); ++i)
        if (saved[i] != written[i] && !isRunWordByte(written, i)) differ.push_back(i);
    EXPECT_TRUE(differ.empty()) << differ.size() << " bytes differ, the first at " << differ.front();
    for (const plat::DialogRequest& r : plat::takeDialogRequests()) ADD_FAILURE() << "asked: " << r.title << r.text;
}

// What the peak build showed while it ran.
int progressPolls = 0;
bool progressShown = false;
std::string progressCaption;
std::int32_t noteProgress() {
    ++progressPolls;
    progressShown = progressShown || (progressHwnd != 0 && plat::isWindowVisible(progressHwnd));
    progressCaption = progressText;
    return 0;
}

TEST_F(RunningProgram, BuildsThePeakFileOfAWaveOnItsCommandLineWithAProgressWindow) {
    // Four read blocks and a partial peak group, which the peak file drops.
    const std::uint32_t frames = 0x30000 + 100;
    const fs::path take = folder / "Take 2.wav";
    writeWave(take, frames);
    std::int32_t (*const ownPoll)() = pollUserAbort;
    pollUserAbort = noteProgress;
    progressPolls = 0;
    progressShown = false;
    static std::string viewPath;
    runProgram({take.string()}, [] { viewPath = sfView.path; });
    pollUserAbort = ownPoll;

    EXPECT_NE(viewPath.find("Take 2.wav"), std::string::npos) << viewPath;
    EXPECT_GE(progressPolls, 3);
    EXPECT_TRUE(progressShown);
    EXPECT_EQ(progressCaption, "Building PeakData... {Esc} To Cancel");
    const fs::path peak = folder / "Take 2.wpd";
    ASSERT_TRUE(fs::exists(peak));
    const Bytes peaks = readAll(peak);
    ASSERT_EQ(peaks.size(), frames / kPeakGroupFrames * 4);
    // The first group's largest left sample is frame 255's.
    EXPECT_EQ(peaks[0] | peaks[1] << 8, (255 * 7) & 0x7FFF);
    for (const plat::DialogRequest& r : plat::takeDialogRequests()) ADD_FAILURE() << "asked: " << r.title << r.text;
}

TEST_F(RunningProgram, AddSoundFileFromTheFileMenuPutsTheAnsweredFileOnTheMultiTrack) {
    const fs::path take = folder / "Take 3.wav";
    writeWave(take, 5000);
    start();
    ownUndoFolder();
    plat::pumpUntilIdle();
    plat::takeDialogRequests();
    plat::queueDialogPath(take.string());
    plat::postMessage(mainHwnd, plat::kMsgCommand, kMenuAddSoundFileToMt, 0);
    plat::testing::pumpUntilIdle();

    const auto asked = plat::takeDialogRequests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, plat::DialogKind::Open);
    EXPECT_TRUE(asked[0].answered);
    ASSERT_EQ(soundFileCount, 1);
    EXPECT_NE(std::string(soundFileTable[0].path).find("Take 3.wav"), std::string::npos);
    ASSERT_EQ(regionCount, 1);
    EXPECT_EQ(regionTable[0].start, 0u);
    EXPECT_EQ(regionTable[0].end, 5000u);
    std::int32_t entries = 0;
    for (const auto& layer : mtEntryCount)
        for (std::int32_t n : layer) entries += n;
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(sessionModified, 1);
}


constexpr std::uint32_t kMenuAudioDeviceSetup = 40035;
constexpr std::uint32_t kMenuSaveDefaultPreferences = 40042;

TEST_F(RunningProgram, AnAudioDeviceChosenInTheSetupAndSavedAsDefaultIsBoundAfterARestart) {
    const std::string before = plat::audioConfiguration();
    fs::create_directories(folder / "capture");
    ASSERT_TRUE(plat::setAudioConfiguration("capture:" + (folder / "capture").string()));
    OwnProgramFolder own(folder / "program");
    static std::string chosen;
    runProgram({}, [] {
        plat::postMessage(mainHwnd, plat::kMsgCommand, kMenuAudioDeviceSetup, 0);
        plat::testing::pumpUntilIdle();
        if (audioSetup.hwnd == 0) return;
        const plat::WindowH box = audioSetup.deviceBoxes[0];
        const auto index = plat::sendMessage(box, plat::kComboFindStringExact, plat::WParam(-1),
                                             reinterpret_cast<plat::LParam>("Capture Out 01"));
        if (index < 1) return;
        plat::sendMessage(box, plat::kComboSetCurSel, plat::WParam(index), 0);
        plat::sendMessage(audioSetup.hwnd, plat::kMsgCommand,
                          plat::WParam(1100 | std::uint32_t(plat::kComboNotifySelChange) << 16),
                          static_cast<plat::LParam>(box));
        chosen = audioSetup.outputs[0].name;
        // The apply button, clicked where the window shows it.
        plat::Point ok{473, titleBarHeight + 14};
        plat::clientToScreen(audioSetup.hwnd, ok);
        plat::testing::clickAt(ok);
        plat::testing::pumpUntilIdle();
        plat::queueMessageBoxButton(kAnswerOk);
        plat::postMessage(mainHwnd, plat::kMsgCommand, kMenuSaveDefaultPreferences, 0);
        plat::testing::pumpUntilIdle();
    });
    EXPECT_EQ(chosen, "Capture Out 01");
    const Bytes saved = readAll(folder / "program" / "ZunVorkelVesk.prf");
    ASSERT_EQ(saved.size(), 4400u);
    EXPECT_EQ(saved[36], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(saved.data() + 84)), "Capture Out 01");

    static std::int32_t boundId;
    static std::string boundName;
    prefs = PrefsRecord{};
    runProgram({}, [] {
        boundId = prefs.waveOutIds[0];
        boundName = prefs.waveOutNames[0];
    });
    EXPECT_EQ(boundId, 0);
    EXPECT_EQ(boundName, "Capture Out 01");
    for (const plat::DialogRequest& r : plat::takeDialogRequests())
        EXPECT_EQ(r.kind, plat::DialogKind::MessageBox) << r.title << r.text;
    plat::setAudioConfiguration(before);
}

// A thread's affinity mask, read by setting one and putting the old one back.
std::uint64_t affinityOf(plat::ThreadH h) {
    const std::uint64_t mask = plat::setThreadAffinityMask(h, 1);
    plat::setThreadAffinityMask(h, mask);
    return mask;
}

TEST_F(RunningProgram, ForceSingleCpuSavedAsDefaultHoldsTheAudioThreadsOnTheFirstProcessorAfterARestart) {
    std::uint64_t mask = 0, system = 0;
    if (!plat::getProcessAffinityMask(plat::kCurrentProcess, &mask, &system) || mask < 2)
        GTEST_SKIP() << "one processor: the item is greyed";
    OwnProgramFolder own(folder / "program");
    runProgram({}, [] {
        plat::sendMessage(mainHwnd, plat::kMsgCommand, kCmdForceSingleCpu, 0);
        plat::testing::pumpUntilIdle();
        plat::queueMessageBoxButton(kAnswerOk);
        plat::sendMessage(mainHwnd, plat::kMsgCommand, kMenuSaveDefaultPreferences, 0);
        plat::testing::pumpUntilIdle();
    });
    static bool marked;
    static std::vector<std::uint64_t> masks;
    prefs = PrefsRecord{};
    masks.clear();
    runProgram({}, [] {
        marked = (plat::getMenuState(mainMenu, kCmdForceSingleCpu, plat::kMenuByCommand) & plat::kMenuChecked) != 0;
        for (const WorkerThreadId id : {kWaveDoneThread, kAsioBufferThread, kMixThread, kRecordThread})
            masks.push_back(affinityOf(workerThreads[id].handle));
    });
    EXPECT_TRUE(marked);
    EXPECT_EQ(masks, std::vector<std::uint64_t>(4, 1));
}

}  // namespace

namespace {

// A three-row tempo map in tempo mode at frame rate 4, written by the program
// itself, then opened on the command line and saved with Ctrl-S.
TEST_F(RunningProgram, ATempoMapSessionComesBackByteForByteFromCtrlS) {
    const fs::path session = folder / "Tempo.edl";
    start();
    ownUndoFolder();
    SetSmpteFrameRate(4);
    SetTimeDisplayMode(kDisplayTempo);
    for (const auto& [cursor, tempo, numerator] :
         {std::tuple{4u * 88200, 90000u, 3u}, std::tuple{4u * 88200 + 6 * 29400, 140000u, 7u}}) {
        mtCursor.cursor = cursor;
        ASSERT_EQ(CheckTempoMapChangePosition(0), 0);
        tempoSegment.tempo = tempo;
        tempoSegment.numerator = numerator;
        InsertTempoMapEntry();
    }
    mtCursor.cursor = 0;
    ASSERT_EQ(TempoMapRowCount(), 4);
    ASSERT_EQ(WriteSessionFile(programPath(session).c_str(), 1, 0, -1, -1), 0);
    ShutdownApplication();
    plat::pumpUntilIdle();
    const Bytes written = readAll(session);
    fs::last_write_time(session, fs::file_time_type::clock::now() - std::chrono::hours(1));
    plat::takeDialogRequests();

    static std::int32_t rows, mode, code;
    runProgram({session.string()}, [] {
        rows = TempoMapRowCount();
        mode = timeDisplayMode;
        code = frameRateCode;
        pressCtrlS();
    });
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(mode, kDisplayTempo);
    EXPECT_EQ(code, 4);
    const Bytes saved = readAll(session);
    ASSERT_EQ(saved.size(), written.size());
    std::size_t differ = 0;
    for (std::size_t i = 0; i < saved.size(); ++i) differ += saved[i] != written[i] && !isRunWordByte(written, i);
    EXPECT_EQ(differ, 0u);
    for (const plat::DialogRequest& r : plat::takeDialogRequests()) ADD_FAILURE() << "asked: " << r.title << r.text;
}

constexpr std::uint32_t kMenuSetTempoAtPosition = 40233;
// Runs a menu command whose prompt is answered as a user types.
// The prompt's own loop types the answer; a command that opens no prompt
// leaves it untyped, so its keys never reach the views.
void commandAnswered(std::uint32_t command, const char* answer) {
    {
        test_support::PromptTypist typist;
        typist.answerNext(answer);
        plat::sendMessage(mainHwnd, plat::kMsgCommand, command, 0);
    }
    plat::testing::pumpUntilIdle();
}

TEST_F(RunningProgram, SetTempoAtPositionRewritesRowZeroAndRefusesOffTheBeat) {
    const fs::path session = folder / "Default Map.edl";
    start();
    ownUndoFolder();
    SetTimeDisplayMode(kDisplayTempo);
    saveSessionAndShutDown(session);

    static std::vector<std::string> warnings;
    runProgram({session.string()}, [] {
        mtCursor.cursor = mtCursor.playStart = 0;
        commandAnswered(kMenuSetTempoAtPosition, "90");
        // Where 87 steps of 4096 samples take the cursor: at 90 BPM measure 3, beat 0, tick 58.
        mtCursor.cursor = mtCursor.playStart = 87 * 4096;
        plat::takeDialogRequests();
        commandAnswered(kMenuSetTempoAtPosition, "60");
        for (const plat::DialogRequest& r : plat::takeDialogRequests()) warnings.push_back(r.text);
        pressCtrlS();
    });
    EXPECT_EQ(warnings, std::vector<std::string>{"This Tempo Map Change Can Only Be Entered On Exact Beat "
                                                 "Boundaries!\n(Activate Snap-To-Grid Mode)"});
    const Bytes saved = readAll(session);
    const auto word = [&](std::size_t at) {
        return std::int32_t(saved[at] | saved[at + 1] << 8 | saved[at + 2] << 16 | std::uint32_t(saved[at + 3]) << 24);
    };
    std::size_t tempo = 0;
    for (std::size_t at = 256; at + 16 <= saved.size(); ++at)
        if (std::memcmp(saved.data() + at, "TEMPO DATA     ", 16) == 0) tempo = at;
    ASSERT_NE(tempo, 0u);
    const std::int32_t words[] = {90000, 4, 4, 4800};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(word(tempo + 16 + 4 * i), words[i]) << i;
    ASSERT_EQ(std::memcmp(saved.data() + tempo + 32, "TEMPO MAP DATA ", 16), 0);
    EXPECT_EQ(word(tempo + 48), 2);
    EXPECT_EQ(word(tempo + 52 + 5 * 4), 90000);
    EXPECT_EQ(word(tempo + 52 + 8 * 4), -1);
}

}  // namespace

namespace {

constexpr std::uint32_t kMenuUpdateNearestBoundary = 40301;

// An entry a second in, whose region starts two seconds into its file:
// "Update MT Entry Nearest Boundary To Cursor" with the cursor at 0 takes its
// start to 0 and its region's start back as far; Ctrl-S saves it.
TEST_F(RunningProgram, UpdateNearestBoundaryFromTheMenuMovesTheFirstStartAndCtrlSSavesIt) {
    const fs::path take = folder / "Take 1.wav";
    const fs::path session = folder / "Trim.edl";
    writeWave(take, 200000);
    start();
    ownUndoFolder();
    AddSoundFileToMt(programPath(take).c_str());
    ASSERT_EQ(mtEntryCount[0][0], 1);
    {
        // The region-cache thread reads the tables under this lock.
        std::lock_guard<plat::Lock> hold(editDataLock);
        MtEntry& e = mtEntryLists[0][0][0];
        regionTable[e.region].start = 88200;
        e.start = 44100;
        e.end = 44100 + (200000 - 88200);
    }
    mtCursor.cursor = mtCursor.playStart = 0;
    saveSessionAndShutDown(session);

    runProgram({session.string()}, [] {
        mtCursor.cursor = mtCursor.playStart = 0;
        hotTrack.hotRow = 0;
        plat::sendMessage(mainHwnd, plat::kMsgCommand, kMenuUpdateNearestBoundary, 0);
        plat::testing::pumpUntilIdle();
        pressCtrlS();
    });
    static std::uint32_t start, end, regionStart;
    runProgram({session.string()}, [] {
        const MtEntry& saved = mtEntryLists[0][0][0];
        start = saved.start;
        end = saved.end;
        regionStart = regionTable[saved.region].start;
    });
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 44100u + 111800u);
    EXPECT_EQ(regionStart, 44100u);
    for (const plat::DialogRequest& r : plat::takeDialogRequests()) ADD_FAILURE() << "asked: " << r.title << r.text;
}

// The grid sizes answered in their prompts, Snap-To-Grid, the wheel mode,
// Auto Zero Cross and auto-snap when shifting, saved as the default
// preferences, stand at their places in the file.
TEST_F(RunningProgram, EditOptionsFromTheMenusLandInTheSavedPreferences) {
    OwnProgramFolder own(folder / "program");
    runProgram({}, [] {
        SetTimeDisplayMode(kDisplaySamples);
        commandAnswered(40230, "2500");  // samples grid
        commandAnswered(40229, "250");   // time grid, ms
        commandAnswered(40231, "12");    // SMPTE grid, frames
        plat::sendMessage(mainHwnd, plat::kMsgCommand, 40227, 0);  // Snap-To-Grid on
        plat::sendMessage(mainHwnd, plat::kMsgCommand, 40293, 0);  // auto snap when shifting
        plat::sendMessage(mainHwnd, plat::kMsgCommand, 40261, 0);  // the wheel steps the hot track
        plat::sendMessage(mainHwnd, plat::kMsgCommand, 40221, 0);  // Auto Zero Cross
        plat::testing::pumpUntilIdle();
        plat::queueMessageBoxButton(kAnswerOk);
        plat::sendMessage(mainHwnd, plat::kMsgCommand, kMenuSaveDefaultPreferences, 0);
        plat::testing::pumpUntilIdle();
    });
    const Bytes saved = readAll(folder / "program" / "ZunVorkelVesk.prf");
    ASSERT_EQ(saved.size(), 4400u);
    const auto word = [&](std::size_t at) {
        return std::uint32_t(saved[at] | saved[at + 1] << 8 | saved[at + 2] << 16 | std::uint32_t(saved[at + 3]) << 24);
    };
    EXPECT_EQ(word(4100), 2500u) << "the active grid, in samples";
    EXPECT_EQ(word(4108), 2500u);
    EXPECT_EQ(word(4112), 250u);
    EXPECT_EQ(word(4116), 12u);
    EXPECT_EQ(word(4300), 1u);
    EXPECT_EQ(word(4140), 0u);
    EXPECT_EQ(word(4084), 1u);
}


// A session in "Generate Smpte Sync", played from its command line with /p
// into the capture devices: the sync device's pair carries time code from the
// first whole frame, where the music starts on the other pair.
TEST_F(RunningProgram, APlayedSessionGeneratesTimeCodeOnTheSyncDevice) {
    const std::string before = plat::audioConfiguration();
    fs::create_directories(folder / "capture");
    ASSERT_TRUE(plat::setAudioConfiguration("capture:" + (folder / "capture").string()));
    OwnProgramFolder own(folder / "program");
    const fs::path take = folder / "Music.wav";
    const fs::path session = folder / "Timecode.edl";
    writeWave(take, 3 * 44100);
    start();
    ownUndoFolder();
    for (std::int32_t d = 0; d < 2; ++d) {
        prefs.waveOutIds[d] = d;
        std::snprintf(prefs.waveOutNames[d], sizeof prefs.waveOutNames[d], "Capture Out 0%d", d + 1);
    }
    std::snprintf(prefs.smpteOutDeviceName, sizeof prefs.smpteOutDeviceName, "Capture Out 02");
    plat::queueMessageBoxButton(kAnswerOk);
    WritePreferencesFile(1);
    OpenSyncDevices();
    ASSERT_EQ(syncSmpteOutSlot.load(), 1);
    plat::queueDialogPath(take.string());
    plat::postMessage(mainHwnd, plat::kMsgCommand, kMenuAddSoundFileToMt, 0);
    plat::testing::pumpUntilIdle();
    SetSyncMode(kSyncGenerateSmpte);
    ASSERT_EQ(syncMode, kSyncGenerateSmpte);
    EXPECT_STREQ(channelLabels[55], "Smpte LTC");
    saveSessionAndShutDown(session);

    static std::int32_t played;
    played = 0;
    runProgram({session.string(), "/p"}, [] {
        played = PlayFromCommandLine(1500);
    });
    plat::setAudioConfiguration(before);
    ASSERT_EQ(played, kEngineMtPlay);
    const auto timecode = ltc::leftChannelOfWave((folder / "capture" / "out_02.wav").string());
    const auto music = ltc::leftChannelOfWave((folder / "capture" / "out_01.wav").string());
    ASSERT_GT(timecode.size(), 44100u);
    ASSERT_GT(music.size(), 44100u);
    EXPECT_NE(timecode[0], 0) << "time code from the first sample the pair plays";
    const auto frames = ltc::decodeLtc(timecode);
    ASSERT_GE(frames.size(), 30u);
    for (std::uint32_t f = 0; f < 30; ++f) {
        EXPECT_EQ(frames[f].frames(), f);
        EXPECT_EQ(frames[f].seconds(), 0u);
    }
    std::size_t firstSound = 0;
    while (firstSound < music.size() && music[firstSound] == 0) ++firstSound;
    EXPECT_LE(firstSound, 1u) << "the music starts with the time code";
}

// The session's effect block after its tag: where it stands and its bytes.
struct SavedBlock {
    Bytes written;
    std::ptrdiff_t offset = -1;
    Bytes block;
};
SavedBlock savedBlockOf(const fs::path& session, const std::string& tag, std::size_t bytes) {
    SavedBlock b;
    b.written = readAll(session);
    const auto at = std::search(b.written.begin(), b.written.end(), tag.begin(), tag.end());
    if (at == b.written.end()) return b;
    b.offset = at - b.written.begin();
    b.block.assign(at, at + std::min<std::ptrdiff_t>(std::ptrdiff_t(bytes), b.written.end() - at));
    return b;
}

// The test saw of writeWave played through a patch at half gain: each 16-bit
// sample s plays as s x 2^8, halved exactly, and goes out as s >> 1.
void expectHalvedSaw(const fs::path& capture) {
    const auto music = ltc::leftChannelOfWave(capture.string());
    std::size_t first = 0;
    while (first < music.size() && music[first] == 0) ++first;
    ASSERT_LT(first, 8u);
    ASSERT_GT(music.size(), first + 19000);
    // The first frame of the saw is 0; the capture's first sound is frame 1.
    std::size_t wrong = 0;
    for (std::uint32_t i = 1; i < 19000; ++i)
        wrong += music[first + i - 1] != std::int32_t(((i * 7) & 0x7FFF) >> 1);
    EXPECT_EQ(wrong, 0u);
}

// Ctrl-S after the play wrote the block back as it was, where it was.
void expectBlockKept(const fs::path& session, const std::string& tag, const SavedBlock& before) {
    const SavedBlock after = savedBlockOf(session, tag, before.block.size());
    ASSERT_EQ(after.written.size(), before.written.size());
    ASSERT_GE(after.offset, 0);
    // The play moved the cursor, which the session keeps; the block stands as it was.
    EXPECT_EQ(after.block, before.block);
    EXPECT_EQ(after.offset, before.offset);
    for (const plat::DialogRequest& r : plat::takeDialogRequests()) ADD_FAILURE() << "asked: " << r.title << r.text;
}

// A session whose effect data holds the LADSPA "Stereo Amplifier" at half gain
// in track 1's pre-fader patch, written by the program, opened and played on
// the command line with /p into the capture device: the patch comes back with
// its gain, the capture is the music halved, and Ctrl-S writes the "DIRECTX
// PRESETS 001" block back as it was.
TEST_F(RunningProgram, ADirectXPatchOfASessionComesBackAndCtrlSWritesItsBlockUnchanged) {
    if (!fs::exists("/usr/lib/ladspa/amp.so")) {
        if (std::getenv("CI")) FAIL() << "the LADSPA example plug-ins (ladspa-sdk) are missing";
        GTEST_SKIP() << "the LADSPA example plug-ins (ladspa-sdk) are missing";
    }
    fs::create_directories(folder / "ladspa");
    fs::create_symlink("/usr/lib/ladspa/amp.so", folder / "ladspa" / "amp.so");
    // The plug-in folder and the registry are this test's own while it runs.
    struct OwnPlugIns {
        std::string path = std::getenv("LADSPA_PATH") ? std::getenv("LADSPA_PATH") : "";
        std::string registry = plat::registryFile();
        ~OwnPlugIns() {
            plat::stopMediaLayer();
            setenv("LADSPA_PATH", path.c_str(), 1);
            plat::setRegistryFile(registry);
        }
    } own;
    setenv("LADSPA_PATH", (folder / "ladspa").c_str(), 1);
    plat::stopMediaLayer();
    plat::setRegistryFile((folder / "Registry.zvreg").string());
    const std::string audioBefore = plat::audioConfiguration();
    fs::create_directories(folder / "capture");
    ASSERT_TRUE(plat::setAudioConfiguration("capture:" + (folder / "capture").string()));
    OwnProgramFolder ownFolder(folder / "program");
    const fs::path take = folder / "Take 1.wav";
    const fs::path session = folder / "Amplified.edl";
    writeWave(take, 20000);
    start();
    ownUndoFolder();
    SetSyncMode(kSyncOff);  // an earlier test's time-code mode would hold the play for its trigger
    prefs.waveOutIds[0] = 0;
    std::snprintf(prefs.waveOutNames[0], sizeof prefs.waveOutNames[0], "Capture Out 01");
    plat::queueMessageBoxButton(kAnswerOk);
    WritePreferencesFile(1);
    AddSoundFileToMt(programPath(take).c_str());
    FxModuleIndex amp = -1;
    for (std::int32_t m = 0; m < fxModuleCount; ++m)
        if (std::string(fxModules.displayName[m]) == "Stereo Amplifier") amp = m;
    ASSERT_GE(amp, 0);
    const std::int32_t instance = AddPreFx(0, amp, 0);
    ASSERT_GE(instance, 0);
    void* v = nullptr;
    ASSERT_EQ(dxPatches[instance].filter->queryInterface(plat::PluginControls::kIid, &v), plat::kHrOk);
    static_cast<plat::PluginControls*>(v)->setControlValue(0, 0.5f);
    static_cast<plat::PluginControls*>(v)->release();
    ASSERT_EQ(WriteSessionFile(programPath(session).c_str(), 1, 0, -1, -1), 0);
    ShutdownApplication();
    plat::pumpUntilIdle();
    const std::string tag = "DIRECTX PRESETS 001";
    // The tag, one record with the plug-in's 12 bytes of state, the end word.
    const SavedBlock written = savedBlockOf(session, tag, 32 + 224 + 12 + 4);
    ASSERT_GE(written.offset, 0) << "no DirectX block in the session";
    fs::last_write_time(session, fs::file_time_type::clock::now() - std::chrono::hours(1));
    plat::takeDialogRequests();

    static float gain;
    static std::int32_t kind, played;
    static StereoFrame frames[kFxMaxBufferBytes / 8];
    played = 0;
    runProgram({session.string(), "/p"}, [] {
        const FxPatchSlot slot = prePatchSlots[0][0];
        kind = slot.module >= 0 && slot.module < kMaxFxModules ? fxModules.kind[slot.module] : -1;
        gain = -1;
        if (kind == kFxDirectX) {
            void* c = nullptr;
            if (dxPatches[slot.instance].filter->queryInterface(plat::PluginControls::kIid, &c) == plat::kHrOk) {
                gain = static_cast<plat::PluginControls*>(c)->controlValue(0);
                static_cast<plat::PluginControls*>(c)->release();
            }
            // The music lasts under half a second.
            played = PlayFromCommandLine(900);
            fxCallBlock.cmdArg0 = slot.instance;
            fxCallBlock.cmdArg1 = 4;
            StartDirectXPatch();
            frames[0] = StereoFrame{1000, -3};
            frames[1] = StereoFrame{5, 4000001};
            fxCallBlock.bufferBytes = 16;
            fxCallBlock.bytesPerSample = 4;
            CallFxProcessBuffer(slot.module, slot.instance, frames);
            StopDirectXPatch(slot.instance);
        }
        pressCtrlS();
    });
    plat::setAudioConfiguration(audioBefore);
    EXPECT_EQ(kind, kFxDirectX);
    EXPECT_EQ(gain, 0.5f);
    EXPECT_EQ(played, kEngineMtPlay);
    expectHalvedSaw(folder / "capture" / "out_01.wav");
    EXPECT_EQ(frames[0].left, 500);
    EXPECT_EQ(frames[0].right, -2);
    EXPECT_EQ(frames[1].left, 2);
    EXPECT_EQ(frames[1].right, 2000000);
    expectBlockKept(session, tag, written);
}

TEST_F(RunningProgram, AVstPatchOfASessionPlaysAndCtrlSWritesItsBlockUnchanged) {
    fs::create_directories(folder / "program" / "VST_PlugIns");
    fs::create_symlink(fs::path(ZV_VST_FIXTURES) / "VstFxEffect.so", folder / "program" / "VST_PlugIns" / "Fx.so");
    const std::string audioBefore = plat::audioConfiguration();
    fs::create_directories(folder / "capture");
    ASSERT_TRUE(plat::setAudioConfiguration("capture:" + (folder / "capture").string()));
    OwnProgramFolder ownFolder(folder / "program");
    const fs::path take = folder / "Take 1.wav";
    const fs::path session = folder / "Halved.edl";
    writeWave(take, 20000);
    start();
    ownUndoFolder();
    SetSyncMode(kSyncOff);
    prefs.waveOutIds[0] = 0;
    std::snprintf(prefs.waveOutNames[0], sizeof prefs.waveOutNames[0], "Capture Out 01");
    plat::queueMessageBoxButton(kAnswerOk);
    WritePreferencesFile(1);
    AddSoundFileToMt(programPath(take).c_str());
    FxModuleIndex fx = -1;
    for (std::int32_t m = 0; m < fxModuleCount; ++m)
        if (fxModules.kind[m] == kFxVst && std::string(fxModules.displayName[m]) == "Fx") fx = m;
    ASSERT_GE(fx, 0);
    const std::int32_t instance = AddPreFx(0, fx, 0);
    ASSERT_GE(instance, 0);
    vstPatches[instance].effect->setParameter(vstPatches[instance].effect, 0, 0.5f);
    ASSERT_EQ(WriteSessionFile(programPath(session).c_str(), 1, 0, -1, -1), 0);
    ShutdownApplication();
    plat::pumpUntilIdle();
    const std::string tag = "VST PRESETS 001";
    // The tag, one record with the plug-in's ten parameters, the end word.
    const SavedBlock written = savedBlockOf(session, tag, 32 + 160 + 304 + 4);
    ASSERT_GE(written.offset, 0) << "no VST block in the session";
    fs::last_write_time(session, fs::file_time_type::clock::now() - std::chrono::hours(1));
    plat::takeDialogRequests();

    static float gain;
    static std::int32_t kind, played;
    played = 0;
    runProgram({session.string(), "/p"}, [] {
        const FxPatchSlot slot = prePatchSlots[0][0];
        kind = slot.module >= 0 && slot.module < kMaxFxModules ? fxModules.kind[slot.module] : -1;
        gain = -1;
        if (kind == kFxVst && vstPatches[slot.instance].effect) {
            gain = vstPatches[slot.instance].effect->getParameter(vstPatches[slot.instance].effect, 0);
            // The music lasts under half a second.
            played = PlayFromCommandLine(900);
        }
        pressCtrlS();
    });
    plat::setAudioConfiguration(audioBefore);
    EXPECT_EQ(kind, kFxVst);
    EXPECT_EQ(gain, 0.5f);
    EXPECT_EQ(played, kEngineMtPlay);
    expectHalvedSaw(folder / "capture" / "out_01.wav");
    expectBlockKept(session, tag, written);
}

// Real devices: a JACK server with its dummy driver, the program generating
// both time codes ("Generate Smpte And Mtc Sync") on RtAudio and RtMidi, and
// JACK tools of the test recording the time-code pair's left port and the MTC
// port. Both decode to the same run of time codes. Real time, so only where
// ZV_REALTIME_TESTS is set (its own CTest entry, label realtime).
std::string portConnectedTo(const std::string& listing, const std::string& to) {
    // jack_lsp -c: a port, then its connections indented below it.
    std::string port, line;
    for (std::size_t at = 0; at < listing.size();) {
        std::size_t end = listing.find('\n', at);
        if (end == std::string::npos) end = listing.size();
        line = listing.substr(at, end - at);
        at = end + 1;
        if (line.empty()) continue;
        if (line[0] != ' ') port = line;
        else if (line.find(to) != std::string::npos) return port;
    }
    return "";
}

TEST_F(RunningProgram, RealJackDevicesCarryTheSameTimeCodeAsLtcAndMtc) {
    if (!std::getenv("ZV_REALTIME_TESTS")) GTEST_SKIP() << "set ZV_REALTIME_TESTS to run against a JACK server";
    ZV_NEEDS_PROGRAM(zvtest::onPath("jackd") && zvtest::onPath("jack_rec") && zvtest::onPath("jack_midi_dump") &&
                         zvtest::onPath("jack_lsp"),
                     "jackd with its tools");
    const std::string audioBefore = plat::audioConfiguration();
    ASSERT_TRUE(plat::setManualAudioClock(false));
    jacktest::JackServer server("4");
    bool ready = false;
    for (int i = 0; i < 100 && !ready; ++i) {
        ready = plat::setAudioConfiguration("rtaudio:jack") && plat::waveOutDeviceCount() >= 2;
        if (!ready) plat::sleepMs(100);
    }
    ASSERT_TRUE(ready) << "no JACK devices within 10 s";
    const std::string dumpFile = (folder / "mtc.txt").string();
    jacktest::Child dump({"jack_midi_dump", "-a"}, dumpFile);
    std::int32_t mtcPort = -1;
    for (int i = 0; i < 100 && mtcPort < 0; ++i) {
        plat::setMidiConfiguration("rtmidi:jack");
        for (std::uint32_t id = 0; id < plat::midiOutDeviceCount(); ++id) {
            plat::MidiCaps caps;
            if (plat::midiOutGetCaps(id, &caps) == plat::kMmOk && std::strstr(caps.productName, "midi-monitor") != nullptr)
                mtcPort = static_cast<std::int32_t>(id);
        }
        if (mtcPort < 0) plat::sleepMs(100);
    }
    ASSERT_GE(mtcPort, 0) << "the MIDI monitor's port did not show";

    OwnProgramFolder own(folder / "program");
    const fs::path take = folder / "Music.wav";
    writeWave(take, 10 * 44100);
    start();
    ownUndoFolder();
    for (std::int32_t d = 0; d < 2; ++d) {
        plat::WaveCaps caps;
        ASSERT_EQ(plat::waveOutGetCaps(static_cast<std::uint32_t>(d), &caps), plat::kMmOk);
        prefs.waveOutIds[d] = d;
        std::snprintf(prefs.waveOutNames[d], sizeof prefs.waveOutNames[d], "%s", caps.productName);
    }
    std::snprintf(prefs.smpteOutDeviceName, sizeof prefs.smpteOutDeviceName, "%s", prefs.waveOutNames[1]);
    prefs.mtcOutDevice = mtcPort;
    ASSERT_EQ(AllocDeviceBuffers(), 0);  // as the device setup does for the pairs it binds
    OpenSyncDevices();
    plat::queueDialogPath(take.string());
    plat::postMessage(mainHwnd, plat::kMsgCommand, kMenuAddSoundFileToMt, 0);
    plat::testing::pumpUntilIdle();
    SetSessionSampleRate(48000, 0, 0);
    SetSyncMode(kSyncGenerateBoth);
    ASSERT_EQ(syncMode, kSyncGenerateBoth);
    PlayMultiTrackButton();
    ASSERT_EQ(engineState.load(), kEngineMtPlay);
    pumpFor(300);
    const std::string listFile = (folder / "ports.txt").string();
    {
        jacktest::Child list({"jack_lsp", "-c"}, listFile);
        list.wait(50);
    }
    std::ifstream listed(listFile);
    const std::string listing((std::istreambuf_iterator<char>(listed)), std::istreambuf_iterator<char>());
    const std::string ltcPort = portConnectedTo(listing, "system:playback_3");
    ASSERT_FALSE(ltcPort.empty()) << listing;
    const std::string ltcFile = (folder / "ltc.wav").string();
    {
        jacktest::Child rec({"jack_rec", "-f", ltcFile, "-d", "2", ltcPort}, (folder / "rec.txt").string());
        pumpFor(2500);
        rec.wait(30);
    }
    RequestEngineStop();
    pumpFor(300);
    SetSyncMode(0);
    ShutdownApplication();
    plat::pumpUntilIdle();
    plat::setAudioConfiguration(audioBefore);
    plat::setMidiConfiguration("virtual");

    // The time code heard on the audio port: consecutive frames. A real-time
    // run may lose a period to the load (an unreadable frame), never a code.
    const auto ltcFrames = ltc::decodeLtcStream(ltc::leftChannelOfWave(ltcFile), 13);
    ASSERT_GE(ltcFrames.size(), 45u);
    auto frameNumber = [](std::uint32_t h, std::uint32_t m, std::uint32_t s, std::uint32_t f) {
        return ((h * 60 + m) * 60 + s) * 30 + f;
    };
    std::set<std::uint32_t> heard;
    std::size_t consecutive = 0;
    for (std::size_t i = 0; i < ltcFrames.size(); ++i) {
        const std::uint32_t n = frameNumber(ltcFrames[i].hours(), ltcFrames[i].minutes(), ltcFrames[i].seconds(),
                                             ltcFrames[i].frames());
        if (i > 0) {
            EXPECT_GT(n, *heard.rbegin()) << ltcFrames[i].text();
            if (n == *heard.rbegin() + 1) ++consecutive;
        }
        heard.insert(n);
    }
    EXPECT_GE(consecutive * 10, (ltcFrames.size() - 1) * 9);
    // The quarter frames on the MIDI port: whole times two frames apart, the
    // same codes as the audio carried while it was recorded.
    std::ifstream dumped(dumpFile);
    std::vector<std::uint32_t> quarter;
    for (std::string line; std::getline(dumped, line);) {
        std::istringstream words(line.substr(line.find(':') + 1));
        std::string status, data;
        words >> status >> data;
        if (status == "f1") quarter.push_back(static_cast<std::uint32_t>(std::stoul(data, nullptr, 16)));
    }
    std::vector<std::uint32_t> mtcTimes;
    std::size_t pairsTwoApart = 0;
    for (std::size_t i = 0; i + 8 <= quarter.size(); ++i) {
        bool whole = true;
        for (std::uint32_t p = 0; p < 8 && whole; ++p) whole = quarter[i + p] >> 4 == p;
        if (!whole) continue;
        auto low = [&](std::size_t p) { return quarter[i + p] & 0xF; };
        EXPECT_EQ(low(7) & 0xE, 0x6u) << "30 non-drop";
        mtcTimes.push_back(frameNumber((low(7) & 1) << 4 | low(6), low(5) << 4 | low(4), low(3) << 4 | low(2),
                                       low(1) << 4 | low(0)));
        if (mtcTimes.size() > 1) {
            const std::uint32_t step = mtcTimes.back() - mtcTimes[mtcTimes.size() - 2];
            EXPECT_GE(step, 2u);
            if (step == 2) ++pairsTwoApart;
        }
        i += 7;
    }
    ASSERT_GE(mtcTimes.size(), 30u);
    // The sender latches the frame it is in; a thread held up past a frame by
    // the load latches a later one.
    EXPECT_GE(pairsTwoApart * 10, (mtcTimes.size() - 1) * 8);
    std::size_t during = 0, found = 0;
    for (std::uint32_t t : mtcTimes) {
        if (t < *heard.begin() || t > *heard.rbegin()) continue;
        ++during;
        found += heard.count(t);
    }
    ASSERT_GE(during, 20u);
    EXPECT_GE(found * 10, during * 9) << "the MTC times are the LTC's";
}

}  // namespace

namespace {

// A session with two control-track MIDI entries, played on its command line
// with /p while the control track's port is COM1 (a pseudo-terminal here):
// the entries' bytes arrive on the port in list order.
TEST_F(RunningProgram, APlayedSessionSendsItsControlTrackBytesToTheCommPort) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    setenv("ZV_COM1", ptsname(master), 1);
    const std::string before = plat::audioConfiguration();
    fs::create_directories(folder / "capture");
    ASSERT_TRUE(plat::setAudioConfiguration("capture:" + (folder / "capture").string()));
    OwnProgramFolder own(folder / "program");
    const fs::path take = folder / "Music.wav";
    const fs::path session = folder / "Cues.edl";
    writeWave(take, 3 * 44100);
    start();
    ownUndoFolder();
    plat::queueDialogPath(take.string());
    plat::postMessage(mainHwnd, plat::kMsgCommand, kMenuAddSoundFileToMt, 0);
    plat::testing::pumpUntilIdle();
    const struct {
        std::uint32_t position;
        const char* params;
    } entries[] = {{100, "1, 60, 100"}, {4410, "2, 7"}};
    for (const auto& e : entries) {
        mtCursor.cursor = e.position;
        AddCtrlTrackEntry(e.position == 100 ? kCtrlMidiNoteOn : kCtrlMidiProgram, 1);
        CtrlTrackEntry& added = ctrlTrackTable[ctrlTrackCount - 1];
        ASSERT_EQ(ParseCtrlTrackParams(e.params, added.command, added.params, &added.paramLength), 0);
    }
    mtCursor.cursor = 0;
    for (std::int32_t d = 0; d < 2; ++d) {
        prefs.waveOutIds[d] = d;
        std::snprintf(prefs.waveOutNames[d], sizeof prefs.waveOutNames[d], "Capture Out 0%d", d + 1);
    }
    prefs.ctrlTrackCommPort = 1;
    plat::queueMessageBoxButton(kAnswerOk);
    WritePreferencesFile(1);
    ASSERT_EQ(WriteSessionFile(programPath(session).c_str(), 1, 0, -1, -1), 0);
    CloseCommPort();
    ShutdownApplication();
    plat::pumpUntilIdle();
    plat::takeDialogRequests();

    static std::int32_t played;
    played = 0;
    runProgram({session.string(), "/p"}, [] { played = PlayFromCommandLine(1000); });
    unsetenv("ZV_COM1");
    plat::setAudioConfiguration(before);
    for (const auto& r : plat::takeDialogRequests()) ADD_FAILURE() << r.text;
    ASSERT_EQ(played, kEngineMtPlay);
    std::string got;
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 300) <= 0) break;
        char buffer[256];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, std::size_t(n));
    }
    close(master);
    EXPECT_EQ(got, std::string("\x90\x3C\x64\xC1\x07", 5));
}

}  // namespace

namespace {


// A session of two WAVE files on tracks 1 and 2, played by "/p" on its
// command line into the capture devices and left alone: the first output
// pair holds the two files summed sample for sample from its first sound,
// then the silence of the run-out, and the engine stops by itself with Play
// released.
TEST_F(RunningProgram, ThePlayOptionPlaysTheSessionsMixAndStopsByItselfAtItsEnd) {
    const std::string before = plat::audioConfiguration();
    fs::create_directories(folder / "capture");
    ASSERT_TRUE(plat::setAudioConfiguration("capture:" + (folder / "capture").string()));
    OwnProgramFolder own(folder / "program");
    std::vector<std::pair<std::int16_t, std::int16_t>> a(22050), b(13230);
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = {std::int16_t(int(i * 3 % 2000) - 1000), std::int16_t(int(i % 700))};
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = {std::int16_t(int(i * 11 % 3001) - 1500), std::int16_t(-int(i % 997))};
    writeFrames(folder / "A.wav", a);
    writeFrames(folder / "B.wav", b);
    const fs::path session = folder / "Two Files.edl";
    start();
    ownUndoFolder();
    SetSyncMode(kSyncOff);
    prefs.waveOutIds[0] = 0;
    std::snprintf(prefs.waveOutNames[0], sizeof prefs.waveOutNames[0], "Capture Out 01");
    plat::queueMessageBoxButton(kAnswerOk);
    WritePreferencesFile(1);
    ASSERT_EQ(AddSoundFileToTrack(programPath(folder / "A.wav").c_str(), 0, 0), 0);
    ASSERT_EQ(AddSoundFileToTrack(programPath(folder / "B.wav").c_str(), 1, 0), 0);
    saveSessionAndShutDown(session);

    static std::int32_t played, stoppedByItself, pressedWhilePlaying, releasedAfter;
    static std::uintmax_t sizeAtStop, sizeLater;
    static fs::path captureFile;
    captureFile = folder / "capture" / "out_01.wav";
    played = stoppedByItself = pressedWhilePlaying = 0;
    releasedAfter = -1;
    runProgram({session.string(), "/p"}, [] {
        const std::uint32_t start = plat::tickCount();
        while (engineState.load() == kEngineIdle && plat::tickCount() - start < 10000) {
            plat::testing::pumpUntilIdle();
            plat::sleepMs(5);
        }
        played = engineState.load();
        pressedWhilePlaying = playPressed.load();
        const std::uint32_t playing = plat::tickCount();
        while (engineState.load() != kEngineIdle && plat::tickCount() - playing < 8000) {
            plat::testing::pumpUntilIdle();
            plat::sleepMs(5);
        }
        stoppedByItself = engineState.load() == kEngineIdle ? 1 : 0;
        plat::testing::pumpUntilIdle();
        releasedAfter = playPressed.load();
        RequestEngineStop();
        sizeAtStop = fs::file_size(captureFile);
        for (std::int32_t i = 0; i < 30; ++i) {
            plat::testing::pumpUntilIdle();
            plat::sleepMs(10);
        }
        sizeLater = fs::file_size(captureFile);
    });
    plat::setAudioConfiguration(before);
    ASSERT_EQ(played, kEngineMtPlay);
    EXPECT_EQ(pressedWhilePlaying, 2) << "Play shows pressed while it plays";
    EXPECT_EQ(stoppedByItself, 1) << "play ends by itself after the session's end";
    EXPECT_EQ(releasedAfter, 0) << "the end of play releases Play";
    const auto captured = framesOfCapture(folder / "capture" / "out_01.wav");
    std::size_t first = 0;
    while (first < captured.size() && captured[first] == std::pair<std::int32_t, std::int32_t>{0, 0}) ++first;
    // The first frame of A sums to (-1000 - 1500, 0): the sound starts there.
    ASSERT_LT(first, captured.size());
    ASSERT_GE(captured.size() - first, a.size());
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::int32_t l = a[i].first, r = a[i].second;
        if (i < b.size()) l += b[i].first, r += b[i].second;
        if (captured[first + i] != std::pair<std::int32_t, std::int32_t>{l, r} && wrong++ < 5)
            ADD_FAILURE() << "frame " << i << ": " << captured[first + i].first << ", " << captured[first + i].second
                          << " instead of " << l << ", " << r;
    }
    EXPECT_EQ(wrong, 0u);
    std::size_t silence = 0;
    for (std::size_t i = first + a.size(); i < captured.size(); ++i) {
        EXPECT_EQ(captured[i], (std::pair<std::int32_t, std::int32_t>{0, 0})) << "after the end, frame " << i;
        if (captured[i] != std::pair<std::int32_t, std::int32_t>{0, 0}) break;
        ++silence;
    }
    // The mix runs out once every track is at its end and play has reached
    // it: what the rings held then plays as silence, and the device starves.
    EXPECT_GT(silence, 0u) << "the run-out plays silence";
    EXPECT_LT(silence, 44100u * 2);
    EXPECT_EQ(sizeAtStop, sizeLater) << "nothing plays after the stop";
}

}  // namespace

// A wave on the command line, its preferences binding output slot 1 to the
// capture device: Space in the SoundFile view plays it at the file's own rate,
// exactly its frames and then only silence, and play ends by itself.
TEST_F(RunningProgram, SpaceInTheSoundFileViewPlaysTheWaveAtItsRateIntoTheBoundDevice) {
    const std::string before = plat::audioConfiguration();
    fs::create_directories(folder / "capture");
    ASSERT_TRUE(plat::setAudioConfiguration("capture:" + (folder / "capture").string()));
    OwnProgramFolder own(folder / "program");
    const fs::path take = folder / "Tone.wav";
    Bytes wave;
    const std::uint32_t frames = 30000;
    wave.insert(wave.end(), {'R', 'I', 'F', 'F'});
    put32(wave, 36 + frames * 2);
    wave.insert(wave.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(wave, 16);
    put16(wave, 1);
    put16(wave, 1);
    put32(wave, 22050);
    put32(wave, 22050 * 2);
    put16(wave, 2);
    put16(wave, 16);
    wave.insert(wave.end(), {'d', 'a', 't', 'a'});
    put32(wave, frames * 2);
    for (std::uint32_t i = 0; i < frames; ++i) put16(wave, (i * 13 % 20000) + 1);
    std::ofstream(take, std::ios::binary).write(reinterpret_cast<const char*>(wave.data()), std::streamsize(wave.size()));
    start();
    prefs.waveOutIds[0] = 0;
    std::snprintf(prefs.waveOutNames[0], sizeof prefs.waveOutNames[0], "Capture Out 01");
    plat::queueMessageBoxButton(kAnswerOk);
    WritePreferencesFile(1);
    ShutdownApplication();
    plat::pumpUntilIdle();
    plat::takeDialogRequests();

    static std::int32_t played;
    static std::int32_t stoppedAlone;
    runProgram({take.string()}, [] {
        FocusView(sfView.hwnd);
        plat::testing::pumpUntilIdle();
        plat::testing::pressKey(plat::kVkSpace);
        plat::testing::pumpUntilIdle();
        played = engineState.load();
        const std::uint32_t start = plat::tickCount();
        while (engineState.load() != kEngineIdle && plat::tickCount() - start < 10000) {
            plat::testing::pumpUntilIdle();
            plat::sleepMs(10);
        }
        stoppedAlone = engineState.load() == kEngineIdle;
        RequestEngineStop();
    });
    plat::setAudioConfiguration(before);
    EXPECT_EQ(played, kEngineSfPlay);
    EXPECT_TRUE(stoppedAlone) << "play ends after the file";
    const Bytes out = readAll(folder / "capture" / "out_01.wav");
    ASSERT_GT(out.size(), 44u + frames * 4);
    EXPECT_EQ(out[24] | out[25] << 8 | out[26] << 16, 22050) << "the device runs at the file's rate";
    // Stereo 16-bit frames: the mono file on both sides, then silence.
    for (std::uint32_t i = 0; i < frames; ++i) {
        const std::size_t at = 44 + std::size_t(i) * 4;
        const std::uint32_t v = (i * 13 % 20000) + 1;
        ASSERT_EQ(out[at] | out[at + 1] << 8, v) << "frame " << i;
        ASSERT_EQ(out[at + 2] | out[at + 3] << 8, v) << "frame " << i;
    }
    for (std::size_t at = 44 + std::size_t(frames) * 4; at < out.size(); ++at) ASSERT_EQ(out[at], 0) << at;
}

namespace {

std::int32_t regionCountWord(const fs::path& session) {
    const Bytes bytes = readAll(session);
    const std::string tag = "REGION DATA    ";
    const auto at = std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end());
    if (at == bytes.end()) return -1;
    const std::size_t o = std::size_t(at - bytes.begin()) + 16;
    return std::int32_t(bytes[o] | bytes[o + 1] << 8 | bytes[o + 2] << 16 | std::uint32_t(bytes[o + 3]) << 24);
}

}  // namespace

// File › Close Session keeps a changed session on Cancel and closes it on No;
// the next save asks for a name; File › Blend Session brings the closed
// session's region back; MultiTrack › SampleRate › Custom takes a typed rate.
TEST_F(RunningProgram, CloseBlendAndCustomRateThroughTheMenus) {
    const fs::path take = folder / "Take 4.wav";
    const fs::path song = folder / "Song.edl";
    const fs::path other = folder / "Other.edl";
    writeWave(take, 5000);
    start();
    ownUndoFolder();
    AddSoundFileToMt(programPath(take).c_str());
    ASSERT_EQ(WriteSessionFile(programPath(song).c_str(), 1, 0, -1, -1), 0);
    plat::pumpUntilIdle();
    plat::takeDialogRequests();

    sessionModified = 1;
    plat::queueMessageBoxButton(2);  // Cancel
    plat::postMessage(mainHwnd, plat::kMsgCommand, 40023, 0);
    plat::testing::pumpUntilIdle();
    EXPECT_EQ(regionCount, 1) << "Cancel keeps the session";
    plat::queueMessageBoxButton(7);  // No
    plat::postMessage(mainHwnd, plat::kMsgCommand, 40023, 0);
    plat::testing::pumpUntilIdle();
    EXPECT_EQ(regionCount, 0);
    EXPECT_EQ(sessionPath[0], '\0');

    plat::takeDialogRequests();
    plat::queueDialogPath(other.string());
    pressCtrlS();
    auto asked = plat::takeDialogRequests();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked[0].kind, plat::DialogKind::Save) << "an untitled session asks its name";
    EXPECT_EQ(regionCountWord(other), 1) << "only the end record";

    plat::queueDialogPath(song.string());
    plat::postMessage(mainHwnd, plat::kMsgCommand, 40218, 0);
    plat::testing::pumpUntilIdle();
    EXPECT_EQ(regionCount, 1);
    pressCtrlS();
    EXPECT_EQ(regionCountWord(other), 2) << "the blended region was saved";

    prompt_typist::answer({"50000", plat::kVkReturn}, [] {
        plat::sendMessage(mainHwnd, plat::kMsgCommand, 40081, 0);
    });
    EXPECT_EQ(sessionSampleRate, 50000u);
    EXPECT_NE(plat::getMenuState(mainMenu, 40081, plat::kMenuByCommand) & plat::kMenuChecked, 0u);
    EXPECT_EQ(plat::getMenuText(mainMenu, 40081, plat::kMenuByCommand), "Custom = 50000");
}
