// BMP reading and writing, field by field in little-endian order.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/base/errors.h"
#include "platform/fs/paths.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/bmp.h"
#include "platform/gfx/gfx_internal.h"

namespace plat {

using namespace gfx_detail;

namespace {

// Decodes BMP data from memory or a file into a DIB section, and encodes a bitmap as an
// uncompressed 24-bit BMP. The headers are parsed and checked first, then the masks or palette are
// read, and the pixel block is bounds-checked as a whole before rows are decoded. Both directions
// pass through rows of 0x00RRGGBB pixels and the canvas span calls, which hide the bitmap's own
// depth and row order. Saving encodes in memory, writes a temporary file and renames it over the
// target.
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kCompressionRgb = 0;
constexpr std::uint32_t kCompressionBitFields = 3;
// Skins and pictures stay far below this; it keeps a lying header from
// asking for gigabytes.
constexpr std::int64_t kMaxReadPixels = std::int64_t(1) << 26;

// Reads little-endian fields at an offset, refusing anything past the end.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    // Compares n with the bytes left instead of adding it to offset, so a huge length from the
    // file cannot wrap round. With 20 bytes, offset 14 leaves 6.
    bool has(std::size_t offset, std::size_t n) const { return offset <= size_ && n <= size_ - offset; }
    // Does no bounds check, like u16 and at; callers must have covered the range with has first.
    std::uint32_t u32(std::size_t o) const {
        return std::uint32_t(data_[o]) | (std::uint32_t(data_[o + 1]) << 8) | (std::uint32_t(data_[o + 2]) << 16) |
               (std::uint32_t(data_[o + 3]) << 24);
    }
    std::uint16_t u16(std::size_t o) const { return std::uint16_t(data_[o] | (data_[o + 1] << 8)); }
    const std::uint8_t* at(std::size_t o) const { return data_ + o; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// Extracts a channel under a bit-field mask, scaled to 8 bits.
std::uint32_t channel(std::uint32_t v, std::uint32_t mask) {
    // A zero mask would also keep the search for its lowest set bit below from ending.
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    std::uint32_t bits = mask >> shift, value = (v & mask) >> shift;
    int width = 0;
    while (width < 32 && ((bits >> width) & 1)) ++width;
    if (width >= 8) return value >> (width - 8);
    // Narrow channels are stretched with rounding so that full stays full. Under 0x7C00 bits is
    // 31, so 31 gives 255 and 16 gives (4080 + 15) / 31 = 132.
    return (value * 255 + (bits / 2)) / bits;
}

BitmapH fail() {
    setLastError(kErrorInvalidParameter);
    return kNoHandle;
}

// The file and image headers: what the pixels are and where they start.
struct ImageHead {
    std::uint32_t offBits = 0;
    std::uint32_t headerSize = 0;
    // Both sides are 64-bit so that negating the lowest 32-bit height, and multiplying the two
    // sides, cannot overflow.
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool topDown = false;
    std::uint16_t bpp = 0;
    std::uint32_t compression = kCompressionRgb;
    std::uint32_t colorsUsed = 0;
    std::size_t paletteEntry = 4;
};

bool readHead(const Reader& in, ImageHead& head) {
    // Asks for 18 bytes, the file header and the size field of the next one, before any of them is
    // looked at.
    if (!in.has(0, kFileHeaderSize + 4) || in.at(0)[0] != 'B' || in.at(0)[1] != 'M') return false;
    head.offBits = in.u32(10);
    head.headerSize = in.u32(kFileHeaderSize);
    const std::size_t h = kFileHeaderSize;
    // Accepts a 12-byte header or one of at least 40 bytes, wholly present. This one check covers
    // the field reads in both branches below.
    if (!in.has(h, head.headerSize) || (head.headerSize != kCoreHeaderSize && head.headerSize < kInfoHeaderSize))
        return false;
    std::uint16_t planes;
    // The short header has unsigned 16-bit sides, so it cannot ask for top-down rows. Its palette
    // entries take 3 bytes instead of 4, and compression and colour count keep their defaults.
    if (head.headerSize == kCoreHeaderSize) {
        head.width = in.u16(h + 4);
        head.height = in.u16(h + 6);
        planes = in.u16(h + 8);
        head.bpp = in.u16(h + 10);
        head.paletteEntry = 3;
    } else {
        head.width = std::int32_t(in.u32(h + 4));
        head.height = std::int32_t(in.u32(h + 8));
        planes = in.u16(h + 12);
        head.bpp = in.u16(h + 14);
        head.compression = in.u32(h + 16);
        head.colorsUsed = in.u32(h + 32);
    }
    head.topDown = head.height < 0;
    if (head.topDown) head.height = -head.height;
    const std::uint16_t bpp = head.bpp;
    if (planes != 1 || head.width <= 0 || head.height <= 0 || head.width * head.height > kMaxReadPixels) return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
    // Run-length and other compressed forms are refused here, so the decoder meets only plain
    // pixels, or masked ones of 16 or 32 bits.
    return head.compression == kCompressionRgb ||
           (head.compression == kCompressionBitFields && (bpp == 16 || bpp == 32));
}

}  // namespace

// Checks the headers alone, so it can succeed on data whose pixels are cut short. out is written
// only on success.
bool bmpImageSize(const void* data, std::size_t size, Size& out) {
    ImageHead head;
    if (!data || !readHead(Reader(static_cast<const std::uint8_t*>(data), size), head)) return false;
    out = {std::int32_t(head.width), std::int32_t(head.height)};
    return true;
}

BitmapH readBmp(const void* data, std::size_t size) {
    if (!data) return fail();
    Reader in(static_cast<const std::uint8_t*>(data), size);
    ImageHead head;
    if (!readHead(in, head)) return fail();
    const std::uint32_t offBits = head.offBits, headerSize = head.headerSize, compression = head.compression;
    const std::uint32_t colorsUsed = head.colorsUsed;
    const std::int64_t width = head.width, height = head.height;
    const std::uint16_t bpp = head.bpp;
    const std::size_t h = kFileHeaderSize, paletteEntry = head.paletteEntry;
    const bool topDown = head.topDown;

    // Masks: after a 40-byte header for bit fields, inside the longer headers.
    std::uint32_t masks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
    // Plain 16-bit pixels hold 5 bits a channel, with red on top and the highest bit unused.
    if (bpp == 16) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    std::size_t afterHeader = h + headerSize;
    if (compression == kCompressionBitFields) {
        std::size_t at = headerSize == kInfoHeaderSize ? afterHeader : h + 40;
        // With a 40-byte header the masks lie beyond what readHead checked, so their 12 bytes need
        // a check of their own.
        if (!in.has(at, 12)) return fail();
        for (int i = 0; i < 3; ++i) masks[i] = in.u32(at + 4 * std::size_t(i));
        if (headerSize == kInfoHeaderSize) afterHeader += 12;
    }

    // Starts as all black, so a pixel index beyond a short palette yields black: with 10 colours
    // stored, index 200 gives 0.
    std::uint32_t palette[256] = {};
    std::uint32_t paletteSize = 0;
    if (bpp <= 8) {
        // A count of zero means the full table, 16 entries for 4 bits. The next check refuses
        // larger counts, which would overrun the array.
        paletteSize = colorsUsed ? colorsUsed : (1u << bpp);
        if (paletteSize > (1u << bpp)) return fail();
        if (!in.has(afterHeader, std::size_t(paletteSize) * paletteEntry)) return fail();
        for (std::uint32_t i = 0; i < paletteSize; ++i) {
            const std::uint8_t* p = in.at(afterHeader + i * paletteEntry);
            palette[i] = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16);
        }
    }

    // Rows are padded to 4 bytes: 5 pixels of 24 bits take 15 bytes and are stored in 16.
    const std::size_t stride = std::size_t(((width * bpp + 31) / 32) * 4);
    // Checking the whole block once lets the loops index rows freely. The last row counts with its
    // padding.
    if (!in.has(offBits, stride * std::size_t(height))) return fail();

    DibHeader header;
    header.width = std::int32_t(width);
    header.height = std::int32_t(height);
    header.bitCount = bpp == 32 ? 32 : 24;
    BitmapH result = createDibSection(header);
    auto bm = lookupBitmap(result);
    // Creation can still fail after the pixel limit passed, for instance when one side exceeds the
    // bitmap's own limit of 65536.
    if (!bm) return fail();
    Canvas c = bm->canvas();
    std::vector<std::uint32_t> row(static_cast<std::size_t>(width));
    for (std::int64_t y = 0; y < height; ++y) {
        // y counts from the top, but a bottom-up file stores the top row last: with 3 rows, y = 0
        // reads stored row 2.
        const std::uint8_t* src = in.at(offBits + stride * std::size_t(topDown ? y : height - 1 - y));
        for (std::int64_t x = 0; x < width; ++x) {
            std::uint32_t v;
            switch (bpp) {
                // The leftmost pixel is the highest bit of its byte, so x = 10 is bit 5 of byte 1.
                // In the 4-bit case the even pixel is likewise the high half.
                case 1: v = palette[(src[x >> 3] >> (7 - (x & 7))) & 1]; break;
                case 4: v = palette[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF]; break;
                case 8: v = palette[src[x]]; break;
                case 16: {
                    std::uint32_t w = std::uint32_t(src[2 * x] | (src[2 * x + 1] << 8));
                    v = (channel(w, masks[0]) << 16) | (channel(w, masks[1]) << 8) | channel(w, masks[2]);
                    break;
                }
                case 24: v = std::uint32_t(src[3 * x]) | (std::uint32_t(src[3 * x + 1]) << 8) |
                             (std::uint32_t(src[3 * x + 2]) << 16);
                    break;
                default: {
                    const std::uint8_t* p = src + 4 * x;
                    std::uint32_t w = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                                      (std::uint32_t(p[3]) << 24);
                    v = (channel(w, masks[0]) << 16) | (channel(w, masks[1]) << 8) | channel(w, masks[2]);
                    break;
                }
            }
            row[std::size_t(x)] = v;
        }
        c.writeSpan(std::int32_t(y), 0, std::int32_t(width), row.data());
    }
    return result;
}

BitmapH loadBmpFile(std::string_view programPath) {
    std::string host;
    if (!hostPathFromProgramPath(programPath, host)) return kNoHandle;
    std::FILE* f = std::fopen(host.c_str(), "rb");
    if (!f) {
        setLastError(errorFromErrno(errno));
        return kNoHandle;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    // The error flag must be read before fclose, after which the stream may not be used.
    const bool bad = std::ferror(f) != 0;
    std::fclose(f);
    if (bad) {
        setLastError(kErrorReadFault);
        return kNoHandle;
    }
    // An empty file ends in readBmp's failure path, whether data() is null there or not.
    return readBmp(bytes.data(), bytes.size());
}

bool encodeBmp(BitmapH bitmap, std::vector<std::uint8_t>& file) {
    auto bm = lookupBitmap(bitmap);
    if (!bm) {
        setLastError(kErrorInvalidHandle);
        return false;
    }
    const std::uint32_t w = std::uint32_t(bm->width), hgt = std::uint32_t(bm->height);
    const std::uint32_t stride = ((w * 24 + 31) / 32) * 4;
    const std::uint32_t offBits = std::uint32_t(kFileHeaderSize) + kInfoHeaderSize;
    // Zero filling supplies the row padding and the header fields not set below, such as the
    // reserved ones and the colour count.
    file.assign(offBits + std::size_t(stride) * hgt, 0);
    auto put16 = [&](std::size_t o, std::uint32_t v) {
        file[o] = std::uint8_t(v);
        file[o + 1] = std::uint8_t(v >> 8);
    };
    auto put32 = [&](std::size_t o, std::uint32_t v) {
        put16(o, v);
        put16(o + 2, v >> 16);
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, std::uint32_t(file.size()));
    put32(10, offBits);
    put32(14, kInfoHeaderSize);
    put32(18, w);
    // A positive height declares bottom-up rows, which the loop below must match.
    put32(22, hgt);
    put16(26, 1);
    put16(28, 24);
    put32(30, kCompressionRgb);
    put32(34, stride * hgt);
    put32(38, 2835);  // 72 dots per inch
    put32(42, 2835);
    std::vector<std::uint32_t> row(w);
    // Held until the return, so others that take this lock cannot change the pixels halfway
    // through the copy.
    std::lock_guard guard(bm->lock);
    Canvas c = bm->canvas();
    for (std::uint32_t y = 0; y < hgt; ++y) {
        // The first row in the file is the bottom row of the picture, so y = 0 reads row hgt - 1.
        c.readSpan(std::int32_t(hgt - 1 - y), 0, std::int32_t(w), row.data());
        std::uint8_t* out = file.data() + offBits + std::size_t(stride) * y;
        for (std::uint32_t x = 0; x < w; ++x) {
            out[3 * x] = std::uint8_t(row[x]);
            out[3 * x + 1] = std::uint8_t(row[x] >> 8);
            out[3 * x + 2] = std::uint8_t(row[x] >> 16);
        }
    }
    return true;
}

bool saveBmpFile(BitmapH bitmap, std::string_view programPath) {
    std::vector<std::uint8_t> bytes;
    if (!encodeBmp(bitmap, bytes)) return false;
    std::string host;
    if (!hostPathFromProgramPath(programPath, host)) return false;
    // Writing under another name leaves an existing file untouched until the new one is complete.
    const std::string temp = host + ".part";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) {
        setLastError(errorFromErrno(errno));
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Buffered bytes may reach the disk only at the close, so its result counts too. fclose stands
    // first so that it runs even after a short write.
    ok = std::fclose(f) == 0 && ok;
    if (ok && std::rename(temp.c_str(), host.c_str()) == 0) return true;
    // Reached when the write, the close or the rename failed; the stream is already closed, and
    // the partial file is removed.
    std::remove(temp.c_str());
    setLastError(kErrorWriteFault);
    return false;
}

}  // namespace plat
