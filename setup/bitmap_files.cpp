// The script's .bmp files and the button bitmap. The loader takes only what
// the setup draws: uncompressed images whose header, colour table and pixels
// all lie inside the file.
#include <cstring>
#include <vector>

#include "platform/base/handles.h"
#include "platform/fs/file.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/bmp.h"
#include "setup/setup.h"

namespace {

constexpr std::uint32_t kFileHeader = 14;
constexpr std::uint32_t kInfoHeader = 40;
constexpr std::uint32_t kCoreHeader = 12;

std::uint32_t u32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t u16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}

bool readWhole(const char* name, std::vector<std::uint8_t>& bytes) {
    const plat::FileH file = plat::createFile(name, plat::kGenericRead, plat::kShareRead, plat::kOpenExisting, 0);
    if (file == plat::kInvalidFile) return false;
    std::uint64_t size = 0;
    bool ok = plat::getFileSize(file, size) && size < (std::uint64_t(1) << 28);
    if (ok) {
        bytes.resize(std::size_t(size));
        std::uint32_t got = 0;
        ok = plat::readFile(file, bytes.data(), std::uint32_t(size), &got) && got == size;
    }
    plat::closeHandle(file);
    return ok;
}

}  // namespace

plat::BitmapH LoadBmpFile(plat::DcH, const char* fileName) {
    std::vector<std::uint8_t> file;
    if (!readWhole(fileName, file)) return 0;
    if (file.size() < kFileHeader + 4 || file[0] != 'B' || file[1] != 'M') return 0;
    const std::uint32_t pixelOffset = u32(&file[10]);
    const std::uint32_t headerSize = u32(&file[kFileHeader]);
    const std::uint8_t* h = &file[kFileHeader];
    if (headerSize != kCoreHeader && headerSize < kInfoHeader) return 0;
    if (file.size() < std::uint64_t(kFileHeader) + headerSize) return 0;  // a huge size must not wrap

    // Everything is carried over into a plain information header.
    std::int32_t width, height;
    std::uint16_t planes, bits;
    std::uint32_t compression = 0, colours = 0;
    std::uint32_t entrySize = 4;
    if (headerSize == kCoreHeader) {
        width = u16(h + 4);
        height = u16(h + 6);
        planes = u16(h + 8);
        bits = u16(h + 10);
        entrySize = 3;
    } else {
        width = std::int32_t(u32(h + 4));
        height = std::int32_t(u32(h + 8));
        planes = u16(h + 12);
        bits = u16(h + 14);
        compression = u32(h + 16);
        colours = u32(h + 32);
    }
    if (compression != 0 || width <= 0 || height == 0 || height == INT32_MIN || planes != 1) return 0;
    const std::uint32_t tableMax = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
    if (tableMax == 0 && bits != 16 && bits != 24 && bits != 32) return 0;
    const std::uint32_t tableEntries = colours != 0 && colours < tableMax ? colours : tableMax;
    const std::uint64_t tableAt = kFileHeader + headerSize;
    if (tableAt + std::uint64_t(tableEntries) * entrySize > file.size()) return 0;

    const std::uint64_t rows = std::uint64_t(height < 0 ? -std::int64_t(height) : height);
    const std::uint64_t stride = (std::uint64_t(width) * bits + 31) / 32 * 4;
    if (pixelOffset < tableAt + std::uint64_t(tableEntries) * entrySize || pixelOffset > file.size() ||
        file.size() - pixelOffset < stride * rows)
        return 0;

    std::vector<std::uint8_t> plain(kFileHeader + kInfoHeader + 4 * std::size_t(tableEntries) + stride * rows);
    plain[0] = 'B';
    plain[1] = 'M';
    put32(&plain[2], std::uint32_t(plain.size()));
    const std::uint32_t plainOffset = kFileHeader + kInfoHeader + 4 * tableEntries;
    put32(&plain[10], plainOffset);
    std::uint8_t* info = &plain[kFileHeader];
    put32(info, kInfoHeader);
    put32(info + 4, std::uint32_t(width));
    put32(info + 8, std::uint32_t(height));
    put16(info + 12, 1);
    put16(info + 14, bits);
    put32(info + 32, tableEntries);
    for (std::uint32_t i = 0; i < tableEntries; ++i)
        std::memcpy(&plain[kFileHeader + kInfoHeader + 4 * i], &file[tableAt + entrySize * i], 3);
    std::memcpy(&plain[plainOffset], &file[pixelOffset], stride * rows);
    return plat::readBmp(plain.data(), plain.size());
}

plat::BitmapH LoadButtonBitmap() {
    // "JUX_Btn_Bit": a raised grey face with a light top-left and dark
    // bottom-right edge, drawn here as the program's own resource.
    constexpr std::int32_t w = 80, h = 24;
    std::vector<std::uint32_t> pixels(std::size_t(w * h));
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            std::uint32_t v = 0xC0C0C0 + 0x010101 * std::uint32_t(8 - y / 3);
            if (x == 0 || y == 0) v = 0xFFFFFF;
            else if (x == w - 1 || y == h - 1) v = 0x404040;
            else if (x == w - 2 || y == h - 2) v = 0x808080;
            pixels[std::size_t(y * w + x)] = v;
        }
    return plat::createBitmapFromPixels(w, h, pixels.data());
}
