// Expanding a lookup table into its full 2^24-entry table on a worker thread
// of its own, so that the window need not wait for the 64 MB table before it
// shows: the worker runs at a lower priority, red plane by red plane, and can
// be stopped between two planes. A job can be started held: the window's
// identity table waits until the photo is on screen, since its 64 MB of fresh
// pages would otherwise be faulted in while the window's first paint is due.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "toolkit/files/lut_rgba_variable.h"
#include "toolkit/image/pixel.h"

namespace vel
{
class lut_table_job
{
public:
    lut_table_job() = default;
    lut_table_job(const lut_table_job&) = delete;
    lut_table_job& operator=(const lut_table_job&) = delete;
    // Stops a running job.
    ~lut_table_job();

    // Expands a copy of lut; a job still running is stopped first and its
    // table dropped. done runs on the worker thread when the table is ready
    // (not when the job was stopped, nor when there was no memory for it).
    // A held job expands nothing until release (or take) is called.
    void start(const zev::lut_rgba_variable& lut, std::function<void()> done, bool held = false);
    // Lets a held job go; nothing for a job that runs or for no job.
    void release();
    // Whether a job was started held and not released yet.
    bool held() const;
    // Stops a running job (between two red planes) and drops its table,
    // finished or not.
    void stop();
    // Whether a job was started and its table not taken nor dropped yet.
    bool pending() const;
    // Releases a held job, waits for it and gives its table: 2^24 entries, or none when no
    // job was pending or there was no memory for it.
    std::vector<zev::pixel_argb> take();

private:
    std::thread worker;
    std::atomic<bool> stopping{false};
    mutable std::mutex mutex;
    std::condition_variable released;
    bool holding = false;
    std::vector<zev::pixel_argb> table;
    bool started = false;
};
}  // namespace vel
