// Video media types.
#include "platform/media/video_types.h"

#include <cstring>

namespace plat {

// Converts between video subtypes, format blocks and the numbers that describe an image. A FourCC
// subtype carries its code in data1 and shares the remaining fields with its whole family, so
// comparing those fields with a subtype built from code 0 tells whether data1 is a FourCC. Format
// blocks are copied in and out as bytes, so callers work on their own VideoInfoHeader.
std::uint32_t fourCCOfSubtype(const Guid& subType) {
    const Guid tail = fourCCSubtype(0);
    if (subType.data2 != tail.data2 || subType.data3 != tail.data3 ||
        std::memcmp(subType.data4, tail.data4, sizeof tail.data4) != 0)
        return 0;
    return subType.data1;
}

std::uint32_t bitmapImageBytes(std::int32_t width, std::int32_t height, std::int32_t bits) {
    // Rounds a row up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, which take 3 words
    // or 12 bytes. Negative sizes count by magnitude, as bitmaps use a negative height for
    // top-down rows.
    const std::int64_t row = ((std::int64_t(width < 0 ? -width : width) * bits + 31) / 32) * 4;
    return std::uint32_t(row * (height < 0 ? -height : height));
}

MediaType videoInfoMediaType(const Guid& subType, const VideoInfoHeader& info) {
    MediaType t;
    t.majorType = kMediaTypeVideo;
    t.subType = subType;
    t.formatType = kFormatVideoInfo;
    t.fixedSizeSamples = false;
    t.temporalCompression = false;
    t.sampleSize = 1;
    t.format.resize(sizeof(VideoInfoHeader));
    std::memcpy(t.format.data(), &info, sizeof info);
    return t;
}

bool videoInfoOf(const MediaType& type, VideoInfoHeader* info) {
    // A longer block is accepted and its extra bytes ignored; on false, info is left untouched.
    if (type.formatType != kFormatVideoInfo || type.format.size() < sizeof(VideoInfoHeader)) return false;
    std::memcpy(info, type.format.data(), sizeof *info);
    return true;
}

bool uncompressedLayout(const Guid& subType, std::int32_t* bits, std::uint32_t* compression) {
    struct Row {
        Guid subType;
        std::int32_t bits;
        std::uint32_t compression;
    };
    static const Row rows[] = {{kMediaSubtypeRgb24, 24, kBiRgb},
                               {kMediaSubtypeRgb32, 32, kBiRgb},
                               {kMediaSubtypeRgb565, 16, kBiBitfields},
                               {kMediaSubtypeYuy2, 16, fourCC('Y', 'U', 'Y', '2')},
                               {kMediaSubtypeUyvy, 16, fourCC('U', 'Y', 'V', 'Y')}};
    for (const Row& r : rows) {
        if (r.subType != subType) continue;
        // Either output may be null when the caller needs only the other or just the yes or no.
        if (bits) *bits = r.bits;
        if (compression) *compression = r.compression;
        return true;
    }
    return false;
}

}  // namespace plat
