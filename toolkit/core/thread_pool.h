// The toolkit's thread pool: a fixed number of zev::thread_wait
// workers that take tasks from one first-in-first-out queue. Every pool of the
// system is a function-local static of its owner, created on the owner's first
// call and drained and destroyed at process exit.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "toolkit/core/thread.h"

namespace zev
{
template <typename T = void>
class thread_pool;

template <>
class thread_pool<void>
{
public:
    using task_type = std::function<void(zev::thread&)>;

    // Starts count workers (count must be at least 1), each running the
    // worker loop. A worker whose thread cannot start (an address-space or
    // thread limit) is left out: the pool is smaller, and never throws for it.
    explicit thread_pool(int count);
    // Sets stop, then destroys the workers in order; every queued task runs
    // before the destructor returns.
    ~thread_pool();
    thread_pool(const thread_pool&) = delete;
    thread_pool& operator=(const thread_pool&) = delete;

    // Appends a copy of task at the back of the queue and wakes one worker.
    // A pool none of whose workers could start runs the task on the calling
    // thread before returning, handing it a thread object of its own.
    void push(const task_type& task);
    // True when no task is queued and none is running.
    bool idle();

    // The number of workers that started, fixed at construction.
    int size() const { return static_cast<int>(workers.size()); }

    // A task that lets an exception escape does not end the
    // process; the worker catches it, counts the task as finished and keeps the
    // first such exception here. take_error() hands it over and clears it.
    std::exception_ptr take_error();

    std::vector<std::unique_ptr<zev::thread_wait>> workers;
    std::deque<task_type> tasks;
    std::mutex mutex;
    std::atomic<bool> stop;
    std::condition_variable condition;
    std::atomic<int64_t> active;

private:
    void worker_loop(zev::thread& self);
    void run_here(const task_type& task);
    void stop_workers() noexcept;

    std::exception_ptr first_error;  // guarded by mutex
};
}  // namespace zev
