#include "toolkit/core/thread_pool.h"

#include <chrono>
#include <utility>

namespace zev
{
thread_pool<void>::thread_pool(int count) : stop(false), active(0)
{
    // A worker that cannot start (an address-space limit, a thread limit)
    // leaves the pool smaller; without any, push runs its tasks itself.
    try
    {
        if (count > 0)
            workers.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            workers.push_back(std::make_unique<zev::thread_wait>([this](zev::thread& self) { worker_loop(self); }));
    }
    catch (...)
    {
    }
}

thread_pool<void>::~thread_pool()
{
    stop_workers();
}

void thread_pool<void>::stop_workers() noexcept
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop.store(true);
    }
    // Idle workers would otherwise notice stop only at their next one-second
    // time-out; waking them makes the process exit without that delay. Workers still leave only when they find the queue empty.
    condition.notify_all();
    for (auto& worker : workers)
        worker.reset();
    workers.clear();
}

void thread_pool<void>::push(const task_type& task)
{
    if (workers.empty())
    {
        run_here(task);
        return;
    }
    std::lock_guard<std::mutex> lock(mutex);
    tasks.push_back(task);
    condition.notify_one();
}

void thread_pool<void>::run_here(const task_type& task)
{
    // As on a worker, the task is destroyed after active dropped.
    task_type copy = task;
    active.fetch_add(1);
    {
        zev::thread caller;
        try
        {
            copy(caller);
        }
        catch (...)
        {
            std::lock_guard<std::mutex> error_lock(mutex);
            if (!first_error)
                first_error = std::current_exception();
        }
    }
    active.fetch_sub(1);
}

bool thread_pool<void>::idle()
{
    std::lock_guard<std::mutex> lock(mutex);
    return tasks.empty() && active.load() == 0;
}

std::exception_ptr thread_pool<void>::take_error()
{
    std::lock_guard<std::mutex> lock(mutex);
    return std::exchange(first_error, nullptr);
}

void thread_pool<void>::worker_loop(zev::thread& self)
{
    for (;;)
    {
        if (self.stop_requested.load())
            return;
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (!tasks.empty())
            {
                active.fetch_add(1);
                task_type task = std::move(tasks.front());
                tasks.pop_front();
                lock.unlock();
                try
                {
                    task(self);
                }
                catch (...)
                {
                    std::lock_guard<std::mutex> error_lock(mutex);
                    if (!first_error)
                        first_error = std::current_exception();
                }
                active.fetch_sub(1);
                continue;  // the task is destroyed here, after active dropped
            }
            if (stop.load())
                return;
        }
        std::unique_lock<std::mutex> lock(mutex);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        condition.wait_until(lock, deadline, [this] { return !tasks.empty() || stop.load(); });
    }
}
}  // namespace zev
