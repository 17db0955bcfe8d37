// PNG files of bitmaps and surfaces hold their pixels exactly.
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "gfx_fixture.h"

namespace plat {
using namespace gfx_test;

namespace {

// Writes bitmaps and surfaces as PNG files, then reads them back with libpng's simplified
// interface and compares every pixel. The reader returns an empty vector on failure, so callers
// check the size before they index it. Its results are plain 0x00RRGGBB words, the form surface
// rows use, and are converted to Color when compared with a context's pixels.
std::vector<std::uint32_t> readPngPixels(const std::string& path, Size& size) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_BGRA;
    std::vector<std::uint32_t> out(std::size_t(image.width) * image.height);
    size = Size{std::int32_t(image.width), std::int32_t(image.height)};
    if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) return {};
    // Blue comes first in memory, so on a little-endian host each word reads 0xAARRGGBB; the mask
    // drops the alpha.
    for (std::uint32_t& p : out) p &= 0xFFFFFF;
    return out;
}

}  // namespace

TEST(Png, BitmapsAndSurfacesAreWrittenPixelForPixel) {
    const std::string path = "/tmp/zv_gfx_png_" + std::to_string(::getpid()) + ".png";
    for (Kind k : {Kind::Dib24, Kind::Dib32, Kind::Compatible}) {
        MemDc m(k, 9, 6);
        m.scramble();
        ASSERT_TRUE(writeBitmapPng(m.bitmap, path)) << kindName(k);
        Size size;
        std::vector<std::uint32_t> got = readPngPixels(path, size);
        ASSERT_EQ(size, (Size{9, 6}));
        std::vector<Color> want = m.pixels();
        for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(colorFromPixel(got[i]), want[i]) << kindName(k) << " " << i;
    }
    Surface s(5, 3, 0x123456);
    s.row(2)[4] = 0xABCDEF;
    ASSERT_TRUE(writePng(s, path));
    Size size;
    std::vector<std::uint32_t> got = readPngPixels(path, size);
    ASSERT_EQ(got.size(), 15u);
    EXPECT_EQ(got[0], 0x123456u);
    // Row 2, column 4 of a picture five wide is index 2 * 5 + 4 = 14, the last pixel. It shows
    // that the rows are neither flipped nor cut.
    EXPECT_EQ(got[14], 0xABCDEFu);
    std::remove(path.c_str());

    // A place that cannot be written fails and leaves nothing behind.
    EXPECT_FALSE(writePng(s, "/nonexistent-folder/x.png"));
    // The earlier file was removed above, so the failed open below proves that refusing an empty
    // surface created nothing.
    EXPECT_FALSE(writePng(Surface{}, path));
    EXPECT_EQ(std::fopen(path.c_str(), "rb"), nullptr);
}

}  // namespace plat
