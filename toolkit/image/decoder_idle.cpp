/*
 * Decides when memory kept for the next picture goes back, and does so for the program's block
 * pool. Each finished picture records its time and wakes a detached thread, which then looks at
 * the machine's memory at intervals until it has released the pool, and sleeps until the next
 * picture. Both sides share their state under one mutex.
 */
#include "toolkit/image/decoder_idle.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "toolkit/core/detached_thread.h"
#include "toolkit/image/block_pool.h"
#include "toolkit/image/load.h"
#include "toolkit/image/memory_budget.h"

namespace zev::decoder
{
uint64_t idle_memory::kept_after_picture(uint64_t picture_bytes)
{
    uint64_t kept = 0;
    // Saturates on overflow, a limit no heap can exceed. For 100 MiB of pixels the result is 400 +
    // 64 = 464 MiB.
    if (__builtin_mul_overflow(picture_bytes, uint64_t(4), &kept) ||
        __builtin_add_overflow(kept, kept_beside_pictures, &kept))
        return UINT64_MAX;
    return kept;
}

bool idle_memory::memory_is_short(uint64_t physical, uint64_t available)
{
    // Multiplying avoids rounding: with 1000 bytes of physical memory, 99 available is short and
    // 100 is not.
    return physical > 0 && available * 100 < physical * short_percent;
}

void idle_memory::picture_done(clock::time_point now)
{
    last_picture = now;
    keeps = true;
}

bool idle_memory::gives_back(clock::time_point now, uint64_t physical, uint64_t available)
{
    if (!keeps)
        return false;
    if (now - last_picture < long_idle && !memory_is_short(physical, available))
        return false;
    keeps = false;
    return true;
}

namespace
{
class program_memory
{
public:
    void picture_done()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            kept.picture_done(idle_memory::clock::now());
            watching = true;
            // Where no thread can start (an address-space limit), the
            // memory is kept until a later picture's start succeeds.
            if (!started)
                started = start_detached([this] { watch(); });
        }
        wake.notify_one();
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;)
        {
            if (!watching)
            {
                wake.wait(lock);
                continue;
            }
            // A new picture's notify may end this wait early, which only brings the next look
            // forward.
            wake.wait_for(lock, idle_memory::look_interval);
            // The figures are read outside the lock: the machine's from /proc.
            lock.unlock();
            const uint64_t physical = physical_memory();
            const uint64_t available = available_memory_for_images();
            lock.lock();
            if (kept.gives_back(idle_memory::clock::now(), physical, available))
            {
                // Cleared before unlocking, so a picture finished during the release can set it
                // again and keep the thread watching.
                watching = false;
                lock.unlock();
                block_pool::release_cached();
                lock.lock();
            }
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    idle_memory kept;
    bool watching = false;
    bool started = false;
};
}  // namespace

void program_picture_done()
{
    // Never destroyed: its thread outlives static objects.
    static program_memory* const program = new program_memory;
    program->picture_done();
}
}  // namespace zev::decoder
