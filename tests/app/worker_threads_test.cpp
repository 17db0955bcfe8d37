// The sixteen threads after start-up, the region-cache pause, the priority
// options and the stops that must not hang.
#include "tests/app/app_fixture.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

#include "app/locks.h"
#include "app/main_menu.h"
#include "app/preferences.h"
#include "app/threads.h"
#include "app/view_management.h"
#include "app/worker_threads.h"
#include "engine/engine_preparation.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "mixer/ctrl_surfaces.h"
#include "mixer/mixer_params.h"
#include "platform/base/handles.h"
#include "platform/base/sync.h"
#include "platform/base/thread.h"
#include "platform/base/time.h"
#include "platform/ui/menu.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "sync/control_track.h"
#include "sync/midi_devices.h"
#include "views/multitrack.h"

namespace {

bool checked(std::uint32_t id) {
    return (plat::getMenuState(mainMenu, id, plat::kMenuByCommand) & plat::kMenuChecked) != 0;
}

// Waits (bounded) until the thread's busy word reads 0.
bool parksWithin(WorkerThreadId id, std::uint32_t ms) {
    const std::uint32_t start = plat::tickCount();
    while (workerThreads[id].busy != 0) {
        if (plat::tickCount() - start > ms) return false;
        plat::sleepMs(1);
    }
    return true;
}

// One pass of the parked mix thread, as a device callback or the record
// thread gives it; true once the thread has parked again.
bool mixPassWithin(std::uint32_t ms) {
    WorkerThread& t = workerThreads[kMixThread];
    const std::uint32_t before = t.passes;
    plat::resumeThread(t.handle);
    const std::uint32_t start = plat::tickCount();
    while (t.passes == before || t.busy != 0) {
        if (plat::tickCount() - start > ms) return false;
        plat::sleepMs(1);
    }
    return true;
}

std::size_t stopReports() {
    plat::pumpUntilIdle();
    return static_cast<std::size_t>(std::count_if(ownerCalls.begin(), ownerCalls.end(),
                                                  [](const OwnerCall& c) { return c.routine == "FinishEngineStop"; }));
}

// Runs presses on a thread of their own, as the MIDI control-in thread does,
// right after the main window's own edits, with nothing ordering the two but
// what the code does: the flags are relaxed. The main window goes on
// answering while they run, as in use (a press that sends to its windows
// waits for it), then runs what they posted and is checked; the thread lives
// until then, as its end takes the platform's locks.
void pressOnTheControlThread(const std::function<void()>& before, const std::function<void()>& presses,
                             const std::function<void()>& check) {
    std::atomic<bool> go{false}, pressed{false}, handled{false};
    const plat::ThreadH controlIn = plat::createThread(
        [&] {
            while (!go.load(std::memory_order_relaxed)) plat::sleepMs(1);
            presses();
            pressed.store(true, std::memory_order_relaxed);
            while (!handled.load(std::memory_order_relaxed)) plat::sleepMs(1);
            return 0u;
        },
        false);
    ASSERT_NE(controlIn, 0u);
    before();
    go.store(true, std::memory_order_relaxed);
    while (!pressed.load(std::memory_order_relaxed)) {
        plat::pumpUntilIdle();
        plat::sleepMs(1);
    }
    plat::pumpUntilIdle();
    check();
    handled.store(true, std::memory_order_relaxed);
    ASSERT_EQ(plat::waitForObject(controlIn, 5000), plat::kWaitObject0);
    plat::closeHandle(controlIn);
}

// The matched entry of a press from a table: on every page, from value 0.
CtrlMapEntry pressEntry(std::int32_t channelCode, std::int32_t bank, std::int32_t kind, std::int32_t param,
                        std::int32_t valueMax, std::int32_t dataMin, std::int32_t dataMax) {
    CtrlMapEntry e{};
    e.words[kCtrlPage] = -1;
    e.words[kCtrlChannelCode] = channelCode;
    e.words[kCtrlBank] = bank;
    e.words[kCtrlKind] = kind;
    e.words[kCtrlParam] = param;
    e.words[kCtrlValueMin] = 0;
    e.words[kCtrlValueMax] = valueMax;
    e.words[kCtrlDataMin] = dataMin;
    e.words[kCtrlDataMax] = dataMax;
    return e;
}

using WorkerThreads = AppTest;

TEST_F(WorkerThreads, AllSixteenExistAndTheTransportThreadsParkAfterPriming) {
    start();
    for (int i = 0; i < kWorkerThreadCount; ++i) EXPECT_NE(workerThreads[i].handle.load(), 0u) << i;
    const WorkerThreadId parked[] = {kTransportClockThread, kPositionDisplayThread, kMeterDisplayThread,
                                     kDiskStreamThread,     kMixThread,             kRecordThread,
                                     kUiHoverThread,        kWaveDoneThread,        kAsioBufferThread,
                                     kMidiControlInThread};
    for (WorkerThreadId id : parked) EXPECT_TRUE(parksWithin(id, 1000)) << id;
    EXPECT_EQ(threadsHeld.load(), 0);
    EXPECT_EQ(engineStopReason.load(), 0);
    // The display threads fetched their contexts on the primed pass.
    EXPECT_EQ(workerThreads[kPositionDisplayThread].needDcs.load(), 0);
    EXPECT_EQ(workerThreads[kMeterDisplayThread].needDcs.load(), 0);
    EXPECT_EQ(plat::getThreadPriority(workerThreads[kMixThread].handle), plat::kThreadPriorityTimeCritical);
    EXPECT_EQ(plat::getThreadPriority(workerThreads[kRegionCacheThread].handle), plat::kThreadPriorityBelowNormal);
}

// A suspend right after a resume waits for the pass the resume gives: once it
// has returned, no transport thread it waits for runs beside what follows.
TEST_F(WorkerThreads, ASuspendRightAfterAResumeWaitsForThePassItGives) {
    start();
    plat::pumpUntilIdle();  // the stop message of the threads' priming
    const WorkerThreadId waited[] = {kTransportClockThread, kPositionDisplayThread, kMeterDisplayThread,
                                     kDiskStreamThread};
    for (WorkerThreadId id : waited) ASSERT_TRUE(parksWithin(id, 1000)) << id;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        ResumeTransportThreads();
        SuspendTransportThreads();
        std::uint32_t passes[std::size(waited)];
        for (std::size_t i = 0; i < std::size(waited); ++i) {
            EXPECT_EQ(workerThreads[waited[i]].busy.load(), 0) << waited[i];
            passes[i] = workerThreads[waited[i]].passes;
        }
        plat::sleepMs(5);
        for (std::size_t i = 0; i < std::size(waited); ++i)
            EXPECT_EQ(workerThreads[waited[i]].passes.load(), passes[i]) << waited[i];
    }
}

// The wave service, the buffer switch and the record thread resume the mix
// thread again while a stop waits for its teardown; the stop reaches the main
// window once, and after the teardown the stop of a chained play does too.
TEST_F(WorkerThreads, TheMixThreadReportsEachStopOnce) {
    start();
    plat::pumpUntilIdle();  // the stop message of the threads' priming
    commandProbe = recordOwnerCall;  // the stop stays pending while reports arrive
    engineStopReason = kStopEndOfPlay;
    for (int pass = 0; pass < 4; ++pass) ASSERT_TRUE(mixPassWithin(2000)) << pass;
    EXPECT_EQ(stopReports(), 1u);
    FinishEngineStop();
    engineStopReason = kStopEndOfPlay;
    for (int pass = 0; pass < 2; ++pass) ASSERT_TRUE(mixPassWithin(2000)) << pass;
    EXPECT_EQ(stopReports(), 2u);
    commandProbe = nullptr;
    FinishEngineStop();
    EXPECT_EQ(engineStopReason.load(), kStopNone);
}

// The teardown rewrites what the mix and record passes read, so it returns
// with both threads parked: the record thread in the middle of its passes, and
// the mix thread even when it rested between buffers with no device left to
// wake it.
TEST_F(WorkerThreads, ATeardownReturnsWithTheMixAndRecordThreadsParked) {
    start();
    plat::pumpUntilIdle();  // the stop message of the threads' priming
    WorkerThread& mix = workerThreads[kMixThread];
    WorkerThread& record = workerThreads[kRecordThread];
    // Idle, a mix pass finds nothing to mix and rests with busy still set.
    const std::uint32_t mixPasses = mix.passes;
    plat::resumeThread(mix.handle);
    const std::uint32_t begun = plat::tickCount();
    while (mix.passes == mixPasses && plat::tickCount() - begun < 2000) plat::sleepMs(1);
    plat::sleepMs(5);
    ASSERT_NE(mix.passes.load(), mixPasses);
    ASSERT_NE(mix.busy.load(), 0);
    engineState = kEngineRecordReady;
    const std::uint32_t recordPasses = record.passes;
    plat::resumeThread(record.handle);
    while (record.passes == recordPasses && plat::tickCount() - begun < 4000) plat::sleepMs(1);
    ASSERT_NE(record.passes.load(), recordPasses);
    engineStopReason = kStopForced;
    FinishEngineStop();
    EXPECT_EQ(engineState.load(), kEngineIdle);
    EXPECT_EQ(mix.busy.load(), 0);
    EXPECT_EQ(record.busy.load(), 0);
    const std::uint32_t after = record.passes;
    plat::sleepMs(10);
    EXPECT_EQ(record.passes.load(), after);
    plat::pumpUntilIdle();  // the mix thread's report finds the stop done
    EXPECT_EQ(engineStopReason.load(), kStopNone);
}

// A wake that reaches the mix thread inside its last pass before a stop (the
// teardown's after a pass longer than its wait, or a device's) is not kept for
// the park: the thread parks after the pass it was in, and no pass follows
// beside the teardown.
TEST_F(WorkerThreads, AWakeInTheMixThreadsLastPassDoesNotUndoItsPark) {
    start();
    plat::pumpUntilIdle();  // the stop message of the threads' priming
    WorkerThread& mix = workerThreads[kMixThread];
    ASSERT_TRUE(parksWithin(kMixThread, 1000));
    const std::int32_t savedMaster = masterOutputDevice;
    const std::uint32_t savedDeviceBytes = outputDeviceBytes;
    // A live pass that finds the master ring short and mixes a buffer.
    engineState = kEngineLiveInput;
    masterOutputDevice = 0;
    outputDeviceBytes = 4096;
    const std::uint32_t before = mix.passes;
    {
        // The pass waits for the cycle lock, so it is under way while the wake comes.
        std::lock_guard<plat::Lock> hold(mixCycleLock);
        plat::resumeThread(mix.handle);
        plat::resumeThread(mix.handle);
        engineStopReason = kStopForced;
    }
    const std::uint32_t begun = plat::tickCount();
    while ((mix.passes == before || mix.busy != 0) && plat::tickCount() - begun < 2000) plat::sleepMs(1);
    EXPECT_EQ(mix.busy.load(), 0);
    // A pass taken from the wake follows the park at once; give it the time.
    const std::uint32_t parked = plat::tickCount();
    while (mix.passes == before + 1 && plat::tickCount() - parked < 50) plat::sleepMs(1);
    EXPECT_EQ(mix.passes.load(), before + 1);
    EXPECT_EQ(mix.busy.load(), 0);
    engineState = kEngineIdle;
    plat::pumpUntilIdle();  // the mix thread's report, with nothing to tear down
    EXPECT_EQ(engineStopReason.load(), kStopNone);
    masterOutputDevice = savedMaster;
    outputDeviceBytes = savedDeviceBytes;
}

// A stop asked on another thread (a controller's button) while the clock is
// not turning, or a second stop while one is pending, leaves the teardown to
// the main window instead of running it beside the interface thread.
TEST_F(WorkerThreads, AStopFromAnotherThreadIsTornDownByTheMainWindow) {
    start();
    plat::pumpUntilIdle();  // the stop message of the threads' priming
    struct Case {
        const char* name;
        std::int32_t (*stop)();
        std::int32_t pendingReason;
        std::int32_t leftReason;
    };
    const Case cases[] = {
        {"stop key, clock parked", [] { return RequestEngineStop(), 0; }, kStopNone, kStopEndOfPlay},
        {"locate restart, clock parked", [] { return StopEngine(kStopEndOfPlay); }, kStopNone, kStopEndOfPlay},
        {"second stop key", [] { return RequestEngineStop(), 0; }, kStopEndReached, kStopEndReached},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engineState = kEngineMtPlay;
        engineRunning = 1;
        engineStopReason = c.pendingReason;
        // The second stop finds the clock turning, as while the engine runs.
        workerThreads[kTransportClockThread].busy = c.pendingReason != kStopNone ? 1 : 0;
        const plat::ThreadH other = plat::createThread([&c] { return std::uint32_t(c.stop()); }, false);
        ASSERT_NE(other, 0u);
        ASSERT_EQ(plat::waitForObject(other, 5000), plat::kWaitObject0);
        plat::closeHandle(other);
        EXPECT_EQ(engineState.load(), kEngineMtPlay);
        EXPECT_EQ(engineStopReason.load(), c.leftReason);
        workerThreads[kTransportClockThread].busy = 0;
        plat::pumpUntilIdle();
        EXPECT_EQ(engineState.load(), kEngineIdle);
        EXPECT_EQ(engineRunning.load(), 0);
        EXPECT_EQ(engineStopReason.load(), kStopNone);
    }
}

// The controller's ten-second and quick-locate buttons are pressed on the
// MIDI control-in thread while the main window may be tearing down a stop
// already pending: the main window does the relocate and the stop, so the
// after-stop handling reads restart words its own thread wrote. A restart at
// the mouse that left its x behind does not take a ten-second restart there.
TEST_F(WorkerThreads, AControllerLocateIsRunByTheMainWindow) {
    start();
    plat::pumpUntilIdle();  // the stop message of the threads' priming
    sessionSampleRate = 44100;
    const std::int32_t savedLocate = locatePositions[0];
    locatePositions[0] = 300000;
    struct Case {
        const char* name;
        std::int32_t button;
        std::int32_t pendingReason;
        std::uint32_t wantCursor;
    };
    // With a stop pending its teardown comes first, and the press then finds the engine idle.
    const Case cases[] = {
        {"ten seconds back while a stop is pending: a locate after it", 1113, kStopEndReached, 600000 - 441000},
        {"ten seconds back during play: play restarts there", 1113, kStopNone, 600000 - 441000},
        {"quick locate while a stop is pending: a locate after it", 1181, kStopEndReached, 300000},
        {"quick locate during play: play restarts there", 1181, kStopNone, 300000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ctrlInCurrentEntry = CtrlMapEntry{};
        ctrlInCurrentEntry.words[kCtrlPage] = -1;
        ctrlInCurrentEntry.words[kCtrlParam] = c.button;
        ctrlInCurrentEntry.words[kCtrlValueMax] = 1;
        ctrlInData = 127;
        engineState = kEngineMtPlay;
        engineRunning = 1;
        mtCursor.cursor = mtCursor.playStart = 600000;
        postStopAction = kAfterStopNothing;
        postStopArgs[0] = 321;  // a restart at the mouse left its x
        engineStopReason = c.pendingReason;
        if (c.pendingReason != kStopNone) ReportEngineStop();
        // Nothing orders the press with the main window but what the code does:
        // the flags are relaxed, and the thread lives (its end takes the
        // platform's locks) until the main window has run.
        std::atomic<bool> pressed{false}, handled{false};
        const plat::ThreadH controlIn = plat::createThread(
            [&pressed, &handled] {
                MidiControlInCommand();
                pressed.store(true, std::memory_order_relaxed);
                while (!handled.load(std::memory_order_relaxed)) plat::sleepMs(1);
                return 0u;
            },
            false);
        ASSERT_NE(controlIn, 0u);
        while (!pressed.load(std::memory_order_relaxed)) plat::sleepMs(1);
        plat::pumpUntilIdle();
        handled.store(true, std::memory_order_relaxed);
        ASSERT_EQ(plat::waitForObject(controlIn, 5000), plat::kWaitObject0);
        plat::closeHandle(controlIn);
        EXPECT_EQ(mtCursor.playStart, c.wantCursor);
        EXPECT_EQ(mtCursor.cursor, c.wantCursor);
        // The restarted play is stopped for the next case.
        if (engineRunning.load() != 0) FinishEngineStop();
        EXPECT_EQ(engineState.load(), kEngineIdle);
        EXPECT_EQ(engineStopReason.load(), kStopNone);
    }
    ctrlInCurrentEntry = CtrlMapEntry{};
    postStopArgs[0] = 0;
    locatePositions[0] = savedLocate;
}

// The controller's other locates, the zoom and the jogs are pressed on the
// MIDI control-in thread but move the cursor and the zoom the main window
// paints and edits: the main window does the moves, the jogs' in the order
// their bytes came. A move back past the start, then forward: out of order
// it would end at the start.
TEST_F(WorkerThreads, ControllerCursorMovesAreRunByTheMainWindow) {
    start();
    plat::pumpUntilIdle();  // the stop message of the threads' priming
    sessionSampleRate = 44100;
    const std::uint32_t savedZoom = mtView.samplesPerPixel;
    const std::uint32_t savedZero = zeroLocate;
    zeroLocate = 0;
    struct Case {
        const char* name;
        std::int32_t action, button;
        std::vector<std::int32_t> bytes;
        std::uint32_t wantCursor, wantZoom;
    };
    const Case cases[] = {
        {"to the zero locate", 13, 1100, {127}, 0, 1024},
        {"zoom in", 13, 1106, {127}, 5000, 512},
        {"zoom in from the zoom action", 12, 0, {0x41}, 5000, 512},
        {"absolute jog: back past the start, then forward", 13, 1180, {64, 50, 52}, 2048, 1024},
        {"relative jog: back past the start, then forward", 4, 0, {0x02, 0x41}, 4096, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ctrlInCurrentEntry = CtrlMapEntry{};
        ctrlInCurrentEntry.words[kCtrlPage] = -1;
        ctrlInCurrentEntry.words[kCtrlKind] = 0;
        ctrlInCurrentEntry.words[kCtrlParam] = c.button;
        ctrlInCurrentEntry.words[kCtrlValueMin] = 0;
        ctrlInCurrentEntry.words[kCtrlValueMax] = -1;  // the jogs' range: the whole timeline
        ctrlInCurrentEntry.words[kCtrlDataMin] = 0;
        ctrlJogReference = -1;
        engineState = kEngineIdle;
        engineRunning = 0;
        pressOnTheControlThread(
            [] {
                mtView.samplesPerPixel = 1024;
                mtCursor.cursor = mtCursor.playStart = 5000;
            },
            [&c] {
                for (std::int32_t b : c.bytes) {
                    ctrlInData = b;
                    ctrlInActions[c.action]();
                }
            },
            [&c] {
                EXPECT_EQ(mtCursor.cursor, c.wantCursor);
                EXPECT_EQ(mtView.samplesPerPixel, c.wantZoom);
            });
    }
    ctrlInCurrentEntry = CtrlMapEntry{};
    ctrlInData = -1;
    ctrlJogReference = -1;
    mtView.samplesPerPixel = savedZoom;
    zeroLocate = savedZero;
}

// The controller's picks, switches and latch buttons are pressed on the MIDI
// control-in thread while the main window paints and edits what they change:
// the hot track and the mixers' follow, the layers, the take mode, the
// select mode and entry adjust a latch button ends, the automation written
// at the cursor and the views the conditions test. The main window does all
// of it; the control thread keeps only the controller's own words.
TEST_F(WorkerThreads, ControllerPicksAndLatchEndsAreRunByTheMainWindow) {
    start();
    plat::pumpUntilIdle();  // the stop message of the threads' priming
    struct Case {
        const char* name;
        std::int32_t action, button, channelCode, bank, kind, valueMax, dataMax;
        std::int32_t data;
        void (*before)();  // the main window's own edits, unordered with the press
        bool (*after)();   // what shows once the main window has run
    };
    const Case cases[] = {
        {"channel pick by a section code", 13, 1148, kCtrlFirstOutputCode, 0, 0, 1, 127, 127,
         [] { mixerFollowPending = 1; },
         [] { return ctrlBankOffset == GetMixerViewIndex(mixerFirstOutput) && mixerFollowPending == 0; }},
        {"track layer step up", 13, 1177, 5, 0, 0, 1, -15, 127,
         [] {
             // The region cache reads the layers under this lock.
             std::lock_guard<plat::Lock> hold(editDataLock);
             trackLayer[5] = 0;
         },
         [] { return trackLayer[5] == 1; }},
        {"multi-take mode on", 13, 1178, 0, 0, 0, 2, 127, 127, [] { multiTakeMode = 0; },
         [] { return multiTakeMode == 2; }},
        {"bank up", 6, 0, 0, 8, 0, 0, 127, 127,
         [] {
             mixerFollowPending = 1;
             hotTrack.hotRow = 0;
         },
         [] {
             return ctrlBankOffset == 1 && mixerFollowPending == 0 &&
                    trackOrder[hotTrack.hotRow] == mixerChannelOrder[1];
         }},
        {"channel select", 10, 0, 3, 0, 0, 0, 127, -1,
         [] {
             mixerFollowPending = 1;
             hotTrack.hotRow = 0;
         },
         [] { return mixerFollowPending == 0 && trackOrder[hotTrack.hotRow] == mixerChannelOrder[3]; }},
        {"section step shows the position", 8, 0, 0, 0, 0, 5, 3, 0x42, [] { mtCursor.cursor = 5000; },
         [] { return ctrlSection == 2; }},
        {"fader written as automation at the cursor", 0, kInParamFader, 0, 0, kChannelInput, 400, 127, 127,
         [] { mtCursor.cursor = 5000; },
         [] {
             const AutomationList& l = automationLists[trackLayer[0]][0];
             return l.count == 1 && l.entries[0].position == 5000 && l.entries[0].param == kInParamFader;
         }},
        {"Shift latch ends a controller selection", 13, 1115, 0, 0, 0, 1, 127, 127,
         [] {
             ToggleSelectMode();
             controllerSelectMode = 1;
         },
         [] { return selectMode == 0 && controllerSelectMode == 0 && ctrlShiftLatch == 0; }},
        {"Alt latch ends a controller entry adjust", 13, 1117, 0, 0, 0, 1, 127, 127,
         [] {
             ctrlEntryAdjust = 1;
             entryAdjust.active = 1;
         },
         [] { return ctrlEntryAdjust == 0 && entryAdjust.active == 0 && ctrlAltLatch == 0; }},
        {"channel scroll while the Control Track view has the focus", 11, 0, 0, 0, 105, 65, 127, 0x41,
         [] {
             ToggleCtrlTrackViewOwner();  // the view is made again, on its own
             FocusView(ctrlTrackView.hwnd);
             ctrlScrollBusy = 0;
             hotTrack.hotRow = 0;
         },
         [] { return hotTrack.hotRow == 1; }},
    };
    // The switch is on before the presses: the change path reads it on the control thread.
    automationWrite = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ctrlInCurrentEntry =
            pressEntry(c.channelCode, c.bank, c.kind, c.button, c.valueMax, c.action == 8 ? 1 : 0, c.dataMax);
        ctrlInData = c.data;
        ctrlInDataMsb = -1;
        ctrlBankOffset = 0;
        ctrlBankStepMode = 0;
        ctrlSection = 0;
        ctrlLatchesClearAfter = 0;
        pressOnTheControlThread(c.before, [&c] { ctrlInActions[c.action](); }, [&c] { EXPECT_TRUE(c.after()); });
    }
    ToggleCtrlTrackViewOwner();
    HideCtrlTrackView();
    automationWrite = 0;
    multiTakeMode = 0;
    ctrlInCurrentEntry = CtrlMapEntry{};
    ctrlInData = -1;
}

// A readout drag steps on the hover thread while the main window moves the
// cursor: each change is written as automation there, at its cursor.
TEST_F(WorkerThreads, ChangesOnTheHoverThreadAreWrittenAsAutomationByTheMainWindow) {
    start();
    plat::pumpUntilIdle();  // the stop message of the threads' priming
    automationWrite = 1;
    ResetAutomationList(0, trackLayer[0]);
    mtCursor.cursor = 7000;
    constexpr std::int32_t kSteps = 50;
    std::atomic<bool> done{false};
    const plat::ThreadH hover = plat::createThread(
        [&] {
            for (std::int32_t i = 1; i <= kSteps; ++i) {
                // As a readout drag steps.
                std::lock_guard<plat::Lock> hold(mixerViewLock);
                ChangeMixerParam(MixerChange{0, kInParamFader, i, 0, 400});
            }
            done.store(true);
            return 0u;
        },
        false);
    ASSERT_NE(hover, 0u);
    // The main window's own cursor moves, unordered with the steps but for
    // the hand-over.
    for (std::uint32_t at = 7000; !done.load(); at = at == 7000 ? 9000 : 7000) {
        mtCursor.cursor = at;
        plat::pumpUntilIdle();
        plat::sleepMs(1);
    }
    ASSERT_EQ(plat::waitForObject(hover, 5000), plat::kWaitObject0);
    plat::closeHandle(hover);
    mtCursor.cursor = 7000;
    plat::pumpUntilIdle();
    const AutomationList& l = automationLists[trackLayer[0]][0];
    ASSERT_GE(l.count, 1);
    EXPECT_EQ(l.entries[l.count - 1].param, kInParamFader);
    EXPECT_EQ(mixerParams[0][kInParamFader], kSteps);
    automationWrite = 0;
    ResetAutomationList(0, trackLayer[0]);
}

// The transport buttons and the strip moves are pressed on the MIDI
// control-in thread while the main window edits what they read: the preload
// prompt, the record window's meter count, the mixer's strip order and the
// automation write and offset switches. The presses read each as one word
// the main window publishes, and what they post or change follows it.
TEST_F(WorkerThreads, ControllerTransportAndStripPressesReadTheMainWindowsWords) {
    start();
    plat::pumpUntilIdle();  // the stop message of the threads' priming
    std::int32_t swapped[kMixerChannels], identity[kMixerChannels];
    for (std::int32_t s = 0; s < kMixerChannels; ++s) swapped[s] = identity[s] = s;
    std::swap(swapped[2], swapped[7]);
    auto called = [](const char* routine) {
        return std::any_of(ownerCalls.begin(), ownerCalls.end(),
                           [routine](const OwnerCall& c) { return c.routine == routine; });
    };
    struct Case {
        const char* name;
        std::int32_t action, param, channelCode, kind, valueMax;
        bool probe;  // the main window reports the transport routines instead of running them
        std::function<void()> before;  // the main window's own edits, unordered with the press
        std::function<bool()> after;   // what shows once the main window has run
    };
    const Case cases[] = {
        {"play with no meters and no preload prompt", 13, 1121, 0, 0, 1, true,
         [] {
             preloadPromptPending = 0;
             recordMeterCount = 0;
         },
         [&called] { return called("PlayMultiTrackButton") && !called("PlayRecordTransport"); }},
        {"record ready while the record window has a meter", 13, 1125, 0, 0, 1, true, [] { recordMeterCount = 1; },
         [&called] { return called("ArmRecordReady"); }},
        {"fader at a strip the main window reorders, write and offset off", 0, kInParamFader, 2, kChannelInput, 400,
         false,
         [&swapped] {
             SetMixerChannelOrder(swapped);
             automationWrite = 0;
             automationOffsetMode = 0;
         },
         [] {
             return mixerParams[7][kInParamFader] == 400 && mixerDrawnParams[7][kInParamFader] == 400 &&
                    mixerParams[2][kInParamFader] != 400;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ctrlInCurrentEntry = pressEntry(c.channelCode, 0, c.kind, c.param, c.valueMax, 0, 127);
        ctrlInData = 127;
        ctrlInDataMsb = -1;
        ctrlLatchesClearAfter = 0;
        ownerCalls.clear();
        commandProbe = c.probe ? recordOwnerCall : nullptr;
        pressOnTheControlThread(c.before, [&c] { ctrlInActions[c.action](); }, [&c] { EXPECT_TRUE(c.after()); });
        commandProbe = nullptr;
    }
    SetMixerChannelOrder(identity);
    recordMeterCount = 0;
    ctrlInCurrentEntry = CtrlMapEntry{};
    ctrlInData = -1;
}

TEST_F(WorkerThreads, PauseOfAParkedRegionCacheReturnsAtOnce) {
    start();
    PauseRegionCacheThread();  // waits for a pass in progress
    // A thread resumed but not yet at work parks at its next pass.
    ASSERT_TRUE(parksWithin(kRegionCacheThread, 5000));
    const std::int64_t before = plat::performanceCounter();
    PauseRegionCacheThread();
    const std::int64_t took = plat::performanceCounter() - before;
    EXPECT_LT(took, plat::performanceFrequency() / 1000);  // under a millisecond
    // A resume while the engine runs does nothing; after it stops it resumes.
    engineRunning = 1;
    ResumeRegionCacheThread();
    EXPECT_EQ(workerThreads[kRegionCacheThread].busy.load(), 0);
    engineRunning = 0;
    ResumeRegionCacheThread();
    EXPECT_NE(workerThreads[kRegionCacheThread].busy.load(), 0);
    PauseRegionCacheThread();
    EXPECT_TRUE(parksWithin(kRegionCacheThread, 1000));
}

// The cache thread costs nothing at rest: one pass per resume, and a resume
// that arrives while a pass is under way gives exactly one pass more.
TEST_F(WorkerThreads, RegionCacheRunsOnePassPerResumeAndNoneAtRest) {
    start();
    WorkerThread& t = workerThreads[kRegionCacheThread];
    prefs.peakDataCaching = 1;
    ASSERT_TRUE(parksWithin(kRegionCacheThread, 3000));
    const std::uint32_t atRest = t.passes;
    plat::sleepMs(100);
    EXPECT_EQ(t.passes.load(), atRest);
    {
        // The pass counts the regions under the edit lock, so holding it keeps
        // the pass under way while the second resume arrives.
        std::lock_guard<plat::Lock> hold(editDataLock);
        ResumeRegionCacheThread();
        const std::uint32_t begun = plat::tickCount();
        while (t.busy != 2 && plat::tickCount() - begun < 3000) plat::sleepMs(1);
        ASSERT_EQ(t.busy.load(), 2);
        ResumeRegionCacheThread();
    }
    const std::uint32_t begun = plat::tickCount();
    while (t.passes < atRest + 2 && plat::tickCount() - begun < 3000) plat::sleepMs(1);
    ASSERT_TRUE(parksWithin(kRegionCacheThread, 3000));
    EXPECT_EQ(t.passes.load(), atRest + 2);
}

TEST_F(WorkerThreads, PriorityClassItemsToggleAndTheSecondChoiceReturnsToNormal) {
    start();
    struct Step {
        std::uint32_t item;
        std::uint32_t priorityClass;
        std::uint32_t expectClass;
        bool high;
        bool realtime;
    };
    const Step steps[] = {
        {kCmdForceHighPriority, plat::kHighPriorityClass, plat::kHighPriorityClass, true, false},
        {kCmdForceHighPriority, plat::kHighPriorityClass, plat::kNormalPriorityClass, false, false},
        {kCmdForceRealtimePriority, plat::kRealtimePriorityClass, plat::kRealtimePriorityClass, false, true},
        {kCmdForceHighPriority, plat::kHighPriorityClass, plat::kHighPriorityClass, true, false},
        {kCmdForceHighPriority, plat::kHighPriorityClass, plat::kNormalPriorityClass, false, false},
    };
    for (const Step& s : steps) {
        plat::sendMessage(mainHwnd, plat::kMsgCommand, s.item, 0);
        EXPECT_EQ(plat::getPriorityClass(plat::kCurrentProcess), s.expectClass);
        EXPECT_EQ(prefs.priorityClass, s.expectClass);
        EXPECT_EQ(checked(kCmdForceHighPriority), s.high);
        EXPECT_EQ(checked(kCmdForceRealtimePriority), s.realtime);
    }
}

TEST_F(WorkerThreads, ForceSingleCpuIsGreyedOnOneProcessorAndTogglesItsMark) {
    start();
    const std::uint64_t real = processAffinityMask;
    processAffinityMask = 1;
    InitMenuStates();
    EXPECT_NE(plat::getMenuState(mainMenu, kCmdForceSingleCpu, plat::kMenuByCommand) & plat::kMenuGrayed, 0u);
    processAffinityMask = real;
    prefs.forceSingleCpu = 0;
    ToggleForceSingleCpu();
    EXPECT_TRUE(checked(kCmdForceSingleCpu));
    ToggleForceSingleCpu();
    EXPECT_FALSE(checked(kCmdForceSingleCpu));
}

TEST_F(WorkerThreads, ViewRedrawThreadEndsOnItsMessageEvenWhileShuttingDown) {
    start();
    shuttingDown = 1;
    WorkerThread& t = workerThreads[kViewRedrawThread];
    StopThread(t.handle, t.threadId, nullptr);
    EXPECT_EQ(t.handle.load(), 0u);
    EXPECT_EQ(workerThreadsStuck, 0);
    shuttingDown = 0;
}

TEST_F(WorkerThreads, StopOfAThreadThatNeverEndsGivesUpAndReports) {
    std::atomic<std::int32_t> stop{0};
    std::atomic<std::int32_t> release{0};
    std::uint32_t id = 0;
    std::atomic<plat::ThreadH> handle{plat::createThread(
        [&release]() -> std::uint32_t {
            while (release == 0) plat::sleepMs(1);  // ignores its stop word
            return 0;
        },
        false, &id)};
    const plat::ThreadH h = handle;
    const std::int32_t stuckBefore = workerThreadsStuck;
    threadStopTimeoutMs = 50;
    StopThread(handle, id, &stop);
    threadStopTimeoutMs = 5000;
    EXPECT_EQ(workerThreadsStuck, stuckBefore + 1);
    EXPECT_EQ(handle.load(), 0u);
    release = 1;
    EXPECT_EQ(plat::waitForObject(h, 5000), plat::kWaitObject0);
    plat::closeHandle(h);
}

}  // namespace
