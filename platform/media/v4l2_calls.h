// The V4L2 capture devices: the few kernel calls a capture makes sit behind a
// table, so a test can stand a fake device in for a camera. A device is
// listed by its card name when it captures video by streaming; its filter
// offers YUY2 (from a YUYV device) and RGB24 (from YUYV or MJPEG) at the
// size the driver settles on near 720 x 480, fills mmap buffers, and tells
// its graph kEventDeviceLost when the device goes, closing what it opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/media/filter_interfaces.h"

namespace plat {

struct V4l2Calls {
    int (*open)(const char* path, int flags);
    int (*close)(int fd);
    int (*ioctl)(int fd, unsigned long request, void* argument);  // -1 and errno on failure
    void* (*mmap)(std::size_t length, int fd, std::int64_t offset);  // null on failure
    int (*munmap)(void* address, std::size_t length);
    // Waits up to timeoutMs for a filled buffer: above 0 ready, 0 none yet, below 0 the device failed.
    int (*wait)(int fd, int timeoutMs);
};
// Null puts the kernel's calls back.
void setV4l2Calls(const V4l2Calls* calls);

// The capture devices among /dev/video0 to /dev/video63: path and card name.
std::vector<std::pair<std::string, std::string>> listV4l2Devices();
// The filter of a device, with one reference; null when it offers no format we take.
BaseFilter* newV4l2Capture(const std::string& path);

}  // namespace plat
