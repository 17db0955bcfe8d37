// The recording sink.
#include "tests/videomodule/media_test_filters.h"

#include <algorithm>
#include <cstring>

namespace vmtest {
namespace {

class RecordingSink;

// An input pin that writes what it gets into a SinkLog. The log belongs to the caller and is held
// by plain pointer, so it has to outlive the deliveries.
class RecordingPin final : public plat::InputPinBase, public plat::Stream {
public:
    RecordingPin(plat::FilterBase* owner, std::recursive_mutex& lock, SinkLog* log,
                 std::function<bool(const plat::MediaType&)> accepts, bool keepsData, bool writesAtTimes)
        : InputPinBase(owner, lock, u"In"), log_(log), accepts_(std::move(accepts)), keepsData_(keepsData),
          writesAtTimes_(writesAtTimes) {}

    plat::HResult queryInterface(const plat::Guid& iid, void** object) override {
        // Stream is a second base with its own place in the object, so its pointer needs the cast.
        // The reference handed out is counted by InputPinBase, like the pin's own.
        if (iid == plat::Stream::kIid) {
            *object = static_cast<plat::Stream*>(this);
            addRef();
            return plat::kHrOk;
        }
        return InputPinBase::queryInterface(iid, object);
    }
    std::uint32_t addRef() override { return InputPinBase::addRef(); }
    std::uint32_t release() override { return InputPinBase::release(); }

    plat::HResult checkMediaType(const plat::MediaType& type) override {
        // An empty function accepts any type; a refusal is kHrFalse.
        return !accepts_ || accepts_(type) ? plat::kHrOk : plat::kHrFalse;
    }
    plat::HResult receive(plat::MediaSample* sample) override {
        // The base goes first, and a sample it does not pass with kHrOk is turned away before
        // anything is logged.
        if (plat::HResult hr = InputPinBase::receive(sample); hr != plat::kHrOk) return hr;
        std::uint8_t* p = nullptr;
        sample->getPointer(&p);
        const std::int32_t n = sample->getActualDataLength();
        // A start left at -1 is logged as -1 and keeps the sample out of the memory file.
        plat::ReferenceTime s = -1, e = -1;
        sample->getTime(&s, &e);
        // Only the address is kept and no reference is taken: it serves to compare samples, not to
        // read them later.
        log_->samples.push_back(sample);
        log_->lengths.push_back(n);
        log_->events.push_back(n);
        log_->starts.push_back(s);
        if (keepsData_) log_->data.emplace_back(p, p + n);
        // The start time is taken as a byte offset: 1000 bytes starting at 44 land on bytes 44 to
        // 1043.
        if (writesAtTimes_ && s >= 0) place(std::size_t(s), p, std::size_t(n));
        return plat::kHrOk;
    }
    plat::HResult endOfStream() override {
        ++log_->endOfStreams;
        log_->events.push_back(-1);
        return plat::kHrOk;
    }

    plat::HResult read(void*, std::uint32_t, std::uint32_t*) override { return plat::kHrNotImplemented; }
    plat::HResult write(const void* data, std::uint32_t bytes, std::uint32_t* written) override {
        place(at_, static_cast<const std::uint8_t*>(data), bytes);
        at_ += bytes;
        if (written) *written = bytes;
        return plat::kHrOk;
    }
    plat::HResult seek(std::int64_t move, std::uint32_t origin, std::uint64_t* position) override {
        // Origin 0 counts from the start, 1 from the current position and other values from the
        // end, so in a 1044-byte file a move of -4 with origin 2 gives 1040.
        const std::int64_t base = origin == 0 ? 0 : origin == 1 ? std::int64_t(at_) : std::int64_t(log_->file.size());
        at_ = std::size_t(base + move);
        if (position) *position = at_;
        return plat::kHrOk;
    }

private:
    // Grows the file to the end of the write and never shrinks it. A header written at 0 after the
    // data leaves the data alone, and a gap that was skipped reads as zeros.
    void place(std::size_t at, const std::uint8_t* p, std::size_t n) {
        if (log_->file.size() < at + n) log_->file.resize(at + n);
        std::memcpy(log_->file.data() + at, p, n);
    }
    SinkLog* log_;
    std::function<bool(const plat::MediaType&)> accepts_;
    bool keepsData_, writesAtTimes_;
    std::size_t at_ = 0;
};

class RecordingSink final : public plat::FilterBase {
public:
    RecordingSink(SinkLog* log, std::function<bool(const plat::MediaType&)> accepts, bool keepsData, bool writesAtTimes)
        : FilterBase(lock_, plat::Guid{}), pin_(this, lock_, log, std::move(accepts), keepsData, writesAtTimes) {}
    std::int32_t getPinCount() override { return 1; }
    plat::PinBase* getPin(std::int32_t n) override { return n == 0 ? &pin_ : nullptr; }

private:
    // Declared before the pin, since members are built in declaration order and the pin takes this
    // lock.
    std::recursive_mutex lock_;
    RecordingPin pin_;
};

// The first pin's function refuses every type and the second pin has no function, so code joining
// to this filter has to go on after a refusal. Both pins write to the same log.
class PickySink final : public plat::FilterBase {
public:
    explicit PickySink(SinkLog* log)
        : FilterBase(lock_, plat::Guid{}),
          first_(this, lock_, log, [](const plat::MediaType&) { return false; }, false, false),
          second_(this, lock_, log, nullptr, false, false) {}
    std::int32_t getPinCount() override { return 2; }
    plat::PinBase* getPin(std::int32_t n) override { return n == 0 ? &first_ : n == 1 ? &second_ : nullptr; }

private:
    std::recursive_mutex lock_;
    RecordingPin first_, second_;
};

}  // namespace

plat::FilterBase* NewPickyTwoInputSink(SinkLog* log) { return new PickySink(log); }

plat::FilterBase* NewRecordingSink(SinkLog* log, std::function<bool(const plat::MediaType&)> accepts, bool keepsData,
                                   bool writesAtTimes) {
    return new RecordingSink(log, std::move(accepts), keepsData, writesAtTimes);
}

}  // namespace vmtest
