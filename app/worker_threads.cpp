// The sixteen worker threads: one loop frame shared by the periodic threads
// (stop flag, shutdown test, self-suspension, period), the callback-driven
// threads that run one pass per wake-up, the mix and record threads' own
// endings, the view-redraw thread's message loop, and the controllers'
// handshakes. Control words are atomics; no lock is held across a handshake.
// What a pass does lives with its subsystem (engine/transport_passes.h,
// engine/region_cache.h, sync/position_passes.h, views/view_threads.h).
#include "app/worker_threads.h"

#include <cstdio>
#include <mutex>

#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/threads.h"
#include "engine/wave_driver_model.h"
#include "engine/console_link.h"
#include "engine/devices.h"
#include "engine/region_cache.h"
#include "engine/transport.h"
#include "engine/transport_passes.h"
#include "platform/base/handles.h"
#include "platform/base/thread.h"
#include "platform/base/time.h"
#include "platform/gfx/dc.h"
#include "platform/ui/paint.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "sync/position_passes.h"
#include "sync/time_formats.h"
#include "views/view_threads.h"

WorkerThread workerThreads[kWorkerThreadCount];
std::atomic<std::int32_t> threadsHeld{0};
plat::ProcessH processHandle = 0;
std::uint32_t processId = 0;
plat::ThreadH uiThreadHandle = 0;
std::uint32_t uiThreadId = 0;
std::uint64_t processAffinityMask = 1;
std::uint32_t performanceFrequency32 = 0;
std::int64_t performanceFrequency64 = 0;
std::int32_t workerThreadsMissing = 0;
std::int32_t workerThreadsStuck = 0;
std::uint32_t threadStopTimeoutMs = 5000;

namespace {

constexpr std::uint32_t kDiskStreamPeriodMs = 1;
constexpr std::uint32_t kRegionCacheResumeDelayMs = 500;

enum class Cpu : std::uint8_t { First, Audio };  // Audio: the second unless forced single

struct ThreadSpec {
    int priority;
    Cpu cpu;
    std::uint32_t periodMs;
    plat::ThreadEntry entry;
};

void parkSelf(WorkerThread& t) {
    t.suspendRequest = 0;
    t.busy = 0;
    plat::suspendThread(plat::kCurrentThread);
}

// Sleeps, waking early when the thread is told to stop.
void sleepUnlessStopped(WorkerThread& t, std::uint32_t ms) {
    const std::uint32_t start = plat::tickCount();
    while (t.stopRequest == 0 && plat::tickCount() - start < ms) plat::sleepMs(ms < 10 ? ms : 10);
}

void FetchPositionThreadDcs();
void FetchMeterThreadDcs();
void ReleasePositionThreadDcs();
void ReleaseMeterThreadDcs();

// The frame of threads 1, 2, 6 to 10, 12, 15 and 16: the pass runs unless the
// program is shutting down (and, for the transport threads, while the threads
// are being primed); a pending suspend request parks the thread after it.
template <typename Pass>
std::uint32_t runWorkerLoop(WorkerThreadId id, bool transport, bool sleepFirst, Pass pass) {
    WorkerThread& t = workerThreads[id];
    for (;;) {
        if (t.stopRequest != 0) {
            if (id == kPositionDisplayThread) ReleasePositionThreadDcs();
            if (id == kMeterDisplayThread) ReleaseMeterThreadDcs();
            t.busy = 0;  // a resume may have set it (ResumeTransportThreads)
            return 0;
        }
        if (sleepFirst) plat::sleepMs(t.period);
        if (shuttingDown == 0) {
            t.busy = 1;
            // Fetching its own contexts is no engine step: it runs while the
            // threads are held, which is when the priming asks for it.
            if (t.needDcs != 0) {
                t.needDcs = 0;
                if (id == kPositionDisplayThread) FetchPositionThreadDcs();
                if (id == kMeterDisplayThread) FetchMeterThreadDcs();
            } else if (!(transport && threadsHeld != 0)) {
                pass(t);
                ++t.passes;
            }
        }
        if (t.suspendRequest != 0) {
            parkSelf(t);
            continue;
        }
        if (!sleepFirst) plat::sleepMs(t.period);
    }
}

// Threads that run one pass per wake-up and park until their callback wakes them.
template <typename Pass>
std::uint32_t runCallbackLoop(WorkerThreadId id, Pass pass) {
    WorkerThread& t = workerThreads[id];
    for (;;) {
        if (t.stopRequest != 0) return 0;
        if (shuttingDown == 0) {
            t.busy = 1;
            pass();
            ++t.passes;
        }
        parkSelf(t);
    }
}

// The display threads draw through device contexts of their own, so no
// drawing lock is needed for them; the views' contexts join when the views
// exist.
plat::DcH positionMainDc = 0;
plat::DcH positionThreadLedDc = 0;
plat::DcH meterMainDc = 0;
plat::DcH meterMemoryDc = 0;

void fetchThreadDcs(plat::DcH& windowDc, plat::DcH& memoryDc) {
    if (windowDc == 0 && mainHwnd != 0) windowDc = plat::getDC(mainHwnd);
    if (memoryDc == 0 && windowDc != 0) memoryDc = plat::createCompatibleDc(windowDc);
}
void releaseThreadDcs(plat::DcH& windowDc, plat::DcH& memoryDc) {
    if (memoryDc != 0) plat::deleteDc(memoryDc);
    if (windowDc != 0) plat::releaseDC(mainHwnd, windowDc);
    memoryDc = windowDc = 0;
}
void FetchPositionThreadDcs() {
    fetchThreadDcs(positionMainDc, positionThreadLedDc);
    FetchPositionDisplayDcs();
}
void FetchMeterThreadDcs() { fetchThreadDcs(meterMainDc, meterMemoryDc); }
void ReleasePositionThreadDcs() {
    releaseThreadDcs(positionMainDc, positionThreadLedDc);
    ReleasePositionDisplayDcs();
}
void ReleaseMeterThreadDcs() { releaseThreadDcs(meterMainDc, meterMemoryDc); }

// --- one pass of each thread --------------------------------------------------

void blinkPass(WorkerThread& t) {
    const std::int32_t phase = t.phase ^ 1;
    t.phase = phase;
    DrawBlinkPhase(phase);
    if (t.userCount == 0) {
        t.suspendRequest = 1;
        t.phase = 0;
    }
}

// The teardown's wake of a mix thread resting between buffers against the
// thread's park on a stop.
std::mutex mixRestHandshake;

// A wake that came during the pass (the teardown's, after a pass longer than
// its wait, or a device's for a buffer this stop will not mix) would be taken
// by the park's suspend as the next pass, beside the teardown: it is dropped
// first, by a resume of its own taken at once.
void parkForStop(WorkerThread& t) {
    {
        std::lock_guard<std::mutex> hold(mixRestHandshake);
        plat::resumeThread(t.handle);
        plat::suspendThread(plat::kCurrentThread);
        t.suspendRequest = 0;
        t.busy = 0;
    }
    plat::suspendThread(plat::kCurrentThread);
}

std::uint32_t mixThreadMain(void*) {
    WorkerThread& t = workerThreads[kMixThread];
    for (;;) {
        if (t.stopRequest != 0) return 0;
        if (shuttingDown == 0) {
            t.busy = 1;
            if (threadsHeld != 0) plat::sleepMs(1);
            else {
                if (RunMixPass() == 0) t.userCount = 1;  // nothing to mix: park
                ++t.passes;
            }
        } else {
            plat::sleepMs(1);
        }
        if (engineStopReason != 0) {
            // The wave service, the buffer switch and the record thread resume
            // this thread again before the teardown runs: one report a stop.
            ReportEngineStop();
            parkForStop(t);
            continue;
        }
        if (t.userCount != 0) {
            t.userCount = 0;
            if (qdvLinkActive != 0) plat::sleepMs(2);
            else if (kesmoDevicesOpen != 0) plat::sleepMs(1);
            else plat::suspendThread(plat::kCurrentThread);  // busy stays set
        }
    }
}

std::uint32_t recordThreadMain(void*) {
    WorkerThread& t = workerThreads[kRecordThread];
    for (;;) {
        if (t.stopRequest != 0) return 0;
        if (shuttingDown == 0) {
            t.busy = 1;
            if (threadsHeld == 0 && RunRecordPass()) ++t.passes;
        }
        if (engineStopReason != 0) {
            const std::int32_t s = engineState;
            if (workerThreads[kMixThread].busy != 0 &&
                (s == kEngineRecording || s == kEngineRecordReady)) {
                plat::resumeThread(workerThreads[kMixThread].handle);
            }
            parkSelf(t);
            continue;
        }
        plat::sleepMs(1);
    }
}

// The region-cache thread runs one pass per resume and parks after it, so it
// costs nothing at rest: everything that changes what it caches resumes it.
// Its busy word, its request and its pass-again word (userCount) change
// together under this lock, so a resume that arrives during a pass gives one
// more pass and a pause never lets a pass begin. Nothing is taken inside it.
std::mutex regionCacheHandshake;
// The caching settings as the last resume found them: the thread reads these,
// never the preferences the user-interface thread writes.
constexpr std::int32_t kCachePeaks = 1, kCacheAudio = 2;
std::atomic<std::int32_t> regionCacheJobs{0};

std::uint32_t regionCacheThreadMain(void*) {
    WorkerThread& t = workerThreads[kRegionCacheThread];
    for (;;) {
        if (t.stopRequest != 0) return 0;
        bool work = false;
        {
            std::lock_guard<std::mutex> hold(regionCacheHandshake);
            t.busy = 2;
            work = shuttingDown == 0 && t.suspendRequest == 0;
        }
        if (work) {
            const std::int32_t jobs = regionCacheJobs;
            RunRegionCachePass((jobs & kCachePeaks) != 0, (jobs & kCacheAudio) != 0);
            ++t.passes;
        }
        bool again = false;
        {
            std::lock_guard<std::mutex> hold(regionCacheHandshake);
            again = t.suspendRequest == 0 && t.userCount != 0 && shuttingDown == 0;
            t.userCount = 0;
            t.suspendRequest = 0;
            t.busy = again ? 1 : 0;
        }
        // A resume that came after busy went to 0 left its wake-up permit, so
        // this returns at once for it.
        if (!again) plat::suspendThread(plat::kCurrentThread);
        sleepUnlessStopped(t, kRegionCacheResumeDelayMs);
    }
}

std::uint32_t viewRedrawThreadMain(void*) {
    WorkerThread& t = workerThreads[kViewRedrawThread];
    plat::Message msg;
    plat::peekMessage(msg, plat::kNoHandle, 0, 0, 0);  // makes the queue
    t.busy = 1;  // tells StartWorkerThreads the queue exists
    while (plat::getMessage(msg, plat::kNoHandle, 0, 0) > 0) {
        if (msg.message == MsgEndViewRedraw) break;
        if (shuttingDown != 0) continue;
        HandleViewRedrawMessage(msg.message, static_cast<std::int32_t>(msg.wParam),
                                static_cast<std::int32_t>(msg.lParam));
        ++t.passes;
    }
    t.busy = 0;
    return 0;
}

#define ZV_WORKER(name, transport, sleepFirst, pass)                                     \
    [](void*) -> std::uint32_t { return runWorkerLoop(name, transport, sleepFirst, pass); }
#define ZV_CALLBACK(name, pass) [](void*) -> std::uint32_t { return runCallbackLoop(name, pass); }

const ThreadSpec kThreadSpecs[kWorkerThreadCount] = {
    {plat::kThreadPriorityNormal, Cpu::First, 30, ZV_WORKER(kUiHoverThread, false, false, [](WorkerThread&) { RunHoverPass(); })},
    {plat::kThreadPriorityNormal, Cpu::First, 200, ZV_WORKER(kBlinkThread, false, false, blinkPass)},
    {plat::kThreadPriorityTimeCritical, Cpu::Audio, 0, ZV_CALLBACK(kWaveDoneThread, DrainWaveCallbackQueue)},
    // No work is ever given to it; each wake-up parks it again.
    {plat::kThreadPriorityTimeCritical, Cpu::Audio, 0, ZV_CALLBACK(kAsioBufferThread, [] {})},
    {plat::kThreadPriorityTimeCritical, Cpu::Audio, 0, mixThreadMain},
    {plat::kThreadPriorityHighest, Cpu::Audio, 1, recordThreadMain},
    {plat::kThreadPriorityNormal, Cpu::First, kDiskStreamPeriodMs,
     ZV_WORKER(kDiskStreamThread, true, true, [](WorkerThread&) { RunDiskStreamPass(); })},
    {plat::kThreadPriorityTimeCritical, Cpu::First, 1,
     ZV_WORKER(kTransportClockThread, true, false, [](WorkerThread&) { RunTransportClockPass(); })},
    {plat::kThreadPriorityHighest, Cpu::First, 24,
     ZV_WORKER(kPositionDisplayThread, true, false, [](WorkerThread&) { RunPositionDisplayPass(); })},
    {plat::kThreadPriorityAboveNormal, Cpu::First, 12,
     ZV_WORKER(kMeterDisplayThread, true, false, [](WorkerThread&) { RunMeterDisplayPass(); })},
    {plat::kThreadPriorityNormal, Cpu::First, 0, viewRedrawThreadMain},
    // One pass per resume instead of a period (see regionCacheThreadMain).
    {plat::kThreadPriorityBelowNormal, Cpu::First, 0, regionCacheThreadMain},
    {plat::kThreadPriorityHighest, Cpu::First, 0, ZV_CALLBACK(kMidiControlInThread, ProcessMidiControlIn)},
    {plat::kThreadPriorityTimeCritical, Cpu::First, 0, ZV_CALLBACK(kSyncTriggerThread, RunSyncMonitor)},
    {plat::kThreadPriorityTimeCritical, Cpu::First, 1, ZV_WORKER(kMtcOutThread, true, false, [](WorkerThread&) { RunMtcOutPass(); })},
    {plat::kThreadPriorityNormal, Cpu::First, 400,
     ZV_WORKER(kSyncAutoStopThread, false, true, [](WorkerThread&) { CheckSyncAutoStop(); })},
};

#undef ZV_WORKER
#undef ZV_CALLBACK

std::uint64_t affinityFor(Cpu cpu, std::int32_t forceSingle) {
    return cpu == Cpu::Audio && forceSingle == 0 ? 2 : 1;
}

void resume(WorkerThreadId id) { plat::resumeThread(workerThreads[id].handle); }

// A thread parked by request is busy from its resume, not from when it wakes:
// a suspend that follows at once waits for the pass the resume gives. The loop
// clears it when it parks again or ends; a thread never created has none.
void resumeBusy(WorkerThreadId id) {
    if (workerThreads[id].handle == 0) return;
    workerThreads[id].busy = 1;
    resume(id);
}

void waitUntilIdle(WorkerThreadId id) {
    // A thread that was never created has no pass to finish.
    while (workerThreads[id].handle != 0 && workerThreads[id].busy != 0) plat::sleepMs(1);
}

// The five transport threads a suspend parks, and the ones it waits for.
constexpr WorkerThreadId kParkedByRequest[] = {kTransportClockThread, kPositionDisplayThread,
                                               kMeterDisplayThread, kDiskStreamThread, kMtcOutThread};
constexpr WorkerThreadId kWaitedForPark[] = {kTransportClockThread, kPositionDisplayThread,
                                             kMeterDisplayThread, kDiskStreamThread};

}  // namespace

void StartWorkerThreads() {
    performanceFrequency64 = plat::performanceFrequency();
    performanceFrequency32 = static_cast<std::uint32_t>(performanceFrequency64);
    plat::beginTimerPeriod(1);
    // The nineteen locks live for the whole process (locks.cpp); creating them
    // in table order is their construction.

    processHandle = plat::kCurrentProcess;
    processId = plat::currentProcessId();
    std::uint64_t systemMask = 0;
    if (!plat::getProcessAffinityMask(processHandle, &processAffinityMask, &systemMask) ||
        processAffinityMask == 0) {
        processAffinityMask = 1;
    }
    uiThreadHandle = plat::kCurrentThread;
    uiThreadId = plat::currentThreadId();
    plat::setThreadPriority(uiThreadHandle, plat::kThreadPriorityNormal);
    if (processAffinityMask > 1) plat::setThreadAffinityMask(uiThreadHandle, 1);

    workerThreadsMissing = 0;
    for (int i = 0; i < kWorkerThreadCount; ++i) {
        WorkerThread& t = workerThreads[i];
        const ThreadSpec& spec = kThreadSpecs[i];
        t.stopRequest = 0;
        t.suspendRequest = 0;
        t.busy = 0;
        t.needDcs = 0;
        t.userCount = 0;
        t.phase = 0;
        t.passes = 0;
        t.period = spec.periodMs;
        std::uint32_t id = 0;
        const plat::ThreadH h = plat::createThread(spec.entry, nullptr, true, &id);
        t.threadId = id;
        t.handle = h;
        if (h == 0) {
            ++workerThreadsMissing;
            continue;
        }
        plat::setThreadPriority(h, spec.priority);
        if (processAffinityMask > 1) plat::setThreadAffinityMask(h, affinityFor(spec.cpu, 0));
    }
    WorkerThread& redraw = workerThreads[kViewRedrawThread];
    if (redraw.handle != 0) {
        resume(kViewRedrawThread);
        // Thread messages need its queue; it says so through busy.
        const std::uint32_t start = plat::tickCount();
        while (redraw.busy == 0 && plat::tickCount() - start < threadStopTimeoutMs) plat::sleepMs(1);
    }
    // The preferences are not read yet; start-up applies the saved
    // force-single-CPU setting once they are.
    SetThreadAffinities(0);
}

void StopThread(std::atomic<plat::ThreadH>& handle, std::uint32_t threadId,
                std::atomic<std::int32_t>* stopRequest) {
    const plat::ThreadH h = handle;
    if (h == 0) return;
    if (stopRequest != nullptr) {
        *stopRequest = 1;
        plat::resumeThread(h);
    } else {
        plat::postThreadMessage(threadId, MsgEndViewRedraw, 0, 0);
        plat::sleepMs(1);
    }
    if (plat::waitForObject(h, threadStopTimeoutMs) != plat::kWaitObject0) {
        // Left running rather than waited for for ever; its handle stays open
        // so nothing reuses the slot while it may still run.
        ++workerThreadsStuck;
        std::fprintf(stderr, "ZunVorkel: worker thread %u did not stop within %u ms\n", threadId,
                     threadStopTimeoutMs);
        handle = 0;
        return;
    }
    plat::closeHandle(h);
    handle = 0;
}

void StopWorkerThreads() {
    static constexpr WorkerThreadId kStopOrder[] = {
        kRegionCacheThread, kWaveDoneThread,       kAsioBufferThread,      kUiHoverThread,
        kBlinkThread,       kMixThread,            kRecordThread,          kDiskStreamThread,
        kTransportClockThread, kPositionDisplayThread, kMeterDisplayThread, kMidiControlInThread,
        kSyncTriggerThread, kMtcOutThread,         kViewRedrawThread,      kSyncAutoStopThread,
    };
    for (WorkerThreadId id : kStopOrder) {
        WorkerThread& t = workerThreads[id];
        StopThread(t.handle, t.threadId, id == kViewRedrawThread ? nullptr : &t.stopRequest);
    }
    plat::endTimerPeriod(1);
}

void AddBlinkUser() {
    WorkerThread& t = workerThreads[kBlinkThread];
    if (t.userCount.fetch_add(1) == 0) {
        t.suspendRequest = 0;
        if (t.handle != 0) plat::resumeThread(t.handle);
    }
}

// Never below zero.
void RemoveBlinkUser() {
    std::atomic<std::int32_t>& count = workerThreads[kBlinkThread].userCount;
    std::int32_t v = count.load();
    while (v > 0 && !count.compare_exchange_weak(v, v - 1)) {
    }
}

void SetThreadAffinities(std::int32_t forceSingle) {
    if (processAffinityMask == 1) return;
    plat::setThreadAffinityMask(uiThreadHandle, 1);
    for (int i = 0; i < kWorkerThreadCount; ++i) {
        const plat::ThreadH h = workerThreads[i].handle;
        if (h != 0) plat::setThreadAffinityMask(h, affinityFor(kThreadSpecs[i].cpu, forceSingle));
    }
}

void ToggleForceSingleCpu() {
    prefs.forceSingleCpu = prefs.forceSingleCpu != 0 ? 0 : 1;
    plat::checkMenuItem(mainMenu, kCmdForceSingleCpu,
                        prefs.forceSingleCpu != 0 ? plat::kMenuChecked : plat::kMenuUnchecked);
    SetThreadAffinities(static_cast<std::int32_t>(prefs.forceSingleCpu));
}

void SetPriorityClassOption(std::uint32_t priorityClass, std::int32_t fromStartup) {
    plat::checkMenuItem(mainMenu, kCmdForceHighPriority, plat::kMenuUnchecked);
    plat::checkMenuItem(mainMenu, kCmdForceRealtimePriority, plat::kMenuUnchecked);
    // Choosing the checked class again turns it off.
    if (fromStartup == 0 && priorityClass == prefs.priorityClass) priorityClass = plat::kNormalPriorityClass;
    prefs.priorityClass = priorityClass;
    plat::setPriorityClass(plat::kCurrentProcess, priorityClass);
    if (priorityClass == plat::kHighPriorityClass) {
        plat::checkMenuItem(mainMenu, kCmdForceHighPriority, plat::kMenuChecked);
    } else if (priorityClass == plat::kRealtimePriorityClass) {
        plat::checkMenuItem(mainMenu, kCmdForceRealtimePriority, plat::kMenuChecked);
    }
}

void StartEngineThreads() {
    threadsHeld = 1;
    engineState = kEngineIdle;
    resume(kWaveDoneThread);
    resume(kAsioBufferThread);
    resume(kMidiControlInThread);
    workerThreads[kPositionDisplayThread].needDcs = 1;
    workerThreads[kMeterDisplayThread].needDcs = 1;
    ResumeTransportThreads();
    plat::sleepMs(10);
    // The mix and record threads park on a stop reason; the mix thread's stop
    // message finds the engine idle and does nothing.
    engineStopReason = kStopThreadStart;
    plat::sleepMs(10);
    SuspendTransportThreads();
    WorkerThread& hover = workerThreads[kUiHoverThread];
    hover.suspendRequest = 0;
    resume(kUiHoverThread);
    plat::sleepMs(10);
    hover.suspendRequest = 1;
    ClearEngineStopReason();
    threadsHeld = 0;
}

void ResumeTransportThreads() {
    for (WorkerThreadId id : kParkedByRequest) workerThreads[id].suspendRequest = 0;
    workerThreads[kDiskStreamThread].period = kDiskStreamPeriodMs;
    ResetPlayClock();
    resumeBusy(kTransportClockThread);
    resumeBusy(kPositionDisplayThread);
    resumeBusy(kMeterDisplayThread);
    resume(kMixThread);
    resume(kRecordThread);
    resumeBusy(kDiskStreamThread);
    if (mtcOutEnabled != 0) resumeBusy(kMtcOutThread);
    GreyMenuBar();
}

void SuspendTransportThreads() {
    for (WorkerThreadId id : kParkedByRequest) workerThreads[id].suspendRequest = 1;
    for (WorkerThreadId id : kWaitedForPark) waitUntilIdle(id);
    EnableMenuBar();
}

void WakeRestingMixThread() {
    WorkerThread& t = workerThreads[kMixThread];
    std::lock_guard<std::mutex> hold(mixRestHandshake);
    // Parked already: a wake now would be its next pass.
    if (t.handle != 0 && t.busy != 0) plat::resumeThread(t.handle);
}

void ResumeRegionCacheThread() {
    if (engineRunning != 0) return;
    const std::int32_t jobs = (prefs.peakDataCaching != 0 ? kCachePeaks : 0) |
                              (prefs.regionAudioCaching != 0 ? kCacheAudio : 0);
    if (jobs == 0) return;
    WorkerThread& t = workerThreads[kRegionCacheThread];
    std::lock_guard<std::mutex> hold(regionCacheHandshake);
    regionCacheJobs = jobs;
    if (t.busy == 0) {
        t.busy = 1;
        plat::resumeThread(t.handle);
    } else if (t.busy == 2) {
        t.userCount = 1;  // the pass under way may have missed the change
    }
    t.suspendRequest = 0;
}

void PauseRegionCacheThread() {
    WorkerThread& t = workerThreads[kRegionCacheThread];
    {
        std::lock_guard<std::mutex> hold(regionCacheHandshake);
        if (t.busy == 0) return;
        t.suspendRequest = 1;
        t.userCount = 0;
    }
    // busy 1: resumed but not yet working; it parks at its next pass.
    while (t.busy == 2) plat::sleepMs(1);
}

bool RegionCachePauseRequested() { return workerThreads[kRegionCacheThread].suspendRequest != 0; }

namespace {
void setMenuBarPopupsEnabled(bool enabled) {
    if (startupComplete == 0 || mainMenu == 0) return;
    for (int position = 1; position <= kMainMenuPopupCount; ++position) {
        plat::enableMenuItem(mainMenu, static_cast<std::uint32_t>(position),
                             plat::kMenuByPosition | (enabled ? plat::kMenuEnabled : plat::kMenuGrayed));
    }
    RedrawMenuBar();
}
}  // namespace

void GreyMenuBar() { setMenuBarPopupsEnabled(false); }
void EnableMenuBar() { setMenuBarPopupsEnabled(true); }
