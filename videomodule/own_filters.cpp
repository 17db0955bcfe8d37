// The module's own filters on the platform's filter base classes. The three
// pass-through filters (grabber, counter, tee) share one shape: an input
// that keeps the upstream allocator and outputs that offer it downstream, so
// a sample object travels on unchanged and the only copies are into rings.
#include "videomodule/own_filters.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/media/graph_builder.h"
#include "platform/media/media_seeking.h"
#include "platform/ui/send_post.h"
#include "videomodule/frame_rings.h"
#include "videomodule/video_module.h"

namespace ocellar {

using plat::HResult;
using plat::kHrOk;
using plat::MediaSample;
using plat::MediaType;
using plat::Pin;

namespace {

// Each filter class here passes this same id to its base, so the setters further down tell filters
// apart by their C++ type and kind, not by class id.
const plat::Guid kNullClsid{};

// Called on the streaming path by the counter and the WAV multiplexer. Both counts travel in the
// message itself, so the receiving thread sees the values as they were at posting, even if more
// samples have passed since.
void PostFrameCount() {
    plat::postThreadMessage(frameCommandThread.id, kThreadShowFrameNumber, plat::WParam(counterFrame.load()),
                            plat::LParam(counterLastFrame.load()));
}

// The graph's reconnect of pin with type; the plain reconnect when the graph
// offers no typed one.
void ReconnectWith(plat::FilterBase* filter, Pin* pin, const MediaType& type) {
    plat::FilterGraph* graph = filter->graph();
    // A filter that is not in a graph has nobody to ask, so the link keeps the type it has.
    if (!graph) return;
    void* p = nullptr;
    if (plat::failed(graph->queryInterface(plat::GraphBuilder::kIid, &p))) return;
    auto* builder = static_cast<plat::GraphBuilder*>(p);
    builder->reconnectEx(pin, &type);
    // queryInterface handed out a counted reference, which has to be given back once the reconnect
    // has been asked for.
    builder->release();
}

// Gives null for a null pointer or a filter of another class. The public functions at the end rely
// on that: the setters then do nothing, and the delivery functions return kHrInvalidArg.
template <class T>
T* FilterAs(plat::BaseFilter* filter) {
    return dynamic_cast<T*>(filter);
}

// --- pass-through filters ---

enum class PassKind { Grabber, Counter, Tee };

class PassInput;
class PassOutput;

// One class serves three kinds. PassInput takes a sample from upstream and hands it to
// receiveSample, which grabs, counts or splits according to the kind and delivers the same sample
// object through the outputs. Types and the allocator are negotiated so that both sides agree on
// them; otherwise a sample could not pass on without conversion.
class PassFilter final : public plat::FilterBase {
public:
    PassFilter(PassKind kind, const char16_t* inName, const char16_t* outName, const char16_t* altName);
    ~PassFilter() override;

    // The count follows the kind, while the constructor makes the second output only when it gets
    // an altName. The two must agree, so a tee has to be created with an altName and the other
    // kinds without one.
    std::int32_t getPinCount() override { return kind_ == PassKind::Tee ? 3 : 2; }
    plat::PinBase* getPin(std::int32_t n) override;

    PassKind kind() const { return kind_; }
    PassInput* input() { return input_.get(); }
    PassOutput* output(int i) { return outputs_[std::size_t(i)].get(); }
    int outputCount() const { return int(outputs_.size()); }

    // The new allocator is counted before the old one is released, so being given the one already
    // held cannot drop its last reference. Null just lets go of the held one.
    void keepAllocator(plat::MemAllocator* a) {
        if (a) a->addRef();
        plat::releaseAndClear(allocator_);
        allocator_ = a;
    }
    plat::MemAllocator* upstreamAllocator() const { return allocator_; }
    HResult receiveSample(MediaSample* sample);

    // Only the grabber's branch of receiveSample reads this; it picks the ring that the copy goes
    // to.
    std::int32_t ringMode = kRingModeDv;
    // The start of the segment the tee passes; pictures before it (decoded
    // on from a key frame to reach the range) feed only its first output.
    std::atomic<plat::ReferenceTime> segmentStart{0};

private:
    // The pins are given references to this lock. It is declared before them so that it is
    // destroyed after them.
    std::recursive_mutex lock_;
    PassKind kind_;
    std::unique_ptr<PassInput> input_;
    std::vector<std::unique_ptr<PassOutput>> outputs_;
    plat::MemAllocator* allocator_ = nullptr;  // counted: the upstream's
};

class PassOutput final : public plat::OutputPinBase {
public:
    PassOutput(PassFilter* owner, std::recursive_mutex& lock, const char16_t* name, int index)
        : OutputPinBase(owner, lock, name), owner_(owner), index_(index) {}
    ~PassOutput() override { plat::releaseAndClear(seeking_); }

    HResult queryInterface(const plat::Guid& iid, void** object) override;
    HResult checkMediaType(const MediaType& type) override;
    HResult getMediaType(std::int32_t position, MediaType* type) override;
    HResult completeConnect(Pin* pin) override;
    HResult decideBufferSize(plat::MemAllocator* allocator, plat::AllocatorProperties* request) override;

protected:
    HResult decideAllocator(plat::MemInputPin* input) override;

private:
    // Index 1 exists only on the tee, so a true result also means that the filter is a tee.
    bool isAlternate() const { return index_ == 1; }
    PassFilter* owner_;
    int index_;
    // Set while checkMediaType is asking the neighbours. If one of them asks this pin back, the
    // nested call answers yes at once, which ends the loop; the outer call still decides.
    bool inCheck_ = false;
    plat::MediaSeeking* seeking_ = nullptr;  // counted, made on first request
};

class PassInput final : public plat::InputPinBase {
public:
    PassInput(PassFilter* owner, std::recursive_mutex& lock, const char16_t* name)
        : InputPinBase(owner, lock, name), owner_(owner) {}

    // The input has no opinion of its own: a type is good when the peer of each connected output
    // accepts it. With no output connected any type passes, and the outputs are brought into line
    // later. The guard stops a peer that asks back from causing endless recursion.
    HResult checkMediaType(const MediaType& type) override {
        if (inCheck_) return kHrOk;
        inCheck_ = true;
        HResult hr = kHrOk;
        for (int i = 0; i < owner_->outputCount(); ++i) {
            Pin* down = owner_->output(i)->connected();
            if (down && down->queryAccept(type) != kHrOk) hr = plat::kHrTypeNotAccepted;
        }
        inCheck_ = false;
        return hr;
    }
    // Outputs may have been connected earlier, under another type. Since samples pass through
    // unconverted, each such output is reconnected with the type just agreed here; outputs that
    // already match are left alone, which also keeps the two completeConnect methods from
    // triggering each other without end.
    HResult completeConnect(Pin* pin) override {
        if (HResult hr = InputPinBase::completeConnect(pin); plat::failed(hr)) return hr;
        for (int i = 0; i < owner_->outputCount(); ++i) {
            PassOutput* o = owner_->output(i);
            if (o->isConnected() && !(o->mediaType() == mediaType())) ReconnectWith(owner_, o, mediaType());
        }
        return kHrOk;
    }
    // The allocator belongs to the link that is ending. Once it is dropped, an output that
    // connects finds none to offer and falls back to the base class's negotiation in
    // decideAllocator.
    void breakConnect() override {
        owner_->keepAllocator(nullptr);
        InputPinBase::breakConnect();
    }
    // This is where the upstream's choice of allocator becomes known. It is kept on the filter so
    // that PassOutput::decideAllocator can offer the same one downstream, which is what lets
    // samples travel on without a copy.
    HResult notifyAllocator(plat::MemAllocator* allocator, bool readOnly) override {
        owner_->keepAllocator(allocator);
        return InputPinBase::notifyAllocator(allocator, readOnly);
    }
    HResult receive(MediaSample* sample) override {
        // Anything but kHrOk from the base, not just a failure code, keeps the sample from being
        // counted, grabbed or delivered.
        if (HResult hr = InputPinBase::receive(sample); hr != kHrOk) return hr;
        return owner_->receiveSample(sample);
    }
    HResult beginFlush() override {
        forEachDown([](Pin* p) { p->beginFlush(); });
        return kHrOk;
    }
    HResult endFlush() override {
        forEachDown([](Pin* p) { p->endFlush(); });
        return kHrOk;
    }
    // The grabber keeps end-of-stream and segments to itself.
    HResult endOfStream() override {
        if (owner_->kind() != PassKind::Grabber) forEachDown([](Pin* p) { p->endOfStream(); });
        return kHrOk;
    }
    HResult newSegment(plat::ReferenceTime start, plat::ReferenceTime stop, double rate) override {
        // Only the tee needs the start: receiveSample compares sample times with it before it
        // feeds the alternate output. It is atomic because it is stored here and read there
        // without a lock.
        if (owner_->kind() == PassKind::Tee) owner_->segmentStart.store(start);
        if (owner_->kind() != PassKind::Grabber) forEachDown([&](Pin* p) { p->newSegment(start, stop, rate); });
        return kHrOk;
    }

private:
    // Calls f for the peer of each connected output, main before alternate. What the peers return
    // is dropped.
    template <class F>
    void forEachDown(F&& f) {
        for (int i = 0; i < owner_->outputCount(); ++i)
            if (Pin* down = owner_->output(i)->connected()) f(down);
    }
    PassFilter* owner_;
    bool inCheck_ = false;
};

// The order of outputs_ fixes the pin numbers: 0 is the input, 1 the main output and 2 the
// alternate. The index given to each PassOutput must match its place in the vector, because
// isAlternate depends on it.
PassFilter::PassFilter(PassKind kind, const char16_t* inName, const char16_t* outName, const char16_t* altName)
    : FilterBase(lock_, kNullClsid), kind_(kind) {
    input_ = std::make_unique<PassInput>(this, lock_, inName);
    outputs_.push_back(std::make_unique<PassOutput>(this, lock_, outName, 0));
    if (altName) outputs_.push_back(std::make_unique<PassOutput>(this, lock_, altName, 1));
}

PassFilter::~PassFilter() {
    // Pins go first: their connections may still hold the allocator.
    outputs_.clear();
    input_.reset();
    plat::releaseAndClear(allocator_);
}

// Outputs are numbered from 1. On a tee n = 2 gives outputs_[1]; on a grabber, with its single
// output, the same n gives null.
plat::PinBase* PassFilter::getPin(std::int32_t n) {
    if (n == 0) return input_.get();
    if (n >= 1 && n <= std::int32_t(outputs_.size())) return outputs_[std::size_t(n - 1)].get();
    return nullptr;
}

// Runs for each sample that the base input pin let through. The result goes back upstream, so
// returning kHrOk for a sample that was held back keeps the stream running.
HResult PassFilter::receiveSample(MediaSample* sample) {
    PassOutput* main = outputs_[0].get();
    switch (kind_) {
    case PassKind::Grabber:
        // The switch affects only the copy into the ring; the sample is delivered either way. The
        // copy is made first, so the ring holds the picture as it arrived, before downstream has
        // had it.
        if (grabbingEnabled.load() != 0) {
            std::uint8_t* data = nullptr;
            sample->getPointer(&data);
            WriteRingSlot(RingOfMode(ringMode), data, sample->getActualDataLength());
        }
        return main->deliver(sample);
    case PassKind::Counter:
        // The sample is counted before delivery, so it counts even if downstream refuses it. The
        // WAV multiplexer does it the other way round and counts only after a delivery that did
        // not fail.
        counterFrame.fetch_add(1);
        PostFrameCount();
        return main->deliver(sample);
    case PassKind::Tee: {
        // The main output comes first and has the last word: if it returns anything but kHrOk,
        // that goes upstream and the alternate does not get the sample.
        if (main->isConnected())
            if (HResult hr = main->deliver(sample); hr != kHrOk) return hr;
        PassOutput* alt = outputs_[1].get();
        if (!alt->isConnected()) return kHrOk;
        plat::ReferenceTime s = 0, e = 0;
        const plat::ReferenceTime from = segmentStart.load();
        // A sample whose end is not after its start is treated as having no time at all.
        const bool timed = plat::succeeded(sample->getTime(&s, &e)) && e > s;
        // The middle of the sample decides, so a picture that straddles the start goes to the side
        // where most of it lies. With from = 1000000, a sample from 800000 to 1133333 has its
        // middle at 966666 and is held back, while one from 900000 to 1233333 has it at 1066666
        // and passes. Untimed samples are held back too, unless from is 0, which turns the test
        // off.
        if (from > 0 && (!timed || s + (e - s) / 2 < from)) return kHrOk;
        const std::int32_t stop = teeStopFrame.load();
        // Zero means no limit, and teeFrame then stands still. Otherwise, with teeFrame at 0 and a
        // stop of 3, samples 0, 1 and 2 are delivered, the next one is replaced by end-of-stream,
        // and later ones are dropped because teeFrame has moved past the stop. The end is
        // therefore sent only when a further sample arrives, and only once.
        if (stop != 0) {
            const std::int64_t before = teeFrame.load();
            if (stop < before) return kHrOk;
            teeFrame.store(before + 1);
            if (stop == before) return alt->deliverEndOfStream();
        }
        return alt->deliver(sample);
    }
    }
    return kHrOk;
}

// Only the main output offers seeking, which is passed on through the input pin; a request on the
// alternate goes to the base class. The object is made once and kept with one reference of the
// pin's own, and each caller gets another.
HResult PassOutput::queryInterface(const plat::Guid& iid, void** object) {
    if (iid == plat::MediaSeeking::kIid && !isAlternate()) {
        if (!object) return plat::kHrPointer;
        if (!seeking_) seeking_ = plat::createSeekingPassThrough(owner_->input());
        seeking_->addRef();
        *object = seeking_;
        return kHrOk;
    }
    return OutputPinBase::queryInterface(iid, object);
}

// An output can be connected only after the input, because the type depends on what upstream can
// supply. A main output that leads upstream may take a type other than the input's present one if
// the upstream pin accepts it; completeConnect then brings the input into line.
HResult PassOutput::checkMediaType(const MediaType& type) {
    if (inCheck_) return kHrOk;
    PassInput* in = owner_->input();
    if (!in->isConnected()) return plat::kHrNotConnected;
    // These outputs never reconnect the upstream link, so they carry its type
    // as it is: another would label the passing samples falsely.
    if (isAlternate() || owner_->kind() == PassKind::Counter)
        return type == in->mediaType() ? kHrOk : plat::kHrTypeNotAccepted;
    inCheck_ = true;
    HResult hr = in->connected()->queryAccept(type) == kHrOk ? kHrOk : plat::kHrTypeNotAccepted;
    if (hr == kHrOk && owner_->kind() == PassKind::Tee) {
        // Both tee outputs carry the same samples, so a type that the other output's peer cannot
        // take has to be refused here.
        Pin* other = owner_->output(isAlternate() ? 0 : 1)->connected();
        if (other && other->queryAccept(type) != kHrOk) hr = plat::kHrTypeNotAccepted;
    }
    inCheck_ = false;
    return hr;
}

// The alternate offers exactly one type, the one the input already has. The other outputs show the
// upstream pin's own list, position by position, and checkMediaType decides which entries are
// acceptable.
HResult PassOutput::getMediaType(std::int32_t position, MediaType* type) {
    PassInput* in = owner_->input();
    if (!in->isConnected()) return plat::kHrNotConnected;
    if (isAlternate()) {
        if (position > 0) return plat::kHrNoMoreItems;
        *type = in->mediaType();
        return kHrOk;
    }
    return in->connected()->getMediaTypeAt(position, type);
}

HResult PassOutput::completeConnect(Pin* pin) {
    if (HResult hr = OutputPinBase::completeConnect(pin); plat::failed(hr)) return hr;
    // The counter's output and the tee's alternate leave the upstream link as it is.
    const bool leadsUpstream = !isAlternate() && owner_->kind() != PassKind::Counter;
    PassInput* in = owner_->input();
    // Downstream settled on a type that differs from the upstream link's, so upstream is asked to
    // change to it. When the input then completes its connection with that type, it finds this
    // output already equal and starts no further reconnect.
    if (leadsUpstream && in->isConnected() && !(in->mediaType() == mediaType()))
        ReconnectWith(owner_, in, mediaType());
    return kHrOk;
}

// The normal path hands the upstream's allocator to the downstream input and adopts it for this
// pin, so both links share one pool of samples. Without one, the base class negotiates an
// allocator and decideBufferSize applies.
HResult PassOutput::decideAllocator(plat::MemInputPin* input) {
    plat::MemAllocator* a = owner_->upstreamAllocator();
    if (!a) return OutputPinBase::decideAllocator(input);
    const bool readOnly = owner_->kind() != PassKind::Tee;
    if (HResult hr = input->notifyAllocator(a, readOnly); plat::failed(hr)) return hr;
    setAllocator(a);
    return kHrOk;
}

// Asks for one buffer of a full ring slot, so that a sample which fits the buffer also fits a
// slot. A peer that wants more buffers gets its number.
HResult PassOutput::decideBufferSize(plat::MemAllocator* allocator, plat::AllocatorProperties* request) {
    plat::AllocatorProperties want{1, std::int32_t(kRingSlotBytes), 1, 0};
    if (request && request->buffers > 0) want.buffers = request->buffers;
    plat::AllocatorProperties got{};
    return allocator->setProperties(want, &got);
}

// --- sink ---

class ScSinkFilter;

class ScSinkInputPin final : public plat::InputPinBase {
public:
    ScSinkInputPin(plat::FilterBase* owner, std::recursive_mutex& lock) : InputPinBase(owner, lock, u"Snk Input Pin") {}
    HResult checkMediaType(const MediaType&) override { return kHrOk; }
    HResult receive(MediaSample* sample) override {
        if (HResult hr = InputPinBase::receive(sample); hr != kHrOk) return hr;
        // With grabbing off the sample is swallowed but still reported as taken, so the upstream
        // filters keep running.
        if (grabbingEnabled.load() == 0) return kHrOk;
        std::uint8_t* data = nullptr;
        sample->getPointer(&data);
        WriteRingSlot(RingOfMode(ringMode), data, sample->getActualDataLength());
        return kHrOk;
    }
    std::int32_t ringMode = kRingModeDv;
};

// The end of a chain: its single input accepts any media type and copies into a ring, and nothing
// is delivered further. Seeking requests are answered with a pass-through on the input pin, so
// they reach the filters upstream.
class ScSinkFilter final : public plat::FilterBase {
public:
    ScSinkFilter() : FilterBase(lock_, kNullClsid), pin_(this, lock_) {}
    ~ScSinkFilter() override { plat::releaseAndClear(seeking_); }
    std::int32_t getPinCount() override { return 1; }
    plat::PinBase* getPin(std::int32_t n) override { return n == 0 ? &pin_ : nullptr; }
    HResult queryInterface(const plat::Guid& iid, void** object) override {
        if (iid == plat::MediaSeeking::kIid) {
            if (!object) return plat::kHrPointer;
            // Two callers asking for the first time at once must not each create a seeking object,
            // as one of them would be lost without a release.
            std::lock_guard hold(lock_);
            if (!seeking_) seeking_ = plat::createSeekingPassThrough(&pin_);
            seeking_->addRef();
            *object = seeking_;
            return kHrOk;
        }
        return FilterBase::queryInterface(iid, object);
    }
    ScSinkInputPin& pin() { return pin_; }

private:
    std::recursive_mutex lock_;
    ScSinkInputPin pin_;
    plat::MediaSeeking* seeking_ = nullptr;  // counted
};

// --- source ---

class ScSourceOutputPin final : public plat::OutputPinBase {
public:
    ScSourceOutputPin(plat::FilterBase* owner, std::recursive_mutex& lock)
        : OutputPinBase(owner, lock, u" Src Output Pin") {}
    ~ScSourceOutputPin() override {
        queue_.reset();
        plat::releaseAndClear(typeFrom);
    }

    // There is one type at most. A filter to copy from takes precedence over format; with neither
    // that nor one of the formats typeOfFormat can build, nothing is offered and the pin cannot
    // propose a connection.
    HResult getMediaType(std::int32_t position, MediaType* type) override {
        if (position != 0) return plat::kHrNoMoreItems;
        if (typeFrom) return copiedType(type);
        return typeOfFormat(type) ? kHrOk : plat::kHrNoMoreItems;
    }
    // A copied type must match in full. For a built format only the subtype counts, so picture
    // size and frame rate are not compared here.
    HResult checkMediaType(const MediaType& type) override {
        if (typeFrom) {
            MediaType copy;
            return plat::succeeded(copiedType(&copy)) && copy == type ? kHrOk : plat::kHrTypeNotAccepted;
        }
        const bool ok = ((format == kSourceNtscDv || format == kSourcePalDv) && type.subType == plat::kMediaSubtypeDvsd) ||
                        (format == kSourceRgb24 && type.subType == plat::kMediaSubtypeRgb24) ||
                        (format == kSourcePcm && type.subType == plat::kMediaSubtypePcm);
        return ok ? kHrOk : plat::kHrTypeNotAccepted;
    }
    // Runs after the type is agreed and sizes the buffers from it, not from the format field
    // alone. An RGB24 picture of 360 by 240 needs 360 * 3 * 240 = 259200 bytes; images larger than
    // a ring slot are cut to the slot's size. A type that is neither video, DV nor wave fails the
    // connection.
    HResult decideBufferSize(plat::MemAllocator* allocator, plat::AllocatorProperties*) override {
        const MediaType& t = mediaType();
        plat::AllocatorProperties want{buffers, 0, 1, 0};
        plat::VideoInfoHeader info;
        if (plat::videoInfoOf(t, &info))
            want.bufferSize = std::int32_t(std::min<std::uint32_t>(info.bmiHeader.biSizeImage, kRingSlotBytes));
        else if (t.formatType == plat::kFormatDvInfo)
            // A copied type tells its own frame size (a PAL device's is the larger).
            want.bufferSize = t.sampleSize >= std::uint32_t(kNtscDvFrameBytes) ? std::int32_t(t.sampleSize)
                              : format == kSourcePalDv                          ? kPalDvFrameBytes
                                                                                : kNtscDvFrameBytes;
        else if (t.formatType == plat::kFormatWaveFormatEx)
            want.bufferSize = 65536;
        else
            return plat::kHrFail;
        plat::AllocatorProperties got{};
        if (HResult hr = allocator->setProperties(want, &got); plat::failed(hr)) return hr;
        // An allocator may grant less than was asked, and then the connection fails here instead
        // of frames being cut short later.
        return got.buffers < want.buffers || got.bufferSize < want.bufferSize ? plat::kHrFail : kHrOk;
    }
    HResult active() override {
        if (!isConnected()) return kHrOk;
        // The queue settings are read only at this point, so a change made while the pin is active
        // has no effect on a queue that already exists. The queue is made before the base class
        // activates the pin, ready for the first sample.
        if (useQueue != 0 && !queue_) queue_ = std::make_unique<plat::OutputQueue>(connected(), memInput(), buffers, priority);
        return OutputPinBase::active();
    }
    // Dropping the queue here means that the next activation builds a fresh one with the settings
    // and the peer it finds then.
    HResult inactive() override {
        queue_.reset();
        return OutputPinBase::inactive();
    }
    HResult deliverSample(MediaSample* sample) {
        if (queue_) {
            // The extra reference goes into the queue with the sample, because DeliverSampleBuffer
            // releases its own as soon as this returns. With a queue, the result tells only how
            // the handover went, not what downstream made of the sample.
            sample->addRef();
            return queue_->receive(sample);
        }
        return isConnected() ? deliver(sample) : plat::kHrNotConnected;
    }
    HResult drainQueue() {
        // Without a queue each delivery has already returned its own result, so there is nothing
        // left to wait for or report.
        if (!queue_) return kHrOk;
        queue_->drain();
        return queue_->lastResult();
    }
    // End-of-stream has to take the same way as the samples, through the queue if there is one, or
    // it could overtake pictures still waiting there.
    HResult deliverEos() {
        if (queue_) {
            queue_->endOfStream();
            return kHrOk;
        }
        return isConnected() ? deliverEndOfStream() : plat::kHrNotConnected;
    }

    plat::BaseFilter* typeFrom = nullptr;  // counted
    std::int32_t format = kSourceCopy;
    // Used only when an RGB24 type is built; the DV formats have fixed sizes.
    std::int32_t width = 360, height = 240;
    std::int32_t useQueue = 0, priority = 1, buffers = 1;

private:
    // Reads the type of the other filter's first pin afresh on each call, so it follows that
    // filter's current connection. No pins, or a first pin without a connection, gives a failure,
    // and then no type is offered or accepted. enumPins hands out counted pins, hence the release
    // of each one.
    HResult copiedType(MediaType* type) {
        std::vector<Pin*> pins;
        typeFrom->enumPins(&pins);
        HResult hr = plat::kHrNotConnected;
        if (!pins.empty()) hr = pins[0]->connectionMediaType(type);
        for (Pin* p : pins) p->release();
        return hr;
    }
    bool typeOfFormat(MediaType* type) const {
        plat::VideoInfoHeader info;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        switch (format) {
        case kSourceNtscDv:
        case kSourcePalDv: {
            const bool pal = format == kSourcePalDv;
            info.avgTimePerFrame = pal ? kPalTimePerFrame : kNtscTimePerFrame;
            info.bmiHeader.biWidth = 720;
            info.bmiHeader.biHeight = pal ? 576 : 480;
            info.bmiHeader.biCompression = plat::fourCC('d', 'v', 's', 'd');
            info.bmiHeader.biSizeImage = std::uint32_t(pal ? kPalDvFrameBytes : kNtscDvFrameBytes);
            *type = plat::videoInfoMediaType(plat::kMediaSubtypeDvsd, info);
            return true;
        }
        case kSourceRgb24:
            info.avgTimePerFrame = kNtscTimePerFrame;
            info.bmiHeader.biWidth = width;
            info.bmiHeader.biHeight = height;
            info.bmiHeader.biCompression = plat::kBiRgb;
            info.bmiHeader.biSizeImage = plat::bitmapImageBytes(width, height, 24);
            *type = plat::videoInfoMediaType(plat::kMediaSubtypeRgb24, info);
            return true;
        case kSourcePcm: {
            plat::WaveFormatEx w;
            w.wFormatTag = 1;
            w.nChannels = 2;
            w.nSamplesPerSec = std::uint32_t(sampleRate);
            w.wBitsPerSample = std::uint16_t(bitsPerSample);
            // The size of one stereo sample pair: 4 bytes at 16 bits, and 8 at 20 or 24 bits,
            // where each channel takes 4 bytes. At 48000 samples a second and 16 bits the next
            // line gives 4 * 48000 = 192000 bytes a second.
            w.nBlockAlign = bitsPerSample == 16 ? 4 : (bitsPerSample == 20 || bitsPerSample == 24) ? 8 : 0;
            w.nAvgBytesPerSec = w.nBlockAlign * w.nSamplesPerSec;
            *type = plat::audioMediaType(w, plat::kMediaSubtypePcm);
            return true;
        }
        default:
            return false;
        }
    }

    std::unique_ptr<plat::OutputQueue> queue_;
};

// A source with no thread of its own: samples enter the graph when outside code calls
// DeliverSampleBuffer, on that caller's thread unless the pin has a queue.
class ScSourceFilter final : public plat::FilterBase {
public:
    ScSourceFilter() : FilterBase(lock_, kNullClsid), pin_(this, lock_) {}
    std::int32_t getPinCount() override { return 1; }
    plat::PinBase* getPin(std::int32_t n) override { return n == 0 ? &pin_ : nullptr; }
    ScSourceOutputPin& pin() { return pin_; }

    // The time stamps of the next sample. With these defaults the first runs from 0 to 10000 and
    // the second from 10000 to 20000; a step larger than the duration leaves gaps. The fields have
    // no lock, so setting and delivering must not overlap.
    std::int64_t sampleStart = 0, sampleDuration = 10000, sampleStep = 10000;

private:
    std::recursive_mutex lock_;
    ScSourceOutputPin pin_;
};

// --- WAV multiplexer ---

class WavMuxFilter;

class WavMuxInputPin final : public plat::InputPinBase {
public:
    WavMuxInputPin(WavMuxFilter* owner, std::recursive_mutex& lock);
    HResult checkMediaType(const MediaType& type) override {
        return type.formatType == plat::kFormatWaveFormatEx ? kHrOk : plat::kHrFalse;
    }
    HResult receive(MediaSample* sample) override;
    HResult endOfStream() override;
    // Zero means that the size is not known yet; the output's decideBufferSize then uses 65536.
    std::int32_t allocatorBufferSize() {
        plat::AllocatorProperties p{};
        if (!allocator_ || plat::failed(allocator_->getProperties(&p))) return 0;
        return p.bufferSize;
    }

private:
    WavMuxFilter* owner_;
};

class WavMuxOutputPin final : public plat::OutputPinBase {
public:
    WavMuxOutputPin(WavMuxFilter* owner, std::recursive_mutex& lock);
    HResult checkMediaType(const MediaType& type) override {
        return type.majorType == plat::kMediaTypeStream && type.subType == plat::kMediaSubtypeWave ? kHrOk
                                                                                                    : plat::kHrFalse;
    }
    HResult getMediaType(std::int32_t position, MediaType* type) override {
        if (position != 0) return plat::kHrNoMoreItems;
        *type = MediaType{};
        type->majorType = plat::kMediaTypeStream;
        type->subType = plat::kMediaSubtypeWave;
        return kHrOk;
    }
    HResult queryId(std::u16string* id) override {
        if (!id) return plat::kHrPointer;
        *id = u"Out";
        return kHrOk;
    }
    HResult decideBufferSize(plat::MemAllocator* allocator, plat::AllocatorProperties* request) override;

private:
    WavMuxFilter* owner_;
};

// Turns PCM samples into the bytes of a WAV file. Each input sample is copied into an output
// sample whose times are its byte range in the file, starting behind the space left for the
// header. The header needs the final length, so it is written last, when the filter stops, through
// the writer's stream interface.
class WavMuxFilter final : public plat::FilterBase {
public:
    WavMuxFilter() : FilterBase(lock_, kNullClsid), in_(this, lock_), out_(this, lock_) {}
    std::int32_t getPinCount() override { return 2; }
    plat::PinBase* getPin(std::int32_t n) override { return n == 0 ? static_cast<plat::PinBase*>(&in_) : n == 1 ? &out_ : nullptr; }

    HResult pause() override {
        std::lock_guard hold(lock_);
        // Only a start from the stopped state begins a new file. Pausing a running filter must
        // keep the count, or later samples would overwrite the beginning of the data.
        if (state() == plat::kFilterStopped && in_.isConnected()) {
            bytesWritten_ = 0;
            headerLength_ = 44;
        }
        return FilterBase::pause();
    }
    HResult stop() override {
        std::lock_guard hold(lock_);
        // This has to be read before the base class stops the filter, since the state has changed
        // afterwards. The header follows the stop so that the byte count is final. A failure of
        // the stop itself is reported ahead of one from the header.
        const bool streaming = state() != plat::kFilterStopped && in_.isConnected();
        const HResult hr = FilterBase::stop();
        const HResult header = streaming ? WriteWavStreamHeader() : kHrOk;
        return plat::failed(hr) ? hr : header;
    }

    HResult receive(MediaSample* in) {
        // transformAndDeliver raises the count before it delivers. Putting the old value back
        // after a failure lets the next sample take the same place in the file, so no gap is left
        // and the header does not count bytes that were refused.
        const std::uint32_t before = bytesWritten_;
        HResult hr = transformAndDeliver(in);
        if (plat::failed(hr)) {
            bytesWritten_ = before;
            return hr;
        }
        counterFrame.fetch_add(1);
        PostFrameCount();
        return hr;
    }

    // Goes around the sample path and writes straight to the start of the downstream stream, into
    // the 44 bytes that the samples skipped. It needs a connected peer that offers a stream
    // interface, and a short write counts as a failure.
    HResult WriteWavStreamHeader() {
        Pin* down = out_.connected();
        if (!down) return plat::kHrFail;
        void* p = nullptr;
        if (plat::failed(down->queryInterface(plat::Stream::kIid, &p))) return plat::kHrFail;
        auto* stream = static_cast<plat::Stream*>(p);
        std::uint8_t header[44];
        plat::WaveFormatEx w{};
        if (const plat::WaveFormatEx* f = in_.mediaType().waveFormat()) w = *f;
        FillWavHeader(header, w, bytesWritten_);
        std::uint64_t at = 0;
        std::uint32_t written = 0;
        HResult hr = stream->seek(0, 0, &at);
        if (plat::succeeded(hr)) hr = stream->write(header, sizeof header, &written);
        stream->release();
        return plat::failed(hr) || written != sizeof header ? plat::kHrFail : kHrOk;
    }

    WavMuxInputPin& input() { return in_; }
    WavMuxOutputPin& output() { return out_; }

private:
    HResult transformAndDeliver(MediaSample* in) {
        // With no writer connected the data is dropped without an error, and receive still counts
        // the sample.
        if (!out_.isConnected()) return kHrOk;
        MediaSample* out = nullptr;
        if (HResult hr = out_.getDeliveryBuffer(&out, nullptr, nullptr, 0); plat::failed(hr)) return hr;
        std::uint8_t* src = nullptr;
        std::uint8_t* dst = nullptr;
        in->getPointer(&src);
        out->getPointer(&dst);
        // The output buffer was sized after the input's allocator, but a different size may have
        // been granted, so the smaller of the two bounds the copy.
        const std::int32_t n = std::min(in->getActualDataLength(), out->getSize());
        if (n > 0) std::memcpy(dst, src, std::size_t(n));
        plat::ReferenceTime s = 0, e = 0;
        if (plat::succeeded(in->getTime(&s, &e))) out->setTime(&s, &e);
        std::int64_t ms = 0, me = 0;
        if (plat::succeeded(in->getMediaTime(&ms, &me))) out->setMediaTime(&ms, &me);
        MediaType t;
        if (in->getMediaType(&t) == kHrOk) out->setMediaType(&t);
        out->setActualDataLength(n);
        // The writer takes the times as the byte range of the file.
        const std::uint64_t position = std::uint64_t(headerLength_) + bytesWritten_;
        const std::uint64_t end = position + std::uint64_t(out->getActualDataLength());
        // WAV sizes are 32-bit fields. Keeping the end of the file within 32 bits also keeps
        // bytesWritten_ and the header's 36 + data bytes from wrapping round. The output sample is
        // released here because this path skips the normal release below.
        if (end > 0xFFFFFFFFull) {
            out->release();
            return plat::kHrFail;
        }
        const plat::ReferenceTime ps = plat::ReferenceTime(position), pe = plat::ReferenceTime(end);
        out->setTime(&ps, &pe);
        bytesWritten_ += std::uint32_t(out->getActualDataLength());
        const HResult hr = out_.deliver(out);
        out->release();
        return hr;
    }

    std::recursive_mutex lock_;
    WavMuxInputPin in_;
    WavMuxOutputPin out_;
    // Counts sound data only, without the header. It gives the place of the next sample and, at
    // the stop, the sizes in the header.
    std::uint32_t bytesWritten_ = 0;
    std::uint32_t headerLength_ = 44;
};

WavMuxInputPin::WavMuxInputPin(WavMuxFilter* owner, std::recursive_mutex& lock)
    : InputPinBase(owner, lock, u"WavMux Input Pin"), owner_(owner) {}
HResult WavMuxInputPin::receive(MediaSample* sample) {
    if (HResult hr = InputPinBase::receive(sample); hr != kHrOk) return hr;
    return owner_->receive(sample);
}
// Only passes the end on to the writer. The header is not written here but in WavMuxFilter::stop.
HResult WavMuxInputPin::endOfStream() {
    Pin* down = owner_->output().connected();
    return down ? down->endOfStream() : kHrOk;
}
WavMuxOutputPin::WavMuxOutputPin(WavMuxFilter* owner, std::recursive_mutex& lock)
    : OutputPinBase(owner, lock, u"WavMux Output Pin"), owner_(owner) {}
// The input must be connected first, because its allocator's buffer size is what the output asks
// for, so that a full input sample fits into one output sample.
HResult WavMuxOutputPin::decideBufferSize(plat::MemAllocator* allocator, plat::AllocatorProperties*) {
    if (!owner_->input().isConnected()) return plat::kHrUnexpected;
    plat::AllocatorProperties want{1, owner_->input().allocatorBufferSize(), 1, 0};
    if (want.bufferSize <= 0) want.bufferSize = 65536;
    plat::AllocatorProperties got{};
    if (HResult hr = allocator->setProperties(want, &got); plat::failed(hr)) return hr;
    return got.buffers < 1 || got.bufferSize < want.bufferSize ? plat::kHrFail : kHrOk;
}

}  // namespace

plat::FilterBase* NewScGrabberFilter() { return new PassFilter(PassKind::Grabber, u"Input Pin", u"Output Pin", nullptr); }
plat::FilterBase* NewScCounterFilter() {
    return new PassFilter(PassKind::Counter, u"SCounter Input Pin", u"SCounter Output Pin", nullptr);
}
plat::FilterBase* NewMultTeeFilter() {
    return new PassFilter(PassKind::Tee, u"Mult Input Pin", u"Mult Output Pin", u"Mult Alt Output Pin");
}
plat::FilterBase* NewScSourceFilter() { return new ScSourceFilter; }
plat::FilterBase* NewScSinkFilter() { return new ScSinkFilter; }
plat::FilterBase* NewWavMuxFilter() { return new WavMuxFilter; }

void SetGrabMode(plat::BaseFilter* grabber, std::int32_t ringMode) {
    // The counter and the tee are PassFilter objects as well, so the cast alone would let them
    // through; the kind has to be checked too.
    if (auto* f = FilterAs<PassFilter>(grabber); f && f->kind() == PassKind::Grabber) f->ringMode = ringMode;
}

void SetSinkMode(plat::BaseFilter* sink, std::int32_t ringMode) {
    if (auto* f = FilterAs<ScSinkFilter>(sink)) f->pin().ringMode = ringMode;
}

void SetSourceFormat(plat::BaseFilter* source, plat::BaseFilter* typeFrom, std::int32_t format, std::int32_t width,
                     std::int32_t height) {
    auto* f = FilterAs<ScSourceFilter>(source);
    if (!f) return;
    ScSourceOutputPin& pin = f->pin();
    // Counting the new filter before releasing the old one makes it harmless to pass the same
    // filter again. Passing null releases the held one and goes back to format. An existing
    // connection is not touched; the values matter the next time types are negotiated.
    if (typeFrom) typeFrom->addRef();
    plat::releaseAndClear(pin.typeFrom);
    pin.typeFrom = typeFrom;
    pin.format = typeFrom ? kSourceCopy : format;
    pin.width = width;
    pin.height = height;
}

// The pin reads these later: buffers when buffer sizes are decided, and all three when the pin
// becomes active and makes its queue. They should therefore be set before the source is connected
// and started.
void SetSourceQueue(plat::BaseFilter* source, std::int32_t useQueue, std::int32_t priority, std::int32_t buffers) {
    if (auto* f = FilterAs<ScSourceFilter>(source)) {
        f->pin().useQueue = useQueue;
        f->pin().priority = priority;
        f->pin().buffers = buffers;
    }
}

void SetSampleTimes(plat::BaseFilter* source, std::int64_t start, std::int64_t duration, std::int64_t step) {
    if (auto* f = FilterAs<ScSourceFilter>(source)) {
        f->sampleStart = start;
        f->sampleDuration = duration;
        f->sampleStep = step;
    }
}

// Copies one buffer into a sample of the pin's allocator, stamps it and sends it on, directly or
// through the queue. Data longer than a ring slot or than the sample is cut, and a negative length
// gives an empty sample.
HResult DeliverSampleBuffer(plat::BaseFilter* source, const std::uint8_t* data, std::int32_t length) {
    auto* f = FilterAs<ScSourceFilter>(source);
    if (!f) return plat::kHrInvalidArg;
    MediaSample* sample = nullptr;
    // The sample is fetched before frameRingLock is taken, so waiting for a free buffer does not
    // hold up threads that write to the rings.
    if (HResult hr = f->pin().getDeliveryBuffer(&sample, nullptr, nullptr, 0); plat::failed(hr)) return hr;
    std::uint8_t* dst = nullptr;
    sample->getPointer(&dst);
    // Never more than the sample holds, whatever its allocator granted.
    const std::int32_t n = std::clamp<std::int32_t>(std::min({length, std::int32_t(kRingSlotBytes), sample->getSize()}), 0,
                                                    sample->getSize());
    {
        // The data may lie in a ring slot, which a writer must not overwrite during the copy. The
        // lock ends with this block, so the filters downstream do not run under it.
        std::lock_guard hold(frameRingLock);
        if (n > 0) std::memcpy(dst, data, std::size_t(n));
    }
    sample->setActualDataLength(n);
    const plat::ReferenceTime start = f->sampleStart, stop = f->sampleStart + f->sampleDuration;
    sample->setTime(&start, &stop);
    // The time moves on before delivery, so a sample that downstream refuses still uses up its
    // place in time. A failure to get a buffer returns earlier and leaves the time as it was.
    f->sampleStart += f->sampleStep;
    sample->setMediaTime(nullptr, nullptr);
    const HResult hr = f->pin().deliverSample(sample);
    sample->release();
    return hr;
}

HResult DeliverSourceEndOfStream(plat::BaseFilter* source) {
    auto* f = FilterAs<ScSourceFilter>(source);
    return f ? f->pin().deliverEos() : plat::kHrInvalidArg;
}

HResult DrainSourceQueue(plat::BaseFilter* source) {
    auto* f = FilterAs<ScSourceFilter>(source);
    return f ? f->pin().drainQueue() : plat::kHrInvalidArg;
}

// Starts from a template whose dashes, at bytes 4 to 7, 16 to 35 and 40 to 43, are all overwritten
// below. The numbers are stored byte by byte, lowest first, as the format requires, whatever the
// machine's own byte order.
void FillWavHeader(std::uint8_t header[44], const plat::WaveFormatEx& format, std::uint32_t dataBytes) {
    std::memcpy(header, "RIFF----WAVEfmt --------------------data----", 44);
    auto put32 = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) header[at + i] = std::uint8_t(v >> (8 * i));
    };
    auto put16 = [&](int at, std::uint32_t v) {
        header[at] = std::uint8_t(v);
        header[at + 1] = std::uint8_t(v >> 8);
    };
    // The size leaves out the first 8 bytes of the file. For 1000 data bytes the file has 1044 and
    // this field holds 1036, stored as 0C 04 00 00.
    put32(4, 36 + dataBytes);
    put32(16, 16);
    put16(20, 1);
    put16(22, format.nChannels);
    put32(24, format.nSamplesPerSec);
    // Worked out from the rate and the block size, so the format's own nAvgBytesPerSec is not
    // used.
    put32(28, format.nSamplesPerSec * format.nBlockAlign);
    put16(32, format.nBlockAlign);
    put16(34, format.wBitsPerSample);
    put32(40, dataBytes);
}

}  // namespace ocellar
