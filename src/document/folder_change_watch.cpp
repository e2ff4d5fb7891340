#include "src/document/folder_change_watch_impl.h"

#include <cerrno>
#include <cstring>

#include <sys/inotify.h>
#include <unistd.h>

#include <memory>
#include <mutex>

#include <QCoreApplication>
#include <QFile>

#include "src/document/inotify_events.h"
#include "src/document/wait_beside.h"

namespace vel
{
namespace
{
constexpr uint32_t entry_changes = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr uint32_t folder_gone = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED | IN_Q_OVERFLOW;
}  // namespace

folder_change_watch::~folder_change_watch()
{
    if (queue >= 0)
        close(queue);
}

bool folder_change_watch::watch(const QString& folder)
{
    stop();
    last_unanswered = false;
    if (folder.isEmpty())
        return false;
    if (queue < 0)
        queue = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (queue < 0)
        return false;
    // The queue may still hold changes of the folder watched before.
    std::vector<QByteArray> stale;
    take_changes(stale);
    // The kernel looks the folder up: on a drive that stopped answering that
    // holds the thread beside the window. A watch added after its wait was
    // given up is removed by that thread.
    struct adding
    {
        std::mutex mutex;
        bool done = false;
        bool given_up = false;
        int id = -1;
    };
    const auto add = std::make_shared<adding>();
    const int fd = queue;
    const QByteArray path = QFile::encodeName(folder);
    wait_beside(QCoreApplication::translate("MainWindow", "Listing the folder \"%1\".").arg(folder), [add, fd, path] {
        const int id = inotify_add_watch(fd, path.constData(), entry_changes | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
        const std::lock_guard<std::mutex> lock(add->mutex);
        add->done = true;
        if (add->given_up && id >= 0)
            inotify_rm_watch(fd, id);
        else
            add->id = id;
    });
    {
        const std::lock_guard<std::mutex> lock(add->mutex);
        if (!add->done)
        {
            add->given_up = true;
            last_unanswered = true;
            return false;
        }
        watch_id = add->id;
    }
    if (watch_id < 0)
        return false;
    watched = folder;
    return true;
}

void folder_change_watch::stop()
{
    if (queue >= 0 && watch_id >= 0)
        inotify_rm_watch(queue, watch_id);
    watch_id = -1;
    watched.clear();
}

bool folder_change_watch::take_changes(std::vector<QByteArray>& names)
{
    if (queue < 0)
        return false;
    bool whole = watch_id >= 0;
    read_inotify_events(queue, [this, &whole, &names](const inotify_event& event, const QByteArray& name) {
        // Events of a watch removed before belong to no folder watched now.
        const bool ours = event.wd == watch_id || (event.mask & IN_Q_OVERFLOW) != 0;
        if (ours && (event.mask & folder_gone) != 0)
            whole = false;
        else if (ours && (event.mask & entry_changes) != 0 && !name.isEmpty())
            names.push_back(name);
    });
    if (!whole && watch_id >= 0)
        stop();
    return whole;
}
}  // namespace vel
