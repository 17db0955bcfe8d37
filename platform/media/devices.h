// The device enumerator: the monikers of a category, each a friendly name and
// a way to make its filter. Audio renderers hold "Default WaveOut Device"
// while wave-out device 0 exists; compressors hold "DV Video Encoder" and
// "PCM"; the legacy filter category is empty, so a lookup by a maker's
// friendly name there finds nothing. Video capture holds the file-backed
// devices of ZV_VIDEO_DEVICES, then the V4L2 devices; audio capture the
// wave-in devices by their names.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/media/filter_interfaces.h"

namespace plat {

inline constexpr Guid kCategoryVideoInput{0x860BB310, 0x5D01, 0x11D0, {0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
inline constexpr Guid kCategoryAudioInput{0x33D9A762, 0x90C8, 0x11D0, {0xBD, 0x43, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
inline constexpr Guid kCategoryAudioRenderer{0xE0F158E1, 0xCB04, 0x11D0, {0xBD, 0x4E, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
inline constexpr Guid kCategoryVideoCompressor{0x33D9A760, 0x90C8, 0x11D0, {0xBD, 0x43, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
inline constexpr Guid kCategoryAudioCompressor{0x33D9A761, 0x90C8, 0x11D0, {0xBD, 0x43, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
inline constexpr Guid kCategoryLegacyFilters{0x083863F1, 0x70DE, 0x11D0, {0xBD, 0x40, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};

struct DeviceMoniker {
    std::string friendlyName;
    // Null when the device cannot be opened now; the filter has one reference.
    std::function<BaseFilter*()> bind;
};

std::vector<DeviceMoniker> enumerateDevices(const Guid& category);

// Monikers a test puts before a category's own, and whether the category's
// own are left out (a machine without them).
void addExtraDevice(const Guid& category, DeviceMoniker moniker);
void setOwnDevicesHidden(const Guid& category, bool hidden);
void clearExtraDevices();

// A file-backed capture device: "dv" plays the DV frames of its file on its
// own clock, over and over, and keeps the frames it is sent; "analog" plays
// the decoded pictures of a video file as RGB24 at its rate. Then the frames
// a DV device of that file was sent since the last clear.
BaseFilter* newFileCaptureDevice(const std::string& kind, const std::string& path);
std::vector<std::vector<std::uint8_t>> fileDeviceReceivedFrames(const std::string& path);
// The audio capture device of wave-in device deviceId: 44100 Hz, 16 bits, stereo.
BaseFilter* newWaveInCapture(std::uint32_t deviceId);
// The audio compressor "PCM": PCM in, the same PCM out.
BaseFilter* newPcmPassThrough();
void clearFileDeviceReceivedFrames();

}  // namespace plat
