// The transform filter's two pins and its receiving path.
#include "platform/media/transform_filter.h"

namespace plat {
namespace {

// Joins an input and an output pin into a filter whose derived class supplies the type checks,
// buffer sizes and transform. The pins forward negotiation and connection events to the filter
// that owns them. A sample enters at the input pin's receive, passes the base pin's check and
// reaches the filter's receive, which fetches an output buffer, transforms into it and delivers it
// before returning. Pause and stop call the streaming hooks around this.
class TransformInputPin final : public InputPinBase {
public:
    TransformInputPin(TransformFilterBase* f, std::recursive_mutex& lock) : InputPinBase(f, lock, u"Input"), owner_(f) {}
    HResult checkMediaType(const MediaType& type) override { return owner_->checkInputType(type); }
    HResult completeConnect(Pin* pin) override { return owner_->completeConnect(kPinInput, pin); }
    void breakConnect() override {
        owner_->breakConnect(kPinInput);
        InputPinBase::breakConnect();
    }
    HResult receive(MediaSample* sample) override {
        // Anything but kHrOk ends here, success codes such as kHrFalse included, so the filter
        // does not see that sample.
        if (HResult hr = InputPinBase::receive(sample); hr != kHrOk) return hr;
        return owner_->receive(sample);
    }

private:
    // Not counted: the filter holds this pin in a unique_ptr.
    TransformFilterBase* owner_;
};

class TransformOutputPin final : public OutputPinBase {
public:
    TransformOutputPin(TransformFilterBase* f, std::recursive_mutex& lock) : OutputPinBase(f, lock, u"Output"), owner_(f) {}
    HResult checkMediaType(const MediaType& type) override {
        PinBase* in = owner_->inputPin();
        // An output type is judged against the input's agreed type, so the input has to be
        // connected first.
        if (!in->isConnected()) return kHrFalse;
        return owner_->checkTransform(in->mediaType(), type);
    }
    HResult getMediaType(std::int32_t position, MediaType* type) override {
        if (!owner_->inputPin()->isConnected()) return kHrUnexpected;
        return owner_->getMediaType(position, type);
    }
    HResult decideBufferSize(MemAllocator* allocator, AllocatorProperties* request) override {
        return owner_->decideBufferSize(allocator, request);
    }
    HResult completeConnect(Pin* pin) override {
        // The filter's hook runs only once the base class has completed the connection.
        if (HResult hr = OutputPinBase::completeConnect(pin); failed(hr)) return hr;
        return owner_->completeConnect(kPinOutput, pin);
    }
    void breakConnect() override {
        owner_->breakConnect(kPinOutput);
        OutputPinBase::breakConnect();
    }

private:
    TransformFilterBase* owner_;
};

}  // namespace

// The base is built before the members, so FilterBase's constructor gets a reference to a mutex
// not yet constructed and must not lock it. lock_ is declared ahead of the pins, so it exists
// before them and outlives them.
TransformFilterBase::TransformFilterBase(const Guid& clsid)
    : FilterBase(lock_, clsid),
      input_(std::make_unique<TransformInputPin>(this, lock_)),
      output_(std::make_unique<TransformOutputPin>(this, lock_)) {}

TransformFilterBase::~TransformFilterBase() = default;

PinBase* TransformFilterBase::getPin(std::int32_t n) {
    return n == 0 ? input_.get() : n == 1 ? static_cast<PinBase*>(output_.get()) : nullptr;
}

PinBase* TransformFilterBase::inputPin() { return input_.get(); }
OutputPinBase* TransformFilterBase::outputPin() { return output_.get(); }

HResult TransformFilterBase::getMediaType(std::int32_t position, MediaType* type) {
    if (position > 0) return kHrNoMoreItems;
    *type = input_->mediaType();
    return kHrOk;
}

HResult TransformFilterBase::pause() {
    std::lock_guard hold(lock_);
    // Only the step out of stopped starts streaming; pausing a running filter does not. A failed
    // start returns before the base class changes state.
    if (state() == kFilterStopped && input_->isConnected())
        if (HResult hr = startStreaming(); failed(hr)) return hr;
    return FilterBase::pause();
}

HResult TransformFilterBase::stop() {
    std::lock_guard hold(lock_);
    // Worked out before the base class stops, since state() is expected to read stopped
    // afterwards.
    const bool streaming = state() != kFilterStopped && input_->isConnected();
    const HResult hr = FilterBase::stop();
    if (streaming) stopStreaming();
    return hr;
}

HResult TransformFilterBase::receive(MediaSample* sample) {
    if (!output_->isConnected()) return kHrOk;  // nowhere to go: dropped
    MediaSample* out = nullptr;
    if (HResult hr = output_->getDeliveryBuffer(&out, nullptr, nullptr, 0); failed(hr)) return hr;
    ReferenceTime start = 0, end = 0;
    if (succeeded(sample->getTime(&start, &end))) out->setTime(&start, &end);
    out->setDiscontinuity(sample->isDiscontinuity());
    HResult hr = transform(sample, out);
    // Only kHrOk sends the buffer on. kHrFalse means the sample was dropped on purpose, so
    // upstream is told kHrOk; failures pass through unchanged.
    if (hr == kHrOk) hr = output_->deliver(out);
    else if (hr == kHrFalse) hr = kHrOk;
    // Reached on delivery, drop and failure alike, so the buffer's reference is given back each
    // time.
    out->release();
    return hr;
}

}  // namespace plat
