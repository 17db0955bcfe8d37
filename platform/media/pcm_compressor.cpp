// The audio compressor named "PCM": it takes PCM and hands the same PCM on,
// so a chain that names a compressor for its audio can name this one and
// keep the samples as they were recorded.
#include <cstring>

#include "platform/media/devices.h"
#include "platform/media/transform_filter.h"

namespace plat {
namespace {

bool isPcm(const MediaType& t) {
    const WaveFormatEx* f = t.waveFormat();
    return t.majorType == kMediaTypeAudio && t.subType == kMediaSubtypePcm && f && f->wFormatTag == kWaveFormatPcm;
}

class PcmPassThrough final : public TransformFilterBase {
public:
    PcmPassThrough() : TransformFilterBase(kGuidNull) {}
    HResult checkInputType(const MediaType& t) override { return isPcm(t) ? kHrOk : kHrFalse; }
    HResult checkTransform(const MediaType& in, const MediaType& out) override {
        return isPcm(in) && in == out ? kHrOk : kHrFalse;
    }
    HResult decideBufferSize(MemAllocator* a, AllocatorProperties*) override {
        // Room for the largest buffer a capture or reader hands over.
        AllocatorProperties want{4, 131072, 1, 0}, got{};
        if (HResult hr = a->setProperties(want, &got); failed(hr)) return hr;
        return got.bufferSize < want.bufferSize ? kHrFail : kHrOk;
    }
    HResult transform(MediaSample* in, MediaSample* out) override {
        std::uint8_t *from = nullptr, *to = nullptr;
        in->getPointer(&from);
        out->getPointer(&to);
        const std::int32_t n = in->getActualDataLength();
        if (!from || !to || n > out->getSize()) return kHrFalse;
        std::memcpy(to, from, std::size_t(n));
        out->setActualDataLength(n);
        return kHrOk;
    }
};

}  // namespace

BaseFilter* newPcmPassThrough() { return new PcmPassThrough; }

}  // namespace plat
