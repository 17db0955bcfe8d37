// Per-thread message queues: made on first use, torn down when the thread
// ends; retrieval in the fixed order sent, posted, input, quit, paint, timer;
// translation, dispatch, the waits and the pump helpers.
#include "platform/ui/message_queue.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/base/errors.h"
#include "platform/base/sync.h"
#include "platform/base/thread.h"
#include "platform/base/time.h"
#include "platform/ui/cursor.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "platform/ui/ui_internal.h"

namespace plat {
using namespace ui_detail;

namespace {

// Gives each thread a queue that other threads fill and only its owner empties. The thread-local
// holder owns the queue and the registry lets other threads find it by id; posts, input and
// replies change a queue under its lock and call signalLocked, which raises serial and wakes the
// owner. The owner notes serial, tries retrieve, and sleeps in waitForChange only while serial is
// unchanged and no send is waiting, so a change made between the two steps is not lost. Queue
// locks are released before window procedures and hooks run, because these may call back into the
// queue.
struct Registry {
    std::mutex lock;
    std::map<std::uint32_t, std::shared_ptr<ThreadQueue>> queues;
};

Registry& registry() {
    // Allocated and never freed, so that a thread ending while static objects are being destroyed
    // can still use the lock and the map.
    static Registry* r = new Registry;
    return *r;
}

// Leaves the registry first, so no new caller finds the queue, and then clears alive, so that
// those already holding a pointer have their posts and input refused.
void shutdownQueue(const std::shared_ptr<ThreadQueue>& q) {
    {
        std::lock_guard guard(registry().lock);
        registry().queues.erase(q->threadId);
    }
    std::deque<std::shared_ptr<SentMessage>> pending;
    {
        std::lock_guard guard(q->lock);
        q->alive = false;
        // The sends are moved out so that each sender's lock is taken without holding this one.
        // Two threads ending with sends to each other could otherwise each hold one lock and wait
        // for the other.
        pending.swap(q->sent);
        q->posted.clear();
        q->input.clear();
        q->timers.clear();
    }
    // Senders waiting on this thread get 0 rather than waiting for ever.
    for (auto& s : pending) {
        // A message without a sender has nobody waiting for its result.
        if (!s->sender) continue;
        std::lock_guard guard(s->sender->lock);
        s->result = 0;
        s->done = true;
        s->sender->signalLocked();
    }
    destroyWindowsOfThread(q->threadId);
    removeHooksOfThread(q->threadId);
}

struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    ~QueueHolder() {
        if (queue) shutdownQueue(queue);
    }
};

// Its destructor runs as the thread ends and shuts the queue down. A thread that never asked for a
// queue has a null pointer here and nothing to do.
thread_local QueueHolder holder;
// A counter and not a flag, because a procedure answering one send can retrieve messages and so
// answer another inside it.
thread_local int sendDepth = 0;

struct IdleHookSlot {
    std::mutex lock;
    IdleHook hook = nullptr;
    std::uint32_t threadId = 0;
};

IdleHookSlot& idleSlot() {
    static IdleHookSlot* s = new IdleHookSlot;
    return *s;
}

bool isKeyMessage(std::uint32_t m) {
    return m == kMsgKeyDown || m == kMsgKeyUp || m == kMsgSysKeyDown || m == kMsgSysKeyUp;
}

// Collects the window and its descendants once, under the UI lock, so matching later needs no walk
// of the tree. A child created after this is not in the list. For no window and for
// kThreadMessagesOnly the list stays empty.
bool makeFilter(WindowH window, std::uint32_t first, std::uint32_t last, Filter& f) {
    f.window = window;
    f.first = first;
    f.last = last;
    if (window == kNoHandle || window == kThreadMessagesOnly) return true;
    std::lock_guard guard(uiLock());
    std::vector<WindowH> stack{window};
    if (!windowLocked(window)) return false;
    while (!stack.empty()) {
        WindowH h = stack.back();
        stack.pop_back();
        f.accepted.push_back(h);
        if (WindowObject* w = windowLocked(h))
            for (WindowH c : w->children) stack.push_back(c);
    }
    return true;
}

std::uint64_t serialOf(ThreadQueue& q) {
    std::lock_guard guard(q.lock);
    return q.serial;
}

// Retry means that an event was taken out but then swallowed, so the caller starts again from sent
// messages instead of going on to quit, paint or timers.
enum class Scan { Found, None, Retry };

// Walks the input in order and turns raw events into messages on the way. An event goes from Raw
// to Cooking to Cooked; the middle state marks it while cookInput runs without the lock, so a
// nested retrieval does not cook it twice.
Scan scanInput(ThreadQueue& q, const Filter& f, bool remove, Message& out) {
    using State = InputEvent::State;
    // The place in the list is kept as a sequence number because the lock is dropped between steps
    // and an iterator could go stale. With events 5, 6 and 7, after goes 0, 5, 6. Sequence numbers
    // must therefore start above 0.
    std::uint64_t after = 0;
    for (;;) {
        InputEvent ev;
        bool cook = false, match = false;
        {
            std::lock_guard guard(q.lock);
            auto it = std::find_if(q.input.begin(), q.input.end(), [&](const InputEvent& e) { return e.seq > after; });
            if (it == q.input.end()) return Scan::None;
            after = it->seq;
            if (it->state == State::Cooking) continue;  // an outer pass of this thread is on it
            if (it->state == State::Raw) {
                it->state = State::Cooking;
                ev = *it;
                cook = true;
            } else if (f.windowMatches(it->msg.window) && f.rangeMatches(it->msg.message)) {
                match = true;
                ev = *it;
                if (remove) q.input.erase(it);
            }
        }
        if (cook) {
            bool keep = cookInput(q, ev);
            std::lock_guard guard(q.lock);
            // Looked up again, since the list may have changed while cookInput ran; an event that
            // has gone meanwhile is skipped.
            auto it = std::find_if(q.input.begin(), q.input.end(), [&](const InputEvent& e) { return e.seq == ev.seq; });
            if (it == q.input.end()) continue;
            if (!keep) {
                q.input.erase(it);
                continue;
            }
            // The cooked form is stored even when the filter rejects it or the caller only peeks,
            // so a later pass finds the finished message and does not repeat the cooking.
            ev.state = State::Cooked;
            *it = ev;
            if (f.windowMatches(ev.msg.window) && f.rangeMatches(ev.msg.message)) {
                match = true;
                if (remove) q.input.erase(it);
            }
        }
        if (!match) continue;
        out = ev.msg;
        if (remove) {
            if (!onInputRemoved(q, ev)) return Scan::Retry;
            // The hook is asked only on removal, so peeking at the same key several times does not
            // call it several times. The event has already left the queue when it is swallowed.
            if (isKeyMessage(out.message) && keyboardHookSwallows(q.threadId, out)) return Scan::Retry;
        }
        return Scan::Found;
    }
}

// One pass over the sources in their fixed order, without waiting. Sent messages are run at the
// start of each round, also after a swallowed key, and answered tells the caller that at least one
// was run even if the result is false.
bool retrieve(ThreadQueue& q, const Filter& f, bool remove, Message& out, bool* answered = nullptr) {
    for (;;) {
        while (processOneSent(q))
            if (answered) *answered = true;
        bool found = false;
        {
            std::lock_guard guard(q.lock);
            for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
                if (f.windowMatches(it->window) && f.rangeMatches(it->message)) {
                    out = *it;
                    if (remove) q.posted.erase(it);
                    found = true;
                    break;
                }
            }
        }
        if (found) {
            if (remove && isKeyMessage(out.message) && keyboardHookSwallows(q.threadId, out)) continue;
            return true;
        }
        Scan s = scanInput(q, f, remove, out);
        if (s == Scan::Retry) continue;
        if (s == Scan::Found) return true;
        {
            std::lock_guard guard(q.lock);
            // Only the id range is tested, not the window, so a quit request also gets through a
            // window filter. It is reached only after posted messages and input have yielded
            // nothing.
            if (q.quitPending && f.rangeMatches(kMsgQuit)) {
                if (remove) q.quitPending = false;
                out = Message{};
                out.message = kMsgQuit;
                out.wParam = q.quitCode;
                out.time = tickCount();
                return true;
            }
        }
        // Nothing is taken out here whatever remove says: the paint message is made from the
        // window's invalid state and comes again until that state is cleared.
        if (f.rangeMatches(kMsgPaint)) {
            if (WindowH w = findPaintWindow(q, f)) {
                out = stampedMessage(w, kMsgPaint, 0, 0);
                return true;
            }
        }
        if (f.rangeMatches(kMsgTimer) && takeDueTimer(q, f, remove, out)) {
            out.time = tickCount();
            getCursorPos(out.pt);
            return true;
        }
        return false;
    }
}

IdleHook idleHookOf(const ThreadQueue& q) {
    IdleHookSlot& s = idleSlot();
    std::lock_guard guard(s.lock);
    return s.hook && s.threadId == q.threadId ? s.hook : nullptr;
}

// Sleeps on the queue's event descriptor and the backend's until either is
// readable or timeoutMs passes. The queue is checked and marked under its
// lock first, so a wake that comes after the check is written to the
// descriptor and ends the poll.
void pollForChange(ThreadQueue& q, std::uint64_t seen, int backendFd, std::uint32_t timeoutMs) {
    {
        std::lock_guard guard(q.lock);
        // The same test as in waitForChange, needed here because the idle hook or another thread
        // may have changed the queue since seen was read.
        if (q.serial != seen || !q.sent.empty()) return;
        // Made at the first wait of this kind and kept for the life of the queue, whose destructor
        // closes it.
        if (q.wakeFd < 0) q.wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (q.wakeFd < 0) {
            // No descriptor to be woken by: look again soon rather than never.
            timeoutMs = std::min<std::uint32_t>(timeoutMs, 16);
        } else {
            q.pollSleeping = true;
        }
    }
    // If no descriptor could be made, wakeFd is -1, and poll ignores entries with a negative
    // descriptor.
    pollfd fds[2] = {{q.wakeFd, POLLIN, 0}, {backendFd, POLLIN, 0}};
    poll(fds, 2, timeoutMs == kInfinite ? -1 : int(timeoutMs));
    std::lock_guard guard(q.lock);
    q.pollSleeping = false;
    std::uint64_t drained;
    // Reading resets the event counter to zero; left readable, it would end the next poll at once.
    // The descriptor does not block, so the read simply fails when something else ended the wait.
    if (q.wakeFd >= 0 && read(q.wakeFd, &drained, sizeof drained) < 0) drained = 0;
}

// Waits until the queue's serial moves past seen, a send arrives, or timeoutMs
// passes. The idle hook runs first when this thread installed one; it bounds
// the wait and may name a descriptor that ends it too.
void waitForChange(ThreadQueue& q, const Filter& f, std::uint64_t seen, std::uint32_t timeoutMs) {
    IdleTurn turn;
    if (IdleHook hook = idleHookOf(q)) turn = hook(true);
    // The shortest limit wins: a caller waiting for ever, a hook allowing 100 ms and a timer due
    // in 30 ms give a wait of 30 ms. Returning promises no message, so callers retrieve again.
    timeoutMs = std::min(timeoutMs, turn.maxWaitMs);
    std::uint32_t timer = f.rangeMatches(kMsgTimer) ? msUntilNextTimer(q, f) : kInfinite;
    if (timer < timeoutMs) timeoutMs = timer;
    if (turn.wakeFd >= 0) {
        pollForChange(q, seen, turn.wakeFd, timeoutMs);
        return;
    }
    std::unique_lock lk(q.lock);
    auto ready = [&] { return q.serial != seen || !q.sent.empty(); };
    if (timeoutMs == kInfinite)
        q.wake.wait(lk, ready);
    else
        q.wake.wait_for(lk, std::chrono::milliseconds(timeoutMs), ready);
}

void noteRetrieved(ThreadQueue& q, const Message& m) {
    q.lastMessageTime = m.time;
    q.lastMessagePos = m.pt;
}

}  // namespace

namespace ui_detail {

ThreadQueue::~ThreadQueue() {
    if (wakeFd >= 0) close(wakeFd);
}

// The caller must hold this queue's lock. The condition variable wakes an ordinary wait; the
// descriptor is written only while the owner is marked as sleeping in poll, a mark that is set
// only when wakeFd is valid.
void ThreadQueue::signalLocked() {
    ++serial;
    wake.notify_all();
    if (pollSleeping) {
        const std::uint64_t one = 1;
        if (write(wakeFd, &one, sizeof one) < 0) pollSleeping = false;  // full: it is awake anyway
    }
}

Message stampedMessage(WindowH window, std::uint32_t message, WParam wParam, LParam lParam) {
    Message m;
    m.window = window;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = tickCount();
    getCursorPos(m.pt);
    return m;
}

std::shared_ptr<ThreadQueue> currentQueue() {
    if (!holder.queue) {
        auto q = std::make_shared<ThreadQueue>(currentThreadId());
        // The key state is filled in before the queue enters the registry, where other threads can
        // reach it.
        initThreadKeyState(*q);
        std::lock_guard guard(registry().lock);
        registry().queues[q->threadId] = q;
        holder.queue = q;
    }
    return holder.queue;
}

std::shared_ptr<ThreadQueue> existingQueue() { return holder.queue; }

// The shared pointer keeps the queue's memory alive if its thread ends meanwhile; the alive flag
// then makes postToQueue and pushInput refuse.
std::shared_ptr<ThreadQueue> queueOfThread(std::uint32_t threadId) {
    std::lock_guard guard(registry().lock);
    auto it = registry().queues.find(threadId);
    return it == registry().queues.end() ? nullptr : it->second;
}

void wakeQueue(ThreadQueue& q) {
    std::lock_guard guard(q.lock);
    q.signalLocked();
}

bool postToQueue(ThreadQueue& q, const Message& m) {
    std::lock_guard guard(q.lock);
    if (!q.alive) return false;
    q.posted.push_back(m);
    q.signalLocked();
    return true;
}

void pushInput(ThreadQueue& q, InputEvent e) {
    std::lock_guard guard(q.lock);
    if (!q.alive) return;
    // Pointer moves that nobody has looked at yet collapse into the latest.
    if (e.kind == InputEvent::Kind::Move && !q.input.empty()) {
        // Only the last event can be merged, so a move never jumps over a click. Move, click, move
        // stays three events, while two raw moves in a row for the same target and capture become
        // one with the newer position and the older sequence number.
        InputEvent& last = q.input.back();
        if (last.kind == InputEvent::Kind::Move && last.state == InputEvent::State::Raw && last.target == e.target &&
            last.captured == e.captured) {
            last.screen = e.screen;
            last.time = e.time;
            last.modifiers = e.modifiers;
            q.signalLocked();
            return;
        }
    }
    e.seq = q.nextInputSeq++;
    q.input.push_back(e);
    q.signalLocked();
}

LResult callProc(WindowH window, std::uint32_t message, WParam wParam, LParam lParam) {
    WindowProc proc = nullptr;
    {
        std::lock_guard guard(uiLock());
        WindowObject* w = windowLocked(window);
        if (!w || w->threadId != currentThreadId()) return 0;
        // The procedure is copied out and called without the UI lock, since it may itself need the
        // lock or destroy its window. A missing window, or one of another thread, gives 0.
        proc = w->proc;
    }
    return proc ? proc(window, message, wParam, lParam) : 0;
}

void sendOrNotify(WindowH window, std::uint32_t message, WParam wParam, LParam lParam) {
    sendNotifyMessage(window, message, wParam, lParam);
}

void runSent(const std::shared_ptr<SentMessage>& s) {
    ++sendDepth;
    LResult r = callProc(s->window, s->message, s->wParam, s->lParam);
    --sendDepth;
    if (!s->sender) return;
    // The result belongs to the sender's wait, so it is written under the sender's lock, and the
    // signal lets the sender see done.
    std::lock_guard guard(s->sender->lock);
    s->result = r;
    s->done = true;
    s->sender->signalLocked();
}

bool processOneSent(ThreadQueue& q) {
    std::shared_ptr<SentMessage> s;
    {
        std::lock_guard guard(q.lock);
        if (q.sent.empty()) return false;
        s = q.sent.front();
        // Taken out before it runs, because the procedure may retrieve messages and would
        // otherwise meet the same send again.
        q.sent.pop_front();
    }
    runSent(s);
    return true;
}

}  // namespace ui_detail

bool inSendMessage() { return sendDepth > 0; }

int getMessage(Message& msg, WindowH window, std::uint32_t first, std::uint32_t last) {
    auto q = currentQueue();
    Filter f;
    if (!makeFilter(window, first, last, f)) {
        setLastError(kErrorInvalidWindowHandle);
        return -1;
    }
    for (;;) {
        // Read before retrieving: a message that arrives after the scan raises serial past seen
        // and the wait returns at once. Read afterwards, that message could lie unnoticed.
        std::uint64_t seen = serialOf(*q);
        if (retrieve(*q, f, true, msg)) {
            noteRetrieved(*q, msg);
            return msg.message == kMsgQuit ? 0 : 1;
        }
        waitForChange(*q, f, seen, kInfinite);
    }
}

bool peekMessage(Message& msg, WindowH window, std::uint32_t first, std::uint32_t last, std::uint32_t flags) {
    auto q = currentQueue();
    Filter f;
    if (!makeFilter(window, first, last, f)) {
        setLastError(kErrorInvalidWindowHandle);
        return false;
    }
    bool remove = (flags & kPeekRemove) != 0;
    if (!retrieve(*q, f, remove, msg)) {
        // A loop that polls instead of waiting still gets the backend's input.
        IdleHook hook = idleHookOf(*q);
        if (!hook) return false;
        hook(false);
        // Tried once more after the hook's turn, which may have pushed input; if there is still
        // nothing, the peek fails without waiting.
        if (!retrieve(*q, f, remove, msg)) return false;
    }
    if (remove) noteRetrieved(*q, msg);
    return true;
}

bool translateMessage(const Message& msg) {
    if (msg.message != kMsgKeyDown && msg.message != kMsgSysKeyDown) return false;
    auto q = currentQueue();
    std::uint32_t ch = characterForKey(std::uint32_t(msg.wParam), q->keyState);
    if (!ch) return false;
    Message c = msg;
    c.message = msg.message == kMsgKeyDown ? kMsgChar : kMsgSysChar;
    c.wParam = ch;
    // Posted messages are retrieved before input, so the character arrives ahead of the next
    // keystroke still waiting as input. The copy keeps the key's window, lParam and time.
    return postToQueue(*q, c);
}

LResult dispatchMessage(const Message& msg) {
    if (msg.message == kMsgTimer && msg.lParam) {
        // A timer with a callback bypasses the window procedure, so it works without a window and
        // has to be tested before the window check.
        reinterpret_cast<TimerProc>(msg.lParam)(msg.window, kMsgTimer, std::uintptr_t(msg.wParam), tickCount());
        return 0;
    }
    if (!msg.window) return 0;
    if (msg.message == kMsgPaint) {
        std::lock_guard guard(uiLock());
        if (WindowObject* w = windowLocked(msg.window)) w->paintHandled = false;
    }
    LResult r = callProc(msg.window, msg.message, msg.wParam, msg.lParam);
    if (msg.message == kMsgPaint) {
        // A procedure that ignores its paint message must not be asked again for ever.
        std::lock_guard guard(uiLock());
        // The window is looked up again because its procedure may have destroyed it. If
        // paintHandled is still false, the invalid area is dropped, as findPaintWindow could
        // otherwise offer the window again.
        if (WindowObject* w = windowLocked(msg.window); w && !w->paintHandled) {
            w->invalid = Rect{};
            w->erasePending = false;
        }
    }
    return r;
}

void postQuitMessage(int exitCode) {
    auto q = currentQueue();
    std::lock_guard guard(q->lock);
    q->quitPending = true;
    // Going through a signed type keeps negative codes: -1 is widened with its sign, and
    // pumpUntilIdle gets -1 back. The request is a flag, so a second call before retrieval just
    // replaces the code.
    q->quitCode = WParam(std::intptr_t(exitCode));
    q->signalLocked();
}

bool waitForMessages(std::uint32_t timeoutMs) {
    auto q = currentQueue();
    Filter all;
    const std::uint32_t start = tickCount();
    for (;;) {
        std::uint64_t seen = serialOf(*q);
        Message m;
        bool answered = false;
        // Peeks without removing, so what ended the wait is still there for the caller. With a
        // timeout of 0 this is tried once and the answer is then false.
        if (retrieve(*q, all, false, m, &answered) || answered) return true;
        std::uint32_t left = kInfinite;
        if (timeoutMs != kInfinite) {
            // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
            // gives 32 ms, and a timeout of 100 has 68 left.
            std::uint32_t spent = tickCount() - start;
            if (spent >= timeoutMs) return false;
            left = timeoutMs - spent;
        }
        waitForChange(*q, all, seen, left);
    }
}

void waitMessage() { waitForMessages(kInfinite); }

std::uint32_t registerWindowMessage(std::string_view name) {
    static std::mutex lock;
    static std::map<std::string, std::uint32_t>* table = new std::map<std::string, std::uint32_t>;
    static std::uint32_t next = kMsgRegisteredFirst;
    if (name.empty()) {
        setLastError(kErrorInvalidParameter);
        return 0;
    }
    std::string key(name);
    for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
    std::lock_guard guard(lock);
    auto it = table->find(key);
    // The lookup comes before the check for a full table, so names already registered keep working
    // when no ids are left.
    if (it != table->end()) return it->second;
    if (next > kMsgRegisteredLast) {
        setLastError(kErrorNotEnoughMemory);
        return 0;
    }
    table->emplace(key, next);
    return next++;
}

std::uint32_t getMessageTime() { return currentQueue()->lastMessageTime; }
Point getMessagePos() { return currentQueue()->lastMessagePos; }

bool pumpUntilIdle() {
    // A bound so that a procedure that keeps posting to itself cannot hang a test.
    constexpr std::size_t kMaxMessages = 10'000'000;
    Message m;
    for (std::size_t n = 0; n < kMaxMessages; ++n) {
        if (!peekMessage(m, kNoHandle, 0, 0, kPeekRemove)) return true;
        if (m.message == kMsgQuit) {
            // The peek above took the quit request out, so it is set again with the same code for
            // the outer loop to find.
            postQuitMessage(int(std::intptr_t(m.wParam)));
            return false;
        }
        translateMessage(m);
        dispatchMessage(m);
    }
    return true;
}

// There is one slot for the whole process, so installing a hook replaces that of any other thread.
// It runs only for the thread that made this call.
void setMessageIdleHook(IdleHook hook) {
    IdleHookSlot& s = idleSlot();
    std::lock_guard guard(s.lock);
    s.hook = hook;
    s.threadId = currentThreadId();
}

void wakeMessageWait(std::uint32_t threadId) {
    if (auto q = queueOfThread(threadId)) wakeQueue(*q);
}

}  // namespace plat
