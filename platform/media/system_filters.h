// The layer's own system filters, made by class id through the class table
// once the layer runs, and decoding on FFmpeg's libraries: the file source,
// the splitters and parser of the containers, the DV splitter, the video
// decoders, the colour converter, the DV encoder, the audio renderer, the
// AVI and DV multiplexers and the file writer. The interfaces below are
// those the program configures them through.
#pragma once

#include <cstdint>
#include <string>

#include "platform/media/filter_interfaces.h"

namespace plat {

namespace media_clsids {
constexpr Guid id(std::uint32_t n) { return Guid{0x5A564300 + n, 0x0000, 0x4000, {0x80, 0x00, 0x5A, 0x56, 0x43, 0x4C, 0x53, 0x44}}; }
}  // namespace media_clsids

inline constexpr Guid kClsidFileSource = media_clsids::id(1);
inline constexpr Guid kClsidAviSplitter = media_clsids::id(2);
inline constexpr Guid kClsidMpeg1Splitter = media_clsids::id(3);
inline constexpr Guid kClsidQuickTimeParser = media_clsids::id(4);
inline constexpr Guid kClsidMediaSplitter = media_clsids::id(5);  // any container; an intermediate
inline constexpr Guid kClsidDvSplitter = media_clsids::id(6);
inline constexpr Guid kClsidDvVideoDecoder = media_clsids::id(7);
inline constexpr Guid kClsidVideoDecoder = media_clsids::id(8);
inline constexpr Guid kClsidColour = media_clsids::id(9);
inline constexpr Guid kClsidDvVideoEnc = media_clsids::id(10);
inline constexpr Guid kClsidAudioRenderer = media_clsids::id(11);
inline constexpr Guid kClsidAviDest = media_clsids::id(12);
inline constexpr Guid kClsidDvMux = media_clsids::id(13);
inline constexpr Guid kClsidFileWriter = media_clsids::id(14);
inline constexpr Guid kClsidAMMultiMediaStream = media_clsids::id(15);
inline constexpr Guid kClsidVideoRenderer = media_clsids::id(16);

// A filter that reads a named file.
class FileSourceFilter : public Unknown {
public:
    static constexpr Guid kIid = media_ids::id(30);
    virtual HResult load(std::u16string_view path, const MediaType* type) = 0;
    virtual HResult getCurFile(std::u16string* path) = 0;
};

// A filter that writes a named file.
class FileSinkFilter : public Unknown {
public:
    static constexpr Guid kIid = media_ids::id(31);
    virtual HResult setFileName(std::u16string_view path, const MediaType* type) = 0;
};

// The DV encoder's output: video format 2000 NTSC or 2001 PAL, DV format
// 2007 (dvsd), resolution 2012 (720 wide, full height).
inline constexpr std::int32_t kDvEncNtsc = 2000;
inline constexpr std::int32_t kDvEncPal = 2001;
inline constexpr std::int32_t kDvEncDvsd = 2007;
inline constexpr std::int32_t kDvEncFullResolution = 2012;
class DvEncoderSettings : public Unknown {
public:
    static constexpr Guid kIid = media_ids::id(32);
    virtual HResult putFormatResolution(std::int32_t videoFormat, std::int32_t dvFormat, std::int32_t resolution,
                                        bool withDvInfo, const void* dvInfo) = 0;
};

// The DV decoder's picture size: 1000 full, 1001 half, 1002 quarter, 1003 DC.
class DvDecoderSettings : public Unknown {
public:
    static constexpr Guid kIid = media_ids::id(33);
    virtual HResult putDisplay(std::int32_t display) = 0;
    virtual HResult getDisplay(std::int32_t* display) = 0;
};

// What a reading filter does when a consumer downstream pulls: reads one
// packet and delivers it; kHrFalse after the end (each output then had its
// end of stream).
class FramePump : public Unknown {
public:
    static constexpr Guid kIid = media_ids::id(34);
    virtual HResult pumpOne() = 0;
};

// A tape or camera device's transport; only its input signal is asked.
inline constexpr std::int32_t kTransportInputSignal = 5036;
inline constexpr std::int32_t kSignal525Lines = 5038;
inline constexpr std::int32_t kSignal625Lines = 5040;
class ExtTransport : public Unknown {
public:
    static constexpr Guid kIid = media_ids::id(35);
    virtual HResult getTransportBasicParameters(std::int32_t parameter, std::int32_t* value) = 0;
};

// The video renderer's window: kept as set, shown only when visible.
class VideoWindow : public Unknown {
public:
    static constexpr Guid kIid = media_ids::id(36);
    virtual HResult putAutoShow(bool on) = 0;
    virtual HResult putVisible(bool on) = 0;
    virtual HResult getVisible(bool* on) = 0;
    virtual HResult putWindowStyle(std::uint32_t style) = 0;
    virtual HResult getWindowStyle(std::uint32_t* style) = 0;
    virtual HResult putOwner(WindowH owner) = 0;
    virtual HResult getOwner(WindowH* owner) = 0;
    virtual HResult setWindowPosition(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) = 0;
    virtual HResult getWindowPosition(Rect* rect) = 0;
    // Samples shown since the graph last paused from stopped.
    virtual std::int32_t framesShown() = 0;
};

// Registers the system filters' class factories, the intermediates and the
// file source maker; undone by the second.
void registerSystemFilters();
void revokeSystemFilters();

}  // namespace plat
