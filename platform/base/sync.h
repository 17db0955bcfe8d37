// Locks and waitable objects: the re-entrant lock the program's locks are made
// of, events, and the waits on events, threads and any other waitable handle.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/base/types.h"

namespace plat {

// A re-entrant lock: the owning thread may take it again, and releases it as
// often as it took it. Usable with std::lock_guard and std::unique_lock.
class Lock {
public:
    Lock() = default;
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    bool tryLock() { return mutex_.try_lock(); }
    bool try_lock() { return tryLock(); }

private:
    std::recursive_mutex mutex_;
};

inline constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

// What the waits return: kWaitObject0 + index of the object that ended the
// wait (0 for a single object), the timeout, or failure (see getLastError).
inline constexpr std::uint32_t kWaitObject0 = 0;
inline constexpr std::uint32_t kWaitTimeout = 258;
inline constexpr std::uint32_t kWaitFailed = 0xFFFFFFFFu;
inline constexpr std::uint32_t kMaxWaitObjects = 64;

// A manual-reset event stays signalled until reset; an auto-reset event lets
// exactly one wait through and resets itself. 0 when the handle table is full.
EventH createEvent(bool manualReset, bool initialState);
bool setEvent(EventH event);
bool resetEvent(EventH event);

// Waits until the object is signalled (an event set, a thread ended) or
// timeoutMs passes; 0 polls, kInfinite waits for ever.
std::uint32_t waitForObject(Handle object, std::uint32_t timeoutMs);

// Waits for any one of the objects (the lowest signalled index wins) or for
// all of them at once; an all-wait takes nothing from an auto-reset event
// until every object is signalled together.
std::uint32_t waitForMultiple(std::uint32_t count, const Handle* objects, bool waitAll,
                              std::uint32_t timeoutMs);

}  // namespace plat
