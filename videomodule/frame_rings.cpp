// The frame rings.
#include "videomodule/frame_rings.h"

#include <algorithm>
#include <cstring>

namespace ocellar {

// Writes frames into two fixed rings and finds them again by serial number. WriteRingSlot and
// ResetFrameRings take frameRingLock themselves, so their caller must not hold it, while
// FindRingSerial expects it held.
std::mutex frameRingLock;
std::atomic<std::int32_t> grabbingEnabled{0};
std::atomic<std::int32_t> counterFrame{0};
std::atomic<std::int32_t> counterLastFrame{0};
std::atomic<std::int64_t> teeFrame{0};
std::atomic<std::int32_t> teeStopFrame{0};

void WriteRingSlot(FrameRing& ring, const std::uint8_t* data, std::int32_t length) {
    std::lock_guard hold(frameRingLock);
    const std::int32_t w = ring.write;
    const std::int32_t n = std::clamp<std::int32_t>(length, 0, std::int32_t(kRingSlotBytes));
    ring.lengths[w] = n;
    ring.lastWritten = w;
    ring.serials[w] = ring.nextSerial++;
    if (ring.slots[w] && n > 0) std::memcpy(ring.slots[w].get(), data, std::size_t(n));
    ring.write = (w + 1) % kRingSlots;
    // The next slot to be overwritten is made invalid now, so no reader can match its old frame.
    ring.serials[ring.write] = -1;
}

void ResetFrameRings() {
    std::lock_guard hold(frameRingLock);
    for (FrameRing* ring : {&dvRing, &grabRing}) {
        // nextSerial is not reset: numbering continues until a seek sets it.
        ring->write = ring->readIndex = ring->lastWritten = 0;
        // A serial of an earlier run must not match a reader's request.
        std::fill(std::begin(ring->serials), std::end(ring->serials), -1);
    }
}

std::int32_t FindRingSerial(const FrameRing& ring, std::int32_t serial) {
    // Without this check a request for -1 would match an invalid slot.
    if (serial < 0) return -1;
    for (std::int32_t i = 0; i < kRingSlots; ++i)
        if (ring.serials[i] == serial) return i;
    return -1;
}

}  // namespace ocellar
