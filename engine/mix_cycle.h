// The steps the worker threads call once per pass (each returns within one
// pass), the wave-callback queue, and the strip steps other renders reuse.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

void RunPlayMixCycles();
void RunLiveMixCycles();
void CaptureRecordInputs();
void RefillSourceBuffers(std::int32_t track, std::int32_t flag);
void WriteRecordedData(std::int32_t meter, std::int32_t flag);
void UpdateEngineLoadCounters();
void TrackKesmoPosition();
void BlinkRecordLamp(std::int32_t phase);

struct WaveCallbackEntry {
    std::uint32_t device;
    std::uint32_t message;
    std::uintptr_t header;
    std::uintptr_t param1;
    std::uintptr_t param2;
};
inline constexpr std::uint32_t kWaveCallbackQueueSize = 256;
// One writer and one reader (the wave-done thread), both indices and the
// entries only under waveCallbackLock.
struct WaveCallbackQueue {
    WaveCallbackEntry entries[kWaveCallbackQueueSize];
    std::uint32_t writeIndex;
    std::uint32_t readIndex;
};
extern WaveCallbackQueue waveCallbackQueue;
void WaveDeviceCallback(std::uint32_t device, std::uint32_t message, std::uintptr_t instance,
                        std::uintptr_t param1, std::uintptr_t param2);
void ServiceWaveBuffer(std::uint32_t device, std::uint32_t message, std::uintptr_t header,
                       std::uintptr_t param1, std::uintptr_t param2);
void OnAsioBufferSwitchTimeInfo(std::int32_t bufferIndex, std::int32_t directProcess);

// Output strip steps, by mixer channel number (the LTC track uses them).
void ApplyInputChannelMode(std::int32_t channel, std::int32_t flag);
void RunPreFaderFxPatch(std::int32_t channel);
void ApplyFaderGain(std::int32_t channel);
void ApplyPanGains(std::int32_t channel, std::int32_t panParam);
void RunPostFaderFxPatch(std::int32_t channel);
void AddOutputToDeviceRings(std::int32_t output);
