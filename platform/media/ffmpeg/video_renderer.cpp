// The video renderer of the previews: it takes uncompressed pictures and
// counts what it is shown; its window is a record of where the
// program placed it and whether it is visible. Drawing the preview picture is
// left to the viewer, which shows the frames it grabs itself. Seeks pass
// upstream to the reader.
#include <atomic>

#include "platform/media/ffmpeg/pins.h"
#include "platform/media/system_filters.h"
#include "platform/media/video_types.h"

namespace plat::ffmpeg_detail {
namespace {

class VideoRenderer final : public FilterBase, public VideoWindow {
public:
    VideoRenderer()
        : FilterBase(lock_, kClsidVideoRenderer), input_(this, lock_, u"Input", [](const MediaType& t) {
              // Pictures only: a compressed stream is decoded on the way in.
              return t.majorType == kMediaTypeVideo && uncompressedLayout(t.subType, nullptr, nullptr) ? kHrOk : kHrFalse;
          }) {
        input_.onReceive = [this](MediaSample*) {
            shown_.fetch_add(1);
            return kHrOk;
        };
    }
    ~VideoRenderer() override { releaseAndClear(seeking_); }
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
            if (autoShow_) visible_ = true;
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
        return kHrOk;
    }
    template <class T>
    HResult get(const T& field, T* out) {
        if (!out) return kHrPointer;
        std::lock_guard hold(lock_);
        *out = field;
        return kHrOk;
    }

    std::recursive_mutex lock_;
    FuncInputPin input_;
    std::atomic<std::int32_t> shown_{0};
    bool autoShow_ = true, visible_ = false;  // guarded by lock_, as are the three below
    std::uint32_t style_ = 0x00CF0000;        // an overlapped window with a caption
    WindowH owner_ = kNoHandle;
    Rect rect_{0, 0, 240, 180};
    MediaSeeking* seeking_ = nullptr;  // counted
};

}  // namespace

BaseFilter* newVideoRenderer() { return new VideoRenderer; }

}  // namespace plat::ffmpeg_detail
