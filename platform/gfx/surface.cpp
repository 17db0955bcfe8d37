// The process-wide count of drawing operations and the presenter's wake (surface.h).
#include "platform/gfx/surface.h"

namespace plat {

// Keeps the drawing counters, the armed flag and the wake callback as function-local statics, so
// each is initialised at its first use and then shared by the whole process. Changed rectangles
// are merged in addChangedArea, while fireDrawWake turns an armed flag into one call of the
// callback.
std::atomic<std::uint64_t>& drawGeneration() {
    static std::atomic<std::uint64_t> generation{0};
    return generation;
}

std::atomic<std::uint64_t>& wholeScreenGeneration() {
    static std::atomic<std::uint64_t> generation{0};
    return generation;
}

void addChangedArea(std::vector<Rect>& areas, Rect r, std::size_t most) {
    if (r.empty()) return;
    auto touches = [](const Rect& a, const Rect& b) {
        // Shared edges count as touching: columns 0 to 10 and 10 to 20 on the same rows join into
        // 0 to 20.
        return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
    };
    // Joining may make r touch one it did not before: look again until none does.
    for (auto it = areas.begin(); it != areas.end();) {
        if (!touches(*it, r)) {
            ++it;
            continue;
        }
        r = unite(r, *it);
        areas.erase(it);
        it = areas.begin();
    }
    areas.push_back(r);
    if (areas.size() > most) {
        Rect box;
        for (const Rect& a : areas) box = unite(box, a);
        areas.assign(1, box);
    }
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
    // The exchange lets just one of several racing threads through, and the wake stays quiet until
    // it is armed again.
    if (!drawWakeArmed().exchange(false)) return;
    if (DrawWake wake = wakeSlot().load()) wake();
}

}  // namespace plat
