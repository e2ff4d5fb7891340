#include "toolkit/filters/scratch_buffer.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>

namespace zev
{
namespace
{
// Two blocks: the drop shadow blurs two masks at the same time.
constexpr int kept_blocks = 2;

struct block_cache
{
    std::mutex mutex;
    unsigned char* data[kept_blocks] = {};
    std::size_t capacity[kept_blocks] = {};
};

block_cache& cache()
{
    // Never destroyed: filters may run while static objects are destroyed.
    static block_cache* blocks = new block_cache;
    return *blocks;
}
}  // namespace

scratch_buffer::scratch_buffer(std::size_t bytes)
{
    const std::size_t size = bytes == 0 ? 64 : (bytes + 63) / 64 * 64;
    {
        block_cache& kept = cache();
        std::lock_guard<std::mutex> lock(kept.mutex);
        for (int i = 0; i < kept_blocks; ++i)
            if (kept.data[i] != nullptr && kept.capacity[i] >= size && kept.capacity[i] / 4 <= size)
            {
                data_ = std::exchange(kept.data[i], nullptr);
                capacity_ = std::exchange(kept.capacity[i], 0);
                return;
            }
    }
    void* block = nullptr;
    if (posix_memalign(&block, 64, size) != 0)
        throw std::bad_alloc();
    data_ = static_cast<unsigned char*>(block);
    capacity_ = size;
}

scratch_buffer::~scratch_buffer()
{
    block_cache& kept = cache();
    unsigned char* dropped = data_;
    {
        std::lock_guard<std::mutex> lock(kept.mutex);
        // An empty slot takes the block; otherwise it replaces the older one.
        int slot = 0;
        for (int i = 0; i < kept_blocks; ++i)
            if (kept.data[i] == nullptr)
            {
                slot = i;
                break;
            }
        if (kept.data[slot] != nullptr)
        {
            // Slot 0 is the older one: move slot 1 down and take slot 1.
            dropped = std::exchange(kept.data[0], kept.data[1]);
            kept.capacity[0] = kept.capacity[1];
            slot = 1;
        }
        else
        {
            dropped = nullptr;
        }
        kept.data[slot] = data_;
        kept.capacity[slot] = capacity_;
    }
    std::free(dropped);
}

void scratch_buffer::release_cached()
{
    block_cache& kept = cache();
    unsigned char* dropped[kept_blocks] = {};
    {
        std::lock_guard<std::mutex> lock(kept.mutex);
        for (int i = 0; i < kept_blocks; ++i)
        {
            dropped[i] = std::exchange(kept.data[i], nullptr);
            kept.capacity[i] = 0;
        }
    }
    for (unsigned char* block : dropped)
        std::free(block);
}
}  // namespace zev
