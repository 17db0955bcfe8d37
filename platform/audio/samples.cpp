// Sample containers to and from the common 32-bit form (value in the upper
// bits), for the backends that move samples themselves.

#include <cstring>

#include "platform/audio/audio_backend.h"

namespace plat::audio {

void samplesToCommon(const std::uint8_t* src, std::uint32_t containerBytes, std::int32_t* dst, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i, src += containerBytes) {
        std::uint32_t v = 0;
        for (std::uint32_t b = 0; b < containerBytes; ++b) v |= std::uint32_t(src[b]) << (8 * (4 - containerBytes + b));
        dst[i] = std::int32_t(v);
    }
}

void samplesFromCommon(const std::int32_t* src, std::uint32_t containerBytes, std::uint8_t* dst, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i, dst += containerBytes) {
        auto v = std::uint32_t(src[i]);
        for (std::uint32_t b = 0; b < containerBytes; ++b) dst[b] = std::uint8_t(v >> (8 * (4 - containerBytes + b)));
    }
}

std::uint32_t sampleTypeBytes(std::int32_t sampleType) {
    switch (sampleType) {
        case 16: return 2;
        case 17: return 3;
        case 18: return 4;
        default: return 0;
    }
}

}  // namespace plat::audio
