// The DV multiplexer of the real-time DV output: DV frames in, DV frames
// out, one for one. Frames whose audio comes on a pin of its own are not
// taken yet; the output graphs only ever feed it video.
#include <algorithm>
#include <cstring>

#include "platform/media/system_filters.h"
#include "platform/media/transform_filter.h"
#include "platform/media/video_types.h"

namespace plat {

namespace {

bool dvVideo(const MediaType& t) { return t.majorType == kMediaTypeVideo && t.subType == kMediaSubtypeDvsd; }

class DvMux final : public TransformFilterBase {
public:
    DvMux() : TransformFilterBase(kClsidDvMux) {}

    HResult checkInputType(const MediaType& t) override { return dvVideo(t) ? kHrOk : kHrFalse; }
    HResult checkTransform(const MediaType& in, const MediaType& out) override {
        return dvVideo(in) && dvVideo(out) ? kHrOk : kHrFalse;
    }
    HResult decideBufferSize(MemAllocator* a, AllocatorProperties*) override {
        // Room for a PAL frame, the larger of the two.
        AllocatorProperties want{2, 144000, 1, 0}, got{};
        if (HResult hr = a->setProperties(want, &got); failed(hr)) return hr;
        return got.bufferSize < want.bufferSize ? kHrFail : kHrOk;
    }
    HResult transform(MediaSample* in, MediaSample* out) override {
        std::uint8_t* src = nullptr;
        std::uint8_t* dst = nullptr;
        in->getPointer(&src);
        out->getPointer(&dst);
        const std::int32_t n = std::min(in->getActualDataLength(), out->getSize());
        if (!src || !dst || n <= 0) return kHrFalse;
        std::memcpy(dst, src, std::size_t(n));
        out->setActualDataLength(n);
        out->setSyncPoint(true);
        return kHrOk;
    }
};

}  // namespace

namespace ffmpeg_detail {
BaseFilter* newDvMux() { return new DvMux; }
}  // namespace ffmpeg_detail

}  // namespace plat
