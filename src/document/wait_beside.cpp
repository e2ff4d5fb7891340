#include "src/document/wait_beside.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "toolkit/core/path_aside.h"
#include "toolkit/image/decoder_client.h"

namespace vel
{
namespace
{
// Long enough for a whole photo from a slow card or share.
std::atomic<int> read_seconds{30};

std::chrono::steady_clock::time_point read_deadline()
{
    return std::chrono::steady_clock::now() + std::chrono::seconds(std::max(read_seconds.load(), 0));
}
}  // namespace

int set_outside_read_seconds(int seconds)
{
    // A look or listing made by a child waits a little longer than the
    // waits for it: those tell a drive that did not answer as such.
    zev::set_path_calls_patience((std::max(seconds, 0) + 5) * 1000);
    return read_seconds.exchange(seconds);
}

int outside_read_seconds()
{
    return read_seconds.load();
}

struct job_beside::state
{
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
};

job_beside::job_beside(std::function<void()> job) : shared(std::make_shared<state>())
{
    std::thread([job = std::move(job), shared = shared] {
        job();
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->done = true;
        shared->changed.notify_all();
    }).detach();
}

bool job_beside::wait(const QString& what, bool* cancelled, std::chrono::milliseconds quiet)
{
    const auto began = std::chrono::steady_clock::now();
    const auto deadline = read_deadline();
    if (quiet.count() > 0)
    {
        std::unique_lock<std::mutex> lock(shared->mutex);
        if (shared->changed.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + quiet),
                                       [this] { return shared->done; }))
        {
            if (cancelled != nullptr)
                *cancelled = false;
            return true;
        }
    }
    const zev::decoder::work_wait outcome =
        zev::decoder::wait_for_work(what, deadline, [this](std::chrono::milliseconds slice) {
            std::unique_lock<std::mutex> lock(shared->mutex);
            return shared->changed.wait_for(lock, slice, [this] { return shared->done; });
        });
    if (cancelled != nullptr)
        *cancelled = outcome == zev::decoder::work_wait::cancelled;
    // The time waited here: a command's deadline that passed before may
    // have ended the wait at once.
    if (outcome == zev::decoder::work_wait::timed_out)
        qWarning("Waited %.1f s for: %s; what it would tell is taken as not known.",
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(),
                 qUtf8Printable(what));
    return outcome == zev::decoder::work_wait::done;
}

bool job_beside::wait_quietly(std::chrono::milliseconds quiet)
{
    std::unique_lock<std::mutex> lock(shared->mutex);
    return shared->changed.wait_for(lock, quiet, [this] { return shared->done; });
}

bool wait_beside(const QString& what, std::function<void()> job, bool* cancelled)
{
    // What went unanswered under the deadline of the command or load under
    // way is not asked again: its job would only stall beside the first.
    if (zev::decoder::waits_bound::went_unanswered(what))
    {
        if (cancelled != nullptr)
            *cancelled = false;
        return false;
    }
    return job_beside(std::move(job)).wait(what, cancelled);
}

bool write_beside(const QString& what, std::function<void()> job, std::chrono::milliseconds quiet)
{
    job_beside write(std::move(job));
    for (;;)
    {
        // A closing window cancels every wait: the write in hand is seen to
        // its end (or its deadline), never left to finish unseen while it is
        // told as not written. The user's Cancel ends the wait.
        const unsigned stops_before = zev::decoder::gui_waits_cancelled_count();
        bool cancelled = false;
        if (write.wait(what, &cancelled, quiet))
            return true;
        if (!cancelled || zev::decoder::gui_waits_cancelled_count() == stops_before)
            return false;
    }
}
}  // namespace vel
