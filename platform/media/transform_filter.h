// A filter with one input and one output pin that turns each received sample
// into one output sample and delivers it downstream within the same call.
// A filter written on it says which types it takes, which output goes with an
// input, how big its output buffers are, and how it transforms.
#pragma once

#include <memory>
#include <mutex>

#include "platform/media/base_filter.h"

namespace plat {

class TransformFilterBase : public FilterBase {
public:
    std::int32_t getPinCount() override { return 2; }
    PinBase* getPin(std::int32_t n) override;
    HResult stop() override;
    HResult pause() override;

    virtual HResult checkInputType(const MediaType& type) = 0;
    virtual HResult checkTransform(const MediaType& input, const MediaType& output) = 0;
    virtual HResult decideBufferSize(MemAllocator* allocator, AllocatorProperties* request) = 0;
    // The output types offered; by default the input's own type.
    virtual HResult getMediaType(std::int32_t position, MediaType* type);
    // Fills out (data and length) from in; kHrFalse drops the sample.
    virtual HResult transform(MediaSample* in, MediaSample* out) = 0;
    // Hooks: a pin connected (after the type is agreed) or broke; streaming starts and stops.
    virtual HResult completeConnect(PinDirection, Pin*) { return kHrOk; }
    virtual void breakConnect(PinDirection) {}
    virtual HResult startStreaming() { return kHrOk; }
    virtual HResult stopStreaming() { return kHrOk; }

    PinBase* inputPin();
    OutputPinBase* outputPin();

    // The receiving path: one output sample for each input sample.
    HResult receive(MediaSample* sample);

protected:
    explicit TransformFilterBase(const Guid& clsid);
    ~TransformFilterBase() override;

private:
    std::recursive_mutex lock_;
    std::unique_ptr<PinBase> input_;
    std::unique_ptr<OutputPinBase> output_;
};

}  // namespace plat
