// The video decoders: the DV decoder (for 'dvsd', with its picture size
// setting) and the general decoder for every other compressed video the
// library reads. Output is RGB32 first, then RGB24, YUY2 and UYVY. After a
// seek the frames before the new segment's start are decoded but not
// delivered, so the first frame out is the one sought.
#include <cstring>
#include <deque>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "platform/media/ffmpeg/codec_types.h"
#include "platform/media/ffmpeg/picture.h"
#include "platform/media/ffmpeg/pins.h"
#include "platform/media/graph_builder.h"
#include "platform/media/system_filters.h"

namespace plat::ffmpeg_detail {
namespace {

// offer() uses the index a peer asks for directly as the index here, so reordering this array
// changes which format is proposed first.
const Guid kOutputSubtypes[] = {kMediaSubtypeRgb32, kMediaSubtypeRgb24, kMediaSubtypeYuy2, kMediaSubtypeUyvy};

// Samples enter through input_ and run through decode(), deliverFrames() and deliverFrame() to
// output_, all driven by the upstream filter's calls. The codec exists from open(), when the input
// connects, to close(), when it breaks. The output's types are worked out from the input's type,
// so the input has to be connected first.
class VideoDecoder final : public FilterBase, public DvDecoderSettings {
public:
    // The class id settles dv_ for the object's lifetime. The buffer size is asked for in RGB32
    // because its 4 bytes a pixel are the most of the four subtypes, so whichever one is agreed on
    // fits.
    explicit VideoDecoder(const Guid& clsid)
        : FilterBase(lock_, clsid), dv_(clsid == kClsidDvVideoDecoder),
          input_(this, lock_, u"XForm In", [this](const MediaType& t) { return takes(t) ? kHrOk : kHrFalse; }),
          output_(this, lock_, u"XForm Out", [this](std::int32_t n, MediaType* t) { return offer(n, t); },
                  [this](const MediaType& t) { return fits(t) ? kHrOk : kHrFalse; },
                  [this] { return bufferBytesOf(kMediaSubtypeRgb32, outWidth(), outHeight()); }, 2) {
        // The graph seeks through its sinks, so a seek reaches this filter at its output and has
        // to be handed on to whatever feeds the input.
        output_.passSeeksThrough(&input_);
        input_.onConnect = [this](Pin*) { return open(); };
        input_.onBreak = [this] { close(); };
        input_.onReceive = [this](MediaSample* s) { return decode(s); };
        input_.onEndOfStream = [this] { return drain(); };
        // Frames the codec still holds belong to the old position and would otherwise come out
        // after the seek. codec_ is null while the input is not connected.
        input_.onBeginFlush = [this] {
            if (codec_) avcodec_flush_buffers(codec_);
            if (Pin* p = output_.connected()) p->beginFlush();
            return kHrOk;
        };
        input_.onEndFlush = [this] {
            if (Pin* p = output_.connected()) p->endFlush();
            return kHrOk;
        };
        // Only the start is kept, for deliverFrames() to compare against; stop and rate are just
        // handed on downstream.
        input_.onNewSegment = [this](ReferenceTime start, ReferenceTime stop, double rate) {
            segmentStart_ = start;
            if (Pin* p = output_.connected()) p->newSegment(start, stop, rate);
            return kHrOk;
        };
    }
    ~VideoDecoder() override { close(); }

    HResult queryInterface(const Guid& iid, void** object) override {
        // Only the DV decoder admits to having size settings; on a general decoder the request
        // goes to the base like any other.
        if (iid == DvDecoderSettings::kIid && dv_) {
            if (!object) return kHrPointer;
            *object = static_cast<DvDecoderSettings*>(this);
            FilterBase::addRef();
            return kHrOk;
        }
        return FilterBase::queryInterface(iid, object);
    }
    // Both bases are counted through these two overrides, so a reference taken through either
    // interface keeps the same object alive.
    std::uint32_t addRef() override { return FilterBase::addRef(); }
    std::uint32_t release() override { return FilterBase::release(); }

    std::int32_t getPinCount() override { return 2; }
    PinBase* getPin(std::int32_t n) override {
        return n == 0 ? static_cast<PinBase*>(&input_) : n == 1 ? static_cast<PinBase*>(&output_) : nullptr;
    }

    // The accepted values are the ones scaled() knows: 1000 for full size, then 1001, 1002 and
    // 1003 for a half, a quarter and an eighth.
    HResult putDisplay(std::int32_t display) override {
        if (display < 1000 || display > 1003) return kHrInvalidArg;
        if (display == display_) return kHrOk;
        display_ = display;
        // A connected output takes the new size at once.
        if (output_.isConnected()) {
            if (FilterGraph* g = graph()) {
                void* p = nullptr;
                if (succeeded(g->queryInterface(GraphBuilder::kIid, &p))) {
                    // display_ already has its new value here, so typeFor() gives the new size
                    // with the subtype agreed before. A type in the old size would no longer pass
                    // fits().
                    const MediaType t = typeFor(output_.mediaType().subType);
                    static_cast<GraphBuilder*>(p)->reconnectEx(&output_, &t);
                    static_cast<GraphBuilder*>(p)->release();
                }
            }
        }
        return kHrOk;
    }
    HResult getDisplay(std::int32_t* display) override {
        if (!display) return kHrPointer;
        *display = display_;
        return kHrOk;
    }

private:
    // The two kinds of decoder exclude each other: DV goes to the DV decoder alone, and the
    // general one refuses it. The last test turns down a codec that is known but for which the
    // library in use has no decoder.
    bool takes(const MediaType& t) const {
        if (t.majorType != kMediaTypeVideo) return false;
        const AVCodecID id = codecOfVideoType(t, nullptr);
        if (dv_) return id == AV_CODEC_ID_DVVIDEO;
        return id != AV_CODEC_ID_NONE && id != AV_CODEC_ID_DVVIDEO && avcodec_find_decoder(id) != nullptr;
    }
    int outWidth() const {
        std::int32_t w = 0;
        videoGeometry(input_.mediaType(), &w, nullptr, nullptr);
        return dv_ ? scaled(w) : w;
    }
    int outHeight() const {
        std::int32_t h = 0;
        videoGeometry(input_.mediaType(), nullptr, &h, nullptr);
        return dv_ ? scaled(h) : h;
    }
    // Whole-number division drops the remainder: a width of 720 becomes 360, 180 or 90, while 100
    // under 1003 becomes 12.
    int scaled(int v) const {
        switch (display_) {
        case 1001: return v / 2;
        case 1002: return v / 4;
        case 1003: return v / 8;
        default: return v;
        }
    }
    MediaType typeFor(const Guid& sub) const {
        std::int64_t period = 0;
        videoGeometry(input_.mediaType(), nullptr, nullptr, &period);
        VideoInfoHeader info;
        std::int32_t bits = 0;
        std::uint32_t compression = 0;
        uncompressedLayout(sub, &bits, &compression);
        info.avgTimePerFrame = period;
        info.bmiHeader.biWidth = outWidth();
        info.bmiHeader.biHeight = outHeight();
        info.bmiHeader.biBitCount = std::uint16_t(bits);
        info.bmiHeader.biCompression = compression;
        info.bmiHeader.biSizeImage = std::uint32_t(bufferBytesOf(sub, outWidth(), outHeight()));
        MediaType t = videoInfoMediaType(sub, info);
        // Uncompressed pictures of one size and subtype all take the same number of bytes, so the
        // sample size is simply the image size.
        t.fixedSizeSamples = true;
        t.sampleSize = info.bmiHeader.biSizeImage;
        return t;
    }
    // An index past the last subtype gives kHrNoMoreItems, which ends a caller's enumeration; a
    // loop that counts up until the answer is not kHrOk relies on it.
    HResult offer(std::int32_t n, MediaType* t) {
        if (!input_.isConnected()) return kHrNotConnected;
        if (n < 0 || n >= std::int32_t(std::size(kOutputSubtypes))) return kHrNoMoreItems;
        *t = typeFor(kOutputSubtypes[n]);
        return kHrOk;
    }
    bool fits(const MediaType& t) const {
        if (!input_.isConnected() || t.majorType != kMediaTypeVideo) return false;
        std::int32_t w = 0, h = 0;
        if (!uncompressedLayout(t.subType, nullptr, nullptr) || !videoGeometry(t, &w, &h, nullptr)) return false;
        // The size must match exactly, since deliverFrame() converts to outWidth() by outHeight()
        // whatever the peer would like.
        return w == outWidth() && h == outHeight();
    }

    HResult open() {
        std::vector<std::uint8_t> extra;
        const AVCodecID id = codecOfVideoType(input_.mediaType(), &extra);
        const AVCodec* c = avcodec_find_decoder(id);
        if (!c) return kHrFail;
        codec_ = avcodec_alloc_context3(c);
        std::int32_t w = 0, h = 0;
        videoGeometry(input_.mediaType(), &w, &h, &period_);
        codec_->width = w;
        codec_->height = h;
        // Decoding on several threads can hold back a frame for each extra thread; with one,
        // frames come out as early as the stream allows.
        codec_->thread_count = 1;
        // Sample times are passed as packet timestamps unconverted, so the codec is told that one
        // tick is one reference time unit.
        codec_->pkt_timebase = AVRational{1, int(kUnitsPerSecond)};
        if (!extra.empty()) {
            // The context frees this block itself, so it must come from the library's allocator.
            // The zeroed padding is required because the bit readers may read past the end of the
            // data.
            codec_->extradata = static_cast<std::uint8_t*>(av_mallocz(extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
            std::memcpy(codec_->extradata, extra.data(), extra.size());
            codec_->extradata_size = int(extra.size());
        }
        if (avcodec_open2(codec_, c, nullptr) < 0) {
            // This also sets codec_ back to null, so decode() and drain() see that there is no
            // decoder.
            avcodec_free_context(&codec_);
            return kHrFail;
        }
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        segmentStart_ = 0;
        return kHrOk;
    }
    // Each of these calls accepts a null pointer and leaves null behind, so the destructor may run
    // this again after the input has broken.
    void close() {
        avcodec_free_context(&codec_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
    }

    HResult decode(MediaSample* sample) {
        if (!codec_) return kHrUnexpected;
        std::uint8_t* data = nullptr;
        sample->getPointer(&data);
        const int n = sample->getActualDataLength();
        // The data is copied because the codec needs padding behind it, which av_new_packet()
        // adds.
        if (av_new_packet(packet_, n) < 0) return kHrOutOfMemory;
        std::memcpy(packet_->data, data, std::size_t(n));
        ReferenceTime start = 0, stop = 0;
        packet_->pts = succeeded(sample->getTime(&start, &stop)) ? start : AV_NOPTS_VALUE;
        if (sample->isSyncPoint()) packet_->flags |= AV_PKT_FLAG_KEY;
        const int sent = avcodec_send_packet(codec_, packet_);
        // The codec takes its own reference to what it still needs, so the one packet can be
        // emptied and used again for the next sample.
        av_packet_unref(packet_);
        // A damaged packet loses its frame only; the stream goes on.
        if (sent < 0 && sent != AVERROR(EAGAIN)) return kHrOk;
        return deliverFrames();
    }
    HResult drain() {
        if (codec_) {
            // A null packet tells the codec that the input has ended, and it gives up the frames
            // it was holding back for reordering.
            avcodec_send_packet(codec_, nullptr);
            deliverFrames();
            // A drained codec accepts no more packets until it is flushed; without this, nothing
            // could be decoded after a seek back from the end.
            avcodec_flush_buffers(codec_);
        }
        if (Pin* p = output_.connected()) p->endOfStream();
        return kHrOk;
    }
    HResult deliverFrames() {
        HResult result = kHrOk;
        // One packet may yield no frame or several, so the codec is emptied each time. A failed
        // delivery does not end the loop; the last failure is what the caller gets.
        while (avcodec_receive_frame(codec_, frame_) >= 0) {
            const std::int64_t ts = frame_->best_effort_timestamp;
            // Half a frame of tolerance absorbs rounding in the timestamps. With a period of
            // 400000 and a start of 4000000, a frame at 3600000 is early, but one at 3800000 is
            // delivered. A frame without a timestamp is never early.
            const bool early = ts != AV_NOPTS_VALUE && ts + period_ / 2 < segmentStart_;
            if (!early && output_.isConnected()) {
                const HResult hr = deliverFrame(ts);
                if (failed(hr)) result = hr;
            }
            av_frame_unref(frame_);
        }
        return result;
    }
    HResult deliverFrame(std::int64_t ts) {
        MediaSample* out = nullptr;
        if (HResult hr = output_.getDeliveryBuffer(&out, nullptr, nullptr, 0); failed(hr)) return hr;
        std::uint8_t* dst = nullptr;
        out->getPointer(&dst);
        Picture from;
        for (int i = 0; i < 4; ++i) {
            from.data[i] = frame_->data[i];
            from.linesize[i] = frame_->linesize[i];
        }
        from.format = AVPixelFormat(frame_->format);
        from.width = frame_->width;
        from.height = frame_->height;
        const MediaType& t = output_.mediaType();
        const int bytes = converter_.convert(from, t.subType, outWidth(), outHeight(), dst, out->getSize());
        if (bytes < 0) {
            // A picture that cannot be converted is dropped and its buffer given back, but the
            // stream goes on.
            out->release();
            return kHrOk;
        }
        out->setActualDataLength(bytes);
        if (ts != AV_NOPTS_VALUE) {
            const ReferenceTime start = ts, stop = ts + period_;
            out->setTime(&start, &stop);
            if (period_ > 0) {
                // Adding half a period rounds to the nearest frame: with a period of 400000, a
                // time of 3999999 gives frame 10, where plain division would give 9. The check
                // above keeps a stream of unknown rate from dividing by zero.
                const std::int64_t frame = (ts + period_ / 2) / period_, next = frame + 1;
                out->setMediaTime(&frame, &next);
            }
        }
        // Every decoded picture is complete in itself, whatever kind of frame it was in the
        // compressed stream.
        out->setSyncPoint(true);
        const HResult hr = output_.deliver(out);
        out->release();
        return hr;
    }

    std::recursive_mutex lock_;
    bool dv_;
    std::int32_t display_ = 1000;
    FuncInputPin input_;
    FuncOutputPin output_;
    AVCodecContext* codec_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    // Taken from the input's type in open(); while it is 0, frames get equal start and stop times
    // and no frame number.
    std::int64_t period_ = 0;
    ReferenceTime segmentStart_ = 0;
    Converter converter_;
};

}  // namespace

// Any class id other than the DV decoder's gives the general decoder.
BaseFilter* newVideoDecoder(const Guid& clsid) { return new VideoDecoder(clsid); }

}  // namespace plat::ffmpeg_detail
