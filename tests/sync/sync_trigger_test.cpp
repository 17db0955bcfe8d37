// Following incoming MIDI time code: quarter frames into a virtual port, the
// sync monitor run as the sync-trigger thread runs it after each update, the
// main window's messages pumped, and a one-track session playing into the
// manual-clock capture device once the trigger time is reached.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/locks.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/worker_threads.h"
#include "engine/devices.h"
#include "engine/engine_buffers.h"
#include "engine/entry_binding.h"
#include "engine/mix_cycle.h"
#include "engine/mix_rings.h"
#include "engine/strip_block.h"
#include "engine/transport.h"
#include "engine/wave_driver_model.h"
#include "mixer/mixer_params.h"
#include "platform/audio/audio_config.h"
#include "platform/audio/manual_clock.h"
#include "platform/dialogs/dialog_answers.h"
#include "platform/midi/midi_config.h"
#include "platform/midi/virtual_ports.h"
#include "platform/testing/testing.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "sync/midi_devices.h"
#include "sync/time_formats.h"
#include "tests/engine/play_settings.h"
#include "tests/support/mtc_sender.h"
#include "views/multitrack.h"

namespace {

constexpr std::uint32_t kRate = 44100;
constexpr std::uint32_t kFrameSamples = 1470;  // one time-code frame at 30

// The main window's sync messages go to the program's own procedure.
plat::LResult testMainProc(plat::WindowH w, std::uint32_t m, plat::WParam wp, plat::LParam lp) {
    // Creation, destruction and every message not listed take default handling, so the test window
    // never runs the rest of the program's main procedure.
    switch (m) {
    case MsgEngineStopRequest:
    case MsgSyncLight:
    case MsgSyncTriggerReached:
    case MsgSyncTriggerStart:
    case MsgSyncAutoStop:
    case MsgSyncFrameRate: return MainWndProc(w, m, wp, lp);
    default: return plat::defWindowProc(w, m, wp, lp);
    }
}

// Ring 0 is given raw pointers into this vector, so it must not be resized while the engine may
// still read from it.
std::vector<StereoFrame> trackRing;
bool jumpDuringStart = false;
// Installed as trackSourcesPositionedHook, it runs while a start is being prepared and supplies
// track 0 from trackRing.
void feedTrack() {
    if (jumpDuringStart) {
        // 00:01:10:00 whole, while the start is being prepared.
        const std::uint8_t low[8] = {0, 0, 10 & 15, 10 >> 4, 1, 0, 0, 0x6};
        std::vector<std::uint8_t> bytes;
        // Each quarter frame is an F1 byte followed by the piece number in the high nibble and its
        // data in the low one. Piece 2 is 2 << 4 | 10 = 0x2A, the low digit of 10 seconds; piece 7
        // is 0x76, the rate bits with a zero hour.
        for (std::uint8_t p = 0; p < 8; ++p) bytes.insert(bytes.end(), {0xF1, static_cast<std::uint8_t>(p << 4 | low[p])});
        plat::injectMidiInput(1, bytes, 0);
    }
    trackSourceRings[0].playRing = trackRing.data();
    trackSourceRings[0].playRingEnd = trackRing.data() + trackRing.size();
    ringReadPos[0] = 0;
    // Positions are byte offsets at 8 bytes a frame. Reading at 0 and writing at the last frame
    // leaves size - 1 frames to play, whereas a write position wrapped round to 0 would equal the
    // read position. The release store publishes the pointers set above it.
    ringWritePos[0].store(static_cast<std::uint32_t>(trackRing.size() - 1) * 8, std::memory_order_release);
    // The exchange lets only the change from 0 to 1 raise the count, so a repeated call cannot
    // count this source twice.
    if (sourceEnded[0].exchange(1) == 0) ++endedSourceCount;
}

class SyncTrigger : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name goes into the path, so each test of the fixture captures into its own
        // folder.
        folder = (std::filesystem::temp_directory_path() /
                  ("zv_sync_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())))
                     .string();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(plat::setAudioConfiguration("capture:" + folder));
        ASSERT_TRUE(plat::setMidiConfiguration("virtual:3"));
        // From here device time moves only through advanceAudioClock, which lets a test say
        // exactly how much has been played.
        plat::setManualAudioClock(true);
        UseTestPlaySettings(1, 1024, kRate);
        // The engine's state is global and outlives a test, so it is put back by hand before
        // anything is allocated.
        engineStopReason = 0;
        engineState = 0;
        engineRunning = 0;
        mtCursor = MtCursorState{};
        InitMixer();
        UpdateOutputSelfAssignFlags();
        ASSERT_EQ(AllocSourceBuffers(), 0);
        ASSERT_EQ(AllocDeviceBuffers(), 0);
        trackRing.assign(kTrackSourceRingBytes / 8, StereoFrame{0x123400, -0x123400});
        trackSourcesPositionedHook = feedTrack;
        entry = MtEntry{};
        entry.type = 3;
        // Ten minutes at 44100, well past the latest start in these tests, which lies near two
        // minutes.
        entry.end = 600 * kRate;
        terminator = MtEntry{};
        terminator.type = -1;
        entries[0] = entry;
        entries[1] = terminator;
        {
            // The list pointer and its count change together under the edit lock. The count is 1
            // because the terminator is not counted.
            std::lock_guard<plat::Lock> hold(editDataLock);
            mtEntryLists[0][0] = entries;
            mtEntryCount[0][0] = 1;
        }
        trackLayer[0] = 0;

        plat::WindowClass wc;
        wc.className = "SYNC_TRIGGER_TEST_MAIN";
        wc.proc = testMainProc;
        plat::registerClass(wc);
        mainHwnd = plat::createWindow(0, "SYNC_TRIGGER_TEST_MAIN", "ZunVorkel", plat::kStylePopup, 0, 0, 100, 20, 0, 0, 0,
                                      nullptr);
        // Code 1 is 30 frames a second, the rate kFrameSamples depends on.
        StoreFrameRateCode(1);
        prefs.mtcInDevice = 1;
        // Together these set the start: ten further updates of steady time code, a trigger three
        // seconds ahead, and a play position moved back by 20 subframes. At 80 subframes to a
        // frame that is 1470 * 20 / 80 = 367 whole samples.
        prefs.mtcTriggerAdvanceSeconds = 3;
        prefs.mtcTriggerDelayFrames = 10;
        prefs.mtcTriggerLatencySubframes = 20;
        prefs.syncAutoFormatDetect = 1;
        prefs.syncAutoStopDetect = 1;
        OpenSyncDevices();
        plat::takeDialogRequests();
    }
    void TearDown() override {
        // Sync goes off before the engine stops, since chasing would arm itself again after the
        // stop. The messages are then pumped while the window still exists to receive them.
        SetSyncMode(0);
        RequestEngineStop();
        plat::testing::pumpUntilIdle();
        CloseSyncDevices();
        CloseSyncMtcIn();
        plat::destroyWindow(mainHwnd);
        mainHwnd = 0;
        plat::unregisterClass("SYNC_TRIGGER_TEST_MAIN", 0);
        trackSourcesPositionedHook = nullptr;
        {
            // The entries are members of the fixture, so the global list has to let go of them
            // before the fixture is destroyed.
            std::lock_guard<plat::Lock> hold(editDataLock);
            mtEntryLists[0][0] = nullptr;
            mtEntryCount[0][0] = 0;
        }
        trackSourceRings[0] = TrackSourceRing{};
        FreeSourceBuffers();
        FreeDeviceRings();
        plat::setManualAudioClock(false);
        prefs.mtcInDevice = -1;
        // One test moves the offset and another changes the rate; both are global and would carry
        // over into later tests.
        SetSmpteStartOffset(SmpteOffset{});
        StoreFrameRateCode(1);
        plat::setMidiConfiguration("virtual");
        std::filesystem::remove_all(folder);
    }

    // One frame of time code; returns after the monitor has seen the update
    // and the main window's messages have run. The decoder wakes the
    // sync-trigger thread after piece 7, and after piece 3 once it has a
    // whole time.
    void sendFrame(std::int32_t rateNibble = 0x6) {
        // Worked out before sending, because sending moves the piece on. A frame is four quarter
        // frames, so one that begins at piece 4 ends with piece 7.
        const bool update = sender.piece == 4 || mtcReader.fullFrame != 0;
        sender.sendFrame(rateNibble);
        if (update) RunSyncMonitor();
        plat::testing::pumpUntilIdle();
    }
    void sendFrom(std::uint32_t h, std::uint32_t m, std::uint32_t s, std::uint32_t f) { sender.from(h, m, s, f); }
    // The devices played for as long as one frame of time code lasts.
    void playOneFrame() {
        // Mixing comes before the clock advances, and the callbacks are drained last so that they
        // reflect the time just played.
        for (std::int32_t i = 0; i < 4; ++i) RunPlayMixCycles();
        plat::advanceAudioClock(kFrameSamples);
        DrainWaveCallbackQueue();
    }
    static std::uint32_t packed(std::uint32_t h, std::uint32_t m, std::uint32_t s, std::uint32_t f) {
        // Hours take the top byte, so comparing two packed values as integers compares the times.
        // 13 seconds and 12 frames is 0x00000D0C.
        return h << 24 | m << 16 | s << 8 | f;
    }

    std::string folder;
    MtEntry entry{}, terminator{};
    MtEntry entries[2]{};
    mtc_test::Sender sender;
};

TEST_F(SyncTrigger, SteadyTimeCodePreparesTheStartAndTheTriggerStartsTheDevices) {
    SetSyncMode(kSyncChaseMtc);
    ASSERT_EQ(syncWaitActive.load(), 1);
    sendFrom(0, 0, 10, 0);
    sendFrame();  // pieces 0-3: no whole time yet
    // The first update sees 10:02 and takes the countdown from 10 to 9. The tenth brings it to 0
    // with the engine still idle, and the next one starts.
    for (std::int32_t update = 1; update <= 10; ++update) {
        sendFrame();
        ASSERT_EQ(engineState.load(), kEngineIdle) << "update " << update;
    }
    sendFrame();  // the eleventh
    EXPECT_EQ(incomingMtcTime.load(), packed(0, 0, 10, 12));
    ASSERT_EQ(engineState.load(), kEngineMtPlay);
    // The trigger is 10:12 plus three seconds, or 13 * 30 + 12 = 402 frames. That is 590940
    // samples, less the 367 of latency: 590573.
    EXPECT_EQ(mtCursor.playStart, 402u * kFrameSamples - 367u);
    EXPECT_EQ(clockStartPosition, 590573u);
    EXPECT_EQ(syncTriggerTime.load(), packed(0, 0, 13, 12));
    EXPECT_EQ(syncTriggerLocked.load(), 1);
    EXPECT_EQ(syncWaitActive.load(), 0);
    std::uint32_t updates = 11;
    // The engine already counts as playing, yet the devices must stay still up to the last frame
    // before the trigger, even with mix cycles run and the clock advanced.
    while (incomingMtcTime.load() < packed(0, 0, 13, 11)) {
        sendFrame();
        playOneFrame();
        ASSERT_EQ(devicePlayedFrames.load(), 0u) << "update " << ++updates;
    }
    sendFrame();
    ASSERT_EQ(incomingMtcTime.load(), packed(0, 0, 13, 12));
    EXPECT_EQ(syncTriggerTime.load(), kSyncTriggerDisarmed);
    for (std::int32_t i = 0; i < 4; ++i) playOneFrame();
    EXPECT_GT(devicePlayedFrames.load(), 0u);
    EXPECT_EQ(engineState.load(), kEngineMtPlay);

    // The time code stops: auto stop ends play, and chasing arms again.
    sendFrame();
    // No time code arrives between the two checks. The stop travels as a window message, so the
    // engine reads idle only after the pump.
    CheckSyncAutoStop();
    CheckSyncAutoStop();
    plat::testing::pumpUntilIdle();
    EXPECT_EQ(engineState.load(), kEngineIdle);
    EXPECT_EQ(syncWaitActive.load(), 1);
}

TEST_F(SyncTrigger, TheCountRestartsWhenTimeCodeJumpsBack) {
    SetSyncMode(kSyncTriggerMtc);
    EXPECT_EQ(syncWaitActive.load(), 0) << "the play key arms it";
    TogglePlay(1);
    ASSERT_EQ(syncWaitActive.load(), 1);
    sendFrom(0, 0, 20, 0);
    // Eight frames give seven updates, as the first completes no whole time: 10 - 7 = 3.
    for (std::int32_t i = 0; i < 8; ++i) sendFrame();
    EXPECT_EQ(syncDelayCountdown.load(), 3);
    sendFrom(0, 0, 5, 0);
    sendFrame();
    // The update that finds the jump puts back the full count of 10 without using one up, so ten
    // more updates reach 0 and the one after them starts.
    sendFrame();
    EXPECT_EQ(syncDelayCountdown.load(), 10);
    for (std::int32_t i = 0; i < 10; ++i) sendFrame();
    EXPECT_EQ(engineState.load(), kEngineIdle);
    sendFrame();
    EXPECT_EQ(engineState.load(), kEngineMtPlay);
    // A key while the start waits for the trigger stops it.
    TogglePlay(1);
    EXPECT_EQ(engineState.load(), kEngineIdle);
    EXPECT_EQ(syncWaitActive.load(), 0);
}

TEST_F(SyncTrigger, LateTimeAndANewRateStopThePreparedStart) {
    prefs.mtcTriggerAdvanceSeconds = 1;
    // With no delay the first whole time starts the engine, so two frames are enough.
    prefs.mtcTriggerDelayFrames = 0;
    // A slow preparation: the time code runs past the trigger meanwhile.
    SetSyncMode(kSyncChaseMtc);
    // The first update sees 1:00:02 and aims at 1:01:02. feedTrack then injects 1:10:00 during the
    // start, which is already past the trigger. The flag is cleared afterwards so that the next
    // start goes undisturbed.
    jumpDuringStart = true;
    sendFrom(0, 1, 0, 0);
    sendFrame();
    sendFrame();
    jumpDuringStart = false;
    EXPECT_EQ(engineState.load(), kEngineIdle);
    EXPECT_EQ(devicePlayedFrames.load(), 0u);
    EXPECT_EQ(syncWaitActive.load(), 1) << "chasing arms again";

    // Another rate arriving while locked.
    sendFrom(0, 2, 0, 0);
    sendFrame();
    sendFrame();
    ASSERT_EQ(syncTriggerLocked.load(), 1);
    ASSERT_EQ(engineState.load(), kEngineMtPlay);
    // Nibble 0x2 stands for 25 frames a second. The rate travels only in piece 7, so the second of
    // the two frames delivers it.
    for (std::int32_t i = 0; i < 2; ++i) sendFrame(0x2);
    EXPECT_EQ(engineState.load(), kEngineIdle);
    EXPECT_EQ(frameRateCode.load(), 5);
    EXPECT_EQ(syncWaitActive.load(), 1);
}

TEST_F(SyncTrigger, TimeCodeBeforeTheOffsetStartsAtTheOffset) {
    SetSmpteStartOffset(SmpteOffset{0, 0, 0, 0, 1});
    SetSyncMode(kSyncChaseMtc);
    sendFrom(0, 59, 50, 0);
    // The start is prepared at 59:50:12, and three seconds on is still short of the one-hour
    // offset. The trigger therefore moves up to the offset itself, where play begins at sample 0
    // with no latency taken off.
    for (std::int32_t i = 0; i < 12; ++i) sendFrame();
    ASSERT_EQ(engineState.load(), kEngineMtPlay);
    EXPECT_EQ(syncTriggerTime.load(), packed(1, 0, 0, 0));
    EXPECT_EQ(mtCursor.playStart, 0u);
}

}  // namespace
