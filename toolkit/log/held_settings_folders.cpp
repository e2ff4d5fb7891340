#include "toolkit/log/held_settings_folders.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "toolkit/core/detached_thread.h"
#include "toolkit/core/writer_identity.h"

namespace zev
{
namespace
{
const char held_folder_prefix[] = "veltrim-settings-";

// The removals under way. Never destroyed: one may still run when the
// program ends.
struct removals
{
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
};

removals& the_removals()
{
    static removals* const shared = new removals;
    return *shared;
}

// The process a held folder's name tells, as writer_identity::text() wrote
// it, followed by QTemporaryDir's six characters; false for any other name.
bool held_folder_writer(const std::string& name, writer_identity* writer)
{
    static const std::regex pattern(std::string(held_folder_prefix) +
                                    R"(([0-9a-f]{8})-([0-9]{1,19})-([0-9]{1,9})-([0-9]{1,19})-[A-Za-z0-9]{6})");
    std::smatch matched;
    if (!std::regex_match(name, matched, pattern))
        return false;
    writer->host = matched[1].str();
    writer->pid_namespace = std::stoull(matched[2].str());
    writer->process = std::stol(matched[3].str());
    writer->started = std::stoull(matched[4].str());
    return true;
}
}  // namespace

QString held_folder_template(const QString& parent)
{
    return parent + QLatin1Char('/') + QLatin1String(held_folder_prefix) +
           QString::fromStdString(this_writer().text()) + QStringLiteral("-XXXXXX");
}

int remove_held_folders_of_ended_runs(const QString& parent)
{
    if (parent.isEmpty())
        return 0;
    // Only names with the prefix are looked at closer: a temporary folder of
    // many entries costs one listing.
    const QByteArray native_parent = QFile::encodeName(parent);
    std::vector<std::string> ended;
    if (DIR* const folder = ::opendir(native_parent.constData()))
    {
        while (const dirent* const entry = ::readdir(folder))
        {
            writer_identity writer;
            if (std::strncmp(entry->d_name, held_folder_prefix, sizeof(held_folder_prefix) - 1) == 0 &&
                held_folder_writer(entry->d_name, &writer) && state_of(writer) == writer_state::ended)
                ended.emplace_back(entry->d_name);
        }
        ::closedir(folder);
    }
    int removed = 0;
    for (const std::string& name : ended)
    {
        const QByteArray path = native_parent + '/' + QByteArray::fromStdString(name);
        // Another user's folder in a shared memory folder is theirs to
        // remove, even where this process has the right to.
        struct stat status;
        if (::lstat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
            continue;
        if (QDir(QFile::decodeName(path)).removeRecursively())
            ++removed;
    }
    return removed;
}

void remove_held_folders_of_ended_runs_beside(const QStringList& parents)
{
    const auto remove_all = [parents] {
        for (const QString& parent : parents)
            remove_held_folders_of_ended_runs(parent);
    };
    removals& shared = the_removals();
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        ++shared.running;
    }
    const auto done = [&shared] {
        std::lock_guard<std::mutex> lock(shared.mutex);
        --shared.running;
        shared.changed.notify_all();
    };
    // Where no thread can start (an address-space limit), the start waits
    // for them instead.
    if (!start_detached([remove_all, done] {
            remove_all();
            done();
        }))
    {
        remove_all();
        done();
    }
}

void wait_for_held_folder_removals()
{
    removals& shared = the_removals();
    std::unique_lock<std::mutex> lock(shared.mutex);
    shared.changed.wait(lock, [&shared] { return shared.running == 0; });
}
}  // namespace zev
