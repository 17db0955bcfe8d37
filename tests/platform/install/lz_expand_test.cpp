// The LZ expander against files compressed here by a compressor of the
// test's own, which keeps the same window and records what it emitted.
#include "platform/install/lz_expand.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fs/paths.h"
#include "tests/platform/install/lz_compressor.h"

namespace fs = std::filesystem;

namespace {

using lztest::Bytes;
using lztest::Emitted;
using lztest::compress;

// Letters written across the window's end and repeated at once, spaces the
// window already holds, words that repeat at every distance, runs that
// overlap their own copy, and noise that only literals carry.
Bytes sample(std::size_t size) {
    // The compressor starts writing at 4080, so A to P fill cells 4080 to 4095 and Q lands on 0.
    // The second KLMNOPQRST then matches 10 bytes from 4090, and 4090 + 10 passes 4096, which
    // counts as a reference across the wrap. The spaces after it match cells not yet written.
    const std::string start = "ABCDEFGHIJKLMNOPQRSTUVWXYZKLMNOPQRST                    ";
    Bytes b(start.begin(), start.end());
    const char* words[] = {"mix ", "track ", "session ", "region ", "fader "};
    std::uint32_t seed = 12345;
    while (b.size() < size) {
        // The seed is fixed, so a given size yields the same bytes on each run and a smaller
        // sample is a prefix of a larger one.
        seed = seed * 1103515245u + 12345u;
        const std::uint32_t kind = (seed >> 16) % 4;
        if (kind == 0) {
            const char* w = words[(seed >> 8) % 5];
            b.insert(b.end(), w, w + std::strlen(w));
        } else if (kind == 1) {
            // Runs are 5 to 34 bytes long, so some exceed the 18 bytes one reference can carry.
            b.insert(b.end(), 5 + (seed >> 20) % 30, std::uint8_t('a' + (seed >> 4) % 26));
        } else {
            for (int k = 0; k < 6; ++k) b.push_back(std::uint8_t(seed >> (k * 3)));
        }
    }
    // The last piece may overshoot, and for a small size even the opening text is too long; the
    // cut gives exactly the size asked for, down to 0.
    b.resize(size);
    return b;
}

class LzFiles : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("zv_lz_" + std::to_string(getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    std::string put(const std::string& name, const Bytes& b) {
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before the caller gets its path. Opening truncates, so a reused name
        // keeps nothing of the earlier case.
        std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                             std::streamsize(b.size()));
        return plat::programPathFromHostPath((folder / name).string());
    }
    // Everything the file expands to, in the reads the copy makes.
    static Bytes expandAll(plat::LzFile& f, std::vector<std::int64_t>* reads = nullptr) {
        Bytes all;
        std::vector<std::uint8_t> block(8192);
        for (;;) {
            const std::int64_t n = f.read(block.data(), 8192);
            // The result is noted before the loop tests it, so the closing 0, or -1 for a failure,
            // is in the list too.
            if (reads) reads->push_back(n);
            if (n <= 0) break;
            all.insert(all.end(), block.begin(), block.begin() + n);
        }
        return all;
    }
    fs::path folder;
};

TEST_F(LzFiles, CompressedFilesExpandByteEqualAndPlainFilesPassThrough) {
    struct Case {
        const char* name;
        std::size_t size;
        bool compressed;
    } cases[] = {
        {"empty", 0, true}, {"short", 100, true}, {"one block", 8192, true},
        {"wraps the window", 30000, true}, {"plain", 20000, false}, {"plain empty", 0, false},
    };
    Emitted total;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes original = sample(c.size);
        Emitted e;
        // A plain case leaves e at its starting values, 99 for shortest and 0 for longest, so
        // merging it below changes no total.
        const std::string path = put("f.bin", c.compressed ? compress(original, e) : original);
        plat::LzFile f;
        ASSERT_EQ(f.open(path), plat::LzStatus::Ok);
        EXPECT_EQ(f.compressed(), c.compressed);
        EXPECT_EQ(f.size(), c.size);
        std::vector<std::int64_t> reads;
        EXPECT_EQ(expandAll(f, &reads), original);
        // A file of exactly one block must fill the first read and report its end in a separate
        // read of 0 bytes.
        if (c.size == 8192) {
            EXPECT_EQ(reads, (std::vector<std::int64_t>{8192, 0}));
        }
        total.references += e.references;
        total.literals += e.literals;
        total.shortest = std::min(total.shortest, e.shortest);
        total.longest = std::max(total.longest, e.longest);
        total.acrossWrap += e.acrossWrap;
        total.intoSpaces += e.intoSpaces;
    }
    // The fixtures did exercise every kind of item.
    EXPECT_GT(total.literals, 100);
    EXPECT_GT(total.references, 100);
    // A reference stores its length less 3 in four bits, so 3 and 18 are the two ends of what the
    // format can hold.
    EXPECT_EQ(total.shortest, 3);
    EXPECT_EQ(total.longest, 18);
    EXPECT_GT(total.acrossWrap, 0);
    EXPECT_GT(total.intoSpaces, 0);
}

TEST_F(LzFiles, DamagedCompressedFilesAreRefusedAtOpen) {
    const Bytes original = sample(5000);
    Emitted e;
    const Bytes good = compress(original, e);
    // The header is 14 bytes: the mode letter is byte 8 and the claimed length fills bytes 10 to
    // 13, low byte first. Keeping 11 bytes therefore leaves one byte of the length.
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"length claims one more", compress(original, e, 5001)},
        {"length claims one less", compress(original, e, 4999)},
        {"data cut short", Bytes(good.begin(), good.end() - 7)},
        {"header cut short", Bytes(good.begin(), good.begin() + 11)},
        {"another mode", [&] { Bytes b = good; b[8] = 'B'; return b; }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::LzFile f;
        EXPECT_EQ(f.open(put("bad.bin", c.file)), plat::LzStatus::Damaged);
        // A refused file must also refuse reads. The temporary vector lives until the whole
        // statement ends, so the pointer stays valid during the call.
        EXPECT_EQ(f.read(std::vector<std::uint8_t>(16).data(), 16), -1);
    }
    plat::LzFile missing;
    EXPECT_EQ(missing.open(plat::programPathFromHostPath((folder / "none.bin").string())), plat::LzStatus::Missing);
}

}  // namespace
