// The sixteen worker threads: their records, the words the controllers and the
// threads exchange without a lock, and the start, stop, affinity and priority
// routines. A thread suspends only itself; controllers set request words,
// resume, and poll `busy`.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/base/types.h"

// Creation order, and the index into workerThreads.
enum WorkerThreadId : std::int32_t {
    kUiHoverThread = 0,
    kBlinkThread,
    kWaveDoneThread,
    kAsioBufferThread,
    kMixThread,
    kRecordThread,
    kDiskStreamThread,
    kTransportClockThread,
    kPositionDisplayThread,
    kMeterDisplayThread,
    kViewRedrawThread,
    kRegionCacheThread,
    kMidiControlInThread,
    kSyncTriggerThread,
    kMtcOutThread,
    kSyncAutoStopThread,
    kWorkerThreadCount,
};

struct WorkerThread {
    std::atomic<plat::ThreadH> handle{0};  // 0 when not created
    std::atomic<std::uint32_t> threadId{0};  // the target of thread messages
    std::atomic<std::int32_t> stopRequest{0};
    std::atomic<std::int32_t> suspendRequest{0};
    // 1 from the start of a pass until the thread parks itself. The region-cache
    // thread uses 0 parked, 1 resume requested, 2 working.
    std::atomic<std::int32_t> busy{0};
    std::atomic<std::int32_t> needDcs{0};  // display threads: fetch own DCs next pass
    std::atomic<std::uint32_t> period{0};  // ms; the disk-stream thread's can change
    std::atomic<std::int32_t> userCount{0};  // Blink: its users; Mix: its idle request
    std::atomic<std::int32_t> phase{0};      // Blink's phase
    std::atomic<std::uint32_t> passes{0};    // passes run, for load figures and tests
};

extern WorkerThread workerThreads[kWorkerThreadCount];
inline WorkerThread& workerThread(WorkerThreadId id) { return workerThreads[id]; }

// Set by StartEngineThreads while it primes the threads: every engine-state
// step is skipped while set.
extern std::atomic<std::int32_t> threadsHeld;

extern plat::ProcessH processHandle;
extern std::uint32_t processId;
extern plat::ThreadH uiThreadHandle;
extern std::uint32_t uiThreadId;
extern std::uint64_t processAffinityMask;  // 1 when it cannot be read
// The engine's load measurement; 0 when there is no counter.
extern std::uint32_t performanceFrequency32;
extern std::int64_t performanceFrequency64;

void StartWorkerThreads();
void StopWorkerThreads();
// stopRequest null stops the thread by thread message 1124.
void StopThread(std::atomic<plat::ThreadH>& handle, std::uint32_t threadId,
                std::atomic<std::int32_t>* stopRequest);
void SetThreadAffinities(std::int32_t forceSingle);
// Wakes a mix thread resting between buffers so that it parks on the pending
// stop; nothing once it has parked.
void WakeRestingMixThread();
// The blink thread runs while it has users; the first one resumes it.
void AddBlinkUser();
void RemoveBlinkUser();
void ToggleForceSingleCpu();
void SetPriorityClassOption(std::uint32_t priorityClass, std::int32_t fromStartup);
void GreyMenuBar();
void EnableMenuBar();

// A thread that did not end within this time is reported and left alone
// (every worker reaches the top of its loop within one period).
extern std::uint32_t threadStopTimeoutMs;
// Threads that could not be created (the start-up refuses them) and threads
// that did not stop in time.
extern std::int32_t workerThreadsMissing;
extern std::int32_t workerThreadsStuck;

// ViewRedrawThread's thread messages.
inline constexpr std::uint32_t MsgRedrawMtTracks = 1028;
inline constexpr std::uint32_t MsgRedrawSoundFileWaveform = 1029;
inline constexpr std::uint32_t MsgRedrawFullMixerStrips = 1031;
inline constexpr std::uint32_t MsgRedrawZoomMixerStrips = 1032;
inline constexpr std::uint32_t MsgSendCtrlOut = 1045;
inline constexpr std::uint32_t MsgEndViewRedraw = 1124;
