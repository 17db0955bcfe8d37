// A guard for tests that run a menu's loop: when the menu is still open after
// the time given, it is ended and the loop woken, so a loop that goes wrong
// (sleeping for good, or never sleeping) fails its test instead of hanging it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/base/thread.h"
#include "platform/ui/menu_track.h"
#include "platform/ui/message_queue.h"

namespace zvtest {

class MenuWatchdog {
public:
    // On the thread that runs the menu's loop.
    explicit MenuWatchdog(std::chrono::seconds limit)
        : loop_(plat::currentThreadId()), watcher_([this, limit] {
              std::unique_lock hold(lock_);
              if (ended_.wait_for(hold, limit, [this] { return done_; })) return;
              plat::endMenu();
              plat::wakeMessageWait(loop_);
          }) {}
    ~MenuWatchdog() {
        {
            std::lock_guard hold(lock_);
            done_ = true;
        }
        ended_.notify_all();
        watcher_.join();
    }
    MenuWatchdog(const MenuWatchdog&) = delete;
    MenuWatchdog& operator=(const MenuWatchdog&) = delete;

private:
    std::uint32_t loop_;
    std::mutex lock_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread watcher_;  // last: it starts once the words above are made
};

}  // namespace zvtest
