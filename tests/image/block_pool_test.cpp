#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include <FreeImage.h>
#include <gtest/gtest.h>

#include "toolkit/image/block_pool.h"
#include "toolkit/image/image_unified.h"
#include "toolkit/image/load.h"

namespace
{
namespace pool = zev::block_pool;

TEST(BlockPool, HandsBackTheSmallestKeptBlockThatFits)
{
    pool::release_cached();
    unsigned char* big = pool::take(4000);
    unsigned char* middle = pool::take(2000);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(big) % 64, 0u);
    EXPECT_TRUE(pool::give_back(big));
    EXPECT_TRUE(pool::give_back(middle));
    EXPECT_FALSE(pool::give_back(middle));  // already back
    unsigned char* again = pool::take(1500);
    EXPECT_EQ(again, middle);
    unsigned char* tiny = pool::take(100);  // far below both kept blocks: a new one
    EXPECT_NE(tiny, big);
    int local = 0;
    EXPECT_FALSE(pool::give_back(&local));
    EXPECT_FALSE(pool::give_back(nullptr));
    pool::give_back(again);
    pool::give_back(tiny);
    pool::release_cached();
}

// The memory file of a small picture (a thumbnail from the decoder, say) is
// let go when given back: kept, it would push the block of a whole image out
// of the few kept places, and the next image of that size would be faulted
// in afresh.
TEST(BlockPool, SmallMemoryFilesDoNotPushLargeBlocksOut)
{
    pool::release_cached();
    unsigned char* large[pool::kept_blocks];
    for (unsigned char*& block : large)
        block = pool::take(pool::image_bytes);
    for (unsigned char* block : large)
        ASSERT_TRUE(pool::give_back(block));
    const std::size_t small_bytes = 4096;
    void* const mapped = ::mmap(nullptr, small_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    ASSERT_TRUE(pool::adopt_mapping(static_cast<unsigned char*>(mapped), small_bytes));
    EXPECT_TRUE(pool::give_back(mapped));
    // Every large block is still kept: as many taken at once are those.
    const std::set<unsigned char*> kept(std::begin(large), std::end(large));
    std::set<unsigned char*> again;
    for (int i = 0; i < pool::kept_blocks; ++i)
        again.insert(pool::take(pool::image_bytes));
    EXPECT_EQ(again, kept);
    for (unsigned char* block : again)
        pool::give_back(block);
    pool::release_cached();
}

// What a decoder's picture of a size would go into: a kept mapping of a
// memory file of a fitting size, never a block of the heap, however well it fits.
TEST(BlockPool, OnlyKeptMemoryFilesCountAsAPicturesMemory)
{
    pool::release_cached();
    const std::size_t bytes = 3 * pool::image_bytes;
    unsigned char* heap = pool::take(bytes);
    ASSERT_TRUE(pool::give_back(heap));
    EXPECT_EQ(pool::kept_fitting(bytes), 1);
    EXPECT_EQ(pool::kept_shared_fitting(bytes), 0) << "a block of the heap counted";

    const int descriptor = ::memfd_create("block-pool-test", MFD_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(::ftruncate(descriptor, off_t(bytes)), 0);
    void* const mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    ASSERT_TRUE(pool::adopt_mapping(static_cast<unsigned char*>(mapped), bytes, descriptor));
    ASSERT_TRUE(pool::give_back(mapped));
    EXPECT_EQ(pool::kept_fitting(bytes), 2);
    EXPECT_EQ(pool::kept_shared_fitting(bytes), 1);
    EXPECT_EQ(pool::kept_shared_fitting(5 * bytes), 0) << "too small for the picture";
    EXPECT_EQ(pool::kept_shared_fitting(bytes / 5), 0) << "more than four times the picture";
    pool::release_cached();
    EXPECT_EQ(pool::kept_shared_fitting(bytes), 0);
}

// An image reading another's pixels keeps them alive and out of the pool
// until both let go; neither an assignment into one nor the other's going
// changes what the other reads, and small images are copied instead.
TEST(BlockPool, ImagesSharingPixelsKeepThemUntilBothLetGo)
{
    pool::release_cached();
    const int width = 1001, height = 700;
    zev::image_freeimage owner = zev::image_freeimage::with_unset_pixels(width, height, 4);
    ASSERT_TRUE(owner.is_valid());
    for (int y = 0; y < height; ++y)
        std::memset(owner.scan_line(y), y & 255, std::size_t(width) * 4);
    const unsigned char* const pixels = owner.bits();
    zev::image_freeimage reader;
    reader.share_pixels_of(owner);
    ASSERT_TRUE(reader.shares_pixels_with(owner));
    EXPECT_EQ(reader.bits(), pixels);
    EXPECT_EQ(reader.width(), width);
    EXPECT_EQ(reader.pitch(), owner.pitch());

    // Written into, the owner takes pixels of its own; the reader keeps its.
    const zev::image_freeimage other(width, height, zev::pixel_argb(0x04030201u));
    owner = other;
    EXPECT_FALSE(reader.shares_pixels_with(owner));
    EXPECT_EQ(reader.scan_line(height - 1)[5], (height - 1) & 255);
    EXPECT_EQ(owner.scan_line(0)[0], 1);

    // The owner gone, its block is still the reader's, not the pool's.
    owner.share_pixels_of(reader);
    owner = zev::image_freeimage();
    unsigned char* const taken = pool::take(std::size_t(width) * height * 4);
    EXPECT_NE(taken, pixels);
    pool::give_back(taken);
    EXPECT_EQ(reader.scan_line(height - 1)[width * 4 - 1], (height - 1) & 255);
    reader = zev::image_freeimage();
    unsigned char* const again = pool::take(std::size_t(width) * height * 4);
    EXPECT_TRUE(again == pixels || again == taken);
    pool::give_back(again);

    const zev::image_freeimage small(10, 10, zev::pixel_argb(0x08070605u));
    zev::image_freeimage small_reader;
    small_reader.share_pixels_of(small);
    EXPECT_FALSE(small_reader.shares_pixels_with(small));
    EXPECT_NE(small_reader.bits(), small.bits());
    EXPECT_EQ(small_reader.scan_line(9)[0], 5);
    pool::release_cached();
}

// Large images take their pixels from the pool and give them back when they
// go; copies own pixels of their own.
TEST(BlockPool, LargeImagesOfEveryKindRecycleTheirPixels)
{
    pool::release_cached();
    const int width = 1001, height = 700;
    const unsigned char* first = nullptr;
    {
        zev::image_freeimage made = zev::image_freeimage::with_unset_pixels(width, height, 4);
        ASSERT_TRUE(made.is_valid());
        EXPECT_EQ(made.bytes_per_pixel(), 4);
        EXPECT_EQ(made.pitch(), width * 4);
        for (int y = 0; y < height; ++y)
            std::memset(made.scan_line(y), y & 255, std::size_t(width) * 4);
        first = made.bits();
        zev::image_freeimage copied(made);
        made = zev::image_freeimage();
        EXPECT_EQ(copied.scan_line(height - 1)[5], (height - 1) & 255);
        copied.convert_to_8_bits();
        EXPECT_EQ(copied.scan_line(3)[7], 3);
    }
    {
        const zev::image_freeimage zero(width, height);  // recycled and cleared
        EXPECT_EQ(zero.bits(), first);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width * 4; ++x)
                ASSERT_EQ(zero.scan_line(y)[x], 0) << x << "," << y;
        zev::image_freeimage grey(width, height * 4, static_cast<unsigned char>(9));
        EXPECT_EQ(grey.bytes_per_pixel(), 1);
        EXPECT_EQ(grey.scan_line(height * 4 - 1)[width - 1], 9);
        // A released bitmap outlives the image and its block.
        FIBITMAP* const released = grey.release_bitmap();
        EXPECT_FALSE(grey.is_valid());
        pool::release_cached();
        ASSERT_NE(released, nullptr);
        EXPECT_EQ(FreeImage_GetScanLine(released, height * 4 - 1)[width - 1], 9);
        FreeImage_Unload(released);
    }
    const unsigned char* shown_pixels = nullptr;
    {
        zev::image_crossbreed shown(width, height);
        ASSERT_FALSE(shown.isNull());
        shown.fill(0xFF336699u);
        shown_pixels = shown.constBits();
        QImage shared = shown;
        const zev::image_crossbreed copied(shown);
        EXPECT_NE(copied.constBits(), shown_pixels);
        shown = zev::image_crossbreed();
        EXPECT_EQ(shared.pixel(width - 1, height - 1), 0xFF336699u);  // the block lives on with the share
    }
    {
        const zev::image_crossbreed again(width, height);
        EXPECT_TRUE(again.constBits() == shown_pixels || again.constBits() == first);
    }
    pool::release_cached();
}
// Whether the kernel may back the mapping of this process that holds the
// address with huge pages ("THPeligible" in /proc/self/smaps: the system's
// setting and the mapping's advice); -1 when no mapping holds it or the
// kernel does not tell.
int huge_page_eligible(const void* address)
{
    std::ifstream smaps("/proc/self/smaps");
    const auto where = reinterpret_cast<std::uintptr_t>(address);
    bool holding = false;
    std::string line;
    while (std::getline(smaps, line))
    {
        std::uintptr_t start = 0;
        std::uintptr_t end = 0;
        if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " ", &start, &end) == 2)  // a mapping's first line
            holding = where >= start && where < end;
        else if (holding && line.rfind("THPeligible:", 0) == 0)
            return std::atoi(line.c_str() + std::strlen("THPeligible:"));
    }
    return -1;
}

// A 24-megapixel image's block asks for huge pages where the system gives
// them on request: its first pass then takes a fault per 2 MiB, not per
// 4 KiB (whether the kernel has free huge pages at that moment is its own
// affair). Smaller blocks keep the pool's alignment.
TEST(BlockPool, LargeBlocksAreMadeOfHugePagesWhereTheSystemOffersThem)
{
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(setting, modes);
    if (modes.find("[madvise]") == std::string::npos && modes.find("[always]") == std::string::npos)
        GTEST_SKIP() << "this system gives no huge pages on request: " << modes;
    pool::release_cached();
    const std::size_t bytes = std::size_t(6000) * 4000 * 4;
    unsigned char* block = pool::take(bytes);
    std::memset(block, 1, bytes);
    const int eligible = huge_page_eligible(block);
    if (eligible < 0)
        GTEST_SKIP() << "the kernel does not tell which mappings may have huge pages";
    EXPECT_EQ(eligible, 1);
    unsigned char* small = pool::take(4000);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(small) % 64, 0u);
    pool::give_back(small);
    pool::give_back(block);
    pool::release_cached();
}
// A block that ends inside a huge page (a 24 MP plane: 24,000,000 bytes)
// takes no huge page there: written whole, it holds no memory past its last
// byte's page.
TEST(BlockPool, ALargeBlockHoldsNoMemoryPastItsLastPage)
{
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(setting, modes);
    if (modes.find("[madvise]") == std::string::npos && modes.find("[always]") == std::string::npos)
        GTEST_SKIP() << "this system gives no huge pages on request: " << modes;
    pool::release_cached();
    const auto page = std::size_t(::sysconf(_SC_PAGESIZE));
    const std::size_t huge = std::size_t(2) << 20;
    for (const std::size_t bytes : {std::size_t(6000) * 4000, std::size_t(6000) * 4000 * 4, huge * 5 + 4096})
    {
        SCOPED_TRACE(bytes);
        unsigned char* block = pool::take(bytes);
        std::memset(block, 1, bytes);
        EXPECT_EQ(huge_page_eligible(block), 1) << "the block's whole huge pages";
        // The pages from the one after the last byte's to the end of that huge page.
        const std::size_t after = (bytes + page - 1) / page * page;
        const std::size_t end = (bytes + huge - 1) / huge * huge;
        std::vector<unsigned char> in((end - after) / page);
        if (!in.empty())
        {
            ASSERT_EQ(::mincore(block + after, end - after, in.data()), 0);
            EXPECT_EQ(std::count_if(in.begin(), in.end(), [](unsigned char held) { return (held & 1) != 0; }), 0)
                << "of " << in.size() << " pages past the block's end";
        }
        pool::give_back(block);
        pool::release_cached();
    }
}
// Whether every page of the block is in memory.
bool block_resident(const unsigned char* block, std::size_t bytes)
{
    const auto page = std::size_t(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<uintptr_t>(block) / page * page;
    const std::size_t length = reinterpret_cast<uintptr_t>(block) + bytes - start;
    std::vector<unsigned char> in((length + page - 1) / page);
    if (::mincore(reinterpret_cast<void*>(start), length, in.data()) != 0)
        return false;
    return std::all_of(in.begin(), in.end(), [](unsigned char flags) { return (flags & 1) != 0; });
}

// Blocks readied ahead of work whose sizes are known are kept with their
// pages in, and the work's takes find them; sizes not worth a block, more
// than the pool keeps, more than the memory for images holds, or a readying
// stopped before it began make none.
TEST(BlockPool, ReadiedBlocksAreKeptWithTheirPagesInForTheWorkThatTakesThem)
{
    const std::size_t plane = 2 * pool::image_bytes + 32;
    const std::size_t photo = 9 * pool::image_bytes;
    const std::atomic<bool> stopped{true};
    struct readying
    {
        const char* what;
        std::vector<std::size_t> sizes;
        uint64_t available;
        const std::atomic<bool>* stop;
        int made;
        int photos_kept;
        int planes_kept;
    };
    const uint64_t plenty = uint64_t(1) << 40;
    const readying cases[] = {
        {"a photo and two planes", {photo, plane, plane}, plenty, nullptr, 3, 1, 2},
        {"small sizes", {4000, pool::image_bytes - 1024}, plenty, nullptr, 0, 0, 0},
        {"more than the pool keeps", {plane, plane, plane, plane, plane, plane}, plenty, nullptr, pool::kept_blocks, 0,
         pool::kept_blocks},
        {"short of memory", {photo, plane}, 2 * (photo + plane) - 1, nullptr, 0, 0, 0},
        {"stopped", {photo, plane}, plenty, &stopped, 0, 0, 0},
    };
    for (const readying& c : cases)
    {
        pool::release_cached();
        const zev::available_memory_source before =
            zev::set_available_memory_source([available = c.available] { return available; });
        EXPECT_EQ(pool::ready(c.sizes, c.stop), c.made) << c.what;
        zev::set_available_memory_source(before);
        EXPECT_EQ(pool::kept_fitting(photo), c.photos_kept) << c.what;
        EXPECT_EQ(pool::kept_fitting(plane), c.planes_kept) << c.what;
    }

    // The work takes what was readied, its pages in; readying again makes none.
    pool::release_cached();
    ASSERT_EQ(pool::ready({photo, plane}), 2);
    EXPECT_EQ(pool::ready({photo, plane}), 0);
    unsigned char* photo_block = pool::take(photo);
    unsigned char* plane_block = pool::take(plane);
    EXPECT_TRUE(block_resident(photo_block, photo));
    EXPECT_TRUE(block_resident(plane_block, plane));
    EXPECT_EQ(pool::kept_fitting(photo), 0);
    EXPECT_EQ(pool::kept_fitting(plane), 0);
    pool::give_back(photo_block);
    pool::give_back(plane_block);
    pool::release_cached();
}
}  // namespace
