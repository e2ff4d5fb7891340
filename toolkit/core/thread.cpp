/*
 * Runs a caller-supplied body on its own system thread and records how it ended. start resets the
 * state and launches run, which catches what the body throws, raises both flags and calls the
 * finish hooks, all on the new thread. join orders those writes before the owner's reads of the
 * kept exception.
 */
#include "toolkit/core/thread.h"

#include <mutex>

namespace zev
{
namespace
{
int next_thread_id()
{
    static std::mutex mutex;
    static int last_id = 0;
    std::lock_guard<std::mutex> lock(mutex);
    return ++last_id;
}
}  // namespace

thread::thread() : id(next_thread_id()), finished(true), stop_requested(false)
{
}

thread::~thread()
{
    for (auto& hook : on_destroy)
        hook();
    for (auto& hook : on_destroy_with_thread)
        hook(*this);
    stop_requested.store(true);
    join();
}

void thread::start(const std::function<void(zev::thread&)>& new_body)
{
    finished.store(false);
    stop_requested.store(false);
    body_error = nullptr;
    body = new_body;
    handle = std::make_shared<std::thread>(&thread::run, this);
}

void thread::run()
{
    // An escaping exception would end the process in
    // std::terminate; it is kept for the owner and the thread ends normally.
    try
    {
        body(*this);
    }
    catch (...)
    {
        body_error = std::current_exception();
    }
    // Released before finished is raised, so whoever sees finished as true knows this copy's
    // captures are gone.
    body = nullptr;
    finished.store(true);
    stop_requested.store(true);
    for (auto& hook : on_finish)
        hook();
    for (auto& hook : on_finish_with_thread)
        hook(*this);
}

void thread::join()
{
    // joinable turns false after the first join, which makes a repeated call harmless.
    if (handle && handle->joinable())
        handle->join();
}

void thread::rethrow_error() const
{
    if (body_error)
        std::rethrow_exception(body_error);
}

thread_wait::thread_wait(std::function<void(zev::thread&)> body)
{
    start(body);
}

thread_wait::~thread_wait()
{
    join();
}
}  // namespace zev
