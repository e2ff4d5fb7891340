#include "src/document/wait_beside.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>

#include "toolkit/core/detached_thread.h"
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
    // The job's thread, as the system numbers it.
    std::atomic<pid_t> thread{0};
};

job_beside::job_beside(std::function<void()> job) : shared(std::make_shared<state>())
{
    const auto run = [job = std::move(job), shared = shared] {
        shared->thread = pid_t(::syscall(SYS_gettid));
        job();
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->done = true;
        shared->changed.notify_all();
    };
    // Where no thread can start (an address-space limit), the job runs here.
    if (!zev::start_detached(run))
        run();
}

bool job_beside::wait(const QString& what, bool* cancelled, std::chrono::milliseconds quiet,
                      zev::decoder::wait_purpose purpose)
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
        }, zev::decoder::unanswered_wait::remembered, purpose,
        // A write has had the quiet it asked for: from here the window answers.
        purpose == zev::decoder::wait_purpose::writing ? zev::decoder::wait_events::at_once
                                                       : zev::decoder::wait_events::after_a_moment);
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

bool job_beside::computing() const
{
    const pid_t thread = shared->thread;
    if (thread <= 0)
        return false;
    const QByteArray stat_path = "/proc/self/task/" + QByteArray::number(thread) + "/stat";
    // A few looks over a tenth of a second: an encoder waits now and then
    // for memory, a write that waits for its drive never runs.
    for (int look = 0; look < 10; ++look)
    {
        if (look > 0)
        {
            std::unique_lock<std::mutex> lock(shared->mutex);
            if (shared->changed.wait_for(lock, std::chrono::milliseconds(10), [this] { return shared->done; }))
                return false;
        }
        QFile stat(QString::fromLatin1(stat_path));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray text = stat.readAll();
        // The state follows the name, which is in parentheses and may hold any.
        const int after_name = text.lastIndexOf(')');
        if (after_name >= 0 && after_name + 2 < text.size() && text.at(after_name + 2) == 'R')
            return true;
    }
    return false;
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

write_wait write_beside_told(const QString& what, std::function<void()> job, std::shared_ptr<write_commit> commit,
                              std::chrono::milliseconds quiet)
{
    job_beside write(std::move(job));
    for (;;)
    {
        // A closing window cancels every wait: the write in hand is seen to
        // its end (or its deadline), never left to finish unseen while it is
        // told as not written. The user's Cancel ends the wait.
        const unsigned stops_before = zev::decoder::gui_waits_cancelled_count();
        bool cancelled = false;
        if (write.wait(what, &cancelled, quiet, zev::decoder::wait_purpose::writing))
            return write_wait::done;
        if (cancelled && zev::decoder::gui_waits_cancelled_count() != stops_before)
            continue;
        // A write still encoding at the deadline is slow, not unanswered:
        // only a drive that holds it is told as not answering.
        if (!cancelled && write.computing())
            continue;
        // A write that ended just as the wait did, or is taking its last
        // step, is done or waited for (its rename is quick unless the drive
        // stalls, which the deadline then tells).
        if (write.wait_quietly(std::chrono::milliseconds(0)))
            return write_wait::done;
        if (commit && !commit->give_up() && cancelled)
            continue;
        return cancelled ? write_wait::cancelled : write_wait::unanswered;
    }
}

bool write_beside(const QString& what, std::function<void()> job, std::chrono::milliseconds quiet)
{
    return write_beside_told(what, std::move(job), nullptr, quiet) == write_wait::done;
}
}  // namespace vel
