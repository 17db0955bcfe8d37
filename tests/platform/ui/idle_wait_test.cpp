// The loop of a thread that sleeps on a backend's descriptor besides its
// queue (the display's thread): whatever can end its wait does, and a peek
// that finds nothing gives the backend its turn too.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <thread>

#include "platform/base/thread.h"
#include "platform/base/time.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "platform/ui/timers.h"

namespace {

using namespace plat;

constexpr std::uint32_t kFromDescriptor = kMsgUser + 7;

// A descriptor the test makes readable, and what the turns saw.
struct Backend {
    int fds[2] = {-1, -1};
    int waits = 0;  // turns taken before a wait
    int peeks = 0;  // turns taken by a peek that found nothing
    std::uint32_t maxWaitMs = kInfinite;
    int postOnWait = 0;  // the turn before this wait finds something of its own
    void (*act)(std::uint32_t waiter, int writeFd) = nullptr;
    std::thread actor;
};
Backend* gBackend = nullptr;

// Turns readable bytes into a message, as a backend turns its events into
// input. The first turn before a wait sets the case's actor going, which
// acts once the thread has had time to fall asleep.
IdleTurn backendTurn(bool aboutToWait) {
    Backend& b = *gBackend;
    ++(aboutToWait ? b.waits : b.peeks);
    char c;
    if (read(b.fds[0], &c, 1) == 1) postMessage(kNoHandle, kFromDescriptor, WParam(c), 0);
    if (aboutToWait && b.waits == b.postOnWait) postMessage(kNoHandle, kFromDescriptor, 0, 0);
    if (aboutToWait && b.waits == 1 && b.act) {
        const std::uint32_t waiter = currentThreadId();
        b.actor = std::thread([&b, waiter] {
            sleepMs(20);
            b.act(waiter, b.fds[1]);
        });
    }
    return IdleTurn{b.maxWaitMs, b.fds[0]};
}

TEST(IdleWait, APostTheDescriptorATimerAndTheTurnsBoundEndTheSleep) {
    struct Case {
        const char* what;
        void (*act)(std::uint32_t waiter, int writeFd);
        bool timer;
        std::uint32_t maxWaitMs;
        int postOnWait;
        std::uint32_t expect;
    };
    const Case cases[] = {
        {"a post from another thread",
         [](std::uint32_t waiter, int) { postThreadMessage(waiter, kMsgUser, 1, 0); }, false, kInfinite, 0,
         kMsgUser},
        {"the descriptor turning readable", [](std::uint32_t, int fd) { EXPECT_EQ(write(fd, "x", 1), 1); }, false,
         kInfinite, 0, kFromDescriptor},
        {"a timer falling due", nullptr, true, kInfinite, 0, kMsgTimer},
        {"the bound the turn asked for", nullptr, false, 20, 2, kFromDescriptor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Backend b;
        ASSERT_EQ(pipe2(b.fds, O_NONBLOCK | O_CLOEXEC), 0);
        b.maxWaitMs = c.maxWaitMs;
        b.postOnWait = c.postOnWait;
        b.act = c.act;
        gBackend = &b;
        std::uintptr_t timer = c.timer ? setTimer(kNoHandle, 0, 30, nullptr) : 0;
        setMessageIdleHook(backendTurn);
        const std::uint32_t start = tickCount();
        EXPECT_TRUE(waitForMessages(5000));
        // Woken, not timed out at last.
        EXPECT_LT(tickCount() - start, 1000u);
        Message m;
        EXPECT_TRUE(peekMessage(m, kNoHandle, 0, 0, kPeekRemove));
        EXPECT_EQ(m.message, c.expect);
        EXPECT_GE(b.waits, 1);
        setMessageIdleHook(nullptr);
        if (b.actor.joinable()) b.actor.join();
        if (timer) killTimer(kNoHandle, timer);
        while (peekMessage(m, kNoHandle, 0, 0, kPeekRemove)) {
        }
        gBackend = nullptr;
        close(b.fds[0]);
        close(b.fds[1]);
    }
}

TEST(IdleWait, APeekThatFindsNothingGivesTheBackendItsTurn) {
    Backend b;
    ASSERT_EQ(pipe2(b.fds, O_NONBLOCK | O_CLOEXEC), 0);
    gBackend = &b;
    setMessageIdleHook(backendTurn);
    Message m;
    EXPECT_FALSE(peekMessage(m, kNoHandle, 0, 0, kPeekRemove));
    EXPECT_EQ(b.peeks, 1);
    // What the turn turns into input comes back from the same peek.
    ASSERT_EQ(write(b.fds[1], "z", 1), 1);
    ASSERT_TRUE(peekMessage(m, kNoHandle, 0, 0, kPeekRemove));
    EXPECT_EQ(m.message, kFromDescriptor);
    EXPECT_EQ(m.wParam, WParam('z'));
    EXPECT_EQ(b.waits, 0);
    setMessageIdleHook(nullptr);
    gBackend = nullptr;
    close(b.fds[0]);
    close(b.fds[1]);
}

}  // namespace
