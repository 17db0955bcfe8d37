// The multimedia stream and its filter.
#include "platform/video/multimedia_stream.h"

#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/media/base_filter.h"
#include "platform/media/filter_registry.h"
#include "platform/media/graph_builder.h"
#include "platform/media/media_layer.h"
#include "platform/media/media_seeking.h"
#include "platform/media/system_filters.h"
#include "platform/media/video_types.h"

namespace plat {
namespace {

// Plays a file's video into caller-supplied surfaces by way of a filter graph. The stream object
// puts a StreamFilter into the graph and connects a source to its video input; samples arriving
// there are queued as frames. Each Sample update takes the oldest frame, driving the upstream
// reader itself when the queue is empty, and scales it into its surface. The graph must be set
// first, then the video stream added, then a file opened. The queue and the end mark are shared
// between the input pin and the samples under framesLock_.
struct Frame {
    std::int32_t width = 0, height = 0;
    std::vector<std::uint8_t> bits;  // bottom-up RGB32
};

class StreamFilter;

// One class serves both inputs. Only the video one passes data, end of stream, flushes and new
// segments to the owner; the audio one takes PCM samples and drops them.
class StreamInput final : public InputPinBase {
public:
    StreamInput(FilterBase* base, StreamFilter* owner, std::recursive_mutex& lock, const char16_t* name, bool video)
        : InputPinBase(base, lock, name), owner_(owner), video_(video) {}
    HResult checkMediaType(const MediaType& t) override {
        if (!video_) return t.majorType == kMediaTypeAudio && t.subType == kMediaSubtypePcm ? kHrOk : kHrFalse;
        VideoInfoHeader v;
        // The format block must also parse as a video header, because push and getFormat later
        // read the frame size from it.
        return t.majorType == kMediaTypeVideo && t.subType == kMediaSubtypeRgb32 && videoInfoOf(t, &v) ? kHrOk : kHrFalse;
    }
    HResult receive(MediaSample* sample) override;
    HResult endOfStream() override;
    HResult beginFlush() override;
    HResult newSegment(ReferenceTime, ReferenceTime, double) override;

private:
    StreamFilter* owner_;
    bool video_;
};

// The end of the graph for both streams, and the frame queue between the reader and the samples.
// The pins are members, not separate objects, and point back to this filter.
class StreamFilter final : public FilterBase {
public:
    StreamFilter() : FilterBase(lock_, kClsidAMMultiMediaStream), video_(this, this, lock_, u"I{A35FF56A-9FDA-11D0-8FDF-00C04FD9189D}", true),
                     audio_(this, this, lock_, u"I{A35FF56B-9FDA-11D0-8FDF-00C04FD9189D}", false) {}
    // Runs before the members are destroyed, so the filter's reference to the pass-through is
    // dropped while the video pin it was made from still exists.
    ~StreamFilter() override { releaseAndClear(seeking_); }
    HResult queryInterface(const Guid& iid, void** object) override {
        if (iid == MediaSeeking::kIid) {
            if (!object) return kHrPointer;
            std::lock_guard hold(lock_);
            // Made on first request and then reused. The filter keeps one reference until its
            // destructor, and the caller gets another.
            if (!seeking_) seeking_ = createSeekingPassThrough(&video_);
            seeking_->addRef();
            *object = seeking_;
            return kHrOk;
        }
        return FilterBase::queryInterface(iid, object);
    }
    // The audio pin exists from the start but stays hidden from the graph until addMediaStream
    // sets hasAudio.
    std::int32_t getPinCount() override { return hasAudio ? 2 : 1; }
    PinBase* getPin(std::int32_t n) override { return n == 0 ? &video_ : n == 1 && hasAudio ? &audio_ : nullptr; }

    StreamInput& video() { return video_; }

    // Frames arrive on the reader's thread, which is the updating thread here.
    void push(MediaSample* sample) {
        VideoInfoHeader v;
        // The frame size comes from the connected media type, not from the sample, so without a
        // readable video type the sample is dropped.
        if (!videoInfoOf(video_.mediaType(), &v)) return;
        Frame f;
        f.width = v.bmiHeader.biWidth;
        f.height = v.bmiHeader.biHeight < 0 ? -v.bmiHeader.biHeight : v.bmiHeader.biHeight;
        std::uint8_t* p = nullptr;
        sample->getPointer(&p);
        const std::size_t n = std::size_t(sample->getActualDataLength());
        const std::size_t whole = std::size_t(f.width) * std::size_t(f.height) * 4;
        // The copy is bounded by both the sample and the frame. A 320 by 240 frame needs 307200
        // bytes; a sample of 300000 is copied whole and the last 7200 bytes become 0.
        f.bits.assign(p, p + std::min(n, whole));
        f.bits.resize(whole, 0);  // a short sample leaves the rest black
        // Taken only after the pixels are copied, so the lock is held just for the queue
        // insertion.
        std::lock_guard hold(framesLock_);
        frames_.push_back(std::move(f));
    }
    void markEnd(bool on) {
        std::lock_guard hold(framesLock_);
        ended_ = on;
    }
    // A flush discards the queued frames and the end mark together, so reading can go on after a
    // seek. A new segment clears only the mark.
    void clear() {
        std::lock_guard hold(framesLock_);
        frames_.clear();
        ended_ = false;
    }
    // The oldest frame, pulling the reader until one comes or the stream ends.
    bool take(Frame* out) {
        // The bound stops a reader that keeps reporting success without ever delivering a frame.
        for (int guard = 0; guard < 100000; ++guard) {
            {
                std::lock_guard hold(framesLock_);
                // Frames are looked at before the end mark, so those queued ahead of the end are
                // still handed out.
                if (!frames_.empty()) {
                    *out = std::move(frames_.front());
                    frames_.pop_front();
                    return true;
                }
                if (ended_) return false;
            }
            FramePump* pump = findPump();
            if (!pump) return false;
            // Must run without framesLock_: the reader delivers on this same thread, and push
            // takes that lock, which is not recursive.
            const HResult hr = pump->pumpOne();
            pump->release();
            // A failed or finished pump may still have queued a frame. If so, the loop goes round
            // once more and returns it; only an empty queue ends the search.
            if (hr != kHrOk) {
                std::lock_guard hold(framesLock_);
                if (frames_.empty()) return false;
            }
        }
        return false;
    }

    bool hasAudio = false;

private:
    // Walks upstream from the video input to the filter that reads.
    FramePump* findPump() {
        // The loop holds one counted reference on the current pin and drops it as soon as the peer
        // is known. With a decoder in between, the first round finds the decoder without a
        // FramePump and moves to its connected input; the second round reaches the reader.
        Pin* pin = &video_;
        pin->addRef();
        for (int depth = 0; depth < 16 && pin; ++depth) {
            Pin* peer = nullptr;
            pin->connectedTo(&peer);
            pin->release();
            pin = nullptr;
            if (!peer) return nullptr;
            PinInfo info;
            peer->queryPinInfo(&info);
            peer->release();
            if (!info.filter) return nullptr;
            void* p = nullptr;
            // The successful query returns a counted interface, which take releases after one
            // pump.
            if (succeeded(info.filter->queryInterface(FramePump::kIid, &p))) {
                info.filter->release();
                return static_cast<FramePump*>(p);
            }
            std::vector<Pin*> pins;
            info.filter->enumPins(&pins);
            info.filter->release();
            // Picks the first connected input pin and gives it an extra reference. Every listed
            // pin is released, chosen or not, so only that extra one carries over to the next
            // round.
            for (Pin* q : pins) {
                PinDirection d = kPinOutput;
                Pin* up = nullptr;
                q->queryDirection(&d);
                if (!pin && d == kPinInput && succeeded(q->connectedTo(&up)) && up) {
                    pin = q;
                    q->addRef();
                }
                if (up) up->release();
                q->release();
            }
        }
        // Reached with a pin still held only when the depth limit runs out.
        if (pin) pin->release();
        return nullptr;
    }

    // Members are built in this order and destroyed in reverse, so the lock the pins refer to has
    // to stay declared ahead of them.
    std::recursive_mutex lock_;
    StreamInput video_, audio_;
    MediaSeeking* seeking_ = nullptr;  // counted
    std::mutex framesLock_;
    std::deque<Frame> frames_;  // guarded by framesLock_
    bool ended_ = false;        // guarded by framesLock_
};

// The base class judges the sample first; anything but kHrOk goes back to the sender and nothing
// is queued.
HResult StreamInput::receive(MediaSample* sample) {
    if (HResult hr = InputPinBase::receive(sample); hr != kHrOk) return hr;
    if (video_) owner_->push(sample);
    return kHrOk;
}
HResult StreamInput::endOfStream() {
    if (video_) owner_->markEnd(true);
    return kHrOk;
}
HResult StreamInput::beginFlush() {
    if (video_) owner_->clear();
    return kHrOk;
}
HResult StreamInput::newSegment(ReferenceTime, ReferenceTime, double) {
    if (video_) owner_->markEnd(false);
    return kHrOk;
}

// Ties one target surface to the frame queue. It holds references to both, so it stays usable
// after the stream object that made it is gone. Samples of one stream draw from the same queue, so
// each frame goes to just one of them.
class Sample final : public ComObject<StreamSample> {
public:
    Sample(StreamFilter* filter, DdSurface* surface) : filter_(filter), surface_(surface) {
        filter_->addRef();
        surface_->addRef();
    }
    ~Sample() override {
        surface_->release();
        filter_->release();
    }
    HResult update(std::uint32_t) override {
        Frame f;
        // May run the reader on the calling thread until a frame arrives.
        if (!filter_->take(&f)) return kHrStreamEnd;
        SurfaceDesc d;
        std::uint8_t* bits = nullptr;
        if (failed(surface_->lock(&d, &bits))) return kHrSurfaceLost;
        if (bytesPerPixel(d.pixelFormat) == 4 && f.width > 0 && f.height > 0) {
            // Bottom-up frame into a top-down surface, scaled to it by nearest pixel.
            for (std::int32_t y = 0; y < d.height; ++y) {
                // The 64-bit product avoids overflow. For 4 source rows on 2 surface rows, y = 0
                // reads stored row 3, the top of the picture, and y = 1 reads row 1.
                const std::int32_t sy = f.height - 1 - std::int32_t(std::int64_t(y) * f.height / d.height);
                const std::uint8_t* srow = f.bits.data() + std::size_t(sy) * std::size_t(f.width) * 4;
                std::uint8_t* drow = bits + std::size_t(y) * std::size_t(d.pitch);
                // Equal widths need no horizontal scaling, so the row is copied in one piece. The
                // rows are still stepped by pitch, which can be larger than the visible width.
                if (d.width == f.width) {
                    std::memcpy(drow, srow, std::size_t(f.width) * 4);
                    continue;
                }
                for (std::int32_t x = 0; x < d.width; ++x)
                    std::memcpy(drow + std::size_t(x) * 4, srow + std::size_t(std::int64_t(x) * f.width / d.width) * 4, 4);
            }
        }
        surface_->unlock();
        return kHrOk;
    }
    HResult getSurface(DdSurface** surface) override {
        if (!surface) return kHrPointer;
        surface_->addRef();
        *surface = surface_;
        return kHrOk;
    }

private:
    StreamFilter* filter_;
    DdSurface* surface_;
};

// One object implements both the container and its video stream, so the two interfaces share a
// single reference count.
class MediaStreamObject final : public ComObject<MultiMediaStream, DirectDrawMediaStream> {
public:
    ~MediaStreamObject() override {
        releaseAndClear(filter_);
        releaseAndClear(graph_);
    }
    HResult initialize(std::uint32_t, std::uint32_t, FilterGraph* graph) override {
        // A graph can be set only once; a second call is refused and the first graph stays.
        if (!graph || graph_) return kHrInvalidArg;
        graph->addRef();
        graph_ = graph;
        return kHrOk;
    }
    HResult addMediaStream(DirectDraw*, const Guid& purpose, std::uint32_t) override {
        if (!graph_) return kHrUnexpected;
        // Video creates the filter and adds it to the graph; audio only reveals the second pin of
        // that filter. Hence video has to come first, and a second video stream is refused.
        if (purpose == kPurposePrimaryVideo) {
            if (filter_) return kHrFail;
            filter_ = new StreamFilter;
            return graph_->addFilter(filter_, u"");
        }
        if (purpose == kPurposePrimaryAudio) {
            if (!filter_) return kHrUnexpected;
            filter_->hasAudio = true;
            return kHrOk;
        }
        return kHrInvalidArg;
    }
    HResult openFile(std::u16string_view path, std::uint32_t) override {
        if (!graph_ || !filter_) return kHrUnexpected;
        void* p = nullptr;
        if (failed(graph_->queryInterface(GraphBuilder::kIid, &p))) return kHrFail;
        auto* builder = static_cast<GraphBuilder*>(p);
        BaseFilter* source = nullptr;
        HResult hr = builder->addSourceFilter(path, u"Source", &source);
        if (succeeded(hr)) {
            std::vector<Pin*> pins;
            source->enumPins(&pins);
            // Only the source's first pin is connected, and only to the video input.
            hr = pins.empty() ? kHrFail : builder->connect(pins[0], &filter_->video());
            for (Pin* q : pins) q->release();
            // Takes the source out again after a failed connection, so the graph does not keep an
            // unconnected filter.
            if (failed(hr)) graph_->removeFilter(source);
            source->release();
        }
        builder->release();
        return hr;
    }
    HResult getDuration(std::int64_t* duration) override {
        if (!duration || !graph_) return kHrPointer;
        void* p = nullptr;
        if (failed(graph_->queryInterface(MediaSeeking::kIid, &p))) return kHrFail;
        auto* s = static_cast<MediaSeeking*>(p);
        Guid format{};
        HResult hr = s->getTimeFormat(&format);
        if (succeeded(hr)) hr = s->getDuration(duration);
        // A graph counting in frames is converted to time: 250 frames with a period of 400000 give
        // 100000000.
        if (succeeded(hr) && format == kTimeFormatFrame) {
            std::int64_t period = 0;
            getTimePerFrame(&period);
            *duration *= period;
        }
        s->release();
        return hr;
    }
    HResult setState(std::int32_t state) override {
        if (!graph_) return kHrUnexpected;
        void* p = nullptr;
        if (failed(graph_->queryInterface(MediaControl::kIid, &p))) return kHrFail;
        auto* c = static_cast<MediaControl*>(p);
        // Any state other than kStreamStateRun stops the graph.
        const HResult hr = state == kStreamStateRun ? c->run() : c->stop();
        c->release();
        return hr;
    }
    HResult getMediaStream(const Guid& purpose, DirectDrawMediaStream** stream) override {
        if (!stream) return kHrPointer;
        *stream = nullptr;
        if (purpose != kPurposePrimaryVideo || !filter_) return kHrFail;
        // The caller receives this same object under its other interface and owns the added
        // reference.
        addRef();
        *stream = this;
        return kHrOk;
    }

    HResult getTimePerFrame(std::int64_t* period) override {
        VideoInfoHeader v;
        if (!period || !filter_ || !videoInfoOf(filter_->video().mediaType(), &v)) return kHrFail;
        *period = v.avgTimePerFrame;
        return kHrOk;
    }
    HResult getFormat(SurfaceDesc* desc) override {
        VideoInfoHeader v;
        if (!desc || !filter_ || !videoInfoOf(filter_->video().mediaType(), &v)) return kHrFail;
        *desc = SurfaceDesc{};
        desc->flags = kSdWidth | kSdHeight | kSdPixelFormat;
        desc->width = v.bmiHeader.biWidth;
        desc->height = v.bmiHeader.biHeight < 0 ? -v.bmiHeader.biHeight : v.bmiHeader.biHeight;
        // The pixel format is fixed at 32 bits because checkMediaType accepts no video type but
        // RGB32; only the size depends on the file.
        desc->pixelFormat = rgbPixelFormat(32, 0xFF0000, 0xFF00, 0xFF);
        return kHrOk;
    }
    HResult createSample(DdSurface* surface, const Rect*, std::uint32_t, StreamSample** sample) override {
        if (!sample || !surface || !filter_) return kHrPointer;
        *sample = new Sample(filter_, surface);
        return kHrOk;
    }

private:
    FilterGraph* graph_ = nullptr;   // counted
    StreamFilter* filter_ = nullptr;  // counted
};

}  // namespace

bool startVideoLayer() {
    if (!startMediaLayer()) return false;
    static std::mutex startLock;
    // Makes the lookup and the registration one step, so two threads starting together cannot both
    // register the class.
    std::lock_guard hold(startLock);
    void* p = nullptr;
    // The lookup serves as the test for an earlier registration; a factory it finds is released at
    // once, which makes repeated calls harmless.
    if (failed(getClassObject(kClsidAMMultiMediaStream, kClassContextInProcServer, Unknown::kIid, &p))) {
        ClassFactory* f = new ClassFactoryFor<MediaStreamObject>;
        registerClassFactory(kClsidAMMultiMediaStream, f);
        f->release();
    } else {
        static_cast<Unknown*>(p)->release();
    }
    return true;
}

}  // namespace plat
