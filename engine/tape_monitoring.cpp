// Tape-style monitoring, the way a tape machine switches its head between
// repro and input: on a play track that a record meter records onto, what the
// meter hears replaces the playback while punched in; on a live-input track
// that also has MultiTrack material, the playback replaces (or joins) the
// input outside the punch.
#include <algorithm>
#include <cstring>

#include "engine/engine_buffers.h"
#include "engine/engine_preparation.h"
#include "engine/gain_stages.h"
#include "engine/mix_rings.h"
#include "engine/mix_stages.h"
#include "engine/recording.h"
#include "engine/strip_block.h"
#include "engine/transport.h"
#include "engine/vector_loops.h"

namespace {

// The block's first frame inside the track's punch (punch-out exclusive) while recording.
bool BlockPunchedIn(std::int32_t track) {
    const std::uint32_t position = stripBlock.position;
    return recordLampState.load(std::memory_order_relaxed) == 2 &&
           position >= recordMarkIn[track].load(std::memory_order_relaxed) &&
           position < recordMarkOut[track].load(std::memory_order_relaxed);
}

}  // namespace

void ApplyTapeStyleMonitoring(std::int32_t track) {
    if (recordMeterCount <= 0 || track < 0 || track >= 48 || stripBlock.frameCount == 0) return;
    const bool punched = BlockPunchedIn(track);
    const std::int32_t mode = monitorMode;
    const std::int32_t meter = FindMeterOfTrack(track);
    StereoFrame* block = stripBlock.frames;
    if ((mode != 2 && mode != 3) || meter < 0) {
        if (punched) std::memset(static_cast<void*>(block), 0, std::size_t{stripBlock.frameCount} * sizeof(StereoFrame));
        return;
    }
    const std::uint32_t waiting = RecordMonitorFramesWaiting(meter);
    if (waiting == 0) return;
    const std::uint32_t frames = std::min(waiting, stripBlock.frameCount);
    stripBlock.frameCount = frames;
    stripBlock.byteCount = frames * 8;
    if (punched) {
        ReadRecordMonitorFrames(meter, block, frames);
    } else if (mode == 3) {
        StereoFrame input[256];
        for (std::uint32_t done = 0; done < frames;) {
            const std::uint32_t n = ReadRecordMonitorFrames(meter, input, std::min<std::uint32_t>(256, frames - done));
            for (std::uint32_t i = 0; i < n; ++i) {
                StereoFrame& f = block[done + i];
                f.left = static_cast<std::int32_t>(static_cast<std::uint32_t>(f.left) + static_cast<std::uint32_t>(input[i].left));
                f.right = static_cast<std::int32_t>(static_cast<std::uint32_t>(f.right) + static_cast<std::uint32_t>(input[i].right));
            }
            done += n;
        }
    } else {
        ReadRecordMonitorFrames(meter, nullptr, frames);
    }
}

void ApplyTapeStylePlayback(std::int32_t track) {
    if (track < 0 || track >= 48 || trackPlayedLive[track] == 0 || stripBlock.frameCount == 0 ||
        engineStopReason.load(std::memory_order_relaxed) != 0)
        return;
    const std::int32_t mode = monitorMode;
    if (mode != 2 && mode != 3) return;
    const StereoFrame* ring = trackSourceRings[track].playRing;
    const std::uint32_t read = ringReadPos[track].load(std::memory_order_relaxed);
    const std::uint32_t fill =
        ring == nullptr || trackAtEnd[track] != 0
            ? 0
            : RingLead(ringWritePos[track].load(std::memory_order_acquire), read, kTrackSourceRingBytes) / 8;
    // Counted once: the end of play waits for every play track to be consumed.
    if (fill == 0 && ring != nullptr && trackAtEnd[track] == 0 && sourceEnded[track].load(std::memory_order_acquire) != 0) {
        trackAtEnd[track] = 1;
        ++tracksAtEnd;
    }
    const std::uint32_t frames = stripBlock.frameCount;
    const std::uint32_t used = std::min(fill, frames);
    StereoFrame* block = stripBlock.frames;
    if (!BlockPunchedIn(track)) {
        if (mode == 2) {
            if (used != 0) CopyFramesFromRing(ring, kTrackSourceRingBytes, read, block, used);
            std::memset(static_cast<void*>(block + used), 0, std::size_t{frames - used} * sizeof(StereoFrame));
        } else if (used != 0) {
            // Unity gains add exactly; the ring's wrap splits the block in two spans.
            const std::uint32_t at = read / 8, first = std::min(used, kTrackSourceRingBytes / 8 - at);
            AddScaledFrames(block, ring + at, first, kUnityGain, kUnityGain, kUnityGain);
            AddScaledFrames(block + first, ring, used - first, kUnityGain, kUnityGain, kUnityGain);
        }
    }
    // Inside the punch the playback of the block's span is passed over too, so
    // the ring stays level with the timeline and the disk side keeps filling it.
    if (used != 0) ringReadPos[track].store(RingAdvance(read, used * 8, kTrackSourceRingBytes), std::memory_order_release);
}
