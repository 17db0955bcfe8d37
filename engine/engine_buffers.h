// The engine's buffers: allocated once at start-up (nothing is allocated while
// it runs), the per-track source rings and repositions, and the sample unit.
#pragma once

#include <atomic>
#include <cstdint>

#include "shared/stereo_frame.h"


// Each returns 0, or 5 when an allocation fails.
std::int32_t AllocSourceBuffers();
std::int32_t AllocDeviceRings();
std::int32_t AllocMeterBlocks();
std::int32_t AllocSlotTables();
std::int32_t AllocWaveHeaders();
std::int32_t AllocDeviceStatusTables();
std::int32_t AllocDeviceBuffers();
// One device's play ring, when it has none (a linked pair the preferences
// leave without a device).
std::int32_t AllocDevicePlayRing(std::int32_t device);
// The rings of devices assigned since start-up, before a start (never while
// the engine runs); the rings already there stay.
std::int32_t AllocAssignedDeviceRings();
void FreeSourceBuffers();
void FreeDeviceRings();
void FreeMeterBlocks();
void FreeSlotTables();
void FreeWaveHeaders();
void FreeDeviceStatusTables();
void SetEngineBufferSizes();

inline constexpr std::uint32_t kTrackSourceRingBytes = 2097152;
inline constexpr std::uint32_t kTrackReadBufferBytes = 524288;
struct TrackSourceRing {
    StereoFrame* playRing = nullptr;
    StereoFrame* playRingEnd = nullptr;
    StereoFrame* liveRing = nullptr;
    StereoFrame* liveRingEnd = nullptr;
    std::uint8_t* readBuffer = nullptr;  // main stream, page-aligned
    std::uint32_t readBufferBytes = 0;
    std::uint8_t* nextReadBuffer = nullptr;  // the overlapping next entry
    std::uint32_t nextReadBufferBytes = 0;
};
extern TrackSourceRing trackSourceRings[48];

// 1 material changed, 2 layer changed from an empty one; the refill clears it.
extern std::atomic<std::int32_t> sourceRepositionRequest[48];
extern std::int32_t recordInputLevels[49];  // inputs, then the SoundFile record meter
extern StereoFrame* mixWorkBuffer;         // 256 KB
extern StereoFrame* resamplerScratch;      // 256 KB

// The fixed blocks of AllocSourceBuffers beside the rings (mix_rings.h).
inline constexpr std::uint32_t kSourceStageBytes = 1048576;
inline constexpr std::uint32_t kFileWriteBufferBytes = 2097152;
inline constexpr std::uint32_t kSideChainBufferBytes = 196608;
inline constexpr std::uint32_t kPeakBlockBytes = 65536;
inline constexpr std::int32_t kPeakBlockBuffers = 40;
inline constexpr std::uint32_t kSoundFilePlayBufferBytes = 2097152;
inline constexpr std::uint32_t kWaveHeaderBlockCount = 480;  // 20 per output and input pair
extern std::uint8_t* sourceReadBuffer;
extern std::uint8_t* sourceDecodeBuffer;
extern std::uint8_t* overlapDecodeBuffer;
extern std::uint8_t* exportTrackBuffer;
extern std::uint8_t* fileFormatWriteBuffer;
extern std::uint8_t* sideChainBuffer;
extern std::uint8_t* peakBlockBuffers[kPeakBlockBuffers];
extern std::uint8_t* soundFilePlayBuffer;
extern std::uint8_t* soundFilePlayBufferEnd;
extern std::uint8_t* waveHeaderBlocks;

// 32 bytes per device pair, its layout the device model's.
struct DeviceRingStatus {
    std::int32_t words[8];
};
static_assert(sizeof(DeviceRingStatus) == 32);
extern DeviceRingStatus* outDeviceStates[12];
extern DeviceRingStatus* inDeviceStates[12];

std::int32_t LoadTrackEntrySourceForScan(std::int32_t track, std::int32_t entry,
                                         std::uint32_t offsetSamples);
std::int32_t FetchSourceFrames(std::int32_t track, std::uint32_t frameCount);
// position -1: the current source position plus a lead of 8192 samples.
void RepositionTrackSource(std::int32_t track, std::int64_t position);

