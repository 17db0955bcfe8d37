// Events and waits. Every waiter has a condition variable of its own, which it
// hangs on each object it waits for; signalling an object wakes only those
// waiters, and they re-check everything under the one lock of the waits.
#include "platform/base/sync.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>

#include "platform/base/errors.h"
#include "platform/base/waitable.h"

namespace plat {
namespace {

std::mutex& waitLock() {
    static std::mutex* m = new std::mutex;  // never destroyed: threads may wait during exit
    return *m;
}

struct Event : Waitable {
    using Waitable::Waitable;
};

// The handle's own kind is passed back as the expected one, so a handle of any kind gets through
// the lookup; the cast then gives null for an object that is not a Waitable.
std::shared_ptr<Waitable> waitableOf(Handle h) {
    return std::dynamic_pointer_cast<Waitable>(lookupHandle(h, handleKind(h)));
}

std::shared_ptr<Event> eventOf(EventH h) {
    auto e = lookupAs<Event>(h, HandleKind::Event);
    if (!e) setLastError(kErrorInvalidHandle);
    return e;
}

}  // namespace

// Takes the lock a waiter holds from testing the flags until it sleeps, so a signal cannot slip in
// between. With nobody waiting the flag stays set for a later wait.
void signalWaitable(Waitable& object) {
    std::lock_guard guard(waitLock());
    object.signalled = true;
    for (auto* cv : object.waiters) cv->notify_one();
}

void resetWaitable(Waitable& object) {
    std::lock_guard guard(waitLock());
    object.signalled = false;
}

EventH createEvent(bool manualReset, bool initialState) {
    auto e = std::make_shared<Event>(manualReset);
    // Needs no lock: no other thread can reach the event before allocHandle publishes it.
    e->signalled = initialState;
    Handle h = allocHandle(HandleKind::Event, std::move(e));
    if (h == kNoHandle) setLastError(kErrorNotEnoughMemory);
    return h;
}

bool setEvent(EventH event) {
    auto e = eventOf(event);
    if (e) signalWaitable(*e);
    return e != nullptr;
}

bool resetEvent(EventH event) {
    auto e = eventOf(event);
    if (e) resetWaitable(*e);
    return e != nullptr;
}

std::uint32_t waitForObject(Handle object, std::uint32_t timeoutMs) {
    return waitForMultiple(1, &object, false, timeoutMs);
}

std::uint32_t waitForMultiple(std::uint32_t count, const Handle* objects, bool waitAll,
                              std::uint32_t timeoutMs) {
    if (count == 0 || count > kMaxWaitObjects || !objects) {
        setLastError(kErrorInvalidParameter);
        return kWaitFailed;
    }
    // These references keep the objects alive until the return, even if their handles are closed
    // during the wait.
    std::array<std::shared_ptr<Waitable>, kMaxWaitObjects> held;
    for (std::uint32_t i = 0; i < count; ++i) {
        held[i] = waitableOf(objects[i]);
        if (!held[i]) {
            setLastError(kErrorInvalidHandle);
            return kWaitFailed;
        }
    }
    auto first = held.begin(), last = held.begin() + count;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);

    std::condition_variable wake;
    bool hung = false;
    std::unique_lock guard(waitLock());
    // The waiter lists hold the address of a local variable, so every return after hanging must
    // pass through here with the lock held.
    auto unhang = [&] {
        if (!hung) return;
        for (auto it = first; it != last; ++it) std::erase((*it)->waiters, &wake);
    };
    for (;;) {
        std::uint32_t result = kWaitTimeout;
        if (waitAll) {
            // Testing all before resetting any, under one lock, means a wait that falls short
            // consumes nothing.
            if (std::all_of(first, last, [](auto& w) { return w->signalled; })) {
                for (auto it = first; it != last; ++it)
                    if (!(*it)->manualReset) (*it)->signalled = false;
                result = kWaitObject0;
            }
        } else {
            auto it = std::find_if(first, last, [](auto& w) { return w->signalled; });
            if (it != last) {
                if (!(*it)->manualReset) (*it)->signalled = false;
                // With objects 2 and 5 signalled this returns kWaitObject0 + 2, and object 5 keeps
                // its signal.
                result = kWaitObject0 + std::uint32_t(it - first);
            }
        }
        if (result != kWaitTimeout) {
            unhang();
            return result;
        }
        // Comes after the test of the objects, so a zero timeout still takes a signalled object,
        // and a signal found at the deadline beats the timeout.
        if (timeoutMs == 0 ||
            (timeoutMs != kInfinite && std::chrono::steady_clock::now() >= deadline)) {
            unhang();
            return kWaitTimeout;
        }
        if (!hung) {
            for (auto it = first; it != last; ++it) (*it)->waiters.push_back(&wake);
            hung = true;
        }
        // A wake-up proves nothing, since another waiter may have taken an auto-reset event first,
        // so the loop tests again. The deadline is fixed: a 100 ms wait woken in vain at 40 ms has
        // 60 left.
        if (timeoutMs == kInfinite)
            wake.wait(guard);
        else
            wake.wait_until(guard, deadline);
    }
}

}  // namespace plat
