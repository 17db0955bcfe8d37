// Timers live in the queue of the thread that owns them: a window's timers in
// its thread's queue, thread timers in the setter's. Due times use the
// millisecond tick with wrap-safe comparisons.
#include "platform/ui/timers.h"

#include <algorithm>

#include "platform/base/errors.h"
#include "platform/base/sync.h"
#include "platform/base/time.h"
#include "platform/ui/messages.h"
#include "platform/ui/ui_internal.h"

namespace plat {
using namespace ui_detail;

namespace {

constexpr std::uint32_t kMinimumPeriod = 10;
// Half the range of the tick. A longer period would look overdue at once: with 0x90000000, now -
// due is 0x70000000, which is positive as a signed number.
constexpr std::uint32_t kMaximumPeriod = 0x7FFFFFFF;

// The signed difference survives the wrap of the tick: due 0xFFFFFFFB and now 5 give 10, so it is
// due; now 0xFFFFFFF0 and due 0x10 give -32, so it is not.
bool isDue(std::uint32_t now, std::uint32_t due) { return std::int32_t(now - due) >= 0; }

// Releases uiLock before the caller takes the queue's lock; the shared pointer keeps the queue
// alive across that gap.
std::shared_ptr<ThreadQueue> timerQueue(WindowH window) {
    if (!window) return currentQueue();
    std::lock_guard guard(uiLock());
    WindowObject* w = windowLocked(window);
    return w ? w->queue : nullptr;
}

}  // namespace

std::uintptr_t setTimer(WindowH window, std::uintptr_t id, std::uint32_t elapseMs, TimerProc proc) {
    auto q = timerQueue(window);
    if (!q) {
        setLastError(kErrorInvalidWindowHandle);
        return 0;
    }
    elapseMs = std::clamp(elapseMs, kMinimumPeriod, kMaximumPeriod);
    std::lock_guard guard(q->lock);
    auto it = std::find_if(q->timers.begin(), q->timers.end(),
                           [&](const Timer& t) { return t.window == window && t.id == id; });
    if (it == q->timers.end()) {
        if (!window) {
            // A thread timer gets an id of its own unless it names an existing one.
            do {
                // The counter starts at 0x7FFF, so the first thread timer gets 0x8000. The id
                // passed in is discarded, and the caller must use the returned one to kill the
                // timer.
                id = ++q->nextThreadTimerId;
            } while (std::any_of(q->timers.begin(), q->timers.end(),
                                 [&](const Timer& t) { return !t.window && t.id == id; }));
        }
        q->timers.push_back(Timer{window, id, 0, 0, nullptr});
        it = q->timers.end() - 1;
    }
    // Reached for new and existing timers alike, so setting a timer again restarts its period from
    // now.
    it->elapse = elapseMs;
    it->due = tickCount() + elapseMs;
    it->proc = proc;
    // A loop already asleep worked out its wait from the old timers; waking it makes it take the
    // new due time into account.
    q->signalLocked();
    return id;
}

bool killTimer(WindowH window, std::uintptr_t id) {
    auto q = timerQueue(window);
    if (!q) {
        setLastError(kErrorInvalidWindowHandle);
        return false;
    }
    std::lock_guard guard(q->lock);
    auto it = std::find_if(q->timers.begin(), q->timers.end(),
                           [&](const Timer& t) { return t.window == window && t.id == id; });
    if (it == q->timers.end()) {
        setLastError(kErrorInvalidParameter);
        return false;
    }
    q->timers.erase(it);
    return true;
}

namespace ui_detail {

// Makes the message on demand instead of queueing it, so a killed timer leaves nothing behind
// here. The first due timer in vector order wins, not the most overdue one. Without remove the due
// time stays, and the next call finds the same timer.
bool takeDueTimer(ThreadQueue& q, const Filter& f, bool remove, Message& out) {
    std::lock_guard guard(q.lock);
    const std::uint32_t now = tickCount();
    for (Timer& t : q.timers) {
        if (!isDue(now, t.due) || !f.windowMatches(t.window)) continue;
        out = Message{};
        out.window = t.window;
        out.message = kMsgTimer;
        out.wParam = t.id;
        out.lParam = reinterpret_cast<LParam>(t.proc);
        // However far behind, one message; the next period counts from now.
        if (remove) t.due = now + t.elapse;
        return true;
    }
    return false;
}

std::uint32_t msUntilNextTimer(ThreadQueue& q, const Filter& f) {
    std::lock_guard guard(q.lock);
    const std::uint32_t now = tickCount();
    std::uint32_t best = kInfinite;
    for (const Timer& t : q.timers) {
        if (!f.windowMatches(t.window)) continue;
        // Unsigned subtraction gives the right distance across the wrap: now 0xFFFFFFF0 and due
        // 0x10 give 32.
        std::uint32_t wait = isDue(now, t.due) ? 0 : t.due - now;
        best = std::min(best, wait);
    }
    return best;
}

// Thread timers carry window 0, so they survive the teardown of a real window.
void dropTimersOfWindow(ThreadQueue& q, WindowH window) {
    std::lock_guard guard(q.lock);
    q.timers.erase(std::remove_if(q.timers.begin(), q.timers.end(), [&](const Timer& t) { return t.window == window; }),
                   q.timers.end());
}

}  // namespace ui_detail

}  // namespace plat
