// The WAV files of the capture backend: a writer that takes the common 32-bit
// samples and stores them in the device's own container, and a reader that
// gives any 16-, 24- or 32-bit integer file back in the common form.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/audio/audio_backend.h"

namespace plat::audio {

class WavWriter {
public:
    ~WavWriter() { close(); }
    // False when the file cannot be made.
    bool open(const std::string& path, const StreamFormat& format);
    // Stereo frames of common samples; false on a failed write.
    bool write(const std::int32_t* samples, std::uint32_t frames);
    // Writes the final sizes; false when that failed.
    bool close();

private:
    std::FILE* file_ = nullptr;
    StreamFormat format_;
    std::uint32_t headerBytes_ = 0;
    std::uint64_t dataBytes_ = 0;
};

class WavReader {
public:
    ~WavReader() { close(); }
    // False when the file is missing or not a PCM integer WAV of 1 or 2 channels.
    bool open(const std::string& path);
    // Fills stereo frames of common samples, silence after the end.
    void read(std::int32_t* samples, std::uint32_t frames);
    void close();

private:
    std::FILE* file_ = nullptr;
    std::uint16_t channels_ = 0;
    std::uint16_t containerBytes_ = 0;
    std::uint64_t left_ = 0;  // data bytes not read yet
};

}  // namespace plat::audio
