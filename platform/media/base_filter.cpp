// The base filter, pins and memory allocator.
#include "platform/media/base_filter.h"

#include <condition_variable>
#include <memory>

namespace plat {
namespace {

// Moves media samples from an output pin to an input pin and keeps filters, pins and buffers in
// step. A connection starts at connect on one pin, which settles a media type, takes hold of the
// other pin and has it do the same through receiveConnection; the output side agrees on an
// allocator as it completes. Pausing a stopped filter activates its connected pins, which commits
// that allocator; stopping decommits it. Pins share their filter's reference count, while a sample
// returns to its allocator when its own count reaches zero.
class AllocatorObject;

// A buffer of its allocator; it goes back there when its last reference goes.
class SampleObject final : public MediaSample {
public:
    SampleObject(AllocatorObject* owner, std::int32_t size) : owner_(owner), bytes_(std::size_t(size)) {}
    HResult queryInterface(const Guid& iid, void** object) override {
        if (!object) return kHrPointer;
        *object = nullptr;
        if (iid != Unknown::kIid && iid != MediaSample::kIid) return kHrNoInterface;
        *object = static_cast<MediaSample*>(this);
        addRef();
        return kHrOk;
    }
    std::uint32_t addRef() override { return refs_.fetch_add(1) + 1; }
    std::uint32_t release() override;
    HResult getPointer(std::uint8_t** data) override {
        if (!data) return kHrPointer;
        *data = bytes_.data();
        return kHrOk;
    }
    std::int32_t getSize() override { return std::int32_t(bytes_.size()); }
    HResult getTime(ReferenceTime* start, ReferenceTime* stop) override {
        if (!hasTime_) return kHrFail;
        if (start) *start = start_;
        if (stop) *stop = stop_;
        return kHrOk;
    }
    HResult setTime(const ReferenceTime* start, const ReferenceTime* stop) override {
        // A null start removes the time stamp; a null stop makes the stop equal the start.
        hasTime_ = start != nullptr;
        start_ = start ? *start : 0;
        stop_ = stop ? *stop : start_;
        return kHrOk;
    }
    std::int32_t getActualDataLength() override { return actual_; }
    HResult setActualDataLength(std::int32_t length) override {
        if (length < 0 || std::size_t(length) > bytes_.size()) return kHrInvalidArg;
        actual_ = length;
        return kHrOk;
    }
    bool isDiscontinuity() override { return discontinuity_; }
    void setDiscontinuity(bool on) override { discontinuity_ = on; }
    HResult getMediaTime(std::int64_t* start, std::int64_t* stop) override {
        if (!hasMediaTime_) return kHrFail;
        if (start) *start = mediaStart_;
        if (stop) *stop = mediaStop_;
        return kHrOk;
    }
    HResult setMediaTime(const std::int64_t* start, const std::int64_t* stop) override {
        hasMediaTime_ = start != nullptr;
        mediaStart_ = start ? *start : 0;
        mediaStop_ = stop ? *stop : mediaStart_;
        return kHrOk;
    }
    bool isPreroll() override { return preroll_; }
    void setPreroll(bool on) override { preroll_ = on; }
    bool isSyncPoint() override { return syncPoint_; }
    void setSyncPoint(bool on) override { syncPoint_ = on; }
    HResult getMediaType(MediaType* type) override {
        if (!type) return kHrPointer;
        *type = hasType_ ? type_ : MediaType{};
        return hasType_ ? kHrOk : kHrFalse;
    }
    HResult setMediaType(const MediaType* type) override {
        hasType_ = type != nullptr;
        type_ = type ? *type : MediaType{};
        return kHrOk;
    }

    // Run on each handout, so no flag, time or type of the last use shows. The bytes themselves
    // stay, and with a length of 0 the writer has to set the actual length.
    void reset() {
        hasTime_ = discontinuity_ = hasMediaTime_ = preroll_ = syncPoint_ = hasType_ = false;
        start_ = stop_ = mediaStart_ = mediaStop_ = 0;
        actual_ = 0;
        type_ = MediaType{};
    }
    void take() { refs_.store(1); }

private:
    AllocatorObject* owner_;
    std::vector<std::uint8_t> bytes_;
    // Zero while the buffer lies free in its allocator; getBuffer sets it to one.
    std::atomic<std::uint32_t> refs_{0};
    bool hasTime_ = false, discontinuity_ = false, hasMediaTime_ = false, preroll_ = false, syncPoint_ = false;
    bool hasType_ = false;
    ReferenceTime start_ = 0, stop_ = 0;
    std::int64_t mediaStart_ = 0, mediaStop_ = 0;
    MediaType type_;
    std::int32_t actual_ = 0;
};

class AllocatorObject final : public ComObject<MemAllocator> {
public:
    HResult setProperties(const AllocatorProperties& request, AllocatorProperties* actual) override {
        std::lock_guard hold(lock_);
        // Fewer free buffers than samples means some are still out, and replacing them would pull
        // the memory from under their users, so properties change only when decommitted with every
        // buffer back.
        if (committed_ || free_.size() != samples_.size()) return kHrWrongState;
        if (request.buffers <= 0 || request.bufferSize <= 0 || request.align <= 0 || request.prefix < 0)
            return kHrInvalidArg;
        // The same count and size keep the buffers; otherwise they go and the next commit makes
        // new ones, for example 4 of 1000 bytes after 2 of 500.
        if (request.buffers != props_.buffers || request.bufferSize != props_.bufferSize) {
            free_.clear();
            samples_.clear();
        }
        props_ = request;
        if (actual) *actual = props_;
        return kHrOk;
    }
    HResult getProperties(AllocatorProperties* properties) override {
        if (!properties) return kHrPointer;
        std::lock_guard hold(lock_);
        *properties = props_;
        return kHrOk;
    }
    HResult commit() override {
        std::lock_guard hold(lock_);
        if (props_.buffers <= 0) return kHrInvalidArg;
        // Buffers survive a decommit and are used again; a second commit in a row changes nothing.
        if (samples_.empty()) {
            for (std::int32_t i = 0; i < props_.buffers; ++i) {
                samples_.push_back(std::make_unique<SampleObject>(this, props_.bufferSize));
                free_.push_back(samples_.back().get());
            }
        }
        committed_ = true;
        return kHrOk;
    }
    HResult decommit() override {
        std::lock_guard hold(lock_);
        committed_ = false;
        // Every thread waiting in getBuffer has to wake and leave with kHrNotCommitted; samples
        // already out remain valid.
        wake_.notify_all();
        return kHrOk;
    }
    HResult getBuffer(MediaSample** sample, const ReferenceTime*, const ReferenceTime*, std::uint32_t) override {
        if (!sample) return kHrPointer;
        *sample = nullptr;
        std::unique_lock hold(lock_);
        // Blocks while all buffers are out; the times and flags play no part. The state is tested
        // again after the wait, since a decommit ends it too.
        wake_.wait(hold, [&] { return !committed_ || !free_.empty(); });
        if (!committed_) return kHrNotCommitted;
        SampleObject* s = free_.back();
        free_.pop_back();
        s->reset();
        s->take();
        addRef();  // an outstanding sample keeps its allocator
        *sample = s;
        return kHrOk;
    }
    void giveBack(SampleObject* s) {
        {
            std::lock_guard hold(lock_);
            free_.push_back(s);
            wake_.notify_one();
        }
        // Drops the reference getBuffer took. It stays outside the locked scope because it may
        // delete this allocator, mutex and samples included.
        release();
    }

private:
    std::mutex lock_;
    std::condition_variable wake_;
    AllocatorProperties props_{};
    bool committed_ = false;
    std::vector<std::unique_ptr<SampleObject>> samples_;
    std::vector<SampleObject*> free_;
};

std::uint32_t SampleObject::release() {
    // The count is kept in a local because giveBack may delete the allocator and with it this
    // sample.
    const std::uint32_t left = refs_.fetch_sub(1) - 1;
    if (left == 0) owner_->giveBack(this);
    return left;
}

// A type that leaves fields open (null ids) matches any value there.
bool matchesPartial(const MediaType& type, const MediaType* partial) {
    if (!partial) return true;
    if (partial->majorType != kGuidNull && partial->majorType != type.majorType) return false;
    if (partial->subType != kGuidNull && partial->subType != type.subType) return false;
    // The format block is compared only when the partial type names a format type.
    if (partial->formatType != kGuidNull &&
        (partial->formatType != type.formatType || partial->format != type.format))
        return false;
    return true;
}

bool fullySpecified(const MediaType* type) {
    return type && type->majorType != kGuidNull && type->subType != kGuidNull && type->formatType != kGuidNull;
}

}  // namespace

HResult createMemAllocator(MemAllocator** allocator) {
    if (!allocator) return kHrPointer;
    *allocator = new AllocatorObject;
    return kHrOk;
}

// --- filter ---

HResult FilterBase::stop() {
    std::lock_guard hold(lock_);
    // Deactivating an output pin decommits its allocator, which frees a streaming thread blocked
    // in getBuffer. A filter already stopped leaves its pins alone.
    if (state_ != kFilterStopped)
        for (std::int32_t i = 0; i < getPinCount(); ++i)
            if (PinBase* p = getPin(i); p && p->isConnected()) p->inactive();
    state_ = kFilterStopped;
    return kHrOk;
}

HResult FilterBase::pause() {
    std::lock_guard hold(lock_);
    // Pins are activated only on the way out of the stopped state; coming back from running they
    // are active already. The state changes last, so a pin that fails to activate leaves it at
    // stopped.
    if (state_ == kFilterStopped) {
        for (std::int32_t i = 0; i < getPinCount(); ++i) {
            PinBase* p = getPin(i);
            if (!p || !p->isConnected()) continue;
            if (HResult hr = p->active(); failed(hr)) return hr;
        }
    }
    state_ = kFilterPaused;
    return kHrOk;
}

HResult FilterBase::run(ReferenceTime start) {
    std::lock_guard hold(lock_);
    // pause locks again while this call holds the lock, so lock_ has to be recursive. Going
    // through pause makes sure the pins are active before the filter runs.
    if (state_ == kFilterStopped)
        if (HResult hr = pause(); failed(hr)) return hr;
    start_ = start;
    state_ = kFilterRunning;
    return kHrOk;
}

HResult FilterBase::getState(std::uint32_t, FilterState* state) {
    if (!state) return kHrPointer;
    *state = state_;
    return kHrOk;
}

HResult FilterBase::enumPins(std::vector<Pin*>* pins) {
    if (!pins) return kHrPointer;
    pins->clear();
    std::lock_guard hold(lock_);
    for (std::int32_t i = 0; i < getPinCount(); ++i) {
        if (PinBase* p = getPin(i)) {
            // Each pin is handed out with a reference the caller must release.
            p->addRef();
            pins->push_back(p);
        }
    }
    return kHrOk;
}

HResult FilterBase::findPin(std::u16string_view id, Pin** pin) {
    if (!pin) return kHrPointer;
    *pin = nullptr;
    std::lock_guard hold(lock_);
    for (std::int32_t i = 0; i < getPinCount(); ++i) {
        PinBase* p = getPin(i);
        std::u16string name;
        if (p && succeeded(p->queryId(&name)) && name == id) {
            p->addRef();
            *pin = p;
            return kHrOk;
        }
    }
    return kHrFail;
}

HResult FilterBase::queryFilterInfo(FilterInfo* info) {
    if (!info) return kHrPointer;
    info->name = name_;
    info->graph = graph_;
    // The caller must release the graph when it is not null.
    if (graph_) graph_->addRef();
    return kHrOk;
}

HResult FilterBase::joinFilterGraph(FilterGraph* graph, std::u16string_view name) {
    std::lock_guard hold(lock_);
    // Stored without a reference, so a graph must call this with null before it goes away; that
    // also clears the name.
    graph_ = graph;
    name_ = graph ? std::u16string(name) : std::u16string();
    return kHrOk;
}

HResult FilterBase::getClassId(Guid* clsid) {
    if (!clsid) return kHrPointer;
    *clsid = clsid_;
    return kHrOk;
}

// --- pins ---

PinBase::~PinBase() { releaseAndClear(connected_); }

HResult PinBase::queryInterface(const Guid& iid, void** object) {
    if (!object) return kHrPointer;
    *object = nullptr;
    if (iid != Unknown::kIid && iid != Pin::kIid) return kHrNoInterface;
    *object = static_cast<Pin*>(this);
    addRef();
    return kHrOk;
}

// A reference to a pin is a reference to its filter, so holding a pin keeps the whole filter
// alive, and two connected filters keep each other alive until both ends disconnect.
std::uint32_t PinBase::addRef() { return filter_->addRef(); }
std::uint32_t PinBase::release() { return filter_->release(); }

// The lock is held through the whole negotiation, which comes back to this pin through
// getMediaTypeAt; lock_ must therefore be recursive.
HResult PinBase::connect(Pin* receivePin, const MediaType* type) {
    if (!receivePin) return kHrPointer;
    std::lock_guard hold(lock_);
    if (connected_) return kHrAlreadyConnected;
    if (filter_->state() != kFilterStopped) return kHrNotStopped;
    return agreeMediaType(receivePin, type);
}

// A complete type gets one attempt and no alternatives. A partial or null one starts the search,
// in which it only filters the types offered.
HResult PinBase::agreeMediaType(Pin* receivePin, const MediaType* type) {
    if (fullySpecified(type)) return attemptConnection(receivePin, *type);
    // The receiving pin's preferences first, then ours.
    if (succeeded(tryTypesOf(receivePin, receivePin, type))) return kHrOk;
    if (succeeded(tryTypesOf(this, receivePin, type))) return kHrOk;
    return kHrNoAcceptableTypes;
}

HResult PinBase::tryTypesOf(Pin* offering, Pin* receivePin, const MediaType* partial) {
    for (std::int32_t i = 0;; ++i) {
        MediaType t;
        const HResult hr = offering->getMediaTypeAt(i, &t);
        // The loop has no bound of its own: the offering pin ends it by returning anything but
        // kHrOk, so a derived getMediaType has to end its list.
        if (hr != kHrOk) return kHrFail;
        if (matchesPartial(t, partial) && succeeded(attemptConnection(receivePin, t))) return kHrOk;
    }
}

// Both ends of a connection check the other pin and the type, then hold them.
HResult PinBase::takeConnection(Pin* pin, const MediaType& type) {
    if (HResult hr = checkConnect(pin); failed(hr)) {
        // breakConnect lets a derived pin drop what checkConnect picked up, even though connected_
        // is not set yet.
        breakConnect();
        return hr;
    }
    if (checkMediaType(type) != kHrOk) {
        breakConnect();
        return kHrTypeNotAccepted;
    }
    connected_ = pin;
    connected_->addRef();
    type_ = type;
    return kHrOk;
}

HResult PinBase::attemptConnection(Pin* receivePin, const MediaType& type) {
    // Our side is held before the other pin is asked. Each failure after that undoes it, so
    // tryTypesOf can offer the next type from a free pin.
    if (HResult hr = takeConnection(receivePin, type); failed(hr)) return hr;
    HResult hr = receivePin->receiveConnection(this, type);
    if (succeeded(hr)) {
        hr = completeConnect(receivePin);
        if (succeeded(hr)) return kHrOk;
        // The other end has already accepted and has to be told separately, as disconnect clears
        // one side only.
        receivePin->disconnect();
    }
    clearConnection();
    return failed(hr) ? hr : kHrFail;
}

HResult PinBase::receiveConnection(Pin* connector, const MediaType& type) {
    if (!connector) return kHrPointer;
    std::lock_guard hold(lock_);
    if (connected_) return kHrAlreadyConnected;
    if (filter_->state() != kFilterStopped) return kHrNotStopped;
    if (HResult hr = takeConnection(connector, type); failed(hr)) return hr;
    const HResult hr = completeConnect(connector);
    if (failed(hr)) clearConnection();
    return hr;
}

void PinBase::clearConnection() {
    // Runs before the reference goes, so a derived breakConnect can still use the connected pin.
    breakConnect();
    releaseAndClear(connected_);
    type_ = MediaType{};
}

HResult PinBase::disconnect() {
    std::lock_guard hold(lock_);
    if (!connected_) return kHrFalse;
    if (filter_->state() != kFilterStopped) return kHrNotStopped;
    clearConnection();
    return kHrOk;
}

HResult PinBase::connectedTo(Pin** pin) {
    if (!pin) return kHrPointer;
    std::lock_guard hold(lock_);
    *pin = connected_;
    if (!connected_) return kHrNotConnected;
    connected_->addRef();
    return kHrOk;
}

HResult PinBase::connectionMediaType(MediaType* type) {
    if (!type) return kHrPointer;
    std::lock_guard hold(lock_);
    if (!connected_) {
        *type = MediaType{};
        return kHrNotConnected;
    }
    *type = type_;
    return kHrOk;
}

HResult PinBase::queryPinInfo(PinInfo* info) {
    if (!info) return kHrPointer;
    info->filter = filter_;
    filter_->addRef();
    info->direction = direction_;
    info->name = name_;
    return kHrOk;
}

HResult PinBase::queryDirection(PinDirection* direction) {
    if (!direction) return kHrPointer;
    *direction = direction_;
    return kHrOk;
}

HResult PinBase::queryId(std::u16string* id) {
    if (!id) return kHrPointer;
    *id = name_;
    return kHrOk;
}

HResult PinBase::queryAccept(const MediaType& type) {
    std::lock_guard hold(lock_);
    return checkMediaType(type) == kHrOk ? kHrOk : kHrFalse;
}

HResult PinBase::getMediaTypeAt(std::int32_t position, MediaType* type) {
    if (!type) return kHrPointer;
    if (position < 0) return kHrInvalidArg;
    std::lock_guard hold(lock_);
    return getMediaType(position, type);
}

// Offers no types, so a derived pin without its own list leaves the choice to the other end.
HResult PinBase::getMediaType(std::int32_t, MediaType*) { return kHrNoMoreItems; }

HResult PinBase::checkConnect(Pin* pin) {
    PinDirection theirs = kPinInput;
    if (failed(pin->queryDirection(&theirs))) return kHrFail;
    // An output must meet an input: two outputs or two inputs give kHrInvalidArg.
    return theirs == direction_ ? kHrInvalidArg : kHrOk;
}

HResult PinBase::completeConnect(Pin*) { return kHrOk; }

// --- output pins ---

OutputPinBase::~OutputPinBase() {
    releaseAndClear(allocator_);
    releaseAndClear(input_);
}

HResult OutputPinBase::completeConnect(Pin* pin) {
    void* p = nullptr;
    // The query's reference is kept in input_ until breakConnect. A pin without MemInputPin cannot
    // take samples, so the connection is undone.
    if (failed(pin->queryInterface(MemInputPin::kIid, &p))) return kHrNoInterface;
    input_ = static_cast<MemInputPin*>(p);
    const HResult hr = decideAllocator(input_);
    if (failed(hr)) releaseAndClear(input_);
    return hr;
}

HResult OutputPinBase::decideAllocator(MemInputPin* input) {
    AllocatorProperties request{};
    // The result is ignored: an input pin that keeps the default getAllocatorRequirements leaves
    // the request zeroed, and decideBufferSize has to work from that.
    input->getAllocatorRequirements(&request);
    MemAllocator* a = nullptr;
    // The input's allocator is tried first; if it cannot be sized or the input refuses it, one of
    // our own is created. The local reference passes to allocator_ on success and is released on
    // failure.
    if (succeeded(input->getAllocator(&a)) && a) {
        if (succeeded(decideBufferSize(a, &request)) && succeeded(input->notifyAllocator(a, false))) {
            allocator_ = a;
            return kHrOk;
        }
        a->release();
        a = nullptr;
    }
    if (HResult hr = createMemAllocator(&a); failed(hr)) return hr;
    HResult hr = decideBufferSize(a, &request);
    if (succeeded(hr)) hr = input->notifyAllocator(a, false);
    if (failed(hr)) {
        a->release();
        return hr;
    }
    allocator_ = a;
    return kHrOk;
}

void OutputPinBase::setAllocator(MemAllocator* allocator) {
    // Taken before the old one is released, so passing the allocator already held does not destroy
    // it.
    if (allocator) allocator->addRef();
    releaseAndClear(allocator_);
    allocator_ = allocator;
}

void OutputPinBase::breakConnect() {
    // Also reached when a connection fails early, hence the null test. Decommitting first releases
    // threads still waiting for a buffer.
    if (allocator_) allocator_->decommit();
    releaseAndClear(allocator_);
    releaseAndClear(input_);
}

HResult OutputPinBase::active() { return allocator_ ? allocator_->commit() : kHrNoAllocator; }

HResult OutputPinBase::inactive() { return allocator_ ? allocator_->decommit() : kHrNoAllocator; }

HResult OutputPinBase::getDeliveryBuffer(MediaSample** sample, const ReferenceTime* start,
                                         const ReferenceTime* stop, std::uint32_t flags) {
    if (!sample) return kHrPointer;
    *sample = nullptr;
    if (!allocator_) return kHrNoAllocator;
    // The caller owns the sample's reference and must release it after deliver, which takes none
    // itself.
    return allocator_->getBuffer(sample, start, stop, flags);
}

HResult OutputPinBase::deliver(MediaSample* sample) { return input_ ? input_->receive(sample) : kHrNotConnected; }

HResult OutputPinBase::deliverEndOfStream() { return connected() ? connected()->endOfStream() : kHrNotConnected; }

// --- input pins ---

InputPinBase::~InputPinBase() { releaseAndClear(allocator_); }

HResult InputPinBase::queryInterface(const Guid& iid, void** object) {
    if (!object) return kHrPointer;
    if (iid == MemInputPin::kIid) {
        *object = static_cast<MemInputPin*>(this);
        addRef();
        return kHrOk;
    }
    return PinBase::queryInterface(iid, object);
}

HResult InputPinBase::getAllocator(MemAllocator** allocator) {
    if (!allocator) return kHrPointer;
    std::lock_guard hold(pinLock());
    // Made on the first request and kept, so later calls return the same one until notifyAllocator
    // replaces it or breakConnect drops it.
    if (!allocator_)
        if (HResult hr = createMemAllocator(&allocator_); failed(hr)) return hr;
    allocator_->addRef();
    *allocator = allocator_;
    return kHrOk;
}

HResult InputPinBase::notifyAllocator(MemAllocator* allocator, bool readOnly) {
    if (!allocator) return kHrPointer;
    std::lock_guard hold(pinLock());
    // As in setAllocator, the new reference comes first: the output may hand back the very
    // allocator getAllocator gave it.
    allocator->addRef();
    releaseAndClear(allocator_);
    allocator_ = allocator;
    readOnly_ = readOnly;
    return kHrOk;
}

HResult InputPinBase::getAllocatorRequirements(AllocatorProperties*) { return kHrNotImplemented; }

HResult InputPinBase::receive(MediaSample* sample) {
    if (!sample) return kHrPointer;
    return filter()->state() == kFilterStopped ? kHrWrongState : kHrOk;
}

// Unlike for an output pin, a missing allocator is no error here.
HResult InputPinBase::inactive() { return allocator_ ? allocator_->decommit() : kHrOk; }

void InputPinBase::breakConnect() { releaseAndClear(allocator_); }

}  // namespace plat
