#include "toolkit/core/large_blocks.h"

#include <cstdlib>
#include <cstring>

#include <malloc.h>

#include <gtest/gtest.h>

namespace
{
// Blocks mapped apart, as the C library counts them.
std::size_t mapped_blocks()
{
    return ::mallinfo2().hblks;
}

// A block freed after a larger one is still mapped apart, whatever sizes
// came before: the threshold does not rise with the blocks freed.
TEST(LargeBlocks, StayMappedApartAfterLargerOnesWereFreed)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator stands in for the C library's, whose thresholds these are";
#endif
    ASSERT_TRUE(zev::map_large_blocks_apart());
    // Sizes below the most the library would raise its threshold to (32 MiB).
    for (const std::size_t first : {std::size_t(16) << 20, std::size_t(30) << 20})
        for (const std::size_t next : {zev::large_block_bytes, std::size_t(12) << 20})
        {
            SCOPED_TRACE(std::to_string(first) + " then " + std::to_string(next));
            void* large = std::malloc(first);
            ASSERT_NE(large, nullptr);
            std::memset(large, 1, 4096);
            std::free(large);
            const std::size_t before = mapped_blocks();
            void* block = std::malloc(next);
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(mapped_blocks(), before + 1);
            std::free(block);
        }
}
}  // namespace
