// Sending and posting between threads. A cross-thread send parks its record in
// the target's queue and waits on its own queue, where both the reply and
// sends made to it arrive; so a waiting sender keeps answering.
#include "platform/ui/send_post.h"

#include "platform/base/errors.h"
#include "platform/base/thread.h"
#include "platform/ui/ui_internal.h"

namespace plat {
using namespace ui_detail;

namespace {

// Copies the queue pointer while uiLock is held, so the caller can lock and signal that queue
// afterwards even if the window is freed in between.
bool targetOf(WindowH window, std::shared_ptr<ThreadQueue>& q, std::uint32_t& threadId) {
    std::lock_guard guard(uiLock());
    WindowObject* w = windowLocked(window);
    if (!w) {
        setLastError(kErrorInvalidWindowHandle);
        return false;
    }
    q = w->queue;
    threadId = w->threadId;
    return true;
}

// The alive test and the push share one hold of the target's lock, so a record cannot slip in
// after the flag has been seen cleared. False means that nobody will run the record.
bool queueSend(ThreadQueue& target, const std::shared_ptr<SentMessage>& s) {
    std::lock_guard guard(target.lock);
    if (!target.alive) return false;
    target.sent.push_back(s);
    target.signalLocked();
    return true;
}

}  // namespace

LResult sendMessage(WindowH window, std::uint32_t message, WParam wParam, LParam lParam) {
    std::shared_ptr<ThreadQueue> target;
    std::uint32_t threadId = 0;
    if (!targetOf(window, target, threadId)) return 0;
    // A send within one thread is a plain nested call and never enters the queue; waiting here for
    // this same thread to answer would block it for good.
    if (threadId == currentThreadId()) return callProc(window, message, wParam, lParam);
    auto me = currentQueue();
    auto s = std::make_shared<SentMessage>();
    s->window = window;
    s->message = message;
    s->wParam = wParam;
    s->lParam = lParam;
    s->sender = me;
    if (!queueSend(*target, s)) return 0;
    for (;;) {
        std::shared_ptr<SentMessage> incoming;
        {
            std::unique_lock lk(me->lock);
            // The reply fields belong to this queue's lock, so one wait covers both the answer and
            // incoming sends. The answer is tested first; sends still parked then stay for the
            // next retrieval.
            me->wake.wait(lk, [&] { return s->done || !me->sent.empty(); });
            if (s->done) return s->result;
            incoming = me->sent.front();
            me->sent.pop_front();
        }
        // Runs with the queue lock released, because the procedure may itself send, post or set
        // timers, which lock this queue again.
        runSent(incoming);
    }
}

bool sendNotifyMessage(WindowH window, std::uint32_t message, WParam wParam, LParam lParam) {
    std::shared_ptr<ThreadQueue> target;
    std::uint32_t threadId = 0;
    if (!targetOf(window, target, threadId)) return false;
    if (threadId == currentThreadId()) {
        callProc(window, message, wParam, lParam);
        return true;
    }
    // The sender field stays null, which marks the record as one that needs no reply.
    auto s = std::make_shared<SentMessage>();
    s->window = window;
    s->message = message;
    s->wParam = wParam;
    s->lParam = lParam;
    return queueSend(*target, s);
}

bool postMessage(WindowH window, std::uint32_t message, WParam wParam, LParam lParam) {
    if (window == kNoHandle) return postToQueue(*currentQueue(), stampedMessage(window, message, wParam, lParam));
    std::shared_ptr<ThreadQueue> target;
    std::uint32_t threadId = 0;
    if (!targetOf(window, target, threadId)) return false;
    return postToQueue(*target, stampedMessage(window, message, wParam, lParam));
}

bool postThreadMessage(std::uint32_t threadId, std::uint32_t message, WParam wParam, LParam lParam) {
    // For its own id a thread goes through currentQueue rather than the lookup by id.
    auto q = threadId == currentThreadId() ? currentQueue() : queueOfThread(threadId);
    if (!q) {
        setLastError(kErrorInvalidParameter);
        return false;
    }
    return postToQueue(*q, stampedMessage(kNoHandle, message, wParam, lParam));
}

}  // namespace plat
