// The colour converter (between the uncompressed layouts, same size) and
// the DV encoder, which scales any uncompressed picture to the full DV
// frame of its format and encodes it to one 'dvsd' frame.
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
}

#include "platform/media/ffmpeg/codec_types.h"
#include "platform/media/ffmpeg/picture.h"
#include "platform/media/system_filters.h"
#include "platform/media/transform_filter.h"

namespace plat::ffmpeg_detail {
namespace {

// ColourConverter::getMediaType offers these by index, so their order is the order in which a peer
// sees them.
const Guid kLayouts[] = {kMediaSubtypeRgb32, kMediaSubtypeRgb24, kMediaSubtypeYuy2, kMediaSubtypeUyvy,
                         kMediaSubtypeRgb565};

// Demands both a known layout and a readable format block. The filters' pins accept only such
// input, which is why later videoGeometry calls can ignore the result.
bool uncompressedVideo(const MediaType& t) {
    return t.majorType == kMediaTypeVideo && uncompressedLayout(t.subType, nullptr, nullptr) &&
           videoGeometry(t, nullptr, nullptr, nullptr);
}

MediaType layoutType(const Guid& sub, int width, int height, std::int64_t period) {
    VideoInfoHeader info;
    std::int32_t bits = 0;
    std::uint32_t compression = 0;
    uncompressedLayout(sub, &bits, &compression);
    info.avgTimePerFrame = period;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biBitCount = std::uint16_t(bits);
    info.bmiHeader.biCompression = compression;
    // The same byte count goes into the header and into sampleSize; decideBufferSize sizes the
    // output buffers from the latter.
    info.bmiHeader.biSizeImage = std::uint32_t(bufferBytesOf(sub, width, height));
    MediaType t = videoInfoMediaType(sub, info);
    t.fixedSizeSamples = true;
    t.sampleSize = info.bmiHeader.biSizeImage;
    return t;
}

bool pictureOfSample(const MediaType& type, MediaSample* sample, Picture* picture) {
    std::int32_t w = 0, h = 0;
    std::uint8_t* data = nullptr;
    sample->getPointer(&data);
    return videoGeometry(type, &w, &h, nullptr) && pictureOfBuffer(type.subType, w, h, data, picture);
}

// Changes layout only, never size. The connected input type fixes width, height and period;
// getMediaType offers each layout at that geometry, checkTransform holds a proposed output to it,
// and transform converts sample by sample.
class ColourConverter final : public TransformFilterBase {
public:
    ColourConverter() : TransformFilterBase(kClsidColour) {}
    HResult checkInputType(const MediaType& t) override { return uncompressedVideo(t) ? kHrOk : kHrFalse; }
    HResult checkTransform(const MediaType& in, const MediaType& out) override {
        std::int32_t wi = 0, hi = 0, wo = 0, ho = 0;
        if (!uncompressedVideo(in) || !uncompressedVideo(out)) return kHrFalse;
        videoGeometry(in, &wi, &hi, nullptr);
        videoGeometry(out, &wo, &ho, nullptr);
        // A 720x480 input with a 640x480 output is refused here, because transform passes the
        // source's own size on as the target size.
        return wi == wo && hi == ho ? kHrOk : kHrFalse;
    }
    HResult getMediaType(std::int32_t n, MediaType* t) override {
        // The five layouts answer to 0 through 4; 5 ends the enumeration.
        if (n < 0 || n >= std::int32_t(std::size(kLayouts))) return kHrNoMoreItems;
        std::int32_t w = 0, h = 0;
        std::int64_t period = 0;
        videoGeometry(inputPin()->mediaType(), &w, &h, &period);
        *t = layoutType(kLayouts[n], w, h, period);
        return kHrOk;
    }
    HResult decideBufferSize(MemAllocator* a, AllocatorProperties*) override {
        AllocatorProperties want{2, std::int32_t(outputPin()->mediaType().sampleSize), 1, 0}, got{};
        // checkTransform does not look at sampleSize, so a type that states none can get this far;
        // without a size no buffer can be requested.
        if (want.bufferSize <= 0) return kHrFail;
        if (HResult hr = a->setProperties(want, &got); failed(hr)) return hr;
        // An allocator may succeed and still grant less than asked, so the granted size is checked
        // as well.
        return got.bufferSize < want.bufferSize ? kHrFail : kHrOk;
    }
    HResult transform(MediaSample* in, MediaSample* out) override {
        Picture from;
        if (!pictureOfSample(inputPin()->mediaType(), in, &from)) return kHrFalse;
        std::uint8_t* dst = nullptr;
        out->getPointer(&dst);
        // The output buffer's capacity goes along with the pointer. A negative result means no
        // picture; otherwise it becomes the sample's data length.
        const int n = converter_.convert(from, outputPin()->mediaType().subType, from.width, from.height, dst, out->getSize());
        if (n < 0) return kHrFalse;
        out->setActualDataLength(n);
        return kHrOk;
    }

private:
    Converter converter_;
};

// The codec is opened by the first sample and closed when streaming stops. pal_ picks the line
// count, frame bytes, pixel format and time base together, so it belongs set before the output
// type is offered and the buffers are sized.
class DvEncoder final : public TransformFilterBase, public DvEncoderSettings {
public:
    DvEncoder() : TransformFilterBase(kClsidDvVideoEnc) {}
    ~DvEncoder() override { closeCodec(); }

    HResult queryInterface(const Guid& iid, void** object) override {
        if (iid == DvEncoderSettings::kIid) {
            if (!object) return kHrPointer;
            *object = static_cast<DvEncoderSettings*>(this);
            // Both interfaces share the filter's one reference count, so a settings pointer keeps
            // the whole filter alive.
            TransformFilterBase::addRef();
            return kHrOk;
        }
        return TransformFilterBase::queryInterface(iid, object);
    }
    std::uint32_t addRef() override { return TransformFilterBase::addRef(); }
    std::uint32_t release() override { return TransformFilterBase::release(); }

    HResult putFormatResolution(std::int32_t videoFormat, std::int32_t dvFormat, std::int32_t resolution, bool,
                                const void*) override {
        // Only full-resolution 'dvsd' in NTSC or PAL is taken; a refused call leaves pal_ as it
        // was. The last two arguments are ignored.
        if ((videoFormat != kDvEncNtsc && videoFormat != kDvEncPal) || dvFormat != kDvEncDvsd ||
            resolution != kDvEncFullResolution)
            return kHrInvalidArg;
        pal_ = videoFormat == kDvEncPal;
        return kHrOk;
    }

    HResult checkInputType(const MediaType& t) override { return uncompressedVideo(t) ? kHrOk : kHrFalse; }
    // Sizes are not compared, unlike in the colour converter, because transform scales the input
    // to the DV frame.
    HResult checkTransform(const MediaType& in, const MediaType& out) override {
        return uncompressedVideo(in) && out.majorType == kMediaTypeVideo && out.subType == kMediaSubtypeDvsd ? kHrOk
                                                                                                           : kHrFalse;
    }
    HResult getMediaType(std::int32_t n, MediaType* t) override {
        if (n != 0) return kHrNoMoreItems;
        VideoInfoHeader info;
        // In 100-ns units, 25 frames a second give 10000000 / 25 = 400000, and 30000/1001 gives
        // 333666.67, rounded to 333667.
        info.avgTimePerFrame = pal_ ? 400000 : 333667;
        info.bmiHeader.biWidth = 720;
        info.bmiHeader.biHeight = height();
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = fourCC('d', 'v', 's', 'd');
        info.bmiHeader.biSizeImage = std::uint32_t(frameBytes());
        *t = videoInfoMediaType(kMediaSubtypeDvsd, info);
        return kHrOk;
    }
    HResult decideBufferSize(MemAllocator* a, AllocatorProperties*) override {
        AllocatorProperties want{2, frameBytes(), 1, 0}, got{};
        if (HResult hr = a->setProperties(want, &got); failed(hr)) return hr;
        return got.bufferSize < want.bufferSize ? kHrFail : kHrOk;
    }
    HResult stopStreaming() override {
        // With the codec gone, the next run opens a new one with the pal_ then in force and counts
        // pts from 0 again.
        closeCodec();
        return kHrOk;
    }
    HResult transform(MediaSample* in, MediaSample* out) override {
        Picture from;
        if (!pictureOfSample(inputPin()->mediaType(), in, &from)) return kHrFalse;
        // A failed open leaves codec_ null, so the next sample tries again.
        if (!codec_ && !openCodec()) return kHrFail;
        if (!converter_.convertPlanes(from, codec_->pix_fmt, 720, height(), frame_->data, frame_->linesize)) return kHrFalse;
        // The time base is one frame, so pts is a plain frame count; the input sample's times play
        // no part.
        frame_->pts = pts_++;
        if (avcodec_send_frame(codec_, frame_) < 0) return kHrFalse;
        // Relies on the encoder handing back a packet for each frame at once; if none is ready,
        // the sample yields no output.
        if (avcodec_receive_packet(codec_, packet_) < 0) return kHrFalse;
        std::uint8_t* dst = nullptr;
        out->getPointer(&dst);
        // The copy never runs past the output buffer; a larger packet would be cut to fit.
        const int n = std::min(packet_->size, out->getSize());
        std::memcpy(dst, packet_->data, std::size_t(n));
        out->setActualDataLength(n);
        // DV codes each frame by itself, so decoding can start at any of them.
        out->setSyncPoint(true);
        av_packet_unref(packet_);
        return kHrOk;
    }

private:
    int height() const { return pal_ ? 576 : 480; }
    int frameBytes() const { return pal_ ? 144000 : 120000; }
    bool openCodec() {
        const AVCodec* c = avcodec_find_encoder(AV_CODEC_ID_DVVIDEO);
        if (!c) return false;
        codec_ = avcodec_alloc_context3(c);
        codec_->width = 720;
        codec_->height = height();
        // The DV encoder takes 4:2:0 for 625 lines and 4:1:1 for 525; convertPlanes reads this
        // field to choose its target.
        codec_->pix_fmt = pal_ ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV411P;
        codec_->time_base = pal_ ? AVRational{1, 25} : AVRational{1001, 30000};
        // Frame threading would hold packets back by some frames and break the one-in, one-out
        // exchange in transform.
        codec_->thread_count = 1;
        if (avcodec_open2(codec_, c, nullptr) < 0) {
            // The frame and packet do not exist yet, so only the context needs freeing.
            avcodec_free_context(&codec_);
            return false;
        }
        frame_ = av_frame_alloc();
        frame_->format = codec_->pix_fmt;
        frame_->width = 720;
        frame_->height = height();
        packet_ = av_packet_alloc();
        // The buffer is sized from the format, width and height, which must be set first; 0 lets
        // the library choose the alignment.
        if (av_frame_get_buffer(frame_, 0) < 0) {
            closeCodec();
            return false;
        }
        pts_ = 0;
        return true;
    }
    // Each call accepts a null pointer and resets its own to null, so this may run twice, as when
    // the destructor follows stopStreaming, and transform can tell from codec_ that it must
    // reopen.
    void closeCodec() {
        avcodec_free_context(&codec_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
    }

    bool pal_ = false;
    AVCodecContext* codec_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    std::int64_t pts_ = 0;
    Converter converter_;
};

}  // namespace

BaseFilter* newColourConverter() { return new ColourConverter; }
BaseFilter* newDvEncoder() { return new DvEncoder; }

}  // namespace plat::ffmpeg_detail
