// Threads on POSIX threads. A thread's record is shared by its handle and by the
// thread itself, so either may go first. Suspension is a count guarded by the
// record's own lock with a permit beside it; the scheduling wishes (level,
// processor mask) are kept in the record and handed to the kernel by thread id
// whenever the thread is alive, including at its start.
#include "platform/base/thread.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/handles.h"
#include "platform/base/waitable.h"

namespace plat {
namespace {

std::atomic<std::uint32_t> nextThreadId{1};
thread_local std::uint32_t ownThreadId = 0;

std::uint32_t newThreadId() { return nextThreadId.fetch_add(1, std::memory_order_relaxed); }

struct ThreadRecord : Waitable {
    ThreadRecord() : Waitable(true) {}

    std::uint32_t id = 0;
    std::function<std::uint32_t()> body;
    std::atomic<std::uint32_t> exitCode{kStillActive};

    // Guarded by lock.
    std::mutex lock;
    std::condition_variable resumed;
    std::uint32_t suspendCount = 0;
    bool permit = false;
    pid_t tid = 0;  // kernel id while the thread runs, 0 before and after
    int level = kThreadPriorityNormal;
    std::uint64_t mask = 0;  // 0: never set
};

std::atomic<std::uint32_t> processClass{kNormalPriorityClass};

// Live records, so that a new process class reaches every thread.
struct Registry {
    std::mutex lock;
    std::vector<std::weak_ptr<ThreadRecord>> records;
};

Registry& registry() {
    static Registry* r = new Registry;  // never destroyed: threads may end during exit
    return *r;
}

void enlist(const std::shared_ptr<ThreadRecord>& rec) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    std::erase_if(r.records, [](auto& w) { return w.expired(); });
    r.records.push_back(rec);
}

// Processors the process may use, in order; bit n of our masks is the n-th.
// Read once, before any thread of ours is pinned.
const std::vector<int>& processCpus() {
    static const std::vector<int> cpus = [] {
        std::vector<int> v;
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(getpid(), sizeof set, &set) == 0) {
            for (int c = 0; c < CPU_SETSIZE && v.size() < 64; ++c)
                if (CPU_ISSET(c, &set)) v.push_back(c);
        }
        return v;
    }();
    return cpus;
}

std::uint64_t processMask() {
    std::size_t n = processCpus().size();
    return n >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << n) - 1;
}

int classBase(std::uint32_t cls) {
    switch (cls) {
        case kIdlePriorityClass: return 4;
        case kBelowNormalPriorityClass: return 6;
        case kAboveNormalPriorityClass: return 10;
        case kHighPriorityClass: return 13;
        case kRealtimePriorityClass: return 24;
        default: return 8;
    }
}

// The nice value the process was started with stands for normal.
int baseNice() {
    static const int nice = [] {
        errno = 0;
        int n = getpriority(PRIO_PROCESS, id_t(getpid()));
        return errno == 0 ? n : 0;
    }();
    return nice;
}

// The 1..31 scale of class plus level, folded onto nice values with 8 as normal.
int niceFor(int level, std::uint32_t cls) {
    bool realtime = cls == kRealtimePriorityClass;
    int p = level == kThreadPriorityTimeCritical ? (realtime ? 31 : 15)
          : level == kThreadPriorityIdle         ? (realtime ? 16 : 1)
                                                 : classBase(cls) + level;
    return std::clamp(baseNice() + (8 - p) * 3, -20, 19);
}

// Called with rec.lock held. Refusals (no privilege to raise priority, a
// processor taken away) leave the thread where it is.
void applyScheduling(ThreadRecord& rec) {
    if (rec.tid == 0) return;
    setpriority(PRIO_PROCESS, id_t(rec.tid), niceFor(rec.level, processClass.load()));
    if (rec.mask != 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        const auto& cpus = processCpus();
        for (std::size_t n = 0; n < cpus.size(); ++n)
            if (rec.mask >> n & 1) CPU_SET(cpus[n], &set);
        sched_setaffinity(rec.tid, sizeof set, &set);
    }
}

pid_t kernelThreadId() { return pid_t(syscall(SYS_gettid)); }

// The calling thread's record; made on first use for threads the layer did not
// make, and let go when the thread ends.
struct SelfSlot {
    std::shared_ptr<ThreadRecord> rec;
    ~SelfSlot() {
        if (!rec) return;
        std::lock_guard guard(rec->lock);
        rec->tid = 0;
    }
};
thread_local SelfSlot self;

std::shared_ptr<ThreadRecord> selfRecord() {
    if (!self.rec) {
        auto rec = std::make_shared<ThreadRecord>();
        rec->id = currentThreadId();
        rec->tid = kernelThreadId();
        enlist(rec);
        self.rec = std::move(rec);
    }
    return self.rec;
}

std::shared_ptr<ThreadRecord> recordOf(ThreadH h) {
    if (h == kCurrentThread) return selfRecord();
    auto rec = lookupAs<ThreadRecord>(h, HandleKind::Thread);
    if (!rec) setLastError(kErrorInvalidHandle);
    return rec;
}

void* runThread(void* p) {
    std::shared_ptr<ThreadRecord> rec = std::move(*static_cast<std::shared_ptr<ThreadRecord>*>(p));
    delete static_cast<std::shared_ptr<ThreadRecord>*>(p);
    ownThreadId = rec->id;
    self.rec = rec;
    enlist(rec);
    {
        std::unique_lock guard(rec->lock);
        rec->tid = kernelThreadId();
        applyScheduling(*rec);
        rec->resumed.wait(guard, [&] { return rec->suspendCount == 0; });
    }
    std::uint32_t code = rec->body();
    rec->body = nullptr;  // the body's captures go on the thread that ran it
    {
        std::lock_guard guard(rec->lock);
        rec->tid = 0;
    }
    rec->exitCode.store(code);
    signalWaitable(*rec);
    self.rec.reset();
    return nullptr;
}

}  // namespace

std::uint32_t currentThreadId() {
    if (ownThreadId == 0) ownThreadId = newThreadId();
    return ownThreadId;
}

std::uint32_t threadIdOf(ThreadH thread) {
    auto rec = recordOf(thread);
    return rec ? rec->id : 0;
}

ThreadH createThread(ThreadEntry entry, void* arg, bool suspended, std::uint32_t* threadIdOut) {
    if (!entry) {
        setLastError(kErrorInvalidParameter);
        return kNoHandle;
    }
    return createThread([entry, arg] { return entry(arg); }, suspended, threadIdOut);
}

ThreadH createThread(std::function<std::uint32_t()> body, bool suspended, std::uint32_t* threadIdOut) {
    if (!body) {
        setLastError(kErrorInvalidParameter);
        return kNoHandle;
    }
    auto rec = std::make_shared<ThreadRecord>();
    rec->id = newThreadId();
    rec->body = std::move(body);
    rec->suspendCount = suspended ? 1 : 0;
    ThreadH h = allocHandle(HandleKind::Thread, rec);
    if (h == kNoHandle) {
        setLastError(kErrorNotEnoughMemory);
        return kNoHandle;
    }
    pthread_t pt;
    auto* start = new std::shared_ptr<ThreadRecord>(rec);
    // The engine's threads keep block-wide windows on their stacks, so the
    // size is ours, not whatever stack limit the shell handed down.
    constexpr std::size_t kThreadStackBytes = std::size_t{8} << 20;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kThreadStackBytes);
    const int made = pthread_create(&pt, &attr, runThread, start);
    pthread_attr_destroy(&attr);
    if (made != 0) {
        delete start;
        freeHandle(h);
        setLastError(kErrorNotEnoughMemory);
        return kNoHandle;
    }
    pthread_detach(pt);
    if (threadIdOut) *threadIdOut = rec->id;
    return h;
}

std::uint32_t suspendThread(ThreadH thread) {
    auto rec = recordOf(thread);
    if (!rec) return kSuspendFailed;
    if (rec != self.rec) {
        setLastError(kErrorNotSupported);
        return kSuspendFailed;
    }
    std::unique_lock guard(rec->lock);
    if (rec->permit) {
        rec->permit = false;
        return 0;
    }
    rec->suspendCount = 1;
    rec->resumed.wait(guard, [&] { return rec->suspendCount == 0; });
    return 0;
}

std::uint32_t resumeThread(ThreadH thread) {
    auto rec = recordOf(thread);
    if (!rec) return kSuspendFailed;
    std::lock_guard guard(rec->lock);
    std::uint32_t previous = rec->suspendCount;
    if (previous > 0) {
        rec->suspendCount = 0;
        rec->resumed.notify_one();
    } else {
        rec->permit = true;
    }
    return previous;
}

bool getExitCodeThread(ThreadH thread, std::uint32_t* exitCode) {
    auto rec = recordOf(thread);
    if (!rec || !exitCode) {
        if (rec) setLastError(kErrorInvalidParameter);
        return false;
    }
    *exitCode = rec->exitCode.load();
    return true;
}

bool setThreadPriority(ThreadH thread, int level) {
    static constexpr int kLevels[] = {kThreadPriorityIdle,        kThreadPriorityLowest,
                                      kThreadPriorityBelowNormal, kThreadPriorityNormal,
                                      kThreadPriorityAboveNormal, kThreadPriorityHighest,
                                      kThreadPriorityTimeCritical};
    auto rec = recordOf(thread);
    if (!rec) return false;
    if (std::find(std::begin(kLevels), std::end(kLevels), level) == std::end(kLevels)) {
        setLastError(kErrorInvalidParameter);
        return false;
    }
    std::lock_guard guard(rec->lock);
    rec->level = level;
    applyScheduling(*rec);
    return true;
}

int getThreadPriority(ThreadH thread) {
    auto rec = recordOf(thread);
    if (!rec) return kThreadPriorityErrorReturn;
    std::lock_guard guard(rec->lock);
    return rec->level;
}

std::uint64_t setThreadAffinityMask(ThreadH thread, std::uint64_t mask) {
    auto rec = recordOf(thread);
    if (!rec) return 0;
    std::uint64_t all = processMask();
    if (mask == 0 || (mask & ~all) != 0) {
        setLastError(kErrorInvalidParameter);
        return 0;
    }
    std::lock_guard guard(rec->lock);
    std::uint64_t previous = rec->mask != 0 ? rec->mask : all;
    rec->mask = mask;
    applyScheduling(*rec);
    return previous;
}

bool getProcessAffinityMask(ProcessH process, std::uint64_t* processMaskOut, std::uint64_t* systemMaskOut) {
    if (process != kCurrentProcess) {
        setLastError(kErrorInvalidHandle);
        return false;
    }
    if (!processMaskOut || !systemMaskOut) {
        setLastError(kErrorInvalidParameter);
        return false;
    }
    std::uint64_t all = processMask();
    if (all == 0) {
        // Counts as one processor, so nothing is ever pinned.
        *processMaskOut = *systemMaskOut = 1;
        setLastError(kErrorNotSupported);
        return false;
    }
    *processMaskOut = all;
    *systemMaskOut = all;
    return true;
}

bool setPriorityClass(ProcessH process, std::uint32_t priorityClass) {
    if (process != kCurrentProcess) {
        setLastError(kErrorInvalidHandle);
        return false;
    }
    switch (priorityClass) {
        case kIdlePriorityClass:
        case kBelowNormalPriorityClass:
        case kNormalPriorityClass:
        case kAboveNormalPriorityClass:
        case kHighPriorityClass:
        case kRealtimePriorityClass: break;
        default: setLastError(kErrorInvalidParameter); return false;
    }
    processClass.store(priorityClass);
    std::vector<std::shared_ptr<ThreadRecord>> live;
    {
        Registry& r = registry();
        std::lock_guard guard(r.lock);
        for (auto& w : r.records)
            if (auto rec = w.lock()) live.push_back(std::move(rec));
    }
    for (auto& rec : live) {
        std::lock_guard guard(rec->lock);
        applyScheduling(*rec);
    }
    return true;
}

std::uint32_t getPriorityClass(ProcessH process) {
    if (process != kCurrentProcess) {
        setLastError(kErrorInvalidHandle);
        return 0;
    }
    return processClass.load();
}

std::uint32_t currentProcessId() { return std::uint32_t(getpid()); }

}  // namespace plat
