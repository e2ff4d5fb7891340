/*
 * Runs one expansion at a time on a thread that owns a copy of the lookup table. The worker waits
 * while held, fills a private buffer and swaps it into the shared table under the mutex; take
 * joins and hands that table out, while stop joins and discards it. The thread handle has no lock,
 * so start, stop and take belong to one caller thread, and done must call none of them: the worker
 * would join itself.
 */
#include "src/document/lut_table_job.h"

#include <new>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDebug>

namespace vel
{
namespace
{
// The worker gives way to the GUI thread and the decoders on a busy machine.
void lower_this_threads_priority()
{
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
}
}  // namespace

lut_table_job::~lut_table_job()
{
    stop();
}

void lut_table_job::start(const zev::lut_rgba_variable& lut, std::function<void()> done, bool held)
{
    stop();
    // Only after stop has joined the old worker, which would otherwise miss its order to end.
    stopping = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        started = true;
        holding = held;
    }
    worker = std::thread([this, lut, done = std::move(done)] {
        lower_this_threads_priority();
        {
            std::unique_lock<std::mutex> lock(mutex);
            released.wait(lock, [this] { return !holding || stopping; });
        }
        if (stopping)
            return;
        std::vector<zev::pixel_argb> expanded;
        try
        {
            expanded.resize(zev::lut_rgba_variable::packed_entry_count);
        }
        catch (const std::bad_alloc&)
        {
            qWarning() << "No memory for the full lookup table.";
            // The job stays pending without done being called, until take returns an empty table.
            return;
        }
        auto* destination = reinterpret_cast<uint32_t*>(expanded.data());
        for (int red = 0; red < 256; ++red)
        {
            if (stopping)
                return;
            lut.expand_reds(destination, red, red);
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            table.swap(expanded);
        }
        if (done)
            done();
    });
}

void lut_table_job::release()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        holding = false;
    }
    released.notify_all();
}

bool lut_table_job::held() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return holding;
}

void lut_table_job::stop()
{
    {
        // Under the lock: a held worker between its test and its wait would
        // miss the notification.
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        holding = false;
    }
    released.notify_all();
    if (worker.joinable())
        worker.join();
    // Outlives the lock below, so the large table is freed after the mutex is released.
    std::vector<zev::pixel_argb> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex);
        table.swap(dropped);
        started = false;
    }
}

bool lut_table_job::pending() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return started;
}

std::vector<zev::pixel_argb> lut_table_job::take()
{
    release();
    // Joined before locking: the worker needs the mutex to deliver its table.
    if (worker.joinable())
        worker.join();
    std::vector<zev::pixel_argb> taken;
    std::lock_guard<std::mutex> lock(mutex);
    taken.swap(table);
    started = false;
    return taken;
}
}  // namespace vel
