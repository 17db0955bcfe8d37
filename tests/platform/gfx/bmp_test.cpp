// BMP files: every depth the reader takes, round trips, and damaged files.
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "gfx_fixture.h"
#include "platform/base/errors.h"

namespace plat {
using namespace gfx_test;

namespace {

// Builds BMP files byte by byte in memory, checks what readBmp makes of them, and sends bitmaps
// through saveBmpFile and loadBmpFile. The little-endian writers fill in the headers for bmpImage,
// whose result is either read as it stands or damaged in one place first. Bitmaps that decode are
// examined through a temporary memory context and through getBitmapInfo. The error tests clear the
// last error before the call, since the code they check is shared by successive calls. The round
// trip compares whole pictures taken from fixture contexts.
void put16(std::vector<std::uint8_t>& b, std::size_t o, std::uint32_t v) {
    b[o] = std::uint8_t(v);
    b[o + 1] = std::uint8_t(v >> 8);
}
// Low half first, so the bytes land in little-endian order on any host. Neither writer checks
// bounds: the buffer must already reach o + 3.
void put32(std::vector<std::uint8_t>& b, std::size_t o, std::uint32_t v) {
    put16(b, o, v);
    put16(b, o + 2, v >> 16);
}

// A file image with a 40-byte header, the palette given and rows as given
// (already padded), in stored order.
std::vector<std::uint8_t> bmpImage(std::int32_t w, std::int32_t h, std::uint16_t bpp,
                                   const std::vector<std::uint32_t>& palette, const std::vector<std::uint8_t>& rows) {
    // The pixel data starts right after the palette: four entries give 14 + 40 + 16 = 70, no
    // palette gives 54. The buffer starts zeroed, so header fields not written below, such as the
    // compression at 30, stay 0.
    const std::size_t off = 14 + 40 + 4 * palette.size();
    std::vector<std::uint8_t> b(off + rows.size());
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, std::uint32_t(b.size()));
    put32(b, 10, std::uint32_t(off));
    put32(b, 14, 40);
    // The cast keeps the bit pattern of a negative number, so a height of -2 is stored as
    // 0xFFFFFFFE and marks a top-down file.
    put32(b, 18, std::uint32_t(w));
    put32(b, 22, std::uint32_t(h));
    put16(b, 26, 1);
    put16(b, 28, bpp);
    put32(b, 46, std::uint32_t(palette.size()));
    // Written low byte first, a 0x00RRGGBB entry becomes blue, green, red, zero, which is the
    // order of a BMP palette.
    for (std::size_t i = 0; i < palette.size(); ++i) put32(b, 54 + 4 * i, palette[i]);
    std::memcpy(b.data() + off, rows.data(), rows.size());
    return b;
}

// Reads one pixel through a memory context that lives only for this call. The previous object goes
// back in before the context is deleted, so the caller's bitmap is no longer selected anywhere
// when it is deleted.
Color pixelOf(BitmapH bm, Point p) {
    DcH dc = createCompatibleDc(kNoHandle);
    GdiObjectH old = selectObject(dc, bm);
    Color c = getPixel(dc, p);
    selectObject(dc, old);
    deleteDc(dc);
    return c;
}

}  // namespace

TEST(Bmp, ReadsEveryDepthInEitherRowOrder) {
    const std::vector<std::uint32_t> pal = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};  // 0x00RRGGBB entries
    struct Case {
        const char* name;
        std::uint16_t bpp;
        std::int32_t height;  // negative: top-down
        std::vector<std::uint32_t> palette;
        std::vector<std::uint8_t> rows;  // two rows of 3 pixels, stored order
    };
    // With a positive height the first stored row is the bottom one. In the 4-bit case 0x30, 0x10
    // gives indices 3, 0, 1, that is blue, black, red for y = 1, and 0x12, 0x30 gives 1, 2, 3 for
    // y = 0. Rows are padded to four bytes: three 24-bit pixels take 9 bytes and 3 of padding.
    const Case cases[] = {
        // Pixel values red, green, blue in the top row, blue, black, red below.
        {"1-bit", 1, 2, {0x000000, 0xFFFFFF}, {0b10100000, 0, 0, 0, 0b01000000, 0, 0, 0}},
        {"4-bit", 4, 2, pal, {0x30, 0x10, 0, 0, 0x12, 0x30, 0, 0}},
        {"8-bit top-down", 8, -2, pal, {1, 2, 3, 0, 3, 0, 1, 0}},
        {"24-bit", 24, 2, {}, {0xFF, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0, 0}},
        {"32-bit top-down", 32, -2, {}, {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0}},
    };
    const Color top[3] = {rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255)};
    const Color bottom[3] = {rgb(0, 0, 255), 0, rgb(255, 0, 0)};
    for (const Case& c : cases) {
        auto file = bmpImage(3, c.height, c.bpp, c.palette, c.rows);
        BitmapH bm = readBmp(file.data(), file.size());
        ASSERT_NE(bm, kNoHandle) << c.name;
        EXPECT_EQ(bitmapSize(bm), (Size{3, 2}));
        // One bit cannot hold the three colours of the shared pattern, so this case has its own
        // checks. The first stored byte, 0b10100000, is the lower row and reads white, black,
        // white; 0b01000000 is the upper row with only its middle pixel white.
        if (c.bpp == 1) {
            // Two colours: white where the bit is set.
            EXPECT_EQ(pixelOf(bm, Point{0, 1}), 0xFFFFFFu) << c.name;
            EXPECT_EQ(pixelOf(bm, Point{1, 1}), 0u) << c.name;
            EXPECT_EQ(pixelOf(bm, Point{1, 0}), 0xFFFFFFu) << c.name;
        } else {
            for (std::int32_t x = 0; x < 3; ++x) {
                EXPECT_EQ(pixelOf(bm, Point{x, 0}), top[x]) << c.name << " top " << x;
                EXPECT_EQ(pixelOf(bm, Point{x, 1}), bottom[x]) << c.name << " bottom " << x;
            }
        }
        BitmapInfo info;
        getBitmapInfo(bm, info);
        // Files of 1, 4, 8 and 24 bits all come back as 24-bit bitmaps, and only 32-bit ones keep
        // their depth. Non-null bits mean the pixels can be read directly.
        EXPECT_EQ(info.bitsPixel, c.bpp == 32 ? 32 : 24);
        EXPECT_NE(info.bits, nullptr);
        deleteObject(bm);
    }
}

TEST(Bmp, DamagedFilesFailCleanly) {
    // Three 24-bit pixels pad to 12 bytes, so two rows need 24. The undamaged file must be read
    // first, or the failures below would prove nothing about the damage.
    const auto good = bmpImage(3, 2, 24, {}, std::vector<std::uint8_t>(24, 0x7F));
    ASSERT_NE(readBmp(good.data(), good.size()), kNoHandle);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // Changes a fresh copy of the good file, so each case carries its own damage and no other.
    auto with = [&](auto change) {
        auto b = good;
        change(b);
        return b;
    };
    // The offsets are header fields: 10 pixel offset, 14 header size, 18 width, 22 height, 28
    // depth, 30 compression. A height of 200 would need 200 * 12 = 2400 bytes of rows where 24
    // follow. The huge dimensions overflow 32-bit size arithmetic, and 0x80000000 is the one
    // height that has no positive counterpart in 32 bits.
    const Case cases[] = {
        {"empty", {}},
        {"magic only", {'B', 'M'}},
        {"file header only", std::vector<std::uint8_t>(good.begin(), good.begin() + 14)},
        {"headers only", std::vector<std::uint8_t>(good.begin(), good.begin() + 54)},
        {"last row cut short", std::vector<std::uint8_t>(good.begin(), good.end() - 1)},
        {"not a bitmap", with([](auto& b) { b[0] = 'P'; })},
        {"pixel offset past the end", with([](auto& b) { put32(b, 10, 0xFFFFFFF0u); })},
        {"header size past the end", with([](auto& b) { put32(b, 14, 0x7FFFFFFFu); })},
        {"height lies", with([](auto& b) { put32(b, 22, 200); })},
        {"huge dimensions", with([](auto& b) { put32(b, 18, 0x40000000); put32(b, 22, 0x40000000); })},
        {"width zero", with([](auto& b) { put32(b, 18, 0); })},
        {"most negative height", with([](auto& b) { put32(b, 22, 0x80000000u); })},
        {"bad depth", with([](auto& b) { put16(b, 28, 7); })},
        {"run-length compressed", with([](auto& b) { put32(b, 30, 1); })},
        {"palette larger than the depth allows", [] {
             auto b = bmpImage(3, 2, 1, {0, 0xFFFFFF}, std::vector<std::uint8_t>(8, 0));
             // Offset 46 holds the number of palette entries; one bit per pixel can address only
             // two.
             put32(b, 46, 300);
             return b;
         }()},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so an error left by the case before cannot pass for this one's.
        setLastError(0);
        EXPECT_EQ(readBmp(c.bytes.data(), c.bytes.size()), kNoHandle) << c.name;
        EXPECT_EQ(getLastError(), std::uint32_t(kErrorInvalidParameter)) << c.name;
    }
    // A null pointer is refused even when the size claims there are bytes.
    EXPECT_EQ(readBmp(nullptr, 10), kNoHandle);
}

TEST(Bmp, RoundTripThroughAProgramPathKeepsEveryPixel) {
    for (Kind k : {Kind::Compatible, Kind::Dib24, Kind::Dib32TopDown}) {
        MemDc m(k, 7, 5);  // 7 * 3 = 21 bytes a row: padding on every row
        m.scramble();
        // The process id and the kind name keep test processes running side by side, and the three
        // passes, from sharing a file.
        const std::string host = "/tmp/zv_gfx_bmp_" + std::to_string(::getpid()) + "_" + kindName(k) + ".bmp";
        // The save and load calls are given a drive path with backslashes: /tmp/a.bmp becomes
        // Z:\\tmp\\a.bmp. The host form is kept for std::remove, which knows nothing of drives.
        std::string program = "Z:" + host;
        for (char& ch : program)
            if (ch == '/') ch = '\\';
        ASSERT_TRUE(saveBmpFile(m.bitmap, program)) << kindName(k);
        BitmapH back = loadBmpFile(program);
        // Removed before the checks that follow, so a failed comparison leaves no file in /tmp.
        std::remove(host.c_str());
        ASSERT_NE(back, kNoHandle);
        MemDc copy(Kind::Compatible, 7, 5);
        DcH src = createCompatibleDc(kNoHandle);
        selectObject(src, back);
        // Copying into a fixture bitmap lets pixels() take both snapshots in the same way,
        // whatever format the file was loaded into.
        bitBlt(copy.dc, 0, 0, 7, 5, src, 0, 0, kSrcCopy);
        EXPECT_EQ(copy.pixels(), m.pixels()) << kindName(k);
        // The loaded bitmap is still selected here, so its context goes first.
        deleteDc(src);
        deleteObject(back);
    }
    setLastError(0);
    EXPECT_EQ(loadBmpFile("Z:\\tmp\\zv_gfx_no_such_file.bmp"), kNoHandle);
    EXPECT_EQ(getLastError(), std::uint32_t(kErrorFileNotFound));
}

}  // namespace plat
