// Locks and waitable objects: the re-entrant lock the program's nineteen locks
// are made of, events, and the waits on events and threads.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/base/types.h"

namespace plat {

// A re-entrant lock: the owning thread may take it again, and must release it
// as often. Usable with std::lock_guard and std::unique_lock.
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

}  // namespace plat
