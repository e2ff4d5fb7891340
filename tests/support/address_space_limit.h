// An address-space limit (RLIMIT_AS) close above what this process maps now,
// as a shell's "ulimit -v" or "prlimit --as" would set, for as long as the
// guard lives: thread starts then fail for want of room for their stacks.
// Only the soft limit is lowered, so that the old one comes back after.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace test_support
{
// What this process maps now, in bytes (0 when unread).
inline uint64_t mapped_bytes()
{
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0;
    statm >> pages;
    return pages * uint64_t(::sysconf(_SC_PAGESIZE));
}

// The stack a thread started without attributes maps.
inline uint64_t thread_stack_bytes()
{
    pthread_attr_t attributes;
    std::size_t size = 0;
    if (::pthread_getattr_default_np(&attributes) == 0)
    {
        ::pthread_attr_getstacksize(&attributes, &size);
        ::pthread_attr_destroy(&attributes);
    }
    return size != 0 ? size : uint64_t(8) << 20;
}

// Threads that wait until the object ends, holding their stacks: made
// before a limit, they take the stacks of ended threads that the C library
// keeps for new ones, so that a thread started under the limit needs room
// of its own.
class stack_holders
{
public:
    explicit stack_holders(int count)
    {
        for (int i = 0; i < count; ++i)
            threads.emplace_back([this] {
                std::unique_lock<std::mutex> lock(mutex);
                released.wait(lock, [this] { return open; });
            });
    }
    ~stack_holders()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = true;
        }
        released.notify_all();
        for (std::thread& held : threads)
            held.join();
    }
    stack_holders(const stack_holders&) = delete;
    stack_holders& operator=(const stack_holders&) = delete;

private:
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
    std::vector<std::thread> threads;
};

class address_space_limit
{
public:
    // A limit of `room` bytes above what is mapped now.
    explicit address_space_limit(uint64_t room)
    {
        set = ::getrlimit(RLIMIT_AS, &before) == 0 && mapped_bytes() != 0;
        if (!set)
            return;
        rlimit lowered = before;
        lowered.rlim_cur = rlim_t(mapped_bytes() + room);
        set = ::setrlimit(RLIMIT_AS, &lowered) == 0;
    }
    ~address_space_limit()
    {
        if (set)
            ::setrlimit(RLIMIT_AS, &before);
    }
    address_space_limit(const address_space_limit&) = delete;
    address_space_limit& operator=(const address_space_limit&) = delete;

    bool in_force() const { return set; }

private:
    rlimit before{};
    bool set = false;
};
}  // namespace test_support
