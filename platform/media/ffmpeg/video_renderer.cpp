// The video renderer of the previews: it takes uncompressed pictures and
// shows each in a window of its own, a child of the window the program makes
// its owner, placed and shown as the program says, the picture stretched over
// its client area. The window belongs to the thread that first showed it; the
// pictures arrive on the graph's streaming thread and are drawn from there.
// Seeks pass upstream to the reader.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "platform/base/thread.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/blit.h"
#include "platform/gfx/brush_pen.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/lines_rects.h"
#include "platform/gfx/stock.h"
#include "platform/media/ffmpeg/codec_types.h"
#include "platform/media/ffmpeg/picture.h"
#include "platform/media/ffmpeg/pins.h"
#include "platform/media/system_filters.h"
#include "platform/media/video_types.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"

namespace plat::ffmpeg_detail {
namespace {

constexpr char kPreviewClass[] = "ZvVideoRendererWindow";

// The last picture shown, as a 32-bit DIB section; shared by the renderer
// and its window, which may outlive the renderer until its thread closes it.
struct PreviewPicture {
    std::mutex lock;
    BitmapH dib = kNoHandle;  // guarded by lock, as are the three below
    void* bits = nullptr;
    int width = 0, height = 0;
    Converter converter;
    ~PreviewPicture() {
        if (dib != kNoHandle) deleteObject(dib);
    }
};

std::mutex windowsLock;
std::map<WindowH, std::shared_ptr<PreviewPicture>> windowPictures;  // guarded by windowsLock

std::shared_ptr<PreviewPicture> PictureOfWindow(WindowH w) {
    std::lock_guard hold(windowsLock);
    auto it = windowPictures.find(w);
    return it == windowPictures.end() ? nullptr : it->second;
}

void DrawPicture(WindowH w, DcH dc, PreviewPicture& p) {
    Rect c;
    getClientRect(w, c);
    std::lock_guard hold(p.lock);
    if (p.dib == kNoHandle) {
        fillRect(dc, c, BrushH(getStockObject(kBlackBrush)));
        return;
    }
    const DcH memory = createCompatibleDc(dc);
    const GdiObjectH old = selectObject(memory, p.dib);
    stretchBlt(dc, 0, 0, c.width(), c.height(), memory, 0, 0, p.width, p.height, kSrcCopy);
    selectObject(memory, old);
    deleteDc(memory);
}

LResult PreviewProc(WindowH w, std::uint32_t message, WParam wp, LParam lp) {
    switch (message) {
    case kMsgEraseBackground: return 1;  // the picture covers the whole client area
    case kMsgPaint: {
        PaintStruct ps;
        const DcH dc = beginPaint(w, ps);
        if (auto p = PictureOfWindow(w)) DrawPicture(w, dc, *p);
        endPaint(w, ps);
        return 0;
    }
    case kMsgNcDestroy: {
        std::lock_guard hold(windowsLock);
        windowPictures.erase(w);
        break;
    }
    default: break;
    }
    return defWindowProc(w, message, wp, lp);
}

void RegisterPreviewClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        WindowClass wc;
        wc.proc = PreviewProc;
        wc.className = kPreviewClass;
        registerClass(wc);
    });
}

// Closed by its own thread: at once when that is this one, else through its queue.
void ClosePreviewWindow(WindowH w) {
    showWindow(w, kShowHide);
    if (getWindowThreadId(w) == currentThreadId())
        destroyWindow(w);
    else
        postMessage(w, kMsgClose, 0, 0);
}

class VideoRenderer final : public FilterBase, public VideoWindow {
public:
    VideoRenderer()
        : FilterBase(lock_, kClsidVideoRenderer), input_(this, lock_, u"Input", [](const MediaType& t) {
              // Pictures only: a compressed stream is decoded on the way in.
              return t.majorType == kMediaTypeVideo && uncompressedLayout(t.subType, nullptr, nullptr) ? kHrOk : kHrFalse;
          }) {
        input_.onReceive = [this](MediaSample* s) {
            shown_.fetch_add(1);
            show(s);
            return kHrOk;
        };
    }
    ~VideoRenderer() override {
        releaseAndClear(seeking_);
        if (window_ != kNoHandle) ClosePreviewWindow(window_);
    }
    HResult queryInterface(const Guid& iid, void** object) override {
        // The graph positions a chain through its renderer.
        if (iid == MediaSeeking::kIid) return answerSeeking(lock_, seeking_, &input_, object);
        return answerAs<VideoWindow>(this, iid, object);
    }
    std::uint32_t addRef() override { return FilterBase::addRef(); }
    std::uint32_t release() override { return FilterBase::release(); }
    std::int32_t getPinCount() override { return 1; }
    PinBase* getPin(std::int32_t n) override { return n == 0 ? &input_ : nullptr; }
    HResult pause() override {
        std::lock_guard hold(lock_);
        if (state() == kFilterStopped) {
            shown_.store(0);
            if (autoShow_) {
                visible_ = true;
                placeWindow();
            }
        }
        return FilterBase::pause();
    }

    HResult putAutoShow(bool on) override { return set(autoShow_, on); }
    HResult putVisible(bool on) override { return set(visible_, on); }
    HResult getVisible(bool* on) override { return get(visible_, on); }
    HResult putWindowStyle(std::uint32_t style) override { return set(style_, style); }
    HResult getWindowStyle(std::uint32_t* style) override { return get(style_, style); }
    HResult putOwner(WindowH owner) override { return set(owner_, owner); }
    HResult getOwner(WindowH* owner) override { return get(owner_, owner); }
    HResult setWindowPosition(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) override {
        return set(rect_, Rect{x, y, x + w, y + h});
    }
    HResult getWindowPosition(Rect* rect) override { return get(rect_, rect); }
    std::int32_t framesShown() override { return shown_.load(); }

private:
    template <class T>
    HResult set(T& field, T value) {
        std::lock_guard hold(lock_);
        field = value;
        placeWindow();
        return kHrOk;
    }
    template <class T>
    HResult get(const T& field, T* out) {
        if (!out) return kHrPointer;
        std::lock_guard hold(lock_);
        *out = field;
        return kHrOk;
    }

    // The window follows the settings: it exists while the renderer is
    // visible inside an owner (a preview of its own on the desktop is not
    // wanted), as the owner's child at the set rectangle.
    void placeWindow() {
        const bool wanted = visible_ && owner_ != kNoHandle && isWindow(owner_);
        if (window_ != kNoHandle && (!wanted || getParent(window_) != owner_ || !isWindow(window_))) {
            if (isWindow(window_)) ClosePreviewWindow(window_);
            window_ = kNoHandle;
        }
        if (!wanted) return;
        if (window_ == kNoHandle) {
            RegisterPreviewClass();
            window_ = createWindow(0, kPreviewClass, "", kStyleChild | kStyleVisible, rect_.left, rect_.top,
                                   rect_.width(), rect_.height(), owner_, 0, kNoHandle, nullptr);
            if (window_ == kNoHandle) return;
            std::lock_guard hold(windowsLock);
            windowPictures[window_] = picture_;
        } else {
            moveWindow(window_, rect_.left, rect_.top, rect_.width(), rect_.height(), true);
        }
    }

    // Converts the sample into the picture and draws it into the window.
    void show(MediaSample* s) {
        const MediaType& type = input_.mediaType();
        std::int32_t w = 0, h = 0;
        std::uint8_t* data = nullptr;
        s->getPointer(&data);
        Picture from;
        if (!data || !videoGeometry(type, &w, &h, nullptr) || !pictureOfBuffer(type.subType, w, h, data, &from)) return;
        {
            PreviewPicture& p = *picture_;
            std::lock_guard hold(p.lock);
            if (p.dib == kNoHandle || p.width != w || p.height != h) {
                if (p.dib != kNoHandle) deleteObject(p.dib);
                p.dib = createDibSection(DibHeader{w, h, 32}, &p.bits);
                p.width = w;
                p.height = h;
            }
            if (p.dib == kNoHandle || p.converter.convert(from, kMediaSubtypeRgb32, w, h, static_cast<std::uint8_t*>(p.bits),
                                                          w * h * 4) < 0)
                return;
        }
        WindowH window = kNoHandle;
        {
            std::lock_guard hold(lock_);
            window = window_;
        }
        if (window == kNoHandle || !isWindowVisible(window)) return;
        const DcH dc = getDC(window);
        if (dc == kNoHandle) return;
        DrawPicture(window, dc, *picture_);
        releaseDC(window, dc);
    }

    std::recursive_mutex lock_;
    FuncInputPin input_;
    std::atomic<std::int32_t> shown_{0};
    bool autoShow_ = true, visible_ = false;  // guarded by lock_, as are the four below
    std::uint32_t style_ = 0x00CF0000;        // an overlapped window with a caption
    WindowH owner_ = kNoHandle;
    Rect rect_{0, 0, 240, 180};
    WindowH window_ = kNoHandle;
    MediaSeeking* seeking_ = nullptr;  // counted
    std::shared_ptr<PreviewPicture> picture_ = std::make_shared<PreviewPicture>();
};

}  // namespace

BaseFilter* newVideoRenderer() { return new VideoRenderer; }

}  // namespace plat::ffmpeg_detail
