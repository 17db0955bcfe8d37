// Threads of the layer: ids for every OS thread, threads made suspended and
// started by a resume, self-suspension with a wake-up permit, priorities,
// processor affinities, the process priority class and exit codes. Threads are
// handles, so the program keeps them in its 32-bit slots, waits on them with
// waitForObject (signalled when the thread has ended) and closes them with
// closeHandle. kCurrentThread names the calling thread, also one the layer did
// not make.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/base/types.h"

namespace plat {

// Nonzero and unique per OS thread for the life of the process, also for
// threads the layer did not make.
std::uint32_t currentThreadId();

// The id of a thread handle (kCurrentThread included); 0 when it is not one.
std::uint32_t threadIdOf(ThreadH thread);

using ThreadEntry = std::uint32_t (*)(void* arg);

// Starts entry(arg) on a new thread, or holds it until the first resumeThread
// when suspended is set. The thread's id is stored through threadIdOut when
// given. 0 on failure.
ThreadH createThread(ThreadEntry entry, void* arg, bool suspended, std::uint32_t* threadIdOut = nullptr);
ThreadH createThread(std::function<std::uint32_t()> body, bool suspended,
                     std::uint32_t* threadIdOut = nullptr);

// Suspension is always of the calling thread by itself (thread must be the
// caller's own handle or kCurrentThread). A resume that finds the thread not
// suspended leaves a permit, and the thread's next suspend consumes it and
// returns at once, so a resume that overtakes the suspend it answers is never
// lost. Permits do not pile up: several resumes while running make one.
// Both return the previous suspend count (0 or 1), kSuspendFailed on failure.
inline constexpr std::uint32_t kSuspendFailed = 0xFFFFFFFFu;
std::uint32_t suspendThread(ThreadH thread);
std::uint32_t resumeThread(ThreadH thread);

// What getExitCodeThread reports until the thread's entry has returned.
inline constexpr std::uint32_t kStillActive = 259;
bool getExitCodeThread(ThreadH thread, std::uint32_t* exitCode);

// Priority levels, relative to the process class.
inline constexpr int kThreadPriorityIdle = -15;
inline constexpr int kThreadPriorityLowest = -2;
inline constexpr int kThreadPriorityBelowNormal = -1;
inline constexpr int kThreadPriorityNormal = 0;
inline constexpr int kThreadPriorityAboveNormal = 1;
inline constexpr int kThreadPriorityHighest = 2;
inline constexpr int kThreadPriorityTimeCritical = 15;
inline constexpr int kThreadPriorityErrorReturn = 0x7FFFFFFF;

// The level is kept and reported as set; the scheduler gets it as far as the
// process is allowed (raising priority may need privileges, and a refusal is
// not a failure). Unknown levels fail with kErrorInvalidParameter.
bool setThreadPriority(ThreadH thread, int level);
int getThreadPriority(ThreadH thread);

// Processor masks. Bit n is the n-th processor the process may run on, so
// masks 1 and 2 mean the first and second processor in any processor set.
// Setting a thread's mask returns the previous one (the whole process when
// never set), or 0 on failure (a mask naming a processor the process may not
// use); a refusal by the system is not a failure, placement being a hint. The
// process query fails, reporting mask 1, when the system does not say.
std::uint64_t setThreadAffinityMask(ThreadH thread, std::uint64_t mask);
bool getProcessAffinityMask(ProcessH process, std::uint64_t* processMask, std::uint64_t* systemMask);

// Process priority classes.
inline constexpr std::uint32_t kIdlePriorityClass = 64;
inline constexpr std::uint32_t kBelowNormalPriorityClass = 16384;
inline constexpr std::uint32_t kNormalPriorityClass = 32;
inline constexpr std::uint32_t kAboveNormalPriorityClass = 32768;
inline constexpr std::uint32_t kHighPriorityClass = 128;
inline constexpr std::uint32_t kRealtimePriorityClass = 256;

// Kept and reported as set, and folded into every thread's scheduling level as
// far as the system allows. Only kCurrentProcess is accepted.
bool setPriorityClass(ProcessH process, std::uint32_t priorityClass);
std::uint32_t getPriorityClass(ProcessH process);

std::uint32_t currentProcessId();

}  // namespace plat
