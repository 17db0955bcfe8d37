// Wave devices: numbered output and input devices that play and record
// queued buffers of interleaved PCM at the device's own pace. The program
// opens a device with a format, prepares headers, queues them and is told of
// every finished buffer in order on a driver thread, through a callback
// function or a message posted to a window. Which sound system stands behind
// the devices is the backend's business (audio_config.h chooses it).
#pragma once

#include <cstdint>

#include "platform/base/types.h"

namespace plat {

using WaveOutH = Handle;
using WaveInH = Handle;

// Results of the device routines (0 is success).
enum MmResult : std::uint32_t {
    kMmOk = 0,
    kMmError = 1,
    kMmBadDeviceId = 2,
    kMmNotEnabled = 3,
    kMmAllocated = 4,  // already open, here or by another program
    kMmInvalidHandle = 5,
    kMmNoDriver = 6,
    kMmNoMemory = 7,
    kMmNotSupported = 8,  // also every private driver message
    kMmInvalidFlag = 10,
    kMmInvalidParam = 11,
    kWaveBadFormat = 32,
    kWaveStillPlaying = 33,
    kWaveUnprepared = 34,
    kMidiUnprepared = 64,
    kMidiStillPlaying = 65,
    kMidiNotReady = 67,
};

// Notifications, as callback messages or window messages. For the done and
// data messages parameter 1 (lParam) is the header, for open and close 0.
inline constexpr std::uint32_t kWaveOutOpened = 955;
inline constexpr std::uint32_t kWaveOutClosed = 956;
inline constexpr std::uint32_t kWaveOutDone = 957;
inline constexpr std::uint32_t kWaveInOpened = 958;
inline constexpr std::uint32_t kWaveInClosed = 959;
inline constexpr std::uint32_t kWaveInData = 960;

// How an open reports: the low bits may ask for a format check only.
inline constexpr std::uint32_t kCallbackNull = 0x00000;
inline constexpr std::uint32_t kCallbackWindow = 0x10000;
inline constexpr std::uint32_t kCallbackFunction = 0x30000;
inline constexpr std::uint32_t kCallbackTypeMask = 0x70000;
inline constexpr std::uint32_t kWaveFormatQuery = 0x0001;

// The callback function of callback-function mode: device handle, message,
// the instance word given at open, and the two parameters.
using DeviceCallback = void (*)(Handle device, std::uint32_t message, std::uintptr_t instance,
                                std::uintptr_t param1, std::uintptr_t param2);

inline constexpr std::uint16_t kWaveFormatPcm = 1;
inline constexpr std::uint16_t kWaveFormatExtensible = 0xFFFE;
inline constexpr std::uint32_t kSpeakerFrontLeft = 0x1;
inline constexpr std::uint32_t kSpeakerFrontRight = 0x2;
inline constexpr std::uint16_t kWaveExtensionSize = 22;

// Bits per sample may be less than the container that blockAlign / channels
// gives (24 valid bits in a 4-byte container).
struct WaveFormat {
    std::uint16_t formatTag = kWaveFormatPcm;
    std::uint16_t channels = 2;
    std::uint32_t samplesPerSec = 48000;
    std::uint32_t avgBytesPerSec = 0;
    std::uint16_t blockAlign = 4;
    std::uint16_t bitsPerSample = 16;
    std::uint16_t extraSize = 0;  // 22 for the extensible format
};

// The PCM sub-format, the 16 bytes of its identifier as stored.
inline constexpr std::uint8_t kSubFormatPcm[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                   0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

struct WaveFormatExtensible {
    WaveFormat format;  // formatTag kWaveFormatExtensible, extraSize 22
    std::uint16_t validBitsPerSample = 0;
    std::uint32_t channelMask = 0;
    std::uint8_t subFormat[16] = {};
};

// Header flags.
inline constexpr std::uint32_t kHeaderDone = 0x01;
inline constexpr std::uint32_t kHeaderPrepared = 0x02;
inline constexpr std::uint32_t kHeaderBeginLoop = 0x04;
inline constexpr std::uint32_t kHeaderEndLoop = 0x08;
inline constexpr std::uint32_t kHeaderInQueue = 0x10;

// One buffer as the program hands it over. The layer owns the header from a
// write or add until it comes back done; user is the program's word.
struct WaveHeader {
    char* data = nullptr;
    std::uint32_t bufferLength = 0;
    std::uint32_t bytesRecorded = 0;
    std::uintptr_t user = 0;
    std::uint32_t flags = 0;
    std::uint32_t loops = 0;
    WaveHeader* next = nullptr;
    std::uintptr_t reserved = 0;
};

inline constexpr std::uint32_t kDeviceNameChars = 32;  // with the terminating zero

struct WaveCaps {
    std::uint16_t manufacturerId = 0;
    std::uint16_t productId = 0;
    std::uint32_t driverVersion = 0;
    char productName[kDeviceNameChars] = {};
    std::uint32_t formats = 0;
    std::uint16_t channels = 0;
    std::uint16_t reserved = 0;
    std::uint32_t support = 0;
};

// Position kinds; an unsupported kind is answered in bytes, with type changed.
inline constexpr std::uint32_t kTimeMs = 0x1;
inline constexpr std::uint32_t kTimeSamples = 0x2;
inline constexpr std::uint32_t kTimeBytes = 0x4;

struct MmTime {
    std::uint32_t type = kTimeBytes;
    std::uint32_t value = 0;
};

// Output devices. callback is a DeviceCallback (function mode) or a WindowH
// (window mode); a new output plays as soon as buffers are written unless it
// is paused.
std::uint32_t waveOutDeviceCount();
std::uint32_t waveOutGetCaps(std::uint32_t deviceId, WaveCaps* caps);
std::uint32_t waveOutOpen(WaveOutH* device, std::uint32_t deviceId, const WaveFormat* format,
                          std::uintptr_t callback, std::uintptr_t instance, std::uint32_t flags);
std::uint32_t waveOutClose(WaveOutH device);
std::uint32_t waveOutPrepareHeader(WaveOutH device, WaveHeader* header, std::uint32_t headerSize);
std::uint32_t waveOutUnprepareHeader(WaveOutH device, WaveHeader* header, std::uint32_t headerSize);
std::uint32_t waveOutWrite(WaveOutH device, WaveHeader* header, std::uint32_t headerSize);
std::uint32_t waveOutPause(WaveOutH device);
std::uint32_t waveOutRestart(WaveOutH device);
std::uint32_t waveOutReset(WaveOutH device);
std::uint32_t waveOutGetPosition(WaveOutH device, MmTime* time, std::uint32_t timeSize);
std::uint32_t waveOutMessage(WaveOutH device, std::uint32_t message, std::uintptr_t param1,
                             std::uintptr_t param2);

// Input devices record only between waveInStart and waveInStop or waveInReset.
std::uint32_t waveInDeviceCount();
std::uint32_t waveInGetCaps(std::uint32_t deviceId, WaveCaps* caps);
std::uint32_t waveInOpen(WaveInH* device, std::uint32_t deviceId, const WaveFormat* format,
                         std::uintptr_t callback, std::uintptr_t instance, std::uint32_t flags);
std::uint32_t waveInClose(WaveInH device);
std::uint32_t waveInPrepareHeader(WaveInH device, WaveHeader* header, std::uint32_t headerSize);
std::uint32_t waveInUnprepareHeader(WaveInH device, WaveHeader* header, std::uint32_t headerSize);
std::uint32_t waveInAddBuffer(WaveInH device, WaveHeader* header, std::uint32_t headerSize);
std::uint32_t waveInStart(WaveInH device);
std::uint32_t waveInStop(WaveInH device);
std::uint32_t waveInReset(WaveInH device);
std::uint32_t waveInGetPosition(WaveInH device, MmTime* time, std::uint32_t timeSize);
std::uint32_t waveInMessage(WaveInH device, std::uint32_t message, std::uintptr_t param1,
                            std::uintptr_t param2);

}  // namespace plat
