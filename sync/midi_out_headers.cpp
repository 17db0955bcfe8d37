// Long MIDI messages through a small ring of headers: each send takes the next
// header, which stays queued on the port until the driver thread reports it
// done, so a burst never reuses a header the port still holds.
#include <cstring>

#include "sync/midi_devices.h"

#include "platform/base/time.h"

namespace {

// Codes with which the port turns a header away before queueing it: no done
// notice follows them.
bool refusedBeforeQueueing(std::uint32_t r) {
    return r == plat::kMmInvalidHandle || r == plat::kMmInvalidParam || r == plat::kMidiUnprepared ||
           r == plat::kMidiStillPlaying;
}

bool release(MidiLongRing& ring, const plat::MidiHeader* header) {
    if (ring.headers == nullptr || header < ring.headers || header >= ring.headers + ring.count) return false;
    ring.queued[header - ring.headers].store(0, std::memory_order_release);
    return true;
}

}  // namespace

std::int32_t SendMidiLong(MidiLongRing& ring, plat::Handle out, const std::uint8_t* bytes, std::uint32_t count,
                          std::uint32_t waitMs) {
    if (out == 0 || ring.headers == nullptr || count == 0 || count > ring.slotBytes) return 1;
    const std::int32_t i = ring.next;
    if (waitMs > 0 && !plat::onMidiDriverThread()) {
        const std::uint32_t from = plat::tickCount();
        while (ring.queued[i].load(std::memory_order_acquire) != 0 && plat::tickCount() - from < waitMs) plat::sleepMs(1);
    }
    if (ring.queued[i].load(std::memory_order_acquire) != 0) {
        ring.refused.fetch_add(1, std::memory_order_relaxed);
        return 1;
    }
    plat::MidiHeader& h = ring.headers[i];
    char* const data = ring.data + static_cast<std::size_t>(i) * ring.slotBytes;
    std::memcpy(data, bytes, count);
    if ((h.flags & plat::kMidiHeaderPrepared) == 0 || h.data != data) {
        h.data = data;
        h.bufferLength = ring.slotBytes;
        if (plat::midiOutPrepareHeader(out, &h, sizeof h) != plat::kMmOk) return 1;
    }
    h.bufferLength = count;
    // Marked before the send: a send from the driver thread gets its done
    // notice before midiOutLongMsg returns.
    ring.queued[i].store(1, std::memory_order_relaxed);
    const std::uint32_t r = plat::midiOutLongMsg(out, &h, sizeof h);
    if (refusedBeforeQueueing(r)) {
        ring.queued[i].store(0, std::memory_order_relaxed);
        ring.refused.fetch_add(1, std::memory_order_relaxed);
        return 1;
    }
    ring.next = (i + 1) % ring.count;
    return r == plat::kMmOk ? 0 : 1;
}

void MidiOutCallback(plat::Handle, std::uint32_t message, std::uintptr_t, std::uintptr_t param1, std::uintptr_t) {
    if (message != plat::kMidiOutDone) return;
    const auto* header = reinterpret_cast<const plat::MidiHeader*>(param1);
    if (!release(mtcOutRing, header)) release(ctrlOutRing, header);
}
