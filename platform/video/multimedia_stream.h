// The multimedia stream: a graph's decoded video delivered into a surface
// one frame per update. Its own filter (the graph's filter with an empty
// name) takes RGB32 video and PCM audio; an update pulls the file's reader
// until a frame arrives and draws it into the sample's surface, so with no
// clock a seek followed by one update leaves exactly that frame there.
#pragma once

#include <cstdint>
#include <string>

#include "platform/media/filter_interfaces.h"
#include "platform/video/surfaces.h"

namespace plat {

inline constexpr Guid kPurposePrimaryVideo{0xA35FF56A, 0x9FDA, 0x11D0, {0x8F, 0xDF, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0x9D}};
inline constexpr Guid kPurposePrimaryAudio{0xA35FF56B, 0x9FDA, 0x11D0, {0x8F, 0xDF, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0x9D}};

inline constexpr std::uint32_t kStreamTypeRead = 0;
inline constexpr std::int32_t kStreamStateStop = 0;
inline constexpr std::int32_t kStreamStateRun = 1;
inline constexpr HResult kHrStreamEnd = 0x00040006;  // an update past the last frame (a success)
inline constexpr std::uint32_t kSampleProgressiveRender = 0x00000010;

class StreamSample : public Unknown {
public:
    static constexpr Guid kIid{0x5A565300, 0x0001, 0x4000, {0x80, 0x00, 0x5A, 0x56, 0x4D, 0x4D, 0x53, 0x54}};
    // Synchronous: the next frame is in the surface on return (kHrStreamEnd when none is left).
    virtual HResult update(std::uint32_t flags) = 0;
    virtual HResult getSurface(DdSurface** surface) = 0;  // counted
};

class DirectDrawMediaStream : public Unknown {
public:
    static constexpr Guid kIid{0x5A565300, 0x0002, 0x4000, {0x80, 0x00, 0x5A, 0x56, 0x4D, 0x4D, 0x53, 0x54}};
    virtual HResult getTimePerFrame(std::int64_t* period) = 0;
    // Width, height and pixel format of the connected video.
    virtual HResult getFormat(SurfaceDesc* desc) = 0;
    virtual HResult createSample(DdSurface* surface, const Rect* rect, std::uint32_t flags, StreamSample** sample) = 0;
};

class MultiMediaStream : public Unknown {
public:
    static constexpr Guid kIid{0x5A565300, 0x0003, 0x4000, {0x80, 0x00, 0x5A, 0x56, 0x4D, 0x4D, 0x53, 0x54}};
    virtual HResult initialize(std::uint32_t streamType, std::uint32_t flags, FilterGraph* graph) = 0;
    // draw: the video stream's display object; audio takes none.
    virtual HResult addMediaStream(DirectDraw* draw, const Guid& purpose, std::uint32_t flags) = 0;
    // The stream reads the file itself (stills): a source named "Source" and the filters between.
    virtual HResult openFile(std::u16string_view path, std::uint32_t flags) = 0;
    virtual HResult getDuration(std::int64_t* duration) = 0;  // 100-ns units
    virtual HResult setState(std::int32_t state) = 0;
    virtual HResult getMediaStream(const Guid& purpose, DirectDrawMediaStream** stream) = 0;
};

// Starts the media layer and enters the multimedia stream's class
// (kClsidAMMultiMediaStream).
bool startVideoLayer();

}  // namespace plat
