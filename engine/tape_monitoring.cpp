// Tape-style monitoring of a play track that a record meter records onto:
// what the meter hears replaces the playback while punched in, the way a
// tape machine switches its head from repro to input.
#include <algorithm>
#include <cstring>

#include "engine/engine_buffers.h"
#include "engine/gain_stages.h"
#include "engine/mix_stages.h"
#include "engine/recording.h"
#include "engine/strip_block.h"

void ApplyTapeStyleMonitoring(std::int32_t track) {
    if (recordMeterCount <= 0 || track < 0 || track >= 48 || stripBlock.frameCount == 0) return;
    const std::uint32_t position = stripBlock.position;
    const bool punched = recordLampState.load(std::memory_order_relaxed) == 2 &&
                         position >= recordMarkIn[track].load(std::memory_order_relaxed) &&
                         position < recordMarkOut[track].load(std::memory_order_relaxed);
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
