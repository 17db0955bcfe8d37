/*
 * Tests the physical memory figures with their test override, and the two page allocators with the
 * free function they share.
 */
#include "platform/base/memory.h"

#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

namespace {

TEST(Memory, FiguresAreNonzeroAvailableWithinTotalAndCanBeForced) {
    std::uint64_t total = plat::totalPhysicalMemory();
    std::uint64_t available = plat::availablePhysicalMemory();
    EXPECT_GT(total, 0u);
    EXPECT_GT(available, 0u);
    EXPECT_LE(available, total);

    // Forces 256 MiB in total with 100 MiB available; passing zeros below brings the real figures
    // back. Only the total is compared then, as available memory can change between two calls.
    plat::setPhysicalMemoryForTest(256u << 20, 100u << 20);
    EXPECT_EQ(plat::totalPhysicalMemory(), 256u << 20);
    EXPECT_EQ(plat::availablePhysicalMemory(), 100u << 20);
    plat::setPhysicalMemoryForTest(0, 0);
    EXPECT_EQ(plat::totalPhysicalMemory(), total);
}

// Both kinds of block; table blocks start on a huge page.
TEST(Memory, PageBlocksAreAlignedZeroedWritableAndFreedOnce) {
    // Runs from a single byte to past 2 MiB, with 2097152 exactly one 2 MiB page.
    const std::size_t sizes[] = {1, 9664, 786432, 2097152, 5120000};
    const struct {
        void* (*alloc)(std::size_t);
        std::size_t alignment;
    } kinds[] = {{plat::allocPages, plat::pageSize()}, {plat::allocTablePages, std::size_t{2} << 20}};
    for (const auto& kind : kinds) {
        for (std::size_t bytes : sizes) {
            SCOPED_TRACE(kind.alignment);
            auto* p = static_cast<unsigned char*>(kind.alloc(bytes));
            ASSERT_NE(p, nullptr) << bytes;
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % kind.alignment, 0u) << bytes;
            EXPECT_EQ(p[0], 0);
            EXPECT_EQ(p[bytes - 1], 0);
            EXPECT_EQ(p[bytes / 2], 0);
            // Writes the whole block, so a mapping shorter than asked for would fault here.
            std::memset(p, 0xA5, bytes);
            EXPECT_TRUE(plat::freePages(p));
            EXPECT_FALSE(plat::freePages(p)) << bytes;
        }
    }
    // An address that came from neither allocator is refused, not released.
    int onStack = 0;
    EXPECT_FALSE(plat::freePages(&onStack));
    EXPECT_EQ(plat::allocPages(0), nullptr);
    EXPECT_EQ(plat::allocTablePages(0), nullptr);
}

}  // namespace
