// The sum rings of the mix and the offsets every feeder keeps into them. Each
// destination (aux bus, return, output track, device pair) owns a ring with one
// read offset and a high-water offset; each channel that feeds it keeps its own
// write offset, so channels need not advance in lock step and a destination is
// read only as far as all of its feeders have written. Offsets are bytes.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/engine_buffers.h"

inline constexpr std::uint32_t kUnsetOffset = 0xF0000000;  // a send that has not written yet
inline constexpr std::uint32_t kMixWorkBufferBytes = 262144;
inline constexpr std::uint32_t kOutputSumRingBytes = 1769472;
inline constexpr std::uint32_t kDeviceSumRingBytes = 655360;
inline constexpr std::uint32_t kReturnRingBytes = 655360;
inline constexpr std::uint32_t kAuxBusRingBytes = 655360;
inline constexpr std::uint32_t kLiveTrackRingBytes = 655360;
inline constexpr std::uint32_t kSoloBusRingBytes = 655360;
inline constexpr std::uint32_t kDevicePlayRingBytes = 1572864;

struct SumRing {
    StereoFrame* base = nullptr;
    StereoFrame* end = nullptr;
    std::uint32_t bytes = 0;
    std::uint32_t readOffset = 0;
    std::uint32_t highWater = 0;  // the furthest any feeder has zero-filled or written
};
extern SumRing outputSumRings[12];
extern SumRing deviceSumRings[12];
extern SumRing returnRings[6];
extern SumRing auxBusRings[6];
extern SumRing soloBusRing;

// How far `ahead` lies past `behind` in a ring of `bytes`.
inline std::uint32_t RingLead(std::uint32_t ahead, std::uint32_t behind, std::uint32_t bytes) {
    return ahead >= behind ? ahead - behind : ahead + bytes - behind;
}
inline std::uint32_t RingAdvance(std::uint32_t offset, std::uint32_t by, std::uint32_t bytes) {
    offset += by;
    return offset >= bytes ? offset - bytes : offset;
}

// Zeroes the ring from its high-water offset up to offset + byteCount when that
// lies further, and moves the high-water offset there: every span is cleared
// once, by whichever feeder reaches it first.
void ExtendRingHighWater(SumRing& ring, std::uint32_t offset, std::uint32_t byteCount);
// The high-water rule for a feeder about to write byteCount bytes at offset,
// without zeroing what it will write itself: moves the high-water offset to
// the span's end and returns the bytes at the span's start that already hold
// sums (to add into); the rest of the span lies past the old high water and
// is the caller's to store, which leaves what zeroing and adding would.
std::uint32_t ClaimRingSpanPastHighWater(SumRing& ring, std::uint32_t offset, std::uint32_t byteCount);
inline std::uint32_t ClaimRingSpan(SumRing& ring, std::uint32_t offset, std::uint32_t byteCount) {
    // Every feeder after the first finds its span summed already.
    const std::uint32_t newEnd = RingAdvance(offset, byteCount, ring.bytes);
    if (RingLead(newEnd, ring.readOffset, ring.bytes) <= RingLead(ring.highWater, ring.readOffset, ring.bytes))
        return byteCount;
    return ClaimRingSpanPastHighWater(ring, offset, byteCount);
}
// ExtendRingHighWater and AddFramesToRing in one: frames past the old high
// water are stored, the others added.
void AddFramesIntoRing(SumRing& ring, std::uint32_t offset, const StereoFrame* frames, std::uint32_t count);
// Frames added into, copied into or copied out of a ring at a byte offset, wrapping.
void AddFramesToRing(SumRing& ring, std::uint32_t offset, const StereoFrame* frames, std::uint32_t count);
void CopyFramesToRing(StereoFrame* base, std::uint32_t ringBytes, std::uint32_t offset, const StereoFrame* frames,
                      std::uint32_t count);
void CopyFramesFromRing(const StereoFrame* base, std::uint32_t ringBytes, std::uint32_t offset, StereoFrame* frames,
                        std::uint32_t count);

// Per mixer channel: inputs and returns write into the output sum rings and the
// XY ring; inputs also into the six aux busses; outputs keep their submix write
// offset in outputWrite and the one into the device rings in deviceWrite.
struct ChannelMixState {
    std::uint32_t outputWrite = 0;
    std::uint32_t xyWrite = 0;
    std::uint32_t auxSendWrite[6] = {};
    std::uint32_t deviceWrite = 0;
    std::uint32_t position = 0;
    std::uint32_t latencyCount = 0;  // outputs: frames that hold the position back
    std::uint32_t automationNext = 0xFFFFFFFF;  // due position: std::atomic_ref (DueAutomation)
    std::uint32_t automationIndex = 0;          // its list index, under automationLock
    std::int32_t processed = 0;       // outputs: run in this cycle
};
extern ChannelMixState channelMix[66];

// Aux masters 1-6: the bus position, the write offset into their return's input
// ring and the one into a device sum ring.
extern std::uint32_t auxBusPosition[6];
extern std::uint32_t auxMasterDeviceWrite[6];
extern std::uint32_t auxMasterAutomationNext[6];  // std::atomic_ref, as automationNext
extern std::uint32_t auxMasterAutomationIndex[6];

// A due automation position as the mix thread reads it while a re-chase on
// another thread moves it.
inline std::uint32_t DueAutomation(std::uint32_t& next) {
    return std::atomic_ref<std::uint32_t>(next).load(std::memory_order_relaxed);
}
extern std::uint32_t returnWriteOffset[6];

// The mix side of the track source rings; the disk side publishes ringWritePos
// after the frames (release) and sets sourceEnded after its last write.
extern std::atomic<std::uint32_t> ringWritePos[48];
extern std::atomic<std::int32_t> sourceEnded[48];
extern std::uint32_t trackMixPosition[48];
extern std::int32_t tracksAtEnd;

// Offsets into each track's live ring (trackSourceRings[t].liveRing), filled
// from the input devices by the mix thread.
extern std::uint32_t liveTrackWrite[48];
extern std::uint32_t liveTrackRead[48];

// The device side: per pair a play ring the mix converts into and the driver
// reads behind devicePlayWriteOffset, and a capture ring the driver fills. The
// mix publishes devicePlayWriteOffset after the data (release); the driver's
// callbacks read it before the data (acquire).
extern std::uint8_t* devicePlayRings[12];
extern std::uint32_t devicePlayRingBytes;
extern std::atomic<std::uint32_t> devicePlayWriteOffset[12];
extern std::atomic<std::uint32_t> devicePlayReadOffset[12];  // moved by the driver as buffers finish
extern std::atomic<std::uint32_t> silentBufferCount[12];
extern std::uint32_t devicePosition[12];
extern std::uint8_t* deviceCaptureRings[12];
extern std::uint32_t deviceCaptureRingBytes;
extern std::atomic<std::uint32_t> deviceCaptureWriteOffset[12];  // moved by the driver
extern std::uint32_t deviceCaptureReadOffset[12];
extern std::uint32_t captureReadyBytes;  // the cushion left in a capture ring
extern std::uint32_t captureBufferBytes;

// The ring the device model uses of a play ring: whole device buffers only.
std::uint32_t DevicePlayRingUsedBytes();
