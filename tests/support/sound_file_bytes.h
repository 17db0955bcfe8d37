// Sound files for fixtures, written by the test itself: plain PCM WAVE or AIFF
// around interleaved little-endian samples (AIFF keeps them big-endian).
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace zvtest {

// Builds a whole PCM sound file in memory from raw sample bytes, and can store it on disk.
// soundFileBytes appends the header field by field through the put helpers, which push onto the
// end of one growing vector, so the order of the calls is the layout of the file. WAVE takes the
// samples as they come, while AIFF gets the bytes of each sample reversed. writeSoundFile builds
// the same bytes and hands them to the stream in one write.
inline void putLittle(std::vector<std::uint8_t>& b, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}
inline void putBig(std::vector<std::uint8_t>& b, std::uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) b.push_back(std::uint8_t(v >> (8 * i)));
}
inline void putTag(std::vector<std::uint8_t>& b, const char* tag) {
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(tag[i]));
}

// samples: frames x channels samples of bits / 8 bytes each, little-endian.
inline std::vector<std::uint8_t> soundFileBytes(bool aiff, std::uint32_t rate, std::uint32_t bits,
                                                std::uint32_t channels, const std::vector<std::uint8_t>& samples) {
    const std::uint32_t width = bits / 8;
    const auto dataBytes = static_cast<std::uint32_t>(samples.size());
    std::vector<std::uint8_t> b;
    b.reserve(64 + samples.size());
    if (!aiff) {
        putTag(b, "RIFF");
        // The size counts what follows this field: 4 for the WAVE tag, 24 for the fmt chunk, 8 for
        // the data chunk's header, then the samples. 100 sample bytes give 136.
        putLittle(b, 36 + dataBytes, 4);
        putTag(b, "WAVE");
        putTag(b, "fmt ");
        putLittle(b, 16, 4);
        putLittle(b, 1, 2);
        putLittle(b, channels, 2);
        putLittle(b, rate, 4);
        putLittle(b, rate * channels * width, 4);
        putLittle(b, channels * width, 2);
        putLittle(b, bits, 2);
        putTag(b, "data");
        putLittle(b, dataBytes, 4);
        b.insert(b.end(), samples.begin(), samples.end());
        return b;
    }
    putTag(b, "FORM");
    // 4 for the AIFF tag, 26 for COMM with its header, and 16 for SSND's header and its two zero
    // words.
    putBig(b, 4 + 26 + 16 + dataBytes, 4);
    putTag(b, "AIFF");
    putTag(b, "COMM");
    putBig(b, 18, 4);
    putBig(b, channels, 2);
    // AIFF stores frames, not bytes: 12 bytes of 16-bit stereo are 3 frames. Neither channels nor
    // width may be zero here.
    putBig(b, dataBytes / (channels * width), 4);
    putBig(b, bits, 2);
    // The rate as an 80-bit extended number: exponent, then the normalised mantissa.
    std::uint64_t mantissa = rate;
    // Each shift doubles the mantissa and lowers the exponent by one, which keeps the value. 48000
    // takes 48 shifts and ends at 16398. The rate must not be zero, or the top bit is never
    // reached.
    int exponent = 16383 + 63;
    while ((mantissa & (std::uint64_t{1} << 63)) == 0) mantissa <<= 1, --exponent;
    putBig(b, std::uint64_t(exponent), 2);
    putBig(b, mantissa, 8);
    putTag(b, "SSND");
    putBig(b, 8 + dataBytes, 4);
    putBig(b, 0, 4);
    putBig(b, 0, 4);
    for (std::size_t at = 0; at + width <= samples.size(); at += width)
        for (std::uint32_t k = width; k-- > 0;) b.push_back(samples[at + k]);
    return b;
}

inline void writeSoundFile(const std::string& hostPath, bool aiff, std::uint32_t rate, std::uint32_t bits,
                           std::uint32_t channels, const std::vector<std::uint8_t>& samples) {
    const std::vector<std::uint8_t> b = soundFileBytes(aiff, rate, bits, channels, samples);
    std::ofstream(hostPath, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                    static_cast<std::streamsize>(b.size()));
}

}  // namespace zvtest
