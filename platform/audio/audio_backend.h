// What an audio backend provides and what it may call back: the one table of
// operations behind the wave devices and the buffer-switch driver. The null,
// capture and loopback backends share the clocked driver (clocked/); the real
// one stands on RtAudio (rtaudio/). Nothing here is seen by the program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat::audio {

enum class Dir : std::uint8_t { Out, In };

// An accepted wave format, reduced to what moving frames needs.
struct StreamFormat {
    std::uint32_t rate = 48000;
    std::uint16_t channels = 2;
    std::uint16_t containerBytes = 2;  // 2, 3 or 4
    std::uint16_t validBits = 16;
    bool extensible = false;
    std::uint32_t frameBytes() const { return std::uint32_t(channels) * containerBytes; }
};

struct WaveDevice;  // wave.cpp

// Entry points for backends, called on their driver threads. renderOutput
// fills frames of the device's format (silence where nothing is queued or the
// device is paused) and returns how many came from buffers; captureInput
// stores frames into the queued buffers while the device records.
std::uint32_t renderOutput(WaveDevice& device, std::uint8_t* dst, std::uint32_t frames);
void captureInput(WaveDevice& device, const std::uint8_t* src, std::uint32_t frames);
bool deviceRecording(WaveDevice& device);
// Frames until the device's current buffer is finished; kNoDeadline when the
// device has nothing to finish (paused, stopped or empty).
inline constexpr std::uint32_t kNoDeadline = 0xFFFFFFFFu;
std::uint32_t framesToNextBuffer(WaveDevice& device);

// A buffer-switch driver as its backend describes it.
struct DriverFacts {
    std::string name;
    std::int32_t minFrames = 64, maxFrames = 4096, preferredFrames = 512, granularity = -1;
    double rate = 48000;
    std::int32_t sampleType = 18;
    std::int32_t inputLatency = 0, outputLatency = 0;  // beyond the one buffer of the model
    std::vector<std::string> inputNames, outputNames;  // one per channel
};

struct DriverChannel {
    bool input = false;
    std::int32_t channel = 0;
    std::uint8_t* halves[2] = {nullptr, nullptr};
};

struct DriverRun {
    std::int32_t frames = 0;
    std::int32_t sampleType = 18;
    double rate = 48000;
    std::vector<DriverChannel> channels;
};

// Called by the backend at the end of every period, on its driver thread,
// after it has played the outputs' half and recorded the inputs' half.
void driverSwitch(std::int32_t half, std::uint64_t systemTimeNs);

// The sound system RtAudio chose ("alsa", "pulse", "jack"), once it started.
std::string rtaudioApiName();

struct AudioBackend {
    const char* name;
    bool (*init)(std::string_view argument);
    void (*quit)();

    std::uint32_t (*deviceCount)(Dir dir);
    bool (*deviceInfo)(Dir dir, std::uint32_t id, std::string* name, std::uint16_t* channels);
    // kMmOk or kWaveBadFormat; every open and format query asks first.
    std::uint32_t (*checkFormat)(Dir dir, std::uint32_t id, const StreamFormat& format);
    // Starts moving frames for the device; the device outlives closeStream.
    std::uint32_t (*openStream)(Dir dir, std::uint32_t id, const StreamFormat& format, WaveDevice* device,
                                void** stream);
    // Returns when no call into the device is running or can start.
    void (*closeStream)(void* stream);
    // The device's queue or state changed (a new deadline, perhaps).
    void (*wake)(void* stream);
    // Brings the device up to the present before its state changes, so a
    // restart or a write to a starved device takes effect from now on, not
    // from the driver's last step. Never called from inside a callback.
    void (*settle)(void* stream);

    std::uint32_t (*driverCount)();
    std::string (*driverName)(std::uint32_t index);
    bool (*driverOpen)(std::uint32_t index, DriverFacts* facts);
    void (*driverClose)();
    bool (*driverSetRate)(double rate);
    bool (*driverStart)(const DriverRun& run);
    // Returns when no switch is running or can start.
    void (*driverStop)();
};

// The backend in use, chosen on first use (audio_config.cpp); it is switched
// only while no device is open and no driver is loaded.
const AudioBackend& currentAudioBackend();
bool waveDevicesOpen();  // wave.cpp
bool driverLoaded();     // driver_model.cpp

// 32-bit samples with the value in the upper bits are the common currency of
// the virtual backends; these move one buffer of samples to and from a
// container of 2, 3 or 4 bytes, least significant byte first.
void samplesToCommon(const std::uint8_t* src, std::uint32_t containerBytes, std::int32_t* dst, std::uint32_t count);
void samplesFromCommon(const std::int32_t* src, std::uint32_t containerBytes, std::uint8_t* dst, std::uint32_t count);
std::uint32_t sampleTypeBytes(std::int32_t sampleType);  // 0 for a type we do not move

}  // namespace plat::audio
