// The toolkit's thread object: one operating-system thread held
// through a shared pointer to a std::thread, with a body that receives the
// thread object itself, a stop-request flag that long-running bodies poll, a
// finished flag, and hook lists that run when the body ends and when the
// object is destroyed. Destroying a zev::thread asks the body to stop and then
// waits for it; destroying a zev::thread_wait first waits for the body to end
// by itself.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace zev
{
class thread
{
public:
    // Draws the id; finished, not stop-requested, no system thread yet.
    thread();
    // Runs the destruction hooks, requests a stop, joins, then destroys the
    // body, the hook lists and the handle.
    ~thread();
    thread(const thread&) = delete;
    thread& operator=(const thread&) = delete;

    // Clears both flags, takes a copy of body and starts a new system thread
    // running run(). The previous system thread must have been joined.
    void start(const std::function<void(zev::thread&)>& body);
    // The thread's entry: body, empty body, finished, stop_requested, finish hooks.
    void run();
    // Joins the system thread when there is a joinable one.
    void join();

    // The exception that escaped the body of the last run, if any (kept here instead of
    // terminating the process). Read it after join().
    std::exception_ptr error() const { return body_error; }
    // Rethrows error() when there is one.
    void rethrow_error() const;

    std::shared_ptr<std::thread> handle;
    int id;
    std::atomic<bool> finished;
    std::atomic<bool> stop_requested;
    std::vector<std::function<void()>> on_destroy;
    std::vector<std::function<void(zev::thread&)>> on_destroy_with_thread;
    std::vector<std::function<void()>> on_finish;
    std::vector<std::function<void(zev::thread&)>> on_finish_with_thread;
    std::function<void(zev::thread&)> body;

private:
    std::exception_ptr body_error;
};

// A zev::thread started at construction whose destruction joins before the
// base destruction requests a stop: it waits for the body to end on its own.
class thread_wait : public thread
{
public:
    explicit thread_wait(std::function<void(zev::thread&)> body);
    virtual ~thread_wait();
};
}  // namespace zev
