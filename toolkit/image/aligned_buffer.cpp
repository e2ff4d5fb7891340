/*
 * Allocates arrays with spare room around the payload and frees them again. allocate_aligned
 * returns two pointers, the block and the payload inside it; only the block pointer may go back
 * through free_aligned, which asks the block pool first and falls back to the heap. aligned_buffer
 * holds one such pair for 4-byte elements, and its moves go through swap, so a block keeps a
 * single owner.
 */
#include "toolkit/image/aligned_buffer.h"

#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "toolkit/image/block_pool.h"

namespace zev
{
namespace
{
constexpr std::size_t spare_bytes = 32;
}

aligned_allocation allocate_aligned(int64_t count, std::size_t element_size)
{
    if (count < 0)
        throw std::bad_array_new_length();
    if (count == 0 || element_size == 0)
        return {};
    // Sizes come from file headers: the product is checked, not trusted.
    constexpr uint64_t largest = static_cast<uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()) - spare_bytes;
    if (static_cast<uint64_t>(count) > largest / element_size)
        throw std::bad_array_new_length();
    const std::size_t payload = static_cast<std::size_t>(count) * element_size;

    aligned_allocation allocation;
    // Large blocks are recycled (their start is 64-byte aligned, so the rule
    // below holds for them too).
    allocation.buffer = payload + spare_bytes >= block_pool::image_bytes ? block_pool::take(payload + spare_bytes)
                                                                          : ::operator new(payload + spare_bytes);
    const auto address = reinterpret_cast<std::uintptr_t>(allocation.buffer);
    // Moves up by 1 to 16 bytes, never by 0. A block at 0x1008 puts the data at 0x1010, 8 bytes
    // in, with 24 spare bytes behind it; one at 0x1010 puts it at 0x1020, with 16 behind.
    allocation.data = reinterpret_cast<void*>((address & ~std::uintptr_t(15)) + 16);
    unsigned char* const end_of_payload = static_cast<unsigned char*>(allocation.data) + payload;
    unsigned char* const end_of_buffer = static_cast<unsigned char*>(allocation.buffer) + payload + spare_bytes;
    std::memset(end_of_payload, 0, static_cast<std::size_t>(end_of_buffer - end_of_payload));
    return allocation;
}

std::size_t aligned_allocation_bytes(std::size_t count, std::size_t element_size)
{
    return count * element_size + spare_bytes;
}

void free_aligned(void* buffer) noexcept
{
    if (!block_pool::give_back(buffer))
        ::operator delete(buffer);
}

aligned_buffer::aligned_buffer(std::size_t element_count)
{
    // A larger count would turn negative in the cast to int64_t below.
    if (element_count > static_cast<std::size_t>(std::numeric_limits<int64_t>::max()))
        throw std::bad_array_new_length();
    const aligned_allocation allocation = allocate_aligned(static_cast<int64_t>(element_count), 4);
    buffer = allocation.buffer;
    data = static_cast<uint32_t*>(allocation.data);
    count = element_count;
}

aligned_buffer::~aligned_buffer()
{
    free_aligned(buffer);
}

aligned_buffer::aligned_buffer(aligned_buffer&& other) noexcept
{
    swap(other);
}

aligned_buffer& aligned_buffer::operator=(aligned_buffer&& other) noexcept
{
    // The temporary leaves with this object's old block and frees it on return. Moving an object
    // onto itself keeps its block: it goes into taken and comes back.
    aligned_buffer taken(std::move(other));
    swap(taken);
    return *this;
}

void aligned_buffer::swap(aligned_buffer& other) noexcept
{
    std::swap(buffer, other.buffer);
    std::swap(data, other.data);
    std::swap(count, other.count);
}
}  // namespace zev
