// Clocks: the 32-bit millisecond tick that the program stamps messages and
// measures intervals with (it wraps after about 49.7 days, and the program's
// arithmetic on it is modular), millisecond sleeps, and a high-resolution counter.
#pragma once

#include <cstdint>

namespace plat {

// Milliseconds from a monotonic clock, truncated to 32 bits.
std::uint32_t tickCount();

// Sleeps at least ms milliseconds with 1 ms resolution; 0 gives up the time slice.
void sleepMs(std::uint32_t ms);

// Asks for a system timer period of ms milliseconds for sleeps and waits. Our
// sleeps already have 1 ms resolution, so this only checks the value; every
// begin is paired with an end of the same value.
bool beginTimerPeriod(std::uint32_t ms);
bool endTimerPeriod(std::uint32_t ms);

// A monotonic counter and its ticks per second.
std::int64_t performanceCounter();
std::int64_t performanceFrequency();

// The wall clock's local time of day.
struct TimeOfDay {
    std::int32_t hours = 0;    // 0-23
    std::int32_t minutes = 0;  // 0-59
    std::int32_t seconds = 0;  // 0-59
};
TimeOfDay localTimeOfDay();
// Tests set the time of day (seconds from midnight, -1 back to the wall clock).
void setLocalTimeOfDayForTest(std::int32_t secondsFromMidnight);

// Shifts the tick by delta (modulo 2^32) for every thread, so tests can watch
// the tick cross its wrap without waiting for it.
void shiftTickCountForTest(std::uint32_t delta);

}  // namespace plat
