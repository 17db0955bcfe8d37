// Sends and posts between threads, ordering, filters and registered ids.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include "platform/base/sync.h"
#include "platform/base/thread.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/send_post.h"
#include "ui_test_support.h"

namespace plat::test {
namespace {

constexpr std::uint32_t kPing = kMsgUser + 1;
constexpr std::uint32_t kPong = kMsgUser + 2;

constexpr std::uint32_t kStop = kMsgUser + 99;

// A window on its own thread, which pumps until the window gets kStop; its
// procedure is the test's and must end the loop on kStop.
class WindowThread {
public:
    explicit WindowThread(WindowProc proc) {
        static std::atomic<int> serial{0};
        WindowClass wc;
        wc.className = "ZV_THREAD_CLASS_" + std::to_string(serial++);
        wc.proc = proc;
        registerClass(wc);
        className_ = wc.className;
        thread_ = std::thread([this] {
            window_ = createWindow(0, className_, "", kStylePopup, 0, 0, 10, 10, kNoHandle, 0, kNoHandle, nullptr);
            threadId_ = currentThreadId();
            ready_.count_down();
            Message m;
            while (getMessage(m, kNoHandle, 0, 0) > 0) dispatchMessage(m);
            destroyWindow(window_);
        });
        ready_.wait();
    }
    ~WindowThread() {
        postMessage(window_, kStop, 0, 0);
        thread_.join();
        unregisterClass(className_, kNoHandle);
    }
    WindowH window() const { return window_; }
    std::uint32_t threadId() const { return threadId_; }

private:
    std::string className_;
    std::thread thread_;
    std::latch ready_{1};
    WindowH window_ = kNoHandle;
    std::uint32_t threadId_ = 0;
};

std::atomic<bool> sendReturned{false};
std::atomic<std::uint32_t> handlerThread{0};
std::atomic<bool> sawSenderBlocked{false};

LResult answeringProc(WindowH w, std::uint32_t m, WParam wp, LParam lp) {
    if (m == kPing) {
        handlerThread = currentThreadId();
        // The sender is still inside sendMessage while this runs.
        sawSenderBlocked = !sendReturned.load();
        return LResult(wp) * 2;
    }
    if (m == kStop) postQuitMessage(0);
    return defWindowProc(w, m, wp, lp);
}

TEST(SendPost, SendToAnotherThreadBlocksUntilItsProcedureReturns) {
    sendReturned = false;
    WindowThread target(answeringProc);
    LResult r = sendMessage(target.window(), kPing, 21, 0);
    sendReturned = true;
    EXPECT_EQ(r, 42);
    EXPECT_EQ(handlerThread.load(), target.threadId());
    EXPECT_NE(handlerThread.load(), currentThreadId());
    EXPECT_TRUE(sawSenderBlocked.load());
}

// Two threads, each with a window, send to each other at the same moment
// and keep answering while they wait; both sends complete.
constexpr std::uint32_t kDone = kMsgUser + 3;
WindowH peerOf[2];

LResult peerProc(WindowH w, std::uint32_t m, WParam wp, LParam lp) {
    if (m == kPing) return LResult(wp) + 1;
    if (m == kPong) {
        // Nested: while answering the other thread, send back to it.
        WindowH other = peerOf[0] == w ? peerOf[1] : peerOf[0];
        return sendMessage(other, kPing, wp, 0) * 10;
    }
    return defWindowProc(w, m, wp, lp);
}

TEST(SendPost, TwoThreadsSendingToEachOtherBothComplete) {
    WindowClass wc;
    wc.className = "ZV_PEER_CLASS";
    wc.proc = peerProc;
    ASSERT_NE(registerClass(wc), 0);
    std::latch created(2);
    LResult results[2] = {0, 0};
    LResult nested[2] = {0, 0};
    auto run = [&](int me) {
        peerOf[me] = createWindow(0, "zv_peer_class", "", kStylePopup, 0, 0, 5, 5, kNoHandle, 0, kNoHandle, nullptr);
        created.arrive_and_wait();
        results[me] = sendMessage(peerOf[1 - me], kPing, WParam(100 * (me + 1)), 0);
        // The second round nests a send inside the answer of the first.
        nested[me] = sendMessage(peerOf[1 - me], kPong, WParam(me + 1), 0);
        // Keep answering until the other side says it is done too.
        postMessage(peerOf[1 - me], kDone, 0, 0);
        Message m;
        while (getMessage(m, kNoHandle, 0, 0) > 0 && m.message != kDone) dispatchMessage(m);
    };
    std::thread a(run, 0), b(run, 1);
    a.join();
    b.join();
    EXPECT_EQ(results[0], 101);
    EXPECT_EQ(results[1], 201);
    EXPECT_EQ(nested[0], 20);  // (1 + 1) * 10
    EXPECT_EQ(nested[1], 30);
    // The windows went with their threads.
    EXPECT_FALSE(isWindow(peerOf[0]));
    EXPECT_FALSE(isWindow(peerOf[1]));
    EXPECT_TRUE(unregisterClass("ZV_PEER_CLASS", kNoHandle));
}

TEST(SendPost, HundredThousandPostsFromAnotherThreadArriveInOrder) {
    TestClass cls;
    WindowGuard w(makePopup(cls, Rect{0, 0, 10, 10}, kStylePopup));
    constexpr std::uint32_t kCount = 100000;
    const std::uint32_t me = currentThreadId();
    std::thread poster([&] {
        for (std::uint32_t i = 0; i < kCount; ++i) {
            // Alternate the window and the thread itself as targets: one queue, one order.
            if (i % 2)
                ASSERT_TRUE(postMessage(w, kPing, i, 0));
            else
                ASSERT_TRUE(postThreadMessage(me, kPing, i, 0));
        }
    });
    std::uint32_t next = 0;
    Message m;
    while (next < kCount && getMessage(m, kNoHandle, kPing, kPing) > 0) {
        ASSERT_EQ(m.wParam, next) << "out of order";
        ASSERT_EQ(m.window, next % 2 ? w.get() : kNoHandle);
        ++next;
    }
    poster.join();
    EXPECT_EQ(next, kCount);
    EXPECT_FALSE(peekMessage(m, kNoHandle, kPing, kPing, kPeekNoRemove));
}

TEST(SendPost, GetAndPeekFilterByWindowAndIdRange) {
    TestClass cls;
    WindowGuard parent(makePopup(cls, Rect{0, 0, 100, 100}, kStylePopup));
    WindowGuard child(makeChild(cls, parent, Rect{0, 0, 10, 10}, 1, kStyleChild));
    WindowGuard other(makePopup(cls, Rect{0, 0, 100, 100}, kStylePopup));
    struct Case {
        const char* what;
        WindowH window;
        std::uint32_t first, last;
        std::vector<int> expected;  // indexes into the posts below, in order
    };
    // Posts: 0 parent U+1, 1 child U+2, 2 other U+1, 3 thread U+3, 4 parent U+3, 5 child U+1
    const std::vector<std::pair<WindowH, std::uint32_t>> posts = {
        {parent, kMsgUser + 1}, {child, kMsgUser + 2},  {other, kMsgUser + 1},
        {kNoHandle, kMsgUser + 3}, {parent, kMsgUser + 3}, {child, kMsgUser + 1}};
    const std::vector<Case> cases = {
        {"everything", kNoHandle, 0, 0, {0, 1, 2, 3, 4, 5}},
        {"a window takes its children's", parent, 0, 0, {0, 1, 4, 5}},
        {"a child alone", child, 0, 0, {1, 5}},
        {"thread messages only", kThreadMessagesOnly, 0, 0, {3}},
        {"one id", kNoHandle, kMsgUser + 1, kMsgUser + 1, {0, 2, 5}},
        {"an id range", kNoHandle, kMsgUser + 2, kMsgUser + 3, {1, 3, 4}},
        {"window and range", parent, kMsgUser + 2, kMsgUser + 3, {1, 4}},
    };
    for (const Case& c : cases) {
        pumpUntilIdle();
        for (std::size_t i = 0; i < posts.size(); ++i) postMessage(posts[i].first, posts[i].second, i, 0);
        Message m;
        // A peek that leaves the message shows the same message again.
        if (!c.expected.empty()) {
            ASSERT_TRUE(peekMessage(m, c.window, c.first, c.last, kPeekNoRemove)) << c.what;
            EXPECT_EQ(m.wParam, WParam(c.expected[0])) << c.what;
        }
        std::vector<int> got;
        while (peekMessage(m, c.window, c.first, c.last, kPeekRemove)) got.push_back(int(m.wParam));
        EXPECT_EQ(got, c.expected) << c.what;
        // What the filter left behind is still there, in its order.
        std::vector<int> rest;
        while (peekMessage(m, kNoHandle, kMsgUser + 1, kMsgUser + 3, kPeekRemove)) rest.push_back(int(m.wParam));
        EXPECT_EQ(got.size() + rest.size(), posts.size()) << c.what;
        EXPECT_TRUE(std::is_sorted(rest.begin(), rest.end())) << c.what;
    }
    Message m;
    EXPECT_EQ(getMessage(m, 0xDEADu, 0, 0), -1);  // not a window
}

TEST(SendPost, QuitEndsGetWithItsCodeAfterPostedMessages) {
    postMessage(kNoHandle, kPing, 1, 0);
    postQuitMessage(7);
    Message m;
    ASSERT_EQ(getMessage(m, kNoHandle, 0, 0), 1);
    EXPECT_EQ(m.message, kPing);
    ASSERT_EQ(getMessage(m, kNoHandle, 0, 0), 0);
    EXPECT_EQ(m.message, kMsgQuit);
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_FALSE(peekMessage(m, kNoHandle, 0, 0, kPeekRemove));
}

TEST(SendPost, RegisteredMessagesShareIdsByNameInAnyCase) {
    std::uint32_t a = registerWindowMessage("ZunFxExecuteFunction");
    std::uint32_t b = registerWindowMessage("QdvExecuteFunction");
    EXPECT_GE(a, kMsgRegisteredFirst);
    EXPECT_GE(b, kMsgRegisteredFirst);
    EXPECT_NE(a, b);
    EXPECT_EQ(registerWindowMessage("zunfxexecutefunction"), a);
    std::uint32_t fromThread = 0;
    std::thread([&] { fromThread = registerWindowMessage("QdvExecuteFunction"); }).join();
    EXPECT_EQ(fromThread, b);
    EXPECT_EQ(registerWindowMessage(""), 0u);
}

TEST(SendPost, SendToAThreadThatEndsReturnsZero) {
    // The target never pumps; it ends, and the waiting sender is released.
    WindowClass wc;
    wc.className = "ZV_SILENT_CLASS";
    wc.proc = defWindowProc;
    registerClass(wc);
    std::latch made(1), sent(1);
    WindowH w = kNoHandle;
    std::thread silent([&] {
        w = createWindow(0, "ZV_SILENT_CLASS", "", kStylePopup, 0, 0, 5, 5, kNoHandle, 0, kNoHandle, nullptr);
        made.count_down();
        sent.wait();
    });
    made.wait();
    std::thread sender([&] {
        // Whether the send is queued before the target ends or after, the
        // sender is released with 0.
        sent.count_down();
        EXPECT_EQ(sendMessage(w, kPing, 1, 0), 0);
    });
    sender.join();
    silent.join();
    EXPECT_FALSE(isWindow(w));
    EXPECT_TRUE(unregisterClass("ZV_SILENT_CLASS", kNoHandle));
}

}  // namespace
}  // namespace plat::test
