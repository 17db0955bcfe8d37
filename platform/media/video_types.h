// Video and stream media types beside the audio ones: the ids of the video,
// stream and interleaved families, subtypes made from FourCC codes, the
// container subtypes a file source offers, and the 88-byte video info format
// block with its bitmap header, laid out as format blocks carry them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/media/media_types.h"

namespace plat {

constexpr std::uint32_t fourCC(char a, char b, char c, char d) {
    return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 | std::uint32_t(std::uint8_t(c)) << 16 |
           std::uint32_t(std::uint8_t(d)) << 24;
}

// FourCC subtypes share the tail of the wave-tag ones.
constexpr Guid fourCCSubtype(std::uint32_t code) {
    return Guid{code, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}
// The FourCC of such a subtype, 0 for any other.
std::uint32_t fourCCOfSubtype(const Guid& subType);

inline constexpr Guid kMediaTypeStream{0xE436EB83, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr Guid kMediaTypeInterleaved = fourCCSubtype(fourCC('i', 'a', 'v', 's'));
inline constexpr Guid kMediaTypeMpeg2Pes{0xE06D8020, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};
// "Any" major type of the module's connect services: every byte 0xFF.
inline constexpr Guid kMediaTypeAny{0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};

inline constexpr Guid kMediaSubtypeDvsd = fourCCSubtype(fourCC('d', 'v', 's', 'd'));
inline constexpr Guid kMediaSubtypeYuy2 = fourCCSubtype(fourCC('Y', 'U', 'Y', '2'));
inline constexpr Guid kMediaSubtypeUyvy = fourCCSubtype(fourCC('U', 'Y', 'V', 'Y'));
inline constexpr Guid kMediaSubtypeRgb24{0xE436EB7D, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr Guid kMediaSubtypeRgb32{0xE436EB7E, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr Guid kMediaSubtypeRgb565{0xE436EB7B, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr Guid kMediaSubtypeAvi{0xE436EB88, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr Guid kMediaSubtypeMpeg1System{0xE436EB84, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr Guid kMediaSubtypeMpeg1Video{0xE436EB86, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr Guid kMediaSubtypeMpeg1VideoCd{0xE436EB85, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr Guid kMediaSubtypeMpeg1Payload{0xE436EB81, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr Guid kMediaSubtypeMpeg2Program{0xE06D8022, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};
inline constexpr Guid kMediaSubtypeMpeg2Video{0xE06D8026, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};
inline constexpr Guid kMediaSubtypeMpeg2Audio{0xE06D802B, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};
inline constexpr Guid kMediaSubtypeAc3{0xE06D802C, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};
inline constexpr Guid kMediaSubtypeQuickTime{0xE436EB89, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr Guid kMediaSubtypeWave{0xE436EB8B, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

inline constexpr Guid kFormatVideoInfo{0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr Guid kFormatDvInfo{0x05589F84, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr Guid kFormatMpegVideo{0x05589F82, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr Guid kFormatMpeg2Video{0xE06D80E3, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};

inline constexpr std::uint32_t kBiRgb = 0;
inline constexpr std::uint32_t kBiBitfields = 3;

#pragma pack(push, 2)
struct BitmapInfoHeader {
    std::uint32_t biSize = 40;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;
    std::uint16_t biPlanes = 1;
    std::uint16_t biBitCount = 0;
    std::uint32_t biCompression = 0;
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;
};

struct VideoInfoHeader {
    std::int32_t rcSource[4] = {};
    std::int32_t rcTarget[4] = {};
    std::uint32_t dwBitRate = 0;
    std::uint32_t dwBitErrorRate = 0;
    std::int64_t avgTimePerFrame = 0;
    BitmapInfoHeader bmiHeader;
};
#pragma pack(pop)
static_assert(sizeof(BitmapInfoHeader) == 40);
static_assert(sizeof(VideoInfoHeader) == 88);
static_assert(offsetof(VideoInfoHeader, avgTimePerFrame) == 40);
static_assert(offsetof(VideoInfoHeader, bmiHeader) == 48);

// Bytes of an uncompressed image: rows padded to 4 bytes.
std::uint32_t bitmapImageBytes(std::int32_t width, std::int32_t height, std::int32_t bits);

// A video type with a video info block: sample size 1, not fixed-size, not
// temporally compressed, as the module's own types are.
MediaType videoInfoMediaType(const Guid& subType, const VideoInfoHeader& info);

// The format block as a video info header (a copy), or false.
bool videoInfoOf(const MediaType& type, VideoInfoHeader* info);

// The bits and compression of an uncompressed video subtype (RGB24, RGB32,
// RGB565, YUY2, UYVY); false for any other.
bool uncompressedLayout(const Guid& subType, std::int32_t* bits, std::uint32_t* compression);

}  // namespace plat
