// Pictures between the library's frames and the layer's sample buffers. RGB
// buffers are bottom-up bitmaps (row 0 of the buffer is the picture's bottom
// row); YUV buffers are top-down, as their formats define.
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "platform/com/guid.h"

struct SwsContext;

namespace plat::ffmpeg_detail {

struct Picture {
    const std::uint8_t* data[4] = {};
    int linesize[4] = {};
    AVPixelFormat format = AV_PIX_FMT_NONE;
    int width = 0, height = 0;
};

// A buffer of an uncompressed subtype seen as a picture; false for others.
bool pictureOfBuffer(const Guid& subType, int width, int height, const std::uint8_t* buffer, Picture* picture);
// Bytes of one picture of an uncompressed subtype.
int bufferBytesOf(const Guid& subType, int width, int height);

class Converter {
public:
    ~Converter();
    // Scales and converts into a buffer of subType at width x height; the
    // bytes written, or -1.
    int convert(const Picture& from, const Guid& subType, int width, int height, std::uint8_t* buffer, int capacity);
    // The same into planes the caller gives (for the encoders).
    bool convertPlanes(const Picture& from, AVPixelFormat format, int width, int height, std::uint8_t* const* data,
                       const int* linesize);

private:
    SwsContext* sws_ = nullptr;
};

}  // namespace plat::ffmpeg_detail
