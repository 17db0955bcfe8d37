// The splitters: one reader of containers, made under the class ids of the
// AVI splitter, the MPEG-1 splitter, the QuickTime parser and the layer's
// general splitter, each taking the containers its name says. Its outputs
// appear when its input connects: a video and an audio pin, or for DV with
// the audio inside the frames (a type-1 AVI's 'iavs' stream, a raw DV file)
// one interleaved pin. It reads only when pulled (FramePump) and is
// positioned in media time, and in frames where the container counts them.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

extern "C" {
#include <libavformat/avformat.h>
}

#include "platform/media/ffmpeg/codec_types.h"
#include "platform/media/ffmpeg/pins.h"
#include "platform/media/system_filters.h"

namespace plat::ffmpeg_detail {
namespace {

// The first stream header's kind: the library reads a type-1 AVI's 'iavs'
// stream as separate video and audio, so the header tells.
bool firstStreamIsInterleaved(const std::string& diskPath) {
    std::FILE* f = std::fopen(diskPath.c_str(), "rb");
    if (!f) return false;
    std::vector<char> head(65536);
    const std::size_t n = std::fread(head.data(), 1, head.size(), f);
    std::fclose(f);
    for (std::size_t i = 0; i + 12 <= n; ++i)
        if (std::memcmp(&head[i], "strh", 4) == 0) return std::memcmp(&head[i + 8], "iavs", 4) == 0;
    return false;
}

class Demuxer final : public FilterBase, public MediaSeeking, public FramePump {
public:
    Demuxer(const Guid& clsid, std::vector<Guid> accepts, bool countsFrames)
        : FilterBase(lock_, clsid), accepts_(std::move(accepts)), countsFrames_(countsFrames),
          input_(this, lock_, u"Input", [this](const MediaType& t) { return takes(t) ? kHrOk : kHrFalse; }) {
        input_.onConnect = [this](Pin*) { return open(); };
        input_.onBreak = [this] { close(); };
    }
    ~Demuxer() override {
        outputs_.clear();
        retired_.clear();
        closeContext();
    }

    HResult queryInterface(const Guid& iid, void** object) override {
        if (!object) return kHrPointer;
        if (iid == MediaSeeking::kIid) *object = static_cast<MediaSeeking*>(this);
        else if (iid == FramePump::kIid) *object = static_cast<FramePump*>(this);
        else return FilterBase::queryInterface(iid, object);
        FilterBase::addRef();
        return kHrOk;
    }
    std::uint32_t addRef() override { return FilterBase::addRef(); }
    std::uint32_t release() override { return FilterBase::release(); }

    std::int32_t getPinCount() override { return 1 + std::int32_t(outputs_.size()); }
    PinBase* getPin(std::int32_t n) override {
        if (n == 0) return &input_;
        if (n >= 1 && n <= std::int32_t(outputs_.size())) return outputs_[std::size_t(n - 1)].pin.get();
        return nullptr;
    }

    // --- pulling ---

    HResult pumpOne() override {
        std::lock_guard hold(lock_);
        if (!ctx_) return kHrUnexpected;
        if (ended_) return kHrFalse;
        AVPacket* pkt = av_packet_alloc();
        for (;;) {
            if (av_read_frame(ctx_, pkt) < 0) {
                ended_ = true;
                av_packet_free(&pkt);
                for (Output& o : outputs_)
                    if (o.pin->isConnected()) o.pin->deliverEndOfStream();
                return kHrFalse;
            }
            Output* out = nullptr;
            for (Output& o : outputs_)
                if (o.stream == pkt->stream_index && o.pin->isConnected()) out = &o;
            if (!out) {
                av_packet_unref(pkt);
                continue;
            }
            const HResult hr = deliver(*out, pkt);
            av_packet_unref(pkt);
            av_packet_free(&pkt);
            return failed(hr) ? hr : kHrOk;
        }
    }

    // --- seeking ---

    HResult isFormatSupported(const Guid& format) override {
        return format == kTimeFormatMediaTime || (format == kTimeFormatFrame && countsFrames_ && period_ > 0) ? kHrOk
                                                                                                              : kHrFalse;
    }
    HResult setTimeFormat(const Guid& format) override {
        if (isFormatSupported(format) != kHrOk) return kHrInvalidArg;
        std::lock_guard hold(lock_);
        format_ = format;
        return kHrOk;
    }
    HResult getTimeFormat(Guid* format) override {
        if (!format) return kHrPointer;
        std::lock_guard hold(lock_);
        *format = format_;
        return kHrOk;
    }
    HResult getDuration(std::int64_t* duration) override {
        if (!duration) return kHrPointer;
        std::lock_guard hold(lock_);
        if (!ctx_) return kHrUnexpected;
        *duration = format_ == kTimeFormatFrame ? totalFrames_ : duration100_;
        return kHrOk;
    }
    HResult getCurrentPosition(std::int64_t* position) override {
        if (!position) return kHrPointer;
        std::lock_guard hold(lock_);
        *position = format_ == kTimeFormatFrame && period_ > 0 ? current100_ / period_ : current100_;
        return kHrOk;
    }
    HResult setPositions(std::int64_t* current, std::uint32_t currentFlags, std::int64_t* stop,
                         std::uint32_t) override {
        std::lock_guard hold(lock_);
        if (!ctx_) return kHrUnexpected;
        if (!current || (currentFlags & kSeekAbsolute) == 0) return kHrOk;
        const std::int64_t t = format_ == kTimeFormatFrame ? timeOfFrame(*current) : *current;
        return seekTo(std::max<std::int64_t>(t, 0), stop ? *stop : duration100_);
    }

private:
    struct Output {
        std::unique_ptr<FuncOutputPin> pin;
        MediaType type;
        int stream = -1;
        std::int32_t bufferBytes = 0;
    };

    bool takes(const MediaType& t) const {
        if (t.majorType != kMediaTypeStream || t.subType == kGuidNull) return false;
        return accepts_.empty() || std::find(accepts_.begin(), accepts_.end(), t.subType) != accepts_.end();
    }

    HResult open() {
        disk_ = diskPathOf(upstreamPath(&input_));
        if (!openContext()) return kHrFail;
        const std::string& disk = disk_;
        const std::string kind = ctx_->iformat->name;
        still_ = kind.find("pipe") != std::string::npos || kind == "image2" ||
                 (kind == "gif" && ctx_->nb_streams == 1 && ctx_->streams[0]->nb_frames <= 1);
        indexed_ = kind != "mpeg" && kind != "mpegvideo";
        const int v = av_find_best_stream(ctx_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        int a = av_find_best_stream(ctx_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        video_ = v;
        if (v >= 0) {
            AVStream* s = ctx_->streams[v];
            AVRational rate = s->avg_frame_rate.num > 0 ? s->avg_frame_rate : s->r_frame_rate;
            period_ = still_ ? 0 : framePeriod(rate.num, rate.den);
            const bool dv = s->codecpar->codec_id == AV_CODEC_ID_DVVIDEO;
            allKeyFrames_ = dv;
            const bool interleaved = dv && (kind == "dv" || (kind == "avi" && firstStreamIsInterleaved(disk)));
            const std::int32_t audioRate = a >= 0 ? ctx_->streams[a]->codecpar->sample_rate : 48000;
            Output o;
            o.stream = v;
            o.type = interleaved ? interleavedDvType(s->codecpar->height > 480, audioRate) : videoTypeOf(s->codecpar, period_);
            // A header may claim any size; no picture a decoder takes needs more than 1 GB.
            const std::int64_t pixels = std::int64_t(std::max(s->codecpar->width, 0)) * std::max(s->codecpar->height, 0);
            o.bufferBytes = dv ? 144000 : std::int32_t(std::clamp<std::int64_t>(pixels, 1 << 20, 1 << 28) * 4);
            addOutput(std::move(o), interleaved ? u"DV" : u"Video");
            if (interleaved) a = -1;  // the audio travels inside the DV frames
        }
        if (a >= 0) {
            Output o;
            o.stream = a;
            o.type = audioTypeOf(ctx_->streams[a]->codecpar);
            o.bufferBytes = 262144;
            addOutput(std::move(o), u"Audio");
        }
        if (outputs_.empty()) {
            closeContext();
            return kHrFail;
        }
        duration100_ = ctx_->duration > 0 ? av_rescale(ctx_->duration, kUnitsPerSecond, AV_TIME_BASE) : 0;
        if (v >= 0) {
            AVStream* s = ctx_->streams[v];
            if (s->duration > 0) duration100_ = av_rescale_q(s->duration, s->time_base, AVRational{1, int(kUnitsPerSecond)});
            totalFrames_ = s->nb_frames > 0 ? s->nb_frames : period_ > 0 ? (duration100_ + period_ / 2) / period_ : 1;
            // A raw DV file is its frames back to back; its duration is only estimated.
            if (kind == "dv" && ctx_->pb) {
                const std::int64_t bytes = avio_size(ctx_->pb);
                const std::int64_t frameBytes = s->codecpar->height > 480 ? 144000 : 120000;
                if (bytes > 0) totalFrames_ = bytes / frameBytes;
            }
            // Whole frames of the rounded period, so duration over period counts them.
            if (period_ > 0) duration100_ = timeOfFrame(totalFrames_);
        }
        current100_ = 0;
        ended_ = false;
        return kHrOk;
    }

    // A header's frame count and rate may be anything: past the end of time a
    // frame starts at the end of time.
    std::int64_t timeOfFrame(std::int64_t frame) const {
        if (period_ <= 0) return 0;
        if (frame > INT64_MAX / period_) return INT64_MAX;
        if (frame < INT64_MIN / period_) return INT64_MIN;
        return frame * period_;
    }

    bool openContext() {
        if (disk_.empty() || avformat_open_input(&ctx_, disk_.c_str(), nullptr, nullptr) < 0) {
            ctx_ = nullptr;
            return false;
        }
        if (avformat_find_stream_info(ctx_, nullptr) < 0) {
            closeContext();
            return false;
        }
        return true;
    }

    void addOutput(Output o, const char16_t* name) {
        const std::size_t index = outputs_.size();
        o.pin = std::make_unique<FuncOutputPin>(
            this, lock_, name,
            [this, index](std::int32_t n, MediaType* t) {
                if (n > 0) return kHrNoMoreItems;
                *t = outputs_[index].type;
                return kHrOk;
            },
            [this, index](const MediaType& t) { return t == outputs_[index].type ? kHrOk : kHrFalse; },
            [this, index] { return outputs_[index].bufferBytes; }, 2);
        outputs_.push_back(std::move(o));
    }

    void close() {
        for (Output& o : outputs_) {
            if (Pin* peer = o.pin->connected()) {
                peer->addRef();
                peer->disconnect();
                o.pin->disconnect();
                peer->release();
            }
        }
        // Whoever listed the pins may still hold them (the graph taking a
        // failed intermediate apart disconnects the input first), and a pin's
        // count is its filter's: the pins live on with the filter.
        for (Output& o : outputs_) retired_.push_back(std::move(o.pin));
        outputs_.clear();
        closeContext();
    }
    void closeContext() {
        if (ctx_) avformat_close_input(&ctx_);
        ctx_ = nullptr;
    }

    HResult deliver(Output& out, AVPacket* pkt) {
        MediaSample* sample = nullptr;
        if (HResult hr = out.pin->getDeliveryBuffer(&sample, nullptr, nullptr, 0); failed(hr)) return hr;
        std::uint8_t* data = nullptr;
        sample->getPointer(&data);
        const std::int32_t n = std::min(pkt->size, sample->getSize());
        std::memcpy(data, pkt->data, std::size_t(n));
        sample->setActualDataLength(n);
        AVStream* s = ctx_->streams[pkt->stream_index];
        const std::int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        if (ts != AV_NOPTS_VALUE) {
            const std::int64_t origin = s->start_time != AV_NOPTS_VALUE ? s->start_time : 0;
            const AVRational hundredNs{1, int(kUnitsPerSecond)};
            const ReferenceTime start = av_rescale_q(ts - origin, s->time_base, hundredNs);
            ReferenceTime stop = start + (pkt->duration > 0 ? av_rescale_q(pkt->duration, s->time_base, hundredNs) : period_);
            sample->setTime(&start, &stop);
            // The position a puller watches: how far the reading has come.
            if (pkt->stream_index == video_ || video_ < 0) current100_ = std::max(current100_, start);
            if (pkt->stream_index == video_ && period_ > 0) {
                const std::int64_t frame = (start + period_ / 2) / period_, next = frame + 1;
                sample->setMediaTime(&frame, &next);
            }
        }
        sample->setSyncPoint((pkt->flags & AV_PKT_FLAG_KEY) != 0);
        sample->setDiscontinuity(discontinuity_);
        discontinuity_ = false;
        const HResult hr = out.pin->deliver(sample);
        sample->release();
        return hr;
    }

    HResult seekTo(std::int64_t t100, std::int64_t stop100) {
        int stream = video_ >= 0 ? video_ : outputs_[0].stream;
        AVStream* s = ctx_->streams[stream];
        // Containers without an index seek by bytes: start a second early so
        // the key frame before the target is read. Indexed ones may pick key
        // frames by decoding time, which runs ahead of the B frames before
        // them: a few frames early keeps those.
        const std::int64_t margin = !indexed_ ? kUnitsPerSecond : allKeyFrames_ ? 0 : 3 * period_;
        const std::int64_t from = std::max<std::int64_t>(0, t100 - margin);
        std::int64_t ts = av_rescale_q(from, AVRational{1, int(kUnitsPerSecond)}, s->time_base);
        if (s->start_time != AV_NOPTS_VALUE) ts += s->start_time;
        // A still's reader ends after its one picture whatever a seek says.
        if (still_ || (av_seek_frame(ctx_, stream, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
                       av_seek_frame(ctx_, stream, ts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0)) {
            // A reader that cannot seek (a still, a pipe) starts again from the
            // beginning; the decoder drops what comes before the target.
            closeContext();
            if (!openContext()) return kHrFail;
        }
        for (Output& o : outputs_) {
            o.pin->flushDownstream();
            o.pin->segmentDownstream(t100, stop100);
        }
        current100_ = t100;
        ended_ = false;
        discontinuity_ = true;
        return kHrOk;
    }

    std::recursive_mutex lock_;
    std::vector<Guid> accepts_;
    bool countsFrames_;
    FuncInputPin input_;
    std::vector<Output> outputs_;
    std::vector<std::unique_ptr<FuncOutputPin>> retired_;  // disconnected, kept until the filter goes
    AVFormatContext* ctx_ = nullptr;
    std::string disk_;
    int video_ = -1;
    bool still_ = false, indexed_ = true, allKeyFrames_ = false, ended_ = false, discontinuity_ = false;
    std::int64_t period_ = 0, duration100_ = 0, totalFrames_ = 0, current100_ = 0;
    Guid format_ = kTimeFormatMediaTime;
};

}  // namespace

BaseFilter* newDemuxer(const Guid& clsid) {
    if (clsid == kClsidAviSplitter) return new Demuxer(clsid, {kMediaSubtypeAvi}, true);
    if (clsid == kClsidMpeg1Splitter) return new Demuxer(clsid, {kMediaSubtypeMpeg1System, kMediaSubtypeMpeg1Video}, true);
    if (clsid == kClsidQuickTimeParser) return new Demuxer(clsid, {kMediaSubtypeQuickTime, kMediaSubtypeDvsd}, true);
    return new Demuxer(clsid, {}, false);
}

}  // namespace plat::ffmpeg_detail
