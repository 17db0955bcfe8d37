// The process-wide count of drawing operations and the presenter's wake (surface.h).
#include "platform/gfx/surface.h"

namespace plat {

std::atomic<std::uint64_t>& drawGeneration() {
    static std::atomic<std::uint64_t> generation{0};
    return generation;
}

namespace {
std::atomic<DrawWake>& wakeSlot() {
    static std::atomic<DrawWake> wake{nullptr};
    return wake;
}
}  // namespace

std::atomic<bool>& drawWakeArmed() {
    static std::atomic<bool> armed{false};
    return armed;
}

void setDrawWake(DrawWake wake) { wakeSlot().store(wake); }
void armDrawWake() { drawWakeArmed().store(true, std::memory_order_seq_cst); }
void disarmDrawWake() { drawWakeArmed().store(false, std::memory_order_relaxed); }

void fireDrawWake() {
    if (!drawWakeArmed().exchange(false)) return;
    if (DrawWake wake = wakeSlot().load()) wake();
}

}  // namespace plat
