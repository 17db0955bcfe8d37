// The loopback backend: input k records what output k played a stated number
// of frames earlier, silence before that and wherever the output was silent,
// paused or absent. Each pair keeps a ring of the frames played, indexed by
// the common clock, so the latency holds to the frame.

#include <algorithm>
#include <charconv>
#include <vector>

#include "platform/audio/clocked/clocked.h"
#include "platform/audio/wave.h"

namespace plat::audio {

namespace {

constexpr std::uint32_t kPairs = 12;
constexpr std::uint64_t kMaxLatency = 1u << 22;
// Room behind the latency for the largest slice or driver period.
constexpr std::uint64_t kSlack = 1u << 14;

struct Bus {
    std::vector<std::int32_t> ring;  // stereo frames, capacity a power of two
    std::uint64_t frontier = 0;      // every frame before this has been written
};

std::uint64_t gLatency = 0;
std::uint64_t gCapacity = 0;
Bus gBus[kPairs];  // touched on the driver thread only

std::uint32_t opened(Dir, std::uint32_t, const StreamFormat&) { return kMmOk; }
void closed(Dir, std::uint32_t) {}

void played(std::uint32_t pair, const std::int32_t* samples, std::uint32_t frames, std::uint32_t,
            std::uint64_t clock) {
    Bus& b = gBus[pair];
    if (b.ring.empty()) b.ring.assign(gCapacity * 2, 0);
    const std::uint64_t mask = gCapacity - 1;
    if (clock > b.frontier) {
        std::uint64_t from = std::max(b.frontier, clock > gCapacity ? clock - gCapacity : 0);
        for (std::uint64_t t = from; t < clock; ++t) b.ring[(t & mask) * 2] = b.ring[(t & mask) * 2 + 1] = 0;
    }
    for (std::uint32_t i = 0; i < frames; ++i) {
        std::uint64_t at = ((clock + i) & mask) * 2;
        b.ring[at] = samples[i * 2];
        b.ring[at + 1] = samples[i * 2 + 1];
    }
    b.frontier = std::max(b.frontier, clock + frames);
}

void record(std::uint32_t pair, std::int32_t* samples, std::uint32_t frames, std::uint64_t clock) {
    const Bus& b = gBus[pair];
    const std::uint64_t mask = gCapacity - 1;
    for (std::uint32_t i = 0; i < frames; ++i) {
        std::uint64_t now = clock + i;
        bool heard = !b.ring.empty() && now >= gLatency && now - gLatency < b.frontier &&
                     now - gLatency + gCapacity >= b.frontier;
        std::uint64_t at = ((now - gLatency) & mask) * 2;
        samples[i * 2] = heard ? b.ring[at] : 0;
        samples[i * 2 + 1] = heard ? b.ring[at + 1] : 0;
    }
}

const VirtualFlavour kFlavour{"Loopback", opened, closed, played, record};

// "loopback" or "loopback:FRAMES".
bool init(std::string_view arg) {
    std::uint64_t latency = 0;
    if (!arg.empty()) {
        auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), latency);
        if (ec != std::errc{} || end != arg.data() + arg.size() || latency > kMaxLatency) return false;
    }
    clockedStop();  // the buses change only while no driver thread runs
    gLatency = latency;
    gCapacity = 1;
    while (gCapacity < latency + kSlack) gCapacity <<= 1;
    for (Bus& b : gBus) b = Bus{};
    clockedStart(&kFlavour, kPairs);
    return true;
}

}  // namespace

extern const AudioBackend kLoopbackAudio = clockedBackend("loopback", init);

}  // namespace plat::audio
