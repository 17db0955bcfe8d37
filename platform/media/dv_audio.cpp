// The sound inside a DV frame. A frame is 10 (525 lines) or 12 (625 lines)
// DIF sequences of 150 blocks of 80 bytes; each sequence has 9 audio blocks,
// one in front of every 15 video blocks, whose bytes 3-7 are a pack and whose
// bytes 8-79 hold 36 big-endian 16-bit samples. The first half of the
// sequences carries the left channel, the second half the right, each
// sample shuffled over sequences and blocks so that a damaged stretch of
// tape loses scattered samples rather than a run of them.
#include "platform/media/dv_audio.h"

#include <algorithm>
#include <cstring>

namespace plat {
namespace {

constexpr std::size_t kBlockBytes = 80;
constexpr std::size_t kSequenceBytes = 150 * kBlockBytes;
constexpr std::uint8_t kSourcePack = 0x50;
constexpr std::uint8_t kSectionAudio = 3;  // the section type of an audio block's id

struct Layout {
    bool pal = false;
    int sequences = 0;  // DIF sequences in the frame
};

bool layoutOf(std::size_t bytes, Layout* l) {
    if (bytes == kDvFrameBytesNtsc) *l = {false, 10};
    else if (bytes == kDvFrameBytesPal) *l = {true, 12};
    else return false;
    return true;
}

// Audio block block (0-8) of DIF sequence sequence.
std::size_t audioBlockAt(int sequence, int block) {
    return std::size_t(sequence) * kSequenceBytes + (6 + 16 * std::size_t(block)) * kBlockBytes;
}

// A frame whose every audio block has an audio block's id; anything else is
// not DV, or is damaged where the sound would go.
bool hasAudioBlocks(const std::uint8_t* frame, const Layout& l) {
    for (int s = 0; s < l.sequences; ++s)
        for (int b = 0; b < 9; ++b)
            if ((frame[audioBlockAt(s, b)] >> 5) != kSectionAudio) return false;
    return true;
}

// The audio block in which sequences carry their source pack: the fourth of
// an even sequence, the first of an odd one.
int sourcePackBlock(int sequence) { return sequence % 2 == 0 ? 3 : 0; }

// Byte of the frame that holds channel channel of stereo sample n; 12-bit
// pairs share three bytes in the first half's sequences.
std::size_t sampleAt(const Layout& l, int n, int channel, int bits = 16) {
    const int half = l.sequences / 2;
    const int perBlock = l.pal ? 18 : 15;  // samples a block row spans before the next block
    const int sequence = (n / 3 + 2 * (n % 3)) % half + (bits == 16 ? channel * half : 0);
    const int block = 3 * (n % 3) + (n % (3 * perBlock)) / perBlock;
    const int word = n / (3 * perBlock);
    return audioBlockAt(sequence, block) + 8 + std::size_t(bits == 16 ? 2 : 3) * std::size_t(word);
}

// A 12-bit sample widened: linear near zero, each step of the code further
// out doubling the step of the value.
std::int16_t widen12(std::uint16_t code) {
    if (code == 0x800) return 0;  // the error code: a sample the camera lost
    std::uint16_t v = code < 0x800 ? code : std::uint16_t(code | 0xF000);
    const int shift = (v & 0xF00) >> 8;
    if (shift < 2 || shift > 13) return std::int16_t(v);
    if (shift < 8) return std::int16_t(std::uint16_t(v - 256 * (shift - 1)) << (shift - 1));
    const int down = 14 - shift;
    return std::int16_t((std::uint16_t(v + 256 * down + 1) << down) - 1);
}

std::int32_t rateCode(std::int32_t rate) { return rate == 48000 ? 0 : rate == 44100 ? 1 : rate == 32000 ? 2 : -1; }

}  // namespace

DvAudioRange dvAudioRange(bool pal, std::int32_t rate) {
    // The source pack counts a frame's samples from the least, in six bits.
    static constexpr std::int32_t leastNtsc[] = {1580, 1452, 1053}, leastPal[] = {1896, 1742, 1264};
    const std::int32_t code = rateCode(rate);
    if (code < 0) return {};
    const std::int32_t least = (pal ? leastPal : leastNtsc)[code];
    const std::int32_t blocks = (pal ? 12 : 10) * 9 * 36 / 2;  // 16-bit words of both channels, halved
    return {least, std::min(least + 63, blocks)};
}

bool dvFrameSound(const std::uint8_t* frame, std::size_t bytes, DvFrameSound* sound) {
    Layout l;
    if (!frame || !layoutOf(bytes, &l) || !hasAudioBlocks(frame, l)) return false;
    for (int s = 0; s < l.sequences; ++s) {
        const std::uint8_t* pack = frame + audioBlockAt(s, sourcePackBlock(s)) + 3;
        if (pack[0] != kSourcePack) continue;
        const int stype = pack[3] & 0x1F, smp = (pack[4] >> 3) & 7, quantization = pack[4] & 7;
        static constexpr std::int32_t rates[] = {48000, 44100, 32000};
        // One 16-bit pair, or a camera's 12-bit pairs (two or four channels) at 32 kHz.
        const bool twelve = quantization == 1 && smp == 2 && (stype == 0 || stype == 2);
        if (smp > 2 || !(twelve || (quantization == 0 && stype == 0))) return false;
        const DvAudioRange range = dvAudioRange(l.pal, rates[smp]);
        const std::int32_t samples = range.least + (pack[1] & 0x3F);
        const std::int32_t room = twelve ? l.sequences / 2 * 9 * 24 : range.most;
        if (samples > std::min(range.most, room)) return false;
        if (sound) *sound = {rates[smp], samples, twelve ? 12 : 16};
        return true;
    }
    return false;
}

bool readDvFrameAudio(const std::uint8_t* frame, std::size_t bytes, std::uint8_t* pcm, DvFrameSound* sound) {
    DvFrameSound found;
    if (!dvFrameSound(frame, bytes, &found) || !pcm) return false;
    Layout l;
    layoutOf(bytes, &l);
    for (int n = 0; n < found.samples; ++n) {
        if (found.bits == 12) {
            const std::uint8_t* at = frame + sampleAt(l, n, 0, 12);
            const std::int16_t pair[2] = {widen12(std::uint16_t(at[0] << 4 | at[2] >> 4)),
                                          widen12(std::uint16_t(at[1] << 4 | (at[2] & 0x0F)))};
            for (int c = 0; c < 2; ++c) {
                pcm[4 * n + 2 * c] = std::uint8_t(pair[c]);
                pcm[4 * n + 2 * c + 1] = std::uint8_t(std::uint16_t(pair[c]) >> 8);
            }
            continue;
        }
        for (int c = 0; c < 2; ++c) {
            const std::uint8_t* at = frame + sampleAt(l, n, c);
            pcm[4 * n + 2 * c] = at[1];
            pcm[4 * n + 2 * c + 1] = at[0];
        }
    }
    if (sound) *sound = found;
    return true;
}

bool writeDvFrameAudio(std::uint8_t* frame, std::size_t bytes, std::int32_t rate, const std::uint8_t* pcm,
                       std::int32_t samples) {
    Layout l;
    if (!frame || !layoutOf(bytes, &l) || rateCode(rate) < 0 || !hasAudioBlocks(frame, l)) return false;
    const DvAudioRange range = dvAudioRange(l.pal, rate);
    const std::int32_t given = pcm ? std::clamp(samples, 0, range.most) : 0;
    const std::int32_t carried = std::max(given, range.least);
    for (int n = 0; n < carried; ++n)
        for (int c = 0; c < 2; ++c) {
            std::uint8_t* at = frame + sampleAt(l, n, c);
            at[0] = n < given ? pcm[4 * n + 2 * c + 1] : 0;
            at[1] = n < given ? pcm[4 * n + 2 * c] : 0;
        }
    const std::uint8_t size = std::uint8_t(carried - range.least);
    const std::uint8_t smp = std::uint8_t(rateCode(rate));
    for (int s = 0; s < l.sequences; ++s) {
        std::uint8_t* pack = frame + audioBlockAt(s, sourcePackBlock(s)) + 3;
        // A pack already there keeps its other bits, so a frame written with
        // the sound it came with leaves byte for byte.
        if (pack[0] != kSourcePack) {
            const bool right = s >= l.sequences / 2;
            const std::uint8_t fresh[5] = {kSourcePack, 0xC0, std::uint8_t(right ? 1 : 0), 0xC0, 0x80};
            std::memcpy(pack, fresh, sizeof fresh);
        }
        pack[1] = std::uint8_t((pack[1] & 0xC0) | size);
        pack[3] = std::uint8_t((pack[3] & 0xC0) | (l.pal ? 0x20 : 0));
        pack[4] = std::uint8_t((pack[4] & 0xC0) | smp << 3);
    }
    return true;
}

}  // namespace plat
