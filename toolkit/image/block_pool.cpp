#include "toolkit/image/block_pool.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "toolkit/image/load.h"

namespace zev::block_pool
{
namespace
{
constexpr std::size_t huge_page = std::size_t(2) << 20;
// ready() writes a block's fresh pages this many bytes at a time, looking
// between two slices whether the work it readies for has begun.
constexpr std::size_t ready_slice = std::size_t(8) << 20;

struct block
{
    unsigned char* data = nullptr;
    std::size_t capacity = 0;
    // Mapped (adopt_mapping) rather than allocated: unmapped when dropped.
    bool mapped = false;
    int descriptor = -1;  // of the memory file a mapped block maps, or -1
    // Holders of a block in use: the taker and every share; it is kept again
    // when the last one gives it back.
    int holders = 1;
};

void drop(const block& dropped) noexcept
{
    if (dropped.mapped)
    {
        ::munmap(dropped.data, dropped.capacity);
        if (dropped.descriptor >= 0)
            ::close(dropped.descriptor);
    }
    else
        std::free(dropped.data);
}

struct pool_state
{
    pool_state() { kept.reserve(kept_blocks); }

    std::mutex mutex;
    std::vector<block> kept;    // oldest first
    std::vector<block> in_use;  // handed out by take()
};

pool_state& pool()
{
    // Never destroyed: images may be released while static objects are destroyed.
    static pool_state* state = new pool_state;
    return *state;
}
}  // namespace

namespace
{
// take(), saying whether the block was made afresh.
unsigned char* take_telling(std::size_t bytes, bool& fresh)
{
    fresh = false;
    const std::size_t size = bytes == 0 ? 64 : (bytes + 63) / 64 * 64;
    if (size < bytes)
        throw std::bad_alloc();
    pool_state& state = pool();
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        // The in-use list grows before a block is handed out, so that a failed
        // growth loses nothing.
        state.in_use.reserve(state.in_use.size() + 1);
        int best = -1;
        for (int i = 0; i < static_cast<int>(state.kept.size()); ++i)
        {
            const block& candidate = state.kept[i];
            if (candidate.capacity >= size && candidate.capacity / 4 <= size &&
                (best < 0 || candidate.capacity < state.kept[best].capacity))
                best = i;
        }
        if (best >= 0)
        {
            const block found = state.kept[best];
            state.kept.erase(state.kept.begin() + best);
            state.in_use.push_back(found);
            return found.data;
        }
    }
    // A block of huge pages or more is made of them where the system offers
    // them: a fresh block is touched whole by its first pass, and a fault
    // per 4 KiB page costs more than the pass (on a virtual machine several
    // times more).
    const bool huge = size >= huge_page;
    const std::size_t capacity = huge ? (size + huge_page - 1) / huge_page * huge_page : size;
    void* made = nullptr;
    if (capacity < size || posix_memalign(&made, huge ? huge_page : 64, capacity) != 0)
        throw std::bad_alloc();
    // Huge pages over the whole ones the block holds; its last part, short
    // of one, stays in small pages: a huge page there would hold up to 2 MiB
    // that no pixel uses (a 24 MP plane's last 1.1 MiB), for as long as the
    // block is kept.
    if (huge)
        ::madvise(made, size / huge_page * huge_page, MADV_HUGEPAGE);
    try
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        // Handed out again by the size asked for, as a block of 4 KiB pages is.
        state.in_use.push_back({static_cast<unsigned char*>(made), size, false, -1});
    }
    catch (...)
    {
        std::free(made);
        throw;
    }
    fresh = true;
    return static_cast<unsigned char*>(made);
}

// Writes a zero into every page of the block, a slice at a time; false when
// stop was set first.
bool write_pages(unsigned char* data, std::size_t bytes, const std::atomic<bool>* stop)
{
    const long page = ::sysconf(_SC_PAGESIZE);
    for (std::size_t start = 0; start < bytes; start += ready_slice)
    {
        if (stop != nullptr && stop->load(std::memory_order_relaxed))
            return false;
        const std::size_t end = std::min(bytes, start + ready_slice);
        for (std::size_t at = start; at < end; at += std::size_t(page > 0 ? page : 4096))
            data[at] = 0;
    }
    return true;
}
}  // namespace

unsigned char* take(std::size_t bytes)
{
    bool fresh = false;
    return take_telling(bytes, fresh);
}

bool give_back(void* data) noexcept
{
    if (data == nullptr)
        return false;
    pool_state& state = pool();
    block dropped;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        auto found = state.in_use.begin();
        while (found != state.in_use.end() && found->data != data)
            ++found;
        if (found == state.in_use.end())
            return false;
        if (--found->holders > 0)
            return true;
        block returned = *found;
        returned.holders = 1;
        state.in_use.erase(found);
        // A small picture's memory file is not kept: in one of the few
        // places it would push out the block of a whole image, which the
        // next photo would then fault in afresh.
        if (returned.mapped && returned.capacity < image_bytes)
            dropped = returned;
        else
        {
            if (static_cast<int>(state.kept.size()) >= kept_blocks)
            {
                dropped = state.kept.front();
                state.kept.erase(state.kept.begin());
            }
            // kept never holds more than kept_blocks and always has room
            // reserved for them, so this push does not allocate.
            state.kept.push_back(returned);
        }
    }
    if (dropped.data != nullptr)
        drop(dropped);
    return true;
}

bool adopt_mapping(unsigned char* data, std::size_t length, int descriptor) noexcept
{
    if (data == nullptr || length == 0)
        return false;
    pool_state& state = pool();
    try
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.in_use.push_back({data, length, true, descriptor});
    }
    catch (...)
    {
        return false;
    }
    return true;
}

bool share(const void* data) noexcept
{
    if (data == nullptr)
        return false;
    pool_state& state = pool();
    std::lock_guard<std::mutex> lock(state.mutex);
    for (block& used : state.in_use)
        if (used.data == data)
        {
            ++used.holders;
            return true;
        }
    return false;
}

bool shared(const void* data) noexcept
{
    if (data == nullptr)
        return false;
    pool_state& state = pool();
    std::lock_guard<std::mutex> lock(state.mutex);
    for (const block& used : state.in_use)
        if (used.data == data)
            return used.holders > 1;
    return false;
}

namespace
{
// A kept mapping of a memory file that a picture of bytes may go into.
bool fits_shared(const block& candidate, std::size_t bytes)
{
    return candidate.mapped && candidate.descriptor >= 0 && candidate.capacity >= bytes &&
           candidate.capacity / 4 <= bytes;
}
}  // namespace

unsigned char* take_shared(std::size_t bytes, int& descriptor, std::size_t& length) noexcept
{
    pool_state& state = pool();
    try
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.in_use.reserve(state.in_use.size() + 1);
        int best = -1;
        for (int i = 0; i < static_cast<int>(state.kept.size()); ++i)
        {
            const block& candidate = state.kept[i];
            if (fits_shared(candidate, bytes) && (best < 0 || candidate.capacity < state.kept[best].capacity))
                best = i;
        }
        if (best < 0)
            return nullptr;
        const block found = state.kept[best];
        state.kept.erase(state.kept.begin() + best);
        state.in_use.push_back(found);
        descriptor = found.descriptor;
        length = found.capacity;
        return found.data;
    }
    catch (...)
    {
        return nullptr;
    }
}

int ready(const std::vector<std::size_t>& sizes, const std::atomic<bool>* stop)
{
    std::vector<std::size_t> wanted;
    std::size_t total = 0;
    for (const std::size_t size : sizes)
        if (size >= image_bytes && static_cast<int>(wanted.size()) < kept_blocks && total + size > total)
        {
            wanted.push_back(size);
            total += size;
        }
    if (wanted.empty() || available_memory_for_images() / 2 < total)
        return 0;
    std::vector<unsigned char*> taken;
    taken.reserve(wanted.size());
    int made = 0;
    try
    {
        for (const std::size_t size : wanted)
        {
            if (stop != nullptr && stop->load(std::memory_order_relaxed))
                break;
            bool fresh = false;
            taken.push_back(take_telling(size, fresh));
            if (fresh)
            {
                ++made;
                if (!write_pages(taken.back(), size, stop))
                    break;
            }
        }
    }
    catch (const std::bad_alloc&)
    {
        // What could be had is kept; the work makes the rest itself.
    }
    // The first sizes asked for are given back last: kept the longest.
    for (auto block = taken.rbegin(); block != taken.rend(); ++block)
        give_back(*block);
    return made;
}

int kept_fitting(std::size_t bytes) noexcept
{
    const std::size_t size = bytes == 0 ? 64 : (bytes + 63) / 64 * 64;
    pool_state& state = pool();
    std::lock_guard<std::mutex> lock(state.mutex);
    return static_cast<int>(std::count_if(state.kept.begin(), state.kept.end(), [size](const block& candidate) {
        return candidate.capacity >= size && candidate.capacity / 4 <= size;
    }));
}

int kept_shared_fitting(std::size_t bytes) noexcept
{
    pool_state& state = pool();
    std::lock_guard<std::mutex> lock(state.mutex);
    return static_cast<int>(std::count_if(state.kept.begin(), state.kept.end(),
                                          [bytes](const block& candidate) { return fits_shared(candidate, bytes); }));
}

void release_cached() noexcept
{
    pool_state& state = pool();
    block dropped[kept_blocks];
    int count = 0;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        for (const block& kept : state.kept)
            dropped[count++] = kept;
        state.kept.clear();  // keeps the reserved room
    }
    for (int i = 0; i < count; ++i)
        drop(dropped[i]);
}
}  // namespace zev::block_pool
