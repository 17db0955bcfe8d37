// Keyboard hooks, per thread, newest first. The chain is copied before the
// call so a hook may remove itself (or install another) while it runs.
#include "platform/ui/keyboard_hook.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/handles.h"
#include "platform/base/thread.h"
#include "platform/ui/messages.h"
#include "platform/ui/ui_internal.h"

namespace plat {
using namespace ui_detail;

namespace {

// Keeps one list of hook handles per thread and offers each key message to the first hook in it
// that still exists. keyboardHookSwallows enters at the front of the list, and an older hook runs
// only when a newer one calls callNextKeyboardHook with its own handle. The lists share one lock,
// which is released before a procedure runs.
struct HookObject : HandleObject {
    HookProc proc = nullptr;
    std::uint32_t threadId = 0;
};

struct Hooks {
    std::mutex lock;
    std::map<std::uint32_t, std::vector<HookH>> chains;  // newest first
};

// Allocated once and never deleted, so hooks can still be removed while static objects are being
// destroyed at exit.
Hooks& hooks() {
    static Hooks* h = new Hooks;
    return *h;
}

// Uses find, not operator[], so asking about a thread without hooks adds no empty entry.
std::vector<HookH> chainOf(std::uint32_t threadId) {
    std::lock_guard guard(hooks().lock);
    auto it = hooks().chains.find(threadId);
    return it == hooks().chains.end() ? std::vector<HookH>{} : it->second;
}

// Runs one procedure at most: the first handle from index on that still resolves. A hook removed
// after the chain was copied is skipped, and 0 at the end lets the message through.
LResult callFrom(const std::vector<HookH>& chain, std::size_t index, int code, WParam wParam, LParam lParam) {
    for (; index < chain.size(); ++index)
        if (auto h = lookupAs<HookObject>(chain[index], HandleKind::Hook)) return h->proc(code, wParam, lParam);
    return 0;
}

}  // namespace

HookH setKeyboardHook(HookProc proc, std::uint32_t threadId) {
    if (!proc) {
        setLastError(kErrorInvalidParameter);
        return kNoHandle;
    }
    auto obj = std::make_shared<HookObject>();
    obj->proc = proc;
    // Zero is resolved here because the chains are keyed by the real thread id.
    obj->threadId = threadId ? threadId : currentThreadId();
    HookH h = allocHandle(HandleKind::Hook, obj);
    if (!h) {
        setLastError(kErrorNotEnoughMemory);
        return kNoHandle;
    }
    std::lock_guard guard(hooks().lock);
    auto& chain = hooks().chains[obj->threadId];
    chain.insert(chain.begin(), h);
    return h;
}

bool removeKeyboardHook(HookH hook) {
    auto obj = lookupAs<HookObject>(hook, HandleKind::Hook);
    if (!obj) {
        setLastError(kErrorInvalidHandle);
        return false;
    }
    {
        std::lock_guard guard(hooks().lock);
        auto& chain = hooks().chains[obj->threadId];
        chain.erase(std::remove(chain.begin(), chain.end(), hook), chain.end());
    }
    return freeHandle(hook);
}

LResult callNextKeyboardHook(HookH hook, int code, WParam wParam, LParam lParam) {
    auto obj = lookupAs<HookObject>(hook, HandleKind::Hook);
    if (!obj) return 0;
    std::vector<HookH> chain = chainOf(obj->threadId);
    // The place is looked up in the current chain, so a hook that removes itself must pass the
    // message on first; afterwards this returns 0. In a chain C, B, A a call from B starts at A.
    auto it = std::find(chain.begin(), chain.end(), hook);
    if (it == chain.end()) return 0;
    return callFrom(chain, std::size_t(it - chain.begin()) + 1, code, wParam, lParam);
}

namespace ui_detail {

bool keyboardHookSwallows(std::uint32_t threadId, const Message& m) {
    std::vector<HookH> chain = chainOf(threadId);
    if (chain.empty()) return false;
    return callFrom(chain, 0, kHookAction, m.wParam, m.lParam) != 0;
}

void removeHooksOfThread(std::uint32_t threadId) {
    std::vector<HookH> chain;
    {
        std::lock_guard guard(hooks().lock);
        auto it = hooks().chains.find(threadId);
        if (it == hooks().chains.end()) return;
        // The list is taken out under the lock and its handles are freed after the lock is
        // released.
        chain.swap(it->second);
        hooks().chains.erase(it);
    }
    for (HookH h : chain) freeHandle(h);
}

}  // namespace ui_detail

}  // namespace plat
