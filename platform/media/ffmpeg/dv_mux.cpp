// The DV multiplexer: DV video in, DV with its audio out ('iavs', or plain DV
// video for a consumer that takes only that), frame for frame. The frames it
// passes keep the audio their DIF blocks already carry, so a captured frame
// leaves byte for byte as it came; the audio pin takes PCM beside them and
// writes nothing of it into the frames.
#include "platform/media/ffmpeg/codec_types.h"
#include "platform/media/ffmpeg/pins.h"
#include "platform/media/graph_builder.h"
#include "platform/media/system_filters.h"
#include "platform/media/video_types.h"

namespace plat::ffmpeg_detail {
namespace {

bool dvVideo(const MediaType& t) { return t.majorType == kMediaTypeVideo && t.subType == kMediaSubtypeDvsd; }
bool dvIn(const MediaType& t) { return t.subType == kMediaSubtypeDvsd && (dvVideo(t) || t.majorType == kMediaTypeInterleaved); }

class DvMux final : public FilterBase {
public:
    DvMux()
        : FilterBase(lock_, kClsidDvMux),
          video_(this, lock_, u"Video", [](const MediaType& t) { return dvIn(t) ? kHrOk : kHrFalse; }),
          audio_(this, lock_, u"Audio0",
                 [](const MediaType& t) {
                     return t.majorType == kMediaTypeAudio && t.subType == kMediaSubtypePcm ? kHrOk : kHrFalse;
                 }),
          output_(this, lock_, u"Output", [this](std::int32_t n, MediaType* t) { return offer(n, t); },
                  [this](const MediaType& t) {
                      MediaType a, b;
                      return succeeded(offer(0, &a)) && (t == a || (succeeded(offer(1, &b)) && t == b)) ? kHrOk : kHrFalse;
                  },
                  [] { return 144000; }, 2) {
        video_.onReceive = [this](MediaSample* s) { return output_.isConnected() ? output_.deliver(s) : kHrOk; };
        video_.onEndOfStream = [this] { return output_.deliverEndOfStream(); };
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
    std::int32_t getPinCount() override { return 3; }
    PinBase* getPin(std::int32_t n) override {
        return n == 0 ? static_cast<PinBase*>(&video_) : n == 1 ? static_cast<PinBase*>(&audio_) : n == 2 ? &output_ : nullptr;
    }

private:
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

    std::recursive_mutex lock_;
    FuncInputPin video_, audio_;
    FuncOutputPin output_;
};

}  // namespace

BaseFilter* newDvMux() { return new DvMux; }

}  // namespace plat::ffmpeg_detail
