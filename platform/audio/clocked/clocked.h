// The clocked driver behind the virtual backends: one driver thread that
// moves every open virtual device and the virtual buffer-switch driver by the
// frames a clock allows, the real clock or the manual one of manual_clock.h.
// A backend (a "flavour") says only what playing and recording a stereo pair
// means; null, capture and loopback are flavours.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/audio/audio_backend.h"

namespace plat::audio {

struct VirtualFlavour {
    const char* prefix;  // device names: "<prefix> Out 01", "<prefix> In 01"
    // A device or driver pair starts or stops with this format (2 channels).
    std::uint32_t (*opened)(Dir dir, std::uint32_t pair, const StreamFormat& format);
    void (*closed)(Dir dir, std::uint32_t pair);
    // frames stereo samples (32-bit, value in the upper bits) played by the
    // pair from clock frame on; the first `fromBuffers` came from buffers,
    // the rest is the silence of a paused or starved device.
    void (*played)(std::uint32_t pair, const std::int32_t* samples, std::uint32_t frames, std::uint32_t fromBuffers,
                   std::uint64_t clock);
    void (*record)(std::uint32_t pair, std::int32_t* samples, std::uint32_t frames, std::uint64_t clock);
};

// Starts the driver thread for a flavour with that many stereo pairs each way.
void clockedStart(const VirtualFlavour* flavour, std::uint32_t pairs);
void clockedStop();

std::uint32_t clockedDeviceCount(Dir dir);
bool clockedDeviceInfo(Dir dir, std::uint32_t id, std::string* name, std::uint16_t* channels);
std::uint32_t clockedCheckFormat(Dir dir, std::uint32_t id, const StreamFormat& format);
std::uint32_t clockedOpenStream(Dir dir, std::uint32_t id, const StreamFormat& format, WaveDevice* device,
                                void** stream);
void clockedCloseStream(void* stream);
void clockedWake(void* stream);
void clockedSettle(void* stream);
std::uint32_t clockedDriverCount();
std::string clockedDriverName(std::uint32_t index);
bool clockedDriverOpen(std::uint32_t index, DriverFacts* facts);
void clockedDriverClose();
bool clockedDriverSetRate(double rate);
bool clockedDriverStart(const DriverRun& run);
void clockedDriverStop();

constexpr AudioBackend clockedBackend(const char* name, bool (*init)(std::string_view)) {
    return AudioBackend{name,
                        init,
                        clockedStop,
                        clockedDeviceCount,
                        clockedDeviceInfo,
                        clockedCheckFormat,
                        clockedOpenStream,
                        clockedCloseStream,
                        clockedWake,
                        clockedSettle,
                        clockedDriverCount,
                        clockedDriverName,
                        clockedDriverOpen,
                        clockedDriverClose,
                        clockedDriverSetRate,
                        clockedDriverStart,
                        clockedDriverStop};
}

// "<prefix> Out 01" and the like, for device k of a direction.
std::string pairName(const char* prefix, Dir dir, std::uint32_t pair);

}  // namespace plat::audio
