// Pins whose decisions are functions of their filter, so the system filters
// state only what differs: which types they take and offer, how big their
// buffers are, and what a received sample or stream mark does.
#pragma once

#include <functional>

#include "platform/media/base_filter.h"
#include "platform/media/media_seeking.h"

namespace plat::ffmpeg_detail {

class FuncOutputPin final : public OutputPinBase {
public:
    using Types = std::function<HResult(std::int32_t, MediaType*)>;
    using Check = std::function<HResult(const MediaType&)>;
    FuncOutputPin(FilterBase* filter, std::recursive_mutex& lock, std::u16string_view name, Types types, Check check,
                  std::function<std::int32_t()> bufferBytes, std::int32_t buffers = 2)
        : OutputPinBase(filter, lock, name), types_(std::move(types)), check_(std::move(check)),
          bufferBytes_(std::move(bufferBytes)), buffers_(buffers) {}
    HResult checkMediaType(const MediaType& type) override { return check_(type); }
    HResult getMediaType(std::int32_t position, MediaType* type) override { return types_(position, type); }
    HResult decideBufferSize(MemAllocator* allocator, AllocatorProperties*) override {
        AllocatorProperties want{buffers_, bufferBytes_(), 1, 0}, got{};
        if (want.bufferSize <= 0) want.bufferSize = 1;
        if (HResult hr = allocator->setProperties(want, &got); failed(hr)) return hr;
        return got.bufferSize < want.bufferSize ? kHrFail : kHrOk;
    }
    ~FuncOutputPin() override { releaseAndClear(seeking_); }
    // Seeks asked of this pin go upstream of seekVia (a transform's input).
    void passSeeksThrough(Pin* seekVia) { seekVia_ = seekVia; }
    HResult queryInterface(const Guid& iid, void** object) override {
        if (iid == MediaSeeking::kIid && seekVia_) {
            if (!object) return kHrPointer;
            std::lock_guard hold(pinLock());
            if (!seeking_) seeking_ = createSeekingPassThrough(seekVia_);
            seeking_->addRef();
            *object = seeking_;
            return kHrOk;
        }
        return OutputPinBase::queryInterface(iid, object);
    }
    std::function<void(Pin*)> onConnect;
    HResult completeConnect(Pin* pin) override {
        if (HResult hr = OutputPinBase::completeConnect(pin); failed(hr)) return hr;
        if (onConnect) onConnect(pin);
        return kHrOk;
    }
    // Pushes end of stream, flushes and segments to the connected pin.
    void flushDownstream() {
        if (Pin* p = connected()) {
            p->beginFlush();
            p->endFlush();
        }
    }
    void segmentDownstream(ReferenceTime start, ReferenceTime stop) {
        if (Pin* p = connected()) p->newSegment(start, stop, 1.0);
    }

private:
    Types types_;
    Check check_;
    std::function<std::int32_t()> bufferBytes_;
    std::int32_t buffers_;
    Pin* seekVia_ = nullptr;
    MediaSeeking* seeking_ = nullptr;  // counted
};

class FuncInputPin final : public InputPinBase {
public:
    FuncInputPin(FilterBase* filter, std::recursive_mutex& lock, std::u16string_view name,
                 std::function<HResult(const MediaType&)> check)
        : InputPinBase(filter, lock, name), check_(std::move(check)) {}
    HResult checkMediaType(const MediaType& type) override { return check_(type); }
    HResult completeConnect(Pin* pin) override {
        if (HResult hr = InputPinBase::completeConnect(pin); failed(hr)) return hr;
        return onConnect ? onConnect(pin) : kHrOk;
    }
    void breakConnect() override {
        if (onBreak) onBreak();
        InputPinBase::breakConnect();
    }
    HResult receive(MediaSample* sample) override {
        if (HResult hr = InputPinBase::receive(sample); hr != kHrOk) return hr;
        return onReceive ? onReceive(sample) : kHrOk;
    }
    HResult endOfStream() override { return onEndOfStream ? onEndOfStream() : kHrOk; }
    HResult beginFlush() override { return onBeginFlush ? onBeginFlush() : kHrOk; }
    HResult endFlush() override { return onEndFlush ? onEndFlush() : kHrOk; }
    HResult newSegment(ReferenceTime start, ReferenceTime stop, double rate) override {
        return onNewSegment ? onNewSegment(start, stop, rate) : kHrOk;
    }

    std::function<HResult(Pin*)> onConnect;
    std::function<void()> onBreak;
    std::function<HResult(MediaSample*)> onReceive;
    std::function<HResult()> onEndOfStream, onBeginFlush, onEndFlush;
    std::function<HResult(ReferenceTime, ReferenceTime, double)> onNewSegment;

private:
    std::function<HResult(const MediaType&)> check_;
};

// A filter that is one more interface itself answers it so, counted on the
// filter; other ids go to the filter's own answer.
template <class Interface, class Filter>
HResult answerAs(Filter* filter, const Guid& iid, void** object) {
    if (iid != Interface::kIid) return filter->FilterBase::queryInterface(iid, object);
    if (!object) return kHrPointer;
    *object = static_cast<Interface*>(filter);
    filter->FilterBase::addRef();
    return kHrOk;
}

// A renderer's seeking, which passes every seek upstream of its input; made
// under the filter's lock on first request and kept in seeking (counted).
inline HResult answerSeeking(std::recursive_mutex& lock, MediaSeeking*& seeking, Pin* input, void** object) {
    if (!object) return kHrPointer;
    std::lock_guard hold(lock);
    if (!seeking) seeking = createSeekingPassThrough(input);
    seeking->addRef();
    *object = seeking;
    return kHrOk;
}

// The filter of the pin connected to pin, counted, or null.
BaseFilter* peerFilter(Pin* pin);
// The file the upstream source reads, through pin's peer; empty when none.
std::string upstreamPath(Pin* inputPin);

// The disk path of a program path; other paths as they are.
std::string diskPathOf(const std::string& path);

// 100-ns periods of a frame rate, rounded: 30000/1001 gives 333667.
std::int64_t framePeriod(int num, int den);

}  // namespace plat::ffmpeg_detail
