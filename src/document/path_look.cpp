/*
 * Turns the status zev::look_aside gives for a path into a path_look. look_at_path_here does this
 * on the calling thread; look_at_path and later_look run it in a job that writes to a shared
 * result. That result is copied out only after a successful wait, otherwise the caller gets a
 * default, unanswered look.
 */
#include "src/document/path_look.h"

#include <sys/stat.h>

#include <memory>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "src/document/wait_beside.h"
#include "toolkit/core/path_aside.h"

namespace vel
{
path_look look_at_path_here(const QString& path)
{
    path_look look;
    // An empty path counts as unanswered, not as missing, so dialog_start_folder falls back to
    // otherwise for it.
    if (path.isEmpty())
        return look;
    const zev::path_status status = zev::look_aside(QFile::encodeName(path));
    if (!status.answered)
        return look;
    look.answered = true;
    look.exists = status.exists;
    look.is_dir = status.exists && S_ISDIR(status.mode);
    look.is_file = status.exists && S_ISREG(status.mode);
    look.is_link = status.is_link;
    look.readable = status.readable;
    if (status.exists)
    {
        look.device = status.device;
        look.inode = status.inode;
    }
    if (look.is_file)
    {
        look.stamp = {status.size, modified_time(status)};
        look.identity = status.identity();
    }
    return look;
}

QDateTime modified_time(const zev::path_status& status)
{
    // Whole milliseconds: 12 s and 345678901 ns give 12000 + 345 = 12345.
    return QDateTime::fromMSecsSinceEpoch(status.modified_seconds * 1000 + status.modified_nanoseconds / 1000000);
}

path_look look_at_path(const QString& path, const QString& what, bool* cancelled)
{
    // Owned by the job: a look given up still writes here when it ends.
    const auto found = std::make_shared<path_look>();
    // After a failed wait the job may still be writing to found, so it must not be read then.
    const bool answered = wait_beside(
        what,
        [found, path] { *found = look_at_path_here(path); },
        cancelled);
    // A job that ended without its child's answer found nothing either.
    return answered ? *found : path_look();
}

// The job captures the shared pointer and the path by value, not this object. found must stay
// declared before job, whose initializer copies it.
later_look::later_look(const QString& path)
    : path(path), found(std::make_shared<path_look>()),
      job(std::make_shared<job_beside>([found = found, path] { *found = look_at_path_here(path); }))
{
}

path_look later_look::take(const QString& what, bool* cancelled)
{
    // A job that ended without its child's answer found nothing either.
    return job->wait(what, cancelled) ? *found : path_look();
}

QString dialog_start_folder(const QString& folder, const QString& otherwise)
{
    const path_look look =
        look_at_path(folder, QCoreApplication::translate("vel::path_look", "Looking at the folder \"%1\".")
                                 .arg(QDir::toNativeSeparators(folder)));
    return look.answered && look.is_dir ? folder : otherwise;
}
}  // namespace vel
