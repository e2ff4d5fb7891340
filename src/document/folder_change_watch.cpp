#include "src/document/folder_change_watch_impl.h"

#include <cerrno>
#include <cstring>

#include <sys/inotify.h>
#include <unistd.h>

#include <QFile>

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
    if (folder.isEmpty())
        return false;
    if (queue < 0)
        queue = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (queue < 0)
        return false;
    // The queue may still hold changes of the folder watched before.
    std::vector<QByteArray> stale;
    take_changes(stale);
    watch_id = inotify_add_watch(queue, QFile::encodeName(folder).constData(),
                                 entry_changes | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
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
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;)
    {
        const ssize_t got = read(queue, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= got;)
        {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            const ssize_t length = ssize_t(sizeof(inotify_event)) + ssize_t(event.len);
            if (at + length > got)
                break;
            // Events of a watch removed before belong to no folder watched now.
            const bool ours = event.wd == watch_id || (event.mask & IN_Q_OVERFLOW) != 0;
            if (ours && (event.mask & folder_gone) != 0)
                whole = false;
            else if (ours && (event.mask & entry_changes) != 0 && event.len > 0)
                names.emplace_back(buffer + at + sizeof(inotify_event),
                                   int(strnlen(buffer + at + sizeof(inotify_event), event.len)));
            at += length;
        }
    }
    if (!whole && watch_id >= 0)
        stop();
    return whole;
}
}  // namespace vel
