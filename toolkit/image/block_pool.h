// Large memory blocks recycled between calls: the pixels of fresh result
// images and the filters' working memory. First touching fresh pages of a
// 24-megapixel image (a page fault and a kernel zero fill per 4 KiB) costs
// more than most passes over it, and the program makes images of the same
// sizes again and again. Blocks given back are kept (the kept_blocks most
// recent) and handed to later requests that they fit: at least the request,
// at most four times it, the smallest such block first. release_cached()
// frees the kept blocks. Safe from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

namespace zev::block_pool
{
// The image kinds take the pixels of an image of at least this many bytes
// from the pool; smaller ones are not worth it.
constexpr std::size_t image_bytes = std::size_t(1) << 20;
constexpr int kept_blocks = 4;

// A 64-byte aligned, uninitialised block of at least bytes (rounded up to 64;
// 0 counts as 64). Throws std::bad_alloc.
unsigned char* take(std::size_t bytes);

// Gives back a block that take() handed out (or one hold of a shared one)
// and returns true; any other pointer (null included) is left alone and
// gives false.
bool give_back(void* block) noexcept;

// One more holder of a block in use (an image whose pixels are another's):
// the block is kept again only when every holder gave it back. False, and
// nothing changes, for a pointer that is no block in use.
bool share(const void* block) noexcept;
// Whether a block in use has more than one holder, so that writing into it
// would change another image's pixels.
bool shared(const void* block) noexcept;

// Takes a shared memory mapping (mmap of a memory file, page aligned) of
// length bytes as a block handed out by take(), with the file's descriptor
// (-1: none), which the pool closes when it unmaps the block. Given back, it
// is kept like any other block, unless it is smaller than image_bytes: then
// it is unmapped. False (the caller keeps both) when it cannot be recorded.
bool adopt_mapping(unsigned char* data, std::size_t length, int descriptor = -1) noexcept;

// A kept block that is a mapping of a memory file, fitting bytes as take()
// fits: handed out as take() hands out blocks, with the pool's descriptor of
// the file and the mapping's length. Null when none is kept.
unsigned char* take_shared(std::size_t bytes, int& descriptor, std::size_t& length) noexcept;

// Readies blocks for work to come whose sizes are known (the buffers of a
// photo's next step): takes a block of each size, all of them at once so that
// each is one of its own, brings the pages of those made afresh in by writing
// them, and gives them all back, so that the pool keeps them with their pages
// in place and the work's take() finds them. Sizes below image_bytes are left
// out, and no more than kept_blocks are readied. The pages are written in
// slices: once `stop` is set (the work itself began), what is taken goes back
// as it is. Nothing is made that the memory available for images
// (available_memory_for_images) would not hold twice over. Returns the count
// of blocks made afresh. Safe from any thread; meant for one beside the work.
int ready(const std::vector<std::size_t>& sizes, const std::atomic<bool>* stop = nullptr);

// How many kept blocks a take() of bytes would find fitting (mapped ones
// included): for tests and for work that asks whether readying is needed.
int kept_fitting(std::size_t bytes) noexcept;
// How many of them are mappings of a memory file that take_shared would hand
// out: the memory a decoder's picture of that size goes into.
int kept_shared_fitting(std::size_t bytes) noexcept;

// Frees the kept blocks (for example when the program lets its large images go).
void release_cached() noexcept;
}  // namespace zev::block_pool
