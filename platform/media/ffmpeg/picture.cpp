// Pictures and the scaler.
#include "platform/media/ffmpeg/picture.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include "platform/media/ffmpeg/codec_types.h"
#include "platform/media/video_types.h"

namespace plat::ffmpeg_detail {
namespace {

// Describes sample buffers as pictures that libswscale can read or write, and scales and converts
// between them. Buffer sizes, line sizes and the capacity check share one row calculation, so they
// agree. A Picture only points into the caller's buffer, which must outlive it.
bool isRgb(const Guid& subType) {
    return subType == kMediaSubtypeRgb24 || subType == kMediaSubtypeRgb32 || subType == kMediaSubtypeRgb565;
}

// Rows are padded to whole 32-bit words: width 5 at 24 bits is 120 bits, which rounds up to 4
// words, or 16 bytes. A subtype without a known layout gives 0.
int rowBytes(const Guid& subType, int width) {
    std::int32_t bits = 0;
    if (!uncompressedLayout(subType, &bits, nullptr)) return 0;
    return ((width * bits + 31) / 32) * 4;
}

}  // namespace

int bufferBytesOf(const Guid& subType, int width, int height) { return rowBytes(subType, width) * height; }

bool pictureOfBuffer(const Guid& subType, int width, int height, const std::uint8_t* buffer, Picture* p) {
    const int row = rowBytes(subType, width);
    if (row == 0 || width <= 0 || height <= 0) return false;
    p->format = pixelFormatOf(subType);
    p->width = width;
    p->height = height;
    // A bottom-up buffer is entered at its last row and walked backwards: with 480 rows of 2160
    // bytes, from offset 1034640 with line size -2160.
    if (isRgb(subType)) {
        p->data[0] = buffer + std::ptrdiff_t(row) * (height - 1);
        p->linesize[0] = -row;
    } else {
        p->data[0] = buffer;
        p->linesize[0] = row;
    }
    return p->format != AV_PIX_FMT_NONE;
}

Converter::~Converter() { sws_freeContext(sws_); }

bool Converter::convertPlanes(const Picture& from, AVPixelFormat format, int width, int height,
                              std::uint8_t* const* data, const int* linesize) {
    // The context is reused while sizes and formats stay the same; otherwise the old one is freed,
    // so the result must replace sws_ even when null.
    sws_ = sws_getCachedContext(sws_, from.width, from.height, from.format, width, height, format, SWS_BICUBIC, nullptr,
                                nullptr, nullptr);
    if (!sws_) return false;
    sws_scale(sws_, from.data, from.linesize, 0, from.height, data, linesize);
    return true;
}

int Converter::convert(const Picture& from, const Guid& subType, int width, int height, std::uint8_t* buffer,
                       int capacity) {
    const int bytes = bufferBytesOf(subType, width, height);
    if (bytes <= 0 || bytes > capacity) return -1;
    Picture to;
    if (!pictureOfBuffer(subType, width, height, buffer, &to)) return -1;
    std::uint8_t* data[4] = {const_cast<std::uint8_t*>(to.data[0])};
    int linesize[4] = {to.linesize[0]};
    return convertPlanes(from, to.format, width, height, data, linesize) ? bytes : -1;
}

}  // namespace plat::ffmpeg_detail
