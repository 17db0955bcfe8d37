// The file writer: a byte stream in, a named file out. A sample lands at the
// byte position its start time gives (the multiplexers time their samples so),
// or after the last one; its input pin is also a seekable stream, so a
// multiplexer can go back and write its header once the data is known. The
// file stays open from the first pause until the filter goes or is named
// again, because the multiplexer in front of it writes its header after the
// graph has stopped the writer. Its writes go through the file layer, so a
// full disk is reported as a failed write; a failed write leaves the file as
// long as it was before, so what the multiplexer wrote up to then still reads.
#include "platform/base/handles.h"
#include "platform/fs/file.h"
#include "platform/fs/paths.h"
#include "platform/media/base_filter.h"
#include "platform/media/ffmpeg/pins.h"
#include "platform/media/system_filters.h"
#include "platform/media/video_types.h"

namespace plat::ffmpeg_detail {
namespace {

class FileWriter;

class WriterPin final : public InputPinBase, public Stream {
public:
    WriterPin(FileWriter* owner, std::recursive_mutex& lock);
    HResult queryInterface(const Guid& iid, void** object) override {
        if (iid == Stream::kIid) {
            if (!object) return kHrPointer;
            *object = static_cast<Stream*>(this);
            addRef();
            return kHrOk;
        }
        return InputPinBase::queryInterface(iid, object);
    }
    std::uint32_t addRef() override { return InputPinBase::addRef(); }
    std::uint32_t release() override { return InputPinBase::release(); }
    HResult checkMediaType(const MediaType& type) override {
        return type.majorType == kMediaTypeStream ? kHrOk : kHrFalse;
    }
    HResult receive(MediaSample* sample) override;
    HResult read(void* data, std::uint32_t bytes, std::uint32_t* got) override;
    HResult write(const void* data, std::uint32_t bytes, std::uint32_t* written) override;
    HResult seek(std::int64_t move, std::uint32_t origin, std::uint64_t* position) override;

private:
    FileWriter* owner_;
};

class FileWriter final : public FilterBase, public FileSinkFilter {
public:
    FileWriter() : FilterBase(lock_, kClsidFileWriter), pin_(this, lock_) {}
    ~FileWriter() override { closeFile(); }

    HResult queryInterface(const Guid& iid, void** object) override { return answerAs<FileSinkFilter>(this, iid, object); }
    std::uint32_t addRef() override { return FilterBase::addRef(); }
    std::uint32_t release() override { return FilterBase::release(); }
    std::int32_t getPinCount() override { return 1; }
    PinBase* getPin(std::int32_t n) override { return n == 0 ? &pin_ : nullptr; }

    HResult setFileName(std::u16string_view path, const MediaType*) override {
        std::lock_guard hold(lock_);
        if (state() != kFilterStopped) return kHrWrongState;
        if (path.empty()) return kHrInvalidArg;
        closeFile();
        path_ = programPathFromHostPath(diskPathOf(narrow(path)));
        return kHrOk;
    }
    HResult pause() override {
        std::lock_guard hold(lock_);
        if (state() == kFilterStopped) {
            closeFile();
            file_ = createFile(path_, kGenericRead | kGenericWrite, kShareRead | kShareWrite | kShareDelete, kCreateAlways,
                               kFileAttributeNormal);
            if (file_ == kInvalidFile) return kHrFail;
            at_ = end_ = 0;
        }
        return FilterBase::pause();
    }

    // Each under the filter lock; the multiplexer and the streaming threads share the file.
    HResult place(std::uint64_t at, const void* data, std::uint32_t bytes) {
        std::lock_guard hold(lock_);
        if (file_ == kInvalidFile) return kHrUnexpected;
        if (!setFilePointer(file_, std::int64_t(at), kFileBegin, nullptr)) return kHrFail;
        if (!writeFile(file_, data, bytes, nullptr)) {
            // What the failed write put past the old end goes again.
            std::uint64_t size = 0;
            if (getFileSize(file_, size) && size > end_ && setFilePointer(file_, std::int64_t(end_), kFileBegin, nullptr))
                setEndOfFile(file_);
            return kHrFail;
        }
        at_ = at + bytes;
        if (at_ > end_) end_ = at_;
        return kHrOk;
    }
    HResult writeSample(MediaSample* sample) {
        std::uint8_t* data = nullptr;
        sample->getPointer(&data);
        const std::int32_t n = sample->getActualDataLength();
        if (!data || n <= 0) return kHrOk;
        ReferenceTime start = 0, stop = 0;
        std::lock_guard hold(lock_);
        const std::uint64_t at = succeeded(sample->getTime(&start, &stop)) && start >= 0 ? std::uint64_t(start) : end_;
        return place(at, data, std::uint32_t(n));
    }
    HResult readAt(void* data, std::uint32_t bytes, std::uint32_t* got) {
        std::lock_guard hold(lock_);
        if (file_ == kInvalidFile) return kHrUnexpected;
        std::uint32_t n = 0;
        if (!setFilePointer(file_, std::int64_t(at_), kFileBegin, nullptr) || !readFile(file_, data, bytes, &n)) return kHrFail;
        at_ += n;
        if (got) *got = n;
        return n == bytes ? kHrOk : kHrFalse;
    }
    HResult writeHere(const void* data, std::uint32_t bytes, std::uint32_t* written) {
        std::lock_guard hold(lock_);
        const HResult hr = place(at_, data, bytes);
        if (written) *written = succeeded(hr) ? bytes : 0;
        return hr;
    }
    HResult seekTo(std::int64_t move, std::uint32_t origin, std::uint64_t* position) {
        std::lock_guard hold(lock_);
        if (file_ == kInvalidFile) return kHrUnexpected;
        const std::int64_t base = origin == 0 ? 0 : origin == 1 ? std::int64_t(at_) : std::int64_t(end_);
        if (origin > 2 || base + move < 0) return kHrInvalidArg;
        at_ = std::uint64_t(base + move);
        if (position) *position = at_;
        return kHrOk;
    }

private:
    void closeFile() {
        if (file_ != kInvalidFile) closeHandle(file_);
        file_ = kInvalidFile;
    }

    std::recursive_mutex lock_;
    WriterPin pin_;
    std::string path_;  // a program path
    FileH file_ = kInvalidFile;
    std::uint64_t at_ = 0, end_ = 0;
};

WriterPin::WriterPin(FileWriter* owner, std::recursive_mutex& lock) : InputPinBase(owner, lock, u"in"), owner_(owner) {}
HResult WriterPin::receive(MediaSample* sample) {
    if (HResult hr = InputPinBase::receive(sample); hr != kHrOk) return hr;
    return owner_->writeSample(sample);
}
HResult WriterPin::read(void* data, std::uint32_t bytes, std::uint32_t* got) { return owner_->readAt(data, bytes, got); }
HResult WriterPin::write(const void* data, std::uint32_t bytes, std::uint32_t* written) {
    return owner_->writeHere(data, bytes, written);
}
HResult WriterPin::seek(std::int64_t move, std::uint32_t origin, std::uint64_t* position) {
    return owner_->seekTo(move, origin, position);
}

}  // namespace

BaseFilter* newFileWriter() { return new FileWriter; }

}  // namespace plat::ffmpeg_detail
