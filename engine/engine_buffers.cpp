// The engine's buffers, allocated once by the edit-system start-up and freed at
// shutdown so nothing is allocated while the engine runs; the sum rings and the
// device rings with the ring walkers the mix shares.
#include "engine/engine_buffers.h"

#include <cstdlib>
#include <cstring>

#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "engine/engine_preparation.h"
#include "engine/mix_rings.h"
#include "engine/vector_loops.h"

// Owns the engine's memory as zeroed blocks behind global pointers and gives the mix its ring
// arithmetic. The allocators keep a block that already exists, so they can run again after a
// partial failure, and the free functions null what they release. A sum ring holds its frames from
// readOffset up to highWater. A writer first extends or claims its span, which clears or reserves
// the frames past highWater, then adds or copies through ForRingSpans, which splits the work at
// the wrap. DevicePlayRingUsedBytes depends on the buffer size PrepareEngineChannels has set.
SumRing outputSumRings[12];
SumRing deviceSumRings[12];
SumRing returnRings[6];
SumRing auxBusRings[6];
SumRing soloBusRing;
// Indexed by mixer channel: 0 to 47 are the tracks, 48 to 53 the returns and 54 to 65 the outputs.
ChannelMixState channelMix[66];
std::uint32_t auxBusPosition[6]{};
std::uint32_t auxMasterDeviceWrite[6]{};
std::uint32_t auxMasterAutomationNext[6]{};
std::uint32_t auxMasterAutomationIndex[6]{};
std::uint32_t returnWriteOffset[6]{};
std::atomic<std::uint32_t> ringWritePos[48]{};
std::atomic<std::int32_t> sourceEnded[48]{};
std::uint32_t trackMixPosition[48]{};
std::int32_t tracksAtEnd{};
std::uint32_t liveTrackWrite[48]{};
std::uint32_t liveTrackRead[48]{};
std::uint8_t* devicePlayRings[12]{};
std::uint32_t devicePlayRingBytes = kDevicePlayRingBytes;
std::atomic<std::uint32_t> devicePlayWriteOffset[12]{};
std::atomic<std::uint32_t> devicePlayReadOffset[12]{};
std::atomic<std::uint32_t> silentBufferCount[12]{};
std::uint32_t devicePosition[12]{};
std::uint8_t* deviceCaptureRings[12]{};
std::uint32_t deviceCaptureRingBytes = kDevicePlayRingBytes;
std::atomic<std::uint32_t> deviceCaptureWriteOffset[12]{};
std::uint32_t deviceCaptureReadOffset[12]{};
std::uint32_t captureReadyBytes{};
std::uint32_t captureBufferBytes{};

StereoFrame* mixWorkBuffer{};
StereoFrame* resamplerScratch{};
std::uint8_t* sourceReadBuffer{};
std::uint8_t* sourceDecodeBuffer{};
std::uint8_t* overlapDecodeBuffer{};
std::uint8_t* exportTrackBuffer{};
std::uint8_t* fileFormatWriteBuffer{};
std::uint8_t* sideChainBuffer{};
std::uint8_t* peakBlockBuffers[kPeakBlockBuffers]{};
std::uint8_t* soundFilePlayBuffer{};
std::uint8_t* soundFilePlayBufferEnd{};
std::uint8_t* waveHeaderBlocks{};
std::uint8_t* deviceStatusBlocks[2]{};
// These point into deviceStatusBlocks, block 0 for outputs and block 1 for inputs. They own
// nothing, so they are set and cleared together with the blocks.
DeviceRingStatus* outDeviceStates[12]{};
DeviceRingStatus* inDeviceStates[12]{};

namespace {

constexpr std::int32_t kMemoryError = 5;

template <typename T>
bool Allocate(T*& pointer, std::uint32_t bytes) {
    // A block already there is kept whatever its size, so a changed size takes effect only after a
    // release. calloc zeroes new memory, so a fresh ring holds silence.
    if (pointer == nullptr) pointer = static_cast<T*>(std::calloc(bytes, 1));
    return pointer != nullptr;
}

template <typename T>
void Release(T*& pointer) {
    std::free(pointer);
    pointer = nullptr;
}

bool AllocateRing(SumRing& ring, std::uint32_t bytes) {
    if (!Allocate(ring.base, bytes)) return false;
    ring.bytes = bytes;
    ring.end = ring.base + bytes / sizeof(StereoFrame);
    return true;
}

void ReleaseRing(SumRing& ring) {
    Release(ring.base);
    ring.end = nullptr;
    // Both offsets drop to zero together, so a ring allocated again starts out empty.
    ring.readOffset = ring.highWater = 0;
}

// A span of a ring at a byte offset, cut where the ring ends.
template <typename Fn>
void ForRingSpans(std::uint32_t ringBytes, std::uint32_t offset, std::uint32_t count, Fn fn) {
    // Offset is in bytes and count in frames of 8 bytes; fn gets the ring frame, the caller's
    // frame and a length. With a 64-byte ring, offset 48 and 4 frames, first is 16 bytes, so the
    // calls are (6, 0, 2) and (0, 2, 2). Only one wrap is handled: offset must lie inside the ring
    // and the span must not exceed it. A count of zero still calls fn once, with length zero.
    const std::uint32_t bytes = count * 8;
    const std::uint32_t first = bytes <= ringBytes - offset ? bytes : ringBytes - offset;
    fn(offset / 8, 0u, first / 8);
    if (first < bytes) fn(0u, first / 8, (bytes - first) / 8);
}

}  // namespace

// Positions are compared as leads over readOffset, because raw offsets lose their order once the
// ring wraps. With readOffset 16, highWater 32 and a 16-byte span at 40 in a 64-byte ring, the
// leads are 16 and 40, so 3 frames from offset 32 are cleared and highWater becomes 56. The
// clearing starts at highWater, not at the span, so a gap before the span turns silent too.
void ExtendRingHighWater(SumRing& ring, std::uint32_t offset, std::uint32_t byteCount) {
    const std::uint32_t newEnd = RingAdvance(offset, byteCount, ring.bytes);
    const std::uint32_t highLead = RingLead(ring.highWater, ring.readOffset, ring.bytes);
    const std::uint32_t endLead = RingLead(newEnd, ring.readOffset, ring.bytes);
    // The span lies within frames already in use; clearing here would wipe sums other channels
    // have added.
    if (endLead <= highLead) return;
    ForRingSpans(ring.bytes, ring.highWater, (endLead - highLead) / 8, [&](std::uint32_t at, std::uint32_t, std::uint32_t n) {
        std::memset(ring.base + at, 0, std::size_t{n} * sizeof(StereoFrame));
    });
    ring.highWater = newEnd;
}

// Returns how many leading bytes of the span already hold audio and must be summed; the caller
// must overwrite the rest, which is not cleared. With readOffset 0, highWater 24 and 24 bytes at
// offset 16, it returns 8: one frame to add and two to copy. The fallback returns the whole
// byteCount, since there the new part has been zeroed and adding is right throughout.
std::uint32_t ClaimRingSpanPastHighWater(SumRing& ring, std::uint32_t offset, std::uint32_t byteCount) {
    const std::uint32_t newEnd = RingAdvance(offset, byteCount, ring.bytes);
    const std::uint32_t highLead = RingLead(ring.highWater, ring.readOffset, ring.bytes);
    const std::uint32_t startLead = RingLead(offset, ring.readOffset, ring.bytes);
    const std::uint32_t endLead = RingLead(newEnd, ring.readOffset, ring.bytes);
    // A span that does not run on from its start in lead terms takes the plain rule.
    if (endLead <= highLead || startLead + byteCount != endLead) {
        ExtendRingHighWater(ring, offset, byteCount);
        return byteCount;
    }
    // The span starts beyond highWater, so the gap between them is silenced first; nobody else
    // will write it before it is read as part of the ring.
    if (startLead > highLead) ExtendRingHighWater(ring, ring.highWater, startLead - highLead);
    ring.highWater = newEnd;
    return startLead < highLead ? highLead - startLead : 0;
}

void AddFramesToRing(SumRing& ring, std::uint32_t offset, const StereoFrame* frames, std::uint32_t count) {
    // Sums wrap in 32 bits; only the device conversion limits.
    ForRingSpans(ring.bytes, offset, count, [&](std::uint32_t at, std::uint32_t from, std::uint32_t n) {
        AddFrames(ring.base + at, frames + from, n);
    });
}

void AddFramesIntoRing(SumRing& ring, std::uint32_t offset, const StereoFrame* frames, std::uint32_t count) {
    // The claim has to come before any write, as it may clear part of the span. Frames up to
    // summed are added to what is there and the others are plain copies, which spares clearing
    // them first.
    const std::uint32_t summed = ClaimRingSpan(ring, offset, count * 8) / 8;
    AddFramesToRing(ring, offset, frames, summed);
    CopyFramesToRing(ring.base, ring.bytes, RingAdvance(offset, summed * 8, ring.bytes), frames + summed, count - summed);
}

void CopyFramesToRing(StereoFrame* base, std::uint32_t ringBytes, std::uint32_t offset, const StereoFrame* frames,
                      std::uint32_t count) {
    ForRingSpans(ringBytes, offset, count, [&](std::uint32_t at, std::uint32_t from, std::uint32_t n) {
        std::memcpy(base + at, frames + from, std::size_t{n} * sizeof(StereoFrame));
    });
}

void CopyFramesFromRing(const StereoFrame* base, std::uint32_t ringBytes, std::uint32_t offset, StereoFrame* frames,
                        std::uint32_t count) {
    ForRingSpans(ringBytes, offset, count, [&](std::uint32_t at, std::uint32_t from, std::uint32_t n) {
        std::memcpy(frames + from, base + at, std::size_t{n} * sizeof(StereoFrame));
    });
}

std::uint32_t DevicePlayRingUsedBytes() {
    if (outputDeviceBytes == 0) return devicePlayRingBytes;
    // Rounded down to whole device buffers so that none straddles the wrap: a 10000-byte ring with
    // 4096-byte buffers would use 8192. The zero test above covers a call before the buffer size
    // is known.
    return devicePlayRingBytes / outputDeviceBytes * outputDeviceBytes;
}

std::int32_t AllocSourceBuffers() {
    // The first failure stops all later allocations, but the blocks obtained so far stay in their
    // globals. FreeSourceBuffers releases them, or another call continues with the ones still
    // null.
    bool ok = Allocate(mixWorkBuffer, kMixWorkBufferBytes) && Allocate(resamplerScratch, kMixWorkBufferBytes) &&
              AllocateRing(soloBusRing, kSoloBusRingBytes) && Allocate(sourceReadBuffer, kSourceStageBytes) &&
              Allocate(sourceDecodeBuffer, kSourceStageBytes) && Allocate(overlapDecodeBuffer, kSourceStageBytes) &&
              Allocate(exportTrackBuffer, kSourceStageBytes) && Allocate(fileFormatWriteBuffer, kFileWriteBufferBytes) &&
              Allocate(sideChainBuffer, kSideChainBufferBytes);
    for (SumRing& r : outputSumRings) ok = ok && AllocateRing(r, kOutputSumRingBytes);
    for (SumRing& r : deviceSumRings) ok = ok && AllocateRing(r, kDeviceSumRingBytes);
    for (SumRing& r : returnRings) ok = ok && AllocateRing(r, kReturnRingBytes);
    for (SumRing& r : auxBusRings) ok = ok && AllocateRing(r, kAuxBusRingBytes);
    for (std::uint8_t*& b : peakBlockBuffers) ok = ok && Allocate(b, kPeakBlockBytes);
    if (!ok) return kMemoryError;
    if (!Allocate(soundFilePlayBuffer, kSoundFilePlayBufferBytes)) {
        ShowWarning("Trouble Allocating SoundFile Source Buffer!");
        return kMemoryError;
    }
    soundFilePlayBufferEnd = soundFilePlayBuffer + kSoundFilePlayBufferBytes;
    return 0;
}

void FreeSourceBuffers() {
    Release(mixWorkBuffer);
    Release(resamplerScratch);
    ReleaseRing(soloBusRing);
    for (std::uint8_t** b : {&sourceReadBuffer, &sourceDecodeBuffer, &overlapDecodeBuffer, &exportTrackBuffer,
                             &fileFormatWriteBuffer, &sideChainBuffer})
        Release(*b);
    for (SumRing* rings : {outputSumRings, deviceSumRings})
        for (std::int32_t i = 0; i < 12; ++i) ReleaseRing(rings[i]);
    for (SumRing* rings : {returnRings, auxBusRings})
        for (std::int32_t i = 0; i < 6; ++i) ReleaseRing(rings[i]);
    for (std::uint8_t*& b : peakBlockBuffers) Release(b);
    Release(soundFilePlayBuffer);
    soundFilePlayBufferEnd = nullptr;
}

// A pair without an output (input) device loses its play (capture) ring; an
// assigned pair without one gets it.
std::int32_t AllocDeviceBuffers() {
    // Stops at the first failure, leaving later pairs as they were. The rings go by the
    // preferences alone, so a play ring added by AllocDevicePlayRing for a pair without an output
    // is released here.
    for (std::int32_t d = 0; d < 12; ++d) {
        if (prefs.waveOutIds[d] < 0) Release(devicePlayRings[d]);
        else if (!Allocate(devicePlayRings[d], devicePlayRingBytes)) return kMemoryError;
        if (prefs.waveInIds[d] < 0) Release(deviceCaptureRings[d]);
        else if (!Allocate(deviceCaptureRings[d], deviceCaptureRingBytes)) return kMemoryError;
    }
    return 0;
}

std::int32_t AllocDeviceRings() { return AllocDeviceBuffers(); }

std::int32_t AllocAssignedDeviceRings() {
    // Unlike AllocDeviceBuffers this releases nothing and goes on after a failure, so every
    // assigned pair gets its attempt and one failure is enough to report the error.
    std::int32_t result = 0;
    for (std::int32_t d = 0; d < 12; ++d) {
        if (prefs.waveOutIds[d] >= 0 && !Allocate(devicePlayRings[d], devicePlayRingBytes)) result = kMemoryError;
        if (prefs.waveInIds[d] >= 0 && !Allocate(deviceCaptureRings[d], deviceCaptureRingBytes)) result = kMemoryError;
    }
    return result;
}

std::int32_t AllocDevicePlayRing(std::int32_t device) {
    // The preferences are not consulted, which is what lets a pair without an output device have a
    // ring.
    if (device < 0 || device >= 12) return kMemoryError;
    return Allocate(devicePlayRings[device], devicePlayRingBytes) ? 0 : kMemoryError;
}

void FreeDeviceRings() {
    for (std::int32_t d = 0; d < 12; ++d) {
        Release(devicePlayRings[d]);
        Release(deviceCaptureRings[d]);
    }
}

std::int32_t AllocWaveHeaders() { return Allocate(waveHeaderBlocks, kWaveHeaderBlockCount * 32) ? 0 : kMemoryError; }

void FreeWaveHeaders() { Release(waveHeaderBlocks); }

std::int32_t AllocDeviceStatusTables() {
    for (std::int32_t side = 0; side < 2; ++side)
        if (!Allocate(deviceStatusBlocks[side], 384)) return kMemoryError;
    // Each block is 384 bytes, 12 records of 32; pair 3, for example, starts at byte 96. Pointers
    // are set only once both blocks exist.
    for (std::int32_t d = 0; d < 12; ++d) {
        outDeviceStates[d] = reinterpret_cast<DeviceRingStatus*>(deviceStatusBlocks[0] + 32 * d);
        inDeviceStates[d] = reinterpret_cast<DeviceRingStatus*>(deviceStatusBlocks[1] + 32 * d);
    }
    return 0;
}

void FreeDeviceStatusTables() {
    for (std::uint8_t*& b : deviceStatusBlocks) Release(b);
    // The records lived inside the freed blocks, so their pointers must not outlast them.
    for (std::int32_t d = 0; d < 12; ++d) outDeviceStates[d] = inDeviceStates[d] = nullptr;
}
