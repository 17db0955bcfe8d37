// Surfaces as the video module uses them: a display object per display
// device, a primary surface that is the screen (a blit into it lands in the
// window its clipper is bound to), offscreen surfaces in system memory of the
// six pixel formats (RGB 32, 24, 16 565 and 555, UYVY, YUY2), stretch blits
// between surfaces of one format, and an overlay with one back buffer that
// flips. Display devices come from the monitor layout: the first is the
// primary display, the second the extended monitor. The vertical blank is
// the next present of the screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/com/object.h"
#include "platform/ui/metrics.h"

namespace plat {

inline constexpr std::uint32_t kPixelFormatFourCC = 0x00000004;
inline constexpr std::uint32_t kPixelFormatRgb = 0x00000040;

struct PixelFormat {
    std::uint32_t size = 32;
    std::uint32_t flags = 0;
    std::uint32_t fourCC = 0;
    std::uint32_t rgbBitCount = 0;
    std::uint32_t rMask = 0, gMask = 0, bMask = 0, alphaMask = 0;
    friend bool operator==(const PixelFormat&, const PixelFormat&) = default;
};

// Description flags.
inline constexpr std::uint32_t kSdCaps = 0x00000001;
inline constexpr std::uint32_t kSdHeight = 0x00000002;
inline constexpr std::uint32_t kSdWidth = 0x00000004;
inline constexpr std::uint32_t kSdPitch = 0x00000008;
inline constexpr std::uint32_t kSdBackBufferCount = 0x00000020;
inline constexpr std::uint32_t kSdPixelFormat = 0x00001000;
// Capabilities.
inline constexpr std::uint32_t kCapsBackBuffer = 0x00000004;
inline constexpr std::uint32_t kCapsComplex = 0x00000008;
inline constexpr std::uint32_t kCapsFlip = 0x00000010;
inline constexpr std::uint32_t kCapsOffscreenPlain = 0x00000040;
inline constexpr std::uint32_t kCapsOverlay = 0x00000080;
inline constexpr std::uint32_t kCapsPrimarySurface = 0x00000200;
inline constexpr std::uint32_t kCapsSystemMemory = 0x00000800;
inline constexpr std::uint32_t kCapsVideoMemory = 0x00004000;

struct SurfaceDesc {
    std::uint32_t size = 108;
    std::uint32_t flags = 0;
    std::int32_t height = 0;
    std::int32_t width = 0;
    std::int32_t pitch = 0;
    std::uint32_t backBufferCount = 0;
    std::uint32_t caps = 0;
    PixelFormat pixelFormat;
};

// Overlay flags.
inline constexpr std::uint32_t kOverlayHide = 0x00000200;
inline constexpr std::uint32_t kOverlayKeyDestOverride = 0x00000800;
inline constexpr std::uint32_t kOverlayShow = 0x00004000;

inline constexpr HResult kHrSurfaceLost = HResult(0x887601C2u);
inline constexpr HResult kHrInvalidPixelFormat = HResult(0x88760091u);
inline constexpr HResult kHrNoOverlayHardware = HResult(0x88760118u);

class DdClipper : public Unknown {
public:
    static constexpr Guid kIid{0x5A564400, 0x0001, 0x4000, {0x80, 0x00, 0x5A, 0x56, 0x44, 0x44, 0x52, 0x57}};
    virtual HResult setWindow(WindowH window) = 0;
    virtual HResult getWindow(WindowH* window) = 0;
};

class DdSurface : public Unknown {
public:
    static constexpr Guid kIid{0x5A564400, 0x0002, 0x4000, {0x80, 0x00, 0x5A, 0x56, 0x44, 0x44, 0x52, 0x57}};
    virtual HResult getSurfaceDesc(SurfaceDesc* desc) = 0;
    // The bits and pitch until unlock; the surface's lock is held meanwhile.
    virtual HResult lock(SurfaceDesc* desc, std::uint8_t** bits) = 0;
    virtual HResult unlock() = 0;
    // Scales src's rectangle (null: whole) into this one's (null: whole); both of
    // one pixel format, or into the primary from RGB 32.
    virtual HResult blt(const Rect* destRect, DdSurface* src, const Rect* srcRect) = 0;
    virtual HResult setClipper(DdClipper* clipper) = 0;
    virtual HResult getAttachedSurface(std::uint32_t caps, DdSurface** surface) = 0;  // counted
    virtual HResult flip() = 0;
    virtual HResult updateOverlay(const Rect* srcRect, DdSurface* dest, const Rect* destRect, std::uint32_t flags) = 0;
};

inline constexpr std::uint32_t kCoopNormal = 0x00000008;

class DirectDraw : public Unknown {
public:
    static constexpr Guid kIid{0x5A564400, 0x0003, 0x4000, {0x80, 0x00, 0x5A, 0x56, 0x44, 0x44, 0x52, 0x57}};
    virtual HResult setCooperativeLevel(WindowH window, std::uint32_t flags) = 0;
    virtual HResult createSurface(const SurfaceDesc& desc, DdSurface** surface) = 0;
    virtual HResult createClipper(DdClipper** clipper) = 0;
    virtual HResult waitForVerticalBlank() = 0;
};

// device null: the primary display.
HResult directDrawCreate(const Guid* device, DirectDraw** draw);

struct DisplayDevice {
    bool hasGuid = false;
    Guid guid;
    MonitorH monitor = 0;
    std::string description;
};
// The primary display driver first (no GUID), then one per monitor.
std::vector<DisplayDevice> enumerateDisplayDevices();

// The pixel formats by name.
PixelFormat rgbPixelFormat(std::uint32_t bits, std::uint32_t r, std::uint32_t g, std::uint32_t b);
PixelFormat fourCCPixelFormat(std::uint32_t code);
// Bytes per pixel of a format this layer makes (2 for the YUV pairs), 0 for others.
std::int32_t bytesPerPixel(const PixelFormat& format);

// Overlays exist unless a test says the hardware has none.
void setOverlayHardware(bool present);

}  // namespace plat
