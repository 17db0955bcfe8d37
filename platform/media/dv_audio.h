// The sound inside a DV frame: 16-bit stereo PCM in the frame's audio
// blocks (or a camera's 12-bit pairs at 32 kHz), described by the audio
// source pack. The DV splitter reads it out of each frame and the DV
// multiplexer writes it in, always 16-bit; both keep every byte of the frame
// that does not carry the samples or their description.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

inline constexpr std::size_t kDvFrameBytesNtsc = 120000;
inline constexpr std::size_t kDvFrameBytesPal = 144000;

// Sample frames one DV frame can carry at a rate (32000, 44100 or 48000):
// the fewest the source pack can describe and the most its blocks hold.
// Both 0 for another rate.
struct DvAudioRange {
    std::int32_t least = 0;
    std::int32_t most = 0;
};
DvAudioRange dvAudioRange(bool pal, std::int32_t rate);

struct DvFrameSound {
    std::int32_t rate = 0;     // samples a second
    std::int32_t samples = 0;  // stereo sample frames in this frame
    std::int32_t bits = 16;    // 16, or 12 for 32 kHz sound in two pairs
};

// What the frame's source pack says, false for a frame of another size,
// without the pack, or with sound in a layout other than those above.
bool dvFrameSound(const std::uint8_t* frame, std::size_t bytes, DvFrameSound* sound);

// Copies the frame's samples as interleaved little-endian 16-bit stereo into
// pcm (room for sound.samples x 4 bytes; of 12-bit sound the first pair,
// widened); false as dvFrameSound.
bool readDvFrameAudio(const std::uint8_t* frame, std::size_t bytes, std::uint8_t* pcm, DvFrameSound* sound);

// Writes samples stereo sample frames of little-endian 16-bit PCM into the
// frame at rate; fewer than the range's least are made up with silence,
// more than its most are not written. False, the frame untouched, for a
// frame that is not DV of 120000 or 144000 bytes or an unknown rate.
bool writeDvFrameAudio(std::uint8_t* frame, std::size_t bytes, std::int32_t rate, const std::uint8_t* pcm,
                       std::int32_t samples);

}  // namespace plat
