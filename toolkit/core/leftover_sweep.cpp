/*
 * Finds and removes abandoned temporaries, either on the calling thread or through a queue served
 * by one detached thread. Both the queueing call and the once-only call record the folder in a
 * shared set first, so whichever comes first does the sweep. The direct call neither consults nor
 * updates that set. One mutex guards the queue, the set and the flags, and one condition variable
 * serves both the sweeping thread and those waiting for it.
 */
#include "toolkit/core/leftover_sweep.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QDir>
#include <QFile>
#include <QString>
#include <QtDebug>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "toolkit/core/detached_thread.h"
#include "toolkit/core/log_excerpt.h"
#include "toolkit/core/path_aside.h"
#include "toolkit/core/replace_file.h"

namespace zev
{
namespace
{
bool old_enough(int64_t modified_seconds)
{
    const time_t now = ::time(nullptr);
    // A modification time in the future gives a negative age, so such a file is kept.
    return now - modified_seconds >= std::chrono::duration_cast<std::chrono::seconds>(leftover_age).count();
}

// The writer's state decides where it is known, whatever the file's age. Legacy names and writers
// of unknown state fall back to the age test.
bool is_abandoned(const temporary_name& name, int64_t modified_seconds)
{
    if (!name.legacy)
    {
        switch (state_of(name.writer))
        {
        case writer_state::ended:
            return true;
        case writer_state::this_process:
        case writer_state::running:
            return false;
        case writer_state::unknown:
            break;
        }
    }
    return old_enough(modified_seconds);
}

// The sweeping thread and what waits for it. Never destroyed: a sweep of a
// stalled share may still run when the program ends, and must find its
// state in place.
struct sweeper
{
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> waiting;
    // Filled when a folder is queued or taken on, not when its sweep ends, and never emptied.
    std::set<std::string> looked_through;
    bool running = false;
    bool started = false;
};

sweeper& the_sweeper()
{
    static sweeper* const instance = new sweeper;
    return *instance;
}

void sweep_queued()
{
    sweeper& state = the_sweeper();
    std::unique_lock<std::mutex> lock(state.mutex);
    for (;;)
    {
        state.changed.wait(lock, [&state] { return !state.waiting.empty(); });
        const std::string folder = std::move(state.waiting.front());
        state.waiting.pop_front();
        // Set under the same lock as the pop, so a waiter cannot see an empty queue and no running
        // sweep while this folder is still to be done.
        state.running = true;
        // Released during the sweep, so that callers can queue more folders without waiting for
        // the file system.
        lock.unlock();
        remove_leftover_temporaries(QFile::decodeName(QByteArray::fromStdString(folder)));
        lock.lock();
        state.running = false;
        state.changed.notify_all();
    }
}
}  // namespace

int remove_leftover_temporaries(const QString& folder)
{
    const std::string native = QFile::encodeName(folder).toStdString();
    if (native.empty())
        return 0;
    // Listed and looked at by the children kept for that: a share that
    // stalls holds them, not this thread.
    std::vector<folder_entry> entries;
    if (!list_aside(QByteArray::fromStdString(native), entries))
        return 0;
    std::vector<std::pair<std::string, temporary_name>> leftovers;
    for (const folder_entry& entry : entries)
    {
        temporary_name name;
        if (is_temporary_name(entry.name.constData(), &name))
            leftovers.emplace_back(native + "/" + entry.name.toStdString(), name);
    }
    int removed = 0;
    for (const auto& [path, name] : leftovers)
    {
        const path_status status = look_aside(QByteArray::fromStdString(path));
        // The name alone is not enough: links, directories and files that vanished since the
        // listing are passed over. Only a removal that returned 0 is counted.
        if (status.exists && !status.is_link && S_ISREG(status.mode) && is_abandoned(name, status.modified_seconds) &&
            remove_aside(QByteArray::fromStdString(path)) == 0)
            ++removed;
    }
    if (removed > 0)
        qInfo("Removed %d files from '%s' that writes which did not finish had left there.", removed,
              qUtf8Printable(log_excerpt(folder)));
    return removed;
}

void sweep_leftover_temporaries_beside(const QString& folder)
{
    // Cleaning the path makes "/a/b/" and "/a//b" the same key in the set.
    const std::string native =
        folder.isEmpty() ? std::string() : QFile::encodeName(QDir::cleanPath(folder)).toStdString();
    sweeper& state = the_sweeper();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (native.empty() || !state.looked_through.insert(native).second)
        return;
    state.waiting.push_back(native);
    // Where no thread can start (an address-space limit), the folder waits
    // for the next call's start.
    if (!state.started)
        state.started = start_detached(sweep_queued);
    // notify_one could wake a thread in wait_for_leftover_sweeps instead of the sweeping thread,
    // as both wait on this variable.
    state.changed.notify_all();
}

int remove_leftover_temporaries_once(const QString& folder)
{
    const std::string native =
        folder.isEmpty() ? std::string() : QFile::encodeName(QDir::cleanPath(folder)).toStdString();
    {
        // The lock covers only the bookkeeping, so a slow folder does not hold up other callers. A
        // second call for the same folder returns 0 even while the first is still removing.
        sweeper& state = the_sweeper();
        std::lock_guard<std::mutex> lock(state.mutex);
        if (native.empty() || !state.looked_through.insert(native).second)
            return 0;
    }
    return remove_leftover_temporaries(folder);
}

void wait_for_leftover_sweeps()
{
    sweeper& state = the_sweeper();
    std::unique_lock<std::mutex> lock(state.mutex);
    // Both conditions are needed, since the last folder leaves the queue before its sweep begins.
    state.changed.wait(lock, [&state] { return state.waiting.empty() && !state.running; });
}
}  // namespace zev
