// The allocation rule of the simple pixel holders: the payload plus 32 bytes,
// with the data pointer at the allocation rounded down to 16 bytes plus 16.
// The data is 16-byte aligned and 16 to 31 spare bytes follow it, so vector
// code may load 16 bytes starting at any element. The spare bytes are zero.
// Blocks of a megabyte or more come from the recycled block pool.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zev
{
struct aligned_allocation
{
    void* buffer = nullptr;  // what free_aligned takes back
    void* data = nullptr;    // the aligned payload
};

// count elements of element_size bytes. Nothing is allocated for a count of 0.
// Throws std::bad_array_new_length for a negative count or one whose byte size
// cannot be represented, std::bad_alloc when the memory is not there.
aligned_allocation allocate_aligned(int64_t count, std::size_t element_size);
// The bytes allocate_aligned asks for count elements of element_size (the
// block a pooled allocation takes), for counts it accepts: not checked here.
std::size_t aligned_allocation_bytes(std::size_t count, std::size_t element_size);
void free_aligned(void* buffer) noexcept;

// A 16-byte aligned array of 4-byte elements built by the rule above. Owns
// its memory; movable, not copyable.
class aligned_buffer
{
public:
    aligned_buffer() = default;
    explicit aligned_buffer(std::size_t element_count);
    ~aligned_buffer();
    aligned_buffer(const aligned_buffer&) = delete;
    aligned_buffer& operator=(const aligned_buffer&) = delete;
    aligned_buffer(aligned_buffer&& other) noexcept;
    aligned_buffer& operator=(aligned_buffer&& other) noexcept;
    void swap(aligned_buffer& other) noexcept;

    void* buffer = nullptr;
    uint32_t* data = nullptr;
    uint64_t count = 0;
};
}  // namespace zev
