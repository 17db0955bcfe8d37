// The DV multiplexer: DV video in, DV with its audio out ('iavs', or plain DV
// video for a consumer that takes only that), frame for frame. With its audio
// pin connected it writes the PCM that pin receives into each frame's audio
// blocks: a frame takes the samples stamped before its end, so audio cut
// into one piece a frame (a capture's, a render's) lands in exactly the
// frame it came with, and audio in other pieces is shared out by its times.
// A frame waits until the audio has reached its end or ended; the samples a
// frame carries are the only bytes of it that change. Without audio the
// frames pass as they are.
#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/media/dv_audio.h"
#include "platform/media/ffmpeg/codec_types.h"
#include "platform/media/ffmpeg/pins.h"
#include "platform/media/graph_builder.h"
#include "platform/media/system_filters.h"
#include "platform/media/video_types.h"

namespace plat::ffmpeg_detail {
namespace {

bool dvVideo(const MediaType& t) { return t.majorType == kMediaTypeVideo && t.subType == kMediaSubtypeDvsd; }
bool dvIn(const MediaType& t) { return t.subType == kMediaSubtypeDvsd && (dvVideo(t) || t.majorType == kMediaTypeInterleaved); }

// Bytes of one channel's sample: 2 for 16-bit PCM, 4 for 20- or 24-bit PCM
// in 32-bit words (the engine's own samples); 0 for anything else.
std::int32_t sampleBytes(const WaveFormatEx& w) {
    const std::int32_t bytes = w.wBitsPerSample == 16 ? 2 : (w.wBitsPerSample == 20 || w.wBitsPerSample == 24) ? 4 : 0;
    return w.nBlockAlign == bytes * w.nChannels ? bytes : 0;
}

// Sound the frames can carry: PCM of one or two channels at a DV rate. The
// frames hold 16 bits; deeper sound is carried by its top 16, so a graph for
// a deeper session builds and its owner can refuse the depth in its own words.
bool placeableSound(const MediaType& t) {
    const WaveFormatEx* w = t.waveFormat();
    return t.majorType == kMediaTypeAudio && t.subType == kMediaSubtypePcm && w && (w->nChannels == 1 || w->nChannels == 2) &&
           sampleBytes(*w) != 0 && dvAudioRange(false, std::int32_t(w->nSamplesPerSec)).most > 0;
}

// One channel's sample as 16 bits.
void put16(const std::uint8_t* from, std::int32_t bytes, std::int32_t bits, std::uint8_t* to) {
    if (bytes == 2) {
        std::memcpy(to, from, 2);
        return;
    }
    std::int32_t v = 0;
    std::memcpy(&v, from, 4);
    v = std::clamp(v >> (bits - 16), -32768, 32767);
    to[0] = std::uint8_t(v), to[1] = std::uint8_t(v >> 8);
}

// Frames held for their audio before the oldest goes out with what there is,
// so a source that stops sending sound cannot hold the pictures back.
constexpr std::size_t kMostFramesWaiting = 30;

class DvMux final : public FilterBase {
public:
    DvMux()
        : FilterBase(lock_, kClsidDvMux),
          video_(this, lock_, u"Video", [](const MediaType& t) { return dvIn(t) ? kHrOk : kHrFalse; }),
          audio_(this, lock_, u"Audio0", [](const MediaType& t) { return placeableSound(t) ? kHrOk : kHrFalse; }),
          output_(this, lock_, u"Output", [this](std::int32_t n, MediaType* t) { return offer(n, t); },
                  [this](const MediaType& t) {
                      MediaType a, b;
                      return succeeded(offer(0, &a)) && (t == a || (succeeded(offer(1, &b)) && t == b)) ? kHrOk : kHrFalse;
                  },
                  [] { return 144000; }, 2) {
        video_.onReceive = [this](MediaSample* s) {
            if (!output_.isConnected()) return kHrOk;
            return audio_.isConnected() ? holdFrame(s) : output_.deliver(s);
        };
        video_.onEndOfStream = [this] {
            {
                std::lock_guard hold(flow_);
                sendFrames(true);
            }
            return output_.deliverEndOfStream();
        };
        video_.onBeginFlush = [this] {
            forget();
            if (Pin* p = output_.connected()) p->beginFlush();
            return kHrOk;
        };
        video_.onEndFlush = [this] {
            if (Pin* p = output_.connected()) p->endFlush();
            return kHrOk;
        };
        video_.onNewSegment = [this](ReferenceTime a, ReferenceTime b, double r) {
            if (Pin* p = output_.connected()) p->newSegment(a, b, r);
            return kHrOk;
        };
        audio_.onReceive = [this](MediaSample* s) { return takeSound(s); };
        audio_.onEndOfStream = [this] {
            std::lock_guard hold(flow_);
            soundEnded_ = true;
            return sendFrames(false);
        };
        audio_.onBeginFlush = [this] {
            forget();
            return kHrOk;
        };
        video_.onConnect = [this](Pin*) {
            MediaType want;
            offer(0, &want);
            if (!output_.isConnected() || output_.mediaType() == want || !graph()) return kHrOk;
            void* p = nullptr;
            if (failed(graph()->queryInterface(GraphBuilder::kIid, &p))) return kHrOk;
            auto* builder = static_cast<GraphBuilder*>(p);
            builder->reconnectEx(&output_, &want);
            builder->release();
            return kHrOk;
        };
    }
    HResult stop() override {
        const HResult hr = FilterBase::stop();
        forget();
        return hr;
    }
    std::int32_t getPinCount() override { return 3; }
    PinBase* getPin(std::int32_t n) override {
        return n == 0 ? static_cast<PinBase*>(&video_) : n == 1 ? static_cast<PinBase*>(&audio_) : n == 2 ? &output_ : nullptr;
    }

private:
    struct Waiting {
        std::vector<std::uint8_t> frame;
        ReferenceTime start = 0, stop = 0;
        bool timed = false;
    };
    struct Piece {
        std::vector<std::uint8_t> pcm;  // stereo, 4 bytes a sample frame
        std::size_t taken = 0;          // sample frames already in frames
        ReferenceTime start = 0;
    };

    bool pal() const {
        if (!video_.isConnected()) return false;
        const MediaType& in = video_.mediaType();
        if (in.majorType == kMediaTypeInterleaved) return interleavedIsPal(in);
        std::int32_t h = 0;
        return videoGeometry(in, nullptr, &h, nullptr) && h == 576;
    }
    // Before its video comes the multiplexer offers NTSC; a PAL input then
    // reconnects the output.
    HResult offer(std::int32_t n, MediaType* t) {
        if (n == 0) {
            const WaveFormatEx* w = audio_.isConnected() ? audio_.mediaType().waveFormat() : nullptr;
            *t = interleavedDvType(pal(), w ? std::int32_t(w->nSamplesPerSec) : 48000);
            return kHrOk;
        }
        if (n == 1 && dvVideo(video_.mediaType())) {
            *t = video_.mediaType();
            return kHrOk;
        }
        return kHrNoMoreItems;
    }

    std::int32_t rate() const {
        const WaveFormatEx* w = audio_.mediaType().waveFormat();
        return w ? std::int32_t(w->nSamplesPerSec) : 48000;
    }
    std::int64_t period() const { return pal() ? 400000 : 333667; }
    ReferenceTime timeOfSample(const Piece& p, std::size_t n) const {
        return p.start + ReferenceTime(n) * kUnitsPerSecond / rate();
    }

    void forget() {
        std::lock_guard hold(flow_);
        waiting_.clear();
        sound_.clear();
        soundUntil_ = 0;
        soundEnded_ = false;
        soundTimed_ = false;
    }

    HResult holdFrame(MediaSample* s) {
        std::uint8_t* data = nullptr;
        s->getPointer(&data);
        const std::int32_t n = s->getActualDataLength();
        if (!data || n <= 0) return kHrOk;
        Waiting w;
        w.frame.assign(data, data + n);
        w.timed = succeeded(s->getTime(&w.start, &w.stop));
        std::lock_guard hold(flow_);
        waiting_.push_back(std::move(w));
        return sendFrames(false);
    }

    HResult takeSound(MediaSample* s) {
        std::uint8_t* data = nullptr;
        s->getPointer(&data);
        const std::int32_t n = s->getActualDataLength();
        const WaveFormatEx* w = audio_.mediaType().waveFormat();
        if (!data || n <= 0 || !w || sampleBytes(*w) == 0) return kHrOk;
        const bool mono = w->nChannels == 1;
        const std::int32_t bytes = sampleBytes(*w), bits = w->wBitsPerSample;
        const std::size_t frames = std::size_t(n) / std::size_t(w->nBlockAlign);
        Piece p;
        p.pcm.resize(4 * frames);
        for (std::size_t i = 0; i < frames; ++i) {
            // A single channel goes to both.
            const std::uint8_t* from = data + std::size_t(w->nBlockAlign) * i;
            put16(from, bytes, bits, &p.pcm[4 * i]);
            put16(mono ? from : from + bytes, bytes, bits, &p.pcm[4 * i + 2]);
        }
        ReferenceTime start = 0, stop = 0;
        const bool timed = succeeded(s->getTime(&start, &stop));
        std::lock_guard hold(flow_);
        // Untimed pieces follow on from the one before.
        p.start = timed ? start : sound_.empty() ? soundUntil_ : timeOfSample(sound_.back(), sound_.back().pcm.size() / 4);
        soundUntil_ = std::max({soundUntil_, timed ? stop : 0, timeOfSample(p, frames)});
        soundTimed_ = soundTimed_ || timed;
        if (frames > 0) sound_.push_back(std::move(p));
        return sendFrames(false);
    }

    std::size_t soundQueued() const {
        std::size_t n = 0;
        for (const Piece& p : sound_) n += p.pcm.size() / 4 - p.taken;
        return n;
    }

    // Sends every waiting frame whose audio is complete (all of them when
    // the pictures end); under flow_.
    HResult sendFrames(bool all) {
        const std::int32_t perFrame = std::int32_t((std::int64_t(rate()) * period() + kUnitsPerSecond / 2) / kUnitsPerSecond);
        while (!waiting_.empty()) {
            Waiting& w = waiting_.front();
            // A frame ends a DV period on, or sooner where its times say so
            // (a render at a session rate other than the DV rate).
            const ReferenceTime end = w.stop > w.start ? std::min(w.stop, w.start + period()) : w.start + period();
            const bool byTime = w.timed && soundTimed_;
            const bool complete = byTime ? soundUntil_ >= end : soundQueued() >= std::size_t(perFrame);
            if (!all && !soundEnded_ && !complete && waiting_.size() <= kMostFramesWaiting) break;
            std::vector<std::uint8_t> pcm;
            fillFrameSound(byTime, end, perFrame, &pcm);
            // A frame the audio did not reach is silent for its length.
            if (!complete && pcm.size() < 4 * std::size_t(perFrame)) pcm.resize(4 * std::size_t(perFrame), 0);
            writeDvFrameAudio(w.frame.data(), w.frame.size(), rate(), pcm.data(), std::int32_t(pcm.size() / 4));
            const HResult hr = sendFrame(w);
            waiting_.pop_front();
            if (failed(hr)) return hr;
        }
        return kHrOk;
    }

    // The samples due before end (by time), or a frame's share (untimed),
    // no more than a frame holds.
    void fillFrameSound(bool byTime, ReferenceTime end, std::int32_t perFrame, std::vector<std::uint8_t>* pcm) {
        const std::size_t most = std::size_t(dvAudioRange(pal(), rate()).most);
        const std::size_t want = byTime ? most : std::min(most, std::size_t(perFrame));
        while (!sound_.empty() && pcm->size() / 4 < want) {
            Piece& p = sound_.front();
            const std::size_t count = p.pcm.size() / 4;
            std::size_t upTo = p.taken;
            while (upTo < count && pcm->size() / 4 + (upTo - p.taken) < want && (!byTime || timeOfSample(p, upTo) < end)) ++upTo;
            pcm->insert(pcm->end(), p.pcm.begin() + std::ptrdiff_t(4 * p.taken), p.pcm.begin() + std::ptrdiff_t(4 * upTo));
            p.taken = upTo;
            if (p.taken < count) break;
            sound_.pop_front();
        }
    }

    HResult sendFrame(const Waiting& w) {
        MediaSample* out = nullptr;
        if (HResult hr = output_.getDeliveryBuffer(&out, nullptr, nullptr, 0); failed(hr)) return hr;
        std::uint8_t* data = nullptr;
        out->getPointer(&data);
        const std::int32_t n = std::min(out->getSize(), std::int32_t(w.frame.size()));
        std::memcpy(data, w.frame.data(), std::size_t(n));
        out->setActualDataLength(n);
        if (w.timed) out->setTime(&w.start, &w.stop);
        out->setSyncPoint(true);
        const HResult hr = output_.deliver(out);
        out->release();
        return hr;
    }

    std::recursive_mutex lock_;
    FuncInputPin video_, audio_;
    FuncOutputPin output_;
    // The streaming threads' side: frames waiting for their audio and the
    // audio not yet in a frame, from the video and audio threads both.
    std::mutex flow_;
    std::deque<Waiting> waiting_;
    std::deque<Piece> sound_;
    ReferenceTime soundUntil_ = 0;  // how far the audio received reaches
    bool soundEnded_ = false, soundTimed_ = false;
};

}  // namespace

BaseFilter* newDvMux() { return new DvMux; }

}  // namespace plat::ffmpeg_detail
