// The process-wide count of drawing operations (surface.h).
#include "platform/gfx/surface.h"

namespace plat {

std::atomic<std::uint64_t>& drawGeneration() {
    static std::atomic<std::uint64_t> generation{0};
    return generation;
}

}  // namespace plat
