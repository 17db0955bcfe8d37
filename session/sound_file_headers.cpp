// Sound-file headers: recognising RIFF WAVE and AIFF files (where the audio
// starts, how long it is and its sample layout), the one canonical 44-byte
// WAVE header the program writes and the size fix once the audio is appended,
// and the names of the sample layouts.
//
// Chunks are found by walking their sizes; only when a walk does not reach
// both chunks is the header scanned byte by byte for their tags, so a file
// whose chunk sizes are wrong still reads, and a LIST text that happens to
// hold "data" or "fmt" never misplaces the audio.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/interface_kit.h"
#include "app/main_window.h"
#include "platform/fs/file.h"
#include "session/byte_order.h"
#include "session/sound_files.h"

namespace {

constexpr std::uint32_t kScratchBytes = 0x40000;
// Searches start at byte 12 and share this budget, so nothing past the
// scratch area is ever looked at.
constexpr std::uint32_t kSearchEnd = 12 + (kScratchBytes - 1000);
constexpr std::uint32_t kFixScratchBytes = 0x10000;
constexpr std::uint32_t kFixScanPositions = 19000;
constexpr std::uint32_t kCanonicalHeaderBytes = 44;

constexpr std::uint16_t kTagPcm = 1;
constexpr std::uint16_t kTagFloat = 3;
constexpr std::uint16_t kTagExtensible = 0xFFFE;

std::uint8_t* scratchArea() {
    thread_local std::vector<std::uint8_t> scratch(kScratchBytes);
    return scratch.data();
}

bool tagAt(const std::uint8_t* buf, std::uint32_t pos, const char* tag, std::uint32_t length) {
    return std::memcmp(buf + pos, tag, length) == 0;
}

// The first place of tag at or after from whose bytes all lie before end; -1 when none.
std::int64_t scanFor(const std::uint8_t* buf, std::uint32_t from, std::uint32_t end,
                     const char* tag, std::uint32_t length) {
    for (std::uint32_t pos = from; pos + length <= end; ++pos)
        if (tagAt(buf, pos, tag, length)) return pos;
    return -1;
}

struct ChunkPlaces {
    std::int64_t format = -1;  // chunk id positions
    std::int64_t data = -1;
};

// Walks the chunks from byte 12 by their sizes (padded to even); a walk that
// meets anything but a four-character id stops there.
ChunkPlaces walkChunks(const std::uint8_t* buf, std::uint32_t end, const char* formatTag,
                       const char* dataTag, bool bigEndian) {
    ChunkPlaces places;
    std::uint64_t pos = 12;
    while (pos + 8 <= end) {
        const std::uint8_t* id = buf + pos;
        for (int i = 0; i < 4; ++i)
            if (id[i] < 0x20 || id[i] > 0x7E) return places;
        if (places.format < 0 && tagAt(buf, std::uint32_t(pos), formatTag, 4)) places.format = std::int64_t(pos);
        if (tagAt(buf, std::uint32_t(pos), dataTag, 4)) {
            places.data = std::int64_t(pos);
            return places;  // its size may be a placeholder; nothing after it matters
        }
        std::uint32_t size = bigEndian ? LoadBe32(id + 4) : LoadLe32(id + 4);
        pos += 8 + std::uint64_t(size) + (size & 1);
    }
    return places;
}

// AIFF's 80-bit extended rate, rounded to the nearest integer with ties to
// even; 0 for a negative, fractional-only or too large value.
std::uint32_t extendedToRate(const std::uint8_t* p) {
    std::uint32_t signExp = LoadBe16(p);
    std::uint64_t mantissa = std::uint64_t(LoadBe32(p + 2)) << 32 | LoadBe32(p + 6);
    if (signExp & 0x8000) return 0;
    std::int32_t shift = 16383 + 63 - std::int32_t(signExp & 0x7FFF);
    if (shift < 32 || shift > 64) return 0;  // at least 2^32, or below 1/2
    std::uint64_t q = shift == 64 ? 0 : mantissa >> shift;
    std::uint64_t rest = shift == 64 ? mantissa : mantissa & ((std::uint64_t(1) << shift) - 1);
    std::uint64_t half = std::uint64_t(1) << (shift - 1);
    if (rest > half || (rest == half && (q & 1))) ++q;
    return q > 0xFFFFFFFFu ? 0 : std::uint32_t(q);
}

struct Parsed {
    std::int32_t dataOffset = -1;  // 0 unknown type
    std::uint32_t dataBytes = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t bits = 0;
    std::uint32_t channels = 0;
    std::uint32_t blockAlign = 0;  // as the WAVE header states it
    std::uint16_t tag = 0;
    bool isFloat = false;
    bool aiff = false;
};

void parseWave(const std::uint8_t* buf, Parsed& out) {
    ChunkPlaces places = walkChunks(buf, kSearchEnd, "fmt ", "data", false);
    std::int64_t fmt = places.format;
    std::int64_t data = places.data;
    bool walked = fmt >= 0 && data >= 0;
    if (!walked) {
        fmt = scanFor(buf, 12, kSearchEnd, "fmt", 3);
        if (fmt < 0) return;
    }
    std::uint32_t field = std::uint32_t(fmt) + 8;
    if (field + 16 > kSearchEnd) return;
    out.tag = LoadLe16(buf + field);
    out.channels = LoadLe16(buf + field + 2);
    out.sampleRate = LoadLe32(buf + field + 4);
    out.blockAlign = LoadLe16(buf + field + 12);
    out.bits = LoadLe16(buf + field + 14);
    field += 16;
    if (out.tag != kTagPcm && out.tag != kTagFloat && out.tag != kTagExtensible) return;
    out.isFloat = out.tag == kTagFloat;
    if (out.tag == kTagExtensible) {
        field += 8;  // extension size, valid bits, channel mask
        if (field + 2 > kSearchEnd) return;
        out.isFloat = LoadLe16(buf + field) == kTagFloat;
        field += 2;
    }
    if (!walked) {
        data = scanFor(buf, field, kSearchEnd, "data", 4);
        if (data < 0) return;
    }
    if (std::uint32_t(data) + 8 > kSearchEnd) return;
    out.dataBytes = LoadLe32(buf + data + 4);
    out.dataOffset = std::int32_t(data + 8);
}

void parseAiff(const std::uint8_t* buf, Parsed& out) {
    out.aiff = true;
    ChunkPlaces places = walkChunks(buf, kSearchEnd, "COMM", "SSND", true);
    std::int64_t comm = places.format;
    std::int64_t ssnd = places.data;
    bool walked = comm >= 0 && ssnd >= 0;
    if (!walked) {
        comm = scanFor(buf, 12, kSearchEnd, "COMM", 4);
        if (comm < 0) return;
    }
    std::uint32_t field = std::uint32_t(comm) + 8;
    if (field + 18 > kSearchEnd) return;
    out.channels = LoadBe16(buf + field);
    std::uint32_t frames = LoadBe32(buf + field + 2);
    out.bits = LoadBe16(buf + field + 6);
    if (out.channels > 2) return;
    std::uint32_t bytesPerSample = out.bits == 16 ? 2 : (out.bits == 20 || out.bits == 24) ? 3 : 0;
    if (bytesPerSample == 0) return;
    std::uint64_t bytes = std::uint64_t(frames) * out.channels * bytesPerSample;
    out.dataBytes = bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : std::uint32_t(bytes);
    out.sampleRate = extendedToRate(buf + field + 8);
    if (!walked) {
        ssnd = scanFor(buf, field + 8, kSearchEnd, "SSND", 4);
        if (ssnd < 0) return;
    }
    if (std::uint32_t(ssnd) + 16 > kSearchEnd) return;
    if (LoadBe32(buf + ssnd + 8) != 0 || LoadBe32(buf + ssnd + 12) != 0) return;
    out.dataOffset = std::int32_t(ssnd + 16);
}

// The layout the program plays the file as, or null.
const SampleFormat* chooseFormat(const Parsed& p) {
    return MatchSampleFormat(p.aiff ? SampleContainer::Aiff : SampleContainer::Wave, p.bits, p.channels,
                             p.blockAlign, p.isFloat);
}

void warnHeaderUpdate() {
    ShowWarning("Trouble Updating File Header!");
}

}  // namespace

void ReadSoundFileHeader(SoundFileInfo* info) {
    info->dataOffset = -1;
    if (info->handle == kMissingFileHandle) return;
    std::uint8_t* buf = scratchArea();
    std::uint32_t got = 0;
    if (RewindFile(info->handle) != 0 || !plat::readFile(info->handle, buf, kScratchBytes, &got))
        return;
    std::memset(buf + got, 0, kScratchBytes - got);

    Parsed p;
    if (tagAt(buf, 0, "RIFF", 4) && tagAt(buf, 8, "WAVE", 4)) {
        parseWave(buf, p);
    } else if (tagAt(buf, 0, "FORM", 4) && tagAt(buf, 8, "AIFF", 4)) {
        parseAiff(buf, p);
    } else {
        info->dataOffset = 0;
        return;
    }
    if (p.dataOffset <= 0) return;
    // Other channel counts would be read as frames of the wrong size; a rate
    // of 0 would divide by zero wherever positions are converted.
    if ((p.channels != 1 && p.channels != 2) || p.sampleRate == 0) return;

    std::uint64_t size = 0;
    if (QueryFileSize(info->handle, &size) != 0) return;
    const SampleFormat* format = chooseFormat(p);
    if (format == nullptr) return;

    std::uint64_t available = size > std::uint64_t(p.dataOffset) ? size - std::uint64_t(p.dataOffset) : 0;
    info->sizeLow = std::uint32_t(size);
    info->sizeHigh = std::uint32_t(size >> 32);
    info->dataBytes = std::uint32_t(std::min<std::uint64_t>(p.dataBytes, available));
    info->sampleRate = p.sampleRate;
    info->bits = p.bits;
    info->channels = p.channels;
    info->formatCode = format->code;
    info->blockAlign = format->frameBytes;
    info->dataOffset = p.dataOffset;
}

std::int32_t WriteWaveHeader(SoundFileInfo* info) {
    const SampleFormat* row = FindSampleFormat(info->formatCode);
    if (row == nullptr || row->container != SampleContainer::Wave) row = FindSampleFormat(kFormat16Stereo);
    std::uint8_t h[kCanonicalHeaderBytes] = {};
    std::memcpy(h, "RIFF", 4);
    StoreLe32(h + 4, 36);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    StoreLe32(h + 16, 16);
    StoreLe16(h + 20, row->isFloat() ? kTagFloat : kTagPcm);
    StoreLe16(h + 22, row->channels);
    StoreLe32(h + 24, info->sampleRate);
    StoreLe32(h + 28, info->sampleRate * row->frameBytes);
    StoreLe16(h + 32, row->frameBytes);
    StoreLe16(h + 34, row->bits);
    std::memcpy(h + 36, "data", 4);
    std::uint32_t done = 0;
    if (RewindFile(info->handle) != 0 || !plat::writeFile(info->handle, h, sizeof h, &done) ||
        done != sizeof h)
        return 1;
    info->sizeLow = kCanonicalHeaderBytes;
    info->sizeHigh = 0;
    info->dataBytes = 0;
    info->dataOffset = kCanonicalHeaderBytes;
    info->blockAlign = row->frameBytes;
    info->bits = row->bits;
    info->channels = row->channels;
    return 0;
}

std::int32_t FixWaveHeader(plat::FileH handle) {
    std::uint8_t* buf = scratchArea();
    std::memset(buf, 0, kFixScratchBytes);
    std::uint32_t got = 0;
    std::uint64_t size = 0;
    if (RewindFile(handle) != 0 || !plat::readFile(handle, buf, kFixScratchBytes, &got) ||
        QueryFileSize(handle, &size) != 0) {
        warnHeaderUpdate();
        return 1;
    }
    // Sizes written into anything but a WAVE file would damage it.
    if (!tagAt(buf, 0, "RIFF", 4) || !tagAt(buf, 8, "WAVE", 4)) {
        warnHeaderUpdate();
        return 1;
    }
    std::int64_t data = walkChunks(buf, std::min(got, kFixScratchBytes), "fmt ", "data", false).data;
    if (data < 0) data = scanFor(buf, 8, std::min<std::uint32_t>(8 + kFixScanPositions + 3, got), "data", 4);
    std::uint64_t behindSize = std::uint64_t(data) + 8;
    if (data < 0 || behindSize > size) {
        warnHeaderUpdate();
        return 1;
    }
    StoreLe32(buf + 4, std::uint32_t(std::min<std::uint64_t>(size - 8, 0xFFFFFFFFu)));
    StoreLe32(buf + data + 4, std::uint32_t(std::min<std::uint64_t>(size - behindSize, 0xFFFFFFFFu)));
    std::uint32_t done = 0;
    if (RewindFile(handle) != 0 || !plat::writeFile(handle, buf, std::uint32_t(behindSize), &done) ||
        done != behindSize) {
        warnHeaderUpdate();
        return 1;
    }
    return 0;
}

void GetSampleFormatName(std::int32_t formatCode, char* text, std::int32_t suffixForm) {
    const SampleFormat* row = FindSampleFormat(formatCode);
    if (!row) return;
    const char* name = suffixForm ? row->suffixName : row->displayName;
    std::memcpy(text, name, std::strlen(name) + 1);
}

std::int32_t SampleFormatFromBits(std::int32_t bits, std::int32_t mono, std::int32_t packing) {
    const SampleFormat* f = bits > 0 ? WaveFormatOfBits(std::uint32_t(bits), mono ? 1 : 2, packing) : nullptr;
    return f != nullptr ? f->code : kFormat16Stereo;
}

std::int32_t QueryFileSize(plat::FileH handle, std::uint64_t* size) {
    if (!plat::getFileSize(handle, *size)) {
        *size = ~std::uint64_t(0);
        return 1;
    }
    return 0;
}

std::int32_t RewindFile(plat::FileH handle) {
    return plat::setFilePointer(handle, 0, plat::kFileBegin, nullptr) ? 0 : 1;
}

std::int32_t SeekFileEnd(plat::FileH handle, std::uint32_t* position) {
    std::uint64_t at = 0;
    if (!plat::setFilePointer(handle, 0, plat::kFileEnd, &at)) return 1;
    if (position) *position = std::uint32_t(at);
    return 0;
}
