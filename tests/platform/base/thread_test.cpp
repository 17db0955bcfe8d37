/*
 * Covers the life of a thread handle: creation, suspend and resume, exit codes, ids, stack size,
 * priorities and affinity. Threads are held at known points by creating them suspended or by
 * parking them on a manual-reset event, so the checks do not depend on timing luck. Waits use the
 * same calls as events, because a thread handle becomes signalled when its thread ends. A resume
 * given to a running thread is kept as a single permit for its next suspend, and the handshake
 * test depends on this.
 */
#include "platform/base/thread.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/base/handles.h"
#include "platform/base/sync.h"

namespace {

using namespace std::chrono_literals;

// Spins (yielding) until done() holds; false after two seconds, so a lost
// wake-up fails the test instead of hanging it.
template <class F>
bool spinUntil(F done) {
    // steady_clock is unaffected by changes to the system time, so the two-second limit holds.
    auto deadline = std::chrono::steady_clock::now() + 2s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// Returns kStillActive for a thread that has not ended, so callers wait on the handle before they
// expect a real code.
std::uint32_t exitCodeOf(plat::ThreadH h) {
    std::uint32_t code = 0;
    EXPECT_TRUE(plat::getExitCodeThread(h, &code));
    return code;
}

TEST(Thread, CreatedSuspendedStartsOnFirstResumeAndReportsItsExitCode) {
    std::atomic<std::uint32_t> seenId{0};
    std::uint32_t id = 0;
    plat::ThreadH h = plat::createThread(
        [&] {
            seenId = plat::currentThreadId();
            return std::uint32_t(7);
        },
        true, &id);
    ASSERT_NE(h, plat::kNoHandle);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(plat::threadIdOf(h), id);
    // A suspended thread has not ended, so the wait times out, and seenId still being 0 shows the
    // body has not run.
    EXPECT_EQ(plat::waitForObject(h, 20), plat::kWaitTimeout);
    EXPECT_EQ(seenId.load(), 0u);
    EXPECT_EQ(exitCodeOf(h), plat::kStillActive);

    // resumeThread returns the suspend count from before the call: 1 for a thread created
    // suspended, 0 for one that is running.
    EXPECT_EQ(plat::resumeThread(h), 1u);
    EXPECT_EQ(plat::waitForObject(h, plat::kInfinite), plat::kWaitObject0);
    EXPECT_EQ(seenId.load(), id);
    EXPECT_EQ(exitCodeOf(h), 7u);
    EXPECT_EQ(plat::waitForObject(h, 0), plat::kWaitObject0);  // stays signalled
    EXPECT_TRUE(plat::closeHandle(h));
    EXPECT_FALSE(plat::closeHandle(h));
    EXPECT_EQ(plat::getLastError(), plat::kErrorInvalidHandle);
}

// Uses the createThread form that takes a function and an argument. arg points at the caller's
// event handle, which must stay alive until this thread has read it.
std::uint32_t waitThenReturn42(void* arg) {
    plat::waitForObject(*static_cast<plat::EventH*>(arg), plat::kInfinite);
    return 42;
}

TEST(Thread, ExitCodeIsStillActiveWhileRunningThenTheReturnedValue) {
    plat::EventH go = plat::createEvent(true, false);
    plat::ThreadH h = plat::createThread(waitThenReturn42, &go, false);
    ASSERT_NE(h, plat::kNoHandle);
    // The thread is blocked on go, so it cannot have finished, however the two threads are
    // scheduled.
    EXPECT_EQ(exitCodeOf(h), plat::kStillActive);
    EXPECT_EQ(plat::waitForObject(h, 0), plat::kWaitTimeout);
    plat::setEvent(go);
    EXPECT_EQ(plat::waitForObject(h, plat::kInfinite), plat::kWaitObject0);
    EXPECT_EQ(exitCodeOf(h), 42u);
    plat::closeHandle(h);
    plat::closeHandle(go);
}

TEST(Thread, ResumeThatArrivesBeforeTheSuspendIsKeptAndDoesNotPileUp) {
    plat::EventH go = plat::createEvent(true, false);
    plat::EventH passedFirst = plat::createEvent(true, false);
    plat::ThreadH h = plat::createThread(
        [&] {
            // Holds the worker until both resumes have been made, so they surely come before its
            // first suspend.
            plat::waitForObject(go, plat::kInfinite);
            plat::suspendThread(plat::kCurrentThread);  // the permit lets it through
            plat::setEvent(passedFirst);
            plat::suspendThread(plat::kCurrentThread);  // no permit left: parks
            return std::uint32_t(5);
        },
        false);
    ASSERT_NE(h, plat::kNoHandle);
    // Two resumes while the thread runs leave one permit, not two.
    EXPECT_EQ(plat::resumeThread(h), 0u);
    EXPECT_EQ(plat::resumeThread(h), 0u);
    plat::setEvent(go);
    ASSERT_EQ(plat::waitForObject(passedFirst, 2000), plat::kWaitObject0);
    // If the two resumes had left two permits, the second suspend would pass as well and the
    // thread would end with 5 within these 20 ms.
    EXPECT_EQ(plat::waitForObject(h, 20), plat::kWaitTimeout);
    EXPECT_EQ(exitCodeOf(h), plat::kStillActive);

    // Only the thread itself may suspend it.
    EXPECT_EQ(plat::suspendThread(h), plat::kSuspendFailed);
    EXPECT_EQ(plat::getLastError(), plat::kErrorNotSupported);

    // Now the thread is parked, so this resume releases it directly and it runs to its end.
    plat::resumeThread(h);
    EXPECT_EQ(plat::waitForObject(h, 2000), plat::kWaitObject0);
    EXPECT_EQ(exitCodeOf(h), 5u);
    for (plat::Handle x : {h, go, passedFirst}) plat::closeHandle(x);
}

// The worker loop's park handshake: the controller asks the worker to park,
// sees it clear busy (it may not have suspended yet), then at once clears the
// request and resumes it. Whichever of the resume and the suspend comes first,
// the worker must make another pass.
TEST(Thread, ParkAndResumeHandshakeNeverLosesAWakeUp) {
    std::atomic<int> stopRequest{0}, suspendRequest{0}, busy{1};
    std::atomic<std::uint64_t> passes{0};
    plat::ThreadH h = plat::createThread(
        [&] {
            while (!stopRequest) {
                // busy is raised before passes is counted. The controller ends a round when passes
                // grows, so by then busy is 1 again and the next round cannot take the old 0 for a
                // new park.
                busy = 1;
                ++passes;
                if (suspendRequest) {
                    suspendRequest = 0;
                    busy = 0;
                    // Every other park gives the controller time to resume first.
                    if (passes % 2) std::this_thread::yield();
                    // If the controller has already resumed, the kept permit lets this call return
                    // at once. Without the permit the worker would sleep here with nobody left to
                    // wake it.
                    plat::suspendThread(plat::kCurrentThread);
                } else {
                    std::this_thread::yield();
                }
            }
            return std::uint32_t(0);
        },
        false);
    ASSERT_NE(h, plat::kNoHandle);
    for (int round = 0; round < 3000; ++round) {
        suspendRequest = 1;
        ASSERT_TRUE(spinUntil([&] { return busy == 0; })) << "round " << round;
        // Read once busy is 0: the worker is then at or just before its suspend and cannot count
        // another pass until it is resumed, so any growth proves that the wake-up arrived.
        std::uint64_t before = passes;
        suspendRequest = 0;
        plat::resumeThread(h);
        ASSERT_TRUE(spinUntil([&] { return passes > before; })) << "lost wake-up in round " << round;
    }
    stopRequest = 1;
    plat::resumeThread(h);
    EXPECT_EQ(plat::waitForObject(h, 2000), plat::kWaitObject0);
    plat::closeHandle(h);
}

TEST(Thread, IdsAreNonzeroAndDistinctAlsoForForeignThreads) {
    std::uint32_t mine = plat::currentThreadId();
    EXPECT_NE(mine, 0u);
    EXPECT_EQ(plat::currentThreadId(), mine);
    EXPECT_EQ(plat::threadIdOf(plat::kCurrentThread), mine);
    // 0 means no thread, which is why real ids must be nonzero.
    EXPECT_EQ(plat::threadIdOf(plat::kNoHandle), 0u);

    std::uint32_t foreign = 0, foreignViaPseudo = 0;
    // A std::thread was not made by createThread, yet it must get an id of its own, and the pseudo
    // handle must name the thread that calls. The join makes both results readable afterwards.
    std::thread([&] {
        foreign = plat::currentThreadId();
        foreignViaPseudo = plat::threadIdOf(plat::kCurrentThread);
    }).join();
    EXPECT_NE(foreign, 0u);
    EXPECT_NE(foreign, mine);
    EXPECT_EQ(foreignViaPseudo, foreign);
}

// A shell's small stack limit becomes every new thread's default; the
// engine's threads keep block-wide windows on their stacks.
TEST(Thread, AThreadsStackIsItsOwnSizeWhateverTheProcessDefault) {
    pthread_attr_t small;
    pthread_attr_init(&small);
    pthread_attr_setstacksize(&small, std::size_t{256} << 10);
    pthread_attr_t saved;
    ASSERT_EQ(pthread_getattr_default_np(&saved), 0);
    // The default applies to the whole process, so it is lowered to 256 KiB only around the one
    // createThread call.
    ASSERT_EQ(pthread_setattr_default_np(&small), 0);
    std::atomic<std::size_t> stack{0};
    plat::ThreadH h = plat::createThread(
        [&] {
            pthread_attr_t own;
            std::size_t size = 0;
            // Measures the stack the thread really has. If the query fails, size stays 0 and the
            // check for at least 8 MiB fails.
            if (pthread_getattr_np(pthread_self(), &own) == 0) {
                pthread_attr_getstacksize(&own, &size);
                pthread_attr_destroy(&own);
            }
            stack = size;
            return std::uint32_t(0);
        },
        false);
    // Put back before the first assertion after the create: a failed ASSERT leaves the test and
    // would keep the small default for later threads.
    pthread_setattr_default_np(&saved);
    pthread_attr_destroy(&saved);
    pthread_attr_destroy(&small);
    ASSERT_NE(h, plat::kNoHandle);
    EXPECT_EQ(plat::waitForObject(h, plat::kInfinite), plat::kWaitObject0);
    EXPECT_GE(stack.load(), std::size_t{8} << 20);
    plat::closeHandle(h);
}

TEST(Thread, ClosingTheHandleOfARunningThreadLeavesItRunning) {
    // Taken before any handle is made, so the last check shows that the thread's closed handle and
    // both events are all gone.
    std::size_t before = plat::liveHandleCount();
    plat::EventH go = plat::createEvent(true, false);
    plat::EventH done = plat::createEvent(true, false);
    plat::ThreadH h = plat::createThread(
        [&] {
            plat::waitForObject(go, plat::kInfinite);
            plat::setEvent(done);
            return std::uint32_t(0);
        },
        false);
    EXPECT_TRUE(plat::closeHandle(h));
    // The closed handle can no longer control the thread, but go still reaches it, and done proves
    // that it kept running.
    EXPECT_EQ(plat::resumeThread(h), plat::kSuspendFailed);
    plat::setEvent(go);
    EXPECT_EQ(plat::waitForObject(done, 2000), plat::kWaitObject0);
    plat::closeHandle(go);
    plat::closeHandle(done);
    EXPECT_EQ(plat::liveHandleCount(), before);
}

TEST(Thread, PrioritiesAndClassesAreKeptAsSetAndUnknownOnesRefused) {
    // Created suspended so that it is still alive while its priorities are changed.
    plat::ThreadH h = plat::createThread([] { return std::uint32_t(0); }, true);
    struct Case {
        int level;
        bool accepted;
    };
    const Case levels[] = {
        {plat::kThreadPriorityTimeCritical, true}, {plat::kThreadPriorityHighest, true},
        {plat::kThreadPriorityAboveNormal, true},  {plat::kThreadPriorityNormal, true},
        {plat::kThreadPriorityBelowNormal, true},  {plat::kThreadPriorityLowest, true},
        {plat::kThreadPriorityIdle, true},         {3, false},
        {-3, false},                               {16, false},
    };
    for (plat::ThreadH target : {h, plat::kCurrentThread}) {
        for (const Case& c : levels) {
            // A refused level must leave the previous one in place. After -3 is refused, for
            // example, the priority still reads as the last accepted level.
            int previous = plat::getThreadPriority(target);
            EXPECT_EQ(plat::setThreadPriority(target, c.level), c.accepted) << c.level;
            EXPECT_EQ(plat::getThreadPriority(target), c.accepted ? c.level : previous) << c.level;
            if (!c.accepted) {
                EXPECT_EQ(plat::getLastError(), plat::kErrorInvalidParameter);
            }
        }
        plat::setThreadPriority(target, plat::kThreadPriorityNormal);
    }
    EXPECT_EQ(plat::getThreadPriority(plat::kNoHandle), plat::kThreadPriorityErrorReturn);

    struct ClassCase {
        std::uint32_t cls;
        bool accepted;
    };
    // Ends with the normal class, so the process leaves the loop at that priority class and the
    // tests after it run there.
    const ClassCase classes[] = {{plat::kHighPriorityClass, true}, {plat::kRealtimePriorityClass, true},
                                 {plat::kIdlePriorityClass, true}, {0, false},
                                 {33, false},                      {plat::kNormalPriorityClass, true}};
    for (const ClassCase& c : classes) {
        std::uint32_t previous = plat::getPriorityClass(plat::kCurrentProcess);
        EXPECT_EQ(plat::setPriorityClass(plat::kCurrentProcess, c.cls), c.accepted) << c.cls;
        EXPECT_EQ(plat::getPriorityClass(plat::kCurrentProcess), c.accepted ? c.cls : previous);
    }
    // A thread handle is no process, even though the class itself is valid.
    EXPECT_FALSE(plat::setPriorityClass(h, plat::kHighPriorityClass));

    plat::resumeThread(h);
    EXPECT_EQ(plat::waitForObject(h, 2000), plat::kWaitObject0);
    plat::closeHandle(h);
}

TEST(Thread, AffinityMaskReachesTheThreadAndMasksOutsideTheProcessFail) {
    std::uint64_t processMask = 0, systemMask = 0;
    ASSERT_TRUE(plat::getProcessAffinityMask(plat::kCurrentProcess, &processMask, &systemMask));
    EXPECT_NE(processMask, 0u);
    EXPECT_EQ(processMask & systemMask, processMask);

    std::atomic<int> cpusSeen{0};
    // Suspended until the masks are set, so the body sees the final affinity when it counts its
    // CPUs.
    plat::ThreadH h = plat::createThread(
        [&] {
            cpu_set_t set;
            CPU_ZERO(&set);
            sched_getaffinity(0, sizeof set, &set);
            cpusSeen = CPU_COUNT(&set);
            return std::uint32_t(0);
        },
        true);
    EXPECT_EQ(plat::setThreadAffinityMask(h, 1), processMask);  // never set: the whole process
    // The call returns the mask it replaces: first the process mask, now the 1 set just before. A
    // return of 0 therefore means failure.
    EXPECT_EQ(plat::setThreadAffinityMask(h, 1), 1u);
    EXPECT_EQ(plat::setThreadAffinityMask(h, 0), 0u);
    EXPECT_EQ(plat::getLastError(), plat::kErrorInvalidParameter);
    // Adding 1 turns the lowest clear bit on, so the result names a CPU outside the process: 0xF
    // becomes 0x10, and 0x5 becomes 0x6. With all 64 bits set there is no such CPU and the sum
    // would wrap to 0.
    if (~processMask != 0) {
        EXPECT_EQ(plat::setThreadAffinityMask(h, processMask + 1), 0u);
        EXPECT_EQ(plat::getLastError(), plat::kErrorInvalidParameter);
    }
    plat::resumeThread(h);
    EXPECT_EQ(plat::waitForObject(h, 2000), plat::kWaitObject0);
    EXPECT_EQ(cpusSeen.load(), 1);
    plat::closeHandle(h);
}

}  // namespace
