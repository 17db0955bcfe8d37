/*
 * Ticks, the performance counter and sleeps all run on the monotonic clock, so setting the wall
 * clock does not disturb them. Only the time of day reads the wall clock. Two atomics let tests
 * shift the tick or replace the time of day for all threads.
 */
#include "platform/base/time.h"

#include <sched.h>
#include <time.h>

#include <atomic>
#include <cerrno>

namespace plat {
namespace {

std::atomic<std::uint32_t> tickShift{0};
std::atomic<std::int32_t> testTimeOfDay{-1};

std::int64_t monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

std::uint32_t tickCount() {
    // Wraps modulo 2^32: at 4294967301 ms, with no shift, the tick is 5.
    return std::uint32_t(std::uint64_t(monotonicNs() / 1'000'000)) +
           tickShift.load(std::memory_order_relaxed);
}

void sleepMs(std::uint32_t ms) {
    if (ms == 0) {
        sched_yield();
        return;
    }
    // An absolute deadline, so a signal that interrupts the sleep does not stretch it.
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += ms / 1000;
    deadline.tv_nsec += long(ms % 1000) * 1'000'000;
    // One carry is enough, as both parts are under a second: 700 ms plus 500 ms becomes 200 ms and
    // a second more.
    if (deadline.tv_nsec >= 1'000'000'000) {
        deadline.tv_nsec -= 1'000'000'000;
        ++deadline.tv_sec;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

bool beginTimerPeriod(std::uint32_t ms) { return ms >= 1; }
bool endTimerPeriod(std::uint32_t ms) { return ms >= 1; }

std::int64_t performanceCounter() { return monotonicNs(); }
std::int64_t performanceFrequency() { return 1'000'000'000; }

TimeOfDay localTimeOfDay() {
    const std::int32_t set = testTimeOfDay.load(std::memory_order_relaxed);
    // 3661 gives 1:01:01, and 86400 wraps to midnight.
    if (set >= 0) return TimeOfDay{set / 3600 % 24, set / 60 % 60, set % 60};
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    return TimeOfDay{local.tm_hour, local.tm_min, local.tm_sec};
}

void setLocalTimeOfDayForTest(std::int32_t secondsFromMidnight) {
    testTimeOfDay.store(secondsFromMidnight, std::memory_order_relaxed);
}

void shiftTickCountForTest(std::uint32_t delta) {
    tickShift.fetch_add(delta, std::memory_order_relaxed);
}

}  // namespace plat
