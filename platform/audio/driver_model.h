// The buffer-switch driver model: one multichannel driver at a time, chosen
// from a list by name, that owns two buffers per channel and calls the host
// on its own thread each time one half has been played and recorded, so the
// host fills and reads that half while the driver works on the other. The
// same backends serve it as serve the wave devices (audio_config.h).
#pragma once

#include <cstdint>

namespace plat {

// Results (0 is success).
enum DriverResult : std::int32_t {
    kDriverOk = 0,
    kDriverNotPresent = -1000,
    kDriverHardwareFault = -999,
    kDriverInvalidParameter = -998,
    kDriverInvalidMode = -997,
    kDriverNoClock = -995,
    kDriverNoMemory = -994,
};

// Sample types of a channel's buffers, least significant byte first.
inline constexpr std::int32_t kSampleInt16 = 16;
inline constexpr std::int32_t kSampleInt24 = 17;  // packed in 3 bytes
inline constexpr std::int32_t kSampleInt32 = 18;

// Selectors of the host's message callback.
inline constexpr std::int32_t kDriverSelectorSupported = 1;
inline constexpr std::int32_t kDriverEngineVersion = 2;
inline constexpr std::int32_t kDriverResetRequest = 3;
inline constexpr std::int32_t kDriverBufferSizeChange = 4;
inline constexpr std::int32_t kDriverResyncRequest = 5;
inline constexpr std::int32_t kDriverLatenciesChanged = 6;
inline constexpr std::int32_t kDriverSupportsTimeInfo = 7;

// Validity bits of a time record.
inline constexpr std::uint32_t kTimeSystemTimeValid = 0x1;
inline constexpr std::uint32_t kTimeSamplePositionValid = 0x2;

inline constexpr std::uint32_t kDriverNameChars = 32;

struct DriverInfo {
    std::int32_t interfaceVersion = 0;  // in: the host's, 2
    void* systemHandle = nullptr;
    char name[kDriverNameChars] = {};   // out
    std::int32_t driverVersion = 0;     // out
    char errorMessage[124] = {};        // out, when the init failed
};

struct DriverBufferInfo {
    std::int32_t isInput = 0;
    std::int32_t channel = 0;
    void* buffers[2] = {nullptr, nullptr};  // out: half 0 and half 1
};

struct DriverChannelInfo {
    std::int32_t channel = 0;  // in
    std::int32_t isInput = 0;  // in
    std::int32_t isActive = 0;
    std::int32_t group = 0;
    std::int32_t sampleType = 0;
    char name[kDriverNameChars] = {};
};

struct DriverTime {
    std::uint32_t flags = 0;
    std::uint64_t samplePosition = 0;  // frames since start
    std::uint64_t systemTimeNs = 0;    // monotonic clock at the buffer's start
    double sampleRate = 0;
};

// In the order of the host's callback record. bufferSwitchTimeInfo is used
// instead of bufferSwitch when the host answers kDriverSupportsTimeInfo with 1.
struct DriverCallbacks {
    void (*bufferSwitch)(std::int32_t half, std::int32_t directProcess) = nullptr;
    void (*sampleRateChanged)(double rate) = nullptr;
    std::int32_t (*message)(std::int32_t selector, std::int32_t value, void* message, double* opt) = nullptr;
    DriverTime* (*bufferSwitchTimeInfo)(DriverTime* time, std::int32_t half, std::int32_t directProcess) = nullptr;
};

// The driver list of the current backend. Names are at most 31 characters.
std::uint32_t driverCount();
bool driverName(std::uint32_t index, char* name, std::uint32_t size);

// Loads the driver of that name (case-insensitive); one at a time: loading
// another removes the current one first.
bool loadDriver(const char* name);
void removeCurrentDriver();

std::int32_t driverInit(DriverInfo* info);
std::int32_t driverExit();
std::int32_t driverGetChannels(std::int32_t* inputs, std::int32_t* outputs);
std::int32_t driverGetBufferSize(std::int32_t* minFrames, std::int32_t* maxFrames, std::int32_t* preferredFrames,
                                 std::int32_t* granularity);
std::int32_t driverCanSampleRate(double rate);
std::int32_t driverGetSampleRate(double* rate);
std::int32_t driverSetSampleRate(double rate);
std::int32_t driverOutputReady();
std::int32_t driverCreateBuffers(DriverBufferInfo* infos, std::int32_t count, std::int32_t frames,
                                 const DriverCallbacks* callbacks);
std::int32_t driverDisposeBuffers();
std::int32_t driverGetChannelInfo(DriverChannelInfo* info);
std::int32_t driverGetLatencies(std::int32_t* inputFrames, std::int32_t* outputFrames);
std::int32_t driverStart();
std::int32_t driverStop();
std::int32_t driverGetSamplePosition(std::uint64_t* frames, std::uint64_t* systemTimeNs);
std::int32_t driverControlPanel();

}  // namespace plat
