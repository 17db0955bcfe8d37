/*
 * Exercises the lock, the events and the wait calls, mostly with zero or short timeouts so that a
 * wait that should fail ends quickly. The lock is probed from a second thread, since its owner can
 * always take it again. Events are driven through tables of steps and through a two-thread
 * exchange. Because a successful wait consumes an auto-reset event, the order of the waits in each
 * test is part of what it checks.
 */
#include "platform/base/sync.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/base/handles.h"
#include "platform/base/thread.h"

namespace {

// Whether another thread could take the lock right now.
bool otherThreadCanTake(plat::Lock& lock) {
    // Needs a fresh thread, because tryLock from the owner succeeds however often the lock is
    // held. The thread gives the lock back before it ends and reports through its exit code, which
    // is read only after the wait.
    plat::ThreadH h = plat::createThread(
        [&] {
            if (!lock.tryLock()) return std::uint32_t(0);
            lock.unlock();
            return std::uint32_t(1);
        },
        false);
    EXPECT_EQ(plat::waitForObject(h, plat::kInfinite), plat::kWaitObject0);
    std::uint32_t code = 0;
    plat::getExitCodeThread(h, &code);
    plat::closeHandle(h);
    return code == 1;
}

TEST(Lock, OwnerTakesItAgainAndOthersWaitUntilEveryTakeIsReleased) {
    plat::Lock lock;
    EXPECT_TRUE(otherThreadCanTake(lock));
    lock.lock();
    {
        // The takes add up: lock makes 1, this guard 2, tryLock 3. The unlock and the guard's end
        // bring it back to 1, so others stay out until the final unlock reaches 0.
        std::lock_guard again(lock);  // re-entry from the owner does not block
        EXPECT_TRUE(lock.tryLock());
        lock.unlock();
        EXPECT_FALSE(otherThreadCanTake(lock));
    }
    EXPECT_FALSE(otherThreadCanTake(lock));
    lock.unlock();
    EXPECT_TRUE(otherThreadCanTake(lock));
}

// Each step acts on the event (or not) and then waits on it with a timeout.
enum class Act { None, Set, Reset };
// The expected wait result also fixes the state for the next step: a wait that succeeds on an auto
// event leaves it unset.
struct Step {
    Act act;
    std::uint32_t timeoutMs;
    std::uint32_t expected;
};
struct EventCase {
    const char* name;
    bool manualReset;
    bool initialState;
    std::vector<Step> steps;
};

TEST(Event, ManualStaysSetAutoLetsOneWaitThrough) {
    // For example, the second row times out after 20 ms, is set, lets one wait through and then
    // times out again. The manual row passes every wait until the explicit reset.
    const EventCase cases[] = {
        {"auto, initially set",
         false,
         true,
         {{Act::None, 0, plat::kWaitObject0}, {Act::None, 0, plat::kWaitTimeout}}},
        {"auto, set later",
         false,
         false,
         {{Act::None, 20, plat::kWaitTimeout},
          {Act::Set, 0, plat::kWaitObject0},
          {Act::None, 0, plat::kWaitTimeout}}},
        {"auto, reset before the wait",
         false,
         true,
         {{Act::Reset, 0, plat::kWaitTimeout}}},
        {"manual, initially set",
         true,
         true,
         {{Act::None, 0, plat::kWaitObject0},
          {Act::None, 20, plat::kWaitObject0},
          {Act::Reset, 20, plat::kWaitTimeout},
          {Act::Set, plat::kInfinite, plat::kWaitObject0},
          {Act::None, 0, plat::kWaitObject0}}},
    };
    for (const EventCase& c : cases) {
        plat::EventH e = plat::createEvent(c.manualReset, c.initialState);
        ASSERT_NE(e, plat::kNoHandle);
        int n = 0;
        for (const Step& s : c.steps) {
            if (s.act == Act::Set) {
                EXPECT_TRUE(plat::setEvent(e));
            } else if (s.act == Act::Reset) {
                EXPECT_TRUE(plat::resetEvent(e));
            }
            EXPECT_EQ(plat::waitForObject(e, s.timeoutMs), s.expected) << c.name << ", step " << n++;
        }
        plat::closeHandle(e);
    }
}

// Both events are auto-reset, so each wait uses up one signal and the two threads take strict
// turns for 200 rounds. The worker's waits are limited to 2000 ms, and a missed ping makes it exit
// with 1.
TEST(Event, WaitIsWokenBySetFromAnotherThread) {
    plat::EventH ping = plat::createEvent(false, false);
    plat::EventH pong = plat::createEvent(false, false);
    plat::ThreadH h = plat::createThread(
        [&] {
            for (int i = 0; i < 200; ++i) {
                if (plat::waitForObject(ping, 2000) != plat::kWaitObject0) return std::uint32_t(1);
                plat::setEvent(pong);
            }
            return std::uint32_t(0);
        },
        false);
    for (int i = 0; i < 200; ++i) {
        plat::setEvent(ping);
        ASSERT_EQ(plat::waitForObject(pong, plat::kInfinite), plat::kWaitObject0);
    }
    EXPECT_EQ(plat::waitForObject(h, 2000), plat::kWaitObject0);
    // Starts at a value the worker never returns, so a call that stored nothing would fail the
    // check.
    std::uint32_t code = 9;
    plat::getExitCodeThread(h, &code);
    EXPECT_EQ(code, 0u);
    for (plat::Handle x : {h, ping, pong}) plat::closeHandle(x);
}

TEST(Event, WaitForMultipleTakesLowestSignalledOrAllAtOnce) {
    plat::EventH autoA = plat::createEvent(false, false);
    plat::EventH autoB = plat::createEvent(false, true);
    plat::EventH manual = plat::createEvent(true, true);
    const plat::Handle anyOf[] = {autoA, autoB, manual};
    // B at index 1 and manual at index 2 are both set, and the lower index wins. That uses up B,
    // so the next call reports index 2, and manual stays set. With only the two auto events left,
    // the third call times out.
    EXPECT_EQ(plat::waitForMultiple(3, anyOf, false, 0), plat::kWaitObject0 + 1);  // takes B
    EXPECT_EQ(plat::waitForMultiple(3, anyOf, false, 0), plat::kWaitObject0 + 2);
    EXPECT_EQ(plat::waitForMultiple(2, anyOf, false, 20), plat::kWaitTimeout);

    // An all-wait that cannot complete takes nothing from the events that are set.
    plat::setEvent(autoB);
    const plat::Handle allOf[] = {autoB, autoA, manual};
    EXPECT_EQ(plat::waitForMultiple(3, allOf, true, 20), plat::kWaitTimeout);
    // Shows that B survived the failed all-wait, but this wait consumes it, so B has to be set
    // again before the next all-wait.
    EXPECT_EQ(plat::waitForObject(autoB, 0), plat::kWaitObject0);
    plat::setEvent(autoB);
    plat::setEvent(autoA);
    EXPECT_EQ(plat::waitForMultiple(3, allOf, true, 0), plat::kWaitObject0);
    EXPECT_EQ(plat::waitForMultiple(2, allOf, false, 0), plat::kWaitTimeout);  // both taken
    EXPECT_EQ(plat::waitForObject(manual, 0), plat::kWaitObject0);
    for (plat::Handle x : {autoA, autoB, manual}) plat::closeHandle(x);
}

TEST(Event, WaitsOnWhatIsNotWaitableFail) {
    plat::EventH closed = plat::createEvent(true, true);
    plat::closeHandle(closed);
    plat::EventH live = plat::createEvent(true, true);
    struct Case {
        const char* name;
        std::uint32_t count;
        plat::Handle handle;
        std::uint32_t error;
    };
    const Case cases[] = {
        {"none", 1, plat::kNoHandle, plat::kErrorInvalidHandle},
        {"closed", 1, closed, plat::kErrorInvalidHandle},
        {"pseudo thread", 1, plat::kCurrentThread, plat::kErrorInvalidHandle},
        {"no objects", 0, live, plat::kErrorInvalidParameter},
        {"too many", plat::kMaxWaitObjects + 1, live, plat::kErrorInvalidParameter},
    };
    for (const Case& c : cases) {
        // At least one element even for a count of 0, so that row passes a valid array and only
        // its count is wrong. The too-many row repeats the same live handle.
        std::vector<plat::Handle> handles(std::max<std::uint32_t>(c.count, 1), c.handle);
        // Cleared first, so a code left by an earlier row cannot satisfy the check.
        plat::setLastError(0);
        EXPECT_EQ(plat::waitForMultiple(c.count, handles.data(), false, 0), plat::kWaitFailed) << c.name;
        EXPECT_EQ(plat::getLastError(), c.error) << c.name;
    }
    EXPECT_FALSE(plat::setEvent(closed));
    EXPECT_FALSE(plat::resetEvent(plat::kNoHandle));
    plat::closeHandle(live);
}

}  // namespace
