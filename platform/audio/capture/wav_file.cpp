// WAV reading and writing for the capture backend, little-endian field by
// field. A format whose valid bits fill its container is written as plain
// PCM, any other (24 bits in 4 bytes) as the extensible format.

#include "platform/audio/capture/wav_file.h"

#include <cstring>
#include <vector>

#include "platform/audio/wave.h"

namespace plat::audio {

namespace {

// The cursor is taken by reference and moves past what was written, so a run of put calls lays the
// header fields end to end and their order is the file's layout.
void put16(std::uint8_t*& p, std::uint32_t v) {
    *p++ = std::uint8_t(v);
    *p++ = std::uint8_t(v >> 8);
}
void put32(std::uint8_t*& p, std::uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p, v >> 16);
}
void putTag(std::uint8_t*& p, const char* tag) {
    std::memcpy(p, tag, 4);
    p += 4;
}
std::uint32_t get16(const std::uint8_t* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8; }
std::uint32_t get32(const std::uint8_t* p) { return get16(p) | get16(p + 2) << 16; }

}  // namespace

bool WavWriter::open(const std::string& path, const StreamFormat& format) {
    close();
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) return false;
    format_ = format;
    dataBytes_ = 0;
    const bool extensible = format.validBits != format.containerBytes * 8;
    const std::uint32_t fmtBytes = extensible ? 40 : 16;
    // RIFF header 12, fmt chunk header 8, its body, data chunk header 8: 44 bytes for plain PCM,
    // 68 for extensible, which is exactly the size of the array below. A longer fmt body needs a
    // larger array.
    headerBytes_ = 12 + 8 + fmtBytes + 8;
    std::uint8_t header[68];
    std::uint8_t* p = header;
    putTag(p, "RIFF");
    // The length is not known yet. This size and the data size that ends the header stay zero
    // until close() fills them in.
    put32(p, 0);
    putTag(p, "WAVE");
    putTag(p, "fmt ");
    put32(p, fmtBytes);
    put16(p, extensible ? kWaveFormatExtensible : kWaveFormatPcm);
    put16(p, format.channels);
    put32(p, format.rate);
    put32(p, format.rate * format.frameBytes());
    put16(p, format.frameBytes());
    put16(p, format.containerBytes * 8u);
    if (extensible) {
        put16(p, kWaveExtensionSize);
        put16(p, format.validBits);
        put32(p, kSpeakerFrontLeft | kSpeakerFrontRight);
        std::memcpy(p, kSubFormatPcm, 16);
        p += 16;
    }
    putTag(p, "data");
    put32(p, 0);
    return std::fwrite(header, 1, headerBytes_, file_) == headerBytes_;
}

// Takes interleaved stereo in the common 32-bit form. Zero frames succeed as long as a file is
// open.
bool WavWriter::write(const std::int32_t* samples, std::uint32_t frames) {
    if (!file_ || frames == 0) return file_ != nullptr;
    // Room for 4096 frames of two samples at the widest container, 4 bytes.
    std::uint8_t buffer[4096 * 8];
    while (frames) {
        std::uint32_t n = std::min<std::uint32_t>(frames, 4096);
        samplesFromCommon(samples, format_.containerBytes, buffer, n * 2);
        std::size_t bytes = std::size_t(n) * format_.frameBytes();
        if (std::fwrite(buffer, 1, bytes, file_) != bytes) return false;
        dataBytes_ += bytes;
        samples += n * 2;
        frames -= n;
    }
    return true;
}

bool WavWriter::close() {
    if (!file_) return true;
    std::uint8_t size[4];
    std::uint8_t* p = size;
    // The RIFF size leaves out its own tag and size field, 8 bytes: a 44-byte header with 16 bytes
    // of data gives 52.
    put32(p, std::uint32_t(dataBytes_ + headerBytes_ - 8));
    bool ok = std::fseek(file_, 4, SEEK_SET) == 0 && std::fwrite(size, 1, 4, file_) == 4;
    p = size;
    put32(p, std::uint32_t(dataBytes_));
    ok = ok && std::fseek(file_, long(headerBytes_ - 4), SEEK_SET) == 0 && std::fwrite(size, 1, 4, file_) == 4;
    // fclose stands first so that the file is closed even after a failed step; it also flushes, so
    // a late write error shows up here.
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    return ok;
}

// Walks the chunks until a data chunk follows a usable fmt chunk, and leaves the file at the first
// sample, where read() carries on.
bool WavReader::open(const std::string& path) {
    close();
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) return false;
    std::uint8_t riff[12];
    bool ok = std::fread(riff, 1, 12, file_) == 12 && !std::memcmp(riff, "RIFF", 4) && !std::memcmp(riff + 8, "WAVE", 4);
    bool haveFormat = false;
    while (ok) {
        std::uint8_t chunk[8];
        if (std::fread(chunk, 1, 8, file_) != 8) break;
        std::uint32_t size = get32(chunk + 4);
        // The upper bound keeps the body within f; a fmt chunk outside these sizes is skipped like
        // an unknown one.
        if (!std::memcmp(chunk, "fmt ", 4) && size >= 16 && size <= 64) {
            std::uint8_t f[64];
            if (std::fread(f, 1, size, file_) != size) break;
            if (size & 1) std::fseek(file_, 1, SEEK_CUR);
            std::uint32_t tag = get16(f), blockAlign = get16(f + 12);
            channels_ = std::uint16_t(get16(f + 2));
            containerBytes_ = channels_ ? std::uint16_t(blockAlign / channels_) : 0;
            // Comparing blockAlign with the product rejects a division that left a remainder: 5
            // bytes for 2 channels gives 2, and 2 * 2 is not 5.
            haveFormat = (tag == kWaveFormatPcm || tag == kWaveFormatExtensible) && (channels_ == 1 || channels_ == 2) &&
                         containerBytes_ >= 2 && containerBytes_ <= 4 && blockAlign == channels_ * containerBytes_;
            if (!haveFormat) break;
        } else if (!std::memcmp(chunk, "data", 4) && haveFormat) {
            // Drops a partial last frame: 1002 bytes of 4-byte frames become 1000.
            left_ = size - size % (channels_ * containerBytes_);
            return true;
        } else if (std::fseek(file_, long(size + (size & 1)), SEEK_CUR) != 0) {
            break;
        }
    }
    close();
    return false;
}

// Always fills all the frames asked for, with silence for what the file cannot supply.
void WavReader::read(std::int32_t* samples, std::uint32_t frames) {
    std::uint8_t buffer[4096 * 8];
    std::int32_t common[4096 * 2];
    while (frames) {
        std::uint32_t n = std::min<std::uint32_t>(frames, 4096);
        std::uint32_t frameBytes = std::uint32_t(channels_) * containerBytes_;
        std::uint32_t got = 0;
        // left_ is nonzero only after a successful open(), so frameBytes is not zero in the
        // division below.
        if (file_ && left_) {
            std::size_t want = std::min<std::uint64_t>(left_, std::uint64_t(n) * frameBytes);
            got = std::uint32_t(std::fread(buffer, 1, want, file_) / frameBytes);
            // A short read means the file ends before its header says, so nothing more is tried.
            left_ = got * frameBytes < want ? 0 : left_ - want;
            samplesToCommon(buffer, containerBytes_, common, got * channels_);
        }
        for (std::uint32_t i = 0; i < got; ++i) {
            samples[i * 2] = common[i * channels_];
            // With one channel this is the same index as the line above, so mono goes to both
            // sides.
            samples[i * 2 + 1] = common[i * channels_ + channels_ - 1];
        }
        std::fill(samples + got * 2, samples + n * 2, 0);
        samples += n * 2;
        frames -= n;
    }
}

void WavReader::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    // With nothing left, read() gives silence until another open() succeeds.
    left_ = 0;
}

}  // namespace plat::audio
