#include "toolkit/filters/scratch_buffer.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>

namespace zev
{
namespace
{
struct cached_block
{
    std::mutex mutex;
    unsigned char* data = nullptr;
    std::size_t capacity = 0;
};

cached_block& cache()
{
    // Never destroyed: filters may run while static objects are destroyed.
    static cached_block* block = new cached_block;
    return *block;
}
}  // namespace

scratch_buffer::scratch_buffer(std::size_t bytes)
{
    const std::size_t size = bytes == 0 ? 64 : (bytes + 63) / 64 * 64;
    {
        cached_block& kept = cache();
        std::lock_guard<std::mutex> lock(kept.mutex);
        if (kept.data != nullptr && kept.capacity >= size && kept.capacity / 4 <= size)
        {
            data_ = std::exchange(kept.data, nullptr);
            capacity_ = std::exchange(kept.capacity, 0);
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
    cached_block& kept = cache();
    unsigned char* dropped = nullptr;
    {
        std::lock_guard<std::mutex> lock(kept.mutex);
        dropped = std::exchange(kept.data, data_);
        kept.capacity = capacity_;
    }
    std::free(dropped);
}

void scratch_buffer::release_cached()
{
    cached_block& kept = cache();
    unsigned char* dropped = nullptr;
    {
        std::lock_guard<std::mutex> lock(kept.mutex);
        dropped = std::exchange(kept.data, nullptr);
        kept.capacity = 0;
    }
    std::free(dropped);
}
}  // namespace zev
