#include "platform/base/thread.h"

#include <atomic>

#include "platform/base/errors.h"
#include "platform/base/handles.h"

namespace plat {
namespace {

std::atomic<std::uint32_t> nextThreadId{1};
thread_local std::uint32_t ownThreadId = 0;

}  // namespace

std::uint32_t currentThreadId() {
    if (ownThreadId == 0) ownThreadId = nextThreadId.fetch_add(1, std::memory_order_relaxed);
    return ownThreadId;
}

std::uint32_t threadIdOf(ThreadH) {
    setLastError(kErrorInvalidHandle);
    return 0;
}

}  // namespace plat
