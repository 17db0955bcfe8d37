// V4L2 capture: a device is asked for YUYV (else MJPEG) near 720 x 480, four
// mmap buffers are queued and streamed, and each filled buffer becomes one
// sample of the pin's type: YUYV rows as YUY2, or converted (MJPEG decoded
// first) to bottom-up RGB24. A failing device ends the stream downstream and
// is reported to the graph; every buffer is unmapped and the device closed.
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "platform/media/ffmpeg/codec_types.h"
#include "platform/media/ffmpeg/picture.h"
#include "platform/media/ffmpeg/streaming_device.h"
#include "platform/media/graph_builder.h"
#include "platform/media/v4l2_calls.h"
#include "platform/media/video_types.h"

namespace plat {
namespace {

// Runs a V4L2 device as a filter whose own thread turns driver buffers into samples, with all
// device calls going through a replaceable table. newV4l2Capture probes the node to fix the pin's
// types and closes it; each start opens and negotiates again. streamLock_ orders starts and ends,
// while the running thread has the descriptor, mappings and decoder to itself until endStreaming
// joins it. The thread must not take that lock, since endStreaming holds it while joining.
int KernelOpen(const char* path, int flags) { return ::open(path, flags); }
int KernelClose(int fd) { return ::close(fd); }
int KernelIoctl(int fd, unsigned long request, void* argument) {
    int r;
    // A signal can interrupt the call, so EINTR is retried and not taken for a lost device.
    do r = ::ioctl(fd, request, argument);
    while (r < 0 && errno == EINTR);
    return r;
}
void* KernelMmap(std::size_t length, int fd, std::int64_t offset) {
    void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, off_t(offset));
    return p == MAP_FAILED ? nullptr : p;
}
int KernelMunmap(void* address, std::size_t length) { return ::munmap(address, length); }
int KernelWait(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, timeoutMs);
    // An interrupted wait counts as a timeout, so the streaming loop rechecks quit_ and waits
    // again. Poll reports error flags with a positive result, hence the separate test below.
    if (r < 0) return errno == EINTR ? 0 : -1;
    if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return -1;
    return r;
}

const V4l2Calls kKernel{KernelOpen, KernelClose, KernelIoctl, KernelMmap, KernelMunmap, KernelWait};
// Just the address is kept and it is loaded anew for each device call, so a replacement table must
// stay alive while in use.
std::atomic<const V4l2Calls*> calls{&kKernel};
const V4l2Calls& Calls() { return *calls.load(); }

// The card name of a streaming capture device; empty for any other node.
std::string CaptureCard(int fd) {
    v4l2_capability cap{};
    if (Calls().ioctl(fd, VIDIOC_QUERYCAP, &cap) < 0) return {};
    // With V4L2_CAP_DEVICE_CAPS set, capabilities covers the whole device and device_caps just
    // this node, which is what decides whether this node can capture.
    const std::uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? cap.device_caps : cap.capabilities;
    if ((caps & V4L2_CAP_VIDEO_CAPTURE) == 0 || (caps & V4L2_CAP_STREAMING) == 0) return {};
    const char* card = reinterpret_cast<const char*>(cap.card);
    // The name is bounded by the array in case it fills it with no terminator.
    return std::string(card, strnlen(card, sizeof cap.card));
}

// What the device agreed to: its format and the picture's size and layout.
struct Negotiated {
    std::uint32_t pixelFormat = 0;
    int width = 0, height = 0;
    std::uint32_t bytesPerLine = 0, imageBytes = 0;
    std::int64_t period = 333667;
};

bool Negotiate(int fd, Negotiated* n) {
    bool yuyv = false, mjpeg = false;
    for (std::uint32_t i = 0; i < 64; ++i) {
        v4l2_fmtdesc d{};
        d.index = i;
        d.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (Calls().ioctl(fd, VIDIOC_ENUM_FMT, &d) < 0) break;
        yuyv = yuyv || d.pixelformat == V4L2_PIX_FMT_YUYV;
        mjpeg = mjpeg || d.pixelformat == V4L2_PIX_FMT_MJPEG;
    }
    if (!yuyv && !mjpeg) return false;
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    f.fmt.pix.width = 720;
    f.fmt.pix.height = 480;
    f.fmt.pix.pixelformat = yuyv ? V4L2_PIX_FMT_YUYV : V4L2_PIX_FMT_MJPEG;
    f.fmt.pix.field = V4L2_FIELD_ANY;
    if (Calls().ioctl(fd, VIDIOC_S_FMT, &f) < 0) return false;
    // The driver may change the request to what it can do, so format and size are read back. The
    // 4096 limit bounds later arithmetic: the largest RGB24 picture is 50331648 bytes, within int.
    const v4l2_pix_format& p = f.fmt.pix;
    if ((p.pixelformat != V4L2_PIX_FMT_YUYV && p.pixelformat != V4L2_PIX_FMT_MJPEG) || p.width == 0 || p.height == 0 ||
        p.width > 4096 || p.height > 4096)
        return false;
    n->pixelFormat = p.pixelformat;
    n->width = int(p.width);
    n->height = int(p.height);
    // Device rows may be padded. A reported size that is too small, such as 0, is raised to the
    // packed size, 1440 for width 720. MJPEG data has no fixed rows, hence 0.
    n->bytesPerLine = p.pixelformat == V4L2_PIX_FMT_YUYV ? std::max(p.bytesperline, p.width * 2) : 0;
    n->imageBytes = p.sizeimage;
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // V4L2 gives seconds per frame but framePeriod takes a rate, so the fraction is turned over:
    // 1001/30000 is passed as 30000, 1001 and gives 333667.
    if (Calls().ioctl(fd, VIDIOC_G_PARM, &parm) == 0 && parm.parm.capture.timeperframe.numerator > 0 &&
        parm.parm.capture.timeperframe.denominator > 0)
        n->period = ffmpeg_detail::framePeriod(int(parm.parm.capture.timeperframe.denominator),
                                               int(parm.parm.capture.timeperframe.numerator));
    return true;
}

// The positive height marks RGB as bottom-up, matching the negative line size that pictureOfBuffer
// sets up for the conversion.
MediaType PictureType(const Guid& subType, const Negotiated& n) {
    VideoInfoHeader info;
    std::int32_t bits = 0;
    std::uint32_t compression = 0;
    uncompressedLayout(subType, &bits, &compression);
    info.avgTimePerFrame = n.period;
    info.bmiHeader.biWidth = n.width;
    info.bmiHeader.biHeight = n.height;
    info.bmiHeader.biBitCount = std::uint16_t(bits);
    info.bmiHeader.biCompression = compression;
    info.bmiHeader.biSizeImage = std::uint32_t(ffmpeg_detail::bufferBytesOf(subType, n.width, n.height));
    return videoInfoMediaType(subType, info);
}

// The pin offers these by position, so a YUYV device offers YUY2, a plain row copy, ahead of
// RGB24. An MJPEG device offers RGB24 alone.
std::vector<MediaType> TypesOf(const Negotiated& n) {
    std::vector<MediaType> out;
    if (n.pixelFormat == V4L2_PIX_FMT_YUYV) out.push_back(PictureType(kMediaSubtypeYuy2, n));
    out.push_back(PictureType(kMediaSubtypeRgb24, n));
    return out;
}

// One buffer size serves both types: at 720 x 480 YUY2 needs 691200 bytes and RGB24 1036800, so
// the pin asks for 1036800.
std::int32_t LargestPicture(const Negotiated& n) {
    return std::max(ffmpeg_detail::bufferBytesOf(kMediaSubtypeYuy2, n.width, n.height),
                    ffmpeg_detail::bufferBytesOf(kMediaSubtypeRgb24, n.width, n.height));
}

class V4l2Capture final : public ffmpeg_detail::StreamingDevice {
public:
    V4l2Capture(std::string path, const Negotiated& n)
        : StreamingDevice(TypesOf(n), LargestPicture(n), u"Capture"), path_(std::move(path)), agreed_(n) {}
    // The thread must end before the members it uses are destroyed, and the base destructor could
    // no longer reach this class's endStreaming.
    ~V4l2Capture() override {
        endStreaming();
        if (decoder_) avcodec_free_context(&decoder_);
    }

private:
    struct Mapped {
        void* address = nullptr;
        std::size_t length = 0;
    };

    bool beginStreaming() override {
        std::lock_guard hold(streamLock_);
        // After a device loss the finished thread is still joinable, so a start does nothing until
        // endStreaming has joined it. An unconnected pin counts as success, letting the graph run
        // without opening the device.
        if (streamer_.joinable() || !output_.isConnected()) return true;
        Negotiated again;
        fd_ = Calls().open(path_.c_str(), O_RDWR | O_NONBLOCK);
        // The device is asked again; it must still give what the pin agreed on.
        if (fd_ < 0 || !Negotiate(fd_, &again) || again.pixelFormat != agreed_.pixelFormat ||
            again.width != agreed_.width || again.height != agreed_.height || !mapBuffers()) {
            closeDevice();
            return false;
        }
        agreed_ = again;
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (Calls().ioctl(fd_, VIDIOC_STREAMON, &type) < 0) {
            closeDevice();
            return false;
        }
        // Cleared before the thread starts, since an earlier endStreaming left it true and the
        // loop would end at once.
        quit_.store(false);
        frames_ = 0;
        streamer_ = std::thread([this] { stream(); });
        return true;
    }

    void endStreaming() override {
        std::lock_guard hold(streamLock_);
        // The loop sees this after its current wait of at most 100 ms or the picture in hand. The
        // device is closed after the join, as the thread may still be reading mapped memory.
        quit_.store(true);
        if (streamer_.joinable()) streamer_.join();
        closeDevice();
    }

    bool mapBuffers() {
        v4l2_requestbuffers req{};
        req.count = 4;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        // The driver may grant a count other than four. With a single buffer it would have nothing
        // to fill while a picture is being delivered.
        if (Calls().ioctl(fd_, VIDIOC_REQBUFS, &req) < 0 || req.count < 2) return false;
        for (std::uint32_t i = 0; i < req.count && i < 8; ++i) {
            v4l2_buffer b{};
            b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            b.memory = V4L2_MEMORY_MMAP;
            b.index = i;
            if (Calls().ioctl(fd_, VIDIOC_QUERYBUF, &b) < 0) return false;
            void* p = Calls().mmap(b.length, fd_, b.m.offset);
            if (!p) return false;
            // Stored before queueing, so closeDevice unmaps it if a later step fails. Its position
            // equals the driver's buffer index, which stream uses to find it.
            mapped_.push_back({p, b.length});
            if (Calls().ioctl(fd_, VIDIOC_QBUF, &b) < 0) return false;
        }
        return true;
    }

    // Streaming off, buffers unmapped and freed, the device closed; on the
    // streaming thread when the device fails, else once it has ended.
    void closeDevice() {
        if (fd_ < 0) return;
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        Calls().ioctl(fd_, VIDIOC_STREAMOFF, &type);
        // Unmapping comes before the zero-count request below, because a driver may refuse to free
        // buffers that are still mapped.
        for (const Mapped& m : mapped_) Calls().munmap(m.address, m.length);
        mapped_.clear();
        v4l2_requestbuffers none{};
        none.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        none.memory = V4L2_MEMORY_MMAP;
        Calls().ioctl(fd_, VIDIOC_REQBUFS, &none);
        Calls().close(fd_);
        fd_ = -1;
    }

    void stream() {
        while (!quit_.load()) {
            const int ready = Calls().wait(fd_, 100);
            if (ready == 0) continue;
            v4l2_buffer b{};
            b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            b.memory = V4L2_MEMORY_MMAP;
            if (ready < 0 || Calls().ioctl(fd_, VIDIOC_DQBUF, &b) < 0) {
                // errno belongs to DQBUF only if the wait reported a ready device; after a failed
                // wait it must not be read as EAGAIN.
                if (ready > 0 && errno == EAGAIN) continue;
                lost();
                return;
            }
            if (b.index < mapped_.size()) deliver(static_cast<const std::uint8_t*>(mapped_[b.index].address), b.bytesused);
            // Requeued once deliver has copied or converted the data; any earlier and the driver
            // could overwrite the picture while it is read.
            if (Calls().ioctl(fd_, VIDIOC_QBUF, &b) < 0) {
                lost();
                return;
            }
        }
    }

    // Closes the device without streamLock_, which endStreaming may hold while waiting for this
    // thread. fd_ is then -1, so the later closeDevice returns at once.
    void lost() {
        closeDevice();
        output_.deliverEndOfStream();
        FilterGraph* g = graph();
        void* sink = nullptr;
        if (g && succeeded(g->queryInterface(MediaEventSink::kIid, &sink))) {
            static_cast<MediaEventSink*>(sink)->notify(kEventDeviceLost, 0, 0);
            static_cast<MediaEventSink*>(sink)->release();
        }
    }

    // The device's picture as a library picture; MJPEG is decoded first.
    bool pictureOf(const std::uint8_t* data, std::uint32_t bytes, ffmpeg_detail::Picture* p) {
        if (agreed_.pixelFormat == V4L2_PIX_FMT_YUYV) {
            // A short buffer is dropped whole: 480 rows of 1440 bytes need 691200 bytes filled.
            if (bytes < agreed_.bytesPerLine * std::uint32_t(agreed_.height)) return false;
            p->data[0] = data;
            p->linesize[0] = int(agreed_.bytesPerLine);
            p->format = AV_PIX_FMT_YUYV422;
        } else {
            if (!decoder_) {
                const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
                decoder_ = codec ? avcodec_alloc_context3(codec) : nullptr;
                if (!decoder_ || avcodec_open2(decoder_, codec, nullptr) < 0) return false;
                frame_ = std::unique_ptr<AVFrame, void (*)(AVFrame*)>(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
                packet_ = std::unique_ptr<AVPacket, void (*)(AVPacket*)>(av_packet_alloc(), [](AVPacket* k) { av_packet_free(&k); });
            }
            packet_->data = const_cast<std::uint8_t*>(data);
            packet_->size = int(bytes);
            av_frame_unref(frame_.get());
            // The pin's type and buffer size rest on the agreed dimensions, so a picture that
            // decodes to any other size is dropped.
            if (avcodec_send_packet(decoder_, packet_.get()) < 0 || avcodec_receive_frame(decoder_, frame_.get()) < 0 ||
                frame_->width != agreed_.width || frame_->height != agreed_.height)
                return false;
            // Just the pointers are copied. The planes belong to frame_ and last until it is
            // unreferenced for the next picture, so deliver must finish with them first.
            for (int i = 0; i < 4; ++i) {
                p->data[i] = frame_->data[i];
                p->linesize[i] = frame_->linesize[i];
            }
            p->format = AVPixelFormat(frame_->format);
        }
        p->width = agreed_.width;
        p->height = agreed_.height;
        return true;
    }

    void deliver(const std::uint8_t* data, std::uint32_t bytes) {
        ffmpeg_detail::Picture from;
        if (!pictureOf(data, bytes, &from)) return;
        MediaSample* s = nullptr;
        if (failed(output_.getDeliveryBuffer(&s, nullptr, nullptr, 0)) || !s) return;
        std::uint8_t* to = nullptr;
        s->getPointer(&to);
        const Guid sub = output_.mediaType().subType;
        int n = -1;
        if (sub == kMediaSubtypeYuy2 && agreed_.pixelFormat == V4L2_PIX_FMT_YUYV) {
            // YUYV and YUY2 share one byte order, so rows are copied as they are, without the
            // device's padding: a 1472-byte device row becomes 1440 bytes at width 720.
            const std::size_t row = std::size_t(agreed_.width) * 2;
            n = int(row) * agreed_.height;
            if (n > s->getSize()) n = -1;
            for (int y = 0; n > 0 && y < agreed_.height; ++y)
                std::memcpy(to + row * std::size_t(y), data + std::size_t(agreed_.bytesPerLine) * std::size_t(y), row);
        } else {
            n = converter_.convert(from, sub, agreed_.width, agreed_.height, to, s->getSize());
        }
        if (n > 0) {
            s->setActualDataLength(n);
            // Times count delivered pictures, not the device's clock: with period 333667 the first
            // runs from 0 to 333667 and the second to 667334. A picture dropped earlier leaves no
            // gap.
            const ReferenceTime a = ReferenceTime(frames_) * agreed_.period, z = a + agreed_.period;
            s->setTime(&a, &z);
            s->setSyncPoint(true);
            ++frames_;
            output_.deliver(s);
        }
        s->release();
    }

    std::string path_;
    Negotiated agreed_;       // fixed while streaming
    std::mutex streamLock_;   // orders starts and ends
    int fd_ = -1;             // the streaming thread's while it runs, else guarded by streamLock_
    std::vector<Mapped> mapped_;  // as fd_
    std::thread streamer_;    // guarded by streamLock_
    std::atomic<bool> quit_{false};
    std::uint64_t frames_ = 0;  // the streaming thread's, as the four below
    ffmpeg_detail::Converter converter_;
    AVCodecContext* decoder_ = nullptr;
    // A function-pointer deleter must be given up front; this one does nothing and is replaced
    // together with the first real frame.
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame_{nullptr, [](AVFrame*) {}};
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet_{nullptr, [](AVPacket*) {}};
};

}  // namespace

void setV4l2Calls(const V4l2Calls* table) { calls.store(table ? table : &kKernel); }

std::vector<std::pair<std::string, std::string>> listV4l2Devices() {
    std::vector<std::pair<std::string, std::string>> out;
    for (int i = 0; i < 64; ++i) {
        const std::string path = "/dev/video" + std::to_string(i);
        const int fd = Calls().open(path.c_str(), O_RDWR | O_NONBLOCK);
        // Node numbers can have gaps, so a failed open moves on to the next.
        if (fd < 0) continue;
        std::string card = CaptureCard(fd);
        Calls().close(fd);
        if (!card.empty()) out.emplace_back(path, std::move(card));
    }
    return out;
}

// Gives null unless the node opens, names itself as a streaming capture device and settles on a
// format. The probe's descriptor is closed, so the filter holds the device just while streaming.
BaseFilter* newV4l2Capture(const std::string& path) {
    const int fd = Calls().open(path.c_str(), O_RDWR | O_NONBLOCK);
    if (fd < 0) return nullptr;
    Negotiated n;
    const bool ok = !CaptureCard(fd).empty() && Negotiate(fd, &n);
    Calls().close(fd);
    return ok ? new V4l2Capture(path, n) : nullptr;
}

}  // namespace plat
