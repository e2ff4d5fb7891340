/*
 * Keeps a map from folder names to inotify watch ids and turns queued events into directoryChanged
 * signals. addPath leaves the kernel call to a job and enters the id once that call has succeeded.
 * The notifier then wakes read_changes, which matches event ids against the map and drops folders
 * that are gone. The job never touches the map, just the queue and its own id.
 */
#include "src/document/folder_watch.h"

#include <cerrno>
#include <cstring>
#include <set>

#include <sys/inotify.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include "src/document/inotify_events.h"
#include "src/document/wait_beside.h"

namespace vel
{
namespace
{
// What tells of a folder's entries, as the file system watcher of the
// toolkit asks for a folder.
constexpr uint32_t folder_changes = IN_ATTRIB | IN_MOVE | IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_ONLYDIR;
// The kernel sends IN_UNMOUNT and IN_IGNORED unasked, so folder_changes need not name them.
constexpr uint32_t watched_folder_gone = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;
}  // namespace

folder_watch::folder_watch(QObject* parent) : QObject(parent)
{
    const int descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    queue = std::shared_ptr<int>(new int(descriptor), [](int* fd) {
        if (*fd >= 0)
            close(*fd);
        delete fd;
    });
    if (descriptor < 0)
        return;
    notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] { read_changes(); });
}

folder_watch::~folder_watch()
{
    // As a child, the notifier is deleted by ~QObject, after queue is released and perhaps closed;
    // it must not still be watching that descriptor.
    if (notifier != nullptr)
        notifier->setEnabled(false);
}

bool folder_watch::addPath(const QString& folder)
{
    if (folder.isEmpty() || *queue < 0 || watches.count(folder) != 0)
        return false;
    // Shared with the job, which may outlive a wait that gave up and still write its result.
    const auto id = std::make_shared<int>(-1);
    const QByteArray name = QFile::encodeName(folder);
    job_beside add([id, name, queue = queue] { *id = inotify_add_watch(*queue, name.constData(), folder_changes); });
    if (!add.wait(tr("Watching the folder \"%1\".").arg(QDir::toNativeSeparators(folder)), nullptr, write_quiet))
        return false;
    if (*id < 0)
        return false;
    watches[folder] = *id;
    return true;
}

bool folder_watch::removePath(const QString& folder)
{
    const auto found = watches.find(folder);
    if (found == watches.end())
        return false;
    const int id = found->second;
    watches.erase(found);
    // Two names of one folder get the same id. If both hold 3, removing the first keeps the
    // kernel's watch for the second; removing the second ends it.
    bool shared = false;
    for (const auto& entry : watches)
        shared = shared || entry.second == id;
    // Removing a watch names no path: the drive is not asked.
    if (!shared)
        inotify_rm_watch(*queue, id);
    return true;
}

void folder_watch::removePaths(const QStringList& folders)
{
    for (const QString& folder : folders)
        removePath(folder);
}

QStringList folder_watch::directories() const
{
    QStringList folders;
    for (const auto& entry : watches)
        folders << entry.first;
    return folders;
}

void folder_watch::read_changes()
{
    std::set<int> changed;
    std::set<int> gone;
    read_inotify_events(*queue, [&changed, &gone](const inotify_event& event, const QByteArray&) {
        changed.insert(event.wd);
        if ((event.mask & watched_folder_gone) != 0)
            gone.insert(event.wd);
    });
    // One notice a folder for the changes read together.
    QStringList told;
    for (auto entry = watches.begin(); entry != watches.end();)
    {
        if (changed.count(entry->second) == 0)
        {
            ++entry;
            continue;
        }
        told << entry->first;
        if (gone.count(entry->second) != 0)
        {
            // Fails harmlessly when the kernel has already dropped the watch, or another name of
            // the folder came first.
            inotify_rm_watch(*queue, entry->second);
            entry = watches.erase(entry);
        }
        else
            ++entry;
    }
    // Emitted after the walk, since a slot may call addPath or removePath and change the map.
    for (const QString& folder : told)
        emit directoryChanged(folder);
}
}  // namespace vel
