/*
 * Keeps, under one mutex, the number of side file writes still running and a short list of the
 * files they placed. Each end notes its file and lowers the count in one locked step, then wakes
 * the waiters, so a thread that waited for zero finds what was just placed.
 */
#include "src/document/placed_side_files.h"

#include <condition_variable>
#include <deque>
#include <utility>
#include <mutex>

#include <QFileInfo>

namespace vel
{
namespace
{
std::mutex guard;
std::condition_variable writes_changed;
int writes_under_way = 0;
// The newest first; a folder run writes many, and only the last few may
// still be asked after.
std::deque<std::pair<QString, placed_file>> placed;
constexpr std::size_t placed_kept = 32;
std::function<void(const QString&)> observer;

QString key_of(const QString& path)
{
    // Links are not resolved: one file reached by two names has two keys.
    return QFileInfo(path).absoluteFilePath();
}
}  // namespace

void note_side_file_write_begins()
{
    std::lock_guard<std::mutex> lock(guard);
    ++writes_under_way;
}

void note_side_file_write_ends(const QString& path, const std::optional<placed_file>& file)
{
    std::function<void(const QString&)> told;
    {
        std::lock_guard<std::mutex> lock(guard);
        if (file)
        {
            const QString key = key_of(path);
            for (auto entry = placed.begin(); entry != placed.end(); ++entry)
                if (entry->first == key)
                {
                    // Erasing invalidates the deque's iterators, so the loop must end here; a path
                    // is listed at most once.
                    placed.erase(entry);
                    break;
                }
            placed.emplace_front(key, *file);
            if (placed.size() > placed_kept)
                placed.pop_back();
        }
        if (writes_under_way > 0)
            --writes_under_way;
        // Copied under the lock but called after its release: an observer calling back into these
        // functions would otherwise deadlock.
        told = observer;
    }
    writes_changed.notify_all();
    if (file && told)
        told(path);
}

bool wait_for_side_file_writes(std::chrono::milliseconds most)
{
    std::unique_lock<std::mutex> lock(guard);
    // Returns at once when nothing is running; on a timeout the result is the condition's value
    // then.
    return writes_changed.wait_for(lock, most, [] { return writes_under_way == 0; });
}

std::optional<placed_file> side_file_placed_here(const QString& path)
{
    std::lock_guard<std::mutex> lock(guard);
    const QString key = key_of(path);
    for (const auto& entry : placed)
        if (entry.first == key)
            return entry.second;
    return std::nullopt;
}

void set_side_file_placed_observer(std::function<void(const QString& path)> new_observer)
{
    std::lock_guard<std::mutex> lock(guard);
    observer = std::move(new_observer);
}
}  // namespace vel
