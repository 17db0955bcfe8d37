// Timers: a window timer (window, id) or a thread timer with a callback. A due
// timer gives one WM_TIMER when the queue holds nothing else within the
// filter; a timer that fell behind still gives one message, and its next
// period counts from when that message was taken.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

namespace plat {

using TimerProc = void (*)(WindowH window, std::uint32_t message, std::uintptr_t id, std::uint32_t time);

// A window timer replaces one of the same window and id and returns the id; a
// thread timer (window 0) reuses id when it names one of the thread's timers,
// else gets a new id. Periods below 10 ms are raised to 10. 0 on failure.
std::uintptr_t setTimer(WindowH window, std::uintptr_t id, std::uint32_t elapseMs, TimerProc proc);
bool killTimer(WindowH window, std::uintptr_t id);

}  // namespace plat
