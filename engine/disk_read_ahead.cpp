// The refill of the track source rings on the disk-stream thread (or a
// render's thread), with diskReadLock held for each whole pass.
#include "engine/disk_read_ahead.h"

#include <algorithm>
#include <cstring>

#include "engine/mix_rings.h"
#include "engine/strip_block.h"

TrackSource trackSources[48];

std::uint32_t TrackSourceRingFill(std::int32_t track) {
    const std::uint32_t write = ringWritePos[track].load(std::memory_order_acquire);
    const std::uint32_t read = ringReadPos[track];
    return write >= read ? write - read : write + kTrackSourceRingBytes - read;
}

void AppendToTrackRing(std::int32_t track, const StereoFrame* frames, std::uint32_t count) {
    StereoFrame* ring = trackSourceRings[track].playRing;
    const std::uint32_t ringFrames = kTrackSourceRingBytes / 8;
    std::uint32_t at = ringWritePos[track].load(std::memory_order_relaxed) / 8;
    for (std::uint32_t done = 0; done < count;) {
        const std::uint32_t piece = std::min(count - done, ringFrames - at);
        if (frames != nullptr) {
            std::memcpy(ring + at, frames + done, piece * 8);
        } else {
            std::memset(ring + at, 0, piece * 8);
        }
        done += piece;
        at = (at + piece) % ringFrames;
    }
    ringWritePos[track].store(at * 8, std::memory_order_release);
}
