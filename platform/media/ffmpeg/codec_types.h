// Media types for what the library reads, and back: the type a splitter's
// pin offers for a stream, the codec a decoder opens for a type, and the
// library's pixel layout of an uncompressed subtype.
#pragma once

#include <cstdint>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "platform/media/video_types.h"

namespace plat::ffmpeg_detail {

// The VIDEOINFOHEADER2 head of an MPEG-2 format block, up to its bitmap header.
inline constexpr std::size_t kVideoInfo2BitmapOffset = 72;

// period: 100-ns units per frame, 0 for a still image.
MediaType videoTypeOf(const AVCodecParameters* codec, std::int64_t period);
MediaType audioTypeOf(const AVCodecParameters* codec);
// The interleaved DV type; its DV info block marks 625 lines and the audio rate.
MediaType interleavedDvType(bool pal, std::int32_t audioRate);
bool interleavedIsPal(const MediaType& type);
std::int32_t interleavedAudioRate(const MediaType& type);

// Width, height and time per frame of any video format block the layer makes.
bool videoGeometry(const MediaType& type, std::int32_t* width, std::int32_t* height, std::int64_t* period);
// AV_CODEC_ID_NONE when the type names no codec the library decodes.
AVCodecID codecOfVideoType(const MediaType& type, std::vector<std::uint8_t>* extradata);
AVPixelFormat pixelFormatOf(const Guid& subType);

}  // namespace plat::ffmpeg_detail
