// The file-backed capture devices that stand in for a camera or a deck: a DV
// device reads the DV frames of its file (raw DV, 120000 or 144000 bytes a
// frame, the size told by the first frame's 625-line bit) and plays them as
// interleaved DV at the DV rate on its own clock, from a thread of its own,
// starting over at the end as a tape loop would. Its signal is the file's line
// count. What it is sent on its input (a layback or the real-time output) is
// kept per file for whoever asks. An analog device plays the decoded pictures
// of any video file at the file's rate; a wave-in device records its wave
// input as the audio of a capture.
#include <chrono>
#include <condition_variable>
#include <algorithm>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "platform/audio/wave.h"
#include "platform/fs/paths.h"
#include "platform/media/devices.h"
#include "platform/media/ffmpeg/codec_types.h"
#include "platform/media/ffmpeg/picture.h"
#include "platform/media/ffmpeg/pins.h"
#include "platform/media/ffmpeg/streaming_device.h"
#include "platform/media/graph_builder.h"
#include "platform/media/system_filters.h"
#include "platform/media/video_types.h"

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

// A device that plays equal frames of a file through its output pin: frame k
// is due k periods after the run, and the frames start over at the end as a
// tape loop would.
class PlayingDevice : public ffmpeg_detail::StreamingDevice {
public:
    PlayingDevice(std::vector<std::uint8_t> frames, std::int32_t frameBytes, std::int64_t period, MediaType type,
                  std::u16string_view pinName)
        : StreamingDevice({std::move(type)}, frameBytes, pinName),
          frames_(std::move(frames)),
          frameBytes_(frameBytes),
          period_(period) {}
    ~PlayingDevice() override { endStreaming(); }

protected:
    std::vector<std::uint8_t> frames_;
    std::int32_t frameBytes_;
    std::int64_t period_;

private:
    bool beginStreaming() override {
        std::lock_guard hold(playLock_);
        if (player_.joinable() || !output_.isConnected()) return true;
        quit_ = false;
        player_ = std::thread([this] { play(); });
        return true;
    }
    void endStreaming() override {
        std::thread ending;
        {
            std::lock_guard hold(playLock_);
            quit_ = true;
            ending = std::move(player_);
        }
        wake_.notify_all();
        if (ending.joinable()) ending.join();
    }

    void play() {
        const std::size_t count = frames_.size() / std::size_t(frameBytes_);
        const auto begin = std::chrono::steady_clock::now();
        for (std::uint64_t k = 0;; ++k) {
            {
                std::unique_lock hold(playLock_);
                const auto due = begin + std::chrono::microseconds(std::int64_t(k) * period_ / 10);
                if (wake_.wait_until(hold, due, [this] { return quit_; })) return;
            }
            MediaSample* s = nullptr;
            if (failed(output_.getDeliveryBuffer(&s, nullptr, nullptr, 0)) || !s) return;
            std::uint8_t* p = nullptr;
            s->getPointer(&p);
            std::memcpy(p, frames_.data() + std::size_t(k % count) * std::size_t(frameBytes_), std::size_t(frameBytes_));
            s->setActualDataLength(frameBytes_);
            const ReferenceTime a = ReferenceTime(k) * period_, b = a + period_;
            s->setTime(&a, &b);
            const std::int64_t m = std::int64_t(k), mn = m + 1;
            s->setMediaTime(&m, &mn);
            s->setSyncPoint(true);
            output_.deliver(s);
            s->release();
        }
    }

    std::mutex playLock_;
    std::condition_variable wake_;
    bool quit_ = false;   // guarded by playLock_
    std::thread player_;  // guarded by playLock_
};

class FileDvDevice final : public PlayingDevice, public ExtTransport {
public:
    FileDvDevice(std::string path, std::vector<std::uint8_t> frames, bool pal)
        : PlayingDevice(std::move(frames), pal ? 144000 : 120000, pal ? 400000 : 333667,
                        ffmpeg_detail::interleavedDvType(pal, 48000), u"DV A/V Out"),
          path_(std::move(path)),
          pal_(pal),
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
    ~FileDvDevice() override { releaseAndClear(clock_); }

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

private:
    std::string path_;
    bool pal_;
    ffmpeg_detail::FuncInputPin input_;
    DeviceClock* clock_ = nullptr;  // counted; guarded by lock_
};

// An analog device: the decoded pictures of a video file as RGB24 at the
// file's size and rate, on the default clock.
class FileAnalogDevice final : public PlayingDevice {
public:
    using PlayingDevice::PlayingDevice;
};

// Every picture of a file's first video stream, bottom-up RGB24; false when
// the file holds none. Decoding stops at a bound a test clip stays far below.
bool DecodePictures(const std::string& path, std::vector<std::uint8_t>* frames, int* width, int* height,
                    std::int64_t* period) {
    constexpr std::size_t kMostBytes = std::size_t(256) << 20;
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0) return false;
    AVCodecContext* dec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    ffmpeg_detail::Converter converter;
    int bytes = 0;
    auto take = [&] {
        while (avcodec_receive_frame(dec, frame) >= 0) {
            if (bytes == 0) {
                *width = frame->width;
                *height = frame->height;
                bytes = ffmpeg_detail::bufferBytesOf(kMediaSubtypeRgb24, frame->width, frame->height);
            }
            ffmpeg_detail::Picture from;
            for (int i = 0; i < 4; ++i) {
                from.data[i] = frame->data[i];
                from.linesize[i] = frame->linesize[i];
            }
            from.format = AVPixelFormat(frame->format);
            from.width = frame->width;
            from.height = frame->height;
            const std::size_t at = frames->size();
            if (bytes > 0 && at + std::size_t(bytes) <= kMostBytes && frame->width == *width && frame->height == *height) {
                frames->resize(at + std::size_t(bytes));
                if (converter.convert(from, kMediaSubtypeRgb24, *width, *height, frames->data() + at, bytes) != bytes)
                    frames->resize(at);
            }
            av_frame_unref(frame);
        }
    };
    const int v = avformat_find_stream_info(ctx, nullptr) >= 0
                      ? av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                      : -1;
    const AVCodec* codec = v >= 0 ? avcodec_find_decoder(ctx->streams[v]->codecpar->codec_id) : nullptr;
    if (codec && (dec = avcodec_alloc_context3(codec)) != nullptr &&
        avcodec_parameters_to_context(dec, ctx->streams[v]->codecpar) >= 0 && avcodec_open2(dec, codec, nullptr) >= 0) {
        AVRational rate = ctx->streams[v]->avg_frame_rate;
        if (rate.num <= 0 || rate.den <= 0) rate = AVRational{30, 1};
        *period = ffmpeg_detail::framePeriod(rate.num, rate.den);
        while (frames->size() < kMostBytes && av_read_frame(ctx, packet) >= 0) {
            if (packet->stream_index == v) avcodec_send_packet(dec, packet);
            av_packet_unref(packet);
            take();
        }
        avcodec_send_packet(dec, nullptr);
        take();
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&dec);
    avformat_close_input(&ctx);
    return !frames->empty();
}

BaseFilter* NewFileAnalogDevice(const std::string& disk) {
    std::vector<std::uint8_t> frames;
    int width = 0, height = 0;
    std::int64_t period = 0;
    if (!DecodePictures(disk, &frames, &width, &height, &period)) return nullptr;
    VideoInfoHeader info;
    info.avgTimePerFrame = period;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = kBiRgb;
    info.bmiHeader.biSizeImage = bitmapImageBytes(width, height, 24);
    const std::int32_t frameBytes = std::int32_t(info.bmiHeader.biSizeImage);
    return new FileAnalogDevice(std::move(frames), frameBytes, period, videoInfoMediaType(kMediaSubtypeRgb24, info),
                                u"Capture");
}

// The audio of a capture from a wave-in device: 44100 Hz, 16 bits, stereo,
// in buffers of 100 ms, so the frame ring's 16 chunks outlast the second a
// capture waits before its writer starts. The driver's thread only hands a filled buffer over;
// this filter's own thread delivers it and gives it back to the device, so a
// slow graph never holds the driver.
class WaveInCapture final : public ffmpeg_detail::StreamingDevice {
public:
    static constexpr std::uint32_t kRate = 44100;
    static constexpr std::int32_t kBufferBytes = 4410 * 4;
    static constexpr std::size_t kBuffers = 8;

    explicit WaveInCapture(std::uint32_t deviceId)
        : StreamingDevice({pcmType()}, kBufferBytes, u"Capture"), deviceId_(deviceId) {}
    ~WaveInCapture() override { endStreaming(); }

private:
    static MediaType pcmType() {
        WaveFormatEx f;
        f.wFormatTag = kWaveFormatPcm;
        f.nChannels = 2;
        f.nSamplesPerSec = kRate;
        f.wBitsPerSample = 16;
        f.nBlockAlign = 4;
        f.nAvgBytesPerSec = kRate * 4;
        return audioMediaType(f, kMediaSubtypePcm);
    }

    static void onDevice(Handle, std::uint32_t message, std::uintptr_t instance, std::uintptr_t header, std::uintptr_t) {
        if (message != kWaveInData) return;
        auto* self = reinterpret_cast<WaveInCapture*>(instance);
        {
            std::lock_guard hold(self->queueLock_);
            self->filled_.push_back(reinterpret_cast<WaveHeader*>(header));
        }
        self->wake_.notify_all();
    }

    bool beginStreaming() override {
        std::lock_guard hold(recordLock_);
        if (device_ != kNoHandle || !output_.isConnected()) return true;
        WaveFormat format;
        format.channels = 2;
        format.samplesPerSec = kRate;
        format.bitsPerSample = 16;
        format.blockAlign = 4;
        format.avgBytesPerSec = kRate * 4;
        if (waveInOpen(&device_, deviceId_, &format, reinterpret_cast<std::uintptr_t>(&onDevice),
                       reinterpret_cast<std::uintptr_t>(this), kCallbackFunction) != kMmOk) {
            device_ = kNoHandle;
            return false;
        }
        {
            std::lock_guard q(queueLock_);
            quit_ = false;
            filled_.clear();
        }
        for (std::size_t i = 0; i < kBuffers; ++i) {
            memory_[i].assign(std::size_t(kBufferBytes), 0);
            headers_[i] = WaveHeader{};
            headers_[i].data = reinterpret_cast<char*>(memory_[i].data());
            headers_[i].bufferLength = std::uint32_t(kBufferBytes);
            waveInPrepareHeader(device_, &headers_[i], sizeof(WaveHeader));
            waveInAddBuffer(device_, &headers_[i], sizeof(WaveHeader));
        }
        samples_ = 0;
        deliverer_ = std::thread([this] { deliverLoop(); });
        waveInStart(device_);
        return true;
    }

    void endStreaming() override {
        std::lock_guard hold(recordLock_);
        if (device_ == kNoHandle) return;
        {
            std::lock_guard q(queueLock_);
            quit_ = true;
        }
        wake_.notify_all();
        if (deliverer_.joinable()) deliverer_.join();
        waveInReset(device_);
        for (WaveHeader& h : headers_) waveInUnprepareHeader(device_, &h, sizeof(WaveHeader));
        waveInClose(device_);
        device_ = kNoHandle;
        std::lock_guard q(queueLock_);
        filled_.clear();
    }

    void deliverLoop() {
        for (;;) {
            WaveHeader* h = nullptr;
            {
                std::unique_lock q(queueLock_);
                wake_.wait(q, [this] { return quit_ || !filled_.empty(); });
                if (quit_) return;
                h = filled_.front();
                filled_.pop_front();
            }
            MediaSample* s = nullptr;
            if (succeeded(output_.getDeliveryBuffer(&s, nullptr, nullptr, 0)) && s) {
                std::uint8_t* p = nullptr;
                s->getPointer(&p);
                const std::int32_t n = std::min<std::int32_t>(std::int32_t(h->bytesRecorded), s->getSize());
                std::memcpy(p, h->data, std::size_t(n));
                s->setActualDataLength(n);
                const ReferenceTime a = ReferenceTime(samples_) * kUnitsPerSecond / kRate;
                samples_ += std::uint64_t(n / 4);
                const ReferenceTime b = ReferenceTime(samples_) * kUnitsPerSecond / kRate;
                s->setTime(&a, &b);
                output_.deliver(s);
                s->release();
            }
            h->bytesRecorded = 0;
            waveInAddBuffer(device_, h, sizeof(WaveHeader));
        }
    }

    std::uint32_t deviceId_;
    std::mutex recordLock_;  // orders starts and ends
    WaveInH device_ = kNoHandle;  // guarded by recordLock_; read by the deliverer while it runs
    std::vector<std::uint8_t> memory_[kBuffers];
    WaveHeader headers_[kBuffers];
    std::thread deliverer_;
    std::uint64_t samples_ = 0;  // the deliverer's
    std::mutex queueLock_;
    std::condition_variable wake_;
    std::deque<WaveHeader*> filled_;  // guarded by queueLock_
    bool quit_ = false;               // guarded by queueLock_
};

}  // namespace

BaseFilter* newFileCaptureDevice(const std::string& kind, const std::string& path) {
    const std::string disk = ffmpeg_detail::diskPathOf(path);
    if (kind == "analog") return NewFileAnalogDevice(disk);
    if (kind != "dv") return nullptr;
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

BaseFilter* newWaveInCapture(std::uint32_t deviceId) { return new WaveInCapture(deviceId); }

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
