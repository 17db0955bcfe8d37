// The test thread's turn at the workstation's messages while something it
// started (another thread, another program, a real X server) gets on.
#pragma once

#include <cstdint>

#include "platform/base/time.h"
#include "platform/ui/message_queue.h"

// Pumps until done() or the time is up; false when the time ran out.
template <class Done>
bool pumpUntil(Done done, std::uint32_t ms = 10000) {
    const std::uint32_t start = plat::tickCount();
    while (!done()) {
        if (plat::tickCount() - start > ms) return false;
        plat::pumpUntilIdle();
        plat::sleepMs(1);
    }
    return true;
}

// Waits without pumping, for a condition another thread makes true; false
// when the time ran out.
template <class Done>
bool waitUntil(Done done, std::uint32_t ms = 20000) {
    const std::uint32_t start = plat::tickCount();
    while (!done()) {
        if (plat::tickCount() - start > ms) return false;
        plat::sleepMs(1);
    }
    return true;
}

// Pumps for that long, for waits whose end the test cannot see.
inline void pumpFor(std::uint32_t ms) {
    pumpUntil([] { return false; }, ms);
}
