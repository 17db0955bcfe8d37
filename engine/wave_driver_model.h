// The device models behind the engine's device operations: the wave devices
// with their callback queue and service step, and the buffer-switch driver
// with its channel pairs and sample conversions. Both read the play rings the
// mix fills and fill the capture rings the record and live paths read, each
// ring offset with one writer.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/audio/driver_model.h"

// Run values, fixed from SetEngineBufferSizes until the next start.
extern std::uint32_t deviceBufferFrames;
extern std::uint32_t deviceBufferBytes;
extern std::uint32_t captureBufferFrames;
extern std::uint32_t inputHeaderCount;
extern std::uint32_t playAheadBytes;
extern std::uint32_t hiPerformanceRun;
extern std::uint32_t wdm24BitRun;
extern std::atomic<std::int32_t> kesmoInputOpen;
extern std::atomic<std::int32_t> devicePrimeInProgress;
extern std::atomic<std::uint32_t> devicePlayedBuffers[12];
extern std::atomic<std::uint32_t> deviceCapturedBuffers[12];

// The engine's start calls the form without arguments (engine_buffers.h),
// which empties every device ring and passes the run's sizes on.
void SetEngineBufferSizes(std::uint32_t mixFrames, std::uint32_t outputBytes, std::uint32_t inputFrames,
                          std::uint32_t inputBytes);
void ResetDeviceAssignments();

// The wave-device model's device operations; 0 success, 1 failure (shown).
std::int32_t WaveOpenOutput(std::uint32_t rate, std::uint32_t bits, std::int32_t device);
std::int32_t WaveOpenInput(std::uint32_t rate, std::uint32_t bits, std::int32_t device);
void WaveCloseOutput(std::int32_t device);
void WaveCloseInput(std::int32_t device);
void WavePrime(std::int32_t device);  // -1: every used device
void WaveStart(std::int32_t device);
void WaveStop(std::int32_t device);
// The wave-done thread's pass: every queued callback through ServiceWaveBuffer.
void DrainWaveCallbackQueue();
// Wave devices (either direction) with an open handle.
std::int32_t OpenWaveDeviceCount();

// The buffer-switch model.
extern std::int32_t asioDriverLoaded;
extern std::int32_t asioBufferFrames;
extern std::int32_t asioOutputReadySupported;
extern std::int32_t asioRunOutputs[13];
extern std::int32_t asioRunInputs[13];
extern std::atomic<std::int32_t> asioSkipInputOnce;
extern std::atomic<std::uint32_t> asioSwitchCount;
std::int32_t AsioOpenOutput(std::uint32_t rate, std::uint32_t bits, std::int32_t device);
std::int32_t AsioOpenInput(std::uint32_t rate, std::uint32_t bits, std::int32_t device);
void AsioCloseDevices(bool output);
void AsioPrime();
void AsioStart();
void AsioStop();
// The smallest power of two of at least 64 frames and at least `preferred`.
std::uint32_t AsioBufferPreference(std::int32_t preferred);
void OnAsioBufferSwitch(std::int32_t half, std::int32_t directProcess);
plat::DriverTime* OnAsioBufferSwitchTime(plat::DriverTime* time, std::int32_t half, std::int32_t directProcess);
std::int32_t OnAsioMessage(std::int32_t selector, std::int32_t value, void* message, double* opt);
// frames stereo frames between a play or capture ring (4- or 8-byte frames,
// wrapping at ringBytes from offset) and a pair's two driver buffers of
// sampleType; other types move nothing.
void ConvertRingToDriver(std::int32_t sampleType, const std::uint8_t* ring, std::uint32_t ringBytes,
                         std::uint32_t offset, std::uint32_t frameBytes, void* left, void* right,
                         std::uint32_t frames);
void ConvertDriverToRing(std::int32_t sampleType, const void* left, const void* right, std::uint8_t* ring,
                         std::uint32_t ringBytes, std::uint32_t offset, std::uint32_t frameBytes,
                         std::uint32_t frames);
