// The table of sample layouts and the readers that are not inline.
#include "session/sample_formats.h"

#include <utility>

namespace {

using C = SampleContainer;
using E = SampleEncoding;

// Looks up sample layouts in one constant table and converts single samples between their stored
// bytes and integers. The lookups walk kFormats from the top and return a pointer to the first row
// that fits, or null, so callers must test the result; the pointer stays valid for the whole run
// because the table is static. A row is filled by position and must follow the member order of
// SampleFormat, with frameBytes equal to sampleBytes times channels. SwapSampleBytes starts from a
// layout code and finds its row here, while LoadSampleOf and StoreSampleOf need only the encoding.
constexpr SampleFormat kFormats[] = {
    {kFormat8Stereo, C::Wave, E::Int8, 8, 2, 1, 2, false, kFormat8Stereo, "8 Bit Stereo", "__8_Stereo"},
    {kFormat8Mono, C::Wave, E::Int8, 8, 1, 1, 1, false, kFormat8Mono, "8 Bit Mono", "__8_Mono"},
    {kFormat16Stereo, C::Wave, E::Int16Le, 16, 2, 2, 4, true, kFormat16Stereo, "16 Bit Stereo", "__16_Stereo"},
    {kFormat16Mono, C::Wave, E::Int16Le, 16, 1, 2, 2, true, kFormat16Mono, "16 Bit Mono", "__16_Mono"},
    {kFormat20In3Stereo, C::Wave, E::Int24Le, 20, 2, 3, 6, true, kFormat20In3Stereo, "20 Bit P Stereo", "__20P_Stereo"},
    {kFormat20In3Mono, C::Wave, E::Int24Le, 20, 1, 3, 3, true, kFormat20In3Mono, "20 Bit P Mono", "__20P_Mono"},
    {kFormat24In3Stereo, C::Wave, E::Int24Le, 24, 2, 3, 6, true, kFormat24In3Stereo, "24 Bit P Stereo", "__24P_Stereo"},
    {kFormat24In3Mono, C::Wave, E::Int24Le, 24, 1, 3, 3, true, kFormat24In3Mono, "24 Bit P Mono", "__24P_Mono"},
    {kFormat20In4Stereo, C::Wave, E::Int32Le, 20, 2, 4, 8, true, kFormat20In4Stereo, "20 Bit U Stereo", "__20U_Stereo"},
    {kFormat20In4Mono, C::Wave, E::Int32Le, 20, 1, 4, 4, true, kFormat20In4Mono, "20 Bit U Mono", "__20U_Mono"},
    {kFormat24In4Stereo, C::Wave, E::Int32Le, 24, 2, 4, 8, true, kFormat24In4Stereo, "24 Bit U Stereo", "__24U_Stereo"},
    {kFormat24In4Mono, C::Wave, E::Int32Le, 24, 1, 4, 4, true, kFormat24In4Mono, "24 Bit U Mono", "__24U_Mono"},
    {kFormatFloatStereo, C::Wave, E::Float32Le, 32, 2, 4, 8, true, kFormatFloatStereo, "32 Bit F Stereo", "__32F_Stereo"},
    {kFormatFloatMono, C::Wave, E::Float32Le, 32, 1, 4, 4, true, kFormatFloatMono, "32 Bit F Mono", "__32F_Mono"},
    {kFormatAiff16Stereo, C::Aiff, E::Int16Be, 16, 2, 2, 4, true, kFormat16Stereo, "16 Bit Stereo", "__16_Stereo"},
    {kFormatAiff16Mono, C::Aiff, E::Int16Be, 16, 1, 2, 2, true, kFormat16Mono, "16 Bit Mono", "__16_Mono"},
    {kFormatAiff20Stereo, C::Aiff, E::Int24Be, 20, 2, 3, 6, true, kFormat20In3Stereo, "20 Bit P Stereo", "__20P_Stereo"},
    {kFormatAiff20Mono, C::Aiff, E::Int24Be, 20, 1, 3, 3, true, kFormat20In3Mono, "20 Bit P Mono", "__20P_Mono"},
    {kFormatAiff24Stereo, C::Aiff, E::Int24Be, 24, 2, 3, 6, true, kFormat24In3Stereo, "24 Bit P Stereo", "__24P_Stereo"},
    {kFormatAiff24Mono, C::Aiff, E::Int24Be, 24, 1, 3, 3, true, kFormat24In3Mono, "24 Bit P Mono", "__24P_Mono"},
};

}  // namespace

const SampleFormat* FindSampleFormat(std::int32_t code) {
    for (const SampleFormat& f : kFormats)
        if (f.code == code) return &f;
    return nullptr;
}

const SampleFormat* MatchSampleFormat(SampleContainer container, std::uint32_t bits, std::uint32_t channels,
                                      std::uint32_t blockAlign, bool isFloat) {
    // The block align decides between rows that share a width: 24-bit stereo WAVE with a block
    // align of 6 gives kFormat24In3Stereo, with 8 kFormat24In4Stereo.
    for (const SampleFormat& f : kFormats) {
        if (!f.playable || f.container != container || f.bits != bits || f.channels != channels) continue;
        // This drops float rows for a file not tagged float. The only 32-bit rows are float, so a
        // 32-bit integer file ends in null.
        if (f.isFloat() && !isFloat) continue;
        // AIFF rows and 16-bit WAVE rows are accepted whatever block align the header states.
        if (container == C::Wave && bits != 16 && f.frameBytes != blockAlign) continue;
        return &f;
    }
    return nullptr;
}

const SampleFormat* WaveFormatOfBits(std::uint32_t bits, std::uint32_t channels, std::int32_t packing) {
    // Packing matters only above 16 bits: 24 bits take 3 bytes with packing 2 and 4 otherwise. A
    // width such as 12 gives a byte count too, but no row has those bits, so the result is null.
    const std::uint32_t bytes = bits <= 16 ? bits / 8 : packing == 2 ? 3 : 4;
    for (const SampleFormat& f : kFormats)
        if (f.container == C::Wave && !f.isFloat() && f.bits == bits && f.channels == channels &&
            f.sampleBytes == bytes)
            return &f;
    return nullptr;
}

std::int32_t LoadSampleOf(SampleEncoding encoding, const std::uint8_t* p) {
    std::int32_t v = 0;
    // The encoding arrives as a constant type, so e.value can be a template argument although
    // encoding is known only at run time.
    WithSampleEncoding(encoding, [&](auto e) { v = LoadSample<e.value>(p); });
    return v;
}

void StoreSampleOf(SampleEncoding encoding, std::uint8_t* p, std::uint32_t value) {
    switch (encoding) {
        // Stored 8-bit samples are unsigned around 128. The sum wraps modulo 256, so -128 passed
        // as unsigned becomes 0, 0 becomes 128 and 127 becomes 255, the reverse of LoadSample.
        case E::Int8: p[0] = std::uint8_t(value + 128); break;
        case E::Int16Le: StoreLe16(p, value); break;
        case E::Int16Be: StoreBe16(p, value); break;
        case E::Int24Le: StoreLe24(p, value); break;
        case E::Int24Be: StoreBe24(p, value); break;
        case E::Int32Le: StoreLe32(p, value); break;
        case E::Float32Le: {
            const float f = float(double(value) / 8388608.0);
            std::uint32_t bits;
            std::memcpy(&bits, &f, 4);
            StoreLe32(p, bits);
            break;
        }
    }
}

void SwapSampleBytes(std::uint8_t* buffer, std::uint32_t byteCount, std::int32_t formatCode) {
    const SampleFormat* f = FindSampleFormat(formatCode);
    // The code must be the AIFF one in both directions; passing the waveTwin code leaves the
    // buffer unchanged.
    if (f == nullptr || !f->bigEndian()) return;
    const std::uint32_t n = f->sampleBytes;
    // Swapping the outer bytes reverses a whole sample because big-endian layouts have 2 or 3
    // bytes, and the middle one of 3 stays put. A partial sample at the end is left alone: of 7
    // bytes at 3 each, the last is untouched.
    for (std::uint32_t i = 0; i + n <= byteCount; i += n) std::swap(buffer[i], buffer[i + n - 1]);
}
