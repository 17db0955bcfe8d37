// A handle is index (low 24 bits) plus a generation (high 8 bits), so a stale
// handle of a freed slot does not reach the object that reuses the slot.
#include "platform/base/handles.h"

#include "platform/base/errors.h"

#include <mutex>
#include <shared_mutex>
#include <vector>

namespace plat {
namespace {

constexpr std::uint32_t kIndexBits = 24;
constexpr std::uint32_t kIndexMask = (1u << kIndexBits) - 1;
// The last two indexes stay unused so that no handle equals the invalid-file
// value or the current-thread and current-process pseudo handles.
constexpr std::uint32_t kMaxIndex = kIndexMask - 2;

struct Slot {
    std::shared_ptr<HandleObject> object;
    HandleKind kind = HandleKind::None;
    std::uint8_t generation = 1;
};

struct Table {
    std::shared_mutex lock;
    std::vector<Slot> slots{1};  // slot 0 is never used: handle 0 is none
    std::vector<std::uint32_t> freeList;
    std::size_t live = 0;
};

Table& table() {
    static Table* t = new Table;  // never destroyed: handles may be closed during exit
    return *t;
}

Slot* slotOf(Table& t, Handle h) {
    std::uint32_t index = h & kIndexMask;
    if (index == 0 || index >= t.slots.size()) return nullptr;
    Slot& s = t.slots[index];
    if (s.kind == HandleKind::None || s.generation != std::uint8_t(h >> kIndexBits)) return nullptr;
    return &s;
}

}  // namespace

Handle allocHandle(HandleKind kind, std::shared_ptr<HandleObject> object) {
    if (kind == HandleKind::None) return kNoHandle;
    Table& t = table();
    std::unique_lock guard(t.lock);
    std::uint32_t index;
    if (!t.freeList.empty()) {
        index = t.freeList.back();
        t.freeList.pop_back();
    } else {
        if (t.slots.size() > kMaxIndex) return kNoHandle;
        index = std::uint32_t(t.slots.size());
        t.slots.emplace_back();
    }
    Slot& s = t.slots[index];
    s.object = std::move(object);
    s.kind = kind;
    ++t.live;
    return (std::uint32_t(s.generation) << kIndexBits) | index;
}

std::shared_ptr<HandleObject> lookupHandle(Handle h, HandleKind kind) {
    Table& t = table();
    std::shared_lock guard(t.lock);
    Slot* s = slotOf(t, h);
    if (!s || s->kind != kind) return nullptr;
    return s->object;
}

HandleKind handleKind(Handle h) {
    Table& t = table();
    std::shared_lock guard(t.lock);
    Slot* s = slotOf(t, h);
    return s ? s->kind : HandleKind::None;
}

bool freeHandle(Handle h) {
    std::shared_ptr<HandleObject> dropped;  // destroyed outside the lock
    Table& t = table();
    {
        std::unique_lock guard(t.lock);
        Slot* s = slotOf(t, h);
        if (!s) return false;
        dropped = std::move(s->object);
        s->kind = HandleKind::None;
        // Generation 0 never appears, so a freed handle never reads as live again.
        s->generation = std::uint8_t(s->generation == 255 ? 1 : s->generation + 1);
        t.freeList.push_back(h & kIndexMask);
        --t.live;
    }
    return true;
}

bool closeHandle(Handle h) {
    switch (handleKind(h)) {
        case HandleKind::Thread:
        case HandleKind::Event:
        case HandleKind::Mutex:
        case HandleKind::File:
        case HandleKind::Process:
        case HandleKind::SharedMemory:
            if (freeHandle(h)) return true;
            break;
        default: break;
    }
    setLastError(kErrorInvalidHandle);
    return false;
}

std::size_t liveHandleCount() {
    Table& t = table();
    std::shared_lock guard(t.lock);
    return t.live;
}

}  // namespace plat
