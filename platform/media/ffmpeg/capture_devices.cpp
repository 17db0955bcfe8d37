// The file-backed capture devices that stand in for a camera or a deck: a DV
// device reads the DV frames of its file (raw DV, 120000 or 144000 bytes a
// frame, the size told by the first frame's 625-line bit) and plays them as
// interleaved DV at the DV rate on its own clock, from a thread of its own,
// starting over at the end as a tape loop would. Its signal is the file's line
// count. What it is sent on its input (a layback or the real-time output) is
// kept per file for whoever asks.
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "platform/fs/paths.h"
#include "platform/media/devices.h"
#include "platform/media/ffmpeg/codec_types.h"
#include "platform/media/ffmpeg/pins.h"
#include "platform/media/graph_builder.h"
#include "platform/media/system_filters.h"

namespace plat {

namespace {

std::mutex receivedLock;
std::map<std::string, std::vector<std::vector<std::uint8_t>>> received;  // by file; guarded by receivedLock

ReferenceTime steadyNow() {
    return std::chrono::duration_cast<std::chrono::duration<ReferenceTime, std::ratio<1, 10000000>>>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class DeviceClock final : public ComObject<ReferenceClock> {
public:
    HResult getTime(ReferenceTime* time) override {
        if (!time) return kHrPointer;
        *time = steadyNow();
        return kHrOk;
    }
};

bool dvVideoOrInterleaved(const MediaType& t) {
    return t.subType == kMediaSubtypeDvsd && (t.majorType == kMediaTypeInterleaved || t.majorType == kMediaTypeVideo);
}

class FileDvDevice final : public FilterBase, public ExtTransport {
public:
    FileDvDevice(std::string path, std::vector<std::uint8_t> frames, bool pal)
        : FilterBase(lock_, kGuidNull),
          path_(std::move(path)),
          frames_(std::move(frames)),
          pal_(pal),
          frameBytes_(pal ? 144000 : 120000),
          output_(this, lock_, u"DV A/V Out",
                  [this](std::int32_t n, MediaType* t) {
                      if (n > 0) return kHrNoMoreItems;
                      *t = ffmpeg_detail::interleavedDvType(pal_, 48000);
                      return kHrOk;
                  },
                  [this](const MediaType& t) {
                      return t == ffmpeg_detail::interleavedDvType(pal_, 48000) ? kHrOk : kHrFalse;
                  },
                  [this] { return frameBytes_; }, 4),
          input_(this, lock_, u"DV A/V In", [](const MediaType& t) { return dvVideoOrInterleaved(t) ? kHrOk : kHrFalse; }) {
        input_.onReceive = [this](MediaSample* s) {
            std::uint8_t* p = nullptr;
            s->getPointer(&p);
            const std::int32_t n = s->getActualDataLength();
            if (p && n > 0) {
                std::lock_guard hold(receivedLock);
                received[path_].emplace_back(p, p + n);
            }
            return kHrOk;
        };
    }
    ~FileDvDevice() override {
        endPlay();
        releaseAndClear(clock_);
    }

    HResult queryInterface(const Guid& iid, void** object) override {
        if (iid == ReferenceClock::kIid) {
            if (!object) return kHrPointer;
            std::lock_guard hold(lock_);
            if (!clock_) clock_ = new DeviceClock;
            return clock_->queryInterface(iid, object);
        }
        return ffmpeg_detail::answerAs<ExtTransport>(this, iid, object);
    }
    std::uint32_t addRef() override { return FilterBase::addRef(); }
    std::uint32_t release() override { return FilterBase::release(); }
    std::int32_t getPinCount() override { return 2; }
    PinBase* getPin(std::int32_t n) override {
        return n == 0 ? static_cast<PinBase*>(&output_) : n == 1 ? static_cast<PinBase*>(&input_) : nullptr;
    }

    HResult getTransportBasicParameters(std::int32_t parameter, std::int32_t* value) override {
        if (!value) return kHrPointer;
        if (parameter != kTransportInputSignal) return kHrNotImplemented;
        *value = pal_ ? kSignal625Lines : kSignal525Lines;
        return kHrOk;
    }

    HResult run(ReferenceTime start) override {
        {
            std::lock_guard hold(lock_);
            if (HResult hr = FilterBase::run(start); failed(hr)) return hr;
        }
        beginPlay();
        return kHrOk;
    }
    HResult pause() override {
        endPlay();
        std::lock_guard hold(lock_);
        return FilterBase::pause();
    }
    HResult stop() override {
        endPlay();
        std::lock_guard hold(lock_);
        return FilterBase::stop();
    }

private:
    void beginPlay() {
        std::lock_guard hold(playLock_);
        if (player_.joinable() || !output_.isConnected()) return;
        quit_ = false;
        player_ = std::thread([this] { play(); });
    }
    void endPlay() {
        std::thread ending;
        {
            std::lock_guard hold(playLock_);
            quit_ = true;
            ending = std::move(player_);
        }
        wake_.notify_all();
        if (ending.joinable()) ending.join();
    }

    // The streaming thread: frame k is due k periods after the start.
    void play() {
        const std::int64_t period = pal_ ? 400000 : 333667;
        const std::size_t count = frames_.size() / std::size_t(frameBytes_);
        const auto begin = std::chrono::steady_clock::now();
        for (std::uint64_t k = 0;; ++k) {
            {
                std::unique_lock hold(playLock_);
                const auto due = begin + std::chrono::microseconds(std::int64_t(k) * period / 10);
                if (wake_.wait_until(hold, due, [this] { return quit_; })) return;
            }
            MediaSample* s = nullptr;
            if (failed(output_.getDeliveryBuffer(&s, nullptr, nullptr, 0)) || !s) return;
            std::uint8_t* p = nullptr;
            s->getPointer(&p);
            std::memcpy(p, frames_.data() + std::size_t(k % count) * std::size_t(frameBytes_), std::size_t(frameBytes_));
            s->setActualDataLength(frameBytes_);
            const ReferenceTime a = ReferenceTime(k) * period, b = a + period;
            s->setTime(&a, &b);
            const std::int64_t m = std::int64_t(k), mn = m + 1;
            s->setMediaTime(&m, &mn);
            s->setSyncPoint(true);
            output_.deliver(s);
            s->release();
        }
    }

    std::recursive_mutex lock_;
    std::string path_;
    std::vector<std::uint8_t> frames_;
    bool pal_;
    std::int32_t frameBytes_;
    ffmpeg_detail::FuncOutputPin output_;
    ffmpeg_detail::FuncInputPin input_;
    DeviceClock* clock_ = nullptr;  // counted; guarded by lock_
    std::mutex playLock_;
    std::condition_variable wake_;
    bool quit_ = false;  // guarded by playLock_
    std::thread player_;  // guarded by playLock_
};

}  // namespace

BaseFilter* newFileCaptureDevice(const std::string& kind, const std::string& path) {
    if (kind != "dv") return nullptr;
    const std::string disk = ffmpeg_detail::diskPathOf(path);
    std::ifstream in(disk, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 120000) return nullptr;
    // The header block's DSF bit marks 625 lines.
    const bool pal = (bytes[3] & 0x80) != 0;
    const std::size_t frame = pal ? 144000 : 120000;
    bytes.resize(bytes.size() / frame * frame);
    if (bytes.empty()) return nullptr;
    return new FileDvDevice(disk, std::move(bytes), pal);
}

std::vector<std::vector<std::uint8_t>> fileDeviceReceivedFrames(const std::string& path) {
    std::lock_guard hold(receivedLock);
    auto it = received.find(ffmpeg_detail::diskPathOf(path));
    return it == received.end() ? std::vector<std::vector<std::uint8_t>>{} : it->second;
}

void clearFileDeviceReceivedFrames() {
    std::lock_guard hold(receivedLock);
    received.clear();
}

}  // namespace plat
