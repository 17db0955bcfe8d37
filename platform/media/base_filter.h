// Base classes on which filters are written: a filter with its state and pins,
// pins that agree a media type and connect, output pins that settle an
// allocator with the pin they feed and deliver samples into it, input pins
// that receive them, and a memory allocator. A pin counts its references on
// its filter, which owns it; each filter has one lock, shared by its pins.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/media/filter_interfaces.h"

namespace plat {

// A committed allocator of fixed-size buffers; samples go back to it when
// their last reference goes.
HResult createMemAllocator(MemAllocator** allocator);

class PinBase;

class FilterBase : public ComObject<BaseFilter> {
public:
    HResult stop() override;
    HResult pause() override;
    HResult run(ReferenceTime start) override;
    HResult getState(std::uint32_t timeoutMs, FilterState* state) override;
    HResult enumPins(std::vector<Pin*>* pins) override;
    HResult findPin(std::u16string_view id, Pin** pin) override;
    HResult queryFilterInfo(FilterInfo* info) override;
    HResult joinFilterGraph(FilterGraph* graph, std::u16string_view name) override;
    HResult getClassId(Guid* clsid) override;

    virtual std::int32_t getPinCount() = 0;
    virtual PinBase* getPin(std::int32_t n) = 0;  // null past the last

    std::recursive_mutex& filterLock() { return lock_; }
    FilterState state() const { return state_.load(); }
    FilterGraph* graph() const { return graph_; }
    ReferenceTime startTime() const { return start_; }

protected:
    FilterBase(std::recursive_mutex& lock, const Guid& clsid) : lock_(lock), clsid_(clsid) {}
    ~FilterBase() override = default;

private:
    std::recursive_mutex& lock_;
    Guid clsid_;
    // Read by streaming threads while the graph changes it.
    std::atomic<FilterState> state_{kFilterStopped};
    FilterGraph* graph_ = nullptr;  // not counted: the graph holds the filter
    std::u16string name_;
    ReferenceTime start_ = 0;
};

class PinBase : public Pin {
public:
    HResult queryInterface(const Guid& iid, void** object) override;
    std::uint32_t addRef() override;
    std::uint32_t release() override;

    HResult connect(Pin* receivePin, const MediaType* type) override;
    HResult receiveConnection(Pin* connector, const MediaType& type) override;
    HResult disconnect() override;
    HResult connectedTo(Pin** pin) override;
    HResult connectionMediaType(MediaType* type) override;
    HResult queryPinInfo(PinInfo* info) override;
    HResult queryDirection(PinDirection* direction) override;
    HResult queryId(std::u16string* id) override;
    HResult queryAccept(const MediaType& type) override;
    HResult getMediaTypeAt(std::int32_t position, MediaType* type) override;
    HResult endOfStream() override { return kHrOk; }
    HResult beginFlush() override { return kHrOk; }
    HResult endFlush() override { return kHrOk; }
    HResult newSegment(ReferenceTime, ReferenceTime, double) override { return kHrOk; }

    // What a pin decides for itself.
    virtual HResult checkMediaType(const MediaType& type) = 0;  // kHrOk accepts
    virtual HResult getMediaType(std::int32_t position, MediaType* type);  // kHrNoMoreItems by default
    virtual HResult checkConnect(Pin* pin);
    virtual HResult completeConnect(Pin* pin);
    virtual void breakConnect() {}
    // The filter goes from stopped to paused, and back.
    virtual HResult active() { return kHrOk; }
    virtual HResult inactive() { return kHrOk; }

    bool isConnected() const { return connected_ != nullptr; }
    Pin* connected() const { return connected_; }
    const MediaType& mediaType() const { return type_; }
    FilterBase* filter() const { return filter_; }
    std::recursive_mutex& pinLock() { return lock_; }

    virtual ~PinBase();

protected:
    PinBase(FilterBase* filter, std::recursive_mutex& lock, std::u16string_view name, PinDirection direction)
        : filter_(filter), lock_(lock), name_(name), direction_(direction) {}

private:
    HResult agreeMediaType(Pin* receivePin, const MediaType* type);
    HResult attemptConnection(Pin* receivePin, const MediaType& type);
    HResult takeConnection(Pin* pin, const MediaType& type);
    HResult tryTypesOf(Pin* offering, Pin* receivePin, const MediaType* partial);
    void clearConnection();

    FilterBase* filter_;
    std::recursive_mutex& lock_;
    std::u16string name_;
    PinDirection direction_;
    Pin* connected_ = nullptr;  // counted
    MediaType type_;
};

class OutputPinBase : public PinBase {
public:
    HResult completeConnect(Pin* pin) override;
    void breakConnect() override;
    HResult active() override;
    HResult inactive() override;

    // The buffers this pin asks of the allocator its input offers or its own.
    virtual HResult decideBufferSize(MemAllocator* allocator, AllocatorProperties* request) = 0;

    HResult getDeliveryBuffer(MediaSample** sample, const ReferenceTime* start, const ReferenceTime* stop,
                              std::uint32_t flags);
    HResult deliver(MediaSample* sample);
    HResult deliverEndOfStream();
    MemAllocator* allocator() const { return allocator_; }
    // The input this pin delivers to, null while unconnected (not counted).
    MemInputPin* memInput() const { return input_; }

protected:
    OutputPinBase(FilterBase* filter, std::recursive_mutex& lock, std::u16string_view name)
        : PinBase(filter, lock, name, kPinOutput) {}
    // Settles the allocator with the input; a pass-through filter offers its
    // upstream allocator here instead. It keeps the one it settles through
    // setAllocator.
    virtual HResult decideAllocator(MemInputPin* input);
    void setAllocator(MemAllocator* allocator);

public:
    ~OutputPinBase() override;

private:
    MemInputPin* input_ = nullptr;     // counted
    MemAllocator* allocator_ = nullptr;  // counted
};

class InputPinBase : public PinBase, public MemInputPin {
public:
    HResult queryInterface(const Guid& iid, void** object) override;
    std::uint32_t addRef() override { return PinBase::addRef(); }
    std::uint32_t release() override { return PinBase::release(); }

    HResult getAllocator(MemAllocator** allocator) override;
    HResult notifyAllocator(MemAllocator* allocator, bool readOnly) override;
    HResult getAllocatorRequirements(AllocatorProperties* properties) override;
    // The base checks the filter is not stopped; derived pins process after it.
    HResult receive(MediaSample* sample) override;
    HResult inactive() override;
    void breakConnect() override;

protected:
    InputPinBase(FilterBase* filter, std::recursive_mutex& lock, std::u16string_view name)
        : PinBase(filter, lock, name, kPinInput) {}

public:
    ~InputPinBase() override;

protected:
    MemAllocator* allocator_ = nullptr;  // counted
    bool readOnly_ = false;
};

}  // namespace plat
