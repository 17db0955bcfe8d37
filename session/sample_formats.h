// The sample layouts a sound file's audio may have, each under the code the
// session stores for it, and the one reader and writer of their samples. The
// engine, the peak builder, the header reader and every later reader of audio
// bytes learn a layout's size, order and kind only from this table.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "session/byte_order.h"

// 1-14 little-endian WAVE layouts, odd codes stereo, even mono; 20-25
// big-endian AIFF layouts.
enum SampleFormatCode : std::int32_t {
    kFormat8Stereo = 1,
    kFormat8Mono = 2,
    kFormat16Stereo = 3,
    kFormat16Mono = 4,
    kFormat20In3Stereo = 5,
    kFormat20In3Mono = 6,
    kFormat24In3Stereo = 7,
    kFormat24In3Mono = 8,
    kFormat20In4Stereo = 9,
    kFormat20In4Mono = 10,
    kFormat24In4Stereo = 11,
    kFormat24In4Mono = 12,
    kFormatFloatStereo = 13,
    kFormatFloatMono = 14,
    kFormatAiff16Stereo = 20,
    kFormatAiff16Mono = 21,
    kFormatAiff20Stereo = 22,
    kFormatAiff20Mono = 23,
    kFormatAiff24Stereo = 24,
    kFormatAiff24Mono = 25,
};

enum class SampleContainer : std::uint8_t { Wave, Aiff };

// How one sample is stored. 20-bit samples are stored as 24-bit ones.
enum class SampleEncoding : std::uint8_t { Int8, Int16Le, Int16Be, Int24Le, Int24Be, Int32Le, Float32Le };

struct SampleFormat {
    std::int32_t code;
    SampleContainer container;
    SampleEncoding encoding;
    std::uint16_t bits;  // as a header states them
    std::uint16_t channels;
    std::uint16_t sampleBytes;
    std::uint16_t frameBytes;  // the block align
    // 8-bit layouts are written, never read, reduced or played.
    bool playable;
    // The little-endian layout the audio is written as in a ".wav" (its own
    // code for a WAVE layout); AIFF layouts share its names.
    std::int32_t waveTwin;
    const char* displayName;
    const char* suffixName;

    bool bigEndian() const { return encoding == SampleEncoding::Int16Be || encoding == SampleEncoding::Int24Be; }
    bool isFloat() const { return encoding == SampleEncoding::Float32Le; }
};

// Null for a code that names no layout.
const SampleFormat* FindSampleFormat(std::int32_t code);
// The playable layout a file header describes, or null. In WAVE files the
// block align tells packed from unpacked 20/24-bit samples and is checked for
// float; a float tag on a 16- to 24-bit file is read as integers.
const SampleFormat* MatchSampleFormat(SampleContainer container, std::uint32_t bits, std::uint32_t channels,
                                      std::uint32_t blockAlign, bool isFloat);
// The WAVE layout of a width; packing 2 puts 20 and 24 bits in 3 bytes, any
// other in 4. Null for a width there is no layout of.
const SampleFormat* WaveFormatOfBits(std::uint32_t bits, std::uint32_t channels, std::int32_t packing);

// Full scale 1.0 of a float sample is 8388608, one 24-bit step a unit; the
// result is rounded, unbounded, and NaN for a NaN sample.
inline double FloatSampleSteps(const std::uint8_t* p) {
    const std::uint32_t bits = LoadLe32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return std::nearbyint(static_cast<double>(f) * 8388608.0);
}

// A sample at its own width: 16-bit samples as 16-bit values, 20/24-bit ones
// as 24-bit values, 32-bit integers as they are; float in 24-bit steps,
// saturated at full scale, NaN as silence.
template <SampleEncoding E>
inline std::int32_t LoadSample(const std::uint8_t* p) {
    if constexpr (E == SampleEncoding::Int8) return std::int32_t(p[0]) - 128;
    if constexpr (E == SampleEncoding::Int16Le) return std::int16_t(LoadLe16(p));
    if constexpr (E == SampleEncoding::Int16Be) return std::int16_t(LoadBe16(p));
    if constexpr (E == SampleEncoding::Int24Le) return SignExtend24(LoadLe24(p));
    if constexpr (E == SampleEncoding::Int24Be) return SignExtend24(LoadBe24(p));
    if constexpr (E == SampleEncoding::Int32Le) return std::int32_t(LoadLe32(p));
    if constexpr (E == SampleEncoding::Float32Le) {
        const double v = FloatSampleSteps(p);
        if (v != v) return 0;
        return static_cast<std::int32_t>(v < -8388608.0 ? -8388608.0 : v > 8388608.0 ? 8388608.0 : v);
    }
}
// Bytes of one sample of the encoding.
template <SampleEncoding E>
inline constexpr std::uint32_t kSampleBytesOf = E == SampleEncoding::Int8                                  ? 1
                                                : E == SampleEncoding::Int16Le || E == SampleEncoding::Int16Be ? 2
                                                : E == SampleEncoding::Int24Le || E == SampleEncoding::Int24Be ? 3
                                                                                                               : 4;

// Calls body with the encoding as a compile-time constant
// (std::integral_constant), so a block loop is chosen once per block and its
// samples are read without a switch.
template <typename Body>
inline void WithSampleEncoding(SampleEncoding encoding, Body&& body) {
    using E = SampleEncoding;
    switch (encoding) {
        case E::Int8: body(std::integral_constant<E, E::Int8>{}); break;
        case E::Int16Le: body(std::integral_constant<E, E::Int16Le>{}); break;
        case E::Int16Be: body(std::integral_constant<E, E::Int16Be>{}); break;
        case E::Int24Le: body(std::integral_constant<E, E::Int24Le>{}); break;
        case E::Int24Be: body(std::integral_constant<E, E::Int24Be>{}); break;
        case E::Int32Le: body(std::integral_constant<E, E::Int32Le>{}); break;
        case E::Float32Le: body(std::integral_constant<E, E::Float32Le>{}); break;
    }
}

// LoadSample's value read in one word, which for 3-byte samples takes in the
// byte after the sample: only for samples that are not a buffer's last byte.
template <SampleEncoding E>
inline std::int32_t LoadSampleWide(const std::uint8_t* p) {
    if constexpr (E == SampleEncoding::Int24Le) return std::int32_t(LoadLe32(p) << 8) >> 8;
    if constexpr (E == SampleEncoding::Int24Be) return std::int32_t(LoadBe32(p)) >> 8;
    if constexpr (E != SampleEncoding::Int24Le && E != SampleEncoding::Int24Be) return LoadSample<E>(p);
}

std::int32_t LoadSampleOf(SampleEncoding encoding, const std::uint8_t* p);
// Stores the low bits of value in the encoding; float takes value in 24-bit steps.
void StoreSampleOf(SampleEncoding encoding, std::uint8_t* p, std::uint32_t value);
// Turns big-endian samples into little-endian ones (and back) in place; other
// layouts are left as they are.
void SwapSampleBytes(std::uint8_t* buffer, std::uint32_t byteCount, std::int32_t formatCode);
