// Seeking: a filter or graph that can be positioned in media time or in
// frames, and the pass-through that a filter puts on an input pin so that a
// seek made downstream reaches the filter upstream of it.
#pragma once

#include <cstdint>

#include "platform/media/filter_interfaces.h"

namespace plat {

inline constexpr Guid kTimeFormatMediaTime{0x7B785574, 0x8C82, 0x11CF, {0xBC, 0x0C, 0x00, 0xAA, 0x00, 0xAC, 0x74, 0xF6}};
inline constexpr Guid kTimeFormatFrame{0x7B785570, 0x8C82, 0x11CF, {0xBC, 0x0C, 0x00, 0xAA, 0x00, 0xAC, 0x74, 0xF6}};

// Flags of setPositions.
inline constexpr std::uint32_t kSeekNoPositioning = 0;
inline constexpr std::uint32_t kSeekAbsolute = 1;

class MediaSeeking : public Unknown {
public:
    static constexpr Guid kIid = media_ids::id(20);
    virtual HResult isFormatSupported(const Guid& format) = 0;  // kHrOk or kHrFalse
    virtual HResult setTimeFormat(const Guid& format) = 0;      // kHrInvalidArg when unsupported
    virtual HResult getTimeFormat(Guid* format) = 0;
    virtual HResult getDuration(std::int64_t* duration) = 0;
    virtual HResult getCurrentPosition(std::int64_t* position) = 0;
    virtual HResult setPositions(std::int64_t* current, std::uint32_t currentFlags, std::int64_t* stop,
                                 std::uint32_t stopFlags) = 0;
};

// Forwards every call to the pin connected to input, or to that pin's filter;
// kHrNotConnected while input has no peer. Counted, one reference.
MediaSeeking* createSeekingPassThrough(Pin* input);

}  // namespace plat
