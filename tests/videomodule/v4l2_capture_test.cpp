// The V4L2 capture filter against a fake camera behind the kernel-call table:
// the devices listed by card name, the formats it negotiates, the frames it
// streams in order as the pin's type, and a camera that goes away mid-capture
// ends the stream, tells the graph and leaves nothing open or mapped.
#include <linux/videodev2.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "platform/com/object.h"
#include "platform/media/devices.h"
#include "platform/media/graph_builder.h"
#include "platform/media/media_layer.h"
#include "platform/media/v4l2_calls.h"
#include "platform/media/video_types.h"
#include "tests/videomodule/media_test_filters.h"
#include "videomodule/graph_services.h"
#include "tests/support/pumping.h"

namespace vmtest {
namespace {

// These functions take the place of the kernel calls the capture filter makes, and all work on the
// one camera the fixture points them at. Requesting buffers allocates them, querying gives each an
// offset, mapping turns that offset back into a pointer, and queued buffers are filled as they are
// taken out. A test sets the pace by allowing a number of frames and ends the capture by marking
// the camera gone. Counts of open descriptors and mappings show whether the filter let go of
// everything.
constexpr int kCameraFd = 40, kMetadataFd = 41;

// One camera at /dev/video0 and a metadata node at /dev/video1. The filter's
// streaming thread and the test both call in, so the state is locked.
struct FakeCamera {
    // Guards the plain fields; the atomic counters can be polled by a test without it.
    std::mutex lock;
    std::vector<std::uint32_t> formats{V4L2_PIX_FMT_YUYV};
    std::uint32_t width = 320, height = 240, padding = 16;  // the size the driver settles on
    // Mapped pointers lead straight into these vectors, so they must not be reallocated while a
    // mapping is in use.
    std::vector<std::vector<std::uint8_t>> buffers;
    std::deque<std::uint32_t> queued;
    bool streaming = false;
    // Makes queueing, dequeueing and waiting fail, while stopping the stream, unmapping and
    // closing still succeed so the filter can clean up.
    bool gone = false;
    std::uint32_t sequence = 0;
    std::atomic<int> toGive{0};   // frames the camera may still fill
    std::atomic<int> openFds{0};
    std::atomic<int> mapped{0};
    // Two bytes a pixel plus the padding: 320 * 2 + 16 = 656, of which 640 are picture.
    std::uint32_t bytesPerLine() const { return width * 2 + padding; }
};
// The call table holds plain functions with no context argument, so they reach the camera through
// this pointer. It is set only while a test runs.
FakeCamera* camera = nullptr;

int FakeOpen(const char* path, int) {
    if (std::strcmp(path, "/dev/video0") == 0 || std::strcmp(path, "/dev/video1") == 0) {
        camera->openFds.fetch_add(1);
        // "/dev/video" is ten characters long, so index 10 is the node's digit.
        return path[10] == '0' ? kCameraFd : kMetadataFd;
    }
    errno = ENOENT;
    return -1;
}
int FakeClose(int) {
    camera->openFds.fetch_sub(1);
    return 0;
}
int Fail(int e) {
    errno = e;
    return -1;
}
int FakeIoctl(int fd, unsigned long request, void* argument) {
    FakeCamera& c = *camera;
    std::lock_guard hold(c.lock);
    if (request == VIDIOC_QUERYCAP) {
        auto* cap = static_cast<v4l2_capability*>(argument);
        *cap = v4l2_capability{};
        std::strcpy(reinterpret_cast<char*>(cap->card), fd == kCameraFd ? "Fake Cam" : "Fake Cam Metadata");
        // As in V4L2, capabilities speaks for the whole device and device_caps for the opened
        // node. The metadata node therefore shows video capture in the first but not in the
        // second, and only device_caps tells the two nodes apart.
        cap->capabilities = V4L2_CAP_DEVICE_CAPS | V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
        cap->device_caps = fd == kCameraFd ? V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING : V4L2_CAP_META_CAPTURE;
        return 0;
    }
    if (fd != kCameraFd) return Fail(ENOTTY);
    switch (request) {
    case VIDIOC_ENUM_FMT: {
        auto* d = static_cast<v4l2_fmtdesc*>(argument);
        // EINVAL past the last format is how V4L2 ends the enumeration.
        if (d->index >= c.formats.size()) return Fail(EINVAL);
        d->pixelformat = c.formats[d->index];
        return 0;
    }
    case VIDIOC_S_FMT: {
        v4l2_pix_format& p = static_cast<v4l2_format*>(argument)->fmt.pix;
        // Whatever size was asked for is replaced, as a driver may do, so the filter has to read
        // the result back.
        p.width = c.width;
        p.height = c.height;
        p.bytesperline = p.pixelformat == V4L2_PIX_FMT_YUYV ? c.bytesPerLine() : 0;
        p.sizeimage = c.bytesPerLine() * c.height;
        return 0;
    }
    case VIDIOC_G_PARM: {
        auto* parm = static_cast<v4l2_streamparm*>(argument);
        parm->parm.capture.timeperframe = {1, 25};
        return 0;
    }
    case VIDIOC_REQBUFS: {
        auto* r = static_cast<v4l2_requestbuffers*>(argument);
        // Grants the count asked for. A count of zero, the V4L2 way to free the buffers, leaves
        // none.
        c.buffers.assign(r->count, std::vector<std::uint8_t>(c.bytesPerLine() * c.height));
        c.queued.clear();
        return 0;
    }
    case VIDIOC_QUERYBUF: {
        auto* b = static_cast<v4l2_buffer*>(argument);
        if (b->index >= c.buffers.size()) return Fail(EINVAL);
        b->length = std::uint32_t(c.buffers[b->index].size());
        // The offset is only a token for the mapping call: buffer 2 gets 8192, and 8192 / 4096
        // leads back to index 2.
        b->m.offset = b->index * 4096;
        return 0;
    }
    case VIDIOC_QBUF:
        if (c.gone) return Fail(ENODEV);
        c.queued.push_back(static_cast<v4l2_buffer*>(argument)->index);
        return 0;
    case VIDIOC_DQBUF: {
        if (c.gone) return Fail(ENODEV);
        // Nothing queued or no frame allowed reads as "not yet", the answer of a non-blocking
        // device, and not as a loss.
        if (c.queued.empty() || c.toGive.load() <= 0) return Fail(EAGAIN);
        auto* b = static_cast<v4l2_buffer*>(argument);
        b->index = c.queued.front();
        c.queued.pop_front();
        // Every luma byte is the frame's number, chroma neutral, the row padding marked.
        std::vector<std::uint8_t>& f = c.buffers[b->index];
        // In YUYV the even bytes are luma and the odd ones chroma, so frame 3 is 43, 128, 43, 128
        // and so on. The 0xEE tail of each row would show up in the output if the filter copied
        // rows whole.
        for (std::uint32_t y = 0; y < c.height; ++y)
            for (std::uint32_t x = 0; x < c.bytesPerLine(); ++x)
                f[y * c.bytesPerLine() + x] = x >= c.width * 2 ? 0xEE : x % 2 == 0 ? std::uint8_t(40 + c.sequence) : 128;
        b->bytesused = std::uint32_t(f.size());
        b->sequence = c.sequence++;
        // Counted down after the buffer is filled, so a zero tells the test that the last allowed
        // frame has been taken.
        c.toGive.fetch_sub(1);
        return 0;
    }
    case VIDIOC_STREAMON: c.streaming = true; return 0;
    case VIDIOC_STREAMOFF: c.streaming = false; return 0;
    default: return Fail(ENOTTY);
    }
}
void* FakeMmap(std::size_t, int, std::int64_t offset) {
    std::lock_guard hold(camera->lock);
    const std::size_t index = std::size_t(offset / 4096);
    if (index >= camera->buffers.size()) return nullptr;
    camera->mapped.fetch_add(1);
    return camera->buffers[index].data();
}
int FakeMunmap(void*, std::size_t) {
    // The memory belongs to the camera's vectors, so unmapping only lowers the count.
    camera->mapped.fetch_sub(1);
    return 0;
}
// Returns 1 when a frame can be taken, 0 when the short wait ran out and -1 when the camera is
// gone. The lock is dropped before the sleep so the test can change the state meanwhile.
int FakeWait(int, int) {
    {
        std::lock_guard hold(camera->lock);
        if (camera->gone) return -1;
        if (camera->streaming && !camera->queued.empty() && camera->toGive.load() > 0) return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 0;
}
// Filled by position, so the order must match the table's fields. It has static storage because
// the layer is given its address.
const plat::V4l2Calls kFake{FakeOpen, FakeClose, FakeIoctl, FakeMmap, FakeMunmap, FakeWait};

class V4l2Capture : public ::testing::Test {
protected:
    FakeCamera fake;
    void SetUp() override {
        plat::comInitialize();
        plat::startMediaLayer();
        // The pointer is set before the table goes in, and the table comes out before the pointer
        // is cleared, because every fake call dereferences it.
        camera = &fake;
        plat::setV4l2Calls(&kFake);
        plat::clearExtraDevices();
    }
    void TearDown() override {
        plat::setV4l2Calls(nullptr);
        camera = nullptr;
        plat::comUninitialize();
    }
    // The types the camera's pin offers.
    static std::vector<plat::MediaType> TypesOf(plat::BaseFilter* f) {
        std::vector<plat::MediaType> out;
        std::vector<plat::Pin*> pins;
        f->enumPins(&pins);
        auto* pin = dynamic_cast<plat::PinBase*>(pins.at(0));
        plat::MediaType t;
        // Types are asked for by rising index until the pin refuses one. A pin of another class
        // yields an empty list.
        for (std::int32_t i = 0; pin && pin->getMediaType(i, &t) == plat::kHrOk; ++i) out.push_back(t);
        for (plat::Pin* p : pins) p->release();
        return out;
    }
};

TEST_F(V4l2Capture, CaptureNodesAreListedByCardName) {
    std::vector<std::string> names;
    for (const plat::DeviceMoniker& m : plat::enumerateDevices(plat::kCategoryVideoInput)) names.push_back(m.friendlyName);
    EXPECT_EQ(names, std::vector<std::string>{"Fake Cam"});
    // Listing has to open nodes to read their names, so a zero here shows each one was closed
    // again.
    EXPECT_EQ(fake.openFds.load(), 0);
}

TEST_F(V4l2Capture, TheFormatsOfferedFollowWhatTheCameraGives) {
    struct Case {
        std::vector<std::uint32_t> formats;
        std::vector<plat::Guid> subtypes;  // empty: no filter
    };
    // YUYV is offered as it is and as RGB24, MJPEG only as RGB24. With both, YUY2 still comes
    // first although the camera names MJPEG first, and a camera with neither gets no filter.
    const Case cases[] = {
        {{V4L2_PIX_FMT_YUYV}, {plat::kMediaSubtypeYuy2, plat::kMediaSubtypeRgb24}},
        {{V4L2_PIX_FMT_MJPEG}, {plat::kMediaSubtypeRgb24}},
        {{V4L2_PIX_FMT_MJPEG, V4L2_PIX_FMT_YUYV}, {plat::kMediaSubtypeYuy2, plat::kMediaSubtypeRgb24}},
        {{V4L2_PIX_FMT_RGB24, V4L2_PIX_FMT_NV12}, {}},
    };
    for (const Case& c : cases) {
        // Gives each case its own number: 12, 11, 22 and 20.
        SCOPED_TRACE(c.formats.size() * 10 + c.subtypes.size());
        fake.formats = c.formats;
        plat::BaseFilter* f = plat::newV4l2Capture("/dev/video0");
        // Making the filter only probes the camera; the descriptor is held open from the graph's
        // run onwards.
        EXPECT_EQ(fake.openFds.load(), 0);
        if (c.subtypes.empty()) {
            EXPECT_EQ(f, nullptr);
            continue;
        }
        ASSERT_NE(f, nullptr);
        const std::vector<plat::MediaType> types = TypesOf(f);
        ASSERT_EQ(types.size(), c.subtypes.size());
        for (std::size_t i = 0; i < types.size(); ++i) {
            EXPECT_EQ(types[i].subType, c.subtypes[i]);
            plat::VideoInfoHeader info;
            ASSERT_TRUE(plat::videoInfoOf(types[i], &info));
            // The driver's size, not the one asked for, at its 25 frames a second.
            EXPECT_EQ(info.bmiHeader.biWidth, 320);
            EXPECT_EQ(info.bmiHeader.biHeight, 240);
            // In units of 100 ns: 10,000,000 / 25 = 400,000.
            EXPECT_EQ(info.avgTimePerFrame, 400000);
        }
        f->release();
    }
    // The first node opens but captures no video, the second cannot be opened at all; both must
    // give no filter.
    EXPECT_EQ(plat::newV4l2Capture("/dev/video1"), nullptr);
    EXPECT_EQ(plat::newV4l2Capture("/dev/video7"), nullptr);
}

TEST_F(V4l2Capture, FramesArriveInOrderAsThePinsTypeUntilTheCameraGoes) {
    struct Case {
        plat::Guid subtype;
        std::int32_t bytes;
    };
    // The sizes are those of rows without padding: 153600 bytes for YUY2 and 230400 for RGB24.
    for (const Case& c : {Case{plat::kMediaSubtypeYuy2, 320 * 2 * 240}, Case{plat::kMediaSubtypeRgb24, 320 * 3 * 240}}) {
        SCOPED_TRACE(c.bytes);
        // Both cases share one camera, so the loss and the frame number left by the first are
        // undone here.
        fake.gone = false;
        fake.sequence = 0;
        plat::FilterGraph* graph = nullptr;
        ASSERT_EQ(ocellar::CreateFilterGraph(&graph), 0);
        plat::BaseFilter* cam = plat::newV4l2Capture("/dev/video0");
        ASSERT_NE(cam, nullptr);
        SinkLog log;
        // The sink accepts a single subtype, which forces the connection to the type under test.
        plat::BaseFilter* sink = NewRecordingSink(&log, [&c](const plat::MediaType& t) { return t.subType == c.subtype; }, true);
        ASSERT_TRUE(plat::succeeded(graph->addFilter(cam, u"Fake Cam")));
        ASSERT_TRUE(plat::succeeded(graph->addFilter(sink, u"Sink")));
        ASSERT_EQ(ocellar::ConnectPins(graph, plat::kMediaTypeVideo, cam, sink), 0);
        auto* control = ocellar::QueryAs<plat::MediaControl>(graph);
        auto* events = ocellar::QueryAs<plat::MediaEvent>(graph);
        ASSERT_TRUE(control && events);
        ASSERT_TRUE(plat::succeeded(control->run()));
        EXPECT_EQ(fake.openFds.load(), 1);
        EXPECT_EQ(fake.mapped.load(), 4);
        // Six frames from four buffers, so the filter must hand buffers back to the queue to get
        // them all.
        fake.toGive.store(6);
        // The camera may go only after all six are taken, since a lost camera refuses to give up a
        // frame.
        ASSERT_TRUE(waitUntil([this] { return fake.toGive.load() == 0; }));
        {
            std::lock_guard hold(fake.lock);
            fake.gone = true;
        }
        // The camera's loss closes what the filter opened and tells the graph.
        ASSERT_TRUE(waitUntil([this] { return fake.openFds.load() == 0; }));
        EXPECT_EQ(fake.mapped.load(), 0);
        std::int32_t code = 0, a = 0, b = 0;
        // Other events may come first; they are read and dropped until the loss appears.
        ASSERT_TRUE(waitUntil([&] { return events->getEvent(&code, &a, &b) == plat::kHrOk && code == plat::kEventDeviceLost; }));
        control->stop();
        ASSERT_EQ(log.lengths.size(), 6u);
        for (std::size_t i = 0; i < log.data.size(); ++i) {
            ASSERT_EQ(log.lengths[i], c.bytes);
            if (c.subtype == plat::kMediaSubtypeYuy2) {
                // The rows lose their padding; luma is the frame's number.
                EXPECT_EQ(log.data[i][0], 40 + i);
                // Byte 153598 is the last luma of the packed picture, so it holds the frame's
                // number only if every row before it lost its padding.
                EXPECT_EQ(log.data[i][640 * 240 - 2], 40 + i);
                EXPECT_EQ(log.data[i][1], 128);
            } else {
                // Grey, brighter frame by frame.
                EXPECT_EQ(log.data[i][0], log.data[i][1]);
                // Neutral chroma makes the three colour bytes equal. Only the rise from frame to
                // frame is checked below, because the conversion from luma need not keep the
                // number itself.
                EXPECT_EQ(log.data[i][1], log.data[i][2]);
                if (i > 0) {
                    EXPECT_GT(log.data[i][0], log.data[i - 1][0]);
                }
            }
        }
        // The loss and the later stop together must end the stream once, not twice.
        EXPECT_EQ(log.endOfStreams, 1);
        control->release();
        events->release();
        graph->release();
        cam->release();
        sink->release();
    }
}

}  // namespace
}  // namespace vmtest
