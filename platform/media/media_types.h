// What travels between pins: media types with their format blocks, the wave
// format of audio streams, stream times, the ids of the types and formats, and
// the result codes of the filter-graph layer. Wide strings are UTF-16.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/wave.h"
#include "platform/com/guid.h"
#include "platform/com/hresult.h"

namespace plat {

// 100-nanosecond units.
using ReferenceTime = std::int64_t;
inline constexpr ReferenceTime kUnitsPerSecond = 10000000;

// Ids of the type and format families. The audio family and its subtypes are
// the wave format tag in the first word of a fixed tail, as registries store them.
inline constexpr Guid kMediaTypeAudio{0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr Guid kMediaTypeVideo{0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr Guid kMediaSubtypePcm{0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr Guid kMediaSubtypeIeeeFloat{0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr Guid kFormatWaveFormatEx{0x5A564D00, 0x0001, 0x4000, {0x80, 0x00, 0x5A, 0x56, 0x4D, 0x45, 0x44, 0x01}};

// Wave format tags beside the audio layer's PCM.
inline constexpr std::uint16_t kWaveFormatIeeeFloat = 3;

// The 18-byte wave format record, packed as files and format blocks hold it;
// cbSize more bytes may follow it.
#pragma pack(push, 2)
struct WaveFormatEx {
    std::uint16_t wFormatTag = 0;
    std::uint16_t nChannels = 0;
    std::uint32_t nSamplesPerSec = 0;
    std::uint32_t nAvgBytesPerSec = 0;
    std::uint16_t nBlockAlign = 0;
    std::uint16_t wBitsPerSample = 0;
    std::uint16_t cbSize = 0;
};
#pragma pack(pop)
static_assert(sizeof(WaveFormatEx) == 18);
static_assert(offsetof(WaveFormatEx, nSamplesPerSec) == 4);
static_assert(offsetof(WaveFormatEx, cbSize) == 16);

// A media type owns its format block.
struct MediaType {
    Guid majorType{};
    Guid subType{};
    Guid formatType{};
    bool fixedSizeSamples = true;
    bool temporalCompression = false;
    std::uint32_t sampleSize = 0;
    std::vector<std::uint8_t> format;

    // The format block as a wave format, or null when it is not one.
    const WaveFormatEx* waveFormat() const {
        return formatType == kFormatWaveFormatEx && format.size() >= sizeof(WaveFormatEx)
                   ? reinterpret_cast<const WaveFormatEx*>(format.data())
                   : nullptr;
    }
    friend bool operator==(const MediaType&, const MediaType&) = default;
};

// An audio type whose format block is the record and its cbSize tail.
MediaType audioMediaType(const WaveFormatEx& format, const Guid& subType);

// Results of the layer beyond the object model's.
inline constexpr HResult kHrNoMoreItems = 0x00040103;  // an enumeration past its end (a success)
inline constexpr HResult kHrInvalidMediaType = HResult(0x80040200u);
inline constexpr HResult kHrAlreadyConnected = HResult(0x80040204u);
inline constexpr HResult kHrNotConnected = HResult(0x80040209u);
inline constexpr HResult kHrNoAllocator = HResult(0x8004020Au);
inline constexpr HResult kHrBufferOverflow = HResult(0x8004020Du);
inline constexpr HResult kHrNotCommitted = HResult(0x80040211u);
inline constexpr HResult kHrNotStopped = HResult(0x80040224u);
inline constexpr HResult kHrWrongState = HResult(0x80040227u);
inline constexpr HResult kHrTypeNotAccepted = HResult(0x8004022Au);
inline constexpr HResult kHrNoAcceptableTypes = HResult(0x80040207u);
inline constexpr HResult kHrNotInGraph = HResult(0x8004025Fu);
inline constexpr HResult kHrDuplicateFilter = HResult(0x80040269u);

// Wide text: Latin-1 both ways, other characters as '?'; the narrow form is
// what the program's fields hold.
std::u16string widen(std::string_view text);
std::string narrow(std::u16string_view text);

}  // namespace plat
