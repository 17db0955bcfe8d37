// The audio renderer behind "Default WaveOut Device": it plays the PCM it
// receives on the default wave output in the order the stream delivers it,
// from the segment's start on. The device opens with the first sound and
// closes when the filter stops or its input goes; a flush drops what is queued.
#include <list>
#include <mutex>
#include <vector>

#include "platform/audio/wave.h"
#include "platform/media/ffmpeg/pins.h"
#include "platform/media/system_filters.h"

namespace plat::ffmpeg_detail {
namespace {

constexpr std::uint32_t kHeaderBytes = sizeof(WaveHeader);

class AudioRenderer final : public FilterBase {
public:
    AudioRenderer()
        : FilterBase(lock_, kClsidAudioRenderer),
          input_(this, lock_, u"Audio Input pin (rendered)", [](const MediaType& t) {
              return t.majorType == kMediaTypeAudio && t.subType == kMediaSubtypePcm && t.waveFormat() ? kHrOk
                                                                                                        : kHrFalse;
          }) {
        input_.onReceive = [this](MediaSample* s) {
            play(s);
            return kHrOk;  // a device that cannot play leaves the pictures going
        };
        input_.onBeginFlush = [this] {
            std::lock_guard hold(deviceLock_);
            drop();
            return kHrOk;
        };
        input_.onNewSegment = [this](ReferenceTime start, ReferenceTime, double) {
            std::lock_guard hold(deviceLock_);
            segmentStart_ = start;
            return kHrOk;
        };
        input_.onBreak = [this] { close(); };
    }
    ~AudioRenderer() override {
        close();
        releaseAndClear(seeking_);
    }
    HResult queryInterface(const Guid& iid, void** object) override {
        if (iid == MediaSeeking::kIid) return answerSeeking(lock_, seeking_, &input_, object);
        return FilterBase::queryInterface(iid, object);
    }
    HResult stop() override {
        const HResult hr = FilterBase::stop();
        close();
        return hr;
    }
    std::int32_t getPinCount() override { return 1; }
    PinBase* getPin(std::int32_t n) override { return n == 0 ? &input_ : nullptr; }

private:
    struct Buffer {
        WaveHeader header;
        std::vector<char> bytes;
    };

    static void onDevice(Handle, std::uint32_t message, std::uintptr_t instance, std::uintptr_t header, std::uintptr_t) {
        if (message != kWaveOutDone) return;
        auto* self = reinterpret_cast<AudioRenderer*>(instance);
        std::lock_guard hold(self->doneLock_);
        self->done_.push_back(reinterpret_cast<WaveHeader*>(header));
    }

    void play(MediaSample* sample) {
        std::uint8_t* data = nullptr;
        sample->getPointer(&data);
        const std::int64_t length = sample->getActualDataLength();
        std::lock_guard hold(deviceLock_);
        // A stop may have come between the pin's state check and here.
        if (state() == kFilterStopped || !data || length <= 0) return;
        const WaveFormatEx* w = input_.mediaType().waveFormat();
        if (!w || w->nBlockAlign == 0) return;
        // What lies before the segment's start was read only to reach it.
        std::int64_t skip = 0;
        ReferenceTime start = 0, stop = 0;
        if (succeeded(sample->getTime(&start, &stop)) && start < segmentStart_)
            skip = (((segmentStart_ - start) * w->nSamplesPerSec + kUnitsPerSecond / 2) / kUnitsPerSecond) *
                   w->nBlockAlign;
        if (skip >= length || !open(*w)) return;
        reclaim();
        Buffer& b = queued_.emplace_back();
        b.bytes.assign(data + skip, data + length);
        b.header.data = b.bytes.data();
        b.header.bufferLength = std::uint32_t(b.bytes.size());
        if (waveOutPrepareHeader(device_, &b.header, kHeaderBytes) != kMmOk) {
            queued_.pop_back();
        } else if (waveOutWrite(device_, &b.header, kHeaderBytes) != kMmOk) {
            waveOutUnprepareHeader(device_, &b.header, kHeaderBytes);
            queued_.pop_back();
        }
    }

    // Under deviceLock_. A refused device is not asked again until the next stop.
    bool open(const WaveFormatEx& w) {
        if (device_ != kNoHandle) return true;
        if (refused_) return false;
        WaveFormat f;
        f.formatTag = w.wFormatTag;
        f.channels = w.nChannels;
        f.samplesPerSec = w.nSamplesPerSec;
        f.avgBytesPerSec = w.nAvgBytesPerSec;
        f.blockAlign = w.nBlockAlign;
        f.bitsPerSample = w.wBitsPerSample;
        refused_ = waveOutOpen(&device_, 0, &f, reinterpret_cast<std::uintptr_t>(&AudioRenderer::onDevice),
                               reinterpret_cast<std::uintptr_t>(this), kCallbackFunction) != kMmOk;
        if (refused_) device_ = kNoHandle;
        return !refused_;
    }

    // Under deviceLock_: the buffers the device has finished go.
    void reclaim() {
        std::vector<WaveHeader*> finished;
        {
            std::lock_guard hold(doneLock_);
            finished.swap(done_);
        }
        for (WaveHeader* h : finished) {
            waveOutUnprepareHeader(device_, h, kHeaderBytes);
            queued_.remove_if([h](const Buffer& b) { return &b.header == h; });
        }
    }

    // Under deviceLock_: the reset hands every queued buffer back at once.
    void drop() {
        if (device_ == kNoHandle) return;
        waveOutReset(device_);
        reclaim();
    }

    void close() {
        std::lock_guard hold(deviceLock_);
        drop();
        if (device_ != kNoHandle) waveOutClose(device_);
        device_ = kNoHandle;
        refused_ = false;
    }

    std::recursive_mutex lock_;
    FuncInputPin input_;
    MediaSeeking* seeking_ = nullptr;  // counted
    std::mutex deviceLock_;            // guards the words below it, up to doneLock_
    WaveOutH device_ = kNoHandle;
    bool refused_ = false;
    std::list<Buffer> queued_;
    ReferenceTime segmentStart_ = 0;
    std::mutex doneLock_;  // the device's thread reports into done_
    std::vector<WaveHeader*> done_;
};

}  // namespace

BaseFilter* newAudioRenderer() { return new AudioRenderer; }

}  // namespace plat::ffmpeg_detail
