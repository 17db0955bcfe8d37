// Test controls of the virtual audio backends: a manual clock that moves every
// virtual device and the virtual driver by an exact number of frames, so a
// test gets repeatable buffers and callbacks, and the knobs that make a
// virtual device or driver behave like a particular piece of hardware.
#pragma once

#include <cstdint>
#include <vector>

namespace plat {

// With the manual clock the virtual devices stand still until
// advanceAudioClock; false while a device is open or a driver runs. Either
// switch starts the clock again from zero.
bool setManualAudioClock(bool manual);
bool manualAudioClock();

// Moves every virtual device (and the virtual driver) on by frames of its own
// rate and returns when all callbacks due in that time have run, on the
// driver thread. Called on the driver thread (from a callback) it only queues
// the frames, which run after the current step.
void advanceAudioClock(std::uint32_t frames);

// Bits per sample a virtual device accepts (default: all four).
inline constexpr std::uint32_t kAccept16Bits = 0x1;  // in a 2-byte container
inline constexpr std::uint32_t kAccept20Bits = 0x2;  // in a 4-byte container
inline constexpr std::uint32_t kAccept24Bits = 0x4;  // in a 4-byte container
inline constexpr std::uint32_t kAccept32Bits = 0x8;
inline constexpr std::uint32_t kAcceptAllBits = 0xF;
void restrictVirtualDevice(bool output, std::uint32_t deviceId, std::uint32_t acceptedBits);
// Bits per sample of every format the device was asked about since the last
// restrictVirtualDevice, in order (opens and format queries alike).
std::vector<std::uint16_t> virtualDeviceFormatTries(bool output, std::uint32_t deviceId);

// How the virtual driver presents itself; applies from the next driverInit.
struct VirtualDriverSetup {
    std::int32_t minFrames = 64;
    std::int32_t maxFrames = 8192;
    std::int32_t preferredFrames = 512;
    std::int32_t granularity = -1;  // -1: powers of two
    std::int32_t sampleType = 18;   // 16, 17 or 18
    double rate = 48000;
};
void configureVirtualDriver(const VirtualDriverSetup& setup);

}  // namespace plat
