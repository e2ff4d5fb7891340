/*
 * Keeps a process-wide, mutex-guarded list of folder paths and deletes those folders on request.
 */
#include "toolkit/log/run_folders.h"

#include <mutex>

#include <QDir>
#include <QStringList>

namespace zev
{
namespace
{
std::mutex& folders_mutex()
{
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

// Never destroyed: an end on another thread may still read it.
QStringList& folders()
{
    static QStringList* const noted = new QStringList;
    return *noted;
}
}  // namespace

void note_run_folder(const QString& path)
{
    if (path.isEmpty())
        return;
    const std::lock_guard<std::mutex> lock(folders_mutex());
    if (!folders().contains(path))
        folders().append(path);
}

void remove_run_folders()
{
    // The list is emptied under the lock and the folders are deleted after its release, so slow
    // disk work does not block note_run_folder and a second call does not repeat the paths.
    QStringList noted;
    {
        const std::lock_guard<std::mutex> lock(folders_mutex());
        noted.swap(folders());
    }
    for (const QString& path : noted)
        QDir(path).removeRecursively();
}
}  // namespace zev
