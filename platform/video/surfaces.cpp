// Surfaces in memory; the primary draws into its clipper's window through
// the window's device context, so a frame shown is on the composed screen.
#include "platform/video/surfaces.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/display/display.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/blit.h"
#include "platform/gfx/brush_pen.h"
#include "platform/gfx/dc.h"
#include "platform/media/filter_interfaces.h"
#include "platform/media/video_types.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"

namespace plat {
namespace {

// Pixels live in plain memory blocks owned by Surface objects, which Draw creates after checking
// the size, format and capabilities asked for. A blit between two memory surfaces scales row by
// row under both locks. One into the primary copies the source out as 32-bit pixels and stretches
// them into the clipper's window, so a primary needs a clipper with a live window before anything
// appears. A flipping surface owns one back surface of the same layout and trades pixel blocks
// with it. The overlay switch is shared by the whole process and is read when an overlay surface
// is created.
std::atomic<bool> overlayHardware{true};

// Holds a window handle without keeping the window alive, so bltToScreen checks the window again
// at each blit. The handle is atomic, which lets one thread rebind the clipper while another is
// drawing.
class Clipper final : public ComObject<DdClipper> {
public:
    HResult setWindow(WindowH window) override {
        window_.store(window);
        return kHrOk;
    }
    HResult getWindow(WindowH* window) override {
        if (!window) return kHrPointer;
        *window = window_.load();
        return kHrOk;
    }

private:
    std::atomic<WindowH> window_{kNoHandle};
};

class Surface final : public ComObject<DdSurface> {
public:
    Surface(const SurfaceDesc& desc, bool primary) : desc_(desc), primary_(primary) {
        // The caller may have set only some of these flags; once built, the description has all of
        // these fields filled in, so it reports them all as valid.
        desc_.flags |= kSdPitch | kSdWidth | kSdHeight | kSdPixelFormat | kSdCaps;
        // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and get a
        // pitch of 16. Code that walks the bits must step by the pitch, not by width times pixel
        // size.
        desc_.pitch = ((desc_.width * bytesPerPixel(desc_.pixelFormat)) + 3) / 4 * 4;
        if (!primary_) bits_.assign(std::size_t(desc_.pitch) * std::size_t(std::max(desc_.height, 0)), 0);
        // Zeroed memory is black in RGB but not in YUV, where neutral chroma is 128, so these
        // surfaces need their own fill.
        if (isYuv()) fillBlack();
    }
    ~Surface() override {
        releaseAndClear(clipper_);
        releaseAndClear(back_);
    }

    HResult getSurfaceDesc(SurfaceDesc* desc) override {
        if (!desc) return kHrPointer;
        *desc = desc_;
        return kHrOk;
    }
    HResult lock(SurfaceDesc* desc, std::uint8_t** bits) override {
        if (primary_) return kHrSurfaceLost;  // the screen is reached by blits only
        // The mutex stays held after return, so the same thread must call unlock. It is not
        // recursive: calling blt, flip or setClipper on this surface before the unlock would block
        // on the caller's own lock.
        lock_.lock();
        if (desc) *desc = desc_;
        if (bits) *bits = bits_.data();
        return kHrOk;
    }
    HResult unlock() override {
        if (primary_) return kHrSurfaceLost;
        lock_.unlock();
        return kHrOk;
    }
    HResult blt(const Rect* destRect, DdSurface* srcSurface, const Rect* srcRect) override {
        // Only surfaces of this class can be a source, since their bits are read directly; a null
        // source fails the cast and is refused too.
        auto* src = dynamic_cast<Surface*>(srcSurface);
        if (!src || src->primary_) return kHrInvalidArg;
        const Rect sr = srcRect ? *srcRect : Rect{0, 0, src->desc_.width, src->desc_.height};
        const Rect dr = destRect ? *destRect : Rect{0, 0, desc_.width, desc_.height};
        if (sr.empty() || dr.empty()) return kHrOk;
        if (primary_) return bltToScreen(dr, *src, sr);
        // The whole format is compared, masks included, so 565 and 555 do not mix although both
        // have 16 bits.
        if (!(src->desc_.pixelFormat == desc_.pixelFormat)) return kHrInvalidPixelFormat;
        // Taking both locks in one step keeps two threads that blit in opposite directions between
        // the same surfaces from deadlocking.
        std::scoped_lock hold(lock_, src->lock_);
        const std::int32_t bpp = bytesPerPixel(desc_.pixelFormat);
        // YUV pairs are scaled as 4-byte units of two pixels.
        const std::int32_t unit = isYuv() ? 4 : bpp;
        const std::int32_t unitPixels = isYuv() ? 2 : 1;
        // Clipping moves the start of the loop but not the scale, which is still measured from
        // dr.top. With top -10 and 240 source rows stretched over 480, the first visible row 0
        // reads source row 10 * 240 / 480 = 5. The product is 64-bit so that large rectangles do
        // not overflow.
        for (std::int32_t y = std::max(dr.top, 0); y < std::min(dr.bottom, desc_.height); ++y) {
            const std::int32_t sy = sr.top + std::int32_t((std::int64_t(y - dr.top) * sr.height()) / dr.height());
            if (sy < 0 || sy >= src->desc_.height) continue;
            std::uint8_t* drow = bits_.data() + std::size_t(y) * std::size_t(desc_.pitch);
            const std::uint8_t* srow = src->bits_.data() + std::size_t(sy) * std::size_t(src->desc_.pitch);
            // x counts units, not pixels. For YUV a unit is a pair sharing its chroma: going from
            // 320 to 640 wide, x 5 is pixel 10, which maps to source pixel 5 and so to pair 2,
            // pixels 4 and 5. Copying whole pairs keeps the luma and chroma bytes in their places.
            for (std::int32_t x = std::max(dr.left, 0) / unitPixels; x < std::min(dr.right, desc_.width) / unitPixels; ++x) {
                const std::int32_t dx = x * unitPixels;
                const std::int32_t sx = (sr.left + std::int32_t(std::int64_t(dx - dr.left) * sr.width() / dr.width())) / unitPixels;
                if (sx < 0 || sx * unitPixels >= src->desc_.width) continue;
                std::memcpy(drow + std::size_t(x) * std::size_t(unit), srow + std::size_t(sx) * std::size_t(unit),
                            std::size_t(unit));
            }
        }
        return kHrOk;
    }
    HResult setClipper(DdClipper* clipper) override {
        std::lock_guard hold(lock_);
        // The new reference is taken before the old one is dropped, so setting the same clipper
        // again cannot destroy it in between.
        if (clipper) clipper->addRef();
        releaseAndClear(clipper_);
        clipper_ = clipper;
        return kHrOk;
    }
    HResult getAttachedSurface(std::uint32_t caps, DdSurface** surface) override {
        if (!surface) return kHrPointer;
        *surface = nullptr;
        if ((caps & kCapsBackBuffer) == 0 || !back_) return kHrNotImplemented;
        back_->addRef();
        *surface = back_;
        return kHrOk;
    }
    HResult flip() override {
        if (!back_) return kHrNotImplemented;
        std::scoped_lock hold(lock_, back_->lock_);
        // Swapping the vectors exchanges the pixels without copying them. This works because the
        // back surface was made with the same size, format and pitch; a bits pointer obtained
        // before the flip belongs to the other surface afterwards.
        std::swap(bits_, back_->bits_);
        return kHrOk;
    }
    HResult updateOverlay(const Rect*, DdSurface*, const Rect*, std::uint32_t flags) override {
        if ((desc_.caps & kCapsOverlay) == 0) return kHrInvalidArg;
        // When both flags are given, hide wins.
        shown_ = (flags & kOverlayShow) != 0 && (flags & kOverlayHide) == 0;
        return kHrOk;
    }

    // Takes over the caller's reference without adding one; the destructor releases it.
    void attachBack(Surface* back) { back_ = back; }

private:
    bool isYuv() const { return (desc_.pixelFormat.flags & kPixelFormatFourCC) != 0; }
    void fillBlack() {
        // UYVY black is 0x00800080 (Y 0, chroma 128); YUY2 0x80008000.
        const std::uint32_t black = desc_.pixelFormat.fourCC == fourCC('U', 'Y', 'V', 'Y') ? 0x00800080u : 0x80008000u;
        for (std::size_t i = 0; i + 4 <= bits_.size(); i += 4) std::memcpy(&bits_[i], &black, 4);
    }
    HResult bltToScreen(const Rect& dr, Surface& src, const Rect& sr) {
        // YUV formats carry a bit count of 16, so this test turns them away along with the smaller
        // RGB ones.
        if (src.desc_.pixelFormat.rgbBitCount != 32) return kHrInvalidPixelFormat;
        WindowH window = kNoHandle;
        {
            std::lock_guard hold(lock_);
            if (clipper_) clipper_->getWindow(&window);
        }
        // With no clipper, or after its window has gone, there is nowhere to draw; the blit then
        // succeeds without showing anything.
        if (window == kNoHandle || !isWindow(window)) return kHrOk;
        std::vector<std::uint32_t> pixels;
        {
            std::lock_guard hold(src.lock_);
            // Cutting the source rectangle to the surface keeps the row copies below inside its
            // bits.
            const Rect r = intersect(sr, Rect{0, 0, src.desc_.width, src.desc_.height});
            if (r.empty()) return kHrOk;
            pixels.resize(std::size_t(r.width()) * std::size_t(r.height()));
            for (std::int32_t y = 0; y < r.height(); ++y)
                std::memcpy(&pixels[std::size_t(y) * std::size_t(r.width())],
                            src.bits_.data() + std::size_t(r.top + y) * std::size_t(src.desc_.pitch) + std::size_t(r.left) * 4,
                            std::size_t(r.width()) * 4);
            // The top byte of a 32-bit pixel carries no colour here, so whatever the source left
            // in it is cleared before the bitmap is made.
            for (std::uint32_t& p : pixels) p &= 0x00FFFFFFu;
            return drawInto(window, dr, r.width(), r.height(), pixels);
        }
    }
    static HResult drawInto(WindowH window, const Rect& screenRect, std::int32_t w, std::int32_t h,
                            const std::vector<std::uint32_t>& pixels) {
        Point origin{0, 0};
        // The target rectangle is in screen coordinates but the device context draws in client
        // ones. With the client area starting at 480, a left edge of 500 becomes 20. The origin is
        // read at each blit, so a moved window is followed.
        clientToScreen(window, origin);
        const BitmapH bitmap = createBitmapFromPixels(w, h, pixels.data());
        const DcH dc = getDC(window);
        const DcH mem = createCompatibleDc(dc);
        const GdiObjectH old = selectObject(mem, bitmap);
        // The window's own clip keeps the picture inside it.
        stretchBlt(dc, screenRect.left - origin.x, screenRect.top - origin.y, screenRect.width(), screenRect.height(), mem,
                   0, 0, w, h, kSrcCopy);
        // The bitmap must be out of the memory context before it is deleted, hence the old object
        // goes back first.
        selectObject(mem, old);
        deleteDc(mem);
        releaseDC(window, dc);
        deleteObject(bitmap);
        return kHrOk;
    }

    // Not changed after the constructor, which is why it is read without the lock.
    SurfaceDesc desc_;
    bool primary_;
    std::mutex lock_;
    std::vector<std::uint8_t> bits_;  // guarded by lock_
    DdClipper* clipper_ = nullptr;    // counted
    Surface* back_ = nullptr;         // counted
    bool shown_ = false;
};

class Draw final : public ComObject<DirectDraw> {
public:
    HResult setCooperativeLevel(WindowH window, std::uint32_t) override {
        if (window == kNoHandle || !isWindow(window)) return kHrInvalidArg;
        window_ = window;
        return kHrOk;
    }
    HResult createSurface(const SurfaceDesc& in, DdSurface** surface) override {
        if (!surface) return kHrPointer;
        *surface = nullptr;
        SurfaceDesc desc = in;
        if (desc.caps & kCapsPrimarySurface) {
            // A primary needs setCooperativeLevel to have succeeded first. Its size and format
            // come from the screen, whatever the caller put in the description.
            if (window_ == kNoHandle) return kHrNotInitialized;
            const Rect screen = virtualScreen();
            desc.width = screen.width();
            desc.height = screen.height();
            desc.pixelFormat = rgbPixelFormat(32, 0xFF0000, 0xFF00, 0xFF);
            *surface = new Surface(desc, true);
            return kHrOk;
        }
        if ((desc.flags & (kSdWidth | kSdHeight)) != (kSdWidth | kSdHeight) || desc.width <= 0 || desc.height <= 0 ||
            desc.width > 8192 || desc.height > 8192)
            return kHrInvalidArg;
        if ((desc.flags & kSdPixelFormat) == 0) desc.pixelFormat = rgbPixelFormat(32, 0xFF0000, 0xFF00, 0xFF);
        if (bytesPerPixel(desc.pixelFormat) == 0) return kHrInvalidPixelFormat;
        if ((desc.caps & kCapsOverlay) && !overlayHardware.load()) return kHrNoOverlayHardware;
        auto* s = new Surface(desc, false);
        if ((desc.caps & kCapsFlip) && desc.backBufferCount > 0) {
            SurfaceDesc back = desc;
            // One back surface is made however many are asked for. It loses the complex and flip
            // bits, as it has no back surface of its own.
            back.caps = (desc.caps & ~(kCapsComplex | kCapsFlip)) | kCapsBackBuffer;
            back.backBufferCount = 0;
            s->attachBack(new Surface(back, false));
        }
        *surface = s;
        return kHrOk;
    }
    HResult createClipper(DdClipper** clipper) override {
        if (!clipper) return kHrPointer;
        *clipper = new Clipper;
        return kHrOk;
    }
    HResult waitForVerticalBlank() override {
        // The next present of the screen, or a frame's time when nothing presents.
        const std::uint64_t seen = presentationCount();
        // The deadline keeps a caller from hanging when the screen is idle; 17 ms is about one
        // frame at 60 Hz. Both ways out return success.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(17);
        while (presentationCount() == seen && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return kHrOk;
    }

private:
    WindowH window_ = kNoHandle;
};

}  // namespace

// The device GUID is not consulted: each one gives the same kind of display object.
HResult directDrawCreate(const Guid*, DirectDraw** draw) {
    if (!draw) return kHrPointer;
    *draw = new Draw;
    return kHrOk;
}

std::vector<DisplayDevice> enumerateDisplayDevices() {
    std::vector<DisplayDevice> out;
    out.push_back({false, Guid{}, 0, "Primary Display Driver"});
    // With two monitors the list has three entries, the driver entry and one for each. Monitor
    // index 1 gets handle 2, the name "Display 2" and a GUID ending in 1.
    for (int i = 0; i < monitorCount(); ++i) {
        DisplayDevice d;
        d.hasGuid = true;
        d.guid = Guid{0x5A564D4E, 0x0000, 0x4000, {0x80, 0x00, 0x5A, 0x56, 0x4D, 0x4F, 0x4E, std::uint8_t(i)}};
        d.monitor = MonitorH(i + 1);
        d.description = "Display " + std::to_string(i + 1);
        out.push_back(d);
    }
    return out;
}

PixelFormat rgbPixelFormat(std::uint32_t bits, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    PixelFormat f;
    f.flags = kPixelFormatRgb;
    f.rgbBitCount = bits;
    f.rMask = r;
    f.gMask = g;
    f.bMask = b;
    return f;
}

PixelFormat fourCCPixelFormat(std::uint32_t code) {
    PixelFormat f;
    f.flags = kPixelFormatFourCC;
    f.fourCC = code;
    f.rgbBitCount = 16;
    return f;
}

// The zero is a verdict as well as a size: createSurface refuses a format that yields it.
std::int32_t bytesPerPixel(const PixelFormat& f) {
    if (f.flags & kPixelFormatFourCC)
        return f.fourCC == fourCC('U', 'Y', 'V', 'Y') || f.fourCC == fourCC('Y', 'U', 'Y', '2') ? 2 : 0;
    if (f.flags & kPixelFormatRgb) {
        if (f.rgbBitCount == 32 || f.rgbBitCount == 24 || f.rgbBitCount == 16) return std::int32_t(f.rgbBitCount / 8);
    }
    return 0;
}

// Affects later createSurface calls; overlays that already exist stay usable.
void setOverlayHardware(bool present) { overlayHardware.store(present); }

}  // namespace plat
